// Calendar conversions, the time-pattern formatter and both date/time readers.
#include "util/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace date_time_test {

namespace {

struct CalendarCase {
    int32_t year, month, day, hour, minute;
    double second;
    double unixTime;
};

// Expected Unix times computed independently with Python's calendar.timegm (checked
// against datetime and `date -u`), fractions added by hand.
const CalendarCase kCalendar[] = {
    {1970, 1, 1, 0, 0, 0.000, 0.000},
    {1969, 12, 31, 23, 59, 59.000, -1.000},
    {1969, 12, 31, 23, 59, 59.750, -0.250},
    {1900, 3, 1, 0, 0, 0.000, -2203891200.000},
    {1900, 2, 28, 23, 59, 59.000, -2203891201.000},
    {1582, 10, 15, 0, 0, 0.000, -12219292800.000},
    {1600, 2, 29, 6, 30, 0.000, -11670975000.000},
    {2000, 2, 29, 12, 0, 0.000, 951825600.000},
    {2000, 3, 1, 0, 0, 0.000, 951868800.000},
    {2023, 2, 27, 13, 45, 10.500, 1677505510.500},
    {2024, 2, 29, 23, 59, 59.250, 1709251199.250},
    {2038, 1, 19, 3, 14, 8.000, 2147483648.000},
    {2100, 3, 1, 0, 0, 0.000, 4107542400.000},
    {2100, 2, 28, 0, 0, 1.125, 4107456001.125},
    {1945, 5, 8, 23, 1, 0.000, -777862740.000},
    {9999, 12, 31, 23, 59, 59.000, 253402300799.000},
};

std::string Format(const char* pattern, double t)
{
    char text[80];
    UTL_FormatDateTime(pattern, t, text, sizeof text);
    return text;
}

TEST(DateTime, FieldsToUnixMatchesIndependentCalendar)
{
    for (const auto& c : kCalendar) {
        SCOPED_TRACE(c.unixTime);
        EXPECT_DOUBLE_EQ(UTL_DateTimeToUnix(c.year, c.month, c.day, c.hour, c.minute, c.second),
                         c.unixTime);
    }
}

TEST(DateTime, UnixToFieldsMatchesIndependentCalendar)
{
    for (const auto& c : kCalendar) {
        SCOPED_TRACE(c.unixTime);
        int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
        double s = -1;
        UTL_UnixToDateTime(c.unixTime, &y, &mo, &d, &h, &mi, &s);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(mo, c.month);
        EXPECT_EQ(d, c.day);
        EXPECT_EQ(h, c.hour);
        EXPECT_EQ(mi, c.minute);
        EXPECT_DOUBLE_EQ(s, c.second);
    }
}

TEST(DateTime, UnixToFieldsAcceptsNullOutputs)
{
    int32_t day = 0;
    double second = 0;
    UTL_UnixToDateTime(1677505510.5, nullptr, nullptr, &day, nullptr, nullptr, &second);
    EXPECT_EQ(day, 27);
    EXPECT_DOUBLE_EQ(second, 10.5);
    UTL_UnixToDateTime(1677505510.5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(DateTime, TimesJustBeforeMidnightNeverGiveHour24)
{
    // The division by 86,400 rounds these onto the next day; the fields must stay in range.
    for (double t : {-1e-12, -1e-9, 86400.0 * 20000 - 1e-7, -86400.0 * 5000 - 1e-6}) {
        SCOPED_TRACE(t);
        int32_t h = 0, mi = 0;
        double s = 0;
        UTL_UnixToDateTime(t, nullptr, nullptr, nullptr, &h, &mi, &s);
        EXPECT_GE(h, 0);
        EXPECT_LE(h, 23);
        EXPECT_LE(mi, 59);
        EXPECT_GE(s, 0.0);
        EXPECT_LT(s, 60.0);
    }
}

TEST(DateTime, HoursEnterLinearly)
{
    // An hour of -1 lands on the previous day; day 0 is the last day of the month before.
    EXPECT_DOUBLE_EQ(UTL_DateTimeToUnix(1970, 1, 1, -1, 0, 0), -3600.0);
    EXPECT_DOUBLE_EQ(UTL_DateTimeToUnix(2000, 3, 0, 0, 0, 0), 951782400.0);  // 2000-02-29
}

TEST(DateTime, NonFiniteTimesGiveTheEpoch)
{
    int32_t y = 0;
    UTL_UnixToDateTime(std::nan(""), &y, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(y, 1970);
    EXPECT_EQ(Format("YYYY-MM-DD", HUGE_VAL), "1970-01-01");
}

struct FormatCase {
    const char* pattern;
    double time;
    const char* expected;
};

TEST(DateTime, FormatsPatterns)
{
    const FormatCase cases[] = {
        {"YYYY-MM-DD hh:mm:ss.sss", 0.25, "1970-01-01 00:00:00.250"},
        {"hh:mm:ss.s", 59.96, "00:00:59.9"},  // truncated: no carry into the minute
        {"Day", 1677505510.5, "27ay"},
        {"YYYY-MM-DD hh:mm:ss", 1677505510.5, "2023-02-27 13:45:10"},
        {"hh:mm:ss.s ", 1677505510.5, "13:45:10.5 "},
        {"YYYY-MM-DD hh:mm:ss.ss ", -0.25, "1969-12-31 23:59:59.75 "},
        {"YY|YYY|Y", 1677505510.5, "23|023|3"},
        {"DD-MMM-YYYY", 1677505510.5, "27-FEB-2023"},
        {"MMm D", 1709251199.25, "Feb 29"},
        {"M/D h:m:s", 951868800.0, "3/1 0:0:0"},
        {"Mm", 1677505510.5, "02"},
        {"YYYY-MM-DD", -12219292800.0, "1582-10-15"},
        {"YYYY-MM-DD", 4107542400.0, "2100-03-01"},
        {"ss.ssssss", 4107456001.125, "01.125000"},
        {"s.s", 4107456001.125, "1.1"},
        {"[hh] x.y", 3600.0, "[01] x.y"},
        {"", 1.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Format(c.pattern, c.time), c.expected);
    }
}

TEST(DateTime, FormatNeverWritesPastItsBuffer)
{
    char text[12];
    std::memset(text, '#', sizeof text);
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss", 1677505510.5, text, 5);
    EXPECT_STREQ(text, "2023");
    EXPECT_EQ(text[5], '#');

    std::memset(text, '#', sizeof text);
    UTL_FormatDateTime("YYYY", 0.0, text, 0);
    EXPECT_EQ(text[0], '#');

    UTL_FormatDateTime("MMM", 0.0, text, 1);
    EXPECT_STREQ(text, "");
}

TEST(DateTime, FormatsTimeOfDay)
{
    char text[16];
    UTL_FormatTimeOfDay(1677505510.5, text, ':', sizeof text);
    EXPECT_STREQ(text, "13:45:10");
    UTL_FormatTimeOfDay(86399.0, text, '.', sizeof text);
    EXPECT_STREQ(text, "23.59.59");
    UTL_FormatTimeOfDay(-1.0, text, ':', sizeof text);  // 1969-12-31 23:59:59
    EXPECT_STREQ(text, "23:59:59");
    UTL_FormatTimeOfDay(3723.0, text, ':', 6);
    EXPECT_STREQ(text, "01:02");
}

struct ParseCase {
    const char* pattern;
    const char* text;
    double reference;
    double expected;
    int consumed;  // characters of the text read
};

TEST(DateTime, ParsesPatterns)
{
    const double ref = 1677505510.5;  // 2023-02-27 13:45:10.5
    const ParseCase cases[] = {
        {"YYYY-MM-DD hh:mm:ss.sss", "2023-02-27 13:45:10.5", 0.0, 1677505510.5, 21},
        {"YYYY-MM-DD hh:mm:ss", "2023-02-27", 0.0, 1677456000.0, 10},
        // Only hour and minute come from the text; date and seconds from the reference.
        {"hh:mm", "08:15", ref, 1677485710.5, 5},
        {"DD-MMM-YYYY", "27-feb-2023", 0.0, 1677456000.0, 11},
        {"DD MMm YYYY", "29 Feb 2024", 0.0, 1709164800.0, 11},
        // Two and three year digits add the reference's century or millennium.
        {"YY-MM-DD", "24-02-29", ref, 1709214310.5, 8},
        {"YYY-MM-DD", "024-02-29", ref, 1709214310.5, 9},
        {"Y", "5", ref, ref + 731 * 86400.0, 1},  // 2023 -> 2025, over 2024-02-29
        {"hh:mm:ss.s", "12:30:45.125", 0.0, 45045.125, 12},
        // Text that ends early keeps the rest of the reference.
        {"hh:mm:ss", "7", 0.0, 7 * 3600.0, 1},
        // A fraction the text does not have is 0; the seconds are kept, the rest unread.
        {"hh:mm:ss.s", "12:30:45 UTC", 0.0, 45045.0, 8},
        // A negative reference only lends its time of day (-100 s = 23:58:20).
        {"hh:mm", "01:02", -100.0, 3740.0, 5},
        // Leading blanks and signs before numbers are read like UTL_ParseInt reads them.
        {"hh:mm", " 9: 5", 0.0, 9 * 3600.0 + 5 * 60.0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        double t = c.reference;
        const char* cursor = c.text;
        EXPECT_EQ(UTL_ParseDateTime(c.pattern, &t, &cursor), 1);
        EXPECT_DOUBLE_EQ(t, c.expected);
        EXPECT_EQ(cursor - c.text, c.consumed);
    }
}

TEST(DateTime, ReferencesAfter2038KeepTheirDate)
{
    // 2039-09-18 23:06:40 UTC; "hh:mm" must not move the date to 1970.
    double t = 2200000000.0;
    const char* text = "01:00";
    UTL_ParseDateTime("hh:mm", &t, &text);
    EXPECT_DOUBLE_EQ(t, 2200003200.0 - 86400.0 + 3600.0 + 40.0);  // 2039-09-18 01:00:40
}

TEST(DateTime, ParseReadsWhatFormatWrote)
{
    const char* pattern = "YYYY-MM-DD hh:mm:ss.sss";
    for (const auto& c : kCalendar) {
        if (c.year < 1970) continue;  // a negative reference would only lend its time of day
        SCOPED_TRACE(c.unixTime);
        const std::string text = Format(pattern, c.unixTime);
        double t = 0.0;
        const char* cursor = text.c_str();
        UTL_ParseDateTime(pattern, &t, &cursor);
        EXPECT_DOUBLE_EQ(t, c.unixTime);
        EXPECT_EQ(*cursor, '\0');
    }
}

struct FieldsCase {
    const char* text;
    double reference;
    char dateSeparator;
    char timeSeparator;
    double expected;
    int consumed;
};

TEST(DateTime, ReadsTypedDatesAndTimes)
{
    const FieldsCase cases[] = {
        {"2023-02-27 12:30", 0.0, '.', ':', 1677501000.0, 16},  // ISO date and a time
        {"27.02.2023 12:30", 0.0, '.', ':', 1677501000.0, 16},  // day, month, year
        {"27/02/2023", 0.0, '/', ':', 1677456000.0, 10},
        {"12:30:15 27.02.2023", 0.0, '.', ':', 1677501015.0, 19},
        {"12:30:15", 0.0, '.', ':', 45015.0, 8},
        {"00:05:00", 0.0, '.', ':', 300.0, 8},
        {"12.30", 0.0, '/', '.', 45000.0, 5},
        // Fields not typed keep the reference's (whole seconds too).
        {"08:00", 1677505510.5, '.', ':', 1677484810.0, 5},
        // Reading ends at what it cannot place.
        {"12:30 abc", 0.0, '.', ':', 45000.0, 6},
        {"", 0.0, '.', ':', 0.0, 0},
        // A result before 1970 counts one day later.
        {"31.12.1969 23:00", 0.0, '.', ':', 82800.0, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double t = -1.0;
        const char* end = UTL_ParseDateTimeFields(c.text, c.reference, &t, c.dateSeparator,
                                                  c.timeSeparator);
        EXPECT_DOUBLE_EQ(t, c.expected);
        EXPECT_EQ(end - c.text, c.consumed);
    }
}

TEST(DateTime, ReadingTypedFieldsWithoutOutputOnlyFindsTheEnd)
{
    const char* text = "12:30 rest";
    EXPECT_EQ(UTL_ParseDateTimeFields(text, 0.0, nullptr, '.', ':'), text + 6);
}

TEST(DateTime, MonthNameTables)
{
    EXPECT_STREQ(UTL_MonthNamesUpper[0], "JAN");
    EXPECT_STREQ(UTL_MonthNamesUpper[11], "DEC");
    EXPECT_STREQ(UTL_MonthNamesMixed[4], "May");
    EXPECT_STREQ(UTL_MonthNamesMixed[8], "Sep");
}

}  // namespace

}  // namespace date_time_test
