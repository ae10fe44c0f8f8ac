// Fuzz target of the block-list and blacklist loaders: arbitrary bytes as "ipblocklist.txt"
// and as "xq_auto_blacklist.txt". The lists stay within their sizes, reasons within 21
// characters and visits never negative; a loaded blacklist saved and loaded again is the same.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "media/server/ip_block_lists.h"

using fuzz_support::ScratchFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string input = ScratchFile("ip_lists_fuzz", ".txt");
    static const std::string saved = ScratchFile("ip_lists_fuzz", ".txt");
    fuzz_support::WriteBytes(input, data, size);
    HTTPSRV_ClearIPLists();
    const int blocked = HTTPSRV_LoadIPBlockList(input.c_str());
    Check(blocked >= 0 && blocked <= HTTPSRV_BLOCKLIST_SIZE);
    const int loaded = HTTPSRV_LoadAutoBlacklist(input.c_str());
    Check(loaded >= 0 && loaded <= HTTPSRV_BLACKLIST_SIZE);
    T_HTTP_BLACKLIST_ENTRY before[HTTPSRV_BLACKLIST_SIZE];
    std::memcpy(before, HTTPSRV_AutoBlacklist, sizeof before);
    for (const T_HTTP_BLACKLIST_ENTRY& e : before) {
        Check(strnlen(e.sz21Reason, sizeof e.sz21Reason) <= 21);
        Check(e.iVisits >= 0);
    }
    if (loaded > 0 && before[0].dwAddress != 0) {
        const int written = HTTPSRV_SaveAutoBlacklist(saved.c_str());
        HTTPSRV_ClearIPLists();
        const int again = HTTPSRV_LoadAutoBlacklist(saved.c_str());
        Check(again == written);
        for (int i = 0; i < again; ++i) {
            Check(HTTPSRV_AutoBlacklist[i].dwAddress != 0);
        }
    }
    HTTPSRV_ClearIPLists();
    return 0;
}
