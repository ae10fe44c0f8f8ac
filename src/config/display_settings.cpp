// Defaults of the display settings and their part of the user file: [DISPLAY] and [DISPLAY2]
// with the main window's cursor settings.
#include "config/display_settings.h"

#include <cstring>
#include <string>

#include "config/config_store.h"
#include "config/data_folders.h"
#include "config/general_settings.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/user_config.h"

namespace {

using cfg_io::CopyText;
using cfg_io::ReadDouble;
using cfg_io::ReadInt;
using cfg_io::ReadText;

constexpr int32_t kDefaultPenColors[CFG_NUM_SPECTRUM_PENS] = {
    65535,     // yellow
    16744319,  // light blue
    65280,     // green
    8388608,   // navy
    255,       // red
    4227327,   // orange
    8388863,   // pink
    16744703,  // violet
};

// The section is zeroed already; this sets the fields that are not 0.
void SetSectionDefaults(T_DisplayChannelConfig* section, int index, const char* palette)
{
    section->AmplMin = -120.0;
    section->AmplMax = 0.0;
    switch (index) {
        case 0:
            section->FreqMin = 0.0;
            section->FreqMax = 5000.0;
            break;
        case 1:
            section->FreqMin = 600.0;
            section->FreqMax = 800.0;
            break;
        case 2:  // also the correlogram's lag range (seconds) and amplitude range
            section->FreqMin = -0.1;
            section->FreqMax = 0.1;
            section->AmplMin = -1.0;
            section->AmplMax = 10.0;
            break;
        default:
            break;
    }
    CopyText(section->WaterColorPalette, sizeof section->WaterColorPalette, palette);
    section->VisualAGCRef = -100.0;
    section->ColorPalContrast = 100;
    section->ColorPalBrightness = 128;
    section->ColorPalSaturation = 128;
}

// Text fields of the display that the files keep shorter than the field.
constexpr int32_t kFontNameSize = 41;   // at most 40 characters
constexpr int32_t kTimeTextSize = 81;   // at most 80 characters
constexpr size_t kMaxPaletteLength = sizeof(T_DisplayChannelConfig::WaterColorPalette) - 1;

const char* DisplaySection(int d)
{
    return d == 0 ? "DISPLAY" : "DISPLAY2";
}

// "WaterColorPalette" for section 0, "WaterColorPalette2" for section 1, ...
std::string SectionKey(const char* key, int section)
{
    return CFG_ChannelKeyName(key, section);
}

// A palette name as the file gets it: '/' separators and, when the user wants relative
// paths, relative to the data-files directory. A relative form too long to load back whole
// would name another file; the full name is written then.
std::string PaletteNameForFile(const char* stored)
{
    const std::string name = cfg_paths::WithForwardSlashes(stored);
    if (UConfig.UseRelativePaths == 0) return name;
    const std::string relative = CFG_GetDataFilePath(name);
    return relative.size() <= kMaxPaletteLength ? relative : name;
}

void LoadCursors(const CIniFile& ini)
{
    // The cursors belong to the main window: only the first display's section holds them.
    const char* s = "DISPLAY";
    ReadInt(ini, s, "ReadCursorMode", &UConfig.ReadCursorMode);
    ReadInt(ini, s, "ReadCursorOpts", &UConfig.ReadCursorOpts);
    ReadInt(ini, s, "PeakDetCursor", &UConfig.PeakDetCursor);
    ReadText(ini, s, "UserCursorExpr1", UConfig.UserCursorExpr1, sizeof UConfig.UserCursorExpr1);
}

void SaveCursors(CIniFile& ini, const char* s)
{
    CFG_WriteInteger(ini, s, "ReadCursorMode", UConfig.ReadCursorMode);
    CFG_WriteInteger(ini, s, "ReadCursorOpts", UConfig.ReadCursorOpts);
    CFG_WriteInteger(ini, s, "PeakDetCursor", UConfig.PeakDetCursor);
    CFG_WriteString(ini, s, "UserCursorExpr1", UConfig.UserCursorExpr1);
}

// The frequency and amplitude ranges of sections 0 and 1.
void LoadRanges(const CIniFile& ini, const char* s, T_DisplayConfig* d)
{
    T_DisplayChannelConfig& s0 = d->Section[0];
    T_DisplayChannelConfig& s1 = d->Section[1];
    ReadInt(ini, s, "SpectrumSource", &s0.SpectrumSource, 0);
    ReadDouble(ini, s, "FreqMin", &s0.FreqMin);
    ReadDouble(ini, s, "FreqMax", &s0.FreqMax);
    ReadInt(ini, s, "SpectrumSource2", &s1.SpectrumSource, 0);
    ReadDouble(ini, s, "FreqMin2", &s1.FreqMin);
    ReadDouble(ini, s, "FreqMax2", &s1.FreqMax);
    ReadDouble(ini, s, "FreqOffset", &d->FreqOffset);
    ReadInt(ini, s, "EditFWithoutOffset", &d->EditFWithoutOffset);
    ReadDouble(ini, s, "AmplMin", &s0.AmplMin);
    ReadDouble(ini, s, "AmplMax", &s0.AmplMax);
    ReadDouble(ini, s, "AmplMin2", &s1.AmplMin);
    ReadDouble(ini, s, "AmplMax2", &s1.AmplMax);
}

void SaveRanges(CIniFile& ini, const char* s, const T_DisplayConfig& d)
{
    const T_DisplayChannelConfig& s0 = d.Section[0];
    const T_DisplayChannelConfig& s1 = d.Section[1];
    CFG_WriteInteger(ini, s, "SpectrumSource", s0.SpectrumSource);
    CFG_WriteDouble(ini, s, "FreqMin", s0.FreqMin);
    CFG_WriteDouble(ini, s, "FreqMax", s0.FreqMax);
    CFG_WriteInteger(ini, s, "SpectrumSource2", s1.SpectrumSource);
    CFG_WriteDouble(ini, s, "FreqMin2", s1.FreqMin);
    CFG_WriteDouble(ini, s, "FreqMax2", s1.FreqMax);
    CFG_WriteDouble(ini, s, "FreqOffset", d.FreqOffset);
    CFG_WriteInteger(ini, s, "EditFWithoutOffset", d.EditFWithoutOffset);
    CFG_WriteDouble(ini, s, "AmplMin", s0.AmplMin);
    CFG_WriteDouble(ini, s, "AmplMax", s0.AmplMax);
    CFG_WriteDouble(ini, s, "AmplMin2", s1.AmplMin);
    CFG_WriteDouble(ini, s, "AmplMax2", s1.AmplMax);
    // Older readers take the correlogram's amplitude range from these keys.
    CFG_WriteDouble(ini, s, "CorrelAmplMin", d.Section[2].AmplMin);
    CFG_WriteDouble(ini, s, "CorrelAmplMax", d.Section[2].AmplMax);
}

// Layout: orientation, graph area, drawing options, sections, correlogram, amplitude bar.
void LoadLayout(const CIniFile& ini, const char* s, T_DisplayConfig* d)
{
    ReadInt(ini, s, "SpectrumActive", &d->SpectrumActive);
    ReadInt(ini, s, "SpectrumOrient", &d->SpectrumOrient);
    ReadInt(ini, s, "SpecGraphArea", &d->SpecGraphArea, 100);
    ReadInt(ini, s, "DrawingOptions", &d->DrawingOptions);
    ReadInt(ini, s, "LongTermAvrgOptions", &d->LongTermAvrgOptions);
    ReadInt(ini, s, "OnePixelPerBin1", &d->Section[0].OnePixelPerBin);
    ReadInt(ini, s, "OnePixelPerBin2", &d->Section[1].OnePixelPerBin);
    ReadInt(ini, s, "LogFreqScale", &d->LogFreqScale);
    ReadInt(ini, s, "WaterStripPixels", &d->WaterStripPixels);
    ReadInt(ini, s, "SplitFreqScale", &d->SplitFreqScale);
    for (int i = 0; i < 4; ++i) {
        ReadInt(ini, s, SectionKey("SplitFreqPercent", i).c_str(), &d->SplitFreqPercent[i]);
    }
    ReadInt(ini, s, "CorrelogramVisible", &d->CorrelogramVisible);
    ReadInt(ini, s, "CorrelogramOptions", &d->CorrelogramOptions);
    ReadDouble(ini, s, "CorrelFmin", &d->CorrelFmin);
    ReadDouble(ini, s, "CorrelFmax", &d->CorrelFmax);
    ReadInt(ini, s, "CorrelogramWidthPercent", &d->CorrelogramWidthPercent);
    T_DisplayChannelConfig& correlogram = d->Section[2];  // carries the lag and amplitude range
    ReadDouble(ini, s, "CorrelatorLagMin", &correlogram.FreqMin);
    ReadDouble(ini, s, "CorrelatorLagMax", &correlogram.FreqMax);
    ReadDouble(ini, s, "CorrelatorAmplMin", &correlogram.AmplMin);
    ReadDouble(ini, s, "CorrelatorAmplMax", &correlogram.AmplMax);
    ReadInt(ini, s, "AmplitudeBar", &d->AmplitudeBar);
    ReadInt(ini, s, "AmplitudeBarOpts", &d->AmplitudeBarOpts);
    ReadInt(ini, s, "AmplitudeBarSize", &d->AmplitudeBarSize);
    ReadDouble(ini, s, "AmplitudeBarRange", &d->AmplitudeBarRange);
    ReadInt(ini, s, "AmplBarShowChannelsFromWatchWindow", &d->AmplBarShowChannelsFromWatchWindow,
            0);
    ReadInt(ini, s, "SpectrumMirror", &d->SpectrumMirror);
}

void SaveLayout(CIniFile& ini, const char* s, const T_DisplayConfig& d)
{
    CFG_WriteInteger(ini, s, "SpectrumActive", d.SpectrumActive);
    CFG_WriteInteger(ini, s, "SpectrumOrient", d.SpectrumOrient);
    CFG_WriteInteger(ini, s, "SpecGraphArea", d.SpecGraphArea);
    CFG_WriteInteger(ini, s, "DrawingOptions", d.DrawingOptions);
    CFG_WriteInteger(ini, s, "LongTermAvrgOptions", d.LongTermAvrgOptions);
    CFG_WriteInteger(ini, s, "OnePixelPerBin1", d.Section[0].OnePixelPerBin);
    CFG_WriteInteger(ini, s, "OnePixelPerBin2", d.Section[1].OnePixelPerBin);
    CFG_WriteInteger(ini, s, "LogFreqScale", d.LogFreqScale);
    CFG_WriteInteger(ini, s, "WaterStripPixels", d.WaterStripPixels);
    CFG_WriteInteger(ini, s, "SplitFreqScale", d.SplitFreqScale);
    for (int i = 0; i < 4; ++i) {
        CFG_WriteInteger(ini, s, SectionKey("SplitFreqPercent", i).c_str(), d.SplitFreqPercent[i]);
    }
    CFG_WriteInteger(ini, s, "CorrelogramVisible", d.CorrelogramVisible);
    CFG_WriteInteger(ini, s, "CorrelogramOptions", d.CorrelogramOptions);
    CFG_WriteDouble(ini, s, "CorrelFmin", d.CorrelFmin);
    CFG_WriteDouble(ini, s, "CorrelFmax", d.CorrelFmax);
    CFG_WriteInteger(ini, s, "CorrelogramWidthPercent", d.CorrelogramWidthPercent);
    const T_DisplayChannelConfig& correlogram = d.Section[2];
    CFG_WriteDouble(ini, s, "CorrelatorLagMin", correlogram.FreqMin);
    CFG_WriteDouble(ini, s, "CorrelatorLagMax", correlogram.FreqMax);
    CFG_WriteDouble(ini, s, "CorrelatorAmplMin", correlogram.AmplMin);
    CFG_WriteDouble(ini, s, "CorrelatorAmplMax", correlogram.AmplMax);
    CFG_WriteInteger(ini, s, "AmplitudeBar", d.AmplitudeBar);
    CFG_WriteInteger(ini, s, "AmplitudeBarOpts", d.AmplitudeBarOpts);
    CFG_WriteInteger(ini, s, "AmplitudeBarSize", d.AmplitudeBarSize);
    CFG_WriteDouble(ini, s, "AmplitudeBarRange", d.AmplitudeBarRange);
    CFG_WriteInteger(ini, s, "AmplBarShowChannelsFromWatchWindow",
                     d.AmplBarShowChannelsFromWatchWindow);
    CFG_WriteInteger(ini, s, "SpectrumMirror", d.SpectrumMirror);
}

// Fonts, scales, style, scrolling switches, grids and the three-dimensional display.
void LoadStyle(const CIniFile& ini, const char* s, T_DisplayConfig* d)
{
    ReadText(ini, s, "WaterLabelFontName", d->WaterLabelFontName, kFontNameSize);
    ReadInt(ini, s, "WaterLabelFontSize", &d->WaterLabelFontSize, 8);
    ReadText(ini, s, "ScaleFontName", d->ScaleFontName, kFontNameSize);
    ReadInt(ini, s, "ScaleFontSize", &d->ScaleFontSize, 8);
    ReadText(ini, s, "SpectrumGridFontName", d->SpectrumGridFontName, kFontNameSize);
    ReadInt(ini, s, "SpectrumGridFontSize", &d->SpectrumGridFontSize, 8);
    ReadInt(ini, s, "SpectrumGridFontStyle", &d->SpectrumGridFontStyle, 0);
    ReadInt(ini, s, "FreqScaleOptions", &d->FreqScaleOptions);
    ReadInt(ini, s, "FreqScaleFixedSize", &d->FreqScaleFixedSize, 0);
    ReadInt(ini, s, "SpectrumStyleNPos", &d->SpectrumStyleNPos);
    ReadInt(ini, s, "SpectrumMathOptions", &d->SpectrumMathOptions);
    ReadInt(ini, s, "SpecialDisplayMode", &d->SpecialDisplayMode);
    ReadInt(ini, s, "ReassignmentFlags", &d->ReassignmentFlags, 0);
    ReadInt(ini, s, "WaterLineWidth", &d->WaterLineWidth);
    ReadInt(ini, s, "WaterScrollEnabled", &d->WaterScrollEnabled);
    ReadInt(ini, s, "AutoScrollSpeed", &d->AutoScrollSpeed);
    ReadInt(ini, s, "AutoScrollOverlap", &d->AutoScrollOverlap);
    ReadInt(ini, s, "SmoothScroll", &d->SmoothScroll);
    ReadInt(ini, s, "AmplitudeGrid", &d->AmplitudeGrid);
    ReadInt(ini, s, "FrequencyGrid", &d->FrequencyGrid);
    ReadInt(ini, s, "FreqGridStyle", &d->FreqGridStyle);
    ReadInt(ini, s, "TDDisplayOptions", &d->TDDisplayOptions);
    ReadText(ini, s, "TDFontName", d->TDFontName, kFontNameSize);
    ReadInt(ini, s, "TDFontSize", &d->TDFontSize, 9);
}

void SaveStyle(CIniFile& ini, const char* s, const T_DisplayConfig& d)
{
    CFG_WriteString(ini, s, "WaterLabelFontName", d.WaterLabelFontName);
    CFG_WriteInteger(ini, s, "WaterLabelFontSize", d.WaterLabelFontSize);
    CFG_WriteString(ini, s, "ScaleFontName", d.ScaleFontName);
    CFG_WriteInteger(ini, s, "ScaleFontSize", d.ScaleFontSize);
    CFG_WriteString(ini, s, "SpectrumGridFontName", d.SpectrumGridFontName);
    CFG_WriteInteger(ini, s, "SpectrumGridFontSize", d.SpectrumGridFontSize);
    CFG_WriteInteger(ini, s, "SpectrumGridFontStyle", d.SpectrumGridFontStyle);
    CFG_WriteInteger(ini, s, "FreqScaleOptions", d.FreqScaleOptions);
    CFG_WriteInteger(ini, s, "FreqScaleFixedSize", d.FreqScaleFixedSize);
    CFG_WriteInteger(ini, s, "SpectrumStyleNPos", d.SpectrumStyleNPos);
    CFG_WriteInteger(ini, s, "SpectrumMathOptions", d.SpectrumMathOptions);
    CFG_WriteInteger(ini, s, "SpecialDisplayMode", d.SpecialDisplayMode);
    CFG_WriteInteger(ini, s, "ReassignmentFlags", d.ReassignmentFlags);
    CFG_WriteInteger(ini, s, "WaterLineWidth", d.WaterLineWidth);
    CFG_WriteInteger(ini, s, "WaterScrollEnabled", d.WaterScrollEnabled);
    CFG_WriteInteger(ini, s, "AutoScrollSpeed", d.AutoScrollSpeed);
    CFG_WriteInteger(ini, s, "AutoScrollOverlap", d.AutoScrollOverlap);
    CFG_WriteInteger(ini, s, "SmoothScroll", d.SmoothScroll);
    CFG_WriteInteger(ini, s, "AmplitudeGrid", d.AmplitudeGrid);
    CFG_WriteInteger(ini, s, "FrequencyGrid", d.FrequencyGrid);
    CFG_WriteInteger(ini, s, "FreqGridStyle", d.FreqGridStyle);
    CFG_WriteInteger(ini, s, "TDDisplayOptions", d.TDDisplayOptions);
    CFG_WriteString(ini, s, "TDFontName", d.TDFontName);
    CFG_WriteInteger(ini, s, "TDFontSize", d.TDFontSize);
}

void LoadColours(const CIniFile& ini, const char* s, T_DisplayConfig* d)
{
    ReadInt(ini, s, "SpectrumBgColor", &d->SpectrumBgColor);
    ReadInt(ini, s, "SpectrumGridColor", &d->SpectrumGridColor);
    for (int i = 0; i < CFG_NUM_SPECTRUM_PENS; ++i) {
        ReadInt(ini, s, CFG_IndexedKeyName("SpectrumPenColor", i).c_str(), &d->SpectrumPenColor[i]);
    }
    ReadInt(ini, s, "FreqscaleBgColor", &d->FreqscaleBgColor);
    ReadInt(ini, s, "FreqscaleFgColor", &d->FreqscaleFgColor);
    ReadInt(ini, s, "StationFreqColor", &d->StationFreqColor);
    ReadInt(ini, s, "AmplBarBgColor", &d->AmplBarBgColor);
    ReadInt(ini, s, "WaterBadColor", &d->WaterBadColor);
    ReadInt(ini, s, "WaterGridColor", &d->WaterGridColor);
    ReadInt(ini, s, "WaterLabelTextColor", &d->WaterLabelTextColor);
    ReadInt(ini, s, "WaterLabelBkgndColor", &d->WaterLabelBkgndColor);
    ReadInt(ini, s, "WaterLabelTransparent", &d->WaterLabelTransparent);
    ReadInt(ini, s, "CursorTextColor", &d->CursorTextColor);
    ReadInt(ini, s, "CursorBkgndColor", &d->CursorBkgndColor);
}

void SaveColours(CIniFile& ini, const char* s, const T_DisplayConfig& d)
{
    CFG_WriteInteger(ini, s, "SpectrumBgColor", d.SpectrumBgColor);
    CFG_WriteInteger(ini, s, "SpectrumGridColor", d.SpectrumGridColor);
    for (int i = 0; i < CFG_NUM_SPECTRUM_PENS; ++i) {
        CFG_WriteInteger(ini, s, CFG_IndexedKeyName("SpectrumPenColor", i).c_str(),
                         d.SpectrumPenColor[i]);
    }
    CFG_WriteInteger(ini, s, "FreqscaleBgColor", d.FreqscaleBgColor);
    CFG_WriteInteger(ini, s, "FreqscaleFgColor", d.FreqscaleFgColor);
    CFG_WriteInteger(ini, s, "StationFreqColor", d.StationFreqColor);
    CFG_WriteInteger(ini, s, "AmplBarBgColor", d.AmplBarBgColor);
    CFG_WriteInteger(ini, s, "WaterBadColor", d.WaterBadColor);
    CFG_WriteInteger(ini, s, "WaterGridColor", d.WaterGridColor);
    CFG_WriteInteger(ini, s, "WaterLabelTextColor", d.WaterLabelTextColor);
    CFG_WriteInteger(ini, s, "WaterLabelBkgndColor", d.WaterLabelBkgndColor);
    CFG_WriteInteger(ini, s, "WaterLabelTransparent", d.WaterLabelTransparent);
    CFG_WriteInteger(ini, s, "CursorTextColor", d.CursorTextColor);
    CFG_WriteInteger(ini, s, "CursorBkgndColor", d.CursorBkgndColor);
}

// The waterfall's grids and time labels.
void LoadTimeGrid(const CIniFile& ini, const char* s, T_DisplayConfig* d)
{
    ReadInt(ini, s, "WaterFreqGrid", &d->WaterFreqGrid);
    ReadInt(ini, s, "WaterTimeGrid", &d->WaterTimeGrid);
    ReadInt(ini, s, "WaterTimeLabel", &d->WaterTimeLabel);
    ReadInt(ini, s, "TDTimeLabel", &d->TDTimeLabel);
    ReadText(ini, s, "UserTimeLabel", d->UserTimeLabel, kTimeTextSize);
    ReadDouble(ini, s, "TimeGridSeconds", &d->TimeGridSeconds);
    ReadText(ini, s, "TimeGridSource", d->TimeGridSource, kTimeTextSize);
    ReadInt(ini, s, "TimeGridStyle", &d->TimeGridStyle);
    ReadInt(ini, s, "ChnIndividualContrast", &d->ChnIndividualContrast);
}

void SaveTimeGrid(CIniFile& ini, const char* s, const T_DisplayConfig& d)
{
    CFG_WriteInteger(ini, s, "WaterFreqGrid", d.WaterFreqGrid);
    CFG_WriteInteger(ini, s, "WaterTimeGrid", d.WaterTimeGrid);
    CFG_WriteInteger(ini, s, "WaterTimeLabel", d.WaterTimeLabel);
    CFG_WriteInteger(ini, s, "TDTimeLabel", d.TDTimeLabel);
    CFG_WriteString(ini, s, "UserTimeLabel", d.UserTimeLabel);
    CFG_WriteDouble(ini, s, "TimeGridSeconds", d.TimeGridSeconds);
    CFG_WriteString(ini, s, "TimeGridSource", d.TimeGridSource);
    CFG_WriteInteger(ini, s, "TimeGridStyle", d.TimeGridStyle);
    CFG_WriteInteger(ini, s, "ChnIndividualContrast", d.ChnIndividualContrast);
}

// The six keys of every section: palette, visual AGC and the palette's adjustments.
void LoadSectionGroups(const CIniFile& ini, const char* s, T_DisplayConfig* d)
{
    for (int k = 0; k < CFG_NUM_DISPLAY_SECTIONS; ++k) {
        T_DisplayChannelConfig& c = d->Section[k];
        // Files written on Windows separate folders with '\'.
        cfg_paths::ReadFileName(ini, s, SectionKey("WaterColorPalette", k).c_str(),
                                c.WaterColorPalette, sizeof c.WaterColorPalette);
        ReadInt(ini, s, SectionKey("VisualAGCMode", k).c_str(), &c.VisualAGCMode);
        ReadDouble(ini, s, SectionKey("VisualAGCRef", k).c_str(), &c.VisualAGCRef, -100.0);
        ReadInt(ini, s, SectionKey("ColorPalContrast", k).c_str(), &c.ColorPalContrast);
        ReadInt(ini, s, SectionKey("ColorPalBrightness", k).c_str(), &c.ColorPalBrightness);
        ReadInt(ini, s, SectionKey("ColorPalSaturation", k).c_str(), &c.ColorPalSaturation);
    }
}

void SaveSectionGroups(CIniFile& ini, const char* s, const T_DisplayConfig& d)
{
    for (int k = 0; k < CFG_NUM_DISPLAY_SECTIONS; ++k) {
        const T_DisplayChannelConfig& c = d.Section[k];
        CFG_WriteString(ini, s, SectionKey("WaterColorPalette", k).c_str(),
                        PaletteNameForFile(c.WaterColorPalette).c_str());
        CFG_WriteInteger(ini, s, SectionKey("VisualAGCMode", k).c_str(), c.VisualAGCMode);
        CFG_WriteDouble(ini, s, SectionKey("VisualAGCRef", k).c_str(), c.VisualAGCRef);
        CFG_WriteInteger(ini, s, SectionKey("ColorPalContrast", k).c_str(), c.ColorPalContrast);
        CFG_WriteInteger(ini, s, SectionKey("ColorPalBrightness", k).c_str(),
                         c.ColorPalBrightness);
        CFG_WriteInteger(ini, s, SectionKey("ColorPalSaturation", k).c_str(),
                         c.ColorPalSaturation);
    }
}

void LoadScrolling(const CIniFile& ini, const char* s, T_DisplayConfig* d)
{
    // Older files gave the scroll interval in milliseconds; a newer key still decides.
    const int32_t scrollTime_ms = ini.ReadInteger(s, "WaterScrollTime", -1);
    if (scrollTime_ms > 0) d->WaterScrollInterval = scrollTime_ms * 0.001;
    ReadDouble(ini, s, "WaterScrollInterval", &d->WaterScrollInterval);
    ReadInt(ini, s, "WaterfallAveraging", &d->WaterfallAveraging);
    ReadDouble(ini, s, "PeakInterval", &d->PeakInterval);
    ReadDouble(ini, s, "LTAvrgHalfLife", &d->LTAvrgHalfLife);
}

void SaveScrolling(CIniFile& ini, const char* s, const T_DisplayConfig& d)
{
    CFG_WriteDouble(ini, s, "WaterScrollInterval", d.WaterScrollInterval);
    CFG_WriteInteger(ini, s, "WaterfallAveraging", d.WaterfallAveraging);
    CFG_WriteDouble(ini, s, "PeakInterval", d.PeakInterval);
    CFG_WriteDouble(ini, s, "LTAvrgHalfLife", d.LTAvrgHalfLife);
}

void LoadDisplay(const CIniFile& ini, int d)
{
    T_DisplayConfig& display = UConfig.Display[d];
    // The dB reference is kept with the analyser's output settings.
    ReadText(ini, CFG_ChannelKeyName("FFT_OUTPUT", d).c_str(), "UserDbOffset",
             display.UserDbOffset, 256);
    LoadCursors(ini);
    const char* s = DisplaySection(d);
    LoadRanges(ini, s, &display);
    LoadLayout(ini, s, &display);
    LoadStyle(ini, s, &display);
    LoadColours(ini, s, &display);
    LoadTimeGrid(ini, s, &display);
    LoadSectionGroups(ini, s, &display);
    LoadScrolling(ini, s, &display);
}

void SaveDisplay(CIniFile& ini, int d)
{
    // UserDbOffset is written with the analyser's [FFT_OUTPUT] section.
    const T_DisplayConfig& display = UConfig.Display[d];
    const char* s = DisplaySection(d);
    SaveCursors(ini, s);
    SaveRanges(ini, s, display);
    SaveLayout(ini, s, display);
    SaveStyle(ini, s, display);
    SaveColours(ini, s, display);
    SaveTimeGrid(ini, s, display);
    SaveSectionGroups(ini, s, display);
    SaveScrolling(ini, s, display);
}

// The remote spectrum (the transceiver's scope data in place of the own analysis) is switched
// both by display 0's section sources and by a bit of the rig-control flags; either one
// switches it on, so that it survives in the other place too.
void ReconcileRemoteSpectrum()
{
    T_DisplayChannelConfig* sections = UConfig.Display[0].Section;
    if (sections[0].SpectrumSource == 1 || sections[1].SpectrumSource == 1) {
        UConfig.RigControlFlags |= CFG_RIGCTRL_REMOTE_SPECTRUM;
    } else if ((UConfig.RigControlFlags & CFG_RIGCTRL_REMOTE_SPECTRUM) != 0) {
        sections[0].SpectrumSource = 1;
    }
}

}  // namespace

void CFG_SetDisplayDefaults(T_DisplayConfig* display, int displayIndex, const char* defaultPalette)
{
    T_DisplayConfig& d = *display;
    std::memset(&d, 0, sizeof d);  // padding included, so that equal settings compare equal
    d.EditFWithoutOffset = 0;
    CopyText(d.UserDbOffset, sizeof d.UserDbOffset, "0.0");
    d.FreqOffset = 0.0;
    d.SpectrumOrient = 0;
    d.SpecGraphArea = 100;
    d.DrawingOptions = 0;
    d.LogFreqScale = 0;
    d.SplitFreqScale = 0;
    d.SplitFreqPercent[0] = 50;
    d.WaterStripPixels = 100;
    d.CorrelogramVisible = 0;
    d.CorrelogramWidthPercent = 33;
    d.CorrelogramOptions = 0;
    d.AmplitudeBar = 0;
    d.AmplitudeBarOpts = 2;
    d.AmplitudeBarSize = 75;
    d.AmplitudeBarRange = 100.0;
    d.AmplBarShowChannelsFromWatchWindow = 0;
    d.SpectrumMirror = 0;
    d.SpectrumStyleNPos = CFG_STYLE_GRAPH_RIGHT;
    CopyText(d.WaterLabelFontName, sizeof d.WaterLabelFontName, "Arial");
    d.WaterLabelFontSize = 8;
    CopyText(d.ScaleFontName, sizeof d.ScaleFontName, "Courier New");
    d.ScaleFontSize = 8;
    CopyText(d.SpectrumGridFontName, sizeof d.SpectrumGridFontName, "Arial");
    d.SpectrumGridFontSize = 8;
    d.SpectrumGridFontStyle = 0;
    d.FreqScaleOptions = 257;
    d.FreqScaleFixedSize = 0;
    d.SpectrumMathOptions = 0;
    d.LongTermAvrgOptions = 0;
    d.LTAvrgHalfLife = 0.0;
    d.SpecialDisplayMode = 0;
    d.ReassignmentFlags = 0;
    d.AmplitudeGrid = 1;
    d.FrequencyGrid = 1;
    d.FreqGridStyle = 1;
    d.TDDisplayOptions = 1;
    CopyText(d.TDFontName, sizeof d.TDFontName, "Arial");
    d.TDFontSize = 9;
    d.SpectrumBgColor = 0;
    d.SpectrumGridColor = 8421504;  // grey
    for (int i = 0; i < CFG_NUM_SPECTRUM_PENS; ++i) d.SpectrumPenColor[i] = kDefaultPenColors[i];
    d.PenWidth = 0;
    d.FreqscaleBgColor = 16777215;  // white
    d.FreqscaleFgColor = 0;
    d.StationFreqColor = 16776960;  // cyan
    d.AmplBarBgColor = 16711680;    // blue
    d.WaterFreqGrid = 0;
    d.WaterBadColor = 4144959;  // dark grey
    d.WaterGridColor = 16777215;
    d.WaterLabelTextColor = 16777215;
    d.WaterLabelBkgndColor = 0;
    d.WaterLabelTransparent = 1;
    d.CursorTextColor = 8355839;  // light red
    d.CursorBkgndColor = 0;
    d.WaterTimeGrid = 3;
    d.WaterTimeLabel = CFG_TIME_LABEL_HH_MM_SS;
    d.TDTimeLabel = 1;
    CopyText(d.UserTimeLabel, sizeof d.UserTimeLabel, "YYYY-MM-DD hh:mm:ss");
    d.TimeGridStyle = 1;
    d.TimeGridSeconds = 60.0;
    d.TimeGridSource[0] = '\0';
    d.WaterScrollInterval = 0.3;
    d.PeakInterval = 5.0;
    d.WaterLineWidth = 1;
    d.WaterScrollEnabled = 1;
    d.AutoScrollSpeed = 1;
    d.AutoScrollOverlap = 2;
    d.SmoothScroll = 1;
    d.WaterfallAveraging = 1;
    d.SpectrumActive = displayIndex == 0 ? 1 : 0;
    d.ChnIndividualContrast = 0;
    for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        SetSectionDefaults(&d.Section[s], s, defaultPalette != nullptr ? defaultPalette : "");
    }
}

void CFG_LoadDisplaySections(const CIniFile& ini)
{
    for (int d = 0; d < CFG_NUM_DISPLAYS; ++d) LoadDisplay(ini, d);
    ReconcileRemoteSpectrum();
}

void CFG_SaveDisplaySections(CIniFile& ini)
{
    for (int d = 0; d < CFG_NUM_DISPLAYS; ++d) SaveDisplay(ini, d);
}

std::string CFG_CursorTimeExpression(double waterScrollInterval)
{
    std::string format = "hh:mm:ss";
    if (waterScrollInterval < 1.0) format += ".s";
    if (waterScrollInterval < 0.1) format += 's';
    if (waterScrollInterval < 0.01) format += 's';
    return "str(\"" + format + "\",cursor.spectrum.time.local)";
}

void CFG_SetDisplayCursorDefaults()
{
    UConfig.ReadCursorMode = CFG_CURSOR_TWO_INDEPENDENT;
    UConfig.ReadCursorOpts = CFG_CURSOR_FOLLOWS_MOUSE | CFG_CURSOR_OPAQUE_TEXT;
    UConfig.PeakDetCursor = 1;
    CopyText(UConfig.UserCursorExpr1, sizeof UConfig.UserCursorExpr1,
             CFG_CursorTimeExpression(UConfig.Display[0].WaterScrollInterval));
}
