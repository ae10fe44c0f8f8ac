// The image data of a PNG file deflated in bands of rows on several threads at once. Each band
// is compressed on its own and ends on a byte boundary, so the bands joined make one zlib
// stream, whose checksum is combined from theirs. Deflating is nearly all the time that a large
// picture (a 10,000-line waterfall) takes to write.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// Writes row y as PNG stores it, its filter byte first (row bytes + 1 in all). Called from
// several threads at once, each with rows of its own.
using T_PngRowFilter = std::function<void(int y, unsigned char* out)>;

struct T_FreeBytes {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

// One piece of the zlib stream: the first size bytes of its memory. The memory is the one a
// band was deflated into, so the stream is never copied.
struct T_PngPiece {
    std::unique_ptr<unsigned char, T_FreeBytes> bytes;
    size_t size = 0;
};

// The zlib stream of the filtered rows (header, deflated data, checksum) at the level, in pieces
// to be written in order as the picture's IDAT chunks. False when zlib failed (low memory).
bool IMG_DeflatePngRows(int height, size_t rowBytes, int level, const T_PngRowFilter& filter,
                        std::vector<T_PngPiece>* pieces);
