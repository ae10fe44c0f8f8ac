/*
 * Turns a frequency into the edit's MHz text and back, and derives a cursor-key step from the
 * caret; the step starts from the text itself, so a number typed but not yet stored is what moves.
 */
#include "devices/ui/receiver_vfo_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

QString RXVFO_Text(double hertz)
{
    const long whole = static_cast<long>(hertz + 0.5);
    char text[40];
    std::snprintf(text, sizeof text, "%2ld.%06ld", whole / 1000000, whole % 1000000);
    return QString::fromLatin1(text);
}

double RXVFO_HzOfText(const QString& text, double maxMHz)
{
    bool ok = false;
    const double mhz = text.left(39).trimmed().toDouble(&ok);
    if (!ok || mhz < 0.0 || mhz > maxMHz) return -1.0;
    return std::floor(mhz * 1e6 + 0.5);
}

bool RXVFO_Step(const QString& text, int caret, double currentHz, double maxTextMHz, double maxHz, int direction,
                T_VfoStep* step)
{
    double value = RXVFO_HzOfText(text, maxTextMHz);
    if (value < 0.0) value = currentHz;
    int decimals = 0;
    for (int at = static_cast<int>(text.size()) - 1; at >= 0 && text[at].isDigit(); --at) ++decimals;
    // In "14.100000" a caret at 1 gives d = 7, less one for the point 6: a step of 1 MHz. At the
    // end of the text d is -1 and is raised to 0: 1 Hz.
    int d = static_cast<int>(text.size()) - caret - 1;
    if (d >= decimals) --d;  // the point is skipped
    d = std::max(d, 0);
    const double result = value + direction * std::pow(10.0, d);
    if (result == value || result < 0.0 || result > maxHz) return false;
    step->Hertz = result;
    step->Text = RXVFO_Text(result);
    int at = static_cast<int>(step->Text.size()) - d - 1;
    if (d > 5) --at;
    step->Caret = std::max(at, 0);
    return true;
}
