// Opening the audio devices at start and when audio is started again: a sound card that cannot
// be opened is reported in the error history and on the status line, one that opens is not.
// ALSA is given the test's own configuration, so no test depends on the machine's sound cards.
#include "engine/audio_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/audio_io_settings.h"
#include "devices/sound_device.h"
#include "display/display_layout.h"
#include "engine/audio_settings.h"
#include "engine/device_retry.h"
#include "engine_test_support.h"
#include "support/alsa_config.h"
#include "util/error_history.h"

namespace audio_devices_test {

namespace {

using engine_test::CountEntries;
using engine_test::TakeErrorHistory;
using test_support::kAlsaDefaultCaptureOnly;
using test_support::kAlsaDefaultMissing;
using test_support::kAlsaDefaultNull;
using test_support::ScopedAlsaConfig;

constexpr int kSoundThreadSlot = 12;
constexpr const char* kNoSoundCard = "no device driver present in SoundInOpen";

int CountAtLevel(const std::vector<T_ErrorHistoryEntry>& entries, int level)
{
    int n = 0;
    for (const T_ErrorHistoryEntry& e : entries) n += e.iLevel >= level ? 1 : 0;
    return n;
}

class AudioDevices : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // As at start: the default input (a sound card), switched on; nothing opened yet.
        MConfig.AudioInputDeviceOrDriver[0] = '\0';
        MConfig.AudioOutputDeviceOrDriver[0] = '\0';
        SOUND_InputKind.store(SOUND_IO_ADC);
        SOUND_InputEnabled.store(1);
        SOUND_InputDeviceType.store(CFG_INPUT_NONE);
        SOUND_OutputDeviceType.store(CFG_INPUT_NONE);
        SOUND_OutputOpenFailed.store(0);
        ClearStatusSlots();
        TakeErrorHistory();
    }
    void TearDown() override
    {
        ClearStatusSlots();
        SOUND_OutputOpenFailed.store(0);
        EngineTest::TearDown();
    }
    static void ClearStatusSlots()
    {
        for (char* text : SpecDispStatusText) text[0] = '\0';
        SpecDispCurrentStatusSlot = 0;
    }
    // What the main timer does with the update request that SOUND_Init leaves.
    static void ServeStartUpRequests()
    {
        SOUND_UpdateAudioSettingsRequest.store(1);
        SOUND_Housekeeping();
    }
};

TEST_F(AudioDevices, NoSoundCardIsReportedWhenTheInputIsOpenedAtStart)
{
    ScopedAlsaConfig alsa(kAlsaDefaultMissing);
    ServeStartUpRequests();
    EXPECT_EQ(SOUND_InitAudioDevicesRequest.load(), 0);
    const auto history = TakeErrorHistory();
    EXPECT_EQ(CountEntries(history, DEBUG_LEVEL_INFO, "Opening or re-opening Soundcard for input"), 1);
    EXPECT_EQ(CountEntries(history, DEBUG_LEVEL_ERROR, kNoSoundCard), 1);
    EXPECT_EQ(CountAtLevel(history, DEBUG_LEVEL_ERROR), 1);
    EXPECT_STREQ(SpecDispStatusText[kSoundThreadSlot], kNoSoundCard);
    EXPECT_EQ(SpecDispCurrentStatusSlot, kSoundThreadSlot);
    EXPECT_EQ(SOUND_InputOpenFailed.load(), 1);
    EXPECT_FALSE(SoundDev->IsInputOpen());
    EXPECT_EQ(SOUND_InputDeviceType.load(), CFG_INPUT_SOUNDCARD);
}

TEST_F(AudioDevices, ASoundCardThatOpensIsNotReported)
{
    ScopedAlsaConfig alsa(kAlsaDefaultNull);
    ServeStartUpRequests();
    const auto history = TakeErrorHistory();
    EXPECT_EQ(CountAtLevel(history, DEBUG_LEVEL_WARNING), 0);
    EXPECT_EQ(CountEntries(history, DEBUG_LEVEL_INFO, "Back from SoundDev->InOpen, result=0"), 1);
    EXPECT_STREQ(SpecDispStatusText[kSoundThreadSlot], "");
    EXPECT_EQ(SpecDispCurrentStatusSlot, 0);
    EXPECT_EQ(SOUND_InputOpenFailed.load(), 0);
}

TEST_F(AudioDevices, StartingAudioAgainTriesAgainAndClearsTheFailedFlagOnSuccess)
{
    {
        ScopedAlsaConfig alsa(kAlsaDefaultMissing);
        SOUND_RequestInitAudioDevices();
        SOUND_Housekeeping();
        EXPECT_EQ(SOUND_InputOpenFailed.load(), 1);
        SOUND_RequestInitAudioDevices();
        SOUND_Housekeeping();
        EXPECT_EQ(SOUND_InputRetry.Attempts, 2);
        EXPECT_EQ(CountEntries(TakeErrorHistory(), DEBUG_LEVEL_ERROR, kNoSoundCard), 1) << "once per episode";
    }
    ScopedAlsaConfig alsa(kAlsaDefaultNull);
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
    EXPECT_EQ(SOUND_InputOpenFailed.load(), 0);
    const auto history = TakeErrorHistory();
    EXPECT_EQ(CountAtLevel(history, DEBUG_LEVEL_ERROR), 0);
    EXPECT_EQ(CountEntries(history, DEBUG_LEVEL_INFO, std::string(kNoSoundCard) + " (2 attempts, opened)"), 1);
}

// A program started with a file tries the card first; once the file is the input, the card's
// failure no longer stands on the status line.
TEST_F(AudioDevices, AFailureLeavesTheStatusLineWhenAFileBecomesTheInput)
{
    ScopedAlsaConfig alsa(kAlsaDefaultMissing);
    ServeStartUpRequests();
    ASSERT_STREQ(SpecDispStatusText[kSoundThreadSlot], kNoSoundCard);
    SOUND_InputKind.store(SOUND_IO_AUDIO_FILE);
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
    EXPECT_STREQ(SpecDispStatusText[kSoundThreadSlot], "");
    EXPECT_EQ(SOUND_InputOpenFailed.load(), 0);
    SOUND_InputKind.store(SOUND_IO_ADC);  // back to the card: reported again
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
    EXPECT_STREQ(SpecDispStatusText[kSoundThreadSlot], kNoSoundCard);
}

// Asking for the input stream at start leaves the sound card to open as any other input: the
// user would otherwise have no input at all until the stream runs.
TEST_F(AudioDevices, TheStreamAtStartOptionDoesNotKeepTheSoundCardClosed)
{
    ScopedAlsaConfig alsa(kAlsaDefaultNull);
    const int32_t saved = UConfig.StreamOptions;
    UConfig.StreamOptions |= CFG_STREAM_CONNECT_INPUT_AT_START;
    ServeStartUpRequests();
    EXPECT_TRUE(SoundDev->IsInputOpen());
    EXPECT_EQ(SOUND_InputOpenFailed.load(), 0);
    UConfig.StreamOptions = saved;
}

TEST_F(AudioDevices, OnlyASoundCardInputThatIsSwitchedOnIsOpened)
{
    ScopedAlsaConfig alsa(kAlsaDefaultMissing);
    struct Case {
        const char* name;
        const char* device;
        int32_t kind;
        int32_t enabled;
        bool reported;
    };
    const Case cases[] = {
        {"a named PCM that does not exist", "telvoro_no_such_pcm", SOUND_IO_ADC, 1, true},
        {"the default card by its number", "-1 Default WAVE input", SOUND_IO_ADC, 1, true},
        {"input switched off", "", SOUND_IO_ADC, 0, false},
        {"a file being analysed", "", SOUND_IO_AUDIO_FILE, 1, false},
        {"no input device", "None (off)", SOUND_IO_ADC, 1, false},
        {"a network stream", "http://127.0.0.1:1/stream", SOUND_IO_ADC, 1, false},
    };
    for (const Case& c : cases) {
        std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "%s", c.device);
        SOUND_InputKind.store(c.kind);
        SOUND_InputEnabled.store(c.enabled);
        ClearStatusSlots();
        SOUND_RequestInitAudioDevices();
        SOUND_Housekeeping();
        const auto history = TakeErrorHistory();
        EXPECT_EQ(CountAtLevel(history, DEBUG_LEVEL_ERROR), c.reported ? 1 : 0) << c.name;
        EXPECT_EQ(SpecDispStatusText[kSoundThreadSlot][0] != '\0', c.reported) << c.name;
        EXPECT_EQ(SOUND_InputOpenFailed.load(), c.reported ? 1 : 0) << c.name;
    }
}

TEST_F(AudioDevices, SlowOutputGetsShorterBuffersAndAFailedOutputIsNotRetried)
{
    ScopedAlsaConfig alsa(kAlsaDefaultCaptureOnly);  // the output fails to open
    // Output at 8000 S/s, chain at 48000 S/s, 8192-sample chunks: k = 48000 / 8001 = 5, so
    // 8192 -> 4096 (k 2), and no further since 4096 is not above 4096.
    ASSERT_EQ(SOUND_LastGoodChunkSize.load(), 8192);
    UConfig.UseDifferentOutputSR = 1;
    UConfig.NominalOutputSampleRate = 8000;
    SOUND_OutputEnabled.store(1);
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
    EXPECT_EQ(SoundDev->OutputBufferFramesAsked, 4096);
    EXPECT_EQ(CountEntries(TakeErrorHistory(), DEBUG_LEVEL_ERROR, " in SoundOutOpen"), 1);
    EXPECT_EQ(SOUND_OutputOpenFailed.load(), 1);

    SoundDev->OutputBufferFramesAsked = 0;
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
    EXPECT_EQ(SoundDev->OutputBufferFramesAsked, 0);
    EXPECT_EQ(CountAtLevel(TakeErrorHistory(), DEBUG_LEVEL_ERROR), 0);
}

}  // namespace

}  // namespace audio_devices_test
