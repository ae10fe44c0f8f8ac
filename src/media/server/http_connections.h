// The HTTP server's list of live connections and each connection's RAM file: an answer
// produced in memory that the core sends as it would send a disk file, endless when a refill
// callback keeps it streaming.
#pragma once

#include <cstdint>
#include <netinet/in.h>

#include "media/server/http_connection.h"

// A new connection (numbered 0..999 in turn), or null when 20 are live or memory ran out.
T_HTTP_CONNECTION* HTTPSRV_NewConnection(int socket, const sockaddr_in* peer);
T_HTTP_CONNECTION* HTTPSRV_FindConnection(int socket);
void HTTPSRV_DeleteConnection(T_HTTP_CONNECTION* connection);
void HTTPSRV_FreeAllConnections();
T_HTTP_CONNECTION* HTTPSRV_FirstConnection();
T_HTTP_CONNECTION* HTTPSRV_NextConnection(const T_HTTP_CONNECTION* connection);
int HTTPSRV_GetConnectionCount();
int HTTPSRV_GetPeakConnectionCount();
// The start parameters new connections refer to.
void HTTPSRV_SetConnectionParams(const T_HTTP_SERVER_PARAMS* params);

int HTTPSRV_RamFileAlloc(T_HTTP_CONNECTION* connection, uint32_t size);
void HTTPSRV_RamFileFree(T_HTTP_CONNECTION* connection);
int HTTPSRV_RamFileGetFreeArea(T_HTTP_CONNECTION* connection, uint8_t** area, uint32_t* length);
int HTTPSRV_RamFileCommit(T_HTTP_CONNECTION* connection, uint32_t count);
void HTTPSRV_RamFileCompact(T_HTTP_CONNECTION* connection);
int HTTPSRV_RamFileAppend(T_HTTP_CONNECTION* connection, const void* data, uint32_t count);
int HTTPSRV_RamFileAppendText(T_HTTP_CONNECTION* connection, const char* text);
int HTTPSRV_RamFileRead(T_HTTP_CONNECTION* connection, void* destination, uint32_t maximum,
                        uint32_t* count);
