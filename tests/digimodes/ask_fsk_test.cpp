// The asynchronous codec, the FSK detector's filters and the ASK/FSK modulator: RTTY and
// ASCII FSK against minimodem in both directions, CW against multimon-ng, the keying times of
// the Morse symbols, DFCW gaps, shaping, the test tone, and the codec's framing cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "digimodes/digimode_hooks.h"
#include "digimodes/ask_fsk_mod.h"
#include "digimodes/async_codec.h"
#include "digimodes/fsk_filter_design.h"
#include "modem_test_support.h"
#include "support/test_support.h"

namespace ask_fsk_test {

namespace {

using modem_test::Channel;

void SetFraming(t_DigM_Settings& s, int dataBits, int stopBits)
{
    s.AsyncStartBit = DIGIM_START_BIT_LOW;
    s.AsyncDataBits = dataBits;
    s.AsyncParityBit = DIGIM_PARITY_NONE;
    s.AsyncStopBit = stopBits;
    s.AsyncMsbFirst = 0;
}

// Sends the channel's text with the modulator until the transmission has finished, plus a
// little carrier-off tail.
std::vector<float> Transmit(Channel& ch, int modulation, int codeset, double rate, double fc, double baud)
{
    ch.settings.fc_tx = fc;
    ch.settings.symbol_rate = baud;
    if (ch.settings.output_level == 0.0) ch.settings.output_level = 50.0;
    C_ASK_FSK_Mod mod;
    EXPECT_EQ(mod.Init(ch.Link(), rate, modulation, codeset, fc, baud), 1);
    EXPECT_EQ(mod.StartTransmission(), 1);
    std::vector<float> out;
    const int block = 1024;
    std::vector<float> buffer(block);
    long double time = 1.7e9L;
    for (int guard = 0; guard < 100000 && ch.txState != DIGIM_TXSTATE_FINISHED; ++guard) {
        const T_ChunkInfo ci = modem_test::Chunk(rate, block, time);
        EXPECT_EQ(mod.Modulate(buffer.data(), nullptr, block, &ci), 1);
        out.insert(out.end(), buffer.begin(), buffer.end());
        time += block / rate;
    }
    out.resize(out.size() + static_cast<size_t>(rate * 0.3), 0.0F);
    return out;
}

// The channel's FSK detector: mark and space band-passes, their envelope difference, and the
// asynchronous codec on it.
std::string DetectFsk(const std::vector<float>& samples, double rate, double fc, double shift, double baud,
                      const t_DigM_Settings& framing, int codeset)
{
    Channel ch;
    ch.settings = framing;
    T_DigitalFilter mark{};
    T_DigitalFilter space{};
    EXPECT_EQ(DIGIMODE_DesignFskFilters(fc, shift, baud, rate, &mark, &space), 1);
    CAsyncCoDec codec;
    codec.Init(ch.Link(), rate, baud, codeset, framing.AsyncStartBit, framing.AsyncDataBits, framing.AsyncParityBit,
               framing.AsyncStopBit, framing.AsyncMsbFirst);
    const int block = 512;
    std::vector<float> m(block), s(block), e(block);
    float envelope = 0.0F;
    for (size_t start = 0; start + block <= samples.size(); start += block) {
        DSP_RunFilter(samples.data() + start, m.data(), block, &mark);
        DSP_RunFilter(samples.data() + start, s.data(), block, &space);
        for (int i = 0; i < block; ++i) {
            envelope = 0.9F * envelope + 0.1F * (std::fabs(m[i]) - std::fabs(s[i]));
            e[i] = envelope;
        }
        const T_ChunkInfo ci = modem_test::Chunk(rate, block);
        codec.ProcessSamples(e.data(), &ci);
    }
    return ch.RxText();
}

std::vector<float> ReadWaveAsRaw(const test_support::TempDir& dir, const std::string& wave, int rate)
{
    const std::string raw = dir.file("in.raw");
    EXPECT_EQ(modem_test::RunTool({"sox", wave, "-r", std::to_string(rate), "-t", "raw", "-e", "signed", "-b",
                                   "16", "-c", "1", raw})
                  .exitCode,
              0);
    return modem_test::ReadRaw16(raw);
}

TEST(AskFskModulator, RttyFiguresAndLettersReachMinimodem)
{
    Channel ch;
    SetFraming(ch.settings, 5, DIGIM_STOP_BITS_ONE_AND_HALF);
    ch.settings.f_shift = 170.0;
    ch.tx = "RYRY TEST 123 DE 4X/AB1CD 73";
    const std::vector<float> audio = Transmit(ch, DIGIM_MOD_FSK, DIGIM_CODESET_BAUDOT, 48000.0, 1500.0, 45.45);
    // FSK never goes silent while transmitting.
    for (size_t start = 0; start + 480 <= audio.size() - 48000 * 3 / 10; start += 480) {
        double sum = 0.0;
        for (size_t i = start; i < start + 480; ++i) sum += audio[i] * audio[i];
        ASSERT_GT(sum / 480.0, 0.01) << "silent at sample " << start;
    }
    test_support::TempDir dir;
    const std::string wave = dir.file("rtty.wav");
    modem_test::WriteWave(wave, audio, 48000);
    const modem_test::ToolResult r = modem_test::RunTool({"minimodem", "--rx", "rtty", "-f", wave});
    EXPECT_NE(r.output.find("TEST 123 DE 4X/AB1CD 73"), std::string::npos) << r.output;
}

TEST(AskFskModulator, MinimodemRttyDecodedByOurDetector)
{
    test_support::TempDir dir;
    const std::string text = dir.file("text.txt");
    test_support::WriteFile(text, "RYRY TEST 123/DE 4X/AB1CD 73\n");
    const std::string wave = dir.file("rtty.wav");
    ASSERT_EQ(modem_test::RunTool({"minimodem", "--tx", "rtty", "-f", wave}, text).exitCode, 0);
    const std::vector<float> samples = ReadWaveAsRaw(dir, wave, 48000);
    t_DigM_Settings framing{};
    SetFraming(framing, 5, DIGIM_STOP_BITS_ONE_AND_HALF);
    const std::string rx = DetectFsk(samples, 48000.0, 1500.0, 170.0, 45.45, framing, DIGIM_CODESET_BAUDOT);
    EXPECT_NE(rx.find("TEST 123/DE 4X/AB1CD 73"), std::string::npos) << rx;
}

TEST(AskFskModulator, Ascii300BaudBothWaysWithMinimodem)
{
    const std::string message = "The quick brown fox: 0123456789 {~}";
    Channel ch;
    SetFraming(ch.settings, 8, DIGIM_STOP_BITS_ONE);
    ch.settings.f_shift = 200.0;
    ch.tx = message;
    const std::vector<float> audio = Transmit(ch, DIGIM_MOD_FSK, DIGIM_CODESET_ASCII8, 48000.0, 1170.0, 300.0);
    test_support::TempDir dir;
    const std::string wave = dir.file("ascii.wav");
    modem_test::WriteWave(wave, audio, 48000);
    const modem_test::ToolResult r = modem_test::RunTool({"minimodem", "--rx", "300", "-f", wave});
    EXPECT_NE(r.output.find(message), std::string::npos) << r.output;

    const std::string text = dir.file("text.txt");
    // Three all-mark bytes first, as our own transmitter's idle characters: a receiver that
    // took a transient for a start bit finds the frames again in them.
    test_support::WriteFile(text, "\xff\xff\xff" + message + "\n");
    const std::string theirs = dir.file("theirs.wav");
    ASSERT_EQ(modem_test::RunTool({"minimodem", "--tx", "300", "-f", theirs}, text).exitCode, 0);
    const std::vector<float> samples = ReadWaveAsRaw(dir, theirs, 48000);
    const std::string rx = DetectFsk(samples, 48000.0, 1170.0, 200.0, 300.0, ch.settings, DIGIM_CODESET_ASCII8);
    EXPECT_NE(rx.find(message), std::string::npos) << rx;
}

// Reversed keying swaps mark and space in the transmitter as in the receiver: minimodem told
// that the signal is inverted reads the text. The reversed RTTY text has no letters right after
// a figure: minimodem's inverted receiver misreads the LTRS that follows "1" in "AB1CD" in a
// signal with two stop bits even when minimodem itself sent it (`--tx --inverted --stopbits 2`),
// and two stop bits are what the modem sends for one and a half.
TEST(AskFskModulator, ReversedKeyingIsSentAsMinimodemReadsItInverted)
{
    struct Case {
        const char* name;
        int dataBits, stopBits, codeset;
        double centre, shift, baud;
        const char* mode;  // minimodem's
        const char* text;
        int reversed;
    };
    const Case cases[] = {
        {"RTTY", 5, DIGIM_STOP_BITS_ONE_AND_HALF, DIGIM_CODESET_BAUDOT, 1500.0, 170.0, 45.45, "rtty",
         "RYRY TEST 456 DE 4X/AB1CD 73", 0},
        {"RTTY", 5, DIGIM_STOP_BITS_ONE_AND_HALF, DIGIM_CODESET_BAUDOT, 1500.0, 170.0, 45.45, "rtty",
         "RYRY TEST 456 DE 4X/AB 73", 1},
        {"ASCII 300", 8, DIGIM_STOP_BITS_ONE, DIGIM_CODESET_ASCII8, 1170.0, 200.0, 300.0, "300",
         "The quick brown fox: 0123456789", 0},
        {"ASCII 300", 8, DIGIM_STOP_BITS_ONE, DIGIM_CODESET_ASCII8, 1170.0, 200.0, 300.0, "300",
         "The quick brown fox: 0123456789", 1},
    };
    for (const Case& c : cases) {
        {
            const int reversed = c.reversed;
            SCOPED_TRACE(std::string(c.name) + (reversed != 0 ? " reversed" : " normal"));
            Channel ch;
            SetFraming(ch.settings, c.dataBits, c.stopBits);
            ch.settings.f_shift = c.shift;
            ch.settings.rev_keying = static_cast<uint8_t>(reversed);
            ch.tx = c.text;
            const std::vector<float> audio = Transmit(ch, DIGIM_MOD_FSK, c.codeset, 48000.0, c.centre, c.baud);
            test_support::TempDir dir;
            const std::string wave = dir.file("fsk.wav");
            modem_test::WriteWave(wave, audio, 48000);
            std::vector<std::string> command = {"minimodem", "--rx", c.mode, "-f", wave};
            if (reversed != 0) command.insert(command.begin() + 1, "--inverted");
            const modem_test::ToolResult r = modem_test::RunTool(command);
            EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
        }
    }
}

TEST(AskFskModulator, CwAt20SymbolsPerSecondReachesMultimon)
{
    Channel ch;
    ch.tx = "CQ CQ DE TEST 73";
    const std::vector<float> audio = Transmit(ch, DIGIM_MOD_ASK, DIGIM_CODESET_MORSE, 22050.0, 800.0, 20.0);
    test_support::TempDir dir;
    const std::string wave = dir.file("cw.wav");
    modem_test::WriteWave(wave, audio, 22050);
    const std::string raw = dir.file("cw.raw");
    ASSERT_EQ(modem_test::RunTool({"sox", wave, "-r", "22050", "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", raw})
                  .exitCode,
              0);
    const modem_test::ToolResult r = modem_test::RunTool({"multimon-ng", "-q", "-t", "raw", "-a", "MORSE_CW", raw});
    std::string letters;
    for (char c : r.output) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ' ') letters.push_back(c);
    }
    EXPECT_NE(letters.find("DE TEST 73"), std::string::npos) << r.output;
}

struct KeyingGuard {
    KeyingGuard()
    {
        DIGIMODE_Hooks.ScheduleLineAction = modem_test::RecordLineAction;
        std::lock_guard<std::mutex> lock(modem_test::RecordedLineActionsLock);
        modem_test::RecordedLineActions.clear();
    }
    ~KeyingGuard()
    {
        MConfig.PttPortNumber = saved[0];
        MConfig.KeyerLineNr = saved[1];
        UConfig.RelayLeadTime = saved[2];
        DIGIMODE_Hooks.ScheduleLineAction = savedHook;
    }
    std::vector<modem_test::RecordedLineAction> Actions()
    {
        std::lock_guard<std::mutex> lock(modem_test::RecordedLineActionsLock);
        return modem_test::RecordedLineActions;
    }
    int32_t saved[3] = {MConfig.PttPortNumber, MConfig.KeyerLineNr, UConfig.RelayLeadTime};
    int (*savedHook)(int, double) = DIGIMODE_Hooks.ScheduleLineAction;
};

TEST(AskFskModulator, MorseKeyingTimesFollowTheSymbols)
{
    KeyingGuard guard;
    MConfig.PttPortNumber = 1;
    MConfig.KeyerLineNr = 2;
    UConfig.RelayLeadTime = 50;
    Channel ch;
    ch.tx = "E E";
    const double T = 0.1;
    Transmit(ch, DIGIM_MOD_ASK, DIGIM_CODESET_MORSE, 1000.0, 700.0, 1.0 / T);
    const std::vector<modem_test::RecordedLineAction> a = guard.Actions();
    // idle (key up), E: down, up; space; E: down, up; end: carrier off.
    ASSERT_GE(a.size(), 5u);
    ASSERT_EQ(a[0].Action, DIGIM_KEY_UP);
    ASSERT_EQ(a[1].Action, DIGIM_KEY_DOWN);
    ASSERT_EQ(a[2].Action, DIGIM_KEY_UP);
    ASSERT_EQ(a[3].Action, DIGIM_KEY_DOWN);
    ASSERT_EQ(a[4].Action, DIGIM_KEY_UP);
    EXPECT_NEAR(a[1].UnixTime - a[0].UnixTime, T, 0.0015);
    EXPECT_NEAR(a[2].UnixTime - a[1].UnixTime, T, 0.0015);          // one dot
    EXPECT_NEAR(a[3].UnixTime - a[2].UnixTime, 7.0 * T, 0.0015);    // gap, end, two ends of the space
    EXPECT_NEAR(a[1].UnixTime, 1.7e9 + T + 0.05, 0.0015);           // chunk time + symbol + lead time
    EXPECT_EQ(a.back().Action, DIGIM_KEY_PTT_OFF);

    // Without a keying line nothing is scheduled.
    {
        DIGIMODE_Hooks.ScheduleLineAction = modem_test::RecordLineAction;
        std::lock_guard<std::mutex> lock(modem_test::RecordedLineActionsLock);
        modem_test::RecordedLineActions.clear();
    }
    MConfig.KeyerLineNr = 0;
    Channel quiet;
    quiet.tx = "E";
    Transmit(quiet, DIGIM_MOD_ASK, DIGIM_CODESET_MORSE, 1000.0, 700.0, 10.0);
    EXPECT_TRUE(guard.Actions().empty());
}

// The silent stretch between the two tone bursts of "EE" in DFCW, in seconds.
double DfcwGapBetweenDots(int specialFlags)
{
    Channel ch;
    ch.settings.f_shift = 10.0;
    ch.settings.SpecialFlags = specialFlags;
    ch.tx = "EE";
    const double rate = 8000.0;
    const std::vector<float> audio = Transmit(ch, DIGIM_MOD_A_FSK, DIGIM_CODESET_MORSE, rate, 1000.0, 2.0);
    std::vector<std::pair<size_t, size_t>> bursts;
    bool on = false;
    for (size_t i = 0; i < audio.size(); ++i) {
        const bool loud = audio[i] != 0.0F;
        if (loud && !on) bursts.push_back({i, i});
        if (loud) bursts.back().second = i;
        on = loud || (on && i > 0 && i - bursts.back().second < 4);  // zero crossings
    }
    if (bursts.size() != 2) return -1.0;
    return static_cast<double>(bursts[1].first - bursts[0].second) / rate;
}

TEST(AskFskModulator, DfcwGapsWithAndWithoutMinimisedGaps)
{
    const double T = 0.5;
    EXPECT_NEAR(DfcwGapBetweenDots(0), 0.6666 * T + T / 3.0, 0.002);
    EXPECT_NEAR(DfcwGapBetweenDots(DIGIM_SPECIAL_MINIMISE_DFCW_GAPS), 0.6666 * T, 0.002);
}

TEST(AskFskModulator, ShapingRampRisesOverTheShapePercentInTheSymbolsMiddle)
{
    for (double percent : {100.0, 50.0}) {
        Channel ch;
        ch.settings.pulse_shaping = DIGIM_SHAPING_AMPLITUDE_RAMP;
        ch.settings.shape_percent = percent;
        ch.settings.output_level = 100.0;
        ch.tx = "T";
        // A carrier of 0 Hz: the output is the envelope itself.
        const std::vector<float> audio = Transmit(ch, DIGIM_MOD_ASK, DIGIM_CODESET_MORSE, 1000.0, 0.0, 10.0);
        size_t rise = 0;
        while (rise < audio.size() && audio[rise] <= 0.0F) ++rise;
        ASSERT_LT(rise + 100, audio.size());
        // The symbol began where the ramp starts; within it the envelope is the raised cosine.
        const size_t begin = percent == 100.0 ? rise - 1 : rise - 25;
        for (int k = 0; k < 100; ++k) {
            const double c = percent / 100.0;
            const double i0 = std::trunc((0.5 - c / 2) * 99);
            const double i1 = std::trunc((0.5 + c / 2) * 99);
            double expected = k <= i0 ? 0.0 : (k >= i1 ? 1.0 : (1 - std::cos(M_PI * (k - i0) / (i1 - i0))) / 2);
            EXPECT_NEAR(audio[begin + static_cast<size_t>(k)], expected, 0.02) << "percent " << percent << " k " << k;
        }
    }
}

TEST(AskFskModulator, TestToneIsASteadyCarrier)
{
    Channel ch;
    ch.settings.output_level = 40.0;
    ch.settings.fc_tx = 1000.0;
    ch.endWhenEmpty = false;
    C_ASK_FSK_Mod mod;
    mod.Init(ch.Link(), 8000.0, DIGIM_MOD_NONE, DIGIM_CODESET_UNKNOWN, 1000.0, 20.0);
    mod.StartTransmission();
    std::vector<float> out(8000);
    const T_ChunkInfo ci = modem_test::Chunk(8000.0, 8000);
    mod.Modulate(out.data(), nullptr, 8000, &ci);
    for (size_t i = 100; i < out.size(); ++i) {
        const double expected = 0.4 * std::cos(2.0 * M_PI * 1000.0 * static_cast<double>(i + 1) / 8000.0);
        ASSERT_NEAR(out[i], expected, 0.002) << i;
    }
}

// Multi-frequency Morse: within a character each dot sounds one shift further below the centre
// and each dash one shift further above it, back to the centre with every new character; the
// end of a character is one silent unit.
TEST(AskFskModulator, MultiFrequencyMorseStepsEachElementAShiftFurther)
{
    Channel ch;
    ch.settings.f_shift = 100.0;
    ch.tx = "IM";
    const double rate = 8000.0;
    const double T = 0.1;
    const std::vector<float> audio = Transmit(ch, DIGIM_MOD_MFSK, DIGIM_CODESET_MORSE, rate, 1000.0, 1.0 / T);
    const size_t unit = static_cast<size_t>(T * rate);
    // The frequency of the unit that begins at `start`, by the zero crossings of its middle.
    const auto frequency = [&audio, unit, rate](size_t start) {
        const size_t from = start + unit / 10;
        const size_t to = std::min(start + unit * 9 / 10, audio.size());
        int crossings = 0;
        for (size_t i = from + 1; i < to; ++i) crossings += (audio[i - 1] < 0.0F) != (audio[i] < 0.0F);
        return crossings * rate / (2.0 * static_cast<double>(to - from));
    };
    const auto nextSound = [&audio](size_t from) {
        while (from < audio.size() && audio[from] == 0.0F) ++from;
        return from;
    };
    const size_t i = nextSound(0);
    ASSERT_LT(i + 2 * unit, audio.size());
    EXPECT_NEAR(frequency(i), 900.0, 10.0);
    EXPECT_NEAR(frequency(i + unit), 800.0, 10.0);
    const size_t m = nextSound(i + 2 * unit);
    ASSERT_LT(m + 2 * unit, audio.size());
    EXPECT_NEAR(static_cast<double>(m - i), 3.0 * static_cast<double>(unit), 2.0);  // two dots and the end
    EXPECT_NEAR(frequency(m), 1100.0, 10.0);
    EXPECT_NEAR(frequency(m + unit), 1200.0, 10.0);
    EXPECT_EQ(nextSound(m + 2 * unit), audio.size());  // nothing after the last character
}

TEST(AskFskModulator, NotInitialisedProducesNothing)
{
    C_ASK_FSK_Mod mod;
    std::vector<float> out(64, 7.0F);
    const T_ChunkInfo ci = modem_test::Chunk(8000.0, 64);
    EXPECT_EQ(mod.Modulate(out.data(), nullptr, 64, &ci), 0);
    EXPECT_EQ(out[0], 7.0F);
    EXPECT_EQ(mod.StartTransmission(), 0);
    EXPECT_FALSE(mod.IsIdleLongEnough());
}

// --- the codec on baseband bits ---

// Baseband samples of serial frames: each bit `perBit` samples of +1 (1) or -1 (0).
std::vector<float> Frames(const std::vector<std::vector<int>>& frames, int perBit, int idleBits = 3)
{
    std::vector<float> out;
    auto put = [&](int b) { out.insert(out.end(), static_cast<size_t>(perBit), b != 0 ? 1.0F : -1.0F); };
    for (int i = 0; i < idleBits; ++i) put(1);
    for (const auto& f : frames) {
        for (int b : f) put(b);
        for (int i = 0; i < idleBits; ++i) put(1);
    }
    return out;
}

std::vector<int> Decode(const std::vector<float>& x, int codeset, int start, int data, int parity, int stop)
{
    Channel ch;
    CAsyncCoDec codec;
    codec.Init(ch.Link(), 1000.0, 100.0, codeset, start, data, parity, stop, 0);
    const T_ChunkInfo ci = modem_test::Chunk(1000.0, static_cast<int>(x.size()));
    codec.ProcessSamples(x.data(), &ci);
    return ch.rx;
}

TEST(AsyncCoDec, BaudotShiftCodesAndCharacters)
{
    // start 0, five bits LSB first, stop 1: FIGS (27), E/3 (1), LF (2), LTRS (31), E (1).
    auto frame = [](int code) {
        std::vector<int> f = {0};
        for (int i = 0; i < 5; ++i) f.push_back((code >> i) & 1);
        f.push_back(1);
        return f;
    };
    const std::vector<int> rx = Decode(Frames({frame(27), frame(1), frame(2), frame(31), frame(1)}, 10),
                                       DIGIM_CODESET_BAUDOT, DIGIM_START_BIT_LOW, 5, DIGIM_PARITY_NONE,
                                       DIGIM_STOP_BITS_ONE);
    EXPECT_EQ(rx, (std::vector<int>{DIGIM_RX_BAUDOT_SHIFT, '3', '\n', DIGIM_RX_BAUDOT_SHIFT, 'E'}));
}

// The decoder hands on every frame it receives: the idle characters a transmitter sends
// between words (Baudot NUL, ASCII 127 or 255) reach the receive ring like any other.
TEST(AsyncCoDec, IdleCharactersReachTheReceiveRing)
{
    auto frame = [](int value, int bits) {
        std::vector<int> f = {0};
        for (int i = 0; i < bits; ++i) f.push_back((value >> i) & 1);
        f.push_back(1);
        return f;
    };
    struct Case {
        int codeset;
        int bits;
        std::vector<int> sent;
        std::vector<int> received;
    };
    const Case cases[] = {
        {DIGIM_CODESET_BAUDOT, 5, {0, 0, 1, 0}, {0, 0, 'E', 0}},
        {DIGIM_CODESET_BAUDOT, 5, {27, 0, 1}, {DIGIM_RX_BAUDOT_SHIFT, 0, '3'}},
        {DIGIM_CODESET_ASCII8, 8, {0xFF, 0xFF, 'A', 0xFF}, {0xFF, 0xFF, 'A', 0xFF}},
        {DIGIM_CODESET_ASCII7, 7, {0x7F, 'A', 0x7F}, {0x7F, 'A', 0x7F}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<int>> frames;
        for (int v : c.sent) frames.push_back(frame(v, c.bits));
        EXPECT_EQ(Decode(Frames(frames, 10), c.codeset, DIGIM_START_BIT_LOW, c.bits, DIGIM_PARITY_NONE,
                         DIGIM_STOP_BITS_ONE),
                  c.received)
            << "code set " << c.codeset;
    }
}

TEST(AsyncCoDec, ParityErrorIsMarked)
{
    // 'A' (0x41) with even parity: the right parity bit is 0; a 1 is an error.
    auto frame = [](int value, int parityBit) {
        std::vector<int> f = {0};
        for (int i = 0; i < 7; ++i) f.push_back((value >> i) & 1);
        f.push_back(parityBit);
        f.push_back(1);
        return f;
    };
    const std::vector<int> rx = Decode(Frames({frame(0x41, 0), frame(0x41, 1)}, 10), DIGIM_CODESET_ASCII7,
                                       DIGIM_START_BIT_LOW, 7, DIGIM_PARITY_EVEN, DIGIM_STOP_BITS_ONE);
    EXPECT_EQ(rx, (std::vector<int>{0x41, 0x41 + DIGIM_RX_PARITY_ERROR}));
}

TEST(AsyncCoDec, NoStartBitSamplesFromTheFirstSample)
{
    // 8 data bits from sample 0, no start and no stop bit: 0x5A then 0xC3.
    std::vector<float> x;
    for (int value : {0x5A, 0xC3}) {
        for (int i = 0; i < 8; ++i) x.insert(x.end(), 10, ((value >> i) & 1) != 0 ? 1.0F : -1.0F);
    }
    x.insert(x.end(), 5, 1.0F);  // the last word is handed on at the next sample
    const std::vector<int> rx = Decode(x, DIGIM_CODESET_ASCII8, DIGIM_START_BIT_NONE, 8, DIGIM_PARITY_NONE,
                                       DIGIM_STOP_BITS_NONE);
    ASSERT_GE(rx.size(), 2u);
    EXPECT_EQ(rx[0], 0x5A);
    EXPECT_EQ(rx[1], 0xC3);
}

TEST(AsyncCoDec, StartBitIndexAndIgnoredStereoChunks)
{
    Channel ch;
    CAsyncCoDec codec;
    codec.Init(ch.Link(), 1000.0, 100.0, DIGIM_CODESET_ASCII8, DIGIM_START_BIT_LOW, 8, 0, 1, 0);
    std::vector<float> x(50, 1.0F);
    for (size_t i = 37; i < 47; ++i) x[i] = -1.0F;
    T_ChunkInfo ci = modem_test::Chunk(1000.0, 50);
    ci.ChannelsPerSample = 2;
    codec.ProcessSamples(x.data(), &ci);
    EXPECT_EQ(codec.GetStartBitIndex(), -1);
    ci.ChannelsPerSample = 1;
    codec.ProcessSamples(x.data(), &ci);
    EXPECT_EQ(codec.GetStartBitIndex(), 37);
}

TEST(FskFilterDesign, MarkAndSpacePassTheirOwnTone)
{
    T_DigitalFilter mark{};
    T_DigitalFilter space{};
    ASSERT_EQ(DIGIMODE_DesignFskFilters(1500.0, 170.0, 45.45, 11025.0, &mark, &space), 1);
    auto level = [](T_DigitalFilter f, double hz) {
        std::vector<float> x(11025), y(11025);
        for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(2 * M_PI * hz * i / 11025.0));
        DSP_RunFilter(x.data(), y.data(), static_cast<int>(x.size()), &f);
        double peak = 0.0;
        for (size_t i = 5000; i < y.size(); ++i) peak = std::max(peak, static_cast<double>(std::fabs(y[i])));
        return peak;
    };
    EXPECT_GT(level(mark, 1585.0), 0.7);
    EXPECT_LT(level(mark, 1415.0), 0.05);
    EXPECT_GT(level(space, 1415.0), 0.7);
    EXPECT_LT(level(space, 1585.0), 0.05);
    // A centre too low for the space tone leaves both filters without coefficients.
    EXPECT_EQ(DIGIMODE_DesignFskFilters(50.0, 170.0, 45.45, 11025.0, &mark, &space), 0);
    EXPECT_EQ(mark.CoeffCount, 0);
}

}  // namespace

}  // namespace ask_fsk_test
