// The time-signal decoder window TDCF77Form ("Time Signal Decoder"): decodes while it is open,
// shows the decoded time and date against the PC clock and the program's clock, the signal
// level and phase accuracy, sets the PC clock on request, edits the carrier frequency and runs
// the timer calibration.
#pragma once

#include <QWidget>

#include "references/time_signal_view.h"

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class TColorButton;

class TDCF77Form : public QWidget {
  public:
    explicit TDCF77Form(QWidget* parent = nullptr);

    void FormShow();
    void Timer1Timer();
    void Btn_ResetClick();
    void Btn_SetPcClockClick();
    void Btn_CalStartStopClick();
    void Btn_OKClick();
    void Btn_MenuClick();
    void Btn_HelpClick();
    void PMenu_TimeDecoderPopup();
    void SaveWindowPosition();
    void RestoreWindowPosition();

    const T_TimeSignalWindow& State() const { return state_; }

  protected:
    void showEvent(class QShowEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;

  private:
    QWidget* BuildDisplayTab();
    QWidget* BuildConfigTab();
    QWidget* BuildCalibrationTab();
    void ShowView();

    T_TimeSignalWindow state_;
    T_TimeSignalView view_;

    QTabWidget* Tabs = nullptr;
    QFrame* Shp_AmplitudeIndicator = nullptr;
    QLabel *Lab_SignalAmplitude = nullptr, *Lab_Time = nullptr, *Lab_Date = nullptr, *Lab_PhaseAccuracy = nullptr,
           *Lab_PcError = nullptr, *Lab_PC_Time = nullptr, *Lab_HRTime = nullptr;
    TColorButton* Btn_SetPcClock = nullptr;
    QPushButton *Btn_Reset = nullptr, *Btn_Menu = nullptr, *Btn_Help = nullptr;
    QLineEdit* Ed_Fcenter = nullptr;
    QPushButton* Btn_OK = nullptr;
    QLabel *Lab_CalRunSince = nullptr, *Lab_CalTimeNow = nullptr;
    QLineEdit* Ed_TimerFreq = nullptr;
    QPushButton *Btn_CalStartStop = nullptr, *Btn_ApplyTimerCalib = nullptr;
    QMenu* PMenu_TimeDecoder = nullptr;
    class QAction* PopMe_PcTimezone = nullptr;
    QTimer* Timer1 = nullptr;
};

// Registers the window as CHILD_TIME_SIGNAL_DECODER (made on demand, owned by the main window).
void DCF77UI_Install(QWidget* mainWindow);
void DCF77UI_Remove();
