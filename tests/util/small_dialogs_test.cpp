// The small generic dialogs under the offscreen platform, answered by a timer as a user would:
// the flag check list, the list picker, the memo editor, the integer and option editors and the
// yes/no question with its "remember this answer" box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "util/small_dialogs.h"
#include "util/ui/check_list_dialog.h"
#include "util/ui/list_box_dialog.h"
#include "util/ui/memo_dialog.h"
#include "util/ui/string_edit_dialog.h"
#include "util/ui/yes_no_dialog.h"

namespace small_dialogs_test {

namespace {

// Queues an answer for the next modal dialog of the given type, then drives the real dialog calls
// through it. Each of those calls blocks until its dialog closes, so a test has to queue the
// answer first; the answer then reads or changes the widgets and ends the dialog by a button or by
// closing it. After the call returns, the test checks the result code and the caller's variable.
// Where a call is expected to return without showing a dialog, no answer is queued.
template <typename Dialog>
void WhenShown(std::function<void(Dialog*)> answer)
{
    test_support::WhenModal<Dialog>(std::move(answer));
}

// The yes/no and check list forms are shared ones that must exist before their calls work, so each
// test starts with both. The other dialogs are either built by the test itself or need no form
// beforehand.
struct SmallDialogs : testing::Test {
    void SetUp() override
    {
        YESNO_CreateForm(nullptr);
        CHKLIST_CreateForm(nullptr);
    }
    void TearDown() override
    {
        // Two tests have already removed one of these forms when this runs, so removing a form
        // twice has to be harmless.
        YESNO_RemoveForm();
        CHKLIST_RemoveForm();
        // The picker is process-wide state; resetting it lets the picker test rely on starting
        // with none installed, whatever ran before.
        LISTBOX_InstallPicker(false);
    }
};

// The empty braces fill the text with zeros and the copy stops one byte short of the array, so
// even a text that is too long stays terminated.
T_ChkListEntry Entry(int32_t mask, const char* text)
{
    T_ChkListEntry e{mask, {}};
    std::strncpy(e.Text, text, sizeof e.Text - 1);
    return e;
}

TEST_F(SmallDialogs, TheCheckListSetsAndClearsOnlyItsMasksBits)
{
    // The last entry, with mask 0 and an empty text, ends the table and gets no row, hence a count
    // of 2 below.
    const T_ChkListEntry table[] = {Entry(0x0004, "four"), Entry(0x0100, "two five six"), Entry(0, "")};
    // Bits 0 and 8 are set: the row for 0x0100 starts checked and the one for 0x0004 unchecked.
    // Checking the latter gives 0x0101 | 0x0004 = 0x0105.
    int32_t word = 0x0101;
    WhenShown<TChkListF>([](TChkListF* form) {
        EXPECT_EQ(form->Clb->count(), 2);
        EXPECT_EQ(form->Clb->item(0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(form->Clb->item(1)->checkState(), Qt::Checked);
        form->Clb->item(0)->setCheckState(Qt::Checked);
        form->Btn_OK->click();
    });
    EXPECT_TRUE(CHKLIST_EditFlags("Caption", "Label", 0, table, &word, nullptr, nullptr));
    EXPECT_EQ(word, 0x0105);  // bit 0 lies outside every mask and stays

    // With OK this would clear bit 8 and leave 0x0005; Cancel must drop the change and keep
    // 0x0105.
    WhenShown<TChkListF>([](TChkListF* form) {
        form->Clb->item(1)->setCheckState(Qt::Unchecked);
        form->Btn_Cancel->click();
    });
    EXPECT_FALSE(CHKLIST_EditFlags("Caption", "Label", 0, table, &word, nullptr, nullptr));
    EXPECT_EQ(word, 0x0105);
}

TEST_F(SmallDialogs, TheCheckListShowsAtMostThirtyThreeEntries)
{
    std::vector<T_ChkListEntry> table;
    // The remainder keeps the shift between 0 and 30, clear of the sign bit, so masks repeat from
    // entry 31 on, which has mask 1 again. Rows are counted by entry, not by distinct mask.
    for (int i = 0; i < 40; ++i) table.push_back(Entry(1 << (i % 31), ("entry " + std::to_string(i)).c_str()));
    table.push_back(Entry(0, ""));
    int32_t word = 0;
    // Stays -1 if the answer never ran, which a dialog with no rows could not be mistaken for.
    int shown = -1;
    WhenShown<TChkListF>([&shown](TChkListF* form) {
        shown = form->Clb->count();
        form->Btn_Cancel->click();
    });
    CHKLIST_EditFlags("c", "l", 0, table.data(), &word, nullptr, nullptr);
    EXPECT_EQ(shown, 33);
}

TEST_F(SmallDialogs, TheCheckListsExtraButtonCallsBackAndStaysOpen)
{
    const T_ChkListEntry table[] = {Entry(1, "one"), Entry(0, "")};
    // Static so that the callback can count without a capture; the assignment below resets it when
    // the test is repeated in one process.
    static int calls = 0;
    calls = 0;
    int32_t word = 0;
    WhenShown<TChkListF>([](TChkListF* form) {
        EXPECT_TRUE(form->Btn_Extra->isVisible());
        EXPECT_EQ(form->Btn_Extra->text(), "Defaults");
        form->Btn_Extra->click();
        EXPECT_TRUE(form->isVisible());
        form->Btn_OK->click();
    });
    EXPECT_TRUE(CHKLIST_EditFlags("c", "l", 0, table, &word, "Defaults", [](TChkListF*) { ++calls; }));
    EXPECT_EQ(calls, 1);
    // A caption without a callback shows no extra button.
    WhenShown<TChkListF>([](TChkListF* form) {
        EXPECT_FALSE(form->Btn_Extra->isVisible());
        form->Btn_Cancel->click();
    });
    CHKLIST_EditFlags("c", "l", 0, table, &word, "Defaults", nullptr);
    CHKLIST_RemoveForm();
    EXPECT_FALSE(CHKLIST_EditFlags("c", "l", 0, table, &word, nullptr, nullptr));  // no form
}

TEST_F(SmallDialogs, TheListGivesTheSelectedTextOnlyWithASelection)
{
    TListBoxForm form;
    form.ListBox1->addItems({"11025", "48000"});
    // The preset text shows whether the buffer was written: OK without a selection returns 0 and
    // must leave it alone.
    char chosen[256] = "unchanged";
    WhenShown<TListBoxForm>([](TListBoxForm* f) { f->Btn_OK->click(); });  // nothing selected
    EXPECT_EQ(LISTBOX_SelectItem(&form, "Select", "rate", 0, chosen), 0);
    EXPECT_STREQ(chosen, "unchanged");
    WhenShown<TListBoxForm>([](TListBoxForm* f) {
        f->ListBox1->setCurrentRow(1);
        f->Btn_OK->click();
    });
    EXPECT_EQ(LISTBOX_SelectItem(&form, "Select", "rate", 0, chosen), 1);
    EXPECT_STREQ(chosen, "48000");
    EXPECT_EQ(LISTBOX_SelectItem(nullptr, "Select", "rate", 0, chosen), 0);
}

TEST_F(SmallDialogs, ComponentsPickFromAListThroughTheInstalledPicker)
{
    // -1 stands for a cancelled choice because 0 is a valid row index.
    EXPECT_EQ(LISTBOX_SelectFromList("c", "", 0, {"a", "b"}, 0), -1);  // none installed: cancelled
    LISTBOX_InstallPicker(true);
    WhenShown<TListBoxForm>([](TListBoxForm* f) {
        EXPECT_EQ(f->ListBox1->currentRow(), 1);  // preselected
        f->ListBox1->setCurrentRow(2);
        f->Btn_OK->click();
    });
    EXPECT_EQ(LISTBOX_SelectFromList("c", "", 0, {"a", "b", "c"}, 1), 2);
}

TEST_F(SmallDialogs, TheMemoReturnsTheCodeOfItsButton)
{
    // The length passed is 31, one less than the array, which leaves room for the terminator.
    char text[32] = "before";
    WhenShown<TMemoForm>([](TMemoForm* f) {
        EXPECT_TRUE(f->UBtn2->isVisible());
        EXPECT_EQ(f->UBtn2->text(), "Save");
        EXPECT_FALSE(f->UBtn1->isVisible());
        f->Memo1->setPlainText("after");
        f->UBtn2->click();
    });
    EXPECT_EQ(MEMOPAD_EditText("Memo", "info", 0, nullptr, "Save", text, 31), 12);
    EXPECT_STREQ(text, "after");
    // Closing the window gives 0 and discards the edit, so the text from the first round is still
    // there for the next one.
    WhenShown<TMemoForm>([](TMemoForm* f) {
        f->Memo1->setPlainText("dropped");
        f->close();
    });
    EXPECT_EQ(MEMOPAD_EditText("Memo", "info", 0, "One", "Two", text, 31), 0);
    EXPECT_STREQ(text, "after");
    WhenShown<TMemoForm>([](TMemoForm* f) {
        EXPECT_TRUE(f->Memo1->isReadOnly());
        f->BitBtn1->click();
    });
    // Read-only stops typing but not the write-back: OK still stores the text, cut from "after" to
    // the 3 characters allowed.
    EXPECT_EQ(MEMOPAD_EditText("Memo", "info", MEMOPAD_READ_ONLY, nullptr, nullptr, text, 3), 1);
    EXPECT_STREQ(text, "aft");  // at most the maximum length
}

TEST_F(SmallDialogs, TheMemosVisibleButtonsShareTheWidth)
{
    TMemoForm form;
    // Hiding one of the four buttons before the form is shown leaves three to share the width.
    form.UBtn1->hide();
    form.resize(404, 300);
    form.show();
    // Lets the pending show and resize events arrive before the positions are read.
    QApplication::processEvents();
    // Three buttons: (404 - 4 * 4) / 3 = 129 pixels each, from x = 2 with 4-pixel gaps.
    EXPECT_EQ(form.BitBtn1->geometry().left(), 2);
    EXPECT_EQ(form.BitBtn1->width(), 129);
    EXPECT_EQ(form.BitBtn2->geometry().left(), 2 + 129 + 4);
    // The third button starts at 2 + 2 * 133 = 268 and ends at 397, inside the 404 pixels; the
    // division's remainder stays unused at the right.
    EXPECT_EQ(form.UBtn2->geometry().left(), 2 + 2 * (129 + 4));
}

TEST_F(SmallDialogs, TheIntegerEditorKeepsTheValueForATextThatIsNoInteger)
{
    struct Case {
        const char* Typed;
        int After;
    };
    // The result is 1 for "12x" too: it tells that OK was pressed, not that the number was
    // accepted. A caller sees a rejected text only by the unchanged 7.
    for (const Case& c : {Case{"12x", 7}, Case{"42", 42}, Case{"-3", -3}}) {
        int value = 7;
        WhenShown<TStringEditForm>([c](TStringEditForm* f) {
            EXPECT_EQ(f->Edit->text(), "7");
            f->Edit->setText(c.Typed);
            f->Btn_Ok->click();
        });
        EXPECT_EQ(STREDIT_EditInt("Int", "value", &value, 0), 1) << c.Typed;
        EXPECT_EQ(value, c.After) << c.Typed;
    }
    int value = 7;
    WhenShown<TStringEditForm>([](TStringEditForm* f) { f->Btn_Cancel->click(); });
    EXPECT_EQ(STREDIT_EditInt("Int", "value", &value, 0), 0);
}

TEST_F(SmallDialogs, TheOptionEditorShowsItsBoxAndGivesItBack)
{
    char text[16] = "abc";
    int option = 0;
    WhenShown<TStringEditForm>([](TStringEditForm* f) {
        EXPECT_TRUE(f->CheckBox1->isVisible());
        EXPECT_EQ(f->CheckBox1->text(), "append");
        EXPECT_FALSE(f->CheckBox1->isChecked());
        f->CheckBox1->setChecked(true);
        f->Btn_Ok->click();
    });
    EXPECT_EQ(STREDIT_EditStringWithOption("c", "l", "append", &option, text, sizeof text, 0), 1);
    EXPECT_EQ(option, 1);
    WhenShown<TStringEditForm>([](TStringEditForm* f) {
        EXPECT_FALSE(f->CheckBox1->isVisible());
        f->Btn_Ok->click();
    });
    // Without a caption the box is hidden, and the option pointer may then be null.
    EXPECT_EQ(STREDIT_EditStringWithOption("c", "l", nullptr, nullptr, text, sizeof text, 0), 1);
}

TEST_F(SmallDialogs, TheQuestionAnswersAndRemembersItsBox)
{
    struct Case {
        const char* What;
        int32_t Word;
        int32_t Mask;
        bool Tick;
        const char* Button;  // "BtnYes", "BtnNo", "BitBtn1", or null: closed
        int Result;
        int32_t WordAfter;
    };
    // With a mask, the tick sets or clears just those bits: 0x1 | 2 = 0x3, and 0x3 without 2 =
    // 0x1. With mask 0 the whole word becomes 1 or 0, so 5 turns into 0, not 4. The box is stored
    // whatever the answer, even on cancel or close.
    const Case cases[] = {
        {"no, ticked, mask 2", 0x1, 2, true, "BtnNo", YESNO_NO, 0x3},
        {"yes, unticked, mask 2", 0x3, 2, false, "BtnYes", YESNO_YES, 0x1},
        {"cancel, mask 0", 0, 0, true, "BitBtn1", YESNO_CANCEL, 1},
        {"closed", 5, 0, false, nullptr, YESNO_CANCEL, 0},
    };
    for (const Case& c : cases) {
        int32_t word = c.Word;
        WhenShown<TYesNoForm>([c](TYesNoForm* f) {
            EXPECT_EQ(f->Memo->toPlainText(), "Really?") << c.What;
            EXPECT_TRUE(f->CheckBox->isVisible()) << c.What;
            EXPECT_EQ(f->CheckBox->text(), "remember this answer") << c.What;
            f->CheckBox->setChecked(c.Tick);
            if (c.Button == nullptr) {
                f->close();
            } else {
                // Looks the button up by its Qt object name, so the names in the table must match
                // those set in the form.
                f->findChild<QPushButton*>(c.Button)->click();
            }
        });
        EXPECT_EQ(YESNO_Ask("Question", "Really?", nullptr, &word, c.Mask), c.Result) << c.What;
        EXPECT_EQ(word, c.WordAfter) << c.What;
    }
    // Without an option word the box is hidden; the form stays for the next question.
    WhenShown<TYesNoForm>([](TYesNoForm* f) {
        EXPECT_FALSE(f->CheckBox->isVisible());
        f->BtnYes->click();
    });
    EXPECT_EQ(YESNO_Ask("Question", nullptr), YESNO_YES);
    EXPECT_NE(YESNO_Form(), nullptr);
    YESNO_RemoveForm();
    // With no form to show, the question counts as cancelled, so callers never take a missing form
    // for a yes.
    EXPECT_EQ(YESNO_Ask("Question", "Really?"), YESNO_CANCEL);  // no form
}

}  // namespace

}  // namespace small_dialogs_test
