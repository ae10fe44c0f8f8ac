// The socket module: start-up state, own name and addresses, and the table of error texts.
#include "util/socket_module.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "util/error_history.h"

namespace {

const void* OwnerWindow = nullptr;
bool Initialised = false;
int LastError = 0;

struct T_ErrorText {
    int Code;
    const char* Text;
};

constexpr T_ErrorText ErrorTexts[] = {
    {0, "no error"},
    {10004, "Interrupted function call"},
    {10009, "Invalid socket descriptor"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files or sockets"},
    {10035, "Call of WINSOCK routine would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Socket type not supported"},
    {10044, "Socket not supported"},
    {10045, "Operation not supported"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Cannot assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "socket already connected"},
    {10057, "Socket is not connected"},
    {10058, "Cannot send after socket shutdown"},
    {10059, "too many refs"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "loop detected"},
    {10063, "name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "not empty"},
    {10067, "Too many processes"},
    {10068, "users"},
    {10069, "quot"},
    {10070, "stale"},
    {10071, "remote"},
    {10091, "Network subsystem is unavailable"},
    {10092, "WINSOCK.DLL version out of range"},
    {10093, "WSAStartup not yet performed"},
    {10101, "Graceful shutdown in progress"},
    {11001, "Host not found"},
    {11002, "Non-authoritative host not found"},
    {11003, "non-recoverable error"},
    {11004, "valid name but no data"},
};

struct T_ErrnoCode {
    int Errno;
    int Code;
};

constexpr T_ErrnoCode ErrnoCodes[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},       {EPERM, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},          {EMFILE, 10024},       {ENFILE, 10024},
    {EWOULDBLOCK, 10035},  {EINPROGRESS, 10036},     {EALREADY, 10037},     {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045}, {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},       {ECONNABORTED, 10053}, {ECONNRESET, 10054},
    {EPIPE, 10054},        {ENOBUFS, 10055},         {ENOMEM, 10055},       {EISCONN, 10056},
    {ENOTCONN, 10057},     {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {ELOOP, 10062},           {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},       {EUSERS, 10068},       {EDQUOT, 10069},
    {ESTALE, 10070},       {EREMOTE, 10071},
};

int ResolverErrorToCode(int error)
{
    switch (error) {
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
#ifdef EAI_NODATA
    case EAI_NODATA: return 11004;
#endif
    case EAI_MEMORY: return 10055;
    case EAI_SYSTEM: return WSOCK_ErrnoToCode(errno);
    default: return 11003;
    }
}

}  // namespace

bool WSOCK_Init(const void* ownerWindow)
{
    OwnerWindow = ownerWindow;
    if (Initialised) return true;
    // A peer that closes while we send must give an error code, not end the program; sends
    // also pass MSG_NOSIGNAL, this covers every other writer of a socket.
    std::signal(SIGPIPE, SIG_IGN);
    Initialised = true;
    return true;
}

void WSOCK_Exit()
{
    Initialised = false;
}

bool WSOCK_IsInitialised()
{
    return Initialised;
}

bool WSOCK_GetOwnHostName(char* buffer, int size)
{
    if (buffer == nullptr || size <= 0) return false;
    if (gethostname(buffer, static_cast<size_t>(size)) != 0) {
        LastError = WSOCK_ErrnoToCode(errno);
        buffer[0] = '\0';
        return false;
    }
    buffer[size - 1] = '\0';
    return true;
}

bool GetOwnIPaddress(int index, char* dest)
{
    if (dest == nullptr) return false;
    dest[0] = '\0';
    if (index < 0 || index >= 10) return false;
    char hostName[81];
    if (!WSOCK_GetOwnHostName(hostName, sizeof hostName)) {
        WSOCK_AppReportError("GetOwnIPaddress failed", LastError);
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int error = getaddrinfo(hostName, nullptr, &hints, &list);
    if (error != 0) {
        LastError = ResolverErrorToCode(error);
        WSOCK_AppReportError("GetOwnIPaddress failed", LastError);
        return false;
    }
    int n = 0;
    bool found = false;
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
        if (n++ == index) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            found = inet_ntop(AF_INET, &in->sin_addr, dest, 16) != nullptr;
            break;
        }
    }
    freeaddrinfo(list);
    if (!found) dest[0] = '\0';
    return found;
}

const char* WSOCK_ErrorCodeToString(int code)
{
    for (const T_ErrorText& entry : ErrorTexts) {
        if (entry.Code == code) return entry.Text;
    }
    // One buffer per thread, so that the sound thread and a device thread formatting unknown
    // codes at once never see each other's number.
    thread_local char text[48];
    std::snprintf(text, sizeof text, "Other WINSOCK error, code %d", code);
    return text;
}

int WSOCK_ErrnoToCode(int errnoValue)
{
    if (errnoValue == 0) return 0;
    for (const T_ErrnoCode& entry : ErrnoCodes) {
        if (entry.Errno == errnoValue) return entry.Code;
    }
    return 10000 + errnoValue;
}

int WSOCK_GetLastError()
{
    return LastError;
}

void WSOCK_AppReportError(const char* message, int code)
{
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Winsock: %s (%s)", message,
                            WSOCK_ErrorCodeToString(code));
}

int WSOCK_Verbose = 0;
