// Time grid, labels, texts, circles and watch-channel dots on the waterfall.
#include "display/waterfall_annotations.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/analyser_queries.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/label_places.h"
#include "display/spectrum_frequencies.h"
#include "display/waterfall_state.h"
#include "dsp/time_base.h"
#include "instruments/watch_list.h"
#include "references/gps_position.h"
#include "script/formatting.h"
#include "script/interpreter_context.h"
#include "util/date_time.h"
#include "util/graphics.h"
#include "util/graphics_text.h"
#include "util/colour_conversion.h"

T_SpectrumTextMessage SpecDispWaterfallTexts[SPECDISP_MAX_WATERFALL_TEXTS];
int32_t SpecDispWaterfallTextCount = 0;

namespace {

constexpr int kTimeLabelKind = 7;  // the interpreter's caller kind of display labels
constexpr int32_t kCircleColour = 0x3F3FFF;

bool CanPaint(const QImage* bitmap)
{
    return bitmap != nullptr && !bitmap->isNull() && bitmap->format() != QImage::Format_Indexed8;
}

int32_t LineWidth(const T_DisplayConfig* record)
{
    return std::clamp(record->WaterLineWidth, 1, 2);
}

int32_t TextCount()
{
    return std::clamp(SpecDispWaterfallTextCount, 0, SPECDISP_MAX_WATERFALL_TEXTS);
}

// Evaluates an expression of the display with the spectrum as the interpreter's spectrum.
class SpectrumReference {
public:
    explicit SpectrumReference(const T_SPECTRUM* spectrum)
        : spectrum_(const_cast<T_SPECTRUM*>(spectrum)),
          previous_(CLI_SetSpectrumRefs(spectrum_ != nullptr ? &spectrum_ : nullptr, nullptr))
    {
    }
    ~SpectrumReference() { CLI_SetSpectrumRefs(previous_, nullptr); }
    SpectrumReference(const SpectrumReference&) = delete;
    SpectrumReference& operator=(const SpectrumReference&) = delete;

private:
    T_SPECTRUM* spectrum_;
    T_SPECTRUM** previous_;
};

}  // namespace

// ---- Text list ------------------------------------------------------------------------------

int SPECDISP_FindWaterfallTextSlot(double t)
{
    int lo = 0, hi = TextCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (SpecDispWaterfallTexts[mid].dblUnixTime < t) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

int SPECDISP_InsertWaterfallText(const T_SpectrumTextMessage* record)
{
    if (record == nullptr) return -1;
    T_SpectrumTextMessage entry = *record;
    if (entry.dblUnixTime <= 0.0) entry.dblUnixTime = TIM_GetCurrentUnixTime();
    const int count = TextCount();
    const int i = SPECDISP_FindWaterfallTextSlot(entry.dblUnixTime);
    if (i < SPECDISP_MAX_WATERFALL_TEXTS) {
        const int moved = std::min(count, SPECDISP_MAX_WATERFALL_TEXTS - 1) - i;
        if (moved > 0) {
            std::memmove(&SpecDispWaterfallTexts[i + 1], &SpecDispWaterfallTexts[i],
                         static_cast<size_t>(moved) * sizeof entry);
        }
        SpecDispWaterfallTexts[i] = entry;
        SpecDispWaterfallTextCount = std::min(count + 1, SPECDISP_MAX_WATERFALL_TEXTS);
        return i;
    }
    std::memmove(&SpecDispWaterfallTexts[0], &SpecDispWaterfallTexts[1],
                 (SPECDISP_MAX_WATERFALL_TEXTS - 1) * sizeof entry);
    SpecDispWaterfallTexts[SPECDISP_MAX_WATERFALL_TEXTS - 1] = entry;
    return SPECDISP_MAX_WATERFALL_TEXTS - 1;
}

T_SpectrumTextMessage* SPECDISP_FindWaterfallText(double t)
{
    const int i = SPECDISP_FindWaterfallTextSlot(t);
    return i < TextCount() ? &SpecDispWaterfallTexts[i] : nullptr;
}

T_SpectrumTextMessage* SPECDISP_NextWaterfallText(const T_SpectrumTextMessage* record)
{
    const ptrdiff_t i = record - SpecDispWaterfallTexts;
    if (i < 0 || i + 1 >= TextCount()) return nullptr;
    return &SpecDispWaterfallTexts[i + 1];
}

// ---- Time grid ------------------------------------------------------------------------------

double SPECDISP_GetTimeGridSpacing(int display)
{
    const int d = (display >= 0 && display < CFG_NUM_DISPLAYS) ? display : 0;
    const T_DisplayConfig& record = UConfig.Display[d];
    if ((record.WaterTimeGrid & CFG_TIME_GRID_AUTOMATIC) == 0) return record.TimeGridSeconds;
    const double e = SPECDISP_GetLineInterval(d) * 100.0;
    if (e > 10.0) {
        static constexpr double kLimits[][2] = {{20, 15},     {40, 30},     {120, 60},
                                                {600, 300},   {1200, 900},  {2400, 1800},
                                                {7200, 3600}, {18000, 10800}};
        for (const auto& step : kLimits) {
            if (e < step[0]) return step[1];
        }
        return 21600.0;
    }
    double m = std::max(e, 0.001);
    double p = 1.0;
    while (m >= 10.0) {
        m /= 10.0;
        p *= 10.0;
    }
    while (m < 1.0) {
        m *= 10.0;
        p /= 10.0;
    }
    if (m < 1.5) return p;
    if (m < 3.0) return 2.0 * p;
    return 5.0 * p;
}

void SPECDISP_SetTimeGridPen(const T_DisplayConfig* record, QPainter* canvas, int style)
{
    if (record == nullptr || canvas == nullptr) return;
    QPen pen(QColor(UTL_ColorRefToQRgb(record->WaterGridColor)));
    pen.setWidth(1);
    if (style == 1) {
        pen.setStyle(Qt::DotLine);
        canvas->setBrush(Qt::NoBrush);
    } else {
        pen.setStyle(Qt::SolidLine);
    }
    canvas->setPen(pen);
}

double SPECDISP_GetLineTime(int callerKind, const T_DisplayConfig* record,
                            const T_SPECTRUM* spectrum)
{
    const double stamp = spectrum != nullptr ? spectrum->dblUnixTime : 0.0;
    if (record == nullptr || record->TimeGridSource[0] == '\0') return stamp;
    SpectrumReference reference(spectrum);
    T_CLI_Context* context = CLI_GetContext(callerKind, record->TimeGridSource);
    const double value = CLI_EvalDoubleXYZ(context, stamp, 0.0, 0.0);
    CLI_ReleaseContext(context);
    return value >= 1e299 ? 0.0 : value;
}

void SPECDISP_FormatTimeLabel(double t, const T_DisplayConfig* record,
                              const T_SPECTRUM* spectrum, char* text, int size)
{
    if (text == nullptr || size < 1) return;
    text[0] = '\0';
    if (record == nullptr) return;
    const int64_t s = static_cast<int64_t>(t);
    switch (record->WaterTimeLabel) {
        case CFG_TIME_LABEL_SECONDS: {
            const double spacing = SPECDISP_GetTimeGridSpacing(SPECDISP_DisplayOfRecord(record));
            if (spacing >= 1.0) {
                std::snprintf(text, static_cast<size_t>(size), "%02d", static_cast<int>(s % 60));
            } else if (spacing >= 0.1) {
                std::snprintf(text, static_cast<size_t>(size), "%.1lf", std::fmod(t, 60.0));
            } else {
                std::snprintf(text, static_cast<size_t>(size), "%.2lf", std::fmod(t, 60.0));
            }
            break;
        }
        case CFG_TIME_LABEL_HH_MM:
            std::snprintf(text, static_cast<size_t>(size), "%02d:%02d",
                          static_cast<int>((s / 3600) % 24), static_cast<int>((s / 60) % 60));
            break;
        case CFG_TIME_LABEL_HH_MM_SS: UTL_FormatTimeOfDay(t, text, ':', size); break;
        case CFG_TIME_LABEL_USER: {
            const char* format = record->UserTimeLabel;
            const int kind = CLI_GetFormatKind(format);
            if (kind == CLI_FORMAT_DATETIME) {
                UTL_FormatDateTime(format, t, text, size);
            } else if (kind == CLI_FORMAT_STRING) {
                SpectrumReference reference(spectrum);
                T_CLI_Context* context = CLI_GetContext(kTimeLabelKind, format);
                context->ldblNow = t;
                context->dblX = t;
                char result[81];
                T_CLI_Value value{};
                const int error = CLI_EvalValue(context, &value);
                if (error < 0) {
                    std::snprintf(text, static_cast<size_t>(size), "err%d", error);
                } else {
                    CLI_ValueToText(&value, result, 80);
                    std::snprintf(text, static_cast<size_t>(size), "%s", result);
                }
                CLI_ReleaseContext(context);
            } else {
                CLI_FormatNumber(format, t, text, std::min(size - 1, 80));
            }
            break;
        }
        default: break;
    }
}

int32_t SPECDISP_FontStyleFromBits(int32_t bits)
{
    int32_t styles = 0;
    if ((bits & GRAF_FONT_BOLD) != 0) styles |= SPECDISP_FS_BOLD;
    if ((bits & GRAF_FONT_ITALIC) != 0) styles |= SPECDISP_FS_ITALIC;
    if ((bits & GRAF_FONT_UNDERLINE) != 0) styles |= SPECDISP_FS_UNDERLINE;
    return styles;
}

int32_t SPECDISP_FontStyleToBits(int32_t styles)
{
    int32_t bits = 0;
    if ((styles & SPECDISP_FS_BOLD) != 0) bits |= GRAF_FONT_BOLD;
    if ((styles & SPECDISP_FS_ITALIC) != 0) bits |= GRAF_FONT_ITALIC;
    if ((styles & SPECDISP_FS_UNDERLINE) != 0) bits |= GRAF_FONT_UNDERLINE;
    return bits;
}

int32_t SPECDISP_SetWaterfallTextFont(const T_DisplayConfig* record,
                                      const T_SpectrumTextMessage* text, QPainter* canvas)
{
    if (record == nullptr || canvas == nullptr) return 0;
    const char* name = (text != nullptr && text->szFontName[0] != '\0') ? text->szFontName
                                                                          : record->WaterLabelFontName;
    const int32_t size = (text != nullptr && text->iFontSize != 0) ? text->iFontSize
                                                                   : record->WaterLabelFontSize;
    const int32_t colour = (text != nullptr && text->iTextColor != -1) ? text->iTextColor
                                                                       : record->WaterLabelTextColor;
    const int32_t styles = SPECDISP_FontStyleFromBits(text != nullptr ? text->iFontAttributes : 0);
    canvas->setFont(GRAF_MakeFont(name, size, SPECDISP_FontStyleToBits(styles)));
    canvas->setPen(QColor(UTL_ColorRefToQRgb(colour)));
    if (record->WaterLabelTransparent != 0) {
        canvas->setBackgroundMode(Qt::TransparentMode);
    } else {
        canvas->setBackgroundMode(Qt::OpaqueMode);
        canvas->setBackground(QColor(UTL_ColorRefToQRgb(record->WaterLabelBkgndColor)));
    }
    return QFontMetrics(canvas->font()).boundingRect(QStringLiteral("Q_")).height();
}

int32_t SPECDISP_DrawTimeGridLine(const T_DisplayConfig* record, QImage* bitmap, int32_t n,
                                  const T_SPECTRUM* spectrum, double t)
{
    if (record == nullptr || !CanPaint(bitmap)) return 0;
    const int32_t lw = LineWidth(record);
    const int32_t width = bitmap->width(), height = bitmap->height();
    int32_t strips = 1, stripSize = 0;
    SPECDISP_CalcWaterfallStrips(record, width, height, &strips, &stripSize);
    QPainter canvas(bitmap);
    char label[120] = "";
    int32_t textHeight = 0;
    if (record->WaterTimeLabel != 0) {
        textHeight = SPECDISP_SetWaterfallTextFont(record, nullptr, &canvas);
        // A label expression asks for the line it labels ("water.line_nr").
        SPECDISP_LabelledLine = n;
        SPECDISP_FormatTimeLabel(t, record, spectrum, label, 81);
        if (spectrum != nullptr && (UConfig.Gps.Options & CFG_GPS_SHOW_IN_SPECTROGRAM) != 0) {
            char position[GPS_POSITION_TEXT_SIZE];
            GPS_FormatPosition(position, static_cast<unsigned char>(UConfig.Gps.Options & CFG_GPS_FORMAT_MASK),
                               static_cast<int32_t>(spectrum->dblLatDeg * 360000.0),
                               static_cast<int32_t>(spectrum->dblLonDeg * 360000.0));
            std::strncat(label, " ", sizeof label - std::strlen(label) - 1);
            std::strncat(label, position, sizeof label - std::strlen(label) - 1);
        }
    }
    const QPen textPen = canvas.pen();
    SPECDISP_SetTimeGridPen(record, &canvas, record->TimeGridStyle);
    if (record->SpectrumOrient == 0) {
        const int32_t y = n * lw;
        if (y < 0 || y >= height - 1 || height - 1 <= 1) return textHeight;
        int32_t x2 = std::min(stripSize - 2, width - 1);
        if (record->TimeGridStyle == 2) x2 = std::min(x2, 20);
        canvas.drawLine(0, y, x2, y);
        if (label[0] != '\0') {
            canvas.setPen(textPen);
            GRAF_TextOutRotated(&canvas, label, nullptr, 2, y + 1, 0.0);
            SPECDISP_ReportLabel(canvas, label, 2, y + 1, 0.0);
        }
    } else {
        const int32_t x = width - n * lw - 2;
        if (x < 0 || x >= width - 1) return textHeight;
        const int32_t end = std::min(stripSize - 2, height - 1);
        const int32_t begin = record->TimeGridStyle == 2 ? std::max(0, end - 20) : 0;
        canvas.drawLine(x, begin, x, end);
        if (label[0] != '\0') {
            canvas.setPen(textPen);
            GRAF_TextOutRotated(&canvas, label, nullptr, x - textHeight, end - 2, 90.0);
            SPECDISP_ReportLabel(canvas, label, x - textHeight, end - 2, 90.0);
        }
    }
    return textHeight;
}

// ---- Texts and circles ----------------------------------------------------------------------

int SPECDISP_DrawWaterfallText(int display, const T_DisplayConfig* record,
                               T_WATERFALL_STATE* state, QImage* bitmap, int32_t n,
                               const T_SpectrumTextMessage* text)
{
    if (record == nullptr || text == nullptr || !CanPaint(bitmap)) return -1;
    QPainter canvas(bitmap);
    const int32_t textHeight = SPECDISP_SetWaterfallTextFont(record, text, &canvas);
    if (state != nullptr) state->TextHeight = textHeight;
    const int32_t lw = LineWidth(record);
    const int32_t width = bitmap->width(), height = bitmap->height();
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(display, width, height, 0, &layout);
    const double angle = text->iRotation != -1 ? text->iRotation
                                               : (record->SpectrumOrient == 0 ? 0.0 : 90.0);
    int last = -1;
    for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        const int32_t size = layout.SectionSize[s];
        if (size <= 0) continue;
        if (size < 5) break;
        last = s;
        if (text->iSection != s && text->iSection != SPECTRUM_TEXT_ALL_SECTIONS) continue;
        T_SPECDISP_FREQ_AXIS axis;
        SPECDISP_InitFreqAxis(display, s, 0, size, 0.0, 0.0, &axis);
        const int32_t x = text->dblFrequency == 0.0
                              ? 0
                              : SPECDISP_FreqAxisFreqToPixel(&axis, text->dblFrequency, 2);
        if (x < 0 || x >= size) continue;
        if (record->SpectrumOrient == 0) {
            GRAF_TextOutRotated(&canvas, text->szText, nullptr, layout.SectionStart[s] + x, n * lw,
                                angle);
        } else {
            const int32_t column = width - 1 - n * lw - lw + 1 - textHeight;
            const int32_t row = std::clamp(layout.SectionStart[s] + size - x, 0,
                                           std::min(height - 1, 3071));
            GRAF_TextOutRotated(&canvas, text->szText, nullptr, column, row, angle);
        }
    }
    return last;
}

int SPECDISP_DrawWaterfallCircle(int display, const T_DisplayConfig* record,
                                 T_WATERFALL_STATE* /*state*/, QImage* bitmap, int32_t n,
                                 double f, int mode)
{
    if (record == nullptr || !CanPaint(bitmap)) return -1;
    const int32_t lw = LineWidth(record);
    const int32_t width = bitmap->width();
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(display, width, bitmap->height(), 0, &layout);
    QPainter canvas(bitmap);
    QPen pen(QColor(UTL_ColorRefToQRgb(kCircleColour)));
    pen.setWidth(3);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    int last = -1;
    for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        const int32_t size = layout.SectionSize[s];
        if (size < 5) continue;
        last = s;
        T_SPECDISP_FREQ_AXIS axis;
        SPECDISP_InitFreqAxis(display, s, 0, size, 0.0, 0.0, &axis);
        double fs = f;
        if (mode == 2) {
            const double unshifted = f - CLI_GetFreqOffset(0, 0);
            if (unshifted >= axis.FMin && unshifted <= axis.FMax) fs = unshifted;
        }
        if (!(fs >= axis.FMin && fs <= axis.FMax)) continue;
        const int32_t x = SPECDISP_FreqAxisFreqToPixel(&axis, fs, 1);
        QPoint centre = record->SpectrumOrient == 0
                            ? QPoint(layout.SectionStart[s] + x, n * lw)
                            : QPoint(width - 1 - n * lw - lw + 1, layout.SectionStart[s] + size - x);
        canvas.drawEllipse(centre, 4, 4);
    }
    return last;
}

// ---- Watch-channel dots ---------------------------------------------------------------------

void SPECDISP_DrawWatchChannels(const T_DisplayConfig* record, QImage* bitmap, int32_t n,
                                int32_t x, int32_t y, int32_t barSize, double t)
{
    static int32_t previousLine = -100;
    static int32_t previousBar = -1;
    static int32_t previousPosition[32];
    if (record == nullptr || !CanPaint(bitmap) || barSize <= 0) return;
    const int32_t lw = LineWidth(record);
    const bool joined = std::abs(n - previousLine) <= 1 && previousBar == x;
    QPainter canvas(bitmap);
    canvas.setPen(Qt::NoPen);
    // The plotter's row for the line's time (or its live values), read once for all channels.
    T_PlotSample sample;
    bool haveSample = false, sampleRead = false;
    for (int channel = 0; channel < 32; ++channel) {
        if ((record->AmplBarShowChannelsFromWatchWindow & (1 << channel)) == 0) continue;
        const T_PlotChannelDisplay* display = WATCH_GetChannel(channel);
        const double min = display->dblDisplayMin, max = display->dblDisplayMax;
        const auto colour = static_cast<int32_t>(display->dwColor);
        if (!sampleRead) {
            haveSample = WATCH_GetSampleAtTime(t, &sample) != 0;
            sampleRead = true;
        }
        if (!(max > min) || !haveSample || sample.Channels[channel].iValid != 1) continue;
        const double value = sample.Channels[channel].dblAvg;
        const double h = std::clamp((value - min) / (max - min), 0.0, 1.0);
        const int32_t across = static_cast<int32_t>(
            record->SpectrumOrient == 0 ? h * barSize : (1.0 - h) * barSize);
        int32_t from = across, to = across;
        if (joined) {
            from = std::min(across, previousPosition[channel]);
            to = std::max(across, previousPosition[channel]);
        }
        canvas.setBrush(QColor(UTL_ColorRefToQRgb(colour)));
        if (record->SpectrumOrient == 0) {
            canvas.drawRect(x + from, n * lw + y, to - from + lw - 1, lw - 1);
        } else {
            canvas.drawRect(bitmap->width() - 1 - n * lw - lw + 1, x + from, lw - 1, to - from + lw - 1);
        }
        previousPosition[channel] = across;
    }
    previousLine = n;
    previousBar = x;
}
