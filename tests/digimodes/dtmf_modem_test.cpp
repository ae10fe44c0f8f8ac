// The DTMF modem: our generator's keys through multimon-ng, sox's tone pairs through our
// detector, the detector's verdicts (two rows, twist, a third tone, squelch), key reporting,
// the generator's timing, and set-up calls of one channel while another's block runs.
#include "digimodes/dtmf_modem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "modem_test_support.h"
#include "support/test_support.h"

namespace {

using modem_test::Channel;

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
    EXPECT_EQ(modem.InitRx(ch.Link(), rate), 1);
    for (size_t start = 0; start < x.size(); start += 160) {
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
    ch.endWhenEmpty = false;
    C_DTMF_Modem modem;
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
        ASSERT_EQ(modem_test::RunTool({"sox", "-n", "-r", "8000", "-b", "16", "-e", "signed", "-t", "raw", raw,
                                       "synth", "0.06", "sin", std::to_string(row), "sin", std::to_string(column),
                                       "remix", "1v0.4,2v0.4"})
                      .exitCode,
                  0);
        Append(x, modem_test::ReadRaw16(raw));
        Append(x, Silence(8000.0, 0.04));
    }
    Channel ch;
    ch.settings.squelch_thrsh = 25;
    C_DTMF_Modem modem;
    EXPECT_EQ(Detect(modem, ch, x, 8000.0), keys);
    EXPECT_EQ(modem.GetBlockLength(), 219);
}

TEST(DtmfModem, VerdictsOnRowsTwistAndThirdTone)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> tones;
        int decision;
        const char* key;
    };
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
        Detect(modem, ch, x, 8000.0);
        EXPECT_EQ(modem.GetLastDecision(), c.decision) << c.what;
        Append(x, Silence(8000.0, 0.1));
        Channel ch2;
        ch2.settings.squelch_thrsh = 25;
        EXPECT_EQ(Detect(modem, ch2, x, 8000.0), c.key) << c.what;
    }
}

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
    EXPECT_LE(loud(802, 1358), 0.5);
    EXPECT_LT(loud(1362, 1600), 1e-6);  // 30 ms of silence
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
    link.PutRxChar = [](void* user, int, int) {
        auto* p = static_cast<Probe*>(user);
        if (p->setUp.joinable()) return;
        p->setUp = std::thread([p] {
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
    const T_ChunkInfo ci = modem_test::Chunk(8000.0, static_cast<int>(x.size()));
    modem.ProcessSamples(x.data(), nullptr, &ci);
    ASSERT_TRUE(probe.setUp.joinable());
    probe.setUp.join();
    EXPECT_FALSE(probe.doneDuringBlock);
    EXPECT_TRUE(probe.done);
    EXPECT_EQ(modem.GetBlockLength(), 1315);  // the later set-up took effect
}

}  // namespace
