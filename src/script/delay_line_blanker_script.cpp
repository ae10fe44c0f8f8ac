// The script object "enb." of the delay-line noise blanker. Its parameters are settings of the
// first black box; assignments write them and hand them to the running blanker at once.
#include "script/delay_line_blanker_script.h"

#include <cstdio>

#include "config/user_config.h"
#include "dsp/delay_line_blanker.h"
#include "script/interpreter.h"

namespace {

// Turns "enb." and a member name in script text into a read or an assignment of one blanker
// parameter. ENB_Interpret picks the member from the keyword list and passes its index to Read or
// Write. Write puts each of the three settings into both the first black box and ENB_Params, while
// Read takes them from the black box. The blanked share lives in ENB_Params alone.
constexpr const char* kMembers = "tv,tn,tl,pcnt";
constexpr int kMemberNameMax = 35;

// The values are positions in kMembers, so both must keep the same order: "tl" is the third word
// and gives 2, kTriggerLevel.
enum Member { kPreTrigger, kPostTrigger, kTriggerLevel, kBlankedPercent };

double Read(int member)
{
    const T_BlackboxConfig& box = UConfig.Blackbox[0];
    switch (member) {
        case kPreTrigger: return box.NbPreTriggerTime;
        case kPostTrigger: return box.NbPostTriggerTime;
        case kTriggerLevel: return box.EVE_NB_TrigLevel;
        default: return ENB_Params.BlankedPercent.load();
    }
}

void Write(int member, double value)
{
    T_BlackboxConfig& box = UConfig.Blackbox[0];
    switch (member) {
        case kPreTrigger:
            box.NbPreTriggerTime = value;
            ENB_Params.PreTriggerTime.store(value);
            break;
        case kPostTrigger:
            box.NbPostTriggerTime = value;
            ENB_Params.PostTriggerTime.store(value);
            break;
        case kTriggerLevel:
            box.EVE_NB_TrigLevel = value;
            ENB_Params.TriggerLevel.store(value);
            break;
        default: ENB_Params.BlankedPercent.store(value); break;
    }
}

}  // namespace

int ENB_Interpret(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    const int member = CLI_CheckKeywordList(context, kMembers);
    if (member < 0) {
        char name[kMemberNameMax + 1];
        if (CLI_ParseIdentifier(context, name, kMemberNameMax) == 0) name[0] = '\0';
        std::snprintf(context->szUnknownName, sizeof context->szUnknownName, "enb.%s", name);
        return CLI_ERR_UNKNOWN_NAME;
    }
    if (CLI_CheckAssignment(context)) {
        // Assignments change settings, in a statement or inside an expression alike.
        if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
        // The right to assign is checked before this evaluation, so a refused assignment runs
        // nothing on its right side.
        double value = 0.0;
        const int error = CLI_EvalDouble(context, &value);
        if (error != 0) return error;
        // Reached only with a value; a failed expression leaves the setting and the blanker as
        // they were.
        Write(member, value);
        if (result != nullptr) CLI_SetDouble(result, value);
        return 0;
    }
    if (result != nullptr) CLI_SetDouble(result, Read(member));
    return 0;
}

int ENB_RegisterScriptHandler()
{
    return CLI_RegisterHandler("enb", ENB_Interpret, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
