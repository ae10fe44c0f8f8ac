// The calibrator scope: its conversions, the view against the data ranges, the traces as pixels
// (merged columns, missing values, fading), the GPS channel's interpolated segments at the
// end of the points, and the marking, zoom and scroll maths.
#include <gtest/gtest.h>

#include <QImage>

#include <QPainter>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "config/receiver_settings.h"
#include "references/freq_calibrator.h"
#include "references/ui/calibrator_scope.h"
#include "support/gui_application.h"

namespace calibrator_scope_test {

namespace {

// A spectrum calibrator (Goertzel algorithm, FFT points) of n points 1 Hz apart, every point at
// the level (dB) given; records are large, so on the heap.
std::unique_ptr<T_FREQ_CALIBRATOR> Spectrum(int n, double levelDb)
{
    auto cal = std::make_unique<T_FREQ_CALIBRATOR>();
    cal->Algorithm = FREQCAL_ALGO_GOERTZEL;
    cal->UseFft = 1;
    cal->BinCount = n;
    cal->BlockLength = 2;  // a magnitude of 1 is 0 dB
    cal->BinSpacing = 1.0;
    const float m = static_cast<float>(std::pow(10.0, levelDb / 20.0));
    for (int i = 0; i < n; ++i) {
        cal->Bins[i] = {m, 0.0f};
        cal->PrevBins[i] = {m, 0.0f};
    }
    return cal;
}

void SetLevel(T_ComplexFloat* bins, int i, double levelDb)
{
    bins[i] = {static_cast<float>(std::pow(10.0, levelDb / 20.0)), 0.0f};
}

uint32_t Pixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// Pixels of the colour in column x between the rows (inclusive).
int CountInColumn(const QImage& image, int x, int top, int bottom, uint32_t rgb)
{
    int count = 0;
    for (int y = top; y <= bottom; ++y) count += Pixel(image, x, y) == rgb ? 1 : 0;
    return count;
}

int CountColour(const QImage& image, uint32_t rgb)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += Pixel(image, x, y) == rgb ? 1 : 0;
    }
    return count;
}

QImage Image(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return image;
}

T_CalScopeInputs Inputs(const T_FREQ_CALIBRATOR* cal, int32_t options = 0)
{
    T_CalScopeInputs in;
    in.Cal = cal;
    in.MinRefAmpl = -200.0;  // outside the view: no level line
    in.Options = options;
    return in;
}

TEST(CalibratorScope, ConversionsAndEmptyRanges)
{
    T_CalScope s;
    s.PlotWidth = 200, s.PlotHeight = 100;
    s.xmin = 0.0, s.xmax = 10.0, s.ymin = -100.0, s.ymax = 0.0;
    EXPECT_EQ(CALSCOPE_XToColumn(s, 5.0), 100);
    EXPECT_EQ(CALSCOPE_XToColumn(s, 0.0), 0);
    EXPECT_EQ(CALSCOPE_YToRow(s, -50.0), 50);
    EXPECT_EQ(CALSCOPE_YToRow(s, 0.0), 0);
    EXPECT_EQ(CALSCOPE_YToRow(s, -100.0), 100);
    EXPECT_DOUBLE_EQ(CALSCOPE_ColumnToX(s, 50), 2.5);
    EXPECT_DOUBLE_EQ(CALSCOPE_RowToY(s, 25), -25.0);
    // Empty ranges convert without a division by zero.
    T_CalScope empty = s;
    empty.xmax = empty.xmin;
    empty.ymax = empty.ymin - 1.0;
    EXPECT_EQ(CALSCOPE_XToColumn(empty, 3.0), 0);
    EXPECT_EQ(CALSCOPE_YToRow(empty, -3.0), 100);
    T_CalScope noPlot;
    noPlot.xmax = 10.0;
    EXPECT_DOUBLE_EQ(CALSCOPE_ColumnToX(noPlot, 7), 0.0);
    EXPECT_DOUBLE_EQ(CALSCOPE_RowToY(noPlot, 7), 0.0);
}

TEST(CalibratorScope, NothingDrawnWithoutARange)
{
    // One point has an empty x range; no points at all draw nothing either.
    for (int n : {1, 0}) {
        auto cal = Spectrum(std::max(n, 1), -20.0);
        cal->BinCount = n;
        T_CalScope s;
        QImage image = Image(240, 118);
        EXPECT_FALSE(CALSCOPE_Draw(&s, &image, Inputs(cal.get()))) << n;
        EXPECT_EQ(CountColour(image, 0x0000FF), 240 * 118) << n;
    }
}

TEST(CalibratorScope, TracesAtTheirRows)
{
    auto cal = Spectrum(10, -50.0);
    for (int i = 0; i < 10; ++i) SetLevel(cal->PrevBins, i, -100.0);
    T_CalScope s;
    QImage image = Image(240, 118);
    ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get())));
    // The view became the data ranges: points at -5..4 Hz, levels -145..0 dB.
    EXPECT_DOUBLE_EQ(s.xmin, -5.0);
    EXPECT_DOUBLE_EQ(s.xmax, 4.0);
    EXPECT_DOUBLE_EQ(s.ymin, -145.0);
    EXPECT_DOUBLE_EQ(s.ymax, 0.0);
    EXPECT_EQ(s.PlotWidth, 200);
    EXPECT_EQ(s.PlotHeight, 100);
    const int row = CALSCOPE_YToRow(s, -50.0), prevRow = CALSCOPE_YToRow(s, -100.0);
    EXPECT_EQ(row, 35);
    for (int x : {3, 50, 111, 199}) {
        EXPECT_EQ(Pixel(image, x, row), CALSCOPE_TRACE) << x;
        EXPECT_EQ(Pixel(image, x, prevRow), CALSCOPE_PREV_TRACE) << x;
    }
    // Nothing of the traces elsewhere, the background is black.
    EXPECT_EQ(CountInColumn(image, 50, 0, 100, CALSCOPE_TRACE), 1);
    EXPECT_EQ(Pixel(image, 50, 80), 0x000000u);
}

TEST(CalibratorScope, MissingValueBreaksTheTrace)
{
    // A point without signal (-200 dB, far below the view) still connects; a point the detector
    // marks as missing starts a new segment: the GPS channel's values beyond its snapshot.
    auto cal = std::make_unique<T_FREQ_CALIBRATOR>();
    cal->Algorithm = FREQCAL_ALGO_GPS_PULSE;
    T_PULSE_DETECTOR& d = cal->PulseDetector;
    std::vector<float> plot(20, 0.5f);
    d.ScopeChannel = 4;
    d.L = 20;
    d.PlotBuffer = plot.data();
    d.SnapshotCount = 10;  // points 10..19 are missing
    d.SamplePeriod = 1.0;
    d.PulsePeriod = 19.0 / 1.01;
    d.SnapshotPulseWidth = 19.0;
    d.SnapshotSyncIndex = 0;
    T_CalScope s;
    QImage image = Image(240, 118);
    ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get())));
    const int row = CALSCOPE_YToRow(s, 0.5);
    EXPECT_EQ(Pixel(image, CALSCOPE_XToColumn(s, 5.0), row), CALSCOPE_TRACE);
    EXPECT_NE(Pixel(image, CALSCOPE_XToColumn(s, 15.0), row), CALSCOPE_TRACE);
}

TEST(CalibratorScope, NarrowViewDrawsBars)
{
    // 1000 points into 10 columns, alternating between two levels: each column a bar between them.
    auto cal = Spectrum(1000, -20.0);
    for (int i = 1; i < 1000; i += 2) SetLevel(cal->Bins, i, -100.0);
    T_CalScope s;
    QImage image = Image(50, 118);
    ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get())));
    ASSERT_EQ(s.PlotWidth, 10);
    const int top = CALSCOPE_YToRow(s, -20.0), bottom = CALSCOPE_YToRow(s, -100.0);
    for (int x = 1; x < 10; ++x) {
        EXPECT_EQ(CountInColumn(image, x, top, bottom, CALSCOPE_TRACE), bottom - top + 1) << x;
    }
}

// The yardstick for the spectrum traces: every point's level and pixel on its own, each column's
// points one bar from their smallest to one past their largest row, joined to the next column.
void DrawPointByPoint(const T_CalScope& s, QPainter* p, uint32_t colour, const T_FREQ_CALIBRATOR& cal,
                      const T_ComplexFloat* spectrum)
{
    p->setPen(QColor::fromRgb(colour));
    const int n = FREQCAL_GetNumPoints(&cal);
    const int first = std::clamp(static_cast<int>(FREQCAL_FrequencyToPoint(&cal, s.xmin)), 0, n - 1);
    const int last = std::clamp(static_cast<int>(FREQCAL_FrequencyToPoint(&cal, s.xmax)), 0, n - 1);
    bool have = false;
    int column = 0, row = 0, top = 0, bottom = 0, count = 0;
    const auto endColumn = [&] {
        if (have && count > 1) p->drawLine(column, top, column, bottom + 1);
    };
    for (int i = first; i <= last; ++i) {
        const int c = CALSCOPE_XToColumn(s, FREQCAL_PointToX(&cal, i, nullptr));
        if (c < -200 || c > s.PlotWidth + 200) continue;
        const double y = FREQCAL_GetPointValue(&cal, spectrum, i);
        if (!(y > CALSCOPE_MISSING)) {
            endColumn();
            have = false;
            continue;
        }
        const int r = CALSCOPE_YToRow(s, y);
        if (have && c == column) {
            top = std::min(top, r), bottom = std::max(bottom, r), row = r, ++count;
            continue;
        }
        endColumn();
        if (have) p->drawLine(column, row, c, r);
        else p->drawPoint(c, r);
        have = true, column = c, row = top = bottom = r, count = 1;
    }
    endColumn();
}

// Where the image has each trace colour and the yardstick has not, or the other way round.
int TracePixelsDiffering(const QImage& image, const T_CalScope& s, const T_FREQ_CALIBRATOR& cal)
{
    QImage expected(image.size(), QImage::Format_RGB32);
    expected.fill(Qt::black);
    {
        QPainter p(&expected);
        DrawPointByPoint(s, &p, CALSCOPE_PREV_TRACE, cal, cal.PrevBins);
        DrawPointByPoint(s, &p, CALSCOPE_TRACE, cal, nullptr);
    }
    int differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            for (uint32_t colour : {CALSCOPE_TRACE, CALSCOPE_PREV_TRACE}) {
                differing += (Pixel(image, x, y) == colour) != (Pixel(expected, x, y) == colour) ? 1 : 0;
            }
        }
    }
    return differing;
}

// Magnitudes that cross the -200 dB floor, sit a float step apart, are not numbers or infinite.
void FillAwkward(T_ComplexFloat* bins, int n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(-330.0f, 10.0f);
    std::uniform_int_distribution<int> kind(0, 19);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < n; ++i) {
        const float m = std::pow(10.0f, level(random) / 20.0f);
        switch (kind(random)) {
        case 0: bins[i] = {0.0f, 0.0f}; break;
        case 1: bins[i] = {1e-30f, 0.0f}; break;
        case 2: bins[i] = {std::nextafter(1e-30f, 1.0f), 0.0f}; break;
        case 3: bins[i] = {nan, 0.0f}; break;
        case 4: bins[i] = {inf, 0.0f}; break;
        case 5: bins[i] = i > 0 ? T_ComplexFloat{std::nextafter(bins[i - 1].re, inf), bins[i - 1].im} : bins[i]; break;
        default: bins[i] = {m, m * 0.5f}; break;
        }
    }
}

TEST(CalibratorScope, MergedColumnsGiveThePixelsOfEveryPoint)
{
    // A view (x in points from the centre, y in dB) narrower than the data when xTo > xFrom.
    struct View {
        double xFrom, xTo, yFrom, yTo;
    };
    const View whole{0.0, 0.0, 0.0, 0.0};
    const struct {
        const char* name;
        int points, width, height, algorithm;
        View view;
        QImage::Format format;
        bool bank = false;  // a filter bank with filters out of order instead of FFT points
    } cases[] = {
        {"16384 points into 1000 columns", 16384, 1040, 318, FREQCAL_ALGO_GOERTZEL, whole, QImage::Format_RGB32},
        {"fewer points than columns", 300, 1040, 318, FREQCAL_ALGO_GOERTZEL, whole, QImage::Format_RGB32},
        {"MSK levels", 5000, 640, 200, FREQCAL_ALGO_MSK, whole, QImage::Format_RGB32},
        {"zoomed in: points beyond the plot", 16384, 440, 218, FREQCAL_ALGO_GOERTZEL,
         {-16384 * 0.1, 16384 * 0.05, -120.0, -10.0}, QImage::Format_RGB32},
        {"bars cut at the top and bottom edges", 16384, 440, 218, FREQCAL_ALGO_GOERTZEL,
         {-16384 * 0.1, 16384 * 0.05, -72.0, -66.0}, QImage::Format_RGB32},
        {"every point in one column", 5000, 40, 200, FREQCAL_ALGO_GOERTZEL, whole, QImage::Format_RGB32},
        {"a premultiplied image", 16384, 1040, 318, FREQCAL_ALGO_GOERTZEL, whole, QImage::Format_ARGB32_Premultiplied},
        {"a 24-bit image", 5000, 640, 200, FREQCAL_ALGO_GOERTZEL, whole, QImage::Format_RGB888},
        {"a filter bank", 4000, 1040, 318, FREQCAL_ALGO_GOERTZEL, whole, QImage::Format_RGB32, true},
    };
    for (const auto& k : cases) {
        for (const bool awkward : {false, true}) {
            auto cal = Spectrum(k.points, -60.0);
            cal->Algorithm = k.algorithm;
            cal->CalibBandwidth = 1e9;
            if (awkward) {
                cal->BlockLength = 2;  // a magnitude of 1e-30 is the floor
                FillAwkward(cal->Bins, k.points, 7u);
                FillAwkward(cal->PrevBins, k.points, 11u);
            } else {
                cal->BlockLength = 2 * k.points;
                for (int i = 0; i < k.points; ++i) {
                    const float m = static_cast<float>(k.points * (0.5 + 0.4 * std::sin(i * 0.013)) * 1e-3);
                    cal->Bins[i] = {m, 0.0f};
                    cal->PrevBins[i] = {m * 0.5f, 0.0f};
                }
            }
            if (k.bank) {
                // Filter i on i + 100 Hz, centred; two moved far from their neighbours.
                cal->UseFft = 0;
                ASSERT_EQ(cal->Bank.Init(2 * k.points, k.points, 0, 2.0 * k.points, 100.0, 1.0), 1);
                cal->BankCentreFreq = 100.0 + k.points / 2;
                ASSERT_EQ(cal->Bank.SetFilterFrequency(k.points / 3, 100.0 + k.points * 0.8), 1);
                ASSERT_EQ(cal->Bank.SetFilterFrequency(k.points / 2, 103.0), 1);
            }
            T_CalScope s;
            QImage image = Image(k.width, k.height).convertToFormat(k.format);
            ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get()))) << k.name;
            if (k.view.xTo > k.view.xFrom) {
                s.xmin = k.view.xFrom, s.xmax = k.view.xTo, s.ymin = k.view.yFrom, s.ymax = k.view.yTo;
                ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get()))) << k.name;
                ASSERT_DOUBLE_EQ(s.xmin, k.view.xFrom) << k.name;
                ASSERT_DOUBLE_EQ(s.ymin, k.view.yFrom) << k.name;
            }
            EXPECT_GT(CountColour(image, CALSCOPE_TRACE), 0) << k.name;
            EXPECT_EQ(TracePixelsDiffering(image, s, *cal), 0) << k.name << (awkward ? ", awkward values" : "");
        }
    }
}

TEST(CalibratorScope, SlowFadeDimsOldTraces)
{
    const struct {
        int32_t options;
        bool oldTraceVisible;
    } cases[] = {{CFG_SRCAL_SCOPE_SLOW_FADE, true}, {0, false}};
    for (const auto& k : cases) {
        auto cal = Spectrum(10, -50.0);
        T_CalScope s;
        QImage image = Image(240, 118);
        ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get(), k.options)));
        const int oldRow = CALSCOPE_YToRow(s, -50.0);
        for (int i = 0; i < 10; ++i) {
            SetLevel(cal->Bins, i, -20.0);
            SetLevel(cal->PrevBins, i, -20.0);
        }
        ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get(), k.options)));
        const uint32_t old = Pixel(image, 100, oldRow);
        EXPECT_EQ(Pixel(image, 100, CALSCOPE_YToRow(s, -20.0)), CALSCOPE_TRACE);
        if (k.oldTraceVisible) {
            EXPECT_NE(old, 0u);
            EXPECT_LT(old & 0xFF, CALSCOPE_TRACE & 0xFF);  // dimmed, not gone
            EXPECT_LT(old >> 16, CALSCOPE_TRACE >> 16);
        } else {
            EXPECT_EQ(old, 0u);
        }
    }
}

TEST(CalibratorScope, ViewOutsideTheDataIsReset)
{
    auto cal = Spectrum(100, -50.0);
    T_CalScope s;
    QImage image = Image(240, 118);
    ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get())));
    s.xmin = -10.0, s.xmax = 10.0, s.ymin = -80.0, s.ymax = -20.0;  // a zoom inside the data
    ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get())));
    EXPECT_DOUBLE_EQ(s.xmin, -10.0);
    EXPECT_DOUBLE_EQ(s.ymax, -20.0);
    // The calibrator now measures GPS pulses: levels -1..1 and times, outside the old view.
    cal->Algorithm = FREQCAL_ALGO_GPS_PULSE;
    cal->PulseDetector.ScopeChannel = 2;
    cal->PulseDetector.SamplePeriod = 1.0 / 48000;
    ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get())));
    EXPECT_DOUBLE_EQ(s.ymin, -1.0);
    EXPECT_DOUBLE_EQ(s.ymax, 1.0);
    EXPECT_DOUBLE_EQ(s.xmin, -258.0 / 48000);
    EXPECT_DOUBLE_EQ(s.xmax, 258.0 / 48000);
}

TEST(CalibratorScope, InterpolatedSegmentsStopBeforeTheLastPoints)
{
    // n points on the GPS channel; each segment needs its four neighbours, so 3 points give none
    // and 4 give one segment, between points 1 and 2.
    const struct {
        int n;
        bool segment;
    } cases[] = {{3, false}, {4, true}};
    for (const auto& k : cases) {
        auto cal = std::make_unique<T_FREQ_CALIBRATOR>();
        cal->Algorithm = FREQCAL_ALGO_GPS_NMEA;
        T_PULSE_DETECTOR& d = cal->PulseDetector;
        std::vector<float> plot(static_cast<size_t>(k.n), 0.0f);
        for (int i = 0; i < k.n; ++i) plot[static_cast<size_t>(i)] = (i % 2 == 0) ? -0.5f : 0.5f;
        d.ScopeChannel = 4;
        d.L = k.n;
        d.PlotBuffer = plot.data();
        d.SnapshotCount = k.n;
        d.SamplePeriod = 1.0;
        d.SnapshotSyncIndex = 0;
        d.SnapshotPulseWidth = k.n - 1;
        d.PulsePeriod = (k.n - 1) / 1.01 + 0.01;
        T_CalScope s;
        QImage image = Image(240, 118);
        ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get(), CFG_SRCAL_SCOPE_INTERPOLATED))) << k.n;
        EXPECT_EQ(CountColour(image, CALSCOPE_INTERPOLATED) > 0, k.segment) << k.n;
    }
}

TEST(CalibratorScope, MarkZoomAndScroll)
{
    auto cal = Spectrum(101, -50.0);  // -50.5 .. 49.5 Hz
    T_CalScope s;
    QImage image = Image(240, 118);
    ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get())));
    // Marking from right-bottom to left-top, ending beyond the plot: ordered and clamped.
    CALSCOPE_MouseDown(&s, QPoint(150, 80));
    EXPECT_FALSE(CALSCOPE_MouseMove(&s, QPoint(10, 10), false));
    EXPECT_FALSE(s.MarkerVisible);
    EXPECT_TRUE(CALSCOPE_MouseMove(&s, QPoint(10, 10), true));
    CALSCOPE_MouseUp(&s, QPoint(-30, -20));
    EXPECT_TRUE(s.MarkerVisible);
    EXPECT_DOUBLE_EQ(s.x1, -50.5);
    EXPECT_DOUBLE_EQ(s.x2, CALSCOPE_ColumnToX(s, 150));
    EXPECT_DOUBLE_EQ(s.y1, CALSCOPE_RowToY(s, 80));
    EXPECT_DOUBLE_EQ(s.y2, 0.0);
    const std::string marked = CALSCOPE_MarkedAreaText(s);
    EXPECT_EQ(marked.rfind("Marked: x=", 0), 0u) << marked;
    EXPECT_NE(marked.find(" ~ "), std::string::npos) << marked;
    EXPECT_NE(marked.find("; dy="), std::string::npos) << marked;
    const double x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    CALSCOPE_ZoomIn(&s);
    EXPECT_FALSE(s.MarkerVisible);
    EXPECT_TRUE(s.RedrawRequest);
    EXPECT_DOUBLE_EQ(s.xmin, x1);
    EXPECT_DOUBLE_EQ(s.xmax, x2);
    EXPECT_DOUBLE_EQ(s.ymin, y1);
    EXPECT_DOUBLE_EQ(s.ymax, y2);
    ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get())));
    EXPECT_FALSE(s.RedrawRequest);
    EXPECT_DOUBLE_EQ(s.xmin, x1);  // inside the data: kept

    // A mouse-up without a visible marker leaves the area's end alone.
    CALSCOPE_MouseDown(&s, QPoint(20, 20));
    CALSCOPE_MouseUp(&s, QPoint(100, 90));
    EXPECT_DOUBLE_EQ(s.x2, x2);
    EXPECT_DOUBLE_EQ(s.y2, y2);

    // Scrolling keeps the width and stops at the data's ends.
    s.xmin = -10.0, s.xmax = 10.0;
    CALSCOPE_ScrollLeft(&s);
    EXPECT_DOUBLE_EQ(s.xmin, -30.0);
    EXPECT_DOUBLE_EQ(s.xmax, -10.0);
    CALSCOPE_ScrollLeft(&s);
    CALSCOPE_ScrollLeft(&s);
    EXPECT_DOUBLE_EQ(s.xmin, -50.5);
    EXPECT_DOUBLE_EQ(s.xmax, -30.5);
    for (int i = 0; i < 6; ++i) CALSCOPE_ScrollRight(&s);
    EXPECT_DOUBLE_EQ(s.xmax, 49.5);
    EXPECT_DOUBLE_EQ(s.xmin, 29.5);

    // Zoom out around the marked area by the view's size, clamped to the data.
    s.x1 = -5.0, s.x2 = 5.0, s.y1 = -60.0, s.y2 = -40.0;
    s.ymin = -60.0, s.ymax = -40.0;
    CALSCOPE_ZoomOut(&s);
    EXPECT_DOUBLE_EQ(s.xmin, -25.0);
    EXPECT_DOUBLE_EQ(s.xmax, 25.0);
    EXPECT_DOUBLE_EQ(s.ymin, -80.0);
    EXPECT_DOUBLE_EQ(s.ymax, -20.0);
    s.x1 = -45.0, s.y2 = -1.0;
    CALSCOPE_ZoomOut(&s);
    EXPECT_DOUBLE_EQ(s.xmin, -50.5);
    EXPECT_DOUBLE_EQ(s.ymax, 0.0);

    CALSCOPE_ResetZoom(&s);
    ASSERT_TRUE(CALSCOPE_Draw(&s, &image, Inputs(cal.get())));
    EXPECT_DOUBLE_EQ(s.xmin, -50.5);
    EXPECT_DOUBLE_EQ(s.xmax, 49.5);
    EXPECT_DOUBLE_EQ(s.ymin, -145.0);
}

TEST(CalibratorScope, PeakMarksColouredByTheMinimumLevel)
{
    auto cal = Spectrum(100, -120.0);
    cal->PeakCount = 2;
    cal->Peaks[0] = {0.0, -30.0};
    cal->Peaks[1] = {20.0, -90.0};
    cal->RefPeriodicity = 10.0;
    T_CalScope s;
    QImage image = Image(240, 118);
    T_CalScopeInputs in = Inputs(cal.get());
    in.MinRefAmpl = -60.0;
    ASSERT_TRUE(CALSCOPE_Draw(&s, &image, in));
    // The triangles' tips, two rows above each level.
    const auto tip = [&](const T_FreqCalPeak& p) {
        return Pixel(image, CALSCOPE_XToColumn(s, p.frequency), CALSCOPE_YToRow(s, p.level) - 4);
    };
    EXPECT_EQ(tip(cal->Peaks[0]), 0x00FF00u);
    EXPECT_EQ(tip(cal->Peaks[1]), 0xFF0000u);
    // The level line across the plot.
    EXPECT_EQ(Pixel(image, 150, CALSCOPE_YToRow(s, -60.0)), 0x00FF00u);
}

}  // namespace

}  // namespace calibrator_scope_test
