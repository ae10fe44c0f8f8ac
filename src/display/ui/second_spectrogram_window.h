// Window 2, "Second Spectrogram": the second analyser's waterfall with its time and frequency
// scales, the frequency fields and buttons, the colour legend with its palette list, and the
// menus that switch the analysers, pick the source and open the settings. Its timer paints
// one line after another (display/second_spectrogram.h), also while the window is hidden.
#pragma once

#include <QImage>
#include <QWidget>

#include "display/second_spectrogram.h"
#include "util/bitmap_canvas.h"

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QTimer;
class TImageView;

class TSecondSpectrogram : public QWidget {
    Q_OBJECT

public:
    explicit TSecondSpectrogram(QWidget* owner = nullptr);
    ~TSecondSpectrogram() override;

    QMenuBar* MainMenu = nullptr;
    QMenu *Menu_File = nullptr, *Menu_Options = nullptr, *Menu_View = nullptr;
    QAction *MI_Exit = nullptr, *MI_Analyser1Active = nullptr, *MI_Analyser2Active = nullptr,
            *MI_SelectSource = nullptr, *MI_DisplaySettings = nullptr, *MI_FftSettings = nullptr,
            *MI_BackgroundColour = nullptr, *MI_Font = nullptr, *MI_Controls = nullptr;
    QAction* MI_DisplayMode[4] = {};
    QScrollArea* Scb_Image = nullptr;
    TImageView* Image1 = nullptr;
    QWidget* Scb_Controls = nullptr;
    QLineEdit *Ed_Freq1Min = nullptr, *Ed_Freq1Max = nullptr;
    TImageView* Img_ColorLegend = nullptr;
    QScrollBar *SBR_Brightness = nullptr, *SBR_Contrast = nullptr;
    QPushButton *Btn_ScrollLeft = nullptr, *Btn_ScrollRight = nullptr, *Button_ZoomIn = nullptr,
                *Btn_ZoomOut = nullptr, *Btn_HideControls = nullptr, *Pnl_Apply = nullptr;
    QMenu* PM_SpectrogramPalettes = nullptr;
    QTimer* Timer1 = nullptr;

    TBitmap Bitmap;      // Image1's picture
    QImage LegendImage;  // Img_ColorLegend's picture
    T_SecondSpectrogram State;
    bool Shown = false;
    int Updating = 0;

    bool ResizeImageBitmap();
    void UpdateScales();
    void SettingsToControls();
    void ControlsToSettings();
    void RestoreWindowPosition();
    void SaveWindowPosition();
    void Timer1Timer();
    void Menu_ModeClick();
    void PM_SpectrogramPalettesPopup();
    // A click into the legend at y: the palette list above its amplitude scale, else the
    // settings page of the second display's amplitude range.
    void Img_ColorLegendClick(int y);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildControls();
    void FormShow();
    void FrequencyButton(void (*move)());
    void ScrollBarChange(bool brightness, int position);
    void EditChanged();
    void RedrawLegend();
    void ChooseBackgroundColour();
    void ChooseFont();
    void SetControlsVisible(bool visible);
};

// Registers the window as window 2, made when it is first shown.
void SCNDGRAMUI_Install(QWidget* mainWindow);
// Destroys the window and takes it out of the registry.
void SCNDGRAMUI_Remove();
// The window while it exists.
TSecondSpectrogram* SCNDGRAMUI_Form();
