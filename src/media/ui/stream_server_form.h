// The window "Audio Stream Server (provider)": edits the stream server's settings (port,
// protocol, format, time stamps, reconnection, audio log), starts and stops the server, and
// shows its state, its event log and the listeners' statistics.
#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

class TStreamServerForm : public QWidget {
    Q_OBJECT
public:
    explicit TStreamServerForm(QWidget* parent = nullptr);
    ~TStreamServerForm() override;

    void FormShow();
    void StoreSettings();
    void UpdateProtocolDependentItems();
    void Btn_OkClick();
    void Btn_StartClick();
    void Btn_StopClick();
    void Btn_CancelClick();
    void Btn_HelpClick();
    void Btn_TestClick();
    void Btn_SelectLogfileClick();
    void Btn_ClearConnLogClick();
    void Btn_CopyConnLogClick();
    void Btn_PauseLogClick();
    void Ed_PortNumberClick();
    void TS_StatisticsShow();
    void Btn_UpdateStatisticsClick();
    void Timer1Timer();

    // The format list's item for stored settings, and the settings of an item (false for none).
    static int FormatItem(int formatAndCompression, int dataTypeFlags, int sizeOfDataType);
    static bool FormatSettings(int item, int* formatAndCompression, int* dataTypeFlags, int* sizeOfDataType);
    // The address the test button opens: empty without a local address.
    static QString TestAddress(const QString& localAddress, int httpPort);

    QTabWidget* PageControl1 = nullptr;
    QLabel* Lab_MyName = nullptr;
    QLabel* Lab_MyIpAddress = nullptr;
    QLineEdit* Ed_PortNumber = nullptr;
    QComboBox* CB_Protocol = nullptr;
    QComboBox* CB_FormatAndCompression = nullptr;
    QLineEdit* Ed_StreamLog = nullptr;
    QLineEdit* Ed_ReconnSeconds = nullptr;
    QCheckBox* Chk_SendTimestamp = nullptr;
    QCheckBox* Chk_AutoReconnect = nullptr;
    QCheckBox* Chk_AutoStart = nullptr;
    QCheckBox* Chk_SaveAudioLog = nullptr;
    QPushButton* Btn_Start = nullptr;
    QPushButton* Btn_Stop = nullptr;
    QPushButton* Btn_Test = nullptr;
    QPushButton* Btn_PauseLog = nullptr;
    QLabel* Mem_Status = nullptr;
    QPlainTextEdit* EventLog = nullptr;
    QPlainTextEdit* Mem_Statistics = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    int ChosenProtocol() const;

    bool paused_ = false;
    int updating_ = 0;
    int shownProtocol_ = 0;  // the protocol when the window was opened
    int httpLogReadIndex_ = 0;
};

// Creates the window when needed and shows it.
TStreamServerForm* STREAMSRV_ShowForm();
TStreamServerForm* STREAMSRV_Form();
// Closes and deletes it.
void STREAMSRV_CloseForm();
