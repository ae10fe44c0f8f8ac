// The FFT filter's response graph: its scale functions, the frequency formatter, the curve
// smoother, the spectrum taps, and a few pixels of a painted graph.
#include "engine/fft_filter_graph.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/fft_filter_settings_scope.h"
#include "support/gui_application.h"

namespace fft_filter_graph_test {

namespace {

class FftFilterGraph : public testing::Test {
protected:
    void SetUp() override
    {
        settings_ = std::make_unique<fftf_test::SettingsScope>();
        UConfig.FftLogScale = 1;
        UConfig.FftEditSel = 0;
        FftGraphLevelMin = -100.0;
        FftGraphLevelMax = 0.0;
        FftCaptureInputPending.store(0);
        FftCaptureOutputPending.store(0);
        FftCapturedInputCount = FftCapturedOutputCount = 0;
    }
    void TearDown() override { settings_.reset(); }
    // Filter 0 as a 1-kHz bandpass at 2 kHz, on a graph of 0..4 kHz.
    static T_FftFilterConfig& ApplyBandpass()
    {
        T_FftFilterConfig& s = UConfig.FftFilters.Filter[0];
        s.FilterFftSize = 1024;
        s.FftFilterType = CFG_FFTF_TYPE_BANDPASS;
        s.FftFilterFC = 2000.0;
        s.FftFilterBW = 1000.0;
        s.FftFilterSW = 0.0;
        s.FftFilterOptions = 0;
        FFTFILT_ApplyConfig();
        UConfig.FftGraphFmin = 0.0;
        UConfig.FftGraphFmax = 4000.0;
        return s;
    }
    std::unique_ptr<fftf_test::SettingsScope> settings_;
};

TEST_F(FftFilterGraph, LevelsMapToRows)
{
    FftGraphHeight = 130;
    FftGraphMargin = 30;
    EXPECT_EQ(FFTFILT_LevelToY(-100.0, 0), 99);  // the last plot row
    EXPECT_EQ(FFTFILT_LevelToY(0.0, 0), 0);
    EXPECT_EQ(FFTFILT_LevelToY(-50.0, 0), 50);
    EXPECT_EQ(FFTFILT_LevelToY(1.0, 1), 0);       // amplitude 1 is 0 dB
    EXPECT_EQ(FFTFILT_LevelToY(0.01, 5), 20);     // power 0.01 is -20 dB
    EXPECT_EQ(FFTFILT_LevelToY(0.0, 1), 99);      // -200 dB, at the bottom
    EXPECT_EQ(FFTFILT_LevelToY(-300.0, 0), 99);
    UConfig.FftLogScale = 0;
    EXPECT_EQ(FFTFILT_LevelToY(0.5, 1), 50);
    EXPECT_EQ(FFTFILT_LevelToY(1.0, 1), 0);
    FftGraphLevelMin = 0.0;
    EXPECT_EQ(FFTFILT_LevelToY(0.5, 1), 0);  // an empty level range
}

TEST_F(FftFilterGraph, GridStepsAndFrequencyTexts)
{
    EXPECT_EQ(FFTFILT_NiceGridStep(100.0, 20), 5.0);
    EXPECT_EQ(FFTFILT_NiceGridStep(1000.0, 9), 250.0);
    EXPECT_EQ(FFTFILT_NiceGridStep(3.0, 3), 1.0);
    EXPECT_EQ(FFTFILT_NiceGridStep(1e12, 1), 10000000.0);
    FftGraphHzPerPoint = 0.01;
    EXPECT_EQ(FFTFILT_FormatFrequency(1.234), "1.234");
    FftGraphHzPerPoint = 0.1;
    EXPECT_EQ(FFTFILT_FormatFrequency(1.234), "1.23");
    FftGraphHzPerPoint = 1.0;
    EXPECT_EQ(FFTFILT_FormatFrequency(1.234), "1.2");
    FftGraphHzPerPoint = 10.0;
    EXPECT_EQ(FFTFILT_FormatFrequency(1.0), "1");
}

TEST_F(FftFilterGraph, SmoothingACurve)
{
    float src[3] = {1, 2, 3};
    float dst[3] = {7, 7, 7};
    EXPECT_EQ(FFTFILT_SmoothCurve(src, dst, 0, 2, 0.1, 0.1), 0);
    EXPECT_EQ(dst[0], 7.0f);
    EXPECT_EQ(FFTFILT_SmoothCurve(nullptr, dst, 0, 10, 0.1, 0.1), 0);
    // A constant stays constant; a step becomes a slope that keeps its ends.
    std::vector<float> flat(100, 0.75f), out(100, 0.0f);
    ASSERT_EQ(FFTFILT_SmoothCurve(flat.data(), out.data(), 0, 99, 0.1, 0.05), 1);
    for (float v : out) ASSERT_NEAR(v, 0.75f, 1e-5f);
    std::vector<float> step(200, 0.0f);
    for (int i = 100; i < 200; ++i) step[i] = 1.0f;
    ASSERT_EQ(FFTFILT_SmoothCurve(step.data(), out.data(), 50, 149, 0.2, 0.05), 1);
    EXPECT_NEAR(out[0], 0.0f, 0.05f);
    EXPECT_NEAR(out[99], 1.0f, 0.05f);
    EXPECT_GT(out[52], 0.1f);  // around the step at point 50
    EXPECT_LT(out[48], 0.9f);
}

TEST_F(FftFilterGraph, TapsHandOverOneCaptureAtATime)
{
    // A complex filter of 262,144 bins hands at most 131,073 magnitudes to the graph.
    const int bins = 262144;
    std::vector<float> re(bins, 0.0f), im(bins, 0.0f);
    re[5] = 3.0f;
    im[5] = 4.0f;
    FFTFILT_CaptureInputSpectrum(re.data(), im.data(), bins, 1.0f);
    EXPECT_EQ(FftCapturedInputCount, 131073);
    EXPECT_EQ(FftCaptureInputPending.load(), 131073);
    EXPECT_FLOAT_EQ(FftCapturedInput[5], 5.0f / (bins * 0.5f));
    // While a capture waits, the next spectrum is dropped.
    re[5] = 0.0f;
    FFTFILT_CaptureInputSpectrum(re.data(), im.data(), 100, 1.0f);
    EXPECT_EQ(FftCapturedInputCount, 131073);
    EXPECT_FLOAT_EQ(FftCapturedInput[5], 5.0f / (bins * 0.5f));
    FftCaptureInputPending.store(0);
    FFTFILT_CaptureOutputSpectrum(re.data(), im.data(), 100, 2.0f);
    EXPECT_EQ(FftCapturedOutputCount, 100);
    EXPECT_FLOAT_EQ(FftCapturedOutput[5], 4.0f / 100.0f);
}

// The painter draws from its own copy of a capture: once it has taken a capture, the sound
// thread may write the next one into the shared array, and a redraw meanwhile must not draw that
// half-written array.
TEST_F(FftFilterGraph, ARedrawDrawsTheTakenCaptureNotTheArrayTheSoundThreadRefills)
{
    ApplyBandpass();
    UConfig.FftFilters.DisplayOptions = CFG_FFTF_SHOW_INPUT_SPECTRUM;
    // A flat input spectrum at full scale: 0 dB, the top row.
    const int bins = 512;
    std::vector<float> re(bins, bins * 0.5f), im(bins, 0.0f);
    FFTFILT_CaptureInputSpectrum(re.data(), im.data(), bins, 1.0f);
    const QRgb curve = qRgb(0, 128, 0);
    const auto rowsWithCurve = [&](const QImage& image) {
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(100, y) == curve) rows.push_back(y);
        }
        return rows;
    };
    QImage image(400, 200, QImage::Format_RGB32);
    FFTFILT_DrawResponseGraph(&image, 0);
    EXPECT_EQ(FftCaptureInputPending.load(), 0);  // taken: the sound thread may capture again
    const std::vector<int> first = rowsWithCurve(image);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), 0);
    // The sound thread is half-way through its next capture (-60 dB) when the window redraws.
    for (int i = 0; i < bins / 2; ++i) FftCapturedInput[i] = 0.001f;
    image.fill(Qt::red);
    FFTFILT_DrawResponseGraph(&image, 0);
    EXPECT_EQ(rowsWithCurve(image), first);
}

TEST_F(FftFilterGraph, DisplayedChannelAndScale)
{
    FftFilterPluginGridRefresh.store(0);
    FftFilterDisplayedChannel = 0;
    EXPECT_EQ(FFTFILT_SetDisplayedChannel(1), 0);
    EXPECT_EQ(FftFilterPluginGridRefresh.exchange(0), 1);
    EXPECT_EQ(FFTFILT_SetDisplayedChannel(1), 1);
    EXPECT_EQ(FftFilterPluginGridRefresh.load(), 0);
    EXPECT_EQ(FFTFILT_GetDisplayedResponse(), &FftFilterResponses[1]);
    FftFilterDisplayedChannel = 7;
    EXPECT_EQ(FFTFILT_GetDisplayedResponse(), &FftFilterResponses[1]);
    FftFilterDisplayedChannel = 0;
    FftFilterResponses[0].Options = FFTF_OPT_IQ_OUTPUT;
    FftFilterResponses[0].FftSize = 1024;
    FFTFILT_ResetGraphRange();
    EXPECT_TRUE(FftGraphComplex);
    EXPECT_DOUBLE_EQ(FftGraphHzPerPoint, 8000.0 / 1024);
    EXPECT_DOUBLE_EQ(UConfig.FftGraphFmin, -4000.0);
    EXPECT_DOUBLE_EQ(UConfig.FftGraphFmax, 4000.0);
    EXPECT_DOUBLE_EQ(FFTFILT_GetHalfSampleRate(), 4000.0);
    EXPECT_DOUBLE_EQ(FFTFILT_GetResponseStartFreq(&FftFilterResponses[0]), -4000.0);
}

TEST_F(FftFilterGraph, APaintedBandpass)
{
    T_FftFilterConfig& s = ApplyBandpass();
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    FFTFILT_DrawResponseGraph(&image, 0);
    ASSERT_EQ(FftGraphWidth, 400);
    ASSERT_GT(FftGraphMargin, 0);
    const int plotBottom = 200 - FftGraphMargin - 1;
    // 10 Hz per pixel: the passband 1500..2500 Hz is x 150..250, at 0 dB (row 0);
    // outside it the curve lies on the bottom row of the plot.
    EXPECT_EQ(image.pixel(200, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(60, plotBottom), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(330, plotBottom), qRgb(0, 0, 0));
    // The background is white where nothing is drawn (no red left anywhere).
    EXPECT_EQ(image.pixel(203, 20), qRgb(255, 255, 255));
    for (int y = 0; y < 200; y += 7) {
        for (int x = 0; x < 400; x += 7) ASSERT_NE(image.pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;
    }
    // The dark option paints white on black.
    s.FftFilterOptions = 0x40000;
    FFTFILT_DrawResponseGraph(&image, 0);
    EXPECT_EQ(image.pixel(200, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(203, 20), qRgb(0, 0, 0));
    // Too small an image, or no level range, is left alone.
    QImage tiny(10, 100, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    FFTFILT_DrawResponseGraph(&tiny, 0);
    EXPECT_EQ(tiny.pixel(5, 5), qRgb(255, 0, 0));
}

}  // namespace

}  // namespace fft_filter_graph_test
