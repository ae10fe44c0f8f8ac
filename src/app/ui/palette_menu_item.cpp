// The palette list's item widget.
#include "app/ui/palette_menu_item.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include "app/colour_controls.h"
#include "config/data_folders.h"
#include "display/palettes.h"
#include "util/palette_files.h"

TPaletteMenuItem::TPaletteMenuItem(QWidget* parent, const std::string& caption, int display, int section,
                                   bool current)
    : QWidget(parent), caption_(caption), display_(display), section_(section), current_(current)
{
    setFixedSize(APP_PALETTE_ITEM_WIDTH, APP_PALETTE_ITEM_HEIGHT);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void TPaletteMenuItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool selected = underMouse();
    p.fillRect(rect(), selected ? QColor(0xC0, 0xC0, 0xC0) : Qt::white);
    p.setPen(Qt::black);
    p.drawText(QRect(100, 0, width() - 100, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromStdString(caption_));
    // A palette that cannot be read shows its caption alone.
    T_LogPalette palette{};
    if (GRAF_LoadPaletteFile(CFG_GetPaletteFilePath(caption_).c_str(), &palette)) {
        QImage strip(90, 14, QImage::Format_RGB32);
        SPECDISP_DrawPaletteStrip(display_, section_, &palette, 0, 0, 127, 127, 127, &strip, nullptr);
        p.drawImage(1, 1, strip);
    }
    if (current_) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TPaletteMenuItem::enterEvent(QEnterEvent*)
{
    update();
}

void TPaletteMenuItem::leaveEvent(QEvent*)
{
    update();
}

// A widget item takes the click itself: it closes the list and runs the item.
void TPaletteMenuItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || Clicked == nullptr) return;
    Clicked();
}

void APPUI_FillPaletteMenu(QMenu* menu, int display, int section,
                           const std::function<bool(const std::string&)>& isCurrent,
                           const std::function<void(const std::string&)>& chosen)
{
    menu->clear();
    int tag = 0;
    for (const std::string& name : PaletteListNames()) {
        auto* action = new QWidgetAction(menu);
        action->setText(QString::fromStdString(name));
        action->setData(tag++);
        auto* item = new TPaletteMenuItem(menu, name, display, section, isCurrent(name));
        item->setObjectName(QString::fromStdString("PM_SpPalette_" + name));
        item->Clicked = [menu, action] {
            menu->close();
            action->trigger();
        };
        action->setDefaultWidget(item);
        menu->addAction(action);
        QObject::connect(action, &QAction::triggered, menu, [chosen, name] { chosen(name); });
    }
}
