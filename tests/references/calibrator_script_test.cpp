// The script objects "sr_cal" and "fo_cal" through the interpreter.
#include <gtest/gtest.h>

#include "references/calibrator_script.h"
#include "references/freq_calibrator.h"
#include "script/script_test_support.h"

namespace calibrator_script_test {

namespace {

// Reads the members of "sr_cal" and "fo_cal" as script text and compares them with the global
// SRCalibrator and FOCalibrator behind them. SetUp registers the handlers and initialises both
// globals with different settings; the tests then write fields directly, so an expected value
// comes either from FREQCAL_Init or from the test body. TearDown frees both calibrators before the
// base fixture goes down.
class CalibratorScript : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        ASSERT_EQ(SRCAL_RegisterScriptHandlers(), 0);
        FREQCAL_Init(&SRCalibrator, 1, FREQCAL_ALGO_GOERTZEL, 48000.0, 1000.0, 0.0, 0.0, 10.0, 1.0, 20.0, -80, 4, 1);
        FREQCAL_Init(&FOCalibrator, 0, FREQCAL_ALGO_PHASE_METER, 48000.0, 77.5, 0.0, 0.0, 10.0, 1.0, 20.0, -80, 4, 1);
    }
    void TearDown() override
    {
        FREQCAL_Free(&SRCalibrator);
        FREQCAL_Free(&FOCalibrator);
        ScriptTest::TearDown();
    }
};

TEST_F(CalibratorScript, MembersTable)
{
    // Written after SetUp because a full reset would clear them. The values differ between the
    // objects, so a member read from the wrong calibrator shows: fo_cal.delta_phi must stay 0.0
    // beside the 0.25 here.
    SRCalibrator.MeasuredCarrier = 999.997;
    SRCalibrator.RefAmplitude = -12.5;
    SRCalibrator.DeltaPhi = 0.25;
    SRCalibrator.PulseDetector.PublishedTimes.Write({0.125, 1.0});
    FOCalibrator.AverageOffset = 0.031;
    FOCalibrator.NcoFrequency = 77.531;
    const struct {
        const char* text;
        int error;
        double value;
    } cases[] = {
        {"sr_cal.sr", 0, 0.0},  // cleared by the full reset: nothing measured yet
        {"sr_cal.avrg", 0, 48000.0},
        {"sr_cal.fc", 0, 999.997},
        {"sr_cal.fr", 0, 1000.0},
        {"sr_cal.ampl", 0, -12.5},
        {"sr_cal.delta_phi", 0, 0.25},
        {"sr_cal.systimediff", 0, 0.125},
        {"fo_cal.avrg", 0, 0.031},
        {"fo_cal.fc", 0, 77.531},
        {"fo_cal.delta_phi", 0, 0.0},
        {"fo_cal.fr", CLI_ERR_SYNTAX, 0.0},  // the offset object has no "fr"
        {"sr_cal.Avrg", CLI_ERR_SYNTAX, 0.0},
        {"sr_cal.xyz", CLI_ERR_COMMAND_UNKNOWN, 0.0},
        {"sr_cal.avr", CLI_ERR_SYNTAX, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const script_test::Result r = script_test::Evaluate(c.text);
        EXPECT_EQ(r.error, c.error);
        // In the error rows the 0.0 is only a filler and is not compared.
        if (c.error == 0) {
            EXPECT_DOUBLE_EQ(r.Number(), c.value);
        }
    }
}

TEST_F(CalibratorScript, NullResultOnlyChecksTheMember)
{
    // The context starts at the dot, after the object's name, which is the text the interpret
    // functions expect.
    T_CLI_Context* c = CLI_GetContext(CLI_KIND_DISPLAY, ".avrg");
    EXPECT_EQ(SRCAL_InterpretObject(c, nullptr), 0);
    CLI_ReleaseContext(c);
    c = CLI_GetContext(CLI_KIND_DISPLAY, ".q");
    EXPECT_EQ(FOCAL_InterpretObject(c, nullptr), CLI_ERR_COMMAND_UNKNOWN);
    CLI_ReleaseContext(c);
}

TEST_F(CalibratorScript, ValuesAreReadOnly)
{
    // A refused assignment must also leave the field at the 48000.0 that FREQCAL_Init gave it.
    EXPECT_NE(script_test::Execute("sr_cal.avrg=5"), 0);
    EXPECT_DOUBLE_EQ(SRCalibrator.AveragedRate, 48000.0);
}

}  // namespace

}  // namespace calibrator_script_test
