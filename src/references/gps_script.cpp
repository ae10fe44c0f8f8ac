// The GPS script object: one member, the time of the latest fix.
#include "references/gps_script.h"

#include "references/gps_fix.h"
#include "references/time_member_script.h"
#include "script/handler_registry.h"

int GPS_InterpretObject(T_CLI_Context* context, T_CLI_Value* result)
{
    double unixTime = 0.0;
    GPS_GetFix(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &unixTime, nullptr);
    return REF_InterpretTimeMember(context, result, unixTime);
}

int GPS_RegisterScriptHandlers()
{
    // The interpreter knows "dpg" as the same object.
    return CLI_RegisterHandler("gps_dec", GPS_InterpretObject, 0);
}
