// The sound device's library devices with the tests' own libraries: an audio-I/O library as
// input and output by its path or by an old ".dll" name, the library results' device error
// codes, and an ExtIO driver tuned and started through the device.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/sound_device.h"
#include "devices/sound_device_plugins.h"
#include "dsp/chunk_info.h"

namespace sound_device_library_test {

namespace {

// Drives CSound end to end against shared libraries found under the build directory. Input tests
// open the device, read blocks and compare them with a computed ramp or a configured level; the
// output test writes a ramp and reads it back from the library. Where a test needs the library's
// own functions, it opens the same file with dlopen, which yields the instance the device uses, so
// settings and recorded frames are shared between them. One test calls the two error mapping
// functions directly.
const std::string kTests = std::string(TELVORO_BINARY_DIR) + "/tests/";

TEST(SoundDeviceLibrary, InputDeliversTheRampDeinterleavedByEitherName)
{
    // The second name has no directory and the wrong extension, yet must lead to the same library
    // and the same samples.
    for (const std::string& name : {kTests + "aio_loop.so", std::string("aio_loop.dll")}) {
        CSound dev;
        ASSERT_EQ(dev.InOpen(name.c_str(), "", "", "Telvoro1", 48000, 16, 2, 4096, 0, 0), 0)
            << name << ": " << dev.InputErrorText;
        EXPECT_TRUE(dev.IsInputOpen());
        EXPECT_EQ(dev.GetInputSampleRate(), 48000);
        std::vector<float> left(500), right(500);
        float* destinations[2] = {left.data(), right.data()};
        // Counts on across the four blocks, so a frame lost or repeated between two reads breaks
        // the comparison.
        int64_t frame = 0;
        for (int block = 0; block < 4; ++block) {
            T_ChunkInfo info;
            ChunkInfo_Init(&info);
            ASSERT_EQ(dev.InRead(destinations, 2, 500, 500, nullptr, &info), 500);
            EXPECT_EQ(info.NrOfSamplePoints, 500);
            EXPECT_EQ(info.ChannelsPerSample, 2);
            EXPECT_EQ(info.PrecSamplingRate, 48000.0);
            for (int k = 0; k < 500; ++k, ++frame) {
                // Dividing by a power of two is exact in float, so equality is fair: frame 500
                // gives 500 / 65536 = 0.00762939453125. The right channel is the negative, which
                // exposes swapped channels.
                const float v = static_cast<float>(frame & 0xFFFF) / 65536.0f;
                ASSERT_EQ(left[static_cast<size_t>(k)], v);
                ASSERT_EQ(right[static_cast<size_t>(k)], -v);
            }
        }
        dev.InClose();
        EXPECT_FALSE(dev.IsInputOpen());
        EXPECT_LT(dev.InRead(destinations, 2, 10, 100, nullptr, nullptr), 0);
        EXPECT_EQ(dev.InputErrorCode.load(), 2111);
    }
}

TEST(SoundDeviceLibrary, OutputFramesArriveInOrder)
{
    CSound dev;
    ASSERT_EQ(dev.OutOpen((kTests + "aio_loop.so").c_str(), "", "Telvoro", 48000, 16, 2, 4096, 0), 0)
        << dev.OutputErrorText;
    std::vector<float> left(300), right(300);
    for (int block = 0; block < 3; ++block) {
        for (int k = 0; k < 300; ++k) {
            // Block 2, k = 5 writes 605 left and -605 right; the 900 frames thus carry their own
            // index.
            left[static_cast<size_t>(k)] = static_cast<float>(block * 300 + k);
            right[static_cast<size_t>(k)] = -left[static_cast<size_t>(k)];
        }
        ASSERT_EQ(dev.OutWrite(left.data(), right.data(), 300, 100, nullptr, nullptr), 300);
    }
    // Taken before OutClose, while the device still has the library loaded, so this handle sees
    // the frames just written.
    void* own = dlopen((kTests + "aio_loop.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(own, nullptr);
    auto recorded = reinterpret_cast<int (*)(float*, int)>(dlsym(own, "aio_loop_Recorded"));
    // 900 frames of two interleaved channels make 1800 values, with frame f at 2f and 2f + 1.
    std::vector<float> values(1800);
    ASSERT_EQ(recorded(values.data(), 1800), 1800);
    for (int f = 0; f < 900; ++f) {
        ASSERT_EQ(values[static_cast<size_t>(2 * f)], static_cast<float>(f));
        ASSERT_EQ(values[static_cast<size_t>(2 * f + 1)], -static_cast<float>(f));
    }
    dev.OutClose();
    EXPECT_LT(dev.OutWrite(left.data(), right.data(), 10, 100, nullptr, nullptr), 0);
    dlclose(own);
}

TEST(SoundDeviceLibrary, AMissingLibraryFailsTheOpenWithItsName)
{
    CSound dev;
    const std::string missing = kTests + "no_such_library.dll";
    // The same failed load gives 2120 and the path on the input side, but 2115 and a fixed text on
    // the output side.
    EXPECT_EQ(dev.InOpen(missing.c_str(), "", "", "Telvoro1", 48000, 16, 2, 4096, 0, 0), 2120);
    EXPECT_EQ(std::string(dev.InputErrorText), "Failed to load " + missing);
    EXPECT_FALSE(dev.IsInputOpen());
    EXPECT_EQ(dev.OutOpen(missing.c_str(), "", "Telvoro", 48000, 16, 2, 4096, 0), 2115);
    EXPECT_STREQ(dev.OutputErrorText, "Couldn't load AUDIO_IO DLL");
}

TEST(SoundDeviceLibrary, LibraryResultsBecomeDeviceErrorCodes)
{
    struct Case {
        int result;
        int input;
        int output;
    };
    // Each row holds the library result, then the input code, then the output code: -17 becomes
    // 2134 for input but 2115 for output.
    const Case cases[] = {
        {-17, 2134, 2115}, {-15, 2115, 2115}, {-14, 2111, 2111}, {-21, 2120, 2111},
        {-12, 2120, 2111}, {-20, 2120, 2115}, {-18, 2120, 2115}, {-11, 2120, 2105},
        {-10, 2120, 2105}, {-1, 2120, 2120},  {-2, 2120, 2120},  {-99, 2120, 2120},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SOUND_InputErrorOfLibrary(c.result), c.input) << c.result;
        EXPECT_EQ(SOUND_OutputErrorOfLibrary(c.result), c.output) << c.result;
    }
}

TEST(SoundDeviceLibrary, AnExtIoDriverIsTunedStartedAndStoppedThroughTheDevice)
{
    void* sim = dlopen((kTests + "extio_sim.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sim, nullptr);
    auto configure = reinterpret_cast<void (*)(int, int32_t, int, int32_t, double, double, int, int, int)>(
        dlsym(sim, "extio_sim_Configure"));
    // Must precede InOpen, which takes over the 2000000 rate set here instead of the 48000 it asks
    // for.
    configure(EXTIO_HW_AUDIO_16, 2000000, 0, 0, 16384.0, 0.0, 200, 0, 0);
    {
        CSound dev;
        EXPECT_FALSE(dev.InputHasVFO());
        // No driver is loaded yet; the device keeps the frequency, and it still reads 7100000
        // after the open.
        dev.SetInputVFO(7100000);
        ASSERT_EQ(dev.InOpen("extio_sim.so", "", "", "Telvoro1", 48000, 16, 2, 4096, 0, 0), 0)
            << dev.InputErrorText;
        EXPECT_EQ(dev.GetInputSampleRate(), 2000000);
        EXPECT_TRUE(dev.InputHasVFO());
        EXPECT_EQ(dev.GetInputVFO(), 7100000);
        EXPECT_EQ(dev.SetInputVFO(7200000), 0);
        EXPECT_EQ(dev.GetInputVFO(), 7200000);
        std::vector<float> i(1024), q(1024);
        float* destinations[2] = {i.data(), q.data()};
        ASSERT_EQ(dev.InRead(destinations, 2, 1024, 1000, nullptr, nullptr), 1024);
        // The configured level 16384 on a 16-bit scale is 16384 / 32768 = 0.5.
        EXPECT_EQ(i[0], 0.5f);
        EXPECT_EQ(q[0], 0.0f);
        dev.Stop();
        // Stop clears the running flag without closing the input, so Start can set it again with
        // no second InOpen.
        EXPECT_EQ(dev.InputHost.Running.load(), 0);
        dev.Start();
        EXPECT_EQ(dev.InputHost.Running.load(), 1);
    }
    // The device went out of scope above, and its destruction must leave no active host pointing
    // into it.
    EXPECT_EQ(AIO_ActiveExtIOHost.load(), nullptr);
    dlclose(sim);
}

}  // namespace

}  // namespace sound_device_library_test
