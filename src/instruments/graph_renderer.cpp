// Clamps, 1-2-5 steps, scrolling and filling, pen types and the defaults of a diagram.
#include "instruments/graph_renderer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "instruments/plot_scale.h"
#include "util/str_lib.h"

namespace {

// Default channel colours, as (red, green, blue); channel c takes entry c mod 29.
constexpr uint8_t kDefaultColors[PLOT_NUM_DEFAULT_COLORS][3] = {
    {255, 0, 0},     {0, 255, 0},     {63, 63, 255},   {207, 0, 255},   {255, 255, 0},
    {255, 127, 0},   {0, 255, 255},   {175, 255, 0},   {255, 0, 207},   {207, 207, 207},
    {255, 95, 95},   {127, 127, 255}, {127, 255, 127}, {207, 127, 255}, {207, 207, 111},
    {255, 207, 111}, {207, 255, 207}, {127, 127, 207}, {255, 207, 255}, {255, 255, 207},
    {255, 0, 0},     {0, 255, 0},     {127, 127, 255}, {255, 0, 255},   {255, 255, 0},
    {255, 63, 63},   {63, 255, 63},   {127, 127, 63},  {255, 63, 255}};

// Packs the colour with red in the lowest byte, as the canvas colours are stored. Nothing is
// masked, so each part must be at most 255: (255, 127, 0) gives 0x007FFF, while a red of 256 would
// spill into green.
constexpr uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue)
{
    return red | (green << 8) | (blue << 16);
}

// The three steps for a value per minimum distance of h x m (0.1 <= h <= 1).
void CandidateSteps(bool noLabelWidth, double h, double m, double* a, double* a2, double* b,
                    double* c)
{
    *a2 = 0.0;
    // When the minimum spacing decides, the tick step a itself must reach h. When the label width
    // decides, only the label step c must reach h, and a and b subdivide it more finely. An a2
    // above 0 offers a second tick step to try before falling back to b.
    if (noLabelWidth) {
        if (h > 0.5) {
            *a = 1 * m, *b = 5 * m, *c = 10 * m;
        } else if (h > 0.2) {
            *a = 0.5 * m, *b = 5 * m, *c = 10 * m;
        } else if (h > 0.1) {
            *a = 0.2 * m, *b = 0.5 * m, *c = 1 * m;
        } else {
            *a = 0.1 * m, *b = 0.5 * m, *c = 1 * m;
        }
    } else if (h > 0.5) {
        *a = 0.1 * m, *b = 0.5 * m, *c = 1 * m;
    } else if (h > 0.2) {
        *a = 0.05 * m, *a2 = 0.05 * m, *b = 0.1 * m, *c = 0.5 * m;
    } else if (h > 0.1) {
        *a = 0.01 * m, *a2 = 0.02 * m, *b = 0.1 * m, *c = 0.2 * m;
    } else {
        *a = 0.01 * m, *b = 0.05 * m, *c = 0.1 * m;
    }
}

// Gives every channel slot its defaults, not just the channels in use, so raising the channel
// count later finds usable names, formats and ranges.
void InitChannelDefaults(T_PlotDiagram* diagram)
{
    for (int32_t c = 0; c < PLOT_MAX_CHANNELS; ++c) {
        std::snprintf(diagram->szChannelNames[c], sizeof diagram->szChannelNames[c], "Chn%d", c);
        STR_SafeStrncpy(diagram->szDisplayFormats[c], "###0.0##",
                        sizeof diagram->szDisplayFormats[c]);
        T_PlotChannelDisplay& display = diagram->Channel[c];
        display.iValues = PLOT_VALUE_MIN | PLOT_VALUE_MAX | PLOT_VALUE_AVG;
        display.iGraphStyle = PLOT_GRAPH_MIXED;
        display.iPenWidth = 0;
        // The modulo keeps the index inside the table when there are more channels than colours;
        // channel 29 takes entry 0 again.
        const uint8_t* rgb = kDefaultColors[c % PLOT_NUM_DEFAULT_COLORS];
        display.dwColor = Rgb(rgb[0], rgb[1], rgb[2]);
        display.dblDisplayMin = -100.0;
        display.dblDisplayMax = 100.0;
    }
}

}  // namespace

// The upper limit is applied last, so it wins if the limits are crossed: 5 with min 10 and max 3
// becomes 10, then 3. A null pointer is ignored.
void PLOT_LimitInt(int32_t* v, int32_t min, int32_t max)
{
    if (v == nullptr) return;
    if (*v < min) *v = min;
    if (*v > max) *v = max;
}

void PLOT_LimitDouble(double* v, double min, double max)
{
    if (v == nullptr) return;
    // The negated test is what catches a NaN: a plain "less than" is false for it and would let it
    // through both lines.
    if (!(*v >= min)) *v = min;
    if (*v > max) *v = max;
}

int32_t PLOT_TruncToInt(double v)
{
    // A NaN compares unequal to itself. It has to go first, because it fails both range tests
    // below and would reach the cast, where the conversion is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

// Shifts x by factors of 1000 into 0.1 to 100, picks the step there and shifts it back with f.
// Between 5 and 12.5 steps then fit into x. For x = 0.02: x becomes 20 and f 0.001, d is 2, and
// the result is 0.002.
double PLOT_NiceStep(double x)
{
    double f = 1.0;
    // The pass limit ends the loop for zero and negative x, which multiplying can never lift to
    // 0.1; the limit in the next loop does the same for infinity.
    for (int i = 0; i < 5 && x < 0.1; ++i) x *= 1000.0, f *= 0.001;
    for (int i = 0; i < 5 && x > 100.0; ++i) x *= 0.001, f *= 1000.0;
    // Stays in force for exactly 0.1 and for zero, negative or NaN input, so the result is above 0
    // in those cases too and a caller may divide by it or count with it.
    double d = 0.01;
    if (x > 100) {
        d = 20;
    } else if (x > 50) {
        d = 10;
    } else if (x > 25) {
        d = 5;
    } else if (x > 10) {
        d = 2;
    } else if (x > 5) {
        d = 1;
    } else if (x > 2.5) {
        d = 0.5;
    } else if (x > 1) {
        d = 0.2;
    } else if (x > 0.5) {
        d = 0.1;
    } else if (x > 0.25) {
        d = 0.05;
    } else if (x > 0.1) {
        d = 0.02;
    }
    return d * f;
}

// Finds the value span covered by the larger of the two pixel distances, reduces it to one decade
// and takes the candidates for it, then coarsens them until they fit. Example: range 100 over 500
// pixels, spacing 10, label width 40 gives h = 8, reduced to 0.8 with m = 10, so the steps are 1,
// 5 and 10. A hundred ticks exceed the fit of 50, so ticks become 5, and the result is 10.
int32_t PLOT_CalcScaleSteps(double range, int32_t spanPixels, int32_t minSpacing,
                            int32_t labelWidth, double* tickStep, double* middleStep,
                            double* labelStep)
{
    double r = std::fabs(range);
    // Keeps an empty range from giving h = 0, which the second decade loop could never raise to
    // 0.1.
    if (r < 1e-6) r = 1e-6;
    const int32_t p = spanPixels < 1 ? 1 : spanPixels;
    const int32_t s = minSpacing < 3 ? 3 : minSpacing;
    const bool noLabelWidth = s > labelWidth;
    double h = std::fabs((noLabelWidth ? s : labelWidth) * r) / p;
    double a = 0.0, a2 = 0.0, b = 0.0, c = 0.0;
    // An infinite or undefined range has no steps (and would never leave the decade loops).
    if (std::isfinite(h)) {
        double m = 1.0;
        while (h > 1) m *= 10, h *= 0.1;
        while (h < 0.1) m *= 0.1, h *= 10;
        CandidateSteps(noLabelWidth, h, m, &a, &a2, &b, &c);
        // The number of ticks that fit at the minimum spacing. The tests below try a2, then b,
        // then c, and the order matters because each compares the step left by the one before.
        const int32_t fit = p / s;
        if (a2 > 0 && r / a > fit) a = a2;
        if (r / a > fit) a = b;
        if (r / b > fit) b = c, a = c;
    }
    if (tickStep != nullptr) *tickStep = a;
    if (middleStep != nullptr) *middleStep = b;
    if (labelStep != nullptr) *labelStep = c;
    // Without a finite h all steps are still 0, and the division below must not be reached.
    if (!(c > 0)) return 0;
    return PLOT_TruncToInt(r / c);
}

void PLOT_ScrollRectLeft(TBitmap* bitmap, const T_PlotRect* rect, int32_t n, uint32_t color)
{
    if (bitmap == nullptr || rect == nullptr) return;
    if (n > rect->right - rect->left) n = rect->right - rect->left;
    if (n < 0) n = 0;  // a negative shift would copy onto pixels right of the rectangle
    // Both edges belong to the rectangle, hence the + 1. With left 10, right 19 and n = 3, columns
    // 13 to 19 move to 10 to 16, and the strip to fill is 17 to 19.
    bitmap->CopyRect(rect->left, rect->top, rect->left + n, rect->top,
                     rect->right - n + 1 - rect->left, rect->bottom + 1 - rect->top);
    const T_PlotRect strip{rect->right - n + 1, rect->top, rect->right, rect->bottom};
    PLOT_FillRect(bitmap, &strip, color);
}

void PLOT_ScrollRectUp(TBitmap* bitmap, const T_PlotRect* rect, int32_t n, uint32_t color)
{
    if (bitmap == nullptr || rect == nullptr) return;
    // A shift beyond the height only clears the rectangle; nothing below or above it moves.
    const int32_t height = rect->bottom + 1 - rect->top;
    if (n > height) n = height;
    if (n < 0) n = 0;
    bitmap->CopyRect(rect->left, rect->top + n, rect->left, rect->top,
                     rect->right + 1 - rect->left, height - n);
    const T_PlotRect strip{rect->left, rect->top, rect->right, rect->top + n - 1};
    PLOT_FillRect(bitmap, &strip, color);
}

void PLOT_FillRect(TBitmap* bitmap, const T_PlotRect* rect, uint32_t color)
{
    if (bitmap == nullptr || rect == nullptr) return;
    const uint32_t brush = bitmap->BrushColor;
    bitmap->BrushColor = color;
    // The bitmap's own fill excludes its right and bottom edge, so one is added to each to cover
    // the inclusive rectangle.
    bitmap->FillRect(rect->left, rect->top, rect->right + 1, rect->bottom + 1);
    bitmap->BrushColor = brush;
}

void PLOT_SetPenType(TCanvasPen* pen, int32_t type)
{
    if (pen == nullptr) return;
    // A type not listed keeps the width and style of an earlier call, so the pen's look then
    // depends on what was drawn before.
    switch (type) {
        case PLOT_PEN_THIN:
        case PLOT_PEN_SMALL_TICKS:
            pen->Width = 1, pen->Style = CANVAS_PEN_SOLID;
            break;
        case PLOT_PEN_BOLD:
        case PLOT_PEN_MEDIUM_TICKS:
        case PLOT_PEN_LARGE_TICKS:
            pen->Width = 2, pen->Style = CANVAS_PEN_SOLID;
            break;
        case PLOT_PEN_DOTTED:
            pen->Width = 1, pen->Style = CANVAS_PEN_DOT;
            break;
        default:
            break;
    }
}

void PLOT_InitDiagram(T_PlotDiagram* diagram, const char* fontName, int32_t fontSize)
{
    if (diagram == nullptr) return;
    // Has to come first: fields not assigned below rely on being zero. Whatever the diagram held
    // before is lost.
    std::memset(diagram, 0, sizeof *diagram);
    if (fontName == nullptr) fontName = "Arial";
    if (fontSize < 0) fontSize = 8;
    diagram->iChannelCount = 6;
    diagram->iSplit = 0;
    diagram->iFirstLowerChannel = 50;
    diagram->iLegendPosition = PLOT_LEGEND_BOTTOM;
    diagram->iLegendStyle = PLOT_LEGEND_NAMES;
    InitChannelDefaults(diagram);
    diagram->iSmallMarkerStyle = PLOT_PEN_THIN;
    STR_SafeStrncpy(diagram->szSmallMarkerInterval, "60", sizeof diagram->szSmallMarkerInterval);
    // The interval is kept as text and as a number, and the two must agree: "60" is 60.0 here, and
    // "15*60" below is 900.0.
    diagram->dblSmallMarkerInterval = 60.0;
    diagram->iLargeMarkerStyle = PLOT_PEN_DOTTED;
    STR_SafeStrncpy(diagram->szLargeMarkerInterval, "15*60",
                    sizeof diagram->szLargeMarkerInterval);
    diagram->dblLargeMarkerInterval = 900.0;
    diagram->iGridStyle = PLOT_PEN_OFF;
    diagram->dwBackgroundColor = Rgb(0, 0, 0);
    diagram->dwScaleColor = Rgb(0, 0, 0);
    diagram->dwTimeLabelColor = Rgb(207, 207, 207);
    diagram->dwMarkerColor = Rgb(175, 175, 175);
    STR_SafeStrncpy(diagram->szLegendFontName, "Arial", sizeof diagram->szLegendFontName);
    diagram->iLegendFontSize = 9;
    diagram->dblPixelsPerSample = 1.0;
    for (int32_t i = 0; i < PLOT_NUM_SCALES; ++i) {
        PLOT_InitScale(&diagram->Scale[i], i, 0, 0, 0, 0, fontName, fontSize, 0.0, 100.0);
        // Set after PLOT_InitScale so that this assignment is the one that stands. Only scale 0
        // starts out bound to the percent channel; the others get -1.
        diagram->Scale[i].iChannel = (i == 0) ? PLOT_SCALE_CHANNEL_PERCENT : -1;
    }
    diagram->iRestart = 1;
}
