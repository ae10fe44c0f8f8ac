// The connection list and the RAM files.
#include "media/server/http_connections.h"

#include <cstring>

#include "platform/clock.h"
#include "util/memory.h"

namespace {

// The list is singly linked through pNext and owns its records. Head, the counters and Params are
// plain statics without a lock, so calls into these functions must not overlap.
T_HTTP_CONNECTION* Head = nullptr;
int LiveCount = 0;
int NextNumber = 0;
int PeakCount = 0;
const T_HTTP_SERVER_PARAMS* Params = nullptr;

// Headroom added at each growth so that many small appends don't copy the buffer each time: the
// first 100-byte append allocates 262244 bytes, and the next 262144 bytes fit without another
// allocation.
constexpr uint32_t APPEND_SPARE = 262144;

int64_t TickMs()
{
    return PLAT_GetMonotonicNanoseconds() / 1000000;
}

// Releases memory only: the socket and iFile are not closed here. The RAM file goes first because
// its pointer lives in the record.
void FreeRecord(T_HTTP_CONNECTION* c)
{
    HTTPSRV_RamFileFree(c);
    UTL_free(c);
}

}  // namespace

void HTTPSRV_SetConnectionParams(const T_HTTP_SERVER_PARAMS* params)
{
    Params = params;
}

// Appends the zeroed record at the tail, so the list runs from oldest to newest. A null peer is
// allowed and leaves the address fields zero.
T_HTTP_CONNECTION* HTTPSRV_NewConnection(int socket, const sockaddr_in* peer)
{
    if (LiveCount >= HTTPSRV_MAX_CONNECTIONS) return nullptr;
    auto* c = static_cast<T_HTTP_CONNECTION*>(
        UTL_NamedMalloc("HttpSrv", static_cast<int32_t>(sizeof(T_HTTP_CONNECTION))));
    if (c == nullptr) return nullptr;
    std::memset(c, 0, sizeof *c);
    T_HTTP_CONNECTION** tail = &Head;
    while (*tail != nullptr) tail = &(*tail)->pNext;
    *tail = c;
    c->iConnectionNumber = NextNumber;
    // Numbers wrap from 999 to 0 and serve as labels; lookups go by socket.
    NextNumber = (NextNumber + 1) % 1000;
    c->i64AcceptTickMs = TickMs();
    c->iSocket = socket;
    // Zero is a valid descriptor, so the cleared record needs -1 to mean that no file is open.
    c->iFile = -1;
    c->iReleaseOnClose = 1;
    c->pParams = Params;
    if (peer != nullptr) {
        c->PeerSocketAddress = *peer;
        c->dwPeerAddress = peer->sin_addr.s_addr;
    }
    c->pSelf = c;
    ++LiveCount;
    if (LiveCount > PeakCount) PeakCount = LiveCount;
    return c;
}

T_HTTP_CONNECTION* HTTPSRV_FindConnection(int socket)
{
    for (T_HTTP_CONNECTION* c = Head; c != nullptr; c = c->pNext) {
        if (c->iSocket == socket) return c;
    }
    return nullptr;
}

// The pointer is compared before it is dereferenced, so null or a record no longer in the list
// changes nothing. A loop over the list must fetch the next connection before deleting the current
// one.
void HTTPSRV_DeleteConnection(T_HTTP_CONNECTION* connection)
{
    if (connection == nullptr) return;
    for (T_HTTP_CONNECTION** link = &Head; *link != nullptr; link = &(*link)->pNext) {
        if (*link == connection) {
            *link = connection->pNext;
            FreeRecord(connection);
            if (LiveCount > 0) --LiveCount;
            return;
        }
    }
}

// The peak count and the next number carry on; only the live count restarts.
void HTTPSRV_FreeAllConnections()
{
    while (Head != nullptr) {
        T_HTTP_CONNECTION* next = Head->pNext;
        FreeRecord(Head);
        Head = next;
    }
    LiveCount = 0;
}

T_HTTP_CONNECTION* HTTPSRV_FirstConnection()
{
    return Head;
}

T_HTTP_CONNECTION* HTTPSRV_NextConnection(const T_HTTP_CONNECTION* connection)
{
    return connection != nullptr ? connection->pNext : nullptr;
}

int HTTPSRV_GetConnectionCount()
{
    return LiveCount;
}

int HTTPSRV_GetPeakConnectionCount()
{
    return PeakCount;
}

// Empties the RAM file and makes room for size bytes; returns 0 for size 0 or when memory runs
// out. iRamFile is left to the caller, and HTTPSRV_RamFileRead refuses to read without it.
int HTTPSRV_RamFileAlloc(T_HTTP_CONNECTION* c, uint32_t size)
{
    if (c == nullptr) return 0;
    c->dwRamContentLength = 0;
    c->dwRamReadPosition = 0;
    // An existing buffer is reused if it holds between one and four times the request: for 1000
    // bytes, one of 1000 to 4000 stays, while a larger one is given back. The 64-bit factor keeps
    // the product from wrapping.
    if (c->pRamData != nullptr && !(c->dwRamAllocated >= size && c->dwRamAllocated <= 4ull * size)) {
        HTTPSRV_RamFileFree(c);
    }
    if (size > 0 && c->pRamData == nullptr) {
        c->pRamData = static_cast<uint8_t*>(UTL_NamedMalloc("HttpFileData", static_cast<int32_t>(size)));
        c->dwRamAllocated = c->pRamData != nullptr ? size : 0;
    }
    return c->pRamData != nullptr ? 1 : 0;
}

void HTTPSRV_RamFileFree(T_HTTP_CONNECTION* c)
{
    if (c == nullptr) return;
    if (c->pRamData != nullptr) UTL_free(c->pRamData);
    c->pRamData = nullptr;
    c->dwRamAllocated = 0;
    c->dwRamContentLength = 0;
    c->dwRamReadPosition = 0;
}

// The area returned points into the buffer, so an append that grows it, a new allocation or a free
// makes the pointer stale. Bytes written there count as content only after HTTPSRV_RamFileCommit.
int HTTPSRV_RamFileGetFreeArea(T_HTTP_CONNECTION* c, uint8_t** area, uint32_t* length)
{
    if (c == nullptr || c->pRamData == nullptr || c->dwRamContentLength >= c->dwRamAllocated) {
        if (area != nullptr) *area = nullptr;
        if (length != nullptr) *length = 0;
        return 0;
    }
    if (area != nullptr) *area = c->pRamData + c->dwRamContentLength;
    if (length != nullptr) *length = c->dwRamAllocated - c->dwRamContentLength;
    return 1;
}

int HTTPSRV_RamFileCommit(T_HTTP_CONNECTION* c, uint32_t count)
{
    if (c == nullptr || count == 0) return 0;
    if (static_cast<uint64_t>(c->dwRamContentLength) + count >= c->dwRamAllocated) return 0;
    c->dwRamContentLength += count;
    return 1;
}

// Drops the bytes already read to make room behind the rest: with 1000 bytes of content and 700
// read, the last 300 move to the front and the read position returns to 0.
void HTTPSRV_RamFileCompact(T_HTTP_CONNECTION* c)
{
    if (c == nullptr || c->pRamData == nullptr) return;
    if (c->dwRamContentLength <= c->dwRamAllocated) {
        if (c->dwRamReadPosition < c->dwRamContentLength) {
            const uint32_t unsent = c->dwRamContentLength - c->dwRamReadPosition;
            // Source and destination can overlap, which memcpy does not allow.
            std::memmove(c->pRamData, c->pRamData + c->dwRamReadPosition, unsent);
            c->dwRamContentLength = unsent;
        } else {
            c->dwRamContentLength = 0;
        }
    }
    c->dwRamReadPosition = 0;
}

int HTTPSRV_RamFileAppend(T_HTTP_CONNECTION* c, const void* data, uint32_t count)
{
    if (c == nullptr) return 0;
    if (count == 0) return 1;
    if (data == nullptr) return 0;
    const uint64_t needed = static_cast<uint64_t>(c->dwRamContentLength) + count;
    if (needed > c->dwRamAllocated) {
        // The sum is 64-bit so it can't wrap, and the limit below keeps the size within the
        // allocator's int32_t.
        const uint64_t size = needed + APPEND_SPARE;
        if (size > 0x7FFFFFFF) return 0;
        auto* grown = static_cast<uint8_t*>(UTL_NamedMalloc("HttpFileData", static_cast<int32_t>(size)));
        if (grown != nullptr) {
            if (c->pRamData != nullptr) {
                std::memcpy(grown, c->pRamData, c->dwRamContentLength);
                UTL_free(c->pRamData);
            }
            c->pRamData = grown;
            c->dwRamAllocated = static_cast<uint32_t>(size);
        }
    }
    // Still true if the allocation failed; the old buffer and its content are then intact.
    if (needed > c->dwRamAllocated) return 0;
    std::memcpy(c->pRamData + c->dwRamContentLength, data, count);
    c->dwRamContentLength += count;
    return 1;
}

int HTTPSRV_RamFileAppendText(T_HTTP_CONNECTION* c, const char* text)
{
    if (c == nullptr || text == nullptr) return 0;
    return HTTPSRV_RamFileAppend(c, text, static_cast<uint32_t>(std::strlen(text)));
}

int HTTPSRV_RamFileRead(T_HTTP_CONNECTION* c, void* destination, uint32_t maximum, uint32_t* count)
{
    if (count != nullptr) *count = 0;
    if (c == nullptr || destination == nullptr || c->iRamFile == 0) return 0;
    // The refill runs before the lengths are looked at, since it may add or move content. When it
    // returns false streaming ends, but bytes still waiting are delivered. A result of 1 with a
    // count of 0 means nothing was waiting.
    if (c->pRefill != nullptr && !c->pRefill(c)) c->iStreaming = 0;
    if (c->pRamData == nullptr || c->dwRamAllocated == 0 || c->dwRamContentLength > c->dwRamAllocated) {
        return 0;
    }
    uint32_t n = c->dwRamContentLength > c->dwRamReadPosition
                     ? c->dwRamContentLength - c->dwRamReadPosition
                     : 0;
    if (n > maximum) n = maximum;
    std::memcpy(destination, c->pRamData + c->dwRamReadPosition, n);
    c->dwRamReadPosition += n;
    if (count != nullptr) *count = n;
    return 1;
}
