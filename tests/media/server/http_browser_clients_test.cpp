// The HTTP server as browsers and crowds meet it: a browser-like client that opens six
// connections ahead of its requests while its page's WebSocket stays open, a handful of
// addresses holding idle connections, and clients that stop reading their answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "http_test_support.h"
#include "media/server/http_server.h"
#include "media/server/web_receiver.h"

namespace http_browser_clients_test {

using http_test::FakeNow;
using http_test::ServerFixture;

namespace {

int StatusOf(const std::string& answer)
{
    if (answer.rfind("HTTP/1.1 ", 0) != 0) return -1;
    return std::stoi(answer.substr(9, 3));
}

class HttpBrowser : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        OWRX_Reset();
        test_support::WriteFile(root_ + "/index.wrx", "<html><body id=\"%[CLIENT_ID]\">%[RX_TITLE]</body></html>");
        for (int i = 0; i < 9; ++i) {
            test_support::WriteFile(root_ + "/f" + std::to_string(i) + ".js", std::string(3000 + 500 * i, 'a' + i));
        }
    }
    void TearDown() override
    {
        for (int s : open_) close(s);
        ServerFixture::TearDown();
        OWRX_Reset();
    }
    // The status line of a WebSocket upgrade from that address; the socket stays open.
    std::string Upgrade(const char* from)
    {
        const int s = Connect(from);
        open_.push_back(s);
        const std::string request =
            "GET /ws/ HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        const std::string answer = SendForHeader(s, request, 300);
        return answer.substr(0, answer.find("\r\n"));
    }
    // Sends the client's hello on an open receiver socket; what came back until the setup
    // message (or the socket closed).
    std::string Hello(int s)
    {
        const std::string hello = http_test::Frame(0x81, "SERVER DE CLIENT client=test type=receiver", true);
        send(s, hello.data(), hello.size(), MSG_NOSIGNAL);
        std::string back;
        bool closed = false;
        ServeUntil([&] {
            back += ReadAvailable(s, &closed);
            return closed || back.find("setup") != std::string::npos;
        }, 300);
        return back;
    }
    std::vector<int> open_;

    // A client with a small receive window (set before the connection, so that it holds):
    // the server's sends block soon unless the client reads.
    int SmallWindowClient(const char* from)
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK);
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ServeUntil([&] {
            pollfd p{s, POLLOUT, 0};
            return poll(&p, 1, 0) == 1 && HTTPSRV_GetConnectionCount() > 0;
        }, 300);
        send(s, "GET /big.txt HTTP/1.1\r\n\r\n", 25, MSG_NOSIGNAL);
        return s;
    }
};

// A browser's way of loading a page: the page, its WebSocket, then six connections opened
// before any request goes out (the requests follow a moment later), every page file fetched
// over them; twenty loads in a row, nothing reset between them.
const char* const BROWSER_CLIENT = R"PY(
import base64, http.client, os, socket, sys, threading, time
PORT = int(sys.argv[1])
FILES = ["/f%d.js" % i for i in range(9)] + ["/index.html", "/a.txt", "/sub/b.json"]
ok = 0
bad = []
lock = threading.Lock()
def websocket():
    s = socket.create_connection(("127.0.0.1", PORT), timeout=10)
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall(("GET /ws/ HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % key).encode())
    head = b""
    while b"\r\n\r\n" not in head:
        part = s.recv(4096)
        if not part:
            break
        head += part
    return s, head.split(b"\r\n")[0]
def fetch(conn, names):
    global ok
    for name in names:
        try:
            conn.request("GET", name)
            r = conn.getresponse()
            body = r.read()
            with lock:
                if r.status == 200 and len(body) > 0:
                    ok += 1
                else:
                    bad.append("%s %d" % (name, r.status))
        except Exception as e:
            with lock:
                bad.append("%s %s" % (name, type(e).__name__))
for load in range(20):
    page = http.client.HTTPConnection("127.0.0.1", PORT, timeout=10)
    page.request("GET", "/index.wrx")
    r = page.getresponse()
    r.read()
    page.close()
    if r.status != 200:
        bad.append("page %d" % r.status)
    ws, line = websocket()
    if b" 101 " not in line:
        bad.append("websocket %r" % line)
    conns = [http.client.HTTPConnection("127.0.0.1", PORT, timeout=10) for i in range(6)]
    for c in conns:
        c.connect()
    time.sleep(0.2)
    threads = [threading.Thread(target=fetch, args=(conns[i], FILES[i::6])) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for c in conns:
        c.close()
    ws.close()
print("ok", ok, "of", 20 * len(FILES))
print("failed", len(bad), bad[:5])
)PY";

}  // namespace

TEST_F(HttpBrowser, ABrowserLikeClientLoadsEveryPageFileTwentyTimes)
{
    const std::string out = Python(BROWSER_CLIENT);
    EXPECT_NE(out.find("ok 240 of 240"), std::string::npos) << out;
    EXPECT_NE(out.find("failed 0 []"), std::string::npos) << out;
}

TEST_F(HttpBrowser, FiveAddressesWithFourIdleConnectionsEachLeaveASixthServed)
{
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i) idle.push_back(Connect(("127.0.0." + std::to_string(10 + i / 4)).c_str()));
    for (int k = 0; k < 20; ++k) HTTPSRV_PollSockets(1);
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = Exchange("GET /a.txt HTTP/1.1\r\n\r\n", "127.0.0.20");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(StatusOf(answer), 200) << answer;
    EXPECT_LT(seconds, 1.0);
    // Each of the five still holds a connection of its own.
    for (int a = 10; a < 15; ++a) {
        int held = 0;
        for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr; c = HTTPSRV_NextConnection(c)) {
            if (std::string(HTTPSRV_IPToText(c->dwPeerAddress)) == "127.0.0." + std::to_string(a)) ++held;
        }
        EXPECT_GE(held, 1) << a;
    }
    for (int s : idle) close(s);
}

// When every slot is taken by addresses that hold several, a new address still gets in: the
// largest holder gives up its oldest connection that has sent no whole request.
TEST_F(HttpBrowser, ANewAddressGetsInWhenEverySlotIsTaken)
{
    HTTPSRV_MaxConnectionsPerAddress = 0;
    std::vector<int> idle;
    for (int i = 0; i < 16; ++i) idle.push_back(Connect("127.0.0.30"));
    for (int i = 0; i < 4; ++i) idle.push_back(Connect(("127.0.0." + std::to_string(31 + i)).c_str()));
    ServeUntil([] { return HTTPSRV_GetConnectionCount() == 20; }, 200);
    ASSERT_EQ(HTTPSRV_GetConnectionCount(), 20);
    EXPECT_EQ(StatusOf(Exchange("GET /a.txt HTTP/1.1\r\n\r\n", "127.0.0.40")), 200);
    EXPECT_TRUE(LogHas("from 127.0.0.30 closed for a newer one (the server is full)"));
    HTTPSRV_MaxConnectionsPerAddress = 16;
    for (int s : idle) close(s);
}

TEST_F(HttpBrowser, AClientThatStopsReadingLosesItsSlotAfterTheSendTimeout)
{
    test_support::WriteFile(root_ + "/big.txt", std::string(16 << 20, 'b'));
    const int s = SmallWindowClient("127.0.0.5");
    // Served until the socket takes no more.
    uint64_t sent = 0;
    int sameFor = 0;
    ServeUntil([&] {
        const T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection();
        if (c == nullptr) return true;
        sameFor = c->u64BytesSent == sent ? sameFor + 1 : 0;
        sent = c->u64BytesSent;
        return c->iState == HTTP_STATE_SENDING_BODY && sameFor >= 20;
    }, 2000);
    ASSERT_EQ(HTTPSRV_GetConnectionCount(), 1);
    HTTPSRV_OnTimer(FakeNow);
    FakeNow += HTTPSRV_SEND_TIMEOUT_S - 1;
    HTTPSRV_OnTimer(FakeNow);
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 1);
    FakeNow += 2;
    HTTPSRV_OnTimer(FakeNow);
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 0);
    EXPECT_TRUE(LogHas("the client took no data for 10 s"));
    close(s);
}

// A reader that is only slow keeps its connection: each byte taken restarts the time.
TEST_F(HttpBrowser, ASlowReaderKeepsItsConnection)
{
    test_support::WriteFile(root_ + "/big.txt", std::string(16 << 20, 'b'));
    const int s = SmallWindowClient("127.0.0.6");
    bool closed = false;
    size_t got = 0;
    // Six steps of eight seconds: past the send time-out, within the idle one.
    for (int step = 0; step < 6 && !closed; ++step) {
        for (int k = 0; k < 5; ++k) HTTPSRV_PollSockets(1);
        // A few kilobytes a step: far slower than the server could send.
        char buffer[4096];
        const ssize_t n = recv(s, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) got += static_cast<size_t>(n);
        for (int k = 0; k < 5; ++k) HTTPSRV_PollSockets(1);
        FakeNow += HTTPSRV_SEND_TIMEOUT_S - 2;
        HTTPSRV_OnTimer(FakeNow);
    }
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 1);
    EXPECT_GT(got, 0u);
    EXPECT_FALSE(LogHas("took no data"));
    close(s);
}

// Page loads alone hold no web receiver slot: ten addresses that fetched the receiver page
// (one of them ten times) and never opened its socket leave room for an eleventh's socket.
TEST_F(HttpBrowser, TenReceiverPageLoadsLeaveAWebSocketSlot)
{
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(StatusOf(Exchange("GET /index.wrx HTTP/1.1\r\n\r\n", "127.0.0.2")), 200);
    }
    for (int i = 3; i <= 11; ++i) {
        const std::string from = "127.0.0." + std::to_string(i);
        EXPECT_EQ(StatusOf(Exchange("GET /index.wrx HTTP/1.1\r\n\r\n", from.c_str())), 200);
    }
    EXPECT_EQ(OWRX_CountClients(), 0);
    EXPECT_EQ(Upgrade("127.0.0.12"), "HTTP/1.1 101 Switching Protocols");
    EXPECT_NE(Hello(open_.back()).find("setup"), std::string::npos);
    EXPECT_EQ(OWRX_CountClients(), 1);
    ASSERT_NE(OWRX_FindClient(htonl(INADDR_LOOPBACK + 11)), nullptr);
    EXPECT_EQ(OWRX_FindClient(htonl(INADDR_LOOPBACK + 11))->iState, OWRX_STATE_ACTIVE);
}

// Ten clients that said hello hold the ten slots; the eleventh address is refused before the
// upgrade.
TEST_F(HttpBrowser, TheEleventhReceiverSocketIsRefused)
{
    for (int i = 2; i <= 11; ++i) {
        const std::string from = "127.0.0." + std::to_string(i);
        EXPECT_EQ(Upgrade(from.c_str()), "HTTP/1.1 101 Switching Protocols") << from;
        EXPECT_NE(Hello(open_.back()).find("setup"), std::string::npos) << from;
    }
    EXPECT_EQ(OWRX_CountClients(), 10);
    EXPECT_EQ(Upgrade("127.0.0.12"), "HTTP/1.1 503 Service Unavailable");
}

// Sockets that never say hello hold no receiver slot, and each is closed 10 s after it opened;
// a client that says hello meanwhile gets a slot and is served.
TEST_F(HttpBrowser, SilentReceiverSocketsHoldNoSlot)
{
    std::vector<int> silent;
    for (int i = 2; i <= 11; ++i) {
        const std::string from = "127.0.0." + std::to_string(i);
        EXPECT_EQ(Upgrade(from.c_str()), "HTTP/1.1 101 Switching Protocols") << from;
        silent.push_back(open_.back());
    }
    EXPECT_EQ(OWRX_CountClients(), 0);
    EXPECT_EQ(Upgrade("127.0.0.12"), "HTTP/1.1 101 Switching Protocols");
    EXPECT_NE(Hello(open_.back()).find("setup"), std::string::npos);
    EXPECT_EQ(OWRX_CountClients(), 1);
    FakeNow += 9;
    HTTPSRV_OnTimer(FakeNow);
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 11);
    FakeNow += 2;
    HTTPSRV_OnTimer(FakeNow);
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 1);
    for (int s : silent) {
        std::string back;
        bool closed = false;
        ServeUntil([&] {
            back += ReadAvailable(s, &closed);
            return closed;
        }, 100);
        EXPECT_TRUE(closed);
        // The last frame closes with "policy violation".
        ASSERT_GE(back.size(), 4u);
        EXPECT_EQ(back.substr(back.size() - 4), std::string("\x88\x02\x03\xF0", 4));
    }
    EXPECT_TRUE(LogHas("said no hello within 10 seconds."));
    EXPECT_EQ(OWRX_CountClients(), 1);
}

}  // namespace http_browser_clients_test
