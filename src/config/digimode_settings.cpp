// The digimode channels' defaults from the configuration and their ten sections per channel in
// the user file.
#include "config/digimode_settings.h"

#include <array>

#include "config/config_hooks.h"
#include "config/setting_limits.h"
#include "config/settings_rows.h"

t_DigM_Settings DigiModeSettings[CFG_NUM_DIGIMODE_CHANNELS]{};

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

// Each channel's terminal logs into a file of its own unless told otherwise.
static_assert(CFG_NUM_DIGIMODE_CHANNELS == 4);
constexpr const char* kLogfiles[CFG_NUM_DIGIMODE_CHANNELS] = {"Term1.txt", "Term2.txt",
                                                              "Term3.txt", "Term4.txt"};

// The script reaches channel 0's [DIGIMODE] settings.
constexpr auto DigimodeRows(t_DigM_Settings& d, int ch)
{
    const bool scripted = ch == 0;
    return Rows(Int("Active", d.Active).Limits(kAnyInteger).Default(0)
                    .Script("DigiTrmEnable", scripted),
                Int("DemodSource1", d.DemodSource1).Limits(kCircuitNode)
                    .Default(1)  // L1, the left input
                    .Script("DigiTrmSource", scripted),
                Int("ComplexInput", d.ComplexInput).Limits(kAnyInteger).Default(0)
                    .Script("DigiTrmComplex", scripted),
                Int("ModulatorDest1", d.ModulatorDest1).Limits(kCircuitNode)
                    .Default(3)  // L5, the left output
                    .Script("DigiTrmDest1", scripted),
                Int("ModulatorDest2", d.ModulatorDest2).Limits(kCircuitNode).Default(0),
                Text("DecoderLogfile", d.DecoderLogfile).ReadDefault(kLogfiles[ch]));
}

// An encoding left open is decided by the code set.
void DecideBitEncoding(const CIniFile&, const char*, t_DigM_Settings& d)
{
    if (d.BitEncoding == DIGIM_BITENC_GUESS && CFG_Hooks.GuessBitEncoding != nullptr) {
        d.BitEncoding = CFG_Hooks.GuessBitEncoding(d.CodesetNr, d.Modulation);
    }
}

// One-byte flags are written as 0 or 1; any other number reads as 1.
constexpr auto ModesRows(t_DigM_Settings& d)
{
    return Rows(Int("OperMode", d.OperMode).Limits(kAnyInteger).Default(DIGIM_OPMODE_CHARACTERS),
                Int("Modulation", d.Modulation).Limits(kAnyInteger).Default(DIGIM_MOD_BPSK),
                Int("CodesetNr", d.CodesetNr).Limits(kAnyInteger).Default(DIGIM_CODESET_VARICODE),
                Int("BitEncoding", d.BitEncoding).Limits(kAnyInteger)
                    .ReadDefault(DIGIM_BITENC_GUESS).Default(DIGIM_BITENC_GUESS),
                Int("UseDecoderNr", d.UseDecoderNr).Limits(kAnyInteger),
                Int("BitSyncAlgo", d.BitSyncAlgo).Limits(kAnyInteger),
                Int("DisableFilters", d.DisableFilters).Limits(kAnyInteger).ReadDefault(0),
                Int("SpecialFlags", d.SpecialFlags).Limits(kAnyInteger).ReadDefault(0),
                Int("ScopeMode", d.ScopeMode).Limits(kAnyInteger)
                    .Default(DIGIM_SCOPE_BIT_PHASE_VECTORS),
                Int("ScopeTrigger", d.ScopeTrigger).Limits(kAnyInteger),
                Int("ScopeUpdateTime", d.ScopeUpdateTime).Limits(kMilliseconds).Default(500),
                Double("ScopeHorzSecPerDiv", d.ScopeHorzSecPerDiv).Limits(kSeconds).Default(0.1),
                Int("ScopeHorzPixelPerDiv", d.ScopeHorzPixelPerDiv).Limits(kPixels).ReadDefault(20)
                    .Default(10),
                Int("ScopeHorzOpt", d.ScopeHorzOpt).Limits(kAnyInteger)
                    .Default(DIGIM_SCOPE_HORZ_SLOW_FADE),
                Int("ScopeVertOpt", d.ScopeVertOpt).Limits(kAnyInteger),
                Flag("AutoSwitch2Rx", d.AutoSwitch2Rx).ReadDefault(0),
                Flag("AutoSwitch2Tx", d.AutoSwitch2Tx).ReadDefault(0),
                Flag("HalfDuplex", d.HalfDuplex),
                Flag("FlipMainAnalyser", d.FlipMainAnalyser),
                Int("BeaconMode", d.BeaconMode).Limits(kAnyInteger),
                Step<DecideBitEncoding, nullptr>(d));
}

// A step of (almost) nothing would make the tuning keys do nothing.
void LimitTuningStep(const CIniFile&, const char*, t_DigM_Settings& d)
{
    if (d.fc_stepwidth < 0.001) d.fc_stepwidth = 1.0;
}

constexpr auto FrequencyRows(t_DigM_Settings& d)
{
    return Rows(Double("fc_rx", d.fc_rx).Limits(kFrequency).Default(2200.0),
                Double("fc_tx", d.fc_tx).Limits(kFrequency).Default(2200.0),
                Double("f_shift", d.f_shift).Limits(kFrequency).Default(170.0),
                Double("fc_stepwidth", d.fc_stepwidth).Limits(kFrequency),
                Step<LimitTuningStep, nullptr>(d));
}

constexpr auto ModulationRows(t_DigM_Settings& d)
{
    return Rows(Double("symbol_rate", d.symbol_rate).Limits(kFrequency).Default(31.25),
                Flag("rev_keying", d.rev_keying),
                Int("tx_freq_multiplier", d.tx_freq_multiplier).Limits(Between(-1000000, 1000000))
                    .Default(1),
                Int("pulse_shaping", d.pulse_shaping).Limits(kAnyInteger)
                    .Default(DIGIM_SHAPING_AMPLITUDE_RAMP),
                Double("shape_percent", d.shape_percent).Limits(kAnyNumber).Default(100.0),
                Double("output_level", d.output_level).Limits(kAnyNumber).Default(75.0),
                Int("special_options", d.special_options).Limits(kAnyInteger));
}

constexpr auto DetectorRows(t_DigM_Settings& d)
{
    return Rows(Flag("use_afc", d.use_afc).Default(1),
                Flag("narrow_afc", d.narrow_afc),
                Double("afc_tune_range", d.afc_tune_range).Limits(kFrequency).Default(100.0),
                Int("squelch_thrsh", d.squelch_thrsh).Limits(Between(0, 100)).Default(25));
}

constexpr auto SerialDecoderRows(t_DigM_Settings& d)
{
    return Rows(Int("AsyncStartBit", d.AsyncStartBit).Limits(kAnyInteger)
                    .Default(DIGIM_START_BIT_LOW),
                Int("AsyncDataBits", d.AsyncDataBits).Limits(Between(0, 9)).Default(8),
                Int("AsyncParityBit", d.AsyncParityBit).Limits(kAnyInteger),
                Int("AsyncStopBit", d.AsyncStopBit).Limits(kAnyInteger)
                    .Default(DIGIM_STOP_BITS_ONE),
                Int("AsyncMsbFirst", d.AsyncMsbFirst).Limits(kAnyInteger));
}

constexpr auto CharDisplayRows(t_DigM_Settings& d)
{
    return Rows(Int("ChrDisplayMode", d.ChrDisplayMode).Limits(kAnyInteger),
                Int("LinefeedAfterPause", d.LinefeedAfterPause).Limits(kAnyInteger),
                Int("UseSlashZero", d.UseSlashZero).Limits(kAnyInteger).ReadDefault(1),
                Int("PrintDateOrTime", d.PrintDateOrTime).Limits(kAnyInteger).ReadDefault(0),
                Text("RejectedMessages", d.RejectedMessages).ReadDefault(""));
}

constexpr auto SwitchingRows(t_DigM_Settings& d)
{
    return Rows(Int("TxDelay_ms", d.TxDelay_ms)
        .Limits(kMilliseconds), Int("TxIdleTone_Hz", d.TxIdleTone_Hz).Limits(kAnyInteger));
}

// A file without a plug-in name names none: the channel uses its built-in modems.
constexpr auto ModeDllRows(t_DigM_Settings& d)
{
    return Rows(Text("name", d.ModeDllName).ReadDefault("").Default("DemoDll.dll"),
                Flag("use_it", d.ModeDllUseIt).ReadDefault(0));
}

constexpr auto HellFontRows(t_DigM_Settings& d)
{
    return Rows(Text("name", d.HellFontName).ReadDefault("Arial"),
                Int("height", d.HellFontHeight).Limits(Between(-16384, 16384)).ReadDefault(-11),
                Int("style", d.HellFontStyle).Limits(kAnyInteger).ReadDefault(0),
                Int("cut_top", d.HellFontCutTop).Limits(Between(-16384, 16384)).ReadDefault(0));
}

// The rows of one channel's ten sections.
struct ChannelRows {
    decltype(DigimodeRows(DigiModeSettings[0], 0)) Digimode;
    decltype(ModesRows(DigiModeSettings[0])) Modes;
    decltype(FrequencyRows(DigiModeSettings[0])) Frequencies;
    decltype(ModulationRows(DigiModeSettings[0])) Modulation;
    decltype(DetectorRows(DigiModeSettings[0])) Detector;
    decltype(SerialDecoderRows(DigiModeSettings[0])) SerialDecoder;
    decltype(CharDisplayRows(DigiModeSettings[0])) CharDisplay;
    decltype(SwitchingRows(DigiModeSettings[0])) Switching;
    decltype(ModeDllRows(DigiModeSettings[0])) ModeDll;
    decltype(HellFontRows(DigiModeSettings[0])) HellFont;
};
constexpr int kSectionsPerChannel = 10;

constexpr ChannelRows RowsOfChannel(int ch)
{
    t_DigM_Settings& d = DigiModeSettings[ch];
    return {DigimodeRows(d, ch),   ModesRows(d),         FrequencyRows(d), ModulationRows(d),
            DetectorRows(d),       SerialDecoderRows(d), CharDisplayRows(d), SwitchingRows(d),
            ModeDllRows(d),        HellFontRows(d)};
}

constexpr auto kChannelRows = Instances<CFG_NUM_DIGIMODE_CHANNELS>(RowsOfChannel);

// A channel's sections: the base name for channel 0, the name followed by channel + 1 for the
// others ("MODES", "MODES2" .. "MODES4"); channel 0's sections first.
constexpr auto AllSections()
{
    std::array<T_CFG_Section, CFG_NUM_DIGIMODE_CHANNELS * kSectionsPerChannel> all{};
    std::size_t i = 0;
    for (int ch = 0; ch < CFG_NUM_DIGIMODE_CHANNELS; ++ch) {
        const ChannelRows& r = kChannelRows[ch];
        const int32_t n = ChannelKey("", ch).Number;
        all[i++] = {"DIGIMODE", n, r.Digimode};
        all[i++] = {"MODES", n, r.Modes};
        all[i++] = {"AUDIO_FREQUENCIES", n, r.Frequencies};
        all[i++] = {"MODULATION", n, r.Modulation};
        all[i++] = {"DETECTOR", n, r.Detector};
        all[i++] = {"SERIAL_DECODER", n, r.SerialDecoder};
        all[i++] = {"RX_CHAR_DISPLAY", n, r.CharDisplay};
        all[i++] = {"RX_TX_SWITCHING", n, r.Switching};
        all[i++] = {"MODE_DLL", n, r.ModeDll};
        all[i++] = {"HELL_FONT", n, r.HellFont};
    }
    return all;
}

constexpr auto kSections = AllSections();

}  // namespace

void CFG_SetDigimodeDefaults()
{
    t_DigM_Settings& first = DigiModeSettings[0];
    first = t_DigM_Settings{};
    CFG_SetSectionDefaults(std::span(kSections).first(kSectionsPerChannel));
    for (int ch = 1; ch < CFG_NUM_DIGIMODE_CHANNELS; ++ch) DigiModeSettings[ch] = first;
}

T_CFG_SectionList CFG_DigimodeSections()
{
    return kSections;
}
