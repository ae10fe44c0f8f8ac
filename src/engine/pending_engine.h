// Stand-in for the audio engine until it exists: the sample rates at the nodes of the
// processing chain, the radio frequency in effect, the engine's copy of the VFO frequency, the
// rounding of measured rates to standard ones, the output's fallback rate, the input and
// recorder file objects with the input state, the thread's start and stop, the analysers' ring
// parameters and the recorder's preparation.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "config/analyser_settings.h"
#include "config/user_config.h"
#include "dsp/chunk_info.h"
#include "media/audio_file_io.h"

// Sample rate at a node of the processing chain (samples per second); no chain runs yet.
inline double SOUND_UpdateSampleRates(int /*node*/)
{
    return 0.0;
}

// The engine's copy of the radio's VFO (receiver NCO) frequency, Hz. The main window hands
// [SDR] NcoFreqHz to it after loading settings; the receiver control tunes from it.
inline double SOUND_VfoFrequency = 0.0;

// The nominal rate at every node until the chain exists: 0 = no input. Tests set it.
inline double SOUND_StandInNodeSampleRate = 0.0;

// Nominal sample rate at a node of the processing chain.
inline double SOUND_GetNodeSampleRate(int /*node*/)
{
    return SOUND_StandInNodeSampleRate;
}

// The radio (VFO) frequency in effect: without a receiver that reports its own, the
// configured one.
inline double SOUND_GetRadioFrequency()
{
    return UConfig.NcoFreqHz;
}

// The standard rate within 1 S/s of the rate, else the rate unchanged. The standard rates are
// the common sound-card rates and those of receivers clocked at 66.666667 MHz, each divided
// by 2^i x 3^j (i, j 0..7); the first match in that order wins.
inline double SOUND_RoundToStandardSampleRate(double rate)
{
    static constexpr double kBaseRates[17] = {
        5512.5, 8000, 11025, 22050, 44100, 48000, 96000, 192000, 8138.0208740234375,
        16276.041748046875, 37792.89512471655, 111111.11166666666, 196078.43235294116,
        125000, 250000, 500000, 1000000};
    for (double base : kBaseRates) {
        double byTwo = base;
        for (int i = 0; i < 8; ++i, byTwo /= 2.0) {
            double candidate = byTwo;
            for (int j = 0; j < 8; ++j, candidate /= 3.0) {
                const double difference = rate - candidate;
                if (difference > -1.0 && difference < 1.0) return candidate;
            }
        }
    }
    return rate;
}

// The output rate the sound thread had to fall back to because the output device refused the
// nominal one; 0 when none. Written by the sound thread, read by the configuration.
inline std::atomic<int32_t> SoundOutputFallbackRate{0};

// --- Input state and file objects ---

// T_SoundIoKind values the analysis input sets.
inline constexpr int32_t SOUND_IO_OFF = 0;
inline constexpr int32_t SOUND_IO_DAC = 2;
inline constexpr int32_t SOUND_IO_AUDIOIO = 3;
inline constexpr int32_t SOUND_IO_DA_SERVER = 5;
inline constexpr int32_t SOUND_IO_AUDIO_FILE = 6;
inline constexpr int32_t SOUND_IO_STREAM = 7;
inline constexpr int32_t SOUND_IO_COM_PORT = 8;
inline constexpr int32_t SOUND_IO_AUDIO_MSG = 9;

inline std::atomic<int32_t> SOUND_InputKind{0};
inline std::atomic<int32_t> SOUND_OutputKind{0};
inline std::atomic<int32_t> SOUND_InputEnabled{0};         // the input is active
inline std::atomic<int32_t> SOUND_FileFinished{0};         // the thread read the input to its end
inline std::atomic<int32_t> SOUND_FinishedNoticeGiven{0};
inline std::atomic<int32_t> SOUND_InputStoppedForReopen{0};

// The analysis input (player) and the recorder's output.
inline C_AnyAudioFileIO SOUND_InputFile;
inline C_AnyAudioFileIO SOUND_RecorderFile;

// The sound thread's audio-file lock around every open, close and reconfiguration of the
// input file object; no thread reads it yet.
inline void SOUND_LockInputFile() {}
inline void SOUND_UnlockInputFile() {}

// --- The thread ---

inline bool SOUND_IsThreadRunning()
{
    return false;
}
inline bool SOUND_TerminateAndDeleteThread()
{
    return true;
}
inline int32_t SOUND_ThreadLoopExitCount = 0;

// 2 when file input is paced by the audio output device, 1 by play-list playback, 3 otherwise.
inline int SOUND_GetFileInputPacing()
{
    return 3;
}

// Applies changed audio settings; the request flag that the housekeeping serves.
inline int32_t UpdateAudioSettingsCalls = 0;
inline void UpdateAudioSettings()
{
    ++UpdateAudioSettingsCalls;
}
inline std::atomic<int32_t> SOUND_UpdateAudioSettingsRequest{0};
inline void SOUND_RequestUpdateAudioSettings()
{
    SOUND_UpdateAudioSettingsRequest.store(1);
}

// The parameters with which the sound module feeds the analyser ring of a channel (0..3 the
// main analyser, 4 the second): one value per point, a length for two FFTs of the channel's
// decimated input, the input rate, the channel's decimation and centre frequency, and the
// configured source nodes.
inline void SOUND_GetBigBufferParams(int index, int* channels, int* length, double* sampleRate,
                                     int* decimation, double* ncoFrequency, int* sourceNodes)
{
    const int analyser = index >= 4 ? 1 : 0;
    const int channel = index >= 4 ? 0 : index;
    const T_AnalyserConfig& a = UConfig.Analyser[analyser];
    const T_AnalyserChannelConfig& c = a.Channel[a.Same4AllChnls != 0 ? 0 : channel];
    const int divisor = std::max(1, c.RateDivisor);
    if (channels != nullptr) *channels = 1;
    if (length != nullptr) *length = std::max(65536, 2 * std::max(1, c.NrOfSamples));
    if (sampleRate != nullptr) *sampleRate = SOUND_GetNodeSampleRate(0);
    if (decimation != nullptr) *decimation = divisor;
    if (ncoFrequency != nullptr) *ncoFrequency = c.CenterFrequency;
    if (sourceNodes != nullptr) {
        const int32_t* nodes[4][2] = {{&a.ConnectSpectrumTo, &a.ConnectSpectrumTo_Q},
                                      {&a.ConnectSpectrumCh2To, &a.ConnectSpectrumCh2To_Q},
                                      {&a.ConnectSpectrumCh3To, &a.ConnectSpectrumCh3To_Q},
                                      {&a.ConnectSpectrumCh4To, &a.ConnectSpectrumCh4To_Q}};
        sourceNodes[0] = *nodes[channel][0];
        sourceNodes[1] = *nodes[channel][1];
    }
}

// --- The recorder ---

inline int SOUND_GetRecorderSourceNode()
{
    return UConfig.RecorderSource;
}
inline int SOUND_GetRecorderChannelCount()
{
    return 1;
}
inline double SOUND_GetRecorderRadioFrequency()
{
    return SOUND_GetRadioFrequency();
}
// Prepares the recorder's buffer for its source; returns the rate it will deliver.
inline double SOUND_PrepareWaveFileOutput(int /*flag*/)
{
    return UConfig.WaveSaveSampleRate > 0.0 ? UConfig.WaveSaveSampleRate
                                            : static_cast<double>(UConfig.SampleRate);
}
// The chunk info kept in the buffer record of circuit node 15 (the decimated FFT input).
inline T_ChunkInfo SOUND_DecimatedInputChunkInfo{};
// The GPS position, else the configured location.
inline void SOUND_SetChunkInfoPosition(T_ChunkInfo* /*chunkInfo*/) {}
// Puts the recorder into its begin-recording state.
inline int32_t SOUND_RecorderBeginRequests = 0;
inline void SOUND_BeginRecording()
{
    ++SOUND_RecorderBeginRequests;
}
