// The palette editor window: the user draws a palette's red, green and blue curves with the
// mouse, point by point or as lines, and keeps the edit with OK.
#pragma once

#include <QDialog>
#include <QImage>

#include "display/palette_editing.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;

class TPaletteEditorForm;

// The palette picture; its mouse events go to the form.
class TPaletteImage : public QWidget {
    Q_OBJECT

public:
    explicit TPaletteImage(TPaletteEditorForm* form);
    QImage Bitmap;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TPaletteEditorForm* form_;
};

class TPaletteEditorForm : public QDialog {
    Q_OBJECT

public:
    explicit TPaletteEditorForm(QWidget* owner = nullptr);

    T_LogPalette Palette;

    QGroupBox* GRP_Histogram = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    TPaletteImage* Img_Histogram = nullptr;
    QLabel *LAB_MouseX = nullptr, *LAB_MouseY = nullptr;
    QLabel *LAB_Red = nullptr, *LAB_Green = nullptr, *LAB_Blue = nullptr;
    QCheckBox *CHK_Red = nullptr, *CHK_Green = nullptr, *CHK_Blue = nullptr;
    QComboBox* CB_EditMode = nullptr;
    QPushButton *Btn_OK = nullptr, *Btn_Cancel = nullptr, *Btn_Help = nullptr;

    void FormActivate();
    void Img_HistogramMouseDown(int x, int y);
    void Img_HistogramMouseMove(int x, int y, bool leftButton);
    void Img_HistogramMouseUp(int x, int y);
    // Redraws entries i1..i2 of the picture.
    void DrawEntries(int i1, int i2);
    // How many times the picture was redrawn (a count the tests read).
    int Redraws() const { return redraws_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    T_PaletteEditChannels Channels() const;
    bool LinesMode() const;
    void SetEntry(int index, int value);
    void DrawLine(int i1, int a, int i2, int b);

    int anchorIndex_ = -1, anchorValue_ = -1;
    int redraws_ = 0;
};

// Installs the window as the palette editor (made for each edit, parented to the main window).
void PALEDITUI_Install(QWidget* mainWindow);
