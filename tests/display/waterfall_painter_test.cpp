// Waterfall lines into every bitmap format, the bin-to-pixel reduction, the line buffer and
// its gap pixels, orientation and mirror, line width, scrolling and erasing.
#include "display/waterfall_painter.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <memory>

#include "analysis/analyser.h"
#include "analysis/analyser_queries.h"
#include "display/spectrum_colours.h"
#include "display_test_support.h"
#include "util/memory.h"

namespace waterfall_painter_test {

namespace {

using display_test::MakeSpectrum;
using display_test::Peak;
using display_test::SetPlainDisplay;

struct SpectrumDeleter {
    void operator()(T_SPECTRUM* s) const { DeleteSpectrum(&s); }
};
using SpectrumPtr = std::unique_ptr<T_SPECTRUM, SpectrumDeleter>;

class WaterfallPainter : public testing::Test {
  protected:
    void SetUp() override
    {
        SetPlainDisplay();
        // 2 Hz bins, 0..998 Hz over 500 pixels: pixel i shows bin i.
        D().Section[0].FreqMax = 998.0;
    }
    T_DisplayConfig& D() { return UConfig.Display[0]; }
    void Paint(QImage* image, T_SPECTRUM* s, int32_t line)
    {
        T_SPECTRUM* spectra[1] = {s};
        SPECDISP_DrawWaterfallLine(0, &D(), image, line, spectra, 1, nullptr);
    }
    static T_PaletteEntry Entry(int index) { return SPECDISP_GetPalette(0, 0)->palPalEntry[index]; }
};

// The palette index of a level with the plain display's range -100..0 dB.
int IndexOf(double dB)
{
    return static_cast<int>((dB + 100.0) * 2.55);
}

void ExpectColour(const QImage& image, int x, int y, const T_PaletteEntry& e, int tolerance,
                  const char* what)
{
    const QRgb c = image.pixel(x, y);
    EXPECT_NEAR(qRed(c), e.peRed, tolerance) << what << " x=" << x;
    EXPECT_NEAR(qGreen(c), e.peGreen, tolerance) << what << " x=" << x;
    EXPECT_NEAR(qBlue(c), e.peBlue, tolerance) << what << " x=" << x;
}

TEST_F(WaterfallPainter, PeaksGivePaletteColoursAtTheirColumnsInEveryFormat)
{
    SpectrumPtr s(MakeSpectrum(600, 2.0, -90.0f, {{100, -10.0f}, {300, -50.0f}}));
    struct Format {
        QImage::Format format;
        int depth;
        int tolerance;
        const char* name;
    };
    const Format formats[] = {{QImage::Format_Indexed8, 8, 0, "8-bit"},
                              {QImage::Format_RGB555, 15, 8, "15-bit"},
                              {QImage::Format_RGB16, 16, 8, "16-bit"},
                              {QImage::Format_BGR888, 24, 0, "24-bit"},
                              {QImage::Format_RGB32, 32, 0, "32-bit"},
                              {QImage::Format_ARGB32, 0, 0, "pixel by pixel"}};
    for (const Format& f : formats) {
        QImage image(500, 40, f.format);
        if (f.format == QImage::Format_Indexed8) {
            ASSERT_EQ(SPECDISP_CreateDisplayBitmap(&image, 8, 500, 40, 0), 1);
        } else {
            image.fill(Qt::white);
        }
        EXPECT_EQ(SPECDISP_BitmapDepth(&image), f.depth);
        Paint(&image, s.get(), 3);
        ExpectColour(image, 100, 3, Entry(IndexOf(-10.0)), f.tolerance, f.name);
        ExpectColour(image, 300, 3, Entry(IndexOf(-50.0)), f.tolerance, f.name);
        ExpectColour(image, 99, 3, Entry(IndexOf(-90.0)), f.tolerance, f.name);
        ExpectColour(image, 101, 3, Entry(IndexOf(-90.0)), f.tolerance, f.name);
        if (f.depth == 8) {
            EXPECT_EQ(image.pixelIndex(100, 3), IndexOf(-10.0));
        }
        // Only line 3 was painted.
        EXPECT_NE(image.pixel(100, 2), image.pixel(100, 3)) << f.name;
    }
}

TEST_F(WaterfallPainter, ZoomedOutPixelsShowTheStrongestBinTheyCover)
{
    // 16000 bins of 0.0625 Hz in the section: 32 bins per pixel.
    D().Section[0].FreqMax = 1000.0;
    SpectrumPtr s(MakeSpectrum(65536, 0.0625, -90.0f, {{8000, -20.0f}, {8016, -30.0f}}));
    QImage image(500, 10, QImage::Format_RGB32);
    Paint(&image, s.get(), 0);
    // bin(249) = 7984 and bin(250) = 8016: pixel 250 covers bins 7985..8016.
    ExpectColour(image, 250, 0, Entry(IndexOf(-20.0)), 0, "peak");
    ExpectColour(image, 249, 0, Entry(IndexOf(-90.0)), 0, "left");
    ExpectColour(image, 251, 0, Entry(IndexOf(-90.0)), 0, "right");
    // Zoomed in (4 pixels per bin) a bin repeats over its pixels.
    D().Section[0].FreqMax = 998.0 / 4.0;
    SpectrumPtr z(MakeSpectrum(600, 2.0, -90.0f, {{25, -10.0f}}));
    Paint(&image, z.get(), 1);
    // bin(i) = trunc(i / 4 + 0.5): bin 25 at pixels 98..101.
    for (int x = 98; x <= 101; ++x) ExpectColour(image, x, 1, Entry(IndexOf(-10.0)), 0, "zoomed");
    ExpectColour(image, 97, 1, Entry(IndexOf(-90.0)), 0, "zoomed left");
    ExpectColour(image, 102, 1, Entry(IndexOf(-90.0)), 0, "zoomed right");
}

TEST_F(WaterfallPainter, PixelsOutsideTheSpectrumAreBlackAndOtherTypesBlue)
{
    D().Section[0].FreqMin = -100.0;  // 50 pixels below the first bin
    SpectrumPtr s(MakeSpectrum(100, 2.0, -50.0f, {}));
    QImage image(550, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    D().Section[0].FreqMax = 998.0;
    Paint(&image, s.get(), 0);
    EXPECT_EQ(image.pixel(10, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(400, 0), qRgb(0, 0, 0));  // beyond the last bin
    ExpectColour(image, 80, 0, Entry(IndexOf(-50.0)), 0, "inside");
    SpectrumPtr triples(NewSpectrum(SPECTRUM_TYPE_TRIPLES, 3, 100));
    Paint(&image, triples.get(), 1);
    EXPECT_EQ(image.pixel(80, 1), qRgb(0, 0, 255));
}

TEST_F(WaterfallPainter, SectionsAndTheirGapsStayWithinTheLineBuffer)
{
    // Two channel sections of 48 pixels and the amplitude bar; the 3 gap pixels after each
    // section but the last are painted with it (WaterBadColor), the fourth is left alone.
    UConfig.Analyser[0].ConnectSpectrumCh2To = 1;
    D().AmplitudeBar = 1;
    D().AmplitudeBarSize = 16;
    D().AmplBarBgColor = 0x000080;  // dark red
    SpectrumPtr s(MakeSpectrum(600, 2.0, -90.0f, {}));
    s->fltInputMin1 = -0.5f;
    s->fltInputMax1 = 0.5f;
    QImage image(128, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(0, 128, 4, 0, &layout);
    ASSERT_GT(layout.SectionSize[0], 4);
    const int32_t blocks = UTL_GetAllocatedBlockCount();
    Paint(&image, s.get(), 0);
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), blocks);
    const int32_t end0 = layout.SectionStart[0] + layout.SectionSize[0];
    for (int g = 0; g < 3; ++g) EXPECT_EQ(image.pixel(end0 + g, 0), qRgb(0x40, 0x40, 0x40)) << g;
    EXPECT_EQ(image.pixel(end0 + 3, 0), qRgb(255, 255, 255));
    // The amplitude bar (16 pixels, centre 8, full range 100 %): channel 1's levels -0.5..0.5
    // in green over pixels 4..12, channel 2's (0..0) in red at the centre.
    const int32_t bar = layout.SectionStart[5];
    EXPECT_EQ(image.pixel(bar + 4, 0), qRgb(0x80, 0xFF, 0));
    EXPECT_EQ(image.pixel(bar + 8, 0), qRgb(0xFF, 0xFF, 0));
    EXPECT_EQ(image.pixel(bar + 13, 0), qRgb(0x80, 0, 0));
    EXPECT_EQ(image.pixel(bar + 1, 0), qRgb(0x80, 0, 0));
}

TEST_F(WaterfallPainter, VerticalAxisMirrorAndLineWidth)
{
    SpectrumPtr s(MakeSpectrum(600, 2.0, -90.0f, {{100, -10.0f}}));
    const T_PaletteEntry peak = Entry(IndexOf(-10.0));
    // Vertical: lines are columns from x = width - 1 leftwards, low frequencies at the bottom.
    D().SpectrumOrient = 1;
    QImage image(20, 500, QImage::Format_RGB32);
    image.fill(Qt::white);
    Paint(&image, s.get(), 2);
    ExpectColour(image, 17, 499 - 100, peak, 0, "vertical");
    EXPECT_EQ(image.pixel(18, 399), qRgb(255, 255, 255));
    D().SpectrumMirror = 1;
    Paint(&image, s.get(), 5);
    ExpectColour(image, 14, 100, peak, 0, "vertical mirrored");
    // Horizontal, mirrored, two rows per line; a width of 3 is corrected to 2.
    D().SpectrumOrient = 0;
    D().WaterLineWidth = 3;
    QImage rows(500, 20, QImage::Format_RGB32);
    rows.fill(Qt::white);
    Paint(&rows, s.get(), 4);
    EXPECT_EQ(D().WaterLineWidth, 2);
    ExpectColour(rows, 499 - 100, 8, peak, 0, "mirrored");
    ExpectColour(rows, 499 - 100, 9, peak, 0, "second row");
    EXPECT_EQ(rows.pixel(399, 10), qRgb(255, 255, 255));
    D().WaterLineWidth = 0;
    Paint(&rows, s.get(), 30);  // row 30 lies outside: nothing
    EXPECT_EQ(D().WaterLineWidth, 1);
    EXPECT_EQ(rows.pixel(399, 19), qRgb(255, 255, 255));
}

TEST_F(WaterfallPainter, NarrowSectionsAndFarColumnsAreNotPainted)
{
    SpectrumPtr s(MakeSpectrum(600, 2.0, -90.0f, {}));
    QImage narrow(4, 4, QImage::Format_RGB32);
    narrow.fill(Qt::white);
    Paint(&narrow, s.get(), 0);
    EXPECT_EQ(narrow.pixel(1, 0), qRgb(255, 255, 255));
    // Pixels beyond x = 4095 of a wider bitmap stay as they were.
    D().Section[0].FreqMax = 9000.0;
    QImage wide(4200, 2, QImage::Format_RGB32);
    wide.fill(Qt::white);
    SpectrumPtr big(MakeSpectrum(5000, 2.0, -90.0f, {}));
    Paint(&wide, big.get(), 0);
    ExpectColour(wide, 4095, 0, Entry(IndexOf(-90.0)), 0, "last painted");
    EXPECT_EQ(wide.pixel(4096, 0), qRgb(255, 255, 255));
}

TEST_F(WaterfallPainter, ScrollAndEraseTheRest)
{
    QImage image(10, 10, QImage::Format_RGB32);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) image.setPixel(x, y, qRgb(y * 20, 0, 0));
    }
    MainFormDisplay.WaterfallBitmaps[0] = MainFormDisplay.WaterfallBitmaps[1] = nullptr;
    MainFormDisplay.WaterfallImage = &image;
    SPECDISP_ScrollWaterfall(&MainFormDisplay, 3);
    EXPECT_EQ(qRed(image.pixel(5, 3)), 0);
    EXPECT_EQ(qRed(image.pixel(5, 9)), 6 * 20);
    EXPECT_EQ(DisplayUpdateRequests[SPECDISP_REQ_MARKER_FRAME], 1);
    SPECDISP_ScrollWaterfall(&MainFormDisplay, 10);  // the whole extent: nothing moves
    EXPECT_EQ(qRed(image.pixel(5, 9)), 6 * 20);
    MainFormDisplay.WaterfallImage = nullptr;

    image.fill(Qt::white);
    SPECDISP_EraseWaterfallRest(0, &D(), &WaterfallStates[0], &image, 6);
    EXPECT_EQ(image.pixel(0, 6), qRgb(0x40, 0x40, 0x40));
    EXPECT_EQ(image.pixel(8, 8), qRgb(0x40, 0x40, 0x40));
    EXPECT_EQ(image.pixel(9, 8), qRgb(255, 255, 255));  // right and bottom edges exclusive
    EXPECT_EQ(image.pixel(0, 5), qRgb(255, 255, 255));
}

TEST_F(WaterfallPainter, LineTimingAndCapacity)
{
    D().WaterScrollInterval = 0.25;
    EXPECT_DOUBLE_EQ(SPECDISP_GetLineInterval(0), 0.25);
    D().AutoScrollSpeed = 1;
    D().AutoScrollOverlap = 2;  // 75 %: a quarter FFT per line
    EXPECT_DOUBLE_EQ(SPECDISP_GetLineInterval(0), 8192.0 / 8000.0 * 0.25);
    UConfig.Analyser[0].Channel[0].RateDivisor = 4;
    EXPECT_DOUBLE_EQ(SPECDISP_GetAutoLineInterval(0), 8192.0 / 8000.0 * 0.25 * 4);
    QImage image(300, 200, QImage::Format_RGB32);
    D().WaterLineWidth = 2;
    EXPECT_EQ(SPECDISP_GetWaterfallCapacity(&image, 0), 100);
    D().SpectrumOrient = 1;
    EXPECT_EQ(SPECDISP_GetWaterfallCapacity(&image, 0), 150);
    T_WATERFALL_STATE* state = SPECDISP_StartWaterfallScrolling(0);
    EXPECT_EQ(ANALYSER_Get(0).Sweep.State, SPECDISP_WATERFALL_SCROLLING);
    SPECDISP_RequestWaterfallRestart(0);
    EXPECT_EQ(DisplayUpdateRequests[SPECDISP_REQ_RESTART_WATERFALL], 1);
    WaterfallAgcOffsets[2] = 5.0;
    SPECDISP_RestartWaterfall(state);
    EXPECT_EQ(WaterfallAgcOffsets[2], SPECDISP_AGC_NOT_SET);
    EXPECT_EQ(state->NewStripIndex, 0);
}

TEST_F(WaterfallPainter, AutomaticLevelOffsetSmoothsTowardsTheReference)
{
    D().Section[0].VisualAGCMode = 1;
    D().Section[0].VisualAGCRef = -80.0;
    SpectrumPtr s(MakeSpectrum(600, 2.0, -60.0f, {}));
    // Noise floor: lower quartile -60 dB + 3 dB; the first value is taken as it is.
    EXPECT_DOUBLE_EQ(SPECDISP_GetAutoLevelOffset(&D(), 0, s.get()), -23.0);
    SpectrumPtr louder(MakeSpectrum(600, 2.0, -40.0f, {}));
    EXPECT_DOUBLE_EQ(SPECDISP_GetAutoLevelOffset(&D(), 0, louder.get()), 0.02 * -43.0 + 0.98 * -23.0);
    D().Section[0].VisualAGCMode = 0;
    EXPECT_EQ(SPECDISP_GetAutoLevelOffset(&D(), 0, s.get()), 0.0);
}

}  // namespace

namespace {

TEST_F(WaterfallPainter, TimeAndFrequencyToWaterfallPixel)
{
    SPECDISP_CalcLayout(0, 500, 100, 0, &WaterfallLayout);
    WaterfallLayout.TimeAxisStart = 0;
    WaterfallLayout.TimeAxisSize = 100;
    T_WATERFALL_STATE& state = WaterfallStates[0];
    state.Lines = 100;
    state.LineInterval = 0.1;
    state.NewestTime = 1000.0;
    state.CurrentLine = 10;
    EXPECT_DOUBLE_EQ(SPECDISP_GetWaterfallStartTime(&state), 990.0);
    D().WaterScrollEnabled = 1;
    int32_t x = -1, y = -1;
    ASSERT_EQ(SPECDISP_TimeFreqToWaterfallXY(0, 0, 0, 995.0, 499.0, &x, &y), 1);
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 50);
    ASSERT_EQ(SPECDISP_TimeFreqToWaterfallXY(0, 0, 1, 0.0, 5000.0, &x, &y), 1);
    EXPECT_EQ(x, 500);  // clamped to the section's end
    EXPECT_EQ(y, 100);  // clamped to the oldest line
    // A waterfall that does not scroll writes its lines round: line 10 + 50.
    D().WaterScrollEnabled = 0;
    ASSERT_EQ(SPECDISP_TimeFreqToWaterfallXY(0, 0, 0, 995.0, 499.0, &x, &y), 1);
    EXPECT_EQ(y, 60);
    // Times and frequencies far beyond the waterfall give pixels far off it, never an overflow.
    ASSERT_EQ(SPECDISP_TimeFreqToWaterfallXY(0, 0, 0, 1.7e9, 1e12, &x, &y), 1);
    EXPECT_EQ(x, 1000000000);
    EXPECT_GE(y, 0);
    EXPECT_LT(y, 100 * D().WaterLineWidth);
    D().WaterScrollEnabled = 1;
    ASSERT_EQ(SPECDISP_TimeFreqToWaterfallXY(0, 0, 0, -1.7e9, -1e12, &x, &y), 1);
    EXPECT_EQ(x, -1000000000);
    EXPECT_EQ(y, 1000000000);
    D().WaterScrollEnabled = 0;
    D().Section[0].FreqMax = D().Section[0].FreqMin;
    EXPECT_EQ(SPECDISP_TimeFreqToWaterfallXY(0, 0, 0, 995.0, 499.0, &x, &y), 0);
}

}  // namespace

}  // namespace waterfall_painter_test
