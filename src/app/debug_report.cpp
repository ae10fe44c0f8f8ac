// The debug window's figures and texts, gathered from the engine, the devices and the rings.
#include "app/debug_report.h"

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "analysis/analyser.h"
#include "app/main_graph.h"
#include "app/main_window.h"
#include "app/splash_screen.h"
#include "app/window_procedure.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "devices/perseus_control.h"
#include "devices/rig_control.h"
#include "devices/rig_lan.h"
#include "devices/sdr14_control.h"
#include "devices/serial_ports.h"
#include "devices/sound_device.h"
#include "display/spectrum_history.h"
#include "dsp/audio_error_codes.h"
#include "dsp/fft_filter.h"
#include "dsp/sample_ring.h"
#include "dsp/time_base.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"
#include "engine/audio_message_output.h"
#include "engine/sound_thread.h"
#include "engine/tap_points.h"
#include "engine/udp_audio_input.h"
#include "util/date_time.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/util_hooks.h"

namespace {

// Turns counters and states of the sound device, the sound thread, the sample rings and the radio
// hardware into text and percentages for a debug display. The public functions read shared globals
// and atomics at the moment of the call and return finished strings, while the helpers in the
// unnamed namespaces format numbers or append one section to a report. Some results depend on the
// call before: taking the CPU loads zeroes the accumulated times, and the device check compares
// with the values the caller last showed. The test function at the end works the other way round
// and provokes tones, stalls and freezes on purpose.
constexpr const char* kLineEnd = "\r\n";

// A number with at least minDecimals and at most maxDecimals decimals (trailing zeros beyond
// the minimum dropped) and at least minIntegerDigits digits before the point.
std::string Fixed(double value, int minIntegerDigits, int minDecimals, int maxDecimals)
{
    // The text is first made with the largest number of decimals, so rounding happens once here;
    // the later steps remove or add zeros and never touch another digit.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", maxDecimals, value);
    std::string s = text;
    const size_t point = s.find('.');
    if (point != std::string::npos) {
        // Cuts zeros from the right down to the minimum number of decimals. With 1 to 3 decimals,
        // 5.5 goes from "5.500" to "5.5"; with 0 to 2 decimals, 48000 goes from "48000.00" to
        // "48000", where the point is dropped as well.
        size_t keep = s.size();
        while (keep > point + 1 + static_cast<size_t>(minDecimals) && s[keep - 1] == '0') --keep;
        if (keep == point + 1) --keep;  // no decimals left: no point either
        s.resize(keep);
    }
    // The sign must not count as a digit, and padding has to go behind it: -5.5 with four integer
    // digits becomes "-0005.5".
    const bool negative = !s.empty() && s[0] == '-';
    const size_t digitsStart = negative ? 1 : 0;
    size_t integerDigits = s.find('.');
    // Without a point the whole text is the integer part. This happens with a maximum of 0
    // decimals or after the point was cut above.
    if (integerDigits == std::string::npos) integerDigits = s.size();
    integerDigits -= digitsStart;
    if (integerDigits < static_cast<size_t>(minIntegerDigits)) {
        s.insert(digitsStart, static_cast<size_t>(minIntegerDigits) - integerDigits, '0');
    }
    return s;
}

// A side going back to "no error", or an input that the current input kind does not use (a file
// analysed on a machine whose card did not open), is noted without raising an error.
std::string CheckOneSide(const char* buffName, const char* statName, int percent, int code, bool used,
                         int* shownPercent, int* shownCode, const char* historyFormat)
{
    // An empty result means "leave the label alone". The shown values start at -1 in the caller's
    // structure, so a first check with a usage of 0 % or more produces a text.
    if (percent == *shownPercent && code == *shownCode) return std::string();
    const char* status = SOUND_ErrorCodeToString(code);
    // A nonzero code counts as an error only on a side that is in use; the same code on an unused
    // input is entered at the information level.
    const int level = code != 0 && used ? DEBUG_LEVEL_ERROR : DEBUG_LEVEL_INFO;
    // The history depends on the code alone. A usage moving from 40 to 45 percent renews the label
    // but adds no entry, so a fluctuating buffer does not flood the history. The format must
    // contain exactly one %s for the status text.
    if (code != *shownCode) DEBUG_EnterErrorHistory(level, 0, -1, historyFormat, status);
    *shownPercent = percent;
    *shownCode = code;
    return std::string(buffName) + std::to_string(percent) + statName + status;
}

// Declared separately from its definition to carry the format attribute, which lets the compiler
// check each caller's arguments against the format string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    // Longer results are cut to 511 characters, because vsnprintf stops at the buffer's end and
    // still terminates the text.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// "Timing Breaks = 0,0,...; last: YYYY-MM-DD hh:mm" over the 22 node slots.
std::string TimingBreaksText()
{
    std::string text = "Timing Breaks = ";
    // The position in the comma-separated list is the slot number, so slots with a count of zero
    // are written too.
    for (int slot = 0; slot < SOUND_NUM_NODE_INFO_SLOTS; ++slot) {
        if (slot > 0) text += ',';
        text += std::to_string(SOUND_GetTimingBreakCount(slot));
    }
    char when[80];
    UTL_FormatDateTime("YYYY-MM-DD hh:mm", SOUND_GetLastTimingBreakTime(), when, sizeof when);
    return text + "; last: " + when;
}

// The decimator chain of a ring: "M = 2*2 = 4", or "off" without a stage.
std::string DecimatorChain(const T_BigBuf& ring)
{
    if (ring.ActiveStages <= 0) return "off";
    std::string text = "M = ";
    int product = 1;
    // The second limit keeps the index inside the stage array even if the ring reports more active
    // stages than there is room for.
    for (int i = 0; i < ring.ActiveStages && i < DEC_MAX_STAGES; ++i) {
        if (i > 0) text += '*';
        text += std::to_string(ring.Stages[i].Ratio);
        product *= ring.Stages[i].Ratio;
    }
    return text + " = " + std::to_string(product);
}

// One channel's lines; the ring's output rate goes to *rate when none was found yet.
void AppendRingReport(std::string* report, int channel, T_BigBuf* ring, int fftSize, double* rate)
{
    // The figures come from one status structure filled by a single call. A ring that cannot
    // deliver its status adds no lines and leaves the rate as it was.
    T_BigBufStatus status{};
    if (BIGBUF_GetStatus(ring, &status) == 0) return;
    // The distance between the write counter and the oldest index counts single values, so it is
    // divided by the number of channels to get points. For example, 65536 values in a two-channel
    // ring are 32768 points, which is 50 % of a 65536-point FFT.
    int64_t usage = static_cast<int64_t>(status.WriteCounter - status.OldestIndex);
    if (status.Channels > 1) usage /= status.Channels;
    // The first ring with a usable rate decides; later rings do not overwrite it, and the caller
    // uses it for the length of the FFT window.
    if (*rate <= 0.0) *rate = status.OutputSampleRate;
    // An FFT size below 1 gives 0 percent instead of a division by zero. The multiplication comes
    // first because this is integer arithmetic, which would otherwise lose the fraction.
    const int64_t percent = fftSize >= 1 ? usage * 100 / fftSize : 0;
    const double now = UTL_GetProgramTime();
    *report += "Channel #" + std::to_string(channel) + ": " + std::to_string(usage) + " points = " +
               std::to_string(percent) + " % of FFT size" + kLineEnd;
    *report += "   FFT Decimator chain: " + DecimatorChain(*ring) + kLineEnd;
    *report += "   Output sample rate : " + Fixed(status.OutputSampleRate, 1, 1, 3) + " Hz" + kLineEnd;
    *report += "   Buffer usage       : " + std::to_string(status.FilledPoints) + " samples" + kLineEnd;
    *report += "   Buffer capacity    : " + std::to_string(status.CapacityPoints) + " samples" + kLineEnd;
    *report += "   Age of samples     : " + Fixed(now - static_cast<double>(status.NewestUnixTime), 2, 1, 1) +
               " .. " + Fixed(now - static_cast<double>(status.OldestUnixTime), 2, 1, 1) +
               " sec (newest, oldest)" + kLineEnd;
}

}  // namespace

// Both texts are cleared before the first test, so the early return for a missing device also
// reads as "nothing changed". The output side is treated as in use in every case; the input side
// only while a sound card or an audio I/O library feeds the program and the input is enabled.
void APP_DebugCheckDeviceStatus(T_DebugDeviceShown* shown, std::string* outText, std::string* inText)
{
    outText->clear();
    inText->clear();
    if (SoundDev == nullptr || shown == nullptr) return;
    const int kind = SOUND_InputKind.load();
    const bool inputUsed = (kind == SOUND_IO_ADC || kind == SOUND_IO_AUDIOIO) && SOUND_InputEnabled.load() != 0;
    *outText = CheckOneSide("OutBuff=", "% OutStat=", SoundDev->GetOutputBufferUsagePercent(),
                           SoundDev->OutputErrorCode, true, &shown->OutPercent, &shown->OutCode,
                           "SoundErrorOut changed: %s");
    *inText = CheckOneSide("InBuff=", "% InStat=", SoundDev->GetInputBufferUsagePercent(), SoundDev->InputErrorCode,
                          inputUsed, &shown->InPercent, &shown->InCode, "SoundErrorIn  changed: %s");
}

// Only the device's code is reset, not the caller's record of it. The next device check therefore
// sees the change, renews the label and enters the return to code 0 in the history at the
// information level.
void APP_DebugClearInputError()
{
    if (SoundDev != nullptr) SoundDev->InputErrorCode = 0;
}

// The accumulated times are seconds: 0.05 s of work in 0.5 s gives 10 percent. With an elapsed
// time of zero or less the loads are 0, but the times are taken all the same and do not count in
// the next call.
void APP_DebugTakeCpuLoads(double elapsedSeconds, double loads[APP_DEBUG_JOBS])
{
    for (int job = 0; job < APP_DEBUG_JOBS; ++job) {
        const double busy = SOUND_TimingStats[job].exchange(0.0);
        loads[job] = elapsedSeconds > 0.0 ? busy * 100.0 / elapsedSeconds : 0.0;
    }
}

bool APP_DebugDisplayLoads(double* spectrumLoad, double* displayLoad)
{
    const double interval = UConfig.Display[0].WaterScrollInterval;
    // Written as a negated comparison so that a NaN interval is refused along with zero and
    // negative ones. On false, neither output is written.
    if (!(interval > 0.0)) return false;
    // Microseconds per spectrum against the seconds between spectra, in percent.
    *spectrumLoad = static_cast<double>(ANALYSER_Get(0).AnalysisTimePerFft_us) * 0.0001 / interval;
    *displayLoad = static_cast<double>(DrawTimePerSpectrum_us) * 0.0001 / interval;
    // The factor 0.0001 used above combines microseconds to seconds (1e-6) with the conversion to
    // percent (100). A spectrum taking 5000 us at an interval of 0.1 s gives 0.5 / 0.1 = 5
    // percent.
    return true;
}

// Entries are left out when their source does not exist or has no value yet, so the list varies in
// length and a label must be found by its control name, not by its position.
std::vector<std::pair<std::string, std::string>> APP_DebugLabelTexts()
{
    std::vector<std::pair<std::string, std::string>> labels;
    const int fftSize = UConfig.Analyser[0].Channel[0].NrOfSamples;
    labels.emplace_back("Lab_AnalyserFftTime", "Analyser FFT calculation time (" + std::to_string(fftSize) +
                                                   " pts) = " + Fixed(static_cast<double>(ANALYSER_Get(0).FftTime_us) * 0.001, 1, 2, 2) +
                                                   " ms");
    const CFftFilter& filter = FftFilters[0];
    labels.emplace_back("Lab_FilterFftTime", "Filter fwd.+inv. FFT calc. time (" +
                                                 std::to_string(filter.GetFftSize()) + " pts) = " +
                                                 Fixed(filter.GetFftCalcTime() * 1000.0, 1, 2, 2) + " ms");
    labels.emplace_back("Lab_ThreadLoops",
                        "Thread loops = " + std::to_string(SOUND_PublishedComponentStates[SOUND_PUB_LOOP_COUNTER].load()));
    labels.emplace_back("Lab_PaceSetter", std::string("Pace Setter = ") + SOUND_PaceSetterName(SOUND_PaceSetter.load()));
    labels.emplace_back("Lab_TimingBreaks", TimingBreaksText());
    // The period is zero or less until the counter's rate is known; dividing by it would then give
    // no usable frequency. A period of 1e-7 s is shown as 10.00000000 MHz.
    const double period = TIM_CounterPeriod.load();
    if (period > 0.0) {
        labels.emplace_back("Lab_TimerFactor", "TimerFreq=" + Fixed(1e-6 / period, 2, 8, 10) + " MHz");
        labels.emplace_back("Lab_TimerOffset", Printf("TimerOffs=%.15g", TIM_CounterOffset.load()));
    }
    labels.emplace_back("Lab_Allocd", "Alloc'd: " + std::to_string(UTL_GetAllocatedBytes() / 1024) + " kB in " +
                                          std::to_string(UTL_GetAllocatedBlockCount()) + " blocks.");
    // The sound thread and the devices are optional objects, so each group of their labels depends
    // on its own pointer test.
    if (SOUND_Thread != nullptr) {
        labels.emplace_back("Lab_R_Errors", "RxErrors=" + std::to_string(SOUND_Thread->FailedReads.load()));
        labels.emplace_back("Lab_G_Errors", "TxErrors=" + std::to_string(SOUND_Thread->FailedWrites.load()));
    }
    if (SoundDev != nullptr) {
        int lostIn = SoundDev->GetOverrunCount();
        // Losses of the Perseus receiver are added to those of the sound device, as both appear in
        // the same label.
        if (PerseusDev != nullptr) lostIn += PerseusDev->GetOverrunCount();
        labels.emplace_back("Lab_LostBuffersIn", "LostIn=" + std::to_string(lostIn));
        labels.emplace_back("Lab_LostBuffersOut", "LostOut=" + std::to_string(SoundDev->GetUnderflowCount()));
    }
    if (SDR14Dev != nullptr) labels.emplace_back("Lab_SdrError", std::string("SDR: ") + SDR14Dev->GetLastErrorText());
    labels.emplace_back("Lab_GraphInfo", "Graphics: 32 bit/pixel");
    return labels;
}

// Builds the report from top to bottom and collects the sample rate on the way: the loop over the
// rings has to run before the window length can be worked out.
std::string APP_DebugMiscReport()
{
    std::string report = "Processing sample rate: " + Fixed(SOUND_ProcessingSampleRate.load(), 4, 1, 3) + " Hz" + kLineEnd;
    const int channels = CFG_CountAnalyserChannels(0);
    report += "FFT-feeding buffers (" + std::to_string(channels) + " channels) : " + kLineEnd;
    double rate = 0.0;
    // Three limits apply: the configured channels, the size of the channel array, and two rings at
    // most in this report. The heading above still gives the full number of channels.
    for (int i = 0; i < channels && i < CFG_NUM_ANALYSER_CHANNELS && i < 2; ++i) {
        // The atomic pointer is loaded once, so the null test and the report refer to the same
        // ring.
        T_BigBuf* ring = BigBuffers[i].load();
        if (ring != nullptr) AppendRingReport(&report, i + 1, ring, UConfig.Analyser[0].Channel[i].NrOfSamples, &rate);
    }
    const int fftSize = UConfig.Analyser[0].Channel[0].NrOfSamples;
    // No ring delivered a rate, so the window length is unknown and its line is left out.
    if (rate > 0.0) {
        // 65536 points at 48000 Hz give "1.365 sec". Above two minutes the unit changes: at 375 Hz
        // the same size lasts 174.8 s and is shown as "2.9 min".
        const double seconds = fftSize / rate;
        report += "FFT window length (time) : " +
                  (seconds > 120.0 ? Fixed(seconds / 60.0, 1, 1, 1) + " min" : Fixed(seconds, 1, 1, 3) + " sec") +
                  " (" + std::to_string(fftSize) + " points / " + Fixed(rate, 1, 0, 2) + " Hz)" + kLineEnd;
    }
    report += "Waterfall scroll interval: " + Fixed(UConfig.Display[0].WaterScrollInterval, 1, 1, 3) + " sec" + kLineEnd;
    report += std::string("Spectrum Buffer : ") + SpectrumBuffer.GetErrorText() + kLineEnd;
    const T_MainWindow* form = APP_MainWindow();
    // Without a main window the names are left empty, and the line itself still appears.
    report += "Configuration files: Machine=" + (form != nullptr ? form->MachineConfigFile : std::string()) +
              ", User=" + (form != nullptr ? form->UserConfigFile : std::string()) + kLineEnd;
    return report;
}

namespace {

// The network session's and the ports' lines; the caller holds the transceiver's lock.
void AppendRigReport(std::vector<std::string>* lines, const T_RigControl& rig, double now)
{
    lines->push_back(Printf("RigControl: %s,", RigCtrl_LanStateName(&rig)));
    // The names are matched to the ports by index, so their order must follow that of the port
    // array.
    const char* const portNames[RIGCTRL_NUM_UDP_PORTS] = {"Control", "Serial", "Audio"};
    for (int i = 0; i < RIGCTRL_NUM_UDP_PORTS; ++i) {
        const T_RigUdpPort& port = rig.Lan.Ports[i];
        lines->push_back(Printf("  %ld packets sent, %ld packets rcvd on UDP '%s' port%c",
                                static_cast<long>(port.PacketsSent), static_cast<long>(port.PacketsReceived),
                                portNames[i], i + 1 < RIGCTRL_NUM_UDP_PORTS ? ';' : '.'));
    }
    // The round trip is only measured once a ping came back.
    if (rig.Lan.PingsReceived > 0) lines->push_back(Printf("  UDP 'ping' latency = %d ms.", rig.Lan.PingRoundTrip_ms));
    // The mean rate runs from the first spectrum received to the caller's time. It is shown after
    // more than one second, since a shorter span would give a meaningless figure: 500 spectra in
    // 20 s are 25.0 per second.
    const double seconds = now - rig.FirstScopeSpectrumTime;
    if (rig.ScopeSpectraCount > 0 && seconds > 1.0) {
        lines->push_back(Printf("%ld spectra received in %.1lf seconds, %.1f spectra/sec.",
                                static_cast<long>(rig.ScopeSpectraCount), seconds, rig.ScopeSpectraCount / seconds));
    }
    for (int i = 0; i < RIGCTRL_NUM_PORTS; ++i) {
        const T_CivPortState& port = rig.Ports[i];
        const char* name = RigCtrl_PortName(i);
        // A single skipped byte is tolerated without a line; the report starts at two.
        if (port.SkippedBytes > 1) {
            lines->push_back(Printf("%lu garbage bytes received on '%s'.", static_cast<unsigned long>(port.SkippedBytes), name));
        }
        if (port.FramesReceived != 0 || port.FramesSent != 0) {
            lines->push_back(Printf("On '%s', %lu messages received, %lu sent.", name,
                                    static_cast<unsigned long>(port.FramesReceived),
                                    static_cast<unsigned long>(port.FramesSent)));
        }
    }
    // Id 0 is both the start value and the end mark of the parameter list. A parameter without a
    // description ends the walk early.
    for (int id = RigCtrl_GetNextParamId(0); id != 0; id = RigCtrl_GetNextParamId(id)) {
        const T_RigCtrlParamInfo* info = RigCtrl_FindParamInfo(id);
        if (info == nullptr) break;
        // The description holds pointers to members of the transceiver structure, so one loop can
        // print any parameter. Values still equal to the "not read" constant are skipped, which
        // keeps placeholders out of the report.
        if (info->IntField != nullptr && rig.*(info->IntField) != RIGCTRL_INT_NOT_READ) {
            lines->push_back(Printf("RigControl: %s = %d %s", info->Name, rig.*(info->IntField), info->Unit));
        } else if (info->DoubleField != nullptr && rig.*(info->DoubleField) != RIGCTRL_DOUBLE_NOT_READ) {
            lines->push_back(Printf("RigControl: %s = %.1lf %s", info->Name, rig.*(info->DoubleField), info->Unit));
        }
    }
}

// The inter-program audio: messages received, blocks sent and received, the external input.
void AppendAudioReport(std::vector<std::string>* lines)
{
    const int32_t copyData = APP_ReceivedCopyDataCount();
    if (copyData > 0) lines->push_back("Local-socket data messages = " + std::to_string(copyData));
    const long sent = SOUND_GetAudioMessagesSent();
    const int64_t received = SOUND_UdpBlocksEntered.load();
    const int64_t lost = SOUND_UdpBlocksLost.load();
    // One nonzero counter is enough for the line, so losses show up even when nothing was entered.
    if (sent > 0 || received > 0 || lost > 0) {
        lines->push_back("Audio-IP-buffers: Sent=" + std::to_string(sent) + ", Rcvd=" + std::to_string(received) +
                         ", Lost=" + std::to_string(lost));
    }
    const CSoundUpsamplingBuffer& input = SOUND_UpsamplingBuffer;
    // Without a FIFO the external input has not been set up, and its rate and channel count are
    // not reported.
    if (input.Fifo != nullptr) {
        // Blocks from other programs arrive as 16-bit integers, the file server's as floats.
        const int bits = input.TotalEntered > 0 ? 16 : 32;
        lines->push_back("Ext.Input Buffer: " + Fixed(input.InputSampleRate, 1, 1, 1) + " samples/sec, " +
                         std::to_string(bits) + " bits/sample, " + std::to_string(input.GetNumChannels()) +
                         " channels");
    }
}

}  // namespace

// The caller's time serves as the stamp in the first line and as the end of the period over which
// the spectrum rate is averaged.
std::vector<std::string> APP_DebugCommsReport(double now)
{
    std::vector<std::string> lines;
    char stamp[80];
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss.s", now, stamp, sizeof stamp);
    lines.push_back(std::string(stamp) + ": Communication status report...");
    {
        // The transceiver's workers update these counters under this lock.
        std::lock_guard<std::mutex> lock(SERIAL_RigLock);
        AppendRigReport(&lines, RigControl, now);
    }
    // The lock is released before this call, so the transceiver's workers are not held up while
    // the audio lines are formatted.
    AppendAudioReport(&lines);
    return lines;
}

void APP_DebugRunTest(int mode, const std::function<void(int milliseconds)>& blockUi)
{
    // Captures the caller's function by reference, which is enough because the lambda is used
    // within this call and not stored.
    const auto block = [&blockUi](int ms) {
        if (blockUi) {
            blockUi(ms);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    };
    // A request in milliseconds left for the sound thread; storing it does not block this thread.
    std::atomic<int32_t>& threadSleep = SOUND_PublishedComponentStates[SOUND_PUB_EXTRA_SLEEP_MS];
    if (mode == 0 || mode == 1) {
        if (SDR14Dev != nullptr) SDR14Dev->DebugTestTone.store(mode == 1);
    } else if (mode == 2) {
        threadSleep.store(5000);
    } else if (mode == 3) {
        block(5000);
    } else if (mode >= 5 && mode <= 100) {
        // The splash window gets its text and is shown before anything stalls, because the blocked
        // user interface could not bring it up afterwards.
        SplashScreen_SetText("Telvoro Debug Test", "Emulating 'temporary freeze'");
        SplashScreen_Show();
        // The sound thread's sleep is requested before this thread blocks, so that both pauses
        // overlap. In the reverse order the sound thread would stall only after the user interface
        // had recovered. Mode 20 asks for 20000 ms on each side.
        threadSleep.store(mode * 1000);
        block(mode * 1000);
        SplashScreen_Hide();
    }
}
