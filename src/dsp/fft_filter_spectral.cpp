// The FFT filter's operations on each block's spectrum: special ranges (shifters and gain
// ramps), frequency shift, band inversion, frequency-selective limiter, automatic notch with
// comb lines, denoiser; their setters and the notch queries of the filter window and graph.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/fft_filter.h"
#include "util/memory.h"

namespace {

// Changes one block's spectrum in place, in BlockRe and BlockIm, and keeps the settings that
// control this. Shifts, ramps and limits act directly on the bins, while the notch averages power
// across blocks, finds bins that stand out from their neighbours, and builds a gain curve that it
// applies at the end. The setters for special ranges and the limiter curve suspend block
// processing while they write. The limiter, denoiser and notch share one full-scale reference,
// ValueRange * FftSize / 4.
int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Setters (main thread)

int CFftFilter::SetSpecialRange(int k, uint32_t type, double f1, double f2, double p1, double p2,
                                double p3, double p4)
{
    if (k < 0 || k >= FFTF_NUM_SPECIAL_RANGES) return 0;
    int wasReady = 0;
    Suspend(&wasReady);
    SpecialRanges[k] = {type, f1, f2, {p1, p2, p3, p4}};
    Ready.store(wasReady);
    return 1;
}

int CFftFilter::SetFreqShift(double hz)
{
    if (SampleRate <= 0.0) return 0;
    ShiftBins = FreqDiffToBins(hz);
    return 1;
}

int CFftFilter::SetInversionRange(double fromHz, double toHz)
{
    InvertFrom = fromHz;
    InvertTo = toHz;
    return 1;
}

int CFftFilter::SetLimiterCurve(const float* curve, int count)
{
    if (count > FFTF_MAX_LIMITER_POINTS) count = FFTF_MAX_LIMITER_POINTS;
    // The curve's values change only while no block runs.
    int wasReady = 0;
    Suspend(&wasReady);
    if (LimiterLen < count) {
        if (LimiterCurve != nullptr) UTL_free(LimiterCurve);
        LimiterCurve = static_cast<float*>(UTL_NamedMalloc("FftFiltT", count * static_cast<int32_t>(sizeof(float))));
        if (LimiterCurve != nullptr) {
            std::memset(LimiterCurve, 0, static_cast<size_t>(count) * sizeof(float));
            LimiterLen = count;
        } else {
            // Length 0 makes ApplyLimiter leave the spectrum unchanged without touching the null
            // curve.
            LimiterLen = 0;
        }
    }
    int result = 0;
    if (LimiterCurve != nullptr && curve != nullptr && count > 0) {
        // Relative amplitudes become squared bin amplitudes, so ApplyLimiter can compare powers
        // without a root. With ValueRange 1 and FftSize 4096 the scale is 1024, and 0.5 is stored
        // as 512 squared, 262144.
        const double scale = static_cast<double>(ValueRange) * FftSize * 0.25;
        for (int j = 0; j < count; ++j) {
            const double a = curve[j] * scale;
            LimiterCurve[j] = static_cast<float>(a * a);
        }
        result = 1;
    }
    Ready.store(wasReady);
    return result;
}

int CFftFilter::GetNotchFlags(int bin) const
{
    if (Ready.load() == 0 || FftSize <= 0 || NotchFlags == nullptr || bin < 0 || bin >= FftSize) return 0;
    return NotchFlags[bin];
}

float CFftFilter::GetNotchAverage(int bin) const
{
    if (Ready.load() == 0 || FftSize <= 0 || NotchAverage == nullptr || bin < 0 || bin >= FftSize) return 0.0f;
    return NotchAverage[bin];
}

int CFftFilter::GetNotchAverageCurve(int* count, float** values) const
{
    if (Ready.load() == 0 || FftSize <= 0 || BlockRe == nullptr || NotchAverage == nullptr) return 0;
    if (count != nullptr) *count = FftSize;
    // Hands out the filter's own array, not a copy: the values go on changing as AutoNotch runs,
    // and the caller must not free it.
    if (values != nullptr) *values = NotchAverage;
    return 1;
}

int CFftFilter::GetNotchThresholdCurve(int* count, float** values) const
{
    if (Ready.load() == 0 || FftSize <= 0 || BlockRe == nullptr || NotchAverage == nullptr || NotchThreshold == nullptr) return 0;
    if (count != nullptr) *count = FftSize;
    if (values != nullptr) *values = NotchThreshold;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Operations (sound thread, inside the block step)

void CFftFilter::ShiftAndMix(int bins, int s1, int s2, int d, float gm, float gs, float gd)
{
    // Adds bins s1 to s2, times gm, to the bins d away, whose own content is first scaled by gd;
    // the source bins are then scaled by gs. A source whose target lies outside the spectrum, or
    // on bin 0, is still scaled.
    if (bins < 2) return;
    s1 = Clamp(s1, 0, bins - 1);
    s2 = Clamp(s2, 0, bins - 1);
    if (s2 < s1) std::swap(s1, s2);
    // An odd shift turns the phase of every second block: undo it there.
    if ((std::abs(d) & 1) != 0 && (BlockCounter & 1) != 0) gm = -gm;
    float* re = BlockRe;
    float* im = BlockIm;
    // The loop direction makes sure a source is read before it is overwritten as a target. For d =
    // -3, bin 8 writes into bin 5, which by then has been copied to bin 2 and scaled. An upward
    // shift needs the opposite order.
    if (d <= 0) {
        const int a = -d;
        for (int j = s1; j <= s2; ++j) {
            const int t = j - a;
            if (t > 0 && t < bins) {
                re[t] = gd * re[t] + gm * re[j];
                im[t] = gd * im[t] + gm * im[j];
            }
            re[j] *= gs;
            im[j] *= gs;
        }
    } else {
        for (int j = s2; j >= s1; --j) {
            const int t = j + d;
            if (t > 0 && t < bins) {
                re[t] = gd * re[t] + gm * re[j];
                im[t] = gd * im[t] + gm * im[j];
            }
            re[j] *= gs;
            im[j] *= gs;
        }
    }
}

void CFftFilter::RampGain(int bins, int s1, int s2, double p1, double p2)
{
    if (bins < 2) return;
    s1 = Clamp(s1, 0, bins - 1);
    s2 = Clamp(s2, 0, bins - 1);
    if (s2 < s1) std::swap(s1, s2);
    const float a = static_cast<float>(p1);
    const float b = static_cast<float>(p2);
    for (int j = s1; j <= s2; ++j) {
        // Gain runs linearly from p1 to p2: over bins 10 to 14 from 1 to 0, bin 11 gets 0.75. A
        // single bin takes the mean, which also avoids dividing by zero.
        const float c = s1 == s2 ? 0.5f : static_cast<float>(j - s1) / static_cast<float>(s2 - s1);
        const float g = (1.0f - c) * a + c * b;
        BlockRe[j] *= g;
        BlockIm[j] *= g;
    }
}

void CFftFilter::ApplySpecialRanges(int bins)
{
    // Ranges run in array order, so a later one works on what earlier ones left in the same bins.
    for (const T_FftSpecialRange& r : SpecialRanges) {
        switch (r.Type & 0x0F) {
            case FFTF_RANGE_SHIFTER:
                ShiftAndMix(bins, FreqToBin(r.F1), FreqToBin(r.F2), FreqDiffToBins(r.P[0]),
                            static_cast<float>(r.P[1]), static_cast<float>(r.P[2]), static_cast<float>(r.P[3]));
                break;
            case FFTF_RANGE_AMPLIFIER:
                RampGain(bins, FreqToBin(r.F1), FreqToBin(r.F2), r.P[0], r.P[1]);
                break;
            default:
                break;
        }
    }
}

void CFftFilter::InvertBand(int bins)
{
    if (bins < 1) return;
    const int a = Clamp(FreqToBin(InvertFrom), 0, bins - 1);
    const int b = Clamp(FreqToBin(InvertTo), 0, bins - 1);
    // Mirroring a band also needs the conjugate, hence the opposite signs. As with odd shifts, an
    // odd a + b, which has the parity of b - a, calls for a sign change in every second block.
    float sr = 1.0f, si = -1.0f;
    if (((b - a) & 1) != 0 && (BlockCounter & 1) != 0) {
        sr = -1.0f;
        si = 1.0f;
    }
    float* re = BlockRe;
    float* im = BlockIm;
    // Swaps pairs from the outside in: for 10 to 13, 10 with 13, then 11 with 12. A middle bin
    // meets itself and is just conjugated; a reversed range does nothing.
    for (int i = a, j = b; i <= j; ++i, --j) {
        const float ri = re[i], rj = re[j], ii = im[i], ij = im[j];
        re[j] = sr * ri;
        re[i] = sr * rj;
        im[j] = si * ii;
        im[i] = si * ij;
    }
}

void CFftFilter::ApplyLimiter(int bins)
{
    const int end = std::min(bins, LimiterLen);
    for (int j = 0; j < end; ++j) {
        const float p = BlockRe[j] * BlockRe[j] + BlockIm[j] * BlockIm[j];
        const float l = LimiterCurve[j];
        // A limit of zero mutes the bin; a bin above its limit is scaled down to it with its phase
        // unchanged. Power 400 against limit 100 gives r = 4 and a gain of 0.5.
        if (l > 0.0f && p > 0.0f) {
            const float r = p / l;
            if (r >= 1.0f) {
                const float s = 1.0f / std::sqrt(r);
                BlockRe[j] *= s;
                BlockIm[j] *= s;
            }
        } else {
            BlockRe[j] = BlockIm[j] = 0.0f;
        }
    }
}

void CFftFilter::ApplyDenoiser(int bins)
{
    const float t = static_cast<float>(std::pow(10.0, 0.05 * DenoiserLevelDb) * ValueRange * FftSize * 0.25);
    for (int j = 0; j < bins; ++j) {
        const float m = std::sqrt(BlockRe[j] * BlockRe[j] + BlockIm[j] * BlockIm[j]);
        if (m > 0.0f) {
            if (m - t < 0.0f) {
                BlockRe[j] = BlockIm[j] = 0.0f;
            } else {
                // Subtracts the threshold from the magnitude, so the output does not jump where a
                // bin crosses it: m = 5 with t = 1 leaves 4.
                const float g = (m - t) / m;
                BlockRe[j] *= g;
                BlockIm[j] *= g;
            }
        }
    }
}

// lo and hi must already lie within the arrays, since only the tapers check their bounds. Taking
// the minimum keeps the deeper of overlapping notches, so a later taper cannot reopen a bin set to
// 0.
void CFftFilter::SetNotch(int count, int lo, int hi, int taperLength, const float* taper)
{
    for (int j = lo; j <= hi; ++j) NotchGain[j] = 0.0f;
    for (int k = 0; k < taperLength; ++k) {
        const int below = lo - 1 - k;
        const int above = hi + 1 + k;
        if (below >= 0) NotchGain[below] = std::min(NotchGain[below], taper[k]);
        if (above < count && above < FftSize) NotchGain[above] = std::min(NotchGain[above], taper[k]);
    }
}

void CFftFilter::AutoNotch(int count)
{
    const int n = FftSize;
    const float a = NotchSpeed;
    const float b = 1.0f - a;
    const double w = GetBinWidth();
    int W = 2, R = 10;
    // Half widths in bins: a width of 100 at a rate of 48000 with 4096 points gives W = 4, a notch
    // of 9 bins. R must stay above zero because the neighbour mean divides by it.
    if (SampleRate > 0.0) {
        W = std::max(1, static_cast<int>(n * 0.5 * NotchWidth / SampleRate));
        R = std::max(2, static_cast<int>(n * 0.5 * NotchRegion / SampleRate));
    }
    const float kt = NotchThresholdDb > 0.0f ? static_cast<float>(std::pow(10.0, 0.1 * NotchThresholdDb)) : 8.0f;
    const float kb = NotchBurstDb > 0.0f ? static_cast<float>(std::pow(10.0, 0.1 * NotchBurstDb)) : 2.0f;
    const int taperLength = Clamp(NotchTransition, 0, 100);
    float taper[100];
    for (int k = 0; k < taperLength; ++k) {
        // Rises from the notch edge outwards; a length of 3 gives about 0.15, 0.5 and 0.85.
        taper[k] = static_cast<float>((1.0 - std::cos((k + 1) * 3.14159 / (taperLength + 1))) * 0.5);
    }

    int rangeLo[FFTF_NUM_NOTCH_RANGES] = {};
    int rangeHi[FFTF_NUM_NOTCH_RANGES] = {};
    bool enabled[FFTF_NUM_NOTCH_RANGES] = {};
    bool anyRange = false;
    int lo = 0, hi = count - 1;
    for (int r = 0; r < FFTF_NUM_NOTCH_RANGES; ++r) {
        if ((NotchRanges[r].Flags & 1) == 0) continue;
        enabled[r] = true;
        rangeLo[r] = Clamp(FreqToBin(NotchRanges[r].StartHz), 0, count - 1);
        rangeHi[r] = Clamp(FreqToBin(NotchRanges[r].EndHz), 0, count - 1);
        // lo and hi span the enabled ranges together with any gaps between them; the detection
        // loop skips bins in the gaps.
        if (!anyRange) {
            lo = rangeLo[r];
            hi = rangeHi[r];
            anyRange = true;
        } else {
            lo = std::min(lo, rangeLo[r]);
            hi = std::max(hi, rangeHi[r]);
        }
    }
    lo = Clamp(lo, 0, count - 1);
    hi = Clamp(hi, lo, count - 1);

    const double fullScale = static_cast<double>(n) * ValueRange * 0.25;
    const float scale = static_cast<float>(1.0 / (fullScale * fullScale));
    // Grown only when the bin count rises; a refused allocation leaves the notch off.
    if (NotchPowerLen < 2 * count) {
        if (NotchPower != nullptr) UTL_free(NotchPower);
        NotchPower = static_cast<float*>(UTL_NamedMalloc("ANotchPw", 2 * count * static_cast<int32_t>(sizeof(float))));
        NotchPowerLen = NotchPower != nullptr ? 2 * count : 0;
        if (NotchPower == nullptr) return;
    }
    double total = 0.0;
    for (int j = 0; j < count; ++j) {
        float p = 0.0f;
        if (j >= lo && j <= hi) p = BlockRe[j] * BlockRe[j] + BlockIm[j] * BlockIm[j];
        NotchPower[j] = p * scale;
        total += p;
    }
    const float totalF = static_cast<float>(total);
    if (NotchStartFrames > 0) {
        NotchTotalAvg = totalF;
    } else {
        NotchTotalAvg = b * NotchTotalAvg + a * totalF;
    }
    // A block whose total reaches kb times the average counts as a burst and stays out of the bin
    // averages. The total average has already taken it in, so a lasting rise is accepted in time:
    // with kb = 2 and a = 0.1, a jump from 1 to 10 is held off for five blocks.
    if (kb * NotchTotalAvg > totalF) {
        if (NotchStartFrames > 0) {
            --NotchStartFrames;
            std::memcpy(NotchAverage, NotchPower, static_cast<size_t>(count) * sizeof(float));
        } else {
            for (int j = 0; j < count; ++j) NotchAverage[j] = b * NotchAverage[j] + a * NotchPower[j];
        }
    } else {
        ++NotchBurstCount;
    }
    // The threshold is kt times the mean of the R neighbours on each side, leaving out the bin
    // itself so that a peak does not raise its own threshold. Bins nearer than R to either end are
    // not tested, and a span shorter than 2R + 1 bins yields no notch.
    for (int i = lo + R; i <= hi - R; ++i) {
        double sum = 0.0;
        for (int j = i - R; j <= i + R; ++j) {
            if (j != i) sum += NotchAverage[j];
        }
        NotchThreshold[i] = static_cast<float>(kt * sum / (2.0 * R));
    }
    for (int j = 0; j < count; ++j) {
        NotchGain[j] = 1.0f;
        NotchFlags[j] = (NotchFlags[j] & FFTF_NOTCH_CENTRE) != 0 ? FFTF_NOTCH_PREVIOUS_CENTRE : 0;
    }
    for (int i = lo + R; i <= hi - R; ++i) {
        if (anyRange) {
            bool inside = false;
            for (int r = 0; r < FFTF_NUM_NOTCH_RANGES && !inside; ++r) {
                inside = enabled[r] && rangeLo[r] <= i && i <= rangeHi[r];
            }
            if (!inside) continue;
        }
        if (!(NotchAverage[i] > NotchThreshold[i])) continue;
        int eLo, eHi;
        if ((Options & FFTF_OPT_AUTO_NOTCH_WIDTH) != 0) {
            // The width ends where the average falls to this level: for kt = 8 it is about 3.3
            // times the neighbour mean, well under the 8 times needed for detection.
            const float v = (NotchThreshold[i] / kt) * (1.0f + kt * 2.0f / 7.0f);
            eHi = i;
            for (int j = i; j <= i + R && j < count && NotchAverage[j] > v; ++j) eHi = j;
            eLo = i - 1;
            for (int j = i - 1; j >= i - R && j >= 0 && NotchAverage[j] > v; --j) eLo = j;
        } else {
            eLo = i - W;
            eHi = i + W;
        }
        eLo = Clamp(eLo, 0, count - 1);
        eHi = Clamp(eHi, 0, count - 1);
        // The strongest bin becomes the centre, so detections on both flanks of one peak can agree
        // on it, and the comb is counted from there.
        int c = -1;
        float best = 0.0f;
        for (int j = eLo; j <= eHi; ++j) {
            if (NotchAverage[j] > best) {
                best = NotchAverage[j];
                c = j;
            }
        }
        if (c < 0) c = (eLo + eHi) / 2;
        NotchFlags[c] |= FFTF_NOTCH_CENTRE;
        SetNotch(count, eLo, eHi, taperLength, taper);
        if (CombLines > 0 && w > 0.0) {
            for (int m = 1; m <= CombLines; ++m) {
                // Rounding each multiple on its own keeps errors from adding up: spacing 100 with
                // w = 12 gives 8 and then 17, not 16.
                const int dd = static_cast<int>(m * CombSpacing / w + 0.5);
                for (const int line : {c - dd, c + dd}) {
                    if (line < 0 || line > hi) continue;
                    SetNotch(count, Clamp(line - W, 0, count - 1), Clamp(line + W, 0, count - 1), taperLength, taper);
                    NotchFlags[line] |= FFTF_NOTCH_COMB_LINE;
                }
            }
        }
    }
    // Applied once after the search, so overlapping notches do not multiply; gains set outside lo
    // to hi have no effect.
    for (int j = lo; j <= hi; ++j) {
        BlockRe[j] *= NotchGain[j];
        BlockIm[j] *= NotchGain[j];
    }
}
