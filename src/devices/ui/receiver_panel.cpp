#include "devices/ui/receiver_panel.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>

#include "app/help_menu.h"
#include "app/ui/child_windows.h"
#include "app/ui/file_dialog.h"
#include "config/config_store.h"
#include "config/receiver_settings.h"
#include "config/ui/config_bindings.h"
#include "config/user_config.h"
#include "script/interpreter_context.h"
#include "util/input_dialog.h"
#include "util/small_dialogs.h"
#include "util/ui/desktop_state.h"

namespace {

constexpr int kCalibrationHelp = 225;
constexpr int kCompensationFileHelp = 224;

// How often a visible panel looks whether the receiver or the settings changed what it shows.
constexpr int kRefreshIntervalMs = 320;

void SetBold(QPushButton* button, bool bold)
{
    QFont font = button->font();
    font.setBold(bold);
    button->setFont(font);
}

}  // namespace

bool TReceiverPanel::PanelBusy = false;

TReceiverPanel::TReceiverPanel(QWidget* parent) : QWidget(parent, Qt::Window)
{
    refreshTimer_ = new QTimer(this);
    connect(refreshTimer_, &QTimer::timeout, this, [this] {
        if (isVisible()) RefreshWhenAsked();
    });
    refreshTimer_->start(kRefreshIntervalMs);
}

QLineEdit* TReceiverPanel::MakeVfoEdit(QWidget* page, std::function<void()> onChange)
{
    Ed_NcoFreq = new QLineEdit(page);
    Ed_NcoFreq->setObjectName("Ed_NcoFreq");
    Ed_NcoFreq->setToolTip("use mouse wheel or cursor keys to modify the VFO (NCO) frequency");
    Ed_NcoFreq->installEventFilter(this);
    connect(Ed_NcoFreq, &QLineEdit::textEdited, this, [onChange] { onChange(); });
    return Ed_NcoFreq;
}

QLayout* TReceiverPanel::MakeButtonRow(QWidget* page, std::function<void()> onApply)
{
    Btn_More = new QPushButton("More...", page);
    Btn_More->setObjectName("Btn_More");
    connect(Btn_More, &QPushButton::clicked, this, [this] { Btn_MoreClick(); });
    Btn_Apply = new QPushButton("Apply", page);
    Btn_Apply->setObjectName("Btn_Apply");
    connect(Btn_Apply, &QPushButton::clicked, this, [onApply] { onApply(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Btn_More);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Apply);
    return buttons;
}

void TReceiverPanel::ApplyFormStyle()
{
    const bool onTop = (UConfig.SdrOptions & CFG_SDR_WINDOW_ON_TOP) != 0;
    if (onTop == windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);  // hides the window
    if (shown) show();
}

void TReceiverPanel::MustApply()
{
    if (updating_ == 0) SetBold(Btn_Apply, true);
}

void TReceiverPanel::ClearApplyMark()
{
    SetBold(Btn_Apply, false);
}

void TReceiverPanel::Btn_MoreClick()
{
    int x = 0;
    int y = 0;
    if (WIN_GetCursorPosIfDesktopActive(&x, &y) == 0) return;
    PM_Cfg->popup(QPoint(x, y));
}

void TReceiverPanel::SelectPage(int page)
{
    if (page == 0 || page == 1) Tabs->setCurrentIndex(page);
}

void TReceiverPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TReceiverPanel::closeEvent(QCloseEvent* event)
{
    T_WindowPosition& position = UConfig.ReceiverPanelPosition;
    if (!isMinimized() && !isMaximized()) {
        position.Left = geometry().left();
        position.Top = geometry().top();
        position.Width = geometry().width();
        position.Height = geometry().height();
    }
    position.FormStyle = windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? 1 : 0;
    if (!PanelBusy) position.Visible = 0;  // closed by the user
    QWidget::closeEvent(event);
}

bool TReceiverPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Ed_NcoFreq) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) return Ed_NcoFreqKeyDown(key == Qt::Key_Up ? 1 : -1);
        } else if (event->type() == QEvent::Wheel && Ed_NcoFreq->hasFocus()) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (delta != 0) Ed_NcoFreqKeyDown(delta > 0 ? 1 : -1);
            return true;
        } else if (event->type() == QEvent::FocusIn) {
            Ed_NcoFreq->deselect();  // Ed_NcoFreqEnter: nothing selected
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TReceiverPanel::AskCalibratedClock(const T_ClockCalibration& texts, double* reference, double previous,
                                        double* clock)
{
    constexpr const char* kTitle = "Calibrate SDR ADC clock frequency";
    char text[WIN_INPUT_TEXT_MAX + 1];
    const QString refText = CfgFormatFloat(*reference, "#######0.0###");
    if (WIN_RunInputDialog(this, kTitle, texts.FirstLabel, nullptr, refText.toUtf8().constData(), 0, text,
                           sizeof text, kCalibrationHelp) != 1) {
        return false;
    }
    *reference = CLI_EvalEditText(text, *reference);
    if (*reference <= 0.0) return false;
    const std::string label = "Enter measured frequency (ideal:" + std::string(text) + ")";
    char measuredText[WIN_INPUT_TEXT_MAX + 1];
    if (WIN_RunInputDialog(this, texts.SecondTitle, label.c_str(), nullptr, text, 0, measuredText,
                           sizeof measuredText, kCalibrationHelp) != 1) {
        return false;
    }
    const double measured = CLI_EvalEditText(measuredText, *reference);
    if (!(measured > 0.9 * *reference && measured < 1.1 * *reference)) return false;
    *clock = *reference / measured * previous;
    const std::string question = std::string(texts.Question) + "\n Calculated ADC clock: " +
                                 CfgFormatFloat(*clock, texts.ClockPattern).toStdString() +
                                 " Hz .\n Previous ADC clock  : " +
                                 CfgFormatFloat(previous, texts.ClockPattern).toStdString() + " Hz .";
    return YESNO_Ask("SDR Clock Calibration", question.c_str()) == YESNO_YES;
}

void TReceiverPanel::ShowRippleMenu(QAction* use, QAction* select, const char* fileName)
{
    use->setChecked((UConfig.SdrOptions & CFG_SDR_FFT_RIPPLE_COMPENSATION) != 0);
    select->setText("Select FFT compensation file (" + QFileInfo(QString::fromUtf8(fileName)).fileName() + ")");
}

bool TReceiverPanel::SelectCompensationFile(char* fileName, size_t size, const char* filter)
{
    T_FileDialogRequest request;
    request.Title = "Select FFT Compensation File";
    request.DefaultExtension = "FCF";
    request.Filter = filter;
    request.FileName = fileName;
    request.InitialDirectory = GetDirectoryOrDataDir(fileName);
    request.HelpContext = kCompensationFileHelp;
    if (!APPUI_RunFileDialog(this, request, false)) return false;
    std::snprintf(fileName, size, "%s", request.FileName.c_str());
    return true;
}

// --- The unit functions ---

bool RXPANEL_Show(QPointer<TReceiverPanel>& form, TReceiverPanel* (*make)(QWidget* parent), int page)
{
    TReceiverPanel::PanelBusy = true;
    UConfig.ReceiverPanelPosition.Visible = 1;
    if (form.isNull()) {
        form = make(APPUI_ChildForm(CHILD_MAIN_WINDOW));
        const T_WindowPosition& p = UConfig.ReceiverPanelPosition;
        if (p.Width > 0 && p.Height > 0) {
            int32_t left = p.Left;
            int32_t top = p.Top;
            CFG_ClampPointToScreen(&left, &top);
            form->setGeometry(left, top, p.Width, p.Height);
        }
    }
    form->show();
    form->SelectPage(page);
    TReceiverPanel::PanelBusy = false;
    return form->isVisible();
}

void RXPANEL_Destroy(QPointer<TReceiverPanel>& form)
{
    TReceiverPanel::PanelBusy = true;
    if (!form.isNull()) {
        if (form->isVisible()) form->close();
        delete form.data();
    }
    TReceiverPanel::PanelBusy = false;
}

void RXPANEL_Register(T_ChildForm kind, bool (*show)(int page), QWidget* (*current)(), void (*destroy)(),
                      const char* firstPage)
{
    T_ChildFormFactory factory;
    factory.Make = [show, current] {
        show(-1);
        return current();
    };
    factory.Current = current;
    factory.Destroy = destroy;
    const std::string first = firstPage;
    factory.ShowPage = [show, first](QWidget*, const std::string& page, const std::string&) {
        show(page == first ? 0 : page == "cfg" ? 1 : -1);
    };
    APPUI_RegisterChildForm(kind, factory);
}
