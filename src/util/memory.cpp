// Tracked memory blocks. A block is laid out as
//   [8-byte header: entry index (i32), reserved (u32)] [data ...] 0x11 0x22
// with the header on an 8-byte boundary, so that releasing finds its table entry in constant
// time and detects overruns. A 64-bit heap address does not fit beside the index in the
// 8-byte header, so the table keeps it next to the entry.
#include "util/memory.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "util/debug_log.h"

int UTL_WindowsMajorVersion = 0;

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kOverhead = 20;  // header, alignment slack and the two guard bytes
constexpr uint8_t kGuard1 = 0x11;
constexpr uint8_t kGuard2 = 0x22;
constexpr int kGuardReportLimit = 10;
constexpr int kProbeCount = 10;

// A lock that the sound thread can take without a system call in the common case: the table
// lock is held only for a few instructions, never while writing to disk.
class SpinLock {
public:
    void lock()
    {
        for (int spins = 0; flag_.exchange(true, std::memory_order_acquire); ++spins) {
            if (spins > 64) std::this_thread::yield();
        }
    }
    void unlock() { flag_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> flag_{false};
};

// A table entry with the heap address beside it, on one cache line.
struct Slot {
    T_MemoryBlockEntry entry;
    void* heap;
};

struct TableState {
    SpinLock lock;
    int32_t searchHint = 0;
    int32_t blocksInUse = 0;
    int32_t peakBlocks = 0;
    int guardReports = 0;
    Slot slots[UTL_MEMORY_TABLE_SIZE];
};

TableState g_table;
std::atomic<bool> g_initialised{false};
std::atomic<bool> g_exitRegistered{false};
std::atomic<bool> g_initRunning{false};

struct BlockHeader {
    int32_t entryIndex;
    uint32_t reserved;
};
static_assert(sizeof(BlockHeader) == kHeaderSize, "block header is 8 bytes");

// Text of a tag for messages: at most 8 characters.
std::string TagText(const T_MemoryBlockEntry& e)
{
    return std::string(e.szTag, strnlen(e.szTag, sizeof(e.szTag)));
}

// "in <tag>" for messages, or nothing for an untagged block.
std::string Where(const T_MemoryBlockEntry& e)
{
    const std::string tag = TagText(e);
    return tag.empty() ? std::string() : "in " + tag;
}

void CopyTag(char (&dest)[8], const char* tag)
{
    size_t i = 0;
    if (tag != nullptr) {
        for (; i < sizeof(dest) && tag[i] != '\0'; ++i) dest[i] = tag[i];
    }
    for (; i < sizeof(dest); ++i) dest[i] = '\0';
}

bool GuardsIntact(const T_MemoryBlockEntry& e)
{
    const auto* data = static_cast<const uint8_t*>(e.pHeader) + kHeaderSize;
    return data[e.iSize] == kGuard1 && data[e.iSize + 1] == kGuard2;
}

int32_t FindFreeEntry()
{
    int32_t idx = g_table.searchHint;
    for (int i = 0; i < kProbeCount; ++i) {
        if (idx >= UTL_MEMORY_TABLE_SIZE) idx = 0;
        if (g_table.slots[idx].entry.pHeader == nullptr) return idx;
        ++idx;
    }
    for (int32_t i = 0; i < UTL_MEMORY_TABLE_SIZE; ++i) {
        if (g_table.slots[i].entry.pHeader == nullptr) return i;
    }
    return -1;
}

void ClearEntry(int32_t index)
{
    g_table.slots[index] = Slot{};
    g_table.searchHint = index;
    if (g_table.blocksInUse > 0) --g_table.blocksInUse;
}

}  // namespace

bool UTL_IsInitialised()
{
    return g_initialised.load(std::memory_order_acquire);
}

void UTL_Init()
{
    if (UTL_IsInitialised()) return;
    // Two threads may race into the first allocation; one of them prepares the module.
    bool expected = false;
    if (!g_initRunning.compare_exchange_strong(expected, true)) {
        while (!UTL_IsInitialised()) std::this_thread::yield();
        return;
    }
    g_table.lock.lock();
    g_table.blocksInUse = 0;
    g_table.peakBlocks = 0;
    g_table.searchHint = 0;
    g_table.guardReports = 0;
    std::memset(g_table.slots, 0, sizeof(g_table.slots));
    g_table.lock.unlock();
    if (!g_exitRegistered.exchange(true)) std::atexit(ExitFunction);
    UTL_WindowsMajorVersion = 10;
    g_initialised.store(true, std::memory_order_release);
    g_initRunning.store(false);
}

void* UTL_NamedMalloc(const char* tag, int32_t size)
{
    // A negative size, or one so large that the overhead would wrap, must never reach the
    // layout arithmetic below.
    if (size < 0 || size > std::numeric_limits<int32_t>::max() - static_cast<int32_t>(kOverhead)) {
        return nullptr;
    }
    if (!UTL_IsInitialised()) UTL_Init();

    void* raw = std::malloc(static_cast<size_t>(size) + kOverhead);
    if (raw == nullptr) return nullptr;
    auto header = (reinterpret_cast<uintptr_t>(raw) + 7u) & ~static_cast<uintptr_t>(7u);
    auto* data = reinterpret_cast<uint8_t*>(header + kHeaderSize);
    data[size] = kGuard1;
    data[size + 1] = kGuard2;

    g_table.lock.lock();
    const int32_t index = FindFreeEntry();
    if (index < 0) {
        g_table.lock.unlock();
        std::free(raw);
        return nullptr;
    }
    g_table.searchHint = index + 1;
    Slot& slot = g_table.slots[index];
    T_MemoryBlockEntry& e = slot.entry;
    e.pHeader = reinterpret_cast<void*>(header);
    e.iSize = size;
    CopyTag(e.szTag, tag);
    slot.heap = raw;
    if (++g_table.blocksInUse > g_table.peakBlocks) g_table.peakBlocks = g_table.blocksInUse;
    g_table.lock.unlock();

    auto* h = reinterpret_cast<BlockHeader*>(header);
    h->entryIndex = index;
    h->reserved = 0;
    return data;
}

void* UTL_Malloc(int32_t size)
{
    return UTL_NamedMalloc(nullptr, size);
}

void UTL_free(void* address)
{
    if (address == nullptr || !UTL_IsInitialised()) return;
    auto* data = static_cast<uint8_t*>(address);
    void* header = data - kHeaderSize;
    int32_t index;
    std::memcpy(&index, header, sizeof(index));
    if (index < 0 || index >= UTL_MEMORY_TABLE_SIZE) {
        UTL_WriteLog("UTL_free: Someone tried to free an un-allocated memory block !");
        return;
    }

    g_table.lock.lock();
    T_MemoryBlockEntry& e = g_table.slots[index].entry;
    if (e.pHeader == header && GuardsIntact(e)) {
        void* raw = g_table.slots[index].heap;
        ClearEntry(index);
        g_table.lock.unlock();
        std::free(raw);
        return;
    }
    // A problem: the message is composed under the table lock but written after it is
    // released, so a slow disk never holds up other threads' allocations.
    char message[160];
    if (e.pHeader != header) {
        std::snprintf(message, sizeof(message),
                      "UTL_free: Failed to deallocate block #%d, \"%.8s\", but address in header "
                      "doesn't match",
                      index, e.szTag);
    } else {
        std::snprintf(message, sizeof(message), "SERIOUS BUG %s: end of alloc-block overwritten",
                      Where(e).c_str());
        ClearEntry(index);  // the memory stays out of the heap: its neighbours may be damaged
    }
    g_table.lock.unlock();
    UTL_WriteLog("%s", message);
}

int UTL_CheckMemoryBlocks()
{
    if (!UTL_IsInitialised()) return 1;
    std::string messages;
    int ok = 1;
    g_table.lock.lock();
    for (int32_t i = 0; i < UTL_MEMORY_TABLE_SIZE; ++i) {
        const T_MemoryBlockEntry& e = g_table.slots[i].entry;
        if (e.pHeader == nullptr) continue;
        const auto* h = static_cast<const BlockHeader*>(e.pHeader);
        if (h->entryIndex != i) {
            ok = 0;
            messages += "Memory allocation error " + Where(e) + ": block START corrupted\n";
        }
        if (!GuardsIntact(e)) {
            ok = 0;
            if (g_table.guardReports < kGuardReportLimit) {
                ++g_table.guardReports;
                messages += "Memory allocation error " + Where(e) + ": end of block exceeded\n";
            }
        }
    }
    g_table.lock.unlock();

    size_t start = 0;
    for (size_t nl; (nl = messages.find('\n', start)) != std::string::npos; start = nl + 1) {
        UTL_WriteLog("%s", messages.substr(start, nl - start).c_str());
    }
    return ok;
}

int64_t UTL_GetAllocatedBytes()
{
    if (!UTL_IsInitialised()) return 0;
    int64_t sum = 0;
    g_table.lock.lock();
    for (const Slot& slot : g_table.slots) {
        const T_MemoryBlockEntry& e = slot.entry;
        if (e.pHeader != nullptr) sum += e.iSize;
    }
    g_table.lock.unlock();
    return sum;
}

int32_t UTL_GetAllocatedBlockCount()
{
    if (!UTL_IsInitialised()) return 0;
    int32_t count = 0;
    g_table.lock.lock();
    for (const Slot& slot : g_table.slots) {
        const T_MemoryBlockEntry& e = slot.entry;
        if (e.pHeader != nullptr) ++count;
    }
    g_table.lock.unlock();
    return count;
}

void ExitFunction()
{
    if (!UTL_IsInitialised()) return;
    UTL_WriteLog("ExitFunction: Checking memory nodes..");
    UTL_CheckMemoryBlocks();

    int32_t inUse = 0;
    std::string firstTag;
    g_table.lock.lock();
    for (const Slot& slot : g_table.slots) {
        const T_MemoryBlockEntry& e = slot.entry;
        if (e.pHeader == nullptr) continue;
        if (inUse++ == 0) firstTag = TagText(e);
    }
    const int32_t peak = g_table.peakBlocks;
    g_table.lock.unlock();

    if (inUse > 0) {
        UTL_WriteLog("WARNING: Application didn't free %d memory block%c when quitting.", inUse,
                     inUse == 1 ? ' ' : 's');
        UTL_WriteLog("WARNING: Name of 1st non-freed block = \"%s\" .", firstTag.c_str());
    } else if (UTL_IsLogOpen() || UseOutputDebugString.load()) {
        UTL_WriteLog("Ok, all %d dynamic memory blocks were freed.", peak);
    }
    if (UTL_IsLogOpen()) UTL_WriteLog("Reached last termination step; closing logfile.");
    g_initialised.store(false, std::memory_order_release);
    UTL_CloseLogFile();
}
