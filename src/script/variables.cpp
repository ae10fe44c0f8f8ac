// The variable table. The used entries always form the front of the table, so a search
// stops at the first free one.
#include "script/variables.h"

#include <cstring>

#include "script/scanner.h"
#include "script/string_slots.h"
#include "script/values.h"

namespace {

T_CLI_Variable g_variables[CLI_MAX_VARIABLES];

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Length of the identifier at text (letters, digits, underscores).
int IdentifierLength(const char* text)
{
    int n = 0;
    while (CLI_IsNotIdentChar(text[n]) == 0) ++n;
    return n;
}

}  // namespace

void CLI_InitVariables()
{
    for (T_CLI_Variable& v : g_variables) {
        v.szName[0] = '\0';
        CLI_FreeStringSlot(&v.value);
        CLI_InitValue(&v.value, CLI_TYPE_VOID);
    }
}

T_CLI_Variable* CLI_FindVariable(const char* text, int* length)
{
    if (length != nullptr) *length = 0;
    if (text == nullptr || !IsLetter(text[0])) return nullptr;
    const int textLength = IdentifierLength(text);
    if (textLength > CLI_MAX_VARIABLE_NAME) return nullptr;
    for (T_CLI_Variable& v : g_variables) {
        if (v.szName[0] == '\0') break;
        if (std::strncmp(v.szName, text, static_cast<std::size_t>(textLength)) == 0 &&
            v.szName[textLength] == '\0') {
            if (length != nullptr) *length = textLength;
            return &v;
        }
    }
    return nullptr;
}

T_CLI_Variable* CLI_FindOrCreateVariable(const char* name, uint32_t type)
{
    if (name == nullptr || !IsLetter(name[0])) return nullptr;
    int length = IdentifierLength(name);
    if (length > CLI_MAX_VARIABLE_NAME) length = CLI_MAX_VARIABLE_NAME;
    for (T_CLI_Variable& v : g_variables) {
        if (v.szName[0] != '\0') {
            if (std::strncmp(v.szName, name, static_cast<std::size_t>(length)) == 0 &&
                v.szName[length] == '\0') {
                return &v;
            }
            continue;
        }
        std::memcpy(v.szName, name, static_cast<std::size_t>(length));
        v.szName[length] = '\0';
        CLI_InitValue(&v.value, type == CLI_TYPE_STRING ? CLI_TYPE_VOID : type);
        v.value.iType = type;  // a string starts without a slot
        return &v;
    }
    return nullptr;
}

T_CLI_Variable* CLI_ParseVariable(T_CLI_Context* context)
{
    char name[CLI_MAX_VARIABLE_NAME + 1];
    if (CLI_ParseIdentifier(context, name, CLI_MAX_VARIABLE_NAME) <= 0) return nullptr;
    return CLI_FindOrCreateVariable(name, CLI_TYPE_DOUBLE);
}

int CLI_CountFreeVariables()
{
    int n = 0;
    for (const T_CLI_Variable& v : g_variables) n += (v.szName[0] == '\0') ? 1 : 0;
    return n;
}
