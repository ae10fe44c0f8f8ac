// Options > Customize menus offscreen: each of the six items opens the menu item editor with its
// own caption on its own user popup entry; OK stores what was typed, Cancel keeps the entry.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include <cstdio>
#include <memory>
#include <string>

#include "app/macro_buttons.h"
#include "config/macro_settings.h"
#include "menu_test_support.h"
#include "script/ui/macro_button_editor.h"
#include "window_test_support.h"

namespace customize_menus_test {

namespace {

class CustomizeMenus : public app_test::TelvoroWindow {
protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        saved_ = std::make_unique<T_MacroTables>(MacroTables);
    }
    void TearDown() override
    {
        if (window_ != nullptr) CloseWindow();
        window_.reset();
        MacroTables = *saved_;
        TelvoroWindow::TearDown();
    }
    // Triggers the item; the editor that opens gets `expression` typed into its caption field and
    // is accepted (or cancelled). Its title, or "" when none opened.
    std::string Edit(const char* item, const std::string& expression, bool accept)
    {
        std::string title;
        app_test::WhenModal<TMacroButtonEditor>(window_.get(), [&](TMacroButtonEditor* editor) {
            title = editor->windowTitle().toStdString();
            editor->findChild<QLineEdit*>("Ed_CaptionStringExprs")->setText(QString::fromStdString(expression));
            if (accept) {
                editor->accept();
            } else {
                editor->reject();
            }
        });
        app_test::OpenMenu(window_.get(), "MI_Options");
        auto* action = window_->findChild<QAction*>(item);
        EXPECT_NE(action, nullptr) << item;
        if (action == nullptr) return "";
        EXPECT_EQ(action->parent(), window_->findChild<QMenu*>("MI_CustomizeMenus")) << item;
        action->trigger();
        return title;
    }

    std::unique_ptr<T_MacroTables> saved_;
};

TEST_F(CustomizeMenus, EachItemEditsItsOwnEntryUnderItsCaption)
{
    StartWindow();
    const struct {
        const char* item;
        const char* caption;
        int entry;
    } cases[] = {
        {"MI_EditSpectrumPopupMenu1", "User defined entry #1 in the SPECTRUM GRAPH popup menu", 0},
        {"MI_EditSpectrumPopupMenu2", "User defined entry #2 in the SPECTRUM GRAPH popup menu", 1},
        {"MI_EditFScalePopup1", "User defined entry #1 in the FREQUENCY SCALE popup menu", 2},
        {"MI_EditFScalePopup2", "User defined entry #2 in the FREQUENCY SCALE popup menu", 3},
        {"MI_EditWaterfallPopup1", "User defined entry #1 in the WATERFALL popup menu", 4},
        {"MI_EditWaterfallPopup2", "User defined entry #2 in the WATERFALL popup menu", 5},
    };
    for (T_MacroDef& entry : UserMenuItemTable) std::snprintf(entry.Caption, sizeof entry.Caption, "\"before\"");
    for (const auto& c : cases) {
        const std::string expression = "\"entry " + std::to_string(c.entry) + "\"";
        EXPECT_EQ(Edit(c.item, expression, true), c.caption);
        for (int i = 0; i < CFG_NUM_USER_MENU_ITEMS; ++i) {
            // Only this entry and those edited before it changed.
            const std::string expected = i <= c.entry ? "\"entry " + std::to_string(i) + "\"" : "\"before\"";
            EXPECT_EQ(UserMenuItemTable[i].Caption, expected) << c.item << " entry " << i;
        }
    }
}

TEST_F(CustomizeMenus, CancelKeepsTheEntry)
{
    StartWindow();
    std::snprintf(UserMenuItemTable[3].Caption, sizeof UserMenuItemTable[3].Caption, "\"kept\"");
    EXPECT_EQ(Edit("MI_EditFScalePopup2", "\"changed\"", false),
              "User defined entry #2 in the FREQUENCY SCALE popup menu");
    EXPECT_STREQ(UserMenuItemTable[3].Caption, "\"kept\"");
}

}  // namespace

}  // namespace customize_menus_test
