// The plug-in hosts' windows as the main window reaches them: "Winamp plugins ..." in the
// Options menu shows the plug-in window and marks the machine settings for saving, and the
// audio-I/O library window is made on demand through the window registry.
#include <gtest/gtest.h>

#include <QAction>

#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/config_store.h"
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

}  // namespace

}  // namespace plugin_windows_test
