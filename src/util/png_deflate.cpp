// Deflating a PNG picture's rows in bands on several threads; see png_deflate.h.
#include "util/png_deflate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

#include <zlib.h>

#include "util/large_pages.h"

namespace {

constexpr int kMinRowsPerBand = 256;  // below this a thread costs more than it saves
constexpr unsigned kMaxBands = 8;

struct Band {
    int firstRow = 0;
    int endRow = 0;
    bool last = false;
    // In large pages and not cleared beforehand: the bound is about the size of the rows, and
    // only the pages that the compressed data reaches are ever touched (and faulted in).
    std::unique_ptr<unsigned char, T_FreeBytes> out;
    size_t capacity = 0;
    size_t used = 0;  // the zlib header counts in the first band
    uLong adler = 1;  // adler32 of no data
    uLong length = 0;
    bool ok = false;
};

// At least the room, the data so far kept; false without memory for it.
bool Reserve(Band* band, size_t room)
{
    if (room <= band->capacity) return true;
    room = std::max(room, band->capacity * 2);
    std::unique_ptr<unsigned char, T_FreeBytes> larger(static_cast<unsigned char*>(UTL_AllocateLargePages(room)));
    if (larger == nullptr) return false;
    if (band->used > 0) std::memcpy(larger.get(), band->out.get(), band->used);
    band->out = std::move(larger);
    band->capacity = room;
    return true;
}

// Deflates the band's rows as raw deflate data; every band but the last ends with a sync
// flush (byte-aligned, not final), the last one finishes the stream.
void DeflateBand(Band* band, size_t rowBytes, int level, const T_PngRowFilter& filter)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    const size_t filtered = rowBytes + 1;
    std::vector<unsigned char> row(filtered);
    const uLong input = static_cast<uLong>(filtered) * static_cast<uLong>(band->endRow - band->firstRow);
    bool ok = Reserve(band, band->used + deflateBound(&z, input) + 64);
    for (int y = band->firstRow; ok && y < band->endRow; ++y) {
        filter(y, row.data());
        band->adler = adler32_z(band->adler, row.data(), filtered);
        band->length += static_cast<uLong>(filtered);
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(filtered);
        const int flush = y + 1 < band->endRow ? Z_NO_FLUSH : band->last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            if (band->used == band->capacity && !Reserve(band, band->capacity + 1)) {
                ok = false;
                break;
            }
            z.next_out = band->out.get() + band->used;
            z.avail_out = static_cast<uInt>(std::min<size_t>(band->capacity - band->used, 1u << 30));
            const int result = deflate(&z, flush);
            band->used = static_cast<size_t>(z.next_out - band->out.get());
            if (result == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0) break;
        }
    }
    deflateEnd(&z);
    band->ok = ok;
}

}  // namespace

bool IMG_DeflatePngRows(int height, size_t rowBytes, int level, const T_PngRowFilter& filter,
                        std::vector<T_PngPiece>* pieces)
{
    if (pieces == nullptr || height <= 0) return false;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int count = static_cast<int>(std::clamp<unsigned>(static_cast<unsigned>(height / kMinRowsPerBand), 1u,
                                                            std::min(cores, kMaxBands)));
    std::vector<Band> bands(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        bands[static_cast<size_t>(i)].firstRow = static_cast<int>(static_cast<int64_t>(height) * i / count);
        bands[static_cast<size_t>(i)].endRow = static_cast<int>(static_cast<int64_t>(height) * (i + 1) / count);
    }
    bands.back().last = true;
    // The zlib header (a 32 KB window, the fastest kind of compression) before the first band.
    Band& first = bands.front();
    if (!Reserve(&first, 2)) return false;
    first.out.get()[0] = 0x78;
    first.out.get()[1] = 0x01;
    first.used = 2;
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < bands.size(); ++i) {
        Band* band = &bands[i];
        try {
            helpers.emplace_back(DeflateBand, band, rowBytes, level, std::cref(filter));
        } catch (...) {
            DeflateBand(band, rowBytes, level, filter);  // no thread to be had: here, then
        }
    }
    DeflateBand(&bands[0], rowBytes, level, filter);
    for (std::thread& t : helpers) t.join();

    uLong adler = bands[0].adler;
    for (size_t i = 1; i < bands.size(); ++i) {
        adler = adler32_combine(adler, bands[i].adler, static_cast<z_off_t>(bands[i].length));
    }
    pieces->clear();
    for (Band& band : bands) {
        if (!band.ok) return false;
    }
    // The checksum after the last band, most significant byte first.
    Band& end = bands.back();
    if (!Reserve(&end, end.used + 4)) return false;
    for (int shift = 24; shift >= 0; shift -= 8) end.out.get()[end.used++] = static_cast<unsigned char>(adler >> shift);
    for (Band& band : bands) pieces->push_back(T_PngPiece{std::move(band.out), band.used});
    return true;
}
