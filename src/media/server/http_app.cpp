// The application's HTTP resources: interpreter results ("_ifunc.html", "_iproc.html"),
// spectra as JSON ("_fft_expt.json"), the routing of web receiver requests and WebSocket
// upgrades, and the refusal of requests no legitimate client of this server makes.
#include "media/server/http_app.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>

#include "display/spectrum_history.h"
#include "dsp/spectrum_record.h"
#include "media/server/audio_stream_resource.h"
#include "media/server/http_connections.h"
#include "media/server/http_images.h"
#include "media/server/http_request_parser.h"
#include "media/server/http_server.h"
#include "media/server/ip_block_lists.h"
#include "media/server/owrx_templates.h"
#include "media/server/web_receiver.h"
#include "media/server/websocket.h"
#include "script/interpreter_context.h"
#include "script/messages.h"
#include "script/statements.h"
#include "script/string_expressions.h"

int64_t HTTPAPP_MaxExportBytes = 16 << 20;

namespace {

constexpr uint32_t IFUNC_RAM_SIZE = 65536;
constexpr uint32_t IPROC_RAM_SIZE = 16384;
constexpr uint32_t JSON_RAM_SIZE = 262144;
constexpr int RESULT_TEXT_SIZE = 255;
constexpr int JSON_LINE_LENGTH = 120;
// The export writes more spectra when fewer unsent bytes than the low level remain, up to
// the high level (a spectrum may overshoot it).
constexpr uint32_t EXPORT_LOW_LEVEL = 4096;
constexpr uint32_t EXPORT_HIGH_LEVEL = 65536;

// The file name part of the connection's file path.
const char* FileName(const T_HTTP_CONNECTION* c)
{
    const char* slash = std::strrchr(c->sz511FilePath, '/');
    return slash != nullptr ? slash + 1 : c->sz511FilePath;
}

bool EndsWithNoCase(const char* text, const char* tail)
{
    const size_t a = std::strlen(text);
    const size_t b = std::strlen(tail);
    return a >= b && strcasecmp(text + a - b, tail) == 0;
}

bool StartsWithNoCase(const char* text, const char* head)
{
    return strncasecmp(text, head, std::strlen(head)) == 0;
}

// The server's own files lie in the page folder but are no pages: whom it blocks and why,
// and the web receiver's settings, are the operator's business alone.
bool IsServerOwnFile(const char* name)
{
    for (const char* own : {"xq_auto_blacklist.txt", "ipblocklist.txt", "ci-badguys.txt", "xq_webrx_config.txt"}) {
        if (strcasecmp(name, own) == 0) return true;
    }
    return false;
}

// The web receiver's socket: the path its pages open ("/ws/" and the client id).
bool IsReceiverSocketPath(const char* path)
{
    return std::strncmp(path, "/ws/", 4) == 0;
}

// A request that asks to switch to a WebSocket: HTTP/1.1 or later (Upgrade means nothing in
// HTTP/1.0) and "websocket" among the protocols of its Upgrade header. Whether the handshake
// is complete and valid is checked apart; every other request is an ordinary one.
bool AsksForWebSocket(const T_HTTP_CONNECTION* c)
{
    return HTTPSRV_RequestVersion(c) >= 11 && HTTPSRV_RequestHeaderHasToken(c, "Upgrade", "websocket");
}

int Blacklist(T_HTTP_CONNECTION* c, const char* reason)
{
    HTTPSRV_AutoBlacklistAdd(c->dwPeerAddress, reason);
    return HTTP_STATUS_BLACKLIST;
}

// A text made safe inside a single-quoted JavaScript string within an HTML script element:
// quotes and backslashes cannot end the string, '<' cannot end the script, and line ends
// cannot break the statement.
std::string EscapeForScript(const char* text)
{
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        char code[8];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\'': case '"': case '<': case '>': case '&':
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
            break;
        default:
            if (c < 0x20) {
                std::snprintf(code, sizeof code, "\\x%02X", c);
                out += code;
            } else {
                out += static_cast<char>(c);
            }
            break;
        }
    }
    return out;
}

bool InterpreterCallsAllowed()
{
    return (HTTPSRV_Options & HTTPSRV_OPT_INTERPRETER_CALLS) != 0;
}

int ServeIFunc(T_HTTP_CONNECTION* c)
{
    // A refusal is answered with its own status, not as a page that reads like success.
    if (!InterpreterCallsAllowed()) return HTTP_STATUS_UNAUTHORIZED;
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_REMOTE, c->QueryArea);
    if (context == nullptr) return HTTP_STATUS_UNAVAILABLE;
    if (HTTPSRV_RamFileAlloc(c, IFUNC_RAM_SIZE) == 0) {
        CLI_ReleaseContext(context);
        return HTTP_STATUS_UNAVAILABLE;
    }
    c->iRamFile = 1;
    c->iContentKind = HTTP_KIND_HTML;
    HTTPSRV_RamFileAppendText(c, "<html>\r\n<head>\r\n<script type=\"text/javascript\">");
    for (int i = 0; i < c->iQueryParamCount; ++i) {
        const char* name = HTTPSRV_GetQueryName(c, i);
        const char* expression = HTTPSRV_GetQueryValue(c, i);
        if (name == nullptr || expression == nullptr) break;
        const std::string safeName = EscapeForScript(name);
        CLI_SetSpectrumRefs(nullptr, nullptr);
        context = CLI_GetContext(CLI_KIND_REMOTE, expression);
        char result[RESULT_TEXT_SIZE + 1];
        const int code = CLI_EvalListToText(context, result, RESULT_TEXT_SIZE);
        if (code < 0) std::snprintf(result, sizeof result, "%s", CLI_ErrorCodeToString(context, code));
        HTTPSRV_RamFileAppendText(c, "\r\n window.parent.HandleIFunc('");
        HTTPSRV_RamFileAppendText(c, safeName.c_str());
        HTTPSRV_RamFileAppendText(c, "','");
        HTTPSRV_RamFileAppendText(c, EscapeForScript(result).c_str());
        HTTPSRV_RamFileAppendText(c, "');");
    }
    HTTPSRV_RamFileAppendText(c, "\r\n</script>\r\n</head></html>\r\n");
    c->iNotifyOnClose = 1;
    CLI_ReleaseContext(context);
    return 1;
}

int ServeIProc(T_HTTP_CONNECTION* c)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_REMOTE, c->QueryArea);
    if (context == nullptr) return HTTP_STATUS_UNAVAILABLE;
    const int result = InterpreterCallsAllowed() ? CLI_ExecuteLine(context) : CLI_ERR_REMOTE_DENIED;
    if (HTTPSRV_RamFileAlloc(c, IPROC_RAM_SIZE) == 0) {
        CLI_ReleaseContext(context);
        return HTTP_STATUS_UNAVAILABLE;
    }
    c->iRamFile = 1;
    c->iContentKind = HTTP_KIND_HTML;
    HTTPSRV_RamFileAppendText(c, "<html>\r\n<head>\r\n<script type=\"text/javascript\">");
    HTTPSRV_RamFileAppendText(c, "\r\n window.parent.HandleIProc('");
    if (result != 0) HTTPSRV_RamFileAppendText(c, EscapeForScript(CLI_ErrorCodeToString(context, result)).c_str());
    HTTPSRV_RamFileAppendText(c, "');\r\n</script>\r\n</head></html>\r\n");
    c->iNotifyOnClose = 1;
    CLI_ReleaseContext(context);
    return 1;
}

const char* UnitText(int32_t code)
{
    switch (code) {
    case 1: return "V_NRM";
    case 2: return "PERCENT";
    case 3: return "V";
    case 4: return "P_NRM";
    case 5: return "P_FS";
    case 8: return "dB";
    case 9: return "dBfs";
    case 10: return "dBV";
    case 11: return "dBuV";
    case 12: return "dBm";
    case 16: return "deg";
    case 17: return "Hz";
    case 18: return "s";
    case 20: return "S/s";
    default: return "";
    }
}

// A float as JSON: the format's text, or null for a value JSON cannot hold.
void AppendNumber(std::string* out, const char* format, double value)
{
    if (!std::isfinite(value)) {
        *out += "null";
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    *out += text;
}

// The index that a query value names: "oldest", "latest" or a 64-bit integer.
int64_t IndexOf(const char* value, int64_t oldest, int64_t latest)
{
    if (strcasecmp(value, "oldest") == 0) return oldest;
    if (strcasecmp(value, "latest") == 0) return latest;
    return std::strtoll(value, nullptr, 10);
}

// An export under way: the next spectrum index and what the answer holds so far.
struct T_FftExport {
    int64_t Next;
    int64_t Last;
    double F1;
    double F2;
    bool First;        // no object written yet
    uint64_t Written;  // bytes of the answer so far
};
std::map<const T_HTTP_CONNECTION*, T_FftExport> FftExports;

// Ends the array with an element that says where the answer stopped, so that the client can
// ask for the rest.
void EndTruncated(T_HTTP_CONNECTION* c, T_FftExport* e)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s {\"truncated\":true,\"next_index\":%lld}", e->First ? "" : ",\r\n",
                  static_cast<long long>(e->Next));
    HTTPSRV_RamFileAppendText(c, text);
    e->Next = e->Last + 1;
}

// Called before each read of the answer: while the unsent part is short, writes the next
// spectra; false once the array is closed, which ends the answer after its last bytes.
bool RefillFftExport(T_HTTP_CONNECTION* c)
{
    const auto it = FftExports.find(c);
    if (it == FftExports.end()) return false;
    T_FftExport& e = it->second;
    if (e.Next > e.Last) return false;
    if (c->dwRamContentLength - c->dwRamReadPosition >= EXPORT_LOW_LEVEL) return true;
    HTTPSRV_RamFileCompact(c);
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 0);
    while (e.Next <= e.Last && c->dwRamContentLength < EXPORT_HIGH_LEVEL && spectrum != nullptr) {
        if (e.Written >= static_cast<uint64_t>(HTTPAPP_MaxExportBytes)) {
            EndTruncated(c, &e);
            break;
        }
        const int64_t index = e.Next++;
        if (!SpectrumBuffer.GetSpectrumByIndex(static_cast<uint64_t>(index), &spectrum)) continue;
        // The separator goes only between objects that were written.
        const uint32_t before = c->dwRamContentLength;
        if (!e.First) HTTPSRV_RamFileAppendText(c, ",\r\n");
        if (HTTPAPP_SpectrumToJSON(spectrum, e.F1, e.F2, c) != 0) {
            e.First = false;
            e.Written += c->dwRamContentLength - before;
        } else {
            c->dwRamContentLength = before;
        }
    }
    DeleteSpectrum(&spectrum);
    if (e.Next > e.Last) HTTPSRV_RamFileAppendText(c, "]");
    return e.Next <= e.Last;
}

int ServeFftExport(T_HTTP_CONNECTION* c)
{
    if (SpectrumBuffer.GetCount() <= 0) return HTTP_STATUS_UNAVAILABLE;
    const auto oldest = static_cast<int64_t>(SpectrumBuffer.GetOldestIndexInMemory());
    const auto latest = static_cast<int64_t>(SpectrumBuffer.GetLatestSpectrumIndex());
    double f1 = 0.0;
    double f2 = 0.0;
    int64_t i1 = latest;
    int64_t i2 = latest;
    bool haveI1 = false;
    bool haveI2 = false;
    for (int i = 0; i < c->iQueryParamCount; ++i) {
        const char* name = HTTPSRV_GetQueryName(c, i);
        const char* value = HTTPSRV_GetQueryValue(c, i);
        if (name == nullptr || value == nullptr) break;
        // Frequencies are expressions of a remote caller, with its limits.
        if (std::strcmp(name, "f1") == 0) {
            f1 = CLI_EvalNumericText(CLI_KIND_REMOTE, value, 0.0);
        } else if (std::strcmp(name, "f2") == 0) {
            f2 = CLI_EvalNumericText(CLI_KIND_REMOTE, value, 0.0);
        } else if (std::strcmp(name, "i1") == 0) {
            i1 = IndexOf(value, oldest, latest);
            haveI1 = true;
        } else if (std::strcmp(name, "i2") == 0) {
            i2 = IndexOf(value, oldest, latest);
            haveI2 = true;
        }
    }
    if (!(haveI1 && haveI2)) {
        i1 = latest;
        i2 = latest;
    }
    if (i1 < oldest) i1 = oldest;
    if (i2 > latest) i2 = latest;
    if (!(i2 - i1 + 1 > 0 && (f2 == 0.0 || f2 > f1))) return HTTP_STATUS_UNAVAILABLE;
    if (HTTPSRV_RamFileAlloc(c, JSON_RAM_SIZE) == 0) return HTTP_STATUS_UNAVAILABLE;
    // The objects are written as the socket takes them, a slice at a time (the refill), so
    // that a long range neither holds the main thread nor the whole answer in memory.
    c->iRamFile = 1;
    c->iStreaming = 1;
    c->pRefill = RefillFftExport;
    HTTPSRV_RamFileAppendText(c, "[");
    FftExports[c] = T_FftExport{i1, i2, f1, f2, true, 1};
    c->iContentKind = HTTP_KIND_JSON;
    c->iNotifyOnClose = 1;
    return 1;
}

}  // namespace

int HTTPAPP_SpectrumToJSON(const T_SPECTRUM* s, double f1, double f2, T_HTTP_CONNECTION* c)
{
    if (s == nullptr || c == nullptr) return 0;
    const char* type = nullptr;
    int expectedUnits = 0;
    int valuesPerBin = 0;
    switch (s->iDataType) {
    case SPECTRUM_TYPE_REAL: type = "real"; expectedUnits = 1; valuesPerBin = 1; break;
    case SPECTRUM_TYPE_COMPLEX: type = "complex"; expectedUnits = 2; valuesPerBin = 2; break;
    case SPECTRUM_TYPE_TRIPLES: type = "triples"; expectedUnits = 3; valuesPerBin = 3; break;
    // One unit per bin holds the level and the two angles, or the three components.
    case SPECTRUM_TYPE_RDF: type = "rdf"; expectedUnits = 1; valuesPerBin = 3; break;
    case SPECTRUM_TYPE_REASSIGNED: type = "reassigned"; expectedUnits = 1; valuesPerBin = 3; break;
    case SPECTRUM_TYPE_TEXT: type = "text_message"; expectedUnits = s->iCompsPerBin; valuesPerBin = 0; break;
    default: return 0;
    }
    if (s->iCompsPerBin != expectedUnits) return 0;
    const int bins = s->iNrOfBins;
    int first = 0;
    int last = bins - 1;
    const double width = s->dblBinWidth_Hz;
    if (!(f1 == 0.0 && f2 == 0.0)) {
        if (width > 0.0) {
            const auto clampBin = [&](double f) {
                double b = std::floor(f / width + 0.5);
                if (!(b >= 0.0)) b = 0.0;
                if (b > bins - 1) b = bins - 1;
                return static_cast<int>(b);
            };
            first = clampBin(f1);
            last = clampBin(f2);
        } else {
            first = last = 0;
        }
    }
    if (valuesPerBin == 0 || bins <= 0) {
        first = 0;
        last = -1;
    }
    std::string out;
    char text[256];
    std::snprintf(text, sizeof text, " { \"utime\":");
    out += text;
    AppendNumber(&out, "%.6lf", s->dblUnixTime);
    std::snprintf(text, sizeof text, ",\"index\":%lld,\"f1\":", static_cast<long long>(s->i64Index));
    out += text;
    AppendNumber(&out, "%.6lf", (first + 0.5) * width);
    out += ",\"bw\":";
    AppendNumber(&out, "%.6lf", width);
    std::snprintf(text, sizeof text, ",\r\n    \"type\":\"%s\",\"unit\":\"%s\",\"nbins\":%ld,\"cpb\":%d,\"bins\":[\r\n",
                  type, UnitText(s->iScaleUnit), static_cast<long>(last - first + 1), valuesPerBin);
    out += text;
    const auto* data = reinterpret_cast<const uint8_t*>(s) + sizeof(T_SPECTRUM);
    size_t lineStart = out.size();
    for (int b = first; b <= last; ++b) {
        if (b > first) {
            out += ",";
            if (out.size() - lineStart >= JSON_LINE_LENGTH) {
                out += "\r\n";
                lineStart = out.size();
            }
        }
        switch (s->iDataType) {
        case SPECTRUM_TYPE_REAL: {
            float v;
            std::memcpy(&v, data + 4 * b, 4);
            AppendNumber(&out, "%f", v);
            break;
        }
        case SPECTRUM_TYPE_COMPLEX: {
            float v[2];
            std::memcpy(v, data + 8 * b, 8);
            AppendNumber(&out, "%g", v[0]);
            out += ",";
            AppendNumber(&out, "%g", v[1]);
            break;
        }
        case SPECTRUM_TYPE_TRIPLES:
        case SPECTRUM_TYPE_REASSIGNED: {
            float v[3];
            std::memcpy(v, data + 12 * b, 12);
            for (int k = 0; k < 3; ++k) {
                if (k > 0) out += ",";
                AppendNumber(&out, "%.2f", v[k]);
            }
            break;
        }
        case SPECTRUM_TYPE_RDF: {
            T_RdfBin v;
            std::memcpy(&v, data + sizeof(T_RdfBin) * static_cast<size_t>(b), sizeof v);
            AppendNumber(&out, "%.2f", v.fltLevel);
            std::snprintf(text, sizeof text, ",%d,%d", v.i16Azimuth, v.i16Elevation);
            out += text;
            break;
        }
        default: break;
        }
    }
    out += " ] }\r\n";
    return HTTPSRV_RamFileAppend(c, out.data(), static_cast<uint32_t>(out.size()));
}

int HTTPAPP_OnRequest(T_HTTP_CONNECTION* c, int event)
{
    if (c == nullptr) return HTTP_STATUS_SERVER_ERROR;
    if ((c->iMethod == HTTP_METHOD_GET || c->iMethod == HTTP_METHOD_HEAD) && c->iContentLength >= 0 &&
        event == 2) {
        return Blacklist(c, "ContentLength in req");
    }
    if (event == 6) {
        if (strcasecmp(FileName(c), "_audiostream.ogg") == 0) HTTPAPP_OpenAudioStream(c, 6);
        HTTPIMG_OnRequest(c, FileName(c), 6);
        FftExports.erase(c);
        HTTPSRV_RamFileFree(c);
        return 0;
    }
    if (event != 2) return 0;
    c->iRamFile = 0;
    c->iStreaming = 0;
    const bool upgrade = IsReceiverSocketPath(c->sz511UrlPath) && AsksForWebSocket(c);
    const char* name = FileName(c);
    int result = 0;
    if (!upgrade && c->iContentKind != HTTP_KIND_WRX) OWRX_OnHttpRequest(c);
    if (!upgrade) {
        if (IsServerOwnFile(name)) {
            result = HTTP_STATUS_NOT_FOUND;
        } else if (HTTPIMG_IsImageName(name)) {
            result = HTTPIMG_OnRequest(c, name, 2);
        } else if (strcasecmp(name, "_ifunc.html") == 0) {
            result = ServeIFunc(c);
        } else if (strcasecmp(name, "_iproc.html") == 0) {
            result = ServeIProc(c);
        } else if (strcasecmp(name, "_fft_expt.json") == 0) {
            result = ServeFftExport(c);
        } else if (c->iContentKind == HTTP_KIND_WRX) {
            result = OWRX_ServeTemplate(c);
        } else if (strcasecmp(name, "_audiostream.ogg") == 0) {
            result = HTTPAPP_OpenAudioStream(c, 2);
        } else if (strcasecmp(name, "VER") == 0) {
            result = OWRX_ServeVersion(c);
        } else if (EndsWithNoCase(name, ".php")) {
            return Blacklist(c, "tried PHP");
        } else if (EndsWithNoCase(name, ".cgi")) {
            return Blacklist(c, "tried CGI");
        } else if (EndsWithNoCase(name, ".asp")) {
            return Blacklist(c, "tried ASP");
        }
    } else {
        // A handshake that is not valid is refused as such. The web receiver's socket opens
        // only while a client slot is left for the address; refuse before the 101, which a
        // client would otherwise answer with a wait for ever.
        result = WS_CheckHandshake(c);
        if (result == 0 && !OWRX_CanOpenClient(c->dwPeerAddress)) {
            HTTPSRV_Log(260, "OWRX refused WEB SOCKET on socket %d (no client slot for this address)", c->iSocket);
            return HTTP_STATUS_UNAVAILABLE;
        }
        if (result == 0) result = HTTPAPP_AcceptWebSocket(c);
    }
    const char* path = c->sz511UrlPath;
    if (StartsWithNoCase(path, "config/") || StartsWithNoCase(path, "/config/") ||
        StartsWithNoCase(path, "config\\") || StartsWithNoCase(path, "\\config\\")) {
        return Blacklist(c, "tried 'config'");
    }
    if (c->iMethod == HTTP_METHOD_POST) return Blacklist(c, "POSTed w/o reason");
    return result;
}

void HTTPAPP_OnIdle(T_HTTP_CONNECTION* c)
{
    if (c->iState == HTTP_STATE_WEBSOCKET) OWRX_SendToClient(c);
}

int HTTPAPP_OnIdleTimeout(T_HTTP_CONNECTION* c)
{
    if (c->iState == HTTP_STATE_WEBSOCKET) return OWRX_OnIdleTimeout(c);
    return HTTP_STATUS_TIMEOUT;
}

int HTTPAPP_OnWebSocketOpened(T_HTTP_CONNECTION* c)
{
    c->iWebReceiverClient = 1;
    const int result = OWRX_OnWebSocketOpened(c);
    if (!HTTPSRV_IsSuccess(result)) {
        c->iWebReceiverClient = 0;
        // The client learns why instead of waiting on an open socket.
        HTTPSRV_CloseWebSocket(c, WS_CLOSE_TRY_AGAIN_LATER);
    }
    return result;
}

void HTTPAPP_OnWebSocketData(T_HTTP_CONNECTION* c, uint8_t firstByte, int length, const uint8_t* payload)
{
    OWRX_OnClientMessage(c, firstByte, length, payload);
}

void HTTPAPP_OnConnectionClosed(T_HTTP_CONNECTION* c)
{
    if (c->iWebReceiverClient != 0) OWRX_OnConnectionClosed(c);
}
