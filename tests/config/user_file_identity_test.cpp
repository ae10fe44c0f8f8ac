// The files written after the built-in defaults and read back are written again byte for byte:
// every section reads what it writes, in the form it writes it, and no read default or
// correction on loading changes a default value. Both the machine file and the user file.
#include <gtest/gtest.h>

#include <string>

#include "config/config_store.h"
#include "platform/instance_info.h"
#include "startup_defaults.h"
#include "support/test_support.h"

namespace user_file_identity_test {

namespace {

// The flags of the files at start-up and exit.
constexpr uint8_t kMachineFileFlags = 1;
constexpr uint8_t kUserFileFlags = 22;

using config_test::StartUpDefaults;

void ExpectSameFiles(const std::string& first, const std::string& second)
{
    const std::string a = test_support::ReadFile(first);
    const std::string b = test_support::ReadFile(second);
    ASSERT_FALSE(a.empty());
    if (a == b) return;
    // Name the first line that differs rather than dumping two large files.
    const auto linesA = test_support::SplitLines(a);
    const auto linesB = test_support::SplitLines(b);
    size_t i = 0;
    while (i < linesA.size() && i < linesB.size() && linesA[i] == linesB[i]) ++i;
    ADD_FAILURE() << "the files differ from line " << i + 1 << ": \""
                  << (i < linesA.size() ? linesA[i] : "<end>") << "\" became \""
                  << (i < linesB.size() ? linesB[i] : "<end>") << "\"";
}

class DefaultsFileIdentity : public testing::Test {
  protected:
    void SetUp() override
    {
        savedDir_ = APP_DataFilesDirectory();
        APP_SetDataFilesDirectory(dir_.path());
        StartUpDefaults();
    }
    void TearDown() override
    {
        CFG_LoadDefaults();
        APP_SetDataFilesDirectory(savedDir_);
    }

    void SaveLoadSave(const char* name, uint8_t flags)
    {
        const std::string first = dir_.file(name);
        const std::string second = dir_.file(std::string("again_") + name);
        ASSERT_EQ(1, CFG_SaveConfig(first.c_str(), flags));
        CFG_LoadConfig(first.c_str(), flags);
        ASSERT_EQ(1, CFG_SaveConfig(second.c_str(), flags));
        ExpectSameFiles(first, second);
    }

    test_support::TempDir dir_;
    std::string savedDir_;
};

TEST_F(DefaultsFileIdentity, UserFileSavedLoadedAndSavedAgainIsTheSame)
{
    SaveLoadSave("SETTINGS.INI", kUserFileFlags);
}

TEST_F(DefaultsFileIdentity, MachineFileSavedLoadedAndSavedAgainIsTheSame)
{
    SaveLoadSave("MCONFIG.INI", kMachineFileFlags);
}

}  // namespace

}  // namespace user_file_identity_test
