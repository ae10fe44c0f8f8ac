/*
 * Supplies what the receiver control panels have in common: the window with its two tabs, the VFO
 * field, the clock calibration, the compensation-file menu and the stored window position. A
 * derived panel builds its pages with the Make and Add helpers, hands them to MakePages and
 * describes its receiver in a T_ReceiverPanelKind, through whose pointers and functions this code
 * reaches settings and hardware. User input goes to the settings and the receiver, and a timer
 * brings changes back to the visible panel. Two guards matter: updating_ marks writes to controls
 * by the program, and PanelBusy marks showing and destroying by the program. The RXPANEL functions
 * manage the one instance that each caller keeps in a QPointer.
 */
#include "devices/ui/receiver_panel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/help_menu.h"
#include "app/ui/child_windows.h"
#include "app/ui/file_dialog.h"
#include "config/config_store.h"
#include "config/receiver_settings.h"
#include "config/ui/config_bindings.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/ui/receiver_vfo_edit.h"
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

// True while the program itself shows or destroys a panel, which lets closeEvent tell this from a
// close by the user. It is shared by all panels, as is the stored position.
bool TReceiverPanel::PanelBusy = false;

TReceiverPanel::TReceiverPanel(QWidget* parent, const T_ReceiverPanelKind& kind)
    : QWidget(parent, Qt::Window), kind_(kind)
{
    // The timer belongs to the panel and stops with it. It keeps running while the panel is
    // hidden, but then does nothing.
    refreshTimer_ = new QTimer(this);
    connect(refreshTimer_, &QTimer::timeout, this, [this] {
        if (isVisible()) RefreshWhenAsked();
    });
    refreshTimer_->start(kRefreshIntervalMs);
}

// The order of the tabs is fixed, since SelectPage uses 0 for the receiver's own page and 1 for
// "cfg". The menu is created here too, so a derived class can add its entries only after this
// call.
void TReceiverPanel::MakePages(QWidget* first, const char* firstName, QWidget* cfg)
{
    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->addTab(first, firstName);
    Tabs->addTab(cfg, "cfg");
    layout->addWidget(Tabs);

    PM_Cfg = new QMenu(this);
    MI_UseRippleCompensation = PM_Cfg->addAction("Use passband ripple compensation (for the FFT)");
    MI_UseRippleCompensation->setCheckable(true);
    MI_SelectCompensationFile = PM_Cfg->addAction("Select FFT compensation file");
    // The ticks are read from the settings each time the menu opens, through the virtual
    // PM_CfgPopup, so a derived panel can refresh its own entries as well.
    connect(PM_Cfg, &QMenu::aboutToShow, this, [this] { PM_CfgPopup(); });
    connect(MI_UseRippleCompensation, &QAction::triggered, this, [this] { MI_UseRippleCompensationClick(); });
    connect(MI_SelectCompensationFile, &QAction::triggered, this, [this] { MI_SelectCompensationFileClick(); });
}

QLineEdit* TReceiverPanel::MakeVfoEdit(QWidget* page)
{
    Ed_NcoFreq = new QLineEdit(page);
    Ed_NcoFreq->setObjectName("Ed_NcoFreq");
    Ed_NcoFreq->setToolTip("use mouse wheel or cursor keys to modify the VFO (NCO) frequency");
    // The filter sees keys and wheel before the field does; a line edit has no frequency stepping
    // of its own.
    Ed_NcoFreq->installEventFilter(this);
    // The textEdited signal reports typing and not setText, so showing a frequency does not tune
    // the receiver again.
    connect(Ed_NcoFreq, &QLineEdit::textEdited, this, [this] { Ed_NcoFreqChange(); });
    return Ed_NcoFreq;
}

QPlainTextEdit* TReceiverPanel::MakeInfoBox(QWidget* page)
{
    Mem_Info = new QPlainTextEdit(page);
    Mem_Info->setObjectName("Mem_Info");
    Mem_Info->setReadOnly(true);
    Mem_Info->setMaximumHeight(90);
    return Mem_Info;
}

void TReceiverPanel::AddDisplayOptionRows(QFormLayout* form, QWidget* page, const char* stayOnTopCaption)
{
    CB_StayOnTop = new QCheckBox(stayOnTopCaption, page);
    CB_StayOnTop->setObjectName("CB_StayOnTop");
    CB_AddVfoInDisp = new QCheckBox("add VFO frequency in spectrum display", page);
    CB_AddVfoInDisp->setObjectName("CB_AddVfoInDisp");
    for (QCheckBox* box : {CB_StayOnTop, CB_AddVfoInDisp}) {
        connect(box, &QCheckBox::clicked, this, [this] { MustApply(); });
        form->addRow("", box);
    }
}

void TReceiverPanel::AddClockRow(QFormLayout* form, QWidget* page)
{
    // The nominal clock is a first content; ShowDisplayOptions replaces it by the clock in use.
    Ed_SdrIqFrequency = new QLineEdit(CfgFormatFloat(kind_.NominalClockHz, "#######0.0##"), page);
    Ed_SdrIqFrequency->setObjectName("Ed_SdrIqFrequency");
    connect(Ed_SdrIqFrequency, &QLineEdit::textEdited, this, [this] { MustApply(); });
    Btn_CalibClockFreq = new QPushButton("Calibrate !", page);
    Btn_CalibClockFreq->setObjectName("Btn_CalibClockFreq");
    connect(Btn_CalibClockFreq, &QPushButton::clicked, this, [this] { Btn_CalibClockFreqClick(); });
    auto* clockRow = new QHBoxLayout;
    clockRow->addWidget(Ed_SdrIqFrequency, 1);
    clockRow->addWidget(Btn_CalibClockFreq);
    form->addRow("ADC clock / Hz", clockRow);
}

QLayout* TReceiverPanel::MakeButtonRow(QWidget* page, std::function<void()> onApply)
{
    Btn_More = new QPushButton("More...", page);
    Btn_More->setObjectName("Btn_More");
    connect(Btn_More, &QPushButton::clicked, this, [this] { Btn_MoreClick(); });
    Btn_Apply = new QPushButton("Apply", page);
    Btn_Apply->setObjectName("Btn_Apply");
    // The function is copied into the connection, so it stays valid after this call returns.
    connect(Btn_Apply, &QPushButton::clicked, this, [onApply] { onApply(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Btn_More);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Apply);
    return buttons;
}

double TReceiverPanel::AdClock() const
{
    // A stored clock of zero or less counts as not set and gives the nominal one, so callers can
    // divide by or scale from a positive value.
    return *kind_.AdcClock > 0.0 ? *kind_.AdcClock : kind_.NominalClockHz;
}

void TReceiverPanel::ShowVfo(bool keepCaret)
{
    // Read before setText, which moves the caret to the end. With keepCaret, a caret at 9 in a
    // text that shrinks to 7 characters ends at 7.
    const int caret = Ed_NcoFreq->cursorPosition();
    Ed_NcoFreq->setText(RXVFO_Text(UConfig.NcoFreqHz));
    const int end = static_cast<int>(Ed_NcoFreq->text().size());
    Ed_NcoFreq->setCursorPosition(keepCaret ? std::min(caret, end) : end);
    Ed_NcoFreq->deselect();
}

void TReceiverPanel::ShowDisplayOptions()
{
    CB_AddVfoInDisp->setChecked((UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES) != 0);
    CB_StayOnTop->setChecked((UConfig.SdrOptions & CFG_SDR_WINDOW_ON_TOP) != 0);
    ApplyFormStyle();
    // Shows the effective clock, so an unset one appears as its nominal value, and the next Apply
    // stores that.
    Ed_SdrIqFrequency->setText(CfgFormatFloat(AdClock(), kind_.ShownClockPattern));
}

void TReceiverPanel::TakeDisplayOptions()
{
    RXPANEL_SetOption(CB_AddVfoInDisp->isChecked(), CFG_SDR_ADD_VFO_TO_FREQUENCIES);
    RXPANEL_SetOption(CB_StayOnTop->isChecked(), CFG_SDR_WINDOW_ON_TOP);
    *kind_.AdcClock = CFG_StrToFloatDef(Ed_SdrIqFrequency->text().toUtf8().constData(), *kind_.AdcClock);
}

// Leaves early when the flag already fits, because changing a window flag hides the window. A
// visible window is shown again afterwards; a hidden one stays hidden.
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
    // Bold type on the button is the only mark of pending changes; values written by the program
    // during an update do not set it.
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
    // Without an active desktop there is no cursor position to open the menu at, so the click has
    // no effect.
    if (WIN_GetCursorPosIfDesktopActive(&x, &y) == 0) return;
    PM_Cfg->popup(QPoint(x, y));
}

void TReceiverPanel::SelectPage(int page)
{
    // Any other number, such as the -1 used by the registry, leaves the current tab as it is.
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
    // A minimised or maximised window keeps the last normal position, so the next start does not
    // restore odd sizes. geometry() excludes the frame, as does the setGeometry in RXPANEL_Show,
    // so the window does not creep with each round.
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
            // Up and down are consumed even if no step was possible; other keys go on to the field
            // for normal editing.
            if (key == Qt::Key_Up || key == Qt::Key_Down) return Ed_NcoFreqKeyDown(key == Qt::Key_Up ? 1 : -1);
        } else if (event->type() == QEvent::Wheel && Ed_NcoFreq->hasFocus()) {
            // One wheel event is one step whatever its size: 120 and 240 both step up once. A
            // purely horizontal movement gives 0 and is consumed without a step. Without the
            // focus, the wheel does not reach this branch, so scrolling past the field cannot
            // detune the receiver.
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (delta != 0) Ed_NcoFreqKeyDown(delta > 0 ? 1 : -1);
            return true;
        } else if (event->type() == QEvent::FocusIn) {
            Ed_NcoFreq->deselect();  // Ed_NcoFreqEnter: nothing selected
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- The VFO ---

void TReceiverPanel::Ed_NcoFreqChange()
{
    if (updating_ != 0) return;
    const double hertz = RXVFO_HzOfText(Ed_NcoFreq->text(), kind_.MaxVfoMHz);
    // A negative result is the sign that the text gives no usable frequency, which is normal
    // halfway through typing. The receiver then keeps its frequency and the text stays as typed.
    if (hertz >= 0.0) kind_.SetVfoFrequency(hertz);
}

// Computes the step from the text, the caret and the stored frequency, within the receiver's
// limits, then updates the field before tuning. It returns true in every case, so the event filter
// swallows the key even when RXVFO_Step refuses the step.
bool TReceiverPanel::Ed_NcoFreqKeyDown(int direction)
{
    T_VfoStep step;
    if (!RXVFO_Step(Ed_NcoFreq->text(), Ed_NcoFreq->cursorPosition(), UConfig.NcoFreqHz, kind_.MaxVfoMHz,
                    kind_.MaxStepHz, direction, &step)) {
        return true;
    }
    ++updating_;
    Ed_NcoFreq->setText(step.Text);
    // Needed after setText, which leaves the caret at the end; the step says where it belongs in
    // the new text.
    Ed_NcoFreq->setCursorPosition(step.Caret);
    --updating_;
    kind_.SetVfoFrequency(step.Hertz);
    return true;
}

// --- Clock calibration ---

// Asks for a reference frequency (kept as the calibration reference) and its measured value; a
// measurement within 10 % of the reference gives a new clock, which the user is asked to take.
void TReceiverPanel::Btn_CalibClockFreqClick()
{
    constexpr const char* kTitle = "Calibrate SDR ADC clock frequency";
    double* reference = kind_.RefFrequency;
    char text[WIN_INPUT_TEXT_MAX + 1];
    // The last reference is offered again, so a repeated calibration needs only the measured
    // value.
    const QString refText = CfgFormatFloat(*reference, "#######0.0###");
    if (WIN_RunInputDialog(this, kTitle, kind_.FirstLabel, nullptr, refText.toUtf8().constData(), 0, text,
                           sizeof text, kCalibrationHelp) != 1) {
        return;
    }
    *reference = CLI_EvalEditText(text, *reference);
    // Stops before a division by zero or a negative clock. The reference has been stored by now
    // and stays so, even if a later dialog is cancelled.
    if (*reference <= 0.0) return;
    const std::string label = "Enter measured frequency (ideal:" + std::string(text) + ")";
    char measuredText[WIN_INPUT_TEXT_MAX + 1];
    // The reference text is the proposal here. Accepting it unchanged gives a ratio of 1 and thus
    // the previous clock.
    if (WIN_RunInputDialog(this, kind_.SecondTitle, label.c_str(), nullptr, text, 0, measuredText,
                           sizeof measuredText, kCalibrationHelp) != 1) {
        return;
    }
    const double measured = CLI_EvalEditText(measuredText, *reference);
    // Written as a negated condition so that a value that is not a number is rejected too. For a
    // reference of 10 MHz, the result must lie between 9 and 11 MHz, both ends excluded.
    if (!(measured > 0.9 * *reference && measured < 1.1 * *reference)) return;
    const double previous = AdClock();
    // A reading that is too high means that the clock is slower than assumed. With a reference of
    // 10000000 Hz, a measured 10000100 Hz and a previous clock of 80000000 Hz, the new clock is
    // about 79999200 Hz.
    const double clock = *reference / measured * previous;
    const std::string question = std::string(kind_.Question) + "\n Calculated ADC clock: " +
                                 CfgFormatFloat(clock, kind_.ClockPattern).toStdString() +
                                 " Hz .\n Previous ADC clock  : " +
                                 CfgFormatFloat(previous, kind_.ClockPattern).toStdString() + " Hz .";
    if (YESNO_Ask("SDR Clock Calibration", question.c_str()) != YESNO_YES) return;
    *kind_.AdcClock = clock;
    kind_.SetAdClock(clock);
    // The field must follow, because the next Apply reads the clock back from it and would
    // otherwise restore the old value.
    Ed_SdrIqFrequency->setText(CfgFormatFloat(clock, "#######0.0##"));
}

// --- Popup and compensation file ---

void TReceiverPanel::PM_CfgPopup()
{
    MI_UseRippleCompensation->setChecked((UConfig.SdrOptions & CFG_SDR_FFT_RIPPLE_COMPENSATION) != 0);
    // Only the file name is shown, which keeps the menu narrow; the setting holds the full path.
    MI_SelectCompensationFile->setText("Select FFT compensation file (" +
                                       QFileInfo(QString::fromUtf8(kind_.CompensationFile)).fileName() + ")");
}

void TReceiverPanel::MI_UseRippleCompensationClick()
{
    // Flips the stored bit instead of reading the tick. The file is then loaded again in both
    // directions, on and off, provided one is named.
    UConfig.SdrOptions ^= CFG_SDR_FFT_RIPPLE_COMPENSATION;
    if (kind_.CompensationFile[0] != '\0') kind_.LoadCompensation(kind_.CompensationFile);
}

void TReceiverPanel::MI_SelectCompensationFileClick()
{
    T_FileDialogRequest request;
    request.Title = "Select FFT Compensation File";
    request.DefaultExtension = "FCF";
    request.Filter = kind_.CompensationFilter;
    request.FileName = kind_.CompensationFile;
    request.InitialDirectory = GetDirectoryOrDataDir(kind_.CompensationFile);
    request.HelpContext = kCompensationFileHelp;
    if (!APPUI_RunFileDialog(this, request, false)) return;
    // Writes into the setting's own buffer and cuts a name that is too long for it. The load below
    // uses this stored name, so what is loaded now is also what the setting names later.
    std::snprintf(kind_.CompensationFile, kind_.CompensationFileSize, "%s", request.FileName.c_str());
    kind_.LoadCompensation(kind_.CompensationFile);
}

// --- The unit functions ---

void RXPANEL_SetOption(bool on, int32_t mask)
{
    // The options are stored signed, but the bit helper works on unsigned flags, hence the
    // conversion there and back. Bits outside the mask keep their state.
    auto flags = static_cast<uint32_t>(UConfig.SdrOptions);
    CFG_SetOrClearBits(on, &flags, static_cast<uint32_t>(mask));
    UConfig.SdrOptions = static_cast<int32_t>(flags);
}

bool RXPANEL_Show(QPointer<TReceiverPanel>& form, TReceiverPanel* (*make)(QWidget* parent), int page)
{
    TReceiverPanel::PanelBusy = true;
    // Marked visible before the panel exists. The mark goes only when the user closes the panel,
    // which lets it serve as a memory of whether the panel was open.
    UConfig.ReceiverPanelPosition.Visible = 1;
    if (form.isNull()) {
        form = make(APPUI_ChildForm(CHILD_MAIN_WINDOW));
        const T_WindowPosition& p = UConfig.ReceiverPanelPosition;
        // The stored position is used only when the panel is made; later shows leave it where the
        // user put it. A width or height of zero means nothing was stored, and Qt then picks the
        // place. Only the top left corner is moved onto the screen, the size stays.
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
        // Deleting a widget sends no close event, so a visible panel is closed first to store its
        // position. PanelBusy keeps that from being recorded as a close by the user.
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
        // The page -1 makes and shows the panel without changing the tab; current() then returns
        // the instance that show has just stored.
        show(-1);
        return current();
    };
    factory.Current = current;
    factory.Destroy = destroy;
    // Copied into a string, because the function below outlives this call and must not depend on
    // the caller's pointer.
    const std::string first = firstPage;
    factory.ShowPage = [show, first](QWidget*, const std::string& page, const std::string&) {
        // Turns a page name into a number: the first page's name gives 0, "cfg" gives 1 and any
        // other name -1, which still shows the panel on its current tab.
        show(page == first ? 0 : page == "cfg" ? 1 : -1);
    };
    APPUI_RegisterChildForm(kind, factory);
}
