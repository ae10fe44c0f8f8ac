// The application's side of the HTTP server: the request handler that turns reserved names
// into live content (interpreter results, spectra as JSON) and refuses hostile requests, and
// the other calls the core makes into the program.
#pragma once

#include <cstdint>

#include "media/server/http_connection.h"

struct T_SPECTRUM;

// The most bytes one spectrum export ("_fft_expt.json") writes; past it the array ends with
// an element {"truncated":true,"next_index":N}.
extern int64_t HTTPAPP_MaxExportBytes;

// Event 2: a complete request; event 6: the close of a connection that asked for it.
int HTTPAPP_OnRequest(T_HTTP_CONNECTION* connection, int event);
void HTTPAPP_OnIdle(T_HTTP_CONNECTION* connection);
int HTTPAPP_OnIdleTimeout(T_HTTP_CONNECTION* connection);
int HTTPAPP_OnWebSocketOpened(T_HTTP_CONNECTION* connection);
void HTTPAPP_OnWebSocketData(T_HTTP_CONNECTION* connection, uint8_t firstByte, int length,
                             const uint8_t* payload);
void HTTPAPP_OnConnectionClosed(T_HTTP_CONNECTION* connection);

// Writes one spectrum as a JSON object into the connection's RAM file; 1 when written.
int HTTPAPP_SpectrumToJSON(const T_SPECTRUM* spectrum, double f1, double f2,
                           T_HTTP_CONNECTION* connection);
