// The context menus of the spectrum graph and the waterfall.
#include "app/popup_menus.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "app/main_graph.h"
#include "app/readout_cursors.h"
#include "app/time_navigation.h"
#include "app/options_menu.h"
#include "app/frequency_fields.h"
#include "app/help_menu.h"
#include "app/window_registry.h"
#include "config/config_store.h"
#include "config/display_settings.h"
#include "config/macro_settings.h"
#include "config/receiver_settings.h"
#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
#include "media/server/web_receiver.h"
#include "analysis/analyser_queries.h"
#include "display/display_layout.h"
#include "display/display_menu_texts.h"
#include "display/spectrum_frequencies.h"
#include "display/main_form_display.h"
#include "analysis/long_term_average.h"
#include "script/formatting.h"
#include "script/interpreter.h"
#include "script/interpreter_context.h"
#include "script/messages.h"
#include "script/string_expressions.h"
#include "util/date_time.h"
#include "util/value_format.h"

namespace {

constexpr int kDirectionFinderPhaseMode = 1;  // the channel runs the colour direction finder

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
    OWRX_SyncClientParams();
    DisplayUpdateRequests[9] = 1;
    if (form.Hooks.FreqControlsChanged) form.Hooks.FreqControlsChanged();
}

// The direction finder's angle at the clicked waterfall point (the line the click read back into
// the cursor spectrum), or NaN when the selected channel runs no colour direction finder.
double AzimuthAtClick(const T_MainWindow& form)
{
    const int section = form.SelectedDisplaySection;
    if (section < 0 || section > 3 || SPECDISP_GetPhaseMode(0, section) != kDirectionFinderPhaseMode) return NAN;
    const T_SPECTRUM* s = MainFormDisplay.CursorSpectra[0];
    if (!IsValidSpectrum(s) || s->iDataType != SPECTRUM_TYPE_RDF || !(s->dblBinWidth_Hz > 0.0)) return NAN;
    const double bin = (form.ClickFreq - CLI_GetFreqOffset(0, section) - s->dblFreqOffset_Hz) / s->dblBinWidth_Hz;
    const long k = std::lround(bin);
    if (k < 0 || k >= s->iNrOfBins) return NAN;
    return reinterpret_cast<const T_RdfBin*>(SpectrumFloats(s))[k].i16Azimuth * 0.1;
}

// "Add marker for <time,freq>": a note of the user's for the clicked time and frequency goes into
// the event log, and the waterfall is drawn again to show it.
void AddNoteForClickedPos(T_MainWindow& form)
{
    if (!EventLogDialog) return;
    char time[40] = "";
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss  ", form.ClickTime, time, sizeof time);
    char freq[21] = "";
    UTL_FormatValueWithUnit(freq, sizeof freq, 263, 17, form.ClickFreq);
    std::string note;
    if (EventLogDialog("Add note for time & frequency", std::string(time) + freq, note, nullptr, nullptr) != 1) return;
    SpecEventLog.AddEvent(form.ClickTime, form.ClickFreq, 0, note.substr(0, 1999).c_str());
    if ((D().DrawingOptions & CFG_DRAW_NO_REDRAW_ON_CHANGE) == 0) DisplayUpdateRequests[8] = 1;
}

// "Suppress signals from this direction": the cardioid's null turns to the clicked azimuth.
void SetNullToClickedAzimuth(T_MainWindow& form)
{
    ColorDFConfig.NullDirection[0] = static_cast<float>(form.ClickAzimuth);
    if (ColorDFConfig.NullingCardioid == 0) ColorDFConfig.NullingCardioid = 1;
    Flags();
}

void ShowDirectionFinderOptions(T_MainWindow& form)
{
    if (form.Hooks.ShowControlPage) form.Hooks.ShowControlPage("TS_Compass");
    ConfigPage(form, "TS_CDF");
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
    p.Captions["SG_Menu_FFTsettings"] = SPECDISP_GetFftSettingsMenuText(form.SelectedDisplaySection < 4 ? form.SelectedDisplaySection : 0);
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
    const double azimuth = AzimuthAtClick(form);
    if (std::isnan(azimuth)) {
        p.Captions["PWMenu_CDFAngle"] = "(CDF not enabled)";
    } else {
        form.ClickAzimuth = azimuth;
        p.Captions["PWMenu_CDFAngle"] = "Azimuth angle = " + Formatted("###0.0'\xC2\xB0'", azimuth);
    }
    p.Captions["PWMenu_FixCrs1"] = "Fix Cursor 1 at " + Formatted("####0.0' Hz'", form.ClickFreq);
    char time[40] = "";
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss", form.ClickTime, time, sizeof time);
    p.Captions["PWMenu_AddNoteForClickedPos"] = "Add a note for " + Formatted("####0.0' Hz, '", form.ClickFreq) + time;
    p.Enabled["PWMenu_UnlockCrs"] = (ReadoutCursors[0].Flags & APP_CURSOR_FIXED) != 0;
    p.Captions["WF_Menu_FFTsettings"] = SPECDISP_GetFftSettingsMenuText(form.SelectedDisplaySection < 4 ? form.SelectedDisplaySection : 0);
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
        {"MI_Spc_SetCrs1", MI_Crs_Set1Click},
        {"MI_Spc_SetCrs2", MI_Crs_Set2Click},
        {"PWMenu_FixCrs1", PWMenu_FixCrs1Click},
        {"PWMenu_UnlockCrs", PWMenu_UnlockCrsClick},
        {"PWMenu_AddNoteForClickedPos", AddNoteForClickedPos},
        {"PWMenu_JumpToNearestMarker", [](T_MainWindow& f) { ShowEventLogInfo(f, f.ClickTime, 5); }},
        {"PWMenu_CDFSetNullAngle", SetNullToClickedAzimuth},
        {"PWMenu_CDFOptions", ShowDirectionFinderOptions},
    };
    const auto found = items.find(name);
    if (found == items.end()) return false;
    found->second(form);
    return true;
}
