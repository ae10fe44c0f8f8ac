// Small helpers that the handlers of script objects share, in whichever module registers them:
// a context field set for a scope, a keyword or leading text at the cursor, and a text result.
#pragma once

#include <cstdint>
#include <cstring>

#include "script/interpreter_context.h"
#include "script/interpreter_types.h"
#include "script/scanner.h"
#include "script/values.h"

namespace cli_handler {

// Sets a context field for the scope and restores it on every path.
class FieldScope {
public:
    FieldScope(int32_t* field, int32_t value) : field_(field), saved_(*field) { *field = value; }
    ~FieldScope() { *field_ = saved_; }
    FieldScope(const FieldScope&) = delete;
    FieldScope& operator=(const FieldScope&) = delete;

private:
    int32_t* field_;
    int32_t saved_;
};

// A whole word at the cursor, consumed.
inline bool Word(T_CLI_Context* context, const char* word)
{
    return CLI_CheckKeyword(context, word) != 0;
}

// The leading characters at the cursor, consumed (no blank skipping).
inline bool Prefix(T_CLI_Context* context, const char* text)
{
    const std::size_t n = std::strlen(text);
    if (std::strncmp(context->pszCursor, text, n) != 0) return false;
    context->pszCursor += n;
    return true;
}

// The text as the function result (command use: nothing).
inline int SetText(T_CLI_Value* result, const char* text)
{
    if (result == nullptr) return 0;
    return CLI_SetString(result, text) != 0 ? 0 : CLI_ERR_OUT_OF_MEMORY;
}

}  // namespace cli_handler
