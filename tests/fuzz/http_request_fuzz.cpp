// Fuzz target of the HTTP request parser and the multipart parser: arbitrary bytes as a
// request header. Whatever arrives, the file path stays inside the page folder (the root, a
// '/', and no ".." segment), the query pairs lie inside their area, and the multipart parser,
// fed in pieces, keeps its window and file names within bounds.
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
        // The same bytes as a multipart body, in pieces of seven.
        HTTPSRV_InitMultipart(&c->Multipart);
        for (size_t i = 0; i < size && c->Multipart.iState != 0; i += 7) {
            const size_t piece = size - i < 7 ? size - i : 7;
            HTTPSRV_ParseMultipart(c, &c->Multipart, reinterpret_cast<const char*>(data) + i, static_cast<int>(piece));
            Check(c->Multipart.iWindowFill >= 0 && c->Multipart.iWindowFill <= static_cast<int>(sizeof c->Multipart.Window));
            Check(c->iUploadFileCount >= 0 && c->iUploadFileCount <= HTTPSRV_MAX_UPLOAD_FILES);
        }
        close(pair[0]);
        HTTPSRV_DeleteConnection(c);
    }
    close(pair[1]);
    Check(HTTPSRV_GetConnectionCount() == 0);
    return 0;
}
