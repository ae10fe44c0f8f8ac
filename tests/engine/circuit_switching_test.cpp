// Switching the audio input and output (kinds and device re-initialisation requests), the
// component states' names, applying the circuit settings, and the spectrum replay's start.
#include "engine/circuit_switching.h"

#include <string>
#include <vector>

#include "config/audio_io_settings.h"
#include "config/input_devices.h"
#include "devices/output_sink.h"
#include "devices/receiver_sources.h"
#include "engine/audio_devices.h"
#include "engine/frequency_mixers.h"
#include "engine/tap_points.h"
#include "engine_test_support.h"

namespace circuit_switching_test {

namespace {

using engine_test::EngineTest;

// Each test starts with no server, message or network route set and no device request pending, so
// a kind or request seen later comes from what that test itself set.
class CircuitSwitching : public EngineTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first so that the values below hold whatever it leaves in the
        // shared configuration.
        EngineTest::SetUp();
        UConfig.ConsADCactive = 0;
        UConfig.ProdDACactive = 0;
        UConfig.RcvAudioViaCopydata = 0;
        UConfig.SendAudioViaCopydata = 0;
        UConfig.AudioViaIPOptions = 0;
        SOUND_InitAudioDevicesRequest.store(0);
        T_ErrorHistoryEntry e;
        // Reading an entry also removes it, so this loop empties the history of errors logged
        // before the test.
        while (DEBUG_ReadErrorHistory(&e) != 0) {
        }
    }
    // Returns the entries in the order they are read and leaves the history empty. A second call
    // yields only what was logged since the first.
    std::vector<T_ErrorHistoryEntry> History()
    {
        std::vector<T_ErrorHistoryEntry> entries;
        T_ErrorHistoryEntry e;
        while (DEBUG_ReadErrorHistory(&e) != 0) entries.push_back(e);
        return entries;
    }
};

TEST_F(CircuitSwitching, InputKindFollowsDeviceAndOptions)
{
    struct Case {
        const char* device;
        int consAdc, copydata, viaIp;
        int32_t kind;
        bool reinit;
    };
    // The sixth row fixes the precedence: with a serial port name, the server flag and the message
    // flag all set, the server wins. Only the kinds picked by device name ask for the devices to
    // be initialised again.
    const Case cases[] = {
        {"hw:0", 0, 0, 0, SOUND_IO_ADC, true},
        {"COM3", 0, 0, 0, SOUND_IO_COM_PORT, true},
        {"/dev/ttyUSB0", 0, 0, 0, SOUND_IO_COM_PORT, true},
        {"libaudio_io.so", 0, 0, 0, SOUND_IO_AUDIOIO, true},
        {"hw:0", 1, 0, 0, SOUND_IO_AD_SERVER, false},
        {"COM3", 1, 1, 0, SOUND_IO_AD_SERVER, false},
        {"hw:0", 0, 1, 0, SOUND_IO_AUDIO_MSG, false},
        {"hw:0", 0, 0, CFG_AUDIO_VIA_IP_RECEIVE_TCP, SOUND_IO_AUDIO_MSG, false},
    };
    for (const Case& c : cases) {
        std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", c.device);
        UConfig.ConsADCactive = c.consAdc;
        UConfig.RcvAudioViaCopydata = c.copydata;
        UConfig.AudioViaIPOptions = c.viaIp;
        // A request stays set until it is cleared, so each row starts from none with the input
        // off. Otherwise the request raised by the fourth row would fail the fifth, which expects
        // none.
        SOUND_InitAudioDevicesRequest.store(0);
        SOUND_InputEnabled.store(0);
        SOUND_SetInputOutputEnabled(true, false);
        EXPECT_EQ(SOUND_InputEnabled.load(), 1) << c.device;
        EXPECT_EQ(SOUND_InputKind.load(), c.kind) << c.device << " " << c.consAdc << c.copydata << c.viaIp;
        EXPECT_EQ(SOUND_InitAudioDevicesRequest.load() != 0, c.reinit) << c.device << " " << c.consAdc;
    }
    // The last row left the input enabled at 1. Asking for it with this device name must still end
    // at 0.
    std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "None (off)");
    SOUND_SetInputOutputEnabled(true, false);
    EXPECT_EQ(SOUND_InputEnabled.load(), 0);
}

TEST_F(CircuitSwitching, OutputKindsAndReinitialisation)
{
    // The card's output is open, as after the device set-up opened it through its sink.
    SOUND_OutputSink.store(OUTSINK_Find("Sound card"));
    SoundDev->OutputOpen.store(true);
    // First half: switching off an output that is enabled and open must raise a device request.
    SOUND_OutputEnabled.store(1);
    SOUND_SetInputOutputEnabled(false, false);
    EXPECT_EQ(SOUND_OutputEnabled.load(), 0);
    EXPECT_NE(SOUND_InitAudioDevicesRequest.load(), 0);

    SOUND_InitAudioDevicesRequest.store(0);
    SoundDev->OutputOpen.store(false);
    SOUND_OutputSink.store(nullptr);
    // Left over from an earlier run: switching the output on must clear both the error count of 5
    // and the pause flag.
    SOUND_OutputErrorCount.store(5);
    SOUND_PauseFlag.store(1);
    SOUND_SetInputOutputEnabled(false, true);
    EXPECT_EQ(SOUND_OutputEnabled.load(), 1);
    EXPECT_EQ(SOUND_OutputKind.load(), SOUND_IO_DAC);
    EXPECT_NE(SOUND_InitAudioDevicesRequest.load(), 0);
    EXPECT_EQ(SOUND_OutputErrorCount.load(), 0);
    EXPECT_EQ(SOUND_PauseFlag.load(), 0);

    // The output is already on from here, so these calls show that the kind is chosen again on
    // each call, not just on the change from off to on.
    UConfig.ProdDACactive = 1;
    SOUND_SetInputOutputEnabled(false, true);
    EXPECT_EQ(SOUND_OutputKind.load(), SOUND_IO_DA_SERVER);
    // Cleared first, so that the network option is the only route set when the message kind is
    // expected.
    UConfig.ProdDACactive = 0;
    UConfig.AudioViaIPOptions = CFG_AUDIO_VIA_IP_SEND_UDP;
    SOUND_SetInputOutputEnabled(false, true);
    EXPECT_EQ(SOUND_OutputKind.load(), SOUND_IO_AUDIO_MSG);
}

TEST_F(CircuitSwitching, StateNames)
{
    const char* const names[] = {"passive", "active", "selected", "error", "changing", "warning", "missing input", "unknown"};
    // The state number is the index into the table, so the order of the names matters: state 3
    // must read "error".
    for (int s = 0; s < 8; ++s) {
        SOUND_SetComponentState(60, s);
        EXPECT_STREQ(SOUND_ComponentStateName(60), names[s]);
    }
    // A number outside the table is printed as it is, which keeps an unexpected state readable.
    SOUND_SetComponentState(60, 9);
    EXPECT_STREQ(SOUND_ComponentStateName(60), "state=9");
    SOUND_SetComponentState(50, COMPONENT_ACTIVE);
    // For this component the configuration overrides the stored state. It was set active above,
    // yet reads as disabled until the display is switched on, and then shows the stored state
    // without being set again.
    UConfig.Display[0].SpectrumActive = 0;
    EXPECT_STREQ(SOUND_ComponentStateName(50), "disabled via config");
    UConfig.Display[0].SpectrumActive = 1;
    EXPECT_STREQ(SOUND_ComponentStateName(50), "active");
    // This index gives the same text as state 7, though no state was stored for it.
    EXPECT_STREQ(SOUND_ComponentStateName(SOUND_NUM_PUBLISHED), "unknown");
}

TEST_F(CircuitSwitching, ApplyingSettingsSetsMixersAndStartsNoPerseusWithoutDriver)
{
    UConfig.Mixer[0].FreqMixerEnabled = 1;
    UConfig.Mixer[0].MixerFrequency = 1234.0;
    // A disabled mixer still receives its frequency, sign included, and its sample rate.
    UConfig.Mixer[1].FreqMixerEnabled = 0;
    UConfig.Mixer[1].MixerFrequency = -50.0;
    SOUND_CircuitRequest.store(0);
    SOUND_ApplyCircuitSettings();
    EXPECT_EQ(SOUND_FreqMixers[0].Enabled, 1);
    EXPECT_FLOAT_EQ(SOUND_FreqMixers[0].Frequency.load(), 1234.0f);
    EXPECT_EQ(SOUND_FreqMixers[1].Enabled, 0);
    EXPECT_FLOAT_EQ(SOUND_FreqMixers[1].Frequency.load(), -50.0f);
    EXPECT_FLOAT_EQ(SOUND_FreqMixers[1].SampleRate.load(), 48000.0f);
    EXPECT_EQ(SOUND_CircuitRequest.load(), 1);
    EXPECT_EQ(SOUND_CachedInputDeviceType.load(), CFG_INPUT_SOUNDCARD);

    std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "Perseus");
    RECEIVER_RegisterSources();
    // The result is dropped on purpose: it discards what was logged so far, so the search below
    // sees only the second call's errors.
    History();
    SOUND_ApplyCircuitSettings();
    // Without this flag the loop would pass when no matching entry exists, as the level is checked
    // only on a match.
    bool reported = false;
    for (const T_ErrorHistoryEntry& e : History()) {
        if (std::string(e.sz511Text).find("Couldn't init PERSEUS : ") != std::string::npos) {
            reported = true;
            EXPECT_EQ(e.iLevel, DEBUG_LEVEL_ERROR);
        }
    }
    EXPECT_TRUE(reported);
}

TEST_F(CircuitSwitching, ReplayTurnsTheOutputOnFirst)
{
    UConfig.StartSoundOutput = 0;
    UConfig.StartSoundInput = 0;
    SOUND_OutputEnabled.store(0);
    // The replay fails here, yet the output stays on in both the setting and the running state, so
    // a failed start does not undo the switch.
    EXPECT_EQ(SOUND_StartSpectrumReplay(), 0);  // no player installed
    EXPECT_EQ(UConfig.StartSoundOutput, 1);
    EXPECT_EQ(SOUND_OutputEnabled.load(), 1);
}

}  // namespace

}  // namespace circuit_switching_test
