// PSK through the engine: one channel transmits, another receives the blocks (with white
// noise where asked) and must return the text; the decimation and filters chosen per sample
// rate, the QPSK path with its Viterbi decoder, the AFC pulling in an offset carrier, and the
// lowpass designs asked for again.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/user_config.h"
#include "digimode_test_support.h"
#include "digimodes/char_rings.h"
#include "digimodes/psk_det.h"
#include "dsp/chunk_info.h"
#include "dsp/remez_fir_design.h"

namespace psk_loopback_test {

namespace {

// Sample rate shared by Configure, the engine's rate hook and Run. It sits at namespace scope so
// that the hook's lambda can read it without a capture, and Run sizes its blocks and scales its
// noise by the same value.
double g_rate = 48000.0;

// Configure sets up both channels and puts channel 1 on receive, then Run queues text on channel
// 0, transmits it and hands each block to channel 1. Configure has to come first, because Run
// takes the rate and the output level from what it leaves behind.
class PskLoopbackTest : public DigimodeEngineTest {
protected:
    void SetUp() override
    {
        DigimodeEngineTest::SetUp();
        savedFlags_ = UConfig.DigimodePreambleFlags;
        // With no flag set the transmissions keep their preamble and postamble. The old value goes
        // back in TearDown, since UConfig is global and outlives the test.
        UConfig.DigimodePreambleFlags = 0;
    }
    void TearDown() override
    {
        UConfig.DigimodePreambleFlags = savedFlags_;
        DigimodeEngineTest::TearDown();
    }

    void Configure(double rate, int modulation, double txFrequency, double rxFrequency)
    {
        // Stored before the modes are set, so that a rate query during DIGIMODE_SetMode already
        // gets the new rate.
        g_rate = rate;
        DIGIMODE_Hooks.GetInputSampleRate = [] { return g_rate; };
        for (int ch = 0; ch < 2; ++ch) {
            t_DigM_Settings& s = DigiModeSettings[ch];
            s.Active = 1;
            s.Modulation = modulation;
            s.CodesetNr = DIGIM_CODESET_VARICODE;
            s.symbol_rate = 31.25;
            s.fc_tx = txFrequency;
            s.fc_rx = rxFrequency;
            s.use_afc = 1;
            s.afc_tune_range = 100.0;
            // The transmitter must not end by itself after the last character, because Run counts
            // idle time after the text.
            s.AutoSwitch2Rx = 0;
            DIGIMODE_SetMode(ch, DIGIM_OPMODE_CHARACTERS);
        }
        DIGIMODE_SetRxTx(1, DIGIM_RXTX_RECEIVE);
    }

    // Sends the text from channel 0 to channel 1, followed by idle for idleSeconds; noise of
    // the given Eb/N0 (dB) is added when it is finite. Returns what channel 1 received.
    std::string Run(const std::string& text, double idleSeconds, double ebN0Db = INFINITY)
    {
        // The cast matters for the accented letters: where char is signed, \xE9 would arrive as
        // -23 instead of 233.
        for (char c : text) DIGIMODE_PutTxChar(0, static_cast<unsigned char>(c));
        DIGIMODE_SetRxTx(0, DIGIM_RXTX_TRANSMIT);
        const int n = 1024;
        T_ChunkInfo chunk = LoopbackChunk(g_rate, n);
        std::vector<float> block(n);
        // The fixed seed gives the same noise in each run, so a noise test does not pass or fail
        // by chance.
        std::mt19937 random(12345);
        std::normal_distribution<float> gauss(0.0f, 1.0f);
        // Amplitude 0.7 x 75 %; the shaped BPSK carrier has about 3/8 of A^2 as power.
        const double a = 0.7 * DigiModeSettings[0].output_level * 0.01;
        const double power = modulation_ == DIGIM_MOD_BPSK ? a * a * 3.0 / 8.0 : a * a / 2.0;
        // QPSK counts one data bit per symbol as well, since its second bit is spent on the
        // convolutional code.
        const double bitsPerSymbol = 1.0;
        const double eb = power / (31.25 * bitsPerSymbol);
        // White noise of density N0 has variance N0 * rate / 2 per sample. For BPSK at output
        // level 75, 8000 Hz and 10 dB: a = 0.525, power 0.1034, Eb 0.00331, N0 0.000331, so sigma
        // is 1.15. An infinite Eb/N0 gives 0 and the callback adds nothing.
        const double sigma = std::isfinite(ebN0Db) ? std::sqrt(eb / std::pow(10.0, ebN0Db / 10.0) * g_rate / 2.0) : 0.0;
        double idleLeft = idleSeconds;
        std::string received;
        // At most half a second per character besides the preamble and the idle time.
        const double limit = 3.0 + 0.5 * static_cast<double>(text.size()) + idleSeconds;
        for (double elapsed = 0.0; elapsed < limit; elapsed += n / g_rate) {
            PassLoopbackBlock(0, 1, block, chunk, received, [&](std::vector<float>& b) {
                if (sigma > 0.0)
                    for (float& x : b) x += static_cast<float>(sigma) * gauss(random);
            });
            // Idle time starts once the ring is empty, while the last characters may still be on
            // their way through modulator and decoder; idleSeconds has to cover that delay. With
            // empty text it counts from the first block.
            if (DIGIMODE_IsTxIdle(0) || DigiModeVars[0].TxRing.Head == DigiModeVars[0].TxRing.Tail) {
                idleLeft -= n / g_rate;
                if (idleLeft <= 0.0) break;
            }
        }
        return received;
    }

    // Run picks its power formula by this member and not by the settings, so a QPSK test sets it
    // besides passing the modulation to Configure.
    int modulation_ = DIGIM_MOD_BPSK;

private:
    int32_t savedFlags_ = 0;
};

// Characters to change, insert or delete to turn one text into the other.
int EditDistance(const std::string& a, const std::string& b)
{
    // A single row of the distance table is kept: before pass i, row[j] is the distance from the
    // first i - 1 characters of a to the first j of b. For "ab" and "b" it goes from 0 1 to 1 1 to
    // 2 1, and the answer is 1.
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, as it is the diagonal neighbour of
            // the next column.
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// 66 characters with capitals, digits, punctuation and two codes above 127, so short and long
// Varicode words both occur.
const char* const kText = "CQ CQ de telvoro: the quick brown fox jumps over 13 lazy dogs. \xE9t\xE9";

TEST_F(PskLoopbackTest, DecimationAndFiltersFollowTheSampleRate)
{
    struct Case {
        double rate;
        int ratio;
        int taps;
    };
    // 11025 / 18 and 44100 / 72 both give 612.5 Hz after decimation; 48000 / 81 gives 592.6 Hz and
    // is the case with the longer filter.
    for (const Case c : {Case{11025.0, 18, 79}, Case{44100.0, 72, 79}, Case{48000.0, 81, 199}}) {
        Configure(c.rate, DIGIM_MOD_BPSK, 1500.0, 1500.0);
        const CPSKDet& det = *DigiModeVars[1].PskDet;
        EXPECT_EQ(det.GetDecimationRatio(), c.ratio) << c.rate;
        EXPECT_EQ(det.GetTapCount(), c.taps) << c.rate;
        // 612.5 / 31.25 is 19.6, so the expected 19 is the value rounded down.
        if (c.rate == 44100.0) {
            EXPECT_EQ(det.GetSamplesPerSymbol(), 19);
        }
    }
}

TEST_F(PskLoopbackTest, Bpsk31TextComesBackAtEveryRate)
{
    for (double rate : {11025.0, 44100.0, 48000.0}) {
        Configure(rate, DIGIM_MOD_BPSK, 1500.0, 1500.0);
        const std::string received = Run(kText, 1.0);
        EXPECT_NE(received.find(kText), std::string::npos) << rate << ": " << received;
        // Takes channel 0 out of transmit, so that the next rate begins a new transmission with
        // its own preamble.
        DIGIMODE_SetRxTx(0, DIGIM_RXTX_RECEIVE);
    }
}

TEST_F(PskLoopbackTest, Bpsk31InWhiteNoiseAtTenDbLosesUnderOnePercent)
{
    Configure(8000.0, DIGIM_MOD_BPSK, 1000.0, 1000.0);
    std::string text;
    for (int i = 0; i < 8; ++i) text += kText;
    const std::string received = Run(text, 1.0, 10.0);
    // Skips whatever was decoded from noise ahead of the text. If the first "CQ" is damaged the
    // search lands on a later one, and the characters before it count as errors.
    const size_t start = received.find("CQ");
    ASSERT_NE(start, std::string::npos) << received;
    const std::string body = received.substr(start, text.size());
    // Eight copies make 528 characters, and 528 / 100 is 5 in integers, so at most four edits
    // pass.
    EXPECT_LT(EditDistance(body, text), static_cast<int>(text.size() / 100)) << received;
}

TEST_F(PskLoopbackTest, QpskTextComesBack)
{
    modulation_ = DIGIM_MOD_QPSK;
    Configure(11025.0, DIGIM_MOD_QPSK, 1500.0, 1500.0);
    // Two seconds of idle instead of one: the Viterbi decoder settles a bit only after later
    // symbols have come in.
    const std::string received = Run(kText, 2.0);
    EXPECT_NE(received.find(kText), std::string::npos) << received;
}

TEST_F(PskLoopbackTest, QpskInWhiteNoiseAtTenDbLosesUnderOnePercent)
{
    modulation_ = DIGIM_MOD_QPSK;
    Configure(8000.0, DIGIM_MOD_QPSK, 1000.0, 1000.0);
    std::string text;
    for (int i = 0; i < 8; ++i) text += kText;
    const std::string received = Run(text, 2.0, 10.0);
    const size_t start = received.find("CQ");
    ASSERT_NE(start, std::string::npos) << received;
    const std::string body = received.substr(start, text.size());
    EXPECT_LT(EditDistance(body, text), static_cast<int>(text.size() / 100)) << received;
}

TEST_F(PskLoopbackTest, AfcPullsInAnOffsetCarrier)
{
    for (double offset : {-10.0, -7.0, -4.0, 3.0, 5.0, 7.0, 10.0}) {
        Configure(11025.0, DIGIM_MOD_BPSK, 1500.0 + offset, 1500.0);
        // Idle alone gives the AFC 20 seconds to settle, and its output is dropped. Only the next
        // Run, on the tuned decoder, has to return the text.
        Run("", 20.0);
        const std::string received = Run(kText, 1.0);
        EXPECT_NEAR(DIGIMODE_GetDecoderFrequency(1), 1500.0 + offset, 1.0) << offset;
        EXPECT_NE(received.find(kText), std::string::npos) << offset << ": " << received;
    }
}

TEST_F(PskLoopbackTest, AfcStaysWithinItsRange)
{
    Configure(11025.0, DIGIM_MOD_BPSK, 1700.0, 1500.0);
    // Set after Configure, which would put the range back to 100. The carrier is 200 Hz away, so
    // the decoder has to stop within 1470 to 1530 Hz.
    DigiModeSettings[1].afc_tune_range = 30.0;
    Run(kText, 0.5);
    const double f = DIGIMODE_GetDecoderFrequency(1);
    EXPECT_GE(f, 1470.0);
    EXPECT_LE(f, 1530.0);
}

// The designed low-passes (48 kHz: 81:1 to 592.6 Hz, edges at 0.0527 and 0.0264 of that rate)
// are the Remez designs of their edges, for both channels and again after another rate.
TEST_F(PskLoopbackTest, DesignedLowpassesAreTheRemezDesignsOfTheirEdges)
{
    const auto design = [](double edge) {
        std::vector<double> taps(PSKDET_MAX_TAPS, 0.0);
        // The transition width shrinks as the filter grows; with 199 taps it is 0.0176. The cap at
        // 0.95 of the edge is for very low edges and does not act on either edge used here.
        double w = 3.5 / PSKDET_MAX_TAPS;
        if (w > 0.95 * edge) w = 0.95 * edge;
        const double bands[4] = {0.0, edge, edge + w, 0.5};
        const double desired[2] = {1.0, 0.0001};
        const double weights[2] = {1.0, 10.0};
        // EXPECT and not ASSERT, because ASSERT returns without a value and the lambda returns a
        // vector.
        EXPECT_EQ(REMEZ_DesignFIR(taps.data(), PSKDET_MAX_TAPS, 2, bands, desired, weights, REMEZ_BANDPASS), 1);
        return taps;
    };
    const double wideEdge = 81.0 * 31.25 / 48000.0;
    const std::vector<double> wide = design(wideEdge);
    const std::vector<double> narrow = design(wideEdge / 2);
    // The 11025 Hz pass only puts other filters in between; the second 48000 Hz pass then shows
    // that the design comes out the same again.
    for (const double rate : {48000.0, 11025.0, 48000.0}) {
        Configure(rate, DIGIM_MOD_BPSK, 1500.0, 1500.0);
        if (rate != 48000.0) continue;
        for (int channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            ASSERT_NE(DigiModeVars[channel].PskDet, nullptr);
            const CPSKDet& det = *DigiModeVars[channel].PskDet;
            ASSERT_EQ(det.GetDecimationRatio(), 81);
            ASSERT_EQ(det.GetTapCount(), PSKDET_MAX_TAPS);
            // Compared without tolerance: detector and test must feed the same edges, widths and
            // weights to the same routine.
            EXPECT_EQ(std::vector<double>(det.GetWideTaps(), det.GetWideTaps() + PSKDET_MAX_TAPS), wide);
            EXPECT_EQ(std::vector<double>(det.GetNarrowTaps(), det.GetNarrowTaps() + PSKDET_MAX_TAPS), narrow);
        }
    }
}

}  // namespace

}  // namespace psk_loopback_test
