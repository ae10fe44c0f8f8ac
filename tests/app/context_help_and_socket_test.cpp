// F1 reaches the help launcher with the context of the focused widget or its nearest parent;
// the help request itself; and the server-read callback on a real socket pair.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/help_menu.h"
#include "app/ui/context_help.h"
#include "app/window_procedure.h"
#include "platform/instance_info.h"
#include "platform/process_spawn.h"
#include "support/gui_application.h"
#include "support/scoped_environment.h"
#include "support/test_support.h"
#include "util/error_history.h"
#include "util/help_launcher.h"
#include "util/socket_module.h"

namespace context_help_and_socket_test {

namespace {

using test_support::TempDir;

// A help folder and a recording "xdg-open" first on PATH, for the life of the object.
class RecordingBrowser {
public:
    RecordingBrowser()
    {
        std::filesystem::create_directories(dir_.file("bin"));
        std::filesystem::create_directories(dir_.file("html"));
        const std::string script = dir_.file("bin/xdg-open");
        // The script writes under a temporary name and then renames the file, so the record
        // appears under its final name only when complete. printf '%s' adds no line end, which
        // lets the tests compare the whole text.
        test_support::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + record_ + ".tmp'\nmv '" + record_ +
                                            ".tmp' '" + record_ + "'\n");
        ::chmod(script.c_str(), 0755);
        // The script's folder stands first so that its xdg-open is found before an installed one;
        // the system folders remain because the script itself needs sh and mv.
        path_ = std::make_unique<test_support::ScopedEnvironment>("PATH", dir_.file("bin") + ":/usr/bin:/bin");
        HELP_BrowserCommand[0] = '\0';
        HELP_Init(nullptr, dir_.file("html").c_str(), "", HELP_ContextTable, 1);
    }
    // Waits in the body, while the folder and the changed PATH still exist: the members are
    // destroyed only after it. The help settings are global and are reset for the tests that
    // follow.
    ~RecordingBrowser()
    {
        PLAT_WaitForAllDetachedPrograms();
        HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
        HELP_LastCommandLine[0] = '\0';
    }
    // The target the browser got; empty when none started.
    std::string Opened()
    {
        // The browser runs as a detached program, so its record may not exist yet when the help
        // call returns. The record stays after reading, and the next launch replaces it: the
        // result is the latest target.
        PLAT_WaitForAllDetachedPrograms();
        return std::filesystem::exists(record_) ? test_support::ReadFile(record_) : std::string();
    }
    std::string Page(const std::string& page) const { return "file://" + dir_.file("html/" + page); }

private:
    TempDir dir_;
    // Built from dir_, so it has to be declared after it.
    std::string record_ = dir_.file("opened");
    // Held by pointer because PATH is changed only once the script has been written.
    std::unique_ptr<test_support::ScopedEnvironment> path_;
};

// Neither edit field has a context of its own. The first finds 2015 on its parent page, the second
// sits directly in the window and gets 2010; the two pages differ by the anchor, so a search that
// went straight to the window would be noticed.
TEST(ContextHelp, F1OpensThePageOfTheNearestContext)
{
    RecordingBrowser browser;
    APPUI_InstallContextHelp(true);
    QWidget window;
    window.setProperty("helpContext", 2010);
    auto* page = new QWidget(&window);
    page->setProperty("helpContext", 2015);
    auto* edit = new QLineEdit(page);
    auto* other = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(page);
    layout->addWidget(other);
    window.show();
    // A widget gets the keyboard focus only in an active window, so this has to come before
    // setFocus.
    QApplication::setActiveWindow(&window);

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(browser.Opened(), browser.Page("troubles.htm#error_history"));
    other->setFocus();
    QTest::keyClick(other, Qt::Key_F1);
    EXPECT_EQ(browser.Opened(), browser.Page("troubles.htm"));
    APPUI_InstallContextHelp(false);
}

TEST(ContextHelp, HelpRequestClearsTheBuiltInHelpAndAnswersOnlyContextRequests)
{
    RecordingBrowser browser;
    bool callHelp = true;
    EXPECT_TRUE(OnApplicationHelp(1, 1600, &callHelp));
    EXPECT_FALSE(callHelp);
    EXPECT_EQ(browser.Opened(), browser.Page("interpr.htm#top"));
    callHelp = true;
    // An unknown context is refused, yet the flag is cleared all the same, so the built-in help
    // stays off in either case.
    EXPECT_FALSE(OnApplicationHelp(1, 4711, &callHelp));  // no such context
    EXPECT_FALSE(callHelp);
    // Context 1600 is known, so it is the command 2 that is refused here. The flag's pointer may
    // be null.
    EXPECT_FALSE(OnApplicationHelp(2, 1600, nullptr));
    QWidget none;
    // A widget without the property and without a parent yields 0.
    EXPECT_EQ(APPUI_HelpContextOf(&none), 0);
}

TEST(ContextHelp, HelpMenuTopicsReachTheBrowser)
{
    RecordingBrowser browser;
    EXPECT_TRUE(APP_ShowHelpTopic(2005));
    EXPECT_EQ(browser.Opened(), browser.Page("revision.htm"));
    EXPECT_FALSE(APP_ShowHelpTopic(4711));
}

TEST(ContextHelp, HelpFolderOfTheDataFilesElseTheOnlinePages)
{
    const std::string saved = APP_DataFilesDirectory();
    TempDir data;
    APP_SetDataFilesDirectory(data.path());
    // The folder is looked for during this call, which is why it is repeated below once "html"
    // exists.
    APP_InitHelp();
    // Neither the data-files directory nor the test program's folder holds "html".
    EXPECT_STREQ(HELP_GetHelpFolder(), kOnlineHelpAddress);
    std::filesystem::create_directories(data.file("html"));
    APP_InitHelp();
    // The folder is reported with a closing slash, so that a page name can be appended directly.
    EXPECT_EQ(std::string(HELP_GetHelpFolder()), data.file("html/"));
    APP_SetDataFilesDirectory(saved);
    HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
}

class ServerRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SOCK_SEQPACKET keeps each send as one packet. On a stream socket the blocks could run
        // together and the sizes in the log would not be predictable.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair_), 0);
        WSOCK_Verbose = 1;
        // Empties the history, so that lines left by earlier tests are not counted.
        Drain();
    }
    void TearDown() override
    {
        WSOCK_Verbose = 0;
        ::close(pair_[0]);
        ::close(pair_[1]);
        Drain();
    }
    static std::vector<std::string> Drain()
    {
        std::vector<std::string> texts;
        T_ErrorHistoryEntry entry{};
        while (DEBUG_ReadErrorHistory(&entry) != 0) texts.emplace_back(entry.sz511Text);
        return texts;
    }
    void Send(const std::string& bytes) { ASSERT_EQ(::send(pair_[0], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }
    // The test sends on the first end; the second is handed to the callback.
    int pair_[2] = {-1, -1};
};

TEST_F(ServerRead, ReadsFullBlocksThenStops)
{
    // Packets keep their bounds: two full blocks, a short one, and one that must stay unread.
    Send(std::string(2048, 'a'));
    Send(std::string(2048, 'b'));
    // Shorter than a full block of 2048, which is what ends the reading.
    Send(std::string(904, 'c'));
    Send("later");
    WSOCK_AppOnServerRead(pair_[1]);
    const std::vector<std::string> lines = Drain();
    ASSERT_EQ(lines.size(), 3u);
    const std::string id = std::to_string(pair_[1]);
    // The log quotes no more than the first 80 characters, although the count gives all 2048.
    EXPECT_NE(lines[0].find("Received 2048 bytes from socket " + id + " : \"" + std::string(80, 'a') + "\""), std::string::npos);
    EXPECT_NE(lines[1].find("Received 2048 bytes from socket " + id), std::string::npos);
    EXPECT_NE(lines[2].find("Received 904 bytes from socket " + id + " : \"" + std::string(80, 'c') + "\""), std::string::npos);
    char rest[16];
    // The 5 bytes are "later", still waiting in the socket. MSG_DONTWAIT makes the test fail
    // instead of hang if the callback had taken them.
    EXPECT_EQ(::recv(pair_[1], rest, sizeof rest, MSG_DONTWAIT), 5);
}

TEST_F(ServerRead, AShortBlockShowsOnlyWhatArrived)
{
    Send("0123456789");
    WSOCK_AppOnServerRead(pair_[1]);
    const std::vector<std::string> lines = Drain();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(": \"0123456789\""), std::string::npos) << lines[0];
    // The quoted text ends at the line break, so "cd" is left out.
    Send("ab\ncd");
    WSOCK_AppOnServerRead(pair_[1]);
    EXPECT_NE(Drain().at(0).find(": \"ab\""), std::string::npos);
    // With the verbose flag off the data is received without a line in the history.
    WSOCK_Verbose = 0;
    Send("quiet");
    WSOCK_AppOnServerRead(pair_[1]);
    EXPECT_TRUE(Drain().empty());
}

}  // namespace

}  // namespace context_help_and_socket_test
