// The main window's "Start/Stop" and "Help" menus under the offscreen platform, used as a user
// uses them: the items and their texts, a second start that keeps the running sound thread, a
// stop and a new start, a start with a chosen time typed into the string-edit dialog, and the
// device report and about box the "Help" menu opens.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/ui/about_form.h"
#include "util/ui/string_edit_dialog.h"
#include "config/user_config.h"
#include "engine/sound_module.h"
#include "media/analysis_input_record.h"
#include "support/alsa_config.h"
#include "window_test_support.h"

namespace start_stop_and_help_menus_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;

class Menus : public TelvoroWindow {
protected:
    QAction* Item(const char* name) { return window_->findChild<QAction*>(name); }
    std::vector<std::string> Texts(const char* menu)
    {
        std::vector<std::string> texts;
        for (QAction* action : window_->findChild<QMenu*>(menu)->actions()) texts.push_back(action->text().toStdString());
        return texts;
    }
    // Answers the next modal dialog of that kind from a timer, while the menu command runs.
    template <typename Dialog>
    void WhenShown(std::function<void(Dialog*)> answer)
    {
        auto* timer = new QTimer(window_.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, answer, this] {
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                ++answered_;
                answer(dialog);
            }
        });
        timer->start();
    }
    bool ThreadRuns() { return SOUND_Thread != nullptr && !SOUND_Thread->Suspended(); }

    test_support::ScopedAlsaConfig alsa_{test_support::kAlsaDefaultNull};
    int answered_ = 0;
};

TEST_F(Menus, StartStopItemsKeepOneSoundThread)
{
    StartWindow();
    EXPECT_EQ(Texts("MI_StartStop"),
              (std::vector<std::string>{"Start Sound Thread", "Stop Sound Thread", "Start with arbitrary timestamp", "",
                                        "Spectrum Analyser  #1", "Spectrum Analyser  #2", "", "Audio Input..",
                                        "Audio Output.."}));
    ASSERT_TRUE(WaitFor([this] { return ThreadRuns(); }, 20000));
    TSoundThread* running = SOUND_Thread;

    Item("Menu_StartSoundThd")->trigger();
    EXPECT_EQ(SOUND_Thread, running);  // no second thread
    EXPECT_EQ(SOUND_InitAudioDevicesRequest.load(), 1);
    EXPECT_EQ(AnalysisArbitraryTimeStamp, 0);

    Item("Stop1")->trigger();
    EXPECT_EQ(SOUND_Thread, nullptr);

    Item("Menu_StartSoundThd")->trigger();
    ASSERT_NE(SOUND_Thread, nullptr);
    EXPECT_TRUE(SOUND_Thread->Suspended());  // the main loop resumes it
    EXPECT_TRUE(WaitFor([this] { return ThreadRuns(); }, 20000));

    WhenShown<TStringEditForm>([](TStringEditForm* form) {
        form->Edit->setText("2020-01-01 00:00:00");
        form->Btn_Ok->click();
    });
    TSoundThread* before = SOUND_Thread;
    Item("MI_StartWithArbitraryTimestamp")->trigger();
    EXPECT_EQ(answered_, 1);
    EXPECT_DOUBLE_EQ(UConfig.ManualAnalysisStartTime, 1577836800.0);
    EXPECT_EQ(AnalysisArbitraryTimeStamp, 1);
    EXPECT_EQ(SOUND_Thread, before);
    CloseWindow();
}

TEST_F(Menus, HelpItemsShowTheDeviceReportAndTheAboutBox)
{
    StartWindow();
    EXPECT_EQ(Texts("MI_Help"),
              (std::vector<std::string>{"A - Z  (keyword index)", "Help &Index", "Spectrum Displays",
                                        "Circuit Components", "Periodic Actions", "Interpreter", "Watches && Plotter",
                                        "What's new (revision history)", "", "Test Signal &Generator",
                                        "Audio Device Info", "Show last browser command", "About",
                                        "Check for &Update (via browser)"}));
    QString title, text;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    Item("MI_ASysInfo")->trigger();
    EXPECT_EQ(title, "Telvoro - Audio Device Info");
    EXPECT_TRUE(text.startsWith("Currently opened device...\n Input  device : ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromStdString("\nExecPath = " + data_.path()))) << text.toStdString();

    WhenShown<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        box->accept();
    });
    Item("MI_LastBrowserCmd")->trigger();
    EXPECT_EQ(title, "Telvoro - Last Help Browser Commandline");

    WhenShown<TAbtForm>([&](TAbtForm* form) {
        title = form->windowTitle();
        text = form->parentWidget() == window_.get() ? "owned by the main window" : "";
        form->Btn_Ok->click();
    });
    Item("About1")->trigger();
    EXPECT_EQ(title, "About...");
    EXPECT_EQ(text, "owned by the main window");
    EXPECT_EQ(answered_, 3);
    Item("MultiToneGenerator1")->trigger();  // no generator window yet
    CloseWindow();
}

}  // namespace

}  // namespace start_stop_and_help_menus_test
