// An ExtIO receiver whose samples come through a sound card (hardware type 4): the sound device
// tunes and starts it through its library and reads the card named in the driver parameters,
// or the card it guesses without them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devices/sound_device.h"
#include "dsp/chunk_info.h"
#include "support/alsa_config.h"

namespace extio_sound_card_test {

namespace {

using test_support::AlsaFilePcm;
using test_support::ScopedAlsaConfig;

const std::string kExtIO = std::string(TELVORO_BINARY_DIR) + "/tests/extio_sim.so";

class ExtIOSoundCard : public testing::Test {
protected:
    void SetUp() override
    {
        own = dlopen(kExtIO.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(own, nullptr);
        configure = reinterpret_cast<Configure>(dlsym(own, "extio_sim_Configure"));
        counts = reinterpret_cast<Counts>(dlsym(own, "extio_sim_Counts"));
    }
    void TearDown() override
    {
        if (own != nullptr) dlclose(own);
    }
    // Type 4, names as `names` asks (0 the simulator's, 2 a FiFi-SDR's).
    void Configure4(int names) { configure(4, 48000, 0, 7000000, 0.5, 0.01, 1000, names, 512); }
    using Configure = void (*)(int, int32_t, int, int32_t, double, double, int, int, int);
    using Counts = void (*)(int*, int*, int*, int*);
    void* own = nullptr;
    Configure configure = nullptr;
    Counts counts = nullptr;
    test_support::TempDir dir;
};

TEST_F(ExtIOSoundCard, TheNamedCardDeliversWhileTheReceiverRunsThroughItsLibrary)
{
    // The card captures a ramp of 16-bit stereo frames: left k * 8, right -k * 8.
    std::string raw;
    for (int k = 0; k < 2048; ++k) {
        for (const int16_t v : {static_cast<int16_t>(k * 8), static_cast<int16_t>(-k * 8)}) {
            raw += static_cast<char>(v & 0xFF);
            raw += static_cast<char>((v >> 8) & 0xFF);
        }
    }
    test_support::WriteFile(dir.file("in.raw"), raw);
    ScopedAlsaConfig alsa(AlsaFilePcm("card", dir.file("in.raw"), ""));
    Configure4(0);
    CSound sound;
    ASSERT_EQ(sound.InOpen(kExtIO.c_str(), "card", "", "Telvoro1", 48000, 16, 2, 4096, 0, 0), 0)
        << sound.InputErrorText;
    EXPECT_TRUE(sound.ExtIOWithSoundCard);
    EXPECT_TRUE(sound.IsInputOpen());
    EXPECT_TRUE(AIO_Host_IsLoaded(&sound.InputHost));
    EXPECT_STREQ(sound.GetInputDeviceName(), "0 card (wave-In)");
    int open = 0, start = 0, stop = 0, close = 0;
    counts(&open, &start, &stop, &close);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(start, 1);

    std::vector<float> left(1000), right(1000);
    float* arrays[4] = {left.data(), right.data(), nullptr, nullptr};
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ASSERT_EQ(sound.InRead(arrays, 2, 1000, 5000, nullptr, &ci), 1000) << sound.InputErrorText;
    for (int k = 0; k < 1000; ++k) {
        ASSERT_EQ(left[k], static_cast<float>(k * 8) / 32768.0f) << k;
        ASSERT_EQ(right[k], -static_cast<float>(k * 8) / 32768.0f) << k;
    }
    sound.InClose();
    counts(&open, &start, &stop, &close);
    EXPECT_EQ(stop, 1);
    EXPECT_FALSE(sound.IsInputOpen());
}

TEST_F(ExtIOSoundCard, WithoutParametersTheCardIsGuessedFromTheReceiversName)
{
    // "default" opens; a card of the FiFi-SDR's name does not exist here.
    ScopedAlsaConfig alsa(test_support::kAlsaDefaultNull);
    struct Case {
        int names;
        bool opens;
    };
    for (const Case c : {Case{0, true}, Case{2, false}}) {
        Configure4(c.names);
        CSound sound;
        const int result = sound.InOpen(kExtIO.c_str(), "", "", "Telvoro1", 48000, 16, 2, 4096, 0, 0);
        EXPECT_EQ(result == 0, c.opens) << c.names << ": " << result << " " << sound.InputErrorText;
        EXPECT_TRUE(sound.ExtIOWithSoundCard) << c.names;
        sound.InClose();
    }
}

}  // namespace

}  // namespace extio_sound_card_test
