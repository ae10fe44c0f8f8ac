/*
 * Turns the scope samples of a modem buffer into a picture. DrawTuningScope claims a filled
 * buffer, lets TERM_DrawScopeImage pick the drawing routine for its type, and hands the buffer
 * back. The lock is held just for the two state changes, not while painting; in between, the
 * drawing state marks the buffer as taken. Apart from the bars, the drawing routines also set
 * ScopeRequested, the number of points the next claim waits for.
 */
#include "digimodes/tuning_scope.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "util/graphics.h"
#include "util/graphics_text.h"

namespace {

// 0x00BBGGRR as the records and settings hold colours.
QColor Bgr(uint32_t c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// One colour for each of the up to eight traces, with red in the lowest byte, so the first entry
// is red.
constexpr uint32_t kTraceColours[8] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x007FFF, 0xFF007F};
constexpr uint32_t kGrey = 0x808080;

// W and H are the last valid pixel coordinates, one less than the image size, while xc and yc are
// half the full size.
struct T_Frame {
    int W;
    int H;
    double xc;
    double yc;
    int Count;  // points to draw
};

// The limits are tested on the double because converting an out-of-range double to int is
// undefined in C++.
int ClampInt(double v, int hi)
{
    if (!(v > 0)) return 0;  // also NaN
    if (v > hi) return hi;
    return static_cast<int>(v);
}

QPoint Limited(const T_Frame& f, double x, double y)
{
    return {ClampInt(x, f.W), ClampInt(y, f.H)};
}

// The floor keeps the divisor above zero for silence and stops weak signals from being blown up.
// With a floor of 1.0, a peak of 0.5 reaches half way from the centre to the edge.
double PeakOfFirstTwo(const t_DigM_ModemBuffer& m, int count, double floor)
{
    double p = floor;
    for (int i = 0; i < count; ++i) {
        p = std::max(p, static_cast<double>(std::fabs(m.Scope[i].Values[0])));
        p = std::max(p, static_cast<double>(std::fabs(m.Scope[i].Values[1])));
    }
    return p;
}

void DrawTraces(QPainter& p, const T_Frame& f, t_DigM_ModemBuffer& m, const t_DigM_Settings& s, double fs, int width)
{
    double T = s.ScopeHorzSecPerDiv;
    if ((s.ScopeHorzOpt & DIGIM_SCOPE_HORZ_SYMBOL_PER_DIV) != 0 && s.symbol_rate > 0) T = 1.0 / s.symbol_rate;
    // Pixels per sample: 10 pixels per division, 0.01 s per division and 1000 samples per second
    // give 10 / (0.01 * 1000) = 1.
    const double a = T > 0 ? s.ScopeHorzPixelPerDiv / (T * fs) : 1.0;
    if ((s.ScopeHorzOpt & DIGIM_SCOPE_HORZ_GRID) != 0) {
        p.setPen(Bgr(kGrey));
        // The step cannot be zero, since TERM_DrawScopeImage has raised the pixels per division to
        // at least 5.
        for (int x = 0; x < f.W; x += s.ScopeHorzPixelPerDiv) p.drawLine(x, 0, x, f.H);
    }
    const int n = std::clamp(m.ScopeChannels, 1, 8);
    for (int k = 0; k < n; ++k) {
        double lower = m.ScopeLower[k];
        double upper = m.ScopeUpper[k];
        if ((m.ScopeAutoRangeMask & (1 << k)) != 0 && f.Count > 0) {
            lower = upper = m.Scope[0].Values[k];
            for (int i = 1; i < f.Count; ++i) {
                lower = std::min(lower, static_cast<double>(m.Scope[i].Values[k]));
                upper = std::max(upper, static_cast<double>(m.Scope[i].Values[k]));
            }
        }
        // Covers equal, reversed and NaN limits, among them a constant signal under auto range, so
        // the division below has a positive span.
        if (!(lower < upper)) lower = -1.0, upper = 1.0;
        double b = f.H / (upper - lower);
        double y0 = upper * b;
        // Without a common area each trace gets its own strip. For two traces from -1 to 1 and H =
        // 200, b drops from 100 to 50, and the second zero line lies at 50 + 100 = 150.
        if ((s.ScopeVertOpt & DIGIM_SCOPE_VERT_COMMON_AREA) == 0 && n >= 2) {
            b /= n;
            y0 = upper * b + k * f.H / n;
        }
        p.setPen(Bgr(kGrey));
        p.drawLine(0, ClampInt(y0, f.H), f.W, ClampInt(y0, f.H));
        QPolygon line;
        for (int i = 0; i < f.Count; ++i) {
            const double x = i * a;
            if (x >= f.W) break;
            line << Limited(f, x, y0 - m.Scope[i].Values[k] * b);
        }
        p.setPen(Bgr(kTraceColours[k]));
        p.drawPolyline(line);
    }
    // Asks for as many samples as fill the width: 400 pixels at 2 pixels per sample need 200.
    m.ScopeRequested = std::clamp(static_cast<int>(std::trunc(width / a)), 10, DIGIM_SCOPE_SAMPLES);
}

void DrawXY(QPainter& p, const T_Frame& f, t_DigM_ModemBuffer& m, const t_DigM_Settings& s, double fs)
{
    const double peak = PeakOfFirstTwo(m, f.Count, 1.0);
    const double bx = f.W / (2 * peak);
    const double by = f.H / (2 * peak);
    QPolygon line;
    for (int i = 0; i < f.Count; ++i) {
        line << Limited(f, f.xc + m.Scope[i].Values[0] * bx, f.yc - m.Scope[i].Values[1] * by);
    }
    p.drawPolyline(line);
    // The update time is in milliseconds: 500 ms at 8000 samples per second ask for 4000 points.
    // An excessive request is cut down in TERM_ReleaseScope.
    m.ScopeRequested = static_cast<int32_t>(std::trunc(s.ScopeUpdateTime * fs * 0.001));
}

void DrawVectors(QPainter& p, const T_Frame& f, t_DigM_ModemBuffer& m)
{
    const double peak = PeakOfFirstTwo(m, f.Count, 1.0);
    const double bx = f.W / (2 * peak);
    const double by = f.H / (2 * peak);
    for (int i = 0; i < f.Count; ++i) {
        // The axes are swapped against DrawXY: Values[0] points up and Values[1] to the right, so
        // a zero phase stands upright.
        QPoint end = Limited(f, f.xc + m.Scope[i].Values[1] * bx, f.yc - m.Scope[i].Values[0] * by);
        if (i == 0) end.rx() += 1;
        p.drawLine(QPoint(static_cast<int>(f.xc), static_cast<int>(f.yc)), end);
    }
    m.ScopeRequested = 10;
}

void DrawPhaseChanges(QPainter& p, const T_Frame& f, t_DigM_ModemBuffer& m, const t_DigM_Settings& s, double fs)
{
    const double peak = PeakOfFirstTwo(m, f.Count, 1e-6);
    const double bx = f.W / (2 * peak);
    const double by = f.H / (2 * peak);
    long long d = 1;
    // The symbol length is counted in tenths of a sample to keep fractions. At 8000 samples per
    // second and 31.25 symbols per second, d is 2560, which is 256 samples.
    if (s.symbol_rate > 0.01) d = static_cast<long long>(std::trunc(fs * 10.0 / s.symbol_rate));
    // A symbol rate above ten times the sample rate would make the step 0 and the loop endless.
    d = std::clamp<long long>(d, 1, 1LL << 40);
    // Four symbol lengths are requested, converted from tenths to samples: 2560 * 4 / 10 = 1024.
    m.ScopeRequested = static_cast<int32_t>(std::max<long long>(20, std::min<long long>(d * 4 / 10, DIGIM_SCOPE_SAMPLES)));
    bool first = true;
    for (long long k = d; k < static_cast<long long>(f.Count) * 10; k += d) {
        const long long j = k - d;
        if (k / 10 >= f.Count) break;
        const float* e = m.Scope[j / 10].Values;
        const float* g = m.Scope[k / 10].Values;
        // This is the earlier sample times the complex conjugate of the one a symbol later, which
        // leaves the phase difference. An unchanged phase points straight up, a reversal straight
        // down.
        const double re = e[0] * g[0] + e[1] * g[1];
        const double im = e[1] * g[0] - e[0] * g[1];
        QPoint end = Limited(f, f.xc + im * bx, f.yc - re * by);
        if (first) end.rx() += 1, first = false;
        p.drawLine(QPoint(static_cast<int>(f.xc), static_cast<int>(f.yc)), end);
    }
}

// Values 1 to 3 are red, green and blue as fractions of one. Black would vanish on the background,
// so it is replaced by green.
uint32_t BarColour(const float* v)
{
    auto byte = [](float x) { return static_cast<uint32_t>(static_cast<int>(std::trunc(x * 255.0f)) & 0xFF); };
    const uint32_t c = byte(v[1]) | (byte(v[2]) << 8) | (byte(v[3]) << 16);
    return c == 0 ? 0x00FF00 : c;
}

bool DrawBars(QPainter& p, const T_Frame& f, const t_DigM_ModemBuffer& m)
{
    const int n = f.Count;
    if (n >= 1) {
        // With W = 400 and 10 bars the gap is 10 and the pitch a is 39: the first bar starts at x
        // = 10, the second at 49, and each is 29 pixels wide.
        const int gap = std::min(f.W / (2 * n), 10);
        const double a = static_cast<double>(f.W - gap) / n;
        double lower = m.ScopeLower[0];
        double upper = m.ScopeUpper[0];
        if ((m.ScopeAutoRangeMask & 1) != 0 || !(lower < upper)) {
            lower = upper = m.Scope[0].Values[0];
            for (int i = 1; i < n; ++i) {
                lower = std::min(lower, static_cast<double>(m.Scope[i].Values[0]));
                upper = std::max(upper, static_cast<double>(m.Scope[i].Values[0]));
            }
        }
        // When all values are equal there is no scale to draw with, and just the caption below can
        // appear.
        if (upper > lower) {
            // Five pixels stay free above the highest value, which lands at y = 5.
            const double b = (f.H - 5) / (upper - lower);
            const uint32_t kRefColours[3] = {0x0000FF, 0x008000, 0xFF0000};
            for (int k = 0; k < 3; ++k) {
                if (m.BarReferenceValid[k] == 0) continue;
                const double y = std::trunc(f.H - (m.BarReference[k] - lower) * b);
                if (y >= 0 && y <= f.H) {
                    p.setPen(Bgr(kRefColours[k]));
                    p.drawLine(0, static_cast<int>(y), f.W, static_cast<int>(y));
                }
            }
            p.setPen(Bgr(kGrey));
            p.drawLine(0, f.H - 1, f.W, f.H - 1);
            QFont font("Courier New");
            font.setPointSize(9);
            for (int i = 0; i < n; ++i) {
                const float* v = m.Scope[i].Values;
                const int left = static_cast<int>(std::trunc(gap + i * a));
                const int right = left + static_cast<int>(std::trunc(a)) - gap;
                // Limiting the top to H - 2 leaves even the lowest bar one pixel high above the
                // base line at H - 1.
                const int top = std::clamp(static_cast<int>(std::trunc(f.H - (v[0] - lower) * b)), 0, f.H - 2);
                const QColor colour = Bgr(BarColour(v));
                p.fillRect(QRect(QPoint(left, top), QPoint(right - 1, f.H - 2)), colour);
                if (a > 12) {
                    p.setFont(font);
                    p.setPen(colour);
                    const std::string value = std::to_string(static_cast<int>(std::trunc(v[0])));
                    GRAF_TextOutRotated(&p, value.c_str(), nullptr, static_cast<int>(std::trunc(left + a / 2 - 10)),
                                        top - 2, 90.0);
                }
            }
        }
    }
    char caption[256];
    // The copy gets its own terminator, so a caption that fills the whole field still ends.
    std::memcpy(caption, m.BarCaption, 255);
    caption[255] = '\0';
    if (caption[0] != '\0') {
        QFont font("Courier New");
        font.setPointSize(20);
        p.setFont(font);
        p.setPen(Qt::white);
        const QFontMetrics metrics(font);
        const QString text = QString::fromLatin1(caption);
        p.drawText((f.W - metrics.horizontalAdvance(text)) / 2, f.H - metrics.descent(), text);
    }
    return n >= 1;
}

}  // namespace

int TERM_ClaimScope(t_DigM_ModemBuffer& m, std::recursive_mutex& lock)
{
    std::lock_guard guard(lock);
    const int type = m.ScopeState;
    // Types start at the traces state, so this comparison also turns away a buffer that is being
    // collected or already claimed.
    if (type < DIGIM_SCOPESTATE_TRACES || m.ScopeCount < m.ScopeRequested || m.ScopeStopped != 0) return 0;
    m.ScopeState = DIGIM_SCOPESTATE_DRAWING;
    return type;
}

void TERM_ReleaseScope(t_DigM_ModemBuffer& m, std::recursive_mutex& lock)
{
    std::lock_guard guard(lock);
    m.ScopeCount = 0;
    m.ScopeTriggered = 0;
    // Count and trigger are reset before the state goes back to collecting, all under one lock, so
    // a producer holding it cannot see a half-reset buffer.
    if (m.ScopeRequested >= DIGIM_SCOPE_SAMPLES) m.ScopeRequested = DIGIM_SCOPE_SAMPLES - 1;
    m.ScopeState = DIGIM_SCOPESTATE_COLLECTING;
}

bool TERM_DrawScopeImage(QImage& target, int type, t_DigM_ModemBuffer& m, t_DigM_Settings& s, double nodeRate)
{
    if (s.ScopeHorzPixelPerDiv < 5) s.ScopeHorzPixelPerDiv = 5;
    if (target.isNull()) return false;
    QImage work(target.size(), QImage::Format_RGB32);
    m.ScopeWidth = work.width();
    m.ScopeHeight = work.height();
    const T_Frame f{work.width() - 1, work.height() - 1, work.width() / 2.0, work.height() / 2.0,
                    std::clamp(m.ScopeCount, 0, DIGIM_SCOPE_SAMPLES)};
    // For slow fading the previous picture, darkened, becomes the background, so older traces dim
    // over several rounds. Hence the caller has to pass the same image each time.
    if ((s.ScopeHorzOpt & DIGIM_SCOPE_HORZ_SLOW_FADE) != 0 && target.size() == work.size()) {
        work = target.convertToFormat(QImage::Format_RGB32);
        GRAF_FadeBitmap(&work, 32, 0, 0, 0);
    } else {
        work.fill(Qt::black);
    }
    double fs = m.ScopeSampleRate;
    // The rate comes from the buffer, else from the node, else it is 11025. The negated tests also
    // catch NaN.
    if (!(fs > 0.01)) fs = nodeRate;
    if (!(fs > 0.01)) fs = 11025.0;
    bool drawn = true;
    {
        // The block ends the painter before the image is handed to target, as a QImage should not
        // be copied while it is being painted on.
        QPainter p(&work);
        p.setPen(Bgr(0x00FF00));
        switch (type) {
        case DIGIM_SCOPESTATE_TRACES: DrawTraces(p, f, m, s, fs, work.width()); break;
        case DIGIM_SCOPESTATE_XY: DrawXY(p, f, m, s, fs); break;
        case DIGIM_SCOPESTATE_PHASE_VECTORS: DrawVectors(p, f, m); break;
        case DIGIM_SCOPESTATE_PHASE_CHANGES: DrawPhaseChanges(p, f, m, s, fs); break;
        case DIGIM_SCOPESTATE_BARS: drawn = DrawBars(p, f, m); break;
        default: drawn = false; break;
        }
        if (!drawn) {
            p.setPen(Bgr(0x00FF00));
            p.drawText(0, QFontMetrics(p.font()).ascent(), "no data ?");
        }
    }
    target = work;
    return drawn;
}

bool DrawTuningScope(QImage& target, t_DigM_ModemBuffer& m, t_DigM_Settings& s, std::recursive_mutex& lock,
                     double nodeRate)
{
    const int type = TERM_ClaimScope(m, lock);
    if (type == 0) return false;
    const bool drawn = TERM_DrawScopeImage(target, type, m, s, nodeRate);
    // The hand-back also follows a failed drawing; without it the state would stay at drawing and
    // no later claim could succeed.
    TERM_ReleaseScope(m, lock);
    return drawn;
}
