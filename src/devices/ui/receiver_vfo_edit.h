// The VFO edit of the receivers' panels: the frequency shown as "MM.hhhhhh" MHz, read back
// from what the user typed, and stepped by the cursor keys or the mouse wheel at the decimal
// place the caret stands on.
#pragma once

#include <QString>

QString RXVFO_Text(double hertz);
// The text's value in Hz (MHz x 10^6 + 0.5, truncated), or -1 when it is no number of
// 0..maxMHz.
double RXVFO_HzOfText(const QString& text, double maxMHz);

struct T_VfoStep {
    double Hertz = 0.0;  // the new frequency
    QString Text;        // what the edit shows
    int Caret = 0;       // the caret stays on the same decimal place
};

// One cursor key (+1 up, -1 down) on an edit showing text with the caret at caret: the step is
// 10^d Hz, d the digits right of the caret (the point skipped). The text's own value (or
// currentHz when it holds none of 0..maxTextMHz) moves by the step; false when the result lies
// outside 0..maxHz or nothing changed.
bool RXVFO_Step(const QString& text, int caret, double currentHz, double maxTextMHz, double maxHz, int direction,
                T_VfoStep* step);
