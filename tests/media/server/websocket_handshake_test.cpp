// The WebSocket handshake through the running server with the program's own application: a
// table of upgrade requests and what each must get (101 only for a complete, valid handshake
// on the receiver's socket path; an ordinary answer, or 400/426, for everything else), and
// WebSockets counted per address like any other connection when one address opens many.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_test_support.h"
#include "media/server/http_server.h"
#include "media/server/web_receiver.h"

namespace websocket_handshake_test {

using http_test::ServerFixture;

namespace {

int StatusOf(const std::string& answer)
{
    if (answer.rfind("HTTP/1.1 ", 0) != 0) return -1;
    return std::stoi(answer.substr(9, 3));
}

const char* const SAMPLE_KEY = "dGhlIHNhbXBsZSBub25jZQ==";

// An upgrade request built from its parts; an empty part leaves its line out.
std::string Handshake(const std::string& path, const std::string& upgrade, const std::string& connection,
                      const std::string& key = SAMPLE_KEY, const std::string& version = "13",
                      const std::string& requestLine = "")
{
    std::string r = requestLine.empty() ? "GET " + path + " HTTP/1.1\r\n" : requestLine + "\r\n";
    r += "Host: x\r\n";
    if (!upgrade.empty()) r += "Upgrade: " + upgrade + "\r\n";
    if (!connection.empty()) r += "Connection: " + connection + "\r\n";
    if (key != "-") r += "Sec-WebSocket-Key: " + key + "\r\n";
    if (!version.empty()) r += "Sec-WebSocket-Version: " + version + "\r\n";
    return r + "\r\n";
}

class WebSocketHandshake : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        OWRX_Reset();
    }
    void TearDown() override
    {
        for (int s : open_) close(s);
        ServerFixture::TearDown();
        OWRX_Reset();
        HTTPSRV_MaxConnectionsPerAddress = 16;
    }

    // Sends the request from that address and serves until the answer's header is in; the
    // answer so far. The socket stays open (closed by TearDown).
    std::string Send(const std::string& request, const char* from, int* socketOut = nullptr)
    {
        const int s = Connect(from);
        open_.push_back(s);
        if (socketOut != nullptr) *socketOut = s;
        return SendForHeader(s, request, 300);
    }

    // Serves a few rounds more; whether the socket was closed by then, and what arrived.
    bool ClosedAfterServing(int s, std::string* more)
    {
        bool closed = false;
        ServeUntil([&] {
            *more += ReadAvailable(s, &closed);
            return closed;
        }, 100);
        return closed;
    }

    std::vector<int> open_;
};

}  // namespace

TEST_F(WebSocketHandshake, OnlyACompleteValidHandshakeOnTheSocketPathSwitchesProtocols)
{
    const std::string longKey(300, 'A');
    const struct {
        const char* name;
        std::string request;
        int status;
        const char* body;  // the ordinary answer's whole body, or null
    } cases[] = {
        {"valid", Handshake("/ws/", "websocket", "Upgrade"), 101, nullptr},
        {"valid with the client id", Handshake("/ws/0123ABCD", "websocket", "Upgrade"), 101, nullptr},
        {"a browser's connection list", Handshake("/ws/", "WebSocket", "keep-alive, Upgrade"), 101, nullptr},
        {"tokens in any case", Handshake("/ws/", "WEBSOCKET", "upgrade"), 101, nullptr},
        // Ordinary requests, whatever their Connection header says.
        {"Connection: Upgrade alone", "GET /a.txt HTTP/1.1\r\nConnection: Upgrade\r\n\r\n", 200, "plain text"},
        {"h2c", "GET / HTTP/1.1\r\nConnection: Upgrade, HTTP2-Settings\r\nUpgrade: h2c\r\n\r\n", 200,
         "<html>home</html>"},
        {"another protocol on the socket path", Handshake("/ws/", "websocketx", "Upgrade"), 404, nullptr},
        {"no Upgrade on the socket path", Handshake("/ws/", "", "Upgrade"), 404, nullptr},
        {"a valid handshake on a page", Handshake("/a.txt", "websocket", "Upgrade"), 200, "plain text"},
        {"HTTP/1.0 ignores Upgrade",
         Handshake("", "websocket", "Upgrade", SAMPLE_KEY, "13", "GET /a.txt HTTP/1.0"), 200, "plain text"},
        // Broken handshakes on the socket path.
        {"no Connection", Handshake("/ws/", "websocket", ""), 400, nullptr},
        {"Connection: close", Handshake("/ws/", "websocket", "close"), 400, nullptr},
        {"Connection: Upgraded", Handshake("/ws/", "websocket", "Upgraded"), 400, nullptr},
        {"HEAD", Handshake("", "websocket", "Upgrade", SAMPLE_KEY, "13", "HEAD /ws/ HTTP/1.1"), 400, nullptr},
        {"no key", Handshake("/ws/", "websocket", "Upgrade", "-"), 400, nullptr},
        {"empty key", Handshake("/ws/", "websocket", "Upgrade", ""), 400, nullptr},
        {"key of 300 characters", Handshake("/ws/", "websocket", "Upgrade", longKey), 400, nullptr},
        {"key not base64", Handshake("/ws/", "websocket", "Upgrade", "!!!!!!!!!!!!!!!!!!!!!!=="), 400, nullptr},
        {"key of 15 bytes", Handshake("/ws/", "websocket", "Upgrade", "AAAAAAAAAAAAAAAAAAAA"), 400, nullptr},
        {"another key of 16 bytes", Handshake("/ws/", "websocket", "Upgrade", "AAAAAAAAAAAAAAAAAAAAAA=="), 101, nullptr},
        {"key of 18 bytes", Handshake("/ws/", "websocket", "Upgrade", "AAAAAAAAAAAAAAAAAAAAAAAA"), 400, nullptr},
        {"no version", Handshake("/ws/", "websocket", "Upgrade", SAMPLE_KEY, ""), 400, nullptr},
        {"version 8", Handshake("/ws/", "websocket", "Upgrade", SAMPLE_KEY, "8"), 426, nullptr},
    };
    int n = 0;
    for (const auto& k : cases) {
        // One address per case: none of them holds a share of the server that matters here.
        const std::string from = "127.0.1." + std::to_string(++n);
        int s = -1;
        const std::string answer = Send(k.request, from.c_str(), &s);
        EXPECT_EQ(StatusOf(answer), k.status) << k.name << "\n" << answer;
        std::string more;
        const bool closed = ClosedAfterServing(s, &more);
        if (k.status == 101) {
            EXPECT_FALSE(closed) << k.name;
            // The receiver greets its socket in a frame (which may come with the header).
            EXPECT_NE((answer + more).find("CLIENT DE SERVER"), std::string::npos) << k.name;
        } else {
            // Anything else is answered as HTTP and ends: no frames follow.
            EXPECT_TRUE(closed) << k.name;
            const std::string whole = answer + more;
            if (k.body != nullptr) {
                const size_t at = whole.find("\r\n\r\n");
                EXPECT_EQ(at == std::string::npos ? whole : whole.substr(at + 4), k.body) << k.name << "\n" << whole;
            }
            EXPECT_EQ(whole.find("CLIENT DE SERVER"), std::string::npos) << k.name;
        }
        open_.pop_back();
        close(s);
        ServeUntil([] { return HTTPSRV_GetConnectionCount() == 0; }, 100);
    }
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 0);
}

// Twenty proper WebSockets from one address take no more than its share: the others are
// served while they stay open, and when the server is full a new address gets in at the
// expense of the fullest one.
TEST_F(WebSocketHandshake, WebSocketsCountPerAddress)
{
    int upgraded = 0;
    for (int i = 0; i < 20; ++i) {
        if (StatusOf(Send(Handshake("/ws/", "websocket", "Upgrade"), "127.0.0.2")) == 101) ++upgraded;
    }
    EXPECT_EQ(upgraded, HTTPSRV_MaxConnectionsPerAddress);
    for (int i = 3; i < 7; ++i) {
        const std::string from = "127.0.0." + std::to_string(i);
        EXPECT_EQ(StatusOf(Exchange("GET /a.txt HTTP/1.1\r\n\r\n", from.c_str())), 200) << from;
    }
    // Four more addresses each keep a socket: the server is full.
    for (int i = 3; i < 7; ++i) {
        const std::string from = "127.0.0." + std::to_string(i);
        EXPECT_EQ(StatusOf(Send(Handshake("/ws/", "websocket", "Upgrade"), from.c_str())), 101) << from;
    }
    ASSERT_EQ(HTTPSRV_GetConnectionCount(), HTTPSRV_MAX_CONNECTIONS);
    EXPECT_EQ(StatusOf(Exchange("GET /a.txt HTTP/1.1\r\n\r\n", "127.0.0.7")), 200);
    EXPECT_TRUE(LogHas("from 127.0.0.2 closed for a newer one (the server is full)"));
    // The addresses with a single socket kept theirs.
    for (int i = 3; i < 7; ++i) {
        int held = 0;
        for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr; c = HTTPSRV_NextConnection(c)) {
            if (c->dwPeerAddress == htonl(INADDR_LOOPBACK + static_cast<uint32_t>(i) - 1)) ++held;
        }
        EXPECT_EQ(held, 1) << i;
    }
}

}  // namespace websocket_handshake_test
