// Small helpers that the display's interpreter objects share: refusing changes to remote
// callers in function use, evaluating an assigned number with unit suffixes, and storing a
// function result.
#pragma once

#include "script/handler_registry.h"
#include "script/interpreter_context.h"
#include "script/interpreter_types.h"
#include "script/values.h"

namespace specdisp_script {

// Function use may read; an assignment there changes settings, which a remote caller may not.
inline int AssignmentAllowed(T_CLI_Context* context, T_CLI_Value* result)
{
    return result != nullptr ? CLI_CheckSideEffectAllowed(context) : CLI_ERR_NONE;
}

// Evaluates the value of an assignment, numbers with unit suffixes.
inline int EvalAssigned(T_CLI_Context* context, double* value)
{
    const int saved = context->iUnitSuffixes;
    context->iUnitSuffixes = 1;
    const int error = CLI_EvalDouble(context, value);
    context->iUnitSuffixes = saved;
    return error;
}

inline int SetResult(T_CLI_Value* result, double value)
{
    if (result != nullptr) CLI_SetDouble(result, value);
    return CLI_ERR_NONE;
}

inline int SetResultInt(T_CLI_Value* result, int32_t value)
{
    if (result != nullptr) CLI_SetInt(result, value);
    return CLI_ERR_NONE;
}

inline int SetResultText(T_CLI_Value* result, const char* text)
{
    if (result == nullptr) return CLI_ERR_NONE;
    return CLI_SetString(result, text) != 0 ? CLI_ERR_NONE : CLI_ERR_STRING_TOO_LONG;
}

}  // namespace specdisp_script
