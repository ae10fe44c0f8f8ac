// The server's two lists of unwelcome IPv4 addresses: the operator's static block list
// ("ipblocklist.txt" or "ci-badguys.txt") and the automatic blacklist the server fills itself
// ("xq_auto_blacklist.txt"), both in the page root folder.
#pragma once

#include <cstdint>

constexpr int HTTPSRV_BLOCKLIST_SIZE = 20000;
constexpr int HTTPSRV_BLACKLIST_SIZE = 200;

struct T_HTTP_BLACKLIST_ENTRY {
    uint32_t dwAddress;  // first octet in the lowest byte; 0 = free
    double dblLastSeen;  // Unix seconds
    int32_t iVisits;     // at most 9999
    char sz21Reason[22];
};

extern uint32_t HTTPSRV_BlockList[HTTPSRV_BLOCKLIST_SIZE];
extern T_HTTP_BLACKLIST_ENTRY HTTPSRV_AutoBlacklist[HTTPSRV_BLACKLIST_SIZE];
extern bool HTTPSRV_AutoBlacklistChanged;

int HTTPSRV_LoadIPBlockList(const char* path);
int HTTPSRV_LoadAutoBlacklist(const char* path);
int HTTPSRV_SaveAutoBlacklist(const char* path);
int HTTPSRV_IsAddressAllowed(uint32_t address);
int HTTPSRV_AutoBlacklistAdd(uint32_t address, const char* reason);
// Empties both lists and forgets the last denied address.
void HTTPSRV_ClearIPLists();

// The same on the files of the page root folder, with their log lines.
int HTTPAPP_LoadIPBlockLists();
int HTTPAPP_LoadAutoBlacklist();
int HTTPAPP_SaveAutoBlacklist();

// One blacklist line in the columns of the file (0, 17, 38, 46), without a line end.
void HTTPSRV_FormatBlacklistEntry(const T_HTTP_BLACKLIST_ENTRY* entry, char* line, int size);
