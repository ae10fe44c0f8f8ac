// Deflating a PNG picture's rows in bands on several threads; see png_deflate.h.
#include "util/png_deflate.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include <zlib.h>

namespace {

constexpr int kMinRowsPerBand = 256;  // below this a thread costs more than it saves
constexpr unsigned kMaxBands = 8;

struct Band {
    int firstRow = 0;
    int endRow = 0;
    bool last = false;
    std::vector<unsigned char> out;
    uLong adler = 1;  // adler32 of no data
    uLong length = 0;
    bool ok = false;
};

// Deflates the band's rows as raw deflate data; every band but the last ends with a sync
// flush (byte-aligned, not final), the last one finishes the stream.
void DeflateBand(Band* band, size_t rowBytes, int level, const T_PngRowFilter& filter)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    const size_t filtered = rowBytes + 1;
    std::vector<unsigned char> row(filtered);
    const uLong input = static_cast<uLong>(filtered) * static_cast<uLong>(band->endRow - band->firstRow);
    band->out.resize(deflateBound(&z, input) + 64);
    size_t used = 0;
    bool ok = true;
    for (int y = band->firstRow; ok && y < band->endRow; ++y) {
        filter(y, row.data());
        band->adler = adler32_z(band->adler, row.data(), filtered);
        band->length += static_cast<uLong>(filtered);
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(filtered);
        const int flush = y + 1 < band->endRow ? Z_NO_FLUSH : band->last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            if (used == band->out.size()) band->out.resize(band->out.size() * 2);
            z.next_out = band->out.data() + used;
            z.avail_out = static_cast<uInt>(std::min<size_t>(band->out.size() - used, 1u << 30));
            const int result = deflate(&z, flush);
            used = static_cast<size_t>(z.next_out - band->out.data());
            if (result == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0) break;
        }
    }
    deflateEnd(&z);
    band->out.resize(used);
    band->ok = ok;
}

}  // namespace

bool IMG_DeflatePngRows(int height, size_t rowBytes, int level, const T_PngRowFilter& filter,
                        std::vector<std::vector<unsigned char>>* pieces)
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
        pieces->push_back(std::move(band.out));
    }
    // The zlib header (a 32 KB window, the fastest kind of compression) and the checksum, most
    // significant byte first.
    std::vector<unsigned char>& first = pieces->front();
    first.insert(first.begin(), {0x78, 0x01});
    std::vector<unsigned char>& end = pieces->back();
    for (int shift = 24; shift >= 0; shift -= 8) end.push_back(static_cast<unsigned char>(adler >> shift));
    return true;
}
