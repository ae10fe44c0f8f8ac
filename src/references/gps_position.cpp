// Position text formats and the position parser.
#include "references/gps_position.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Converts between a latitude/longitude pair held as integers and text. GPS_FormatPosition either
// builds a grid locator or appends latitude and then longitude to one buffer, each cut into parts
// by GPS_SplitPosition. GPS_ParsePosition moves a Scanner over the text to collect both
// coordinates, falls back to ParseLocator when the pair is incomplete, and turns degrees into
// units through ToUnits. Nothing is remembered between calls. The names below stand in the order
// of the format codes, so a code from 0 to 6 is also an index here.
const char* const GPS_PositionFormatNames[7] = {"dd\xC2\xB0mm'ss.s\"", "dd\xC2\xB0mm'ss\"", "dd\xC2\xB0mm.mm",
                                                "dd\xC2\xB0mm.m",       "dd.ddd ",          "dd.ddddd",
                                                "Maidenhead"};

namespace {

constexpr int kPerDegree = 360000;
#define DEG "\xC2\xB0"  // the degree sign in UTF-8

// Writes behind the text already in dest, so dest must be terminated on entry. The hemisphere
// letter carries the sign and the digits are unsigned; zero counts as north or east. Latitude gets
// two degree digits and longitude three.
void AppendCoordinate(char* dest, size_t room, int format, int value, bool isLatitude)
{
    const char hemisphere = isLatitude ? (value < 0 ? 'S' : 'N') : (value < 0 ? 'W' : 'E');
    const int64_t a = value < 0 ? -static_cast<int64_t>(value) : value;
    int d = 0, m = 0, s = 0, t = 0;
    GPS_SplitPosition(value, &d, &m, &s, &t);
    // Cut off, not rounded: 45.7 seconds give 45700 / 60 = 761, printed as .76 or .7. The largest
    // input, 59.9 seconds, gives 998, so the fraction never has to carry into the minutes.
    const int thousandths = (s * 1000 + t * 100) / 60;  // of a minute
    const double degrees = a / static_cast<double>(kPerDegree);
    const size_t used = std::strlen(dest);
    char* out = dest + used;
    const size_t left = room - used;
    switch (format) {
        case GPS_POS_DMS:
            std::snprintf(out, left, isLatitude ? "%02d" DEG "%02d'%02d\"%c " : "%03d" DEG "%02d'%02d\"%c ", d, m, s,
                          hemisphere);
            break;
        case GPS_POS_DM_2:
            std::snprintf(out, left, isLatitude ? "%02d" DEG "%02d.%02d%c " : "%03d" DEG "%02d.%02d%c ", d, m,
                          thousandths / 10, hemisphere);
            break;
        case GPS_POS_DM_1:
            std::snprintf(out, left, isLatitude ? "%02d" DEG "%02d.%01d%c " : "%03d" DEG "%02d.%01d%c ", d, m,
                          thousandths / 100, hemisphere);
            break;
        case GPS_POS_DEG_3:
            std::snprintf(out, left, isLatitude ? "%06.3lf%c " : "%07.3lf%c ", degrees, hemisphere);
            break;
        case GPS_POS_DEG_5:
            std::snprintf(out, left, isLatitude ? "%08.5lf%c " : "%09.5lf%c ", degrees, hemisphere);
            break;
        default:
            std::snprintf(out, left, isLatitude ? "%02d" DEG "%02d'%02d.%01d\"%c " : "%03d" DEG "%02d'%02d.%01d\"%c",
                          d, m, s, t, hemisphere);
            break;
    }
}

// Ten characters of locator. A coordinate on the last border (+180 degrees east, +90 north)
// stays in the last cell of every level.
void FormatLocator(char* dest, int lat, int lon)
{
    // The added 1/36000 degree is 10 units, a tenth of an arc-second. It lifts a coordinate that
    // truncation left just under a cell border into the cell it belongs to.
    double x = lon / static_cast<double>(kPerDegree) + 180.0 + 1.0 / 36000.0;
    double y = lat / static_cast<double>(kPerDegree) + 90.0 + 1.0 / 36000.0;
    double dx = 20.0, dy = 10.0;
    static const char kBase[5] = {'A', '0', 'A', '0', 'a'};
    static const int kCells[5] = {18, 10, 24, 10, 24};
    int n = 0;
    // Each step subtracts the cell it chose and goes on with the rest in smaller cells. For 52
    // north, 13 east, x is about 193 and y about 142: cells 9 and 14 give JO, the rests 13 and 2
    // give 62, and the full text is JO62MA00aa.
    for (int step = 0; step < 5; ++step) {
        int i = static_cast<int>(std::trunc(x / dx));
        int j = static_cast<int>(std::trunc(y / dy));
        if (i >= kCells[step]) i = kCells[step] - 1;
        if (j >= kCells[step]) j = kCells[step] - 1;
        if (i < 0) i = 0;
        if (j < 0) j = 0;
        x -= i * dx;
        y -= j * dy;
        dest[n++] = static_cast<char>(kBase[step] + i);
        dest[n++] = static_cast<char>(kBase[step] + j);
        const double shrink = (step == 0 || step == 2) ? 0.1 : 1.0 / 24.0;
        dx *= shrink;
        dy *= shrink;
    }
    dest[n] = '\0';
}

// --- The parser ---

struct Scanner {
    const unsigned char* s;
    int n;
    int i;

    int At(int k) const { return (k >= 0 && k < n) ? s[k] : 0; }
    int Cur() const { return At(i); }
    static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
    void SkipBlanks()
    {
        while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    }
    // A degree sign: 0xB0 (Latin-1), 0xF8 (DOS code pages) or the UTF-8 pair C2 B0. Its length.
    int DegreeSign() const
    {
        if (Cur() == 0xB0 || Cur() == 0xF8) return 1;
        if (Cur() == 0xC2 && At(i + 1) == 0xB0) return 2;
        return 0;
    }

    // Reads an optional sign, digits and a fraction after a point or comma. Without any digits the
    // result is 0.0, which is how missing minutes count as zero.
    double Number()
    {
        SkipBlanks();
        if (i >= n) return 0.0;
        bool negative = false;
        if (Cur() == '-' || Cur() == '+') {
            negative = Cur() == '-';
            ++i;
        }
        double v = 0.0;
        while (i < n && IsDigit(Cur())) v = v * 10.0 + (s[i++] - '0');
        if (Cur() == '.' || Cur() == ',') {
            ++i;
            double w = 0.1;
            while (i < n && IsDigit(Cur())) {
                v += (s[i++] - '0') * w;
                w *= 0.1;
            }
        }
        return negative ? -v : v;
    }

    // Without a degree sign the number is plain decimal degrees. With one, minutes follow, and
    // seconds are read only if a ' closes the minutes: 51°30'36" gives 51 + 0.5 + 0.01 = 51.51.
    double Angle()
    {
        double v = Number();
        if (const int deg = DegreeSign(); deg > 0) {
            i += deg;
            v += Number() / 60.0;
            if (Cur() == '\'') {
                ++i;
                v += Number() / 3600.0;
                if (Cur() == '"') ++i;
            }
        }
        return v;
    }
};

bool IsOneOf(int c, const char* set)
{
    // strchr also finds the terminator of set, so without the test for 0 the end of the text would
    // pass as a letter.
    return c != 0 && std::strchr(set, c) != nullptr;
}

int ToUnits(double degrees)
{
    // Through radians and back, truncated toward zero, as positions are stored.
    const double radians = degrees * M_PI / 180.0;
    const double units = std::trunc(radians * 180.0 / M_PI * kPerDegree);
    // Text can hold any number: keep it inside what the unit can hold.
    if (!(units > -2147483647.0)) return -2147483647;
    // The limit tests are written negated so that a NaN is caught as well, by the first one;
    // converting a value outside int would be undefined.
    if (!(units < 2147483647.0)) return 2147483647;
    return static_cast<int>(units);
}

// The scanner comes by value, so the caller's does not move. Pairs are read from coarse to fine
// until one does not fit, and what follows is ignored. Both letters of a pair must have the same
// case.
bool ParseLocator(Scanner sc, double* latDeg, double* lonDeg)
{
    sc.SkipBlanks();
    const int a = sc.Cur(), b = sc.At(sc.i + 1);
    int base = 0;
    if (a >= 'A' && a <= 'R' && b >= 'A' && b <= 'R') base = 'A';
    else if (a >= 'a' && a <= 'r' && b >= 'a' && b <= 'r') base = 'a';
    else return false;
    double lon = (a - base) * 20.0 - 180.0;
    double lat = (b - base) * 10.0 - 90.0;
    sc.i += 2;
    // Offsets to the middle of the cell reached so far, replaced at each finer level. JO62 gives 0
    // + 12 + 1 = 13 east and 50 + 2 + 0.5 = 52.5 north.
    double addLon = 10.0, addLat = 5.0;
    if (Scanner::IsDigit(sc.Cur()) && Scanner::IsDigit(sc.At(sc.i + 1))) {
        lon += (sc.Cur() - '0') * 2.0;
        lat += (sc.At(sc.i + 1) - '0') * 1.0;
        sc.i += 2;
        addLon = 1.0;
        addLat = 0.5;
        const int c = sc.Cur(), d = sc.At(sc.i + 1);
        int sub = 0;
        if (c >= 'A' && c <= 'X' && d >= 'A' && d <= 'X') sub = 'A';
        else if (c >= 'a' && c <= 'x' && d >= 'a' && d <= 'x') sub = 'a';
        if (sub != 0) {
            lon += (c - sub) * 2.0 / 24.0;
            lat += (d - sub) * 1.0 / 24.0;
            sc.i += 2;
            addLon = 1.0 / 24.0;
            addLat = 1.0 / 48.0;
            if (Scanner::IsDigit(sc.Cur()) && Scanner::IsDigit(sc.At(sc.i + 1))) {
                lon += (sc.Cur() - '0') * 2.0 / 240.0;
                lat += (sc.At(sc.i + 1) - '0') * 1.0 / 240.0;
                addLon = 0.0;  // the south-west corner of the finest cell
                addLat = 0.0;
            }
        }
    }
    *lonDeg = lon + addLon;
    *latDeg = lat + addLat;
    return true;
}

}  // namespace

void GPS_SplitPosition(int value, int* degrees, int* minutes, int* seconds, int* tenths)
{
    // The 5 units are added before anything is split, so a carry runs through all parts: 359995
    // becomes 1 degree 0 minutes 0.0 seconds, not 59 minutes 60 seconds. 1234567 gives 3, 25, 45
    // and 7.
    const int64_t v = (value < 0 ? -static_cast<int64_t>(value) : value) + 5;
    // Degrees as they are: 180 degrees east or west prints 180, not 000.
    if (degrees != nullptr) *degrees = static_cast<int>(v / kPerDegree);
    const int r = static_cast<int>(v % kPerDegree);
    if (minutes != nullptr) *minutes = (r / 6000) % 60;
    const int r2 = r % 6000;
    if (seconds != nullptr) *seconds = (r2 / 100) % 60;
    if (tenths != nullptr) *tenths = ((r2 % 100) / 10) % 10;
}

void GPS_FormatPosition(char* dest, unsigned char format, int lat, int lon)
{
    if (dest == nullptr) return;
    dest[0] = '\0';
    const int code = format & 0x0F;
    if (code == GPS_POS_MAIDENHEAD) {
        FormatLocator(dest, lat, lon);
        return;
    }
    const int f = code > GPS_POS_MAIDENHEAD ? GPS_POS_DMS_TENTHS : code;
    AppendCoordinate(dest, GPS_POSITION_TEXT_SIZE, f, lat, true);
    AppendCoordinate(dest, GPS_POSITION_TEXT_SIZE, f, lon, false);
}

int GPS_ParsePosition(const char* text, int* startIndex, int* lat, int* lon)
{
    if (text == nullptr) return 0;
    const int length = static_cast<int>(std::strlen(text));
    const int start = startIndex != nullptr ? *startIndex : 0;
    if (start < 0 || start > length) return 0;
    Scanner sc{reinterpret_cast<const unsigned char*>(text), length, start};
    bool haveLat = false, haveLon = false;
    double latDeg = 0.0, lonDeg = 0.0;
    // Each round takes at most one coordinate, so the two can come in either order, and the loop
    // ends early once both are known.
    for (int round = 0; round < 2 && !(haveLat && haveLon); ++round) {
        sc.SkipBlanks();
        const int c = sc.Cur();
        const int remaining = length - sc.i;
        // The digit required after the letter keeps locators such as EN12 out of the letter-first
        // branches.
        if (remaining >= 2 && IsOneOf(c, "NnSs") && Scanner::IsDigit(sc.At(sc.i + 1))) {
            ++sc.i;
            latDeg = sc.Angle();
            if (c == 'S' || c == 's') latDeg = -latDeg;
            haveLat = true;
        } else if (remaining >= 3 && IsOneOf(c, "EeOoWw") && Scanner::IsDigit(sc.At(sc.i + 1))) {
            ++sc.i;
            lonDeg = sc.Angle();
            if (c == 'W' || c == 'w') lonDeg = -lonDeg;
            haveLon = true;
        } else if (Scanner::IsDigit(c)) {
            const int begin = sc.i;
            const double a = sc.Number();
            const int c2 = sc.Cur();
            // A letter between two numbers separates degrees from minutes: 51N30 gives 51 + 30/60
            // = 51.5.
            if (IsOneOf(c2, "EeOoWw")) {
                ++sc.i;
                lonDeg = a + sc.Number() / 60.0;
                if (c2 == 'W' || c2 == 'w') lonDeg = -lonDeg;
                haveLon = true;
            } else if (IsOneOf(c2, "NnSs")) {
                ++sc.i;
                latDeg = a + sc.Number() / 60.0;
                if (c2 == 'S' || c2 == 's') latDeg = -latDeg;
                haveLat = true;
            } else if (sc.DegreeSign() > 0 || c2 == '.') {
                sc.i = begin;
                const double angle = sc.Angle();
                const int h = sc.Cur();
                if (sc.i < length) ++sc.i;
                if (h == 'N' || h == 'n') {
                    latDeg = angle;
                    haveLat = true;
                } else if (h == 'S' || h == 's') {
                    latDeg = -angle;
                    haveLat = true;
                } else if (h == 'E' || h == 'e' || h == 'O') {
                    lonDeg = angle;
                    haveLon = true;
                } else if (h == 'W' || h == 'w') {
                    lonDeg = -angle;
                    haveLon = true;
                }
            }
        }
        if (sc.i >= length) break;
        if (sc.Cur() == '/' && (haveLat || haveLon)) ++sc.i;
    }
    // Also reached with one coordinate found. The locator is tried from the original start, and if
    // it fits it replaces that coordinate; otherwise the single one is kept.
    if (!(haveLat && haveLon)) {
        double la = 0.0, lo = 0.0;
        if (ParseLocator(Scanner{reinterpret_cast<const unsigned char*>(text), length, start}, &la, &lo)) {
            latDeg = la;
            lonDeg = lo;
            haveLat = haveLon = true;
        }
    }
    // A null output is skipped, but its coordinate still counts in the result.
    if (haveLat && lat != nullptr) *lat = ToUnits(latDeg);
    if (haveLon && lon != nullptr) *lon = ToUnits(lonDeg);
    return (haveLat ? 1 : 0) + (haveLon ? 1 : 0);
}
