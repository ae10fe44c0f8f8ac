// Other programs talk to a running instance over its socket in the run-time folder: a DDE
// client opens a conversation and asks for items, and the external SDR program receives what
// the instance's scripts send and reports its own values back. This test process plays those
// programs with raw sockets against a real program process.
//
// "Nothing came back" is never judged by waiting: the instance takes its socket's messages in
// the order they arrived, so once it has answered a later message of the same sender (or of
// any sender, for messages sent before), an answer to the earlier one would already be waiting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/sdr_program_link.h"
#include "platform/local_messages.h"
#include "program_processes.h"
#include "support/sdr_link_message.h"
#include "support/test_support.h"
#include "util/dde.h"
#include "util/inter_program_messages.h"

namespace external_program_processes_test {

namespace {

using program_processes::ProgramProcesses;
using test_support::LinkMessage;

struct Received {
    std::string Code;
    std::string Data;
    std::string SenderName;
};

std::string Names(const std::string& a, const std::string& b)
{
    return a + std::string(1, '\0') + b + std::string(1, '\0');
}

std::string Word(uint16_t w)
{
    return std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)};
}

std::string Item(const std::string& name)
{
    return name + std::string(1, '\0');
}

// One program of the desktop: a bound socket in the run-time folder that sends to the
// instance and keeps what comes back.
class Peer {
public:
    bool Open(const std::string& folder, const std::string& name, const std::string& instance)
    {
        instance_ = instance;
        return endpoint_.Open(folder, name);
    }
    bool Send(const char code[4], const std::string& data)
    {
        return endpoint_.SendTo(instance_, code, data.data(), static_cast<int>(data.size())) == 1U;
    }
    // The instance's text for the expression (its "CLCF" answer), or "(none)" after ten
    // seconds. What else arrives meanwhile is kept for Next; the instance's answer records of
    // sent messages are dropped.
    std::string Evaluate(const std::string& expression)
    {
        if (!Send("CLCF", expression)) return "(not sent)";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            T_LocalMessage m{};
            if (!endpoint_.WaitReadable(100) || endpoint_.Receive(&m) != 1) continue;
            if (std::memcmp(m.Code, IPC_ANSWER_CODE, 4) == 0) continue;
            if (std::memcmp(m.Code, "CLCF", 4) == 0) return std::string(m.Data);
            kept_.push_back({std::string(m.Code, 4), std::string(m.Data, static_cast<size_t>(m.Length)), m.SenderName});
        }
        return "(none)";
    }
    // Sends the expression and waits up to ten seconds for the expected text; expression texts
    // of earlier, abandoned questions are dropped on the way.
    bool AnswersWith(const std::string& expression, const std::string& expected)
    {
        if (!Send("CLCF", expression)) return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            T_LocalMessage m{};
            if (!endpoint_.WaitReadable(100) || endpoint_.Receive(&m) != 1) continue;
            if (std::memcmp(m.Code, IPC_ANSWER_CODE, 4) == 0) continue;
            if (std::memcmp(m.Code, "CLCF", 4) == 0) {
                if (std::string(m.Data) == expected) return true;
                continue;
            }
            kept_.push_back({std::string(m.Code, 4), std::string(m.Data, static_cast<size_t>(m.Length)), m.SenderName});
        }
        return false;
    }
    // The next message other than answer records and expression texts, waiting at most ten
    // seconds for one; false when none came.
    bool Next(Received* out)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (kept_.empty() && std::chrono::steady_clock::now() < end) {
            T_LocalMessage m{};
            if (!endpoint_.WaitReadable(100) || endpoint_.Receive(&m) != 1) continue;
            if (std::memcmp(m.Code, IPC_ANSWER_CODE, 4) == 0 || std::memcmp(m.Code, "CLCF", 4) == 0) continue;
            kept_.push_back({std::string(m.Code, 4), std::string(m.Data, static_cast<size_t>(m.Length)), m.SenderName});
        }
        if (kept_.empty()) return false;
        *out = kept_.front();
        kept_.erase(kept_.begin());
        return true;
    }
    // True when nothing but answer records and expression texts has arrived so far.
    bool NothingElseArrived()
    {
        T_LocalMessage m{};
        while (endpoint_.Receive(&m) == 1) {
            if (std::memcmp(m.Code, IPC_ANSWER_CODE, 4) == 0 || std::memcmp(m.Code, "CLCF", 4) == 0) continue;
            kept_.push_back({std::string(m.Code, 4), std::string(m.Data, static_cast<size_t>(m.Length)), m.SenderName});
        }
        return kept_.empty();
    }
    CLocalMessageEndpoint& Endpoint() { return endpoint_; }

private:
    CLocalMessageEndpoint endpoint_;
    std::string instance_;
    std::vector<Received> kept_;
};

constexpr char kDdeInitiate[4] = {'D', 'D', 'E', DDE_KIND_INITIATE};
constexpr char kDdeRequest[4] = {'D', 'D', 'E', DDE_KIND_REQUEST};
constexpr char kDdeAdvise[4] = {'D', 'D', 'E', DDE_KIND_ADVISE};

class ExternalPrograms : public ProgramProcesses {
protected:
    std::string InstanceSocket() const { return LMSG_JoinPath(runtime_.path(), "Telvoro1"); }

    // Starts instance 0 with the setting and waits until its main loop answers an expression
    // (a sanitized program on a loaded machine starts slowly).
    void StartInstance(bool enableDde)
    {
        if (enableDde) test_support::WriteFile(data_.file("SETTINGS.INI"), "[GENERAL]\r\nEnableDDE=1\r\n");
        const pid_t pid = Launch();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitUntilHolds(pid, 0));
        bool listening = false;
        for (int i = 0; i < 1200 && !listening; ++i) {
            listening = LMSG_IsListening(InstanceSocket());
            if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(listening);
        ASSERT_TRUE(console_.Open(runtime_.path(), "console", InstanceSocket()));
        // Each attempt asks a different sum and waits for its own answer: an attempt that gave up
        // too early leaves its answer in flight, and a later expression must not read it.
        bool answered = false;
        for (int i = 0; i < 6 && !answered; ++i) answered = console_.AnswersWith("1000+" + std::to_string(i), std::to_string(1000 + i));
        ASSERT_TRUE(answered);
    }
    bool OpenPeer(Peer& peer, const std::string& name) { return peer.Open(runtime_.path(), name, InstanceSocket()); }

    Peer console_;
};

// A user's own DDE client converses with the instance; the refusals leave no trace behind.
TEST_F(ExternalPrograms, DdeClientsConverseWithARunningInstance)
{
    ASSERT_NO_FATAL_FAILURE(StartInstance(true));

    // A program of another user (a child that became "nobody", sending from a socket whose
    // answers this test can read) may reach the socket, but its initiate is dropped unseen.
    Peer otherUser;
    ASSERT_TRUE(OpenPeer(otherUser, "otheruser"));
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(runtime_.path().c_str(), 0711), 0);
        ASSERT_EQ(chmod(InstanceSocket().c_str(), 0666), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            _exit(otherUser.Send(kDdeInitiate, Names("Telvoro1", "t")) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);  // the socket took it
        ASSERT_EQ(chmod(runtime_.path().c_str(), 0700), 0);
    }

    // Another application name gets nothing, "Telvoro1" with any topic both names back.
    Peer first;
    ASSERT_TRUE(OpenPeer(first, "client0"));
    ASSERT_TRUE(first.Send(kDdeInitiate, Names("Other", "x")));
    ASSERT_TRUE(first.Send(kDdeInitiate, Names("Telvoro1", "any topic")));
    Received r;
    ASSERT_TRUE(first.Next(&r));
    EXPECT_EQ(r.Code, "DDEA");
    EXPECT_EQ(r.Data, Names("Telvoro1", "any topic"));
    EXPECT_EQ(r.SenderName, InstanceSocket());
    EXPECT_TRUE(otherUser.NothingElseArrived());

    // A request on the conversation: data with fResponse (and fRelease) set and no bytes.
    ASSERT_TRUE(first.Send(kDdeRequest, Word(1) + Item("peak")));
    ASSERT_TRUE(first.Next(&r));
    EXPECT_EQ(r.Code, "DDED");
    EXPECT_EQ(r.Data, Word(DDE_FLAG_RESPONSE | DDE_FLAG_RELEASE) + Word(0) + Item("peak"));
    // An advise asking for acknowledgements: the positive one.
    ASSERT_TRUE(first.Send(kDdeAdvise, Word(DDE_FLAG_ACK_REQUESTED) + Word(1) + Item("peak")));
    ASSERT_TRUE(first.Next(&r));
    EXPECT_EQ(r.Code, "DDEA");
    EXPECT_EQ(r.Data, Word(DDE_ACK_POSITIVE) + Item("peak"));

    // A client that never initiated: negative acknowledgements for request and advise.
    Peer stranger;
    ASSERT_TRUE(OpenPeer(stranger, "stranger"));
    ASSERT_TRUE(stranger.Send(kDdeRequest, Word(1) + Item("peak")));
    ASSERT_TRUE(stranger.Next(&r));
    EXPECT_EQ(r.Code, "DDEA");
    EXPECT_EQ(r.Data, Word(0) + Item("peak"));
    ASSERT_TRUE(stranger.Send(kDdeAdvise, Word(0) + Word(1) + Item("x")));
    ASSERT_TRUE(stranger.Next(&r));
    EXPECT_EQ(r.Data, Word(0) + Item("x"));

    // Ten conversations in all: neither "Other" nor the other user took an entry, so nine
    // more clients are acknowledged and the eleventh is ignored.
    std::vector<std::unique_ptr<Peer>> clients;
    for (int i = 1; i <= 10; ++i) {
        clients.push_back(std::make_unique<Peer>());
        Peer& client = *clients.back();
        ASSERT_TRUE(OpenPeer(client, "client" + std::to_string(i)));
        ASSERT_TRUE(client.Send(kDdeInitiate, Names("Telvoro1", "any topic")));
        if (i < 10) {
            ASSERT_TRUE(client.Next(&r)) << i;
            EXPECT_EQ(r.Code, "DDEA") << i;
            EXPECT_EQ(r.Data, Names("Telvoro1", "any topic")) << i;
        } else {
            EXPECT_EQ(client.Evaluate("1+2"), "3");
            EXPECT_TRUE(client.NothingElseArrived());
        }
    }
}

// With "Enable DDE" off the instance answers no DDE message at all.
TEST_F(ExternalPrograms, WithoutEnableDdeNoDdeMessageIsAnswered)
{
    ASSERT_NO_FATAL_FAILURE(StartInstance(false));
    Peer client;
    ASSERT_TRUE(OpenPeer(client, "client"));
    ASSERT_TRUE(client.Send(kDdeInitiate, Names("Telvoro1", "t")));
    ASSERT_TRUE(client.Send(kDdeRequest, Word(1) + Item("peak")));
    EXPECT_EQ(client.Evaluate("1+2"), "3");
    EXPECT_TRUE(client.NothingElseArrived());
}

// The external SDR program listens under the link's message name: the instance's scripts (here
// lines sent by another program) reach it as commands, and its notifications change what the
// instance's "svc" object reads.
TEST_F(ExternalPrograms, TheSdrProgramLinkExchangesValuesWithARunningInstance)
{
    ASSERT_NO_FATAL_FAILURE(StartInstance(false));
    Peer sdr;
    ASSERT_TRUE(OpenPeer(sdr, SVC_MESSAGE_NAME));

    const struct {
        const char* line;
        uint32_t code;
        int32_t value;
    } commands[] = {
        {"svc.fc=1000.7", SVC_CODE_FC, 1000},
        {"svc.fs=-0.5", SVC_CODE_FS, 0},
        {"svc fc=7", SVC_CODE_FC, 7},
        {"svc.start", SVC_CODE_START, 0},
        {"svc.ifgain=1e12", SVC_CODE_IFGAIN, std::numeric_limits<int32_t>::max()},
        {"svc.rfgain=-1e12", SVC_CODE_RFGAIN, std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : commands) {
        ASSERT_TRUE(console_.Send("CLEC", c.line)) << c.line;
        Received r;
        ASSERT_TRUE(sdr.Next(&r)) << c.line;
        EXPECT_EQ(r.Code, "WMSG") << c.line;
        EXPECT_EQ(r.Data, LinkMessage(SVC_MESSAGE_NAME, c.code, c.value)) << c.line;
    }
    // The instance's own broadcast reached it too and, having no notification bit, changed
    // nothing: fc is what was assigned last.
    EXPECT_EQ(console_.Evaluate("svc.fc"), "7");

    // Notifications (bit 31) store what the program reports; fcapture, a command without the
    // bit and a message of another name change nothing.
    const struct {
        const char* name;
        uint32_t wParam;
        int32_t lParam;
    } notifications[] = {
        {SVC_MESSAGE_NAME, SVC_NOTIFICATION | SVC_CODE_FC, 123456},
        {SVC_MESSAGE_NAME, SVC_NOTIFICATION | SVC_CODE_FS, 48000},
        {SVC_MESSAGE_NAME, SVC_NOTIFICATION | SVC_CODE_FDEMOD1, 5},
        {SVC_MESSAGE_NAME, SVC_NOTIFICATION | SVC_CODE_FDEMOD2, 6},
        {SVC_MESSAGE_NAME, SVC_NOTIFICATION | SVC_CODE_DEMOD_MODE, 2},
        {SVC_MESSAGE_NAME, SVC_NOTIFICATION | SVC_CODE_FCAPTURE, 99},
        {SVC_MESSAGE_NAME, SVC_CODE_FS, 1},
        {"OtherMessage", SVC_NOTIFICATION | SVC_CODE_FDEMOD1, 77},
    };
    for (const auto& n : notifications) ASSERT_TRUE(sdr.Send("WMSG", LinkMessage(n.name, n.wParam, n.lParam)));
    const struct {
        const char* expression;
        const char* text;
    } reads[] = {
        {"svc.fc", "123456"}, {"svc.fs", "48000"}, {"svc.fdemod1", "5"}, {"svc.fdemod2", "6"},
        {"svc.demod_mode", "2"}, {"svc.fcapture", "0"}, {"svc.ifgain", "2147483647"},
        {"svc.xyz", "ERROR: 'svc.xyz' is unknown"},
    };
    // Asked from the program's own socket: its notifications were taken before.
    for (const auto& read : reads) EXPECT_EQ(sdr.Evaluate(read.expression), read.text) << read.expression;
    // Nothing of the link was taken as a command: the instance sent no more commands.
    EXPECT_TRUE(sdr.NothingElseArrived());
}

}  // namespace

}  // namespace external_program_processes_test
