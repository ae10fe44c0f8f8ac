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
constexpr uint16_t WS_CLOSE_INVALID_DATA = 1007;
constexpr uint16_t WS_CLOSE_POLICY_VIOLATION = 1008;
constexpr uint16_t WS_CLOSE_TOO_BIG = 1009;
constexpr uint16_t WS_CLOSE_TRY_AGAIN_LATER = 1013;

// 0 when the request is a complete, valid opening handshake (GET, HTTP/1.1 or later,
// "Upgrade: websocket", "upgrade" among the Connection options, a key that is the base64 form
// of 16 bytes, version 13); else the status that refuses it: 7 (400), or 25 (426) for another
// version.
int WS_CheckHandshake(const T_HTTP_CONNECTION* connection);
// Writes the 101 answer into the response-header area: 16, or the refusal of a handshake
// that is not valid (with the area left empty).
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
