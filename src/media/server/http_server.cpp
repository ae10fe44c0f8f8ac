// The HTTP server core.
#include "media/server/http_server.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <unordered_map>

#include "media/server/http_app.h"
#include "media/server/http_connections.h"
#include "media/server/http_request_parser.h"
#include "media/server/ip_block_lists.h"
#include "media/server/websocket.h"
#include "platform/clock.h"
#include "platform/instance_info.h"
#include "platform/program_folders.h"
#include "util/socket_module.h"

HTTPSRV_LOG_LINE HTTPSRV_LogRing[HTTPSRV_LOG_LINES];
uint16_t HTTPSRV_LogWriteIndex = 0;
int32_t HTTPSRV_LogLineCount = 0;
T_HTTP_SERVER_STATS HTTPSRV_Stats{};
int32_t HTTPSRV_Options = 0;
int32_t HTTPSRV_BandwidthLimit = 0;
int32_t HTTPSRV_MaxConnectionsPerAddress = 16;
double (*HTTPSRV_Clock)() = PLAT_GetRealtimeSeconds;
T_HttpServerHooks HTTPSRV_Hooks{};
const T_HttpApplication HTTPSRV_DefaultApp = {HTTPAPP_OnRequest, HTTPAPP_OnIdle, HTTPAPP_OnIdleTimeout,
                                              HTTPAPP_OnWebSocketOpened, HTTPAPP_OnWebSocketData,
                                              HTTPAPP_OnConnectionClosed};
T_HttpApplication HTTPSRV_App = HTTPSRV_DefaultApp;

namespace {

constexpr int BODY_CHUNK = 4096;
constexpr int MIN_BUDGET = 64;
// One call of the send loop gives the other connections, the window and the timers their
// turn after this long, even while a fast client takes every chunk (the write notification
// brings the loop back at once).
constexpr int64_t SEND_SLICE_NS = 5'000'000;

int ListenSocket = -1;
int ListenPort = 0;
T_HTTP_SERVER_PARAMS Params{};
// The page folder with every link resolved: once per start (a configuration change restarts
// the server), not once per request; empty while the folder could not be resolved (it may be
// created later).
std::string RootResolved;

const char* ResolvedRoot()
{
    if (RootResolved.empty()) {
        char root[PATH_MAX];
        if (realpath(Params.sz255RootDir, root) == nullptr) return nullptr;
        RootResolved = root;
    }
    return RootResolved.c_str();
}
int BusyCount = 0;

struct T_Status {
    const char* Line;
    const char* Name;
};

constexpr T_Status Statuses[] = {
    {"200 OK", "OK"},
    {"201 Created", "created"},
    {"202 Accepted", "accepted"},
    {"204 No Content", "NoContent"},
    {"301 Moved Permanently", "MovedPerm"},
    {"302 Moved Temporarily", "MovedPerm"},
    {"304 Not Modified", "NotModified"},
    {"400 Bad Request", "bad request"},
    {"401 Unauthorized", "unauthorized"},
    {"403 Forbidden", "forbidden"},
    {"404 Not Found", "not found"},
    {"500 Internal Server Error", "server error"},
    {"501 Not Implemented", "not implemented"},
    {"502 Bad Gateway", "bad gateway"},
    {"503 Service Unavailable", "unavailable"},
    {"504 Server Timeout", "unknown status"},
    {"101 Switching Protocols", "Switching Protocols"},
    {"507 Insufficient Storage", "insufficient storage"},
    {"451 Unavailable/Suspicious", "long poll"},
    {"403 Forbidden", "unknown status"},
    {"409 Conflict", "you're blocked"},
    {"500 Internal Server Error", "not my business"},
    {"411 Length Required", "length required"},
    {"414 URI Too Long", "URI too long"},
    {"505 HTTP Version Not Supported", "version not supported"},
    {"426 Upgrade Required", "upgrade required"},
    {"431 Request Header Fields Too Large", "header too large"},
};
constexpr int STATUS_COUNT = static_cast<int>(sizeof Statuses / sizeof Statuses[0]);
static_assert(STATUS_COUNT == HTTP_STATUS_HEADER_TOO_LARGE + 1);

// Refused requests whose sockets linger a moment (see Linger); the oldest goes at once when a
// newer one would pass this.
constexpr size_t MAX_LINGERING = 32;
// The listener, the connections and the lingering sockets.
constexpr int MAX_SOCKETS = 1 + HTTPSRV_MAX_CONNECTIONS + static_cast<int>(MAX_LINGERING);

// One epoll set holds every socket of the server, so the event loop watches a single
// descriptor: a request changes no set of the loop's own (each change there wakes it).
int EpollFd = -1;
std::unordered_map<int, uint32_t> Registered;  // socket -> epoll events asked for

uint32_t EpollEvents(int events)
{
    return ((events & (HTTPSRV_EVENT_READ | HTTPSRV_EVENT_ACCEPT)) != 0 ? EPOLLIN : 0u) |
           ((events & HTTPSRV_EVENT_WRITE) != 0 ? EPOLLOUT : 0u);
}

void SyncEpoll()
{
    if (EpollFd < 0) return;
    T_HTTP_SOCKET_WATCH watches[MAX_SOCKETS];
    const int n = HTTPSRV_GetSocketWatches(watches, MAX_SOCKETS);
    for (auto it = Registered.begin(); it != Registered.end();) {
        bool watched = false;
        for (int i = 0; i < n && !watched; ++i) watched = watches[i].Socket == it->first;
        if (watched) {
            ++it;
        } else {
            epoll_ctl(EpollFd, EPOLL_CTL_DEL, it->first, nullptr);
            it = Registered.erase(it);
        }
    }
    for (int i = 0; i < n; ++i) {
        epoll_event e{};
        e.events = EpollEvents(watches[i].Events);
        e.data.fd = watches[i].Socket;
        const auto it = Registered.find(watches[i].Socket);
        if (it == Registered.end()) {
            if (epoll_ctl(EpollFd, EPOLL_CTL_ADD, e.data.fd, &e) == 0) Registered[e.data.fd] = e.events;
        } else if (it->second != e.events && epoll_ctl(EpollFd, EPOLL_CTL_MOD, e.data.fd, &e) == 0) {
            it->second = e.events;
        }
    }
}

void SocketsChanged()
{
    SyncEpoll();
    if (HTTPSRV_Hooks.SocketsChanged != nullptr) HTTPSRV_Hooks.SocketsChanged();
}

void CloseSocket(int socket)
{
    if (socket < 0) return;
    if (HTTPSRV_Hooks.SocketClosing != nullptr) HTTPSRV_Hooks.SocketClosing(socket);
    // A new socket may get the same number: it must be added afresh.
    if (Registered.erase(socket) != 0) epoll_ctl(EpollFd, EPOLL_CTL_DEL, socket, nullptr);
    close(socket);
}

// Sockets of refused requests, let go gently: the answer is out and the sending side shut,
// and what the client still sends (the rest of an overlong header, a body) is read and dropped
// until it closes. Closed at once, the socket would answer those bytes with a reset, which
// can destroy the answer before the client has read it (RFC 9112 section 9.6). They hold no
// connection's place.
struct T_LingeringSocket {
    int Socket;
    double Since;
    double LastRead;
};
std::vector<T_LingeringSocket> Lingering;
constexpr double LINGER_QUIET_S = 2.0;
constexpr double LINGER_MAX_S = 10.0;

void Linger(int socket)
{
    if (Lingering.size() >= MAX_LINGERING) {
        CloseSocket(Lingering.front().Socket);
        Lingering.erase(Lingering.begin());
    }
    shutdown(socket, SHUT_WR);
    const double now = HTTPSRV_Now();
    Lingering.push_back({socket, now, now});
}

// Reads and drops what a lingering socket holds, and closes it at its end of stream; false
// when the socket is not a lingering one.
bool LingerRead(int socket)
{
    const auto it = std::find_if(Lingering.begin(), Lingering.end(),
                                 [socket](const T_LingeringSocket& l) { return l.Socket == socket; });
    if (it == Lingering.end()) return false;
    char buffer[4096];
    for (int k = 0; k < 16; ++k) {
        const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
        if (n > 0) {
            it->LastRead = HTTPSRV_Now();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        CloseSocket(socket);
        Lingering.erase(it);
        return true;
    }
    return true;
}

// Closes the lingering sockets whose client went quiet or took too long.
void ExpireLingering(double now)
{
    for (auto it = Lingering.begin(); it != Lingering.end();) {
        if (now - it->LastRead > LINGER_QUIET_S || now - it->Since > LINGER_MAX_S) {
            CloseSocket(it->Socket);
            it = Lingering.erase(it);
        } else {
            ++it;
        }
    }
}

int LastSocketError()
{
    return WSOCK_ErrnoToCode(errno);
}

bool WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

bool SetNonBlocking(int socket)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

struct BusyGuard {
    BusyGuard() { ++BusyCount; }
    ~BusyGuard() { --BusyCount; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
};

const char* MethodPhrase(int method)
{
    switch (method) {
    case HTTP_METHOD_GET: return "reads ";
    case HTTP_METHOD_POST: return "wants to POST ";
    case HTTP_METHOD_PUT: return "wants to PUT ";
    case HTTP_METHOD_DELETE: return "wants to DELETE ";
    case HTTP_METHOD_OPTIONS: return "wants OPTIONS for ";
    case HTTP_METHOD_HEAD: return "wants 'HEAD' for ";
    default: return "didn't specify a method for ";
    }
}

// The query pairs joined by '&', for the request log.
void JoinQuery(const T_HTTP_CONNECTION* c, char* out, int size)
{
    int n = 0;
    out[0] = '\0';
    for (int i = 0; i < c->iQueryParamCount; ++i) {
        const char* name = HTTPSRV_GetQueryName(c, i);
        const char* value = HTTPSRV_GetQueryValue(c, i);
        if (name == nullptr) break;
        n += std::snprintf(out + n, static_cast<size_t>(size - n), "%s%s=%s", i > 0 ? "&" : "", name,
                           value != nullptr ? value : "");
        if (n >= size) break;
    }
}

void LogRequest(const T_HTTP_CONNECTION* c, int code)
{
    char query[HTTPSRV_QUERY_AREA_SIZE + 64];
    JoinQuery(c, query, sizeof query);
    char what[64];
    if (code != 0) {
        std::snprintf(what, sizeof what, "%d - ", code);
    } else {
        std::snprintf(what, sizeof what, "%s", MethodPhrase(c->iMethod));
    }
    HTTPSRV_Log(32, "Connection #%d %s%s%s%s", c->iConnectionNumber, what, c->sz511FilePath,
                query[0] != '\0' ? "?" : "", query);
    HTTPSRV_Log(128, "Connection #%d rcvd hdr[%d]=\"%s\"", c->iConnectionNumber,
                c->iRequestHeaderLength, c->RequestHeader);
}

int NotifyApplication(int event, T_HTTP_CONNECTION* c)
{
    switch (event) {
    case 2: return HTTPSRV_App.OnRequest(c, 2);
    case 4: LogRequest(c, 0); return 0;
    case 5: LogRequest(c, 404); return 0;
    case 6:
        if (c->iNotifyOnClose != 0) {
            c->iNotifyOnClose = 0;
            return HTTPSRV_App.OnRequest(c, 6);
        }
        return 0;
    default: return 0;
    }
}

// Starts the answer from the RAM file or the file named by the file path.
void SendResponse(T_HTTP_CONNECTION* c)
{
    if (c->iRamFile != 0) {
        c->dwAnswerLength = c->iStreaming != 0 ? 0 : c->dwRamContentLength;
    } else {
        const int fd = HTTPSRV_OpenInsideRoot(c->sz511FilePath);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) close(fd);
            NotifyApplication(5, c);
            HTTPSRV_SendErrorAndClose(c, HTTP_STATUS_NOT_FOUND);
            return;
        }
        c->iFile = fd;
        c->i64FilePosition = 0;
        c->dwAnswerLength = static_cast<uint32_t>(st.st_size);
    }
    char* p = HTTPSRV_BeginResponseHeader(c);
    const char* end = c->ResponseHeader + HTTPSRV_RESPONSE_HEADER_SIZE;
    HTTPSRV_AppendFormat(&p, end, "HTTP/%s 200 OK\r\nContent-Type: %s\r\n", c->sz7HttpVersion,
                         HTTPSRV_ContentTypeOfKind(c->iContentKind));
    if (!(c->iRamFile != 0 && c->iStreaming != 0)) {
        HTTPSRV_AppendFormat(&p, end, "Content-Length: %ld\r\n", static_cast<long>(c->dwAnswerLength));
    }
    // The connection ends with the answer: say so, or HTTP/1.1 clients wait for more.
    HTTPSRV_AppendText(&p, end, "Connection: close\r\n\r\n");
    HTTPSRV_EndResponseHeader(c);
    NotifyApplication(4, c);
    HTTPSRV_SendBody(c);
}

// The answer once the request has been parsed.
void DecideAnswer(T_HTTP_CONNECTION* c)
{
    HTTPSRV_BeginResponseHeader(c);
    c->iResponseHeaderLength = 0;
    // Only reads are served. A POST still goes to the application, which decides what
    // becomes of its sender; no other method reaches a resource.
    const bool read = c->iMethod == HTTP_METHOD_GET || c->iMethod == HTTP_METHOD_HEAD;
    if (!read && c->iMethod != HTTP_METHOD_POST) {
        HTTPSRV_Log(259, "Method not served : %s", HTTPSRV_KeywordName(c->iMethod, HTTP_Methods));
        HTTPSRV_SendErrorAndClose(c, HTTP_STATUS_NOT_IMPLEMENTED);
        return;
    }
    int result = NotifyApplication(2, c);
    if (!read && (result == 0 || result == 1 || result == HTTP_STATUS_SWITCHING_PROTOCOLS)) {
        result = HTTP_STATUS_NOT_IMPLEMENTED;
    }
    if (result == 0 || result == 1) {
        SendResponse(c);
    } else if (result == HTTP_STATUS_SWITCHING_PROTOCOLS) {
        c->iResponseHeaderSent = 0;
        c->iSwitchToWebSocket = 1;
        HTTPSRV_SendBody(c);
    } else if (result == HTTP_STATUS_BLACKLIST) {
        char peer[32];
        HTTPSRV_GetPeerText(c, peer, sizeof peer);
        if (HTTPSRV_AutoBlacklistAdd(c->dwPeerAddress, nullptr) != 0) {
            HTTPSRV_Log(260, "Auto-blackisted IP %s (see 'Statistics')", HTTPSRV_IPToText(c->dwPeerAddress));
        }
        HTTPSRV_Log(128, "Connection #%d, from %s (now blacklisted) : hdr[%d]=\"%s\"",
                    c->iConnectionNumber, peer, c->iRequestHeaderLength, c->RequestHeader);
        HTTPSRV_CloseConnection(c);
    } else {
        const char* afterMethod = std::strchr(c->RequestHeader, ' ');
        char request[128];
        std::snprintf(request, sizeof request, "%s", afterMethod != nullptr ? afterMethod + 1 : "");
        request[std::strcspn(request, "\r\n")] = '\0';
        HTTPSRV_Log(259, "Application refused to send %s : %s", request, HTTPSRV_StatusName(result));
        HTTPSRV_SendErrorAndClose(c, result);
    }
}

// The end of the header (the offset behind its blank line), or -1 while it is incomplete.
// A bare LF ends a line as CR LF does; empty lines before the request line are skipped.
int HeaderEnd(const char* header, int length)
{
    int i = 0;
    while (i < length && (header[i] == '\r' || header[i] == '\n')) ++i;
    for (; i < length; ++i) {
        if (header[i] != '\n') continue;
        int j = i + 1;
        if (j < length && header[j] == '\r') ++j;
        if (j < length && header[j] == '\n') return j + 1;
    }
    return -1;
}

// Rewrites the header's line ends up to `end` as CR LF, which the parser and the header
// lookups expect; the bytes behind it stay. False when the result would not fit.
bool NormalizeLineEnds(T_HTTP_CONNECTION* c, int end)
{
    std::string text;
    text.reserve(static_cast<size_t>(end) + 64);
    for (int i = 0; i < end; ++i) {
        const char ch = c->RequestHeader[i];
        if (ch == '\r') continue;
        if (ch == '\n') text += '\r';
        text += ch;
    }
    text.append(c->RequestHeader + end, static_cast<size_t>(c->iRequestHeaderLength - end));
    if (text.size() > static_cast<size_t>(HTTPSRV_REQUEST_HEADER_SIZE)) return false;
    std::memcpy(c->RequestHeader, text.data(), text.size());
    c->iRequestHeaderLength = static_cast<int32_t>(text.size());
    c->RequestHeader[c->iRequestHeaderLength] = '\0';
    return true;
}

// The status that refuses what has come of a request so far, or 0 while it may still become
// one. One empty line may come first (the end of an earlier message); a second one is an
// empty request. A CR ends a line only before LF. The request line begins with a method, a
// token and a space: a TLS handshake or other binary bytes begin with no such thing. 414 once
// the header area is full and the request line has not ended, 431 when it has.
int RefusalOfTheStart(const char* h, int n)
{
    for (int i = 0; i + 1 < n; ++i) {
        if (h[i] == '\r' && h[i + 1] != '\n') return HTTP_STATUS_BAD_REQUEST;
    }
    int i = 0;
    if (n >= 2 && h[0] == '\r') {
        i = 2;
    } else if (n >= 1 && h[0] == '\n') {
        i = 1;
    }
    if (i < n && (h[i] == '\r' || h[i] == '\n')) return HTTP_STATUS_BAD_REQUEST;
    int j = i;
    while (j < n && HTTPSRV_IsTokenChar(h[j])) ++j;
    if (j < n && (j == i || h[j] != ' ')) return HTTP_STATUS_BAD_REQUEST;
    if (n < HTTPSRV_REQUEST_HEADER_SIZE) return 0;
    return std::memchr(h + i, '\n', static_cast<size_t>(n - i)) == nullptr ? HTTP_STATUS_URI_TOO_LONG
                                                                           : HTTP_STATUS_HEADER_TOO_LARGE;
}

// Refuses a request that cannot be served from what has come; the status goes out before the
// connection ends.
void RefuseRequest(T_HTTP_CONNECTION* c, int status, const char* why)
{
    char peer[32];
    HTTPSRV_GetPeerText(c, peer, sizeof peer);
    HTTPSRV_Log(259, "Connection #%d from %s refused: %s", c->iConnectionNumber, peer, why);
    HTTPSRV_SendErrorAndClose(c, status);
}

bool ReceiveHeader(T_HTTP_CONNECTION* c)
{
    const int room = HTTPSRV_REQUEST_HEADER_SIZE - c->iRequestHeaderLength;
    if (room <= 0) {
        HTTPSRV_LogSocketError("too long request-header", 10061);
        RefuseRequest(c, HTTP_STATUS_HEADER_TOO_LARGE, "request header too long");
        return false;
    }
    const ssize_t n = recv(c->iSocket, c->RequestHeader + c->iRequestHeaderLength,
                           static_cast<size_t>(room), 0);
    if (n < 0) {
        if (WouldBlock()) return true;
        HTTPSRV_LogSocketError("recv()", LastSocketError());
        HTTPSRV_CloseConnection(c);
        return false;
    }
    if (n == 0) {
        // The peer closed: here this is the close notification.
        HTTPSRV_OnSocketEvent(c->iSocket, HTTPSRV_EVENT_CLOSE);
        return false;
    }
    c->iRequestHeaderLength += static_cast<int32_t>(n);
    c->dwBytesReceived += static_cast<uint32_t>(n);
    HTTPSRV_Stats.BytesReceived += static_cast<uint64_t>(n);
    c->RequestHeader[c->iRequestHeaderLength] = '\0';
    const int headerEnd = HeaderEnd(c->RequestHeader, c->iRequestHeaderLength);
    // What follows a whole header (a body, a pipelined request) is no business of the check.
    const int refusal = RefusalOfTheStart(c->RequestHeader, headerEnd >= 0 ? headerEnd : c->iRequestHeaderLength);
    if (refusal == HTTP_STATUS_BAD_REQUEST) {
        RefuseRequest(c, refusal, "no HTTP request");
        return false;
    }
    if (refusal != 0) {
        HTTPSRV_LogSocketError("too long request-header", 10061);
        RefuseRequest(c, refusal, "request header too long");
        return false;
    }
    if (headerEnd < 0) return true;
    if (!NormalizeLineEnds(c, headerEnd)) {
        HTTPSRV_LogSocketError("too long request-header", 10061);
        RefuseRequest(c, HTTP_STATUS_HEADER_TOO_LARGE, "request header too long");
        return false;
    }
    c->iState = HTTP_STATE_REQUEST_COMPLETE;
    if (HTTPSRV_ParseRequest(c, c->RequestHeader, c->iRequestHeaderLength) != 0) return false;
    DecideAnswer(c);
    return true;
}

void OnRead(int socket);

// Reads at once what the address's connections (or every address's) that are still
// receiving a header have waiting: a request that has arrived whole is served (small answers
// end at once), and only those still waiting for their client's bytes remain half-sent.
void ServeWaitingRequests(uint32_t address, bool everyAddress = false)
{
    int sockets[HTTPSRV_MAX_CONNECTIONS];
    int n = 0;
    for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr && n < HTTPSRV_MAX_CONNECTIONS;
         c = HTTPSRV_NextConnection(c)) {
        int waiting = 0;
        if ((everyAddress || c->dwPeerAddress == address) && c->iState == HTTP_STATE_RECEIVING_HEADER &&
            ioctl(c->iSocket, FIONREAD, &waiting) == 0 && waiting > 0) {
            sockets[n++] = c->iSocket;
        }
    }
    // By socket, since serving one may close it.
    for (int i = 0; i < n; ++i) {
        if (HTTPSRV_FindConnection(sockets[i]) != nullptr) OnRead(sockets[i]);
    }
}

// How much of the server one address holds: its connections (a WebSocket counts like any
// other, or one address could hold every slot with sockets that never end), the oldest of them
// that is still waiting for a whole request, and its oldest WebSocket.
struct T_AddressUse {
    int Count;
    T_HTTP_CONNECTION* OldestWaiting;
    T_HTTP_CONNECTION* OldestWebSocket;
};

T_AddressUse UseOfAddress(uint32_t address)
{
    T_AddressUse use{0, nullptr, nullptr};
    for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr; c = HTTPSRV_NextConnection(c)) {
        if (c->dwPeerAddress != address) continue;
        ++use.Count;
        // The list is in order of creation: the first one found is the oldest.
        if (use.OldestWaiting == nullptr && c->iState == HTTP_STATE_RECEIVING_HEADER) use.OldestWaiting = c;
        if (use.OldestWebSocket == nullptr && c->iState == HTTP_STATE_WEBSOCKET) use.OldestWebSocket = c;
    }
    return use;
}

void CloseForNewer(T_HTTP_CONNECTION* c, const char* why)
{
    HTTPSRV_Log(275, "Connection #%d from %s closed for a newer one (%s)", c->iConnectionNumber,
                HTTPSRV_IPToText(c->dwPeerAddress), why);
    if (c->iState == HTTP_STATE_WEBSOCKET) {
        HTTPSRV_CloseWebSocket(c, WS_CLOSE_TRY_AGAIN_LATER);
    } else {
        HTTPSRV_CloseConnection(c);
    }
}

// The connection that makes room when the server is full and a new address knocks: the
// oldest one still waiting for its request of the address holding the most (more than one);
// else the oldest waiting one of any address, since a request that has not come holds its slot
// for nothing; else the oldest WebSocket of the fullest address. An answer under way is never
// cut, nor the one socket of an address.
T_HTTP_CONNECTION* ConnectionToGiveUp()
{
    T_HTTP_CONNECTION* oldestWaiting = nullptr;
    T_HTTP_CONNECTION* fullestWaiting = nullptr;
    T_HTTP_CONNECTION* fullestWebSocket = nullptr;
    int mostWithWaiting = 1;
    int mostWithWebSocket = 1;
    for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr; c = HTTPSRV_NextConnection(c)) {
        if (oldestWaiting == nullptr && c->iState == HTTP_STATE_RECEIVING_HEADER) oldestWaiting = c;
        const T_AddressUse use = UseOfAddress(c->dwPeerAddress);
        if (use.Count > mostWithWaiting && use.OldestWaiting != nullptr) {
            mostWithWaiting = use.Count;
            fullestWaiting = use.OldestWaiting;
        }
        if (use.Count > mostWithWebSocket && use.OldestWebSocket != nullptr) {
            mostWithWebSocket = use.Count;
            fullestWebSocket = use.OldestWebSocket;
        }
    }
    if (fullestWaiting != nullptr) return fullestWaiting;
    return oldestWaiting != nullptr ? oldestWaiting : fullestWebSocket;
}

// No few addresses may take every slot. An address at its own limit, or one that already
// holds connections when only the reserve is left, gives up its oldest connection that is
// still receiving a request header for the new one; the reserve stays for addresses that
// hold none. False when the new connection is refused (all of the address's connections
// are busy with whole requests or are WebSockets).
bool MakeRoomForAddress(uint32_t address)
{
    ServeWaitingRequests(address);
    const T_AddressUse use = UseOfAddress(address);
    const int total = HTTPSRV_GetConnectionCount();
    const bool atOwnLimit = HTTPSRV_MaxConnectionsPerAddress > 0 && use.Count >= HTTPSRV_MaxConnectionsPerAddress;
    const bool onlyReserveLeft = use.Count > 0 && total >= HTTPSRV_MAX_CONNECTIONS - HTTPSRV_RESERVED_CONNECTIONS;
    if (atOwnLimit || onlyReserveLeft) {
        if (use.OldestWaiting == nullptr) return false;
        CloseForNewer(use.OldestWaiting, "too many from this address");
        return true;
    }
    if (total < HTTPSRV_MAX_CONNECTIONS) return true;
    // Requests that have come whole are served first: they end and need no slot taken.
    ServeWaitingRequests(address, true);
    if (HTTPSRV_GetConnectionCount() < HTTPSRV_MAX_CONNECTIONS) return true;
    if (T_HTTP_CONNECTION* c = ConnectionToGiveUp()) CloseForNewer(c, "the server is full");
    return true;
}

void OnAccept()
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int socket = accept4(ListenSocket, reinterpret_cast<sockaddr*>(&peer), &length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket < 0) {
        if (!WouldBlock()) HTTPSRV_LogSocketError("accept() error", LastSocketError());
        return;
    }
    ++HTTPSRV_Stats.ConnectionsAccepted;
    if (HTTPSRV_IsAddressAllowed(peer.sin_addr.s_addr) == 0) {
        ++HTTPSRV_Stats.ConnectionsBlocked;
        close(socket);
        return;
    }
    char peerText[32];
    std::snprintf(peerText, sizeof peerText, "%s:%u", HTTPSRV_IPToText(peer.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(peer.sin_port)));
    if (!MakeRoomForAddress(peer.sin_addr.s_addr)) {
        close(socket);
        HTTPSRV_Log(275, "Connection rejected from %s (too many from this address)", peerText);
        return;
    }
    if (HTTPSRV_GetConnectionCount() >= HTTPSRV_MAX_CONNECTIONS) {
        close(socket);
        HTTPSRV_Log(275, "Connection rejected from %s (too many connections)", peerText);
        return;
    }
    T_HTTP_CONNECTION* c = HTTPSRV_NewConnection(socket, &peer);
    if (c == nullptr) {
        close(socket);
        HTTPSRV_Log(275, "Connection #%d rejected from %s (too many connections?)",
                    HTTPSRV_GetConnectionCount(), peerText);
        return;
    }
    const double now = HTTPSRV_Now();
    c->dblAcceptTime = c->dblLastActivity = c->dblTimeNow = now;
    std::snprintf(c->sz7HttpVersion, sizeof c->sz7HttpVersion, "1.1");
    HTTPSRV_Log(16, "Connection #%d accepted on socket %d from %s", c->iConnectionNumber, socket, peerText);
}

void DrainAndClose(int socket)
{
    char buffer[512];
    while (recv(socket, buffer, sizeof buffer, 0) > 0) {
    }
    CloseSocket(socket);
}

void OnRead(int socket)
{
    T_HTTP_CONNECTION* c = HTTPSRV_FindConnection(socket);
    if (c == nullptr) {
        if (!LingerRead(socket)) DrainAndClose(socket);
        return;
    }
    c->dblTimeNow = c->dblLastActivity = HTTPSRV_Now();
    if (c->iState == HTTP_STATE_RECEIVING_HEADER) {
        ReceiveHeader(c);
    } else if (c->iState == HTTP_STATE_WEBSOCKET) {
        HTTPSRV_WebSocketRead(c);
    }
}

void OnWrite(int socket)
{
    T_HTTP_CONNECTION* c = HTTPSRV_FindConnection(socket);
    if (c == nullptr) {
        DrainAndClose(socket);
        return;
    }
    c->dblTimeNow = c->dblLastActivity = HTTPSRV_Now();
    if (c->iWsTxFill > 0) {
        HTTPSRV_FlushTx(c);
        return;
    }
    if (c->iState == HTTP_STATE_REQUEST_COMPLETE || c->iState == HTTP_STATE_SENDING_BODY) {
        HTTPSRV_SendBody(c);
    }
}

void OnClose(int socket, int errorCode)
{
    T_HTTP_CONNECTION* c = HTTPSRV_FindConnection(socket);
    if (c == nullptr) return;
    if ((c->dwConnectionOptions & HTTP_CONN_KEEP_ALIVE) != 0 && c->iState != HTTP_STATE_WEBSOCKET) {
        char context[64];
        std::snprintf(context, sizeof context, "Socket %d closed by remote client despite KEEP_ALIVE", socket);
        HTTPSRV_LogSocketError(context, errorCode);
    }
    HTTPSRV_CloseConnection(c);
}

bool AnswerPending(const T_HTTP_CONNECTION* c)
{
    return c->iResponseHeaderSent < c->iResponseHeaderLength || c->iFile >= 0 || c->iRamFile != 0;
}

// True once the client has taken none of the bytes waiting for it for the send time-out.
// Progress is the socket's send queue getting shorter (a slow reader drains it long before
// the server may write again) or a send that took everything.
bool SendTimedOut(T_HTTP_CONNECTION* c, double now)
{
    const bool waiting = c->dblSendStalledSince > 0.0 || c->iWsTxFill > 0 ||
                         c->iResponseHeaderSent < c->iResponseHeaderLength ||
                         (c->iState == HTTP_STATE_SENDING_BODY && c->iContinueOnTimer == 0 && AnswerPending(c));
    if (!waiting) return false;
    int queued = -1;
    ioctl(c->iSocket, SIOCOUTQ, &queued);
    if (c->dblSendStalledSince <= 0.0 || queued != c->iSendQueueBytes) {
        c->iSendQueueBytes = queued;
        c->dblSendStalledSince = now;
        return false;
    }
    return now - c->dblSendStalledSince > HTTPSRV_SEND_TIMEOUT_S;
}

// Nothing but the blank lines a client may send before its request line.
bool NoRequestYet(const T_HTTP_CONNECTION* c)
{
    return std::strspn(c->RequestHeader, "\r\n") >= static_cast<size_t>(c->iRequestHeaderLength);
}


}  // namespace

double HTTPSRV_Now()
{
    return HTTPSRV_Clock != nullptr ? HTTPSRV_Clock() : PLAT_GetRealtimeSeconds();
}

// --- Log ---

void HTTPSRV_Log(uint32_t category, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    for (char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 32 && c != '\r' && c != '\n') *p = static_cast<char>(167);
    }
    HTTPSRV_LOG_LINE& line = HTTPSRV_LogRing[HTTPSRV_LogWriteIndex];
    const size_t length = strnlen(text, sizeof line.Text - 1);
    std::memcpy(line.Text, text, length);
    line.Text[length] = '\0';
    line.Category = category;
    line.Time = HTTPSRV_Now();
    HTTPSRV_LogWriteIndex = static_cast<uint16_t>((HTTPSRV_LogWriteIndex + 1) % HTTPSRV_LOG_LINES);
    if (HTTPSRV_LogLineCount < HTTPSRV_LOG_LINES) ++HTTPSRV_LogLineCount;
}

void HTTPSRV_ClearLog()
{
    HTTPSRV_LogWriteIndex = 0;
    HTTPSRV_LogLineCount = 0;
}

void HTTPSRV_LogSocketError(const char* context, int code)
{
    const uint32_t category = (code == 0 || code == 10036 || code == 10054) ? 258 : 259;
    HTTPSRV_Log(category, "%s : %s", context, WSOCK_ErrorCodeToString(code));
}

// --- Life ---

int HTTPSRV_Start(int port, const void* windowHandle, const char* rootDir, int messageNumber, int /*unused*/)
{
    if (ListenSocket >= 0) HTTPSRV_Stop();
    Params = T_HTTP_SERVER_PARAMS{};
    RootResolved.clear();
    Params.WindowHandle = windowHandle;
    Params.MessageNumber = messageNumber;
    if (port == 0) {
        const servent* service = getservbyname("http", "tcp");
        port = service != nullptr ? ntohs(static_cast<uint16_t>(service->s_port)) : 80;
    }
    Params.Port = static_cast<uint16_t>(port);
    const std::string folder = HTTPSRV_PageFolderToServe(rootDir != nullptr && rootDir[0] != '\0' ? rootDir : "/ServerPages");
    std::snprintf(Params.sz255RootDir, sizeof Params.sz255RootDir, "%s", folder.c_str());
    HTTPSRV_SetConnectionParams(&Params);

    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        HTTPSRV_Log(259, "Could not create listen socket : %s", WSOCK_ErrorCodeToString(LastSocketError()));
        return 0;
    }
    // "Apply" restarts the server on the same port while old connections linger in
    // TIME_WAIT; without this the new listener could not bind.
    const int yes = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(Params.Port);
    const char* failedStep = nullptr;
    if (!SetNonBlocking(s)) {
        failedStep = "WSAAsyncSelect() error";
    } else if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        failedStep = "bind() error";
    } else if (listen(s, SOMAXCONN) != 0) {
        failedStep = "listen() error";
    }
    if (failedStep != nullptr) {
        HTTPSRV_LogSocketError(failedStep, LastSocketError());
        close(s);
        return 0;
    }
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    EpollFd = epoll_create1(EPOLL_CLOEXEC);
    if (EpollFd < 0) {
        HTTPSRV_LogSocketError("epoll_create1() error", LastSocketError());
        close(s);
        return 0;
    }
    Registered.clear();
    ListenSocket = s;
    ListenPort = ntohs(address.sin_port);
    char host[256];
    WSOCK_GetOwnHostName(host, sizeof host);
    HTTPSRV_Log(513, "HTTP Server Started: %s on port %d", host, ListenPort);
    SocketsChanged();
    return 1;
}

void HTTPSRV_Stop()
{
    const bool wasRunning = ListenSocket >= 0;
    CloseSocket(ListenSocket);
    ListenSocket = -1;
    ListenPort = 0;
    for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr; c = HTTPSRV_NextConnection(c)) {
        CloseSocket(c->iSocket);
        c->iSocket = -1;
        if (c->iFile >= 0) close(c->iFile);
        c->iFile = -1;
    }
    HTTPSRV_FreeAllConnections();
    for (const T_LingeringSocket& l : Lingering) CloseSocket(l.Socket);
    Lingering.clear();
    if (EpollFd >= 0) close(EpollFd);
    EpollFd = -1;
    Registered.clear();
    if (wasRunning) HTTPSRV_Log(512, "Server Stopped");
    SocketsChanged();
}

bool HTTPSRV_IsRunning()
{
    return ListenSocket >= 0;
}

int HTTPSRV_GetListenPort()
{
    return ListenPort;
}

const char* HTTPSRV_GetRootDir()
{
    return Params.sz255RootDir;
}

std::string HTTPSRV_ChoosePageFolder(const std::string& configured, const std::string& defaultFolder,
                                     const std::vector<std::string>& shipped)
{
    const auto isFolder = [](const std::string& path) {
        std::error_code error;
        return !path.empty() && std::filesystem::is_directory(path, error);
    };
    const auto trimmed = [](std::string path) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return path;
    };
    if (isFolder(configured) || trimmed(configured) != trimmed(defaultFolder)) return configured;
    for (const std::string& folder : shipped) {
        if (isFolder(folder)) return folder;
    }
    return configured;
}

std::string HTTPSRV_PageFolderToServe(const char* configured)
{
    // A fresh data folder holds no pages of its own; the build puts them beside the program.
    const std::string program = PLAT_GetProgramDirectory();
    return HTTPSRV_ChoosePageFolder(configured != nullptr ? configured : "",
                                    (std::filesystem::path(APP_DataFilesDirectory()) / "server_pages").string(),
                                    {program + "/server_pages", program + "/../share/telvoro/server_pages"});
}

// --- Events ---

void HTTPSRV_OnSocketEvent(int socket, uint32_t eventWord)
{
    BusyGuard busy;
    const int event = static_cast<int>(eventWord & 0xFFFF);
    const int error = static_cast<int>(eventWord >> 16);
    switch (event) {
    case HTTPSRV_EVENT_READ: OnRead(socket); break;
    case HTTPSRV_EVENT_WRITE: OnWrite(socket); break;
    case HTTPSRV_EVENT_ACCEPT: OnAccept(); break;
    case HTTPSRV_EVENT_CLOSE: OnClose(socket, error); break;
    default:
        ++HTTPSRV_Stats.UnknownEvents;
        HTTPSRV_Stats.LastUnknownEvent = static_cast<int32_t>(eventWord);
        break;
    }
    if (BusyCount == 1) SocketsChanged();
}

void HTTPSRV_OnTimer(double unixTime)
{
    if (BusyCount > 0) {
        ++HTTPSRV_Stats.SkippedTicks;
        return;
    }
    BusyGuard busy;
    ExpireLingering(unixTime);
    T_HTTP_CONNECTION* next = nullptr;
    for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr; c = next) {
        next = HTTPSRV_NextConnection(c);
        c->dblTimeNow = unixTime;
        if (c->iContinueOnTimer != 0) {
            if (AnswerPending(c)) {
                const int socket = c->iSocket;
                if (!HTTPSRV_SendBody(c) || HTTPSRV_FindConnection(socket) != c) continue;
            } else {
                c->iContinueOnTimer = 0;
            }
        } else if (c->iWsTxFill == 0) {
            const int socket = c->iSocket;
            HTTPSRV_App.OnIdle(c);
            if (HTTPSRV_FindConnection(socket) != c) continue;
        }
        if (SendTimedOut(c, unixTime)) {
            HTTPSRV_Log(275, "Connection #%d to %s closed: the client took no data for %d s", c->iConnectionNumber,
                        HTTPSRV_IPToText(c->dwPeerAddress), static_cast<int>(HTTPSRV_SEND_TIMEOUT_S));
            HTTPSRV_CloseConnection(c);
            continue;
        }
        // A header must be complete within the time-out after accept, however slowly its
        // bytes trickle in; otherwise a few trickling clients hold every slot. A client that
        // has sent no request at all gets a shorter time.
        const bool headerLate = c->iState == HTTP_STATE_RECEIVING_HEADER &&
                                (unixTime - c->dblAcceptTime > HTTPSRV_IDLE_TIMEOUT_S ||
                                 (NoRequestYet(c) && unixTime - c->dblAcceptTime > HTTPSRV_EMPTY_REQUEST_TIMEOUT_S));
        if (headerLate || unixTime - c->dblLastActivity > HTTPSRV_IDLE_TIMEOUT_S) {
            const int index = headerLate ? HTTP_STATUS_TIMEOUT : HTTPSRV_App.OnIdleTimeout(c);
            if (index == 0) {
                c->dblLastActivity = unixTime;
                continue;
            }
            char peer[32];
            HTTPSRV_GetPeerText(c, peer, sizeof peer);
            HTTPSRV_Log(275, "Connection #%d to %s closed due to timeout (%ld min after accept)",
                        c->iConnectionNumber, peer,
                        static_cast<long>((unixTime - c->dblAcceptTime) / 60.0));
            if (c->iState == HTTP_STATE_WEBSOCKET) {
                HTTPSRV_CloseWebSocket(c, WS_CLOSE_GOING_AWAY);
            } else if (c->iState == HTTP_STATE_SENDING_BODY) {
                // An answer is under way: an error page now would only corrupt its body.
                HTTPSRV_CloseConnection(c);
            } else {
                HTTPSRV_SendErrorAndClose(c, index);
            }
        }
    }
    SocketsChanged();
}

int HTTPSRV_GetSocketWatches(T_HTTP_SOCKET_WATCH* watches, int maximum)
{
    int n = 0;
    if (ListenSocket >= 0 && n < maximum) watches[n++] = {ListenSocket, HTTPSRV_EVENT_ACCEPT};
    for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr && n < maximum;
         c = HTTPSRV_NextConnection(c)) {
        int events = 0;
        if (c->iState == HTTP_STATE_RECEIVING_HEADER || c->iState == HTTP_STATE_WEBSOCKET) {
            events |= HTTPSRV_EVENT_READ;
        }
        // Write only while bytes wait; a body held back by the bandwidth limit or a stream
        // waiting for its source goes on from the timer.
        if (c->iWsTxFill > 0 || c->iResponseHeaderSent < c->iResponseHeaderLength ||
            (c->iState == HTTP_STATE_SENDING_BODY && c->iContinueOnTimer == 0 && AnswerPending(c))) {
            events |= HTTPSRV_EVENT_WRITE;
        }
        watches[n++] = {c->iSocket, events};
    }
    for (size_t i = 0; i < Lingering.size() && n < maximum; ++i) {
        watches[n++] = {Lingering[i].Socket, HTTPSRV_EVENT_READ};
    }
    return n;
}

int HTTPSRV_GetEventDescriptor()
{
    return EpollFd;
}

int HTTPSRV_PollSockets(int timeoutMs)
{
    if (EpollFd < 0) {
        if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
        return 0;
    }
    SyncEpoll();
    epoll_event events[MAX_SOCKETS];
    const int n = epoll_wait(EpollFd, events, MAX_SOCKETS, timeoutMs);
    if (n <= 0) return 0;
    // Copied first: an event handled may close sockets whose events follow.
    int sockets[MAX_SOCKETS];
    uint32_t ready[MAX_SOCKETS];
    for (int i = 0; i < n; ++i) {
        sockets[i] = events[i].data.fd;
        ready[i] = events[i].events;
    }
    int handled = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t r = ready[i];
        const int socket = sockets[i];
        if (LingerRead(socket)) {
            ++handled;
            continue;
        }
        // A record may be gone by now: an earlier event closed its socket.
        const bool listener = socket == ListenSocket;
        if (!listener && HTTPSRV_FindConnection(socket) == nullptr) continue;
        ++handled;
        if (listener) {
            HTTPSRV_OnSocketEvent(socket, HTTPSRV_EVENT_ACCEPT);
            continue;
        }
        if ((r & EPOLLIN) != 0) HTTPSRV_OnSocketEvent(socket, HTTPSRV_EVENT_READ);
        if ((r & EPOLLOUT) != 0 && HTTPSRV_FindConnection(socket) != nullptr) {
            HTTPSRV_OnSocketEvent(socket, HTTPSRV_EVENT_WRITE);
        }
        if ((r & (EPOLLHUP | EPOLLERR)) != 0 && (r & EPOLLIN) == 0 && HTTPSRV_FindConnection(socket) != nullptr) {
            HTTPSRV_OnSocketEvent(socket, HTTPSRV_EVENT_CLOSE);
        }
    }
    SyncEpoll();
    return handled;
}

// --- Answers ---

int HTTPSRV_OpenInsideRoot(const char* path)
{
    if (path == nullptr) return -1;
    // Without blocking: a FIFO in the folder would otherwise hold the server until a writer
    // comes (the callers serve regular files only).
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    // The path the kernel opened, links resolved, against the resolved page folder: a race
    // between the check and the open cannot slip a link in.
    char opened[PATH_MAX + 1];
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, opened, PATH_MAX);
    const char* root = ResolvedRoot();
    if (n <= 0 || root == nullptr) {
        close(fd);
        return -1;
    }
    opened[n] = '\0';
    const size_t rootLength = std::strlen(root);
    const bool inside = std::strncmp(opened, root, rootLength) == 0 &&
                        (opened[rootLength] == '/' || (rootLength == 1 && root[0] == '/'));
    if (!inside) {
        HTTPSRV_Log(259, "Refused %s : leads out of the page folder", path);
        close(fd);
        return -1;
    }
    return fd;
}

int HTTPSRV_SendRaw(T_HTTP_CONNECTION* c, const void* data, int length, const char* context)
{
    if (length <= 0) return 0;
    const ssize_t n = send(c->iSocket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n < 0 && !WouldBlock()) {
        HTTPSRV_LogSocketError(context, LastSocketError());
        return -1;
    }
    // A send that took everything is progress; one that left bytes behind starts the send
    // time-out's clock (the timer watches the queue from then on).
    if (n == length) {
        c->dblSendStalledSince = 0.0;
    } else if (c->dblSendStalledSince <= 0.0) {
        c->dblSendStalledSince = HTTPSRV_Now();
        c->iSendQueueBytes = -1;
    }
    if (n < 0) return 0;
    c->u64BytesSent += static_cast<uint64_t>(n);
    HTTPSRV_Stats.BytesSent += static_cast<uint64_t>(n);
    return static_cast<int>(n);
}

void SendError(T_HTTP_CONNECTION* c, int statusIndex)
{
    if (c == nullptr) return;
    if (statusIndex < 0 || statusIndex >= STATUS_COUNT) statusIndex = HTTP_STATUS_SERVER_ERROR;
    const char* status = Statuses[statusIndex].Line;
    char body[128];
    const int bodyLength = std::snprintf(body, sizeof body, "<body><h1>%s</h1></body>", status);
    // Browsers, curl and HTTP libraries refuse a body without a status line.
    char answer[512];
    const int n = std::snprintf(answer, sizeof answer,
                                "HTTP/1.1 %s\r\nContent-Type: text/html\r\nContent-Length: %d\r\n%s"
                                "Connection: close\r\n\r\n%s",
                                status, bodyLength,
                                // The one WebSocket version this server speaks.
                                statusIndex == HTTP_STATUS_UPGRADE_REQUIRED ? "Sec-WebSocket-Version: 13\r\n" : "",
                                body);
    const int sent = HTTPSRV_SendRaw(c, answer, n, "send()@SendError()");
    if (sent > 0) c->dblLastActivity = HTTPSRV_Now();
}

void HTTPSRV_SendErrorAndClose(T_HTTP_CONNECTION* c, int statusIndex)
{
    SendError(c, statusIndex);
    // A refused request may have more bytes on the way: its socket lingers.
    c->iLingerOnClose = c->iState == HTTP_STATE_RECEIVING_HEADER || c->iState == HTTP_STATE_REQUEST_COMPLETE;
    HTTPSRV_CloseConnection(c);
}

void HTTPSRV_CloseConnection(T_HTTP_CONNECTION* c)
{
    if (c == nullptr) return;
    const double seconds = static_cast<double>(PLAT_GetMonotonicNanoseconds() / 1000000 - c->i64AcceptTickMs) / 1000.0;
    HTTPSRV_Log(16, "Connection #%d closed, socket %d, ti=%.1f s, rcvd=%ld, sent=%ld byte.",
                c->iConnectionNumber, c->iSocket, seconds, static_cast<long>(c->dwBytesReceived),
                static_cast<long>(c->u64BytesSent));
    c->iContinueOnTimer = 0;
    NotifyApplication(6, c);
    if (c->iLingerOnClose != 0 && ListenSocket >= 0 && c->iSocket >= 0) {
        Linger(c->iSocket);
    } else {
        CloseSocket(c->iSocket);
    }
    c->iSocket = -1;
    if (c->iFile >= 0) close(c->iFile);
    c->iFile = -1;
    if (c->iReleaseOnClose != 0) HTTPSRV_App.OnConnectionClosed(c);
    HTTPSRV_DeleteConnection(c);
    if (BusyCount == 0) SocketsChanged();
}

char* HTTPSRV_BeginResponseHeader(T_HTTP_CONNECTION* c)
{
    c->ResponseHeader[0] = '\0';
    c->iResponseHeaderEnd = 0;
    c->iResponseHeaderSent = 0;
    return c->ResponseHeader;
}

void HTTPSRV_EndResponseHeader(T_HTTP_CONNECTION* c)
{
    c->ResponseHeader[HTTPSRV_RESPONSE_HEADER_SIZE] = '\0';
    c->iResponseHeaderLength = static_cast<int32_t>(strnlen(c->ResponseHeader, HTTPSRV_RESPONSE_HEADER_SIZE));
    c->iResponseHeaderEnd = c->iResponseHeaderLength;
    c->iResponseHeaderSent = 0;
}

namespace {

// A small file goes out with its header in one send: one call, and one segment for the
// client. True when it took the answer on (sent whole or in part; *alive false once the
// connection is closed); false leaves the answer to the usual way.
bool SendHeaderWithSmallFile(T_HTTP_CONNECTION* c, int budget, bool* alive)
{
    if (c->iFile < 0 || c->iRamFile != 0 || c->iMethod != HTTP_METHOD_GET || budget >= 0 ||
        c->iSwitchToWebSocket != 0 || c->iResponseHeaderSent != 0 ||
        c->iResponseHeaderLength <= 0 || c->dwAnswerLength > static_cast<uint32_t>(BODY_CHUNK)) {
        return false;
    }
    char out[HTTPSRV_RESPONSE_HEADER_SIZE + BODY_CHUNK];
    const int header = c->iResponseHeaderLength;
    std::memcpy(out, c->ResponseHeader, static_cast<size_t>(header));
    const ssize_t got = pread(c->iFile, out + header, c->dwAnswerLength, 0);
    if (got != static_cast<ssize_t>(c->dwAnswerLength)) return false;
    const int n = HTTPSRV_SendRaw(c, out, header + static_cast<int>(got), "send()");
    if (n < 0) {
        HTTPSRV_CloseConnection(c);
        *alive = false;
        return true;
    }
    if (n > 0) c->dblLastActivity = HTTPSRV_Now();
    c->iResponseHeaderSent = std::min(n, header);
    if (c->iResponseHeaderSent < header) return true;  // the write notification goes on
    if (c->iLogResponseHeader != 0) {
        HTTPSRV_Log(128, "Connection #%d sent response header[%d]=\"%s\"", c->iConnectionNumber,
                    c->iResponseHeaderLength, c->ResponseHeader);
    }
    c->iState = HTTP_STATE_SENDING_BODY;
    c->i64FilePosition = n - header;
    c->dwAnswerBytesSent += static_cast<uint32_t>(n - header);
    if (n - header == got) {
        HTTPSRV_CloseConnection(c);
        *alive = false;
    }
    return true;
}

}  // namespace

bool HTTPSRV_SendBody(T_HTTP_CONNECTION* c)
{
    int budget = HTTPSRV_BandwidthLimit > 0 ? HTTPSRV_BandwidthLimit * 1024 / 20 : -1;
    if (budget >= 0 && budget < MIN_BUDGET) budget = MIN_BUDGET;
    bool alive = true;
    if (SendHeaderWithSmallFile(c, budget, &alive)) return alive;

    if (c->iResponseHeaderSent < c->iResponseHeaderLength) {
        const int n = HTTPSRV_SendRaw(c, c->ResponseHeader + c->iResponseHeaderSent,
                                      c->iResponseHeaderLength - c->iResponseHeaderSent, "send()");
        if (n < 0) {
            HTTPSRV_CloseConnection(c);
            return false;
        }
        c->iResponseHeaderSent += n;
        if (n > 0) c->dblLastActivity = HTTPSRV_Now();
        if (c->iResponseHeaderSent < c->iResponseHeaderLength) return true;
        if (c->iLogResponseHeader != 0) {
            HTTPSRV_Log(128, "Connection #%d sent response header[%d]=\"%s\"", c->iConnectionNumber,
                        c->iResponseHeaderLength, c->ResponseHeader);
        }
        if (c->iSwitchToWebSocket == 0) {
            c->iState = HTTP_STATE_SENDING_BODY;
        } else if (c->iState != HTTP_STATE_WEBSOCKET) {
            c->iState = HTTP_STATE_WEBSOCKET;
            const int socket = c->iSocket;
            HTTPSRV_App.OnWebSocketOpened(c);
            return HTTPSRV_FindConnection(socket) == c;
        }
    }
    if (c->iState != HTTP_STATE_SENDING_BODY) return true;

    char chunk[BODY_CHUNK];
    const int64_t sliceStart = PLAT_GetMonotonicNanoseconds();
    for (;;) {
        int size = BODY_CHUNK;
        if (budget >= 0 && budget < size) size = budget;
        if (size <= 0) {
            c->iContinueOnTimer = 1;
            return true;
        }
        int got = 0;
        bool last = false;
        if (c->iRamFile != 0) {
            uint32_t count = 0;
            if (HTTPSRV_RamFileRead(c, chunk, static_cast<uint32_t>(size), &count) == 0) {
                HTTPSRV_Log(259, "Could not read from RAM-'file'");
                HTTPSRV_SendErrorAndClose(c, HTTP_STATUS_SERVER_ERROR);
                return false;
            }
            got = static_cast<int>(count);
            if (got < size) {
                if (c->iStreaming != 0) {
                    c->iContinueOnTimer = 1;
                    if (got == 0) return true;
                } else {
                    last = true;
                }
            }
        } else if (c->iFile >= 0) {
            const ssize_t n = pread(c->iFile, chunk, static_cast<size_t>(size), c->i64FilePosition);
            if (n < 0) {
                HTTPSRV_Log(259, "File-read error: %d", errno);
                HTTPSRV_SendErrorAndClose(c, HTTP_STATUS_SERVER_ERROR);
                return false;
            }
            got = static_cast<int>(n);
            last = got < size;
        } else {
            last = true;
        }
        // HEAD asks for the header alone.
        if (c->iMethod == HTTP_METHOD_HEAD) {
            got = 0;
            last = true;
        }
        int sent = 0;
        if (got > 0) {
            sent = HTTPSRV_SendRaw(c, chunk, got, "send()");
            if (sent < 0) {
                HTTPSRV_CloseConnection(c);
                return false;
            }
            if (sent > 0) c->dblLastActivity = HTTPSRV_Now();
            c->i64FilePosition += sent;
            c->dwAnswerBytesSent += static_cast<uint32_t>(sent);
            if (budget >= 0) budget -= sent;
        }
        if (sent < got) {
            if (c->iRamFile != 0) c->dwRamReadPosition -= static_cast<uint32_t>(got - sent);
            return true;  // the write notification goes on
        }
        if (last) {
            HTTPSRV_CloseConnection(c);
            return false;
        }
        if (c->iRamFile != 0 && c->iStreaming != 0 && c->iContinueOnTimer != 0) return true;
        if (PLAT_GetMonotonicNanoseconds() - sliceStart > SEND_SLICE_NS) return true;
    }
}

// --- Texts ---

const char* HTTPSRV_StatusLine(int index)
{
    return index >= 0 && index < STATUS_COUNT ? Statuses[index].Line : Statuses[HTTP_STATUS_SERVER_ERROR].Line;
}

const char* HTTPSRV_StatusName(int index)
{
    return index >= 0 && index < STATUS_COUNT ? Statuses[index].Name : "unknown status";
}

bool HTTPSRV_IsSuccess(int index)
{
    return index >= 0 && index <= 2;
}

bool HTTPSRV_GetPeerText(const T_HTTP_CONNECTION* c, char* buffer, int size)
{
    if (c == nullptr || buffer == nullptr || size <= 16) return false;
    std::snprintf(buffer, static_cast<size_t>(size), "%s:%u", HTTPSRV_IPToText(c->PeerSocketAddress.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(c->PeerSocketAddress.sin_port)));
    return true;
}

const char* HTTPSRV_IPToText(uint32_t address)
{
    static char text[16];
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

int HTTPSRV_AppendText(char** cursor, const char* end, const char* text)
{
    if (cursor == nullptr || *cursor == nullptr || text == nullptr) return 0;
    char* p = *cursor;
    int n = 0;
    while (*text != '\0' && p < end - 2) {
        *p++ = *text++;
        ++n;
    }
    if (p < end) *p = '\0';
    *cursor = p;
    return n;
}

int HTTPSRV_AppendFormat(char** cursor, const char* end, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return HTTPSRV_AppendText(cursor, end, text);
}

int HTTPSRV_PadToColumn(char** cursor, const char* end, const char* lineStart, int column)
{
    if (cursor == nullptr || *cursor == nullptr) return 0;
    char* p = *cursor;
    int n = 0;
    if (p - lineStart >= column) {
        // Too long: cut so that a blank stands in the column's last place.
        p = const_cast<char*>(lineStart) + column - 1;
        *p++ = ' ';
    } else {
        while (p - lineStart < column && p < end - 2) {
            *p++ = ' ';
            ++n;
        }
    }
    if (p < end) *p = '\0';
    *cursor = p;
    return n;
}

int HTTPSRV_CopyUntil(const char** source, char* destination, int room, char stop)
{
    const char* p = *source;
    int n = 0;
    while (*p != '\0' && *p != stop && *p != '\r' && *p != '\n') {
        if (n + 1 < room) destination[n++] = *p;
        ++p;
    }
    if (room > 0) destination[n] = '\0';
    if (*p == stop && stop != '\0') ++p;
    *source = p;
    return n;
}

int HTTPSRV_MatchChar(const char** cursor, char c)
{
    if (cursor == nullptr || *cursor == nullptr || **cursor != c) return 0;
    ++*cursor;
    return 1;
}

int HTTPSRV_WriteText(int fileHandle, const char* text)
{
    if (fileHandle < 0 || text == nullptr) return 0;
    const size_t length = std::strlen(text);
    const ssize_t n = write(fileHandle, text, length);
    return n == static_cast<ssize_t>(length) ? static_cast<int>(n) : 0;
}
