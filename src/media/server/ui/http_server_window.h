// The HTTP server window "Telvoro HTTP Server": configures the built-in server (port, page
// folder, limits, what remote clients may do), shows its event log with coloured lines, its
// statistics with the automatic blacklist, the web receiver's clients and keyword table.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QTimer;

class THttpSrvForm : public QWidget {
    Q_OBJECT
public:
    explicit THttpSrvForm(QWidget* parent = nullptr);

    void FormShow();
    void FormClose();
    void Timer1Timer();
    void Btn_ApplyClick();
    void Btn_TestClick();
    void Btn_TestAndApplOWRXConfigClick();
    void Btn_SelDirectoryClick();
    void Btn_ClearClick();
    void Btn_PauseLogClick();
    void Btn_PauseStatisticsClick();
    void Btn_PauseClientListClick();
    void Chk_EnableRemoteCtrlClick();
    void LogCheckBoxClick();
    void TS_StatisticsShow();
    void TS_ClientsShow();
    void Btn_AudioStreamClick();
    // Shows the page folder the server serves (or would serve with the settings).
    void ShowServedFolder();

    // The Statistics and Clients pages as text.
    static QString StatisticsText();
    static QString ClientsText();

    QTabWidget* PageControl1 = nullptr;
    QLabel* Lab_MyIpAddress = nullptr;
    QLabel* Lab_MyName = nullptr;
    QLabel* Lab_ServedFolder = nullptr;
    QLineEdit* Ed_ServerPort = nullptr;
    QLineEdit* Ed_RootDir = nullptr;
    QLineEdit* Ed_BandwidthLimit = nullptr;
    QLineEdit* Ed_MaxFileAge = nullptr;
    QLineEdit* Ed_MaxNumClients = nullptr;
    QLineEdit* Ed_Server_Hostname = nullptr;
    QCheckBox* Chk_EnableHttpServer = nullptr;
    QCheckBox* Chk_EnableRemoteCtrl = nullptr;
    QCheckBox* Chk_EnableIProcCalls = nullptr;
    QCheckBox* Chk_ShowFileRequests = nullptr;
    QCheckBox* Chk_ShowHttpConnects = nullptr;
    QCheckBox* Chk_ShowOWRX = nullptr;
    QCheckBox* Chk_ShowTimestamps = nullptr;
    QCheckBox* Chk_VerboseLog = nullptr;
    QTableWidget* SG_WebTemplateKeywords = nullptr;
    QTextEdit* Mem_EventLog = nullptr;
    QPlainTextEdit* Mem_Statistics = nullptr;
    QPlainTextEdit* Mem_Clients = nullptr;
    QLineEdit* Ed_MsgToClient = nullptr;
    QPushButton* Btn_PauseLog = nullptr;
    QPushButton* Btn_PauseStatistics = nullptr;
    QPushButton* Btn_PauseClientList = nullptr;
    QLabel* StatusBar = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    void FillKeywordGrid();
    void StoreKeywordGrid();
    void AppendLogLine(int index);

    bool logPaused_ = false;
    bool statisticsPaused_ = false;
    bool clientsPaused_ = false;
    bool redrawLog_ = true;
    int logReadIndex_ = 0;
    int displayedLines_ = 0;
    int tickCounter_ = 0;
    int updating_ = 0;
};

// Creates the window when needed, places it and shows it.
THttpSrvForm* HTTPSRVUI_ShowForm();
THttpSrvForm* HTTPSRVUI_Form();
void HTTPSRVUI_CloseForm();
void HTTPSRVUI_ApplyWindowSettings(THttpSrvForm* form);
void HTTPSRVUI_GetWindowSettings(THttpSrvForm* form);
void HTTPSRVUI_SaveWindowSettings(THttpSrvForm* form);
