// Fuzz target of the web receiver's client messages: arbitrary bytes as a text frame of a
// served client (hello, SET or anything else), followed by the output step. The client keeps
// its slot, its state is one a served client can have, and its read position stays in the ring.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "media/server/http_connections.h"
#include "media/server/web_receiver.h"
#include "media/server/web_receiver_audio.h"
#include "util/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (UTL_Init(), true);
    (void)ready;
    OWRX_Reset();
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) != 0) return 0;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(0x7F000002);
    T_HTTP_CONNECTION* c = HTTPSRV_NewConnection(pair[0], &peer);
    Check(c != nullptr);
    T_OWRX_CLIENT* client = OWRX_InitClient(c, nullptr);
    Check(client != nullptr);
    Check(OWRX_OnWebSocketOpened(c) == 0);
    const int length = static_cast<int>(size < 2040 ? size : 2040);
    Check(OWRX_OnClientMessage(c, 0x81, length, data) == 0);
    OWRX_AudioWriteIndex.store(static_cast<int32_t>(size * 97 % OWRX_AUDIO_RING_SIZE));
    OWRX_SendToClient(c);
    Check(OWRX_FindClient(peer.sin_addr.s_addr) == client);
    Check(client->iState == OWRX_STATE_OPENED_WS || client->iState == OWRX_STATE_ACTIVE);
    Check(client->iAudioReadIndex >= 0 && client->iAudioReadIndex < OWRX_AUDIO_RING_SIZE);
    Check(client->iAction >= 0 && client->iAction <= 2);
    Check(client->iMode >= 0 && client->iMode <= 6);
    HTTPSRV_DeleteConnection(c);
    close(pair[0]);
    close(pair[1]);
    OWRX_Reset();
    return 0;
}
