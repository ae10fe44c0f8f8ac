// WebSocket framing on the server's connections.
#include "media/server/websocket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>

#include "media/server/base64_sha1.h"
#include "media/server/http_app.h"
#include "media/server/http_connections.h"
#include "media/server/http_request_parser.h"
#include "media/server/http_server.h"
#include "util/socket_module.h"

namespace {

constexpr int MAX_SERVER_HEADER = 6;  // the longest unmasked header this side builds
constexpr uint8_t OPCODE_CLOSE = 8;
constexpr uint8_t OPCODE_PING = 9;
constexpr uint8_t OPCODE_PONG = 10;
constexpr uint8_t FIRST_BYTE_PONG = 0x8A;
constexpr uint8_t FIRST_BYTE_CLOSE = 0x88;
constexpr const char* STATION_ID = "Telvoro";

// A status code that a close frame may carry: the defined ones except those reserved for
// reports that never go on the wire (1005 none given, 1006 dropped, 1015 TLS), and the
// ranges of libraries and applications.
bool SendableCloseCode(uint16_t code)
{
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// No extension was agreed, so the reserved bits must be clear; reserved opcodes carry
// nothing; a control frame comes whole (final) and with at most 125 bytes.
bool FrameHeaderAllowed(uint8_t first, uint64_t payloadLength)
{
    const uint8_t opcode = first & 0x0F;
    const bool reservedOpcode = (opcode >= 3 && opcode <= 7) || opcode >= 11;
    const bool control = (opcode & 0x08) != 0;
    if ((first & 0x70) != 0 || reservedOpcode) return false;
    return !control || ((first & 0x80) != 0 && payloadLength <= 125);
}

// Feeds bytes of a text message to its UTF-8 check: false at the first byte that valid UTF-8
// cannot hold (overlong forms, surrogates and code points above U+10FFFF included). The state
// carries a character that a fragment ends inside of (the bytes still to come and the range
// the next one must lie in); it is 0 between characters.
bool Utf8Continues(uint32_t* state, const uint8_t* bytes, int length)
{
    uint32_t need = *state & 0xFF;
    uint32_t low = (*state >> 8) & 0xFF;
    uint32_t high = (*state >> 16) & 0xFF;
    for (int i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (need > 0) {
            if (b < low || b > high) return false;
            --need;
            low = 0x80;
            high = 0xBF;
            continue;
        }
        if (b < 0x80) continue;
        low = 0x80;
        high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) low = 0xA0;   // no overlong form
            if (b == 0xED) high = 0x9F;  // no surrogate
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) low = 0x90;   // no overlong form
            if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
    }
    *state = need == 0 ? 0 : need | (low << 8) | (high << 16);
    return true;
}

// Cuts the blanks that end a header value; the text.
char* TrimmedEnd(char* text)
{
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) text[--n] = '\0';
    return text;
}

// A client's key is the base64 form of 16 bytes: 22 characters of the alphabet and "==".
bool IsSixteenBytesOfBase64(const char* key)
{
    if (std::strlen(key) != 24 || std::strcmp(key + 22, "==") != 0) return false;
    for (int i = 0; i < 22; ++i) {
        const char ch = key[i];
        const bool alphabet = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                              ch == '+' || ch == '/';
        if (!alphabet) return false;
    }
    return true;
}

// Checks a data frame against the message it belongs to and records how the message goes
// on: 0 when it may be delivered, else the close status. A continuation needs a fragmented
// message under way and a new message needs none (1002); the text of a text message, joined
// over its fragments, must be UTF-8 (1007).
uint16_t CheckMessageRules(T_HTTP_CONNECTION* c, uint8_t first, const uint8_t* payload, int length)
{
    const uint8_t opcode = first & 0x0F;
    const bool final = (first & 0x80) != 0;
    if ((opcode == 0) != (c->iWsMessageOpcode != 0)) return WS_CLOSE_PROTOCOL_ERROR;
    const int32_t message = opcode == 0 ? c->iWsMessageOpcode : opcode;
    if (message == 1 && (!Utf8Continues(&c->dwWsUtf8State, payload, length) ||
                         (final && c->dwWsUtf8State != 0))) {
        return WS_CLOSE_INVALID_DATA;
    }
    c->iWsMessageOpcode = final ? 0 : message;
    if (final) c->dwWsUtf8State = 0;
    return 0;
}

}  // namespace

int WS_CheckHandshake(const T_HTTP_CONNECTION* c)
{
    if (c->iMethod != HTTP_METHOD_GET || HTTPSRV_RequestVersion(c) < 11 ||
        !HTTPSRV_RequestHeaderHasToken(c, "Upgrade", "websocket") ||
        !HTTPSRV_RequestHeaderHasToken(c, "Connection", "upgrade")) {
        return HTTP_STATUS_BAD_REQUEST;
    }
    // Version 13 is the one this side speaks: a client that names none made no valid
    // handshake, one that names another is told which it may use.
    char version[16];
    if (HTTPSRV_GetRequestHeader(c, "Sec-WebSocket-Version", version, sizeof version) == 0) {
        return HTTP_STATUS_BAD_REQUEST;
    }
    if (std::strcmp(TrimmedEnd(version), "13") != 0) return HTTP_STATUS_UPGRADE_REQUIRED;
    char key[64];
    if (HTTPSRV_GetRequestHeader(c, "Sec-WebSocket-Key", key, sizeof key) == 0 ||
        !IsSixteenBytesOfBase64(TrimmedEnd(key))) {
        return HTTP_STATUS_BAD_REQUEST;
    }
    return 0;
}

int HTTPAPP_AcceptWebSocket(T_HTTP_CONNECTION* c)
{
    if (const int refusal = WS_CheckHandshake(c); refusal != 0) {
        HTTPSRV_BeginResponseHeader(c);
        return refusal;
    }
    char* p = HTTPSRV_BeginResponseHeader(c);
    const char* end = c->ResponseHeader + HTTPSRV_RESPONSE_HEADER_SIZE;
    HTTPSRV_AppendFormat(&p, end,
                         "HTTP/%s 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n",
                         "1.1");
    char key[64];
    HTTPSRV_GetRequestHeader(c, "Sec-WebSocket-Key", key, sizeof key);
    TrimmedEnd(key);
    char accept[64];
    if (WS_AcceptKey(key, accept, accept + sizeof accept) == 0) {
        HTTPSRV_BeginResponseHeader(c);
        return HTTP_STATUS_BAD_REQUEST;
    }
    HTTPSRV_AppendFormat(&p, end, "Sec-Websocket-Accept: %s\r\n", accept);
    HTTPSRV_AppendFormat(&p, end, "CQ-CQ-de: %s\r\n", STATION_ID);
    HTTPSRV_AppendText(&p, end, "\r\n");
    HTTPSRV_EndResponseHeader(c);
    c->dwConnectionOptions |= HTTP_CONN_KEEP_ALIVE | HTTP_CONN_UPGRADE;
    char peer[32];
    HTTPSRV_GetPeerText(c, peer, sizeof peer);
    HTTPSRV_Log(32, "Connection #%d is WebSocket, %s . Sending resp-hdr[%d] on socket %d to %s",
                c->iConnectionNumber, c->sz511UrlPath, c->iResponseHeaderLength, c->iSocket, peer);
    return HTTP_STATUS_SWITCHING_PROTOCOLS;
}

int WS_BuildFrameHeader(uint8_t* output, uint8_t firstByte, int payloadLength, const uint8_t* maskingKey)
{
    int n = 0;
    output[n++] = firstByte;
    const uint8_t mask = maskingKey != nullptr ? 0x80 : 0;
    if (payloadLength <= 125) {
        output[n++] = static_cast<uint8_t>(mask | payloadLength);
    } else {
        output[n++] = static_cast<uint8_t>(mask | 126);
        output[n++] = static_cast<uint8_t>(payloadLength >> 8);
        output[n++] = static_cast<uint8_t>(payloadLength);
    }
    if (maskingKey != nullptr) {
        std::memcpy(output + n, maskingKey, 4);
        n += 4;
    }
    return n;
}

int HTTPSRV_GetFreeTxSpace(const T_HTTP_CONNECTION* c)
{
    return HTTPSRV_WS_AREA_SIZE - c->iWsTxFill;
}

int HTTPSRV_FlushTx(T_HTTP_CONNECTION* c)
{
    if (c->iWsTxFill <= 0) return 1;
    const int n = HTTPSRV_SendRaw(c, c->WsTxArea, c->iWsTxFill, "send() ");
    if (n < 0) return 0;
    c->dblLastActivity = HTTPSRV_Now();
    if (n > 0) {
        std::memmove(c->WsTxArea, c->WsTxArea + n, static_cast<size_t>(c->iWsTxFill - n));
        c->iWsTxFill -= n;
    }
    return c->iWsTxFill == 0 ? 1 : 0;
}

int HTTPSRV_SendWebSocketFrame(T_HTTP_CONNECTION* c, uint8_t firstByte, const void* payload, int length,
                               const uint8_t* maskingKey)
{
    if (c == nullptr || payload == nullptr || length <= 0) return 0;
    if (c->iWsTxFill > 0) HTTPSRV_FlushTx(c);
    if (HTTPSRV_WS_AREA_SIZE - c->iWsTxFill - length - MAX_SERVER_HEADER < 0) return 0;
    uint8_t* out = c->WsTxArea + c->iWsTxFill;
    const int header = WS_BuildFrameHeader(out, firstByte, length, maskingKey);
    const auto* in = static_cast<const uint8_t*>(payload);
    for (int i = 0; i < length; ++i) {
        out[header + i] = maskingKey != nullptr ? static_cast<uint8_t>(in[i] ^ maskingKey[i % 4]) : in[i];
    }
    c->iWsTxFill += header + length;
    return HTTPSRV_FlushTx(c);
}

void HTTPSRV_CloseWebSocket(T_HTTP_CONNECTION* c, uint16_t statusCode)
{
    const uint8_t code[2] = {static_cast<uint8_t>(statusCode >> 8), static_cast<uint8_t>(statusCode)};
    // A close frame must fit even when the transmit area is full of unsent frames: those
    // would never reach a peer that is being closed anyway.
    if (HTTPSRV_GetFreeTxSpace(c) < 2 + MAX_SERVER_HEADER) c->iWsTxFill = 0;
    HTTPSRV_SendWebSocketFrame(c, FIRST_BYTE_CLOSE, code, 2, nullptr);
    HTTPSRV_CloseConnection(c);
}

int WS_ParseFrames(T_HTTP_CONNECTION* c, uint8_t* data, int length)
{
    int consumed = 0;
    while (length - consumed >= 2) {
        uint8_t* frame = data + consumed;
        const int available = length - consumed;
        const uint8_t first = frame[0];
        const bool masked = (frame[1] & 0x80) != 0;
        uint64_t payloadLength = frame[1] & 0x7F;
        int header = 2;
        if (payloadLength == 126) {
            header = 4;
        } else if (payloadLength == 127) {
            header = 10;
        }
        const int headerWithMask = header + (masked ? 4 : 0);
        // Header fields are read only once every byte of them has arrived.
        if (available < headerWithMask) break;
        // Clients must mask every frame; one that does not is no conforming client.
        if (!masked) {
            HTTPSRV_Log(259, "WebSocket frame without mask from a client");
            HTTPSRV_CloseWebSocket(c, WS_CLOSE_PROTOCOL_ERROR);
            return 0;
        }
        if (header == 4) {
            payloadLength = (static_cast<uint64_t>(frame[2]) << 8) | frame[3];
        } else if (header == 10) {
            payloadLength = 0;
            for (int i = 2; i < 10; ++i) payloadLength = (payloadLength << 8) | frame[i];
        }
        if (!FrameHeaderAllowed(first, payloadLength)) {
            HTTPSRV_Log(259, "WebSocket frame breaks the protocol (first byte 0x%02X, %llu bytes)", first,
                        static_cast<unsigned long long>(payloadLength));
            HTTPSRV_CloseWebSocket(c, WS_CLOSE_PROTOCOL_ERROR);
            return 0;
        }
        if (payloadLength > static_cast<uint64_t>(HTTPSRV_WS_MAX_PAYLOAD)) {
            HTTPSRV_Log(259, "WebSocket frame too long (%llu bytes)", static_cast<unsigned long long>(payloadLength));
            HTTPSRV_CloseWebSocket(c, WS_CLOSE_TOO_BIG);
            return 0;
        }
        const int size = headerWithMask + static_cast<int>(payloadLength);
        if (available < size) break;
        uint8_t* payload = frame + headerWithMask;
        const int n = static_cast<int>(payloadLength);
        if (masked) {
            const uint8_t* key = frame + header;
            for (int i = 0; i < n; ++i) payload[i] ^= key[i % 4];
        }
        const uint8_t opcode = first & 0x0F;
        if (opcode == OPCODE_CLOSE) {
            // Answer with a close frame carrying the client's status code (or none), then
            // end the connection, as the closing handshake asks of a server.
            if (n >= 2) {
                const uint16_t code = static_cast<uint16_t>((payload[0] << 8) | payload[1]);
                HTTPSRV_CloseWebSocket(c, SendableCloseCode(code) ? code : WS_CLOSE_PROTOCOL_ERROR);
            } else if (n == 1) {
                HTTPSRV_CloseWebSocket(c, WS_CLOSE_PROTOCOL_ERROR);  // half a status code
            } else {
                // An empty close frame: the sender refuses empty payloads, so build it here.
                if (c->iWsTxFill + 2 <= HTTPSRV_WS_AREA_SIZE) {
                    c->WsTxArea[c->iWsTxFill++] = FIRST_BYTE_CLOSE;
                    c->WsTxArea[c->iWsTxFill++] = 0;
                    HTTPSRV_FlushTx(c);
                }
                HTTPSRV_CloseConnection(c);
            }
            return 0;
        }
        if (opcode == OPCODE_PING) {
            if (n <= 125) {
                c->iPongPending = 1;
                if (n == 0) {
                    if (c->iWsTxFill + 2 <= HTTPSRV_WS_AREA_SIZE) {
                        c->WsTxArea[c->iWsTxFill++] = FIRST_BYTE_PONG;
                        c->WsTxArea[c->iWsTxFill++] = 0;
                        if (HTTPSRV_FlushTx(c) == 1) c->iPongPending = 0;
                    }
                } else if (HTTPSRV_SendWebSocketFrame(c, FIRST_BYTE_PONG, payload, n, nullptr) == 1) {
                    c->iPongPending = 0;
                }
            }
        } else if (opcode != OPCODE_PONG) {
            if (const uint16_t fault = CheckMessageRules(c, first, payload, n); fault != 0) {
                HTTPSRV_Log(259, "WebSocket message breaks its rules (first byte 0x%02X)", first);
                HTTPSRV_CloseWebSocket(c, fault);
                return 0;
            }
            // A NUL behind the payload lets a text frame be read as a string; the area has a
            // spare byte for a frame that fills it.
            const uint8_t saved = payload[n];
            payload[n] = 0;
            const int socket = c->iSocket;
            HTTPSRV_App.OnWebSocketData(c, first, n, payload);
            if (HTTPSRV_FindConnection(socket) != c) return 0;
            payload[n] = saved;
        }
        consumed += size;
    }
    return consumed;
}

bool HTTPSRV_WebSocketRead(T_HTTP_CONNECTION* c)
{
    const int room = HTTPSRV_WS_AREA_SIZE - c->iWsRxFill;
    if (room <= 0) {
        HTTPSRV_LogSocketError("receive buffer exhausted", 10061);
        HTTPSRV_CloseWebSocket(c, WS_CLOSE_TOO_BIG);
        return false;
    }
    const ssize_t n = recv(c->iSocket, c->WsRxArea + c->iWsRxFill, static_cast<size_t>(room), 0);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
        HTTPSRV_LogSocketError("recv()", WSOCK_ErrnoToCode(errno));
        HTTPSRV_CloseConnection(c);
        return false;
    }
    if (n == 0) {
        HTTPSRV_OnSocketEvent(c->iSocket, HTTPSRV_EVENT_CLOSE);
        return false;
    }
    c->iWsRxFill += static_cast<int32_t>(n);
    c->dwBytesReceived += static_cast<uint32_t>(n);
    HTTPSRV_Stats.BytesReceived += static_cast<uint64_t>(n);
    const int socket = c->iSocket;
    const int used = WS_ParseFrames(c, c->WsRxArea, c->iWsRxFill);
    if (HTTPSRV_FindConnection(socket) != c) return false;
    if (used > 0) {
        std::memmove(c->WsRxArea, c->WsRxArea + used, static_cast<size_t>(c->iWsRxFill - used));
        c->iWsRxFill -= used;
    }
    return true;
}
