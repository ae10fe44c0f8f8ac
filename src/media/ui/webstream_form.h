// The web stream window "Analyse / play audio stream": the user names a remote audio stream
// as the analysis input, chooses how its samples are coded, whether an audio log is written,
// whether the program connects at start-up and reconnects after a break-down, and watches the
// connection's event log and status. It opens nothing itself: it stores its settings and
// posts a start or stop request that the main timer serves.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TWebstreamForm : public QWidget {
    Q_OBJECT

  public:
    explicit TWebstreamForm(QWidget* parent = nullptr);

    void FormShow();
    void StoreSettings();
    void FillUrlList();
    void Btn_StartClick();
    void Btn_StopClick();
    void Btn_HelpClick();
    void Btn_SelectLogfileClick();
    void Btn_ClearConnLogClick();
    void Btn_CopyConnLogClick();
    void Btn_PauseConnLogClick();
    void CheckBoxClick();

    // The event log and the status display (through the module's hooks).
    void AddLogLines(const std::vector<std::string>& lines, bool limit, bool fixedFont);
    void ShowStatus(const std::string& text, int fileType);

    QLabel* Lab_URL_Info;
    QComboBox* CB_URL;
    QComboBox* CB_Format;
    QCheckBox* Chk_RememberHistory;
    QCheckBox* Chk_SaveAudioLog;
    QLineEdit* Ed_StreamLog;
    QPushButton* Btn_SelectLogfile;
    QCheckBox* Chk_AutoStart;
    QCheckBox* Chk_AutoReconnect;
    QCheckBox* Chk_KeepPanelOpen;
    QPushButton* Btn_Start;
    QPushButton* Btn_Stop;
    QPushButton* Btn_Help;
    QPlainTextEdit* Mem_Status;
    QPlainTextEdit* ConnectionLog;
    QPushButton* Btn_ClearConnLog;
    QPushButton* Btn_CopyConnLog;
    QPushButton* Btn_PauseConnLog;
    QCheckBox* Chk_Verbose;

    int LastFileTypeSeen() const { return lastFileType_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void SetLogNameAdapted(bool adapted);

    bool filling_ = false;
    int lastFileType_ = -1;
};

// The window once created, or null.
TWebstreamForm* WEBSTREAMUI_Form();
// Connects the window to the web stream module (media/webstream.h); called at start-up.
void WEBSTREAMUI_Install();
// Closes (hides) the window when it exists.
void WEBSTREAM_CloseForm();
// Deletes the window (tests, shut-down).
void WEBSTREAMUI_Destroy();
