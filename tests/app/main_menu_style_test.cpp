// The main menu bar as the program draws it: captions 2 pixels in from the left edge without a
// bitmap, the highlight colour for a selected item and the button face otherwise, and the
// recorder's item measured 8 pixels wide and drawn without text on the button face.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include "app/ui/main_menu_style.h"
#include "support/gui_application.h"

namespace main_menu_style_test {

namespace {

QImage Draw(const QStyleOptionMenuItem& option)
{
    TMainMenuStyle style;
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    style.drawControl(QStyle::CE_MenuBarItem, &option, &painter);
    return image;
}

QStyleOptionMenuItem ItemOption(const QString& text, bool selected)
{
    QStyleOptionMenuItem option;
    option.rect = QRect(0, 0, 60, 20);
    option.text = text;
    option.palette = QApplication::palette();
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    return option;
}

TEST(MainMenuStyle, TextLeavesTwoPixelsOrTheBitmap)
{
    EXPECT_EQ(APPUI_MenuBarTextRect(QRect(10, 0, 50, 20), 0), QRect(12, 0, 48, 20));
    EXPECT_EQ(APPUI_MenuBarTextRect(QRect(10, 0, 50, 20), 16), QRect(26, 0, 34, 20));
}

TEST(MainMenuStyle, SelectedItemsOnTheHighlightOthersOnTheButtonFace)
{
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(Draw(ItemOption("&File", true)).pixelColor(1, 1), palette.highlight().color());
    EXPECT_EQ(Draw(ItemOption("&File", false)).pixelColor(1, 1), palette.button().color());
}

TEST(MainMenuStyle, RecorderItemIsEightPixelsAndOnlyItsIcon)
{
    TMainMenuStyle style;
    QStyleOptionMenuItem option = ItemOption("", true);
    option.icon = APPUI_RecorderIcon(2);
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuBarItem, &option, QSize(30, 20)).width(), 8);
    const QImage image = Draw(option);
    // Selected or not, the face stays; the red icon sits in the middle.
    EXPECT_EQ(image.pixelColor(0, 0), QApplication::palette().button().color());
    EXPECT_EQ(image.pixelColor(30, 10).red(), 255);
    EXPECT_EQ(image.pixelColor(30, 10).green(), 0);
    QStyleOptionMenuItem plain = ItemOption("&Help", false);
    EXPECT_NE(style.sizeFromContents(QStyle::CT_MenuBarItem, &plain, QSize(30, 20)).width(), 8);
}

}  // namespace

}  // namespace main_menu_style_test
