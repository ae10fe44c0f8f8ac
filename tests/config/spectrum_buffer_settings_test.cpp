// The user's spectrum-buffer settings: a harness table for [SPECTRUM_BUFFER], and the copy of
// the bin limit in the machine file's [MEMORY], which is written but never read.
#include "config/spectrum_buffer_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/machine_config.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace spectrum_buffer_settings_test {

using section_harness::Current;
using section_harness::Integer;
using section_harness::SectionTable;
using test_support::TempDir;

namespace {

constexpr uint8_t kUser = CFG_USER_SECTIONS;

const SectionTable kSpectrumBuffer{{
    {"SPECTRUM_BUFFER", "MaxSpectrumBufferFftBins", &UConfig.MaxSpectrumBufferFftBins, Integer(),
     Current(), kUser},
    {"SPECTRUM_BUFFER", "PeriodicUpdateOvw", &UConfig.PeriodicUpdateOvw, Integer(), Current(),
     kUser},
}};
SECTION_HARNESS_TABLE(SpectrumBuffer, kSpectrumBuffer);

TEST(SpectrumBufferSettings, Defaults)
{
    CFG_ClearUserConfig();
    CFG_SetSpectrumBufferDefaults();
    EXPECT_EQ(UConfig.MaxSpectrumBufferFftBins, 2048);
    EXPECT_EQ(UConfig.PeriodicUpdateOvw, 0);
    CFG_ClearUserConfig();
}

TEST(SpectrumBufferSettings, MachineFileCarriesTheBinLimitForInformationOnly)
{
    TempDir dir;
    const std::string machine = dir.file("MCONFIG.INI");
    const std::string user = dir.file("SETTINGS.INI");
    CFG_ClearUserConfig();
    UConfig.MaxSpectrumBufferFftBins = 4096;
    ASSERT_EQ(1, CFG_SaveConfig(machine.c_str(), CFG_MACHINE_SECTIONS));
    ASSERT_EQ(1, CFG_SaveConfig(user.c_str(), kUser));
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(machine));
    EXPECT_EQ(ini.ReadString("MEMORY", "MaxSpectrumBufferFftBins", ""), "4096");
    EXPECT_FALSE(ini.SectionExists("SPECTRUM_BUFFER"));
    // Between the buffer file size and the buffer file name.
    const std::vector<std::string> keys = ini.ReadSectionKeys("MEMORY");
    const auto at = std::find(keys.begin(), keys.end(), "MaxSpectrumBufferFftBins");
    ASSERT_NE(at, keys.end());
    ASSERT_NE(at, keys.begin());
    EXPECT_EQ(*(at - 1), "MaxSpectrumBufferFileSizeMB");
    ASSERT_NE(at + 1, keys.end());
    EXPECT_EQ(*(at + 1), "SpectrumBufferFileName");

    // A change in the machine file alone has no effect on either load.
    ini.WriteString("MEMORY", "MaxSpectrumBufferFftBins", "999");
    ASSERT_TRUE(ini.SaveToFile(machine));
    CFG_LoadConfig(machine.c_str(), CFG_MACHINE_SECTIONS);
    EXPECT_EQ(UConfig.MaxSpectrumBufferFftBins, 4096);
    UConfig.MaxSpectrumBufferFftBins = 0;
    CFG_LoadConfig(user.c_str(), kUser);
    EXPECT_EQ(UConfig.MaxSpectrumBufferFftBins, 4096);

    // With both kinds of sections in one file, both keys are there; the user one is read.
    ASSERT_EQ(1, CFG_SaveConfig(user.c_str(), CFG_MACHINE_SECTIONS | kUser));
    ASSERT_TRUE(ini.LoadFromFile(user));
    EXPECT_EQ(ini.ReadString("MEMORY", "MaxSpectrumBufferFftBins", ""), "4096");
    EXPECT_EQ(ini.ReadString("SPECTRUM_BUFFER", "MaxSpectrumBufferFftBins", ""), "4096");
    CFG_ClearUserConfig();
}

}  // namespace

}  // namespace spectrum_buffer_settings_test
