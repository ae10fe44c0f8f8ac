// Local message sockets: delivery of code and data, the size limit, the private run-time
// folder, and the refusal of messages from another user (needs root to send as one).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/local_messages.h"
#include "platform/runtime_folder.h"
#include "support/test_support.h"

namespace local_messages_test {

namespace {

using test_support::TempDir;

TEST(LocalMessages, DeliversCodeAndDataInOrder)
{
    TempDir dir;
    CLocalMessageEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(dir.path(), "Telvoro1"));
    EXPECT_EQ(LMSG_Send(dir.path(), "Telvoro1", "cmd0", "a.wav /q", 8), 1U);
    EXPECT_EQ(LMSG_Send(dir.path(), "Telvoro1", "CL", "", 0), 1U);
    T_LocalMessage m{};
    ASSERT_EQ(endpoint.Receive(&m), 1);
    EXPECT_EQ(std::string(m.Code, 4), "cmd0");
    EXPECT_EQ(m.Length, 8);
    EXPECT_STREQ(m.Data, "a.wav /q");
    EXPECT_EQ(m.SenderPid, getpid());
    ASSERT_EQ(endpoint.Receive(&m), 1);
    EXPECT_EQ(std::string(m.Code, 4), std::string("CL\0\0", 4));  // two characters, two zeros
    EXPECT_EQ(m.Length, 0);
    EXPECT_EQ(endpoint.Receive(&m), 0);  // nothing waits: no blocking
}

TEST(LocalMessages, TakesAThousandTwentyFourBytesAndRefusesMore)
{
    TempDir dir;
    CLocalMessageEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(dir.path(), "Telvoro2"));
    const std::string full(1024, 'x');
    EXPECT_EQ(LMSG_Send(dir.path(), "Telvoro2", "cmd0", full.data(), 1024), 1U);
    EXPECT_EQ(LMSG_Send(dir.path(), "Telvoro2", "cmd0", full.data(), 1025), LMSG_REFUSED_TOO_LONG);
    T_LocalMessage m{};
    ASSERT_EQ(endpoint.Receive(&m), 1);
    EXPECT_EQ(m.Length, 1024);
    EXPECT_EQ(endpoint.Receive(&m), 0);
}

TEST(LocalMessages, SendingToNobodyFailsAndAStaleSocketIsReplaced)
{
    TempDir dir;
    EXPECT_EQ(LMSG_Send(dir.path(), "Telvoro3", "cmd0", "x", 1), 0U);
    {
        CLocalMessageEndpoint first;
        ASSERT_TRUE(first.Open(dir.path(), "Telvoro3"));
    }
    // A socket file left behind by an instance that died.
    CLocalMessageEndpoint left;
    ASSERT_TRUE(left.Open(dir.path(), "Telvoro4"));
    CLocalMessageEndpoint second;
    ASSERT_TRUE(second.Open(dir.path(), "Telvoro4"));
    EXPECT_EQ(LMSG_Send(dir.path(), "Telvoro4", "cmd0", "y", 1), 1U);
    T_LocalMessage m{};
    EXPECT_EQ(second.Receive(&m), 1);
}

// A sender bound to its own socket is named to the receiver, which can answer it there; an
// unbound sender stays anonymous.
TEST(LocalMessages, ReceiverLearnsTheBoundSendersNameAndAnswersThere)
{
    TempDir dir;
    CLocalMessageEndpoint receiver;
    CLocalMessageEndpoint sender;
    ASSERT_TRUE(receiver.Open(dir.path(), "Telvoro1"));
    ASSERT_TRUE(sender.Open(dir.path(), "Telvoro2"));
    EXPECT_EQ(sender.SendTo(receiver.Path(), "CLCF", "1+2", 3), 1U);
    EXPECT_EQ(LMSG_Send(dir.path(), "Telvoro1", "CLEC", "x", 1), 1U);
    T_LocalMessage m{};
    ASSERT_TRUE(receiver.WaitReadable(1000));
    ASSERT_EQ(receiver.Receive(&m), 1);
    EXPECT_STREQ(m.SenderName, sender.Path().c_str());
    ASSERT_EQ(receiver.Receive(&m), 1);
    EXPECT_STREQ(m.SenderName, "");
    EXPECT_EQ(receiver.SendTo(std::string(m.SenderName), "ans", "", 0), 0U);  // nobody to answer

    ASSERT_EQ(receiver.SendTo(sender.Path(), "CLCF", "3", 2), 1U);
    ASSERT_TRUE(sender.WaitReadable(1000));
    ASSERT_EQ(sender.Receive(&m), 1);
    EXPECT_EQ(m.Length, 2);
    EXPECT_STREQ(m.Data, "3");
    EXPECT_STREQ(m.SenderName, receiver.Path().c_str());
    EXPECT_FALSE(sender.WaitReadable(0));
    const std::string tooLong(1025, 'x');
    EXPECT_EQ(sender.SendTo(receiver.Path(), "CLEC", tooLong.data(), 1025), LMSG_REFUSED_TOO_LONG);
    EXPECT_FALSE(receiver.WaitReadable(0));
}

TEST(LocalMessages, OnlyALiveSocketCountsAsListening)
{
    TempDir dir;
    const std::string path = LMSG_JoinPath(dir.path(), "Telvoro6");
    EXPECT_FALSE(LMSG_IsListening(path));
    {
        CLocalMessageEndpoint endpoint;
        ASSERT_TRUE(endpoint.Open(dir.path(), "Telvoro6"));
        EXPECT_TRUE(LMSG_IsListening(path));
    }
    EXPECT_FALSE(LMSG_IsListening(path));
    // A socket file whose owner ended without closing (bound, never closed by its owner).
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
    EXPECT_FALSE(LMSG_IsListening(path));
    unlink(path.c_str());
}

TEST(LocalMessages, RuntimeFolderIsPrivate)
{
    TempDir dir;
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") != nullptr ? std::getenv("XDG_RUNTIME_DIR") : "";
    chmod(dir.path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(PLAT_GetRuntimeFolder(), dir.path());
    chmod(dir.path().c_str(), 0755);  // others may enter: not used
    const std::string fallback = PLAT_GetRuntimeFolder();
    EXPECT_EQ(fallback, "/tmp/telvoro-" + std::to_string(geteuid()));
    EXPECT_TRUE(PLAT_IsPrivateFolder(fallback));
    if (saved.empty()) {
        unsetenv("XDG_RUNTIME_DIR");
    } else {
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    }
}

// The kernel's credentials tell the receiver who sent a message; a message from another user
// is dropped even where the socket itself is reachable.
TEST(LocalMessages, MessagesOfAnotherUserAreRefused)
{
    if (geteuid() != 0) GTEST_SKIP() << "sending as another user needs root";
    TempDir dir;
    chmod(dir.path().c_str(), 0777);
    CLocalMessageEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(dir.path(), "Telvoro5"));
    chmod(endpoint.Path().c_str(), 0666);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(LMSG_Send(dir.path(), "Telvoro5", "cmd0", "/quit", 5) == 1U ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);  // the socket took it
    T_LocalMessage m{};
    EXPECT_EQ(endpoint.Receive(&m), 0);
    EXPECT_EQ(endpoint.RefusedCount(), 1);
}

}  // namespace

}  // namespace local_messages_test
