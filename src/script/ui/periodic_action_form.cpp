// The periodic action window in Qt Widgets.
#include "script/ui/periodic_action_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "app/capture_script.h"
#include "app/help_menu.h"
#include "app/ui/file_dialog.h"
#include "config/data_folders.h"
#include "config/user_config.h"
#include "display/screen_capture.h"
#include "platform/instance_info.h"
#include "platform/process_spawn.h"
#include "script/conditional_action_events.h"
#include "script/conditional_actions.h"
#include "script/interpreter_context.h"
#include "script/messages.h"
#include "script/periodic_actions.h"
#include "script/string_expressions.h"
#include "util/colour_conversion.h"
#include "util/help_launcher.h"
#include "util/str_lib.h"

namespace {

// Runs the window for periodic, scheduled and conditional actions and for screen capture. The
// controls are tied to copy_, a private set of settings: UpdateControls shows the copy,
// ReadControls takes the controls into it, and Apply passes it on through PERIFORM_ApplyCopy. The
// updating_ counter marks changes made by the code, so that signal handlers do not take them for
// user input, and gridEdited_ keeps unsaved condition cells from being refilled. The action passes
// report back through callbacks set in InstallViews; some of these are plain functions and find
// the window through this pointer, which becomes null when the window is destroyed.
QPointer<TPeriodicActionForm> g_form;

constexpr uint32_t kYellow = 0x0000FFFF;         // 0x00BBGGRR
// Red is in the lowest byte, so this is red BF, green FF and blue 00.
constexpr uint32_t kYellowGreen = 0x0000FFBF;
constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kDarkGreen = 0x00008000;
// Not a colour but a marker: its top byte is set, which the 0x00BBGGRR form leaves at zero.
// SetFieldColour answers it by removing the style sheet.
constexpr uint32_t kButtonFace = 0xFFFFFFFF;     // the style's own colour

QColor Colour(uint32_t colourRef)
{
    return QColor::fromRgb(UTL_ColorRefToQRgb(colourRef));
}

void SetFieldColour(QWidget* field, uint32_t colourRef)
{
    field->setStyleSheet(colourRef == kButtonFace ? QString()
                                                  : QString("background-color: %1;").arg(Colour(colourRef).name()));
}

// An empty memo gives no lines; splitting an empty text would give one empty line. A trailing line
// break does count: "a" plus a break gives "a" and "".
std::vector<std::string> MemoLines(const QPlainTextEdit* memo)
{
    std::vector<std::string> lines;
    const QString text = memo->toPlainText();
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
    return lines;
}

void ShowMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines)
{
    QStringList list;
    for (const std::string& line : lines) list << QString::fromStdString(line);
    memo->setPlainText(list.join('\n'));
}

// A table cell has no item until one is set, and such a cell reads as empty text.
QString Cell(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item != nullptr ? item->text() : QString();
}

// Creates the item on first use and leaves it to the table, which owns it from then on. Writing a
// cell raises itemChanged, so callers that fill the condition grid must hold updating_. Passing
// true for editable does not give back a flag taken away earlier.
void SetCell(QTableWidget* grid, int row, int column, const std::string& text, bool editable = true)
{
    QTableWidgetItem* item = grid->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem();
        grid->setItem(row, column, item);
    }
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setText(QString::fromStdString(text));
}

QIcon BreakpointIcon()
{
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::red);
    painter.drawEllipse(1, 1, 10, 10);
    return QIcon(dot);
}

// Marks the number cell of a line that is both the resume line and the line just stepped.
constexpr int kHaltAndStepRole = Qt::UserRole + 1;

// Draws such a cell yellow with its lower right half (below the diagonal from the upper right
// corner) a yellow-green triangle, under the number.
class NumberCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The two colours go down first and the base class then draws the number and the breakpoint
    // icon over them. Cells without the role are painted by the base class alone.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(kHaltAndStepRole).toBool()) {
            const QRect r = option.rect;
            painter->save();
            painter->fillRect(r, Colour(kYellow));
            // These three corners enclose the half below the diagonal from upper right to lower
            // left.
            const QPoint triangle[3] = {r.topRight(), r.bottomRight(), r.bottomLeft()};
            painter->setPen(Qt::NoPen);
            painter->setBrush(Colour(kYellowGreen));
            painter->drawPolygon(triangle, 3);
            painter->restore();
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

protected:
    // The base paint fills the cell with the item's background brush, and PaintConditionGrid gives
    // a halt line a yellow one. Without clearing it here, that fill would cover the triangle.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(kHaltAndStepRole).toBool()) option->backgroundBrush = QBrush();
    }
};

}  // namespace

std::function<bool(QWidget*, T_FileDialogRequest&, bool)> TPeriodicActionForm::FileDialog = APPUI_RunFileDialog;

// The order matters: the copy is filled first, then the tabs create the widgets, then the position
// is restored and the controls are filled. The callbacks are installed last, when the widgets they
// touch exist.
TPeriodicActionForm::TPeriodicActionForm(QWidget* parent)
    : QWidget(parent, Qt::Window), copy_(std::make_unique<T_PeriodicFormConfig>())
{
    setObjectName("PeriodicActionForm");
    QString caption = "Screen Capture, Periodic and Scheduled Actions";
    if (InstanceInfo.InstanceNr > 0) caption += QString(" [%1]").arg(InstanceInfo.InstanceNr + 1);
    setWindowTitle(caption);
    PERIFORM_RefreshCopy(copy_.get());
    auto* layout = new QVBoxLayout(this);
    PC_Tabs = new QTabWidget(this);
    PC_Tabs->setObjectName("PC_Tabs");
    layout->addWidget(PC_Tabs, 1);
    CreatePeriodicTab();
    CreateScheduleTab();
    CreateConditionsTab();
    CreateCaptureTab();
    CreateMacrosTab();
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    const auto button = [this, buttons](const char* name, const char* text, void (TPeriodicActionForm::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, handler);
    };
    button("Btn_OK", "Ok", &TPeriodicActionForm::Btn_OKClick);
    button("Btn_Cancel", "Cancel", &TPeriodicActionForm::Btn_CancelClick);
    button("Btn_Help", "&Help", &TPeriodicActionForm::Btn_HelpClick);
    button("Btn_Apply", "&Apply", &TPeriodicActionForm::Btn_ApplyClick);
    layout->addLayout(buttons);
    resize(640, 480);
    RestoreWindowPosition();
    gridEdited_ = false;
    CaptureNestingCount = 0;  // a capture whose macros never returned blocks no further capture
    // Gives the first Load or Save dialog of the condition table its starting folder and Save its
    // proposed name.
    lastTableFile_ = CFG_GetDataSubfolder("conditional_actions") + "test1.txt";
    UpdateControls();  // inside the lock that lasts until the first activation
    InstallViews();
}

TPeriodicActionForm::~TPeriodicActionForm()
{
    // The focus moves and an open cell editor commits while the children go.
    disconnect(focusWatch_);
    // Cuts the grid's signals to this window, so that a cell edit committed during destruction
    // does not run handlers that use members already gone.
    SG_ConditionalActions->disconnect(this);
    // Both sets of callbacks are emptied, so the schedule and condition passes stop reporting to
    // this window.
    PERISCED_SetFormView({});
    CA_View = {};
}

void TPeriodicActionForm::InstallViews()
{
    g_form = this;  // the one window; the pass's plain-function view reaches it here
    // The callbacks hold a guarded pointer rather than the bare window, so a call that comes after
    // its destruction finds null and does nothing.
    QPointer<TPeriodicActionForm> self = this;
    // A hidden window is not updated by these callbacks; its controls are filled again on
    // activation.
    const auto visible = [self] { return self != nullptr && self->isVisible(); };
    T_PeriodicFormView view;
    view.ShowCurrentTime = [self, visible](const char* text) {
        if (visible()) self->ShowCurrentTime(text);
    };
    view.RefreshStatus = [self, visible] {
        if (visible()) self->RefreshStatus();
    };
    view.ShowScheduleResult = [self, visible](const char* text) {
        if (visible()) self->Ed_SchedTestResult->setText(QString::fromUtf8(text));
    };
    view.ShowPeriodicState = [self, visible](int active, double interval) {
        if (!visible()) return;
        ++self->updating_;
        self->Chk_TimerActive->setChecked(active != 0);
        // The cast drops the fraction, so an interval of 90.9 is shown as 90.
        self->Ed_Interval->setText(QString::fromStdString(PERISCED_FormatTimeOfDay(static_cast<int32_t>(interval))));
        --self->updating_;
    };
    PERISCED_SetFormView(view);
    // The conditional-action pass shows its notes and watched values through plain functions.
    CA_View.ShowResult = [](const char* text, uint32_t colour) {
        if (g_form != nullptr && g_form->isVisible()) {
            g_form->Ed_CondTestResult->setText(QString::fromUtf8(text));
            SetFieldColour(g_form->Ed_CondTestResult, colour);
        }
    };
    CA_View.ShowCallingOptions = [](int32_t active) {
        if (g_form == nullptr) return;
        // The copy follows even while the window is hidden, so it does not hold on to old calling
        // options. The check boxes are touched only when visible. The value is a set of bits, one
        // for the periodic check and one for the check on each spectrum.
        g_form->copy_->Conditions.Active = active;
        if (!g_form->isVisible()) return;
        ++g_form->updating_;  // the boxes follow without applying the window
        g_form->Chk_CA_Periodic->setChecked((active & CFG_COND_ACTIONS_PERIODIC) != 0);
        g_form->Chk_CA_on_FFT->setChecked((active & CFG_COND_ACTIONS_PER_SPECTRUM) != 0);
        --g_form->updating_;
    };
    CA_View.ShowValue = [](const char* name, const T_CLI_Value* value) {
        if (g_form != nullptr && g_form->isVisible()) {
            // The READY state marks the text as a passing preview, which the next mouse move away
            // from a known word may clear.
            g_form->ShowCondResult(QString::fromStdString(CA_FormatVariableValue(name, *value)), kButtonFace,
                                   CA_RESULT_READY);
        }
    };
}

void TPeriodicActionForm::CreatePeriodicTab()
{
    auto* tab = new QWidget();
    tab->setObjectName("TS_Periodic");
    auto* grid = new QGridLayout(tab);
    Chk_TimerActive = new QCheckBox("active", tab);
    Chk_TimerActive->setObjectName("Chk_TimerActive");
    const auto timeEdit = [tab](const char* name) {
        auto* e = new QLineEdit(tab);
        e->setObjectName(name);
        // The mask keeps the two colons in place but lets digits be left out, so a blank field
        // reads as "::" and not as empty text.
        e->setInputMask("00:00:00");
        e->setMaximumWidth(90);
        return e;
    };
    Ed_From = timeEdit("Ed_From");
    Ed_To = timeEdit("Ed_To");
    Ed_Interval = timeEdit("Ed_Interval");
    grid->addWidget(Chk_TimerActive, 0, 0);
    grid->addWidget(new QLabel("From", tab), 0, 1);
    grid->addWidget(Ed_From, 0, 2);
    grid->addWidget(new QLabel("to", tab), 0, 3);
    grid->addWidget(Ed_To, 0, 4);
    grid->addWidget(new QLabel("Interval", tab), 1, 1);
    grid->addWidget(Ed_Interval, 1, 2);
    grid->addWidget(new QLabel("(hh:mm:ss)", tab), 1, 3);
    Lab_PA_CurrentTime = new QLabel("", tab);
    Lab_PA_CurrentTime->setObjectName("Lab_PA_CurrentTime");
    grid->addWidget(Lab_PA_CurrentTime, 0, 5);
    grid->addWidget(new QLabel("Action macro(s)      Example:  capture ", tab), 2, 0, 1, 6);
    Mem_PerActions = new QPlainTextEdit(tab);
    Mem_PerActions->setObjectName("Mem_PerActions");
    Mem_PerActions->setLineWrapMode(QPlainTextEdit::NoWrap);
    grid->addWidget(Mem_PerActions, 3, 0, 1, 6);
    auto* note = new QHBoxLayout();
    note->addWidget(new QLabel("Note: the 'capture' command  may  execute other macros which are defined on the ", tab));
    auto* link = new QPushButton("screen capture macro ", tab);
    link->setObjectName("Lab_ScreenCaptLink");
    // A flat button styled as a link, because it has to be clickable and still sit inside the line
    // of text.
    link->setFlat(true);
    link->setStyleSheet("color: blue; text-decoration: underline;");
    connect(link, &QPushButton::clicked, this, &TPeriodicActionForm::Lab_ScreenCaptLinkClick);
    note->addWidget(link);
    note->addWidget(new QLabel("tab !", tab));
    note->addStretch(1);
    grid->addLayout(note, 4, 0, 1, 6);
    auto* test = new QPushButton("Test ->", tab);
    test->setObjectName("Btn_TestPeriodicMacro");
    connect(test, &QPushButton::clicked, this, &TPeriodicActionForm::Btn_TestPeriodicMacroClick);
    Ed_PeriodicTestResult = new QLineEdit(tab);
    Ed_PeriodicTestResult->setObjectName("Ed_PeriodicTestResult");
    Ed_PeriodicTestResult->setReadOnly(true);
    grid->addWidget(test, 5, 0);
    grid->addWidget(Ed_PeriodicTestResult, 5, 1, 1, 5);
    grid->setColumnStretch(5, 1);
    PC_Tabs->addTab(tab, "Periodic Actions");
}

void TPeriodicActionForm::CreateScheduleTab()
{
    auto* tab = new QWidget();
    tab->setObjectName("TS_Schedule");
    auto* layout = new QVBoxLayout(tab);
    auto* top = new QHBoxLayout();
    Chk_ScheduleActive = new QCheckBox("active", tab);
    Chk_ScheduleActive->setObjectName("Chk_ScheduleActive");
    UD_CountSkeds = new QSpinBox(tab);
    UD_CountSkeds->setObjectName("Ed_CountSkeds");
    UD_CountSkeds->setRange(0, 999);
    Lab_SA_CurrentTime = new QLabel("", tab);
    Lab_SA_CurrentTime->setObjectName("Lab_SA_CurrentTime");
    top->addWidget(Chk_ScheduleActive);
    top->addWidget(new QLabel("Number of rows:", tab));
    top->addWidget(UD_CountSkeds);
    top->addStretch(1);
    top->addWidget(Lab_SA_CurrentTime);
    layout->addLayout(top);
    // Starts without rows; ShowControls creates as many as the schedule count asks for.
    Sg_Schedule = new QTableWidget(0, 3, tab);
    Sg_Schedule->setObjectName("Sg_Schedule");
    Sg_Schedule->setHorizontalHeaderLabels({"Nr", "Time of day", "Action (macros)"});
    Sg_Schedule->verticalHeader()->hide();
    Sg_Schedule->setColumnWidth(0, 40);
    Sg_Schedule->setColumnWidth(1, 87);
    Sg_Schedule->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Sg_Schedule, 1);
    auto* bottom = new QHBoxLayout();
    Btn_TestScheduledAction = new QPushButton("Test line X ->", tab);
    Btn_TestScheduledAction->setObjectName("Btn_TestScheduledAction");
    Btn_TestScheduledAction->setToolTip("executes the \"action\" in the currently selected table row");
    Ed_SchedTestResult = new QLineEdit(tab);
    Ed_SchedTestResult->setObjectName("Ed_SchedTestResult");
    Ed_SchedTestResult->setReadOnly(true);
    bottom->addWidget(Btn_TestScheduledAction);
    bottom->addWidget(Ed_SchedTestResult, 1);
    layout->addLayout(bottom);
    connect(UD_CountSkeds, &QSpinBox::valueChanged, this, &TPeriodicActionForm::Ed_CountSkedsChange);
    // The handler counts rows from 1. Without a current cell Qt passes -1, which arrives as 0 and
    // is ignored there.
    connect(Sg_Schedule, &QTableWidget::currentCellChanged, this, [this](int row) { Sg_ScheduleSelectCell(row + 1); });
    connect(Btn_TestScheduledAction, &QPushButton::clicked, this, &TPeriodicActionForm::Btn_TestScheduledActionClick);
    PC_Tabs->addTab(tab, "Scheduled Actions");
}

void TPeriodicActionForm::CreateConditionsTab()
{
    auto* tab = new QWidget();
    tab->setObjectName("TS_CondActions");
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(
        new QLabel("The conditions in this table are periodically checked , and commands executed if TRUE.", tab));
    auto* options = new QHBoxLayout();
    Chk_CA_Periodic = new QCheckBox("cyclic,", tab);
    Chk_CA_Periodic->setObjectName("Chk_CA_Periodic");
    Chk_CA_Periodic->setToolTip("evaluate CA periodically, using the interval specified below");
    Ed_CondActEvalIntv = new QLineEdit(tab);
    Ed_CondActEvalIntv->setObjectName("Ed_CondActEvalIntv");
    Ed_CondActEvalIntv->setToolTip("periodic calling interval in milliseconds ");
    Ed_CondActEvalIntv->setMaximumWidth(60);
    Chk_CA_on_FFT = new QCheckBox("on FFT", tab);
    Chk_CA_on_FFT->setObjectName("Chk_CA_on_FFT");
    Chk_CA_on_FFT->setToolTip("evaluate CA whenever a new FFT for the main spectrum analyser has been calculated");
    options->addWidget(Chk_CA_Periodic);
    options->addWidget(Ed_CondActEvalIntv);
    options->addWidget(new QLabel("ms", tab));
    options->addWidget(Chk_CA_on_FFT);
    options->addStretch(1);
    // Returns the button so that Pause and Step can be kept in members; RefreshStatus changes
    // their caption or colour later.
    const auto button = [this, tab, options](const char* name, const char* text, const char* hint,
                                            void (TPeriodicActionForm::*handler)()) {
        auto* b = new QPushButton(text, tab);
        b->setObjectName(name);
        if (hint != nullptr) b->setToolTip(hint);
        options->addWidget(b);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    button("Btn_LoadConds", "Load", nullptr, &TPeriodicActionForm::Btn_LoadCondsClick);
    button("Btn_SaveConds", "Save", nullptr, &TPeriodicActionForm::Btn_SaveCondsClick);
    button("Btn_EditConds", "Edit", "Open the conditional actions with a text editor",
           &TPeriodicActionForm::Btn_EditCondsClick);
    button("Btn_InitConds", "\"Init\"", "Sets the \"initialising\" flag which can be polled as event",
           &TPeriodicActionForm::Btn_InitCondsClick);
    Btn_CA_PauseContinue = button("Btn_CA_PauseContinue", "Pause", nullptr, &TPeriodicActionForm::Btn_CA_PauseContinueClick);
    Btn_CA_SingleStep = button("Btn_CA_SingleStep", "Step", "single step (one line in the CA table)",
                               &TPeriodicActionForm::Btn_CA_SingleStepClick);
    layout->addLayout(options);
    SG_ConditionalActions = new QTableWidget(CFG_NUM_CONDITIONAL_ACTIONS, 3, tab);
    SG_ConditionalActions->setObjectName("SG_ConditionalActions");
    SG_ConditionalActions->setHorizontalHeaderLabels(
        {"Nr", "IF.. (event,condition)", "THEN.. (reaction, interpreter commands)"});
    SG_ConditionalActions->verticalHeader()->hide();
    SG_ConditionalActions->setColumnWidth(0, 48);
    SG_ConditionalActions->setColumnWidth(1, 190);
    SG_ConditionalActions->setColumnWidth(2, 380);
    SG_ConditionalActions->setContextMenuPolicy(Qt::CustomContextMenu);
    // A view does not take ownership of a delegate, so the grid is made its parent to have it
    // deleted together with the grid.
    SG_ConditionalActions->setItemDelegateForColumn(0, new NumberCellDelegate(SG_ConditionalActions));
    layout->addWidget(SG_ConditionalActions, 1);
    auto* test = new QHBoxLayout();
    Btn_TestCondAction = new QPushButton("Test line X ->", tab);
    Btn_TestCondAction->setObjectName("Btn_TestCondAction");
    Btn_TestCondAction->setToolTip("executes the \"action\" in the currently selected table row");
    Ed_CondTestResult = new QLineEdit(tab);
    Ed_CondTestResult->setObjectName("Ed_CondTestResult");
    Ed_CondTestResult->setReadOnly(true);
    test->addWidget(Btn_TestCondAction);
    test->addWidget(Ed_CondTestResult, 1);
    layout->addLayout(test);
    auto* watch = new QHBoxLayout();
    Ed_WatchExpr = new QLineEdit(tab);
    Ed_WatchExpr->setObjectName("Ed_WatchExpr");
    Ed_WatchExpr->setToolTip("Enter any expression to be evaluated for \"debugging purposes\" here. Multiple "
                             "expressions separated by comma.");
    Ed_WatchResult = new QLineEdit(tab);
    Ed_WatchResult->setObjectName("Ed_WatchResult");
    Ed_WatchResult->setReadOnly(true);
    watch->addWidget(new QLabel(" Watch (expr:)", tab));
    watch->addWidget(Ed_WatchExpr, 1);
    watch->addWidget(new QLabel(">>", tab));
    watch->addWidget(Ed_WatchResult, 1);
    layout->addLayout(watch);
    // The clicked signal comes from the user and not from setChecked, so following the state of
    // the condition pass does not apply the window.
    connect(Chk_CA_Periodic, &QCheckBox::clicked, this, &TPeriodicActionForm::Chk_CA_CallingOptionsModified);
    connect(Chk_CA_on_FFT, &QCheckBox::clicked, this, &TPeriodicActionForm::Chk_CA_CallingOptionsModified);
    connect(Btn_TestCondAction, &QPushButton::clicked, this, &TPeriodicActionForm::Btn_TestCondActionClick);
    connect(SG_ConditionalActions, &QTableWidget::currentCellChanged, this,
            [this](int row) { SG_ConditionalActionsSelectCell(row + 1); });
    connect(SG_ConditionalActions, &QTableWidget::itemChanged, this, [this] {
        // itemChanged also fires when the code changes a cell's text, colour or icon. Counting
        // changes only while the lock is free leaves the user's own edits, which then keep
        // ShowControls from refilling the grid.
        if (updating_ == 0) gridEdited_ = true;  // SG_ConditionalActionsSetEditText
    });
    // SG_ConditionalActionsExit: once the focus leaves the grid (and its cell editor), the
    // next activation refills the grid like every other control.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // An open cell editor is a descendant of the grid, so moving between a cell and its editor
        // does not count as leaving. A null widget, as when the focus goes to no widget of the
        // program, does count.
        const auto inGrid = [this](QWidget* w) {
            return w != nullptr && (w == SG_ConditionalActions || SG_ConditionalActions->isAncestorOf(w));
        };
        if (inGrid(old) && !inGrid(now)) gridEdited_ = false;
    });
    // Without tracking, Qt sends move events only while a button is pressed, and the word under
    // the mouse could not be followed. The events reach the viewport and not the grid, hence the
    // filter on the viewport.
    SG_ConditionalActions->setMouseTracking(true);
    SG_ConditionalActions->viewport()->installEventFilter(this);
    connect(SG_ConditionalActions, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Copied before the menu opens, because exec runs its own event loop and hoveredRow_ may
        // change meanwhile. The line named in the menu is therefore the line toggled.
        const int line = hoveredRow_;
        QMenu menu(this);
        QAction* toggle = menu.addAction("toggle breakpoint");
        if (line >= 0 && line < CFG_NUM_CONDITIONAL_ACTIONS) {
            toggle->setText(QString("toggle breakpoint in line %1").arg(line + 1));
            toggle->setCheckable(true);
            toggle->setChecked(ConditionBreakpoints[line] != 0);
            // The entry can be chosen only where the copy holds a condition; an empty line offers
            // no toggle.
            toggle->setEnabled(copy_->Conditions.IF[line][0] != '\0');
        } else {
            toggle->setEnabled(false);
        }
        QAction* help = menu.addAction(hoveredWord_.empty()
                                           ? QString("Help")
                                           : QString("Show help on \"%1\"").arg(QString::fromStdString(hoveredWord_)));
        QAction* chosen = menu.exec(SG_ConditionalActions->viewport()->mapToGlobal(at));
        // Closing the menu without a choice gives null, which matches neither action.
        if (chosen == toggle) MI_CA_ToggleBreakpointClick(line);
        if (chosen == help) MI_CA_HelpOnKeywordClick();
    });
    PC_Tabs->addTab(tab, "Conditional Actions");
}

void TPeriodicActionForm::CreateCaptureTab()
{
    auto* tab = new QWidget();
    tab->setObjectName("TS_ScreenCapture");
    auto* layout = new QHBoxLayout(tab);
    auto* options = new QFormLayout();
    Ed_SequenceIndex = new QLineEdit(tab);
    Ed_SequenceIndex->setObjectName("Ed_SequenceIndex");
    options->addRow("File index:", Ed_SequenceIndex);
    options->addRow("", new QLabel("(appended to filename below)", tab));
    Ed_SequenceName = new QLineEdit(tab);
    Ed_SequenceName->setObjectName("Ed_SequenceName");
    Ed_SequenceName->setToolTip("Path and sequence file name, no extension");
    options->addRow("Filename:", Ed_SequenceName);
    CB_ShowCaptureInfoAs = new QComboBox(tab);
    CB_ShowCaptureInfoAs->setObjectName("CB_ShowCaptureInfoAs");
    CB_ShowCaptureInfoAs->addItems({"off (don't show info)", "in a solid box", "as small overlay"});
    options->addRow("show info ...", CB_ShowCaptureInfoAs);
    CB_CaptureInfoPos = new QComboBox(tab);
    CB_CaptureInfoPos->setObjectName("CB_CaptureInfoPos");
    CB_CaptureInfoPos->addItems({"Left,Top", "Left,Bottom", "Right,Top", "Right,Bottom"});
    options->addRow("pos", CB_CaptureInfoPos);
    CB_CaptureStackHow = new QComboBox(tab);
    CB_CaptureStackHow->setObjectName("CB_CaptureStackHow");
    CB_CaptureStackHow->addItems({"horizontal", "vertical"});
    CB_CaptureStackHow->setToolTip("how to \"stack\" the overlays");
    options->addRow("stack", CB_CaptureStackHow);
    auto* include = new QHBoxLayout();
    Chk_ColorLegend = new QCheckBox("color legend", tab);
    Chk_ColorLegend->setObjectName("Chk_ColorLegend");
    CHK_RDFcompass = new QCheckBox("RDF circle", tab);
    CHK_RDFcompass->setObjectName("CHK_RDFcompass");
    include->addWidget(Chk_ColorLegend);
    include->addWidget(CHK_RDFcompass);
    options->addRow("Include:", include);
    Mem_InfoDefs = new QPlainTextEdit(tab);
    Mem_InfoDefs->setObjectName("Mem_InfoDefs");
    Mem_InfoDefs->setToolTip("Enter up to 4 info-text definitions (expressions !)");
    Mem_InfoDefs->setLineWrapMode(QPlainTextEdit::NoWrap);
    options->addRow(Mem_InfoDefs);
    CB_CaptureFileType = new QComboBox(tab);
    CB_CaptureFileType->setObjectName("CB_CaptureFileType");
    CB_CaptureFileType->addItems({"BMP", "JPG", "PNG"});
    Ed_JpegQuality = new QLineEdit(tab);
    Ed_JpegQuality->setObjectName("Ed_JpegQuality");
    Ed_JpegQuality->setMaximumWidth(50);
    auto* format = new QHBoxLayout();
    format->addWidget(CB_CaptureFileType);
    format->addWidget(new QLabel("JPEG Quality", tab));
    format->addWidget(Ed_JpegQuality);
    format->addWidget(new QLabel("%", tab));
    options->addRow("File Format", format);
    layout->addLayout(options, 1);
    auto* right = new QVBoxLayout();
    auto* now = new QPushButton("Capture now", tab);
    now->setObjectName("Btn_CaptureNow");
    Img_Preview = new QLabel(tab);
    Img_Preview->setObjectName("Img_Preview");
    Img_Preview->setToolTip("Preview for infos which will be  drawn on captured image");
    Img_Preview->setFixedSize(200, 150);
    // A QLabel has no clicked signal, so eventFilter watches for the mouse press that refreshes
    // the preview.
    Img_Preview->installEventFilter(this);
    auto* update = new QPushButton("Upd. preview", tab);
    update->setObjectName("Btn_UpdPreview");
    right->addWidget(now);
    right->addWidget(Img_Preview);
    right->addWidget(update);
    right->addStretch(1);
    layout->addLayout(right);
    connect(now, &QPushButton::clicked, this, &TPeriodicActionForm::Btn_CaptureNowClick);
    connect(update, &QPushButton::clicked, this, &TPeriodicActionForm::UpdatePreview);
    connect(CB_ShowCaptureInfoAs, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Unlike clicked on a check box, currentIndexChanged is also raised by setCurrentIndex, so
        // filling the controls has to be told apart by the lock.
        if (updating_ > 0) return;
        // Index 0 is the "off" choice, for which the info definitions cannot be edited.
        Mem_InfoDefs->setEnabled(index != 0);
        UpdatePreview();
    });
    for (QCheckBox* box : {Chk_ColorLegend, CHK_RDFcompass}) {
        connect(box, &QCheckBox::clicked, this, [this] {
            if (updating_ == 0) UpdatePreview();
        });
    }
    for (QComboBox* box : {CB_CaptureInfoPos, CB_CaptureStackHow}) {
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (updating_ > 0) return;
            ++updating_;
            ReadControls();
            --updating_;
            UpdatePreview();
        });
    }
    PC_Tabs->addTab(tab, "Screen Capture");
}

void TPeriodicActionForm::CreateMacrosTab()
{
    auto* tab = new QWidget();
    tab->setObjectName("TS_CaptureMacros");
    auto* layout = new QVBoxLayout(tab);
    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel("These macros are  executed  after every \"capture\" command :", tab), 1);
    auto* load = new QPushButton("Load", tab);
    load->setObjectName("Btn_LoadCaptureMacros");
    connect(load, &QPushButton::clicked, this, &TPeriodicActionForm::Btn_LoadCaptureMacrosClick);
    top->addWidget(load);
    layout->addLayout(top);
    Mem_MacrosAfterCapture = new QPlainTextEdit(tab);
    Mem_MacrosAfterCapture->setObjectName("Mem_MacrosAfterCapture");
    Mem_MacrosAfterCapture->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Mem_MacrosAfterCapture, 1);
    PC_Tabs->addTab(tab, "Capture Macros");
}

// Collects what the widgets hold as text, flags and indexes, without checking it;
// PERIFORM_ReadControls does the conversion into the copy. The schedule and condition lists are
// given their full size, whatever the tables show.
T_PeriodicFormControls TPeriodicActionForm::Controls() const
{
    T_PeriodicFormControls c;
    c.TimerActive = Chk_TimerActive->isChecked();
    c.From = Ed_From->text().toStdString();
    c.To = Ed_To->text().toStdString();
    c.Interval = Ed_Interval->text().toStdString();
    c.PerActions = MemoLines(Mem_PerActions);
    c.ScheduleActive = Chk_ScheduleActive->isChecked();
    c.CountSkeds = std::to_string(UD_CountSkeds->value());
    c.ScheduleTime.assign(CFG_NUM_SCHEDULE_ENTRIES, "");
    c.ScheduleAction.assign(CFG_NUM_SCHEDULE_ENTRIES, "");
    for (int r = 0; r < CFG_NUM_SCHEDULE_ENTRIES; ++r) {
        // With 3 rows shown, entries 0 to 2 come from the table and the rest from the copy.
        // Lowering the row count therefore does not blank the entries that went out of sight.
        if (r < Sg_Schedule->rowCount()) {
            c.ScheduleTime[r] = Cell(Sg_Schedule, r, 1).toStdString();
            c.ScheduleAction[r] = Cell(Sg_Schedule, r, 2).toStdString();
        } else {
            // Rows beyond the shown count keep what they hold.
            const T_ScheduleEntry& row = copy_->Periodic.Schedule[r];
            // A negative time means that none is set, and its text stays empty.
            if (row.Time >= 0) c.ScheduleTime[r] = PERISCED_FormatTimeOfDay(row.Time);
            c.ScheduleAction[r] = row.ActionCmd;
        }
    }
    c.CaPeriodic = Chk_CA_Periodic->isChecked();
    c.CaOnFft = Chk_CA_on_FFT->isChecked();
    c.CaEvalIntv = Ed_CondActEvalIntv->text().toStdString();
    c.CaIf.resize(CFG_NUM_CONDITIONAL_ACTIONS);
    c.CaThen.resize(CFG_NUM_CONDITIONAL_ACTIONS);
    for (int i = 0; i < CFG_NUM_CONDITIONAL_ACTIONS; ++i) {
        c.CaIf[i] = Cell(SG_ConditionalActions, i, 1).toStdString();
        c.CaThen[i] = Cell(SG_ConditionalActions, i, 2).toStdString();
    }
    c.WatchExpression = Ed_WatchExpr->text().toStdString();
    c.SequenceIndex = Ed_SequenceIndex->text().toStdString();
    c.SequenceName = Ed_SequenceName->text().toStdString();
    c.InfoOvl = CB_ShowCaptureInfoAs->currentIndex();
    c.InfoPos = CB_CaptureInfoPos->currentIndex();
    c.InfoStk = CB_CaptureStackHow->currentIndex();
    c.InfoDefs = MemoLines(Mem_InfoDefs);
    c.ColorLegend = Chk_ColorLegend->isChecked();
    c.Compass = CHK_RDFcompass->isChecked();
    c.FileType = CB_CaptureFileType->currentIndex();
    c.JpegQuality = Ed_JpegQuality->text().toStdString();
    c.CaptureMacros = MemoLines(Mem_MacrosAfterCapture);
    return c;
}

// Must run with updating_ held, as UpdateControls does: setting the row count, the combo boxes and
// the cells raises signals whose handlers would otherwise read half-filled controls or mark the
// grid as edited.
void TPeriodicActionForm::ShowControls(const T_PeriodicFormControls& c)
{
    Ed_From->setText(QString::fromStdString(c.From));
    Ed_To->setText(QString::fromStdString(c.To));
    Ed_Interval->setText(QString::fromStdString(c.Interval));
    Ed_SequenceIndex->setText(QString::fromStdString(c.SequenceIndex));
    Chk_TimerActive->setChecked(c.TimerActive);
    ShowMemoLines(Mem_PerActions, c.PerActions);
    Ed_PeriodicTestResult->clear();
    Chk_ColorLegend->setChecked(c.ColorLegend);
    CHK_RDFcompass->setChecked(c.Compass);
    CB_ShowCaptureInfoAs->setCurrentIndex(c.InfoOvl);
    CB_CaptureInfoPos->setCurrentIndex(c.InfoPos);
    CB_CaptureStackHow->setCurrentIndex(c.InfoStk);
    Mem_InfoDefs->setEnabled(c.InfoDefsEnabled);
    ShowMemoLines(Mem_InfoDefs, c.InfoDefs);
    Ed_SequenceName->setText(QString::fromStdString(c.SequenceName));
    CB_CaptureFileType->setCurrentIndex(c.FileType);
    Ed_JpegQuality->setText(QString::fromStdString(c.JpegQuality));
    ShowMemoLines(Mem_MacrosAfterCapture, c.CaptureMacros);
    Chk_ScheduleActive->setChecked(c.ScheduleActive);
    UD_CountSkeds->setValue(c.ScheduleRows);
    // Shrinking the table deletes the items of the surplus rows; their contents then live on in
    // the copy, from where Controls fetches them.
    Sg_Schedule->setRowCount(c.ScheduleRows);
    for (int r = 0; r < c.ScheduleRows; ++r) {
        SetCell(Sg_Schedule, r, 0, std::to_string(r + 1), false);
        SetCell(Sg_Schedule, r, 1, c.ScheduleTime[r]);
        SetCell(Sg_Schedule, r, 2, c.ScheduleAction[r]);
    }
    Chk_CA_Periodic->setChecked(c.CaPeriodic);
    Chk_CA_on_FFT->setChecked(c.CaOnFft);
    Ed_CondActEvalIntv->setText(QString::fromStdString(c.CaEvalIntv));
    // Cells the user has changed but not applied stay as typed while the other controls are
    // refilled. The watch expression is loaded together with the grid and so is kept as well.
    if (!gridEdited_) LoadConditionGrid(true);
}

// The lock is a counter, so this can run inside a caller that already holds it: from 1 it goes to
// 2 and back to 1, and the handlers stay quiet until the caller lets go.
void TPeriodicActionForm::UpdateControls()
{
    ++updating_;
    T_PeriodicFormControls c;
    PERIFORM_UpdateControls(*copy_, &c);
    ShowControls(c);
    --updating_;
}

void TPeriodicActionForm::ReadControls()
{
    PERIFORM_ReadControls(Controls(), copy_.get());
}

// The order is essential. The refresh writes into the copy, so it has to come first and the
// window's entries go on top; the other way round the refresh could overwrite what was just read.
void TPeriodicActionForm::RefreshCopyAndRead()
{
    PERIFORM_RefreshCopy(copy_.get());
    ReadControls();
}

// Rewrites the condition grid and the watch expression from the copy. With force set, a cell that
// is being typed into is rewritten as well.
void TPeriodicActionForm::LoadConditionGrid(bool force)
{
    ++updating_;
    const int edited = SG_ConditionalActions->currentRow();
    // A cell being typed into keeps its text.
    const bool editing = SG_ConditionalActions->currentItem() != nullptr &&
                         SG_ConditionalActions->isPersistentEditorOpen(SG_ConditionalActions->currentItem());
    for (int i = 0; i < CFG_NUM_CONDITIONAL_ACTIONS; ++i) {
        SetCell(SG_ConditionalActions, i, 0, std::to_string(i + 1), false);
        if (!force && editing && i == edited) continue;
        SetCell(SG_ConditionalActions, i, 1, copy_->Conditions.IF[i]);
        SetCell(SG_ConditionalActions, i, 2, copy_->Conditions.THEN[i]);
    }
    Ed_WatchExpr->setText(QString::fromUtf8(copy_->Conditions.WatchExpression));
    // The paint below uses the current line flags, so the pending request is dropped and
    // RefreshStatus need not paint the same state again.
    ConditionFlagsChanged = 0;
    PaintConditionGrid();
    --updating_;
}

void TPeriodicActionForm::PaintConditionGrid()
{
    // Colours, icons and the role are item data too, and setting them raises itemChanged. Without
    // the lock a repaint would count as a user edit and block later refills.
    ++updating_;
    // Drawn once, on the first paint, by which time the application object that a pixmap needs
    // exists.
    static const QIcon breakpoint = BreakpointIcon();
    const bool paused = ConditionalActionsPaused != 0;
    // Remembers which marks are on screen, so that RefreshStatus can tell whether a step or a halt
    // has moved them.
    marksPainted_[0] = ConditionalActionsPaused;
    marksPainted_[1] = ConditionHaltLine;
    marksPainted_[2] = ConditionLastStepLine;
    // Taken from the live settings and not from the copy, since the colours show the table that is
    // running.
    const bool on = UConfig.ConditionalActions.Active != 0;
    for (int i = 0; i < CFG_NUM_CONDITIONAL_ACTIONS; ++i) {
        QTableWidgetItem* nr = SG_ConditionalActions->item(i, 0);
        QTableWidgetItem* condition = SG_ConditionalActions->item(i, 1);
        QTableWidgetItem* reaction = SG_ConditionalActions->item(i, 2);
        if (nr == nullptr || condition == nullptr || reaction == nullptr) continue;
        QBrush nrBrush;
        // A line that is both the halt line and the last step needs two colours, which one brush
        // cannot give, so the role tells the delegate to draw both. Data is written for each line,
        // so a line that lost the mark is reset.
        nr->setData(kHaltAndStepRole, paused && i == ConditionHaltLine && i == ConditionLastStepLine);
        if (paused && i == ConditionHaltLine) {
            nrBrush = Colour(kYellow);
        } else if (paused && i == ConditionLastStepLine) {
            nrBrush = Colour(kYellowGreen);
        }
        nr->setBackground(nrBrush);
        nr->setIcon(ConditionBreakpoints[i] != 0 ? breakpoint : QIcon());
        const int32_t flags = ConditionLineFlags[i];
        QBrush conditionBrush;
        // An error wins over a true condition. The green of a true condition is shown only while
        // the checks are switched on, whereas an error stays red even when they are off.
        if ((flags & CA_FLAG_CONDITION_ERROR) != 0) {
            conditionBrush = Colour(kRed);
        } else if ((flags & CA_FLAG_TRUE) != 0 && on) {
            conditionBrush = Colour(kDarkGreen);
        }
        condition->setBackground(conditionBrush);
        reaction->setBackground((flags & CA_FLAG_REACTION_ERROR) != 0 ? QBrush(Colour(kRed)) : QBrush());
    }
    --updating_;
}

void TPeriodicActionForm::ShowCurrentTime(const char* text)
{
    Lab_PA_CurrentTime->setText(QString::fromUtf8(text));
    Lab_SA_CurrentTime->setText(QString::fromUtf8(text));
}

// The text, its colour and its state are set together. The state decides what may replace the
// message: ERROR holds back hover previews and the stop message, and READY is cleared when the
// mouse leaves the word.
void TPeriodicActionForm::ShowCondResult(const QString& text, uint32_t colour, int32_t state)
{
    Ed_CondTestResult->setText(text);
    SetFieldColour(Ed_CondTestResult, colour);
    CondTestResultState = state;
}

// Brings the tab in line with the condition pass. It compares the shared flags with what was last
// shown and touches a button only on a change, then evaluates the watch expression on each call
// and repaints the grid when its flags or marks have moved.
void TPeriodicActionForm::RefreshStatus()
{
    if (ConditionSingleStep != stepShown_) {
        stepShown_ = ConditionSingleStep;
        SetFieldColour(Btn_CA_SingleStep, stepShown_ != 0 ? kYellow : kButtonFace);
    }
    if (ConditionalActionsPaused != pausedShown_) {
        pausedShown_ = ConditionalActionsPaused;
        if (pausedShown_ != 0) {
            Btn_CA_PauseContinue->setText("Continue");
            SetFieldColour(Btn_CA_PauseContinue, kYellow);
            // An error that caused the stop stays readable instead of being replaced by the
            // general stop message.
            if (CondTestResultState != CA_RESULT_ERROR) {
                ShowCondResult("Conditional actions STOPPED (click 'Cont' to continue or 'Step' for the next single step)",
                               kYellow, CA_RESULT_BREAKPOINT);
            }
        } else {
            Btn_CA_PauseContinue->setText("Pause");
            SetFieldColour(Btn_CA_PauseContinue, kButtonFace);
            ShowCondResult("Conditional actions un-paused", kButtonFace, CA_RESULT_BREAKPOINT);
        }
    }
    const std::string watch = Ed_WatchExpr->text().toStdString();
    // The expression is evaluated from this buffer, so a text longer than the buffer is evaluated
    // in its cut form.
    STR_SafeStrncpy(copy_->Conditions.WatchExpression, watch.c_str(), sizeof copy_->Conditions.WatchExpression);
    // A text that starts with a space (32) or a control character is not evaluated, and the last
    // result stays. The cast matters because a UTF-8 byte above 127 would be negative where char
    // is signed, and the test would fail.
    if (!watch.empty() && static_cast<unsigned char>(watch[0]) > 32) {
        T_CLI_Context* context = CLI_GetContext(CLI_KIND_WATCH, copy_->Conditions.WatchExpression);
        if (context == nullptr) {
            Ed_WatchResult->setText("out of memory");
        } else {
            char text[256] = "";
            // The length passed is one less than the buffer, which leaves a byte for the
            // terminator.
            const int error = CLI_EvalListToText(context, text, 255);
            if (error < 0) {
                // The cursor belongs to the context, so the message is put together before the
                // context is released.
                Ed_WatchResult->setText(QString("%1 near %2")
                                            .arg(QString::fromUtf8(CLI_ErrorCodeToString(context, error)),
                                                 QString::fromUtf8(context->pszCursor)));
            } else {
                Ed_WatchResult->setText(QString::fromUtf8(text));
            }
            CLI_ReleaseContext(context);
        }
    }
    // While the copy's calling options are off, changed flags stay pending and only moved marks
    // cause a repaint.
    if (copy_->Conditions.Active != 0 && ConditionFlagsChanged != 0) {
        PaintConditionGrid();
        ConditionFlagsChanged = 0;
    } else if (marksPainted_[0] != ConditionalActionsPaused || marksPainted_[1] != ConditionHaltLine ||
               marksPainted_[2] != ConditionLastStepLine) {
        PaintConditionGrid();  // a step or a breakpoint moved the marks of the number column
    }
}

// Two blank states: white with the hint before the first preview, and plain gray as the ground
// that stays when no capture can be composed.
void TPeriodicActionForm::ClearPreview(bool withText)
{
    QImage image(Img_Preview->size(), QImage::Format_RGB32);
    image.fill(withText ? Qt::white : Qt::gray);
    if (withText) {
        QPainter painter(&image);
        painter.drawText(10, 30, "Click here to update preview");
    }
    Img_Preview->setPixmap(QPixmap::fromImage(image));
}

// Reads the controls into the copy first, so the preview follows the window's entries without
// Apply. The live settings are not written here.
void TPeriodicActionForm::UpdatePreview()
{
    ReadControls();
    ClearPreview(false);
    // The capture as it would be written now, with the window's overlay settings, shrunk into
    // the preview; nothing but gray while the main window has no display to capture.
    QImage capture;
    if (SPECDISP_ComposeCapture(&copy_->Capture, &capture) == 0) return;
    // A capture of 1920 by 1080 shrinks to 200 by 112 in the 200 by 150 label, and the centring
    // below puts it 19 pixels from the top.
    const QImage shown = capture.scaled(Img_Preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage image(Img_Preview->size(), QImage::Format_RGB32);
    image.fill(Qt::gray);
    QPainter painter(&image);
    painter.drawImage((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2, shown);
    // The painter has to finish before the image is turned into a pixmap.
    painter.end();
    Img_Preview->setPixmap(QPixmap::fromImage(image));
}

// Sets the lock to fixed values instead of counting, which also ends the lock left over from
// construction. From here on the handlers react to the user. The controls are refilled from the
// refreshed copy, except for condition cells still marked as edited.
void TPeriodicActionForm::FormActivate()
{
    updating_ = 1;
    PERIFORM_RefreshCopy(copy_.get());
    UpdateControls();
    ClearPreview(true);
    updating_ = 0;
}

bool TPeriodicActionForm::event(QEvent* e)
{
    // The refill happens before the base class handles the activation, and the event is passed on
    // in either case.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(e);
}

bool TPeriodicActionForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == SG_ConditionalActions->viewport() && e->type() == QEvent::Resize) {
        // TS_CondActionsResize: condition and reaction keep their share of the width.
        const int sum = SG_ConditionalActions->columnWidth(1) + SG_ConditionalActions->columnWidth(2);
        // The share is taken from the present widths: 190 and 380 give one third. With a viewport
        // of 700 and a number column of 48, 652 pixels remain, split into 217 and 435. If both
        // columns together have 200 pixels or less, one third is used instead of their ratio.
        const double share = sum <= 200 ? 1.0 / 3.0 : static_cast<double>(SG_ConditionalActions->columnWidth(1)) / sum;
        const int width = SG_ConditionalActions->viewport()->width() - SG_ConditionalActions->columnWidth(0);
        // In a very narrow view the columns keep their widths and the grid scrolls instead.
        if (width > 200) {
            const int first = static_cast<int>(width * share);
            SG_ConditionalActions->setColumnWidth(1, first);
            // Gets the remainder and not a rounded share of its own, so that the two widths add up
            // exactly.
            SG_ConditionalActions->setColumnWidth(2, width - first);
        }
    }
    if (watched == SG_ConditionalActions->viewport() && e->type() == QEvent::MouseMove) {
        SG_ConditionalActionsMouseMove(static_cast<QMouseEvent*>(e)->position().toPoint());
    }
    if (watched == Img_Preview && e->type() == QEvent::MouseButtonPress) UpdatePreview();  // Img_PreviewClick
    return QWidget::eventFilter(watched, e);
}

// Accepting the event hides the window. This class does not ask for deletion on close, so the
// object and its callbacks stay and it can be shown again.
void TPeriodicActionForm::closeEvent(QCloseEvent* e)
{
    SaveWindowPosition();
    e->accept();
}

void TPeriodicActionForm::Btn_ApplyClick()
{
    // The typed cells are read by the next call whatever this flag says. Clearing it lets
    // UpdateControls at the end show the grid as the copy took it over.
    gridEdited_ = false;
    RefreshCopyAndRead();
    PERIFORM_ApplyCopy(*copy_);
    UpdateControls();
}

// A click on either calling option applies the entire window at once, not just that box. Unlike
// Apply it leaves gridEdited_ alone, so the cells keep the text the user typed.
void TPeriodicActionForm::Chk_CA_CallingOptionsModified()
{
    if (updating_ > 0) return;
    RefreshCopyAndRead();
    PERIFORM_ApplyCopy(*copy_);
    UpdateControls();
}

void TPeriodicActionForm::Btn_OKClick()
{
    Btn_ApplyClick();
    close();
}

// Closes without reading the controls. Settings applied earlier in the same session are not taken
// back.
void TPeriodicActionForm::Btn_CancelClick()
{
    close();
}

void TPeriodicActionForm::Btn_HelpClick()
{
    // The page is recognised by its object name, so moving or renaming tabs does not change the
    // topic. An unknown name falls back to 1010.
    const QString tab = PC_Tabs->currentWidget()->objectName();
    int context = 1010;
    if (tab == "TS_Periodic") context = 1000;
    if (tab == "TS_Schedule") context = 1005;
    if (tab == "TS_CondActions") context = 1007;
    if (tab == "TS_ScreenCapture") context = 1020;
    if (tab == "TS_CaptureMacros") context = 1030;
    APP_ShowHelpTopic(context);
}

void TPeriodicActionForm::Ed_CountSkedsChange()
{
    // UpdateControls sets the spin box again, which would lead back here without the lock.
    if (updating_ > 0) return;
    copy_->Periodic.NumEvents = PERIFORM_RowCount(std::to_string(UD_CountSkeds->value()));
    UpdateControls();
}

void TPeriodicActionForm::Sg_ScheduleSelectCell(int row)
{
    // Row 0 stands for no current cell and leaves the last caption in place.
    if (row >= 1 && row <= 200) Btn_TestScheduledAction->setText(QString("Test line %1 ->").arg(row));
}

// Takes the window's entries into the copy first, so the line is run as typed, without Apply. With
// no row selected the number is 0 and nothing runs.
void TPeriodicActionForm::Btn_TestScheduledActionClick()
{
    RefreshCopyAndRead();
    const int row = Sg_Schedule->currentRow() + 1;
    if (row < 1 || row > CFG_NUM_SCHEDULE_ENTRIES) return;
    Ed_SchedTestResult->setText(QString::fromStdString(PERIFORM_RunMacro(copy_->Periodic.Schedule[row - 1].ActionCmd)));
}

// Reads only the file index and the macro lines, not the whole window. An index that is not a
// number is replaced by the one in the live settings.
void TPeriodicActionForm::Btn_TestPeriodicMacroClick()
{
    bool ok = false;
    const int sequence = Ed_SequenceIndex->text().trimmed().toInt(&ok);
    copy_->Capture.SequenceNr = ok ? sequence : UConfig.ScreenCapture.SequenceNr;
    Ed_PeriodicTestResult->setText(QString::fromStdString(PERIFORM_TestPeriodicLines(MemoLines(Mem_PerActions))));
    // Shows the number now in the copy, so an unreadable entry does not stay in the field.
    Ed_SequenceIndex->setText(QString::number(copy_->Capture.SequenceNr));
}

// The capture command is run as a macro and does not receive the copy, so the format, quality and
// file index typed here are first put into the live settings. The remaining entries of the window
// are not made live by this.
void TPeriodicActionForm::Btn_CaptureNowClick()
{
    RefreshCopyAndRead();
    UConfig.ScreenCapture.UseJpegFormat = copy_->Capture.UseJpegFormat;
    UConfig.ScreenCapture.JpegQuality = copy_->Capture.JpegQuality;
    UConfig.ScreenCapture.SequenceNr = copy_->Capture.SequenceNr;
    PERIFORM_RunMacro("capture");
    // Fetches the index the run left behind; otherwise the refill below would show the number from
    // before the capture.
    copy_->Capture.SequenceNr = UConfig.ScreenCapture.SequenceNr;
    UpdateControls();
}

void TPeriodicActionForm::Lab_ScreenCaptLinkClick()
{
    PC_Tabs->setCurrentWidget(PC_Tabs->findChild<QWidget*>("TS_CaptureMacros"));
}

void TPeriodicActionForm::Btn_LoadCaptureMacrosClick()
{
    T_FileDialogRequest request;
    request.Title = "Load Extension Macros for \"capture\"";
    request.InitialDirectory = CFG_GetDataSubfolder("configurations");
    request.DefaultExtension = "TXT";
    request.FileName = "*.txt";
    request.Filter = "Text Files (*.txt)|*.TXT";
    request.MustExist = true;
    request.HelpContext = 1665;
    if (!FileDialog(this, request, false)) return;
    QFile file(QString::fromStdString(request.FileName));
    // A cancelled dialog or a file that cannot be opened leaves the memo as it was.
    if (!file.open(QIODevice::ReadOnly)) return;
    QString text = QString::fromUtf8(file.readAll());
    // The pair has to be replaced before the single character: in the other order each Windows
    // line end would become two line breaks.
    text.replace("\r\n", "\n").replace('\r', '\n');
    // One final line break is the end of the last line and not a further one, so a file with two
    // ended lines fills two lines of the memo.
    if (text.endsWith('\n')) text.chop(1);
    Mem_MacrosAfterCapture->setPlainText(text);  // takes effect with Apply
}

void TPeriodicActionForm::SG_ConditionalActionsSelectCell(int row)
{
    if (row >= 1 && row <= CFG_NUM_CONDITIONAL_ACTIONS) Btn_TestCondAction->setText(QString("Test line %1 ->").arg(row));
}

// Runs the line as it stands in the window, without Apply. The TEST state keeps the result from
// being cleared when the mouse merely passes over the grid, which happens to READY texts.
void TPeriodicActionForm::Btn_TestCondActionClick()
{
    RefreshCopyAndRead();
    const int line = SG_ConditionalActions->currentRow();
    if (line < 0 || line >= CFG_NUM_CONDITIONAL_ACTIONS) return;
    bool failed = false;
    const std::string text = PERIFORM_TestConditionLine(*copy_, line, &failed);
    ShowCondResult(QString::fromStdString(text), failed ? CA_COLOUR_ERROR : kButtonFace, CA_RESULT_TEST);
}

void TPeriodicActionForm::Btn_LoadCondsClick()
{
    T_FileDialogRequest request;
    request.Title = "Import \"Conditional Actions\" from textfile";
    // Proposes the file last handed to the text editor, as that is the one with changes to bring
    // back.
    request.FileName = lastEditedFile_.empty() ? "*.txt" : lastEditedFile_;
    request.InitialDirectory = QFileInfo(QString::fromStdString(lastTableFile_)).absolutePath().toStdString();
    request.DefaultExtension = "TXT";
    request.Filter = "Text Files (*.txt)|*.TXT";
    request.MustExist = true;
    request.HelpContext = 1007;
    if (!FileDialog(this, request, false)) return;
    // Done before the import, since reading the controls afterwards would put the old grid cells
    // over the imported table.
    RefreshCopyAndRead();
    if (CA_ImportFile(request.FileName.c_str(), &copy_->Conditions) < 0) return;  // unreadable: nothing changes
    // The conditions and reactions become live at once, without Apply, while other entries of the
    // window stay in the copy. CA_TableLoaded follows the copying, so it finds the new table in
    // place.
    std::memcpy(UConfig.ConditionalActions.IF, copy_->Conditions.IF, sizeof UConfig.ConditionalActions.IF);
    std::memcpy(UConfig.ConditionalActions.THEN, copy_->Conditions.THEN, sizeof UConfig.ConditionalActions.THEN);
    CA_TableLoaded();
    lastTableFile_ = request.FileName;
    // Cells edited before the import are given up in favour of the loaded table.
    gridEdited_ = false;
    LoadConditionGrid(true);
}

// Writes the table from the copy and not from the grid, so callers must run RefreshCopyAndRead
// first to include fresh edits. Returns false on cancel, on a file that cannot be opened or on a
// short write, and lastTableFile_ then keeps its old name.
bool TPeriodicActionForm::ExportConditions(const char* title)
{
    T_FileDialogRequest request;
    request.Title = title;
    request.FileName = lastTableFile_;
    request.InitialDirectory = QFileInfo(QString::fromStdString(lastTableFile_)).absolutePath().toStdString();
    request.DefaultExtension = "TXT";
    request.Filter = "Text Files (*.txt)|*.TXT";
    if (!FileDialog(this, request, true)) return false;
    QFile file(QString::fromStdString(request.FileName));
    // An existing file is emptied at this point, before the new text is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const std::string text = CA_ExportText(copy_->Conditions);
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) return false;
    lastTableFile_ = request.FileName;
    return true;
}

void TPeriodicActionForm::Btn_SaveCondsClick()
{
    RefreshCopyAndRead();
    ExportConditions("Export \"Conditional Actions\" as textfile");
}

// The editor works on an exported file, so changes made there reach the table only through Load.
// Cancelling the export opens nothing and keeps the previous lastEditedFile_.
void TPeriodicActionForm::Btn_EditCondsClick()
{
    RefreshCopyAndRead();
    if (!ExportConditions("Save & Edit Conditional Actions - LOAD AGAIN later !")) return;
    lastEditedFile_ = lastTableFile_;
    // The file was closed when ExportConditions returned, so the other program finds the complete
    // text.
    PLAT_OpenWithDesktop(lastEditedFile_);
}

void TPeriodicActionForm::Btn_InitCondsClick()
{
    // Also ends an ERROR state, which would otherwise keep blocking the previews under the mouse.
    ShowCondResult("", kButtonFace, CA_RESULT_READY);
    // Applied before the flag is raised, so the initialising event meets the table as shown in the
    // window.
    Btn_ApplyClick();
    InitEvent = 1;
    ConditionalActionsPaused = 0;
    ConditionSingleStep = 0;
    // Lines count from 0, and -1 means that there is no halt line.
    ConditionHaltLine = -1;
}

// Changes only the shared flags and the message; the button's caption and colour follow when
// RefreshStatus sees the change. Continuing leaves the halt line as it is, while a manual pause
// clears it, because no breakpoint caused that stop.
void TPeriodicActionForm::Btn_CA_PauseContinueClick()
{
    if (ConditionalActionsPaused != 0) {
        ConditionalActionsPaused = 0;
        QString text = "Conditional actions continue";
        if (ConditionHaltLine >= 0) text += QString(" after breakpoint in line %1").arg(ConditionHaltLine + 1);
        ShowCondResult(text, kButtonFace, CA_RESULT_BREAKPOINT);
    } else {
        ConditionalActionsPaused = 1;
        ConditionHaltLine = -1;
        ShowCondResult("Conditional actions PAUSED", kYellow, CA_RESULT_BREAKPOINT);
    }
}

void TPeriodicActionForm::Btn_CA_SingleStepClick()
{
    ConditionSingleStep = 1;
    // The highlight appears at the click without waiting for a refresh. With stepShown_ set to
    // match, RefreshStatus next acts when the step request has been cleared, and then removes the
    // colour.
    stepShown_ = 1;
    SetFieldColour(Btn_CA_SingleStep, kYellow);
    // Stepping out of a running table pauses it first. In a table that is already paused the halt
    // line stays.
    if (ConditionalActionsPaused == 0) {
        ConditionalActionsPaused = 1;
        ConditionHaltLine = -1;
    }
}

// Finds the word under the mouse, keeps it for the context menu and shows its value if there is
// one. The row and the word are renewed on each move, so outside the two text columns the word is
// empty.
void TPeriodicActionForm::SG_ConditionalActionsMouseMove(const QPoint& at)
{
    const int row = SG_ConditionalActions->rowAt(at.y());
    const int column = SG_ConditionalActions->columnAt(at.x());
    hoveredRow_ = row;
    hoveredWord_.clear();
    bool shown = false;
    // An error message is not replaced by previews, and no word is picked up while it stands.
    if (row >= 0 && (column == 1 || column == 2) && CondTestResultState != CA_RESULT_ERROR) {
        const QString text = Cell(SG_ConditionalActions, row, column).left(1023);
        // The character under the mouse: as many as fit between the cell's text margin and the mouse.
        const QFontMetrics metrics(SG_ConditionalActions->font());
        // The column position already takes horizontal scrolling into account; the 3 pixels are
        // the cell's text margin.
        const int x = at.x() - SG_ConditionalActions->columnViewportPosition(column) - 3;
        int index = 0;
        while (index < text.size() && metrics.horizontalAdvance(text.left(index + 1)) <= x) ++index;
        // With characters 8 pixels wide and x at 20, two fit (16) and a third does not (24), so
        // the index is 2, which is the third character.
        hoveredWord_ = CA_IdentifierAt(text.toStdString(), index);
        std::string value;
        if (!hoveredWord_.empty() && CA_PreviewWord(hoveredWord_, &value)) {
            ConditionWatchText = hoveredWord_;
            ShowCondResult(QString::fromStdString(value), kButtonFace, CA_RESULT_READY);
            shown = true;
        }
    }
    // Clears only a text that a preview left behind. Test results, errors and breakpoint messages
    // stay when the mouse moves on.
    if (!shown && CondTestResultState == CA_RESULT_READY) ShowCondResult("", kButtonFace, CA_RESULT_NOTHING);
}

void TPeriodicActionForm::MI_CA_HelpOnKeywordClick()
{
    if (!hoveredWord_.empty()) HELP_OpenFile("interpr.htm", hoveredWord_.c_str());
}

void TPeriodicActionForm::MI_CA_ToggleBreakpointClick(int line)
{
    if (line < 0 || line >= CFG_NUM_CONDITIONAL_ACTIONS) return;
    ConditionBreakpoints[line] = ConditionBreakpoints[line] != 0 ? 0 : 1;
    // Repainted here because a breakpoint is not among the marks RefreshStatus compares, so its
    // icon could otherwise be late.
    PaintConditionGrid();
}

void TPeriodicActionForm::SaveWindowPosition()
{
    T_WindowPosition& p = UConfig.PeriodicActionForm;
    // A minimised or maximised window leaves the stored rectangle alone, so the last normal size
    // and place survive.
    if (!isMinimized() && !isMaximized()) {
        p.Left = geometry().left();
        p.Top = geometry().top();
        p.Width = geometry().width();
        p.Height = geometry().height();
    }
    p.FormStyle = 0;
}

void TPeriodicActionForm::RestoreWindowPosition()
{
    const T_WindowPosition& p = UConfig.PeriodicActionForm;
    // A coordinate below -19 is not used: -10 is taken as stored, while -20 leaves the window
    // where it is. Each axis is judged on its own, and the result is then clamped to the screen.
    int32_t left = p.Left < -19 ? geometry().left() : p.Left;
    int32_t top = p.Top < -19 ? geometry().top() : p.Top;
    CFG_ClampPointToScreen(&left, &top);
    move(left, top);
    // Both stored sizes must exceed 10; otherwise the 640 by 480 from the constructor remains.
    if (p.Width > 10 && p.Height > 10) resize(p.Width, p.Height);
}

// Null before the first creation and again after the window was destroyed, so callers have to
// check.
TPeriodicActionForm* PERIFORM_Form()
{
    return g_form.data();
}

// Returns the existing window if there is one and does not show it. A new window belongs to the
// main window, which deletes it with its other children.
TPeriodicActionForm* PERIFORM_CreateForm(QWidget* mainWindow)
{
    if (g_form.isNull()) g_form = new TPeriodicActionForm(mainWindow);
    return g_form.data();
}
