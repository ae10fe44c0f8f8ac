// The FFT-filter and black-box templates of the Quick-Settings presets. Each template is made
// once from a zeroed record, padding included, so that a copied record compares equal to the
// template byte for byte (the sound thread notices changed settings that way).
#include "config/preset_templates.h"

#include <cstring>

#include "config/section_io.h"

namespace {

struct FilterTemplateRow {
    int32_t Options;
    double FC;
    double BW;
    double SW;
    double FreqShift;
};

constexpr FilterTemplateRow kFilterRows[CFG_NUM_FFT_FILTER_TEMPLATES] = {
    {CFG_FFTF_AUTO_NOTCH, 5500.0, 10000.0, 500.0, 40000.0},
    {CFG_FFTF_SHOW_PASSBAND | CFG_FFTF_IQ_INPUT, 1500.0, 3000.0, 20.0, 0.0},
    {CFG_FFTF_SHOW_PASSBAND | CFG_FFTF_IQ_INPUT, 650.0, 100.0, 20.0, 0.0},
    {CFG_FFTF_AUTO_NOTCH_WIDTH | CFG_FFTF_AUTO_NOTCH, 7400.0, 14000.0, 1000.0, 0.0},
};

void FillFilterTemplate(const FilterTemplateRow& row, T_FftFilterConfig* filter)
{
    T_FftFilterConfig& f = *filter;
    std::memset(&f, 0, sizeof f);
    f.FilterFftSize = 65536;
    f.FftSame4All = 1;
    f.FftFilterType = CFG_FFTF_TYPE_BANDPASS;
    f.FftFilterOptions = row.Options;
    f.FftFilterFC = row.FC;
    f.FftFilterBW = row.BW;
    f.FftFilterSW = row.SW;
    f.FftFreqShift = row.FreqShift;
    f.FftANotchSpeed = 0.05;
    f.FftANotchWidth = 5.0;
    f.FftANRegionWidth = 20.0;
    f.FftANotchThrsh = 4.0;
    f.FftANotchBurstReject = 3.0;
    f.FftANotchCombSpacing = 50.0;
    f.FftDenoiserLvl = -100.0;
    f.DecimateOutputSRateBy = 1;
    f.GraphMinLevel = -130.0;
    f.PluginWinWidth = 128;
    f.PluginWinHeight = 128;
}

void FillBlackboxTemplate(T_BlackboxConfig* box)
{
    T_BlackboxConfig& b = *box;
    std::memset(&b, 0, sizeof b);
    b.CompType = 0;
    b.BandpassFC = 1500.0;
    b.BandpassBW = 1400.0;
    b.AdderInputGainA = 1.0;
    b.AdderInputGainB = 1.0;
    b.DCRejectTimeConst = 10.0;
    b.DelaySeconds = 1.0;
    b.InputGain = 1.0;
    b.BypassGain = 1.0;
    b.DeModFact = 1.0;
    b.DeModCarr = 1.0;
    b.DeemphTimeConst = 0.00005;
    b.ChirpRate = 2000.0;
    b.ChirpStartFreq = 500.0;
    b.ChirpLength = 1.0;
    b.Limiter_dB_above_FS = 6.0;
    b.Limiter_dB_above_AVRG = 10.0;
    b.NbRampTime = 0.01;
    b.NbTrigLevel = 20.0;
    b.NbAvrgDetTimeConst = 5.0;
    b.NbPreTriggerTime = 0.0005;
    b.NbPostTriggerTime = 0.0005;
    b.EVE_NB_TrigLevel = 1500.0;
    b.HumFiltFC = 50.0;
    b.HumFiltEndStop = 0.5;
    b.HumFiltSlewRate = 0.01;
    b.HumFiltTrkCycle = 0.5;
    b.HumFiltStages = 4;
    b.HumFiltTrackAlgo = CFG_BB_HUM_TRACKING_V12;
    cfg_io::CopyText(b.HumFreqExpr, sizeof b.HumFreqExpr, "peak_f(#1,49.8,50.2)");
    b.AGCMode = CFG_BB_AGC_SLOW;
    b.AGCFlags = CFG_BB_AGC_EQUAL_GAIN;
    b.AGCTargetLevel = -3.0;
    b.AGCMinGain = -20.0;
    b.AGCMaxGain = 70.0;
    b.AGCCustomAttack = 0.1;
    b.AGCCustomDecay = 0.1;
}

// Filled in place, so the zeroed padding is what gets copied.
struct Templates {
    T_FftFilterConfig Filters[CFG_NUM_FFT_FILTER_TEMPLATES];
    T_BlackboxConfig Blackbox;

    Templates()
    {
        for (int i = 0; i < CFG_NUM_FFT_FILTER_TEMPLATES; ++i) {
            FillFilterTemplate(kFilterRows[i], &Filters[i]);
        }
        FillBlackboxTemplate(&Blackbox);
    }
};

const Templates& TheTemplates()
{
    static const Templates templates;
    return templates;
}

}  // namespace

void CFG_CopyFftFilterTemplate(int templateIndex, T_FftFilterConfig* filter)
{
    if (filter == nullptr || templateIndex < 0 || templateIndex >= CFG_NUM_FFT_FILTER_TEMPLATES) {
        return;
    }
    std::memcpy(filter, &TheTemplates().Filters[templateIndex], sizeof *filter);
}

void CFG_CopyBlackboxTemplate(T_BlackboxConfig* box)
{
    if (box != nullptr) std::memcpy(box, &TheTemplates().Blackbox, sizeof *box);
}
