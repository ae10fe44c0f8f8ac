// The network module's start-up check passes with the Base64, SHA-1 and WebSocket code as built.
#include "media/server/network_self_test.h"

#include <gtest/gtest.h>

namespace network_self_test_test {

namespace {

TEST(NetworkSelfTest, PassesWithTheModulesOwnCode)
{
    EXPECT_EQ(INET_Init(), 1);
}

}  // namespace

}  // namespace network_self_test_test
