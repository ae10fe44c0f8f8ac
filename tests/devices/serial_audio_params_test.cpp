// The parameter string of a serial audio input: bit rate, framing, format, SYNC and channels,
// what each part defaults to, and the codes and error-history lines of bad strings.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "devices/serial_audio.h"
#include "devices/serial_audio_test_support.h"
#include "util/error_history.h"

using serial_test::HistoryHas;
using serial_test::TakeErrorHistory;

TEST(SerialAudioParameters, GoodStrings) {
    struct Case {
        const char* text;
        int bitRate;
        int dataBits;
        char parity;
        int stopBits;
        int format;
        int channels;
        int bits;
        int bytesPerFrame;
    };
    // Asked: 3 channels, 16 bits.
    const char keep = PLAT_PARITY_KEEP;
    const int one = PLAT_ONE_STOP_BIT;
    const int one5 = PLAT_ONE5_STOP_BITS;
    const int two = PLAT_TWO_STOP_BITS;
    const int sync = SERIAL_FORMAT_SYNC;
    const Case cases[] = {
        {"115200", 115200, 8, keep, one, SERIAL_FORMAT_UNKNOWN, 3, 16, 6},
        {"115200,8N1,S16,2", 115200, 8, 'N', one, SERIAL_FORMAT_S16, 2, 16, 4},
        {"115200,8N1,S16,SYNC,2", 115200, 8, 'N', one, SERIAL_FORMAT_S16 | sync, 2, 16, 4},
        {"38400,8N1,IQ12", 38400, 8, 'N', one, SERIAL_FORMAT_IQ12, 2, 16, 4},
        {"38400,8N1,IQ12,5", 38400, 8, 'N', one, SERIAL_FORMAT_IQ12, 5, 16, 4},
        {"4800,8N1,GPSDO3", 4800, 8, 'N', one, SERIAL_FORMAT_GPSDO3, 1, 16, 3},
        {"4800,8N1,GPSDO3,2", 4800, 8, 'N', one, SERIAL_FORMAT_GPSDO3, 2, 16, 5},
        {"4800,8N1,Ogg,2", 4800, 8, 'N', one, SERIAL_FORMAT_OGG, 2, 16, 64},
        {"9600,7-E-2", 9600, 7, 'E', two, SERIAL_FORMAT_UNKNOWN, 3, 16, 6},
        {"9600,8o1.5", 9600, 8, 'O', one5, SERIAL_FORMAT_UNKNOWN, 3, 16, 6},
        {" 9600 , 8 - m - 1 , S24_BE , 3", 9600, 8, 'M', one, SERIAL_FORMAT_S24_BE, 3, 24, 9},
        {"0x2580,8e2,F32,1", 9600, 8, 'E', two, SERIAL_FORMAT_F32, 1, 32, 4},
        {"9600,N1,U8,1", 9600, 8, 'N', one, SERIAL_FORMAT_U8, 1, 8, 1},  // 8 data bits unless said
        {"9600,8N1,S,2", 9600, 8, 'N', one, SERIAL_FORMAT_S8, 2, 8, 2},
        {"9600,8N1,IQ,SYNC", 9600, 8, 'N', one, SERIAL_FORMAT_IQ12 | sync, 2, 16, 4},
        {"9600,8N1,XYZ,2", 9600, 8, 'N', one, SERIAL_FORMAT_UNKNOWN, 2, 16, 4},
        {"9600,8N1,U32_BE,4", 9600, 8, 'N', one, SERIAL_FORMAT_U32_BE, 4, 32, 16},
        {"9600,8N1,S16", 9600, 8, 'N', one, SERIAL_FORMAT_S16, 3, 16, 6},  // the asked count
    };
    for (const Case& c : cases) {
        T_SerialAudioParams p{};
        ASSERT_EQ(SerialAudio_ParseParameters(c.text, 3, 16, &p), 0) << c.text;
        EXPECT_EQ(p.Port.BitRate, c.bitRate) << c.text;
        EXPECT_EQ(p.Port.DataBits, c.dataBits) << c.text;
        EXPECT_EQ(p.Port.Parity, c.parity) << c.text;
        EXPECT_EQ(p.Port.StopBits, c.stopBits) << c.text;
        EXPECT_EQ(p.FormatCode, c.format) << c.text;
        EXPECT_EQ(p.Channels, c.channels) << c.text;
        EXPECT_EQ(p.BitsPerSample, c.bits) << c.text;
        EXPECT_EQ(p.BytesPerFrame, c.bytesPerFrame) << c.text;
    }
}

TEST(SerialAudioParameters, AMissingChannelCountIsOnlyAWarning) {
    TakeErrorHistory();
    T_SerialAudioParams p{};
    EXPECT_EQ(SerialAudio_ParseParameters("9600,8N1,S16", 2, 16, &p), 0);
    EXPECT_TRUE(HistoryHas(TakeErrorHistory(), DEBUG_LEVEL_WARNING,
                           "CSound::InOpen: Number of channels not specified in '9600,8N1,S16'"));
    // IQ12 and GPSDO3 imply their count; a string without a format says nothing about it.
    for (const char* text : {"9600,8N1,IQ12", "9600,8N1,GPSDO3", "9600,8N1", "9600"}) {
        EXPECT_EQ(SerialAudio_ParseParameters(text, 2, 16, &p), 0) << text;
        const std::string line =
            std::string("CSound::InOpen: Number of channels not specified in '") + text + "'";
        EXPECT_FALSE(HistoryHas(TakeErrorHistory(), DEBUG_LEVEL_WARNING, line)) << text;
    }
}

TEST(SerialAudioParameters, BadStrings) {
    struct Case {
        const char* text;
        int level;
        const char* line;  // the error-history line, "%s" being the string
    };
    const char* const bitRate = "CSound::InOpen: Bad serial bitrate in parameter string '%s'";
    const char* const parity = "CSound::InOpen: Unknown parity bit option in '%s'";
    const char* const stopBits = "CSound::InOpen: Bad number of stopbits in '%s'";
    const char* const channels = "CSound::InOpen: Bad number of channels in '%s'";
    const Case cases[] = {
        {"", DEBUG_LEVEL_ERROR, bitRate},
        {"0", DEBUG_LEVEL_ERROR, bitRate},
        {"-9600,8N1", DEBUG_LEVEL_ERROR, bitRate},
        {"fast,8N1", DEBUG_LEVEL_ERROR, bitRate},
        {",8N1,S16,2", DEBUG_LEVEL_ERROR, bitRate},
        {"9600,8X1,S16", DEBUG_LEVEL_ERROR, parity},
        {"9600,S16,2", DEBUG_LEVEL_ERROR, parity},  // a framing part must come first
        {"9600,8", DEBUG_LEVEL_ERROR, parity},
        {"9600,8N3,S16", DEBUG_LEVEL_ERROR, stopBits},
        {"9600,8N", DEBUG_LEVEL_ERROR, stopBits},
        {"9600,8N-,S16,2", DEBUG_LEVEL_ERROR, stopBits},
        {"9600,8N1,S16,0", DEBUG_LEVEL_ERROR, channels},
        {"9600,8N1,S16,-2", DEBUG_LEVEL_ERROR, channels},
        {"9600,8N1,S16,257", DEBUG_LEVEL_ERROR, channels},
        {"9600,8N1,S16,two", DEBUG_LEVEL_ERROR, channels},
    };
    for (const Case& c : cases) {
        TakeErrorHistory();
        T_SerialAudioParams p{};
        p.Channels = -77;
        EXPECT_EQ(SerialAudio_ParseParameters(c.text, 2, 16, &p), 2134) << c.text;
        EXPECT_EQ(p.Channels, -77) << c.text;  // nothing stored
        char line[256];
        std::snprintf(line, sizeof line, c.line, c.text);
        EXPECT_TRUE(HistoryHas(TakeErrorHistory(), c.level, line)) << c.text;
    }
    // Asked for no channels and told none.
    TakeErrorHistory();
    EXPECT_EQ(SerialAudio_ParseParameters("9600", 0, 16, nullptr), 2134);
    EXPECT_TRUE(HistoryHas(TakeErrorHistory(), DEBUG_LEVEL_ERROR,
                           "CSound::InOpen: Bad number of channels in '9600'"));
    EXPECT_EQ(SerialAudio_ParseParameters(nullptr, 1, 16, nullptr), 2134);
}
