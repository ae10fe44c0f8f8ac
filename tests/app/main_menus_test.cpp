// The main window's menus under the offscreen platform, used as a user uses them: a menu opens
// (its refresh runs), an item is triggered, the core's state is what the item promises. Settings
// profiles are saved under new names and loaded through the file dialogs, the first analyser is
// paused and resumed, the audio items tell a stopped sound thread, the recorder menu names its
// next file, and the hum filter's item opens its window on the first box with a hum filter.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/integrity_check.h"
#include "app/main_window_services.h"
#include "app/start_stop_menu.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/audio_io_settings.h"
#include "config/blackbox_settings.h"
#include "config/machine_config.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "display/waterfall_state.h"
#include "engine/recorder.h"
#include "engine/sound_module.h"
#include "instruments/ui/watch_window.h"
#include "media/server/ui/http_server_window.h"
#include "media/ui/stream_out_form.h"
#include "media/ui/stream_server_form.h"
#include "support/alsa_config.h"
#include "menu_test_support.h"
#include "window_test_support.h"

namespace main_menus_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;

class MainMenus : public TelvoroWindow {
protected:
    void TearDown() override
    {
        AnalyserPaused = 0;
        TelvoroWindow::TearDown();
    }
    QAction* Item(const char* name) { return window_->findChild<QAction*>(name); }
    // Opens the menu as a click on the menu bar does: its refresh runs.
    void Open(const char* menu) { app_test::OpenMenu(window_.get(), menu); }
    void Trigger(const char* menu, const char* item)
    {
        Open(menu);
        ASSERT_NE(Item(item), nullptr) << item;
        ASSERT_TRUE(Item(item)->isEnabled()) << item;
        Item(item)->trigger();
    }
    // Answers the next modal dialog of that kind from a timer, while the menu command runs.
    template <typename Dialog>
    void WhenShown(std::function<void(Dialog*)> answer)
    {
        app_test::WhenModal<Dialog>(window_.get(), std::move(answer));
    }
    // Types the name into the file dialog and accepts it; an overwrite question that follows is
    // answered with `replace` (after "No" the dialog is still open, and is cancelled).
    void ChooseFile(const std::string& name, QMessageBox::StandardButton replace = QMessageBox::No)
    {
        WhenShown<QFileDialog>([this, name, replace](QFileDialog* dialog) {
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(name));
            WhenShown<QMessageBox>([this, replace, dialog](QMessageBox* box) {
                ++questions_;
                box->button(replace)->click();
                if (replace == QMessageBox::No) QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            });
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
    }

    test_support::ScopedAlsaConfig alsa_{test_support::kAlsaDefaultNull};
    int questions_ = 0;
};

TEST_F(MainMenus, MainAnalyserPausesAndResumes)
{
    StartWindow();
    UConfig.Display[0].SpectrumActive = 1;
    AnalyserPaused = 0;
    Open("MI_StartStop");
    EXPECT_EQ(Item("Menu_MainSpectrumActive")->text(), "Spectrum Analyser  #1");
    EXPECT_TRUE(Item("Menu_MainSpectrumActive")->isChecked());

    Trigger("MI_StartStop", "Menu_MainSpectrumActive");
    EXPECT_EQ(AnalyserPaused, 1);
    EXPECT_EQ(UConfig.Display[0].SpectrumActive, 0);
    Open("MI_StartStop");
    EXPECT_EQ(Item("Menu_MainSpectrumActive")->text(), "Spectrum Analyser  #1 (PAUSED!)");
    EXPECT_FALSE(Item("Menu_MainSpectrumActive")->isChecked());

    WaterfallStates[0].StripState = 3;
    Trigger("MI_StartStop", "Menu_MainSpectrumActive");
    EXPECT_EQ(AnalyserPaused, 0);
    EXPECT_EQ(UConfig.Display[0].SpectrumActive, 1);
    EXPECT_EQ(WaterfallStates[0].StripState, 0);  // free-running again
    CloseWindow();
}

TEST_F(MainMenus, AudioItemsTellAStoppedSoundThread)
{
    StartWindow();
    Trigger("MI_StartStop", "Stop1");
    Open("MI_StartStop");
    EXPECT_EQ(Item("Menu_AudioInputActive")->text(), "Audio input temp. disabled");
    EXPECT_EQ(Item("Menu_AudioOutputActive")->text(), "Audio output temp. disabled");
    EXPECT_FALSE(Item("Menu_AudioInputActive")->isChecked());
    EXPECT_FALSE(Item("Menu_StartSoundThd")->isChecked());

    const int32_t input = UConfig.StartSoundInput;
    Trigger("MI_StartStop", "Menu_AudioInputActive");
    EXPECT_EQ(UConfig.StartSoundInput, input != 0 ? 0 : 1);
    Trigger("MI_StartStop", "Menu_AudioInputActive");
    EXPECT_EQ(UConfig.StartSoundInput, input != 0 ? 1 : 0);

    UConfig.ADC_Channels = 1;
    UConfig.ChainBothChannels = 0;
    Open("MI_StartStop");
    EXPECT_FALSE(Item("Menu_RightSpectrumActive")->isEnabled());
    UConfig.ChainBothChannels = 1;
    Open("MI_StartStop");
    EXPECT_TRUE(Item("Menu_RightSpectrumActive")->isEnabled());
    CloseWindow();
}

TEST_F(MainMenus, AProfileSavedUnderANewNameLoadsBack)
{
    StartWindow();
    const std::string profile = File("configurations/night.usr");
    std::filesystem::create_directories(File("configurations"));
    ASSERT_FALSE(std::filesystem::exists(profile));

    UConfig.Display[0].WaterTimeGrid = 3;
    UConfig.NcoFreqHz = 7050000.0;
    ChooseFile(profile);
    Trigger("MI_File", "Menu_SaveSettings");
    ASSERT_TRUE(std::filesystem::exists(profile));  // a new name is accepted
    EXPECT_EQ(questions_, 0);
    EXPECT_EQ(MConfig.RecentFiles[0], profile);

    // Saving over it asks first; "No" keeps the file as it was.
    const std::string saved = test_support::ReadFile(profile);
    UConfig.Display[0].WaterTimeGrid = 1;
    ChooseFile(profile, QMessageBox::No);
    Trigger("MI_File", "Menu_SaveSettings");
    ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
    EXPECT_EQ(questions_, 1);
    EXPECT_EQ(test_support::ReadFile(profile), saved);

    UConfig.Display[0].WaterTimeGrid = 0;
    UConfig.NcoFreqHz = 1.0;
    ChooseFile(profile);
    Trigger("MI_File", "Menu_LoadSettings");
    EXPECT_EQ(UConfig.Display[0].WaterTimeGrid, 3);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7050000.0);
    Open("MI_File");
    EXPECT_EQ(Item("MI_RecentFile0")->text().toStdString(), profile);
    EXPECT_EQ(Item("MI_RecentFile1")->text(), "");
    // Only rows that name a file are shown: no blank rows in the menu.
    EXPECT_TRUE(Item("MI_RecentFile0")->isVisible());
    for (const char* row : {"MI_RecentFile1", "MI_RecentFile2", "MI_RecentFile3"}) {
        EXPECT_FALSE(Item(row)->isVisible()) << row;
    }

    UConfig.Display[0].WaterTimeGrid = 0;
    Trigger("MI_File", "MI_RecentFile0");
    EXPECT_EQ(UConfig.Display[0].WaterTimeGrid, 3);
    Trigger("MI_File", "MI_RecentFile_DeleteHistory");
    EXPECT_STREQ(MConfig.RecentFiles[0], "");
    Open("MI_File");
    for (const char* row : {"MI_RecentFile0", "MI_RecentFile1", "MI_RecentFile2", "MI_RecentFile3"}) {
        EXPECT_FALSE(Item(row)->isVisible()) << row;
    }
    CloseWindow();
}

// "Capture screen as .." asks for the file in a dialog whose title names what is saved once.
TEST_F(MainMenus, TheCaptureDialogTitleNamesTheCaptureOnce)
{
    StartWindow();
    QString title;
    WhenShown<QFileDialog>([&title](QFileDialog* dialog) {
        title = dialog->windowTitle();
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    Trigger("MI_File", "Menu_CaptureScreenAs");
    ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
    EXPECT_EQ(title, "Save Screen Capture as File (BMP, PNG, or JPG)");
    CloseWindow();
}

TEST_F(MainMenus, RecorderMenuNamesTheNextFile)
{
    StartWindow();
    UConfig.RecorderFlags &= ~CFG_RECORDER_TRIGGERED;
    std::snprintf(UConfig.TrigRecorderFile, sizeof UConfig.TrigRecorderFile, "%s",
                  File("rec_YYYY.wav").c_str());
    Open("MI_TrigAudioRec");
    EXPECT_EQ(Item("MI_TAR_Status")->text(), "Triggered audio recorder: not enabled");
    EXPECT_FALSE(Item("MI_TAR_Status")->isEnabled());
    const std::string caption = Item("MI_TAR_StartStop")->text().toStdString();
    EXPECT_EQ(caption.rfind("Start recording \"" + data_.path() + "/rec_", 0), 0u) << caption;
    EXPECT_EQ(Item("MI_TAR_CurrFilename")->text().left(15), "Last recorded: ");
    Open("MI_File");
    EXPECT_TRUE(Item("MI_File_StartRecording")->text().startsWith("Start recording ")) << Item(
        "MI_File_StartRecording")->text().toStdString();
    CloseWindow();
}

// The watch window (numbers 3 and 4, on its two pages) and the HTTP server window (18) open by
// number as the real windows.
TEST_F(MainMenus, WatchAndHttpServerWindowsOpenByNumber)
{
    StartWindow();
    ASSERT_EQ(ShowWindowByNumber(4, APP_SHOW_RESTORE), 1);
    auto* watch = qobject_cast<TWatchForm*>(APPUI_ChildForm(CHILD_WATCH));
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(watch->isVisible());
    auto* pages = watch->findChild<QTabWidget*>("PageControl");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->currentWidget()->objectName(), "TS_Plotter");
    ASSERT_EQ(ShowWindowByNumber(3, APP_SHOW_RESTORE), 1);
    EXPECT_EQ(pages->currentWidget()->objectName(), "TS_Grid");
    EXPECT_EQ(CloseWindowByNumber(3), 1);
    EXPECT_FALSE(watch->isVisible());

    ASSERT_EQ(ShowWindowByNumber(18, APP_SHOW_RESTORE), 1);
    ASSERT_NE(HTTPSRVUI_Form(), nullptr);
    EXPECT_EQ(APPUI_ChildForm(CHILD_HTTP_SERVER), static_cast<QWidget*>(HTTPSRVUI_Form()));
    EXPECT_TRUE(HTTPSRVUI_Form()->isVisible());
    HTTPSRVUI_CloseForm();  // left open, it would move the next main window
    CloseWindow();
}

// The stream windows are made on demand through the registry (the HTTP server window's
// audio-stream button opens the server's), and the shut-down closes them for good.
TEST_F(MainMenus, StreamWindowsAreMadeOnDemandAndClosedAtShutDown)
{
    StartWindow();
    ASSERT_TRUE(APP_ChildFormHooks(CHILD_STREAM_OUTPUT).Create());
    ASSERT_NE(STREAMOUT_Form(), nullptr);
    EXPECT_EQ(APPUI_ChildForm(CHILD_STREAM_OUTPUT), static_cast<QWidget*>(STREAMOUT_Form()));
    EXPECT_TRUE(APP_ChildFormVisible(CHILD_STREAM_OUTPUT));
    ASSERT_NE(HTTPSRVUI_ShowForm(), nullptr);
    HTTPSRVUI_Form()->Btn_AudioStreamClick();
    ASSERT_NE(STREAMSRV_Form(), nullptr);
    EXPECT_TRUE(APP_ChildFormVisible(CHILD_STREAM_SERVER));
    CloseChildForms();
    EXPECT_EQ(STREAMOUT_Form(), nullptr);
    EXPECT_EQ(STREAMSRV_Form(), nullptr);
    HTTPSRVUI_CloseForm();
    CloseWindow();
}

// The File menu's stream items and the Options menu's server item open their windows; the
// output's item is checked while the stream output runs.
TEST_F(MainMenus, StreamItemsOpenTheStreamWindows)
{
    StartWindow();
    const struct {
        const char* menu;
        const char* item;
        T_ChildForm form;
    } rows[] = {{"MI_File", "MI_AudioStreamOutClient", CHILD_STREAM_OUTPUT},
                {"MI_File", "MI_AudioStreamServer", CHILD_STREAM_SERVER},
                {"MI_Options", "MI_Options_AudioServer", CHILD_STREAM_SERVER}};
    for (const auto& r : rows) {
        Open(r.menu);
        ASSERT_TRUE(Item(r.item)->isEnabled()) << r.item;
        Item(r.item)->trigger();
        EXPECT_TRUE(APP_ChildFormVisible(r.form)) << r.item;
        CloseChildForms();
        EXPECT_FALSE(APP_ChildFormExists(r.form)) << r.item;
    }
    EXPECT_EQ(Item("MI_AudioStreamOutClient")->text(), "Audio Stream Output (client) ...");
    EXPECT_EQ(Item("MI_AudioStreamServer")->text(), "Audio Stream Server             ...");
    EXPECT_EQ(Item("MI_Options_AudioServer")->text(), "Configure audio stream server ...");

    const int32_t options = UConfig.StreamOptions;
    UConfig.StreamOptions = CFG_STREAM_OUTPUT_RUNNING;
    SOUND_StreamOutputActive.store(1);
    Open("MI_File");
    EXPECT_TRUE(Item("MI_AudioStreamOutClient")->isChecked());
    SOUND_StreamOutputActive.store(0);
    Open("MI_File");
    EXPECT_FALSE(Item("MI_AudioStreamOutClient")->isChecked());
    UConfig.StreamOptions = options;
    CloseWindow();
}

TEST_F(MainMenus, HumFilterAndConfigurationItemsOpenTheirWindows)
{
    StartWindow();
    // The hum filter's window opens on the first black box whose hum filter is on.
    for (int i = 0; i < CFG_NUM_BLACKBOXES; ++i) {
        UConfig.Blackbox[i].CompType = i == 3 ? CFG_BB_HUM_FILTER : 0;
        UConfig.Blackbox[i].HumFiltFC = 50.0 + i;
    }
    Open("MI_Components");
    QAction* hum = Item("Menu_ShowHumFilterControlPanel");
    EXPECT_TRUE(hum->isEnabled());
    EXPECT_NE(hum->statusTip(), "not available in this version");
    EXPECT_FALSE(hum->isChecked());
    hum->trigger();
    QWidget* humWindow = APPUI_ChildForm(CHILD_HUM_FILTER);
    ASSERT_NE(humWindow, nullptr);
    EXPECT_TRUE(humWindow->isVisible());
    EXPECT_TRUE(humWindow->windowTitle().startsWith("Hum Filter Control - "));
    auto* nominal = humWindow->findChild<QLineEdit*>("Ed_NomHumFreq");
    ASSERT_NE(nominal, nullptr);
    EXPECT_TRUE(WaitFor([nominal] { return nominal->text() == "53.0000"; }, 5000)) << nominal->text().toStdString();
    Open("MI_Components");
    EXPECT_TRUE(hum->isChecked());
    humWindow->close();
    Open("MI_File");
    EXPECT_TRUE(Item("MI_ShowAudioPlaylist")->isEnabled());
    EXPECT_FALSE(Item("Menu_SaveReference")->isEnabled());  // no reference loaded
    // The configuration dialog exists: its items open it on their page.
    for (const auto& [menu, item] : {std::pair{"MI_File", "Menu_Directories"}, std::pair{"MI_TrigAudioRec", "MI_ConfigureTAR"}}) {
        Open(menu);
        EXPECT_TRUE(Item(item)->isEnabled()) << item;
    }
    Open("MI_File");
    Item("Menu_Directories")->trigger();
    QWidget* dialog = APPUI_ChildForm(CHILD_CONFIG_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QTabWidget*>("PC_Config")->currentWidget()->objectName(), "TS_Directories");
    CloseWindow();
}

// "Export calculated data" opens the export window on its "File Contents" tab; "Export FFT"
// keeps the tab that was shown last.
TEST_F(MainMenus, ExportItemsOpenTheExportWindow)
{
    StartWindow();
    Open("MI_File");
    ASSERT_TRUE(Item("MI_CalcExpt")->isEnabled());
    Item("MI_CalcExpt")->trigger();
    QWidget* form = APPUI_ChildForm(CHILD_EXPORT);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    auto* tabs = form->findChild<QTabWidget*>("PageControl1");
    EXPECT_EQ(tabs->currentWidget()->objectName(), "TS_FileContents");
    tabs->setCurrentIndex(2);
    Open("MI_File");
    Item("MI_FftExpt")->trigger();
    EXPECT_EQ(tabs->currentWidget()->objectName(), "TS_FftExport");
    CloseWindow();
}

TEST_F(MainMenus, AutomationItemsOpenTheirTabAndTheCommandWindowOpensByNumber)
{
    StartWindow();
    const struct {
        const char* item;
        const char* tab;
    } rows[] = {{"Menu_PeriodicActions", "TS_Periodic"}, {"Menu_ScheduledActions", "TS_Schedule"},
                {"Menu_CondActions", "TS_CondActions"}, {"Menu_ScreenCaptureOptions", "TS_ScreenCapture"}};
    for (const auto& r : rows) {
        Open("MI_File");
        ASSERT_NE(Item(r.item), nullptr) << r.item;
        EXPECT_TRUE(Item(r.item)->isEnabled()) << r.item;
        Item(r.item)->trigger();
        QWidget* form = APPUI_ChildForm(CHILD_PERIODIC_ACTIONS);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->findChild<QTabWidget*>("PC_Tabs")->currentWidget()->objectName(), r.tab) << r.item;
    }
    ASSERT_NE(APPUI_ChildForm(CHILD_COMMAND), nullptr);  // made with the main window, hidden
    EXPECT_FALSE(APPUI_ChildForm(CHILD_COMMAND)->isVisible());
    int number = 1;
    while (number <= APP_NUM_WINDOW_NUMBERS && APP_FormOfWindowNumber(number) != CHILD_COMMAND) ++number;
    ASSERT_EQ(ShowWindowByNumber(number, APP_SHOW_RESTORE), 1);
    EXPECT_TRUE(APPUI_ChildForm(CHILD_COMMAND)->isVisible());
    EXPECT_EQ(CloseWindowByNumber(number), 1);
    CloseWindow();
}

// The Options menu's "Filenames, Directories, and Stream I/O" opens the configuration dialog on
// its file names page; the View menu's "Audio file playlist" shows the play list window.
TEST_F(MainMenus, DirectoriesAndPlayListItemsOpenTheirWindows)
{
    StartWindow();
    Trigger("MI_Options", "Menu_OptionsDirectories");
    QWidget* dialog = APPUI_ChildForm(CHILD_CONFIG_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QTabWidget*>("PC_Config")->currentWidget()->objectName(), "TS_Directories");
    dialog->hide();
    Trigger("MI_View", "MI_Window_Playlist");
    QWidget* playList = APPUI_ChildForm(CHILD_PLAYLIST);
    ASSERT_NE(playList, nullptr);
    EXPECT_TRUE(playList->isVisible());
    playList->hide();
    CloseWindow();
}

}  // namespace

}  // namespace main_menus_test
