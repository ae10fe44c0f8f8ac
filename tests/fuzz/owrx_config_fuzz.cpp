// Fuzz target of the web receiver's configuration loader: arbitrary text as the file. Every
// key and value stays terminated within its field, the count within the table, and what is
// read saves and loads again to the same table.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "media/server/owrx_templates.h"
#include "util/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (UTL_Init(), true);
    (void)ready;
    const int n = OWRX_ParseConfig(reinterpret_cast<const char*>(data), size);
    Check(n >= 0 && n <= OWRX_MAX_USER_KEYWORDS);
    Check(OWRX_NumUserKeywords == n);
    static T_OWRX_KEYWORD first[OWRX_MAX_USER_KEYWORDS];
    for (int i = 0; i < OWRX_MAX_USER_KEYWORDS; ++i) {
        Check(strnlen(OWRX_UserKeywords[i].sz40Keyword, 41) <= 40);
        Check(strnlen(OWRX_UserKeywords[i].sz255Replacement, 256) <= 254);
        first[i] = OWRX_UserKeywords[i];
    }
    static const std::string path = fuzz_support::ScratchFile("owrx_config", ".txt");
    Check(OWRX_SaveConfig(path.c_str()));
    Check(OWRX_LoadConfig(path.c_str()) == n);
    for (int i = 0; i < n; ++i) {
        Check(std::strcmp(first[i].sz40Keyword, OWRX_UserKeywords[i].sz40Keyword) == 0);
        Check(std::strcmp(first[i].sz255Replacement, OWRX_UserKeywords[i].sz255Replacement) == 0);
    }
    return 0;
}
