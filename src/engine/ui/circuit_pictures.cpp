// Drawing the circuit window's switch pictures.
#include "engine/ui/circuit_pictures.h"

#include <QPainter>

#include <vector>

#include "engine/circuit_diagram.h"

namespace {

constexpr int kSize = 22;

// A switch: its wire stubs, its contacts (the last one the lever's pivot) and its levers from
// the pivot.
struct T_SwitchDrawing {
    std::vector<QLine> Stubs;
    std::vector<QPoint> Contacts;
    std::vector<QPoint> LeverEnds;
};

// An output switch: contacts for L5 at (4, 4) and R5 at (4, 18), the outlet's pivot at
// (17, 11); an open switch's lever hangs between the contacts.
T_SwitchDrawing OutputSwitch(int picture)
{
    const QPoint end = picture == SWITCH_2L_1R_UP ? QPoint(5, 5) : (picture == SWITCH_2L_1R_DOWN ? QPoint(5, 17) : QPoint(7, 9));
    return {{QLine(0, 4, 3, 4), QLine(0, 18, 3, 18), QLine(18, 11, 21, 11)},
            {QPoint(4, 4), QPoint(4, 18), QPoint(17, 11)},
            {end}};
}

// A generator switch: the feed's pivot at (11, 5), the input adder's contact at (4, 18), the
// output adder's at (17, 18); with neither the lever points straight down.
T_SwitchDrawing GeneratorSwitch(int picture)
{
    T_SwitchDrawing d{{QLine(11, 0, 11, 3), QLine(0, 18, 3, 18), QLine(18, 18, 21, 18)},
                      {QPoint(4, 18), QPoint(17, 18), QPoint(11, 5)},
                      {}};
    if (picture == SWITCH_DOWN_BOTH || picture == SWITCH_DOWN_LEFT) d.LeverEnds.emplace_back(5, 17);
    if (picture == SWITCH_DOWN_BOTH || picture == SWITCH_DOWN_RIGHT) d.LeverEnds.emplace_back(16, 17);
    if (d.LeverEnds.empty()) d.LeverEnds.emplace_back(11, 14);
    return d;
}

QPixmap Draw(int picture)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    const T_SwitchDrawing d = picture <= SWITCH_2L_1R_OPEN ? OutputSwitch(picture) : GeneratorSwitch(picture);
    for (const QLine& stub : d.Stubs) p.drawLine(stub);
    for (const QPoint& contact : d.Contacts) p.drawEllipse(contact, 1, 1);
    for (const QPoint& end : d.LeverEnds) p.drawLine(d.Contacts.back(), end);
    return pixmap;
}

}  // namespace

QPixmap CIRCUITUI_SwitchPixmap(int picture)
{
    if (picture < 0 || picture >= SWITCH_NUM_PICTURES) return {};
    static QPixmap pictures[SWITCH_NUM_PICTURES];
    if (pictures[picture].isNull()) pictures[picture] = Draw(picture);
    return pictures[picture];
}
