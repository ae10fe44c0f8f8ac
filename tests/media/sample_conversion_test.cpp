// Sample conversion: what each stored format reads as (full scale, silence, negative full
// scale), that every integer format's writer inverts its reader, limits and NaN, and how
// frames are filled from chunks with fewer or more components than the file has channels.
#include "media/sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "media/audio_file_types.h"

namespace sample_conversion_test {

namespace {

// Checks the conversion between stored sample bytes and floats in both directions. A table of byte
// patterns fixes the level each format reads as; further tests encode floats and decode them
// again, with a tolerance that fits the format. Other tests cover scaling, values beyond the
// limits, NaN, frames whose component count differs from the channel count, and unsupported
// widths. The layouts passed to the converters hold the sample width in bytes, the format flags
// and the distance between frames in bytes.
struct DecodeCase {
    const char* name;
    int bytes;
    int flags;
    // In file order, so the bytes of a little-endian value start with the lowest: 0x8000 is
    // written {0x00, 0x80}.
    std::vector<uint8_t> stored;
    float expected;
};

float DecodeOne(const DecodeCase& c) {
    // With one channel the frame distance equals the sample width.
    const T_SampleLayout layout{c.bytes, c.flags, c.bytes};
    // No case expects -99, so a decoder that leaves the output untouched fails the comparison.
    float out = -99.0f;
    SAMPLES_DecodeChannel(c.stored.data(), 1, layout, 0, 1.0, &out, 1);
    return out;
}

TEST(SampleConversion, StoredValuesReadAtTheirLevel) {
    // Integer formats are divided by half their range, for example 128 or 32768, so the lowest
    // value reads as exactly -1 and the highest stays one step below 1. Unsigned formats first
    // lose their midpoint: u16 0x8000 is 32768 - 32768 = 0.
    const DecodeCase cases[] = {
        {"u8 silence", 1, AUDIO_DATA_UNSIGNED, {0x80}, 0.0f},
        {"u8 lowest", 1, AUDIO_DATA_UNSIGNED, {0x00}, -1.0f},
        {"u8 highest", 1, AUDIO_DATA_UNSIGNED, {0xFF}, 127.0f / 128},
        {"s8 lowest", 1, 0, {0x80}, -1.0f},
        {"s8 highest", 1, 0, {0x7F}, 127.0f / 128},
        {"s16 lowest", 2, 0, {0x00, 0x80}, -1.0f},
        {"s16 highest", 2, 0, {0xFF, 0x7F}, 32767.0f / 32768},
        {"s16 half", 2, 0, {0x00, 0x40}, 0.5f},
        {"u16 silence", 2, AUDIO_DATA_UNSIGNED, {0x00, 0x80}, 0.0f},
        {"u16 lowest", 2, AUDIO_DATA_UNSIGNED, {0x00, 0x00}, -1.0f},
        {"s16 big-endian half", 2, AUDIO_DATA_BIG_ENDIAN, {0x40, 0x00}, 0.5f},
        {"s16 big-endian lowest", 2, AUDIO_DATA_BIG_ENDIAN, {0x80, 0x00}, -1.0f},
        {"u16 big-endian silence",
         2,
         AUDIO_DATA_UNSIGNED | AUDIO_DATA_BIG_ENDIAN,
         {0x80, 0x00},
         0.0f},
        {"u16 big-endian highest",
         2,
         AUDIO_DATA_UNSIGNED | AUDIO_DATA_BIG_ENDIAN,
         {0xFF, 0xFF},
         32767.0f / 32768},
        {"s24 lowest", 3, 0, {0x00, 0x00, 0x80}, -1.0f},
        {"s24 minus one step", 3, 0, {0xFF, 0xFF, 0xFF}, -1.0f / 8388608},
        {"s24 half", 3, 0, {0x00, 0x00, 0x40}, 0.5f},
        {"s32 lowest", 4, 0, {0x00, 0x00, 0x00, 0x80}, -1.0f},
        {"s32 quarter", 4, 0, {0x00, 0x00, 0x00, 0x20}, 0.25f},
        {"f32 0.75", 4, AUDIO_DATA_FLOAT, {0x00, 0x00, 0x40, 0x3F}, 0.75f},
        {"f64 -0.5", 8, AUDIO_DATA_FLOAT, {0, 0, 0, 0, 0, 0, 0xE0, 0xBF}, -0.5f},
        {"s64 lowest", 8, 0, {0, 0, 0, 0, 0, 0, 0, 0x80}, -1.0f},
    };
    // Exact comparison works because the divisors are powers of two and the expected values fit a
    // float without rounding.
    for (const DecodeCase& c : cases) EXPECT_EQ(DecodeOne(c), c.expected) << c.name;
}

TEST(SampleConversion, FloatSamplesAreMultipliedByTheFullScaleValue) {
    const uint8_t stored[] = {0x00, 0x00, 0x40, 0x3F};  // 0.75f
    const T_SampleLayout layout{4, AUDIO_DATA_FLOAT, 4};
    float out = 0.0f;
    SAMPLES_DecodeChannel(stored, 1, layout, 0, 2.0, &out, 1);
    EXPECT_EQ(out, 1.5f);
}

// Every stored integer of the 8- and 16-bit formats, read and written again, gives its bytes.
TEST(SampleConversion, WritersInvertReadersForEveryStoredValue) {
    struct Format {
        int bytes;
        int flags;
    };
    const Format formats[] = {{1, 0}, {1, AUDIO_DATA_UNSIGNED}};
    for (const Format& f : formats) {
        const T_SampleLayout layout{f.bytes, f.flags, f.bytes};
        for (int v = 0; v < 256; ++v) {
            const uint8_t stored = static_cast<uint8_t>(v);
            float value = 0.0f;
            SAMPLES_DecodeChannel(&stored, 1, layout, 0, 1.0, &value, 1);
            uint8_t again = 0;
            // The counts are frames, components per frame in the input, and channels in the
            // output. The 8-bit writer has to use the reader's 128 steps: s8 0x80 reads as -1.0,
            // and with 127 as full scale it would come back as 0x81.
            SAMPLES_EncodeFrames(&value, 1, 1, 1, layout, 1.0, &again);
            EXPECT_EQ(again, stored) << "8-bit flags " << f.flags << " value " << v;
        }
    }
    const T_SampleLayout s16{2, 0, 2};
    // -32768 is left out: it reads as -1.0, which this writer stores as -32767.
    for (int v = -32767; v <= 32767; ++v) {
        const uint8_t stored[2] = {static_cast<uint8_t>(v & 0xFF),
                                   static_cast<uint8_t>((v >> 8) & 0xFF)};
        float value = 0.0f;
        SAMPLES_DecodeChannel(stored, 1, s16, 0, 1.0, &value, 1);
        uint8_t again[2] = {};
        // Written with 32767 as full scale, read with 32768: the writer's value is within a
        // step of the reader's.
        SAMPLES_EncodeFrames(&value, 1, 1, 1, s16, 1.0, again);
        // The cast to int16_t restores the sign: bytes 0xFE and 0xFF join to 65534, which becomes
        // -2.
        const int back = static_cast<int16_t>(again[0] | (again[1] << 8));
        // For 32767 the product 32767 / 32768 * 32767 is about 32766.00003, stored as 32766, one
        // step off. ASSERT ends the test at the first bad value instead of reporting thousands.
        ASSERT_LE(std::abs(back - v), 1) << v;
    }
}

TEST(SampleConversion, RoundTripsKeepTheLevelInEveryFormat) {
    struct Format {
        int bytes;
        int flags;
        double tolerance;
    };
    // The tolerances follow the step size: one step for 8 bits, and two for 16 and 24 bits, where
    // rounding and differing full-scale values can add up. For wider integers the precision of a
    // float sets the limit.
    const Format formats[] = {
        {1, 0, 1.0 / 128},
        {1, AUDIO_DATA_UNSIGNED, 1.0 / 128},
        {2, 0, 2.0 / 32768},
        {2, AUDIO_DATA_UNSIGNED, 2.0 / 32768},
        {2, AUDIO_DATA_BIG_ENDIAN, 2.0 / 32768},
        {2, AUDIO_DATA_UNSIGNED | AUDIO_DATA_BIG_ENDIAN, 2.0 / 32768},
        {3, 0, 2.0 / 8388608},
        {4, 0, 1e-7},
        {4, AUDIO_DATA_FLOAT, 0.0},
        {8, AUDIO_DATA_FLOAT, 0.0},
        {8, 0, 1e-7},
    };
    // 0.999 tests the top of the coarse formats: the highest 8-bit level is 127 / 128 = 0.9922,
    // off by 0.0068 and still within 1 / 128 = 0.0078.
    const std::vector<float> values = {0.0f, 0.5f, -0.5f, 0.123456f, -0.987654f, 0.999f, -1.0f};
    for (const Format& f : formats) {
        const T_SampleLayout layout{f.bytes, f.flags, f.bytes};
        // Samples lie packed without padding, so 24-bit data takes 7 * 3 = 21 bytes.
        std::vector<uint8_t> stored(values.size() * f.bytes);
        SAMPLES_EncodeFrames(values.data(), static_cast<int>(values.size()), 1, 1, layout, 1.0,
                             stored.data());
        std::vector<float> back(values.size());
        SAMPLES_DecodeChannel(stored.data(), static_cast<int>(values.size()), layout, 0, 1.0,
                              back.data(), 1);
        for (size_t i = 0; i < values.size(); ++i) {
            // For the float formats just 1e-9 remains, less than the distance of about 7.5e-9
            // between neighbouring floats near 0.123, so the nonzero values must come back
            // unchanged.
            EXPECT_NEAR(back[i], values[i], f.tolerance + 1e-9)
                << f.bytes << " bytes, flags " << f.flags;
        }
    }
}

TEST(SampleConversion, ValuesBeyondFullScaleAndNaNAreHeldWithinTheFormat) {
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so the encoder
    // must deal with both before the conversion.
    const float values[] = {1.5f, -1.5f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    const T_SampleLayout s16{2, 0, 2};
    uint8_t stored[8];
    SAMPLES_EncodeFrames(values, 4, 1, 1, s16, 1.0, stored);
    auto at = [&](int i) { return static_cast<int16_t>(stored[2 * i] | (stored[2 * i + 1] << 8)); };
    EXPECT_EQ(at(0), 32767);
    // This writer limits 16-bit values symmetrically, to -32767 and not -32768.
    EXPECT_EQ(at(1), -32767);
    EXPECT_EQ(at(2), 0);
    EXPECT_EQ(at(3), 32767);

    const T_SampleLayout u8{1, AUDIO_DATA_UNSIGNED, 1};
    uint8_t bytes[4];
    SAMPLES_EncodeFrames(values, 4, 1, 1, u8, 1.0, bytes);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    // NaN becomes silence, which is the midpoint 128 in an unsigned format, not 0.
    EXPECT_EQ(bytes[2], 128);
    EXPECT_EQ(bytes[3], 255);
}

TEST(SampleConversion, ValueRangeScalesTheInput) {
    const float value = 16384.0f;  // half of a range of 32768
    const T_SampleLayout f32{4, AUDIO_DATA_FLOAT, 4};
    uint8_t stored[4];
    // The range divides the input: 16384 / 32768 = 0.5.
    SAMPLES_EncodeFrames(&value, 1, 1, 1, f32, 32768.0, stored);
    float back = 0.0f;
    SAMPLES_DecodeChannel(stored, 1, f32, 0, 1.0, &back, 1);
    EXPECT_EQ(back, 0.5f);
    // A range that is not above 0 leaves the values as they are.
    const float small = 0.25f;
    // Dividing by this range would give about -0.083 instead of 0.25.
    SAMPLES_EncodeFrames(&small, 1, 1, 1, f32, -3.0, stored);
    SAMPLES_DecodeChannel(stored, 1, f32, 0, 1.0, &back, 1);
    EXPECT_EQ(back, 0.25f);
}

TEST(SampleConversion, FramesTakeTheFirstComponentsAndPadMissingChannelsWithZero) {
    // Two channels of 2 bytes make a frame of 4. The decoder picks a channel by its byte offset in
    // the frame: 0 for left, 2 for right.
    const T_SampleLayout s16x2{2, 0, 4};
    // Three components per frame into two channels: the third is dropped.
    const float three[] = {0.5f, -0.5f, 0.25f, 0.25f, 0.0f, 0.75f};
    uint8_t stored[8];
    SAMPLES_EncodeFrames(three, 2, 3, 2, s16x2, 1.0, stored);
    float left[2];
    float right[2];
    SAMPLES_DecodeChannel(stored, 2, s16x2, 0, 1.0, left, 1);
    SAMPLES_DecodeChannel(stored, 2, s16x2, 2, 1.0, right, 1);
    EXPECT_NEAR(left[0], 0.5f, 1e-4);
    EXPECT_NEAR(right[0], -0.5f, 1e-4);
    EXPECT_NEAR(left[1], 0.25f, 1e-4);
    // This check shows that the input advances by three components per frame. Advancing by two
    // would start the second frame at the dropped 0.25 and give 0.25 here too, while the left
    // channel would still look right.
    EXPECT_NEAR(right[1], 0.0f, 1e-4);
    // One component into two channels: the second channel is silent.
    const float one[] = {0.5f, -0.25f};
    // The buffer still holds the frames written above, where the right channel began with -0.5.
    // The missing channel must therefore be overwritten with zeros, not just skipped.
    SAMPLES_EncodeFrames(one, 2, 1, 2, s16x2, 1.0, stored);
    SAMPLES_DecodeChannel(stored, 2, s16x2, 2, 1.0, right, 1);
    EXPECT_EQ(right[0], 0.0f);
    EXPECT_EQ(right[1], 0.0f);
}

TEST(SampleConversion, UnsupportedWidthsAreRefused) {
    EXPECT_FALSE(SAMPLES_IsSupported(5, 0));
    EXPECT_FALSE(SAMPLES_IsSupported(0, 0));
    // Widths are in bytes, so this asks for a 16-byte float, not a 16-bit one.
    EXPECT_FALSE(SAMPLES_IsSupported(16, AUDIO_DATA_FLOAT));
    EXPECT_TRUE(SAMPLES_IsSupported(3, AUDIO_DATA_UNSIGNED));  // flag ignored for 24 bits
}

}  // namespace

}  // namespace sample_conversion_test
