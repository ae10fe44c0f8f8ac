// Runs one script line through the real interpreter as a caller of the given kind: as a command
// (its error code) or as a function (its value, number or text, and error code).
#pragma once

#include <string>

#include "script/interpreter.h"
#include "script/values.h"

namespace test_support {

struct ScriptOutcome {
    int error = 0;
    double number = 0.0;
    std::string text;
};

inline ScriptOutcome CallScript(const std::string& line, bool function, int kind)
{
    ScriptOutcome o;
    T_CLI_Context* c = CLI_GetContext(kind, line.c_str());
    if (function) {
        T_CLI_Value v{};
        o.error = CLI_EvalValue(c, &v);
        o.number = v.iType == CLI_TYPE_INT ? v.iValue : v.dblValue;
        if (v.iType == CLI_TYPE_STRING && v.pszString != nullptr) o.text = v.pszString;
        CLI_FreeValue(&v);
    } else {
        o.error = CLI_ExecuteLine(c);
    }
    CLI_ReleaseContext(c);
    return o;
}

}  // namespace test_support
