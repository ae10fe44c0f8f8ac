// Display frequencies, baseband frequencies and bin numbers.
#include "display/spectrum_frequencies.h"

#include <cmath>

#include "analysis/section_frequency_offset.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/rig_control.h"
#include "devices/rig_scope.h"
#include "engine/node_rates.h"

namespace {

// The first input node of the processing chain (the left input).
constexpr int kFirstInputNode = 1;

int ValidDisplay(int display) {
    return (display >= 0 && display < CFG_NUM_DISPLAYS) ? display : 0;
}

int ValidSection(int section) {
    return (section >= 0 && section < CFG_NUM_DISPLAY_SECTIONS) ? section : 0;
}

bool VfoInDisplayedFrequencies() {
    return (UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES) != 0;
}

bool ShowsRadioScope(int display, int section) {
    return UConfig.Display[display].Section[section].SpectrumSource == 1;
}

}  // namespace

int CLI_ClampAnalyserChannel(int n) {
    if (n >= 0 && n < CFG_NUM_ANALYSER_CHANNELS && UConfig.Analyser[0].ConnectSpectrumCh2To >= 0) {
        return n;
    }
    return 0;
}

bool CLI_IsChannelConnected(int n) {
    return n > 0 && UConfig.Analyser[0].ConnectSpectrumCh2To > 0;
}

double CLI_GetVfoCorrection(int display, int section, const T_SPECTRUM* spectrum) {
    display = ValidDisplay(display);
    section = ValidSection(section);
    if (!VfoInDisplayedFrequencies() || !ShowsRadioScope(display, section)) return 0.0;
    if (spectrum == nullptr || spectrum->dblVfoFreq_Hz == 0.0) return 0.0;
    const double difference = UConfig.NcoFreqHz - spectrum->dblVfoFreq_Hz;
    return std::fabs(difference) >= 0.01 ? difference : 0.0;
}

double CLI_GetFreqOffset(int display, int section) {
    return ANALYSIS_SectionFrequencyOffset(display, section);
}

double CLI_ToBasebandFreq(int display, int section, double frequency, int mode) {
    const double offset = CLI_GetFreqOffset(display < 0 ? 0 : display, section < 0 ? 0 : section);
    const double half = SOUND_GetNodeSampleRate(kFirstInputNode) * 0.5;
    double x = frequency;
    if (mode == CLI_FREQ_REMOVE_OFFSET) {
        x = frequency - offset;
    } else if (mode != CLI_FREQ_UNSHIFTED && (frequency < -half || frequency > half)) {
        x = frequency - offset;
    }
    if (half > 1.0) {
        if (x < -half) {
            x = -std::fmod(-x, half);
        } else if (x > half) {
            x = std::fmod(x, half);
        }
    }
    return x;
}

double CLI_RemoveFreqOffset(int display, double frequency) {
    const double rate = std::trunc(SOUND_GetNodeSampleRate(kFirstInputNode));
    if (frequency >= 0.0 && frequency <= rate / 2) return frequency;
    const double offset = UConfig.Display[ValidDisplay(display)].FreqOffset;
    double x = frequency >= offset ? frequency - offset : frequency;
    if (x <= -offset) x += offset;
    return x;
}

int32_t CLI_FreqToBin(const T_SPECTRUM* spectrum, double frequency, int mode) {
    if (spectrum == nullptr) return -1;
    const double width = spectrum->dblBinWidth_Hz;
    if (!(width > 0.0 && width <= 50000.0)) return -1;
    const double f0 = spectrum->dblFreqOffset_Hz;
    if (frequency > SOUND_GetNodeSampleRate(kFirstInputNode) * 0.5 ||
        mode == CLI_FREQ_REMOVE_OFFSET) {
        frequency = CLI_ToBasebandFreq(0, 0, frequency, mode);
    }
    // A spectrum from 0 Hz has bin 0 centred on 0 Hz.
    if (frequency > 0.0 && f0 == 0.0) frequency += width / 2;
    const double bin = std::trunc((frequency - f0 + width / 2) / width);
    if (bin == -1.0) return 0;
    if (!(bin >= 0.0) || bin >= static_cast<double>(spectrum->iNrOfBins)) return -1;
    return static_cast<int32_t>(bin);
}
