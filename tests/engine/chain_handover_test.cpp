// Mixer and counter set-ups asked for by the main thread: carried out at once without a sound
// thread, and by the sound thread before its next chunk while it runs on a real (test) ALSA
// device, with the main thread asking again and again meanwhile (the ThreadSanitizer build
// checks that no set-up touches the running mixers or counter from the main thread).
#include "engine/chain_handover.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "engine/audio_devices.h"
#include "engine/audio_settings.h"
#include "engine/circuit_switching.h"
#include "engine/frequency_mixers.h"
#include "engine/sound_thread.h"
#include "engine_test_support.h"
#include "support/alsa_config.h"

namespace chain_handover_test {

namespace {

using engine_test::Eventually;

class ChainHandover : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        UConfig.SrCalEnabled = 0;
        for (T_FreqMixerConfig& m : UConfig.Mixer) {
            m.FreqMixerEnabled = 1;
            m.MixerSideband = CFG_MIXER_USB_UP;
            m.MixerFrequency = 1000.0;
        }
        UConfig.MixerHilbertLength = 41;
        UConfig.Counter.Mode = CFG_COUNTER_FREQUENCY;
        UConfig.Counter.Source[0] = NODE_L2;
        UConfig.Counter.GateTime = 100.0;
    }
};

TEST_F(ChainHandover, WithoutASoundThreadTheSetUpIsImmediate)
{
    ASSERT_EQ(SOUND_Thread, nullptr);
    UConfig.MixerHilbertLength = 7;
    UConfig.Mixer[1].MixerSideband = CFG_MIXER_LSB_DOWN;
    SOUND_RequestMixerInit(1);
    EXPECT_EQ(SOUND_PendingChainRequests(), 0U);
    EXPECT_EQ(SOUND_FreqMixers[1].Sideband, CFG_MIXER_LSB_DOWN);
    EXPECT_EQ(SOUND_HilbertTaps, 9);  // 7 is raised to the shortest filter
    UConfig.Counter.Mode = CFG_COUNTER_PULSE_DURATION;
    SOUND_RequestCounterInit();
    EXPECT_EQ(SOUND_Counter.Mode, CFG_COUNTER_PULSE_DURATION);
    SOUND_RequestMixerInit(2);  // no such mixer: nothing asked
    EXPECT_EQ(SOUND_PendingChainRequests(), 0U);
}

TEST_F(ChainHandover, RunningThreadTakesTheSetUpsBeforeItsNextChunk)
{
    test_support::ScopedAlsaConfig alsa(test_support::AlsaTestPluginPcm("telvoro_handover", "rate 48000"));
    SOUND_SetClock(nullptr);  // a live device keeps the wall clock's time
    std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "telvoro_handover");
    MConfig.AudioOutputDeviceOrDriver[0] = '\0';
    SOUND_InputKind.store(SOUND_IO_ADC);
    SOUND_InputEnabled.store(1);
    SOUND_OutputEnabled.store(0);
    SOUND_CircuitRequest.store(1);
    SOUND_UpdateAudioSettingsRequest.store(1);
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
    ASSERT_TRUE(SoundDev->IsInputOpen()) << SoundDev->InputErrorText;
    SOUND_Thread = new TSoundThread(true);
    SOUND_Thread->Resume();
    const auto chunks = [] { return SOUND_DecimatedChunkCount.load() > 0; };
    ASSERT_TRUE(Eventually(chunks));

    // As the circuit window's items do while the chain runs: the Hilbert length, the sideband
    // and the counter's settings, again and again.
    for (int round = 0; round < 20; ++round) {
        UConfig.MixerHilbertLength = round % 2 == 0 ? 41 : 101;
        UConfig.Mixer[round % 2].MixerSideband = round % 3 == 0 ? CFG_MIXER_LSB_UP : CFG_MIXER_USB_UP;
        SOUND_RequestMixerInit(round % 2);
        UConfig.Counter.GateTime = 100.0 + round;
        SOUND_ApplyCircuitSettings();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    UConfig.MixerHilbertLength = 37;
    UConfig.Mixer[0].MixerSideband = CFG_MIXER_LSB_DOWN;
    SOUND_RequestMixerInit(0);
    UConfig.Counter.Mode = CFG_COUNTER_PULSE_DIFFERENCE;
    SOUND_RequestCounterInit();
    const bool served = Eventually([] { return SOUND_PendingChainRequests() == 0; });
    ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
    ASSERT_TRUE(served);
    EXPECT_EQ(SOUND_FreqMixers[0].Sideband, CFG_MIXER_LSB_DOWN);
    EXPECT_EQ(SOUND_HilbertTaps, 37);
    EXPECT_EQ(SOUND_Counter.Mode, CFG_COUNTER_PULSE_DIFFERENCE);
}

}  // namespace

}  // namespace chain_handover_test
