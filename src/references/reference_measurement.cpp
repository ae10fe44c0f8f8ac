// The calibrators' measurement paths for a tone or an MSK signal: the phase meter on the
// decimated pair, the Goertzel bank's block handler, the MSK squarer with its FFT, the bin
// frequency and level, the sideband search, and the accessors the calibrator scope draws with.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "dsp/dsp_maths.h"
#include "dsp/fft_wrappers.h"
#include "dsp/goertzel_update.h"
#include "references/freq_calibrator.h"

namespace {

// Turns I/Q pairs, filter-bank outputs or FFT spectra into a measured reference frequency or
// sample rate, kept in the calibrator object. One path compares the phase of successive I/Q pairs.
// The two spectral paths keep the current and the previous block of complex bins, take the
// strongest bin and refine its frequency by the phase advance between the blocks, so their first
// block gives no result. Sidebands are then searched relative to that peak, and accepted rates go
// to the rate model. ElapsedTime must grow between calls, because the phase and MSK paths refuse
// zero and clear it when done.
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * kPi;

// Status identities of the measurement paths.
enum StatusId {
    // The values run on from 10, so kIdMskOk is 21; an entry inserted in the middle renumbers
    // those behind it.
    kIdFsHalf = 10,
    kIdWeak,
    kIdSnr,
    kIdLower,
    kIdUpper,
    kIdOk,
    kIdPoor,
    kIdCollecting,
    kIdNoPeaks,
    kIdTooFar,
    kIdIllegalBlock,
    kIdMskOk,
};

// Takes off at most one turn, which is enough for the difference of two angles that each lie
// within -pi..pi. Example: 3.0 - (-3.0) = 6.0 becomes -0.283.
double Wrap(double a)
{
    if (a > kPi) a -= kTwoPi;
    else if (a < -kPi) a += kTwoPi;
    return a;
}

// Stores a value in the averaging ring; returns the ring's mean.
double EnterRing(T_FREQ_CALIBRATOR* cal, double value)
{
    // Must be at least 1, as it is the divisor of the index; FREQCAL_PhaseMeter clamps it before
    // calling.
    const int n = cal->Averages;
    // Averages may have been lowered since the last call, so the index is brought back into range
    // before it is used.
    cal->AvgRingIndex %= n;
    cal->AvgRing[cal->AvgRingIndex] = static_cast<float>(value);
    cal->AvgRingIndex = (cal->AvgRingIndex + 1) % n;
    if (cal->AvgRingFill < n) ++cal->AvgRingFill;
    if (cal->AvgRingFill >= n) cal->RingFull = 1;
    double sum = 0.0;
    for (int i = 0; i < cal->AvgRingFill; ++i) sum += cal->AvgRing[i];
    // Dividing by the fill and not by n gives a true mean while the ring is still filling: after 3
    // of 10 entries it is the mean of those 3.
    return sum / cal->AvgRingFill;
}

double Magnitude2(const T_ComplexFloat& c)
{
    // Widened before multiplying, so that squares of very small or very large floats neither
    // vanish nor overflow.
    return static_cast<double>(c.re) * c.re + static_cast<double>(c.im) * c.im;
}

// The first point with the largest squared magnitude.
int Strongest(const T_ComplexFloat* points, int count)
{
    int best = 0;
    // Below any squared magnitude, so an all-zero block still selects point 0; a count of 0 gives
    // 0 as well.
    double max = -1.0;
    for (int k = 0; k < count; ++k) {
        const double m = Magnitude2(points[k]);
        if (m > max) {
            max = m;
            best = k;
        }
    }
    return best;
}

// Clamps a measured rate or frequency to the ppm window around its reference; false (with the
// status saying which limit) when it lay outside.
bool ClampToWindow(T_FREQ_CALIBRATOR* cal, double* value, double reference)
{
    // Example: a reference of 48000 with MaxOffset_ppm = 100 allows 47995.2 to 48004.8.
    const double low = reference * (1.0 - cal->MaxOffset_ppm * 1e-6);
    const double high = reference * (1.0 + cal->MaxOffset_ppm * 1e-6);
    if (*value < low) {
        FREQCAL_SetStatus(cal, kIdLower, FREQCAL_STATUS_ERROR, "Lower frequency limit exceeded");
        *value = low;
        return false;
    }
    if (*value > high) {
        FREQCAL_SetStatus(cal, kIdUpper, FREQCAL_STATUS_ERROR, "Upper frequency limit exceeded");
        *value = high;
        return false;
    }
    return true;
}

}  // namespace

// Measures by phase: the angle turned since the previous call, over the time between the calls, is
// the frequency error. A sample rate calibrator converts it to a rate; otherwise it yields a
// frequency and also steers the NCO. Two flags grade the result: a failed valid check restarts the
// phase lock, while a poor S/(S+N) ratio just keeps the value out of the averages.
void FREQCAL_PhaseMeter(T_FREQ_CALIBRATOR* cal, double i, double q)
{
    if (cal->ElapsedTime <= 0.0) return;
    cal->Averages = std::clamp(cal->Averages, 1, FREQCAL_MAX_AVERAGES);
    bool valid = true;
    bool snrOk = true;
    // Written as a negated "inside" test, so an AveragedRate of 0 also fails.
    if (!(cal->NcoFrequency > -cal->AveragedRate / 2 && cal->NcoFrequency < cal->AveragedRate / 2)) {
        FREQCAL_SetStatus(cal, kIdFsHalf, FREQCAL_STATUS_ERROR, "Freq exceeds fs/2");
        valid = false;
    }
    cal->RefAmplitude = 2.0 * std::sqrt(i * i + q * q);
    // Takes the mean of the amplitudes summed since the last call and starts a new sum; with none
    // collected the earlier value stays.
    if (cal->AmplitudeCount > 0) {
        cal->BroadbandAmplitude = cal->AmplitudeSum / cal->AmplitudeCount;
        cal->AmplitudeSum = 0.0;
        cal->AmplitudeCount = 0;
    }
    // The narrow-band amplitude can come out above the broadband one; swapping keeps the ratio at
    // or below 1 and SSN_dB at or below 0. Example: 0.5 against 1.0 gives -6 dB, which fails the
    // -2 dB test below.
    if (cal->BroadbandAmplitude < cal->RefAmplitude) std::swap(cal->BroadbandAmplitude, cal->RefAmplitude);
    if (cal->RefAmplitude > 0.0 && cal->BroadbandAmplitude > 0.0)
        cal->SSN_dB = 20.0 * std::log10(cal->RefAmplitude / cal->BroadbandAmplitude);
    // The threshold is in dB of full scale.
    if (valid) {
        const double range = cal->ChunkValueRange > 0.0 ? cal->ChunkValueRange : 1.0;
        // A zero amplitude has no logarithm and gets a level far below any sensible threshold.
        // Example: an amplitude of 327.68 in a range of 32768 is -40 dB.
        const double level = cal->RefAmplitude > 0.0 ? 20.0 * std::log10(cal->RefAmplitude / range) : -1e9;
        if (level < cal->MinRefAmpl) {
            FREQCAL_SetStatus(cal, kIdWeak, FREQCAL_STATUS_ERROR, "Ref signal too weak");
            valid = false;
        }
    }
    if (valid && cal->SSN_dB < -2.0) {
        FREQCAL_SetStatus(cal, kIdSnr, FREQCAL_STATUS_WARNING, "S/(S+N) ratio too bad");
        snrOk = false;
    }
    const double phi = DSP_Atan2(i, q);
    // The old phase minus the new one, so a falling phase gives a positive delta; both conversions
    // below rely on this sign.
    const double delta = Wrap(cal->LastPhase - phi);
    cal->LastPhase = phi;
    if (cal->IsSampleRateCalibrator != 0) {
        cal->DeltaPhi = delta;
        const double n = cal->NominalSampleRate;
        // A delta of 0 returns the nominal rate and a positive one a lower rate. Example: n =
        // 48000, DecimationRatio = 48000, RefFrequency = 1000 and delta = 0.01 turns add 1e-5 to
        // the 1.0, giving 47999.52.
        double r = n / (n * delta / (cal->DecimationRatio * kTwoPi * cal->RefFrequency) + 1.0);
        if (!ClampToWindow(cal, &r, n)) valid = false;
        if (valid && snrOk) {
            cal->Status = FREQCAL_STATUS_OK;
            const double mean = EnterRing(cal, r);
            // The ring holds floats, so with a single entry its mean would be r rounded to single
            // precision; r itself is used instead.
            cal->AveragedRate = cal->AvgRingFill < 2 ? r : mean;
            cal->CurrentRate = r;
            ++cal->MeasurementCount;
        }
        if (!valid) cal->LockPhase = phi;
    } else {
        double d = delta;
        // A hundredth of the distance to the lock phase is added, so a small steady error that
        // hardly shows in one delta is still pulled out over many calls.
        if (valid && snrOk) d += 0.01 * Wrap(cal->LockPhase - phi);
        const double f0 = cal->InitialRefFrequency;
        // Example: 0.0314 rad in 0.5 s is 0.01 Hz above the present NCO frequency.
        double f = cal->NcoFrequency + d / (kTwoPi * cal->ElapsedTime);
        if (!ClampToWindow(cal, &f, f0)) valid = false;
        cal->MeasuredFrequency = f;
        // The NCO goes a tenth of the way per call, which damps the loop. As f was clamped around
        // the fixed InitialRefFrequency, the steps cannot lead it out of the ppm window.
        if (valid) cal->NcoFrequency += (f - cal->NcoFrequency) * 0.1;
        if (valid && snrOk) {
            cal->AverageOffset = EnterRing(cal, f - f0);
            ++cal->MeasurementCount;
            cal->Status = FREQCAL_STATUS_OK;
        }
        // After an invalid measurement the present phase becomes the new lock point; otherwise the
        // loop would later pull towards a phase from before the disturbance.
        if (!valid) cal->LockPhase = phi;
    }
    if (valid && snrOk) FREQCAL_SetStatus(cal, kIdOk, FREQCAL_STATUS_OK, "Ok.");
    // Cleared after rejected measurements too, because LastPhase has moved on and the next delta
    // starts from here.
    cal->ElapsedTime = 0.0;
    ++cal->UpdateCount;
}

// Handles one block of filter outputs, with user pointing to the calibrator. The strongest filter
// is taken as the reference tone, and its offset gives the deviation in ppm and from that the
// sample rate.
void FREQCAL_GoertzelBlock(void* user, const T_ComplexFloat* outputs, int32_t count)
{
    auto* cal = static_cast<T_FREQ_CALIBRATOR*>(user);
    count = std::min(count, GOERTZEL_MAX_FILTERS);
    if (count <= 0 || cal->Bank.GetBlockLength() <= 0 || cal->NominalSampleRate <= 0.0) return;
    for (int k = 0; k < count; ++k) {
        // The old bins must be saved before they are overwritten, since the frequency estimate
        // needs both blocks.
        cal->PrevBins[k] = cal->Bins[k];
        cal->Bins[k] = outputs[k];
    }
    const int best = Strongest(cal->Bins, count);
    if (cal->BlockCount > 0) {
        double o = 0.0, level = 0.0;
        FREQCAL_GetBinFrequencyAndLevel(cal, best, &o, &level);
        // Slot 0 holds the carrier and the count restarts at 1 before the search, which compares
        // with slot 0 and appends behind it.
        cal->Peaks[0] = {o, level};
        cal->PeakCount = 1;
        cal->MeasuredRefFreq = o + cal->RefFrequency;
        // A level in dB here, whereas FREQCAL_PhaseMeter stores a linear amplitude in the same
        // field; MinRefAmpl is in dB.
        cal->RefAmplitude = level;
        if (cal->RefPeriodicity > 0.0) FREQCAL_FindSidebands(cal, count);
        cal->MeasuredCarrier = cal->MeasuredRefFreq;
        // The sign is turned because a tone that reads too high means that the real sampling rate
        // is below nominal. Example: +0.01 Hz at 1000 Hz is -10 ppm, so 48000 becomes 47999.52.
        cal->Deviation_ppm = cal->RefFrequency != 0.0 ? -o * 1e6 / cal->RefFrequency : 0.0;
        const double n = cal->NominalSampleRate;
        const double d = (cal->Deviation_ppm * 1e-6 + 1.0) * n;
        const double lo = n * (1.0 - cal->MaxOffset_ppm * 1e-6), hi = n * (1.0 + cal->MaxOffset_ppm * 1e-6);
        if (cal->RefAmplitude >= cal->MinRefAmpl && d >= lo && d <= hi) {
            FREQCAL_UpdateRateModel(cal, d, cal->BlockLength / n, true);
            FREQCAL_SetStatus(cal, kIdOk, FREQCAL_STATUS_OK, "Ok.");
        } else {
            FREQCAL_SetStatus(cal, kIdPoor, FREQCAL_STATUS_ERROR, "poor reference signal");
        }
    }
    ++cal->BlockCount;
    ++cal->MeasurementCount;
    ++cal->UpdateCount;
}

// Squares each sample and gathers blocks that do not overlap. Squaring removes the data's phase
// reversals and leaves two steady lines at twice the MSK tone offsets, which the block handler can
// measure like carriers.
void FREQCAL_MskSample(T_FREQ_CALIBRATOR* cal, double i, double q)
{
    cal->RefAmplitude = 2.0 * std::sqrt(i * i + q * q);
    // Together with the next line this is (i - jq) squared: the angle is doubled and its sign
    // turned.
    const double re = i * i - q * q;
    const double im = -2.0 * i * q;
    if (cal->FftFillIndex < 0 || cal->FftFillIndex >= cal->BlockLength) cal->FftFillIndex = 0;
    const double w = cal->BlockLength > 0
                         ? CosineTaperWindow(1, static_cast<float>(cal->FftFillIndex) / cal->BlockLength)
                         : 1.0;
    cal->FftRe[cal->FftFillIndex] = static_cast<float>(re * w);
    cal->FftIm[cal->FftFillIndex] = static_cast<float>(im * w);
    if (++cal->FftFillIndex < cal->BlockLength) return;
    cal->FftFillIndex = 0;
    const int n = cal->BlockLength;
    DSP_FFT(n, cal->FftRe, cal->FftIm);
    const int half = n / 2;
    for (int k = 0; k < n; ++k) {
        // Swaps the halves so that the frequencies ascend with zero in the middle, as the
        // bin-to-frequency formula expects. Example with n = 8: point 0 comes from 4 and point 4
        // from 0.
        const int from = k < half ? k + half : k - half;
        cal->FftOut[k] = {cal->FftRe[from], cal->FftIm[from]};
    }
    FREQCAL_MskBlock(cal, cal->FftOut, n);
}

// Evaluates one spectrum of the squared signal, ordered by ascending frequency. Two lines spaced
// by RefPeriodicity are needed; their midpoint gives the carrier offset.
void FREQCAL_MskBlock(T_FREQ_CALIBRATOR* cal, const T_ComplexFloat* points, int length)
{
    if (length <= 0 || cal->ElapsedTime <= 0.0) {
        FREQCAL_SetStatus(cal, kIdIllegalBlock, FREQCAL_STATUS_ERROR, "illegal block length");
    } else {
        ++cal->MeasurementCount;
        ++cal->BlockCount;
        length = std::min(length, FREQCAL_MAX_FFT);
        for (int k = 0; k < length; ++k) {
            cal->PrevBins[k] = cal->Bins[k];
            cal->Bins[k] = points[k];
        }
        const int best = Strongest(cal->Bins, length);
        if (cal->BlockCount <= 3) {
            // Held at zero during the first three blocks, although the rate model is already fed
            // from the second one on.
            cal->ErrorIntegral = 0.0;
            cal->Status = FREQCAL_STATUS_COLLECTING;
            // Shown and counted on every block that shows it.
            std::snprintf(cal->StatusText, sizeof cal->StatusText, "Collecting data for block #%d", cal->BlockCount);
            cal->MessageId = kIdCollecting;
            ++cal->MessageCount;
        }
        // The first block has no predecessor to take a phase advance from.
        if (cal->BlockCount >= 2) {
            double o = 0.0, level = 0.0;
            FREQCAL_GetBinFrequencyAndLevel(cal, best, &o, &level);
            cal->Peaks[0] = {o, level};
            cal->PeakCount = 1;
            cal->MeasuredCarrier = o;
            cal->RefAmplitude = level;
            // The search also sorts the peaks by level, so slots 0 and 1 hold the two strongest
            // lines afterwards.
            if (FREQCAL_FindSidebands(cal, length) < 2) {
                FREQCAL_SetStatus(cal, kIdNoPeaks, FREQCAL_STATUS_ERROR, "didn't find two valid peaks");
            } else {
                // Half the sum is the midpoint, and half of that undoes the squaring. Example:
                // lines at +52 and -48 Hz give 1 Hz, which at a 20000 Hz reference is -50 ppm.
                const double d = (cal->Peaks[0].frequency + cal->Peaks[1].frequency) * 0.25;
                cal->MeasuredCarrier = cal->RefFrequency + d;
                cal->Deviation_ppm = cal->RefFrequency != 0.0 ? -d * 1e6 / cal->RefFrequency : 0.0;
                if (std::fabs(cal->Deviation_ppm) >= cal->MaxOffset_ppm) {
                    FREQCAL_SetStatus(cal, kIdTooFar, FREQCAL_STATUS_ERROR, "measured ref too far off");
                } else {
                    FREQCAL_UpdateRateModel(cal, (cal->Deviation_ppm * 1e-6 + 1.0) * cal->NominalSampleRate,
                                            cal->ElapsedTime, false);
                    // Held back until the fourth block, so that it doesn't replace the collecting
                    // message of the first three.
                    if (cal->BlockCount >= 4) FREQCAL_SetStatus(cal, kIdMskOk, FREQCAL_STATUS_OK, "ok");
                }
            }
        }
    }
    cal->ElapsedTime = 0.0;
    ++cal->UpdateCount;
}

// Gives a bin's exact frequency, relative to the band centre, and its level in dB. The bin number
// gives the coarse position and the phase advance over one block the fraction. Either output
// pointer may be null; on false neither is written.
bool FREQCAL_GetBinFrequencyAndLevel(const T_FREQ_CALIBRATOR* cal, int k, double* offset, double* level)
{
    // Gives 0 for a null cal, so it may come before the null test.
    const int n = FREQCAL_GetBlockLength(cal);
    if (cal == nullptr || n <= 0 || k < 0 || k >= cal->BinCount) return false;
    const T_ComplexFloat x = cal->Bins[k];
    const T_ComplexFloat p = cal->PrevBins[k];
    const double mag = std::sqrt(Magnitude2(x));
    // MSK bins come from the squared signal, whose magnitude is already a power, hence 10 and not
    // 20.
    const double scale = cal->Algorithm == FREQCAL_ALGO_MSK ? 10.0 : 20.0;
    const double ratio = mag / (n / 2.0);
    if (level != nullptr) *level = ratio > 0.0 ? std::log10(ratio) * scale : -200.0;
    // Phase advance since the previous block: x times the conjugate of p.
    const double re = static_cast<double>(x.re) * p.re + static_cast<double>(x.im) * p.im;
    const double im = static_cast<double>(x.im) * p.re - static_cast<double>(x.re) * p.im;
    double r = DSP_Atan2(re, im);
    // Near half a turn the advance may have wrapped to the wrong side. If the bin is a local
    // maximum, its stronger neighbour tells on which side the tone lies: r = 3.0 with the lower
    // neighbour stronger becomes -3.283. The index tests keep both neighbours within range.
    if (std::fabs(r) > 0.75 * kPi && k > 0 && k < 4095 && k + 1 < FREQCAL_MAX_FFT) {
        const double m = Magnitude2(x);
        const double below = Magnitude2(cal->Bins[k - 1]), above = Magnitude2(cal->Bins[k + 1]);
        if (m > below && m > above) {
            if (below > above) {
                if (r > 0.0) r -= kTwoPi;
            } else if (r < 0.0) {
                r += kTwoPi;
            }
        }
    }
    // Centre of the bin. Example: BinCount = 1024 and BinSpacing = 0.5 put bin 514 at +1 Hz.
    const double u = cal->UseFft != 0 ? (k - cal->BinCount * 0.5) * cal->BinSpacing
                                      : cal->Bank.GetFilterFrequency(k) - cal->BankCentreFreq;
    const double v = n / cal->BankSampleRate;
    // v is the block's duration in seconds. Example: with v = 1, a quarter turn adds 0.25 Hz.
    if (offset != nullptr) *offset = u + r / (kTwoPi * v);
    return true;
}

// Appends to Peaks the local maxima that lie a whole number of RefPeriodicity from the carrier in
// slot 0, then sorts by level. The caller must have set slot 0 and PeakCount = 1; the result
// counts the carrier too, and is 0 if the settings don't allow a search.
int FREQCAL_FindSidebands(T_FREQ_CALIBRATOR* cal, int count)
{
    if (FREQCAL_GetBlockLength(cal) <= 0 || !(cal->BinSpacing > 0.0) || !(cal->RefPeriodicity > 0.0)) return 0;
    double f[3] = {0, 0, 0}, l[3] = {-1e9, -1e9, -1e9};
    double sumE = 0.0;
    int sumN = 0;
    const double strongest = cal->Peaks[0].level;
    for (int k = 0; k < count; ++k) {
        f[0] = f[1];
        l[0] = l[1];
        f[1] = f[2];
        l[1] = l[2];
        if (!FREQCAL_GetBinFrequencyAndLevel(cal, k, &f[2], &l[2])) {
            f[2] = 0.0;
            l[2] = -200.0;
        }
        // The middle of the three-bin window is the candidate, so it needs two bins before a first
        // test, and the two outermost bins are not candidates.
        if (k < 2) continue;
        // With >= on the upper side, two equal neighbours count as one peak and the lower bin
        // wins.
        if (!(l[1] > l[0] && l[1] >= l[2] && l[1] > strongest - 10.0)) continue;
        const double e = std::fabs(f[1] - cal->Peaks[0].frequency) / cal->RefPeriodicity;
        const double nearest = std::round(e);
        // Anything nearer than half a period, the carrier itself included, rounds to 0 and would
        // be a zero divisor below.
        if (nearest <= 0.0) continue;
        const double q = e / nearest;
        // The tolerance is 0.5 % of the distance. With a period of 100 Hz, 200.6 gives 1.003 and
        // passes, while 101 gives 1.01 and doesn't.
        if (!(q > 0.995 && q < 1.005)) continue;
        sumE += e;
        sumN += static_cast<int>(nearest);
        if (cal->PeakCount < FREQCAL_MAX_PEAKS) cal->Peaks[cal->PeakCount++] = {f[1], l[1]};
    }
    // Sorted after the scan, because the scan measures distances from the carrier in slot 0.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < cal->PeakCount; ++i) {
            if (cal->Peaks[i].level < cal->Peaks[i + 1].level) {
                std::swap(cal->Peaks[i], cal->Peaks[i + 1]);
                swapped = true;
            }
        }
    }
    if (sumN > 0) {
        const double ratio = sumE / sumN;
        // Zero means no value yet, so the first ratio is taken whole; later ones weigh one
        // eleventh. Example: 1.000 and then 1.011 give 1.001.
        cal->SpacingRatio = cal->SpacingRatio == 0.0 ? ratio : (10.0 * cal->SpacingRatio + ratio) / 11.0;
    }
    return cal->PeakCount;
}

// --- Scope accessors ---

namespace {

bool IsGps(const T_FREQ_CALIBRATOR* cal)
{
    return cal->Algorithm == FREQCAL_ALGO_GPS_NMEA || cal->Algorithm == FREQCAL_ALGO_GPS_PULSE;
}

}  // namespace

int FREQCAL_GetBlockLength(const T_FREQ_CALIBRATOR* cal)
{
    if (cal == nullptr) return 0;
    if (IsGps(cal)) return PULSEDET_ScopeLength(&cal->PulseDetector);
    return cal->UseFft != 0 ? cal->BlockLength : cal->Bank.GetBlockLength();
}

int FREQCAL_GetNumPoints(const T_FREQ_CALIBRATOR* cal)
{
    if (cal == nullptr) return 0;
    if (IsGps(cal)) return PULSEDET_ScopeLength(&cal->PulseDetector);
    if (cal->Algorithm < 0 || cal->Algorithm > 2) return 0;
    return cal->UseFft != 0 ? cal->BinCount : cal->Bank.GetNumFilters();
}

double FREQCAL_PointToX(const T_FREQ_CALIBRATOR* cal, int i, int* unit)
{
    if (cal == nullptr) return 0.0;
    if (IsGps(cal)) return PULSEDET_ScopeIndexToX(&cal->PulseDetector, i, unit);
    if (cal->Algorithm < 0 || cal->Algorithm > 2) {
        if (unit != nullptr) *unit = -1;
        return i;
    }
    if (unit != nullptr) *unit = 17;
    // The same bin centres as in FREQCAL_GetBinFrequencyAndLevel, so measured peaks line up with
    // the drawn curve.
    return cal->UseFft != 0 ? (i - cal->BinCount * 0.5) * cal->BinSpacing
                            : cal->Bank.GetFilterFrequency(i) - cal->BankCentreFreq;
}

bool FREQCAL_PointsAscending(const T_FREQ_CALIBRATOR* cal)
{
    if (cal == nullptr || IsGps(cal)) return false;
    if (cal->Algorithm < 0 || cal->Algorithm > 2) return true;
    // A filter bank's frequencies are set one by one, in any order.
    return cal->UseFft != 0 && cal->BinSpacing > 0.0;
}

void FREQCAL_GetXRange(const T_FREQ_CALIBRATOR* cal, double* x0, double* x1, int* unit)
{
    double a = 0.0, b = 1.0;
    int u = -1;
    if (cal != nullptr && IsGps(cal)) {
        PULSEDET_ScopeXRange(&cal->PulseDetector, &a, &b, &u);
    } else if (cal != nullptr) {
        const int n = FREQCAL_GetNumPoints(cal);
        a = FREQCAL_PointToX(cal, 0, &u);
        b = FREQCAL_PointToX(cal, n > 0 ? n - 1 : 0, &u);
        u = 17;
        if (cal->Algorithm == FREQCAL_ALGO_MSK) {
            // Narrows the axis to the calibrated band: a CalibBandwidth of 200 limits it to
            // -100..100, or less if the bins cover less.
            a = std::max(a, -cal->CalibBandwidth / 2);
            b = std::min(b, cal->CalibBandwidth / 2);
        }
    }
    if (x0 != nullptr) *x0 = a;
    if (x1 != nullptr) *x1 = b;
    if (unit != nullptr) *unit = u;
}

void FREQCAL_GetYRange(const T_FREQ_CALIBRATOR* cal, double* y0, double* y1, int* unit)
{
    if (cal != nullptr && IsGps(cal)) {
        PULSEDET_ScopeYRange(&cal->PulseDetector, y0, y1, unit);
        return;
    }
    if (y0 != nullptr) *y0 = -145.0;
    if (y1 != nullptr) *y1 = 0.0;
    if (unit != nullptr) *unit = 8;
}

// Level of one point by the same formula as the measurement. A null spectrum selects the
// calibrator's own bins; a given one must hold BinCount points.
double FREQCAL_GetPointValue(const T_FREQ_CALIBRATOR* cal, const T_ComplexFloat* spectrum, int i)
{
    if (cal == nullptr) return 0.0;
    if (IsGps(cal)) return PULSEDET_ScopeValue(&cal->PulseDetector, i);
    const int n = FREQCAL_GetBlockLength(cal);
    if (n <= 0 || i < 0 || i >= cal->BinCount) return -200.0;
    const T_ComplexFloat x = (spectrum != nullptr ? spectrum : cal->Bins)[i];
    const double ratio = std::sqrt(Magnitude2(x)) / (n / 2.0);
    if (ratio <= 1e-30) return -200.0;
    return std::log10(ratio) * (cal->Algorithm == FREQCAL_ALGO_MSK ? 10.0 : 20.0);
}

namespace {

bool ReadsFloor(double magnitude2, double halfLength)
{
    return std::sqrt(magnitude2) / halfLength <= 1e-30;
}

// The largest squared magnitude that reads the floor; the test above only grows with the
// magnitude (a square root and a division), so it has one such bound, a few steps from the
// exact one.
double FloorMagnitude2(double halfLength)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // A first guess by solving the floor test for the squared magnitude; rounding can leave it
    // slightly off, so the loops step through neighbouring doubles to the last one that passes.
    double t = (1e-30 * halfLength) * (1e-30 * halfLength);
    while (t > 0.0 && !ReadsFloor(t, halfLength)) t = std::nextafter(t, 0.0);
    while (ReadsFloor(std::nextafter(t, kInf), halfLength)) t = std::nextafter(t, kInf);
    return t;
}

}  // namespace

// Prepares what FREQCAL_LevelOfMagnitude2 needs, so that a whole curve can be converted without
// repeating the lookups per point. Points refers to the given spectrum or to the calibrator's bins
// without copying. On false, levels is left untouched.
bool FREQCAL_GetLevels(const T_FREQ_CALIBRATOR* cal, const T_ComplexFloat* spectrum, T_FreqCalLevels* levels)
{
    if (cal == nullptr || IsGps(cal)) return false;
    const int n = FREQCAL_GetBlockLength(cal);
    *levels = T_FreqCalLevels{};
    levels->Scale = cal->Algorithm == FREQCAL_ALGO_MSK ? 10.0 : 20.0;
    if (n <= 0) return true;  // every point reads the floor
    levels->Points = spectrum != nullptr ? spectrum : cal->Bins;
    levels->Count = std::max(0, static_cast<int>(cal->BinCount));
    levels->HalfLength = n / 2.0;
    levels->FloorMagnitude2 = FloorMagnitude2(levels->HalfLength);
    return true;
}

double FREQCAL_LevelOfMagnitude2(const T_FreqCalLevels& levels, double magnitude2)
{
    // Comparing squares settles the floor case without a root or a logarithm, and keeps zero away
    // from log10.
    if (magnitude2 <= levels.FloorMagnitude2) return FREQCAL_FLOOR_LEVEL;
    return std::log10(std::sqrt(magnitude2) / levels.HalfLength) * levels.Scale;
}

double FREQCAL_FrequencyToPoint(const T_FREQ_CALIBRATOR* cal, double offset)
{
    if (cal == nullptr) return 0.0;
    if (IsGps(cal)) return PULSEDET_ScopeXToIndex(&cal->PulseDetector, offset);
    if (cal->Algorithm < 0 || cal->Algorithm > 2) return offset;
    if (!(cal->BinSpacing > 0.0)) return 0.0;
    // The inverse of FREQCAL_PointToX for FFT bins with an even BinCount; the result may be
    // fractional. Example: +1 Hz at a spacing of 0.5 with 1024 bins is 514.
    return offset / cal->BinSpacing + cal->BinCount / 2;
}
