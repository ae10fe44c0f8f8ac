// Page templates and the web receiver's configuration file: marker substitution, the keyword
// table, and its loader and saver.
#include "media/server/owrx_templates.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/machine_config.h"
#include "dsp/time_base.h"
#include "media/server/http_connections.h"
#include "media/server/http_server.h"
#include "media/server/owrx_receiver_data.h"
#include "media/server/web_receiver.h"
#include "util/date_time.h"
#include "util/memory.h"
#include "util/str_lib.h"

T_OWRX_KEYWORD OWRX_UserKeywords[OWRX_MAX_USER_KEYWORDS] = {};
int OWRX_NumUserKeywords = 0;
const char* const OWRX_NO_CLIENT_ID = "sssz__wf_orsul_msgdfd_qe_efw_njm";

namespace {

const char* const TemplateKeywords[OWRX_NUM_TEMPLATE_KEYWORDS] = {
    "CLIENT_ID",        "WS_URL",          "RX_TITLE",
    "RX_LOCATION",      "RX_LOCATOR",      "RX_HEIGHT_ASL",
    "RX_GPS",           "RX_PHOTO_TITLE",  "RX_PHOTO_DESC",
    "RX_PHOTO_HEIGHT",  "AUDIO_BUFSIZE",   "START_MOD",
    "START_VFO_FREQ",   "START_LOW_CUT",   "START_HIGH_CUT",
    "START_AUDIO_OFFSET", "START_SPECTRUM_FCENTER", "START_SPECTRUM_BANDWIDTH",
    "START_SPECTRUM_NUM_BINS", "WATERFALL_COLORS", "WATERFALL_MIN_LEVEL",
    "WATERFALL_MAX_LEVEL", "WATERFALL_AUTO_LEVEL_MARGIN", "DIGIMODES_ENABLE",
};

// Markers of older client pages: the configuration file may set them by these names;
// otherwise they take the value of today's keyword (or the fixed default).
struct T_OldMarker {
    const char* Name;
    const char* Current;  // the marker whose value it takes, or null for the default
    const char* Default;
};
constexpr T_OldMarker OldMarkers[] = {
    {"RX_LOC", "%[RX_LOCATION]", nullptr},
    {"RX_QRA", "%[RX_LOCATOR]", nullptr},
    {"RX_ASL", "%[RX_HEIGHT_ASL]", nullptr},
    {"START_OFFSET_FREQ", nullptr, "0"},
};

constexpr size_t MAX_CONFIG_BYTES = 1048576;
constexpr size_t TEMPLATE_GROWTH = 16384;

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

void ParseEntry(const char* line, const char* end, T_OWRX_KEYWORD* entry)
{
    const char* equals = static_cast<const char*>(std::memchr(line, '=', static_cast<size_t>(end - line)));
    const char* keyEnd = equals != nullptr ? equals : end;
    size_t keyLength = std::min<size_t>(static_cast<size_t>(keyEnd - line), OWRX_MAX_KEY_LENGTH);
    // A NUL ends the key as it ends the stored text, so the blanks before it go as well.
    keyLength = strnlen(line, keyLength);
    while (keyLength > 0 && IsBlank(line[keyLength - 1])) --keyLength;
    std::memcpy(entry->sz40Keyword, line, keyLength);
    entry->sz40Keyword[keyLength] = '\0';
    entry->sz255Replacement[0] = '\0';
    if (equals == nullptr) return;
    // The value ends with its line: the string reader gets the rest of the line on its own.
    // The page is served as UTF-8, so \u escapes become UTF-8 and UTF-8 characters stay whole.
    const std::string rest(equals + 1, end);
    const char* cursor = rest.c_str();
    STR_ReadStringValue(&cursor, entry->sz255Replacement, OWRX_MAX_VALUE_LENGTH + 1, STR_ENCODING_UTF8);
}

// Reads up to `room` bytes and closes the file; the bytes read.
size_t ReadAndClose(int fd, char* buffer, size_t room)
{
    size_t n = 0;
    while (n < room) {
        const ssize_t got = read(fd, buffer + n, room - n);
        if (got <= 0) break;
        n += static_cast<size_t>(got);
    }
    close(fd);
    return n;
}

std::string BuildDate()
{
    // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day.
    const char* d = __DATE__;
    const int day = std::atoi(d + 4);
    char text[16];
    std::snprintf(text, sizeof text, "%.3s %d %s", d, day, d + 7);
    return text;
}

// An older page's marker whose name stands at the text: its value appended, and the
// position behind its "]"; null when the text holds none of them.
const char* ExpandOldMarker(T_HTTP_CONNECTION* connection, const char* name, std::string* out)
{
    for (const T_OldMarker& m : OldMarkers) {
        const size_t n = std::strlen(m.Name);
        if (std::strncmp(name, m.Name, n) != 0 || name[n] != ']') continue;
        if (m.Current != nullptr) {
            OWRX_ExpandTemplate(connection, m.Current, std::strlen(m.Current), out);
        } else {
            out->append(m.Default);
        }
        return name + n + 1;
    }
    return nullptr;
}

}  // namespace

int OWRX_NumBuiltInKeywords()
{
    return OWRX_NUM_TEMPLATE_KEYWORDS;
}

const char* OWRX_BuiltInKeyword(int index, const char** replacement)
{
    static char value[256];
    value[0] = '\0';
    if (index < 0 || index >= OWRX_NUM_TEMPLATE_KEYWORDS) {
        if (replacement != nullptr) *replacement = value;
        return "";
    }
    OWRX_GetKeywordValue(nullptr, index + 1, value, sizeof value);
    if (replacement != nullptr) *replacement = value;
    return TemplateKeywords[index];
}

int OWRX_FindTemplateKeyword(const char* text, int* length)
{
    for (int i = 0; i < OWRX_NUM_TEMPLATE_KEYWORDS; ++i) {
        const size_t n = std::strlen(TemplateKeywords[i]);
        if (std::strncmp(text, TemplateKeywords[i], n) == 0) {
            if (length != nullptr) *length = static_cast<int>(n);
            return i + 1;
        }
    }
    if (length != nullptr) *length = 0;
    return 0;
}

bool OWRX_IsConfigurableKeyword(int id)
{
    return !(id == 1 || id == 2 || id == 7 || (id >= 11 && id <= 23));
}

bool OWRX_GetKeywordValue(T_HTTP_CONNECTION* connection, int id, char* text, int size)
{
    if (text == nullptr || size <= 0) return false;
    text[0] = '\0';
    // A value that does not fit is no value: a cut address would point elsewhere.
    const auto put = [&](const char* format, auto... values) {
        const int room = std::min(size, 256);
        const int n = std::snprintf(text, static_cast<size_t>(room), format, values...);
        if (n >= 0 && n < room) return true;
        text[0] = '\0';
        return false;
    };
    int mode = 0;
    int low = 0;
    int high = 0;
    int offset = 0;
    if (id >= 12 && id <= 16) OWRX_GetDemodulator(0, &mode, &low, &high, &offset);
    switch (id) {
    case 1: {
        char clientId[33] = "";
        if (!OWRX_PageClientId(connection, clientId)) {
            return put("%s", OWRX_NO_CLIENT_ID);
        }
        return put("%s", clientId);
    }
    case 2: return put("ws://%s/ws/", MConfig.ServerHostnameOrPublicIP);
    case 3: return put("%s", "Telvoro Web Server");
    case 4: return put("%s", "n/a");
    case 5: return put("%s", "n/a");
    case 6: return put("%s", "0");
    case 7: {
        double latitude = 0.0;
        double longitude = 0.0;
        OWRX_GetReceiverPosition(&latitude, &longitude);
        return put("%08.6lf,%08.6lf", latitude, longitude);
    }
    case 8: return put("%s", "Photo Title");
    case 9: return put("%s", "Photo Description");
    case 10: return put("%s", "1");
    case 11: return put("%s", "5");
    case 12: {
        // Pages know the sidebands by name, not "ssb": the side the passband lies on.
        const char* name = OWRX_ModulationName(mode);
        if (std::strcmp(name, "ssb") == 0) name = high <= 0 ? "lsb" : "usb";
        return put("%s", name);
    }
    case 13: return put("%ld", static_cast<long>(OWRX_GetVfoFreq(0)));
    case 14: return put("%d", low);
    case 15: return put("%d", high);
    case 16: return put("%d", offset);
    case 17: return put("%ld", static_cast<long>(OWRX_GetCenterFreq(0)));
    case 18: return put("%ld", static_cast<long>(OWRX_GetSpan(0)));
    case 19: return put("%d", static_cast<int>(OWRX_GetLinePoints(0)));
    case 20:
        return put("%s", "[0x000000ff,0x0000ffff,0x00ffffff,0x00ff00ff,0xffff00ff,0xff0000ff,0xff00ffff,0xffffffff]");
    case 21:
    case 22: return put("%ld", static_cast<long>(OWRX_GetWaterfallLevel(id)));
    case 23: return put("%s", "[5,40]");
    case 24: return put("%s", "false");
    default: return false;
    }
}

int OWRX_FindConfigEntry(const char** cursor)
{
    if (cursor == nullptr || *cursor == nullptr) return -1;
    const char* p = *cursor;
    for (int i = 0; i < OWRX_NumUserKeywords && i < OWRX_MAX_USER_KEYWORDS; ++i) {
        const char* key = OWRX_UserKeywords[i].sz40Keyword;
        if (key[0] == '\0') break;
        const size_t n = std::strlen(key);
        if (std::strncmp(p, key, n) == 0 && (p[n] == ']' || p[n] == '\0')) {
            *cursor = p + n;
            return i;
        }
    }
    return -1;
}

void OWRX_ExpandTemplate(T_HTTP_CONNECTION* connection, const char* text, size_t length, std::string* out)
{
    // The markers are looked up in a NUL-ended copy, so a name never reads past the text.
    const std::string source(text, length);
    const char* p = source.c_str();
    const char* end = p + length;
    out->reserve(out->size() + length + length / 8 + 1024);
    while (p < end) {
        if (p[0] != '%' || p[1] != '[') {
            out->push_back(*p++);
            continue;
        }
        const char* name = p + 2;
        int keywordLength = 0;
        const int id = OWRX_FindTemplateKeyword(name, &keywordLength);
        const char* cursor = name;
        if (OWRX_IsConfigurableKeyword(id)) {
            const int entry = OWRX_FindConfigEntry(&cursor);
            if (entry >= 0 && *cursor == ']') {
                out->append(OWRX_UserKeywords[entry].sz255Replacement);
                p = cursor + 1;
                continue;
            }
        }
        if (id != 0 && name[keywordLength] == ']') {
            char value[256];
            OWRX_GetKeywordValue(connection, id, value, sizeof value);
            out->append(value);
            p = name + keywordLength + 1;
            continue;
        }
        if (const char* behind = ExpandOldMarker(connection, name, out); behind != nullptr) {
            p = behind;
            continue;
        }
        out->push_back('%');
        ++p;
    }
}

int OWRX_ServeTemplate(T_HTTP_CONNECTION* c)
{
    if (c == nullptr) return 10;
    const int fd = HTTPSRV_OpenInsideRoot(c->sz511FilePath);
    if (fd < 0) return 10;
    const off_t size = lseek(fd, 0, SEEK_END);
    lseek(fd, 0, SEEK_SET);
    if (size < 0 || size > 0x10000000) {
        close(fd);
        return 10;
    }
    // The file may have grown since its size was taken.
    const size_t room = static_cast<size_t>(size) + TEMPLATE_GROWTH;
    auto* buffer = static_cast<char*>(UTL_NamedMalloc("OWRXSrv", static_cast<int32_t>(room + 1)));
    if (buffer == nullptr) {
        close(fd);
        return 14;
    }
    const size_t n = ReadAndClose(fd, buffer, room);
    buffer[n] = '\0';
    std::string page;
    OWRX_ExpandTemplate(c, buffer, n, &page);
    UTL_free(buffer);
    // The RAM file is sized for the usual growth; replacements that need more grow it.
    const uint32_t planned = static_cast<uint32_t>(n + n / 8 + 1024);
    if (HTTPSRV_RamFileAlloc(c, std::max<uint32_t>(planned, static_cast<uint32_t>(page.size() + 1))) == 0 ||
        HTTPSRV_RamFileAppend(c, page.data(), static_cast<uint32_t>(page.size())) == 0) {
        HTTPSRV_RamFileFree(c);
        return 14;
    }
    c->iRamFile = 1;
    c->iContentKind = HTTP_KIND_HTML;
    return 1;
}

int OWRX_ParseConfig(const char* text, size_t length)
{
    int count = 0;
    bool inSection = false;
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char* line = p;
        while (p < end && *p != '\r' && *p != '\n') ++p;
        const char* lineEnd = p;
        if (p < end) {
            if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
            ++p;
        }
        // A last line without a line end counts like any other.
        if (lineEnd == line) continue;
        if (*line == '[') {
            count = 0;
            static constexpr char SECTION[] = "[WRX_KEYWORDS]";
            const size_t n = sizeof SECTION - 1;
            inSection = static_cast<size_t>(lineEnd - line) >= n && std::strncmp(line, SECTION, n) == 0;
            continue;
        }
        if (!inSection || !IsLetter(*line) || count >= OWRX_MAX_USER_KEYWORDS) continue;
        ParseEntry(line, lineEnd, &OWRX_UserKeywords[count]);
        ++count;
    }
    for (int i = count; i < OWRX_MAX_USER_KEYWORDS; ++i) OWRX_UserKeywords[i] = T_OWRX_KEYWORD{};
    OWRX_NumUserKeywords = count;
    return count;
}

int OWRX_LoadConfig(const char* path)
{
    if (path == nullptr) return 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    auto* buffer = static_cast<char*>(UTL_NamedMalloc("owrxcfg", static_cast<int32_t>(MAX_CONFIG_BYTES)));
    if (buffer == nullptr) {
        close(fd);
        return 0;
    }
    const size_t n = ReadAndClose(fd, buffer, MAX_CONFIG_BYTES);
    const int count = OWRX_ParseConfig(buffer, n);
    UTL_free(buffer);
    return count;
}

bool OWRX_SaveConfig(const char* path)
{
    if (path == nullptr) return false;
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    char when[80];
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss ", TIM_GetCurrentUnixTime(), when, sizeof when);
    std::string text = "//\r\n// Web Receiver Configuration saved by Telvoro.\r\n";
    text += "// Program compiled " + BuildDate() + ".\r\n";
    text += "// Configuration saved " + std::string(when) + "\r\n";
    text += "//  as " + std::string(path) + " .\r\n//\r\n[WRX_KEYWORDS]\r\n";
    for (int i = 0; i < OWRX_NumUserKeywords && i < OWRX_MAX_USER_KEYWORDS; ++i) {
        const T_OWRX_KEYWORD& e = OWRX_UserKeywords[i];
        if (e.sz40Keyword[0] == '\0') continue;
        // Every character may take an escape of two, and the quotes and terminator come on top.
        char quoted[2 * sizeof e.sz255Replacement + 3];
        char* cursor = quoted;
        STR_WriteQuotedString(&cursor, quoted + sizeof quoted, e.sz255Replacement);
        text += e.sz40Keyword;
        text += " = ";
        text.append(quoted, static_cast<size_t>(cursor - quoted));
        text += "\r\n";
    }
    text += "\r\n";
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}
