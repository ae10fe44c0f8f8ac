// Window 7, "Time domain scope": the plot with its overview strip, the channel controls, the
// zoom and scroll buttons, the settings pages (Vertical, Acquisition+Trigger, Display,
// Specials), the mode and preset menus, and the 50-ms timer that acquires and draws.
#pragma once

#include <QWidget>

#include <cstdint>

#include "instruments/tds_display.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTabWidget;
class QTimer;
class TColorButton;
class TTDS_Form;

// The plot image and the overview strip: they paint their bitmap and hand the mouse on.
class TTdsImage : public QWidget {
public:
    TTdsImage(TTDS_Form* form, bool overview);

protected:
    void paintEvent(class QPaintEvent* event) override;
    void mousePressEvent(class QMouseEvent* event) override;
    void mouseMoveEvent(class QMouseEvent* event) override;
    void mouseReleaseEvent(class QMouseEvent* event) override;
    void wheelEvent(class QWheelEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;

private:
    TTDS_Form* form_;
    bool overview_;
};

class TTDS_Form : public QWidget {
public:
    explicit TTDS_Form(QWidget* parent = nullptr);
    ~TTDS_Form() override;

    // Settings to and from the control groups.
    bool SettingsToControls();
    void ChannelsToControls();
    bool VerticalToControls();
    void HorizontalToControls();
    void DisplayToControls();
    void AcquisitionToControls();
    void TriggerToControls();
    void SpecialsToControls();
    void UpdateZoomControls();
    // The colour dialog of panel `which` (Pnl_Colour's order); OK stores the colour.
    void ChooseDisplayColour(int which);

    void Btn_ApplyClick();  // the channel controls
    void Btn_ApplyAcquireClick();
    void Btn_UndoAquireClick();
    void Btn_ApplyVerticalClick();
    void Btn_UndoVerticalClick();
    void Btn_ApplyDisplayClick();
    void Btn_UndoDisplayClick();
    void Btn_ApplySpecialsClick();
    void MustApply();
    void ShowTriggerStatus(int32_t state);
    void ShowTriggerInfo(int32_t state);
    void ShowDecimatedRate();
    void Preset(int which, double frequency = 0.0);

    void Timer1Timer();
    void SaveWindowPosition();
    void RestoreWindowPosition();

    // The image widgets' events.
    void PlotMouse(int action, int x, int y, bool leftButton);
    bool PlotWheel(int x, int y, int delta);
    void OverviewMouse(int action, int x);
    void ImageResized();

    T_TdsDisplay Display;
    TBitmap Overview;
    int32_t BusyCount = 1;
    int32_t LastStatus = -1;
    int32_t LastEvents = -1;
    int32_t LastErrors = -1;

    // Controls the tests reach by name as well.
    TTdsImage* Img_Plot = nullptr;
    TTdsImage* Img_HorzIndicator = nullptr;
    QWidget* Scb_Controls = nullptr;  // the control area left of the plot
    QAction* MI_ViewControls = nullptr;
    QAction* MI_ViewComponents = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTabWidget* PageControl2 = nullptr;
    QLineEdit* Ed_Freq[2] = {};
    QLineEdit* Ed_AmplMin[2] = {};
    QLineEdit* Ed_AmplMax[2] = {};
    QLabel* Lab_Freq[2] = {};
    QLabel* Lab_AmplMin[2] = {};
    QLabel* Lab_AmplMax[2] = {};
    QComboBox* Cb_Source[2] = {};
    QPushButton* Btn_Apply = nullptr;
    QPushButton* Pnl_TriggerStatus = nullptr;
    QPushButton* Btn_ZoomIn = nullptr;
    QPushButton* Btn_ZoomOut = nullptr;
    QPushButton* Btn_ZoomReset = nullptr;
    QPushButton* Btn_ScrollLeft = nullptr;
    QPushButton* Btn_ScrollRight = nullptr;
    QPushButton* Btn_ScrollToTrigger = nullptr;
    QComboBox* Cb_TriggerMode = nullptr;
    QComboBox* Cb_TriggerSlope = nullptr;
    QComboBox* Cb_TriggerSource = nullptr;
    QComboBox* Cb_TriggerCoupling = nullptr;
    QLineEdit* Ed_Pretrigger = nullptr;
    QLineEdit* Ed_TriggerLevel = nullptr;
    QLineEdit* Ed_SyncTime = nullptr;
    QLabel* Lab_SyncFreqHz = nullptr;
    QLabel* Lab_TriggerInfo1 = nullptr;
    QLabel* Lab_TriggerInfo2 = nullptr;
    QComboBox* Combo_Decimation = nullptr;
    QLabel* Lab_DecimatedSR = nullptr;
    QComboBox* Combo_Averages = nullptr;
    QCheckBox* Chk_MovingAverage = nullptr;
    QLabel* Lab_AcqInfo = nullptr;
    QCheckBox* Chk_LogScale[2] = {};
    QLineEdit* Ed_ZeroDb[2] = {};
    QCheckBox* Chk_ShowMin[2] = {};
    QCheckBox* Chk_ShowMax[2] = {};
    QCheckBox* Chk_ShowAvg[2] = {};
    QComboBox* Cb_Style[2] = {};
    QPushButton* Btn_Chn2OnOff = nullptr;
    QLineEdit* Ed_HorzScale = nullptr;
    QLineEdit* Ed_DispBufSamples = nullptr;
    QLineEdit* Ed_Persistance = nullptr;
    QComboBox* Cb_SlowFade = nullptr;
    QCheckBox* Chk_GridVisible = nullptr;
    // Colour panels: scales, background, text, amplitude 1, phase 1, amplitude 2, phase 2, grid.
    TColorButton* Pnl_Colour[8] = {};
    QLineEdit* Ed_PhaseRange = nullptr;
    QCheckBox* Chk_SameLo = nullptr;
    QCheckBox* Chk_UseFoCal[2] = {};
    QLabel* StatusBar = nullptr;
    QAction* MI_ZoomIn = nullptr;
    QAction* Mode_Items[5] = {};  // running, then the four modes
    QMenu* PopupMenu = nullptr;

protected:
    void showEvent(class QShowEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;
    void keyPressEvent(class QKeyEvent* event) override;

private:
    void BuildMenus(class QVBoxLayout* layout);
    QWidget* BuildControls();
    QWidget* BuildChannelPage(int channel);
    QWidget* BuildVerticalPage();
    QWidget* BuildAcquisitionPage();
    QWidget* BuildDisplayPage();
    QWidget* BuildSpecialsPage();
    void BuildColourPanels(class QFormLayout* form);
    void AfterZoom();

    QTimer* Timer1 = nullptr;
};

// The window while it exists, else null.
TTDS_Form* TDSUI_Form();
// Registers window 7 with the main window's child-window registry.
void TDSUI_Install(QWidget* mainWindow);
