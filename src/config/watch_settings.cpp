// Defaults of the watch window settings and their sections of the user file.
#include "config/watch_settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/section_io.h"
#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"
#include "platform/instance_info.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;
using cfg_io::CopyText;

constexpr T_UConfig& u = UConfig;
constexpr T_WatchWindowConfig& w = UConfig.Watch;

// Longest texts the loader keeps.
constexpr int32_t kShortText = 39;  // titles and scale limits
constexpr int32_t kLabelText = 79;  // formats, intervals, labels and font names
constexpr int32_t kLongText = 254;  // expressions, commands and file names

// Read defaults of the pen keys.
constexpr int32_t kPenWidthReadDefault = 1;
constexpr int32_t kShowWhatReadDefault =
    CFG_WATCH_SHOW_MIN | CFG_WATCH_SHOW_MAX | CFG_WATCH_SHOW_AVERAGE;
constexpr int32_t kPenStyleReadDefault = CFG_WATCH_PEN_MIXED;

// The channels a file without a watch list starts with.
struct DefaultChannel {
    const char* title;
    const char* expr;
    const char* form;
    const char* minV;
    const char* maxV;
};
constexpr DefaultChannel kDefaultChannels[] = {
    {"Noise", "noise_n(500,1000)", "##0.0##", "-100", "0"},
    {"Peak1_Ampl", "peak_a(500,1000)", "##0.0##", "-100", "0"},
    {"Peak1_Freq", "peak_f(500,1000)", "###0.0##", "200", "2700"},
    {"Peak2_Ampl", "peak_a(1000,1500)", "##0.0##", "-100", "0"},
    {"Peak2_Freq", "peak_f(1000,1500)", "###0.0##", "200", "2700"},
    {"Peak3_Ampl", "peak_a(1500,2000)", "##0.0##", "-100", "0"},
    {"Peak3_Freq", "peak_f(1500,2000)", "###0.0##", "200", "2700"},
};
constexpr int kNumDefaultChannels = sizeof kDefaultChannels / sizeof kDefaultChannels[0];
constexpr DefaultChannel kEmptyChannel{"", "", "", "", ""};

// Plot files that instances 0..5 take by default.
constexpr int kNumInstancePlotFiles = 6;

std::string InstanceFileName(const char* pattern, int instance)
{
    char name[64];
    std::snprintf(name, sizeof name, pattern, instance);
    return name;
}

bool EqualIgnoringAsciiCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(*a);
        const auto cb = static_cast<unsigned char>(*b);
        const auto la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const auto lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (la != lb) return false;
        if (ca == '\0') return true;
    }
}

bool IsInstancePlotFile(const char* name)
{
    for (int i = 0; i < kNumInstancePlotFiles; ++i) {
        if (EqualIgnoringAsciiCase(name, InstanceFileName("plotter%d.tmp", i).c_str())) return true;
    }
    return false;
}

// ---- [WatchWindow], [WatchListAndPlotter] ----

constexpr auto kWindowRows = Rows(
    Window(w.Position),
    Int("HideBorderAndMenus", u.WatchListAndPlotter.HideBorderAndMenus).Limits(kAnyInteger)
        .ReadDefault(0));

constexpr auto kListAndPlotterRows = Rows(
    Int("Flags", u.WatchListAndPlotter.Flags).Limits(kAnyInteger),
    Int("TextExportFlags", u.WatchListAndPlotter.TextExportFlags).Limits(kAnyInteger),
    Int("CursorMode", u.WatchListAndPlotter.CursorMode).Limits(kAnyInteger));

// ---- [WatchList]: keys of watch entry e carry the number e + 1 ----

constexpr auto EntryRows(T_WatchListEntry& entry, int e)
{
    const DefaultChannel& d = e < kNumDefaultChannels ? kDefaultChannels[e] : kEmptyChannel;
    return Rows(Text<kShortText>(Key("Title", e + 1), entry.Title).ReadDefault(d.title),
                Text<kLongText>(Key("Expr", e + 1), entry.Expr).ReadDefault(d.expr),
                Text<kLabelText>(Key("Form", e + 1), entry.Form).ReadDefault(d.form),
                Text<kShortText>(Key("MinV", e + 1), entry.MinV).ReadDefault(d.minV),
                Text<kShortText>(Key("MaxV", e + 1), entry.MaxV).ReadDefault(d.maxV));
}

constexpr auto kListRows = Join(
    Repeat<CFG_NUM_WATCH_ENTRIES>([](int e) { return EntryRows(w.List[e], e); }),
    Repeat<CFG_NUM_WATCH_COLUMN_WIDTHS>(
        [](int n) { return Int(Key("ColWidth", n), w.ColWidth[n]).Limits(kWindowCoordinate)
                               .ReadDefault(-1); }),
    Rows(Text<kLongText>("CmdsAfterScrollStep", w.CmdsAfterScrollStep).ReadDefault("")));

// ---- [WatchHistoryMemory] ----

// Two instances writing one memory-mapped plot file would corrupt each other's history: a
// name that is another instance's default becomes this instance's own.
void LoadPlotFileName(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const std::string ownPlotFile = CFG_DefaultPlotFileName();
    CFG_ReadRowValue(ini, s, row, {0.0, ownPlotFile.c_str()});
    char* name = static_cast<char*>(row.Field);
    if (IsInstancePlotFile(name)) CopyText(name, row.Length + 1, ownPlotFile);
}

void LoadPlotExportName(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const std::string name = InstanceFileName("pltexpt%d.tmp", InstanceInfo.InstanceNr);
    CFG_ReadRowValue(ini, s, row, {0.0, name.c_str()});
}

constexpr auto kMemoryRows = Rows(
    Int("PlotMaxSamples", w.PlotMaxSamples).Limits(Between(0, 16777216)).ReadDefault(2000),
    Int("PlotMaxChannels", w.PlotMaxChannels).Limits(Between(0, 100)).ReadDefault(6),
    FileName<kLongText>("PlotFileName", w.PlotFileName).LoadWith(LoadPlotFileName),
    FileName<kLongText>("PlotExportName", w.PlotExportName).LoadWith(LoadPlotExportName),
    Int("PlotExportTimeColumn", w.PlotExportTimeColumn).Limits(Between(0, 1000)).ReadDefault(0),
    Text<kLongText>("PlotExportTimeFormat", w.PlotExportTimeFormat)
        .ReadDefault("YYYY-MM-DD hh:mm:ss"),
    Int("ColumnSeparator", w.ColumnSeparator).Limits(kAnyInteger).ReadDefault(9),
    Int("PlotExportPeriodic", w.PlotExportPeriodic).Limits(kAnyInteger).ReadDefault(0));

// ---- [WatchHistoryPlotter] ----

void LoadPenWidth(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    CFG_ReadRowValue(ini, s, row);
    CFG_LimitInt(static_cast<int32_t*>(row.Field), CFG_WATCH_MIN_PEN_WIDTH, CFG_WATCH_MAX_PEN_WIDTH);
}

bool WiderThanReadDefault(const T_CFG_SettingRow& row)
{
    return *static_cast<const int32_t*>(row.Field) > kPenWidthReadDefault;
}

// Only the pens that differ from the read defaults get keys; a pen set back to its default
// loses its key, so that it does not take an old value from the file again.
constexpr auto PenRows(T_WatchListEntry& entry, int e)
{
    return Rows(Int(Key("PenColor", e + 1), entry.PenColor).Limits(kAnyInteger)
                    .ReadDefault(CFG_WATCH_DEFAULT_PEN_COLORS[e % CFG_NUM_WATCH_PEN_COLORS])
                    .SavedWhen(CFG_DiffersFromReadDefault, true),
                Int(Key("PenWidth", e + 1), entry.PenWidth).Limits(Between(1, 6))
                    .ReadDefault(kPenWidthReadDefault)
                    .LoadWith(LoadPenWidth).SavedWhen(WiderThanReadDefault, true),
                Int(Key("ShowWhat", e + 1), entry.ShowWhat).Limits(kAnyInteger)
                    .ReadDefault(kShowWhatReadDefault)
                    .SavedWhen(CFG_DiffersFromReadDefault, true),
                Int(Key("PenDisplayStyle", e + 1), entry.PenDisplayStyle).Limits(kAnyInteger)
                    .ReadDefault(kPenStyleReadDefault).SavedWhen(CFG_DiffersFromReadDefault, true));
}

constexpr auto kPlotterRows = Join(
    Rows(Int("Running", w.Running).Limits(kAnyInteger).ReadDefault(0),
         FileName<kLongText>("CaptureFileName", w.CaptureFileName).ReadDefault("plot.jpg"),
         Double("SecPerStep", w.SecPerStep).Limits(kSeconds).ReadDefault(1.0),
         Int("SmallMarker", w.SmallMarker).Limits(kAnyInteger)
             .ReadDefault(CFG_WATCH_MARKER_DOTTED_LINE),
         Text<kLabelText>("SmallInterval", w.SmallInterval).ReadDefault("30"),
         Int("LargeMarker", w.LargeMarker).Limits(kAnyInteger)
             .ReadDefault(CFG_WATCH_MARKER_THIN_LINE),
         Text<kLabelText>("LargeInterval", w.LargeInterval).ReadDefault("2*60"),
         Text<kLabelText>("TimeLabelFormat", w.TimeLabelFormat).ReadDefault("hh:mm"),
         Text<kLabelText>("DateLabelFormat", w.DateLabelFormat).ReadDefault("YY-MM-DD"),
         Int("VertScalePenStyle", w.VertScalePenStyle).Limits(kAnyInteger).ReadDefault(3),
         Int("BkgndColor", w.BkgndColor).Limits(kAnyInteger).ReadDefault(0),
         Int("GridColor", w.GridColor).Limits(kAnyInteger).ReadDefault(0xCFCFCF),
         Int("LabelColor", w.LabelColor).Limits(kAnyInteger).ReadDefault(0xFFFFFF)),
    Repeat<CFG_NUM_WATCH_ENTRIES>([](int e) { return PenRows(w.List[e], e); }),
    Rows(Int("VerticalSplit", w.VerticalSplit).Limits(kAnyInteger).ReadDefault(0),
         Int("VSplitUpperChannels", w.VSplitUpperChannels).Limits(Between(0, 100)).ReadDefault(10),
         Int("LegendPos", w.LegendPos).Limits(kAnyInteger).ReadDefault(CFG_WATCH_LEGEND_BOTTOM),
         Int("LegendDetails", w.LegendDetails).Limits(kAnyInteger)
             .ReadDefault(CFG_WATCH_LEGEND_NAME),
         Text<kLabelText>("LegendFontName", w.LegendFontName).ReadDefault("Arial"),
         Int("LegendFontSize", w.LegendFontSize).Limits(Between(0, 500)).ReadDefault(8),
         Text<kLabelText>("HorzAxisFontName", w.HorzAxisFontName).ReadDefault("Arial"),
         Int("HorzAxisFontSize", w.HorzAxisFontSize).Limits(Between(0, 500)).ReadDefault(8),
         Text<kLabelText>("VertAxisFontName", w.VertAxisFontName).ReadDefault("Arial"),
         Int("VertAxisFontSize", w.VertAxisFontSize).Limits(Between(0, 500)).ReadDefault(8)),
    Repeat<CFG_NUM_WATCH_AXES>([](int n) {
        return Rows(Int(Key("AxisAssign", n), w.Axis[n].AxisAssign).Limits(Between(-1, 100))
                        .ReadDefault(1),
                    Text<kLabelText>(Key("AxisLabel", n), w.Axis[n].AxisLabel).ReadDefault(""));
    }));

constexpr T_CFG_Section kSections[] = {
    {"WatchWindow", -1, kWindowRows},
    {"WatchListAndPlotter", -1, kListAndPlotterRows},
    {"WatchList", -1, kListRows},
    {"WatchHistoryMemory", -1, kMemoryRows},
    {"WatchHistoryPlotter", -1, kPlotterRows},
};

}  // namespace

void CFG_SetWatchDefaults()
{
    std::memset(&UConfig.Watch, 0, sizeof UConfig.Watch);
    std::memset(&UConfig.WatchListAndPlotter, 0, sizeof UConfig.WatchListAndPlotter);
}

std::string CFG_DefaultPlotFileName()
{
    return InstanceFileName("plotter%d.tmp", InstanceInfo.InstanceNr);
}

T_CFG_SectionList CFG_WatchSections()
{
    return kSections;
}
