// The script object "sdr" over the receivers' tuning and the display's VFO frequency.
#include "display/sdr_script.h"

#include "devices/receiver_sources.h"
#include "display/display_layout.h"
#include "script/handler_registry.h"
#include "script/handler_support.h"
#include "script/interpreter.h"

using namespace cli_handler;

double CLI_SdrFrequency = 0.0;

// --- sdr ---

int CLI_HandleSdr(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    if (!Word(context, "freq")) return CLI_ERR_SYNTAX;
    FieldScope units(&context->iUnitSuffixes, 1);
    if (result != nullptr) {
        CLI_SetDouble(result, CLI_SdrFrequency);
        return 0;
    }
    if (!CLI_CheckAssignment(context)) return 0;
    double x = 0.0;
    const int error = CLI_EvalDouble(context, &x);
    if (error != 0) return error;
    if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
    const double frequency = static_cast<double>(CLI_TruncToInt64(x + 0.5));
    if (frequency == CLI_SdrFrequency) return 0;
    CLI_SdrFrequency = frequency;
    SDR_SetReceiverFrequency(frequency);
    SPECDISP_OnVfoFrequencyChanged(frequency);
    return 0;
}

int SPECDISP_RegisterSdrScriptHandler()
{
    return CLI_RegisterHandler("sdr", CLI_HandleSdr, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
