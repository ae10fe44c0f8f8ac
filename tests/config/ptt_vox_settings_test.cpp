// The VOX and time-signal decoder settings: harness tables for [PTT_VOX] and [DCF77], the
// defaults and the order of the keys and sections.
#include "config/ptt_vox_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace ptt_vox_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Integer;
using section_harness::SectionTable;
using test_support::TempDir;

namespace {

constexpr uint8_t kUser = CFG_USER_SECTIONS;

const SectionTable kPttVox{{
    {"PTT_VOX", "VoxSource", &UConfig.VoxSource, Integer(), Current(), kUser},
    {"PTT_VOX", "RelayLeadTime", &UConfig.RelayLeadTime, Integer(), Current(), kUser},
    {"PTT_VOX", "FollowUpTime", &UConfig.FollowUpTime, Integer(), Current(), kUser},
    {"PTT_VOX", "VoxTrigLevel", &UConfig.VoxTrigLevel, Integer(), Current(), kUser},
    // Without the key the modulators send both preamble and postamble.
    {"PTT_VOX", "DigimodePreambleFlags", &UConfig.DigimodePreambleFlags, Integer(), Constant(0),
     kUser},
}};
SECTION_HARNESS_TABLE(PttVox, kPttVox);

const SectionTable kDcf77{{
    {"DCF77", "Active", &UConfig.DCF77Active, Integer(), Current(), kUser},
    {"DCF77", "F_center", &UConfig.DCF77F_center, Double12(), Current(), kUser},
}};
SECTION_HARNESS_TABLE(Dcf77, kDcf77);

TEST(PttVoxSettings, DefaultsOrderAndTheTextWithoutKey)
{
    CFG_ClearUserConfig();
    std::strcpy(UConfig.DigiTrmCWIdent, "DE TEST");
    CFG_SetPttVoxDefaults();
    const T_UConfig& u = UConfig;
    EXPECT_EQ(u.VoxSource, 0);
    EXPECT_EQ(u.RelayLeadTime, 50);
    EXPECT_EQ(u.FollowUpTime, 500);
    EXPECT_EQ(u.VoxTrigLevel, 1024);
    EXPECT_EQ(u.DigimodePreambleFlags, 0);
    EXPECT_EQ(u.DCF77Active, 0);
    EXPECT_EQ(u.DCF77F_center, 650.0);
    EXPECT_STREQ(u.DigiTrmCWIdent, "");

    TempDir dir;
    const std::string path = dir.file("SETTINGS.INI");
    std::strcpy(UConfig.DigiTrmCWIdent, "DE TEST");
    ASSERT_EQ(1, CFG_SaveConfig(path.c_str(), kUser));
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path));
    using Keys = std::vector<std::string>;
    EXPECT_EQ(ini.ReadSectionKeys("PTT_VOX"),
              (Keys{"VoxSource", "RelayLeadTime", "FollowUpTime", "VoxTrigLevel",
                    "DigimodePreambleFlags"}));
    EXPECT_EQ(ini.ReadSectionKeys("DCF77"), (Keys{"Active", "F_center"}));
    // The identification text is reached by the script only; no section holds it.
    EXPECT_EQ(ini.ToText().find("DE TEST"), std::string::npos);
    // After the digimode channels, before the spectrum buffer and the analysers.
    const Keys all = ini.ReadSections();
    const auto vox = std::find(all.begin(), all.end(), "PTT_VOX");
    ASSERT_LE(vox + 4, all.end());
    EXPECT_EQ(Keys(vox, vox + 4), (Keys{"PTT_VOX", "DCF77", "SPECTRUM_BUFFER", "FFT_INPUT"}));
    EXPECT_LT(std::find(all.begin(), all.end(), "SOUND_THREAD"), vox);
    CFG_ClearUserConfig();
}

}  // namespace

}  // namespace ptt_vox_settings_test
