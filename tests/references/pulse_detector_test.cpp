// The GPS pulse detector: second pulses with and without NMEA in the audio measure the rate
// and stamp chunks with GPS time; inverted pulses, a lost sample, a rate too far off, and the
// location and serial-decoding engines on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "references/pulse_detector.h"
#include "references/references_signals.h"
#include "dsp/time_base.h"
#include "util/date_time.h"

namespace pulse_detector_test {

using references_test::GpsAudioSource;
using references_test::kPi;

namespace {

constexpr double kNominal = 48000.0;
// 3 ppm fast makes 48000.144 Hz. The offset of 0.144 Hz is large against the tolerances below, so
// a detector that merely returned the nominal rate would fail.
constexpr double kTrueRate = kNominal * (1.0 + 3e-6);
constexpr double kSystemAhead = 0.2;  // the computer's clock runs 0.2 s ahead of GPS time
// Sample 0 lies 0.7 s into a second, so the first whole pulse comes 0.3 s later, near sample
// 14400, at 12:00:00.
const double kStart = UTL_DateTimeToUnix(2025, 3, 1, 11, 59, 59) + 0.7;  // GPS time of sample 0

// FREQCAL_Free has to see the struct before delete gives its memory back. Tests that stop early on
// a failed assertion still release it this way.
struct CalibratorDeleter {
    void operator()(T_FREQ_CALIBRATOR* c) const
    {
        FREQCAL_Free(c);
        delete c;
    }
};
using Calibrator = std::unique_ptr<T_FREQ_CALIBRATOR, CalibratorDeleter>;

// Drains the message queue and copies each line into a string, so no pointer has to outlive the
// next call. Tests also call it just to discard older messages.
std::vector<std::string> TakeMessages()
{
    std::vector<std::string> lines;
    while (const char* line = PULSEDET_NextMessage()) lines.emplace_back(line);
    return lines;
}

// Matches any part of a line, so a date and time in front of the message does not matter.
bool HasMessage(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

class PulseDetector : public ::testing::Test {
protected:
    // The GPS fix and the message queue are global and outlive a single test. Without this reset,
    // sentence counts or messages of an earlier test could satisfy a later one.
    void SetUp() override
    {
        GPS_Init(GPS_KIND_NMEA);
        PULSEDET_ClearMessages();
    }
    void TearDown() override { GPS_Init(GPS_KIND_NMEA); }

    // A sample-rate calibrator on GPS pulses (algorithm 3 with NMEA at 9600 bit/s, else 4).
    static Calibrator MakeGps(bool nmea, double ppm = 100.0)
    {
        // The parentheses value-initialise the struct before FREQCAL_Init works on it. ppm is the
        // largest deviation accepted: 100 ppm of 48000 Hz is 4.8 Hz.
        Calibrator c(new T_FREQ_CALIBRATOR());
        FREQCAL_Init(c.get(), 1, nmea ? FREQCAL_ALGO_GPS_NMEA : FREQCAL_ALGO_GPS_PULSE, kNominal, 1.0,
                     nmea ? 9600.0 : 0.0, 0.0, 10.0, 1.0, ppm, -80, 60, 1);
        return c;
    }

    struct Run {
        int chunks = 0;
        int stamped = 0;            // chunks with flags 0x1E
        double worstTimeError = 0;  // s, of stamped chunks after the first 5 s
        double lastRate = 0;
        bool sawBadTimestamp = false;
    };

    // Feeds seconds of the source through the calibrator in chunks of 4096, as the engine does.
    static Run Feed(T_FREQ_CALIBRATOR* c, GpsAudioSource& source, double seconds, int64_t* counter,
                    int dropAtChunk = -1)
    {
        Run run;
        std::vector<float> x(4096);
        const int64_t total = static_cast<int64_t>(seconds * kTrueRate);
        // The last chunk is always a full one: 70 s are 3360010 samples, which takes 821 chunks,
        // slightly more than asked for.
        for (int64_t done = 0; done < total; done += 4096) {
            for (int i = 0; i < 4096; ++i) x[static_cast<size_t>(i)] = source(*counter + i);
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            ci.NrOfSamplePoints = 4096;
            ci.TotalSampleCounter = *counter;
            ci.PrecSamplingRate = kNominal;
            ci.SampleValueRange = 1.0;
            // The chunk arrives with the computer's time, 0.2 s ahead. The detector has to replace
            // it: left as it is, it would show up below as an error of 0.2 s against a limit of 20
            // us.
            ci.UnixTime = source.GpsTime(*counter) + kSystemAhead;
            ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
            // Stored before the chunk is processed, so the sample is lost inside this one. Chunks
            // count from 0 in each call, hence the default of -1 never matches.
            if (run.chunks == dropAtChunk) c->PulseDetector.TestCommand.store(PULSEDET_CMD_DROP_SAMPLE);
            c->PulseDetector.NmeaLate = 1;  // the burst before a pulse tells the previous second
            FREQCAL_ProcessSamples(c, x.data(), nullptr, &ci);
            // All four bits must be set; a chunk with only some of them does not count as stamped.
            if ((ci.ValidityFlags & 0x1E) == 0x1E) {
                ++run.stamped;
                // A double near 1.7e9 s still resolves about 0.24 us, far below the 20 us the
                // tests allow.
                const double error = static_cast<double>(static_cast<long double>(ci.UnixTime)) - source.GpsTime(*counter);
                // The first 5 s of this call are left out while the detector settles, and so is a
                // whole run with a dropped sample.
                if (done > 5 * kTrueRate && dropAtChunk < 0) run.worstTimeError = std::max(run.worstTimeError, std::fabs(error));
                run.lastRate = ci.PrecSamplingRate;
            }
            // Checked after each chunk, since a later status can replace the text before the run
            // ends.
            if (std::strstr(c->PulseDetector.StatusText, "bad TS") != nullptr) run.sawBadTimestamp = true;
            *counter += 4096;
            ++run.chunks;
        }
        return run;
    }
};

TEST_F(PulseDetector, PpsWithNmeaGivesRateTimeAndSentences)
{
    Calibrator c = MakeGps(true);
    // 1.1 s of samples at 48000 Hz, a little more than one pulse period, so a full buffer of a
    // regular signal contains a pulse.
    EXPECT_EQ(c->PulseDetector.L, 52800);
    GpsAudioSource source(kTrueRate, kStart, true, false);
    int64_t counter = 0;
    const Run run = Feed(c.get(), source, 70.0, &counter);
    const T_PULSE_DETECTOR& d = c->PulseDetector;
    EXPECT_EQ(d.PolarityInverted, 0);
    EXPECT_NEAR(d.PulseWidth, 0.010, 2.0 / kNominal);
    // 0.01 ppm is 0.00048 Hz, 300 times finer than the offset to be found.
    EXPECT_NEAR(d.AveragedRate, kTrueRate, kNominal * 0.01e-6) << d.Info[1];
    EXPECT_NEAR(c->AveragedRate, kTrueRate, kNominal * 0.01e-6);
    EXPECT_EQ(d.HistoryCount, 60);  // more than 61 pulses: the last 60
    EXPECT_NEAR(run.lastRate, kTrueRate, kNominal * 0.01e-6);
    // Of 821 chunks fewer than 60 may go unstamped, which allows about 5 s until the first
    // timestamps.
    EXPECT_GT(run.stamped, run.chunks - 60);
    EXPECT_LT(run.worstTimeError, 20e-6);
    const T_PulseDetTimes times = PULSEDET_GetPublishedTimes(&d);
    EXPECT_NEAR(times.SystemMinusGps, kSystemAhead, 1e-4);
    // The reference is the last pulse, at a whole GPS second.
    EXPECT_NEAR(times.ReferenceTime, std::round(times.ReferenceTime), 20e-6);
    EXPECT_GT(times.ReferenceTime, source.GpsTime(counter) - 2.0);
    EXPECT_EQ(d.NmeaParseErrors, 0);
    // The sentences as sent, in the global fix.
    const T_GPS_FIX fix = GPS_ReadFix();
    const int64_t lastSecond = static_cast<int64_t>(std::floor(source.GpsTime(counter - 1)));
    bool matched = false;
    // The feed can end before the newest second's RMC has been decoded, so the sentence of the
    // second before is accepted too.
    for (int64_t s = lastSecond; s >= lastSecond - 1 && !matched; --s) {
        const std::string sent = GpsAudioSource::SentencesOf(s);
        // RMC is sent first, so the text up to the first carriage return is that sentence without
        // its line end.
        matched = sent.substr(0, sent.find('\r')) == fix.lastRMC;
    }
    EXPECT_TRUE(matched) << fix.lastRMC;
    EXPECT_GT(fix.nGGA, 60);
    EXPECT_EQ(fix.posValid, 1);
    // Hundredths of an arc second: 4807.038 N is 48 degrees 7.038 minutes, 172800 + 422.28 =
    // 173222.28 arc seconds.
    EXPECT_EQ(fix.Lat_asec, 17322228);
}

// What the main loop reads to set the clock: the sample-rate calibrator's difference and the
// age of its reference.
TEST_F(PulseDetector, MainLoopReadsTheSampleRateCalibratorsTimes)
{
    // This calibrator is a global, not one from MakeGps, so the test has to free it itself at the
    // end.
    FREQCAL_Init(&SRCalibrator, 1, FREQCAL_ALGO_GPS_PULSE, kNominal, 1.0, 0.0, 0.0, 10.0, 1.0, 100.0, -80, 4, 1);
    EXPECT_GT(SRCAL_GetReferenceAge(), 1e6);  // no reference yet
    // The signal starts 5.3 s before the current whole second and runs for about 5 s. Its last
    // pulse is then one second before that whole second, which keeps the reference age positive
    // and well under 10 s.
    const double now = std::floor(TIM_GetSystemUnixTime()) - 6.0 + 0.7;
    GpsAudioSource source(kTrueRate, now, false, false);
    int64_t counter = 0;
    Feed(&SRCalibrator, source, 5.0, &counter);
    EXPECT_NEAR(SRCAL_GetSystemMinusReferenceTime(), kSystemAhead, 1e-4);
    EXPECT_LT(SRCAL_GetReferenceAge(), 10.0);
    EXPECT_GT(SRCAL_GetReferenceAge(), 0.0);
    FREQCAL_Free(&SRCalibrator);
}

// The source flips the whole line, serial text included. The detector must therefore apply the
// polarity it found on the pulses to the NMEA decoding as well, or the sentences would not parse.
TEST_F(PulseDetector, InvertedPolarityDecodesTheSame)
{
    Calibrator c = MakeGps(true);
    GpsAudioSource source(kTrueRate, kStart, true, true);
    int64_t counter = 0;
    const Run run = Feed(c.get(), source, 20.0, &counter);
    EXPECT_EQ(c->PulseDetector.PolarityInverted, 1);
    // Wider than the 0.01 ppm of the 70 s test, as 20 s give fewer pulses to average.
    EXPECT_NEAR(c->PulseDetector.AveragedRate, kTrueRate, kNominal * 0.05e-6);
    EXPECT_LT(run.worstTimeError, 20e-6);
    EXPECT_GT(GPS_ReadFix().nRMC, 15);
    EXPECT_EQ(c->PulseDetector.NmeaParseErrors, 0);
}

TEST_F(PulseDetector, PpsAloneGivesRateAndRoundedTime)
{
    Calibrator c = MakeGps(false);
    GpsAudioSource source(kTrueRate, kStart, false, false);
    int64_t counter = 0;
    const Run run = Feed(c.get(), source, 20.0, &counter);
    EXPECT_NEAR(c->PulseDetector.AveragedRate, kTrueRate, kNominal * 0.05e-6);
    // Without NMEA the second comes from the computer's clock, rounded: 0.2 s off is no error.
    EXPECT_LT(run.worstTimeError, 20e-6);
    // The signal carries no sentences, so the detector itself has to put the time into the global
    // fix.
    const T_GPS_FIX fix = GPS_ReadFix();
    EXPECT_EQ(fix.timeValid, 1);
    EXPECT_EQ(fix.year, 2025);
}

TEST_F(PulseDetector, DroppedSampleGivesBadTimestamp)
{
    Calibrator c = MakeGps(true);
    GpsAudioSource source(kTrueRate, kStart, true, false);
    int64_t counter = 0;
    Feed(c.get(), source, 15.0, &counter);
    // Empties the queue, so that the message found below must come from the second feed.
    TakeMessages();
    // Continues the same signal after 15 s of undisturbed pulses and loses a sample in the fourth
    // chunk.
    const Run run = Feed(c.get(), source, 5.0, &counter, 3);
    EXPECT_TRUE(run.sawBadTimestamp);
    EXPECT_TRUE(HasMessage(TakeMessages(), "PulseDet: bad TS #"));
}

TEST_F(PulseDetector, RateTooFarOffIsRefused)
{
    Calibrator c = MakeGps(false, 100.0);
    const double rate = 48010.0;  // 208 ppm fast
    GpsAudioSource source(rate, kStart, false, false);
    int64_t counter = 0;
    std::vector<float> x(4096);
    // 140 chunks, about 11.9 s: pulses at 0.3 s to 11.3 s make 11 intervals, enough for the 9
    // errors expected below. Unlike Feed, this loop sets neither a time nor validity flags.
    for (int k = 0; k < 12 * 48010 / 4096; ++k) {
        for (int i = 0; i < 4096; ++i) x[static_cast<size_t>(i)] = source(counter + i);
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.NrOfSamplePoints = 4096;
        ci.TotalSampleCounter = counter;
        ci.PrecSamplingRate = kNominal;
        ci.SampleValueRange = 1.0;
        FREQCAL_ProcessSamples(c.get(), x.data(), nullptr, &ci);
        counter += 4096;
    }
    const T_PULSE_DETECTOR& d = c->PulseDetector;
    // The raw measurement still shows the true 48010 Hz, but it must not reach the average or the
    // history: both stay as they were at the start, and the calibrator goes on reporting the
    // nominal rate.
    EXPECT_NEAR(d.MeasuredRate, 48010.0, 0.01);
    EXPECT_DOUBLE_EQ(d.AveragedRate, kNominal);
    EXPECT_GE(d.ErrorCount, 9);
    EXPECT_EQ(d.HistoryCount, 0);
    EXPECT_EQ(d.RateOff, 1);
    EXPECT_DOUBLE_EQ(FREQCAL_GetSampleRateAt(c.get(), counter), kNominal);
}

// At exactly 48000 Hz each pulse falls at the same place between two samples. An error in locating
// it is then the same each time and cancels in the difference, which is why 1e-4 Hz can be asked
// for.
TEST_F(PulseDetector, ExactRateGivesExactly48000)
{
    Calibrator c = MakeGps(false);
    GpsAudioSource source(kNominal, kStart, false, false);
    int64_t counter = 0;
    Feed(c.get(), source, 6.0, &counter);
    EXPECT_NEAR(c->PulseDetector.MeasuredRate, 48000.0, 1e-4);
}

TEST_F(PulseDetector, BadConfigurationLeavesTheChunkAlone)
{
    T_PULSE_DETECTOR* d = new T_PULSE_DETECTOR();
    // The other tests pass 1.0 s here; 1/200 s is only 240 samples at the nominal rate, and the
    // detector is expected to refuse it.
    PULSEDET_Init(d, kNominal, 1.0 / 200.0, 0.0, 1.0, 100.0, 0, &GpsFix);
    std::vector<float> x(1000, 0.0f);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = 1000;
    ci.PrecSamplingRate = kNominal;
    ci.SampleValueRange = 0.0;  // taken as 1
    ci.UnixTime = 1234.5;
    EXPECT_EQ(PulseDet(d, x.data(), &ci), 0);
    EXPECT_STREQ(d->StatusText, "PulseDet: Bad configuration");
    EXPECT_EQ(d->StatusCode, 3);
    // 1234.5 is exact in binary, so plain equality shows that the time was not touched.
    EXPECT_EQ(static_cast<double>(static_cast<long double>(ci.UnixTime)), 1234.5);
    EXPECT_TRUE(HasMessage(TakeMessages(), "PulseDet: Bad configuration"));
    PULSEDET_Free(d);
    delete d;
}

TEST_F(PulseDetector, FirstEvaluationWithoutPulseComesAfterLSamples)
{
    T_PULSE_DETECTOR* d = new T_PULSE_DETECTOR();
    PULSEDET_Init(d, kNominal, 1.0, 0.0, 1.0, 100.0, 0, &GpsFix);
    // One sample short of L = 52800: no evaluation may happen yet, and the single sample of the
    // second call triggers the first.
    std::vector<float> x(52799, 0.0f);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = 52799;
    ci.PrecSamplingRate = kNominal;
    PulseDet(d, x.data(), &ci);
    EXPECT_EQ(d->EvaluationCount, 0);
    ci.NrOfSamplePoints = 1;
    PulseDet(d, x.data(), &ci);
    EXPECT_EQ(d->EvaluationCount, 1);
    PULSEDET_Free(d);
    delete d;
}

// A very low rate makes a buffer of fewer than 20 samples: it still shifts.
TEST_F(PulseDetector, TinyBufferShiftsAtLeastOneSample)
{
    T_PULSE_DETECTOR* d = new T_PULSE_DETECTOR();
    PULSEDET_Init(d, 10.0, 1.0, 0.0, 1.0, 100.0, 0, &GpsFix);
    ASSERT_EQ(d->L, 11);
    std::vector<float> x(200);
    // One impulse per 10 samples is one pulse a second at 10 Hz.
    for (size_t i = 0; i < x.size(); ++i) x[i] = (i % 10 == 0) ? 0.5f : 0.0f;
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = 200;
    ci.PrecSamplingRate = 10.0;
    PulseDet(d, x.data(), &ci);
    EXPECT_LE(d->Fill, d->L);
    // 200 samples pass through a buffer of 11, so it has to shift many times. A shift rounded down
    // to 0 would never make room for new ones.
    EXPECT_GT(d->TotalShifted, 0);
    PULSEDET_Free(d);
    delete d;
}

TEST_F(PulseDetector, FreeWaitsForNothingAndIsSafeTwice)
{
    T_PULSE_DETECTOR* d = new T_PULSE_DETECTOR();
    PULSEDET_Init(d, kNominal, 1.0, 0.0, 1.0, 100.0, 0, &GpsFix);
    PULSEDET_Free(d);
    // Freeing clears the struct but does not delete it, so it can still be read. The second
    // PULSEDET_Free and the PulseDet call below depend on this cleared state.
    EXPECT_EQ(d->Magic.load(), 0u);
    EXPECT_EQ(d->SampleBuffer, nullptr);
    PULSEDET_Free(d);
    std::vector<float> x(100, 0.0f);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = 100;
    ci.PrecSamplingRate = kNominal;
    EXPECT_EQ(PulseDet(d, x.data(), &ci), 0);  // a freed detector does nothing
    delete d;
}

// --- The location and decoding engines ---

class PulseEngines : public ::testing::Test {
protected:
    // Each test gets a fresh detector without NMEA (0 bit/s), so error counts and positions start
    // anew.
    void SetUp() override
    {
        PULSEDET_ClearMessages();
        d = new T_PULSE_DETECTOR();
        PULSEDET_Init(d, kNominal, 1.0, 0.0, 1.0, 100.0, 0, &GpsFix);
    }
    void TearDown() override
    {
        PULSEDET_Free(d);
        delete d;
    }
    // The stuffed window of a narrow pulse (a Gaussian of one sample) centred c samples after
    // the sync index.
    void StuffPulse(double c)
    {
        // Each sample is followed by three zeros, and the interpolation fills them in. As the
        // kernel's coefficients sum to 1 and three of four inputs are zero, the height of 4 keeps
        // the interpolated pulse near 1.
        for (int i = 0; i < PULSEDET_WINDOW; ++i) {
            const double u = i - PULSEDET_HALF_WINDOW - c;
            d->Stuffed[4 * i] = static_cast<float>(4.0 * std::exp(-0.5 * u * u));
            d->Stuffed[4 * i + 1] = d->Stuffed[4 * i + 2] = d->Stuffed[4 * i + 3] = 0.0f;
        }
        PULSEDET_Interpolate(d);
    }
    T_PULSE_DETECTOR* d = nullptr;
};

TEST_F(PulseEngines, ZeroCrossingAndCubic)
{
    const float y[6] = {-2.0f, -1.0f, 1.0f, 3.0f, 2.0f, -2.0f};
    double z = 0;
    // The sign changes between y[1] = -1 and y[2] = 1: the index after the crossing is returned
    // and z is halfway, 1.5. From 2 to 4 the values stay positive, hence -1.
    EXPECT_EQ(PULSEDET_FindZeroCrossing(y, 0, 5, &z), 2);
    EXPECT_NEAR(z, 1.5, 1e-12);
    EXPECT_EQ(PULSEDET_FindZeroCrossing(y, 2, 4, &z), -1);
    double c[4];
    PULSEDET_CubicInit(c, -3.0, -1.0, 1.0, 3.0);  // a straight line through 0 at t = 0.5
    EXPECT_NEAR(PULSEDET_CubicRoot(c), 0.5, 1e-9);
    // The four values stand at t = -1, 0, 1 and 2. The parabola through them peaks at 3.375, above
    // the two middle values of 3.
    PULSEDET_CubicInit(c, 0.0, 3.0, 3.0, 0.0);  // symmetric: peak at t = 0.5
    double t = 0;
    EXPECT_GT(PULSEDET_CubicPeak(c, &t), 3.0);
    EXPECT_NEAR(t, 0.5, 1e-9);
}

TEST_F(PulseEngines, KernelHasUnitGain)
{
    double sum = 0;
    for (float k : d->Kernel) sum += k;
    EXPECT_NEAR(sum, 1.0, 1e-5);
    EXPECT_EQ(PULSEDET_MakeKernel(d, 0.125), 0);
    // The largest coefficient is the one at index 1000.
    EXPECT_FLOAT_EQ(d->KernelMax, d->Kernel[1000]);
}

TEST_F(PulseEngines, ImpulseLocatedToAFractionOfASample)
{
    const struct {
        double c, position;
    } cases[] = {{0.0, 32.0}, {0.5, 34.0}, {-0.25, 31.0}, {1.1, 36.4}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.c);
        StuffPulse(k.c);
        d->PreviousPosition = 32.0;
        EXPECT_EQ(PULSEDET_LocateNarrowPulse(d, 48000), 1);
        EXPECT_NEAR(d->PulsePosition, k.position, 0.02);
    }
    // Exactly 48,000 samples from the previous pulse at the same place: 48,000 Hz.
    StuffPulse(0.0);
    // The first call replaces the position left by the c = 1.1 case; only the second compares two
    // pulses at the same place.
    PULSEDET_LocateNarrowPulse(d, 48000);
    PULSEDET_LocateNarrowPulse(d, 48000);
    EXPECT_NEAR(d->MeasuredRate, 48000.0, 1e-3);
}

TEST_F(PulseEngines, PeakOnTheFirstPointIsNoPulse)
{
    // A falling ramp has its maximum at index 0, with no lower point before it, so it must count
    // as an error and not as a pulse.
    for (int i = 0; i < PULSEDET_POINTS; ++i) d->Interpolated[i] = 1.0f - i * 0.01f;
    EXPECT_EQ(PULSEDET_LocateNarrowPulse(d, 48000), 0);
    EXPECT_TRUE(HasMessage(TakeMessages(), "No 'center' peak found in interpolated sync pulse."));
    EXPECT_EQ(d->ErrorCount, 1);
}

TEST_F(PulseEngines, TooFewSamplesPerBitForNmea)
{
    T_PULSE_DETECTOR* slow = new T_PULSE_DETECTOR();
    // 22050 / 19200 is about 1.15 samples per bit, against 5 for 9600 bit/s at 48000 Hz.
    PULSEDET_Init(slow, 22050.0, 1.0, 0.0, 1.0, 100.0, 19200, &GpsFix);
    std::vector<float> x(static_cast<size_t>(slow->L), 0.0f);
    EXPECT_EQ(PULSEDET_DecodeNmea(slow, x.data(), 0.0, 0, 5000), 0);
    EXPECT_STREQ(slow->StatusText, "Too few samples per bit, can't decode NMEA !");
    EXPECT_EQ(slow->StatusCode, 5);
    PULSEDET_Free(slow);
    delete slow;
}

TEST_F(PulseEngines, DumpStateWritesItsLines)
{
    PULSEDET_DumpState(d);
    const std::vector<std::string> lines = TakeMessages();
    EXPECT_TRUE(HasMessage(lines, "---- GPS Pulse Detector state ----"));
    EXPECT_TRUE(HasMessage(lines, " No timestamped 'sync pulses' yet !"));
    // Without any pulse the average still holds the nominal rate given to PULSEDET_Init.
    EXPECT_TRUE(HasMessage(lines, " Averaged S.rate = 48000.000 Hz"));
    EXPECT_TRUE(HasMessage(lines, " Standard deviation in  0 pulses = "));
}

TEST_F(PulseEngines, MessageRingDropsWhenFullAndLimitsRepeats)
{
    for (int i = 0; i < 300; ++i) PULSEDET_Message(0.0, "line %d", i);
    const std::vector<std::string> lines = TakeMessages();
    ASSERT_EQ(lines.size(), 255u);
    EXPECT_EQ(lines.front(), "line 0");
    // A time of 0 gives the bare text, as above; any real time is put in front with hundredths of
    // a second.
    PULSEDET_Message(UTL_DateTimeToUnix(2025, 3, 1, 12, 0, 0) + 0.25, "stamped");
    EXPECT_EQ(TakeMessages().front(), "2025-03-01 12:00:00.25 stamped");
}

}  // namespace

}  // namespace pulse_detector_test
