// Frequency scale, station and digimode markers, passbands, amplitude-bar scale and glyphs.
#include "devices/rig_control.h"
#include "devices/rig_scope.h"
#include "display/frequency_list.h"
#include "display/frequency_scale.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/digimode_settings.h"
#include "config/freq_marker_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "digimodes/digimode_channels.h"
#include "display/click_areas.h"
#include "display/display_hooks.h"
#include "display/label_places.h"
#include "display/display_arrangement.h"
#include "display/spectrum_frequencies.h"
#include "engine/fft_filter_setup.h"
#include "instruments/graph_renderer.h"
#include "instruments/plot_scale.h"
#include "util/graphics.h"
#include "util/graphics_text.h"
#include "util/colour_conversion.h"

namespace {

// Paints frequency ticks, labels, station and digimode markers, passband symbols and the amplitude
// bar's scale into an image the caller owns, and registers what can be clicked in the shared
// ClickAreas lists. SPECDISP_UpdateFrequencyScale runs a whole repaint: it clears the scale's
// click lists, fills the axes in the form's FreqAxis, then paints each section that has pixels,
// background first and markers on top. The frequency painters get their geometry from FrameOf and
// turn frequencies into pixels with PixelOf. Glyph positions come last, because
// SPECDISP_PlaceMarkerImages reads the axes just filled.
constexpr int32_t kMaxMarkers = CFG_NUM_FREQ_MARKERS;

// QPainter cannot draw on an image in the 8-bit indexed format, so the painters refuse it together
// with a missing or empty image.
bool CanPaint(const QImage* bitmap)
{
    return bitmap != nullptr && !bitmap->isNull() && bitmap->format() != QImage::Format_Indexed8;
}

QColor Colour(int32_t windowsColour)
{
    return QColor(UTL_ColorRefToQRgb(windowsColour));
}

int TextWidth(const QFontMetrics& fm, const char* text)
{
    return fm.horizontalAdvance(QString::fromUtf8(text));
}

// The section's extent and axis as the painters use them.
struct SectionFrame {
    // Positions along the frequency direction: x on a horizontal display, y on a vertical one.
    // Painters add a pixel to start when horizontal and take it off end when vertical, so that
    // frequency rises towards the top unless mirrored.
    int32_t start = 0, end = 0, size = 0;
    T_SPECDISP_FREQ_AXIS axis{};
    bool horizontal = true;
    bool mirror = false;
    int32_t width = 0, height = 0;
    int32_t separatorPos = 0;  // of the section, in the scale image
};

// Lays the image out for one strip, picks the section's extent from that layout and settles which
// axis to use. Record and bitmap are read without a test, so callers must check them first.
SectionFrame FrameOf(int display, const T_DisplayConfig* record, const T_SPECDISP_FREQ_AXIS* axis,
                     int section, int strip, const QImage* bitmap)
{
    SectionFrame f;
    f.width = bitmap->width();
    f.height = bitmap->height();
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(display, f.width, f.height, strip, &layout);
    SPECDISP_SelectLayoutSection(&layout, section);
    f.start = layout.CurrentStart;
    f.end = layout.CurrentEnd;
    f.size = layout.CurrentSize;
    if (section >= 0 && section < CFG_NUM_DISPLAY_SECTIONS) f.separatorPos = layout.SeparatorPos[section];
    f.horizontal = record->SpectrumOrient == 0;
    f.mirror = record->SpectrumMirror != 0;
    // An axis that is null or lacks the check word counts as not filled in: a new one is built for
    // this section and its pixel size. A section numbered beyond the analyser channels takes
    // channel 0's bin width.
    if (axis != nullptr && axis->CheckWord == SPECDISP_AXIS_CHECK_WORD) {
        f.axis = *axis;
    } else {
        const int channel = section < CFG_NUM_ANALYSER_CHANNELS ? section : 0;
        const double binWidth = CFG_GetFftBinWidth(CFG_GetDecimatedInputSampleRate(),
                                                   UConfig.Analyser[display].Channel, channel);
        SPECDISP_InitFreqAxis(display, section, strip, f.size, 0.0, binWidth, &f.axis);
    }
    return f;
}

// The pixel of a frequency along the section, mirrored when the display is.
int32_t PixelOf(const SectionFrame& f, double frequency, int mode)
{
    const int32_t p = SPECDISP_FreqAxisFreqToPixel(&f.axis, frequency, mode);
    return f.mirror ? f.size - p : p;
}


void DrawText(QPainter& p, const char* text, int x, int y, double angle)
{
    GRAF_TextOutRotated(&p, text, nullptr, x, y, angle);
    SPECDISP_ReportLabel(p, text, x, y, angle);
}


// The tick (and with boxes its box) of a marker at position q along the axis.
void DrawMarkerTick(QPainter& p, const SectionFrame& f, int32_t q, bool boxes, int list,
                    int32_t identifier, int32_t boxColour, int32_t frameColour)
{
    QRect box;
    if (f.horizontal) {
        p.drawLine(q, 0, q, f.height - 2);
        box = QRect(QPoint(q - 2, 0), QPoint(q + 2, 4));
    } else {
        p.drawLine(2, q, f.width, q);
        box = QRect(QPoint(f.width - 5, q - 2), QPoint(f.width - 1, q + 2));
    }
    if (!boxes) return;
    p.fillRect(box, Colour(boxColour));
    CLICKAREA_Add(&ClickAreas[list], box.left(), box.top(), box.width() + 1, box.height() + 1,
                  identifier);
    // Callers go on drawing with their own pen and brush, so both are restored. With a one pixel
    // pen Qt outlines a rectangle one pixel wider and higher than its size; the adjustment keeps
    // the frame on the box.
    p.save();
    p.setPen(Colour(frameColour));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.restore();
}

// Scale font and station colour for the station and digimode markers; the height of "Q".
int32_t PrepareMarkerPainter(QPainter& p, const T_DisplayConfig& record)
{
    SPECDISP_SetScaleFont(&p);
    p.setPen(Colour(record.StationFreqColor));
    return QFontMetrics(p.font()).boundingRect(QLatin1Char('Q')).height();
}

// Boxes at the ticks (clickable) on the frequency-scale image of the plain arrangements.
bool MarkersWithBoxes(const T_DisplayConfig& record, int inGraph)
{
    return inGraph == 0 && (record.SpectrumStyleNPos == 0 || record.SpectrumStyleNPos == 4);
}

}  // namespace

// Turns a label step into a picture for SPECDISP_FormatByPicture, with more decimals the finer the
// step: 50 gives none, 0.5 one, 0.05 two. Steps under 0.001 share the four-decimal picture.
const char* SPECDISP_LabelPicture(double a)
{
    if (a >= 1.0) return "###0";
    if (a >= 0.1) return "####0.0";
    if (a >= 0.01) return "###0.00";
    if (a >= 0.001) return "##0.000";
    return "#0.0000";
}

// Only the characters behind the picture's point matter: their number is the count of decimals, so
// 7.1 with "##0.000" becomes 7.100. The signs before the point set no width or padding. Text too
// long for size is cut.
void SPECDISP_FormatByPicture(const char* picture, double value, char* text, int size)
{
    const char* point = std::strchr(picture, '.');
    const int decimals = point != nullptr ? static_cast<int>(std::strlen(point + 1)) : 0;
    std::snprintf(text, static_cast<size_t>(size), "%.*f", decimals, value);
    // No "-0" for a value that rounds to zero.
    if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1)) {
        std::memmove(text, text + 1, std::strlen(text));
    }
}

// The font comes from display 0 whichever display is painted. Font metrics must be taken after
// this call, or they measure another font than the one drawn.
void SPECDISP_SetScaleFont(QPainter* canvas)
{
    if (canvas == nullptr) return;
    const T_DisplayConfig& d = UConfig.Display[0];
    canvas->setFont(GRAF_MakeFont(d.ScaleFontName, d.ScaleFontSize, 0));
}

// Sets up brush, background and pen for a scale; a negative background means transparent. The pen
// left here matters later: ScaleTicks copies it as its grid pen, so colour and dotted style carry
// over to its lines.
void SPECDISP_SetScaleBackground(QPainter* canvas, int gridOptions, int32_t foreground,
                                 int32_t background)
{
    if (canvas == nullptr) return;
    if (background >= 0) {
        canvas->setBackgroundMode(Qt::OpaqueMode);
        canvas->setBackground(Colour(background));
        canvas->setBrush(Colour(background));
    } else {
        canvas->setBackgroundMode(Qt::TransparentMode);
    }
    QPen pen(Colour(foreground));
    pen.setWidth(1);
    if ((gridOptions & CFG_FREQ_GRID_DOTTED) != 0) {
        canvas->setBrush(Qt::NoBrush);
        pen.setStyle(Qt::DotLine);
    }
    canvas->setPen(pen);
}

// The bounds may come in either order, because DrawTickLine passes them reversed on a vertical
// display and std::clamp needs the low one first. With bounds 90 and 40, 10 becomes 40 and 60
// stays. A null pointer is skipped.
void SPECDISP_ClampPair(int32_t a, int32_t b, int32_t* p, int32_t* q)
{
    const int32_t lo = std::min(a, b), hi = std::max(a, b);
    if (p != nullptr) *p = std::clamp(*p, lo, hi);
    if (q != nullptr) *q = std::clamp(*q, lo, hi);
}

void SPECDISP_ReplacePixelColour(QImage* bitmap, int32_t oldColour, int32_t newColour)
{
    if (bitmap == nullptr || bitmap->isNull()) return;
    const QRgb from = UTL_ColorRefToQRgb(oldColour), to = UTL_ColorRefToQRgb(newColour);
    for (int y = 0; y < bitmap->height(); ++y) {
        for (int x = 0; x < bitmap->width(); ++x) {
            if ((bitmap->pixel(x, y) & 0xFFFFFF) == (from & 0xFFFFFF)) bitmap->setPixel(x, y, to);
        }
    }
}

// Gives the line that carries a filter frequency onto a section's axis: frequency * factor +
// offset. A section whose source is not 1 gets factor 1 and offset 0, thus no change. Each output
// pointer may be null.
void SPECDISP_GetRadioScopeOffset(int display, int section, double* factor, double* offset,
                                  int* extra)
{
    double k = 1.0, o = 0.0;
    int e = 0;
    const int d = display == 1 ? 1 : 0;
    if (section >= 0 && section < CFG_NUM_DISPLAY_SECTIONS &&
        UConfig.Display[d].Section[section].SpectrumSource == 1) {
        double lowest = 0.0, highest = 0.0;
        RigCtrl_GetScopeFrequencyRange(&RigControl, &lowest, &highest, &e);
        RigCtrl_PrepareFreqConversion(&RigControl);
        k = RigControl.ConversionSign;
        // The distance from the scope range's middle to the VFO, plus the mode's offset: with the
        // VFO at 7100, a range of 7090 to 7130 and no mode offset, it is 7100 - 7110 = -10.
        o = RigCtrl_GetVfoFrequency(&RigControl) - (lowest + highest) / 2.0 + RigControl.ModeOffset_Hz;
    }
    if (factor != nullptr) *factor = k;
    if (offset != nullptr) *offset = o;
    if (extra != nullptr) *extra = e;
}

// ---- Frequency ticks, grid and labels -------------------------------------------------------

namespace {

// The choices of one scale that hold for all its ticks.
struct ScaleLayout {
    double offset = 0.0;    // display frequency offset: shown frequency = axis frequency + offset
    bool along = false;     // labels along the axis (ruler, and always in a graph), else across
    double angle = 0.0;     // label angle, degrees
    bool centred = false;   // labels across the axis, centred, where no marker glyphs are shown
    bool topTicks = false;  // ruler ticks hang from the top edge, labels at the bottom
    int32_t size = 1;       // the section's pixels along the axis, at least 1
};

// Collects what the record, the section and the target decide for all ticks. Labels along the axis
// are upright on a horizontal display and turned by 270 degrees on a vertical one; labels across
// it are turned by 90 degrees or upright.
ScaleLayout LayoutOfScale(int display, const T_DisplayConfig& record, const SectionFrame& f,
                          int section, bool inGraph)
{
    ScaleLayout l;
    l.offset = section == CFG_DISPLAY_SECTION_CORRELOGRAM ? 0.0 : CLI_GetFreqOffset(display, section);
    l.along = (record.FreqScaleOptions & CFG_FREQ_SCALE_RULER) != 0 || inGraph;
    if (l.along) {
        l.angle = f.horizontal ? 0.0 : 270.0;
    } else {
        l.angle = f.horizontal ? 90.0 : 0.0;
    }
    l.centred = !l.along && UConfig.FreqMarkers.Hidden != 0;
    l.topTicks = record.SpectrumStyleNPos == CFG_STYLE_GRAPH_LEFT ||
                 record.SpectrumStyleNPos == CFG_STYLE_GRAPH_ONLY;
    l.size = std::max(1, f.size);
    return l;
}

// On the frequency-scale image the scale paints its own section, and three lines between it
// and the next section.
void FillScaleSection(QPainter& p, int display, int section, const SectionFrame& f,
                      int32_t background)
{
    const QRect sectionRect = f.horizontal ? QRect(QPoint(f.start, 0), QPoint(f.end, f.height - 1))
                                           : QRect(QPoint(0, f.start), QPoint(f.width - 1, f.end));
    // Painted before the ticks, which it would otherwise cover. A negative background, transparent
    // elsewhere, is filled with white here, so that nothing of the last repaint shows through.
    p.fillRect(sectionRect, Colour(background >= 0 ? background : 0xFFFFFF));
    const bool separator = SPECDISP_ShowsSeparateChannels(display) ||
                           SPECDISP_IsSectionVisible(display, section + 1);
    if (!separator || section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS || f.size < 1) return;
    for (int32_t d = -1; d <= 1; ++d) {
        const int32_t s = f.separatorPos + d;
        if (f.horizontal) {
            p.drawLine(s, 0, s, f.height - 1);
        } else {
            p.drawLine(0, s, f.width - 1, s);
        }
    }
}

// Sizes of the label font (all 0 without labels).
struct LabelMetrics {
    int32_t textHeight = 0;
    int32_t emWidth = 0;     // of "M"
    int32_t labelWidth = 0;  // of the widest label
};

// Before the steps are known the widest label is taken as the top frequency in whole hertz,
// and as "1234" when that is shorter than five characters.
LabelMetrics MeasureLabels(const QFontMetrics& fm, double topFrequency)
{
    char text[64];
    // The label width is needed to choose the steps, but the decimals follow from the steps; this
    // guess breaks the circle. A top of 3000 is measured as "1234", one of 24000 as itself.
    // SPECDISP_DrawFrequencyScale measures again once the picture is known.
    SPECDISP_FormatByPicture("###0", topFrequency, text, sizeof text);
    if (std::strlen(text) < 5) std::strcpy(text, "1234");
    return {fm.height(), fm.horizontalAdvance(QLatin1Char('M')), TextWidth(fm, text)};
}

// Pixels at least between ticks and between labels; guard: how far labels across a vertical
// axis may come closer than their height.
struct TickSpacing {
    int32_t tick, label, guard;
};

// Labels across the axis are spaced by their height, labels along it by their width. A text height
// of 15 gives labels 20 pixels apart and a guard of 3; a label width of 40 along the axis gives
// 60. From 301 pixels of section on, the latter distance is at least 50.
TickSpacing SpacingOf(const ScaleLayout& l, const LabelMetrics& m, bool labels)
{
    if (!l.along) return {8, labels ? m.textHeight * 4 / 3 : 0, m.textHeight / 4};
    int32_t label = labels ? m.labelWidth * 3 / 2 : 0;
    if (label < 50 && l.size >= 301) label = 50;
    return {4, label, 0};
}

// Shown frequencies from the first tick up to the end, and the steps between ticks, middle
// ticks and labels. On a logarithmic axis the steps grow at each power of ten
// (AdvanceScaleValue).
struct ScaleSteps {
    double first = 0.0, last = 0.0;
    double tick = 0.0, middle = 0.0, label = 0.0;
};

// false when a linear axis gets no usable tick step.
bool ChooseSteps(const T_SPECDISP_FREQ_AXIS& axis, const ScaleLayout& l, TickSpacing spacing,
                 int32_t textHeight, ScaleSteps* s)
{
    s->first = axis.FMin + l.offset;
    s->last = axis.FMax + l.offset;
    if (axis.LogScale != 0) {
        s->last = std::max(s->last, 1.0);
        // The logarithm needs a value above zero, so the scale starts at most five powers of ten
        // below its top, which is at least 1.
        s->first = std::max(s->first, s->last * 1e-5);
        // From 10 the first label step is 10 and the tick step 1; AdvanceScaleValue raises both on
        // the way. The middle step of 0 makes DrawTick find no middle ticks.
        s->label = std::pow(10.0, std::floor(std::log10(s->first)));
        s->tick = s->label / 10.0;
        s->middle = 0.0;
        return true;
    }
    // Fewer than three labels: try again with labels allowed closer together.
    const double span = std::max(axis.FMax - axis.FMin, 1e-6);
    int32_t minTick = spacing.tick, minLabel = spacing.label;
    int32_t labelCount = 0;
    // Each round takes a quarter off the label distance: 60, 45, 33, 24, 18. The search ends at
    // three labels, or once the distance is under 8 pixels, and the last round's steps are used.
    // The tick distance is held at or below the label distance.
    for (int round = 0; round < 5; ++round) {
        minTick = std::min(minTick, minLabel);
        labelCount = PLOT_CalcScaleSteps(span, l.size, minTick, minLabel, &s->tick, &s->middle, &s->label);
        if (labelCount >= 3 || minLabel < 8) break;
        minLabel = minLabel * 3 / 4;
    }
    // Labels closer than a text height apart: ticks only at the labels.
    if (labelCount > 2 && l.size / labelCount < textHeight) s->tick = s->middle = s->label;
    if (!(s->tick > 0.0)) return false;
    // Moves the start onto a multiple of the tick step: 130 with step 50 becomes 100, which lies
    // before the section and is dropped by DrawTick. fmod keeps the sign, so -130 becomes -100,
    // the first multiple inside the range.
    s->first -= std::fmod(s->first, s->tick);
    // At least two labels in the range.
    if (std::fabs(span / s->label) < 2.0) s->label = 2.0 * s->tick;
    // A span of 100 with tick step 50 has only one label step of 100, so the ticks themselves are
    // labelled, one every 50.
    if (std::fabs(span / s->label) < 2.0 && s->tick < s->label) s->label = s->tick;
    return true;
}

// The value after v on a scale stepping by tick, labelled every label. Linear: the next tick.
// Logarithmic (ticks at 1..9 times each power of ten): at a power of ten, both steps grow
// tenfold.
void AdvanceScaleValue(bool logarithmic, double* v, double* label, double* tick)
{
    // Started at 10 with label 10 and tick 1, the value goes to 20, the label to 100 and the tick
    // to 10; then come 30, 40 and so on to 100, and from there 200. The half tick in the
    // comparison absorbs rounding errors from repeated adding.
    if (!logarithmic || *label - *tick / 2 > *v) {
        *v += *tick;
        return;
    }
    *v = *v < *label ? *label : 2.0 * *label;
    *label *= 10.0;
    *tick = *label / 10.0;
}

// Where a tick runs across the axis (rows on a horizontal axis, columns on a vertical one),
// and the row or column of its label.
struct TickExtent {
    int32_t from, to, label;
};

// The text of one label and its width, with and without the unit.
struct ScaleLabel {
    char text[96] = "";
    // Upright labels on a horizontal axis are centred by the number alone, so that the unit does
    // not push the digits off the tick.
    int32_t numberWidth = 0;
    int32_t width = 0;
};

// What the frequency markers do to one grid line of a graph.
struct MarkerEffect {
    bool suppress = false;  // a 'd' marker removes the line
    bool line = false;      // a 'w' marker draws it at its own frequency, as a labelled line
    double shown = 0.0;     // the frequency the line stands for
};

// Walks the ticks from the lowest frequency up, drawing ticks or grid lines and labels with
// the painter's pen as set up for the scale. The label bound (the pixel where the last label
// ended) keeps labels from overlapping, and the unit follows the first label only.
class ScaleTicks {
  public:
    // Painter, font metrics, record, frame, layout and style are kept by reference and both
    // strings by pointer, so they must outlive the object. The painter's pen is copied now, so it
    // must be set up beforehand.
    ScaleTicks(QPainter& p, const QFontMetrics& fm, const T_DisplayConfig& record,
               const SectionFrame& f, const ScaleLayout& layout, const T_SPECDISP_SCALE_STYLE& style,
               const LabelMetrics& metrics, TickSpacing spacing, const char* picture,
               const char* unitText)
        : p_(p), fm_(fm), record_(record), f_(f), layout_(layout), style_(style),
          th_(metrics.textHeight), guard_(spacing.guard), gridPen_(p.pen()), picture_(picture),
          unitText_(unitText), unitAllowed_(UnitFits(f, layout.angle, metrics))
    {
        // The bound starts at the end from which the labels come. On a horizontal display it
        // counts pixels within the section and moves right, or left when mirrored; on a vertical
        // one it is an image row and moves up, or down when mirrored.
        if (f.mirror) {
            bound_ = f.horizontal ? layout.size - 30 : th_;
        } else {
            bound_ = f.horizontal ? 5 : f.end;
        }
    }

    // Takes the steps by value, because AdvanceScaleValue raises them on a logarithmic axis while
    // the loop runs. The limit of about one tick per pixel ends the loop even where a step is too
    // small to change the frequency.
    void Draw(ScaleSteps s)
    {
        const bool logarithmic = f_.axis.LogScale != 0;
        double frequency = s.first;
        for (int32_t i = 0; i <= layout_.size && frequency <= s.last; ++i) {
            MarkerEffect marker;
            marker.shown = frequency;
            if (style_.InGraph && style_.Markers) marker = ApplyFrequencyMarkers(frequency, s.tick);
            if (!marker.suppress) DrawTick(frequency, marker, s);
            AdvanceScaleValue(logarithmic, &frequency, &s.label, &s.tick);
        }
    }

  private:
    // The first label carries the unit only where a label that wide and the unit fit across the
    // scale.
    static bool UnitFits(const SectionFrame& f, double angle, const LabelMetrics& m)
    {
        // The unit's room is reckoned as three times an "M": a label 40 wide with an "M" of 10
        // needs 70 pixels. Labels along the axis have no such limit.
        const int32_t needed = 3 * m.emWidth + m.labelWidth;
        if (f.horizontal && angle != 0.0) return f.height >= needed;
        if (!f.horizontal && angle == 0.0) return f.width >= needed;
        return true;
    }

    // Sets the grid pen back first, then the pen of a 'w' marker. Each marker acts on the one
    // grid line within half a tick step of it.
    MarkerEffect ApplyFrequencyMarkers(double frequency, double tickStep)
    {
        MarkerEffect effect;
        effect.shown = frequency;
        p_.setPen(gridPen_);
        if (style_.Background >= 0) p_.setBrush(Colour(style_.Background));
        for (int i = 0; i < kMaxMarkers; ++i) {
            const T_FreqMarker& mk = UConfig.FreqMarkers.Marker[i];
            // A marker whose name is empty or starts with a blank or control character is not in
            // use. The cast keeps bytes from 0x80 up from counting as negative, so a name starting
            // with a non-ASCII letter is accepted.
            if (static_cast<unsigned char>(mk.Name[0]) <= ' ' || used_[i]) continue;
            const double mf = FreqMarkerState[i].CurrValue;
            // The interval is open below and closed above: with a step of 100, a marker at 1050
            // belongs to the line at 1000, not to the one at 1100. used_ then keeps it from acting
            // again.
            if (!(frequency - tickStep / 2 < mf && mf <= frequency + tickStep / 2)) continue;
            used_[i] = true;
            const std::string type(mk.Type, strnlen(mk.Type, 3));
            // 'd' is tested first, so it wins over 'w' within one marker. Where several markers
            // meet one line, a single 'd' removes it, and the last 'w' sets colour and frequency.
            if (type.find('d') != std::string::npos) {
                effect.suppress = true;
            } else if (type.find('w') != std::string::npos) {
                effect.line = true;
                effect.shown = mf;
                QPen pen = gridPen_;
                pen.setColor(Colour(mk.Color));
                p_.setPen(pen);
            }
        }
        return effect;
    }

    void DrawTick(double frequency, const MarkerEffect& marker, const ScaleSteps& s)
    {
        // The axis works in its own frequencies, so the display offset added in ChooseSteps comes
        // off again. Ticks outside the section are dropped, among them one before its start.
        const int32_t px = PixelOf(f_, frequency - layout_.offset, 1);
        if (px < 0 || px >= layout_.size) return;
        const double v = marker.shown;
        const bool major = marker.line || PLOT_IsNearMultiple(v, s.label);
        const bool mid = s.middle > s.tick && (marker.line || PLOT_IsNearMultiple(v, s.middle));
        if (f_.horizontal) {
            DrawHorizontalTick(px, v, major, mid);
        } else {
            DrawVerticalTick(px, v, major, mid);
        }
    }

    // Ticks across a classic scale or a graph run the whole height (shorter between labels);
    // ruler ticks hang from one edge, long at labels, middle-sized at middle steps.
    TickExtent HorizontalExtent(bool major, bool mid) const
    {
        // Without labels each tick counts as full. On a ruler 40 pixels high with a text height of
        // 12, ticks from the top run to row 26, 9 or 6 with the label at row 27; ticks at the
        // bottom start at row 12, 30 or 33 with the label at row 0.
        const int32_t H = f_.height;
        const bool full = major || !style_.Labels;
        if (!layout_.along || style_.InGraph) {
            const int32_t label = style_.InGraph ? H - th_ : H - 4;
            return full ? TickExtent{0, H, label} : TickExtent{4, H - 4, label};
        }
        if (layout_.topTicks) {
            const int32_t label = H - th_ - 1;
            return {0, full ? label - 1 : mid ? th_ * 3 / 4 : th_ / 2, label};
        }
        return {full ? th_ : mid ? (H - 1) - th_ * 3 / 4 : (H - 1) - th_ / 2, H - 1, 0};
    }

    TickExtent VerticalExtent(bool major, bool mid) const
    {
        const int32_t W = f_.width;
        const bool full = major || !style_.Labels;
        if (!layout_.along || style_.InGraph) return full ? TickExtent{0, W - 1, 1} : TickExtent{4, W - 5, 1};
        return {0, full ? (W - 1) - th_ - 2 : mid ? th_ * 3 / 4 : th_ / 2, (W - 1) - th_};
    }

    // In a graph only the labelled lines; within the style's band of rows or columns.
    void DrawTickLine(int32_t position, TickExtent e, bool major)
    {
        // TickLow below -1 turns the lines off while labels are still drawn; -1 lets them run
        // their full extent, and from 0 on they are cut to the band.
        if ((style_.InGraph && !major) || style_.TickLow < -1) return;
        int32_t from = e.from, to = e.to;
        if (f_.horizontal) {
            if (style_.TickLow >= 0) SPECDISP_ClampPair(style_.TickLow, style_.TickHigh, &from, &to);
            p_.drawLine(position, from, position, to);
        } else {
            const int32_t right = f_.width - 1;
            if (style_.TickLow >= 0) {
                // The band is counted from the right edge: of 100 columns, a band of 10 to 30
                // covers 89 down to 69.
                SPECDISP_ClampPair(right - style_.TickLow, right - style_.TickHigh, &from, &to);
            }
            p_.drawLine(from, position, to, position);
        }
    }

    ScaleLabel LabelOf(double v) const
    {
        ScaleLabel label;
        // A negative display offset makes a scale that counts down from it (a lower sideband):
        // its labels show no sign.
        const double shown = v < 0.0 && record_.FreqOffset < 0.0 ? -v : v;
        SPECDISP_FormatByPicture(picture_, shown, label.text, sizeof label.text);
        label.numberWidth = label.width = TextWidth(fm_, label.text);
        // The flag falls only when a label has really been drawn, so if the first candidate does
        // not fit, the unit goes to the next. The width is measured again, as fit and bound depend
        // on the whole text.
        if (firstLabel_ && unitAllowed_) {
            std::strncat(label.text, " ", sizeof label.text - std::strlen(label.text) - 1);
            std::strncat(label.text, unitText_, sizeof label.text - std::strlen(label.text) - 1);
            label.width = TextWidth(fm_, label.text);
        }
        return label;
    }

    void DrawHorizontalTick(int32_t px, double v, bool major, bool mid)
    {
        const int32_t x = f_.start + px;
        TickExtent e = HorizontalExtent(major, mid);
        DrawTickLine(x, e, major);
        const bool allowed = f_.mirror ? px < bound_ : px > bound_;
        int32_t width = 0;  // what the label takes along the axis
        if (style_.Labels && major && allowed) {
            const ScaleLabel label = LabelOf(v);
            width = label.width;
            const int32_t xl = std::max(x, f_.start + (f_.mirror ? 0 : bound_));
            // The layout rounds the sections' weights to whole pixels, so a section may reach past
            // the image's edge; a label that would cross the edge is left out.
            const int32_t edge = std::min(f_.end, f_.width);
            p_.setPen(gridPen_);
            if (layout_.angle == 90.0) {
                // Text turned by 90 degrees runs upwards from its starting row: a label 30 long in
                // 50 rows starts at 49 - 9 = 40 and ends near row 10.
                if (layout_.centred) e.label = (f_.height - 1) - ((f_.height - 1) - label.width) / 2;
                if (xl + th_ / 2 <= f_.width) {
                    DrawText(p_, label.text, xl - th_ / 2, e.label, 90.0);
                    firstLabel_ = false;
                }
                width = th_;
            } else if (layout_.angle == 0.0) {
                if (xl + label.width <= f_.end && xl - label.numberWidth / 2 + label.width <= edge) {
                    DrawText(p_, label.text, xl - label.numberWidth / 2, e.label, 0.0);
                    firstLabel_ = false;
                }
            } else {
                width = th_;
                if (xl + th_ / 2 <= edge) {
                    DrawText(p_, label.text, xl + th_ / 2, e.label, 270.0);
                    firstLabel_ = false;
                }
            }
        }
        // Unmirrored, a label at pixel 100 that takes 40 moves the bound to 140, and ticks up to
        // there leave it alone. Later ticks without a label add no width and merely bring the
        // bound up to their own pixel.
        if (allowed) bound_ = f_.mirror ? px - width : px + width;
    }

    void DrawVerticalTick(int32_t px, double v, bool major, bool mid)
    {
        const int32_t y = f_.end - px;
        const TickExtent e = VerticalExtent(major, mid);
        DrawTickLine(y, e, major);
        if (!style_.Labels || !major) return;
        if (!(th_ / 2 + f_.start + 2 < y && y < f_.end - th_ / 2 - 2)) return;
        const ScaleLabel label = LabelOf(v);
        const int32_t half = layout_.angle == 0.0 ? th_ / 2 : label.width / 2;
        // With a text height of 16 and a guard of 4, a label at row 200 sets the bound to 192, and
        // the next one upwards may sit at row 187: neighbouring text boxes may overlap by nearly
        // the guard.
        const bool allowed = f_.mirror ? y > bound_ + half - guard_ : y < bound_ - half + guard_;
        if (!allowed || y + half > f_.height) return;  // as above, the section may pass the edge
        p_.setPen(gridPen_);
        if (layout_.angle == 270.0) {
            DrawText(p_, label.text, e.label + th_, y - half, 270.0);
        } else {
            const int32_t W = f_.width;
            int32_t xl = e.label;
            if (layout_.centred) xl = ((W - 1) - label.width) / 2;
            if (W < xl + label.width) xl = std::max(2, W - label.width);
            DrawText(p_, label.text, xl, y - half, 0.0);
        }
        firstLabel_ = false;
        bound_ = f_.mirror ? y + half : y - half;
    }

    QPainter& p_;
    const QFontMetrics& fm_;
    const T_DisplayConfig& record_;
    const SectionFrame& f_;
    const ScaleLayout& layout_;
    const T_SPECDISP_SCALE_STYLE& style_;
    const int32_t th_;
    const int32_t guard_;
    const QPen gridPen_;
    const char* const picture_;
    const char* const unitText_;
    const bool unitAllowed_;
    bool firstLabel_ = true;
    int32_t bound_ = 0;
    bool used_[kMaxMarkers] = {};
};

}  // namespace

void SPECDISP_DrawFrequencyScale(int display, const T_DisplayConfig* record,
                                 const T_SPECDISP_FREQ_AXIS* axis, int section, int strip,
                                 QImage* bitmap, const T_SPECDISP_SCALE_STYLE& style)
{
    if (record == nullptr || !CanPaint(bitmap)) return;
    display = display == 1 ? 1 : 0;
    const SectionFrame f = FrameOf(display, record, axis, section, strip, bitmap);
    const ScaleLayout layout = LayoutOfScale(display, *record, f, section, style.InGraph);

    QPainter p(bitmap);
    SPECDISP_SetScaleBackground(&p, style.GridOptions, style.Foreground, style.Background);
    if (style.Labels) p.setBackgroundMode(Qt::OpaqueMode);
    if (!style.InGraph) FillScaleSection(p, display, section, f, style.Background);

    if (style.Labels) SPECDISP_SetScaleFont(&p);
    const QFontMetrics fm(p.font());
    LabelMetrics metrics = style.Labels ? MeasureLabels(fm, f.axis.FMax + layout.offset) : LabelMetrics{};
    const TickSpacing spacing = SpacingOf(layout, metrics, style.Labels);
    ScaleSteps steps;
    // The scale's background is painted by now, so a section without usable steps shows as an
    // empty scale.
    if (!ChooseSteps(f.axis, layout, spacing, metrics.textHeight, &steps)) return;

    const char* picture = SPECDISP_LabelPicture(steps.label);
    if (style.Labels) {
        char text[64];
        SPECDISP_FormatByPicture(picture, steps.last, text, sizeof text);
        // The top label with its real decimals replaces the first guess. Only the room for the
        // unit is judged by it; the spacing chosen above stays.
        metrics.labelWidth = TextWidth(fm, text);
    }
    ScaleTicks ticks(p, fm, *record, f, layout, style, metrics, spacing, picture,
                     SPECDISP_GetFreqUnitText(0, section));
    ticks.Draw(steps);
}

// ---- Station ticks and labels ---------------------------------------------------------------

void SPECDISP_DrawFreqListMarkers(int display, const T_DisplayConfig* record,
                                  const T_SPECDISP_FREQ_AXIS* axis, int section, int strip,
                                  QImage* bitmap, int inGraph)
{
    if (record == nullptr || !CanPaint(bitmap)) return;
    display = display == 1 ? 1 : 0;
    const SectionFrame f = FrameOf(display, record, axis, section, strip, bitmap);
    QPainter p(bitmap);
    const int32_t th = PrepareMarkerPainter(p, *record);
    const QFontMetrics fm(p.font());
    const double o = section == CFG_DISPLAY_SECTION_CORRELOGRAM ? 0.0 : CLI_GetFreqOffset(display, section);
    // The list holds shown frequencies, so the axis limits get the display offset before they are
    // compared with it.
    const double f1 = f.axis.FMin + o, f2 = f.axis.FMax + o;
    const bool boxes = MarkersWithBoxes(*record, inGraph);
    // The texts already met at the current frequency. Only ten are remembered; later ones are
    // still drawn but no longer recognised as repeats.
    char drawn[10][16];
    int drawnCount = 0;
    double previousFrequency = -1e300;
    int32_t offset = 0;
    // The list is in frequency order, so the walk begins at the first entry from f1 on and stops
    // at the first above f2. Entries of one frequency follow each other, which the comparison with
    // the previous one relies on.
    for (const T_FREQ_LIST_ENTRY* e = FREQLIST_FindFrequency(f1); e != nullptr && e->frequency <= f2;
         e = FREQLIST_Next(e)) {
        if (e->activity[0] == 'N') continue;
        const int32_t px = PixelOf(f, e->frequency, 2);
        if (px < 0 || px >= f.size) continue;
        char text[16];
        if (e->callSign[0] != '\0') {
            std::snprintf(text, sizeof text, "%s", e->callSign);
        } else if (e->country[0] != '\0') {
            std::snprintf(text, sizeof text, "%s", e->country);
        } else {
            std::snprintf(text, sizeof text, "#%d", e->id);
        }
        const bool newFrequency = e->frequency != previousFrequency;
        if (newFrequency) drawnCount = 0;
        bool duplicate = false;
        for (int i = 0; i < drawnCount; ++i) duplicate = duplicate || std::strcmp(drawn[i], text) == 0;
        if (!duplicate && drawnCount < 10) std::strcpy(drawn[drawnCount++], text);
        int32_t q = f.horizontal ? f.start + px : f.end - px;
        // One tick, and on the scale one box, stands for all entries of a frequency; the box
        // carries the id of the first one that gets this far. In a graph each label gets its own
        // area and id instead.
        if (newFrequency) {
            DrawMarkerTick(p, f, q, boxes, CLICKAREA_SCALE_STATIONS, e->id, record->FreqscaleBgColor,
                           record->StationFreqColor);
            offset = 0;
        }
        // Set before the early exits below, or the next entry of this frequency would get a second
        // tick.
        previousFrequency = e->frequency;
        if (inGraph == 0) continue;
        q -= th / 2;
        if (q <= f.start || duplicate) continue;
        const int32_t w = TextWidth(fm, text) + 4;
        p.setBrush(Colour(record->SpectrumBgColor));
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(Colour(record->SpectrumBgColor));
        QRect rect;
        if (f.horizontal) {
            rect = QRect(QPoint(q, offset + 2), QPoint(q + th, offset + w + 2));
            p.fillRect(rect, Colour(record->SpectrumBgColor));
            DrawText(p, text, q, offset + w + 1, 90.0);
        } else {
            rect = QRect(QPoint(f.width - 1 - w - 2, q), QPoint(f.width - 2, q + th));
            p.fillRect(rect, Colour(record->SpectrumBgColor));
            DrawText(p, text, rect.left() + 2, q, 0.0);
        }
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect);
        CLICKAREA_Add(&ClickAreas[CLICKAREA_GRAPH_STATIONS], rect.left(), rect.top(), rect.width(),
                      rect.height() + 1, e->id);
        // On a horizontal display labels of one frequency are stacked downwards: with w = 34 the
        // first frame covers rows 2 to 36 and the next starts at row 39.
        offset += w + 3;
    }
}

// ---- Digimode markers -----------------------------------------------------------------------

void SPECDISP_DrawMarkers(int display, const T_DisplayConfig* record,
                          const T_SPECDISP_FREQ_AXIS* axis, int section, int strip,
                          QImage* bitmap, int inGraph)
{
    if (record == nullptr || !CanPaint(bitmap)) return;
    display = display == 1 ? 1 : 0;
    const SectionFrame f = FrameOf(display, record, axis, section, strip, bitmap);
    QPainter p(bitmap);
    const int32_t th = PrepareMarkerPainter(p, *record);
    const QFontMetrics fm(p.font());
    const bool boxes = MarkersWithBoxes(*record, inGraph);
    for (int channel = 0; channel < CFG_NUM_DIGIMODE_CHANNELS && channel < 4; ++channel) {
        if (DigiModeSettings[channel].Active <= 0) continue;
        const int32_t px = PixelOf(f, DIGIMODE_GetDecoderFrequency(channel), 1);
        if (px < 0 || px >= f.size) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%d", channel + 1);
        int32_t q = f.horizontal ? f.start + px : f.end - px;
        DrawMarkerTick(p, f, q, boxes, CLICKAREA_SCALE_DIGIMODES, channel, record->FreqscaleBgColor,
                       record->StationFreqColor);
        if (inGraph == 0) continue;
        const int32_t w = TextWidth(fm, text) + 4;
        q -= w / 2;
        // The tick is already drawn; only a label that would begin at or before the section's
        // start is left out.
        if (q <= f.start) continue;
        QRect rect;
        if (f.horizontal) {
            rect = QRect(QPoint(q, 3), QPoint(q + w, th + 2));
            p.fillRect(rect, Colour(record->SpectrumBgColor));
            DrawText(p, text, q + 3, 3, 0.0);
        } else {
            rect = QRect(QPoint(f.width - 1 - w - 2, q), QPoint(f.width - 2, q + th));
            p.fillRect(rect, Colour(record->SpectrumBgColor));
            DrawText(p, text, rect.left() + 2, q, 90.0);
        }
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect);
        CLICKAREA_Add(&ClickAreas[CLICKAREA_GRAPH_DIGIMODES], rect.left(), rect.top(), rect.width(),
                      rect.height() + 1, channel);
    }
}

// ---- Passbands ------------------------------------------------------------------------------

void SPECDISP_DrawPassbandMarkers(int display, const T_DisplayConfig* record,
                                  const T_SPECDISP_FREQ_AXIS* axis, int section, int strip,
                                  int filter, QImage* bitmap)
{
    // Unlike the other painters, this one insists on a filled axis and does not use FrameOf's
    // substitute. The filter must be 0 or 1, since it also selects bits, colours and click
    // identifiers.
    if (record == nullptr || !CanPaint(bitmap) || axis == nullptr ||
        axis->CheckWord != SPECDISP_AXIS_CHECK_WORD || section == CFG_DISPLAY_SECTION_CORRELOGRAM ||
        filter < 0 || filter > 1) {
        return;
    }
    display = display == 1 ? 1 : 0;
    const SectionFrame f = FrameOf(display, record, axis, section, strip, bitmap);
    // Index 0 is the mark drawn as a single line, 1 and 2 are the slanted ends. Click identifiers
    // are filter * 256 plus this index, with 3 for the bar between the ends, so the bar of filter
    // 1 is 259.
    double edges[3];
    if (!FFTFILT_GetPassband(filter, &edges[1], &edges[2], &edges[0])) return;
    const double r = f.axis.FMax > f.axis.FMin ? f.size / (f.axis.FMax - f.axis.FMin) : 1.0;
    double factor = 1.0, offset = 0.0;
    SPECDISP_GetRadioScopeOffset(display, section, &factor, &offset, nullptr);
    const double slope = UConfig.FftFilters.Filter[filter].FftFilterSW;
    // Half the filter's slope width in pixels, rounded: a slope of 200 at 0.03 pixels per unit
    // gives 3. The limits keep a steep slope visible and a flat one from spreading.
    const int32_t hs = std::clamp(static_cast<int32_t>(slope * 0.5 * r + 0.5), 1, 5);
    int32_t pos[3];
    bool visible[3];
    for (int i = 0; i < 3; ++i) {
        pos[i] = PixelOf(f, edges[i] * factor + offset, 1);
        // A mark outside the section is neither drawn nor clickable, but if the other end is
        // visible, the bar runs on to the section's edge.
        visible[i] = pos[i] >= 0 && pos[i] < f.size;
    }
    const bool active = (UConfig.StartDigitalFilter & (1 << filter)) != 0 &&
                        (UConfig.DigitalFilterBypass & (1 << filter)) == 0;
    const QColor colour = !active ? QColor(128, 128, 128) : filter == 0 ? QColor(0, 0, 255) : QColor(224, 0, 0);
    const int32_t selected = MainFormDisplay.SelectedPassbandMark;
    const bool wholeSelected = selected == filter * 256 + 3;
    QPainter p(bitmap);
    T_CLICK_AREAS* list = &ClickAreas[CLICKAREA_SCALE_PASSBANDS];
    auto penFor = [&](int i) {
        QPen pen(colour);
        // Selecting the bar thickens the whole symbol, selecting one mark only that mark.
        pen.setWidth((selected == filter * 256 + i || wholeSelected) ? 3 : 1);
        return pen;
    };
    const int32_t W = f.width, H = f.height;
    if (f.horizontal) {
        // The second filter's symbol is shifted by a tenth of the height, so the two can be told
        // apart where they overlap: with 60 rows the bars lie at rows 30 and 36.
        const int32_t t = filter * std::max(1, H / 10);
        const int32_t ym = H / 2 + t, yb = H + t - 4;
        auto xOf = [&](int i) { return f.start + pos[i]; };
        if (visible[0]) {
            p.setPen(penFor(0));
            p.drawLine(xOf(0), ym - 2, xOf(0), H - 2);
            CLICKAREA_Add(list, xOf(0) - 4, ym - 2, 9, H - ym + 1, filter * 256);
        }
        if (visible[1]) {
            const int32_t x = xOf(1);
            p.setPen(penFor(1));
            const QPoint pts[3] = {QPoint(x - hs - 4, yb), QPoint(x - hs, yb), QPoint(x, ym)};
            p.drawPolyline(pts, 3);
            if (!wholeSelected) p.setPen(QPen(colour));
            p.drawLine(x, ym, visible[2] ? xOf(2) : f.end, ym);
            CLICKAREA_Add(list, x - hs - 4, ym, hs + 5, yb - ym + 1, filter * 256 + 1);
        }
        if (visible[2]) {
            const int32_t x = xOf(2);
            p.setPen(penFor(2));
            const QPoint pts[3] = {QPoint(x + hs + 4, yb), QPoint(x + hs, yb), QPoint(x, ym)};
            p.drawPolyline(pts, 3);
            // With both ends visible the bar was already drawn from mark 1; here it is drawn only
            // when that mark is off the section.
            if (!visible[1]) p.drawLine(x, ym, f.start, ym);
            CLICKAREA_Add(list, x, ym, hs + 5, yb - ym + 1, filter * 256 + 2);
        }
        if (visible[1] || visible[2]) {
            const int32_t x1 = visible[1] ? xOf(1) : f.start, x2 = visible[2] ? xOf(2) : f.end;
            CLICKAREA_Add(list, x1, ym - 2, x2 - x1 + 1, 5, filter * 256 + 3);
        }
    } else {
        const int32_t t = filter * std::max(1, W / 10);
        const int32_t xo = 4 - t, xm = W / 2 - t;
        auto yOf = [&](int i) { return f.end - pos[i]; };
        if (visible[0]) {
            p.setPen(penFor(0));
            p.drawLine(xo, yOf(0), W - 2, yOf(0));
            CLICKAREA_Add(list, xo, yOf(0) - 4, W - 2 - xo + 1, 9, filter * 256);
        }
        if (visible[1]) {
            const int32_t y = yOf(1);
            p.setPen(penFor(1));
            const QPoint pts[3] = {QPoint(xo, y + 4), QPoint(xo, y + hs), QPoint(xm, y - hs)};
            p.drawPolyline(pts, 3);
            p.drawLine(xm, y - hs, xm, visible[2] ? yOf(2) : f.start);
            CLICKAREA_Add(list, xo, y - 4, xm - xo + 1, 9, filter * 256 + 1);
        }
        if (visible[2]) {
            const int32_t y = yOf(2);
            p.setPen(penFor(2));
            const QPoint pts[3] = {QPoint(xm, y + 4), QPoint(xm, y + hs), QPoint(xo, y - hs)};
            p.drawPolyline(pts, 3);
            if (!visible[1]) p.drawLine(xm, y, xm, f.end);
            CLICKAREA_Add(list, xo, y - 4, xm - xo + 1, 9, filter * 256 + 2);
        }
        if (visible[1] || visible[2]) {
            // The bar's area stops four rows short of each visible end, which has its own area
            // there. Ends at rows 100 and 105 would leave a negative height, so at least one row
            // is kept.
            const int32_t yTop = visible[2] ? yOf(2) + 4 : f.start;
            const int32_t yBottom = visible[1] ? yOf(1) - 4 : f.end;
            CLICKAREA_Add(list, xm - 2, yTop, 5, std::max(1, yBottom - yTop + 1), filter * 256 + 3);
        }
    }
}

// ---- Amplitude bar scale --------------------------------------------------------------------

void SPECDISP_DrawAmplitudeBar(int display, const T_DisplayConfig* record, QImage* bitmap,
                               int strip, int labels, int32_t background, int32_t foreground)
{
    if (record == nullptr || !CanPaint(bitmap)) return;
    display = display == 1 ? 1 : 0;
    const int32_t W = bitmap->width(), H = bitmap->height();
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(display, W, H, strip, &layout);
    const int32_t start = layout.SectionStart[CFG_DISPLAY_SECTION_AMPLITUDE_BAR];
    const int32_t size = layout.SectionSize[CFG_DISPLAY_SECTION_AMPLITUDE_BAR];
    if (size <= 0) return;
    const bool vertical = record->SpectrumOrient == 1;
    const QRect rect = vertical ? QRect(QPoint(0, start), QPoint(W - 1, start + size - 1))
                                : QRect(QPoint(start, 0), QPoint(start + size - 1, H - 1));
    // The layout rounds the sections' weights to whole pixels, so the bar may reach past the
    // image's edge; its labels stay inside the image.
    const int32_t labelEnd = std::min(start + size, vertical ? H : W);
    QPainter p(bitmap);
    SPECDISP_SetScaleBackground(&p, 0, foreground, background);
    p.fillRect(rect, Colour(background >= 0 ? background : 0xFFFFFF));
    SPECDISP_SetScaleFont(&p);
    const QFontMetrics fm(p.font());
    const int32_t th = fm.boundingRect(QLatin1Char('Q')).height();
    const int32_t mw = fm.horizontalAdvance(QLatin1Char('M'));
    const bool logarithmic = (record->AmplitudeBarOpts & CFG_AMPL_BAR_LOGARITHMIC) != 0;
    double hi = record->AmplitudeBarRange, lo, A, C;
    if (logarithmic) {
        // The low end is a hundredth of the range as configured, before the range itself is raised
        // to at least 1. A range of 0 thus becomes 0.00001 to 1, and the logarithm gets a value
        // above zero.
        lo = hi * 0.01;
        hi = std::max(hi, 1.0);
        lo = std::max(lo, hi * 1e-5);
        A = std::pow(10.0, std::floor(std::log10(lo)));
        C = A / 10.0;
    } else {
        lo = -hi;
        double B = 0.0;
        PLOT_CalcScaleSteps(hi - lo, size, 4, th, &C, &B, &A);
        if (hi - lo < 0) C = -C;
        if (vertical && std::fabs((hi - lo) / A) < 2) A = 2 * C;
        if (vertical && std::fabs((hi - lo) / A) < 2) A = C;
    }
    // Refuses a missing step and a range that is empty or reversed, as the loop steps upwards and
    // the pixel formula divides by the range.
    if (!(std::fabs(C) > 0.0) || !(hi > lo)) return;
    const char* picture = SPECDISP_LabelPicture(A);
    const char* unit = logarithmic ? " dB" : " %";
    int32_t bound = 10;
    bool first = true;
    double v = lo - std::fmod(lo, C);
    for (int32_t i = 0; i <= size + 1 && v <= hi; ++i) {
        const int32_t u = static_cast<int32_t>(size * (v - lo) / (hi - lo));
        if (u >= 0 && u < size) {
            const bool major = PLOT_IsNearMultiple(v, A);
            char text[64];
            SPECDISP_FormatByPicture(picture, v, text, sizeof text);
            if (vertical) {
                const int32_t y = (start + size - 1) - u;
                // Only with labels do the ticks differ in length, 8 at a label and 3 between;
                // without labels each gets 8.
                const int32_t x2 = std::min(W - 1, major ? 8 : (labels != 0 ? 3 : 8));
                p.drawLine(0, y, x2, y);
                if (labels != 0 && major && th / 2 + start + 2 < y && y < labelEnd - 1 - th / 2 - 2) {
                    int32_t width = TextWidth(fm, text);
                    // Here each label gets the unit if there is room for two more "M"s; on a
                    // horizontal bar only the first drawn label carries it.
                    if (width + 2 * mw < W - 1) {
                        std::strncat(text, unit, sizeof text - std::strlen(text) - 1);
                        width = TextWidth(fm, text);
                    }
                    const int32_t x = std::max(6, std::min(W - 1 - width - 2, mw + 8));
                    DrawText(p, text, x, y - th / 2 - 2, 0.0);
                }
            } else {
                const int32_t x = start + u;
                const int32_t y1 = labels == 0 ? 0 : std::max(0, (H - 1) - (major ? 8 : 4));
                p.drawLine(x, y1, x, H - 1);
                if (labels != 0 && major) {
                    const int32_t width = TextWidth(fm, text);
                    if (first) std::strncat(text, unit, sizeof text - std::strlen(text) - 1);
                    const int32_t full = TextWidth(fm, text);
                    // Centred by the number without its unit, as on the frequency scale; the fit
                    // and the bound count the whole text, and half an "M" is left before the next
                    // label.
                    const int32_t left = x - width / 2;
                    if (left > bound && left >= start && left + full <= labelEnd) {
                        DrawText(p, text, left, std::max(0, (H - 1) - th - 10), 0.0);
                        bound = left + full + mw / 2;
                        first = false;
                    }
                }
            }
        }
        AdvanceScaleValue(logarithmic, &v, &A, &C);
    }
}

// ---- The frequency-scale image --------------------------------------------------------------

void SPECDISP_UpdateFrequencyScale(T_MainFormDisplay* mainForm, int /*request*/)
{
    // Comes first, so that the painting below works from limited ranges; it runs even when there
    // is no image to paint.
    if (SPECDISP_LimitFrequencyRanges()) SPECDISP_UpdateFreqScaleControls();
    if (mainForm == nullptr || !CanPaint(mainForm->FreqScaleImage)) return;
    QImage* image = mainForm->FreqScaleImage;
    const T_DisplayConfig& d = UConfig.Display[0];
    int32_t strips = 1;
    SPECDISP_CalcWaterfallStrips(&d, image->width(), image->height(), &strips, nullptr);
    if (strips > 1) image->fill(Colour(d.WaterBadColor));
    // The painters only add areas, so without clearing, each repaint would pile new rectangles on
    // old ones. The graph's lists are not touched here.
    CLICKAREA_Clear(&ClickAreas[CLICKAREA_SCALE_STATIONS]);
    CLICKAREA_Clear(&ClickAreas[CLICKAREA_SCALE_DIGIMODES]);
    CLICKAREA_Clear(&ClickAreas[CLICKAREA_SCALE_PASSBANDS]);
    T_SPECDISP_LAYOUT layout;
    for (int k = 0; k < strips; ++k) {
        SPECDISP_CalcLayout(0, image->width(), image->height(), k, &layout);
        for (int s = 0; s <= SPECDISP_GetLastSection(0); ++s) {
            if (layout.SectionSize[s] <= 0) continue;
            // A reference into the form, so the axis outlives the loop: SPECDISP_PlaceMarkerImages
            // reads it below.
            T_SPECDISP_FREQ_AXIS& axis = mainForm->FreqAxis[s];
            SPECDISP_InitFreqAxis(0, s, k, layout.SectionSize[s], 0.0, 0.0, &axis);
            // Must precede the section's markers, as it fills the background; what is painted
            // later lies on top.
            SPECDISP_DrawFrequencyScale(0, &d, &axis, s, k, image,
                                        {.Labels = true,
                                         .Background = d.FreqscaleBgColor,
                                         .Foreground = d.FreqscaleFgColor});
            if ((d.FreqScaleOptions & CFG_FREQ_SCALE_STATIONS) != 0) {
                SPECDISP_DrawFreqListMarkers(0, &d, &axis, s, k, image, 0);
            }
            for (int filter = 0; filter < 2; ++filter) {
                if ((UConfig.FftFilters.Filter[filter].FftFilterOptions & CFG_FFTF_SHOW_PASSBAND) != 0) {
                    SPECDISP_DrawPassbandMarkers(0, &d, &axis, s, k, filter, image);
                }
            }
            SPECDISP_DrawMarkers(0, &d, &axis, s, k, image, 0);
        }
        if (SPECDISP_HasAmplitudeBar(&d) && (d.AmplitudeBarOpts & CFG_AMPL_BAR_SCALE) != 0) {
            SPECDISP_DrawAmplitudeBar(0, &d, image, k, 1, d.FreqscaleBgColor, d.FreqscaleFgColor);
        }
    }
    SPECDISP_PlaceMarkerImages(mainForm, 1);
    if (mainForm->MarkerRange.Active != 0) DisplayUpdateRequests[SPECDISP_REQ_MARKER_FRAME] = 1;
    // Cleared only at the end of a finished repaint; the early return for want of an image leaves
    // the request set.
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 0;
}

int SPECDISP_GetFreqScaleSize(T_MainFormDisplay* /*mainForm*/)
{
    const T_DisplayConfig& d = UConfig.Display[0];
    if (d.FreqScaleFixedSize != 0) return std::max(8, d.FreqScaleFixedSize);
    const QFontMetrics fm(GRAF_MakeFont(d.ScaleFontName, d.ScaleFontSize, 0));
    char text[64];
    // Labels across the axis need the width of the highest shown frequency with its unit, at least
    // 35 pixels. A ruler needs only text heights: with a height of 15, 30 pixels, or 45 when
    // filter 0's passband is shown.
    SPECDISP_FormatByPicture("###0", CLI_GetFreqOffset(0, 0) + d.Section[0].FreqMax, text, sizeof text);
    std::strncat(text, " Hz ", sizeof text - std::strlen(text) - 1);
    if ((d.FreqScaleOptions & CFG_FREQ_SCALE_RULER) == 0) return std::max(35, TextWidth(fm, text));
    const bool passband = (UConfig.FftFilters.Filter[0].FftFilterOptions & CFG_FFTF_SHOW_PASSBAND) != 0;
    return (passband ? 3 : 2) * fm.height();
}

void SPECDISP_PlaceMarkerImages(T_MainFormDisplay* mainForm, int force)
{
    if (mainForm == nullptr) return;
    if (DisplayUpdateRequests[SPECDISP_REQ_MARKER_IMAGES] != 0) {
        DisplayUpdateRequests[SPECDISP_REQ_MARKER_IMAGES] = 0;
        force = 1;
    }
    const T_DisplayConfig& d = UConfig.Display[0];
    const QImage* image = mainForm->FreqScaleImage;
    const int32_t W = image != nullptr ? image->width() : 0;
    const int32_t H = image != nullptr ? image->height() : 0;
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(0, W, H, 0, &layout);
    for (int i = 0; i < kMaxMarkers; ++i) {
        const T_FreqMarker& mk = UConfig.FreqMarkers.Marker[i];
        T_FreqMarkerState& state = FreqMarkerState[i];
        const bool shown = UConfig.FreqMarkers.Hidden == 0 && layout.Valid != 0 &&
                           static_cast<unsigned char>(mk.Name[0]) > ' ' &&
                           std::string(mk.Type, strnlen(mk.Type, 3)).find('s') != std::string::npos;
        if (!shown) {
            // Hidden in the rows of all channels. The change flags stay as they are, so a marker
            // shown again later is placed with its new colour.
            for (auto& row : mainForm->Glyphs) row[i].Visible = 0;
            continue;
        }
        bool place = force != 0 || state.MarkerChanged != 0;
        // A new value is taken over only for a marker that has a GetFunc and is not held;
        // otherwise CurrValue stays and the glyph does not follow.
        if (state.NewValue != state.CurrValue && state.MarkerHeld == 0 && mk.GetFunc[0] != '\0') {
            state.CurrValue = state.NewValue;
            place = true;
        }
        if (!place) continue;
        for (int e = 0; e < CFG_NUM_ANALYSER_CHANNELS; ++e) {
            T_MarkerGlyph& glyph = mainForm->Glyphs[e][i];
            if (e > SPECDISP_GetLastSection(0) || layout.SectionSize[e] <= 0) {
                glyph.Visible = 0;
                continue;
            }
            const int32_t start = layout.SectionStart[e], size = layout.SectionSize[e];
            // Mode 2, which the station markers use too, is taken for frequencies that include the
            // VFO or lie outside the Nyquist range.
            const int mode = (mk.FreqIncludesVFO != 0 || !SPECDISP_IsInsideNyquist(state.CurrValue)) ? 2 : 1;
            int32_t px = SPECDISP_FreqAxisFreqToPixel(&mainForm->FreqAxis[e], state.CurrValue, mode);
            if (d.SpectrumMirror != 0) px = size - px;
            px = d.SpectrumOrient == 1 ? start + size - px : start + px;
            // A marker outside the displayed range stays visible at the section's edge, where a
            // station tick would be left out.
            px = std::clamp(px, start, start + size);
            if (d.SpectrumOrient == 0) {
                glyph.CentreX = px;
                // Each marker sits two pixels further than the one before, so glyphs on one
                // frequency do not hide each other fully: in 40 rows marker 0 is centred at 18,
                // marker 1 at 20, and none beyond 32.
                glyph.CentreY = std::min(H / 2 + 2 * i - 2, H - 8);
            } else {
                glyph.CentreY = px;
                glyph.CentreX = std::min(W / 2 + 2 * i - 2, W - 8);
            }
            glyph.Visible = 1;
            if (state.ColorChanged != 0) glyph.Colour = mk.Color;
            std::snprintf(glyph.Hint, sizeof glyph.Hint, "%s", mk.Name);
        }
        // Cleared after the loop over the channels, because each channel's glyph has to see the
        // colour change.
        state.ColorChanged = 0;
        state.MarkerChanged = 0;
    }
}
