// The "File" menu.
#include "app/file_menu.h"

#include <cstdio>

#include "analysis/input/analysis_input.h"
#include "app/file_analysis_commands.h"
#include "app/help_menu.h"
#include "app/integrity_check.h"
#include "app/main_window_services.h"
#include "app/screen_capture.h"
#include "display/reference_file.h"
#include "app/capture_script.h"
#include "app/recorder_menu.h"
#include "app/user_settings_files.h"
#include "config/action_settings.h"
#include "config/audio_io_settings.h"
#include "config/data_folders.h"
#include "config/export_gps_settings.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "engine/recorder.h"
#include "display/reference_spectrum.h"
#include "media/analysis_input_record.h"
#include "media/play_list.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"

namespace {

// Fills in the "File" menu's state when it opens and carries out its commands on settings
// profiles, the reference spectrum and screen captures. The commands that need a file name fill a
// T_FileDialogRequest, pass it through Ask to a dialog installed in form.Hooks, and go on with the
// name the dialog left in the request; a cancel leaves before the chosen name is stored. The
// chosen names are kept in the form, in UConfig or in CaptureFileName, so that the next dialog can
// propose them.
constexpr const char* kProfileFilter = "User Profiles (*.usr)|*.USR|INI Files (*.ini)|*.INI";
constexpr const char* kReferenceFilter = "Reference Files (*.ref)|*.REF";
constexpr int HELP_SETTINGS_FILES = 1800;


// A hook that is not installed counts as a cancel, so the commands can run without a window layer.
// The request goes by reference because the callers read the chosen name back from its FileName.
bool Ask(const std::function<bool(T_FileDialogRequest&)>& dialog, T_FileDialogRequest& request)
{
    return dialog && dialog(request);
}

// Common part of the load and save dialogs for profiles. MustExist is left to the caller: loading
// sets it, saving does not, since a new name is allowed there.
T_FileDialogRequest ProfileDialog(const char* title, const std::string& fileName)
{
    T_FileDialogRequest request;
    request.Title = title;
    request.InitialDirectory = CFG_GetDataSubfolder("configurations");
    request.DefaultExtension = "usr";
    request.FileName = fileName;
    request.Filter = kProfileFilter;
    request.HelpContext = HELP_SETTINGS_FILES;
    return request;
}

}  // namespace

T_FileMenuState MI_FileClick(T_MainWindow& form)
{
    T_FileMenuState m;
    const T_ScreenCaptureConfig& capture = UConfig.ScreenCapture;
    char next[600];
    // The number is padded to two digits: the name "cap" with number 7 gives "cap07." and the
    // extension. Numbers from 100 on simply get longer.
    std::snprintf(next, sizeof next, "%s%02d.%s", capture.SequenceName, capture.SequenceNr,
                  CFG_ImageTypeExtension(capture.UseJpegFormat));
    m.CaptureNowCaption = std::string("Capture screen NOW (as ") + next + ", no fileselector)";
    m.StartRecordingCaption = APP_RecordingItemCaption(APP_NowUtc(form));
    PLAYLIST_CheckIndex(&AudioPlayList);
    const bool open = IsAnalysisInputFileOpen();
    if (open) {
        char name[256] = "";
        AnalysisInputFile.GetFileName(name, sizeof name);
        m.StopFileAnalysisCaption = std::string("Stop analysing \"") + name + "\"";
        m.StopFileAnalysisEnabled = true;
        // The stream test comes first, because a stream is marked as such whatever the analysis
        // mode is. A file is then told apart by its mode, and a mode that is neither chain nor
        // play ends at the plain analysis item, so exactly one of the four items is checked while
        // an input is open.
        if (AnalysisInputFile.IsStream() != 0) {
            m.AnalyseAndPlayURLChecked = true;
        } else if (AudioFileParams.Mode == ANALYSIS_MODE_CHAIN) {
            m.AnalyseWaveWithDSPChecked = true;
        } else if (AudioFileParams.Mode == ANALYSIS_MODE_PLAY) {
            m.AnalyseAndPlayWAVChecked = true;
        } else {
            m.AnalyseInputFileChecked = true;
        }
    } else {
        m.StopFileAnalysisCaption = "Stop file analysis";
    }
    // Both are needed: the option bit in the settings and the output being active at this moment.
    // The option alone leaves the item unchecked.
    m.AudioStreamOutClientChecked = (UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING) != 0 &&
                                    SOUND_StreamOutputActive.load() != 0;
    m.PeriodicActionsChecked = UConfig.PeriodicActions.TimerActive != 0;
    m.ScheduledActionsChecked = UConfig.PeriodicActions.ScheduleActive != 0;
    m.CondActionsChecked = UConfig.ConditionalActions.Active != 0;
    m.FftExptChecked = (UConfig.Export.FftExportOptions & 1) != 0;
    m.CalcExptChecked = UConfig.Export.Active != 0;
    // Until a file is read the reference is a placeholder of a single bin.
    m.SaveReferenceEnabled = ReferenceSpectrum != nullptr && ReferenceSpectrum->iNrOfBins > 1 &&
                             ReferenceSpectrum->dblBinWidth_Hz > 0.0;
    for (int i = 0; i < 4; ++i) m.Recent[i] = SPECDISP_RecentSettingsCaption(i);
    return m;
}

void Menu_LoadSettingsClick(T_MainWindow& form)
{
    // Before a profile has been loaded or saved there is no name to propose, so the pattern
    // "*.usr" stands in its place.
    T_FileDialogRequest request =
        ProfileDialog("Load settings from disk", form.LastSettingsFile.empty() ? "*.usr" : form.LastSettingsFile);
    request.MustExist = true;
    if (!Ask(form.Hooks.OpenDialog, request)) return;
    form.LastSettingsFile = request.FileName;
    SPECDISP_LoadSettings(form, request.FileName.c_str());
    SPECDISP_AddRecentSettingsFile(form, request.FileName.c_str());
}

void Menu_SaveSettingsClick(T_MainWindow& form)
{
    // The first save proposes the file this instance was configured from, a file given on the
    // command line going before the usual one. It is stored before the dialog opens, so it stays
    // the proposal even after a cancel.
    if (form.LastSettingsFile.empty()) {
        form.LastSettingsFile =
            form.CommandLineUserConfigFile.empty() ? form.UserConfigFile : form.CommandLineUserConfigFile;
    }
    // A new profile name is what saving under another name is for (the file need not exist);
    // replacing an existing file is confirmed by the dialog.
    T_FileDialogRequest request = ProfileDialog("Save Settings", form.LastSettingsFile);
    if (!Ask(form.Hooks.SaveDialog, request)) return;
    form.LastSettingsFile = request.FileName;
    // On failure the recent list is left as it was and the integrity check below is not reached,
    // but the chosen name remains the next proposal.
    if (!SPECDISP_SaveSettings(form, request.FileName.c_str())) {
        // Said where the user is looking, not only in the error history.
        if (form.Hooks.MessageBox) {
            form.Hooks.MessageBox("Telvoro - Save Settings",
                                  ("Could not save the settings as\n" + request.FileName).c_str());
        }
        return;
    }
    SPECDISP_AddRecentSettingsFile(form, request.FileName.c_str());
    APP_CheckIntegrity('m', __LINE__);
}

void MI_RecentFileClick(T_MainWindow& form, int n)
{
    SPECDISP_LoadRecentSettings(form, n);
}

void MI_RecentFile_DeleteHistoryClick()
{
    SPECDISP_ClearRecentSettingsFiles();
}

void Menu_LoadReferenceClick(T_MainWindow& form)
{
    T_FileDialogRequest request;
    request.Title = "Load Reference Spectrum";
    request.DefaultExtension = "REF";
    request.InitialDirectory = GetDirectoryOrDataDir(UConfig.SpectrumRef.FileName);
    request.FileName = UConfig.SpectrumRef.FileName;
    request.Filter = kReferenceFilter;
    request.MustExist = true;
    request.HelpContext = 284;
    if (!Ask(form.Hooks.OpenDialog, request)) return;
    // At most 255 characters are kept, plus the terminator. The load below reads the name from
    // this buffer, so the file that is opened and the name in the settings agree.
    std::snprintf(UConfig.SpectrumRef.FileName, 256, "%s", request.FileName.c_str());
    // The reference is switched visible when the file could be read; after a failed load the
    // visibility stays as it was.
    if (LoadSpectrumFromRefFile(UConfig.SpectrumRef.FileName, &ReferenceSpectrum)) UConfig.SpectrumRef.Visible = 1;
}

void Menu_SaveReferenceClick(T_MainWindow& form)
{
    T_FileDialogRequest request;
    request.Title = "Save Reference Spectrum";
    request.DefaultExtension = "REF";
    request.InitialDirectory = InstanceInfo.StartDirectory;
    request.FileName = UConfig.SpectrumRef.FileName;
    request.Filter = kReferenceFilter;
    request.HelpContext = 100;
    if (!Ask(form.Hooks.SaveDialog, request)) return;
    // The name becomes the configured reference file, which the load dialog then proposes as well.
    std::snprintf(UConfig.SpectrumRef.FileName, 256, "%s", request.FileName.c_str());
    SaveSpectrumToRefFile(UConfig.SpectrumRef.FileName, ReferenceSpectrum);
}

void Menu_CaptureScreenNowClick()
{
    // The capture runs as a line of the interpreter, so it behaves like the same command in a
    // script. The context has to be released after the line has run.
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_MACRO, "capture");
    if (context == nullptr) return;
    CLI_ExecuteLine(context);
    CLI_ReleaseContext(context);
}

void Menu_CaptureScreenAsClick(T_MainWindow& form)
{
    // The proposal splits the last capture name: "shot.png" gives the extension "png" and the file
    // name "shot", and the dialog adds the extension again.
    const T_ImageSaveProposal proposal = PrepareImageSaveDialog("Screen Capture", CaptureFileName.c_str());
    T_FileDialogRequest request;
    request.Title = proposal.Title;
    request.InitialDirectory = InstanceInfo.StartDirectory;
    request.DefaultExtension = proposal.DefaultExtension;
    request.FileName = proposal.FileName;
    request.Filter = kImageSaveDialogFilter;
    request.HelpContext = 100;
    if (!Ask(form.Hooks.SaveDialog, request)) return;
    // Kept to 511 characters and used for the capture itself, so the next proposal starts from the
    // file just written.
    CaptureFileName = request.FileName.substr(0, 511);
    CaptureScreenToFile(form, &UConfig.ScreenCapture, CaptureFileName.c_str(), UConfig.ScreenCapture.JpegQuality);
}
