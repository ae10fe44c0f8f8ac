// The time-signal decoder's script object: one member, the decoded time.
#include "references/time_signal_script.h"

#include "references/time_member_script.h"
#include "references/time_signal_decoder.h"
#include "script/handler_registry.h"

// Hands a script the decoded time, or 0 while nothing usable is decoded, through the interpreter
// shared by time members; registration ties this handler to its object name.
int DCF77_InterpretObject(T_CLI_Context* context, T_CLI_Value* result)
{
    double decoded = 0.0;
    if (!DCF77_GetDecodedTime(&decoded)) decoded = 0.0;
    return REF_InterpretTimeMember(context, result, decoded);
}

int DCF77_RegisterScriptHandler()
{
    return CLI_RegisterHandler("time_dec", DCF77_InterpretObject, 0);
}
