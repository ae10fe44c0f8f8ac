// The digimode channels' defaults from the configuration and their ten sections per channel in
// the user file.
#include "config/digimode_settings.h"

#include <string>

#include "config/config_hooks.h"
#include "config/config_store.h"
#include "config/section_io.h"

t_DigM_Settings DigiModeSettings[CFG_NUM_DIGIMODE_CHANNELS]{};

namespace {

using cfg_io::ReadDouble;
using cfg_io::ReadInt;
using cfg_io::ReadText;

// Section of a channel: the base name for channel 0, the name followed by channel + 1 for the
// others ("MODES", "MODES2" .. "MODES4").
std::string Section(const char* base, int channel)
{
    return CFG_ChannelKeyName(base, channel);
}

// One-byte flags are written as 0 or 1; any other number reads as 1.
void ReadFlag(const CIniFile& ini, const char* s, const char* key, uint8_t* field)
{
    *field = ini.ReadInteger(s, key, *field) != 0 ? 1 : 0;
}

void ReadFlag(const CIniFile& ini, const char* s, const char* key, uint8_t* field,
              int32_t readDefault)
{
    *field = ini.ReadInteger(s, key, readDefault) != 0 ? 1 : 0;
}

void WriteFlag(CIniFile& ini, const char* s, const char* key, uint8_t value)
{
    CFG_WriteInteger(ini, s, key, value != 0 ? 1 : 0);
}

// ---- [DIGIMODE<n>] ----

void LoadDigimode(const CIniFile& ini, int channel, t_DigM_Settings* d)
{
    const std::string section = Section("DIGIMODE", channel);
    const char* s = section.c_str();
    ReadInt(ini, s, "Active", &d->Active);
    ReadInt(ini, s, "DemodSource1", &d->DemodSource1);
    ReadInt(ini, s, "ComplexInput", &d->ComplexInput);
    ReadInt(ini, s, "ModulatorDest1", &d->ModulatorDest1);
    ReadInt(ini, s, "ModulatorDest2", &d->ModulatorDest2);
    // Each channel's terminal logs into a file of its own unless told otherwise.
    const std::string logfile = "Term" + std::to_string(channel + 1) + ".txt";
    ReadText(ini, s, "DecoderLogfile", d->DecoderLogfile, sizeof d->DecoderLogfile,
             logfile.c_str());
}

void SaveDigimode(CIniFile& ini, int channel, const t_DigM_Settings& d)
{
    const std::string section = Section("DIGIMODE", channel);
    const char* s = section.c_str();
    CFG_WriteInteger(ini, s, "Active", d.Active);
    CFG_WriteInteger(ini, s, "DemodSource1", d.DemodSource1);
    CFG_WriteInteger(ini, s, "ComplexInput", d.ComplexInput);
    CFG_WriteInteger(ini, s, "ModulatorDest1", d.ModulatorDest1);
    CFG_WriteInteger(ini, s, "ModulatorDest2", d.ModulatorDest2);
    CFG_WriteString(ini, s, "DecoderLogfile", d.DecoderLogfile);
}

// ---- [MODES<n>] ----

void LoadModes(const CIniFile& ini, int channel, t_DigM_Settings* d)
{
    const std::string section = Section("MODES", channel);
    const char* s = section.c_str();
    ReadInt(ini, s, "OperMode", &d->OperMode);
    ReadInt(ini, s, "Modulation", &d->Modulation);
    ReadInt(ini, s, "CodesetNr", &d->CodesetNr);
    ReadInt(ini, s, "BitEncoding", &d->BitEncoding, DIGIM_BITENC_GUESS);
    ReadInt(ini, s, "UseDecoderNr", &d->UseDecoderNr);
    ReadInt(ini, s, "BitSyncAlgo", &d->BitSyncAlgo);
    ReadInt(ini, s, "DisableFilters", &d->DisableFilters, 0);
    ReadInt(ini, s, "SpecialFlags", &d->SpecialFlags, 0);
    ReadInt(ini, s, "ScopeMode", &d->ScopeMode);
    ReadInt(ini, s, "ScopeTrigger", &d->ScopeTrigger);
    ReadInt(ini, s, "ScopeUpdateTime", &d->ScopeUpdateTime);
    ReadDouble(ini, s, "ScopeHorzSecPerDiv", &d->ScopeHorzSecPerDiv);
    ReadInt(ini, s, "ScopeHorzPixelPerDiv", &d->ScopeHorzPixelPerDiv, 20);
    ReadInt(ini, s, "ScopeHorzOpt", &d->ScopeHorzOpt);
    ReadInt(ini, s, "ScopeVertOpt", &d->ScopeVertOpt);
    ReadFlag(ini, s, "AutoSwitch2Rx", &d->AutoSwitch2Rx, 0);
    ReadFlag(ini, s, "AutoSwitch2Tx", &d->AutoSwitch2Tx, 0);
    ReadFlag(ini, s, "HalfDuplex", &d->HalfDuplex);
    ReadFlag(ini, s, "FlipMainAnalyser", &d->FlipMainAnalyser);
    ReadInt(ini, s, "BeaconMode", &d->BeaconMode);
    // An encoding left open is decided by the code set.
    if (d->BitEncoding == DIGIM_BITENC_GUESS && CFG_Hooks.GuessBitEncoding != nullptr) {
        d->BitEncoding = CFG_Hooks.GuessBitEncoding(d->CodesetNr, d->Modulation);
    }
}

void SaveModes(CIniFile& ini, int channel, const t_DigM_Settings& d)
{
    const std::string section = Section("MODES", channel);
    const char* s = section.c_str();
    CFG_WriteInteger(ini, s, "OperMode", d.OperMode);
    CFG_WriteInteger(ini, s, "Modulation", d.Modulation);
    CFG_WriteInteger(ini, s, "CodesetNr", d.CodesetNr);
    CFG_WriteInteger(ini, s, "BitEncoding", d.BitEncoding);
    CFG_WriteInteger(ini, s, "UseDecoderNr", d.UseDecoderNr);
    CFG_WriteInteger(ini, s, "BitSyncAlgo", d.BitSyncAlgo);
    CFG_WriteInteger(ini, s, "DisableFilters", d.DisableFilters);
    CFG_WriteInteger(ini, s, "SpecialFlags", d.SpecialFlags);
    CFG_WriteInteger(ini, s, "ScopeMode", d.ScopeMode);
    CFG_WriteInteger(ini, s, "ScopeTrigger", d.ScopeTrigger);
    CFG_WriteInteger(ini, s, "ScopeUpdateTime", d.ScopeUpdateTime);
    CFG_WriteDouble(ini, s, "ScopeHorzSecPerDiv", d.ScopeHorzSecPerDiv);
    CFG_WriteInteger(ini, s, "ScopeHorzPixelPerDiv", d.ScopeHorzPixelPerDiv);
    CFG_WriteInteger(ini, s, "ScopeHorzOpt", d.ScopeHorzOpt);
    CFG_WriteInteger(ini, s, "ScopeVertOpt", d.ScopeVertOpt);
    WriteFlag(ini, s, "AutoSwitch2Rx", d.AutoSwitch2Rx);
    WriteFlag(ini, s, "AutoSwitch2Tx", d.AutoSwitch2Tx);
    WriteFlag(ini, s, "HalfDuplex", d.HalfDuplex);
    WriteFlag(ini, s, "FlipMainAnalyser", d.FlipMainAnalyser);
    CFG_WriteInteger(ini, s, "BeaconMode", d.BeaconMode);
}

// ---- [AUDIO_FREQUENCIES<n>] ----

void LoadFrequencies(const CIniFile& ini, int channel, t_DigM_Settings* d)
{
    const std::string section = Section("AUDIO_FREQUENCIES", channel);
    const char* s = section.c_str();
    ReadDouble(ini, s, "fc_rx", &d->fc_rx);
    ReadDouble(ini, s, "fc_tx", &d->fc_tx);
    ReadDouble(ini, s, "fc_stepwidth", &d->fc_stepwidth);
    ReadDouble(ini, s, "f_shift", &d->f_shift);
    // A step of (almost) nothing would make the tuning keys do nothing.
    if (d->fc_stepwidth < 0.001) d->fc_stepwidth = 1.0;
}

void SaveFrequencies(CIniFile& ini, int channel, const t_DigM_Settings& d)
{
    const std::string section = Section("AUDIO_FREQUENCIES", channel);
    const char* s = section.c_str();
    CFG_WriteDouble(ini, s, "fc_rx", d.fc_rx);
    CFG_WriteDouble(ini, s, "fc_tx", d.fc_tx);
    CFG_WriteDouble(ini, s, "f_shift", d.f_shift);
    CFG_WriteDouble(ini, s, "fc_stepwidth", d.fc_stepwidth);
}

// ---- [MODULATION<n>] ----

void LoadModulation(const CIniFile& ini, int channel, t_DigM_Settings* d)
{
    const std::string section = Section("MODULATION", channel);
    const char* s = section.c_str();
    ReadDouble(ini, s, "symbol_rate", &d->symbol_rate);
    ReadFlag(ini, s, "rev_keying", &d->rev_keying);
    ReadInt(ini, s, "tx_freq_multiplier", &d->tx_freq_multiplier);
    ReadInt(ini, s, "pulse_shaping", &d->pulse_shaping);
    ReadDouble(ini, s, "shape_percent", &d->shape_percent);
    ReadDouble(ini, s, "output_level", &d->output_level);
    ReadInt(ini, s, "special_options", &d->special_options);
}

void SaveModulation(CIniFile& ini, int channel, const t_DigM_Settings& d)
{
    const std::string section = Section("MODULATION", channel);
    const char* s = section.c_str();
    CFG_WriteDouble(ini, s, "symbol_rate", d.symbol_rate);
    WriteFlag(ini, s, "rev_keying", d.rev_keying);
    CFG_WriteInteger(ini, s, "tx_freq_multiplier", d.tx_freq_multiplier);
    CFG_WriteInteger(ini, s, "pulse_shaping", d.pulse_shaping);
    CFG_WriteDouble(ini, s, "shape_percent", d.shape_percent);
    CFG_WriteDouble(ini, s, "output_level", d.output_level);
    CFG_WriteInteger(ini, s, "special_options", d.special_options);
}

// ---- [DETECTOR<n>] ----

void LoadDetector(const CIniFile& ini, int channel, t_DigM_Settings* d)
{
    const std::string section = Section("DETECTOR", channel);
    const char* s = section.c_str();
    ReadFlag(ini, s, "use_afc", &d->use_afc);
    ReadFlag(ini, s, "narrow_afc", &d->narrow_afc);
    ReadDouble(ini, s, "afc_tune_range", &d->afc_tune_range);
    ReadInt(ini, s, "squelch_thrsh", &d->squelch_thrsh);
}

void SaveDetector(CIniFile& ini, int channel, const t_DigM_Settings& d)
{
    const std::string section = Section("DETECTOR", channel);
    const char* s = section.c_str();
    WriteFlag(ini, s, "use_afc", d.use_afc);
    WriteFlag(ini, s, "narrow_afc", d.narrow_afc);
    CFG_WriteDouble(ini, s, "afc_tune_range", d.afc_tune_range);
    CFG_WriteInteger(ini, s, "squelch_thrsh", d.squelch_thrsh);
}

// ---- [SERIAL_DECODER<n>] ----

void LoadSerialDecoder(const CIniFile& ini, int channel, t_DigM_Settings* d)
{
    const std::string section = Section("SERIAL_DECODER", channel);
    const char* s = section.c_str();
    ReadInt(ini, s, "AsyncStartBit", &d->AsyncStartBit);
    ReadInt(ini, s, "AsyncDataBits", &d->AsyncDataBits);
    ReadInt(ini, s, "AsyncParityBit", &d->AsyncParityBit);
    ReadInt(ini, s, "AsyncStopBit", &d->AsyncStopBit);
    ReadInt(ini, s, "AsyncMsbFirst", &d->AsyncMsbFirst);
}

void SaveSerialDecoder(CIniFile& ini, int channel, const t_DigM_Settings& d)
{
    const std::string section = Section("SERIAL_DECODER", channel);
    const char* s = section.c_str();
    CFG_WriteInteger(ini, s, "AsyncStartBit", d.AsyncStartBit);
    CFG_WriteInteger(ini, s, "AsyncDataBits", d.AsyncDataBits);
    CFG_WriteInteger(ini, s, "AsyncParityBit", d.AsyncParityBit);
    CFG_WriteInteger(ini, s, "AsyncStopBit", d.AsyncStopBit);
    CFG_WriteInteger(ini, s, "AsyncMsbFirst", d.AsyncMsbFirst);
}

// ---- [RX_CHAR_DISPLAY<n>] ----

void LoadCharDisplay(const CIniFile& ini, int channel, t_DigM_Settings* d)
{
    const std::string section = Section("RX_CHAR_DISPLAY", channel);
    const char* s = section.c_str();
    ReadInt(ini, s, "ChrDisplayMode", &d->ChrDisplayMode);
    ReadInt(ini, s, "LinefeedAfterPause", &d->LinefeedAfterPause);
    ReadInt(ini, s, "UseSlashZero", &d->UseSlashZero, 1);
    ReadInt(ini, s, "PrintDateOrTime", &d->PrintDateOrTime, 0);
    ReadText(ini, s, "RejectedMessages", d->RejectedMessages, sizeof d->RejectedMessages, "");
}

void SaveCharDisplay(CIniFile& ini, int channel, const t_DigM_Settings& d)
{
    const std::string section = Section("RX_CHAR_DISPLAY", channel);
    const char* s = section.c_str();
    CFG_WriteInteger(ini, s, "ChrDisplayMode", d.ChrDisplayMode);
    CFG_WriteInteger(ini, s, "LinefeedAfterPause", d.LinefeedAfterPause);
    CFG_WriteInteger(ini, s, "UseSlashZero", d.UseSlashZero);
    CFG_WriteInteger(ini, s, "PrintDateOrTime", d.PrintDateOrTime);
    CFG_WriteString(ini, s, "RejectedMessages", d.RejectedMessages);
}

// ---- [RX_TX_SWITCHING<n>] ----

void LoadSwitching(const CIniFile& ini, int channel, t_DigM_Settings* d)
{
    const std::string section = Section("RX_TX_SWITCHING", channel);
    const char* s = section.c_str();
    ReadInt(ini, s, "TxDelay_ms", &d->TxDelay_ms);
    ReadInt(ini, s, "TxIdleTone_Hz", &d->TxIdleTone_Hz);
}

void SaveSwitching(CIniFile& ini, int channel, const t_DigM_Settings& d)
{
    const std::string section = Section("RX_TX_SWITCHING", channel);
    const char* s = section.c_str();
    CFG_WriteInteger(ini, s, "TxDelay_ms", d.TxDelay_ms);
    CFG_WriteInteger(ini, s, "TxIdleTone_Hz", d.TxIdleTone_Hz);
}

// ---- [MODE_DLL<n>] ----

void LoadModeDll(const CIniFile& ini, int channel, t_DigM_Settings* d)
{
    const std::string section = Section("MODE_DLL", channel);
    const char* s = section.c_str();
    // A file without a plug-in name names none: the channel uses its built-in modems.
    ReadText(ini, s, "name", d->ModeDllName, sizeof d->ModeDllName, "");
    ReadFlag(ini, s, "use_it", &d->ModeDllUseIt, 0);
}

void SaveModeDll(CIniFile& ini, int channel, const t_DigM_Settings& d)
{
    const std::string section = Section("MODE_DLL", channel);
    const char* s = section.c_str();
    CFG_WriteString(ini, s, "name", d.ModeDllName);
    WriteFlag(ini, s, "use_it", d.ModeDllUseIt);
}

// ---- [HELL_FONT<n>] ----

void LoadHellFont(const CIniFile& ini, int channel, t_DigM_Settings* d)
{
    const std::string section = Section("HELL_FONT", channel);
    const char* s = section.c_str();
    ReadText(ini, s, "name", d->HellFontName, sizeof d->HellFontName, "Arial");
    ReadInt(ini, s, "height", &d->HellFontHeight, -11);
    ReadInt(ini, s, "style", &d->HellFontStyle, 0);
    ReadInt(ini, s, "cut_top", &d->HellFontCutTop, 0);
}

void SaveHellFont(CIniFile& ini, int channel, const t_DigM_Settings& d)
{
    const std::string section = Section("HELL_FONT", channel);
    const char* s = section.c_str();
    CFG_WriteString(ini, s, "name", d.HellFontName);
    CFG_WriteInteger(ini, s, "height", d.HellFontHeight);
    CFG_WriteInteger(ini, s, "style", d.HellFontStyle);
    CFG_WriteInteger(ini, s, "cut_top", d.HellFontCutTop);
}

}  // namespace

void CFG_SetDigimodeDefaults()
{
    t_DigM_Settings& first = DigiModeSettings[0];
    first.Active = 0;
    first.DemodSource1 = 1;    // L1, the left input
    first.ComplexInput = 0;
    first.ModulatorDest1 = 3;  // L5, the left output
    first.ModulatorDest2 = 0;
    first.ScopeHorzOpt = DIGIM_SCOPE_HORZ_SLOW_FADE;
    for (int ch = 1; ch < CFG_NUM_DIGIMODE_CHANNELS; ++ch) DigiModeSettings[ch] = first;
}

void CFG_LoadDigimodeSections(const CIniFile& ini)
{
    for (int ch = 0; ch < CFG_NUM_DIGIMODE_CHANNELS; ++ch) {
        t_DigM_Settings* d = &DigiModeSettings[ch];
        LoadDigimode(ini, ch, d);
        LoadModes(ini, ch, d);
        LoadFrequencies(ini, ch, d);
        LoadModulation(ini, ch, d);
        LoadDetector(ini, ch, d);
        LoadSerialDecoder(ini, ch, d);
        LoadCharDisplay(ini, ch, d);
        LoadSwitching(ini, ch, d);
        LoadModeDll(ini, ch, d);
        LoadHellFont(ini, ch, d);
    }
}

void CFG_SaveDigimodeSections(CIniFile& ini)
{
    for (int ch = 0; ch < CFG_NUM_DIGIMODE_CHANNELS; ++ch) {
        const t_DigM_Settings& d = DigiModeSettings[ch];
        SaveDigimode(ini, ch, d);
        SaveModes(ini, ch, d);
        SaveFrequencies(ini, ch, d);
        SaveModulation(ini, ch, d);
        SaveDetector(ini, ch, d);
        SaveSerialDecoder(ini, ch, d);
        SaveCharDisplay(ini, ch, d);
        SaveSwitching(ini, ch, d);
        SaveModeDll(ini, ch, d);
        SaveHellFont(ini, ch, d);
    }
}
