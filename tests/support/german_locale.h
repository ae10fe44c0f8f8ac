// Switches a test to a German numeric locale (decimal comma), where code that formats or
// parses numbers through the C library would go wrong. When the system has no such locale
// installed, one is compiled once into a private folder with localedef and used through
// LOCPATH, so the test runs wherever the Debian package "locales" is present.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

// Sets LC_NUMERIC to a German locale; returns false when none can be had.
inline bool UseGermanNumericLocale()
{
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) return true;
    const std::string dir = "/tmp/telvoro-test-locales";
    const std::string target = dir + "/de_DE.UTF-8";
    std::error_code ec;
    if (!std::filesystem::exists(target, ec)) {
        // Tests run in parallel: build in a folder of our own and rename it into place.
        std::filesystem::create_directories(dir, ec);
        std::string scratch = dir + "/build-XXXXXX";
        if (mkdtemp(scratch.data()) == nullptr) return false;
        const std::string built = scratch + "/de_DE.UTF-8";
        const std::string command = "localedef -i de_DE -f UTF-8 " + built + " >/dev/null 2>&1";
        (void)std::system(command.c_str());  // localedef warns (exit 1) yet builds the locale
        std::filesystem::rename(built, target, ec);
        std::filesystem::remove_all(scratch, ec);
    }
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

// Puts the "C" numeric locale back (the program's own setting).
inline void RestoreNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace test_support
