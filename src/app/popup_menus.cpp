// The context menus of the spectrum graph and the waterfall.
#include "app/popup_menus.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "app/main_graph.h"
#include "app/options_menu.h"
#include "app/frequency_fields.h"
#include "app/help_menu.h"
#include "app/window_registry.h"
#include "config/config_store.h"
#include "config/display_settings.h"
#include "config/macro_settings.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
#include "display/display_layout.h"
#include "analysis/long_term_average.h"
#include "script/formatting.h"
#include "script/interpreter.h"
#include "script/interpreter_context.h"
#include "script/messages.h"
#include "script/string_expressions.h"
#include "util/date_time.h"
#include "util/value_format.h"

namespace {

T_DisplayConfig& D()
{
    return UConfig.Display[0];
}

std::string Formatted(const char* format, double value)
{
    char text[100] = "";
    CLI_FormatNumber(format, value, text, sizeof text);
    return text;
}

void Flags()
{
    ConfigChangeFlags = 0xFFFF;
}

void Toggle(int32_t& value)
{
    value = value != 0 ? 0 : 1;
    Flags();
}

void ConfigPage(T_MainWindow& form, const char* page)
{
    ShowConfigDialogPage(0, form.SelectedDisplaySection, page);
}

void SetVfoToClick(T_MainWindow& form)
{
    UConfig.NcoFreqHz = form.ClickFreq;
    ShowFrequencyInEdit(form.Ed_VFO, UConfig.NcoFreqHz, 0, UConfig.FreqInputFieldsNumDecimalPlaces, ' ');
    if ((UConfig.SdrOptions & CFG_SDR_VFO_FOLLOWS_TRANSCEIVER) != 0) SERIAL_SetRadioFrequency(UConfig.NcoFreqHz);
    DisplayUpdateRequests[9] = 1;
    if (form.Hooks.FreqControlsChanged) form.Hooks.FreqControlsChanged();
}

}  // namespace

void UpdatePopupUserItem(T_MainWindow& form, int index, std::string* caption, bool* visible)
{
    *caption = "";
    *visible = false;
    if (index < 0 || index >= CFG_NUM_USER_MENU_ITEMS) return;
    const T_MacroDef& entry = UserMenuItemTable[index];
    bool show = true;
    if (std::strcmp(entry.Caption, APP_POPUP_PLACEHOLDER) == 0) {
        // Shown in the first popup after start only.
        ++form.PlaceholderShowCount;
        show = form.PlaceholderShowCount <= 2;
    }
    if (entry.Caption[0] == '\0') return;
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, entry.Caption);
    if (context != nullptr) {
        CLI_SetSpectrumRefs(CurrentSpectra, CurrentSpectra + 4);
        char text[81] = "";
        const int result = CLI_EvalString(context, text, sizeof text);
        if (result < 0) std::snprintf(text, sizeof text, "%s", CLI_ErrorCodeToString(context, result));
        CLI_ReleaseContext(context);
        *caption = text;
    }
    *visible = show;
}

void RunPopupUserItem(int index)
{
    if (index < 0 || index >= CFG_NUM_USER_MENU_ITEMS) return;
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_MACRO, UserMenuItemTable[index].Commands);
    if (context == nullptr) return;
    CLI_ExecuteLine(context);
    CLI_ReleaseContext(context);
}

T_PopupState PopupSpectrumPopup(T_MainWindow& form)
{
    T_PopupState p;
    const std::string freq = Formatted("####0.0' Hz'", form.ClickFreq);
    p.Captions["MI_Spc_SetCrs1"] = "Set cursor #1 (red) to " + freq;
    p.Captions["MI_Spc_SetCrs2"] = "Set cursor #2 (green) to " + freq;
    p.Captions["MI_Spc_CopyFreqToClipboard"] = "Copy " + Formatted("####0.0###", form.ClickFreq) + " [Hz] to clipboard";
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "MI_SPC_User1" : "MI_SPC_User2";
        bool visible = false;
        UpdatePopupUserItem(form, i, &p.Captions[name], &visible);
        p.Visible[name] = visible;
    }
    const T_DisplayConfig& d = D();
    const int32_t o = d.DrawingOptions;
    p.Checked = {
        {"Menu_SpecAmplitudeScale", d.AmplitudeGrid != 0},
        {"Menu_SpecFrequencyScale", d.FrequencyGrid != 0},
        {"Menu_WaterfallVisible", d.SpectrumStyleNPos != 3},
        {"Menu_SpectrumGraphVisible", d.SpectrumStyleNPos != 0},
        {"MI_ShowMinMaxInGraph", (o & 0x1) != 0},
        {"Menu_SpecRotated", d.SpectrumOrient != 0},
        {"MI_SpectrumGraphAsBars", (o & 0x2) != 0},
        {"MI_GraphCoarseDisplay", (o & 0x4) != 0},
        {"MI_GraphAutoRange", (o & 0x100) != 0},
        {"MI_GraphPeakHold", (o & 0x8) != 0},
        {"MI_GraphLongTermAvrg1", (o & 0x20) != 0},
        {"MI_GraphLongTermAvrg2", (o & 0x20) != 0},
        {"MI_GraphLongTermAvrg3", (o & 0x20) != 0},
        {"MI_GraphMomentaryFFT", (o & 0x40) != 0},
        {"MI_GRAPH_ShowNormalFft", (o & 0x80) == 0},
        {"MI_GraphShowRadioStations", (d.FreqScaleOptions & 0x20) != 0},
        {"Menu_PopSpectrumRef", UConfig.SpectrumRef.Visible != 0},
        {"MI_LTA_AGC", (d.LongTermAvrgOptions & 0x2) != 0},
    };
    p.Captions["MI_Graph_RadioStationFilename"] = UConfig.FrequencyListFile;
    p.Captions["MI_LTA_Clear"] =
        "&Clear (restart integration, currently N=" + Formatted("#0", CLI_LongTermAverages[0].Weight) + " )";
    return p;
}

T_PopupState Popup_WaterfallPopup(T_MainWindow& form)
{
    T_PopupState p;
    for (int i = 4; i < 6; ++i) {
        const std::string name = i == 4 ? "MI_WF_User1" : "MI_WF_User2";
        bool visible = false;
        UpdatePopupUserItem(form, i, &p.Captions[name], &visible);
        p.Visible[name] = visible;
    }
    char text[81];
    UTL_FormatValueWithUnit(text, sizeof text, 263, SPECDISP_GetFreqUnitCode(0, form.SelectedDisplaySection),
                            form.ClickFreq);
    p.Captions["PM_WFall_SetVFO"] = std::string("Set radio's VFO/NCO to ") + text;
    const T_DisplayConfig& d = D();
    p.Checked = {
        {"Menu_WaterTimeScale", (d.WaterTimeGrid & 1) != 0},
        {"Menu_WaterFreqScale", d.WaterFreqGrid != 0},
        {"Menu_WaterRotated90", d.SpectrumOrient != 0},
        {"Menu_WaterfallVisible2", d.SpectrumStyleNPos != 3},
        {"MI_SpecGraph2", d.SpectrumStyleNPos != 0},
        {"MI_AmplBar", d.AmplitudeBar != 0},
        {"MI_MultiStrip", (d.DrawingOptions & 0x10) != 0},
    };
    std::string bar = "Amplitude bar";
    if (d.AmplitudeBar == 0) {
        bar += " (currently off)";
    } else if (d.AmplBarShowChannelsFromWatchWindow != 0) {
        bar += " (with plotter channels)";
    }
    p.Captions["MI_AmplBar"] = bar;
    p.Captions["PWMenu_CDFAngle"] = "(CDF not enabled)";
    p.Captions["PWMenu_FixCrs1"] = Formatted("'Fix Cursor 1 at '####0.0' Hz'", form.ClickFreq);
    char time[40] = "";
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss", form.ClickTime, time, sizeof time);
    p.Captions["PWMenu_AddNoteForClickedPos"] = Formatted("'Add a note for '####0.0' Hz, '", form.ClickFreq) + time;
    return p;
}

bool APP_RunPopupItem(T_MainWindow& form, const std::string& name)
{
    static const std::map<std::string, std::function<void(T_MainWindow&)>> items = {
        {"Menu_SpecAmplitudeScale", [](T_MainWindow&) { Toggle(D().AmplitudeGrid); }},
        {"Menu_SpecFrequencyScale", [](T_MainWindow&) { Toggle(D().FrequencyGrid); }},
        {"Menu_SpecRotated", [](T_MainWindow&) { Toggle(D().SpectrumOrient); }},
        {"Menu_WaterRotated90", [](T_MainWindow&) { Toggle(D().SpectrumOrient); }},
        {"Menu_WaterTimeScale",
         [](T_MainWindow&) {
             D().WaterTimeGrid ^= 1;  // only bit 0: other bits keep their state
             Flags();
         }},
        {"Menu_WaterFreqScale", [](T_MainWindow&) { Toggle(D().WaterFreqGrid); }},
        {"MI_AmplBarOnOff", [](T_MainWindow&) { Toggle(D().AmplitudeBar); }},
        {"MI_ConfigureAmplBar", [](T_MainWindow& f) { ConfigPage(f, "TS_Spectrum2"); }},
        {"Menu_SpecPlotConfig", [](T_MainWindow& f) { ConfigPage(f, "TS_Spectrum1"); }},
        {"Menu_WaterConfig",
         [](T_MainWindow& f) { ConfigPage(f, D().SpectrumStyleNPos == 4 ? "TS_Spectrum4" : "TS_Spectrum1"); }},
        {"Menu_DisplayColors", [](T_MainWindow& f) { ConfigPage(f, "TS_Spectrum3"); }},
        {"Menu_WaterDisplayColors", [](T_MainWindow& f) { ConfigPage(f, "TS_Spectrum3"); }},
        {"SG_Menu_FFTsettings", WF_Menu_FFTsettingsClick},
        {"WF_Menu_FFTsettings", WF_Menu_FFTsettingsClick},
        {"FS_Menu_FFTsettings", WF_Menu_FFTsettingsClick},
        {"Menu_PopSpectrumRef", [](T_MainWindow& f) { ConfigPage(f, "TS_FreqResp"); }},
        {"MI_LTA_Clear",
         [](T_MainWindow&) {
             CLI_ResetLongTermAverage(0, 0);
             CLI_ResetLongTermAverage(1, 0);
         }},
        {"MI_LTA_AGC", [](T_MainWindow&) { D().LongTermAvrgOptions ^= 0x2; }},
        {"PM_WFall_SetVFO", SetVfoToClick},
        {"Menu_SpecHelp", [](T_MainWindow&) { APP_ShowHelpTopic(175); }},
        {"Menu_WaterHelp", [](T_MainWindow&) { APP_ShowHelpTopic(180); }},
        {"MI_SPC_User1", [](T_MainWindow&) { RunPopupUserItem(0); }},
        {"MI_SPC_User2", [](T_MainWindow&) { RunPopupUserItem(1); }},
        {"MI_WF_User1", [](T_MainWindow&) { RunPopupUserItem(4); }},
        {"MI_WF_User2", [](T_MainWindow&) { RunPopupUserItem(5); }},
    };
    const auto found = items.find(name);
    if (found == items.end()) return false;
    found->second(form);
    return true;
}
