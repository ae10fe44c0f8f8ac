// The rebuild after an audio settings change: while the sound thread runs, a change is applied
// at the thread's idle point (chunks, rates, buffers rebuilt; devices opened again) and the
// thread goes on; which changes ask for the devices to be re-opened; what a rebuild keeps; the
// output resamplers' ratio; the calibrators at the end.
#include "engine/audio_settings.h"

#include <chrono>
#include <thread>

#include "devices/sound_device.h"
#include "engine/audio_devices.h"
#include "engine/blackboxes.h"
#include "engine/udp_audio_input.h"
#include "engine_test_support.h"
#include "support/alsa_config.h"

namespace audio_settings_test {

namespace {

using engine_test::CountEntries;
using engine_test::EngineTest;
using engine_test::TakeErrorHistory;

int32_t Loops()
{
    return SOUND_GetComponentState(SOUND_PUB_LOOP_COUNTER);
}

// Waits (bounded) until the running thread has made more passes than `since`.
bool ThreadPassesOn(int32_t since)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Loops() <= since + 2) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class AudioSettings : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SOUND_ResetHousekeeping();
        SOUND_InputDeviceType.store(CFG_INPUT_NONE);
        SOUND_OutputDeviceType.store(CFG_INPUT_NONE);
        SOUND_OutputOpenFailed.store(0);
        // The first rebuild, as at start.
        SOUND_UpdateAudioSettingsRequest.store(1);
        SOUND_Housekeeping();
        TakeErrorHistory();
    }
};

// The thread runs its passes (chain and all) on the real clock while the main timer rebuilds
// the chunks it uses and re-opens the devices: every rebuild happens at its idle point, so the
// sanitizers see no use of a freed chunk and no race, and it passes on afterwards.
TEST_F(AudioSettings, ChangesWhileTheThreadRunsAreAppliedAtItsIdlePointAndDevicesReopened)
{
    // A card that keeps real time: an unpaced input overruns at every read, and its reports
    // would push the device messages out of the error history before they are read.
    test_support::ScopedAlsaConfig alsa(test_support::AlsaTestPluginPcm("!default"));
    SOUND_SetClock(nullptr);
    MConfig.AudioInputDeviceOrDriver[0] = '\0';  // the default card
    SOUND_InputKind.store(SOUND_IO_ADC);
    SOUND_InputEnabled.store(1);
    SOUND_Thread = new TSoundThread(true);
    SOUND_Thread->Resume();
    ASSERT_TRUE(ThreadPassesOn(Loops()));
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const int ms = round % 2 == 0 ? 20 : 50;
        MConfig.AudioChunkSize_ms = ms;
        UConfig.ADC_Channels = round % 3 == 0 ? 1 : 2;
        SOUND_RequestUpdateAudioSettings();
        SOUND_RequestInitAudioDevices();
        SOUND_Housekeeping();
        EXPECT_EQ(SOUND_UpdateAudioSettingsRequest.load(), 0);
        EXPECT_EQ(SOUND_InitAudioDevicesRequest.load(), 0);
        EXPECT_EQ(SOUND_BusyFlag.load(), 0);
        EXPECT_EQ(SOUND_HousekeepingBusy.load(), 0);
        EXPECT_EQ(SOUND_AllocatedForChunkMs, ms);
        EXPECT_EQ(AllocdChunkSize.load(), ms == 20 ? 1024 : 4096);
        EXPECT_EQ(SOUND_UpsamplingBuffer.GetNumChannels(), UConfig.ADC_Channels);
        const auto history = TakeErrorHistory();
        EXPECT_EQ(CountEntries(history, DEBUG_LEVEL_INFO, "Opening or re-opening Soundcard for input"), 1);
        EXPECT_EQ(CountEntries(history, DEBUG_LEVEL_INFO, "Back from SoundDev->InOpen, result=0"), 1);
        ASSERT_TRUE(ThreadPassesOn(Loops()));
    }
    EXPECT_TRUE(SOUND_TerminateAndDeleteThread());
}

TEST_F(AudioSettings, DeviceKindsThatDifferFromTheLastOpenAskForTheDevicesToBeReopened)
{
    struct Case {
        const char* name;
        const char* output;
        bool reopen;
    };
    const Case cases[] = {
        {"a sound card to a plug-in", "aio_plugin.dll", true},
        {"one sound card to another", "hw:1", false},
        {"a sound card to a serial port", "/dev/ttyUSB0", true},
    };
    // Only the device kinds are compared here: the output is not used by the device (blocks
    // go to another program), as the closed output says.
    UConfig.SendAudioViaCopydata = 1;
    for (const Case& c : cases) {
        std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "hw:0");
        SOUND_InputDeviceType.store(CFG_GetInputDeviceType("hw:0"));
        SOUND_OutputDeviceType.store(CFG_GetInputDeviceType("hw:0"));
        std::snprintf(MConfig.AudioOutputDeviceOrDriver, 256, "%s", c.output);
        SOUND_InitAudioDevicesRequest.store(0);
        const float* chunk = SndChunks[SND_L0];
        UpdateAudioSettings();
        EXPECT_EQ(SOUND_InitAudioDevicesRequest.load() != 0, c.reopen) << c.name;
        EXPECT_EQ(SndChunks[SND_L0], chunk) << c.name << ": same rate and chunk length, same chunks";
    }
    SOUND_InitAudioDevicesRequest.store(0);
}

TEST_F(AudioSettings, ARepeatedRebuildKeepsTheChunksButReopensResamplersAndBoxes)
{
    // Output at 8000 S/s with the chain at 48000: both output resamplers run at 1/6.
    UConfig.UseDifferentOutputSR = 1;
    UConfig.NominalOutputSampleRate = 8000;
    UConfig.Blackbox[2].BandpassFC = 1234.5;
    const float* chunk = SndChunks[SND_L0];
    SOUND_RequestUpdateAudioSettings();
    UpdateAudioSettings();
    EXPECT_EQ(SndChunks[SND_L0], chunk);
    ASSERT_NE(SOUND_OutputResampler[0].load(), nullptr);
    ASSERT_NE(SOUND_OutputResampler[1].load(), nullptr);
    EXPECT_NEAR(SOUND_OutputResampleRatio.load(), 8000.0 / 48000.0, 1e-6);
    EXPECT_DOUBLE_EQ(SOUND_Blackboxes[2].Config.BandpassFC, 1234.5);
    EXPECT_EQ(SOUND_CircuitRequest.load(), 1);
    // Back to the chain's rate: no resampler is needed and none stays open.
    UConfig.UseDifferentOutputSR = 0;
    SOUND_RequestUpdateAudioSettings();
    UpdateAudioSettings();
    EXPECT_EQ(SOUND_OutputResampler[0].load(), nullptr);
    EXPECT_EQ(SOUND_OutputResampler[1].load(), nullptr);
}

TEST_F(AudioSettings, ADivisorOutsideItsRangeIsStoredBackAsOne)
{
    UConfig.SampleRateDivisor = 100;
    SOUND_RequestUpdateAudioSettings();
    UpdateAudioSettings();
    EXPECT_EQ(UConfig.SampleRateDivisor, 1);
    EXPECT_EQ(SOUND_InputDecimatorDivisor.load(), 1);
    UConfig.SampleRateDivisor = 4;
    SOUND_RequestUpdateAudioSettings();
    UpdateAudioSettings();
    EXPECT_EQ(SOUND_InputDecimatorDivisor.load(), 4);
    EXPECT_DOUBLE_EQ(SOUND_DecimatedSampleRate.load(), 12000.0);
    EXPECT_EQ(SOUND_DecimatedChunkCount.load(), SOUND_LastGoodChunkSize.load() / 4);
}

TEST_F(AudioSettings, TheCalibratorsAreSetUpAtTheEndForTheCalibratedInputRate)
{
    SRCalibrator.NominalSampleRate = 0.0;
    FOCalibrator.NominalSampleRate = 0.0;
    UConfig.SampleRate = 44100;
    SOUND_RequestUpdateAudioSettings();
    SOUND_Housekeeping();
    EXPECT_EQ(SOUND_CalibratorRequest.load(), 0);
    EXPECT_DOUBLE_EQ(SRCalibrator.NominalSampleRate, 44100.0);
    EXPECT_DOUBLE_EQ(FOCalibrator.NominalSampleRate, 44100.0);
    // Without an update the calibrator request alone is served on the next tick.
    SRCalibrator.NominalSampleRate = 0.0;
    SOUND_CalibratorRequest.store(1);
    SOUND_Housekeeping();
    EXPECT_DOUBLE_EQ(SRCalibrator.NominalSampleRate, 44100.0);
}

TEST_F(AudioSettings, NothingIsRebuiltWithoutARequest)
{
    // Devices as the settings ask for them: no device request either.
    UConfig.SendAudioViaCopydata = 1;
    SOUND_InputDeviceType.store(CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver));
    SOUND_OutputDeviceType.store(CFG_GetInputDeviceType(MConfig.AudioOutputDeviceOrDriver));
    MConfig.AudioChunkSize_ms = 20;
    const int allocated = AllocdChunkSize.load();
    UpdateAudioSettings();
    EXPECT_EQ(SOUND_InitAudioDevicesRequest.load(), 0);
    EXPECT_EQ(AllocdChunkSize.load(), allocated);
    SOUND_RequestUpdateAudioSettings();
    UpdateAudioSettings();
    EXPECT_EQ(AllocdChunkSize.load(), 1024);
}

TEST_F(AudioSettings, ASuspendClosesTheDevicesAndHoldsTheDeviceRequest)
{
    test_support::ScopedAlsaConfig alsa(test_support::kAlsaDefaultNull);
    SOUND_PowerSuspend.store(1);
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
    EXPECT_EQ(SOUND_InitAudioDevicesRequest.load(), 1);
    EXPECT_FALSE(SoundDev->IsInputOpen());
    SOUND_PowerSuspend.store(0);
    SOUND_Housekeeping();
    EXPECT_EQ(SOUND_InitAudioDevicesRequest.load(), 0);
}

}  // namespace

}  // namespace audio_settings_test
