// WebSocket framing on loopback: the upgrade with the RFC's sample key, a table of client
// frames (lengths of 7, 16 and 64 bits, masked or not, split and joined, fragments, pings,
// close codes, the largest payload and one byte more), server frames, and an independent
// client (python3-websockets).
#include "media/server/websocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/server/http_app.h"
#include "http_test_support.h"

namespace websocket_test {

using http_test::FakeNow;
using http_test::Frame;
using http_test::ServerFixture;

namespace {

// One delivery to the application as Record saw it: the frame's first byte (FIN bit and opcode), a
// copy of the payload, and whether a zero byte stood directly behind it.
struct T_Received {
    uint8_t First;
    std::string Payload;
    bool Terminated;
};
// At file scope because the application's handlers are plain functions without a user pointer.
// SetUp clears it, and tests that run several cases on one fixture clear it again before each
// case.
std::vector<T_Received> Received;
bool Echo = false;

// Accepts a WebSocket on whatever path was asked for, so /chat works here. Event 2 with the
// WebSocket bit set leads to the accept; anything else returns 0.
int UpgradeAll(T_HTTP_CONNECTION* c, int event)
{
    if (event == 2 && (c->dwUpgradeProtocols & HTTP_UPGRADE_WEBSOCKET) != 0) return HTTPAPP_AcceptWebSocket(c);
    return 0;
}

// Sends no greeting, so the bytes a test reads after the upgrade header are the answers to its own
// frames and can be compared whole.
int KeepOpen(T_HTTP_CONNECTION*)
{
    return 0;
}

// Reads payload[length], one byte past the payload, so the server's buffer must have room for a
// terminator behind even the largest frame.
void Record(T_HTTP_CONNECTION* c, uint8_t first, int length, const uint8_t* payload)
{
    Received.push_back({first, std::string(reinterpret_cast<const char*>(payload), static_cast<size_t>(length)),
                        payload[length] == 0});
    // The answer repeats the first byte, so text comes back as text and binary as binary. The null
    // key leaves the frame unmasked, as a server's frames must be.
    if (Echo) HTTPSRV_SendWebSocketFrame(c, first, payload, length, nullptr);
}

// Holds one client socket at a time. Open must come first, Send then works on that socket, and the
// handlers report through Received.
class WebSocket : public ServerFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs before the handlers are assigned, so that nothing it puts into
        // HTTPSRV_App can replace them afterwards.
        ServerFixture::SetUp();
        Received.clear();
        Echo = false;
        HTTPSRV_App.OnRequest = UpgradeAll;
        HTTPSRV_App.OnWebSocketData = Record;
        HTTPSRV_App.OnWebSocketOpened = KeepOpen;
    }

    // Opens a WebSocket with the RFC's sample key; the server's answer header.
    std::string Open()
    {
        // Overwrites the former descriptor without closing it, so a test that opens in a loop must
        // close the old socket itself at the end of each case.
        socket_ = Connect();
        const std::string request =
            "GET /chat HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\n"
            "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Sec-WebSocket-Version: 13\r\n\r\n";
        return SendForHeader(socket_, request);
    }

    // Sends bytes and serves a few rounds; what the server sent back and whether it closed.
    std::string Send(const std::string& bytes, bool* closed)
    {
        // The server may have closed the connection already; MSG_NOSIGNAL turns that into a failed
        // send instead of a SIGPIPE that would end the whole test program.
        send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        std::string back;
        // All ten rounds run even when an answer is already in, because the close may arrive in a
        // later round than the bytes before it. Callers pass closed in as false.
        for (int i = 0; i < 10; ++i) {
            HTTPSRV_PollSockets(5);
            back += ReadAvailable(socket_, closed);
        }
        return back;
    }

    void TearDown() override
    {
        // Tests that close their socket themselves set it to -1. Without that the same number
        // would be closed twice, and by then it could belong to another descriptor.
        if (socket_ >= 0) close(socket_);
        ServerFixture::TearDown();
    }

    int socket_ = -1;
};

}  // namespace

TEST_F(WebSocket, UpgradeAnswerCarriesTheAcceptValueOfTheSampleKey)
{
    const std::string answer = Open();
    // rfind with position 0 is a prefix test: the status line and the first two headers must stand
    // at the very start and in this order.
    EXPECT_EQ(answer.rfind("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n", 0), 0u)
        << answer;
    // The accept value is the base64 form of a SHA-1 over the key and the protocol's fixed GUID,
    // so this sample key has exactly one right answer. The find is case-sensitive and pins the
    // header's spelling too.
    EXPECT_NE(answer.find("Sec-Websocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);
    ASSERT_NE(HTTPSRV_FirstConnection(), nullptr);
    EXPECT_EQ(HTTPSRV_FirstConnection()->iState, HTTP_STATE_WEBSOCKET);
}

TEST_F(WebSocket, UpgradeWithoutKeyIsABadRequest)
{
    // Puts the program's own application back in place of UpgradeAll, so that its handling of /ws/
    // is what gets tested.
    HTTPSRV_App = HTTPSRV_DefaultApp;
    const std::string answer =
        Exchange("GET /ws/ HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Version: 13\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << answer;
}

TEST_F(WebSocket, ClientFramesReachTheApplication)
{
    Open();
    // 300 bytes no longer fit the 7-bit length, which ends at 125. 2040 is the largest payload the
    // server takes; CloseFramesEndTheConnection sends 2041 and is refused.
    const std::string p300(300, 'm');
    const std::string p2040(2040, 'L');
    // The last argument of Frame, where given, forces a longer length field than needed: "hi" goes
    // out with a 16-bit length of 2 and must still be accepted. Fragments are expected one by one
    // under their own first bytes, 0x01 and 0x80, not joined into a message.
    const struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::pair<uint8_t, std::string>> expected;
    } cases[] = {
        {"masked text", Frame(0x81, "MSG x=1", true), {{0x81, "MSG x=1"}}},
        {"16-bit length", Frame(0x82, p300, true), {{0x82, p300}}},
        {"16-bit length of a short payload", Frame(0x81, "hi", true, 16), {{0x81, "hi"}}},
        {"64-bit length", Frame(0x82, "sixty-four", true, 64), {{0x82, "sixty-four"}}},
        {"two frames joined", Frame(0x81, "one", true) + Frame(0x81, "two", true), {{0x81, "one"}, {0x81, "two"}}},
        {"fragments", Frame(0x01, "frag", true) + Frame(0x80, "ment", true), {{0x01, "frag"}, {0x80, "ment"}}},
        {"largest payload", Frame(0x82, p2040, true), {{0x82, p2040}}},
        {"pong is ignored", Frame(0x8A, "pp", true), {}},
    };
    // The cases share the one connection opened above, so each also shows that the frame before it
    // left the receiver ready for a new one.
    for (const Case& c : cases) {
        Received.clear();
        bool closed = false;
        Send(c.bytes, &closed);
        EXPECT_FALSE(closed) << c.name;
        // An ASSERT, because the loop below indexes Received by the expected count and would read
        // past its end if a frame were missing.
        ASSERT_EQ(Received.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(Received[i].First, c.expected[i].first) << c.name;
            EXPECT_EQ(Received[i].Payload, c.expected[i].second) << c.name;
            EXPECT_TRUE(Received[i].Terminated) << c.name;
        }
    }
}

// Frames no conforming client sends end the connection with a protocol-error close frame.
TEST_F(WebSocket, FramesThatBreakTheProtocolAreClosedWith1002)
{
    // 0x03EA is 1002 in network byte order. The frame is unmasked because it comes from the
    // server.
    const std::string closeFrame = Frame(0x88, std::string("\x03\xEA", 2), false);
    // In the first byte 0x80 is FIN, 0x40, 0x20 and 0x10 are the reserved bits, and the low four
    // bits are the opcode: 0xC1 is a whole text frame with RSV1 set. Control frames must have FIN
    // set and carry at most 125 bytes, hence the fragmented ones and the ping of 126.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"RSV1", Frame(0xC1, "x", true)},
        {"RSV2", Frame(0xA1, "x", true)},
        {"RSV3", Frame(0x91, "x", true)},
        {"reserved data opcode 3", Frame(0x83, "x", true)},
        {"reserved data opcode 7", Frame(0x87, "x", true)},
        {"reserved control opcode 11", Frame(0x8B, "x", true)},
        {"reserved control opcode 15", Frame(0x8F, "x", true)},
        {"fragmented ping", Frame(0x09, "p", true)},
        {"fragmented close", Frame(0x08, std::string("\x03\xE8", 2), true)},
        {"fragmented pong", Frame(0x0A, "p", true)},
        {"ping of 126 bytes", Frame(0x89, std::string(126, 'p'), true)},
    };
    for (const auto& c : cases) {
        // The server ends the connection in each case, so the next one needs a fresh socket.
        Open();
        Received.clear();
        bool closed = false;
        const std::string back = Send(c.bytes, &closed);
        EXPECT_EQ(back, closeFrame) << c.name;
        EXPECT_TRUE(closed) << c.name;
        EXPECT_TRUE(Received.empty()) << c.name;
        close(socket_);
        socket_ = -1;
        // Serves until the server has let go of the old connection, so that the next case starts
        // with none left over.
        ServeUntil([] { return HTTPSRV_GetConnectionCount() == 0; }, 100);
    }
}

// Messages a conforming client never sends: a continuation without a message under way and a
// new message inside a fragmented one end with 1002; text that is not UTF-8 with 1007, also
// when the fault lies across fragments or a fragmented text ends inside a character.
TEST_F(WebSocket, MessagesThatBreakTheirRulesAreClosed)
{
    // The euro sign takes three bytes in UTF-8, so cutting it after one or two leaves a sequence
    // that is incomplete but not yet wrong.
    const std::string euro = "\xE2\x82\xAC";
    const struct {
        const char* name;
        std::string bytes;
        uint16_t code;  // 0: stays open
        // The payloads the application gets before the fault shows. A good first fragment is
        // handed over at once, so "a" arrives although its message fails later. For the same
        // reason a split character reaches the application in two parts, and the UTF-8 check has
        // to carry its state from one frame to the next.
        std::vector<std::string> delivered;
    } cases[] = {
        {"orphan continuation", Frame(0x80, "x", true), 1002, {}},
        {"orphan unfinished continuation", Frame(0x00, "x", true), 1002, {}},
        {"text inside a fragmented text", Frame(0x01, "a", true) + Frame(0x81, "b", true), 1002, {"a"}},
        {"binary inside a fragmented binary", Frame(0x02, "a", true) + Frame(0x82, "b", true), 1002, {"a"}},
        {"continuation after a whole message", Frame(0x81, "a", true) + Frame(0x80, "b", true), 1002, {"a"}},
        {"text not UTF-8", Frame(0x81, "caf\xE9", true), 1007, {}},
        {"overlong encoding", Frame(0x81, "\xC0\xAF", true), 1007, {}},
        {"surrogate", Frame(0x81, "\xED\xA0\x80", true), 1007, {}},
        {"above U+10FFFF", Frame(0x81, "\xF4\x90\x80\x80", true), 1007, {}},
        {"text ending inside a character", Frame(0x81, euro.substr(0, 2), true), 1007, {}},
        {"fragments ending inside a character", Frame(0x01, "a", true) + Frame(0x80, euro.substr(0, 1), true), 1007,
         {"a"}},
        {"bad byte in the second fragment", Frame(0x01, "a", true) + Frame(0x80, "\xFF", true), 1007, {"a"}},
        // Valid ones stay open.
        {"character split over fragments", Frame(0x01, "1 " + euro.substr(0, 1), true) + Frame(0x80, euro.substr(1), true),
         0, {"1 " + euro.substr(0, 1), euro.substr(1)}},
        {"ping between fragments", Frame(0x01, "a", true) + Frame(0x89, "p", true) + Frame(0x80, "b", true), 0,
         {"a", "b"}},
        {"binary is not UTF-8", Frame(0x82, "\xFF\xFE", true), 0, {"\xFF\xFE"}},
        {"four-byte character", Frame(0x81, "\xF0\x9F\x93\xBB", true), 0, {"\xF0\x9F\x93\xBB"}},
    };
    for (const auto& c : cases) {
        Open();
        Received.clear();
        bool closed = false;
        const std::string back = Send(c.bytes, &closed);
        if (c.code != 0) {
            // Builds the code high byte first: 1007 is 0x03EF and gives the bytes 0x03 and 0xEF.
            const std::string closeFrame = Frame(0x88, std::string{static_cast<char>(c.code >> 8), static_cast<char>(c.code & 0xFF)}, false);
            // Compares the last four bytes, two of header and two of code. An answer shorter than
            // that is compared whole, which keeps substr from starting before the string.
            EXPECT_EQ(back.substr(back.size() >= 4 ? back.size() - 4 : 0), closeFrame) << c.name;
            EXPECT_TRUE(closed) << c.name;
        } else {
            EXPECT_FALSE(closed) << c.name;
        }
        EXPECT_EQ(Received.size(), c.delivered.size()) << c.name;
        // The count above is checked with EXPECT and the test goes on after a mismatch, so the
        // loop stops at the shorter of the two lists.
        for (size_t i = 0; i < std::min(Received.size(), c.delivered.size()); ++i) {
            EXPECT_EQ(Received[i].Payload, c.delivered[i]) << c.name;
        }
        close(socket_);
        socket_ = -1;
        ServeUntil([] { return HTTPSRV_GetConnectionCount() == 0; }, 100);
    }
}

TEST_F(WebSocket, HandshakeVersionsOtherThan13AreRefused)
{
    const struct {
        const char* name;
        // Brings its own line end, so an empty string leaves the header out altogether and the
        // blank line that ends the request still follows correctly.
        const char* versionLine;
        int status;
    } cases[] = {
        {"version 99", "Sec-WebSocket-Version: 99\r\n", 426},
        {"version 8", "Sec-WebSocket-Version: 8\r\n", 426},
        {"no version", "", 400},
        {"version 13", "Sec-WebSocket-Version: 13\r\n", 101},
    };
    for (const auto& c : cases) {
        const int s = Connect();
        const std::string request = std::string("GET /chat HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\n") +
                                    "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                                    c.versionLine + "\r\n";
        const std::string answer = SendForHeader(s, request, 300);
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name << "\n" << answer;
        // A refusal for the version must name the one the server speaks, so that a client can try
        // again with it.
        if (c.status == 426) {
            EXPECT_NE(answer.find("\r\nSec-WebSocket-Version: 13\r\n"), std::string::npos) << answer;
        }
        close(s);
        ServeUntil([] { return HTTPSRV_GetConnectionCount() == 0; }, 100);
    }
}

TEST_F(WebSocket, FrameSplitOverSegmentsIsDeliveredOnce)
{
    Open();
    // The forced 64-bit length makes a header of 2 + 8 + 4 = 14 bytes, so the whole frame has 214.
    // Bytes 2 to 9 are the length and 10 to 13 the mask, which places the cuts at 5 and 12.
    const std::string frame = Frame(0x82, std::string(200, 's'), true, 64);
    // Cut inside the 64-bit length, inside the mask and inside the payload.
    const size_t cuts[] = {5, 12, 100, frame.size()};
    size_t from = 0;
    bool closed = false;
    for (size_t cut : cuts) {
        // Send serves ten rounds before it returns, which gives the server time to read this piece
        // before the next one is sent. Written back to back, the pieces could arrive joined.
        Send(frame.substr(from, cut - from), &closed);
        from = cut;
        EXPECT_EQ(Received.size(), cut == frame.size() ? 1u : 0u) << cut;
    }
    EXPECT_FALSE(closed);
    EXPECT_EQ(Received[0].Payload, std::string(200, 's'));
}

TEST_F(WebSocket, PingsOfEveryAllowedSizeGetTheirPong)
{
    Open();
    // 125 is the most a control frame may carry, and 0 checks that an empty ping is answered as
    // well. The pong brings the same payload back, unmasked.
    for (size_t n : {size_t{0}, size_t{4}, size_t{124}, size_t{125}}) {
        const std::string payload(n, 'p');
        bool closed = false;
        const std::string back = Send(Frame(0x89, payload, true), &closed);
        EXPECT_EQ(back, Frame(0x8A, payload, false)) << n;
        EXPECT_EQ(HTTPSRV_FirstConnection()->iPongPending, 0) << n;
    }
    EXPECT_TRUE(Received.empty());
}

TEST_F(WebSocket, CloseFramesEndTheConnection)
{
    // A valid code is echoed without the client's reason text, so "bye" does not come back. The
    // last two cases send a header alone and must be refused on the announced length: 0x07F9 is
    // 2041, and the 64-bit value is 2^40 + 5, which would pass as 5 if its upper half were
    // dropped. 0x03F1 is 1009, message too big.
    const struct {
        const char* name;
        std::string bytes;
        std::string answer;
    } cases[] = {
        {"client close 1000", Frame(0x88, std::string("\x03\xE8", 2), true), Frame(0x88, std::string("\x03\xE8", 2), false)},
        {"client close 1001", Frame(0x88, std::string("\x03\xE9", 2) + "bye", true), Frame(0x88, std::string("\x03\xE9", 2), false)},
        {"client close without code", Frame(0x88, "", true), std::string("\x88\x00", 2)},
        {"client close 3000", Frame(0x88, std::string("\x0B\xB8", 2), true), Frame(0x88, std::string("\x0B\xB8", 2), false)},
        // Codes no endpoint may send, and half a code, are protocol errors: never echoed.
        {"client close 1005", Frame(0x88, std::string("\x03\xED", 2), true), Frame(0x88, std::string("\x03\xEA", 2), false)},
        {"client close 1006", Frame(0x88, std::string("\x03\xEE", 2), true), Frame(0x88, std::string("\x03\xEA", 2), false)},
        {"client close 1015", Frame(0x88, std::string("\x03\xF7", 2), true), Frame(0x88, std::string("\x03\xEA", 2), false)},
        {"client close 999", Frame(0x88, std::string("\x03\xE7", 2), true), Frame(0x88, std::string("\x03\xEA", 2), false)},
        {"client close with one byte", Frame(0x88, std::string("\x03", 1), true), Frame(0x88, std::string("\x03\xEA", 2), false)},
        // A client frame without a mask.
        {"unmasked binary", Frame(0x82, "abc", false), Frame(0x88, std::string("\x03\xEA", 2), false)},
        {"unmasked close", Frame(0x88, std::string("\x03\xE8", 2), false), Frame(0x88, std::string("\x03\xEA", 2), false)},
        {"one byte too long", Frame(0x82, std::string(2041, 'x'), true), Frame(0x88, std::string("\x03\xF1", 2), false)},
        {"16-bit 2041", std::string("\x82\xFE\x07\xF9\x01\x02\x03\x04", 8), Frame(0x88, std::string("\x03\xF1", 2), false)},
        {"64-bit beyond 32 bits", std::string("\x82\xFF\x00\x00\x01\x00\x00\x00\x00\x05\x01\x02\x03\x04", 14), Frame(0x88, std::string("\x03\xF1", 2), false)},
    };
    for (const auto& c : cases) {
        Open();
        bool closed = false;
        std::string back = Send(c.bytes, &closed);
        // Goes on reading into the same string, since the close may come after the rounds that
        // Send serves.
        ServeUntil([&] {
            back += ReadAvailable(socket_, &closed);
            return closed;
        }, 50);
        EXPECT_TRUE(closed) << c.name;
        EXPECT_EQ(back, c.answer) << c.name;
        EXPECT_EQ(HTTPSRV_GetConnectionCount(), 0) << c.name;
        close(socket_);
        socket_ = -1;
    }
}

TEST_F(WebSocket, IdleTimeoutEndsWithGoingAway)
{
    Open();
    // Moves the tests' clock and calls the timer by hand, so 61 idle seconds pass without waiting.
    // The code expected below, 0x03E9, is 1001.
    FakeNow += 61;
    HTTPSRV_OnTimer(FakeNow);
    bool closed = false;
    std::string back;
    ServeUntil([&] {
        back += ReadAvailable(socket_, &closed);
        return closed;
    }, 50);
    EXPECT_EQ(back, Frame(0x88, std::string("\x03\xE9", 2), false));
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 0);
}

TEST_F(WebSocket, ServerFramesAndTheTransmitArea)
{
    Open();
    T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(HTTPSRV_GetFreeTxSpace(c), 2048);
    const std::string big(2043, 'b');
    // One byte over the limit: the call returns 0 and leaves nothing in the transmit buffer. An
    // empty payload and a null pointer are turned down in the same way, and 2042 bytes are the
    // most it takes.
    EXPECT_EQ(HTTPSRV_SendWebSocketFrame(c, 0x82, big.data(), 2043, nullptr), 0);
    EXPECT_EQ(c->iWsTxFill, 0);
    EXPECT_EQ(HTTPSRV_SendWebSocketFrame(c, 0x82, big.data(), 0, nullptr), 0);
    EXPECT_EQ(HTTPSRV_SendWebSocketFrame(c, 0x82, nullptr, 5, nullptr), 0);
    EXPECT_EQ(HTTPSRV_SendWebSocketFrame(c, 0x82, big.data(), 2042, nullptr), 1);
    bool closed = false;
    std::string back;
    // Stops at 2046 bytes, which are 4 of header and 2042 of payload. The loop runs no
    // HTTPSRV_PollSockets of its own.
    for (int i = 0; i < 20 && back.size() < 2046; ++i) {
        usleep(1000);
        back += ReadAvailable(socket_, &closed);
    }
    EXPECT_EQ(back, Frame(0x82, std::string(2042, 'b'), false));
    const uint8_t key[4] = {1, 2, 3, 4};
    EXPECT_EQ(HTTPSRV_SendWebSocketFrame(c, 0x81, "abcd", 4, key), 1);
    back.clear();
    for (int i = 0; i < 20 && back.size() < 10; ++i) {
        usleep(1000);
        back += ReadAvailable(socket_, &closed);
    }
    // 0x84 is the mask bit plus a length of 4, followed by the key. The payload is XORed with the
    // key byte by byte: 'a' is 0x61 and 0x61 ^ 1 = 0x60, and likewise 'b' ^ 2, 'c' ^ 3 and 'd' ^
    // 4.
    EXPECT_EQ(back, std::string("\x81\x84\x01\x02\x03\x04", 6) + std::string("\x60\x60\x60\x60", 4));
}

// Needs no server, so it runs without the fixture. The lengths sit on the borders of the forms:
// 125 is the last in one byte, 126 the first and 65535 the last with the 16-bit field. With a key
// the mask bit is added, so 300 gives 0xFE, 0x01, 0x2C and then the four key bytes.
TEST(WebSocketHeader, HeaderLengthsAndBytes)
{
    const uint8_t key[4] = {9, 8, 7, 6};
    const struct {
        int length;
        bool masked;
        std::string bytes;
    } cases[] = {
        {0, false, std::string("\x82\x00", 2)},
        {125, false, std::string("\x82\x7D", 2)},
        {126, false, std::string("\x82\x7E\x00\x7E", 4)},
        {65535, false, std::string("\x82\x7E\xFF\xFF", 4)},
        {5, true, std::string("\x82\x85\x09\x08\x07\x06", 6)},
        {300, true, std::string("\x82\xFE\x01\x2C\x09\x08\x07\x06", 8)},
    };
    for (const auto& c : cases) {
        uint8_t out[16];
        const int n = WS_BuildFrameHeader(out, 0x82, c.length, c.masked ? key : nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), c.bytes) << c.length;
    }
}

TEST_F(WebSocket, IndependentClientTalksToTheServer)
{
    // Tries the import first, so a machine without the module skips the test instead of failing
    // it.
    if (std::system((std::string(SystemPython()) + " -c 'import websockets' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "python3-websockets is not installed";
    }
    Echo = true;
    // Compression is switched off in the client because compressed messages set RSV1, which this
    // server treats as a protocol error. The 200 binary bytes need the 16-bit length in both
    // directions, and leaving the "async with" block starts the close handshake that ends in 1000.
    const std::string out = Python(R"PY(
import asyncio, sys, websockets
async def main():
    async with websockets.connect("ws://127.0.0.1:%s/ws" % sys.argv[1], compression=None) as ws:
        await ws.send("hello there")
        print("echo", await ws.recv())
        await ws.send(bytes(range(200)))
        print("binary", len(await ws.recv()))
        pong = await ws.ping(b"abc")
        await asyncio.wait_for(pong, 10)
        print("pong ok")
    print("closed", ws.close_code)
asyncio.run(main())
)PY");
    EXPECT_NE(out.find("echo hello there"), std::string::npos) << out;
    EXPECT_NE(out.find("binary 200"), std::string::npos) << out;
    EXPECT_NE(out.find("pong ok"), std::string::npos) << out;
    EXPECT_NE(out.find("closed 1000"), std::string::npos) << out;
}

}  // namespace websocket_test
