// The information commands of the main window's "Help" menu.
#include "app/information_commands.h"
#include "app/window_registry.h"

#include <cstdarg>
#include <cstdio>

#include "app/main_window.h"
#include "app/main_window_services.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "devices/perseus_control.h"
#include "devices/sdr14_control.h"
#include "devices/sound_device.h"
#include "platform/instance_info.h"
#include "util/help_launcher.h"

namespace {

void Append(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* text, const char* format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    *text += line;
}

const char* Text(const char* text)
{
    return text != nullptr ? text : "";
}

void AppendSoundCard(std::string* text, const CSound& device)
{
    T_SoundFormat in{};
    T_SoundFormat out{};
    device.GetInputFormat(&in);
    device.GetOutputFormat(&out);
    Append(text,
           " Input  device : %s\n Output device: %s\n Channels:  \tIn=%d, \tOut=%d\n"
           " Samprate:  \tIn=%ld Hz, \tOut=%ld Hz\n Resolution: \tIn=%d bit, \tOut=%d bit\n"
           " Buffers:   \tIn=%d*%d,  \tOut=%d*%d samples .",
           Text(device.GetInputDeviceName()), Text(device.GetOutputDeviceName()), in.Channels,
           out.Channels, static_cast<long>(device.GetInputSampleRate()),
           static_cast<long>(device.GetOutputSampleRate()), in.BitsPerSample, out.BitsPerSample,
           device.GetNumInputBuffers(), device.GetInputBufferSize(), device.GetNumOutputBuffers(),
           device.GetOutputBufferSize());
}

}  // namespace

std::string APP_AudioDeviceReport()
{
    std::string text = "Currently opened device...\n";
    switch (CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver)) {
        case CFG_INPUT_PERSEUS:
            if (PerseusDev != nullptr) {
                Append(&text, "\tPERSEUS:\n\tSerial Number:  \t%s\n\tOutput rate: \t%lf samples/sec\n\tLast error msg: \t%s .",
                       Text(PerseusDev->GetSerialNumber()), PerseusDev->GetSampleRate(-1),
                       Text(PerseusDev->GetLastErrorText()));
            }
            break;
        case CFG_INPUT_SDR_IQ:
            if (SDR14Dev != nullptr) {
                Append(&text,
                       "\tSDR-IQ / SDR-14:\n\tSerial Number:  \t%s\n\tADC clock  : \t%lf Hz\n\tOutput rate: \t%lf "
                       "samples/sec\n\tLast error msg: \t%s .",
                       Text(SDR14Dev->GetSerialNumber()), SDR14Dev->GetAdcClock(), SDR14Dev->GetOutputRate(),
                       Text(SDR14Dev->GetLastErrorText()));
            }
            break;
        default:
            if (SoundDev != nullptr) {
                AppendSoundCard(&text, *SoundDev);
            } else {
                text += "\tSoundcard-device not allocated.";
            }
            break;
    }
    Append(&text, "\nCurrentWD= %s", InstanceInfo.StartDirectory.c_str());
    Append(&text, "\nExecPath = %s", APP_DataFilesDirectory().c_str());
    return text;
}

void MI_ASysInfoClick(T_MainWindow& /*form*/)
{
    APP_ShowMessageBox(APP_AudioDeviceReport().c_str(), "Telvoro - Audio Device Info");
}

void MI_LastBrowserCmdClick(T_MainWindow& /*form*/)
{
    APP_ShowMessageBox(HELP_LastCommandLine, "Telvoro - Last Help Browser Commandline");
}

void About1Click(T_MainWindow& form)
{
    if (form.Hooks.ShowAboutBox) form.Hooks.ShowAboutBox();
}

void MultiToneGenerator1Click()
{
    ShowGeneratorForm(1);
}
