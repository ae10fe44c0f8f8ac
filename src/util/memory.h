// Tracked memory blocks: every large buffer of the program is allocated under a short tag,
// checked for overruns when freed, and listed at exit when it was never freed.
#pragma once

#include <cstdint>

// Number of blocks that can be in use at once.
constexpr int32_t UTL_MEMORY_TABLE_SIZE = 262144;

// One entry of the block table.
struct T_MemoryBlockEntry {
    void* pHeader;    // address of the block header; null = entry free
    int32_t iSize;    // size requested by the caller in bytes
    char szTag[8];    // caller's tag, zero-padded, not terminated when 8 characters long
};

// Major version of the operating system interface, for callers that choose between older
// and newer system tools; on Linux the modern tools are always there.
extern int UTL_WindowsMajorVersion;

// Prepares the module (block table, locks, exit handler). Does nothing the second time.
void UTL_Init();

// True between UTL_Init and ExitFunction.
bool UTL_IsInitialised();

// Allocates size bytes under a tag (at most 8 characters are kept; null = no tag).
// Returns null when the table is full, the heap refuses, or size is negative or too large.
void* UTL_NamedMalloc(const char* tag, int32_t size);
void* UTL_Malloc(int32_t size);

// Releases a block of UTL_NamedMalloc; null, or a call while not initialised, does nothing.
// Problems are reported in the debug log; a pointer that the table does not vouch for is
// never passed to the heap.
void UTL_free(void* address);

// Checks every block in use; 1 when all are intact, else 0.
int UTL_CheckMemoryBlocks();

// Sum of the requested sizes of all blocks in use; 0 when not initialised.
int64_t UTL_GetAllocatedBytes();

// Number of blocks in use; 0 when not initialised.
int32_t UTL_GetAllocatedBlockCount();

// The exit handler, registered by UTL_Init: reports blocks that were never freed and ends
// all logging.
void ExitFunction();
