// The main window's macro buttons as a user meets them (offscreen): captions that the main timer
// keeps live, faces coloured by the script, a left click that runs the commands, and a right
// click, or a click on a button without commands, that opens the editor for that button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "app/macro_buttons.h"
#include "app/ui/telvoro_form.h"
#include "config/macro_settings.h"
#include "script/interpreter.h"
#include "script/macro_button_command.h"
#include "script/variables.h"
#include "util/ui/color_button.h"
#include "window_test_support.h"

namespace macro_button_window_test {

namespace {

using app_test::WaitFor;

class MacroButtonWindow : public app_test::TelvoroWindow {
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
        for (int32_t& request : MacroButtonColorRequest) request = -1;
        for (int32_t& shown : MacroButtonColorShown) shown = -1;
        TelvoroWindow::TearDown();
    }
    static void Set(int i, const char* caption, const char* commands, int32_t options)
    {
        T_MacroDef& b = MacroButtonTable[i];
        std::snprintf(b.Caption, sizeof b.Caption, "%s", caption);
        std::snprintf(b.Commands, sizeof b.Commands, "%s", commands);
        b.Options = options;
    }
    TColorButton* Button(int number) const
    {
        return window_->findChild<TColorButton*>(QString("Btn_Macro%1").arg(number));
    }
    static double Number(const char* name)
    {
        const T_CLI_Variable* v = CLI_FindVariable(name, nullptr);
        if (v == nullptr) return -1;
        return v->value.iType == CLI_TYPE_INT ? v->value.iValue : v->value.dblValue;
    }
    // Presses the mouse button on the macro button; the titles of the editors that opened
    // (each is cancelled as soon as it shows).
    std::vector<std::string> Press(int number, Qt::MouseButton mouse)
    {
        std::vector<std::string> titles;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&titles] {
            if (auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                titles.push_back(editor->windowTitle().toStdString());
                editor->reject();
            }
        });
        closer.start(20);
        QTest::mousePress(Button(number), mouse);
        QTest::mouseRelease(Button(number), mouse);
        return titles;
    }

    std::unique_ptr<T_MacroTables> saved_;
};

TEST_F(MacroButtonWindow, LiveCaptionsFacesClicksAndTheEditor)
{
    StartWindow();
    for (int i = 1; i <= 16; ++i) {
        ASSERT_NE(Button(i), nullptr) << i;
        EXPECT_EQ(Button(i)->toolTip(), "Programmable button, right-click to edit macro, left-click to execute");
    }
    Set(0, "", "", CFG_MACRO_CAPTION_DUE);
    Set(1, "\"clicks \"+str(\"#0\",clicks)", "clicks=clicks+1", CFG_MACRO_UPDATE_PERIODICALLY);
    Set(2, "1/0", "REM only a note", CFG_MACRO_CAPTION_DUE);
    Set(3, "\"blue\"", "button.color=0x0000FF", CFG_MACRO_CAPTION_DUE);
    T_CLI_Context* c = CLI_GetContext(CLI_KIND_MACRO, "clicks=0");
    CLI_ExecuteLine(c);
    CLI_ReleaseContext(c);

    // The main timer refreshes the captions.
    ASSERT_TRUE(WaitFor([this] { return Button(2)->text() == "clicks 0"; }, 20000)) << Button(2)->text().toStdString();
    EXPECT_EQ(Button(1)->text(), "<macro0>");
    EXPECT_NE(Button(3)->text().toStdString().find("division"), std::string::npos) << Button(3)->text().toStdString();
    EXPECT_EQ(Button(4)->text(), "blue");

    // A left click runs the commands; the live caption follows.
    EXPECT_TRUE(Press(2, Qt::LeftButton).empty());
    EXPECT_EQ(Number("clicks"), 1);
    EXPECT_TRUE(WaitFor([this] { return Button(2)->text() == "clicks 1"; }, 20000)) << Button(2)->text().toStdString();

    // A right click edits even a button with commands; empty or REM commands edit on a left click.
    EXPECT_EQ(Press(3, Qt::RightButton), std::vector<std::string>{"Macro Button Editor - button[3]"});
    EXPECT_EQ(Press(2, Qt::RightButton), std::vector<std::string>{"Macro Button Editor - button[2]"});
    EXPECT_EQ(Press(3, Qt::LeftButton), std::vector<std::string>{"Macro Button Editor - button[3]"});
    EXPECT_EQ(Press(1, Qt::LeftButton), std::vector<std::string>{"Macro Button Editor - button[1]"});
    EXPECT_EQ(Number("clicks"), 1);

    // Blue asked for by the script is the system's 0xFF0000 on the face and when hovered.
    EXPECT_EQ(Button(4)->BackColor(), TColorButton::kSystemColour);
    EXPECT_TRUE(Press(4, Qt::LeftButton).empty());
    EXPECT_EQ(MacroButtonColorRequest[3], 0x0000FF);
    ASSERT_TRUE(WaitFor([this] { return Button(4)->BackColor() == 0xFF0000; }, 20000));
    EXPECT_EQ(Button(4)->HoverColor(), 0xFF0000);
    MacroButtonColorRequest[3] = -1;
    ASSERT_TRUE(WaitFor([this] { return Button(4)->BackColor() == TColorButton::kSystemColour; }, 20000));
    EXPECT_EQ(Button(4)->HoverColor(), TColorButton::kSystemColour);
}

// Indices outside the buttons give the last one, as the shut-down texts and hot keys expect.
TEST_F(MacroButtonWindow, AnIndexOutsideTheButtonsGivesTheLast)
{
    StartWindow();
    const struct {
        int index;
        int number;
    } rows[] = {{0, 1}, {11, 12}, {14, 15}, {15, 16}, {16, 16}, {-1, 16}, {99, 16}};
    for (const auto& r : rows) EXPECT_EQ(window_->GetMacroButton(r.index), Button(r.number)) << r.index;
}

}  // namespace

}  // namespace macro_button_window_test
