// The MSK modem: its two tones, loopback through both receivers at 100 and 200 bit/s,
// minimodem in both directions, keying, the receivers that give no bits, and RTCM corrections
// sent as bits on one MSK channel and decoded on another, and what both receivers show on the
// tuning scope.
#include "digimodes/msk_modem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "digimodes/digimode_hooks.h"
#include "digimodes/rtcm_decoder.h"
#include "modem_test_support.h"
#include "support/test_support.h"

namespace msk_modem_test {

namespace {

using modem_test::Channel;

std::vector<float> Send(Channel& ch, int codeset, int encoding, double rate, double fc, double baud)
{
    ch.settings.fc_tx = fc;
    ch.settings.symbol_rate = baud;
    ch.settings.output_level = 50.0;
    C_MSK_Modem modem;
    EXPECT_EQ(modem.InitTx(ch.Link(), rate, DIGIM_MOD_MSK, codeset, encoding, fc, baud), 1);
    EXPECT_EQ(modem.StartTransmission(), 1);
    std::vector<float> out;
    std::vector<float> block(480);
    long double time = 1.7e9L;
    for (int guard = 0; guard < 200000 && ch.txState != DIGIM_TXSTATE_FINISHED; ++guard) {
        const T_ChunkInfo ci = modem_test::Chunk(rate, static_cast<int>(block.size()), time);
        modem.Modulate(block.data(), nullptr, static_cast<int>(block.size()), &ci);
        out.insert(out.end(), block.begin(), block.end());
        time += static_cast<long double>(block.size()) / rate;
    }
    out.resize(out.size() + static_cast<size_t>(rate * 0.2), 0.0F);
    return out;
}

// The received bit values (above 0 = 1) of a receiver.
std::vector<float> Receive(const std::vector<float>& x, double rate, double fc, double baud, int algorithm,
                           int encoding = DIGIM_BITENC_NONE, int codeset = DIGIM_CODESET_UNKNOWN)
{
    Channel rx;
    rx.settings.symbol_rate = baud;
    C_MSK_Modem modem;
    modem.InitTx(rx.Link(1), rate, DIGIM_MOD_MSK, codeset, encoding, fc, baud);
    EXPECT_TRUE(modem.InitRx(rx.Link(1), rate, DIGIM_MOD_MSK, codeset, encoding, algorithm, fc, baud));
    EXPECT_NEAR(modem.GetRxFrequency(), fc, 1e-3);
    for (size_t start = 0; start + 512 <= x.size(); start += 512) {
        const T_ChunkInfo ci = modem_test::Chunk(rate, 512);
        modem.ProcessSamples(x.data() + start, nullptr, &ci);
    }
    return rx.bits;
}

std::string BitText(const std::vector<float>& bits, bool inverted = false)
{
    std::string s;
    for (float b : bits) s.push_back((b > 0.0F) != inverted ? '1' : '0');
    return s;
}

std::string RandomBits(int n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back((random() & 1u) != 0 ? '1' : '0');
    return s;
}

// 8N1 frames, least significant bit first, from received bit values.
std::string DecodeSerial(const std::vector<float>& bits)
{
    std::string text;
    size_t i = 0;
    while (i + 10 <= bits.size()) {
        if (bits[i] > 0.0F) {
            ++i;
            continue;
        }
        int value = 0;
        for (int b = 0; b < 8; ++b) {
            if (bits[i + 1 + static_cast<size_t>(b)] > 0.0F) value |= 1 << b;
        }
        text.push_back(static_cast<char>(value));
        i += 10;
    }
    return text;
}

// Mean frequency (Hz) by zero crossings over a stretch of samples.
double ZeroCrossingFrequency(const std::vector<float>& x, size_t from, size_t to, double rate)
{
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if ((x[i - 1] < 0.0F) != (x[i] < 0.0F)) ++crossings;
    }
    return crossings * rate / (2.0 * static_cast<double>(to - from));
}

TEST(MskModem, TonesAreAQuarterOfTheBitRateAroundTheCentre)
{
    for (const char* bits : {"1", "0"}) {
        Channel ch;
        ch.tx = std::string(200, bits[0]);
        const std::vector<float> x = Send(ch, DIGIM_CODESET_UNKNOWN, DIGIM_BITENC_NONE, 48000.0, 1000.0, 200.0);
        // After the 64 preamble symbols and an idle bit, a stretch of 100 equal bits.
        const double f = ZeroCrossingFrequency(x, 48000 * 80 / 200, 48000 * 180 / 200, 48000.0);
        EXPECT_NEAR(f, bits[0] == '1' ? 1050.0 : 950.0, 2.0) << bits;
    }
}

// The transmitter sends each bit as its tone (no encoding), as the beacons do. The
// non-coherent receiver gives the tone as it is; the coherent one gives it as the sign of
// successive decisions, which is its output with differential decoding.
TEST(MskModem, LoopbackThroughBothReceivers)
{
    for (double baud : {100.0, 200.0}) {
        for (int algorithm : {MSK_RX_NON_COHERENT, MSK_RX_COHERENT}) {
            const std::string sent = RandomBits(300, static_cast<uint32_t>(baud));
            Channel ch;
            ch.tx = sent;
            const std::vector<float> x = Send(ch, DIGIM_CODESET_UNKNOWN, DIGIM_BITENC_NONE, 11025.0, 1000.0, baud);
            const int decoding = algorithm == MSK_RX_COHERENT ? DIGIM_BITENC_DIFFERENTIAL : DIGIM_BITENC_NONE;
            const std::vector<float> bits = Receive(x, 11025.0, 1000.0, baud, algorithm, decoding);
            EXPECT_NE(BitText(bits).find(sent), std::string::npos)
                << "baud " << baud << " algorithm " << algorithm << "\nsent " << sent << "\nrx   " << BitText(bits);
        }
    }
}

// The coherent receiver's oscillators lock onto tones 1 Hz off their nominal frequencies.
TEST(MskModem, CoherentReceiverFollowsAnOffsetTransmitter)
{
    const std::string sent = RandomBits(400, 11);
    Channel ch;
    ch.tx = sent;
    const std::vector<float> x = Send(ch, DIGIM_CODESET_UNKNOWN, DIGIM_BITENC_NONE, 11025.0, 1001.0, 100.0);
    const std::vector<float> bits = Receive(x, 11025.0, 1000.0, 100.0, MSK_RX_COHERENT, DIGIM_BITENC_DIFFERENTIAL);
    // After the lock-in, the last 200 bits arrive intact.
    EXPECT_NE(BitText(bits).find(sent.substr(200)), std::string::npos) << "\nsent " << sent << "\nrx   " << BitText(bits);
}

TEST(MskModem, OurAsciiReachesMinimodemAndTheirsReachesUs)
{
    const std::string message = "MSK 200 bit/s: the quick brown fox 0123456789";
    Channel ch;
    ch.settings.AsyncStartBit = DIGIM_START_BIT_LOW;
    ch.settings.AsyncDataBits = 8;
    ch.settings.AsyncStopBit = DIGIM_STOP_BITS_ONE;
    ch.tx = message;
    const std::vector<float> x = Send(ch, DIGIM_CODESET_ASCII8, DIGIM_BITENC_NONE, 48000.0, 1000.0, 200.0);
    test_support::TempDir dir;
    const std::string ours = dir.file("ours.wav");
    modem_test::WriteWave(ours, x, 48000);
    // minimodem rates even its own tones, a mere half bit rate apart, close to its default
    // confidence threshold of 1.5; a lower one lets it follow the whole transmission.
    const modem_test::ToolResult r =
        modem_test::RunTool({"minimodem", "--rx", "200", "-M", "1050", "-S", "950", "-c", "1.2", "-f", ours});
    EXPECT_NE(r.output.find(message), std::string::npos) << r.output;

    const std::string text = dir.file("text.txt");
    test_support::WriteFile(text, "\xff\xff" + message + "\n");
    const std::string theirs = dir.file("theirs.wav");
    ASSERT_EQ(modem_test::RunTool({"minimodem", "--tx", "200", "-M", "1050", "-S", "950", "-f", theirs}, text).exitCode, 0);
    const std::string raw = dir.file("theirs.raw");
    ASSERT_EQ(modem_test::RunTool({"sox", theirs, "-r", "48000", "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", raw})
                  .exitCode,
              0);
    const std::vector<float> samples = modem_test::ReadRaw16(raw);
    const std::string rx = DecodeSerial(Receive(samples, 48000.0, 1000.0, 200.0, MSK_RX_NON_COHERENT));
    EXPECT_NE(rx.find(message), std::string::npos) << rx;
}

TEST(MskModem, KeyingIsScheduledOncePerChangeAndOnlyWithAKeyingLine)
{
    const int32_t saved[3] = {MConfig.PttPortNumber, MConfig.KeyerLineNr, UConfig.RelayLeadTime};
    int (*const savedHook)(int, double) = DIGIMODE_Hooks.ScheduleLineAction;
    auto actions = [] {
        std::lock_guard<std::mutex> lock(modem_test::RecordedLineActionsLock);
        return modem_test::RecordedLineActions;
    };
    auto clear = [] {
        DIGIMODE_Hooks.ScheduleLineAction = modem_test::RecordLineAction;
        std::lock_guard<std::mutex> lock(modem_test::RecordedLineActionsLock);
        modem_test::RecordedLineActions.clear();
    };
    MConfig.PttPortNumber = 1;
    MConfig.KeyerLineNr = 3;
    UConfig.RelayLeadTime = 20;
    clear();
    Channel ch;
    ch.tx = "1100";
    Send(ch, DIGIM_CODESET_UNKNOWN, DIGIM_BITENC_NONE, 8000.0, 1000.0, 100.0);
    const std::vector<modem_test::RecordedLineAction> a = actions();
    ASSERT_GE(a.size(), 3u);
    for (size_t i = 1; i < a.size(); ++i) EXPECT_NE(a[i].Action, a[i - 1].Action) << i;
    EXPECT_EQ(a.back().Action, DIGIM_KEY_PTT_OFF);
    // Times: the chunk's time plus the sample's offset plus the lead time, a whole number of
    // bits after the first.
    for (const modem_test::RecordedLineAction& s : a) {
        const double bits = (s.UnixTime - 1.7e9 - 0.02) * 100.0;
        EXPECT_NEAR(bits, std::round(bits), 0.02) << s.Action;
    }
    for (int32_t* off : {&MConfig.PttPortNumber, &MConfig.KeyerLineNr}) {
        MConfig.PttPortNumber = 1;
        MConfig.KeyerLineNr = 3;
        *off = 0;
        clear();
        Channel quiet;
        quiet.tx = "10";
        Send(quiet, DIGIM_CODESET_UNKNOWN, DIGIM_BITENC_NONE, 8000.0, 1000.0, 100.0);
        EXPECT_TRUE(actions().empty());
    }
    MConfig.PttPortNumber = saved[0];
    MConfig.KeyerLineNr = saved[1];
    UConfig.RelayLeadTime = saved[2];
    DIGIMODE_Hooks.ScheduleLineAction = savedHook;
}

TEST(MskModem, ReceiversOneAndThreeGiveNoBits)
{
    Channel ch;
    ch.tx = RandomBits(100, 3);
    const std::vector<float> x = Send(ch, DIGIM_CODESET_UNKNOWN, DIGIM_BITENC_NONE, 11025.0, 1000.0, 100.0);
    for (int algorithm : {1, 3}) EXPECT_TRUE(Receive(x, 11025.0, 1000.0, 100.0, algorithm).empty()) << algorithm;
}

// Varicode keeps the tone for a 1 bit and changes it for a 0 bit, whatever bit encoding is set;
// the non-coherent receiver reads a run of equal tones as 1 bits and each change as a 0 bit, so
// the characters arrive with their "00" gaps ("e" 11, "a" 1011, "t" 101).
TEST(MskModem, VaricodeKeepsTheToneForOnesAndChangesItForZeros)
{
    Channel ch;
    ch.tx = "eat";
    const std::vector<float> x =
        Send(ch, DIGIM_CODESET_VARICODE, DIGIM_BITENC_DIFFERENTIAL, 11025.0, 1000.0, 100.0);
    const std::vector<float> bits = Receive(x, 11025.0, 1000.0, 100.0, MSK_RX_NON_COHERENT,
                                            DIGIM_BITENC_DIFFERENTIAL, DIGIM_CODESET_VARICODE);
    EXPECT_NE(BitText(bits).find("0011001011001010000"), std::string::npos) << BitText(bits);
    // The coherent receiver hands Varicode its decisions as they are, not their differential
    // signs, whatever bit encoding is set.
    const std::vector<float> coherent = Receive(x, 11025.0, 1000.0, 100.0, MSK_RX_COHERENT,
                                                DIGIM_BITENC_DIFFERENTIAL, DIGIM_CODESET_VARICODE);
    ASSERT_FALSE(coherent.empty());
    EXPECT_TRUE(std::any_of(coherent.begin(), coherent.end(), [](float b) { return std::fabs(b) != 1.0F; }));
}

TEST(MskModem, RtcmBitsFromOneChannelDecodedOnAnother)
{
    const std::vector<uint32_t> words = {0x1981446D, 0x365AB5C0, 0x01413499, 0x00ACB4D0,
                                         0x3D8F02AD, 0x3CC8BF8C, 0x0B3FF21E};
    // Noise, then the corrections three times, each after 30 zero bits (the words are valid
    // after a word that ends with D29 = D30 = 0); the first copy may pass while the decoder
    // finds the word boundaries.
    std::string bits = RandomBits(90, 7);
    for (int repeat = 0; repeat < 3; ++repeat) {
        bits += std::string(30, '0');
        for (uint32_t w : words) {
            for (int i = 29; i >= 0; --i) bits.push_back(((w >> i) & 1u) != 0 ? '1' : '0');
        }
    }
    Channel ch;
    ch.tx = bits;
    const std::vector<float> x = Send(ch, DIGIM_CODESET_UNKNOWN, DIGIM_BITENC_NONE, 11025.0, 1000.0, 100.0);
    const std::vector<float> received = Receive(x, 11025.0, 1000.0, 100.0, MSK_RX_NON_COHERENT);
    Channel dgps;
    dgps.settings.symbol_rate = 100.0;
    CRtcmDec dec;
    dec.Init(dgps.Link(1));
    double time = 0.0;
    for (float b : received) dec.PutBit(b > 0.0F ? 1 : 0, time += 0.01);
    EXPECT_NE(dgps.RxText().find("Msg1: RefID=273 L=5 Z=12:20.4 S=5 H=0 Corrections:"), std::string::npos)
        << dgps.RxText();
    EXPECT_NEAR(dec.GetPrc(29), 96.0, 1e-4);
    EXPECT_NEAR(dec.GetRrc(5), -0.006, 1e-6);
}

// --- the tuning scope ---

// Runs samples through a receiver of the channel in blocks of 512.
void ReceiveOnScope(Channel& rx, const std::vector<float>& x, double rate, double fc, double baud, int algorithm)
{
    rx.settings.symbol_rate = baud;
    C_MSK_Modem modem;
    modem.InitTx(rx.Link(), rate, DIGIM_MOD_MSK, DIGIM_CODESET_UNKNOWN, DIGIM_BITENC_NONE, fc, baud);
    ASSERT_TRUE(modem.InitRx(rx.Link(), rate, DIGIM_MOD_MSK, DIGIM_CODESET_UNKNOWN, DIGIM_BITENC_NONE, algorithm,
                             fc, baud));
    for (size_t start = 0; start + 512 <= x.size(); start += 512) {
        const T_ChunkInfo ci = modem_test::Chunk(rate, 512);
        modem.ProcessSamples(x.data() + start, nullptr, &ci);
    }
}

std::vector<float> Tone(double rate, double seconds, double hz, double amplitude)
{
    std::vector<float> x(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    return x;
}

// The non-coherent receiver shows its frequency (Hz off the centre), the magnitude and the
// sampling instants over time, from the first sampling instant on, up to the requested count.
TEST(MskModemScope, NonCoherentShowsFrequencyMagnitudeAndInstants)
{
    // 9600 S/s at 200 bit/s: decimated by 6 to 1600 S/s, eight samples per bit.
    for (double offset : {50.0, -50.0}) {
        Channel rx;
        t_DigM_ModemBuffer& m = *rx.scope;
        m.ScopeState = DIGIM_SCOPESTATE_COLLECTING;
        m.ScopeRequested = 400;
        ReceiveOnScope(rx, Tone(9600.0, 0.5, 1000.0 + offset, 0.5), 9600.0, 1000.0, 200.0, MSK_RX_NON_COHERENT);
        ASSERT_EQ(m.ScopeCount, 401) << offset;
        EXPECT_EQ(m.ScopeState, DIGIM_SCOPESTATE_TRACES);
        EXPECT_EQ(m.ScopeTriggered, 1);
        EXPECT_EQ(m.ScopeChannels, 3);
        EXPECT_EQ(m.ScopeAutoRangeMask, 2);
        EXPECT_EQ(m.ScopeLower[0], -50.0F);
        EXPECT_EQ(m.ScopeUpper[0], 50.0F);
        EXPECT_EQ(m.ScopeLower[2], 0.0F);
        EXPECT_EQ(m.ScopeUpper[2], 1.0F);
        EXPECT_EQ(m.ScopeSampleRate, 1600.0F);
        EXPECT_EQ(m.Scope[0].Values[2], 1.0F);  // the first point is the instant that triggered
        int instants = 0;
        int lastInstant = -1;
        for (int i = 0; i < m.ScopeCount; ++i) {
            const float* v = m.Scope[i].Values;
            if (i >= 100) {  // past the low-pass's delay line
                EXPECT_NEAR(v[0], offset, 1.0) << offset << " point " << i;
                EXPECT_NEAR(v[1], m.Scope[200].Values[1], 0.02 * m.Scope[200].Values[1]) << offset << " point " << i;
            }
            ASSERT_TRUE(v[2] == 0.0F || v[2] == 1.0F) << i;
            if (v[2] == 1.0F) {
                if (lastInstant >= 0) {  // one per bit; a steady tone lets the position wander
                    EXPECT_LE(i - lastInstant, 9) << offset << " point " << i;
                }
                lastInstant = i;
                ++instants;
            }
        }
        EXPECT_NEAR(instants, 401 / 8, 3) << offset;
        EXPECT_GT(m.Scope[200].Values[1], 0.0F);
    }
}

// The coherent receiver shows the tone integrals of each half bit as phase vectors, while the
// trigger flag is set, and clears the flag once the requested count is written.
TEST(MskModemScope, CoherentShowsHalfBitIntegralsAsPhaseVectors)
{
    Channel ch;
    ch.tx = RandomBits(200, 5);
    const std::vector<float> x = Send(ch, DIGIM_CODESET_UNKNOWN, DIGIM_BITENC_NONE, 11025.0, 1000.0, 100.0);
    Channel rx;
    t_DigM_ModemBuffer& m = *rx.scope;
    m.ScopeState = DIGIM_SCOPESTATE_COLLECTING;
    m.ScopeRequested = 100;
    ReceiveOnScope(rx, x, 11025.0, 1000.0, 100.0, MSK_RX_COHERENT);
    EXPECT_EQ(m.ScopeCount, 0);  // the receiver itself never triggers
    m.ScopeTriggered = 1;
    ReceiveOnScope(rx, x, 11025.0, 1000.0, 100.0, MSK_RX_COHERENT);
    EXPECT_EQ(m.ScopeCount, 100);
    EXPECT_EQ(m.ScopeTriggered, 0);
    EXPECT_EQ(m.ScopeState, DIGIM_SCOPESTATE_PHASE_VECTORS);
    EXPECT_EQ(m.ScopeChannels, 2);
    EXPECT_EQ(m.ScopeAutoRangeMask, 2);
    EXPECT_EQ(m.ScopeSampleRate, 11025.0F);
    // Each half bit carries one of the tones: once locked, one integral is well away from zero.
    double largest = 0.0;
    for (int i = 0; i < m.ScopeCount; ++i)
        largest = std::max(largest, static_cast<double>(std::hypot(m.Scope[i].Values[0], m.Scope[i].Values[1])));
    EXPECT_GT(largest, 0.0);
    for (int i = 50; i < m.ScopeCount; ++i) {
        const float* v = m.Scope[i].Values;
        EXPECT_GT(std::hypot(v[0], v[1]), 0.25 * largest) << i;
    }
}

// While the terminal draws the points, neither receiver writes any.
TEST(MskModemScope, NothingIsWrittenWhileTheScopeIsDrawn)
{
    for (int algorithm : {MSK_RX_NON_COHERENT, MSK_RX_COHERENT}) {
        Channel rx;
        t_DigM_ModemBuffer& m = *rx.scope;
        m.ScopeState = DIGIM_SCOPESTATE_DRAWING;
        m.ScopeRequested = 100;
        m.ScopeTriggered = 1;
        ReceiveOnScope(rx, Tone(8000.0, 0.3, 1050.0, 0.5), 8000.0, 1000.0, 200.0, algorithm);
        EXPECT_EQ(m.ScopeCount, 0) << algorithm;
        EXPECT_EQ(m.ScopeState, DIGIM_SCOPESTATE_DRAWING) << algorithm;
        EXPECT_EQ(m.Scope[0].Values[0], 0.0F) << algorithm;
    }
}

}  // namespace

}  // namespace msk_modem_test
