// Fuzz target of the plug-in FIFO: the first bytes choose its shape, the rest is a script of
// writes (each format, any source channel count and frame count, the block's bytes taken from
// the input) and reads (any destination channel count and frame count) and re-opens. The FIFO
// never holds more than its length less one, a write stores all frames or none, a read returns
// what the fill level allows and writes nothing past the frames it reports, and the values read
// are those written, in order.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "devices/aio_buffer.h"
#include "fuzz_support.h"

namespace {

constexpr float kCanary = -777.0f;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool Done() const { return at >= size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

// The value the FIFO must hold for one source value of the format.
float Expected(int format, const uint8_t* p)
{
    switch (format) {
    case 0: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return static_cast<float>(v) * (1.0f / 32768.0f);
    }
    case 1: {
        const uint32_t w = (static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                           (static_cast<uint32_t>(p[2]) << 24);
        return static_cast<float>(static_cast<int32_t>(w) / 256) * (1.0f / 8388608.0f);
    }
    case 2: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
    }
    default: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    T_AIO_Buffer fifo;
    int frames = 16 + in.Byte() % 64;
    int channels = 1 + in.Byte() % 9;  // 9 is refused
    // Frames in the FIFO: the values written and how many channels of them were written.
    struct Frame {
        std::vector<float> values;
        int written;
    };
    std::deque<Frame> model;
    const bool opened = AIOBUF_Init(&fifo, frames, channels) == 1;
    Check(opened == (channels <= 8));
    while (!in.Done()) {
        const uint8_t op = in.Byte();
        const int count = in.Byte() % 40;
        const int otherChannels = in.Byte() % 10;
        if (op % 7 == 6) {
            // A re-open: the same shape empties, another starts afresh.
            frames = 16 + in.Byte() % 64;
            channels = 1 + in.Byte() % 8;
            Check(AIOBUF_Init(&fifo, frames, channels) == 1);
            model.clear();
        } else if (op % 2 == 0) {
            const int format = (op / 2) % 4;
            const size_t valueBytes = format == 0 ? 2 : (format == 1 ? 3 : 4);
            std::vector<uint8_t> block(static_cast<size_t>(count) * otherChannels * valueBytes + 4);
            for (uint8_t& b : block) b = in.Byte();
            const int free = AIOBUF_GetFreeSpace(&fifo);
            int r = 0;
            switch (format) {
            case 0: {
                std::vector<int16_t> v(block.size() / 2 + 1);
                std::memcpy(v.data(), block.data(), block.size() & ~size_t{1});
                r = AIOBUF_WriteInt16(&fifo, v.data(), count, otherChannels);
                break;
            }
            case 1: r = AIOBUF_WriteInt24(&fifo, block.data(), count, otherChannels); break;
            case 2: {
                std::vector<int32_t> v(block.size() / 4 + 1);
                std::memcpy(v.data(), block.data(), block.size() & ~size_t{3});
                r = AIOBUF_WriteInt32(&fifo, v.data(), count, otherChannels);
                break;
            }
            default: r = AIOBUF_WriteRaw32(&fifo, block.data(), count, otherChannels); break;
            }
            const bool fits = AIOBUF_IsValid(&fifo) && otherChannels >= 1 && free >= count;
            Check(r == (fits ? 1 : 0));
            if (r == 1) {
                const int taken = std::min(otherChannels, channels);
                for (int f = 0; f < count; ++f) {
                    Frame frame{std::vector<float>(static_cast<size_t>(channels), 0.0f), taken};
                    for (int c = 0; c < taken; ++c) {
                        frame.values[static_cast<size_t>(c)] = Expected(
                            format, block.data() + (static_cast<size_t>(f) * otherChannels + c) * valueBytes);
                    }
                    model.push_back(frame);
                }
            }
        } else {
            std::vector<float> out(static_cast<size_t>(count) * otherChannels + 1, kCanary);
            const int fill = AIOBUF_GetFillLevel(&fifo);
            const int n = AIOBUF_Read(&fifo, out.data(), count, otherChannels);
            const int want = otherChannels >= 1 ? std::min(count, fill) : 0;
            Check(n == want);
            for (size_t i = static_cast<size_t>(n) * otherChannels; i < out.size(); ++i) {
                Check(out[i] == kCanary);
            }
            const int copied = std::min(otherChannels, channels);
            for (int f = 0; f < n; ++f) {
                const Frame& frame = model.front();
                for (int c = 0; c < otherChannels; ++c) {
                    const float got = out[static_cast<size_t>(f) * otherChannels + c];
                    if (c < copied) {
                        // A frame written with fewer source channels keeps in the others what
                        // its slot held before: only the written channels are known.
                        Check(c >= frame.written || SameBits(got, frame.values[static_cast<size_t>(c)]));
                    } else {
                        Check(got == kCanary);
                    }
                }
                model.pop_front();
            }
        }
        if (AIOBUF_IsValid(&fifo)) {
            Check(AIOBUF_GetFillLevel(&fifo) == static_cast<int>(model.size()));
            Check(AIOBUF_GetFillLevel(&fifo) + AIOBUF_GetFreeSpace(&fifo) == frames - 1);
        }
    }
    AIOBUF_Delete(&fifo);
    return 0;
}
