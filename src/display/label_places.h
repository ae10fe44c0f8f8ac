// Where the painters of the spectrum display put their labels: the graph's amplitude labels, the
// frequency scale's labels and the waterfall's time labels are reported, as they are placed, to an observer when one is set,
// so that a caller can measure each label with its own font against the bitmap and against the
// other labels. Main thread only.
#pragma once

#include <QFont>

#include <cstdint>
#include <functional>
#include <string>

class QImage;
class QPainter;

struct T_SPECDISP_LABEL_PLACE {
    const QImage* Bitmap;
    std::string Text;
    QFont Font;
    int32_t X;     // top-left corner of the first character cell, before the turn
    int32_t Y;
    double Angle;  // degrees, counter-clockwise
};

extern std::function<void(const T_SPECDISP_LABEL_PLACE&)> SPECDISP_LabelObserver;

// Reports a label drawn with the painter's current font into the painter's bitmap.
void SPECDISP_ReportLabel(const QPainter& painter, const char* text, int32_t x, int32_t y, double angle);
