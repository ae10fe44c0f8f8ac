// The source step of the sound thread: files and streams with their play list, audio
// messages, the upsampling buffer, the receivers and the sound device; the recovery of a
// stopped input; the I/Q adjustment and the extra input channels.
#include "engine/input_sources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "config/audio_io_settings.h"
#include "config/machine_config.h"
#include "config/sound_thread_settings.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "dsp/dsp_maths.h"
#include "dsp/time_base.h"
#include "engine/engine_hooks.h"
#include "engine/recorder.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "media/analysis_input_record.h"
#include "media/audio_messages.h"
#include "media/play_list.h"
#include "media/stream_log.h"
#include "media/stream_names.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "references/time_signal_decoder.h"
#include "script/conditional_action_events.h"
#include "util/debug_log.h"
#include "util/error_history.h"

// Fills the left and right chunks with one pass of input and brings the thread's working chunk
// record up to date. SOUND_ReadFromSource picks a single reader from the input kind and the
// settings; a reader that succeeds sets GotInput and LastReadStamp, from which later steps judge
// whether the input is alive. SOUND_HandleStoppedInput tries to revive a silent source, and
// SOUND_AdjustInput corrects the I/Q pair and feeds channels three and four. File reading holds
// FileAccessLock because the main thread uses the same file and play list, while the aux text has
// a lock of its own.
std::atomic<int32_t> SOUND_FileFinished{0};
// ReadFile sets it with an exchange, so the end of the input is logged once until the flag is
// cleared.
std::atomic<int32_t> SOUND_FinishedNoticeGiven{0};
// 1 after a file read that brought samples, 0 after a file pass that brought none.
std::atomic<int32_t> SOUND_ThreadFileInput{0};
// The rate in Hz that arriving samples claim when it does not fit the configured one; 0 means no
// proposal.
std::atomic<int32_t> SOUND_RateProposal{0};

namespace {

constexpr int kAudioInput1 = 20;
constexpr int kAudioInput2 = 21;
constexpr int kWaveFileInput = 45;

// Scratch record for the file reader, so that the working record takes over only the fields
// TakeRead picks.
T_ChunkInfo s_readChunkInfo;
// Created by the first pass of ReadAudioMessages that needs it and freed by
// SOUND_FreeAudioMessageInput.
T_AUDIO_MSG_BUFFER* s_audioMsgInput = nullptr;
std::atomic<T_AUDIO_MSG_BUFFER*> s_audioMsgInputShown{nullptr};  // what the main thread fills
// This counter and the next limit their log messages to ten each for the life of the program;
// neither is reset.
int s_stoppedLines = 0;
int s_kickLines = 0;
// The ".aux" row text of the last read: the sound thread writes it under the file lock and
// hands it over to the main thread under its own lock (the interpreter reads and assigns
// SOUND_AnalysisAuxText there, while the thread goes on reading).
char s_auxText[sizeof SOUND_AnalysisAuxText];
std::mutex s_auxHandOverLock;
char s_auxHandedOver[sizeof SOUND_AnalysisAuxText];
bool s_auxHandOverPending = false;

// A text that has not been fetched yet is overwritten, so the main thread gets the newest one and
// the sound thread waits only for a short copy.
void HandOverAuxText()
{
    std::lock_guard<std::mutex> guard(s_auxHandOverLock);
    std::memcpy(s_auxHandedOver, s_auxText, sizeof s_auxHandedOver);
    s_auxHandOverPending = true;
}

bool SwapInputs()
{
    const T_SoundSettings& s = SOUND_Settings();
    // With a single channel there is no partner to swap with, so the setting has no effect.
    return s.IQInputSwapChannels != 0 && s.ADC_Channels > 1;
}

float* Left()
{
    // Swapping picks the other destination before the samples are written, which saves exchanging
    // them afterwards. Readers must therefore use Left() and Right(), not the chunks directly.
    return SndChunks[SwapInputs() ? SND_R0 : SND_L0];
}

float* Right()
{
    return SndChunks[SwapInputs() ? SND_L0 : SND_R0];
}

void SetInputError(const char* text)
{
    snprintf(SOUND_InputErrorText, sizeof SOUND_InputErrorText, "%s", text);
}

void MarkInputs(TSoundThread* thread, int32_t state)
{
    SOUND_SetPrivateComponentState(kAudioInput1, state);
    if (thread->AdcChannels > 1) SOUND_SetPrivateComponentState(kAudioInput2, state);
}

// Takes what a good read of r samples brought into the working record. Files without time
// stamps keep the times the pass stamped: their time advances once per chunk.
void TakeRead(TSoundThread* thread, int r, int totalBefore)
{
    T_ChunkInfo& w = thread->WorkingChunkInfo;
    const T_ChunkInfo& rd = s_readChunkInfo;
    w.SampleValueRange = rd.SampleValueRange;
    // Counts the whole pass: a read of 200 samples after 300 gives 500.
    w.NrOfSamplePoints = totalBefore + r;
    const double workingRate = w.PrecSamplingRate;
    // Takes over a measured rate only within 10 percent of the working one, so at 48000 Hz
    // anything between 43200 and 52800. A missing or absurd rate leaves the old value standing.
    if (rd.PrecSamplingRate > 0.9 * workingRate && rd.PrecSamplingRate < 1.1 * workingRate) {
        w.PrecSamplingRate = rd.PrecSamplingRate;
    }
    w.RadioFrequency = rd.RadioFrequency;
    w.ValidityFlags = rd.ValidityFlags;
    w.InfoFlags = rd.InfoFlags;
    const long double readStart = rd.UnixTime;
    if ((rd.ValidityFlags & CHUNK_INFO_VALID_DATE) == 0) {
        // The chunk's time belongs to its first sample, so only the first read of a pass may set
        // it.
        if (totalBefore == 0 && readStart > 0.0L) {
            w.UnixTime = readStart;
            // Running time points behind the samples just read: 4800 samples at 48000 Hz put it
            // 0.1 s after their start. The rate test avoids a division by zero.
            thread->RunningTime = readStart + (w.PrecSamplingRate > 0.0 ? r / w.PrecSamplingRate : 0.0);
        } else if (totalBefore == 0) {
            w.UnixTime = thread->PassStartTime;
        }
    } else if (readStart > 0.0L && totalBefore == 0) {
        w.UnixTime = readStart;
        thread->RunningTime = readStart + (w.PrecSamplingRate > 0.0 ? r / w.PrecSamplingRate : 0.0);
    }
    w.GpsSequence = rd.GpsSequence;
    w.GpsLatitude = rd.GpsLatitude;
    w.GpsLongitude = rd.GpsLongitude;
    w.GpsHeightASL = rd.GpsHeightASL;
    w.GpsSpeedKmh = rd.GpsSpeedKmh;
    w.GpsTime = rd.GpsTime;
    // The lock to GPS is claimed only when the read also brought a valid date.
    if (SOUND_Settings().PhasesLockedToGPS != 0 && (rd.ValidityFlags & CHUNK_INFO_VALID_DATE) != 0) {
        w.InfoFlags |= CHUNK_INFO_PHASES_LOCKED;
    }
    thread->LastReadStamp = SOUND_CounterSeconds();
    SOUND_ThreadFileInput.store(1);
}

// End of the input file: next play-list entry, rewind, or finished. True when finished. Under
// the file lock: the play list and the analysis input's record are the main thread's too.
bool EndOfInput(TSoundThread* thread)
{
    const T_SoundSettings& s = SOUND_Settings();
    const int k = PLAYLIST_CheckIndex(&AudioPlayList);
    if (k > 1) {
        // A looping list restarts with its first entry: the next file opened is entry 0.
        if (s.PlayInLoops != 0 && AudioPlayList.CurrentIndex >= k - 1) AudioPlayList.CurrentIndex = -1;
        // SOUND_PlayNextFile moves the index on by one, so the -1 set above becomes entry 0. When
        // there is no next entry or it does not open, the input is finished.
        return !SOUND_PlayNextFile(&AudioPlayList, &thread->WorkingChunkInfo);
    }
    if (s.PlayInLoops == 0) return true;
    // Looping a single file needs an open file to rewind.
    if (SOUND_InputFile.IsInputOpen() == 0) {
        SOUND_SetPrivateComponentState(kWaveFileInput, COMPONENT_ERROR);
        DEBUG_BreakHook();
        return true;
    }
    bool finished = false;
    // A successful rewind starts the sample counters and times afresh from the file's own start
    // time; otherwise the second round would carry on with the times of the first.
    if (SOUND_InputFile.SetParameterByID(4, 0) != 0) {
        SOUND_SecondsProcessed.store(0.0);
        thread->WorkingChunkInfo.TotalSampleCounter = 0;
        thread->SampleCounter = 0;
        thread->RunningTime = AudioFileParams.StartTime;
        thread->WorkingChunkInfo.UnixTime = AudioFileParams.StartTime;
        ReplayStartedEvent.store(1);
        if (AudioFileParams.Mode == ANALYSIS_MODE_DIRECT && s.WaveAnalysisSp >= 2) SOUND_RequestWaterfallRestart();
    } else {
        finished = true;
    }
    thread->Untimed = true;
    return finished;
}

// Collects up to n samples, if need be across several reads and even across the border between two
// files. Whatever is missing is filled with silence. When the input has ended, it sets
// SOUND_FileFinished and logs the notice once.
void ReadFile(TSoundThread* thread, int n)
{
    bool finished = false;
    SOUND_InputKind.store(SOUND_InputFile.IsStream() != 0 ? SOUND_IO_STREAM : SOUND_IO_AUDIO_FILE);
    const bool stream = SOUND_InputKind.load() == SOUND_IO_STREAM;
    // The file, the play list and the analysis input's record are shared with the main thread,
    // which opens, closes and changes them under this lock: the whole step holds it, so that a
    // file closed or replaced in between is never read.
    std::unique_lock<std::mutex> lock(thread->FileAccessLock);
    SOUND_PublishAnalysedFileChannels();
    int total = 0;
    if (SOUND_InputFileOpening.load() != 0) {
        // Another thread is opening the file: this pass gets silence, and the input has not ended.
        DSP_ZeroFloats(Left(), n);
        DSP_ZeroFloats(Right(), n);
        return;
    }
    if (SOUND_InputFile.IsInputOpen() == 0) {
        finished = true;
    } else {
        // Allows six reads at most in one pass: the first and five repeats.
        int retries = 5;
        s_readChunkInfo = thread->WorkingChunkInfo;
        // Cleared so that the flags afterwards tell what this read supplied, not what an earlier
        // chunk had.
        s_readChunkInfo.ValidityFlags = 0;
        thread->PacedSource = true;
        while (!thread->Terminated() && SOUND_TerminateRequest.load() == 0) {
            // Set anew for each round because EndOfInput may have opened a file with another rate
            // in the round before.
            s_readChunkInfo.PrecSamplingRate = AudioFileParams.FileSampleRate;
            SOUND_LineAudioThd.store(__LINE__);
            const int r = SOUND_InputFile.ReadSamples(0, n - total, Left() + total, Right() + total,
                                                      &s_readChunkInfo, s_auxText, sizeof s_auxText);
            if (stream && SOUND_InputFile.GetParameterByID(22) > 0) thread->Pacer = 1;
            if (r > 0) {
                TakeRead(thread, r, total);
                total += r;
            }
            if (r < 0) SOUND_ReopenInputStream(lock);
            const bool quietTooLong = (SOUND_CounterSeconds() - thread->LastReadStamp) > 10.0;
            // A file that delivers too little has reached its end. A stream may merely be slow, so
            // it counts as ended only after ten seconds without samples.
            if (total < n && (!stream || quietTooLong)) finished = EndOfInput(thread);
            // Goes on only after a read that brought something. When a file is rewound after an
            // empty read, its first samples therefore come with the next pass.
            if (!(retries-- > 0 && r > 0 && total < n && SOUND_FileFinished.load() == 0 && !finished)) break;
        }
        if (total <= 0) {
            total = 0;
            SOUND_ThreadFileInput.store(0);
        }
        if (total < n) {
            // Clears the rest of both chunks, so that no samples of the previous pass are heard
            // again.
            DSP_ZeroFloats(Left() + total, n - total);
            DSP_ZeroFloats(Right() + total, n - total);
        }
        if (total > 0) {
            thread->GotInput = true;
            HandOverAuxText();
            SOUND_SetPrivateComponentState(kWaveFileInput, COMPONENT_ACTIVE);
            if (thread->AdcChannels > 1) {
                SOUND_SetPrivateComponentState(kAudioInput2, COMPONENT_ACTIVE);
                // A mono file is copied to the right channel when the thread runs with two, so
                // both carry the same signal.
                if (SOUND_InputFile.GetNrChannels() <= 1) SOUND_CopySamples(Left(), Right(), n);
            }
        }
    }
    if (!finished) return;
    char name[256];
    // The name is fetched while the lock is still held, since the main thread may replace the file
    // right after the unlock.
    SOUND_InputFile.GetFileName(name, sizeof name);
    lock.unlock();
    SOUND_FileFinished.store(1);
    SOUND_SetPrivateComponentState(kWaveFileInput, COMPONENT_PASSIVE);
    if (SOUND_FinishedNoticeGiven.exchange(1) == 0) {
        QueueStreamLogMessage(0, "Audio thread finished reading '%s'", name);
    }
}

void ReadAudioMessages(TSoundThread* thread, int n)
{
    // The buffer is created on first use with the current node rate and channel count; if that
    // fails, the pass goes without input and the next one tries again.
    if (s_audioMsgInput == nullptr &&
        !AUDIOMSG_InitBuffer(&s_audioMsgInput, SOUND_GetNodeSampleRate(NODE_L1), SOUND_Settings().ADC_Channels)) {
        return;
    }
    // Published only after the buffer has been set up, so the main thread does not see a half-made
    // one.
    s_audioMsgInputShown.store(s_audioMsgInput);
    // All or nothing: with fewer than n samples waiting, none are taken and the input shows a
    // warning.
    if (s_audioMsgInput == nullptr || AUDIOMSG_GetNumSamplesBuffered(s_audioMsgInput) < n) {
        SOUND_SetPrivateComponentState(kAudioInput1, COMPONENT_WARNING);
        return;
    }
    thread->GotInput = true;
    thread->LastReadStamp = SOUND_CounterSeconds();
    SOUND_SetPrivateComponentState(kAudioInput1, COMPONENT_ACTIVE);
    T_ChunkInfo& w = thread->WorkingChunkInfo;
    long double start = 0.0L;
    // Time and rate are asked for before AUDIOMSG_ReadSamples takes the samples out, because the
    // time is entered as the start of this chunk.
    if (AUDIOMSG_GetTimestamp(s_audioMsgInput, &start)) {
        w.UnixTime = start;
        thread->RunningTime = start;
    }
    const double rate = AUDIOMSG_GetSampleRate(s_audioMsgInput);
    if (rate > 0.0) w.PrecSamplingRate = rate;
    AUDIOMSG_ReadSamples(s_audioMsgInput, n, Left(), Right());
}

void ReadUpsamplingBuffer(TSoundThread* thread, int n)
{
    thread->PacedSource = true;
    T_ChunkInfo& w = thread->WorkingChunkInfo;
    const int r = SOUND_UpsamplingBuffer.ReadSamples(n, true, SOUND_PairedBuffer, &w);
    // Keeps the published fill count in step with what was taken out, also when the read came up
    // short.
    SOUND_PublishedComponentStates[SOUND_PUB_UPSAMPLING_SAMPLES].fetch_sub(r);
    const T_SoundSettings& s = SOUND_Settings();
    const bool second = thread->AdcChannels > 1 && s.ChainBothChannels == 0;
    if (r < n) {
        // A short read alone just leaves the pass without input; the components turn to error only
        // after ten seconds without a good one.
        if (SOUND_CounterSeconds() - thread->LastReadStamp > 10.0) {
            SOUND_SetPrivateComponentState(kAudioInput1, COMPONENT_ERROR);
            DEBUG_BreakHook();
            if (second) SOUND_SetPrivateComponentState(kAudioInput2, COMPONENT_ERROR);
            snprintf(SOUND_InputErrorText, sizeof SOUND_InputErrorText,
                     "Error reading input, only got %d samples from the input buffer", r);
        }
        return;
    }
    const double inputRate = SOUND_InputSampleRate.load();
    // With 48000 Hz configured, 44100 lies inside the 10 percent band and passes. 32000 does not:
    // it is proposed as the new rate and the chunk is dropped.
    if (w.PrecSamplingRate > 0.0 && (w.PrecSamplingRate < 0.9 * inputRate || w.PrecSamplingRate > 1.1 * inputRate)) {
        SOUND_RateProposal.store(static_cast<int32_t>(w.PrecSamplingRate));
        return;
    }
    // Samples that fit withdraw a proposal: after the switch the question is not asked again.
    SOUND_RateProposal.store(0);
    thread->GotInput = true;
    thread->LastReadStamp = SOUND_CounterSeconds();
    SOUND_SetPrivateComponentState(kAudioInput1, COMPONENT_ACTIVE);
    if (second) SOUND_SetPrivateComponentState(kAudioInput2, COMPONENT_ACTIVE);
    float* l = Left();
    float* rr = Right();
    // Two channels arrive interleaved as left, right, left, right; a single channel is stored
    // without gaps and leaves the right chunk alone.
    if (s.ADC_Channels >= 2) {
        for (int i = 0; i < n; ++i) {
            l[i] = SOUND_PairedBuffer[2 * i];
            rr[i] = SOUND_PairedBuffer[2 * i + 1];
        }
    } else {
        SOUND_CopySamples(SOUND_PairedBuffer, l, n);
    }
}

// A registered receiver or plug-in source: I/Q samples at the rate it reports, tuned to its
// front end's frequency when it tells one. A source that has nothing after ten tries of 50 ms
// leaves the pass without input.
void ReadRegisteredSource(TSoundThread* thread, const T_InputSource* source, int n)
{
    T_ChunkInfo& w = thread->WorkingChunkInfo;
    w.InfoFlags |= CHUNK_INFO_IQ_SAMPLES;
    // Without a rate callback the rate becomes 0, which SOUND_ReadFromSource reports through the
    // break hook.
    w.PrecSamplingRate = source->SampleRate != nullptr ? source->SampleRate(source->Context) : 0.0;
    w.ValidityFlags |= CHUNK_INFO_VALID_SAMPLE_RATE;
    for (int tries = 0; tries < 10; ++tries) {
        const int r = source->Read != nullptr ? source->Read(source->Context, Left(), Right(), n) : 0;
        if (r > 0) {
            thread->GotInput = true;
            // Holds the number actually read, which may be less than n; the total counter advances
            // by the same amount.
            w.NrOfSamplePoints = r;
            w.TotalSampleCounter += r;
            if (source->Frequency != nullptr) w.RadioFrequency = source->Frequency(source->Context);
            thread->LastReadStamp = SOUND_CounterSeconds();
            return;
        }
        // Ten empty tries hold up the sound thread for about half a second in all.
        SOUND_SleepMs(50);
        thread->Untimed = thread->Waited = true;
    }
}

// A source that reads its device in chunks (a sound card, serial port or library): up to four
// channels with the device's own time stamps. A run of failed reads is judged by the source's
// error code: a stalled device is closed after ten, so that the next set-up opens it afresh
// ("kicked alive"); any other error has the devices set up again.
void ReadDeviceChunks(TSoundThread* thread, const T_InputSource* source, int n)
{
    void* context = source->Context;
    const T_SoundSettings& s = SOUND_Settings();
    // While a new set-up of the devices is requested, the device is not read.
    if (SOUND_InitAudioDevicesRequest.load() == 0) {
        // Twice the chunk duration but at least 500 ms: chunks of 100 ms wait 500 ms, chunks of
        // 400 ms wait 800 ms.
        const int timeout = std::max(2 * s.AudioChunkSize_ms, 500);
        // Only the first two entries follow the channel swap; channels three and four have fixed
        // chunks.
        float* destinations[4] = {Left(), Right(), SndChunks[SND_X], SndChunks[SND_Y]};
        int waited = 0;
        SOUND_LineAudioThd.store(__LINE__);
        const int r = source->ReadChunk(context, destinations, s.ADC_Channels, n, timeout, &waited,
                                        &thread->WorkingChunkInfo);
        if (s.Analyser[0].Channel[0].ComplexFFT != 0) thread->WorkingChunkInfo.InfoFlags |= CHUNK_INFO_IQ_SAMPLES;
        thread->Waited = true;
        if (r > 0) {
            thread->GotInput = true;
            thread->LastReadStamp = SOUND_CounterSeconds();
            // A good read ends a run of failures: only consecutive failures count towards the
            // re-opening of the device.
            thread->FailedReads.store(0);
            // Samples may arrive together with an error, for instance one noted since the last
            // read. It is logged and cleared, and the samples are still used.
            if (INPUTSRC_ErrorCode(source) != 0) {
                DEBUG_BreakHook();
                DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1, "%s in SoundInRead", INPUTSRC_ErrorText(source));
                if (source->ClearError != nullptr) source->ClearError(context);
                SetInputError(INPUTSRC_ErrorText(source));
            }
            thread->Pacer = 1;
            return;
        }
    }
    thread->FailedReads.fetch_add(1);
    const int code = INPUTSRC_ErrorCode(source);
    if ((code == 2111 || code == 2112 || code == 2114) && SOUND_InitAudioDevicesRequest.load() == 0) {
        if (thread->FailedReads.fetch_add(1) + 1 > 10) {
            if (INPUTSRC_IsRunning(source)) {
                DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1,
                                        "Closing input device (\"%s\") to 'kick it alive' again.",
                                        INPUTSRC_DeviceName(source));
            }
            if (source->Close != nullptr) source->Close(context);
        }
    } else if (code != 0) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1, "%s in SoundInRead", INPUTSRC_ErrorText(source));
        if (thread->FailedReads.fetch_add(1) + 1 > 10) SOUND_RequestInitAudioDevicesWhenDue();
    }
}

// The common tail of the device sources.
void DeviceTail(TSoundThread* thread)
{
    if (thread->GotInput) {
        MarkInputs(thread, COMPONENT_ACTIVE);
        const double t = SOUND_Now();
        // The time offset is derived from live input only; samples of a file analysis or with an
        // arbitrary time stamp say nothing about the present time.
        if (!SOUND_IsFileAnalysisRunning() && SOUND_Settings().AnalysisArbitraryTimeStamp == 0) {
            TIM_UpdateTimeOffset(t, SOUND_SecondsProcessed.load(),
                                 SOUND_Settings().PrimaryTimeSource == CFG_TIME_SOURCE_SAMPLE_CLOCK);
        }
        SOUND_SetChunkInfoPosition(&thread->WorkingChunkInfo);
        // With the sampling rate calibrator enabled, the date is not declared valid here.
        if (SOUND_Settings().SrCalEnabled == 0) thread->WorkingChunkInfo.ValidityFlags |= CHUNK_INFO_VALID_DATE;
        return;
    }
    MarkInputs(thread, COMPONENT_ERROR);
    if (SOUND_InputErrorText[0] != '\0') SetInputError("Failed to read from soundcard, ADC, SDR, or similar");
}

}  // namespace

// The order of the tests is the priority: file or stream, audio messages, upsampling buffer, then
// the device. Returns 0 to carry on, also when nothing was read; 1 when termination was already
// requested; 2 when the request came just before the device read and the loop's exit has been
// recorded. GotInput, not the return value, tells whether samples arrived.
int SOUND_ReadFromSource(TSoundThread* thread, int n)
{
    const int kind = SOUND_InputKind.load();
    if (kind == SOUND_IO_AUDIO_FILE || kind == SOUND_IO_STREAM) {
        ReadFile(thread, n);
        return 0;
    }
    const T_SoundSettings& s = SOUND_Settings();
    if (s.RcvAudioViaCopydata != 0) {
        ReadAudioMessages(thread, n);
        return 0;
    }
    if (kind == SOUND_IO_AD_SERVER || (s.AudioViaIPOptions & CFG_AUDIO_VIA_IP_RECEIVING) != 0) {
        ReadUpsamplingBuffer(thread, n);
        return 0;
    }
    if ((kind != SOUND_IO_ADC && kind != SOUND_IO_COM_PORT && kind != SOUND_IO_AUDIOIO) || !SOUND_IsInputRunning()) {
        return 0;
    }
    if (thread->Terminated() || SOUND_TerminateRequest.load() != 0) return 1;
    thread->PacedSource = true;
    const T_InputSource* source = INPUTSRC_ForDeviceType(SOUND_InputDeviceType.load());
    if (source != nullptr && source->ReadChunk != nullptr) {
        // Asked again because a device read can block for its whole timeout, which would delay the
        // shutdown.
        if (SOUND_TerminateRequest.load() != 0) {
            UTL_WriteLog("Received request to terminate - Aborting audio thread loop");
            SOUND_PublishedComponentStates[SOUND_PUB_LOOP_EXITS].fetch_add(1);
            SOUND_ThreadFinished.store(1);
            return 2;
        }
        ReadDeviceChunks(thread, source, n);
    } else if (source != nullptr) {
        ReadRegisteredSource(thread, source, n);
        // Written as a negation so that a NaN rate is caught too.
        if (!(thread->WorkingChunkInfo.PrecSamplingRate > 1.0)) DEBUG_BreakHook();
    }
    DeviceTail(thread);
    return 0;
}

namespace {

// The SDR-IQ sometimes stops streaming without a word; stopping it and starting it again after
// it had time to settle usually brings it back. False when it does not start.
bool RestartReceiver(const T_InputSource* source)
{
    // No source registered for the device counts as a failed restart.
    if (source == nullptr) return false;
    INPUTSRC_Stop(source);
    SOUND_SleepMs(500);
    return INPUTSRC_Start(source);
}

}  // namespace

void SOUND_MarkInputSwitchedOff()
{
    for (int component : {kAudioInput1, kAudioInput2, kWaveFileInput}) {
        SOUND_SetPrivateComponentState(component, COMPONENT_PASSIVE);
    }
}

void SOUND_HandleStoppedInput(TSoundThread* thread)
{
    if (s_stoppedLines < 10) {
        UTL_WriteLog("SndThrd(%d): Input seems to have stopped", 1);
        ++s_stoppedLines;
    }
    const int kind = SOUND_InputKind.load();
    // Only an active input is downgraded, so an error shown earlier stays visible. It becomes a
    // warning if input is wanted, passive if it was switched off.
    if (SOUND_PrivateComponentStates[kAudioInput1] == COMPONENT_ACTIVE) {
        SOUND_SetPrivateComponentState(kAudioInput1, (kind != SOUND_IO_OFF && SOUND_InputEnabled.load() != 0)
                                                         ? COMPONENT_WARNING
                                                         : COMPONENT_PASSIVE);
    }
    // The restart happens inside this condition: the && chain reaches it only for an SDR-IQ on a
    // device input, and the body runs only when it failed. It blocks the calling thread for at
    // least 500 ms.
    if ((kind == SOUND_IO_ADC || kind == SOUND_IO_COM_PORT) && SOUND_InputDeviceType.load() == CFG_INPUT_SDR_IQ &&
        !RestartReceiver(INPUTSRC_ForDeviceType(CFG_INPUT_SDR_IQ))) {
        if (s_kickLines < 10) {
            UTL_WriteLog("SndThrd(%d): Failed to kick the SDR alive again.", 2);
            ++s_kickLines;
        }
        SOUND_SetPrivateComponentState(kAudioInput1, COMPONENT_ERROR);
        if (SOUND_InputErrorText[0] != '\0') SetInputError("Failed to configure SDR");
    }
    if (kind == SOUND_IO_AUDIO_FILE || kind == SOUND_IO_STREAM) {
        // Reopening changes the file object that the main thread also uses; the lock must not be
        // held already when this function is called.
        std::unique_lock<std::mutex> lock(thread->FileAccessLock);
        SOUND_ReopenInputStream(lock);
    }
}

void SOUND_AdjustInput(TSoundThread* thread, int n)
{
    if (AllocdChunkSize.load() <= 0) return;
    const T_SoundSettings& s = SOUND_Settings();
    if (s.IQInputAdjustEnable != 0 && s.ADC_Channels > 1) {
        // The balance is in percent and only ever attenuates: -10 gives the left a gain of 0.9,
        // +10 gives the right 0.9, and the other side stays at 1.
        const float b = static_cast<float>(s.IQAdjustBalance * 0.01);
        const float gl = b < 0.0f ? 1.0f + b : 1.0f;
        const float gr = b >= 0.0f ? 1.0f - b : 1.0f;
        // Degrees to radians. For small angles the sine is nearly the angle itself, so 1 degree
        // mixes about 0.0175 of the right channel into the left.
        const float p = static_cast<float>(s.IQAdjustPhase * 0.017453292516666667);
        float* l = SndChunks[SND_L0];
        float* r = SndChunks[SND_R0];
        for (int i = 0; i < n; ++i) {
            // Needs the right sample before its gain is applied, so the two lines must keep this
            // order.
            l[i] = gl * l[i] + p * r[i];
            r[i] = gr * r[i];
        }
    }
    const int channels = s.ADC_Channels;
    // Nodes X and Y exist only from the third channel on; with exactly three, Y is passed as
    // absent.
    if (channels < 3) return;
    const T_ChunkInfo& w = thread->WorkingChunkInfo;
    const bool four = channels >= 4;
    SOUND_StoreNodeChunkInfo(NODE_X0, &w);
    if (four) SOUND_StoreNodeChunkInfo(NODE_Y0, &w);
    SOUND_ProcessTapPoint(NODE_X0, SndChunks[SND_X], four ? NODE_Y0 : NODE_NONE, four ? SndChunks[SND_Y] : nullptr, &w, &w);
    // The same pair the other way round, so that a consumer at Y0 has X0 as its partner.
    if (four) SOUND_ProcessTapPoint(NODE_Y0, SndChunks[SND_Y], NODE_X0, SndChunks[SND_X], &w, &w);
    // Without preprocessing the samples do not change between the two stages, so the same chunks
    // serve the X1 and Y1 nodes as well.
    if (SOUND_IsInputPreprocessingOn()) return;
    SOUND_StoreNodeChunkInfo(NODE_X1, &w);
    if (four) SOUND_StoreNodeChunkInfo(NODE_Y1, &w);
    SOUND_ProcessTapPoint(NODE_X1, SndChunks[SND_X], four ? NODE_Y1 : NODE_NONE, four ? SndChunks[SND_Y] : nullptr, &w, &w);
    if (four) SOUND_ProcessTapPoint(NODE_Y1, SndChunks[SND_Y], NODE_X1, SndChunks[SND_X], &w, &w);
}

// Closes the current file before looking for a successor, so after the last entry no file is left
// open. Called from ReadFile it runs under the file lock. False when the list has no further entry
// or the file was not accepted.
bool SOUND_PlayNextFile(T_PLAYLIST* playList, T_ChunkInfo* chunkInfo)
{
    char name[256];
    SOUND_InputFile.GetFileName(name, sizeof name);
    if (SOUND_InputFile.CloseFile("to play next file") != 0) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Closed file: %s", name);
    }
    if (!PLAYLIST_SetCurrentIndex(playList, playList->CurrentIndex + 1)) return false;
    const T_PLAYLIST_ENTRY& entry = playList->Entries[playList->CurrentIndex];
    const int type = INET_GetFileTypeFromName(entry.Name, entry.Tag);
    const int flags = 1 | (SOUND_GetFileInputPacing() == 2 ? 8 : 0);
    char info[256];
    // Opening is not enough: a file whose rate lies below the lowest allowed input rate counts as
    // failed too.
    const bool ok = SOUND_InputFile.InOpen(entry.Name, type, flags, info, 255) != 0 &&
                    SOUND_InputFile.RefuseRateBelow(AUDIO_LOWEST_INPUT_RATE) != 0;
    const double start = SOUND_InputFile.GetStartTime();
    // Both clocks jump to the new file's start, so that its samples are not dated as a
    // continuation of the previous one.
    if (chunkInfo != nullptr) chunkInfo->UnixTime = start;
    if (SOUND_Thread != nullptr) SOUND_Thread->RunningTime = start;
    if (ok) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Opened file: %s", entry.Name);
    } else {
        char error[81];
        SOUND_InputFile.GetLastErrorText(error, sizeof error);
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Failed to open %s - %s", entry.Name, error);
    }
    return ok;
}

// An output device takes precedence over the sound input setting; SOUND_PlayNextFile opens its
// file with an extra flag for the value 2.
int SOUND_GetFileInputPacing()
{
    if (SOUND_UsesOutputDevice()) return 2;
    return SOUND_Settings().StartSoundInput != 0 ? 1 : 3;
}

bool SOUND_IsInputRunning()
{
    const int type = SOUND_Settings().InputDeviceType;
    return INPUTSRC_IsRunning(INPUTSRC_ForDeviceType(type));
}

bool IsInputFromFileStreamOrSerial()
{
    const int kind = SOUND_InputKind.load();
    return kind == SOUND_IO_AUDIO_FILE || kind == SOUND_IO_STREAM || kind == SOUND_IO_COM_PORT;
}

void SOUND_FreeAudioMessageInput()
{
    // Withdrawn before the buffer is freed, so that SOUND_GetAudioMessageInput does not hand out a
    // pointer to released memory afterwards.
    s_audioMsgInputShown.store(nullptr);
    AUDIOMSG_FreeBuffer(&s_audioMsgInput);
}

T_AUDIO_MSG_BUFFER* SOUND_GetAudioMessageInput()
{
    return s_audioMsgInputShown.load();
}

void SOUND_TakeAnalysisAuxText()
{
    std::lock_guard<std::mutex> guard(s_auxHandOverLock);
    // Without new text the main thread's copy is left alone, so a value assigned by a script
    // survives until the next file read delivers one.
    if (!s_auxHandOverPending) return;
    std::memcpy(SOUND_AnalysisAuxText, s_auxHandedOver, sizeof SOUND_AnalysisAuxText);
    s_auxHandOverPending = false;
}
