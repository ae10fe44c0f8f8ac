// The main menu bar as the program draws it.
#include "app/ui/main_menu_style.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

// A recorder item is the one without a caption that shows an icon.
bool IsRecorderItem(const QStyleOptionMenuItem* item)
{
    return item->text.isEmpty() && !item->icon.isNull();
}

}  // namespace

TMainMenuStyle::TMainMenuStyle() : QProxyStyle() {}

// Only the left edge moves. For an item starting at x = 10, a 16 pixel bitmap puts the text's left
// edge at 26, and no bitmap puts it at 12.
QRect APPUI_MenuBarTextRect(const QRect& item, int bitmapWidth)
{
    QRect text = item;
    text.setLeft(item.left() + std::max(2, bitmapWidth));
    return text;
}

QIcon APPUI_RecorderIcon(int image)
{
    static const QColor kColours[] = {QColor(128, 128, 128), QColor(255, 200, 0), QColor(255, 0, 0),
                                      QColor(255, 128, 0), QColor(0, 160, 0)};
    // An index out of range takes the nearest colour: -1 is drawn as 0 and 7 as 4.
    const QColor colour = kColours[std::clamp(image, 0, 4)];
    // The pixel (0, 0) colour is the transparent one, as the bitmaps are drawn.
    QPixmap pixmap(8, 8);
    // A new pixmap's content is undefined, so it must be cleared before the disc is drawn over
    // part of it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    // The half pixel left free on each side keeps the smoothed edge of the disc inside the 8 x 8
    // pixmap.
    painter.drawEllipse(QRectF(0.5, 0.5, 7, 7));
    return QIcon(pixmap);
}

void TMainMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // The cast gives null when the option is not a menu item's; such a call, like any other
    // element, goes to the base style.
    if (element != CE_MenuBarItem || item == nullptr) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRect r = option->rect;
    // A disabled item is drawn plain even while the pointer is on it.
    const bool selected = (option->state & State_Selected) != 0 && (option->state & State_Enabled) != 0;
    if (IsRecorderItem(item)) {
        painter->fillRect(r, option->palette.button());  // also while selected
        const QPixmap pixmap = item->icon.pixmap(8, 8);
        // The added 1 rounds an odd remainder up: 9 pixels of width leave 1 for an 8 pixel icon,
        // which then starts at 1, not 0.
        const int x = r.left() + (r.width() - pixmap.width() + 1) / 2;
        const int y = r.top() + (r.height() - pixmap.height() + 1) / 2;
        painter->drawPixmap(x, y, pixmap);
        return;
    }
    painter->fillRect(r, selected ? option->palette.highlight() : option->palette.button());
    int bitmapWidth = 0;
    if (!item->icon.isNull()) {
        const QPixmap pixmap = item->icon.pixmap(16, 16);
        painter->drawPixmap(r.left(), r.top() + (r.height() - pixmap.height() + 1) / 2, pixmap);
        bitmapWidth = pixmap.width();
    }
    painter->setPen(selected ? option->palette.highlightedText().color() : option->palette.buttonText().color());
    painter->drawText(APPUI_MenuBarTextRect(r, bitmapWidth), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                      item->text);
}

QSize TMainMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                       const QWidget* widget) const
{
    // The base style's height is kept for the recorder's item too; only its width is replaced.
    QSize measured = QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type == CT_MenuBarItem && item != nullptr && IsRecorderItem(item)) measured.setWidth(APPUI_RECORDER_ITEM_WIDTH);
    return measured;
}
