// The HTTP server core on loopback: files from the page folder and nothing outside it, error
// answers with status lines, the connection limit, time-outs with an injected clock, the
// bandwidth limit and the event log.
#include <gtest/gtest.h>

#include <string>

#include "media/server/http_server.h"
#include "media/server/websocket.h"
#include "http_test_support.h"

namespace http_server_test {

using http_test::FakeNow;
using http_test::ServerFixture;

namespace {

// The fixture adds nothing to ServerFixture beyond the suite's name; Exchange, Connect, LogHas,
// port_ and root_ come from the base. The tests drive the server by hand: HTTPSRV_PollSockets or
// ServeUntil moves the sockets, and HTTPSRV_OnTimer with FakeNow moves the time. A real sleep
// therefore only lets bytes travel over loopback and never brings a time-out closer.
class HttpServer : public ServerFixture {};

// Gives -1 when the answer does not begin with a status line, so an empty or broken answer fails
// the comparison in the test instead of throwing in std::stoi.
int StatusOf(const std::string& answer)
{
    if (answer.rfind("HTTP/1.1 ", 0) != 0) return -1;
    // "HTTP/1.1 " is nine characters long, so the three after it are the code: "HTTP/1.1 404 Not
    // Found" gives 404.
    return std::stoi(answer.substr(9, 3));
}

// Gives the same empty string for a missing header end and for an empty body. A test that expects
// no body therefore has to check the status as well, as the HEAD case below does.
std::string BodyOf(const std::string& answer)
{
    const size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? "" : answer.substr(at + 4);
}

}  // namespace

TEST_F(HttpServer, ServesFilesWithLengthAndType)
{
    const std::string answer = Exchange("GET /a.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    // The whole answer is compared, so the order of the header fields and the closing blank line
    // are pinned too. The length 10 is that of "plain text".
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\nConnection: close\r\n\r\nplain text");
    const std::string json = Exchange("GET /sub/b.json HTTP/1.1\r\n\r\n");
    EXPECT_NE(json.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(json), "{\"b\":1}");
    const std::string home = Exchange("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(BodyOf(home), "<html>home</html>");
    // HEAD must announce the same length as GET, 10, while sending no body. The status check shows
    // that the empty body belongs to a real answer.
    const std::string head = Exchange("HEAD /a.txt HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusOf(head), 200);
    EXPECT_NE(head.find("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(head), "");
}

TEST_F(HttpServer, ErrorAnswersCarryAStatusLine)
{
    const std::string missing = Exchange("GET /nothing.html HTTP/1.1\r\n\r\n");
    const std::string body = "<body><h1>404 Not Found</h1></body>";
    // The length is computed from the expected body, which has 35 characters; the Python client
    // test below relies on the same number.
    EXPECT_EQ(missing, "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // /pot does not exist either, yet the answer is 501 and not 404: an unknown method outweighs a
    // missing file.
    EXPECT_EQ(StatusOf(Exchange("BREW /pot HTTP/1.1\r\n\r\n")), 501);
    EXPECT_TRUE(LogHas("Unsupported 'method'"));
    EXPECT_EQ(StatusOf(Exchange("GET /sub HTTP/1.1\r\n\r\n")), 404);  // a folder is no file
    EXPECT_TRUE(LogHas("404 - "));
}

TEST_F(HttpServer, NoRequestReachesAFileOutsideThePageFolder)
{
    // curl sends the paths exactly as written; every method, every spelling of "up".
    const char* paths[] = {"/../c", "/..\\c", "/%2e%2e/c", "/a/../../c", "c", "cd", "/sub/../../c",
                           "/..", "../pagesc", "/..%2fc"};
    const char* methods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS"};
    // The same client reaches a file inside the page folder.
    const std::string inside = RunClient({"curl", "-s", "--path-as-is", "http://127.0.0.1:" + std::to_string(port_) + "/sub/../a.txt"});
    // /sub/../a.txt would end inside the page folder and is still refused. The rule looks at the
    // ".." segment itself, not at where the path would lead.
    EXPECT_EQ(inside, "<body><h1>400 Bad Request</h1></body>");
    // This shows that curl does reach the server and gets a file. Without it, a client that never
    // connects would pass every check in the loops below.
    EXPECT_EQ(RunClient({"curl", "-s", "--path-as-is", "http://127.0.0.1:" + std::to_string(port_) + "/a.txt"}), "plain text");
    // Six methods times ten paths make sixty requests, each through a curl process of its own.
    for (const char* method : methods) {
        for (const char* path : paths) {
            const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/";
            // --request-target puts the path on the request line untouched.
            const std::string out = RunClient({"curl", "-s", "-i", "--path-as-is", "-X", method,
                                               "--request-target", path, url});
            // Only the absence of the marker is required, whatever the status, because the paths
            // and methods are refused in different ways. With -i the response header is part of
            // the output and is searched too. The message names the failing pair.
            EXPECT_EQ(out.find("CANARY"), std::string::npos) << method << " " << path << "\n" << out;
            HTTPSRV_ClearIPLists();  // POST blacklists the sender; the next case starts afresh
        }
    }
    // A ".." segment is refused with 400 for every method, not only GET and HEAD.
    EXPECT_EQ(StatusOf(Exchange("PUT /a/../../c HTTP/1.1\r\n\r\n")), 400);
    // The doubled backslash is C++ escaping; one backslash goes over the wire. It has to count as
    // a separator, or "..\c" would pass as a single odd file name.
    EXPECT_EQ(StatusOf(Exchange("DELETE /..\\c HTTP/1.1\r\n\r\n")), 400);
    // A path without a leading '/' stays in the page folder.
    EXPECT_EQ(BodyOf(Exchange("GET a.txt HTTP/1.1\r\n\r\n")), "plain text");
    // ".." inside a name is no segment.
    test_support::WriteFile(root_ + "/x..y.txt", "dots");
    EXPECT_EQ(BodyOf(Exchange("GET /x..y.txt HTTP/1.1\r\n\r\n")), "dots");
}

TEST_F(HttpServer, PythonHttpClientReadsStatusLines)
{
    // Python's http.client is an independent reader of the answers: it raises an exception on a
    // malformed status line, so the expected text is then missing from the output. It also sends
    // "/a/../x" as written, without resolving the dots first.
    const std::string out = Python(R"PY(
import http.client, sys
port = int(sys.argv[1])
for method, path in [("GET", "/a.txt"), ("GET", "/missing"), ("GET", "/a/../x"), ("BREW", "/")]:
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
    c.request(method, path)
    r = c.getresponse()
    print(method, path, r.status, r.reason, len(r.read()))
    c.close()
)PY");
    EXPECT_NE(out.find("GET /a.txt 200 OK 10"), std::string::npos) << out;
    // 35 is the size of the 404 page, counted by the client from the bytes it read.
    EXPECT_NE(out.find("GET /missing 404 Not Found 35"), std::string::npos) << out;
    EXPECT_NE(out.find("GET /a/../x 400 Bad Request"), std::string::npos) << out;
    EXPECT_NE(out.find("BREW / 501 Not Implemented"), std::string::npos) << out;
}

TEST_F(HttpServer, TheTwentyFirstConnectionIsRefused)
{
    // Twenty WebSockets from twenty addresses: none holds more than its share, and none is a
    // request still to come, whose slot a newcomer would take.
    HTTPSRV_App.OnRequest = [](T_HTTP_CONNECTION* c, int event) {
        return event == 2 ? HTTPAPP_AcceptWebSocket(c) : 0;
    };
    HTTPSRV_App.OnWebSocketOpened = [](T_HTTP_CONNECTION*) { return 0; };
    HTTPSRV_App.OnIdle = [](T_HTTP_CONNECTION*) {};
    std::vector<int> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(Connect(("127.0.0." + std::to_string(10 + i)).c_str()));
        const std::string answer = SendForHeader(clients.back(),
                                                 "GET /ws/ HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                                 "Sec-WebSocket-Version: 13\r\n\r\n");
        EXPECT_EQ(StatusOf(answer), 101) << i;
    }
    // An assertion, because a refusal of the next client says nothing about the limit unless all
    // twenty slots are really taken.
    ASSERT_EQ(HTTPSRV_GetConnectionCount(), 20);
    const std::string out = Python(R"PY(
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=20)
try:
    c.request("GET", "/a.txt")
    r = c.getresponse()
    print("answered", r.status)
except Exception as e:
    print("refused", type(e).__name__)
)PY");
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
    EXPECT_TRUE(LogHas("(too many connections)"));
    for (int s : clients) close(s);
    // Closing the client ends is not enough: the server notices it only while its sockets are
    // polled.
    ServeUntil([] { return HTTPSRV_GetConnectionCount() == 0; });
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 0);
    // The peak survives the fall to zero, and the refused client is not counted in it.
    EXPECT_EQ(HTTPSRV_GetPeakConnectionCount(), 20);
}

TEST_F(HttpServer, HeaderInSegmentsAndOverlongHeader)
{
    const int s = Connect();
    // The cuts fall inside the path, inside a field name and in the middle of the closing
    // "\r\n\r\n", whose halves arrive in the last two parts. A parser that looked at one segment
    // at a time would miss the end of the header.
    const std::string parts[] = {"GET /a.t", "xt HTTP/1.1\r\nHo", "st: x\r\n", "\r\n"};
    std::string answer;
    bool closed = false;
    for (const std::string& part : parts) {
        send(s, part.data(), part.size(), MSG_NOSIGNAL);
        // Polling between the sends makes the server take each part by itself; sent back to back,
        // TCP could join them into one segment.
        for (int i = 0; i < 5; ++i) HTTPSRV_PollSockets(10);
        answer += ServerFixture::ReadAvailable(s, &closed);
        // The addresses are compared to single out the last part, which works because the loop
        // variable is a reference into the array. Before the blank line is complete, nothing may
        // be answered.
        if (&part != &parts[3]) {
            EXPECT_EQ(answer, "");
        }
    }
    ServeUntil([&] {
        answer += ServerFixture::ReadAvailable(s, &closed);
        return closed;
    });
    close(s);
    EXPECT_EQ(BodyOf(answer), "plain text");

    // This is 21 + 3 + 2100 = 2124 bytes with no blank line at the end. The 431 must therefore
    // come from the length alone, while the server is still waiting for the rest of the header.
    const std::string longHeader = "GET /a.txt HTTP/1.1\r\nX: " + std::string(2100, 'y');
    EXPECT_EQ(StatusOf(Exchange(longHeader)), 431);
    EXPECT_TRUE(LogHas("too long request-header"));
}

TEST_F(HttpServer, RequestLogShowsTheDecodedQuery)
{
    test_support::WriteFile(root_ + "/x.txt", "x");
    // "%41" is logged as "A" and "+" as a space, so "b=%41+c" appears as "b=A c", behind the full
    // path of the file.
    Exchange("GET /x.txt?a=1&b=%41+c HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(LogHas("reads " + root_ + "/x.txt?a=1&b=A c"));
    Exchange("HEAD /a.txt HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(LogHas("wants 'HEAD' for " + root_ + "/a.txt"));
    // The number in brackets is the header's length in bytes: 20 for the request line and 4 for
    // the two line ends.
    EXPECT_TRUE(LogHas("rcvd hdr[24]=\"HEAD /a.txt HTTP/1.1"));
    EXPECT_TRUE(LogHas("closed, socket "));
}

TEST_F(HttpServer, KeepAliveStillClosesAfterTheAnswer)
{
    const std::string answer = Exchange("GET /a.txt HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(BodyOf(answer), "plain text");
    // The client asked to keep the connection, but the server drops it once the answer is out, so
    // no slot stays occupied.
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 0);
}

TEST_F(HttpServer, IdleConnectionIsClosedWithTheTimeoutAnswer)
{
    const int s = Connect();
    send(s, "GET /a", 6, MSG_NOSIGNAL);
    // The clock may move only after the server has accepted the connection and read the six bytes.
    // If it moved earlier, the connection would be stamped with the later time and the 59 and 61
    // seconds below would be measured from the wrong start.
    ServeUntil([] { return HTTPSRV_GetConnectionCount() == 1 && HTTPSRV_FirstConnection()->iRequestHeaderLength == 6; });
    FakeNow += 59;
    HTTPSRV_OnTimer(FakeNow);
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 1);
    // 59 seconds after accept the connection is still open; these two more make 61 and put it past
    // the one-minute limit.
    FakeNow += 2;
    HTTPSRV_OnTimer(FakeNow);
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 0);
    bool closed = false;
    std::string answer;
    // The server has already closed its end, so nothing needs polling here. The loop only gives
    // the answer real time to arrive, about a tenth of a second at least before it gives up.
    for (int i = 0; i < 100 && !closed; ++i) {
        answer += ServerFixture::ReadAvailable(s, &closed);
        usleep(1000);
    }
    close(s);
    EXPECT_EQ(StatusOf(answer), 504);
    EXPECT_TRUE(LogHas("closed due to timeout (1 min after accept)"));
}

TEST_F(HttpServer, TricklingClientsDoNotHoldTheSlotsPastTheDeadline)
{
    std::vector<int> slow;
    // Nineteen slow clients leave one of the twenty slots free for the ordinary request made in
    // the first step.
    for (int i = 0; i < 19; ++i) slow.push_back(Connect(("127.0.0." + std::to_string(10 + i)).c_str()));
    ServeUntil([] { return HTTPSRV_GetConnectionCount() == 19; });
    // Each sends a byte every 30 s, so it is never idle for 60 s.
    for (int step = 0; step < 3; ++step) {
        // MSG_NOSIGNAL matters here: in a later step the server may already have closed the
        // socket, and a plain send could then kill the test with SIGPIPE.
        for (int s : slow) send(s, "G", 1, MSG_NOSIGNAL);
        for (int i = 0; i < 5; ++i) HTTPSRV_PollSockets(10);
        FakeNow += 30;
        HTTPSRV_OnTimer(FakeNow);
        // The clock stands at 30, 60 and 90 seconds after accept in the three steps. The count is
        // checked at 30 and at the end; at exactly 60 the test leaves the outcome open.
        if (step < 1) {
            EXPECT_EQ(HTTPSRV_GetConnectionCount(), 19);
        }
        // The 20th client is served at once, trickling or not.
        if (step == 0) {
            EXPECT_EQ(BodyOf(Exchange("GET /a.txt HTTP/1.1\r\n\r\n")), "plain text");
        }
    }
    // 90 s after accept the trickling headers are past their deadline.
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 0);
    for (int s : slow) close(s);
}

TEST_F(HttpServer, BandwidthLimitSpreadsTheBodyOverTicks)
{
    // 3000 bytes are more than two ticks of the larger allowance, 2 * 512 = 1024, so the body
    // cannot be finished before the last check.
    test_support::WriteFile(root_ + "/big.txt", std::string(3000, 'z'));
    struct Case {
        int limit;
        // Body bytes expected for one tick: 512 at limit 10 and 64 at limit 1.
        size_t perTick;
    } cases[] = {{10, 512}, {1, 64}};
    for (const Case& c : cases) {
        HTTPSRV_BandwidthLimit = c.limit;
        const int s = Connect();
        const std::string request = "GET /big.txt HTTP/1.1\r\n\r\n";
        send(s, request.data(), request.size(), MSG_NOSIGNAL);
        bool closed = false;
        std::string answer;
        // Serves until the first share of the body has arrived. The 4 skips the blank line, and
        // the test for npos comes first so that the subtraction is never done without a header
        // end.
        ServeUntil([&] {
            answer += ServerFixture::ReadAvailable(s, &closed);
            return answer.find("\r\n\r\n") != std::string::npos &&
                   answer.size() - answer.find("\r\n\r\n") - 4 >= c.perTick;
        });
        // More polling without a timer call must not release more of the body; if it did, the
        // exact size checked below would be exceeded.
        for (int i = 0; i < 5; ++i) HTTPSRV_PollSockets(5);
        usleep(2000);
        answer += ServerFixture::ReadAvailable(s, &closed);
        EXPECT_EQ(BodyOf(answer).size(), c.perTick) << c.limit;
        // FakeNow has not moved: the call itself grants the next share, not the time that has
        // passed.
        HTTPSRV_OnTimer(FakeNow);
        usleep(2000);
        answer += ServerFixture::ReadAvailable(s, &closed);
        EXPECT_EQ(BodyOf(answer).size(), 2 * c.perTick) << c.limit;
        close(s);
        // Most of the file is still unsent, so the server has to notice the closed client before
        // the next case opens its own connection.
        ServeUntil([] { return HTTPSRV_GetConnectionCount() == 0; }, 10);
        for (int i = 0; i < 3; ++i) HTTPSRV_OnTimer(FakeNow);
    }
}

TEST_F(HttpServer, LogRingReplacesControlCharactersAndWraps)
{
    HTTPSRV_ClearLog();
    HTTPSRV_Log(256, "a\tb\r\nc");
    // The tab is replaced by the byte A7, while CR and LF stay. The literal is split because
    // "\xA7b" would be read as one longer hex escape.
    EXPECT_STREQ(HTTPSRV_LogRing[0].Text, "a\xA7" "b\r\nc");
    EXPECT_EQ(HTTPSRV_LogRing[0].Category, 256u);
    EXPECT_EQ(HTTPSRV_LogRing[0].Time, FakeNow);
    for (int i = 0; i < 600; ++i) HTTPSRV_Log(32, "line %d", i);
    EXPECT_EQ(HTTPSRV_LogLineCount, 500);
    EXPECT_EQ(HTTPSRV_LogWriteIndex, (601 % 500));
    EXPECT_STREQ(HTTPSRV_LogRing[0].Text, "line 499");
    const std::string longText(3000, 'q');
    HTTPSRV_Log(32, "%s", longText.c_str());
    // Slot 101 is the write index reached above. The text is cut to 1023 characters and a
    // terminating zero.
    EXPECT_EQ(std::strlen(HTTPSRV_LogRing[101].Text), 1023u);
}

TEST_F(HttpServer, StatusTextsAndPeerTexts)
{
    // The arguments are the server's own status numbers, not HTTP codes: 15 stands for the 504
    // line. A number without a line of its own, such as 99, gives the 500 line, while
    // HTTPSRV_StatusName says "unknown status" for one it does not know.
    EXPECT_STREQ(HTTPSRV_StatusLine(15), "504 Server Timeout");
    EXPECT_STREQ(HTTPSRV_StatusLine(99), "500 Internal Server Error");
    EXPECT_STREQ(HTTPSRV_StatusName(20), "you're blocked");
    EXPECT_STREQ(HTTPSRV_StatusName(21), "not my business");
    EXPECT_STREQ(HTTPSRV_StatusLine(HTTP_STATUS_LENGTH_REQUIRED), "411 Length Required");
    EXPECT_STREQ(HTTPSRV_StatusLine(HTTP_STATUS_URI_TOO_LONG), "414 URI Too Long");
    EXPECT_STREQ(HTTPSRV_StatusLine(HTTP_STATUS_VERSION_NOT_SUPPORTED), "505 HTTP Version Not Supported");
    EXPECT_STREQ(HTTPSRV_StatusLine(HTTP_STATUS_UPGRADE_REQUIRED), "426 Upgrade Required");
    EXPECT_STREQ(HTTPSRV_StatusLine(HTTP_STATUS_HEADER_TOO_LARGE), "431 Request Header Fields Too Large");
    EXPECT_STREQ(HTTPSRV_StatusName(HTTP_STATUS_HEADER_TOO_LARGE + 1), "unknown status");
    EXPECT_TRUE(HTTPSRV_IsSuccess(2));
    EXPECT_FALSE(HTTPSRV_IsSuccess(3));
    uint32_t address = 0;
    // inet_pton stores the address in network byte order, which is the form HTTPSRV_IPToText
    // expects.
    inet_pton(AF_INET, "192.168.1.7", &address);
    EXPECT_STREQ(HTTPSRV_IPToText(address), "192.168.1.7");
    char text[32];
    EXPECT_FALSE(HTTPSRV_GetPeerText(nullptr, text, sizeof text));
}

TEST_F(HttpServer, RestartOnTheSamePortWhileOldConnectionsLinger)
{
    // The server closes this connection first, so its end can linger in TIME_WAIT on the port. The
    // start below succeeds only if the listening socket may be bound again in spite of that.
    EXPECT_EQ(BodyOf(Exchange("GET /a.txt HTTP/1.1\r\n\r\n")), "plain text");
    HTTPSRV_Stop();
    EXPECT_TRUE(LogHas("Server Stopped"));
    ASSERT_EQ(HTTPSRV_Start(port_, nullptr, root_.c_str(), HTTPSRV_WINDOW_MESSAGE), 1);
    EXPECT_EQ(BodyOf(Exchange("GET /a.txt HTTP/1.1\r\n\r\n")), "plain text");
}

TEST(HttpServerText, AppendPadAndCopyHelpers)
{
    char line[32];
    char* p = line;
    HTTPSRV_AppendText(&p, line + sizeof line, "1.2.3.4");
    HTTPSRV_PadToColumn(&p, line + sizeof line, line, 10);
    HTTPSRV_AppendFormat(&p, line + sizeof line, "%d", 42);
    EXPECT_STREQ(line, "1.2.3.4   42");
    p = line;
    HTTPSRV_AppendText(&p, line + sizeof line, "abcdefghijkl");
    // Twelve characters are already past column 6. The text is cut back to five and a space
    // follows, so that neighbouring table columns stay apart.
    HTTPSRV_PadToColumn(&p, line + sizeof line, line, 6);
    EXPECT_STREQ(line, "abcde ");
    char small[5];
    p = small;
    // The return value is the number of characters written. In a buffer of five bytes that is
    // three, followed by the terminating zero.
    EXPECT_EQ(HTTPSRV_AppendText(&p, small + sizeof small, "abcdef"), 3);
    EXPECT_STREQ(small, "abc");
    const char* source = "key=value\r\n";
    char out[16];
    EXPECT_EQ(HTTPSRV_CopyUntil(&source, out, sizeof out, '='), 3);
    EXPECT_STREQ(out, "key");
    // The match succeeds only because HTTPSRV_CopyUntil also stepped over the '='. A successful
    // match consumes its character, so the second call meets the 'a' and fails.
    EXPECT_EQ(HTTPSRV_MatchChar(&source, 'v'), 1);
    EXPECT_EQ(HTTPSRV_MatchChar(&source, 'v'), 0);
}

// The default page folder in a fresh data folder does not exist: the pages shipped with the
// program are served instead; any folder the user chose is served as it is.
TEST(HttpServerPageFolder, ADefaultFolderWithoutPagesFallsBackToTheShippedOnes)
{
    test_support::TempDir dir;
    const std::string data = dir.path() + "/data";
    const std::string defaultFolder = data + "/server_pages";
    const std::string besideProgram = dir.path() + "/bin/server_pages";
    const std::string installed = dir.path() + "/share/telvoro/server_pages";
    const std::string chosen = dir.path() + "/mine";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(installed);
    // The order is the order of preference. At first only the installed folder exists and is
    // taken; once the one beside the program has been created, it wins although both are there.
    const std::vector<std::string> shipped = {besideProgram, installed};
    EXPECT_EQ(HTTPSRV_ChoosePageFolder(defaultFolder, defaultFolder, shipped), installed);
    // A trailing slash must not turn the default folder into a chosen one, which would be served
    // as it is although it is missing.
    EXPECT_EQ(HTTPSRV_ChoosePageFolder(defaultFolder + "/", defaultFolder, shipped), installed);
    std::filesystem::create_directories(besideProgram);
    EXPECT_EQ(HTTPSRV_ChoosePageFolder(defaultFolder, defaultFolder, shipped), besideProgram);
    // A chosen folder, even a missing one, is the user's word.
    EXPECT_EQ(HTTPSRV_ChoosePageFolder(chosen, defaultFolder, shipped), chosen);
    // Once the data folder has pages of its own, they are served.
    std::filesystem::create_directories(defaultFolder);
    EXPECT_EQ(HTTPSRV_ChoosePageFolder(defaultFolder, defaultFolder, shipped), defaultFolder);
    // Nothing shipped either: the configured folder stays (and its pages answer 404).
    EXPECT_EQ(HTTPSRV_ChoosePageFolder(chosen, chosen, {dir.path() + "/none"}), chosen);
}

}  // namespace http_server_test
