// The triggered audio recorder's menu.
#include "app/recorder_menu.h"

#include <cstdio>

#include "app/file_analysis_commands.h"
#include "app/main_window.h"
#include "app/window_registry.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "engine/circuit_nodes.h"
#include "engine/recorder.h"
#include "engine/sound_module.h"

namespace {

constexpr int RECORDER_WAITING = 1;
constexpr int RECORDER_RECORDING = 2;
constexpr int RECORDER_POST_TRIGGER = 3;
constexpr int RECORDER_NOT_WRITING = 4;
constexpr int RECORDER_FILE_ERROR = 7;

std::string RecorderFileName()
{
    char name[256] = "";
    SOUND_RecorderFile.GetFileName(name, sizeof name);
    return name;
}

std::string NextRecorderFileName(double now, int size)
{
    char name[512] = "";
    SOUND_MakeRecorderFileName(now, name, size);
    return name;
}

std::string WithoutDirectory(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    return (slash == std::string::npos ? name : name.substr(slash + 1)).substr(0, 200);
}

bool Triggered()
{
    return (UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED) != 0;
}

}  // namespace

T_RecorderMenuState MI_TrigAudioRecClick(double now)
{
    T_RecorderMenuState m;
    const bool open = SOUND_RecorderFile.IsOutputOpen() != 0;
    const std::string file = RecorderFileName();
    m.CurrentFileCaption = (open ? "Current file: \"" : "Last recorded: \"") + file + "\"";
    if (Triggered()) {
        m.StatusEnabled = true;
        std::string status = "passive";
        m.StartStopCaption = "Start recorder (manually)";
        char text[80];
        switch (SOUND_GetRecorderState()) {
        case RECORDER_WAITING:
            std::snprintf(text, sizeof text, "waiting for trigger, %ds buffered",
                          static_cast<int>(SOUND_GetRecorderBufferedSeconds()));
            status = text;
            break;
        case RECORDER_RECORDING:
            std::snprintf(text, sizeof text, "triggered, %.1fs buffered", SOUND_GetRecorderBufferedSeconds());
            status = text;
            m.StartStopCaption = "Stop recorder (manually)";
            break;
        case RECORDER_POST_TRIGGER:
            std::snprintf(text, sizeof text, "post-trigger phase (%d sec)",
                          static_cast<int>(UConfig.PostTrigSeconds + 0.5));
            status = text;
            m.StartStopCaption = "Stop recorder (manually)";
            break;
        case RECORDER_NOT_WRITING:
            status = "triggered, but not writing (error!)";
            m.StartStopCaption = "Stop recorder (manually)";
            break;
        default: break;
        }
        m.StatusCaption = "Audio Recorder: " + status;
        return m;
    }
    m.StatusCaption = "Triggered audio recorder: not enabled";
    m.StatusEnabled = false;
    m.StartStopCaption = open ? "Stop recording \"" + WithoutDirectory(file) + "\""
                              : "Start recording \"" + NextRecorderFileName(now, 255) + "\"";
    return m;
}

void MI_TAR_StartStopClick(double now)
{
    if (Triggered()) {
        const int state = SOUND_GetRecorderState();
        const bool running = state == RECORDER_RECORDING || state == RECORDER_POST_TRIGGER || state == RECORDER_FILE_ERROR;
        SOUND_TriggerRecorder(running ? 0 : 1);
        return;
    }
    if (SOUND_RecorderFile.IsOutputOpen() != 0) {
        StopRecording();
        return;
    }
    const std::string name = NextRecorderFileName(now, 511);
    StartRecording(name.c_str(), UConfig.WaveSaveFileMode == 1 ? 1 : 0);
}

std::string APP_RecordingItemCaption(double now)
{
    if (SOUND_RecorderFile.IsOutputOpen() != 0) return "Stop recording " + RecorderFileName();
    const char* node = SOUND_GetNodeLongName(SOUND_GetRecorderSourceNode());
    return std::string("Start recording ") + (node != nullptr ? node : "") + ", " + NextRecorderFileName(now, 255);
}

int ShowRecorderSourceOptions()
{
    const T_MainWindow* form = APP_MainWindow();
    const int channel = form != nullptr ? form->SelectedDisplaySection : 0;
    if (ShowConfigDialogPage(0, channel, "TS_WaveFile") == 0) return 0;
    const T_ChildFormHooks& dialog = APP_ChildFormHooks(CHILD_CONFIG_DIALOG);
    if (dialog.DropDownControl) dialog.DropDownControl("CB_AudioRecorderSource");
    return 1;
}
