// The Hellschreiber modulator: the row tones of the parallel mode measured by FFTW with the
// column's relative amplitudes, the sequential mode's share of the column time per lit row,
// the chirped column's bins and lengths, row frequencies, and the start and end of a
// transmission.
#include "digimodes/hell_mod.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modem_test_support.h"

namespace hell_mod_test {

namespace {

using modem_test::Channel;

// Builds a test column from (row, intensity) pairs. Rows left out stay 0 because the struct starts
// zeroed, and a row listed twice keeps its last value. Rows are not checked against the pixel
// count, so callers must stay within it.
T_DigM_HellColumn Column(int pixels, const std::vector<std::pair<int, float>>& lit)
{
    T_DigM_HellColumn c{};
    c.NumPixels = pixels;
    for (const auto& [row, value] : lit) c.Pixels[row] = value;
    return c;
}

// Puts a channel at the start of a transmission. The columns are filled in separately, and both
// must be ready before the modulator runs. The amplitudes expected below, such as pixel / rows,
// hold for the output level of 100 set here.
void Prepare(Channel& ch, int modulation, double fc, double shift, double rate)
{
    ch.settings.Modulation = modulation;
    ch.settings.fc_tx = fc;
    ch.settings.f_shift = shift;
    ch.settings.symbol_rate = rate;
    ch.settings.output_level = 100.0;
    ch.txState = DIGIM_TXSTATE_START;
}

// Calls the modulator in whole blocks until the requested time is covered, so the result may run
// past it: 0.3 s at 8,000 S/s asks for 2,400 samples and returns 2,500. The return value of
// Modulate is ignored, which lets a test keep drawing samples after the transmission has finished.
// The block size must be above 0 or the loop would not end.
std::vector<float> Send(CHellMod& mod, double seconds, double fs, int block = 500)
{
    std::vector<float> out;
    std::vector<float> buffer(static_cast<size_t>(block));
    while (out.size() < static_cast<size_t>(seconds * fs)) {
        mod.Modulate(buffer.data(), nullptr, block);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    return out;
}

// Amplitudes of sinusoids by FFTW over a stretch, with a Hann window: the peak within one
// bin of each frequency.
std::vector<double> ToneAmplitudes(const std::vector<float>& x, size_t from, size_t n, double fs,
                                   const std::vector<double>& frequencies)
{
    std::vector<double> in(n);
    double windowSum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n));
        in[i] = x[from + i] * w;
        windowSum += w;
    }
    std::vector<fftw_complex> out(n / 2 + 1);
    // FFTW_ESTIMATE plans without touching the input, so the samples may be filled in before the
    // plan is made; a measuring plan would overwrite them.
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> result;
    for (double f : frequencies) {
        const auto bin = static_cast<long>(std::lround(f * static_cast<double>(n) / fs));
        double peak = 0.0;
        // Looking one bin to either side absorbs the rounding of a frequency to a bin; neighbours
        // outside the half spectrum are skipped.
        for (long b = bin - 1; b <= bin + 1; ++b) {
            if (b < 0 || b >= static_cast<long>(out.size())) continue;
            peak = std::max(peak, std::hypot(out[static_cast<size_t>(b)][0], out[static_cast<size_t>(b)][1]));
        }
        // A real sine shares its amplitude between a positive and a negative frequency, hence the
        // factor 2. Dividing by the sum of the window undoes both the length of the transform and
        // the window's attenuation.
        result.push_back(2.0 * peak / windowSum);
    }
    return result;
}

TEST(HellModulator, ParallelRowsSoundAtTheirFrequenciesWithTheColumnsAmplitudes)
{
    for (int rows : {14, 128}) {
        const double fs = 8000.0;
        Channel ch;
        Prepare(ch, DIGIM_MOD_PARALLEL_MT, 1500.0, 500.0, 1.0);
        std::vector<std::pair<int, float>> lit;
        // With 14 rows this lights rows 0, 2, ... 12, with 128 rows every 18th up to 126. The
        // intensity rises with the row, so tones swapped or mirrored would show up as wrong
        // amplitudes; row 2 of 14 gets 0.357.
        for (int r = 0; r < rows; r += rows / 7) lit.push_back({r, 0.25F + 0.75F * static_cast<float>(r) / rows});
        lit.push_back({rows - 1, 1.0F});
        const T_DigM_HellColumn column = Column(rows, lit);
        // Three equal columns keep the tones steady from sample 8,000 to beyond the end of the
        // longest window at 24,384.
        ch.columns = {column, column, column};
        CHellMod mod;
        mod.Init(ch.Link(), static_cast<float>(fs));
        const std::vector<float> out = Send(mod, 3.5, fs);
        ASSERT_EQ(mod.GetRowCount(), rows);
        // One column period of silence first.
        for (size_t i = 0; i < 7990; ++i) ASSERT_EQ(out[i], 0.0F) << i;
        std::vector<double> frequencies;
        std::vector<double> expected;
        for (int r = 0; r < rows; ++r) {
            if (rows == 128 && column.Pixels[r] == 0.0F) continue;  // neighbours closer than the bins
            frequencies.push_back(mod.RowFrequency(r));
            // The rows share the full level equally, so a fully lit row of 14 has amplitude 1/14 =
            // 0.071.
            expected.push_back(column.Pixels[r] / rows);
        }
        // A window of whole periods of the row spacing puts every row tone on a bin.
        const size_t window = rows == 14 ? 16128 : 16384;
        const std::vector<double> measured = ToneAmplitudes(out, 8000, window, fs, frequencies);
        for (size_t k = 0; k < frequencies.size(); ++k) {
            EXPECT_NEAR(measured[k], expected[k], 0.05 / rows + 0.03 * expected[k])
                << rows << " rows, tone " << frequencies[k] << " Hz";
        }
    }
}

// Row 0 lies half the shift above the centre and each further row 500 / 14 Hz lower: row 13 is at
// 1250 - 13 * 35.714 = 785.71 Hz. Reversed keying mirrors this about the centre, starting at 750
// Hz and rising. The column is dark, since the frequencies don't depend on lit pixels.
TEST(HellModulator, RowFrequenciesOfTheHellPreset)
{
    for (int rev : {0, 1}) {
        Channel ch;
        Prepare(ch, DIGIM_MOD_PARALLEL_MT, 1000.0, 500.0, 5.0);
        ch.settings.rev_keying = static_cast<uint8_t>(rev);
        ch.columns = {Column(14, {})};
        CHellMod mod;
        mod.Init(ch.Link(), 8000.0F);
        // Runs past the 0.2 s of leading silence into the column before the row count and
        // frequencies are read.
        Send(mod, 0.3, 8000.0);
        ASSERT_EQ(mod.GetRowCount(), 14);
        EXPECT_NEAR(mod.RowFrequency(0), rev != 0 ? 750.0 : 1250.0, 1e-9);
        EXPECT_NEAR(mod.RowFrequency(13), rev != 0 ? 1214.2857 : 785.7143, 1e-3);
        EXPECT_NEAR(std::fabs(mod.RowFrequency(1) - mod.RowFrequency(0)), 35.714, 1e-3);
    }
}

// A single pixel leaves no row spacing to work with. The energy check shows that the column sounds
// in both modes; the row count is checked for the parallel mode alone.
TEST(HellModulator, OnePixelColumnIsSentAsTwoRows)
{
    for (int modulation : {DIGIM_MOD_PARALLEL_MT, DIGIM_MOD_CHIRPED_MT}) {
        Channel ch;
        Prepare(ch, modulation, 1000.0, 500.0, 5.0);
        ch.columns = {Column(1, {{0, 1.0F}})};
        CHellMod mod;
        mod.Init(ch.Link(), 8000.0F);
        const std::vector<float> out = Send(mod, 0.5, 8000.0);
        double energy = 0.0;
        for (float v : out) energy += v * v;
        EXPECT_GT(energy, 1.0) << modulation;
        if (modulation == DIGIM_MOD_PARALLEL_MT) {
            EXPECT_EQ(mod.GetRowCount(), 2);
        }
    }
}

TEST(HellModulator, SequentialRowsShareTheColumnByIntensity)
{
    const double fs = 8000.0;
    Channel ch;
    Prepare(ch, DIGIM_MOD_MFSK, 1000.0, 500.0, 1.0);
    // Row 10 (the lower tone) fully lit, row 3 half lit; then a column with nothing above 0.1.
    ch.columns = {Column(14, {{10, 1.0F}, {3, 0.5F}}), Column(14, {{5, 0.1F}, {6, 0.05F}})};
    CHellMod mod;
    mod.Init(ch.Link(), static_cast<float>(fs));
    const std::vector<float> out = Send(mod, 3.2, fs);
    // Counts sign changes, two per period. One crossing more or less over 0.06 s is an error of
    // about 8 Hz, which is why the short stretches around the change of tone get a wider tolerance
    // than the long ones.
    auto frequency = [&](double from, double to) {
        int crossings = 0;
        const auto a = static_cast<size_t>(from * fs);
        const auto b = static_cast<size_t>(to * fs);
        for (size_t i = a + 1; i < b; ++i) crossings += (out[i - 1] < 0.0F) != (out[i] < 0.0F) ? 1 : 0;
        return crossings * fs / (2.0 * static_cast<double>(b - a));
    };
    // The intensities 1.0 and 0.5 divide the one-second column 2 : 1. After a second of silence
    // the lower tone, 892.9 Hz, lasts until 1.667 s and the upper one, 1142.9 Hz, until 2 s.
    const double lower = 1250.0 - 10 * 500.0 / 14;
    const double upper = 1250.0 - 3 * 500.0 / 14;
    EXPECT_NEAR(frequency(1.02, 1.64), lower, 3.0);   // the first two thirds
    EXPECT_NEAR(frequency(1.69, 1.98), upper, 5.0);   // the last third
    EXPECT_NEAR(frequency(1.60, 1.66), lower, 20.0);  // still the lower tone just before 2/3
    EXPECT_NEAR(frequency(1.67, 1.73), upper, 20.0);  // the upper one just after
    // The very first sample of the dim column is left out, as it sits on the boundary with the
    // column before.
    for (size_t i = static_cast<size_t>(2.0 * fs) + 1; i < static_cast<size_t>(3.0 * fs); ++i) {
        ASSERT_EQ(out[i], 0.0F) << "the dim column is silent, sample " << i;
    }
}

// In these cases the length is the power of two nearest to fs / rate, and the rate really sent
// follows from it: 11025 / 2.7 = 4083 gives 4096 samples and 2.69165 columns per second. By the
// end of the first block the modulator has written that rate back into the channel's settings. A
// very slow rate stops at the maximum length.
TEST(HellModulator, ChirpColumnLengthsAt11025)
{
    struct Case {
        double rate;
        int length;
        double sent;
    };
    for (const Case& c : {Case{2.7, 4096, 2.69165}, Case{0.67, 16384, 0.67291}, Case{0.35, 32768, 0.33646},
                          Case{5.0, 2048, 5.38330}}) {
        EXPECT_EQ(HELL_ChirpColumnLength(11025.0, c.rate, 14), c.length) << c.rate;
        Channel ch;
        Prepare(ch, DIGIM_MOD_CHIRPED_MT, 1000.0, 500.0, c.rate);
        ch.columns = {Column(14, {{3, 1.0F}})};
        CHellMod mod;
        mod.Init(ch.Link(), 11025.0F);
        std::vector<float> out(64);
        mod.Modulate(out.data(), nullptr, 64);
        EXPECT_NEAR(ch.settings.symbol_rate, c.sent, 1e-5) << c.rate;
    }
    EXPECT_EQ(HELL_ChirpColumnLength(48000.0, 0.1, 14), HELL_MAX_CHIRP_LENGTH);
}

// The chirped column starts at once, without the leading silence of the parallel mode, so the
// first 4096 samples are exactly one column. Its tones fall on whole bins and need no window.
TEST(HellModulator, ChirpedColumnPutsTheRowsOnAdjacentBins)
{
    const double fs = 11025.0;
    Channel ch;
    Prepare(ch, DIGIM_MOD_CHIRPED_MT, 1000.0, 500.0, 2.7);
    const T_DigM_HellColumn column = Column(14, {{0, 1.0F}, {4, 0.5F}, {13, 0.25F}});
    ch.columns = {column};
    CHellMod mod;
    mod.Init(ch.Link(), static_cast<float>(fs));
    std::vector<float> out(4096);
    mod.Modulate(out.data(), nullptr, 4096);
    std::vector<double> in(out.begin(), out.end());
    std::vector<fftw_complex> spectrum(4096 / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(4096, in.data(), spectrum.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    // The carrier is rounded down to a bin, 371.5 to 371. Row 13 sits there and row 0 at bin 384;
    // the half-lit row 4 is at bin 380 with half the full magnitude of about 387.
    const int carrier = static_cast<int>(1000.0 / fs * 4096);
    const double a = 0.5 * 4096 / std::sqrt(28.0);  // the amplitude of a full pixel's bin
    double elsewhere = 0.0;
    for (int b = 0; b <= 2048; ++b) {
        const double m = std::hypot(spectrum[static_cast<size_t>(b)][0], spectrum[static_cast<size_t>(b)][1]);
        const int i = b - carrier;
        if (i >= 0 && i < 14) {
            EXPECT_NEAR(m, a * column.Pixels[13 - i], 1e-3 * a) << "row " << 13 - i;  // top row highest
        } else {
            elsewhere = std::max(elsewhere, m);
        }
    }
    EXPECT_LT(elsewhere, 1e-3 * a);
}

// Two columns have been taken when the end is requested. The third lights another row and must
// stay in the queue, both while the transmission finishes and afterwards.
TEST(HellModulator, EndRequestedBeforeAColumnFadesToSilence)
{
    for (int modulation : {DIGIM_MOD_PARALLEL_MT, DIGIM_MOD_MFSK, DIGIM_MOD_CHIRPED_MT}) {
        const double fs = 8000.0;
        Channel ch;
        Prepare(ch, modulation, 1000.0, 500.0, 5.0);
        ch.settings.pulse_shaping = 1;
        ch.settings.shape_percent = 25.0;
        ch.columns = {Column(14, {{2, 1.0F}}), Column(14, {{2, 1.0F}}), Column(14, {{7, 1.0F}})};
        CHellMod mod;
        mod.Init(ch.Link(), static_cast<float>(fs));
        std::vector<float> out = Send(mod, 0.5, fs, 100);  // silence and the first column(s)
        ASSERT_EQ(ch.txState, DIGIM_TXSTATE_TEXT) << modulation;
        EXPECT_EQ(mod.StartPostamble(), 1);
        EXPECT_EQ(ch.txState, DIGIM_TXSTATE_END);
        // A second request is turned down because the channel is already ending.
        EXPECT_EQ(mod.StartPostamble(), 0);
        std::vector<float> block(100);
        // The guard bounds the wait at 100,000 samples, 12.5 s, so a modulator that never finishes
        // fails the test instead of hanging it.
        for (int guard = 0; guard < 1000 && ch.txState != DIGIM_TXSTATE_FINISHED; ++guard) {
            mod.Modulate(block.data(), nullptr, 100);
        }
        ASSERT_EQ(ch.txState, DIGIM_TXSTATE_FINISHED) << modulation;
        EXPECT_EQ(ch.nextColumn, 2u) << "the column after the end request was taken, " << modulation;
        // The fade into silence, within the next column period (the engine switches to
        // receive after the finished state and asks for no more).
        const std::vector<float> rest = Send(mod, modulation == DIGIM_MOD_CHIRPED_MT ? 0.25 : 0.15, fs, 100);
        EXPECT_EQ(ch.nextColumn, 2u) << modulation;
        double tail = 0.0;
        // The last 80 samples, 10 ms, must be silent; the fade has to be over before them.
        for (size_t i = rest.size() - 80; i < rest.size(); ++i) tail = std::max(tail, static_cast<double>(std::fabs(rest[i])));
        EXPECT_LT(tail, 1e-6) << modulation;
    }
}

// The channel begins in the text state with no columns queued. AutoSwitch2Rx is changed between
// two calls without a new Init, so the modulator must read it while sending: at 0 it returns 1 and
// stays in text, at 1 it returns 0 and finishes.
TEST(HellModulator, EmptyQueueWithoutAutoSwitchKeepsSendingSilence)
{
    Channel ch;
    Prepare(ch, DIGIM_MOD_PARALLEL_MT, 1000.0, 500.0, 5.0);
    ch.txState = DIGIM_TXSTATE_TEXT;
    ch.settings.AutoSwitch2Rx = 0;
    CHellMod mod;
    mod.Init(ch.Link(), 8000.0F);
    std::vector<float> out(8000);
    EXPECT_EQ(mod.Modulate(out.data(), nullptr, 8000), 1);
    EXPECT_EQ(ch.txState, DIGIM_TXSTATE_TEXT);
    for (float v : out) ASSERT_EQ(v, 0.0F);
    ch.settings.AutoSwitch2Rx = 1;
    EXPECT_EQ(mod.Modulate(out.data(), nullptr, 8000), 0);
    EXPECT_EQ(ch.txState, DIGIM_TXSTATE_FINISHED);
}

// The fill value 3.0 would reveal a write, even one of silence. Without Init the call must return
// 0.
TEST(HellModulator, NotInitialisedLeavesTheArrays)
{
    CHellMod mod;
    std::vector<float> out(16, 3.0F);
    EXPECT_EQ(mod.Modulate(out.data(), nullptr, 16), 0);
    EXPECT_EQ(out[5], 3.0F);
}

}  // namespace

}  // namespace hell_mod_test
