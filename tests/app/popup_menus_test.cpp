// The spectrum-graph and waterfall popups of the main window under the offscreen platform: the
// time grid toggles only its own bit, "Set radio's VFO/NCO to" tunes to the clicked frequency
// and shows it in the VFO field, check marks follow the settings, and undefined user entries
// are shown in the first popup only while an empty one is never shown. The cursor items fix,
// unlock and set the readout cursors; a note for the clicked time and frequency goes into the
// event log, and the nearest logged event is shown and brought into view; the amplitude bar's
// submenu opens its settings page; the cursor menu opens from either popup and edits the
// programmable cursor function. The FFT settings items tell the FFT size.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/popup_menus.h"
#include "app/readout_cursors.h"
#include "app/time_navigation.h"
#include "app/main_window.h"
#include "util/ui/memo_dialog.h"
#include "util/ui/string_edit_dialog.h"
#include "app/ui/child_windows.h"
#include "config/color_df_settings.h"
#include "config/macro_settings.h"
#include "config/user_config.h"
#include "menu_test_support.h"
#include "support/alsa_config.h"
#include "window_test_support.h"

namespace popup_menus_test {

namespace {

using app_test::TelvoroWindow;

// Runs the popups of a live main window through their own actions and compares what those actions
// leave in the settings, the cursors and the event log. A test starts the window, writes the
// settings or the clicked position that a popup reads, opens the popup so that its texts and check
// marks are brought up to date, and then triggers items by object name. Most of the state lies in
// globals that outlive the window, so the fixture puts back the macro tables and several tests put
// back what else they changed. Answers to modal dialogs are registered before the item that raises
// them is triggered.
class PopupMenus : public TelvoroWindow {
protected:
    void SetUp() override
    {
        // The base set-up runs before the copy is taken, so the copy holds the tables as the base
        // leaves them; TearDown goes the opposite way and restores them while the window fixture
        // still stands.
        TelvoroWindow::SetUp();
        savedMacros_ = std::make_unique<T_MacroTables>(MacroTables);
    }
    void TearDown() override
    {
        MacroTables = *savedMacros_;
        TelvoroWindow::TearDown();
    }
    // The search goes through all descendants of the window, so an item is found whether or not
    // its menu is open. The name must exist, because findChild gives null for an unknown one and
    // the callers use the result directly.
    QAction* Item(const char* name) { return window_->findChild<QAction*>(name); }
    void Open(const char* menu) { app_test::OpenMenu(window_.get(), menu); }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the null sound
    // device is configured for the whole life of the window.
    test_support::ScopedAlsaConfig alsa_{test_support::kAlsaDefaultNull};
    std::unique_ptr<T_MacroTables> savedMacros_;
};

TEST_F(PopupMenus, TimeGridTogglesOnlyItsBit)
{
    StartWindow();
    // 3 has bits 0 and 1 set. Bit 0 is the time grid and bit 1 is the witness: the values must go
    // 3, 2, 3, while a handler that wrote plain 0 or 1 would lose bit 1 and fail.
    UConfig.Display[0].WaterTimeGrid = 3;
    Open("Popup_Waterfall");
    EXPECT_TRUE(Item("Menu_WaterTimeScale")->isChecked());
    Item("Menu_WaterTimeScale")->trigger();
    EXPECT_EQ(UConfig.Display[0].WaterTimeGrid, 2);
    // The mask leaves flags above the low 16 bits out of the comparison.
    EXPECT_EQ(ConfigChangeFlags & 0xFFFF, 0xFFFFu);
    Open("Popup_Waterfall");
    EXPECT_FALSE(Item("Menu_WaterTimeScale")->isChecked());
    Item("Menu_WaterTimeScale")->trigger();
    EXPECT_EQ(UConfig.Display[0].WaterTimeGrid, 3);
    CloseWindow();
}

TEST_F(PopupMenus, SetVfoTunesToTheClickedFrequency)
{
    StartWindow();
    // Without decimal places the VFO field shows whole hertz, which the exact text comparison at
    // the end relies on.
    UConfig.FreqInputFieldsNumDecimalPlaces = 0;
    // Takes the place of a mouse click. It has to be set before the popup opens, since the item's
    // caption already tells this frequency.
    window_->Core().ClickFreq = 7050000.0;
    Open("Popup_Waterfall");
    EXPECT_TRUE(Item("PM_WFall_SetVFO")->text().startsWith("Set radio's VFO/NCO to 7.05")) << Item(
        "PM_WFall_SetVFO")->text().toStdString();
    Item("PM_WFall_SetVFO")->trigger();
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7050000.0);
    // 7050000 is grouped in thousands, and the leading blank belongs to the expected text.
    EXPECT_EQ(window_->findChild<QLineEdit*>("Ed_VFO")->text(), " 7 050 000");
    CloseWindow();
}

TEST_F(PopupMenus, GraphChecksFollowTheSettings)
{
    StartWindow();
    UConfig.Display[0].AmplitudeGrid = 1;
    UConfig.Display[0].DrawingOptions = 0x8 | 0x80;
    Open("PopupSpectrum");
    EXPECT_TRUE(Item("Menu_SpecAmplitudeScale")->isChecked());
    Item("Menu_SpecAmplitudeScale")->trigger();
    EXPECT_EQ(UConfig.Display[0].AmplitudeGrid, 0);
    Open("PopupSpectrum");
    EXPECT_FALSE(Item("Menu_SpecAmplitudeScale")->isChecked());
    EXPECT_TRUE(Item("Menu_SpecPlotConfig")->isEnabled());
    Item("Menu_SpecPlotConfig")->trigger();  // the configuration dialog on its first page
    // trigger() returns while the dialog is still open, so the dialog is fetched by its number and
    // examined from outside, with no modal answer registered.
    QWidget* dialog = APPUI_ChildForm(CHILD_CONFIG_DIALOG);
    ASSERT_NE(dialog, nullptr);
    // The page is compared by object name, so neither its position nor its visible title matters.
    EXPECT_EQ(dialog->findChild<QTabWidget*>("PC_Config")->currentWidget()->objectName(), "TS_Spectrum1");
    CloseWindow();
}

// The FFT settings items of the graph's, the waterfall's and the frequency scale's popups tell
// the selected channel's FFT size and bin width.
TEST_F(PopupMenus, TheFftSettingsItemsTellTheFftSize)
{
    StartWindow();
    // Section 0 is selected so that the size written next, to the first channel of the first
    // analyser, is the one the items tell.
    window_->Core().SelectedDisplaySection = 0;
    UConfig.Analyser[0].Channel[0].NrOfSamples = 4096;
    // std::pair turns the literals into const char*, which gives the entries one common type
    // although the names differ in length.
    for (const auto& [menu, item] : {std::pair{"PopupSpectrum", "SG_Menu_FFTsettings"},
                                     std::pair{"Popup_Waterfall", "WF_Menu_FFTsettings"},
                                     std::pair{"Popup_FreqScale", "FS_Menu_FFTsettings"}}) {
        Open(menu);
        // The comparison stops after the comma, because the bin width that follows depends on the
        // sample rate as well as on the 4096 points.
        EXPECT_TRUE(Item(item)->text().startsWith("FFT settings ...    (currently 4096 points, ")) << item << ": "
                                                                                                  << Item(item)->text().toStdString();
    }
    CloseWindow();
}

TEST_F(PopupMenus, PlaceholdersShowInTheFirstPopupOnly)
{
    StartWindow();
    std::snprintf(UserMenuItemTable[0].Caption, sizeof UserMenuItemTable[0].Caption, "%s", APP_POPUP_PLACEHOLDER);
    std::snprintf(UserMenuItemTable[1].Caption, sizeof UserMenuItemTable[1].Caption, "%s", "");
    std::snprintf(UserMenuItemTable[1].Commands, sizeof UserMenuItemTable[1].Commands, "%s", "x=1");
    // The caption is an expression that is evaluated for display: "Mark " joined with 3 formatted
    // by "#0" gives "Mark 3". Entry 4 appears as the first user item of the waterfall, while
    // entries 0 and 1 are the first two of the graph.
    std::snprintf(UserMenuItemTable[4].Caption, sizeof UserMenuItemTable[4].Caption, "%s", "\"Mark \"+str(\"#0\",3)");
    // Counting from zero makes the result independent of popups opened earlier.
    window_->Core().PlaceholderShowCount = 0;
    Open("PopupSpectrum");
    EXPECT_TRUE(Item("MI_SPC_User1")->isVisible());
    EXPECT_EQ(Item("MI_SPC_User1")->text(), "user-defineable entry: use 'Options', 'Customize Menus'");
    EXPECT_FALSE(Item("MI_SPC_User2")->isVisible());  // empty caption: hidden despite commands
    // The second opening is not examined; the test fixes that the placeholder is visible at the
    // first opening and hidden at the third.
    Open("PopupSpectrum");
    Open("PopupSpectrum");
    EXPECT_FALSE(Item("MI_SPC_User1")->isVisible());
    Open("Popup_Waterfall");
    EXPECT_TRUE(Item("MI_WF_User1")->isVisible());
    EXPECT_EQ(Item("MI_WF_User1")->text(), "Mark 3");
    CloseWindow();
}

TEST_F(PopupMenus, CursorItemsFixUnlockAndSetTheReadoutCursors)
{
    StartWindow();
    // The cursors are globals. A fixed one left from elsewhere would enable the unlock item, which
    // is expected to be disabled below.
    for (T_READOUT_CURSOR& c : ReadoutCursors) c = T_READOUT_CURSOR{};
    window_->Core().ClickFreq = 1234.5;
    Open("Popup_Waterfall");
    EXPECT_EQ(Item("PWMenu_FixCrs1")->text(), "Fix Cursor 1 at 1234.5 Hz");
    EXPECT_FALSE(Item("PWMenu_UnlockCrs")->isEnabled());
    Item("PWMenu_FixCrs1")->trigger();
    EXPECT_EQ(ReadoutCursors[0].Flags & APP_CURSOR_FIXED, APP_CURSOR_FIXED);
    EXPECT_DOUBLE_EQ(ReadoutCursors[0].FixedFreq, 1234.5);
    Open("Popup_Waterfall");
    ASSERT_TRUE(Item("PWMenu_UnlockCrs")->isEnabled());
    Item("PWMenu_UnlockCrs")->trigger();
    EXPECT_EQ(ReadoutCursors[0].Flags & APP_CURSOR_FIXED, 0);

    window_->Core().ClickFreq = 800.0;
    Open("PopupSpectrum");
    EXPECT_EQ(Item("MI_Spc_SetCrs1")->text(), "Set cursor #1 (red) to 800.0 Hz");
    EXPECT_EQ(Item("MI_Spc_SetCrs2")->text(), "Set cursor #2 (green) to 800.0 Hz");
    Item("MI_Spc_SetCrs2")->trigger();
    EXPECT_DOUBLE_EQ(ReadoutCursors[1].Freq, 800.0);
    Item("MI_Spc_SetCrs1")->trigger();
    EXPECT_DOUBLE_EQ(ReadoutCursors[0].Freq, 800.0);
    // Setting cursor 1 moves its fixed frequency too: 1234.5 was left there by the first half of
    // the test and must now be 800.
    EXPECT_DOUBLE_EQ(ReadoutCursors[0].FixedFreq, 800.0);
    for (T_READOUT_CURSOR& c : ReadoutCursors) c = T_READOUT_CURSOR{};
    CloseWindow();
}

TEST_F(PopupMenus, ANoteGoesIntoTheEventLogAndTheNearestEventIsShownAndBroughtIntoView)
{
    StartWindow();
    T_MainWindow& core = window_->Core();
    // Seconds since 1970 in UTC: 1.7e9 is 2023-11-14 22:13:20, and the added hour gives the
    // 23:13:20 expected in the memo's info text.
    core.ClickTime = 1.7e9 + 3600.0;
    core.ClickFreq = 1500.0;
    Open("Popup_Waterfall");
    EXPECT_TRUE(Item("PWMenu_AddNoteForClickedPos")->text().startsWith("Add a note for 1500.0 Hz, "));
    QString info;
    // The answer is registered before the trigger, which comes back once the memo is closed.
    // Copying the label inside the answer reads it while the form is open.
    app_test::WhenModal<TMemoForm>(window_.get(), [&info](TMemoForm* memo) {
        info = memo->Lab_InfoText->text();
        memo->Memo1->setPlainText("whistler");
        memo->BitBtn1->click();
    });
    Item("PWMenu_AddNoteForClickedPos")->trigger();
    EXPECT_TRUE(info.startsWith("2023-11-14 23:13:20  ")) << info.toStdString();
    double time = 0.0, frequency = 0.0;
    char text[100] = "";
    // The result 1 says that an event was found; nullptr skips an output that is not needed here.
    ASSERT_EQ(SpecEventLog.GetNearestEvent(core.ClickTime, &time, &frequency, nullptr, text, sizeof text), 1);
    EXPECT_DOUBLE_EQ(time, core.ClickTime);
    EXPECT_DOUBLE_EQ(frequency, 1500.0);
    EXPECT_STREQ(text, "whistler");

    // From a time far from it (no near event needed) the nearest note is shown; OK brings it
    // into view.
    core.ClickTime = 1.7e9;
    // Zeroed so that the value found later can only come from OK. It must be the time of the note,
    // 1.7e9 + 3600, and not the clicked 1.7e9.
    TimeScrollRequest = 0.0;
    QString shown;
    app_test::WhenModal<TMemoForm>(window_.get(), [&shown](TMemoForm* memo) {
        shown = memo->Memo1->toPlainText();
        memo->BitBtn1->click();
    });
    Open("Popup_Waterfall");
    Item("PWMenu_JumpToNearestMarker")->trigger();
    EXPECT_EQ(shown, "whistler");
    EXPECT_DOUBLE_EQ(TimeScrollRequest, 1.7e9 + 3600.0);
    TimeScrollRequest = 0.0;
    CloseWindow();
    // The log outlives the window, so the note is removed for the tests that follow.
    SpecEventLog.Clear();
}

TEST_F(PopupMenus, TheAmplitudeBarSubmenuTellsItsStateAndOpensItsSettings)
{
    StartWindow();
    UConfig.Display[0].AmplitudeBar = 0;
    Open("Popup_Waterfall");
    EXPECT_EQ(Item("MI_AmplBar")->text(), "Amplitude bar (currently off)");
    // Switches 0 to 1; the next opening then drops "(currently off)" from the submenu's title.
    Item("MI_AmplBarOnOff")->trigger();
    EXPECT_EQ(UConfig.Display[0].AmplitudeBar, 1);
    Open("Popup_Waterfall");
    EXPECT_EQ(Item("MI_AmplBar")->text(), "Amplitude bar");
    Item("MI_ConfigureAmplBar")->trigger();
    QWidget* dialog = APPUI_ChildForm(CHILD_CONFIG_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QTabWidget*>("PC_Config")->currentWidget()->objectName(), "TS_Spectrum2");
    UConfig.Display[0].AmplitudeBar = 0;
    CloseWindow();
}

TEST_F(PopupMenus, DirectionFinderItemsTurnTheNullAndOpenTheOptions)
{
    StartWindow();
    const T_ColorDFConfig saved = ColorDFConfig;
    ColorDFConfig.NullingCardioid = 0;
    // 123.5 has an exact float value, so storing the double azimuth in the float null direction
    // loses nothing.
    window_->Core().ClickAzimuth = 123.5;
    Open("Popup_Waterfall");
    EXPECT_EQ(Item("PWMenu_CDFAngle")->text(), "(CDF not enabled)");  // the channel runs no direction finder
    // The item works although the label above it says that the direction finder is not enabled: it
    // stores the clicked azimuth and takes NullingCardioid from 0 to 1.
    Item("PWMenu_CDFSetNullAngle")->trigger();
    EXPECT_FLOAT_EQ(ColorDFConfig.NullDirection[0], 123.5f);
    EXPECT_EQ(ColorDFConfig.NullingCardioid, 1);
    EXPECT_EQ(ConfigChangeFlags & 0xFFFF, 0xFFFFu);
    // One item has two effects: the control bar of the main window turns to the compass page, and
    // the configuration dialog opens on its own page.
    Item("PWMenu_CDFOptions")->trigger();
    EXPECT_EQ(window_->findChild<QTabWidget*>("PC_Controls")->currentWidget()->objectName(), "TS_Compass");
    QWidget* dialog = APPUI_ChildForm(CHILD_CONFIG_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QTabWidget*>("PC_Config")->currentWidget()->objectName(), "TS_CDF");
    ColorDFConfig = saved;
    CloseWindow();
}

TEST_F(PopupMenus, TheCursorMenuOpensFromBothPopupsAndEditsTheCursorFunction)
{
    StartWindow();
    auto* cursorMenu = window_->findChild<QMenu*>("PopupCursor");
    ASSERT_NE(cursorMenu, nullptr);
    Open("PopupSpectrum");
    Item("SGMenu_ReadoutCrs")->trigger();
    EXPECT_TRUE(app_test::WaitFor([&] { return cursorMenu->isVisible(); }, 5000));
    // Hidden again so that the second wait cannot be satisfied by the first showing; both popups
    // open the same menu object.
    cursorMenu->hide();
    Open("Popup_Waterfall");
    Item("PWMenu_OtherCrsFuncs")->trigger();
    EXPECT_TRUE(app_test::WaitFor([&] { return cursorMenu->isVisible(); }, 5000));
    // Searching below the cursor menu, not the window, also proves that the action belongs to this
    // menu.
    QAction* edit = cursorMenu->findChild<QAction*>("MI_EditCursorExpression");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Edit programmable cursor function");
    cursorMenu->hide();
    // The buffer has the size of the field, so the copy is not cut short, and the "%s" keeps a
    // percent sign in the expression from being read as a format.
    char saved[sizeof UConfig.UserCursorExpr1];
    std::snprintf(saved, sizeof saved, "%s", UConfig.UserCursorExpr1);
    QString caption;
    app_test::WhenModal<TStringEditForm>(window_.get(), [&caption](TStringEditForm* form) {
        caption = form->windowTitle();
        form->Edit->setText("str(\"#0.0\",crs.f1)");
        form->Btn_Ok->click();
    });
    edit->trigger();
    EXPECT_EQ(caption, "Edit cursor display macro");
    EXPECT_STREQ(UConfig.UserCursorExpr1, "str(\"#0.0\",crs.f1)");
    std::snprintf(UConfig.UserCursorExpr1, sizeof UConfig.UserCursorExpr1, "%s", saved);
    CloseWindow();
}

}  // namespace

}  // namespace popup_menus_test
