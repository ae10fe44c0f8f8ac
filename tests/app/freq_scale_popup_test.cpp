// The frequency-scale popup and the spectrum popup's zoom: a tenth of the span around the
// clicked frequency, never past the possible range, the same place with a display offset from
// either popup; zoom out by steps and completely; the popup's captions and enabled items; the
// programmable markers set from the popup, dragged on the scale and read from their "get"
// expressions.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <memory>

#include "app/freq_scale_popup.h"
#include "app/readout_cursors.h"
#include "app/freq_scale_zoom.h"
#include "app_test_support.h"
#include "freq_scale_test_support.h"
#include "config/user_config.h"
#include "display/frequency_scale_mapping.h"
#include "display/main_form_display.h"
#include "script/interpreter_types.h"

namespace freq_scale_popup_test {

namespace {

// What the script context held when a marker's procedure ran: the caller kind, the frequency in x
// and the marker's number in y.
struct MarkerRun {
    int kind;
    double x, y;
};
// Global because the handler is a plain function that knows no fixture.
std::vector<MarkerRun> g_markerRuns;

// Answers the "spectrum" command in the markers' procedures. It moves the cursor past the rest of
// the statement, such as ".set", up to a semicolon or the end of the text, so that the interpreter
// finds nothing left over there.
int MarkerProbe(T_CLI_Context* context, T_CLI_Value* /*result*/)
{
    while (*context->pszCursor != '\0' && *context->pszCursor != ';') ++context->pszCursor;
    g_markerRuns.push_back({context->iCallerKind, context->dblX, context->dblY});
    return 0;
}

// Besides the settings and the display, these tests change the markers' running state, which is
// kept outside UConfig and so needs a copy of its own.
class FreqScalePopup : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        saved_ = std::make_unique<T_UConfig>(UConfig);
        savedDisplay_ = MainFormDisplay;
        std::memcpy(savedMarkers_, FreqMarkerState, sizeof savedMarkers_);
        app_test::SetUpOneSectionScale();
        scale_ = QImage(400, 30, QImage::Format_RGB32);
        MainFormDisplay.FreqScaleImage = &scale_;
        form_.SelectedDisplaySection = 0;
        // The list is shared by the tests, so runs recorded by an earlier one would spoil the
        // counts.
        g_markerRuns.clear();
        CLI_RegisterHandler("spectrum", MarkerProbe, 0);
    }
    void TearDown() override
    {
        std::memcpy(FreqMarkerState, savedMarkers_, sizeof savedMarkers_);
        MainFormDisplay = savedDisplay_;
        UConfig = *saved_;
        AppTest::TearDown();
    }
    // Returns a reference, so tests both read and set the section's range through it.
    static T_DisplayChannelConfig& S0() { return UConfig.Display[0].Section[0]; }
    // Fills one marker, counted from 0. Its frequency is marked as not including the display
    // offset; a test that needs the opposite sets the flag afterwards.
    static void DefineMarker(int n, const char* name, const char* setProc, const char* getFunc = "")
    {
        T_FreqMarker& m = UConfig.FreqMarkers.Marker[n];
        std::snprintf(m.Name, sizeof m.Name, "%s", name);
        std::snprintf(m.SetProc, sizeof m.SetProc, "%s", setProc);
        std::snprintf(m.GetFunc, sizeof m.GetFunc, "%s", getFunc);
        std::snprintf(m.Type, sizeof m.Type, "s");
        m.FreqIncludesVFO = 0;
    }

    std::unique_ptr<T_UConfig> saved_;
    T_MainFormDisplay savedDisplay_{};
    T_FreqMarkerState savedMarkers_[CFG_NUM_FREQ_MARKERS];
    QImage scale_;
};

TEST_F(FreqScalePopup, ZoomInGivesATenthOfTheSpanAroundTheClick)
{
    form_.ClickFreq = 1000.0;
    // The span shrinks from 4000 to 400 Hz, half of it on each side: 1000 - 200 and 1000 + 200.
    Pop_ZoomInClick(form_);
    EXPECT_DOUBLE_EQ(S0().FreqMin, 800.0);
    EXPECT_DOUBLE_EQ(S0().FreqMax, 1200.0);
}

TEST_F(FreqScalePopup, ZoomInNearTheEdgeStaysInsideThePossibleRange)
{
    form_.ClickFreq = 100.0;
    // 100 - 200 would be -100 Hz, so the lower end is cut at 0. The upper end stays at 300 Hz: the
    // range is not shifted to keep the full 400 Hz.
    Pop_ZoomInClick(form_);
    EXPECT_DOUBLE_EQ(S0().FreqMin, 0.0);
    EXPECT_DOUBLE_EQ(S0().FreqMax, 300.0);
}

TEST_F(FreqScalePopup, BothPopupsZoomWhereTheUserClickedWithADisplayOffset)
{
    UConfig.Display[0].FreqOffset = 10000000.0;
    // The click carries the offset but the section's range does not, so both popups must subtract
    // it: 10001000 - 10000000 = 1000 Hz.
    form_.ClickFreq = 10001000.0;  // as the scale and the graph show 1000 Hz
    MI_SPC_ZoomInClick(form_);
    EXPECT_DOUBLE_EQ(S0().FreqMin, 800.0);
    EXPECT_DOUBLE_EQ(S0().FreqMax, 1200.0);
    // Without going back to the full range, the second zoom would start from 400 Hz and give 980
    // .. 1020 Hz.
    S0().FreqMin = 0.0;
    S0().FreqMax = 4000.0;
    Pop_ZoomInClick(form_);
    EXPECT_DOUBLE_EQ(S0().FreqMin, 800.0);
    EXPECT_DOUBLE_EQ(S0().FreqMax, 1200.0);
}

TEST_F(FreqScalePopup, ZoomOutTriplesTheSpanOrShowsAllThereIs)
{
    S0().FreqMin = 2000.0;
    S0().FreqMax = 3000.0;
    // The old span is added on each side: 2000 - 1000 and 3000 + 1000. The centre stays at 2500
    // Hz.
    Pop_FScale_ZoomOutHalfClick(form_);
    EXPECT_DOUBLE_EQ(S0().FreqMin, 1000.0);
    EXPECT_DOUBLE_EQ(S0().FreqMax, 4000.0);
    Pop_FScaleZoomOutCompleteClick(form_);
    EXPECT_DOUBLE_EQ(S0().FreqMin, 0.0);
    // Half the input rate of 48000 Hz is the highest frequency there is to show.
    EXPECT_DOUBLE_EQ(S0().FreqMax, 24000.0);
}

TEST_F(FreqScalePopup, DecliningOnePixelPerBinOffKeepsTheFrequencyRangeButNotTheAmplitudes)
{
    S0().OnePixelPerBin = 1;
    S0().FreqMin = 2000.0;
    S0().FreqMax = 3000.0;
    S0().AmplMin = -100.0;
    S0().AmplMax = -80.0;
    int asked = 0;
    // Leaving the one-pixel-per-bin mode needs the user's consent, and this answer declines it.
    // Each of the two zooms asks once, hence asked ends at 2.
    form_.Hooks.AskYesNoCancel = [&asked](const char*, const char*) {
        ++asked;
        return 4;
    };
    form_.ClickFreq = 2500.0;
    Pop_ZoomInClick(form_);
    MI_SPC_ZoomOutClick(form_);
    EXPECT_EQ(asked, 2);
    EXPECT_DOUBLE_EQ(S0().FreqMin, 2000.0);
    EXPECT_DOUBLE_EQ(S0().FreqMax, 3000.0);
    // The amplitude range has opened from -100 .. -80 to -140 .. -40 although the frequency range
    // stood still; the refusal holds only for the frequencies.
    EXPECT_DOUBLE_EQ(S0().AmplMin, -140.0);
    EXPECT_DOUBLE_EQ(S0().AmplMax, -40.0);
}

TEST_F(FreqScalePopup, CaptionsAndEnabledItems)
{
    // Marker 0 is complete, marker 1 lacks a name and marker 2 lacks a procedure. The menu counts
    // from 1, so they appear as Pop_SetMarker1 to 3, and only the first can be chosen.
    DefineMarker(0, "Beacon", "spectrum.set");
    DefineMarker(1, "", "spectrum.set");
    DefineMarker(2, "NoProc", "");
    form_.ClickFreq = 1234.5;
    T_PopupState p = Popup_FreqScalePopup(form_);
    EXPECT_EQ(p.Captions["Pop_ZoomIn"], "Zoom in on 1234.500 Hz");
    EXPECT_EQ(p.Captions["PM_FScale_SetVFO"], "Set radio's VFO/NCO to 1234.500 Hz");
    EXPECT_EQ(p.Captions["Pop_SetMarker1"], "Set Marker 1 (Beacon) to 1234.500 Hz");
    EXPECT_TRUE(p.Enabled["Pop_SetMarker1"]);
    EXPECT_FALSE(p.Enabled["Pop_SetMarker2"]);
    EXPECT_FALSE(p.Enabled["Pop_SetMarker3"]);
    EXPECT_TRUE(p.Enabled["PM_FScale_SetVFO"]);
    EXPECT_TRUE(p.Enabled["Pop_FScale_ZoomOutHalf"]);
    EXPECT_EQ(p.Captions["Pop_FScaleZoomOutComplete"], "Zoom out completely (-> 0.0000 Hz ... 24000 Hz )");
    // With 0 .. 24000 Hz the section already shows everything, so both zoom-out items have nothing
    // to do.
    S0().FreqMax = 24000.0;
    p = Popup_FreqScalePopup(form_);
    EXPECT_FALSE(p.Enabled["Pop_FScale_ZoomOutHalf"]) << "nothing more to show";
    EXPECT_FALSE(p.Enabled["Pop_FScaleZoomOutComplete"]);
    // A time axis has no frequencies to hand on.
    UConfig.Display[0].CorrelogramVisible = 1;
    form_.SelectedDisplaySection = CFG_DISPLAY_SECTION_CORRELOGRAM;
    p = Popup_FreqScalePopup(form_);
    for (const char* item : {"PM_FScale_SetVFO", "Pop_SetDecoderFreq", "PM_FScale_SetFilter1Center",
                             "PM_FScale_SetFilter2Center", "Pop_SetMarker1"}) {
        EXPECT_FALSE(p.Enabled[item]) << item;
    }
}

TEST_F(FreqScalePopup, SettingAMarkerRunsItsProcedureWithoutTheOffset)
{
    DefineMarker(5, "Beacon", "spectrum.set");
    UConfig.Display[0].FreqOffset = 7000000.0;
    // With 2 as the last argument the value already contains the offset. The marker does not
    // include it, so 7001000 - 7000000 = 1000 Hz is handed to the procedure.
    SetFreqMarkerFrequency(form_, 5, 7001000.0, 2);
    ASSERT_EQ(g_markerRuns.size(), 1U);
    EXPECT_EQ(g_markerRuns[0].kind, CLI_KIND_FREQ_MARKER);
    EXPECT_DOUBLE_EQ(g_markerRuns[0].x, 1000.0);
    EXPECT_DOUBLE_EQ(g_markerRuns[0].y, 5.0);
    EXPECT_DOUBLE_EQ(FreqMarkerState[5].NewValue, 1000.0);
    // A marker that includes the offset takes the value as it is shown.
    UConfig.FreqMarkers.Marker[5].FreqIncludesVFO = 1;
    SetFreqMarkerFrequency(form_, 5, 7001000.0, 2);
    EXPECT_DOUBLE_EQ(g_markerRuns.back().x, 7001000.0);
    // With 1 the value comes without the offset, which is added for a marker that includes it:
    // 1000 + 7000000.
    SetFreqMarkerFrequency(form_, 5, 1000.0, 1);
    EXPECT_DOUBLE_EQ(g_markerRuns.back().x, 7001000.0);
    // Marker 40 is ignored, so the count stays at the three runs of the calls above.
    SetFreqMarkerFrequency(form_, 40, 1000.0, 0);
    EXPECT_EQ(g_markerRuns.size(), 3U);
}

TEST_F(FreqScalePopup, ADraggedMarkerStaysWhereItWasDropped)
{
    DefineMarker(3, "Beacon", "spectrum.set");
    FreqMarkerState[3].CurrValue = 500.0;
    // Without a button press before it, a move only describes the marker and neither shifts it nor
    // runs its procedure.
    Img_FreqMarkerMouseMove(form_, 3, 10, 15);
    EXPECT_EQ(form_.FreqScale.MarkerInfo, "Marker \"Beacon\":\n500.0000 Hz");
    EXPECT_EQ(PointerView.CursorMemo, form_.FreqScale.MarkerInfo) << "the info goes into the cursor box";
    EXPECT_TRUE(g_markerRuns.empty()) << "hovering sets nothing";
    Img_FreqMarkerMouseDown(form_, 1, 3);
    // 100 of 400 pixels are a quarter of 4000 Hz. The procedure runs already during the drag, not
    // only at the drop.
    Img_FreqMarkerMouseMove(form_, 3, 100, 15);  // 1000 Hz on 400 pixels
    EXPECT_DOUBLE_EQ(FreqMarkerState[3].CurrValue, 1000.0);
    // The held flag keeps the timer from replacing the dragged value with the one its "get"
    // expression gives.
    EXPECT_EQ(FreqMarkerState[3].MarkerHeld, 1);
    ASSERT_EQ(g_markerRuns.size(), 1U);
    EXPECT_DOUBLE_EQ(g_markerRuns[0].x, 1000.0);
    Img_FreqMarkerMouseUp(form_);
    EXPECT_EQ(form_.FreqScale.DraggedMarker, -1);
    EXPECT_EQ(FreqMarkerState[3].MarkerHeld, 0);
    EXPECT_DOUBLE_EQ(FreqMarkerState[3].CurrValue, 1000.0);
    // Both values agree after the drop, so the marker does not jump back to its old 500 Hz.
    EXPECT_DOUBLE_EQ(FreqMarkerState[3].NewValue, 1000.0);
}

TEST_F(FreqScalePopup, TheTimerReadsTheGetExpressionsOfMarkersNotHeld)
{
    DefineMarker(7, "Beacon", "", "1234.5");
    DefineMarker(8, "Held", "", "99");
    FreqMarkerState[7].CurrValue = 0.0;
    FreqMarkerState[8].CurrValue = 5.0;
    // Marker 8 is held as in a drag, so it must keep 5 although its expression gives 99; marker 7
    // is free and takes 1234.5 into both of its values.
    FreqMarkerState[8].MarkerHeld = 1;
    UpdateFrequencyMarkers(form_);
    EXPECT_DOUBLE_EQ(FreqMarkerState[7].CurrValue, 1234.5);
    EXPECT_DOUBLE_EQ(FreqMarkerState[7].NewValue, 1234.5);
    EXPECT_DOUBLE_EQ(FreqMarkerState[8].CurrValue, 5.0);
}

}  // namespace

}  // namespace freq_scale_popup_test
