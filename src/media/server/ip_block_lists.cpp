// The static block list and the automatic blacklist of the HTTP server.
#include "media/server/ip_block_lists.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "media/server/http_server.h"

uint32_t HTTPSRV_BlockList[HTTPSRV_BLOCKLIST_SIZE];
T_HTTP_BLACKLIST_ENTRY HTTPSRV_AutoBlacklist[HTTPSRV_BLACKLIST_SIZE];
// Set by HTTPSRV_AutoBlacklistAdd and cleared by HTTPSRV_ClearIPLists or a successful
// HTTPAPP_SaveAutoBlacklist, which writes nothing while it is false.
bool HTTPSRV_AutoBlacklistChanged = false;

namespace {

constexpr long MAX_FILE_SIZE = 1024 * 1024;
constexpr int MAX_VISITS = 9999;
constexpr const char* BLOCKLIST_FILE = "ipblocklist.txt";
constexpr const char* BLOCKLIST_ALTERNATIVE = "ci-badguys.txt";
constexpr const char* BLACKLIST_FILE = "xq_auto_blacklist.txt";

// Compared with each denied address so that a peer that keeps knocking gives one log line, not one
// per attempt.
uint32_t LastDeniedAddress = 0;

// Reads at most MAX_FILE_SIZE bytes; a longer file is cut there. The half line at the cut has no
// line break, so ForEachLine does not pass it on as a shortened address.
bool ReadFile(const char* path, std::string* text)
{
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    text->resize(static_cast<size_t>(MAX_FILE_SIZE));
    const size_t n = std::fread(text->data(), 1, text->size(), f);
    std::fclose(f);
    text->resize(n);
    return true;
}

// Calls take(line) for every line that ends with a line break (CR, LF or CR LF).
template <typename F>
void ForEachLine(const std::string& text, F take)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        take(text.substr(start, i - start));
        // CR LF counts as one break; without this skip the LF would yield an extra empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
}

// Up to four dot-separated octets at the cursor; the number read (0 = none).
int ParseAddress(const char** cursor, uint32_t* address)
{
    const char* p = *cursor;
    *address = 0;
    int octets = 0;
    while (octets < 4 && std::isdigit(static_cast<unsigned char>(*p)) != 0) {
        const long value = std::strtol(p, const_cast<char**>(&p), 10);
        *address |= (static_cast<uint32_t>(value) & 0xFF) << (8 * octets);
        ++octets;
        // A dot is consumed only when a digit follows, so a short form such as "10.1.2" ends
        // cleanly with three octets and a zero top byte, which Matches treats as a wildcard.
        if (*p != '.' || std::isdigit(static_cast<unsigned char>(p[1])) == 0) break;
        ++p;
    }
    *cursor = p;
    return octets;
}

bool Matches(uint32_t entry, uint32_t address)
{
    // 0 marks a free slot and must be tested first, or the next line would take it for a wildcard
    // on 0.0.0.x.
    if (entry == 0) return false;
    if ((entry >> 24) == 0) return (entry & 0x00FFFFFF) == (address & 0x00FFFFFF);
    return entry == address;
}

void SetReason(T_HTTP_BLACKLIST_ENTRY* entry, const char* reason)
{
    // Cuts the reason to 21 characters plus the terminator; null is stored as an empty text.
    std::snprintf(entry->sz21Reason, sizeof entry->sz21Reason, "%s", reason != nullptr ? reason : "");
}

std::string RootFile(const char* name)
{
    std::string path = HTTPSRV_GetRootDir();
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name;
}

}  // namespace

void HTTPSRV_ClearIPLists()
{
    std::memset(HTTPSRV_BlockList, 0, sizeof HTTPSRV_BlockList);
    std::memset(HTTPSRV_AutoBlacklist, 0, sizeof HTTPSRV_AutoBlacklist);
    HTTPSRV_AutoBlacklistChanged = false;
    LastDeniedAddress = 0;
}

// Returns the number of entries stored. When the file can't be read the old list stays in force; a
// file that was read replaces it, even with no entries.
int HTTPSRV_LoadIPBlockList(const char* path)
{
    std::string text;
    if (path == nullptr || !ReadFile(path, &text)) return 0;
    int count = 0;
    ForEachLine(text, [&](const std::string& line) {
        // Comment lines, blank lines and lines indented by a space are skipped, as an entry has to
        // start with a digit.
        if (line.empty() || std::isdigit(static_cast<unsigned char>(line[0])) == 0) return;
        const char* p = line.c_str();
        uint32_t address = 0;
        if (ParseAddress(&p, &address) >= 1 && count < HTTPSRV_BLOCKLIST_SIZE) {
            HTTPSRV_BlockList[count++] = address;
        }
    });
    // HTTPSRV_IsAddressAllowed stops at the first 0, so this hides what a longer earlier list left
    // behind. A full table has no terminator and relies on the index limit there.
    if (count < HTTPSRV_BLOCKLIST_SIZE) HTTPSRV_BlockList[count] = 0;
    return count;
}

// Parses the columns HTTPSRV_FormatBlacklistEntry writes: address, date and time, visits, reason.
// A file without a valid line leaves the table as it was and gives 0.
int HTTPSRV_LoadAutoBlacklist(const char* path)
{
    std::string text;
    if (path == nullptr || !ReadFile(path, &text)) return 0;
    int count = 0;
    ForEachLine(text, [&](const std::string& line) {
        if (count >= HTTPSRV_BLACKLIST_SIZE || line.empty() ||
            std::isdigit(static_cast<unsigned char>(line[0])) == 0) {
            return;
        }
        const char* p = line.c_str();
        uint32_t address = 0;
        if (ParseAddress(&p, &address) < 1) return;
        T_HTTP_BLACKLIST_ENTRY entry{};
        entry.dwAddress = address;
        while (*p == ' ') ++p;
        tm t{};
        int consumed = 0;
        // %n is not counted in the result, so 6 means that all date and time fields were read.
        // Otherwise the last-seen time stays 0 and the cursor does not move.
        if (std::sscanf(p, "%4d-%2d-%2d %2d:%2d:%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                        &t.tm_min, &t.tm_sec, &consumed) == 6) {
            t.tm_year -= 1900;
            t.tm_mon -= 1;
            // The file holds UTC, so timegm is the counterpart of gmtime_r in the formatter;
            // mktime would shift the time by the local zone on every load.
            entry.dblLastSeen = static_cast<double>(timegm(&t));
            p += consumed;
        }
        while (*p == ' ') ++p;
        int digits = 0;
        int visits = 0;
        // Eight digits at most keep the number below 100,000,000, so the int can't overflow.
        while (digits < 8 && std::isdigit(static_cast<unsigned char>(*p)) != 0) {
            visits = visits * 10 + (*p++ - '0');
            ++digits;
        }
        entry.iVisits = visits;
        while (*p == ' ') ++p;
        SetReason(&entry, p);
        // The first valid line replaces the whole table.
        if (count == 0) std::memset(HTTPSRV_AutoBlacklist, 0, sizeof HTTPSRV_AutoBlacklist);
        HTTPSRV_AutoBlacklist[count++] = entry;
    });
    return count;
}

void HTTPSRV_FormatBlacklistEntry(const T_HTTP_BLACKLIST_ENTRY* entry, char* line, int size)
{
    const char* end = line + size;
    char* p = line;
    // Takes the bytes in memory order, which on a little-endian machine is the first octet first.
    const auto* b = reinterpret_cast<const uint8_t*>(&entry->dwAddress);
    HTTPSRV_AppendFormat(&p, end, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    // The longest address has 15 characters and the date 19 (17 + 19 = 36), so blanks remain
    // before columns 17 and 38 for the loader to split at.
    HTTPSRV_PadToColumn(&p, end, line, 17);
    const time_t seconds = static_cast<time_t>(entry->dblLastSeen);
    tm t{};
    gmtime_r(&seconds, &t);
    HTTPSRV_AppendFormat(&p, end, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                         t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    HTTPSRV_PadToColumn(&p, end, line, 38);
    HTTPSRV_AppendFormat(&p, end, "%d", entry->iVisits);
    HTTPSRV_PadToColumn(&p, end, line, 46);
    HTTPSRV_AppendText(&p, end, entry->sz21Reason);
}

int HTTPSRV_SaveAutoBlacklist(const char* path)
{
    // Slots are filled from the front, so a free first slot means an empty table; an existing file
    // is then left untouched.
    if (path == nullptr || HTTPSRV_AutoBlacklist[0].dwAddress == 0) return 0;
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return 0;
    std::fputs("#\r\n# Automatic IP blacklist generated by Telvoro.\r\n"
               "# Loaded on startup, and only saved on exit.\r\n#\r\n"
               "# Blacklist:IP   Date,Time last seen  Visits  Reason for blacklisting\r\n",
               f);
    int count = 0;
    for (const T_HTTP_BLACKLIST_ENTRY& entry : HTTPSRV_AutoBlacklist) {
        if (entry.dwAddress == 0) continue;
        char line[128];
        HTTPSRV_FormatBlacklistEntry(&entry, line, sizeof line);
        std::fprintf(f, "%s\r\n", line);
        ++count;
    }
    // Buffered data may fail to reach the disk only here; returning 0 lets
    // HTTPAPP_SaveAutoBlacklist keep the changed flag set.
    if (std::fclose(f) != 0) return 0;
    return count;
}

int HTTPSRV_AutoBlacklistAdd(uint32_t address, const char* reason)
{
    // The whole table is searched before a free slot is taken, so an address that an entry already
    // covers gets no second one. The visit count is left alone here.
    for (T_HTTP_BLACKLIST_ENTRY& entry : HTTPSRV_AutoBlacklist) {
        if (Matches(entry.dwAddress, address)) {
            entry.dblLastSeen = HTTPSRV_Now();
            if (reason != nullptr && entry.sz21Reason[0] != '\0') SetReason(&entry, reason);
            HTTPSRV_AutoBlacklistChanged = true;
            return 1;
        }
    }
    for (T_HTTP_BLACKLIST_ENTRY& entry : HTTPSRV_AutoBlacklist) {
        if (entry.dwAddress != 0) continue;
        entry.dwAddress = address;
        entry.dblLastSeen = HTTPSRV_Now();
        entry.iVisits = 1;
        SetReason(&entry, reason);
        HTTPSRV_AutoBlacklistChanged = true;
        return 1;
    }
    // All slots are taken: nothing is evicted and the address is not recorded.
    return 0;
}

// Returns 1 to admit the address, 0 to refuse it. The short automatic list is searched first; a
// hit in the static list is copied into it, so the next attempt is normally settled there.
int HTTPSRV_IsAddressAllowed(uint32_t address)
{
    const char* denial = nullptr;
    for (T_HTTP_BLACKLIST_ENTRY& entry : HTTPSRV_AutoBlacklist) {
        if (Matches(entry.dwAddress, address)) {
            entry.dblLastSeen = HTTPSRV_Now();
            if (entry.iVisits < MAX_VISITS) ++entry.iVisits;
            denial = "Connection denied from IP %s (auto-blacklisted)";
            break;
        }
    }
    if (denial == nullptr) {
        for (int i = 0; i < HTTPSRV_BLOCKLIST_SIZE && HTTPSRV_BlockList[i] != 0; ++i) {
            if (Matches(HTTPSRV_BlockList[i], address)) {
                // The result is ignored because the denial stands even when the automatic table is
                // full. The peer's own address is stored, not the range that matched.
                HTTPSRV_AutoBlacklistAdd(address, "in the IP-blocklist");
                denial = "Connection denied from IP %s (in IP-blocklist)";
                break;
            }
        }
    }
    if (denial == nullptr) return 1;
    if (address != LastDeniedAddress) HTTPSRV_Log(20, denial, HTTPSRV_IPToText(address));
    LastDeniedAddress = address;
    return 0;
}

// The second file is tried only when the first yields no entry; the two are not merged.
int HTTPAPP_LoadIPBlockLists()
{
    for (const char* name : {BLOCKLIST_FILE, BLOCKLIST_ALTERNATIVE}) {
        const std::string path = RootFile(name);
        const int n = HTTPSRV_LoadIPBlockList(path.c_str());
        if (n > 0) {
            HTTPSRV_Log(512, "Loaded %d entries from %s", n, path.c_str());
            return n;
        }
    }
    // A file that can't be read leaves the old list in place, so it is ended here explicitly.
    HTTPSRV_BlockList[0] = 0;
    return 0;
}

int HTTPAPP_LoadAutoBlacklist()
{
    const std::string path = RootFile(BLACKLIST_FILE);
    const int n = HTTPSRV_LoadAutoBlacklist(path.c_str());
    HTTPSRV_Log(512, "Loaded %d entries from %s", n, path.c_str());
    return n;
}

int HTTPAPP_SaveAutoBlacklist()
{
    if (!HTTPSRV_AutoBlacklistChanged) return 0;
    const std::string path = RootFile(BLACKLIST_FILE);
    const int n = HTTPSRV_SaveAutoBlacklist(path.c_str());
    if (n > 0) {
        HTTPSRV_Log(512, "Saved %d entries in %s", n, path.c_str());
        // Cleared only after a successful write, so a failed save can be tried again.
        HTTPSRV_AutoBlacklistChanged = false;
    }
    return n;
}
