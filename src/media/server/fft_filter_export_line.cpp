// One line of the periodic FFT export.
#include "media/server/fft_filter_export_line.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "config/color_df_settings.h"
#include "util/date_time.h"
#include "util/memory.h"
#include "util/units.h"

namespace {

// The text being built in its fixed buffer.
class Line {
public:
    // The buffer is borrowed, not owned, and size counts the terminator, so it must be at least 1.
    Line(char* buffer, int size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }
    // Appends a field and the separator.
    void Field(char separator, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        // Every field leaves its separator behind it, so callers need not know which field is the
        // last; EndLine takes the final one away.
        va_list args;
        va_start(args, format);
        AppendV(format, args);
        va_end(args);
        Append("%c", separator);
    }
    void Text(const char* text) { Append("%s", text); }
    // The margin of 32 bytes is wider than the 18 characters of the notice that is written when a
    // line gets too long.
    bool NearEnd() const { return used_ >= size_ - 32; }
    void EndLine()
    {
        // Stepping back one character lets CR LF overwrite the separator of the last field. An
        // empty line has none to remove.
        if (used_ > 0) --used_;  // the last separator
        buffer_[used_] = '\0';
        Append("\r\n");
    }
    int Length() const { return used_; }

private:
    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        AppendV(format, args);
        va_end(args);
    }
    void AppendV(const char* format, va_list args)
    {
        // The last byte is kept for the terminator; once the text reaches it, further appends do
        // nothing.
        if (used_ >= size_ - 1) return;
        const int n = std::vsnprintf(buffer_ + used_, static_cast<size_t>(size_ - used_), format, args);
        // vsnprintf returns the length it would have needed, not what it stored. With size 300 and
        // 295 used, a field of 8 characters does not fit in the 5 bytes left, so used_ becomes
        // 299, the place of the terminator.
        if (n > 0) used_ = n < size_ - used_ ? used_ + n : size_ - 1;
    }
    char* buffer_;
    int size_;
    int used_ = 0;
};

// The bin data follows the record's header directly in the same memory block, so the header size
// must match the record's layout.
const uint8_t* Bins(const T_SPECTRUM* s)
{
    return reinterpret_cast<const uint8_t*>(s) + SPECTRUM_HEADER_SIZE;
}

float FloatAt(const T_SPECTRUM* s, size_t offset)
{
    float v;
    // Copying the bytes avoids reading a float through a pointer of another type or an unaligned
    // address.
    std::memcpy(&v, Bins(s) + offset, sizeof v);
    return v;
}

int16_t ShortAt(const T_SPECTRUM* s, size_t offset)
{
    int16_t v;
    std::memcpy(&v, Bins(s) + offset, sizeof v);
    return v;
}

// The bin's values: value (or imaginary part), real part, azimuth and elevation in tenths.
struct BinValues {
    float re = 0.0f, value = 0.0f;
    int16_t azimuth = 0, elevation = 0;
};

BinValues ReadBin(const T_SPECTRUM* s, int comps, int i)
{
    BinValues v;
    // A bin outside the spectrum reads as zeros. When b has fewer bins than a, its columns are
    // thus still filled and the line keeps its width.
    if (s == nullptr || i < 0 || i >= s->iNrOfBins) return v;
    const size_t at = static_cast<size_t>(i);
    // One component takes 4 bytes per bin, the other two layouts take 8. With four components, bin
    // 3 has its value at byte 24, its azimuth at 28 and its elevation at 30.
    if (comps == 1) {
        v.value = FloatAt(s, at * 4);
    } else if (comps == 2) {
        v.re = FloatAt(s, at * 8);
        v.value = FloatAt(s, at * 8 + 4);
    } else {
        v.value = FloatAt(s, at * 8);
        v.azimuth = ShortAt(s, at * 8 + 4);
        v.elevation = ShortAt(s, at * 8 + 6);
    }
    return v;
}

// Truncates toward zero, so -72.38 with factor 10 gives -723. The limits lie just inside a 64-bit
// long; anything beyond them, and NaN through the negated test, becomes 0 because such a cast
// would be undefined.
long Scaled(double v, double factor)
{
    const double x = v * factor;
    if (!(x > -9.2e18 && x < 9.2e18)) return 0;
    return static_cast<long>(x);
}

}  // namespace

// Settles the bin range and the buffer size first, then walks the same loop for titles and for
// values. Any column added or left out must change in both branches, or the headings no longer
// stand above their values.
int FFTFILT_SpectrumToText(int flags, const T_SPECTRUM* a, const T_SPECTRUM* b, int noLeadingColumns,
                           char separator, int maxBins, double startHz, const char* timeFormat, char** text,
                           int* length)
{
    // Cleared before the first check, so that every early return leaves the caller with no buffer
    // and length 0.
    if (text != nullptr) *text = nullptr;
    if (length != nullptr) *length = 0;
    if (a == nullptr || text == nullptr) return 0;
    const int comps = a->iCompsPerBin;
    if ((comps != 1 && comps != 2 && comps != 4) || !(a->dblBinWidth_Hz > 0.0)) return 0;
    if (b != nullptr && b->iCompsPerBin != comps) b = nullptr;  // another kind cannot stand beside it
    const bool titles = (flags & FFTFILT_TEXT_TITLES) != 0;
    const bool integers = (flags & FFTFILT_TEXT_INTEGERS) != 0;

    // The start frequency becomes a bin index, rounded down: with offset 0 and a width of 2.5, 101
    // Hz gives 40.4 and so bin 40. A start below the offset, or NaN, gives bin 0, and huge values
    // are capped before the cast to int.
    const double first = (startHz - a->dblFreqOffset_Hz) / a->dblBinWidth_Hz;
    const int f = first > 0.0 ? (first < 2147483647.0 ? static_cast<int>(first) : 2147483647) : 0;
    // Computed in 64 bits because f may already be the largest int. With f = 40, maxBins = 20 and
    // 50 bins in the spectrum, 59 is wanted, last becomes 49 and 10 bins remain.
    const long long lastWanted = static_cast<long long>(f) + maxBins - 1;
    const int last = lastWanted < a->iNrOfBins - 1 ? static_cast<int>(lastWanted) : a->iNrOfBins - 1;
    const long long bins = static_cast<long long>(last) - f + 1 < maxBins ? static_cast<long long>(last) - f + 1 : maxBins;
    // Bytes allowed per value with its separator. "-1.2345E+01" has 11 characters, 12 with the
    // separator, and so fits into 13. Two spectra of one component and 10 bins need 2 * 9 * 10 =
    // 180 bytes, plus 256 for the leading columns and the line end.
    const int perValue = comps == 1 ? 9 : 13;
    long long size = (b != nullptr ? 2 : 1) * perValue * bins;
    if (comps != 1) size *= 2;
    // An empty range ends here, before anything is allocated: a start beyond the last bin, or
    // maxBins of 0 or less.
    if (size <= 0) return 0;
    size += 256;
    if (size > 0x7FFFFFFF) return 0;
    char* buffer = static_cast<char*>(UTL_NamedMalloc("Fft2Txt", static_cast<int32_t>(size)));
    if (buffer == nullptr) return 0;
    Line line(buffer, static_cast<int>(size));
    const char* valueFormat = comps == 1 ? "%5.1lf" : "%.4lE";
    const int unit = a->iScaleUnit;
    // True for the unit codes 8 to 15: 12 & 0x18 is 8, while 16 & 0x18 is 16. It selects the
    // factor for integer values and the column title.
    const bool decibels = (unit & 0x18) == 8;
    const bool elevation = ColorDFConfig.AntennaSetup != CDF_ANTENNA_TWO_LOOPS;

    if (timeFormat != nullptr && timeFormat[0] != '\0') {
        // The title line shows the format string itself as the heading of the time column.
        if (titles) {
            line.Field(separator, "%s", timeFormat);
        } else {
            char when[128];
            UTL_FormatDateTime(timeFormat, a->dblUnixTime, when, sizeof when);
            line.Field(separator, "%s", when);
        }
    }
    if (noLeadingColumns == 0) {
        // The frequency of the first bin really written, not the one asked for: 101 Hz in the
        // example of bin 40 above becomes 100 Hz.
        const double f1 = f * a->dblBinWidth_Hz + a->dblFreqOffset_Hz;
        if (titles) {
            line.Field(separator, "%s", integers ? "BW_mHz" : "BW_Hz");
            line.Field(separator, "%s", integers ? "F1_mHz" : "F1_Hz");
        } else if (integers) {
            line.Field(separator, "%ld", Scaled(a->dblBinWidth_Hz, 1000.0));
            line.Field(separator, "%d", static_cast<int>(Scaled(f1, 1000.0)));
        } else {
            line.Field(separator, "%5.4lf", a->dblBinWidth_Hz);
            line.Field(separator, "%5.4lf", f1);
        }
    }
    // Bins are numbered from 0 in the titles through r, wherever the range starts, so bin 40 may
    // stand under number 0.
    for (int i = f, r = 0; i <= last; ++i, ++r) {
        for (int which = 0; which < (b != nullptr ? 2 : 1); ++which) {
            // Checked before each spectrum's share of a bin. The shortened line is still a result:
            // the buffer passes to the caller, who must free it as usual.
            if (line.NearEnd()) {
                line.Text("[LINE TOO LONG!]\r\n");
                *text = buffer;
                if (length != nullptr) *length = line.Length();
                return line.Length();
            }
            const T_SPECTRUM* s = which == 0 ? a : b;
            const char* suffix = b == nullptr ? "" : (which == 0 ? "a" : "b");
            const BinValues v = ReadBin(s, comps, i);
            // For complex bins the value field holds the imaginary part, so the real part is
            // written first as a column of its own.
            if (comps == 2) {
                if (titles) {
                    line.Field(separator, "Re%d%s", r, suffix);
                } else if (integers) {
                    line.Field(separator, "%ld", Scaled(v.re, 1e6));
                } else {
                    line.Field(separator, valueFormat, static_cast<double>(v.re));
                }
            }
            if (titles) {
                if (comps == 2) {
                    line.Field(separator, "Im%d%s", r, suffix);
                } else if (!integers || !decibels) {
                    line.Field(separator, "%s%d%s", UTL_UnitName(unit, 0), r, suffix);
                } else {
                    line.Field(separator, "ampl%d%s", r, suffix);
                }
            } else if (integers) {
                // Decibels become tenths, so -72.5 gives -725; other units become millionths.
                // Integer decibel columns are titled "ampl" rather than with the unit's name, as
                // they do not hold whole units.
                line.Field(separator, "%ld", Scaled(v.value, decibels ? 10.0 : 1e6));
            } else {
                line.Field(separator, valueFormat, static_cast<double>(v.value));
            }
            if (comps == 4) {
                if (titles) {
                    line.Field(separator, "azim%d%s", r, suffix);
                    if (elevation) line.Field(separator, "elev%d%s", r, suffix);
                } else if (integers) {
                    // The angles are stored in tenths already, so integers go out unchanged, while
                    // the floating-point form turns 1234 into 123.4.
                    line.Field(separator, "%d", v.azimuth);
                    if (elevation) line.Field(separator, "%d", v.elevation);
                } else {
                    line.Field(separator, "%5.1lf", v.azimuth * 0.1);
                    if (elevation) line.Field(separator, "%5.1lf", v.elevation * 0.1);
                }
            }
        }
    }
    line.EndLine();
    *text = buffer;
    if (length != nullptr) *length = line.Length();
    return line.Length();
}
