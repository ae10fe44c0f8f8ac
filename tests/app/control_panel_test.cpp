// The "Freq" tab's scroll and zoom buttons on ranges near and at the display's limits, the
// amplitude buttons, the buffer overview's zoom buttons, paging and dragging, the panel commands
// and the locked window size.
#include <gtest/gtest.h>

#include <memory>

#include "app/control_panel.h"
#include "app/start_stop_menu.h"
#include "app_test_support.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/spectrum_buffer.h"
#include "display/spectrum_buffer_preview.h"
#include "dsp/spectrum_record.h"

namespace control_panel_test {

namespace {

// One table row: the range before the click, the limits it must stay inside, and the range
// expected afterwards. The scroll call takes no bin width, so that field counts only in the zoom
// rows.
struct RangeCase {
    const char* what;
    double min, max;   // the range before
    double lo, hi;     // displayable limits
    double binWidth;
    // The scroll values -1 and 1 are handed on as the direction itself. 2 and 3 only choose the
    // zoom flag, and anything other than -1, 1 and 2 ends up as a zoom out.
    int op;            // -1 scroll left, 1 scroll right, 2 zoom in, 3 zoom out
    double newMin, newMax;
};

class FreqButtons : public testing::TestWithParam<RangeCase> {};

TEST_P(FreqButtons, MoveAndClampTheRange)
{
    const RangeCase& c = GetParam();
    T_FreqRange r{c.min, c.max};
    if (c.op == -1 || c.op == 1) {
        r = ScrollFreqRange(r, c.lo, c.hi, c.op);
    } else {
        r = ZoomFreqRange(r, c.lo, c.hi, c.binWidth, c.op == 2);
    }
    // Each check prints the row's own description, because the generated test names only number
    // the rows.
    EXPECT_DOUBLE_EQ(r.Min, c.newMin) << c.what;
    EXPECT_DOUBLE_EQ(r.Max, c.newMax) << c.what;
}

// A scroll moves by half the width and keeps that width at a limit: 300..2300 would go to
// -700..1300 and is set to 0..2000 instead. A zoom out cuts off only the edge that passes a limit:
// 500..2500 would become -500..3500 and ends as 0..3500. In the coarse row, 30 Hz at 3 Hz per bin
// is already 10 bins, so zooming in changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, FreqButtons,
    testing::Values(
        RangeCase{"left, far from the limit", 2000, 4000, 0, 24000, 1, -1, 1000, 3000},
        RangeCase{"left at the lower limit moves nothing", 0, 2000, 0, 24000, 1, -1, 0, 2000},
        RangeCase{"left near the limit stops at it", 300, 2300, 0, 24000, 1, -1, 0, 2000},
        RangeCase{"right, far from the limit", 2000, 4000, 0, 24000, 1, 1, 3000, 5000},
        RangeCase{"right at the upper limit moves nothing", 22000, 24000, 0, 24000, 1, 1, 22000, 24000},
        RangeCase{"right near the limit stops at it", 21500, 23500, 0, 24000, 1, 1, 22000, 24000},
        RangeCase{"zoom in halves around the middle", 1000, 5000, 0, 24000, 1, 2, 2000, 4000},
        // 16 bins halved to 8: 10 bins around the middle (1008).
        RangeCase{"zoom in below 20 bins keeps 10", 1000, 1016, 0, 24000, 1, 2, 1003, 1013},
        RangeCase{"zoom in with a coarse bin", 1000, 1030, 0, 24000, 3.0, 2, 1000, 1030},
        RangeCase{"zoom out doubles around the middle", 2000, 4000, 0, 24000, 1, 3, 1000, 5000},
        RangeCase{"zoom out clamps the low edge alone", 500, 2500, 0, 24000, 1, 3, 0, 3500},
        RangeCase{"zoom out clamps the high edge alone", 22000, 23800, 0, 24000, 1, 3, 21100, 24000},
        RangeCase{"zoom out clamps both edges", 100, 23900, 0, 24000, 1, 3, 0, 24000}));

// The button handlers work on globals: the configuration, the overview object and the waterfall's
// scroll offset. The fixture therefore saves the configuration and puts zoom and offsets back to
// their start both before and after each test, so that no test depends on which one ran earlier.
class ControlPanel : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Taken after the base class has set up and restored before it tears down, so the copy
        // includes whatever the base class put into the configuration.
        saved_ = std::make_unique<T_UConfig>(UConfig);
        SpectrumBufferPreview.SetZoom(1);
        SpectrumBufferPreview.SetScrollOffset(0);
        TimeScrollOffset = 0;
    }
    void TearDown() override
    {
        UConfig = *saved_;
        // A count left above zero would make a locked window resizable in the next test and would
        // upset the checks on the count itself.
        GuiBusyCount = 0;
        SpectrumBufferPreview.SetZoom(1);
        SpectrumBufferPreview.SetScrollOffset(0);
        TimeScrollOffset = 0;
        AppTest::TearDown();
    }
    // A buffer of 4,000 spectra holding 500, under a 400-pixel overview (ten spectra per
    // column) of a waterfall showing 100 lines.
    void ShowOverview(CSpectrumBuffer& buffer)
    {
        ASSERT_TRUE(buffer.Init(64u << 20, nullptr, SPECTRUM_TYPE_REAL, 64, 0, false));
        // The column arithmetic of the dragging tests rests on this capacity: 4,000 spectra over
        // 400 pixels make ten per column. If Init chose another size, the helper stops here
        // instead of letting later numbers fail without explanation.
        ASSERT_EQ(buffer.GetCapacity(), 4000);
        for (int i = 0; i < 500; ++i) {
            T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 64);
            s->dblBinWidth_Hz = 10.0;
            s->dblUnixTime = 1.0e9 + i;
            buffer.AppendSpectrum(s);
            // The test frees each spectrum as soon as it is appended, so it counts on the buffer
            // not needing the caller's object afterwards.
            DeleteSpectrum(&s);
        }
        form_.TimescaleImage = QImage(400, 16, QImage::Format_RGB32);
        // The overview is a global that is handed the addresses of a test's local buffer and of
        // the form's image. Each test that calls this helper must detach it again with
        // Init(nullptr) before the buffer goes away.
        ASSERT_TRUE(SpectrumBufferPreview.Init(&buffer, &form_.TimescaleImage, 100));
        SpectrumBufferPreview.PrepareUpdate(3);
    }
    std::unique_ptr<T_UConfig> saved_;
};

TEST_F(ControlPanel, ScrollButtonsStopAtTheDisplayLimits)
{
    form_.SelectedDisplaySection = 0;
    double lo = 0.0, hi = 0.0;
    SPECDISP_GetFrequencyLimits(0, 0, &lo, &hi, 1);
    // The display must be more than 1,000 Hz wide, or the ranges set below would not fit between
    // its limits.
    ASSERT_LT(lo + 1000.0, hi);
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[0];
    s.OnePixelPerBin = 0;
    s.FreqMin = lo;
    s.FreqMax = lo + 1000.0;
    Btn_ScrollLeftClick(form_);
    EXPECT_DOUBLE_EQ(s.FreqMin, lo);
    EXPECT_DOUBLE_EQ(s.FreqMax, lo + 1000.0);
    // Half of the 1,000 Hz width would be a step of 500, but only 200 Hz are left above the range.
    // It moves by those 200 and keeps its width.
    s.FreqMin = hi - 1200.0;
    s.FreqMax = hi - 200.0;
    Btn_ScrollRightClick(form_);
    EXPECT_DOUBLE_EQ(s.FreqMin, hi - 1000.0);
    EXPECT_DOUBLE_EQ(s.FreqMax, hi);
    // The fields show the new range.
    EXPECT_FALSE(form_.Ed_DispFc.Text.empty());
}

// The range starts 12 bins wide. Halving would leave 6, so the zoom in stops at 10 bins around the
// same middle, and the zoom out then doubles those to 20.
TEST_F(ControlPanel, ZoomButtonsKeepTenBinsInTheSelectedSection)
{
    form_.SelectedDisplaySection = 1;
    UConfig.Analyser[0].Channel[1].NrOfSamples = 4096;
    UConfig.Analyser[0].Channel[1].RateDivisor = 1;
    // The bin width is asked of the configuration code, with the second channel's FFT settings
    // fixed just above, so the test holds at whatever sample rate is configured.
    const double bin = CFG_GetFftBinWidth(CFG_GetDecimatedInputSampleRate(), UConfig.Analyser[0].Channel, 1);
    ASSERT_GT(bin, 0.0);
    double lo = 0.0, hi = 0.0;
    SPECDISP_GetFrequencyLimits(0, 1, &lo, &hi, 1);
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[1];
    s.OnePixelPerBin = 0;
    const double middle = (lo + hi) / 2.0;
    s.FreqMin = middle - 6.0 * bin;
    s.FreqMax = middle + 6.0 * bin;
    // A copy of the section that is not selected, to show that the zoom in leaves it alone.
    const T_DisplayChannelConfig other = UConfig.Display[0].Section[0];
    Btn_ZoomInFreqClick(form_);
    // The edges are large frequencies with a small difference, so the rounding error grows with
    // the frequency; the tolerance is therefore a fraction of the upper limit.
    EXPECT_NEAR(s.FreqMax - s.FreqMin, 10.0 * bin, 1e-9 * hi);
    EXPECT_NEAR((s.FreqMin + s.FreqMax) / 2.0, middle, 1e-9 * hi);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].FreqMin, other.FreqMin);
    Btn_ZoomOutFreqClick(form_);
    EXPECT_NEAR(s.FreqMax - s.FreqMin, 20.0 * bin, 1e-9 * hi);
}

// The range is 80 wide, so one click moves it by 20: up from -100..-20 to -80..0, then two clicks
// down to -120..-40. No clamping is expected on the way.
TEST_F(ControlPanel, AmplitudeButtonsMoveAQuarterOfTheRange)
{
    form_.SelectedDisplaySection = 0;
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[0];
    s.AmplMin = -100.0;
    s.AmplMax = -20.0;
    Btn_MoveUpClick(form_);
    EXPECT_DOUBLE_EQ(s.AmplMin, -80.0);
    EXPECT_DOUBLE_EQ(s.AmplMax, 0.0);
    Btn_MoveDownClick(form_);
    Btn_MoveDownClick(form_);
    EXPECT_DOUBLE_EQ(s.AmplMin, -120.0);
    EXPECT_DOUBLE_EQ(s.AmplMax, -40.0);
}

TEST_F(ControlPanel, OverviewZoomButtonsAtTheirEnds)
{
    int calls = 0;
    // The hook must run while the GUI is marked busy, so the check sits inside it. The counter
    // shows at the end that each of the four clicks reached it.
    form_.Hooks.EnableOverviewZoomButtons = [&](bool, bool) { ++calls; EXPECT_GT(GuiBusyCount, 0); };
    // Doubling 512 would give 1024, but the zoom stops at 1000. The way back therefore halves 1000
    // to 500 and does not return to 512.
    SpectrumBufferPreview.SetZoom(512);
    Btn_ZoomInClick(form_);
    EXPECT_EQ(SpectrumBufferPreview.GetZoom(), 1000);
    EXPECT_FALSE(form_.OverviewZoomInEnabled);
    EXPECT_TRUE(form_.OverviewZoomOutEnabled);
    Btn_ZoomOutClick(form_);
    EXPECT_EQ(SpectrumBufferPreview.GetZoom(), 500);
    EXPECT_TRUE(form_.OverviewZoomInEnabled);
    EXPECT_TRUE(form_.OverviewZoomOutEnabled);
    SpectrumBufferPreview.SetZoom(2);
    Btn_ZoomOutClick(form_);
    EXPECT_EQ(SpectrumBufferPreview.GetZoom(), 1);
    EXPECT_TRUE(form_.OverviewZoomInEnabled);
    EXPECT_FALSE(form_.OverviewZoomOutEnabled);
    // Already at the lowest zoom: the value stays 1, yet the buttons are still refreshed, which
    // makes this the fourth call.
    Btn_ZoomOutClick(form_);
    EXPECT_EQ(SpectrumBufferPreview.GetZoom(), 1);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(GuiBusyCount, 0);
}

TEST_F(ControlPanel, PagingByScreensNeverPassesTheNewestSpectra)
{
    UConfig.Display[0].SpectrumOrient = 0;
    // With this orientation a page is the waterfall's height, here 150 lines, and not its width of
    // 640. Two steps back give 300, one forward leaves 150, and the last of the two further steps
    // finds the offset at 0 already.
    form_.Hooks.GetWaterfallSize = [](int* w, int* h) { *w = 640; *h = 150; };
    Btn_FastFwdClick(form_);
    EXPECT_EQ(SpectrumBufferPreview.GetScrollOffset(), 0);
    EXPECT_EQ(TimeScrollOffset, 0);
    Btn_FastRewndClick(form_);
    Btn_FastRewndClick(form_);
    EXPECT_EQ(SpectrumBufferPreview.GetScrollOffset(), 300);
    EXPECT_EQ(TimeScrollOffset, 300);
    Btn_FastFwdClick(form_);
    EXPECT_EQ(TimeScrollOffset, 150);
    Btn_FastFwdClick(form_);
    Btn_FastFwdClick(form_);
    EXPECT_EQ(TimeScrollOffset, 0);
}

TEST_F(ControlPanel, DraggingTheOverviewMovesItsViewAlongTheBuffer)
{
    CSpectrumBuffer buffer;
    // An ASSERT that fails inside the helper only leaves the helper. This wrapper ends the test as
    // well, so it never goes on with a buffer that is only half set up.
    ASSERT_NO_FATAL_FAILURE(ShowOverview(buffer));
    const uint64_t latest = buffer.GetLatestSpectrumIndex();

    Img_TimescaleMouseMove(form_, 50);  // no button held: nothing
    EXPECT_EQ(SpectrumBufferPreview.GetRightEdgeIndex(), latest);
    // Five columns to the right of the press point at ten spectra each put the right edge 50
    // spectra back. Moving to column 13 leaves three columns, so 30.
    Img_TimescaleMouseDown(form_, 10);
    Img_TimescaleMouseMove(form_, 15);
    EXPECT_EQ(SpectrumBufferPreview.GetRightEdgeIndex(), latest - 50);
    Img_TimescaleMouseMove(form_, 13);
    EXPECT_EQ(SpectrumBufferPreview.GetRightEdgeIndex(), latest - 30);
    EXPECT_EQ(TimeScrollOffset, SpectrumBufferPreview.GetScrollOffset()) << "the waterfall follows the overview's offset";
    Img_TimescaleMouseUp(form_);
    Img_TimescaleMouseMove(form_, 40);
    EXPECT_EQ(SpectrumBufferPreview.GetRightEdgeIndex(), latest - 30);
    // Detach first, then free: the overview was given this buffer's address and outlives the test.
    SpectrumBufferPreview.Init(nullptr);
    buffer.FreeAll();
}

// Dragging the view marker scrolls the waterfall back: the marker's right edge stays where the
// mouse holds it, and dragging it past the right end returns to the live end.
TEST_F(ControlPanel, DraggingTheMarkerScrollsTheWaterfall)
{
    CSpectrumBuffer buffer;
    ASSERT_NO_FATAL_FAILURE(ShowOverview(buffer));
    const uint64_t latest = buffer.GetLatestSpectrumIndex();
    SpectrumBufferPreview.UpdateMarker();
    // Held by reference, so the check after the move reads the marker's new place, while `right`
    // keeps the edge it had before the drag.
    const T_PreviewMarker& marker = SpectrumBufferPreview.GetMarker();
    // The press lands four columns in from the marker's left edge, so the marker must be wide
    // enough to be hit there; otherwise the drag would not take hold of it.
    ASSERT_GE(marker.Width, 4);
    const int right = marker.Left + marker.Width;

    Img_TimescaleMouseDown(form_, marker.Left + 4);
    Img_TimescaleMouseMove(form_, marker.Left + 4 - 12);  // twelve columns older
    // The offset is ten spectra for each column between the marker's right edge and the end of the
    // image. Had the edge been at column 400, moving it by 12 would give 4000 * 12 / 400 = 120.
    EXPECT_EQ(SpectrumBufferPreview.GetScrollOffset(), 4000 * (400 - (right - 12)) / 400);
    EXPECT_EQ(TimeScrollOffset, SpectrumBufferPreview.GetScrollOffset());
    EXPECT_EQ(marker.Left + marker.Width, right - 12) << "the marker stays under the mouse";
    EXPECT_EQ(SpectrumBufferPreview.GetRightEdgeIndex(), latest) << "the overview itself does not move";
    // Column 500 lies beyond the 400-pixel image. The offset stops at 0 and the drag goes on, as
    // the next move shows by scrolling back again.
    Img_TimescaleMouseMove(form_, 500);
    EXPECT_EQ(SpectrumBufferPreview.GetScrollOffset(), 0);
    EXPECT_EQ(TimeScrollOffset, 0);
    Img_TimescaleMouseMove(form_, 300);
    const int offset = TimeScrollOffset;
    EXPECT_GT(offset, 0);
    Img_TimescaleMouseUp(form_);
    Img_TimescaleMouseMove(form_, 200);
    EXPECT_EQ(TimeScrollOffset, offset);
    SpectrumBufferPreview.Init(nullptr);
    buffer.FreeAll();
}

// The hooks keep the panels' state in two local flags, so no window is needed. The menu commands
// must read that state and ask for its opposite.
TEST_F(ControlPanel, PanelCommandsShowHideAndAskForALayout)
{
    bool left = true, bottom = true;
    form_.Hooks.ShowLeftControls = [&](bool show) { left = show; };
    form_.Hooks.IsLeftControlsVisible = [&] { return left; };
    form_.Hooks.ShowBottomPanel = [&](bool show) { bottom = show; };
    form_.Hooks.IsBottomPanelVisible = [&] { return bottom; };
    Menu_ViewLeftControlsClick(form_);
    EXPECT_FALSE(left);
    // The request is still set when the handler returns, so the new layout is left to be done
    // afterwards.
    EXPECT_EQ(form_.ResizePending, 1);
    Menu_ViewLeftControlsClick(form_);
    EXPECT_TRUE(left);
    Pnl_ControlsDblClick(form_);
    EXPECT_FALSE(left);
    Menu_ViewBottomControlsClick(form_);
    EXPECT_FALSE(bottom);
    Menu_ViewBottomControlsClick(form_);
    EXPECT_TRUE(bottom);
    Btn_CloseCtrlBarClick(form_);
    EXPECT_FALSE(bottom);
    // Shown again by hand, because a close command proves something only when it starts from a
    // visible panel.
    bottom = true;
    Pop_CloseBottomControlsClick(form_);
    EXPECT_FALSE(bottom);
    UConfig.HideBorderAndMenus = 0;
    MI_BorderAndMenusVisibleClick(form_);
    EXPECT_EQ(UConfig.HideBorderAndMenus, 1);
    EXPECT_EQ(MainWindowMenusHidden, 1);
}

TEST_F(ControlPanel, LockedWindowResizesOnlyForTheProgramsLayout)
{
    UConfig.LockWindows = 0;
    EXPECT_TRUE(FormCanResize(form_));
    MI_LockWindowsClick(form_);
    EXPECT_EQ(UConfig.LockWindows, 1);
    EXPECT_FALSE(FormCanResize(form_));
    // A raised busy count marks a size change as the program's own, which the lock lets through.
    // Lowering it makes the lock count again, so the two calls have to stay paired.
    APP_RaiseGuiBusy();
    EXPECT_TRUE(FormCanResize(form_));
    APP_LowerGuiBusy();
    MI_LockWindowsClick(form_);
    EXPECT_TRUE(FormCanResize(form_));
}

// 130 gives a width between the bounds; 20 and 2000 reach them, at 8 and 80.
TEST_F(ControlPanel, StatusTextWidthFollowsThePanel)
{
    Pnl_ControlsResize(form_, 130);
    EXPECT_EQ(form_.StatusTextWidth, 20);
    Pnl_ControlsResize(form_, 20);
    EXPECT_EQ(form_.StatusTextWidth, 8);
    Pnl_ControlsResize(form_, 2000);
    EXPECT_EQ(form_.StatusTextWidth, 80);
}

}  // namespace

}  // namespace control_panel_test
