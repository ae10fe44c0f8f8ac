// Helpers shared by the engine tests: a clock whose sleeps advance its own time (so pacing is
// checked without waiting), a fixture that sets the sound module up with the default settings
// and tears it down again, and readers of the FFT-input rings.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/defaults.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/sound_device.h"
#include "devices/sound_device_sources.h"
#include "dsp/sample_ring.h"
#include "engine/audio_settings.h"
#include "engine/circuit_nodes.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "support/test_support.h"
#include "util/error_history.h"
#include "util/memory.h"

namespace engine_test {

// Polls `done` until it holds or 20 s have passed (a real device keeps real time).
inline bool Eventually(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Time advances only by sleeps (and by an explicit Advance): a sleep returns at once.
class FakeClock : public ISoundClock {
public:
    explicit FakeClock(double start = 1.7e9) : m_now(start) {}
    double Now() override { return m_now.load(); }
    void SleepMs(int ms) override
    {
        if (ms > 0) m_now.store(m_now.load() + ms * 0.001);
        ++Sleeps;
        std::this_thread::yield();
    }
    double CounterSeconds() override { return m_now.load() - 1.7e9; }
    void Advance(double seconds) { m_now.store(m_now.load() + seconds); }
    std::atomic<int> Sleeps{0};

private:
    std::atomic<double> m_now;
};

// The sound module with the default settings at 48000 S/s and 100-ms chunks (8192 samples),
// two input channels, the fake clock, and a sound device that opens nothing.
class EngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        CFG_LoadDefaults();
        UConfig.SampleRate = 48000;
        UConfig.NominalOutputSampleRate = 48000;
        UConfig.ADC_Channels = 2;
        UConfig.SampleRateDivisor = 1;
        UConfig.ResampleInputMode = 0;
        UConfig.StartSignalGenerator = 0;
        UConfig.MinimizeLatency = 0;
        MConfig.AudioChunkSize_ms = 100;
        std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "hw:0");
        std::snprintf(MConfig.AudioOutputDeviceOrDriver, 256, "%s", "hw:0");
        SOUND_SetClock(&clock);
        SOUND_IdleWaitMs.store(2000);
        SoundDev = new CSound();
        SOUNDDEV_RegisterSources();
        SOUND_Init();
        SOUND_InputKind.store(SOUND_IO_OFF);
        SOUND_InputEnabled.store(0);
        SOUND_OutputEnabled.store(0);
        SOUND_TerminateRequest.store(0);
        SOUND_UpdateAudioSettingsRequest.store(0);
    }
    void TearDown() override
    {
        if (SOUND_Thread != nullptr) SOUND_TerminateAndDeleteThread();
        SOUND_TerminateAll();
        SOUND_SetClock(nullptr);
        SOUND_TerminateRequest.store(0);
        SOUND_SetTerminateTimeoutMs(10000);
    }

    // Points ring `index` at the sources and marks it in use.
    static T_BigBuf* FeedRing(int index, int first, int second, int type = BIGBUF_TYPE_REAL)
    {
        T_BigBuf* ring = BigBuffers[index].load();
        ring->SourceNode1.store(first);
        ring->SourceNode2.store(second);
        ring->SampleType = type;
        ring->Enabled.store(1);
        return ring;
    }
    static uint64_t Written(int index)
    {
        T_BigBufStatus status{};
        BIGBUF_GetStatus(BigBuffers[index].load(), &status);
        return status.WriteCounter;
    }

    FakeClock clock;
};

// Analyser 1's ring gets the first input node as it is (real, at the full rate), without rate
// calibration and without an output device: what the tests of live inputs look at.
inline void InputNodeToAnalyserRing()
{
    UConfig.Analyser[0].ConnectSpectrumTo = NODE_L1;
    UConfig.Analyser[0].ConnectSpectrumTo_Q = 0;
    UConfig.Analyser[0].Channel[0].RateDivisor = 1;
    UConfig.Analyser[0].Channel[0].ComplexFFT = 0;
    UConfig.SrCalEnabled = 0;
    MConfig.AudioOutputDeviceOrDriver[0] = '\0';
}

// As the main window starts audio: the input device and kind set, then the device opened by the
// main timer's service through the selected source. The caller checks SoundDev->IsInputOpen().
inline void OpenInputAsTheMainWindowDoes(const std::string& device, int32_t kind)
{
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "%s", device.c_str());
    SOUND_InputKind.store(kind);
    SOUND_InputEnabled.store(1);
    SOUND_CircuitRequest.store(1);
    SOUND_UpdateAudioSettingsRequest.store(1);
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
}

// Empties the error history and returns what it held.
inline std::vector<T_ErrorHistoryEntry> TakeErrorHistory()
{
    std::vector<T_ErrorHistoryEntry> entries;
    T_ErrorHistoryEntry entry{};
    while (DEBUG_ReadErrorHistory(&entry) != 0) entries.push_back(entry);
    return entries;
}

// The entries at a level whose text (after its time stamp) ends as given.
inline int CountEntries(const std::vector<T_ErrorHistoryEntry>& entries, int level, const std::string& text)
{
    int n = 0;
    for (const T_ErrorHistoryEntry& e : entries) {
        const std::string s = e.sz511Text;
        if (e.iLevel == level && s.size() >= text.size() && s.compare(s.size() - text.size(), text.size(), text) == 0) ++n;
    }
    return n;
}

// The generator's default tones alone through the chain, and the recorder taking them from the
// first input node, untriggered.
inline void UseGeneratorForRecorder()
{
    UConfig.ChainBothChannels = 0;
    UConfig.StartDigitalFilter = 0;
    UConfig.DigitalFilterBypass = 3;
    UConfig.Trigger.TrigSource = 0;
    UConfig.StartSignalGenerator = 1;
    UConfig.ConnectGeneratorToInput = 3;
    UConfig.RecorderSource = NODE_L1;
    UConfig.RecorderFlags = 0;
}

// A chunk info as the thread stamps it.
// Plays an audio file as input through a real sound thread until the file has ended and the
// thread has stopped.
inline testing::AssertionResult PlayFileThroughSoundThread(const std::string& path, int maxWaits = 2000)
{
    if (SOUND_InputFile.InOpen(path.c_str(), 0, 1, nullptr, 0) != 1) return testing::AssertionFailure() << "no file";
    SOUND_FileFinished.store(0);
    SOUND_InputKind.store(SOUND_IO_AUDIO_FILE);
    SOUND_InputEnabled.store(1);
    SOUND_Thread = new TSoundThread(true);
    SOUND_Thread->Resume();
    for (int wait = 0; wait < maxWaits && SOUND_FileFinished.load() == 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (SOUND_FileFinished.load() != 1) return testing::AssertionFailure() << "the file did not end";
    if (!SOUND_TerminateAndDeleteThread()) return testing::AssertionFailure() << "the thread did not stop";
    return testing::AssertionSuccess();
}

inline T_ChunkInfo Chunk(int n, double rate = 48000.0, long double time = 1.7e9L)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = n;
    ci.SampleCapacity = n;
    ci.PrecSamplingRate = rate;
    ci.UnixTime = time;
    ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
    return ci;
}

// The power of the values at `cycles` periods over their length (one bin of their DFT).
inline double BinPower(const std::vector<float>& values, double cycles)
{
    double re = 0.0;
    double im = 0.0;
    const double w = 2.0 * M_PI * cycles / static_cast<double>(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        re += values[i] * std::cos(w * static_cast<double>(i));
        im -= values[i] * std::sin(w * static_cast<double>(i));
    }
    return re * re + im * im;
}

// The samples of a raw file of 16-bit little-endian mono frames, as floats of full scale 1.
inline std::vector<float> ReadSixteenBitMono(const std::string& path)
{
    const std::string bytes = test_support::ReadFile(path);
    std::vector<float> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto lo = static_cast<uint8_t>(bytes[2 * i]);
        const auto hi = static_cast<uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)))) / 32768.0f;
    }
    return samples;
}

}  // namespace engine_test
