// Waterfall lines of reassigned spectra: the strongest bin per pixel, bins at their reassigned
// frequencies, time-reassigned cells that show a click in the line of its place in the block,
// the cell grid's limits, the switch of the reassigned display, and a whole waterfall line.
#include "display/reassigned_cells.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <numbers>
#include <vector>

#include "display/spectrum_colours.h"
#include "display/waterfall_painter.h"
#include "display_test_support.h"
#include "dsp/analyser_fft.h"
#include "util/memory.h"

namespace reassigned_cells_test {

namespace {

using display_test::SetPlainDisplay;

constexpr double kRate = 8000.0;

class ReassignedCells : public testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        SetPlainDisplay();  // 0..1000 Hz, -100..0 dBfs
        RASP_Init();
        ChunkInfo_Init(&ci);
        ci.PrecSamplingRate = kRate;
        ci.SampleValueRange = 32768.0;
        ci.UnixTime = 1.7e9L;
    }
    void TearDown() override
    {
        DeleteSpectrum(&s);
        RASP_Exit();
    }
    T_DisplayConfig& D() { return UConfig.Display[0]; }
    static T_PaletteEntry Entry(int index) { return SPECDISP_GetPalette(0, 0)->palPalEntry[index]; }
    // The palette index a pixel was painted with (its colour compared with the palette).
    static int IndexOfPixel(const uint8_t* p)
    {
        for (int i = 0; i < 256; ++i) {
            const T_PaletteEntry e = Entry(i);
            if (e.peBlue == p[0] && e.peGreen == p[1] && e.peRed == p[2]) return i;
        }
        return -1;
    }
    void Compute(const std::vector<float>& x, int n, int hop, int window)
    {
        ASSERT_EQ(RASP_ComputeSpectrum(&s, 0, x.data(), n, false, hop, &ci, window, nullptr), 1);
    }
    std::vector<uint8_t> Draw(int32_t count, int expected = 1)
    {
        std::vector<uint8_t> line(4 * static_cast<size_t>(count), 0xEE);
        EXPECT_EQ(RASP_DrawCells(0, s, &D(), 0, line.data(), count), expected);
        return line;
    }
    T_SPECTRUM* s = nullptr;
    T_ChunkInfo ci;
};

TEST_F(ReassignedCells, FrequencyReassignedLineShowsTheToneAtItsFrequency)
{
    D().ReassignmentFlags = RASP_STYLE_FREQUENCY;
    std::vector<float> x(1024);
    for (int i = 0; i < 1024; ++i) x[i] = static_cast<float>(3000.0 * std::sin(2.0 * std::numbers::pi * 500.3 * i / kRate));
    Compute(x, 1024, 256, DSP_WINDOW_HANN);
    const std::vector<uint8_t> line = Draw(1001);  // 1 Hz per pixel
    // 3000 of 32768 is -20.8 dBfs: index 202 at the tone's pixel, in spite of the weaker bins
    // around it that point at the same frequency.
    EXPECT_EQ(IndexOfPixel(&line[4 * 500]), 202);
    EXPECT_EQ(line[4 * 500 + 3], 0);
    for (const int x0 : {0, 100, 496, 504, 900, 1000}) EXPECT_EQ(IndexOfPixel(&line[4 * x0]), 0) << x0;
}

TEST_F(ReassignedCells, StrongestBinPerPixelWhenZoomedOut)
{
    D().ReassignmentFlags = 4;  // low bits 0
    s = NewSpectrum(SPECTRUM_TYPE_REASSIGNED, 1, 501);
    s->dblBinWidth_Hz = 2.0;
    s->iFftSize = 1000;
    float* v = SpectrumFloats(s);
    for (int b = 0; b < 501; ++b) v[3 * b] = 1e-10f;  // -100 dB
    v[3 * 52] = 1e-2f;                                  // -20 dB
    // 101 pixels over 0..1000 Hz: pixel i shows bin 5i and takes the bins from the previous
    // pixel's up to its own.
    const std::vector<uint8_t> line = Draw(101);
    EXPECT_NEAR(IndexOfPixel(&line[4 * 11]), 204, 1);
    EXPECT_EQ(IndexOfPixel(&line[4 * 10]), 0);
    EXPECT_EQ(IndexOfPixel(&line[4 * 12]), 0);

    // Below the first bin the pixels are black.
    D().Section[0].FreqMin = -100.0;
    const std::vector<uint8_t> shifted = Draw(111);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(shifted[4 * i] | shifted[4 * i + 1] | shifted[4 * i + 2], 0) << i;
}

// N = 8192 with a hop of 1024: nine cell rows. A click at sample m of the block lies
// (N - m) / rate before the block's end and reaches the screen 8 - trunc((N - m) / hop) lines
// later; silent blocks follow it.
TEST_F(ReassignedCells, ClickAppearsInTheLineOfItsPlaceInTheBlock)
{
    D().ReassignmentFlags = 3;
    constexpr int kN = 8192;
    constexpr int kHop = 1024;
    // (The newest sample, m = N - 1, has no delayed copy in the block to give it a frequency.)
    for (const int m : {1, 3000, 4100, kN - 2}) {
        RASP_Exit();
        RASP_Init();
        const int due = 8 - (kN - m) / kHop;
        std::vector<float> x(kN, 0.0f);
        x[static_cast<size_t>(m)] = 1e6f;
        int shownIn = -1;
        for (int line = 0; line < 9; ++line) {
            Compute(x, kN, kHop, DSP_WINDOW_RECTANGLE);
            const std::vector<uint8_t> pixels = Draw(1001);
            ASSERT_EQ(RASP_Contexts[0].CellRows, 9);
            const int index = IndexOfPixel(&pixels[4 * 500]);
            if (index > 100) {
                EXPECT_EQ(shownIn, -1) << "twice, m=" << m;
                shownIn = line;
            } else {
                EXPECT_EQ(index, 0) << "m=" << m << " line " << line;
            }
            x.assign(kN, 0.0f);
        }
        EXPECT_EQ(shownIn, due) << "m=" << m;
    }
}

TEST_F(ReassignedCells, GridLimitsAndOtherTypesDrawNothing)
{
    D().ReassignmentFlags = 2;
    std::vector<float> x(8192, 1.0f);
    Compute(x, 8192, 32, DSP_WINDOW_HANN);  // 257 rows
    Draw(1000, 0);
    Compute(x, 8192, 1024, DSP_WINDOW_HANN);
    Draw(65537, 0);
    Draw(65536, 1);
    EXPECT_EQ(RASP_Contexts[0].CellColumns, 65536);
    T_SPECTRUM* real = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 100);
    std::vector<uint8_t> line(400);
    EXPECT_EQ(RASP_DrawCells(0, real, &D(), 0, line.data(), 100), 0);
    DeleteSpectrum(&real);
    EXPECT_EQ(RASP_DrawCells(2, s, &D(), 0, line.data(), 100), 0);
}

TEST_F(ReassignedCells, SetModeAsksForComplexOutputAndTheStyle)
{
    UConfig.Analyser[0].Channel[0].NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
    RASP_SetMode(3);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NeedPhaseInfo, CFG_OUTPUT_COMPLEX);
    EXPECT_EQ(D().ReassignmentFlags, 3);
    RASP_SetMode(0);
    EXPECT_EQ(D().ReassignmentFlags, 0);
}

// The waterfall painter hands reassigned spectra to the cell painter.
TEST_F(ReassignedCells, WaterfallDrawsAReassignedLine)
{
    D().ReassignmentFlags = RASP_STYLE_FREQUENCY;
    std::vector<float> x(1024);
    for (int i = 0; i < 1024; ++i) x[i] = static_cast<float>(3000.0 * std::sin(2.0 * std::numbers::pi * 250.0 * i / kRate));
    Compute(x, 1024, 256, DSP_WINDOW_HANN);
    std::vector<T_RGBpixel> pixels(1001);
    EXPECT_TRUE(SPECDISP_SpectrumToPixelColours(0, s, nullptr, &D(), 0.0, 0, pixels.data(), 1001));
    EXPECT_EQ(pixels[250].index, 0);
    const T_PaletteEntry tone = Entry(202);
    EXPECT_EQ(pixels[250].red, tone.peRed);
    EXPECT_EQ(pixels[250].green, tone.peGreen);
    EXPECT_EQ(pixels[250].blue, tone.peBlue);

    QImage image(1001, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    T_SPECTRUM* spectra[1] = {s};
    SPECDISP_DrawWaterfallLine(0, &D(), &image, 0, spectra, 1, nullptr);
    int painted = 0;
    for (int px = 0; px < image.width(); ++px) {
        const QRgb c = image.pixel(px, 0);
        if (qRed(c) == tone.peRed && qGreen(c) == tone.peGreen && qBlue(c) == tone.peBlue) ++painted;
    }
    EXPECT_GE(painted, 1);
}

}  // namespace

}  // namespace reassigned_cells_test
