// The GPS pulse detector's record, per-chunk processing, rate model, time-stamping, reporting
// (status, information lines, the shared message ring) and scope accessors.
#include "references/pulse_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "util/date_time.h"
#include "util/memory.h"
#include "util/value_format.h"

namespace {

// The message ring: one producer (the sound thread), one consumer (the calibrator window).
char MessageRing[PULSEDET_MESSAGES][PULSEDET_MESSAGE_SIZE];
// Both positions wrap from 255 to 0 by themselves and index the ring directly, so the ring must
// have 256 lines. Equal positions mean empty, and a write position one short of the read position
// means full, so at most 255 lines wait at a time.
std::atomic<uint8_t> MessageWrite{0};
std::atomic<uint8_t> MessageRead{0};
std::atomic<uint8_t> MessageLimiter[PULSEDET_MESSAGE_SITES];

// Status identities.
enum StatusId {
    kStatusBadConfig = 1,
    kStatusIgnored,
    kStatusBadTimestamp,
    kStatusLevelTooHigh,
    kStatusPeaksOk,
    kStatusTooWeak,
    kStatusDrift,
    kStatusNmea,
};

// Message sites of the limited messages.
enum MessageSite {
    kSiteNmeaFailed = 1,
    kSiteMissing,
    kSiteValid,
    kSiteBufferSmall,
    kSiteLowCount,
    kSiteIgnored,
    kSiteTooWeak,
};

void SetStatus(T_PULSE_DETECTOR* d, int id, int code, bool toRing, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

void SetStatus(T_PULSE_DETECTOR* d, int id, int code, bool toRing, const char* format, ...)
{
    // The code is refreshed on each call, the text only when the id changes. Numbers in the text
    // are therefore those of the moment the state began, and a lasting state puts one line at most
    // into the ring.
    d->StatusCode = code;
    if (id == d->StatusId) return;
    d->StatusId = id;
    va_list args;
    va_start(args, format);
    std::vsnprintf(d->StatusText, sizeof d->StatusText, format, args);
    va_end(args);
    ++d->StatusChangeCount;
    if (toRing) PULSEDET_Message(0.0, "%s", d->StatusText);
}

// Lets the first ten calls for a site through and refuses the rest until PULSEDET_Init or
// PULSEDET_ClearMessages clears the counters. Without it, a fault that recurs with each pulse
// would fill the ring.
bool Limited(int site)
{
    std::atomic<uint8_t>& counter = MessageLimiter[site];
    const uint8_t n = counter.load(std::memory_order_relaxed);
    if (n >= 10) return false;
    counter.store(static_cast<uint8_t>(n + 1), std::memory_order_relaxed);
    return true;
}

double GoodTime(const T_PULSE_DETECTOR* d)
{
    // A GoodSince of 0 means that there is no unbroken run of time stamps, and gives a duration of
    // 0.
    return d->GoodSince > 0.0 ? static_cast<double>(d->RunningTime) - d->GoodSince : 0.0;
}

void UpdateThresholds(T_PULSE_DETECTOR* d, double v, double interval)
{
    double factor = 0.9, spread = 0.15;
    // A pulse shorter than four samples may be caught between its peaks, so its height varies from
    // pulse to pulse. Thresholds at half the peak and a smaller required spread still catch the
    // lower ones.
    if (d->ConfiguredPulseWidth > 0.0 && d->ConfiguredPulseWidth < 4.0 * d->SamplePeriod) {
        factor = 0.5;
        spread = 0.05;
    }
    // Peaks of +0.5 and -0.5 give thresholds of +0.45 and -0.45 with the normal factor. Their
    // spread of 0.9 is well above 0.15, so the detector is armed.
    d->UpperThreshold = static_cast<float>(factor * d->FilteredMax);
    d->LowerThreshold = static_cast<float>(factor * d->FilteredMin);
    d->FilteredMax = d->FilteredMin = v;
    // The interval is subtracted instead of setting the time to zero, so the part of a sample by
    // which it was exceeded carries over and the updates do not drift.
    d->ThresholdTime -= interval;
    if (d->LatchedMax > 0.9f || d->LatchedMin < -0.9f) {
        SetStatus(d, kStatusLevelTooHigh, 5, false, "PPS level too high");
        d->Armed = 1;
    } else if (d->UpperThreshold - d->LowerThreshold > spread) {
        SetStatus(d, kStatusPeaksOk, 1, false, "PPS peaks ok");
        d->Armed = 1;
    } else {
        // The test for the old status has to come before SetStatus changes it. The message thus
        // goes out when the weak state begins, and SetStatus itself is told not to repeat it in
        // the ring.
        if (d->StatusId != kStatusTooWeak && Limited(kSiteTooWeak)) PULSEDET_Message(0.0, "Sync pulses too weak !");
        SetStatus(d, kStatusTooWeak, 5, false, "Sync pulses too weak !");
        d->Armed = 0;
    }
}

void ShiftBuffer(T_PULSE_DETECTOR* d)
{
    // At least one element, so that a short buffer still makes room for the next sample.
    const int32_t s = std::max(d->L / 20, 1);
    d->Fill = std::max(d->Fill - s, 0);
    std::memmove(d->SampleBuffer, d->SampleBuffer + s, static_cast<size_t>(d->Fill) * sizeof(float));
    d->TotalShifted += s;
    // The stored edges are positions in the buffer and have to move with the samples. An edge that
    // falls off the front becomes -1, the mark for "none".
    for (int32_t* index : {&d->RisingIndex, &d->FallingIndex, &d->SyncIndex}) {
        if (*index >= 0) {
            *index -= s;
            if (*index < 0) *index = -1;
        }
    }
}

void PublishTimes(T_PULSE_DETECTOR* d)
{
    d->PublishedTimes.Write({d->SystemMinusGps, static_cast<double>(d->ReferenceTime)});
}

// Sets the fix's date and time from a Unix time (GPS time from the pulse alone).
void SetFixTime(T_PULSE_DETECTOR* d, double t)
{
    if (d->Fix == nullptr) return;
    int32_t year, month, day, hour, minute;
    double second;
    UTL_UnixToDateTime(t, &year, &month, &day, &hour, &minute, &second);
    const auto apply = [&](T_GPS_FIX& f) {
        f.year = year;
        f.month = month;
        f.day = day;
        f.hour = hour;
        f.minute = minute;
        f.second = static_cast<int32_t>(second);
        f.millisecond = 0;
        f.timeValid = f.dateValid = 1;
    };
    if (d->Fix == &GpsFix) {
        T_GpsFixWriter writer;
        apply(writer.Fix());
    } else {
        apply(*d->Fix);
    }
}

// Runs when the countdown ends, either a fixed stretch after a pulse or after a bit more than a
// period without one. It takes the time first, from the NMEA text or from the chunk's clock, and
// then has the pulse itself evaluated, so that the new time is there when the pulse is judged.
void Evaluate(T_PULSE_DETECTOR* d, int* ok)
{
    const double T = d->SamplePeriod, P = d->PulsePeriod;
    // Without a pulse, the next evaluation comes after 1.05 periods: 50400 samples at 48000 Hz and
    // one pulse per second. A pulse found earlier shortens this in PulseDet.
    d->Countdown = static_cast<int32_t>(1.05 * P / T);
    d->LatchedMax = d->InputMax;
    d->LatchedMin = d->InputMin;
    d->InputMax = d->InputMin = 0.0f;
    if (d->ScopeHold == 0) PULSEDET_Snapshot(d);
    if (d->NmeaBitPeriod <= 0.0) {
        const double s = static_cast<double>(d->SyncTime);
        // This rounds the pulse's time to the nearest whole period: with P = 1, 12.4 becomes 12
        // and 12.7 becomes 13. The time of the incoming chunks must therefore be right to within
        // half a period.
        const double t = s + 0.5 * P - std::fmod(s + 0.5 * P, P);
        d->NmeaTime = t;
        if (d->SyncIndex >= 0 && d->HaveReference != 0) SetFixTime(d, t);
        d->TimeValid = 1;
    } else if (d->SyncIndex >= 0) {
        // The text is looked for in the gap before the sync pulse. With a period of 1 s, a pulse
        // of 0.1 s and 48000 Hz this is 0.96 * 0.9 * 48000, about 41472 samples. The 4 percent
        // left out keep the end of the previous pulse away from the decoder.
        int32_t n = static_cast<int32_t>(0.96 * (P - d->PulseWidth) / T);
        n = std::min(n, d->LastFill);
        const int32_t start = d->SyncIndex - n;
        if (start >= 0 && d->SyncIndex <= d->LastFill && n > 0) {
            if (PULSEDET_DecodeNmea(d, d->SampleBuffer, static_cast<double>(d->SyncTime), start, d->SyncIndex) == 0) {
                if (Limited(kSiteNmeaFailed)) PULSEDET_Message(0.0, "PulseDet: Could not decode NMEA");
            } else {
                const T_GPS_FIX f = d->Fix == &GpsFix ? GPS_ReadFix() : *d->Fix;
                d->TimeValid = (f.timeValid != 0 && f.dateValid != 0) ? 1 : 0;
                if (d->TimeValid != 0) {
                    d->NmeaTime = UTL_DateTimeToUnix(f.year, f.month, f.day, f.hour, f.minute,
                                                     f.second + f.millisecond / 1000.0) +
                                  static_cast<long double>(d->NmeaLate) * P;
                    // The middle of the searched stretch is kept as an absolute sample number,
                    // which stays valid when the buffer shifts. PULSEDET_SetReference counts the
                    // periods from there to the pulse.
                    d->NmeaMiddleSample = d->Element0Sample + start + n / 2;
                    d->HaveNmeaTime = 1;
                }
            }
        }
    }
    *ok = d->SyncIndex >= 0 ? PULSEDET_Evaluate(d) : 0;
    if (d->TimeValid != 0 && *ok == 0) {
        std::snprintf(d->Info[0], PULSEDET_INFO_SIZE, "Sync-pulse missing or discarded");
        if (Limited(kSiteMissing)) PULSEDET_Message(0.0, "PulseDet: %s", d->Info[0]);
    } else if (*ok != 0 && d->TimeValid == 0) {
        std::snprintf(d->Info[0], PULSEDET_INFO_SIZE, "Sync-pulse valid");
        if (Limited(kSiteValid)) PULSEDET_Message(0.0, "PulseDet: %s", d->Info[0]);
    }
    int32_t m = d->Fill;
    if (m > d->L) {
        m = d->L;
        if (Limited(kSiteBufferSmall)) PULSEDET_Message(0.0, "PulseDet: Sync'd waveform buffer too small !");
    }
    if (m < 9 * d->L / 10 && Limited(kSiteLowCount))
        PULSEDET_Message(0.0, "PulseDet: Unexpected low number of samples (%d) in sync'd waveform buffer", m);
    d->LastFill = m;
    ++d->EvaluationCount;
}

}  // namespace

bool PULSEDET_IsNarrowPulse(const T_PULSE_DETECTOR* d)
{
    return d->ConfiguredPulseWidth > 0.0 && d->ConfiguredPulseWidth < 2.0 * d->SamplePeriod;
}

T_PulseDetTimes PULSEDET_GetPublishedTimes(const T_PULSE_DETECTOR* d)
{
    return d->PublishedTimes.Read();
}

void PULSEDET_Init(T_PULSE_DETECTOR* d, double nominalRate, double refFrequency, double pulseWidth,
                   double /*updateCycle*/, double ppmLimit, int nmeaBitRate, T_GPS_FIX* fix)
{
    if (d == nullptr) return;
    // This has to come before the lock is taken, because PULSEDET_Free locks the same mutex and a
    // std::mutex cannot be locked twice by one thread.
    if (d->Magic.load() == PULSEDET_MAGIC) PULSEDET_Free(d);
    const std::lock_guard<std::mutex> guard(d->BufferLock);
    // Only the plain fields are cleared. The mutex is held at this moment, so neither it nor the
    // atomics may ever move into T_PulseDetectorFields.
    std::memset(static_cast<T_PulseDetectorFields*>(d), 0, sizeof(T_PulseDetectorFields));
    for (auto& counter : MessageLimiter) counter.store(0, std::memory_order_relaxed);
    const double rate = nominalRate > 0.0 ? nominalRate : 1.0;
    d->SamplePeriod = 1.0 / rate;
    d->PulsePeriod = refFrequency > 0.0 ? 1.0 / refFrequency : 0.0;
    d->ConfiguredPulseWidth = pulseWidth;
    d->PpmLimit = ppmLimit;
    d->NmeaBitPeriod = nmeaBitRate > 0 ? 1.0 / nmeaBitRate : 0.0;
    d->AveragedRate = rate;
    d->MeasuredRate = rate;
    d->PulsePosition = d->PreviousPosition = 32.0;
    d->ExpectedChunkTime = -1.0;
    // -1 means that no pair of chunks has fitted together yet. Jumps during the start are not
    // counted until PulseDet sees the first good match and sets this to 0.
    d->BadTimestampCount = -1;
    d->RisingIndex = d->FallingIndex = d->SyncIndex = -1;
    // Starting in the warned state keeps the first step, from the nominal to the measured rate,
    // from being reported as excessive drift.
    d->DriftWarning = 1;
    d->Averages = 2;
    d->TestCommand.store(PULSEDET_CMD_NONE);
    d->PublishedTimes.Write({0.0, 0.0});
    PULSEDET_MakeKernel(d, 0.125);
    const double length = std::trunc(1.1 / d->SamplePeriod);
    // The buffer holds 1.1 s, about 52800 samples at 48000 Hz. The cap at 50 million keeps the
    // byte count, four times as large, within an int32_t.
    d->L = static_cast<int32_t>(std::min(length, 50e6));
    d->Countdown = d->L;
    const int32_t bytes = 4 * d->L;
    d->SampleBuffer = static_cast<float*>(UTL_NamedMalloc("GPSdec", bytes));
    d->SerialBuffer = static_cast<float*>(UTL_NamedMalloc("GPSrxd", bytes));
    d->PlotBuffer = static_cast<float*>(UTL_NamedMalloc("GPSplt", bytes));
    // The buffers come all or not at all. If one is missing the others are given back and L
    // becomes 0, which makes PulseDet return at once.
    if (d->SampleBuffer == nullptr || d->SerialBuffer == nullptr || d->PlotBuffer == nullptr) {
        UTL_free(d->SampleBuffer);
        UTL_free(d->SerialBuffer);
        UTL_free(d->PlotBuffer);
        d->SampleBuffer = d->SerialBuffer = d->PlotBuffer = nullptr;
        d->L = 0;
    }
    d->Fix = fix;
    // The magic comes last, with release order: whoever sees it also sees the finished record.
    d->Magic.store(PULSEDET_MAGIC, std::memory_order_release);
}

void PULSEDET_Free(T_PULSE_DETECTOR* d)
{
    if (d == nullptr || d->Magic.load() != PULSEDET_MAGIC) return;
    // Waits for a running PulseDet to finish; it cannot start again once the magic is gone.
    const std::lock_guard<std::mutex> guard(d->BufferLock);
    d->Magic.store(0);
    d->L = 0;
    UTL_free(d->SampleBuffer);
    UTL_free(d->SerialBuffer);
    UTL_free(d->PlotBuffer);
    d->SampleBuffer = d->SerialBuffer = d->PlotBuffer = nullptr;
}

double PULSEDET_SamplesToSeconds(const T_PULSE_DETECTOR* d, int64_t samples)
{
    return d->AveragedRate > 0.0 ? static_cast<double>(samples) / d->AveragedRate : 0.0;
}

void PULSEDET_UpdateRate(T_PULSE_DETECTOR* d)
{
    const double T = d->SamplePeriod;
    const double lo = (1.0 - d->PpmLimit * 1e-6) / T, hi = (1.0 + d->PpmLimit * 1e-6) / T;
    const double r = d->MeasuredRate;
    // Rates outside the ppm limit are ignored, so one misjudged pulse does not disturb the
    // average: 100 ppm at 48000 Hz allows 4.8 Hz either way. Written with the negation, the test
    // turns away a NaN as well.
    if (!(r >= lo && r <= hi)) return;
    if (d->HistoryCount >= PULSEDET_HISTORY) {
        std::memmove(d->RateHistory, d->RateHistory + 1, (PULSEDET_HISTORY - 1) * sizeof(double));
        d->HistoryCount = PULSEDET_HISTORY - 1;
    }
    d->RateHistory[d->HistoryCount++] = r;
    // The average covers the newest Averages entries, at least two, or as many as there are. The
    // mean and standard deviation further down use the whole history instead.
    const int k = std::min(std::max(d->Averages, 2), d->HistoryCount);
    double sum = 0.0;
    for (int i = d->HistoryCount - k; i < d->HistoryCount; ++i) sum += d->RateHistory[i];
    const double a = sum / k;
    // The drift is the old average minus the new one, per second of pulse period, so it is
    // positive when the rate falls.
    const double drift = d->PulsePeriod > 0.0 ? (d->AveragedRate - a) / d->PulsePeriod : 0.0;
    d->AveragedRate = a;
    if (std::fabs(drift) > 0.025) {
        d->Drift = 0.0;
        if (d->DriftWarning == 0) {
            std::snprintf(d->StatusText, sizeof d->StatusText, "PulseDet: Excessive SR drift (%.3lf Hz\xC2\xB2)",
                          drift);
            d->StatusId = kStatusDrift;
            ++d->StatusChangeCount;
            PULSEDET_Message(0.0, "%s", d->StatusText);
        }
        d->DriftWarning = 1;
    } else {
        d->Drift = drift;
        d->DriftWarning = 0;
    }
    if (d->HistoryCount >= 2) {
        double s = 0.0;
        for (int i = 0; i < d->HistoryCount; ++i) s += d->RateHistory[i];
        const double mean = s / d->HistoryCount;
        double q = 0.0;
        for (int i = 0; i < d->HistoryCount; ++i) q += (d->RateHistory[i] - mean) * (d->RateHistory[i] - mean);
        d->HistoryMean = mean;
        d->HistoryStdDev = std::sqrt(q / d->HistoryCount);
    }
}

// The reference after an accepted pulse c samples after the sync index.
void PULSEDET_SetReference(T_PULSE_DETECTOR* d, double c)
{
    const double P = d->PulsePeriod;
    const double whole = std::trunc(c);
    const double fraction = c - whole;
    d->ReferenceSample = d->Element0Sample + d->SyncIndex + static_cast<int64_t>(whole);
    long double k;
    if (d->NmeaBitPeriod > 0.0 && d->HaveNmeaTime != 0) {
        // delta is the time from the middle of the text to the pulse, of which only whole periods
        // are added. With P = 1 and a text time of 100, a delta of 0.48 gives 100. If the last
        // text is one pulse older, a delta of 1.48 gives 101.
        const double delta = static_cast<double>(d->ReferenceSample - d->NmeaMiddleSample) / d->MeasuredRate;
        k = std::trunc((d->NmeaTime + (delta - std::fmod(delta, P)) + 0.5 * P) / P);
    } else {
        k = std::trunc((d->ChunkTime + 0.5 * P) / P);
    }
    // The pulse itself falls on a whole period, while the reference sample lies the fraction
    // before it. A fraction of 0.25 at 48000 Hz makes the reference time about 5.2 microseconds
    // earlier than k * P.
    d->ReferenceTime = k * P - fraction / d->MeasuredRate;
    d->HaveReference = 1;
}

// Handles one chunk: each sample goes through the buffer, the filters and the pulse search, and
// Evaluate runs when the countdown ends. Then the chunk gets its time and rate from the last
// reference and is checked against the end of the previous one. The return value is that of the
// last evaluation in this chunk, or 0 if there was none.
int PulseDet(T_PULSE_DETECTOR* d, const float* x, T_ChunkInfo* ci)
{
    if (d == nullptr || x == nullptr || ci == nullptr) return 0;
    const std::lock_guard<std::mutex> guard(d->BufferLock);
    // The magic is tested with the lock held, since PULSEDET_Free may have released the buffers
    // while this call was waiting.
    if (d->Magic.load(std::memory_order_acquire) != PULSEDET_MAGIC || d->L <= 0) return 0;
    int n = ci->NrOfSamplePoints;
    if (d->TestCommand.load() == PULSEDET_CMD_DROP_SAMPLE && n > 1) {
        --n;  // as if the sound card had lost a sample
        d->TestCommand.store(PULSEDET_CMD_NONE);
    }
    if (n <= 0) return 0;
    d->ChunkLength = n;
    d->ChunkTime = static_cast<double>(static_cast<long double>(ci->UnixTime));
    if ((ci->ValidityFlags & CHUNK_INFO_VALID_DATE) != 0 && std::fabs(d->ChunkTime - d->RunningTime) > 60.0)
        d->RunningTime = d->ChunkTime;
    const double T = d->SamplePeriod, P = d->PulsePeriod;
    if (T <= 0.0 || P <= 0.0 || P > 120.0) {
        ++d->ErrorCount;
        SetStatus(d, kStatusBadConfig, 3, true, "PulseDet: Bad configuration");
        return 0;
    }
    const double g = ci->SampleValueRange > 0.0 ? 1.0 / ci->SampleValueRange : 1.0;
    const double h = 0.001 / (T + 0.001);
    const bool narrow = PULSEDET_IsNarrowPulse(d);
    int ok = 0;
    bool element0Timed = false;
    for (int i = 0; i < n; ++i) {
        const float v = static_cast<float>(x[i] * g);
        const long double now = d->ChunkTime + i * T;
        d->InputMax = std::max(d->InputMax, v);
        d->InputMin = std::min(d->InputMin, v);
        bool shifted = false;
        if (d->Fill >= d->L) {
            ShiftBuffer(d);
            shifted = true;
        }
        const int32_t index = d->Fill;
        d->SampleBuffer[index] = v;
        // Sample number and index grow together, so this stays constant until a shift drops
        // samples from the front. It turns any buffer position into an absolute sample number.
        d->Element0Sample = (d->TotalBeforeChunk + i) - index;
        ++d->Fill;
        if (!element0Timed || shifted) {
            element0Timed = true;
            d->Element0Time = d->ReferenceTime + (d->Element0Sample - d->ReferenceSample) / d->AveragedRate;
        }
        d->HighPass = (d->HighPass + v - d->PreviousInput) * h;
        d->PreviousInput = v;
        const double hp = d->HighPass;
        // The smoothing keeps single noise spikes out of the peaks that set the thresholds. A
        // narrow pulse would itself be flattened by it, so it is left out there.
        const double y = narrow ? hp : (d->LowPass += (hp - d->LowPass) / 3.0);
        d->FilteredMax = std::max(d->FilteredMax, y);
        d->FilteredMin = std::min(d->FilteredMin, y);
        d->ThresholdTime += T;
        if (d->ThresholdTime >= 2.0 * P) UpdateThresholds(d, v, 2.0 * P);

        bool found = false;
        if (d->Armed != 0 && !narrow) {
            // The high-pass turns the two flanks of a wide pulse into a positive and a negative
            // spike. The first crossing of each is kept, with its position and time, until both
            // are there.
            if (hp > d->UpperThreshold && d->RisingIndex < 0) {
                d->RisingIndex = index;
                d->RisingTime = now;
            }
            if (hp < d->LowerThreshold && d->FallingIndex < 0) {
                d->FallingIndex = index;
                d->FallingTime = now;
            }
            if (d->RisingIndex >= 0 && d->FallingIndex >= 0) {
                // Two edges belong to one pulse if they are less than half a period apart. At
                // 48000 Hz, a rise at 1000 and a fall at 5800 make a pulse of 0.1 s. The next rise
                // at 49000 is 43200 samples after that fall, which is the gap and not an inverted
                // pulse.
                const int32_t W = static_cast<int32_t>(0.5 * P / T);
                const int32_t w = d->FallingIndex - d->RisingIndex;
                if (w > -W && w < 0) {
                    d->PulseWidth = -w * T;
                    d->PolarityInverted = 1;
                    d->SyncIndex = d->FallingIndex;
                    d->SyncTime = d->FallingTime;
                    found = true;
                } else if (w > 0 && w < W) {
                    d->PulseWidth = w * T;
                    d->PolarityInverted = 0;
                    d->SyncIndex = d->RisingIndex;
                    d->SyncTime = d->RisingTime;
                    found = true;
                }
                // The earlier edge is used up whether or not a pulse was found. The later one
                // stays, as it may be the first edge of the next pair.
                if (d->RisingIndex < d->FallingIndex) d->RisingIndex = -1;
                else d->FallingIndex = -1;
            }
        } else if (d->Armed != 0) {
            // A narrow pulse has no two separate flanks, so the larger of the two thresholds tells
            // its polarity. The signal is turned so that the peak is positive in either case.
            const bool positive = std::fabs(d->LowerThreshold) <= std::fabs(d->UpperThreshold);
            const double value = positive ? hp : -hp;
            const double threshold = positive ? d->UpperThreshold : -d->LowerThreshold;
            d->PolarityInverted = positive ? 0 : 1;
            if (d->NarrowState == 0) {
                if (value > threshold) {
                    d->NarrowState = 1;
                    d->RisingIndex = d->FallingIndex = d->SyncIndex = index;
                    d->RisingTime = d->FallingTime = d->SyncTime = now;
                    d->NarrowPeak = static_cast<float>(value);
                }
            } else if (d->NarrowState == 1) {
                // State 1 climbs with the signal and moves the sync position along to the highest
                // sample. The first sample that is not higher ends the climb, and state 2 waits
                // for the signal to drop below the threshold.
                if (value > d->NarrowPeak) {
                    d->NarrowPeak = static_cast<float>(value);
                    d->SyncIndex = index;
                    d->SyncTime = now;
                } else {
                    d->NarrowState = 2;
                }
            }
            if (d->NarrowState == 2 && value < threshold) {
                d->NarrowState = 0;
                d->FallingIndex = index;
                d->FallingTime = now;
                d->PulseWidth = (d->FallingIndex - d->RisingIndex) * T;
                found = true;
                // Together with the minimum taken below, this sets the countdown to exactly 516
                // for a narrow pulse. For a wide pulse the countdown can only be shortened.
                d->Countdown = std::max(d->Countdown, 516);
            }
        }
        if (found) {
            ++d->PulseCount;
            d->Countdown = std::min(d->Countdown, 516);
        }
        if (--d->Countdown <= 0) Evaluate(d, &ok);
    }

    // Time-stamping the chunk.
    bool timed = false;
    const double dt = static_cast<double>(d->TotalBeforeChunk - d->ReferenceSample) / d->AveragedRate;
    // A negative dt is normal when the pulse lies inside this chunk, after its first sample.
    // Upwards, a reference serves for the period plus 2.5 s: with one pulse per second, time
    // stamping carries on for 3.5 s after the last accepted pulse.
    if (d->HaveReference == 0 || dt < -1.0 || dt > P + 2.5) {
        if (d->HaveReference != 0 && Limited(kSiteIgnored))
            PULSEDET_Message(0.0, "PulseDet: Sync pulse ignored (dt=%.3lf)", dt);
        const double good = GoodTime(d);
        const bool toRing = good >= 10.0 && good <= 100.0;
        if (d->RateOff != 0)
            SetStatus(d, kStatusIgnored, 5, toRing, "Samplerate too far off (%.2lf ppm) !",
                      (d->MeasuredRate * T - 1.0) * 1e6);
        else
            SetStatus(d, kStatusIgnored, 5, toRing, "Last sync too old (dt=%.2lf s) !", dt);
    } else {
        ci->PrecSamplingRate = d->AveragedRate;
        if (d->TimeValid != 0) {
            d->RunningTime = d->ReferenceTime + dt;
            d->SystemMinusGps = d->ChunkTime - static_cast<double>(d->RunningTime);
            ci->UnixTime = d->RunningTime;
            ci->ValidityFlags |= 0x1E;
            timed = true;
            const double running = static_cast<double>(d->RunningTime);
            // A GoodSince that is 0, in the future or more than 61 s back starts a new run here.
            // The next line holds its age at 60 s, so a long unbroken run stays inside that limit.
            if (d->GoodSince > running || d->GoodSince < running - 61.0) d->GoodSince = running;
            if (d->GoodSince < running - 60.0) d->GoodSince = running - 60.0;
            PublishTimes(d);
        }
    }
    d->TotalBeforeChunk += n;
    // Without a usable reference the chunk still gets a time, extrapolated from the previous
    // chunks by the averaged rate.
    if (!timed) ci->UnixTime = d->RunningTime;
    const long double chunkStart = d->RunningTime;
    // From here on RunningTime is the start of the next chunk; chunkStart keeps the value that
    // belongs to this one.
    d->RunningTime += n / d->AveragedRate;
    if (d->TestCommand.load() == PULSEDET_CMD_DUMP_STATE) {
        PULSEDET_DumpState(d);
        d->TestCommand.store(PULSEDET_CMD_NONE);
    }

    // Continuity of the time stamps.
    const double rate = ci->PrecSamplingRate;
    if (!(rate > 0.0)) {
        PULSEDET_Message(0.0, "PulseDet: Illegal SR, %.3lf Hz", rate);
    } else {
        if (d->ExpectedChunkTime >= 0.0L) {
            double e = static_cast<double>(chunkStart - d->ExpectedChunkTime);
            // A jump of a whole second comes from the numbering of the seconds and not from lost
            // samples, so it is taken out. What remains, multiplied by the rate, is the error in
            // samples; more than a quarter sample breaks the run.
            if (e > 0.999) e -= 1.0;
            if (e < -0.999) e += 1.0;
            e *= rate;
            if (std::fabs(e) > 0.25) {
                const double good = GoodTime(d);
                if (good >= 5.0 && good <= 100.0 && d->BadTimestampCount >= 0) {
                    ++d->BadTimestampCount;
                    PULSEDET_Message(0.0, "PulseDet: bad TS #%d, d=%.3lf samples", d->BadTimestampCount, e);
                }
                d->GoodSince = 0.0;
                SetStatus(d, kStatusBadTimestamp, 5, false, "PulseDet: bad TS, d=%.3lf samples", e);
            } else if (d->BadTimestampCount < 0) {
                d->BadTimestampCount = 0;
            }
        }
        d->ExpectedChunkTime = chunkStart + n / rate;
    }
    d->LastOk = ok;
    return ok;
}

// --- Messages ---

void PULSEDET_Message(double time, const char* format, ...)
{
    const uint8_t w = MessageWrite.load(std::memory_order_relaxed);
    // When the ring is full the new line is dropped, because overwriting would change a line the
    // reader may be copying.
    if (static_cast<uint8_t>(w + 1) == MessageRead.load(std::memory_order_acquire)) return;  // full
    char* line = MessageRing[w];
    int used = 0;
    if (time > 0.0) {
        UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss.ss ", time, line, PULSEDET_MESSAGE_SIZE);
        used = static_cast<int>(strnlen(line, PULSEDET_MESSAGE_SIZE));
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + used, static_cast<size_t>(PULSEDET_MESSAGE_SIZE - used), format, args);
    va_end(args);
    // The position moves on only after the text is complete. The release order makes the text
    // visible to a reader that sees the new position.
    MessageWrite.store(static_cast<uint8_t>(w + 1), std::memory_order_release);
}

const char* PULSEDET_NextMessage()
{
    const uint8_t r = MessageRead.load(std::memory_order_relaxed);
    if (r == MessageWrite.load(std::memory_order_acquire)) return nullptr;
    static thread_local char copy[PULSEDET_MESSAGE_SIZE];
    // The line is copied before its slot is released, since the writer may refill it right
    // afterwards. The returned text stays valid until the same thread calls again.
    std::memcpy(copy, MessageRing[r], sizeof copy);
    MessageRead.store(static_cast<uint8_t>(r + 1), std::memory_order_release);
    return copy;
}

void PULSEDET_ClearMessages()
{
    // Moving the read position up to the write position skips the waiting lines. It changes the
    // reader's side, so it belongs in the thread that calls PULSEDET_NextMessage.
    MessageRead.store(MessageWrite.load(std::memory_order_acquire), std::memory_order_release);
    for (auto& counter : MessageLimiter) counter.store(0, std::memory_order_relaxed);
}

// PulseDet calls this on request while it holds BufferLock, so the values belong to one moment. It
// writes 19 lines, and those for which the ring has no room are lost.
void PULSEDET_DumpState(T_PULSE_DETECTOR* d)
{
    char text[80];
    const double T = d->SamplePeriod;
    PULSEDET_Message(0.0, "%s", "");
    PULSEDET_Message(0.0, "---- GPS Pulse Detector state ----");
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss.sss", static_cast<double>(d->RunningTime) + 0.0001, text, sizeof text);
    PULSEDET_Message(0.0, " Timestamp = %s", text);
    PULSEDET_Message(0.0, " Averaged S.rate = %.3lf Hz", d->AveragedRate);
    PULSEDET_Message(0.0, " Samplerate drift  = %.6lf Hz/s", d->Drift);
    PULSEDET_Message(0.0, " Processing chunk  = %d samples", d->ChunkLength);
    PULSEDET_Message(0.0, " Total samples processed = %.3lf chunks",
                     d->ChunkLength > 0 ? static_cast<double>(d->TotalBeforeChunk) / d->ChunkLength : 0.0);
    if (d->HaveReference != 0) {
        UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss.sss", static_cast<double>(d->ReferenceTime), text, sizeof text);
        PULSEDET_Message(0.0, " Time at last valid sync pulse = %s", text);
    } else {
        PULSEDET_Message(0.0, " No timestamped 'sync pulses' yet !");
    }
    if (d->HaveNmeaTime != 0) {
        UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss.sss", static_cast<double>(d->NmeaTime), text, sizeof text);
        PULSEDET_Message(0.0, " Time from last valid NMEA = %s", text);
    } else {
        PULSEDET_Message(0.0, " No time decoded from NMEA yet !");
    }
    PULSEDET_Message(0.0, " age of last valid sync pulse= %.3lf s",
                     PULSEDET_SamplesToSeconds(d, d->TotalBeforeChunk - d->ReferenceSample));
    PULSEDET_Message(0.0, " age of synch'd waveform= %.3lf s",
                     PULSEDET_SamplesToSeconds(d, d->TotalBeforeChunk - (d->Element0Sample + d->SnapshotSyncIndex)));
    PULSEDET_Message(0.0, " age of last NMEA burst = %.3lf s",
                     PULSEDET_SamplesToSeconds(d, d->TotalBeforeChunk - d->NmeaMiddleSample));
    PULSEDET_Message(0.0, " Sync pulse peaks: %.3f .. %.3f", d->LatchedMin, d->LatchedMax);
    PULSEDET_Message(0.0, " Pulse thresholds: %.3f .. %.3f", d->LowerThreshold, d->UpperThreshold);
    PULSEDET_Message(0.0, " Polarity inverted = %d", d->PolarityInverted);
    if (d->GoodSince > 0.0)
        PULSEDET_Message(0.0, " Good timestamps since >= %.1lf s", GoodTime(d));
    else
        PULSEDET_Message(0.0, " No 'good' timestamps yet !");
    PULSEDET_Message(0.0, " Bad timestamp counter    = %ld", static_cast<long>(d->BadTimestampCount));
    PULSEDET_Message(0.0, " PPS edge times (delta t) = %.3lf %.3lf %.3lf s",
                     static_cast<double>(d->RunningTime - d->RisingTime),
                     static_cast<double>(d->RunningTime - d->FallingTime),
                     static_cast<double>(d->RunningTime - d->SyncTime));
    // Multiplying the deviation in Hz by the sample period makes it relative to the rate: 0.0048
    // Hz at 48000 Hz is 0.1 microseconds per second.
    UTL_FormatValueWithUnit(text, 20, 0x104, 18, d->HistoryStdDev * T);
    PULSEDET_Message(0.0, " Standard deviation in %2d pulses = %s/s", d->HistoryCount, text);
}

// --- Scope accessors ---

int PULSEDET_ScopeLength(const T_PULSE_DETECTOR* d)
{
    if (d == nullptr) return 0;
    switch (d->ScopeChannel) {
        case 0: return 60;
        case 1: return 2000;
        case 2: return PULSEDET_WINDOW;
        case 3:
        case 4: return d->L;
        default: return 0;
    }
}

double PULSEDET_ScopeIndexToX(const T_PULSE_DETECTOR* d, int i, int* unit)
{
    if (unit != nullptr) *unit = 18;
    if (d == nullptr) return 0.0;
    const double T = d->SamplePeriod;
    switch (d->ScopeChannel) {
        // Channel 0 has four points per sample, with x = 0 at the pulse. With a pulse position of
        // 32, index 36 lies one sample period after it. PULSEDET_ScopeXToIndex inverts each of
        // these formulas and must be changed along with them.
        case 0: return (i - d->PulsePosition) * T / 4.0;
        case 1:
            if (unit != nullptr) *unit = -1;
            return i;
        case 2: return (i - PULSEDET_HALF_WINDOW) * T;
        default: return (i - d->SnapshotSyncIndex) * T;
    }
}

int PULSEDET_ScopeXToIndex(const T_PULSE_DETECTOR* d, double x)
{
    if (d == nullptr || d->SamplePeriod == 0.0) return 0;
    const double T = d->SamplePeriod;
    switch (d->ScopeChannel) {
        case 0: return static_cast<int>(std::lround(x * 4.0 / T + d->PulsePosition));
        case 1: return static_cast<int>(std::lround(x));
        case 2: return static_cast<int>(std::lround(x / T + PULSEDET_HALF_WINDOW));
        default: return static_cast<int>(std::lround(x / T + d->SnapshotSyncIndex));
    }
}

void PULSEDET_ScopeXRange(const T_PULSE_DETECTOR* d, double* x0, double* x1, int* unit)
{
    double a = 0.0, b = 1.0;
    int u = 18;
    if (d != nullptr) {
        const double T = d->SamplePeriod;
        switch (d->ScopeChannel) {
            case 0: a = -7.5 * T; b = 7.5 * T; break;
            case 1: a = 0.0; b = 2000.0; u = 255; break;
            case 2: a = -258.0 * T; b = 258.0 * T; break;
            // The range ends with the pulse and begins 1.01 periods earlier, so it shows the text
            // before the pulse too. For P = 1 s and a width of 0.1 s it runs from -0.91 to 0.1 s.
            default: a = d->SnapshotPulseWidth - 1.01 * d->PulsePeriod; b = d->SnapshotPulseWidth; break;
        }
    }
    if (x0 != nullptr) *x0 = a;
    if (x1 != nullptr) *x1 = b;
    if (unit != nullptr) *unit = u;
}

void PULSEDET_ScopeYRange(const T_PULSE_DETECTOR* d, double* y0, double* y1, int* unit)
{
    double a = -1.0, b = 1.0;
    if (d != nullptr && d->ScopeChannel == 0) {
        a = -1.1;
        b = 1.1;
    } else if (d != nullptr && d->ScopeChannel == 1) {
        a = d->KernelMin;
        b = d->KernelMax;
    }
    if (y0 != nullptr) *y0 = a;
    if (y1 != nullptr) *y1 = b;
    if (unit != nullptr) *unit = -1;
}

double PULSEDET_ScopeValue(const T_PULSE_DETECTOR* d, int i)
{
    // -1e20 stands for "no value here", for a bad index as well as for an unknown channel, so a
    // caller has to test for it before drawing.
    if (d == nullptr || i < 0) return -1e20;
    switch (d->ScopeChannel) {
        case 0: return i < PULSEDET_POINTS ? d->Interpolated[i] : -1e20;
        case 1: return i < 2000 ? d->Kernel[i] : -1e20;
        case 2: return i < PULSEDET_WINDOW ? d->RawWindow[i] : -1e20;
        case 3:
        // Both channels read PlotBuffer. For channel 4, PULSEDET_DecodeNmea has put the restored
        // serial signal there, unless the scope is on hold.
        case 4: return (d->PlotBuffer != nullptr && i < d->SnapshotCount) ? d->PlotBuffer[i] : -1e20;
        default: return -1e20;
    }
}
