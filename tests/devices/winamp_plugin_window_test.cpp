// The Winamp plug-in window, offscreen: one line per plug-in found, in the table's order, with
// its name and first extension list, checked when allowed; a click on a check mark allows or
// forbids the plug-in of that line and nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <string>

#include "config/winamp_plugins.h"
#include "devices/ui/winamp_plugin_window.h"
#include "devices/winamp_host.h"
#include "devices/help_button_probe.h"
#include "support/gui_application.h"
#include "support/winamp_host_reset.h"

namespace winamp_plugin_window_test {

namespace {

namespace fs = std::filesystem;

const fs::path kBuilt = fs::path(TELVORO_BINARY_DIR) / "tests" / "winamp_plugins";

TEST(WinampPluginLine, NamesAreCutAt40AndPaddedTo20WithABlankBeforeTheExtensions)
{
    struct Case {
        const char* name;
        QString line;
    };
    const std::string long45(45, 'n');
    const Case cases[] = {
        {"in_mp3.so", "in_mp3.so           MP3;MP2"},
        {"in_name_of_exactly20", "in_name_of_exactly20 MP3;MP2"},
        {long45.c_str(), QString(40, 'n') + " MP3;MP2"},
    };
    for (const Case& c : cases) EXPECT_EQ(WPH_PluginLine(c.name, "MP3;MP2"), c.line) << c.name;
}

class WinampPluginWindow : public testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::path(testing::TempDir()) / ("wph_window_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* name : {"in_mp3.so", "in_tone.so"}) fs::copy_file(kBuilt / "in_tone.so", folder / name);
        WPH_SetEnabledPlugins("in_tone.so");
        ASSERT_EQ(WPH_ScanPluginsIn(folder.string()), 0);
    }
    void TearDown() override
    {
        test_support::ResetWinampHost();
        fs::remove_all(folder);
    }
    static T_WPH_Plugin& Entry(int i) { return WPH_Plugins.Entries[i]; }
    fs::path folder;
};

TEST_F(WinampPluginWindow, ListsTheTableAndACheckClickAllowsThatPlugin)
{
    TWPH_GUI window;
    window.show();
    EXPECT_EQ(window.windowTitle(), "WA Plugins");
    ASSERT_EQ(window.PageControl->count(), 3);
    EXPECT_EQ(window.PageControl->tabText(0), "Input plugins");
    QListWidget* list = window.CLB_InputPlugins;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(window.CLB_OutputPlugins->count(), 0);
    EXPECT_EQ(window.CLB_DSP_Plugins->count(), 0);
    for (int i = 0; i < 2; ++i) {
        const T_WPH_Plugin& e = Entry(i);
        EXPECT_EQ(list->item(i)->text(), WPH_PluginLine(e.DllName, "TON;MP3"));
        EXPECT_EQ(list->item(i)->checkState() == Qt::Checked, e.Enabled != 0) << e.DllName;
        EXPECT_EQ(e.Enabled != 0, std::string(e.DllName) == "in_tone.so");
    }
    // Filling the list changed no flag; a click on a check mark changes that line's.
    const int mp3 = std::string(Entry(0).DllName) == "in_mp3.so" ? 0 : 1;
    ASSERT_EQ(Entry(mp3).Enabled, 0);
    QListWidgetItem* item = list->item(mp3);
    const QRect box = list->visualItemRect(item);
    // The check box sits at the start of the line.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    EXPECT_EQ(Entry(mp3).Enabled, 1);
    EXPECT_EQ(Entry(1 - mp3).Enabled, 1);
    item->setCheckState(Qt::Unchecked);
    EXPECT_EQ(Entry(mp3).Enabled, 0);
    EXPECT_EQ(Entry(1 - mp3).Enabled, 1);
    // The allowed list follows the flags when the configuration is saved.
    item->setCheckState(Qt::Checked);
    const std::string saved = WPH_GetEnabledPlugins();
    EXPECT_NE(saved.find("in_mp3.so"), std::string::npos) << saved;
    EXPECT_NE(saved.find("in_tone.so"), std::string::npos) << saved;
}

// The buttons below the lists: Help opens the plug-ins' help page, Configure does nothing (no
// plug-in is configured from here), Close closes the window.
TEST_F(WinampPluginWindow, HelpOpensItsPageConfigureNothingAndCloseClosesTheWindow)
{
    TWPH_GUI window;
    window.show();
    test_support::HelpButtonProbe help;
    EXPECT_NE(help.Click(window.Btn_Help).find("waplugin.htm"), std::string::npos);
    const int enabled[2] = {Entry(0).Enabled, Entry(1).Enabled};
    EXPECT_EQ(help.Click(window.Btn_Configure), "");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(Entry(0).Enabled, enabled[0]);
    EXPECT_EQ(Entry(1).Enabled, enabled[1]);
    QTest::mouseClick(window.Btn_Close, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace

}  // namespace winamp_plugin_window_test
