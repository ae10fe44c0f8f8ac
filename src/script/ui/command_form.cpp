// The command window in Qt Widgets.
#include "script/ui/command_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cstring>

#include "app/help_menu.h"
#include "app/splash_screen.h"
#include "app/ui/file_dialog.h"
#include "config/user_config.h"
#include "platform/instance_info.h"
#include "script/messages.h"
#include "util/str_lib.h"

namespace {

QPointer<TCommandForm> g_form;

constexpr int kTimerIntervalMs = 50;

QPlainTextEdit* MakeEditor(QWidget* parent, const char* name)
{
    auto* editor = new QPlainTextEdit(parent);
    editor->setObjectName(name);
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    editor->setFont(font);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return editor;
}

QString CaretText(const QPlainTextEdit* editor)
{
    const QTextCursor cursor = editor->textCursor();
    return QString("%1:%2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1);
}

bool AskFindTextByDialog(QWidget* owner, QString* text)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(owner, "Find", "Find what:", QLineEdit::Normal, *text, &ok);
    if (ok) *text = answer;
    return ok;
}

// Both file dialogs offer the command file and its folder.
T_FileDialogRequest CommandFileRequest(const char* title)
{
    T_FileDialogRequest request;
    request.Title = title;
    request.InitialDirectory = GetDirectoryOrDataDir(UConfig.Interpreter.CommandFileName);
    request.DefaultExtension = "txt";
    request.FileName = UConfig.Interpreter.CommandFileName;
    request.Filter = "Text files (*.txt)|*.txt";
    request.HelpContext = 1600;
    return request;
}

}  // namespace

std::function<bool(QWidget*, T_FileDialogRequest&, bool)> TCommandForm::FileDialog = APPUI_RunFileDialog;
std::function<bool(QWidget*, QString*)> TCommandForm::AskFindText = AskFindTextByDialog;

TCommandForm::TCommandForm(QWidget* parent) : QMainWindow(parent, Qt::Window)
{
    ++creating_;
    setObjectName("CommandForm");
    SplashScreen_SetText(nullptr, "creating command window");
    QString caption = "Telvoro Command Window";
    if (InstanceInfo.InstanceNr > 0) caption += QString(" [%1]").arg(InstanceInfo.InstanceNr + 1);
    setWindowTitle(caption);
    resize(560, 480);
    CreateMenus();

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName("Splitter1");
    Pnl_Commands = new QWidget(Splitter1);
    Pnl_Commands->setObjectName("Pnl_Commands");
    auto* upper = new QVBoxLayout(Pnl_Commands);
    upper->setContentsMargins(2, 2, 2, 2);
    auto* title = new QHBoxLayout();
    Lab_Commands = new QLabel("Commands", Pnl_Commands);
    Lab_Commands->setObjectName("Lab_Commands");
    auto* run = new QPushButton("Run", Pnl_Commands);
    run->setObjectName("Btn_Run");
    auto* stop = new QPushButton("Stop", Pnl_Commands);
    stop->setObjectName("Btn_Stop");
    auto* step = new QPushButton("Step", Pnl_Commands);
    step->setObjectName("Btn_Step");
    Lab_CmdCaretPos = new QLabel("0:0", Pnl_Commands);
    Lab_CmdCaretPos->setObjectName("Lab_CmdCaretPos");
    title->addWidget(Lab_Commands, 1);
    for (QPushButton* b : {run, stop, step}) {
        b->setFocusPolicy(Qt::NoFocus);
        title->addWidget(b);
    }
    title->addWidget(Lab_CmdCaretPos);
    upper->addLayout(title);
    Ed_Commands = MakeEditor(Pnl_Commands, "Ed_Commands");
    upper->addWidget(Ed_Commands, 1);

    auto* lowerPanel = new QWidget(Splitter1);
    lowerPanel->setObjectName("Pnl_Messages");
    auto* lower = new QVBoxLayout(lowerPanel);
    lower->setContentsMargins(2, 2, 2, 2);
    auto* msgTitle = new QHBoxLayout();
    auto* msgLabel = new QLabel("Messages", lowerPanel);
    auto* clear = new QPushButton("Clear", lowerPanel);
    clear->setObjectName("Btn_ClearMessages");
    clear->setFocusPolicy(Qt::NoFocus);
    Lab_MsgCaretPos = new QLabel("0:0", lowerPanel);
    Lab_MsgCaretPos->setObjectName("Lab_MsgCaretPos");
    msgTitle->addWidget(msgLabel, 1);
    msgTitle->addWidget(clear);
    msgTitle->addWidget(Lab_MsgCaretPos);
    lower->addLayout(msgTitle);
    Ed_Messages = MakeEditor(lowerPanel, "Ed_Messages");
    QPalette tip = Ed_Messages->palette();
    tip.setColor(QPalette::Base, QApplication::palette().color(QPalette::ToolTipBase));
    tip.setColor(QPalette::Text, QApplication::palette().color(QPalette::ToolTipText));
    Ed_Messages->setPalette(tip);
    lower->addWidget(Ed_Messages, 1);
    setCentralWidget(Splitter1);
    // Both editors keep their selection visible without the focus.
    for (QPlainTextEdit* e : {Ed_Commands, Ed_Messages}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
        e->setPalette(p);
    }

    connect(run, &QPushButton::clicked, this, &TCommandForm::Btn_RunClick);
    connect(stop, &QPushButton::clicked, this, &TCommandForm::Btn_StopClick);
    connect(step, &QPushButton::clicked, this, &TCommandForm::Btn_StepClick);
    connect(clear, &QPushButton::clicked, this, &TCommandForm::Btn_ClearMessagesClick);
    connect(Ed_Commands, &QPlainTextEdit::textChanged, this, &TCommandForm::Ed_CommandsChange);
    connect(Ed_Commands, &QPlainTextEdit::cursorPositionChanged, this, &TCommandForm::Ed_CommandsSelectionChange);
    connect(Ed_Messages, &QPlainTextEdit::cursorPositionChanged, this, &TCommandForm::Ed_MessagesSelectionChange);

    if (UConfig.ShowWindowsInTaskBar != 0) setParent(nullptr, Qt::Window);  // its own task-bar entry
    CLI_SetMessageSink(&TCommandForm::MessageSink, this);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kTimerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TCommandForm::Timer1Timer);
    Timer1->start();
    --creating_;
}

TCommandForm::~TCommandForm()
{
    CLI_SetMessageWindowReady(0);
    CLI_SetMessageSink(nullptr, nullptr);
}

void TCommandForm::CreateMenus()
{
    QMenuBar* bar = menuBar();
    const auto add = [this](QMenu* menu, const char* name, const char* caption, void (TCommandForm::*handler)(),
                            QKeySequence key = {}) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // The menu's keys win over the editor's own: F2 in the editor steps.
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu* file = bar->addMenu("&File");
    add(file, "Menu_LoadCommands", "&Open command file", &TCommandForm::Menu_LoadCommandsClick);
    add(file, "Menu_SaveCommands", "&Save command file", &TCommandForm::Menu_SaveCommandsClick);
    file->addSeparator();
    add(file, "Menu_Exit", "&Exit", &TCommandForm::Menu_ExitClick);
    QMenu* edit = bar->addMenu("&Edit");
    add(edit, "MI_Find", "&Find", &TCommandForm::MI_FindClick, QKeySequence(Qt::CTRL | Qt::Key_F));
    add(edit, "MI_FindAgain", "Find &again", &TCommandForm::FindDialog1Find, QKeySequence(Qt::Key_F3));
    edit->addSeparator();
    add(edit, "MI_Copy", "&Copy", &TCommandForm::MI_CopyClick);
    add(edit, "MI_Paste", "&Paste", &TCommandForm::MI_PasteClick);
    QMenu* run = bar->addMenu("&Run");
    add(run, "MI_SingleStep", "&Single Step from cursor", &TCommandForm::MI_SingleStepClick, QKeySequence(Qt::Key_F2));
    add(run, "MI_Run", "&Run", &TCommandForm::MI_RunClick, QKeySequence(Qt::Key_F9));
    add(run, "MI_Stop", "&Stop", &TCommandForm::MI_StopClick, QKeySequence(Qt::Key_F10));
    add(run, "MI_Continue", "&Continue", &TCommandForm::MI_ContinueClick, QKeySequence(Qt::Key_F11));
    Menu_Options = bar->addMenu("Options");
    Menu_Options->setObjectName("Menu_Options");
    QAction* caption = Menu_Options->addAction("Message display:");
    caption->setEnabled(false);
    for (const T_MessageDisplayItem& item : kMessageDisplayItems) {
        QAction* a = Menu_Options->addAction(item.Caption);
        a->setObjectName(item.Name);
        a->setCheckable(true);
        const int32_t bit = item.Bit;
        connect(a, &QAction::triggered, this, [bit] { CMDWIN_ToggleMessageDisplay(bit); });
    }
    Menu_Options->addSeparator();
    connect(Menu_Options, &QMenu::aboutToShow, this, &TCommandForm::Menu_OptionsClick);
    QMenu* help = bar->addMenu("Help");
    QAction* commands = help->addAction("Interpreter Commands");
    commands->setObjectName("HelpOnCommands");
    connect(commands, &QAction::triggered, this, [] { APP_ShowHelpTopic(1650); });
    QAction* window = help->addAction("The Command Window");
    window->setObjectName("HelpOnCmdWindow");
    connect(window, &QAction::triggered, this, [] { APP_ShowHelpTopic(1700); });
}

std::vector<std::string> TCommandForm::EditorLines() const
{
    std::vector<std::string> lines;
    for (QTextBlock b = Ed_Commands->document()->firstBlock(); b.isValid(); b = b.next()) {
        lines.push_back(b.text().toStdString());
    }
    return lines;
}

int TCommandForm::CaretLine() const
{
    return Ed_Commands->textCursor().blockNumber();
}

bool TCommandForm::ExecuteNextLine()
{
    return CMDWIN_ExecuteNextLine(state_, EditorLines());
}

void TCommandForm::ShowLine(int line)
{
    if (state_.Ready == 0 || line < 0 || line >= Ed_Commands->document()->blockCount()) return;
    const int position = Ed_Commands->document()->findBlockByNumber(line).position();
    // Line 0 is not marked: the caret is where the text starts anyway.
    if (position <= 0) return;
    QTextCursor cursor = Ed_Commands->textCursor();
    cursor.setPosition(position);
    Ed_Commands->setTextCursor(cursor);
    Ed_Commands->ensureCursorVisible();
}

void TCommandForm::SingleStep()
{
    const int caret = CaretLine();
    if (CMDWIN_SingleStep(state_, EditorLines(), caret)) {
        const int next = caret + 1;
        if (next < Ed_Commands->document()->blockCount()) {
            QTextCursor cursor = Ed_Commands->textCursor();
            cursor.setPosition(Ed_Commands->document()->findBlockByNumber(next).position());
            Ed_Commands->setTextCursor(cursor);
        }
    }
}

void TCommandForm::ShowCaretPosition()
{
    Lab_CmdCaretPos->setText(CaretText(Ed_Commands));
}

void TCommandForm::Timer1Timer()
{
    CLI_DrainMessages();
    const T_CommandTick tick = CMDWIN_TimerTick(state_, EditorLines());
    if (tick.StoppedNow && state_.CurrentLine >= 0) ShowLine(state_.CurrentLine);
    if (tick.LabelChanged) Lab_Commands->setText(QString::fromStdString(tick.Label));
}

void TCommandForm::Btn_RunClick()
{
    if (!CMDWIN_Run(state_, EditorLines()) && state_.CurrentLine >= 0) ShowLine(state_.CurrentLine);
}

void TCommandForm::Btn_StopClick()
{
    ShowLine(CMDWIN_Stop(state_));
}

void TCommandForm::Btn_StepClick()
{
    SingleStep();
}

void TCommandForm::MI_RunClick()
{
    Btn_RunClick();
}

void TCommandForm::MI_StopClick()
{
    Btn_StopClick();
}

void TCommandForm::MI_ContinueClick()
{
    if (!CMDWIN_Continue(state_, EditorLines()) && state_.CurrentLine >= 0) ShowLine(state_.CurrentLine);
}

void TCommandForm::MI_SingleStepClick()
{
    SingleStep();
}

void TCommandForm::Btn_ClearMessagesClick()
{
    Ed_Messages->clear();
}

void TCommandForm::LoadCommandFile()
{
    QFile file(QString::fromUtf8(UConfig.Interpreter.CommandFileName));
    if (!file.open(QIODevice::ReadOnly)) return;  // a missing file is silently not loaded
    Ed_Commands->setPlainText(QString::fromUtf8(file.readAll()));
}

void TCommandForm::Menu_LoadCommandsClick()
{
    T_FileDialogRequest request = CommandFileRequest("Open a command file");
    if (!FileDialog(this, request, false)) return;
    STR_SafeStrncpy(UConfig.Interpreter.CommandFileName, request.FileName.c_str(),
                    sizeof UConfig.Interpreter.CommandFileName);
    LoadCommandFile();
}

void TCommandForm::Menu_SaveCommandsClick()
{
    T_FileDialogRequest request = CommandFileRequest("Save command file");
    if (!FileDialog(this, request, true)) return;
    STR_SafeStrncpy(UConfig.Interpreter.CommandFileName, request.FileName.c_str(),
                    sizeof UConfig.Interpreter.CommandFileName);
    QFile file(QString::fromStdString(request.FileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QString text;
    for (const std::string& line : EditorLines()) text += QString::fromStdString(line) + "\r\n";
    file.write(text.toUtf8());
}

void TCommandForm::Menu_ExitClick()
{
    close();
}

void TCommandForm::Menu_OptionsClick()
{
    for (const T_MessageDisplayItem& item : kMessageDisplayItems) {
        if (QAction* a = Menu_Options->findChild<QAction*>(item.Name)) {
            a->setChecked((UConfig.Interpreter.MsgDisplay & item.Bit) != 0);
        }
    }
}

void TCommandForm::MI_FindClick()
{
    QString text = QString::fromUtf8(UConfig.EditorFindText);
    if (!AskFindText(this, &text)) return;
    STR_SafeStrncpy(UConfig.EditorFindText, text.toUtf8().constData(), sizeof UConfig.EditorFindText);
    FindDialog1Find();
}

void TCommandForm::FindDialog1Find()
{
    const QString all = Ed_Commands->toPlainText();
    const QTextCursor cursor = Ed_Commands->textCursor();
    // Without a selection the search starts at the beginning, wherever the caret is.
    const int from = cursor.hasSelection() ? cursor.selectionEnd() : 0;
    const QString what = QString::fromUtf8(UConfig.EditorFindText);
    const int found = what.isEmpty() ? -1 : all.indexOf(what, from, Qt::CaseSensitive);
    if (found < 0) return;
    QTextCursor select = Ed_Commands->textCursor();
    select.setPosition(found);
    select.setPosition(found + static_cast<int>(what.size()), QTextCursor::KeepAnchor);
    Ed_Commands->setFocus();
    Ed_Commands->setTextCursor(select);
    Ed_Commands->ensureCursorVisible();
}

void TCommandForm::MI_CopyClick()
{
    Ed_Commands->copy();
}

void TCommandForm::MI_PasteClick()
{
    Ed_Commands->paste();
}

void TCommandForm::Ed_CommandsChange()
{
    if (creating_ == 0) state_.Edited = 1;
}

void TCommandForm::Ed_CommandsSelectionChange()
{
    ShowCaretPosition();
}

void TCommandForm::Ed_MessagesSelectionChange()
{
    Lab_MsgCaretPos->setText(CaretText(Ed_Messages));
}

void TCommandForm::FormShow()
{
    if (state_.LoadOnShow != 0 || state_.Edited != 0) {
        ++creating_;  // loading is not an edit
        LoadCommandFile();
        --creating_;
    }
    state_.LoadOnShow = 0;
    state_.Ready = 1;
    CLI_SetMessageWindowReady(1);
}

void TCommandForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TCommandForm::closeEvent(QCloseEvent* event)
{
    state_.Ready = 0;
    CLI_SetMessageWindowReady(0);
    SaveWindowPosition();
    event->accept();
}

void TCommandForm::SaveWindowPosition()
{
    T_WindowPosition& p = UConfig.CommandForm;
    if (isVisible() && !isMinimized() && !isMaximized()) {
        p.Left = geometry().left();
        p.Top = geometry().top();
        p.Width = geometry().width();
        p.Height = geometry().height();
        p.FormStyle = 0;
    }
    UConfig.VSplit1 = Pnl_Commands->height();
}

void TCommandForm::RestoreWindowPosition()
{
    T_WindowPosition p = UConfig.CommandForm;
    const T_WindowPosition current{geometry().left(), geometry().top(), geometry().width(), geometry().height(), 0, 0};
    CFG_ClampWindowRect(&p.Left, &p.Top, &p.Width, &p.Height, &current);
    setGeometry(p.Left, p.Top, p.Width, p.Height);
    const int split = UConfig.VSplit1;
    if (split >= 32 && split <= height() - 32) Splitter1->setSizes({split, height() - split});
}

void TCommandForm::AppendMessage(const char* line)
{
    Ed_Messages->appendPlainText(QString::fromUtf8(line));
}

void TCommandForm::MessageSink(void* user, const char* line)
{
    static_cast<TCommandForm*>(user)->AppendMessage(line);
}

TCommandForm* CMDWIN_Form()
{
    return g_form.data();
}

TCommandForm* CMDWIN_CreateForm(QWidget* mainWindow)
{
    if (g_form.isNull()) g_form = new TCommandForm(mainWindow);
    return g_form.data();
}
