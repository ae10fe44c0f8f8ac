// The "Start/Stop" menu's states and switches.
#include "app/start_stop_menu.h"

#include "analysis/analyser.h"
#include "app/main_window.h"
#include "app/main_window_services.h"
#include "app/time_navigation.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/waterfall_state.h"
#include "engine/circuit_switching.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "engine/tap_points.h"

int32_t& AnalyserPaused = ANALYSER_Get(0).Paused;

namespace {

constexpr int COMPONENT_AUDIO_INPUT_LEFT = 20;
constexpr int COMPONENT_AUDIO_OUTPUT_LEFT = 22;
constexpr int COMPONENT_AUDIO_FILE_INPUT = 45;

bool ComponentActive(int component)
{
    return SOUND_GetComponentState(component) == COMPONENT_ACTIVE;
}

void OutputCaption(T_StartStopMenuState& m)
{
    const bool ok = ComponentActive(COMPONENT_AUDIO_OUTPUT_LEFT);
    const int32_t kind = SOUND_OutputKind.load();
    const char* text;
    if (UConfig.ProdDACactive != 0) {
        text = ok ? "Audio output: to FILE STREAM, ok" : "Audio output: waiting for AUDIO STREAM (file)";
    } else if (kind == SOUND_IO_AUDIO_FILE) {
        text = ok ? "Audio output: to FILE, ok" : "Audio output: to FILE, waiting";
    } else if (kind == SOUND_IO_STREAM) {
        text = ok ? "Audio output: to STREAM, ok" : "Audio output: to STREAM, waiting";
    } else if (kind == SOUND_IO_AUDIO_MSG) {
        text = ok ? "Audio output: via AUDIO MESSAGES, ok" : "Audio output: via AUDIO MESSAGES, waiting";
    } else if (UConfig.StartSoundOutput == 0) {
        text = "Audio output: passive";
    } else {
        text = ok ? "Audio output: to DAC, active" : "Audio output: to DAC, not active";
    }
    m.OutputCaption = text;
    m.OutputChecked = ok;
}

void InputCaption(T_StartStopMenuState& m)
{
    const int32_t kind = SOUND_InputKind.load();
    std::string text;
    bool ok;
    if (kind == SOUND_IO_AUDIO_FILE || kind == SOUND_IO_STREAM || kind == SOUND_IO_COM_PORT) {
        ok = ComponentActive(COMPONENT_AUDIO_FILE_INPUT);
        const char* source = kind == SOUND_IO_AUDIO_FILE ? "FILE" : kind == SOUND_IO_STREAM ? "STREAM" : "COM PORT";
        text = std::string("Audio input: from ") + source + (ok ? ", active" : ", waiting");
    } else {
        ok = ComponentActive(COMPONENT_AUDIO_INPUT_LEFT);
        if (UConfig.ConsADCactive != 0) {
            text = ok ? "Audio input: from FILE STREAM, ok" : "Audio input: waiting for AUDIO STREAM (file)";
        } else if (kind == SOUND_IO_AUDIO_MSG) {
            text = ok ? "Audio input: via AUDIO MESSAGES, ok" : "Audio input: via AUDIO MESSAGES, waiting";
        } else {
            const int32_t device = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
            const bool sdr = device == CFG_INPUT_SDR_IQ || device == CFG_INPUT_PERSEUS || device == CFG_INPUT_DLL;
            text = sdr ? "Audio input: from SDR" : "Audio input: from ADC";
            if (ok) {
                text += ", active";
            } else if (UConfig.StartSoundInput != 0) {
                text += ", waiting for something";
            }
        }
    }
    if (UConfig.StartSoundInput == 0) text += ", switched off";
    m.InputCaption = text;
    m.InputChecked = ok;
}

}  // namespace

T_StartStopMenuState MI_StartStopClick()
{
    return APP_StartStopMenuState(SOUND_IsThreadRunning());
}

T_StartStopMenuState APP_StartStopMenuState(bool running)
{
    T_StartStopMenuState m;
    m.SoundThreadChecked = running;
    if (running) {
        OutputCaption(m);
        InputCaption(m);
    } else {
        m.OutputCaption = "Audio output temp. disabled";
        m.InputCaption = "Audio input temp. disabled";
    }
    m.MainSpectrumCaption = AnalyserPaused != 0 ? "Spectrum Analyser  #1 (PAUSED!)" : "Spectrum Analyser  #1";
    m.MainSpectrumChecked = UConfig.Display[0].SpectrumActive != 0;
    m.RightSpectrumChecked = UConfig.Display[1].SpectrumActive != 0;
    m.RightSpectrumEnabled = UConfig.ADC_Channels >= 2 || UConfig.ChainBothChannels != 0;
    return m;
}

void Menu_AudioOutputActiveClick()
{
    UConfig.StartSoundOutput = UConfig.StartSoundOutput != 0 ? 0 : 1;
    SOUND_SetInputOutputEnabled(UConfig.StartSoundInput != 0, UConfig.StartSoundOutput != 0);
}

void Menu_AudioInputActiveClick()
{
    UConfig.StartSoundInput = UConfig.StartSoundInput != 0 ? 0 : 1;
    SOUND_SetInputOutputEnabled(UConfig.StartSoundInput != 0, UConfig.StartSoundOutput != 0);
}

void Menu_MainSpectrumActiveClick(T_MainWindow& form)
{
    if (AnalyserPaused != 0) {
        AnalyserPaused = 0;
        UConfig.Display[0].SpectrumActive = 1;
        WaterfallStates[0].StripState = 0;  // free-running again
        return;
    }
    UConfig.Display[0].SpectrumActive = UConfig.Display[0].SpectrumActive != 0 ? 0 : 1;
    AnalyserPaused = UConfig.Display[0].SpectrumActive == 0 ? 1 : 0;
    if (UConfig.Display[0].SpectrumActive != 0) {
        TimeScrollOffset = 0;
        UpdateTimeScrollControls(form);
    }
}

void Menu_RightSpectrumActiveClick()
{
    if (GuiBusyCount > 0) return;
    UConfig.Display[1].SpectrumActive = UConfig.Display[1].SpectrumActive != 0 ? 0 : 1;
}
