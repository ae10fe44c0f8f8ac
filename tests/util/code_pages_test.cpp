// Code page tables and the conversion of code points into cp437, Windows-1252, UTF-8 and
// 32-bit code points.
#include "util/code_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "util/text_decoding.h"

namespace code_pages_test {

namespace {

// clang-format off
// Code points of the bytes 80..FF, as Python's "cp437" codec decodes them.
constexpr uint32_t kPythonCp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Code points of the bytes 80..9F, as Python's "cp1252" codec decodes them; 0 = undefined.
constexpr uint32_t kPythonCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};
// clang-format on

std::string Encode(std::initializer_list<uint32_t> codePoints, int32_t encoding, int32_t size,
                   int32_t* written = nullptr) {
    std::string out(static_cast<size_t>(size) + 4, '#');
    const std::vector<uint32_t> cps(codePoints);
    const int32_t n = STR_CodePointsToText(cps.data(), static_cast<int32_t>(cps.size()), encoding,
                                           out.data(), size);
    if (written != nullptr) *written = n;
    return out;  // the whole buffer, so terminators and untouched bytes can be checked
}

TEST(CodePagesTest, Cp437UpperHalfMatchesPython) {
    for (int b = 0; b < 128; ++b) {
        EXPECT_EQ(STR_Cp437UpperHalf[b], kPythonCp437[b]) << "byte " << 128 + b;
        const uint32_t cp = kPythonCp437[b];
        for (int32_t encoding : {STR_ENCODING_CP437, STR_ENCODING_CP437_ALT}) {
            char out[2] = {};
            ASSERT_EQ(STR_CodePointsToText(&cp, 1, encoding, out, 2), 1);
            EXPECT_EQ(static_cast<unsigned char>(out[0]), 128 + b);
        }
    }
}

TEST(CodePagesTest, Windows1252TableIsThePublishedPageWithTheProgramsOwnGaps) {
    for (int b = 0; b < 32; ++b) {
        if (kPythonCp1252High[b] != 0) {
            EXPECT_EQ(STR_Windows1252UpperHalf[b], kPythonCp1252High[b]) << "byte " << 128 + b;
            EXPECT_EQ(TEXT_Windows1252ToCodePoint(static_cast<uint8_t>(128 + b)),
                      kPythonCp1252High[b]);
        } else {
            EXPECT_EQ(TEXT_Windows1252ToCodePoint(static_cast<uint8_t>(128 + b)),
                      static_cast<uint32_t>(128 + b));
        }
    }
    EXPECT_EQ(STR_Windows1252UpperHalf[0x01], 0x25AFu);
    EXPECT_EQ(STR_Windows1252UpperHalf[0x0D], 0x808Du);
    EXPECT_EQ(STR_Windows1252UpperHalf[0x0F], 0x808Fu);
    EXPECT_EQ(STR_Windows1252UpperHalf[0x10], 0x8090u);
    EXPECT_EQ(STR_Windows1252UpperHalf[0x1D], 0x809Du);
    for (int b = 0x20; b < 128; ++b) EXPECT_EQ(STR_Windows1252UpperHalf[b], 128u + b);
}

TEST(CodePagesTest, OneByteEncodings) {
    int32_t n = 0;
    // ASCII as itself, table entries as their byte, others as their low eight bits.
    std::string out =
        Encode({'A', 0x20AC, 0x25AF, 0x808D, 0x4E2D, 0xE9}, STR_ENCODING_WINDOWS1252, 8, &n);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(out.substr(0, 7), std::string("A\x80\x81\x8D\x2D\xE9", 6) + '\0');
    out = Encode({0xE9, 0x2591}, STR_ENCODING_CP437, 8, &n);
    EXPECT_EQ(out.substr(0, 3), std::string("\x82\xB0\0", 3));
    // Stops when size bytes are written; no terminator then.
    out = Encode({'a', 'b', 'c'}, STR_ENCODING_CP437, 2, &n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(out.substr(0, 3), "ab#");
}

TEST(CodePagesTest, Utf8NeedsFourBytesOfRoomPerCharacter) {
    int32_t n = 0;
    std::string out = Encode({'a', 0xE9, 0x20AC, 0x1F600}, STR_ENCODING_UTF8, 16, &n);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(out.substr(0, 11), std::string("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\0", 11));
    // With 6 bytes: 'a' and é leave 3 bytes, too few for the next character.
    out = Encode({'a', 0xE9, 'b'}, STR_ENCODING_UTF8, 6, &n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(out.substr(0, 5), std::string("a\xC3\xA9\0#", 5));
    // Surrogates and values beyond U+10FFFF become the replacement character.
    out = Encode({0xD800, 0xDFFF, 0x110000}, STR_ENCODING_UTF8, 16, &n);
    EXPECT_EQ(n, 9);
    EXPECT_EQ(out.substr(0, 9), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(CodePagesTest, Utf32LittleEndianWithZeroTerminator) {
    int32_t n = 0;
    std::string out = Encode({0x41, 0x1F600}, STR_ENCODING_UTF32LE, 12, &n);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(out.substr(0, 13), std::string("A\0\0\0\x00\xF6\x01\0\0\0\0\0#", 13));
    out = Encode({0x41, 0x42}, STR_ENCODING_UTF32LE, 7, &n);  // room for one and three zeros
    EXPECT_EQ(n, 4);
    EXPECT_EQ(out.substr(0, 8), std::string("A\0\0\0\0\0\0#", 8));
}

TEST(CodePagesTest, NothingWrittenWithoutRoom) {
    int32_t n = -1;
    std::string out = Encode({'a'}, STR_ENCODING_UTF8, 0, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out[0], '#');
    out = Encode({'a'}, 99, 4, &n);  // unknown encoding: only the terminator
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out[0], '\0');
}

TEST(CodePagesTest, Utf8ByteLength) {
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    const int32_t expected[] = {0, 1, 3, 6, 10, 11, 11};
    for (int32_t n = 0; n < 7; ++n) EXPECT_EQ(STR_Utf8ByteLength(text, n), expected[n]) << n;
    EXPECT_EQ(STR_Utf8ByteLength("\x80\xBF"
                                 "a",
                                 1),
              2);  // continuation bytes stay together
    EXPECT_EQ(STR_Utf8ByteLength(nullptr, 3), 0);
}

}  // namespace

}  // namespace code_pages_test
