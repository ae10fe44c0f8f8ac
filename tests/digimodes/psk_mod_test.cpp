// The PSK modulator, measured on its output: the idle spectrum, the postamble's carrier, the
// phases of a Varicode character, the preamble lengths, a whole transmission, and the carrier
// phase of time-locked chunks.
#include <fftw3.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/ptt_vox_settings.h"
#include "config/user_config.h"
#include "digimode_test_support.h"
#include "digimodes/char_rings.h"
#include "digimodes/psk_mod.h"
#include "dsp/chunk_info.h"

namespace psk_mod_test {

namespace {

// At 31.25 baud this makes 256 samples per symbol, and the carrier has 8 samples per cycle, so 32
// whole cycles per symbol. The sample counts and symbol positions in the tests rest on these
// numbers.
constexpr double kRate = 8000.0;
constexpr double kCarrier = 1000.0;

// Drives a modulator of its own on the settings and state of channel 0: characters go in through
// DIGIMODE_PutTxChar, Start begins a transmission, Generate returns the next samples, and progress
// is read from Modem.TxState.
class PskModTest : public DigimodeEngineTest {
protected:
    void SetUp() override
    {
        DigimodeEngineTest::SetUp();
        savedFlags_ = UConfig.DigimodePreambleFlags;
        UConfig.DigimodePreambleFlags = 0;
        t_DigM_Settings& s = DigiModeSettings[0];
        s.Modulation = DIGIM_MOD_BPSK;
        s.CodesetNr = DIGIM_CODESET_VARICODE;
        s.fc_tx = kCarrier;
        s.symbol_rate = 31.25;
        s.pulse_shaping = DIGIM_SHAPING_AMPLITUDE_RAMP;
        s.shape_percent = 100.0;
        s.output_level = 100.0;
        s.AutoSwitch2Rx = 0;
        // Called after the settings are filled in, so that the mode is set up from them. A test
        // that changes the codeset later calls it again.
        DIGIMODE_SetMode(0, DIGIM_OPMODE_CHARACTERS);
        ChunkInfo_Init(&chunk_);
        chunk_.PrecSamplingRate = kRate;
    }
    void TearDown() override
    {
        UConfig.DigimodePreambleFlags = savedFlags_;
        DigimodeEngineTest::TearDown();
    }
    // Init reads the settings anew, so a test changes symbol rate or shaping first and may call
    // Start repeatedly. The state is set to receiving beforehand, so each transmission begins from
    // the same point.
    void Start()
    {
        t_DigM_Vars& v = DigiModeVars[0];
        mod_.Init(&DigiModeSettings[0], &v.Params, &v.Modem, kRate, DigiModeSettings[0].symbol_rate);
        v.Modem.TxState = DIGIM_TXSTATE_RECEIVING;
        mod_.StartTransmission();
    }
    // Modulates in chunks of at most 512 samples; 8000 become 15 full chunks and one of 320.
    // Modulator and chunk are members, so successive calls continue one signal.
    std::vector<float> Generate(int n)
    {
        std::vector<float> out(static_cast<size_t>(n));
        for (int done = 0; done < n; done += 512) {
            const int count = std::min(512, n - done);
            chunk_.NrOfSamplePoints = count;
            mod_.Modulate(out.data() + done, nullptr, count, &chunk_);
        }
        return out;
    }

    CPSKMod mod_;
    T_ChunkInfo chunk_{};

private:
    int32_t savedFlags_ = 0;
};

// Power spectrum (Hann window) of the samples; bin width rate / n.
std::vector<double> PowerSpectrum(const std::vector<float>& x)
{
    const int n = static_cast<int>(x.size());
    std::vector<double> in(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) in[i] = x[i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / n));
    std::vector<fftw_complex> out(static_cast<size_t>(n / 2 + 1));
    // FFTW_ESTIMATE leaves the arrays alone while planning; a measuring plan would overwrite the
    // input, which is already filled.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> p(static_cast<size_t>(n / 2 + 1));
    // Not normalised by length or window, since the tests use only ratios of bins from the same
    // spectrum.
    for (size_t k = 0; k < p.size(); ++k) p[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
    return p;
}

double PeakNear(const std::vector<double>& p, double frequency, double binWidth, int halfWidth = 2)
{
    // Rounds to the nearest bin and takes the strongest within halfWidth of it. The whole span
    // must lie inside the spectrum.
    const int centre = static_cast<int>(std::lround(frequency / binWidth));
    double best = 0.0;
    for (int k = centre - halfWidth; k <= centre + halfWidth; ++k) best = std::max(best, p[k]);
    return best;
}

double Db(double ratio)
{
    return 10.0 * std::log10(ratio);
}

TEST_F(PskModTest, IdleReversalsAreTwoEqualLinesWithoutTheCarrier)
{
    Start();
    Generate(8000);  // the start
    const std::vector<float> x = Generate(65536);
    const std::vector<double> p = PowerSpectrum(x);
    const double bin = kRate / 65536;
    const double lower = PeakNear(p, kCarrier - 15.625, bin);
    const double upper = PeakNear(p, kCarrier + 15.625, bin);
    const double centre = PeakNear(p, kCarrier, bin, 1);
    EXPECT_NEAR(Db(lower / upper), 0.0, 0.5);
    EXPECT_LT(Db(centre / lower), -40.0);
}

TEST_F(PskModTest, PostambleIsOneLineAtTheCarrier)
{
    Start();
    Generate(8192);
    EXPECT_EQ(mod_.StartPostamble(), 1);
    EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_END);
    Generate(512);  // the step back to the reference phase
    // 7168 samples are 28 symbols. Carrier and idle lines then fall on bins 896, 882 and 910, so
    // the idle lines can be read from single bins without leakage from the carrier.
    const std::vector<float> x = Generate(7168);  // inside the 32 postamble symbols
    EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_END);
    const std::vector<double> p = PowerSpectrum(x);
    const double bin = kRate / 7168;
    const double centre = PeakNear(p, kCarrier, bin, 1);
    EXPECT_LT(Db(PeakNear(p, kCarrier - 15.625, bin, 0) / centre), -30.0);
    EXPECT_LT(Db(PeakNear(p, kCarrier + 15.625, bin, 0) / centre), -30.0);
    // Another 32 symbols run past the end of the postamble, of which 30 symbol times had gone by.
    Generate(8192);
    EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_FINISHED);
}

// Phase of the carrier over 64 samples (eight cycles) around the centre of symbol j.
double PhaseAtSymbolCentre(const std::vector<float>& x, int j)
{
    const double dphi = 2 * M_PI * kCarrier / kRate;
    // A symbol holds whole carrier cycles, so phases of different symbols compare directly.
    const int centre = j * 256 + 128;
    double i = 0.0;
    double q = 0.0;
    for (int n = centre - 32; n < centre + 32; ++n) {
        // Over eight whole cycles the double-frequency part sums to zero and only the phase
        // remains. The n + 1 counts the carrier step taken before the first sample; it shifts all
        // results alike and drops out of the differences.
        i += x[n] * std::cos((n + 1) * dphi);
        q += x[n] * std::sin((n + 1) * dphi);
    }
    return std::atan2(q, i);
}

TEST_F(PskModTest, LetterEIsNoChangeNoChangeReversalReversal)
{
    UConfig.DigimodePreambleFlags = CFG_DIGIMODE_NO_PREAMBLE;
    // A ramp much shorter than the symbol leaves steady carrier around the centre, where the phase
    // is measured.
    DigiModeSettings[0].shape_percent = 25.0;
    DIGIMODE_PutTxChar(0, 'e');
    Start();
    EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_TEXT);
    const std::vector<float> x = Generate(256 * 10);
    // Symbol 1 is the gap from no carrier, symbol 2 the 0 bit before the word, then 1, 1, 0, 0.
    std::string changes;
    for (int j = 3; j <= 7; ++j) {
        // The remainder folds the difference into -pi to pi, so a reversal shows as about pi in
        // size, whichever sign it has.
        const double d = std::remainder(PhaseAtSymbolCentre(x, j) - PhaseAtSymbolCentre(x, j - 1), 2 * M_PI);
        changes += std::fabs(d) < 0.3 ? 'S' : std::fabs(d) > M_PI - 0.3 ? 'R' : '?';
    }
    // The two 1 bits of the letter keep the phase, the two 0 bits of the gap reverse it, and the
    // fifth change is the idle reversal that follows.
    EXPECT_EQ(changes, "SSRRR");
}

TEST_F(PskModTest, PreambleLengthFollowsTheSymbolRate)
{
    // The lengths at the other rates fit ten seconds of symbols, held between 32 and 100 and made
    // even: 9.9 gives 99 and then 98, 12.6 gives 126 and then 100, 1.0 gives 10 and then 32. The
    // rates 31.25 and 62.5 have 32.
    const std::pair<double, int> cases[] = {{31.25, 32}, {62.5, 32}, {5.0, 50}, {1.0, 32}, {12.6, 100}, {9.9, 98}, {3.3, 32}};
    for (auto [rate, length] : cases) {
        DigiModeSettings[0].symbol_rate = rate;
        Start();
        EXPECT_EQ(mod_.GetPreambleLength(), length) << rate;
    }
}

TEST_F(PskModTest, ShapeLengthFollowsShapePercent)
{
    DigiModeSettings[0].shape_percent = 0.0;
    Start();
    EXPECT_EQ(mod_.GetShapeLength(), 1);
    DigiModeSettings[0].shape_percent = 150.0;
    Start();
    // Start writes the limited percentage back into the settings. A full ramp is one symbol of 256
    // samples plus one.
    EXPECT_EQ(DigiModeSettings[0].shape_percent, 100.0);
    EXPECT_EQ(mod_.GetShapeLength(), 257);
}

TEST_F(PskModTest, TransmissionRunsFromPreambleThroughTextToFinished)
{
    // Lets the transmission go on to the postamble by itself once the text is out.
    DigiModeSettings[0].AutoSwitch2Rx = 1;
    for (char c : std::string("hi")) DIGIMODE_PutTxChar(0, c);
    Start();
    EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_START);
    // The first symbol has no carrier, the second is the gap before the 32 reversals.
    Generate(256 * 33);
    EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_START);
    // The 34th symbol completes the two leading symbols and the 32 reversals, and the state moves
    // on to text.
    Generate(256);
    EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_TEXT);
    int symbols = 34;
    // The limit of 200 symbols ends the loop if the finished state is not reached; the upper bound
    // below then fails.
    while (DigiModeVars[0].Modem.TxState != DIGIM_TXSTATE_FINISHED && symbols < 200) {
        Generate(256);
        ++symbols;
    }
    // 32 preamble symbols, about 16 for "hi" and its gaps, 32 postamble symbols.
    EXPECT_GT(symbols, 32 + 10 + 32);
    EXPECT_LT(symbols, 32 + 24 + 36);
}

TEST_F(PskModTest, WithoutPreambleAndPostambleTheTextStandsAlone)
{
    UConfig.DigimodePreambleFlags = CFG_DIGIMODE_NO_PREAMBLE | CFG_DIGIMODE_NO_POSTAMBLE;
    Start();
    EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_TEXT);
    // With the postamble switched off the state goes straight to finished, without a sample being
    // generated.
    EXPECT_EQ(mod_.StartPostamble(), 1);
    EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_FINISHED);
}

TEST_F(PskModTest, TimeLockedChunkStartsAtThePhaseOfItsTime)
{
    // Set before Init, and Start is not used here, because it would replace the tune state by a
    // transmission.
    DigiModeVars[0].Modem.TxState = DIGIM_TXSTATE_TUNE;
    t_DigM_Vars& v = DigiModeVars[0];
    mod_.Init(&DigiModeSettings[0], &v.Params, &v.Modem, kRate, 31.25);
    Generate(512);  // the carrier comes up to the reference phase
    const double A = 0.7;
    const double dphi = 2 * M_PI * kCarrier / kRate;
    // The times are long double: near 1.7e9 a double moves in steps of 2.4e-7 s, which is 0.0015
    // rad of this carrier.
    for (long double t : {1700000000.123456789L, 1700000003.5L, 1700000100.0001L}) {
        chunk_.InfoFlags = CHUNK_INFO_PHASES_LOCKED;
        chunk_.UnixTime = t;
        chunk_.NrOfSamplePoints = 16;
        float out[16];
        mod_.Modulate(out, nullptr, 16, &chunk_);
        // Dropping whole multiples of 604800 s drops whole cycles and keeps the product small. For
        // 1700000003.5 the rest is 512003.5 s, or 512003500 whole cycles, so phi is just dphi = pi
        // / 4 and the first sample is 0.7 * 1.414 = 0.990.
        const long double cycles = std::fmod(t, 604800.0L) * kCarrier;
        const double phi = 2 * M_PI * static_cast<double>(cycles - std::floor(cycles)) + dphi;
        EXPECT_NEAR(out[0], A * (std::cos(phi) + std::sin(phi)), 1e-3) << static_cast<double>(t);
    }
}

TEST_F(PskModTest, RawBitsWithoutDifferentialCodingAreAbsolutePhases)
{
    t_DigM_Settings& s = DigiModeSettings[0];
    s.CodesetNr = DIGIM_CODESET_UNKNOWN;
    s.BitEncoding = DIGIM_BITENC_NONE;
    s.shape_percent = 25.0;
    // Repeated so that the changed codeset and bit encoding take effect before bits are queued.
    DIGIMODE_SetMode(0, DIGIM_OPMODE_CHARACTERS);
    UConfig.DigimodePreambleFlags = CFG_DIGIMODE_NO_PREAMBLE;
    for (int bit : {1, 1, 0, 1, 0, 0}) DIGIMODE_PutTxChar(0, bit);
    Start();
    const std::vector<float> x = Generate(256 * 10);
    // Bit 1 is phase state 0, bit 0 is state 2: the phases follow the bits, not their changes.
    const double reference = PhaseAtSymbolCentre(x, 2);
    std::string phases;
    for (int j = 2; j <= 7; ++j) {
        // Phases are measured against the first bit, which therefore has to be a 1. Differential
        // coding, where a 0 reverses the phase, would turn the same bits into 110010.
        const double d = std::remainder(PhaseAtSymbolCentre(x, j) - reference, 2 * M_PI);
        phases += std::fabs(d) < 0.3 ? '1' : std::fabs(d) > M_PI - 0.3 ? '0' : '?';
    }
    EXPECT_EQ(phases, "110100");
}

}  // namespace

}  // namespace psk_mod_test
