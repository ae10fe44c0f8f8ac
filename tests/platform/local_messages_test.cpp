// Local messages between instances: real datagram sockets in a private runtime folder.
#include "platform/local_messages.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/scoped_environment.h"
#include "support/test_support.h"

namespace {

// Every test gets a private runtime folder.
class LocalMessages : public testing::Test {
protected:
    test_support::TempDir dir_;
    test_support::ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", dir_.path()};
};

TEST_F(LocalMessages, CodeAndDataArriveUnchanged)
{
    CLocalMessageSocket socket;
    ASSERT_TRUE(socket.Open("Telvoro1"));
    T_LocalMessage message {};
    EXPECT_EQ(socket.Receive(&message), 0);  // nothing waiting: no blocking
    const std::string data = "cfg.x=1 file.wav";
    ASSERT_EQ(PLAT_SendLocalMessage("Telvoro1", PLAT_FourCharCode("cmd0"), data.data(),
                                    static_cast<int>(data.size())),
              0);
    ASSERT_EQ(socket.Receive(&message), 1);
    EXPECT_EQ(message.Code, 0x30646D63u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(message.Data), static_cast<size_t>(message.Length)), data);
    EXPECT_EQ(message.SenderPid, getpid());
}

TEST_F(LocalMessages, DataSizeLimits)
{
    CLocalMessageSocket socket;
    ASSERT_TRUE(socket.Open("Telvoro7"));
    std::string data(PLAT_LOCAL_MESSAGE_MAX_DATA, 'x');
    EXPECT_EQ(PLAT_SendLocalMessage("Telvoro7", 1, data.data(), static_cast<int>(data.size())), 0);
    EXPECT_EQ(PLAT_SendLocalMessage("Telvoro7", 2, nullptr, 0), 0);
    data += 'y';
    EXPECT_EQ(PLAT_SendLocalMessage("Telvoro7", 3, data.data(), static_cast<int>(data.size())), -EMSGSIZE);
    T_LocalMessage message {};
    ASSERT_EQ(socket.Receive(&message), 1);
    EXPECT_EQ(message.Length, PLAT_LOCAL_MESSAGE_MAX_DATA);
    ASSERT_EQ(socket.Receive(&message), 1);
    EXPECT_EQ(message.Code, 2u);
    EXPECT_EQ(message.Length, 0);
    EXPECT_EQ(socket.Receive(&message), 0);
}

TEST_F(LocalMessages, NobodyListening)
{
    EXPECT_LT(PLAT_SendLocalMessage("Telvoro9", 1, "a", 1), 0);
}

// A datagram too short to hold a code, or longer than a message may be, is dropped; the
// messages behind it still arrive.
TEST_F(LocalMessages, MalformedDatagramsAreDropped)
{
    CLocalMessageSocket socket;
    ASSERT_TRUE(socket.Open("Telvoro2"));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = dir_.file("Telvoro2");
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    const std::string shortPacket = "ab";
    const std::string longPacket(4 + PLAT_LOCAL_MESSAGE_MAX_DATA + 10, 'z');
    for (const std::string* p : {&shortPacket, &longPacket}) {
        ASSERT_GT(sendto(fd, p->data(), p->size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    close(fd);
    ASSERT_EQ(PLAT_SendLocalMessage("Telvoro2", 5, "ok", 2), 0);
    T_LocalMessage message {};
    ASSERT_EQ(socket.Receive(&message), 1);
    EXPECT_EQ(message.Code, 5u);
    EXPECT_EQ(socket.RejectedCount(), 2);
}

// A socket file left behind by an ended instance does not keep the name from being used.
TEST_F(LocalMessages, StaleSocketFileIsReplaced)
{
    {
        CLocalMessageSocket first;
        ASSERT_TRUE(first.Open("Telvoro3"));
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = dir_.file("Telvoro3");
    std::memcpy(address.sun_path, path.c_str(), path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);  // the file stays, as after a crash
    CLocalMessageSocket second;
    ASSERT_TRUE(second.Open("Telvoro3"));
    ASSERT_EQ(PLAT_SendLocalMessage("Telvoro3", 9, "z", 1), 0);
    T_LocalMessage message {};
    EXPECT_EQ(second.Receive(&message), 1);
}

}  // namespace
