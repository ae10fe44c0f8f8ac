// Defaults of the black boxes and their sections [CIRCUIT_BLACKBOX0] .. [CIRCUIT_BLACKBOX3].
#include "config/blackbox_settings.h"

#include <cstring>
#include <string>

#include "config/config_store.h"
#include "config/section_io.h"
#include "config/user_config.h"

namespace {

using cfg_io::CopyText;
using cfg_io::ReadDouble;
using cfg_io::ReadInt;
using cfg_io::ReadText;

constexpr const char* kDefaultHumFreqExpr = "peak_f(#1,49.8,50.2)";

// Each black box falls back to its own current value, or to a constant, never to another
// box's value.
void LoadBlackbox(const CIniFile& ini, const char* s, T_BlackboxConfig* b)
{
    ReadInt(ini, s, "CompType", &b->CompType);
    ReadDouble(ini, s, "BandpassFC", &b->BandpassFC);
    ReadDouble(ini, s, "BandpassBW", &b->BandpassBW);
    ReadInt(ini, s, "BandpassRespType", &b->BandpassRespType);
    ReadDouble(ini, s, "AdderInputGainA", &b->AdderInputGainA, 1.0);
    ReadDouble(ini, s, "AdderInputGainB", &b->AdderInputGainB, 1.0);
    ReadInt(ini, s, "AdderMultiplierMode", &b->AdderMultiplierMode, CFG_BB_ADDER_OFF);
    ReadDouble(ini, s, "DCRejectTimeConst", &b->DCRejectTimeConst);
    ReadDouble(ini, s, "DelaySeconds", &b->DelaySeconds);
    ReadDouble(ini, s, "AdderGain", &b->AdderGain);
    ReadDouble(ini, s, "InputGain", &b->InputGain);
    ReadDouble(ini, s, "FeedbackGain", &b->FeedbackGain);
    ReadDouble(ini, s, "BypassGain", &b->BypassGain);
    ReadInt(ini, s, "SignalSource", &b->SignalSource);
    ReadInt(ini, s, "DeModType", &b->DeModType);
    ReadInt(ini, s, "DeModOptions", &b->DeModOptions);
    ReadDouble(ini, s, "DeModFC", &b->DeModFC);
    ReadDouble(ini, s, "DeModBW", &b->DeModBW);
    ReadDouble(ini, s, "DeModFact", &b->DeModFact);
    ReadDouble(ini, s, "DeModCarr", &b->DeModCarr);
    ReadDouble(ini, s, "DeemphTimeConst", &b->DeemphTimeConst, 0.00005);
    ReadDouble(ini, s, "ChirpRate", &b->ChirpRate, 2000.0);
    ReadDouble(ini, s, "ChirpStartFreq", &b->ChirpStartFreq, 500.0);
    ReadDouble(ini, s, "ChirpLength", &b->ChirpLength, 1.0);
    ReadInt(ini, s, "ChirpFilterOpt", &b->ChirpFilterOpt, 0);
    ReadDouble(ini, s, "Limiter_dB_above_FS", &b->Limiter_dB_above_FS);
    ReadDouble(ini, s, "Limiter_dB_above_AVRG", &b->Limiter_dB_above_AVRG);
    ReadDouble(ini, s, "NbRampTime", &b->NbRampTime);
    ReadDouble(ini, s, "NbTrigLevel", &b->NbTrigLevel);
    ReadDouble(ini, s, "NbAvrgDetTimeConst", &b->NbAvrgDetTimeConst);
    ReadDouble(ini, s, "NbAvrgDetFallTimeConst", &b->NbAvrgDetFallTimeConst);
    ReadDouble(ini, s, "NbPreTriggerTime", &b->NbPreTriggerTime, 0.0005);
    ReadDouble(ini, s, "NbPostTriggerTime", &b->NbPostTriggerTime, 0.0005);
    ReadDouble(ini, s, "EVE_NB_TrigLevel", &b->EVE_NB_TrigLevel, 1500.0);
    ReadDouble(ini, s, "HumFiltFC", &b->HumFiltFC);
    ReadDouble(ini, s, "HumFiltEndStop", &b->HumFiltEndStop, 0.5);
    ReadDouble(ini, s, "HumFiltTrkCycle", &b->HumFiltTrkCycle, 1.0);
    ReadDouble(ini, s, "HumFiltSlewRate", &b->HumFiltSlewRate, 0.01);
    ReadInt(ini, s, "HumFiltStages", &b->HumFiltStages);
    ReadInt(ini, s, "HumFiltTrackAlgo", &b->HumFiltTrackAlgo);
    ReadInt(ini, s, "HumFiltFlags", &b->HumFiltFlags);
    ReadText(ini, s, "HumFreqExpr", b->HumFreqExpr, sizeof b->HumFreqExpr);
    ReadInt(ini, s, "AGCMode", &b->AGCMode);
    ReadInt(ini, s, "AGCFlags", &b->AGCFlags);
    ReadDouble(ini, s, "AGCTargetLevel", &b->AGCTargetLevel);
    ReadDouble(ini, s, "AGCMinGain", &b->AGCMinGain);
    ReadDouble(ini, s, "AGCMaxGain", &b->AGCMaxGain);
    ReadDouble(ini, s, "AGCCustomAttack", &b->AGCCustomAttack, 1.0);
    ReadDouble(ini, s, "AGCCustomDecay", &b->AGCCustomDecay, 0.1);
}

void SaveBlackbox(CIniFile& ini, const char* s, const T_BlackboxConfig& b)
{
    CFG_WriteInteger(ini, s, "CompType", b.CompType);
    CFG_WriteDouble(ini, s, "BandpassFC", b.BandpassFC);
    CFG_WriteDouble(ini, s, "BandpassBW", b.BandpassBW);
    CFG_WriteInteger(ini, s, "BandpassRespType", b.BandpassRespType);
    CFG_WriteDouble(ini, s, "AdderInputGainA", b.AdderInputGainA);
    CFG_WriteDouble(ini, s, "AdderInputGainB", b.AdderInputGainB);
    CFG_WriteInteger(ini, s, "AdderMultiplierMode", b.AdderMultiplierMode);
    CFG_WriteDouble(ini, s, "DCRejectTimeConst", b.DCRejectTimeConst);
    CFG_WriteDoublePrecise(ini, s, "DelaySeconds", b.DelaySeconds);
    CFG_WriteDouble(ini, s, "AdderGain", b.AdderGain);
    CFG_WriteDouble(ini, s, "InputGain", b.InputGain);
    CFG_WriteDouble(ini, s, "FeedbackGain", b.FeedbackGain);
    CFG_WriteDouble(ini, s, "BypassGain", b.BypassGain);
    CFG_WriteInteger(ini, s, "SignalSource", b.SignalSource);
    CFG_WriteInteger(ini, s, "DeModType", b.DeModType);
    CFG_WriteInteger(ini, s, "DeModOptions", b.DeModOptions);
    CFG_WriteDouble(ini, s, "DeModFC", b.DeModFC);
    CFG_WriteDouble(ini, s, "DeModBW", b.DeModBW);
    CFG_WriteDouble(ini, s, "DeModFact", b.DeModFact);
    CFG_WriteDouble(ini, s, "DeModCarr", b.DeModCarr);
    CFG_WriteDouble(ini, s, "DeemphTimeConst", b.DeemphTimeConst);
    CFG_WriteDoublePrecise(ini, s, "ChirpRate", b.ChirpRate);
    CFG_WriteDoublePrecise(ini, s, "ChirpStartFreq", b.ChirpStartFreq);
    CFG_WriteDoublePrecise(ini, s, "ChirpLength", b.ChirpLength);
    CFG_WriteInteger(ini, s, "ChirpFilterOpt", b.ChirpFilterOpt);
    CFG_WriteDouble(ini, s, "Limiter_dB_above_FS", b.Limiter_dB_above_FS);
    CFG_WriteDouble(ini, s, "Limiter_dB_above_AVRG", b.Limiter_dB_above_AVRG);
    CFG_WriteDouble(ini, s, "NbRampTime", b.NbRampTime);
    CFG_WriteDouble(ini, s, "NbTrigLevel", b.NbTrigLevel);
    CFG_WriteDouble(ini, s, "NbAvrgDetTimeConst", b.NbAvrgDetTimeConst);
    CFG_WriteDouble(ini, s, "NbAvrgDetFallTimeConst", b.NbAvrgDetFallTimeConst);
    CFG_WriteDouble(ini, s, "NbPreTriggerTime", b.NbPreTriggerTime);
    CFG_WriteDouble(ini, s, "NbPostTriggerTime", b.NbPostTriggerTime);
    CFG_WriteDouble(ini, s, "EVE_NB_TrigLevel", b.EVE_NB_TrigLevel);
    CFG_WriteDoublePrecise(ini, s, "HumFiltFC", b.HumFiltFC);
    CFG_WriteDouble(ini, s, "HumFiltEndStop", b.HumFiltEndStop);
    CFG_WriteDouble(ini, s, "HumFiltTrkCycle", b.HumFiltTrkCycle);
    CFG_WriteDouble(ini, s, "HumFiltSlewRate", b.HumFiltSlewRate);
    CFG_WriteInteger(ini, s, "HumFiltStages", b.HumFiltStages);
    CFG_WriteInteger(ini, s, "HumFiltTrackAlgo", b.HumFiltTrackAlgo);
    CFG_WriteInteger(ini, s, "HumFiltFlags", b.HumFiltFlags);
    CFG_WriteString(ini, s, "HumFreqExpr", b.HumFreqExpr);
    CFG_WriteInteger(ini, s, "AGCMode", b.AGCMode);
    CFG_WriteInteger(ini, s, "AGCFlags", b.AGCFlags);
    CFG_WriteDouble(ini, s, "AGCTargetLevel", b.AGCTargetLevel);
    CFG_WriteDouble(ini, s, "AGCMinGain", b.AGCMinGain);
    CFG_WriteDouble(ini, s, "AGCMaxGain", b.AGCMaxGain);
    CFG_WriteDouble(ini, s, "AGCCustomAttack", b.AGCCustomAttack);
    CFG_WriteDouble(ini, s, "AGCCustomDecay", b.AGCCustomDecay);
}

std::string SectionName(int n)
{
    return CFG_IndexedKeyName("CIRCUIT_BLACKBOX", n);
}

}  // namespace

void CFG_SetBlackboxDefaults(T_BlackboxConfig* box)
{
    T_BlackboxConfig& b = *box;
    // Padding included, so that the sound thread's whole-record comparison with its running
    // copy sees equal settings as equal.
    std::memset(&b, 0, sizeof b);
    b.CompType = 0;
    b.BandpassFC = 1500.0;
    b.BandpassBW = 1400.0;
    b.BandpassRespType = CFG_BB_BANDPASS_BESSEL_10;
    b.AdderInputGainA = 1.0;
    b.AdderInputGainB = 1.0;
    b.AdderMultiplierMode = CFG_BB_ADDER_OFF;
    b.DCRejectTimeConst = 10.0;
    b.DelaySeconds = 0.5;
    b.AdderGain = 0.0;
    b.InputGain = 1.0;
    b.FeedbackGain = 0.9;
    b.BypassGain = 0.0;
    b.SignalSource = 0;
    b.DeModType = CFG_BB_DEMOD_OFF;
    b.DeModOptions = 0;
    b.DeModFC = 2500.0;
    b.DeModBW = 1000.0;
    b.DeModFact = 1.0;
    b.DeModCarr = 1.0;
    b.DeemphTimeConst = 0.00005;
    b.ChirpRate = 0.0;
    b.ChirpStartFreq = 0.0;
    b.ChirpLength = 0.0;
    b.ChirpFilterOpt = 0;
    b.Limiter_dB_above_FS = -6.0;
    b.Limiter_dB_above_AVRG = 10.0;
    b.NbRampTime = 0.002;
    b.NbTrigLevel = 10.0;
    b.NbAvrgDetTimeConst = 5.0;
    b.NbAvrgDetFallTimeConst = 0.0;
    b.NbPreTriggerTime = 0.0005;
    b.NbPostTriggerTime = 0.0005;
    b.EVE_NB_TrigLevel = 1500.0;
    b.HumFiltFC = 50.0;
    b.HumFiltEndStop = 0.5;
    b.HumFiltSlewRate = 0.01;
    b.HumFiltTrkCycle = 0.5;
    b.HumFiltStages = 4;
    b.HumFiltTrackAlgo = CFG_BB_HUM_TRACKING_V11;
    b.HumFiltFlags = 0;
    CopyText(b.HumFreqExpr, sizeof b.HumFreqExpr, kDefaultHumFreqExpr);
    b.AGCMode = CFG_BB_AGC_OFF;
    b.AGCFlags = 0;
    b.AGCTargetLevel = -3.0;
    b.AGCMinGain = -20.0;
    b.AGCMaxGain = 80.0;
    b.AGCCustomAttack = 1.0;
    b.AGCCustomDecay = 0.1;
}

void CFG_LoadBlackboxSections(const CIniFile& ini)
{
    for (int n = 0; n < CFG_NUM_BLACKBOXES; ++n) {
        const std::string section = SectionName(n);
        LoadBlackbox(ini, section.c_str(), &UConfig.Blackbox[n]);
    }
}

void CFG_SaveBlackboxSections(CIniFile& ini)
{
    for (int n = 0; n < CFG_NUM_BLACKBOXES; ++n) {
        const std::string section = SectionName(n);
        SaveBlackbox(ini, section.c_str(), UConfig.Blackbox[n]);
    }
}
