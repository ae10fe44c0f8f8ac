// Defaults of the display settings and their part of the user file: [DISPLAY] and [DISPLAY2]
// with the main window's cursor settings.
#include "config/display_settings.h"

#include <cstring>
#include <string>

#include "config/general_settings.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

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
        Int("ReadCursorMode", u.ReadCursorMode).Limits(kAnyInteger)
            .Default(CFG_CURSOR_TWO_INDEPENDENT)
            .Script("ReadCursorMode", read),
        Int("ReadCursorOpts", u.ReadCursorOpts).Limits(kAnyInteger)
            .Default(CFG_CURSOR_FOLLOWS_MOUSE | CFG_CURSOR_OPAQUE_TEXT)
            .Script("ReadCursorOpts", read),
        Int("PeakDetCursor", u.PeakDetCursor).Limits(kAnyInteger).Default(1)
            .Script("PeakDetCursor", read),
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
    if (scrollTime_ms > 0) {
        // The older key is no safer than the newer one.
        const double seconds = scrollTime_ms * 0.001;
        const double limited = CFG_ClampNumber(row.Range, seconds);
        if (limited != seconds) {
            CFG_ReportClampedValue(s, "WaterScrollTime", std::to_string(scrollTime_ms));
        }
        *static_cast<double*>(row.Field) = limited;
    }
    CFG_ReadRowValue(ini, s, row);
}

// The six keys of every display section: palette, visual AGC and the palette's adjustments
// ("WaterColorPalette" for section 0, "WaterColorPalette2" for section 1, ...).
constexpr auto SectionRows(T_DisplayChannelConfig& c, int k, bool scripted)
{
    return Rows(FileName(ChannelKey("WaterColorPalette", k), c.WaterColorPalette)
                    .SaveWith(CFG_SaveDataFileName),
                Int(ChannelKey("VisualAGCMode", k), c.VisualAGCMode).Limits(kAnyInteger),
                Double(ChannelKey("VisualAGCRef", k), c.VisualAGCRef).Limits(kDecibels)
                    .ReadDefault(-100.0).Default(-100.0),
                Int(ChannelKey("ColorPalContrast", k), c.ColorPalContrast).Limits(kByte)
                    .Default(100)
                    .Script("Wat1ClContrast", scripted && k == 0),
                Int(ChannelKey("ColorPalBrightness", k), c.ColorPalBrightness).Limits(kByte)
                    .Default(128)
                    .Script("Wat1ClBrightns", scripted && k == 0),
                Int(ChannelKey("ColorPalSaturation", k), c.ColorPalSaturation).Limits(kByte)
                    .Default(128));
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
        Int("SpectrumSource", s0.SpectrumSource).Limits(kAnyInteger).ReadDefault(0),
        Double("FreqMin", s0.FreqMin).Limits(kFrequency).Default(0.0)
            .Script("SpecFreqMin", scripted),
        Double("FreqMax", s0.FreqMax).Limits(kFrequency).Default(5000.0)
            .Script("SpecFreqMax", scripted),
        Int("SpectrumSource2", s1.SpectrumSource).Limits(kAnyInteger).ReadDefault(0),
        Double("FreqMin2", s1.FreqMin).Limits(kFrequency).Default(600.0),
        Double("FreqMax2", s1.FreqMax).Limits(kFrequency).Default(800.0),
        Double("FreqOffset", d.FreqOffset).Limits(kFrequency).Default(0.0)
            .Script("SpecFreqOffs", scripted),
        Int("EditFWithoutOffset", d.EditFWithoutOffset).Limits(kAnyInteger).Default(0),
        Double("AmplMin", s0.AmplMin).Limits(kFactor).Default(-120.0)
            .Script("SpecAmplMin", scripted),
        Double("AmplMax", s0.AmplMax).Limits(kFactor).Default(0.0).Script("SpecAmplMax", scripted),
        Double("AmplMin2", s1.AmplMin).Limits(kFactor).Default(-120.0),
        Double("AmplMax2", s1.AmplMax).Limits(kFactor).Default(0.0),
        // Older readers take the correlogram's amplitude range from these keys.
        Double("CorrelAmplMin", s2.AmplMin).SaveOnly(),
        Double("CorrelAmplMax", s2.AmplMax).SaveOnly());
    const auto layout = Join(
        Rows(Int("SpectrumActive", d.SpectrumActive).Limits(kAnyInteger).Default(index == 0 ? 1 : 0)
                 .Script("SpectrumActive", scripted),
             Int("SpectrumOrient", d.SpectrumOrient).Limits(kAnyInteger).Default(0)
                 .Script("SpecDispOrient", scripted),
             Int("SpecGraphArea", d.SpecGraphArea).Limits(kPixels).ReadDefault(100).Default(100)
                 .Script("SpecGraphArea", scripted),
             Int("DrawingOptions", d.DrawingOptions).Limits(kAnyInteger).Default(0)
                 .Script("SpecDrawOptions", scripted),
             Int("LongTermAvrgOptions", d.LongTermAvrgOptions).Limits(kAnyInteger).Default(0),
             Int("OnePixelPerBin1", s0.OnePixelPerBin).Limits(kAnyInteger)
                 .Script("SpecDisp1PPBin", scripted),
             Int("OnePixelPerBin2", s1.OnePixelPerBin).Limits(kAnyInteger),
             Int("LogFreqScale", d.LogFreqScale).Limits(kAnyInteger).Default(0),
             Int("WaterStripPixels", d.WaterStripPixels).Limits(kPixels).Default(100),
             Int("SplitFreqScale", d.SplitFreqScale).Limits(kAnyInteger).Default(0)
                 .Script("SpecDispSplitF", scripted)),
        Repeat<4>([&d](int i) {
            return Int(ChannelKey("SplitFreqPercent", i), d.SplitFreqPercent[i]).Limits(kPercent)
                       .Default(i == 0 ? 50 : 0);
        }),
        Rows(Int("CorrelogramVisible", d.CorrelogramVisible).Limits(kAnyInteger).Default(0),
             Int("CorrelogramOptions", d.CorrelogramOptions).Limits(kAnyInteger).Default(0),
             Double("CorrelFmin", d.CorrelFmin).Limits(kFrequency),
             Double("CorrelFmax", d.CorrelFmax).Limits(kFrequency),
             Int("CorrelogramWidthPercent", d.CorrelogramWidthPercent).Limits(kPercent).Default(33),
             Double("CorrelatorLagMin", s2.FreqMin).Limits(kSignedSeconds).Default(-0.1),
             Double("CorrelatorLagMax", s2.FreqMax).Limits(kSignedSeconds).Default(0.1),
             Double("CorrelatorAmplMin", s2.AmplMin).Limits(kFactor).Default(-1.0)
                 .Script("CorrelAmplMin", scripted),
             Double("CorrelatorAmplMax", s2.AmplMax).Limits(kFactor).Default(10.0)
                 .Script("CorrelAmplMax", scripted),
             Int("AmplitudeBar", d.AmplitudeBar).Limits(kAnyInteger).Default(0)
                 .Script("SpecAmplBar", scripted),
             Int("AmplitudeBarOpts", d.AmplitudeBarOpts).Limits(kAnyInteger).Default(2)
                 .Script("SpecAmplBarOpt", scripted),
             Int("AmplitudeBarSize", d.AmplitudeBarSize).Limits(kPixels).Default(75),
             Double("AmplitudeBarRange", d.AmplitudeBarRange).Limits(kAnyNumber).Default(100.0),
             Int("AmplBarShowChannelsFromWatchWindow", d.AmplBarShowChannelsFromWatchWindow)
                 .Limits(kAnyInteger)
                 .ReadDefault(0).Default(0),
             Int("SpectrumMirror", d.SpectrumMirror).Limits(kAnyInteger).Default(0)
                 .Script("SpecDispMirror", scripted)));
    // Font names keep at most 40 characters.
    const auto style = Rows(
        Text<40>("WaterLabelFontName", d.WaterLabelFontName).Default("Arial"),
        Int("WaterLabelFontSize", d.WaterLabelFontSize).Limits(Between(1, 500)).ReadDefault(8)
            .Default(8),
        Text<40>("ScaleFontName", d.ScaleFontName).Default("Courier New"),
        Int("ScaleFontSize", d.ScaleFontSize).Limits(Between(1, 500)).ReadDefault(8).Default(8),
        Text<40>("SpectrumGridFontName", d.SpectrumGridFontName).Default("Arial"),
        Int("SpectrumGridFontSize", d.SpectrumGridFontSize).Limits(Between(1, 500)).ReadDefault(8)
            .Default(8),
        Int("SpectrumGridFontStyle", d.SpectrumGridFontStyle).Limits(kAnyInteger).ReadDefault(0)
            .Default(0),
        Int("FreqScaleOptions", d.FreqScaleOptions).Limits(kAnyInteger).Default(257),
        Int("FreqScaleFixedSize", d.FreqScaleFixedSize).Limits(kPixels).ReadDefault(0).Default(0),
        Int("SpectrumStyleNPos", d.SpectrumStyleNPos).Limits(kAnyInteger)
            .Default(CFG_STYLE_GRAPH_RIGHT)
            .Script("SpecDispStyle", scripted),
        Int("SpectrumMathOptions", d.SpectrumMathOptions).Limits(kAnyInteger).Default(0),
        Int("SpecialDisplayMode", d.SpecialDisplayMode).Limits(kAnyInteger).Default(0)
            .Script("SpecDispMode", scripted),
        Int("ReassignmentFlags", d.ReassignmentFlags).Limits(kAnyInteger).ReadDefault(0).Default(0)
            .Script("SpecReassigned", scripted),
        Int("WaterLineWidth", d.WaterLineWidth).Limits(kPixels).Default(1)
            .Script("Wat1LineWidth", scripted),
        Int("WaterScrollEnabled", d.WaterScrollEnabled).Limits(kAnyInteger).Default(1)
            .Script("Wat1Scrolling", scripted),
        Int("AutoScrollSpeed", d.AutoScrollSpeed).Limits(kAnyInteger).Default(1)
            .Script("Wat1AutoSpeed", scripted),
        Int("AutoScrollOverlap", d.AutoScrollOverlap).Limits(kAnyInteger).Default(2),
        Int("SmoothScroll", d.SmoothScroll).Limits(kAnyInteger).Default(1)
            .Script("Wat1SmoothScr", scripted),
        Int("AmplitudeGrid", d.AmplitudeGrid).Limits(kAnyInteger).Default(1)
            .Script("SpecAmplGrid", scripted),
        Int("FrequencyGrid", d.FrequencyGrid).Limits(kAnyInteger).Default(1)
            .Script("SpecFreqGrid", scripted),
        Int("FreqGridStyle", d.FreqGridStyle).Limits(kAnyInteger).Default(1)
            .Script("SpecFreqGridSt", scripted),
        Int("TDDisplayOptions", d.TDDisplayOptions).Limits(kAnyInteger).Default(1),
        Text<40>("TDFontName", d.TDFontName).Default("Arial"),
        Int("TDFontSize", d.TDFontSize).Limits(Between(1, 500)).ReadDefault(9).Default(9));
    const auto colours = Join(
        Rows(Int("SpectrumBgColor", d.SpectrumBgColor).Limits(kAnyInteger).Default(0)
                 .Script("SpecBkgndColor", scripted),
             Int("SpectrumGridColor", d.SpectrumGridColor).Limits(kAnyInteger)
                 .Default(8421504)  // grey
                 .Script("SpecGridColor", scripted)),
        Repeat<CFG_NUM_SPECTRUM_PENS>([&d, scripted](int i) {
            return Int(Key("SpectrumPenColor", i), d.SpectrumPenColor[i]).Limits(kAnyInteger)
                       .Default(kDefaultPenColors[i])
                .ScriptArray("SpecGrPenColor", CFG_NUM_SPECTRUM_PENS, scripted && i == 0);
        }),
        Rows(Int("FreqscaleBgColor", d.FreqscaleBgColor).Limits(kAnyInteger)
                 .Default(16777215)  // white
                 .Script("FrScaleBgColor", scripted),
             Int("FreqscaleFgColor", d.FreqscaleFgColor).Limits(kAnyInteger).Default(0)
                 .Script("FrScaleFgColor", scripted),
             Int("StationFreqColor", d.StationFreqColor).Limits(kAnyInteger)
                 .Default(16776960),  // cyan
             Int("AmplBarBgColor", d.AmplBarBgColor).Limits(kAnyInteger)
                 .Default(16711680),      // blue
             Int("WaterBadColor", d.WaterBadColor).Limits(kAnyInteger)
                 .Default(4144959)          // dark grey
                 .Script("Wat1BadColor", scripted),
             Int("WaterGridColor", d.WaterGridColor).Limits(kAnyInteger).Default(16777215)
                 .Script("Wat1GridColor", scripted),
             Int("WaterLabelTextColor", d.WaterLabelTextColor).Limits(kAnyInteger).Default(16777215)
                 .Script("Wat1TextColor", scripted),
             Int("WaterLabelBkgndColor", d.WaterLabelBkgndColor).Limits(kAnyInteger).Default(0)
                 .Script("Wat1LabBkColor", scripted),
             Int("WaterLabelTransparent", d.WaterLabelTransparent).Limits(kAnyInteger).Default(1)
                 .Script("Wat1LabelTrans", scripted),
             Int("CursorTextColor", d.CursorTextColor).Limits(kAnyInteger)
                 .Default(8355839),  // light red
             Int("CursorBkgndColor", d.CursorBkgndColor).Limits(kAnyInteger).Default(0)));
    // The waterfall's grids and time labels; the time texts keep at most 80 characters.
    const auto timeGrid = Rows(
        Int("WaterFreqGrid", d.WaterFreqGrid).Limits(kAnyInteger).Default(0)
            .Script("Wat1FreqGrid", scripted),
        Int("WaterTimeGrid", d.WaterTimeGrid).Limits(kAnyInteger).Default(3)
            .Script("Wat1TimeGrid", scripted),
        Int("WaterTimeLabel", d.WaterTimeLabel).Limits(kAnyInteger).Default(CFG_TIME_LABEL_HH_MM_SS)
            .Script("Wat1TimeLabel", scripted),
        Int("TDTimeLabel", d.TDTimeLabel).Limits(kAnyInteger).Default(1),
        Text<80>("UserTimeLabel", d.UserTimeLabel).Default("YYYY-MM-DD hh:mm:ss"),
        Double("TimeGridSeconds", d.TimeGridSeconds).Limits(Between(0.0, 1e9)).Default(60.0)
            .Script("TimeGridSecnds", scripted),
        Text<80>("TimeGridSource", d.TimeGridSource).Default(""),
        Int("TimeGridStyle", d.TimeGridStyle).Limits(kAnyInteger).Default(1)
            .Script("TimeGridStyle", scripted),
        Int("ChnIndividualContrast", d.ChnIndividualContrast).Limits(kAnyInteger).Default(0));
    const auto sections = Repeat<CFG_NUM_DISPLAY_SECTIONS>(
        [&d, scripted](int k) { return SectionRows(d.Section[k], k, scripted); });
    const auto scrolling = Rows(
        Double("WaterScrollInterval", d.WaterScrollInterval).Limits(Between(0.0, 86400.0))
            .Default(0.3)
            .Script("Wat1ScrollTime", scripted).LoadWith(LoadScrollInterval),
        Int("WaterfallAveraging", d.WaterfallAveraging).Limits(kAnyInteger).Default(1)
            .Script("SpecOptiAverag", scripted),
        Double("PeakInterval", d.PeakInterval).Limits(Between(0.0, 86400.0)).Default(5.0),
        Double("LTAvrgHalfLife", d.LTAvrgHalfLife).Limits(kAnyNumber).Default(0.0));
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
