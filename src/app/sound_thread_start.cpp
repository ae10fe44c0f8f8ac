// Starting and stopping audio processing from the main window.
#include "app/sound_thread_start.h"

#include "app/main_graph.h"
#include "analysis/input/analysis_input.h"
#include "app/engine_link.h"
#include "app/main_window.h"
#include "app/main_window_services.h"
#include "app/start_stop_menu.h"
#include "app/string_edit.h"
#include "app/time_navigation.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "engine/fft_filter_setup.h"
#include "engine/circuit_switching.h"
#include "engine/sound_module.h"
#include "media/analysis_input_record.h"
#include "util/date_time.h"

namespace {

bool AnalysesAFile(int32_t mode)
{
    return mode == ANALYSIS_MODE_DIRECT || mode == ANALYSIS_MODE_CHAIN || mode == ANALYSIS_MODE_PLAY;
}

bool InputIsFileStreamOrSerialPort()
{
    const int32_t kind = SOUND_InputKind.load();
    return kind == SOUND_IO_AUDIO_FILE || kind == SOUND_IO_STREAM || kind == SOUND_IO_COM_PORT;
}

// The time of the first sample, and whether the thread is to take it instead of the clock. The
// thread reads the analysis record under its file lock.
void SetFirstSampleTime(double unixTime, bool chosen)
{
    CSoundFileAccessLock lock;
    AudioFileParams.StartTime = unixTime;
    AnalysisArbitraryTimeStamp = chosen ? 1 : 0;
}

}  // namespace

void StartSoundThread()
{
    if (SOUND_ThreadFinished.load() != 0 && EngineLink.ThreadExists()) EngineLink.TerminateAndDeleteThread();
    SOUND_SecondsProcessed.store(0.0);
    if (EngineLink.ThreadExists()) {
        // One thread only: the running one takes the settings and opens the devices again.
        SOUND_RequestUpdateAudioSettings();
        EngineLink.RequestInitAudioDevices();
    } else {
        SOUND_ApplyCircuitSettings();
        EngineLink.CreateThread();  // suspended, the terminate request cleared
        FFTFILT_ApplyFilterSettings(0);
        FFTFILT_ApplyFilterSettings(1);
    }
    SPECDISP_SetStatusMessage(APP_SLOT_SOUND_THREAD, "");
    TimeScrollOffset = 0;
    if (T_MainWindow* form = APP_MainWindow()) UpdateTimeScrollControls(*form);
}

void StartAudioProcessing()
{
    SOUND_ApplyCircuitSettings();
    if (!AnalysesAFile(AudioFileParams.Mode) && ClosedAnalysisWasDirect == 0 && !InputIsFileStreamOrSerialPort()) {
        AnalyserPaused = 0;
        SOUND_HoldRequest.store(0);
        StartSoundThread();
        return;
    }
    {
        CSoundFileAccessLock lock;
        AudioFileParams.Mode = ANALYSIS_MODE_NONE;
    }
    ClosedAnalysisWasDirect = 0;
    EngineLink.InitBigBuffers(SOUND_RINGS_MAIN_ANALYSER | SOUND_RINGS_SECOND_SPECTROGRAM);
    AcquisitionPercent = 0;
    EngineLink.RequestBigBufferCheck();
    SOUND_SetInputOutputEnabled(UConfig.StartSoundInput != 0, UConfig.StartSoundOutput != 0);
    AnalyserPaused = 0;
    SOUND_HoldRequest.store(0);
    StartSoundThread();
}

void Menu_StartSoundThdClick(T_MainWindow& form)
{
    SetFirstSampleTime(APP_NowUtc(form), false);
    EngineLink.RequestInitAudioDevices();
    SOUND_InputOpened = 0;
    SOUND_OutputOpened = 0;
    StartAudioProcessing();
}

void MI_StartWithArbitraryTimestampClick(T_MainWindow& form)
{
    if (!(UConfig.ManualAnalysisStartTime > 0.0)) UConfig.ManualAnalysisStartTime = APP_NowUtc(form);
    char text[80];
    UTL_FormatDateTime(APP_START_TIME_PATTERN, UConfig.ManualAnalysisStartTime, text, sizeof text);
    if (STREDIT_EditString("Start processing with arbitrary date & time", "Enter start time (YYYY-MM-DD hh:mm:ss)",
                           text, 39, 0) == 0) {
        return;
    }
    const char* cursor = text;
    UTL_ParseDateTime(APP_START_TIME_PATTERN, &UConfig.ManualAnalysisStartTime, &cursor);
    SetFirstSampleTime(UConfig.ManualAnalysisStartTime, true);
    StartAudioProcessing();
}

void Stop1Click()
{
    EngineLink.TerminateAndDeleteThread();
}
