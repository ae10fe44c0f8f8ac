// Advice to the kernel to map a large buffer in 2 MB pages. Fresh memory is otherwise mapped
// one 4 KB page at a time when it is first touched; on a virtual machine each such fault costs
// tens of microseconds, so a buffer of 40 MB cost half a second before its first byte was
// written, and more when the host is busy.
#pragma once

#include <cstddef>

constexpr size_t UTL_LARGE_PAGE_BYTES = size_t{2} << 20;

// Memory of at least the given size, released with std::free; null when there is none. Its
// contents are not set. From one large page on it starts on a large page and is advised as
// large pages; below that it is plain heap memory.
void* UTL_AllocateLargePages(size_t bytes);

// Advises the whole large pages inside the buffer (none when it holds none). Only advice:
// where the kernel gives no large pages the buffer works the same.
void UTL_AdviseLargePages(void* start, size_t bytes);
