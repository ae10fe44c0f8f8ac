// The frequency scale pixel for pixel: each row of the table draws one form of the scale
// (ruler or classic labels, horizontal or vertical axis, linear or logarithmic, mirrored, in
// the graph, the waterfall's grid-only form with its marker lines and row band, split
// sections with separators, a strip of a multi-strip waterfall, offsets) and compares the
// image with a PNG under tests/fixtures/display/frequency_scale/. Text is drawn in DejaVu Sans
// (installed by scripts/install-deps.sh), so the pixels repeat on every machine.
// A mismatch saves the drawn image in the test's temporary folder; after an intended change of
// the drawing, look at it and copy it over the fixture.
#include "display/frequency_scale.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "config/freq_marker_settings.h"
#include "display/display_layout.h"
#include "display_test_support.h"
#include "image_fixture.h"

namespace frequency_scale_pixels_test {

namespace {

using display_test::SetPlainDisplay;

constexpr int32_t kFill = 0x996633;  // what the painter leaves untouched shows in this colour

// One row of kCases. setUp edits the global configuration before drawing, and the remaining fields
// become arguments of the layout and drawing calls. The rows are filled by position, so a field
// added or moved here shifts the meaning of each row unless kCases changes with it.
struct ScaleCase {
    // Serves as the test's name suffix and as the stem of both PNG names, so it must be unique and
    // hold only letters, digits and underscores, which GoogleTest demands of parameter names.
    const char* name;
    int32_t width, height;
    // Receives UConfig.Display[0], yet some of these functions also write the global marker
    // settings, which do not belong to the display.
    void (*setUp)(T_DisplayConfig& d);
    // Goes to both the layout and the painter. The scale and graph rows pass -1, except the
    // multi-strip row with 1; the waterfall rows pass 0.
    int strip;
    // Draw turns the first three into booleans with a test against 0, while gridOptions reaches
    // the style as the number it is.
    int inGraph, labels, markers, gridOptions;
    // A background of -1 belongs to the forms that let the image beneath show through. Both tick
    // limits are -1 in rows that set no band of their own.
    int32_t background, foreground, tickLow, tickHigh;
    bool allSections;  // every section of the layout (else section 0 only)
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ScaleCase. Without it a failure would print the struct as raw bytes, including pointer values
// that can differ between runs.
void PrintTo(const ScaleCase& c, std::ostream* out)
{
    *out << c.name;
}

// The frequency-scale image's form, the spectrum graph's form and the waterfall's grid form.
constexpr int32_t kScaleBg = 0xFFFFFF, kScaleFg = 0x000000;
constexpr int32_t kGraphBg = 0xF0F0F0, kGraphFg = 0x808080;
constexpr int32_t kGridFg = 0x00C0FF;

void Ruler(T_DisplayConfig& d)
{
    d.FreqScaleOptions = 1;
}
void Classic(T_DisplayConfig& d)
{
    d.FreqScaleOptions = 0;
}
// The fixture hides the frequency markers before each test, so this form has to switch them back
// on. The marker table itself stays cleared.
void ClassicWithGlyphs(T_DisplayConfig& d)
{
    d.FreqScaleOptions = 0;
    UConfig.FreqMarkers.Hidden = 0;
}
void RulerTopTicks(T_DisplayConfig& d)
{
    d.FreqScaleOptions = 1;
    d.SpectrumStyleNPos = CFG_STYLE_GRAPH_LEFT;
}
void RulerMirrored(T_DisplayConfig& d)
{
    d.FreqScaleOptions = 1;
    d.SpectrumMirror = 1;
}
// The lower limit must lie above zero, since zero has no logarithm. From 150 to 20000 Hz the axis
// spans a little over two decades and so holds both 1000 and 10000.
void RulerLogarithmic(T_DisplayConfig& d)
{
    d.FreqScaleOptions = 1;
    d.LogFreqScale = 1;
    d.Section[0].FreqMin = 150.0;
    d.Section[0].FreqMax = 20000.0;
}
// A span of 1.5 Hz spreads to 320 pixels per hertz when the section fills the row's 480 pixels,
// which leaves room for label steps below 1 Hz and thus for decimals.
void RulerNarrowSpan(T_DisplayConfig& d)
{
    d.FreqScaleOptions = 1;
    d.Section[0].FreqMin = 1000.0;
    d.Section[0].FreqMax = 1001.5;
}
void RulerNegativeOffset(T_DisplayConfig& d)
{
    d.FreqScaleOptions = 1;
    d.FreqOffset = -1500.0;
}
void RulerOffset(T_DisplayConfig& d)
{
    d.FreqScaleOptions = 1;
    d.FreqOffset = 7030000.0;
}
void Vertical(T_DisplayConfig& d)
{
    d.SpectrumOrient = 1;
    d.FreqScaleOptions = 1;
}
void VerticalClassic(T_DisplayConfig& d)
{
    d.SpectrumOrient = 1;
    d.FreqScaleOptions = 0;
}
void VerticalClassicWithGlyphs(T_DisplayConfig& d)
{
    VerticalClassic(d);
    UConfig.FreqMarkers.Hidden = 0;
}
void VerticalMirrored(T_DisplayConfig& d)
{
    Vertical(d);
    d.SpectrumMirror = 1;
}
// Both helpers set FreqScaleOptions to 1 and otherwise touch different fields, so their order does
// not matter.
void VerticalLogarithmic(T_DisplayConfig& d)
{
    Vertical(d);
    RulerLogarithmic(d);
}
void VerticalMirroredClassic(T_DisplayConfig& d)
{
    VerticalClassic(d);
    d.SpectrumMirror = 1;
}
// Marker A (type 'd') removes the 200 Hz grid line, B (type 'w') moves the 500 Hz line to its
// own frequency and colour, C has no name and D no letter.
void WaterfallMarkers(T_DisplayConfig& /*d*/)
{
    // Fills marker i in two places: its name, type and colour in the configuration, its frequency
    // in the separate state array under the same index. snprintf cuts a text that is too long and
    // still terminates it.
    auto set = [](int i, const char* name, const char* type, int32_t colour, double frequency) {
        std::snprintf(UConfig.FreqMarkers.Marker[i].Name, sizeof UConfig.FreqMarkers.Marker[i].Name, "%s", name);
        std::snprintf(UConfig.FreqMarkers.Marker[i].Type, sizeof UConfig.FreqMarkers.Marker[i].Type, "%s", type);
        UConfig.FreqMarkers.Marker[i].Color = colour;
        FreqMarkerState[i].CurrValue = frequency;
    };
    set(0, "A", "sd", 0x0000FF, 205.0);
    set(1, "B", "w", 0x00FF00, 517.0);
    set(2, "", "w", 0xFF0000, 700.0);
    set(3, "D", "s", 0xFF0000, 800.0);
}
void VerticalWaterfallMarkers(T_DisplayConfig& d)
{
    d.SpectrumOrient = 1;
    WaterfallMarkers(d);
}
// Gives section 1 a range of its own. The rows using it also set allSections, because Render
// otherwise draws section 0 alone and the second range would never reach the image.
void Split(T_DisplayConfig& d)
{
    d.FreqScaleOptions = 1;
    d.SplitFreqScale = 1;
    d.Section[1].FreqMin = 2000.0;
    d.Section[1].FreqMax = 2600.0;
}
// Adds a third range on top of Split. Its upper end of 0.02 is tiny beside the 2600 of section 1,
// so label steps and decimals have to be chosen for each section separately.
void SplitWithCorrelogram(T_DisplayConfig& d)
{
    Split(d);
    d.CorrelogramVisible = 1;
    d.Section[CFG_DISPLAY_SECTION_CORRELOGRAM].FreqMin = 0.0;
    d.Section[CFG_DISPLAY_SECTION_CORRELOGRAM].FreqMax = 0.02;
}
void VerticalSplit(T_DisplayConfig& d)
{
    Split(d);
    d.SpectrumOrient = 1;
}
void MultiStrip(T_DisplayConfig& d)
{
    d.FreqScaleOptions = 1;
    // Adds the flag with an OR so that drawing options already set by the plain display survive.
    d.DrawingOptions |= CFG_DRAW_MULTI_STRIP;
    d.WaterStripPixels = 100;
    d.Section[0].FreqMax = 3000.0;
}

// clang-format off
const ScaleCase kCases[] = {
    // The frequency-scale image.
    {"ruler",                        480, 34,  Ruler,                     -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"ruler_transparent",            480, 34,  Ruler,                     -1, 0, 1, 0, 0, -1,       kScaleFg, -1, -1, false},
    {"ruler_without_labels",         480, 34,  Ruler,                     -1, 0, 0, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"classic_low_no_unit",          480, 24,  Classic,                   -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"ruler_top_ticks",              480, 34,  RulerTopTicks,             -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"ruler_mirrored",               480, 34,  RulerMirrored,             -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"ruler_logarithmic",            480, 34,  RulerLogarithmic,          -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"ruler_narrow_span",            480, 34,  RulerNarrowSpan,           -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"ruler_negative_offset",        480, 34,  RulerNegativeOffset,       -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"ruler_radio_offset",           480, 34,  RulerOffset,               -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"ruler_tick_band",              480, 34,  Ruler,                     -1, 0, 1, 0, 0, kScaleBg, kScaleFg, 10, 20, false},
    {"ruler_no_ticks",               480, 34,  Ruler,                     -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -2, -1, false},
    {"classic_centred",              480, 60,  Classic,                   -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"classic_with_glyphs",          480, 60,  ClassicWithGlyphs,         -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"split",                        480, 34,  Split,                     -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, true},
    {"split_with_correlogram",       600, 34,  SplitWithCorrelogram,      -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, true},
    {"multi_strip_second",           480, 34,  MultiStrip,                 1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"vertical",                     44,  360, Vertical,                  -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"vertical_without_labels",      44,  360, Vertical,                  -1, 0, 0, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"vertical_mirrored",            44,  360, VerticalMirrored,          -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"vertical_logarithmic",         44,  360, VerticalLogarithmic,       -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"vertical_classic_centred",     70,  360, VerticalClassic,           -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"vertical_classic_with_glyphs", 70,  360, VerticalClassicWithGlyphs, -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"vertical_classic_narrow",      30,  360, VerticalClassic,           -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"vertical_classic_mirrored",    70,  360, VerticalMirroredClassic,   -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, false},
    {"vertical_split",               44,  360, VerticalSplit,             -1, 0, 1, 0, 0, kScaleBg, kScaleFg, -1, -1, true},
    {"vertical_tick_band",           44,  360, Vertical,                  -1, 0, 1, 0, 0, kScaleBg, kScaleFg, 5, 15, false},
    // The spectrum graph's frequency grid.
    {"graph",                        480, 120, Ruler,                     -1, 1, 1, 0, 0, kGraphBg, kGraphFg, -1, -1, false},
    {"graph_logarithmic",            480, 120, RulerLogarithmic,          -1, 1, 1, 0, 0, kGraphBg, kGraphFg, -1, -1, false},
    {"graph_mirrored",               480, 120, RulerMirrored,             -1, 1, 1, 0, 0, kGraphBg, kGraphFg, -1, -1, false},
    {"graph_vertical",               120, 360, Vertical,                  -1, 1, 1, 0, 0, kGraphBg, kGraphFg, -1, -1, false},
    {"graph_vertical_classic",       120, 360, VerticalClassic,           -1, 1, 1, 0, 0, kGraphBg, kGraphFg, -1, -1, false},
    {"graph_split",                  480, 120, Split,                     -1, 1, 1, 0, 0, kGraphBg, kGraphFg, -1, -1, true},
    // The waterfall's grid-only form.
    {"waterfall_grid",               480, 60,  Ruler,                      0, 1, 0, 0, 0, -1,       kGridFg,  -1, -1, false},
    {"waterfall_grid_dotted_band",   480, 60,  Ruler,                      0, 1, 0, 0, 1, -1,       kGridFg,  10, 30, false},
    {"waterfall_grid_markers",       480, 60,  WaterfallMarkers,           0, 1, 0, 1, 0, -1,       kGridFg,  -1, -1, false},
    {"waterfall_grid_markers_opaque",480, 60,  WaterfallMarkers,           0, 1, 0, 1, 1, kGraphBg, kGridFg,  -1, -1, false},
    {"waterfall_grid_vertical",      120, 360, VerticalWaterfallMarkers,   0, 1, 0, 1, 0, -1,       kGridFg,  20, 40, false},
    {"waterfall_grid_labelled",      480, 60,  WaterfallMarkers,           0, 1, 1, 1, 0, kGraphBg, kGridFg,  -1, -1, false},
};
// clang-format on

class FrequencyScalePixels : public testing::TestWithParam<ScaleCase> {
  protected:
    // The configuration is global and outlives a test, so each test starts from the same plain
    // state. The row's own setUp runs later, in the test body, and may override what is set here.
    void SetUp() override
    {
        SetPlainDisplay();
        UConfig.FreqMarkers.Hidden = 1;
        ClearMarkers();
    }
    void TearDown() override { ClearMarkers(); }
    // Zeroes the settings and the current values together, so no marker keeps a frequency from an
    // earlier row. The sizes cover the whole tables only as long as both remain true arrays; a
    // pointer would give just its own size.
    static void ClearMarkers()
    {
        std::memset(UConfig.FreqMarkers.Marker, 0, sizeof UConfig.FreqMarkers.Marker);
        std::memset(FreqMarkerState, 0, sizeof FreqMarkerState);
    }
};

void Draw(const ScaleCase& c, int section, QImage* image)
{
    // Designated initialisers must follow the order in which the style struct declares its
    // members, so reordering them here does not compile.
    const T_SPECDISP_SCALE_STYLE style{.InGraph = c.inGraph != 0,
                                      .Labels = c.labels != 0,
                                      .Markers = c.markers != 0,
                                      .GridOptions = c.gridOptions,
                                      .Background = c.background,
                                      .Foreground = c.foreground,
                                      .TickLow = c.tickLow,
                                      .TickHigh = c.tickHigh};
    SPECDISP_DrawFrequencyScale(0, &UConfig.Display[0], nullptr, section, c.strip, image, style);
}

// Draws one row into a fresh image. A single-section row needs no layout here; a split row asks
// the layout which sections have any extent and paints them one after another into the same image.
QImage Render(const ScaleCase& c)
{
    QImage image(c.width, c.height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so without this fill untouched areas would differ
    // from run to run. The lowest byte is red: 0x996633 gives red 0x33, green 0x66 and blue 0x99.
    image.fill(QColor(kFill & 0xFF, (kFill >> 8) & 0xFF, (kFill >> 16) & 0xFF));
    if (!c.allSections) {
        Draw(c, 0, &image);
        return image;
    }
    T_SPECDISP_LAYOUT layout;
    // Must use the same width, height and strip as the drawing, or the sizes tested below would
    // belong to another image.
    SPECDISP_CalcLayout(0, c.width, c.height, c.strip, &layout);
    // The last section is an index and not a count, hence the inclusive comparison.
    for (int s = 0; s <= SPECDISP_GetLastSection(0); ++s) {
        if (layout.SectionSize[s] > 0) Draw(c, s, &image);
    }
    return image;
}

TEST_P(FrequencyScalePixels, MatchTheFixture)
{
    const ScaleCase& c = GetParam();
    // Has to precede Render, and has to change UConfig.Display[0] itself: the layout call receives
    // only the display number, so a modified copy would not reach it.
    c.setUp(UConfig.Display[0]);
    display_test::ExpectImageMatchesFixture(Render(c), std::string("display/frequency_scale/") + c.name + ".png",
                                            std::string("telvoro_scale_") + c.name + ".png");
}

// The generator replaces the default numeric suffix by the row's name, so one form can be run
// alone with a filter such as Forms/FrequencyScalePixels.MatchTheFixture/ruler.
INSTANTIATE_TEST_SUITE_P(Forms, FrequencyScalePixels, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace frequency_scale_pixels_test
