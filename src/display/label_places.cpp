// The observer of label places.
#include "display/label_places.h"

#include <QImage>
#include <QPainter>

std::function<void(const T_SPECDISP_LABEL_PLACE&)> SPECDISP_LabelObserver;

void SPECDISP_ReportLabel(const QPainter& painter, const char* text, int32_t x, int32_t y, double angle)
{
    if (!SPECDISP_LabelObserver || text == nullptr) return;
    const QImage* bitmap = dynamic_cast<const QImage*>(painter.device());
    SPECDISP_LabelObserver(T_SPECDISP_LABEL_PLACE{bitmap, text, painter.font(), x, y, angle});
}
