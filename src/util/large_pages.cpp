// Large-page advice for large buffers; see large_pages.h.
#include "util/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

// Allocates large buffers on large-page boundaries and passes them to the advice function, which
// touches only whole pages.
void UTL_AdviseLargePages(void* start, size_t bytes)
{
    if (start == nullptr) return;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
    // The start rounds up and the end down, so memory outside the buffer is never advised: 5 MB at
    // address 3 MB gives 4 to 8 MB, two pages.
    const uintptr_t first = (begin + UTL_LARGE_PAGE_BYTES - 1) / UTL_LARGE_PAGE_BYTES * UTL_LARGE_PAGE_BYTES;
    const uintptr_t end = (begin + bytes) / UTL_LARGE_PAGE_BYTES * UTL_LARGE_PAGE_BYTES;
    if (end <= first) return;
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void* UTL_AllocateLargePages(size_t bytes)
{
    // The upper limit keeps the rounding below from wrapping.
    if (bytes == 0 || bytes > SIZE_MAX - UTL_LARGE_PAGE_BYTES) return nullptr;
    if (bytes < UTL_LARGE_PAGE_BYTES) return std::malloc(bytes);  // not worth a large page
    const size_t rounded = (bytes + UTL_LARGE_PAGE_BYTES - 1) / UTL_LARGE_PAGE_BYTES * UTL_LARGE_PAGE_BYTES;
    void* memory = std::aligned_alloc(UTL_LARGE_PAGE_BYTES, rounded);
    UTL_AdviseLargePages(memory, rounded);
    return memory;
}
