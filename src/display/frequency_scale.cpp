// Frequency scale, station and digimode markers, passbands, amplitude-bar scale and glyphs.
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
#include "devices/pending_devices.h"
#include "digimodes/pending_digimodes.h"
#include "display/click_areas.h"
#include "display/display_hooks.h"
#include "display/pending_display.h"
#include "display/spectrum_frequencies.h"
#include "dsp/pending_dsp.h"
#include "instruments/graph_renderer.h"
#include "instruments/pending_instruments.h"
#include "instruments/plot_scale.h"
#include "util/graphics.h"
#include "util/graphics_text.h"
#include "util/colour_conversion.h"

namespace {

constexpr int32_t kMaxMarkers = CFG_NUM_FREQ_MARKERS;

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
    int32_t start = 0, end = 0, size = 0;
    T_SPECDISP_FREQ_AXIS axis{};
    bool horizontal = true;
    bool mirror = false;
    int32_t width = 0, height = 0;
    int32_t separatorPos = 0;  // of the section, in the scale image
};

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

const char* SPECDISP_LabelPicture(double a)
{
    if (a >= 1.0) return "###0";
    if (a >= 0.1) return "####0.0";
    if (a >= 0.01) return "###0.00";
    if (a >= 0.001) return "##0.000";
    return "#0.0000";
}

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

void SPECDISP_SetScaleFont(QPainter* canvas)
{
    if (canvas == nullptr) return;
    const T_DisplayConfig& d = UConfig.Display[0];
    canvas->setFont(GRAF_MakeFont(d.ScaleFontName, d.ScaleFontSize, 0));
}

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
    if ((gridOptions & 1) != 0) {
        canvas->setBrush(Qt::NoBrush);
        pen.setStyle(Qt::DotLine);
    }
    canvas->setPen(pen);
}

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
        k = RigConversionSign;
        o = RigControl.VfoFrequency - (lowest + highest) / 2.0 + RigModeOffset;
    }
    if (factor != nullptr) *factor = k;
    if (offset != nullptr) *offset = o;
    if (extra != nullptr) *extra = e;
}

// ---- Frequency ticks, grid and labels -------------------------------------------------------

void SPECDISP_DrawFrequencyScale(int display, const T_DisplayConfig* record,
                                 const T_SPECDISP_FREQ_AXIS* axis, int section, int strip,
                                 QImage* bitmap, int inGraph, int labels, int markers,
                                 int gridOptions, int32_t background, int32_t foreground,
                                 int32_t tickLow, int32_t tickHigh)
{
    if (record == nullptr || !CanPaint(bitmap)) return;
    display = display == 1 ? 1 : 0;
    // 1. Set-up.
    const SectionFrame f = FrameOf(display, record, axis, section, strip, bitmap);
    const int32_t W = f.width, H = f.height;
    const int32_t start = f.start, end = f.end;
    const int32_t size = std::max(1, f.size);
    const double o = section == CFG_DISPLAY_SECTION_CORRELOGRAM ? 0.0 : CLI_GetFreqOffset(display, section);
    const bool horizontal = f.horizontal;
    const bool along = (record->FreqScaleOptions & 1) != 0 || inGraph != 0;
    double angle = along ? (horizontal ? 0.0 : 270.0) : (horizontal ? 90.0 : 0.0);
    if (inGraph != 0 && !horizontal) angle = 270.0;
    const bool centred = !along && inGraph == 0 && UConfig.FreqMarkers.Hidden != 0;
    const bool topTicks = record->SpectrumStyleNPos == 1 || record->SpectrumStyleNPos == 3;
    const QRect sectionRect = horizontal ? QRect(QPoint(start, 0), QPoint(end, H - 1))
                                         : QRect(QPoint(0, start), QPoint(W - 1, end));

    QPainter p(bitmap);
    // 2. Pens and background.
    SPECDISP_SetScaleBackground(&p, gridOptions, foreground, background);
    if (labels != 0) p.setBackgroundMode(Qt::OpaqueMode);
    const QPen gridPen = p.pen();
    // 3. Background and separator of the scale image.
    if (inGraph == 0) {
        p.fillRect(sectionRect, Colour(background >= 0 ? background : 0xFFFFFF));
        const bool separator = SPECDISP_ShowsSeparateChannels(display) ||
                               SPECDISP_IsSectionVisible(display, section + 1);
        if (separator && section >= 0 && section <= 5 && f.size >= 1) {
            const int32_t s0 = f.separatorPos;
            for (int32_t d = -1; d <= 1; ++d) {
                if (horizontal) {
                    p.drawLine(s0 + d, 0, s0 + d, H - 1);
                } else {
                    p.drawLine(0, s0 + d, W - 1, s0 + d);
                }
            }
        }
    }
    // 4. Label font and sizes.
    int32_t th = 0, mw = 0, lw = 0;
    char t[64];
    if (labels != 0) {
        SPECDISP_SetScaleFont(&p);
        SPECDISP_FormatByPicture("###0", f.axis.FMax + o, t, sizeof t);
        if (std::strlen(t) < 5) std::strcpy(t, "1234");
    }
    const QFontMetrics fm(p.font());  // measures only when labels are drawn
    if (labels != 0) {
        th = fm.height();
        mw = fm.horizontalAdvance(QLatin1Char('M'));
        lw = TextWidth(fm, t);
    }
    // 5. Spacing.
    int32_t m, L, g;
    if (along) {
        m = 4;
        L = labels != 0 ? lw * 3 / 2 : 0;
        if (L < 50 && size >= 301) L = 50;
        g = 0;
    } else {
        m = 8;
        L = labels != 0 ? th * 4 / 3 : 0;
        g = th / 4;
    }
    // 6. Range.
    double f1 = f.axis.FMin + o, f2 = f.axis.FMax + o;
    const double span = std::max(f.axis.FMax - f.axis.FMin, 1e-6);
    double A = 0.0, B = 0.0, C = 0.0;
    // 7. Steps.
    if (f.axis.LogScale == 0) {
        int n = 0;
        for (int round = 0; round < 5; ++round) {
            m = std::min(m, L);
            n = PLOT_CalcScaleSteps(span, size, m, L, &C, &B, &A);
            if (n >= 3 || L < 8) break;
            L = L * 3 / 4;
        }
        if (n > 2 && size / n < th) C = B = A;
        if (!(C > 0.0)) return;
        f1 -= std::fmod(f1, C);
        if (std::fabs(span / A) < 2.0) A = 2.0 * C;
        if (std::fabs(span / A) < 2.0 && C < A) A = C;
    } else {
        f2 = std::max(f2, 1.0);
        f1 = std::max(f1, f2 * 1e-5);
        A = std::pow(10.0, std::floor(std::log10(f1)));
        C = A / 10.0;
        B = 0.0;
    }
    // 8. Label picture.
    const char* picture = SPECDISP_LabelPicture(A);
    if (labels != 0) {
        SPECDISP_FormatByPicture(picture, f2, t, sizeof t);
        lw = TextWidth(fm, t);
    }
    // 9. May the unit follow the first label?
    bool unitAllowed = true;
    if (horizontal && angle != 0.0 && H < 3 * mw + lw) unitAllowed = false;
    if (!horizontal && angle == 0.0 && W < 3 * mw + lw) unitAllowed = false;
    // 10. Loop state.
    bool firstLabel = true;
    int32_t bound = f.mirror ? (horizontal ? size - 30 : th) : (horizontal ? 5 : end);
    bool used[kMaxMarkers] = {};
    const char* unitText = SPECDISP_GetFreqUnitText(0, section);
    // 11. Ticks.
    double freq = f1;
    for (int32_t iteration = 0; iteration <= size && freq <= f2; ++iteration) {
        double v = freq;
        const double fa = freq - o;
        bool suppress = false, markerLine = false;
        if (inGraph != 0 && markers != 0) {
            p.setPen(gridPen);
            if (background >= 0) p.setBrush(Colour(background));
            for (int i = 0; i < kMaxMarkers; ++i) {
                const T_FreqMarker& mk = UConfig.FreqMarkers.Marker[i];
                if (static_cast<unsigned char>(mk.Name[0]) <= ' ' || used[i]) continue;
                const double mf = FreqMarkerState[i].CurrValue;
                if (!(freq - C / 2 < mf && mf <= freq + C / 2)) continue;
                used[i] = true;
                const std::string type(mk.Type, strnlen(mk.Type, 3));
                if (type.find('d') != std::string::npos) {
                    suppress = true;
                } else if (type.find('w') != std::string::npos) {
                    markerLine = true;
                    v = mf;
                    QPen pen = gridPen;
                    pen.setColor(Colour(mk.Color));
                    p.setPen(pen);
                }
            }
        }
        if (!suppress) {
            const int32_t px = PixelOf(f, fa, 1);
            if (px >= 0 && px < size) {
                const bool major = markerLine || PLOT_IsNearMultiple(v, A);
                const bool mid = B > C && (markerLine || PLOT_IsNearMultiple(v, B));
                char text[96] = "";
                int32_t w0 = 0, w = 0;
                auto makeText = [&]() {
                    double shown = v;
                    if (shown < 0.0 && record->FreqOffset < 0.0) shown = -shown;
                    SPECDISP_FormatByPicture(picture, shown, text, sizeof text);
                    w0 = w = TextWidth(fm, text);
                    if (firstLabel && unitAllowed) {
                        std::strncat(text, " ", sizeof text - std::strlen(text) - 1);
                        std::strncat(text, unitText, sizeof text - std::strlen(text) - 1);
                        w = TextWidth(fm, text);
                    }
                };
                if (horizontal) {
                    const int32_t x = start + px;
                    int32_t y1, y2, yl;
                    if (!along || inGraph != 0) {
                        y1 = 0;
                        y2 = H;
                        yl = inGraph != 0 ? H - th : H - 4;
                        if (labels != 0 && !major) {
                            y1 = 4;
                            y2 = H - 4;
                        }
                    } else if (topTicks) {
                        y1 = 0;
                        yl = H - th - 1;
                        y2 = (major || labels == 0) ? yl - 1 : mid ? th * 3 / 4 : th / 2;
                    } else {
                        y2 = H - 1;
                        yl = 0;
                        y1 = (major || labels == 0) ? th : mid ? (H - 1) - th * 3 / 4 : (H - 1) - th / 2;
                    }
                    if ((inGraph == 0 || major) && tickLow >= -1) {
                        if (tickLow >= 0) SPECDISP_ClampPair(tickLow, tickHigh, &y1, &y2);
                        p.drawLine(x, y1, x, y2);
                    }
                    const bool allowed = f.mirror ? px < bound : px > bound;
                    if (labels != 0 && major && allowed) {
                        makeText();
                        int32_t xl = std::max(x, start + (f.mirror ? 0 : bound));
                        p.setPen(gridPen);
                        if (angle == 90.0) {
                            if (centred) yl = (H - 1) - ((H - 1) - w) / 2;
                            DrawText(p, text, xl - th / 2, yl, 90.0);
                            firstLabel = false;
                            w = th;
                        } else if (angle == 0.0) {
                            if (xl + w <= end) {
                                DrawText(p, text, xl - w0 / 2, yl, 0.0);
                                firstLabel = false;
                            }
                        } else {
                            w = th;
                            if (xl + th / 2 <= end) {
                                DrawText(p, text, xl + th / 2, yl, 270.0);
                                firstLabel = false;
                            }
                        }
                    }
                    if (allowed) bound = f.mirror ? px - w : px + w;
                } else {
                    const int32_t y = end - px;
                    int32_t x1, x2, xl;
                    if (!along || inGraph != 0) {
                        xl = 1;
                        x1 = 0;
                        x2 = W - 1;
                        if (!major && labels != 0) {
                            x1 = 4;
                            x2 = W - 5;
                        }
                    } else {
                        xl = (W - 1) - th;
                        x1 = 0;
                        x2 = (!major && labels != 0) ? (mid ? th * 3 / 4 : th / 2) : (W - 1) - th - 2;
                    }
                    if ((inGraph == 0 || major) && tickLow >= -1) {
                        if (tickLow >= 0) SPECDISP_ClampPair(W - 1 - tickLow, W - 1 - tickHigh, &x1, &x2);
                        p.drawLine(x1, y, x2, y);
                    }
                    if (labels != 0 && major && th / 2 + start + 2 < y && y < end - th / 2 - 2) {
                        makeText();
                        const int32_t half = angle == 0.0 ? th / 2 : w / 2;
                        const bool allowed = f.mirror ? y > bound + half - g : y < bound - half + g;
                        if (allowed) {
                            p.setPen(gridPen);
                            if (angle == 270.0) {
                                DrawText(p, text, xl + th, y - half, 270.0);
                            } else {
                                if (centred) xl = ((W - 1) - w) / 2;
                                if (W < xl + w) xl = std::max(2, W - w);
                                DrawText(p, text, xl, y - half, 0.0);
                            }
                            firstLabel = false;
                            bound = f.mirror ? y + half : y - half;
                        }
                    }
                }
            }
        }
        // Next frequency.
        if (f.axis.LogScale == 0) {
            freq += C;
        } else if (A - C / 2 > freq) {
            freq += C;
        } else {
            freq = freq < A ? A : 2.0 * A;
            A *= 10.0;
            C = A / 10.0;
        }
    }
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
    const double f1 = f.axis.FMin + o, f2 = f.axis.FMax + o;
    const bool boxes = MarkersWithBoxes(*record, inGraph);
    char drawn[10][16];
    int drawnCount = 0;
    double previousFrequency = -1e300;
    int32_t offset = 0;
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
        if (newFrequency) {
            DrawMarkerTick(p, f, q, boxes, CLICKAREA_SCALE_STATIONS, e->id, record->FreqscaleBgColor,
                           record->StationFreqColor);
            offset = 0;
        }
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
    if (record == nullptr || !CanPaint(bitmap) || axis == nullptr ||
        axis->CheckWord != SPECDISP_AXIS_CHECK_WORD || section == CFG_DISPLAY_SECTION_CORRELOGRAM ||
        filter < 0 || filter > 1) {
        return;
    }
    display = display == 1 ? 1 : 0;
    const SectionFrame f = FrameOf(display, record, axis, section, strip, bitmap);
    double edges[3];
    if (!FFTFILT_GetPassband(filter, &edges[0], &edges[1], &edges[2])) return;
    const double r = f.axis.FMax > f.axis.FMin ? f.size / (f.axis.FMax - f.axis.FMin) : 1.0;
    double factor = 1.0, offset = 0.0;
    SPECDISP_GetRadioScopeOffset(display, section, &factor, &offset, nullptr);
    const double slope = UConfig.FftFilters.Filter[filter].FftFilterSW;
    const int32_t hs = std::clamp(static_cast<int32_t>(slope * 0.5 * r + 0.5), 1, 5);
    int32_t pos[3];
    bool visible[3];
    for (int i = 0; i < 3; ++i) {
        pos[i] = PixelOf(f, edges[i] * factor + offset, 1);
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
        pen.setWidth((selected == filter * 256 + i || wholeSelected) ? 3 : 1);
        return pen;
    };
    const int32_t W = f.width, H = f.height;
    if (f.horizontal) {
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
    QPainter p(bitmap);
    SPECDISP_SetScaleBackground(&p, 0, foreground, background);
    p.fillRect(rect, Colour(background >= 0 ? background : 0xFFFFFF));
    SPECDISP_SetScaleFont(&p);
    const QFontMetrics fm(p.font());
    const int32_t th = fm.boundingRect(QLatin1Char('Q')).height();
    const int32_t mw = fm.horizontalAdvance(QLatin1Char('M'));
    const bool logarithmic = (record->AmplitudeBarOpts & 0x4) != 0;
    double hi = record->AmplitudeBarRange, lo, A, C;
    if (logarithmic) {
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
                const int32_t x2 = std::min(W - 1, major ? 8 : (labels != 0 ? 3 : 8));
                p.drawLine(0, y, x2, y);
                if (labels != 0 && major && th / 2 + start + 2 < y && y < start + size - 1 - th / 2 - 2) {
                    int32_t width = TextWidth(fm, text);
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
                    const int32_t left = x - width / 2;
                    if (left > bound && left >= start && left + full <= start + size) {
                        DrawText(p, text, left, std::max(0, (H - 1) - th - 10), 0.0);
                        bound = left + full + mw / 2;
                        first = false;
                    }
                }
            }
        }
        if (!logarithmic) {
            v += C;
        } else if (A - C / 2 > v) {
            v += C;
        } else {
            v = v < A ? A : 2.0 * A;
            A *= 10.0;
            C = A / 10.0;
        }
    }
}

// ---- The frequency-scale image --------------------------------------------------------------

void SPECDISP_UpdateFrequencyScale(T_MainFormDisplay* mainForm, int /*request*/)
{
    if (SPECDISP_LimitFrequencyRanges()) SPECDISP_UpdateFreqScaleControls();
    if (mainForm == nullptr || !CanPaint(mainForm->FreqScaleImage)) return;
    QImage* image = mainForm->FreqScaleImage;
    const T_DisplayConfig& d = UConfig.Display[0];
    int32_t strips = 1;
    SPECDISP_CalcWaterfallStrips(&d, image->width(), image->height(), &strips, nullptr);
    if (strips > 1) image->fill(Colour(d.WaterBadColor));
    CLICKAREA_Clear(&ClickAreas[CLICKAREA_SCALE_STATIONS]);
    CLICKAREA_Clear(&ClickAreas[CLICKAREA_SCALE_DIGIMODES]);
    CLICKAREA_Clear(&ClickAreas[CLICKAREA_SCALE_PASSBANDS]);
    T_SPECDISP_LAYOUT layout;
    for (int k = 0; k < strips; ++k) {
        SPECDISP_CalcLayout(0, image->width(), image->height(), k, &layout);
        for (int s = 0; s <= SPECDISP_GetLastSection(0); ++s) {
            if (layout.SectionSize[s] <= 0) continue;
            T_SPECDISP_FREQ_AXIS& axis = mainForm->FreqAxis[s];
            SPECDISP_InitFreqAxis(0, s, k, layout.SectionSize[s], 0.0, 0.0, &axis);
            SPECDISP_DrawFrequencyScale(0, &d, &axis, s, k, image, 0, 1, 0, 0, d.FreqscaleBgColor,
                                        d.FreqscaleFgColor, -1, -1);
            if ((d.FreqScaleOptions & 0x20) != 0) {
                SPECDISP_DrawFreqListMarkers(0, &d, &axis, s, k, image, 0);
            }
            for (int filter = 0; filter < 2; ++filter) {
                if ((UConfig.FftFilters.Filter[filter].FftFilterOptions & 0x8000) != 0) {
                    SPECDISP_DrawPassbandMarkers(0, &d, &axis, s, k, filter, image);
                }
            }
            SPECDISP_DrawMarkers(0, &d, &axis, s, k, image, 0);
        }
        if (SPECDISP_HasAmplitudeBar(&d) && (d.AmplitudeBarOpts & 0x2) != 0) {
            SPECDISP_DrawAmplitudeBar(0, &d, image, k, 1, d.FreqscaleBgColor, d.FreqscaleFgColor);
        }
    }
    SPECDISP_PlaceMarkerImages(mainForm, 1);
    if (mainForm->MarkerRange.Active != 0) DisplayUpdateRequests[SPECDISP_REQ_MARKER_FRAME] = 1;
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 0;
}

int SPECDISP_GetFreqScaleSize(T_MainFormDisplay* /*mainForm*/)
{
    const T_DisplayConfig& d = UConfig.Display[0];
    if (d.FreqScaleFixedSize != 0) return std::max(8, d.FreqScaleFixedSize);
    const QFontMetrics fm(GRAF_MakeFont(d.ScaleFontName, d.ScaleFontSize, 0));
    char text[64];
    SPECDISP_FormatByPicture("###0", CLI_GetFreqOffset(0, 0) + d.Section[0].FreqMax, text, sizeof text);
    std::strncat(text, " Hz ", sizeof text - std::strlen(text) - 1);
    if ((d.FreqScaleOptions & 1) == 0) return std::max(35, TextWidth(fm, text));
    const bool passband = (UConfig.FftFilters.Filter[0].FftFilterOptions & 0x8000) != 0;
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
            for (auto& row : mainForm->Glyphs) row[i].Visible = 0;
            continue;
        }
        bool place = force != 0 || state.MarkerChanged != 0;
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
            const int mode = (mk.FreqIncludesVFO != 0 || !SPECDISP_IsInsideNyquist(state.CurrValue)) ? 2 : 1;
            int32_t px = SPECDISP_FreqAxisFreqToPixel(&mainForm->FreqAxis[e], state.CurrValue, mode);
            if (d.SpectrumMirror != 0) px = size - px;
            px = d.SpectrumOrient == 1 ? start + size - px : start + px;
            px = std::clamp(px, start, start + size);
            if (d.SpectrumOrient == 0) {
                glyph.CentreX = px;
                glyph.CentreY = std::min(H / 2 + 2 * i - 2, H - 8);
            } else {
                glyph.CentreY = px;
                glyph.CentreX = std::min(W / 2 + 2 * i - 2, W - 8);
            }
            glyph.Visible = 1;
            if (state.ColorChanged != 0) glyph.Colour = mk.Color;
            std::snprintf(glyph.Hint, sizeof glyph.Hint, "%s", mk.Name);
        }
        state.ColorChanged = 0;
        state.MarkerChanged = 0;
    }
}
