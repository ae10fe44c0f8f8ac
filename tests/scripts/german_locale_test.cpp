// The German-locale fixture of the number-format tests: whatever an earlier or a concurrent run
// left where it compiles its locale (nothing, an empty folder from a localedef that failed, a
// half-written one from a localedef that was stopped, a complete one), the fixture ends with a
// working locale of its own; a localedef that fails is never taken for a locale; and under CI a
// missing locale fails the test that needs it, naming what to install.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "support/german_locale.h"
#include "support/scoped_environment.h"
#include "support/test_support.h"

namespace german_locale_test {

namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::ScopedEnvironment;
using test_support::TempDir;
using test_support::WriteFile;

std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// 2.5 as printf writes it under the locale of folder.
std::string PrintedUnder(const std::string& folder)
{
    if (!test_support::SwitchNumericLocaleTo(folder)) return "no locale";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    test_support::RestoreNumericLocale();
    return text;
}

void CopyLocale(const std::string& from, const std::string& to)
{
    fs::copy(from, to, fs::copy_options::recursive);
}

TEST(GermanLocale, LeftoversWhereItIsBuiltNeverStopAWorkingLocale)
{
    TempDir parent;
    std::string why;
    // A good locale to leave behind for the later rows (the first row builds it).
    std::string good;
    const struct {
        const char* name;
        std::function<void(const std::string&)> leave;
    } cases[] = {
        {"nothing", [](const std::string&) {}},
        {"an empty folder", [](const std::string& at) { fs::create_directories(at + "/de_DE.UTF-8"); }},
        {"a half-written folder",
         [&good](const std::string& at) {
             fs::create_directories(at + "/de_DE.UTF-8");
             const std::string ctype = ReadFile(good + "/de_DE.UTF-8/LC_CTYPE");
             WriteFile(at + "/de_DE.UTF-8/LC_CTYPE", ctype.substr(0, ctype.size() / 3));
         }},
        {"a complete folder", [&good](const std::string& at) { CopyLocale(good + "/de_DE.UTF-8", at + "/de_DE.UTF-8"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both where a run of the fixture builds (the temporary folder) and where the fixture
        // used to share its locale between runs.
        const std::string run = parent.file(std::string("run-") + std::to_string(&c - cases));
        fs::create_directories(run + "/telvoro-test-locales");
        c.leave(run);
        c.leave(run + "/telvoro-test-locales");
        const std::set<std::string> before = Entries(run);

        const std::string folder = test_support::BuildGermanLocale(run, &why);
        ASSERT_FALSE(folder.empty()) << why;
        if (good.empty()) good = folder;
        EXPECT_EQ(fs::path(folder).parent_path(), fs::path(run));
        EXPECT_EQ(before.count(fs::path(folder).filename().string()), 0U) << "a folder of its own";
        EXPECT_EQ(PrintedUnder(folder), "2,5");
        // What others left is theirs: neither used nor removed.
        std::set<std::string> after = Entries(run);
        after.erase(fs::path(folder).filename().string());
        EXPECT_EQ(after, before);
    }
}

// localedef makes its output folder before anything else and writes the locale only at the end:
// one that fails, or ends without writing everything, leaves a folder that must not be used.
TEST(GermanLocale, AFailedLocaledefIsNeverTakenForALocale)
{
    const struct {
        const char* name;
        const char* script;
        const char* says;
    } cases[] = {
        {"fails after making its folder", "mkdir -p \"$5\"; exit 4", "exit status 4"},
        {"warns and writes half a locale",
         "mkdir -p \"$5\"; printf 'x' > \"$5/LC_CTYPE\"; exit 1", "does not load"},
        {"is stopped", "mkdir -p \"$5\"; kill -KILL $$", "localedef could not make"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir bin;
        TempDir parent;
        WriteFile(bin.file("localedef"), std::string("#!/bin/bash\n") + c.script + "\n");
        chmod(bin.file("localedef").c_str(), 0755);
        const ScopedEnvironment path("PATH", bin.path() + ":/usr/bin:/bin");
        std::string why;
        EXPECT_EQ(test_support::BuildGermanLocale(parent.path(), &why), "");
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_TRUE(Entries(parent.path()).empty()) << "its folder is removed";
    }
}

void UseGermanLocale()
{
    TELVORO_USE_GERMAN_NUMERIC_LOCALE();
    test_support::RestoreNumericLocale();
}

// An empty LOCPATH hides every locale the system has.
TEST(GermanLocale, UnderCiAMissingLocaleFailsTheTestNamingWhatToInstall)
{
    TempDir empty;
    const ScopedEnvironment locales("LOCPATH", empty.path());
    const ScopedEnvironment ci("CI", "1");
    EXPECT_FATAL_FAILURE(UseGermanLocale(), "is not installed: run scripts/install-deps.sh");
    test_support::RestoreNumericLocale();
}

TEST(GermanLocale, ElsewhereAMissingLocaleIsBuiltForTheRun)
{
    TempDir empty;
    const ScopedEnvironment locales("LOCPATH", empty.path());
    const char* ci = std::getenv("CI");
    const std::string savedCi = ci != nullptr ? ci : "";
    unsetenv("CI");
    std::string why;
    const bool switched = test_support::UseGermanNumericLocale(&why);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    test_support::RestoreNumericLocale();
    if (ci != nullptr) setenv("CI", savedCi.c_str(), 1);
    ASSERT_TRUE(switched) << why;
    EXPECT_STREQ(text, "2,5");
    EXPECT_EQ(std::string(std::getenv("LOCPATH")), empty.path()) << "the caller's LOCPATH is kept";
}

}  // namespace

}  // namespace german_locale_test
