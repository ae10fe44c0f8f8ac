// The hum filter's control window THumCtrlF: edits the hum-filter settings of one black box
// (applied when the box is next configured) and shows the filter's current hum frequency and
// status. Created on demand by ShowHumFilterControl, freed when closed.
#pragma once

#include <QWidget>

#include <cstdint>

#include "config/blackbox_settings.h"
#include "dsp/hum_filter.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

class THumCtrlF : public QWidget {
    Q_OBJECT

  public:
    explicit THumCtrlF(QWidget* parent = nullptr);
    ~THumCtrlF() override;

    void FormCreate();
    void FormDestroy();
    void SomethingChanged();
    void Pnl_ApplyClick();
    void FormKeyUp(int key);
    void Timer1Timer();
    void Btn_HelpClick();

    QLineEdit* Ed_NomHumFreq = nullptr;
    QComboBox* CB_TrackingAlgo = nullptr;
    QLineEdit* Ed_NrStages = nullptr;  // the text of the up-down control
    QSpinBox* UD_NrStages = nullptr;
    QLineEdit* Ed_SlewRate = nullptr;
    QLineEdit* Ed_EndStop = nullptr;
    QLineEdit* Ed_TrackingCycle = nullptr;
    QGroupBox* GB_Tracking = nullptr;
    QLineEdit* Ed_CurrHumFreq = nullptr;
    QLabel* Lab_Indicator1 = nullptr;
    QLabel* Lab_Indicator2 = nullptr;
    QCheckBox* Chk_CalcHumFromExpr = nullptr;
    QLineEdit* Ed_ExprsForHumFrequency = nullptr;
    QLabel* Pnl_Apply = nullptr;
    QPushButton* Btn_Help = nullptr;
    QTimer* Timer1 = nullptr;

    // The last values shown (-1, -2 for the algorithm, after FormCreate: everything is shown
    // at the first tick) and the counter raised while the program writes the controls.
    double ShownNominalFrequency = -1.0;
    double ShownEndStop = -1.0;
    double ShownSlewRate = -1.0;
    double ShownTrackingCycle = -1.0;
    double ShownCurrentFrequency = -1.0;
    int32_t ShownAlgorithm = -2;
    int32_t ShownStages = -1;
    int32_t ShownFlags = -1;
    int32_t UpdateLock = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ColourExpressionField(bool active);
};

// The window while it exists, else null.
extern THumCtrlF* HumCtrlF;

// Binds the window (created when needed) to a black box's settings and hum filter, sets the
// caption "Hum Filter Control - " and the box's name, shows it with the Apply panel in the
// normal face colour, and has the next timer tick show the expression text.
void ShowHumFilterControl(T_BlackboxConfig* settings, CHumFilter* filter, const char* name);

// Registers the window as CHILD_HUM_FILTER (made on demand as a window of the main window,
// freed when closed), so that the menu item and the circuit window can open it.
void HUMCTRLUI_Install(QWidget* mainWindow);
void HUMCTRLUI_Remove();
