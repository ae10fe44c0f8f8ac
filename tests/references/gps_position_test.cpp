// Position texts: the seven formats, the parser's forms, round trips on a grid, and the
// Maidenhead locators compared with hamlib's rotctl.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "references/gps_position.h"
#include "references/references_test_support.h"
#include "support/test_support.h"

namespace gps_position_test {

namespace {

// The buffer is eight bytes longer than the formatter may use and filled with 'X', so a text that
// is too long or ends late shows up in the length check and stays inside the array.
std::string Format(int format, int lat, int lon)
{
    char text[GPS_POSITION_TEXT_SIZE + 8];
    std::memset(text, 'X', sizeof text);
    GPS_FormatPosition(text, static_cast<unsigned char>(format), lat, lon);
    EXPECT_LT(std::strlen(text), static_cast<size_t>(GPS_POSITION_TEXT_SIZE));
    return text;
}

// Positions are whole hundredths of an arc-second: 100 to a second, 6000 to a minute, 360000 to a
// degree.
constexpr int kDeg = 360000;

TEST(GpsPosition, SplitRoundsToTenthsOfASecond)
{
    int d = -1, m = -1, s = -1, t = -1;
    // The seconds part is 1238 hundredths, 12.38", which rounds to 12.4 and is split into 12 and
    // 4. The sign is dropped, so a caller has to take the hemisphere from the original value.
    GPS_SplitPosition(-(52 * kDeg + 30 * 6000 + 1234 + 4), &d, &m, &s, &t);
    EXPECT_EQ(d, 52);
    EXPECT_EQ(m, 30);
    EXPECT_EQ(s, 12);
    EXPECT_EQ(t, 4);
    // The carry runs from the tenths through the seconds into the minutes and on into the degrees,
    // which are not asked for here: a null pointer skips that output.
    GPS_SplitPosition(59 * 6000 + 5999 - 4, nullptr, &m, &s, &t);  // 59'59.95" rounds up
    EXPECT_EQ(m, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(t, 0);
}

TEST(GpsPosition, FormatTable)
{
    const int lat = 18900000, lon = 4824000;  // 52.5 N, 13.4 E
    // The low four bits choose the format, and 9, beyond the last one, is written like format 0.
    // Formats 2 and 3 cut their minutes: 5'30.30" is 5.505 minutes and prints as 05.50. The texts
    // are split after the degree sign because a hex escape would otherwise swallow the digits that
    // follow.
    const struct {
        int format;
        int lat, lon;
        const char* text;
    } cases[] = {
        {0, lat, lon, "52\xC2\xB0" "30'00.0\"N 013\xC2\xB0" "24'00.0\"E"},
        {1, lat, lon, "52\xC2\xB0" "30'00\"N 013\xC2\xB0" "24'00\"E "},
        {2, lat, lon, "52\xC2\xB0" "30.00N 013\xC2\xB0" "24.00E "},
        {3, lat, lon, "52\xC2\xB0" "30.0N 013\xC2\xB0" "24.0E "},
        {4, lat, lon, "52.500N 013.400E "},
        {5, lat, lon, "52.50000N 013.40000E "},
        {6, 0, 0, "JJ00AA00aa"},
        {9, lat, lon, "52\xC2\xB0" "30'00.0\"N 013\xC2\xB0" "24'00.0\"E"},
        {0x14, lat, lon, "52.500N 013.400E "},  // high bits ignored
        {0, -(33 * kDeg + 54 * 6000), -(18 * kDeg + 25 * 6000 + 3050),
         "33\xC2\xB0" "54'00.0\"S 018\xC2\xB0" "25'30.5\"W"},
        {2, 12 * kDeg + 5 * 6000 + 3030, 0, "12\xC2\xB0" "05.50N 000\xC2\xB0" "00.00E "},
        // 180 degrees is 180, not 000.
        {0, 0, 180 * kDeg, "00\xC2\xB0" "00'00.0\"N 180\xC2\xB0" "00'00.0\"E"},
        {3, 0, -180 * kDeg, "00\xC2\xB0" "00.0N 180\xC2\xB0" "00.0W "},
        // The last border stays in the last cell.
        {6, 90 * kDeg, 180 * kDeg, "RR99XX99xx"},
        {6, -90 * kDeg, -180 * kDeg, "AA00AA00aa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Format(c.format, c.lat, c.lon), c.text);
    }
    // Worked by hand: longitude 198.4 from the date line is field J, square 9; latitude 56.1 from
    // the pole is field F, square 6.
    EXPECT_EQ(Format(6, static_cast<int>(-33.9 * kDeg), static_cast<int>(18.4 * kDeg)).substr(0, 4), "JF96");
}

TEST(GpsPosition, ParseForms)
{
    // The return value counts the halves found. After a blank a number is read as minutes, so
    // "52.5N 13.4E" is one latitude of 52.5 degrees and 13.4 minutes. 'O' is accepted for east and
    // a comma as decimal point. A locator yields the middle of its cell: JO62 starts at 52 N 12 E,
    // is 1 by 2 degrees in size and gives 52.5 N 13 E.
    const struct {
        const char* text;
        int found;
        double lat, lon;  // degrees; NAN when not found
    } cases[] = {
        {"52.5N/13.4E", 2, 52.5, 13.4},
        {"52.5N 13.4E", 1, 52.5 + 13.4 / 60, NAN},
        {"N52.5 E13.4", 2, 52.5, 13.4},
        {"n52\xB0" "30' e13\xB0" "24'", 2, 52.5, 13.4},
        {"N52\xF8" "30' O13\xF8" "24'", 2, 52.5, 13.4},
        {"52\xC2\xB0" "30'00.0\"N 013\xC2\xB0" "24'00.0\"E", 2, 52.5, 13.4},
        {"13E24.5", 1, NAN, 13 + 24.5 / 60},
        {"33S54 18W25,5", 2, -(33 + 54 / 60.0), -(18 + 25.5 / 60)},
        {"s33.9 w18.4", 2, -33.9, -18.4},
        {"N5", 1, 5.0, NAN},
        {"E5", 0, NAN, NAN},
        {"JO62", 2, 52.5, 13.0},
        {"JO62qm", 2, 52 + 12 / 24.0 + 1 / 48.0, 12 + 16 * 2 / 24.0 + 1 / 24.0},
        {"jo62QM", 2, 52 + 12 / 24.0 + 1 / 48.0, 12 + 16 * 2 / 24.0 + 1 / 24.0},
        {"JO62qM", 2, 52.5, 13.0},  // a mixed pair: the square is the last complete level
        {"JO62qm45", 2, 52 + 12 / 24.0 + 5 / 240.0, 12 + 16 * 2 / 24.0 + 4 * 2 / 240.0},
        {"JO", 2, 55.0, 10.0},
        {"zz top", 0, NAN, NAN},
        {"", 0, NAN, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Odd starting values show that a half which is not found leaves its output untouched.
        int lat = 777, lon = 888;
        EXPECT_EQ(GPS_ParsePosition(c.text, nullptr, &lat, &lon), c.found);
        if (std::isnan(c.lat)) EXPECT_EQ(lat, 777);
        else EXPECT_NEAR(lat, c.lat * kDeg, 1.01);
        if (std::isnan(c.lon)) EXPECT_EQ(lon, 888);
        else EXPECT_NEAR(lon, c.lon * kDeg, 1.01);
    }
    int lat = 0, lon = 0;
    // The start index goes in as the place to begin reading and comes back as the place where the
    // position begins; here both are 4, just after "xyz ".
    int start = 4;
    EXPECT_EQ(GPS_ParsePosition("xyz N10 E20", &start, &lat, &lon), 2);
    EXPECT_EQ(start, 4);
    EXPECT_NEAR(lat, 10 * kDeg, 1.01);
    EXPECT_EQ(GPS_ParsePosition("N10 E20", nullptr, nullptr, nullptr), 2);
}

// Every format but the locator reads back to what it wrote, within what it prints (minutes
// are cut, not rounded). The decimal formats separate their halves by a blank, after which the
// parser would read minutes: they read back with a '/' between.
TEST(GpsPosition, RoundTripOnAGrid)
{
    const struct {
        int format;
        // Formats 0 to 3 may lose one step of their last digit: format 1 has 100 for a cut second
        // plus 5 for half a tenth. Format 4 is rounded, so half of 0.001 degree, 180, is enough.
        double resolution;  // 1/100 arc-second
    } formats[] = {{0, 10.01}, {1, 105.01}, {2, 65.01}, {3, 605.01}, {4, 181.01}, {5, 2.81}};
    for (const auto& f : formats) {
        // The steps are no whole number of degrees, so minutes and seconds differ from point to
        // point.
        for (int lat = -90 * kDeg + 1234; lat <= 90 * kDeg; lat += 7 * kDeg + 4321) {
            for (int lon = -180 * kDeg + 999; lon <= 180 * kDeg; lon += 13 * kDeg + 77777) {
                std::string text = Format(f.format, lat, lon);
                if (f.format >= 4) text[text.find(' ')] = '/';
                SCOPED_TRACE(text);
                int a = 0, b = 0;
                ASSERT_EQ(GPS_ParsePosition(text.c_str(), nullptr, &a, &b), 2);
                EXPECT_NEAR(a, lat, f.resolution);
                EXPECT_NEAR(b, lon, f.resolution);
            }
        }
    }
}

// hamlib's rotctl (Debian libhamlib-utils, dummy rotator) writes and reads locators.
TEST(GpsPosition, LocatorsAgreeWithHamlib)
{
    test_support::TempDir dir;
    std::ostringstream commands;
    std::vector<std::pair<int, int>> points;
    for (int lat = -89 * kDeg + 1111; lat < 90 * kDeg; lat += 9 * kDeg + 12345)
        for (int lon = -179 * kDeg + 2222; lon < 180 * kDeg; lon += 17 * kDeg + 54321) points.push_back({lat, lon});
    const std::vector<std::string> locators = {"JO62", "JO62qm", "FN31pr", "RE78ir", "AA00aa", "KP20le"};
    // rotctl expects the longitude first, then the latitude, both in degrees, and last the number
    // of characters wanted. The points are stored the other way round.
    for (const auto& [lat, lon] : points)
        commands << "L " << lon / static_cast<double>(kDeg) << " " << lat / static_cast<double>(kDeg) << " 10\n";
    for (const std::string& l : locators) commands << "l " << l << "\n";
    test_support::WriteFile(dir.file("commands"), commands.str());
    int status = -1;
    const std::string out =
        references_test::RunProgram({"rotctl", "-m", "1", "-"}, &status, dir.file("commands"));
    // A machine without the program skips the comparison and does not fail it.
    if (status != 0) GTEST_SKIP() << "rotctl (Debian libhamlib-utils) is not available";
    std::vector<std::string> words;
    std::istringstream in(out);
    for (std::string w; in >> w;) words.push_back(w);
    size_t k = 0;
    // The index k only moves forward through the output, so answers are matched to the commands in
    // the order in which they were sent.
    for (const auto& [lat, lon] : points) {
        while (k < words.size() && words[k].size() != 10) ++k;
        ASSERT_LT(k, words.size());
        // Eight characters: the finest pair may differ on purpose, since our locator nudges a
        // position on a cell border 0.1 arc-second into the cell above.
        std::string mine = Format(6, lat, lon);
        // The last pair of our locator is in lower case; raising all of it leaves the comparison
        // to the cells alone.
        for (char& c : mine) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(mine.substr(0, 8), words[k].substr(0, 8)) << lat << " " << lon;
        ++k;
    }
    for (const std::string& l : locators) {
        while (k < words.size() && words[k] != l) ++k;
        ASSERT_LT(k + 2, words.size());
        // The answer follows the echoed locator with longitude, then latitude. Both programs give
        // the middle of the cell, hence the narrow tolerance of 2 hundredths of a second.
        const double lon = std::stod(words[k + 1]), lat = std::stod(words[k + 2]);
        int a = 0, b = 0;
        ASSERT_EQ(GPS_ParsePosition(l.c_str(), nullptr, &a, &b), 2) << l;
        EXPECT_NEAR(a, lat * kDeg, 2.0) << l;
        EXPECT_NEAR(b, lon * kDeg, 2.0) << l;
        k += 3;
    }
}

}  // namespace

}  // namespace gps_position_test
