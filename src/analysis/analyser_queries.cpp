// Analyser queries of the analysis and the painters.
#include "analysis/analyser_queries.h"

#include "config/analyser_param_sets.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "dsp/spectrum_record.h"
#include "engine/sound_module.h"
#include "media/analysis_input_record.h"

namespace {

// Answers questions about the analyser settings by reading the global configuration afresh at each
// call, so a changed setting shows at the next query. Most answers first find the parameter set a
// channel uses and then read one field of it. The line interval builds on the others: input rate,
// FFT size, overlap and decimation combine into seconds per line, unless a file analysis or a
// fixed interval takes precedence.
const T_AnalyserConfig& Analyser(int a)
{
    return UConfig.Analyser[(a >= 0 && a < CFG_NUM_ANALYSERS) ? a : 0];
}

// Several channels can share one set, so the channel number must first be mapped and never be used
// directly as the index into Channel.
const T_AnalyserChannelConfig& ParamSet(int a, int b)
{
    return Analyser(a).Channel[SPECDISP_GetFftParamSet(a, b)];
}

int ValidDisplay(int display)
{
    return (display >= 0 && display < CFG_NUM_DISPLAYS) ? display : 0;
}

int32_t ChannelSource(const T_AnalyserConfig& analyser, int channel)
{
    switch (channel) {
        case 0: return analyser.ConnectSpectrumTo;
        case 1: return analyser.ConnectSpectrumCh2To;
        case 2: return analyser.ConnectSpectrumCh3To;
        case 3: return analyser.ConnectSpectrumCh4To;
        // Zero reads as not connected, which ends the count of input groups.
        default: return 0;
    }
}

}  // namespace

int SPECDISP_GetFftParamSet(int analyser, int channel)
{
    return CFG_FftParamSet(analyser, channel);
}

int SPECDISP_GetPhaseMode(int analyser, int channel)
{
    const int display = (analyser >= 0 && analyser < CFG_NUM_DISPLAYS) ? analyser : 0;
    // The correlogram needs complex spectra, so it overrides the phase mode set for the channel.
    if (UConfig.Display[display].CorrelogramVisible != 0) return CFG_OUTPUT_COMPLEX;
    return ParamSet(analyser, channel).NeedPhaseInfo;
}

int32_t SPECDISP_SpectrumTypeOfPhaseMode(int32_t mode)
{
    if (mode == CFG_OUTPUT_DIRECTION_FINDER) return SPECTRUM_TYPE_RDF;
    if (mode == CFG_OUTPUT_COMPLEX) return SPECTRUM_TYPE_COMPLEX;
    return SPECTRUM_TYPE_REAL;
}

int SPECDISP_CountInputGroups(int analyser)
{
    const T_AnalyserConfig& a = Analyser(analyser);
    int count = 0;
    for (int channel = 0; channel < CFG_NUM_ANALYSER_CHANNELS; ++channel) {
        // The first channel without a source ends the walk: with sources on channels 0 and 2 only,
        // the result is 1.
        if (ChannelSource(a, channel) <= 0) break;
        ++count;
        if (a.Channel[SPECDISP_GetFftParamSet(analyser, channel)].NeedPhaseInfo ==
            CFG_OUTPUT_DIRECTION_FINDER) {
            // Together with the loop's own increment this moves on by two. With four sources and
            // direction finding in set 0, channels 0 and 2 are counted and the result is 2.
            ++channel;  // the direction finder takes the next channel as its second antenna
        }
    }
    return count;
}

bool SPECDISP_IsAnalysingFile()
{
    // The mode first: in the other modes the sound thread may be opening or closing the file.
    return AudioFileParams.Mode == ANALYSIS_MODE_DIRECT && AnalysisInputFile.IsInputOpen() != 0;
}

double SPECDISP_GetAnalyserInputRate(int analyser, int which)
{
    // The file's rate holds for both inputs, whatever nodes they are connected to.
    if (SPECDISP_IsAnalysingFile()) return AudioFileParams.FileSampleRate;
    const T_AnalyserConfig& a = Analyser(analyser);
    return SOUND_GetCalibratedNodeSampleRate(which == 0 ? a.ConnectSpectrumTo
                                                        : a.ConnectSpectrumCh2To);
}

int32_t SPECDISP_GetFftSize(int analyser, int channel)
{
    return ParamSet(analyser, channel).NrOfSamples;
}

int32_t SPECDISP_GetFftDecimation(int analyser, int channel)
{
    return ParamSet(analyser, channel).RateDivisor;
}

double SPECDISP_OverlapFactor(int32_t overlap)
{
    switch (overlap) {
        case 0: return 1.0;
        case 2: return 0.25;
        case 3: return 0.125;
        case 4: return 0.0625;
        // Covers setting 1 and also unknown values, which count as half overlap.
        default: return 0.5;
    }
}

double SPECDISP_GetAutoLineInterval(int display)
{
    display = ValidDisplay(display);
    const T_DisplayConfig& d = UConfig.Display[display];
    const double rate = SPECDISP_GetAnalyserInputRate(display, 0);
    // Written as a negation so that a NaN rate is caught as well as zero or less; the set interval
    // then stands in and the division below is avoided.
    if (!(rate > 0.0)) return d.WaterScrollInterval;
    // 8192 points at 48000 Hz with half overlap give 8192 / 48000 * 0.5, about 0.085 s per line; a
    // decimation of 4 makes that about 0.341 s.
    double interval = SPECDISP_GetFftSize(display, 0) / rate * SPECDISP_OverlapFactor(d.AutoScrollOverlap);
    const int32_t decimation = SPECDISP_GetFftDecimation(display, 0);
    if (decimation >= 1) interval *= decimation;
    return interval;
}

double SPECDISP_GetLineInterval(int display)
{
    display = ValidDisplay(display);
    const T_DisplayConfig& d = UConfig.Display[display];
    // The file analysis comes first: in these two scroll modes its own interval overrides both the
    // automatic and the set one.
    if (SPECDISP_IsAnalysingFile() &&
        (UConfig.WaveAnalysisScMode == CFG_FILE_ANALYSIS_SCROLL_HALF_OVERLAP ||
         UConfig.WaveAnalysisScMode == CFG_FILE_ANALYSIS_SCROLL_WHOLE_FILE)) {
        return FileAnalysisLineInterval;
    }
    if (d.AutoScrollSpeed != 0) return SPECDISP_GetAutoLineInterval(display);
    return d.WaterScrollInterval;
}
