// The time-signal decoder on generated DCF77 and MSF minutes (after the transmitters' published
// layouts): with noise, summer time, a missing second, a broken parity bit; the character
// stream, the reset request, and the telegram translator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "config/user_config.h"
#include "references/references_signals.h"
#include "references/time_signal_decoder.h"
#include "util/date_time.h"

namespace time_signal_decoder_test {

namespace {

using references_test::TimeSignal;

struct Decode {
    double truth;    // UTC at the chunk's end
    double decoded;  // what the decoder gave, or NAN
    int state;
};

class TimeSignalDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedCenter_ = UConfig.DCF77F_center;
        UConfig.DCF77F_center = TimeSignal::kCarrier;
        DCF77_SignalType = DCF77_SIGNAL_UNKNOWN;
        DCF77_ResetDecoder(&DCF77_Decoder);
        while (DCF77_ReadDecodedChar() != 0) {
        }
    }
    void TearDown() override { UConfig.DCF77F_center = savedCenter_; }

    // Feeds seconds of the signal in chunks of 0.1 s; after every chunk that brought a new
    // minute mark, notes the decoder's answer.
    std::vector<Decode> Feed(TimeSignal& signal, double seconds)
    {
        std::vector<Decode> decodes;
        const int chunk = static_cast<int>(TimeSignal::kRate / 10);
        std::vector<float> x(static_cast<size_t>(chunk));
        int lastMarks = ReadMarks();
        for (int k = 0; k < static_cast<int>(seconds * 10); ++k) {
            for (int i = 0; i < chunk; ++i) x[static_cast<size_t>(i)] = signal(counter_ + i);
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            ci.NrOfSamplePoints = chunk;
            ci.PrecSamplingRate = TimeSignal::kRate;
            ci.UnixTime = signal.Utc(counter_);
            DCF77_ProcessSamples(x.data(), &ci);
            counter_ += chunk;
            for (char c; (c = DCF77_ReadDecodedChar()) != 0;) {
                chars_ += c;
                if (c == 'm') ++marks_;
            }
            // Only marks that decoded (the type known); earlier ones still show what an
            // earlier signal left.
            if (marks_ != lastMarks && DCF77_SignalType != DCF77_SIGNAL_UNKNOWN) {
                lastMarks = marks_;
                double t = NAN;
                const bool ok = DCF77_GetDecodedTime(&t);
                decodes.push_back({signal.Utc(counter_), ok ? t : NAN, DCF77_ReadTime().decodeState});
            }
        }
        return decodes;
    }
    int ReadMarks() const { return marks_; }

    int64_t counter_ = 0;
    std::string chars_;
    int marks_ = 0;
    double savedCenter_ = 0.0;
};

// The good decodes: each within a second of the truth.
int CountGood(const std::vector<Decode>& decodes)
{
    int good = 0;
    for (const Decode& d : decodes) {
        if (std::isnan(d.decoded)) continue;
        EXPECT_NEAR(d.decoded, d.truth, 1.0) << "a wrong time was decoded";
        ++good;
    }
    return good;
}

TEST_F(TimeSignalDecoder, Dcf77WithNoise)
{
    const double start = UTL_DateTimeToUnix(2025, 1, 15, 10, 20, 23) + 0.4;
    TimeSignal signal(false, start, 1, 0.15);
    const std::vector<Decode> decodes = Feed(signal, 270.0);
    EXPECT_EQ(DCF77_SignalType, DCF77_SIGNAL_DCF77);
    EXPECT_GE(CountGood(decodes), 2);
    const T_DCF77_Time t = DCF77_ReadTime();
    EXPECT_EQ(t.decodeState, DCF77_DECODE_PLAUSIBLE);
    EXPECT_EQ(t.timeZoneHours, 1);
    EXPECT_EQ(t.weekday, 3);  // a Wednesday
    EXPECT_EQ(t.year, 2025);
    EXPECT_NE(chars_.find('0'), std::string::npos);
    EXPECT_NE(chars_.find('1'), std::string::npos);
    EXPECT_NE(chars_.find('m'), std::string::npos);
    // 59 pulses between two minute marks.
    const size_t m2 = chars_.rfind('m');
    const size_t m1 = chars_.rfind('m', m2 - 1);
    ASSERT_NE(m1, std::string::npos);
    EXPECT_EQ(m2 - m1 - 1, 59u);
}

TEST_F(TimeSignalDecoder, Dcf77SummerTime)
{
    const double start = UTL_DateTimeToUnix(2025, 7, 4, 22, 58, 41) + 0.1;  // across midnight local
    TimeSignal signal(false, start, 2, 0.05);
    const std::vector<Decode> decodes = Feed(signal, 260.0);
    EXPECT_GE(CountGood(decodes), 2);
    EXPECT_EQ(DCF77_ReadTime().timeZoneHours, 2);
}

TEST_F(TimeSignalDecoder, MsfWinterAndSummer)
{
    for (const bool summer : {false, true}) {
        SCOPED_TRACE(summer ? "BST" : "GMT");
        DCF77_SignalType = DCF77_SIGNAL_UNKNOWN;
        DCF77_ResetDecoder(&DCF77_Decoder);
        const double start = summer ? UTL_DateTimeToUnix(2025, 6, 21, 23, 57, 12) : UTL_DateTimeToUnix(2025, 2, 3, 8, 0, 5);
        TimeSignal signal(true, start, summer ? 1 : 0, 0.1);
        counter_ = 0;
        const std::vector<Decode> decodes = Feed(signal, 250.0);
        EXPECT_EQ(DCF77_SignalType, DCF77_SIGNAL_MSF);
        EXPECT_GE(CountGood(decodes), 2);
        EXPECT_EQ(DCF77_ReadTime().timeZoneHours, summer ? 1 : 0);
    }
}

TEST_F(TimeSignalDecoder, BrokenParityBitReplacesNothing)
{
    const double start = UTL_DateTimeToUnix(2025, 1, 15, 10, 20, 23) + 0.4;
    TimeSignal signal(false, start, 1, 0.05);
    // The minute 10:25 local+1 (sent during 11:24 local) gets a wrong hour parity.
    const double broken = UTL_DateTimeToUnix(2025, 1, 15, 11, 25, 0);
    signal.BreakBit(broken, 35);
    std::vector<Decode> decodes = Feed(signal, 277.0);
    ASSERT_FALSE(decodes.empty());
    // Up to the broken minute the time is good; at its mark nothing is usable.
    const Decode& atBroken = decodes.back();
    EXPECT_NEAR(atBroken.truth, broken - 3600.0, 1.0);
    EXPECT_TRUE(std::isnan(atBroken.decoded));
    EXPECT_EQ(atBroken.state, DCF77_DECODE_NONE);
    double t = 0;
    EXPECT_FALSE(DCF77_GetDecodedTime(&t));
    // The next minute decodes again.
    decodes = Feed(signal, 61.0);
    ASSERT_FALSE(decodes.empty());
    EXPECT_FALSE(std::isnan(decodes.back().decoded));
    CountGood(decodes);
}

TEST_F(TimeSignalDecoder, MissingSecondGivesNoWrongTime)
{
    const double start = UTL_DateTimeToUnix(2025, 1, 15, 10, 20, 23) + 0.4;
    TimeSignal signal(false, start, 1, 0.05);
    signal.DropSecond(UTL_DateTimeToUnix(2025, 1, 15, 11, 24, 0), 30);
    // The lost pulse looks like a minute mark half a minute early: neither it nor the real mark
    // after it has a whole minute of bits, so nothing is decoded until the minute after.
    const std::vector<Decode> decodes = Feed(signal, 400.0);
    CountGood(decodes);
    ASSERT_GE(decodes.size(), 4u);
    const Decode& early = decodes[decodes.size() - 4];
    EXPECT_NEAR(early.truth, UTL_DateTimeToUnix(2025, 1, 15, 10, 24, 31), 1.0);
    EXPECT_TRUE(std::isnan(early.decoded));
    EXPECT_TRUE(std::isnan(decodes[decodes.size() - 3].decoded));
    EXPECT_FALSE(std::isnan(decodes[decodes.size() - 2].decoded));
    EXPECT_FALSE(std::isnan(decodes.back().decoded));
}

TEST_F(TimeSignalDecoder, YearBefore2004IsMarkedButKept)
{
    const double start = UTL_DateTimeToUnix(2003, 5, 6, 7, 8, 21);
    TimeSignal signal(false, start, 2, 0.05);
    const std::vector<Decode> decodes = Feed(signal, 230.0);
    ASSERT_FALSE(decodes.empty());
    EXPECT_EQ(DCF77_ReadTime().decodeState, DCF77_DECODE_OLD_YEAR);
    double t = 0;
    EXPECT_TRUE(DCF77_GetDecodedTime(&t));
    EXPECT_NEAR(t, signal.Utc(counter_), 1.0);
}

TEST_F(TimeSignalDecoder, BlockLengthAt44100)
{
    std::vector<float> x(4410, 0.0f);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = 4410;
    ci.PrecSamplingRate = 44100.0;
    DCF77_ProcessSamples(x.data(), &ci);
    EXPECT_NEAR(DCF77_Decoder.blockRate, 44100.0 / 44.0, 1e-9);
    EXPECT_NEAR(DCF77_Decoder.blockRate, 1002.27, 0.01);
}

TEST_F(TimeSignalDecoder, ResetIsServedByTheNextBlock)
{
    std::vector<float> x(1200, 0.0f);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = 1200;
    ci.PrecSamplingRate = 12000.0;
    DCF77_ProcessSamples(x.data(), &ci);
    EXPECT_GT(DCF77_Decoder.blockCounter, 0);
    DCF77_ResetDecoder(&DCF77_Decoder);
    EXPECT_GT(DCF77_Decoder.blockCounter, 0);  // nothing changes on the caller's thread
    ci.NrOfSamplePoints = 0;
    DCF77_ProcessSamples(x.data(), &ci);
    EXPECT_EQ(DCF77_Decoder.blockCounter, 0);
}

// --- The telegram translator ---

std::string Translate(const std::vector<int>& values)
{
    for (int v : values) DCF77_TranslateTelegramByte(v, 0, 0);
    std::string line;
    for (int c; (c = DCF77_ReadTranslatedChar()) >= 0;) line += static_cast<char>(c);
    return line;
}

TEST(TelegramTranslator, TimeTelegram)
{
    // 0x68 L L 0x68, then 12 more values: 16 in all; bytes 5, 6 are 0.
    const std::vector<int> frame = {0x68, 10, 10, 0x68, 0x08, 0, 0, 0x00, 30 << 2, 45, 13, (3 << 5) | 17, 9, 24, 0, 0x16};
    EXPECT_EQ(Translate(frame), "We 2024-09-17 13:45:30\r");
}

TEST(TelegramTranslator, TextTelegramAndHex)
{
    const std::vector<int> frame = {0x68, 7, 7, 0x68, 0x01, 0xFF, 0xFF, 'H', 'i', '!', 0x02, 0xAB, 0x16};
    EXPECT_EQ(Translate(frame), "68 07 07 68 01 FF FF \"Hi!\" 02 AB 16 \r");
    const std::vector<int> other = {0x68, 3, 3, 0x68, 0x01, 0x02, 0x03, 0x04, 0x16};
    EXPECT_EQ(Translate(other), "68 03 03 68 01 02 03 04 16 \r");
    EXPECT_EQ(DCF77_ReadTranslatedChar(), -1);
}

TEST(TelegramTranslator, DamagedFirstLengthTakesTheSecond)
{
    // The first length value is marked as damaged (bit 13): the second one counts.
    const std::vector<int> frame = {0x68, 20 | (1 << 13), 3, 0x68, 1, 2, 3, 4, 5};
    EXPECT_EQ(Translate(frame), "68 14 03 68 01 02 03 04 05 \r");
}

TEST(TelegramTranslator, IgnoresBytesBeforeAFrame)
{
    EXPECT_EQ(Translate({0x10, 0x20}), "");
}

}  // namespace

}  // namespace time_signal_decoder_test
