// Defaults of the watch window settings and their sections of the user file.
#include "config/watch_settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/user_config.h"
#include "platform/instance_info.h"

const int32_t CFG_WATCH_DEFAULT_PEN_COLORS[CFG_NUM_WATCH_PEN_COLORS] = {
    0x0000FF, 0x00FF00, 0xFF3F3F, 0xFF00CF, 0x00FFFF, 0x007FFF, 0xFFFF00, 0x00FFAF,
    0xCF00FF, 0xCFCFCF, 0x5F5FFF, 0xFF7F7F, 0x7FFF7F, 0xFF7FCF, 0x6FCFCF, 0x6FCFFF,
    0xCFFFCF, 0xCF7F7F, 0xFFCFFF, 0xCFFFFF, 0x0000FF, 0x00FF00, 0xFF7F7F, 0xFF00FF,
    0x00FFFF, 0x3F3FFF, 0x3FFF3F, 0x3F7F7F, 0xFF3FFF,
};

namespace {

using cfg_io::CopyText;
using cfg_io::ReadDouble;
using cfg_io::ReadInt;
using cfg_paths::ReadFileName;

constexpr const char* kWindow = "WatchWindow";
constexpr const char* kListAndPlotter = "WatchListAndPlotter";
constexpr const char* kList = "WatchList";
constexpr const char* kMemory = "WatchHistoryMemory";
constexpr const char* kPlotter = "WatchHistoryPlotter";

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
const DefaultChannel kDefaultChannels[] = {
    {"Noise", "noise_n(500,1000)", "##0.0##", "-100", "0"},
    {"Peak1_Ampl", "peak_a(500,1000)", "##0.0##", "-100", "0"},
    {"Peak1_Freq", "peak_f(500,1000)", "###0.0##", "200", "2700"},
    {"Peak2_Ampl", "peak_a(1000,1500)", "##0.0##", "-100", "0"},
    {"Peak2_Freq", "peak_f(1000,1500)", "###0.0##", "200", "2700"},
    {"Peak3_Ampl", "peak_a(1500,2000)", "##0.0##", "-100", "0"},
    {"Peak3_Freq", "peak_f(1500,2000)", "###0.0##", "200", "2700"},
};
constexpr int kNumDefaultChannels = sizeof kDefaultChannels / sizeof kDefaultChannels[0];
const DefaultChannel kEmptyChannel{"", "", "", "", ""};

// Plot files that instances 0..5 take by default.
constexpr int kNumInstancePlotFiles = 6;

// Keeps at most maxLength characters of a text key in a field.
void ReadLimited(const CIniFile& ini, const char* s, const std::string& key, char* field,
                 int32_t maxLength, const char* readDefault)
{
    CopyText(field, maxLength + 1, CFG_ReadString(ini, s, key.c_str(), readDefault));
}

// Keys of watch entry e carry the number e + 1.
std::string EntryKey(const char* key, int e)
{
    return CFG_IndexedKeyName(key, e + 1);
}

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

void LoadWindow(const CIniFile& ini)
{
    CFG_ReadWindowPosition(ini, kWindow, &UConfig.Watch.Position);
    ReadInt(ini, kWindow, "HideBorderAndMenus", &UConfig.WatchListAndPlotter.HideBorderAndMenus, 0);
}

void SaveWindow(CIniFile& ini)
{
    CFG_WriteWindowPosition(ini, kWindow, &UConfig.Watch.Position);
    CFG_WriteInteger(ini, kWindow, "HideBorderAndMenus",
                     UConfig.WatchListAndPlotter.HideBorderAndMenus);
}

void LoadListAndPlotter(const CIniFile& ini)
{
    T_WatchListAndPlotterConfig& w = UConfig.WatchListAndPlotter;
    ReadInt(ini, kListAndPlotter, "TextExportFlags", &w.TextExportFlags);
    ReadInt(ini, kListAndPlotter, "Flags", &w.Flags);
    ReadInt(ini, kListAndPlotter, "CursorMode", &w.CursorMode);
}

void SaveListAndPlotter(CIniFile& ini)
{
    const T_WatchListAndPlotterConfig& w = UConfig.WatchListAndPlotter;
    CFG_WriteInteger(ini, kListAndPlotter, "Flags", w.Flags);
    CFG_WriteInteger(ini, kListAndPlotter, "TextExportFlags", w.TextExportFlags);
    CFG_WriteInteger(ini, kListAndPlotter, "CursorMode", w.CursorMode);
}

void LoadList(const CIniFile& ini)
{
    T_WatchWindowConfig& w = UConfig.Watch;
    for (int e = 0; e < CFG_NUM_WATCH_ENTRIES; ++e) {
        T_WatchListEntry& entry = w.List[e];
        const DefaultChannel& d = e < kNumDefaultChannels ? kDefaultChannels[e] : kEmptyChannel;
        ReadLimited(ini, kList, EntryKey("Title", e), entry.Title, kShortText, d.title);
        ReadLimited(ini, kList, EntryKey("Expr", e), entry.Expr, kLongText, d.expr);
        ReadLimited(ini, kList, EntryKey("Form", e), entry.Form, kLabelText, d.form);
        ReadLimited(ini, kList, EntryKey("MinV", e), entry.MinV, kShortText, d.minV);
        ReadLimited(ini, kList, EntryKey("MaxV", e), entry.MaxV, kShortText, d.maxV);
    }
    for (int n = 0; n < CFG_NUM_WATCH_COLUMN_WIDTHS; ++n) {
        ReadInt(ini, kList, CFG_IndexedKeyName("ColWidth", n).c_str(), &w.ColWidth[n], -1);
    }
    ReadLimited(ini, kList, "CmdsAfterScrollStep", w.CmdsAfterScrollStep, kLongText, "");
}

void SaveList(CIniFile& ini)
{
    const T_WatchWindowConfig& w = UConfig.Watch;
    for (int e = 0; e < CFG_NUM_WATCH_ENTRIES; ++e) {
        const T_WatchListEntry& entry = w.List[e];
        CFG_WriteString(ini, kList, EntryKey("Title", e).c_str(), entry.Title);
        CFG_WriteString(ini, kList, EntryKey("Expr", e).c_str(), entry.Expr);
        CFG_WriteString(ini, kList, EntryKey("Form", e).c_str(), entry.Form);
        CFG_WriteString(ini, kList, EntryKey("MinV", e).c_str(), entry.MinV);
        CFG_WriteString(ini, kList, EntryKey("MaxV", e).c_str(), entry.MaxV);
    }
    for (int n = 0; n < CFG_NUM_WATCH_COLUMN_WIDTHS; ++n) {
        CFG_WriteInteger(ini, kList, CFG_IndexedKeyName("ColWidth", n).c_str(), w.ColWidth[n]);
    }
    CFG_WriteString(ini, kList, "CmdsAfterScrollStep", w.CmdsAfterScrollStep);
}

void LoadMemory(const CIniFile& ini)
{
    T_WatchWindowConfig& w = UConfig.Watch;
    const int instance = InstanceInfo.InstanceNr;
    ReadInt(ini, kMemory, "PlotMaxSamples", &w.PlotMaxSamples, 2000);
    ReadInt(ini, kMemory, "PlotMaxChannels", &w.PlotMaxChannels, 6);
    const std::string ownPlotFile = CFG_DefaultPlotFileName();
    ReadFileName(ini, kMemory, "PlotFileName", w.PlotFileName, kLongText + 1, ownPlotFile.c_str());
    // Two instances writing one memory-mapped plot file would corrupt each other's history.
    if (IsInstancePlotFile(w.PlotFileName))
        CopyText(w.PlotFileName, sizeof w.PlotFileName, ownPlotFile);
    ReadFileName(ini, kMemory, "PlotExportName", w.PlotExportName, kLongText + 1,
                 InstanceFileName("pltexpt%d.tmp", instance).c_str());
    ReadInt(ini, kMemory, "PlotExportTimeColumn", &w.PlotExportTimeColumn, 0);
    ReadLimited(ini, kMemory, "PlotExportTimeFormat", w.PlotExportTimeFormat, kLongText,
                "YYYY-MM-DD hh:mm:ss");
    ReadInt(ini, kMemory, "ColumnSeparator", &w.ColumnSeparator, 9);
    ReadInt(ini, kMemory, "PlotExportPeriodic", &w.PlotExportPeriodic, 0);
}

void SaveMemory(CIniFile& ini)
{
    const T_WatchWindowConfig& w = UConfig.Watch;
    CFG_WriteInteger(ini, kMemory, "PlotMaxSamples", w.PlotMaxSamples);
    CFG_WriteInteger(ini, kMemory, "PlotMaxChannels", w.PlotMaxChannels);
    CFG_WriteString(ini, kMemory, "PlotFileName", w.PlotFileName);
    CFG_WriteString(ini, kMemory, "PlotExportName", w.PlotExportName);
    CFG_WriteInteger(ini, kMemory, "PlotExportTimeColumn", w.PlotExportTimeColumn);
    CFG_WriteString(ini, kMemory, "PlotExportTimeFormat", w.PlotExportTimeFormat);
    CFG_WriteInteger(ini, kMemory, "ColumnSeparator", w.ColumnSeparator);
    CFG_WriteInteger(ini, kMemory, "PlotExportPeriodic", w.PlotExportPeriodic);
}

int32_t DefaultPenColor(int e)
{
    return CFG_WATCH_DEFAULT_PEN_COLORS[e % CFG_NUM_WATCH_PEN_COLORS];
}

void LoadPens(const CIniFile& ini)
{
    for (int e = 0; e < CFG_NUM_WATCH_ENTRIES; ++e) {
        T_WatchListEntry& entry = UConfig.Watch.List[e];
        ReadInt(ini, kPlotter, EntryKey("PenColor", e).c_str(), &entry.PenColor,
                DefaultPenColor(e));
        ReadInt(ini, kPlotter, EntryKey("PenWidth", e).c_str(), &entry.PenWidth,
                kPenWidthReadDefault);
        CFG_LimitInt(&entry.PenWidth, CFG_WATCH_MIN_PEN_WIDTH, CFG_WATCH_MAX_PEN_WIDTH);
        ReadInt(ini, kPlotter, EntryKey("ShowWhat", e).c_str(), &entry.ShowWhat,
                kShowWhatReadDefault);
        ReadInt(ini, kPlotter, EntryKey("PenDisplayStyle", e).c_str(), &entry.PenDisplayStyle,
                kPenStyleReadDefault);
    }
}

// Writes one pen key when its value differs from the read default; otherwise removes it, so
// that a pen set back to its default does not take an old value from the file again.
void WritePenKey(CIniFile& ini, const char* key, int e, int32_t value, bool differs)
{
    const std::string name = EntryKey(key, e);
    if (differs) {
        CFG_WriteInteger(ini, kPlotter, name.c_str(), value);
    } else {
        ini.DeleteKey(kPlotter, name);
    }
}

// Only the pens that differ from the read defaults get keys.
void SavePens(CIniFile& ini)
{
    for (int e = 0; e < CFG_NUM_WATCH_ENTRIES; ++e) {
        const T_WatchListEntry& entry = UConfig.Watch.List[e];
        WritePenKey(ini, "PenColor", e, entry.PenColor, entry.PenColor != DefaultPenColor(e));
        WritePenKey(ini, "PenWidth", e, entry.PenWidth, entry.PenWidth > kPenWidthReadDefault);
        WritePenKey(ini, "ShowWhat", e, entry.ShowWhat, entry.ShowWhat != kShowWhatReadDefault);
        WritePenKey(ini, "PenDisplayStyle", e, entry.PenDisplayStyle,
                    entry.PenDisplayStyle != kPenStyleReadDefault);
    }
}

void LoadPlotter(const CIniFile& ini)
{
    T_WatchWindowConfig& w = UConfig.Watch;
    const char* s = kPlotter;
    ReadInt(ini, s, "Running", &w.Running, 0);
    ReadFileName(ini, s, "CaptureFileName", w.CaptureFileName, kLongText + 1, "plot.jpg");
    ReadDouble(ini, s, "SecPerStep", &w.SecPerStep, 1.0);
    ReadInt(ini, s, "SmallMarker", &w.SmallMarker, CFG_WATCH_MARKER_DOTTED_LINE);
    ReadLimited(ini, s, "SmallInterval", w.SmallInterval, kLabelText, "30");
    ReadInt(ini, s, "LargeMarker", &w.LargeMarker, CFG_WATCH_MARKER_THIN_LINE);
    ReadLimited(ini, s, "LargeInterval", w.LargeInterval, kLabelText, "2*60");
    ReadLimited(ini, s, "TimeLabelFormat", w.TimeLabelFormat, kLabelText, "hh:mm");
    ReadLimited(ini, s, "DateLabelFormat", w.DateLabelFormat, kLabelText, "YY-MM-DD");
    ReadInt(ini, s, "VertScalePenStyle", &w.VertScalePenStyle, 3);
    ReadInt(ini, s, "BkgndColor", &w.BkgndColor, 0);
    ReadInt(ini, s, "GridColor", &w.GridColor, 0xCFCFCF);
    ReadInt(ini, s, "LabelColor", &w.LabelColor, 0xFFFFFF);
    LoadPens(ini);
    ReadInt(ini, s, "VerticalSplit", &w.VerticalSplit, 0);
    ReadInt(ini, s, "VSplitUpperChannels", &w.VSplitUpperChannels, 10);
    ReadInt(ini, s, "LegendPos", &w.LegendPos, CFG_WATCH_LEGEND_BOTTOM);
    ReadInt(ini, s, "LegendDetails", &w.LegendDetails, CFG_WATCH_LEGEND_NAME);
    ReadLimited(ini, s, "LegendFontName", w.LegendFontName, kLabelText, "Arial");
    ReadInt(ini, s, "LegendFontSize", &w.LegendFontSize, 8);
    ReadLimited(ini, s, "HorzAxisFontName", w.HorzAxisFontName, kLabelText, "Arial");
    ReadInt(ini, s, "HorzAxisFontSize", &w.HorzAxisFontSize, 8);
    ReadLimited(ini, s, "VertAxisFontName", w.VertAxisFontName, kLabelText, "Arial");
    ReadInt(ini, s, "VertAxisFontSize", &w.VertAxisFontSize, 8);
    for (int n = 0; n < CFG_NUM_WATCH_AXES; ++n) {
        T_WatchAxis& axis = w.Axis[n];
        ReadInt(ini, s, CFG_IndexedKeyName("AxisAssign", n).c_str(), &axis.AxisAssign, 1);
        ReadLimited(ini, s, CFG_IndexedKeyName("AxisLabel", n), axis.AxisLabel, kLabelText, "");
    }
}

void SavePlotter(CIniFile& ini)
{
    const T_WatchWindowConfig& w = UConfig.Watch;
    const char* s = kPlotter;
    CFG_WriteInteger(ini, s, "Running", w.Running);
    CFG_WriteString(ini, s, "CaptureFileName", w.CaptureFileName);
    CFG_WriteDouble(ini, s, "SecPerStep", w.SecPerStep);
    CFG_WriteInteger(ini, s, "SmallMarker", w.SmallMarker);
    CFG_WriteString(ini, s, "SmallInterval", w.SmallInterval);
    CFG_WriteInteger(ini, s, "LargeMarker", w.LargeMarker);
    CFG_WriteString(ini, s, "LargeInterval", w.LargeInterval);
    CFG_WriteString(ini, s, "TimeLabelFormat", w.TimeLabelFormat);
    CFG_WriteString(ini, s, "DateLabelFormat", w.DateLabelFormat);
    CFG_WriteInteger(ini, s, "VertScalePenStyle", w.VertScalePenStyle);
    CFG_WriteInteger(ini, s, "BkgndColor", w.BkgndColor);
    CFG_WriteInteger(ini, s, "GridColor", w.GridColor);
    CFG_WriteInteger(ini, s, "LabelColor", w.LabelColor);
    SavePens(ini);
    CFG_WriteInteger(ini, s, "VerticalSplit", w.VerticalSplit);
    CFG_WriteInteger(ini, s, "VSplitUpperChannels", w.VSplitUpperChannels);
    CFG_WriteInteger(ini, s, "LegendPos", w.LegendPos);
    CFG_WriteInteger(ini, s, "LegendDetails", w.LegendDetails);
    CFG_WriteString(ini, s, "LegendFontName", w.LegendFontName);
    CFG_WriteInteger(ini, s, "LegendFontSize", w.LegendFontSize);
    CFG_WriteString(ini, s, "HorzAxisFontName", w.HorzAxisFontName);
    CFG_WriteInteger(ini, s, "HorzAxisFontSize", w.HorzAxisFontSize);
    CFG_WriteString(ini, s, "VertAxisFontName", w.VertAxisFontName);
    CFG_WriteInteger(ini, s, "VertAxisFontSize", w.VertAxisFontSize);
    for (int n = 0; n < CFG_NUM_WATCH_AXES; ++n) {
        CFG_WriteInteger(ini, s, CFG_IndexedKeyName("AxisAssign", n).c_str(), w.Axis[n].AxisAssign);
        CFG_WriteString(ini, s, CFG_IndexedKeyName("AxisLabel", n).c_str(), w.Axis[n].AxisLabel);
    }
}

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

void CFG_LoadWatchSections(const CIniFile& ini)
{
    LoadWindow(ini);
    LoadListAndPlotter(ini);
    LoadList(ini);
    LoadMemory(ini);
    LoadPlotter(ini);
}

void CFG_SaveWatchSections(CIniFile& ini)
{
    SaveWindow(ini);
    SaveListAndPlotter(ini);
    SaveList(ini);
    SaveMemory(ini);
    SavePlotter(ini);
}
