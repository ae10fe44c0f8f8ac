// Conversion between stored sample formats and float samples. Each format has a small decoder
// and encoder; the loops over frames are instantiated per format so the inner loop has no
// branch on the format.
#include "media/sample_conversion.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "media/audio_file_types.h"

namespace {

enum class Format {
    kUnsupported,
    kS8,
    kU8,
    kS16,
    kU16,
    kS16BigEndian,
    kU16BigEndian,
    kS24,
    kS32,
    kS64,
    kF32,
    kF64,
};

Format FormatOf(int32_t bytesPerSample, int32_t flags) {
    const bool isUnsigned = (flags & AUDIO_DATA_UNSIGNED) != 0;
    const bool bigEndian = (flags & AUDIO_DATA_BIG_ENDIAN) != 0;
    const bool isFloat = (flags & AUDIO_DATA_FLOAT) != 0;
    switch (bytesPerSample) {
        case 1:
            return isUnsigned ? Format::kU8 : Format::kS8;
        case 2:
            if (bigEndian) return isUnsigned ? Format::kU16BigEndian : Format::kS16BigEndian;
            return isUnsigned ? Format::kU16 : Format::kS16;
        case 3:
            return Format::kS24;
        case 4:
            return isFloat ? Format::kF32 : Format::kS32;
        case 8:
            return isFloat ? Format::kF64 : Format::kS64;
        default:
            return Format::kUnsupported;
    }
}

// --- Loading and storing little- and big-endian values from unaligned bytes ---

uint16_t Load16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint16_t Load16BigEndian(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t Load64(const uint8_t* p) {
    return static_cast<uint64_t>(Load32(p)) | (static_cast<uint64_t>(Load32(p + 4)) << 32);
}

void Store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Store16BigEndian(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void Store24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

void Store32(uint8_t* p, uint32_t v) {
    Store16(p, static_cast<uint16_t>(v));
    Store16(p + 2, static_cast<uint16_t>(v >> 16));
}

void Store64(uint8_t* p, uint64_t v) {
    Store32(p, static_cast<uint32_t>(v));
    Store32(p + 4, static_cast<uint32_t>(v >> 32));
}

// --- Decoders: stored bytes to float ---

constexpr float kScale8 = 1.0f / 128.0f;
constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScale24 = 1.0f / 8388608.0f;
constexpr double kScale32 = 1.0 / 2147483648.0;
constexpr double kScale64 = 1.0 / 9223372036854775808.0;

struct DecodeS8 {
    float operator()(const uint8_t* p) const { return static_cast<int8_t>(p[0]) * kScale8; }
};
struct DecodeU8 {
    float operator()(const uint8_t* p) const { return (p[0] - 128) * kScale8; }
};
struct DecodeS16 {
    float operator()(const uint8_t* p) const { return static_cast<int16_t>(Load16(p)) * kScale16; }
};
struct DecodeU16 {
    float operator()(const uint8_t* p) const { return (Load16(p) - 32768) * kScale16; }
};
struct DecodeS16BigEndian {
    float operator()(const uint8_t* p) const {
        return static_cast<int16_t>(Load16BigEndian(p)) * kScale16;
    }
};
struct DecodeU16BigEndian {
    float operator()(const uint8_t* p) const { return (Load16BigEndian(p) - 32768) * kScale16; }
};
struct DecodeS24 {
    float operator()(const uint8_t* p) const {
        // The three bytes go to the top of a 32-bit word; the arithmetic shift extends the sign.
        const uint32_t bits = (static_cast<uint32_t>(p[0]) << 8) |
                              (static_cast<uint32_t>(p[1]) << 16) |
                              (static_cast<uint32_t>(p[2]) << 24);
        return (static_cast<int32_t>(bits) >> 8) * kScale24;
    }
};
struct DecodeS32 {
    float operator()(const uint8_t* p) const {
        return static_cast<float>(static_cast<int32_t>(Load32(p)) * kScale32);
    }
};
struct DecodeS64 {
    float operator()(const uint8_t* p) const {
        return static_cast<float>(static_cast<double>(static_cast<int64_t>(Load64(p))) * kScale64);
    }
};
struct DecodeF32 {
    double fullScale;
    float operator()(const uint8_t* p) const {
        const uint32_t bits = Load32(p);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return static_cast<float>(value * fullScale);
    }
};
struct DecodeF64 {
    double fullScale;
    float operator()(const uint8_t* p) const {
        const uint64_t bits = Load64(p);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return static_cast<float>(value * fullScale);
    }
};

template <typename Decoder>
void DecodeLoop(const uint8_t* p, int32_t nFrames, int32_t blockAlign, float* out, int32_t stride,
                Decoder decode) {
    for (int32_t i = 0; i < nFrames; ++i, p += blockAlign, out += stride) *out = decode(p);
}

// --- Encoders: float (already divided by the value range) to stored bytes ---

// x * scale truncated toward zero and limited to +-limit; NaN gives 0. The limit is a value
// that the double holds exactly, so the conversion to the integer type is always defined.
int64_t ScaleAndLimit(double x, double scale, double limit) {
    const double v = x * scale;
    if (!(v == v)) return 0;  // NaN
    if (v >= limit) return static_cast<int64_t>(limit);
    if (v <= -limit) return -static_cast<int64_t>(limit);
    return static_cast<int64_t>(v);
}

// 8-bit samples are rounded: with only 256 steps, truncation would shift the signal by half
// a step. Result -128..127.
int32_t Round8(double x) {
    const double v = x * 128.0;
    if (!(v == v)) return 0;
    if (v >= 127.0) return 127;
    if (v <= -128.0) return -128;
    return static_cast<int32_t>(std::lround(v));
}

struct EncodeS8 {
    void operator()(uint8_t* p, double x) const { p[0] = static_cast<uint8_t>(Round8(x) & 0xFF); }
};
struct EncodeU8 {
    void operator()(uint8_t* p, double x) const { p[0] = static_cast<uint8_t>(Round8(x) + 128); }
};
struct EncodeS16 {
    void operator()(uint8_t* p, double x) const {
        Store16(p, static_cast<uint16_t>(ScaleAndLimit(x, 32767.0, 32767.0)));
    }
};
struct EncodeU16 {
    void operator()(uint8_t* p, double x) const {
        Store16(p, static_cast<uint16_t>(ScaleAndLimit(x, 32767.0, 32767.0) + 32768));
    }
};
struct EncodeS16BigEndian {
    void operator()(uint8_t* p, double x) const {
        Store16BigEndian(p, static_cast<uint16_t>(ScaleAndLimit(x, 32767.0, 32767.0)));
    }
};
struct EncodeU16BigEndian {
    void operator()(uint8_t* p, double x) const {
        Store16BigEndian(p, static_cast<uint16_t>(ScaleAndLimit(x, 32767.0, 32767.0) + 32768));
    }
};
struct EncodeS24 {
    void operator()(uint8_t* p, double x) const {
        Store24(p, static_cast<uint32_t>(ScaleAndLimit(x, 8388607.0, 8388607.0)));
    }
};
struct EncodeS32 {
    void operator()(uint8_t* p, double x) const {
        Store32(p, static_cast<uint32_t>(ScaleAndLimit(x, 2147483647.0, 2147483647.0)));
    }
};
struct EncodeS64 {
    void operator()(uint8_t* p, double x) const {
        // 2^63 - 1024: the largest double below 2^63.
        constexpr double kLimit = 9223372036854774784.0;
        Store64(p, static_cast<uint64_t>(ScaleAndLimit(x, kLimit, kLimit)));
    }
};
struct EncodeF32 {
    void operator()(uint8_t* p, double x) const {
        // Beyond the float range the conversion is undefined; such values are held at it.
        if (x > FLT_MAX) x = FLT_MAX;
        if (x < -FLT_MAX) x = -FLT_MAX;
        const float value = static_cast<float>(x);
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        Store32(p, bits);
    }
};
struct EncodeF64 {
    void operator()(uint8_t* p, double x) const {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        Store64(p, bits);
    }
};

template <typename Encoder>
void EncodeLoop(const float* in, int32_t nFrames, int32_t components, int32_t channels,
                int32_t bytesPerSample, int32_t blockAlign, double factor, uint8_t* out,
                Encoder encode) {
    const int32_t used = components < channels ? components : channels;
    for (int32_t i = 0; i < nFrames; ++i, in += components, out += blockAlign) {
        uint8_t* p = out;
        int32_t c = 0;
        for (; c < used; ++c, p += bytesPerSample) encode(p, in[c] * factor);
        for (; c < channels; ++c, p += bytesPerSample) encode(p, 0.0);
    }
}

}  // namespace

bool SAMPLES_IsSupported(int32_t bytesPerSample, int32_t dataTypeFlags) {
    return FormatOf(bytesPerSample, dataTypeFlags) != Format::kUnsupported;
}

void SAMPLES_DecodeChannel(const uint8_t* frames, int32_t nFrames, const T_SampleLayout& layout,
                           int32_t offset, double fullScale, float* out, int32_t stride) {
    if (frames == nullptr || out == nullptr || nFrames <= 0) return;
    const uint8_t* p = frames + offset;
    const int32_t ba = layout.blockAlign;
    switch (FormatOf(layout.bytesPerSample, layout.dataTypeFlags)) {
        case Format::kS8:
            DecodeLoop(p, nFrames, ba, out, stride, DecodeS8{});
            break;
        case Format::kU8:
            DecodeLoop(p, nFrames, ba, out, stride, DecodeU8{});
            break;
        case Format::kS16:
            DecodeLoop(p, nFrames, ba, out, stride, DecodeS16{});
            break;
        case Format::kU16:
            DecodeLoop(p, nFrames, ba, out, stride, DecodeU16{});
            break;
        case Format::kS16BigEndian:
            DecodeLoop(p, nFrames, ba, out, stride, DecodeS16BigEndian{});
            break;
        case Format::kU16BigEndian:
            DecodeLoop(p, nFrames, ba, out, stride, DecodeU16BigEndian{});
            break;
        case Format::kS24:
            DecodeLoop(p, nFrames, ba, out, stride, DecodeS24{});
            break;
        case Format::kS32:
            DecodeLoop(p, nFrames, ba, out, stride, DecodeS32{});
            break;
        case Format::kS64:
            DecodeLoop(p, nFrames, ba, out, stride, DecodeS64{});
            break;
        case Format::kF32:
            DecodeLoop(p, nFrames, ba, out, stride, DecodeF32{fullScale});
            break;
        case Format::kF64:
            DecodeLoop(p, nFrames, ba, out, stride, DecodeF64{fullScale});
            break;
        case Format::kUnsupported:
            break;
    }
}

void SAMPLES_EncodeFrames(const float* in, int32_t nFrames, int32_t components, int32_t channels,
                          const T_SampleLayout& layout, double valueRange, uint8_t* out) {
    if (in == nullptr || out == nullptr || nFrames <= 0 || components <= 0 || channels <= 0) return;
    const double factor = valueRange > 0.0 ? 1.0 / valueRange : 1.0;
    const int32_t bps = layout.bytesPerSample;
    const int32_t ba = layout.blockAlign;
    auto run = [&](auto encoder) {
        EncodeLoop(in, nFrames, components, channels, bps, ba, factor, out, encoder);
    };
    switch (FormatOf(bps, layout.dataTypeFlags)) {
        case Format::kS8:
            run(EncodeS8{});
            break;
        case Format::kU8:
            run(EncodeU8{});
            break;
        case Format::kS16:
            run(EncodeS16{});
            break;
        case Format::kU16:
            run(EncodeU16{});
            break;
        case Format::kS16BigEndian:
            run(EncodeS16BigEndian{});
            break;
        case Format::kU16BigEndian:
            run(EncodeU16BigEndian{});
            break;
        case Format::kS24:
            run(EncodeS24{});
            break;
        case Format::kS32:
            run(EncodeS32{});
            break;
        case Format::kS64:
            run(EncodeS64{});
            break;
        case Format::kF32:
            run(EncodeF32{});
            break;
        case Format::kF64:
            run(EncodeF64{});
            break;
        case Format::kUnsupported:
            break;
    }
}
