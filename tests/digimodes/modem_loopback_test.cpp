// The built-in modems through the engine: text queued on channel 0 goes out through its
// transmit blocks, channel 1 takes them as receive blocks and must give back the same text.
// RTTY (Baudot FSK with its letters and figures shifts) and ASCII FSK go through the FSK
// detector and the asynchronous decoder; RTCM words go as bits over MSK into the RTCM decoder.
// The DTMF and MSK receivers fill their channel's tuning scope.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/user_config.h"
#include "digimode_test_support.h"
#include "digimodes/char_codes.h"
#include "digimodes/char_rings.h"
#include "digimodes/digimode_channels.h"
#include "dsp/chunk_info.h"
#include "modem_test_support.h"
#include "rtcm_fixture.h"
#include "support/test_support.h"

namespace modem_loopback_test {

namespace {

constexpr double kRate = 48000.0;
// The engine's input rate; the tests that run at other rates set it before configuring.
double gRate = kRate;

struct T_FskCase {
    const char* name;
    int codeset;
    double symbolRate;
    double centre;
    double shift;
    int dataBits;
    int stopBits;
    const char* text;
};

// The FSK settings of a table row; the tables of this file name their fields alike.
template <typename Row>
void SetFsk(t_DigM_Settings& s, const Row& c)
{
    s.Modulation = DIGIM_MOD_FSK;
    s.CodesetNr = c.codeset;
    s.symbol_rate = c.symbolRate;
    s.fc_tx = c.centre;
    s.fc_rx = c.centre;
    s.f_shift = c.shift;
    s.AsyncDataBits = c.dataBits;
    s.AsyncStopBit = c.stopBits;
}

class ModemLoopbackTest : public DigimodeEngineTest {
protected:
    void SetUp() override
    {
        DigimodeEngineTest::SetUp();
        savedFlags_ = UConfig.DigimodePreambleFlags;
        UConfig.DigimodePreambleFlags = 0;
        gRate = kRate;
        DIGIMODE_Hooks.GetInputSampleRate = [] { return gRate; };
    }
    void TearDown() override
    {
        gRate = kRate;
        UConfig.DigimodePreambleFlags = savedFlags_;
        DigimodeEngineTest::TearDown();
    }

    // Both channels alike; channel 1 receives.
    template <typename Setup>
    void Configure(Setup setup)
    {
        for (int ch = 0; ch < 2; ++ch) {
            t_DigM_Settings& s = DigiModeSettings[ch];
            s.Active = 1;
            s.AutoSwitch2Rx = 0;
            s.AsyncStartBit = DIGIM_START_BIT_LOW;
            s.AsyncParityBit = DIGIM_PARITY_NONE;
            s.AsyncMsbFirst = 0;
            s.rev_keying = 0;
            setup(s);
            DIGIMODE_SetMode(ch, DIGIM_OPMODE_CHARACTERS);
        }
        DIGIMODE_SetRxTx(1, DIGIM_RXTX_RECEIVE);
    }

    // Queues the text on channel 0, runs transmit blocks of channel 0 into receive blocks of
    // channel 1 for the given time and returns channel 1's characters (shift entries left out).
    std::string Run(const std::string& text, double seconds)
    {
        for (char c : text) DIGIMODE_PutTxChar(0, static_cast<unsigned char>(c));
        DIGIMODE_SetRxTx(0, DIGIM_RXTX_TRANSMIT);
        const int n = 1024;
        T_ChunkInfo chunk = LoopbackChunk(gRate, n);
        std::vector<float> block(n);
        std::string received;
        for (double elapsed = 0.0; elapsed < seconds; elapsed += n / gRate)
            PassLoopbackBlock(0, 1, block, chunk, received, [](std::vector<float>&) {});
        return received;
    }

    // Hands the samples to channel 1 in blocks, as the sound thread does, and returns the
    // characters it received (shift entries left out).
    static std::string Receive(const std::vector<float>& samples)
    {
        const int n = 1024;
        T_ChunkInfo chunk = LoopbackChunk(gRate, n);
        std::vector<float> block(n);
        std::string received;
        for (size_t start = 0; start < samples.size(); start += n) {
            std::fill(block.begin(), block.end(), 0.0f);
            std::copy(samples.begin() + static_cast<long>(start),
                      samples.begin() + static_cast<long>(std::min(samples.size(), start + n)), block.begin());
            DIGIMODE_ProcessRxBlock(1, block.data(), nullptr, &chunk);
            chunk.UnixTime = static_cast<long double>(chunk.UnixTime) + n / gRate;
            for (int c; (c = DIGIMODE_GetRxChar(1)) >= 0;)
                if (c < 256) received += static_cast<char>(c);
        }
        return received;
    }

private:
    int32_t savedFlags_ = 0;
};

// Edits (insertions, deletions, changes) that turn a into b.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

TEST_F(ModemLoopbackTest, FskTextComesBackThroughTheDetectorAndDecoder)
{
    const T_FskCase cases[] = {
        {"RTTY 45.45 Bd", DIGIM_CODESET_BAUDOT, 45.45, 1500.0, 170.0, 5, DIGIM_STOP_BITS_ONE_AND_HALF,
         "TEST 123 RYRY-?/ DE TELVORO"},
        {"ASCII 8N1 300 Bd", DIGIM_CODESET_ASCII8, 300.0, 1170.0, 200.0, 8, DIGIM_STOP_BITS_ONE,
         "CQ de telvoro: 73 & {ok}"},
    };
    for (const T_FskCase& c : cases) {
        Configure([&](t_DigM_Settings& s) {
            SetFsk(s, c);
        });
        const double seconds = 2.0 + static_cast<double>(std::string(c.text).size()) * 10.0 / c.symbolRate;
        const std::string received = Run(c.text, seconds);
        EXPECT_NE(received.find(c.text), std::string::npos) << c.name << ": \"" << received << "\"";
        DIGIMODE_SetRxTx(0, DIGIM_RXTX_RECEIVE);
        DIGIMODE_ClearTxBuffer(0);
    }
}

// The RTCM words queued as '0'/'1' characters (code set 0) on an MSK channel come out of
// another MSK channel's RTCM decoder (code set 11) as the message's text and the corrections
// that "dgps" reads.
TEST_F(ModemLoopbackTest, RtcmBitsOverMskReachTheOtherChannelsDecoder)
{
    Configure([](t_DigM_Settings& s) {
        s.Modulation = DIGIM_MOD_MSK;
        s.CodesetNr = DIGIM_CODESET_UNKNOWN;
        s.symbol_rate = 200.0;
        s.fc_tx = 1000.0;
        s.fc_rx = 1000.0;
        s.use_afc = 0;
    });
    DigiModeSettings[1].CodesetNr = DIGIM_CODESET_RTCM_SC104;
    DIGIMODE_SetMode(1, DIGIM_OPMODE_CHARACTERS);
    DIGIMODE_SetRxTx(1, DIGIM_RXTX_RECEIVE);
    std::vector<uint32_t> words = Filler(8, 1);
    words.insert(words.end(), kFixture.begin(), kFixture.end());
    std::string bits;
    for (uint32_t w : words)
        for (int i = 29; i >= 0; --i) bits += ((w >> i) & 1u) != 0 ? '1' : '0';
    const std::string received = Run(bits, 2.0 + static_cast<double>(bits.size()) / 200.0);
    EXPECT_NE(received.find(kFixtureText), std::string::npos) << received;
    const CRtcmDec& rtcm = DigiModeVars[1].Rtcm;
    EXPECT_NEAR(rtcm.GetPrc(5), 24.68, 1e-4);
    EXPECT_NEAR(rtcm.GetRrc(5), -0.006, 1e-6);
    EXPECT_NEAR(rtcm.GetPrc(12), -50.0, 1e-4);
    EXPECT_NEAR(rtcm.GetRrc(29), -0.032, 1e-6);
}

// Tone pairs and a steady MSK tone handed to the engine as receive blocks fill the receiving
// channel's tuning scope: the DTMF detector's bars with the key as caption, the MSK
// receiver's frequency trace.
TEST_F(ModemLoopbackTest, ReceiversFillTheirChannelsTuningScope)
{
    struct Case {
        const char* what;
        int modulation;
        int codeset;
        double tones[2];
        int32_t state;
        const char* caption;
    };
    const Case cases[] = {
        {"DTMF", DIGIM_MOD_PARALLEL_MT, DIGIM_CODESET_DTMF, {852.0, 1336.0}, DIGIM_SCOPESTATE_BARS, "8"},
        {"MSK", DIGIM_MOD_MSK, DIGIM_CODESET_UNKNOWN, {1050.0, 0.0}, DIGIM_SCOPESTATE_TRACES, ""},
    };
    for (const Case& c : cases) {
        t_DigM_Settings& s = DigiModeSettings[1];
        s.Active = 1;
        s.Modulation = c.modulation;
        s.CodesetNr = c.codeset;
        s.symbol_rate = 200.0;
        s.fc_rx = 1000.0;
        s.use_afc = 0;
        s.squelch_thrsh = 25;
        s.ScopeMode = DIGIM_SCOPE_AUTOMATIC;
        DIGIMODE_SetMode(1, DIGIM_OPMODE_CHARACTERS);
        DIGIMODE_SetRxTx(1, DIGIM_RXTX_RECEIVE);
        t_DigM_ModemBuffer& m = DigiModeVars[1].Modem;
        m.ScopeState = DIGIM_SCOPESTATE_COLLECTING;
        m.ScopeCount = 0;
        m.ScopeRequested = 200;
        m.BarCaption[0] = '\0';
        const int n = 1024;
        T_ChunkInfo chunk = LoopbackChunk(kRate, n);
        std::vector<float> block(n);
        for (int k = 0; k < 20; ++k) {
            for (int i = 0; i < n; ++i) {
                const double t = (k * n + i) / kRate;
                block[static_cast<size_t>(i)] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * c.tones[0] * t) +
                                                                   0.3 * std::sin(2.0 * M_PI * c.tones[1] * t));
            }
            DIGIMODE_ProcessRxBlock(1, block.data(), nullptr, &chunk);
        }
        EXPECT_EQ(m.ScopeState, c.state) << c.what;
        EXPECT_GT(m.ScopeCount, 0) << c.what;
        EXPECT_STREQ(m.BarCaption, c.caption) << c.what;
    }
}

// The FSK rows of the tables below: minimodem's modes with the channel's settings for them.
struct T_MinimodemMode {
    const char* name;
    const char* mode;  // minimodem's
    int codeset, dataBits, stopBits;
    double symbolRate, centre, shift;
    int reversed;  // minimodem's Bell 202 mode has its mark below its space
};
const T_MinimodemMode kMinimodemModes[] = {
    {"RTTY 45.45 Bd", "rtty", DIGIM_CODESET_BAUDOT, 5, DIGIM_STOP_BITS_ONE_AND_HALF, 45.45, 1500.0, 170.0, 0},
    {"ASCII 300 Bd", "300", DIGIM_CODESET_ASCII8, 8, DIGIM_STOP_BITS_ONE, 300.0, 1170.0, 200.0, 0},
    {"ASCII 1200 Bd", "1200", DIGIM_CODESET_ASCII8, 8, DIGIM_STOP_BITS_ONE, 1200.0, 1700.0, 1000.0, 1},
};

// minimodem's own transmissions, carrier start included, through the channel's FSK detector and
// decoder: all but at most the first character arrive, with under 1 % errors; and the silence
// after a transmission, or before any, gives no character at all.
TEST_F(ModemLoopbackTest, MinimodemTransmissionsAndSilenceThroughTheChannelsDetector)
{
    const std::string ascii = "the quick brown fox jumps over the lazy dog 0123456789 THE END";
    // minimodem sends no LTRS after a space that follows figures (it unshifts on space, which
    // the Baudot decoder here does not): the figures come last.
    const std::string baudot = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789";
    for (const T_MinimodemMode& c : kMinimodemModes) {
        SCOPED_TRACE(c.name);
        Configure([&](t_DigM_Settings& s) {
            SetFsk(s, c);
            s.rev_keying = static_cast<uint8_t>(c.reversed);
        });
        const std::string& message = c.codeset == DIGIM_CODESET_BAUDOT ? baudot : ascii;
        test_support::TempDir dir;
        test_support::WriteFile(dir.file("text.txt"), message + "\n");
        const std::string wave = dir.file("theirs.wav");
        ASSERT_EQ(modem_test::RunTool({"minimodem", "--tx", c.mode, "-f", wave}, dir.file("text.txt")).exitCode, 0);
        const std::string raw = dir.file("theirs.raw");
        ASSERT_EQ(modem_test::RunTool({"sox", wave, "-r", "48000", "-t", "raw", "-e", "signed", "-b", "16", "-c", "1",
                                       raw})
                      .exitCode,
                  0);
        std::vector<float> samples = modem_test::ReadRaw16(raw);
        ASSERT_FALSE(samples.empty());
        samples.resize(samples.size() + static_cast<size_t>(6 * kRate), 0.0f);  // then 6 s of silence

        std::string received = Receive(samples);
        while (!received.empty() && (received.back() == '\n' || received.back() == '\r')) received.pop_back();
        const size_t at = received.find(message.substr(1, 10));
        ASSERT_NE(at, std::string::npos) << received;
        const std::string tail = received.substr(at);
        EXPECT_LE(EditDistance(tail, message.substr(1)), message.size() / 100) << "\"" << received << "\"";
        EXPECT_LE(at, 2u) << "\"" << received << "\"";
        EXPECT_EQ(Receive(std::vector<float>(static_cast<size_t>(6 * kRate), 0.0f)), "");
    }
}

// minimodem's transmissions at the program's default rates (8,000 and 11,025 S/s, where a
// 1,200-Bd bit is under ten samples long) and at 48,000 S/s, clean and in white noise (about
// 13 dB below the signal over the whole band), through the channel's FSK detector: clean, every
// character after the first arrives unchanged; in noise at most one is lost or changed.
TEST_F(ModemLoopbackTest, MinimodemTransmissionsDecodeAtEveryRate)
{
    const std::string ascii = "the quick brown fox jumps over the lazy dog 0123456789 THE END";
    const std::string baudot = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789";
    for (const T_MinimodemMode& c : kMinimodemModes) {
        for (const int rate : {8000, 11025, 48000}) {
            test_support::TempDir dir;
            const std::string& message = c.codeset == DIGIM_CODESET_BAUDOT ? baudot : ascii;
            test_support::WriteFile(dir.file("text.txt"), message + "\n");
            const std::string wave = dir.file("theirs.wav");
            ASSERT_EQ(modem_test::RunTool({"minimodem", "--tx", c.mode, "-R", std::to_string(rate), "-f", wave},
                                          dir.file("text.txt"))
                          .exitCode,
                      0);
            const std::string raw = dir.file("theirs.raw");
            ASSERT_EQ(modem_test::RunTool({"sox", wave, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", raw}).exitCode, 0);
            const std::vector<float> clean = modem_test::ReadRaw16(raw);
            ASSERT_FALSE(clean.empty());
            for (const float noise : {0.0f, 0.15f}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(rate) + " S/s, noise " + std::to_string(noise));
                gRate = rate;
                Configure([&](t_DigM_Settings& s) {
                    SetFsk(s, c);
                    s.rev_keying = static_cast<uint8_t>(c.reversed);
                });
                std::vector<float> samples = clean;
                samples.resize(samples.size() + static_cast<size_t>(rate), 0.0f);
                std::mt19937 random(11);
                std::normal_distribution<float> gauss(0.0f, 1.0f);
                for (float& x : samples) x += noise * gauss(random);
                std::string received = Receive(samples);
                while (!received.empty() && (received.back() == '\n' || received.back() == '\r')) received.pop_back();
                if (noise == 0.0f) {
                    const size_t at = received.find(message.substr(1));
                    EXPECT_NE(at, std::string::npos) << "\"" << received << "\"";
                    EXPECT_LE(at, 1u) << "\"" << received << "\"";
                } else {
                    // At 8,000 S/s a 1,200-Bd bit is 6.7 samples: a character in about 60 may go.
                    const size_t start = std::min<size_t>(1, received.size());
                    EXPECT_LE(EditDistance(received.substr(start), message.substr(1)), 1u) << "\"" << received << "\"";
                }
            }
        }
    }
}

// Six seconds of white noise at each rate: no more characters than minimodem finds in the same
// file (it looks for a carrier before it frames a character).
TEST_F(ModemLoopbackTest, WhiteNoiseGivesNoMoreCharactersThanMinimodemFinds)
{
    for (const T_MinimodemMode& c : kMinimodemModes) {
        for (const int rate : {8000, 11025, 48000}) {
            for (const float level : {0.05f, 0.3f}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(rate) + " S/s, noise " + std::to_string(level));
                std::vector<float> samples(static_cast<size_t>(6 * rate));
                std::mt19937 random(static_cast<unsigned>(rate) + 3);
                std::normal_distribution<float> gauss(0.0f, 1.0f);
                for (float& x : samples) x = std::clamp(level * gauss(random), -1.0f, 1.0f);
                test_support::TempDir dir;
                const std::string wave = dir.file("noise.wav");
                modem_test::WriteWave(wave, samples, rate);
                const modem_test::ToolResult theirs = modem_test::RunTool({"minimodem", "--rx", c.mode, "-q", "-f", wave});
                gRate = rate;
                Configure([&](t_DigM_Settings& s) {
                    SetFsk(s, c);
                    s.rev_keying = static_cast<uint8_t>(c.reversed);
                });
                const std::string ours = Receive(samples);
                EXPECT_LE(ours.size(), theirs.output.size()) << "\"" << ours << "\"";
            }
        }
    }
}

// Continuous-phase FSK of start/stop frames as an independent transmitter sends it: half a
// second of mark, the text (Baudot after an LTRS, or 8-bit ASCII; start bit on space, data
// least significant bit first, stop bits on mark), and a quarter second of mark. The mark is
// the upper tone.
std::vector<float> FskFrames(const T_MinimodemMode& m, double rate, const std::string& text, double amplitude)
{
    std::vector<std::pair<int, double>> bits;  // (1 mark / 0 space, length in bits)
    const auto frame = [&](int code) {
        bits.emplace_back(0, 1.0);
        for (int b = 0; b < m.dataBits; ++b) bits.emplace_back((code >> b) & 1, 1.0);
        bits.emplace_back(1, m.stopBits == DIGIM_STOP_BITS_ONE_AND_HALF ? 1.5 : 1.0);
    };
    bits.emplace_back(1, 0.5 * m.symbolRate);
    if (m.codeset == DIGIM_CODESET_BAUDOT) frame(MODEM_BAUDOT_LTRS);
    for (const char c : text) {
        int code = static_cast<unsigned char>(c);
        if (m.codeset == DIGIM_CODESET_BAUDOT) {
            code = 0;
            while (code < 32 && MODEM_BaudotChar(code, MODEM_SHIFT_LETTERS) != c) ++code;
        }
        frame(code);
    }
    bits.emplace_back(1, 0.25 * m.symbolRate);
    std::vector<float> out;
    double phase = 0.0;
    double due = 0.0;  // the end of the bit in samples
    for (const auto& [bit, length] : bits) {
        due += length * rate / m.symbolRate;
        const double hz = m.centre + (bit != 0 ? 0.5 : -0.5) * m.shift;
        while (static_cast<double>(out.size()) < due) {
            out.push_back(static_cast<float>(amplitude * std::sin(phase)));
            phase = std::fmod(phase + 2.0 * M_PI * hz / rate, 2.0 * M_PI);
        }
    }
    return out;
}

// Gaussian noise whose power in 3 kHz is 1 / (10^(snrDb / 10)) of a sine's of the amplitude,
// over the whole band, or only over 300..2,800 Hz (a receiver's pass band: a windowed-sinc
// band-pass of 10 ms) with the same power density.
std::vector<float> Noise(size_t count, double rate, double amplitude, double snrDb, bool receiverBand, unsigned seed)
{
    const double density = 0.5 * amplitude * amplitude / std::pow(10.0, 0.1 * snrDb) / 3000.0;  // per Hz
    const double sigma = std::sqrt(density * 0.5 * rate);
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, sigma);
    const int half = receiverBand ? static_cast<int>(0.005 * rate) : 0;
    std::vector<double> white(count + 2 * static_cast<size_t>(half));
    for (double& x : white) x = gauss(random);
    std::vector<float> out(count);
    if (!receiverBand) {
        std::transform(white.begin(), white.begin() + static_cast<long>(count), out.begin(),
                       [](double x) { return static_cast<float>(x); });
        return out;
    }
    std::vector<double> taps(2 * static_cast<size_t>(half) + 1);
    for (int k = -half; k <= half; ++k) {
        const auto lowPass = [&](double hz) {
            return k == 0 ? 2.0 * hz / rate : std::sin(2.0 * M_PI * hz * k / rate) / (M_PI * k);
        };
        const double hamming = 0.54 + 0.46 * std::cos(M_PI * k / half);
        taps[static_cast<size_t>(k + half)] = (lowPass(2800.0) - lowPass(300.0)) * hamming;
    }
    for (size_t i = 0; i < count; ++i) {
        double y = 0.0;
        for (size_t k = 0; k < taps.size(); ++k) y += taps[k] * white[i + k];
        out[i] = static_cast<float>(y);
    }
    return out;
}

// minimodem's own transmission of the text at the rate, with half a second of silence after it
// (empty when minimodem or sox failed).
std::vector<float> MinimodemFrames(const T_MinimodemMode& m, int rate, const std::string& text)
{
    test_support::TempDir dir;
    test_support::WriteFile(dir.file("text.txt"), text + "\n");
    const std::string wave = dir.file("theirs.wav");
    const std::string raw = dir.file("theirs.raw");
    if (modem_test::RunTool({"minimodem", "--tx", m.mode, "-R", std::to_string(rate), "-f", wave}, dir.file("text.txt"))
                .exitCode != 0 ||
        modem_test::RunTool({"sox", wave, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", raw}).exitCode != 0) {
        return {};
    }
    std::vector<float> samples = modem_test::ReadRaw16(raw);
    if (!samples.empty()) samples.resize(samples.size() + static_cast<size_t>(rate) / 2, 0.0f);
    return samples;
}

// FSK in white noise, from an independent transmitter of our own and from minimodem, at the
// program's default rate and at 48,000 S/s (the signal-to-noise ratios are in 3 kHz against a
// sine of the transmission's amplitude; at 48,000 S/s most of the noise lies far from the
// tones): the text arrives with at most the given number of errors, beside the first character
// that minimodem's carrier start may take.
TEST_F(ModemLoopbackTest, FskInNoiseDecodes)
{
    const std::string text = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG";
    struct Row {
        int mode;  // of kMinimodemModes
        double snrDb;
        size_t errors;
    };
    struct Transmitter {
        const char* name;
        bool minimodem;
        std::vector<Row> rows;
    };
    const Transmitter transmitters[] = {
        {"own", false, {{0, 30.0, 0}, {0, 10.0, 0}, {0, 5.0, 1},  // RTTY
                        {1, 30.0, 0}, {1, 10.0, 0}, {1, 5.0, 2},  // 300 Bd
                        {2, 30.0, 0}, {2, 10.0, 2}}},             // 1,200 Bd
        {"minimodem", true, {{0, 30.0, 0}, {0, 10.0, 0}, {0, 5.0, 1},
                             {1, 30.0, 0}, {1, 10.0, 0}, {1, 5.0, 2},
                             {2, 30.0, 0}, {2, 12.0, 1}}},  // 1,200 Bd: 9 samples a bit at 11,025 S/s
    };
    for (const Transmitter& tx : transmitters) {
        for (const int rate : {11025, 48000}) {
            gRate = rate;
            for (const Row& r : tx.rows) {
                const T_MinimodemMode& m = kMinimodemModes[r.mode];
                SCOPED_TRACE(std::string(tx.name) + ", " + m.name + ", " + std::to_string(rate) + " S/s, " +
                             std::to_string(r.snrDb) + " dB");
                std::vector<float> samples = tx.minimodem ? MinimodemFrames(m, rate, text) : FskFrames(m, rate, text, 0.3);
                ASSERT_FALSE(samples.empty());
                double amplitude = 0.3;
                if (tx.minimodem) {
                    double power = 0.0;
                    for (const float x : samples) power += static_cast<double>(x) * x;
                    const size_t sounding = samples.size() - static_cast<size_t>(rate) / 2;
                    amplitude = std::sqrt(2.0 * power / static_cast<double>(sounding));
                }
                const std::vector<float> noise = Noise(samples.size(), rate, amplitude, r.snrDb, false, 7);
                for (size_t i = 0; i < samples.size(); ++i) samples[i] += noise[i];
                Configure([&](t_DigM_Settings& s) {
                    SetFsk(s, m);
                    if (tx.minimodem) s.rev_keying = static_cast<uint8_t>(m.reversed);
                });
                std::string received = Receive(samples);
                while (!received.empty() && (received.back() == '\n' || received.back() == '\r')) received.pop_back();
                EXPECT_LE(EditDistance(received, text), r.errors + (tx.minimodem ? 1 : 0)) << "\"" << received << "\"";
            }
        }
    }
}

// Six seconds of noise alone, over the whole band or only over a receiver's pass band (which
// the tone filters of 1,200 Bd take in almost whole), weak and strong, at both rates: at most a
// few characters in any mode.
TEST_F(ModemLoopbackTest, NoiseAloneGivesFewCharacters)
{
    for (const int rate : {11025, 48000}) {
        gRate = rate;
        for (const bool receiverBand : {false, true}) {
            for (const double snrDb : {20.0, 0.0}) {  // of a sine of amplitude 0.3 in 3 kHz
                const std::vector<float> noise =
                    Noise(static_cast<size_t>(6 * rate), rate, 0.3, snrDb, receiverBand, static_cast<unsigned>(rate + snrDb));
                for (const T_MinimodemMode& m : kMinimodemModes) {
                    SCOPED_TRACE(std::string(m.name) + ", " + std::to_string(rate) + " S/s, " +
                                 (receiverBand ? "300..2,800 Hz" : "whole band") + ", " + std::to_string(snrDb) + " dB");
                    Configure([&](t_DigM_Settings& s) { SetFsk(s, m); });
                    const std::string received = Receive(noise);
                    EXPECT_LE(received.size(), 3u) << "\"" << received << "\"";
                }
            }
        }
    }
}

// A keyed tone: dots of one unit, dashes of three, one unit between the marks of a
// character, three between characters and seven between words; 5-ms raised-cosine edges.
std::vector<float> KeyedTone(const std::string& pattern, double rate, double hz, double unitSeconds,
                             float amplitude)
{
    std::vector<float> keying;
    const auto add = [&](int units, float level) {
        keying.insert(keying.end(), static_cast<size_t>(units * unitSeconds * rate), level);
    };
    add(7, 0.0f);
    for (char c : pattern) {
        if (c == '.') add(1, 1.0f);
        if (c == '-') add(3, 1.0f);
        add(c == ' ' ? 2 : (c == '/' ? 4 : 1), 0.0f);  // a ' ' ends a character, a '/' a word
    }
    add(14, 0.0f);
    const int edge = static_cast<int>(0.005 * rate);
    std::vector<float> out(keying.size());
    float level = 0.0f;
    for (size_t i = 0; i < keying.size(); ++i) {
        const float step = 1.0f / static_cast<float>(edge);
        level = keying[i] > level ? std::min(keying[i], level + step) : std::max(keying[i], level - step);
        const double shaped = 0.5 - 0.5 * std::cos(M_PI * level);
        out[i] = static_cast<float>(amplitude * shaped * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    }
    return out;
}

// CW: a keyed 700-Hz tone at 16.67 dots per second (20 words per minute), clean and with
// white noise, at the default rate and at 48,000 S/s, and the channel's own CW transmitter
// looped back: the receiving channel reads "CQ TEST".
TEST_F(ModemLoopbackTest, KeyedToneDecodesAsMorse)
{
    const std::string morse = "-.-. --.- /- . ... - ";  // CQ TEST
    const auto cw = [](t_DigM_Settings& s) {
        s.Modulation = DIGIM_MOD_ASK;
        s.CodesetNr = DIGIM_CODESET_MORSE;
        s.symbol_rate = 16.67;
        s.fc_tx = 700.0;
        s.fc_rx = 700.0;
        s.use_afc = 0;
    };
    for (const int rate : {11025, 48000}) {
        for (const float noise : {0.0f, 0.1f}) {
            SCOPED_TRACE(std::to_string(rate) + " S/s, noise " + std::to_string(noise));
            gRate = rate;
            Configure(cw);
            std::vector<float> samples = KeyedTone(morse, rate, 700.0, 1.0 / 16.67, 0.5f);
            std::mt19937 random(7);
            std::normal_distribution<float> gauss(0.0f, 1.0f);
            for (float& x : samples) x += noise * gauss(random);
            EXPECT_EQ(Receive(samples), "CQ TEST ");
        }
        Configure(cw);
        EXPECT_EQ(Run("CQ TEST", 6.0), "CQ TEST ") << rate;
        DIGIMODE_SetRxTx(0, DIGIM_RXTX_RECEIVE);
        DIGIMODE_ClearTxBuffer(0);
    }
}

}  // namespace

}  // namespace modem_loopback_test
