// The sound module's set-up and shut-down, its global lock and request flags, its objects and
// small services.
#include "engine/sound_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "config/audio_io_settings.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "devices/output_sink.h"
#include "devices/receiver_source_lines.h"
#include "engine/device_retry.h"
#include "engine/audio_devices.h"
#include "devices/sound_device.h"
#include "dsp/cosine_table.h"
#include "dsp/sample_ring.h"
#include "engine/audio_message_output.h"
#include "engine/file_servers.h"
#include "engine/input_sources.h"
#include "engine/blackboxes.h"
#include "engine/frequency_mixers.h"
#include "engine/receiver_start.h"
#include "engine/recorder.h"
#include "engine/signal_generator.h"
#include "engine/spectrum_player_link.h"
#include "engine/trigger_times.h"
#include "engine/udp_audio_input.h"
#include "media/analysis_input_record.h"
#include "platform/clock.h"
#include "platform/instance_info.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "references/time_signal_decoder.h"
#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/util_hooks.h"

std::atomic<int32_t> SOUND_UpdateAudioSettingsRequest{0};
std::atomic<int32_t> SOUND_InitAudioDevicesRequest{0};
std::atomic<int32_t> SOUND_ImmediateDeviceRequest{0};
std::atomic<int32_t> SOUND_CircuitRequest{0};
std::atomic<int32_t> SOUND_CalibratorRequest{0};
C_AnyAudioFileIO SOUND_InputFile;
C_AnyAudioFileIO& AnalysisInputFile = SOUND_InputFile;
std::atomic<int32_t> SOUND_InputFileOpening{0};
std::atomic<int32_t> SOUND_ReopenAbandoned{0};
std::condition_variable SOUND_ReopenEnded;
C_AnyAudioFileIO SOUND_RecorderFile;
T_PhaseAmplMeter SOUND_PhaseAmplMeters[PAM_NUM_METERS];
T_CounterTimer SOUND_Counter{};
CSoundDecimatingBuffer SOUND_WaveSaveBuffer;
CSoundUpsamplingBuffer SOUND_UpsamplingBuffer;
CSoundDecimatingBuffer SOUND_DacOutputBuffer;
std::atomic<double> SOUND_TimingStats[21] = {};
float SOUND_ArbitraryWaveform[1024] = {};
int32_t SOUND_ArbitraryWaveformLength = 0;
std::atomic<int32_t> SOUND_LineAudioThd{0};
std::atomic<int32_t> SOUND_LineAudio50ms{0};

namespace {

// The global lock: created by SOUND_Init, deleted last by SOUND_TerminateAll.
std::mutex s_lock;
std::atomic<bool> s_lockCreated{false};
std::atomic<int32_t> s_nesting{0};
bool s_firstInit = true;
std::atomic<bool> s_fatalError{false};
// The analysed file's channels as the analysis record had them when the file lock was last let
// go: the processing chain reads them on the sound thread outside the lock.
std::atomic<int32_t> s_fileChannels{0};

void CreateFftInputRings()
{
    s_fatalError.store(false);
    SOUND_BigBufReadersHold.store(1);
    for (int i = 0; i < BIGBUF_COUNT; ++i) {
        int channels = 1;
        int length = 0;
        double rate = 0.0;
        double nco = 0.0;
        int sources[2] = {0, 0};
        SOUND_GetBigBufferParams(i, &channels, &length, &rate, nullptr, &nco, sources);
        if (BigBuffers[i].load() != nullptr) {
            SOUND_SleepMs(20);
            BIGBUF_Delete(&BigBuffers[i]);
        }
        T_BigBuf* ring = BIGBUF_Create(rate, channels, length);
        if (ring == nullptr) {
            // Without its rings the engine cannot feed the analysers: report it and keep the
            // sound thread from running instead of ending the program.
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_SEVERE, 0, -1,
                                    "Failed to create FFT input buffer %d: sound thread stopped", i);
            s_fatalError.store(true);
            SOUND_TerminateRequest.store(1);
            if (SOUND_Thread != nullptr) SOUND_Thread->Terminate();
            continue;
        }
        ring->NcoFrequency = nco;
        ring->SourceNode1.store(sources[0]);
        ring->SourceNode2.store(sources[1]);
        BigBuffers[i].store(ring);
        SOUND_BigBufAlignRequest[i].store(-1);
    }
    SOUND_BigBufReadersHold.store(0);
}

void SetDecimatedRates()
{
    double rate = SOUND_GetCalibratedNodeSampleRate(NODE_L0);
    if (rate < 1.0) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Config error : Calibrated Sampling Rate = %lf", rate);
        rate = 1.0;
    }
    SOUND_InputSampleRate.store(rate);
    SOUND_DecimatedSampleRate.store(rate);
    SOUND_ProcessingSampleRate.store(rate);
    SOUND_DecimatedChunkCount.store(AllocdChunkSize.load());
    if (UConfig.SampleRateDivisor > 1) {
        SOUND_ProcessingSampleRate.store(rate / UConfig.SampleRateDivisor);
        SOUND_DecimatedChunkCount.store(SOUND_LastGoodChunkSize.load() / UConfig.SampleRateDivisor);
    }
}

}  // namespace

double SOUND_JobClock()
{
    return PLAT_GetMonotonicNanoseconds() * 1e-9;
}

void SOUND_AddJobTime(int job, double since)
{
    if (job < 0 || job >= 21) return;
    const double elapsed = SOUND_JobClock() - since;
    // One read-modify-write: the debug window takes the sum with an exchange meanwhile.
    SOUND_TimingStats[job].fetch_add(elapsed, std::memory_order_relaxed);
}

// --- The global lock ---

void SOUND_EnterCriticalSection()
{
    if (!s_lockCreated.load()) return;
    s_lock.lock();
    s_nesting.fetch_add(1);
}

void SOUND_LeaveCriticalSection()
{
    if (!s_lockCreated.load()) return;
    if (s_nesting.fetch_sub(1) - 1 < 0) {
        DEBUG_BreakHook();
        s_nesting.store(0);
        return;  // an unbalanced leave would unlock a lock this thread does not hold
    }
    s_lock.unlock();
}

void SOUND_RequestUpdateAudioSettings()
{
    SOUND_UpdateAudioSettingsRequest.store(1);
}

void SOUND_RequestInitAudioDevices()
{
    SOUND_ImmediateDeviceRequest.store(1);
    SOUND_InitAudioDevicesRequest.store(1);
}

void SOUND_RequestInitAudioDevicesWhenDue()
{
    SOUND_InitAudioDevicesRequest.store(1);
}

bool SOUND_HasFatalError()
{
    return s_fatalError.load();
}

// --- Set-up ---

// Main thread, before the sound thread starts: reads the settings as they are.
void SOUND_Init()
{
    s_lockCreated.store(true);
    SOUND_ReportedNcoFrequency.store(UConfig.NcoFreqHz);
    if (AllocdChunkSize.load() == 0) SOUND_AllocAudioChunks(static_cast<int>(SOUND_GetNodeSampleRate(NODE_L1)));
    if (s_firstInit) {
        for (auto& ring : BigBuffers) ring.store(nullptr);
        SOUND_ResetBlackboxes();
        for (T_PhaseAmplMeter& meter : SOUND_PhaseAmplMeters) {
            PAM_Init(&meter, PAM_MODE_NONE, CFG_GetInputSampleRate(), 10000.0, 1.0, 10.0, 1);
        }
    }
    const T_CounterConfig& counter = UConfig.Counter;
    COUNTER_Init(&SOUND_Counter, counter.Mode, counter.Options, counter.TriggerLevel, counter.Hysteresis,
                 counter.GateTime, counter.HoldoffTime, s_firstInit ? 1 : 0);
    s_firstInit = false;
    std::memset(SOUND_InputErrorText, 0, sizeof SOUND_InputErrorText);
    std::memset(SOUND_OutputErrorText, 0, sizeof SOUND_OutputErrorText);
    SOUND_PublishErrorTexts();
    SOUND_InputKind.store(SOUND_IO_ADC);
    SOUND_InputEnabled.store(1);
    SOUND_OutputKind.store(SOUND_IO_DAC);
    SOUND_OutputEnabled.store(0);
    SOUND_PauseFlag.store(0);
    SOUND_UpdateAudioSettingsRequest.store(1);
    SOUND_InitAudioDevicesRequest.store(0);
    SOUND_ImmediateDeviceRequest.store(0);
    SOUND_ResetDeviceRetries();
    // Audio starts anew: a device that failed to open before is tried again (without this, a
    // failure left from an earlier start kept the thread from ever asking for the input).
    SOUND_InputOpenFailed.store(0);
    SOUND_OutputOpenFailed.store(0);
    SetDecimatedRates();
    DEC_InitCosTable();
    SOUND_ClearArbitraryWaveform(1024);
    GENERATOR_Init();
    SOUND_ClearTriggerTimes();
    SOUND_ResetRecorder();
    SOUND_SetSpectrumPlayerBuffer(nullptr);
    CreateFftInputRings();
    for (auto& stat : SOUND_TimingStats) stat.store(0.0);
    SOUND_OutputResampleRatio.store(1.0);
    SOUND_InitFrequencyMixers();
    SOUND_UpdateBigBufferFrequencies(0);
}

// --- Shut-down ---

void SOUND_TerminateAll()
{
    SOUND_WaitForReceiverStart();  // the receiver's worker may still be inside its device
    SOUND_FreeSpectrumPlayerBuffers();
    UTL_WriteLog("SOUND_TerminateAll: freed spectrum player");
    bool stopped = true;
    if (SOUND_Thread != nullptr) stopped = SOUND_TerminateAndDeleteThread();
    if (!stopped) {
        // The thread may still be inside any of the objects below: leave them all alone (the
        // process ends soon) and say where it hangs.
        char text[64];
        snprintf(text, sizeof text, "DSP-thread stuck in line %d !", SOUND_LineAudioThd.load());
        UTL_ShowCloseProgress(text);
        SOUND_LogLastSourceLines();
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Returning from SOUND_TerminateAll()");
        return;
    }
    SOUND_CloseUdpAudioSocket();
    SOUND_StopFileServers();
    if (SoundDev != nullptr) {
        INPUTSRC_CloseDevices([](const T_InputSource*) { UTL_WriteLog("Closing input device..."); }, nullptr);
        UTL_WriteLog("Closing output device...");
        const T_OutputSink* sink = SOUND_OutputSink.load();
        if (sink != nullptr) sink->Close(sink->Context);
        SOUND_SleepMs(200);
        UTL_WriteLog("Deleting SoundDev...");
        delete SoundDev;
        SoundDev = nullptr;
    }
    // The receivers and plug-in sources free their devices and leave the registry.
    INPUTSRC_ForEach(
        [](const T_InputSource* source, void*) {
            if (source->Release != nullptr) source->Release(source->Context);
        },
        nullptr);
    SOUND_OutputSink.store(nullptr);
    OUTSINK_ForEach(
        [](const T_OutputSink* sink, void*) {
            if (sink->Release != nullptr) sink->Release(sink->Context);
        },
        nullptr);
    for (auto& slot : SOUND_OutputResampler) {
        T_ResampleState* resampler = slot.exchange(nullptr);
        if (resampler != nullptr) {
            UTL_WriteLog("Closing audio-resampler ...");
            RESAMPLE_Close(resampler);
        }
    }
    RESAMPLER_Free(&SOUND_InputResampler);
    SOUND_FreeBlackboxes();
    UTL_WriteLog("Closing upsampling buffer ...");
    SOUND_UpsamplingBuffer.FreeBuffer();
    UTL_WriteLog("Closing decimating buffers...");
    SOUND_WaveSaveBuffer.FreeBuffer();
    UTL_WriteLog("Closing input decimator ...");
    SOUND_InputDecimator.FreeBuffer();
    UTL_WriteLog("Closing DAC output buffer ...");
    SOUND_DacOutputBuffer.FreeBuffer();
    UTL_WriteLog("Deleting FFT-feeding buffers ...");
    SOUND_BigBufReadersHold.store(1);
    SOUND_SleepMs(10);
    for (auto& ring : BigBuffers) {
        if (ring.load() != nullptr) BIGBUF_Delete(&ring);
    }
    SOUND_BigBufReadersHold.store(0);
    UTL_WriteLog("Deleting audio chunks ...");
    DeleteAudioBuffers();
    UTL_WriteLog("Deleting frequency calibrators ...");
    FREQCAL_Free(&SRCalibrator);
    FREQCAL_Free(&FOCalibrator);
    PPRMV_Delete(&SOUND_PulseRemover);
    UTL_WriteLog("Deleting external I/O buffers ...");
    SOUND_FreeAudioMessageInput();
    SOUND_FreeAudioMessageOutput();
    SOUND_InputFile.FreeResources();
    SOUND_RecorderFile.FreeResources();
    if (s_lockCreated.exchange(false)) UTL_WriteLog("Deleting critical section ...");
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Returning from SOUND_TerminateAll()");
}

// --- Small services ---

int SOUND_GetInputChannelCount()
{
    // A file brings its channels along: a two-channel file is analysed as two channels although
    // the Audio I/O page says one for the input device. A one-channel file still goes to both
    // channels when two are configured (the reader copies it).
    const int configured = SOUND_Settings().ADC_Channels;
    const int file = s_fileChannels.load();
    if (!SOUND_IsFileAnalysisRunning() || file <= configured) return configured;
    return std::min<int>(file, 4);
}

void SOUND_PublishAnalysedFileChannels()
{
    s_fileChannels.store(AudioFileParams.Channels);
}

int SOUND_GetChainChannelCount()
{
    const T_SoundSettings& s = SOUND_Settings();
    return (SOUND_GetInputChannelCount() < 2 || s.ResampleInputMode == 1) ? 1 : 2;
}

int SOUND_GetChainWidth()
{
    return (SOUND_GetChainChannelCount() > 1 || SOUND_Settings().ChainBothChannels != 0) ? 2 : 1;
}

bool SOUND_IsInputPreprocessingOn()
{
    const T_SoundSettings& s = SOUND_Settings();
    return s.SampleRateDivisor > 1 || s.InputPreprocFlags != 0 || s.ResampleInputMode > 0 || s.IQInputSwapChannels != 0;
}

bool SOUND_IsOutputResamplerNeeded()
{
    const T_SoundSettings& s = SOUND_Settings();
    if (s.ResampleInputMode > 0) return false;
    if (s.UseDifferentOutputSR != 0 || s.ResampleToNominalOutputSR != 0) return true;
    return static_cast<int>(SOUND_GetNodeSampleRate(NODE_L1)) != s.OutputSampleRate;
}

bool SOUND_UsesOutputDevice()
{
    if (SOUND_IsFileAnalysisRunning()) return false;
    const T_SoundSettings& s = SOUND_Settings();
    if (s.ProdDACactive != 0 || s.SendAudioViaCopydata != 0) return false;
    if ((s.AudioViaIPOptions & CFG_AUDIO_VIA_IP_SENDING) != 0) return false;
    return s.OutputDeviceType != CFG_INPUT_SDR_IQ && s.OutputDeviceType != CFG_INPUT_PERSEUS;
}

bool SOUND_ReopenInputStream(std::unique_lock<std::mutex>& fileLock)
{
    // A stream that another thread is opening is that thread's until it is done: a re-open
    // would close its connection under it (the caller holds the file lock, under which the
    // opening is announced). Nor is an input the main thread closed during a re-open.
    if (SOUND_InputFileOpening.load() != 0 || SOUND_ReopenAbandoned.load() != 0) return false;
    if (InstanceInfo.Closing != 0 || (SOUND_Settings().StreamOptions & CFG_STREAM_RECONNECT_INPUT) == 0 ||
        SOUND_InputFile.IsStream() == 0) {
        return false;
    }
    const int type = SOUND_InputFile.GetFileType();
    const std::string url = SOUND_InputFile.GetOpenName();
    SOUND_InputFile.CloseFile("to try re-open");
    const int flags = 1 | (SOUND_GetFileInputPacing() == 2 ? 8 : 0);
    // A server that does not answer holds the connection up for seconds: the main thread, which
    // takes the lock for every open, close and status of the input, is not kept waiting that long.
    SOUND_InputFileOpening.store(SOUND_INPUT_REOPENING);
    fileLock.unlock();
    bool ok = SOUND_InputFile.InOpen(url.c_str(), type, flags, nullptr, 0) != 0;
    fileLock.lock();
    if (SOUND_ReopenAbandoned.load() != 0) {
        SOUND_InputFile.CloseFile("re-open abandoned");
        ok = false;
    }
    SOUND_InputFileOpening.store(0);
    SOUND_ReopenEnded.notify_all();
    if (ok && SOUND_Thread != nullptr) SOUND_Thread->RunningTime = -1.0L;
    return ok;
}

void SOUND_ClearArbitraryWaveform(int length)
{
    for (float& v : SOUND_ArbitraryWaveform) v = 0.0f;
    SOUND_ArbitraryWaveformLength = length < 0 ? 0 : (length > 1024 ? 1024 : length);
}

float SOUND_GetArbitraryWaveformValue(float phase)
{
    const int length = SOUND_ArbitraryWaveformLength;
    if (length <= 0) return SOUND_ArbitraryWaveform[0];
    const float x = length * phase;
    int i = static_cast<int>(x);
    if (i < 0) i = 0;
    if (i >= length) i = length - 1;
    const float f = x - i;
    const int j = (i + 1 < length) ? i + 1 : 0;
    return (1.0f - f) * SOUND_ArbitraryWaveform[i] + f * SOUND_ArbitraryWaveform[j];
}

void SOUND_LogLastSourceLines()
{
    UTL_WriteLog("Last known sourcecode line numbers :");
    UTL_WriteLog("AudioThd:%d Audio50ms:%d Sound:%d MMSystem:%d", SOUND_LineAudioThd.load(),
                 SOUND_LineAudio50ms.load(), 0, 0);
    UTL_WriteLog("ASIO:%d ASIO_wrapper:%d ASIO_callback:%d", 0, 0, 0);
    UTL_WriteLog("SpecMain:%d SpecDisp:%d Resample:%d ResampleSubs:%d", 0, 0, 0, 0);
    UTL_WriteLog("Filterkit:%d FftFilt:%d SdrUsb:%d SdrTcp:%d SdrFifo:%d", 0, 0, SDR14_LineUsb.load(),
                 SDR14_LineTcp.load(), SDR14_LineFifo.load());
    UTL_WriteLog("SRCalib:%d CircuitW:%d", 0, 0);
    UTL_WriteLog("Perseus:%d PerseusUSB:%d", PERSEUS_Line.load(), PERSEUS_LineUsb.load());
}
