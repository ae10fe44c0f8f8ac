// The main menu bar as the program draws it: top-level captions centred on the button-face
// colour (the highlight colour while selected), a bitmap at the item's left edge; and the
// recorder's item, 8 pixels wide, showing only its centred, transparent icon.
#pragma once

#include <QIcon>
#include <QProxyStyle>
#include <QRect>

class TMainMenuStyle : public QProxyStyle {
public:
    TMainMenuStyle();
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
};

// Width of the recorder's item as measured.
constexpr int APPUI_RECORDER_ITEM_WIDTH = 8;
// The rectangle the text of a top-level item is drawn into: right of its bitmap (at least 2
// pixels) or 2 pixels in from the left edge.
QRect APPUI_MenuBarTextRect(const QRect& item, int bitmapWidth);
// The recorder's icons by image index (off, waiting, recording, post-trigger, file open).
QIcon APPUI_RecorderIcon(int image);
