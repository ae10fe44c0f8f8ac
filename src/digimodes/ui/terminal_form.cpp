/*
 * Runs the window of a digimode terminal, one form for each of up to four channels, between the
 * user and the modem engine. Timer1Timer is the heart: every 100 ms it takes over changed
 * settings, drives the channel, draws the scope, drains received characters into the receive
 * window and serves a pending command. Transmit text travels from the edit through FeedTxText to
 * the channel's ring or, in Hell mode, to a drawn strip. Settings and modem state sit in global
 * arrays indexed by channel_ and shared with the sound thread, so InitForChannel must run before
 * the form is first shown.
 */
#include "digimodes/ui/terminal_form.h"

#include <atomic>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/splash_screen.h"
#include "app/ui/child_windows.h"
#include "config/data_folders.h"
#include "config/digimode_settings.h"
#include "config/user_config.h"
#include "digimodes/char_codes.h"
#include "digimodes/char_rings.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/digimode_hooks.h"
#include "digimodes/mode_plugin.h"
#include "digimodes/terminal_requests.h"
#include "digimodes/tuning_scope.h"
#include "digimodes/ui/terminal_dialog.h"
#include "digimodes/ui/terminal_squelch_panel.h"
#include "display/display_layout.h"
#include "dsp/time_base.h"
#include "engine/node_rates.h"
#include "platform/instance_info.h"
#include "references/time_signal_decoder.h"
#include "script/interpreter_context.h"
#include "script/statements.h"
#include "util/image_files.h"

// Filled by InitForChannel and emptied by the form's destructor; a null entry means the channel
// has no form at present.
TTerminalForm* TerminalForms[4] = {};
// Points to a dialog on ShowConfigDialog's stack and is non-null only while that function runs,
// which is also how a second dialog is refused.
TTerminalDialog* TerminalDialog = nullptr;

namespace {

// Appends one entry's code-page text with each CR LF as a single line break, as the window
// wants it. Collected as bytes: a string object per received character cost more than the
// window's own insertion of the whole batch.
void AppendWithoutCarriageReturns(std::string* pending, std::string_view text)
{
    // "A\r\nB" becomes "A\nB", while a CR without a following LF is kept. Each call sees only its
    // own text, so a CR at the very end is kept too.
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') continue;
        pending->push_back(text[k]);
    }
}

// Long received lines break at the window's edge, or not at all. "Not at all" turns off the
// breaks at words and leaves the window laying out at its width: QTextEdit::NoWrap looks the
// same but lays every insertion out at once, which made a hidden terminal's receive output
// dozens of times slower than the insertion itself.
void ApplyLineBreaks(QTextEdit* edit, bool breakLines)
{
    edit->setLineWrapMode(QTextEdit::WidgetWidth);
    // SaveWindowPosition reads this word wrap mode back to store AutoLineBreak, so the mode of the
    // window is the working copy of that setting.
    edit->setWordWrapMode(breakLines ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
}

// Also the amount by which the timer code counts down its own delays, so changing the period keeps
// those delays right only while both use this constant.
constexpr int kIntervalMs = 100;
// Bytes decoded in one pass of the event loop. A larger slice decodes faster but makes Escape and
// repainting wait longer.
constexpr int kRawSliceBytes = 4096;
// The Hell strip's width: several seconds of columns ahead of the modulator, scrolled by the
// window's scroll box.
constexpr int kHellStripWidth = 1024;

// Red sits in the lowest byte, the reverse of the order in a style sheet: 0x0000FF gives
// "#ff0000".
QString Bgr(uint32_t c)
{
    return QString::asprintf("#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Blocks the edits' and check boxes' change handlers while the terminal writes them itself.
class C_Guard {
  public:
    // A counter rather than a flag, because guards nest: ShowConfigDialog holds one while
    // RefreshFrequencyControls takes another, and the handlers must stay blocked until the outer
    // one ends.
    explicit C_Guard(int& counter) : counter_(counter) { ++counter_; }
    ~C_Guard() { --counter_; }
    C_Guard(const C_Guard&) = delete;
    C_Guard& operator=(const C_Guard&) = delete;

  private:
    int& counter_;
};

// Relative names are data files.
std::string InDataFolder(const std::string& name)
{
    // An empty name stays empty and an absolute path is kept. Otherwise the name is appended
    // directly to the folder, with no separator added here.
    if (name.empty() || name[0] == '/') return name;
    return CFG_GetDataSubfolder("") + name;
}

// The form's own target: the channel's ring, or in Hell mode the strip.
class C_FormTarget : public C_TermChannelTarget {
  public:
    // Made on the stack by FeedTxText for a single feed. It borrows the form and doesn't own it.
    C_FormTarget(int channel, TTerminalForm* form) : C_TermChannelTarget(channel), form_(form) {}
    bool IsTxBufferFullOrAlmostFull() override { return form_->IsTxBufferFullOrAlmostFull(); }
    bool PutTxChar(int character) override { return form_->PutTxChar(character); }
    void InsertImage(const std::string& fileName) override { form_->InsertHellImage(fileName); }
    void SetInverse(bool inverse) override { form_->SetHellInverse(inverse); }

  private:
    TTerminalForm* form_;
};

}  // namespace

// Builds a form that isn't tied to its channel yet. The menu and button handlers read channel_
// when they run, not when they are connected, so InitForChannel can follow later; the timer starts
// only in showEvent.
TTerminalForm::TTerminalForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("TerminalForm");
    BuildControls();
    BuildMenus();
    Timer1 = new QTimer(this);
    Timer1->setInterval(kIntervalMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    resize(720, 480);
}

// Clears the form's own entry in TerminalForms, so that the factory in TERMINALUI_Install makes a
// new form instead of returning a deleted one.
TTerminalForm::~TTerminalForm()
{
    StopLogging();
    for (auto*& form : TerminalForms) {
        if (form == this) form = nullptr;
    }
}

// Creates the controls and lays them out; their Qt parents own them, and the members are plain
// pointers. Plain widgets such as labels have no click signal, so their mouse presses reach the
// form through the event filters installed here.
void TTerminalForm::BuildControls()
{
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    MainMenu = new QMenuBar(this);
    top->setMenuBar(MainMenu);

    auto* upper = new QHBoxLayout;
    Grp_Tuning = new QGroupBox("Tuning && Control", this);
    auto* tuning = new QGridLayout(Grp_Tuning);
    Img_TuningScope = new QLabel(Grp_Tuning);
    Img_TuningScope->setObjectName("Img_TuningScope");
    Img_TuningScope->setFixedSize(200, 100);
    Img_TuningScope->installEventFilter(this);
    tuning->addWidget(Img_TuningScope, 0, 0, 1, 4);
    // Adds one row: caption, edit and the two step buttons. The edit is a reference to the member
    // and is assigned here, while the click handlers copy rx because they outlive this call.
    auto addFreq = [&](int row, const char* caption, QLineEdit*& edit, const char* name, bool rx) {
        tuning->addWidget(new QLabel(caption, Grp_Tuning), row, 0);
        edit = new QLineEdit(Grp_Tuning);
        edit->setObjectName(name);
        edit->installEventFilter(this);
        tuning->addWidget(edit, row, 1);
        auto* up = new QPushButton("+", Grp_Tuning);
        auto* down = new QPushButton("-", Grp_Tuning);
        up->setObjectName(rx ? "Btn_FreqRxUp" : "Btn_FreqTxUp");
        down->setObjectName(rx ? "Btn_FreqRxDown" : "Btn_FreqTxDown");
        up->setFixedWidth(22);
        down->setFixedWidth(22);
        tuning->addWidget(up, row, 2);
        tuning->addWidget(down, row, 3);
        connect(up, &QPushButton::clicked, this, [this, rx] { rx ? Btn_FreqRxStep(1) : Btn_FreqTxStep(1); });
        connect(down, &QPushButton::clicked, this, [this, rx] { rx ? Btn_FreqRxStep(-1) : Btn_FreqTxStep(-1); });
    };
    addFreq(1, "RX", Ed_Fcenter_RX, "Ed_Fcenter_RX", true);
    addFreq(2, "TX", Ed_Fcenter_TX, "Ed_Fcenter_TX", false);
    // textChanged also fires when the program writes the text, which is why SetEditText and
    // RefreshFrequencyControls hold a C_Guard around setText.
    connect(Ed_Fcenter_RX, &QLineEdit::textChanged, this, [this] { Ed_Fcenter_RXChange(); });
    connect(Ed_Fcenter_TX, &QLineEdit::textChanged, this, [this] { Ed_Fcenter_TXChange(); });

    auto* panels = new QHBoxLayout;
    Pnl_Squelch = new TTermSquelchPanel(Grp_Tuning, [this](int y) { Pnl_SquelchMouseDown(y); });
    panels->addWidget(Pnl_Squelch);
    auto* right = new QVBoxLayout;
    Chk_AFC = new QCheckBox("AFC", Grp_Tuning);
    // clicked comes from the user alone, so the setChecked calls that mirror the record into the
    // box don't write back into it.
    connect(Chk_AFC, &QCheckBox::clicked, this, [this] { Chk_AFCClick(); });
    right->addWidget(Chk_AFC);
    Pnl_RxTxOff = new QWidget(Grp_Tuning);
    Pnl_RxTxOff->setObjectName("Pnl_RxTxOff");
    Pnl_RxTxOff->installEventFilter(this);
    auto* rxtx = new QHBoxLayout(Pnl_RxTxOff);
    rxtx->setContentsMargins(2, 2, 2, 2);
    Shp_RxTxLed = new QLabel(Pnl_RxTxOff);
    Shp_RxTxLed->setFixedSize(14, 14);
    Lab_RxTxInfo1 = new QLabel("Off", Pnl_RxTxOff);
    Lab_RxTxInfo2 = new QLabel("F9:RX", Pnl_RxTxOff);
    QFont bold = Lab_RxTxInfo1->font();
    bold.setBold(true);
    Lab_RxTxInfo1->setFont(bold);
    rxtx->addWidget(Shp_RxTxLed);
    rxtx->addWidget(Lab_RxTxInfo1);
    rxtx->addWidget(Lab_RxTxInfo2);
    // The lamp and both texts get the filter as well, so a press on them acts like one on the free
    // area of the panel.
    for (QWidget* w : {static_cast<QWidget*>(Shp_RxTxLed), static_cast<QWidget*>(Lab_RxTxInfo1),
                       static_cast<QWidget*>(Lab_RxTxInfo2)})
        w->installEventFilter(this);
    right->addWidget(Pnl_RxTxOff);
    Lab_Debug1 = new QLabel(Grp_Tuning);
    Lab_Debug2 = new QLabel(Grp_Tuning);
    Lab_SyncPos = new QLabel(Grp_Tuning);
    Lab_SyncJit = new QLabel(Grp_Tuning);
    for (QLabel* l : {Lab_Debug1, Lab_Debug2, Lab_SyncPos, Lab_SyncJit}) right->addWidget(l);
    // The modem's inner state numbers are for debugging only.
    Lab_Debug1->hide();
    Lab_Debug2->hide();
    right->addStretch(1);
    panels->addLayout(right);
    tuning->addLayout(panels, 3, 0, 1, 4);
    tuning->setRowStretch(4, 1);
    upper->addWidget(Grp_Tuning);

    Grp_Receive = new QGroupBox("Receive", this);
    auto* receive = new QVBoxLayout(Grp_Receive);
    RichEd_Receive = new QTextEdit(Grp_Receive);
    RichEd_Receive->setObjectName("RichEd_Receive");
    RichEd_Receive->setReadOnly(true);
    RichEd_Receive->setAcceptRichText(false);
    RichEd_Receive->installEventFilter(this);
    receive->addWidget(RichEd_Receive, 1);
    // The receive group never shrinks below 32 pixels, whatever the splitter or the window's size.
    Grp_Receive->setMinimumHeight(32);
    Chk_RxWindowPaused = new QCheckBox("pause output", Grp_Receive);
    connect(Chk_RxWindowPaused, &QCheckBox::clicked, this, [this] { Chk_RxWindowPausedClick(); });
    receive->addWidget(Chk_RxWindowPaused);
    upper->addWidget(Grp_Receive, 1);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    auto* upperWidget = new QWidget(splitter);
    upperWidget->setLayout(upper);
    upper->setContentsMargins(0, 0, 0, 0);
    Grp_Transmit = new QGroupBox("Transmit", splitter);
    auto* transmit = new QVBoxLayout(Grp_Transmit);
    RichEd_Transmit = new QTextEdit(Grp_Transmit);
    RichEd_Transmit->setObjectName("RichEd_Transmit");
    RichEd_Transmit->setAcceptRichText(false);
    RichEd_Transmit->installEventFilter(this);
    connect(RichEd_Transmit, &QTextEdit::textChanged, this, [this] { RichEd_TransmitChange(); });
    Lab_TxMsg = new QLabel(Grp_Transmit);
    Lab_TxMsg->setObjectName("Lab_TxMsg");
    transmit->addWidget(Lab_TxMsg);
    Scb_HellTxStrip = new QScrollArea(Grp_Transmit);
    Scb_HellTxStrip->setObjectName("Scb_HellTxStrip");
    Scb_HellTxStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Scb_HellTxStrip->setFrameShape(QFrame::NoFrame);
    // Created without a parent: the scroll area takes ownership with setWidget below.
    Img_HellTx = new QLabel;
    Img_HellTx->setObjectName("Img_HellTx");
    Img_HellTx->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label keeps its full width, whatever the window's size, and the scroll area shows a part
    // of it.
    Img_HellTx->setFixedSize(kHellStripWidth, TERM_HELL_MIN_HEIGHT);
    Scb_HellTxStrip->setWidget(Img_HellTx);
    transmit->addWidget(Scb_HellTxStrip);
    // Both Hell controls stay hidden until the timer step finds the channel in Hell mode.
    Lab_TxMsg->hide();
    Scb_HellTxStrip->hide();
    transmit->addWidget(RichEd_Transmit);
    splitter->addWidget(upperWidget);
    splitter->addWidget(Grp_Transmit);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    // The upper part with tuning and receive can't be dragged shut. The transmit group keeps Qt's
    // default.
    splitter->setCollapsible(0, false);
    top->addWidget(splitter, 1);

    Ed_Status = new QLineEdit(this);
    Ed_Status->setObjectName("Ed_Status");
    Ed_Status->setReadOnly(true);
    top->addWidget(Ed_Status);
}

// Texts, check marks and enabled states that depend on the record are refreshed on aboutToShow,
// because the record can change while the menu is closed, for example through a preset or the
// dialog.
void TTerminalForm::BuildMenus()
{
    Menu_File = MainMenu->addMenu("&File");
    Menu_File->addAction("&Load Tx Text", this, [this] {
        const QString name = QFileDialog::getOpenFileName(
            this, "Load text into Tx window",
            QString::fromStdString(InDataFolder(UConfig.TerminalForm[channel_].TxTextFilename)),
            "Text files (*.txt *.TXT)");
        if (!name.isEmpty()) LoadTxText(name);
    });
    Menu_File->addAction("&Save Rx Text", this, [this] {
        const QString name = QFileDialog::getSaveFileName(
            this, "Save text from Rx window",
            QString::fromStdString(InDataFolder(UConfig.TerminalForm[channel_].RxTextFilename)),
            "Text files (*.txt *.TXT)");
        if (!name.isEmpty()) SaveRxText(name);
    });
    MI_StartStopLogging = Menu_File->addAction("Start logging decoder output", this, [this] { MI_StartStopLoggingClick(); });
    Menu_File->addAction("&Decode 'raw bits' from ASCII file", this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, "Decode RAW BITS from ASCII file",
                                                          QString::fromStdString(CFG_GetDataSubfolder("")),
                                                          "Text files (*.txt *.TXT)");
        if (!name.isEmpty()) DecodeRawBitFile(name);
    });
    Menu_File->addSeparator();
    Menu_File->addAction("&Close Terminal", this, [this] { Menu_CloseClick(); });
    connect(Menu_File, &QMenu::aboutToShow, this, [this] {
        MI_StartStopLogging->setText(IsLogging() ? QString("Stop logging (%1)").arg(QString::fromLatin1(
                                                       DigiModeSettings[channel_].DecoderLogfile))
                                                 : QString("Start logging decoder output"));
    });

    QMenu* edit = MainMenu->addMenu("&Edit");
    edit->addAction("Clear TX buffer", this, [this] { ClearTxBufferClick(); });
    edit->addAction("Set TX position to cursor", this, [this] { SetTxPosToCursorClick(); });
    edit->addAction("Clear RX text window", this, [this] { RichEd_Receive->clear(); });

    QMenu* mode = MainMenu->addMenu("&Mode");
    mode->addAction("&Receive", this, [this] { MI_RcvClick(); });
    mode->addAction("&Transmit", this, [this] { MI_TxClick(); });
    mode->addAction("Send &unmodulated test tone at TX frequency", this, [this] { MI_SendTestToneClick(); });
    mode->addAction("&Stop", this, [this] { MI_StopClick(); });
    MI_BeaconMode = mode->addAction("Beacon Mode (endless repeat text in TX window)", this, [this] { MI_BeaconModeClick(); });
    MI_BeaconMode->setCheckable(true);
    // Qt toggles the mark by itself at a click while MI_BeaconModeClick flips the setting. Setting
    // the mark from the record at each opening keeps the two from drifting apart.
    connect(mode, &QMenu::aboutToShow, this,
            [this] { MI_BeaconMode->setChecked(DigiModeSettings[channel_].BeaconMode != 0); });

    QMenu* settings = MainMenu->addMenu("&Settings");
    settings->addAction("Select predefined mode", this, [this] { ShowConfigDialog(1); });
    settings->addAction("Digimode Configuration...", this, [this] { ShowConfigDialog(2); });
    settings->addAction("Advanced settings / Output format", this, [this] { ShowConfigDialog(3); });
    settings->addAction("RX / TX switching options", this, [this] { ShowConfigDialog(4); });
    settings->addAction("Decoder-specific settings...", this, [this] { ShowConfigDialog(6); });
    settings->addAction("Select HELL font", this, [this] { SelectHellFontClick(); });
    BuildSourceMenus(settings);
    QMenu* clone = settings->addMenu("Clone these settings for");
    // The form's own channel is greyed out at each opening, and CloneSettingsTo rejects it once
    // more.
    for (int t = 0; t < 4; ++t) {
        QAction* a = clone->addAction(QString("Terminal #%1").arg(t + 1), this, [this, t] { CloneSettingsTo(t); });
        connect(settings, &QMenu::aboutToShow, a, [this, a, t] { a->setEnabled(t != channel_); });
    }

    QMenu* scope = MainMenu->addMenu("&Tuning scope");
    QAction* stopped = scope->addAction("Enabled");
    stopped->setCheckable(true);
    // The mark is the inverse of ScopeStopped: flag 0 shows "Enabled" with a mark, any other value
    // "Stopped" without one.
    connect(scope, &QMenu::aboutToShow, this, [this, stopped] {
        const bool isStopped = DigiModeVars[channel_].Modem.ScopeStopped != 0;
        stopped->setText(isStopped ? "Stopped" : "Enabled");
        stopped->setChecked(!isStopped);
    });
    // Flips the flag itself and ignores the action's new check state, so the result doesn't depend
    // on how fresh the mark was.
    connect(stopped, &QAction::triggered, this, [this] {
        int32_t& s = DigiModeVars[channel_].Modem.ScopeStopped;
        s = s != 0 ? 0 : 1;
    });
    scope->addAction("More tuning scope settings ...", this, [this] { ShowConfigDialog(5); });
    BuildHelpMenu();
    BuildScopePopup();
}

// Binds the form to its channel and resets all that is remembered from display or timer to values
// that differ from real ones, so that the first timer steps bring every part of the display up to
// date.
void TTerminalForm::InitForChannel(int channel)
{
    SplashScreen_SetText(nullptr, "creating digimode terminal");
    // The channel indexes arrays of four entries throughout the form, so it is forced into range:
    // -1 becomes 0 and 7 becomes 3.
    channel_ = std::clamp(channel, 0, 3);
    RestoreWindowPosition();
    // F1 on the three groups opens their help pages.
    Grp_Tuning->setProperty("helpContext", 1310);
    Grp_Transmit->setProperty("helpContext", 1320);
    Grp_Receive->setProperty("helpContext", 1330);
    // Lets AutoSwitch2Tx work from the start, before a key has been pressed in the transmit
    // window.
    typed_ = true;
    TerminalSettingsChanged[channel_].store(0);
    TerminalPendingCommand[channel_].clear();
    // The idle state is shown as 0 or 1, so -1 can't match and the first ShowStateDisplay is sure
    // to draw.
    shownState_ = shownIdle_ = -1;
    countdowns_ = T_TermCountdowns{};
    // Zero differs from a running node's rate, so the first timer step calls DIGIMODE_SetMode for
    // the channel.
    lastSampleRate_ = 0;
    lastOperMode_ = -1;
    shownStatusCount_ = -1;
    lineBreakCountdown_ = 0;
    C_EdgeNotice& notice = TERM_TxCharTakenNotice(channel_);
    // A notice left from before is dropped first, otherwise the new notifier would fire at once.
    notice.Clear();
    // A second call for the same form must not leave two notifiers feeding the text. Without a
    // valid descriptor none is made, and txNotifier_ stays null.
    delete txNotifier_;
    txNotifier_ = nullptr;
    if (notice.Fd() >= 0) {
        txNotifier_ = new QSocketNotifier(notice.Fd(), QSocketNotifier::Read, this);
        connect(txNotifier_, &QSocketNotifier::activated, this, [this] { OnTxCharTaken(); });
    }
    // From here on ApplyHellFontToTerminal finds the form; showEvent relies on that entry.
    TerminalForms[channel_] = this;
    SplashScreen_SetText(nullptr, "created digimode terminal");
}

void TTerminalForm::OnTxCharTaken()
{
    // Clear first, then feed. A character taken during the feed raises the notice again and is
    // served next, while clearing afterwards would swallow it. Without clearing, the notifier
    // would fire endlessly, since the descriptor stays readable.
    TERM_TxCharTakenNotice(channel_).Clear();
    FeedTxText();
}

// Copies the present layout into the user configuration, from which RestoreWindowPosition rebuilds
// it.
void TTerminalForm::SaveWindowPosition()
{
    T_TerminalWindowConfig& c = UConfig.TerminalForm[channel_];
    // The geometry of a hidden, minimised or maximised window isn't the user's normal one, so the
    // values stored earlier are kept in those states.
    if (isVisible() && !isMinimized() && !isMaximized()) {
        c.Position.Left = geometry().left();
        c.Position.Top = geometry().top();
        c.Position.Width = width();
        c.Position.Height = height();
        c.TuWidth = Grp_Tuning->width();
        c.TuHeight = Img_TuningScope->height();
        c.TxHeight = Grp_Transmit->height();
    }
    // Stored in any window state, because the wrap mode doesn't depend on the geometry.
    c.AutoLineBreak = RichEd_Receive->wordWrapMode() != QTextOption::NoWrap ? 1 : 0;
}

void TTerminalForm::RestoreWindowPlace()
{
    const T_TerminalWindowConfig& c = UConfig.TerminalForm[channel_];
    // Each coordinate is judged by itself. A stored -5 is accepted and passed on to the clamping,
    // but anything below -19 is ignored and the window keeps its present value.
    int32_t left = c.Position.Left < -19 ? geometry().left() : c.Position.Left;
    int32_t topY = c.Position.Top < -19 ? geometry().top() : c.Position.Top;
    CFG_ClampPointToScreen(&left, &topY);
    // The stored place is the client area's (as saved): move() would place the frame there and
    // let the window creep by its frame at every close and show.
    setGeometry(left, topY, width(), height());
}

void TTerminalForm::RestoreWindowPosition()
{
    T_TerminalWindowConfig& c = UConfig.TerminalForm[channel_];
    RestoreWindowPlace();
    // Sizes at or below these small limits, such as the zeros of an empty record, leave the
    // layout's own sizes in place.
    if (c.Position.Width > 10 && c.Position.Height > 10) resize(c.Position.Width, c.Position.Height);
    if (c.TuWidth > 20) Grp_Tuning->setFixedWidth(c.TuWidth);
    if (c.TuHeight > 20) Img_TuningScope->setFixedHeight(c.TuHeight);
    // Leaves at least 32 pixels for the transmit group and for the part above it. In a window 480
    // high a stored 600 becomes 448, and a stored 20 becomes 32. It uses height(), so the window
    // must have been resized before.
    if (c.TxHeight > 8) Grp_Transmit->resize(Grp_Transmit->width(), std::max(32, std::min(c.TxHeight, height() - 32)));
    ApplyLineBreaks(RichEd_Receive, c.AutoLineBreak != 0);
}

// The first showing also does the set-up that needs the controls' sizes, such as the scope image
// and the Hell strip. Spontaneous events come from the window system, for instance when a
// minimised window returns, and don't move the window.
void TTerminalForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A terminal shown again comes back at its stored place (a settings file loaded meanwhile
    // may have moved it).
    if (!event->spontaneous()) RestoreWindowPlace();
    if (!initialised_) {
        if (!DIGIMODE_Initialised.load()) DIGIMODE_Init();
        scope_ = QImage(Img_TuningScope->size(), QImage::Format_RGB32);
        scope_.fill(Qt::black);
        Img_TuningScope->setPixmap(QPixmap::fromImage(scope_));
        hell_.Resize(Img_HellTx->width(), Img_HellTx->height());
        hell_.Clear();
        // Only a starting font: the Hell font settings of the channel's record are applied right
        // after it.
        QFont font("Courier New");
        font.setPixelSize(8);
        hell_.SetFont(font);
        // Finds this form through TerminalForms. It also raises TerminalSettingsChanged, which
        // ApplyChannelSettings lowers again in the next step.
        ApplyHellFontToTerminal(channel_);
        ApplyChannelSettings();
        initialised_ = true;
    }
    DigiModeSettings[channel_].Active = 1;
    const t_DigM_Vars& v = DigiModeVars[channel_];
    // Starts receiving only if the channel is off in one of these three respects. A channel
    // already running, perhaps transmitting, is left alone when its window appears again.
    if (v.Modem.TxState == 0 || v.Params.RequestedRxTxMode == 0 || v.Params.RxTxMode == 0) {
        DIGIMODE_SetRxTx(channel_, DIGIM_RXTX_RECEIVE);
    }
    RefreshFrequencyControls();
    RefreshCaption();
    // closeEvent leaves the timer running, so a hidden terminal goes on with its steps; starting a
    // running timer merely restarts its interval.
    Timer1->start();
}

void TTerminalForm::closeEvent(QCloseEvent* event)
{
    StopLogging();
    // Must come before the window is hidden, because SaveWindowPosition stores the geometry of a
    // visible window only.
    SaveWindowPosition();
    // Switching off through the engine stops the modulator and releases the PTT; zeroing the
    // modes by hand would leave it sending behind the hidden window.
    DIGIMODE_SetRxTx(channel_, DIGIM_RXTX_OFF);
    DigiModeVars[channel_].Params.RequestedRxTxMode = DIGIM_RXTX_OFF;
    // The frequency scale marks the channel's tuning while its terminal is open.
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    QWidget::closeEvent(event);
}

// Clears Active in addition to closing. Closing by the window's own button leaves the flag as it
// was.
void TTerminalForm::Menu_CloseClick()
{
    DigiModeSettings[channel_].Active = 0;
    close();
}

void TTerminalForm::keyPressEvent(QKeyEvent* event)
{
    // Only sets a flag, and the next RawBitSlice ends the decoding. While a text edit has the
    // focus, eventFilter sees the key first and does the same.
    if (event->key() == Qt::Key_Escape && rawFile_ != nullptr) {
        rawAbort_ = true;
        return;
    }
    QWidget::keyPressEvent(event);
}

// Gathers the events of controls that have no suitable signal. Returning true consumes the event,
// so the control itself doesn't see it.
bool TTerminalForm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && rawFile_ != nullptr) {
            rawAbort_ = true;
            return true;
        }
        // Runs before the edit handles the key, so a backspace is counted while the text still has
        // its old length. The key then goes on to the edit as usual.
        if (watched == RichEd_Transmit) RichEd_TransmitKeyDown(key->key());
    } else if (type == QEvent::MouseButtonPress) {
        if (watched == Pnl_RxTxOff || watched == Lab_RxTxInfo1 || watched == Lab_RxTxInfo2 || watched == Shp_RxTxLed) {
            Pnl_RxTxOffClick();
            return true;
        }
        // The right button opens the popup menu, and any other button opens the scope page of the
        // settings dialog.
        if (watched == Img_TuningScope) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                Pop_TuningScope->popup(mouse->globalPosition().toPoint());
            } else {
                ShowConfigDialog(5);
            }
            return true;
        }
    } else if (type == QEvent::MouseButtonDblClick && (watched == Ed_Fcenter_RX || watched == Ed_Fcenter_TX)) {
        ShowConfigDialog(2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Timer step ----

void TTerminalForm::Timer1Timer()
{
    t_DigM_Settings& s = DigiModeSettings[channel_];
    t_DigM_Vars& v = DigiModeVars[channel_];
    // The flag may be raised from outside the form's own handlers, as ApplyHellFontToTerminal
    // does; the change is picked up here at the next tick.
    if (TerminalSettingsChanged[channel_].load() != 0) {
        ApplyChannelSettings();
        RefreshFrequencyControls();
        TerminalRefreshRequest[channel_].store(1);
        TerminalSettingsChanged[channel_].store(0);
    }
    // exchange reads and clears in one step, so a request raised just afterwards stays set for the
    // next tick.
    if (TerminalRefreshRequest[channel_].exchange(0) != 0) RefreshCaption();
    // The modem depends on the sample rate of its source, so a changed rate sets the mode anew
    // even if the mode itself is the same.
    const int rate = static_cast<int>(SOUND_GetNodeSampleRate(s.DemodSource1));
    if (rate != lastSampleRate_) {
        DIGIMODE_SetMode(channel_, s.OperMode);
        lastSampleRate_ = rate;
    }
    if (s.OperMode != lastOperMode_) {
        lastOperMode_ = s.OperMode;
        Scb_HellTxStrip->setVisible(s.OperMode == DIGIM_OPMODE_HELL);
        Lab_TxMsg->setVisible(s.OperMode == DIGIM_OPMODE_HELL);
    }
    DIGIMODE_OnTimer(channel_);
    UpdateSquelchDisplay();
    const bool slow = TERM_SlowTick(countdowns_, kIntervalMs);
    DrawScopeIfDue();
    ShowStatusIfChanged();
    if (slow) {
        Lab_Debug1->setText(QString("state=%1").arg(v.Modem.TxState));
        Lab_Debug2->setText(QString("reqst=%1").arg(v.Params.RequestedRxTxMode));
        Lab_SyncPos->setText(QString("SyncPhase=%1%").arg(v.Modem.SyncPhase));
        Lab_SyncJit->setText(QString("SyncJitter=%1%").arg(v.Modem.SyncJitter));
    }
    // SwitchDelay counts in seconds, so each tick takes 0.1 off. It may end slightly below zero,
    // which the test treats like zero.
    if (v.SwitchDelay > 0) v.SwitchDelay -= kIntervalMs * 0.001;
    const bool idle = DIGIMODE_IsTxIdle(channel_);
    // Switches to transmit by itself if there is something to send: either the channel isn't idle,
    // or the cursor stands beyond the sent text, as with Position 12 and the cursor at 15. typed_
    // is false after a stop by the panel, which keeps leftover text from switching the transmitter
    // on again. Only the request is set here.
    if (s.AutoSwitch2Tx != 0 && typed_ &&
        (!idle || RichEd_Transmit->textCursor().position() > tx_.Position) && v.Params.RxTxMode != DIGIM_RXTX_TRANSMIT) {
        v.Params.RequestedRxTxMode = DIGIM_RXTX_TRANSMIT;
    }
    ShowStateDisplay(slow);
    // While paused, the characters stay in the channel's ring. DecodeRawBitFile uses the pause to
    // leave the draining to RawBitSlice.
    if (!Chk_RxWindowPaused->isChecked()) ServeReceiveOutput();
    ServePendingCommand();
    // For a while after the user has tuned, the modem's value isn't written back, or it would
    // overwrite the edit during typing.
    if (slow && countdowns_.FreqHoldOff == 0) {
        const double f = ModemRxFrequency();
        if (f != shownRxFreq_) {
            SetEditText(Ed_Fcenter_RX, TERM_FormatFloat(f, "###0.00##"));
            shownRxFreq_ = f;
        }
    }
    // Small differences don't rewrite the text: with 1000 shown, 1000.4 leaves the edit alone and
    // 1001 replaces it.
    if (std::fabs(s.fc_tx - shownTxFreq_) > 0.5) {
        SetEditText(Ed_Fcenter_TX, TERM_FormatFloat(s.fc_tx, "###0.0###"));
        shownTxFreq_ = s.fc_tx;
    }
}

void TTerminalForm::SetEditText(QLineEdit* edit, const std::string& text)
{
    // Without the guard, the rounded text would come back through the change handler and retune
    // the channel.
    C_Guard guard(updateGuard_);
    edit->setText(QString::fromStdString(text));
}

void TTerminalForm::ShowStatus(const QString& text)
{
    Ed_Status->setText(text);
}

void TTerminalForm::ShowStatusIfChanged()
{
    const t_DigM_ModemBuffer& m = DigiModeVars[channel_].Modem;
    // Compares the modem's change counter instead of the text, so the same message posted twice is
    // shown again after the user interface has overwritten it.
    if (m.StatusChanges == shownStatusCount_) return;
    shownStatusCount_ = m.StatusChanges;
    char text[256];
    std::memcpy(text, m.StatusText, sizeof text - 1);
    // Terminated here, so the conversion stays inside the buffer whatever the source holds.
    text[sizeof text - 1] = '\0';
    ShowStatus(QString::fromLatin1(text));
}

// Claims the scope data, draws it and gives it back. Claim and release are each passed the
// channel's lock, but the drawing between them doesn't hold it here, so a slow drawing doesn't
// keep the sound thread waiting on it.
void TTerminalForm::DrawScopeIfDue()
{
    if (!TERM_ScopeDue(countdowns_)) return;
    t_DigM_Vars& v = DigiModeVars[channel_];
    t_DigM_Settings& s = DigiModeSettings[channel_];
    const int type = TERM_ClaimScope(v.Modem, v.Lock);
    if (type == 0) {
        // Nothing was ready to draw. With the countdown at zero the claim is tried again at the
        // next tick instead of after a full interval.
        countdowns_.Scope = 0;
        return;
    }
    if (scope_.size() != Img_TuningScope->size()) scope_ = QImage(Img_TuningScope->size(), QImage::Format_RGB32);
    TERM_DrawScopeImage(scope_, type, v.Modem, s, SOUND_GetCalibratedNodeSampleRate(s.DemodSource1));
    // Each successful claim must reach this release, so don't add a return between the two.
    TERM_ReleaseScope(v.Modem, v.Lock);
    Img_TuningScope->setPixmap(QPixmap::fromImage(scope_));
    countdowns_.Scope = TERM_ScopeReload(s.ScopeUpdateTime, kIntervalMs);
}

void TTerminalForm::ShowStateDisplay(bool slowTick)
{
    const int state = DigiModeVars[channel_].Modem.TxState;
    const int idle = DIGIMODE_IsTxIdle(channel_) ? 1 : 0;
    // A slow tick passes even without a change, because the view also depends on the blink
    // countdown.
    if (state == shownState_ && idle == shownIdle_ && !slowTick) return;
    shownState_ = state;
    shownIdle_ = idle;
    const T_TermStateView view = TERM_StateView(state, idle != 0, countdowns_.Blink);
    Lab_RxTxInfo1->setText(QString::fromStdString(view.Info1));
    // A null Info2 means that the second text stays as it is.
    if (view.Info2 != nullptr) Lab_RxTxInfo2->setText(view.Info2);
    // Setting a style sheet is costly, so it is done only for a new colour. The test for an empty
    // sheet forces the first setting, even if the colour happens to equal the initial shownLed_.
    if (view.Led != shownLed_ || Shp_RxTxLed->styleSheet().isEmpty()) {
        shownLed_ = view.Led;
        Shp_RxTxLed->setStyleSheet("background-color: " + Bgr(view.Led) + "; border-radius: 7px;");
    }
}

void TTerminalForm::ServeReceiveOutput()
{
    const t_DigM_Settings& s = DigiModeSettings[channel_];
    DrainRxRing();
    if (UConfig.DCF77Active > 0) {
        // At most 20 decoded characters per tick, so a long backlog can't hold up the window. An
        // 'm' is preceded by a line break and so begins a new line.
        for (int i = 0; i < 20; ++i) {
            const char c = DCF77_ReadDecodedChar();
            if (c == 0) break;
            if (c == 'm') ShowRxChar(13);
            ShowRxChar(static_cast<unsigned char>(c));
            lineBreakCountdown_ = s.LinefeedAfterPause;
        }
    }
    // Each shown character reloads the countdown. With LinefeedAfterPause at 300 the step that
    // showed it leaves 200, the next 100, and the third reaches 0 and breaks the line. After that
    // nothing follows until another character arrives, so a long pause gives a single break.
    if (s.LinefeedAfterPause > 0 && lineBreakCountdown_ > 0) {
        lineBreakCountdown_ -= kIntervalMs;
        if (lineBreakCountdown_ <= 0) ShowRxChar(13);
    }
}

// Runs a command found in the transmit text, or otherwise keeps the Hell columns flowing. Called
// once per timer step.
void TTerminalForm::ServePendingCommand()
{
    std::string& command = TerminalPendingCommand[channel_];
    const t_DigM_Vars& v = DigiModeVars[channel_];
    if (!command.empty()) {
        // The command waits until the text before it has left the transmitter, so that a change of
        // mode or frequency doesn't hit characters still being sent.
        if (!DIGIMODE_IsTxIdle(channel_)) return;
        const std::string line = command;
        // Copied and cleared before it runs, because the feed below stores the next command of the
        // text in the same string.
        command.clear();
        T_CLI_Context* context = CLI_GetContext(10, line.c_str());
        CLI_ExecuteLine(context);
        CLI_ReleaseContext(context);
        // Goes on with the text behind the command.
        FeedTxText();
    } else if ((v.Params.RxTxMode == DIGIM_RXTX_TRANSMIT || v.Params.RequestedRxTxMode == DIGIM_RXTX_TRANSMIT) &&
               DigiModeSettings[channel_].OperMode == DIGIM_OPMODE_HELL) {
        SendHellColumns();
    }
}

// ---- Settings, caption, frequencies ----

void TTerminalForm::RefreshCaption()
{
    setWindowTitle(QString::fromLatin1(
        TERM_BuildCaption(InstanceInfo.InstanceNr, channel_, DigiModeSettings[channel_]).c_str()));
}

// The sound thread changes this value while it runs, so reading and writing go through the
// channel's lock, held just for the copy.
double TTerminalForm::ModemRxFrequency()
{
    t_DigM_Vars& v = DigiModeVars[channel_];
    std::lock_guard lock(v.Lock);
    return v.Modem.RxFrequency;
}

void TTerminalForm::SetModemRxFrequency(double frequency)
{
    t_DigM_Vars& v = DigiModeVars[channel_];
    std::lock_guard lock(v.Lock);
    v.Modem.RxFrequency = frequency;
}

// Writes both edits together with shownRxFreq_ and shownTxFreq_, so the next timer step sees no
// difference and doesn't write them again.
void TTerminalForm::RefreshFrequencyControls()
{
    C_Guard guard(updateGuard_);
    const t_DigM_Settings& s = DigiModeSettings[channel_];
    shownRxFreq_ = ModemRxFrequency();
    Ed_Fcenter_RX->setText(QString::fromStdString(TERM_FormatFloat(shownRxFreq_, "###0.00##")));
    shownTxFreq_ = s.fc_tx;
    Ed_Fcenter_TX->setText(QString::fromStdString(TERM_FormatFloat(shownTxFreq_, "###0.00##")));
    Chk_AFC->setChecked(s.use_afc != 0);
}

// Takes the record over into the modem and the display. The modem starts again at the record's RX
// frequency, so any offset it had tuned to since is dropped.
void TTerminalForm::ApplyChannelSettings()
{
    t_DigM_Vars& v = DigiModeVars[channel_];
    const t_DigM_Settings& s = DigiModeSettings[channel_];
    {
        std::lock_guard lock(v.Lock);
        v.Params.RxFrequency = s.fc_rx;
        v.Modem.RxFrequency = s.fc_rx;
    }
    if (v.DllLoaded.load()) ShowDigimodeDLLStatus();
    // The Hell font may have changed with the settings (a preset, a loaded settings file).
    ApplyHellFont();
    SetHellStripHeight(-1);
    TerminalSettingsChanged[channel_].store(0);
    // The modem is told the scope's size in pixels, so these two must follow every change of the
    // label's size.
    v.Modem.ScopeWidth = Img_TuningScope->width();
    v.Modem.ScopeHeight = Img_TuningScope->height();
    RefreshCaption();
}

// Goes through the normal receive path, so the lines also appear in a running log. A missing text
// is shown as an empty entry.
void TTerminalForm::ShowDigimodeDLLStatus()
{
    ShowRxString("\r>------- Digimode DLL Info --------\r");
    if (!DigiModeVars[channel_].DllLoaded.load()) {
        ShowRxString("> No digimode DLL loaded.\r");
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const char* text = DIGIMODE_GetDLLParamString(channel_, i);
        ShowRxString((std::string("> ") + (text != nullptr ? text : "") + "\r").c_str());
    }
}

void TTerminalForm::CloneSettingsTo(int target)
{
    if (target < 0 || target > 3 || target == channel_) return;
    {
        // The sound thread's modems read the target's record: copy it under that channel's lock.
        std::lock_guard lock(DigiModeVars[target].Lock);
        DigiModeSettings[target] = DigiModeSettings[channel_];
    }
    // Done after the block has released the lock. The target is set to its mode again because the
    // modems must follow the copied record.
    DIGIMODE_SetMode(target, DigiModeSettings[target].OperMode);
    if (DIGIMODE_Hooks.ShowWindow != nullptr) DIGIMODE_Hooks.ShowWindow(14 + target);
}

void TTerminalForm::Btn_FreqRxStep(int sign)
{
    t_DigM_Settings& s = DigiModeSettings[channel_];
    countdowns_.FreqHoldOff = 10;
    // Steps from the modem's present frequency, which may differ from the record's: at 1512 with a
    // step of 10 the result is 1522, even if fc_rx still says 1500. The result then goes to the
    // record, the modem and the engine alike.
    s.fc_rx = ModemRxFrequency() + sign * s.fc_stepwidth;
    SetModemRxFrequency(s.fc_rx);
    DIGIMODE_SetRxFrequency(channel_, static_cast<float>(s.fc_rx));
    RefreshFrequencyControls();
}

void TTerminalForm::Btn_FreqTxStep(int sign)
{
    t_DigM_Settings& s = DigiModeSettings[channel_];
    // The transmit frequency has no separate value in the modem to start from, so the step is
    // added to the record.
    s.fc_tx += sign * s.fc_stepwidth;
    DIGIMODE_SetTxFrequency(channel_, static_cast<float>(s.fc_tx));
    RefreshFrequencyControls();
}

// Runs at every keystroke, so partly typed numbers are tuned to as well. The edit isn't rewritten
// with the result, which would disturb the typing.
void TTerminalForm::Ed_Fcenter_RXChange()
{
    if (updateGuard_ > 0) return;
    t_DigM_Settings& s = DigiModeSettings[channel_];
    const QByteArray text = Ed_Fcenter_RX->text().toLatin1();
    double x = CLI_EvalNumericText(6, text.constData(), ModemRxFrequency());
    x = DIGIMODE_HookToBaseband(x);
    // Remembering the value as shown keeps the timer step from reformatting what the user is
    // typing.
    s.fc_rx = shownRxFreq_ = x;
    SetModemRxFrequency(x);
    DIGIMODE_SetRxFrequency(channel_, static_cast<float>(s.fc_rx));
    countdowns_.FreqHoldOff = 10;
}

void TTerminalForm::Ed_Fcenter_TXChange()
{
    if (updateGuard_ > 0) return;
    t_DigM_Settings& s = DigiModeSettings[channel_];
    const QByteArray text = Ed_Fcenter_TX->text().toLatin1();
    double x = CLI_EvalNumericText(6, text.constData(), s.fc_tx);
    x = DIGIMODE_HookToBaseband(x);
    // Same reason as for RX: the timer compares fc_tx with shownTxFreq_ and would otherwise
    // replace the user's text.
    s.fc_tx = shownTxFreq_ = x;
    DIGIMODE_SetTxFrequency(channel_, static_cast<float>(x));
}

void TTerminalForm::Chk_AFCClick()
{
    if (updateGuard_ > 0) return;
    DigiModeSettings[channel_].use_afc = Chk_AFC->isChecked() ? 1 : 0;
}

void TTerminalForm::UpdateSquelchDisplay()
{
    C_Guard guard(updateGuard_);
    // The sound thread's detector updates the quality while we read it.
    const int level = std::atomic_ref<int32_t>(DigiModeVars[channel_].Modem.Quality).load(std::memory_order_relaxed);
    const int threshold = DigiModeSettings[channel_].squelch_thrsh;
    // The panel is touched only if one of the two numbers has changed, and the tool tip only for a
    // new threshold.
    if (level != shownSquelchLevel_ || threshold != shownSquelchThreshold_) {
        shownSquelchLevel_ = level;
        if (threshold != shownSquelchThreshold_) {
            Pnl_Squelch->setToolTip(QString("RX squelch: %1%").arg(threshold));
        }
        shownSquelchThreshold_ = threshold;
        Pnl_Squelch->SetLevels(level, threshold);
    }
}

void TTerminalForm::Pnl_SquelchMouseDown(int y)
{
    int32_t threshold = 0;
    // A click that gives no valid threshold leaves the setting alone. The panel itself follows at
    // the next timer step through UpdateSquelchDisplay.
    if (TERM_SquelchFromClick(Pnl_Squelch->height(), y, &threshold)) {
        DigiModeSettings[channel_].squelch_thrsh = threshold;
    }
}

// ---- RX / TX switching ----

void TTerminalForm::Pnl_RxTxOffClick()
{
    DigiModeSettings[channel_].Active = 1;
    switch (TERM_PanelAction(DigiModeVars[channel_].Modem.TxState)) {
    case E_TermPanelAction::SwitchToRx: DIGIMODE_SetRxTx(channel_, DIGIM_RXTX_RECEIVE); break;
    case E_TermPanelAction::StartTx:
        StartTransmitting();
        typed_ = true;
        break;
    case E_TermPanelAction::StopWhileTx:
        // Otherwise AutoSwitch2Tx would request transmitting again for the text still waiting.
        typed_ = false;
        if (!stopArmed_) {
            DIGIMODE_ResetModems(channel_);
            stopArmed_ = true;
        } else {
            DIGIMODE_SetRxTx(channel_, DIGIM_RXTX_RECEIVE);
            stopArmed_ = false;
        }
        break;
    }
}

// Fills the buffers before switching, so the transmitter finds characters at once. A command left
// over from an earlier transmission is dropped first, and the two-step stop begins anew.
void TTerminalForm::StartTransmitting()
{
    TerminalPendingCommand[channel_].clear();
    FeedTxText();
    if (HellMode()) SendHellColumns();
    DIGIMODE_SetRxTx(channel_, DIGIM_RXTX_TRANSMIT);
    stopArmed_ = false;
}

void TTerminalForm::MI_RcvClick()
{
    t_DigM_Vars& v = DigiModeVars[channel_];
    DigiModeSettings[channel_].Active = 1;
    v.TestTone.store(0);
    v.RawFileDecoding.store(0);
    // The first choice of Receive resets the modems and places a request; choosing it again while
    // the request stands switches at once.
    if (v.Params.RequestedRxTxMode == DIGIM_RXTX_RECEIVE) {
        DIGIMODE_SetRxTx(channel_, DIGIM_RXTX_RECEIVE);
    } else {
        DIGIMODE_ResetModems(channel_);
        v.Params.RequestedRxTxMode = DIGIM_RXTX_RECEIVE;
    }
}

void TTerminalForm::MI_TxClick()
{
    DigiModeSettings[channel_].Active = 1;
    DigiModeVars[channel_].TestTone.store(0);
    StartTransmitting();
}

void TTerminalForm::MI_SendTestToneClick()
{
    DigiModeSettings[channel_].Active = 1;
    // Set before switching, so the transmitter comes up with the tone. MI_TxClick, MI_RcvClick and
    // MI_StopClick clear it again.
    DigiModeVars[channel_].TestTone.store(1);
    DIGIMODE_SetRxTx(channel_, DIGIM_RXTX_TRANSMIT);
}

void TTerminalForm::MI_StopClick()
{
    DigiModeVars[channel_].TestTone.store(0);
    DIGIMODE_SetRxTx(channel_, DIGIM_RXTX_OFF);
    DigiModeSettings[channel_].Active = 0;
    // With the state at zero, the next showEvent starts receiving again.
    DigiModeVars[channel_].Modem.TxState = 0;
}

void TTerminalForm::MI_BeaconModeClick()
{
    int32_t& b = DigiModeSettings[channel_].BeaconMode;
    b = b != 0 ? 0 : 1;
}

// ---- Transmit ----

bool TTerminalForm::HellMode() const
{
    return DigiModeSettings[channel_].OperMode == DIGIM_OPMODE_HELL;
}

// Returns whether the character was taken. In Hell mode it is drawn into the strip, otherwise it
// goes to the channel's ring if there is room.
bool TTerminalForm::PutTxChar(int character)
{
    if (HellMode()) {
        // A backspace takes the last character off the strip. It returns false although the work
        // is done, so false doesn't always mean that the strip is full.
        if (character == 8) {
            UndoHellChar();
            return false;
        }
        const bool drawn = hell_.PutChar(character, DigiModeSettings[channel_].HellFontCutTop);
        if (drawn) ShowHellStrip();
        return drawn;
    }
    if (DIGIMODE_IsTxBufferFull(channel_)) return false;
    DIGIMODE_PutTxChar(channel_, character);
    return true;
}

bool TTerminalForm::IsTxBufferFullOrAlmostFull()
{
    if (HellMode()) return hell_.IsFullOrAlmostFull();
    return DIGIMODE_IsTxBufferAlmostFull(channel_);
}

void TTerminalForm::ClearTxBuffers()
{
    // Pending backspaces belong to characters that are now thrown away. tx_.Position isn't
    // changed, so the place reached in the window's text remains.
    tx_.PendingBackspaces = 0;
    SetHellStripHeight(-1);
    ClearHellStrip();
    DIGIMODE_ClearTxBuffer(channel_);
}

// ---- Hell strip ----

void TTerminalForm::ShowHellStrip()
{
    Img_HellTx->setPixmap(QPixmap::fromImage(hell_.Image()));
}

void TTerminalForm::SendHellColumns()
{
    if (hell_.SendColumns(channel_) > 0) ShowHellStrip();
}

void TTerminalForm::SetHellStripHeight(int minimum)
{
    const int h = hell_.SetHeight(minimum);
    Lab_TxMsg->setText(QString("h=%1").arg(h));
    // Leaves room for the strip, a margin of 4 and the scroll bar: with h at 40 and a bar of 15
    // the area is 59 high.
    Scb_HellTxStrip->setFixedHeight(h + 4 + Scb_HellTxStrip->horizontalScrollBar()->sizeHint().height());
    Img_HellTx->setFixedSize(kHellStripWidth, h);
    // The image must have the label's size, so it is resized together with it and shown again.
    hell_.Resize(Img_HellTx->width(), h);
    ShowHellStrip();
}

void TTerminalForm::ClearHellStrip()
{
    hell_.Clear();
    // A count left from before would keep the channel from ever counting as idle.
    hell_.PublishPending(channel_);
    ShowHellStrip();
}

void TTerminalForm::EraseHellArea(int x1, int y1, int y2, int x2)
{
    hell_.EraseArea(x1, y1, y2, x2);
    ShowHellStrip();
}

bool TTerminalForm::InsertHellImage(const std::string& fileName)
{
    QImage picture;
    const std::string path = InDataFolder(fileName);
    if (IMG_LoadBitmap(path.c_str(), &picture) == 0) {
        ShowStatus(QString::fromLocal8Bit(IMG_StatusText));
        return false;
    }
    // Tested before the height changes, so a strip without free columns stays as it was.
    if (hell_.PendingColumns() >= hell_.Image().width()) return false;
    // The picture's height is passed as the minimum, so the strip has its new height before the
    // picture is drawn into it.
    SetHellStripHeight(picture.height());
    const bool inserted = hell_.InsertImage(picture);
    ShowHellStrip();
    return inserted;
}

void TTerminalForm::UndoHellChar()
{
    hell_.UndoChar();
    // The number of waiting columns counts for the channel's idle state, so it is published after
    // the undo.
    hell_.PublishPending(channel_);
    ShowHellStrip();
}

void TTerminalForm::SetHellInverse(bool inverse)
{
    hell_.SetInverse(inverse);
}

void TTerminalForm::ApplyHellFont()
{
    hell_.ApplyFontSettings(DigiModeSettings[channel_]);
}

void TTerminalForm::SelectHellFontClick()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, hell_.Font(), this, "Select HELL font");
    if (!ok) return;
    hell_.SetFont(font);
    // Stored in the record too, because ApplyHellFont takes the font from there the next time
    // settings are applied.
    hell_.StoreFontSettings(DigiModeSettings[channel_]);
    SetHellStripHeight(-1);
}

void ApplyHellFontToTerminal(int channel)
{
    if (channel < 0 || channel > 3 || TerminalForms[channel] == nullptr) return;
    TerminalForms[channel]->ApplyHellFont();
    // The font is set at once; the rest, such as the strip's height, follows when the timer step
    // sees the flag.
    TerminalSettingsChanged[channel].store(1);
}

// Gives the window's text with exactly one byte per position, so that positions in tx_ and cursor
// positions in the edit mean the same place.
std::string TTerminalForm::TxTextLatin1() const
{
    const QString text = RichEd_Transmit->toPlainText();
    // Starts as question marks, which remain wherever a character lies outside Latin-1: "Hi", a
    // line break and a euro sign give "Hi\r?".
    std::string out(static_cast<size_t>(text.size()), '?');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A line break goes as a carriage return: one character per position of the window.
        if (c == u'\n' || c == 0x2029) {
            out[static_cast<size_t>(i)] = '\r';
        } else if (c < 256) {
            out[static_cast<size_t>(i)] = static_cast<char>(c);
        }
    }
    return out;
}

// Hands over as much unsent text as the target takes and stores a command found in it for
// ServePendingCommand. What was handed over turns red; after a restart the whole text goes back to
// black. Returns the count reported by the feeder.
int TTerminalForm::FeedTxText()
{
    tx_.Text = TxTextLatin1();
    C_FormTarget target(channel_, this);
    const T_TermFeedResult r =
        TERM_FeedTxText(tx_, target, TerminalPendingCommand[channel_], DigiModeSettings[channel_].BeaconMode != 0);
    if (r.Restarted) {
        RecolourTxText();
    } else if (r.SentTo > r.SentFrom) {
        ColourTx(r.SentFrom, r.SentTo, true);
    }
    return r.Count;
}

// Colours the positions from "from" up to but not including "to": 3 and 5 colour two characters.
// It uses a cursor of its own, so the user's cursor and selection stay put.
void TTerminalForm::ColourTx(int from, int to, bool red)
{
    // Qt reports a change of format as textChanged too; without the guard RichEd_TransmitChange
    // would run for every colouring.
    C_Guard guard(updateGuard_);
    QTextCursor cursor(RichEd_Transmit->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setForeground(red ? QColor(Qt::red) : QColor(Qt::black));
    cursor.mergeCharFormat(format);
}

void TTerminalForm::RecolourTxText()
{
    const int end = static_cast<int>(RichEd_Transmit->toPlainText().size());
    ColourTx(0, end, false);
}

void TTerminalForm::RichEd_TransmitKeyDown(int key)
{
    typed_ = true;
    if (key == Qt::Key_Backspace) {
        // Passes the length before the key takes effect, as the edit hasn't handled it yet.
        TERM_TxBackspaceKey(tx_, static_cast<int32_t>(RichEd_Transmit->toPlainText().size()));
    }
}

void TTerminalForm::RichEd_TransmitChange()
{
    if (updateGuard_ > 0) return;
    // Only brings the bookkeeping in line with the new text; handing characters over is left to
    // FeedTxText.
    TERM_TxTextChanged(tx_, TxTextLatin1());
    // What is typed after the sent (red) part is black.
    const int end = static_cast<int>(tx_.Text.size());
    if (end > tx_.Position) ColourTx(tx_.Position, end, false);
    QTextCharFormat black;
    black.setForeground(QColor(Qt::black));
    C_Guard guard(updateGuard_);
    // Sets the colour for the next typed character, which would otherwise take on the red of the
    // sent text before it.
    RichEd_Transmit->mergeCurrentCharFormat(black);
}

void TTerminalForm::ClearTxBufferClick()
{
    RecolourTxText();
    ClearTxBuffers();
}

void TTerminalForm::SetTxPosToCursorClick()
{
    // Backspaces counted at the old position make no sense at the new one.
    tx_.PendingBackspaces = 0;
    tx_.Position = RichEd_Transmit->textCursor().position();
    RecolourTxText();
}

void TTerminalForm::LoadTxText(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowStatus(QString("Cannot open %1: %2").arg(fileName, file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    // Remembered once the file has opened, as the starting point of the next file dialog. A name
    // too long for the field is cut.
    std::snprintf(UConfig.TerminalForm[channel_].TxTextFilename, sizeof UConfig.TerminalForm[channel_].TxTextFilename,
                  "%s", fileName.toLocal8Bit().constData());
    // CR LF becomes one line break, in keeping with one byte per position. No guard is held, so
    // the change handler runs and tx_ learns of the new text.
    RichEd_Transmit->setPlainText(QString::fromLatin1(bytes).replace("\r\n", "\n"));
}

bool TTerminalForm::SaveRxText(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ShowStatus(QString("Cannot write %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    std::snprintf(UConfig.TerminalForm[channel_].RxTextFilename, sizeof UConfig.TerminalForm[channel_].RxTextFilename,
                  "%s", fileName.toLocal8Bit().constData());
    // The window holds plain LF breaks, and the file gets CR LF. The result is true only if the
    // file took every byte.
    QByteArray text = RichEd_Receive->toPlainText().toLatin1();
    text.replace("\n", "\r\n");
    return file.write(text) == text.size();
}

// ---- Receive ----

void TTerminalForm::DrainRxRing()
{
    const t_DigM_Settings& s = DigiModeSettings[channel_];
    const bool translate = s.ChrDisplayMode == 3 && UConfig.DCF77Active != 0;
    // One locked read for the whole drain: the sound thread's writers wait on the same lock.
    int32_t entries[TERM_RX_MAX_PER_DRAIN];
    const int count = DIGIMODE_GetRxChars(channel_, entries, TERM_RX_MAX_PER_DRAIN);
    int taken = 0;
    // Above zero, AppendRxText collects instead of inserting. A counter, so that batches may nest.
    ++rxBatch_;
    for (int i = 0; i < count; ++i) {
        const int entry = entries[i];
        ++taken;
        if (translate) {
            // In this mode the ring's bytes aren't shown but go to the time signal decoder, whose
            // translated text is read back below.
            if (entry >= 0) DCF77_TranslateTelegramByte(entry, 0, 0);
            // taken counts entries and shown characters together: after the first entry it is 1,
            // so at most 19 characters follow in this drain.
            for (int c; taken < 20 && (c = DCF77_ReadTranslatedChar()) >= 0; ++taken) ShowRxChar(c);
        } else if (entry > 0) {
            ShowRxChar(entry);
            lineBreakCountdown_ = s.LinefeedAfterPause;
        }
    }
    if (--rxBatch_ == 0) FlushRxText();
    // Keeps the start of the lines in view, since following the cursor may scroll to the right.
    if (taken > 0) RichEd_Receive->horizontalScrollBar()->setValue(0);
}

void TTerminalForm::ShowRxChar(int code)
{
    const t_DigM_Settings& s = DigiModeSettings[channel_];
    // Short path for characters that need no formatting; a negative result sends the code through
    // the full display rules below.
    const int plain = TERM_RxPlainByte(code, s);
    if (plain >= 0) {
        lastRxCharacter_ = plain;
        const char c = static_cast<char>(plain);
        AppendRxText(std::string_view(&c, 1), false);
        return;
    }
    // Only the time stamp shows the clock; reading it for every character cost the drain more
    // than the window's own insertion.
    const double now = code == TERM_RX_TIME_STAMP ? TIM_GetCurrentUnixTime() : 0.0;
    const T_TermRxShow show = TERM_RxShow(code, s, now, lastRxCharacter_);
    // The flags are stripped before remembering, so a red 'A' is kept as 65. A positive code
    // outside 1 to 255, such as one for a time stamp, is remembered as 0. This comes after
    // TERM_RxShow, which needs the previous character.
    const int character = code & ~(TERM_RX_FLAG_PARITY | TERM_RX_FLAG_RED);
    if (character > 0 && character <= 255) {
        lastRxCharacter_ = character;
    } else if (code > 0) {
        lastRxCharacter_ = 0;
    }
    switch (show.Action) {
    case E_TermRxAction::Nothing: return;
    case E_TermRxAction::Clear:
        // Collected text must go as well, or the next flush would bring back characters from
        // before the clearing.
        pendingRx_.clear();
        RichEd_Receive->clear();
        return;
    case E_TermRxAction::Backspace: {
        // The character to delete may still be waiting in pendingRx_, so it has to reach the
        // window first.
        FlushRxText();
        QTextDocument* doc = RichEd_Receive->document();
        // characterCount includes the closing paragraph mark of the document, hence the -1.
        if (doc->characterCount() - 1 > 1) {
            QTextCursor cursor(doc);
            cursor.movePosition(QTextCursor::End);
            cursor.deletePreviousChar();
        }
        return;
    }
    case E_TermRxAction::Text: break;
    }
    AppendRxText(show.Text, show.Red);
}

void TTerminalForm::AppendRxText(std::string_view text, bool red)
{
    // The log gets the text as it came, before carriage returns are dropped and whether or not it
    // is inserted yet.
    if (log_.IsOpen()) {
        std::string error;
        if (!log_.Write(std::string(text), &error)) {
            ShowStatus(QString("Logging stopped: %1").arg(QString::fromLocal8Bit(error.c_str())));
        }
    }
    // Runs of one colour are collected and inserted at once: every insertion lays out the
    // paragraph again, which character by character costs time in the length of the line.
    if (red != pendingRxRed_) FlushRxText();
    pendingRxRed_ = red;
    AppendWithoutCarriageReturns(&pendingRx_, text);
    // Outside a batch the text appears at once.
    if (rxBatch_ == 0) FlushRxText();
}

void TTerminalForm::FlushRxText()
{
    if (pendingRx_.empty()) return;
    QTextDocument* doc = RichEd_Receive->document();
    // A separate cursor at the end, so that a selection made by the user isn't replaced by the new
    // text.
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(pendingRxRed_ ? QColor(Qt::red) : QColor(Qt::black));
    cursor.insertText(QString::fromLatin1(pendingRx_.data(), static_cast<qsizetype>(pendingRx_.size())), format);
    pendingRx_.clear();
    // Cuts the oldest text back to the smaller size in one go, so trimming isn't needed at every
    // insertion. If the limits were 100 and 80, a text of 101 would lose its first 21 characters.
    if (doc->characterCount() - 1 > TERM_RX_MAX_TEXT) {
        QTextCursor cut(doc);
        cut.setPosition(0);
        cut.setPosition(doc->characterCount() - 1 - TERM_RX_KEEP_TEXT, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        cursor.movePosition(QTextCursor::End);
    }
    // Makes the window follow the end of the text.
    RichEd_Receive->setTextCursor(cursor);
}

void TTerminalForm::ShowRxString(const char* text)
{
    // Collects the whole string, so it is laid out once and not for each character.
    ++rxBatch_;
    for (const char* p = text; *p != '\0'; ++p) ShowRxChar(static_cast<unsigned char>(*p));
    --rxBatch_;
    if (rxBatch_ == 0) FlushRxText();
}

bool TTerminalForm::StartLogging(const std::string& fileName)
{
    t_DigM_Settings& s = DigiModeSettings[channel_];
    // The name goes into the record first and the path is built from that copy, so a name cut to
    // the field's size is also the one opened.
    std::snprintf(s.DecoderLogfile, sizeof s.DecoderLogfile, "%s", fileName.c_str());
    const std::string path = TERM_LogFilePath(s.DecoderLogfile, CFG_GetDataSubfolder(""), TIM_GetSystemUnixTime());
    std::string error;
    return log_.Open(path, &error);
}

void TTerminalForm::StopLogging()
{
    log_.Close();
}

void TTerminalForm::MI_StartStopLoggingClick()
{
    if (IsLogging()) {
        StopLogging();
        return;
    }
    const QString name = QFileDialog::getSaveFileName(
        this, "Start logging decoder output",
        QString::fromStdString(CFG_GetDataSubfolder("logfiles") + DigiModeSettings[channel_].DecoderLogfile),
        "Text files (*.txt *.TXT)", nullptr, QFileDialog::DontConfirmOverwrite);
    if (!name.isEmpty()) StartLogging(name.toLocal8Bit().toStdString());
}

void TTerminalForm::Chk_RxWindowPausedClick()
{
    Grp_Receive->setTitle(Chk_RxWindowPaused->isChecked() ? "Receive [OUTPUT PAUSED]" : "Receive");
}

// ---- Raw bits ----

void TTerminalForm::DecodeRawBitFile(const QString& fileName)
{
    if (rawFile_ != nullptr) return;
    std::snprintf(UConfig.TerminalForm[channel_].RxTextFilename, sizeof UConfig.TerminalForm[channel_].RxTextFilename,
                  "%s", fileName.toLocal8Bit().constData());
    // The pause keeps the timer step from draining the ring, which RawBitSlice does itself.
    // setChecked doesn't emit clicked, so the handler is called by hand to change the title.
    Chk_RxWindowPaused->setChecked(true);
    Chk_RxWindowPausedClick();
    RichEd_Receive->clear();
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly)) {
        ShowRxString("\r(File error)\r");
        return;
    }
    DigiModeVars[channel_].RawFileDecoding.store(1);
    rawFile_ = std::move(file);
    rawReader_ = C_RawBitReader{};
    rawAbort_ = false;
    // Tied to the form, so a pending slice is dropped if the form is destroyed.
    QTimer::singleShot(0, this, [this] { RawBitSlice(); });
}

void TTerminalForm::RawBitSlice()
{
    if (rawFile_ == nullptr) return;
    if (rawAbort_) {
        FinishRawBits(true);
        return;
    }
    char bytes[kRawSliceBytes];
    // Gives 0 at the end of the file and -1 on an error. In both cases the loop is skipped and the
    // decoding finishes below.
    const qint64 n = rawFile_->read(bytes, sizeof bytes);
    // The ring is emptied after every 256 bytes, which makes 16 times for a full slice, and once
    // more after the loop for the rest.
    for (qint64 i = 0; i < n; ++i) {
        const int symbol = rawReader_.Feed(static_cast<uint8_t>(bytes[i]));
        if (symbol != C_RawBitReader::kNone) DIGIMODE_PutRxBit(channel_, C_RawBitReader::SoftValue(symbol), 0.0, 0.0);
        // The ring holds a limited number of characters: show them before it can overflow.
        if ((i & 255) == 255) DrainRxRing();
    }
    DrainRxRing();
    ShowStatusIfChanged();
    if (n <= 0) {
        FinishRawBits(false);
        return;
    }
    // Returning to the event loop between slices lets Escape, repainting and the timer in.
    QTimer::singleShot(0, this, [this] { RawBitSlice(); });
}

void TTerminalForm::FinishRawBits(bool aborted)
{
    // With the file gone, Escape has its usual meaning again and another file can be started. The
    // output stays paused until the user unticks the box.
    rawFile_.reset();
    ShowRxString(aborted ? "\r(Aborted by User)\r" : "\r(File analysis finished)\r");
    DigiModeVars[channel_].RawFileDecoding.store(0);
}

// Runs the dialog modally on the given page. exec has its own event loop, so the timer step, and
// with it reception, goes on behind the open dialog.
void TTerminalForm::ShowConfigDialog(int page)
{
    t_DigM_Vars& v = DigiModeVars[channel_];
    const bool dllBefore = v.DllLoaded.load();
    // A copy, because the dialog overwrites the record. Together with dllBefore it tells whether a
    // library was newly loaded or exchanged, the only case in which its info is shown.
    const std::string dllNameBefore = DigiModeSettings[channel_].ModeDllName;
    if (TerminalDialog != nullptr) return;  // one at a time
    TTerminalDialog dialog(this);
    TerminalDialog = &dialog;
    dialog.SetChannel(channel_);
    dialog.SetFirstPage(page);
    QString caption = "Digimode Configuration";
    // The first instance and the first channel get no number: instance 1 with channel 2 gives
    // "Digimode Configuration [2] (3)".
    if (InstanceInfo.InstanceNr != 0) caption += QString(" [%1]").arg(InstanceInfo.InstanceNr + 1);
    if (channel_ > 0) caption += QString(" (%1)").arg(channel_ + 1);
    dialog.setWindowTitle(caption);
    if (dialog.exec() == QDialog::Accepted) {
        const t_DigM_Settings& s = DigiModeSettings[channel_];
        DIGIMODE_SetMode(channel_, s.OperMode);
        DIGIMODE_SetRxFrequency(channel_, static_cast<float>(DIGIMODE_HookToBaseband(s.fc_rx)));
        if (v.DllLoaded.load() && (!dllBefore || dllNameBefore != s.ModeDllName)) ShowDigimodeDLLStatus();
    }
    // Cleared before the dialog leaves the stack. The refresh below runs after Cancel too, since
    // Apply may already have changed the record.
    TerminalDialog = nullptr;
    C_Guard guard(updateGuard_);
    RefreshFrequencyControls();
    RefreshCaption();
    Chk_AFC->setChecked(DigiModeSettings[channel_].use_afc != 0);
    ApplyLineBreaks(RichEd_Receive, UConfig.TerminalForm[channel_].AutoLineBreak != 0);
}

// ---- Registration ----

void TERMINALUI_Install(QWidget* mainWindow)
{
    // Becomes null if the main window is destroyed, so a later Make passes no parent instead of a
    // dangling pointer.
    QPointer<QWidget> main = mainWindow;
    for (int channel = 0; channel < 4; ++channel) {
        T_ChildFormFactory factory;
        factory.Make = [main, channel] {
            // An existing form is returned again, which keeps it at one form per channel.
            if (TerminalForms[channel] != nullptr) return static_cast<QWidget*>(TerminalForms[channel]);
            auto* form = new TTerminalForm(main.data());
            form->setWindowFlag(Qt::Window);
            form->InitForChannel(channel);
            return static_cast<QWidget*>(form);
        };
        factory.Current = [channel] { return static_cast<QWidget*>(TerminalForms[channel]); };
        // The destructor clears the entry, so Current then returns null. Deleting a null entry
        // does nothing.
        factory.Destroy = [channel] { delete TerminalForms[channel]; };
        // Pages of the settings dialog by number ("1" the presets .. "6").
        factory.ShowPage = [](QWidget* w, const std::string& page, const std::string&) {
            // Text that isn't a number gives 0, which leaves the dialog on its page.
            static_cast<TTerminalForm*>(w)->ShowConfigDialog(std::atoi(page.c_str()));
        };
        // The position argument isn't used here or below, as the terminals keep their place in
        // UConfig.TerminalForm together with the sizes of their groups.
        factory.SavePosition = [](QWidget* w, T_WindowPosition*) { static_cast<TTerminalForm*>(w)->SaveWindowPosition(); };
        factory.RestorePosition = [](QWidget* w, const T_WindowPosition*) {
            static_cast<TTerminalForm*>(w)->RestoreWindowPosition();
        };
        APPUI_RegisterChildForm(static_cast<T_ChildForm>(CHILD_TERMINAL1 + channel), factory);
    }
}
