// Fuzz target of the HTTP request parser and the multipart parser: arbitrary bytes as a
// request header. Whatever arrives, the file path stays inside the page folder (the root, a
// '/', and no ".." segment), the query pairs lie inside their area, and the multipart parser,
// fed whole and in pieces, returns and keeps its window and file names within bounds.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "media/server/http_connections.h"
#include "media/server/http_request_parser.h"
#include "media/server/http_server.h"
#include "util/memory.h"

namespace {

constexpr const char* ROOT = "/srv/pages";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static T_HTTP_SERVER_PARAMS params = [] {
        UTL_Init();
        T_HTTP_SERVER_PARAMS p{};
        std::snprintf(p.sz255RootDir, sizeof p.sz255RootDir, "%s", ROOT);
        return p;
    }();
    HTTPSRV_SetConnectionParams(&params);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
    T_HTTP_CONNECTION* c = HTTPSRV_NewConnection(pair[0], nullptr);
    Check(c != nullptr);
    const size_t n = size < HTTPSRV_REQUEST_HEADER_SIZE ? size : HTTPSRV_REQUEST_HEADER_SIZE;
    std::memcpy(c->RequestHeader, data, n);
    c->RequestHeader[n] = '\0';
    c->iRequestHeaderLength = static_cast<int32_t>(n);
    if (HTTPSRV_ParseRequest(c, c->RequestHeader, c->iRequestHeaderLength) == 0) {
        const std::string path = c->sz511FilePath;
        Check(path.rfind(std::string(ROOT) + "/", 0) == 0);
        Check(!HTTPSRV_PathLeavesRoot(path.c_str()));
        Check(strnlen(c->sz511UrlPath, sizeof c->sz511UrlPath) < sizeof c->sz511UrlPath);
        for (int i = 0; i < c->iQueryParamCount; ++i) {
            const char* name = HTTPSRV_GetQueryName(c, i);
            const char* value = HTTPSRV_GetQueryValue(c, i);
            if (name == nullptr) break;
            if (value != nullptr) Check(value >= c->QueryArea && value < c->QueryArea + sizeof c->QueryArea);
        }
        char buffer[64];
        HTTPSRV_GetRequestHeader(c, "Host", buffer, sizeof buffer);
        Check(std::strlen(buffer) < sizeof buffer);
        close(pair[0]);
        HTTPSRV_DeleteConnection(c);
    }
    close(pair[1]);
    // The same bytes as a multipart request, whole and in pieces of seven, whatever the
    // request parser made of them: every call must return, with the window in bounds.
    T_HTTP_CONNECTION* m = HTTPSRV_NewConnection(-1, nullptr);
    Check(m != nullptr);
    for (size_t pieceSize : {size, size_t{7}}) {
        HTTPSRV_InitMultipart(&m->Multipart);
        for (size_t i = 0; i < size && m->Multipart.iState != 0 && pieceSize > 0; i += pieceSize) {
            const size_t piece = size - i < pieceSize ? size - i : pieceSize;
            HTTPSRV_ParseMultipart(m, &m->Multipart, reinterpret_cast<const char*>(data) + i, static_cast<int>(piece));
            Check(m->Multipart.iWindowFill >= 0 && m->Multipart.iWindowFill <= static_cast<int>(sizeof m->Multipart.Window));
            Check(m->iUploadFileCount >= 0 && m->iUploadFileCount <= HTTPSRV_MAX_UPLOAD_FILES);
        }
    }
    HTTPSRV_DeleteConnection(m);
    Check(HTTPSRV_GetConnectionCount() == 0);
    return 0;
}
