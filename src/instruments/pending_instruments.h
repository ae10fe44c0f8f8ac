// Stand-ins for the graph renderer until it exists: the scale record, the 1-2-5 choice of
// scale steps, and a plain drawing of one scale, as far as the spectrum display's colour
// legend and frequency scales use them. The watch window's plotter channels are not built
// either: none has samples.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "util/graphics.h"

// One axis: where it sits, its font, its value range and label format.
struct T_PlotScale {
    int32_t iLeft, iTop, iRight, iBottom;
    int32_t iType;  // 0..3 vertical value scales, 4..7 horizontal (6, 7 below a diagram)
    int32_t iVisible;
    char sz80FontName[84];
    int32_t iFontSize;
    int32_t iChannel;
    int32_t iFlags;
    int32_t iUnit;
    char sz80Caption[81];
    char sz10UnitSuffix[11];
    int32_t iPixelStart, iPixelEnd;
    int32_t iMinTickSpacing;
    double dblMin, dblMax;
    char sz80NumberFormat[88];
};

// Three steps of a 1-2-5 series (tick, middle, label) so that ticks lie at least
// max(minimum spacing, label width) pixels apart; the number of label steps in the range.
inline int PLOT_CalcScaleSteps(double range, int pixels, int minSpacing, int labelWidth,
                               double* tick, double* middle, double* label)
{
    double r = std::fabs(range);
    if (r < 1e-6) r = 1e-6;
    if (pixels < 1) pixels = 1;
    if (minSpacing < 3) minSpacing = 3;
    double h = (minSpacing > labelWidth ? std::fabs(minSpacing * r) : std::fabs(labelWidth * r)) /
               pixels;
    double m = 1.0;
    while (h > 1.0) {
        m *= 10.0;
        h *= 0.1;
    }
    while (h < 0.1) {
        m *= 0.1;
        h *= 10.0;
    }
    double a, b, c, a2 = 0.0;
    if (minSpacing > labelWidth) {
        if (h > 0.5) {
            a = 1 * m; b = 5 * m; c = 10 * m;
        } else if (h > 0.2) {
            a = 0.5 * m; b = 5 * m; c = 10 * m;
        } else if (h > 0.1) {
            a = 0.2 * m; b = 0.5 * m; c = 1 * m;
        } else {
            a = 0.1 * m; b = 0.5 * m; c = 1 * m;
        }
    } else {
        if (h > 0.5) {
            a = 0.1 * m; b = 0.5 * m; c = 1 * m;
        } else if (h > 0.2) {
            a = 0.05 * m; a2 = 0.05 * m; b = 0.1 * m; c = 0.5 * m;
        } else if (h > 0.1) {
            a = 0.01 * m; a2 = 0.02 * m; b = 0.1 * m; c = 0.2 * m;
        } else {
            a = 0.01 * m; b = 0.05 * m; c = 0.1 * m;
        }
    }
    const double fit = static_cast<double>(pixels) / minSpacing;
    if (a2 > 0.0 && r / a > fit) a = a2;
    if (r / a > fit) a = b;
    if (r / b > fit) {
        b = c;
        a = c;
    }
    if (tick != nullptr) *tick = a;
    if (middle != nullptr) *middle = b;
    if (label != nullptr) *label = c;
    return c > 0.0 ? static_cast<int>(r / c) : 0;
}

inline int PLOT_InitScale(T_PlotScale* scale, int type, int left, int top, int right, int bottom,
                          const char* fontName, int fontSize, double minimum, double maximum)
{
    std::memset(scale, 0, sizeof *scale);
    scale->iLeft = left;
    scale->iTop = top;
    scale->iRight = right;
    scale->iBottom = bottom;
    scale->iType = type;
    scale->iVisible = 1;
    std::snprintf(scale->sz80FontName, sizeof scale->sz80FontName, "%s",
                  fontName != nullptr ? fontName : "Arial");
    scale->iFontSize = fontSize;
    scale->iChannel = 1;
    scale->iPixelStart = left;
    scale->iPixelEnd = right;
    scale->iMinTickSpacing = 20;
    scale->dblMin = minimum;
    scale->dblMax = maximum;
    std::snprintf(scale->sz80NumberFormat, sizeof scale->sz80NumberFormat, "##0.#####");
    return 1;
}

// A horizontal scale below a diagram (types 6 and 7) with its axis line on the top edge,
// ticks, labels and the caption at the bottom; the painter's pen, brush and font colours are
// used. Other types draw nothing until the renderer exists.
inline int PLOT_DrawScale(QImage* bitmap, T_PlotScale* scale, int fill, double* step)
{
    if (step != nullptr) *step = 0.0;
    if (bitmap == nullptr || scale == nullptr) return 0;
    QPainter p(bitmap);
    p.setPen(QColor(0, 0, 0));
    const QRect rect(scale->iLeft, scale->iTop, scale->iRight - scale->iLeft + 1,
                     scale->iBottom - scale->iTop + 1);
    if (fill != 0) p.fillRect(rect, QColor(255, 255, 255));
    if (scale->iVisible == 0) return 0;
    if (scale->iType < 6) return 1;
    p.setFont(GRAF_MakeFont(scale->sz80FontName, scale->iFontSize, 0));
    const QFontMetrics fm(p.font());
    const int hT = fm.height();
    const int p0 = scale->iPixelStart, p1 = scale->iPixelEnd;
    const int axisY = scale->iTop;
    int rowBottom = scale->sz80Caption[0] >= 32 ? scale->iBottom - hT - 2 : scale->iBottom;
    rowBottom = std::max(rowBottom, scale->iTop + 7);
    const int rowTop = std::max(rowBottom - hT + 1, scale->iTop + 6);
    p.drawLine(p0, axisY, p1, axisY);
    if (scale->sz80Caption[0] >= 32) {
        const QString caption = QString::fromUtf8(scale->sz80Caption);
        const int x = scale->iLeft +
                      std::max(0, (scale->iRight - scale->iLeft - fm.horizontalAdvance(caption)) / 2);
        p.drawText(x, scale->iBottom - hT + fm.ascent(), caption);
    }
    const double range = scale->dblMax - scale->dblMin;
    double a = 0, b = 0, c = 0;
    PLOT_CalcScaleSteps(range, p1 - p0, scale->iMinTickSpacing,
                        fm.horizontalAdvance(QStringLiteral("1234.5")), &a, &b, &c);
    if (!(a > 0.0) || range == 0.0) return 1;
    if (step != nullptr) *step = c;
    int nextFree = scale->iLeft;
    double v = scale->dblMin - std::fmod(scale->dblMin, a);
    for (int i = 0; i < 1000 && v <= scale->dblMax + 1e-9; ++i, v += a) {
        const int x = p0 + static_cast<int>((p1 - p0) * (v - scale->dblMin) / range);
        if (x < p0 || x > p1) continue;
        const bool major = std::fabs(v / c - std::floor(v / c + 0.5)) < 0.001;
        const bool mid = !major && std::fabs(v / b - std::floor(v / b + 0.5)) < 0.001;
        const int tickEnd = major ? rowTop : mid ? (3 * rowTop + axisY) / 4 : (rowTop + axisY) / 2;
        p.drawLine(x, axisY, x, tickEnd);
        if (!major) continue;
        char text[32];
        std::snprintf(text, sizeof text, "%g", std::fabs(v) < 1e-9 * c ? 0.0 : v);
        const QString label = QString::fromLatin1(text);
        const int w = fm.horizontalAdvance(label);
        const int left = std::max(x - w / 2, scale->iLeft);
        if (left < nextFree || left + w > scale->iRight + 1) continue;
        p.drawText(left, rowTop + fm.ascent(), label);
        nextFree = left + w + fm.horizontalAdvance(QLatin1Char('Q')) / 2;
    }
    return 1;
}

// The watch window's plotter channels: colour, range and the sample at a time. Not built yet:
// no channel has samples.
inline bool WATCH_GetChannelRange(int /*channel*/, double* /*min*/, double* /*max*/,
                                  int32_t* /*colour*/)
{
    return false;
}
inline bool WATCH_GetSampleAtTime(int /*channel*/, double /*unixTime*/, double* /*value*/)
{
    return false;
}
