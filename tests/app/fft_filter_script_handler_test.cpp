// The script's FFT filter object through the real interpreter: reading and setting the filters'
// settings, the errors of its syntax, and the refusals.
#include "app/fft_filter_script_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/window_registry.h"
#include "engine/fft_filter_settings_scope.h"
#include "script/script_test_support.h"

namespace fft_filter_script_handler_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;

// The Exists hook that SetUp installs reads this flag. It outlives a single test, so SetUp sets it
// back to true after a test that cleared it.
bool g_windowExists = true;

// Fixture that puts the filters into one known state, lets the test decide whether the filter
// window exists, and registers the handler behind the script name "filter".
class FftFilterScript : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        settings_ = std::make_unique<fftf_test::SettingsScope>();
        // With centre 1500 Hz and width 1000 Hz each filter passes 1000 to 2000 Hz; the expected
        // numbers in the tests start from these edges.
        for (T_FftFilterConfig& f : UConfig.FftFilters.Filter) {
            f.FilterFftSize = 1024;
            f.FftFilterType = CFG_FFTF_TYPE_BANDPASS;
            f.FftFilterFC = 1500.0;
            f.FftFilterBW = 1000.0;
            f.FftFilterOptions = 0;
        }
        g_windowExists = true;
        fftf_test::SetInputRate(48000.0);
        // The hooks are global, so the previous ones are kept here for TearDown to put back.
        savedWindow_ = APP_ChildFormHooks(CHILD_FILTER_CONTROL);
        T_ChildFormHooks window;
        window.Exists = [] { return g_windowExists; };
        APP_SetChildFormHooks(CHILD_FILTER_CONTROL, window);
        FFTFILT_ApplyConfig();
        // Both counters are cleared only after the settings were applied, so a test sees nothing
        // but the changes its own script lines cause.
        FftFilterScriptChange.store(0);
        FftFilterPluginGridRefresh.store(0);
        ASSERT_EQ(FFTFILT_RegisterScriptHandler(), 0);
    }
    void TearDown() override
    {
        // The null handler replaces the one registered in SetUp, before the hooks and settings it
        // works with are put back.
        CLI_RegisterHandler("filter", nullptr, 0);
        APP_SetChildFormHooks(CHILD_FILTER_CONTROL, savedWindow_);
        settings_.reset();
        ScriptTest::TearDown();
    }
    // The stored setting, not the running filter in FftFilters. Tests look at both, because an
    // assignment has to reach both. The index is not checked.
    T_FftFilterConfig& S(int k) { return UConfig.FftFilters.Filter[k]; }
    std::unique_ptr<fftf_test::SettingsScope> settings_;
    T_ChildFormHooks savedWindow_;
};

TEST_F(FftFilterScript, ReadsAndSetsTheBandwidth)
{
    // Only filter 0 gets 1200 Hz, so reading 1200 through the name without an index shows that
    // "filter" means "filter[0]".
    S(0).FftFilterBW = 1200.0;
    FFTFILT_ApplyConfig();
    EXPECT_EQ(Evaluate("filter.fft.bw").Number(), 1200.0);
    EXPECT_EQ(Evaluate("filter[0].fft.bw").Number(), 1200.0);
    // Applying the settings may have raised this count already, so only the difference to it is
    // tested.
    const int before = FftFilterResponses[1].ChangeCount;
    // A negative width is stored as its magnitude: -2500 becomes 2500 in the setting and in the
    // response, while filter 0 keeps its 1200.
    ASSERT_EQ(Execute("filter[1].fft.bw=-2500"), 0);
    EXPECT_EQ(S(1).FftFilterBW, 2500.0);
    EXPECT_EQ(FftFilterResponses[1].Bandwidth, 2500.0);
    EXPECT_EQ(FftFilterResponses[1].ChangeCount, before + 1);
    EXPECT_EQ(FftFilterScriptChange.load(), 1);
    EXPECT_EQ(Evaluate("filter[1].fft.bw").Number(), 2500.0);
    EXPECT_EQ(S(0).FftFilterBW, 1200.0);
    // Filter 1 was rebuilt: its curve passes 1500 +- 1250 Hz now (46.875 Hz per point).
    float curve[600];
    // An FFT of 1024 points has 1024 / 2 + 1 = 513 bins from 0 Hz to half the input rate.
    ASSERT_EQ(FftFilters[1].GetResponse(curve, 513), 513);
    // The upper edge is now 1500 + 1250 = 2750 Hz. Index 55 (about 2578 Hz) lies below it and
    // index 61 (about 2859 Hz) above; with the old width the edge was 2000 Hz and index 55 would
    // have been stopped too.
    EXPECT_EQ(curve[static_cast<int>(2600.0 / 46.875)], 1.0f);
    EXPECT_EQ(curve[static_cast<int>(2900.0 / 46.875)], 0.0f);
}

TEST_F(FftFilterScript, SyntaxAndIndexErrorsTable)
{
    struct Case {
        const char* text;
        bool command;
        int error;
    };
    // Rows marked false are read as expressions and checked by the result's error; rows marked
    // true run as commands and are checked by the return code.
    const Case cases[] = {
        {"filter[2].fft.bw", false, CLI_ERR_BAD_INDEX},
        {"filter[-1].fft.bw", false, CLI_ERR_BAD_INDEX},
        {"filter[1", false, CLI_ERR_BAD_INDEX},
        {"filter[0.fft.bw", false, CLI_ERR_UNKNOWN_NAME},  // the index expression's own error
        {"filter.fft", false, CLI_ERR_ARGUMENT_MISSING},
        {"filter.fft.xy", false, CLI_ERR_COMMAND_UNKNOWN},
        {"filter.nonsense", false, CLI_ERR_COMMAND_UNKNOWN},
        {"filter.9", false, CLI_ERR_SYNTAX},
        {"filter.param[40]", false, CLI_ERR_BAD_INDEX},
        {"filter.param[-1]", false, CLI_ERR_BAD_INDEX},
        {"filter.f_cut[-1]", false, CLI_ERR_BAD_INDEX},
        {"filter.fft.fc", true, CLI_ERR_SYNTAX},  // a command needs an assignment
        {"filter.fft.type=5", true, CLI_ERR_ILLEGAL_VALUE},
        {"filter.param[3]", true, 0},  // without an assignment nothing happens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.command) {
            EXPECT_EQ(Execute(c.text), c.error);
        } else {
            EXPECT_EQ(Evaluate(c.text).error, c.error);
        }
    }
    EXPECT_EQ(S(0).FftFilterType, CFG_FFTF_TYPE_BANDPASS);  // type 5 was refused
}

TEST_F(FftFilterScript, TypeOptionsShiftAndInversion)
{
    // The value is rounded, not cut off: 2.6 gives type 3. The lines below reach the same setting
    // through the shorter spellings "typ" and "ty".
    ASSERT_EQ(Execute("filter.fft.type=2.6"), 0);
    EXPECT_EQ(S(0).FftFilterType, 3);
    EXPECT_EQ(Evaluate("filter.fft.typ").Number(), 3.0);
    ASSERT_EQ(Execute("filter.fft.ty=1"), 0);
    EXPECT_EQ(Evaluate("filter.fft.ty").Number(), 1.0);

    // The type assignments above may have counted as changes, so the counter starts again from
    // zero for the options.
    FftFilterScriptChange.store(0);
    const int count = FftFilterResponses[0].ChangeCount;
    ASSERT_EQ(Execute("filter.fft.options=7"), 0);
    EXPECT_EQ(FftFilters[0].Options, 7u);
    EXPECT_EQ(S(0).FftFilterOptions, 7);
    EXPECT_NE(FftFilters[0].NotchAverage, nullptr);  // rebuilt with the notch's arrays
    // The exchange also clears the counter, so the repeated assignment below must leave it at 0.
    EXPECT_EQ(FftFilterScriptChange.exchange(0), 1);
    EXPECT_EQ(FftFilterResponses[0].ChangeCount, count + 1);
    ASSERT_EQ(Execute("filter.fft.options=7"), 0);  // the current value changes nothing
    EXPECT_EQ(FftFilterScriptChange.load(), 0);
    EXPECT_EQ(FftFilterResponses[0].ChangeCount, count + 1);
    EXPECT_EQ(Evaluate("filter.fft.options").Number(), 7.0);

    // The shift of a running filter changes without a rebuild.
    float* const before = FftFilters[0].BlockRe;
    ASSERT_EQ(Execute("filter.fft.fs=1000"), 0);
    // The running filter shifts by whole bins: 1024 * 1000 / 48000 = 21.33 is cut to 21. The
    // setting and the script still give the 1000 Hz that was assigned.
    EXPECT_EQ(FftFilters[0].ShiftBins, static_cast<int>(1024 * 1000.0 / 48000.0));
    // An unchanged buffer address is the sign that the arrays were not allocated anew.
    EXPECT_EQ(FftFilters[0].BlockRe, before);
    EXPECT_EQ(S(0).FftFreqShift, 1000.0);
    EXPECT_EQ(Evaluate("filter.fft.fs").Number(), 1000.0);

    ASSERT_EQ(Execute("filter.fft.inv1=100"), 0);
    ASSERT_EQ(Execute("filter.fft.in2=900"), 0);
    EXPECT_EQ(S(0).FftInvertFrom, 100.0);
    EXPECT_EQ(S(0).FftInvertTo, 900.0);
    EXPECT_EQ(FftFilters[0].InvertFrom, 100.0);
    EXPECT_EQ(FftFilters[0].InvertTo, 900.0);
    EXPECT_EQ(Evaluate("filter.fft.in1").Number(), 100.0);
    // Without a digit the name reads the upper limit, 900, not the lower one.
    EXPECT_EQ(Evaluate("filter.fft.in").Number(), 900.0);

    ASSERT_EQ(Execute("filter[1].slope_width=50"), 0);
    EXPECT_EQ(S(1).FftFilterSW, 50.0);
    EXPECT_EQ(Evaluate("filter[1].slope_width").Number(), 50.0);
}

TEST_F(FftFilterScript, BandEdgesAndPluginParameters)
{
    // The edges are not settings of their own but follow from centre and width: 1500 - 500 and
    // 1500 + 500. An index above 1 reads as 0.
    EXPECT_EQ(Evaluate("filter.f_cut[0]").Number(), 1000.0);
    EXPECT_EQ(Evaluate("filter.f_cut[1]").Number(), 2000.0);
    EXPECT_EQ(Evaluate("filter.f_cut[2]").Number(), 0.0);
    // Moving one edge holds the other in place, so width and centre both change: 2000 - 500 = 1500
    // and (500 + 2000) / 2 = 1250.
    ASSERT_EQ(Execute("filter.f_cut[0]=500"), 0);
    EXPECT_EQ(Evaluate("filter.f_cut[0]").Number(), 500.0);
    EXPECT_EQ(Evaluate("filter.f_cut[1]").Number(), 2000.0);
    EXPECT_EQ(S(0).FftFilterBW, 1500.0);
    EXPECT_EQ(S(0).FftFilterFC, 1250.0);

    EXPECT_EQ(Evaluate("filter[1].param[31]").Number(), 0.0);
    ASSERT_EQ(Execute("filter[1].param[31]=4.5"), 0);
    EXPECT_EQ(FftFilters[1].PluginBlock.Params[31].Value, 4.5);
    // A new value asks once for the parameter grid to be redrawn; assigning the same value again,
    // two lines on, asks for nothing.
    EXPECT_EQ(FftFilterPluginGridRefresh.exchange(0), 1);
    ASSERT_EQ(Execute("filter[1].param[31]=4.5"), 0);
    EXPECT_EQ(FftFilterPluginGridRefresh.load(), 0);
    EXPECT_EQ(Evaluate("filter[1].param[31]").Number(), 4.5);
}

TEST_F(FftFilterScript, RefusedWithoutTheWindowAndToRemoteCallers)
{
    // A remote caller may read a setting but not change it, so the width stays at the 1000 Hz from
    // SetUp.
    EXPECT_EQ(Execute("filter.fft.bw=10", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(S(0).FftFilterBW, 1000.0);
    EXPECT_EQ(Evaluate("filter.fft.bw", CLI_KIND_REMOTE).Number(), 1000.0);
    // Without the window even a local caller is refused, for reading as well as for setting.
    g_windowExists = false;
    EXPECT_EQ(Evaluate("filter.fft.bw").error, CLI_ERR_FUNCTION_FAILED);
    EXPECT_EQ(Execute("filter.fft.bw=10"), CLI_ERR_FUNCTION_FAILED);
}

}  // namespace

}  // namespace fft_filter_script_handler_test
