// The NMEA 0183 sentence parser: checksum, the sentence head (any two-letter talker before the
// sentence types it knows), and the fields of RMC, GGA, GLL and ZDA into the fix record.
#include <cmath>
#include <cstring>

#include "dsp/time_base.h"
#include "references/gps_fix.h"
#include "references/nmea_internal.h"
#include "util/date_time.h"

namespace {

constexpr double kKnotsToKmh = 1.8520042802;
constexpr int kSecondsPerDay = 86400;

enum class SentenceClass { RMC, GGA, GLL, ZDA, OtherKnown, Unknown };

// The field readers share one cursor and the first failure of the sentence.
struct FieldReader {
    const char* p;
    int failure = 0;

    // Reading goes on after a failure, so later calls may fail merely as a consequence. Keeping
    // the first code preserves the cause: 1 for missing digits, 2 for a comma, 3 for a letter, 4
    // for the hemisphere.
    void Fail(int code)
    {
        if (failure == 0) failure = code;
    }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // At most n digits; a required field with fewer than n is a failure. *count gets the
    // number of digits read.
    int Unsigned(int n, bool required, int* count = nullptr)
    {
        int value = 0;
        int digits = 0;
        while (digits < n && IsDigit(*p)) {
            value = value * 10 + (*p - '0');
            ++p;
            ++digits;
        }
        // The value read so far is returned even on a failure: "7," with n = 2 gives 7, a count of
        // 1 and failure 1. Callers that must know whether the field was complete look at the
        // count.
        if (required && digits < n) Fail(1);
        if (count != nullptr) *count = digits;
        return value;
    }

    bool Comma()
    {
        if (*p == ',') {
            ++p;
            return true;
        }
        Fail(2);
        return false;
    }

    // An empty field gives 0 and leaves the cursor on its comma, so the following Comma() still
    // matches and the later fields stay aligned.
    char Letter()
    {
        if (*p >= 'A' && *p <= 'Z') return *p++;
        Fail(3);
        return 0;
    }

    double Decimal()
    {
        bool negative = false;
        if (*p == '-') {
            negative = true;
            ++p;
        }
        double value = 0.0;
        // An empty field yields 0.0 without a failure, as many receivers leave fields blank. Six
        // integer digits are the limit; a seventh stays unread and makes the next Comma() fail.
        for (int digits = 0; digits < 6 && IsDigit(*p); ++digits) value = value * 10.0 + (*p++ - '0');
        if (*p == '.') {
            ++p;
            double weight = 0.1;
            while (IsDigit(*p)) {
                value += (*p++ - '0') * weight;
                weight *= 0.1;
            }
        }
        return negative ? -value : value;
    }

    void Time(T_GPS_FIX* fix)
    {
        int h = 0, m = 0, s = 0;
        fix->hour = Unsigned(2, true, &h);
        fix->minute = Unsigned(2, true, &m);
        fix->second = Unsigned(2, true, &s);
        fix->millisecond = 0;
        if (*p == '.') {
            ++p;
            int digits = 0;
            const int fraction = Unsigned(3, false, &digits);
            // The factor depends on how many digits were there: ".5" gives 5 * 100 = 500 ms, ".25"
            // gives 25 * 10 = 250 ms and ".123" gives 123 ms. No digit at all gives 0.
            static const int kScale[4] = {0, 100, 10, 1};
            fix->millisecond = fraction * kScale[digits];
        }
        fix->timeValid = (h + m + s >= 6) ? 1 : 0;
    }

    void Date(T_GPS_FIX* fix, int32_t rolloverDays)
    {
        int d = 0, mo = 0, y = 0;
        fix->day = Unsigned(2, true, &d);
        fix->month = Unsigned(2, true, &mo);
        fix->year = Unsigned(2, true, &y) + 2000;
        fix->dateValid = (d + mo + y >= 6) ? 1 : 0;
        if (fix->dateValid != 0 && rolloverDays != 0) {
            // The days are added at noon, so that a small rounding error in the time cannot tip
            // the result into a neighbouring day. A rolloverDays of 1, for example, turns 31
            // December into 1 January of the next year.
            const double t = UTL_DateTimeToUnix(fix->year, fix->month, fix->day, 12, 0, 0.0) +
                             static_cast<double>(rolloverDays) * kSecondsPerDay;
            UTL_UnixToDateTime(t, &fix->year, &fix->month, &fix->day, nullptr, nullptr, nullptr);
        }
    }

    // The minute's fraction in 1/100 arc-second, rounded (digits weigh 6000, 600, 60, 6 in
    // 1/1000 arc-second; further digits nothing).
    int MinuteFraction()
    {
        // For ".038" the sum is 3 * 600 + 8 * 60 = 2280, which rounds to 228, or 2.28 arc-seconds.
        int sum = 0;
        int weight = 6000;
        while (IsDigit(*p)) {
            sum += (*p++ - '0') * weight;
            weight /= 10;
        }
        return (sum + 5) / 10;
    }

    // ddmm[.mmmm],h (latitude, 2 degree digits) or dddmm[.mmmm],h (longitude, 3). Returns
    // whether the coordinate was complete.
    bool Coordinate(int degreeDigits, char positive, char negative, int32_t* out)
    {
        const char* start = p;
        int dd = 0, md = 0;
        // The result is in 1/100 arc-second, so a degree weighs 360000 and a minute 6000.
        // "4807.038,N" becomes 17280000 + 42000 + 228 = 17322228; with S the same number is
        // negative.
        int value = Unsigned(degreeDigits, true, &dd) * 360000;
        value += Unsigned(2, true, &md) * 6000;
        // The latitude reads a fraction only after complete digits; the longitude always.
        if (*p == '.' && (degreeDigits == 3 || (dd > 0 && md > 0))) {
            ++p;
            value += MinuteFraction();
        }
        Comma();
        const char h = Letter();
        if (h == positive) {
            *out = value;
        } else if (h == negative) {
            *out = -value;
        } else {
            // A field pair left empty by a receiver without a fix ends here. *out keeps its
            // earlier value and the cursor stands on the next comma, ready for the field after it.
            Fail(4);
            return false;
        }
        return (p - start) > (degreeDigits == 2 ? 3 : 4);
    }

    void Position(T_GPS_FIX* fix)
    {
        const bool lat = Coordinate(2, 'N', 'S', &fix->Lat_asec);
        Comma();
        const bool lon = Coordinate(3, 'E', 'W', &fix->Lon_asec);
        fix->posValid = (lat && lon) ? 1 : 0;
    }
};

void UpdateStep(T_GPS_FIX* fix)
{
    // Several sentences of the same second count as one update, so updateCount follows the
    // receiver's seconds and not its number of sentences.
    if (fix->second != fix->lastUpdateSecond) {
        ++fix->updateCount;
        fix->lastUpdateSecond = fix->second;
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

// The sentence types that follow any two-letter talker, and the whole heads of the rest.
constexpr const char* kTalkerTypes[] = {"RMC", "RMB", "GGA", "GSA", "GSV", "GLL", "ZDA", "BOD", "VTG", "RTE"};
constexpr const char* kWholeHeads[] = {"$HCHDG,", "$PGRME,", "$PGRMZ,", "$PGRMM,"};

// Classifies the head at s; *length gets its length (0 for an unknown sentence).
SentenceClass ClassifyHead(const char* s, int* length)
{
    *length = 0;
    if (s[0] == '$' && IsUpper(s[1]) && IsUpper(s[2])) {
        for (const char* type : kTalkerTypes) {
            // The comparison stops at a terminating NUL, and s[6] is read only after the three
            // letters matched, so a short text is not read past its end. The comma belongs to the
            // head, which puts the reader directly on the first field.
            if (std::strncmp(s + 3, type, 3) == 0 && s[6] == ',') {
                *length = 7;
                if (std::strcmp(type, "RMC") == 0) return SentenceClass::RMC;
                if (std::strcmp(type, "GGA") == 0) return SentenceClass::GGA;
                if (std::strcmp(type, "GLL") == 0) return SentenceClass::GLL;
                if (std::strcmp(type, "ZDA") == 0) return SentenceClass::ZDA;
                return SentenceClass::OtherKnown;
            }
        }
    }
    for (const char* head : kWholeHeads) {
        const size_t n = std::strlen(head);
        if (std::strncmp(s, head, n) == 0) {
            *length = static_cast<int>(n);
            return SentenceClass::OtherKnown;
        }
    }
    return SentenceClass::Unknown;
}

void StoreText(char* slot, const char* s)
{
    int n = 0;
    // Longer sentences are cut to fit the slot, with room left for the terminator. The text is for
    // keeping only; the fields are read from s itself.
    while (n < GPS_SENTENCE_TEXT_SIZE - 3 && s[n] != '\0' && s[n] != '\r' && s[n] != '\n') {
        slot[n] = s[n];
        ++n;
    }
    slot[n] = '\0';
}

}  // namespace

// Takes one sentence at *cursor and moves the cursor behind it, in the rejected cases too, so a
// caller can go on from there. A wrong checksum is rejected before the fix is touched. After that
// the sentence is stored and counted first, so the counters include sentences whose fields then
// fail.
int GPS_ParseSentenceUnlocked(char** cursor, T_GPS_FIX* fix, int32_t rolloverDays)
{
    char* s = *cursor;
    while (*s == ' ') ++s;
    // The sentence ends at the first CR, LF or the end of the text.
    char* end = s;
    while (*end != '\0' && *end != '\r' && *end != '\n') ++end;
    char* star = static_cast<char*>(std::memchr(s, '*', static_cast<size_t>(end - s)));
    const bool hasChecksum = star != nullptr;
    char* after = end;
    if (hasChecksum) {
        unsigned sum = 0;
        // The checksum is the XOR of all characters between '$' and '*': "$A*41" passes, because
        // the only character, 'A', is 0x41. Both hex digits must lie before the end of the
        // sentence.
        for (const char* q = s + 1; q < star; ++q) sum ^= static_cast<unsigned char>(*q);
        const int hi = star + 1 < end ? HexDigit(star[1]) : -1;
        const int lo = star + 2 < end ? HexDigit(star[2]) : -1;
        if (hi < 0 || lo < 0 || static_cast<unsigned>(hi * 16 + lo) != (sum & 0xFFu)) {
            // Behind the broken sentence, so the next one can be read.
            after = end;
            if (*after == '\r') {
                ++after;
                if (*after == '\n') ++after;
            }
            *cursor = after;
            return GPS_SENTENCE_REJECTED;
        }
        after = star + 3;
    }

    int headLength = 0;
    const SentenceClass kind = ClassifyHead(s, &headLength);
    FieldReader r{s + headLength};
    int result = GPS_SENTENCE_OTHER;
    switch (kind) {
        case SentenceClass::RMC: {
            StoreText(fix->lastRMC, s);
            ++fix->nRMC;
            result = GPS_SENTENCE_RMC;
            r.Time(fix);
            r.Comma();
            // Only a bad time or a missing comma behind it rejects the sentence. Failures in later
            // fields do not, so a receiver without a position still delivers its time, with
            // posValid at 0.
            if (r.failure != 0) {
                result = GPS_SENTENCE_REJECTED;
                break;
            }
            const char status = r.Letter();
            if (status != 0) fix->status = status;
            r.Comma();
            r.Position(fix);
            r.Comma();
            fix->speed_kmh = static_cast<float>(r.Decimal() * kKnotsToKmh);
            r.Comma();
            r.Decimal();
            r.Comma();
            r.Date(fix, rolloverDays);
            if (fix->dateValid != 0) fix->dateSecondOfDay = fix->hour * 3600 + fix->minute * 60 + fix->second;
            r.Comma();
            r.Decimal();
            r.Comma();
            r.Letter();
            // The mode letter behind the variation is optional, as older receivers do not send it.
            // Looking ahead for a comma and a capital avoids recording a failure for them.
            if (r.p[0] == ',' && IsUpper(r.p[1])) {
                r.Comma();
                r.Letter();
            }
            UpdateStep(fix);
            break;
        }
        case SentenceClass::GGA: {
            StoreText(fix->lastGGA, s);
            ++fix->nGGA;
            result = GPS_SENTENCE_GGA;
            r.Time(fix);
            if (!r.Comma()) {
                result = GPS_SENTENCE_REJECTED;
                break;
            }
            r.Position(fix);
            r.Comma();
            fix->fixQuality = r.Unsigned(1, false);
            r.Comma();
            fix->nSatellites = r.Unsigned(2, false);
            r.Comma();
            fix->hdop = static_cast<float>(r.Decimal());
            r.Comma();
            fix->altitude_m = static_cast<float>(r.Decimal());
            r.Comma();
            r.Letter();
            r.Comma();
            r.Decimal();
            r.Comma();
            r.Letter();
            r.Comma();
            r.Decimal();
            r.Comma();
            r.Unsigned(4, false);
            // The date belongs to the sentence that brought it: a time more than half a day
            // before that one's is already the next day.
            const int secondOfDay = fix->hour * 3600 + fix->minute * 60 + fix->second;
            // With an RMC of 23:59:59 the date was brought at second 86399. A GGA of 00:00:00 then
            // differs by 86399, more than 43200, and gets the next day until a new date arrives.
            const int nextDay = (fix->dateSecondOfDay - secondOfDay > kSecondsPerDay / 2) ? 1 : 0;
            fix->gpsUnixTime =
                UTL_DateTimeToUnix(fix->year, fix->month, fix->day + nextDay, fix->hour, fix->minute, fix->second);
            fix->systemMinusGpsTime = TIM_GetSystemUnixTime() - fix->gpsUnixTime;
            UpdateStep(fix);
            break;
        }
        case SentenceClass::GLL:
            StoreText(fix->lastGLL, s);
            ++fix->nGLL;
            result = GPS_SENTENCE_GLL;
            r.Position(fix);
            r.Comma();
            r.Time(fix);
            r.Comma();
            if (const char status = r.Letter(); status != 0) fix->status = status;
            UpdateStep(fix);
            break;
        case SentenceClass::ZDA: {
            StoreText(fix->lastZDA, s);
            ++fix->nZDA;
            // ZDA leaves the result at GPS_SENTENCE_OTHER: it can bring the date, but the audio
            // decoder does not take it as a time fix, as it does RMC and GGA.
            r.Time(fix);
            r.Comma();
            if (r.failure == 0) {
                int dayDigits = 0;
                fix->day = r.Unsigned(2, true, &dayDigits);
                r.Comma();
                fix->month = r.Unsigned(2, true);
                r.Comma();
                fix->year = r.Unsigned(4, true);
                fix->dateValid = dayDigits > 0 ? 1 : 0;
                if (fix->dateValid != 0) fix->dateSecondOfDay = fix->hour * 3600 + fix->minute * 60 + fix->second;
            }
            break;
        }
        case SentenceClass::OtherKnown:
            StoreText(fix->lastOtherKnown, s);
            ++fix->nOtherKnown;
            break;
        case SentenceClass::Unknown:
            StoreText(fix->lastUnknown, s);
            ++fix->nUnknown;
            // A correct checksum shows that an unknown sentence arrived whole, so it is accepted
            // and passed over. Without one it cannot be told from noise and is rejected.
            result = hasChecksum ? GPS_SENTENCE_OTHER : GPS_SENTENCE_REJECTED;
            break;
    }

    if (*after == '\r') {
        ++after;
        if (*after == '\n') ++after;
    }
    *cursor = after;
    return result;
}
