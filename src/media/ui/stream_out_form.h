// The window "Audio Stream Output (client)": edits the stream output's settings, starts and
// stops the stream, shows its state, its send queue and its connection log.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TStreamOutForm : public QWidget {
    Q_OBJECT
public:
    explicit TStreamOutForm(QWidget* parent = nullptr);
    ~TStreamOutForm() override;

    void FormShow();
    void StoreSettings();
    void Btn_OkClick();
    void Btn_StartClick();
    void Btn_StopClick();
    void Btn_CancelClick();
    void Btn_HelpClick();
    void Link_to_AudioRecOptionsClick();
    void Btn_SelectConfigFileClick();
    void Btn_SelectLogfileClick();
    void Btn_ClearConnLogClick();
    void Btn_CopyConnLogClick();
    void Btn_PauseConnLogClick();
    void Timer1Timer();

    QLineEdit* Ed_StreamConfigFile = nullptr;
    QLineEdit* Ed_StreamLog = nullptr;
    QLineEdit* Ed_ReconnSeconds = nullptr;
    QCheckBox* Chk_SendTimestamp = nullptr;
    QCheckBox* Chk_AutoReconnect = nullptr;
    QCheckBox* Chk_AutoStart = nullptr;
    QCheckBox* Chk_SaveAudioLog = nullptr;
    QPushButton* Btn_Start = nullptr;
    QPushButton* Btn_Stop = nullptr;
    QPushButton* Btn_PauseConnLog = nullptr;
    QLabel* Lab_TxBuffer = nullptr;
    QLabel* Lab_Status = nullptr;
    QPlainTextEdit* ConnectionLog = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CreateControls();

    bool paused_ = false;
    int sendWaitMs_ = 0;
};

// Creates the window when needed and shows it.
TStreamOutForm* STREAMOUT_ShowForm();
TStreamOutForm* STREAMOUT_Form();
// Closes and deletes it.
void STREAMOUT_CloseForm();
