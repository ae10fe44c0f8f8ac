// The input box, colour chooser and folder browser, driven offscreen as a user would.
#include "util/ui/input_dialog_window.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "support/test_support.h"
#include "util/input_dialog.h"

namespace input_dialog_window_test {

namespace {

using test_support::WhenModal;

// The dialogs are installed for each test and removed after it, so that the test at the end of the
// file, which does not use this fixture, finds none installed.
class InputDialogs : public ::testing::Test {
protected:
    void SetUp() override { WIN_InstallDialogs(true); }
    void TearDown() override { WIN_InstallDialogs(false); }

    // Runs the input box with the answer given by the user.
    static int Ask(std::function<void(QDialog*)> answer, char* destination, int size, int flags = 0,
                   int helpContext = 0, const char* initial = "start")
    {
        // The answer must be set up first, because the next call returns only when the dialog has
        // closed.
        WhenModal<QDialog>(std::move(answer));
        return WIN_RunInputDialog(nullptr, "Caption", "first label", nullptr, initial, flags, destination,
                                  size, helpContext);
    }
    // The widgets are found by object name, so renaming one in the dialog breaks these tests. A
    // widget that does not exist gives a null pointer, which the tests use to check for the help
    // button.
    static QLineEdit* Edit(QDialog* d) { return d->findChild<QLineEdit*>("Ed_Input"); }
    static QPushButton* Button(QDialog* d, const char* name) { return d->findChild<QPushButton*>(name); }
};

TEST_F(InputDialogs, TypedTextComesBackOnOk)
{
    char text[100] = "";
    const int result = Ask(
        [](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), "Caption");
            EXPECT_EQ(d->size(), QSize(400, 200));
            EXPECT_EQ(Edit(d)->text(), "start");
            EXPECT_EQ(Button(d, "Btn_Help"), nullptr);
            // The two buttons are centred in the width of 400: 104 pixels remain on the left, and
            // 400 - (232 + 64) = 104 on the right.
            EXPECT_EQ(Button(d, "Btn_Ok")->geometry(), QRect(104, 120, 64, 24));
            EXPECT_EQ(Button(d, "Btn_Cancel")->geometry(), QRect(232, 120, 64, 24));
            Edit(d)->clear();
            Edit(d)->insert("Grüße");  // typed through an input method
            QTest::keyClicks(Edit(d), " 42");
            // The Return key in the edit field works like the Ok button.
            QTest::keyClick(Edit(d), Qt::Key_Return);
        },
        text, sizeof text);
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(text, "Grüße 42");
}

TEST_F(InputDialogs, DigitsOnlyFlagRefusesOtherCharacters)
{
    char text[100] = "";
    EXPECT_EQ(Ask(
                  [](QDialog* d) {
                      Edit(d)->clear();
                      // Each character is typed as a key press of its own, so "a", "b" and "-" are
                      // dropped one by one and the digits around them stay.
                      QTest::keyClicks(Edit(d), "a1b2-3");
                      Button(d, "Btn_Ok")->click();
                  },
                  text, sizeof text, WIN_INPUT_DIGITS_ONLY, 0, ""),
              1);
    EXPECT_STREQ(text, "123");
}

// The result tells the ways out apart: 2 for the Cancel button or Escape, 0 for closing the
// window. In none of them is the initial text "start" copied to the destination.
TEST_F(InputDialogs, CancelEscapeAndClosingLeaveTheDestination)
{
    struct Case {
        std::function<void(QDialog*)> answer;
        int result;
    };
    const Case cases[] = {
        {[](QDialog* d) { Button(d, "Btn_Cancel")->click(); }, 2},
        {[](QDialog* d) { QTest::keyClick(Edit(d), Qt::Key_Escape); }, 2},
        {[](QDialog* d) { d->close(); }, 0},
    };
    for (const Case& c : cases) {
        char text[16] = "kept";
        EXPECT_EQ(Ask(c.answer, text, sizeof text), c.result);
        EXPECT_STREQ(text, "kept");
    }
}

TEST_F(InputDialogs, HelpButtonForANonZeroContextKeepsTheDialogOpen)
{
    char text[16] = "";
    const int result = Ask(
        [](QDialog* d) {
            ASSERT_NE(Button(d, "Btn_Help"), nullptr);
            // With a third button the row is centred again with narrower gaps: 72 pixels on the
            // left and 400 - (264 + 64) = 72 on the right.
            EXPECT_EQ(Button(d, "Btn_Ok")->x(), 72);
            EXPECT_EQ(Button(d, "Btn_Cancel")->x(), 168);
            EXPECT_EQ(Button(d, "Btn_Help")->x(), 264);
            Button(d, "Btn_Help")->click();  // no help table here: nothing opens
            EXPECT_TRUE(d->isVisible());
            Button(d, "Btn_Cancel")->click();
        },
        text, sizeof text, 0, -1);
    // The context is -1 here, so a negative number brings up the help button as well. The 2 comes
    // from Cancel, since Help has not ended the dialog.
    EXPECT_EQ(result, 2);
}

TEST_F(InputDialogs, SmallDestinationsAndLongEntries)
{
    // One byte has room for the terminator only. The entry is lost, but Ok still gives 1.
    char one[1] = {'x'};
    EXPECT_EQ(Ask([](QDialog* d) { Button(d, "Btn_Ok")->click(); }, one, 1), 1);
    EXPECT_EQ(one[0], '\0');

    // Size 0: nothing may be written, not even a terminator; no dialog opens.
    char none[1] = {'x'};
    // No answer is set up for this call, so a dialog that did open would wait with nobody to close
    // it.
    EXPECT_EQ(WIN_RunInputDialog(nullptr, "c", "", "", "abc", 0, none, 0, 0), 2);
    EXPECT_EQ(none[0], 'x');

    char text[200];
    EXPECT_EQ(Ask(
                  [](QDialog* d) {
                      Edit(d)->setText(QString(120, 'p'));
                      Button(d, "Btn_Ok")->click();
                  },
                  text, sizeof text),
              1);
    // The buffer could hold 199 characters, so the limit of 80 is that of the input box itself.
    EXPECT_EQ(std::string(text), std::string(80, 'p'));
    // A multi-byte character that does not fit whole is left out.
    char four[4];
    // In UTF-8 "a" takes one byte and "ä" two, which with the terminator fills the four bytes
    // exactly, so "b" is dropped.
    EXPECT_EQ(Ask(
                  [](QDialog* d) {
                      Edit(d)->setText("aäb");
                      Button(d, "Btn_Ok")->click();
                  },
                  four, sizeof four),
              1);
    EXPECT_STREQ(four, "aä");
    // Now only two bytes are left for text. "ä" would need bytes two and three, so it is dropped
    // whole instead of being cut in half.
    char three[3];
    EXPECT_EQ(Ask(
                  [](QDialog* d) {
                      Edit(d)->setText("aä");
                      Button(d, "Btn_Ok")->click();
                  },
                  three, sizeof three),
              1);
    EXPECT_STREQ(three, "a");
}

TEST_F(InputDialogs, ASecondInputBoxWhileOneRunsIsCancelled)
{
    char text[16] = "";
    int second = -1;
    const int result = Ask(
        [&second](QDialog* d) {
            char inner[16] = "inner";
            // This call comes from inside the running dialog. It must return at once with the
            // cancel result and leave its own buffer and the outer dialog untouched.
            second = WIN_RunInputDialog(nullptr, "again", "", "", "", 0, inner, sizeof inner, 0);
            EXPECT_STREQ(inner, "inner");
            Button(d, "Btn_Ok")->click();
        },
        text, sizeof text);
    // The start value of -1 would still be here if the answer had never run.
    EXPECT_EQ(second, 2);
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(text, "start");
}

TEST_F(InputDialogs, ColourDialogReturnsAWindowsColourValue)
{
    // A Windows colour value keeps red in the lowest byte, so its hex digits read blue, green,
    // red, the reverse of the QColor arguments.
    uint32_t colour = 0x00332211;  // red 0x11, green 0x22, blue 0x33
    WhenModal<QColorDialog>([](QColorDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Trace colour");
        EXPECT_EQ(d->currentColor(), QColor(0x11, 0x22, 0x33));
        // The current colour is also placed in the first custom colour field.
        EXPECT_EQ(QColorDialog::customColor(0), QColor(0x11, 0x22, 0x33));
        d->setCurrentColor(QColor(0xAA, 0xBB, 0xCC));
        d->accept();
    });
    EXPECT_EQ(WIN_ChooseColor(nullptr, "Trace colour", &colour), 1);
    EXPECT_EQ(colour, 0x00CCBBAAu);

    WhenModal<QColorDialog>([](QColorDialog* d) { d->reject(); });
    EXPECT_EQ(WIN_ChooseColor(nullptr, "Trace colour", &colour), 0);
    // Rejecting the dialog keeps the colour chosen before.
    EXPECT_EQ(colour, 0x00CCBBAAu);
}

TEST_F(InputDialogs, FolderBrowserPreselectsTheGivenFolder)
{
    test_support::TempDir dir;
    const std::string folder = dir.file("recordings");
    std::filesystem::create_directories(folder);
    char chosen[512];
    // The buffer is both input and output: it names the folder to start in and receives the chosen
    // one.
    std::snprintf(chosen, sizeof chosen, "%s", folder.c_str());
    WhenModal<QFileDialog>([&folder](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Select folder");
        EXPECT_EQ(d->directory().absolutePath().toStdString(), folder);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(d, "accept");
    });
    EXPECT_EQ(WIN_BrowseForFolder(nullptr, "Select folder", chosen, sizeof chosen), 1);
    EXPECT_EQ(std::string(chosen), folder);

    char small[8] = "keep";
    // With size 0 there is no room for a result, so the call gives 0 without opening a dialog, and
    // no answer is set up for it.
    EXPECT_EQ(WIN_BrowseForFolder(nullptr, "Select folder", small, 0), 0);
    EXPECT_STREQ(small, "keep");
    WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(WIN_BrowseForFolder(nullptr, "Select folder", chosen, sizeof chosen), 0);
    EXPECT_EQ(std::string(chosen), folder);
}

// Without installed dialogs each function gives its own cancel result, 2 for the input box and 0
// for the other two, and leaves the caller's values alone.
TEST(InputDialogsNotInstalled, EveryQuestionIsCancelled)
{
    char text[8] = "kept";
    uint32_t colour = 5;
    EXPECT_EQ(WIN_RunInputDialog(nullptr, "c", "", "", "", 0, text, sizeof text, 0), 2);
    EXPECT_EQ(WIN_ChooseColor(nullptr, "c", &colour), 0);
    EXPECT_EQ(WIN_BrowseForFolder(nullptr, "c", text, sizeof text), 0);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(colour, 5u);
}

}  // namespace

}  // namespace input_dialog_window_test
