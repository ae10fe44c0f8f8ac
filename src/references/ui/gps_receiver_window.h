// The GPS receiver window TGPSReceiverForm ("GPS Receiver"): the receiver's port or the sound
// card as source, the fix and the sentence counters, the clock synchronisation, the raw NMEA
// log, the live NMEA view and a test decoder for pasted sentences.
#pragma once

#include <QWidget>

#include "references/gps_receiver_view.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

class TGPSReceiverForm : public QWidget {
  public:
    explicit TGPSReceiverForm(QWidget* parent = nullptr);

    // Handlers (named as the window's events).
    void FormShow();
    void Timer1Timer();
    void ApplyConfig();
    void Btn_ApplyClick();
    void Btn_HelpClick();
    void Btn_HelpTimeSyncClick();
    void Btn_SR_DetClick();
    void Btn_MoreTimeSettingsClick();
    void Btn_DecodeClick();
    void Btn_SelectLogfileClick();
    void Chk_EnableGPSLogClick();

  protected:
    void showEvent(class QShowEvent* event) override;

  private:
    QWidget* BuildPositionTab();
    QWidget* BuildConfigTab();
    QWidget* BuildTimeSyncTab();
    QWidget* BuildDiagnosticsTab();
    QWidget* BuildTestTab();
    QWidget* BuildLogTab();
    void ShowDisplay();
    void SetBaudRateEnabled(bool enabled);

    T_GpsWindowState state_;
    T_GpsDisplayView view_;
    int filling_ = 0;

    QTabWidget* Tabs = nullptr;
    QLineEdit *Ed_CurrPos = nullptr, *Ed_DateTime = nullptr;
    QLabel *Lab_nSats = nullptr, *Lab_HDOP = nullptr, *Lab_mASL = nullptr, *Lab_Speed = nullptr;
    QComboBox *CB_SerialPort = nullptr, *CB_Baudrate = nullptr, *CB_PosDispFormat = nullptr,
              *CB_ColumnSeparator = nullptr;
    QLabel* Lab_Baudrate = nullptr;
    QPushButton *Btn_Apply = nullptr, *Btn_Help = nullptr, *Btn_SR_Det = nullptr, *Btn_SR_Det_2 = nullptr;
    QLineEdit *Ed_EmitInterval = nullptr, *Ed_GpsDateRolloverCorrection = nullptr,
              *Ed_NumSecondsToAddForSystemTime = nullptr;
    QCheckBox *Chk_ShowPosInSpectrogram = nullptr, *Chk_UseGPSTime = nullptr, *Chk_AddToBearvaneTrack = nullptr,
              *Chk_SyncSystemTimeWithGPS = nullptr, *Chk_ShowLiveNMEA = nullptr, *Chk_EnableGPSLog = nullptr;
    QLabel *Lab_DeltaT = nullptr, *Lab_TimeSyncInfo = nullptr;
    QPushButton *Btn_ApplyTimeSync = nullptr, *Btn_HelpTimeSync = nullptr, *Btn_MoreTimeSettings = nullptr;
    QLabel *Lab_nRMC = nullptr, *Lab_nGGA = nullptr, *Lab_nOtherKnownSentences = nullptr, *Lab_nUnknown = nullptr;
    QLineEdit *Ed_RMC = nullptr, *Ed_GGA = nullptr, *Ed_OtherKnownSentence = nullptr, *Ed_UnhandledMessage = nullptr;
    QPlainTextEdit* Mem_DecoderText = nullptr;
    QPushButton* Btn_Decode = nullptr;
    QLineEdit* Ed_Logfile = nullptr;
    QPushButton* Btn_SelectLogfile = nullptr;
    QLabel* Lab_GPSLogfileInfo = nullptr;
    QTimer* Timer1 = nullptr;
};

// Registers the window as CHILD_GPS_RECEIVER (made on demand, owned by the main window).
void GPSUI_Install(QWidget* mainWindow);
void GPSUI_Remove();
