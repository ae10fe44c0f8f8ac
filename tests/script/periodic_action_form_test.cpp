// The periodic action window offscreen: Apply writes the working copy back (time cells, row
// count, blanks for tabs in conditions, the first 40 capture macros of a longer file), Cancel
// and a new activation discard what was not applied, the test buttons show the interpreter's
// result, and the conditional-action table is loaded, saved, paused and given breakpoints.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>

#include "config/action_settings.h"
#include "config/user_config.h"
#include "script/conditional_actions.h"
#include "script/periodic_action_window.h"
#include "script/ui/periodic_action_form.h"
#include "script_test_support.h"
#include "support/gui_application.h"
#include "support/test_support.h"

namespace periodic_action_form_test {

namespace {

using script_test::Variable;

class PeriodicActionFormTest : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        saved_ = std::make_unique<T_PeriodicFormConfig>();
        PERIFORM_RefreshCopy(saved_.get());
        CFG_SetPeriodicActionDefaults(&UConfig.PeriodicActions);
        CFG_SetConditionalActionDefaults(&UConfig.ConditionalActions);
        CFG_SetScreenCaptureDefaults(&UConfig.ScreenCapture);
        CA_ResetRunState();
        form_ = std::make_unique<TPeriodicActionForm>();
        form_->show();
        form_->FormActivate();
    }
    void TearDown() override
    {
        form_.reset();
        TPeriodicActionForm::FileDialog = fileDialog_;
        CA_ResetRunState();
        PERIFORM_ApplyCopy(*saved_);
        ScriptTest::TearDown();
    }
    template <typename T>
    T* Find(const char* name) const
    {
        T* w = form_->findChild<T*>(name);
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
        TPeriodicActionForm::FileDialog = [file](QWidget*, T_FileDialogRequest& request, bool) {
            request.FileName = file;
            return true;
        };
    }

    test_support::TempDir dir_;
    std::unique_ptr<T_PeriodicFormConfig> saved_;
    std::unique_ptr<TPeriodicActionForm> form_;
    decltype(TPeriodicActionForm::FileDialog) fileDialog_ = TPeriodicActionForm::FileDialog;
};

TEST_F(PeriodicActionFormTest, ScheduleTimeCellsAndRowCountAfterApply)
{
    Find<QSpinBox>("Ed_CountSkeds")->setValue(60);
    EXPECT_EQ(Find<QTableWidget>("Sg_Schedule")->rowCount(), 50);
    EXPECT_EQ(Find<QSpinBox>("Ed_CountSkeds")->value(), 50);
    const struct {
        const char* cell;
        int32_t time;
    } rows[] = {{"7:5", 7 * 3600 + 5 * 60}, {"12:5", 12 * 3600 + 5 * 60}, {"7", -1}, {"ab", -1}, {"23:59:59", 86399}};
    for (int r = 0; r < 5; ++r) SetCell("Sg_Schedule", r, 1, rows[r].cell);
    Click("Btn_Apply");
    for (int r = 0; r < 5; ++r) EXPECT_EQ(UConfig.PeriodicActions.Schedule[r].Time, rows[r].time) << rows[r].cell;
    EXPECT_EQ(UConfig.PeriodicActions.NumEvents, 50);
    EXPECT_EQ(Find<QTableWidget>("Sg_Schedule")->item(0, 1)->text(), "07:05:00");
    EXPECT_EQ(Find<QTableWidget>("Sg_Schedule")->item(2, 1)->text(), "");
    EXPECT_NE(ConfigChangeFlags & CFG_CHANGE_USER_CONFIG, 0u);
}

TEST_F(PeriodicActionFormTest, ATabInAConditionIsStoredAsABlank)
{
    SetCell("SG_ConditionalActions", 3, 1, "a>1\tand b<2");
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
    EXPECT_STREQ(UConfig.PeriodicActions.PeriodicAction[0], "capture");
    EXPECT_EQ(UConfig.PeriodicActions.TimerActive, 0);
    form_->show();
    Find<QPlainTextEdit>("Mem_PerActions")->setPlainText("print 3");
    form_->FormActivate();  // switching back to the window refills it
    EXPECT_EQ(Find<QPlainTextEdit>("Mem_PerActions")->toPlainText(), "capture");
    Find<QPlainTextEdit>("Mem_PerActions")->setPlainText("print 4\n\nprint 5");
    Find<QLineEdit>("Ed_Interval")->setText("00:01:30");
    Click("Btn_OK");
    EXPECT_FALSE(form_->isVisible());
    EXPECT_STREQ(UConfig.PeriodicActions.PeriodicAction[0], "print 4");
    EXPECT_STREQ(UConfig.PeriodicActions.PeriodicAction[1], "");
    EXPECT_STREQ(UConfig.PeriodicActions.PeriodicAction[2], "print 5");
    EXPECT_DOUBLE_EQ(UConfig.PeriodicActions.TimeInterval, 90.0);
}

TEST_F(PeriodicActionFormTest, ACaptureMacroFileOf45LinesKeepsItsFirst40)
{
    std::string text;
    for (int i = 1; i <= 45; ++i) text += "m" + std::to_string(i) + "=1\r\n";
    const std::string file = dir_.file("macros.txt");
    test_support::WriteFile(file, text);
    Answer(file);
    Click("Btn_LoadCaptureMacros");
    EXPECT_STREQ(UConfig.ScreenCapture.Macro[0], "");  // only Apply takes it
    Click("Btn_Apply");
    EXPECT_STREQ(UConfig.ScreenCapture.Macro[0], "m1=1");
    EXPECT_STREQ(UConfig.ScreenCapture.Macro[39], "m40=1");
    EXPECT_EQ(Find<QPlainTextEdit>("Mem_MacrosAfterCapture")->toPlainText().count('\n'), 39);
}

TEST_F(PeriodicActionFormTest, TestButtonsShowTheInterpretersResult)
{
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
    schedule->item(1, 2)->setText("s2 = 22");
    schedule->setCurrentCell(1, 2);
    EXPECT_EQ(Find<QPushButton>("Btn_TestScheduledAction")->text(), "Test line 2 ->");
    Click("Btn_TestScheduledAction");
    EXPECT_EQ(Find<QLineEdit>("Ed_SchedTestResult")->text(), "CLI successful");
    EXPECT_EQ(Variable("s2").Number(), 22);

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
    test_support::WriteFile(file, "; a comment\r\nif(a>(b+1)) then x=1\r\nIF(c) then y=2\r\n  if( d ) z=3\r\n");
    Answer(file);
    Click("Btn_LoadConds");
    EXPECT_STREQ(UConfig.ConditionalActions.IF[0], "a>(b+1)");
    EXPECT_STREQ(UConfig.ConditionalActions.THEN[0], "x=1");
    EXPECT_STREQ(UConfig.ConditionalActions.IF[1], "d");
    QTableWidget* grid = Find<QTableWidget>("SG_ConditionalActions");
    EXPECT_EQ(grid->item(0, 1)->text(), "a>(b+1)");
    EXPECT_EQ(grid->item(1, 2)->text(), "z=3");
    grid->item(2, 1)->setText("e>0");
    grid->item(2, 2)->setText("w=4");
    const std::string saved = dir_.file("saved.txt");
    Answer(saved);
    Click("Btn_SaveConds");
    EXPECT_EQ(test_support::ReadFile(saved),
              "; Exported \"Conditional Actions\" for Telvoro\r\n\r\nif( a>(b+1) ) then x=1\r\nif( d ) then z=3\r\n"
              "if( e>0 ) then w=4\r\n");
}

TEST_F(PeriodicActionFormTest, PauseContinueAndBreakpoints)
{
    Click("Btn_CA_PauseContinue");
    EXPECT_EQ(ConditionalActionsPaused, 1);
    EXPECT_EQ(Find<QLineEdit>("Ed_CondTestResult")->text(), "Conditional actions PAUSED");
    form_->RefreshStatus();
    EXPECT_EQ(Find<QPushButton>("Btn_CA_PauseContinue")->text(), "Continue");
    ConditionHaltLine = 4;
    Click("Btn_CA_PauseContinue");
    EXPECT_EQ(ConditionalActionsPaused, 0);
    EXPECT_EQ(Find<QLineEdit>("Ed_CondTestResult")->text(), "Conditional actions continue after breakpoint in line 5");
    form_->RefreshStatus();
    EXPECT_EQ(Find<QPushButton>("Btn_CA_PauseContinue")->text(), "Pause");
    Click("Btn_CA_SingleStep");
    EXPECT_EQ(ConditionSingleStep, 1);
    EXPECT_EQ(ConditionalActionsPaused, 1);
    form_->MI_CA_ToggleBreakpointClick(6);
    EXPECT_EQ(ConditionBreakpoints[6], 1);
    EXPECT_FALSE(Find<QTableWidget>("SG_ConditionalActions")->item(6, 0)->icon().isNull());
    form_->MI_CA_ToggleBreakpointClick(6);
    EXPECT_EQ(ConditionBreakpoints[6], 0);
    Click("Btn_InitConds");
    EXPECT_EQ(ConditionalActionsPaused, 0);
    EXPECT_EQ(ConditionSingleStep, 0);
}

TEST_F(PeriodicActionFormTest, WatchAndIntervalFields)
{
    Find<QLineEdit>("Ed_CondActEvalIntv")->setText("20");
    Find<QCheckBox>("Chk_CA_Periodic")->click();  // applies the whole window at once
    EXPECT_EQ(UConfig.ConditionalActions.Active, CFG_COND_ACTIONS_PERIODIC);
    EXPECT_EQ(UConfig.ConditionalActions.EvalIntv, 50);
    EXPECT_EQ(Find<QLineEdit>("Ed_CondActEvalIntv")->text(), "50");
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
    form_->SG_ConditionalActionsMouseMove(QPoint(cell.left() + 6, cell.center().y()));
    EXPECT_EQ(form_->HoveredWord(), "level");
    EXPECT_EQ(Find<QLineEdit>("Ed_CondTestResult")->text(), "level = 12 (integer)");
    EXPECT_EQ(CondTestResultState, CA_RESULT_READY);
    const int sequence = UConfig.ScreenCapture.SequenceNr;
    const QRect reaction = grid->visualItemRect(grid->item(0, 2));
    form_->SG_ConditionalActionsMouseMove(QPoint(reaction.left() + 6, reaction.center().y()));
    EXPECT_EQ(form_->HoveredWord(), "capture");
    EXPECT_EQ(UConfig.ScreenCapture.SequenceNr, sequence);  // a preview captures nothing
    form_->SG_ConditionalActionsMouseMove(QPoint(cell.left() + 1, grid->visualItemRect(grid->item(5, 1)).center().y()));
    EXPECT_EQ(form_->HoveredWord(), "");
    EXPECT_EQ(Find<QLineEdit>("Ed_CondTestResult")->text(), "");
    EXPECT_EQ(CondTestResultState, CA_RESULT_NOTHING);
}

TEST_F(PeriodicActionFormTest, CaStartShowsTheCallingOptionsWithoutApplying)
{
    ASSERT_EQ(CA_RegisterScriptHandler(), 0);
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
    grid->setColumnWidth(1, 100);
    grid->setColumnWidth(2, 300);
    form_->resize(1200, 600);
    QTest::qWait(50);
    const int width = grid->viewport()->width() - grid->columnWidth(0);
    ASSERT_GT(width, 600);
    EXPECT_NEAR(grid->columnWidth(1), width / 4, 2);
    EXPECT_EQ(grid->columnWidth(1) + grid->columnWidth(2), width);
}

TEST(ConditionGridWords, IdentifierAroundACharacter)
{
    EXPECT_EQ(CA_IdentifierAt("a>peak_f(200)", 4), "peak_f");
    EXPECT_EQ(CA_IdentifierAt("a>peak_f(200)", 2), "peak_f");
    EXPECT_EQ(CA_IdentifierAt("a>peak_f(200)", 1), "");
    EXPECT_EQ(CA_IdentifierAt("a>peak_f(200)", 10), "200");
    EXPECT_EQ(CA_IdentifierAt("x", 5), "");
    EXPECT_EQ(CA_IdentifierAt(std::string(50, 'v'), 45).size(), 40u);
}

TEST(PeriodicFormControls, RowCountFieldAndInfoLines)
{
    EXPECT_EQ(PERIFORM_RowCount("12"), 12);
    EXPECT_EQ(PERIFORM_RowCount("60"), 50);
    EXPECT_EQ(PERIFORM_RowCount("x"), 50);
    auto copy = std::make_unique<T_PeriodicFormConfig>();
    PERIFORM_RefreshCopy(copy.get());
    std::memset(copy->Capture.InfoDef, 0, sizeof copy->Capture.InfoDef);
    std::strcpy(copy->Capture.InfoDef[0], "a");
    std::strcpy(copy->Capture.InfoDef[2], "c");
    copy->Capture.InfoOvl = 0;
    T_PeriodicFormControls c;
    PERIFORM_UpdateControls(*copy, &c);
    EXPECT_EQ(c.InfoDefs, (std::vector<std::string>{"a", "", "c"}));  // the gap stays, trailing ones go
    EXPECT_FALSE(c.InfoDefsEnabled);
    c.SequenceIndex = "not a number";
    c.JpegQuality = "";
    copy->Capture.JpegQuality = 77;
    PERIFORM_ReadControls(c, copy.get());
    EXPECT_EQ(copy->Capture.SequenceNr, UConfig.ScreenCapture.SequenceNr);
    EXPECT_EQ(copy->Capture.JpegQuality, 77);
}

}  // namespace

}  // namespace periodic_action_form_test
