// The built-in HTTP server's core: the listening socket, the connection state machine, the
// answers (files from the page folder, RAM files of the application, error bodies), the send
// path with its per-client bandwidth limit, the time-outs and the server's event log. It runs
// on the main thread without blocking: socket events come from the window's socket notifiers
// (or from HTTPSRV_PollSockets), and the main timer calls HTTPSRV_OnTimer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/server/http_connection.h"

// --- Event log ring ---
constexpr int HTTPSRV_LOG_LINES = 500;
constexpr int HTTPSRV_LOG_TEXT_SIZE = 1024;

struct HTTPSRV_LOG_LINE {
    char Text[HTTPSRV_LOG_TEXT_SIZE];
    uint32_t Category;
    double Time;
};

extern HTTPSRV_LOG_LINE HTTPSRV_LogRing[HTTPSRV_LOG_LINES];
extern uint16_t HTTPSRV_LogWriteIndex;
extern int32_t HTTPSRV_LogLineCount;

void HTTPSRV_Log(uint32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));
void HTTPSRV_ClearLog();

// --- Server-wide state ---
struct T_HTTP_SERVER_STATS {
    int64_t ConnectionsAccepted;
    int64_t ConnectionsBlocked;
    uint64_t BytesSent;
    uint64_t BytesReceived;
    int64_t UnknownEvents;
    int32_t LastUnknownEvent;
    int64_t SkippedTicks;
};
extern T_HTTP_SERVER_STATS HTTPSRV_Stats;
extern int32_t HTTPSRV_Options;         // HTTPSRV_OPT_... bits, copied from the settings
extern int32_t HTTPSRV_BandwidthLimit;  // kByte/s per client, 0 = none
// Live connections one peer address may hold, its WebSockets included (within the server's
// limit of HTTPSRV_MAX_CONNECTIONS, whose last HTTPSRV_RESERVED_CONNECTIONS are kept for new
// addresses); 0 = no limit of its own. When an address is at its limit, its oldest connection
// that has not yet sent a whole request makes room for the new one.
extern int32_t HTTPSRV_MaxConnectionsPerAddress;

// The clock of the core (Unix seconds); tests set their own. HTTPSRV_Now reads it.
extern double (*HTTPSRV_Clock)();
double HTTPSRV_Now();

// What the window's socket notifiers need to know: called after the set of sockets or their
// wanted events changed, and just before a socket is closed.
struct T_HttpServerHooks {
    void (*SocketsChanged)();
    void (*SocketClosing)(int socket);
};
extern T_HttpServerHooks HTTPSRV_Hooks;

// The application's calls, made by the core with the connection (by default the program's
// own, media/server/http_app.h; tests put in their own).
struct T_HttpApplication {
    int (*OnRequest)(T_HTTP_CONNECTION* connection, int event);
    void (*OnIdle)(T_HTTP_CONNECTION* connection);
    int (*OnIdleTimeout)(T_HTTP_CONNECTION* connection);
    int (*OnWebSocketOpened)(T_HTTP_CONNECTION* connection);
    void (*OnWebSocketData)(T_HTTP_CONNECTION* connection, uint8_t firstByte, int length,
                            const uint8_t* payload);
    void (*OnConnectionClosed)(T_HTTP_CONNECTION* connection);
};
extern T_HttpApplication HTTPSRV_App;
extern const T_HttpApplication HTTPSRV_DefaultApp;

// --- Life ---
int HTTPSRV_Start(int port, const void* windowHandle, const char* rootDir, int messageNumber,
                  int unused = 1150);
void HTTPSRV_Stop();
bool HTTPSRV_IsRunning();
// The port the listener is bound to (after a start on an ephemeral port), 0 when stopped.
int HTTPSRV_GetListenPort();
// The page folder the server serves (as the start resolved it).
const char* HTTPSRV_GetRootDir();

// The folder to serve for the configured one: the configured folder itself, except when it
// is the default folder (defaultFolder), which does not exist: then the first of the shipped
// page folders that does.
std::string HTTPSRV_ChoosePageFolder(const std::string& configured, const std::string& defaultFolder,
                                     const std::vector<std::string>& shipped);
// The same with the program's own: the default is "server_pages" in the data folder, the
// shipped ones lie beside the program file or where it is installed.
std::string HTTPSRV_PageFolderToServe(const char* configured);

// --- Events ---
void HTTPSRV_OnSocketEvent(int socket, uint32_t eventWord);
void HTTPSRV_OnTimer(double unixTime);

// The sockets the core watches and the events it wants of each (HTTPSRV_EVENT_... bits).
struct T_HTTP_SOCKET_WATCH {
    int Socket;
    int Events;
};
int HTTPSRV_GetSocketWatches(T_HTTP_SOCKET_WATCH* watches, int maximum);
// Waits up to timeoutMs for socket events and dispatches them; returns the events handled.
int HTTPSRV_PollSockets(int timeoutMs);
// One descriptor that is readable while any of the server's sockets has an event (an epoll
// set the core keeps in step with HTTPSRV_GetSocketWatches): an event loop watches it alone
// and calls HTTPSRV_PollSockets(0) when it is. -1 while the server is stopped.
int HTTPSRV_GetEventDescriptor();

// Opens a file for reading when it lies inside the page folder once every symbolic link
// is resolved: the descriptor, or -1 (no such file, or one that leads out of the folder).
int HTTPSRV_OpenInsideRoot(const char* path);

// --- Answers ---
void SendError(T_HTTP_CONNECTION* connection, int statusIndex);
void HTTPSRV_SendErrorAndClose(T_HTTP_CONNECTION* connection, int statusIndex);
void HTTPSRV_CloseConnection(T_HTTP_CONNECTION* connection);
char* HTTPSRV_BeginResponseHeader(T_HTTP_CONNECTION* connection);
void HTTPSRV_EndResponseHeader(T_HTTP_CONNECTION* connection);
// Sends the answer body (from the write notification and the timer); false when the
// connection was closed.
bool HTTPSRV_SendBody(T_HTTP_CONNECTION* connection);
// Sends raw bytes on the connection's socket: the count sent, 0 when it would block, -1 on
// an error (logged with the context text).
int HTTPSRV_SendRaw(T_HTTP_CONNECTION* connection, const void* data, int length, const char* context);

// --- Texts ---
const char* HTTPSRV_StatusLine(int index);
const char* HTTPSRV_StatusName(int index);
bool HTTPSRV_IsSuccess(int index);
bool HTTPSRV_GetPeerText(const T_HTTP_CONNECTION* connection, char* buffer, int size);
const char* HTTPSRV_IPToText(uint32_t address);
void HTTPSRV_LogSocketError(const char* context, int code);

// Text helpers on a moving cursor with an end limit.
int HTTPSRV_AppendText(char** cursor, const char* end, const char* text);
int HTTPSRV_AppendFormat(char** cursor, const char* end, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int HTTPSRV_PadToColumn(char** cursor, const char* end, const char* lineStart, int column);
int HTTPSRV_CopyUntil(const char** source, char* destination, int room, char stop);
int HTTPSRV_MatchChar(const char** cursor, char c);
int HTTPSRV_WriteText(int fileHandle, const char* text);
