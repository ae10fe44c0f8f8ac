// The macro button editor offscreen: pressing Ctrl+F5 in the emptied hot-key field captures
// 628 and names it CTRL-F5, Backspace alone captures nothing, a filled field is not
// overwritten, the menu-item mode hides the button's controls, and OK takes the fields back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

#include "script/ui/macro_button_editor.h"
#include "support/gui_application.h"

namespace macro_button_editor_test {

namespace {

// Prepares the editor with a definition, sends key events to its hot-key field and reads the
// outcome from the widgets and from the definition. Prepare fills the controls and Take writes
// them back. Each test starts with an active window and the focus in the hot-key field. Controls
// are found by object name, so renaming one in the form makes its lookup here return null.
class MacroButtonEditorTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::snprintf(def_.Caption, sizeof def_.Caption, "\"Capture now\"");
        std::snprintf(def_.Commands, sizeof def_.Commands, "capture");
        def_.Options = CFG_MACRO_UPDATE_PERIODICALLY;
        def_.Hotkey = 0;
        editor_.Prepare("Macro Button Editor - button[1]", 0, def_);
        editor_.show();
        editor_.activateWindow();
        // Keyboard focus needs an active window; if activation fails, the assertion ends the setup
        // and the test body is skipped.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor_));
        Hotkey()->setFocus();
    }
    QLineEdit* Hotkey() { return editor_.findChild<QLineEdit*>("Ed_Hotkey"); }
    QString KeyName() { return editor_.findChild<QLabel*>("Lab_KeyName")->text(); }

    T_MacroDef def_{};
    TMacroButtonEditor editor_;
};

TEST_F(MacroButtonEditorTest, CtrlF5IsCapturedAs628AndNamed)
{
    EXPECT_EQ(editor_.windowTitle(), "Macro Button Editor - button[1]");
    EXPECT_TRUE(Hotkey()->text().isEmpty());
    // Ctrl goes down first, as on a real keyboard, and must not be captured on its own. F1 is 112
    // in the next test, so F5 is 116, and Ctrl adds 512: 628.
    QTest::keyPress(Hotkey(), Qt::Key_Control);
    QTest::keyPress(Hotkey(), Qt::Key_F5, Qt::ControlModifier);
    QTest::keyRelease(Hotkey(), Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(Hotkey()->text(), "628");
    EXPECT_EQ(KeyName(), " = CTRL-F5");
    // The field is no longer empty: the next release changes nothing.
    QTest::keyRelease(Hotkey(), Qt::Key_Control);
    EXPECT_EQ(Hotkey()->text(), "628");
    editor_.Take(&def_);
    EXPECT_EQ(def_.Hotkey, 628);
    // The periodic flag from SetUp survives, and Take adds the flag that the caption is due.
    EXPECT_EQ(def_.Options, CFG_MACRO_UPDATE_PERIODICALLY | CFG_MACRO_CAPTION_DUE);
}

TEST_F(MacroButtonEditorTest, BackspaceAloneCapturesNothing)
{
    // Backspace is the key that empties the field; capturing it would fill the field again at
    // once.
    QTest::keyClick(Hotkey(), Qt::Key_Backspace);
    EXPECT_TRUE(Hotkey()->text().isEmpty());
    EXPECT_TRUE(KeyName().isEmpty());
    QTest::keyClick(Hotkey(), Qt::Key_F1);
    EXPECT_EQ(Hotkey()->text(), "112");
    EXPECT_EQ(KeyName(), " = F1");
    Hotkey()->setText("70");  // typed by hand: a code without a name
    EXPECT_TRUE(KeyName().isEmpty());
}

TEST_F(MacroButtonEditorTest, MenuItemModeHidesTheButtonsControls)
{
    // A null title selects the default title of the mode, 1 for a menu item and 0 for a button.
    editor_.Prepare(nullptr, 1, def_);
    EXPECT_EQ(editor_.windowTitle(), "Menu Item Editor");
    EXPECT_EQ(editor_.findChild<QLabel*>("Lab_ExpressionInfo")->text(), "Variable String Expression for Menu Item");
    EXPECT_FALSE(editor_.findChild<QCheckBox*>("Chk_UpdatePeriodically")->isVisible());
    EXPECT_FALSE(Hotkey()->isVisible());
    EXPECT_TRUE(editor_.findChild<QCheckBox*>("Chk_HotkeyAlwaysActive")->isVisible());
    // Going back to button mode on the same window has to show again what the menu mode hid.
    editor_.Prepare(nullptr, 0, def_);
    EXPECT_EQ(editor_.windowTitle(), "Macro Button Editor");
    EXPECT_TRUE(Hotkey()->isVisible());
}

TEST_F(MacroButtonEditorTest, TheFieldsGoBackIntoTheDefinition)
{
    editor_.findChild<QLineEdit*>("Ed_CaptionStringExprs")->setText("\"Peak\"");
    editor_.findChild<QLineEdit*>("Ed_CommandsOnClick")->setText("sp.pause=1");
    editor_.findChild<QCheckBox*>("Chk_HotkeyAlwaysActive")->setChecked(true);
    editor_.findChild<QCheckBox*>("Chk_UpdatePeriodically")->setChecked(false);
    // Text that is no number is taken as 0, the code for which the field is shown empty.
    Hotkey()->setText("not a key");
    editor_.Take(&def_);
    EXPECT_STREQ(def_.Caption, "\"Peak\"");
    EXPECT_STREQ(def_.Commands, "sp.pause=1");
    EXPECT_EQ(def_.Hotkey, 0);
    // Clearing the periodic box removes its bit, while the caption flag is set by Take whatever
    // the boxes say.
    EXPECT_EQ(def_.Options, CFG_MACRO_HOTKEY_ALWAYS | CFG_MACRO_CAPTION_DUE);
}

}  // namespace

}  // namespace macro_button_editor_test
