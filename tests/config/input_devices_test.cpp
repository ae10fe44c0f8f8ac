// The kind of an input device told from its name, for Linux names and for names in settings
// written on Windows.
#include "config/input_devices.h"

#include <gtest/gtest.h>

#include "config/action_settings.h"

namespace input_devices_test {

namespace {

TEST(InputDeviceType, KindFromName)
{
    const struct {
        const char* name;
        int32_t kind;
    } cases[] = {
        // receivers: exactly these names
        {"SDR-IQ / SDR-14", CFG_INPUT_SDR_IQ},
        {"sdr-iq / sdr-14", CFG_INPUT_SOUNDCARD},
        {"Perseus", CFG_INPUT_PERSEUS},
        {"PERSEUS", CFG_INPUT_SOUNDCARD},
        {"Perseus ", CFG_INPUT_SOUNDCARD},
        // plug-ins: Linux libraries, and Windows names of old settings
        {"/usr/local/lib/telvoro/extio_rtl.so", CFG_INPUT_DLL},
        {"libaudio_io.so", CFG_INPUT_DLL},
        {"ExtIO_RTL.DLL", CFG_INPUT_DLL},
        {"C:\\Programs\\in_audio.dll", CFG_INPUT_DLL},
        {"x.Dll", CFG_INPUT_DLL},
        {".dll", CFG_INPUT_SOUNDCARD},  // nothing before the extension
        {".so", CFG_INPUT_SOUNDCARD},
        {"COM3.dll", CFG_INPUT_DLL},  // the extension is tested first
        // serial ports: "COM" and a number (capitals only), or a device path
        {"COM3", CFG_INPUT_SERIAL_PORT},
        {"COM12", CFG_INPUT_SERIAL_PORT},
        {"com3", CFG_INPUT_SOUNDCARD},
        {"COM", CFG_INPUT_SOUNDCARD},
        {"/dev/ttyUSB0", CFG_INPUT_SERIAL_PORT},
        {"/dev/ttyACM1", CFG_INPUT_SERIAL_PORT},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", CFG_INPUT_SERIAL_PORT},
        {"/dev/", CFG_INPUT_SOUNDCARD},
        // streams
        {"http://stream.example.org:8000/vlf6", CFG_INPUT_STREAM},
        {"HTTP://STREAM.EXAMPLE.ORG", CFG_INPUT_STREAM},
        {"rawtcp://192.168.0.10:4000", CFG_INPUT_STREAM},
        {"tcp://localhost:1234", CFG_INPUT_STREAM},
        {"TCP://h", CFG_INPUT_STREAM},
        {"http://", CFG_INPUT_SOUNDCARD},  // the scheme alone names nothing
        {"tcp://", CFG_INPUT_SOUNDCARD},
        {"https://stream.example.org", CFG_INPUT_SOUNDCARD},
        // switched off
        {"None (off)", CFG_INPUT_NONE},
        {"none (no input)", CFG_INPUT_NONE},
        {"None (", CFG_INPUT_SOUNDCARD},
        // sound cards and the low-latency driver: ALSA names, numbered Windows names, JACK
        {"default", CFG_INPUT_SOUNDCARD},
        {"hw:CARD=PCH,DEV=0", CFG_INPUT_SOUNDCARD},
        {"plughw:1,0", CFG_INPUT_SOUNDCARD},
        {"0 Line In (Realtek High Definition Audio)", CFG_INPUT_SOUNDCARD},
        {"-1 Wave Mapper", CFG_INPUT_SOUNDCARD},
        {"A: jackd default", CFG_INPUT_SOUNDCARD},
        {"A: ASIO4ALL v2", CFG_INPUT_SOUNDCARD},
        {"", CFG_INPUT_SOUNDCARD},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CFG_GetInputDeviceType(c.name), c.kind) << '"' << c.name << '"';
    }
    EXPECT_EQ(CFG_GetInputDeviceType(nullptr), CFG_INPUT_SOUNDCARD);
}

TEST(InputDeviceType, DisplayNames)
{
    const struct {
        int32_t kind;
        const char* name;
    } cases[] = {
        {-1, "Soundcard"},          {-2, "SDR-IQ"},      {-3, "Perseus"},
        {-4, "Audio- or ExtIO-DLL"}, {-5, "Stream via TCP/IP"}, {-6, "Serial Port"},
        {-7, "Named Pipe"},         {-8, "None (off)"},  {0, "unknown(0)"},
        {-9, "unknown(-9)"},        {12345, "unknown(12345)"},
    };
    for (const auto& c : cases) EXPECT_EQ(CFG_InputDeviceTypeToString(c.kind), c.name) << c.kind;
}

TEST(InputDeviceType, IQInputsAreThePlugInAndTheReceivers)
{
    for (int32_t kind = -9; kind <= 0; ++kind) {
        const bool iq =
            kind == CFG_INPUT_DLL || kind == CFG_INPUT_PERSEUS || kind == CFG_INPUT_SDR_IQ;
        EXPECT_EQ(CFG_IsIQInputDeviceType(kind), iq) << kind;
    }
}

TEST(ImageType, Extensions)
{
    EXPECT_STREQ(CFG_ImageTypeExtension(CFG_IMAGE_BMP), "bmp");
    EXPECT_STREQ(CFG_ImageTypeExtension(CFG_IMAGE_JPG), "jpg");
    EXPECT_STREQ(CFG_ImageTypeExtension(CFG_IMAGE_PNG), "png");
    EXPECT_STREQ(CFG_ImageTypeExtension(3), "___");
    EXPECT_STREQ(CFG_ImageTypeExtension(-1), "___");
}

}  // namespace

}  // namespace input_devices_test
