// The grammar of configured device names: numbers, kinds and the device's own name.
#include "devices/device_names.h"

#include <gtest/gtest.h>

#include <string>

#include "config/input_devices.h"

TEST(DeviceNames, ParseDeviceName)
{
    struct Case {
        const char* name;
        int32_t id;
        const char* own;
    };
    const Case cases[] = {
        {"-1 Default WAVE input", -1, "Default WAVE input"},
        {"3 Line In (USB Audio)", 3, "Line In (USB Audio)"},
        {"2- USB Audio CODEC", 0, "2- USB Audio CODEC"},  // digits followed by '-': no number
        {"A: My ASIO Driver", DEVICE_ID_ASIO, "My ASIO Driver"},
        {"my.dll", DEVICE_ID_AUDIO_IO_DLL, "my.dll"},
        {"MY.DLL", DEVICE_ID_AUDIO_IO_DLL, "MY.DLL"},
        {"/opt/plugins/libaudio.so", DEVICE_ID_AUDIO_IO_DLL, "/opt/plugins/libaudio.so"},
        {"SDR-IQ / SDR-14", DEVICE_ID_SDR_IQ, "SDR-IQ / SDR-14"},
        {"Perseus", DEVICE_ID_PERSEUS, "Perseus"},
        {"COM3", DEVICE_ID_COM_PORT, "COM3"},
        {"/dev/ttyUSB0", DEVICE_ID_COM_PORT, "/dev/ttyUSB0"},
        {"COMx", 0, "COMx"},  // no digit: an ordinary sound-card name
        {"hw:1,0", 0, "hw:1,0"},
        {"default", 0, "default"},
        {"", 0, ""},
        {"7", 7, ""},
        {"99999999999 big", INT32_MAX, "big"},
    };
    for (const Case& c : cases) {
        int32_t id = 12345;
        const std::string own = ParseDeviceName(c.name, &id);
        EXPECT_EQ(id, c.id) << c.name;
        EXPECT_EQ(own, c.own) << c.name;
    }
    int32_t id = 1;
    EXPECT_STREQ(ParseDeviceName(nullptr, &id), "");
    EXPECT_EQ(id, 0);
}

// A bare affix names no file: ".dll" is no plug-in library and "/dev/" no serial port, as the
// kind told from the name (config/input_devices) has it; such a name is an ordinary
// sound-card name.
TEST(DeviceNames, ABareAffixIsNoLibraryAndNoPort)
{
    for (const char* name : {".dll", ".DLL", ".so", "/dev/"}) {
        int32_t id = 12345;
        EXPECT_STREQ(ParseDeviceName(name, &id), name);
        EXPECT_EQ(id, 0) << name;
        EXPECT_EQ(CFG_GetInputDeviceType(name), CFG_INPUT_SOUNDCARD) << name;
    }
    for (const char* name : {"x.dll", "/dev/x"}) {
        int32_t id = 0;
        ParseDeviceName(name, &id);
        EXPECT_EQ(id, name[0] == '/' ? DEVICE_ID_COM_PORT : DEVICE_ID_AUDIO_IO_DLL) << name;
        EXPECT_EQ(CFG_GetInputDeviceType(name), name[0] == '/' ? CFG_INPUT_SERIAL_PORT : CFG_INPUT_DLL) << name;
    }
}
