// The periodic action window offscreen: Apply writes the working copy back (time cells, row
// count, blanks for tabs in conditions, the first 40 capture macros of a longer file), Cancel
// and a new activation discard what was not applied, the test buttons show the interpreter's
// result, and the conditional-action table is loaded, saved, paused and given breakpoints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/capture_script.h"
#include "config/action_settings.h"
#include "config/user_config.h"
#include "display/main_form_display.h"
#include "platform/process_spawn.h"
#include "script/conditional_actions.h"
#include "script/periodic_action_window.h"
#include "script/ui/periodic_action_form.h"
#include "script_test_support.h"
#include "support/gui_application.h"
#include "support/test_support.h"
#include "util/help_launcher.h"

namespace periodic_action_form_test {

namespace {

using script_test::Variable;

// Operates the real window against the global settings in UConfig. Edits go into named widgets;
// Apply and OK carry them by way of the window's working copy into UConfig, while Cancel or a new
// activation drops them. Setup saves the settings, installs defaults and fills the window, and
// teardown destroys the window before the settings return. File dialogs are answered by a replaced
// function, so no dialog opens. Some tests also drive the conditional-action table, whose run
// state is global and is reset around each test.
class PeriodicActionFormTest : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The form's own copy routines serve as the backup: this snapshot is taken before the
        // defaults overwrite the settings, and TearDown applies it again.
        saved_ = std::make_unique<T_PeriodicFormConfig>();
        PERIFORM_RefreshCopy(saved_.get());
        CFG_SetPeriodicActionDefaults(&UConfig.PeriodicActions);
        CFG_SetConditionalActionDefaults(&UConfig.ConditionalActions);
        CFG_SetScreenCaptureDefaults(&UConfig.ScreenCapture);
        CA_ResetRunState();
        form_ = std::make_unique<TPeriodicActionForm>();
        form_->show();
        // Called directly, so the controls are filled without waiting for an activation event.
        form_->FormActivate();
    }
    void TearDown() override
    {
        // The window goes first, so that it does not exist while the settings beneath it are
        // exchanged.
        form_.reset();
        // The dialog function is static and would otherwise keep answering for later tests.
        TPeriodicActionForm::FileDialog = fileDialog_;
        CA_ResetRunState();
        PERIFORM_ApplyCopy(*saved_);
        ScriptTest::TearDown();
    }
    template <typename T>
    T* Find(const char* name) const
    {
        T* w = form_->findChild<T*>(name);
        // An ASSERT macro cannot be used in a function that returns a value; this at least reports
        // the missing name before the caller uses the null pointer.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Click(const char* name) { Find<QPushButton>(name)->click(); }
    void SetCell(const char* grid, int row, int column, const QString& text)
    {
        QTableWidget* g = Find<QTableWidget>(grid);
        g->item(row, column)->setText(text);
    }
    void Answer(const std::string& file)
    {
        // The lambda captures the name by value because it runs later, at the click, when the
        // argument of Answer may be gone. Returning true stands for a confirmed dialog.
        TPeriodicActionForm::FileDialog = [file](QWidget*, T_FileDialogRequest& request, bool) {
            request.FileName = file;
            return true;
        };
    }

    test_support::TempDir dir_;
    std::unique_ptr<T_PeriodicFormConfig> saved_;
    std::unique_ptr<TPeriodicActionForm> form_;
    // Initialized when the fixture is constructed, before a test can replace the function, so it
    // holds the original.
    decltype(TPeriodicActionForm::FileDialog) fileDialog_ = TPeriodicActionForm::FileDialog;
};

TEST_F(PeriodicActionFormTest, ScheduleTimeCellsAndRowCountAfterApply)
{
    // The table has 50 rows at most, so 60 is pulled back to 50 in the field and in the grid.
    Find<QSpinBox>("Ed_CountSkeds")->setValue(60);
    EXPECT_EQ(Find<QTableWidget>("Sg_Schedule")->rowCount(), 50);
    EXPECT_EQ(Find<QSpinBox>("Ed_CountSkeds")->value(), 50);
    // Times are seconds of the day: "7:5" is 7 * 3600 + 5 * 60 = 25500, and 23:59:59 is the last
    // one, 86399. A lone hour or plain letters are no time and are stored as -1.
    const struct {
        const char* cell;
        int32_t time;
    } rows[] = {{"7:5", 7 * 3600 + 5 * 60}, {"12:5", 12 * 3600 + 5 * 60}, {"7", -1}, {"ab", -1}, {"23:59:59", 86399}};
    for (int r = 0; r < 5; ++r) SetCell("Sg_Schedule", r, 1, rows[r].cell);
    Click("Btn_Apply");
    for (int r = 0; r < 5; ++r) EXPECT_EQ(UConfig.PeriodicActions.Schedule[r].Time, rows[r].time) << rows[r].cell;
    EXPECT_EQ(UConfig.PeriodicActions.NumEvents, 50);
    // Apply refills the grid from the stored values, so "7:5" returns as 07:05:00 and a -1 as an
    // empty cell.
    EXPECT_EQ(Find<QTableWidget>("Sg_Schedule")->item(0, 1)->text(), "07:05:00");
    EXPECT_EQ(Find<QTableWidget>("Sg_Schedule")->item(2, 1)->text(), "");
    EXPECT_NE(ConfigChangeFlags & CFG_CHANGE_USER_CONFIG, 0u);
}

TEST_F(PeriodicActionFormTest, ATabInAConditionIsStoredAsABlank)
{
    SetCell("SG_ConditionalActions", 3, 1, "a>1\tand b<2");
    // Carriage return and line feed turn into one blank each, hence the two blanks in the stored
    // reaction.
    SetCell("SG_ConditionalActions", 3, 2, "x=1\r\ny=2");
    Click("Btn_Apply");
    EXPECT_STREQ(UConfig.ConditionalActions.IF[3], "a>1 and b<2");
    EXPECT_STREQ(UConfig.ConditionalActions.THEN[3], "x=1  y=2");
}

TEST_F(PeriodicActionFormTest, CancelAndActivationDiscardWhatWasNotApplied)
{
    Find<QPlainTextEdit>("Mem_PerActions")->setPlainText("print 1\nprint 2");
    Find<QCheckBox>("Chk_TimerActive")->setChecked(true);
    Click("Btn_Cancel");
    // "capture" is the first line of the default settings, so finding it shows that the edit was
    // dropped.
    EXPECT_STREQ(UConfig.PeriodicActions.PeriodicAction[0], "capture");
    EXPECT_EQ(UConfig.PeriodicActions.TimerActive, 0);
    form_->show();
    Find<QPlainTextEdit>("Mem_PerActions")->setPlainText("print 3");
    form_->FormActivate();  // switching back to the window refills it
    EXPECT_EQ(Find<QPlainTextEdit>("Mem_PerActions")->toPlainText(), "capture");
    // The empty line in the middle keeps its place: "print 5" has to land in entry 2, not move up
    // to 1.
    Find<QPlainTextEdit>("Mem_PerActions")->setPlainText("print 4\n\nprint 5");
    Find<QLineEdit>("Ed_Interval")->setText("00:01:30");
    Click("Btn_OK");
    EXPECT_FALSE(form_->isVisible());
    EXPECT_STREQ(UConfig.PeriodicActions.PeriodicAction[0], "print 4");
    EXPECT_STREQ(UConfig.PeriodicActions.PeriodicAction[1], "");
    EXPECT_STREQ(UConfig.PeriodicActions.PeriodicAction[2], "print 5");
    // 00:01:30 is stored in seconds: 60 + 30 = 90.
    EXPECT_DOUBLE_EQ(UConfig.PeriodicActions.TimeInterval, 90.0);
}

TEST_F(PeriodicActionFormTest, ACaptureMacroFileOf45LinesKeepsItsFirst40)
{
    std::string text;
    // The file has CR LF line ends; the stored macro is "m1=1" without a trailing CR.
    for (int i = 1; i <= 45; ++i) text += "m" + std::to_string(i) + "=1\r\n";
    const std::string file = dir_.file("macros.txt");
    test_support::WriteFile(file, text);
    Answer(file);
    Click("Btn_LoadCaptureMacros");
    EXPECT_STREQ(UConfig.ScreenCapture.Macro[0], "");  // only Apply takes it
    Click("Btn_Apply");
    EXPECT_STREQ(UConfig.ScreenCapture.Macro[0], "m1=1");
    EXPECT_STREQ(UConfig.ScreenCapture.Macro[39], "m40=1");
    // 40 lines are joined by 39 line feeds, so the text field has lost the surplus lines too.
    EXPECT_EQ(Find<QPlainTextEdit>("Mem_MacrosAfterCapture")->toPlainText().count('\n'), 39);
}

TEST_F(PeriodicActionFormTest, TestButtonsShowTheInterpretersResult)
{
    // The middle line fails on purpose: the lines after it still run, and the result field reports
    // the error.
    Find<QPlainTextEdit>("Mem_PerActions")->setPlainText("t1 = 1\nt2 = 1/0\nt3 = 3");
    Click("Btn_TestPeriodicMacro");
    EXPECT_EQ(Variable("t3").Number(), 3);  // the other lines still run
    EXPECT_TRUE(Find<QLineEdit>("Ed_PeriodicTestResult")->text().startsWith("division by zero"))
        << Find<QLineEdit>("Ed_PeriodicTestResult")->text().toStdString();
    Find<QPlainTextEdit>("Mem_PerActions")->setPlainText("t4 = 4");
    Click("Btn_TestPeriodicMacro");
    EXPECT_EQ(Find<QLineEdit>("Ed_PeriodicTestResult")->text(), "ok");
    EXPECT_STREQ(UConfig.PeriodicActions.PeriodicAction[0], "capture");  // tests never store

    QTableWidget* schedule = Find<QTableWidget>("Sg_Schedule");
    // The text is in the grid but not applied; the test button has to run what the window shows.
    schedule->item(1, 2)->setText("s2 = 22");
    schedule->setCurrentCell(1, 2);
    EXPECT_EQ(Find<QPushButton>("Btn_TestScheduledAction")->text(), "Test line 2 ->");
    Click("Btn_TestScheduledAction");
    EXPECT_EQ(Find<QLineEdit>("Ed_SchedTestResult")->text(), "CLI successful");
    EXPECT_EQ(Variable("s2").Number(), 22);

    // The condition fails, yet its reaction is tried as well, and both outcomes are shown in one
    // field.
    SetCell("SG_ConditionalActions", 0, 1, "1/0");
    SetCell("SG_ConditionalActions", 0, 2, "r1 = 5");
    Find<QTableWidget>("SG_ConditionalActions")->setCurrentCell(0, 1);
    Click("Btn_TestCondAction");
    EXPECT_TRUE(Find<QLineEdit>("Ed_CondTestResult")->text().startsWith("Condition: "));
    EXPECT_TRUE(Find<QLineEdit>("Ed_CondTestResult")->text().endsWith("; Reaction: CLI successful"));
    EXPECT_EQ(Variable("r1").Number(), 5);
}

TEST_F(PeriodicActionFormTest, ConditionTableLoadsAtOnceAndSavesWhatTheGridShows)
{
    const std::string file = dir_.file("ca.txt");
    // Four cases: a comment is skipped, nested parentheses stay within the condition, the line
    // with a capital IF is not taken, and the last line shows that leading blanks and a missing
    // "then" are accepted.
    test_support::WriteFile(file, "; a comment\r\nif(a>(b+1)) then x=1\r\nIF(c) then y=2\r\n  if( d ) z=3\r\n");
    Answer(file);
    Click("Btn_LoadConds");
    // Loading conditions changes the settings without Apply, unlike loading capture macros.
    EXPECT_STREQ(UConfig.ConditionalActions.IF[0], "a>(b+1)");
    EXPECT_STREQ(UConfig.ConditionalActions.THEN[0], "x=1");
    EXPECT_STREQ(UConfig.ConditionalActions.IF[1], "d");
    QTableWidget* grid = Find<QTableWidget>("SG_ConditionalActions");
    EXPECT_EQ(grid->item(0, 1)->text(), "a>(b+1)");
    EXPECT_EQ(grid->item(1, 2)->text(), "z=3");
    // Typed into the grid without Apply: the saved file has to contain this line too.
    grid->item(2, 1)->setText("e>0");
    grid->item(2, 2)->setText("w=4");
    const std::string saved = dir_.file("saved.txt");
    Answer(saved);
    Click("Btn_SaveConds");
    // Conditions are written in one uniform spelling with CR LF line ends, and empty rows are left
    // out.
    EXPECT_EQ(test_support::ReadFile(saved),
              "; Exported \"Conditional Actions\" for Telvoro\r\n\r\nif( a>(b+1) ) then x=1\r\nif( d ) then z=3\r\n"
              "if( e>0 ) then w=4\r\n");
}

TEST_F(PeriodicActionFormTest, PauseContinueAndBreakpoints)
{
    Click("Btn_CA_PauseContinue");
    EXPECT_EQ(ConditionalActionsPaused, 1);
    EXPECT_EQ(Find<QLineEdit>("Ed_CondTestResult")->text(), "Conditional actions PAUSED");
    // The button's caption follows the state at the next status refresh, so that refresh is called
    // by hand.
    form_->RefreshStatus();
    EXPECT_EQ(Find<QPushButton>("Btn_CA_PauseContinue")->text(), "Continue");
    ConditionHaltLine = 4;
    Click("Btn_CA_PauseContinue");
    EXPECT_EQ(ConditionalActionsPaused, 0);
    EXPECT_EQ(Find<QLineEdit>("Ed_CondTestResult")->text(), "Conditional actions continue after breakpoint in line 5");
    form_->RefreshStatus();
    EXPECT_EQ(Find<QPushButton>("Btn_CA_PauseContinue")->text(), "Pause");
    Click("Btn_CA_SingleStep");
    // A single step also leaves the table paused, so that it stops again after the step.
    EXPECT_EQ(ConditionSingleStep, 1);
    EXPECT_EQ(ConditionalActionsPaused, 1);
    form_->MI_CA_ToggleBreakpointClick(6);
    EXPECT_EQ(ConditionBreakpoints[6], 1);
    // A breakpoint is marked by an icon in the number column of its row.
    EXPECT_FALSE(Find<QTableWidget>("SG_ConditionalActions")->item(6, 0)->icon().isNull());
    form_->MI_CA_ToggleBreakpointClick(6);
    EXPECT_EQ(ConditionBreakpoints[6], 0);
    // Initializing the table also ends the pause and the single step left by the clicks above.
    Click("Btn_InitConds");
    EXPECT_EQ(ConditionalActionsPaused, 0);
    EXPECT_EQ(ConditionSingleStep, 0);
}

TEST_F(PeriodicActionFormTest, WatchAndIntervalFields)
{
    Find<QLineEdit>("Ed_CondActEvalIntv")->setText("20");
    // click() is used instead of setChecked() because it also emits the clicked signal.
    Find<QCheckBox>("Chk_CA_Periodic")->click();  // applies the whole window at once
    EXPECT_EQ(UConfig.ConditionalActions.Active, CFG_COND_ACTIONS_PERIODIC);
    // An interval of 20 is raised to 50, and the field is rewritten to show the value in use.
    EXPECT_EQ(UConfig.ConditionalActions.EvalIntv, 50);
    EXPECT_EQ(Find<QLineEdit>("Ed_CondActEvalIntv")->text(), "50");
    // The watch expression is evaluated at the status refresh, straight from the field and without
    // Apply; 1+2 has to appear as 3.
    Find<QLineEdit>("Ed_WatchExpr")->setText("1+2, \"ab\"");
    form_->RefreshStatus();
    EXPECT_FALSE(Find<QLineEdit>("Ed_WatchResult")->text().isEmpty());
    EXPECT_TRUE(Find<QLineEdit>("Ed_WatchResult")->text().contains("3"));
}

TEST_F(PeriodicActionFormTest, HoveringAWordShowsItsValueWithoutSideEffects)
{
    ASSERT_EQ(script_test::Execute("level = 12"), 0);
    SetCell("SG_ConditionalActions", 0, 1, "level>3");
    SetCell("SG_ConditionalActions", 0, 2, "capture");
    QTableWidget* grid = Find<QTableWidget>("SG_ConditionalActions");
    const QRect cell = grid->visualItemRect(grid->item(0, 1));
    // Six pixels from the left edge lies on the first letter of the cell's text.
    form_->SG_ConditionalActionsMouseMove(QPoint(cell.left() + 6, cell.center().y()));
    EXPECT_EQ(form_->HoveredWord(), "level");
    EXPECT_EQ(Find<QLineEdit>("Ed_CondTestResult")->text(), "level = 12 (integer)");
    EXPECT_EQ(CondTestResultState, CA_RESULT_READY);
    // The sequence number is compared before and after, to show that hovering over the command did
    // not run it.
    const int sequence = UConfig.ScreenCapture.SequenceNr;
    const QRect reaction = grid->visualItemRect(grid->item(0, 2));
    form_->SG_ConditionalActionsMouseMove(QPoint(reaction.left() + 6, reaction.center().y()));
    EXPECT_EQ(form_->HoveredWord(), "capture");
    EXPECT_EQ(UConfig.ScreenCapture.SequenceNr, sequence);  // a preview captures nothing
    // Row 5 is empty, so there is no word under the pointer, and the earlier result has to
    // disappear.
    form_->SG_ConditionalActionsMouseMove(QPoint(cell.left() + 1, grid->visualItemRect(grid->item(5, 1)).center().y()));
    EXPECT_EQ(form_->HoveredWord(), "");
    EXPECT_EQ(Find<QLineEdit>("Ed_CondTestResult")->text(), "");
    EXPECT_EQ(CondTestResultState, CA_RESULT_NOTHING);
}

// The right mouse button over the grid opens its menu: over a word of a condition the
// breakpoint item names the line and toggles its breakpoint, and the help item names the word
// and opens the interpreter's help page at it.
TEST_F(PeriodicActionFormTest, TheGridsMenuTogglesTheLinesBreakpointAndShowsHelpOnTheWord)
{
    test_support::TempDir dir;
    std::filesystem::create_directories(dir.file("html"));
    ASSERT_EQ(HELP_Init(nullptr, dir.file("html").c_str(), "", HELP_ContextTable, 1), 1);
    // "true" is a command that does nothing and succeeds, so no browser opens while the command
    // line is still built.
    std::strcpy(HELP_BrowserCommand, "true");
    // A destructor does the cleanup, so it also runs when an assertion leaves the test early. It
    // is declared after `dir` and therefore runs first: started programs have ended before the
    // directory is removed.
    struct Restored {
        ~Restored()
        {
            PLAT_WaitForAllDetachedPrograms();
            HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
            HELP_BrowserCommand[0] = HELP_LastCommandLine[0] = '\0';
        }
    } restored;
    ASSERT_EQ(script_test::Execute("level = 12"), 0);
    SetCell("SG_ConditionalActions", 6, 1, "level>3");
    Click("Btn_Apply");  // a line's breakpoint can be toggled once it has a condition
    QTabWidget* tabs = Find<QTabWidget>("PC_Tabs");
    // The grid's page is brought to the front first, since the positions used below are those of a
    // visible grid.
    tabs->setCurrentWidget(tabs->findChild<QWidget*>("TS_CondActions"));
    QTableWidget* grid = Find<QTableWidget>("SG_ConditionalActions");
    const QRect cell = grid->visualItemRect(grid->item(6, 1));
    const QPoint overWord(cell.left() + 6, cell.center().y());
    // Chooses the item whose text begins with `item` from the menu the right button opens.
    const auto choose = [&](const QString& item) {
        // The pointer moves onto the word before the menu is requested, because the help item is
        // named after the word under the pointer.
        QMouseEvent move(QEvent::MouseMove, QPointF(overWord), grid->viewport()->mapToGlobal(QPointF(overWord)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
        QString seen;
        // Once the menu is up, its item is chosen (any other menu is closed unchosen).
        QTimer picker;
        picker.setInterval(10);
        QObject::connect(&picker, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* menu = qobject_cast<QMenu*>(w);
                if (menu == nullptr || !menu->isVisible()) continue;
                // Stopped before the key is sent, so that a further tick cannot act on the menu
                // again.
                picker.stop();
                for (QAction* a : menu->actions()) {
                    if (!a->text().startsWith(item)) continue;
                    seen = a->text();
                    if (!a->isEnabled()) {
                        // A disabled item is noted in the returned text, so a failing comparison
                        // shows the reason. Leaving the loop then closes the menu.
                        seen += " (disabled)";
                        break;
                    }
                    menu->setActiveAction(a);
                    // Return triggers the active item and closes the menu, as a user at the
                    // keyboard would.
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
                menu->close();
            }
        });
        // Started before the right click, because sending that event does not return until the
        // menu is closed; the timer fires meanwhile.
        picker.start();
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, overWord, grid->viewport()->mapToGlobal(overWord));
        QApplication::sendEvent(grid->viewport(), &rightClick);
        return seen;
    };
    EXPECT_EQ(choose("toggle breakpoint"), "toggle breakpoint in line 7");
    EXPECT_EQ(ConditionBreakpoints[6], 1);
    EXPECT_EQ(choose("toggle breakpoint"), "toggle breakpoint in line 7");
    EXPECT_EQ(ConditionBreakpoints[6], 0);
    EXPECT_EQ(choose("Show help on"), "Show help on \"level\"");
    EXPECT_NE(std::string(HELP_LastCommandLine).find("interpr.htm#level"), std::string::npos) << HELP_LastCommandLine;
}

TEST_F(PeriodicActionFormTest, CaStartShowsTheCallingOptionsWithoutApplying)
{
    // Makes the "ca." commands known to the interpreter; the last line of the test removes them
    // again.
    ASSERT_EQ(CA_RegisterScriptHandler(), 0);
    // This edit must stay out of the settings: the command updates the calling options in the
    // window, but it is no Apply.
    Find<QPlainTextEdit>("Mem_PerActions")->setPlainText("not applied");
    ASSERT_EQ(script_test::Execute("ca.start"), 0);
    EXPECT_TRUE(Find<QCheckBox>("Chk_CA_Periodic")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("Chk_CA_on_FFT")->isChecked());
    EXPECT_EQ(form_->WorkingCopy().Conditions.Active, CFG_COND_ACTIONS_PERIODIC);
    EXPECT_STREQ(UConfig.PeriodicActions.PeriodicAction[0], "capture");
    CLI_RegisterHandler("ca.", nullptr, 0);
}

TEST_F(PeriodicActionFormTest, ConditionAndReactionColumnsKeepTheirShareWhenTheWindowGrows)
{
    QTabWidget* tabs = Find<QTabWidget>("PC_Tabs");
    tabs->setCurrentWidget(tabs->findChild<QWidget*>("TS_CondActions"));
    QTableWidget* grid = Find<QTableWidget>("SG_ConditionalActions");
    // 100 to 300 sets the shares to a quarter and three quarters, which the resize has to keep.
    grid->setColumnWidth(1, 100);
    grid->setColumnWidth(2, 300);
    form_->resize(1200, 600);
    // The new layout is worked out in the event loop, so it has to run for a moment.
    QTest::qWait(50);
    const int width = grid->viewport()->width() - grid->columnWidth(0);
    // Checks that the columns really had to grow from their 400 pixels in total.
    ASSERT_GT(width, 600);
    // Two pixels are allowed for rounding; the sum of both columns has to fit exactly.
    EXPECT_NEAR(grid->columnWidth(1), width / 4, 2);
    EXPECT_EQ(grid->columnWidth(1) + grid->columnWidth(2), width);
}

// A single step shows the line it ran in yellow-green and the next true line, where the table
// resumes, in yellow; when that is the same line, its number cell is split between both colours.
TEST_F(PeriodicActionFormTest, TheNumberColumnShowsTheSteppedAndTheResumeLine)
{
    const QRgb yellow = qRgb(255, 255, 0), yellowGreen = qRgb(191, 255, 0);
    struct Case {
        std::vector<int> trueLines;
        int line;  // the number cell looked at
        QRgb upperLeft, lowerRight;
    };
    int run = 0;
    for (const Case& c : {Case{{5, 8}, 5, yellowGreen, yellowGreen}, Case{{5, 8}, 8, yellow, yellow},
                          Case{{5}, 5, yellow, yellowGreen}}) {
        SCOPED_TRACE(c.line);
        // Each case counts in a variable of its own, so the 1 expected below cannot come from an
        // earlier case.
        const std::string counter = "stepped" + std::to_string(++run);
        CA_ResetRunState();
        CFG_SetConditionalActionDefaults(&UConfig.ConditionalActions);
        for (const int line : c.trueLines) {
            // The condition "1" is true on any pass, so the chosen lines alone decide where the
            // step goes.
            std::strcpy(UConfig.ConditionalActions.IF[line], "1");
            std::snprintf(UConfig.ConditionalActions.THEN[line], sizeof UConfig.ConditionalActions.THEN[line],
                          "%s = %s + 1", counter.c_str(), counter.c_str());
        }
        Click("Btn_CA_SingleStep");
        RunConditionalActions();  // the next pass of the main timer
        form_->RefreshStatus();   // which the main timer calls after the pass
        EXPECT_EQ(Variable(counter).d, 1.0) << "one reaction per step";
        QTableWidget* grid = Find<QTableWidget>("SG_ConditionalActions");
        const QRect cell = grid->visualItemRect(grid->item(c.line, 0));
        const QImage image = grid->viewport()->grab().toImage();
        // Three pixels inside opposite corners is clear of the cell's border and of the line
        // between the colours.
        EXPECT_EQ(image.pixel(cell.topLeft() + QPoint(3, 3)), c.upperLeft);
        EXPECT_EQ(image.pixel(cell.bottomRight() - QPoint(3, 3)), c.lowerRight);
    }
}

// A condition typed into the grid but not applied survives a new activation of the window while
// the focus stays in the grid; once the focus has left the grid, activation refills it from the
// settings like every other control.
TEST_F(PeriodicActionFormTest, ATypedConditionSurvivesActivationUntilTheFocusLeavesTheGrid)
{
    // Sends the activation event directly, so the test decides when it happens instead of waiting
    // for the window system.
    const auto activate = [this] {
        QEvent e(QEvent::WindowActivate);
        QApplication::sendEvent(form_.get(), &e);
    };
    // Written after SetUp filled the window, so the grid shows it only after the activation below.
    std::strcpy(UConfig.ConditionalActions.IF[2], "a>1");
    QTabWidget* tabs = Find<QTabWidget>("PC_Tabs");
    tabs->setCurrentWidget(tabs->findChild<QWidget*>("TS_CondActions"));
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    activate();
    QTableWidget* grid = Find<QTableWidget>("SG_ConditionalActions");
    ASSERT_EQ(grid->item(2, 1)->text(), "a>1");

    grid->setFocus();
    grid->setCurrentCell(2, 1);
    grid->editItem(grid->item(2, 1));
    // The open cell editor is a child of the grid's viewport, so the focus still counts as being
    // in the grid while typing.
    QLineEdit* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->hasFocus(); }, 5000));
    // Selects the old text, so that typing replaces it instead of adding to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "a>2");
    QTest::keyClick(editor, Qt::Key_Return);  // the cell takes the text in the event loop
    ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->item(2, 1)->text() == "a>2"; }, 5000));
    activate();
    EXPECT_EQ(grid->item(2, 1)->text(), "a>2") << "the focus is still in the grid";

    Find<QLineEdit>("Ed_WatchExpr")->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Find<QLineEdit>("Ed_WatchExpr")->hasFocus(); }, 5000));
    activate();
    // The stored condition is back in the cell; the typed "a>2" was never applied and is gone.
    EXPECT_EQ(grid->item(2, 1)->text(), "a>1");
    EXPECT_STREQ(UConfig.ConditionalActions.IF[2], "a>1");
}

// A capture nesting left over (a capture macro that never returned) does not block the
// captures of a new window.
TEST_F(PeriodicActionFormTest, ANewWindowClearsTheCaptureNesting)
{
    CaptureNestingCount = 1;
    // The new window is constructed before the old one is destroyed, so both exist for a moment.
    form_ = std::make_unique<TPeriodicActionForm>();
    EXPECT_EQ(CaptureNestingCount, 0);
}

// The preview shows the capture as it would be written, with the overlay settings the window
// shows: the info box moves with the position box, without Apply.
TEST_F(PeriodicActionFormTest, ThePreviewShowsTheCaptureWithTheOverlaysWhereTheBoxesPutThem)
{
    const T_MainFormDisplay savedDisplay = MainFormDisplay;
    MainFormDisplay.PanelWidth = 400;
    MainFormDisplay.PanelHeight = 300;
    // With the graph, waterfall and scale hidden the display stays black, so white pixels can only
    // come from an overlay.
    MainFormDisplay.Arrangement.GraphVisible = false;
    MainFormDisplay.Arrangement.WaterfallVisible = false;
    MainFormDisplay.Arrangement.ScaleVisible = false;
    MainFormDisplay.Arranged = 1;  // a black display

    QTabWidget* tabs = Find<QTabWidget>("PC_Tabs");
    tabs->setCurrentWidget(tabs->findChild<QWidget*>("TS_ScreenCapture"));
    Find<QPlainTextEdit>("Mem_InfoDefs")->setPlainText("\"WWWWWWWW\"");
    Find<QComboBox>("CB_ShowCaptureInfoAs")->setCurrentIndex(1);  // in a solid box
    Find<QComboBox>("CB_CaptureInfoPos")->setCurrentIndex(0);     // Left,Top
    QCheckBox* legend = Find<QCheckBox>("Chk_ColorLegend");
    // Clicked only when checked, so both overlays end up off whatever the defaults are; otherwise
    // they could add white of their own.
    if (legend->isChecked()) legend->click();
    QCheckBox* compass = Find<QCheckBox>("CHK_RDFcompass");
    if (compass->isChecked()) compass->click();
    Click("Btn_UpdPreview");

    QLabel* preview = Find<QLabel>("Img_Preview");
    const auto shown = [preview] { return preview->pixmap().toImage(); };
    // Counts the pure white pixels of a rectangle whose right and bottom edges are excluded, so
    // neighbouring quarters do not overlap.
    const auto whiteIn = [](const QImage& image, int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) count += image.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
        }
        return count;
    };
    QImage image = shown();
    // The picture has to be as large as its label for the quarters below to match the corners of
    // the preview.
    ASSERT_EQ(image.size(), preview->size());
    const int w = image.width(), h = image.height();
    EXPECT_EQ(image.pixel(w / 2, h / 2), qRgb(0, 0, 0)) << "the display, not the blank preview";
    EXPECT_GT(whiteIn(image, 0, 0, w / 2, h / 2), 10) << "the info box at the left top";
    EXPECT_EQ(whiteIn(image, w / 2, h / 2, w, h), 0);

    // No button is pressed here: changing the selection alone has to redraw the preview.
    Find<QComboBox>("CB_CaptureInfoPos")->setCurrentIndex(3);  // Right,Bottom: shown at once
    image = shown();
    EXPECT_EQ(whiteIn(image, 0, 0, w / 2, h / 2), 0);
    EXPECT_GT(whiteIn(image, w / 2, h / 2, w, h), 10) << "the info box at the right bottom";
    // The stored position is still 1, although the box went to 0 and then to 3.
    EXPECT_EQ(UConfig.ScreenCapture.InfoPos, 1) << "nothing applied";

    MainFormDisplay = savedDisplay;
}

TEST(ConditionGridWords, IdentifierAroundACharacter)
{
    // Any character of a word finds all of it: 2 is its first letter and 4 its third, while 1 is
    // the ">" and belongs to no word.
    EXPECT_EQ(CA_IdentifierAt("a>peak_f(200)", 4), "peak_f");
    EXPECT_EQ(CA_IdentifierAt("a>peak_f(200)", 2), "peak_f");
    EXPECT_EQ(CA_IdentifierAt("a>peak_f(200)", 1), "");
    // A run of digits counts as a word too.
    EXPECT_EQ(CA_IdentifierAt("a>peak_f(200)", 10), "200");
    EXPECT_EQ(CA_IdentifierAt("x", 5), "");
    // Words are cut to 40 characters, even when the position asked for lies beyond the cut.
    EXPECT_EQ(CA_IdentifierAt(std::string(50, 'v'), 45).size(), 40u);
}

TEST(PeriodicFormControls, RowCountFieldAndInfoLines)
{
    EXPECT_EQ(PERIFORM_RowCount("12"), 12);
    EXPECT_EQ(PERIFORM_RowCount("60"), 50);
    // Text that is no number gives the maximum, 50, and not 0.
    EXPECT_EQ(PERIFORM_RowCount("x"), 50);
    auto copy = std::make_unique<T_PeriodicFormConfig>();
    PERIFORM_RefreshCopy(copy.get());
    std::memset(copy->Capture.InfoDef, 0, sizeof copy->Capture.InfoDef);
    std::strcpy(copy->Capture.InfoDef[0], "a");
    std::strcpy(copy->Capture.InfoDef[2], "c");
    // With the info overlay set to 0 the field for its definitions is disabled, though its lines
    // are still filled in.
    copy->Capture.InfoOvl = 0;
    T_PeriodicFormControls c;
    PERIFORM_UpdateControls(*copy, &c);
    EXPECT_EQ(c.InfoDefs, (std::vector<std::string>{"a", "", "c"}));  // the gap stays, trailing ones go
    EXPECT_FALSE(c.InfoDefsEnabled);
    c.SequenceIndex = "not a number";
    c.JpegQuality = "";
    // A field that holds no number must leave the copy's value alone, so 77 has to survive the
    // empty quality field.
    copy->Capture.JpegQuality = 77;
    PERIFORM_ReadControls(c, copy.get());
    EXPECT_EQ(copy->Capture.SequenceNr, UConfig.ScreenCapture.SequenceNr);
    EXPECT_EQ(copy->Capture.JpegQuality, 77);
}

}  // namespace

}  // namespace periodic_action_form_test
