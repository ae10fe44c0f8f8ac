// Dates and times in UTC: calendar arithmetic, the time-pattern formatter and its parser,
// and the free-form reader for dates and times that users type.
#include "util/date_time.h"

#include <cmath>
#include <cstdio>

#include "util/bounded_text.h"
#include "util/text_cursor.h"

const char* const UTL_MonthNamesUpper[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                             "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char* const UTL_MonthNamesMixed[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

constexpr double kSecondsPerDay = 86400.0;

// Times beyond this (about 285 million years) are clamped, so that day and year counts
// stay far inside their integer types.
constexpr double kLargestTime = 9.0e15;

// 10000-01-01 00:00:00: from here on "YYYY" can no longer hold the year.
constexpr double kFirstTimeOfYear10000 = 253402300800.0;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar. The year is counted
// from March so that the leap day comes last; months outside 1..12 are not checked.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= (month <= 2) ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil.
void CivilFromDays(int64_t days, int64_t& year, int32_t& month, int32_t& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    day = static_cast<int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    month = static_cast<int32_t>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Calendar fields of one moment, as the formatter and the parsers handle them.
struct DateTimeFields {
    int32_t year = 1970;
    int32_t month = 1;
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    double second = 0.0;
};

DateTimeFields FieldsOf(double unixTime)
{
    DateTimeFields f;
    UTL_UnixToDateTime(unixTime, &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second);
    return f;
}

double UnixOf(const DateTimeFields& f)
{
    return UTL_DateTimeToUnix(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

// Writes a number by a printf format of one integer.
void PutNumber(BoundedText& out, const char* format, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    out.Put(text);
}

// Length of the run of `c` at p.
int RunLength(const char* p, char c)
{
    int n = 0;
    while (p[n] == c) ++n;
    return n;
}

// Writes ".ddd" with one digit per 's' after the point; each digit is truncated, never
// rounded, so that 59.96 s never shows as the next minute.
const char* FormatFraction(const char* p, double second, BoundedText& out)
{
    out.Put('.');
    ++p;
    double scale = 1.0;
    while (*p == 's') {
        scale *= 10.0;
        double digit = std::fmod(std::floor(second * scale), 10.0);
        if (!(digit >= 0.0)) digit = 0.0;
        if (digit > 9.0) digit = 9.0;
        out.Put(static_cast<char>('0' + static_cast<int>(digit)));
        ++p;
    }
    return p;
}

const char* MonthName(const char* const* table, int32_t month)
{
    const int32_t index = (month < 1) ? 0 : (month - 1) % 12;
    return table[index];
}

// Puts one read digit in place of the last decimal digit of a field.
int32_t ReplaceLastDigit(int32_t field, int32_t digit)
{
    return field - field % 10 + digit;
}

char ToUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a month name (any case) at s; returns its month or 0, and skips up to three
// letters either way.
int32_t ReadMonthName(const char*& s)
{
    int32_t month = 0;
    for (int32_t m = 0; m < 12 && month == 0; ++m) {
        const char* name = UTL_MonthNamesUpper[m];
        int i = 0;
        while (i < 3 && ToUpperAscii(s[i]) == name[i]) ++i;
        if (i == 3) month = m + 1;
    }
    for (int i = 0; i < 3 && IsAsciiLetter(*s); ++i) ++s;
    return month;
}

// Reads the digits after a decimal point as a fraction. Digits beyond what a double
// resolves are read and ignored.
double ReadFraction(const char*& s)
{
    double numerator = 0.0;
    double denominator = 1.0;
    int significant = 0;
    while (IsDigit(*s)) {
        if (significant < 17) {
            numerator = numerator * 10.0 + (*s - '0');
            denominator *= 10.0;
            ++significant;
        }
        ++s;
    }
    return numerator / denominator;
}

// Reads the seconds field and, when the pattern goes on with ".s", its fraction. The
// fraction letters belong to the seconds field: they are passed over also when the text
// has no fraction, so that they never read a second time into the whole seconds.
const char* ParseSeconds(const char* p, const char*& s, DateTimeFields& f)
{
    f.second = UTL_ParseInt(&s, 2);
    while (*p == 's') ++p;
    if (p[0] == '.' && p[1] == 's') {
        if (*s == '.') {
            ++s;
            f.second += ReadFraction(s);
        }
        ++p;
        while (*p == 's') ++p;
    }
    return p;
}

// Time fields of the free-form reader, indexed in the order they are typed.
void SetTimeField(DateTimeFields& f, int index, int32_t value)
{
    switch (index) {
        case 0: f.hour = value; break;
        case 1: f.minute = value; break;
        default: f.second = value; break;
    }
}

void SetDateField(DateTimeFields& f, bool isoOrder, int index, int32_t value)
{
    static constexpr int kDayMonthYear[3] = {2, 1, 0};  // 0 year, 1 month, 2 day
    static constexpr int kYearMonthDay[3] = {0, 1, 2};
    const int which = isoOrder ? kYearMonthDay[index] : kDayMonthYear[index];
    switch (which) {
        case 0: f.year = value; break;
        case 1: f.month = value; break;
        default: f.day = value; break;
    }
}

// Reads a run of digits; values too large for a field saturate.
int32_t ReadDigits(const char*& p)
{
    int32_t value = 0;
    while (IsDigit(*p)) {
        if (value < 100000000) value = value * 10 + (*p - '0');
        ++p;
    }
    return value;
}

}  // namespace

void UTL_UnixToDateTime(double unixTime, int32_t* year, int32_t* month, int32_t* day,
                        int32_t* hour, int32_t* minute, double* second)
{
    double t = std::isfinite(unixTime) ? unixTime : 0.0;
    if (t > kLargestTime) t = kLargestTime;
    if (t < -kLargestTime) t = -kLargestTime;

    double days = std::floor(t / kSecondsPerDay);
    double secondOfDay = t - days * kSecondsPerDay;
    // The division may round across a day boundary; move the second back into 0..86400.
    if (secondOfDay < 0.0) {
        days -= 1.0;
        secondOfDay += kSecondsPerDay;
    }
    if (secondOfDay >= kSecondsPerDay) {
        days += 1.0;
        secondOfDay -= kSecondsPerDay;
        if (secondOfDay >= kSecondsPerDay || secondOfDay < 0.0) secondOfDay = 0.0;
    }

    int64_t y = 0;
    int32_t m = 0;
    int32_t d = 0;
    CivilFromDays(static_cast<int64_t>(days), y, m, d);
    const auto h = static_cast<int32_t>(std::floor(secondOfDay / 3600.0));
    const double secondOfHour = secondOfDay - h * 3600.0;
    const auto mi = static_cast<int32_t>(std::floor(secondOfHour / 60.0));

    if (year) *year = static_cast<int32_t>(y);
    if (month) *month = m;
    if (day) *day = d;
    if (hour) *hour = h;
    if (minute) *minute = mi;
    if (second) *second = secondOfHour - mi * 60.0;
}

double UTL_DateTimeToUnix(int32_t year, int32_t month, int32_t day, int32_t hour,
                          int32_t minute, double second)
{
    const int64_t days = DaysFromCivil(year, month, day);
    return static_cast<double>(days) * kSecondsPerDay + hour * 3600.0 + minute * 60.0 + second;
}

void UTL_FormatDateTime(const char* pattern, double unixTime, char* output, int32_t size)
{
    BoundedText out(output, size);
    if (pattern == nullptr) return;
    const DateTimeFields f = FieldsOf(unixTime);

    const char* p = pattern;
    while (*p != '\0') {
        const char c = *p;
        switch (c) {
            case 'Y': {
                const int run = RunLength(p, 'Y');
                if (run >= 4) {
                    PutNumber(out, "%04d", f.year);
                    p += 4;
                } else if (run == 3) {
                    PutNumber(out, "%03d", f.year % 1000);
                    p += 3;
                } else if (run == 2) {
                    PutNumber(out, "%02d", f.year % 100);
                    p += 2;
                } else {
                    PutNumber(out, "%01d", f.year % 10);
                    p += 1;
                }
                break;
            }
            case 'M':
                if (p[1] == 'M' && (p[2] == 'M' || p[2] == 'm')) {
                    const char* name = MonthName(
                        p[2] == 'M' ? UTL_MonthNamesUpper : UTL_MonthNamesMixed, f.month);
                    for (; *name != '\0'; ++name) out.Put(*name);
                    p += 3;
                } else if (p[1] == 'M' || p[1] == 'm') {
                    PutNumber(out, "%02d", f.month);
                    p += 2;
                } else {
                    PutNumber(out, "%01d", f.month);
                    p += 1;
                }
                break;
            case 'D':
            case 'h':
            case 'm': {
                const int32_t value = (c == 'D') ? f.day : (c == 'h') ? f.hour : f.minute;
                if (p[1] == c) {
                    PutNumber(out, "%02d", value);
                    p += 2;
                } else {
                    PutNumber(out, "%01d", value);
                    p += 1;
                }
                break;
            }
            case 's': {
                const auto whole = static_cast<int32_t>(f.second);
                if (p[1] == 's') {
                    PutNumber(out, "%02d", whole);
                    p += 2;
                } else {
                    PutNumber(out, "%01d", whole);
                    p += 1;
                }
                if (p[0] == '.' && p[1] == 's') p = FormatFraction(p, f.second, out);
                break;
            }
            default:
                out.Put(c);
                ++p;
                break;
        }
    }
}

void UTL_FormatTimeOfDay(double seconds, char* output, char separator, int32_t size)
{
    double t = std::isfinite(seconds) ? std::floor(seconds) : 0.0;
    if (t > kLargestTime) t = kLargestTime;
    if (t < -kLargestTime) t = -kLargestTime;
    int64_t secondOfDay = static_cast<int64_t>(t) % 86400;
    if (secondOfDay < 0) secondOfDay += 86400;  // times before 1970 still give 00..23 hours
    const auto s = static_cast<int32_t>(secondOfDay);
    if (output == nullptr || size <= 0) return;
    std::snprintf(output, static_cast<size_t>(size), "%02d%c%02d%c%02d", s / 3600, separator,
                  (s / 60) % 60, separator, s % 60);
}

std::string UTL_TimeOfDayText(double seconds)
{
    char text[16];
    UTL_FormatTimeOfDay(seconds, text, ':', sizeof text);
    return text;
}

int UTL_ParseDateTime(const char* pattern, double* unixTime, const char** cursor)
{
    if (unixTime == nullptr || cursor == nullptr || *cursor == nullptr) return 1;

    // A reference that is not a usable date (negative, or beyond what "YYYY" can show)
    // only lends its time of day.
    double reference = *unixTime;
    if (reference < 0.0 || reference >= kFirstTimeOfYear10000) {
        reference = std::fmod(reference, kSecondsPerDay);
        if (reference < 0.0) reference += kSecondsPerDay;
    }
    DateTimeFields f = FieldsOf(reference);
    const int32_t referenceYear = f.year;

    const char* p = pattern ? pattern : "";
    const char* s = *cursor;
    while (*p != '\0' && *s != '\0') {
        switch (*p) {
            case 'Y': {
                const int run = RunLength(p, 'Y');
                if (run >= 4) {
                    f.year = UTL_ParseInt(&s, 4);
                    p += 4;
                } else if (run == 3) {
                    f.year = UTL_ParseInt(&s, 3) +
                             static_cast<int32_t>(FloorDiv(referenceYear, 1000) * 1000);
                    p += 3;
                } else if (run == 2) {
                    f.year = UTL_ParseInt(&s, 2) +
                             static_cast<int32_t>(FloorDiv(referenceYear, 100) * 100);
                    p += 2;
                } else {
                    f.year = ReplaceLastDigit(f.year, UTL_ParseInt(&s, 1));
                    p += 1;
                }
                break;
            }
            case 'y':
                f.year = ReplaceLastDigit(f.year, UTL_ParseInt(&s, 1));
                p += 1;
                break;
            case 'M':
                if (p[1] == 'M' && (p[2] == 'M' || p[2] == 'm')) {
                    const int32_t month = ReadMonthName(s);
                    if (month != 0) f.month = month;
                    p += 3;
                } else if (p[1] == 'M' || p[1] == 'm') {
                    f.month = UTL_ParseInt(&s, 2);
                    p += 2;
                } else {
                    f.month = ReplaceLastDigit(f.month, UTL_ParseInt(&s, 1));
                    p += 1;
                }
                break;
            case 'D':
            case 'h':
            case 'm': {
                int32_t& field = (*p == 'D') ? f.day : (*p == 'h') ? f.hour : f.minute;
                if (p[1] == *p) {
                    field = UTL_ParseInt(&s, 2);
                    p += 2;
                } else {
                    field = ReplaceLastDigit(field, UTL_ParseInt(&s, 1));
                    p += 1;
                }
                break;
            }
            case 's':
                p = ParseSeconds(p, s, f);
                break;
            default:
                ++p;
                if (static_cast<unsigned char>(*s) >= 32) ++s;
                break;
        }
    }
    *unixTime = UnixOf(f);
    *cursor = s;
    return 1;
}

const char* UTL_ParseDateTimeFields(const char* text, double referenceTime, double* output,
                                    char dateSeparator, char timeSeparator)
{
    if (text == nullptr) return text;
    DateTimeFields f = FieldsOf(referenceTime);
    f.second = std::floor(f.second);

    int timeIndex = 0;
    int dateIndex = 0;
    bool fillingTime = false;
    bool isoOrder = false;
    const char* p = text;
    while (IsDigit(*p)) {
        const char* start = p;
        const int32_t value = ReadDigits(p);
        const char stop = *p;
        if (timeIndex < 3 &&
            (stop == timeSeparator || (fillingTime && stop != dateSeparator && stop != '-'))) {
            SetTimeField(f, timeIndex++, value);
            fillingTime = true;
            dateIndex = 0;
            isoOrder = false;
        } else if (!isoOrder && dateIndex < 3 &&
                   (stop == dateSeparator || (stop == ' ' && dateIndex >= 1) ||
                    (stop != timeSeparator && dateIndex >= 2))) {
            SetDateField(f, false, dateIndex++, value);
            fillingTime = false;
            timeIndex = 0;
        } else if (dateIndex < 3 && stop != timeSeparator &&
                   (stop == '-' || (isoOrder && dateIndex > 0))) {
            // Once a date began as year-month, its day is taken whatever follows it.
            if (!isoOrder) dateIndex = 0;
            isoOrder = true;
            SetDateField(f, true, dateIndex++, value);
            fillingTime = false;
            timeIndex = 0;
        } else {
            p = start;  // a number that fits no field is left unread
            break;
        }
        if (stop != '\0') ++p;
    }

    if (output != nullptr) {
        // Read like a broken-down UTC time: years below 1900 count from 1900, months
        // outside 1..12 carry into the year.
        const int64_t fullYear = (f.year >= 1900) ? f.year : int64_t{f.year} + 1900;
        const int64_t monthIndex = fullYear * 12 + (f.month - 1);
        const auto year = static_cast<int32_t>(FloorDiv(monthIndex, 12));
        const auto month = static_cast<int32_t>(monthIndex - FloorDiv(monthIndex, 12) * 12 + 1);
        double result = UTL_DateTimeToUnix(year, month, f.day, f.hour, f.minute, f.second);
        if (result < 0.0) result += kSecondsPerDay;
        *output = result;
    }
    return p;
}
