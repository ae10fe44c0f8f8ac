#include <poll.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/edge_notice.h"

namespace edge_notice_test {

namespace {

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(EdgeNotice, OnlyTheRisingEdgeWritesTheDescriptor)
{
    C_EdgeNotice notice;
    ASSERT_GE(notice.Fd(), 0);
    EXPECT_FALSE(Readable(notice.Fd()));
    EXPECT_TRUE(notice.Raise());
    EXPECT_FALSE(notice.Raise());
    EXPECT_FALSE(notice.Raise());
    EXPECT_EQ(notice.Writes(), 1u);
    EXPECT_TRUE(Readable(notice.Fd()));
    EXPECT_TRUE(notice.Clear());
    EXPECT_FALSE(Readable(notice.Fd()));
    EXPECT_FALSE(notice.IsRaised());
    EXPECT_FALSE(notice.Clear());
    EXPECT_TRUE(notice.Raise());
    EXPECT_EQ(notice.Writes(), 2u);
    EXPECT_TRUE(Readable(notice.Fd()));
}

// A raising thread and a clearing thread: every raise that lands after a clear is seen either as
// a readable descriptor or as a raised flag, and the descriptor is never written while the flag
// was already up.
TEST(EdgeNotice, ConcurrentRaisesNeverLoseTheLastOne)
{
    C_EdgeNotice notice;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> edges{0};
    std::thread raiser([&] {
        while (!stop.load()) {
            if (notice.Raise()) edges.fetch_add(1);
        }
    });
    for (int i = 0; i < 20000; ++i) notice.Clear();
    stop.store(true);
    raiser.join();
    EXPECT_EQ(notice.Writes(), edges.load());
    if (notice.IsRaised()) {
        EXPECT_TRUE(Readable(notice.Fd()));
    }
}

}  // namespace

}  // namespace edge_notice_test
