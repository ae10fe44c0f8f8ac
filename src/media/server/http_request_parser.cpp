// The HTTP request parser and its keyword tables.
#include "media/server/http_request_parser.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>

#include "media/inet_client.h"
#include "media/server/http_server.h"

const T_HTTP_KEYWORD HTTP_Methods[] = {
    {"GET ", HTTP_METHOD_GET},         {"POST ", HTTP_METHOD_POST}, {"PUT ", HTTP_METHOD_PUT},
    {"DELETE ", HTTP_METHOD_DELETE},   {"OPTIONS ", HTTP_METHOD_OPTIONS},
    {"HEAD ", HTTP_METHOD_HEAD},       {nullptr, 0}};

const T_HTTP_KEYWORD HTTP_HeaderNames[] = {
    {"\r\nHOST:", 1},           {"\r\nUser-Agent:", 2},        {"\r\nAccept:", 3},
    {"\r\nAccept-Language:", 4}, {"\r\nAccept-Encoding:", 5},   {"\r\nDNT:", 6},
    {"\r\nConnection:", 7},     {"\r\nReferer:", 8},           {"\r\nContent-Type:", 9},
    {"\r\nContent-Length:", 10}, {"\r\nContent-Disposition:", 11},
    {"\r\nAccess-Control-Allow-Origin:", 12}, {"\r\nUpgrade:", 13}, {nullptr, 0}};

const T_HTTP_KEYWORD HTTP_ContentTypes[] = {
    {"text/html; charset=ISO-8859-1", 0x4}, {"text/html", 0x8}, {"text/plain", 0x2},
    {"text", 0x1}, {"image/x-icon", 0x40}, {"image", 0x10}, {"video", 0x80},
    {"audio/x-wav", 0x200}, {"audio", 0x100}, {"application/x-www-form-urlencoded", 0x1000},
    {"application/json", 0x2000}, {"application/octet-stream", 0x4000},
    {"application/xhtml", 0x8000}, {"application/xml", 0x100000}, {"application", 0x800},
    {"multipart/form-data", 0x10000}, {"multipart", 0x20000}, {"message", 0x40000},
    {"text/xml; charset=utf-8", 0x200000}, {"text/xml", 0x100000}, {nullptr, 0}};

const T_HTTP_KEYWORD HTTP_ConnectionOptions[] = {
    {"keep-alive", 1}, {"Close", 2}, {"Upgrade", 4}, {nullptr, 0}};

const T_HTTP_KEYWORD HTTP_UpgradeProtocols[] = {
    {"websocket", 1}, {"TLS", 2}, {"h2c", 4}, {nullptr, 0}};

const T_HTTP_KEYWORD HTTP_DispositionTypes[] = {{"form-data", 1}, {"attachment", 2}, {nullptr, 0}};

namespace {

constexpr int MAX_URL_PATH = 511;
constexpr int MAX_ROOT = 491;
constexpr int HEADER_CONTENT_TYPE = 9;

bool SameText(const char* a, const char* b, size_t n, bool noCase)
{
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (x == 0) return false;
        if (noCase ? std::tolower(x) != std::tolower(y) : x != y) return false;
    }
    return true;
}

int32_t Lookup(const char** cursor, const T_HTTP_KEYWORD* table, bool noCase)
{
    if (cursor == nullptr || *cursor == nullptr || table == nullptr) return 0;
    const char* p = *cursor;
    if (*p == '"') {
        const char* end = std::strchr(p + 1, '"');
        if (end == nullptr || end - p - 1 > 255) return 0;
        const size_t n = static_cast<size_t>(end - p - 1);
        for (const T_HTTP_KEYWORD* k = table; k->Text != nullptr; ++k) {
            if (std::strlen(k->Text) == n && SameText(p + 1, k->Text, n, noCase)) {
                *cursor = end + 1;
                return k->Value;
            }
        }
        return 0;
    }
    for (const T_HTTP_KEYWORD* k = table; k->Text != nullptr; ++k) {
        const size_t n = std::strlen(k->Text);
        if (SameText(p, k->Text, n, noCase)) {
            *cursor = p + n;
            return k->Value;
        }
    }
    return 0;
}

int32_t ParseList(const char* text, const T_HTTP_KEYWORD* table, bool accept)
{
    int32_t bits = 0;
    const char* p = text;
    while (p != nullptr && static_cast<unsigned char>(*p) >= ' ') {
        while (*p == ' ') ++p;
        if (accept && *p == '*') {
            bits |= static_cast<int32_t>(HTTP_ACCEPT_ALL);
        } else {
            bits |= Lookup(&p, table, true);
        }
        while (static_cast<unsigned char>(*p) >= ' ' && *p != ',') ++p;
        if (*p == ',') ++p;
    }
    return bits;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One character of URL text at p: "%hh" gives that byte, '+' a blank, a '%' without two hex
// digits is dropped (false). *length is the source characters it took.
bool DecodeOne(const char* p, char* out, int* length)
{
    *length = 1;
    *out = *p;
    if (*p == '%') {
        const int hi = HexValue(p[1]);
        const int lo = hi >= 0 ? HexValue(p[2]) : -1;
        if (hi < 0 || lo < 0) return false;
        *out = static_cast<char>(hi * 16 + lo);
        *length = 3;
    } else if (*p == '+') {
        *out = ' ';
    }
    return true;
}

// Decodes the query into the area: names end at '=', values at '&'; stops at '#', the end
// or a full area.
void DecodeQuery(T_HTTP_CONNECTION* c, const char* query)
{
    char* area = c->QueryArea;
    int n = 0;
    c->iQueryParamCount = 0;
    int step = 1;
    for (const char* p = query; *p != '\0' && *p != '#' && n < HTTPSRV_QUERY_AREA_SIZE; p += step) {
        char out;
        if (!DecodeOne(p, &out, &step)) continue;
        if (*p == '&') {
            out = '\0';
        } else if (*p == '=') {
            ++c->iQueryParamCount;
        }
        area[n++] = out;
    }
    area[n] = '\0';
    area[n + 1] = '\0';
}

bool FileExists(const char* path)
{
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool BuildFilePath(T_HTTP_CONNECTION* c)
{
    char root[MAX_ROOT + 1];
    const char* configured = c->pParams != nullptr ? c->pParams->sz255RootDir : "";
    std::snprintf(root, sizeof root, "%s", configured);
    // A root written with Windows separators still names the folder here.
    INET_ReplaceChar(root, MAX_ROOT, '\\', '/');
    size_t rootLength = std::strlen(root);
    while (rootLength > 0 && root[rootLength - 1] == '/') root[--rootLength] = '\0';
    char* path = c->sz511FilePath;
    if (std::strlen(c->sz511UrlPath) > 1) {
        // The separator always comes from us: a path without a leading '/' stays inside the
        // root instead of naming a sibling of it.
        const char* rest = c->sz511UrlPath;
        while (*rest == '/' || *rest == '\\') ++rest;
        const std::string joined = std::string(root) + "/" + rest;
        if (joined.size() >= sizeof c->sz511FilePath) return false;
        std::memcpy(path, joined.data(), joined.size());
        path[joined.size()] = '\0';
    } else {
        const char* const indexNames[] = {"/index.html", "/index.wrx", "/index.htm"};
        for (const char* name : indexNames) {
            std::snprintf(path, sizeof c->sz511FilePath, "%s%s", root, name);
            if (FileExists(path) || name == indexNames[2]) break;
        }
    }
    for (char* q = path; *q != '\0'; ++q) {
        if (*q == '\\') *q = '/';
    }
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(slash != nullptr ? slash : path, '.');
    c->iContentKind = dot != nullptr ? HTTPSRV_FileKind(dot) : 0;
    return true;
}

// The status that refuses the request line's protocol version at the cursor (behind the
// target), or 0 for HTTP/1.0 and HTTP/1.1: 400 for a line without one or with a malformed
// one, 505 for another major version.
int CheckVersion(const char* p)
{
    while (*p == ' ') ++p;
    if (std::strncmp(p, "HTTP/", 5) != 0) return HTTP_STATUS_BAD_REQUEST;
    p += 5;
    const bool digits = p[0] >= '0' && p[0] <= '9' && p[1] == '.' && p[2] >= '0' && p[2] <= '9';
    if (!digits || (p[3] != '\r' && p[3] != '\n' && p[3] != '\0')) return HTTP_STATUS_BAD_REQUEST;
    return p[0] == '1' ? 0 : HTTP_STATUS_VERSION_NOT_SUPPORTED;
}

// A Content-Length value from p to end: its number, or -1 when it is no decimal number
// (sign, other characters, nothing) or does not fit the field.
int32_t ParseContentLength(const char* p, const char* end)
{
    while (end > p && (end[-1] == ' ' || end[-1] == '\t')) --end;
    if (p == end) return -1;
    int64_t value = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) return -1;
    }
    return static_cast<int32_t>(value);
}

// A header line is a field name (a token) directly followed by its colon. Whitespace before
// the colon, which readers split differently (a way to pass a header by one and not by
// another), a folded line and a line without a name are not.
bool IsFieldLine(const char* p)
{
    int n = 0;
    while (HTTPSRV_IsTokenChar(p[n])) ++n;
    return n > 0 && p[n] == ':';
}

// The end of the header line that starts at p (CR, LF or NUL).
const char* LineEnd(const char* p)
{
    while (*p != '\0' && *p != '\r' && *p != '\n') ++p;
    return p;
}

}  // namespace

int32_t HTTPSRV_LookupKeyword(const char** cursor, const T_HTTP_KEYWORD* table)
{
    return Lookup(cursor, table, false);
}

int32_t HTTPSRV_LookupKeywordNoCase(const char** cursor, const T_HTTP_KEYWORD* table)
{
    return Lookup(cursor, table, true);
}

const char* HTTPSRV_KeywordName(int32_t value, const T_HTTP_KEYWORD* table)
{
    for (const T_HTTP_KEYWORD* k = table; k != nullptr && k->Text != nullptr; ++k) {
        if (k->Value == value) return k->Text;
    }
    return "";
}

int32_t HTTPSRV_ParseKeywordList(const char* text, const T_HTTP_KEYWORD* table)
{
    return ParseList(text, table, false);
}

int32_t HTTPSRV_ParseAcceptList(const char* text)
{
    return ParseList(text, HTTP_ContentTypes, true);
}

int HTTPSRV_UrlDecode(const char* source, char* destination, int room, char stop1, char stop2)
{
    int consumed = 0;
    int n = 0;
    const char* p = source;
    while (*p != '\0' && *p != stop1 && *p != stop2) {
        char out;
        int step = 1;
        if (DecodeOne(p, &out, &step) && n + 1 < room) destination[n++] = out;
        p += step;
        consumed += step;
    }
    if (room > 0) destination[n] = '\0';
    return consumed;
}

bool HTTPSRV_IsTokenChar(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           (ch != '\0' && std::strchr("!#$%&'*+-.^_`|~", ch) != nullptr);
}

bool HTTPSRV_PathLeavesRoot(const char* path)
{
    const char* p = path;
    while (*p != '\0') {
        const char* end = p;
        while (*end != '\0' && *end != '/' && *end != '\\') ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
        p = *end != '\0' ? end + 1 : end;
    }
    return false;
}

int HTTPSRV_ParseRequest(T_HTTP_CONNECTION* c, const char* header, int length)
{
    (void)length;
    const char* p = header;
    while (*p == '\r' || *p == '\n') ++p;
    const char* blankLine = std::strstr(p, "\r\n\r\n");
    c->pBody = nullptr;
    c->iContentKind = 0;
    c->iContentLength = -1;
    c->dwAnswerLength = 0;
    c->iLogResponseHeader = 0;
    c->iMobileClient = 0;
    c->dwConnectionOptions = 0;
    c->dwUpgradeProtocols = 0;
    c->dwAcceptedTypes = 0;

    const char* cursor = p;
    const int32_t method = HTTPSRV_LookupKeyword(&cursor, HTTP_Methods);
    if (cursor == p) {
        c->iMethod = HTTP_METHOD_UNKNOWN;
        HTTPSRV_Log(259, "Unsupported 'method'");
        HTTPSRV_SendErrorAndClose(c, HTTP_STATUS_NOT_IMPLEMENTED);
        return 1;
    }
    c->iMethod = method;

    // The URL path, at most 511 characters, possibly quoted.
    char* url = c->sz511UrlPath;
    int n = 0;
    bool tooLong = false;
    const bool quoted = *cursor == '"';
    if (quoted) ++cursor;
    while (*cursor != '\0' && *cursor != (quoted ? '"' : ' ') && *cursor != '\r' && *cursor != '\n') {
        if (n < MAX_URL_PATH) {
            url[n++] = *cursor;
        } else {
            tooLong = true;
        }
        ++cursor;
    }
    url[n] = '\0';
    if (quoted && *cursor == '"') ++cursor;
    // A cut path would name another file: refuse it whole.
    if (tooLong) {
        HTTPSRV_SendErrorAndClose(c, HTTP_STATUS_URI_TOO_LONG);
        return 1;
    }
    if (const int status = CheckVersion(cursor); status != 0) {
        HTTPSRV_SendErrorAndClose(c, status);
        return 1;
    }
    c->QueryArea[0] = c->QueryArea[1] = '\0';
    c->iQueryParamCount = 0;
    if (char* question = std::strchr(url, '?'); question != nullptr) {
        *question = '\0';
        DecodeQuery(c, question + 1);
    }
    // A ".." segment would leave the page folder, whatever the method.
    if (HTTPSRV_PathLeavesRoot(url)) {
        HTTPSRV_SendErrorAndClose(c, HTTP_STATUS_BAD_REQUEST);
        return 1;
    }

    bool badLength = false;
    bool badField = false;
    if (blankLine != nullptr) {
        c->pBody = blankLine + 4;
        c->dwAcceptedTypes = HTTP_ACCEPT_ALL;
        for (const char* line = std::strstr(p, "\r\n"); line != nullptr && line < blankLine;
             line = std::strstr(line + 2, "\r\n")) {
            if (!IsFieldLine(line + 2)) {
                badField = true;
                break;
            }
            const char* value = line;
            const int32_t name = HTTPSRV_LookupKeywordNoCase(&value, HTTP_HeaderNames);
            if (name == 0) continue;
            while (*value == ' ' || *value == '\t') ++value;
            const char* end = LineEnd(value);
            switch (name) {
            case 2: {
                const std::string_view agent(value, static_cast<size_t>(end - value));
                if (agent.find("Android") != agent.npos || agent.find("BlackBerry") != agent.npos ||
                    agent.find("Mobile") != agent.npos) {
                    c->iMobileClient = 1;
                }
                break;
            }
            case 3: c->dwAcceptedTypes = static_cast<uint32_t>(HTTPSRV_ParseAcceptList(value)); break;
            case 7:
                c->dwConnectionOptions =
                    static_cast<uint32_t>(HTTPSRV_ParseKeywordList(value, HTTP_ConnectionOptions));
                break;
            case HEADER_CONTENT_TYPE: {
                const char* type = value;
                c->iContentKind = HTTPSRV_LookupKeyword(&type, HTTP_ContentTypes);
                break;
            }
            case 10: {
                const int32_t length = ParseContentLength(value, end);
                if (length < 0 || (c->iContentLength >= 0 && c->iContentLength != length)) badLength = true;
                c->iContentLength = length;
                break;
            }
            case 13:
                c->dwUpgradeProtocols =
                    static_cast<uint32_t>(HTTPSRV_ParseKeywordList(value, HTTP_UpgradeProtocols));
                break;
            default: break;
            }
        }
    }

    if (badField) {
        HTTPSRV_Log(259, "Request with a malformed header line");
        HTTPSRV_SendErrorAndClose(c, HTTP_STATUS_BAD_REQUEST);
        return 1;
    }
    // A body whose length cannot be known is refused the same way whatever the length
    // says: a number that is no length, differing lengths, or a transfer coding (whose
    // body this server does not read) with or without a length.
    const bool transferCoded = HTTPSRV_GetRequestHeader(c, "Transfer-Encoding", nullptr, 0) != 0;
    if (badLength || (transferCoded && c->iContentLength >= 0)) {
        HTTPSRV_Log(259, "Request with an invalid message length");
        HTTPSRV_SendErrorAndClose(c, HTTP_STATUS_BAD_REQUEST);
        return 1;
    }
    if (transferCoded) {
        HTTPSRV_SendErrorAndClose(c, HTTP_STATUS_LENGTH_REQUIRED);
        return 1;
    }
    if (c->iContentKind == HTTP_CONTENT_MULTIPART_FORM_DATA) {
        // Only the request's own header lines are read: the refusal needs the boundary
        // and nothing of the body.
        HTTPSRV_InitMultipart(&c->Multipart);
        const int headerLength = blankLine != nullptr ? static_cast<int>(blankLine + 4 - p)
                                                      : static_cast<int>(std::strlen(p));
        const int ok = HTTPSRV_ParseMultipart(c, &c->Multipart, p, headerLength);
        // Uploads are stored nowhere, so holding the connection for the rest of the body
        // would only keep one of the few slots busy: refuse at once.
        HTTPSRV_SendErrorAndClose(c, ok != 0 && c->Multipart.iBoundaryLength > 0
                                         ? HTTP_STATUS_NOT_IMPLEMENTED
                                         : HTTP_STATUS_BAD_REQUEST);
        return 1;
    }
    if (!BuildFilePath(c)) {
        HTTPSRV_SendErrorAndClose(c, HTTP_STATUS_URI_TOO_LONG);
        return 1;
    }
    return 0;
}

namespace {

// The value of the next header line of that name at or after the cursor (a line start's CR
// LF), after its leading blanks; the cursor moves behind the line. Null when no such line is
// left before the blank line.
const char* NextHeaderValue(const char** cursor, const char* name)
{
    const size_t nameLength = std::strlen(name);
    for (const char* line = std::strstr(*cursor, "\r\n"); line != nullptr; line = std::strstr(line + 2, "\r\n")) {
        const char* start = line + 2;
        if (start[0] == '\r') break;  // the blank line
        if (!SameText(start, name, nameLength, true) || start[nameLength] != ':') continue;
        const char* value = start + nameLength + 1;
        while (*value == ' ' || *value == '\t') ++value;
        *cursor = LineEnd(value);
        return value;
    }
    return nullptr;
}

}  // namespace

bool HTTPSRV_RequestHeaderHasToken(const T_HTTP_CONNECTION* c, const char* name, const char* token)
{
    if (c == nullptr || name == nullptr || token == nullptr) return false;
    const size_t tokenLength = std::strlen(token);
    const char* cursor = c->RequestHeader;
    // Every line of the name counts: repeated lines are one comma-separated list.
    for (const char* value; (value = NextHeaderValue(&cursor, name)) != nullptr;) {
        const char* end = LineEnd(value);
        for (const char* p = value; p < end;) {
            while (p < end && (*p == ' ' || *p == '\t' || *p == ',')) ++p;
            const char* itemEnd = p;
            while (itemEnd < end && *itemEnd != ',') ++itemEnd;
            const char* last = itemEnd;
            while (last > p && (last[-1] == ' ' || last[-1] == '\t')) --last;
            if (static_cast<size_t>(last - p) == tokenLength && SameText(p, token, tokenLength, true)) return true;
            p = itemEnd;
        }
    }
    return false;
}

int HTTPSRV_RequestVersion(const T_HTTP_CONNECTION* c)
{
    if (c == nullptr) return 0;
    const char* p = c->RequestHeader;
    while (*p == '\r' || *p == '\n') ++p;
    const char* end = LineEnd(p);
    // The version closes the request line: "HTTP/" and two digits around a dot.
    if (end - p < 9) return 0;
    const char* v = end - 8;
    if (std::strncmp(v, "HTTP/", 5) != 0 || v[-1] != ' ') return 0;
    if (!std::isdigit(static_cast<unsigned char>(v[5])) || v[6] != '.' ||
        !std::isdigit(static_cast<unsigned char>(v[7]))) {
        return 0;
    }
    return (v[5] - '0') * 10 + (v[7] - '0');
}

int HTTPSRV_GetRequestHeader(const T_HTTP_CONNECTION* c, const char* name, char* buffer,
                             int maximum)
{
    if (buffer != nullptr && maximum > 0) buffer[0] = '\0';
    if (c == nullptr || name == nullptr) return 0;
    const char* cursor = c->RequestHeader;
    if (const char* value = NextHeaderValue(&cursor, name); value != nullptr) {
        if (buffer != nullptr && maximum > 0) {
            const char* end = LineEnd(value);
            int n = 0;
            while (value + n < end && n < maximum - 1) {
                buffer[n] = value[n];
                ++n;
            }
            buffer[n] = '\0';
        }
        return 1;
    }
    return 0;
}

namespace {

const char* QueryPair(const T_HTTP_CONNECTION* c, int n)
{
    if (c == nullptr || n < 0 || n >= c->iQueryParamCount) return nullptr;
    const char* p = c->QueryArea;
    const char* end = c->QueryArea + sizeof c->QueryArea;
    for (int i = 0; i < n; ++i) {
        p += std::strlen(p) + 1;
        if (p >= end || *p == '\0') return nullptr;
    }
    return *p != '\0' ? p : nullptr;
}

}  // namespace

const char* HTTPSRV_GetQueryName(const T_HTTP_CONNECTION* c, int n)
{
    const char* pair = QueryPair(c, n);
    if (pair == nullptr) return nullptr;
    thread_local char name[HTTPSRV_QUERY_AREA_SIZE + 1];
    const char* eq = std::strchr(pair, '=');
    const size_t length = eq != nullptr ? static_cast<size_t>(eq - pair) : std::strlen(pair);
    std::memcpy(name, pair, length);
    name[length] = '\0';
    return name;
}

const char* HTTPSRV_GetQueryValue(const T_HTTP_CONNECTION* c, int n)
{
    const char* pair = QueryPair(c, n);
    if (pair == nullptr) return nullptr;
    const char* eq = std::strchr(pair, '=');
    return eq != nullptr ? eq + 1 : nullptr;
}

void HTTPSRV_ShortFileName(char* name)
{
    if (name == nullptr) return;
    const char* start = name;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') start = p + 1;
    }
    char out[16];
    int n = 0;
    const char* p = start;
    for (int i = 0; *p != '\0' && *p != '.'; ++p) {
        if (i++ < 8) out[n++] = *p;
    }
    if (*p == '.') {
        for (int i = 0; *p != '\0' && i < 4; ++p, ++i) out[n++] = *p;
    }
    out[n] = '\0';
    for (char* q = out; *q != '\0'; ++q) {
        if (*q == ' ') *q = '_';
    }
    std::memmove(name, out, static_cast<size_t>(n) + 1);
}

void HTTPSRV_InitMultipart(T_HTTP_MULTIPART* parser)
{
    std::memset(parser, 0, sizeof *parser);
    parser->iState = 1;
    parser->iContentLength = -1;
}

namespace {

// Handles one header line of the request (state 1) or of a part (state 3).
void MultipartHeaderLine(T_HTTP_CONNECTION* c, T_HTTP_MULTIPART* m, const char* line, int length)
{
    char text[1025];
    const int n = length < 1024 ? length : 1024;
    std::memcpy(text, line, static_cast<size_t>(n));
    text[n] = '\0';
    if (n == 0) {
        if (m->iState == 1) {
            m->iState = m->iBoundaryLength > 0 ? 2 : 0;
        } else {
            m->iState = 2;
        }
        return;
    }
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) return;
    const char* value = colon + 1;
    while (*value == ' ') ++value;
    const size_t nameLength = static_cast<size_t>(colon - text);
    if (nameLength == 12 && SameText(text, "Content-Type", 12, true)) {
        const char* type = value;
        const int32_t kind = HTTPSRV_LookupKeyword(&type, HTTP_ContentTypes);
        if (m->iState == 1) {
            m->iRequestContentType = kind;
            const char* b = std::strstr(value, " boundary=");
            if ((kind == HTTP_CONTENT_MULTIPART_FORM_DATA || kind == HTTP_CONTENT_MULTIPART) &&
                b != nullptr) {
                b += 10;
                if (*b == '"') ++b;
                int k = 0;
                std::memcpy(m->szBoundary, "\r\n--", 4);
                while (b[k] != '\0' && b[k] != '"' && b[k] != ';' && b[k] != ' ' && k < 79) {
                    m->szBoundary[4 + k] = b[k];
                    ++k;
                }
                m->szBoundary[4 + k] = '\0';
                m->iBoundaryLength = k > 0 ? 4 + k : 0;
                if (k > 0) c->iState = HTTP_STATE_MULTIPART;
            }
        } else {
            m->iPartContentType = kind;
        }
    } else if (nameLength == 14 && SameText(text, "Content-Length", 14, true)) {
        if (m->iState == 1) m->iContentLength = static_cast<int32_t>(std::strtol(value, nullptr, 10));
    } else if (nameLength == 19 && SameText(text, "Content-Disposition", 19, true) &&
               m->iState == 3) {
        const char* d = value;
        m->iPartDisposition = HTTPSRV_LookupKeywordNoCase(&d, HTTP_DispositionTypes);
        const char* f = std::strstr(value, " filename=");
        if (std::strchr(value, ';') != nullptr && f != nullptr &&
            c->iUploadFileCount < HTTPSRV_MAX_UPLOAD_FILES) {
            f += 10;
            char name[512];
            int k = 0;
            if (*f == '"') {
                ++f;
                while (f[k] != '\0' && f[k] != '"' && k < 511) {
                    name[k] = f[k];
                    ++k;
                }
            } else {
                while (f[k] != '\0' && f[k] != ';' && f[k] != ' ' && k < 511) {
                    name[k] = f[k];
                    ++k;
                }
            }
            name[k] = '\0';
            HTTPSRV_ShortFileName(name);
            std::snprintf(c->UploadFileNames[c->iUploadFileCount], 512, "%s", name);
        }
    }
}

}  // namespace

int HTTPSRV_ParseMultipart(T_HTTP_CONNECTION* c, T_HTTP_MULTIPART* m, const char* data, int length)
{
    if (c == nullptr || m == nullptr || data == nullptr) return 0;
    int i = 0;
    while (i < length && m->iState != 0) {
        if (m->iState == 1 || m->iState == 3) {
            // Collect one line in the window.
            const char ch = data[i++];
            ++m->iByteCount;
            if (ch == '\n') {
                int lineLength = m->iWindowFill;
                if (lineLength > 0 && m->Window[lineLength - 1] == '\r') --lineLength;
                m->iWindowFill = 0;
                MultipartHeaderLine(c, m, m->Window, lineLength);
                if (m->iState == 2) {
                    // The part data begin; a boundary right at their start has no CR LF
                    // of its own, so the window starts with one.
                    std::memcpy(m->Window, "\r\n", 2);
                    m->iWindowFill = 2;
                }
            } else if (m->iWindowFill < static_cast<int>(sizeof m->Window)) {
                m->Window[m->iWindowFill++] = ch;
            }
            continue;
        }
        // State 2: scan for the boundary; the window keeps at most 512 bytes of carry-over.
        while (i < length && m->iWindowFill < static_cast<int>(sizeof m->Window)) {
            m->Window[m->iWindowFill++] = data[i++];
            ++m->iByteCount;
        }
        const std::string_view window(m->Window, static_cast<size_t>(m->iWindowFill));
        const std::string_view boundary(m->szBoundary, static_cast<size_t>(m->iBoundaryLength));
        const size_t at = window.find(boundary);
        if (at == std::string_view::npos) {
            // Part data (stored nowhere); keep a tail that may hold a split boundary.
            const int keep = m->iWindowFill > 512 ? 512 : m->iWindowFill;
            std::memmove(m->Window, m->Window + m->iWindowFill - keep, static_cast<size_t>(keep));
            m->iWindowFill = keep;
            if (i >= length) break;
            continue;
        }
        size_t after = at + boundary.size();
        if (after + 2 > window.size()) {
            // The two bytes behind the boundary decide; without more input, wait for them.
            if (i >= length) return 1;
            // More input but a full window: move the boundary to the window's front so
            // that the next round has room for them (the window is far longer than a
            // boundary, so this always moves).
            std::memmove(m->Window, m->Window + at, window.size() - at);
            m->iWindowFill = static_cast<int>(window.size() - at);
            continue;
        }
        // A part that named a file ends here: count it.
        if (c->iUploadFileCount < HTTPSRV_MAX_UPLOAD_FILES &&
            c->UploadFileNames[c->iUploadFileCount][0] != '\0') {
            ++c->iUploadFileCount;
        }
        if (window.substr(after, 2) == "--") {
            c->iUploadBodyEnded = 1;
            m->iWindowFill = 0;
            return 1;
        }
        // Drop the boundary and its line end; the rest of the window is the part's header
        // lines.
        if (window.substr(after, 2) == "\r\n") after += 2;
        const int rest = m->iWindowFill - static_cast<int>(after);
        std::memmove(m->Window, m->Window + after, static_cast<size_t>(rest));
        m->iWindowFill = 0;
        m->iState = 3;
        // Feed the rest back through the header-line state.
        char carry[1024];
        std::memcpy(carry, m->Window, static_cast<size_t>(rest));
        if (HTTPSRV_ParseMultipart(c, m, carry, rest) == 0) return 0;
    }
    return m->iState != 0 ? 1 : 0;
}

int32_t HTTPSRV_FileKind(const char* extension)
{
    if (extension == nullptr) return 0;
    if (*extension == '.') ++extension;
    const struct {
        const char* Ext;
        int32_t Kind;
    } kinds[] = {{"htm", HTTP_KIND_HTML}, {"html", HTTP_KIND_HTML}, {"txt", HTTP_KIND_TEXT},
                 {"css", HTTP_KIND_CSS},  {"wrx", HTTP_KIND_WRX},   {"jpg", HTTP_KIND_JPEG},
                 {"ogg", HTTP_KIND_OGG},  {"oga", HTTP_KIND_OGG},   {"js", HTTP_KIND_JS},
                 {"json", HTTP_KIND_JSON}};
    for (const auto& k : kinds) {
        if (strcasecmp(extension, k.Ext) == 0) return k.Kind;
    }
    return 0;
}

const char* HTTPSRV_ContentTypeOfKind(int32_t kind)
{
    switch (kind) {
    case HTTP_KIND_HTML: return "text/html";
    case HTTP_KIND_TEXT: return "text/plain";
    case HTTP_KIND_CSS: return "text/css";
    case HTTP_KIND_WRX: return "text/html";
    case HTTP_KIND_JPEG: return "image/jpeg";
    case HTTP_KIND_OGG: return "audio/ogg";
    case HTTP_KIND_JS: return "application/javascript";
    case HTTP_KIND_JSON: return "application/json";
    default: return "application/octet-stream";
    }
}
