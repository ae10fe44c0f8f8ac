// One item of a palette list (the main window's and the second spectrogram's): a preview strip
// of the palette file, its name 100 pixels from the left, silver while selected, framed when
// the section shows this palette. A click closes the list and runs Clicked.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QMenu;

class TPaletteMenuItem : public QWidget {
public:
    TPaletteMenuItem(QWidget* parent, const std::string& caption, int display, int section, bool current);

    std::function<void()> Clicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string caption_;
    int display_;
    int section_;
    bool current_;
};

// Fills the list anew: an item per palette file of the palettes folder (PaletteListNames),
// framed when isCurrent says so; a click on one runs chosen with its name.
void APPUI_FillPaletteMenu(QMenu* menu, int display, int section,
                           const std::function<bool(const std::string&)>& isCurrent,
                           const std::function<void(const std::string&)>& chosen);
