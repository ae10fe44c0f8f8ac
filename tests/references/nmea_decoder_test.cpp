// The NMEA decoder: sentences into the fix, the line assembly, the consistent copy, the live
// ring, the raw log, and a receiver's log through a pseudo-terminal compared with pynmea2.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <sstream>
#include <thread>

#include "config/user_config.h"
#include "platform/serial_port.h"
#include "references/gps_fix.h"
#include "references/references_test_support.h"
#include "support/test_support.h"
#include "util/date_time.h"

namespace nmea_decoder_test {

using references_test::Sentence;

namespace {

// Drives the NMEA decoder along two paths. Some tests parse a sentence into a fix of their own,
// starting from zeroed or chosen fields; others push bytes through the line assembly into the
// decoder's shared fix and read it back with GPS_ReadFix or GPS_GetFix. The options, the log path,
// the rollover correction and the live ring are global as well, so each test starts from a reset
// state and the saved settings are put back afterwards. The threaded tests check that lines and
// fixes stay whole, and the last two run a recorded receiver log.
class NmeaDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedOptions_ = UConfig.Gps.Options;
        std::memcpy(savedLog_, UConfig.Gps.RawLogfile, sizeof savedLog_);
        GPS_DateRolloverCorrectionDays = 0;
        GPS_Init(GPS_KIND_NMEA);
        // A null buffer drops the line it takes, so this empties the ring; lines left by an
        // earlier test would otherwise come out first in the ring tests.
        while (GPS_TakeLiveLine(nullptr, 0)) {
        }
    }
    void TearDown() override
    {
        // The open log belongs to the decoder, not to the fixture. Left open, it would carry over
        // into the next test, which sets a path of its own.
        GPS_CloseLogFile();
        UConfig.Gps.Options = savedOptions_;
        std::memcpy(UConfig.Gps.RawLogfile, savedLog_, sizeof savedLog_);
        GPS_DateRolloverCorrectionDays = 0;
        GPS_Init(GPS_KIND_NMEA);
    }
    // Works on a copy because the parser wants a writable buffer and moves the cursor, which is
    // dropped here. The result is 1 for RMC, 2 for GGA, 3 for GLL, 4 for another sentence with a
    // good checksum, and 0 for a rejected one or an RMC without a fix.
    static int Parse(const std::string& text, T_GPS_FIX* fix)
    {
        std::string copy = text;
        char* cursor = copy.data();
        return GPS_ParseNmeaSentence(&cursor, fix);
    }
    int32_t savedOptions_ = 0;
    // Both copies use the size of this array, so UConfig.Gps.RawLogfile must be at least 256 bytes
    // long.
    char savedLog_[256] = {};
};

const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

TEST_F(NmeaDecoder, GgaExampleFillsTheFix)
{
    T_GPS_FIX fix{};
    EXPECT_EQ(Parse(kGga, &fix), GPS_SENTENCE_GGA);
    // Positions are integers in hundredths of an arc second, 360000 to the degree and 6000 to the
    // minute. 4807.038 is 48 degrees and 7.038 minutes: 17280000 + 42228 = 17322228.
    EXPECT_EQ(fix.Lat_asec, 17322228);
    EXPECT_EQ(fix.Lon_asec, 4146000);
    EXPECT_EQ(fix.posValid, 1);
    EXPECT_EQ(fix.fixQuality, 1);
    EXPECT_EQ(fix.nSatellites, 8);
    EXPECT_FLOAT_EQ(fix.hdop, 0.9f);
    EXPECT_FLOAT_EQ(fix.altitude_m, 545.4f);
    EXPECT_EQ(fix.timeValid, 1);
    EXPECT_EQ(fix.hour, 12);
    EXPECT_EQ(fix.minute, 35);
    EXPECT_EQ(fix.second, 19);
    EXPECT_EQ(fix.updateCount, 1);
    EXPECT_EQ(fix.nGGA, 1);
    EXPECT_STREQ(fix.lastGGA, kGga.c_str());
    double lat = 0, lon = 0;
    // Given a fix, GPS_GetFix converts that one; with a null first argument it reads the shared
    // fix. Values that are not wanted are passed as null.
    EXPECT_EQ(GPS_GetFix(&fix, &lat, &lon, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_NEAR(lat, 48.1173, 1e-6);
    EXPECT_NEAR(lon, 11.516667, 1e-6);
}

// The sentence with its checksum digits in lower case.
std::string LowerHex(std::string s)
{
    // Changes just the last two characters, so the sentence must end with its checksum digits,
    // without a line end. The cast is needed because tolower is undefined for negative char
    // values.
    for (size_t i = s.size() - 2; i < s.size(); ++i) s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

// The counters are the expected values after one parse into a zeroed fix, so a sentence adds to
// one of them at most.
struct SentenceCase {
    const char* name;
    std::string text;
    int result;
    int nRMC, nGGA, nGLL, nZDA, nOther, nUnknown;
};

TEST_F(NmeaDecoder, SentenceTable)
{
    const std::string rmcBody = "RMC,081836,A,3751.65,S,14507.36,E,000.0,360.0,130998,011.3,E";
    // Result and counters are separate matters. A wrong or incomplete checksum gives 0 and counts
    // nowhere, while an RMC without a fix and a proprietary sentence without a star also give 0
    // but are still counted, in nRMC and nUnknown.
    const SentenceCase cases[] = {
        {"GGA", kGga, 2, 0, 1, 0, 0, 0, 0},
        {"GGA wrong checksum digit", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48", 0, 0, 0, 0, 0,
         0, 0},
        {"checksum in lower case", LowerHex(Sentence("GPVTG,040.7,T,034.4,M,005.5,N,010.2,K")), 4, 0, 0, 0, 0, 1, 0},
        {"star without digits", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*", 0, 0, 0, 0, 0, 0, 0},
        {"star with one digit", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4", 0, 0, 0, 0, 0, 0, 0},
        {"star with a non-hex digit", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4G", 0, 0, 0, 0, 0,
         0, 0},
        {"RMC without fix", "$GPRMC,,V,,,,,,,,,,N", 0, 1, 0, 0, 0, 0, 0},
        {"RMC", Sentence("GP" + rmcBody), 1, 1, 0, 0, 0, 0, 0},
        {"GN talker", Sentence("GN" + rmcBody), 1, 1, 0, 0, 0, 0, 0},
        {"GL talker", Sentence("GLGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), 2, 0, 1, 0, 0, 0, 0},
        {"GA talker GLL", Sentence("GAGLL,4916.45,N,12311.12,W,225444,A"), 3, 0, 0, 1, 0, 0, 0},
        {"BD talker GSV", Sentence("BDGSV,1,1,02,01,40,083,46,02,17,308,41"), 4, 0, 0, 0, 0, 1, 0},
        {"ZDA", Sentence("GPZDA,201530.00,04,07,2002,00,00"), 4, 0, 0, 0, 1, 0, 0},
        {"Garmin PGRME", Sentence("PGRME,15.0,M,45.0,M,25.0,M"), 4, 0, 0, 0, 0, 1, 0},
        {"proprietary with checksum", Sentence("PABC,1,2"), 4, 0, 0, 0, 0, 0, 1},
        {"proprietary without checksum", "$PABC,1,2", 0, 0, 0, 0, 0, 0, 1},
        {"lower-case talker is unknown", Sentence("gpGGA,123519"), 4, 0, 0, 0, 0, 0, 1},
    };
    for (const SentenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        T_GPS_FIX fix{};
        fix.status = 'x';
        EXPECT_EQ(Parse(c.text, &fix), c.result);
        EXPECT_EQ(fix.nRMC, c.nRMC);
        EXPECT_EQ(fix.nGGA, c.nGGA);
        EXPECT_EQ(fix.nGLL, c.nGLL);
        EXPECT_EQ(fix.nZDA, c.nZDA);
        EXPECT_EQ(fix.nOtherKnown, c.nOther);
        EXPECT_EQ(fix.nUnknown, c.nUnknown);
    }
}

TEST_F(NmeaDecoder, RmcWithoutFixSetsOnlyTheTime)
{
    // The fields start with values the sentence does not carry, so a field that gets overwritten
    // by mistake shows up. The empty time field is read as zero and clears timeValid; status,
    // position, speed and year must survive.
    T_GPS_FIX fix{};
    fix.status = 'A';
    fix.Lat_asec = 123;
    fix.posValid = 1;
    fix.speed_kmh = 7.0f;
    fix.year = 2024;
    fix.hour = 9;
    fix.millisecond = 300;
    fix.timeValid = 1;
    EXPECT_EQ(Parse("$GPRMC,,V,,,,,,,,,,N", &fix), 0);
    EXPECT_STREQ(fix.lastRMC, "$GPRMC,,V,,,,,,,,,,N");
    EXPECT_EQ(fix.hour, 0);
    EXPECT_EQ(fix.millisecond, 0);
    EXPECT_EQ(fix.timeValid, 0);
    EXPECT_EQ(fix.status, 'A');
    EXPECT_EQ(fix.Lat_asec, 123);
    EXPECT_EQ(fix.posValid, 1);
    EXPECT_FLOAT_EQ(fix.speed_kmh, 7.0f);
    EXPECT_EQ(fix.year, 2024);
}

TEST_F(NmeaDecoder, RmcFieldsAndSouthernPosition)
{
    T_GPS_FIX fix{};
    ASSERT_EQ(Parse(Sentence("GNRMC,081836.75,A,3751.65,S,14507.36,W,010.0,360.0,130998,011.3,E,A"), &fix), 1);
    EXPECT_EQ(fix.status, 'A');
    // S and W make the value negative. 3751.65 is 37 degrees and 51.65 minutes, and the .65 minute
    // gives 0.65 * 6000 = 3900 units; for the longitude .36 gives 2160.
    EXPECT_EQ(fix.Lat_asec, -(37 * 360000 + 51 * 6000 + 3900));
    EXPECT_EQ(fix.Lon_asec, -(145 * 360000 + 7 * 6000 + 2160));
    EXPECT_EQ(fix.posValid, 1);
    EXPECT_FLOAT_EQ(fix.speed_kmh, static_cast<float>(10.0 * 1.8520042802));
    EXPECT_EQ(fix.millisecond, 750);
    // The date field is day, month, year: 130998 is 13 September, and year 98 counts from 2000.
    EXPECT_EQ(fix.year, 2098);
    EXPECT_EQ(fix.month, 9);
    EXPECT_EQ(fix.day, 13);
    EXPECT_EQ(fix.dateValid, 1);
}

TEST_F(NmeaDecoder, TimeFractions)
{
    const struct {
        const char* time;
        // The digits after the point are a decimal fraction, not a number of milliseconds: ".5"
        // must give 500 and ".25" 250, however many digits are sent.
        int ms;
    } cases[] = {{"123519.5", 500}, {"123519.25", 250}, {"123519.125", 125}, {"123519", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        T_GPS_FIX fix{};
        EXPECT_EQ(Parse(Sentence(std::string("GPGGA,") + c.time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
                        &fix),
                  2);
        EXPECT_EQ(fix.millisecond, c.ms);
    }
}

TEST_F(NmeaDecoder, DateRolloverMovesRmcDatesButNotZda)
{
    // 7168 days are 1024 weeks, one turn of the ten-bit GPS week number. 2001-08-01 plus 7168 days
    // is 2021-03-17, while the ZDA date with its four-digit year is taken as sent.
    GPS_DateRolloverCorrectionDays = 7168;
    T_GPS_FIX fix{};
    ASSERT_EQ(Parse(Sentence("GPRMC,120000,A,4807.038,N,01131.000,E,0.0,0.0,010801,,"), &fix), 1);
    EXPECT_EQ(fix.year, 2021);
    EXPECT_EQ(fix.month, 3);
    EXPECT_EQ(fix.day, 17);
    ASSERT_EQ(Parse(Sentence("GPZDA,120001,01,08,2001,00,00"), &fix), 4);
    EXPECT_EQ(fix.year, 2001);
    EXPECT_EQ(fix.month, 8);
    EXPECT_EQ(fix.day, 1);
    EXPECT_EQ(fix.dateValid, 1);
}

TEST_F(NmeaDecoder, RmcAndGgaOfOneSecondCountOnce)
{
    T_GPS_FIX fix{};
    Parse(Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,0.0,0.0,010824,,"), &fix);
    Parse(kGga, &fix);
    // updateCount goes up when the time of day changes, not with each sentence: RMC and GGA both
    // say 12:35:19 and count once, and the GLL of 12:35:20 makes it two.
    EXPECT_EQ(fix.updateCount, 1);
    Parse(Sentence("GPGLL,4807.038,N,01131.000,E,123520,A"), &fix);
    EXPECT_EQ(fix.updateCount, 2);
}

// A GGA after midnight that comes before the day's first RMC belongs to the new day.
TEST_F(NmeaDecoder, GgaAfterMidnightBeforeTheNewDateTakesTheNextDay)
{
    T_GPS_FIX fix{};
    Parse(Sentence("GPRMC,235959,A,4807.038,N,01131.000,E,0.0,0.0,311224,,"), &fix);
    Parse(Sentence("GPGGA,235959,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), &fix);
    EXPECT_DOUBLE_EQ(fix.gpsUnixTime, UTL_DateTimeToUnix(2024, 12, 31, 23, 59, 59));
    // GGA carries no date, so it uses that of the last RMC, 31 December. The time falling from
    // 23:59:59 to 00:00:00 is the sign of a new day, which makes this 1 January 2025.
    Parse(Sentence("GPGGA,000000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), &fix);
    EXPECT_DOUBLE_EQ(fix.gpsUnixTime, UTL_DateTimeToUnix(2025, 1, 1, 0, 0, 0));
    // This RMC brings the new date itself. The day added above must not be added again, which the
    // GGA one second later checks.
    Parse(Sentence("GPRMC,000000,A,4807.038,N,01131.000,E,0.0,0.0,010125,,"), &fix);
    Parse(Sentence("GPGGA,000001,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), &fix);
    EXPECT_DOUBLE_EQ(fix.gpsUnixTime, UTL_DateTimeToUnix(2025, 1, 1, 0, 0, 1));
}

TEST_F(NmeaDecoder, CursorMovesBehindEachSentence)
{
    std::string text = kGga + "\r\n" + Sentence("GPGLL,4916.45,N,12311.12,W,225444,A") + "\r\n";
    char* cursor = text.data();
    T_GPS_FIX fix{};
    EXPECT_EQ(GPS_ParseNmeaSentence(&cursor, &fix), 2);
    // The parser also steps over the CR and LF, so the cursor stands on the next '$', or on the
    // terminating zero after the last sentence, and a caller can simply loop.
    EXPECT_EQ(*cursor, '$');
    EXPECT_EQ(GPS_ParseNmeaSentence(&cursor, &fix), 3);
    EXPECT_EQ(*cursor, '\0');
}

TEST_F(NmeaDecoder, LineAssemblyParsesEveryCompletedLine)
{
    const std::string bytes = "garbage\r\n" + kGga + "\r\n" + Sentence("GPGLL,4916.45,N,12311.12,W,225444,A") + "\r\n";
    // Byte by byte, as a slow port hands them over.
    int recognised = 0;
    // Each byte is a block of its own with its own arrival time, one second apart, so the time
    // stored in the fix tells which byte completed the line.
    for (size_t i = 0; i < bytes.size(); ++i)
        recognised += GPS_ProcessReceivedBytes(&bytes[i], 1, 100.0 + static_cast<double>(i), nullptr);
    EXPECT_EQ(recognised, 2);
    const T_GPS_FIX fix = GPS_ReadFix();
    EXPECT_EQ(fix.nGGA, 1);
    EXPECT_EQ(fix.nGLL, 1);
    // The GLL says 22:54:44 and the GGA 12:35:19, so 44 shows that the later line was also applied
    // later.
    EXPECT_EQ(fix.second, 44);
    // The arrival time is that of the block that completed the GLL line (its CR).
    EXPECT_DOUBLE_EQ(fix.arrivalTime, 100.0 + static_cast<double>(bytes.size() - 2));
}

TEST_F(NmeaDecoder, OverlongLineIsParsedTruncated)
{
    const std::string line = "$PXYZ," + std::string(94, 'A');
    ASSERT_EQ(line.size(), 100u);
    GPS_ProcessReceivedBytes((line + "\r\n").data(), static_cast<int>(line.size() + 2), 0.0, nullptr);
    const T_GPS_FIX fix = GPS_ReadFix();
    EXPECT_EQ(fix.nUnknown, 1);
    // The first 83 characters are kept, here "$PXYZ," and 77 times 'A'; the rest is dropped up to
    // the line end. The cut line is still parsed and counted as unknown.
    EXPECT_EQ(std::string(fix.lastUnknown), line.substr(0, 83));
    // And the next line starts afresh.
    GPS_ProcessReceivedBytes((kGga + "\r\n").data(), static_cast<int>(kGga.size() + 2), 0.0, nullptr);
    EXPECT_EQ(GPS_ReadFix().nGGA, 1);
}

TEST_F(NmeaDecoder, DecodingOffIgnoresEveryByte)
{
    GPS_Init(GPS_KIND_OFF);
    EXPECT_EQ(GPS_ProcessReceivedBytes((kGga + "\r\n").data(), static_cast<int>(kGga.size() + 2), 0.0, nullptr), 0);
    // The zero count shows that the line was not parsed at all, rather than parsed and left out of
    // the return value.
    EXPECT_EQ(GPS_ReadFix().nGGA, 0);
    GPS_Init(4);  // a synonym of 1
    EXPECT_EQ(GPS_ProcessReceivedBytes((kGga + "\r\n").data(), static_cast<int>(kGga.size() + 2), 0.0, nullptr), 1);
}

TEST_F(NmeaDecoder, LiveRingHoldsSevenLines)
{
    UConfig.Gps.Options |= CFG_GPS_LOG_RAW_LINES;
    for (int i = 0; i < 8; ++i) GPS_LogLine(("$LINE" + std::to_string(i) + "\r\n").c_str());
    char line[GPS_LIVE_LINE_SIZE];
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(GPS_TakeLiveLine(line, sizeof line));
        EXPECT_EQ(std::string(line), "$LINE" + std::to_string(i));
    }
    EXPECT_FALSE(GPS_TakeLiveLine(line, sizeof line));
    UConfig.Gps.Options &= ~CFG_GPS_LOG_RAW_LINES;
    GPS_LogLine("$OFF");
    EXPECT_FALSE(GPS_TakeLiveLine(line, sizeof line));
}

// Two producers at once never tear a line of the live ring.
TEST_F(NmeaDecoder, LiveRingTakesTwoProducers)
{
    UConfig.Gps.Options |= CFG_GPS_LOG_RAW_LINES;
    std::atomic<bool> stop{false};
    int taken = 0;
    std::thread consumer([&] {
        char line[GPS_LIVE_LINE_SIZE];
        // Until stop is set the second condition is not evaluated. After that it takes and drops
        // one line per pass, unchecked, and ends the loop once the ring is empty.
        while (!stop.load() || GPS_TakeLiveLine(nullptr, 0)) {
            if (GPS_TakeLiveLine(line, sizeof line)) {
                const std::string s(line);
                // Each producer writes 200 equal letters, so a line pieced together from both, or
                // cut short, matches neither string.
                EXPECT_TRUE(s == std::string(200, 'a') || s == std::string(200, 'b')) << s.substr(0, 20);
                ++taken;
            }
        }
    });
    const std::string a(200, 'a'), b(200, 'b');
    std::thread p1([&] { for (int i = 0; i < 2000; ++i) GPS_LogLine(a.c_str()); });
    std::thread p2([&] { for (int i = 0; i < 2000; ++i) GPS_LogLine(b.c_str()); });
    p1.join();
    p2.join();
    stop = true;
    consumer.join();
    // The ring drops lines while it is full, so how many of the 4000 arrive depends on timing and
    // no exact number can be expected.
    EXPECT_GT(taken, 0);
}

// Readers get the fields of one sentence: altitude and latitude always belong together.
TEST_F(NmeaDecoder, GetFixNeverMixesTwoSentences)
{
    // The values are tied together: altitude is ten times the latitude and longitude a tenth of
    // it, so 10, 1, 100 here and 20, 2, 200 below. Latitude 20 with altitude 100 would betray a
    // mix of two sentences.
    const std::string a = Sentence("GPGGA,120001,1000.000,N,00100.000,E,1,08,0.9,100.0,M,46.9,M,,") + "\r\n";
    const std::string b = Sentence("GPGGA,120002,2000.000,N,00200.000,E,1,08,0.9,200.0,M,46.9,M,,") + "\r\n";
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000 && !stop.load(); ++i) {
            const std::string& s = (i & 1) ? b : a;
            GPS_ProcessReceivedBytes(s.data(), static_cast<int>(s.size()), 0.0, nullptr);
        }
        stop = true;
    });
    int mixed = 0;
    while (!stop.load()) {
        double lat = 0, lon = 0, alt = 0;
        // Zero means that there is no valid position yet, as before the writer's first sentence,
        // so there is nothing to compare.
        if (GPS_GetFix(nullptr, &lat, &lon, &alt, nullptr, nullptr, nullptr, nullptr) == 0) continue;
        if (std::lround(alt) != std::lround(lat) * 10 || std::lround(lon) != std::lround(lat) / 10) ++mixed;
    }
    writer.join();
    EXPECT_EQ(mixed, 0);
}

TEST_F(NmeaDecoder, RawLogFromTwoThreadsKeepsEveryLineWhole)
{
    test_support::TempDir dir;
    const std::string path = dir.file("raw.nmea");
    std::snprintf(UConfig.Gps.RawLogfile, sizeof UConfig.Gps.RawLogfile, "%s", path.c_str());
    EXPECT_EQ(GPS_WriteLogFile("x", 1), 0);  // option off: nothing written
    // With the option off no file is opened, and the size is -1 rather than 0.
    EXPECT_EQ(GPS_GetLogFileSize(), -1);
    UConfig.Gps.Options |= CFG_GPS_OPEN_RAW_LOG;
    const std::string la = kGga + "\r\n";
    const std::string lb = Sentence("GPGLL,4916.45,N,12311.12,W,225444,A") + "\r\n";
    std::thread t1([&] { for (int i = 0; i < 500; ++i) GPS_WriteLogFile(la.data(), static_cast<int>(la.size())); });
    std::thread t2([&] { for (int i = 0; i < 500; ++i) GPS_WriteLogFile(lb.data(), static_cast<int>(lb.size())); });
    t1.join();
    t2.join();
    EXPECT_EQ(GPS_GetLogFileSize(), static_cast<int64_t>(500 * (la.size() + lb.size())));
    GPS_CloseLogFile();
    const std::string text = test_support::ReadFile(path);
    EXPECT_EQ(text.size(), 500 * (la.size() + lb.size()));
    int na = 0, nb = 0;
    for (const std::string& line : test_support::SplitLines(text)) {
        // SplitLines takes away the LF but leaves the CR, hence the "\n" added for the comparison.
        // A line torn by the other thread matches neither text, and a count falls below 500.
        if (line + "\n" == la) ++na;
        else if (line + "\n" == lb) ++nb;
    }
    EXPECT_EQ(na, 500);
    EXPECT_EQ(nb, 500);
    // A reopened log appends.
    EXPECT_EQ(GPS_WriteLogFile("$", 1), 1);
    EXPECT_EQ(GPS_GetLogFileSize(), static_cast<int64_t>(text.size() + 1));
}

TEST_F(NmeaDecoder, RawLogThatCannotBeCreatedIsRetried)
{
    test_support::TempDir dir;
    const std::string path = dir.file("missing/raw.nmea");
    std::snprintf(UConfig.Gps.RawLogfile, sizeof UConfig.Gps.RawLogfile, "%s", path.c_str());
    UConfig.Gps.Options |= CFG_GPS_OPEN_RAW_LOG;
    // The directory does not exist, so opening fails and nothing is written. The failure must not
    // be remembered: once the directory is there, the same call with the same path succeeds.
    EXPECT_EQ(GPS_WriteLogFile("$", 1), 0);
    std::filesystem::create_directory(dir.file("missing"));
    EXPECT_EQ(GPS_WriteLogFile("$", 1), 1);
}

// --- A receiver's log, compared with pynmea2 ---

const std::string kLogPath = std::string(TELVORO_FIXTURES_DIR) + "/references/nmea_receiver_log.nmea";

// pynmea2 (checksums checked) prints one line per sentence it reads: type, time of day,
// latitude, longitude, altitude, speed in knots, date ('-' where a field is absent).
const char* const kReferenceReader = R"(
import sys, pynmea2
for line in open(sys.argv[1], newline=''):
    line = line.strip()
    if not line: continue
    m = pynmea2.parse(line, check=True)
    t = getattr(m, 'timestamp', None)
    ts = t.strftime('%H:%M:%S') if t else '-'
    def g(name):
        v = getattr(m, name, None)
        return repr(float(v)) if v not in (None, '') else '-'
    d = getattr(m, 'datestamp', None)
    print(m.sentence_type, ts,
          g('latitude') if hasattr(m, 'lat') else '-', g('longitude') if hasattr(m, 'lon') else '-',
          g('altitude'), g('spd_over_grnd') if m.sentence_type == 'RMC' else '-',
          d.strftime('%Y-%m-%d') if d else '-')
)";

TEST_F(NmeaDecoder, ReceiverLogAgreesWithPynmea2)
{
    int status = -1;
    const std::string out = references_test::RunProgram({"/usr/bin/python3", "-c", kReferenceReader, kLogPath}, &status);
    if (status != 0) GTEST_SKIP() << "python3 with pynmea2 (Debian python3-nmea2) is not available";
    const std::vector<std::string> expected = test_support::SplitLines(out);
    const std::vector<std::string> lines = test_support::SplitLines(test_support::ReadFile(kLogPath));
    // The two lists are paired by index, which needs exactly one reference line for each line of
    // the log.
    ASSERT_EQ(expected.size(), lines.size());
    // One fix serves the whole log, because GGA and GLL rely on the date that an earlier RMC left
    // in it.
    T_GPS_FIX fix{};
    int compared = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        std::string text = lines[i];
        char* cursor = text.data();
        const int result = GPS_ParseNmeaSentence(&cursor, &fix);
        EXPECT_GT(result, 0);
        std::istringstream in(expected[i]);
        std::string type, time, lat, lon, alt, speed, date;
        in >> type >> time >> lat >> lon >> alt >> speed >> date;
        // Other types print '-' for fields they lack, and std::stod would throw on that.
        if (type == "RMC" || type == "GGA" || type == "GLL") {
            char hms[16];
            std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", fix.hour, fix.minute, fix.second);
            EXPECT_EQ(time, hms);
            // The decoder holds whole units of 1/360000 degree, so rounding may cost half a unit;
            // the extra 0.01 leaves room for floating-point error.
            EXPECT_NEAR(std::stod(lat), fix.Lat_asec / 360000.0, 0.51 / 360000.0);  // half a unit
            EXPECT_NEAR(std::stod(lon), fix.Lon_asec / 360000.0, 0.51 / 360000.0);
            ++compared;
        }
        if (type == "GGA") {
            EXPECT_NEAR(std::stod(alt), fix.altitude_m, 1e-4);
        }
        if (type == "RMC") {
            EXPECT_NEAR(std::stod(speed) * 1.8520042802, fix.speed_kmh, 1e-4);
            char ymd[16];
            std::snprintf(ymd, sizeof ymd, "%04d-%02d-%02d", fix.year, fix.month, fix.day);
            EXPECT_EQ(date, ymd);
        }
    }
    // Guards against a loop that compares nothing: with 32 sentences each of RMC, GGA and GLL, the
    // log should give 96 comparisons.
    EXPECT_GT(compared, 90);
}

// The same log through a pseudo-terminal at 9600 bit/s 8N1, read by the port's own thread.
TEST_F(NmeaDecoder, ReceiverLogThroughPseudoTerminalGivesTheFix)
{
    references_test::PseudoTerminal pty;
    ASSERT_FALSE(pty.slavePath.empty());
    PLAT_SerialPort port;
    ASSERT_EQ(port.Open(pty.slavePath.c_str()), 0);
    ASSERT_EQ(port.Configure({9600, 8, 'N', PLAT_ONE_STOP_BIT}), 0);
    const std::string log = test_support::ReadFile(kLogPath);
    ASSERT_FALSE(log.empty());
    std::atomic<size_t> received{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        uint8_t buf[256];
        while (!stop.load()) {
            if (!port.WaitReadable(1000)) continue;
            const ptrdiff_t n = port.ReadAvailable(buf, sizeof buf);
            if (n <= 0) continue;
            GPS_ProcessReceivedBytes(reinterpret_cast<const char*>(buf), static_cast<int>(n), 1.0, nullptr);
            // Added after the decoder has processed the block, so once the total reaches the log
            // size the whole log is in the fix.
            received += static_cast<size_t>(n);
        }
    });
    ASSERT_TRUE(pty.Write(log));
    // Waits at most 3000 * 5 ms = 15 s, so lost bytes make the test fail instead of hang.
    for (int i = 0; i < 3000 && received.load() < log.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Set before Wake: a reader woken first could still see stop as false and go back to waiting,
    // for up to another second.
    stop = true;
    port.Wake();
    reader.join();
    ASSERT_EQ(received.load(), log.size());

    const T_GPS_FIX fix = GPS_ReadFix();
    EXPECT_EQ(fix.nGGA, 32);
    EXPECT_EQ(fix.nRMC, 32);
    EXPECT_EQ(fix.nGLL, 32);
    EXPECT_EQ(fix.nZDA, 3);
    EXPECT_EQ(fix.nUnknown, 0);
    // Each second brings an RMC, a GGA and a GLL, 96 sentences in all, yet the count is one per
    // second.
    EXPECT_EQ(fix.updateCount, 32);
    // The last second: 2024-07-01 00:00:15, and every GGA after midnight was dated right.
    EXPECT_EQ(fix.year, 2024);
    EXPECT_EQ(fix.month, 7);
    EXPECT_EQ(fix.day, 1);
    EXPECT_DOUBLE_EQ(fix.gpsUnixTime, UTL_DateTimeToUnix(2024, 7, 1, 0, 0, 15));
    double lat = 0, lon = 0, alt = 0, kmh = 0, t = 0;
    EXPECT_EQ(GPS_GetFix(nullptr, &lat, &lon, &alt, &kmh, nullptr, &t, nullptr), 1);
    // The tolerance covers the rounding to whole units: half of 1/360000 degree is about 1.4e-6.
    EXPECT_NEAR(lat, 52.51234 + 32 * 0.00003, 2e-6);
    EXPECT_NEAR(lon, 13.38765 + 32 * 0.00005, 2e-6);
    EXPECT_NEAR(alt, 34.5 + 3.1, 1e-4);
    // The last speed is 5.2 + 0.05 * 31 = 6.75 knots, about 12.501 km/h.
    EXPECT_NEAR(kmh, (5.2 + 0.05 * 31) * 1.8520042802, 1e-3);
    EXPECT_DOUBLE_EQ(t, UTL_DateTimeToUnix(2024, 7, 1, 0, 0, 15));
}

}  // namespace

}  // namespace nmea_decoder_test
