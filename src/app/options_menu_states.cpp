// The Options menu's states and its device control items.
#include "app/options_menu_states.h"

#include "app/window_registry.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
#include "devices/sound_device_plugins.h"
#include "devices/volume_controls.h"
#include "references/gps_fix.h"

namespace {

int InputKind()
{
    return CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
}

int OutputKind()
{
    return CFG_GetInputDeviceType(MConfig.AudioOutputDeviceOrDriver);
}

bool IsSoundCard(int kind)
{
    return kind < CFG_INPUT_NONE || kind > CFG_INPUT_SDR_IQ;
}

struct T_DeviceItem {
    std::string Caption;
    bool Enabled;
};

T_DeviceItem InputItem(int kind)
{
    switch (kind) {
    case CFG_INPUT_NONE: return {"Show control panel for input - currently 'None'", false};
    case CFG_INPUT_NAMED_PIPE: return {"Show control panel for input via named pipe (n/a)", false};
    case CFG_INPUT_SERIAL_PORT: return {"Show control panel for input via 'COM' port", true};
    case CFG_INPUT_STREAM: return {"Show control panel for input via TCP/IP", true};
    case CFG_INPUT_DLL: return {"Show control panel for audio-&input-DLL", AIO_DllHasControlPanel(true)};
    case CFG_INPUT_PERSEUS: return {"Show control panel for PERSEUS", true};
    case CFG_INPUT_SDR_IQ: return {"Show control panel for SDR-IQ", true};
    default: return {"&Volume control for \"Record\" (audio in)", true};
    }
}

T_DeviceItem OutputItem(int kind)
{
    switch (kind) {
    case CFG_INPUT_NONE: return {"Show control panel for output - currently 'None'", false};
    case CFG_INPUT_NAMED_PIPE: return {"Show control panel for output via named pipe (n/a)", false};
    case CFG_INPUT_SERIAL_PORT: return {"Show control panel for output via 'COM' port", true};
    case CFG_INPUT_STREAM: return {"Show control panel for output via TCP/IP", true};
    case CFG_INPUT_DLL: return {"Show control panel for audio-&output-DLL", AIO_DllHasControlPanel(false)};
    case CFG_INPUT_PERSEUS: return {"Show control panel for PERSEUS (n/a)", false};
    case CFG_INPUT_SDR_IQ: return {"Show control panel for SDR-IQ (n/a)", false};
    default: return {"Volume control for \"&Play\" (audio out)", true};
    }
}

bool DeviceControlClick(T_MainWindow& form, int kind, bool input)
{
    if (IsSoundCard(kind)) {
        if (input ? OpenAudioInputControl() : OpenAudioOutputControl()) return true;
        if (form.Hooks.MessageBox) form.Hooks.MessageBox("Telvoro - Volume control", kNoVolumeControlText);
        return false;
    }
    switch (kind) {
    case CFG_INPUT_DLL:
        return AIO_DllShowControlPanel(input);
    case CFG_INPUT_PERSEUS:
    case CFG_INPUT_SDR_IQ:
        return ShowInputDeviceControlPanel(0) != 0;
    default:
        // Network streams and serial ports have no panel of their own yet.
        return false;
    }
}

}  // namespace

T_PopupState MI_OptionsClick(const T_MainWindow& /*form*/)
{
    T_PopupState s;
    s.Checked["Menu_SRcalib"] = UConfig.SrCalEnabled != 0 || UConfig.FoCalEnabled != 0;
    s.Checked["Menu_AudioFileServer"] = UConfig.ConsADCactive != 0 || UConfig.ProdDACactive != 0;
    const int input = InputKind();
    s.Checked["MI_SDR_Config"] = input == CFG_INPUT_SDR_IQ || input == CFG_INPUT_PERSEUS || input == CFG_INPUT_DLL;
    s.Checked["MI_GPS_Rx"] = APP_ChildFormVisible(CHILD_GPS_RECEIVER);
    // A port given by its path (or a network address) keeps the number 0: it is still a port.
    const char* gpsPortText = MConfig.GpsFullPortName;
    const bool gpsPortByText = gpsPortText[0] == '/' || SERIAL_IsNetworkAddress(gpsPortText);
    if (MConfig.GpsPortNumber == 0 && !gpsPortByText) {
        s.Captions["MI_GPS_Rx"] = "GPS receiver: off (or invalid port) ... ";
    } else if (GPS_ReadFix().posValid != 0) {
        s.Captions["MI_GPS_Rx"] = "GPS receiver: on, position ok ... ";
    } else {
        s.Captions["MI_GPS_Rx"] = "GPS receiver: waiting for position ... ";
    }
    const T_DeviceItem in = InputItem(input);
    s.Captions["Menu_AudioInputControl"] = in.Caption;
    s.Enabled["Menu_AudioInputControl"] = in.Enabled;
    const T_DeviceItem out = OutputItem(OutputKind());
    s.Captions["Menu_AudioOutputControl"] = out.Caption;
    s.Enabled["Menu_AudioOutputControl"] = out.Enabled;
    return s;
}

bool Menu_AudioInputControlClick(T_MainWindow& form)
{
    return DeviceControlClick(form, InputKind(), true);
}

bool Menu_AudioOutputControlClick(T_MainWindow& form)
{
    return DeviceControlClick(form, OutputKind(), false);
}

void MI_SDR_ConfigClick(T_MainWindow& /*form*/)
{
    ShowInputDeviceControlPanel(1);
}

void Menu_SRcalibClick(T_MainWindow& /*form*/)
{
    if (ShowSRCalibForm() && APP_ChildFormVisible(CHILD_SR_CALIBRATOR)) {
        const T_ChildFormHooks& hooks = APP_ChildFormHooks(CHILD_SR_CALIBRATOR);
        if (hooks.ShowPage) hooks.ShowPage("TS_SRCalibrator", "");
    }
}

void MI_HTTP_ServerClick(T_MainWindow& /*form*/)
{
    ShowHttpServerForm();
}

void MI_GPS_RxClick(T_MainWindow& /*form*/)
{
    ShowGPSReceiverForm();
}
