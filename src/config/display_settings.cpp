// Defaults of the display settings and their part of the user file: [DISPLAY] and [DISPLAY2]
// with the main window's cursor settings.
#include "config/display_settings.h"

#include <cstring>
#include <string>

#include "config/general_settings.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;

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

// ---- the main window's cursors ----

// The cursors belong to the main window: the first display's section holds them, and the
// second display's section gets a copy that nothing reads.
constexpr auto CursorRows(bool read)
{
    T_UConfig& u = UConfig;
    const auto rows = Rows(
        Int("ReadCursorMode", u.ReadCursorMode).Default(CFG_CURSOR_TWO_INDEPENDENT)
            .Script("ReadCursorMode", read),
        Int("ReadCursorOpts", u.ReadCursorOpts)
            .Default(CFG_CURSOR_FOLLOWS_MOUSE | CFG_CURSOR_OPAQUE_TEXT).Script("ReadCursorOpts", read),
        Int("PeakDetCursor", u.PeakDetCursor).Default(1).Script("PeakDetCursor", read),
        Text("UserCursorExpr1", u.UserCursorExpr1));
    if (read) return rows;
    auto copies = rows;
    for (T_CFG_SettingRow& row : copies) row = row.SaveOnly();
    return copies;
}

// ---- one display ----

// Older files gave the scroll interval in milliseconds; the newer key still decides.
void LoadScrollInterval(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const int32_t scrollTime_ms = ini.ReadInteger(s, "WaterScrollTime", -1);
    if (scrollTime_ms > 0) *static_cast<double*>(row.Field) = scrollTime_ms * 0.001;
    CFG_ReadRowValue(ini, s, row);
}

// The six keys of every display section: palette, visual AGC and the palette's adjustments
// ("WaterColorPalette" for section 0, "WaterColorPalette2" for section 1, ...).
constexpr auto SectionRows(T_DisplayChannelConfig& c, int k, bool scripted)
{
    return Rows(FileName(ChannelKey("WaterColorPalette", k), c.WaterColorPalette)
                    .SaveWith(CFG_SaveDataFileName),
                Int(ChannelKey("VisualAGCMode", k), c.VisualAGCMode),
                Double(ChannelKey("VisualAGCRef", k), c.VisualAGCRef)
                    .ReadDefault(-100.0).Default(-100.0),
                Int(ChannelKey("ColorPalContrast", k), c.ColorPalContrast).Default(100)
                    .Script("Wat1ClContrast", scripted && k == 0),
                Int(ChannelKey("ColorPalBrightness", k), c.ColorPalBrightness).Default(128)
                    .Script("Wat1ClBrightns", scripted && k == 0),
                Int(ChannelKey("ColorPalSaturation", k), c.ColorPalSaturation).Default(128));
}

// The rows of display index (the script reaches display 0). The cursors, the dB reference
// (kept with the analyser's [FFT_OUTPUT]) and the palettes' defaults are not among them.
constexpr auto DisplayRows(T_DisplayConfig& d, int index)
{
    const bool scripted = index == 0;
    T_DisplayChannelConfig& s0 = d.Section[0];
    T_DisplayChannelConfig& s1 = d.Section[1];
    // Section 2 carries the correlogram's lag and amplitude range.
    T_DisplayChannelConfig& s2 = d.Section[2];
    const auto ranges = Rows(
        Int("SpectrumSource", s0.SpectrumSource).ReadDefault(0),
        Double("FreqMin", s0.FreqMin).Default(0.0).Script("SpecFreqMin", scripted),
        Double("FreqMax", s0.FreqMax).Default(5000.0).Script("SpecFreqMax", scripted),
        Int("SpectrumSource2", s1.SpectrumSource).ReadDefault(0),
        Double("FreqMin2", s1.FreqMin).Default(600.0),
        Double("FreqMax2", s1.FreqMax).Default(800.0),
        Double("FreqOffset", d.FreqOffset).Default(0.0).Script("SpecFreqOffs", scripted),
        Int("EditFWithoutOffset", d.EditFWithoutOffset).Default(0),
        Double("AmplMin", s0.AmplMin).Default(-120.0).Script("SpecAmplMin", scripted),
        Double("AmplMax", s0.AmplMax).Default(0.0).Script("SpecAmplMax", scripted),
        Double("AmplMin2", s1.AmplMin).Default(-120.0),
        Double("AmplMax2", s1.AmplMax).Default(0.0),
        // Older readers take the correlogram's amplitude range from these keys.
        Double("CorrelAmplMin", s2.AmplMin).SaveOnly(),
        Double("CorrelAmplMax", s2.AmplMax).SaveOnly());
    const auto layout = Join(
        Rows(Int("SpectrumActive", d.SpectrumActive).Default(index == 0 ? 1 : 0)
                 .Script("SpectrumActive", scripted),
             Int("SpectrumOrient", d.SpectrumOrient).Default(0).Script("SpecDispOrient", scripted),
             Int("SpecGraphArea", d.SpecGraphArea).ReadDefault(100).Default(100)
                 .Script("SpecGraphArea", scripted),
             Int("DrawingOptions", d.DrawingOptions).Default(0).Script("SpecDrawOptions", scripted),
             Int("LongTermAvrgOptions", d.LongTermAvrgOptions).Default(0),
             Int("OnePixelPerBin1", s0.OnePixelPerBin).Script("SpecDisp1PPBin", scripted),
             Int("OnePixelPerBin2", s1.OnePixelPerBin),
             Int("LogFreqScale", d.LogFreqScale).Default(0),
             Int("WaterStripPixels", d.WaterStripPixels).Default(100),
             Int("SplitFreqScale", d.SplitFreqScale).Default(0).Script("SpecDispSplitF", scripted)),
        Repeat<4>([&d](int i) {
            return Int(ChannelKey("SplitFreqPercent", i), d.SplitFreqPercent[i])
                .Default(i == 0 ? 50 : 0);
        }),
        Rows(Int("CorrelogramVisible", d.CorrelogramVisible).Default(0),
             Int("CorrelogramOptions", d.CorrelogramOptions).Default(0),
             Double("CorrelFmin", d.CorrelFmin),
             Double("CorrelFmax", d.CorrelFmax),
             Int("CorrelogramWidthPercent", d.CorrelogramWidthPercent).Default(33),
             Double("CorrelatorLagMin", s2.FreqMin).Default(-0.1),
             Double("CorrelatorLagMax", s2.FreqMax).Default(0.1),
             Double("CorrelatorAmplMin", s2.AmplMin).Default(-1.0).Script("CorrelAmplMin", scripted),
             Double("CorrelatorAmplMax", s2.AmplMax).Default(10.0).Script("CorrelAmplMax", scripted),
             Int("AmplitudeBar", d.AmplitudeBar).Default(0).Script("SpecAmplBar", scripted),
             Int("AmplitudeBarOpts", d.AmplitudeBarOpts).Default(2).Script("SpecAmplBarOpt", scripted),
             Int("AmplitudeBarSize", d.AmplitudeBarSize).Default(75),
             Double("AmplitudeBarRange", d.AmplitudeBarRange).Default(100.0),
             Int("AmplBarShowChannelsFromWatchWindow", d.AmplBarShowChannelsFromWatchWindow)
                 .ReadDefault(0).Default(0),
             Int("SpectrumMirror", d.SpectrumMirror).Default(0).Script("SpecDispMirror", scripted)));
    // Font names keep at most 40 characters.
    const auto style = Rows(
        Text<40>("WaterLabelFontName", d.WaterLabelFontName).Default("Arial"),
        Int("WaterLabelFontSize", d.WaterLabelFontSize).ReadDefault(8).Default(8),
        Text<40>("ScaleFontName", d.ScaleFontName).Default("Courier New"),
        Int("ScaleFontSize", d.ScaleFontSize).ReadDefault(8).Default(8),
        Text<40>("SpectrumGridFontName", d.SpectrumGridFontName).Default("Arial"),
        Int("SpectrumGridFontSize", d.SpectrumGridFontSize).ReadDefault(8).Default(8),
        Int("SpectrumGridFontStyle", d.SpectrumGridFontStyle).ReadDefault(0).Default(0),
        Int("FreqScaleOptions", d.FreqScaleOptions).Default(257),
        Int("FreqScaleFixedSize", d.FreqScaleFixedSize).ReadDefault(0).Default(0),
        Int("SpectrumStyleNPos", d.SpectrumStyleNPos).Default(CFG_STYLE_GRAPH_RIGHT)
            .Script("SpecDispStyle", scripted),
        Int("SpectrumMathOptions", d.SpectrumMathOptions).Default(0),
        Int("SpecialDisplayMode", d.SpecialDisplayMode).Default(0).Script("SpecDispMode", scripted),
        Int("ReassignmentFlags", d.ReassignmentFlags).ReadDefault(0).Default(0)
            .Script("SpecReassigned", scripted),
        Int("WaterLineWidth", d.WaterLineWidth).Default(1).Script("Wat1LineWidth", scripted),
        Int("WaterScrollEnabled", d.WaterScrollEnabled).Default(1).Script("Wat1Scrolling", scripted),
        Int("AutoScrollSpeed", d.AutoScrollSpeed).Default(1).Script("Wat1AutoSpeed", scripted),
        Int("AutoScrollOverlap", d.AutoScrollOverlap).Default(2),
        Int("SmoothScroll", d.SmoothScroll).Default(1).Script("Wat1SmoothScr", scripted),
        Int("AmplitudeGrid", d.AmplitudeGrid).Default(1).Script("SpecAmplGrid", scripted),
        Int("FrequencyGrid", d.FrequencyGrid).Default(1).Script("SpecFreqGrid", scripted),
        Int("FreqGridStyle", d.FreqGridStyle).Default(1).Script("SpecFreqGridSt", scripted),
        Int("TDDisplayOptions", d.TDDisplayOptions).Default(1),
        Text<40>("TDFontName", d.TDFontName).Default("Arial"),
        Int("TDFontSize", d.TDFontSize).ReadDefault(9).Default(9));
    const auto colours = Join(
        Rows(Int("SpectrumBgColor", d.SpectrumBgColor).Default(0).Script("SpecBkgndColor", scripted),
             Int("SpectrumGridColor", d.SpectrumGridColor).Default(8421504)  // grey
                 .Script("SpecGridColor", scripted)),
        Repeat<CFG_NUM_SPECTRUM_PENS>([&d, scripted](int i) {
            return Int(Key("SpectrumPenColor", i), d.SpectrumPenColor[i])
                .Default(kDefaultPenColors[i])
                .ScriptArray("SpecGrPenColor", CFG_NUM_SPECTRUM_PENS, scripted && i == 0);
        }),
        Rows(Int("FreqscaleBgColor", d.FreqscaleBgColor).Default(16777215)  // white
                 .Script("FrScaleBgColor", scripted),
             Int("FreqscaleFgColor", d.FreqscaleFgColor).Default(0).Script("FrScaleFgColor", scripted),
             Int("StationFreqColor", d.StationFreqColor).Default(16776960),  // cyan
             Int("AmplBarBgColor", d.AmplBarBgColor).Default(16711680),      // blue
             Int("WaterBadColor", d.WaterBadColor).Default(4144959)          // dark grey
                 .Script("Wat1BadColor", scripted),
             Int("WaterGridColor", d.WaterGridColor).Default(16777215).Script("Wat1GridColor", scripted),
             Int("WaterLabelTextColor", d.WaterLabelTextColor).Default(16777215)
                 .Script("Wat1TextColor", scripted),
             Int("WaterLabelBkgndColor", d.WaterLabelBkgndColor).Default(0)
                 .Script("Wat1LabBkColor", scripted),
             Int("WaterLabelTransparent", d.WaterLabelTransparent).Default(1)
                 .Script("Wat1LabelTrans", scripted),
             Int("CursorTextColor", d.CursorTextColor).Default(8355839),  // light red
             Int("CursorBkgndColor", d.CursorBkgndColor).Default(0)));
    // The waterfall's grids and time labels; the time texts keep at most 80 characters.
    const auto timeGrid = Rows(
        Int("WaterFreqGrid", d.WaterFreqGrid).Default(0).Script("Wat1FreqGrid", scripted),
        Int("WaterTimeGrid", d.WaterTimeGrid).Default(3).Script("Wat1TimeGrid", scripted),
        Int("WaterTimeLabel", d.WaterTimeLabel).Default(CFG_TIME_LABEL_HH_MM_SS)
            .Script("Wat1TimeLabel", scripted),
        Int("TDTimeLabel", d.TDTimeLabel).Default(1),
        Text<80>("UserTimeLabel", d.UserTimeLabel).Default("YYYY-MM-DD hh:mm:ss"),
        Double("TimeGridSeconds", d.TimeGridSeconds).Default(60.0).Script("TimeGridSecnds", scripted),
        Text<80>("TimeGridSource", d.TimeGridSource).Default(""),
        Int("TimeGridStyle", d.TimeGridStyle).Default(1).Script("TimeGridStyle", scripted),
        Int("ChnIndividualContrast", d.ChnIndividualContrast).Default(0));
    const auto sections = Repeat<CFG_NUM_DISPLAY_SECTIONS>(
        [&d, scripted](int k) { return SectionRows(d.Section[k], k, scripted); });
    const auto scrolling = Rows(
        Double("WaterScrollInterval", d.WaterScrollInterval).Default(0.3)
            .Script("Wat1ScrollTime", scripted).LoadWith(LoadScrollInterval),
        Int("WaterfallAveraging", d.WaterfallAveraging).Default(1).Script("SpecOptiAverag", scripted),
        Double("PeakInterval", d.PeakInterval).Default(5.0),
        Double("LTAvrgHalfLife", d.LTAvrgHalfLife).Default(0.0));
    return Join(ranges, layout, style, colours, timeGrid, sections, scrolling);
}

// The remote spectrum (the transceiver's scope data in place of the own analysis) is switched
// both by display 0's section sources and by a bit of the rig-control flags; either one
// switches it on, so that it survives in the other place too.
void ReconcileRemoteSpectrum(const CIniFile&, const char*, T_UConfig& u)
{
    T_DisplayChannelConfig* sections = u.Display[0].Section;
    if (sections[0].SpectrumSource == 1 || sections[1].SpectrumSource == 1) {
        u.RigControlFlags |= CFG_RIGCTRL_REMOTE_SPECTRUM;
    } else if ((u.RigControlFlags & CFG_RIGCTRL_REMOTE_SPECTRUM) != 0) {
        sections[0].SpectrumSource = 1;
    }
}

static_assert(CFG_NUM_DISPLAYS == 2);
constexpr auto kCursorRows = CursorRows(true);
constexpr auto kDisplay0Rows = Join(kCursorRows, DisplayRows(UConfig.Display[0], 0));
// After both displays are loaded.
constexpr auto kDisplay1Rows =
    Join(CursorRows(false), DisplayRows(UConfig.Display[1], 1),
         Rows(Step<ReconcileRemoteSpectrum, nullptr>(UConfig)));

constexpr T_CFG_Section kSections[] = {
    {"DISPLAY", -1, kDisplay0Rows},
    {"DISPLAY", 2, kDisplay1Rows},
};

}  // namespace

void CFG_SetDisplayDefaults(T_DisplayConfig* display, int displayIndex, const char* defaultPalette)
{
    T_DisplayConfig& d = *display;
    std::memset(&d, 0, sizeof d);  // padding included, so that equal settings compare equal
    cfg_io::CopyText(d.UserDbOffset, sizeof d.UserDbOffset, "0.0");
    d.PenWidth = 0;
    // The sections beyond the ones with keys of their own keep the standard amplitude range.
    for (T_DisplayChannelConfig& section : d.Section) {
        section.AmplMin = -120.0;
        section.AmplMax = 0.0;
        cfg_io::CopyText(section.WaterColorPalette, sizeof section.WaterColorPalette,
                         defaultPalette != nullptr ? defaultPalette : "");
    }
    CFG_SetRowDefaults(DisplayRows(d, displayIndex));
}

T_CFG_SectionList CFG_DisplaySections()
{
    return kSections;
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
    CFG_SetRowDefaults(kCursorRows);
    cfg_io::CopyText(UConfig.UserCursorExpr1, sizeof UConfig.UserCursorExpr1,
                     CFG_CursorTimeExpression(UConfig.Display[0].WaterScrollInterval));
}
