// What the HTTP server refuses, with the status the HTTP/1.1 message syntax gives: request
// lines without a version or with another one, message lengths that are no lengths or that
// cannot be known, targets too long to name a file, requests that never come, and the
// server's own files in the page folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "http_test_support.h"
#include "media/server/http_server.h"
#include "media/server/ip_block_lists.h"

namespace http_protocol_test {

using http_test::FakeNow;
using http_test::ServerFixture;

namespace {

int StatusOf(const std::string& answer)
{
    if (answer.rfind("HTTP/1.1 ", 0) != 0) return -1;
    return std::stoi(answer.substr(9, 3));
}

using HttpProtocol = ServerFixture;

}  // namespace

TEST_F(HttpProtocol, MalformedRequestsGetTheirStatusAndNoBlacklisting)
{
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"no version", "GET /a.txt\r\n\r\n", 400},
        {"no version, root", "GET /\r\nHost: x\r\n\r\n", 400},
        {"malformed version", "GET /a.txt HTTP/1.x\r\n\r\n", 400},
        {"version with trailing text", "GET /a.txt HTTP/1.1 extra\r\n\r\n", 400},
        {"another major version", "GET /a.txt HTTP/2.0\r\n\r\n", 505},
        {"version 9.9", "GET /a.txt HTTP/9.9\r\n\r\n", 505},
        {"length -1", "GET /a.txt HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"length 2^70", "GET /a.txt HTTP/1.1\r\nContent-Length: 1180591620717411303424\r\n\r\n", 400},
        {"length 2^31", "GET /a.txt HTTP/1.1\r\nContent-Length: 2147483648\r\n\r\n", 400},
        {"length abc", "GET /a.txt HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400},
        {"length 5x", "GET /a.txt HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", 400},
        {"empty length", "GET /a.txt HTTP/1.1\r\nContent-Length: \r\n\r\n", 400},
        {"two lengths", "GET /a.txt HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
        {"transfer coding", "GET /a.txt HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
        {"transfer coding and length",
         "GET /a.txt HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", 400},
        {"target over 511 bytes", "GET /" + std::string(600, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"file path over 511 bytes", "GET /" + std::string(497, 'a') + "/..x HTTP/1.1\r\n\r\n", 414},
        {"HTTP/1.0 still served", "GET /a.txt HTTP/1.0\r\n\r\n", 200},
        {"HTTP/1.1 still served", "GET /a.txt HTTP/1.1\r\n\r\n", 200},
    };
    for (const auto& c : cases) {
        const std::string answer = Exchange(c.request, "127.0.0.7");
        EXPECT_EQ(StatusOf(answer), c.status) << c.name << "\n" << answer;
        // A refusal, not a hostile request: the sender may go on.
        EXPECT_EQ(HTTPSRV_IsAddressAllowed(htonl(INADDR_LOOPBACK + 6)), 1) << c.name;
    }
    EXPECT_EQ(StatusOf(Exchange("GET /a.txt HTTP/1.1\r\n\r\n", "127.0.0.7")), 200);
}

// A client that sends nothing, or no more than the one empty line that may come before a
// request, is closed after the short time of an empty request, long before the minute a slow
// request is given. (Two empty lines are an empty request, refused at once.)
TEST_F(HttpProtocol, AnEmptyRequestIsClosedAfterItsTimeOut)
{
    for (const char* bytes : {"", "\r\n", "\n"}) {
        const int s = Connect("127.0.0.8");
        if (bytes[0] != '\0') send(s, bytes, std::strlen(bytes), MSG_NOSIGNAL);
        for (int k = 0; k < 10; ++k) HTTPSRV_PollSockets(1);
        ASSERT_EQ(HTTPSRV_GetConnectionCount(), 1);
        FakeNow += HTTPSRV_EMPTY_REQUEST_TIMEOUT_S - 1;
        HTTPSRV_OnTimer(FakeNow);
        EXPECT_EQ(HTTPSRV_GetConnectionCount(), 1);
        FakeNow += 2;
        HTTPSRV_OnTimer(FakeNow);
        EXPECT_EQ(HTTPSRV_GetConnectionCount(), 0) << std::string(bytes).size();
        bool closed = false;
        std::string answer;
        for (int i = 0; i < 100 && !closed; ++i) {
            answer += ServerFixture::ReadAvailable(s, &closed);
            usleep(1000);
        }
        EXPECT_TRUE(closed);
        close(s);
    }
}

// Bytes that cannot begin or be an HTTP/1.1 request are answered at once with the status the
// message syntax gives, and the connection ends: an empty request, line ends of a bare CR, a
// TLS handshake, a request line or header too long for the server, and a header line whose
// name is no token (whitespace before the colon among them).
TEST_F(HttpProtocol, BrokenRequestsAreAnsweredAtOnce)
{
    const std::string tlsHello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"empty request", "\r\n\r\n", 400},
        {"empty request, bare LF", "\n\n", 400},
        {"CR line ends", "GET /a.txt HTTP/1.1\rHost: x\r\r", 400},
        {"CR inside the request line", "GET /a.txt\r HTTP/1.1\r\n\r\n", 400},
        {"TLS client hello", tlsHello, 400},
        {"binary", std::string("\0\0\0\0", 4), 400},
        {"no method", " /a.txt HTTP/1.1\r\n\r\n", 400},
        {"request line of one word", "HELLO\r\n\r\n", 400},
        {"request line over 2 KB", "GET /" + std::string(3000, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"header over 2 KB", "GET /a.txt HTTP/1.1\r\nX-Long: " + std::string(3000, 'y') + "\r\n\r\n", 431},
        {"header over 2 KB in many lines", "GET /a.txt HTTP/1.1\r\n" + [] {
             std::string lines;
             for (int i = 0; i < 300; ++i) lines += "X-" + std::to_string(i) + ": v\r\n";
             return lines;
         }() + "\r\n", 431},
        {"space before the colon", "GET /a.txt HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n", 400},
        {"tab before the colon", "GET /a.txt HTTP/1.1\r\nContent-Length\t: 0\r\n\r\n", 400},
        {"space inside the name", "GET /a.txt HTTP/1.1\r\nX Y: 1\r\n\r\n", 400},
        {"no colon", "GET /a.txt HTTP/1.1\r\nHost x\r\n\r\n", 400},
        {"folded line", "GET /a.txt HTTP/1.1\r\nX-A: 1\r\n  2\r\n\r\n", 400},
        {"empty name", "GET /a.txt HTTP/1.1\r\n: x\r\n\r\n", 400},
        // Still served.
        {"one empty line first", "\r\nGET /a.txt HTTP/1.1\r\n\r\n", 200},
        {"bare LF line ends", "GET /a.txt HTTP/1.1\nHost: x\n\n", 200},
        {"blanks after the colon", "GET /a.txt HTTP/1.1\r\nHost:   x  \r\n\r\n", 200},
        {"unknown method", "BREW /a.txt HTTP/1.1\r\n\r\n", 501},
    };
    for (const auto& c : cases) {
        // No time passes on the server's clock: the answer may not wait for a time-out.
        const std::string answer = Exchange(c.request, "127.0.0.11");
        EXPECT_EQ(StatusOf(answer), c.status) << c.name << "\n" << answer;
        ServeUntil([] { return HTTPSRV_GetConnectionCount() == 0; }, 300);
        EXPECT_EQ(HTTPSRV_GetConnectionCount(), 0) << c.name;
        EXPECT_EQ(HTTPSRV_IsAddressAllowed(htonl(INADDR_LOOPBACK + 10)), 1) << c.name;
    }
}

// A refused request ends in an orderly close even when bytes of it remain unread (the rest of
// an overlong header, a body): the server shuts its side and reads them instead of resetting
// the connection, since a reset may take the unread answer with it (RFC 9112 section 9.6).
TEST_F(HttpProtocol, ARefusalEndsWithoutAReset)
{
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"request line over 2 KB", "GET /" + std::string(8000, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"header over 2 KB", "GET /a.txt HTTP/1.1\r\nX-Long: " + std::string(8000, 'y') + "\r\n\r\n", 431},
        {"space before the colon, with a body",
         "POST /a.txt HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n1000\r\n" + std::string(4096, 'b') + "\r\n0\r\n\r\n",
         400},
    };
    for (const auto& c : cases) {
        const int s = Connect("127.0.0.12");
        send(s, c.request.data(), c.request.size(), MSG_NOSIGNAL);
        std::string answer;
        ssize_t last = 1;  // what the last read returned: 0 at an orderly end, -1 at a reset
        int error = 0;
        ServeUntil([&] {
            char buffer[4096];
            const ssize_t n = recv(s, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) answer.append(buffer, static_cast<size_t>(n));
            if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return false;
            last = n;
            error = n < 0 ? errno : 0;
            return true;
        }, 300);
        EXPECT_EQ(StatusOf(answer), c.status) << c.name << "\n" << answer;
        EXPECT_EQ(last, 0) << c.name << ": " << std::strerror(error);
        close(s);
    }
}

TEST_F(HttpProtocol, TheServersOwnFilesAreNoPages)
{
    HTTPSRV_AutoBlacklistAdd(inet_addr("10.1.2.3"), "tried PHP");
    ASSERT_GT(HTTPSRV_SaveAutoBlacklist((root_ + "/xq_auto_blacklist.txt").c_str()), 0);
    test_support::WriteFile(root_ + "/ipblocklist.txt", "10.9.9.9\n");
    test_support::WriteFile(root_ + "/ci-badguys.txt", "10.9.9.8\n");
    test_support::WriteFile(root_ + "/xq_webrx_config.txt", "RX_TITLE = \"secret\"\n");
    for (const char* name : {"/xq_auto_blacklist.txt", "/XQ_AUTO_BLACKLIST.TXT", "/ipblocklist.txt",
                             "/ci-badguys.txt", "/xq_webrx_config.txt"}) {
        const std::string answer = Exchange(std::string("GET ") + name + " HTTP/1.1\r\n\r\n", "127.0.0.9");
        EXPECT_EQ(StatusOf(answer), 404) << name;
        EXPECT_EQ(answer.find("10.1.2.3"), std::string::npos) << name;
        EXPECT_EQ(answer.find("10.9.9."), std::string::npos) << name;
        EXPECT_EQ(answer.find("secret"), std::string::npos) << name;
    }
    EXPECT_EQ(StatusOf(Exchange("GET /a.txt HTTP/1.1\r\n\r\n", "127.0.0.9")), 200);
}

}  // namespace http_protocol_test
