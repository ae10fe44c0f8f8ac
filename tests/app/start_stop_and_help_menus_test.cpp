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

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/about_form.h"
#include "util/ui/string_edit_dialog.h"
#include "config/user_config.h"
#include "config/machine_config.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "media/analysis_input_record.h"
#include "support/alsa_config.h"
#include "menu_test_support.h"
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

namespace start_stop_and_help_menus_test {

namespace {

// The "Audio input" item of the Start/Stop menu as the user sees it when the menu opens, with the
// generator on: its check mark and caption follow whether the input component is active: on with
// a sound card that delivers, off while a card that failed leaves the generator alone to feed the
// chain, off when the card fails while running, and off when the item switches the input off.
class InputItem : public app_test::TelvoroWindow {
protected:
    void TearDown() override
    {
        UConfig.StartSignalGenerator = generator_;
        UConfig.StartSoundInput = input_;
        TelvoroWindow::TearDown();
    }
    void Start()
    {
        StartWindow();
        UConfig.StartSignalGenerator = 1;
        UConfig.StartSoundInput = 1;
    }
    QAction* Item(const char* name) { return window_->findChild<QAction*>(name); }
    // Opens the menu until the item reads the caption (the sound thread needs a moment to find
    // out); false when it never does.
    bool Shows(const std::string& caption, bool checked)
    {
        return app_test::WaitFor(
            [&] {
                app_test::OpenMenu(window_.get(), "MI_StartStop");
                QAction* item = Item("Menu_AudioInputActive");
                return item->text().toStdString() == caption && item->isChecked() == checked;
            },
            20000);
    }
    std::string Shown() { return Item("Menu_AudioInputActive")->text().toStdString(); }

    const int32_t generator_ = UConfig.StartSignalGenerator;
    const int32_t input_ = UConfig.StartSoundInput;
};

class InputItemWorkingCard : public InputItem {
protected:
    test_support::ScopedAlsaConfig alsa_{test_support::kAlsaDefaultNull};
};

class InputItemMissingCard : public InputItem {
protected:
    test_support::ScopedAlsaConfig alsa_{test_support::kAlsaDefaultMissing};
};

TEST_F(InputItemWorkingCard, IsCheckedWhileTheCardDeliversAndNotOnceItFails)
{
    Start();
    EXPECT_TRUE(Shows("Audio input: from ADC, active", true)) << Shown();
    // The card goes away: the devices are opened again and the input's one fails.
    const std::string device = MConfig.AudioInputDeviceOrDriver;
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "%s", "hw:97,0");
    Item("Menu_StartSoundThd")->trigger();
    EXPECT_TRUE(Shows("Audio input: from ADC, waiting for something", false)) << Shown();
    CloseWindow();
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "%s", device.c_str());
}

TEST_F(InputItemMissingCard, IsNotCheckedWhileTheGeneratorAloneFeedsTheChain)
{
    Start();
    ASSERT_TRUE(app_test::WaitFor([] { return SOUND_IsThreadRunning(); }, 20000));
    EXPECT_TRUE(Shows("Audio input: from ADC, waiting for something", false)) << Shown();
    Item("Menu_AudioInputActive")->trigger();  // the input off
    EXPECT_TRUE(Shows("Audio input: from ADC, switched off", false)) << Shown();
    Item("Menu_AudioInputActive")->trigger();  // on again: the card is still missing
    EXPECT_TRUE(Shows("Audio input: from ADC, waiting for something", false)) << Shown();
    CloseWindow();
}

}  // namespace

}  // namespace start_stop_and_help_menus_test
