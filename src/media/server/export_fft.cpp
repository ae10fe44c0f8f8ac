// The FFT export: spectra appended as text lines to a file whose name may be a string
// expression, with a size limit that stops the export or starts a new file.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "config/user_config.h"
#include "display/display_layout.h"
#include "media/server/fft_filter_export_line.h"
#include "media/server/export.h"
#include "media/server/export_files.h"
#include "script/interpreter.h"
#include "script/messages.h"
#include "util/memory.h"
#include "util/text_utils.h"

namespace {

// Appends spectra as text lines to a file that is opened on demand. EXPORT_WriteFftExport checks
// the size limit, opens the file if needed and has EXPORT_WriteFftText write the titles to a
// nearly empty file and then the data line. The handle, byte count, stop flag and chosen name live
// in ExportState, and a closed handle is the signal to open again at the next call. The display's
// status slots and timed messages report what happens.
constexpr int32_t kStatusMs = 15000;
constexpr int32_t kStopStatusMs = 30000;
constexpr int32_t kShowAnyMessage = CFG_MSG_ERRORS | CFG_MSG_WARNINGS | CFG_MSG_FILE_ACTIONS;
// The string mode of the name expression: quote escapes, the raw text after a string error.
constexpr int32_t kNameStringMode = CLI_STRING_QUOTE_ESCAPES | CLI_STRING_RAW_ON_ERROR;

// True when the user enabled at least one of the message kinds in bits.
bool Shows(int32_t bits)
{
    return (UConfig.Interpreter.MsgDisplay & bits) != 0;
}

void SetStatus(int slot, const char* text, int32_t lifetimeMs)
{
    SPECDISP_SetStatusMessage(slot, text);
    SpecDispStatusLifetimeMs[slot] = lifetimeMs;
}

// Resets only the handle; size, name and stop flag keep their values for the status display and
// the limit test. Calling it with nothing open does no harm.
void CloseHandle()
{
    if (ExportState.FftHandle >= 0) close(ExportState.FftHandle);
    ExportState.FftHandle = -1;
}

// The name setting as a string expression; its own text when that fails.
void ChooseFileName()
{
    const char* setting = UConfig.Export.FftExportFileName;
    char name[sizeof ExportState.FftFileName];
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_EXPORT, setting);
    // The mode belongs to this context, so it has to be set after CLI_GetContext and before the
    // evaluation.
    context->iStringMode = kNameStringMode;
    const int length = CLI_EvalString(context, name, sizeof name);
    CLI_ReleaseContext(context);
    // An error or an empty result falls back to the setting's own text, so a plain file name works
    // without being a valid expression.
    std::snprintf(ExportState.FftFileName, sizeof ExportState.FftFileName, "%s", length > 0 ? name : setting);
}

void OpenFftFile()
{
    // Cleared first, because a channel reports no size and would otherwise inherit the count of
    // the file before it.
    ExportState.FftFileSize = 0;
    // The name is evaluated at every opening, so an expression whose value changes leads to a
    // different file.
    ChooseFileName();
    EXPORT_ShowFftFileName();
    const char* name = ExportState.FftFileName;
    T_ExportOpenResult opened = EXPORT_OpenForAppend(EXPORT_ResolvePath(name));
    if (opened.Handle < 0) {
        if (Shows(kShowAnyMessage)) {
            CLI_PrintTimedMessage(CLI_KIND_EXPORT, 20, "Could not create FFT Export file \"%s\" (%s)", name,
                                  opened.Reason.c_str());
        }
        return;
    }
    ExportState.FftHandle = opened.Handle;
    if (!opened.DiskFile) {
        if (Shows(CFG_MSG_FILE_ACTIONS)) {
            CLI_PrintTimedMessage(CLI_KIND_EXPORT, 0, "Opened Communication Channel for export to \"%s\"", name);
        }
        return;
    }
    ExportState.FftFileSize = opened.Size;
    if (opened.Size == 0) {
        SetStatus(EXPORT_STATUS_SLOT_FFT, "Created FFT-export", kStatusMs);
        if (Shows(CFG_MSG_FILE_ACTIONS)) CLI_PrintTimedMessage(CLI_KIND_EXPORT, 0, "Created FFT export file \"%s\"", name);
    } else {
        SetStatus(EXPORT_STATUS_SLOT_FFT, "Opened FFT-export", kStatusMs);
        if (Shows(CFG_MSG_FILE_ACTIONS)) {
            CLI_PrintTimedMessage(CLI_KIND_EXPORT, 0, "Opened FFT export file \"%s\", size=%lld", name,
                                  static_cast<long long>(opened.Size));
        }
    }
}

// False when the export must not go on: the limit was reached and no new file is wanted.
bool WithinSizeLimit()
{
    const T_ExportConfig& e = UConfig.Export;
    if (e.FftExportMaxFileSize <= 0) return true;
    const bool newFile = (e.FftExportOptions & CFG_FFT_EXPORT_NEW_FILE_WHEN_FULL) != 0;
    // The limit is in units of 1024 bytes and the division drops the remainder: with a limit of
    // 100, a file of 103423 bytes still counts as 100 and goes on, and 103424 bytes stop it. The
    // test comes before a write, so the file may end up beyond the limit.
    if (ExportState.FftHandle >= 0 && e.FftExportMaxFileSize < ExportState.FftFileSize / 1024) {
        ExportState.FftStopped = 1;
        CloseHandle();
        SetStatus(EXPORT_STATUS_SLOT_FFT, "FFT-export STOP!", kStopStatusMs);
        // True lets the caller go straight on and open a file for the current spectrum, so none is
        // lost in the change.
        return newFile;
    }
    // Without the stop flag, the closed handle would make the next spectrum open the full file
    // again.
    return !(ExportState.FftHandle < 0 && ExportState.FftStopped != 0 && !newFile);
}

}  // namespace

bool EXPORT_WriteFftExport(const T_SPECTRUM* first, const T_SPECTRUM* second)
{
    if (!WithinSizeLimit()) return false;
    if (ExportState.FftHandle < 0) OpenFftFile();
    if (ExportState.FftHandle < 0) return false;
    // The result can be ignored: a failed header write closes the handle, and the data call below
    // then returns false by itself.
    if (ExportState.FftFileSize <= 2 && UConfig.Export.FftExportHeaders > 0) EXPORT_WriteFftText(1, first, second);
    return EXPORT_WriteFftText(0, first, second);
}

bool EXPORT_WriteFftText(int header, const T_SPECTRUM* first, const T_SPECTRUM* second)
{
    const T_ExportConfig& e = UConfig.Export;
    // Needs a handle that is already open; unlike EXPORT_WriteFftExport, this opens nothing and
    // does not look at the limit.
    if (e.FftExportFormat != CFG_FFT_EXPORT_FORMAT_TEXT || ExportState.FftHandle < 0) return false;
    int flags = header != 0 ? FFTFILT_TEXT_TITLES : 0;
    if ((e.FftExportOptions & CFG_FFT_EXPORT_INTEGERS) != 0) flags |= FFTFILT_TEXT_INTEGERS;
    // Dropping the second spectrum here leaves it out of the titles and the data alike, so their
    // columns match.
    if ((e.FftExportOptions & CFG_FFT_EXPORT_FIRST_CHANNEL) != 0) second = nullptr;
    char* text = nullptr;
    int length = 0;
    FFTFILT_SpectrumToText(flags, first, second, e.FftExportFormat, static_cast<char>(e.FftExportSeparator),
                           e.FftExportMaxNrBins, e.FftExportStartFreqHz, e.FftExportTimeFormat, &text, &length);
    if (text == nullptr || length <= 0) {
        // The converter hands over the text buffer, so each way out after the call has to release
        // it with UTL_free.
        UTL_free(text);
        return false;
    }
    std::string reason;
    const bool written = EXPORT_WriteAll(ExportState.FftHandle, text, static_cast<size_t>(length), &reason);
    UTL_free(text);
    if (!written) {
        // No failure flag is set here, unlike in the text export, so the next export call tries to
        // open the file again.
        CloseHandle();
        if (Shows(kShowAnyMessage)) {
            CLI_PrintTimedMessage(CLI_KIND_EXPORT, 20, "Could not write FFT Export file \"%s\" (%s)",
                                  ExportState.FftFileName, reason.c_str());
        }
        return false;
    }
    // Titles count as well, which lifts the size above 2 and keeps them from being repeated before
    // the next line.
    ExportState.FftFileSize += length;
    EXPORT_TellWindow(T_ExportChange::Status);
    return true;
}

void EXPORT_CloseFftExport()
{
    CloseHandle();
    SetStatus(EXPORT_STATUS_SLOT_FFT, "Closed FFT-export", kStatusMs);
    EXPORT_ShowFftFileName();
    if (Shows(CFG_MSG_FILE_ACTIONS)) CLI_PrintTimedMessage(CLI_KIND_EXPORT, 0, "Closed FFT export file .");
}

void EXPORT_ShowFftFileName()
{
    // Before the first opening no name has been evaluated yet, so the setting itself is shown.
    const char* name = ExportState.FftFileName[0] != '\0' ? ExportState.FftFileName : UConfig.Export.FftExportFileName;
    const char* slash = std::strrchr(name, '/');
    const char* backslash = std::strrchr(name, '\\');
    // The name starts after the last separator of either kind: "a/b\c.txt" shows as "c.txt".
    const char* last = slash > backslash ? slash : backslash;
    // Room for the 20 characters asked for below and the terminator.
    char shortName[21];
    UTL_ShortenText(shortName, last != nullptr ? last + 1 : name, 20, 10);
    SetStatus(EXPORT_STATUS_SLOT_FFT_NAME, shortName, kStatusMs);
}
