// The sample formats of serial audio streams: format names, sample values at the edges of each
// format, sync words skipped, IQ12 and GPSDO3 frames found in the byte stream, partial frames
// left for later, and the same samples however the stream is cut.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devices/serial_audio.h"
#include "devices/serial_audio_test_support.h"

namespace serial_audio_decoders_test {

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
    int consumed = 0;
    std::vector<float> first;
    std::vector<float> second;
};

constexpr float kUntouched = 12345.0f;

// Decodes with the decoder the format calls for, at most `wanted` frames.
Decoded Decode(int format, const Bytes& bytes, int channels, int wanted, bool withSecond = true) {
    Decoded d;
    d.first.assign(static_cast<size_t>(wanted) + 1, kUntouched);
    d.second.assign(static_cast<size_t>(wanted) + 1, kUntouched);
    float* second = withSecond ? d.second.data() : nullptr;
    const int count = static_cast<int>(bytes.size());
    int frames = -1;
    d.consumed = SerialAudio_Decode(format, bytes.data(), count, channels, wanted, d.first.data(),
                                    second, &frames);
    EXPECT_GE(d.consumed, 0) << "no decoder for " << format;
    // Nothing is written beyond the frames reported.
    EXPECT_EQ(d.first[static_cast<size_t>(frames)], kUntouched);
    EXPECT_EQ(d.second[static_cast<size_t>(frames)], kUntouched);
    d.first.resize(static_cast<size_t>(frames));
    d.second.resize(static_cast<size_t>(frames));
    return d;
}

int Format(const char* name) {
    const char* cursor = name;
    return CSound_ParseSerialFormat(&cursor);
}

}  // namespace

TEST(SerialAudioFormats, NamesAreFoundByTheirBeginning) {
    struct Case {
        const char* text;
        int code;
        const char* rest;  // what is left behind the cursor
    };
    const Case cases[] = {
        {"S16", SERIAL_FORMAT_S16, ""},
        {"S16,2", SERIAL_FORMAT_S16, ",2"},
        {"  S16_BE ,3", SERIAL_FORMAT_S16_BE, " ,3"},
        {"S", SERIAL_FORMAT_S8, ""},
        {"U", SERIAL_FORMAT_U8, ""},
        {"U24_B", SERIAL_FORMAT_U24_BE, ""},
        {"IQ", SERIAL_FORMAT_IQ12, ""},
        {"GPS", SERIAL_FORMAT_GPSDO3, ""},
        {"F32_BE", SERIAL_FORMAT_F32_BE, ""},
        {"Ogg", SERIAL_FORMAT_OGG, ""},
        {"unknown", SERIAL_FORMAT_UNKNOWN, ""},
        {"s16", SERIAL_FORMAT_UNKNOWN, ""},  // names are case-sensitive
        {"S16X", SERIAL_FORMAT_UNKNOWN, ""},
        {"S32_LE", SERIAL_FORMAT_UNKNOWN, ""},
        {"", SERIAL_FORMAT_UNKNOWN, ""},
        {"S16,SYNC,2", SERIAL_FORMAT_S16 | SERIAL_FORMAT_SYNC, ",2"},
        {"U8 , SYNC", SERIAL_FORMAT_U8 | SERIAL_FORMAT_SYNC, ""},
        {"S16,sync", SERIAL_FORMAT_S16, ",sync"},
        {"S16,2,SYNC", SERIAL_FORMAT_S16, ",2,SYNC"},
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        EXPECT_EQ(CSound_ParseSerialFormat(&cursor), c.code) << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
    }
    const char* none = nullptr;
    EXPECT_EQ(CSound_ParseSerialFormat(&none), SERIAL_FORMAT_UNKNOWN);
    EXPECT_EQ(CSound_ParseSerialFormat(nullptr), SERIAL_FORMAT_UNKNOWN);
}

TEST(SerialAudioFormats, SampleValuesAtTheEdgesOfEachFormat) {
    struct Case {
        const char* format;
        Bytes bytes;  // one mono sample
        float value;
    };
    const Case cases[] = {
        {"U8", {0xFF}, 0.9921875f},
        {"U8", {0x00}, -1.0f},
        {"U8", {0x80}, 0.0f},
        {"S8", {0xFF}, -0.0078125f},
        {"S8", {0x80}, -1.0f},
        {"S8", {0x7F}, 0.9921875f},
        {"U16", {0x00, 0x80}, 0.0f},
        {"U16", {0xFF, 0xFF}, 1.0f - 1.0f / 32768},
        {"S16", {0x00, 0x80}, -1.0f},
        {"S16", {0xFF, 0x7F}, 32767.0f / 32768},
        {"S16", {0x01, 0x00}, 1.0f / 32768},
        {"U16_BE", {0x80, 0x01}, 1.0f / 32768},
        {"S16_BE", {0xFF, 0xFE}, -2.0f / 32768},
        {"U24", {0x00, 0x00, 0x00}, -1.0f},
        {"S24", {0x00, 0x00, 0x80}, -1.0f},
        {"S24", {0xFF, 0xFF, 0xFF}, -1.0f / 8388608},
        {"S24", {0xFF, 0xFF, 0x7F}, 8388607.0f / 8388608},
        {"U24_BE", {0x80, 0x00, 0x01}, 1.0f / 8388608},
        {"S24_BE", {0xFF, 0xFF, 0xFE}, -2.0f / 8388608},
        {"U32", {0xFF, 0xFF, 0xFF, 0xFF}, static_cast<float>(1.0 - 1.0 / 2147483648.0)},
        {"U32", {0x01, 0x00, 0x00, 0x80}, static_cast<float>(1.0 / 2147483648.0)},
        {"S32", {0x00, 0x00, 0x00, 0x80}, -1.0f},
        {"S32", {0xFF, 0xFF, 0xFF, 0xFF}, static_cast<float>(-1.0 / 2147483648.0)},
        {"U32_BE", {0x80, 0x00, 0x00, 0x00}, 0.0f},
        {"S32_BE", {0x40, 0x00, 0x00, 0x00}, 0.5f},
        {"F32", {0x00, 0x00, 0xC0, 0x3F}, 1.5f},  // taken as is, not clamped
        {"F32_BE", {0xC0, 0x20, 0x00, 0x00}, -2.5f},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(Format(c.format), c.bytes, 1, 1);
        ASSERT_EQ(d.first.size(), 1u) << c.format;
        EXPECT_EQ(d.first[0], c.value) << c.format;
        EXPECT_EQ(d.consumed, static_cast<int>(c.bytes.size())) << c.format;
    }
    // U32 0xFFFFFFFF lies just below +1.0, yet rounds to it in single precision.
    EXPECT_LE(Decode(Format("U32"), {0xFF, 0xFF, 0xFF, 0xFF}, 1, 1).first[0], 1.0f);
}

TEST(SerialAudioFormats, ChannelsGoToTheirArraysAndFurtherChannelsAreSkipped) {
    // Three channels of S16: 1, 2, 3, then 4, 5, 6 (in 1/32768).
    const Bytes three = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    Decoded d = Decode(Format("S16"), three, 3, 10);
    EXPECT_EQ(d.consumed, 12);
    EXPECT_EQ(d.first, (std::vector<float>{1.0f / 32768, 4.0f / 32768}));
    EXPECT_EQ(d.second, (std::vector<float>{2.0f / 32768, 5.0f / 32768}));

    // A mono stream leaves the second array alone; so does a stereo read without one.
    d = Decode(Format("U8"), {0x80, 0xC0}, 1, 10);
    EXPECT_EQ(d.first, (std::vector<float>{0.0f, 0.5f}));
    EXPECT_EQ(d.second, (std::vector<float>{kUntouched, kUntouched}));
    d = Decode(Format("U8"), {0x80, 0xC0}, 2, 10, false);
    EXPECT_EQ(d.first, (std::vector<float>{0.0f}));
}

TEST(SerialAudioFormats, PartialFramesAndTheFramesWantedStayInTheStream) {
    struct Case {
        const char* format;
        int channels;
        int bytes;
        int wanted;
        int frames;
        int consumed;
    };
    const Case cases[] = {
        {"S16", 2, 7, 10, 1, 4},  // the second frame lacks a byte
        {"S24", 2, 13, 10, 2, 12}, {"S32", 1, 11, 10, 2, 8},
        {"F32", 3, 24, 1, 1, 12},  // one frame wanted, though two are there
        {"U8", 3, 8, 10, 2, 6},    {"S16", 1, 0, 10, 0, 0},
        {"S16", 1, 8, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Bytes bytes(static_cast<size_t>(c.bytes), 0x11);
        const Decoded d = Decode(Format(c.format), bytes, c.channels, c.wanted);
        EXPECT_EQ(static_cast<int>(d.first.size()), c.frames) << c.format << " " << c.bytes;
        EXPECT_EQ(d.consumed, c.consumed) << c.format << " " << c.bytes;
    }
}

TEST(SerialAudioFormats, EightBitSyncBytesAreSkipped) {
    const int u8Sync = SERIAL_FORMAT_U8 | SERIAL_FORMAT_SYNC;
    const int s8Sync = SERIAL_FORMAT_S8 | SERIAL_FORMAT_SYNC;
    // Mono: every sync byte goes.
    Decoded d = Decode(u8Sync, {0xFF, 0x80, 0xFF, 0xFF, 0xC0, 0xFF}, 1, 10);
    EXPECT_EQ(d.first, (std::vector<float>{0.0f, 0.5f}));
    EXPECT_EQ(d.consumed, 6);
    d = Decode(s8Sync, {0x80, 0x40, 0x80, 0xFF}, 1, 10);
    EXPECT_EQ(d.first, (std::vector<float>{0.5f, -0.0078125f}));
    // Without the option 0xFF is a sample like any other.
    d = Decode(SERIAL_FORMAT_U8, {0xFF, 0x80}, 1, 10);
    EXPECT_EQ(d.first.size(), 2u);
    // Stereo: a sync byte in the first place skips one byte, in the second place two.
    d = Decode(u8Sync, {0xFF, 0x80, 0xC0, 0x40, 0xFF, 0x00, 0x80}, 2, 10);
    // Here: 0xFF skipped, 0x80 0xC0 taken, 0x40 0xFF skipped as a pair, 0x00 0x80 taken.
    EXPECT_EQ(d.first, (std::vector<float>{0.0f, -1.0f}));
    EXPECT_EQ(d.second, (std::vector<float>{0.5f, 0.0f}));
    EXPECT_EQ(d.consumed, 7);
}

TEST(SerialAudioFormats, SixteenBitSyncWordsAreSkipped) {
    // Mono S16 with the word 0x8000 between frames, and once one byte off.
    const Bytes mono = {0x00, 0x40, 0x00, 0x80, 0x00, 0xC0, 0x11,
                        0x00, 0x80, 0x00, 0x20, 0x00, 0x10};
    Decoded d = Decode(SERIAL_FORMAT_S16 | SERIAL_FORMAT_SYNC, mono, 1, 10);
    // 0x4000, skip 2 (sync), 0xC000, then 0x11 begins a sync one byte on: skip 3, then 0x2000;
    // the last byte waits for more.
    EXPECT_EQ(d.first, (std::vector<float>{0.5f, -0.5f, 0.25f}));
    EXPECT_EQ(d.consumed, 11);

    // Big-endian signed: the sync word is 0x80 0x00.
    d = Decode(SERIAL_FORMAT_S16_BE | SERIAL_FORMAT_SYNC, {0x80, 0x00, 0x40, 0x00, 0x00}, 1, 10);
    EXPECT_EQ(d.first, (std::vector<float>{0.5f}));
    // Unsigned: 0xFFFF.
    d = Decode(SERIAL_FORMAT_U16 | SERIAL_FORMAT_SYNC, {0xFF, 0xFF, 0x00, 0xC0, 0x00}, 1, 10);
    EXPECT_EQ(d.first, (std::vector<float>{0.5f}));

    // Stereo: a sync word at byte 2 of the frame skips 4 bytes, at byte 3 five.
    const Bytes stereo = {0x00,
                          0x40,
                          0x00,
                          0x80,
                          /* skip 4 */ 0x00,
                          0x40,
                          0x00,
                          0xC0,
                          /* frame */ 0x00,
                          0x40,
                          0x55,
                          0x00,
                          0x80,
                          /* skip 5 */ 0x00,
                          0x20,
                          0x00,
                          0x10,
                          /* frame */ 0x00,
                          0x00,
                          0x00};
    d = Decode(SERIAL_FORMAT_S16 | SERIAL_FORMAT_SYNC, stereo, 2, 10);
    EXPECT_EQ(d.first, (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(d.second, (std::vector<float>{-0.5f, 0.125f}));
    EXPECT_EQ(d.consumed, 17);
}

TEST(SerialAudioFormats, WideFormatsIgnoreTheSyncOption) {
    const Bytes zeros(12, 0x00);
    for (const char* name : {"S24", "S32", "F32"}) {
        const Decoded d = Decode(Format(name) | SERIAL_FORMAT_SYNC, zeros, 1, 10);
        EXPECT_EQ(d.consumed, 12) << name;
    }
}

TEST(SerialAudioFormats, IQ12FramesBeginWithTheSyncByte) {
    // I = 0x123 + ..., Q: byte 1 low bits of I, byte 2 low bits of Q, byte 3 the high nibbles.
    const Bytes stream = {0x12, 0x34,              // before the first sync: skipped
                          0xFF, 0x00, 0x00, 0x88,  // I = 0x800, Q = 0x800: 0, 0
                          0x00,                    // a stray byte
                          0xFF, 0xFF, 0x00, 0x0F,  // I = 0xFFF, Q = 0x000
                          0xFF, 0x01, 0x02};       // a frame still arriving
    const Decoded d = Decode(SERIAL_FORMAT_IQ12, stream, 2, 10);
    EXPECT_EQ(d.first, (std::vector<float>{0.0f, 4095.0f / 2048 - 1}));
    EXPECT_EQ(d.second, (std::vector<float>{0.0f, -1.0f}));
    EXPECT_EQ(d.consumed, 11);
}

TEST(SerialAudioFormats, GPSDO3FramesOfOneAndTwoValues) {
    const auto frame = serial_test::GPSDO3Frame;
    const int16_t b1 = -32767;
    const int16_t b2 = 5;
    Bytes stream = {0x05, 0x81};  // not a frame: skipped byte by byte
    for (const Bytes& f : {frame(32767, &b1), frame(-2, nullptr), frame(1234, &b2),
                           frame(-32768, nullptr), frame(7, nullptr)}) {
        stream.insert(stream.end(), f.begin(), f.end());
    }
    const Decoded d = Decode(SERIAL_FORMAT_GPSDO3, stream, 1, 10);
    const float k = 3.0518509e-5f;
    // The last frame waits: five bytes are needed before a frame is taken.
    EXPECT_EQ(d.first, (std::vector<float>{32767 * k, -2 * k, 1234 * k, -32768 * k}));
    EXPECT_EQ(d.second, (std::vector<float>{-32767 * k, 0.0f, 5 * k, 0.0f}));
    EXPECT_EQ(d.consumed, static_cast<int>(stream.size()) - 3);
}

// The samples do not depend on where the stream is cut between reads: every way of cutting a
// stream in two gives what the whole stream gives.
TEST(SerialAudioFormats, TheSameSamplesWhereverTheStreamIsCut) {
    Bytes stream;
    uint32_t x = 12345;
    for (int i = 0; i < 120; ++i) {
        x = x * 1103515245u + 12345u;
        const uint8_t b = static_cast<uint8_t>(x >> 16);
        // Plenty of the bytes that mean sync in one format or another.
        stream.push_back(i % 7 == 0 ? 0xFF : (i % 5 == 0 ? 0x80 : (i % 11 == 0 ? 0x00 : b)));
    }
    const int formats[] = {SERIAL_FORMAT_U8 | SERIAL_FORMAT_SYNC,
                           SERIAL_FORMAT_S8 | SERIAL_FORMAT_SYNC,
                           SERIAL_FORMAT_U16 | SERIAL_FORMAT_SYNC,
                           SERIAL_FORMAT_S16 | SERIAL_FORMAT_SYNC,
                           SERIAL_FORMAT_S16_BE | SERIAL_FORMAT_SYNC,
                           SERIAL_FORMAT_S24_BE,
                           SERIAL_FORMAT_F32,
                           SERIAL_FORMAT_IQ12,
                           SERIAL_FORMAT_GPSDO3};
    for (const int format : formats) {
        for (const int channels : {1, 2, 3}) {
            const Decoded whole = Decode(format, stream, channels, 1000);
            for (size_t cut = 0; cut <= stream.size(); ++cut) {
                const Decoded head =
                    Decode(format, Bytes(stream.begin(), stream.begin() + cut), channels, 1000);
                Bytes rest(stream.begin() + head.consumed, stream.end());
                const Decoded tail = Decode(format, rest, channels, 1000);
                std::vector<float> first = head.first;
                first.insert(first.end(), tail.first.begin(), tail.first.end());
                std::vector<float> second = head.second;
                second.insert(second.end(), tail.second.begin(), tail.second.end());
                ASSERT_EQ(first.size(), whole.first.size())
                    << format << "/" << channels << " cut " << cut;
                for (size_t i = 0; i < first.size(); ++i) {
                    // Compared bit for bit (NaN included).
                    ASSERT_EQ(std::memcmp(&first[i], &whole.first[i], sizeof(float)), 0);
                    ASSERT_EQ(std::memcmp(&second[i], &whole.second[i], sizeof(float)), 0);
                }
                ASSERT_EQ(head.consumed + tail.consumed, whole.consumed);
            }
        }
    }
}

TEST(SerialAudioFormats, FormatsWithoutADecoder) {
    const uint8_t bytes[16] = {};
    float first[4];
    for (const int format : {SERIAL_FORMAT_UNKNOWN, SERIAL_FORMAT_OGG,
                             SERIAL_FORMAT_OGG | SERIAL_FORMAT_SYNC, 17, 999}) {
        int frames = -1;
        EXPECT_EQ(SerialAudio_Decode(format, bytes, 16, 1, 4, first, nullptr, &frames), -1)
            << format;
        EXPECT_EQ(frames, 0) << format;
    }
}

}  // namespace serial_audio_decoders_test
