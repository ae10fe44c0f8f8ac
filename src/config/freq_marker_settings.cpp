// Defaults of the frequency markers and the reference spectrum, and their sections
// [FREQ_MARKERS] and [SPECTRUM_REF].
#include "config/freq_marker_settings.h"

#include <cstring>
#include <string>

#include "config/config_store.h"
#include "config/data_folders.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/user_config.h"

T_FreqMarkerState FreqMarkerState[CFG_NUM_FREQ_MARKERS]{};

namespace {

using cfg_io::CopyText;
using cfg_io::ReadInt;
using cfg_io::ReadText;

constexpr const char* kMarkerSection = "FREQ_MARKERS";
constexpr const char* kReferenceSection = "SPECTRUM_REF";

constexpr int32_t kDefaultMarkerColors[CFG_NUM_FREQ_MARKERS] = {
    255,      65280,    16711680, 65535,    16711935, 16776960, 32767,    8388352,
    16711807, 8388607,  16744447, 16777087, 16744447, 8388607,  16777087, 8355711,
    4161535,  8339455,  6291455,  16736255, 16777055, 6288895,  6291295,  16736095,
    255,      65280,    16744319, 16711935, 65535,    4145151,  4194111,  4161407,
    16728063, 4194303,  8355839,  8388479,  12550015, 16744447, 8388607,  13619199,
};

constexpr int32_t kDefaultReferenceColor = 16744319;  // light blue

std::string Key(const char* key, int index)
{
    return CFG_IndexedKeyName(key, index);
}

void LoadMarker(const CIniFile& ini, int i)
{
    const char* s = kMarkerSection;
    T_FreqMarker& m = UConfig.FreqMarkers.Marker[i];
    const std::string defaultName = "#" + std::to_string(i + 1);
    ReadText(ini, s, Key("Name", i).c_str(), m.Name, sizeof m.Name, defaultName.c_str());
    ReadText(ini, s, Key("Type", i).c_str(), m.Type, sizeof m.Type, "");
    ReadInt(ini, s, Key("Color", i).c_str(), &m.Color, kDefaultMarkerColors[i]);
    ReadInt(ini, s, Key("FreqIncludesVFO", i).c_str(), &m.FreqIncludesVFO, 0);
    ReadText(ini, s, Key("SetProc", i).c_str(), m.SetProc, sizeof m.SetProc);
    ReadText(ini, s, Key("GetFunc", i).c_str(), m.GetFunc, sizeof m.GetFunc);
    ReadText(ini, s, Key("InfoStr", i).c_str(), m.InfoStr, sizeof m.InfoStr);

    // Older files kept a marker's value in its info text; that text stands in for a missing
    // value.
    const std::string value = CFG_ReadString(ini, s, Key("CurrValue", i).c_str(), m.InfoStr);
    T_FreqMarkerState& state = FreqMarkerState[i];
    state.CurrValue = state.NewValue = CFG_StrToFloatDef(value.c_str(), 0.0);
    state.Valid = 1;
}

void SaveMarker(CIniFile& ini, int i)
{
    const char* s = kMarkerSection;
    const T_FreqMarker& m = UConfig.FreqMarkers.Marker[i];
    // A marker not in use keeps only its empty name: a missing name reads back as "#n",
    // which would bring every cleared marker back into view after the next start.
    CFG_WriteString(ini, s, Key("Name", i).c_str(), m.Name);
    if (m.Name[0] == '\0') return;
    CFG_WriteString(ini, s, Key("Type", i).c_str(), m.Type);
    CFG_WriteInteger(ini, s, Key("Color", i).c_str(), m.Color);
    CFG_WriteInteger(ini, s, Key("FreqIncludesVFO", i).c_str(), m.FreqIncludesVFO);
    if (m.SetProc[0] != '\0') CFG_WriteString(ini, s, Key("SetProc", i).c_str(), m.SetProc);
    if (m.GetFunc[0] != '\0') {
        CFG_WriteString(ini, s, Key("GetFunc", i).c_str(), m.GetFunc);
    } else if (FreqMarkerState[i].CurrValue != 0.0) {
        // Only a marker without an expression has a value of its own to keep.
        CFG_WriteDouble(ini, s, Key("CurrValue", i).c_str(), FreqMarkerState[i].CurrValue);
    }
    if (m.InfoStr[0] != '\0') CFG_WriteString(ini, s, Key("InfoStr", i).c_str(), m.InfoStr);
}

void LoadReference(const CIniFile& ini)
{
    const char* s = kReferenceSection;
    T_SpectrumRefConfig& r = UConfig.SpectrumRef;
    // The field has room for 259 characters, but a file name keeps at most 255.
    char name[256];
    CopyText(name, sizeof name, r.FileName);
    cfg_paths::ReadFileName(ini, s, "FileName", name, sizeof name);
    CopyText(r.FileName, sizeof r.FileName, name);
    ReadInt(ini, s, "Color", &r.Color);
    ReadInt(ini, s, "Visible", &r.Visible);
    ReadInt(ini, s, "Subtract", &r.Subtract);
}

void SaveReference(CIniFile& ini)
{
    const char* s = kReferenceSection;
    const T_SpectrumRefConfig& r = UConfig.SpectrumRef;
    CFG_WriteString(ini, s, "FileName", r.FileName);
    CFG_WriteInteger(ini, s, "Color", r.Color);
    CFG_WriteInteger(ini, s, "Visible", r.Visible);
    CFG_WriteInteger(ini, s, "Subtract", r.Subtract);
}

}  // namespace

int32_t CFG_DefaultFreqMarkerColor(int index)
{
    if (index < 0 || index >= CFG_NUM_FREQ_MARKERS) return kDefaultMarkerColors[0];
    return kDefaultMarkerColors[index];
}

void CFG_SetFreqMarkerDefaults(T_FreqMarkersConfig* markers)
{
    T_FreqMarkersConfig& f = *markers;
    std::memset(&f, 0, sizeof f);
    f.Hidden = 1;
    f.ShowInScreenshot = 0;
    for (int i = 0; i < CFG_NUM_FREQ_MARKERS; ++i) f.Marker[i].Color = kDefaultMarkerColors[i];
    T_FreqMarker& decoder = f.Marker[0];
    CopyText(decoder.Name, sizeof decoder.Name, "decoder");
    CopyText(decoder.SetProc, sizeof decoder.SetProc, "digimode.decoder.afc.freq=x");
    CopyText(decoder.GetFunc, sizeof decoder.GetFunc, "digimode.decoder.afc.freq");
}

void CFG_SetSpectrumRefDefaults(T_SpectrumRefConfig* reference)
{
    T_SpectrumRefConfig& r = *reference;
    std::memset(&r, 0, sizeof r);
    char path[256];  // a file name keeps at most 255 characters
    CopyText(path, sizeof path, CFG_GetDataSubfolder("") + "spectrum.ref");
    CopyText(r.FileName, sizeof r.FileName, path);
    r.Visible = 0;
    r.Subtract = 0;
    r.Color = kDefaultReferenceColor;
}

void CFG_LoadFreqMarkerSections(const CIniFile& ini)
{
    T_FreqMarkersConfig& f = UConfig.FreqMarkers;
    ReadInt(ini, kMarkerSection, "Hidden", &f.Hidden, 0);
    ReadInt(ini, kMarkerSection, "ShowInScreenshot", &f.ShowInScreenshot, 0);
    for (int i = 0; i < CFG_NUM_FREQ_MARKERS; ++i) LoadMarker(ini, i);
    LoadReference(ini);
}

void CFG_SaveFreqMarkerSections(CIniFile& ini)
{
    const T_FreqMarkersConfig& f = UConfig.FreqMarkers;
    CFG_WriteInteger(ini, kMarkerSection, "Hidden", f.Hidden);
    CFG_WriteInteger(ini, kMarkerSection, "ShowInScreenshot", f.ShowInScreenshot);
    for (int i = 0; i < CFG_NUM_FREQ_MARKERS; ++i) SaveMarker(ini, i);
    SaveReference(ini);
}
