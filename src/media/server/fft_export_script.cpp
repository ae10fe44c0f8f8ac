// The interpreter's "fft" object: switching the FFT export on and off, opening and closing its
// file, and appending the newest spectra (or chosen ones) by command.
#include <cstdio>
#include <cstring>

#include "config/analyser_settings.h"
#include "config/export_gps_settings.h"
#include "config/user_config.h"
#include "display/script_object_support.h"
#include "display/spectrum_script_functions.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"
#include "media/server/export.h"
#include "script/scanner.h"
#include "script/string_expressions.h"

using namespace specdisp_script;

namespace {

// Handles the script object that controls the FFT export. SPECDISP_HandleFft parses the object's
// name and then looks for a further dot: with one, a keyword switches the export, opens a new file
// or closes the current one; without one, WriteFftExport writes spectra at once. The shared state
// is the file name and the active flag in UConfig.Export. Operations that change something ask
// AssignmentAllowed before they do so.
constexpr int kMaxName = 40;

// The file name is parsed completely, closing parenthesis included, before any setting changes, so
// a failed call leaves the current export running. An empty name is refused.
int OpenFftExport(T_CLI_Context* context, T_CLI_Value* result)
{
    if (const int error = AssignmentAllowed(context, result); error != 0) return error;
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_ARGUMENT_MISSING;
    char file[256];
    const int length = CLI_EvalString(context, file, sizeof file);
    if (length < 0) return length;
    if (length == 0) return CLI_ERR_STRING_EXPECTED;
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_SYNTAX;
    T_ExportConfig& e = UConfig.Export;
    std::snprintf(e.FftExportFileName, sizeof e.FftExportFileName, "%s", file);
    EXPORT_CloseFftExport();
    e.FftExportOptions |= CFG_FFT_EXPORT_ACTIVE;  // the next export opens the new file
    return SetResult(result, 0.0);
}

// Writes one spectrum or a pair straight away, without looking at the active flag. Empty
// parentheses take the current spectra; arguments replace them.
int WriteFftExport(T_CLI_Context* context, T_CLI_Value* result)
{
    if (const int error = AssignmentAllowed(context, result); error != 0) return error;
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_SYNTAX;
    T_SPECTRUM* first = CurrentSpectra[0];
    T_SPECTRUM* second = nullptr;
    const T_AnalyserConfig& a = UConfig.Analyser[0];
    // The second spectrum joins by default only when channel 2 is connected and the first
    // channel's output is not the direction finder.
    if (a.ConnectSpectrumCh2To != 0 && a.Channel[0].NeedPhaseInfo != CFG_OUTPUT_DIRECTION_FINDER) {
        second = CurrentSpectra[1];
    }
    // Naming the first spectrum drops the default partner, so a pair must then be spelled out with
    // a comma. A comma without a first argument keeps the current first spectrum and replaces only
    // the second.
    if (CLI_PeekChar(context, '#')) {
        if (const int error = CLI_SelectAnalyserSpectrum(context, &first); error != 0) return error;
        second = nullptr;
    }
    if (CLI_SkipComma(context)) {
        if (const int error = CLI_SelectAnalyserSpectrum(context, &second); error != 0) return error;
    }
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_SYNTAX;
    EXPORT_WriteFftExport(first, second);
    return SetResult(result, 0.0);
}

}  // namespace

int SPECDISP_HandleFft(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    char name[kMaxName + 1];
    if (CLI_ParseIdentifier(context, name, kMaxName) == 0) return CLI_ERR_COMPONENT_MISSING;
    if (CLI_PeekChar(context, '[')) {
        int n = 0;
        if (const int error = CLI_ParseIndex(context, &n, 0, 1); error != 0) return error;
    }
    if (std::strcmp(name, "export") != 0 && std::strcmp(name, "expt") != 0) {
        std::snprintf(context->szUnknownName, sizeof context->szUnknownName, "%.39s", name);
        return CLI_ERR_UNKNOWN_NAME;
    }
    T_ExportConfig& e = UConfig.Export;
    if (CLI_SkipChar(context, '.')) {
        switch (CLI_CheckKeywordList(context, "active,open,close")) {
        case 0:
            // An assignment goes on to the common return below, so it also yields the new state as
            // 1 or 0. Any value other than 0 switches on, 0.5 included. Without an assignment
            // there must be a result to receive the state, otherwise the statement is a syntax
            // error.
            if (CLI_CheckAssignment(context)) {
                if (const int error = AssignmentAllowed(context, result); error != 0) return error;
                double x = 0.0;
                if (const int error = EvalAssigned(context, &x); error != 0) return error;
                if (x != 0.0) e.FftExportOptions |= CFG_FFT_EXPORT_ACTIVE;
                else e.FftExportOptions &= ~CFG_FFT_EXPORT_ACTIVE;
            } else if (result == nullptr) {
                return CLI_ERR_SYNTAX;
            }
            return SetResult(result, (e.FftExportOptions & CFG_FFT_EXPORT_ACTIVE) != 0 ? 1.0 : 0.0);
        case 1: return OpenFftExport(context, result);
        case 2:
            if (const int error = AssignmentAllowed(context, result); error != 0) return error;
            // Closing also clears the flag, whereas open closes the old file and sets it.
            // Assigning 0 to active clears the flag but does not close the file here.
            EXPORT_CloseFftExport();
            e.FftExportOptions &= ~CFG_FFT_EXPORT_ACTIVE;
            return SetResult(result, 0.0);
        default: return CLI_ERR_COMMAND_UNKNOWN;
        }
    }
    return WriteFftExport(context, result);
}
