// The debug window's figures and texts, gathered from the engine, the devices and the rings.
#include "app/debug_report.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "app/analysis_driver.h"
#include "app/main_window.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "devices/sound_device.h"
#include "display/spectrum_history.h"
#include "dsp/audio_error_codes.h"
#include "dsp/sample_ring.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/util_hooks.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

// A number with at least minDecimals and at most maxDecimals decimals (trailing zeros beyond
// the minimum dropped) and at least minIntegerDigits digits before the point.
std::string Fixed(double value, int minIntegerDigits, int minDecimals, int maxDecimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", maxDecimals, value);
    std::string s = text;
    const size_t point = s.find('.');
    if (point != std::string::npos) {
        size_t keep = s.size();
        while (keep > point + 1 + static_cast<size_t>(minDecimals) && s[keep - 1] == '0') --keep;
        if (keep == point + 1) --keep;  // no decimals left: no point either
        s.resize(keep);
    }
    const bool negative = !s.empty() && s[0] == '-';
    const size_t digitsStart = negative ? 1 : 0;
    size_t integerDigits = s.find('.');
    if (integerDigits == std::string::npos) integerDigits = s.size();
    integerDigits -= digitsStart;
    if (integerDigits < static_cast<size_t>(minIntegerDigits)) {
        s.insert(digitsStart, static_cast<size_t>(minIntegerDigits) - integerDigits, '0');
    }
    return s;
}

std::string CheckOneSide(const char* buffName, const char* statName, int percent, int code, int* shownPercent,
                         int* shownCode, const char* historyFormat)
{
    if (percent == *shownPercent && code == *shownCode) return std::string();
    const char* status = SOUND_ErrorCodeToString(code);
    if (code != *shownCode) DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, historyFormat, status);
    *shownPercent = percent;
    *shownCode = code;
    return std::string(buffName) + std::to_string(percent) + statName + status;
}

// The decimator chain of a ring: "M = 2*2 = 4", or "off" without a stage.
std::string DecimatorChain(const T_BigBuf& ring)
{
    if (ring.ActiveStages <= 0) return "off";
    std::string text = "M = ";
    int product = 1;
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
    T_BigBufStatus status{};
    if (BIGBUF_GetStatus(ring, &status) == 0) return;
    int64_t usage = static_cast<int64_t>(status.WriteCounter - status.OldestIndex);
    if (status.Channels > 1) usage /= status.Channels;
    if (*rate <= 0.0) *rate = status.OutputSampleRate;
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

void APP_DebugCheckDeviceStatus(T_DebugDeviceShown* shown, std::string* outText, std::string* inText)
{
    outText->clear();
    inText->clear();
    if (SoundDev == nullptr || shown == nullptr) return;
    *outText = CheckOneSide("OutBuff=", "% OutStat=", SoundDev->GetOutputBufferUsagePercent(),
                           SoundDev->OutputErrorCode, &shown->OutPercent, &shown->OutCode,
                           "SoundErrorOut changed: %s");
    *inText = CheckOneSide("InBuff=", "% InStat=", SoundDev->GetInputBufferUsagePercent(), SoundDev->InputErrorCode,
                          &shown->InPercent, &shown->InCode, "SoundErrorIn  changed: %s");
}

void APP_DebugClearInputError()
{
    if (SoundDev != nullptr) SoundDev->InputErrorCode = 0;
}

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
    if (!(interval > 0.0)) return false;
    // Microseconds per spectrum against the seconds between spectra, in percent.
    *spectrumLoad = static_cast<double>(AnalysisTimePerFft_us) * 0.0001 / interval;
    *displayLoad = static_cast<double>(DrawTimePerSpectrum_us) * 0.0001 / interval;
    return true;
}

std::vector<std::pair<std::string, std::string>> APP_DebugLabelTexts()
{
    std::vector<std::pair<std::string, std::string>> labels;
    const int fftSize = UConfig.Analyser[0].Channel[0].NrOfSamples;
    labels.emplace_back("Lab_AnalyserFftTime", "Analyser FFT calculation time (" + std::to_string(fftSize) +
                                                   " pts) = " + Fixed(static_cast<double>(FftTime_us) * 0.001, 1, 2, 2) +
                                                   " ms");
    labels.emplace_back("Lab_PaceSetter", std::string("Pace Setter = ") + SOUND_PaceSetterName(SOUND_PaceSetter.load()));
    labels.emplace_back("Lab_Allocd", "Alloc'd: " + std::to_string(UTL_GetAllocatedBytes() / 1024) + " kB in " +
                                          std::to_string(UTL_GetAllocatedBlockCount()) + " blocks.");
    if (SoundDev != nullptr) {
        labels.emplace_back("Lab_LostBuffersIn", "LostIn=" + std::to_string(SoundDev->GetOverrunCount()));
        labels.emplace_back("Lab_LostBuffersOut", "LostOut=" + std::to_string(SoundDev->GetUnderflowCount()));
    }
    labels.emplace_back("Lab_GraphInfo", "Graphics: 32 bit/pixel");
    return labels;
}

std::string APP_DebugMiscReport()
{
    std::string report = "Processing sample rate: " + Fixed(SOUND_ProcessingSampleRate.load(), 4, 1, 3) + " Hz" + kLineEnd;
    const int channels = CFG_CountAnalyserChannels(0);
    report += "FFT-feeding buffers (" + std::to_string(channels) + " channels) : " + kLineEnd;
    double rate = 0.0;
    for (int i = 0; i < channels && i < CFG_NUM_ANALYSER_CHANNELS && i < 2; ++i) {
        T_BigBuf* ring = BigBuffers[i].load();
        if (ring != nullptr) AppendRingReport(&report, i + 1, ring, UConfig.Analyser[0].Channel[i].NrOfSamples, &rate);
    }
    const int fftSize = UConfig.Analyser[0].Channel[0].NrOfSamples;
    if (rate > 0.0) {
        const double seconds = fftSize / rate;
        report += "FFT window length (time) : " +
                  (seconds > 120.0 ? Fixed(seconds / 60.0, 1, 1, 1) + " min" : Fixed(seconds, 1, 1, 3) + " sec") +
                  " (" + std::to_string(fftSize) + " points / " + Fixed(rate, 1, 0, 2) + " Hz)" + kLineEnd;
    }
    report += "Waterfall scroll interval: " + Fixed(UConfig.Display[0].WaterScrollInterval, 1, 1, 3) + " sec" + kLineEnd;
    report += std::string("Spectrum Buffer : ") + SpectrumBuffer.GetErrorText() + kLineEnd;
    const T_MainWindow* form = APP_MainWindow();
    report += "Configuration files: Machine=" + (form != nullptr ? form->MachineConfigFile : std::string()) +
              ", User=" + (form != nullptr ? form->UserConfigFile : std::string()) + kLineEnd;
    return report;
}
