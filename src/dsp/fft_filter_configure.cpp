// Configuring one FFT filter block from the settings and response record its owner hands it.
#include "dsp/fft_filter_configure.h"

#include <cmath>

namespace {

// The negated comparison also catches NaN, so NaN, infinities and values beyond the int range give
// 0 instead of an undefined cast.
int Truncate(double v)
{
    if (!(std::fabs(v) < 2147483647.0)) return 0;
    return static_cast<int>(v);
}

// The raised-sine transition over 2s+1 points, 0.5 on the edge.
float Transition(int d, int s)
{
    // Needs s > 0, as it divides by s; d = -s gives 0 and d = s gives 1.
    return static_cast<float>((std::sin(d * M_PI / (2.0 * s)) + 1.0) * 0.5);
}

// Turns the record's frequencies into bins, then writes ResponseRe point by point. At 48000 Hz
// real input and 4096 FFT points, centre 3000, bandwidth 1500 and slope 375 Hz give c = 256, h =
// 64, s = 16: a bandpass with edges at bins 192 and 320.
void DesignResponse(T_FftFilterResponse& r, double rate, double binWidth, bool complex)
{
    const int length = r.NumPoints;
    int c, h, s;
    if (rate > 0.0) {
        const double f0 = complex ? -rate / 2.0 : 0.0;
        c = Truncate((r.CenterFreq - f0) / binWidth);
        h = Truncate(0.5 * r.Bandwidth / binWidth);
        s = Truncate(0.5 * r.SlopeWidth / binWidth);
    } else {
        // 1024 points give 256, 64 and 16; below 64 points s is 0 and the edges are hard.
        c = length / 4;
        h = length / 16;
        s = length / 64;
    }
    const int type = r.FilterType;
    // Other types, custom included, keep the curve already in the record.
    if (type < 1 || type > 4) return;
    for (int i = 0; i < length; ++i) {
        float v;
        int d;
        if (type == 1) {
            v = i < c ? 1.0f : 0.0f;
            d = c - i;
        } else if (type == 2) {
            v = i < c ? 0.0f : 1.0f;
            d = i - c;
        } else if (i < c) {
            d = i - (c - h);
            v = i > c - h ? 1.0f : 0.0f;
        } else {
            d = (c + h) - i;
            v = i < c + h ? 1.0f : 0.0f;
        }
        // d grows towards the passband on both edges, so one formula serves both. If h < s, the
        // peak stays below 1: h = 8, s = 16 gives about 0.85 at c.
        if (s > 0 && d >= -s && d <= s) v = Transition(d, s);
        // Band reject is designed as a bandpass and complemented here.
        r.ResponseRe[i] = type == 4 ? 1.0f - v : v;
    }
}

}  // namespace

void FFTFILT_ApplyNotchSettings(CFftFilter& f, const T_FftFilterConfig& s)
{
    const int32_t flags[5] = {s.FftANotchRangeFlags1, s.FftANotchRangeFlags2, s.FftANotchRangeFlags3,
                              s.FftANotchRangeFlags4, s.FftANotchRangeFlags5};
    const double starts[5] = {s.FftANotchFreqRangeStart, s.FftANotchFreqRangeStart2, s.FftANotchFreqRangeStart3,
                              s.FftANotchFreqRangeStart4, s.FftANotchFreqRangeStart5};
    const double ends[5] = {s.FftANotchFreqRangeEnd, s.FftANotchFreqRangeEnd2, s.FftANotchFreqRangeEnd3,
                            s.FftANotchFreqRangeEnd4, s.FftANotchFreqRangeEnd5};
    // The index pairs each limit's flags with its own start and end.
    for (int r = 0; r < FFTF_NUM_NOTCH_RANGES; ++r) {
        f.NotchRanges[r] = {static_cast<uint32_t>(flags[r]), starts[r], ends[r]};
    }
    f.NotchSpeed = static_cast<float>(s.FftANotchSpeed);
    f.NotchWidth = static_cast<float>(s.FftANotchWidth);
    f.NotchTransition = s.FftANotchTransitionWidth;
    f.NotchRegion = static_cast<float>(s.FftANRegionWidth);
    f.NotchThresholdDb = static_cast<float>(s.FftANotchThrsh);
    f.NotchBurstDb = static_cast<float>(s.FftANotchBurstReject);
    f.CombLines = s.FftANotchNumCombLines;
    f.CombSpacing = s.FftANotchCombSpacing;
    f.DenoiserLevelDb = static_cast<float>(s.FftDenoiserLvl);
}

// Only the type is copied into the record; its frequencies, options and FFT size must be filled in
// beforehand.
void FFTFILT_ConfigureBlock(CFftFilter& f, int k, const T_FftFilterConfig& s, T_FftFilterResponse& r, double rate)
{
    f.SetChannelIndex(k);
    f.SetSampleRate(rate);
    f.SetOptions(static_cast<uint32_t>(s.FftFilterOptions));
    f.SetDecimation(s.DecimateOutputSRateBy);

    r.FilterType = s.FftFilterType;
    const bool complex = (r.Options & (FFTF_OPT_IQ_INPUT | FFTF_OPT_IQ_OUTPUT)) != 0;
    const double binWidth = r.FftSize > 0 ? rate / r.FftSize : 0.0;
    // Clamped before the design, which writes NumPoints values.
    if (r.NumPoints < 32) r.NumPoints = 32;
    if (r.NumPoints > FFTFILT_MAX_RESPONSE_POINTS) r.NumPoints = FFTFILT_MAX_RESPONSE_POINTS;
    // A bin width of 0 is passed on as rate 0, which avoids dividing by it.
    DesignResponse(r, binWidth > 0.0 ? rate : 0.0, binWidth, complex);

    f.SetResponse(r.ResponseRe, r.NumPoints);
    if ((s.FftFilterOptions & FFTF_OPT_LIMITER) != 0) f.SetLimiterCurve(r.LimiterThrsh, r.NumPoints);
    f.PluginBlock.CallMode = s.When2CallPlugin;
    FFTFILT_ApplyNotchSettings(f, s);
    f.SetFreqShift(r.FreqShift);
    f.SetInversionRange(s.FftInvertFrom, s.FftInvertTo);
    f.NotchStartFrames = 2;
}
