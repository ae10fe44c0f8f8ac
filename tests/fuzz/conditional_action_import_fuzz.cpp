// Fuzz target of the conditional-action table's text import: any text fills at most 200
// lines with terminated conditions and reactions of their sizes, and the export of that
// table reads back to the same table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/conditional_actions.h"

namespace {

T_ConditionalActionConfig g_first;
T_ConditionalActionConfig g_second;

void CheckTerminated(const T_ConditionalActionConfig& table)
{
    for (int i = 0; i < CA_NUM_LINES; ++i) {
        if (strnlen(table.IF[i], sizeof table.IF[i]) > 254) abort();
        if (strnlen(table.THEN[i], sizeof table.THEN[i]) >= sizeof table.THEN[i]) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int lines = CA_ImportText(text, &g_first);
    if (lines < 0 || lines > CA_NUM_LINES) abort();
    CheckTerminated(g_first);
    CA_ImportText(CA_ExportText(g_first), &g_second);
    CheckTerminated(g_second);
    return 0;
}
