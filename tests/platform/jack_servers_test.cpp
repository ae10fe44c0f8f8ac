// Finding JACK servers by their sockets: a server listens on "jack_<name>_<uid>_0" and has its
// driver's semaphore file; a client that is connecting listens on a socket of the same form but
// has no such semaphore; a killed server's socket no longer takes connections.
#include "platform/jack_servers.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/scoped_environment.h"
#include "support/test_support.h"

namespace jack_servers_test {

namespace {

// A Unix stream socket bound at path, listening or (as one whose server died) not.
class BoundSocket {
public:
    BoundSocket(const std::string& path, bool listening) : fd_(socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 (!listening || listen(fd_, 4) == 0);
    }
    ~BoundSocket() { close(fd_); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool Bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

TEST(JackServersTest, OnlyListeningServerSocketsWithTheirSemaphoreAreServers)
{
    test_support::TempDir folder;
    const std::string uid = std::to_string(getuid());
    struct Entry {
        const char* name;
        bool listening;
        bool semaphore;
        bool listed;
    };
    const Entry entries[] = {
        {"studio", true, true, true},
        {"my_server_2", true, true, true},   // underscores belong to the name
        {"Telvoro-42", true, false, false},  // a client connecting now
        {"crashed", false, true, false},     // killed: the socket is left, nobody listens
    };
    std::vector<std::unique_ptr<BoundSocket>> sockets;
    for (const Entry& e : entries) {
        sockets.push_back(std::make_unique<BoundSocket>(
            folder.file("jack_" + std::string(e.name) + "_" + uid + "_0"), e.listening));
        ASSERT_TRUE(sockets.back()->Bound()) << e.name;
        if (e.semaphore) test_support::WriteFile(folder.file("jack_sem." + uid + "_" + e.name + "_system"), "");
    }
    // Files that only look alike: another user's server, a plain file, a second socket index.
    sockets.push_back(std::make_unique<BoundSocket>(folder.file("jack_other_" + uid + "9_0"), true));
    test_support::WriteFile(folder.file("jack_sem." + uid + "9_other_system"), "");
    test_support::WriteFile(folder.file("jack_plain_" + uid + "_0"), "");
    test_support::WriteFile(folder.file("jack_sem." + uid + "_plain_system"), "");
    sockets.push_back(std::make_unique<BoundSocket>(folder.file("jack_studio_" + uid + "_1"), true));

    const std::vector<std::string> expected = {"my_server_2", "studio"};
    EXPECT_EQ(PLAT_FindRunningJackServers(folder.path().c_str()), expected);
}

TEST(JackServersTest, AMissingFolderHasNoServers)
{
    EXPECT_TRUE(PLAT_FindRunningJackServers("/nonexistent/telvoro-jack").empty());
}

TEST(JackServersTest, TheDefaultServerNameFollowsTheEnvironment)
{
    {
        test_support::ScopedEnvironment restore("JACK_DEFAULT_SERVER", "");
        unsetenv("JACK_DEFAULT_SERVER");
        EXPECT_EQ(PLAT_DefaultJackServerName(), "default");
    }
    {
        test_support::ScopedEnvironment set("JACK_DEFAULT_SERVER", "studio");
        EXPECT_EQ(PLAT_DefaultJackServerName(), "studio");
    }
    {
        test_support::ScopedEnvironment empty("JACK_DEFAULT_SERVER", "");
        EXPECT_EQ(PLAT_DefaultJackServerName(), "default");
    }
}

}  // namespace

}  // namespace jack_servers_test
