// Tracked memory blocks: layout, refusal of bad sizes and foreign pointers, overrun detection,
// the full table, concurrent use and the leak report at exit.
#include "util/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "util/debug_log.h"

namespace memory_test {

using test_support::ChildExit;
using test_support::ReadFile;
using test_support::RunInChild;
using test_support::TempDir;

namespace {

bool LogContains(const std::string& path, const std::string& text)
{
    return ReadFile(path).find(text) != std::string::npos;
}

}  // namespace

TEST(TrackedMemory, ZeroByteBlockHasGuardsAndFrees)
{
    const int32_t before = UTL_GetAllocatedBlockCount();
    auto* p = static_cast<uint8_t*>(UTL_NamedMalloc("Zero", 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(p[0], 0x11);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), before + 1);
    EXPECT_EQ(UTL_CheckMemoryBlocks(), 1);
    UTL_free(p);
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), before);
}

TEST(TrackedMemory, BadSizesAreRefusedWithoutSideEffects)
{
    UTL_Init();
    const int32_t before = UTL_GetAllocatedBlockCount();
    for (int32_t size : {-1, -100, std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max(),
                         std::numeric_limits<int32_t>::max() - 19}) {
        EXPECT_EQ(UTL_NamedMalloc("Bad", size), nullptr) << size;
    }
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), before);
    EXPECT_EQ(UTL_CheckMemoryBlocks(), 1);
}

TEST(TrackedMemory, AllocatedBytesSumPastTwoGibibytes)
{
    // Two blocks of 1.25 GiB: only their last bytes are touched, so little real memory is used.
    const int32_t size = 1342177280;
    const int64_t before = UTL_GetAllocatedBytes();
    void* a = UTL_NamedMalloc("Huge1", size);
    void* b = UTL_NamedMalloc("Huge2", size);
    if (a == nullptr || b == nullptr) {
        UTL_free(a);
        UTL_free(b);
        GTEST_SKIP() << "the heap refused 2.5 GiB of address space";
    }
    EXPECT_EQ(UTL_GetAllocatedBytes(), before + 2 * static_cast<int64_t>(size));
    UTL_free(a);
    UTL_free(b);
    EXPECT_EQ(UTL_GetAllocatedBytes(), before);
}

TEST(TrackedMemory, FreeOfNullOrAfterExitDoesNothing)
{
    UTL_free(nullptr);
    TempDir dir;
    const std::string log = dir.file("log.txt");
    EXPECT_EQ(RunInChild([&] {
                  UTL_Init();
                  UTL_StartLogFile(log.c_str());
                  void* p = UTL_NamedMalloc("Late", 4);
                  ExitFunction();
                  const auto sizeAtExit = ReadFile(log).size();
                  UTL_free(p);
                  alignas(8) uint8_t foreign[16] = {0xFF, 0xFF, 0xFF, 0xFF};
                  UTL_free(foreign + 8);
                  UTL_WriteLog("after exit");
                  return ReadFile(log).size() == sizeAtExit ? 0 : 1;
              }),
              0);
}

TEST(TrackedMemory, FullTableReturnsNullAndKeepsCounts)
{
    UTL_Init();
    const int32_t before = UTL_GetAllocatedBlockCount();
    std::vector<void*> blocks;
    blocks.reserve(UTL_MEMORY_TABLE_SIZE);
    for (;;) {
        void* p = UTL_NamedMalloc("Fill", 0);
        if (p == nullptr) break;
        blocks.push_back(p);
    }
    EXPECT_EQ(static_cast<int32_t>(blocks.size()) + before, UTL_MEMORY_TABLE_SIZE);
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), UTL_MEMORY_TABLE_SIZE);
    EXPECT_EQ(UTL_NamedMalloc("More", 16), nullptr);
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), UTL_MEMORY_TABLE_SIZE);
    // Free from the middle and allocate again: the freed entry is found.
    UTL_free(blocks[1000]);
    blocks[1000] = UTL_NamedMalloc("Again", 8);
    EXPECT_NE(blocks[1000], nullptr);
    for (void* p : blocks) UTL_free(p);
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), before);
}

TEST(TrackedMemory, ProblemsOnReleaseAreLoggedAndNeverReachTheHeap)
{
    TempDir dir;
    const std::string log = dir.file("log.txt");
    // In a child: the overrun deliberately keeps its memory out of the heap, and the log is
    // process-wide.
    ASSERT_EQ(RunInChild([&] {
                  UTL_Init();
                  UTL_StartLogFile(log.c_str());

                  auto* p = static_cast<uint8_t*>(UTL_NamedMalloc("LongTagName12", 32));
                  p[32] = 0;  // one byte past the end
                  if (UTL_CheckMemoryBlocks() != 0) return 1;
                  UTL_free(p);
                  if (UTL_CheckMemoryBlocks() != 1) return 2;

                  alignas(8) uint8_t foreign[32] = {};
                  const int32_t badIndex = -5;
                  std::memcpy(foreign, &badIndex, sizeof(badIndex));
                  UTL_free(foreign + 8);

                  // A valid index whose entry belongs to another block.
                  auto* owner = static_cast<uint8_t*>(UTL_NamedMalloc("Owner", 16));
                  int32_t ownerIndex;
                  std::memcpy(&ownerIndex, owner - 8, sizeof(ownerIndex));
                  std::memcpy(foreign + 8, &ownerIndex, sizeof(ownerIndex));
                  const int32_t countBefore = UTL_GetAllocatedBlockCount();
                  UTL_free(foreign + 16);
                  if (UTL_GetAllocatedBlockCount() != countBefore) return 3;
                  UTL_free(owner);
                  return 0;
              }),
              0);
    EXPECT_TRUE(LogContains(log, "Memory allocation error in LongTagN: end of block exceeded"));
    EXPECT_TRUE(LogContains(log, "SERIOUS BUG in LongTagN: end of alloc-block overwritten"));
    EXPECT_TRUE(LogContains(log, "UTL_free: Someone tried to free an un-allocated memory block !"));
    EXPECT_TRUE(LogContains(log, "\"Owner\", but address in header doesn't match"));
    EXPECT_TRUE(LogContains(log, "UTL_free: Failed to deallocate block #"));
}

TEST(TrackedMemory, ConcurrentAllocationKeepsTheTableConsistent)
{
    UTL_Init();
    const int32_t before = UTL_GetAllocatedBlockCount();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &failures] {
            std::vector<uint8_t*> mine;
            for (int i = 0; i < 20000; ++i) {
                const int32_t size = (i * 7 + t) % 200;
                auto* p = static_cast<uint8_t*>(UTL_NamedMalloc("Thread", size));
                if (p == nullptr) {
                    ++failures;
                    continue;
                }
                std::memset(p, t, static_cast<size_t>(size));
                mine.push_back(p);
                if (mine.size() > 50) {
                    UTL_free(mine.front());
                    mine.erase(mine.begin());
                }
            }
            for (uint8_t* p : mine) UTL_free(p);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), before);
    EXPECT_EQ(UTL_CheckMemoryBlocks(), 1);
}

TEST(TrackedMemory, ExitReportsTheFirstLeakedBlock)
{
    TempDir dir;
    const std::string log = dir.file("exit.txt");
    ASSERT_EQ(RunInChild(
                  [&] {
                      UTL_Init();
                      UTL_StartLogFile(log.c_str());
                      UTL_NamedMalloc("Leaky", 10);
                      return 0;
                  },
                  ChildExit::RunExitHandlers),
              0);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("ExitFunction: Checking memory nodes.."), std::string::npos);
    EXPECT_NE(text.find("WARNING: Application didn't free 1 memory block  when quitting."),
              std::string::npos);
    EXPECT_NE(text.find("WARNING: Name of 1st non-freed block = \"Leaky\" .\n"), std::string::npos);
    EXPECT_NE(text.find("Reached last termination step; closing logfile."), std::string::npos);

    const std::string log2 = dir.file("exit2.txt");
    ASSERT_EQ(RunInChild(
                  [&] {
                      UTL_Init();
                      UTL_StartLogFile(log2.c_str());
                      for (int i = 0; i < 3; ++i) UTL_free(UTL_NamedMalloc("Tidy", 10));
                      void* a = UTL_NamedMalloc("A", 1);
                      void* b = UTL_NamedMalloc("B", 1);
                      UTL_free(a);
                      UTL_free(b);
                      return 0;
                  },
                  ChildExit::RunExitHandlers),
              0);
    // The peak counts since the start of the process, which the child shares with this one.
    EXPECT_TRUE(LogContains(log2, "Ok, all "));
    EXPECT_TRUE(LogContains(log2, " dynamic memory blocks were freed."));
    EXPECT_FALSE(LogContains(log2, "WARNING"));
}

}  // namespace memory_test
