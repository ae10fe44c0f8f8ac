// The main window under the offscreen platform: it starts with a temporary data folder, runs
// its timer through the start-up into the main loop, names its controls as designed, writes
// its files when it closes (or leaves them alone when told to exit without saving), and opens
// where and as large as it was when it closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/saved_files.h"
#include "app/start_stop_menu.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "display/waterfall_state.h"
#include "main_loop_harness.h"
#include "platform/ini_file.h"
#include "platform/instance_info.h"
#include "platform/instance_lock.h"
#include "support/alsa_config.h"
#include "support/gui_application.h"
#include "window_test_support.h"

// Rectangles read as "left,top widthxheight" in failure messages.
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.left() << "," << r.top() << " " << r.width() << "x" << r.height();
}

namespace telvoro_window_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;

TEST_F(TelvoroWindow, StartsRunsAndSavesOnClose)
{
    EXPECT_EQ(APP_DataFilesDirectory(), data_.path());
    StartWindow();
    EXPECT_EQ(window_->windowTitle(), "Telvoro");
    EXPECT_EQ(window_->Timer1->interval(), 10);
    EXPECT_EQ(window_->Timer1->timerType(), Qt::PreciseTimer);
    for (const char* name : {"Img_SpectrumPlot", "Img_FreqScale1", "Img_Waterfall", "Img_Timescale", "ProgressButton",
                             "Btn_Macro1", "Pnl_Controls", "Grp_Spectra"}) {
        EXPECT_NE(window_->findChild<QWidget*>(name), nullptr) << name;
    }
    EXPECT_FALSE(window_->Core().WaterfallImage.isNull());
    EXPECT_GT(WaterfallStates[0].Lines, 0);
    EXPECT_EQ(InstanceInfo.SplashVisible, 0);
    MConfig.HttpPortNr += 1;  // a changed machine setting: the machine file is written too
    CloseWindow();
    EXPECT_TRUE(std::filesystem::exists(File("MCONFIG.INI")));
    EXPECT_TRUE(std::filesystem::exists(File("SETTINGS.INI")));
    EXPECT_EQ(window_->findChild<QPushButton*>("Btn_Macro1")->text(), "FormClose done");
}

TEST_F(TelvoroWindow, ExitWithoutSavingLeavesTheFiles)
{
    StartWindow();
    MConfig.HttpPortNr += 1;
    CloseWindow();
    const std::string machine = test_support::ReadFile(File("MCONFIG.INI"));
    const std::string user = test_support::ReadFile(File("SETTINGS.INI"));
    window_.reset();

    SplashScreen_ResetForTest();
    APP_SetProcessArguments({"telvoro"});
    SplashScreen_Open();
    StartWindow();
    UConfig.Display[0].WaterScrollInterval = 3.25;
    window_->Core().ExitWithoutSaving = 1;
    CloseWindow();
    EXPECT_EQ(test_support::ReadFile(File("MCONFIG.INI")), machine);
    EXPECT_EQ(test_support::ReadFile(File("SETTINGS.INI")), user);
}

// The user closes the window and a file cannot be saved: a message box says which and why.
TEST_F(TelvoroWindow, AFailedSaveOnCloseIsShownInAMessageBox)
{
    StartWindow();
    SpecEventLog.AddEvent(1.7e9, 7.0e6, 0, "a note");
    std::filesystem::create_directory(File("SpecEventLog.txt"));  // a folder where the file goes
    QString shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    answer.start(20);
    CloseWindow();
    EXPECT_TRUE(shown.contains(QString::fromStdString(File("SpecEventLog.txt")))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Is a directory")) << shown.toStdString();
    EXPECT_EQ(APP_ExitStatus(), 1);
}

TEST_F(TelvoroWindow, PlaceAndSizeSurviveACloseAndANewStart)
{
    StartWindow();
    const QRect chosen(13, 9, 760, 580);  // as the user left it, on the offscreen 800 x 600 desktop
    window_->resize(chosen.size());
    window_->move(chosen.topLeft());
    QCoreApplication::processEvents();
    ASSERT_EQ(Placed(), chosen);
    CloseWindow();
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(File("SETTINGS.INI")));
    EXPECT_EQ(ini.ReadInteger("MAIN_WINDOW", "Left", 0), 13);
    EXPECT_EQ(ini.ReadInteger("MAIN_WINDOW", "Top", 0), 9);
    EXPECT_EQ(ini.ReadInteger("MAIN_WINDOW", "Width", 0), 760);
    EXPECT_EQ(ini.ReadInteger("MAIN_WINDOW", "Height", 0), 580);

    RestartWindow();
    EXPECT_EQ(Placed(), chosen);
    EXPECT_TRUE(window_->isVisible());
    CloseWindow();

    // A place off the desktop and a size larger than it (another screen, since unplugged): the
    // window comes back on the desktop, no larger than it, at least 20 pixels of it in view.
    window_.reset();
    ASSERT_TRUE(ini.LoadFromFile(File("SETTINGS.INI")));
    ini.WriteInteger("MAIN_WINDOW", "Left", 5000);
    ini.WriteInteger("MAIN_WINDOW", "Top", -400);
    ini.WriteInteger("MAIN_WINDOW", "Width", 3000);
    ini.WriteInteger("MAIN_WINDOW", "Height", 2000);
    ASSERT_TRUE(ini.SaveToFile(File("SETTINGS.INI")));
    RestartWindow();
    const QRect desktop(QPoint(InstanceInfo.DesktopLeft, InstanceInfo.DesktopTop),
                        QPoint(InstanceInfo.DesktopRight, InstanceInfo.DesktopBottom));
    const QRect placed = Placed();
    EXPECT_EQ(placed.width(), desktop.width() - 1);
    EXPECT_EQ(placed.height(), desktop.height() - 1);
    EXPECT_EQ(placed.left(), desktop.right() - 20);
    EXPECT_EQ(placed.top(), desktop.top() - 29);
    EXPECT_GE(placed.intersected(desktop).width(), 20);
    EXPECT_GE(placed.intersected(desktop).height(), 20);
    CloseWindow();
}

TEST_F(TelvoroWindow, WithoutASoundCardTheStatusLineSaysSo)
{
    test_support::ScopedAlsaConfig alsa(test_support::kAlsaDefaultMissing);
    StartWindow();
    const QPushButton* status = window_->findChild<QPushButton*>("ProgressButton");
    ASSERT_NE(status, nullptr);
    const QString expected = "no device driver present in SoundInOpen";
    ASSERT_TRUE(WaitFor([&] { return status->text() == expected; }, 20000)) << status->text().toStdString();
    // It stays in view while the main loop rotates its status texts.
    EXPECT_TRUE(WaitFor([] { return TimerCallCount > 200; }));
    EXPECT_EQ(status->text(), expected);
    CloseWindow();
}

// The status line reads "INITIALIZING..." until the main loop writes its status texts; a click on
// it acts on the text it shows: "Analyzer paused" resumes the analyser.
TEST_F(TelvoroWindow, TheStatusLineStartsInitializingAndItsClickResumesThePausedAnalyser)
{
    test_support::ScopedAlsaConfig alsa(test_support::kAlsaDefaultNull);
    window_ = std::make_unique<TTelvoro>();
    auto* status = window_->findChild<QPushButton*>("ProgressButton");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), "INITIALIZING...");
    window_->show();
    ASSERT_TRUE(WaitFor([this] { return window_->Core().InitCountdown == 0 && TimerCallCount > 30; }));
    ASSERT_TRUE(WaitFor([&] { return status->text() != "INITIALIZING..."; }, 20000));

    AnalyserPaused = 1;
    ASSERT_TRUE(WaitFor([&] { return status->text() == "Analyzer paused"; }, 30000)) << status->text().toStdString();
    QTest::mouseClick(status, Qt::LeftButton);
    EXPECT_EQ(AnalyserPaused, 0);
    EXPECT_TRUE(WaitFor([&] { return status->text() != "Analyzer paused"; }, 30000));
    CloseWindow();
}

// At the size a first start opens with, the left panel shows each of its controls whole: no two
// overlap, none reaches past the panel, the cursor read-out and the colour legend keep the height
// they are made with, and every label's text fits its width.
TEST_F(TelvoroWindow, TheLeftPanelShowsEveryControlWholeAtTheFirstStartSize)
{
    StartWindow();
    ASSERT_EQ(window_->height(), 700);  // the offscreen screen may narrow it; the height is what the panel fills
    const QWidget* panel = window_->findChild<QWidget*>("Pnl_Controls");
    ASSERT_NE(panel, nullptr);
    std::vector<const QWidget*> shown;
    for (const QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) shown.push_back(child);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        const QRect a = shown[i]->geometry();
        EXPECT_TRUE(panel->rect().contains(a)) << shown[i]->objectName().toStdString() << " " << testing::PrintToString(a);
        for (size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(a.intersects(shown[j]->geometry()))
                << shown[i]->objectName().toStdString() << " and " << shown[j]->objectName().toStdString();
        }
    }
    const QWidget* cursor = window_->findChild<QWidget*>("Mem_Cursor");
    const QWidget* legend = window_->findChild<QWidget*>("Img_ColorLegend");
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(cursor->height(), 54);
    EXPECT_TRUE(cursor->parentWidget()->rect().contains(cursor->geometry()));
    EXPECT_GE(legend->height(), 40);
    for (const char* name : {"SBR_Brightness", "SBR_Contrast"}) {
        const QWidget* bar = window_->findChild<QWidget*>(name);
        ASSERT_NE(bar, nullptr) << name;
        EXPECT_TRUE(bar->parentWidget()->rect().contains(bar->geometry())) << name;
        EXPECT_GE(bar->height(), bar->minimumSizeHint().height()) << name;
    }
    for (const QLabel* label : panel->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
            << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\"";
    }
    CloseWindow();
}

TEST_F(TelvoroWindow, SecondInstanceCaptionAndFiles)
{
    SplashScreen_ResetForTest();
    const int first = PLAT_TryLockInstance(0);
    ASSERT_GE(first, 0);
    APP_SetProcessArguments({"telvoro"});
    SplashScreen_Open();
    ASSERT_EQ(InstanceInfo.InstanceNr, 1);
    StartWindow();
    EXPECT_EQ(window_->windowTitle(), "Telvoro [2]");
    MConfig.HttpPortNr += 1;
    CloseWindow();
    EXPECT_TRUE(std::filesystem::exists(File("MCONFIG2.INI")));
    EXPECT_TRUE(std::filesystem::exists(File("SETTING2.INI")));
    PLAT_UnlockInstance(first);
}

}  // namespace

}  // namespace telvoro_window_test
