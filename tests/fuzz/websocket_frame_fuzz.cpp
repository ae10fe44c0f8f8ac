// Fuzz target of the WebSocket frame parser: arbitrary bytes as what a client sent on an open
// WebSocket, parsed at once and again in pieces. The parser consumes whole frames only, never
// more than it was given, and a frame that closes the connection ends it cleanly.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "media/server/http_connections.h"
#include "media/server/http_server.h"
#include "media/server/websocket.h"
#include "util/memory.h"

namespace {

int Delivered = 0;
void Count(T_HTTP_CONNECTION*, uint8_t, int length, const uint8_t* payload)
{
    Check(length >= 0 && length <= HTTPSRV_WS_MAX_PAYLOAD);
    Check(payload[length] == 0);
    ++Delivered;
}

// Feeds the bytes in pieces through the receive area as the core does; false once the
// connection was closed.
bool Feed(const uint8_t* data, size_t size, size_t piece)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) != 0) return false;
    T_HTTP_CONNECTION* c = HTTPSRV_NewConnection(pair[0], nullptr);
    Check(c != nullptr);
    c->iState = HTTP_STATE_WEBSOCKET;
    bool open = true;
    for (size_t i = 0; i < size && open; i += piece) {
        const size_t n = size - i < piece ? size - i : piece;
        const int room = HTTPSRV_WS_AREA_SIZE - c->iWsRxFill;
        if (room <= 0) break;
        const int take = static_cast<int>(n) < room ? static_cast<int>(n) : room;
        std::memcpy(c->WsRxArea + c->iWsRxFill, data + i, static_cast<size_t>(take));
        c->iWsRxFill += take;
        const int used = WS_ParseFrames(c, c->WsRxArea, c->iWsRxFill);
        if (HTTPSRV_FindConnection(pair[0]) != c) {
            open = false;
            break;
        }
        Check(used >= 0 && used <= c->iWsRxFill);
        std::memmove(c->WsRxArea, c->WsRxArea + used, static_cast<size_t>(c->iWsRxFill - used));
        c->iWsRxFill -= used;
    }
    if (open) {
        close(pair[0]);
        HTTPSRV_DeleteConnection(c);
    }
    close(pair[1]);
    return open;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        UTL_Init();
        HTTPSRV_App.OnWebSocketData = Count;
        return true;
    }();
    (void)ready;
    Delivered = 0;
    const bool whole = Feed(data, size, size > 0 ? size : 1);
    const int once = Delivered;
    Delivered = 0;
    const bool pieces = Feed(data, size, 3);
    // Pieces deliver the same frames as one segment when both stay open.
    if (whole && pieces && size <= HTTPSRV_WS_AREA_SIZE) Check(Delivered == once);
    Check(HTTPSRV_GetConnectionCount() == 0);
    return 0;
}
