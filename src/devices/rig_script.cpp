// The script objects "rct" and "ptt_port" over the serial module's rig control and PTT port.
#include "devices/rig_script.h"

#include <cstdio>

#include "devices/serial_ports.h"
#include "script/handler_registry.h"
#include "script/handler_support.h"
#include "script/interpreter.h"

using namespace cli_handler;

int32_t CLI_PttPortOutputs[3] = {0, 0, 0};

namespace {

constexpr int kTextSize = 256;  // 255 characters and the terminator

}  // namespace

// --- rct ---

int CLI_HandleRct(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    if (Prefix(context, "freq")) {
        // A result pointer means that the script wants a value; null means that the object is used
        // as a command.
        if (result != nullptr) {
            CLI_SetDouble(result, SERIAL_GetRadioFrequency());
            return 0;
        }
        // Without an assignment the command does nothing and reports no error.
        if (!CLI_CheckAssignment(context)) return 0;
        double frequency = 0.0;
        {
            FieldScope units(&context->iUnitSuffixes, 1);
            const int error = CLI_EvalDouble(context, &frequency);
            if (error != 0) return error;
        }
        // Checked after the expression is evaluated but before anything goes to the transceiver,
        // so a refused caller changes no frequency.
        if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
        if (SERIAL_SetRadioFrequency(frequency) < 0) return CLI_ERR_COMMUNICATION;
        return 0;
    }
    if (Prefix(context, "send")) {
        if (result != nullptr) return CLI_ERR_SYNTAX;
        char text[kTextSize];
        int length = 0;
        {
            FieldScope mode(&context->iStringMode, CLI_STRING_C_ESCAPES);
            CLI_SkipChar(context, '(');
            // The limit passed is 255, one less than the buffer, which leaves room for the
            // terminator.
            length = CLI_EvalListToText(context, text, kTextSize - 1);
        }
        // A negative length is an error code and goes back to the interpreter unchanged.
        if (length < 0) return length;
        CLI_SkipChar(context, ')');
        if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
        if (SERIAL_WriteRadioPortText(text) < 0) return CLI_ERR_COMMUNICATION;
        return 0;
    }
    if (Prefix(context, "mode_string")) {
        if (result == nullptr) return CLI_ERR_SYNTAX;
        const char* mode = SERIAL_RadioModeName();
        char text[kTextSize];
        std::snprintf(text, sizeof text, "%s", mode != nullptr ? mode : "");
        return SetText(result, text);
    }
    return CLI_ERR_SYNTAX;
}

// --- ptt_port ---

int CLI_HandlePttPort(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    // The position in this list serves as the line number, so its order must match the
    // CLI_PTT_LINE constants: "dtr" is 4.
    const int line = CLI_CheckKeywordList(context, "cts,dcd,dsr,ri,dtr,rts,txd");
    if (line < 0) return CLI_ERR_SYNTAX;
    auto readLine = [line] { return SERIAL_GetPttPortLine(line) != 0 ? 1 : 0; };
    if (line <= CLI_PTT_LINE_DCD) {
        if (result != nullptr) CLI_SetInt(result, readLine());
        return 0;
    }
    if (line <= CLI_PTT_LINE_RI) {
        const int state = readLine();
        if (result != nullptr) CLI_SetInt(result, state);
        return 0;
    }
    int32_t& output = CLI_PttPortOutputs[line - CLI_PTT_LINE_DTR];
    // When a value is wanted, or no assignment follows, control falls through to the read-back
    // below.
    if (result == nullptr && CLI_CheckAssignment(context)) {
        int error = 0;
        const int32_t value = CLI_EvalInt(context, &error);
        if (error != 0) return error;
        if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
        // Any valid non-zero value is stored as 1, so 5 becomes 1; zero and CLI_INVALID_INT become
        // 0.
        output = (value != 0 && value != CLI_INVALID_INT) ? 1 : 0;
        SERIAL_SetPttPortLine(line, output);
        return 0;
    }
    // An output line answers with the state last stored here, not with a reading of the port.
    if (result != nullptr) CLI_SetInt(result, output);
    return 0;
}

int SERIAL_RegisterScriptHandlers()
{
    // A failure here ends the registration, and "ptt_port" is then not registered.
    if (const int e = CLI_RegisterHandler("rct", CLI_HandleRct, CLI_HANDLER_SIDE_EFFECT_COMMAND); e != 0) return e;
    return CLI_RegisterHandler("ptt_port", CLI_HandlePttPort, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
