// The network stream client: URL parsing and schemes, the file types that names, MIME types
// and first bytes imply, a connect with a time-out, the one HTTP request it sends, response
// header handling, receiving with time-outs and a queued sender. Every wait is bounded.
#pragma once

#include <cstdint>

inline constexpr uint32_t INET_CLIENT_START_MARKER = 0x17724538;
inline constexpr uint32_t INET_CLIENT_END_MARKER = 0x98696044;
inline constexpr int INET_RX_BUFFER_SIZE = 1024;
inline constexpr int INET_SEND_QUEUE_SIZE = 524288;

// Result codes.
inline constexpr int INET_ERR_NULL_CLIENT = -2134;
inline constexpr int INET_ERR_SOCKET = -2140;
inline constexpr int INET_ERR_NO_HOST = -2142;
inline constexpr int INET_ERR_RESET = -2143;
inline constexpr int INET_ERR_ABORTED = -2144;
inline constexpr int INET_ERR_HTTPS = -2145;  // no secure transport in this client

// Scheme codes.
inline constexpr int INET_SCHEME_NONE = 0;
inline constexpr int INET_SCHEME_HTTP = 1;
inline constexpr int INET_SCHEME_HTTPS = 2;
inline constexpr int INET_SCHEME_FTP_MAILTO = 3;
inline constexpr int INET_SCHEME_FILE = 5;
inline constexpr int INET_SCHEME_RAWTCP = 6;

// OpenAndRead flag: return once the response header is in.
inline constexpr int INET_OPEN_HEADER_ONLY = 1;
// INET_Receive flag: wait until the buffer is full or the time runs out.
inline constexpr int INET_RECV_WAIT_ALL = 2;
// INET_SendQueued flag: queue only.
inline constexpr int INET_SEND_QUEUE_ONLY = 0x10;

struct T_INET_URL {
    char* Scheme;
    char* Host;
    char* Path;
    char* Other;
    char* Fragment;
    int SchemeCode;
    int32_t Port;
};

struct T_INET_CLIENT;
// (user pointer, client, category, text, value): 0 the request sent, 1 and 9 errors, 2 the
// response header, 8 progress and information.
using T_INET_Callback = void (*)(void* user, T_INET_CLIENT* client, int category,
                                 const char* text, long value);

struct T_INET_CLIENT {
    uint32_t StartMarker;
    int32_t Network;
    int Socket;
    uint8_t RxBuffer[INET_RX_BUFFER_SIZE];
    int32_t RxFill;
    uint8_t SendQueue[INET_SEND_QUEUE_SIZE];
    int32_t SendQueueFill;
    int32_t SendWaitMs;
    int32_t PeakSendWaitMs;
    int32_t WouldBlockSeen;
    int32_t EarlySelectReported;
    int32_t Error;
    int32_t SchemeCode;
    int64_t BytesReceived;
    int64_t BytesSent;
    int32_t State;  // 0 idle, 1 connected, 2 request sent, 3 receiving data
    int32_t HttpStatus;
    int32_t HttpMajor;
    int32_t HttpMinor;
    char ContentType[81];
    T_INET_Callback Callback;
    void* CallbackUser;
    int64_t FirstDataReportedMs;  // 0 until the first data arrived
    int64_t OpenedAtMs;
    uint32_t EndMarker;
};

int INET_InitClient(T_INET_CLIENT* client, T_INET_Callback callback, void* user);
int OpenAndRead(T_INET_CLIENT* client, const char* url, int timeoutMs, int flags, void* buffer,
                int bufferSize);
int INET_Receive(T_INET_CLIENT* client, int timeoutMs, int flags, void* buffer, int size,
                 int* elapsedMs);
int INET_Send(T_INET_CLIENT* client, int timeoutMs, int flags, const void* data, int length);
int INET_SendQueued(T_INET_CLIENT* client, int timeoutMs, int flags, const void* data, int length);
int INET_QueueSend(T_INET_CLIENT* client, const void* data, int length);
int INET_GetQueuedKBytes(const T_INET_CLIENT* client);
void INET_CloseClient(T_INET_CLIENT* client, const char* reason);
int INET_WaitReadable(T_INET_CLIENT* client, int timeMs);
int INET_ParseURL(char* url, T_INET_URL* parts);
int INET_SplitHostAndPort(const char* text, int* protocol, char* host80, int* port);
const char* INET_ProtocolName(int code);
int INET_SniffStreamType(const uint8_t* bytes, int count, int hint);
int INET_FileTypeFromMimeType(const char* contentType, int hint);
const char* INET_MimeTypeName(int type);
const char* INET_GetWinsockErrorText(int code);
int INET_ErrnoToWinsock(int errnoValue);
int INET_ReplaceChar(char* text, int maxLength, char oldChar, char newChar);

