// The numbered child windows with real (offscreen) widgets made by test factories: showing,
// closing and the state bits per number, the watch window's two pages, the generator that
// closes by being "shown" without bit 0, switching to the next visible window, freeing hidden
// on-demand forms, the saved and restored visibility, and numbers whose window this version
// cannot make.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/digimode_settings.h"
#include "config/user_config.h"
#include "support/gui_application.h"
#include "window_test_support.h"

namespace window_registry_test {

namespace {

using app_test::WaitFor;

// A form with the watch window's two pages.
QWidget* MakeWatchForm()
{
    auto* form = new QWidget();
    form->setObjectName("WatchForm");
    // The form is the parent of the tab widget, so deleting the form frees the tabs and both pages
    // with it.
    auto* tabs = new QTabWidget(form);
    // Each page's object name is what WatchPage() reads back. TS_Grid is added first and is
    // therefore the page a new tab widget shows by itself, so a test that finds TS_Plotter knows
    // that the registry switched pages.
    for (const char* name : {"TS_Grid", "TS_Plotter"}) {
        auto* page = new QWidget();
        page->setObjectName(name);
        tabs->addTab(page, name);
    }
    (new QVBoxLayout(form))->addWidget(tabs);
    form->resize(200, 120);
    return form;
}

QWidget* MakePlainForm(const char* name)
{
    // Without a parent the widget is a window of its own, which can be activated, minimised and
    // closed.
    auto* form = new QWidget();
    form->setObjectName(name);
    // The width of 160 comes back in SavedVisibilityReopensAndClosesWindows as the saved width of
    // the command window.
    form->resize(160, 100);
    return form;
}

class WindowRegistry : public testing::Test {
protected:
    void SetUp() override
    {
        // The tests write visibility fields and the Active flag straight into these process-wide
        // settings, so both are copied here and put back in TearDown.
        saved_ = std::make_unique<T_UConfig>(UConfig);
        std::copy(std::begin(DigiModeSettings), std::end(DigiModeSettings), savedDigimodes_);
        main_ = std::make_unique<QWidget>();
        main_->setObjectName("Telvoro");
        main_->resize(300, 200);
        QWidget* main = main_.get();
        // The main window exists already, so it is registered with a getter instead of a factory.
        // Its Destroy does nothing because main_ owns the widget; deleting it there would free it
        // twice.
        APPUI_RegisterChildForm(CHILD_MAIN_WINDOW, {.Current = [main] { return main; }, .Destroy = [] {}});
        // Registering a factory makes no widget yet: the form appears with the first show. Numbers
        // 3 and 4 both lead to this one form, each to its own page.
        APPUI_RegisterChildForm(CHILD_WATCH, {.Make = MakeWatchForm});
        APPUI_RegisterChildForm(CHILD_COMMAND, {.Make = [] { return MakePlainForm("CommandForm"); }});
        APPUI_RegisterChildForm(CHILD_GENERATOR, {.Make = [] { return MakePlainForm("GeneratorForm"); }});
        APPUI_RegisterChildForm(CHILD_TERMINAL1, {.Make = [] { return MakePlainForm("TerminalForm1"); }});
    }
    void TearDown() override
    {
        // The forms are unregistered before main_ is reset, because the main window's getter holds
        // a raw pointer that would dangle afterwards.
        for (T_ChildForm form : {CHILD_MAIN_WINDOW, CHILD_WATCH, CHILD_COMMAND, CHILD_GENERATOR, CHILD_TERMINAL1}) {
            APPUI_UnregisterChildForm(form);
        }
        main_.reset();
        UConfig = *saved_;
        std::copy(std::begin(savedDigimodes_), std::end(savedDigimodes_), DigiModeSettings);
        CurrentTerminal = -1;
    }
    std::string WatchPage() const
    {
        // The watch form must exist when this is called, since the pointer is used unchecked.
        auto* tabs = APPUI_ChildForm(CHILD_WATCH)->findChild<QTabWidget*>();
        return tabs->currentWidget()->objectName().toStdString();
    }

    std::unique_ptr<T_UConfig> saved_;
    t_DigM_Settings savedDigimodes_[CFG_NUM_DIGIMODE_CHANNELS];
    std::unique_ptr<QWidget> main_;
};

TEST_F(WindowRegistry, NumbersWithoutAFactoryShowNothing)
{
    for (int number : {5, 6, 9, 18}) {
        EXPECT_EQ(ShowWindowByNumber(number, 3), 0) << number;
        EXPECT_EQ(GetWindowStateByNumber(number), 0) << number;
    }
    EXPECT_FALSE(APP_ChildFormAvailable(CHILD_CIRCUIT));
    // The generator counts as available although nothing here has opened it: the registered
    // factory decides, not an existing widget.
    EXPECT_TRUE(APP_ChildFormAvailable(CHILD_GENERATOR));
    EXPECT_EQ(ShowConfigDialog(0, 0), 0);
    EXPECT_EQ(ShowConfigDialogPage(0, 0, "TS_FFT_Settings"), 0);
    EXPECT_FALSE(ShowPeriodicActionForm());
    EXPECT_EQ(ShowTerminalForm(4, 1), 0);  // no fifth terminal
    // One number below the range, one above the last number 18, and a negative one.
    for (int number : {0, 19, -1}) {
        EXPECT_EQ(ShowWindowByNumber(number, 1), 0);
        EXPECT_EQ(CloseWindowByNumber(number), 0);
    }
}

TEST_F(WindowRegistry, WatchWindowPagesAndStates)
{
    EXPECT_EQ(APPUI_ChildForm(CHILD_WATCH), nullptr);
    EXPECT_EQ(ShowWindowByNumber(4, APP_SHOW_RESTORE | APP_SHOW_FOCUS), 1);
    QWidget* watch = APPUI_ChildForm(CHILD_WATCH);
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(watch->isVisible());
    EXPECT_EQ(WatchPage(), "TS_Plotter");
    // Activation arrives through the event loop, so the state is read after waiting for it.
    ASSERT_TRUE(WaitFor([watch] { return watch->isActiveWindow(); }, 5000));
    EXPECT_EQ(GetWindowStateByNumber(4), 3);
    // Number 3 is the same visible form, but the plotter page is in front, so it reports 1 where
    // number 4 reports 3.
    EXPECT_EQ(GetWindowStateByNumber(3), 1);

    watch->showMinimized();
    EXPECT_EQ(ShowWindowByNumber(3, 0), 1);  // without bit 0 a minimised window stays so
    EXPECT_EQ(WatchPage(), "TS_Grid");
    EXPECT_TRUE(watch->isMinimized());
    EXPECT_EQ(ShowWindowByNumber(3, APP_SHOW_RESTORE), 1);
    EXPECT_FALSE(watch->isMinimized());

    // The grid page is in front by now, yet closing by number 4 still hides the shared form.
    EXPECT_EQ(CloseWindowByNumber(4), 1);
    EXPECT_FALSE(watch->isVisible());
    EXPECT_EQ(GetWindowStateByNumber(3), 0);
    EXPECT_EQ(CloseWindowByNumber(3), 0);  // not visible any more
    EXPECT_EQ(APPUI_ChildForm(CHILD_WATCH), watch);  // closing only hides it
}

TEST_F(WindowRegistry, TheGeneratorClosesWhenShownWithoutBitZero)
{
    EXPECT_EQ(ShowWindowByNumber(13, 1), 1);
    ASSERT_NE(APPUI_ChildForm(CHILD_GENERATOR), nullptr);
    // The test does not wait for activation, so the other state bits are masked out.
    EXPECT_EQ(GetWindowStateByNumber(13) & APP_WINDOW_VISIBLE, 1);
    // The result is 0 although the window did close, the same value that showing it without bit 0
    // gives below.
    EXPECT_EQ(CloseWindowByNumber(13), 0);
    EXPECT_EQ(APPUI_ChildForm(CHILD_GENERATOR), nullptr);  // destroyed, the pointer is null

    EXPECT_EQ(ShowWindowByNumber(13, 1), 1);
    EXPECT_EQ(ShowWindowByNumber(13, 0), 0);
    EXPECT_EQ(APPUI_ChildForm(CHILD_GENERATOR), nullptr);
}

TEST_F(WindowRegistry, ActivateNextWindowCyclesThroughTheVisibleOnes)
{
    ASSERT_EQ(ShowWindowByNumber(1, APP_SHOW_FOCUS), 1);
    ASSERT_EQ(ShowWindowByNumber(8, 0), 1);
    // Showing the command window may have moved the activation, so the starting point of the cycle
    // is set explicitly.
    main_->activateWindow();
    ASSERT_TRUE(WaitFor([this] { return main_->isActiveWindow(); }, 5000));
    EXPECT_EQ(GetWindowStateByNumber(1), 3);

    EXPECT_EQ(ActivateNextWindow(0), 1);
    QWidget* command = APPUI_ChildForm(CHILD_COMMAND);
    ASSERT_TRUE(WaitFor([command] { return command->isActiveWindow(); }, 5000));
    EXPECT_EQ(GetWindowStateByNumber(8), 3);

    EXPECT_EQ(ActivateNextWindow(0), 1);  // past 18 back to the main window
    ASSERT_TRUE(WaitFor([this] { return main_->isActiveWindow(); }, 5000));
    EXPECT_EQ(GetWindowStateByNumber(1), 3);
    // The command window stays visible and loses just the active state: 3 becomes 1.
    EXPECT_EQ(GetWindowStateByNumber(8), 1);
}

TEST_F(WindowRegistry, FreeClosedChildFormsKeepsTheTerminalOfARunningChannel)
{
    ASSERT_EQ(ShowWindowByNumber(13, 1), 1);
    ASSERT_EQ(ShowTerminalForm(0, 1), 1);
    EXPECT_EQ(CurrentTerminal, 0);
    // Closing the widgets directly hides them and leaves them registered, unlike
    // CloseWindowByNumber, which destroys these two kinds of form.
    APPUI_ChildForm(CHILD_GENERATOR)->close();
    APPUI_ChildForm(CHILD_TERMINAL1)->close();
    // Terminal 0 belongs to digimode channel 0; while that channel is active its hidden form has
    // to survive the clean-up.
    DigiModeSettings[0].Active = 1;

    FreeClosedChildForms();
    EXPECT_EQ(APPUI_ChildForm(CHILD_GENERATOR), nullptr);
    EXPECT_NE(APPUI_ChildForm(CHILD_TERMINAL1), nullptr);

    DigiModeSettings[0].Active = 0;
    FreeClosedChildForms();
    EXPECT_EQ(APPUI_ChildForm(CHILD_TERMINAL1), nullptr);
    // Freeing the form also resets the current terminal, so it does not point to a form that is
    // gone.
    EXPECT_EQ(CurrentTerminal, -1);

    ASSERT_EQ(ShowTerminalForm(0, 1), 1);
    EXPECT_EQ(CloseWindowByNumber(14), 1);  // a terminal is destroyed by its close
    EXPECT_EQ(APPUI_ChildForm(CHILD_TERMINAL1), nullptr);
}

TEST_F(WindowRegistry, SavedVisibilityReopensAndClosesWindows)
{
    ASSERT_EQ(ShowWindowByNumber(8, 0), 1);
    APPUI_ChildForm(CHILD_COMMAND)->move(40, 50);
    UConfig.GeneratorForm.Visible = 1;  // the generator does not exist: saved as closed
    SaveWindowStates();
    EXPECT_EQ(UConfig.CommandForm.Visible, 1);
    EXPECT_EQ(UConfig.CommandForm.Width, 160);
    EXPECT_EQ(UConfig.GeneratorForm.Visible, 0);

    // The saved Visible of 1 outlives this close because the states are not saved again; the
    // restore below must reopen the window.
    CloseWindowByNumber(8);
    UConfig.GeneratorForm.Visible = 1;
    UConfig.Watch.Position.Visible = 0;
    UConfig.CircuitForm.Visible = 2;  // neither opened nor closed
    RestoreWindowStates();
    ASSERT_NE(APPUI_ChildForm(CHILD_COMMAND), nullptr);
    EXPECT_TRUE(APPUI_ChildForm(CHILD_COMMAND)->isVisible());
    ASSERT_NE(APPUI_ChildForm(CHILD_GENERATOR), nullptr);
    EXPECT_TRUE(APPUI_ChildForm(CHILD_GENERATOR)->isVisible());
    // A window saved as closed is not created just to be closed.
    EXPECT_EQ(APPUI_ChildForm(CHILD_WATCH), nullptr);

    UConfig.GeneratorForm.Visible = 0;
    RestoreWindowStates();
    EXPECT_EQ(APPUI_ChildForm(CHILD_GENERATOR), nullptr);
}

}  // namespace

}  // namespace window_registry_test
