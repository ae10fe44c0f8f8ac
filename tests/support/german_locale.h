// Switches a test to a German numeric locale (decimal comma), where code that formats or
// parses numbers through the C library would go wrong.
//
// The locale comes from the machine's set-up: scripts/install-deps.sh makes de_DE.UTF-8 with
// locale-gen. Under CI (the variable CI set) a missing locale fails the test, so that the paths
// it guards never go untested unnoticed. Elsewhere, where the set-up has not run, a copy is
// compiled with localedef into a new folder of this test program's own run (never one that
// another run could have left or be writing), checked before use and removed at exit; when that
// cannot be had either, the test is skipped, naming what to install.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace test_support {

constexpr char kGermanLocale[] = "de_DE.UTF-8";

// True under CI, where a missing prerequisite of a test is a failure rather than a skip.
inline bool UnderCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

// Whether the locale folder (a LOCPATH) holds a German locale that loads whole and writes
// numbers with a decimal comma. Asked of a child program ("locale"), as this process must not
// try a folder that may be broken: glibc remembers a locale that failed to load under a folder
// for the life of the process, and its newlocale keeps the search path it built for LOCPATH.
inline bool GermanLocaleWorksIn(const std::string& folder)
{
    const std::string command = std::string("LC_ALL=") + kGermanLocale + " LOCPATH='" + folder +
                                "' locale -k decimal_point 2>&1";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return false;
    std::string said;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) said += buffer;
    const int raw = pclose(out);
    // Any warning (a category that did not load) comes before the answer and spoils it.
    return raw == 0 && said == "decimal_point=\",\"\n";
}

// Compiles the German locale with localedef into a new folder under parent and returns that
// folder (for LOCPATH) once the locale in it has been checked; "" with why set otherwise, and
// then nothing is left under parent. localedef makes its output folder first and writes the
// files only at the end, so a run that failed or was stopped leaves an empty or half-written
// folder behind: its exit status and the check decide, never the folder's existence.
inline std::string BuildGermanLocale(const std::string& parent, std::string* why)
{
    std::string folder = parent + "/telvoro-locale-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        *why = "cannot make a folder under " + parent + ": " + std::strerror(errno);
        return "";
    }
    const std::string command = std::string("localedef -i de_DE -f UTF-8 '") + folder + "/" +
                                kGermanLocale + "' >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    const int status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Exit status 1: warnings only, the locale is written.
    if ((status == 0 || status == 1) && GermanLocaleWorksIn(folder)) return folder;
    *why = "localedef could not make " + std::string(kGermanLocale) + " (exit status " +
           std::to_string(status) + (status <= 1 ? ", the locale it wrote does not load" : "") + ")";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return "";
}

// The folder of this test program's own German locale, compiled on first use and removed when
// the program ends; "" with why set when localedef could not make one.
inline const std::string& OwnGermanLocaleFolder(std::string* why)
{
    struct Folder {
        std::string path;
        std::string why;
        Folder()
        {
            std::error_code ec;
            const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
            path = BuildGermanLocale(ec ? std::string("/tmp") : temp.string(), &why);
        }
        ~Folder()
        {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    *why = folder.why;
    return folder.path;
}

// Sets LC_NUMERIC to the German locale of folder; the caller's LOCPATH is put back afterwards
// (the loaded locale stays), so that programs the test starts look for locales where they would.
inline bool SwitchNumericLocaleTo(const std::string& folder)
{
    const char* old = std::getenv("LOCPATH");
    const bool had = old != nullptr;
    const std::string saved = had ? old : "";
    setenv("LOCPATH", folder.c_str(), 1);
    const bool switched = std::setlocale(LC_NUMERIC, kGermanLocale) != nullptr;
    if (had) {
        setenv("LOCPATH", saved.c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
    return switched;
}

// Sets LC_NUMERIC to a German locale; false with why set (what is missing and how to get it)
// when none can be had.
inline bool UseGermanNumericLocale(std::string* why)
{
    if (std::setlocale(LC_NUMERIC, kGermanLocale) != nullptr) return true;
    const std::string install = std::string("the locale ") + kGermanLocale +
                                " is not installed: run scripts/install-deps.sh (it makes it with"
                                " the Debian package locales and locale-gen)";
    if (UnderCi()) {
        *why = install;
        return false;
    }
    std::string failed;
    const std::string& own = OwnGermanLocaleFolder(&failed);
    if (!own.empty() && SwitchNumericLocaleTo(own)) return true;
    *why = install + "; " + (failed.empty() ? "the locale localedef made does not load" : failed);
    return false;
}

// Puts the "C" numeric locale back (the program's own setting).
inline void RestoreNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace test_support

// Switches the running test to the German numeric locale; where there is none, the test fails
// under CI and is skipped elsewhere, saying why. Each use is paired with RestoreNumericLocale.
#define TELVORO_USE_GERMAN_NUMERIC_LOCALE()                                       \
    do {                                                                          \
        std::string german_locale_missing;                                        \
        if (!test_support::UseGermanNumericLocale(&german_locale_missing)) {      \
            if (test_support::UnderCi()) GTEST_FAIL() << german_locale_missing;   \
            GTEST_SKIP() << german_locale_missing;                                \
        }                                                                         \
    } while (false)
