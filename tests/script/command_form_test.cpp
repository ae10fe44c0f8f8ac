// The command window offscreen: the command file is loaded when it shows, Run executes the
// first line at once and the rest on the timer, the label reads RUNNING, STOPPED and WAITING,
// F2 in the editor steps, the search is case-sensitive, messages reach the pane only while the
// window is shown, and command files are saved with the lines of the editor.
#include <gtest/gtest.h>

#include <cstring>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTest>

#include "config/user_config.h"
#include "script/ui/command_form.h"
#include "script_test_support.h"
#include "support/gui_application.h"
#include "support/test_support.h"
#include "util/str_lib.h"

namespace command_form_test {

namespace {

using script_test::Variable;

// Drives a real command window through its buttons, menu items and key presses, then checks the
// editor, the label, the message pane and the interpreter's variables. A test calls Open, which
// writes the script and shows the form, and then usually calls Timer1Timer itself, so each tick
// comes at a known point instead of after a real delay. The file and search dialogs are static
// hooks of the form that tests replace with lambdas. Because these hooks outlive a form, the
// fixture keeps copies and puts them back after each test.
class CommandFormTest : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the settings below must hold on top of its own. The
        // message window starts as not ready, so showing the form has to open it for messages.
        ScriptTest::SetUp();
        CLI_SetMessageWindowReady(0);
        file_ = dir_.file("testcmd.txt");
        STR_SafeStrncpy(UConfig.Interpreter.CommandFileName, file_.c_str(), sizeof UConfig.Interpreter.CommandFileName);
        UConfig.EditorFindText[0] = '\0';
    }
    void TearDown() override
    {
        // The form goes before the hooks and the interpreter's set-up are restored, so it never
        // runs against a half-restored state.
        form_.reset();
        TCommandForm::FileDialog = fileDialog_;
        TCommandForm::AskFindText = askFindText_;
        ScriptTest::TearDown();
    }
    void Open(const std::string& script)
    {
        // The file must exist before show(), because showing the window is what loads it into the
        // editor.
        test_support::WriteFile(file_, script);
        form_ = std::make_unique<TCommandForm>();
        form_->show();
    }
    // The user's choice of a menu item of the window.
    void Menu(const char* name)
    {
        // A failed assertion here leaves just this helper. The calling test goes on, with the
        // failure recorded.
        QAction* item = form_->findChild<QAction*>(name);
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
    }
    QString Label() const { return form_->findChild<QLabel*>("Lab_Commands")->text(); }
    QPlainTextEdit* Editor() const { return form_->findChild<QPlainTextEdit*>("Ed_Commands"); }
    QPlainTextEdit* Pane() const { return form_->findChild<QPlainTextEdit*>("Ed_Messages"); }
    void PutCaretOnLine(int line)
    {
        QTextCursor c = Editor()->textCursor();
        c.setPosition(Editor()->document()->findBlockByNumber(line).position());
        Editor()->setTextCursor(c);
    }

    test_support::TempDir dir_;
    std::string file_;
    std::unique_ptr<TCommandForm> form_;
    // These copies are taken when the fixture is constructed, before a test body can replace the
    // hooks.
    decltype(TCommandForm::FileDialog) fileDialog_ = TCommandForm::FileDialog;
    decltype(TCommandForm::AskFindText) askFindText_ = TCommandForm::AskFindText;
};

TEST_F(CommandFormTest, RunShowsRunningThenStoppedAtTheFailingLine)
{
    Open("w1 = 1\nw2 = 2\nw3 = (\nw4 = 4\n");
    // The script has four lines, but the newline after the last one opens an empty fifth block.
    EXPECT_EQ(Editor()->document()->blockCount(), 5);  // loaded on show
    EXPECT_EQ(form_->RunState().Edited, 0);
    form_->findChild<QPushButton*>("Btn_Run")->click();
    EXPECT_EQ(Variable("w1").Number(), 1);
    EXPECT_EQ(Variable("w2").error, CLI_ERR_VARIABLE_NOT_FOUND);
    form_->Timer1Timer();
    EXPECT_EQ(Label(), "Commands : RUNNING in line 3");
    EXPECT_EQ(Variable("w2").Number(), 2);
    form_->Timer1Timer();
    EXPECT_EQ(Label(), "Commands : STOPPED in line 3");
    EXPECT_EQ(Editor()->textCursor().blockNumber(), 2);  // the caret marks the failing line
    EXPECT_EQ(Variable("w4").error, CLI_ERR_VARIABLE_NOT_FOUND);
}

TEST_F(CommandFormTest, TheWindowsTimerRunsTheScriptByItself)
{
    Open("t1 = 1\nt2 = 2\n");
    form_->findChild<QPushButton*>("Btn_Run")->click();
    // Waiting here runs the event loop, which lets the form's own timer fire. Nothing in this test
    // calls Timer1Timer, so t2 can appear only if that timer works.
    EXPECT_TRUE(QTest::qWaitFor([] { return Variable("t2").error == 0; }, 5000));
}

TEST_F(CommandFormTest, F2InTheEditorStepsTheCaretLine)
{
    Open("s1 = 1\ns2 = 2\ns3 = 3\ns4 = 4\ns5 = 5\ns6 = 6\n");
    // The key is handled in the editor, so the window has to be active and the editor focused
    // before F2 is sent.
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    Editor()->setFocus();
    PutCaretOnLine(4);
    QTest::keyClick(Editor(), Qt::Key_F2);
    EXPECT_EQ(Variable("s5").Number(), 5);
    EXPECT_EQ(Variable("s4").error, CLI_ERR_VARIABLE_NOT_FOUND);
    EXPECT_EQ(Editor()->textCursor().blockNumber(), 5);
    form_->Timer1Timer();
    EXPECT_EQ(Label(), "Commands");
    EXPECT_FALSE(Editor()->toPlainText().contains("s5 = 5<"));  // the key did not reach the text
}

TEST_F(CommandFormTest, WaitingShowsTheWaitingLine)
{
    Open("v1 = 1\nv2 = 2\n");
    form_->findChild<QPushButton*>("Btn_Run")->click();
    ASSERT_NE(form_->RunState().Context, nullptr);
    form_->RunState().Context->iWaitingInDialog = 1;
    form_->Timer1Timer();
    EXPECT_EQ(Label(), "Commands : WAITING in line 1");
    form_->RunState().Context->iWaitingInDialog = 0;
}

TEST_F(CommandFormTest, FindIsCaseSensitive)
{
    Open("abc\nx Abc\n");
    // Stands in for the modal question, which would block the test; returning true means the user
    // accepted the text.
    TCommandForm::AskFindText = [](QWidget*, QString* text) {
        *text = "Abc";
        return true;
    };
    Menu("MI_Find");
    EXPECT_EQ(Editor()->textCursor().selectedText(), "Abc");
    // "abc" and its newline take positions 0 to 3, "x " takes 4 and 5, so "Abc" starts at 6. A
    // search that ignored case would have stopped at 0.
    EXPECT_EQ(Editor()->textCursor().selectionStart(), 6);
    EXPECT_STREQ(UConfig.EditorFindText, "Abc");
    // Find again from the end of the selection: no further match, the selection stays.
    Menu("MI_FindAgain");
    EXPECT_EQ(Editor()->textCursor().selectionStart(), 6);
    std::strcpy(UConfig.EditorFindText, "ABC");
    // Moving the caret also drops the old selection, so a selection afterwards could only come
    // from a new match.
    Editor()->moveCursor(QTextCursor::Start);
    Menu("MI_FindAgain");
    EXPECT_FALSE(Editor()->textCursor().hasSelection());
}

TEST_F(CommandFormTest, MessagesReachThePaneOnlyWhileShown)
{
    Open("");
    CLI_PrintMessage(0, 0, "shown %d", 1);
    form_->Timer1Timer();
    EXPECT_TRUE(Pane()->toPlainText().contains("shown 1"));
    form_->close();
    // Printed while the window is closed, this message is dropped and not kept for the next
    // showing.
    CLI_PrintMessage(0, 0, "lost %d", 2);
    form_->show();
    form_->Timer1Timer();
    EXPECT_FALSE(Pane()->toPlainText().contains("lost 2"));
    form_->findChild<QPushButton*>("Btn_ClearMessages")->click();
    EXPECT_TRUE(Pane()->toPlainText().isEmpty());
}

TEST_F(CommandFormTest, WithMessageDisplayZeroErrorsShowNothing)
{
    Open("x = 1/0\n");
    UConfig.Interpreter.MsgDisplay = 0;
    // Division by zero fails when the line is evaluated. With all message bits at 0 the run still
    // fails, but silently.
    form_->findChild<QPushButton*>("Btn_Run")->click();
    form_->Timer1Timer();
    EXPECT_TRUE(Pane()->toPlainText().isEmpty());
    UConfig.Interpreter.MsgDisplay = 63;
    // Run starts again from the first line, so the same failure is now reported with its line
    // number.
    form_->findChild<QPushButton*>("Btn_Run")->click();
    form_->Timer1Timer();
    EXPECT_TRUE(Pane()->toPlainText().contains("cmd window line 1")) << Pane()->toPlainText().toStdString();
}

TEST_F(CommandFormTest, OptionsMenuShowsAndTogglesTheBits)
{
    Open("");
    UConfig.Interpreter.MsgDisplay = CFG_MSG_FILE_ACTIONS;
    // Opening the menu shows the bits' state.
    QMenu* options = form_->findChild<QMenu*>("Menu_Options");
    ASSERT_NE(options, nullptr);
    // popup() returns at once, where exec() would block. The check marks are compared after
    // opening, since they are brought in line with the bits at that moment.
    options->popup(QPoint(0, 0));
    EXPECT_TRUE(form_->findChild<QAction*>("Menu_MsgFileActions")->isChecked());
    EXPECT_FALSE(form_->findChild<QAction*>("Menu_MsgErrors")->isChecked());
    form_->findChild<QAction*>("MI_MsgShowInterApplComms")->trigger();
    // The toggle adds its own bit and leaves the one for file actions set.
    EXPECT_EQ(UConfig.Interpreter.MsgDisplay, CFG_MSG_FILE_ACTIONS | CFG_MSG_INTER_APPLICATION);
    options->close();
}

TEST_F(CommandFormTest, SaveWritesTheEditorLinesAndTakesTheName)
{
    Open("");
    Editor()->setPlainText("p = 1\nprint p");
    // Replacing the text marks it as edited, whereas loading a file leaves the mark at 0.
    EXPECT_EQ(form_->RunState().Edited, 1);
    const std::string saved = dir_.file("saved.txt");
    // The path is captured by value because the hook stays installed until TearDown, after this
    // test's locals are gone.
    TCommandForm::FileDialog = [saved](QWidget*, T_FileDialogRequest& request, bool save) {
        EXPECT_TRUE(save);
        EXPECT_EQ(request.Title, "Save command file");
        request.FileName = saved;
        return true;
    };
    Menu("Menu_SaveCommands");
    // Each editor line is written with CR LF, including the last, which has no newline in the
    // editor.
    EXPECT_EQ(test_support::ReadFile(saved), "p = 1\r\nprint p\r\n");
    EXPECT_STREQ(UConfig.Interpreter.CommandFileName, saved.c_str());
    TCommandForm::FileDialog = [](QWidget*, T_FileDialogRequest&, bool) { return false; };
    Editor()->setPlainText("changed");
    Menu("Menu_LoadCommands");  // cancelled: nothing loaded
    EXPECT_EQ(Editor()->toPlainText(), "changed");
}

}  // namespace

}  // namespace command_form_test
