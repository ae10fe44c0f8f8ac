// The debug window: five pages, a popup menu and a 200-ms timer.
#include "util/ui/debug_form.h"

#include <atomic>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/rig_control.h"
#include "devices/rig_traffic_log.h"
#include "dsp/time_base.h"
#include "platform/clock.h"
#include "platform/instance_info.h"
#include "util/colour_conversion.h"
#include "util/debug_log.h"
#include "util/debug_window.h"
#include "util/error_history.h"
#include "util/help_launcher.h"

namespace {

// Tab index of each interface page number (the tabs run Debug, CPU Load, Misc, Error History,
// Comms, as ActivePage counts them).
constexpr int kTabOfPage[5] = {0, 3, 1, 2, 4};
// The inverse of kTabOfPage: page 1 sits on tab 3, and kPageOfTab[3] is 1. Both tables depend on
// the order of the addTab calls made by the constructor, so a moved tab means changing both.
constexpr int kPageOfTab[5] = {0, 2, 3, 1, 4};

// The order is that of the values: ShowCpuLoads writes loads[0] to loads[19] beside the first 20
// names, and the two display loads beside the last two.
const char* const kCpuRows[22] = {
    "Input Resampling",  "Input Decimation",  "Input Adder",        "Input Blackbox",     "Signal Generator",
    "Frequency Mixer",   "Custom Filter",     "Digimode Decoder",   "Digimode Encoder",   "FFT Mix+Decimate",
    "Wave Save Buffer",  "Output Blackbox",   "Output Adder",       "Output Resampling",  "Samplerate Calib",
    "Phase+Ampl Meters", "Stream out, client", "Stream out, server", "OpenWebRX,audio",   "OpenWebRX,spectrum",
    "FFT Calculation",   "Display Update"};

QPointer<TDebugForm> g_form;
// Parent for a window that is made later on demand, as set by DEBUGFORM_Install. If the owner is
// destroyed first, this turns null and a new window would have no parent.
QPointer<QWidget> g_owner;

// The constants have blue in the high byte and red in the low one: warnings are yellow, errors
// red, severe errors magenta. A level not listed here stays white.
QColor LevelColour(int level)
{
    uint32_t colour = 0xFFFFFF;
    if (level == DEBUG_LEVEL_WARNING) colour = 0x00FFFF;
    if (level == DEBUG_LEVEL_ERROR) colour = 0x0000FF;
    if (level == DEBUG_LEVEL_SEVERE) colour = 0xFF00FF;
    return QColor::fromRgb(UTL_ColorRefToQRgb(colour));
}

// A read-only edit with light text on black, as the coloured lines need.
template <typename Edit>
Edit* DarkEdit(const char* name, QWidget* parent)
{
    // Works for QTextEdit and QPlainTextEdit alike, since both offer the calls used here. With a
    // null parent the edit belongs to nobody until a page layout takes it in.
    auto* edit = new Edit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    // Nobody can undo in a read-only log, and the undo stack would keep every line ever shown
    // and everything cut from the top.
    edit->document()->setUndoRedoEnabled(false);
    edit->setLineWrapMode(Edit::NoWrap);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, Qt::white);
    edit->setPalette(palette);
    return edit;
}

void AppendLine(QTextEdit* edit, const QString& text, const QColor& colour)
{
    // Writes through a cursor of its own on the document, so the visible cursor, and with it a
    // selection made by the user, is not moved by the insertion itself.
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one empty block. The first line goes into that block; a new
    // block here would leave a blank line at the top.
    if (!edit->document()->isEmpty()) cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(colour);
    cursor.insertText(text, format);
}

// Groups the edits of one tick: the document is laid out once when the group ends, not after
// every line (each layout of a long log costs as much as the whole tick should).
class C_EditGroup {
public:
    // Edit blocks belong to the document, not to the cursor, so this also groups the changes that
    // AppendLine and TrimTop make through their own cursors while the object lives.
    explicit C_EditGroup(QTextEdit* edit) : cursor_(edit->document()) { cursor_.beginEditBlock(); }
    ~C_EditGroup() { cursor_.endEditBlock(); }
    // A copy would end the same edit block a second time and upset the document's nesting count.
    C_EditGroup(const C_EditGroup&) = delete;
    C_EditGroup& operator=(const C_EditGroup&) = delete;

private:
    QTextCursor cursor_;
};

// Removes lines from the top until at most `keep` remain.
void TrimTop(QTextEdit* edit, int keep)
{
    QTextDocument* document = edit->document();
    // One block is one line. With 1005 blocks and keep 1000 the excess is 5: the cursor selects
    // from the start to the beginning of the sixth line, and removing that leaves 1000.
    const int excess = document->blockCount() - keep;
    if (excess <= 0 || document->isEmpty()) return;
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
    cursor.removeSelectedText();
}

// The object name is more than a label for tests or styles: Timer1Timer finds most of these labels
// again by that name, so it must match the names that APP_DebugLabelTexts returns.
QLabel* AddLabel(QVBoxLayout* layout, const char* name)
{
    auto* label = new QLabel(QStringLiteral("-"));
    label->setObjectName(QString::fromLatin1(name));
    layout->addWidget(label);
    return label;
}

}  // namespace

TDebugForm::TDebugForm(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("DebugForm"));
    setProperty("helpContext", 2010);
    QString caption = QStringLiteral("Debugging Display");
    // The first instance has number 0 and gets no suffix; number 1 shows as " [2]".
    if (InstanceInfo.InstanceNr > 0) caption += QStringLiteral(" [%1]").arg(InstanceInfo.InstanceNr + 1);
    setWindowTitle(caption);
    resize(560, 420);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(pages_);
    // The pages must be added in this order (Debug, CPU Load, Misc, Error History, Comms), because
    // kTabOfPage and kPageOfTab rely on the resulting tab indexes.
    BuildDebugPage();
    BuildCpuPage();
    misc_ = DarkEdit<QPlainTextEdit>("RichEd_Misc", nullptr);
    misc_->setObjectName(QStringLiteral("RichEd_Misc"));
    auto* miscPage = new QWidget;
    miscPage->setObjectName(QStringLiteral("TS_Miscellaneous"));
    (new QVBoxLayout(miscPage))->addWidget(misc_);
    pages_->addTab(miscPage, QStringLiteral("Misc"));
    BuildErrorPage();
    BuildCommsPage();

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* onTop = menu.addAction(QStringLiteral("Stay on top"));
        onTop->setCheckable(true);
        // The check mark is set before the signal is connected, so that merely opening the menu
        // does not run the handler and change the window.
        onTop->setChecked((windowFlags() & Qt::WindowStaysOnTopHint) != 0);
        connect(onTop, &QAction::toggled, this, [this](bool on) {
            // Qt hides a visible window when its window flags change, so the show() below is
            // needed to bring it back.
            setWindowFlag(Qt::WindowStaysOnTopHint, on);
            UConfig.DebugForm.FormStyle = on ? 1 : 0;
            show();
        });
        connect(menu.addAction(QStringLiteral("Help")), &QAction::triggered, this, [this] {
            const int page = CurrentPage();
            HELP_ShowTopic(page == DEBUG_PAGE_ERROR_HISTORY ? 2015 : page == DEBUG_PAGE_COMMS ? 2017 : 2010);
        });
        connect(menu.addAction(QStringLiteral("Copy to clipboard")), &QAction::triggered, this,
                [this] { CopyToClipboard(); });
        // exec() returns after the menu has closed, so the menu and its actions can live on the
        // stack of this handler.
        menu.exec(mapToGlobal(at));
    });

    RestoreWindowPosition();
    // This setting holds a tab index, not an interface page number, because closeEvent stores
    // currentIndex(). It therefore goes straight to the tab widget without kTabOfPage; 3 opens
    // Error History. Values outside 0 to 4 leave the first tab in front.
    const int active = UConfig.DebugFormActivePage;
    if (active >= 0 && active < 5) pages_->setCurrentIndex(active);
    // Start of the first interval for the CPU loads; without it, the first division of load by
    // time would cover the wrong span.
    loadStamp_ = PLAT_GetMonotonicNanoseconds() * 1e-9;

    // Started last, when the widgets that the tick writes to exist. It runs from here on whether
    // the window is shown or not.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, &TDebugForm::Timer1Timer);
    timer_->start();
}

TDebugForm::~TDebugForm() = default;

void TDebugForm::BuildDebugPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Debug"));
    auto* column = new QVBoxLayout(page);
    outStatus_ = AddLabel(column, "Lab_OutStatus");
    inStatus_ = AddLabel(column, "Lab_InStatus");
    inStatus_->setToolTip(QStringLiteral("click to clear the input error"));
    // A QLabel has no click signal, so the form watches the label's events and eventFilter handles
    // the mouse release.
    inStatus_->installEventFilter(this);
    for (const char* name : {"Lab_AnalyserFftTime", "Lab_FilterFftTime", "Lab_ThreadLoops", "Lab_PaceSetter",
                             "Lab_TimingBreaks", "Lab_TimerFactor", "Lab_TimerOffset", "Lab_Allocd", "Lab_R_Errors",
                             "Lab_G_Errors", "Lab_LostBuffersIn", "Lab_LostBuffersOut", "Lab_SdrError"}) {
        AddLabel(column, name);
    }
    AddLabel(column, "Lab_GraphInfo");
    auto* testRow = new QHBoxLayout;
    auto* test = new QPushButton(QStringLiteral("Test"));
    test->setObjectName(QStringLiteral("Btn_Test"));
    testMode_ = new QLineEdit(QStringLiteral("0"));
    testMode_->setObjectName(QStringLiteral("Ed_TestMode"));
    testMode_->setMaximumWidth(60);
    testMode_->setToolTip(QStringLiteral("0/1: SDR-IQ test tone off/on, 2: sound thread sleeps 5 s, "
                                         "3: user interface blocked 5 s, 5..100: both frozen for that many seconds"));
    connect(test, &QPushButton::clicked, this, &TDebugForm::Btn_TestClick);
    testRow->addWidget(test);
    testRow->addWidget(testMode_);
    testRow->addStretch();
    column->addLayout(testRow);
    auto* useDebugger = new QCheckBox(QStringLiteral("use OutputDebugString( )"));
    useDebugger->setObjectName(QStringLiteral("Chk_UseOutputDebugString"));
    useDebugger->setToolTip(QStringLiteral("copy the debug output to standard error"));
    // Set before the connection is made, so that showing the present state does not write it back.
    useDebugger->setChecked(UseOutputDebugString.load() != 0);
    connect(useDebugger, &QCheckBox::toggled, this, [](bool on) { UseOutputDebugString = on ? 1 : 0; });
    column->addWidget(useDebugger);
    column->addStretch();
    pages_->addTab(page, QStringLiteral("Debug"));
}

void TDebugForm::BuildCpuPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Performance"));
    auto* column = new QVBoxLayout(page);
    // One row more than there are names; the last row stays blank.
    cpu_ = new QTableWidget(23, 2);
    cpu_->setObjectName(QStringLiteral("SG_CpuLoad"));
    cpu_->setHorizontalHeaderLabels({QStringLiteral("Thread/Job"), QStringLiteral("CPU Load (%)")});
    cpu_->verticalHeader()->hide();
    cpu_->verticalHeader()->setDefaultSectionSize(cpu_->fontMetrics().height() + 4);
    cpu_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cpu_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int row = 0; row < 23; ++row) {
        cpu_->setItem(row, 0, new QTableWidgetItem(row < 22 ? QString::fromLatin1(kCpuRows[row]) : QString()));
        // The cell is created here because ShowCpuLoads uses item(row, 1) without testing it for
        // null.
        cpu_->setItem(row, 1, new QTableWidgetItem());
    }
    column->addWidget(cpu_);
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(QStringLiteral("Total CPU Load:")));
    totalCpu_ = new QLineEdit;
    totalCpu_->setObjectName(QStringLiteral("Ed_TotalCpuLoad"));
    totalCpu_->setReadOnly(true);
    totalCpu_->setToolTip(QStringLiteral(
        "Sum of the above, assuming all threads run on a SINGLE CORE CPU (> 100 % possible on multi core systems)"));
    totalRow->addWidget(totalCpu_);
    column->addLayout(totalRow);
    pages_->addTab(page, QStringLiteral("CPU Load"));
}

void TDebugForm::BuildErrorPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_ErrorHistory"));
    page->setProperty("helpContext", 2015);
    auto* column = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    auto* erase = new QPushButton(QStringLiteral("Erase Error History"));
    erase->setObjectName(QStringLiteral("Btn_EraseErrorHistory"));
    pause_ = new QPushButton(QStringLiteral("Pause"));
    pause_->setObjectName(QStringLiteral("Btn_PauseErrorHistory"));
    autoOpen_ = new QCheckBox(QStringLiteral("auto-open"));
    autoOpen_->setObjectName(QStringLiteral("Chk_AutoOpenErrorWindow"));
    autoOpen_->setToolTip(QStringLiteral("automatically open this window when errors (not just warnings) occurr"));
    // No handler is connected to this box; closeEvent reads it and stores the choice.
    autoOpen_->setChecked(MConfig.AutoOpenErrorWindow != 0);
    auto* help = new QPushButton(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("Btn_HelpErrorHistory"));
    help->setFixedWidth(28);
    buttons->addWidget(erase);
    buttons->addWidget(pause_);
    buttons->addWidget(autoOpen_);
    buttons->addStretch();
    buttons->addWidget(help);
    column->addLayout(buttons);
    errors_ = DarkEdit<QTextEdit>("Ed_ErrorHistory", nullptr);
    column->addWidget(errors_);
    // Clears the text on display only. Entries not yet read from the history still appear at the
    // next tick.
    connect(erase, &QPushButton::clicked, errors_, &QTextEdit::clear);
    // While paused, Timer1Timer does not read the history at all, so new entries wait there and
    // are fetched after Continue.
    connect(pause_, &QPushButton::clicked, this, [this] { SetPaused(!paused_); });
    connect(help, &QPushButton::clicked, this, [] { HELP_ShowTopic(2015); });
    pages_->addTab(page, QStringLiteral("Error History"));
}

void TDebugForm::BuildCommsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_CommMsgs"));
    page->setProperty("helpContext", 2017);
    auto* column = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    showTraffic_ = new QCheckBox(QStringLiteral("Show CAT traffic"));
    showTraffic_->setObjectName(QStringLiteral("Chk_ShowCatTraffic"));
    showTraffic_->setChecked(true);
    // Forgets the read position and the last header: the next tick counts the entries afresh from
    // the log and writes a header line again before the first entry that calls for one.
    connect(showTraffic_, &QCheckBox::clicked, this, [this] {
        trafficIndex_ = -1;
        lastHeaderFlags_ = -1;
    });
    auto* clear = new QPushButton(QStringLiteral("CLR"));
    clear->setObjectName(QStringLiteral("Btn_ClearComms"));
    auto* report = new QPushButton(QStringLiteral("Get a report"));
    report->setObjectName(QStringLiteral("Btn_CommsReport"));
    row->addWidget(report);
    row->addWidget(showTraffic_);
    row->addStretch();
    row->addWidget(clear);
    column->addLayout(row);
    comms_ = DarkEdit<QTextEdit>("RichEd_Comms", nullptr);
    // Fixed-width characters let ShowNewTraffic work out how many fit in a line from the width of
    // a ten-character sample.
    comms_->setFont(QFont(QStringLiteral("Monospace")));
    column->addWidget(comms_);
    column->addLayout(BuildSuppressRow());
    connect(clear, &QPushButton::clicked, comms_, &QTextEdit::clear);
    connect(report, &QPushButton::clicked, this, &TDebugForm::Btn_CommsReportClick);
    pages_->addTab(page, QStringLiteral("Comms"));
}

QGridLayout* TDebugForm::BuildSuppressRow()
{
    // Set bits of the transceiver's traffic mask leave that traffic out of the log.
    static const struct {
        const char* Name;
        const char* Caption;
        int32_t Bit;
    } kBoxes[] = {{"Chk_SuppressWaveform", "waveform data", 0x8000},
                  {"Chk_SuppressEchoes", "CI-V echoes", 0x2},
                  {"Chk_SuppressUdpControl", "UDP 'Control' msgs", 0x20000},
                  {"Chk_SuppressUdpSerial", "UDP 'Serial' msgs", 0x40000},
                  {"Chk_SuppressUdpAudio", "UDP 'Audio' msgs", 0x80000},
                  {"Chk_SuppressIdle", " Idle-msgs && Co", 0x100000}};
    // Two rows of three, so that the boxes do not widen the window.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("suppress:")), 0, 0);
    // The mask is shared with other threads, so it is read and changed through atomic_ref here as
    // well.
    const int32_t mask = std::atomic_ref<int32_t>(RigControl.CATMonitorFlags).load();
    int cell = 0;
    for (const auto& box : kBoxes) {
        auto* check = new QCheckBox(QString::fromLatin1(box.Caption));
        check->setObjectName(QString::fromLatin1(box.Name));
        check->setChecked((mask & box.Bit) != 0);
        const int32_t bit = box.Bit;
        // Uses clicked, which setChecked does not emit, so only a user's action changes the mask.
        // fetch_or and fetch_and touch just this box's bit and keep changes made to other bits at
        // the same time.
        connect(check, &QCheckBox::clicked, this, [bit](bool on) {
            // The transceiver's workers read the mask; the setting keeps it for the next start.
            std::atomic_ref<int32_t> flags(RigControl.CATMonitorFlags);
            if (on) {
                flags.fetch_or(bit);
            } else {
                flags.fetch_and(~bit);
            }
            UConfig.CATMonitorFlags = flags.load();
        });
        // Column 0 holds the "suppress:" label, hence the 1: the fifth box (cell 4) lands in row
        // 1, column 2.
        grid->addWidget(check, cell / 3, 1 + cell % 3);
        ++cell;
    }
    grid->setColumnStretch(4, 1);
    return grid;
}

void TDebugForm::Btn_TestClick()
{
    bool number = false;
    const int mode = testMode_->text().trimmed().toInt(&number);
    // Text that is not a whole number counts as mode 0; blanks around a number are ignored, so " 3
    // " gives 3.
    APP_DebugRunTest(number ? mode : 0, blockUi_);
}

void TDebugForm::Btn_CommsReportClick()
{
    {
        // The inner scope ends the edit group before moveCursor runs, so the view scrolls to the
        // end of a document that is already laid out.
        const C_EditGroup group(comms_);
        for (const std::string& line : APP_DebugCommsReport(TIM_GetSystemUnixTime())) {
            AppendLine(comms_, QString::fromStdString(line), Qt::white);
        }
    }
    comms_->moveCursor(QTextCursor::End);
}

// Takes an interface page number and ignores one out of range, leaving the current tab. Page 1,
// the error history, selects tab 3.
void TDebugForm::SelectPage(int page)
{
    if (page >= 0 && page < 5) pages_->setCurrentIndex(kTabOfPage[page]);
}

// The interface page number of the current tab, or -1 when there is none, which matches no page in
// the comparisons made by the callers.
int TDebugForm::CurrentPage() const
{
    const int tab = pages_->currentIndex();
    return tab >= 0 && tab < 5 ? kPageOfTab[tab] : -1;
}

void TDebugForm::SetPaused(bool paused)
{
    paused_ = paused;
    pause_->setText(paused ? QStringLiteral("Continue") : QStringLiteral("Pause"));
}

// Runs every 200 ms. Device status and new errors are handled even while the window is hidden, so
// they are there when it opens; the costlier page contents are updated only for a visible window
// and its current page.
void TDebugForm::Timer1Timer()
{
    // Wraps from 32767 to 0. As 32768 is a multiple of 4, the rhythm of the Misc page continues
    // unbroken across the wrap.
    ticks_ = (ticks_ + 1) & 0x7FFF;
    std::string out;
    std::string in;
    APP_DebugCheckDeviceStatus(&shownDevice_, &out, &in);
    // An empty string means there is nothing new to show, and the label keeps its text.
    if (!out.empty()) outStatus_->setText(QString::fromStdString(out));
    if (!in.empty()) inStatus_->setText(QString::fromStdString(in));
    if (!paused_) ShowNewErrors();
    if (!isVisible()) return;

    const double now = PLAT_GetMonotonicNanoseconds() * 1e-9;
    // Five ticks or so make up one interval. After the window was hidden the interval is longer,
    // and ShowCpuLoads is given its true length.
    if (now - loadStamp_ >= 1.0) {
        ShowCpuLoads();
        // Must follow ShowCpuLoads, which computes the elapsed time from the old stamp; set
        // earlier, the interval would be almost zero.
        loadStamp_ = now;
    }
    switch (CurrentPage()) {
    case DEBUG_PAGE_DEBUG:
        for (const auto& [name, text] : APP_DebugLabelTexts()) {
            // A name without a matching label is skipped.
            if (auto* label = findChild<QLabel*>(QString::fromStdString(name))) label->setText(QString::fromStdString(text));
        }
        break;
    case DEBUG_PAGE_MISC:
        // Every fourth tick, that is every 800 ms, since the whole text is replaced each time.
        if (ticks_ % 4 == 2) misc_->setPlainText(QString::fromStdString(APP_DebugMiscReport()).remove(QLatin1Char('\r')));
        break;
    case DEBUG_PAGE_COMMS:
        if (showTraffic_->isChecked()) ShowNewTraffic();
        break;
    default:
        break;
    }
}

void TDebugForm::ShowNewErrors()
{
    bool added = false;
    {
        const C_EditGroup group(errors_);
        // Trims before reading, so the edit can hold more than kMaxErrorLines until the next
        // unpaused tick cuts it back.
        TrimTop(errors_, kMaxErrorLines);
        T_ErrorHistoryEntry entry{};
        // Each successful call delivers one entry; 0 means that none is left and ends the loop.
        while (DEBUG_ReadErrorHistory(&entry) != 0) {
            AppendLine(errors_, QString::fromUtf8(entry.sz511Text), LevelColour(entry.iLevel));
            added = true;
        }
    }
    // Scrolls only when a line was added. Doing it on every tick would pull the view away from
    // older lines being read and drop a selection made for copying.
    if (added) errors_->moveCursor(QTextCursor::End);
}

void TDebugForm::ShowCpuLoads()
{
    const double now = PLAT_GetMonotonicNanoseconds() * 1e-9;
    double loads[APP_DEBUG_JOBS];
    // Comes before the page test, so the loads are taken for every interval whichever page is in
    // front. The array must hold at least the 20 values read below.
    APP_DebugTakeCpuLoads(now - loadStamp_, loads);
    if (CurrentPage() != DEBUG_PAGE_CPU_LOAD) return;
    double total = 0.0;
    for (int row = 0; row < 20; ++row) {
        // Two decimals with a leading zero, so that the digits line up: 3.5 shows as "03.50 %".
        cpu_->item(row, 1)->setText(QString::asprintf("%05.2f %%", loads[row]));
        total += loads[row];
    }
    double spectrum = 0.0;
    double display = 0.0;
    // When no display loads are available, both rows keep their last text and are left out of the
    // total.
    if (APP_DebugDisplayLoads(&spectrum, &display)) {
        cpu_->item(20, 1)->setText(QString::asprintf("%05.2f %%", spectrum));
        cpu_->item(21, 1)->setText(QString::asprintf("%05.2f %%", display));
        total += spectrum + display;
    }
    totalCpu_->setText(QString::asprintf("%05.2f", total));
}

void TDebugForm::ShowNewTraffic()
{
    // A rough guess of 11 pixels per character, used when the measured sample is too narrow to be
    // plausible.
    int perLine = comms_->viewport()->width() / 11;
    const int sample = QFontMetrics(comms_->font()).horizontalAdvance(QStringLiteral("ABC4567890"));
    // Ten characters were measured, hence the factor 10. A viewport of 630 pixels and a sample of
    // 80 give 600 * 10 / 80 = 75 characters; the 30 pixels are kept as a margin.
    if (sample >= 60) perLine = (comms_->viewport()->width() - 30) * 10 / sample;
    // The upper limit keeps perLine + 1 at 509 or less, within the 512-byte buffers below.
    perLine = perLine < 40 ? 40 : (perLine > 508 ? 508 : perLine);

    const int write = RigCtrl_GetTrafficLogIndex(&RigControl, 0);
    // A negative index means that nothing was read yet, and the log itself tells the count.
    // Otherwise it is the distance in the ring: adding the size before the modulo keeps it
    // positive after a wrap, so write index 3 and read index size - 2 give 5.
    int unread = trafficIndex_ < 0 ? RigCtrl_GetTrafficLogIndex(&RigControl, -1)
                                   : (write - trafficIndex_ + RIGCTRL_TRAFFIC_LOG_SIZE) % RIGCTRL_TRAFFIC_LOG_SIZE;
    if (unread <= 0) return;
    // This number only decides how many old lines make room in advance; the loop below reads until
    // the log has no more.
    if (unread > 100) unread = 100;
    {
        const C_EditGroup group(comms_);
        TrimTop(comms_, kMaxTrafficLines - unread);

        char text[512];
        int flags = 0;
        uint32_t colour = 0;
        // The call gets the address of trafficIndex_, so the read position carries over to the
        // next tick.
        while (RigCtrl_TrafficLogEntryToText(&RigControl, &trafficIndex_, text, perLine + 1, &flags, &colour) != 0) {
            const bool kind = (flags & RIGCTRL_LOG_CATEGORY_MASK) != 0;
            // A header is due before the first categorised entry that is not plain text, and again
            // when such an entry differs from the last header in the network bit. The exclusive-or
            // leaves that bit set exactly when the two differ.
            if (kind && (flags & RIGCTRL_LOG_TEXT_ONLY) == 0 &&
                (lastHeaderFlags_ < 0 || ((flags ^ lastHeaderFlags_) & RIGCTRL_LOG_NETWORK) != 0)) {
                char header[512];
                RigCtrl_TrafficLogHeader(flags, header, perLine + 1);
                AppendLine(comms_, QString::fromUtf8(header), Qt::white);
                lastHeaderFlags_ = flags;
            }
            AppendLine(comms_, QString::fromUtf8(text), QColor::fromRgb(UTL_ColorRefToQRgb(colour)));
        }
        // Header lines and entries beyond the 100 allowed for above can exceed the limit, so the
        // exact cut is made here, still inside the group.
        TrimTop(comms_, kMaxTrafficLines);
    }
    comms_->moveCursor(QTextCursor::End);
}

// Copies the selection, or the whole text when nothing is selected. The Misc and Comms pages copy
// their own text; any other page copies the error history.
void TDebugForm::CopyToClipboard()
{
    QString text;
    const int page = CurrentPage();
    if (page == DEBUG_PAGE_MISC) {
        if (!misc_->textCursor().hasSelection()) misc_->selectAll();
        text = misc_->textCursor().selectedText();
    } else {
        QTextEdit* edit = page == DEBUG_PAGE_COMMS ? comms_ : errors_;
        if (!edit->textCursor().hasSelection()) edit->selectAll();
        text = edit->textCursor().selectedText();
    }
    // Qt separates the lines of a selection with U+2029 instead of a line feed, which other
    // programs may not show as a line end.
    QApplication::clipboard()->setText(text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

void TDebugForm::SaveWindowPosition()
{
    T_WindowPosition& position = UConfig.DebugForm;
    // A maximised or minimised window leaves the stored rectangle as it was, so the last normal
    // size is the one restored.
    if (!isMaximized() && !isMinimized()) {
        position.Left = x();
        position.Top = y();
        position.Width = width();
        position.Height = height();
    }
    position.Visible = isVisible() ? 1 : 0;
    position.FormStyle = (windowFlags() & Qt::WindowStaysOnTopHint) != 0 ? 1 : 0;
}

void TDebugForm::RestoreWindowPosition()
{
    // Works on a copy, so that fitting the rectangle does not alter the stored setting. A width or
    // height of 0 or less counts as no stored position, and the constructor's default size stays.
    T_WindowPosition position = UConfig.DebugForm;
    if (position.Width <= 0 || position.Height <= 0) return;
    const T_WindowPosition current{x(), y(), width(), height(), isVisible() ? 1 : 0, 0};
    CFG_ClampWindowRect(&position.Left, &position.Top, &position.Width, &position.Height, &current);
    setGeometry(position.Left, position.Top, position.Width, position.Height);
    if (position.FormStyle == 1) setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TDebugForm::closeEvent(QCloseEvent* event)
{
    SaveWindowPosition();
    // Must come after SaveWindowPosition, which stores Visible as 1 because the window is still
    // visible during its close event.
    UConfig.DebugForm.Visible = 0;
    UConfig.DebugFormActivePage = pages_->currentIndex();
    // Other threads read this flag when they log an error.
    std::atomic_ref<int32_t>(MConfig.AutoOpenErrorWindow).store(autoOpen_->isChecked() ? 1 : 0);
    // A request that came in meanwhile would open the window again at once.
    DEBUG_OpenWindowRequest.store(0);
    QWidget::closeEvent(event);
}

bool TDebugForm::eventFilter(QObject* watched, QEvent* event)
{
    // The event is passed on afterwards and not swallowed, so the label still handles it.
    if (watched == inStatus_ && event->type() == QEvent::MouseButtonRelease) APP_DebugClearInputError();
    return QWidget::eventFilter(watched, event);
}

TDebugForm* DEBUGFORM_Form() { return g_form.data(); }

namespace {

// Hook for code that wants the window on a given page: creates it when needed, brings it to the
// front and returns 1. It works on widgets, so it must run in the GUI thread.
int ShowWindow(int page)
{
    if (g_form.isNull()) g_form = new TDebugForm(g_owner.data());
    if (g_form.isNull()) return 0;
    g_form->show();
    g_form->raise();
    g_form->SelectPage(page);
    return 1;
}

// False as well when the window does not exist, so asking does not create it.
bool IsPageVisible(int page)
{
    return !g_form.isNull() && g_form->isVisible() && g_form->CurrentPage() == page;
}

}  // namespace

// Installing sets the hooks and the factory but makes no window; that happens at the first
// ShowWindow or Make. Removing takes the form out of the registry before deleting it, then empties
// the hooks.
void DEBUGFORM_Install(QWidget* owner, bool install)
{
    if (!install) {
        APPUI_UnregisterChildForm(CHILD_DEBUG);
        delete g_form.data();
        DEBUG_WindowHooks = T_DebugWindowHooks{};
        return;
    }
    // Set before the hooks, as they use it as the parent of a new window.
    g_owner = owner;
    DEBUG_WindowHooks.ShowWindow = ShowWindow;
    DEBUG_WindowHooks.IsPageVisible = IsPageVisible;
    T_ChildFormFactory factory;
    // Returns the existing window if ShowWindow has already made one, so both ways lead to the
    // same form.
    factory.Make = [] {
        if (g_form.isNull()) g_form = new TDebugForm(g_owner.data());
        return static_cast<QWidget*>(g_form.data());
    };
    factory.Current = [] { return static_cast<QWidget*>(g_form.data()); };
    factory.Destroy = [] { delete g_form.data(); };
    // The position argument is not used in either function: the form reads and writes
    // UConfig.DebugForm directly.
    factory.SavePosition = [](QWidget* w, T_WindowPosition*) { static_cast<TDebugForm*>(w)->SaveWindowPosition(); };
    factory.RestorePosition = [](QWidget* w, const T_WindowPosition*) {
        static_cast<TDebugForm*>(w)->RestoreWindowPosition();
    };
    APPUI_RegisterChildForm(CHILD_DEBUG, factory);
}
