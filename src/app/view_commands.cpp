// Display switches of the View menu and the graph popup.
#include "app/view_commands.h"

#include "app/colour_controls.h"
#include "app/form_resize.h"
#include "app/frequency_fields.h"
#include "app/main_window.h"
#include "app/popup_menus.h"
#include "app/window_registry.h"
#include "config/config_hooks.h"
#include "config/config_store.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "util/error_history.h"
#include "util/debug_window.h"

namespace {

// These two are indices into DisplayUpdateRequests; writing 1 there asks for a repaint of that
// part alone, where Rebuild flags a change of the whole configuration.
constexpr int kRepaintGraph = 11;
constexpr int kRepaintScale = 9;

// Several commands in one cycle cost the main timer one rebuild.
void Rebuild()
{
    ConfigChangeFlags = CFG_CHANGE_ALL;
}

// The part that HSplit1Moved and TS_FreqResize share. The fonts are fitted before the
// FreqControlsChanged hook is told, and the colour controls come last; the hook may be unset.
void FitFieldsAndColours(T_MainWindow& form)
{
    for (T_FreqEdit* edit : {&form.Ed_VFO, &form.Ed_DispFc, &form.Ed_DispSpan}) FitFontToControl(*edit);
    if (form.Hooks.FreqControlsChanged) form.Hooks.FreqControlsChanged();
    UpdateColourControls(form);
}

}  // namespace

void Menu_SpectrumGraphVisibleClick(T_MainWindow& /*form*/)
{
    // Hiding the graph leaves the waterfall; showing it again gives both, graph right.
    static constexpr int32_t kNext[] = {CFG_STYLE_GRAPH_RIGHT, CFG_STYLE_WATERFALL_ONLY, CFG_STYLE_WATERFALL_ONLY,
                                        CFG_STYLE_WATERFALL_ONLY, CFG_STYLE_3D};
    // The present style is the index into kNext: 0 becomes CFG_STYLE_GRAPH_RIGHT, 1 to 3 become
    // CFG_STYLE_WATERFALL_ONLY, and the 3D entry leads back to itself, so a 3D display is not
    // changed by this command.
    int32_t& style = UConfig.Display[0].SpectrumStyleNPos;
    // A stored style outside the table is left as it is, since it would index past the array; the
    // rebuild is requested all the same.
    if (style >= 0 && style <= CFG_STYLE_3D) style = kNext[style];
    Rebuild();
}

void Menu_WaterfallVisibleClick(T_MainWindow& /*form*/)
{
    static constexpr int32_t kNext[] = {CFG_STYLE_GRAPH_ONLY, CFG_STYLE_GRAPH_ONLY, CFG_STYLE_GRAPH_ONLY,
                                        CFG_STYLE_GRAPH_RIGHT, CFG_STYLE_3D};
    // Being a reference, the assignment below goes straight into the settings. Here 0 to 2 become
    // CFG_STYLE_GRAPH_ONLY and 3 becomes CFG_STYLE_GRAPH_RIGHT; 3D again stays.
    int32_t& style = UConfig.Display[0].SpectrumStyleNPos;
    if (style >= 0 && style <= CFG_STYLE_3D) style = kNext[style];
    Rebuild();
}

void ToggleGraphOption(T_MainWindow& /*form*/, T_GraphOption option)
{
    T_DisplayConfig& d = UConfig.Display[0];
    // XOR flips the one bit and keeps its neighbours: 0x22 with bit 0x2 becomes 0x20, and a second
    // call brings 0x22 back.
    auto invert = [](int32_t bit, bool repaint) {
        UConfig.Display[0].DrawingOptions ^= bit;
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
        // This option lives in FreqScaleOptions, not in DrawingOptions, and it asks for both graph
        // and scale to be repainted, so the lambda above doesn't fit it.
        case T_GraphOption::RadioStations:
            d.FreqScaleOptions ^= 0x20;
            DisplayUpdateRequests[kRepaintGraph] = 1;
            DisplayUpdateRequests[kRepaintScale] = 1;
            break;
        // Needs a rebuild where its neighbours in DrawingOptions get by with a repaint, hence no
        // call of invert.
        case T_GraphOption::MultiStrip:
            d.DrawingOptions ^= 0x10;
            Rebuild();
            break;
        case T_GraphOption::Correlogram:
            // Not a bit but a whole field: any nonzero value becomes 0, and 0 becomes 1.
            d.CorrelogramVisible = d.CorrelogramVisible == 0 ? 1 : 0;
            Rebuild();
            break;
    }
}

int32_t ShellExecuteBusy = 0;

void MI_Graph_RadioStationFilenameClick(T_MainWindow& /*form*/)
{
    CFGDLG_SelectFrequencyListFiles(UConfig.FrequencyListFile);
}

// Runs the popup's item by its name, so both menus go through the same handler and can't drift
// apart. The name must match the popup's.
void MI_ViewAmplitudeBarClick(T_MainWindow& form)
{
    APP_RunPopupItem(form, "MI_AmplBarOnOff");
}

void MI_ShowDebugWindow_MainClick(T_MainWindow& /*form*/)
{
    DEBUG_ShowWindow(0);
}

void Menu_ViewErrorHistoryClick(T_MainWindow& /*form*/)
{
    // The user opens it now: the main timer need not open it again for the errors so far.
    DEBUG_OpenWindowRequest = 0;
    DEBUG_ShowWindow(1);
}

void Menu_CpuPerformanceWindowClick(T_MainWindow& /*form*/)
{
    DEBUG_ShowWindow(2);
}

void MI_ShowDebugWindow_MiscClick(T_MainWindow& /*form*/)
{
    DEBUG_ShowWindow(3);
}

// The debug window's pages are numbered 0 to 4 across these handlers. Only this one and the error
// history's clear the pending request, and they do so before showing the page.
void MI_ViewCommsClick(T_MainWindow& /*form*/)
{
    DEBUG_OpenWindowRequest = 0;
    DEBUG_ShowWindow(4);
}

void MM_WaveFileSettingsClick(T_MainWindow& /*form*/)
{
    ShowConfigDialogPage(0, 0, "TS_WaveFile");
}

void ExitClick(T_MainWindow& form)
{
    // Written before the Close hook runs, so that the closing finds the right value. It also takes
    // back a 1 left by an earlier exit without saving that did not end the program.
    form.ExitWithoutSaving = 0;
    if (ShellExecuteBusy != 0 && form.Hooks.MessageBox) {
        form.Hooks.MessageBox("Telvoro",
                              "Sorry, still waiting for the GODDAMNED ShellExecute\r\nfunction to return. "
                              "Blame it on Microsoft ...\r\nand kill the process with the task manager !");
    }
    if (form.Hooks.Close) form.Hooks.Close();
}

void ExitWithoutSavingClick(T_MainWindow& form)
{
    form.ExitWithoutSaving = 1;
    if (form.Hooks.Close) form.Hooks.Close();
}

void HSplit1Moved(T_MainWindow& form, int panelWidth, int panelHeight)
{
    // The display is arranged first, then fonts and colours follow; TS_FreqResize needs the second
    // step alone.
    APP_FormResize(form, panelWidth, panelHeight);
    FitFieldsAndColours(form);
}

void TS_FreqResize(T_MainWindow& form)
{
    FitFieldsAndColours(form);
}
