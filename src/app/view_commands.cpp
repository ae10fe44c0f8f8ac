// Display switches of the View menu and the graph popup.
#include "app/view_commands.h"

#include "app/main_window.h"
#include "config/config_store.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"

namespace {

constexpr int kRepaintGraph = 11;
constexpr int kRepaintScale = 9;

// Several commands in one cycle cost the main timer one rebuild.
void Rebuild()
{
    ConfigChangeFlags = CFG_CHANGE_ALL;
}

}  // namespace

void Menu_SpectrumGraphVisibleClick(T_MainWindow& /*form*/)
{
    // Hiding the graph leaves the waterfall; showing it again gives both, graph right.
    static constexpr int32_t kNext[] = {CFG_STYLE_GRAPH_RIGHT, CFG_STYLE_WATERFALL_ONLY, CFG_STYLE_WATERFALL_ONLY,
                                        CFG_STYLE_WATERFALL_ONLY, CFG_STYLE_3D};
    int32_t& style = UConfig.Display[0].SpectrumStyleNPos;
    if (style >= 0 && style <= CFG_STYLE_3D) style = kNext[style];
    Rebuild();
}

void Menu_WaterfallVisibleClick(T_MainWindow& /*form*/)
{
    static constexpr int32_t kNext[] = {CFG_STYLE_GRAPH_ONLY, CFG_STYLE_GRAPH_ONLY, CFG_STYLE_GRAPH_ONLY,
                                        CFG_STYLE_GRAPH_RIGHT, CFG_STYLE_3D};
    int32_t& style = UConfig.Display[0].SpectrumStyleNPos;
    if (style >= 0 && style <= CFG_STYLE_3D) style = kNext[style];
    Rebuild();
}

void ToggleGraphOption(T_MainWindow& /*form*/, T_GraphOption option)
{
    T_DisplayConfig& d = UConfig.Display[0];
    auto invert = [&d](int32_t bit, bool repaint) {
        d.DrawingOptions ^= bit;
        if (repaint) DisplayUpdateRequests[kRepaintGraph] = 1;
    };
    switch (option) {
        case T_GraphOption::MinMax: invert(0x1, false); break;  // shows with the next regular repaint
        case T_GraphOption::Bars: invert(0x2, true); break;
        case T_GraphOption::Coarse: invert(0x4, true); break;
        case T_GraphOption::PeakHold: invert(0x8, true); break;
        case T_GraphOption::LongTermAverage: invert(0x20, true); break;
        case T_GraphOption::MomentaryFft: invert(0x40, true); break;
        case T_GraphOption::NormalFft: invert(0x80, true); break;
        case T_GraphOption::AutoRange: invert(0x100, true); break;
        case T_GraphOption::RadioStations:
            d.FreqScaleOptions ^= 0x20;
            DisplayUpdateRequests[kRepaintGraph] = 1;
            DisplayUpdateRequests[kRepaintScale] = 1;
            break;
        case T_GraphOption::MultiStrip:
            d.DrawingOptions ^= 0x10;
            Rebuild();
            break;
        case T_GraphOption::Correlogram:
            d.CorrelogramVisible = d.CorrelogramVisible == 0 ? 1 : 0;
            Rebuild();
            break;
    }
}
