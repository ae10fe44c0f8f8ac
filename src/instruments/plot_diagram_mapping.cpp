// Conversions between values, samples and pixels of a plot diagram, and the hit test that
// tells what lies under the mouse.
#include <algorithm>

#include "instruments/graph_renderer.h"
#include "instruments/plot_diagram.h"

namespace {

// Checks against the size of the arrays, not iChannelCount, so channels beyond the count are
// accepted.
bool ValidArea(int32_t channel, int32_t d)
{
    return channel >= 0 && channel < PLOT_MAX_CHANNELS && d >= 0 && d <= 1;
}

}  // namespace

int32_t PLOT_ValueToY(const T_PlotDiagram* diagram, int32_t channel, int32_t d, double value)
{
    if (diagram == nullptr || !ValidArea(channel, d)) return 0;
    const double mn = diagram->Channel[channel].dblDisplayMin;
    const double mx = diagram->Channel[channel].dblDisplayMax;
    // An empty, reversed or NaN range has no position and gives 0, which is also a possible pixel
    // row.
    if (!(mx > mn)) return 0;
    double f = (value - mn) / (mx - mn);
    // Values outside the range are drawn at the edge of the area. With rows 10..210 and a range of
    // 0..10, 7.5 gives 60, while 15 is limited to 10.
    PLOT_LimitDouble(&f, 0.0, 1.0);
    const int32_t top = diagram->iCurveTop[d];
    const int32_t bottom = diagram->iCurveBottom[d];
    return PLOT_TruncToInt(bottom - (bottom - top) * f);
}

// Inverse of PLOT_ValueToY, but without its limit: with rows 10..210 and a range of 0..10, y = 60
// gives 7.5 and y = 310 gives -5.
double PLOT_YToValue(const T_PlotDiagram* diagram, int32_t channel, int32_t d, int32_t y)
{
    if (diagram == nullptr || !ValidArea(channel, d)) return PLOT_NO_VALUE;
    const double mn = diagram->Channel[channel].dblDisplayMin;
    const double mx = diagram->Channel[channel].dblDisplayMax;
    const int32_t top = diagram->iCurveTop[d];
    const int32_t bottom = diagram->iCurveBottom[d];
    if (!(mx > mn) || bottom == top) return PLOT_NO_VALUE;
    return mn + (mx - mn) * (bottom - y) / (bottom - top);
}

int32_t PLOT_SampleToX(const T_PlotDiagram* diagram, int32_t d, int32_t sampleIndex)
{
    if (diagram == nullptr || d < 0 || d > 1) return 0;
    // Fractions are kept until the end, so samples may share a column: from 50 with 0.5 pixels per
    // sample, samples 100 and 101 both give 100.
    return PLOT_TruncToInt(diagram->Rect[PLOT_RECT_CURVES + d].left +
                           sampleIndex * diagram->dblPixelsPerSample);
}

// The channel passed in selects the diagram and the value range to test against; one out of range
// counts as channel 0. Outputs may be null and are set to 0 first.
int32_t PLOT_HitTest(const T_PlotDiagram* diagram, int32_t x, int32_t y, int32_t channel,
                     int32_t* foundChannel, int32_t* sampleIndex, double* value)
{
    int32_t ignoredInt = 0;
    double ignoredValue = 0.0;
    if (foundChannel == nullptr) foundChannel = &ignoredInt;
    if (sampleIndex == nullptr) sampleIndex = &ignoredInt;
    if (value == nullptr) value = &ignoredValue;
    *foundChannel = 0, *sampleIndex = 0, *value = 0.0;
    if (diagram == nullptr) return PLOT_HIT_NONE;
    const int32_t k = (channel >= 0 && channel < PLOT_MAX_CHANNELS) ? channel : 0;
    const int32_t d = PLOT_DiagramOfChannel(diagram, k);
    const int32_t channels = std::clamp(diagram->iChannelCount, 0, PLOT_MAX_CHANNELS);
    // The legend is tested first, before the curve area's limits can end the search.
    for (int32_t c = 0; c < channels; ++c) {
        const T_PlotRect& item = diagram->Rect[PLOT_RECT_LEGEND_ITEM + c];
        if (x >= item.left && x <= item.right && y >= item.top && y <= item.bottom) {
            *foundChannel = c;
            return PLOT_HIT_LEGEND;
        }
    }
    const int32_t top = diagram->iCurveTop[d];
    const int32_t bottom = diagram->iCurveBottom[d];
    if (y > bottom) return PLOT_HIT_NONE;
    const bool inSpan = y >= top;
    // 0 at the bottom of the area, 1 at its top; an area without height gives 0 instead of a
    // division by zero.
    const double f = (bottom > top) ? static_cast<double>(bottom - y) / (bottom - top) : 0.0;
    const int32_t x0 = diagram->iCurveLeft;
    const int32_t x1 = diagram->iCurveRight;
    if (x >= x0 && x <= x1) {
        // Adding 0.5 picks the nearest sample: 5 pixels at 2 per sample give 2.5 and so sample 3.
        // The index is also set when y lies above the curves and the result is PLOT_HIT_NONE.
        if (x0 < x1 && diagram->dblPixelsPerSample > 0) {
            *sampleIndex = PLOT_TruncToInt((x - x0) / diagram->dblPixelsPerSample + 0.5);
        }
        if (!inSpan) return PLOT_HIT_NONE;
        // For a hit in the curves foundChannel receives the diagram, 0 or 1, while the value is
        // read on the display range of channel k.
        const T_PlotChannelDisplay& display = diagram->Channel[k];
        *foundChannel = d;
        *value = display.dblDisplayMin + f * (display.dblDisplayMax - display.dblDisplayMin);
        return PLOT_HIT_CURVES;
    }
    if (!inSpan) return PLOT_HIT_NONE;
    // Beside the curves the value comes from the range stored in the scale, which
    // PLOT_DrawValueScale fills in. A reversed scale works too, since f is applied to the signed
    // difference.
    const T_PlotScale& scale = diagram->Scale[x > x1 ? PLOT_SCALE_RIGHT_UPPER : PLOT_SCALE_LEFT_UPPER];
    *value = scale.dblMin + f * (scale.dblMax - scale.dblMin);
    return x > x1 ? PLOT_HIT_RIGHT_SCALE : PLOT_HIT_LEFT_SCALE;
}
