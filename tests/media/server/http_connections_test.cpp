// The connection list (numbering, limit, order) and the RAM files (allocation, growth,
// commit, compaction, streaming reads).
#include "media/server/http_connections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "util/memory.h"

namespace http_connections_test {

namespace {

// The connection list is global to the process, so it is emptied before and after each test. The
// counts, the order and the limit checked below hold only when a test starts from an empty list.
class Connections : public ::testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        HTTPSRV_FreeAllConnections();
    }
    void TearDown() override { HTTPSRV_FreeAllConnections(); }
};

// Nothing sets this back to 0, so the total of 2 expected in the streaming test counts on
// EmptyRefill being used nowhere else and on that test running once per process.
int RefillCalls = 0;
// Returning true without appending anything means "no data now, but the stream goes on".
bool EmptyRefill(T_HTTP_CONNECTION*)
{
    ++RefillCalls;
    return true;
}
// Returning false ends the stream: the read that called it clears iStreaming.
bool EndingRefill(T_HTTP_CONNECTION*)
{
    return false;
}

}  // namespace

TEST_F(Connections, LimitOrderAndNumbering)
{
    std::vector<T_HTTP_CONNECTION*> list;
    // The first argument is the key that HTTPSRV_FindConnection looks up, so list[i] is found
    // under 100 + i.
    for (int i = 0; i < 20; ++i) list.push_back(HTTPSRV_NewConnection(100 + i, nullptr));
    EXPECT_EQ(HTTPSRV_NewConnection(200, nullptr), nullptr);
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 20);
    int n = 0;
    // n is both the expected index and the count, so this checks creation order and that the walk
    // meets all 20 entries.
    for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr; c = HTTPSRV_NextConnection(c)) {
        EXPECT_EQ(c, list[static_cast<size_t>(n++)]);
        EXPECT_EQ(c->iFile, -1);
        EXPECT_EQ(c->iReleaseOnClose, 1);
        EXPECT_EQ(c->pSelf, c);
    }
    EXPECT_EQ(n, 20);
    // The starting number depends on connections made by earlier tests, so only the step is
    // checked: 41 is followed by 42, and 999 by 0.
    EXPECT_EQ(list[1]->iConnectionNumber, list[0]->iConnectionNumber + 1 == 1000 ? 0 : list[0]->iConnectionNumber + 1);
    HTTPSRV_DeleteConnection(list[5]);
    EXPECT_EQ(HTTPSRV_FindConnection(105), nullptr);
    EXPECT_EQ(HTTPSRV_FindConnection(106), list[6]);
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 19);
    HTTPSRV_FreeAllConnections();
    EXPECT_EQ(HTTPSRV_FirstConnection(), nullptr);
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 0);
    // Numbers count modulo 1000: a thousand connections later the same number comes again.
    T_HTTP_CONNECTION* first = HTTPSRV_NewConnection(1, nullptr);
    const int number = first->iConnectionNumber;
    HTTPSRV_DeleteConnection(first);
    // Each connection is deleted at once, so the limit of 20 is never reached. From number n the
    // loop uses up n+1 to n+999, and the next one is n+1000, which is n again modulo 1000.
    for (int i = 0; i < 999; ++i) HTTPSRV_DeleteConnection(HTTPSRV_NewConnection(1, nullptr));
    T_HTTP_CONNECTION* again = HTTPSRV_NewConnection(1, nullptr);
    EXPECT_EQ(again->iConnectionNumber, number);
}

TEST_F(Connections, RamFileAllocationKeepsOrReplacesItsBuffer)
{
    T_HTTP_CONNECTION* c = HTTPSRV_NewConnection(1, nullptr);
    ASSERT_EQ(HTTPSRV_RamFileAlloc(c, 65536), 1);
    uint8_t* buffer = c->pRamData;
    // A request for a quarter of the present size keeps the larger buffer, while the later one for
    // an eighth (8192 of 65536) replaces it.
    ASSERT_EQ(HTTPSRV_RamFileAlloc(c, 16384), 1);
    EXPECT_EQ(c->pRamData, buffer);
    EXPECT_EQ(c->dwRamAllocated, 65536u);
    ASSERT_EQ(HTTPSRV_RamFileAlloc(c, 8192), 1);
    EXPECT_EQ(c->dwRamAllocated, 8192u);
    EXPECT_EQ(c->dwRamContentLength, 0u);
}

TEST_F(Connections, AppendGrowsWithSpareRoom)
{
    T_HTTP_CONNECTION* c = HTTPSRV_NewConnection(1, nullptr);
    ASSERT_EQ(HTTPSRV_RamFileAlloc(c, 1024), 1);
    std::vector<uint8_t> data(1024, 7);
    // Content may fill the buffer exactly; growth starts only when an append no longer fits.
    ASSERT_EQ(HTTPSRV_RamFileAppend(c, data.data(), 1024), 1);
    EXPECT_EQ(c->dwRamAllocated, 1024u);
    std::vector<uint8_t> more(300, 9);
    ASSERT_EQ(HTTPSRV_RamFileAppend(c, more.data(), 300), 1);
    // The new size is the content needed plus 256 KiB of spare room: 1024 + 300 + 262144 = 263468.
    EXPECT_EQ(c->dwRamAllocated, 263468u);
    EXPECT_EQ(c->dwRamContentLength, 1324u);
    EXPECT_EQ(c->pRamData[1023], 7);
    EXPECT_EQ(c->pRamData[1024], 9);
    EXPECT_EQ(HTTPSRV_RamFileAppendText(nullptr, "x"), 0);
    EXPECT_EQ(HTTPSRV_RamFileAppendText(c, nullptr), 0);
}

TEST_F(Connections, CommitNeverFillsTheLastByte)
{
    T_HTTP_CONNECTION* c = HTTPSRV_NewConnection(1, nullptr);
    ASSERT_EQ(HTTPSRV_RamFileAlloc(c, 16), 1);
    uint8_t* area = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(HTTPSRV_RamFileGetFreeArea(c, &area, &length), 1);
    EXPECT_EQ(area, c->pRamData);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(HTTPSRV_RamFileCommit(c, 0), 0);
    // The free area is reported as 16 bytes, yet at most 15 may be committed. The final length of
    // 15 also shows that the two refused commits added nothing.
    EXPECT_EQ(HTTPSRV_RamFileCommit(c, 16), 0);
    EXPECT_EQ(HTTPSRV_RamFileCommit(c, 15), 1);
    EXPECT_EQ(c->dwRamContentLength, 15u);
}

TEST_F(Connections, ReadsCompactionAndStreaming)
{
    T_HTTP_CONNECTION* c = HTTPSRV_NewConnection(1, nullptr);
    char out[16];
    uint32_t count = 99;
    EXPECT_EQ(HTTPSRV_RamFileRead(c, out, sizeof out, &count), 0);  // no RAM file
    c->iRamFile = 1;
    ASSERT_EQ(HTTPSRV_RamFileAlloc(c, 64), 1);
    HTTPSRV_RamFileAppendText(c, "0123456789");
    ASSERT_EQ(HTTPSRV_RamFileRead(c, out, 4, &count), 1);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::memcmp(out, "0123", 4), 0);
    // Compaction drops the 4 bytes already read and moves the other 6 to the front, so the read
    // position must return to 0 with them.
    HTTPSRV_RamFileCompact(c);
    EXPECT_EQ(c->dwRamContentLength, 6u);
    EXPECT_EQ(c->dwRamReadPosition, 0u);
    EXPECT_EQ(std::memcmp(c->pRamData, "456789", 6), 0);

    // A streaming file whose refill delivers nothing reads 0 bytes and stays open.
    c->iStreaming = 1;
    c->pRefill = EmptyRefill;
    ASSERT_EQ(HTTPSRV_RamFileRead(c, out, sizeof out, &count), 1);
    EXPECT_EQ(count, 6u);
    ASSERT_EQ(HTTPSRV_RamFileRead(c, out, sizeof out, &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(c->iStreaming, 1);
    // Two reads made two refill calls in all, so a refill that delivers nothing is not retried
    // within a read.
    EXPECT_EQ(RefillCalls, 2);
    c->pRefill = EndingRefill;
    // The end of the stream is not a read error: the call still returns 1.
    ASSERT_EQ(HTTPSRV_RamFileRead(c, out, sizeof out, &count), 1);
    EXPECT_EQ(c->iStreaming, 0);
}

}  // namespace http_connections_test
