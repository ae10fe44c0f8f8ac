// The DTMF modem: our generator's keys through multimon-ng, sox's tone pairs through our
// detector, the detector's verdicts (two rows, twist, a third tone, squelch), key reporting,
// the generator's timing, set-up calls of one channel while another's block runs, and what the
// detector shows on the tuning scope.
#include "digimodes/dtmf_modem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "modem_test_support.h"
#include "support/test_support.h"

namespace dtmf_modem_test {

namespace {

using modem_test::Channel;

// Sums sines given as pairs of frequency in Hz and amplitude, where 1.0 is full scale. Each call
// starts at phase zero, so an appended second call begins a new tone rather than continuing the
// first.
std::vector<float> Tones(double rate, double seconds, const std::vector<std::pair<double, double>>& tones)
{
    std::vector<float> x(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < x.size(); ++i) {
        double v = 0.0;
        for (const auto& [hz, amplitude] : tones) v += amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate);
        x[i] = static_cast<float>(v);
    }
    return x;
}

std::vector<float> Silence(double rate, double seconds)
{
    return std::vector<float>(static_cast<size_t>(rate * seconds), 0.0F);
}

void Append(std::vector<float>& to, const std::vector<float>& x)
{
    to.insert(to.end(), x.begin(), x.end());
}

// Runs samples through a detector set up for the channel, in blocks of 160.
std::string Detect(C_DTMF_Modem& modem, Channel& ch, const std::vector<float>& x, double rate)
{
    // Each call sets the detector up anew, so one modem can serve several runs. The text collects
    // in the channel, which is why the tests take a fresh channel for a second run. EXPECT is used
    // because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(modem.InitRx(ch.Link(), rate), 1);
    for (size_t start = 0; start < x.size(); start += 160) {
        // The last block may be shorter than 160 samples.
        const int n = static_cast<int>(std::min<size_t>(160, x.size() - start));
        const T_ChunkInfo ci = modem_test::Chunk(rate, n);
        modem.ProcessSamples(x.data() + start, nullptr, &ci);
    }
    return ch.RxText();
}

std::vector<float> Generate(C_DTMF_Modem& modem, Channel& ch, double rate, double seconds)
{
    ch.txState = DIGIM_TXSTATE_START;
    EXPECT_EQ(modem.InitTx(ch.Link(), rate), 1);
    std::vector<float> out;
    std::vector<float> block(441);
    while (out.size() < static_cast<size_t>(rate * seconds)) {
        const T_ChunkInfo ci = modem_test::Chunk(rate, static_cast<int>(block.size()));
        modem.Modulate(block.data(), nullptr, &ci);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

TEST(DtmfModem, AllSixteenKeysOfOurGeneratorReachMultimon)
{
    Channel ch;
    ch.settings.symbol_rate = 10.0;
    ch.settings.output_level = 60.0;
    ch.tx = "123A456B789C*0#D";
    // Keeps the channel transmitting when its text runs out, so that the generator can go on
    // filling blocks up to the requested length.
    ch.endWhenEmpty = false;
    C_DTMF_Modem modem;
    // Sixteen keys at 10 symbols per second take 1.6 s and follow one idle symbol, so 2 s hold
    // them all. multimon-ng takes raw input as 16-bit samples at 22050.
    const std::vector<float> audio = Generate(modem, ch, 22050.0, 2.0);
    test_support::TempDir dir;
    const std::string raw = dir.file("dtmf.raw");
    std::string bytes;
    for (float s : audio) {
        const auto v = static_cast<int16_t>(std::lround(s * 32767.0F));
        bytes.append(reinterpret_cast<const char*>(&v), 2);
    }
    test_support::WriteFile(raw, bytes);
    const modem_test::ToolResult r = modem_test::RunTool({"multimon-ng", "-q", "-t", "raw", "-a", "DTMF", raw});
    std::string keys;
    for (const std::string& line : test_support::SplitLines(r.output)) {
        // The key is the character right after the six characters of "DTMF: "; the size test keeps
        // a line without a key from being read past its end.
        if (line.rfind("DTMF: ", 0) == 0 && line.size() > 6) keys.push_back(line[6]);
    }
    EXPECT_EQ(keys, "123A456B789C*0#D") << r.output;
}

TEST(DtmfModem, SoxTonePairsReachOurDetector)
{
    test_support::TempDir dir;
    const std::string keys = "159D*0#A";
    std::vector<float> x;
    for (char key : keys) {
        double row = 0.0;
        double column = 0.0;
        ASSERT_TRUE(DTMF_TonesOf(key, &row, &column));
        const std::string raw = dir.file("pair.raw");
        // sox puts the two sines on separate channels; remix adds them to one channel at 0.4 each,
        // which keeps the sum below full scale.
        ASSERT_EQ(modem_test::RunTool({"sox", "-n", "-r", "8000", "-b", "16", "-e", "signed", "-t", "raw", raw,
                                       "synth", "0.06", "sin", std::to_string(row), "sin", std::to_string(column),
                                       "remix", "1v0.4,2v0.4"})
                      .exitCode,
                  0);
        Append(x, modem_test::ReadRaw16(raw));
        // A key is reported only when it ends, so each pair needs a pause. 40 ms are 320 samples,
        // more than one detector block of 219, and the 480 samples of tone span two blocks.
        Append(x, Silence(8000.0, 0.04));
    }
    Channel ch;
    ch.settings.squelch_thrsh = 25;
    C_DTMF_Modem modem;
    EXPECT_EQ(Detect(modem, ch, x, 8000.0), keys);
    EXPECT_EQ(modem.GetBlockLength(), 219);
}

// Each signal runs twice. The first run stops while the tones still sound and checks the verdict;
// the second adds a pause so that a key can be reported. Two rows or two columns count as a pair
// of strong tones but belong to no key.
TEST(DtmfModem, VerdictsOnRowsTwistAndThirdTone)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> tones;
        int decision;
        const char* key;
    };
    // The limits are relative to the strongest tone: 0.08 / 0.4 = 0.2 is too weak for a second
    // tone, 0.1 / 0.3 = 0.33 passes as one but is too strong as a third. The squelch of 25 lies
    // near 0.00018, between the amplitudes 0.0001 and 0.001.
    const Case cases[] = {
        {"pair 5", {{770, 0.3}, {1336, 0.3}}, DTMF_PAIR, "5"},
        {"pair with twist 3:1", {{941, 0.3}, {1633, 0.1}}, DTMF_PAIR, "D"},
        {"two rows", {{697, 0.3}, {770, 0.3}}, DTMF_PAIR, ""},
        {"two columns", {{1209, 0.3}, {1477, 0.3}}, DTMF_PAIR, ""},
        {"one tone", {{852, 0.001}}, DTMF_ONE_TONE, ""},
        {"second below a quarter", {{852, 0.4}, {1209, 0.08}}, DTMF_SECOND_TOO_WEAK, ""},
        {"third above a quarter", {{852, 0.3}, {1209, 0.3}, {1633, 0.1}}, DTMF_THIRD_TOO_STRONG, ""},
        {"below the squelch", {{852, 0.0001}, {1209, 0.0001}}, DTMF_NO_SIGNAL, ""},
        {"above the squelch", {{852, 0.001}, {1209, 0.001}}, DTMF_PAIR, "7"},
    };
    for (const Case& c : cases) {
        Channel ch;
        ch.settings.squelch_thrsh = 25;  // 10^-3.75 of full scale
        C_DTMF_Modem modem;
        std::vector<float> x = Tones(8000.0, 0.2, c.tones);
        // The text is ignored here. Only the last verdict matters, and a pause at the end would
        // replace it.
        Detect(modem, ch, x, 8000.0);
        EXPECT_EQ(modem.GetLastDecision(), c.decision) << c.what;
        Append(x, Silence(8000.0, 0.1));
        Channel ch2;
        ch2.settings.squelch_thrsh = 25;
        EXPECT_EQ(Detect(modem, ch2, x, 8000.0), c.key) << c.what;
    }
}

// Half a second holds about 18 blocks of 219 samples, all with the same key, and must give a
// single '1'. The change to '2' ends the '1' without a pause; the '2' itself appears only once
// silence follows.
TEST(DtmfModem, KeyIsReportedOnceWhenItEndsOrChanges)
{
    Channel ch;
    ch.settings.squelch_thrsh = 25;
    C_DTMF_Modem modem;
    std::vector<float> x = Tones(8000.0, 0.5, {{697, 0.3}, {1209, 0.3}});  // many blocks of '1'
    Append(x, Tones(8000.0, 0.1, {{697, 0.3}, {1336, 0.3}}));             // '2' right after it
    EXPECT_EQ(Detect(modem, ch, x, 8000.0), "1");  // '2' has not ended yet
    Append(x, Silence(8000.0, 0.1));
    Channel ch2;
    ch2.settings.squelch_thrsh = 25;
    EXPECT_EQ(Detect(modem, ch2, x, 8000.0), "12");
}

// After a refused set-up the detector has to stay idle: ProcessSamples returns 0 and no character
// arrives, although the signal holds a proper tone pair.
TEST(DtmfModem, DetectorNeedsThreeThousandSamplesPerSecond)
{
    Channel ch;
    C_DTMF_Modem modem;
    EXPECT_EQ(modem.InitRx(ch.Link(), 2999.0), 0);
    std::vector<float> x = Tones(2999.0, 0.3, {{697, 0.3}, {1209, 0.3}});
    const T_ChunkInfo ci = modem_test::Chunk(2999.0, static_cast<int>(x.size()));
    EXPECT_EQ(modem.ProcessSamples(x.data(), nullptr, &ci), 0);
    EXPECT_TRUE(ch.rx.empty());
}

// One symbol lasts 800 samples at this rate. The key's symbol starts at 800, its tone covers 560
// samples up to 1360, and the pause lasts until 1600. The windows keep two samples away from these
// edges.
TEST(DtmfModem, GeneratorSendsSeventyMillisecondsOfToneAtTenSymbolsPerSecond)
{
    Channel ch;
    ch.settings.symbol_rate = 10.0;
    ch.settings.output_level = 50.0;
    ch.settings.TxIdleTone_Hz = 0;
    ch.tx = "8";
    ch.endWhenEmpty = false;
    C_DTMF_Modem modem;
    const std::vector<float> out = Generate(modem, ch, 8000.0, 0.3);
    // Symbol 1 is the idle symbol (no idle tone: silent), symbol 2 the key.
    auto loud = [&](size_t from, size_t to) {
        double peak = 0.0;
        for (size_t i = from; i < to; ++i) peak = std::max(peak, static_cast<double>(std::fabs(out[i])));
        return peak;
    };
    EXPECT_LT(loud(0, 800), 1e-6);
    EXPECT_GT(loud(802, 1358), 0.3);   // 70 ms of tone (each tone at a quarter of full scale)
    // Two tones of 0.25 add up to 0.5 at most, while one alone could not exceed the 0.3 asked for
    // above; the two limits together show that both are present.
    EXPECT_LE(loud(802, 1358), 0.5);
    EXPECT_LT(loud(1362, 1600), 1e-6);  // 30 ms of silence
    // The text has run out by now, yet with endWhenEmpty off the transmission is not ended.
    EXPECT_EQ(ch.txState, DIGIM_TXSTATE_TEXT);
}

TEST(DtmfModem, IdleToneFillsTheTransmitDelay)
{
    Channel ch;
    ch.settings.symbol_rate = 10.0;
    ch.settings.output_level = 50.0;
    ch.settings.TxIdleTone_Hz = 1000;
    ch.settings.TxDelay_ms = 250;
    ch.endWhenEmpty = false;
    C_DTMF_Modem modem;
    const std::vector<float> out = Generate(modem, ch, 8000.0, 0.25);
    // The delay of 250 ms is 2000 samples, and the loop stops just short of that. One period of
    // 1000 Hz is 8 samples, so every step sees a full period and a gap or a drop in level anywhere
    // would show.
    for (size_t i = 0; i + 8 < 1990; i += 8) {
        double peak = 0.0;
        for (size_t k = i; k < i + 8; ++k) peak = std::max(peak, static_cast<double>(std::fabs(out[k])));
        ASSERT_NEAR(peak, 0.5, 0.02) << i;  // one continuous tone at the full output level
    }
}

// Settings of one channel applied while another channel's block runs the shared modem: the
// set-up waits until the block is done.
TEST(DtmfModem, SetUpWaitsForARunningBlock)
{
    // Shared by the test and the set-up thread. The flags that cross threads are atomic;
    // doneDuringBlock is written by the callback on the thread that runs the block, which is the
    // test's own.
    struct Probe {
        C_DTMF_Modem* modem = nullptr;
        Channel other;
        std::thread setUp;
        std::atomic<bool> entered{false};
        std::atomic<bool> done{false};
        bool doneDuringBlock = false;
    } probe;
    C_DTMF_Modem modem;
    probe.modem = &modem;
    Channel ch;
    ch.settings.squelch_thrsh = 25;
    T_DigM_ModemLink link = ch.Link();
    link.User = &probe;
    // Called from within ProcessSamples, so the block is still running for as long as this
    // callback does not return. That makes it the place to start a competing set-up and to see
    // whether it gets through.
    link.PutRxChar = [](void* user, int, int) {
        auto* p = static_cast<Probe*>(user);
        // Only the first character starts the thread; assigning to a thread that is still joinable
        // would end the program.
        if (p->setUp.joinable()) return;
        p->setUp = std::thread([p] {
            // Set just before the first set-up call, so that the wait below begins only when the
            // other thread is really running.
            p->entered = true;
            p->modem->InitRx(p->other.Link(1), 48000.0);
            p->modem->InitTx(p->other.Link(1), 48000.0);
            p->done = true;
        });
        while (!p->entered) std::this_thread::yield();
        // However long the block lasts, the set-up may not finish inside it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (!p->done && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        p->doneDuringBlock = p->done;
    };
    ASSERT_EQ(modem.InitRx(link, 8000.0), 1);
    std::vector<float> x = Tones(8000.0, 0.1, {{697, 0.3}, {1209, 0.3}});
    Append(x, Silence(8000.0, 0.1));
    // Tone and pause go in as one block, so the key ends, and the callback runs, in the middle of
    // it.
    const T_ChunkInfo ci = modem_test::Chunk(8000.0, static_cast<int>(x.size()));
    modem.ProcessSamples(x.data(), nullptr, &ci);
    // Without a reported key no thread exists, and join would throw.
    ASSERT_TRUE(probe.setUp.joinable());
    probe.setUp.join();
    EXPECT_FALSE(probe.doneDuringBlock);
    EXPECT_TRUE(probe.done);
    // 1315 samples at 48000 last about 27.4 ms, the same as 219 at 8000.
    EXPECT_EQ(modem.GetBlockLength(), 1315);  // the later set-up took effect
}


// --- the tuning scope ---

// Runs samples through a detector of the channel, in blocks of 160, and leaves the scope as
// the last evaluation wrote it.
void DetectOnScope(C_DTMF_Modem& modem, Channel& ch, const std::vector<float>& x, double rate)
{
    // ASSERT may end this function early because it returns nothing; without a valid set-up the
    // scope would hold nothing worth checking.
    ASSERT_EQ(modem.InitRx(ch.Link(), rate), 1);
    for (size_t start = 0; start < x.size(); start += 160) {
        const int n = static_cast<int>(std::min<size_t>(160, x.size() - start));
        const T_ChunkInfo ci = modem_test::Chunk(rate, n);
        modem.ProcessSamples(x.data() + start, nullptr, &ci);
    }
}

// A channel (squelch 25) whose scope, in the given mode, waits for points in the given state.
void PrepareScope(Channel& ch, int mode, int32_t state, int32_t requested)
{
    ch.settings.squelch_thrsh = 25;
    ch.settings.ScopeMode = mode;
    ch.scope->ScopeState = state;
    ch.scope->ScopeRequested = requested;
}

// A bar's colour as stored in a scope point: Values[0] is the level, and red, green and blue
// follow in Values[1] to Values[3].
struct Colour {
    float red, green, blue;
};

// Bars: each filter's level in dB with a colour that tells the verdict, the key as caption
// and the squelch level as the first reference.
TEST(DtmfModemScope, BarsShowLevelsVerdictAndKey)
{
    // The strongest tone has the pair colour even when it is alone or its partner is too weak; the
    // weak partner is yellow. With a third tone too strong, the two strongest turn green and the
    // third magenta.
    const Colour plain{0.3F, 0.7F, 0.0F}, pair{0.0F, 1.0F, 0.7F}, yellow{1.0F, 1.0F, 0.0F},
        green{0.0F, 1.0F, 0.0F}, magenta{1.0F, 0.0F, 1.0F};
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> tones;
        // Filters that are not listed are expected in the plain colour.
        std::vector<std::pair<int, Colour>> coloured;  // filter (0..3 rows, 4..7 columns)
        const char* caption;
    };
    const Case cases[] = {
        {"pair 5", {{770, 0.3}, {1336, 0.3}}, {{1, pair}, {5, pair}}, "5"},
        {"pair D with twist", {{941, 0.3}, {1633, 0.1}}, {{3, pair}, {7, pair}}, "D"},
        {"two rows", {{697, 0.3}, {770, 0.25}}, {{0, pair}, {1, pair}}, ""},
        {"one tone", {{852, 0.001}}, {{2, pair}}, ""},
        {"second too weak", {{852, 0.4}, {1209, 0.08}}, {{2, pair}, {4, yellow}}, ""},
        {"third too strong", {{852, 0.3}, {1209, 0.25}, {1633, 0.1}}, {{2, green}, {4, green}, {7, magenta}}, ""},
        {"nothing", {}, {}, ""},
    };
    // In the order of the filter numbers, rows before columns, so that a tone's amplitude can be
    // looked up for each bar.
    const double hz[DTMF_NUM_FILTERS] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
    for (const Case& c : cases) {
        Channel ch;
        PrepareScope(ch, DIGIM_SCOPE_AUTOMATIC, DIGIM_SCOPESTATE_COLLECTING, 4200);
        t_DigM_ModemBuffer& m = *ch.scope;
        C_DTMF_Modem modem;
        DetectOnScope(modem, ch, c.tones.empty() ? Silence(8000.0, 0.2) : Tones(8000.0, 0.2, c.tones), 8000.0);
        EXPECT_EQ(m.ScopeState, DIGIM_SCOPESTATE_BARS) << c.what;
        EXPECT_EQ(m.ScopeCount, 8) << c.what;
        // The 4200 points asked for above are overwritten: bars need one point per filter,
        // whatever was requested.
        EXPECT_EQ(m.ScopeRequested, 8) << c.what;
        EXPECT_EQ(m.ScopeTriggered, 1) << c.what;
        EXPECT_EQ(m.ScopeChannels, 1) << c.what;
        EXPECT_EQ(m.ScopeAutoRangeMask, 0) << c.what;
        EXPECT_EQ(m.ScopeLower[0], -100.0F) << c.what;
        EXPECT_EQ(m.ScopeUpper[0], 0.0F) << c.what;
        EXPECT_LE(m.ScopeSampleRate, 0.01F) << c.what;
        EXPECT_STREQ(m.BarCaption, c.caption) << c.what;
        // The squelch of 25 is an amplitude of 10^-3.75, and 20 * log10 of that is -75 dB.
        EXPECT_EQ(m.BarReference[0], -75.0) << c.what;
        EXPECT_EQ(m.BarReferenceValid[0], 1) << c.what;
        for (int i = 0; i < DTMF_NUM_FILTERS; ++i) {
            double amplitude = 0.0;
            for (const auto& [f, a] : c.tones) {
                if (f == hz[i]) amplitude = a;
            }
            const float* bar = m.Scope[i].Values;
            if (amplitude > 0.0) {
                // An amplitude of 0.3 reads as about -10.5 dB. Filters without a tone still pick
                // up some leakage, so they are only required to stay below -30 and not to fall
                // under the scale's lower end of -100.
                EXPECT_NEAR(bar[0], 20.0 * std::log10(amplitude), 1.5) << c.what << " filter " << i;
            } else {
                EXPECT_LT(bar[0], -30.0F) << c.what << " filter " << i;
                EXPECT_GE(bar[0], -100.0F) << c.what << " filter " << i;
            }
            Colour want = plain;
            for (const auto& [filter, colour] : c.coloured) {
                if (filter == i) want = colour;
            }
            EXPECT_EQ(bar[1], want.red) << c.what << " filter " << i;
            EXPECT_EQ(bar[2], want.green) << c.what << " filter " << i;
            EXPECT_EQ(bar[3], want.blue) << c.what << " filter " << i;
        }
    }
}

// The caption follows the key while it sounds and is empty once it ended; the reference
// level follows the squelch.
TEST(DtmfModemScope, CaptionFollowsTheKeyAndTheReferenceTheSquelch)
{
    Channel ch;
    ch.settings.squelch_thrsh = 40;
    ch.settings.ScopeMode = DIGIM_SCOPE_XY;  // any mode but traces shows bars
    C_DTMF_Modem modem;
    DetectOnScope(modem, ch, Tones(8000.0, 0.2, {{852, 0.3}, {1477, 0.3}}), 8000.0);
    EXPECT_STREQ(ch.scope->BarCaption, "9");
    // A squelch of 40 gives 40 - 100 = -60 dB, by the same rule as -75 for 25.
    EXPECT_EQ(ch.scope->BarReference[0], -60.0);
    std::vector<float> x = Tones(8000.0, 0.2, {{852, 0.3}, {1477, 0.3}});
    Append(x, Silence(8000.0, 0.1));
    DetectOnScope(modem, ch, x, 8000.0);
    EXPECT_STREQ(ch.scope->BarCaption, "");
    // One '9' from two runs: the first stopped while the key was still sounding, so it reported
    // nothing.
    EXPECT_EQ(ch.rx, (std::vector<int>{'9'}));
}

// Traces over time: one point of eight magnitudes per evaluation, up to the requested count.
TEST(DtmfModemScope, TracesCarryTheEightMagnitudes)
{
    Channel ch;
    PrepareScope(ch, DIGIM_SCOPE_AMPLITUDE_OVER_TIME, DIGIM_SCOPESTATE_COLLECTING, 100);
    t_DigM_ModemBuffer& m = *ch.scope;
    C_DTMF_Modem modem;
    // 0.2 s at 8000 S/s: blocks of 219 samples, the two halves of the bank interleaved.
    DetectOnScope(modem, ch, Tones(8000.0, 0.2, {{697, 0.3}, {1209, 0.15}}), 8000.0);
    // 1600 samples hold seven complete blocks of 219. Each half of the bank evaluates seven times,
    // and every evaluation adds a point, which makes 14.
    ASSERT_EQ(m.ScopeCount, 14);
    EXPECT_EQ(m.ScopeState, DIGIM_SCOPESTATE_TRACES);
    EXPECT_EQ(m.ScopeTriggered, 1);
    EXPECT_EQ(m.ScopeChannels, 8);
    EXPECT_EQ(m.ScopeAutoRangeMask, 0);
    EXPECT_FLOAT_EQ(m.ScopeSampleRate, static_cast<float>(8000.0 / 219.0));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m.ScopeLower[i], -0.1F);
        EXPECT_EQ(m.ScopeUpper[i], 1.2F);
    }
    EXPECT_STREQ(m.BarCaption, "1");
    for (int k = 2; k < 14; ++k) {  // the first full block starts with the tones
        const float* v = m.Scope[k].Values;
        EXPECT_NEAR(v[0], 0.3, 0.03) << k;
        EXPECT_NEAR(v[4], 0.15, 0.015) << k;
        // The remaining filters must stay near zero, so the two tones do not leak noticeably into
        // their neighbours.
        for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_LT(v[i], 0.01F) << k << " filter " << i;
    }
    // No more than one point past the requested count.
    m.ScopeCount = 0;
    m.ScopeRequested = 3;
    DetectOnScope(modem, ch, Tones(8000.0, 0.2, {{697, 0.3}, {1209, 0.15}}), 8000.0);
    EXPECT_EQ(m.ScopeCount, 4);
}

// While the terminal draws the points, the detector leaves the whole scope alone.
TEST(DtmfModemScope, NothingIsWrittenWhileTheScopeIsDrawn)
{
    // Traces and bars are written in different ways, so the drawing state is tried with both.
    for (int mode : {DIGIM_SCOPE_AMPLITUDE_OVER_TIME, DIGIM_SCOPE_AUTOMATIC}) {
        Channel ch;
        PrepareScope(ch, mode, DIGIM_SCOPESTATE_DRAWING, 100);
        t_DigM_ModemBuffer& m = *ch.scope;
        // A mark in the caption: even an empty caption written by the detector would remove it.
        std::strcpy(m.BarCaption, "x");
        C_DTMF_Modem modem;
        DetectOnScope(modem, ch, Tones(8000.0, 0.2, {{697, 0.3}, {1209, 0.3}}), 8000.0);
        EXPECT_EQ(m.ScopeState, DIGIM_SCOPESTATE_DRAWING) << mode;
        EXPECT_EQ(m.ScopeCount, 0) << mode;
        EXPECT_EQ(m.ScopeTriggered, 0) << mode;
        EXPECT_EQ(m.Scope[0].Values[0], 0.0F) << mode;
        EXPECT_STREQ(m.BarCaption, "x") << mode;
        EXPECT_EQ(m.BarReferenceValid[0], 0) << mode;
    }
}

}  // namespace

}  // namespace dtmf_modem_test
