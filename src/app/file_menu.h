// The "File" menu: user settings profiles (load, save as, the recent list), the reference
// spectrum, screen captures, and what the menu shows when it opens (the next capture file, the
// recording, the analysed file, the running automatic functions). Main thread only.
#pragma once

#include <string>

#include "app/main_window.h"

struct T_FileMenuState {
    std::string CaptureNowCaption;
    std::string StartRecordingCaption;
    std::string StopFileAnalysisCaption;
    bool StopFileAnalysisEnabled = false;
    bool AnalyseInputFileChecked = false;
    bool AnalyseWaveWithDSPChecked = false;
    bool AnalyseAndPlayWAVChecked = false;
    bool AnalyseAndPlayURLChecked = false;
    bool AudioStreamOutClientChecked = false;
    bool PeriodicActionsChecked = false;
    bool ScheduledActionsChecked = false;
    bool CondActionsChecked = false;
    bool FftExptChecked = false;
    bool CalcExptChecked = false;
    bool SaveReferenceEnabled = false;
    std::string Recent[4];
};

// The menu opens.
T_FileMenuState MI_FileClick(T_MainWindow& form);
// "Load Settings From ..", "Save Settings As ..".
void Menu_LoadSettingsClick(T_MainWindow& form);
void Menu_SaveSettingsClick(T_MainWindow& form);
void MI_RecentFileClick(T_MainWindow& form, int n);
void MI_RecentFile_DeleteHistoryClick();
// The reference spectrum from and to a file.
void Menu_LoadReferenceClick(T_MainWindow& form);
void Menu_SaveReferenceClick(T_MainWindow& form);
// A capture now (the interpreter's "capture"), and one into a file chosen in a dialog.
void Menu_CaptureScreenNowClick();
void Menu_CaptureScreenAsClick(T_MainWindow& form);
