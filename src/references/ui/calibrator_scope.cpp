// The calibrator scope drawing and its view maths.
#include "references/ui/calibrator_scope.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/receiver_settings.h"
#include "dsp/periodic_pattern_remover.h"
#include "instruments/graph_renderer.h"
#include "references/freq_calibrator.h"
#include "util/graphics.h"
#include "util/units.h"
#include "util/value_format.h"

namespace {

QColor Rgb(uint32_t rgb)
{
    return QColor(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
}

bool IsGps(int algorithm)
{
    return algorithm == FREQCAL_ALGO_GPS_NMEA || algorithm == FREQCAL_ALGO_GPS_PULSE;
}

std::string WithUnit(int unit, double value)
{
    char text[40];
    UTL_FormatValueWithUnit(text, sizeof text, UTL_FMT_BLANK_BEFORE_UNIT | UTL_FMT_STRIP_ZEROS | 6, unit, value);
    return text;
}

QFont ScopeFont(int size)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(size);
    return f;
}

bool Inside(double a0, double a1, double b0, double b1)
{
    return a0 >= b0 && a1 <= b1;
}

// Points this far beside the plot still join the trace to its edges.
bool DrawnColumn(const T_CalScope& s, int column)
{
    return column >= -200 && column <= s.PlotWidth + 200;
}

// The trace's one-pixel pieces whose pixels are plain: a vertical bar covers its column from one
// end to the other, cut at the image's edges; a step to one of the eight neighbours covers its
// two ends. The painter's set-up of each line costs far more than these few pixels, so they are
// written straight into the scanlines in the pen's colour. Only while the painter draws exactly
// that: opaque, untransformed, unclipped, not antialiased, into a 32-bit image.
class PlainPixels {
  public:
    PlainPixels(QPainter* p, QColor colour)
    {
        if (colour.alpha() != 255 || p->device() == nullptr || p->device()->devType() != QInternal::Image) return;
        if (p->hasClipping() || !p->combinedTransform().isIdentity() || p->opacity() != 1.0 ||
            p->compositionMode() != QPainter::CompositionMode_SourceOver ||
            p->testRenderHint(QPainter::Antialiasing)) {
            return;
        }
        QImage* image = static_cast<QImage*>(p->device());
        const QImage::Format f = image->format();
        if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) return;
        // The painter holds the image unshared, so its pixels stay where bits() says.
        bits_ = image->bits();
        stride_ = image->bytesPerLine();
        width_ = image->width();
        height_ = image->height();
        value_ = colour.rgba();
    }
    // Rows top..bottom of a column, both included.
    bool Bar(int column, int top, int bottom)
    {
        if (bits_ == nullptr) return false;
        if (column < 0 || column >= width_) return true;
        for (int row = std::max(top, 0), end = std::min(bottom, height_ - 1); row <= end; ++row) Set(column, row);
        return true;
    }
    // A segment between neighbouring pixels, both inside the image.
    bool Step(int x0, int y0, int x1, int y1)
    {
        // Inside first: rows far off the plot are not to be subtracted.
        if (bits_ == nullptr || !Inside(x0, y0) || !Inside(x1, y1) || std::abs(x1 - x0) > 1 || std::abs(y1 - y0) > 1) {
            return false;
        }
        Set(x0, y0);
        Set(x1, y1);
        return true;
    }

  private:
    bool Inside(int x, int y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }
    void Set(int x, int y) { reinterpret_cast<QRgb*>(bits_ + static_cast<ptrdiff_t>(y) * stride_)[x] = value_; }
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    int width_ = 0, height_ = 0;
    QRgb value_ = 0;
};

// A trace drawn column by column: consecutive points of one column become a vertical bar from
// their smallest to one past their largest row, so the cost follows the plot width. All of it is
// one opaque colour, so the order of its lines does not matter: those not written as plain
// pixels go to the painter in one call when the trace is done.
class TraceDrawer {
  public:
    TraceDrawer(QPainter* p, uint32_t colour) : p_(p), pixels_(p, Rgb(colour)) { p_->setPen(Rgb(colour)); }
    ~TraceDrawer()
    {
        Break();
        if (!lines_.empty()) p_->drawLines(lines_.data(), static_cast<int>(lines_.size()));
        if (!points_.empty()) p_->drawPoints(points_.data(), static_cast<int>(points_.size()));
    }
    TraceDrawer(const TraceDrawer&) = delete;
    TraceDrawer& operator=(const TraceDrawer&) = delete;
    void Point(int column, int row)
    {
        if (have_ && column == column_) {
            minRow_ = std::min(minRow_, row);
            maxRow_ = std::max(maxRow_, row);
            row_ = row;
            ++inRun_;
            return;
        }
        if (have_) {
            EndRun();
            if (!pixels_.Step(column_, row_, column, row)) lines_.emplace_back(column_, row_, column, row);
        } else {
            points_.emplace_back(column, row);
        }
        have_ = true;
        column_ = column;
        row_ = minRow_ = maxRow_ = row;
        inRun_ = 1;
    }
    // Points first..last of one column merged already: as many Point calls in a row would.
    void Run(int column, int firstRow, int lastRow, int minRow, int maxRow, int count)
    {
        Point(column, firstRow);
        if (count <= 1) return;
        minRow_ = std::min(minRow_, minRow);
        maxRow_ = std::max(maxRow_, maxRow);
        row_ = lastRow;
        inRun_ += count - 1;
    }
    // A missing value: the next point starts a new segment.
    void Break()
    {
        if (have_) EndRun();
        have_ = false;
    }

  private:
    void EndRun()
    {
        if (inRun_ > 1 && !pixels_.Bar(column_, minRow_, maxRow_ + 1)) {
            lines_.emplace_back(column_, minRow_, column_, maxRow_ + 1);
        }
        inRun_ = 0;
    }
    QPainter* p_;
    PlainPixels pixels_;
    std::vector<QLine> lines_;
    std::vector<QPoint> points_;
    bool have_ = false;
    int column_ = 0, row_ = 0, minRow_ = 0, maxRow_ = 0, inRun_ = 0;
};

template <typename XOf, typename YOf>
void DrawTrace(const T_CalScope& s, QPainter* p, uint32_t colour, int first, int last, XOf xOf, YOf yOf)
{
    TraceDrawer trace(p, colour);
    for (int i = first; i <= last; ++i) {
        const int column = CALSCOPE_XToColumn(s, xOf(i));
        if (!DrawnColumn(s, column)) continue;
        const double y = yOf(i);
        if (!(y > CALSCOPE_MISSING)) {
            trace.Break();
            continue;
        }
        trace.Point(column, CALSCOPE_YToRow(s, y));
    }
    trace.Break();
}

// Consecutive points first..last that fall into one column inside the drawn range.
struct ColumnRun {
    int first, last, column;
};

template <typename XOf>
std::vector<ColumnRun> ColumnRuns(const T_CalScope& s, int first, int last, XOf xOf)
{
    std::vector<ColumnRun> runs;
    bool open = false;
    for (int i = first; i <= last; ++i) {
        const int column = CALSCOPE_XToColumn(s, xOf(i));
        if (!DrawnColumn(s, column)) {
            open = false;
            continue;
        }
        if (open && column == runs.back().column) {
            runs.back().last = i;
        } else {
            runs.push_back({i, i, column});
            open = true;
        }
    }
    return runs;
}

// The last point up to `last` in the column of point `from`, when the columns never fall along
// the points. The length of the column before is the guess; the point next to it mostly
// settles the answer, else the steps double and then halve.
template <typename ColumnOf>
int LastOfColumn(ColumnOf columnOf, int from, int column, int last, int guess)
{
    int good = from, bad = last + 1;  // good is in the column, bad is past it
    const int j = from + guess - 1;
    if (guess > 1 && j <= last) {
        if (columnOf(j) == column) {
            good = j;
        } else {
            if (columnOf(j - 1) == column) return j - 1;
            bad = j - 1;
        }
    }
    for (int step = 1; good + step < bad; step *= 2) {
        if (columnOf(good + step) != column) {
            bad = good + step;
            break;
        }
        good += step;
    }
    while (bad - good > 1) {
        const int middle = good + (bad - good) / 2;
        (columnOf(middle) == column ? good : bad) = middle;
    }
    return good;
}

// ColumnRuns when x never falls along the points: each step of the conversion to a column keeps
// the order of finite values, so a column's points are found by searching, a few conversions
// per column instead of one per point. Values far below overflow keep every difference finite.
template <typename XOf>
std::vector<ColumnRun> AscendingColumnRuns(const T_CalScope& s, int first, int last, XOf xOf)
{
    constexpr double kFar = 1e290;
    const auto far = [](double x) { return !(std::fabs(x) < kFar); };
    if (first > last || far(xOf(first)) || far(xOf(last)) || far(s.xmin) || far(s.xmax)) {
        return ColumnRuns(s, first, last, xOf);
    }
    const auto columnOf = [&](int i) { return CALSCOPE_XToColumn(s, xOf(i)); };
    std::vector<ColumnRun> runs;
    for (int i = first, guess = 1; i <= last;) {
        const int column = columnOf(i);
        const int end = LastOfColumn(columnOf, i, column, last, guess);
        if (DrawnColumn(s, column)) runs.push_back({i, end, column});
        guess = end - i + 1;
        i = end + 1;
    }
    return runs;
}

// The levels of spectrum points a..b of one column (none missing): the first, the last and
// the extremes. Rows only grow as levels fall, so the rows' extent comes from the extremes.
// The logarithm is taken for the smallest and largest magnitude above the floor; one of the
// C library is not promised to be monotonic in its last bit, so a point within a hair of
// either magnitude gets its own.
struct RunLevels {
    double first, last, low, high;
};

RunLevels LevelsOfRun(const T_FreqCalLevels& levels, int a, int b)
{
    bool floor = false, above = false;
    double lo = 0.0, hi = 0.0;
    for (int i = a; i <= b; ++i) {
        const double m = FREQCAL_Magnitude2At(levels, i);
        if (m <= levels.FloorMagnitude2) {
            floor = true;
        } else if (!above) {
            lo = hi = m;
            above = true;
        } else {
            lo = std::min(lo, m);
            hi = std::max(hi, m);
        }
    }
    RunLevels r{0.0, 0.0, floor ? FREQCAL_FLOOR_LEVEL : HUGE_VAL, floor ? FREQCAL_FLOOR_LEVEL : -HUGE_VAL};
    const double yLo = above ? FREQCAL_LevelOfMagnitude2(levels, lo) : 0.0;
    const double yHi = above ? FREQCAL_LevelOfMagnitude2(levels, hi) : 0.0;
    const auto level = [&](double m) {
        if (m <= levels.FloorMagnitude2) return FREQCAL_FLOOR_LEVEL;
        if (m == lo) return yLo;
        return m == hi ? yHi : FREQCAL_LevelOfMagnitude2(levels, m);
    };
    r.first = level(FREQCAL_Magnitude2At(levels, a));
    r.last = level(FREQCAL_Magnitude2At(levels, b));
    if (!above) return r;
    r.low = std::min(r.low, yLo);
    r.high = std::max(r.high, yHi);
    const double nearLo = lo * (1.0 + 1e-9), nearHi = hi * (1.0 - 1e-9);
    for (int i = a; i <= b; ++i) {
        const double m = FREQCAL_Magnitude2At(levels, i);
        if (m <= levels.FloorMagnitude2 || m == lo || m == hi || (m > nearLo && m < nearHi)) continue;
        const double y = FREQCAL_LevelOfMagnitude2(levels, m);
        r.low = std::min(r.low, y);
        r.high = std::max(r.high, y);
    }
    return r;
}

// Points a..b of one column, none missing, into the trace.
void DrawLevelRun(const T_CalScope& s, TraceDrawer* trace, const T_FreqCalLevels& levels, int column, int a, int b)
{
    if (a == b) {
        const double y = FREQCAL_LevelOfMagnitude2(levels, FREQCAL_Magnitude2At(levels, a));
        trace->Point(column, CALSCOPE_YToRow(s, y));
        return;
    }
    const RunLevels r = LevelsOfRun(levels, a, b);
    trace->Run(column, CALSCOPE_YToRow(s, r.first), CALSCOPE_YToRow(s, r.last), CALSCOPE_YToRow(s, r.high),
               CALSCOPE_YToRow(s, r.low), b - a + 1);
}

// A spectrum's trace by columns: the same pixels as DrawTrace over its levels, with a
// logarithm per column's extremes instead of one per point.
void DrawLevelTrace(const T_CalScope& s, QPainter* p, uint32_t colour, const std::vector<ColumnRun>& runs,
                    const T_FreqCalLevels& levels)
{
    TraceDrawer trace(p, colour);
    for (const ColumnRun& run : runs) {
        int a = run.first;
        for (int i = run.first; i <= run.last; ++i) {
            // A magnitude that is not a number has no level: a missing value.
            if (!std::isnan(FREQCAL_Magnitude2At(levels, i))) continue;
            if (i > a) DrawLevelRun(s, &trace, levels, run.column, a, i - 1);
            trace.Break();
            a = i + 1;
        }
        if (a <= run.last) DrawLevelRun(s, &trace, levels, run.column, a, run.last);
    }
    trace.Break();
}

void DrawGrid(const T_CalScope& s, QPainter* p, const QSize& size, double minRefAmpl)
{
    p->setFont(ScopeFont(7));
    const QFontMetrics fm(p->font());
    const QColor grid = Rgb(CALSCOPE_GRID), label = Rgb(0xC0C0C0);
    const double ystep = PLOT_NiceStep(s.ymax - s.ymin);
    if (ystep > 0.0 && std::isfinite(ystep)) {
        for (double y = std::ceil(s.ymin / ystep) * ystep; y < s.ymax; y += ystep) {
            const int row = CALSCOPE_YToRow(s, y);
            p->setPen(grid);
            p->drawLine(0, row, s.PlotWidth + 5, row);
            if (row > 7 && row < size.height() - 8) {
                p->setPen(label);
                p->drawText(s.PlotWidth + 6, row - 4 + fm.ascent(), QString::fromStdString(WithUnit(s.YUnit, y)));
            }
        }
    }
    p->setPen(grid);
    p->drawLine(s.PlotWidth + 1, 0, s.PlotWidth + 1, s.PlotHeight);
    if (minRefAmpl >= s.ymin && minRefAmpl <= s.ymax) {
        p->setPen(Qt::green);
        const int row = CALSCOPE_YToRow(s, minRefAmpl);
        p->drawLine(0, row, s.PlotWidth, row);
    }
    const double xstep = PLOT_NiceStep(s.xmax - s.xmin);
    if (!(xstep > 0.0) || !std::isfinite(xstep)) return;
    int labelEnd = -1;
    for (double x = std::ceil(s.xmin / xstep) * xstep; x <= s.xmax; x += xstep) {
        const int column = CALSCOPE_XToColumn(s, x);
        p->setPen(grid);
        p->drawLine(column, 0, column, s.PlotHeight + 2);
        const QString text = QString::fromStdString(WithUnit(s.XUnit, std::fabs(x) < xstep * 1e-9 ? 0.0 : x));
        const int left = column - 10, width = fm.horizontalAdvance(text);
        if (column > 10 && left + width < size.width() && left > labelEnd) {
            p->drawLine(column, s.PlotHeight + 2, column, s.PlotHeight + 4);
            p->setPen(label);
            p->drawText(left, s.PlotHeight + 6 + fm.ascent(), text);
            labelEnd = left + width;
        }
    }
}

void DrawPulseTemplate(const T_CalScope& s, QPainter* p, T_PeriodicPatternRemover* remover)
{
    if (remover == nullptr || !PPRMV_IsValid(remover)) return;
    const int bins = remover->NrOfBins.load();
    const int first = std::max(0, static_cast<int>(PPRMV_TimeToBinIndex(remover, s.xmin)));
    const int last = std::min(bins - 1, static_cast<int>(PPRMV_TimeToBinIndex(remover, s.xmax)));
    DrawTrace(
        s, p, CALSCOPE_PULSE, first, last, [&](int i) { return PPRMV_BinIndexToTime(remover, i, nullptr); },
        [&](int i) { return PPRMV_GetBinValue(remover, i); });
}

// A peak's label, centred over its mark, text height + 2 above it, kept inside the plot.
void DrawPeakLabel(const T_CalScope& s, QPainter* p, const QString& text, int column, int top)
{
    const QFontMetrics fm(p->font());
    const int w = fm.horizontalAdvance(text);
    const int x = std::clamp(column - w / 2, 0, std::max(0, s.PlotWidth - w));
    const int y = std::clamp(top - fm.height() - 2, 0, std::max(0, s.PlotHeight - fm.height()));
    p->drawText(x, y + fm.ascent(), text);
}

void DrawPeaks(const T_CalScope& s, QPainter* p, const T_FREQ_CALIBRATOR& cal, double minRefAmpl)
{
    const int count = std::clamp(static_cast<int>(cal.PeakCount), 0, FREQCAL_MAX_PEAKS);
    for (int k = count - 1; k >= 0; --k) {
        const T_FreqCalPeak& peak = cal.Peaks[k];
        const int column = CALSCOPE_XToColumn(s, peak.frequency);
        if (column < 0 || column > s.PlotWidth) continue;
        const int row = std::clamp(CALSCOPE_YToRow(s, peak.level), 0, s.PlotHeight);
        const QColor colour = peak.level >= minRefAmpl ? QColor(Qt::green) : QColor(Qt::red);
        p->setPen(colour);
        p->setBrush(colour);
        const QPoint triangle[3] = {{column - 3, row - 7}, {column + 3, row - 7}, {column, row - 2}};
        p->drawPolygon(triangle, 3);
        p->setBrush(Qt::NoBrush);
        char text[80];
        int top = row - 7;
        if (k > 0) {
            p->setFont(ScopeFont(7));
            const double distance = peak.frequency - cal.Peaks[0].frequency;
            if (cal.Algorithm == FREQCAL_ALGO_MSK) {
                std::snprintf(text, sizeof text, "%.4f bit/sec", std::fabs(distance));
            } else {
                const double d = cal.RefPeriodicity > 0.0 ? distance / cal.RefPeriodicity : distance;
                std::snprintf(text, sizeof text, "%s%.4f", d > 0.0 ? "+" : "", d);
            }
        } else {
            p->setFont(ScopeFont(9));
            std::snprintf(text, sizeof text, "%.6f Hz; %.1f dB", peak.frequency, peak.level);
            if (count > 1) {
                p->drawLine(column, row - 7, column, row - 16);
                top -= 9;
            }
        }
        DrawPeakLabel(s, p, QString::fromLatin1(text), column, top);
    }
}

void DrawInterpolated(const T_CalScope& s, QPainter* p, const T_FREQ_CALIBRATOR& cal, int n)
{
    const int first = std::max(1, static_cast<int>(FREQCAL_FrequencyToPoint(&cal, s.xmin)));
    // Each segment reads the points k - 1 .. k + 2, so the last one starts at n - 3.
    const int last = std::min(n - 3, static_cast<int>(FREQCAL_FrequencyToPoint(&cal, s.xmax)));
    p->setPen(Rgb(CALSCOPE_INTERPOLATED));
    const auto value = [&](int i) { return FREQCAL_GetPointValue(&cal, nullptr, i); };
    const auto column = [&](int i) { return CALSCOPE_XToColumn(s, FREQCAL_PointToX(&cal, i, nullptr)); };
    for (int k = first; k <= last; ++k) {
        const int c0 = column(k), c1 = column(k + 1);
        if (c0 < 0 || c1 > s.PlotWidth || c1 <= c0) continue;
        const double y[4] = {value(k - 1), value(k), value(k + 1), value(k + 2)};
        if (!std::all_of(y, y + 4, [](double v) { return v > CALSCOPE_MISSING; })) continue;
        double cubic[4];
        PULSEDET_CubicInit(cubic, y[0], y[1], y[2], y[3]);
        QPoint previous(c0, CALSCOPE_YToRow(s, PULSEDET_CubicValue(cubic, 0.0)));
        p->drawEllipse(previous, 3, 3);
        for (int step = 1; step <= 10; ++step) {
            const double t = step * 0.1;
            const QPoint next(c0 + static_cast<int>(std::lround(t * (c1 - c0))),
                              CALSCOPE_YToRow(s, PULSEDET_CubicValue(cubic, t)));
            p->drawLine(previous, next);
            previous = next;
        }
        if (k == last) p->drawEllipse(previous, 3, 3);
    }
}

void DrawGpsFigures(const T_CalScope& s, QPainter* p, const T_FREQ_CALIBRATOR& cal, int n, int32_t options)
{
    const T_PULSE_DETECTOR& d = cal.PulseDetector;
    p->setFont(ScopeFont(8));
    const QFontMetrics fm(p->font());
    const int line = fm.height();  // the text height of a line
    char text[96];
    p->setPen(Qt::white);
    std::snprintf(text, sizeof text, "SR=%.3f Hz", d.AveragedRate);
    p->drawText(4, 2 + fm.ascent(), QString::fromLatin1(text));
    std::snprintf(text, sizeof text, "PC=%d EC=%d", d.PulseCount, d.ErrorCount);
    p->drawText(4, 2 + line + fm.ascent(), QString::fromLatin1(text));
    p->drawText(4, 2 + 2 * line + fm.ascent(),
                QString::fromStdString("SD=" + WithUnit(UNIT_SECOND, d.HistoryStdDev * d.SamplePeriod)));
    if ((options & CFG_SRCAL_SCOPE_INTERPOLATED) != 0) DrawInterpolated(s, p, cal, n);
    p->setPen(Qt::green);
    const double half = d.SamplePeriod / 2.0;
    const int row = CALSCOPE_YToRow(s, 0.0);
    p->drawLine(CALSCOPE_XToColumn(s, -half), row, CALSCOPE_XToColumn(s, half), row);
    for (double x : {-half, 0.0, half}) {
        const int c = CALSCOPE_XToColumn(s, x);
        p->drawLine(c, row - 4, c, row + 5);
    }
    if ((d.ScopeChannel == 3 || d.ScopeChannel == 4) && cal.Algorithm == FREQCAL_ALGO_GPS_NMEA) {
        const int c0 = CALSCOPE_XToColumn(s, FREQCAL_PointToX(&cal, d.FirstStartBit, nullptr));
        const int c1 = CALSCOPE_XToColumn(s, FREQCAL_PointToX(&cal, d.LastCharPosition, nullptr));
        const int top = CALSCOPE_YToRow(s, d.SlicerLevel);
        p->drawLine(c0, s.PlotHeight, c0, top);
        p->drawLine(c0, top, c1, top);
        p->drawLine(c1, top, c1, s.PlotHeight);
        p->drawText((c0 + c1) / 2 - fm.horizontalAdvance(QStringLiteral("NMEA")) / 2, top - 2, QStringLiteral("NMEA"));
    }
}

// The view becomes the data ranges when it left them (the algorithm changed) or on request.
void FitView(T_CalScope* s)
{
    const bool xOk = s->xmin < s->xmax && Inside(s->xmin, s->xmax, s->DataXmin, s->DataXmax);
    const bool yOk = s->ymin < s->ymax && Inside(s->ymin, s->ymax, s->DataYmin, s->DataYmax);
    if (xOk && yOk && !s->ResetZoom) return;
    s->xmin = s->DataXmin;
    s->xmax = s->DataXmax;
    s->ymin = s->DataYmin;
    s->ymax = s->DataYmax;
    s->ResetZoom = false;
    s->FullRedraw = true;
}

void ClampPair(double* a, double* b, double lo, double hi)
{
    *a = std::clamp(*a, lo, hi);
    *b = std::clamp(*b, lo, hi);
}

}  // namespace

int CALSCOPE_YToRow(const T_CalScope& s, double y)
{
    // An empty range has no rows: everything sits on the bottom line.
    if (!(s.ymax > s.ymin)) return s.PlotHeight;
    return s.PlotHeight - PLOT_TruncToInt(s.PlotHeight * (y - s.ymin) / (s.ymax - s.ymin));
}

int CALSCOPE_XToColumn(const T_CalScope& s, double x)
{
    if (!(s.xmax > s.xmin)) return 0;
    return PLOT_TruncToInt(s.PlotWidth * (x - s.xmin) / (s.xmax - s.xmin));
}

double CALSCOPE_ColumnToX(const T_CalScope& s, int column)
{
    if (s.PlotWidth <= 0) return 0.0;
    return s.xmin + (s.xmax - s.xmin) * column / s.PlotWidth;
}

double CALSCOPE_RowToY(const T_CalScope& s, int row)
{
    if (s.PlotHeight <= 0) return 0.0;
    return s.ymin + (s.ymax - s.ymin) * (1.0 - static_cast<double>(row) / s.PlotHeight);
}

bool CALSCOPE_Draw(T_CalScope* s, QImage* image, const T_CalScopeInputs& in)
{
    s->RedrawRequest = false;
    const QSize size = image->size();
    if (size.width() != s->LastWidth || size.height() != s->LastHeight) {
        s->FullRedraw = true;
        s->LastWidth = size.width();
        s->LastHeight = size.height();
    }
    s->PlotWidth = std::max(0, size.width() - 40);
    s->PlotHeight = std::max(0, size.height() - 18);
    const T_FREQ_CALIBRATOR* cal = in.Cal;
    const int n = FREQCAL_GetNumPoints(cal);
    if (cal == nullptr || n <= 0 || size.isEmpty()) return false;
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    FREQCAL_GetXRange(cal, &x0, &x1, &s->XUnit);
    if (!(x0 < x1)) return false;
    FREQCAL_GetYRange(cal, &y0, &y1, &s->YUnit);
    // An empty level range has no rows to draw into, like an empty x range.
    if (!(y0 < y1)) return false;
    s->DataXmin = x0, s->DataXmax = x1, s->DataYmin = y0, s->DataYmax = y1;
    FitView(s);

    if (s->Bitmap.size() != size) {
        s->Bitmap = QImage(size, QImage::Format_RGB32);
        s->FullRedraw = true;
    }
    if ((in.Options & CFG_SRCAL_SCOPE_SLOW_FADE) != 0 && !s->FullRedraw) {
        GRAF_FadeBitmap(&s->Bitmap, 32, 0, 0, 0);
    } else {
        s->Bitmap.fill(Qt::black);
        s->FullRedraw = false;
    }
    const int algorithm = cal->Algorithm;
    {
        QPainter p(&s->Bitmap);
        DrawGrid(*s, &p, size, in.MinRefAmpl);
        const int first = std::clamp(static_cast<int>(FREQCAL_FrequencyToPoint(cal, s->xmin)), 0, n - 1);
        const int last = std::clamp(static_cast<int>(FREQCAL_FrequencyToPoint(cal, s->xmax)), 0, n - 1);
        const auto xOf = [cal](int i) { return FREQCAL_PointToX(cal, i, nullptr); };
        T_FreqCalLevels previous, current;
        if (FREQCAL_GetLevels(cal, cal->PrevBins, &previous) && FREQCAL_GetLevels(cal, nullptr, &current)) {
            const std::vector<ColumnRun> runs = FREQCAL_PointsAscending(cal) ? AscendingColumnRuns(*s, first, last, xOf)
                                                                             : ColumnRuns(*s, first, last, xOf);
            DrawLevelTrace(*s, &p, CALSCOPE_PREV_TRACE, runs, previous);
            DrawLevelTrace(*s, &p, CALSCOPE_TRACE, runs, current);
        } else {
            DrawTrace(*s, &p, CALSCOPE_TRACE, first, last, xOf,
                      [cal](int i) { return FREQCAL_GetPointValue(cal, nullptr, i); });
        }
        if (in.SubtractPulse && (in.Options & CFG_SRCAL_SCOPE_SUBTRACTED_PULSE) != 0 && IsGps(algorithm)) {
            DrawPulseTemplate(*s, &p, in.Remover);
        }
    }
    // Into the image's own pixels when it has the bitmap's size and format: no allocation per
    // drawing.
    if (image->size() == s->Bitmap.size() && image->format() == s->Bitmap.format()) {
        std::memcpy(image->bits(), s->Bitmap.constBits(), static_cast<size_t>(s->Bitmap.sizeInBytes()));
    } else {
        *image = s->Bitmap.copy();
    }
    QPainter p(image);
    if (IsGps(algorithm)) {
        DrawGpsFigures(*s, &p, *cal, n, in.Options);
    } else {
        DrawPeaks(*s, &p, *cal, in.MinRefAmpl);
    }
    return true;
}

void CALSCOPE_MouseDown(T_CalScope* s, QPoint pixel)
{
    s->MarkerVisible = false;
    s->DownPixel = s->CurrentPixel = pixel;
    s->x1 = CALSCOPE_ColumnToX(*s, pixel.x());
    s->y1 = CALSCOPE_RowToY(*s, pixel.y());
}

bool CALSCOPE_MouseMove(T_CalScope* s, QPoint pixel, bool leftButtonHeld)
{
    if (!leftButtonHeld) return false;
    s->CurrentPixel = pixel;
    if (s->MarkerVisible || pixel != s->DownPixel) s->MarkerVisible = true;
    return s->MarkerVisible;
}

void CALSCOPE_MouseUp(T_CalScope* s, QPoint pixel)
{
    if (!s->MarkerVisible) return;
    s->CurrentPixel = pixel;
    s->x2 = CALSCOPE_ColumnToX(*s, pixel.x());
    s->y2 = CALSCOPE_RowToY(*s, pixel.y());
    if (s->x1 > s->x2) std::swap(s->x1, s->x2);
    if (s->y1 > s->y2) std::swap(s->y1, s->y2);
    ClampPair(&s->x1, &s->x2, s->DataXmin, s->DataXmax);
    ClampPair(&s->y1, &s->y2, s->DataYmin, s->DataYmax);
    s->DownPixel = QPoint(CALSCOPE_XToColumn(*s, s->x1), CALSCOPE_YToRow(*s, s->y2));
    s->CurrentPixel = QPoint(CALSCOPE_XToColumn(*s, s->x2), CALSCOPE_YToRow(*s, s->y1));
}

QRect CALSCOPE_MarkerRect(const T_CalScope& s)
{
    return QRect(s.DownPixel, s.CurrentPixel).normalized();
}

void CALSCOPE_ZoomIn(T_CalScope* s)
{
    s->MarkerVisible = false;
    if (s->x1 < s->x2 && s->y1 < s->y2) {
        s->xmin = s->x1, s->xmax = s->x2, s->ymin = s->y1, s->ymax = s->y2;
    }
    s->FullRedraw = s->RedrawRequest = true;
}

void CALSCOPE_ZoomOut(T_CalScope* s)
{
    s->MarkerVisible = false;
    const double w = s->xmax - s->xmin, h = s->ymax - s->ymin;
    s->xmin = std::clamp(s->x1 - w, s->DataXmin, s->DataXmax);
    s->xmax = std::clamp(s->x2 + w, s->DataXmin, s->DataXmax);
    s->ymin = std::clamp(s->y1 - h, s->DataYmin, s->DataYmax);
    s->ymax = std::clamp(s->y2 + h, s->DataYmin, s->DataYmax);
    s->FullRedraw = s->RedrawRequest = true;
}

void CALSCOPE_ResetZoom(T_CalScope* s)
{
    s->MarkerVisible = false;
    s->ResetZoom = s->FullRedraw = s->RedrawRequest = true;
}

void CALSCOPE_ScrollLeft(T_CalScope* s)
{
    const double w = s->xmax - s->xmin;
    s->xmin = std::clamp(s->xmin - w, s->DataXmin, s->DataXmax);
    s->xmax = std::clamp(s->xmin + w, s->DataXmin, s->DataXmax);
    s->FullRedraw = s->RedrawRequest = true;
}

void CALSCOPE_ScrollRight(T_CalScope* s)
{
    const double w = s->xmax - s->xmin;
    s->xmax = std::clamp(s->xmax + w, s->DataXmin, s->DataXmax);
    s->xmin = std::clamp(s->xmax - w, s->DataXmin, s->DataXmax);
    s->FullRedraw = s->RedrawRequest = true;
}

void CALSCOPE_ToggleSlowFade(T_CalScope* s, int32_t* options)
{
    s->MarkerVisible = false;
    *options ^= CFG_SRCAL_SCOPE_SLOW_FADE;
    if ((*options & CFG_SRCAL_SCOPE_SLOW_FADE) == 0) s->FullRedraw = true;
    s->RedrawRequest = true;
}

std::string CALSCOPE_MarkedAreaText(const T_CalScope& s)
{
    const double dx = s.x2 - s.x1;
    std::string text = "Marked: x=" + WithUnit(s.XUnit, s.x1) + ".." + WithUnit(s.XUnit, s.x2) +
                       "; y=" + WithUnit(s.YUnit, s.y1) + ".." + WithUnit(s.YUnit, s.y2) + "; dx=" + WithUnit(s.XUnit, dx);
    if (dx > 1e-6 && s.XUnit == UNIT_SECOND) text += " ~ " + WithUnit(UNIT_HERTZ, 1.0 / dx);
    else if (dx > 1e-6 && s.XUnit == UNIT_HERTZ) text += " ~ " + WithUnit(UNIT_SECOND, 1.0 / dx);
    return text + "; dy=" + WithUnit(s.YUnit, s.y2 - s.y1);
}
