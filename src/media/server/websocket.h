// WebSocket framing (RFC 6455) on the HTTP server's connections: the upgrade answer, the
// parsing of client frames from the receive area, and server frames through the small
// transmit area.
#pragma once

#include <cstdint>

#include "media/server/http_connection.h"

// Close status codes the server sends.
constexpr uint16_t WS_CLOSE_NORMAL = 1000;
constexpr uint16_t WS_CLOSE_GOING_AWAY = 1001;
constexpr uint16_t WS_CLOSE_PROTOCOL_ERROR = 1002;
constexpr uint16_t WS_CLOSE_TOO_BIG = 1009;
constexpr uint16_t WS_CLOSE_TRY_AGAIN_LATER = 1013;

// Writes the 101 answer into the response-header area: 16, or 7 without a
// "Sec-Websocket-Key" header.
int HTTPAPP_AcceptWebSocket(T_HTTP_CONNECTION* connection);

// 1 when the frame was queued and the whole transmit area went out; 0 when it was refused
// (nothing queued) or part of the area still waits for the socket.
int HTTPSRV_SendWebSocketFrame(T_HTTP_CONNECTION* connection, uint8_t firstByte,
                               const void* payload, int length, const uint8_t* maskingKey);
int HTTPSRV_GetFreeTxSpace(const T_HTTP_CONNECTION* connection);
int WS_BuildFrameHeader(uint8_t* output, uint8_t firstByte, int payloadLength,
                        const uint8_t* maskingKey);
// The bytes consumed (complete frames only); 0 after a frame that closed the connection.
int WS_ParseFrames(T_HTTP_CONNECTION* connection, uint8_t* data, int length);
int HTTPSRV_FlushTx(T_HTTP_CONNECTION* connection);

// The core's read step in the WebSocket state; false when the connection was closed.
bool HTTPSRV_WebSocketRead(T_HTTP_CONNECTION* connection);
// Ends the WebSocket with a close frame carrying the status code, then closes the connection.
void HTTPSRV_CloseWebSocket(T_HTTP_CONNECTION* connection, uint16_t statusCode);
