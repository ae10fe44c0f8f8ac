// Sending inter-program commands over real local sockets: finding the target by class name or
// process id, the code bytes on the wire, the receiver's answer coming back, the bounded wait,
// the size check before sending, and a "CLCF" expression answered by a second instance.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/local_messages.h"
#include "script/interpreter.h"
#include "support/scoped_environment.h"
#include "support/test_support.h"
#include "util/inter_program_messages.h"
#include "util/util_hooks.h"

namespace inter_program_sending_test {

namespace {

using test_support::ScopedEnvironment;
using test_support::TempDir;

void SendAnswer(CLocalMessageEndpoint& from, const char* to, uint32_t value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    from.SendTo(to, IPC_ANSWER_CODE, reinterpret_cast<const char*>(bytes), 4);
}

// Takes the next message, waiting up to two seconds.
bool NextMessage(CLocalMessageEndpoint& endpoint, T_LocalMessage* message)
{
    return endpoint.WaitReadable(2000) && endpoint.Receive(message) == 1;
}

class InterProgramSending : public testing::Test {
  protected:
    void SetUp() override
    {
        IPC_Init();
        CLI_Init();
        ASSERT_EQ(IPC_CreateCommWindow("Telvoro1"), 1);
    }
    void TearDown() override
    {
        IPC_DestroyCommWindow();
        IPC_Init();
    }
    TempDir dir_;
    ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", dir_.path()};
};

// The peer plays another program: it checks what came and answers with its own value.
TEST_F(InterProgramSending, CommandReachesTheTargetClassAndItsAnswerComesBack)
{
    CLocalMessageEndpoint peer;
    ASSERT_TRUE(peer.Open(dir_.path(), "TBearvane"));  // found through the "T" fallback
    T_LocalMessage seen{};
    std::thread remote([&] {
        if (!NextMessage(peer, &seen)) return;
        SendAnswer(peer, seen.SenderName, 0x82000007u);
    });
    const int answer = IPC_SendCommand("Bearvane", -1, "CL", "track addpoint lat=1");
    remote.join();
    EXPECT_EQ(static_cast<uint32_t>(answer), 0x82000007u);
    EXPECT_EQ(std::string(seen.Code, 4), std::string("CL\0\0", 4));
    EXPECT_STREQ(seen.Data, "track addpoint lat=1");
    EXPECT_EQ(std::string(seen.SenderName), IPC_GetCommWindowName());
}

TEST_F(InterProgramSending, CodesTakeTwoCharactersOrExactlyFour)
{
    CLocalMessageEndpoint peer;
    ASSERT_TRUE(peer.Open(dir_.path(), "Peer"));
    const struct {
        const char* code;
        const char wire[4];
    } cases[] = {{"CL", {'C', 'L', 0, 0}}, {"CLE", {'C', 'L', 0, 0}}, {"CLEC", {'C', 'L', 'E', 'C'}},
                 {"CLECX", {'C', 'L', 0, 0}}, {"C", {'C', 0, 0, 0}}};
    for (const auto& c : cases) {
        T_LocalMessage seen{};
        std::thread remote([&] {
            if (NextMessage(peer, &seen)) SendAnswer(peer, seen.SenderName, 1);
        });
        EXPECT_EQ(IPC_SendCommand("Peer", -1, c.code, "x"), 1) << c.code;
        remote.join();
        EXPECT_EQ(std::memcmp(seen.Code, c.wire, 4), 0) << c.code;
    }
}

TEST_F(InterProgramSending, MissingTargetOrMissingOwnEndPointGivesMinus25)
{
    EXPECT_EQ(IPC_SendCommand("Nobody", -1, "CLEC", "x"), IPC_ERR_NO_TARGET);
    EXPECT_EQ(IPC_FindTargetWindow("Nobody"), "");
    EXPECT_EQ(IPC_SendCommand("../Telvoro1", -1, "CLEC", "x"), IPC_ERR_NO_TARGET);
    {
        CLocalMessageEndpoint gone;
        ASSERT_TRUE(gone.Open(dir_.path(), "Gone"));
    }
    EXPECT_EQ(IPC_SendCommand("Gone", -1, "CLEC", "x"), IPC_ERR_NO_TARGET);
    CLocalMessageEndpoint peer;
    ASSERT_TRUE(peer.Open(dir_.path(), "Peer"));
    EXPECT_EQ(IPC_FindTargetWindow("Peer"), peer.Path());
    IPC_DestroyCommWindow();
    EXPECT_EQ(IPC_SendCommand("Peer", -1, "CLEC", "x"), IPC_ERR_NO_TARGET);
    EXPECT_FALSE(peer.WaitReadable(0));
}

TEST_F(InterProgramSending, DataOverThousandTwentyFourBytesIsRefusedBeforeSending)
{
    CLocalMessageEndpoint peer;
    ASSERT_TRUE(peer.Open(dir_.path(), "Peer"));
    const std::string data(1025, 'x');
    const T_IPC_SendRecord record{true, {'C', 'L', 'E', 'C'}, 1025, data.data()};
    EXPECT_EQ(IPC_SendCopyData(peer.Path(), record), IPC_ANSWER_REFUSED_TOO_LONG);
    EXPECT_FALSE(peer.WaitReadable(0));
}

TEST_F(InterProgramSending, ASilentReceiverTimesOutWithinTheBound)
{
    CLocalMessageEndpoint peer;
    ASSERT_TRUE(peer.Open(dir_.path(), "Peer"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IPC_SendCommand("Peer", -1, "CLEC", "x"), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(IPC_ANSWER_TIMEOUT_MS));
    EXPECT_LT(waited, std::chrono::milliseconds(IPC_ANSWER_TIMEOUT_MS + 4000));
    T_LocalMessage seen{};
    ASSERT_EQ(peer.Receive(&seen), 1);
    // Its late answer is not taken for the answer of the next send.
    SendAnswer(peer, seen.SenderName, 99);
    std::thread remote([&] {
        if (NextMessage(peer, &seen)) SendAnswer(peer, seen.SenderName, 5);
    });
    EXPECT_EQ(IPC_SendCommand("Peer", -1, "CLEC", "y"), 5);
    remote.join();
}

// While this instance waits for an answer, the peer sends it a command of its own: it is queued
// and answered, so neither side stalls.
TEST_F(InterProgramSending, MessagesArrivingDuringTheWaitAreQueuedAndAnswered)
{
    CLocalMessageEndpoint peer;
    ASSERT_TRUE(peer.Open(dir_.path(), "Peer"));
    uint32_t answerToPeer = 0;
    std::thread remote([&] {
        T_LocalMessage seen{};
        if (!NextMessage(peer, &seen)) return;
        const std::string requester = seen.SenderName;
        peer.SendTo(requester, "CLEC", "from peer", 9);
        T_LocalMessage answer{};
        if (NextMessage(peer, &answer) && answer.Length == 4) std::memcpy(&answerToPeer, answer.Data, 4);
        SendAnswer(peer, requester.c_str(), 1);
    });
    EXPECT_EQ(IPC_SendCommand("Peer", -1, "CLEC", "x"), 1);
    remote.join();
    EXPECT_EQ(answerToPeer, IPC_ANSWER_QUEUED);
    T_IPC_Message* queued = IPC_FetchMessage('C', 'L', true);
    ASSERT_NE(queued, nullptr);
    EXPECT_STREQ(queued->Data, "from peer");
    EXPECT_EQ(std::string(queued->SenderWindow), peer.Path());
}

TEST_F(InterProgramSending, SendingToItselfCallsItsOwnProcedureWithoutWaiting)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IPC_SendCommand("Telvoro1", -1, "CLEC", "x=1"), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(IPC_ANSWER_TIMEOUT_MS));
    T_IPC_Message* queued = IPC_FetchMessage('C', 'L', true);
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(std::string(queued->SenderWindow), IPC_GetCommWindowName());
}

// A query or a "CLF?" code is answered to the requester; an unnamed sender gets nothing back.
TEST_F(InterProgramSending, NamedSendersGetAnswersAndCLFCodesAnEmptyText)
{
    CLocalMessageEndpoint peer;
    ASSERT_TRUE(peer.Open(dir_.path(), "Peer"));
    const char version[4] = {0, 0, 'v', 0};
    peer.SendTo(IPC_GetCommWindowName(), version, "", 0);
    peer.SendTo(IPC_GetCommWindowName(), "CLFx", "", 0);
    LMSG_Send(dir_.path(), "Telvoro1", "CLFy", "", 0);
    IPC_ProcessReceivedCommands();
    T_LocalMessage m{};
    ASSERT_TRUE(NextMessage(peer, &m));
    EXPECT_EQ(std::memcmp(m.Code, IPC_ANSWER_CODE, 4), 0);
    EXPECT_EQ(std::string(m.Data, 4), std::string("\x01\0\0\x82", 4));
    ASSERT_TRUE(NextMessage(peer, &m));
    EXPECT_EQ(std::memcmp(m.Code, IPC_ANSWER_CODE, 4), 0);  // "CLFx" queued: 1
    ASSERT_TRUE(NextMessage(peer, &m));
    EXPECT_EQ(std::string(m.Code, 4), "CLFx");
    EXPECT_EQ(m.Length, 1);
    EXPECT_EQ(m.Data[0], '\0');
    EXPECT_STREQ(m.SenderName, "");  // answers carry no sender window
    EXPECT_FALSE(peer.WaitReadable(50));
}

// Two instances: a second process listens as "Telvoro2" and runs its main-timer step; this one
// asks it to evaluate expressions, by class name and by process id, and gets the texts back.
TEST_F(InterProgramSending, AnotherInstanceEvaluatesAnExpressionAndAnswersWithItsText)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child must not inherit (and on closing remove) this instance's socket.
    IPC_DestroyCommWindow();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        IPC_Init();
        UTL_Hooks.EvaluateToText = [](const char* expression, char* text, int size) {
            CLI_EvaluateToText(expression, text, size);
        };
        if (IPC_CreateCommWindow("Telvoro2") != 1) _exit(2);
        if (write(ready[1], "r", 1) != 1) _exit(3);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            IPC_PumpMessages();
            if (IPC_FetchMessage('q', 'u', true) != nullptr) break;
            IPC_ProcessReceivedCommands();
            usleep(2000);
        }
        IPC_DestroyCommWindow();
        _exit(0);
    }
    close(ready[1]);
    ASSERT_EQ(IPC_CreateCommWindow("Telvoro1"), 1);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);

    std::string answers[2];
    for (int i = 0; i < 2; ++i) {
        const int sent = i == 0 ? IPC_SendCommand("Telvoro2", -1, "CLCF", "1+2")
                                : IPC_SendCommand(nullptr, child, "CLCF", "2*5");
        EXPECT_EQ(sent, 1);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (answers[i].empty() && std::chrono::steady_clock::now() < end) {
            IPC_PumpMessages();
            if (T_IPC_Message* m = IPC_FetchMessage('C', 'L', true)) {
                EXPECT_EQ(std::string(m->Code, 4), "CLCF");
                EXPECT_EQ(m->Data[m->Length - 1], '\0');
                EXPECT_STREQ(m->SenderWindow, "");
                answers[i] = m->Data;
            }
            usleep(2000);
        }
    }
    EXPECT_EQ(answers[0], "3");
    EXPECT_EQ(answers[1], "10");
    EXPECT_EQ(IPC_SendCommand("Telvoro2", -1, "quit", ""), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

}  // namespace inter_program_sending_test
