// The periodic export: columns, lines, the two export files and the driver that runs after each
// new spectrum of the main analyser (taken from the spectrum feed).
#include "media/server/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/analyser_settings.h"
#include "config/user_config.h"
#include "dsp/spectrum_feed.h"
#include "media/server/export_files.h"
#include "platform/instance_info.h"
#include "script/formatting.h"
#include "script/interpreter.h"
#include "script/messages.h"
#include "util/file_tests.h"
#include "util/small_dialogs.h"

namespace {

// Every file closed: the handles read -1 from the start of the program on.
constexpr T_ExportState ClosedState()
{
    // Zeroed handles would not do: 0 is a valid descriptor, and the code takes any handle from 0
    // up as open.
    T_ExportState s{};
    s.FileHandles[0] = s.FileHandles[1] = -1;
    s.FftHandle = -1;
    return s;
}

}  // namespace

// constinit has the state set at compile time, before any dynamic initializer of the program can
// run.
constinit T_ExportState ExportState = ClosedState();
T_ExportWindowHooks EXPORT_WindowHooks = {};

// False also when no window has installed its hook, so a caller can keep a change pending until it
// was really shown.
bool EXPORT_TellWindow(T_ExportChange what)
{
    return EXPORT_WindowHooks.Changed != nullptr && EXPORT_WindowHooks.Changed(what);
}

namespace {

constexpr int32_t kShowAnyMessage = CFG_MSG_ERRORS | CFG_MSG_WARNINGS | CFG_MSG_FILE_ACTIONS;

// True when at least one of the given bits is enabled, so a combined mask such as kShowAnyMessage
// asks for any of its kinds.
bool Shows(int32_t bits)
{
    return (UConfig.Interpreter.MsgDisplay & bits) != 0;
}

// Clamps to 0 or 1, because the result indexes the handle, size and failure arrays.
int FileIndex(int f)
{
    return f > 1 ? 1 : (f < 0 ? 0 : f);
}

const char* FileName(int f)
{
    return f == 0 ? UConfig.Export.FileName : UConfig.Export.FileName2;
}

// The configured count is forced into 1 to CFG_MAX_EXPORT_COLUMNS, which keeps the loops inside
// the column arrays whatever the settings hold.
int ColumnsInUse()
{
    const int n = UConfig.Export.NrOfColumns;
    return n < 1 ? 1 : (n > CFG_MAX_EXPORT_COLUMNS ? CFG_MAX_EXPORT_COLUMNS : n);
}

// Bit f of the flags selects file f, and no bits at all mean both files: 1 is the first file only,
// 2 the second only, 0 and 3 both.
bool ColumnGoesInto(const T_ExportColumn& column, int f)
{
    return column.Flags == 0 || (column.Flags & (1 << f)) != 0;
}

void ShowStatusIfVisible()
{
    EXPORT_TellWindow(T_ExportChange::Status);
}

// Opens file f when it is closed and not blocked by an earlier failure.
void OpenExportFile(int f)
{
    int& handle = ExportState.FileHandles[f];
    if (handle >= 0 || ExportState.FailureFlags[f] != 0) return;
    const char* name = FileName(f);
    T_ExportOpenResult opened = EXPORT_OpenForAppend(EXPORT_ResolvePath(name));
    if (opened.Handle < 0) {
        // Keeps each following spectrum from trying and reporting again; within this file only
        // EXPORT_Init clears the flag.
        ExportState.FailureFlags[f] = 1;
        if (Shows(kShowAnyMessage)) {
            CLI_PrintTimedMessage(CLI_KIND_EXPORT, 20, "Could not create Export \"%s\" (%s)", name,
                                  opened.Reason.c_str());
        }
        return;
    }
    handle = opened.Handle;
    if (!opened.DiskFile) {
        // A channel has no length to ask for. Size 0 makes EXPORT_WriteLine send the titles first
        // after each opening.
        ExportState.FileSizes[f] = 0;
        if (Shows(CFG_MSG_FILE_ACTIONS)) {
            CLI_PrintTimedMessage(CLI_KIND_EXPORT, 0, "Opened Communication Channel for export to \"%s\"", name);
        }
        return;
    }
    ExportState.FileSizes[f] = opened.Size;
    if (!Shows(CFG_MSG_FILE_ACTIONS)) return;
    if (opened.Size == 0) {
        CLI_PrintTimedMessage(CLI_KIND_EXPORT, 0, "Created export file \"%s\"", name);
    } else {
        CLI_PrintTimedMessage(CLI_KIND_EXPORT, 0, "Opened export file \"%s\", size=%lld", name,
                              static_cast<long long>(opened.Size));
    }
}

// A failed write closes the file and blocks it like a failed creation.
bool WriteOrBlock(int f, const std::string& text)
{
    std::string reason;
    if (EXPORT_WriteAll(ExportState.FileHandles[f], text.data(), text.size(), &reason)) {
        // The size is counted along here instead of being read from the file again; the header
        // test and the closing message rely on it.
        ExportState.FileSizes[f] += static_cast<int64_t>(text.size());
        return true;
    }
    close(ExportState.FileHandles[f]);
    ExportState.FileHandles[f] = -1;
    ExportState.FailureFlags[f] = 1;
    if (Shows(kShowAnyMessage)) {
        CLI_PrintTimedMessage(CLI_KIND_EXPORT, 20, "Could not write Export \"%s\" (%s)", FileName(f), reason.c_str());
    }
    return false;
}

// Shared by titles and values: textOf supplies the text of column i, while the choice of columns
// and the separators stay the same for both kinds of line.
template <typename Text>
std::string BuildLine(int f, Text textOf)
{
    const int n = ColumnsInUse();
    const char separator = static_cast<char>(UConfig.Export.SeparatorChr);
    std::string line;
    line.reserve(static_cast<size_t>(n) * 16);
    for (int i = 0; i < n; ++i) {
        // A column left out of file f adds neither text nor separator.
        if (!ColumnGoesInto(UConfig.Export.Columns[i], f)) continue;
        line += textOf(i);
        // The separator stays after the last included column when a later column exists, so
        // that both files keep their columns in the same places.
        if (i < n - 1) line += separator;
    }
    return line;
}

// Each column's value into its column text, by its format.
void FormatColumnTexts()
{
    const int n = ColumnsInUse();
    for (int i = 0; i < n; ++i) {
        char* text = ExportState.ColumnTexts[i];
        // The formatter is given one character less than the buffer, and the last byte is then set
        // to zero, so the text ends inside its slot in any case.
        CLI_FormatNumber(UConfig.Export.Columns[i].Format, ExportState.ColumnValues[i], text, EXPORT_COLUMN_TEXT_SIZE - 1);
        text[EXPORT_COLUMN_TEXT_SIZE - 1] = '\0';
    }
}

std::string BuildLineOfTexts(int f)
{
    return BuildLine(f, [](int i) -> const char* { return ExportState.ColumnTexts[i]; });
}

void RunIfNotEmpty(const char* commands)
{
    if (commands[0] != '\0') EXPORT_RunCommands(commands);
}

void WriteDueLines()
{
    const T_ExportConfig& e = UConfig.Export;
    // Runs after the columns were evaluated but before they are formatted and written. e refers to
    // the live settings, so a change of Active by this command already counts for the lines below.
    RunIfNotEmpty(e.CmdBeforeWrite);
    // The values are formatted once for both files.
    FormatColumnTexts();
    for (int f = 0; f < EXPORT_NUM_FILES; ++f) {
        if ((e.Active & (1 << f)) != 0) EXPORT_WriteLine(f, BuildLineOfTexts(f).c_str());
    }
    ExportState.RefreshWindow = 1;
    RunIfNotEmpty(e.CmdAfterWrite);
}

// The order matters: the command after the spectrum runs before the evaluation, so the expressions
// see its effects, and the columns are evaluated even when no line is due.
void ExportColumns()
{
    const T_ExportConfig& e = UConfig.Export;
    // Lets the commands and column expressions refer to the current spectra. The references are
    // taken back below, so a return added in between would leave them set.
    CLI_SetSpectrumRefs(&CurrentSpectra[0], &CurrentSpectra[1]);
    RunIfNotEmpty(e.CmdAfterSpectrum);
    EXPORT_EvaluateColumns();
    const bool due = e.UsePreciseInterval == 0 || EXPORT_LineDue(CLI_GetCurrentUnixTime());
    if (due) WriteDueLines();
    CLI_SetSpectrumRefs(nullptr, nullptr);
    // The request stays set until a window has shown the texts, so a window opened later still
    // gets them with a following spectrum.
    if (ExportState.RefreshWindow != 0 && EXPORT_TellWindow(T_ExportChange::ColumnTexts)) {
        ExportState.RefreshWindow = 0;
    }
}

void ExportFft()
{
    const T_ExportConfig& e = UConfig.Export;
    const bool automatic = (e.FftExportOptions & CFG_FFT_EXPORT_ACTIVE) != 0 &&
                           (e.FftExportOptions & CFG_FFT_EXPORT_BY_COMMAND) == 0;
    // Switching the automatic export off takes effect here: the next spectrum closes a file that
    // is still open, also in the by-command mode.
    if (!automatic) {
        if (ExportState.FftHandle >= 0) EXPORT_CloseFftExport();
        return;
    }
    // A second spectrum only for a second channel that is not the direction finder's.
    const T_AnalyserConfig& a = UConfig.Analyser[0];
    const bool second = a.ConnectSpectrumCh2To > 0 && a.Channel[0].NeedPhaseInfo != 1;
    EXPORT_WriteFftExport(CurrentSpectra[0], second ? CurrentSpectra[1] : nullptr);
}

// The main analyser's lines reach the export through the spectrum feed.
T_SpectrumFeedReader g_mainAnalyserReader{0, 0, 0};

void TakeSpectrumLine(int analyser)
{
    // Other analysers' lines are ignored before the reader is touched, so they do not move its
    // place in the feed.
    if (analyser != 0 || !SPECFEED_Take(&g_mainAnalyserReader)) return;
    EXPORT_OnNewSpectrum();
}

// Before the interpreter's spectrum event and the conditional actions.
const bool g_lineStepRegistered = (SPECFEED_AddConsumer(TakeSpectrumLine, 5), true);

}  // namespace

void EXPORT_Init()
{
    (void)g_lineStepRegistered;
    for (int f = 0; f < EXPORT_NUM_FILES; ++f) {
        // Closes the descriptors directly instead of through EXPORT_CloseFile, so no closing
        // messages appear.
        if (ExportState.FileHandles[f] >= 0) close(ExportState.FileHandles[f]);
    }
    if (ExportState.FftHandle >= 0) close(ExportState.FftHandle);
    ExportState = ClosedState();
}

// With the data directory "/data", the name "logs\a.txt" becomes "/data/logs/a.txt". Absolute
// names, empty names and names without a known data directory get no folder put in front; null
// counts as empty.
std::string EXPORT_ResolvePath(const char* name)
{
    std::string path = name != nullptr ? name : "";
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (path.empty() || path[0] == '/') return path;
    std::string directory = APP_DataFilesDirectory();
    if (directory.empty()) return path;
    if (directory.back() != '/') directory += '/';
    return directory + path;
}

int EXPORT_WriteLine(int f, const char* text)
{
    // The index is clamped before anything else, since scripts and other callers may pass any
    // number.
    f = FileIndex(f);
    OpenExportFile(f);
    if (ExportState.FileHandles[f] < 0) return 0;
    // An empty file, and a channel at every opening, starts with the titles.
    if (ExportState.FileSizes[f] <= 5 && !WriteOrBlock(f, EXPORT_BuildHeaderLine(f) + "\r\n")) return 0;
    // Only the text is cut, so CR LF still ends a line that was too long. Null writes an empty
    // line.
    const std::string line = std::string(text != nullptr ? text : "").substr(0, EXPORT_MAX_LINE_CHARS);
    if (!WriteOrBlock(f, line + "\r\n")) return 0;
    // The file is then closed after each line and opened again for the next one, which reads its
    // size afresh; a disk file with content therefore gets no second header.
    if (UConfig.Export.PwrFailSafe != 0) EXPORT_CloseFile(f);
    ShowStatusIfVisible();
    return 1;
}

void EXPORT_CloseFile(int f)
{
    f = FileIndex(f);
    // Closing twice is harmless, and FailureFlags stays as it is: a blocked file remains blocked.
    if (ExportState.FileHandles[f] < 0) return;
    close(ExportState.FileHandles[f]);
    ExportState.FileHandles[f] = -1;
    if (Shows(CFG_MSG_FILE_ACTIONS)) {
        CLI_PrintTimedMessage(CLI_KIND_EXPORT, 0, "Closed export file, size=%lld",
                              static_cast<long long>(ExportState.FileSizes[f]));
    }
}

std::string EXPORT_BuildHeaderLine(int f)
{
    return BuildLine(FileIndex(f), [](int i) -> const char* { return UConfig.Export.Columns[i].Title; });
}

std::string EXPORT_BuildDataLine(int f)
{
    // Formats the values of the last EXPORT_EvaluateColumns; the expressions are not evaluated
    // again here.
    FormatColumnTexts();
    return BuildLineOfTexts(FileIndex(f));
}

void EXPORT_EvaluateColumns()
{
    const int n = ColumnsInUse();
    for (int i = 0; i < n; ++i) {
        T_CLI_Context* context = CLI_GetContext(CLI_KIND_EXPORT, UConfig.Export.Columns[i].Exprs);
        double value = 0.0;
        const int error = CLI_EvalDouble(context, &value);
        CLI_ReleaseContext(context);
        // The error is kept apart from value, so a failing column gets the marker number and the
        // remaining columns are still evaluated.
        ExportState.ColumnValues[i] = error != 0 ? EXPORT_FAILED_COLUMN_VALUE : value;
    }
}

int EXPORT_RunCommands(const char* commands)
{
    if (commands == nullptr || commands[0] == '\0') return 0;
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_EXPORT, commands);
    const int error = CLI_ExecuteLine(context);
    CLI_ReleaseContext(context);
    return error;
}

bool EXPORT_LineDue(double now)
{
    T_ExportConfig& e = UConfig.Export;
    const double interval = e.WriteIntervalSec;
    // The negated comparisons also turn away NaN, so an interval or time that is not a number
    // makes no line due.
    if (!(interval > 0.0) || !(now >= e.NextWriteTime)) return false;
    // With an interval of 10 and a next time of 100, now = 137 first gives 110; the catch-up then
    // adds floor(27 / 10) * 10 = 20 and leaves 130.
    e.NextWriteTime += interval;
    // Onto the last grid point not after now, so that the following spectrum writes again.
    if (e.NextWriteTime < now) e.NextWriteTime += std::floor((now - e.NextWriteTime) / interval) * interval;
    ShowStatusIfVisible();
    return true;
}

void EXPORT_OnNewSpectrum()
{
    // The FFT export below has its own switches and runs even when both text files are inactive.
    if ((UConfig.Export.Active & (CFG_EXPORT_FILE1_ACTIVE | CFG_EXPORT_FILE2_ACTIVE)) != 0) ExportColumns();
    ExportFft();
}

int EXPORT_CheckFileNames(int ask)
{
    int usable = 1;
    for (int f = 0; f < EXPORT_NUM_FILES; ++f) {
        char* name = f == 0 ? UConfig.Export.FileName : UConfig.Export.FileName2;
        // A bare file name lands in the data directory and has no folder to check.
        if (std::strchr(name, '\\') == nullptr && std::strchr(name, '/') == nullptr) continue;
        if (WIN_CheckPathExists(EXPORT_ResolvePath(name).c_str()) != 0) continue;
        if (ask != 0) {
            char question[400];
            std::snprintf(question, sizeof question,
                          "Warning: Directory does not exist for \r\n%s.\r\n Remove the path and leave only the filename ?",
                          name);
            if (YESNO_Ask("Warning: Directory does not exist", question) != YESNO_YES) {
                // A No makes the result 0 but does not end the loop, so the other name is still
                // checked.
                usable = 0;
                continue;
            }
        }
        // Shortens the name in the settings themselves, not in a copy.
        WIN_StripPath(name);
    }
    return usable;
}
