// The plug-in hosts' windows as the main window reaches them: "Winamp plugins ..." in the
// Options menu shows the plug-in window and marks the machine settings for saving, the
// audio-I/O library window is made on demand through the window registry, and the SDR control
// panel item opens an input library's own panel.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>

#include <string>

#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/config_store.h"
#include "config/machine_config.h"
#include "devices/aio_host.h"
#include "devices/sound_device.h"
#include "devices/ui/audio_io_dll_window.h"
#include "devices/ui/winamp_plugin_window.h"
#include "menu_test_support.h"
#include "window_test_support.h"

namespace plugin_windows_test {

namespace {

using app_test::TelvoroWindow;

TEST_F(TelvoroWindow, TheWinampItemShowsThePluginWindowAndMarksTheSettingsForSaving)
{
    StartWindow();
    app_test::OpenMenu(window_.get(), "MI_Options");
    QAction* item = window_->findChild<QAction*>("MI_WA_Plugins");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Winamp plugins ...");
    ASSERT_TRUE(item->isEnabled());
    MConfigModified = 0;
    item->trigger();
    ASSERT_NE(WPH_PluginWindow(), nullptr);
    EXPECT_TRUE(WPH_PluginWindow()->isVisible());
    EXPECT_EQ(WPH_PluginWindow()->windowTitle(), "WA Plugins");
    EXPECT_EQ(MConfigModified, 1);
    // One window: a second click shows the same.
    TWPH_GUI* first = WPH_PluginWindow();
    item->trigger();
    EXPECT_EQ(WPH_PluginWindow(), first);
    CloseWindow();
}

TEST_F(TelvoroWindow, TheAudioIOLibraryWindowIsMadeOnDemand)
{
    StartWindow();
    EXPECT_EQ(APPUI_ChildForm(CHILD_AUDIO_IO_DLL), nullptr);
    ASSERT_TRUE(ShowAudioIODLLControlForm(1));
    auto* form = dynamic_cast<TAudioIODLLControlForm*>(APPUI_ChildForm(CHILD_AUDIO_IO_DLL));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(APP_ChildFormVisible(CHILD_AUDIO_IO_DLL));
    EXPECT_EQ(form->windowTitle(), "Audio-I/O-DLL Selection for Telvoro");
    // Hidden, it goes with the other windows made on demand.
    form->close();
    FreeClosedChildForms();
    EXPECT_EQ(APPUI_ChildForm(CHILD_AUDIO_IO_DLL), nullptr);
    CloseWindow();
}

// With an audio-I/O library as the input device, "SDR Control Panel (for SDR-IQ, SDR14, PERSEUS,
// or ExtIO)" in the Components menu opens that library's own panel through the sound device's
// input host; the library selection window is not what it opens.
TEST_F(TelvoroWindow, TheSdrControlPanelItemOpensTheInputLibrarysOwnPanel)
{
    const std::string library = std::string(TELVORO_BINARY_DIR) + "/tests/aio_loop.so";
    test_support::WriteFile(File("MCONFIG.INI"), "[SOUNDCARD]\nAudioInputDeviceOrDriver=" + library + "\n");
    // No sound thread: the input host is the test's alone.
    test_support::WriteFile(File("SETTINGS.INI"), "[SOUND_THREAD]\nStartSoundThread=0\n");
    StartWindow();
    ASSERT_STREQ(MConfig.AudioInputDeviceOrDriver, library.c_str());
    ASSERT_NE(SoundDev, nullptr);
    // The library as the sound device holds it once it opened the input.
    ASSERT_EQ(AIO_Host_LoadDLL(&SoundDev->InputHost, library.c_str()), 0);
    void* own = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(own, nullptr);
    auto panelCalls = reinterpret_cast<int (*)()>(dlsym(own, "aio_loop_PanelCalls"));
    ASSERT_NE(panelCalls, nullptr);

    app_test::OpenMenu(window_.get(), "MI_Components");
    QAction* item = window_->findChild<QAction*>("MI_SDR_Control");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());   // the library has a panel
    EXPECT_FALSE(item->isChecked());  // and does not report it shown
    const int before = panelCalls();
    item->trigger();
    EXPECT_EQ(panelCalls(), before + 1);
    EXPECT_EQ(APPUI_ChildForm(CHILD_AUDIO_IO_DLL), nullptr);

    AIO_Host_FreeDLL(&SoundDev->InputHost);
    dlclose(own);
    CloseWindow();
}

}  // namespace

}  // namespace plugin_windows_test
