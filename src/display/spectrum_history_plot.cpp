// The "3D Spectrum" history plot.
#include "display/spectrum_history_plot.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/palettes.h"
#include "display/spectrum_history_bars.h"
#include "util/colour_conversion.h"
#include "util/date_time.h"
#include "util/graphics.h"
#include "util/units.h"
#include "util/value_format.h"

// Holds the state that the functions below share through their plot argument. SPECPLOT_Init must
// stamp it first, since clearing, scrolling and drawing refuse a plot without the guard.
// SPECPLOT_Scroll then sets the layout, the colour strip and the history picture and makes room
// for n lines. SPECPLOT_DrawSpectrum fills one of these lines per call. SPECPLOT_DrawFrame copies
// the picture to the target and draws the axes over it, leaving tick marks that the next scroll
// works into the strip.
T_SpecPlot SpecPlot;

namespace {

// Bounds the tick loop of SPECPLOT_DrawAxis even if the step is tiny against the span; ticks that
// are skipped count too.
constexpr int kMaxTicks = 1000;

bool Valid(const T_SpecPlot* plot)
{
    return plot != nullptr && plot->Guard == SPECPLOT_GUARD;
}

QFont PlotFont(const T_DisplayConfig* settings)
{
    return GRAF_MakeFont(settings->TDFontName, settings->TDFontSize, 0);
}

// Must run before MakeLayout, which takes its margins from CharHeight.
void MeasureFont(const T_DisplayConfig* settings, T_SpecPlot* plot)
{
    const QFontMetrics metrics(PlotFont(settings));
    plot->CharWidth = std::max(1, metrics.horizontalAdvance('I'));
    plot->CharHeight = metrics.height();
}

// Places the three axes for a picture a pixels wide. The frequency axis slants by half its width,
// and the time axis runs at 45 degrees, as the history scrolls. With a = 800, height = 600 and
// CharHeight = 16: d = 40, l = g = 375, m = 187, r = 574. The frequency axis then goes from (50,
// 387) to (424, 574), the time axis on to (799, 199), and the amplitude axis stands at x = 49 from
// y = 387 up to 20. Reversed swaps left and right.
void MakeLayout(T_SpecPlot* plot, int a, int height)
{
    const int c = std::max(8, plot->CharHeight);
    const int d = 5 * c / 2;
    const int e = a - d;
    const int f = e - 9;
    const int l = f / 2;
    const int g = l;
    const int m = l / 2;
    const int r = height - c - 10;
    if (!plot->Reversed) {
        plot->FreqX1 = d + 10;
        plot->FreqX2 = d + 9 + l;
        plot->FreqY1 = r - m;
        plot->FreqY2 = r;
        plot->AmplXTop = plot->AmplXBottom = d + 9;
        plot->TimeX1 = d + 9 + l;
        plot->TimeX2 = d + 9 + l + g;
    } else {
        plot->FreqX1 = f - l + 1;
        plot->FreqX2 = f;
        plot->FreqY1 = r;
        plot->FreqY2 = r - m;
        plot->AmplXTop = plot->AmplXBottom = e - 8;
        plot->TimeX1 = f - l + 1;
        plot->TimeX2 = e - 8 - l - g;
    }
    plot->AmplYBottom = r - m;
    plot->AmplYTop = 20;
    plot->TimeY1 = r;
    plot->TimeY2 = r - g;
    if (plot->TimeX2 > a + 1) {
        plot->TimeY2 += plot->TimeX2 - (a + 1);
        plot->TimeX2 = a + 1;
    }
    // The length in pixels along x, not along the slope: one scrolled line moves the history by
    // one pixel in x and one in y.
    plot->TimeAxisLength = g;
}

int AmplitudeAxisLength(const T_SpecPlot* plot)
{
    return std::abs(plot->AmplYBottom - plot->AmplYTop);
}

// Makes the strip exactly as high as the amplitude axis, so that a row stands for the same level
// in each bar. Row 0 is the top and takes palette entry 255; with 367 rows, row 183 takes entry
// 127 and row 366 entry 0. The colours are rewritten on each call, so a change of palette or grid
// option shows in the bars drawn afterwards.
void RefreshColourStrip(const T_DisplayConfig* settings, T_SpecPlot* plot)
{
    const int height = AmplitudeAxisLength(plot);
    if (height <= 0) {
        SPECPLOT_FreeColourStrip(plot);
        return;
    }
    if (plot->Strip.isNull() || plot->StripHeight != height) {
        plot->Strip = QImage(1, height, QImage::Format_RGB32);
        plot->StripHeight = height;
    }
    const T_LogPalette* palette = SPECDISP_GetPalette(0, 0);
    const bool markTicks = (settings->TDDisplayOptions & CFG_3D_AMPLITUDE_GRID) != 0;
    for (int i = 0; i < height; ++i) {
        // The tick table counts rows from the top end of the amplitude axis, as the strip does, so
        // a mark blackens the row of its level. The marks are those of the last
        // SPECPLOT_DrawFrame.
        if (markTicks && i < SPECPLOT_TICK_TABLE_SIZE && plot->Ticks[i] != 0) {
            plot->Strip.setPixel(0, i, qRgb(0, 0, 0));
            continue;
        }
        const int entry = std::clamp(static_cast<int>(255.0 - 255.0 * i / height), 0, 255);
        const T_PaletteEntry& e = palette->palPalEntry[entry];
        plot->Strip.setPixel(0, i, qRgb(e.peRed, e.peGreen, e.peBlue));
    }
}

// Moves the history back along the time axis: up by n and towards the time axis's far end.
void ShiftHistory(T_SpecPlot* plot, int n)
{
    QImage& h = plot->History;
    const int w = h.width(), height = h.height();
    // Nothing of the old picture would remain in view. Returning here also keeps the row count and
    // the copy lengths below positive.
    if (n >= w || n >= height) {
        h.fill(plot->Background);
        return;
    }
    // With n = 2 the pixel at (10, 50) goes to (12, 48), or to (8, 48) when reversed.
    const int dx = plot->Reversed ? -n : n;
    // Goes from the top down because the source row lies n rows below: it is read before it is
    // overwritten itself.
    for (int y = 0; y < height - n; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(h.scanLine(y));
        const auto* src = reinterpret_cast<const uint32_t*>(h.constScanLine(y + n));
        if (dx > 0) {
            std::memmove(dst + dx, src, static_cast<size_t>(w - dx) * 4);
            std::fill(dst, dst + dx, plot->Background);
        } else {
            std::memmove(dst, src - dx, static_cast<size_t>(w + dx) * 4);
            std::fill(dst + w + dx, dst + w, plot->Background);
        }
    }
    // The lowest n rows have no source row and become the empty foreground for the new lines.
    for (int y = height - n; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(h.scanLine(y));
        std::fill(row, row + w, plot->Background);
    }
}

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// The largest of peak and data[b..last], sixteen values a time in two running maxima. A
// pixel of a long spectrum covers a few dozen bins: with a single register of four, each
// comparison waited for the one before. maxps(x, m) keeps m where x is not larger, as
// std::max(m, x) does, also for NaN; a NaN peak stays NaN in every lane, so the order in
// which the maxima meet changes nothing.
__attribute__((target("avx2"))) float LargestOfWide(const float* data, int b, int last, float peak)
{
    // Both registers start with peak in all lanes, so m1 does no harm when fewer than sixteen
    // values are left and its loop never runs.
    __m256 m0 = _mm256_set1_ps(peak), m1 = m0;
    for (; b + 15 <= last; b += 16) {
        m0 = _mm256_max_ps(_mm256_loadu_ps(data + b), m0);
        m1 = _mm256_max_ps(_mm256_loadu_ps(data + b + 8), m1);
    }
    // At most fifteen values remain here, so one step of eight leaves at most seven for the last
    // loop. Thirty values go as sixteen, eight and six single ones.
    if (b + 7 <= last) {
        m0 = _mm256_max_ps(_mm256_loadu_ps(data + b), m0);
        b += 8;
    }
    // Folds the maxima together: two registers into one, then eight lanes to four, to two and to
    // one.
    const __m256 both = _mm256_max_ps(m1, m0);
    __m128 m = _mm_max_ps(_mm256_extractf128_ps(both, 1), _mm256_castps256_ps128(both));
    m = _mm_max_ps(_mm_movehl_ps(m, m), m);
    m = _mm_max_ss(_mm_shuffle_ps(m, m, 1), m);
    peak = _mm_cvtss_f32(m);
    for (; b <= last; ++b) peak = std::max(peak, data[b]);
    return peak;
}
// Tells LargestOf that the wide version exists: it needs the target attribute of GCC and Clang,
// which allows AVX2 in this one function whatever the build flags.
#define TELVORO_HISTORY_WIDE_PEAKS 1
#endif

// The largest of the values of bins first..last, `stride` floats apart. With one value per
// bin, several running maxima let the comparisons overlap instead of each waiting for the one
// before (the lanes of registers where the processor has them); the maximum is the same
// either way.
float LargestOf(const float* data, int first, int last, int stride, CHistoryBars::Instructions use)
{
    float peak = data[first * stride];
    int b = first + 1;
#if defined(TELVORO_HISTORY_WIDE_PEAKS)
    // The check is needed at run time, as a processor without AVX2 would stop at the first such
    // instruction. The comparison relies on the levels being declared in rising order.
    if (stride == 1 && use >= CHistoryBars::Instructions::Avx2) return LargestOfWide(data, b, last, peak);
#endif
    if (stride == 1 && b + 3 <= last) {
        float m[4] = {peak, peak, peak, peak};
#if defined(__SSE2__)
        if (use >= CHistoryBars::Instructions::Sse2) {
            // maxps(x, m) keeps m where x is not larger, as std::max(m, x) does, also for NaN.
            __m128 running = _mm_set1_ps(peak);
            for (; b + 3 <= last; b += 4) running = _mm_max_ps(_mm_loadu_ps(data + b), running);
            _mm_storeu_ps(m, running);
        }
#endif
        // Has nothing left to do after the SSE2 loop, which has moved b on; it runs where those
        // instructions are missing or not allowed.
        for (; b + 3 <= last; b += 4) {
            for (int k = 0; k < 4; ++k) m[k] = std::max(m[k], data[b + k]);
        }
        peak = std::max(std::max(m[0], m[1]), std::max(m[2], m[3]));
    }
    // Takes the up to three values left over, and all of them when stride is above 1 or the range
    // is short.
    for (; b <= last; ++b) peak = std::max(peak, data[b * stride]);
    return peak;
}

// The largest level of bins first..last (inclusive) of the spectrum, in display units.
double PeakOf(const T_SPECTRUM* s, int first, int last, CHistoryBars::Instructions use)
{
    const float* data = SpectrumFloats(s);
    const int comps = std::max(1, s->iCompsPerBin);
    switch (s->iDataType) {
    // With several components per bin, only the first of each is compared.
    case SPECTRUM_TYPE_REAL:
    case SPECTRUM_TYPE_RDF:
        return LargestOf(data, first, last, comps, use);
    // Compares squared magnitudes, which have the same order as the magnitudes, so a single root
    // at the end is enough.
    case SPECTRUM_TYPE_COMPLEX: {
        double peak = 0.0;
        for (int b = first; b <= last; ++b) {
            const double re = data[b * comps], im = data[b * comps + 1];
            peak = std::max(peak, re * re + im * im);
        }
        peak = std::sqrt(peak);
        const int32_t unit = UConfig.Analyser[0].Channel[0].PhysicalUnit;
        return unit != 1 ? UTL_ConvertAmplitude(peak, unit) : peak;
    }
    default:
        return 0.0;
    }
}

// How far the slanted frequency axis has dropped at pixel u: rise x u / run, truncated
// towards zero, stepped from pixel to pixel instead of divided out for each.
class AxisSlant {
public:
    // Keeps 0 <= remainder_ < run_ between steps; a run of 0 would keep Advance looping for ever,
    // hence the minimum of 1. The sign is held apart so that both directions truncate towards
    // zero. With rise -187 and run 374, three steps add up to 561, which leaves 187 and gives -1.
    AxisSlant(int rise, int run) : step_(std::abs(rise)), run_(std::max(run, 1)), negative_(rise < 0) {}
    int Value() const { return negative_ ? -whole_ : whole_; }
    void Advance()
    {
        remainder_ += step_;
        while (remainder_ >= run_) {
            remainder_ -= run_;
            ++whole_;
        }
    }

private:
    int step_, run_;
    bool negative_;
    int whole_ = 0, remainder_ = 0;
};

// The bar height of a level: truncate(axis length x clamp((level - Amin) / (Amax - Amin), 0, 1)).
// A division for each pixel took a good part of a spectrum's time. The product with the
// scale differs from that by a few units in the last place, and so has the same whole part
// unless it lies within a hair of a whole number: there, and outside the range, the division
// decides.
class BarHeights {
public:
    // Needs amin < amax, which SPECPLOT_DrawSpectrum checks before it makes one.
    BarHeights(double amin, double amax, int axisLength)
        : amin_(amin), range_(amax - amin), length_(axisLength), scale_(axisLength / (amax - amin))
    {
    }
    int Of(double level) const
    {
        const double above = level - amin_;
        // Levels on or outside the limits, infinite ones included, go to the clamp below, so the
        // cast here sees only products within the axis length.
        if (above > 0.0 && above < range_) {
            const double product = above * scale_;
            const double whole = static_cast<double>(static_cast<int>(product));
            // For -120 to -20 dB on 367 pixels the scale is 3.67: level -70 gives 183.5 and
            // returns 183 at once. On 400 pixels it gives 200, a whole number, so the division
            // decides.
            if (product - whole > kHair && whole + 1.0 - product > kHair) return static_cast<int>(whole);
        }
        return static_cast<int>(length_ * std::clamp((level - amin_) / range_, 0.0, 1.0));
    }

private:
    // Far above the difference of the two ways for any axis a screen can show.
    static constexpr double kHair = 1e-6;
    double amin_, range_;
    int length_;
    double scale_;
};

std::string TimeLabel(int mode, double value)
{
    char text[32];
    if (mode == 1) {
        std::snprintf(text, sizeof text, "%.1lf", value);
    } else if (mode == 2) {
        // Rounds down, so a label never shows a minute that has not begun. The remainders wrap at
        // a day: 93784 seconds become 02:03.
        const auto seconds = static_cast<int64_t>(std::floor(value));
        std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>((seconds / 3600) % 24),
                      static_cast<int>((seconds / 60) % 60));
    } else {
        UTL_FormatTimeOfDay(value, text, ':', sizeof text);
    }
    return text;
}

}  // namespace

void SPECPLOT_Init(T_SpecPlot* plot)
{
    *plot = T_SpecPlot{};
    // Set after the reset, which would overwrite it.
    plot->Guard = SPECPLOT_GUARD;
}

// Until the next SPECPLOT_Scroll makes a new picture, SPECPLOT_DrawSpectrum and SPECPLOT_DrawFrame
// return false.
void SPECPLOT_FreeBitmap(T_SpecPlot* plot)
{
    plot->History = QImage();
    plot->BitmapWidth = plot->BitmapHeight = 0;
}

// Without a strip SPECPLOT_DrawSpectrum returns false, while the frame can still be drawn.
void SPECPLOT_FreeColourStrip(T_SpecPlot* plot)
{
    plot->Strip = QImage();
    plot->StripHeight = 0;
}

void SPECPLOT_Clear(T_SpecPlot* plot)
{
    if (!Valid(plot)) return;
    if (!plot->History.isNull()) plot->History.fill(plot->Background);
    // Drops the lines still owed, so that the next spectrum goes to the front.
    plot->LineCounter = 0;
}

// Moves the history back by n lines and expects the n spectra to follow through
// SPECPLOT_DrawSpectrum. The steps build on each other: settings and font give the layout, the
// layout gives the strip's height, and the background must be known before a picture is filled or
// shifted.
bool SPECPLOT_Scroll(const T_DisplayConfig* settings, T_SpecPlot* plot, QImage* /*target*/, QRect rect, int n)
{
    if (!Valid(plot) || settings == nullptr || n <= 0 || rect.width() <= 0 || rect.height() <= 0) return false;
    plot->Reversed = (settings->TDDisplayOptions & CFG_3D_SCROLL_LEFT) != 0;
    plot->Background = UTL_ColorRefToQRgb(static_cast<uint32_t>(settings->SpectrumBgColor));
    MeasureFont(settings, plot);
    MakeLayout(plot, rect.width(), rect.height());
    // A change of size starts an empty history; the old lines are not rescaled.
    if (plot->History.isNull() || plot->BitmapWidth != rect.width() || plot->BitmapHeight != rect.height()) {
        plot->History = QImage(rect.width(), rect.height(), QImage::Format_RGB32);
        plot->History.fill(plot->Background);
        plot->BitmapWidth = rect.width();
        plot->BitmapHeight = rect.height();
    }
    RefreshColourStrip(settings, plot);
    ShiftHistory(plot, n);
    plot->LineCounter = std::max(0, plot->LineCounter) + n;
    return true;
}

bool SPECPLOT_DrawSpectrum(const T_DisplayConfig* settings, T_SpecPlot* plot, const T_SPECTRUM* spectrum,
                           const T_SPECTRUM* /*second*/)
{
    if (!Valid(plot) || settings == nullptr || plot->History.isNull() || plot->Strip.isNull()) return false;
    // Written as a negated comparison so that a NaN bin width is refused as well; the test of the
    // amplitude range below does the same.
    if (spectrum == nullptr || !(spectrum->dblBinWidth_Hz > 0.0) || spectrum->iNrOfBins <= 0) return false;
    double amin = 0.0, amax = 0.0;
    int32_t unit = 0;
    SPECDISP_GetAmplitudeRange(0, 0, &amin, &amax, &unit);
    if (!(amin < amax)) return false;
    const int axisX = plot->FreqX2 - plot->FreqX1;
    const int axisY = plot->FreqY2 - plot->FreqY1;
    if (axisX < 50 || std::abs(axisY) < 50) return false;
    // The shift and the bars treat each pixel as one 32-bit word.
    if (plot->History.depth() != 32) plot->History = plot->History.convertToFormat(QImage::Format_RGB32);

    const double fmin = settings->Section[0].FreqMin, fmax = settings->Section[0].FreqMax;
    const double width = spectrum->dblBinWidth_Hz;
    // Pixel u lies at bin p0 + u * perPixel. With 2 Hz bins from 0 Hz, fmin = 1000, fmax = 4740
    // and axisX = 374, p0 is 500 and perPixel is 5.
    const double p0 = (fmin - spectrum->dblFreqOffset_Hz) / width;
    const double perPixel = (fmax - fmin) / (axisX * width);
    plot->LastTime = spectrum->dblUnixTime;
    if (plot->LineCounter > 0) --plot->LineCounter;
    const int lc = plot->LineCounter;
    // A bar can take no more rows than the strip has.
    const int axisLength = std::min(AmplitudeAxisLength(plot), plot->StripHeight);
    const bool mirror = settings->SpectrumMirror != 0;

    // Covers axisX + 1 columns, as u runs to axisX inclusive, and starts where line lc has moved
    // along the time axis.
    CHistoryBars bars(&plot->History, plot->Strip, plot->FreqX1 + (plot->Reversed ? -lc : lc), axisX + 1);
    AxisSlant slant(axisY, axisX);
    const CHistoryBars::Instructions use = CHistoryBars::UsableInstructions();
    const BarHeights heights(amin, amax, axisLength);
    int previousBin = -1;
    int height = 0;
    for (int u = 0; u <= axisX; ++u, slant.Advance()) {
        const double p = p0 + u * perPixel;
        // Pixels outside the spectrum keep the history as it is. The test comes before the cast,
        // which therefore gets only values that are valid bin numbers.
        if (!(p >= 0.0 && p < spectrum->iNrOfBins)) continue;
        const int bin = static_cast<int>(p);
        if (bin != previousBin) {
            // Starts after the last pixel's bin, so a narrow peak between two pixels is not lost:
            // at five bins per pixel, the pixel at bin 505 takes the largest of 501 to 505. The
            // first pixel, or one whose bin number has fallen, reads its own bin only. Where
            // several pixels share a bin, the height is kept.
            const int first = previousBin >= 0 && previousBin < bin ? previousBin + 1 : bin;
            height = heights.Of(PeakOf(spectrum, first, bin, use));
            previousBin = bin;
        }
        if (height <= 0) continue;
        int x = mirror ? plot->FreqX2 - u : plot->FreqX1 + u;
        // Mirroring walks the same slanted line from its other end, so x and y must both be turned
        // round. Line lc lies lc pixels higher and further along, just where ShiftHistory would
        // have moved it.
        const int y = (mirror ? plot->FreqY2 - slant.Value() : plot->FreqY1 + slant.Value()) - lc;
        x += plot->Reversed ? -lc : lc;
        bars.Add(x, y, height);
    }
    bars.Draw();
    return true;
}

// Allows an error of a thousandth of a step, since tick values are sums of rounded steps: 0.3 /
// 0.1 falls just short of 3 and still counts.
bool SPECPLOT_IsMultiple(double value, double step)
{
    if (step == 0.0) return false;
    const double q = value / step;
    return std::fabs(q - std::round(q)) < 0.001;
}

// Chooses steps of 1, 2 or 5 times a power of ten for a span e on a pixels, with ticks at least
// about b and labels about c pixels apart. For e = 100, a = 367, b = 8, c = 40: h = 10.9, o = 100,
// m = 0.109, so the label step is 20, the medium 10 and the minor 2. Fifty minor ticks exceed the
// 45.9 that fit, so the minor step becomes 10 too. Returns the whole label steps in the span, here
// 5.
int SPECPLOT_ChooseTickSteps(double e, double a, double b, double c, double* minor, double* medium, double* label)
{
    // These minimums keep the logarithm finite and the divisions by a and b away from zero.
    e = std::max(e, 1e-6);
    a = std::max(a, 1.0);
    b = std::max(b, 3.0);
    const double h = e * (c >= b ? c : b) / a;
    double o = std::pow(10.0, std::ceil(std::log10(h)));
    double m = h / o;
    if (m > 1.0) {  // rounding at an exact power of ten
        o *= 10.0;
        m /= 10.0;
    }
    double A, B, r;
    if (c < b) {
        A = 10 * o;
        B = 5 * o;
        if (m > 0.5) {
            r = o;
        } else if (m > 0.2) {
            r = 0.5 * o;
        } else {
            A = o;
            B = 0.5 * o;
            r = m > 0.1 ? 0.2 * o : (m > 0.05 ? 0.1 * o : 0.05 * o);
        }
    } else if (m > 0.5) {
        A = o;
        B = 0.5 * o;
        r = 0.1 * o;
    } else if (m > 0.2) {
        A = 0.5 * o;
        B = 0.1 * o;
        r = 0.05 * o;
    } else {
        r = 0.01 * o;
        if (m <= 0.1) {
            A = 0.1 * o;
            B = 0.05 * o;
        } else {
            A = 0.2 * o;
            B = 0.1 * o;
            if (e / r > a / b) r = 0.02 * o;
        }
    }
    // Compares the ticks that fit, a / b, with those each step would need, and replaces steps that
    // are too dense by the next coarser one.
    if (a / b < e / B) {
        r = A;
        B = A;
    } else if (a / b < e / r) {
        r = B;
    }
    *minor = r;
    *medium = B;
    *label = A;
    return A > 0.0 ? static_cast<int>(e / A) : 0;
}

// Fits the steps to clock time for label modes 2 and 3, where decimal steps would fall on odd
// seconds. Label steps under 10 seconds stay as they are in mode 3.
void SPECPLOT_RoundTimeSteps(int mode, double* minor, double* medium, double* label)
{
    if (mode != 2 && mode != 3) return;
    auto set = [&](double l, double md, double mn) {
        *label = l;
        *medium = md;
        *minor = mn;
    };
    if (mode == 2) {
        // Mode 2 shows hours and minutes only, so labels less than a minute apart would repeat.
        const int n = std::max(1, static_cast<int>((*label + 30) / 60));
        set(60.0 * n, 15.0 * n, 5.0 * n);
    }
    // Reads the step again, so the result of mode 2 is rounded once more: 200 seconds become 180
    // above and 300 below.
    const double t = *label;
    if (t >= 600) {
        // Rounds mostly upwards, to quarters of an hour: 600 to 959 seconds give 900, and 960
        // gives 1800.
        const int n = std::max(1, (static_cast<int>(t) + 840) / 900);
        set(900.0 * n, 300.0 * n, 60.0 * n);
    } else if (t >= 180) {
        const int n = std::max(1, (static_cast<int>(t) + 240) / 300);
        set(300.0 * n, 60.0 * n, 30.0 * n);
    } else if (t >= 50) {
        const int n = std::max(1, static_cast<int>(t + 30) / 60);
        set(60.0 * n, 15.0 * n, 5.0 * n);
    } else if (t >= 10) {
        const int n = std::max(1, static_cast<int>(t + 7) / 15);
        set(15.0 * n, 5.0 * n, 1.0 * n);
    }
}

void SPECPLOT_DrawAxis(QPainter& painter, int x1, int y1, int x2, int y2, double v1, double v2, bool otherSide,
                       int unit, const char* title, const T_DisplayConfig* settings, uint8_t* tickTable)
{
    // Cleared before the early returns, so an axis too short to draw leaves no old marks behind.
    if (tickTable != nullptr) std::memset(tickTable, 0, SPECPLOT_TICK_TABLE_SIZE);
    const QFontMetrics metrics(painter.font());
    const int charWidth = std::max(1, metrics.horizontalAdvance('0'));
    const int charHeight = metrics.height();
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::hypot(dx, dy);
    if (length < 1.0) return;
    const bool vertical = std::fabs(dx) < std::fabs(dy);
    const double span = std::fabs(v2 - v1);
    double minor = 0, medium = 0, label = 0;
    SPECPLOT_ChooseTickSteps(span, length, 8, 5 * charWidth, &minor, &medium, &label);
    const int timeMode = settings->TDTimeLabel;
    if (unit == UNIT_SECOND) SPECPLOT_RoundTimeSteps(timeMode, &minor, &medium, &label);

    // Unit vectors along the axis and towards the tick side.
    const double ax = dx / length, ay = dy / length;
    // Ticks lie to the left of the direction from point 1 to point 2, or to the right with
    // otherSide: an axis drawn upwards has them on its left.
    const double side = otherSide ? -1.0 : 1.0;
    const double nx = ay * side, ny = -ax * side;

    // Title, centred along the axis and turned with it.
    std::string text = std::string(title).substr(0, 60);
    // Clock labels need no unit, so a time axis names it only in mode 1.
    if (unit != -1 && (unit != UNIT_SECOND || timeMode == 1)) text += std::string(" / ") + UTL_UnitName(unit, 0);
    double angle = std::atan2(-dy, dx) * 180.0 / M_PI;
    if (angle < 0) angle += 360.0;
    // Keeps titles from standing upside down: an axis running up to the left at 135 degrees gets
    // its title at -45. The turned text then hangs from the other side of its base line, hence the
    // shift by charHeight.
    const bool turned = angle > 90.0 && angle <= 180.0;
    if (turned) angle -= 180.0;
    const double distance = 1.25 * charHeight * (otherSide ? 2.0 : 1.0) + 10.0;
    const QString qtext = QString::fromStdString(text);
    painter.save();
    painter.translate((x1 + x2) / 2.0 + nx * distance, (y1 + y2) / 2.0 + ny * distance);
    painter.rotate(-angle);
    painter.drawText(QPointF(-metrics.horizontalAdvance(qtext) / 2.0, turned ? charHeight : 0), qtext);
    painter.restore();

    painter.drawLine(x1, y1, x2, y2);
    if (!(minor > 0.0) || span == 0.0) return;

    const double direction = v2 > v1 ? 1.0 : -1.0;
    // The first multiple of minor at or after v1 in the axis's direction: from -115 upwards in
    // tens it is -110, from 95 downwards 90. The small allowance keeps v1 itself when rounding
    // puts it just above a multiple.
    double v = std::ceil(v1 / minor * direction - 1e-9) * minor * direction;
    const QRect box = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
    double previousEnd = -1e9;
    for (int count = 0; count < kMaxTicks; ++count, v += direction * minor) {
        if ((v - v2) * direction > minor * 1e-6) break;
        const double along = (v - v1) / (v2 - v1) * length;
        const int tx = static_cast<int>(std::lround(x1 + ax * along));
        const int ty = static_cast<int>(std::lround(y1 + ay * along));
        if (!box.adjusted(-1, -1, 1, 1).contains(tx, ty)) continue;
        if (std::fabs(v) < minor * 1e-6) v = 0.0;  // no "-0" label from the rounding above
        const bool atLabel = SPECPLOT_IsMultiple(v, label);
        const int size = atLabel ? 10 : (SPECPLOT_IsMultiple(v, medium) ? 6 : 4);
        painter.drawLine(tx, ty, static_cast<int>(std::lround(tx + nx * size)), static_cast<int>(std::lround(ty + ny * size)));
        // Counted from the y2 end. The amplitude axis is drawn from bottom to top, so this is the
        // row in the colour strip.
        const int row = std::abs(ty - y2);
        // Marks past the table's end are skipped: a long axis must not write beyond it.
        if (tickTable != nullptr && row < SPECPLOT_TICK_TABLE_SIZE) tickTable[row] = 1;
        if (!atLabel) continue;
        char buffer[80];
        std::string value;
        if (unit == UNIT_SECOND) {
            value = TimeLabel(timeMode, v);
        } else {
            UTL_FormatValueWithUnit(buffer, sizeof buffer, 4, -1, v);
            value = buffer;
        }
        const QString q = QString::fromStdString(value);
        const int w = metrics.horizontalAdvance(q);
        const double extent = vertical ? charHeight : w;
        const double start = along - extent / 2.0;
        // Leaves out a label that would touch the one before it along the axis; its tick stays.
        if (start <= previousEnd || start + extent > length + extent / 2.0 + 1.0) continue;
        previousEnd = start + extent;
        const double lx = tx + nx * (size + 2), ly = ty + ny * (size + 2);
        const double left = nx < -0.3 ? lx - w : (nx > 0.3 ? lx : lx - w / 2.0);
        const double base = ny > 0.3 ? ly + charHeight * 0.8 : (ny < -0.3 ? ly : ly + charHeight * 0.4);
        painter.drawText(QPointF(left, base), q);
    }
}

bool SPECPLOT_DrawFrame(const T_DisplayConfig* settings, T_SpecPlot* plot, QImage* target, QRect rect)
{
    if (!Valid(plot) || settings == nullptr || target == nullptr || target->isNull() || plot->History.isNull()) {
        return false;
    }
    QPainter painter(target);
    // Drawn before the translation, since rect is in target coordinates; the axes after it use the
    // layout's own, which start at 0.
    painter.drawImage(rect.topLeft(), plot->History);
    // Gives the labels a filled background, so they stay readable over the bars.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(QColor(UTL_ColorRefToQRgb(static_cast<uint32_t>(settings->SpectrumBgColor))));
    painter.setFont(PlotFont(settings));
    const QColor grid(UTL_ColorRefToQRgb(static_cast<uint32_t>(settings->SpectrumGridColor)));
    painter.setPen(QPen(grid, 1, Qt::SolidLine));
    painter.translate(rect.topLeft());

    double amin = 0.0, amax = 0.0;
    int32_t unit = 0;
    SPECDISP_GetAmplitudeRange(0, 0, &amin, &amax, &unit);
    // Also fills the tick table for the grid rows, which first show in bars drawn after the next
    // scroll.
    SPECPLOT_DrawAxis(painter, plot->AmplXBottom, plot->AmplYBottom, plot->AmplXTop, plot->AmplYTop, amin, amax,
                      plot->Reversed, UNIT_DB, "Amplitude", settings, plot->Ticks);
    // The scales of the slanted axes go below and outside the plot.
    const double fmin = settings->Section[0].FreqMin, fmax = settings->Section[0].FreqMax;
    const bool mirror = settings->SpectrumMirror != 0;
    // The end values swap with the mirror setting while the line stays, matching the mirrored
    // bars.
    SPECPLOT_DrawAxis(painter, plot->FreqX1, plot->FreqY1, plot->FreqX2, plot->FreqY2, mirror ? fmax : fmin,
                      mirror ? fmin : fmax, true, UNIT_HERTZ, "Frequency", settings, nullptr);
    // One pixel of the axis is one scrolled line, so 375 pixels at an interval of 0.1 span 37.5
    // seconds.
    const double span = plot->TimeAxisLength * settings->WaterScrollInterval;
    const double t0 = settings->TDTimeLabel == 1 ? 0.0 : plot->LastTime - span;
    const double t1 = settings->TDTimeLabel == 1 ? span : plot->LastTime;
    SPECPLOT_DrawAxis(painter, plot->TimeX1, plot->TimeY1, plot->TimeX2, plot->TimeY2, t0, t1, !plot->Reversed,
                      UNIT_SECOND, "Time", settings, nullptr);
    return true;
}
