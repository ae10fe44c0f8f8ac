// Helpers of the HTTP server tests: a page folder with a canary file beside it, a server
// started on a free loopback port and driven by poll in the test's thread, raw socket clients
// and outside clients (curl, python3) run as child processes while the server serves.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/media_test_support.h"
#include "media/server/http_connections.h"
#include "platform/clock.h"
#include "media/server/http_server.h"
#include "media/server/ip_block_lists.h"
#include "support/test_support.h"
#include "util/memory.h"
#include "util/socket_module.h"

extern char** environ;

namespace http_test {

// A clock the tests move by hand.
inline double FakeNow = 1.7e9;
inline double FakeClock()
{
    return FakeNow;
}

// A WebSocket frame as a client would send it, masked or not; a length field of 16 or 64 bits
// when asked for, else the shortest.
inline std::string Frame(uint8_t first, const std::string& payload, bool masked, int lengthBits = 0)
{
    std::string f(1, static_cast<char>(first));
    const size_t n = payload.size();
    const uint8_t mask = masked ? 0x80 : 0;
    if (lengthBits == 64) {
        f += static_cast<char>(mask | 127);
        for (int i = 7; i >= 0; --i) f += static_cast<char>((static_cast<uint64_t>(n) >> (8 * i)) & 0xFF);
    } else if (lengthBits == 16 || n > 125) {
        f += static_cast<char>(mask | 126);
        f += static_cast<char>(n >> 8);
        f += static_cast<char>(n & 0xFF);
    } else {
        f += static_cast<char>(mask | n);
    }
    const uint8_t key[4] = {0x37, 0xFA, 0x21, 0x3D};
    if (masked) f.append(reinterpret_cast<const char*>(key), 4);
    for (size_t i = 0; i < n; ++i) {
        f += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
    }
    return f;
}

// A port that nothing listens on right now (the kernel's choice, then released).
inline int FreePort()
{
    return media_test::FreeLoopbackPort();
}

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        WSOCK_Init(nullptr);
        signal(SIGPIPE, SIG_IGN);
        HTTPSRV_Clock = FakeClock;
        FakeNow = 1.7e9;
        HTTPSRV_App = HTTPSRV_DefaultApp;
        HTTPSRV_Options = 0;
        HTTPSRV_BandwidthLimit = 0;
        HTTPSRV_ClearIPLists();
        HTTPSRV_ClearLog();
        root_ = dir_.path() + "/pages";
        std::filesystem::create_directories(root_ + "/sub");
        test_support::WriteFile(dir_.file("c"), "CANARY");
        test_support::WriteFile(dir_.file("pagesc"), "CANARY");
        test_support::WriteFile(dir_.file("pagescd"), "CANARY");
        test_support::WriteFile(root_ + "/index.html", "<html>home</html>");
        test_support::WriteFile(root_ + "/a.txt", "plain text");
        test_support::WriteFile(root_ + "/sub/b.json", "{\"b\":1}");
        for (int attempt = 0; attempt < 20 && !HTTPSRV_IsRunning(); ++attempt) {
            port_ = FreePort();
            HTTPSRV_Start(port_, nullptr, root_.c_str(), HTTPSRV_WINDOW_MESSAGE);
        }
        ASSERT_TRUE(HTTPSRV_IsRunning());
        port_ = HTTPSRV_GetListenPort();
    }
    void TearDown() override
    {
        HTTPSRV_Stop();
        HTTPSRV_App = HTTPSRV_DefaultApp;
        HTTPSRV_Clock = PLAT_GetRealtimeSeconds;
        HTTPSRV_ClearIPLists();
    }

    // Serves until the condition holds; at most `rounds` poll rounds of 10 ms.
    template <typename F>
    void ServeUntil(F done, int rounds = 1000)
    {
        for (int i = 0; i < rounds && !done(); ++i) HTTPSRV_PollSockets(10);
    }

    int Connect(const char* from = nullptr)
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        if (from != nullptr) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Without blocking: past the listener's backlog a connect waits for the server,
        // which runs in this thread.
        fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK);
        const int rc = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        EXPECT_TRUE(rc == 0 || errno == EINPROGRESS);
        ServeUntil([&] {
            pollfd p{s, POLLOUT, 0};
            return poll(&p, 1, 0) == 1;
        });
        return s;
    }

    // Reads what the socket holds now; sets *closed on end of stream or error.
    static std::string ReadAvailable(int s, bool* closed)
    {
        std::string out;
        char buffer[8192];
        for (;;) {
            const ssize_t n = recv(s, buffer, sizeof buffer, 0);
            if (n > 0) {
                out.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) *closed = true;
            return out;
        }
    }

    // Sends the bytes on the socket and serves until the answer's header is in or the server
    // closed the socket (at most `rounds` poll rounds); the answer so far.
    std::string SendForHeader(int s, const std::string& request, int rounds = 1000)
    {
        send(s, request.data(), request.size(), MSG_NOSIGNAL);
        std::string answer;
        bool closed = false;
        ServeUntil([&] {
            answer += ReadAvailable(s, &closed);
            return closed || answer.find("\r\n\r\n") != std::string::npos;
        }, rounds);
        return answer;
    }

    // Sends the bytes and serves until the server closes the connection; the whole answer.
    std::string Exchange(const std::string& request, const char* from = nullptr)
    {
        const int s = Connect(from);
        send(s, request.data(), request.size(), MSG_NOSIGNAL);
        std::string answer;
        bool closed = false;
        ServeUntil([&] {
            answer += ReadAvailable(s, &closed);
            return closed;
        });
        close(s);
        return answer;
    }

    // Runs a program with its output in a file while the server serves; its output. The
    // optional call runs after every poll round (a test's own watch on the server).
    std::string RunClient(const std::vector<std::string>& argv, int* exitCode = nullptr,
                          const std::function<void()>& eachRound = {})
    {
        const std::string outPath = dir_.file("client.out");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0) << argv[0];
        int status = 0;
        bool exited = false;
        ServeUntil([&] {
            if (eachRound) eachRound();
            exited = waitpid(pid, &status, WNOHANG) == pid;
            return exited;
        }, 3000);
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (exitCode != nullptr) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return test_support::ReadFile(outPath);
    }

    // The system's python3 (Debian's packages, python3-websockets among them, live there).
    static const char* SystemPython()
    {
        return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    }

    std::string Python(const std::string& script, int* exitCode = nullptr,
                       const std::function<void()>& eachRound = {})
    {
        const std::string path = dir_.file("client.py");
        test_support::WriteFile(path, script);
        return RunClient({SystemPython(), path, std::to_string(port_)}, exitCode, eachRound);
    }

    bool LogHas(const std::string& text) const
    {
        for (int i = 0; i < HTTPSRV_LogLineCount; ++i) {
            if (std::string(HTTPSRV_LogRing[i].Text).find(text) != std::string::npos) return true;
        }
        return false;
    }

    test_support::TempDir dir_;
    std::string root_;
    int port_ = 0;
};

}  // namespace http_test
