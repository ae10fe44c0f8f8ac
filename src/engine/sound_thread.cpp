// The sound thread: its creation, the loop with its passes, the pacing, the hand-over by which
// it tells the main thread that it idles, and its stop.
#include "engine/sound_thread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

#include "config/audio_io_settings.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/recorder_settings.h"
#include "config/sample_rates.h"
#include "config/sound_thread_settings.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "devices/output_sink.h"
#include "devices/sound_device.h"
#include "dsp/dsp_maths.h"
#include "dsp/sample_ring.h"
#include "dsp/time_base.h"
#include "engine/audio_devices.h"
#include "engine/audio_settings.h"
#include "engine/audio_message_output.h"
#include "engine/engine_hooks.h"
#include "engine/frequency_mixers.h"
#include "engine/receiver_start.h"
#include "engine/sound_module.h"
#include "engine/spectrum_player_link.h"
#include "engine/trigger_times.h"
#include "media/analysis_input_record.h"
#include "platform/clock.h"
#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/util_hooks.h"

std::atomic<int32_t> SOUND_PauseFlag{0};
std::atomic<int32_t> SOUND_BusyFlag{0};
std::atomic<int32_t> SOUND_HousekeepingBusy{0};
std::atomic<int32_t> SOUND_PowerSuspend{0};
std::atomic<int32_t> SOUND_InputKind{SOUND_IO_ADC};
std::atomic<int32_t> SOUND_OutputKind{SOUND_IO_DAC};
std::atomic<int32_t> SOUND_InputEnabled{0};
std::atomic<int32_t> SOUND_OutputEnabled{0};
std::atomic<int32_t> SOUND_TerminateRequest{0};
std::atomic<int32_t> SOUND_ThreadFinished{0};
std::atomic<int32_t> SOUND_OverloadFlag{0};
std::atomic<int32_t> SOUND_PaceSetter{0};
std::atomic<int32_t> SOUND_OutputOk{1};
std::atomic<double> SOUND_SecondsProcessed{0.0};
std::atomic<int32_t> SOUND_InputDeviceType{CFG_INPUT_NONE};
std::atomic<int32_t> SOUND_OutputDeviceType{CFG_INPUT_NONE};
char SOUND_InputErrorText[256] = "";
char SOUND_OutputErrorText[256] = "";
std::atomic<int32_t> SOUND_OutputRateMismatch{0};
double SOUND_ChunkAcquisitionTime = 0.0;
double SOUND_ChunkOutputLatency = 0.0;
long double SOUND_JitterFreeTime = 0.0L;
TSoundThread* SOUND_Thread = nullptr;
std::atomic<int32_t> SOUND_IdleWaitMs{5000};

namespace {

class CSystemClock : public ISoundClock {
public:
    double Now() override { return TIM_GetCurrentUnixTime(); }
    void SleepMs(int ms) override
    {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    double CounterSeconds() override { return PLAT_GetMonotonicNanoseconds() * 1e-9; }
};

CSystemClock s_systemClock;
std::atomic<ISoundClock*> s_clock{&s_systemClock};

// 1 while the thread is inside a pass that may touch the buffers; 0 once it has seen a reason
// to idle at the top of a pass.
std::atomic<int32_t> s_inPass{0};
std::atomic<int32_t> s_terminateGuard{0};
int32_t s_terminateTimeoutMs = 10000;

int32_t LoopCounter()
{
    return SOUND_PublishedComponentStates[SOUND_PUB_LOOP_COUNTER].load();
}

void BumpPublished(int index)
{
    SOUND_PublishedComponentStates[index].fetch_add(1);
}

// Nothing delivers samples that could keep time: input switched off, or a sound card (or
// other device) that did not open. The chain, with the generator in it, then runs on its own.
bool NoInputDevice(int kind)
{
    if (kind == SOUND_IO_OFF || SOUND_InputEnabled.load() == 0) return true;
    const bool deviceKind = kind == SOUND_IO_ADC || kind == SOUND_IO_AUDIOIO;
    return deviceKind && SOUND_InputOpenFailed.load() != 0 && !SOUND_IsInputRunning();
}

bool MustIdle()
{
    return SOUND_BusyFlag.load() != 0 || SOUND_TerminateRequest.load() != 0 ||
           SOUND_InitAudioDevicesRequest.load() != 0 || SOUND_HousekeepingBusy.load() != 0 ||
           SOUND_PowerSuspend.load() != 0 || SOUND_IsReceiverStarting() ||
           SOUND_InputFileOpening.load() != 0 || AllocdChunkSize.load() <= 0 || SndChunks[SND_L0] == nullptr ||
           SndChunks[SND_R0] == nullptr || SOUND_HasFatalError();
}

// A freshly opened output takes chunks as fast as they come until its buffer is full, faster
// than the main thread's timer synthesises the spectrum player's audio: the card would get the
// player's first chunks and then silence. While the player has less than two chunks ahead, a
// pass that the output did not make wait keeps to the clock instead, so the card fills no
// faster than the replay does.
bool ReplayRunsLow(int n)
{
    return SOUND_GetSpectrumPlayerState() == 1 && SOUND_GetSpectrumPlayerBufferedFrames() < 2 * n;
}

void CopyText(char* destination, size_t size, const char* text)
{
    snprintf(destination, size, "%s", text != nullptr ? text : "");
}

}  // namespace

void SOUND_SetClock(ISoundClock* clock)
{
    s_clock.store(clock != nullptr ? clock : &s_systemClock);
}

double SOUND_Now()
{
    return s_clock.load()->Now();
}

void SOUND_SleepMs(int ms)
{
    s_clock.load()->SleepMs(ms);
}

double SOUND_CounterSeconds()
{
    return s_clock.load()->CounterSeconds();
}

bool SOUND_IsThreadParked()
{
    TSoundThread* thread = SOUND_Thread;
    if (thread == nullptr || thread->Suspended() || thread->Finished()) return true;
    if (!thread->Entered.load()) return false;  // resumed, still on its way into the body
    return s_inPass.load() == 0;
}

bool SOUND_WaitUntilThreadIdle(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!SOUND_IsThreadParked()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// --- Creation ---

TSoundThread::TSoundThread(bool createSuspended) : CThread(createSuspended)
{
    UTL_ShowStartupProgress("Creating sound thread");
    // The flag tells of the thread that ran before this one: until this one enters its body, a
    // start request must not take it for a thread that has already ended.
    SOUND_ThreadFinished.store(0);
    SOUND_InputDeviceType.store(CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver));
    SOUND_OutputDeviceType.store(CFG_GetInputDeviceType(MConfig.AudioOutputDeviceOrDriver));
    SOUND_InputMonitor.Request.store(1);
    SOUND_OutputMonitor.Request.store(1);
    for (auto& slot : BigBuffers) {
        T_BigBuf* ring = slot.load();
        if (ring != nullptr) BIGBUF_ResetChunkInfos(ring);
    }
    const int size = AllocdChunkSize.load();
    if (size > 0) {
        for (int i = 0; i < SOUND_NUM_CHUNKS; ++i) DSP_ZeroFloats(SndChunks[i], std::min(size, SndChunkLength[i].load()));
        for (float* buffer : SOUND_GeneratorOutput) DSP_ZeroFloats(buffer, size);
    }
    for (int c = 0; c < 2; ++c) SOUND_InputAdderClips[c] = SOUND_OutputAdderClips[c] = 0;
    SOUND_ClearTriggerTimes();
    int priority = MConfig.AudioThreadPriority;
    if (priority < -3 || priority > 2 || priority == 0) {
        const int type = SOUND_InputDeviceType.load();
        priority = (type == CFG_INPUT_PERSEUS || type == CFG_INPUT_SDR_IQ || type == CFG_INPUT_DLL) ? -1 : 1;
    }
    SetPriority(priority == -3 ? -2 : priority);
    // The thread reads only the settings handed over to it. A divisor outside 1..64 is put right
    // first, here on the main thread, which owns the settings.
    if (UConfig.SampleRateDivisor < 1 || UConfig.SampleRateDivisor > 64) UConfig.SampleRateDivisor = 1;
    SOUND_PublishSettings();
    UTL_ShowStartupProgress("Created sound thread");
}

TSoundThread::~TSoundThread() = default;

// --- Execute ---

void TSoundThread::Execute()
{
    // Whatever this thread runs reads the settings handed over to it, never UConfig.
    const CSoundSettingsScope threadSettings;
    if (!BeginExecute()) return;
    while (LoopTest()) {
        if (!RunPass()) return;
    }
}

bool TSoundThread::BeginExecute()
{
    const CSoundSettingsScope startSettings;
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Launching Sound Thread..");
    UTL_WriteLog("Launching Sound Thread");
    s_inPass.store(1);
    Entered.store(true);
    SOUND_ThreadFinished.store(0);
    SOUND_PublishedComponentStates[SOUND_PUB_LOOP_EXITS].store(0);
    if (AllocdChunkSize.load() <= 0 || SOUND_HasFatalError()) {
        s_inPass.store(0);
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_SEVERE, 0, -1, "SoundThd: Fatal error, AllocdChunkSize=0 !");
        return false;
    }
    const bool parkedAtStart = MustIdle();
    if (!parkedAtStart) {
        for (auto& slot : BigBuffers) {
            T_BigBuf* ring = slot.load();
            if (ring != nullptr) BIGBUF_ResetChunkInfos(ring);
        }
    }
    LastReadStamp = SOUND_CounterSeconds();
    SOUND_InputDecimatorDivisor.store(0);
    ChunkInfo_Init(&WorkingChunkInfo);
    SOUND_SetChunkInfoPosition(&WorkingChunkInfo);
    WorkingChunkInfo.SampleValueRange = 1.0;
    WorkingChunkInfo.UnixTime = -1.0L;
    RunningTime = -1.0L;
    for (int i = 0; i < SOUND_NUM_COMPONENTS; ++i) SOUND_PrivateComponentStates[i] = COMPONENT_PASSIVE;
    SOUND_PrivateComponentStates[50] = SOUND_PublishedComponentStates[50].load();
    SOUND_PrivateComponentStates[51] = SOUND_PublishedComponentStates[51].load();
    SOUND_PublishedComponentStates[SOUND_PUB_UPSAMPLING_SAMPLES].store(0);
    SOUND_PublishedComponentStates[SOUND_PUB_SERVER_SAMPLES].store(0);
    SOUND_ProcessingSampleRate.store(SOUND_DecimatedSampleRate.load());
    SOUND_OutputOk.store(1);
    SOUND_PublishedComponentStates[SOUND_PUB_EXTRA_SLEEP_MS].store(0);
    {
        // Whatever the main thread changed under the lock it published as it let go; a lock
        // held now is not waited for (the set-up must not block on the main thread).
        std::unique_lock<std::mutex> hold(FileAccessLock, std::try_to_lock);
        if (hold.owns_lock()) SOUND_PublishAnalysedFileChannels();
    }
    AdcChannels = SOUND_GetInputChannelCount();
    ChainChannels = SOUND_GetChainWidth();
    if (!parkedAtStart) {
        const int size = AllocdChunkSize.load();
        UTL_WriteLog("Clearing digimode chunks");
        DSP_ZeroFloats(SOUND_DigimodeOutput[0], size);
        DSP_ZeroFloats(SOUND_DigimodeOutput[1], size);
        UTL_WriteLog("Clearing audio chunks");
        DSP_ZeroFloats(SndChunks[SND_L0], size);
        DSP_ZeroFloats(SndChunks[SND_R0], size);
    }
    s_inPass.store(0);
    if (!(SOUND_SecondsProcessed.load() >= 0.0)) SOUND_SecondsProcessed.store(0.0);
    SOUND_ClearTriggerTimes();
    SOUND_ResetNodeTiming();
    m_PacingDeadline = 0.0;
    SOUND_OverloadFlag.store(0);
    m_SlowPasses = 0;
    SampleCounter = 0;
    UTL_WriteLog("Entering audio thread loop");
    return true;
}

void TSoundThread::EndLoopMessages()
{
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Terminated audio thread after %d loops", LoopCounter());
    UTL_WriteLog("Leaving audio thread loop");
    BumpPublished(SOUND_PUB_LOOP_EXITS);
    SOUND_ThreadFinished.store(1);
}

bool TSoundThread::LoopTest()
{
    if (!Terminated() && SOUND_TerminateRequest.load() == 0 && SoundDev != nullptr) return true;
    EndLoopMessages();
    return false;
}

void TSoundThread::StampChunkInfo(int n)
{
    const T_SoundSettings& s = SOUND_Settings();
    T_ChunkInfo& ci = WorkingChunkInfo;
    ci.InfoFlags &= ~CHUNK_INFO_PHASES_LOCKED;
    ci.NrOfSamplePoints = n;
    ci.SampleCapacity = SOUND_LastGoodChunkSize.load();
    ci.ChannelsPerSample = AdcChannels;
    ci.PrecSamplingRate = SOUND_InputSampleRate.load();
    ci.RadioFrequency = (s.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES) != 0 ? s.NcoFreqHz : 0.0;
    const double t = SOUND_Now();
    SOUND_ChunkAcquisitionTime = t;
    const T_OutputSink* sink = SOUND_OutputSink.load();
    SOUND_ChunkOutputLatency = s.AudioOutputLatency_ms * 0.001 + (sink != nullptr ? sink->Latency(sink->Context) : 0.0);
    const bool dateValid = (ci.ValidityFlags & CHUNK_INFO_VALID_DATE) != 0;
    if (RunningTime < 999.999L) {
        if (dateValid) {
            RunningTime = ci.UnixTime;
        } else {
            // Started with a time chosen by the user: the first sample carries that time, and the
            // samples count on from it.
            ci.UnixTime = s.AnalysisArbitraryTimeStamp != 0 ? s.AnalysisStartTime : t;
            RunningTime = ci.UnixTime;
        }
        SampleCounter = 0;
        ci.TotalSampleCounter = 0;
    } else {
        ci.TotalSampleCounter = SampleCounter;
        FollowClockWithoutInput(t, n);
        if (dateValid) {
            ci.UnixTime = RunningTime;
        } else if (!SOUND_IsFileAnalysisRunning() && s.AnalysisArbitraryTimeStamp == 0) {
            if (s.PrimaryTimeSource == CFG_TIME_SOURCE_SAMPLE_CLOCK) {
                ci.UnixTime = RunningTime;
                ci.ValidityFlags |= CHUNK_INFO_VALID_DATE;
                ci.ValidityFlags &= ~CHUNK_INFO_TIME_OK;
                const double deviation = static_cast<double>(RunningTime - t);
                if (std::fabs(deviation) > 2.0 && std::fabs(t - m_LastDeviatesWarning) > 60.0) {
                    m_LastDeviatesWarning = t;
                    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1,
                                            "Audio-sample-based time (A) deviates from the 'system time' (B) !  A-B = %lf sec.",
                                            deviation);
                }
            } else if (s.PrimaryTimeSource == CFG_TIME_SOURCE_SYSTEM) {
                ci.ValidityFlags |= CHUNK_INFO_VALID_DATE;
            }
        } else if (s.AnalysisArbitraryTimeStamp != 0 && !SOUND_IsFileAnalysisRunning()) {
            ci.UnixTime = RunningTime;  // counted on from the chosen start, by samples
        }
    }
    PassStartTime = RunningTime;
    ci.RelativeTime = SOUND_SecondsProcessed.load();
    if (ci.PrecSamplingRate > 0.0) {
        const double d = n / ci.PrecSamplingRate;
        SOUND_SecondsProcessed.store(SOUND_SecondsProcessed.load() + d);
        RunningTime += d;
    }
    if (s.SrCalEnabled != 0 && s.MeasureOnly == 0) {
        double r = FREQCAL_GetSampleRateAt(&SRCalibrator, ci.TotalSampleCounter + n / 2);
        ci.PrecSamplingRate = r;
        if (s.SampleRateDivisor > 1) r /= s.SampleRateDivisor;
        const double decimated = SOUND_DecimatedSampleRate.load();
        SOUND_ProcessingSampleRate.store(std::fabs(r - decimated) > 250.0 ? decimated : r);
        for (int i = 5; i <= 6; ++i) {
            T_BigBuf* ring = BigBuffers[i].load();
            if (ring != nullptr) ring->InputSampleRate = SOUND_ProcessingSampleRate.load();
        }
    }
}

// Without an input device only the pacer keeps the chunks to real time, and passes made before
// it took over (the card still being tried) have counted the time on ahead: the time line goes
// back to the clock when it is off by more than the pacer allows.
void TSoundThread::FollowClockWithoutInput(double now, int n)
{
    const T_SoundSettings& s = SOUND_Settings();
    if (!NoInputDevice(SOUND_InputKind.load()) || SOUND_IsFileAnalysisRunning() || s.AnalysisArbitraryTimeStamp != 0) {
        return;
    }
    const double rate = SOUND_InputSampleRate.load();
    const double chunk = rate > 0.0 ? n / rate : 0.1;
    if (std::fabs(static_cast<double>(RunningTime) - now) > std::max(0.25, 3.0 * chunk)) RunningTime = now;
}

// The web receiver gets the left output, a buffer of one value per sample point, whatever the
// number of channels the chain runs with.
void TSoundThread::HandLeftOutputToWebReceiver()
{
    T_ChunkInfo left = WorkingChunkInfo;
    left.ChannelsPerSample = 1;
    SOUND_HandToWebReceiver(SndChunks[SND_L6], &left);
}

void TSoundThread::RunChain(int& n)
{
    if (m_FirstPass) UTL_WriteLog("First call of RunProcessingChain() ..");
    const double t0 = SOUND_CounterSeconds();
    if (!(WorkingChunkInfo.PrecSamplingRate > 1.0)) DEBUG_BreakHook();
    SOUND_LineAudioThd.store(__LINE__);
    if (SOUND_RunProcessingChain(n, &WorkingChunkInfo) == 1) {
        n = WorkingChunkInfo.NrOfSamplePoints;
        if (m_ConsecutiveFailures > 0) --m_ConsecutiveFailures;
        if (SOUND_GetWebReceiverClients() > 0) HandLeftOutputToWebReceiver();
    } else {
        DEBUG_BreakHook();
        if (++m_ConsecutiveFailures > 10) {
            m_ConsecutiveFailures = 10;
            if (SOUND_Settings().DisableOverloadDetection == 0) SOUND_OverloadFlag.store(1);
        }
    }
    const double t1 = SOUND_CounterSeconds();
    if (m_FirstPass) {
        CheckIntegrity('S', __LINE__);
        UTL_WriteLog("Back from RunProcessingChain()");
        m_FirstPass = false;
    }
    if (Untimed) return;
    const double dt = t1 - t0;
    const double r = SOUND_GetNodeSampleRate(NODE_L1);
    if (r > 0.0 && dt > 4.0 * (SOUND_PowerOfTwoChunkSize.load() / r) && dt > 1.0) {
        if (++m_SlowPasses > 50) {
            m_SlowPasses = 0;
            if (SOUND_Settings().DisableOverloadDetection == 0) SOUND_OverloadFlag.store(1);
        }
    } else {
        m_SlowPasses = 0;
    }
}

void TSoundThread::WriteOutputs(int n)
{
    T_ChunkInfo& ci = WorkingChunkInfo;
    const T_OutputSink* sink = SOUND_OutputSink.load();
    const int outputRate = sink != nullptr ? sink->SampleRate(sink->Context) : 0;
    const double c = ci.PrecSamplingRate;
    if (GotInput && c > 0.0 && outputRate > 0 && (c < 0.9 * outputRate || c > 1.1 * outputRate)) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1,
                                "Input 'ok' but OUTPUT sample rate mismatch (%d, %d); need to (re-)initialize audio devices..",
                                static_cast<int>(c), outputRate);
        // The main thread works out the fallback rate from the settings when it re-opens the
        // devices.
        SOUND_OutputRateMismatch.store(static_cast<int32_t>(c));
        SOUND_RequestInitAudioDevicesWhenDue();
    }
    const bool outputOpen = OUTSINK_IsOpen(sink);
    // An output that failed to open is not tried again by the set-up (until audio is started
    // anew): asking for it on every pass would only close and re-open the input, and log it,
    // twice a second on a machine without a sound card.
    if (SOUND_UsesOutputDevice() && !outputOpen && SOUND_OutputOpenFailed.load() == 0) SOUND_RequestInitAudioDevicesWhenDue();
    const int kind = SOUND_OutputKind.load();
    if ((kind == SOUND_IO_DAC || kind == SOUND_IO_AUDIOIO) && n > 0 && outputOpen &&
        SOUND_InitAudioDevicesRequest.load() == 0) {
        PacedSource = true;
        if (OUTSINK_ErrorCode(sink) == 2116) {
            SOUND_SetPrivateComponentState(22, COMPONENT_ERROR);
            const char* own = OUTSINK_ErrorText(sink);
            CopyText(SOUND_OutputErrorText, sizeof SOUND_OutputErrorText, own[0] != '\0' ? own : "Audio output underflow");
        }
        const int timeout = Waited ? 0 : 1000;
        if (SOUND_OverloadFlag.load() == 0 && !Terminated() && SOUND_TerminateRequest.load() == 0) {
            int waitedOut = 0;
            SOUND_LineAudioThd.store(__LINE__);
            const float* const channels[] = {SndChunks[SND_L6], SndChunks[SND_R6]};
            const int written = sink->Write(sink->Context, channels, 2, n, timeout, &waitedOut, &ci);
            if (waitedOut > 0) Waited = true;
            if (written == n) {
                SOUND_SetPrivateComponentState(22, COMPONENT_ACTIVE);
                SOUND_OutputOk.store(1);
                if (Pacer != 1) Pacer = 2;
                ChunksWritten.fetch_add(1);
            } else {
                SOUND_SetPrivateComponentState(22, COMPONENT_ERROR);
                if (timeout == 0) {
                    CopyText(SOUND_OutputErrorText, sizeof SOUND_OutputErrorText,
                             "Output buffer completely filled (possibly caused by bad sampling rates)");
                } else {
                    SOUND_OutputOk.store(0);
                    FailedWrites.fetch_add(1);
                    if (OUTSINK_ErrorText(sink)[0] != '\0') {
                        CopyText(SOUND_OutputErrorText, sizeof SOUND_OutputErrorText, OUTSINK_ErrorText(sink));
                    } else {
                        snprintf(SOUND_OutputErrorText, sizeof SOUND_OutputErrorText, "Error, nSamplesWritten=%d", written);
                    }
                }
                const int code = OUTSINK_ErrorCode(sink);
                if (code != 0) {
                    const char* own = OUTSINK_ErrorText(sink);
                    DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1, "%s in SoundOutWrite", own[0] != '\0' ? own : "output error");
                } else if (timeout > 0) {
                    DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1, "Sound output failed but no MMSYS error ?!?");
                }
                if (code == 2115) Untimed = true;
            }
        }
    }
    if (kind == SOUND_IO_DA_SERVER && SOUND_PairedBuffer != nullptr) {
        const int count = std::min(ci.NrOfSamplePoints, SOUND_PairedBufferLength / 2);
        if (ChainChannels >= 2) {
            SOUND_SetPrivateComponentState(23, COMPONENT_ACTIVE);
            for (int i = 0; i < count; ++i) {
                SOUND_PairedBuffer[2 * i] = SndChunks[SND_L6][i];
                SOUND_PairedBuffer[2 * i + 1] = SndChunks[SND_R6][i];
            }
        } else {
            SOUND_CopySamples(SndChunks[SND_L6], SOUND_PairedBuffer, count);
        }
        if (SOUND_DacOutputBuffer.EnterSamples(SOUND_PairedBuffer, nullptr, DEC_TYPE_REAL, &ci) != 0) {
            SOUND_SetPrivateComponentState(22, COMPONENT_ACTIVE);
        } else {
            SOUND_SetPrivateComponentState(22, COMPONENT_ERROR);
            CopyText(SOUND_OutputErrorText, sizeof SOUND_OutputErrorText, "Failed to enter samples in the DAC Output Buffer");
        }
    }
    SOUND_SendAudioMessages(ci, ChainChannels);
    if ((SOUND_Settings().AudioViaIPOptions & CFG_AUDIO_VIA_IP_SEND_TCP) != 0) {
        SOUND_HandToAudioViaTcp(ci.PrecSamplingRate, static_cast<double>(ci.UnixTime), ChainChannels >= 2 ? 2 : 1,
                                ci.NrOfSamplePoints, SndChunks[SND_L6], SndChunks[SND_R6]);
    }
}

void TSoundThread::Pace()
{
    const double rate = SOUND_ProcessingSampleRate.load();
    const int count = WorkingChunkInfo.NrOfSamplePoints;
    const double d = (count > 0 && rate > 0.0) ? count / rate : 0.1;
    m_PacingDeadline += d;
    const double now = SOUND_Now();
    double a = m_PacingDeadline - now;
    // In the steady state a is one chunk (the pass sleeps until its deadline, which then
    // moves on by a chunk); a sleep cut to whole milliseconds leaves it a hair above that, so
    // "early" means more than one chunk beyond the pass's own, or passes would alternate
    // between a reset and no sleep at all and the input would run at twice the speed.
    if (a < -d || a > 2.0 * d) {
        a = d;
        m_PacingDeadline = now;
    }
    if (a > 0.001) {
        SOUND_SleepMs(static_cast<int>(std::min(a, 1.0) * 1000.0));
        Waited = true;
    }
}

// A capture device hands out what it recorded, at most a ring's worth (well under two seconds)
// ahead of the clock. One that runs further ahead within a ten-second window (ALSA's null device
// on a machine without a sound card) keeps no time, and neither would the chain, the analysis
// or a spectrum replay that it paces: the passes keep to the clock while it delivers. A pass
// without device input ends the judgement; the window starts afresh every ten seconds, so that
// a card's clock running a little fast never adds up.
bool TSoundThread::DeviceKeepsNoTime()
{
    const double rate = SOUND_InputSampleRate.load();
    const int kind = SOUND_InputKind.load();
    const bool device = kind == SOUND_IO_ADC || kind == SOUND_IO_AUDIOIO;
    if (!device || Pacer != 1 || !GotInput || !(rate > 0.0)) {
        m_DeviceWindowStart = 0.0;
        m_DeviceUntimed = false;
        return false;
    }
    const double now = SOUND_Now();
    if (m_DeviceWindowStart <= 0.0 || (!m_DeviceUntimed && now - m_DeviceWindowStart > 10.0)) {
        m_DeviceWindowStart = now;
        m_DeviceWindowSeconds = 0.0;
    }
    m_DeviceWindowSeconds += WorkingChunkInfo.NrOfSamplePoints / rate;
    if (m_DeviceWindowSeconds - (now - m_DeviceWindowStart) > 2.0) m_DeviceUntimed = true;
    return m_DeviceUntimed;
}

void TSoundThread::IdleAccounting()
{
    if (Waited) {
        m_IdlePasses = 0;
    } else if (++m_IdlePasses > 10) {
        m_IdlePasses = 10;
        T_SoundAudioTime audioTime = SOUND_AudioTime.Read();
        audioTime.Valid = 0;
        SOUND_AudioTime.Write(audioTime);
        const double rate = SOUND_ProcessingSampleRate.load();
        double d = rate > 10.0 ? WorkingChunkInfo.NrOfSamplePoints / rate : 1.0;
        const int32_t speed = SOUND_Settings().FreeRunningSpeedPcnt;
        if (speed > 0) d = d * 90.0 / speed;
        SOUND_SleepMs(std::clamp(static_cast<int>(d * 1000.0), 1, 5000));
    }
}

bool TSoundThread::RunPass()
{
    GotInput = Waited = Untimed = PacedSource = false;
    Pacer = 0;
    if (SOUND_PauseFlag.load() != 0) {
        SOUND_SleepMs(20);
        return true;
    }
    // The chunk boundary: the pass reads the settings handed over last until it ends.
    const CSoundSettingsScope chunkSettings;
    const T_SoundSettings& settings = SOUND_Settings();
    // Say that a pass may touch the buffers before looking at the reasons to idle: a main
    // thread that saw 0 after raising its flag knows that no pass is inside.
    s_inPass.store(1);
    // The pause is looked at again: raised after the check at the top, its main thread may
    // already have seen this pass outside.
    if (SOUND_PauseFlag.load() != 0 || MustIdle()) {
        s_inPass.store(0);
    } else {
        const int size = AllocdChunkSize.load();
        int lastGood = SOUND_LastGoodChunkSize.load();
        if (lastGood < 1 || lastGood > size) SOUND_LastGoodChunkSize.store(lastGood = size);
        if (SOUND_PowerOfTwoChunkSize.load() > size) SOUND_PowerOfTwoChunkSize.store(size);
        int n = SOUND_PowerOfTwoChunkSize.load();
        ChunkLength = n;
        for (int i = 0; i < BIGBUF_COUNT; ++i) {
            const int request = SOUND_BigBufAlignRequest[i].load();
            if (request > 0 && BigBuffers[i].load() != nullptr) {
                if (request != i) SOUND_AlignBigBuffers(i, request);
                SOUND_BigBufAlignRequest[i].store(-1);
            }
        }
        T_BigBuf* b0 = BigBuffers[0].load();
        T_BigBuf* b1 = BigBuffers[1].load();
        if (settings.Analyser[0].Channel[0].NeedPhaseInfo == 1) BIGBUF_CopyOscillator(b0, b1, true);
        SOUND_PublishComponentStates();
        SOUND_PublishErrorTexts();
        DSP_ZeroFloats(SndChunks[SND_L0], n);
        DSP_ZeroFloats(SndChunks[SND_R0], n);
        StampChunkInfo(n);
        int stop = 0;
        if (SOUND_InputEnabled.load() == 0) SOUND_MarkInputSwitchedOff();
        if (SOUND_InputEnabled.load() != 0 && AllocdChunkSize.load() > 0) stop = SOUND_ReadFromSource(this, n);
        if (stop == 1) {
            EndLoopMessages();
            return false;
        }
        if (stop == 2) return false;
        if (GotInput) {
            SampleCounter += WorkingChunkInfo.NrOfSamplePoints;
            LastReadStamp = SOUND_CounterSeconds();
            if (settings.TEST_JitterFreeTimestamps != 0) {
                if (!(SOUND_JitterFreeTime > 0.0L)) SOUND_JitterFreeTime = WorkingChunkInfo.UnixTime;
                SOUND_JitterFreeTime += WorkingChunkInfo.NrOfSamplePoints / SOUND_InputSampleRate.load();
                WorkingChunkInfo.UnixTime = SOUND_JitterFreeTime;
            }
            SOUND_AdjustInput(this, n);
        } else if (SOUND_InputEnabled.load() != 0 && (SOUND_CounterSeconds() - LastReadStamp) > 0.5) {
            SOUND_HandleStoppedInput(this);
        }
        const int kind = SOUND_InputKind.load();
        const bool noDevice = NoInputDevice(kind);
        if (SOUND_OverloadFlag.load() == 0 && AllocdChunkSize.load() > 0 && (GotInput || noDevice)) {
            RunChain(n);
        } else {
            if (settings.PTTPilotFreq != 0) SOUND_AddPttPilotTone(SndChunks[SND_L6], &WorkingChunkInfo);
            if (SOUND_GetSpectrumPlayerState() == 1) {
                SOUND_ReadSpectrumPlayerAudio(n, ChainChannels, SndChunks[SND_L6], SndChunks[SND_R6],
                                              (settings.PlayerOptions & CFG_PLAYER_ADD_TO_OUTPUTS) != 0);
            }
        }
        SOUND_AudioTime.Write({1, SOUND_SecondsProcessed.load(), static_cast<long double>(WorkingChunkInfo.UnixTime)});
        if (SOUND_OutputEnabled.load() != 0) WriteOutputs(n);
        // Without an input device nothing else keeps time: the chain (the generator) then runs
        // at the clock's pace, no faster than real time, and its chunk times follow the clock.
        if (!GotInput && noDevice) PacedSource = true;
        SOUND_PaceSetter.store(Pacer);
        const bool outputPaces = Pacer == 2 && (Waited || GotInput || !ReplayRunsLow(n));
        if (DeviceKeepsNoTime() || (PacedSource && Pacer != 1 && !outputPaces)) Pace();
    }
    IdleAccounting();
    const int32_t extra = SOUND_PublishedComponentStates[SOUND_PUB_EXTRA_SLEEP_MS].exchange(0);
    if (extra > 0) SOUND_SleepMs(extra);
    BumpPublished(SOUND_PUB_LOOP_COUNTER);
    return true;
}

// --- Stop ---

void SOUND_SetTerminateTimeoutMs(int ms)
{
    s_terminateTimeoutMs = ms;
}

bool SOUND_TerminateAndDeleteThread()
{
    if (s_terminateGuard.exchange(1) != 0) return SOUND_Thread == nullptr;
    bool finished = true;
    TSoundThread* thread = SOUND_Thread;
    if (thread != nullptr) {
        SOUND_PublishedComponentStates[SOUND_PUB_LOOP_EXITS].store(0);
        UTL_ShowCloseProgress("SndThd_Terminate");
        SOUND_TerminateRequest.store(1);
        thread->Terminate();
        UTL_ShowCloseProgress("Waiting for thread termination");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_terminateTimeoutMs);
        for (int round = 0; round < 200; ++round) {
            if (thread->Suspended() || thread->Finished() ||
                SOUND_PublishedComponentStates[SOUND_PUB_LOOP_EXITS].load() != 0 ||
                SOUND_ThreadFinished.load() != 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (std::chrono::steady_clock::now() >= deadline) break;
        }
        // Execute may still be on its last lines after the flag: let it return for real.
        finished = (thread->Suspended() || thread->Finished() || SOUND_ThreadFinished.load() != 0 ||
                    SOUND_PublishedComponentStates[SOUND_PUB_LOOP_EXITS].load() != 0) &&
                   thread->WaitFor(2000);
        if (finished) {
            UTL_ShowCloseProgress("Sound thread terminated 'ok'");
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Sound thread terminated 'ok'");
            // The devices are closed only when the thread can no longer be inside them.
            INPUTSRC_CloseDevices([](const T_InputSource*) { UTL_ShowCloseProgress("Closing SndIn"); },
                                  [](const T_InputSource*) {
                                      DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Sound input closed");
                                  });
            const T_OutputSink* sink = SOUND_OutputSink.load();
            if (OUTSINK_IsOpen(sink)) {
                UTL_ShowCloseProgress("Closing SndOut");
                sink->Close(sink->Context);
                DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Sound output closed");
            }
            INPUTSRC_ForEach(
                [](const T_InputSource* source, void*) {
                    INPUTSRC_Stop(source);
                    if (source->Close != nullptr) source->Close(source->Context);
                },
                nullptr);
            UTL_ShowCloseProgress("Deleting SOUND_Thd");
            UTL_WriteLog("Deleting SOUND_Thd object...");
            delete thread;
            SOUND_Thread = nullptr;
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Audio-thread deleted");
        } else {
            char text[64];
            snprintf(text, sizeof text, "DSP-thread stuck in line %d !", SOUND_LineAudioThd.load());
            UTL_ShowCloseProgress(text);
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "DSP-thread stuck in line %d !", SOUND_LineAudioThd.load());
            SOUND_LogLastSourceLines();
        }
    }
    UTL_ShowCloseProgress("Returning from SOUND_TerminateAndDeleteThread()");
    s_terminateGuard.store(0);
    return finished;
}

CSoundFileAccessLock::CSoundFileAccessLock() : m_Thread(SOUND_Thread)
{
    if (m_Thread != nullptr) m_Thread->FileAccessLock.lock();
}

void CSoundFileAccessLock::WaitWhileSoundThreadReopens()
{
    if (m_Thread == nullptr) return;
    std::unique_lock<std::mutex> held(m_Thread->FileAccessLock, std::adopt_lock);
    SOUND_ReopenEnded.wait(held, [] { return SOUND_InputFileOpening.load() != SOUND_INPUT_REOPENING; });
    held.release();  // still locked: the destructor lets go
}

CSoundFileAccessLock::~CSoundFileAccessLock()
{
    SOUND_PublishAnalysedFileChannels();
    if (m_Thread != nullptr) m_Thread->FileAccessLock.unlock();
}

bool SOUND_IsThreadRunning()
{
    return SOUND_Thread != nullptr && !SOUND_Thread->Suspended();
}

const char* SOUND_PaceSetterName(int kind)
{
    switch (kind) {
        case 0: return "unknown";
        case 1: return "Audio-In";
        case 2: return "Audio-Out";
        case 3: return "ProcThd";
        default: return "??";
    }
}
