// The capture object of the interpreter.
#include "app/capture_script.h"

#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "app/screen_capture.h"
#include "config/action_settings.h"
#include "config/user_config.h"
#include "script/handler_registry.h"
#include "script/interpreter_context.h"
#include "script/messages.h"
#include "script/scanner.h"
#include "script/statements.h"
#include "script/string_expressions.h"
#include "script/values.h"

// Parses the interpreter's capture commands, writes the display to an image file and then runs the
// configured macros. CLI_HandleCapture answers the name queries itself and passes captures on to
// SPECDISP_HandleCapture, which picks the file name and JPEG quality. CaptureFileName carries the
// last name from a capture to later queries, and CaptureNestingCount stops a macro from starting
// another capture.
std::string CaptureFileName;
int CaptureNestingCount = 0;

namespace {

constexpr size_t kMaxFileName = 511;
constexpr int kMaxResultText = 255;
constexpr int kNameArgumentSize = 256;

bool FileMessagesShown()
{
    return (UConfig.Interpreter.MsgDisplay & CFG_MSG_FILE_ACTIONS) != 0;
}

int ReturnText(T_CLI_Value* result, const std::string& text)
{
    // A caller that wants no result passes null, which counts as success.
    if (result == nullptr) return CLI_ERR_NONE;
    return CLI_SetString(result, text.substr(0, kMaxResultText).c_str()) != 0 ? CLI_ERR_NONE : CLI_ERR_STRING_TOO_LONG;
}

// The characters after which "cap" means a capture: an argument list, a separator, a comment,
// a blank, a control character or the end.
bool StartsCapture(char c)
{
    // The cast matters where char is signed: byte 0xE4 would be -28 and pass as a control
    // character, but as 228 it is rejected. The terminating 0 passes, so a bare "cap" at the end
    // of a line captures.
    return c == '(' || c == ':' || c == ';' || c == '/' || static_cast<unsigned char>(c) <= ' ';
}

void RunCaptureMacros()
{
    for (const char* macro : UConfig.ScreenCapture.Macro) {
        const unsigned char first = static_cast<unsigned char>(macro[0]);
        // Skips empty entries, whose first byte is 0, and those starting with a byte above 127.
        if (first < 1 || first > 127) continue;
        T_CLI_Context* context = CLI_GetContext(CLI_KIND_BITMAP_TEXT, macro);
        CLI_ExecuteLine(context);  // a failing macro says nothing; the next one runs
        CLI_ReleaseContext(context);
    }
}

}  // namespace

int SPECDISP_HandleCapture(T_CLI_Context* context, T_CLI_Value* result)
{
    if (result != nullptr) CLI_SetInt(result, 0);
    T_MainWindow* form = APP_MainWindow();
    if (form == nullptr) return CLI_ERR_FUNCTION_FAILED;
    T_ScreenCaptureConfig& capture = UConfig.ScreenCapture;
    const bool preview = context->iPreview != 0;
    int quality = capture.JpegQuality;
    if (CLI_SkipChar(context, '(')) {
        char name[kNameArgumentSize];
        const int length = CLI_EvalString(context, name, sizeof name);
        if (length < 0) return length;
        if (CLI_SkipComma(context)) {
            int error = 0;
            const int32_t q = CLI_EvalInt(context, &error);
            if (error < 0) return error;
            // A quality outside 0..100 is no error: with 150 the configured JpegQuality stays in
            // force.
            if (q >= 0 && q <= 100) quality = q;
        }
        if (!CLI_SkipChar(context, ')')) return CLI_ERR_SYNTAX;
        CaptureFileName = name;
        if (FileMessagesShown() && !preview) CLI_PrintTimedMessage(9, 0, "Capturing to file \"%s\"", name);
    } else if (!preview) {
        char name[kMaxFileName + 1];
        // The number is padded to at least two digits, so 7 gives "07" and 123 stays "123". It
        // advances before the image is written.
        std::snprintf(name, sizeof name, "%s%02d.%s", capture.SequenceName, capture.SequenceNr,
                      CFG_ImageTypeExtension(capture.UseJpegFormat));
        ++capture.SequenceNr;
        CaptureFileName = name;
        if (FileMessagesShown()) CLI_PrintTimedMessage(9, 0, "Capturing sequence \"%s\"", name);
    }
    if (!preview) CaptureScreenToFile(*form, &capture, CaptureFileName.c_str(), quality);
    return CLI_ERR_NONE;
}

int CLI_HandleCapture(T_CLI_Context* context, T_CLI_Value* result)
{
    if (CLI_CheckKeyword(context, "tfn")) {
        if (CaptureFileName.empty()) return ReturnText(result, "noname");
        const size_t dot = CaptureFileName.rfind('.');
        // Cuts at the last dot: "shot07.jpg" gives "shot07".
        return ReturnText(result, dot == std::string::npos ? CaptureFileName : CaptureFileName.substr(0, dot));
    }
    if (CLI_CheckKeyword(context, "fname")) {
        return ReturnText(result, CaptureFileName.empty() ? "<filename unknown>" : CaptureFileName);
    }
    if (!StartsCapture(*context->pszCursor)) return CLI_ERR_FUNCTION_FAILED;
    // Refused before any argument is parsed, so a macro containing "cap" cannot recurse without
    // end.
    if (CaptureNestingCount > 0) return CLI_ERR_STACK_DEPTH;
    const int error = SPECDISP_HandleCapture(context, result);
    // A preview writes no image, so the macros that would follow one are left out too.
    if (context->iPreview == 0) {
        // The macros run in the bitmap-text context; a caller of that kind gets its state back.
        const T_CLI_Context saved = *context;
        ++CaptureNestingCount;
        RunCaptureMacros();
        if (CaptureNestingCount > 0) --CaptureNestingCount;
        if (context->iCallerKind == saved.iCallerKind) *context = saved;
    }
    return error;
}

int SPECDISP_RegisterCaptureHandler()
{
    return CLI_RegisterHandler("capture", CLI_HandleCapture, CLI_HANDLER_SIDE_EFFECT);
}
