// The watch window's plot options back into the settings, and grid row moves.
#include "instruments/watch_options.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "config/user_config.h"
#include "config/watch_settings.h"
#include "instruments/plot_records.h"
#include "instruments/watch_list.h"

namespace {

template <size_t N>
void CopyText(char (&destination)[N], const char* text, size_t maxChars)
{
    std::snprintf(destination, N, "%.*s", static_cast<int>(std::min(maxChars, N - 1)), text);
}

}  // namespace

void WATCH_DiagramToSettings()
{
    T_WatchWindowConfig& w = UConfig.Watch;
    const T_PlotDiagram& d = WatchDiagram;
    w.SecPerStep = d.dblPlotInterval;
    w.SmallMarker = d.iSmallMarkerStyle;
    w.LargeMarker = d.iLargeMarkerStyle;
    CopyText(w.SmallInterval, d.szSmallMarkerInterval, 80);
    CopyText(w.LargeInterval, d.szLargeMarkerInterval, 80);
    CopyText(w.TimeLabelFormat, d.szTimeLabelFormat, 80);
    CopyText(w.DateLabelFormat, d.szDateLabelFormat, 80);
    w.VertScalePenStyle = d.iGridStyle;
    w.BkgndColor = static_cast<int32_t>(d.dwBackgroundColor);
    w.GridColor = static_cast<int32_t>(d.dwScaleColor);
    w.LabelColor = static_cast<int32_t>(d.dwTimeLabelColor);
    for (int c = 0; c < WATCH_CHANNELS; ++c) {
        T_WatchListEntry& e = w.List[c];
        const T_PlotChannelDisplay& ch = d.Channel[c];
        e.PenColor = static_cast<int32_t>(ch.dwColor);
        e.PenWidth = std::clamp(ch.iPenWidth, 1, 6);
        e.ShowWhat = ch.iValues;
        e.PenDisplayStyle = ch.iGraphStyle;
    }
    w.VerticalSplit = d.iSplit;
    w.VSplitUpperChannels = d.iFirstLowerChannel;
    w.LegendPos = d.iLegendPosition;
    w.LegendDetails = d.iLegendStyle;
    CopyText(w.LegendFontName, d.szLegendFontName, 80);
    w.LegendFontSize = d.iLegendFontSize;
    const T_PlotScale& horizontal = d.Scale[PLOT_SCALE_BOTTOM_UPPER];
    const T_PlotScale& vertical = d.Scale[PLOT_SCALE_LEFT_UPPER];
    CopyText(w.HorzAxisFontName, horizontal.szFontName, 80);
    w.HorzAxisFontSize = horizontal.iFontSize;
    CopyText(w.VertAxisFontName, vertical.szFontName, 80);
    w.VertAxisFontSize = vertical.iFontSize;
    for (int a = 0; a < WATCH_SETTINGS_AXES; ++a) {
        const T_PlotScale& s = d.Scale[WATCH_SCALE_OF_AXIS[a]];
        w.Axis[a].AxisAssign = s.iChannel;
        CopyText(w.Axis[a].AxisLabel, s.szCaption, 80);
    }
}

bool WATCH_MoveGridRow(int32_t from, int32_t to)
{
    auto& grid = WatchFormState.Grid;
    const auto rows = static_cast<int32_t>(grid.size());
    if (from < 1 || to < 1 || from >= rows || to >= rows) return false;
    const T_WatchGridRow moved = grid[static_cast<size_t>(from)];
    grid.erase(grid.begin() + from);
    grid.insert(grid.begin() + to, moved);
    for (int32_t r = 1; r < rows; ++r) grid[static_cast<size_t>(r)][WATCH_COL_NR] = std::to_string(r);
    WatchFormState.bGridEdited = true;
    WATCH_EvaluateWatchList(false);
    return true;
}
