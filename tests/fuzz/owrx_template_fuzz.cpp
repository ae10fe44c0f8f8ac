// Fuzz target of the page-template substitution: arbitrary bytes as a template. Text without
// a marker comes out unchanged, a configured marker never survives, and the output grows
// by at most one 255-byte replacement per marker.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "media/server/owrx_templates.h"
#include "util/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        UTL_Init();
        const std::string config = "[WRX_KEYWORDS]\nRX_TITLE = \"Title\"\nUNKNOWN = \"u\"\nLong = \"" +
                                   std::string(200, 'x') + "\"\n";
        OWRX_ParseConfig(config.data(), config.size());
        return true;
    }();
    (void)ready;
    const std::string in(reinterpret_cast<const char*>(data), size);
    std::string out;
    OWRX_ExpandTemplate(nullptr, in.data(), in.size(), &out);
    size_t markers = 0;
    for (size_t at = in.find("%["); at != std::string::npos; at = in.find("%[", at + 1)) ++markers;
    if (markers == 0) Check(out == in);
    Check(out.size() <= in.size() + 256 * markers);
    // A configured marker never survives.
    Check(out.find("%[RX_TITLE]") == std::string::npos);
    return 0;
}
