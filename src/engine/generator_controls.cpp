// The arithmetic behind the generator window's controls.
#include "engine/generator_controls.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "engine/sound_module.h"

namespace {

// Converts between what the generator window's controls show and the numbers behind them:
// frequencies, periods, slider positions, level texts and waveform pixels. Apart from the line
// drawing, which writes into the shared arbitrary waveform table, each function depends on its
// arguments alone. Out-of-range results are clamped while still doubles, and conditions are
// written as !(p > 0.0) so that NaN takes the fallback branch.
constexpr double kNoPeriod = 99999.0;

// A whole decimal number with an optional sign and blanks around it that fits 32 bits.
bool ParsePlainInt(const char* text, long* value)
{
    if (text == nullptr) return false;
    while (*text == ' ') ++text;
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    // strtol would skip a tab or other white space itself; asking for a digit here lets only
    // blanks through and guarantees that something is converted.
    if (*p < '0' || *p > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // errno catches the overflow where long has 32 bits, the comparisons where it has 64. *value
    // stays untouched on failure.
    if (errno != 0 || v < -2147483647L - 1 || v > 2147483647L) return false;
    while (*end == ' ') ++end;
    if (*end != '\0') return false;
    *value = v;
    return true;
}

}  // namespace

double GENERATOR_FreqToUnitValue(double f, bool period)
{
    if (!period) return f;
    return f == 0.0 ? kNoPeriod : 1.0 / f;
}

double GENERATOR_UnitValueToFreq(double v, bool period)
{
    if (!period) return v;
    if (v == kNoPeriod) return 0.0;
    return v == 0.0 ? kNoPeriod : 1.0 / v;
}

int GENERATOR_FreqToSliderPosition(double f, double fmin, double fmax, int max)
{
    if (!(fmax - fmin > 0.0)) return 0;
    // 500 Hz in 0..2000 on a slider 0..100 gives 500 * 100 / 2000 = 25.
    const double p = std::trunc((f - fmin) * max / (fmax - fmin));
    if (!(p > 0.0)) return 0;  // also NaN
    return p >= max ? max : static_cast<int>(p);
}

double GENERATOR_SliderPositionToFreq(int position, double fmin, double fmax, int max)
{
    return fmin + (fmax - fmin) * position / std::max(max, 1);
}

double GENERATOR_SliderMinFreq(bool iqOutput, double fftInputRate)
{
    return iqOutput ? -fftInputRate / 2.0 : 0.0;
}

double GENERATOR_SliderMaxFreq(double fftInputRate)
{
    return fftInputRate / 2.0;
}

T_GenRangeResult GENERATOR_CheckSliderRange(double value, bool isMax, double other, double lowLimit,
                                            double highLimit)
{
    T_GenRangeResult r{value, T_GenRangeColour::Normal};
    if (value < lowLimit) {
        r.Value = lowLimit;
        r.Colour = T_GenRangeColour::OutOfLimits;
    } else if (value > highLimit) {
        r.Value = highLimit;
        r.Colour = T_GenRangeColour::OutOfLimits;
    }
    // Tested against the clamped value, so Crossed wins over OutOfLimits; equal ends and NaN count
    // as crossed too.
    const bool crossed = isMax ? !(r.Value > other) : !(r.Value < other);
    if (crossed) r.Colour = T_GenRangeColour::Crossed;
    return r;
}

int GENERATOR_SliderMaxPosition(double fmax)
{
    const double p = std::trunc(fmax * 10.0);
    if (!(p > 0.0)) return 0;
    return p >= 2147483647.0 ? 2147483647 : static_cast<int>(p);
}

double GENERATOR_LevelTextToAmplitude(const char* text)
{
    long dB = 0;
    // Empty or non-integer text such as "-3.5" becomes -40 dB, an amplitude of 0.01; "-20" gives
    // 0.1.
    if (!ParsePlainInt(text, &dB)) dB = -40;
    return std::pow(10.0, static_cast<double>(dB) / 20.0);
}

double GENERATOR_NoiseTextToLevel(const char* text, double current)
{
    long level = 0;
    if (ParsePlainInt(text, &level)) return static_cast<double>(level);
    if (!(std::fabs(current) < 2147483648.0)) return current;
    return std::trunc(current);
}

int GENERATOR_WaveformValueToY(float value, int h)
{
    const int half = h / 2;
    // With h = 100, the value 1 lands on row 0, 0 on row 50, and -1 on row 100, which is clamped
    // to 99.
    const double y = std::trunc(half - half * static_cast<double>(value));
    if (!(y > 0.0)) return 0;
    return y > h - 1 ? std::max(h - 1, 0) : static_cast<int>(y);
}

void GENERATOR_DrawWaveformLine(int x1, int y1, int x2, int y2, int w, int h)
{
    if (w <= 8 || h <= 8) return;
    if (SOUND_ArbitraryWaveformLength <= 0) SOUND_ClearArbitraryWaveform(1024);
    const int n = std::min<int>(SOUND_ArbitraryWaveformLength, 1024);
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const long i0 = static_cast<long>(x1) * (n - 1) / (w - 1);
    // The end is one entry before the next pixel's start, so neighbouring pixels leave no gap:
    // with w = 512 and 1024 entries, pixel 0 covers entries 0 and 1, pixel 1 starts at 2.
    const long i1 = static_cast<long>(x2 + 1) * (n - 1) / (w - 1) - 1;
    const double va = 1.0 - 2.0 * y1 / (h - 1);
    const double vb = 1.0 - 2.0 * y2 / (h - 1);
    for (long i = i0; i <= i1; ++i) {
        // At the right edge i1 can reach n (1024 in that example), hence the bounds check.
        if (i < 0 || i >= n) continue;
        const double o = i0 == i1 ? 0.0 : static_cast<double>(i - i0) / static_cast<double>(i1 - i0);
        SOUND_ArbitraryWaveform[i] = static_cast<float>((1.0 - o) * va + o * vb);
    }
}
