// The HTTP server against clients that try to stall it or to get more than they should: a
// multipart body whose boundary ends at the parser window's edge, half-sent requests from one
// address, links that lead out of the page folder, methods that are not reads, bare LF line
// ends, and the status lines and headers that standard clients (curl, Python) rely on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "http_test_support.h"
#include "media/server/http_server.h"

namespace http_hostile_clients_test {

using http_test::ServerFixture;

namespace {

class HttpHostile : public ServerFixture {
protected:
    void TearDown() override
    {
        HTTPSRV_MaxConnectionsPerAddress = 16;
        ServerFixture::TearDown();
    }
};

int StatusOf(const std::string& answer)
{
    if (answer.rfind("HTTP/1.1 ", 0) != 0) return -1;
    return std::stoi(answer.substr(9, 3));
}

std::string HeaderOf(const std::string& answer)
{
    const size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? answer : answer.substr(0, at + 2);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(HttpHostile, MultipartBoundaryAtTheWindowEdgeIsRefusedAndTheServerStaysLive)
{
    const std::string body = std::string(1016, 'x') + "\r\n--B" + "yyyy";
    const std::string request = "POST /up HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\n\r\n" + body;
    EXPECT_EQ(StatusOf(Exchange(request)), 501);
    EXPECT_EQ(StatusOf(Exchange("GET /a.txt HTTP/1.1\r\n\r\n")), 200);
    // A refusal, not a hostile request: the sender is not blacklisted.
    EXPECT_EQ(HTTPSRV_IsAddressAllowed(htonl(INADDR_LOOPBACK)), 1);
}

TEST_F(HttpHostile, RequestTable)
{
    namespace fs = std::filesystem;
    fs::create_symlink(dir_.file("c"), root_ + "/out.txt");            // a file outside
    fs::create_directory_symlink(dir_.path(), root_ + "/outdir");     // a folder outside
    fs::create_symlink(root_ + "/a.txt", root_ + "/alias.txt");       // a link that stays inside
    test_support::WriteFile(root_ + "/page.wrx", "<html>%[CLIENTS]</html>");
    fs::create_symlink(dir_.file("c"), root_ + "/out.wrx");            // a template outside
    ASSERT_EQ(mkfifo((root_ + "/pipe.txt").c_str(), 0600), 0);         // no writer ever comes
    ASSERT_EQ(mkfifo((root_ + "/pipe.wrx").c_str(), 0600), 0);
    HTTPSRV_Options = 0;  // interpreter calls not allowed

    const struct {
        std::string request;
        int status;
        std::vector<std::string> headers;  // lines the answer's header must hold
        std::string body;                  // a text the answer must hold, or empty
    } cases[] = {
        {"GET /out.txt HTTP/1.1\r\n\r\n", 404, {"Connection: close\r\n"}, ""},
        {"GET /outdir/c HTTP/1.1\r\n\r\n", 404, {"Connection: close\r\n"}, ""},
        {"GET /out.wrx HTTP/1.1\r\n\r\n", 404, {}, ""},
        {"GET /alias.txt HTTP/1.1\r\n\r\n", 200, {"Connection: close\r\n"}, "plain text"},
        {"GET /pipe.txt HTTP/1.1\r\n\r\n", 404, {}, ""},
        {"GET /pipe.wrx HTTP/1.1\r\n\r\n", 404, {}, ""},
        {"GET /a.txt HTTP/1.1\r\n\r\n", 200, {"Content-Length: 10\r\n", "Connection: close\r\n"}, "plain text"},
        {"GET /a.txt HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", 200, {"Connection: close\r\n"}, "plain text"},
        {"DELETE /index.html HTTP/1.1\r\n\r\n", 501, {"Connection: close\r\n"}, ""},
        {"PUT /a.txt HTTP/1.1\r\n\r\n", 501, {"Connection: close\r\n"}, ""},
        {"OPTIONS / HTTP/1.1\r\n\r\n", 501, {"Connection: close\r\n"}, ""},
        {"OPTIONS /_fft_expt.json HTTP/1.1\r\n\r\n", 501, {}, ""},
        {"GET /a.txt HTTP/1.1\nHost: x\n\n", 200, {"Connection: close\r\n"}, "plain text"},
        {"GET /a.txt HTTP/1.1\r\nHost: x\n\r\n", 200, {}, "plain text"},
        {"GET /_ifunc.html?x=1 HTTP/1.1\r\n\r\n", 401, {"Connection: close\r\n"}, "401 Unauthorized"},
    };
    for (const auto& k : cases) {
        const std::string answer = Exchange(k.request);
        EXPECT_EQ(StatusOf(answer), k.status) << k.request << "\n" << answer;
        for (const std::string& h : k.headers) {
            EXPECT_NE(HeaderOf(answer).find(h), std::string::npos) << k.request << " lacks " << h << answer;
        }
        if (!k.body.empty()) {
            EXPECT_NE(answer.find(k.body), std::string::npos) << k.request << "\n" << answer;
        }
        EXPECT_EQ(answer.find("CANARY"), std::string::npos) << k.request;
        EXPECT_EQ(answer.find("home"), std::string::npos) << k.request;
    }
    // Pipelined requests: the first is answered, and the answer says the connection ends.
    const std::string two = Exchange("GET /a.txt HTTP/1.1\r\n\r\nGET /index.html HTTP/1.1\r\n\r\n");
    EXPECT_EQ(Count(two, "HTTP/1.1 "), 1u) << two;
    EXPECT_NE(two.find("Connection: close\r\n"), std::string::npos) << two;
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 0);
}

TEST_F(HttpHostile, StandardClientsReadTheAnswers)
{
    std::filesystem::create_symlink(dir_.file("c"), root_ + "/out.txt");
    const std::string url = "http://127.0.0.1:" + std::to_string(port_);
    const struct {
        const char* method;
        const char* path;
        const char* code;
    } curlCases[] = {{"GET", "/a.txt", "200"},   {"DELETE", "/index.html", "501"}, {"PUT", "/a.txt", "501"},
                     {"OPTIONS", "/", "501"},    {"GET", "/out.txt", "404"},        {"GET", "/_ifunc.html?x=1", "401"}};
    for (const auto& k : curlCases) {
        const std::string out = RunClient({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
                                           "-X", k.method, url + k.path});
        EXPECT_EQ(out, k.code) << k.method << " " << k.path;
    }
    // Python's client keeps an HTTP/1.1 connection unless the answer says it ends.
    const std::string out = Python(R"PY(
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=10)
for method, path in [("GET", "/a.txt"), ("DELETE", "/index.html"), ("GET", "/out.txt"), ("GET", "/_ifunc.html?x=1")]:
    c.request(method, path)
    r = c.getresponse()
    body = r.read()
    print(method, path, r.status, r.reason, r.getheader("Connection"), r.will_close, b"CANARY" in body)
)PY");
    EXPECT_NE(out.find("GET /a.txt 200 OK close True False"), std::string::npos) << out;
    EXPECT_NE(out.find("DELETE /index.html 501 Not Implemented close True False"), std::string::npos) << out;
    EXPECT_NE(out.find("GET /out.txt 404 Not Found close True False"), std::string::npos) << out;
    EXPECT_NE(out.find("GET /_ifunc.html?x=1 401 Unauthorized close True False"), std::string::npos) << out;
}

TEST_F(HttpHostile, HalfSentRequestsOfOneAddressLeaveRoomForOthers)
{
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        const int s = Connect("127.0.0.1");
        send(s, "GET /a", 6, MSG_NOSIGNAL);
        idle.push_back(s);
        for (int k = 0; k < 3; ++k) HTTPSRV_PollSockets(1);
    }
    int fromFirst = 0;
    for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr; c = HTTPSRV_NextConnection(c)) {
        if (c->dwPeerAddress == htonl(INADDR_LOOPBACK)) ++fromFirst;
    }
    EXPECT_LE(fromFirst, HTTPSRV_MaxConnectionsPerAddress);
    EXPECT_GT(fromFirst, 0);
    // A second address is served at once: the clock stands still, so no deadline freed a slot.
    EXPECT_EQ(StatusOf(Exchange("GET /a.txt HTTP/1.1\r\n\r\n", "127.0.0.2")), 200);
    // The newest half-sent request of the first address is still there and is answered.
    send(idle.back(), ".txt HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL);
    std::string answer;
    bool closed = false;
    ServeUntil([&] {
        answer += ReadAvailable(idle.back(), &closed);
        return closed;
    });
    EXPECT_EQ(StatusOf(answer), 200) << answer;
    EXPECT_TRUE(LogHas("closed for a newer one (too many from this address)"));
    for (int s : idle) close(s);
}

// A client that keeps as many requests under way as the limit per address allows loses
// none: a connection is released as its answer ends, before the client opens the next.
TEST_F(HttpHostile, ParallelClientsOfOneAddressWithinTheLimitAreAllServed)
{
    if (access("/usr/bin/ab", X_OK) != 0) GTEST_SKIP() << "ab is not installed";
    const std::string parallel = std::to_string(HTTPSRV_MaxConnectionsPerAddress);
    for (const char* keepAlive : {"", "-k"}) {
        std::vector<std::string> argv = {"ab", "-n", "400", "-c", parallel, "-s", "20"};
        if (keepAlive[0] != '\0') argv.emplace_back(keepAlive);
        argv.push_back("http://127.0.0.1:" + std::to_string(port_) + "/a.txt");
        const std::string out = RunClient(argv);
        EXPECT_NE(out.find("Complete requests:      400"), std::string::npos) << keepAlive << "\n" << out;
        EXPECT_NE(out.find("Failed requests:        0"), std::string::npos) << keepAlive << "\n" << out;
    }
}

// Twenty addresses with one half-sent request each fill the server. A new address is served
// at once, in the place of the oldest of them, however often they reconnect.
TEST_F(HttpHostile, AFullServerOfHalfSentRequestsLetsNewAddressesIn)
{
    std::vector<int> idle;
    const auto halfSent = [&](int n) {
        const int s = Connect(("127.0.0." + std::to_string(50 + n)).c_str());
        send(s, "GET /a", 6, MSG_NOSIGNAL);
        return s;
    };
    for (int i = 0; i < HTTPSRV_MAX_CONNECTIONS; ++i) idle.push_back(halfSent(i));
    for (int k = 0; k < 20; ++k) HTTPSRV_PollSockets(1);
    ASSERT_EQ(HTTPSRV_GetConnectionCount(), HTTPSRV_MAX_CONNECTIONS);
    for (int round = 0; round < 5; ++round) {
        const std::string from = "127.0.0." + std::to_string(100 + round);
        EXPECT_EQ(StatusOf(Exchange("GET /a.txt HTTP/1.1\r\n\r\n", from.c_str())), 200) << round;
        // The oldest half-sent request gave its slot up; the attacker opens another.
        bool closed = false;
        ServeUntil([&] {
            ReadAvailable(idle[static_cast<size_t>(round)], &closed);
            return closed;
        }, 100);
        EXPECT_TRUE(closed) << round;
        idle.push_back(halfSent(round));
        for (int k = 0; k < 5; ++k) HTTPSRV_PollSockets(1);
    }
    EXPECT_TRUE(LogHas("from 127.0.0.50 closed for a newer one (the server is full)"));
    // The newest of them is untouched.
    bool closed = false;
    ReadAvailable(idle.back(), &closed);
    EXPECT_FALSE(closed);
    for (int s : idle) close(s);
}

TEST_F(HttpHostile, AnAddressWhoseConnectionsAreAllBusyIsRefused)
{
    HTTPSRV_MaxConnectionsPerAddress = 2;
    // Two whole requests whose answers are still being sent.
    test_support::WriteFile(root_ + "/big.txt", std::string(8 << 20, 'b'));
    std::vector<int> busy;
    for (int i = 0; i < 2; ++i) {
        const int s = Connect("127.0.0.3");
        // A small receive buffer keeps the body from going out at once.
        const int small = 4096;
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        send(s, "GET /big.txt HTTP/1.1\r\n\r\n", 25, MSG_NOSIGNAL);
        busy.push_back(s);
        ServeUntil([&] { return HTTPSRV_GetConnectionCount() == i + 1 && HTTPSRV_FirstConnection() != nullptr &&
                                HTTPSRV_FirstConnection()->iState != HTTP_STATE_RECEIVING_HEADER; }, 100);
    }
    for (int k = 0; k < 20; ++k) HTTPSRV_PollSockets(1);
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 2);
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.1\r\n\r\n", "127.0.0.3"), "");
    EXPECT_TRUE(LogHas("rejected from 127.0.0.3"));
    EXPECT_EQ(StatusOf(Exchange("GET /a.txt HTTP/1.1\r\n\r\n", "127.0.0.4")), 200);
    for (int s : busy) close(s);
}

}  // namespace http_hostile_clients_test
