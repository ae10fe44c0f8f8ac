// The script objects "pam" and "counter.", registered by the engine, through the real
// interpreter over the engine's own meters and counter: configuring a meter on a tap point,
// reading its tones, the index and argument errors, and what remote callers may not do.
#include "engine/meter_script.h"

#include <gtest/gtest.h>

#include "dsp/frequency_counter.h"
#include "dsp/phase_ampl_meter.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"
#include "script/interpreter.h"
#include "script/script_test_support.h"

namespace meter_script_test {

namespace {

using script_test::Evaluate;

class MeterScriptTest : public script_test::ScriptTest {
protected:
    // The handlers are registered after the base fixture's own set-up, and TearDown undoes the
    // steps in reverse, taking the handlers out before the base is torn down.
    void SetUp() override
    {
        ScriptTest::SetUp();
        ResetMeters();
        ASSERT_EQ(SOUND_RegisterMeterScriptHandlers(), 0);
    }
    void TearDown() override
    {
        // A null handler replaces the engine's under each name, so scripts in later tests do not
        // reach it.
        CLI_RegisterHandler("pam", nullptr, 0);
        CLI_RegisterHandler("counter.", nullptr, 0);
        ResetMeters();
        ScriptTest::TearDown();
    }
    // The meters are globals that outlive a test. Value-initialising them before and after each
    // one keeps a configuration from leaking and gives the remote test its zero Magic.
    static void ResetMeters()
    {
        for (T_PhaseAmplMeter& meter : SOUND_PhaseAmplMeters) meter = T_PhaseAmplMeter{};
    }
};

TEST_F(MeterScriptTest, MetersAreConfiguredOnATapPointAndRead)
{
    EXPECT_EQ(Evaluate("pam3.peak[10].f").error, CLI_ERR_BAD_INDEX);
    EXPECT_EQ(Evaluate("pam3.xyz").error, CLI_ERR_COMPONENT_MISSING);
    EXPECT_EQ(Evaluate("pam3.peak[1]").error, CLI_ERR_ARGUMENT_MISSING);
    // Written straight into the global array, so the reads need no signal processing: peak[4] of
    // pam2 is Tones[4], .f its first value and .i its third.
    SOUND_PhaseAmplMeters[2].Tones[4] = T_PamTone{1234.5, -20.0, 7};
    EXPECT_DOUBLE_EQ(Evaluate("pam2.peak[4].f").d, 1234.5);
    EXPECT_EQ(Evaluate("pam2.peak[4].i").i, 7);

    EXPECT_EQ(Evaluate("pam3(rf:1500, MSK 100, 5, L2R2).freq").error, 0);
    const T_PhaseAmplMeter& meter = SOUND_PhaseAmplMeters[3];
    EXPECT_EQ(meter.SourceWord, 0x105);
    EXPECT_EQ(meter.Mode, PAM_MODE_MSK);
    EXPECT_DOUBLE_EQ(meter.CentreFrequency, 1500.0 - SOUND_GetRadioFrequency());  // "rf:" is radio frequency
    // Three malformed lists: no comma between the first two values, nothing after the last comma,
    // and no closing parenthesis.
    EXPECT_EQ(Evaluate("pam4(1500 100).ampl").error, CLI_ERR_ARGUMENT_MISSING);
    EXPECT_EQ(Evaluate("pam4(1500, 100, 5, ).ampl").error, CLI_ERR_ARGUMENT_MISSING);
    EXPECT_EQ(Evaluate("pam4(1500, 100, 5, R1 .ampl").error, CLI_ERR_PARENTHESIS);
}

TEST_F(MeterScriptTest, CounterReadsTheEnginesCounter)
{
    const auto count = Evaluate("counter.event_count");
    EXPECT_EQ(count.type, CLI_TYPE_INT);
    // The fixture does not reset the counter, so the expected values are read from it rather than
    // fixed.
    EXPECT_EQ(count.i, COUNTER_GetEventCount(&SOUND_Counter, 0));
    EXPECT_DOUBLE_EQ(Evaluate("counter.freq").d, COUNTER_GetFrequency(&SOUND_Counter, 0));
    EXPECT_EQ(Evaluate("counter.xyz").error, CLI_ERR_COMMAND_UNKNOWN);
    EXPECT_EQ(Evaluate("counter.ebb").error, 0);
}

TEST_F(MeterScriptTest, RemoteCallersDoNotConfigureAMeter)
{
    EXPECT_EQ(Evaluate("pam3(1000, 100).ampl", CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    // Magic still zero after the reset shows that the refused call left the meter unconfigured;
    // reading alone stays allowed.
    EXPECT_EQ(SOUND_PhaseAmplMeters[3].Magic, 0u);
    EXPECT_EQ(Evaluate("pam3.ampl", CLI_KIND_REMOTE).error, 0);
}

}  // namespace

}  // namespace meter_script_test
