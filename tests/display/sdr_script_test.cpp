// The script object "sdr", registered by the display, through the real interpreter: a receiver
// registered as the selected input source is retuned to the rounded frequency, only when it
// changes, and the display is asked to redraw its frequency scale and fields.
#include "display/sdr_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "config/input_devices.h"
#include "config/machine_config.h"
#include "devices/input_source.h"
#include "display/display_layout.h"
#include "script/interpreter.h"
#include "script/script_test_support.h"

namespace sdr_script_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;

// Collects each frequency handed to Tune, in call order. It sits at namespace scope because Tune
// is a plain function that ignores its context pointer.
std::vector<double> g_tunedTo;

bool Tune(void* /*context*/, double hertz)
{
    g_tunedTo.push_back(hertz);
    return true;
}

class SdrScriptTest : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // Copied before the asserts below: when one fails, gtest skips the test body but still
        // runs TearDown, which dereferences this copy.
        savedMachine_ = std::make_unique<T_MConfig>(MConfig);
        std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "Perseus");
        receiver_.Name = "sdr script test receiver";
        receiver_.DeviceType = CFG_INPUT_PERSEUS;
        receiver_.Tune = Tune;
        ASSERT_TRUE(INPUTSRC_Register(&receiver_));
        // Emptied after registration, so the tests count only later calls of Tune.
        g_tunedTo.clear();
        CLI_SdrFrequency = 0.0;
        ASSERT_EQ(SPECDISP_RegisterSdrScriptHandler(), 0);
    }
    void TearDown() override
    {
        CLI_RegisterHandler("sdr", nullptr, 0);
        // Registration received the address of a fixture member, so the entry is removed before
        // the fixture is destroyed.
        INPUTSRC_Unregister(receiver_.Name);
        CLI_SdrFrequency = 0.0;
        SPECDISP_OnVfoFrequencyChanged(0.0);
        // Cleared after the frequency notification above, so a redraw it requests cannot leak into
        // the next test.
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = DisplayUpdateRequests[SPECDISP_REQ_FREQ_CONTROLS] = 0;
        MConfig = *savedMachine_;
        ScriptTest::TearDown();
    }

    T_InputSource receiver_{};
    std::unique_ptr<T_MConfig> savedMachine_;
};

TEST_F(SdrScriptTest, FrequencyIsRoundedAndRetunesOnlyOnChange)
{
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = DisplayUpdateRequests[SPECDISP_REQ_FREQ_CONTROLS] = 0;
    EXPECT_EQ(Execute("sdr.freq = 1000000.4"), 0);
    EXPECT_EQ(CLI_SdrFrequency, 1000000.0);
    // Braces make a one-element list; parentheses would build a million zeros.
    EXPECT_EQ(g_tunedTo, std::vector<double>{1000000.0});
    EXPECT_EQ(DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE], 1);  // the display follows the VFO
    EXPECT_EQ(DisplayUpdateRequests[SPECDISP_REQ_FREQ_CONTROLS], 1);
    // Rounds to 1000000 again, equal to the current frequency, so the list keeps its single entry.
    EXPECT_EQ(Execute("sdr.freq = 1000000.4"), 0);
    EXPECT_EQ(g_tunedTo.size(), 1u);
    // The suffix k multiplies by 1000, giving 1500.
    EXPECT_EQ(Execute("sdr.freq = 1.5k"), 0);
    EXPECT_EQ(g_tunedTo.back(), 1500.0);
    EXPECT_DOUBLE_EQ(Evaluate("sdr.freq").d, 1500.0);
    EXPECT_EQ(Execute("sdr.frequency = 1"), CLI_ERR_SYNTAX);
}

TEST_F(SdrScriptTest, RemoteCallersReadButDoNotRetune)
{
    // Refused before any effect: the frequency keeps the 0.0 from SetUp and Tune is not called.
    EXPECT_EQ(Execute("sdr.freq=1", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(CLI_SdrFrequency, 0.0);
    EXPECT_TRUE(g_tunedTo.empty());
    EXPECT_EQ(Evaluate("sdr.freq", CLI_KIND_REMOTE).error, 0);
}

}  // namespace

}  // namespace sdr_script_test
