// The interpreter objects "rec", "wave", "window" and "application".
#include "app/window_script_objects.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "analysis/input/analysis_input.h"
#include "app/file_analysis_commands.h"
#include "app/main_window.h"
#include "app/main_window_services.h"
#include "analysis/input/stream_open.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "display/script_object_support.h"
#include "engine/input_sources.h"
#include "engine/recorder.h"
#include "engine/sound_module.h"
#include "media/analysis_input_record.h"
#include "media/play_list.h"
#include "script/conditional_action_events.h"
#include "script/scanner.h"
#include "script/string_expressions.h"
#include "util/inter_program_messages.h"

using namespace specdisp_script;

namespace {

// Longest member name that is parsed. The name buffers below are one character larger, for the
// terminating zero.
constexpr int kMaxName = 40;
constexpr int kPlayAnalyseOnly = 1;
constexpr int kPlayAndListen = 3;
// Recorder sources: the input's or the output's left channel, or both channels.
constexpr int32_t kSourceInput = 1;
// A stereo code is its left-channel code plus 256: 1 + 256 = 257 for the input, 3 + 256 = 259 for
// the output.
constexpr int32_t kSourceInputStereo = 257;
constexpr int32_t kSourceOutput = 3;
constexpr int32_t kSourceOutputStereo = 259;

// Objects that need the main window, and a member that begins with a lower-case letter.
int ParseWindowMember(T_CLI_Context* context, char* name)
{
    if (APP_MainWindow() == nullptr) return CLI_ERR_FUNCTION_FAILED;
    CLI_SkipChar(context, '.');
    // The cast is needed because islower is undefined for negative char values, which letters
    // outside ASCII can give. A digit, a capital letter or the end of the text ends here as a
    // syntax error, before the identifier is parsed.
    if (std::islower(static_cast<unsigned char>(*context->pszCursor)) == 0) return CLI_ERR_SYNTAX;
    CLI_ParseIdentifier(context, name, kMaxName);
    return CLI_ERR_NONE;
}

// "= text" into a fixed field (80 characters for the auxiliary lines): a longer text keeps
// the characters that fit, as the field is defined.
int AssignText(T_CLI_Context* context, T_CLI_Value* result, char* field, int size)
{
    // The permission is asked before the right-hand side is evaluated, so a refused assignment
    // leaves the field as it was. A negative length from the evaluation is an error code and is
    // passed on in the same way.
    if (const int error = AssignmentAllowed(context, result); error != 0) return error;
    char text[256];
    const int length = CLI_EvalString(context, text, sizeof text);
    if (length < 0) return length;
    // Without this test a size of 0 would make size - 1 negative, and the cast to size_t would
    // turn it into a huge limit.
    if (size <= 0) return CLI_ERR_STRING_TOO_LONG;
    // One place stays free for the zero: with size 81, a text of 100 characters keeps its first 80
    // and field[80] becomes the terminator. The result is then taken from the field, so the script
    // sees the shortened text.
    const size_t kept = std::min(static_cast<size_t>(length), static_cast<size_t>(size - 1));
    std::memcpy(field, text, kept);
    field[kept] = '\0';
    return SetResultText(result, field);
}

// The window's place and size as its widget reports them; zeros until it has one.
void GetWindowRect(int32_t* rect)
{
    // Without a window or a hook the array is left untouched, so the caller must fill it with
    // zeros first. The order is left, top, width, height.
    T_MainWindow* form = APP_MainWindow();
    if (form != nullptr && form->Hooks.GetWindowRect) form->Hooks.GetWindowRect(&rect[0], &rect[1], &rect[2], &rect[3]);
}

void SetWindowRect(const int32_t* rect)
{
    T_MainWindow* form = APP_MainWindow();
    if (form != nullptr && form->Hooks.SetWindowRect) form->Hooks.SetWindowRect(rect[0], rect[1], rect[2], rect[3]);
}

const char* WindowCaption()
{
    T_MainWindow* form = APP_MainWindow();
    // The form's own caption wins when it has one. Assigning window.title changes only
    // MainWindowCaption, so the text given back can still be the form's earlier caption. The
    // pointer belongs to the string and must be used before that string changes.
    return form != nullptr && !form->Caption.empty() ? form->Caption.c_str() : MainWindowCaption.c_str();
}

const char* AnalysedFileName()
{
    const T_PLAYLIST& list = AudioPlayList;
    // An index outside the list falls back to entry 0, so the array is never read out of bounds.
    const int current = list.CurrentIndex >= 0 && list.CurrentIndex < PLAYLIST_MAX_ENTRIES ? list.CurrentIndex : 0;
    return list.Entries[current].Name;
}

}  // namespace

int SPECDISP_HandleRec(T_CLI_Context* context, T_CLI_Value* result)
{
    char name[kMaxName + 1] = "";
    if (const int error = ParseWindowMember(context, name); error != 0) return error;
    // The "=" is consumed once here for all members. Those that can only be read test !assign, so
    // an assignment to "started" or "stopped" falls through to the unknown-command error at the
    // end.
    const bool assign = CLI_CheckAssignment(context) != 0;
    if (std::strcmp(name, "file_index") == 0) {
        if (assign) {
            if (const int error = AssignmentAllowed(context, result); error != 0) return error;
            double x = 0.0;
            if (const int error = EvalAssigned(context, &x); error != 0) return error;
            // Limited before the cast, because converting a double that does not fit into int32_t
            // is undefined. -5 becomes 0, 12.7 becomes 12 and 1e9 becomes 999999.
            x = x < 0.0 ? 0.0 : x > 999999.0 ? 999999.0 : x;
            UConfig.FileIndex = static_cast<int32_t>(x);
        }
        return SetResult(result, UConfig.FileIndex);
    }
    if (std::strcmp(name, "filename") == 0) {
        if (assign) return AssignText(context, result, UConfig.TrigRecorderFile, sizeof UConfig.TrigRecorderFile);
        return SetResultText(result, UConfig.TrigRecorderFile);
    }
    if (std::strcmp(name, "started") == 0 && !assign) return SetResultInt(result, RecordingStartedEventSeen != 0);
    if (std::strcmp(name, "stopped") == 0 && !assign) return SetResultInt(result, RecordingStoppedEventSeen != 0);
    if (std::strcmp(name, "trigger") == 0) {
        if (assign) {
            if (const int error = AssignmentAllowed(context, result); error != 0) return error;
            double x = 0.0;
            if (const int error = EvalAssigned(context, &x); error != 0) return error;
            // A non-zero value also switches the triggered mode on in the settings, before the
            // recorder gets the trigger. Zero takes the trigger back but leaves that mode on.
            if (x != 0.0 && (UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED) == 0) {
                UConfig.RecorderFlags |= CFG_RECORDER_TRIGGERED;
            }
            SOUND_TriggerRecorder(x != 0.0 ? 1 : 0);
        }
        // The value is asked from the sound module, not copied from the assignment, so it can
        // differ from what the script has just written.
        return SetResult(result, SOUND_IsRecorderTriggered() ? 1.0 : 0.0);
    }
    return CLI_ERR_COMMAND_UNKNOWN;
}

int SPECDISP_ParseFileArgs(T_CLI_Context* context, char* name, int* playMode)
{
    // Without a bracket this is no error: name and playMode keep the defaults the caller put
    // there. The name buffer must hold 512 characters.
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_NONE;
    context->pszTokenStart = context->pszCursor;  // where an error message points
    const int savedMode = context->iStringMode;
    context->iStringMode = CLI_STRING_QUOTE_ESCAPES;
    char text[512];
    const int length = CLI_EvalString(context, text, sizeof text);
    // The string mode is put back before the length is tested, so a failed evaluation does not
    // leave the changed mode behind for the rest of the script.
    context->iStringMode = savedMode;
    if (length < 0) return length;
    std::snprintf(name, 512, "%s", text);
    // Options may come in any order, and a later "q" or "p" replaces an earlier one. The letters
    // are tried first; whatever is neither is evaluated as a number.
    while (CLI_SkipComma(context)) {
        if (CLI_CheckKeyword(context, "q")) {
            *playMode = kPlayAnalyseOnly;
        } else if (CLI_CheckKeyword(context, "p")) {
            *playMode = kPlayAndListen;
        } else {
            double x = 0.0;
            if (const int error = CLI_EvalDouble(context, &x); error != 0) return error;
            // 1 selects the input and 2 the output, in stereo when more than one channel is
            // configured: 2 with two channels stores 259. Other numbers are evaluated and ignored.
            // The choice goes into the settings, so it outlasts this command.
            const bool stereo = UConfig.ADC_Channels > 1;
            if (x == 1.0) UConfig.RecorderSource = stereo ? kSourceInputStereo : kSourceInput;
            if (x == 2.0) UConfig.RecorderSource = stereo ? kSourceOutputStereo : kSourceOutput;
        }
    }
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_SYNTAX;
    return CLI_ERR_NONE;
}

int SPECDISP_HandleWave(T_CLI_Context* context, T_CLI_Value* result)
{
    char name[kMaxName + 1] = "";
    if (const int error = ParseWindowMember(context, name); error != 0) return error;
    const std::string_view member = name;
    if (member == "play" || member == "record") {
        if (const int error = AssignmentAllowed(context, result); error != 0) return error;
        char file[512];
        int playMode = kPlayAndListen;
        // The default file when the script gives none. It must be a copy: AnalysedFileName points
        // into the play list, which is cleared below before the name is added again.
        std::snprintf(file, sizeof file, "%s", member == "play" ? AnalysedFileName() : UConfig.TrigRecorderFile);
        if (const int error = SPECDISP_ParseFileArgs(context, file, &playMode); error != 0) return error;
        if (member == "record") {
            // The name is stored before the start is tried, so it stays in the settings even when
            // the recording fails.
            std::snprintf(UConfig.TrigRecorderFile, sizeof UConfig.TrigRecorderFile, "%.255s", file);
            const bool started = StartRecording(file, 0) != 0;
            return started ? SetResult(result, 0.0) : CLI_ERR_FUNCTION_FAILED;
        }
        PLAYLIST_Clear(&AudioPlayList);
        PLAYLIST_Add(&AudioPlayList, file, 0, PLAYLIST_ADD_APPEND);
        AudioPlayList.CurrentIndex = 0;
        const bool opened = AnalysePlayListEntry(playMode);
        return opened ? SetResult(result, 0.0) : CLI_ERR_FUNCTION_FAILED;
    }
    if (member == "stop") {
        if (const int error = AssignmentAllowed(context, result); error != 0) return error;
        StopRecording();
        // A stream that is still being opened is not yet an open file, so both states are tested;
        // otherwise "stop" would not reach an opening in progress.
        if (StreamOpenRunning() || IsAnalysisInputFileOpen()) CloseAnalysisInput();
        return SetResult(result, 0.0);
    }
    const bool assign = CLI_CheckAssignment(context) != 0;
    if (member == "fname_in") {
        if (assign) return CLI_ERR_READ_ONLY;
        char file[256] = "";
        // A stream being opened on a worker has no name to give yet.
        if (!StreamOpenRunning()) AnalysisInputFile.GetFileName(file, sizeof file);
        return SetResultText(result, file);
    }
    if (member == "pause") {
        if (assign) {
            if (const int error = AssignmentAllowed(context, result); error != 0) return error;
            double x = 0.0;
            if (const int error = EvalAssigned(context, &x); error != 0) return error;
            AudioFileParams.Paused = x != 0.0 ? 1 : 0;
        } else if (result == nullptr) {
            // Without an assignment "pause" is only a value to read, so it is refused where no
            // result is wanted.
            return CLI_ERR_COMMAND_UNKNOWN;
        }
        return SetResultInt(result, AudioFileParams.Paused);
    }
    if (member == "recorded_kByte" && !assign) {
        return SetResultInt(result, static_cast<int32_t>(SOUND_RecorderFile.GetParameterByID(2)));
    }
    // The row text of a file the sound thread plays; the file analysis puts its own there.
    if (member == "rd_info") SOUND_TakeAnalysisAuxText();
    char* text = member == "rd_info"          ? SOUND_AnalysisAuxText
                 : member == "wr_info"        ? SOUND_RecorderAuxText
                 : member == "wr_info_header" ? SOUND_RecorderAuxColumns
                                              : nullptr;
    // Null means that no text member matched. An assignment to "recorded_kByte" also ends here, as
    // its branch above takes reads only.
    if (text == nullptr) return CLI_ERR_COMMAND_UNKNOWN;
    // 81 is 80 characters and the zero, so each of the three text buffers must have at least that
    // size.
    if (assign) return AssignText(context, result, text, 81);
    return SetResultText(result, text);
}

int SPECDISP_HandleWindow(T_CLI_Context* context, T_CLI_Value* result)
{
    int n = 0;
    if (CLI_PeekChar(context, '[')) {
        if (const int error = CLI_ParseIndex(context, &n, 0, 100); error != 0) return error;
    }
    // Without a member the object gives 0, written bare or with an empty pair of brackets;
    // anything between the brackets is a syntax error.
    if (!CLI_SkipChar(context, '.')) {
        if (CLI_SkipChar(context, '(') && !CLI_SkipChar(context, ')')) return CLI_ERR_SYNTAX;
        return SetResult(result, 0.0);
    }
    // The position in this list is used as a number: 0 to 3 index rect directly, 4 is the handle
    // and 5 the title. A changed order here must be followed in all tests below.
    const int member = CLI_CheckKeywordList(context, "left,top,width,height,handle,title");
    if (member < 0) return CLI_ERR_COMMAND_UNKNOWN;
    const bool assign = CLI_CheckAssignment(context) != 0;
    if (member == 5) {
        if (assign) {
            if (const int error = AssignmentAllowed(context, result); error != 0) return error;
            char caption[256];
            const int length = CLI_EvalToString(context, caption, sizeof caption);
            if (length < 0) return length;
            MainWindowCaption = caption;  // the main loop shows it
            CaptionSetByScript = 1;
        }
        return SetResultText(result, WindowCaption());
    }
    int32_t rect[4] = {0, 0, 0, 0};
    // The whole rectangle is read even for an assignment, because the hook sets all four values at
    // once: a new width has to go back with the present left, top and height.
    GetWindowRect(rect);
    double x = 0.0;
    if (assign) {
        if (member < 4) {
            if (const int error = AssignmentAllowed(context, result); error != 0) return error;
        }
        if (const int error = EvalAssigned(context, &x); error != 0) return error;
    }
    // The handle belongs to the inter-process end point: an assignment is evaluated and ignored.
    if (member == 4) return SetResultInt(result, static_cast<int32_t>(IPC_GetCommWindow()));
    if (assign) {
        // Off-screen or collapsed windows would be lost to the user: such values are ignored.
        const bool taken = member < 2 ? (x > -1000.0 && x < 2000.0) : (x > 50.0 && x < 2000.0);
        // The limits themselves are excluded: a width of 50 is ignored and 51 is taken. An index
        // other than 0 changes nothing either. In both cases the script gets 0 and no error.
        if (taken && n == 0) {
            rect[member] = static_cast<int32_t>(x);
            SetWindowRect(rect);
        }
        return SetResult(result, 0.0);
    }
    return SetResult(result, rect[member]);
}

int SPECDISP_HandleApplication(T_CLI_Context* context, T_CLI_Value* result)
{
    // The bare object name is valid and gives 0.
    if (!CLI_SkipChar(context, '.')) return SetResult(result, 0.0);
    const int member = CLI_CheckKeywordList(context, "handle,title");
    if (member < 0) return CLI_ERR_COMMAND_UNKNOWN;
    if (member == 0) return SetResultInt(result, static_cast<int32_t>(IPC_GetCommWindow()));
    if (CLI_CheckAssignment(context)) {
        if (const int error = AssignmentAllowed(context, result); error != 0) return error;
        char title[256];
        const int length = CLI_EvalToString(context, title, sizeof title);
        if (length < 0) return length;
        ApplicationTitle = title;
    }
    return SetResultText(result, ApplicationTitle.c_str());
}

int APP_RegisterWindowScriptObjects()
{
    // Stops at the first registration that fails and returns its code; the objects registered
    // before it stay registered.
    if (const int e = CLI_RegisterHandler("rec", SPECDISP_HandleRec, CLI_HANDLER_SIDE_EFFECT_COMMAND); e != 0) return e;
    if (const int e = CLI_RegisterHandler("wave", SPECDISP_HandleWave, CLI_HANDLER_SIDE_EFFECT_COMMAND); e != 0) return e;
    if (const int e = CLI_RegisterHandler("window", SPECDISP_HandleWindow, CLI_HANDLER_SIDE_EFFECT_COMMAND); e != 0) return e;
    return CLI_RegisterHandler("application", SPECDISP_HandleApplication, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
