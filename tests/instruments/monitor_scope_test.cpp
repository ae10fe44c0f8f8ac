// The monitor scopes' picture on a real bitmap: the clipping colour, the trigger start, the
// horizontal magnification limits, short counts, a snapshot shorter than 1024 samples handed
// over by the main loop, and an image wider than the snapshot without a crossing.
#include "instruments/monitor_scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/monitor_scopes.h"
#include "config/user_config.h"
#include "engine/tap_points.h"

namespace monitor_scope_test {

namespace {

constexpr uint32_t kBackground = 0x000000;
constexpr uint32_t kCurve = 0x00FF00;
constexpr uint32_t kClipped = 0x0000FF;

// UConfig outlives a test, so SetUp saves its scope settings and TearDown puts them back. Tests
// draw scope 0 with the trigger off and no option bits unless they change that; Draw paints
// image_, which the colour searches then read.
class MonitorScope : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = UConfig.MonitorScopes;
        T_MonitorScopesConfig& s = UConfig.MonitorScopes;
        s.Trigger[0] = 0;
        s.Options[0] = 0;
        s.BackgndColor[0] = kBackground;
        s.GridColor[0] = 0x808080;
        s.CurveColor[0] = kCurve;
        s.ClippedCurveColor[0] = kClipped;
        scope_.Initialised = true;
    }
    void TearDown() override { UConfig.MonitorScopes = saved_; }

    bool Draw(const std::vector<float>& v, int n, int width = 800, int height = 300)
    {
        return MONSCOPE_DrawScope(&scope_, &image_, width, height, v.data(), 48000.0f, 1.0f, n);
    }
    // Columns that hold a pixel of the colour.
    int ColumnsWith(uint32_t color)
    {
        int n = 0;
        for (int x = 0; x < image_.Width(); ++x) {
            for (int y = 0; y < image_.Height(); ++y) {
                if (image_.Pixel(x, y) == color) {
                    ++n;
                    break;
                }
            }
        }
        return n;
    }
    bool ColumnHas(int x, uint32_t color)
    {
        for (int y = 0; y < image_.Height(); ++y) {
            if (image_.Pixel(x, y) == color) return true;
        }
        return false;
    }
    // Row of a value for range 1 in an image 300 pixels high: 0 lies at row 150, 0.5 at 75 and
    // -0.5 at 225. It does not suit other heights.
    int RowOf(double v) { return static_cast<int>(150 - 150 * v); }

    T_MonitorScopesConfig saved_{};
    T_MonitorScopeState scope_;
    TBitmap image_;
};

TEST_F(MonitorScope, ClippedColourFromTheFirstSampleAboveTheLimit)
{
    std::vector<float> v(1024);
    for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<float>(0.8 * std::sin(2.0 * M_PI * k / 200.0));
    // Ends at 35, as sample 34 reaches about 0.701 and sample 35 about 0.713. The checks below
    // leave out columns 34 and 35, next to the change of colour.
    size_t first = 0;
    while (std::fabs(v[first]) <= 0.707f) ++first;
    ASSERT_TRUE(Draw(v, 1024));
    for (int x = 0; x + 1 < static_cast<int>(first); ++x) EXPECT_FALSE(ColumnHas(x, kClipped)) << x;
    EXPECT_TRUE(ColumnHas(static_cast<int>(first) + 1, kClipped));
    EXPECT_FALSE(ColumnHas(static_cast<int>(first) + 300, kCurve));
}

TEST_F(MonitorScope, TriggerStartsAtTheRisingCrossing)
{
    UConfig.MonitorScopes.Trigger[0] = 1;
    std::vector<float> v(1024, -0.5f);
    for (size_t k = 37; k < v.size(); ++k) v[k] = (k % 100 < 50) ? 0.5f : -0.5f;
    ASSERT_TRUE(Draw(v, 1024));
    // Sample 37 at column 0: samples 37..49 are +0.5, 50..99 -0.5.
    EXPECT_EQ(image_.Pixel(0, RowOf(0.5)), kCurve);
    EXPECT_EQ(image_.Pixel(10, RowOf(0.5)), kCurve);
    // Column 5 is sample 42 here; a trace begun at sample 0 would still be at -0.5 in this column.
    EXPECT_NE(image_.Pixel(5, RowOf(-0.5)), kCurve);
    EXPECT_EQ(image_.Pixel(20, RowOf(-0.5)), kCurve);
}

TEST_F(MonitorScope, HorizontalMagnificationIsLimited)
{
    std::vector<float> v(1024);
    for (size_t k = 0; k < v.size(); ++k) v[k] = (k % 2 == 0) ? 0.5f : -0.5f;
    // The limit puts sample 1 at column 10 and sample 2 at column 20. Without it sample 1 would
    // land at column 20, and the pixel at +0.5 there would be missing.
    scope_.XField = "20";  // 10 pixels per sample
    ASSERT_TRUE(Draw(v, 1024));
    EXPECT_EQ(image_.Pixel(0, RowOf(0.5)), kCurve);
    EXPECT_EQ(image_.Pixel(10, RowOf(-0.5)), kCurve);
    EXPECT_EQ(image_.Pixel(20, RowOf(0.5)), kCurve);
    scope_.XField = "0";  // 0.01 pixels per sample: 1024 samples in about 10 columns
    ASSERT_TRUE(Draw(v, 1024));
    EXPECT_TRUE(ColumnHas(5, kCurve));
    EXPECT_FALSE(ColumnHas(12, kCurve));
    scope_.XField = "abc";  // not a number: 1
    ASSERT_TRUE(Draw(v, 1024));
    EXPECT_EQ(ColumnsWith(kCurve), 799);
}

TEST_F(MonitorScope, FiftySamplesOrFewerKeepThePicture)
{
    std::vector<float> v(1024, 0.25f);
    ASSERT_TRUE(Draw(v, 1024));
    // QImage shares its pixels until one side changes them, so this copy keeps the old picture
    // even if a later call paints into image_.
    const QImage before = image_.Image;
    std::vector<float> other(1024, -0.25f);
    EXPECT_FALSE(Draw(other, 50));
    EXPECT_EQ(image_.Image, before);
    EXPECT_FALSE(MONSCOPE_DrawScope(&scope_, &image_, 800, 300, other.data(), 48000.0f, 0.0f, 1024));
    EXPECT_EQ(image_.Image, before);
}

TEST_F(MonitorScope, WideImageWithoutCrossingStartsAtTheFirstSample)
{
    UConfig.MonitorScopes.Trigger[0] = 1;
    // No sample rises through zero, and the search for a crossing has to stay within the 100
    // samples although the image has 400 columns. A later start would leave fewer than 100 curve
    // columns.
    std::vector<float> v(100, -0.25f);
    ASSERT_TRUE(Draw(v, 100, 400, 200));
    EXPECT_EQ(ColumnsWith(kCurve), 100);
}

// The main loop's hand-over: a 512-sample chunk is drawn as 512 points (not with an older
// chunk's tail), and the snapshot is asked for again.
TEST_F(MonitorScope, ShortSnapshotDrawsItsOwnCount)
{
    // The callbacks capture nothing, so they reach this test's scope and image through statics,
    // which are set anew on each run.
    static T_MonitorScopeState* scope = nullptr;
    static TBitmap* image = nullptr;
    scope = &scope_;
    image = &image_;
    const T_MonitorScopeSink saved = APP_MonitorScopeSinks[0];
    APP_MonitorScopeSinks[0].IsVisible = [] { return true; };
    APP_MonitorScopeSinks[0].Draw = [](const float* samples, float rate, float range, int32_t count) {
        MONSCOPE_DrawScope(scope, image, 800, 300, samples, rate, range, count);
    };
    for (int k = 0; k < 1024; ++k) SOUND_InputMonitor.Samples[k] = k < 512 ? 0.25f : 0.75f;
    SOUND_InputMonitor.Count = 512;
    SOUND_InputMonitor.ValueRange = 1.0f;
    SOUND_InputMonitor.SampleRate = 48000.0f;
    // Stored after the samples and the count, since 0 marks the snapshot as ready to be drawn.
    SOUND_InputMonitor.Request.store(0);
    DrawMonitorScopes();
    EXPECT_EQ(SOUND_InputMonitor.Request.load(), 1);
    EXPECT_EQ(ColumnsWith(kCurve), 512);
    EXPECT_FALSE(ColumnHas(600, kCurve));
    // Has to be undone before the test ends, because the sink draws into members of this fixture,
    // which are gone afterwards.
    APP_MonitorScopeSinks[0] = saved;
    SOUND_InputMonitor.Count = 0;
}

}  // namespace

}  // namespace monitor_scope_test
