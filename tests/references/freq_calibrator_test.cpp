// The frequency calibrators: set-up and its limits, the rate ramp and its query, status
// messages, and measurements of tones and MSK of known rate error and frequency offset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "dsp/cosine_table.h"
#include "dsp/goertzel_update.h"
#include "references/freq_calibrator.h"
#include "references/references_signals.h"

namespace freq_calibrator_test {

using references_test::FeedChunks;
using references_test::kPi;

namespace {

// The records are large: one per test, on the heap.
struct CalibratorDeleter {
    // FREQCAL_Free runs before delete because it works on the record and so needs it to be still
    // alive. Tests never free a calibrator themselves; leaving the scope does both steps, also
    // after a failed ASSERT.
    void operator()(T_FREQ_CALIBRATOR* c) const
    {
        FREQCAL_Free(c);
        delete c;
    }
};
using Calibrator = std::unique_ptr<T_FREQ_CALIBRATOR, CalibratorDeleter>;

// The first argument after the pointer selects what is calibrated: 1 measures the sample rate, 0
// the offset of the reference tone. The closing 1 in the call asks for a full reset, in contrast
// to the 0 used by the reinitialisation test.
Calibrator Make(int sr, int algorithm, double rate, double ref, double periodicity, double bandwidth, double cycle,
                double ppm, int minAmpl, int averages)
{
    Calibrator c(new T_FREQ_CALIBRATOR());
    FREQCAL_Init(c.get(), sr, algorithm, rate, ref, periodicity, 0.0, bandwidth, cycle, ppm, minAmpl, averages, 1);
    return c;
}

// Plays a signal recorded at trueRate while telling FeedChunks only the nominal rate, so the
// calibrator has to find the difference from the samples. The length is counted in true samples
// and cut to a whole number: 30 s at 48000.144 Hz gives 1440004 samples, passed on in chunks of
// 4800.
void Feed(T_FREQ_CALIBRATOR* c, double seconds, double trueRate, double nominal,
          const std::function<float(int64_t)>& signal, int64_t* counter = nullptr)
{
    FeedChunks(static_cast<int64_t>(seconds * trueRate), 4800, nominal, signal,
               [&](float* x, T_ChunkInfo* ci) { FREQCAL_ProcessSamples(c, x, nullptr, ci); }, counter);
}

// Covers both ends of each range: a bandwidth of 0 or -3 becomes 0.1, a cycle of 0.5 becomes 1 and
// one of 1000 becomes 300, averages of 0 and 5000 become 1 and 1024. The third case lies inside
// the ranges and must come back unchanged.
TEST(FreqCalibrator, SetUpClampsItsSettings)
{
    const struct {
        double bandwidth, cycle;
        int averages;
        double bw, uc;
        int av;
    } cases[] = {
        {0.0, 0.5, 0, 0.1, 1.0, 1}, {-3.0, 1000.0, 5000, 0.1, 300.0, 1024}, {5.0, 10.0, 16, 5.0, 10.0, 16}};
    for (const auto& k : cases) {
        Calibrator c = Make(1, 0, 48000.0, 1000.0, 0.0, k.bandwidth, k.cycle, 10.0, -80, k.averages);
        EXPECT_DOUBLE_EQ(c->CalibBandwidth, k.bw);
        EXPECT_DOUBLE_EQ(c->UpdateCycle, k.uc);
        EXPECT_EQ(c->Averages, k.av);
        EXPECT_EQ(c->Status, FREQCAL_STATUS_COLLECTING);
        EXPECT_STREQ(c->StatusText, "Collecting data for 1st block");
        EXPECT_EQ(c->Magic.load(), FREQCAL_MAGIC);
        EXPECT_EQ(c->ReinitRequest.load(), 0);
    }
}

TEST(FreqCalibrator, ReinitialisationKeepsTheDecimatorUnlessTheBandwidthChanges)
{
    Calibrator c = Make(1, 0, 48000.0, 1000.0, 0.0, 10.0, 1.0, 10.0, -80, 4);
    // The wanted ratio is the sample rate over twice the bandwidth: 48000 / (2 * 10) = 2400, and
    // 240 for the 100 Hz set further down. DEC_GetNearestRatio then picks what the decimator
    // stages can form.
    EXPECT_EQ(c->DecimationRatio, DEC_GetNearestRatio(2400, DEC_MAX_STAGES));
    // A mark in the filter memory. It survives as long as the decimator is left alone and reads
    // zero once the stages are set up again, which tells the two kinds of reinitialisation apart.
    c->Stages[0].Delay[3][0] = 0.5f;
    // Reference frequency and averages change here while the bandwidth stays at 10 Hz, so the
    // filters keep running on their old contents and just the oscillator is retuned.
    FREQCAL_Init(c.get(), 1, 0, 48000.0, 1234.0, 0.0, 0.0, 10.0, 1.0, 10.0, -80, 64, 0);
    EXPECT_FLOAT_EQ(c->Stages[0].Delay[3][0], 0.5f);
    EXPECT_DOUBLE_EQ(c->NcoFrequency, 1234.0);
    FREQCAL_Init(c.get(), 1, 0, 48000.0, 1234.0, 0.0, 0.0, 100.0, 1.0, 10.0, -80, 64, 0);
    EXPECT_FLOAT_EQ(c->Stages[0].Delay[3][0], 0.0f);
    EXPECT_EQ(c->DecimationRatio, DEC_GetNearestRatio(240, DEC_MAX_STAGES));
}

TEST(FreqCalibrator, MskFftLengthStopsAt16384)
{
    // The 4 s cycle of the later MSK measurement gives 4096 points at the same bandwidth. A cycle
    // of 300 s would call for about 75 times as many, so the limit decides the length here, and
    // the bin spacing follows from the limited length.
    Calibrator c = Make(1, FREQCAL_ALGO_MSK, 48000.0, 1500.0, 200.0, 400.0, 300.0, 10.0, -80, 4);
    EXPECT_EQ(c->BlockLength, FREQCAL_MAX_FFT);
    EXPECT_EQ(c->BinCount, FREQCAL_MAX_FFT);
    EXPECT_DOUBLE_EQ(c->BankCentreFreq, 0.0);
    EXPECT_DOUBLE_EQ(c->BinSpacing, c->BankSampleRate / FREQCAL_MAX_FFT);
}

TEST(FreqCalibrator, RateQueries)
{
    // A null calibrator yields a rate of 0, which a caller can tell from a real rate.
    EXPECT_EQ(FREQCAL_GetSampleRateAt(nullptr, 0), 0.0);
    Calibrator c = Make(1, 1, 48000.0, 1000.0, 0.0, 10.0, 1.0, 10.0, -80, 4);
    EXPECT_DOUBLE_EQ(FREQCAL_GetSampleRateAt(c.get(), 123456), 48000.0);  // right after a full reset
    // A ramp made by hand: 0.1 Hz over a span of 48000 samples. Between the ends the query
    // interpolates, so offset 24000 gives 48000 + 0.1 * 24000 / 48000 = 48000.05. Outside it
    // extends the same line for up to two spans, so offset 96000 gives 48000.2.
    c->RampIndex0 = 1000;
    c->RampIndex1 = 1000 + 48000;
    c->RampRate0 = 48000.0;
    c->RampRate1 = 48000.1;
    const struct {
        int64_t offset;
        double rate;
    } cases[] = {
        {0, 48000.0},       {24000, 48000.05},  {48000, 48000.1},   {96000, 48000.2},
        {96001, 48000.1},   // beyond two spans after: the newer end
        {-96000, 47999.8},  {-96001, 48000.0},  // beyond two spans before: the older end
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.offset);
        EXPECT_NEAR(FREQCAL_GetSampleRateAt(c.get(), 1000 + k.offset), k.rate, 1e-9);
    }
    // Results stay inside the ppm window: 3 ppm of 48 kHz is 0.144 Hz.
    c->MaxOffset_ppm = 3.0;
    // The extended line would give 48000.2 and 47999.8 at these two indices; both are cut to the
    // edges of the window.
    EXPECT_NEAR(FREQCAL_GetSampleRateAt(c.get(), 1000 + 96000), 48000.144, 1e-9);
    EXPECT_NEAR(FREQCAL_GetSampleRateAt(c.get(), 1000 - 96000), 47999.856, 1e-9);
    // A ramp end outside the window: the nominal rate.
    c->MaxOffset_ppm = 5.0;
    // At 5 ppm the window is 0.24 Hz wide on each side, so this end at +0.25 Hz is outside. The
    // value halfway, 48000.125, would itself be inside, yet the nominal rate is expected: the ends
    // are judged, not just the result.
    c->RampRate1 = 48000.25;
    EXPECT_DOUBLE_EQ(FREQCAL_GetSampleRateAt(c.get(), 1000 + 24000), 48000.0);
}

TEST(FreqCalibrator, StatusMessagesCountOnlyChanges)
{
    Calibrator c = Make(1, 0, 48000.0, 1000.0, 0.0, 10.0, 1.0, 10.0, -80, 4);
    // The set-up has already posted its own status, so the count is taken relative to this value.
    const int start = c->MessageCount;
    FREQCAL_SetStatus(c.get(), 100, 3, "poor reference signal");
    FREQCAL_SetStatus(c.get(), 100, 3, "poor reference signal");
    EXPECT_EQ(c->MessageCount, start + 1);
    FREQCAL_SetStatus(c.get(), 101, 1, "Ok.");
    // Going back to an earlier message is a change as well. Of the four calls the second repeats
    // the one before it, which leaves three counted.
    FREQCAL_SetStatus(c.get(), 100, 3, "poor reference signal");
    EXPECT_EQ(c->MessageCount, start + 3);
    EXPECT_STREQ(c->StatusText, "poor reference signal");
}

// The first argument is the algorithm, the second the channel. Channels that an algorithm does not
// use, and an algorithm number beyond the known ones, get the placeholder "---" and not a null
// pointer.
TEST(FreqCalibrator, ScopeChannelNames)
{
    EXPECT_STREQ(FREQCAL_GetScopeChannelName(1, 0), "Spectrum");
    EXPECT_STREQ(FREQCAL_GetScopeChannelName(1, 1), "---");
    EXPECT_STREQ(FREQCAL_GetScopeChannelName(3, 0), "Interpolated PPS signal");
    EXPECT_STREQ(FREQCAL_GetScopeChannelName(4, 4), "Sync'd Processed Waveform");
    EXPECT_STREQ(FREQCAL_GetScopeChannelName(5, 0), "---");
}

// --- Measurements ---

constexpr double kNominal = 48000.0;
// 3 ppm of 48000 Hz is 0.144 Hz, so the true rate is 48000.144 Hz.
constexpr double kTrueRate = kNominal * (1.0 + 3e-6);  // the sound card runs 3 ppm fast

// The tone is exactly 1000 Hz in real time. Counted at the nominal rate it seems to be 1000 *
// 48000 / 48000.144 = 999.997 Hz, and the slow phase drift of that 0.003 Hz is what reveals the
// rate. The 30 s give the 64 averages time to settle.
TEST(FreqCalibrator, PhaseMeterMeasuresTheRateOfAToneAt3ppm)
{
    Calibrator c = Make(1, FREQCAL_ALGO_PHASE_METER, kNominal, 1000.0, 0.0, 10.0, 1.0, 20.0, -60, 64);
    Feed(c.get(), 30.0, kTrueRate, kNominal, [](int64_t n) {
        return static_cast<float>(0.5 * std::cos(2.0 * kPi * 1000.0 * n / kTrueRate));
    });
    EXPECT_STREQ(c->StatusText, "Ok.");
    EXPECT_EQ(c->Status, FREQCAL_STATUS_OK);
    EXPECT_NEAR(c->AveragedRate, kTrueRate, 0.005);
    EXPECT_GT(c->MeasurementCount, 100);
    // The decimator's stages keep their small DC gains (here about +0.7 dB).
    EXPECT_NEAR(20.0 * std::log10(c->RefAmplitude), 20.0 * std::log10(0.5), 1.0);
}

TEST(FreqCalibrator, PhaseMeterRefusesAWeakReference)
{
    // The minimum level of -40 lies well above the level of this tone, while the accepted rate
    // error of 20 ppm would admit its 3 ppm. So the level alone causes the refusal, and the
    // averaged rate has to stay at its starting value.
    Calibrator c = Make(1, FREQCAL_ALGO_PHASE_METER, kNominal, 1000.0, 0.0, 10.0, 1.0, 20.0, -40, 64);
    Feed(c.get(), 3.0, kTrueRate, kNominal, [](int64_t n) {
        return static_cast<float>(0.001 * std::cos(2.0 * kPi * 1000.0 * n / kTrueRate));  // -66 dBFS
    });
    EXPECT_STREQ(c->StatusText, "Ref signal too weak");
    EXPECT_EQ(c->Status, FREQCAL_STATUS_ERROR);
    EXPECT_DOUBLE_EQ(c->AveragedRate, kNominal);
}

TEST(FreqCalibrator, PhaseMeterClampsARateBeyondItsLimit)
{
    // With a limit of 1 ppm the highest accepted rate is 48000.048 Hz, below the true 48000.144
    // Hz. The test expects the average to read the nominal rate afterwards, not the limit.
    Calibrator c = Make(1, FREQCAL_ALGO_PHASE_METER, kNominal, 1000.0, 0.0, 10.0, 1.0, 1.0, -60, 64);
    Feed(c.get(), 3.0, kTrueRate, kNominal,
         [](int64_t n) { return static_cast<float>(0.5 * std::cos(2.0 * kPi * 1000.0 * n / kTrueRate)); });
    EXPECT_STREQ(c->StatusText, "Upper frequency limit exceeded");
    EXPECT_DOUBLE_EQ(c->AveragedRate, kNominal);
}

TEST(FreqCalibrator, PhaseStepBeyondPiIsWrapped)
{
    // The wide limits, 1e6 ppm and -200 dB, keep the range and level checks from interfering with
    // the single step that follows.
    Calibrator c = Make(1, FREQCAL_ALGO_PHASE_METER, kNominal, 1000.0, 0.0, 10.0, 1.0, 1e6, -200, 4);
    c->ElapsedTime = 0.05;
    c->LastPhase = -3.1;
    // The phase goes from -3.1 to +3.1. Old minus new is -6.2, more than half a turn, so a full
    // turn is added: 2 pi - 6.2 = 0.083 rad.
    FREQCAL_PhaseMeter(c.get(), std::cos(3.1), std::sin(3.1));
    EXPECT_NEAR(c->DeltaPhi, 2.0 * kPi - 6.2, 1e-9);
}

TEST(FreqCalibrator, OffsetCalibratorTracksAToneOffset)
{
    // With 0 as the first argument the sample rate is taken as right, and Feed uses the nominal
    // rate for both. The 0.25 Hz is therefore a true offset of the tone, and the oscillator is
    // expected to be pulled from 1000 to 1000.25 Hz.
    Calibrator c = Make(0, FREQCAL_ALGO_PHASE_METER, kNominal, 1000.0, 0.0, 10.0, 1.0, 500.0, -60, 32);
    Feed(c.get(), 30.0, kNominal, kNominal,
         [](int64_t n) { return static_cast<float>(0.5 * std::cos(2.0 * kPi * 1000.25 * n / kNominal)); });
    EXPECT_EQ(c->Status, FREQCAL_STATUS_OK);
    EXPECT_NEAR(c->AverageOffset, 0.25, 0.005);
    EXPECT_NEAR(c->NcoFrequency, 1000.25, 0.005);
    EXPECT_NEAR(c->MeasuredFrequency, 1000.25, 0.01);
}

TEST(FreqCalibrator, GoertzelPathRampsToTheMeasuredRate)
{
    Calibrator c = Make(1, FREQCAL_ALGO_GOERTZEL, kNominal, 1000.0, 0.0, 10.0, 1.0, 20.0, -60, 4);
    EXPECT_EQ(c->BinCount, 11);
    int64_t counter = 0;
    Feed(c.get(), 8.0, kTrueRate, kNominal,
         [](int64_t n) { return static_cast<float>(0.5 * std::cos(2.0 * kPi * 1000.0 * n / kTrueRate)); }, &counter);
    EXPECT_STREQ(c->StatusText, "Ok.");
    EXPECT_NEAR(c->CurrentRate, kTrueRate, 0.002);
    EXPECT_NEAR(c->Deviation_ppm, 3.0, 0.05);
    EXPECT_NEAR(c->MeasuredRefFreq, 1000.0 * kNominal / kTrueRate, 1e-4);
    // The ends of the ramp are one update cycle apart: 1 s at 48000 samples per second. After 8 s
    // both ends have settled near the true rate, so a query halfway already agrees to 0.01 Hz.
    EXPECT_EQ(c->RampIndex1 - c->RampIndex0, 48000);
    EXPECT_NEAR(FREQCAL_GetSampleRateAt(c.get(), c->RampIndex0 + 24000), kTrueRate, 0.01);
}

TEST(FreqCalibrator, GoertzelPathRefusesAReferenceOutsideTheWindow)
{
    // The 3 ppm error exceeds the 1 ppm window, so the result is rejected and no ramp away from
    // the nominal rate may be started. The message differs from that of the phase meter for a
    // comparable case.
    Calibrator c = Make(1, FREQCAL_ALGO_GOERTZEL, kNominal, 1000.0, 0.0, 10.0, 1.0, 1.0, -60, 4);
    Feed(c.get(), 4.0, kTrueRate, kNominal,
         [](int64_t n) { return static_cast<float>(0.5 * std::cos(2.0 * kPi * 1000.0 * n / kTrueRate)); });
    EXPECT_STREQ(c->StatusText, "poor reference signal");
    EXPECT_DOUBLE_EQ(FREQCAL_GetSampleRateAt(c.get(), 100000), kNominal);
}

TEST(FreqCalibrator, MskPathFindsBothLinesAndTheRate)
{
    Calibrator c = Make(1, FREQCAL_ALGO_MSK, kNominal, 1500.0, 200.0, 400.0, 4.0, 20.0, -60, 4);
    EXPECT_EQ(c->BlockLength, 4096);
    references_test::MskSource msk(1500.0, 200.0, kTrueRate, 0.5);
    Feed(c.get(), 40.0, kTrueRate, kNominal, [&](int64_t n) { return msk(n); });
    EXPECT_STREQ(c->StatusText, "ok");
    EXPECT_GE(c->PeakCount, 2);
    // Which of the two lines comes first is not fixed, hence the absolute value. Their distance
    // must equal the 200 given as periodicity; the 3 ppm rate error shifts it by just 0.0006 Hz,
    // far inside the tolerance.
    EXPECT_NEAR(std::fabs(c->Peaks[0].frequency - c->Peaks[1].frequency), 200.0, 0.01);
    EXPECT_NEAR(c->SpacingRatio, 1.0, 1e-4);
    EXPECT_NEAR(c->CurrentRate, kTrueRate, 0.01);
    // The carrier is measured on the nominal scale: 1500 * 48000 / 48000.144 = 1499.9955 Hz.
    EXPECT_NEAR(c->MeasuredCarrier, 1500.0 * kNominal / kTrueRate, 1e-3);
}

// --- Bins and sidebands, on spectra set up by hand ---

// A calibrator with 1-Hz points at offsets (k - 512) Hz over blocks of one second.
Calibrator SpectrumCalibrator()
{
    // The normal set-up comes first and its bank layout is then replaced: 1024 points at 1024
    // samples per second make a block of 1 s and a spacing of 1 Hz. Point 512 is the centre, so
    // point 600 stands for +88 Hz.
    Calibrator c = Make(1, FREQCAL_ALGO_GOERTZEL, kNominal, 1000.0, 100.0, 10.0, 1.0, 20.0, -60, 4);
    c->UseFft = 1;
    c->BlockLength = 1024;
    c->BinCount = 1024;
    c->BankSampleRate = 1024.0;
    c->BinSpacing = 1.0;
    // Frequencies come from the phase advance between the previous and the present block, so both
    // spectra are emptied and just the points placed by SetPoint hold energy.
    std::memset(c->Bins, 0, sizeof c->Bins);
    std::memset(c->PrevBins, 0, sizeof c->PrevBins);
    return c;
}

// A point of level dB whose frequency lies delta Hz above its centre.
void SetPoint(T_FREQ_CALIBRATOR* c, int k, double dB, double delta)
{
    // A level of 0 dB corresponds to 512, half the block length; -20 dB gives 51.2. The previous
    // block gets phase zero, so the phase of the present one is the advance itself: 0.3 Hz turns
    // it by 0.3 of a cycle.
    const double magnitude = 512.0 * std::pow(10.0, dB / 20.0);
    const double r = 2.0 * kPi * delta;  // phase advance over one block of 1 s
    c->PrevBins[k] = {static_cast<float>(magnitude), 0.0f};
    c->Bins[k] = {static_cast<float>(magnitude * std::cos(r)), static_cast<float>(magnitude * std::sin(r))};
}

TEST(FreqCalibrator, BinFrequencyAndLevel)
{
    Calibrator c = SpectrumCalibrator();
    SetPoint(c.get(), 600, -20.0, 0.3);
    double f = 0, level = 0;
    ASSERT_TRUE(FREQCAL_GetBinFrequencyAndLevel(c.get(), 600, &f, &level));
    EXPECT_NEAR(f, 88.3, 1e-4);
    EXPECT_NEAR(level, -20.0, 1e-4);
    // Indices just outside 0 to 1023 are refused through the return value.
    EXPECT_FALSE(FREQCAL_GetBinFrequencyAndLevel(c.get(), 1024, &f, &level));
    EXPECT_FALSE(FREQCAL_GetBinFrequencyAndLevel(c.get(), -1, &f, &level));
    // An ambiguous advance at an edge point is not corrected.
    SetPoint(c.get(), 0, 0.0, 0.45);
    ASSERT_TRUE(FREQCAL_GetBinFrequencyAndLevel(c.get(), 0, &f, &level));
    EXPECT_NEAR(f, -511.55, 1e-4);
    // Inside, a strongest point whose upper neighbour is stronger than the lower one takes the
    // advance beyond half a cycle upward.
    SetPoint(c.get(), 300, 0.0, -0.45);
    SetPoint(c.get(), 301, -10.0, 0.0);
    ASSERT_TRUE(FREQCAL_GetBinFrequencyAndLevel(c.get(), 300, &f, &level));
    // Advances of -0.45 and +0.55 cycle look the same. Point 301 at -10 dB against an empty point
    // 299 says that the energy lies above, so the result is -212 + 0.55 and not -212 - 0.45.
    EXPECT_NEAR(f, -212.0 + 0.55, 1e-4);
}

TEST(FreqCalibrator, SidebandSpacingWithinHalfAPercent)
{
    // In the first case the lines lie at -111.8 and +88.8 Hz, 200.6 apart, a ratio of 1.003 to the
    // expected 200, so the sideband is added. In the second they lie at -112.1 and +89.1 Hz, 201.2
    // apart, and the ratio of 1.006 leaves just the centre line.
    const struct {
        const char* name;
        double d0, d1;  // offsets of the centre line and the sideband from their points
        int peaks;
    } cases[] = {{"spacing 200.6 (1.003)", 0.2, -0.2, 2}, {"spacing 201.2 (1.006)", -0.1, 0.1, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Calibrator c = SpectrumCalibrator();
        c->RefPeriodicity = 200.0;
        SetPoint(c.get(), 400, 0.0, k.d0);
        SetPoint(c.get(), 601, -3.0, k.d1);
        c->Peaks[0] = {400 - 512 + k.d0, 0.0};
        c->PeakCount = 1;
        EXPECT_EQ(FREQCAL_FindSidebands(c.get(), 1024), k.peaks);
    }
}

TEST(FreqCalibrator, SidebandLevelsBelowTheStrongest)
{
    Calibrator c = SpectrumCalibrator();
    // Both neighbours are exactly 100 Hz from the centre line, so spacing cannot tell them apart.
    // The one at -9 dB is taken and the one at -12 dB is not: the level relative to the strongest
    // line decides.
    SetPoint(c.get(), 512, 0.0, 0.0);
    SetPoint(c.get(), 612, -12.0, 0.0);
    SetPoint(c.get(), 412, -9.0, 0.0);
    c->Peaks[0] = {0.0, 0.0};
    c->PeakCount = 1;
    ASSERT_EQ(FREQCAL_FindSidebands(c.get(), 1024), 2);
    EXPECT_NEAR(c->Peaks[1].frequency, -100.0, 1e-4);
    EXPECT_NEAR(c->Peaks[1].level, -9.0, 1e-4);
}

TEST(FreqCalibrator, EleventhSidebandCountsButIsNotStored)
{
    Calibrator c = SpectrumCalibrator();
    c->RefPeriodicity = 40.0;
    SetPoint(c.get(), 100, 0.0, 0.0);
    c->Peaks[0] = {100 - 512.0, 0.0};
    c->PeakCount = 1;
    // The sidebands fall by 0.1 dB each, so the eleventh is the weakest. It is also 0.4 Hz off, at
    // 440.4 / 40 = 11.01 spacings, so its share in the ratio can be recognised.
    for (int i = 1; i <= 11; ++i) SetPoint(c.get(), 100 + 40 * i, -1.0 - 0.1 * i, i == 11 ? 0.4 : 0.0);
    EXPECT_EQ(FREQCAL_FindSidebands(c.get(), 1024), FREQCAL_MAX_PEAKS);
    // The spacings in multiples of 40 Hz: 1..10 exactly and 11.01; their sum over 66.
    EXPECT_NEAR(c->SpacingRatio, 66.01 / 66.0, 1e-6);
    // The eleventh sideband would be at 28.4 Hz, the tenth is at -12 Hz. A limit of 28 Hz thus
    // proves that the eleventh was left out of the list although it entered the ratio.
    for (int i = 0; i < c->PeakCount; ++i) EXPECT_LT(c->Peaks[i].frequency, 440 + 100 - 512.0);
}

// --- The two small routines beside the Goertzel bank ---

TEST(GoertzelHelpers, CosineTaperWindow)
{
    // The window takes its values from the cosine table, so the table has to be filled first.
    DEC_InitCosTable();
    EXPECT_NEAR(CosineTaperWindow(2, 0.5f), 1.0, 1e-12);
    EXPECT_NEAR(CosineTaperWindow(2, 0.0f), 0.0, 1e-7);
    // Type 2 has reached one half at an eighth of the width, where a Hann window over the full
    // width would be at 0.146: the taper takes up just the outer parts.
    EXPECT_NEAR(CosineTaperWindow(2, 0.125f), 0.5, 1e-3);
    EXPECT_NEAR(CosineTaperWindow(1, 0.0f), 0.0, 1e-7);
    EXPECT_NEAR(CosineTaperWindow(1, 0.5f), 1.0, 1e-7);
    for (float x : {-3.0f, 0.0f, 0.3f, 1.0f, 7.0f}) EXPECT_EQ(CosineTaperWindow(0, x), 1.0);
    // Positions outside 0 to 1 are held at the nearer end.
    EXPECT_EQ(CosineTaperWindow(1, -3.0f), CosineTaperWindow(1, 0.0f));
    EXPECT_EQ(CosineTaperWindow(2, 9.0f), CosineTaperWindow(2, 1.0f));
}

TEST(GoertzelHelpers, UpdateBankRunsTheRecurrenceOnBothInputs)
{
    double entries[3 * GOERTZEL_ENTRY_STRIDE] = {};
    // Each entry starts with its coefficient 2 cos w, followed by two state values for the first
    // input and two for the second. The three entries get different frequencies so that a wrong
    // stride shows up.
    for (int k = 0; k < 3; ++k) entries[k * GOERTZEL_ENTRY_STRIDE] = 2.0 * std::cos(0.1 * (k + 1));
    entries[2 * GOERTZEL_ENTRY_STRIDE + 5] = 42.0;  // sin w and further fields stay as they are
    double s1[3][2] = {}, s2[3][2] = {};
    for (int n = 0; n < 50; ++n) {
        const double a = std::sin(0.3 * n), b = std::cos(0.7 * n);
        GoertzelUpdateBank(entries, 3, a, b);
        for (int k = 0; k < 3; ++k) {
            const double c = 2.0 * std::cos(0.1 * (k + 1));
            const double x[2] = {a, b};
            for (int j = 0; j < 2; ++j) {
                // The reference calculation: new state = c * last - last but one + input, done for
                // both inputs side by side. The old value has to be moved to s2 before s1 is
                // overwritten.
                const double s = c * s1[k][j] - s2[k][j] + x[j];
                s2[k][j] = s1[k][j];
                s1[k][j] = s;
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        const double* e = entries + k * GOERTZEL_ENTRY_STRIDE;
        EXPECT_DOUBLE_EQ(e[1], s1[k][0]);
        EXPECT_DOUBLE_EQ(e[2], s2[k][0]);
        EXPECT_DOUBLE_EQ(e[3], s1[k][1]);
        EXPECT_DOUBLE_EQ(e[4], s2[k][1]);
    }
    EXPECT_EQ(entries[2 * GOERTZEL_ENTRY_STRIDE + 5], 42.0);
}

}  // namespace

}  // namespace freq_calibrator_test
