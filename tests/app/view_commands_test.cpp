// The display switches: graph and waterfall visibility move the arrangement as a table says,
// and the drawing options invert their bit with the right update request.
#include "app/view_commands.h"

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "util/error_history.h"

#include <string>
#include <vector>
#include "config/config_store.h"
#include "config/defaults.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"

namespace view_commands_test {

namespace {

// Calls the menu handlers on a bare main window structure and checks what they leave behind. A
// handler changes a setting in the first display's configuration and announces it in one of two
// ways: through the change flags, for a rebuild, or through a numbered update request, for a
// repaint. Closing and message boxes go through hooks, which the tests replace with counters and
// lists. Configuration, flags and requests are global, so they are reset both before and after a
// test.
class ViewCommands : public testing::Test {
protected:
    void SetUp() override
    {
        CFG_LoadDefaults();
        ConfigChangeFlags = 0;
        for (int32_t& r : DisplayUpdateRequests) r = 0;
    }
    void TearDown() override
    {
        CFG_LoadDefaults();
        ConfigChangeFlags = 0;
        for (int32_t& r : DisplayUpdateRequests) r = 0;
    }
    T_MainWindow form_;
};

TEST_F(ViewCommands, VisibilityCommandsMoveTheArrangementAsTheTableSays)
{
    struct Case {
        int32_t from, afterGraph, afterWaterfall;
    };
    // 0 is the waterfall alone, 1 and 2 show both with the graph left or right, and 3 is the graph
    // alone. Hiding one part always leaves the other: graph off from 3 gives 0, waterfall off from
    // 0 gives 3. Arrangement 4 is kept by both commands, yet the change flags are still set.
    for (const Case& c : {Case{0, 2, 3}, Case{1, 0, 3}, Case{2, 0, 3}, Case{3, 0, 2}, Case{4, 4, 4}}) {
        SCOPED_TRACE(c.from);
        UConfig.Display[0].SpectrumStyleNPos = c.from;
        ConfigChangeFlags = 0;
        Menu_SpectrumGraphVisibleClick(form_);
        EXPECT_EQ(UConfig.Display[0].SpectrumStyleNPos, c.afterGraph);
        EXPECT_EQ(ConfigChangeFlags, CFG_CHANGE_ALL);
        // The graph command has already moved the arrangement, so the start value is set again for
        // the waterfall command.
        UConfig.Display[0].SpectrumStyleNPos = c.from;
        ConfigChangeFlags = 0;
        Menu_WaterfallVisibleClick(form_);
        EXPECT_EQ(UConfig.Display[0].SpectrumStyleNPos, c.afterWaterfall);
        EXPECT_EQ(ConfigChangeFlags, CFG_CHANGE_ALL);
    }
}

TEST_F(ViewCommands, GraphShownAgainIsArrangementTwoNotOne)
{
    // Goes 1, 0, 2: arrangement 0 keeps no trace of the side the graph was on, so it comes back on
    // the right.
    UConfig.Display[0].SpectrumStyleNPos = 1;
    Menu_SpectrumGraphVisibleClick(form_);
    EXPECT_EQ(UConfig.Display[0].SpectrumStyleNPos, 0);
    Menu_SpectrumGraphVisibleClick(form_);
    EXPECT_EQ(UConfig.Display[0].SpectrumStyleNPos, 2);
}

TEST_F(ViewCommands, DrawingOptionsInvertTheirBitWithTheirRequest)
{
    struct Case {
        T_GraphOption option;
        int32_t bit;
        // Expects update request 11; the next field expects the change flags instead. MinMax sets
        // neither, and MultiStrip sets the flags without the request.
        bool repaintGraph;
        bool rebuild;
    };
    const Case cases[] = {{T_GraphOption::MinMax, 0x1, false, false},   {T_GraphOption::Bars, 0x2, true, false},
                          {T_GraphOption::Coarse, 0x4, true, false},    {T_GraphOption::PeakHold, 0x8, true, false},
                          {T_GraphOption::MultiStrip, 0x10, false, true}, {T_GraphOption::LongTermAverage, 0x20, true, false},
                          {T_GraphOption::MomentaryFft, 0x40, true, false}, {T_GraphOption::NormalFft, 0x80, true, false},
                          {T_GraphOption::AutoRange, 0x100, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        // Read anew for each row because the inverted bits pile up in the same word. Comparing the
        // whole word also shows that no other bit moved.
        const int32_t before = UConfig.Display[0].DrawingOptions;
        DisplayUpdateRequests[11] = 0;
        ConfigChangeFlags = 0;
        ToggleGraphOption(form_, c.option);
        EXPECT_EQ(UConfig.Display[0].DrawingOptions, before ^ c.bit);
        EXPECT_EQ(DisplayUpdateRequests[11], c.repaintGraph ? 1 : 0);
        EXPECT_EQ(ConfigChangeFlags, c.rebuild ? CFG_CHANGE_ALL : 0u);
    }
}

TEST_F(ViewCommands, StationListAndCorrelogramSwitches)
{
    const int32_t scale = UConfig.Display[0].FreqScaleOptions;
    ToggleGraphOption(form_, T_GraphOption::RadioStations);
    // This switch lives in the frequency scale options, not the drawing options, where the same
    // value 0x20 belongs to the long-term average. It asks for two updates, 11 and 9.
    EXPECT_EQ(UConfig.Display[0].FreqScaleOptions, scale ^ 0x20);
    EXPECT_EQ(DisplayUpdateRequests[11], 1);
    EXPECT_EQ(DisplayUpdateRequests[9], 1);
    UConfig.Display[0].CorrelogramVisible = 0;
    ToggleGraphOption(form_, T_GraphOption::Correlogram);
    EXPECT_EQ(UConfig.Display[0].CorrelogramVisible, 1);
    EXPECT_EQ(ConfigChangeFlags, CFG_CHANGE_ALL);
    // Any non-zero value counts as visible, so 5 turns to 0; inverting the lowest bit would give
    // 4.
    UConfig.Display[0].CorrelogramVisible = 5;
    ToggleGraphOption(form_, T_GraphOption::Correlogram);
    EXPECT_EQ(UConfig.Display[0].CorrelogramVisible, 0);
}

TEST_F(ViewCommands, ExitWhileTheShellIsBusyTellsOnceAndClosesAllTheSame)
{
    std::vector<std::string> messages;
    int closes = 0;
    form_.Hooks.MessageBox = [&](const char* caption, const char* text) {
        messages.push_back(std::string(caption) + "|" + text);
    };
    form_.Hooks.Close = [&] { ++closes; };
    // Set beforehand to show that a plain exit clears a no-save flag left from earlier.
    form_.ExitWithoutSaving = 1;
    ExitClick(form_);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(form_.ExitWithoutSaving, 0);

    // The busy state adds a message but does not hold up the exit: the close count still goes from
    // 1 to 2. It is cleared right after the call because it is global.
    ShellExecuteBusy = 1;
    ExitClick(form_);
    ShellExecuteBusy = 0;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Telvoro|Sorry, still waiting for the GODDAMNED ShellExecute\r\nfunction to return. "
                           "Blame it on Microsoft ...\r\nand kill the process with the task manager !");
    EXPECT_EQ(closes, 2);

    ExitWithoutSavingClick(form_);
    EXPECT_EQ(form_.ExitWithoutSaving, 1);
    EXPECT_EQ(closes, 3);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(ViewCommands, OpeningTheErrorHistoryOrTheTrafficMonitorClearsThePendingRequest)
{
    for (void (*open)(T_MainWindow&) : {Menu_ViewErrorHistoryClick, MI_ViewCommsClick}) {
        DEBUG_OpenWindowRequest = 1;
        open(form_);
        EXPECT_EQ(DEBUG_OpenWindowRequest.load(), 0);
    }
    DEBUG_OpenWindowRequest = 1;
    // The counter-example: opening this window leaves the pending request at 1, so the test has to
    // clear it itself.
    Menu_CpuPerformanceWindowClick(form_);
    EXPECT_EQ(DEBUG_OpenWindowRequest.load(), 1);
    DEBUG_OpenWindowRequest = 0;
}

TEST_F(ViewCommands, TheViewMenusAmplitudeBarItemIsThePopupsToggle)
{
    // Starting from 0 fixes the expected order 0, 1, 0, and the second click shows that the item
    // inverts the value and does not just set it.
    UConfig.Display[0].AmplitudeBar = 0;
    MI_ViewAmplitudeBarClick(form_);
    EXPECT_EQ(UConfig.Display[0].AmplitudeBar, 1);
    EXPECT_EQ(ConfigChangeFlags, CFG_CHANGE_ALL);
    MI_ViewAmplitudeBarClick(form_);
    EXPECT_EQ(UConfig.Display[0].AmplitudeBar, 0);
}

}  // namespace

}  // namespace view_commands_test
