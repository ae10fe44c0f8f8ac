// The spectrum graph: curves, grids, shading, labels and cursors.
#include "display/spectrum_graph.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/spectrum_processing.h"
#include "config/user_config.h"
#include "analysis/analyser.h"
#include "analysis/analyser_queries.h"
#include "display/click_areas.h"
#include "display/display_averaging.h"
#include "display/frequency_scale.h"
#include "display/label_places.h"
#include "analysis/long_term_average.h"
#include "display/palettes.h"
#include "display/reference_spectrum.h"
#include "analysis/spectra_from_analyser.h"
#include "display/spectrum_frequencies.h"
#include "engine/fft_filter_setup.h"
#include "instruments/graph_renderer.h"
#include "instruments/plot_scale.h"
#include "util/error_history.h"
#include "util/graphics.h"
#include "util/graphics_text.h"
#include "util/units.h"
#include "util/value_format.h"
#include "util/colour_conversion.h"

namespace {

constexpr int32_t kMaxCurvePixels = 4095;

QColor Colour(int32_t windowsColour)
{
    return QColor(UTL_ColorRefToQRgb(windowsColour));
}

int32_t UnitOfSection(int section)
{
    if (section == CFG_DISPLAY_SECTION_CORRELOGRAM) return -1;
    const int channel = section < CFG_NUM_ANALYSER_CHANNELS ? section : 0;
    return UConfig.Analyser[0].Channel[SPECDISP_GetFftParamSet(0, channel)].PhysicalUnit;
}

bool Paintable(const QImage* bitmap)
{
    return bitmap != nullptr && !bitmap->isNull() && bitmap->format() != QImage::Format_Indexed8;
}

// The curve of one section, point by point.
class CurveBuilder {
public:
    CurveBuilder(const T_DisplayConfig& record, const T_SPECDISP_LAYOUT& layout)
        : record_(record), layout_(layout)
    {
        points_.reserve(static_cast<size_t>(2 * layout.CurrentSize + 4));
    }

    // The point of pixel i (along the frequency axis) at the amplitude pixel a.
    QPoint At(int32_t i, int32_t a) const
    {
        const bool mirror = record_.SpectrumMirror != 0;
        if (layout_.Orientation == 0) {
            return QPoint(mirror ? layout_.CurrentStart + layout_.CurrentSize - i - 1
                                 : layout_.CurrentStart + i,
                          a);
        }
        return QPoint(a, mirror ? layout_.CurrentStart + i : layout_.CurrentEnd - i);
    }
    void Add(const QPoint& p) { points_.push_back(p); }
    size_t Count() const { return points_.size(); }
    const QPoint& Last() const { return points_.back(); }
    const std::vector<QPoint>& Points() const { return points_; }

private:
    const T_DisplayConfig& record_;
    const T_SPECDISP_LAYOUT& layout_;
    std::vector<QPoint> points_;
};

struct BinRange {
    bool found = false;
    double min = 0.0, max = 0.0;
};

// The value at index v (bin x stride): a complex bin's magnitude, else the first value.
double ValueAt(const T_SPECTRUM* spectrum, const float* values, int32_t v)
{
    if (spectrum != nullptr && spectrum->iDataType == SPECTRUM_TYPE_COMPLEX) {
        return std::sqrt(values[v] * values[v] + values[v + 1] * values[v + 1]);
    }
    return values[v];
}

double ToUnit(const T_SPECTRUM* spectrum, double value, int32_t unit)
{
    if (spectrum == nullptr) return value;
    if (spectrum->iDataType == SPECTRUM_TYPE_COMPLEX && unit != UNIT_LINEAR) {
        return UTL_ConvertAmplitude(value, unit);
    }
    if (spectrum->iDataType == SPECTRUM_TYPE_REASSIGNED) return UTL_ConvertPowerToUnit(value, unit);
    return value;
}

void DrawAmplitudeGrid(QPainter& p, const QImage* bitmap, const T_DisplayConfig& d,
                       const T_SPECDISP_LAYOUT& layout, int section, bool lastSection, const char* label)
{
    const int32_t W = bitmap->width(), H = bitmap->height();
    double lo = 0.0, hi = 0.0, scale = 0.0, offset = 0.0;
    int32_t unit = 0, last = 0;
    SPECDISP_GetAmplitudeDisplayRange(&d, section, &lo, &hi, &unit);
    SPECDISP_CalcAmplitudeScale(W, H, lo, hi, &scale, &offset, &last);
    if (hi <= lo) {
        lo = -200.0;
        hi = 200.0;
    }
    p.setFont(GRAF_MakeFont(d.SpectrumGridFontName, d.SpectrumGridFontSize, d.SpectrumGridFontStyle & CFG_GRID_FONT_STYLE_BITS));
    const QFontMetrics fm(p.font());
    const int32_t th = fm.height();
    const int32_t n = d.SpectrumOrient == 1 ? W : H;
    double step = 0.0;
    PLOT_CalcScaleSteps(hi - lo, n, n / 20 + 8, 0, &step, nullptr, nullptr);
    if (!(step > 0.0)) return;
    const int decimals = step >= 0.1 ? 4 : step >= 0.01 ? 5 : 6;
    const Qt::BGMode previousMode = p.backgroundMode();
    p.setBackgroundMode((d.SpectrumGridFontStyle & CFG_GRID_FONT_TRANSPARENT) != 0 ? Qt::TransparentMode : Qt::OpaqueMode);
    p.setBackground(Colour(d.SpectrumBgColor));
    const QPen linePen(Colour(d.SpectrumGridColor));
    int32_t previousLabel = -1000;
    const int32_t start = layout.CurrentStart, end = layout.CurrentEnd;
    const bool bar = lastSection && SPECDISP_HasAmplitudeBar(&d);
    const QRect image(0, 0, W, H);
    // Labels one text height apart at least, or the cell of one would cover the next.
    const int32_t spacing = std::max(9, th - 1);
    double v = lo - std::fmod(lo, step);
    for (int lines = 0; lines < 200 && v <= hi; ++lines, v += step) {
        const double pos = v * scale + offset;
        if (pos < 0.0 || pos > last) continue;
        const int32_t a = static_cast<int32_t>(pos);
        char text[96];
        UTL_FormatValueWithUnit(text, 80, decimals | UTL_FMT_BLANK_BEFORE_UNIT, unit, v);
        const int32_t tw = fm.horizontalAdvance(QString::fromUtf8(text));
        p.setPen(linePen);
        if (d.SpectrumOrient == 0) {
            p.drawLine(start, a, end - 1, a);
            const int32_t top = a - th * 3 / 4;
            int32_t x = end - 4 - tw;
            if (bar) {
                const int32_t barEnd = layout.SectionStart[CFG_DISPLAY_SECTION_AMPLITUDE_BAR] +
                                       layout.SectionSize[CFG_DISPLAY_SECTION_AMPLITUDE_BAR];
                x = tw < d.AmplitudeBarSize ? end : barEnd - 4 - tw;
            }
            // The layout rounds the sections' weights to whole pixels, so the last section (or
            // the bar after it) may reach past the image's edge: the label then ends where the
            // image does.
            x = std::min(x, W - 4 - tw);
            if (top > 0 && top < H - 1 - th && std::abs(top - previousLabel) > spacing && x > 10 &&
                image.contains(QRect(x, top, tw, th))) {
                p.setPen(Colour(d.SpectrumGridColor));
                GRAF_TextOutRotated(&p, text, nullptr, x, top, 0.0);
                SPECDISP_ReportLabel(p, text, x, top, 0.0);
                previousLabel = top;
            }
        } else {
            p.drawLine(a, start, a, end - 1);
            char spaced[100];
            std::snprintf(spaced, sizeof spaced, " %s", text);
            const int32_t sw = fm.horizontalAdvance(QString::fromUtf8(spaced));
            // Turned by 90 degrees the text reads upwards from its corner, by 270 downwards.
            const bool up = d.SpectrumStyleNPos == 1;
            const int32_t bottom = std::min(end, H);  // as above, the section may reach past the image
            const int32_t x = up ? a - 8 : a + th + 2;
            const int32_t y = up ? bottom - 2 : bottom - sw;
            const QRect box = up ? QRect(x, y - sw, th, sw) : QRect(x - th, y, th, sw);
            if (std::abs(a - previousLabel) > spacing && image.contains(box)) {
                GRAF_TextOutRotated(&p, spaced, nullptr, x, y, up ? 90.0 : 270.0);
                SPECDISP_ReportLabel(p, spaced, x, y, up ? 90.0 : 270.0);
                previousLabel = a;
            }
        }
    }
    if ((d.DrawingOptions & CFG_DRAW_LABEL_DIAGRAMS) != 0 && label != nullptr) {
        p.setPen(Colour(d.WaterLabelTextColor));
        const int32_t x = d.SpectrumOrient == 0 ? start + 2 : W - 3;
        const int32_t y = d.SpectrumOrient == 0 ? 2 : start + 2;
        const double angle = d.SpectrumOrient == 0 ? 0.0 : d.SpectrumStyleNPos == 1 ? 90.0 : 270.0;
        GRAF_TextOutRotated(&p, label, nullptr, x, y, angle);
        SPECDISP_ReportLabel(p, label, x, y, angle);
    }
    p.setBackgroundMode(previousMode);
}

void FillBand(QPainter& p, const T_SPECDISP_LAYOUT& layout, int32_t x1, int32_t x2, int32_t W,
              int32_t H, const QColor& colour)
{
    if (layout.Orientation == 0) {
        const int32_t a = std::max(layout.CurrentStart, layout.CurrentStart + x1);
        const int32_t b = std::min(layout.CurrentEnd, layout.CurrentStart + x2);
        if (b > a) p.fillRect(QRect(a, 0, b - a + 1, H), colour);
    } else {
        const int32_t a = layout.CurrentEnd - x2, b = layout.CurrentEnd - x1;
        if (b > a) p.fillRect(QRect(0, a, W, b - a + 1), colour);
    }
}

}  // namespace

int32_t SPECDISP_ShadeColour(int32_t colour, int n)
{
    const uint32_t c = static_cast<uint32_t>(colour);
    int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    const int delta = (r | g | b) < 255 - n ? n : -n;
    r = std::clamp(r + delta, 0, 255);
    g = std::clamp(g + delta, 0, 255);
    b = std::clamp(b + delta, 0, 255);
    return r | (g << 8) | (b << 16);
}

void SPECDISP_DrawCross(QImage* bitmap, int32_t x, int32_t y, int32_t r, int32_t colour)
{
    if (!Paintable(bitmap)) return;
    QPainter p(bitmap);
    p.setPen(Colour(colour));
    p.drawLine(x - r, y, x + r, y);
    p.drawLine(x, y - r, x, y + r);
}

void SPECDISP_ShowCentredText(QImage* image, const char* text)
{
    if (!Paintable(image) || text == nullptr) return;
    image->fill(Qt::white);
    QPainter p(image);
    p.setFont(GRAF_MakeFont(nullptr, 10, 0));
    p.setPen(Qt::black);
    p.drawText(image->rect(), Qt::AlignCenter, QString::fromUtf8(text));
}

void SPECDISP_CallFilterDrawHook(T_MainFormDisplay* /*mainForm*/, int filter,
                                 const T_SPECDISP_DRAW_INFO* info, int phase)
{
    FFTFILT_CallPluginOnDrawSpectrum(filter, info, phase);
}

void SPECDISP_PlotSpectrum(QImage* bitmap, int32_t penColour, const T_DisplayConfig* record,
                           const T_SPECDISP_FREQ_AXIS* axis, int section, int strip,
                           int32_t flags, int autoRange, const float* rawValues,
                           const T_SPECTRUM* spectrum, int32_t rawStride, double amplitudeOffset,
                           int32_t valueCount)
{
    if (!Paintable(bitmap) || record == nullptr || axis == nullptr) return;
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) return;
    const int display = SPECDISP_DisplayOfRecord(record);
    // 1. Palette, layout, amplitude scale.
    const T_LogPalette* palette = SPECDISP_GetPalette(display, SPECDISP_GetPaletteIndex(display, section));
    float factor = 0.0f, base = 0.0f;
    SPECDISP_GetPaletteScale(section, &factor, &base);
    const int32_t W = bitmap->width(), H = bitmap->height();
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(display, W, H, strip, &layout);
    SPECDISP_SelectLayoutSection(&layout, section);
    double lo = 0.0, hi = 0.0, scale = 0.0, offset = 0.0;
    int32_t last = 0;
    SPECDISP_GetAmplitudeDisplayRange(record, section, &lo, &hi, nullptr);
    SPECDISP_CalcAmplitudeScale(W, H, lo, hi, &scale, &offset, &last, display);
    // 2. Pixels.
    const int32_t n = std::min(layout.CurrentSize, kMaxCurvePixels);
    if (n < 2) return;
    // 3. The values.
    const float* values = rawValues;
    int32_t stride = std::max(1, rawStride);
    if (values == nullptr) {
        if (spectrum == nullptr) return;
        if (!IsValidSpectrum(spectrum)) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Plot: Invalid SPECTRUM !");
            return;
        }
        if (spectrum->iDataType == SPECTRUM_TYPE_UNUSED) return;
        const int32_t type = spectrum->iDataType;
        if (type != SPECTRUM_TYPE_REAL && type != SPECTRUM_TYPE_COMPLEX && type != SPECTRUM_TYPE_RDF &&
            type != SPECTRUM_TYPE_REASSIGNED) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Plot: Unsupported SPECTRUM data type !");
            return;
        }
        values = SpectrumFloats(spectrum);
        stride = type == SPECTRUM_TYPE_COMPLEX ? 2 : type == SPECTRUM_TYPE_REAL ? std::max(1, spectrum->iCompsPerBin)
                                                                              : (type == SPECTRUM_TYPE_RDF ? 2 : 3);
        valueCount = std::min<int64_t>(valueCount, static_cast<int64_t>(spectrum->iNrOfBins) * stride);
    }
    const int32_t unit = UnitOfSection(section);
    // 4. Points.
    CurveBuilder curve(*record, layout);
    const int32_t step = (flags & CFG_DRAW_COARSE_GRAPH) != 0 ? 4 : 1;
    const bool envelope = (flags & CFG_DRAW_EMPHASISE_MIN_MAX) != 0;
    const bool filled = (flags & CFG_DRAW_MULTICOLOUR_BARS) != 0;
    QPainter p(bitmap);
    int32_t previousIndex = -1, nextUnread = 0, lastPointPixel = -1000;
    QColor fillColour = Colour(penColour);
    QPoint previousPoint;
    bool havePrevious = false;
    for (int32_t i = 0; i < n; i += step) {
        const int32_t bin = SPECDISP_FreqAxisPixelToBin(axis, i);
        const int64_t v64 = static_cast<int64_t>(bin) * stride;
        if (v64 >= valueCount) break;
        if (bin < 0) continue;
        const int32_t v = static_cast<int32_t>(v64);
        const bool newBin = v != previousIndex;
        previousIndex = v;
        BinRange range;
        if (newBin && v >= nextUnread) {
            for (int32_t k = nextUnread; k <= v; k += stride) {
                if (k + (spectrum != nullptr && spectrum->iDataType == SPECTRUM_TYPE_COMPLEX ? 1 : 0) >= valueCount) break;
                const double value = ValueAt(values == rawValues ? nullptr : spectrum, values, k);
                if (!range.found) {
                    range.min = range.max = value;
                    range.found = true;
                } else {
                    range.min = std::min(range.min, value);
                    range.max = std::max(range.max, value);
                }
            }
            nextUnread = v + stride;
            if (range.found && values != rawValues) {
                range.min = ToUnit(spectrum, range.min, unit);
                range.max = ToUnit(spectrum, range.max, unit);
            }
        }
        if (!range.found) continue;
        // 6. Extremes, pixel positions.
        if (autoRange != 0) {
            SPECDISP_UpdateAutoRange(range.min, section);
            SPECDISP_UpdateAutoRange(range.max, section);
        }
        auto amplitudePixel = [&](double value) {
            int32_t a = static_cast<int32_t>(std::clamp((value + amplitudeOffset) * scale + offset, -1e6, 1e6));
            a = std::max(a, 0);
            if (layout.Orientation == 0) a = std::min(a, H - 1);
            return a;
        };
        const int32_t yMax = amplitudePixel(range.max), yMin = amplitudePixel(range.min);
        if (i >= layout.CurrentSize) break;
        const QPoint point = curve.At(i, yMax);
        // 8. Filled mode: the band from the previous point to this one in the previous colour.
        if (filled) {
            if (havePrevious) {
                QRect band;
                if (layout.Orientation == 0) {
                    band = QRect(QPoint(std::min(previousPoint.x(), point.x()), previousPoint.y()),
                                 QPoint(std::max(previousPoint.x(), point.x()), H - 1));
                } else if (record->SpectrumStyleNPos == CFG_STYLE_GRAPH_LEFT) {
                    band = QRect(QPoint(previousPoint.x(), std::min(previousPoint.y(), point.y())),
                                 QPoint(W - 1, std::max(previousPoint.y(), point.y())));
                } else {
                    band = QRect(QPoint(0, std::min(previousPoint.y(), point.y())),
                                 QPoint(previousPoint.x(), std::max(previousPoint.y(), point.y())));
                }
                p.fillRect(band, fillColour);
            }
            const int index = std::clamp(static_cast<int>((range.max + amplitudeOffset) * factor + base), 0, 255);
            const T_PaletteEntry& e = palette->palPalEntry[index];
            fillColour = QColor(e.peRed, e.peGreen, e.peBlue);
            previousPoint = point;
            havePrevious = true;
            continue;
        }
        // 7. Points: dense, or a staircase when bins are sparse.
        if (i - lastPointPixel < 3 || envelope) {
            curve.Add(point);
            if (envelope && yMin != yMax) curve.Add(curve.At(i, yMin));
        } else if (curve.Count() > 0) {
            const QPoint& prev = curve.Last();
            curve.Add(layout.Orientation == 0 ? QPoint(point.x(), prev.y()) : QPoint(prev.x(), point.y()));
            curve.Add(point);
        } else {
            curve.Add(point);
        }
        lastPointPixel = i;
    }
    // 9. The line.
    if (!filled && curve.Count() > 2) {
        QPen pen(Colour(penColour));
        pen.setWidth(std::max(1, record->PenWidth));
        p.setPen(pen);
        p.drawPolyline(curve.Points().data(), static_cast<int>(curve.Count()));
    }
}

void SPECDISP_DrawSpectrumGraph(T_MainFormDisplay* mainForm, QImage* bitmap,
                                const T_SPECTRUM* channel1, const T_SPECTRUM* channel1Second,
                                const T_SPECTRUM* channel2, const T_SPECTRUM* channel2Second)
{
    if (mainForm == nullptr || !Paintable(bitmap) || mainForm->BlockGraphRepaints > 0) return;
    T_DisplayConfig& d = UConfig.Display[0];
    // 1. FFT timing; 2. the automatic range of this repaint.
    T_SPECDISP_FFT_TIMING timing;
    SPECDISP_CalcFftTiming(&UConfig.Analyser[0], &d, &timing);
    SPECDISP_BeginAutoRange(&d);
    // 3. Information block, background, click lists.
    const int32_t W = bitmap->width(), H = bitmap->height();
    T_SPECDISP_DRAW_INFO info{};
    info.iStructSize = sizeof info;
    info.iWidth = W;
    info.iHeight = H;
    info.iVerticalAxis = d.SpectrumOrient != 0 ? 1 : 0;
    std::memcpy(info.iPenColors, d.SpectrumPenColor, sizeof info.iPenColors);
    info.iBgColor = d.SpectrumBgColor;
    info.iGridColor = d.SpectrumGridColor;
    bitmap->fill(Colour(d.SpectrumBgColor));
    CLICKAREA_Clear(&ClickAreas[CLICKAREA_GRAPH_STATIONS]);
    CLICKAREA_Clear(&ClickAreas[CLICKAREA_GRAPH_DIGIMODES]);
    const bool style3D = d.SpectrumStyleNPos == CFG_STYLE_3D;
    // 4. Sections.
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(0, W, H, -1, &layout);
    const int lastSection = SPECDISP_GetLastSection(0);
    for (int s = 0; s <= lastSection; ++s) {
        SPECDISP_SelectLayoutSection(&layout, s);
        if (layout.CurrentSize <= 0) continue;
        const int channel = CLI_ClampAnalyserChannel(s);
        double scopeFactor = 1.0, scopeOffset = 0.0;
        SPECDISP_GetRadioScopeOffset(0, channel, &scopeFactor, &scopeOffset, nullptr);
        const int slot = s < timing.ActiveChannels ? s : 0;
        const T_SPECTRUM* spectrum;
        const T_SPECTRUM* second = nullptr;
        char label[16];
        if (s == CFG_DISPLAY_SECTION_CORRELOGRAM) {
            spectrum = ANALYSER_Get(0).Correlogram;
            std::snprintf(label, sizeof label, "Correlation");
        } else {
            const bool useSecond = channel2 != nullptr && s > 0;
            spectrum = useSecond ? channel2 : channel1;
            second = useSecond ? channel2Second : channel1Second;
            std::snprintf(label, sizeof label, "Ch%d", s + 1);
        }
        T_SPECDISP_FREQ_AXIS axis;
        SPECDISP_InitFreqAxis(0, s, -1, layout.CurrentSize, 0.0, 0.0, &axis);
        QPainter p(bitmap);
        // 4.4 The strip's range within the widened range of a multi-strip waterfall.
        if ((d.DrawingOptions & CFG_DRAW_MULTI_STRIP) != 0 && d.SpectrumStyleNPos != CFG_STYLE_GRAPH_ONLY) {
            const int32_t x1 = SPECDISP_FreqAxisFreqToPixel(&axis, d.Section[s].FreqMin, 1);
            const int32_t x2 = SPECDISP_FreqAxisFreqToPixel(&axis, d.Section[s].FreqMax, 1);
            if (x1 > 5 || x2 < layout.CurrentSize - 5) {
                FillBand(p, layout, x1, x2, W, H, Colour(SPECDISP_ShadeColour(d.SpectrumBgColor, 50)));
            }
        }
        // 4.5 Information block of the section.
        info.iSection = s;
        if (d.SpectrumOrient == 0) {
            info.iLeft = layout.CurrentStart;
            info.iTop = 0;
            info.iRight = layout.CurrentEnd;
            info.iBottom = H - 1;
        } else {
            info.iLeft = 0;
            info.iTop = layout.CurrentStart;
            info.iRight = W - 1;
            info.iBottom = layout.CurrentEnd;
        }
        info.dblFreqMin = d.Section[s].FreqMin;
        info.dblFreqMax = d.Section[s].FreqMax;
        SPECDISP_GetAmplitudeDisplayRange(&d, s, &info.dblAmplMin, &info.dblAmplMax, &info.iAmplUnit);
        // 4.6 Passband of FFT filter 0.
        double f0 = 0.0, fl = 0.0, fu = 0.0;
        if (FFTFILT_GetPassband(0, &fl, &fu, &f0)) {
            const int32_t x1 = std::clamp(SPECDISP_FreqAxisFreqToPixel(&axis, fl * scopeFactor + scopeOffset, 1), 0, layout.CurrentSize);
            const int32_t x2 = std::clamp(SPECDISP_FreqAxisFreqToPixel(&axis, fu * scopeFactor + scopeOffset, 1), 0, layout.CurrentSize);
            if (x1 < x2) FillBand(p, layout, x1, x2, W, H, Colour(SPECDISP_ShadeColour(d.SpectrumBgColor, 80)));
        }
        p.end();
        const int filter = s > 0 ? 1 : 0;
        SPECDISP_CallFilterDrawHook(mainForm, filter, &info, 0);
        const bool valid = spectrum != nullptr && IsValidSpectrum(spectrum);
        T_SPECDISP_FREQ_AXIS& sectionAxis = mainForm->FreqAxis[s];
        auto setAxisFor = [&](const T_SPECTRUM* x) {
            SPECDISP_InitFreqAxis(0, s, -1, layout.CurrentSize, x != nullptr ? x->dblFreqOffset_Hz : 0.0,
                                  x != nullptr ? x->dblBinWidth_Hz : 0.0, &sectionAxis);
        };
        auto plot = [&](const T_SPECTRUM* x, int32_t pen, int32_t flags, int autoRange) {
            if (x == nullptr || !IsValidSpectrum(x)) return;
            T_SPECDISP_FREQ_AXIS curveAxis;
            SPECDISP_InitFreqAxis(0, s, -1, layout.CurrentSize, x->dblFreqOffset_Hz, x->dblBinWidth_Hz, &curveAxis);
            SPECDISP_PlotSpectrum(bitmap, pen, &d, &curveAxis, s, -1, flags, autoRange, nullptr, x, 1,
                                  x->dblScaleOffset, x->iNrOfBins * std::max(1, x->iCompsPerBin));
        };
        // 4.8 Filled main curve under the grid.
        if (valid && (d.DrawingOptions & CFG_DRAW_MULTICOLOUR_BARS) != 0) {
            setAxisFor(spectrum);
            plot(spectrum, d.SpectrumPenColor[0], d.DrawingOptions, 1);
        }
        // 4.9 Reference spectrum.
        if (layout.CurrentSize > 5) {
            if (ReferenceSpectrum != nullptr && UConfig.SpectrumRef.Visible != 0 &&
                ReferenceSpectrum->dblBinWidth_Hz > 0.0) {
                const int32_t savedPen = d.PenWidth;
                d.PenWidth = 1;
                plot(ReferenceSpectrum, UConfig.SpectrumRef.Color, d.DrawingOptions & ~CFG_DRAW_MULTICOLOUR_BARS, 0);
                d.PenWidth = savedPen;
            }
            setAxisFor(spectrum);
            // 4.10 Frequency grid; 4.11 amplitude grid.
            if (d.FrequencyGrid != 0 && !style3D) {
                SPECDISP_DrawFrequencyScale(0, &d, &axis, s, -1, bitmap,
                                            {.InGraph = true,
                                             .Labels = true,
                                             .Background = d.SpectrumBgColor,
                                             .Foreground = d.SpectrumGridColor});
            }
            if (d.AmplitudeGrid != 0 && !style3D) {
                QPainter grid(bitmap);
                DrawAmplitudeGrid(grid, bitmap, d, layout, s, s == lastSection, label);
            }
        }
        // 4.12 Plug-in, station labels, digimode markers.
        SPECDISP_CallFilterDrawHook(mainForm, filter, &info, 1);
        if ((d.FreqScaleOptions & CFG_FREQ_SCALE_STATIONS) != 0) SPECDISP_DrawFreqListMarkers(0, &d, &axis, s, -1, bitmap, 1);
        SPECDISP_DrawMarkers(0, &d, &axis, s, -1, bitmap, 1);
        SPECDISP_CallFilterDrawHook(mainForm, filter, &info, 2);
        const int32_t lineFlags = d.DrawingOptions & ~CFG_DRAW_MULTICOLOUR_BARS;
        // 4.13 Second curve; 4.14 peak hold.
        if (second != nullptr && !style3D) plot(second, d.SpectrumPenColor[1], lineFlags, 1);
        if ((d.DrawingOptions & CFG_DRAW_PEAK_HOLD) != 0 && !style3D && slot < 2) {
            plot(PeakHoldSpectra[slot][0], d.SpectrumPenColor[2], lineFlags, 1);
        }
        SPECDISP_CallFilterDrawHook(mainForm, filter, &info, 3);
        // 4.16 The main curve as a line.
        if (valid && (d.DrawingOptions & (CFG_DRAW_MULTICOLOUR_BARS | CFG_DRAW_LAST_LINE_FFT)) == 0 && !style3D) {
            plot(spectrum, d.SpectrumPenColor[0], lineFlags, 1);
        }
        // 4.17 Long-term average.
        if (s <= 1 && slot < 2) {
            const bool wanted = (d.DrawingOptions & CFG_DRAW_LONG_TERM_AVERAGE) != 0;
            if ((wanted || (d.LongTermAvrgOptions & CLI_LTA_ACCUMULATE) != 0) && CLI_LongTermAverages[slot].Published == 0) {
                CLI_GetLongTermAverageSpectrum(slot);
            }
            T_SPECTRUM* average = CLI_LongTermAverageSpectra[slot];
            if (wanted && !style3D && average != nullptr && IsValidSpectrum(average)) {
                // Corrected in a copy: the published average is drawn again by every repaint
                // until the next spectrum, and read by the interpreter, so it must keep its
                // own values.
                T_SPECTRUM* corrected = nullptr;
                if (UConfig.SpectrumRef.Subtract != 0 && ReferenceSpectrum != nullptr) {
                    corrected = NewSpectrum(average->iDataType, average->iCompsPerBin, average->iNrOfBins);
                    if (IsValidSpectrum(corrected)) CorrectSpectrumByReference(average, ReferenceSpectrum, corrected);
                }
                plot(IsValidSpectrum(corrected) ? corrected : average, d.SpectrumPenColor[4], lineFlags, 1);
                DeleteSpectrum(&corrected);
            }
        }
        SPECDISP_CallFilterDrawHook(mainForm, filter, &info, 4);
        // 4.19 Cursors.
        if (UConfig.ReadCursorMode != 0 && !style3D) {
            const int32_t colours[2] = {0x0000FF, 0x00FF00};
            for (int c = 0; c < 2; ++c) {
                const T_DisplayCursor& cursor = mainForm->Cursors[c];
                int32_t x = 0, y = 0;
                if (SPECDISP_SpectrumToGraphXY(W, H, s, -1, cursor.Frequency, 2, cursor.Amplitude, &x, &y) == 0) continue;
                if (UConfig.PeakDetCursor != 0) {
                    QPainter cp(bitmap);
                    cp.setPen(Colour(colours[c]));
                    cp.setBrush(Qt::NoBrush);
                    cp.drawEllipse(QRect(QPoint(x - 3, y - 3), QPoint(x + 4, y + 4)));
                } else {
                    SPECDISP_DrawCross(bitmap, x, y, 4, colours[c]);
                }
            }
        }
    }
    // 5.
    DisplayUpdateRequests[SPECDISP_REQ_SPECTRUM_GRAPH] = 0;
}
