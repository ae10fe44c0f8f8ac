// The texts of the audio layer's error codes: the fixed table, negative codes, and codes that
// go to the system's lookup.
#include "dsp/audio_error_codes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

TEST(AudioErrorCodes, TableTextsAndNegativeCodes)
{
    struct Case {
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {0, "no error"},
        {6, "no device driver present"},
        {35, "device is synchronous"},
        {2100, "Memory error"},
        {2111, "tried to read but input device is not open"},
        {-2112, "input buffers overflowed"},
        {2139, "File doesnt exist"},
        {2145, "cannot send"},
        {-6, "no device driver present"},
    };
    for (const Case& c : cases) EXPECT_STREQ(SOUND_ErrorCodeToString(c.code), c.text) << c.code;
}

TEST(AudioErrorCodes, CodesWithoutAnOwnTextGoToTheSystem)
{
    // 2125 has no text here and none in the C library either.
    EXPECT_STREQ(SOUND_ErrorCodeToString(2125), "unknown error #2125");
    EXPECT_STREQ(SOUND_ErrorCodeToString(-2125), "unknown error #2125");
    // 13 has none of its own: the system's text, without a line break at its end.
    const std::string system = SOUND_ErrorCodeToString(13);
    EXPECT_EQ(system, std::strerror(13));
    EXPECT_NE(system.back(), '\n');
    EXPECT_LE(std::strlen(SOUND_ErrorCodeToString(INT32_MIN)), 127U);
}

// The sound thread and the main thread may report codes without a text of their own at the
// same time: each gets its own text, never the other's.
TEST(AudioErrorCodes, SystemTextsOfTwoThreadsDoNotMix)
{
    const std::string expected13 = std::strerror(13);
    std::atomic<int> wrong{0};
    auto lookUp = [&wrong](int32_t code, const std::string& expected) {
        for (int i = 0; i < 2000; ++i) {
            if (expected != SOUND_ErrorCodeToString(code)) ++wrong;
        }
    };
    std::thread other(lookUp, 2125, std::string("unknown error #2125"));
    lookUp(13, expected13);
    other.join();
    EXPECT_EQ(wrong.load(), 0);
}
