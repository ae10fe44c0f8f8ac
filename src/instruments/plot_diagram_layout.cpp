// Layout of a plot diagram: legend areas and items, scales and curve areas.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "instruments/graph_renderer.h"
#include "instruments/plot_diagram.h"
#include "instruments/plot_diagram_internal.h"
#include "instruments/plot_scale.h"
#include "script/formatting.h"

namespace {

// Legend item size of diagram d in the legend font, and the count of its channels that are
// drawn (1..100).
struct LegendMetrics {
    int32_t itemWidth;
    int32_t itemHeight;
    // At least 1 even when no channel is drawn, because PlaceLegendItems divides by it.
    int32_t count;
    // Height of one text line. PlaceLegendItems builds its rows from this, not from itemHeight,
    // which covers two lines in the large style.
    int32_t hQ;
};

// Measures with the legend font, not the font of the target bitmap. Channels of the other diagram
// and those switched off count neither for the width nor for the number of items.
LegendMetrics MeasureLegend(const T_PlotDiagram* diagram, int32_t d)
{
    const TBitmap probe = PLOT_LegendFontProbe(diagram);
    const int32_t wM = probe.TextWidth("M");
    const int32_t hQ = probe.TextHeight("Q");
    int32_t count = 0;
    // Starting at the width of an M keeps items visible when the names are empty or not shown.
    int32_t widest = wM;
    const int32_t channels = std::min(diagram->iChannelCount, PLOT_MAX_CHANNELS);
    for (int32_t c = 0; c < channels; ++c) {
        if (PLOT_DiagramOfChannel(diagram, c) != d) continue;
        if (diagram->Channel[c].iGraphStyle == PLOT_GRAPH_OFF) continue;
        ++count;
        if (diagram->iLegendStyle == PLOT_LEGEND_NAMES ||
            diagram->iLegendStyle == PLOT_LEGEND_LARGE) {
            widest = std::max(widest, probe.TextWidth(PLOT_ChannelName(diagram, c).c_str()));
        }
    }
    // With an M 10 wide, text 14 high and a widest name of 60, names give items of 65 x 16, the
    // large style 50 + 60 + 5 = 115 x 32, and numbers 20 x 16.
    LegendMetrics m{widest + wM / 2, hQ + 2, std::clamp(count, 1, PLOT_MAX_CHANNELS), hQ};
    if (diagram->iLegendStyle == PLOT_LEGEND_NUMBERS) m.itemWidth = 2 * wM;
    if (diagram->iLegendStyle == PLOT_LEGEND_LARGE) {
        m.itemWidth = 5 * wM + widest + wM / 2;
        m.itemHeight = 2 * hQ + 4;
    }
    return m;
}

// Moves edges that lie outside the area onto its border, so an item wholly outside shrinks to a
// line there instead of covering scales or curves. The std::max calls are needed because
// std::clamp is undefined when the upper limit is below the lower one.
T_PlotRect LimitTo(const T_PlotRect& r, const T_PlotRect& area)
{
    auto x = [&](int32_t v) { return std::clamp(v, area.left, std::max(area.left, area.right)); };
    auto y = [&](int32_t v) { return std::clamp(v, area.top, std::max(area.top, area.bottom)); };
    return T_PlotRect{x(r.left), y(r.top), x(r.right), y(r.bottom)};
}

// Spreads the items over the legend area, which must already be in Rect. Items are stored by
// channel but placed by their order among the drawn channels.
void PlaceLegendItems(T_PlotDiagram* diagram, int32_t d, const LegendMetrics& m)
{
    const T_PlotRect area = diagram->Rect[PLOT_RECT_LEGEND + d];
    const bool column = diagram->iLegendPosition == PLOT_LEGEND_LEFT ||
                        diagram->iLegendPosition == PLOT_LEGEND_RIGHT;
    const int32_t n = m.count;
    double pitch = 0.0;
    int32_t rowHeight = m.hQ + 2;
    int32_t itemWidth = m.itemWidth;
    if (column) {
        // The spare height is shared by the gaps between rows. In an area 100 high with text 14
        // high, four items leave 100 - 64 = 36, so 12 per gap and a pitch of 28. Ten items leave
        // -60, so the pitch falls to about 9.3 and the row height to 9. One item has no gap, and
        // dividing by n - 1 would divide by zero.
        double spare = (area.bottom - area.top + 1) - (m.hQ + 2) * n;
        if (n > 2) spare /= (n - 1);
        // At least 2 pixels, so neighbouring items do not start at the same place; what no longer
        // fits is cut off by LimitTo.
        pitch = std::max(2.0, m.hQ + 2 + spare);
        rowHeight = std::min(rowHeight, PLOT_TruncToInt(pitch));
    } else {
        // Items in a row get equal shares of the width: 600 pixels for four items make a pitch of
        // 150, and an item is never wider than its share.
        pitch = std::max(2.0, static_cast<double>(area.right - area.left + 1) / n);
        itemWidth = std::min(itemWidth, PLOT_TruncToInt(pitch));
    }
    const int32_t channels = std::min(diagram->iChannelCount, PLOT_MAX_CHANNELS);
    // Counts the items placed so far; c would leave gaps for channels that are off or in the other
    // diagram.
    int32_t k = 0;
    for (int32_t c = 0; c < channels; ++c) {
        if (PLOT_DiagramOfChannel(diagram, c) != d) continue;
        // The room is shared by the channels that are drawn: one that is off takes none (and
        // no place that a later channel's item would be pushed out of the legend by).
        if (diagram->Channel[c].iGraphStyle == PLOT_GRAPH_OFF) {
            diagram->Rect[PLOT_RECT_LEGEND_ITEM + c] = PLOT_NO_LEGEND_ITEM;
            continue;
        }
        T_PlotRect item{};
        if (column) {
            item.left = area.left + 2;
            item.right = item.left + itemWidth;
            item.top = area.top + PLOT_TruncToInt(k * pitch);
            item.bottom = item.top + rowHeight;
        } else {
            item.left = area.left + PLOT_TruncToInt(k * pitch);
            item.right = item.left + itemWidth;
            item.top = area.top + 2;
            item.bottom = item.top + m.hQ + 2;
        }
        diagram->Rect[PLOT_RECT_LEGEND_ITEM + c] = LimitTo(item, area);
        ++k;
    }
}

// Strip of the legend within a diagram that starts at y0 and is h high. For the bottom position
// with y0 = 300, h = 300 and hL = 32 it covers rows 568 to 599.
T_PlotRect LegendArea(const T_PlotDiagram* diagram, int32_t y0, int32_t h, int32_t wL,
                      int32_t hL)
{
    const int32_t W = diagram->iBitmapWidth;
    switch (diagram->iLegendPosition) {
        case PLOT_LEGEND_LEFT: return T_PlotRect{0, y0, wL, y0 + h - 1};
        case PLOT_LEGEND_RIGHT: return T_PlotRect{W - wL, y0, W - 1, y0 + h - 1};
        case PLOT_LEGEND_TOP: return T_PlotRect{0, y0, W - 1, y0 + hL - 1};
        case PLOT_LEGEND_BOTTOM: return T_PlotRect{0, y0 + h - hL, W - 1, y0 + h - 1};
        default: return T_PlotRect{0, 0, 0, 0};
    }
}

// Top and bottom scales of diagram d, above and below its curve area.
void LayoutTimeScales(T_PlotDiagram* diagram, int32_t d, int32_t y0, int32_t h)
{
    const int32_t W = diagram->iBitmapWidth;
    const int32_t position = diagram->iLegendPosition;
    const T_PlotRect& legend = diagram->Rect[PLOT_RECT_LEGEND + d];
    T_PlotScale& top = diagram->Scale[PLOT_SCALE_TOP_UPPER + d];
    top.rect.top = (position == PLOT_LEGEND_TOP) ? legend.bottom + 2 : y0 + 2;
    // The top scale takes 10 pixels whether it is visible or not; the value scales and the curve
    // area start from its bottom edge.
    top.rect.bottom = top.rect.top + 10;
    top.rect.right = W - 1;

    T_PlotScale& bottom = diagram->Scale[PLOT_BottomScaleIndex(diagram, d)];
    bottom.rect.bottom = (position == PLOT_LEGEND_BOTTOM) ? legend.top - 2 : y0 + h - 2;
    if (bottom.iVisible) {
        TBitmap probe;
        PLOT_SelectScaleFont(&probe, &bottom);
        const int32_t hQ = probe.TextHeight("Q");
        // A caption counts when it starts with a character from the space upwards. Without the
        // cast, characters above 127 would be negative where char is signed and would count as no
        // caption.
        const bool caption = static_cast<unsigned char>(bottom.szCaption[0]) >= 32;
        // Text 14 high gives 28 pixels without a caption and 42 with one.
        bottom.rect.top = bottom.rect.bottom - (caption ? 3 : 2) * hQ;
    } else {
        bottom.rect.top = bottom.rect.bottom - 10;
    }
    // On a low bitmap the scale could reach above its own diagram; the limit keeps its top edge
    // within it.
    bottom.rect.top = std::clamp(bottom.rect.top, y0, y0 + h - 1);
    bottom.rect.right = W - 1;
}

// Left and right value scales of diagram d, between the time scales.
void LayoutValueScales(const TBitmap* bitmap, T_PlotDiagram* diagram, int32_t d)
{
    const int32_t W = diagram->iBitmapWidth;
    const int32_t position = diagram->iLegendPosition;
    const T_PlotRect& legend = diagram->Rect[PLOT_RECT_LEGEND + d];
    const int32_t topY = diagram->Scale[PLOT_SCALE_TOP_UPPER + d].rect.bottom;
    const int32_t bottomY = diagram->Scale[PLOT_BottomScaleIndex(diagram, d)].rect.top;
    T_PlotScale& left = diagram->Scale[PLOT_SCALE_LEFT_UPPER + d];
    left.rect.left = (position == PLOT_LEGEND_LEFT) ? legend.right + 2 : 1;
    left.rect.top = topY;
    left.rect.bottom = bottomY;
    left.rect.right = left.rect.left;
    if (left.iVisible) {
        // Top and bottom are set before this call because PLOT_ScaleWidth takes the height of the
        // rectangle to find the label step. A hidden scale keeps left == right.
        left.rect.right += PLOT_ScaleWidth(bitmap, diagram, PLOT_SCALE_LEFT_UPPER + d);
    }
    T_PlotScale& right = diagram->Scale[PLOT_SCALE_RIGHT_UPPER + d];
    right.rect.right = (position == PLOT_LEGEND_RIGHT) ? legend.left - 2 : W - 1;
    right.rect.top = topY;
    right.rect.bottom = bottomY;
    right.rect.left = right.rect.right;
    if (right.iVisible) {
        right.rect.left -= PLOT_ScaleWidth(bitmap, diagram, PLOT_SCALE_RIGHT_UPPER + d);
    }
    PLOT_LimitInt(&right.rect.left, 0, W - 1);
    // With less than 20 pixels left for the curves, the measured widths are dropped and each side
    // gets an eighth of the bitmap: at W = 160 the scales end at 20 and begin at 140.
    if (right.rect.left < left.rect.right + 20) {
        left.rect.right = W / 8;
        right.rect.left = W - W / 8;
    }
}

// Curve area of diagram d and the pixel ranges of its scales.
void LayoutCurveArea(T_PlotDiagram* diagram, int32_t d)
{
    T_PlotScale& left = diagram->Scale[PLOT_SCALE_LEFT_UPPER + d];
    T_PlotScale& right = diagram->Scale[PLOT_SCALE_RIGHT_UPPER + d];
    T_PlotScale& top = diagram->Scale[PLOT_SCALE_TOP_UPPER + d];
    T_PlotScale& bottom = diagram->Scale[PLOT_BottomScaleIndex(diagram, d)];
    const int32_t x0 = left.rect.right + 1;
    const int32_t x1 = right.rect.left - 1;
    // The horizontal limits are one pair for both diagrams, so in a split plot the lower one, laid
    // out last, sets them. Rect keeps the limits of each diagram separately.
    diagram->iCurveLeft = x0;
    diagram->iCurveRight = x1;
    diagram->iCurveTop[d] = top.rect.bottom + 1;
    diagram->iCurveBottom[d] = bottom.rect.top - 1;
    diagram->Rect[PLOT_RECT_CURVES + d] =
        T_PlotRect{x0, diagram->iCurveTop[d], x1, diagram->iCurveBottom[d]};
    for (T_PlotScale* s : {&left, &right}) {
        s->iPixelStart = diagram->iCurveTop[d];
        s->iPixelEnd = diagram->iCurveBottom[d];
    }
    for (T_PlotScale* s : {&top, &bottom}) {
        s->iPixelStart = x0;
        s->iPixelEnd = x1;
    }
    // Must follow the loop above, which sets the start of the bottom scale to x0.
    if (diagram->iLegendPosition == PLOT_LEGEND_LEFT) {
        bottom.rect.left = diagram->Rect[PLOT_RECT_LEGEND + d].right;
        bottom.iPixelStart = bottom.rect.left + 1;
    }
}

}  // namespace

int32_t PLOT_DiagramCount(const T_PlotDiagram* diagram)
{
    return diagram->iSplit ? 2 : 1;
}

// The channel counts from 0. In a split plot with iFirstLowerChannel = 4, channels 0..3 are in the
// upper diagram and 4 onwards in the lower; without a split the field is ignored.
int32_t PLOT_DiagramOfChannel(const T_PlotDiagram* diagram, int32_t channel)
{
    return (diagram->iSplit && channel >= diagram->iFirstLowerChannel) ? 1 : 0;
}

// Has two uses. With a width or height pointer it reports the size the legend wants and changes
// nothing in the diagram; with both null it places the items in the legend area.
// PLOT_LayoutDiagram calls it both ways, since the area is made from the size and the items need
// the area.
void PLOT_CalcLegendLayout(const TBitmap* /*bitmap*/, T_PlotDiagram* diagram, int32_t d,
                           int32_t* width, int32_t* height)
{
    if (d < 0 || d > 1) return;
    const LegendMetrics m = MeasureLegend(diagram, d);
    if (width != nullptr || height != nullptr) {
        int32_t w = 0;
        int32_t h = 0;
        const int32_t position = diagram->iLegendPosition;
        if (position == PLOT_LEGEND_LEFT || position == PLOT_LEGEND_RIGHT) {
            w = m.itemWidth, h = m.itemHeight * m.count;
        } else if (position == PLOT_LEGEND_TOP || position == PLOT_LEGEND_BOTTOM) {
            w = m.itemWidth * m.count, h = m.itemHeight;
        }
        // A legend takes at most a third of the width, or a third of its own diagram's height: 100
        // rows in a split plot 600 high.
        PLOT_LimitInt(&w, 0, diagram->iBitmapWidth / 3);
        PLOT_LimitInt(&h, 0, diagram->iBitmapHeight / PLOT_DiagramCount(diagram) / 3);
        if (width != nullptr) *width = w;
        if (height != nullptr) *height = h;
        return;
    }
    PlaceLegendItems(diagram, d, m);
}

// Estimates the width from the labels at both ends of the range. The rectangle's height must be
// set before, as the label step depends on it.
int32_t PLOT_ScaleWidth(const TBitmap* /*bitmap*/, const T_PlotDiagram* diagram, int32_t index)
{
    if (index < 0 || index >= PLOT_NUM_SCALES) return 0;
    const T_PlotScale& scale = diagram->Scale[index];
    TBitmap probe;
    PLOT_SelectScaleFont(&probe, &scale);
    int32_t width = 0;
    if (scale.iChannel < 1 || scale.iChannel > PLOT_MAX_CHANNELS) {
        width = probe.TextWidth("100 %");
    } else {
        const int32_t k = scale.iChannel - 1;
        const T_PlotChannelDisplay& channel = diagram->Channel[k];
        double a = 0.0;
        PLOT_CalcScaleSteps(channel.dblDisplayMax - channel.dblDisplayMin,
                            scale.rect.bottom - scale.rect.top, 20, 0, &a, nullptr, nullptr);
        double low = channel.dblDisplayMin;
        double high = channel.dblDisplayMax;
        // Rounds both ends towards zero to a multiple of the step, as labels stand at such values:
        // 7.3 with step 5 is measured as 5.
        if (a != 0) low -= std::fmod(low, a), high -= std::fmod(high, a);
        char text[PLOT_LABEL_SIZE];
        const char* format = diagram->szDisplayFormats[k];
        int32_t lowLength = CLI_FormatNumber(format, low, text, PLOT_LABEL_SIZE - 1);
        // If the number cannot be formatted, the length of the format picture stands in for it.
        if (lowLength < 0) lowLength = static_cast<int32_t>(strnlen(format, 81));
        int32_t highLength = CLI_FormatNumber(format, high, text, PLOT_LABEL_SIZE - 1);
        if (highLength < 0) highLength = 0;
        // Counts characters and takes each as wide as a 9, so the result is an estimate, not the
        // measured width of the text.
        width = std::max(lowLength, highLength) * probe.TextWidth("9");
    }
    width += 10;
    if (static_cast<unsigned char>(scale.szCaption[0]) >= 32) width += probe.TextHeight("Q");
    return width;
}

// Lays out one diagram after the other. Visibility, channels, fonts, captions and legend settings
// must be set before, and the call repeated when they or the bitmap size change, because drawing
// and hit tests use the stored rectangles.
void PLOT_LayoutDiagram(const TBitmap* bitmap, T_PlotDiagram* diagram)
{
    if (bitmap == nullptr || diagram == nullptr) return;
    diagram->iBitmapWidth = bitmap->Width();
    diagram->iBitmapHeight = bitmap->Height();
    const int32_t n = PLOT_DiagramCount(diagram);
    // Both diagrams get the same height; in a split bitmap 601 high that is 300, and the last row
    // belongs to neither.
    const int32_t h = diagram->iBitmapHeight / n;
    for (T_PlotScale& scale : diagram->Scale) scale.rect = T_PlotRect{};
    for (int32_t i = PLOT_RECT_LEGEND_ITEM; i < PLOT_NUM_RECTS; ++i) diagram->Rect[i] = T_PlotRect{};
    for (int32_t d = 0; d < n; ++d) {
        const int32_t y0 = d * h;
        int32_t wL = 0;
        int32_t hL = 0;
        // The order matters: legend size, legend area, time scales, value scales, then curves, as
        // each step reads rectangles set by earlier ones.
        PLOT_CalcLegendLayout(bitmap, diagram, d, &wL, &hL);
        diagram->Rect[PLOT_RECT_LEGEND + d] = LegendArea(diagram, y0, h, wL, hL);
        LayoutTimeScales(diagram, d, y0, h);
        LayoutValueScales(bitmap, diagram, d);
        LayoutCurveArea(diagram, d);
        PLOT_CalcLegendLayout(bitmap, diagram, d, nullptr, nullptr);
    }
}
