// The spectrum graph: curves at their pixels, staircases, peak hold, cursors, grids; and a
// picture of graph, frequency scale and waterfall from synthetic spectra.
#include "display/spectrum_graph.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "analysis/long_term_average.h"
#include "config/user_config.h"
#include "display/display_averaging.h"
#include "display/reference_spectrum.h"
#include "display/frequency_scale.h"
#include "display/waterfall_annotations.h"
#include "display/waterfall_painter.h"
#include "display_test_support.h"
#include "support/test_support.h"

namespace spectrum_graph_test {

namespace {

using display_test::MakeSpectrum;
using display_test::SetPlainDisplay;

struct SpectrumDeleter {
    void operator()(T_SPECTRUM* s) const { DeleteSpectrum(&s); }
};
using SpectrumPtr = std::unique_ptr<T_SPECTRUM, SpectrumDeleter>;

class SpectrumGraph : public testing::Test {
  protected:
    void SetUp() override
    {
        SetPlainDisplay();
        D().Section[0].FreqMax = 998.0;  // pixel i shows bin i of 2-Hz bins
        MainFormDisplay.BlockGraphRepaints = 0;
        SPECDISP_ResetPeakHold();
    }
    void TearDown() override { SPECDISP_FreeAveragingBuffers(); }
    T_DisplayConfig& D() { return UConfig.Display[0]; }
};

TEST_F(SpectrumGraph, CurvePassesThroughThePeakPixel)
{
    SpectrumPtr s(MakeSpectrum(600, 2.0, -90.0f, {{100, -10.0f}}));
    QImage graph(500, 201, QImage::Format_RGB32);
    SPECDISP_DrawSpectrumGraph(&MainFormDisplay, &graph, s.get(), nullptr, nullptr, nullptr);
    // -10 dB of -100..0 over rows 0..200: row 20; the floor at row 180.
    EXPECT_EQ(graph.pixel(100, 20), qRgb(0, 0, 0));
    EXPECT_EQ(graph.pixel(300, 180), qRgb(0, 0, 0));
    EXPECT_EQ(graph.pixel(300, 100), qRgb(255, 255, 255));
    EXPECT_EQ(DisplayUpdateRequests[SPECDISP_REQ_SPECTRUM_GRAPH], 0);
    // Zoomed in to four pixels per bin (250 Hz over 500 pixels): a staircase, the level held
    // over the bin's pixels 98..101.
    D().Section[0].FreqMax = 250.0;
    SpectrumPtr z(MakeSpectrum(600, 2.0, -90.0f, {{25, -10.0f}}));
    SPECDISP_DrawSpectrumGraph(&MainFormDisplay, &graph, z.get(), nullptr, nullptr, nullptr);
    for (int x = 98; x <= 101; ++x) EXPECT_EQ(graph.pixel(x, 20), qRgb(0, 0, 0)) << x;
    // Blocked repaints leave the bitmap alone.
    graph.fill(Qt::green);
    MainFormDisplay.BlockGraphRepaints = 1;
    SPECDISP_DrawSpectrumGraph(&MainFormDisplay, &graph, s.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(graph.pixel(0, 0), qRgb(0, 255, 0));
}

TEST_F(SpectrumGraph, PeakHoldKeepsAnEarlierPeakForItsWindow)
{
    D().DrawingOptions = CFG_DRAW_PEAK_HOLD;
    D().PeakInterval = 0.3;  // three lines of 0.1 s
    SpectrumPtr peak(MakeSpectrum(600, 2.0, -90.0f, {{200, -20.0f}}));
    SpectrumPtr quiet(MakeSpectrum(600, 2.0, -90.0f, {}));
    SPECDISP_UpdatePeakHold(0, peak.get());
    SPECDISP_UpdatePeakHold(0, quiet.get());
    QImage graph(500, 201, QImage::Format_RGB32);
    SPECDISP_DrawSpectrumGraph(&MainFormDisplay, &graph, quiet.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(graph.pixel(200, 40), qRgb(255, 0, 0));  // the peak-hold pen (red)
    // Window of 3: the counter restarts after three spectra; the shown peak covers one to two
    // windows, so after five quiet spectra it is gone.
    for (int i = 0; i < 5; ++i) SPECDISP_UpdatePeakHold(0, quiet.get());
    EXPECT_LT(SpectrumFloats(PeakHoldSpectra[0][0])[200], -80.0f);
    // A peak interval shorter than the line interval restarts every spectrum.
    D().PeakInterval = 0.05;
    SPECDISP_UpdatePeakHold(0, peak.get());
    SPECDISP_UpdatePeakHold(0, quiet.get());
    EXPECT_LT(SpectrumFloats(PeakHoldSpectra[0][1])[200], -80.0f);
}

TEST_F(SpectrumGraph, CursorsAndGrids)
{
    UConfig.ReadCursorMode = 1;
    MainFormDisplay.Cursors[0] = T_DisplayCursor{-50.0, 499.0, 0.0};
    D().AmplitudeGrid = 1;
    D().FrequencyGrid = 1;
    SpectrumPtr s(MakeSpectrum(600, 2.0, -95.0f, {}));
    QImage graph(500, 201, QImage::Format_RGB32);
    SPECDISP_DrawSpectrumGraph(&MainFormDisplay, &graph, s.get(), nullptr, nullptr, nullptr);
    // Cursor 1: a red cross of half-length 4 at 499 Hz (pixel 250) and -50 dB (row 100).
    EXPECT_EQ(graph.pixel(254, 100), qRgb(255, 0, 0));
    EXPECT_EQ(graph.pixel(250, 96), qRgb(255, 0, 0));
    // Grid lines in the grid colour: -50 dB is a grid value.
    EXPECT_EQ(graph.pixel(20, 100), qRgb(0x80, 0x80, 0x80));
}

// The long-term average shown after the reference is taken off: every repaint until the next
// spectrum draws the same curve, and the published average keeps its own values.
TEST_F(SpectrumGraph, ReferenceIsTakenOffTheLongTermAverageOncePerRepaint)
{
    const T_SpectrumRefConfig savedRef = UConfig.SpectrumRef;
    T_SPECTRUM* const savedReference = ReferenceSpectrum;
    T_SPECTRUM* const savedAverage = CLI_LongTermAverageSpectra[0];
    const int32_t savedPublished = CLI_LongTermAverages[0].Published;
    SpectrumPtr reference(MakeSpectrum(600, 2.0, 10.0f, {}));
    SpectrumPtr average(MakeSpectrum(600, 2.0, -40.0f, {}));
    ReferenceSpectrum = reference.get();
    CLI_LongTermAverageSpectra[0] = average.get();
    CLI_LongTermAverages[0].Published = 1;
    UConfig.SpectrumRef.Subtract = 1;
    UConfig.SpectrumRef.Visible = 0;
    D().DrawingOptions = CFG_DRAW_LONG_TERM_AVERAGE;
    D().SpectrumPenColor[4] = 0x00FF00;  // green
    SpectrumPtr s(MakeSpectrum(600, 2.0, -95.0f, {}));
    QImage graph(500, 201, QImage::Format_RGB32);
    for (int repaint = 0; repaint < 3; ++repaint) {
        SPECDISP_DrawSpectrumGraph(&MainFormDisplay, &graph, s.get(), nullptr, nullptr, nullptr);
        // -40 dB less the reference's 10 dB: -50 dB, row 100 of -100..0 over rows 0..200.
        EXPECT_EQ(graph.pixel(300, 100), qRgb(0, 255, 0)) << repaint;
        EXPECT_NE(graph.pixel(300, 120), qRgb(0, 255, 0)) << repaint;
        EXPECT_FLOAT_EQ(SpectrumFloats(average.get())[300], -40.0f) << repaint;
    }
    ReferenceSpectrum = savedReference;
    CLI_LongTermAverageSpectra[0] = savedAverage;
    CLI_LongTermAverages[0].Published = savedPublished;
    UConfig.SpectrumRef = savedRef;
}

TEST(ShadeColour, LightensOrDarkens)
{
    EXPECT_EQ(SPECDISP_ShadeColour(0x000000, 50), 0x323232);
    EXPECT_EQ(SPECDISP_ShadeColour(0xFFFFFF, 50), 0xCDCDCD);
    EXPECT_EQ(SPECDISP_ShadeColour(0x1020F0, 20), 0x000CDC);  // a byte above 235: darker
}

// A picture a person would recognise: a spectrum graph over a frequency scale over a
// waterfall of 300 lines with a carrier drifting upwards, two steady lines, noise and a
// short burst, with a time grid and a text. Written as PNG into the test's temporary folder.
TEST_F(SpectrumGraph, PictureOfGraphScaleAndWaterfall)
{
    const int width = 800;
    D().Section[0].FreqMin = 0.0;
    D().Section[0].FreqMax = 2000.0;
    D().Section[0].AmplMin = -110.0;
    D().Section[0].AmplMax = -10.0;
    D().AmplitudeGrid = 1;
    D().FrequencyGrid = 1;
    D().DrawingOptions = CFG_DRAW_PEAK_HOLD;
    D().WaterTimeLabel = CFG_TIME_LABEL_HH_MM_SS;
    D().WaterLabelTransparent = 1;
    D().WaterTimeGrid = 1;
    for (int s = 0; s < 6; ++s) {
        D().Section[s].ColorPalContrast = 56;
        SPECDISP_ApplyContrastBrightness(0, s);
    }
    QImage waterfall(width, 300, QImage::Format_RGB32);
    waterfall.fill(Qt::black);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    T_SPECTRUM* newest = nullptr;
    const double start = 1700000000.0;
    for (int line = 0; line < 300; ++line) {
        const double t = start + line * 0.1;
        T_SPECTRUM* s = MakeSpectrum(4096, 0.5, -100.0f, {}, t);
        float* v = SpectrumFloats(s);
        for (int i = 0; i < 4096; ++i) v[i] = -95.0f + noise(random);
        const int drifting = 1200 + line * 4;
        for (int k = -2; k <= 2; ++k) v[drifting + k] = -30.0f - 6.0f * k * k;
        v[800] = -40.0f;
        v[3000] = -55.0f;
        if (line > 120 && line < 140) {
            for (int i = 2000; i < 2600; ++i) v[i] = -60.0f + noise(random);
        }
        SPECDISP_UpdatePeakHold(0, s);
        // The newest line at the top: line n of the bitmap is 299 - age.
        T_SPECTRUM* spectra[1] = {s};
        SPECDISP_DrawWaterfallLine(0, &D(), &waterfall, 299 - line, spectra, 1, nullptr);
        if (line % 50 == 0) SPECDISP_DrawTimeGridLine(&D(), &waterfall, 299 - line, s, t);
        if (newest != nullptr) DeleteSpectrum(&newest);
        newest = s;
    }
    T_SpectrumTextMessage text{};
    text.dblFrequency = 400.0;
    text.iSection = 0;
    text.iTextColor = -1;
    text.iRotation = -1;
    std::snprintf(text.szText, sizeof text.szText, "carrier at 400 Hz");
    SPECDISP_DrawWaterfallText(0, &D(), &WaterfallStates[0], &waterfall, 60, &text);

    QImage graph(width, 200, QImage::Format_RGB32);
    SPECDISP_DrawSpectrumGraph(&MainFormDisplay, &graph, newest, nullptr, nullptr, nullptr);
    QImage scale(width, 30, QImage::Format_RGB32);
    D().FreqScaleOptions = 1;
    SPECDISP_DrawFrequencyScale(0, &D(), nullptr, 0, -1, &scale,
                                {.Labels = true, .Background = D().FreqscaleBgColor, .Foreground = D().FreqscaleFgColor});
    QImage picture(width, 530, QImage::Format_RGB32);
    QPainter p(&picture);
    p.drawImage(0, 0, graph);
    p.drawImage(0, 200, scale);
    p.drawImage(0, 230, waterfall);
    p.end();
    // Saved where a person can look at it while the test runs; the folder goes with the test.
    const test_support::TempDir dir;
    const std::string path = dir.file("telvoro_spectrum_display.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    // The newest drifting carrier (bin 1200 + 299 x 4 = 2396 of 0.5 Hz, 1198 Hz) is bright at
    // the top of the waterfall; the steady line at 400 Hz everywhere.
    const T_LogPalette* palette = SPECDISP_GetPalette(0, 0);
    const int carrierX = static_cast<int>(1198.0 * (width - 1) / 2000.0 + 0.5);
    EXPECT_GT(qGray(waterfall.pixel(carrierX, 0)), qGray(waterfall.pixel(carrierX + 40, 0)));
    (void)palette;
    DeleteSpectrum(&newest);
}

}  // namespace

}  // namespace spectrum_graph_test
