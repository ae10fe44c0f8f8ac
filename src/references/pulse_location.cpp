// Locating a GPS sync pulse to a fraction of a sample (zero-stuffing and a windowed-sinc
// interpolation, then a centroid or an edge fit), the measured rate from the distance to the
// previous pulse, and the scope snapshot.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "references/pulse_detector.h"
#include "util/value_format.h"

namespace {

// Turns a coarse sync index into a pulse position in quarter-sample points and a measured sample
// rate. PULSEDET_Evaluate drives the chain: it cuts a window around the sync index, zero-stuffs
// it, interpolates 64 points and hands them to the narrow-pulse or the edge locator. Both end in
// AcceptRate, and only an accepted pulse moves the reference. The steps share the detector's
// fields, so the kernel must exist before an evaluation and the stuffed window before the
// interpolation.
constexpr double kPi = std::numbers::pi;

// Runs after failed evaluations too, so the lines then show the last values held in the detector.
void WriteInfoLines(T_PULSE_DETECTOR* d)
{
    std::snprintf(d->Info[0], PULSEDET_INFO_SIZE, "GPS-Pulse: tH=%5.1lfms ampl: +%d%% %d%% NMEA: %d%%",
                  d->PulseWidth * 1e3, static_cast<int>(d->LatchedMax * 100.0f),
                  static_cast<int>(d->LatchedMin * 100.0f), static_cast<int>(d->NmeaAmplitude * 100.0f));
    std::snprintf(d->Info[1], PULSEDET_INFO_SIZE, "SR= %6.3lf Hz; Mean%d=%8.5lf Hz", d->MeasuredRate,
                  d->HistoryCount, d->HistoryMean);
    char value[24];
    // Deviation in Hz times the sample period gives seconds of error per second: 0.048 Hz at 48000
    // Hz is 1e-6, or 1 us per second.
    UTL_FormatValueWithUnit(value, 20, 0x104, 18, d->HistoryStdDev * d->SamplePeriod);
    std::snprintf(d->Info[2], PULSEDET_INFO_SIZE, "StdDev%d=%8.5lf Hz ~~ %s/second", d->HistoryCount,
                  d->HistoryStdDev, value);
    std::snprintf(d->Info[3], PULSEDET_INFO_SIZE, "System - GPS time: %5.1lf ms", d->SystemMinusGps * 1e3);
}

// The good time (s) of the time-stamping, 0 when none.
double GoodTime(const T_PULSE_DETECTOR* d)
{
    return d->GoodSince > 0.0 ? static_cast<double>(d->RunningTime) - d->GoodSince : 0.0;
}

// Stamps the text with the start time of the current window. The "%s" keeps a percent sign in the
// text from being read as a format.
void Message(const T_PULSE_DETECTOR* d, const char* text)
{
    PULSEDET_Message(static_cast<double>(d->InterpolatedTime), "%s", text);
}

// Steps 5 and 6 of the narrow-pulse location: the rate from the distance and the ppm check.
int AcceptRate(T_PULSE_DETECTOR* d, int64_t distance, bool update)
{
    // Positions count quarter samples, hence the 0.25. With a distance of 48000 and a position
    // moving from 32 to 33, D is 48000.25; over a 1 s period that is 48000.25 Hz, about 5.2 ppm
    // above a nominal 48000 Hz.
    const double D = static_cast<double>(distance) + (d->PulsePosition - d->PreviousPosition) * 0.25;
    d->MeasuredRate = d->PulsePeriod > 0.0 ? D / d->PulsePeriod : D;
    // Stored before the ppm check, so a rejected pulse still becomes the base for the next
    // distance.
    d->PreviousPosition = d->PulsePosition;
    const double ppm = (d->MeasuredRate * d->SamplePeriod - 1.0) * 1e6;
    // Written as a negated "<=" so that a NaN rate is rejected as well.
    if (!(std::fabs(ppm) <= d->PpmLimit)) {
        if (d->RateOff == 0) {
            const double good = GoodTime(d);
            // Reported only on the change from good to off, and only after 10 to 100 s of good
            // time-stamping; RateOff keeps repeated bad pulses from filling the message ring.
            if (good >= 10.0 && good <= 100.0) {
                char text[80];
                std::snprintf(text, sizeof text, "PulseDet: Measured SR off by %.2lf ppm", ppm);
                Message(d, text);
            }
        }
        d->RateOff = 1;
        return 0;
    }
    d->RateOff = 0;
    if (update) PULSEDET_UpdateRate(d);
    return 1;
}

}  // namespace

// Builds a Blackman-windowed sinc centred on tap 1000. The cutoff is in cycles per stuffed point,
// that is, relative to four times the raw sample rate.
int PULSEDET_MakeKernel(T_PULSE_DETECTOR* d, double cutoff)
{
    const double w = 2.0 * kPi * cutoff;
    double sum = 0.0;
    for (int i = 0; i < PULSEDET_KERNEL; ++i) {
        const int n = i - 1000;
        // At n = 0 the quotient would be 0/0; its limit is w.
        const double h = n == 0 ? w : std::sin(w * n) / n;
        const double window = 0.42 - 0.5 * std::cos(2.0 * kPi * i * 0.0005) + 0.08 * std::cos(4.0 * kPi * i * 0.0005);
        d->Kernel[i] = static_cast<float>(window * h);
        sum += d->Kernel[i];
    }
    d->KernelMin = 1e30f;
    d->KernelMax = -1e30f;
    for (float& tap : d->Kernel) {
        // Scales the taps to a sum of one, so the filter has unity gain at DC.
        if (sum != 0.0) tap = static_cast<float>(tap / sum);
        d->KernelMin = std::min(d->KernelMin, tap);
        d->KernelMax = std::max(d->KernelMax, tap);
    }
    return static_cast<int>(std::trunc(cutoff));
}

void PULSEDET_Interpolate(T_PULSE_DETECTOR* d)
{
    for (int m = 0; m < PULSEDET_POINTS; ++m) {
        if (d->L == 0) return;
        double sum = 0.0;
        // Only every fourth stuffed value is non-zero.
        int k = (4 - m % 4) % 4;
        // Point m is centred on stuffed index m + 1000. The sync sample sits at 4 * 258 = 1032 and
        // so lands on point 32; the last access, 63 + 2000 = 2063, is exactly the end of the
        // stuffed array. For m = 1 the sum starts at k = 3, stuffed index 4.
        for (; k < PULSEDET_KERNEL; k += 4) sum += static_cast<double>(d->Stuffed[m + k]) * d->Kernel[k];
        d->Interpolated[m] = static_cast<float>(sum);
    }
}

// Returns the crossing rounded to the nearest point, or -1 with the position left untouched. A
// value of exactly zero counts only as the end of a step, not as its start.
int PULSEDET_FindZeroCrossing(const float* y, int first, int last, double* position)
{
    for (int i = first + 1; i <= last; ++i) {
        if ((y[i - 1] < 0.0f && y[i] >= 0.0f) || (y[i - 1] > 0.0f && y[i] <= 0.0f)) {
            // Linear interpolation: with y[19] = -1 and y[20] = 3, z is 20 - 3/4 = 19.25 and the
            // function returns 19.
            const double z = i - y[i] / (static_cast<double>(y[i]) - y[i - 1]);
            if (position != nullptr) *position = z;
            return static_cast<int>(std::trunc(z + 0.5));
        }
    }
    return -1;
}

// Catmull-Rom coefficients, highest power first: the curve runs from y1 at t = 0 to y2 at t = 1,
// while y0 and y3 only shape the slopes.
void PULSEDET_CubicInit(double* c, double y0, double y1, double y2, double y3)
{
    c[0] = (3.0 * y1 - y0 - 3.0 * y2 + y3) / 2.0;
    c[1] = (2.0 * y0 - 5.0 * y1 + 4.0 * y2 - y3) / 2.0;
    c[2] = (y2 - y0) / 2.0;
    c[3] = y1;
}

double PULSEDET_CubicValue(const double* c, double t)
{
    return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
}

// False position on 0..1. Without a sign change between the ends the secant extrapolates, so the
// result can lie outside 0..1 and callers must check it. A flat curve returns the last estimate,
// 0.5 at the first step.
double PULSEDET_CubicRoot(const double* c)
{
    double lo = 0.0, hi = 1.0;
    double plo = PULSEDET_CubicValue(c, lo), phi = PULSEDET_CubicValue(c, hi);
    double t = 0.5;
    for (int step = 0; step < 50; ++step) {
        if (std::fabs(phi - plo) < 1e-10) break;
        t = lo - plo * (hi - lo) / (phi - plo);
        const double p = PULSEDET_CubicValue(c, t);
        if ((p < 0.0) == (plo < 0.0) && p != 0.0) {
            lo = t;
            plo = p;
        } else if ((p < 0.0) == (phi < 0.0) && p != 0.0) {
            hi = t;
            phi = p;
        } else {
            break;
        }
    }
    return t;
}

// Finds a stationary point, which may be a minimum as well as a maximum; the caller picks the sign
// and checks t.
double PULSEDET_CubicPeak(const double* c, double* t)
{
    // The derivative 3A t^2 + 2B t + C as a cubic with a zero cubic term.
    const double derivative[4] = {0.0, 3.0 * c[0], 2.0 * c[1], c[2]};
    const double root = PULSEDET_CubicRoot(derivative);
    if (t != nullptr) *t = root;
    return PULSEDET_CubicValue(c, root);
}

int PULSEDET_LocateNarrowPulse(T_PULSE_DETECTOR* d, int64_t distance)
{
    float* y = d->Interpolated;
    int peak = -1;
    float max = y[0];
    // Peak stays -1 when no point exceeds the first one, so a curve that only falls is refused.
    for (int i = 1; i < PULSEDET_POINTS; ++i) {
        if (y[i] > max) {
            max = y[i];
            peak = i;
        }
    }
    if (peak < 0) {
        Message(d, "No 'center' peak found in interpolated sync pulse.");
        ++d->ErrorCount;
        return 0;
    }
    int s = -1, r = -1;
    for (int i = peak - 1; i >= 0; --i) {
        if (y[i] <= 0.0f) {
            s = i;
            break;
        }
    }
    for (int i = peak + 1; i < PULSEDET_POINTS; ++i) {
        if (y[i] <= 0.0f) {
            r = i;
            break;
        }
    }
    // If either side never reaches zero, both sides are searched again for the 1 % level, so the
    // pulse is cut at the same height left and right.
    if (s < 0 || r < 0) {
        s = r = -1;
        for (int i = peak - 1; i >= 0 && s < 0; --i) {
            if (y[i] < 0.01f * max) s = i;
        }
        for (int i = peak + 1; i < PULSEDET_POINTS && r < 0; ++i) {
            if (y[i] < 0.01f * max) r = i;
        }
        if (s < 0 || r < 0) {
            Message(d, "Interpolated sync pulse too wide.");
            ++d->ErrorCount;
            return 0;
        }
    }
    // Keeps s - 1, the start of the crossing search, inside the array.
    s = std::max(s, 1);
    r = std::max(r, 1);
    double zs = s, zr = r;
    // Around a point that only fell below 1 % the crossing is that of the 1 % level.
    const float level = (y[s] > 0.0f || y[r] > 0.0f) ? 0.01f * max : 0.0f;
    float shifted[PULSEDET_POINTS];
    for (int i = 0; i < PULSEDET_POINTS; ++i) shifted[i] = y[i] - level;
    const int cs = PULSEDET_FindZeroCrossing(shifted, s - 1, std::min(s + 1, PULSEDET_POINTS - 1), &zs);
    const int cr = PULSEDET_FindZeroCrossing(shifted, r - 1, std::min(r + 1, PULSEDET_POINTS - 1), &zr);
    if (cs < 0 || cr < 0) {
        Message(d, "No zero-crossing in interpolated sync pulse.");
        ++d->ErrorCount;
        return 0;
    }
    double position = (s + r) / 2.0;
    if (zr > zs) {
        // Steps of about half a point. The loop's extra step / 2 keeps rounding from dropping the
        // sample at zr.
        const double step = (zr - zs) * 0.5 / std::max(r - s, 1);
        double sumTv = 0.0, sumV = 0.0;
        for (double t = zs; t < zr + step / 2; t += step) {
            const int i = static_cast<int>(std::trunc(t));
            // The cubic needs one point before t and two after it.
            if (i < 1 || i + 2 >= PULSEDET_POINTS) continue;
            PULSEDET_CubicInit(d->Cubic, y[i - 1], y[i], y[i + 1], y[i + 2]);
            const double v = PULSEDET_CubicValue(d->Cubic, t - i);
            sumTv += t * v;
            sumV += v;
        }
        // Centroid of the pulse; without a positive area the midpoint of s and r stands.
        if (sumV > 0.0) position = sumTv / sumV;
    }
    d->PulsePosition = position;
    if (AcceptRate(d, distance, true) == 0) {
        ++d->ErrorCount;
        return 0;
    }
    return 1;
}

int PULSEDET_LocateEdge(T_PULSE_DETECTOR* d, int64_t distance)
{
    float* y = d->Interpolated;
    double z = 0.0;
    // Points 16 to 48 are four raw samples on either side of the sync sample at 32.
    int r = PULSEDET_FindZeroCrossing(y, 16, 48, &z);
    d->PulsePosition = r >= 0 ? z : d->PulsePosition;
    if (d->TestCommand.load() == PULSEDET_CMD_DISCARD_PULSE) {
        r = -1;
        d->TestCommand.store(PULSEDET_CMD_NONE);
    }
    const auto fail = [&](const char* text) {
        Message(d, text);
        ++d->ErrorCount;
        return 0;
    };
    if (r <= 0) return fail("PulseDet: Bad zero-crossing");
    if (r - 8 < 1) return fail("PPS zero-crossing too early");
    if (r + 8 > 63) return fail("PPS zero-crossing too late");
    int low = r, high = r;
    // Low ends as the farthest of the seven points left of the crossing that still lies below its
    // right neighbour; high mirrors this on the right. Both assume a rising edge.
    for (int i = r - 1; i > std::max(r - 8, 1); --i) {
        if (y[i] < y[i + 1]) low = i;
    }
    for (int i = r + 1; i < std::min(r + 8, 63); ++i) {
        if (y[i] > y[i - 1]) high = i;
    }
    double extremes[2];
    const int sides[2] = {low, high};
    for (int k = 0; k < 2; ++k) {
        if (d->L == 0) return 0;
        // Negating the low side turns its trough into a peak, so one routine serves both.
        const double sign = k == 0 ? -1.0 : 1.0;
        int i = sides[k];
        // The larger neighbour shows on which side the peak lies. With 0.7, 0.9, 0.5 it is left of
        // the middle point, so the cubic must span the interval before it.
        if (i >= 1 && i + 1 < PULSEDET_POINTS && sign * y[i - 1] > sign * y[i + 1]) --i;
        if (i < 1 || i + 2 >= PULSEDET_POINTS) return fail("PPS zero-crossing too flat");
        PULSEDET_CubicInit(d->Cubic, sign * y[i - 1], sign * y[i], sign * y[i + 1], sign * y[i + 2]);
        double t = 0.0;
        const double peak = PULSEDET_CubicPeak(d->Cubic, &t);
        if (t < -0.2 || t > 1.2) return fail("PPS zero-crossing too flat");
        extremes[k] = sign * peak;
    }
    // Half height of the edge: a trough of -0.2 and a top of 0.8 give 0.3, and the zero crossing
    // then marks the middle of the edge.
    const float level = static_cast<float>((extremes[0] + extremes[1]) / 2.0);
    for (float& v : d->Interpolated) v -= level;
    if (d->AlternativeAlgorithm == 0) {
        // Differentiating turns the edge into a pulse whose centroid can be taken. The loop runs
        // downwards because each step needs the unchanged left neighbour; the factor 4 gives the
        // slope per raw sample.
        for (int k = PULSEDET_POINTS - 1; k >= 1; --k) y[k] = (y[k] - y[k - 1]) * 4.0f;
        y[0] = 0.0f;
        return PULSEDET_LocateNarrowPulse(d, distance);
    }
    PULSEDET_CubicInit(d->Cubic, y[r - 2], y[r - 1], y[r], y[r + 1]);
    const double g = PULSEDET_CubicRoot(d->Cubic);
    const double p = r - 1 + g;
    if (std::fabs(z - p) >= 1.2) {
        char text[96];
        std::snprintf(text, sizeof text, "Pulse interpolation failed, zero crossing at idx %.2lf, mu=%.2lf", z, g);
        // Refreshes the measured rate and previous position from the first crossing, but keeps
        // this pulse out of the rate model.
        AcceptRate(d, distance, false);
        return fail(text);
    }
    d->PulsePosition = p;
    if (AcceptRate(d, distance, true) == 0) {
        ++d->ErrorCount;
        return 0;
    }
    return 1;
}

int PULSEDET_Evaluate(T_PULSE_DETECTOR* d)
{
    const int start = d->SyncIndex - PULSEDET_HALF_WINDOW;
    int result = 0;
    // The whole window must lie within the filled samples; otherwise no pulse is evaluated and the
    // reference stays.
    if (start >= 0 && start < d->Fill - PULSEDET_WINDOW) {
        double sum = 0.0;
        for (int i = 0; i < PULSEDET_WINDOW; ++i) {
            d->RawWindow[i] = d->SampleBuffer[start + i];
            sum += d->RawWindow[i];
        }
        const double mean = sum / PULSEDET_WINDOW;
        d->WindowTime = d->Element0Time + start / d->AveragedRate;
        d->InterpolatedTime = d->WindowTime;
        // The factor 4 makes up for the three zeros stuffed after each sample; the negative sign
        // turns an inverted pulse upright.
        const float gain = d->PolarityInverted != 0 ? -4.0f : 4.0f;
        for (int i = 0; i < PULSEDET_WINDOW; ++i) {
            d->Stuffed[4 * i] = static_cast<float>((d->RawWindow[i] - mean) * gain);
            d->Stuffed[4 * i + 1] = d->Stuffed[4 * i + 2] = d->Stuffed[4 * i + 3] = 0.0f;
        }
        // Adding the shifted count makes the index independent of buffer shifts, so distances
        // between pulses stay valid.
        const int64_t absolute = d->SyncIndex + d->TotalShifted;
        const int64_t distance = absolute - d->LastSyncSample;
        // Advances even if the location then fails, so the next distance starts at this pulse.
        d->LastSyncSample = absolute;
        PULSEDET_Interpolate(d);
        result = PULSEDET_IsNarrowPulse(d) ? PULSEDET_LocateNarrowPulse(d, distance)
                                           : PULSEDET_LocateEdge(d, distance);
        // Point 32 is the sync sample: a position of 33 puts the pulse 0.25 samples after it.
        if (result != 0) PULSEDET_SetReference(d, (d->PulsePosition - 32.0) * 0.25);
    }
    WriteInfoLines(d);
    return result;
}

void PULSEDET_Snapshot(T_PULSE_DETECTOR* d)
{
    const int n = std::min(d->Fill, d->L);
    if (d->PlotBuffer == nullptr || n <= 0) return;
    std::memcpy(d->PlotBuffer, d->SampleBuffer, static_cast<size_t>(n) * sizeof(float));
    d->SnapshotCount = n;
    d->SnapshotSyncIndex = d->SyncIndex;
    // Changes of up to 1 ms are ignored, which keeps the shown width steady; comparing with the
    // shown value still catches a slow drift.
    if (std::fabs(d->SnapshotPulseWidth - d->PulseWidth) > 0.001) d->SnapshotPulseWidth = d->PulseWidth;
}
