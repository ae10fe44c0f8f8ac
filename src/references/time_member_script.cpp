// The one member of the time script objects.
#include "references/time_member_script.h"

#include "script/interpreter_context.h"
#include "script/scanner.h"
#include "script/values.h"

// Evaluates a member by testing its first letter before the keyword, so a wrong letter gets its
// own error. The null test comes last: a misspelt command reports syntax, not read-only.
int REF_InterpretTimeMember(T_CLI_Context* context, T_CLI_Value* result, double unixTime)
{
    CLI_SkipChar(context, '.');
    const char first = *context->pszCursor;
    if (first < 'a' || first > 'z') return CLI_ERR_SYNTAX;
    if (first != 't') return CLI_ERR_COMMAND_UNKNOWN;
    if (CLI_CheckKeyword(context, "time") == 0) return CLI_ERR_SYNTAX;
    if (result == nullptr) return CLI_ERR_READ_ONLY;
    CLI_SetDouble(result, unixTime);
    return 0;
}
