// The digimode engine's channels: their start values, the modems each setting creates,
// switching between off, receive and transmit with its audio and analyser side effects, the
// automatic return to receive, and the guards of the sound thread's two block calls.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
#include "digimode_test_support.h"
#include "digimodes/char_rings.h"
#include "digimodes/psk_det.h"
#include "digimodes/psk_mod.h"
#include "dsp/chunk_info.h"

namespace digimode_channels_test {

namespace {

using DigimodeChannelTest = DigimodeEngineTest;

// The fixture's SetUp has already run DIGIMODE_Init, so the body only reads. Every channel is
// checked with exact equality, including the doubles, because the values are assigned constants
// and no rounding is expected.
TEST_F(DigimodeChannelTest, InitGivesEveryChannelTheStartValues)
{
    for (int ch = 0; ch < DIGIM_NUM_CHANNELS; ++ch) {
        const t_DigM_Settings& s = DigiModeSettings[ch];
        EXPECT_EQ(s.Active, 0);
        EXPECT_EQ(s.OperMode, DIGIM_OPMODE_CHARACTERS);
        EXPECT_EQ(s.Modulation, DIGIM_MOD_BPSK);
        EXPECT_EQ(s.CodesetNr, DIGIM_CODESET_VARICODE);
        EXPECT_EQ(s.fc_rx, 2200.0);
        EXPECT_EQ(s.fc_tx, 2200.0);
        EXPECT_EQ(s.f_shift, 170.0);
        EXPECT_EQ(s.symbol_rate, 31.25);
        EXPECT_EQ(s.pulse_shaping, 1);
        EXPECT_EQ(s.shape_percent, 100.0);
        EXPECT_EQ(s.output_level, 75.0);
        EXPECT_EQ(s.tx_freq_multiplier, 1);
        EXPECT_EQ(s.squelch_thrsh, 25);
        EXPECT_EQ(s.use_afc, 1);
        EXPECT_EQ(s.afc_tune_range, 100.0);
        EXPECT_EQ(s.AsyncStartBit, 1);
        EXPECT_EQ(s.AsyncDataBits, 8);
        EXPECT_EQ(s.AsyncStopBit, 1);
        EXPECT_EQ(s.ScopeMode, 3);
        EXPECT_EQ(s.ScopeUpdateTime, 500);
        EXPECT_EQ(s.ScopeHorzSecPerDiv, 0.1);
        EXPECT_EQ(s.ScopeHorzPixelPerDiv, 10);
        EXPECT_STREQ(s.ModeDllName, "DemoDll.dll");
        EXPECT_EQ(s.ModeDllUseIt, 0);
        const t_DigM_Vars& v = DigiModeVars[ch];
        // The Size fields are pinned to exact numbers, so a changed record layout that alters what
        // they report fails here first.
        EXPECT_EQ(v.Params.Size, 304);
        EXPECT_EQ(v.Params.Channel, ch);
        EXPECT_EQ(v.Modem.Size, 131848);
        EXPECT_EQ(v.RxRing.Size, 16396);
        EXPECT_EQ(v.TxRing.Size, 16396);
        EXPECT_EQ(v.Params.RxTxMode, DIGIM_RXTX_OFF);
        // Off together with no requested mode means that nothing is pending: a timer tick straight
        // after the start has no switch to carry out.
        EXPECT_EQ(v.Params.RequestedRxTxMode, DIGIM_RXTX_NONE);
        EXPECT_EQ(v.Modem.ScopeRequested, 256);
        EXPECT_EQ(v.Modem.ScopeAutoRangeMask, 255);
        EXPECT_EQ(v.Modem.RxFrequency, 2200.0);
        // The 48000 comes from the GetInputSampleRate hook that the fixture installs before
        // DIGIMODE_Init. Without that order the engine would start with the default hook's answer.
        EXPECT_EQ(v.Params.InputSampleRate, 48000.0);
        EXPECT_EQ(v.ModeSet.load(), 1);
        // Applied as BPSK: the PSK modem pair exists, set up at the input rate.
        ASSERT_TRUE(v.PskMod && v.PskDet);
        // At 48000 samples per second a ratio of 81 leaves about 592.6, or roughly 19 samples for
        // each symbol at 31.25 baud. The assertion above ends the test when the detector is
        // missing, so the pointer can be followed here.
        EXPECT_EQ(v.PskDet->GetDecimationRatio(), 81);
    }
}

// The same channel runs through all rows without a restart. A row therefore also proves that the
// modems of the row before are gone: after the three PSK rows the Hell row expects both PSK
// pointers to be null again.
TEST_F(DigimodeChannelTest, ModulationChoosesTheModems)
{
    struct Case {
        int operMode;
        int modulation;
        // One flag for each kind of modem that must exist after the switch; psk stands for the
        // modulator and the detector together.
        bool psk, hell, msk, async;
    };
    // The last two rows share DIGIM_MOD_NONE and differ only in the operating mode: mode 1 still
    // needs the async decoder, mode 2 needs none of the listed modems. The choice thus depends on
    // both values.
    const Case cases[] = {
        {1, DIGIM_MOD_BPSK, true, false, false, false},
        {1, DIGIM_MOD_QPSK, true, false, false, false},
        {1, DIGIM_MOD_PSK, true, false, false, false},
        {3, DIGIM_MOD_PARALLEL_MT, false, true, false, false},
        {1, DIGIM_MOD_MSK, false, false, true, false},
        {1, DIGIM_MOD_FSK, false, false, false, true},  // decodes the FSK detector's envelope
        {1, DIGIM_MOD_NONE, false, false, false, true},
        {2, DIGIM_MOD_NONE, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The modulation has to be in the settings before DIGIMODE_SetMode, which takes it from
        // there when it builds the modems. Writing it afterwards would test the previous row's
        // modulation.
        DigiModeSettings[2].Modulation = c.modulation;
        DIGIMODE_SetMode(2, c.operMode);
        const t_DigM_Vars& v = DigiModeVars[2];
        EXPECT_EQ(v.PskMod != nullptr, c.psk) << c.modulation;
        EXPECT_EQ(v.PskDet != nullptr, c.psk) << c.modulation;
        EXPECT_EQ(v.HellMod != nullptr, c.hell) << c.modulation;
        EXPECT_EQ(v.MskModem != nullptr, c.msk) << c.modulation;
        EXPECT_EQ(v.AsyncCoDec != nullptr, c.async) << c.modulation;
        // The ASK/FSK modulator is expected in every row, even with no modulation selected, so it
        // is not part of the table.
        EXPECT_TRUE(v.AskFskMod != nullptr);
        EXPECT_EQ(DigiModeSettings[2].OperMode, c.operMode);
        EXPECT_EQ(v.Params.OperMode, c.operMode);
    }
}

// Records what the engine asks of its surroundings: each input/output switch as an (input, output)
// pair in call order, each PTT level, and the number of analyser updates.
struct T_AudioLog {
    std::vector<std::pair<bool, bool>> switches;
    std::vector<int> ptt;
    int analyserUpdates = 0;
};
// The hook and driver lambdas capture nothing, so they reach the log through this object at
// namespace scope. It outlives a single test and has to be cleared in SetUp.
T_AudioLog g_log;

// Adds recording to the engine fixture: audio switches, analyser updates and the PTT line end up
// in g_log. The analyser and PTT settings live outside the engine, so they are saved and restored
// here.
class DigimodeSwitchTest : public DigimodeEngineTest {
protected:
    void SetUp() override
    {
        // The base set-up replaces all hooks with defaults, so it must come before the recording
        // hooks are installed; the other way round they would be lost.
        DigimodeEngineTest::SetUp();
        g_log = T_AudioLog{};
        DIGIMODE_Hooks.SetInputOutputEnabled = [](bool in, bool out) { g_log.switches.emplace_back(in, out); };
        DIGIMODE_Hooks.UpdateFftInputSources = [] { ++g_log.analyserUpdates; };
        savedFirst_ = UConfig.Analyser[0].ConnectSpectrumTo;
        savedSecond_ = UConfig.Analyser[0].ConnectSpectrumTo_Q;
        // The PTT goes to the serial module: its PTT line (RTS) is recorded in place of the port.
        savedPttLine_ = MConfig.PttLineNr;
        MConfig.PttLineNr = SERIAL_LINE_RTS;
        SERIAL_SetLineDriver([](int line, int on) {
            // Other lines are left out of the log but still answered with 1, like the PTT line.
            if (line == SERIAL_LINE_RTS) g_log.ptt.push_back(on);
            return 1;
        });
    }
    void TearDown() override
    {
        UConfig.Analyser[0].ConnectSpectrumTo = savedFirst_;
        UConfig.Analyser[0].ConnectSpectrumTo_Q = savedSecond_;
        // The engine is ended while the recording line driver is still installed, so a PTT change
        // caused by ending it stays off a real port. The explicit release follows with the RTS
        // setting still valid, and only then are the driver and the line number put back.
        DigimodeEngineTest::TearDown();
        SERIAL_SetPTT(0);
        SERIAL_SetLineDriver(nullptr);
        MConfig.PttLineNr = savedPttLine_;
    }

private:
    int32_t savedFirst_ = 0;
    int32_t savedSecond_ = 0;
    int32_t savedPttLine_ = 0;
};

// In half duplex only one direction runs at a time: transmit asks for input off and output on,
// receive for the reverse. The PTT follows with 1 and then 0.
TEST_F(DigimodeSwitchTest, HalfDuplexSwitchesInputAndOutputInTurn)
{
    DigiModeSettings[0].HalfDuplex = 1;
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_TRANSMIT);
    EXPECT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_TRANSMIT);
    EXPECT_EQ(DigiModeVars[0].Transmitting.load(), 1);
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_RECEIVE);
    // Compared before the channel goes off, so the log holds exactly the two switches made so far
    // and their order counts.
    EXPECT_EQ(g_log.switches, (std::vector<std::pair<bool, bool>>{{false, true}, {true, false}}));
    EXPECT_EQ(g_log.ptt, (std::vector<int>{1, 0}));
    EXPECT_EQ(DigiModeVars[0].Transmitting.load(), 0);
    EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_RECEIVING);
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_OFF);
    EXPECT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_OFF);
}

// HalfDuplex keeps its start value. The first switch asks for input and output together; once the
// hook reports that the sound card runs both, the second switch asks for nothing, which leaves a
// single entry in the log.
TEST_F(DigimodeSwitchTest, FullDuplexSwitchesBothOnUnlessTheSoundCardRunsBoth)
{
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_TRANSMIT);
    // Replaced between the two switches on purpose: the first one runs with the default hook, the
    // second with a card that handles both directions.
    DIGIMODE_Hooks.SoundCardInAndOut = [] { return true; };
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_RECEIVE);
    EXPECT_EQ(g_log.switches, (std::vector<std::pair<bool, bool>>{{true, true}}));
}

// Transmitting moves the analyser from nodes 1 and 2 to 3 and 4, and receiving moves it back. Each
// move notifies the analyser once, which gives the count of 2.
TEST_F(DigimodeSwitchTest, FlipMainAnalyserMovesOnlyTheInputNodes)
{
    DigiModeSettings[0].FlipMainAnalyser = 1;
    UConfig.Analyser[0].ConnectSpectrumTo = 1;    // L1
    UConfig.Analyser[0].ConnectSpectrumTo_Q = 2;  // R1
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_TRANSMIT);
    EXPECT_EQ(UConfig.Analyser[0].ConnectSpectrumTo, 3);  // L5
    EXPECT_EQ(UConfig.Analyser[0].ConnectSpectrumTo_Q, 4);  // R5
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_RECEIVE);
    EXPECT_EQ(UConfig.Analyser[0].ConnectSpectrumTo, 1);
    EXPECT_EQ(UConfig.Analyser[0].ConnectSpectrumTo_Q, 2);
    EXPECT_EQ(g_log.analyserUpdates, 2);
    // Nodes 7 and 8 are not among those that get flipped. The channel is receiving at this point,
    // so the next call is a real switch, yet the connection stays and the update count remains at
    // 2.
    UConfig.Analyser[0].ConnectSpectrumTo = 7;
    UConfig.Analyser[0].ConnectSpectrumTo_Q = 8;
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_TRANSMIT);
    EXPECT_EQ(UConfig.Analyser[0].ConnectSpectrumTo, 7);
    EXPECT_EQ(g_log.analyserUpdates, 2);
}

// The return takes several timer ticks: the first sees the finished transmitter, files a request
// and starts a delay; later ticks leave the mode alone while the delay is above zero; the first
// tick at zero switches and clears the request.
TEST_F(DigimodeSwitchTest, FinishedTransmissionReturnsToReceiveAfterTheDelay)
{
    // A chunk of 4800 samples lasts 0.1 s at 48000. The delay of 0.4 s expected below equals four
    // such chunks.
    DIGIMODE_Hooks.GetChunkSize = [] { return 4800; };
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_TRANSMIT);
    // No block is generated in this test, so the modulator's end state is set by hand.
    DigiModeVars[0].Modem.TxState = DIGIM_TXSTATE_FINISHED;
    DIGIMODE_OnTimer(0);
    EXPECT_NEAR(DigiModeVars[0].SwitchDelay, 0.4, 1e-9);
    EXPECT_EQ(DigiModeVars[0].Params.RequestedRxTxMode, DIGIM_RXTX_RECEIVE);
    EXPECT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_TRANSMIT);
    DigiModeVars[0].SwitchDelay = 0.05;  // the terminal's timer counts it down
    DIGIMODE_OnTimer(0);
    // With 0.05 s left the tick changes nothing, and DIGIMODE_OnTimer does not count the delay
    // down to zero by itself.
    EXPECT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_TRANSMIT);
    DigiModeVars[0].SwitchDelay = 0.0;
    DIGIMODE_OnTimer(0);
    EXPECT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_RECEIVE);
    EXPECT_EQ(DigiModeVars[0].Params.RequestedRxTxMode, DIGIM_RXTX_NONE);
}

// Both block calls are made while the channel is off, then the transmit call is repeated with
// valid and refused block sizes. The refusals show in the return value, so the caller knows
// whether its buffer was filled.
TEST_F(DigimodeChannelTest, BlocksAreIgnoredWhileOffOrNotTransmitting)
{
    T_ChunkInfo chunk;
    ChunkInfo_Init(&chunk);
    chunk.PrecSamplingRate = 48000.0;
    chunk.NrOfSamplePoints = 256;
    std::vector<float> in(256, 0.5f);
    // A filler that silence could not produce: finding 1.25 everywhere afterwards shows that the
    // refused call did not even clear the buffer. The value is exact in a float, so plain equality
    // works.
    std::vector<float> out(256, 1.25f);
    DIGIMODE_ProcessRxBlock(0, in.data(), nullptr, &chunk);
    EXPECT_EQ(DigiModeVars[0].Modem.Quality, 0);
    EXPECT_FALSE(DIGIMODE_GenerateTxBlock(0, out.data(), nullptr, &chunk));
    EXPECT_EQ(out, std::vector<float>(256, 1.25f));
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_TRANSMIT);
    EXPECT_TRUE(DIGIMODE_GenerateTxBlock(0, out.data(), nullptr, &chunk));
    // The block still has 256 points, more than the 128 the hook now reports, and is refused
    // although the channel transmits and accepted the same block one call earlier.
    DIGIMODE_Hooks.GetChunkSize = [] { return 128; };
    EXPECT_FALSE(DIGIMODE_GenerateTxBlock(0, out.data(), nullptr, &chunk));
    // An empty block is refused too. It would fit into the 128 points, so the count of zero is
    // what decides here.
    chunk.NrOfSamplePoints = 0;
    EXPECT_FALSE(DIGIMODE_GenerateTxBlock(0, out.data(), nullptr, &chunk));
    EXPECT_FALSE(DIGIMODE_GenerateTxBlock(4, out.data(), nullptr, &chunk));
}

// The tuned frequency is limited around fc_rx, which starts at 2200. With a range of 50 the limits
// are 2150 and 2250, so a forced 3000 comes back as 2250 and a forced 1000 as 2150.
TEST_F(DigimodeChannelTest, ReceiveFrequencyStaysWithinTheAfcRange)
{
    DigiModeSettings[0].afc_tune_range = 50.0;
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_RECEIVE);
    T_ChunkInfo chunk;
    ChunkInfo_Init(&chunk);
    chunk.PrecSamplingRate = 48000.0;
    chunk.NrOfSamplePoints = 64;
    std::vector<float> in(64, 0.0f);
    for (double f : {3000.0, 1000.0}) {
        // Pushing the modem's frequency far out by hand stands in for an AFC that ran away; the
        // limit is applied while the block is processed, hence the call before reading it back.
        DigiModeVars[0].Modem.RxFrequency = f;
        DIGIMODE_ProcessRxBlock(0, in.data(), nullptr, &chunk);
        EXPECT_EQ(DIGIMODE_GetDecoderFrequency(0), f > 2200.0 ? 2250.0 : 2150.0);
    }
}

// Each setter has to reach both the stored settings and the running engine. 1234 and 1500 are
// exact as float, so comparing them with doubles needs no tolerance.
TEST_F(DigimodeChannelTest, TransmitFrequencyReachesTheModulator)
{
    DIGIMODE_SetTxFrequency(0, 1234.0f);
    EXPECT_EQ(DigiModeSettings[0].fc_tx, 1234.0);
    EXPECT_EQ(DigiModeVars[0].Params.TxFrequency, 1234.0);
    EXPECT_EQ(DIGIMODE_SetRxFrequency(0, 1500.0f), 1);
    EXPECT_EQ(DIGIMODE_GetDecoderFrequency(0), 1500.0);
    EXPECT_EQ(DigiModeSettings[0].fc_rx, 1500.0);
}

TEST_F(DigimodeChannelTest, HellPresetSetsTheHellschreiberSettings)
{
    // Cleared first, so the 1 read at the end can only come from the preset telling the terminal
    // about changed settings.
    TerminalSettingsChanged[1].store(0);
    DIGIMODE_SetHellPreset(1, 1000.0, 2.0);
    const t_DigM_Settings& s = DigiModeSettings[1];
    EXPECT_EQ(s.OperMode, 3);
    EXPECT_EQ(s.Modulation, 7);
    EXPECT_EQ(s.CodesetNr, 3);
    EXPECT_EQ(s.f_shift, 1000.0);
    EXPECT_EQ(s.symbol_rate, 10.0);
    EXPECT_STREQ(s.HellFontName, "Arial");
    EXPECT_EQ(s.HellFontHeight, -13);
    EXPECT_EQ(TerminalSettingsChanged[1].load(), 1);
}

// Plain functions on their arguments, so no engine is started. The scope mode 3 is resolved by
// codeset: codeset 12 turns it into 5, codeset 5 leaves it at 3. A mode of 2 is passed through
// even with codeset 12.
TEST(DigimodeCodes, GuessedBitEncodingAndScopeMode)
{
    EXPECT_EQ(DIGIMODE_GuessBitEncoding(5, 8), 2);
    EXPECT_EQ(DIGIMODE_GuessBitEncoding(2, 5), 1);
    t_DigM_Settings s{};
    s.CodesetNr = 12;
    s.ScopeMode = 3;
    EXPECT_EQ(DIGIMODE_GetEffectiveScopeMode(&s), 5);
    s.ScopeMode = 2;
    EXPECT_EQ(DIGIMODE_GetEffectiveScopeMode(&s), 2);
    s.CodesetNr = 5;
    s.ScopeMode = 3;
    EXPECT_EQ(DIGIMODE_GetEffectiveScopeMode(&s), 3);
}

TEST(DigimodeLowpass, DesignsAFilterOrLeavesTheArraysAlone)
{
    std::vector<double> taps(63, 0.0);
    std::vector<float> tapsF(63, 0.0f);
    ASSERT_EQ(DIGIMODE_DesignLowpass(0.1, 63, taps.data(), tapsF.data()), 1);
    // The sum of the taps is the filter's gain at zero frequency; a value near 1 means a constant
    // input passes unchanged.
    double dc = 0.0;
    for (double t : taps) dc += t;
    EXPECT_NEAR(dc, 1.0, 0.01);
    // Index 31 is the centre of the 63 taps. The float copy is compared there, with a tolerance
    // for the loss of precision.
    EXPECT_NEAR(tapsF[31], taps[31], 1e-6);
    // Filled with 7 so that any write by the refused design, even of zeros, would be noticed.
    std::vector<double> untouched(8, 7.0);
    EXPECT_EQ(DIGIMODE_DesignLowpass(0.7, 8, untouched.data(), nullptr), 0);
    EXPECT_EQ(untouched, std::vector<double>(8, 7.0));
}

}  // namespace

namespace {

// Sends blocks straight into channel 0 and looks at what the engine puts on the tuning scope or
// into the FSK work buffer.
class TuningScopeTest : public DigimodeEngineTest {
protected:
    void Feed(const std::vector<float>& samples)
    {
        T_ChunkInfo chunk;
        ChunkInfo_Init(&chunk);
        // The rate belongs to the block and differs from the 48000 the engine was started with;
        // the scope test below expects to find 8000 as the scope's rate.
        chunk.PrecSamplingRate = 8000.0;
        chunk.NrOfSamplePoints = static_cast<int32_t>(samples.size());
        DIGIMODE_ProcessRxBlock(0, samples.data(), nullptr, &chunk);
    }
};

// The expected first value tells where collecting began. Without a trigger that is sample 0
// (-1.0); a positive edge is the step from -1.0 to 0.5 at sample 2; a negative edge is the step
// from 0.7 to -0.25 at sample 4.
TEST_F(TuningScopeTest, BasebandInputFillsTheScopeFromItsTrigger)
{
    struct Case {
        int trigger;
        float first;
    };
    for (const Case c : {Case{DIGIM_TRIGGER_NONE, -1.0f}, Case{DIGIM_TRIGGER_POSITIVE_EDGE, 0.5f},
                         Case{DIGIM_TRIGGER_NEGATIVE_EDGE, -0.25f}}) {
        DigiModeSettings[0].Modulation = DIGIM_MOD_NONE;
        DigiModeSettings[0].ScopeTrigger = c.trigger;
        DIGIMODE_SetMode(0, DIGIM_OPMODE_CHARACTERS);
        DIGIMODE_SetRxTx(0, DIGIM_RXTX_RECEIVE);
        t_DigM_ModemBuffer& m = DigiModeVars[0].Modem;
        // The three rounds share one channel, so count, trigger flag and state are put back to the
        // same starting point each time.
        m.ScopeCount = 0;
        m.ScopeTriggered = 0;
        m.ScopeState = DIGIM_SCOPESTATE_COLLECTING;
        // Must be negative: the edge test compares the first sample with this value. Had the
        // earlier block ended above zero, the step to -1.0 would already count as a negative edge
        // and the third case would begin at sample 0.
        DigiModeVars[0].ScopeLastValue = -0.5f;  // the end of an earlier block
        std::vector<float> block = {-1.0f, -1.0f, 0.5f, 0.7f, -0.25f};
        // Long enough for the latest trigger: from sample 4 on, 596 samples remain for the 257
        // points.
        block.resize(600, 0.1f);
        Feed(block);
        EXPECT_EQ(m.ScopeTriggered, 1) << c.trigger;
        EXPECT_EQ(m.Scope[0].Values[0], c.first) << c.trigger;
        EXPECT_EQ(m.ScopeCount, 257) << c.trigger;  // up to the requested 256, counted from 0
        EXPECT_EQ(m.ScopeState, DIGIM_SCOPESTATE_TRACES);
        EXPECT_EQ(m.ScopeSampleRate, 8000.0f);
    }
}

// The drawing state reserves the points for the terminal: a running receiver with 100 new samples
// must leave the count at 0.
TEST_F(TuningScopeTest, NothingIsWrittenWhileTheTerminalDraws)
{
    DigiModeSettings[0].Modulation = DIGIM_MOD_NONE;
    DIGIMODE_SetMode(0, DIGIM_OPMODE_CHARACTERS);
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_RECEIVE);
    t_DigM_ModemBuffer& m = DigiModeVars[0].Modem;
    m.ScopeCount = 0;
    m.ScopeState = DIGIM_SCOPESTATE_DRAWING;
    Feed(std::vector<float>(100, 0.3f));
    EXPECT_EQ(m.ScopeCount, 0);
}

TEST_F(TuningScopeTest, FskDetectorWithoutFiltersGivesNoEnvelope)
{
    DigiModeSettings[0].Modulation = DIGIM_MOD_FSK;
    // A mark tone above half the input rate: the filters cannot be designed and stay cleared.
    DigiModeSettings[0].fc_rx = 23000.0;
    // Mark lies at 23000 + 4000 / 2 = 25000 Hz, above the 24000 Hz that a rate of 48000 allows.
    DigiModeSettings[0].f_shift = 4000.0;
    DigiModeSettings[0].ScopeMode = DIGIM_SCOPE_AMPLITUDE_OVER_TIME;
    DIGIMODE_SetMode(0, DIGIM_OPMODE_CHARACTERS);
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_RECEIVE);
    t_DigM_ModemBuffer& m = DigiModeVars[0].Modem;
    m.ScopeCount = 0;
    m.ScopeState = DIGIM_SCOPESTATE_COLLECTING;
    std::vector<float> block(300);
    // A sine rather than silence, so that a zero envelope can only come from the cleared filters
    // and not from an empty input.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(std::sin(0.3 * static_cast<double>(i)));
    Feed(block);
    EXPECT_TRUE(DigiModeVars[0].FskWork != nullptr);
    // The work buffer has to hold one value per sample of the block; it may be larger.
    EXPECT_GE(DigiModeVars[0].FskWorkCapacity, 300);
    EXPECT_EQ(DigiModeVars[0].FskEnvelope, 0.0f);
    EXPECT_EQ(m.ScopeChannels, 3);
    EXPECT_EQ(m.Scope[10].Values[2], 0.0f);
}

// The detector's band-passes are designed when the settings are applied: mark (centre plus
// half the shift) drives the envelope up, space down, and reversed keying swaps the signs.
TEST_F(TuningScopeTest, FskDetectorEnvelopeFollowsMarkAndSpace)
{
    struct Case {
        double tone;
        int reversed;
        bool positive;
    };
    // With a centre of 1500 and a shift of 170 the two tones lie 85 Hz to either side: 1585 is
    // mark, 1415 is space. Each tone is tried with both keyings, so the sign has to depend on the
    // two together.
    for (const Case c : {Case{1585.0, 0, true}, Case{1415.0, 0, false}, Case{1585.0, 1, false},
                         Case{1415.0, 1, true}}) {
        DigiModeSettings[0].Modulation = DIGIM_MOD_FSK;
        DigiModeSettings[0].fc_rx = 1500.0;
        DigiModeSettings[0].f_shift = 170.0;
        DigiModeSettings[0].symbol_rate = 45.45;
        DigiModeSettings[0].rev_keying = c.reversed;
        DIGIMODE_SetMode(0, DIGIM_OPMODE_CHARACTERS);
        DIGIMODE_SetRxTx(0, DIGIM_RXTX_RECEIVE);
        // 0.1 s of a steady tone, about 4.5 symbols at 45.45 baud, which gives the filters time to
        // settle before the last sample is judged.
        std::vector<float> block(4800);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<float>(std::sin(2.0 * M_PI * c.tone * static_cast<double>(i) / 48000.0));
        T_ChunkInfo chunk;
        ChunkInfo_Init(&chunk);
        // The block is built here and not with Feed, whose fixed 8000 would not match the rate the
        // filters were designed for.
        chunk.PrecSamplingRate = 48000.0;
        chunk.NrOfSamplePoints = static_cast<int32_t>(block.size());
        DIGIMODE_ProcessRxBlock(0, block.data(), nullptr, &chunk);
        ASSERT_NE(DigiModeVars[0].FskWork, nullptr);
        const float e = DigiModeVars[0].FskWork[block.size() - 1];  // what the decoder reads
        if (c.positive)
            EXPECT_GT(e, 0.1f) << c.tone << " reversed " << c.reversed;
        else
            EXPECT_LT(e, -0.1f) << c.tone << " reversed " << c.reversed;
    }
}

}  // namespace

}  // namespace digimode_channels_test
