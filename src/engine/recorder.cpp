// The recorder and its wave-save pump.
#include "engine/recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/analyser_settings.h"
#include "config/config_page_rules.h"
#include "config/audio_io_settings.h"
#include "config/export_gps_settings.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "dsp/chunk_info.h"
#include "dsp/decimating_buffer.h"
#include "dsp/decimator_stage.h"
#include "dsp/sample_ring.h"
#include "engine/circuit_nodes.h"
#include "engine/engine_hooks.h"
#include "engine/node_rates.h"
#include "engine/sound_chunks.h"
#include "engine/sound_module.h"
#include "engine/sound_settings.h"
#include "engine/tap_points.h"
#include "engine/trigger_times.h"
#include "media/audio_file_io.h"
#include "media/vorbis_file_io.h"
#include "platform/instance_info.h"
#include "script/conditional_action_events.h"
#include "script/formatting.h"
#include "script/messages.h"
#include "util/error_history.h"
#include "util/memory.h"

// Moves samples from the shared wave-save buffer to the recorder file, the stream output and the
// stream server's feeder, which share one read index. SOUND_PrepareWaveFileOutput must first
// choose the rate and conversion and set up the buffer. SOUND_DrainWaveSaveBuffer, called again
// and again, then writes what has arrived since its last call. In triggered mode the drain also
// runs a state machine that rewinds to the pre-trigger point, opens the file, and closes it when
// the trigger has died away. The input flag tells the side that fills the buffer whether it may
// enter samples, and it is lowered while the buffer is set up anew. Script events, the status text
// and the error history report the outcome.
std::atomic<int32_t> SOUND_RecorderState{RECORDER_OFF};
std::atomic<uint64_t> SOUND_RecorderReadIndex{0};
std::atomic<int32_t> SOUND_WaveSaveInputFlag{0};
std::atomic<int32_t> SOUND_WaveSaveSampleType{DEC_TYPE_REAL};
// Seconds until the post-trigger phase ends, measured in sample time and renewed by each pump call
// in that phase.
double SOUND_RecorderPostTrigLeft = 0.0;
// Below zero no countdown runs, above zero it holds the seconds left, and at zero it has run out
// and the pump acts on it.
int32_t SOUND_StreamOutputReconnectCountdown = -1;
C_VorbisFileIO SOUND_StreamOutputFile;
C_VorbisFileIO SOUND_StreamServerFeeder;
std::atomic<int32_t> SOUND_StreamOutputActive{0};
// A running total over all loss episodes; SOUND_ResetRecorder sets it back to zero.
uint64_t SOUND_RecorderLostPoints = 0;
char SOUND_RecorderAuxText[81] = "";
char SOUND_RecorderAuxColumns[81] = "";
char SOUND_AnalysisAuxText[81] = "";

namespace {

// Points per read, not floats or bytes. The block allocated in SOUND_DrainWaveSaveBuffer is sized
// for exactly this number, so change both together.
constexpr int kPumpBlock = 4096;
// The debug window's job slots of the two stream writers.
constexpr int kJobStreamOutput = 17;
constexpr int kJobStreamServer = 18;

// A trigger that came in and has not been consumed by the pump yet.
bool g_triggerPending = false;
// The reference for the hold and post-trigger times, on the time scale of the buffer's samples
// rather than the clock at the moment of the call.
long double g_triggerTime = 0.0L;
// Keeps the "not open" error to one entry per episode, since the pump would otherwise repeat it on
// each call.
bool g_notOpenReported = false;
bool g_lossReported = false;
double g_lastNco = 0.0;
// Starts at -1, which matches neither 0 nor 1, so the first comparison with the setting asks for a
// buffer set-up.
int32_t g_lastComplexPairs = -1;
uint64_t g_fftReadIndex = 0;
std::vector<float> g_fftBlock;  // main thread: the FFT-input source's values on their way
// Zero means that no buffer set-up has been done since the start or the last reset, and the pump
// then writes nothing.
int g_components = 0;           // components per sample point of the last buffer set-up
char g_failedName[501] = "";    // the file the recorder could not open
double g_reconnectSecond = 0.0;  // clock time of the countdown's last step
int32_t g_reconnectSeen = -1;    // the countdown as the last step left it

bool Triggered()
{
    return (UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED) != 0;
}

bool FileActions()
{
    return (UConfig.Interpreter.MsgDisplay & CFG_MSG_FILE_ACTIONS) != 0;
}

// Complex values come out of the FFT input as a shifted band only when the analyser also divides
// the rate. The channel count and the centre frequency both rest on this test.
bool DecimatedComplexFft()
{
    const T_AnalyserChannelConfig& c = UConfig.Analyser[0].Channel[0];
    return c.RateDivisor > 1 && (c.ComplexFFT == CFG_FFT_COMPLEX_SHIFTED || c.ComplexFFT == CFG_FFT_COMPLEX_IQ);
}

bool ComplexPairs()
{
    return UConfig.Downsampled != 0 && UConfig.AsComplexPairs != 0;
}

// The first point to write after a trigger: PreTrigSeconds back, but not before the oldest.
uint64_t PreTriggerStart(uint64_t total, uint64_t oldest, double rate)
{
    // With 2 s at 8000 S/s this goes back 16000 points. A negative setting counts as zero.
    const auto back = static_cast<uint64_t>(std::max(0.0, UConfig.PreTrigSeconds * rate));
    // The indices are unsigned, so subtracting more than the total would wrap to a huge number.
    // With a total of 10000 and 16000 to go back, the start is 0, then raised to the oldest point
    // still held.
    const uint64_t start = total > back ? total - back : 0;
    return std::max(start, oldest);
}

// Any failure of stat, not just a missing file, makes the name count as free.
bool PathExists(const char* path)
{
    struct stat st {};
    return stat(path, &st) == 0;
}

// The FFT-input source: the main thread moves its values from the first FFT-input ring.
void FeedFromFftInput()
{
    // The pointer is loaded once, so the one checked for null is the one used below.
    T_BigBuf* ring = BigBuffers[0].load();
    if (ring == nullptr) return;
    T_BigBufStatus status{};
    if (BIGBUF_GetStatus(ring, &status) <= 0) return;
    const double rate = status.OutputSampleRate;
    // An index that has dropped out of the ring, or lies more than two seconds' worth past its
    // write position, is no longer usable. Reading then resumes at the newest value and the
    // backlog is skipped.
    if (g_fftReadIndex < status.OldestIndex || g_fftReadIndex > status.WriteCounter + static_cast<uint64_t>(2.0 * rate)) {
        g_fftReadIndex = status.WriteCounter;
    }
    const int channels = status.Channels > 0 ? status.Channels : 1;
    const uint64_t n = status.WriteCounter - g_fftReadIndex;
    // Less than one whole point has arrived, so it waits for the next call.
    if (n < static_cast<uint64_t>(channels)) return;
    // At most 65536 values are moved per call. The index moves on by what was read, so the rest
    // follows next time.
    const int count = static_cast<int>(std::min<uint64_t>(n, 65536));
    g_fftBlock.resize(static_cast<size_t>(count));
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    const int got = BIGBUF_ReadSamples(ring, 0, count, &g_fftReadIndex, &ci, g_fftBlock.data());
    if (got <= 0) return;
    // The values lie interleaved as I, Q, I, Q, so the odd positions are Q. Negating them mirrors
    // the spectrum.
    if (UConfig.InvertQChannel != 0 && channels == 2) {
        for (int i = 1; i < got; i += 2) g_fftBlock[static_cast<size_t>(i)] = -g_fftBlock[static_cast<size_t>(i)];
    }
    // The read counts single values while the chunk info counts points: 4096 values of two
    // channels are 2048 points.
    ci.NrOfSamplePoints = got / channels;
    ci.ChannelsPerSample = channels;
    SOUND_WaveSaveBuffer.EnterSamples(g_fftBlock.data(), nullptr, SOUND_WaveSaveSampleType.load(), &ci);
}

}  // namespace

bool SOUND_IsWaveSaveBufferActive()
{
    return SOUND_WaveSaveInputFlag.load() != 0;
}

// Both threads ask: the sound thread while it runs the chain, so the answer comes from the
// settings snapshot, not from the records the main thread may be loading.
int SOUND_GetRecorderSourceNode()
{
    const T_SoundSettings& s = SOUND_Settings();
    int node = s.RecorderSource;
    // A low byte of zero means that no source is chosen. A configured stream server still needs
    // one, so it gets L6 when the sound output is started and L1 otherwise. Adding 256 sets the
    // flag for both channels, which SOUND_GetRecorderChannelCount tests.
    if ((node & 0xFF) == 0 && s.AudioStreamServerProtocol != 0) {
        node = s.StartSoundOutput != 0 ? NODE_L6 : NODE_L1;
        if (s.ADC_Channels >= 2) node += 256;
    }
    return node;
}

// With one ADC channel just the odd bits 1 to 15 are set, with two all bits from 1 to 15. Bit 0 is
// clear in both.
uint32_t SOUND_GetRecorderSourceMask()
{
    return UConfig.ADC_Channels < 2 ? 0xAAAAu : 0xFFFEu;
}

// The order of the tests matters: complex pairs always take two channels whatever the source, then
// the FFT input decides by its own format, and only then does the two-channel flag count, which
// needs two ADC channels as well.
int SOUND_GetRecorderChannelCount()
{
    if (ComplexPairs()) return 2;
    const int node = SOUND_GetRecorderSourceNode();
    if ((node & 0xFF) == NODE_FFT_INPUT) return DecimatedComplexFft() ? 2 : 1;
    if ((node & 256) != 0) return UConfig.ADC_Channels >= 2 ? 2 : 1;
    return 1;
}

// Two chain channels are the precondition. The receiver inputs and the DLL input then count as I/Q
// by their type; for other devices it depends on the filter and analyser settings, and processing
// both channels separately rules it out.
bool SOUND_IsRecorderSourceComplex()
{
    if (SOUND_GetChainChannelCount() < 2) return false;
    const int32_t type = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    if (type == CFG_INPUT_SDR_IQ || type == CFG_INPUT_PERSEUS || type == CFG_INPUT_DLL) return true;
    if (UConfig.ChainBothChannels != 0) return false;
    return (UConfig.FftFilters.Filter[0].FftFilterOptions & 0x100) != 0 ||
           UConfig.Analyser[0].Channel[0].ComplexFFT == CFG_FFT_COMPLEX_IQ;
}

double SOUND_GetFftInputCenterFrequency()
{
    if ((SOUND_GetRecorderSourceNode() & 0xFF) == NODE_FFT_INPUT && DecimatedComplexFft()) {
        return UConfig.Analyser[0].Channel[0].CenterFrequency;
    }
    return 0.0;
}

// Adds up the shifts that apply to the chosen source. The input mixer counts only when the input
// rate is divided, and the display offset only for the FFT input. The pump calls this for each
// block, so a retuning during a recording reaches the file with the next block.
double SOUND_GetRecorderRadioFrequency()
{
    double f = (UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES) != 0 ? UConfig.NcoFreqHz : 0.0;
    if (UConfig.SampleRateDivisor > 1) f += UConfig.InputPreprocNCOFreq;
    if ((SOUND_GetRecorderSourceNode() & 0xFF) == NODE_FFT_INPUT) f += UConfig.Display[0].FreqOffset;
    f += SOUND_GetFftInputCenterFrequency();
    if (ComplexPairs()) f -= UConfig.CenterFrequency;
    return f;
}

double SOUND_GetWaveSaveOutputRate(double* ratio)
{
    const double in = SOUND_GetNodeSampleRateEx(true, SOUND_GetRecorderSourceNode() & 0xFF);
    double r = 1.0;
    double out = in;
    if (UConfig.Downsampled != 0 && UConfig.WaveSaveSampleRate > 0.0) {
        // Adding 0.5 before the cut rounds to the nearest whole ratio: 48000 / 11025 is 4.35, so 4
        // is asked for. If 4 comes back, the output rate is 12000 S/s and not the 11025 that was
        // set.
        r = DEC_GetNearestRatio(static_cast<int32_t>(in / UConfig.WaveSaveSampleRate + 0.5), 12);
        if (r < 1.0) r = 1.0;
        out = in / r;
    }
    // While a triggered recorder still holds unread samples, their real rate is reported instead
    // of the one the settings ask for. SOUND_PrepareWaveFileOutput then sees no difference in
    // rate, so a changed rate setting alone does not throw the pre-trigger samples away.
    if (Triggered() && SOUND_WaveSaveBuffer.GetNumSamplesAvailable(SOUND_RecorderReadIndex.load()) > 0) {
        const double bufferRate = SOUND_WaveSaveBuffer.GetOutputSampleRate();
        if (bufferRate > 0.0) out = bufferRate;
    }
    if (ratio != nullptr) *ratio = r;
    return out;
}

// Sets the buffer up for the present source and settings, but leaves it and its contents alone
// when it already fits. Returns the rate the samples will really have, or 0.0 when it is too early
// to tell.
double SOUND_PrepareWaveFileOutput(int /*flag*/)
{
    const int node = SOUND_GetRecorderSourceNode();
    const double in = SOUND_GetNodeSampleRateEx(true, node & 0xFF);
    const double nco = ComplexPairs() ? UConfig.CenterFrequency : 0.0;
    double ratio = 1.0;
    const double out = SOUND_GetWaveSaveOutputRate(&ratio);
    // Until a chunk of a plausible size has gone through, nothing is set up and the input flag
    // stays as it is. This return comes before the critical section is entered, so it has nothing
    // to leave.
    const int lastGood = SOUND_LastGoodChunkSize.load();
    if (lastGood < 1 || lastGood > AllocdChunkSize.load()) return 0.0;

    SOUND_EnterCriticalSection();
    int capacity = static_cast<int>(out);
    if (Triggered()) {
        capacity = static_cast<int>((UConfig.PreTrigSeconds + 1.0) * out);
        const int32_t s = SOUND_RecorderState.load();
        // A running recording and a latched error survive a new set-up; from any other state the
        // recorder goes to waiting for its trigger.
        if (s != RECORDER_ON && s != RECORDER_BEGIN_REC && s != RECORDER_POST_TRIG && s != RECORDER_ERROR) {
            SOUND_RecorderState.store(RECORDER_PRE_TRIG);
        }
    }
    // At least three seconds are held. Untriggered at 8000 S/s the 8000 points become 24000, while
    // 10 s of pre-trigger time give 88000 points and stay.
    capacity = std::max(capacity, static_cast<int>(3.0 * out));
    int type = DEC_TYPE_REAL;
    int p = 1;
    const bool pairs = UConfig.AsComplexPairs != 0;
    if ((node & 0xFF) == NODE_FFT_INPUT) {
        const int32_t fft = UConfig.Analyser[0].Channel[0].ComplexFFT;
        type = (fft == CFG_FFT_COMPLEX_SHIFTED || fft == CFG_FFT_COMPLEX_IQ) ? DEC_TYPE_COMPLEX
                                                                            : (pairs ? DEC_TYPE_REAL_TO_COMPLEX : DEC_TYPE_REAL);
    } else if ((node & 256) == 0) {
        type = pairs ? DEC_TYPE_REAL_TO_COMPLEX : DEC_TYPE_REAL;
    } else if (SOUND_IsRecorderSourceComplex()) {
        // Both channels together form one complex signal here. Without complex pairs asked for, it
        // is turned into a single real channel.
        type = pairs ? DEC_TYPE_COMPLEX : DEC_TYPE_COMPLEX_TO_REAL;
    } else {
        // Two independent real channels run side by side through the buffer, with the type left at
        // real.
        p = 2;
    }
    // Floats per point: a complex output has two, two real channels also have two, and complex in
    // with real out has one.
    const int components = (type == DEC_TYPE_COMPLEX || type == DEC_TYPE_REAL_TO_COMPLEX) ? 2 * p : p;
    // Indexed by the conversion type, so the order of the texts must follow the values of the
    // DEC_TYPE constants.
    static const char* const kConversion[4] = {"real in, real out", "complex in, complex out", "real in, complex out",
                                               "complex in, real out"};
    // A buffer without capacity has no layout, so a count left from earlier must not pass for a
    // match.
    const int currentComponents = SOUND_WaveSaveBuffer.GetCapacity() > 0 ? g_components : 0;
    // Setting up anew loses all unread samples, so it happens only for a real difference. A rate
    // that moves by up to 50 S/s is tolerated, and a buffer larger than needed is kept.
    if (SOUND_WaveSaveBuffer.GetCapacity() < capacity ||
        std::abs(SOUND_WaveSaveBuffer.GetOutputSampleRate() - out) > 50.0 || nco != g_lastNco ||
        UConfig.AsComplexPairs != g_lastComplexPairs || currentComponents != components ||
        SOUND_WaveSaveSampleType.load() != type) {
        // Lowered before the buffer changes, so whoever asks SOUND_IsWaveSaveBufferActive is told
        // to stay out until the new layout is complete.
        SOUND_WaveSaveInputFlag.store(0);
        SOUND_WaveSaveBuffer.Init(capacity, in, static_cast<int>(ratio + 0.5), nco, type, p);
        SOUND_WaveSaveSampleType.store(type);
        g_components = components;
        g_lastNco = nco;
        g_lastComplexPairs = UConfig.AsComplexPairs;
        // An index into the former contents means nothing now. Setting it to the total leaves no
        // unread samples.
        SOUND_RecorderReadIndex.store(SOUND_WaveSaveBuffer.GetTotalSampleCount());
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0,
                                "prepare WaveFile output : ConvMode=%s, %d comps/sample, source=%s, %lg S/s",
                                kConversion[type], components, SOUND_GetNodeShortName(node), out);
    }
    // The rate follows from the ratio the buffer really took, as 48000 / 4 = 12000. The planned
    // rate serves only when the buffer reports no ratio.
    const int d = SOUND_WaveSaveBuffer.GetDecimationRatio();
    const double result = d > 0 ? in / d : out;
    SOUND_LeaveCriticalSection();
    SOUND_WaveSaveInputFlag.store(1);
    return result;
}

void SOUND_MakeRecorderFileName(double startTime, char* buffer, int size)
{
    if (size <= 0) return;
    // A relative name belongs to the data-files folder, where the settings dialog shows it,
    // not to whatever folder the program was started from.
    auto inDataFolder = [](const char* name) {
        return name[0] == '\0' || name[0] == '/' ? std::string(name) : CFG_FullFileName(name, APP_DataFilesDirectory());
    };
    // These modes use one fixed name: neither date tags nor a counter are filled in, and an
    // existing file does not matter.
    if (UConfig.TrigRecorderFileMode == CFG_RECORDER_FILE_APPEND || UConfig.TrigRecorderFileMode == CFG_RECORDER_FILE_OVERWRITE) {
        std::snprintf(buffer, static_cast<size_t>(size), "%s", inDataFolder(UConfig.TrigRecorderFile).c_str());
        return;
    }
    // Each turn expands the date tags afresh and puts in the current file index, until a name is
    // found that does not exist yet.
    for (int attempt = 0; attempt < 9999; ++attempt) {
        char expanded[256];
        CLI_ExpandDateTimeTags(UConfig.TrigRecorderFile, expanded, sizeof expanded, startTime);
        const std::string full = inDataFolder(expanded);
        const size_t dot = full.find_last_of('.');
        const size_t slash = full.find_last_of('/');
        size_t run = dot;
        // The counter is a run of one repeated character, n or #, right before the extension. The
        // dot must come after the last slash, or a dot in a folder name would be taken for the
        // extension's.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            while (run > 0 && (full[run - 1] == 'n' || full[run - 1] == '#') && full[run - 1] == full[dot - 1]) --run;
        }
        if (dot == std::string::npos || run == dot) {
            // Without a counter in the pattern every attempt would give this same name.
            std::snprintf(buffer, static_cast<size_t>(size), "%s", full.c_str());
            return;
        }
        // For "rec_nnn.wav" the dot is at 7 and the run starts at 4, so the width is 3 and index 7
        // gives "rec_007.wav". An index with more digits than the width is written in full.
        const int width = static_cast<int>(dot - run);
        std::snprintf(buffer, static_cast<size_t>(size), "%s%0*d%s", full.substr(0, run).c_str(), width,
                      static_cast<int>(UConfig.FileIndex), full.c_str() + dot);
        if (!PathExists(buffer)) return;
        // The index lives in the settings and keeps its value, so the next recording goes on from
        // here instead of trying the low numbers again.
        ++UConfig.FileIndex;
    }
}

// Returns 1 when the file is open and 0 when it is not; the pump turns a 0 into the error state.
// The start time is that of the first sample to be written, which may lie well before the trigger.
int SOUND_OpenRecorderFile(double startTime)
{
    SOUND_WaveSaveInputFlag.store(0);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    SOUND_SetChunkInfoPosition(&ci);
    // Replaces whatever time the info had, so the file is dated by its first sample and not by the
    // moment of opening.
    ci.UnixTime = static_cast<long double>(startTime);
    ci.ValidityFlags |= CHUNK_INFO_VALID_DATE | CHUNK_INFO_VALID_SAMPLE_RATE;
    // Must come before the file is opened: the header needs the rate that the buffer really
    // delivers, and this call may change it.
    ci.PrecSamplingRate = SOUND_PrepareWaveFileOutput(0);
    ci.RadioFrequency = SOUND_GetRecorderRadioFrequency();
    if ((SOUND_GetRecorderSourceNode() & 0xFF) == NODE_FFT_INPUT) SOUND_StoreNodeChunkInfo(NODE_FFT_INPUT, &ci);
    char name[501];
    SOUND_MakeRecorderFileName(startTime, name, sizeof name);
    SOUND_RecorderFile.SetAuxDataHeader(SOUND_RecorderAuxColumns[0] != '\0' ? SOUND_RecorderAuxColumns : nullptr);
    int options = 0;
    if (UConfig.InfoInHeader != 0) options |= AUDIO_OUT_TIME_STAMPS | AUDIO_OUT_INF1;
    if (UConfig.WriteAuxFile != 0) options |= AUDIO_OUT_AUX_FILE;
    const char separator = static_cast<char>(UConfig.Gps.ExportColumnSeparator);
    int result = 0;
    if (SOUND_RecorderFile.OutOpen(name, AUDIO_FILE_TYPE_UNKNOWN, UConfig.TrigRecorderFileMode == CFG_RECORDER_FILE_APPEND ? 1 : 0,
                                   options, UConfig.WaveSaveBitsPerSample, SOUND_GetRecorderChannelCount(), &ci,
                                   static_cast<double>(UConfig.Gps.PosEmitInterval), separator != 0 ? separator : ' ') != 0) {
        if (FileActions()) CLI_PrintTimedMessage(1, 0, "Opened file \"%s\" for triggered recording", name);
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0, "Started recording %s, %lg S/sec", name,
                                SOUND_RecorderFile.GetSampleRate());
        RecordingStartedEvent = 1;
        result = 1;
    } else {
        if (FileActions()) CLI_PrintTimedMessage(1, 0, "Failed to open or create file \"%s\" !", name);
        // A recording that cannot start is an error the user must see, not a note.
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Failed to open or create file \"%s\" !", name);
        std::snprintf(g_failedName, sizeof g_failedName, "%s", name);
        // This failure is in the history already, so the pump need not add its own "not open"
        // entry.
        g_notOpenReported = true;
    }
    // Raised after a failure too, and also when the preparation returned early without raising it.
    SOUND_WaveSaveInputFlag.store(1);
    return result;
}

// Does nothing without an open file, so the stop event is raised once per recording. The name and
// size are asked for after closing, so the file object has to keep them until then.
void SOUND_CloseRecorderFile()
{
    if (SOUND_RecorderFile.IsOutputOpen() == 0) return;
    SOUND_RecorderFile.CloseFile();
    char name[512];
    SOUND_RecorderFile.GetFileName(name, sizeof name);
    if (FileActions()) CLI_PrintTimedMessage(1, 0, "Closed file \"%s\" after recording", name);
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0, "Finished recording, %ld kByte written to %s",
                            static_cast<long>(SOUND_RecorderFile.GetParameterByID(AUDIO_PARAM_KILOBYTES)), name);
    RecordingStoppedEvent = 1;
}

namespace {

// The stream output's reconnection: with automatic reconnection a lost connection starts the
// countdown, and a countdown that has run out starts the stream afresh; without it no
// countdown runs. A start that connects needs no further countdown. Only the stream output
// reconnects; the stream server's countdown just ends.
void WatchStreamOutputConnection()
{
    if ((UConfig.StreamOptions & (CFG_STREAM_OUTPUT_RUNNING | CFG_STREAM_SERVER_RUNNING)) == 0) return;
    int32_t& countdown = SOUND_StreamOutputReconnectCountdown;
    if ((UConfig.StreamOptions & CFG_STREAM_RECONNECT_OUTPUT) == 0) {
        countdown = -1;
        return;
    }
    // At least one second, because a countdown set to 0 would count as run out at once.
    const int32_t delay = std::max(1, UConfig.OutputStreamReconnTime);
    if (countdown < 0 && SOUND_StreamOutputFile.GetParameterByID(10) == 1) {
        countdown = delay;
    } else if (countdown == 0 && (UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING) != 0) {
        // Set again before the attempt, so a failed start waits the full delay before the next
        // one. Only a start that connects ends the countdown.
        countdown = delay;
        if (SOUND_StartStreamOutput() == 1) countdown = -1;
    } else if (countdown == 0) {
        countdown = -1;  // the stream server is not started again by itself
    }
}

// With time stamps asked for, a block that carries no valid time is kept from the stream
// output: its receiver could not place it. The stream then starts with the first dated block.
bool StreamOutputTakes(const T_ChunkInfo& ci)
{
    return (UConfig.StreamOptions & CFG_STREAM_OUTPUT_TIMESTAMPS) == 0 ||
           (ci.ValidityFlags & (CHUNK_INFO_VALID_DATE | CHUNK_INFO_NO_RATE_CALIBRATOR)) != 0;
}

// A failed block is reported each time, so a stream that keeps failing shows in the history;
// a block that went out on a live connection ends any reconnect countdown.
void WriteToStreamOutput(const float* block, const T_ChunkInfo& ci)
{
    if (!StreamOutputTakes(ci)) return;
    const double t0 = SOUND_JobClock();
    const int written = SOUND_StreamOutputFile.WriteSamples(block, &ci, nullptr);
    SOUND_AddJobTime(kJobStreamOutput, t0);
    if (written <= 0) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Vorbis Streaming Error: %s",
                                SOUND_StreamOutputFile.GetLastErrorText().c_str());
    } else if (SOUND_StreamOutputFile.GetParameterByID(10) != 1) {
        SOUND_StreamOutputReconnectCountdown = -1;
    }
}

}  // namespace

void SOUND_CountDownStreamReconnect(double nowSeconds)
{
    int32_t& countdown = SOUND_StreamOutputReconnectCountdown;
    // A countdown set anew since the last call (by the pump, a window or the start) begins its
    // first second now.
    if (countdown <= 0 || countdown != g_reconnectSeen) {
        g_reconnectSecond = nowSeconds;
        g_reconnectSeen = countdown;
        return;
    }
    // Catches up when calls come late. With 5 left, the last step at 100.0 and now 102.4, it goes
    // to 3 and the step time to 102.0, so the remaining 0.4 s count towards the next second.
    while (countdown > 0 && nowSeconds - g_reconnectSecond >= 1.0) {
        --countdown;
        g_reconnectSecond += 1.0;
    }
    g_reconnectSeen = countdown;
}

namespace {

// A write that failed closed the file (its header then counts what reached the disk): the user
// learns why, in the error history and on the status line, instead of a later "not open".
void ReportRecorderWriteFailure()
{
    char name[512];
    SOUND_RecorderFile.GetFileName(name, sizeof name);
    const std::string reason = SOUND_RecorderFile.GetLastErrorText();
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Recording to %s stopped: %s", name, reason.c_str());
    SOUND_ShowStatusMessage(6, true, ("Recording stopped: " + reason).c_str());
    if (FileActions()) CLI_PrintTimedMessage(1, 0, "Recording to \"%s\" stopped: %s", name, reason.c_str());
    g_notOpenReported = true;
    // Without the triggered mode the state machine is not in use, so the state is left alone.
    if (Triggered()) SOUND_RecorderState.store(RECORDER_ERROR);
    RecordingStoppedEvent = 1;
}

}  // namespace

// The order is fixed: feed the buffer, let the trigger decide whether to write, open or close the
// file, then hand out the blocks. It returns early when nothing is to be written or nothing is
// open to take it.
void SOUND_DrainWaveSaveBuffer()
{
    WatchStreamOutputConnection();
    // Comes before the buffer's counts are read, so the values just moved are part of this pass.
    if ((SOUND_GetRecorderSourceNode() & 0xFF) == NODE_FFT_INPUT && SOUND_WaveSaveInputFlag.load() != 0) FeedFromFftInput();
    const double rate = SOUND_WaveSaveBuffer.GetOutputSampleRate();
    const uint64_t total = SOUND_WaveSaveBuffer.GetTotalSampleCount();
    const uint64_t oldest = SOUND_WaveSaveBuffer.GetOldestSampleIndex();
    bool writing = false;
    if (Triggered()) {
        if ((UConfig.RecorderFlags & CFG_RECORDER_UNIVERSAL_TRIGGER) != 0) {
            const long double t = SOUND_GetLatestTriggerTime();
            // The latest trigger time is seen again on each call. The small margin keeps one
            // trigger from firing twice.
            if (t > g_triggerTime + 1e-6L) {
                g_triggerTime = t;
                g_triggerPending = true;
            } else if (t > 0.0L && t < g_triggerTime - 0.1L) {
                // The trigger clock has gone back by more than 0.1 s. The reference follows
                // without firing, or later triggers would look old until the clock had caught up.
                g_triggerTime = t;
            }
        }
        // This is the time of the next point to be written, not the present. The hold and
        // post-trigger times below are therefore measured along the recorded signal, even when the
        // pump runs late.
        long double now = SOUND_WaveSaveBuffer.GetSampleTime(SOUND_RecorderReadIndex.load());
        switch (SOUND_RecorderState.load()) {
        case RECORDER_OFF:
            // Takes one call of its own: nothing is written in this pass, and a trigger is acted
            // on in the next.
            SOUND_RecorderState.store(RECORDER_PRE_TRIG);
            g_notOpenReported = false;
            break;
        case RECORDER_PRE_TRIG:
            SOUND_WaveSaveInputFlag.store(1);
            if (g_triggerPending) {
                // Writing starts before the trigger, as far back as the setting asks and the
                // buffer still reaches. The time is read again because the index has moved and the
                // file is dated with it.
                SOUND_RecorderReadIndex.store(PreTriggerStart(total, oldest, rate));
                now = SOUND_WaveSaveBuffer.GetSampleTime(SOUND_RecorderReadIndex.load());
                g_triggerTime = now;
                SOUND_RecorderState.store(RECORDER_BEGIN_REC);
                g_triggerPending = false;
                writing = true;
            }
            break;
        case RECORDER_BEGIN_REC:
        case RECORDER_ON:
            writing = true;
            if (g_triggerPending) {
                // A further trigger prolongs the recording. Its reference is at least 0.1 s before
                // the write position, and it never moves back.
                g_triggerTime = std::max(g_triggerTime, now - 0.1L);
                g_triggerPending = false;
            } else if (now > g_triggerTime + 0.5L) {
                // Half a second of signal without a new trigger ends the hold: with the reference
                // at 100.0, a write position at 100.6 starts the post-trigger phase.
                SOUND_RecorderState.store(RECORDER_POST_TRIG);
            }
            break;
        case RECORDER_POST_TRIG:
            writing = true;
            if (g_triggerPending) {
                // A trigger during the post-trigger phase carries on in the same file, since
                // writing was never interrupted.
                SOUND_RecorderState.store(RECORDER_ON);
                g_triggerPending = false;
            } else if (UConfig.PostTrigSeconds > 0.0) {
                // With the reference at 100, 5 s of post-trigger time and the write position at
                // 103, 2 s are left. Below zero the recorder waits again, and the file is closed
                // further down.
                SOUND_RecorderPostTrigLeft = static_cast<double>(g_triggerTime + UConfig.PostTrigSeconds - now);
                if (SOUND_RecorderPostTrigLeft < 0.0) {
                    SOUND_RecorderState.store(RECORDER_PRE_TRIG);
                    writing = false;
                }
            } else {
                // Without a post-trigger time the recording ends as soon as the trigger is gone,
                // as a released trigger ends it.
                SOUND_RecorderPostTrigLeft = 0.0;
                SOUND_RecorderState.store(RECORDER_PRE_TRIG);
                writing = false;
            }
            break;
        // The error state ends up here and the pump does not leave it by itself. A switch of the
        // trigger option or a reset does.
        default:
            break;
        }
        if (writing && SOUND_RecorderFile.IsOutputOpen() == 0) {
            if (SOUND_OpenRecorderFile(static_cast<double>(now)) == 0) {
                writing = false;
                SOUND_RecorderState.store(RECORDER_ERROR);
            }
        }
    } else {
        // Without a trigger the input flag or a stream option is enough. No file is opened on this
        // path, so one must have been opened elsewhere.
        writing = SOUND_WaveSaveInputFlag.load() != 0 || (UConfig.StreamOptions & (0x1 | 0x400)) != 0;
    }
    if (!writing && SOUND_RecorderFile.IsOutputOpen() != 0) {
        SOUND_CloseRecorderFile();
        // The index goes back to the start of the pre-trigger window, from where
        // SOUND_GetRecorderBufferedSeconds measures what is held while waiting.
        SOUND_RecorderReadIndex.store(PreTriggerStart(total, oldest, rate));
        g_triggerTime = SOUND_WaveSaveBuffer.GetSampleTime(SOUND_RecorderReadIndex.load());
    }
    // Read only now, because opening the file above may have set the buffer up with another
    // layout.
    const int components = g_components;
    if (!writing || components <= 0) return;
    // The recorder file, the stream output and the server's feeder share the buffer: each open
    // one gets every block.
    const bool streaming = SOUND_StreamOutputActive.load() != 0;
    bool toFile = SOUND_RecorderFile.IsOutputOpen() != 0;
    const bool toStream = streaming && (UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING) != 0 &&
                          SOUND_StreamOutputFile.IsOutputOpen();
    const bool toFeeder = streaming && (UConfig.StreamOptions & CFG_STREAM_SERVER_RUNNING) != 0 &&
                          SOUND_StreamServerFeeder.IsOutputOpen();
    if (!toFile && !toStream && !toFeeder) {
        if (!g_notOpenReported) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0,
                                    "Wave/Stream output: Tried to write, but not open. RecorderState=%s.",
                                    SOUND_RecorderStateName(SOUND_RecorderState.load()));
            g_notOpenReported = true;
        }
        return;
    }
    // Points the buffer overwrote before the pump came round are lost: count them and say so once
    // per episode, so a recording never has a silent gap.
    uint64_t readIndex = SOUND_RecorderReadIndex.load();
    if (readIndex < oldest) {
        // An index at 1000 with the oldest point at 5000 makes 4000 lost points, and reading goes
        // on at 5000.
        const uint64_t lost = oldest - readIndex;
        SOUND_RecorderLostPoints += lost;
        if (!g_lossReported) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0,
                                    "Wave/Stream output: %llu samples lost, the recorder fell behind its buffer",
                                    static_cast<unsigned long long>(lost));
            g_lossReported = true;
        }
        readIndex = oldest;
    } else {
        g_lossReported = false;
    }
    // The size is in bytes: 4096 points of 4-byte floats make 16384 for each component, so two
    // components take 32768.
    float* block = static_cast<float*>(UTL_NamedMalloc("SndOutF", components * 16384));
    if (block == nullptr) return;
    int got = 0;
    // A full block of 4096 points leads to another read. A read of 4000 points or fewer ends the
    // pass, so the pump does not chase the few samples that come in meanwhile.
    do {
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        got = SOUND_WaveSaveBuffer.ReadSamples(kPumpBlock, &readIndex, block, nullptr, &ci);
        if (got > 0) {
            ci.NrOfSamplePoints = got;
            ci.ChannelsPerSample = components;
            ci.RadioFrequency = SOUND_GetRecorderRadioFrequency();
            const char* aux = SOUND_RecorderAuxText[0] != '\0' ? SOUND_RecorderAuxText : nullptr;
            // An error return alone does not end the recording; the file must have been closed by
            // it as well. The streams still get this block and the following ones.
            if (toFile && SOUND_RecorderFile.WriteSamples(block, &ci, aux) < 0 &&
                SOUND_RecorderFile.IsOutputOpen() == 0) {
                ReportRecorderWriteFailure();
                toFile = false;
            }
            if (toStream) WriteToStreamOutput(block, ci);
            if (toFeeder) {
                const double t0 = SOUND_JobClock();
                SOUND_StreamServerFeeder.WriteSamples(block, &ci, nullptr);
                SOUND_AddJobTime(kJobStreamServer, t0);
            }
            // The recording counts as running once its first block has been taken from the buffer.
            if (SOUND_RecorderState.load() == RECORDER_BEGIN_REC) SOUND_RecorderState.store(RECORDER_ON);
        }
    } while (got > 4000);
    // Stored once for all receivers of the blocks. The loop works on its own copy, so a value
    // stored by others in the meantime is overwritten here.
    SOUND_RecorderReadIndex.store(readIndex);
    UTL_free(block);
}

// Tells whether a trigger still waits for the pump, not whether a recording runs; it turns false
// as soon as the pump has consumed the trigger.
bool SOUND_IsRecorderTriggered()
{
    return g_triggerPending;
}

// Non-zero sets a trigger for the pump to pick up, zero releases it. No file is opened or closed
// here; the pump does that on its next call.
void SOUND_TriggerRecorder(int trigger)
{
    if (trigger != 0) {
        if (g_triggerPending) return;
        const uint64_t total = SOUND_WaveSaveBuffer.GetTotalSampleCount();
        const uint64_t oldest = SOUND_WaveSaveBuffer.GetOldestSampleIndex();
        // The index may point before the oldest sample, for example 0 after a reset with the
        // oldest at 5000. It is brought into the range held, so that a sample time exists for it.
        const uint64_t index = std::clamp(SOUND_RecorderReadIndex.load(), oldest, total);
        SOUND_RecorderReadIndex.store(index);
        g_triggerTime = SOUND_WaveSaveBuffer.GetSampleTime(index);
        g_triggerPending = true;
        return;
    }
    g_triggerPending = false;
    const int32_t s = SOUND_RecorderState.load();
    // With a post-trigger time above 0 and up to 60 s the pump lets the recording run out by
    // itself. With 0 or 90 it goes back to waiting at once, and the pump then closes the file.
    if (!(UConfig.PostTrigSeconds > 0.0 && UConfig.PostTrigSeconds <= 60.0) &&
        (s == RECORDER_ON || s == RECORDER_BEGIN_REC || s == RECORDER_POST_TRIG)) {
        SOUND_RecorderState.store(RECORDER_PRE_TRIG);
    }
}

// Call this before the new flags are stored in the settings, because it finds the change by
// comparing the two.
void SOUND_OnRecorderOptionsChanged(int32_t newFlags)
{
    if ((UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED) == 0 && (newFlags & CFG_RECORDER_TRIGGERED) != 0) {
        // A trigger left from earlier must not start a recording the moment the triggered mode
        // comes on.
        g_triggerPending = false;
        SOUND_WaveSaveInputFlag.store(0);
    }
    if ((newFlags & CFG_RECORDER_TRIGGERED) != (UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED) &&
        SOUND_RecorderState.load() == RECORDER_ERROR) {
        // Switching the trigger option either way clears the error. From the off state the pump
        // goes to waiting again and may report a new failure.
        SOUND_RecorderState.store(RECORDER_OFF);
    }
}

// The raised flag is what makes the pump write in untriggered mode. The file should be open by
// then, or the pump reports that there is nothing to write to.
void SOUND_BeginRecording()
{
    SOUND_WaveSaveInputFlag.store(1);
}

// These numbers are display states for SOUND_GetRecorderStatusText and differ from the RECORDER_
// constants. Recording is split in two, 2 with an open file and 4 without one, and 5 stands for a
// recorder whose triggered mode is not enabled.
int SOUND_GetRecorderState()
{
    if (!Triggered()) return 5;
    switch (SOUND_RecorderState.load()) {
    case RECORDER_OFF:
        return 0;
    case RECORDER_PRE_TRIG:
        return 1;
    case RECORDER_BEGIN_REC:
    case RECORDER_ON:
        return SOUND_RecorderFile.IsOutputOpen() != 0 ? 2 : 4;
    case RECORDER_POST_TRIG:
        return 3;
    case RECORDER_ERROR:
        return 7;
    default:
        return 8;
    }
}

double SOUND_GetRecorderBufferedSeconds()
{
    const double s = SOUND_WaveSaveBuffer.GetSecondsAvailable(SOUND_RecorderReadIndex.load());
    // The read index stands still while waiting, so the unread part can outgrow the window. With
    // 14 s unread and 10 s of pre-trigger time, 10 are shown.
    return std::min(s, UConfig.PreTrigSeconds);
}

// The text is in a static buffer that the next call overwrites, so copy it to keep it. The colour
// is left untouched for the states that have none, so set a default before the call.
const char* SOUND_GetRecorderStatusText(int displayState, uint32_t* colour)
{
    static char text[300];
    uint32_t c = 0;
    bool hasColour = true;
    switch (displayState) {
    case 0:
        std::snprintf(text, sizeof text, "Turned OFF.");
        hasColour = false;
        break;
    case 1:
        std::snprintf(text, sizeof text, "Waiting, %d s buffered", static_cast<int>(SOUND_GetRecorderBufferedSeconds()));
        c = 0x7FFF7F;
        break;
    case 2: {
        char name[201];
        SOUND_RecorderFile.GetFileName(name, sizeof name);
        std::snprintf(text, sizeof text, "REC: %ld kByte, %s",
                      static_cast<long>(SOUND_RecorderFile.GetParameterByID(AUDIO_PARAM_KILOBYTES)), name);
        c = 0x80C0FF;
        break;
    }
    case 3:
        std::snprintf(text, sizeof text, "Post-trigger: %.1f s until stop", SOUND_RecorderPostTrigLeft);
        c = 0x00FFFF;
        break;
    case 4:
        std::snprintf(text, sizeof text, "Not Writing");
        c = 0x0000FF;
        break;
    case 5:
        std::snprintf(text, sizeof text, "Not enabled.");
        hasColour = false;
        break;
    case 7: {
        // The user must learn which file could not be opened.
        std::snprintf(text, sizeof text, "Failed to open or create file \"%.250s\" !", g_failedName);
        c = 0x0000FF;
        break;
    }
    default:
        std::snprintf(text, sizeof text, "<undefined>");
        hasColour = false;
        break;
    }
    if (hasColour && colour != nullptr) *colour = c;
    return text;
}

const char* SOUND_RecorderStateName(int state)
{
    // Indexed by the state, so the order must follow the values of the RECORDER_ constants. Values
    // outside 0 to 5 give "illegal".
    static const char* const kNames[6] = {"off", "preTrig", "beginRec", "on", "postTrig", "error"};
    return state >= 0 && state < 6 ? kNames[state] : "illegal";
}

// Puts the state and the counters back to their start values. An open file, the wave-save buffer
// and the auxiliary texts are not touched.
void SOUND_ResetRecorder()
{
    SOUND_RecorderState.store(RECORDER_OFF);
    SOUND_RecorderReadIndex.store(0);
    SOUND_WaveSaveInputFlag.store(0);
    SOUND_RecorderPostTrigLeft = 0.0;
    SOUND_StreamOutputReconnectCountdown = -1;
    SOUND_RecorderLostPoints = 0;
    g_triggerPending = false;
    g_triggerTime = 0.0L;
    g_notOpenReported = false;
    g_lossReported = false;
    g_lastNco = 0.0;
    g_lastComplexPairs = -1;
    g_fftReadIndex = 0;
    // With zero components the pump writes nothing, and the next SOUND_PrepareWaveFileOutput that
    // gets past its chunk-size check finds a mismatch and sets the buffer up anew.
    g_components = 0;
    g_failedName[0] = '\0';
}
