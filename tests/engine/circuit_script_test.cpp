// The circuit's script objects: oscillator frequencies that reach the running mixer, black-box
// parameters and their error codes, trigger times, and remote callers that may read but not
// change anything.
#include "engine/circuit_script.h"

#include <cmath>

#include "../script/script_test_support.h"
#include "engine/blackboxes.h"
#include "engine/frequency_mixers.h"
#include "engine/tap_points.h"
#include "engine/trigger_times.h"
#include "dsp/time_base.h"
#include "engine_test_support.h"
#include "script/handler_registry.h"

namespace circuit_script_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;

// Feeds script lines to the circuit, blackbox and trigger keywords, expressions through Evaluate
// and commands through Execute, and compares the results with UConfig, the running boxes and
// mixers and the recorded trigger times. SetUp must register the handlers before any line is run.
// SetAudioTime takes the sound thread's place by publishing the time that "trigger.now" records.
class CircuitScript : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CLI_Init();
        UConfig.Interpreter.MsgDisplay = 0;
        // A fatal failure here keeps the test body from running, so no test works without its
        // keywords.
        ASSERT_EQ(CIRCUIT_RegisterScriptHandlers(), 0);
        // Trigger times are global; the tests count on an empty list, which reads as -1.
        SOUND_ClearTriggerTimes();
        savedOffset_ = TIM_LocalTimeOffset.load();
    }
    void TearDown() override
    {
        // The offset is global too and goes back to the value found in SetUp.
        TIM_LocalTimeOffset.store(savedOffset_);
        SOUND_ClearTriggerTimes();
        // Null handlers replace the registered ones while the interpreter is still up.
        for (const char* keyword : {"circuit", "blackbox", "trigger"}) CLI_RegisterHandler(keyword, nullptr, 0);
        CLI_Exit();
        EngineTest::TearDown();
    }
    static void SetAudioTime(long double unixTime)
    {
        T_SoundAudioTime t{};
        t.Valid = 1;
        t.UnixTime = unixTime;
        SOUND_AudioTime.Write(t);
    }
    double savedOffset_ = 0.0;
};

TEST_F(CircuitScript, ErrorCodesOfBadLines)
{
    const struct {
        const char* line;
        // True runs the line as a command, false evaluates it as an expression; the same bad name
        // can be met on either path.
        bool command;
        int error;
    } cases[] = {
        {"bb[4].delay.sec", false, CLI_ERR_BAD_INDEX},
        {"blackbox[-1].delay.sec", false, CLI_ERR_BAD_INDEX},
        {"circuit.blackbox[0].delay.sec", false, CLI_ERR_SYNTAX},
        {"bb.agc", false, CLI_ERR_COMPONENT_MISSING},
        {"bb.delay.", false, CLI_ERR_COMPONENT_MISSING},
        {"bb.delay.foo=1", true, CLI_ERR_COMPONENT_UNKNOWN},
        {"bb.nbl.foo=1", true, CLI_ERR_COMPONENT_UNKNOWN},
        {"bb.agc.foo=1", true, CLI_ERR_SYNTAX},
        {"bb.agc.foo", false, CLI_ERR_SYNTAX},
        {"bb.dc_offset=1", true, CLI_ERR_SYNTAX},
        {"bb[1].apc.mode", false, CLI_ERR_SYNTAX},
        {"bb[1].xyz", false, CLI_ERR_COMMAND_UNKNOWN},
        {"bb[1].Delay.sec", false, CLI_ERR_SYNTAX},
        {"circuit.osc[2].freq=5", true, CLI_ERR_BAD_INDEX},
        {"circuit.osc[0].frq", false, CLI_ERR_SYNTAX},
        {"circuit.osc[0].gain", false, CLI_ERR_COMMAND_UNKNOWN},
        {"circuit.zz", false, CLI_ERR_COMMAND_UNKNOWN},
        {"circuit.9", false, CLI_ERR_SYNTAX},
        {"trigger.foo", false, CLI_ERR_COMMAND_UNKNOWN},
        {"trigger.tim", false, CLI_ERR_SYNTAX},
        {"trigger.nix", true, CLI_ERR_SYNTAX},
        {"trigger.time.utc", false, CLI_ERR_SYNTAX},
    };
    // A marker value: none of the bad lines may write to the first oscillator.
    UConfig.Mixer[0].MixerFrequency = 123.0;
    for (const auto& c : cases) {
        const int error = c.command ? Execute(c.line) : Evaluate(c.line).error;
        EXPECT_EQ(error, c.error) << c.line;
    }
    EXPECT_DOUBLE_EQ(UConfig.Mixer[0].MixerFrequency, 123.0);
    // The value is evaluated before the name is looked at: its error comes first.
    const int error = Execute("bb.delay.foo=(1");
    // The exact code is left open; it only has to differ from the one for an unknown component.
    EXPECT_NE(error, 0);
    EXPECT_NE(error, CLI_ERR_COMPONENT_UNKNOWN);
}

TEST_F(CircuitScript, BlackBoxSettingsAreReadAndSet)
{
    // Boxes get different values, so a read from the wrong index would show.
    UConfig.Blackbox[1].AGCMode = 2;
    UConfig.Blackbox[2].DelaySeconds = 0.25;
    UConfig.Blackbox[3].CompType = 0;
    EXPECT_DOUBLE_EQ(Evaluate("bb[1].agc.mode").Number(), 2.0);
    EXPECT_DOUBLE_EQ(Evaluate("blackbox[2].delay.sec * 4").Number(), 1.0);
    // An integer setting drops the fraction: 3.7 is stored as 3, not rounded to 4.
    EXPECT_EQ(Execute("bb[1].agc.mode=3.7"), 0);
    EXPECT_EQ(UConfig.Blackbox[1].AGCMode, 3);
    // "enabled" has no flag of its own: 1 makes the box a delay line through CompType, and 0 sets
    // CompType back to 0.
    EXPECT_EQ(Execute("bb[3].delay.enabled=1"), 0);
    EXPECT_EQ(UConfig.Blackbox[3].CompType, CFG_BB_DELAY_LINE);
    EXPECT_DOUBLE_EQ(Evaluate("bb[3].delay.enabled").Number(), 1.0);
    EXPECT_EQ(Execute("bb[3].delay.enabled = 0"), 0);
    EXPECT_EQ(UConfig.Blackbox[3].CompType, 0);
    const struct {
        const char* line;
        // A member pointer lets one loop check the same field in the box that is set and in its
        // neighbour.
        const double T_BlackboxConfig::* field;
        double value;
    } sets[] = {
        {"bb[2].agc.tgt_level := -12", &T_BlackboxConfig::AGCTargetLevel, -12.0},
        {"ci.bb[2].agc.min_gain=-6", &T_BlackboxConfig::AGCMinGain, -6.0},
        {"circuit.bb[2].agc.max_gain=40", &T_BlackboxConfig::AGCMaxGain, 40.0},
        {"bb[2].agc.attack=0.5", &T_BlackboxConfig::AGCCustomAttack, 0.5},
        {"bb[2].agc.decay=0.01", &T_BlackboxConfig::AGCCustomDecay, 0.01},
        {"bb[2].delay.sec=0.125", &T_BlackboxConfig::DelaySeconds, 0.125},
        {"bb[2].delay.input_factor=-0.5", &T_BlackboxConfig::InputGain, -0.5},
        {"bb[2].delay.feedback_factor=0.75", &T_BlackboxConfig::FeedbackGain, 0.75},
        {"bb[2].delay.bypass_factor=0.3", &T_BlackboxConfig::BypassGain, 0.3},
    };
    // Box 1 as it was before the loop; a set that lands in the wrong box shows up against this
    // copy.
    const T_BlackboxConfig otherBox = UConfig.Blackbox[1];
    for (const auto& s : sets) {
        EXPECT_EQ(Execute(s.line), 0) << s.line;
        EXPECT_DOUBLE_EQ(UConfig.Blackbox[2].*s.field, s.value) << s.line;
        EXPECT_DOUBLE_EQ(UConfig.Blackbox[1].*s.field, otherBox.*s.field) << s.line;
    }
    EXPECT_DOUBLE_EQ(Evaluate("bb[2].agc.tgt_level").Number(), -12.0);
}

TEST_F(CircuitScript, RunningBoxValuesGoThroughTheBoxAtomics)
{
    tSoundBlackbox& box = SOUND_Blackboxes[0];
    // The gain is only requested here. Reading it back already gives 6, although the box has not
    // processed a chunk yet.
    EXPECT_EQ(Execute("bb[0].agc.mom_gain=6"), 0);
    EXPECT_DOUBLE_EQ(box.AgcGainRequest.load(), 6.0);
    EXPECT_DOUBLE_EQ(Evaluate("bb.agc.mom_gain").Number(), 6.0);
    // The AGC takes the asked-for gain over at its next chunk and goes on from there.
    box.Config.AGCMode = CFG_BB_AGC_SLOW;
    box.Config.AGCTargetLevel = 0.0;
    // Limits of -40 and 40 dB leave the requested 6 dB unclamped.
    box.Config.AGCMinGain = -40.0;
    box.Config.AGCMaxGain = 40.0;
    T_ChunkInfo info{};
    info.PrecSamplingRate = 48000.0;
    // A single sample gives the slow AGC hardly any time to move away from 6 dB, hence the small
    // tolerance below.
    info.NrOfSamplePoints = 1;
    const float input = 0.0f;
    float output = 0.0f;
    box.AgcEnvelope = 1.0;  // a gain of 0 dB
    SOUND_RunBlackboxAGC(&input, &output, &info, &box);
    EXPECT_NEAR(box.AgcGain.load(), 6.0, 0.01);
    // NaN means that no request is pending, so a request is taken over once and does not hold the
    // gain at later chunks.
    EXPECT_TRUE(std::isnan(box.AgcGainRequest.load()));

    box.NoiseBlanker.SetAveragePower(0.0);
    EXPECT_EQ(Execute("bb[0].nbl.avrg=0.25"), 0);
    EXPECT_DOUBLE_EQ(box.NoiseBlanker.GetAveragePower(), 0.25);
    EXPECT_DOUBLE_EQ(Evaluate("bb.nbl.avrg").Number(), 0.25);
    // Set directly in the box, since scripts can read the DC offset but get a syntax error when
    // assigning it. 0.125 is exact in a float, so the comparison as double holds.
    box.DcAverage = 0.125f;
    EXPECT_DOUBLE_EQ(Evaluate("bb.dc_offset").Number(), 0.125);
}

TEST_F(CircuitScript, OscillatorFrequencyReachesTheRunningMixerAtOnce)
{
    // The "k" suffix multiplies by 1000. The one command must update the setting, the running
    // mixer and the record of the applied frequency.
    EXPECT_EQ(Execute("circuit.osc[1].freq=1.5k"), 0);
    EXPECT_DOUBLE_EQ(UConfig.Mixer[1].MixerFrequency, 1500.0);
    EXPECT_FLOAT_EQ(SOUND_FreqMixers[1].Frequency.load(), 1500.0f);
    EXPECT_DOUBLE_EQ(CIRCUIT_AppliedMixerFrequency[1], 1500.0);
    EXPECT_DOUBLE_EQ(Evaluate("ci.osc[1].freq").Number(), 1500.0);
    // The dot after the keyword may be left out.
    EXPECT_DOUBLE_EQ(Evaluate("circuitosc[1].freq").Number(), 1500.0);
    // Without an index oscillator 0 is meant, and a space can stand in for the equals sign.
    EXPECT_EQ(Execute("circuit.osc.freq 700"), 0);
    EXPECT_DOUBLE_EQ(UConfig.Mixer[0].MixerFrequency, 700.0);
    // An evaluation error comes back unchanged and stores nothing.
    EXPECT_NE(Execute("circuit.osc[0].freq=(1"), 0);
    EXPECT_DOUBLE_EQ(UConfig.Mixer[0].MixerFrequency, 700.0);
}

TEST_F(CircuitScript, TriggerTimes)
{
    TIM_LocalTimeOffset.store(3600.0);
    // -1 means that no trigger time was found, with or without an argument.
    EXPECT_DOUBLE_EQ(Evaluate("trigger.time(0)").Number(), -1.0);
    EXPECT_DOUBLE_EQ(Evaluate("trigger.time").Number(), -1.0);
    SetAudioTime(1700000100.5L);
    EXPECT_EQ(Execute("trigger.now"), 0);
    EXPECT_DOUBLE_EQ(static_cast<double>(SOUND_GetLatestTriggerTime()), 1700000100.5);
    // The argument asks for a trigger strictly later than itself: 1700000100 finds the one half a
    // second after it, while its exact time finds none.
    EXPECT_DOUBLE_EQ(Evaluate("trigger.time(1700000100)").Number(), 1700000100.5);
    EXPECT_DOUBLE_EQ(Evaluate("trigger.time(1700000100.5)").Number(), -1.0);
    EXPECT_DOUBLE_EQ(Evaluate("trigger.time.local(0)").Number(), 1700000100.5 + 3600.0);
    // A bad time counts as 0.
    EXPECT_DOUBLE_EQ(Evaluate("trigger.time(nosuchvar)").Number(), 1700000100.5);
    // As a command the time is recorded; ".local" takes the offset off first.
    EXPECT_EQ(Execute("trigger.time.local(1700007300)"), 0);
    // 1700007300 local less the offset of 3600 gives 1700003700, which is later than the first
    // trigger and so becomes the latest.
    EXPECT_DOUBLE_EQ(static_cast<double>(SOUND_GetLatestTriggerTime()), 1700003700.0);
    // "now" in an expression records as well.
    SetAudioTime(1700009000.0L);
    const script_test::Result r = Evaluate("trigger.now");
    EXPECT_EQ(r.error, 0);
    EXPECT_DOUBLE_EQ(static_cast<double>(SOUND_GetLatestTriggerTime()), 1700009000.0);
}

TEST_F(CircuitScript, RemoteCallersReadButChangeNothing)
{
    UConfig.Blackbox[0].DelaySeconds = 0.5;
    UConfig.Mixer[0].MixerFrequency = 100.0;
    // A valid audio time is present, so "trigger.now" is refused because of the caller and not for
    // want of a time.
    SetAudioTime(1700000000.0L);
    const char* const commands[] = {"bb[0].delay.sec=1", "circuit.osc[0].freq=200", "trigger.now",
                                    "trigger.time(5)"};
    for (const char* line : commands) EXPECT_EQ(Execute(line, CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED) << line;
    // Refused even as an expression, because evaluating "now" records a trigger.
    EXPECT_EQ(Evaluate("trigger.now", CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[0].DelaySeconds, 0.5);
    EXPECT_DOUBLE_EQ(UConfig.Mixer[0].MixerFrequency, 100.0);
    // Still -1 from the cleared list: neither "now" nor the time command left an entry.
    EXPECT_DOUBLE_EQ(static_cast<double>(SOUND_GetLatestTriggerTime()), -1.0);
    // Reads from both objects work remotely within one expression: 0.5 + 100 = 100.5.
    const script_test::Result read = Evaluate("bb[0].delay.sec + circuit.osc[0].freq", CLI_KIND_REMOTE);
    EXPECT_EQ(read.error, 0);
    EXPECT_DOUBLE_EQ(read.Number(), 100.5);
    // Without "now", the trigger time is a plain read, so -1 is its answer here and not a refusal.
    EXPECT_DOUBLE_EQ(Evaluate("trigger.time", CLI_KIND_REMOTE).Number(), -1.0);
}

}  // namespace

}  // namespace circuit_script_test
