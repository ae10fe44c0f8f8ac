// The string-edit dialog and the about box under the offscreen platform, answered by a timer as
// a user would answer them: what they show, how wide the editor grows for long texts, what OK
// and Cancel give back, and that a second about box is never opened over the first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/string_edit.h"
#include "app/ui/about_form.h"
#include "util/ui/string_edit_dialog.h"
#include "platform/instance_info.h"
#include "support/gui_application.h"
#include "support/test_support.h"

namespace small_dialogs_test {

namespace {

// Runs `answer` on the modal dialog once it is shown (from a timer: exec() blocks the test).
template <typename Dialog>
void AnswerModal(std::function<void(Dialog*)> answer, bool* answered)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, answered] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            *answered = true;
            answer(dialog);
        }
    });
    timer->start();
}

TEST(StringEditDialog, ShowsTheTextAndGivesBackWhatWasConfirmed)
{
    struct Case {
        const char* what;
        int maxLength;
        const char* before;
        const char* typed;  // null: leave the text as shown
        bool ok;
        int result;
        const char* after;
        int width;  // 0: the layout decides
    };
    const std::vector<Case> cases = {
        {"start time confirmed", 39, "2023-11-14 22:13:20", "2020-01-01 00:00:00", true, 1, "2020-01-01 00:00:00",
         8 * 39 + 16},
        {"cancelled", 39, "2023-11-14 22:13:20", "1999-01-01 00:00:00", false, 0, "2023-11-14 22:13:20", 8 * 39 + 16},
        {"long text, width capped", 100, "abc", nullptr, true, 1, "abc", 620},
        {"too long, cut to the room", 8, "", "123456789", true, 1, "1234567", 0},
        {"short field", 12, "x", "", true, 1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char text[128];
        std::snprintf(text, sizeof text, "%s", c.before);
        bool answered = false;
        QString shownCaption, shownLabel, shownText;
        int shownWidth = 0;
        bool helpEnabled = true;
        bool checkBoxVisible = true;
        AnswerModal<TStringEditForm>(
            [&](TStringEditForm* form) {
                shownCaption = form->windowTitle();
                shownLabel = form->Label->text();
                shownText = form->Edit->text();
                shownWidth = form->width();
                helpEnabled = form->Btn_Help->isEnabled();
                checkBoxVisible = form->CheckBox1->isVisible();
                if (c.typed != nullptr) {
                    form->Edit->selectAll();
                    form->Edit->insert(c.typed);  // as typed: the field's length limit applies
                }
                (c.ok ? form->Btn_Ok : form->Btn_Cancel)->click();
            },
            &answered);
        const int result = STREDIT_ShowDialog("Start processing with arbitrary date & time",
                                              "Enter start time (YYYY-MM-DD hh:mm:ss)", text, c.maxLength, 0);
        ASSERT_TRUE(answered);
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(text, c.after);
        EXPECT_EQ(shownCaption, "Start processing with arbitrary date & time");
        EXPECT_EQ(shownLabel, "Enter start time (YYYY-MM-DD hh:mm:ss)");
        EXPECT_EQ(shownText, c.before);
        if (c.width > 0) {
            EXPECT_EQ(shownWidth, c.width);
        }
        EXPECT_FALSE(helpEnabled);  // help context 0
        EXPECT_FALSE(checkBoxVisible);
    }
}

TEST(StringEditDialog, HelpButtonWithAContextAndTheEntryPoint)
{
    bool answered = false;
    bool helpEnabled = false;
    QString helpCaption;
    AnswerModal<TStringEditForm>(
        [&](TStringEditForm* form) {
            helpEnabled = form->Btn_Help->isEnabled();
            helpCaption = form->Btn_Help->text();
            form->Btn_Help->click();  // no help pages yet: nothing opens, the dialog stays
            form->Edit->setText("edited");
            form->Btn_Ok->click();
        },
        &answered);
    // Through the entry point the commands call, once the window layer installed the dialog.
    STREDIT_SetDialog(STREDIT_ShowDialog);
    char text[16] = "before";
    EXPECT_EQ(STREDIT_EditString("Caption", "Label", text, sizeof text, 105), 1);
    STREDIT_SetDialog(nullptr);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(helpEnabled);
    EXPECT_EQ(helpCaption, "&Hilfe");
    EXPECT_STREQ(text, "edited");
    EXPECT_EQ(STREDIT_EditString("Caption", "Label", text, sizeof text, 0), 0);  // no dialog: cancelled
}

TEST(AboutBox, ShowsBuildDateAndFoldersAndOpensOnce)
{
    const std::string saved = APP_DataFilesDirectory();
    APP_SetDataFilesDirectory("/srv/telvoro data");
    bool answered = false;
    QString caption, compiled, paths, info;
    int boxesAfterSecondCall = 0;
    AnswerModal<TAbtForm>(
        [&](TAbtForm* form) {
            caption = form->windowTitle();
            compiled = form->Lab_Compiled->text();
            paths = form->MemoPaths->toPlainText();
            info = form->Mem_Info->toPlainText();
            ABOUT_ShowModal(nullptr);  // a second about box: none while this one is shown
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (qobject_cast<TAbtForm*>(top) != nullptr && top->isVisible()) ++boxesAfterSecondCall;
            }
            form->Btn_Ok->click();
        },
        &answered);
    ABOUT_ShowModal(nullptr);
    APP_SetDataFilesDirectory(saved);
    ASSERT_TRUE(answered);
    EXPECT_EQ(caption, "About...");
    EXPECT_THAT(compiled.toStdString(), testing::MatchesRegex(test_support::kCompileDatePattern));
    EXPECT_EQ(paths, "Exec: " + QCoreApplication::applicationFilePath() + "\nData: /srv/telvoro data");
    EXPECT_TRUE(info.contains("Telvoro")) << info.toStdString();
    EXPECT_EQ(boxesAfterSecondCall, 1);
}

}  // namespace

}  // namespace small_dialogs_test
