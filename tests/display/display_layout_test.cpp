// Display layout, frequency axes and their inverse, amplitude mapping and the automatic range.
#include "display/display_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "display/click_areas.h"
#include "display_test_support.h"

namespace display_layout_test {

namespace {

using display_test::SetPlainDisplay;

// Checks the arithmetic that places spectra on the screen: dividing the image into sections,
// mapping pixels to frequencies, bins and amplitudes and back, and choosing the amplitude range.
// Smaller tests cover markers, status texts, strips and click areas. Cases that need another setup
// change the first display's configuration, which is global, so the fixture puts back the plain
// display before each of its tests. The expected numbers are mostly worked out by hand from the
// image size and the plain ranges of 0 to 1000 Hz and -100 to 0 dB.
class DisplayLayout : public testing::Test {
  protected:
    void SetUp() override { SetPlainDisplay(); }
    T_DisplayConfig& D() { return UConfig.Display[0]; }
};

// The rows give sizes and starts by section index: 0 to 3 are the channels, 4 is the correlogram
// and 5 the amplitude bar. A size of 0 means that the section is absent.
TEST_F(DisplayLayout, DividesTheImageByWeights)
{
    struct Case {
        const char* name;
        int ch2, ch3, correlogram, bar;
        int32_t width;
        int32_t sizes[6];
        int32_t starts[6];
    };
    const Case cases[] = {
        // The available pixels A (the image less the 4-pixel gaps and the bar) are shared out
        // by the weights' running total T: a section ends at A x (weights up to it) / T.
        // One section, no gap: all of A = 804.
        {"one channel", 0, 0, 0, 0, 804, {804, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        // A = 800: 400 pixels each, 4 pixels apart.
        {"two channels", 1, 0, 0, 0, 804, {400, 400, 0, 0, 0, 0}, {0, 404, 0, 0, 0, 0}},
        // The bar takes its 32 pixels first: A = 804 - 4 - 32 = 768; the bar ends at the edge.
        {"with bar", 0, 0, 0, 1, 804, {768, 0, 0, 0, 0, 32}, {0, 0, 0, 0, 0, 772}},
        // Correlogram weight 20 against 10: T = 30, A = 800; 800 x 10 / 30 = 266.
        {"correlogram", 0, 0, 1, 0, 804, {266, 0, 0, 0, 534, 0}, {0, 0, 0, 0, 270, 0}},
        // Three channels: T = 30, A = 792, 264 each.
        {"three channels", 1, 1, 0, 0, 800, {264, 264, 264, 0, 0, 0}, {0, 268, 536, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A fresh start for each row, so that the channels and the bar of one row do not show up
        // in the next.
        SetPlainDisplay();
        UConfig.Analyser[0].ConnectSpectrumCh2To = c.ch2;
        UConfig.Analyser[0].ConnectSpectrumCh3To = c.ch3;
        D().CorrelogramVisible = c.correlogram;
        D().AmplitudeBar = c.bar;
        // These four weights belong to the channels; the correlogram's weight is a setting of its
        // own and keeps its plain value here.
        for (int s = 0; s < 4; ++s) D().SplitFreqPercent[s] = 10;
        T_SPECDISP_LAYOUT layout;
        SPECDISP_CalcLayout(0, c.width, 100, -1, &layout);
        for (int s = 0; s < 6; ++s) {
            EXPECT_EQ(layout.SectionSize[s], c.sizes[s]) << c.name << " section " << s;
            // The start and separator of an absent section are left open, so just its zero size is
            // checked.
            if (c.sizes[s] > 0) {
                EXPECT_EQ(layout.SectionStart[s], c.starts[s]) << c.name << " section " << s;
                // The separator lies in the middle of the 4-pixel gap: with two channels the first
                // is at 0 + 400 + 2 = 402, and the next section begins at 404. The last section
                // has one too, beyond the image's edge.
                EXPECT_EQ(layout.SeparatorPos[s], c.starts[s] + c.sizes[s] + 2) << c.name;
            }
        }
        EXPECT_EQ(layout.WidthM1, c.width - 1);
        EXPECT_EQ(layout.Valid, 1);
    }
}

// Whatever the shares, the bar's size and the image's length, the sections and the amplitude
// bar lie inside the image in their order, and with their 4-pixel gaps fill it exactly.
TEST_F(DisplayLayout, SectionsAndTheBarFillTheImageExactly)
{
    struct Shares {
        int ch2, ch3, ch4, correlogram, bar;
        int32_t percent[4];
        int32_t correlogramPercent, barSize;
    };
    const Shares shares[] = {
        {0, 0, 0, 0, 1, {10, 0, 0, 0}, 33, 32},
        {0, 0, 0, 1, 0, {10, 0, 0, 0}, 20, 75},
        {1, 1, 0, 0, 0, {10, 10, 10, 0}, 33, 75},
        {1, 1, 1, 1, 1, {50, 33, 7, 90}, 33, 75},
        {1, 1, 1, 1, 1, {100, 100, 100, 100}, 100, 2},
        {1, 0, 1, 1, 1, {1, 1, 99, 1}, 1, 300},
        {1, 1, 1, 0, 1, {99, 98, 97, 96}, 0, 16384},
    };
    const int32_t lengths[] = {804, 800, 333, 101, 1921, 3840};
    for (const Shares& c : shares) {
        for (const int32_t length : lengths) {
            SetPlainDisplay();
            UConfig.Analyser[0].ConnectSpectrumCh2To = c.ch2;
            UConfig.Analyser[0].ConnectSpectrumCh3To = c.ch3;
            UConfig.Analyser[0].ConnectSpectrumCh4To = c.ch4;
            D().CorrelogramVisible = c.correlogram;
            D().CorrelogramWidthPercent = c.correlogramPercent;
            D().AmplitudeBar = c.bar;
            D().AmplitudeBarSize = c.barSize;
            for (int s = 0; s < 4; ++s) D().SplitFreqPercent[s] = c.percent[s];
            T_SPECDISP_LAYOUT layout;
            SPECDISP_CalcLayout(0, length, 100, -1, &layout);
            SCOPED_TRACE(testing::Message() << "length " << length << ", shares " << c.percent[0]
                                            << "/" << c.percent[1] << "/" << c.percent[2] << "/"
                                            << c.percent[3] << ", bar " << c.bar << " of "
                                            << c.barSize);
            // The pixel where the next visible section has to begin. It moves on by the section's
            // size and the gap: three equal channels at length 800 give 0, 268 and 536, and leave
            // 804 behind. Absent sections do not move it, so they must not leave a gap either.
            int32_t next = 0;
            int sections = 0;
            for (int s = 0; s < 6; ++s) {
                if (layout.SectionSize[s] == 0) continue;
                ++sections;
                EXPECT_GT(layout.SectionSize[s], 0) << "section " << s;
                EXPECT_EQ(layout.SectionStart[s], next) << "section " << s;
                EXPECT_LE(layout.SectionStart[s] + layout.SectionSize[s], length) << "section " << s;
                next = layout.SectionStart[s] + layout.SectionSize[s] + 4;
            }
            EXPECT_GT(sections, 0);
            // The loop adds a gap after the last section as well, so 4 comes off again: 804 - 4 =
            // 800.
            EXPECT_LE(next - 4, length);
            // However small the image or large the bar, a bar that is switched on must get at
            // least one pixel.
            if (c.bar != 0) {
                EXPECT_GT(layout.SectionSize[5], 0);
            }
            // With room for every section, the last one ends at the image's edge (a bar as long
            // as the image leaves the others none, and their gaps stay unused).
            const int present = 1 + c.ch2 + c.ch3 + c.ch4 + c.correlogram + c.bar;
            if (sections == present) {
                EXPECT_EQ(next - 4, length);
            }
            // Below half the image's length the bar may not crowd out any section. A bar of 300
            // falls under this at length 804, where half is 402, but not at 333, where half is
            // 166.
            if (c.barSize < length / 2) {
                EXPECT_EQ(sections, present);
            }
        }
    }
}

// With the frequency axis vertical, the height of 404 is divided and the width of 50 plays no
// part. Used as it stands, the weight of 0 would leave the first channel without any pixels;
// counted as 10 it gets 10 of 40 parts, which is 100 pixels.
TEST_F(DisplayLayout, VerticalAxisUsesTheHeightAndAbsentWeightsCountTen)
{
    D().SpectrumOrient = 1;
    UConfig.Analyser[0].ConnectSpectrumCh2To = 1;
    D().SplitFreqPercent[0] = 0;  // counts as 10
    D().SplitFreqPercent[1] = 30;
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(0, 50, 404, 0, &layout);
    // A = 400, T = 40, unit = (20 + 400) / 40 = 10.
    EXPECT_EQ(layout.SectionSize[0], 100);
    EXPECT_EQ(layout.SectionSize[1], 300);
    EXPECT_EQ(layout.SectionStart[1], 104);
    // Selecting a section carries its place over into the Current fields. CurrentEnd is the first
    // pixel after the section: 104 + 300 = 404.
    SPECDISP_SelectLayoutSection(&layout, 1);
    EXPECT_EQ(layout.CurrentStart, 104);
    EXPECT_EQ(layout.CurrentEnd, 404);
    EXPECT_EQ(layout.CurrentSize, 300);
}

// The waterfall is split into strips side by side only if the option is set, the style shows a
// waterfall and the width holds two strips with their 2-pixel spacing. Otherwise there is one
// strip of the full width.
TEST_F(DisplayLayout, WaterfallStrips)
{
    struct Case {
        int multi, style;
        int32_t stripPixels, width, count, size;
    };
    const Case cases[] = {
        {0, 0, 200, 1000, 1, 1000},
        {1, 0, 200, 1000, 5, 202},  // e = 202: (1000 + 198) / 202 = 5 strips
        {1, 3, 200, 1000, 1, 1000},  // graph-only style never splits
        {1, 0, 200, 403, 1, 403},    // needs two strips' worth (2 e = 404)
        {1, 0, 200, 404, 2, 202},
    };
    for (const Case& c : cases) {
        D().DrawingOptions = c.multi ? CFG_DRAW_MULTI_STRIP : 0;
        D().SpectrumStyleNPos = c.style;
        D().WaterStripPixels = c.stripPixels;
        int32_t count = 0, size = 0;
        SPECDISP_CalcWaterfallStrips(&D(), c.width, 100, &count, &size);
        const int32_t e = c.stripPixels + 2;
        // The last strip may be cut off by the image's edge, and it counts from 4 pixels on. With
        // e = 202 a fifth strip needs 4 x 202 + 4 = 812 pixels and a sixth needs 1014, so a width
        // of 1000 gives 5.
        const int32_t want = c.multi && c.style != 3 && c.width >= 2 * e ? (c.width + e - 4) / e : 1;
        EXPECT_EQ(count, want) << c.width;
        EXPECT_EQ(size, want > 1 ? e : c.width);
    }
}

// One pixel covers 1000 / 500 = 2 Hz here, exactly one bin, so that pixel, bin and frequency can
// be compared without tolerance in both directions.
TEST_F(DisplayLayout, LinearAxisMapsPixelsToBinsAndFrequencies)
{
    // 0..1000 Hz over 500 pixels, spectrum bins of 2 Hz from 0 Hz.
    T_SPECDISP_FREQ_AXIS axis;
    SPECDISP_InitFreqAxis(0, 0, 0, 500, 0.0, 2.0, &axis);
    EXPECT_EQ(axis.CheckWord, 1234);
    EXPECT_DOUBLE_EQ(axis.BinsPerPixel, 1.0);
    // The half makes cutting off the fraction round to the nearest bin: pixel 250 gives 250.5 and
    // so bin 250.
    EXPECT_DOUBLE_EQ(axis.BinOffset, 0.5);
    EXPECT_EQ(axis.PixelsPerLogUnit, 0.0);
    struct Case {
        int32_t pixel, bin;
        double frequency;
    };
    const Case cases[] = {{0, 0, 0.0}, {1, 1, 2.0}, {250, 250, 500.0}, {499, 499, 998.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SPECDISP_FreqAxisPixelToBin(&axis, c.pixel), c.bin);
        int32_t inside = 0;
        EXPECT_DOUBLE_EQ(SPECDISP_FreqAxisPixelToFreq(&axis, c.pixel, &inside), c.frequency);
        EXPECT_EQ(inside, 1);
        EXPECT_EQ(SPECDISP_FreqAxisFreqToPixel(&axis, c.frequency, 1), c.pixel);
    }
    // Pixels left of the spectrum's first bin give -1, which callers have to check before they use
    // the result as an index.
    EXPECT_EQ(SPECDISP_FreqAxisPixelToBin(&axis, -10), -1);
    // The pixel of such a frequency does not fit into 32 bits, and converting it directly would be
    // undefined; the answer is pixel 0.
    EXPECT_EQ(SPECDISP_FreqAxisFreqToPixel(&axis, 1e300, 1), 0);
    // Zoomed out: 4 bins per pixel with the spectrum starting at 100 Hz.
    SPECDISP_InitFreqAxis(0, 0, 0, 125, 100.0, 2.0, &axis);
    EXPECT_DOUBLE_EQ(axis.BinsPerPixel, 4.0);
    EXPECT_EQ(SPECDISP_FreqAxisPixelToBin(&axis, 0), -1);  // 0 Hz lies below the spectrum
    // A pixel now covers 8 Hz, so pixel 30 is at 240 Hz, and (240 - 100) / 2 = 70.
    EXPECT_EQ(SPECDISP_FreqAxisPixelToBin(&axis, 30), 70);
}

// Zero has no logarithm, so a range that begins at 0 Hz is moved up to the width of one bin, here
// 10 Hz. From there to 10000 Hz the axis spans a factor of 1000, or three decades, over 400
// pixels.
TEST_F(DisplayLayout, LogarithmicAxis)
{
    D().LogFreqScale = 1;
    D().Section[0].FreqMin = 0.0;  // starts at one bin width
    D().Section[0].FreqMax = 10000.0;
    T_SPECDISP_FREQ_AXIS axis;
    SPECDISP_InitFreqAxis(0, 0, 0, 400, 0.0, 10.0, &axis);
    EXPECT_EQ(axis.LogScale, 1);
    EXPECT_DOUBLE_EQ(axis.FMin, 10.0);
    EXPECT_DOUBLE_EQ(axis.FirstBin, 1.0);
    EXPECT_NEAR(axis.PixelsPerLogUnit, 400.0 / std::log(1000.0), 1e-9);
    // One decade per 133.3 pixels.
    EXPECT_EQ(SPECDISP_FreqAxisFreqToPixel(&axis, 100.0, 1), 133);
    // The exact position is 266.7, which is rounded up to 267; cutting it off would give 266.
    EXPECT_EQ(SPECDISP_FreqAxisFreqToPixel(&axis, 1000.0, 1), 267);
    EXPECT_EQ(SPECDISP_FreqAxisFreqToPixel(&axis, 5.0, 1), 0);  // not above fmin
    // Because of that rounding, pixel 267 stands for 10 x 1000^(267 / 400), about 1005.8 Hz, and
    // not exactly 1000. The null pointer shows that the inside flag is optional.
    EXPECT_NEAR(SPECDISP_FreqAxisPixelToFreq(&axis, 267, nullptr), 1000.0, 20.0);
    EXPECT_EQ(SPECDISP_FreqAxisPixelToBin(&axis, 267), 100);
    // The correlogram's axis is always linear.
    SPECDISP_InitFreqAxis(0, 4, 0, 400, 0.0, 10.0, &axis);
    EXPECT_EQ(axis.LogScale, 0);
}

// Sends a frequency and amplitude to a pixel and back, for both orientations and with the axis
// mirrored. The way back is not told the section but has to find it from the pixel, which is why
// the second channel gets a frequency range of its own.
TEST_F(DisplayLayout, GraphMappingAndItsInverse)
{
    UConfig.Analyser[0].ConnectSpectrumCh2To = 1;
    D().Section[1].FreqMin = 2000.0;
    D().Section[1].FreqMax = 3000.0;
    struct Case {
        int orient, mirror, section;
        double f, a;
    };
    const Case cases[] = {
        {0, 0, 0, 250.0, -50.0}, {0, 0, 1, 2500.0, -20.0}, {0, 1, 0, 100.0, -90.0},
        {1, 0, 0, 750.0, -60.0}, {1, 1, 1, 2200.0, -10.0},
    };
    for (const Case& c : cases) {
        D().SpectrumOrient = c.orient;
        D().SpectrumMirror = c.mirror;
        int32_t x = -1, y = -1;
        ASSERT_EQ(SPECDISP_SpectrumToGraphXY(804, 401, c.section, -1, c.f, 1, c.a, &x, &y), 1);
        int section = -1;
        double f = 0.0, a = 0.0;
        ASSERT_EQ(SPECDISP_GraphXYToSpectrum(804, 401, x, y, &section, &f, &a), 1);
        EXPECT_EQ(section, c.section) << c.orient << c.mirror;
        // The error allowed is one pixel. Side by side each channel has 400 pixels, so 2.5 Hz;
        // stacked in a height of 401 each has about (401 - 4) / 2 = 198, so about 5 Hz. Both
        // sections span 1000 Hz, so one formula serves for both.
        const double hzPerPixel = 1000.0 / (c.orient == 0 ? 400.0 : 198.0);
        EXPECT_NEAR(f, c.f, hzPerPixel) << c.orient << c.mirror;
        // Amplitude runs along the other side of the image: 401 rows make 400 steps of 0.25 dB,
        // and 804 columns make 803 steps of about 0.125 dB.
        EXPECT_NEAR(a, c.a, 100.0 / (c.orient == 0 ? 400.0 : 803.0) + 1e-9);
    }
    // Outside the image: clamped, 0.
    D().SpectrumOrient = 0;
    D().SpectrumMirror = 0;
    int32_t x = 0, y = 0;
    // The amplitude of 50 lies above the top of the range, 0, so the point is put on the top row
    // and the result reports that it did not fit.
    EXPECT_EQ(SPECDISP_SpectrumToGraphXY(804, 401, 0, -1, 500.0, 1, 50.0, &x, &y), 0);
    EXPECT_EQ(y, 0);
    // Column 900 is past the image's width of 804. A caller that wants no values may pass null for
    // all three here.
    EXPECT_EQ(SPECDISP_GraphXYToSpectrum(804, 401, 900, 10, nullptr, nullptr, nullptr), 0);
}

// The scale and offset turn an amplitude into a pixel as amplitude x scale + offset. Rows count
// downwards while amplitude grows upwards, hence the negative scale: 200 steps over 100 dB give
// -2, and -50 dB lands on row 100.
TEST_F(DisplayLayout, AmplitudeScaleAndClampedPixels)
{
    double scale = 0, offset = 0;
    int32_t last = 0;
    SPECDISP_CalcAmplitudeScale(100, 201, -100.0, 0.0, &scale, &offset, &last);
    EXPECT_EQ(last, 200);
    EXPECT_DOUBLE_EQ(scale, -2.0);
    EXPECT_DOUBLE_EQ(offset, 0.0);  // 0 dB at the top row
    int32_t pixel = -1;
    EXPECT_TRUE(SPECDISP_AmplitudeToPixel(-50.0, &pixel, scale, offset, last));
    EXPECT_EQ(pixel, 100);
    // 10 dB works out to row -20 and -120 dB to row 240. Both are moved to the nearest edge, so
    // the pixel can still be drawn, and false tells that the value was out of range.
    EXPECT_FALSE(SPECDISP_AmplitudeToPixel(10.0, &pixel, scale, offset, last));
    EXPECT_EQ(pixel, 0);
    EXPECT_FALSE(SPECDISP_AmplitudeToPixel(-120.0, &pixel, scale, offset, last));
    EXPECT_EQ(pixel, 200);
    // Vertical frequency axis, amplitude growing to the right; an empty range is -200..200.
    D().SpectrumOrient = 1;
    // Equal limits would mean a division by zero. With the substitute range of 400 over 400 steps
    // the scale is 1, and amplitude 0 falls on pixel 200.
    SPECDISP_CalcAmplitudeScale(401, 100, 5.0, 5.0, &scale, &offset, &last);
    EXPECT_EQ(last, 400);
    EXPECT_DOUBLE_EQ(scale, 1.0);
    EXPECT_DOUBLE_EQ(offset, 200.0);
}

// Plotted values are gathered during a repaint but take effect at the next
// SPECDISP_BeginAutoRange. If they counted at once, curves drawn later in the same repaint would
// have another scale than the earlier ones.
TEST_F(DisplayLayout, AutomaticRangeIsTheSameForEveryCurveOfARepaint)
{
    D().DrawingOptions = CFG_DRAW_AUTO_RANGE;
    SPECDISP_BeginAutoRange(&D());
    double lo = 0, hi = 0;
    SPECDISP_GetAmplitudeDisplayRange(&D(), 0, &lo, &hi, nullptr);
    EXPECT_EQ(lo, -100.0);  // nothing plotted yet: the configured range
    // First repaint plots curves between -80 and -20.
    SPECDISP_UpdateAutoRange(-80.0);
    SPECDISP_GetAmplitudeDisplayRange(&D(), 0, &lo, &hi, nullptr);
    EXPECT_EQ(lo, -100.0);  // still the range of this repaint
    SPECDISP_UpdateAutoRange(-20.0);
    SPECDISP_GetAmplitudeDisplayRange(&D(), 1, &lo, &hi, nullptr);
    EXPECT_EQ(lo, -100.0);
    EXPECT_EQ(hi, 0.0);
    // The next repaint shows the plotted range widened by 10 % on each side.
    SPECDISP_BeginAutoRange(&D());
    SPECDISP_GetAmplitudeDisplayRange(&D(), 0, &lo, &hi, nullptr);
    // The plotted range spans 60, so the margin is 6: -80 - 6 = -86 and -20 + 6 = -14.
    EXPECT_DOUBLE_EQ(lo, -86.0);
    EXPECT_DOUBLE_EQ(hi, -14.0);
    // Widened by 10 % these would give -84.8 to -15.2. That is so close to the range on display
    // that the scale stays put and does not jitter with each small change.
    SPECDISP_UpdateAutoRange(-79.0);
    SPECDISP_UpdateAutoRange(-21.0);
    SPECDISP_GetAmplitudeDisplayRange(&D(), 0, &lo, &hi, nullptr);
    EXPECT_DOUBLE_EQ(lo, -86.0);
    // Values well inside keep the displayed range.
    SPECDISP_BeginAutoRange(&D());
    SPECDISP_GetAmplitudeDisplayRange(&D(), 0, &lo, &hi, nullptr);
    EXPECT_DOUBLE_EQ(lo, -86.0);
    EXPECT_DOUBLE_EQ(hi, -14.0);
    // Without the option the configured range comes back.
    D().DrawingOptions = 0;
    SPECDISP_BeginAutoRange(&D());
    SPECDISP_GetAmplitudeDisplayRange(&D(), 0, &lo, &hi, nullptr);
    EXPECT_EQ(lo, -100.0);
}

// A section can be present for several reasons, and the style can overrule its switch. Index 6 is
// past the last section and counts as not visible.
TEST_F(DisplayLayout, SectionPresenceAndLastSection)
{
    EXPECT_TRUE(SPECDISP_IsSectionVisible(0, 0));
    EXPECT_FALSE(SPECDISP_IsSectionVisible(0, 1));
    EXPECT_FALSE(SPECDISP_IsSectionVisible(0, 6));
    EXPECT_EQ(SPECDISP_GetLastSection(0), 0);
    // Splitting the frequency scale brings up the second section although no second channel is
    // connected.
    D().SplitFreqScale = 1;
    EXPECT_TRUE(SPECDISP_IsSectionVisible(0, 1));
    EXPECT_EQ(SPECDISP_GetLastSection(0), 1);
    D().CorrelogramVisible = 1;
    // The result is the highest index in use and not a count: sections 2 and 3 are absent here, so
    // a loop up to it has to test each section for visibility.
    EXPECT_EQ(SPECDISP_GetLastSection(0), 4);  // the painters' loops reach the correlogram
    D().AmplitudeBar = 1;
    EXPECT_TRUE(SPECDISP_IsSectionVisible(0, 5));
    // The bar's switch is still on, but the graph-only style hides it.
    D().SpectrumStyleNPos = CFG_STYLE_GRAPH_ONLY;
    EXPECT_FALSE(SPECDISP_IsSectionVisible(0, 5));
    EXPECT_STREQ(SPECDISP_GetFreqUnitText(0, 4), "s");
    EXPECT_EQ(SPECDISP_GetFreqUnitCode(0, 0), 17);
}

// Sorting treats frequency, amplitude and time each for itself: the first two pairs are swapped
// and the times, already in order, stay. It also resets FrameShown.
TEST_F(DisplayLayout, MarkerRangeStatusAndVfo)
{
    T_MARKER_RANGE r;
    SPECDISP_InitMarkerRange(&r);
    r.FrameShown = 1;
    r.Freq1 = 300;
    r.Freq2 = 100;
    r.Ampl1 = -10;
    r.Ampl2 = -20;
    r.Time1 = 1;
    r.Time2 = 2;
    SPECDISP_SortMarkerRange(&r);
    EXPECT_EQ(r.FrameShown, 0);
    EXPECT_EQ(r.Freq1, 100);
    EXPECT_EQ(r.Ampl1, -20);
    EXPECT_EQ(r.Time1, 1);
    // |1 - (-3)| + |2 - 7| = 4 + 5 = 9.
    EXPECT_EQ(SPECDISP_ManhattanDistance(1, 2, -3, 7), 9);

    // The slot number and the flag travel in one argument; the flag makes slot 3 the current one
    // as well. A null text empties the slot.
    SPECDISP_SetStatusMessage(3 | SPECDISP_STATUS_MAKE_CURRENT, "Captured at 12:00:00");
    EXPECT_STREQ(SpecDispStatusText[3], "Captured at 12:00:00");
    EXPECT_EQ(SpecDispCurrentStatusSlot, 3);
    SPECDISP_SetStatusMessage(3, nullptr);
    EXPECT_STREQ(SpecDispStatusText[3], "");

    DisplayUpdateRequests[9] = DisplayUpdateRequests[14] = 0;
    SPECDISP_OnVfoFrequencyChanged(7.05e6);
    EXPECT_EQ(DisplayUpdateRequests[9], 1);
    EXPECT_EQ(DisplayUpdateRequests[14], 1);
    DisplayUpdateRequests[9] = DisplayUpdateRequests[14] = 0;
    // The same frequency a second time requests no repaint, so repeated reports of an unchanged
    // VFO cost nothing. The requests are cleared first, so that a new one would show.
    SPECDISP_OnVfoFrequencyChanged(7.05e6);
    EXPECT_EQ(DisplayUpdateRequests[9], 0);
}

// 1000 bins of 1 Hz on 500 pixels make 2 bins per pixel, so pixel 250 begins at bin 500.
TEST_F(DisplayLayout, WaterfallPixelToBin)
{
    T_SPECTRUM* s = display_test::MakeSpectrum(1000, 1.0, -100.0f, {});
    int32_t size = 0, perPixel = 0, bin = -1;
    int section = -1;
    EXPECT_TRUE(SPECDISP_WaterfallPixelToBin(&D(), s, 500, 100, 250, 5, &size, &section,
                                             &perPixel, &bin));
    EXPECT_EQ(size, 500);
    EXPECT_EQ(section, 0);
    EXPECT_EQ(bin, 500);
    EXPECT_EQ(perPixel, 2);
    T_SPECDISP_FREQ_AXIS axis;
    // The result says whether a section was found, not which one: pixel 10 lies in section 0 and
    // still gives 1, while pixel 600 is beyond the width of 500.
    EXPECT_EQ(SPECDISP_FindSectionAtPixel(s, 500, 100, 10, 5, &axis), 1);
    EXPECT_EQ(SPECDISP_FindSectionAtPixel(s, 500, 100, 600, 5, &axis), 0);
    DeleteSpectrum(&s);
}

// An area contains its left and top edge but not the pixel at left + width or top + height: the
// first covers 10 to 29 across and 10 to 19 down. Where two areas overlap, as at (20, 15), the one
// added first is found.
TEST(ClickAreas, HitListKeepsOrderEdgesAndLimit)
{
    T_CLICK_AREAS& list = ClickAreas[0];
    CLICKAREA_Init(&list);
    ASSERT_NE(CLICKAREA_Add(&list, 10, 10, 20, 10, 7), nullptr);
    ASSERT_NE(CLICKAREA_Add(&list, 15, 12, 20, 10, 8), nullptr);
    struct Case {
        int32_t x, y, id;
    };
    const Case cases[] = {{10, 10, 7}, {29, 19, 7}, {30, 15, 8}, {20, 15, 7}, {34, 21, 8},
                          {35, 15, -1}, {9, 10, -1}, {20, 22, -1}};
    for (const Case& c : cases) {
        T_CLICK_AREA* a = CLICKAREA_Find(&list, c.x, c.y);
        EXPECT_EQ(a != nullptr ? a->identifier : -1, c.id) << c.x << "," << c.y;
    }
    // Starts at 2 because two areas are already in the list; it is then full, and one more is
    // refused without changing the count.
    for (int i = 2; i < CLICKAREA_MAX_AREAS; ++i) ASSERT_NE(CLICKAREA_Add(&list, 0, 0, 1, 1, i), nullptr);
    EXPECT_EQ(CLICKAREA_Add(&list, 0, 0, 1, 1, 999), nullptr);
    EXPECT_EQ(list.Count, CLICKAREA_MAX_AREAS);
    // Clearing resets the count, so searches find nothing, but it does not wipe the array.
    CLICKAREA_Clear(&list);
    EXPECT_EQ(CLICKAREA_Find(&list, 10, 10), nullptr);
    EXPECT_EQ(list.Areas[0].identifier, 7);  // entries stay
    EXPECT_EQ(CLICKAREA_Add(nullptr, 0, 0, 1, 1, 1), nullptr);
    EXPECT_EQ(CLICKAREA_Find(nullptr, 0, 0), nullptr);
}

}  // namespace

}  // namespace display_layout_test
