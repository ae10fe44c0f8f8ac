// The sound thread: passes driven on the test's own thread with a clock whose sleeps advance
// its time (pacing, time stamps, overload), and a real thread for the hand-over, the stop
// within the time-out and a thread that does not stop.
#include "engine/sound_thread.h"

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "devices/sound_device.h"
#include "engine/engine_hooks.h"
#include "engine/sound_module.h"
#include "engine_test_support.h"
#include "engine/audio_devices.h"
#include "engine/audio_settings.h"
#include "engine/circuit_switching.h"
#include "engine/device_retry.h"
#include "media/audio_file_types.h"
#include "support/alsa_config.h"
#include "support/test_support.h"

namespace sound_thread_test {

namespace {

using engine_test::EngineTest;

// Writes a mono 16-bit wave file of a sine tone; with a start time the file carries it.
void WriteTone(const std::string& path, double rate, double seconds, double frequency,
               double startTime = 0.0)
{
    const int frames = static_cast<int>(rate * seconds);
    std::vector<float> samples(frames);
    for (int i = 0; i < frames; ++i) samples[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * frequency * i / rate));
    C_AnyAudioFileIO out;
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = rate;
    ci.NrOfSamplePoints = frames;
    ci.ChannelsPerSample = 1;
    ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE;
    if (startTime > 0.0) {
        ci.UnixTime = startTime;
        ci.ValidityFlags |= CHUNK_INFO_VALID_DATE;
    }
    ASSERT_EQ(out.OutOpen(path.c_str(), 0, 0, startTime > 0.0 ? AUDIO_OUT_INF1 : 0, 16, 1, &ci, 0.0, ' '), 1);
    ASSERT_EQ(out.WriteSamples(samples.data(), &ci, nullptr), frames);
    out.CloseFile();
}

class SoundThread : public EngineTest {
protected:
    void TearDown() override
    {
        SOUND_InputFileOpening.store(0);
        SOUND_InputFile.CloseFile();
        AudioPlayList = T_PLAYLIST{};
        EngineTest::TearDown();
    }
    // A thread object that is never resumed: the test drives its passes.
    TSoundThread* Driven()
    {
        SOUND_Thread = new TSoundThread(true);
        EXPECT_TRUE(SOUND_Thread->BeginExecute());
        return SOUND_Thread;
    }
    void PlayFile(const std::string& path)
    {
        ASSERT_EQ(SOUND_InputFile.InOpen(path.c_str(), 0, 1, nullptr, 0), 1);
        SOUND_FileFinished.store(0);
        SOUND_FinishedNoticeGiven.store(0);
        SOUND_InputKind.store(SOUND_IO_AUDIO_FILE);
        SOUND_InputEnabled.store(1);
    }
    // One channel at 8 kHz without rate calibration, with chunks for it.
    bool UseMonoInputAt8kHz()
    {
        UConfig.SampleRate = 8000;
        UConfig.ADC_Channels = 1;
        UConfig.SrCalEnabled = 0;
        DeleteAudioBuffers();
        if (!SOUND_AllocAudioChunks(8000)) return false;
        SOUND_UpdateSampleRates(NODE_L1);
        return true;
    }
    // The sound cards by the names the device list gives ALSA's "default".
    static void UseDefaultCards()
    {
        std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "%s",
                      "-1 Default WAVE input");
        std::snprintf(MConfig.AudioOutputDeviceOrDriver, sizeof MConfig.AudioOutputDeviceOrDriver, "%s",
                      "-1 Default WAVE output");
    }
    test_support::TempDir dir;
};

TEST_F(SoundThread, FileWithoutOutputIsPacedToRealTime)
{
    ASSERT_TRUE(UseMonoInputAt8kHz());
    const std::string path = dir.file("minute.wav");
    WriteTone(path, 8000.0, 60.0, 440.0);
    PlayFile(path);
    TSoundThread* thread = Driven();
    std::vector<double> passTimes;
    std::vector<int> counts;
    for (int pass = 0; pass < 1000 && SOUND_FileFinished.load() == 0; ++pass) {
        ASSERT_TRUE(thread->RunPass());
        if (thread->GotInput && thread->WorkingChunkInfo.NrOfSamplePoints == thread->ChunkLength) {
            passTimes.push_back(clock.Now());
            counts.push_back(thread->WorkingChunkInfo.NrOfSamplePoints);
        }
    }
    ASSERT_GT(passTimes.size(), 400u);
    double audio = 0.0;
    for (size_t i = 11; i < counts.size(); ++i) audio += counts[i] / 8000.0;
    const double wall = passTimes.back() - passTimes[10];
    EXPECT_NEAR(wall / audio, 1.0, 0.001) << wall << " s for " << audio << " s of audio";
}

// While another thread opens the input file (a stream that takes seconds to answer) the passes
// leave the file alone: no samples taken from it, no end of the input reported. Once the open is
// handed back they read it again.
TEST_F(SoundThread, AFileBeingOpenedElsewhereIsNeitherReadNorEnded)
{
    ASSERT_TRUE(UseMonoInputAt8kHz());
    const std::string path = dir.file("second.wav");
    WriteTone(path, 8000.0, 1.0, 440.0);
    PlayFile(path);
    TSoundThread* thread = Driven();
    SOUND_InputFileOpening.store(1);
    for (int pass = 0; pass < 20; ++pass) {
        ASSERT_TRUE(thread->RunPass());
        EXPECT_FALSE(thread->GotInput);
    }
    EXPECT_EQ(SOUND_InputFile.GetParameterByID(AUDIO_PARAM_CURRENT_INDEX), 0);
    EXPECT_EQ(SOUND_FileFinished.load(), 0);
    SOUND_InputFileOpening.store(0);
    ASSERT_TRUE(thread->RunPass());
    EXPECT_TRUE(thread->GotInput);
    EXPECT_GT(SOUND_InputFile.GetParameterByID(AUDIO_PARAM_CURRENT_INDEX), 0);
}

// With the input switched off only the generator feeds the chain: 30 s of its chunks take 30 s
// of the clock, and their time stamps span the same 30 s.
TEST_F(SoundThread, WithoutAnInputTheChainKeepsTheClocksTime)
{
    ASSERT_TRUE(UseMonoInputAt8kHz());
    TSoundThread* thread = Driven();
    // The first passes start the time line and the pacer's deadline.
    for (int pass = 0; pass < 2; ++pass) ASSERT_TRUE(thread->RunPass());
    // Each pass stamps its chunk before the pacer sleeps: stamps and clock may differ by the one
    // chunk that the pass is ahead, never more.
    const double chunk = thread->WorkingChunkInfo.NrOfSamplePoints / 8000.0;
    const double start = clock.Now();
    const long double firstStamp = thread->WorkingChunkInfo.UnixTime;
    double audio = 0.0;
    long double lastStamp = firstStamp;
    for (int pass = 0; pass < 10000 && audio < 30.0; ++pass) {
        ASSERT_TRUE(thread->RunPass());
        ASSERT_FALSE(thread->GotInput);
        audio += thread->WorkingChunkInfo.NrOfSamplePoints / 8000.0;
        lastStamp = thread->WorkingChunkInfo.UnixTime;
    }
    ASSERT_GE(audio, 30.0);
    EXPECT_NEAR(clock.Now() - start, audio, chunk + 0.01);
    EXPECT_NEAR(static_cast<double>(lastStamp - firstStamp), audio, chunk + 0.01);
}

// A machine without a sound card, the input left on the card as the factory settings have it:
// the card does not open, and the generator alone feeds the chain, paced by the clock, its
// tones there within two seconds and its chunks stamped with the clock's time.
TEST_F(SoundThread, ACardThatDidNotOpenLeavesTheGeneratorToFeedTheChain)
{
    test_support::ScopedAlsaConfig alsa(test_support::kAlsaDefaultMissing);
    ASSERT_TRUE(UseMonoInputAt8kHz());
    engine_test::UseGeneratorForRecorder();
    MConfig.AudioInputDeviceOrDriver[0] = '\0';
    MConfig.AudioOutputDeviceOrDriver[0] = '\0';
    SOUND_InputKind.store(SOUND_IO_ADC);
    SOUND_InputEnabled.store(1);
    SOUND_UpdateAudioSettingsRequest.store(1);
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
    ASSERT_EQ(SOUND_InputOpenFailed.load(), 1);
    TSoundThread* thread = Driven();
    const double start = clock.Now();
    double tone = 0.0;
    double between = 0.0;
    long double lastStamp = 0.0L;
    double lastPass = start;
    while (clock.Now() - start < 2.0) {
        lastPass = clock.Now();
        ASSERT_TRUE(thread->RunPass());
        const int n = thread->WorkingChunkInfo.NrOfSamplePoints;
        if (n <= 0) continue;
        const std::vector<float> chunk(SndChunks[SND_L0], SndChunks[SND_L0] + n);
        // Power per sample of the 1000-Hz tone and of 950 Hz between the tones.
        tone = std::max(tone, engine_test::BinPower(chunk, 1000.0 * n / 8000.0) / n / n);
        between = std::max(between, engine_test::BinPower(chunk, 950.0 * n / 8000.0) / n / n);
        lastStamp = thread->WorkingChunkInfo.UnixTime;
    }
    // A tone of amplitude 0.1 gives (0.1 / 2)^2 in its bin.
    EXPECT_GT(tone, 0.5 * 0.0025);
    EXPECT_LT(between, 0.01 * tone);
    EXPECT_LE(clock.Now() - start, 2.5);  // paced, not run ahead
    EXPECT_NEAR(static_cast<double>(lastStamp), lastPass, 0.3);
}

// No sound card for input or output: the devices are tried once when audio starts, not again
// on every pass (which logged the failures twice a second and made the thread idle meanwhile).
TEST_F(SoundThread, ACardThatDidNotOpenIsNotTriedAgainOnEveryPass)
{
    test_support::ScopedAlsaConfig alsa(test_support::kAlsaDefaultMissing);
    ASSERT_TRUE(UseMonoInputAt8kHz());
    UseDefaultCards();
    SOUND_InputKind.store(SOUND_IO_ADC);
    SOUND_InputEnabled.store(1);
    SOUND_OutputKind.store(SOUND_IO_DAC);
    SOUND_OutputEnabled.store(1);
    SOUND_OutputOpenFailed.store(0);
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
    engine_test::TakeErrorHistory();
    TSoundThread* thread = Driven();
    const double start = clock.Now();
    while (clock.Now() - start < 5.0) {
        ASSERT_TRUE(thread->RunPass());
        SOUND_Housekeeping();  // the main timer serves the thread's requests
    }
    const auto history = engine_test::TakeErrorHistory();
    EXPECT_EQ(engine_test::CountEntries(history, DEBUG_LEVEL_ERROR, "no device driver present in SoundInOpen"), 0);
    EXPECT_EQ(engine_test::CountEntries(history, DEBUG_LEVEL_INFO, "Sound output closed"), 0);
    SOUND_OutputOpenFailed.store(0);
    SOUND_OutputEnabled.store(0);
}

// The attempts at the input card, read from its failure episode, with the clock's time of each;
// the error history's entries are taken as they come (it holds a limited number).
std::vector<double> AttemptTimes(TSoundThread* thread, engine_test::FakeClock& clock, double seconds,
                                 void (*eachPass)(), std::vector<T_ErrorHistoryEntry>* history)
{
    std::vector<double> times;
    int seen = SOUND_InputRetry.Attempts;
    const double start = clock.Now();
    while (clock.Now() - start < seconds) {
        EXPECT_TRUE(thread->RunPass());
        eachPass();
        SOUND_Housekeeping();  // the main timer serves the requests
        if (SOUND_InputRetry.Attempts != seen) times.push_back(clock.Now());
        seen = SOUND_InputRetry.Attempts;
        for (const T_ErrorHistoryEntry& e : engine_test::TakeErrorHistory()) history->push_back(e);
    }
    return times;
}

// No sound card, and the input switched to it (a file ended, or a window chose "ADC"), while the
// engine's own checks ask for the devices again and again (here: on every pass, as the settings'
// update finds the output closed). The card is tried with waits that double from a second up to
// the ceiling, and the error history gets the failure once; switching the input off ends the
// episode with one more line, the failure with the number of attempts.
TEST_F(SoundThread, ACardThatDoesNotOpenIsTriedLessAndLessOftenAndReportedOncePerEpisode)
{
    test_support::ScopedAlsaConfig alsa(test_support::kAlsaDefaultMissing);
    ASSERT_TRUE(UseMonoInputAt8kHz());
    UseDefaultCards();
    engine_test::TakeErrorHistory();  // what earlier tests left
    SOUND_SetInputOutputEnabled(true, true);
    SOUND_Housekeeping();
    ASSERT_EQ(SOUND_InputRetry.Attempts, 1);
    TSoundThread* thread = Driven();
    const double first = clock.Now();
    std::vector<T_ErrorHistoryEntry> history = engine_test::TakeErrorHistory();
    const std::vector<double> times = AttemptTimes(
        thread, clock, 130.0,
        [] {
            SOUND_RequestUpdateAudioSettings();
            SOUND_RequestInitAudioDevicesWhenDue();
        },
        &history);
    // Attempts 1 s, 2 s, 4 s ... 32 s apart (a pass late at most): at 1, 3, 7, 15, 31, 63, 95, 127 s.
    ASSERT_EQ(times.size(), 8u);
    double previous = first;
    for (size_t i = 0; i < times.size(); ++i) {
        const double wait = std::min(std::pow(2.0, static_cast<double>(i)), SOUND_RETRY_MAX_DELAY_S);
        EXPECT_GE(times[i] - previous, wait) << "attempt " << i + 2;
        EXPECT_LT(times[i] - previous, wait + 0.5) << "attempt " << i + 2;
        previous = times[i];
    }
    EXPECT_EQ(SOUND_InputRetry.Attempts, 9);
    // The user switches the input off: the episode ends.
    SOUND_SetInputOutputEnabled(false, true);
    SOUND_Housekeeping();
    EXPECT_EQ(SOUND_InputRetry.Attempts, 0);
    for (const T_ErrorHistoryEntry& e : engine_test::TakeErrorHistory()) history.push_back(e);
    EXPECT_EQ(engine_test::CountEntries(history, DEBUG_LEVEL_ERROR, "no device driver present in SoundInOpen"), 1);
    EXPECT_EQ(engine_test::CountEntries(history, DEBUG_LEVEL_INFO,
                                        "no device driver present in SoundInOpen (9 attempts, settings changed)"),
              1);
    int attemptLines = 0, outputLines = 0;
    for (const T_ErrorHistoryEntry& e : history) {
        const std::string text = e.sz511Text;
        for (const char* attempt : {"Opening or re-opening", "Trying to open input device", "Back from SoundDev->InOpen"}) {
            attemptLines += text.find(attempt) != std::string::npos;
        }
        outputLines += text.find("Sound output closed") != std::string::npos || text.find("SoundOutOpen") != std::string::npos;
    }
    EXPECT_EQ(attemptLines, 3) << "the first attempt's three lines only";
    EXPECT_LE(outputLines, 1) << "the output's one failure at most";
    SOUND_OutputOpenFailed.store(0);
    SOUND_OutputEnabled.store(0);
}

// A start, a switch or a changed setting tries the card at once, however long the wait; the
// failure is still reported once.
TEST_F(SoundThread, AnAskedForAttemptDoesNotWait)
{
    test_support::ScopedAlsaConfig alsa(test_support::kAlsaDefaultMissing);
    ASSERT_TRUE(UseMonoInputAt8kHz());
    MConfig.AudioInputDeviceOrDriver[0] = '\0';
    MConfig.AudioOutputDeviceOrDriver[0] = '\0';
    engine_test::TakeErrorHistory();  // what earlier tests left
    SOUND_SetInputOutputEnabled(true, false);
    SOUND_Housekeeping();
    for (int i = 0; i < 3; ++i) {
        SOUND_RequestInitAudioDevices();
        SOUND_Housekeeping();
    }
    EXPECT_EQ(SOUND_InputRetry.Attempts, 4);
    EXPECT_EQ(engine_test::CountEntries(engine_test::TakeErrorHistory(), DEBUG_LEVEL_ERROR,
                                        "no device driver present in SoundInOpen"),
              1);
}

// A generator that ran ahead of the clock while nothing paced it (before the card was given up)
// comes back to the clock's time once it runs on its own.
TEST_F(SoundThread, TheGeneratorsTimeStampsFollowTheClockWithoutAnInput)
{
    ASSERT_TRUE(UseMonoInputAt8kHz());
    TSoundThread* thread = Driven();
    for (int pass = 0; pass < 2; ++pass) ASSERT_TRUE(thread->RunPass());
    thread->RunningTime += 6.0L;  // six seconds ahead, as unpaced passes leave it
    for (int pass = 0; pass < 20; ++pass) ASSERT_TRUE(thread->RunPass());
    EXPECT_NEAR(static_cast<double>(thread->WorkingChunkInfo.UnixTime), clock.Now(), 0.3);
}

TEST_F(SoundThread, FileWithoutTimeStampsAdvancesOncePerChunk)
{
    const std::string path = dir.file("plain.wav");
    WriteTone(path, 48000.0, 2.0, 1000.0);
    PlayFile(path);
    TSoundThread* thread = Driven();
    std::vector<long double> times;
    for (int pass = 0; pass < 8; ++pass) {
        ASSERT_TRUE(thread->RunPass());
        ASSERT_TRUE(thread->GotInput);
        times.push_back(thread->WorkingChunkInfo.UnixTime);
    }
    const double chunk = 8192 / 48000.0;
    for (size_t i = 2; i < times.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(times[i] - times[i - 1]), chunk, 1e-6) << i;
    }
}

TEST_F(SoundThread, LoopingPlayListReplaysItsFirstEntry)
{
    const std::string a = dir.file("a.wav");
    const std::string b = dir.file("b.wav");
    WriteTone(a, 48000.0, 0.25, 1000.0);
    WriteTone(b, 48000.0, 0.25, 2000.0);
    PLAYLIST_Add(&AudioPlayList, a.c_str(), 0, 0);
    PLAYLIST_Add(&AudioPlayList, b.c_str(), 0, 0);
    AudioPlayList.CurrentIndex = 0;
    UConfig.PlayInLoops = 1;
    PlayFile(a);
    TSoundThread* thread = Driven();
    std::vector<std::string> opened;
    for (int pass = 0; pass < 6; ++pass) {
        ASSERT_TRUE(thread->RunPass());
        opened.push_back(SOUND_InputFile.GetOpenName());
    }
    // 12000-sample files, 8192-sample chunks: the second pass ends a and opens b, the third
    // ends b and starts the list again with a.
    EXPECT_EQ(opened[0], a);
    EXPECT_EQ(opened[1], b);
    EXPECT_EQ(opened[2], a);
    EXPECT_EQ(opened[4], b);
    EXPECT_EQ(SOUND_FileFinished.load(), 0);
}

// One file played in a loop starts again from its beginning when it ends, whatever its type:
// every pass after the first end still reads the tone.
class SoundThreadLoop : public SoundThread, public ::testing::WithParamInterface<const char*> {};

TEST_P(SoundThreadLoop, OneFilePlayedInALoopStartsAgainAtItsEnd)
{
    const std::string path = dir.file(GetParam());
    WriteTone(path, 48000.0, 0.25, 1000.0);
    UConfig.PlayInLoops = 1;
    PlayFile(path);
    TSoundThread* thread = Driven();
    for (int pass = 0; pass < 8; ++pass) {
        ASSERT_TRUE(thread->RunPass());
        ASSERT_TRUE(thread->GotInput) << "pass " << pass;
        double sum = 0.0;
        for (int i = 0; i < 4096; ++i) sum += static_cast<double>(SndChunks[SND_L0][i]) * SndChunks[SND_L0][i];
        EXPECT_GT(std::sqrt(sum / 4096), 0.2) << "pass " << pass;
    }
    EXPECT_EQ(SOUND_FileFinished.load(), 0);
    UConfig.PlayInLoops = 0;
}

INSTANTIATE_TEST_SUITE_P(FileTypes, SoundThreadLoop, ::testing::Values("loop.wav", "loop.ogg"));

TEST_F(SoundThread, SingleFileEndsOnceWithItsNotice)
{
    const std::string path = dir.file("short.wav");
    WriteTone(path, 48000.0, 0.1, 1000.0);
    UConfig.PlayInLoops = 0;
    PlayFile(path);
    TSoundThread* thread = Driven();
    ASSERT_TRUE(thread->RunPass());
    EXPECT_TRUE(thread->GotInput);
    EXPECT_EQ(thread->WorkingChunkInfo.NrOfSamplePoints, 4800);
    EXPECT_EQ(SndChunks[SND_L0][5000], 0.0f);  // zeros after the samples read
    EXPECT_EQ(SOUND_FileFinished.load(), 1);
    ASSERT_TRUE(thread->RunPass());
    EXPECT_FALSE(thread->GotInput);
    EXPECT_EQ(SOUND_FinishedNoticeGiven.load(), 1);
}

// What the web receiver was handed: the chunk's description, and the sum of every value it
// describes (read to the end, so that AddressSanitizer sees a read beyond the buffer).
struct T_WebAudioSeen {
    int calls = 0;
    int channels = 0;
    int points = 0;
    double sum = 0.0;
};
T_WebAudioSeen g_webAudio;

// With a web receiver client connected, the left output goes to it with a description that fits
// its buffer, however many channels the chain runs with.
TEST_F(SoundThread, TheWebReceiverGetsTheLeftOutputAsOneChannel)
{
    UConfig.SampleRate = 8000;
    UConfig.ADC_Channels = 2;
    UConfig.SrCalEnabled = 0;
    DeleteAudioBuffers();
    ASSERT_TRUE(SOUND_AllocAudioChunks(8000));
    SOUND_UpdateSampleRates(NODE_L1);
    const T_SoundHooks saved = SOUND_Hooks;
    g_webAudio = T_WebAudioSeen{};
    SOUND_Hooks.WebReceiverClients = [] { return 1; };
    SOUND_Hooks.WebReceiverAudio = [](const float* samples, const T_ChunkInfo* info) {
        ++g_webAudio.calls;
        g_webAudio.channels = info->ChannelsPerSample;
        g_webAudio.points = info->NrOfSamplePoints;
        for (int i = 0; i < info->NrOfSamplePoints * info->ChannelsPerSample; ++i) g_webAudio.sum += samples[i];
    };
    TSoundThread* thread = Driven();
    for (int pass = 0; pass < 4; ++pass) ASSERT_TRUE(thread->RunPass());
    SOUND_Hooks = saved;
    ASSERT_EQ(thread->WorkingChunkInfo.ChannelsPerSample, 2);
    ASSERT_GT(g_webAudio.calls, 0);
    EXPECT_EQ(g_webAudio.channels, 1);
    EXPECT_EQ(g_webAudio.points, thread->WorkingChunkInfo.NrOfSamplePoints);
}

// The stand-in device delivers n frames unless told to fail.
std::atomic<bool> g_deviceFails{false};
int Feed(CSound* device, float* const* destinations, int /*channels*/, int n, T_ChunkInfo* /*ci*/)
{
    if (g_deviceFails.load()) {
        device->InputErrorCode = 2114;
        return 0;
    }
    for (int i = 0; i < n; ++i) destinations[0][i] = 0.25f;
    return n;
}

TEST_F(SoundThread, GoodDeviceReadEndsARunOfFailedReads)
{
    SoundDev->Feeder = Feed;
    SoundDev->InputOpen = true;
    SOUND_InputKind.store(SOUND_IO_ADC);
    SOUND_InputEnabled.store(1);
    SOUND_InputDeviceType.store(CFG_INPUT_SOUNDCARD);
    TSoundThread* thread = Driven();
    g_deviceFails.store(true);
    for (int pass = 0; pass < 4; ++pass) ASSERT_TRUE(thread->RunPass());
    EXPECT_GT(thread->FailedReads.load(), 0);
    EXPECT_TRUE(SoundDev->IsInputOpen());
    g_deviceFails.store(false);
    ASSERT_TRUE(thread->RunPass());
    EXPECT_TRUE(thread->GotInput);
    EXPECT_EQ(thread->FailedReads.load(), 0);
    // Four more failures do not add up with the earlier ones to the "kick alive" close.
    g_deviceFails.store(true);
    for (int pass = 0; pass < 4; ++pass) ASSERT_TRUE(thread->RunPass());
    EXPECT_TRUE(SoundDev->IsInputOpen());
    g_deviceFails.store(false);
}

TEST_F(SoundThread, ElevenChainFailuresSetTheOverloadFlag)
{
    MConfig.DisableOverloadDetection = 0;
    // An input decimator that was never set up fails every chain run.
    UConfig.SampleRateDivisor = 2;
    SOUND_InputDecimator.FreeBuffer();
    TSoundThread* thread = Driven();
    SOUND_InputEnabled.store(0);  // the chain runs every pass
    FeedRing(0, NODE_L0, 0);
    for (int pass = 0; pass < 10; ++pass) ASSERT_TRUE(thread->RunPass());
    EXPECT_EQ(SOUND_OverloadFlag.load(), 0);
    EXPECT_EQ(Written(0), 10u * AllocdChunkSize.load());  // the taps before the failure ran
    ASSERT_TRUE(thread->RunPass());
    EXPECT_EQ(SOUND_OverloadFlag.load(), 1);
    ASSERT_TRUE(thread->RunPass());
    EXPECT_EQ(Written(0), 11u * AllocdChunkSize.load());  // while overloaded the chain rests
    SOUND_OverloadFlag.store(0);
}

TEST_F(SoundThread, BusyFlagParksTheRunningThreadBeforeBuffersAreRebuilt)
{
    SOUND_SetClock(nullptr);
    MConfig.AudioChunkSize_ms = 10;
    DeleteAudioBuffers();
    ASSERT_TRUE(SOUND_AllocAudioChunks(48000));
    SOUND_Thread = new TSoundThread(true);
    SOUND_InputEnabled.store(0);  // the chain runs every pass
    SOUND_Thread->Resume();
    const int32_t loops = SOUND_GetComponentState(SOUND_PUB_LOOP_COUNTER);
    for (int round = 0; round < 20; ++round) {
        SOUND_BusyFlag.store(1);
        ASSERT_TRUE(SOUND_WaitUntilThreadIdle(2000));
        DeleteAudioBuffers();
        ASSERT_TRUE(SOUND_AllocAudioChunks(round % 2 == 0 ? 44100 : 48000));
        SOUND_BusyFlag.store(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(SOUND_GetComponentState(SOUND_PUB_LOOP_COUNTER), loops);
    EXPECT_TRUE(SOUND_TerminateAndDeleteThread());
    EXPECT_EQ(SOUND_Thread, nullptr);
}

// A thread whose body ends at once (no chunk buffers to run on) has finished: it is deleted,
// not reported as stuck.
TEST_F(SoundThread, AThreadThatEndedAtItsStartIsDeletedNotReportedStuck)
{
    SOUND_SetClock(nullptr);
    DeleteAudioBuffers();
    SOUND_Thread = new TSoundThread(true);
    SOUND_Thread->Resume();
    ASSERT_TRUE(SOUND_Thread->WaitFor(5000));
    EXPECT_TRUE(SOUND_IsThreadParked());
    EXPECT_TRUE(SOUND_TerminateAndDeleteThread());
    EXPECT_EQ(SOUND_Thread, nullptr);
}

// The finished flag of a thread that was stopped must not reach its successor: until the new one
// has entered its body, a start request would take it for one that ended by itself and replace it.
TEST_F(SoundThread, ANewThreadIsNotTakenForTheFinishedOneBeforeIt)
{
    SOUND_SetClock(nullptr);
    MConfig.AudioChunkSize_ms = 10;
    DeleteAudioBuffers();
    ASSERT_TRUE(SOUND_AllocAudioChunks(48000));
    SOUND_Thread = new TSoundThread(true);
    SOUND_InputEnabled.store(0);
    SOUND_Thread->Resume();
    ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
    ASSERT_EQ(SOUND_ThreadFinished.load(), 1);

    SOUND_Thread = new TSoundThread(true);  // created suspended: it has not run a line yet
    EXPECT_EQ(SOUND_ThreadFinished.load(), 0);
    SOUND_Thread->Resume();
    EXPECT_TRUE(SOUND_TerminateAndDeleteThread());
}

TEST_F(SoundThread, StopsWithinTheTimeOut)
{
    SOUND_SetClock(nullptr);
    MConfig.AudioChunkSize_ms = 10;
    DeleteAudioBuffers();
    ASSERT_TRUE(SOUND_AllocAudioChunks(48000));
    SOUND_Thread = new TSoundThread(true);
    EXPECT_TRUE(SOUND_IsThreadParked());
    EXPECT_FALSE(SOUND_IsThreadRunning());
    SOUND_Thread->Resume();
    EXPECT_TRUE(SOUND_IsThreadRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(SOUND_TerminateAndDeleteThread());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(SOUND_Thread, nullptr);
    EXPECT_EQ(SOUND_ThreadFinished.load(), 1);
    EXPECT_TRUE(SOUND_TerminateAndDeleteThread());  // no thread: nothing to stop
}

TEST_F(SoundThread, StuckThreadKeepsEverythingItMayUse)
{
    SOUND_SetClock(nullptr);
    const std::string path = dir.file("long.wav");
    WriteTone(path, 48000.0, 1.0, 1000.0);
    PlayFile(path);
    SOUND_Thread = new TSoundThread(true);
    std::unique_lock<std::mutex> hold(SOUND_Thread->FileAccessLock);  // the next read blocks
    // The file reader sets the input kind from the open file as it starts, just before it
    // takes the lock: a kind it will correct shows when the thread is on its way into the
    // blocked read, however slowly a loaded machine lets it get there.
    SOUND_InputKind.store(SOUND_IO_STREAM);
    SOUND_Thread->Resume();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (SOUND_InputKind.load() != SOUND_IO_AUDIO_FILE && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(SOUND_InputKind.load(), SOUND_IO_AUDIO_FILE);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SOUND_SetTerminateTimeoutMs(300);
    EXPECT_FALSE(SOUND_TerminateAndDeleteThread());
    ASSERT_NE(SOUND_Thread, nullptr);
    SOUND_TerminateAll();  // must leave the thread's buffers and objects alone
    EXPECT_GT(AllocdChunkSize.load(), 0);
    EXPECT_NE(SndChunks[SND_L0], nullptr);
    EXPECT_NE(BigBuffers[0].load(), nullptr);
    EXPECT_NE(SoundDev, nullptr);
    hold.unlock();
    SOUND_SetTerminateTimeoutMs(10000);
    EXPECT_TRUE(SOUND_TerminateAndDeleteThread());
    EXPECT_EQ(SOUND_Thread, nullptr);
}

TEST_F(SoundThread, PaceSetterNames)
{
    EXPECT_STREQ(SOUND_PaceSetterName(0), "unknown");
    EXPECT_STREQ(SOUND_PaceSetterName(1), "Audio-In");
    EXPECT_STREQ(SOUND_PaceSetterName(2), "Audio-Out");
    EXPECT_STREQ(SOUND_PaceSetterName(3), "ProcThd");
    EXPECT_STREQ(SOUND_PaceSetterName(7), "??");
}

}  // namespace

}  // namespace sound_thread_test
