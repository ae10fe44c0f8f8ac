// The help launcher starts a real program: a recording script, first on PATH as "xdg-open" and
// also reachable as "recorder", writes the arguments it received to a file, so the tests see
// exactly what a browser would get.
#include "util/help_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process_spawn.h"
#include "support/scoped_environment.h"
#include "support/test_support.h"

namespace help_launcher_test {

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// The recorders replace the browser, and the help launcher's global settings are cleared around
// each test because they would otherwise carry over into the next one.
class HelpLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(bin_);
        WriteRecorder("xdg-open", opened_);
        WriteRecorder("recorder", recorded_);
        // The script folder comes first so that "xdg-open" finds the recorder. The system folders
        // stay on the path because the script itself needs mv.
        path_ = std::make_unique<test_support::ScopedEnvironment>("PATH", bin_ + ":/usr/bin:/bin");
        HELP_BrowserCommand[0] = '\0';
        HELP_LastCommandLine[0] = '\0';
    }
    void TearDown() override
    {
        // Waiting comes first: a recorder that is still running needs its folder, which goes away
        // with the fixture.
        PLAT_WaitForAllDetachedPrograms();
        // Null arguments take back the folder and the table, so a later test can start with no
        // table set.
        HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
        HELP_BrowserCommand[0] = '\0';
        HELP_LastCommandLine[0] = '\0';
        path_.reset();
    }

    // A script that writes each argument followed by a NUL to the record file.
    void WriteRecorder(const std::string& name, const std::string& record)
    {
        const std::string script = bin_ + "/" + name;
        // The arguments go to a ".tmp" file that is renamed at the end, so the record file appears
        // only once it is complete. NUL is the separator because it is the one byte an argument
        // cannot contain, while blanks, quotes and line feeds can all occur in one.
        WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + record +
                              ".tmp'\nmv '" + record + ".tmp' '" + record + "'\n");
        ::chmod(script.c_str(), 0755);
    }

    // The arguments the recording program got; empty when it never ran.
    std::vector<std::string> Arguments(const std::string& record)
    {
        // The launcher does not wait for the program it starts, so the record can be read only
        // after all of them have ended.
        PLAT_WaitForAllDetachedPrograms();
        std::vector<std::string> args;
        if (!std::filesystem::exists(record)) return args;
        const std::string bytes = ReadFile(record);
        size_t start = 0;
        // Each NUL ends one argument, so "--new-tab", NUL, url, NUL gives two entries. An empty
        // argument would be kept as an empty string.
        for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
            args.push_back(bytes.substr(start, end - start));
        }
        return args;
    }

    // A help folder with the given name inside the temporary folder.
    std::string MakeHelpFolder(const std::string& name)
    {
        const std::string folder = dir_.file(name);
        std::filesystem::create_directories(folder);
        return folder;
    }

    // dir_ must stay the first member, since the paths below are initialised from it in order of
    // declaration.
    TempDir dir_;
    std::string bin_ = dir_.file("bin");
    std::string opened_ = dir_.file("opened.args");
    std::string recorded_ = dir_.file("recorded.args");
    std::unique_ptr<test_support::ScopedEnvironment> path_;
};

TEST_F(HelpLauncherTest, ConfiguredBrowserGetsTheFileUrlWithAnchorAsOneArgument)
{
    const std::string folder = MakeHelpFolder("my help/html");
    ASSERT_EQ(HELP_Init(nullptr, folder.c_str(), "https://example.org/help", HELP_ContextTable, 1), 1);
    // The setting is a command with its own arguments: the first word is the program, and the URL
    // is added after the rest.
    std::strcpy(HELP_BrowserCommand, "recorder --new-tab");

    EXPECT_EQ(HELP_ShowTopic(2015), 1);

    // The blank in the folder name arrives as %20, and the anchor from the topic table follows the
    // page after '#'.
    std::string url = "file://" + dir_.path() + "/my%20help/html/troubles.htm#error_history";
    EXPECT_EQ(Arguments(recorded_), (std::vector<std::string>{"--new-tab", url}));
    // Once the configured browser has started, the desktop handler must not open the page a second
    // time.
    EXPECT_FALSE(std::filesystem::exists(opened_));
    EXPECT_EQ(std::string(HELP_LastCommandLine), "recorder --new-tab \"" + url + "\"");
}

TEST_F(HelpLauncherTest, WithoutBrowserSettingTheDesktopHandlerOpensThePage)
{
    const std::string folder = MakeHelpFolder("html");
    HELP_Init(nullptr, folder.c_str(), "", HELP_ContextTable, 1);

    EXPECT_EQ(HELP_ShowTopic(100), 1);

    // This topic has no anchor, so the URL ends with the page name and has no '#'.
    EXPECT_EQ(Arguments(opened_), std::vector<std::string>{"file://" + folder + "/index.htm"});
}

TEST_F(HelpLauncherTest, QuoteAndSemicolonInTheFolderStayInsideTheOneArgument)
{
    const std::string folder = MakeHelpFolder("a\"b;c' $(touch x)");
    HELP_Init(nullptr, folder.c_str(), "", HELP_ContextTable, 1);

    EXPECT_EQ(HELP_ShowTopic(2017), 1);

    const std::vector<std::string> args = Arguments(opened_);
    // A command line split at the quote, the blank or the semicolon would give more than one
    // argument here, or none at all.
    ASSERT_EQ(args.size(), 1u);
    // The double quote arrives as it is, while the semicolon, apostrophe, blanks, dollar sign and
    // parentheses are percent-encoded.
    EXPECT_EQ(args[0], "file://" + dir_.path() + "/a\"b%3Bc%27%20%24%28touch%20x%29/troubles.htm#CAT_traffic_monitor");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("x")));
}

TEST_F(HelpLauncherTest, UnknownTopicOrNoTableStartsNothing)
{
    EXPECT_EQ(HELP_ShowTopic(100), 0);  // no table yet
    HELP_Init(nullptr, MakeHelpFolder("html").c_str(), "", HELP_ContextTable, 1);
    EXPECT_EQ(HELP_ShowTopic(4711), 0);
    // A Number of 0 marks the end row of the table, so 0 can never be found as a topic.
    EXPECT_EQ(HELP_ShowTopic(0), 0);
    EXPECT_TRUE(Arguments(opened_).empty());
    // SetUp cleared this text, so it also shows that no command line was even built.
    EXPECT_STREQ(HELP_LastCommandLine, "");
}

TEST_F(HelpLauncherTest, BrowserThatDoesNotStartFallsBackToTheDesktopHandler)
{
    HELP_Init(nullptr, MakeHelpFolder("html").c_str(), "", HELP_ContextTable, 1);
    std::strcpy(HELP_BrowserCommand, "no-such-browser-here --flag");

    // The result is still 1, because it tells whether the page was opened and not which program
    // opened it.
    EXPECT_EQ(HELP_ShowTopic(1600), 1);

    const std::vector<std::string> args = Arguments(opened_);
    ASSERT_EQ(args.size(), 1u);
    EXPECT_NE(args[0].find("/html/interpr.htm#top"), std::string::npos);
}

TEST_F(HelpLauncherTest, NoBrowserAtAllGivesZero)
{
    // The folder "empty" is never created, so neither xdg-open nor the configured command can be
    // found while this PATH is in force.
    const test_support::ScopedEnvironment emptyPath("PATH", dir_.file("empty"));
    HELP_Init(nullptr, MakeHelpFolder("html").c_str(), "", HELP_ContextTable, 1);
    EXPECT_EQ(HELP_ShowTopic(100), 0);
    std::strcpy(HELP_BrowserCommand, "no-such-browser-here");
    EXPECT_EQ(HELP_ShowTopic(100), 0);
}

TEST_F(HelpLauncherTest, MissingFolderUsesTheOnlineAddressUnchanged)
{
    // A missing local folder is not an error for HELP_Init: it returns 1 and takes the online
    // address instead, adding the final slash that page names are appended to.
    EXPECT_EQ(HELP_Init(nullptr, dir_.file("not-there").c_str(), "https://example.org/help",
                        HELP_ContextTable, 1),
              1);
    EXPECT_STREQ(HELP_GetHelpFolder(), "https://example.org/help/");

    EXPECT_EQ(HELP_ShowTopic(2010), 1);

    EXPECT_EQ(Arguments(opened_), std::vector<std::string>{"https://example.org/help/troubles.htm"});
}

// The last two digits of the page number are used, padded with a zero: 7 gives "07" and 123 gives
// "23". Numbers below 1 count as 1. "aNN.htm" and "NNguide.htm" are opened under their own names,
// without any replacement.
TEST_F(HelpLauncherTest, PageNumberReplacesNNBeforeTheDot)
{
    // The table is static so that it still exists when TearDown resets the launcher after the test
    // body has ended.
    static const T_HelpContext table[] = {
        {1, "guideNN.htm", ""}, {2, "aNN.htm", ""}, {3, "NNguide.htm", "x"}, {0, "", ""}};
    const std::string folder = MakeHelpFolder("html");
    struct Case {
        int pageNumber;
        int context;
        const char* page;
    };
    const Case cases[] = {
        {7, 1, "guide07.htm"}, {123, 1, "guide23.htm"}, {0, 1, "guide01.htm"}, {-5, 1, "guide01.htm"},
        {7, 2, "aNN.htm"},     {7, 3, "NNguide.htm#x"},
    };
    for (const Case& c : cases) {
        HELP_Init(nullptr, folder.c_str(), "", table, c.pageNumber);
        // The previous round's record must go, or it would be read again if this round opened
        // nothing.
        std::filesystem::remove(opened_);
        ASSERT_EQ(HELP_ShowTopic(c.context), 1);
        EXPECT_EQ(Arguments(opened_), std::vector<std::string>{"file://" + folder + "/" + c.page})
            << c.pageNumber << " " << c.context;
    }
}

// A drive letter gets a third slash after "file:", and backslashes become slashes. UTF-8 letters
// are kept as they are. Names that already start with http, https or file come back unchanged,
// even with a blank in them, and so does a bare name such as "abc".
TEST(HelpFileNameToUrl, Conversions)
{
    struct Case {
        const char* name;
        const char* url;
    };
    const Case cases[] = {
        {"C:\\My Help\\a+b.htm", "file:///C:/My%20Help/a%2Bb.htm"},
        {"/opt/t/x!#$%&'()*+,;=?@[]y.htm", "file:///opt/t/x%21%23%24%25%26%27%28%29%2A%2B%2C%3B%3D%3F%40%5B%5Dy.htm"},
        {"/opt/Über/ä.htm", "file:///opt/Über/ä.htm"},
        {"abc", "abc"},
        {"http://host/a b", "http://host/a b"},
        {"https://host/x", "https://host/x"},
        {"file:///x y", "file:///x y"},
    };
    for (const Case& c : cases) {
        char url[801];
        HELP_FileNameToUrl(c.name, url, sizeof url);
        EXPECT_STREQ(url, c.url) << c.name;
    }
}

TEST(HelpFileNameToUrl, LongNamesAreCutAt800AndSmallBuffersStayTerminated)
{
    // Every blank becomes the three characters "%20", so the full URL would need 8 + 3000
    // characters. The buffer holds 1200, so the cut at 800 is the function's own limit: 8
    // characters and 264 whole escapes.
    const std::string name = "/" + std::string(1000, ' ');
    char url[1200];
    HELP_FileNameToUrl(name.c_str(), url, sizeof url);
    EXPECT_EQ(std::strlen(url), 800u);
    // Five bytes leave room for four characters and the terminator.
    char tiny[5];
    HELP_FileNameToUrl("/a/b/c", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "file");
    HELP_FileNameToUrl("/a/b/c", tiny, 0);  // nothing written
}

TEST(HelpContextTable, HoldsTheProgramsTopicsUpToTheEndRow)
{
    int rows = 0;
    while (HELP_ContextTable[rows].Number > 0) ++rows;
    // Adding or removing a topic changes this count, so the number must be updated together with
    // the table.
    EXPECT_EQ(rows, 139);
    EXPECT_STREQ(HELP_ContextTable[0].Page, "index.htm");
    EXPECT_STREQ(HELP_ContextTable[rows - 1].Page, "troubles.htm");
}

}  // namespace

}  // namespace help_launcher_test
