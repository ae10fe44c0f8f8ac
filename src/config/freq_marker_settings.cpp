// Defaults of the frequency markers and the reference spectrum, and their sections
// [FREQ_MARKERS] and [SPECTRUM_REF].
#include "config/freq_marker_settings.h"

#include <cmath>
#include <cstring>
#include <string>

#include "config/data_folders.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"

T_FreqMarkerState FreqMarkerState[CFG_NUM_FREQ_MARKERS]{};

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr int32_t kDefaultMarkerColors[CFG_NUM_FREQ_MARKERS] = {
    255,      65280,    16711680, 65535,    16711935, 16776960, 32767,    8388352,
    16711807, 8388607,  16744447, 16777087, 16744447, 8388607,  16777087, 8355711,
    4161535,  8339455,  6291455,  16736255, 16777055, 6288895,  6291295,  16736095,
    255,      65280,    16744319, 16711935, 65535,    4145151,  4194111,  4161407,
    16728063, 4194303,  8355839,  8388479,  12550015, 16744447, 8388607,  13619199,
};

constexpr int32_t kDefaultReferenceColor = 16744319;  // light blue

// "#1" .. "#40": the name of a marker whose key is missing.
constexpr auto kMarkerNumbers = NumberedNames<CFG_NUM_FREQ_MARKERS, 4>("#", 1);

const T_FreqMarker& MarkerOf(const T_CFG_SettingRow& row)
{
    return UConfig.FreqMarkers.Marker[row.Index];
}

// A marker not in use keeps only its empty name: a missing name reads back as "#n", which
// would bring every cleared marker back into view after the next start.
bool MarkerInUse(const T_CFG_SettingRow& row)
{
    return MarkerOf(row).Name[0] != '\0';
}

// The texts that are empty need no key.
bool MarkerTextGiven(const T_CFG_SettingRow& row)
{
    return MarkerInUse(row) && static_cast<const char*>(row.Field)[0] != '\0';
}

// Only a marker without an expression has a value of its own to keep.
bool MarkerValueKept(const T_CFG_SettingRow& row)
{
    return MarkerInUse(row) && MarkerOf(row).GetFunc[0] == '\0' &&
           FreqMarkerState[row.Index].CurrValue != 0.0;
}

// Older files kept a marker's value in its info text; that text (as its own row reads it)
// stands in for a missing value.
void LoadMarkerValue(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const T_FreqMarker& m = MarkerOf(row);
    char info[sizeof m.InfoStr];
    cfg_io::CopyText(info, sizeof info,
                     CFG_ReadString(ini, s, CFG_KeyName(T_CFG_Key("InfoStr", row.Index)).c_str(),
                                    m.InfoStr));
    const std::string value = CFG_ReadString(ini, s, CFG_KeyName(row.Key).c_str(), info);
    T_FreqMarkerState& state = FreqMarkerState[row.Index];
    const double number = CFG_StrToFloatDef(value.c_str(), 0.0);
    state.CurrValue = state.NewValue =
        std::isnan(number) ? 0.0 : CFG_ClampNumber(row.Range, number);
    state.Valid = 1;
}

constexpr auto MarkerRows(T_FreqMarker& m, int i)
{
    const bool decoder = i == 0;  // marker 0 follows the digimode decoder
    return Rows(Text(Key("Name", i), m.Name)
                    .ReadDefault(kMarkerNumbers[i].Text).Default(decoder ? "decoder" : ""),
                Text(Key("Type", i), m.Type).ReadDefault("").SavedWhen(MarkerInUse, false).At(i),
                Int(Key("Color", i), m.Color).Limits(kAnyInteger)
                    .ReadDefault(kDefaultMarkerColors[i]).Default(kDefaultMarkerColors[i])
                    .SavedWhen(MarkerInUse, false).At(i),
                Int(Key("FreqIncludesVFO", i), m.FreqIncludesVFO).Limits(kAnyInteger)
                    .ReadDefault(0).SavedWhen(MarkerInUse, false).At(i),
                Text(Key("SetProc", i), m.SetProc)
                    .Default(decoder ? "digimode.decoder.afc.freq=x" : "")
                    .SavedWhen(MarkerTextGiven, false).At(i),
                Text(Key("GetFunc", i), m.GetFunc)
                    .Default(decoder ? "digimode.decoder.afc.freq" : "")
                    .SavedWhen(MarkerTextGiven, false).At(i),
                Double(Key("CurrValue", i), FreqMarkerState[i].CurrValue).Limits(kAnyNumber)
                    .LoadWith(LoadMarkerValue).SavedWhen(MarkerValueKept, false).At(i),
                Text(Key("InfoStr", i), m.InfoStr).SavedWhen(MarkerTextGiven, false).At(i));
}

constexpr auto MarkersRows(T_FreqMarkersConfig& f)
{
    return Join(Rows(Int("Hidden", f.Hidden).Limits(kAnyInteger).ReadDefault(0).Default(1),
                     Int("ShowInScreenshot", f.ShowInScreenshot).Limits(kAnyInteger).ReadDefault(0)
                         .Default(0)),
                Repeat<CFG_NUM_FREQ_MARKERS>([&f](int i) { return MarkerRows(f.Marker[i], i); }));
}

// The field has room for 259 characters, but a file name keeps at most 255.
constexpr auto ReferenceRows(T_SpectrumRefConfig& r)
{
    return Rows(FileName<255>("FileName", r.FileName).SaveWith(CFG_SaveDataFileName)
                    .Script("SpectRefFile"),
                Int("Color", r.Color).Limits(kAnyInteger).Default(kDefaultReferenceColor)
                    .Script("SpectRefColor"),
                Int("Visible", r.Visible).Limits(kAnyInteger).Default(0).Script("SpectRefEnable"),
                Int("Subtract", r.Subtract).Limits(kAnyInteger).Default(0).Script("SpectRefSubtr"));
}

constexpr auto kMarkersRows = MarkersRows(UConfig.FreqMarkers);
constexpr auto kReferenceRows = ReferenceRows(UConfig.SpectrumRef);

constexpr T_CFG_Section kSections[] = {
    {"FREQ_MARKERS", -1, kMarkersRows},
    {"SPECTRUM_REF", -1, kReferenceRows},
};

}  // namespace

int32_t CFG_DefaultFreqMarkerColor(int index)
{
    if (index < 0 || index >= CFG_NUM_FREQ_MARKERS) return kDefaultMarkerColors[0];
    return kDefaultMarkerColors[index];
}

void CFG_SetFreqMarkerDefaults(T_FreqMarkersConfig* markers)
{
    std::memset(markers, 0, sizeof *markers);
    CFG_SetRowDefaults(MarkersRows(*markers));
}

void CFG_SetSpectrumRefDefaults(T_SpectrumRefConfig* reference)
{
    T_SpectrumRefConfig& r = *reference;
    std::memset(&r, 0, sizeof r);
    CFG_SetRowDefaults(ReferenceRows(r));
    char path[256];  // a file name keeps at most 255 characters
    cfg_io::CopyText(path, sizeof path, CFG_GetDataSubfolder("") + "spectrum.ref");
    cfg_io::CopyText(r.FileName, sizeof r.FileName, path);
}

T_CFG_SectionList CFG_FreqMarkerSections()
{
    return kSections;
}
