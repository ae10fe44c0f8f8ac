// The GPS port number in the machine file: -1 (the sound card as the NMEA source) and the
// COM numbers survive a save and a reload; numbers out of range are held in it.
#include <gtest/gtest.h>

#include <string>

#include "config/config_store.h"
#include "config/machine_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace gps_port_setting_test {

namespace {

class GpsPortSetting : public testing::Test {
protected:
    void SetUp() override { CFG_LoadMachineDefaults(); }
    void TearDown() override { CFG_LoadMachineDefaults(); }
    test_support::TempDir dir_;
    std::string path_ = dir_.file("MCONFIG.INI");
};

TEST_F(GpsPortSetting, PortNumbersTable)
{
    const struct {
        int stored;
        int reloaded;
    } cases[] = {{-1, -1}, {0, 0}, {1, 1}, {25, 25}, {99, 99}, {-2, -1}, {100, 99}};
    for (const auto& c : cases) {
        MConfig.GpsPortNumber = c.stored;
        ASSERT_EQ(CFG_SaveConfig(path_.c_str(), CFG_MACHINE_SECTIONS), 1);
        MConfig.GpsPortNumber = 7;
        CFG_LoadConfig(path_.c_str(), CFG_MACHINE_SECTIONS);
        EXPECT_EQ(MConfig.GpsPortNumber, c.reloaded) << c.stored;
    }
}

}  // namespace

}  // namespace gps_port_setting_test
