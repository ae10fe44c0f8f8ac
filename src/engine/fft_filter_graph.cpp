// The FFT filter's response graph: scales, the painter on a QImage, the frequency formatter
// and the curve smoother.
#include "engine/fft_filter_graph.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "config/user_config.h"
#include "dsp/fft_wrappers.h"
#include "engine/fft_filter_setup.h"
#include "engine/node_rates.h"
#include "util/graphics_text.h"

namespace {

// Paints a filter's response graph on a QImage in layers, later ones covering earlier ones: grid,
// captured spectra, response, notch, limiter, shift marks and drag overlay.
// FFTFILT_DrawResponseGraph first stores the image size, margin and pixels per Hz in the shared
// graph state, and FFTFILT_FreqToX and FFTFILT_LevelToY read them back, so both depend on that
// set-up. Curve and Arrow put a colour in g_pen and call painters that open their own QPainter on
// the image. The spectra come from the sound thread through arrays guarded by a pending word. The
// frequency formatter and the curve smoother do no drawing.
constexpr uint32_t kDarkGraph = 0x40000;
constexpr uint32_t kShowNotchAverage = 0x4000;
constexpr uint32_t kShowNotchThreshold = 0x10000;
constexpr uint32_t kShowNotchCentres = 0x20000;

// The pen of the curve, arrow and notch-centre painters (the canvas's current pen).
QColor g_pen(Qt::black);

// Saturates instead of casting, because converting an out-of-range double to int is undefined. NaN
// fails both comparisons and becomes -2147483647, so as a column it lands far left of the image
// and is skipped.
int Truncate(double v)
{
    if (!(v > -2147483648.0 && v < 2147483647.0)) return v > 0 ? 2147483647 : -2147483647;
    return static_cast<int>(v);
}

int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

QColor Rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

// The response record a filter's graph shows: filter 0's when both share its settings.
const T_FftFilterResponse& CurveRecord(int k)
{
    // The painter takes only the curves and their point count from this record; the shift and
    // inversion marks still come from filter k's own.
    return UConfig.FftFilters.Filter[0].FftSame4All != 0 ? FftFilterResponses[0] : FftFilterResponses[k];
}

}  // namespace

void FFTFILT_SetGraphPen(uint32_t rgb)
{
    g_pen = QColor::fromRgb(rgb);
}

// Relies on the pixels per Hz of the last drawing. With Fmin at 300 Hz and 0.5 pixels per Hz, 1000
// Hz gives column 350. The result is not limited to the image, so callers check or clamp it.
int FFTFILT_FreqToX(double hz)
{
    return Truncate((hz - *FFTFILT_GraphWindowSettings().Fmin) * FftGraphPixelsPerHz);
}

// Row 0 is the top of the plot. In log mode kind 0 is a level already in dB, kind 5 a power (10
// log) and other kinds an amplitude (20 log). With 200 plot rows and a range of -100 to 0 dB, a
// kind 0 value of -25 gives 200 - 200 * 75 / 100 = row 50. In linear mode kind is ignored and the
// value is a fraction of the plot height.
int FFTFILT_LevelToY(double value, int kind)
{
    const int h = FftGraphHeight - FftGraphMargin;
    if (h <= 0 || FftGraphLevelMin >= FftGraphLevelMax) return 0;
    double y;
    if (*FFTFILT_GraphWindowSettings().LogScale != 0) {
        double v;
        if (kind == 0) {
            v = value;
        } else if (kind == 5) {
            // Zero and negative values have no logarithm, so they count as -200 dB before the
            // clamp to the visible range.
            v = value > 0.0 ? 10.0 * std::log10(value) : -200.0;
        } else {
            v = value > 0.0 ? 20.0 * std::log10(value) : -200.0;
        }
        v = std::clamp(v, FftGraphLevelMin, FftGraphLevelMax);
        y = h - h * (v - FftGraphLevelMin) / (FftGraphLevelMax - FftGraphLevelMin);
    } else {
        y = h - h * value;
    }
    return ClampInt(Truncate(y), 0, h - 1);
}

// Points that fall in one pixel column are merged into their lowest and highest row, so narrow
// peaks survive when there are more points than pixels. Rows 40, 20 and 30 in column 10 followed
// by row 25 in column 11 give a vertical line from 20 to 40, then a line from (10, 30) to (11,
// 25).
void FFTFILT_DrawCurve(QImage* image, const float* values, int kind, int count, float frequencyOffset)
{
    if (image == nullptr || values == nullptr || image->width() < 4) return;
    const int width = image->width();
    count = std::min(count, FFTFILT_MAX_CAPTURE_POINTS);
    QPainter p(image);
    p.setPen(g_pen);
    const double fmin = *FFTFILT_GraphWindowSettings().Fmin;
    bool have = false;
    int px = 0, py = 0, ymin = 0, ymax = 0;
    for (int i = 0; i < count; ++i) {
        const int x = Truncate(FftGraphPixelsPerHz * (FftGraphBandStart + frequencyOffset + i * FftGraphHzPerPoint - fmin));
        // Points outside the image are dropped, so the curve starts and ends at its first and last
        // visible point rather than at the image edge.
        if (x < 0 || x >= width) continue;
        const int y = FFTFILT_LevelToY(values[i], kind);
        if (!have) {
            have = true;
            px = x;
            py = ymin = ymax = y;
            continue;
        }
        // True for the same column or the one just left of it; only the row range grows, and py
        // keeps the newest row as the start of the next connecting line.
        if (std::abs(x - px) <= 1 && x != px + 1) {
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
            py = y;
            continue;
        }
        if (x == px + 1 && ymin == ymax) {
            p.drawLine(px, py, x, y);
        } else if (ymin != ymax) {
            p.drawLine(px, ymin, px, ymax);
            p.drawLine(px, py, x, y);
        } else {
            p.drawLine(px, py, x, y);
        }
        px = x;
        py = ymin = ymax = y;
    }
    // The last column has no successor to trigger its vertical line, so it is drawn here.
    if (have && ymin != ymax) p.drawLine(px, ymin, px, ymax);
}

// The tip is at (x, y) and its barbs run 4 pixels to the right, so tailX belongs right of x;
// FFTFILT_DrawArrowRight is the mirror case.
void FFTFILT_DrawArrowLeft(QImage* image, int x, int y, int tailX)
{
    if (image == nullptr) return;
    QPainter p(image);
    p.setPen(g_pen);
    p.drawLine(x, y, x + 4, y - 2);
    p.drawLine(x, y, x + 4, y + 3);
    p.drawLine(tailX, y, x, y);
}

void FFTFILT_DrawArrowRight(QImage* image, int x, int y, int tailX)
{
    if (image == nullptr) return;
    QPainter p(image);
    p.setPen(g_pen);
    p.drawLine(x, y, x - 4, y - 2);
    p.drawLine(x, y, x - 4, y + 3);
    p.drawLine(tailX, y, x, y);
}

// Thins crowded notch centres to one pin per group. After a pin at column 100, centres up to
// column 105 compete and only the one with the greatest average is kept; it is drawn once a bin
// lies beyond 105. Without this, neighbouring pins would overlap.
void FFTFILT_DrawNotchCenters(QImage* image, const CFftFilter* filter)
{
    if (image == nullptr || filter == nullptr || filter->NotchFlags == nullptr || filter->NotchAverage == nullptr) return;
    const int bins = filter->GetBinCount();
    const double binWidth = filter->GetBinWidth();
    // With complex input or output the first bin lies at minus half the sample rate, otherwise at
    // 0 Hz.
    const double start = (filter->ComplexIn != 0 || filter->ComplexOut != 0) ? -filter->SampleRate / 2.0 : 0.0;
    QPainter p(image);
    const QColor colour = g_pen;
    int groupEndX = -2147483647;
    int pin = -1;
    float best = -1.0f;
    int lastBin = -1;
    auto drawPin = [&]() {
        if (pin < 0) return;
        const int x = FFTFILT_FreqToX(start + pin * binWidth);
        if (x >= 0 && x < image->width()) {
            const int y = FFTFILT_LevelToY(filter->NotchAverage[pin], 5);
            QPen pen(colour);
            pen.setStyle((lastBin >= 0 && (filter->NotchFlags[lastBin] & FFTF_NOTCH_COMB_LINE) != 0) ? Qt::DotLine : Qt::SolidLine);
            p.setPen(pen);
            p.drawLine(x, FftGraphHeight - 2 * FftGraphMargin, x, y + 3);
            p.drawEllipse(QRect(QPoint(x - 3, y - 3), QPoint(x + 3, y + 4)));
        }
        // Moved on even when the pin was outside the image, so grouping does not depend on
        // visibility.
        groupEndX = x + 5;
        pin = -1;
        best = -1.0f;
    };
    for (int j = 0; j < bins && j < filter->FftSize; ++j) {
        const int x = FFTFILT_FreqToX(start + j * binWidth);
        if (x > groupEndX && pin >= 0) drawPin();
        lastBin = j;
        // The strict comparison keeps the lower bin on a tie, and since best starts at -1 a centre
        // with an average of zero still qualifies.
        if ((filter->NotchFlags[j] & (FFTF_NOTCH_CENTRE | FFTF_NOTCH_PREVIOUS_CENTRE)) != 0 && filter->NotchAverage[j] > best) {
            best = filter->NotchAverage[j];
            pin = j;
        }
    }
    // The last group is still waiting when the bins run out.
    drawPin();
}

// Tries 1, 2.5, 5, 10, 25, 50 and so on until the range needs no more than maxDivisions steps. A
// range of 3000 with 40 divisions passes 50 (60 steps) and stops at 100 (30 steps). The result is
// never below 1, and the search gives up at 10000000 even if more divisions remain.
double FFTFILT_NiceGridStep(double range, int maxDivisions)
{
    double step = 1.0;
    int phase = 0;
    while (step < 10000000.0) {
        if (range / step <= maxDivisions) return step;
        step *= phase == 0 ? 2.5 : 2.0;
        phase = (phase + 1) % 3;
    }
    return step;
}

// The finer the spacing of the curve points, the more decimals are shown: a spacing of 0.73 Hz
// gives one, 0.02 Hz gives three.
std::string FFTFILT_FormatFrequency(double hz)
{
    int decimals = 0;
    if (FftGraphHzPerPoint < 0.05) {
        decimals = 3;
    } else if (FftGraphHzPerPoint < 0.5) {
        decimals = 2;
    } else if (FftGraphHzPerPoint < 5.0) {
        decimals = 1;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, hz);
    return text;
}

// Low-pass filters src[first..last] in the frequency domain; cutoff and width are fractions of the
// half spectrum. The result goes to dst from index 0, not from first. Since src is copied before
// dst is written, both may be the same array. Ranges of three points or fewer return 0 and leave
// dst alone.
int FFTFILT_SmoothCurve(const float* src, float* dst, int first, int last, double cutoff, double width)
{
    // Widened before subtracting, so extreme indices cannot overflow int.
    const long long n = static_cast<long long>(last) - first + 1;
    if (src == nullptr || dst == nullptr || n <= 3 || n > 1048576) return 0;
    int m = 4;
    while (m < n) m *= 2;
    std::vector<double> re, im;
    try {
        re.assign(static_cast<size_t>(m), 0.0);
        im.assign(static_cast<size_t>(m), 0.0);
    } catch (...) {
        return 1;
    }
    // The points sit in the middle of the power-of-two buffer and the end values fill both sides,
    // which keeps the jump at the buffer's wrap-around away from the curve. For 1000 points m is
    // 1024 and the offset 12.
    const int offset = static_cast<int>((m - n) / 2);
    for (int i = 0; i < m; ++i) {
        if (i < offset) {
            re[i] = src[first];
        } else if (i < offset + n) {
            re[i] = src[first + (i - offset)];
        } else {
            re[i] = src[last];
        }
    }
    DSP_RealFFT_Double(m, re.data(), im.data());
    const int h = m / 2;
    // Limiting the ramp to twice the cutoff keeps its lower end from falling below bin 0. With h =
    // 512, cutoff 0.25 and width 0.125, f is 64 and g is 128: the gain is 1 up to bin 96, 0.5 at
    // bin 128 and 0 from bin 160.
    const int f = Truncate(h * std::min(2.0 * cutoff, width));
    const int g = Truncate(h * cutoff);
    const double hf = f / 2.0;
    for (int i = 0; i <= h; ++i) {
        double gain;
        if (i <= g - hf) {
            gain = 1.0;
        } else if (i < g + hf) {
            // Not reached when f is 0, because the two limits then coincide, so there is no
            // division by zero.
            gain = 1.0 - (i + hf - g) / f;
        } else {
            gain = 0.0;
        }
        if (gain < 0.0) gain = 0.0;
        re[i] *= gain;
        im[i] *= gain;
    }
    DSP_InverseRealFFT_Double(m, re.data(), im.data());
    for (int i = 0; i < n; ++i) dst[i] = static_cast<float>(re[offset + i]);
    return 1;
}

namespace {

void Curve(QImage* image, const QColor& colour, const float* values, int kind, int count, float offset = 0.0f)
{
    g_pen = colour;
    FFTFILT_DrawCurve(image, values, kind, count, offset);
}

// The painter's copy of the newest capture of one tap. The sound thread writes the shared
// array only while the pending word is clear, so the painter copies it while the word is set
// and clears the word afterwards; a redraw without a new capture draws the copy again.
const std::vector<float>& TakeCapture(const float* shared, std::atomic<int32_t>& pending, std::vector<float>& copy)
{
    // The pending word doubles as the number of captured points. The acquire load makes the
    // samples written before it visible here.
    const int32_t n = pending.load(std::memory_order_acquire);
    if (n > 0) {
        copy.assign(shared, shared + std::min(n, FFTFILT_MAX_CAPTURE_POINTS));
        // The release store comes after the copy, so the sound thread cannot see the word clear
        // while the samples are still being read.
        pending.store(0, std::memory_order_release);
    }
    return copy;
}

void Arrow(QImage* image, const QColor& colour, bool left, int x, int y, int tail)
{
    g_pen = colour;
    if (left) {
        FFTFILT_DrawArrowLeft(image, x, y, tail);
    } else {
        FFTFILT_DrawArrowRight(image, x, y, tail);
    }
}

}  // namespace

void FFTFILT_DrawResponseGraph(QImage* image, int k)
{
    k = ClampInt(k, 0, 1);
    const T_FftFilterResponse& r = FftFilterResponses[k];
    const CFftFilter& filter = FftFilters[k];
    // These checks come before any painting, so a rejected call leaves the image as it was.
    if (image == nullptr || FftGraphLevelMin >= FftGraphLevelMax || image->width() <= 10 || image->height() <= 30 ||
        r.NumPoints < 2) {
        return;
    }
    const T_FftFiltersConfig& settings = UConfig.FftFilters;
    const uint32_t options = static_cast<uint32_t>(settings.Filter[k].FftFilterOptions);
    const bool dark = (options & kDarkGraph) != 0;
    const T_FftGraphWindowSettings window = FFTFILT_GraphWindowSettings();
    const bool logScale = *window.LogScale != 0;
    // The size and, below, the margin must be stored before any level is converted, since
    // FFTFILT_LevelToY takes the plot height from them.
    FftGraphWidth = image->width();
    FftGraphHeight = image->height();
    const int width = FftGraphWidth, height = FftGraphHeight;
    const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
    const QColor background = dark ? QColor(Qt::black) : QColor(Qt::white);

    QFont font("Arial");
    font.setPointSize(7);
    const QFontMetrics metrics(font);
    // Two text lines are kept free under the plot for the frequency captions and the marks.
    FftGraphMargin = 2 * metrics.height();
    const int textHeight = metrics.height();
    const int plotHeight = height - FftGraphMargin;
    {
        // The scope ends this painter before Curve opens another: Qt allows only one active
        // QPainter on an image.
        QPainter p(image);
        p.fillRect(image->rect(), background);
    }

    FFTFILT_PrepareGraphScale(&r);
    // References into the window's settings, so the limits applied below persist after the drawing
    // and are what the mouse editor reads next.
    double& fmin = *window.Fmin;
    double& fmax = *window.Fmax;
    if (fmin < FftGraphBandStart) fmin = FftGraphBandStart;
    if (!(fmax > fmin)) fmax = FftGraphBandEnd;
    if (fmax > FftGraphBandEnd) fmax = FftGraphBandEnd;
    // With no usable range the image keeps just its background, and the division below is avoided.
    if (!(fmax > fmin)) return;
    FftGraphPixelsPerHz = width / (fmax - fmin);

    const T_FftFilterResponse& curve = CurveRecord(k);
    const int points = std::min(curve.NumPoints, FFTFILT_MAX_RESPONSE_POINTS);
    // Drawn before the grid and the main curve, so the shifted grey copy stays underneath.
    if (r.FreqShift != 0.0) Curve(image, Rgb(128, 128, 128), curve.ResponseRe, 1, points, static_cast<float>(r.FreqShift));

    {
        QPainter p(image);
        p.setFont(font);
        // Level grid.
        p.setPen(dark ? QColor(Qt::gray) : Rgb(192, 192, 192));
        // Aims at grid lines no closer than 20 pixels: 300 plot rows allow 15 divisions, so a
        // range of 120 dB gets a step of 10.
        const double levelStep = FFTFILT_NiceGridStep(FftGraphLevelMax - FftGraphLevelMin, std::max(1, plotHeight / 20));
        std::vector<std::pair<int, double>> levelLines;
        // Starts at the first multiple of the step inside the range, so -95 with a step of 10
        // begins at -90.
        for (double v = std::ceil(FftGraphLevelMin / levelStep) * levelStep; v <= FftGraphLevelMax; v += levelStep) {
            // In linear mode FFTFILT_LevelToY expects a fraction of the plot height, so the level
            // is first scaled to the visible range.
            const int y = logScale ? FFTFILT_LevelToY(v, 0)
                                   : FFTFILT_LevelToY((v - FftGraphLevelMin) / (FftGraphLevelMax - FftGraphLevelMin), 1);
            p.drawLine(0, y, width - 1, y);
            // Remembered so that the level labels can be drawn after the frequency lines, which
            // would otherwise cross them.
            levelLines.emplace_back(y, v);
        }
        // Frequency grid, labelled with the radio frequency added when the scales show it.
        const double rf = FFTFILT_ScaleShowsRadioFrequency() ? SOUND_GetRadioFrequency() : 0.0;
        const double step = FFTFILT_NiceGridStep(fmax - fmin, std::max(1, width / 20));
        int lastLabelEnd = -2147483647;
        // Steps run in radio frequency so that the captions are round numbers: with rf 7050300,
        // fmin 0 and a step of 1000, the first label is 7051000, drawn at 700 Hz.
        for (double label = std::ceil((fmin + rf) / step) * step; label <= fmax + rf; label += step) {
            const int x = FFTFILT_FreqToX(label - rf);
            p.setPen(dark ? QColor(Qt::gray) : Rgb(192, 192, 192));
            char caption[64];
            std::snprintf(caption, sizeof caption, "%.0f Hz", label);
            const int labelWidth = metrics.horizontalAdvance(caption);
            // Grid lines can be closer than a caption is wide, so a caption appears only where it
            // clears the previous one by more than 8 pixels; other lines end just below the plot.
            if (x > 10 && x < width - 40 && x > lastLabelEnd + 8) {
                p.drawLine(x, 0, x, height - textHeight);
                p.setPen(text);
                p.drawText(x - 10, height - textHeight + metrics.ascent(), caption);
                lastLabelEnd = x + labelWidth;
            } else {
                p.drawLine(x, 0, x, plotHeight + 5);
            }
        }
        // Level labels at the right edge.
        p.setPen(text);
        for (const auto& [y, v] : levelLines) {
            if (y <= 7 || y >= plotHeight - 8) continue;
            char caption[32];
            if (logScale) {
                std::snprintf(caption, sizeof caption, "%.0f dB", v);
            } else {
                std::snprintf(caption, sizeof caption, "%.1f", v);
            }
            p.drawText(width - 4 - metrics.horizontalAdvance(caption), y - 4, caption);
        }
    }

    // Captured spectra of the filter's input and output.
    const int32_t displayOptions = settings.DisplayOptions;
    static std::vector<float> drawnInput, drawnOutput;
    if ((displayOptions & 1) != 0) {
        const std::vector<float>& input = TakeCapture(FftCapturedInput, FftCaptureInputPending, drawnInput);
        if (!input.empty()) {
            // Limited to the response's point count, since DrawCurve places both with the same
            // spacing in Hz.
            Curve(image, dark ? QColor(0, 255, 0) : QColor(0, 128, 0), input.data(), 1,
                  std::min(static_cast<int>(input.size()), points));
        }
    }
    if ((displayOptions & 2) != 0) {
        const std::vector<float>& output = TakeCapture(FftCapturedOutput, FftCaptureOutputPending, drawnOutput);
        if (!output.empty()) {
            Curve(image, QColor(0, 255, 255), output.data(), 1, std::min(static_cast<int>(output.size()), points));
        }
    }

    // Inversion marks.
    if ((options & FFTF_OPT_INVERSION) != 0 && r.InvertFrom != r.InvertTo) {
        int x1 = FFTFILT_FreqToX(r.InvertFrom), x2 = FFTFILT_FreqToX(r.InvertTo);
        if (x1 < x2 && x2 >= 0 && x1 < width) {
            // Taken before the ends are clamped, so the arrows meet at the true middle: ends at
            // -100 and 300 meet at 100, not at 150.
            int xm = (x1 + x2) / 2;
            x1 = ClampInt(x1, 0, width - 1);
            x2 = ClampInt(x2, 0, width - 1);
            xm = ClampInt(xm, 0, width - 1);
            const int y = height - FftGraphMargin + 8;
            Arrow(image, Rgb(0, 207, 0), true, x1, y, xm);
            Arrow(image, Rgb(207, 143, 0), false, x2, y, xm);
        }
    }

    // The response.
    Curve(image, text, curve.ResponseRe, 1, points);

    // The automatic notch.
    if ((options & FFTF_OPT_AUTO_NOTCH) != 0) {
        int count = 0;
        float* values = nullptr;
        // The notch curves hold powers, hence kind 5.
        if ((options & kShowNotchAverage) != 0 && filter.GetNotchAverageCurve(&count, &values) != 0) {
            Curve(image, QColor(255, 0, 0), values, 5, count);
        }
        if ((options & kShowNotchThreshold) != 0 && filter.GetNotchThresholdCurve(&count, &values) != 0) {
            Curve(image, Rgb(255, 192, 128), values, 5, count);
        }
        {
            QPainter p(image);
            p.setPen(QColor(255, 0, 0));
            for (const T_FftNotchRange& range : filter.NotchRanges) {
                if ((range.Flags & 1) == 0) continue;
                const int y = height - FftGraphMargin + 5;
                p.drawLine(FFTFILT_FreqToX(range.StartHz), y, FFTFILT_FreqToX(range.EndHz), y);
            }
        }
        if ((options & kShowNotchCentres) != 0) {
            g_pen = Rgb(255, 192, 128);
            FFTFILT_DrawNotchCenters(image, &filter);
        }
    }

    // The limiter's curve.
    if ((options & FFTF_OPT_LIMITER) != 0 || *window.EditSel == 1) {
        Curve(image, QColor(255, 0, 0), curve.LimiterThrsh, 1, points);
    }

    // The frequency shift.
    if (r.FreqShift != 0.0) {
        QPainter p(image);
        p.setPen(QColor(0, 0, 255));
        p.setFont(font);
        const int xs = FFTFILT_FreqToX(r.FreqShift);
        p.drawLine(xs, 10, xs, height - 1);
        if (xs > 12 && xs < width - 2) {
            char caption[48];
            std::snprintf(caption, sizeof caption, "fs=%d Hz", Truncate(r.FreqShift));
            GRAF_TextOutRotated(&p, caption, nullptr, xs - 12, height - 20, 90.0);
        }
        const int x0 = FFTFILT_FreqToX(0.0);
        if (x0 > 12 && x0 < width - 2) {
            p.drawLine(x0, height / 2, x0, height - 1);
            GRAF_TextOutRotated(&p, "0 Hz", nullptr, x0 - 12, height - 30, 90.0);
        }
        // Arrow opens its own painter on the image, so this one must end first.
        p.end();
        const bool after = (options & FFTF_OPT_SHIFT_AFTER) != 0;
        // Without the shift-after option the arrows point from the shift line to 0 Hz, with it
        // from 0 Hz to the shift line, whatever the sign of the shift.
        const bool pointLeft = (r.FreqShift >= 0.0) != after;
        const int y = height - FftGraphMargin + 5;
        const int from = ClampInt(xs, 0, width - 1);
        const int to = ClampInt(x0, 0, width - 1);
        const int direction = to < from ? -1 : 1;
        // Draws 10-pixel arrows every 20 pixels from the shift line towards 0 Hz. From column 200
        // to 100 they start at 198, 178, 158, 138 and 118; 98 is within 15 pixels of the end and
        // stops the loop. A step of 20 cannot jump over that stop zone.
        for (int x = from + direction * 2; std::abs(x - to) > 15 && x >= 0 && x < width; x += direction * 20) {
            const int end = x + direction * 10;
            if (pointLeft) {
                Arrow(image, QColor(0, 0, 255), true, std::min(x, end), y, std::max(x, end));
            } else {
                Arrow(image, QColor(0, 0, 255), false, std::max(x, end), y, std::min(x, end));
            }
        }
    }

    // The window's drag overlay.
    if (FftGraphDrag.State == 1 || FftGraphDrag.State == 2) {
        QPainter p(image);
        p.setPen(QColor(255, 0, 0));
        const int x1 = FFTFILT_FreqToX(FftGraphDrag.F1), x2 = FFTFILT_FreqToX(FftGraphDrag.F2);
        const int y1 = FFTFILT_LevelToY(FftGraphDrag.L1, 0), y2 = FFTFILT_LevelToY(FftGraphDrag.L2, 0);
        if (FftGraphDrag.State == 1) {
            // The corners are sorted because a drag can run in any direction.
            p.drawRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))));
        } else {
            p.drawLine(x1, y1, x2, y2);
        }
    }
    g_pen = QColor(Qt::black);
}
