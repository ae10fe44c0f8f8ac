// Shared fixture of the interpreter tests: a fresh interpreter, an injected clock, the
// message window marked ready, and helpers that evaluate or execute a text and return
// plain results.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "script/interpreter.h"

namespace script_test {

// The injected clock: tests set the time, nothing waits.
inline double g_fakeNow = 1700000000.0;
inline double FakeClock()
{
    return g_fakeNow;
}

// A value taken out of the interpreter's pools.
struct Result {
    int error = 0;
    uint32_t type = CLI_TYPE_VOID;
    int32_t i = 0;
    double d = 0.0;
    std::string s;

    double Number() const { return type == CLI_TYPE_INT ? i : d; }
};

inline Result Take(int error, const T_CLI_Value& v)
{
    Result r;
    r.error = error;
    r.type = v.iType;
    r.i = v.iValue;
    r.d = v.dblValue;
    if (v.iType == CLI_TYPE_STRING && v.pszString != nullptr) r.s = v.pszString;
    return r;
}

// Evaluates one expression of any type in the context of the kind.
inline Result Evaluate(const std::string& text, int kind = CLI_KIND_DISPLAY)
{
    T_CLI_Context* c = CLI_GetContext(kind, text.c_str());
    T_CLI_Value v{};
    const int error = CLI_EvalValue(c, &v);
    Result r = Take(error, v);
    CLI_FreeValue(&v);
    CLI_ReleaseContext(c);
    return r;
}

// Runs a script line in the context of the kind; returns the error code.
inline int Execute(const std::string& text, int kind = CLI_KIND_COMMAND_WINDOW)
{
    T_CLI_Context* c = CLI_GetContext(kind, text.c_str());
    const int error = CLI_ExecuteLine(c);
    CLI_ReleaseContext(c);
    return error;
}

// The value of a user variable (void result when it does not exist).
inline Result Variable(const std::string& name)
{
    const T_CLI_Variable* v = CLI_FindVariable(name.c_str(), nullptr);
    if (v == nullptr) {
        Result missing;
        missing.error = CLI_ERR_VARIABLE_NOT_FOUND;
        return missing;
    }
    return Take(0, v->value);
}

// Every line waiting for the message list.
inline std::vector<std::string> Messages()
{
    std::vector<std::string> lines;
    std::string line;
    while (CLI_FetchQueuedMessage(&line)) lines.push_back(line);
    return lines;
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CLI_Init();
        g_fakeNow = 1700000000.0;
        CLI_SetClock(&FakeClock);
        UConfig.Interpreter.MsgDisplay = 63;
        Messages();
        CLI_SetMessageWindowReady(1);
    }
    void TearDown() override
    {
        CLI_SetMessageWindowReady(0);
        Messages();
        CLI_SetClock(nullptr);
        CLI_Exit();
    }
};

}  // namespace script_test
