// Defaults of the display settings and their part of the user file.
#include "config/display_settings.h"

#include <cstring>
#include <string>

#include "config/config_store.h"
#include "config/section_io.h"
#include "config/user_config.h"

namespace {

using cfg_io::CopyText;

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

void LoadDisplay(const CIniFile& ini, int d)
{
    T_DisplayConfig& display = UConfig.Display[d];
    // The dB reference is kept with the analyser's output settings.
    cfg_io::ReadText(ini, CFG_ChannelKeyName("FFT_OUTPUT", d).c_str(), "UserDbOffset",
                     display.UserDbOffset, 256);

    // The keys of [DISPLAY] / [DISPLAY2] (display ranges, fonts, colours, scrolling, the
    // six section groups, the cursor keys and the legacy "WaterScrollTime") are read here
    // by the display sections of the user file.
}

void SaveDisplay(CIniFile& /*ini*/, int /*d*/)
{
    // The keys of [DISPLAY] / [DISPLAY2] are written here by the display sections of the
    // user file. UserDbOffset is written with the analyser's [FFT_OUTPUT] section.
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
    // After both displays: the remote-spectrum switch, kept both in display 0's section
    // sources and in the rig-control flags of the general settings, is reconciled here by
    // the display sections of the user file.
}

void CFG_SaveDisplaySections(CIniFile& ini)
{
    for (int d = 0; d < CFG_NUM_DISPLAYS; ++d) SaveDisplay(ini, d);
}
