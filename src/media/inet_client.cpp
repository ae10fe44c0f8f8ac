// The network stream client over POSIX sockets: bounded connect, the HTTP/1.0 request, the
// response header, receiving in 10-ms waits and the queued sender.
#include "media/inet_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "media/stream_names.h"
#include "platform/clock.h"

namespace {

// Whole milliseconds of a monotonic clock, fit only for differences between two calls; all
// timeouts here are measured that way.
int64_t NowMs()
{
    return PLAT_GetMonotonicNanoseconds() / 1000000;
}

// Formats into a stack buffer, so longer text is cut to 254 characters and the callback must copy
// what it wants to keep. Without a callback nothing is formatted.
void Log(T_INET_CLIENT* c, int category, long value, const char* format, ...)
{
    if (c == nullptr || c->Callback == nullptr) return;
    char text[255];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    c->Callback(c->CallbackUser, c, category, text, value);
}

// Goes through the Winsock numbering because the text table is keyed by it; an errno without a
// counterpart comes out as the "Other WINSOCK error" text.
const char* ErrnoText(int e)
{
    return INET_GetWinsockErrorText(INET_ErrnoToWinsock(e));
}

// Closes the descriptor only and leaves the receive buffer and the send queue as they are, unlike
// INET_CloseClient. The -1 is what the other functions test to see that no connection is open.
void CloseSocket(T_INET_CLIENT* c)
{
    if (c->Socket >= 0) close(c->Socket);
    c->Socket = -1;
}

// Tells a record set up by INET_InitClient from raw memory, whose Socket field could hold any
// number and must not be closed.
bool MarkersValid(const T_INET_CLIENT* c)
{
    return c->StartMarker == INET_CLIENT_START_MARKER && c->EndMarker == INET_CLIENT_END_MARKER;
}

// Finds the end of the response header in the held bytes; parses and removes it.
void INET_ParseResponseHeader(T_INET_CLIENT* c)
{
    const char* bytes = reinterpret_cast<const char*>(c->RxBuffer);
    int end = -1;
    // The scan starts at the first byte on each call, so an end mark split over two receptions is
    // found once its last byte is there. Both an LF LF and an LF CR LF end the header. For
    // "HTTP/1.0 200 OK" and two CR LF pairs the first LF is at index 16, so end becomes 19.
    for (int i = 0; i + 1 < c->RxFill; ++i) {
        if (bytes[i] == '\n' && bytes[i + 1] == '\n') {
            end = i + 2;
            break;
        }
        if (i + 2 < c->RxFill && bytes[i] == '\n' && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
            end = i + 3;
            break;
        }
    }
    // An incomplete header changes nothing: State stays 2 and the caller goes on receiving behind
    // the held bytes.
    if (end < 0) return;
    std::string header(bytes, static_cast<size_t>(end));
    size_t pos = 0;
    while (pos < header.size()) {
        size_t eol = header.find('\n', pos);
        if (eol == std::string::npos) eol = header.size();
        std::string line = header.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The fields are taken at fixed places: in "HTTP/1.0 200 OK" index 5 is the major digit,
        // index 7 the minor digit and the status starts at index 9. The minimum length of 12 keeps
        // these reads inside the line. Another kind of status line leaves the zeros that
        // OpenAndRead stored.
        if (line.rfind("HTTP/", 0) == 0 && line.size() >= 12) {
            c->HttpMajor = line[5] - '0';
            c->HttpMinor = line[7] - '0';
            c->HttpStatus = std::atoi(line.c_str() + 9);
        } else if (strncasecmp(line.c_str(), "Content-Type:", 13) == 0) {
            size_t v = 13;
            while (v < line.size() && line[v] == ' ') ++v;
            std::snprintf(c->ContentType, sizeof c->ContentType, "%s", line.c_str() + v);
        }
        pos = eol + 1;
    }
    Log(c, 2, end, "%s", header.c_str());
    // What follows the header is already stream data. It moves to the front of the buffer, where
    // INET_Receive picks it up before it reads the socket; the regions may overlap, hence memmove.
    std::memmove(c->RxBuffer, c->RxBuffer + end, static_cast<size_t>(c->RxFill - end));
    c->RxFill -= end;
    // State 3 means that the held and coming bytes are payload. The HTTP status is only stored and
    // does not influence this step.
    c->State = 3;
}

// True only when the whole text went out; a partial send counts as a failure, as does a negative
// error code from INET_Send.
bool SendAll(T_INET_CLIENT* c, const std::string& text)
{
    return INET_Send(c, 2000, 0, text.data(), static_cast<int>(text.size())) ==
           static_cast<int>(text.size());
}

}  // namespace

// EAGAIN has no case of its own, because on Linux it has the same value as EWOULDBLOCK and a
// second label would not compile. Unmapped values are returned unchanged.
int INET_ErrnoToWinsock(int e)
{
    switch (e) {
        case EINTR: return 10004;
        case EBADF: return 10009;
        case EACCES: return 10013;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EMFILE: return 10024;
        case EWOULDBLOCK: return 10035;
        case EINPROGRESS: return 10036;
        case EALREADY: return 10037;
        case ENOTSOCK: return 10038;
        case EMSGSIZE: return 10040;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETDOWN: return 10050;
        case ENETUNREACH: return 10051;
        case ECONNABORTED: return 10053;
        case ECONNRESET: return 10054;
        case ENOBUFS: return 10055;
        case EISCONN: return 10056;
        case ENOTCONN: return 10057;
        case EPIPE:
        case ESHUTDOWN: return 10058;
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case EHOSTDOWN: return 10064;
        case EHOSTUNREACH: return 10065;
        default: return e;
    }
}

const char* INET_GetWinsockErrorText(int code)
{
    struct Entry {
        int code;
        const char* text;
    };
    static const Entry table[] = {
        {10004, "Interrupted function call"}, {10009, "Invalid socket descriptor"},
        {10013, "Permission denied"}, {10014, "Bad address"}, {10022, "Invalid argument"},
        {10024, "Too many open files or sockets"}, {10035, "Call of WINSOCK routine would block"},
        {10036, "Operation now in progress"}, {10037, "Operation already in progress"},
        {10038, "Socket operation on non-socket"}, {10039, "Destination address required"},
        {10040, "Message too long"}, {10041, "Protocol wrong type for socket"},
        {10042, "Bad protocol option"}, {10043, "Socket type not supported"},
        {10044, "Socket not supported"}, {10045, "Operation not supported"},
        {10046, "Protocol family not supported"},
        {10047, "Address family not supported by protocol family"},
        {10048, "Address already in use"}, {10049, "Cannot assign requested address"},
        {10050, "Network is down"}, {10051, "Network is unreachable"},
        {10052, "Network dropped connection on reset"}, {10053, "Software caused connection abort"},
        {10054, "Connection reset by peer"}, {10055, "No buffer space available"},
        {10056, "socket already connected"}, {10057, "Socket is not connected"},
        {10058, "Cannot send after socket shutdown"}, {10059, "too many refs"},
        {10060, "Connection timed out"}, {10061, "Connection refused"}, {10062, "loop detected"},
        {10063, "name too long"}, {10064, "Host is down"}, {10065, "No route to host"},
        {10066, "not empty"}, {10067, "Too many processes"}, {10068, "users"}, {10069, "quot"},
        {10070, "stale"}, {10071, "remote"}, {10091, "Network subsystem is unavailable"},
        {10092, "WINSOCK.DLL version out of range"}, {10093, "WSAStartup not yet performed"},
        {10101, "Graceful shutdown in progress"}, {11001, "Host not found"},
        {11002, "Non-authoritative host not found"}, {11003, "non-recoverable error"},
        {11004, "valid name but no data"},
    };
    for (const Entry& e : table) {
        if (e.code == code) return e.text;
    }
    // One buffer per thread: the returned text holds until the same thread asks for another
    // unlisted code, while listed codes return constant strings.
    static thread_local char other[48];
    std::snprintf(other, sizeof other, "Other WINSOCK error, code %d", code);
    return other;
}

// Must run before the first OpenAndRead. The memset wipes the whole record, so calling it on a
// client with an open socket would lose the descriptor without closing it.
int INET_InitClient(T_INET_CLIENT* client, T_INET_Callback callback, void* user)
{
    if (client == nullptr) return 2134;
    std::memset(static_cast<void*>(client), 0, sizeof *client);
    client->StartMarker = INET_CLIENT_START_MARKER;
    client->EndMarker = INET_CLIENT_END_MARKER;
    // Zero is a valid descriptor, so the cleared field would look like an open socket.
    client->Socket = -1;
    client->Callback = callback;
    client->CallbackUser = user;
    return 0;
}

// Splits the text in place by writing NULs over the delimiters. The pointers in the parts lead
// into the caller's buffer, which must be writable and outlive them. With scheme http and
// "//host:8000/live" behind its colon, Host is "host", Port 8000 and Path "live" without its
// leading slash. Parts that do not occur keep their defaults.
int INET_ParseURL(char* url, T_INET_URL* parts)
{
    *parts = T_INET_URL{};
    if (url == nullptr) return 0;
    // The fragment is cut off first, so that no slash or colon within it is taken for a delimiter
    // later. A blank likewise ends the text.
    if (char* hash = std::strchr(url, '#')) {
        *hash = '\0';
        parts->Fragment = hash + 1;
    }
    if (char* blank = std::strchr(url, ' ')) *blank = '\0';
    char* p = url;
    // A colon ends a scheme only when it comes before any slash, hash or question mark. A leading
    // "URL:" is skipped and the search starts again, so the real scheme behind it is found.
    for (;;) {
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        char* q = p;
        while (*q != '\0' && *q != '/' && *q != '#' && *q != '?' && *q != ':') ++q;
        if (*q != ':') break;
        *q = '\0';
        if (strcasecmp(p, "URL") == 0) {
            p = q + 1;
            continue;
        }
        parts->Scheme = p;
        p = q + 1;
        break;
    }
    if (parts->Scheme != nullptr) {
        const char* s = parts->Scheme;
        if (strcasecmp(s, "http") == 0) parts->SchemeCode = INET_SCHEME_HTTP;
        else if (strcasecmp(s, "https") == 0) parts->SchemeCode = INET_SCHEME_HTTPS;
        else if (strcasecmp(s, "ftp") == 0 || strcasecmp(s, "mailto") == 0) parts->SchemeCode = INET_SCHEME_FTP_MAILTO;
        else if (strcasecmp(s, "file") == 0) parts->SchemeCode = INET_SCHEME_FILE;
        else if (strcasecmp(s, "rawtcp") == 0) parts->SchemeCode = INET_SCHEME_RAWTCP;
    }
    if (p[0] != '/') {
        if (p[0] != '\0') parts->Other = p;
    } else if (p[1] == '/') {
        parts->Host = p + 2;
        // The path is cut off before the port is looked for, so a colon inside the path cannot be
        // mistaken for the port's.
        char* slash = std::strchr(parts->Host, '/');
        if (slash != nullptr) {
            *slash = '\0';
            parts->Path = slash + 1;
        }
        char* colon = std::strchr(parts->Host, ':');
        if (colon != nullptr) {
            *colon = '\0';
            parts->Port = std::atoi(colon + 1);
        }
        if (parts->Host[0] == '\0') parts->Host = nullptr;
    } else {
        parts->Path = p + 1;
    }
    return 0;
}

// Returns 1 when a read is worthwhile, 0 when the time is up or a signal interrupted the wait, and
// INET_ERR_SOCKET when there is no socket or it failed. After a failure of the wait itself the
// client is already closed, its buffers emptied and Error set.
int INET_WaitReadable(T_INET_CLIENT* c, int timeMs)
{
    if (c->Socket < 0) return INET_ERR_SOCKET;
    pollfd pfd{c->Socket, POLLIN | POLLPRI, 0};
    const int64_t start = NowMs();
    const int r = poll(&pfd, 1, std::max(0, timeMs));
    if (r < 0 && errno != EINTR) {
        INET_CloseClient(c, "after 'select()' failed");
        c->Error = 1;
        return INET_ERR_SOCKET;
    }
    // Readable data is checked before the error bits, so bytes that arrived ahead of a failure can
    // still be fetched.
    if (r > 0 && (pfd.revents & POLLIN) != 0) return 1;
    if (r > 0 && (pfd.revents & (POLLERR | POLLNVAL)) != 0) {
        INET_CloseClient(c, "after an 'Exceptional' socket error");
        c->Error = 1;
        return INET_ERR_SOCKET;
    }
    if (r > 0 && (pfd.revents & POLLHUP) != 0) return 1;  // the read tells the end
    const int waited = static_cast<int>(NowMs() - start);
    // Reported once per client, with 20 ms of tolerance: a wait of 100 ms is logged when it ended
    // after 79 ms but not after 80. The 10-ms waits used in this client are too short to trigger
    // it.
    if (r == 0 && waited + 20 < timeMs && !c->EarlySelectReported) {
        c->EarlySelectReported = 1;
        Log(c, 9, 0, "select() should have waited %d ms, but only waited %d ms.", timeMs, waited);
    }
    return 0;
}

// Drives State: 1 once connected, 2 once the GET request is sent, 3 once payload can be read.
// Returns the number of bytes placed in the buffer, which may be 0, or a negative error code.
int OpenAndRead(T_INET_CLIENT* c, const char* url, int timeoutMs, int flags, void* buffer,
                int bufferSize)
{
    if (c == nullptr) return INET_ERR_NULL_CLIENT;
    // A previous connection is dropped before the new address is checked, so a rejected address
    // still leaves the client closed.
    if (MarkersValid(c) && c->Socket >= 0) INET_CloseClient(c, "before re-opening");
    // The length limit matches the local copy, so the address is never cut. The copy is needed
    // because INET_ParseURL writes into its text, while url is still logged unchanged at the end.
    if (url == nullptr || url[0] == '\0' || std::strlen(url) >= 512) return -1;
    const int64_t started = NowMs();
    char copy[512];
    std::snprintf(copy, sizeof copy, "%s", url);
    T_INET_URL parts;
    INET_ParseURL(copy, &parts);
    if (parts.Host == nullptr) return INET_ERR_NO_HOST;
    c->SchemeCode = parts.SchemeCode;
    c->State = 0;
    // Counters, header results and leftover bytes belong to one connection. A nonzero RxFill from
    // an earlier one would be taken for the start of this response.
    c->RxFill = 0;
    c->BytesReceived = c->BytesSent = 0;
    c->FirstDataReportedMs = 0;
    c->HttpStatus = c->HttpMajor = c->HttpMinor = 0;
    c->ContentType[0] = '\0';
    c->OpenedAtMs = started;
    if (!INET_IsURL(url)) {
        c->Network = 0;
        c->Error = 0;
        Log(c, 8, 0, "OpenAndRead(\"%s\") successful", url);
        return 0;
    }
    // TLS bytes read as audio would be noise: there is no secure transport here.
    if (parts.SchemeCode == INET_SCHEME_HTTPS) {
        Log(c, 1, 0, "https streams are not supported, use http://");
        c->Error = 1;
        return INET_ERR_HTTPS;
    }
    c->Network = 1;
    // Port 80 is the default for every scheme that gets here, rawtcp included.
    const int port = parts.Port > 0 ? parts.Port : 80;
    addrinfo hints{};
    // Only IPv4 addresses are requested, and only the first one found is tried.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    if (getaddrinfo(parts.Host, service, &hints, &found) != 0 || found == nullptr) {
        Log(c, 1, 0, "gethostbyname(%s) failed", parts.Host);
        c->Error = 1;
        return INET_ERR_SOCKET;
    }
    c->Socket = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c->Socket < 0) {
        freeaddrinfo(found);
        Log(c, 1, 0, "Failed to create socket");
        c->Error = 1;
        return INET_ERR_SOCKET;
    }
    Log(c, 8, 0, "Trying to connect host %s", parts.Host);
    // The socket becomes non-blocking before connect, so that the poll below can limit the
    // connection time. The later receive and send loops also depend on calls that return at once.
    if (fcntl(c->Socket, F_SETFL, fcntl(c->Socket, F_GETFL) | O_NONBLOCK) != 0) {
        Log(c, 1, 0, "Failed to make socket non-blocking : %s", ErrnoText(errno));
        freeaddrinfo(found);
        CloseSocket(c);
        c->Error = 1;
        return INET_ERR_SOCKET;
    }
    const int r = connect(c->Socket, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    if (r != 0 && errno != EINPROGRESS) {
        Log(c, 1, 0, "Non-blocking connect() failed immediately : %s", ErrnoText(errno));
        CloseSocket(c);
        c->Error = 1;
        return INET_ERR_SOCKET;
    }
    if (r != 0) {
        pollfd pfd{c->Socket, POLLOUT, 0};
        // The connection time is rounded up to full seconds: 1500 ms becomes 2 s, while 0 stays 0
        // and does not wait at all.
        const int seconds = (timeoutMs + 999) / 1000;
        const int ready = poll(&pfd, 1, seconds * 1000);
        int soError = 0;
        socklen_t len = sizeof soError;
        // A socket also becomes writable when its connection attempt fails, so only SO_ERROR tells
        // the two outcomes apart.
        getsockopt(c->Socket, SOL_SOCKET, SO_ERROR, &soError, &len);
        const char* failure = nullptr;
        // Declared outside the branches because failure may point to it until the message has been
        // logged.
        char text[200];
        if (ready == 0) {
            failure = "Non-blocking connect() timed out";
        } else if (soError != 0 || (pfd.revents & (POLLERR | POLLHUP)) != 0) {
            std::snprintf(text, sizeof text, "Failed to connect %s : %s", parts.Host,
                          ErrnoText(soError != 0 ? soError : ECONNREFUSED));
            failure = text;
        } else if ((pfd.revents & POLLOUT) == 0) {
            failure = "Freshly connected socket not ready to 'write' - closing.";
        }
        if (failure != nullptr) {
            Log(c, 1, 0, "%s", failure);
            CloseSocket(c);
            c->Error = 1;
            return INET_ERR_SOCKET;
        }
    }
    Log(c, 8, 0, "Connected to %s within %d ms .", parts.Host, static_cast<int>(NowMs() - started));
    c->State = 1;
    c->Error = 0;
    if (parts.SchemeCode == INET_SCHEME_HTTP) {
        std::string request = "GET ";
        // INET_ParseURL removed the slash in front of the path, so it is put back here: Path
        // "live" gives "GET /live", and no path gives "GET /".
        if (parts.Path == nullptr || parts.Path[0] != '/') request += '/';
        if (parts.Path != nullptr) request += parts.Path;
        request += " HTTP/1.0\r\n\r\n";
        if (SendAll(c, request)) {
            // If the request could not be sent, State stays 1 and the wait for a header below is
            // skipped.
            c->State = 2;
            Log(c, 0, 1, "%s", request.c_str());
        } else {
            Log(c, 1, 0, "Failed to send GET-request");
        }
    } else if (parts.SchemeCode == INET_SCHEME_RAWTCP) {
        // A raw TCP stream has no header, so its first byte is already payload.
        c->State = 3;
    }
    int placed = 0;
    // The response is awaited only when the caller wants data or just the header; otherwise the
    // call returns right after the request. The time limit is at least 10 ms and counts from the
    // start of the call, so the connection time is included.
    if (buffer != nullptr || (flags & INET_OPEN_HEADER_ONLY) != 0) {
        const int timeout = std::max(10, timeoutMs);
        Log(c, 8, 0, "Waiting for reception of first data");
        while (c->State == 2 && c->Socket >= 0) {
            const ssize_t n = recv(c->Socket, c->RxBuffer + c->RxFill,
                                   static_cast<size_t>(INET_RX_BUFFER_SIZE - 1 - c->RxFill), 0);
            if (n > 0) {
                c->RxFill += static_cast<int>(n);
                c->BytesReceived += n;
                Log(c, 8, 0, "Receiving response.. %d bytes", static_cast<int>(n));
                INET_ParseResponseHeader(c);
                if (c->State != 2) break;
                // A full buffer without a header end must stop the loop: the next recv would ask
                // for 0 bytes, and its result of 0 would look like a hang-up by the peer.
                if (c->RxFill >= INET_RX_BUFFER_SIZE - 1) {
                    Log(c, 1, 0, "Response header too long");
                    CloseSocket(c);
                    c->Error = 1;
                    break;
                }
            } else if (n == 0) {
                CloseSocket(c);
                break;
            } else if (errno != EWOULDBLOCK && errno != EAGAIN) {
                Log(c, 1, 0, "Error from recv: %s", ErrnoText(errno));
                break;
            } else if (timeoutMs == 0) {
                break;  // a header that comes in parts is waited for until the time is up
            } else if (INET_WaitReadable(c, 10) < 0) {
                break;
            }
            if (NowMs() - started > timeout) {
                Log(c, 1, 0, "Timed out (%d ms) waiting for response", timeout);
                break;
            }
        }
        if (c->State == 3 && (flags & INET_OPEN_HEADER_ONLY) == 0 && buffer != nullptr) {
            // Gets the full timeout anew, and without INET_RECV_WAIT_ALL it returns as soon as
            // some data is there. Negative results count as no data. With INET_OPEN_HEADER_ONLY
            // this step is skipped, and payload that came with the header stays held for the next
            // INET_Receive.
            placed = std::max(0, INET_Receive(c, timeout, 0, buffer, bufferSize, nullptr));
        }
    }
    if (buffer == nullptr) {
        Log(c, 8, 0, "OpenAndRead(\"%s\") successful", url);
    } else {
        Log(c, 8, 0, "OpenAndRead(\"%s\") returns %d bytes, wanted: %d, %d ms .", url, placed, bufferSize,
            static_cast<int>(NowMs() - started));
    }
    // Data that came before the peer hung up is the caller's all the same.
    if (c->Socket < 0 && placed == 0) return INET_ERR_SOCKET;
    return placed;
}

// Returns the bytes placed, or 0 when none came in time. An error or hang-up during the call still
// yields the bytes gathered so far and sets Error; once the socket is closed, further calls return
// INET_ERR_SOCKET.
int INET_Receive(T_INET_CLIENT* c, int timeoutMs, int flags, void* buffer, int size, int* elapsedMs)
{
    if (c == nullptr || c->Socket < 0) return INET_ERR_SOCKET;
    const int64_t start = NowMs();
    auto* out = static_cast<uint8_t*>(buffer);
    int got = 0;
    // Payload that arrived together with the header comes first, or the stream would be out of
    // order. With 300 bytes held and a size of 100, the first 100 are handed out, the other 200
    // move to the front and the socket is not read.
    if (c->Network != 0 && c->State >= 3 && c->RxFill > 0) {
        const int n = std::min(size, c->RxFill);
        std::memcpy(out, c->RxBuffer, static_cast<size_t>(n));
        std::memmove(c->RxBuffer, c->RxBuffer + n, static_cast<size_t>(c->RxFill - n));
        c->RxFill -= n;
        got = n;
        // A zero goes behind the held bytes when there is room; it is not counted and later data
        // overwrites it.
        if (got < size) out[got] = 0;
    }
    while (got < size && c->Socket >= 0) {
        const ssize_t n = recv(c->Socket, out + got, static_cast<size_t>(size - got), 0);
        if (n > 0) {
            got += static_cast<int>(n);
            c->BytesReceived += n;
            continue;
        }
        if (n < 0 && errno != EWOULDBLOCK && errno != EAGAIN && errno != EINTR) {
            Log(c, 9, INET_ErrnoToWinsock(errno), "Error from recv: %s", ErrnoText(errno));
            c->Error = 1;
            break;
        }
        if (n == 0) {
            // The peer closed the connection: nothing more will come.
            c->Error = 1;
            CloseSocket(c);
            break;
        }
        // Reached when nothing is pending at the moment. Without INET_RECV_WAIT_ALL any data ends
        // the call; with it the loop goes on until the size or the time limit is reached. A
        // timeout of 0 makes one pass over what is available.
        if ((got > 0 && (flags & INET_RECV_WAIT_ALL) == 0) || timeoutMs <= 0) break;
        const int left = timeoutMs - static_cast<int>(NowMs() - start);
        if (left <= 0) break;
        // Waits in slices of at most 10 ms. An expired slice returns 0 and just leads to the next
        // recv, while a negative result means that the client has been closed.
        if (INET_WaitReadable(c, std::min(10, left)) < 0) break;
    }
    // Zero marks that no data has been reported yet on this connection; OpenAndRead sets it back.
    if (got > 0 && c->FirstDataReportedMs == 0) {
        c->FirstDataReportedMs = NowMs();
        Log(c, 8, 0, "Received first %d bytes after %d ms .", got,
            static_cast<int>(c->FirstDataReportedMs - c->OpenedAtMs));
    }
    if (elapsedMs != nullptr) {
        // A positive value is a running total: 30 with 12 ms spent becomes 42. Zero or a negative
        // value is replaced, so the caller must set the variable before the first call.
        const int spent = static_cast<int>(NowMs() - start);
        *elapsedMs = *elapsedMs > 0 ? *elapsedMs + spent : spent;
    }
    return got;
}

// Returns how many bytes the socket took, which can be fewer than length, so the caller must keep
// the rest. A negative result means that the client is closed and its queue discarded.
int INET_Send(T_INET_CLIENT* c, int timeoutMs, int, const void* data, int length)
{
    if (c == nullptr || c->Socket < 0) return INET_ERR_SOCKET;
    if (c->Network == 0 || (c->SchemeCode != INET_SCHEME_HTTP && c->SchemeCode != INET_SCHEME_RAWTCP)) {
        return 0;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    int sent = 0;
    int waited = 0;
    // At most 20 attempts with 20-ms pauses, so a call sleeps for about 400 ms at the longest,
    // even with a larger timeout.
    for (int attempt = 0; attempt < 20 && sent < length; ++attempt) {
        // MSG_NOSIGNAL turns a write to a connection closed by the peer into EPIPE; without it
        // SIGPIPE would by default end the process.
        const ssize_t n = send(c->Socket, p + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<int>(n);
            c->BytesSent += n;
        } else if (errno == EWOULDBLOCK || errno == EAGAIN) {
            c->WouldBlockSeen = 1;
            if (timeoutMs <= 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            waited += 20;
        } else {
            // Saved at once, because the log callback and close may change errno.
            const int e = errno;
            int result = INET_ERR_ABORTED;
            if (e == ECONNABORTED) {
                Log(c, 1, 10053, "Error in send: Connection aborted.");
                INET_CloseClient(c, "after 'WSAECONNABORTED'");
            } else if (e == ECONNRESET || e == EPIPE) {
                Log(c, 1, 10054, "Error in send: Connection reset (by remote host). Closing socket.");
                INET_CloseClient(c, "after 'WSAECONNRESET'");
                result = INET_ERR_RESET;
            } else {
                Log(c, 1, INET_ErrnoToWinsock(e), "Error from send: %s . Closing socket.", ErrnoText(e));
                INET_CloseClient(c, "after some error");
            }
            c->Error = 1;
            return result;
        }
        if (waited >= timeoutMs) break;
    }
    // Keeps a slowly fading measure of congestion: a call that had to wait stores its waiting
    // time, each call without a wait lowers it by 1, so 40 becomes 39. The peak never falls here.
    c->SendWaitMs = waited > 0 ? waited : std::max(0, c->SendWaitMs - 1);
    c->PeakSendWaitMs = std::max(c->PeakSendWaitMs, c->SendWaitMs);
    return sent;
}

// Takes all of the data or nothing, so a block is never queued in part. The queue holds at most
// INET_SEND_QUEUE_SIZE - 1 bytes.
int INET_QueueSend(T_INET_CLIENT* c, const void* data, int length)
{
    if (length < 0 || c->SendQueueFill + length > INET_SEND_QUEUE_SIZE - 1) return 0;
    std::memcpy(c->SendQueue + c->SendQueueFill, data, static_cast<size_t>(length));
    c->SendQueueFill += length;
    return 1;
}

// Appends the data to the queue and then sends from its front, so the order of the bytes is kept.
// The result tells how much of the new data was accepted, not how much was sent: length, 0 when
// there was no room, or a negative send error.
int INET_SendQueued(T_INET_CLIENT* c, int timeoutMs, int flags, const void* data, int length)
{
    if (c == nullptr || c->Socket < 0) return INET_ERR_SOCKET;
    int result = 0;
    bool queued = false;
    if (length > 0 && INET_QueueSend(c, data, length)) {
        queued = true;
        result = length;
    }
    if ((flags & INET_SEND_QUEUE_ONLY) != 0) return result;
    if (c->SendQueueFill > 0) {
        const int sent = INET_Send(c, timeoutMs, flags, c->SendQueue, c->SendQueueFill);
        if (sent < 0) return sent;
        // The unsent rest moves to the front: 1000 bytes queued and 600 sent leave 400 for the
        // next call.
        std::memmove(c->SendQueue, c->SendQueue + sent, static_cast<size_t>(c->SendQueueFill - sent));
        c->SendQueueFill -= sent;
    }
    // Data that did not fit at first gets a second chance now that sending may have made room. It
    // then waits in the queue for a later call.
    if (!queued && length > 0 && INET_QueueSend(c, data, length)) result = length;
    return result;
}

// Rounds up, so that a single waiting byte already shows as 1: 1024 bytes give 1 and 1025 give 2.
int INET_GetQueuedKBytes(const T_INET_CLIENT* c)
{
    return c != nullptr ? (c->SendQueueFill + 1023) / 1024 : 0;
}

// Also discards unsent and unread bytes, so payload still wanted must be fetched before this call.
// State and Error are left alone; callers that close because of a failure set Error themselves. On
// a closed client it only empties the buffers.
void INET_CloseClient(T_INET_CLIENT* c, const char* reason)
{
    if (c == nullptr) return;
    if (c->Socket >= 0) {
        Log(c, 8, 0, "Closing socket connection %.200s", reason != nullptr ? reason : "");
        CloseSocket(c);
    }
    c->SendQueueFill = 0;
    c->RxFill = 0;
}

// The prefix is removed before the colon is searched, since it contains one itself. "host:8000"
// without a prefix gives protocol 0, "host" and 8000. host80 must hold 80 bytes: at most 79
// characters and the NUL. Null output pointers are skipped, and the result is always 1.
int INET_SplitHostAndPort(const char* text, int* protocol, char* host80, int* port)
{
    int code = 0;
    if (strncasecmp(text, "http://", 7) == 0) {
        code = 1;
        text += 7;
    } else if (strncasecmp(text, "tcp://", 6) == 0 || strncasecmp(text, "raw://", 6) == 0) {
        code = 6;
        text += 6;
    } else if (strncasecmp(text, "udp://", 6) == 0) {
        code = 7;
        text += 6;
    }
    if (protocol != nullptr) *protocol = code;
    int n = 0;
    while (text[n] != '\0' && text[n] != ':' && n < 79) ++n;
    if (host80 != nullptr) {
        std::memcpy(host80, text, static_cast<size_t>(n));
        host80[n] = '\0';
    }
    const char* colon = std::strchr(text, ':');
    // A colon without a digit right behind it counts as no port and gives -1.
    if (port != nullptr) *port = colon != nullptr && std::isdigit(static_cast<unsigned char>(colon[1])) ? std::atoi(colon + 1) : -1;
    return 1;
}

// Uses the protocol codes that INET_SplitHostAndPort stores, where 0 stands for no recognised
// prefix.
const char* INET_ProtocolName(int code)
{
    switch (code) {
        case 0: return "OFF";
        case 1: return "HTTP";
        case 2: return "HTTPS";
        case 6: return "TCP";
        case 7: return "UDP";
        default: return "???";
    }
}

// Judges the first bytes of the payload and falls back on the hint when no pattern matches or
// fewer than 8 bytes are there. The results are the type codes that INET_MimeTypeName turns into
// text.
int INET_SniffStreamType(const uint8_t* b, int count, int hint)
{
    if (b == nullptr || count <= 7) return hint;
    if (std::memcmp(b, "OggS", 4) == 0) return 3;
    if (b[0] == 0xD3 && b[1] == 0x6C) return 8;
    if (b[0] == 0x00 && b[1] == 0x80 && b[2] == 0x00 && b[3] == 0x80) return 7;
    return hint;
}

// Compares beginnings only, without regard to case, so parameters behind the type do not matter:
// "audio/ogg; codecs=opus" gives 3. Unknown types and a null text return the hint.
int INET_FileTypeFromMimeType(const char* t, int hint)
{
    if (t == nullptr) return hint;
    while (*t == ' ') ++t;
    if (strncasecmp(t, "audio/x-mpegurl", 15) == 0) return 10;
    if (strncasecmp(t, "audio/mpeg", 10) == 0) return 9;
    if (strncasecmp(t, "application/ogg", 15) == 0 || strncasecmp(t, "audio/ogg", 9) == 0) return 3;
    if (strncasecmp(t, "audio/vlfrx", 11) == 0) return 8;
    return hint;
}

const char* INET_MimeTypeName(int type)
{
    switch (type) {
        case 3: return "audio/ogg";
        case 7: return "audio/uncompressed";
        case 8: return "audio/vlfrx";
        case 9: return "audio/mpeg";
        case 10: return "audio/x-mpegurl";
        default: break;
    }
    // The text of an unknown type lives in one buffer per thread and is overwritten by that
    // thread's next unknown type.
    static thread_local char text[32];
    std::snprintf(text, sizeof text, "unknown(%d)", type);
    return text;
}

// Stops at the NUL or after maxLength characters, so an unterminated field can be passed with its
// size. Returns the number of replacements: commas in "a,b,c" give 2, a null text gives 0.
int INET_ReplaceChar(char* text, int maxLength, char oldChar, char newChar)
{
    int n = 0;
    for (int i = 0; text != nullptr && i < maxLength && text[i] != '\0'; ++i) {
        if (text[i] == oldChar) {
            text[i] = newChar;
            ++n;
        }
    }
    return n;
}
