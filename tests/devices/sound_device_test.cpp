// The sound-card device object: ring sizes, finding a configured name among the sound cards,
// and opening and closing on ALSA PCMs of the test's own configuration.
#include "devices/sound_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/device_names.h"
#include "devices/serial_audio_test_support.h"
#include "dsp/audio_error_codes.h"
#include "dsp/chunk_info.h"
#include "support/alsa_config.h"
#include "util/memory.h"

namespace sound_device_test {

namespace {

using test_support::AlsaFilePcm;
using test_support::AlsaTestPluginPcm;
using test_support::kAlsaDefaultMissing;
using test_support::kAlsaDefaultNull;
using test_support::ScopedAlsaConfig;

TEST(SoundRingSize, FollowsTheChunkAndTheRate)
{
    struct Case {
        bool input;
        int frames;
        unsigned rate;
        int frameBytes;
        int count;
        int size;
    };
    const Case cases[] = {
        // (4096 + 4800) x 2 x 4 = 71,168 bytes: four buffers, grown from 1,024 bytes to 32,768.
        {true, 4096, 48000, 4, 4, 32768},
        // 4 x 8192 x 2 x 2 ... a short chunk at a low rate: (64 + 800) x 2 x 2 = 3,456 bytes,
        // first size 1,024 (the minimum), four buffers of 864 bytes: 256 frames x 2 = 512 -> 1,024.
        {true, 64, 8000, 2, 4, 1024},
        // A long chunk: (65536 + 4800) x 2 x 8 = 1,125,376; 65,536-byte first size, 18 -> 16
        // buffers; the size doubles from 2,048 up to the 32,768-byte ceiling.
        {true, 65536, 48000, 8, 16, 32768},
        // Output: 71,168 / 4 = 17,792; 4 + 1 = 5 buffers of 14,234 -> 64 frames x 4 = 256
        // doubled to 16,384.
        {false, 4096, 48000, 4, 5, 16384},
        {false, 65536, 48000, 8, 16, 65536},
    };
    for (const Case& c : cases) {
        int count = 0;
        int size = 0;
        SOUND_RingSize(c.input, c.frames, c.rate, c.frameBytes, &count, &size);
        EXPECT_EQ(count, c.count) << c.input << " " << c.frames;
        EXPECT_EQ(size, c.size) << c.input << " " << c.frames;
    }
}

TEST(DeviceNameLookup, FindsTheConfiguredDevice)
{
    const std::vector<std::string> devices = {
        "default", "Line (High Definition Audio Dev", "USB Audio CODEC", "hw:CARD=USB,DEV=0", "USB Audio CODEC",
        "Mic (USB Audio)",
    };
    struct Case {
        const char* name;
        bool input;
        int32_t id;
    };
    const Case cases[] = {
        {"default", true, 0},
        {"0 default", false, 0},
        // Two devices of one name: the number decides; without one, the last of them wins.
        {"4 USB Audio CODEC", true, 4},
        {"2 USB Audio CODEC", true, 2},
        {"USB Audio CODEC", true, 4},
        {"USB Audio CODEC", false, 4},
        // A name the system cut short matches through its unclosed parenthesis, as a best bet.
        {"High Definition Audio Device", true, 1},
        {"High Definition Audio Device", false, -1},
        // The text in parentheses names the device.
        {"USB Audio", true, 5},
        {"hw:CARD=USB,DEV=0", false, 3},
        {"nothing like it", true, -1},
        {"http://127.0.0.1:8000/stream", true, DEVICE_ID_NETWORK_STREAM},
        {"http://127.0.0.1:8000/stream", false, -1},
        {"A: My ASIO Driver", true, DEVICE_ID_ASIO},
        {"my.dll", false, DEVICE_ID_AUDIO_IO_DLL},
        {"Perseus", true, DEVICE_ID_PERSEUS},
        {"SDR-IQ / SDR-14", true, DEVICE_ID_SDR_IQ},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceNameToDeviceID(c.name, devices, c.input), c.id) << c.name << (c.input ? " in" : " out");
    }
}

void ExpectText(const char* text, const char* part)
{
    if (part[0] == '\0') {
        EXPECT_STREQ(text, "");
    } else {
        EXPECT_NE(std::string(text).find(part), std::string::npos) << text;
    }
}

class SoundDevice : public testing::Test {
protected:
    void SetUp() override { UTL_Init(); }
    test_support::TempDir dir;
};

TEST_F(SoundDevice, ProbeWithoutBuffersOpensAndClosesAgain)
{
    ScopedAlsaConfig alsa(kAlsaDefaultNull);
    CSound sound;
    EXPECT_EQ(sound.InOpen("-1 Default", "", "", "", 48000, 16, 2, 0, 0, 0), 0);
    EXPECT_FALSE(sound.IsInputOpen());
    EXPECT_STREQ(sound.GetInputDeviceName(), "-1 default (wave-In)");
    EXPECT_EQ(sound.OutOpen("default", "", "", 48000, 16, 2, 0, 0), 0);
    EXPECT_FALSE(sound.IsOutputOpen());
}

TEST_F(SoundDevice, OpenSidesReportTheirFormatAndRing)
{
    ScopedAlsaConfig alsa(AlsaFilePcm("card", "", ""));
    CSound sound;
    ASSERT_EQ(sound.InOpen("card", "", "", "", 48000, 16, 2, 4096, 0, 0), 0) << sound.InputErrorText;
    EXPECT_TRUE(sound.IsInputOpen());
    EXPECT_STREQ(sound.GetInputDeviceName(), "0 card (wave-In)");
    EXPECT_EQ(sound.GetInputSampleRate(), 48000);
    EXPECT_EQ(sound.GetNumInputBuffers(), 4);
    EXPECT_EQ(sound.GetInputBufferSize(), 8192);
    T_SoundFormat format{};
    EXPECT_TRUE(sound.GetInputFormat(&format));
    EXPECT_EQ(format.Channels, 2);
    EXPECT_EQ(format.SampleRate, 48000);
    EXPECT_EQ(format.BitsPerSample, 16);
    EXPECT_FALSE(sound.GetInputFormat(nullptr));
    ASSERT_EQ(sound.OutOpen("card", "", "", 44100, 24, 1, 4096, 0), 0) << sound.OutputErrorText;
    EXPECT_TRUE(sound.IsOutputOpen());
    EXPECT_EQ(sound.GetOutputSampleRate(), 44100);
    EXPECT_STREQ(sound.GetOutputDeviceName(), "card");
    sound.InClose();
    sound.OutClose();
    EXPECT_FALSE(sound.IsInputOpen());
    EXPECT_FALSE(sound.IsOutputOpen());
}

TEST_F(SoundDevice, ChannelMaskWidensToTheChannelCount)
{
    ScopedAlsaConfig alsa(AlsaFilePcm("card", "", ""));
    CSound sound;
    ASSERT_EQ(sound.InOpen("card", "", "", "", 48000, 16, 4, 1024, 0, 0), 0);
    EXPECT_EQ(sound.InputChannelMask, 0xFu);
    sound.SetInputChannelMask(0x30);
    ASSERT_EQ(sound.InOpen("card", "", "", "", 48000, 16, 2, 1024, 0, 0), 0);
    EXPECT_EQ(sound.InputChannelMask, 0x30u);  // two channels chosen: kept
}

TEST_F(SoundDevice, FailuresLeaveTheSideClosedWithCodeAndText)
{
    ScopedAlsaConfig alsa(std::string(kAlsaDefaultMissing) + AlsaTestPluginPcm("fixed", "rate 48000"));
    struct Case {
        const char* name;
        bool input;
        int code;
        const char* text;  // the error text holds this ("" : the code alone tells it)
    };
    const Case cases[] = {
        {"-1 Default WAVE input", true, MMSYSERR_NODRIVER, ""},
        {"telvoro_no_such_pcm", true, MMSYSERR_NODRIVER, ""},
        {"telvoro_no_such_pcm", false, MMSYSERR_NODRIVER, ""},
        {"A: telvoro", true, 2132, "telvoro"},
        {"A: telvoro", false, 2132, "telvoro"},
        {"COM300", true, 2101, "Invalid COM port number (300)"},
        {"plugin.dll", true, 2120, "Failed to load plugin.dll"},
        {"plugin.dll", false, 2115, "Couldn't load AUDIO_IO DLL"},
        // A format the card cannot do even through the converter: 8 channels of 20 bits.
        {"fixed", true, MMSYSERR_INVALPARAM, ""},
    };
    for (const Case& c : cases) {
        CSound sound;
        const int bits = std::string(c.name) == "fixed" ? 20 : 16;
        if (c.input) {
            EXPECT_EQ(sound.InOpen(c.name, "", "", "", 48000, bits, 2, 1024, 0, 0), c.code) << c.name;
            EXPECT_EQ(sound.InputErrorCode, c.code) << c.name;
            ExpectText(sound.InputErrorText, c.text);
            EXPECT_FALSE(sound.IsInputOpen());
        } else {
            EXPECT_EQ(sound.OutOpen(c.name, "", "", 48000, bits, 2, 1024, 0), c.code) << c.name;
            EXPECT_EQ(sound.OutputErrorCode, c.code) << c.name;
            ExpectText(sound.OutputErrorText, c.text);
            EXPECT_FALSE(sound.IsOutputOpen());
        }
    }
}

TEST_F(SoundDevice, ARefusedFormatIsTriedOnceMoreThroughTheConverter)
{
    // The card does 16 bits at 48000 S/s only; 44100 S/s and 24 bits get there through ALSA's
    // converter.
    ScopedAlsaConfig alsa(AlsaTestPluginPcm("fixed", "rate 48000"));
    CSound sound;
    ASSERT_EQ(sound.InOpen("fixed", "", "", "", 44100, 16, 2, 1024, 0, 0), 0) << sound.InputErrorText;
    T_SoundFormat format{};
    ASSERT_TRUE(sound.GetInputFormat(&format));
    EXPECT_EQ(format.SampleRate, 44100);
    ASSERT_EQ(sound.OutOpen("fixed", "", "", 48000, 24, 2, 1024, 0), 0) << sound.OutputErrorText;
    ASSERT_TRUE(sound.GetOutputFormat(&format));
    EXPECT_EQ(format.BitsPerSample, 24);
}

TEST_F(SoundDevice, ReadAndWriteOnClosedSidesFail)
{
    CSound sound;
    float left[16] = {};
    float* arrays[4] = {left, nullptr, nullptr, nullptr};
    EXPECT_EQ(sound.InRead(arrays, 1, 16, 100, nullptr, nullptr), -1);
    EXPECT_EQ(sound.InputErrorCode, SOUND_ERROR_INPUT_NOT_OPEN);
    EXPECT_EQ(sound.OutWrite(left, nullptr, 16, 100, nullptr, nullptr), -1);
    EXPECT_EQ(sound.OutputErrorCode, SOUND_ERROR_OUTPUT_NOT_OPEN);
    sound.SetInputTimeout(20);
    EXPECT_EQ(sound.InputTimeoutMs, 100);
    sound.SetInputTimeout(60000);
    EXPECT_EQ(sound.InputTimeoutMs, 5000);
}

TEST_F(SoundDevice, ASerialPortInputReadsThroughTheDevice)
{
    serial_test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    CSound sound;
    ASSERT_EQ(sound.InOpen(pty.path().c_str(), "115200,8N1,S16,2", "", "", 8000, 16, 2, 1024, 0, 0), 0)
        << sound.InputErrorText;
    EXPECT_TRUE(sound.IsInputOpen());
    // Four stereo frames: 0x4000 / 0xC000 (0.5 / -0.5), then full scale.
    const std::vector<uint8_t> bytes = {0x00, 0x40, 0x00, 0xC0, 0x00, 0x40, 0x00, 0xC0,
                                        0xFF, 0x7F, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x80};
    ASSERT_EQ(pty.WriteNow(bytes), bytes.size());
    float left[4] = {};
    float right[4] = {};
    float* arrays[4] = {left, right, nullptr, nullptr};
    T_ChunkInfo ci{};
    ChunkInfo_Init(&ci);
    ASSERT_EQ(sound.InRead(arrays, 2, 4, 5000, nullptr, &ci), 4) << sound.InputErrorText;
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(right[1], -0.5f);
    EXPECT_EQ(left[3], 32767.0f / 32768.0f);
    EXPECT_EQ(right[3], -1.0f);
    EXPECT_EQ(ci.PrecSamplingRate, 8000.0);  // the rate hand-shake, as for a sound card
    sound.InClose();
    EXPECT_FALSE(sound.IsInputOpen());
    EXPECT_EQ(sound.InRead(arrays, 2, 4, 100, nullptr, nullptr), -1);
    EXPECT_EQ(sound.InputErrorCode, SOUND_ERROR_INPUT_NOT_OPEN);
}

}  // namespace

}  // namespace sound_device_test
