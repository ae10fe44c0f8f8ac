// The Components and View menus' states and window items.
#include "app/components_view_menus.h"

#include "app/window_registry.h"
#include "config/blackbox_settings.h"
#include "config/display_settings.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/sound_device_plugins.h"
#include "display/spectrum_player.h"
#include "util/command_line_args.h"
#include "util/debug_window.h"

namespace {

// True only when the window is up and its CurrentPage hook reports this page. The watch list and
// the plotter are pages of one window, CHILD_WATCH, so their two menu marks are never both set.
// Without the hook the answer is false.
bool PageVisible(T_ChildForm form, const char* page)
{
    if (!APP_ChildFormVisible(form)) return false;
    const T_ChildFormHooks& hooks = APP_ChildFormHooks(form);
    return hooks.CurrentPage && hooks.CurrentPage() == page;
}

// Both calibrator items share the window CHILD_SR_CALIBRATOR and differ only in the page. The
// window is opened first and its visibility checked again, so the page is switched only in a
// window that really came up.
void ShowCalibratorPage(const char* page)
{
    if (ShowSRCalibForm() && APP_ChildFormVisible(CHILD_SR_CALIBRATOR)) {
        const T_ChildFormHooks& hooks = APP_ChildFormHooks(CHILD_SR_CALIBRATOR);
        if (hooks.ShowPage) hooks.ShowPage(page, "");
    }
}

}  // namespace

// Builds a fresh state from the configuration and the windows at each opening. The map keys are
// the menu items' names, so renaming an item means changing its key here too.
T_PopupState MI_ViewClick(const T_MainWindow& form)
{
    T_PopupState s;
    auto& c = s.Checked;
    c["MI_LockWindows"] = UConfig.LockWindows != 0;
    c["Menu_ViewCircuit"] = APP_ChildFormVisible(CHILD_CIRCUIT);
    c["Menu_ShowHumFilterControlPanel"] = APP_ChildFormVisible(CHILD_HUM_FILTER);
    // A missing hook counts as visible. LeftControlsVisible and BottomPanelVisible in
    // control_panel.cpp use the same rule, so the mark and the toggle agree.
    c["Menu_ViewLeftControls"] = !form.Hooks.IsLeftControlsVisible || form.Hooks.IsLeftControlsVisible();
    c["Menu_ViewBottomControls"] = !form.Hooks.IsBottomPanelVisible || form.Hooks.IsBottomPanelVisible();
    c["ViewInputMonitor"] = APP_ChildFormVisible(CHILD_INPUT_MONITOR);
    c["ViewOutputMonitor"] = APP_ChildFormVisible(CHILD_OUTPUT_MONITOR);
    c["MultiToneGenerator1"] = APP_ChildFormVisible(CHILD_GENERATOR);
    c["FilterControlWindow1"] = APP_ChildFormVisible(CHILD_FILTER_CONTROL);
    const int input = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    // With a DLL as input the DLL itself is asked about its panel; for other inputs the stored
    // window position decides, and only the value 1 counts as visible.
    c["MI_SDR_Control"] = input == CFG_INPUT_DLL ? AIO_DllIsControlPanelVisible(true)
                                                  : UConfig.ReceiverPanelPosition.Visible == 1;
    c["DCF77decoder"] = APP_ChildFormVisible(CHILD_TIME_SIGNAL_DECODER);
    // These two marks show whether the calibrators are enabled in the configuration, not whether
    // their window is open.
    c["Menu_SRCalibrator"] = UConfig.SrCalEnabled != 0;
    c["Menu_FOCalibrator"] = UConfig.FoCalEnabled != 0;
    // Item names count from 1, terminals from 0: i = 2 sets Menu_DigimodeTerminal3 from
    // CHILD_TERMINAL1 + 2. The four terminals must therefore stay consecutive in T_ChildForm.
    for (int i = 0; i < 4; ++i) {
        c["Menu_DigimodeTerminal" + std::to_string(i + 1)] =
            APP_ChildFormVisible(static_cast<T_ChildForm>(CHILD_TERMINAL1 + i));
    }
    c["Menu_ViewCmdInterpreter"] = APP_ChildFormVisible(CHILD_COMMAND);
    c["Menu_ViewWatchList"] = PageVisible(CHILD_WATCH, "TS_Grid");
    c["Menu_ViewPlotWindow"] = PageVisible(CHILD_WATCH, "TS_Plotter");
    // The position in this array is the page number given to DEBUG_IsPageVisible, so the names
    // must stay in the order of the debug window's pages.
    const char* debugItems[5] = {"MI_ShowDebugWindow_Main", "Menu_ViewErrorHistory", "Menu_CpuPerformanceWindow",
                                 "MI_ShowDebugWindow_Misc", "MI_ViewComms"};
    for (int page = 0; page < 5; ++page) c[debugItems[page]] = DEBUG_IsPageVisible(page);
    c["Menu_SecondSpectrogram"] = APP_ChildFormVisible(CHILD_SECOND_SPECTROGRAM);
    c["Menu_TimeDomainScope"] = (GetWindowStateByNumber(7) & APP_WINDOW_VISIBLE) != 0;
    c["MI_SpectrumReplay"] = SpectrumPlayer.GetState() == 1;
    const T_DisplayConfig& display = UConfig.Display[0];
    // Each mark is cleared only by the style that shows the other view alone. CFG_STYLE_GRAPH_ONLY
    // unchecks the spectrogram and leaves the graph checked; a style that is neither of the two
    // checks both.
    c["MI_ViewSpectrogram"] = display.SpectrumStyleNPos != CFG_STYLE_GRAPH_ONLY;
    c["MI_ViewSpectrumGraph"] = display.SpectrumStyleNPos != CFG_STYLE_WATERFALL_ONLY;
    c["MI_ViewAmplitudeBar"] = display.AmplitudeBar != 0;
    c["MI_ViewCorrelogram"] = display.CorrelogramVisible != 0;
    s.Captions["MultiToneGenerator1"] =
        std::string("Test Signal &Generator ") + (UConfig.StartSignalGenerator != 0 ? "(ON)" : "(off)");
    s.Enabled["MI_SDR_Control"] = input == CFG_INPUT_DLL ? AIO_DllHasControlPanel(true)
                                                         : input == CFG_INPUT_SDR_IQ || input == CFG_INPUT_PERSEUS;
    return s;
}

// CompType is a set of bits, so a box may hold a hum filter beside other components. A result of 0
// means either that box 0 has one or that none has.
int FirstHumFilterBlackbox()
{
    for (int i = 0; i < CFG_NUM_BLACKBOXES; ++i) {
        if ((UConfig.Blackbox[i].CompType & CFG_BB_HUM_FILTER) != 0) return i;
    }
    return 0;
}

// The visibility is read after the attempt to show the panel, so -1 tells the caller that there is
// no panel to bind.
int Menu_ShowHumFilterControlPanelClick(T_MainWindow& /*form*/)
{
    const int blackbox = FirstHumFilterBlackbox();
    ShowHumCtrlForm();
    return APP_ChildFormVisible(CHILD_HUM_FILTER) ? blackbox : -1;
}

void Menu_ViewCircuitClick(T_MainWindow& /*form*/)
{
    ShowWindowByNumber(5, APP_SHOW_RESTORE);
}

void FilterControlWindow1Click(T_MainWindow& /*form*/)
{
    ShowWindowByNumber(6, APP_SHOW_RESTORE);
}

void MI_SDR_ControlClick(T_MainWindow& /*form*/)
{
    ShowInputDeviceControlPanel(0);
}

void Menu_SecondSpectrogramClick(T_MainWindow& /*form*/)
{
    ShowWindowByNumber(2, APP_SHOW_RESTORE);
}

void Menu_TimeDomainScopeClick(T_MainWindow& /*form*/)
{
    ShowWindowByNumber(7, APP_SHOW_RESTORE);
}

void Menu_SRCalibratorClick(T_MainWindow& /*form*/)
{
    ShowCalibratorPage("TS_SRCalibrator");
}

void Menu_FOCalibratorClick(T_MainWindow& /*form*/)
{
    ShowCalibratorPage("TS_FOCalibrator");
}

void DCF77decoderClick(T_MainWindow& /*form*/)
{
    // Opening the decoder also switches it on in the configuration, before the window is shown, so
    // code run by the opening already sees it active.
    UConfig.DCF77Active = 1;
    ShowDCF77Form();
}

void Menu_DigimodeTerminalClick(T_MainWindow& /*form*/, int terminal)
{
    if (terminal < 0 || terminal > 3) return;
    ShowTerminalForm(terminal, 3);
}

void Menu_ViewWatchListClick(T_MainWindow& /*form*/)
{
    ShowWindowByNumber(3, APP_SHOW_RESTORE);
}

void Menu_ViewPlotWindowClick(T_MainWindow& /*form*/)
{
    ShowWindowByNumber(4, APP_SHOW_RESTORE);
}

void Menu_ViewCmdInterpreterClick(T_MainWindow& /*form*/)
{
    ShowWindowByNumber(8, APP_SHOW_RESTORE);
}

void MI_ToggleWindowsClick(T_MainWindow& /*form*/)
{
    ActivateNextWindow(0);
}

std::string CommandLineText()
{
    std::string text = "Command line parameters :\r\n\n";
    const int count = WIN_GetArgCount();
    // Argument 0 is the program itself and is skipped; with no further arguments the text is just
    // the heading.
    for (int i = 1; i < count; ++i) {
        char arg[128];
        WIN_GetArg(i, arg, sizeof arg);
        text += arg;
        text += "\r\n";
    }
    return text;
}

void MI_ShowCmdLineClick(T_MainWindow& form)
{
    const std::string text = CommandLineText();
    if (form.Hooks.MessageBox) form.Hooks.MessageBox("Telvoro - Command Line", text.c_str());
}
