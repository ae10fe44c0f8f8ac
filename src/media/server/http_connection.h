// The records the built-in HTTP server shares between its parts: one T_HTTP_CONNECTION per
// accepted TCP connection, the server's start parameters, the multipart parser's state, the
// status indices that request handlers return and the limits of the fixed areas.
#pragma once

#include <cstdint>
#include <netinet/in.h>

constexpr int HTTPSRV_MAX_CONNECTIONS = 20;
constexpr int HTTPSRV_REQUEST_HEADER_SIZE = 2048;
constexpr int HTTPSRV_RESPONSE_HEADER_SIZE = 1024;
constexpr int HTTPSRV_WS_AREA_SIZE = 2048;
constexpr int HTTPSRV_WS_MAX_PAYLOAD = 2040;
constexpr int HTTPSRV_QUERY_AREA_SIZE = 253;
constexpr int HTTPSRV_MAX_UPLOAD_FILES = 20;
constexpr double HTTPSRV_IDLE_TIMEOUT_S = 60.0;
// The last slots, kept for addresses that hold no connection yet.
constexpr int HTTPSRV_RESERVED_CONNECTIONS = 4;
// A client that takes none of the bytes waiting for it this long loses its connection.
constexpr double HTTPSRV_SEND_TIMEOUT_S = 10.0;
// A connection that has sent nothing but blank lines this long after accept is closed.
constexpr double HTTPSRV_EMPTY_REQUEST_TIMEOUT_S = 10.0;
constexpr int HTTPSRV_WINDOW_MESSAGE = 1149;

// Socket events, as the notifications carry them in their low 16 bits.
constexpr int HTTPSRV_EVENT_READ = 1;
constexpr int HTTPSRV_EVENT_WRITE = 2;
constexpr int HTTPSRV_EVENT_ACCEPT = 8;
constexpr int HTTPSRV_EVENT_CLOSE = 32;

// Method codes.
constexpr int HTTP_METHOD_GET = 0;
constexpr int HTTP_METHOD_POST = 1;
constexpr int HTTP_METHOD_PUT = 2;
constexpr int HTTP_METHOD_DELETE = 4;
constexpr int HTTP_METHOD_OPTIONS = 5;
constexpr int HTTP_METHOD_HEAD = 6;
constexpr int HTTP_METHOD_UNKNOWN = -1;

// Status indices of the answers (the status line texts are HTTPSRV_StatusLine's).
constexpr int HTTP_STATUS_OK = 0;
constexpr int HTTP_STATUS_BAD_REQUEST = 7;
constexpr int HTTP_STATUS_UNAUTHORIZED = 8;
constexpr int HTTP_STATUS_NOT_FOUND = 10;
constexpr int HTTP_STATUS_SERVER_ERROR = 11;
constexpr int HTTP_STATUS_NOT_IMPLEMENTED = 12;
constexpr int HTTP_STATUS_UNAVAILABLE = 14;
constexpr int HTTP_STATUS_TIMEOUT = 15;
constexpr int HTTP_STATUS_SWITCHING_PROTOCOLS = 16;
constexpr int HTTP_STATUS_INSUFFICIENT_STORAGE = 17;
constexpr int HTTP_STATUS_BLACKLIST = 20;
constexpr int HTTP_STATUS_NOT_MY_BUSINESS = 21;
constexpr int HTTP_STATUS_LENGTH_REQUIRED = 22;
constexpr int HTTP_STATUS_URI_TOO_LONG = 23;
constexpr int HTTP_STATUS_VERSION_NOT_SUPPORTED = 24;
constexpr int HTTP_STATUS_UPGRADE_REQUIRED = 25;
constexpr int HTTP_STATUS_HEADER_TOO_LARGE = 26;

// Connection states.
constexpr int HTTP_STATE_RECEIVING_HEADER = 0;
constexpr int HTTP_STATE_REQUEST_COMPLETE = 2;
constexpr int HTTP_STATE_MULTIPART = 3;
constexpr int HTTP_STATE_SENDING_BODY = 6;
constexpr int HTTP_STATE_WEBSOCKET = 9;

// Connection option bits and Upgrade protocol bits.
constexpr uint32_t HTTP_CONN_KEEP_ALIVE = 1;
constexpr uint32_t HTTP_CONN_CLOSE = 2;
constexpr uint32_t HTTP_CONN_UPGRADE = 4;
constexpr uint32_t HTTP_UPGRADE_WEBSOCKET = 1;

// Content type bits and file kinds.
constexpr int32_t HTTP_CONTENT_MULTIPART_FORM_DATA = 0x10000;
constexpr int32_t HTTP_CONTENT_MULTIPART = 0x20000;
constexpr uint32_t HTTP_ACCEPT_ALL = 0xFFFFFF;
constexpr int32_t HTTP_KIND_HTML = 1;
constexpr int32_t HTTP_KIND_TEXT = 2;
constexpr int32_t HTTP_KIND_CSS = 4;
constexpr int32_t HTTP_KIND_WRX = 8;
constexpr int32_t HTTP_KIND_JPEG = 16;
constexpr int32_t HTTP_KIND_OGG = 32;
constexpr int32_t HTTP_KIND_JS = 64;
constexpr int32_t HTTP_KIND_JSON = 128;

// Option bits of the server (the [HTTP_SERVER] Options setting) that the core reads.
constexpr int32_t HTTPSRV_OPT_TIMESTAMPS = 0x40;
constexpr int32_t HTTPSRV_OPT_VERBOSE = 0x80;
constexpr int32_t HTTPSRV_OPT_SHOW_REQUESTS = 0x100;
constexpr int32_t HTTPSRV_OPT_SHOW_CONNECTIONS = 0x200;
constexpr int32_t HTTPSRV_OPT_SHOW_OWRX = 0x800;
constexpr int32_t HTTPSRV_OPT_REMOTE_CONTROL = 0x1000;
constexpr int32_t HTTPSRV_OPT_INTERPRETER_CALLS = 0x2000;

struct T_HTTP_SERVER_PARAMS {
    const void* WindowHandle;
    int32_t MessageNumber;
    uint16_t Port;
    char sz255RootDir[256];
};

// State of the multipart body parser.
struct T_HTTP_MULTIPART {
    int32_t iState;  // 1 request header lines, 2 part data, 3 part header lines, 0 error
    char Window[1024];
    int32_t iWindowFill;
    char szBoundary[4 + 80];  // CR LF "--" and at most 79 characters of the boundary value
    int32_t iBoundaryLength;
    int32_t iRequestContentType;
    int32_t iPartContentType;
    int32_t iPartDisposition;
    int32_t iContentLength;
    int32_t iByteCount;
};

struct T_HTTP_CONNECTION;
using T_HTTP_REFILL_CALLBACK = bool (*)(T_HTTP_CONNECTION* connection);

struct T_HTTP_CONNECTION {
    char sz511UrlPath[512];
    char QueryArea[HTTPSRV_QUERY_AREA_SIZE + 3];
    int32_t iQueryParamCount;
    char sz511FilePath[512];
    int32_t iMethod;
    uint32_t dwAcceptedTypes;
    int32_t iContentKind;
    const char* pBody;
    int32_t iContentLength;
    uint32_t dwAnswerLength;
    int32_t iState;
    char sz7HttpVersion[8];
    uint32_t dwConnectionOptions;
    uint32_t dwUpgradeProtocols;
    int32_t iMobileClient;
    int32_t iRequestHeaderLength;
    char RequestHeader[HTTPSRV_REQUEST_HEADER_SIZE + 1];
    int32_t iResponseHeaderLength;
    int32_t iResponseHeaderSent;
    char ResponseHeader[HTTPSRV_RESPONSE_HEADER_SIZE + 1];
    int32_t iResponseHeaderEnd;
    int32_t iLogResponseHeader;
    uint32_t dwPeerAddress;  // network byte order: first octet in the lowest byte
    char UploadFileNames[HTTPSRV_MAX_UPLOAD_FILES][512];
    int32_t iUploadFileCount;
    int32_t iUploadFileOpen;
    int32_t iUploadBodyEnded;
    int32_t iImageSlot;
    uint8_t WsRxArea[HTTPSRV_WS_AREA_SIZE + 1];  // one spare byte for the NUL behind a payload
    int32_t iWsRxFill;
    uint8_t WsTxArea[HTTPSRV_WS_AREA_SIZE];
    int32_t iWsTxFill;
    int32_t iPongPending;
    int32_t iWsClosing;  // a close frame was queued; the connection ends once it is sent
    int32_t iWsMessageOpcode;  // 1 text, 2 binary: a fragmented message is under way; 0 between messages
    uint32_t dwWsUtf8State;    // the UTF-8 check of a text message: a character begun in one fragment
    // The answer is the 101 of a valid opening handshake: once it is sent, the connection is
    // a WebSocket. Nothing else switches it.
    int32_t iSwitchToWebSocket;
    // The connection ends as a refused request: the close shuts the sending side and lets the
    // socket read the client's rest a moment before it closes.
    int32_t iLingerOnClose;
    double dblAcceptTime;
    double dblLastActivity;
    double dblTimeNow;
    double dblSendStalledSince;  // when a send last left bytes behind, 0 while all went out
    int32_t iSendQueueBytes;     // the socket's send queue when the stall was last looked at
    T_HTTP_MULTIPART Multipart;
    // The RAM file (an answer produced in memory).
    int32_t iRamFile;
    int32_t iStreaming;
    uint8_t* pRamData;
    uint32_t dwRamAllocated;
    uint32_t dwRamContentLength;
    uint32_t dwRamReadPosition;
    T_HTTP_REFILL_CALLBACK pRefill;
    uint32_t dwStreamPosition;
    T_HTTP_CONNECTION* pSelf;
    int iSocket;
    int32_t iConnectionNumber;
    sockaddr_in PeerSocketAddress;
    int32_t iNotifyOnClose;
    int32_t iContinueOnTimer;
    int32_t iReleaseOnClose;
    int32_t iWebReceiverClient;
    // A web receiver socket must say hello by this time (Unix seconds); 0 once it has, and for
    // every other connection.
    double dblHelloDue;
    int64_t i64AcceptTickMs;
    uint32_t dwBytesReceived;
    uint32_t dwAnswerBytesSent;
    uint64_t u64BytesSent;
    int iFile;  // -1 = no file open
    int64_t i64FilePosition;
    const T_HTTP_SERVER_PARAMS* pParams;
    T_HTTP_CONNECTION* pNext;
};

// An idle connection costs its record alone (no RAM file until an answer needs one).
static_assert(sizeof(T_HTTP_CONNECTION) <= 32 * 1024);
