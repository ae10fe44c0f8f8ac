// The "Debugging Display" window: the error history in colour, the sound device's state, the
// CPU load of the processing jobs, the report on the rings that feed the analysers and the
// transceiver control's traffic. Made on demand, owned by the main window; its figures are
// read on a 200-ms timer.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <utility>

#include "app/debug_report.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QTimer;

class TDebugForm : public QWidget {
public:
    explicit TDebugForm(QWidget* owner);
    ~TDebugForm() override;

    // Selects a page by its interface number (0 Debug, 1 Error History, 2 CPU Load, 3 Misc,
    // 4 Comms); other numbers leave the page as it is.
    void SelectPage(int page);
    // The interface number of the page shown.
    int CurrentPage() const;

    void SaveWindowPosition();
    void RestoreWindowPosition();

    // One timer step (public for the tests, which drive it without waiting).
    void Timer1Timer();

    // The edit of the active page to the clipboard; with no selection all of it.
    void CopyToClipboard();

    // The "Test" button with the mode in Ed_TestMode (0 when it is not a number).
    void Btn_TestClick();
    // "Get a report": the communication status appended to the traffic.
    void Btn_CommsReportClick();
    // How the test modes block the user interface (tests count instead of waiting).
    void SetUiBlocker(std::function<void(int milliseconds)> block) { blockUi_ = std::move(block); }

    static constexpr int kMaxErrorLines = 500;
    static constexpr int kMaxTrafficLines = 2048;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildDebugPage();
    void BuildCpuPage();
    void BuildErrorPage();
    void BuildCommsPage();
    QGridLayout* BuildSuppressRow();
    void ShowNewErrors();
    void ShowCpuLoads();
    void ShowNewTraffic();
    void SetPaused(bool paused);

    QTabWidget* pages_ = nullptr;
    QTimer* timer_ = nullptr;
    QTextEdit* errors_ = nullptr;
    QPushButton* pause_ = nullptr;
    QCheckBox* autoOpen_ = nullptr;
    QTableWidget* cpu_ = nullptr;
    QLineEdit* totalCpu_ = nullptr;
    QPlainTextEdit* misc_ = nullptr;
    QTextEdit* comms_ = nullptr;
    QCheckBox* showTraffic_ = nullptr;
    QLabel* outStatus_ = nullptr;
    QLabel* inStatus_ = nullptr;
    QLineEdit* testMode_ = nullptr;
    std::function<void(int milliseconds)> blockUi_;

    bool paused_ = false;
    int ticks_ = 0;
    T_DebugDeviceShown shownDevice_{};
    int trafficIndex_ = -1;
    int lastHeaderFlags_ = -1;
    double loadStamp_ = 0.0;
};

// Installs the window behind DEBUG_ShowWindow and DEBUG_IsPageVisible and as the child form
// CHILD_DEBUG, owned by the main window; false removes it (and destroys the window).
void DEBUGFORM_Install(QWidget* owner, bool install);
// The window while it exists, else null.
TDebugForm* DEBUGFORM_Form();
