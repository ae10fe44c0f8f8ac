// The network stream client against peers on loopback: a Python server that checks our request
// and serves streams of time-stamped blocks built with struct, a closed port, an https URL; and
// the client's naming, parsing and queueing rules.
#include "media/inet_client.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/media_test_support.h"
#include "media/stream_names.h"
#include "media/vorbis_file_io.h"

// Handed to posix_spawnp below, so that the child gets the environment of the test.
extern char** environ;

namespace inet_client_test {

namespace {

// Serves one connection on an ephemeral loopback port: prints the port, reads the request,
// answers with a header and a stream of blocks (mode "vlfrx": bare VT_BLOCKs; "uncompressed":
// sync header + VT_BLOCK; "raw": bare VT_BLOCKs over plain TCP without request or header),
// then prints the request it got.
const char* kServer = R"PY(
import socket, struct, sys, math
mode = sys.argv[1]
srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
print(srv.getsockname()[1], flush=True)
conn, _ = srv.accept()
req = b''
while mode != 'raw' and b'\r\n\r\n' not in req:
    d = conn.recv(1024)
    if not d: break
    req += d
ctype = 'audio/vlfrx' if mode == 'vlfrx' else 'audio/uncompressed'
out = b'' if mode == 'raw' else ('HTTP/1.0 200 OK\r\nContent-Type: %s\r\n\r\n' % ctype).encode()
rate, frames = 8000, 800
for b in range(10):
    secs, nsec = 1700000000 + (b * frames) // rate, ((b * frames) % rate) * (10**9 // rate)
    vt = struct.pack('<IIIIIIIIIId', 27859, 6, frames, 1, rate, secs, nsec, 1, frames, 0, 1.0)
    if mode == 'uncompressed':
        vt = struct.pack('<IIII', 0x80008000, 64, 0, 1) + vt
    out += vt + b''.join(struct.pack('<h', int(16000 * math.sin(2 * math.pi * 500 * (b * frames + i) / rate))) for i in range(frames))
conn.sendall(out)
conn.close()
sys.stdout.write(repr(req) + '\n')
)PY";

using media_test::FreeLoopbackPort;
using media_test::PythonServer;

struct Log {
    std::vector<std::string> lines;
    // Matches part of a line, so a test need not know what the client puts around the message it
    // looks for.
    bool Has(const std::string& part) const
    {
        for (const auto& l : lines) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
};

// The client and the stream reader report through callbacks of different shape, so there are two
// collectors. Both get the Log back as the user pointer and copy the text into a string of their
// own.
void CollectClient(void* user, T_INET_CLIENT*, int, const char* text, long)
{
    static_cast<Log*>(user)->lines.push_back(text);
}

void CollectStream(void* user, int, const char* text, long)
{
    static_cast<Log*>(user)->lines.push_back(text);
}

struct StreamCase {
    const char* mode;
    int kind;  // stream kind set before the open; 0 = detected from the bytes
    int fileType;
    const char* path;     // behind the port in the URL
    const char* request;  // what the server got, as Python shows bytes
};

TEST(InetClientTest, HttpStreamsOfBlocksKeepTheSendersTimesAndTheRequestIsTheGetLineAlone)
{
    // An empty path is requested as "/", and a doubled slash at its start is sent as one, with the
    // query kept. In raw mode the server reads nothing before it sends, so it shows an empty
    // request. The "uncompressed" streams also end as type 8, even where kind 7 was set, because
    // VT_BLOCKs follow the sync header.
    const StreamCase cases[] = {
        {"vlfrx", 8, 8, "/live.dat", "b'GET /live.dat HTTP/1.0\\r\\n\\r\\n'"},
        {"uncompressed", 7, 8, "/live.dat", "b'GET /live.dat HTTP/1.0\\r\\n\\r\\n'"},
        {"uncompressed", 0, 8, "", "b'GET / HTTP/1.0\\r\\n\\r\\n'"},
        {"vlfrx", 8, 8, "//a/b?c=1", "b'GET /a/b?c=1 HTTP/1.0\\r\\n\\r\\n'"},
        {"raw", 8, 8, "/live.dat", "b''"}};
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " kind " + std::to_string(c.kind) + " path " + c.path);
        PythonServer server(kServer, c.mode);
        ASSERT_GT(server.Port(), 0);
        const bool raw = std::string(c.mode) == "raw";
        const std::string url = (raw ? "rawtcp://127.0.0.1:" : "http://127.0.0.1:") +
                                std::to_string(server.Port()) + c.path;
        C_VorbisFileIO in;
        Log log;
        in.SetMessageCallback(CollectStream, &log);
        // The kind has to be set before InOpen. With 0 it is not set at all, and the reader has to
        // find it from the first bytes.
        if (c.kind != 0) in.SetParameterByID(1, c.kind);
        ASSERT_EQ(in.InOpen(url.c_str(), 1), 1) << in.GetLastErrorText();
        EXPECT_TRUE(in.IsStream());
        EXPECT_EQ(in.GetSampleRate(), 8000.0);
        EXPECT_EQ(in.GetNrChannels(), 1);
        std::vector<float> a(1000);
        std::vector<float> all;
        // The server sends 10 blocks of 800 frames, 8000 samples in all. The count of reads is
        // bounded so that a stream which stalls or ends early fails the size check below instead
        // of looping for ever.
        for (int k = 0; k < 50 && all.size() < 8000; ++k) {
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            // A read asks for 1000 samples while a block has 800, so the request does not line up
            // with the blocks. The time in the chunk info has to belong to the first sample
            // returned, wherever that lies.
            const int n = in.ReadSamples(0, 1000, a.data(), nullptr, &ci);
            if (n <= 0) continue;
            // The sample count so far gives the time of this chunk: after 800 samples 1700000000 +
            // 800 / 8000 = 1700000000.1. The difference is taken in long double and may be half a
            // sample period, 62.5 microseconds.
            const long double expected = 1700000000.0L + static_cast<long double>(all.size()) / 8000.0L;
            EXPECT_NEAR(static_cast<double>(static_cast<long double>(ci.UnixTime) - expected), 0.0, 0.5 / 8000);
            all.insert(all.end(), a.begin(), a.begin() + n);
        }
        ASSERT_EQ(all.size(), 8000u);
        // The tone has 8000 / 500 = 16 samples per period, and 131 leaves 3 when divided by 16, so
        // the steps pass through all 16 phases instead of testing the same one again and again.
        for (size_t i = 0; i < all.size(); i += 131) {
            // Python's int() cuts towards zero, so trunc() has to do the same here; rounding would
            // be off by up to one step, 1 / 32768, far more than the tolerance. The division by
            // 32768 is the reader's scaling of 16-bit samples.
            const double x = std::trunc(16000 * std::sin(2 * M_PI * 500 * static_cast<double>(i) / 8000)) / 32768.0;
            ASSERT_NEAR(all[i], x, 1e-6) << i;
        }
        EXPECT_EQ(in.GetFileType(), c.fileType);
        in.CloseFile("done");
        EXPECT_EQ(server.ReadLine(), c.request);
    }
}

// Answers one request with a response header of the mode's shape and ten data bytes behind it
// ("split": the header in two parts 0.2 s apart; "long": a header that never ends; "silent":
// no answer at all), hangs up with the last part and prints the request it got.
const char* kHeaderServer = R"PY(
import socket, sys, time
mode = sys.argv[1]
srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
print(srv.getsockname()[1], flush=True)
conn, _ = srv.accept()
conn.settimeout(5)
req = b''
while b'\r\n\r\n' not in req:
    d = conn.recv(1024)
    if not d: break
    req += d
if mode == 'silent':
    time.sleep(30)
body = b'0123456789'
parts = {
    'crlf': [b'HTTP/1.1 206 Partial Content\r\nContent-Type:   audio/ogg\r\n\r\n' + body],
    'lf': [b'HTTP/1.0 200 OK\nContent-Type: audio/vlfrx\n\n' + body],
    'lfcrlf': [b'HTTP/1.0 404 Not Found\r\nContent-Type: text/html\n\r\n' + body],
    'split': [b'HTTP/1.0 200 OK\r\n', b'Content-Type: audio/mpeg\r\n\r\n' + body],
    'long': [b'HTTP/1.0 200 OK\r\nX-Pad: ' + b'a' * 1500],
}[mode]
for i, p in enumerate(parts):
    if i: time.sleep(0.2)
    # The last part corked: the end of the stream travels with it, as from a server that
    # hangs up at once.
    if i == len(parts) - 1: conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
    conn.sendall(p)
conn.shutdown(socket.SHUT_WR)
try:
    while conn.recv(1024): pass
except OSError: pass
print(repr(req), flush=True)
)PY";

// One report of the client. In these tests category 0 is the request sent, 1 an error and 2 the
// response header; the value is the length of the text for a header.
struct Event {
    int category;
    std::string text;
    long value;
};

void CollectEvents(void* user, T_INET_CLIENT*, int category, const char* text, long value)
{
    static_cast<std::vector<Event>*>(user)->push_back({category, text, value});
}

// Gives the first event of the category, or null if there was none. The pointer goes into the
// vector, so it holds only until the client reports again and the vector grows.
const Event* FindEvent(const std::vector<Event>& events, int category)
{
    for (const Event& e : events) {
        if (e.category == category) return &e;
    }
    return nullptr;
}

// A header server of the mode and a client that records what it reports.
struct HeaderPeer {
    explicit HeaderPeer(const char* mode) : server(kHeaderServer, mode), client(std::make_unique<T_INET_CLIENT>())
    {
        // The members are all constructed before this body runs, so the address of events is good
        // here although it is declared last.
        INET_InitClient(client.get(), CollectEvents, &events);
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(server.Port()) + path; }

    PythonServer server;
    std::unique_ptr<T_INET_CLIENT> client;
    std::vector<Event> events;
};

struct HeaderCase {
    const char* mode;
    // Also chooses the way of opening: 0 opens with INET_OPEN_HEADER_ONLY and no buffer, any other
    // value is the room given for the first data.
    int bufferSize;  // 0: the open returns once the header is in
    int result;
    int status;
    int major;
    int minor;
    const char* contentType;
    int fileType;        // of the Content-Type, with hint 0
    const char* header;  // as the callback got it
};

TEST(InetClientTest, TheResponseHeaderEndsAtAnEmptyLineOfEitherFormAndTheDataBehindItIsKept)
{
    // The cases mix the line ends: CRLF, bare LF, and a line ended by LF before an empty line of
    // CRLF. The "split" header comes in two sends and must be reported once, joined. Spaces before
    // the content type are dropped, a 404 still counts as an open with its status, and text/html
    // gives the hint, 0.
    const HeaderCase cases[] = {
        {"crlf", 0, 0, 206, 1, 1, "audio/ogg", 3, "HTTP/1.1 206 Partial Content\r\nContent-Type:   audio/ogg\r\n\r\n"},
        {"lf", 0, 0, 200, 1, 0, "audio/vlfrx", 8, "HTTP/1.0 200 OK\nContent-Type: audio/vlfrx\n\n"},
        {"lfcrlf", 0, 0, 404, 1, 0, "text/html", 0, "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\n\r\n"},
        {"split", 0, 0, 200, 1, 0, "audio/mpeg", 9, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n"},
        // With a buffer the data comes back from the open, even when the peer hung up behind it.
        {"lf", 64, 10, 200, 1, 0, "audio/vlfrx", 8, "HTTP/1.0 200 OK\nContent-Type: audio/vlfrx\n\n"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " buffer " + std::to_string(c.bufferSize));
        HeaderPeer peer(c.mode);
        ASSERT_GT(peer.server.Port(), 0);
        T_INET_CLIENT* client = peer.client.get();
        const std::string url = peer.Url("/x");
        // At least one byte, so that there is a buffer to point at in the header-only cases. The
        // '#' filling makes a zero written by the client visible.
        std::vector<char> buffer(static_cast<size_t>(std::max(c.bufferSize, 1)), '#');
        const int result = c.bufferSize == 0
                               ? OpenAndRead(client, url.c_str(), 2000, INET_OPEN_HEADER_ONLY, nullptr, 0)
                               : OpenAndRead(client, url.c_str(), 2000, 0, buffer.data(), c.bufferSize);
        ASSERT_EQ(result, c.result);
        // State 3 means that the header is in; the next test sees 2 when it never got complete.
        EXPECT_EQ(client->State, 3);
        EXPECT_EQ(client->HttpStatus, c.status);
        EXPECT_EQ(client->HttpMajor, c.major);
        EXPECT_EQ(client->HttpMinor, c.minor);
        EXPECT_STREQ(client->ContentType, c.contentType);
        EXPECT_EQ(INET_FileTypeFromMimeType(client->ContentType, 0), c.fileType);
        // The event pointers are used before INET_Receive is called below, since a new event could
        // move the vector's contents.
        const Event* request = FindEvent(peer.events, 0);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->text, "GET /x HTTP/1.0\r\n\r\n");
        EXPECT_EQ(request->value, 1);
        const Event* header = FindEvent(peer.events, 2);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->text, c.header);
        EXPECT_EQ(header->value, static_cast<long>(std::strlen(c.header)));

        std::string data(buffer.data(), static_cast<size_t>(result));
        // A buffer with room left gets a zero behind the data: with 64 bytes and a result of 10 it
        // is at index 10. The header-only cases have no buffer of the client's to look at.
        if (c.bufferSize > result) EXPECT_EQ(buffer[static_cast<size_t>(result)], '\0');
        // Then the rest of the data, and once the peer has hung up the client is closed.
        int n = 0;
        // The server sends ten bytes behind the header and hangs up, so the 64 asked for never
        // come. One call hands out what there is and a later one reports the closed connection;
        // five calls are the limit if that report fails to come.
        for (int k = 0; k < 5 && n >= 0; ++k) {
            char more[64];
            n = INET_Receive(client, 2000, INET_RECV_WAIT_ALL, more, sizeof more, nullptr);
            if (n > 0) data.append(more, static_cast<size_t>(n));
        }
        EXPECT_EQ(n, INET_ERR_SOCKET);
        EXPECT_EQ(client->Socket, -1);
        // The body travels in the same send as the end of the header, so the client has already
        // received it while looking for the empty line. Nothing of it may be lost or come twice,
        // whether it came back from the open or from INET_Receive.
        EXPECT_EQ(data, "0123456789");
        // The server prints the request only after its own wait for the client's end of the
        // connection, so this read comes after the client has closed its socket.
        EXPECT_EQ(peer.server.ReadLine(), "b'GET /x HTTP/1.0\\r\\n\\r\\n'");
    }
}

struct HeaderlessCase {
    const char* mode;
    int result;
    int state;
    bool open;
    const char* error;
};

TEST(InetClientTest, AHeaderThatDoesNotFitOrDoesNotComeEndsTheWait)
{
    // The two failures end differently. A header that is too long cannot be continued, so the
    // result is an error and the socket is closed. A timeout gives 0 and leaves the socket open,
    // as the answer could still come. In both the state stays at 2.
    const HeaderlessCase cases[] = {
        {"long", INET_ERR_SOCKET, 2, false, "Response header too long"},
        {"silent", 0, 2, true, "Timed out (300 ms) waiting for response"},
    };
    for (const HeaderlessCase& c : cases) {
        SCOPED_TRACE(c.mode);
        HeaderPeer peer(c.mode);
        ASSERT_GT(peer.server.Port(), 0);
        T_INET_CLIENT* client = peer.client.get();
        const std::string url = peer.Url("/");
        // The 300 ms given here are the number in the expected timeout message.
        EXPECT_EQ(OpenAndRead(client, url.c_str(), 300, INET_OPEN_HEADER_ONLY, nullptr, 0), c.result);
        EXPECT_EQ(client->State, c.state);
        EXPECT_EQ(client->Socket >= 0, c.open);
        const Event* error = FindEvent(peer.events, 1);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->text, c.error);
        // An incomplete header must not be reported as one.
        EXPECT_EQ(FindEvent(peer.events, 2), nullptr);
        // The timed-out client still holds its socket, so it is closed here and not by the open.
        INET_CloseClient(client, "done");
    }
}

struct RefusedOpen {
    std::string url;
    int result;
};

TEST(InetClientTest, OpenAndReadRefusesWhatItCannotConnectAndLeavesNamesWithoutSchemeToFiles)
{
    EXPECT_EQ(INET_InitClient(nullptr, nullptr, nullptr), 2134);
    EXPECT_EQ(OpenAndRead(nullptr, "http://127.0.0.1/", 100, 0, nullptr, 0), INET_ERR_NULL_CLIENT);
    const RefusedOpen cases[] = {
        {"", -1},
        {"http://h/" + std::string(503, 'a'), -1},  // 512 characters
        {std::string(511, 'a'), INET_ERR_NO_HOST},
        {"http:/x", INET_ERR_NO_HOST},
        {"mailto:me@example.org", INET_ERR_NO_HOST},
        {"http://:80/x", INET_ERR_NO_HOST},
        // A host, but no URL: nothing is connected, the name is no network name.
        {"//127.0.0.1/path", 0},
    };
    for (const RefusedOpen& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 40));
        auto client = std::make_unique<T_INET_CLIENT>();
        INET_InitClient(client.get(), nullptr, nullptr);
        // Set beforehand, so that the 0 checked below shows that the open cleared it.
        client->Network = 1;
        EXPECT_EQ(OpenAndRead(client.get(), c.url.c_str(), 100, INET_OPEN_HEADER_ONLY, nullptr, 0), c.result);
        EXPECT_EQ(client->Socket, -1);
        if (c.result == 0) EXPECT_EQ(client->Network, 0);
    }
}

struct NameCase {
    const char* name;
    int hint;
    int type;
};

struct UrlCase {
    const char* text;
    bool url;
};

TEST(InetClientTest, NamesGiveTheirTypesAndUrlsAreKnownByTheirForm)
{
    const NameCase names[] = {
        {"stream.VLFRX", 0, 8},   {"x.dat", 7, 7},          {"x.dat", 0, 1},
        {"x.dat", 6, 6},          {"x.dat", 8, 8},          {"x.dat", 3, 1},
        {"a.raw", 5, 1},          {"a.Wav", 0, 2},          {"a.ogg", 0, 3},
        {"a.ogx", 0, 3},          {"http://h/a.OGA", 0, 3}, {"a.txt", 0, 4},
        {"list.m3u", 0, 10},      {"a.mp3", 0, 9},          {"noextension", 5, 5},
        {"tcp://1.2.3.4:4000", 0, 11}, {"tcp://1.2.3.4:4000", 3, 3}, {"HTTP://host/live", 0, 11},
        {"rawtcp://h:1", 0, 11},  {"https://h/live", 0, 0}, {"udp://h:1", 0, 0},
    };
    for (const NameCase& c : names) {
        EXPECT_EQ(INET_GetFileTypeFromName(c.name, c.hint), c.type) << c.name << " hint " << c.hint;
    }
    const UrlCase urls[] = {
        {"http://h", true},   {"udp://h:1", true}, {"file:///x.wav", true}, {"HTTPS://h/", true},
        {"ab://x", false},    {"C://x", false},    {"C:\\x.wav", false},    {"http:/x", false},
        {"//host/path", false}, {"a.wav", false},  {"", false},
    };
    for (const UrlCase& c : urls) EXPECT_EQ(INET_IsURL(c.text), c.url) << c.text;
}

TEST(InetClientTest, HttpsIsRefusedAndAClosedPortFailsWithItsReason)
{
    auto client = std::make_unique<T_INET_CLIENT>();
    Log log;
    INET_InitClient(client.get(), CollectClient, &log);
    // Refused by the scheme alone: the result is INET_ERR_HTTPS and not the socket error that a
    // try at port 1 would give.
    EXPECT_EQ(OpenAndRead(client.get(), "https://127.0.0.1:1/x", 1000, 0, nullptr, 0), INET_ERR_HTTPS);
    EXPECT_TRUE(log.Has("https streams are not supported, use http://"));
    EXPECT_EQ(client->Socket, -1);

    // A port that was just free: nobody listens there.
    const std::string url = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
    // The same client is used again, so a refused open must leave it fit for the next one.
    EXPECT_EQ(OpenAndRead(client.get(), url.c_str(), 2000, 0, nullptr, 0), INET_ERR_SOCKET);
    EXPECT_TRUE(log.Has("Connection refused")) << (log.lines.empty() ? "" : log.lines.back());

    C_VorbisFileIO in;
    EXPECT_EQ(in.InOpen("https://127.0.0.1:1/live.ogg", 0), 0);
    // The reader puts its own prefix before the client's reason, so the user sees why the open
    // failed.
    EXPECT_EQ(in.GetLastErrorText(), "Couldn't open URL: https streams are not supported, use http://");
}

TEST(InetClientTest, UrlsSplitIntoTheirParts)
{
    char url[] = "http://host:8000/live.ogg#frag";
    T_INET_URL parts;
    INET_ParseURL(url, &parts);
    EXPECT_STREQ(parts.Scheme, "http");
    EXPECT_EQ(parts.SchemeCode, INET_SCHEME_HTTP);
    EXPECT_STREQ(parts.Host, "host");
    EXPECT_EQ(parts.Port, 8000);
    // The parts come without their separators: the path has lost its leading slash and the
    // fragment its '#'.
    EXPECT_STREQ(parts.Path, "live.ogg");
    EXPECT_STREQ(parts.Fragment, "frag");
    // A leading "URL:" is skipped. The same parts are filled again, so the null path also shows
    // that "live.ogg" from the first URL does not stay behind.
    char other[] = "URL:rawtcp://10.0.0.1:4000";
    INET_ParseURL(other, &parts);
    EXPECT_EQ(parts.SchemeCode, INET_SCHEME_RAWTCP);
    EXPECT_STREQ(parts.Host, "10.0.0.1");
    EXPECT_EQ(parts.Path, nullptr);
    char mail[] = "mailto:me@example.org";
    INET_ParseURL(mail, &parts);
    EXPECT_EQ(parts.SchemeCode, INET_SCHEME_FTP_MAILTO);
    // Without "//" there is no host to split off, and all that follows the colon goes into Other.
    EXPECT_STREQ(parts.Other, "me@example.org");
    int protocol = -1;
    char host[80];
    int port = 0;
    INET_SplitHostAndPort("udp://radio:50001", &protocol, host, &port);
    EXPECT_EQ(protocol, 7);
    EXPECT_STREQ(host, "radio");
    EXPECT_EQ(port, 50001);
    // A name without scheme or port gives protocol 0 and port -1. Both variables still hold 7 and
    // 50001 from the call before, so they must be written even when the text has neither.
    INET_SplitHostAndPort("plainhost", &protocol, host, &port);
    EXPECT_EQ(protocol, 0);
    EXPECT_EQ(port, -1);
    EXPECT_STREQ(INET_ProtocolName(6), "TCP");
    EXPECT_STREQ(INET_ProtocolName(5), "???");
}

TEST(InetClientTest, TypesFromFirstBytesAndMimeTypes)
{
    const uint8_t ogg[] = {'O', 'g', 'g', 'S', 0, 2, 0, 0};
    EXPECT_EQ(INET_SniffStreamType(ogg, 8, 11), 3);
    // Four bytes further on the "OggS" mark is gone, and the type passed as the last argument
    // comes back.
    EXPECT_EQ(INET_SniffStreamType(ogg + 4, 4, 11), 11);
    // Read as little-endian, D3 6C 00 00 is 27859, the number that starts each VT_BLOCK of the
    // Python server above. The sync header below starts with its 0x80008000 in the same way.
    const uint8_t vt[] = {0xD3, 0x6C, 0, 0, 6, 0, 0, 0};
    EXPECT_EQ(INET_SniffStreamType(vt, 8, 0), 8);
    const uint8_t sync[] = {0x00, 0x80, 0x00, 0x80, 64, 0, 0, 0};
    EXPECT_EQ(INET_SniffStreamType(sync, 8, 0), 7);
    EXPECT_EQ(INET_FileTypeFromMimeType("  audio/ogg", 0), 3);
    EXPECT_EQ(INET_FileTypeFromMimeType("application/ogg", 0), 3);
    EXPECT_EQ(INET_FileTypeFromMimeType("audio/x-mpegurl", 0), 10);
    EXPECT_EQ(INET_FileTypeFromMimeType("audio/mpeg", 0), 9);
    EXPECT_EQ(INET_FileTypeFromMimeType("audio/vlfrx", 0), 8);
    // A MIME type that is not in the table leaves the hint as the answer.
    EXPECT_EQ(INET_FileTypeFromMimeType("text/html", 11), 11);
    EXPECT_STREQ(INET_MimeTypeName(7), "audio/uncompressed");
    EXPECT_STREQ(INET_MimeTypeName(4), "unknown(4)");
    // The codes are Winsock's numbers, 10061 for a refused connection, and not the errno values of
    // the system the test runs on.
    EXPECT_STREQ(INET_GetWinsockErrorText(10061), "Connection refused");
    EXPECT_STREQ(INET_GetWinsockErrorText(12345), "Other WINSOCK error, code 12345");
}

TEST(InetClientTest, QueueTakesWhatFitsAndRefusesMore)
{
    auto client = std::make_unique<T_INET_CLIENT>();
    INET_InitClient(client.get(), nullptr, nullptr);
    std::vector<uint8_t> big(600000, 0x55);
    // Without a socket even data that would fit is refused.
    EXPECT_EQ(INET_SendQueued(client.get(), 0, INET_SEND_QUEUE_ONLY, big.data(), 100), INET_ERR_SOCKET);
    // A connected pair takes the place of a network peer: the client gets one end, and the fields
    // an open would have set are filled in by hand.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    client->Socket = pair[0];
    client->Network = 1;
    client->SchemeCode = INET_SCHEME_RAWTCP;
    // More than the queue holds is refused as a whole: the result is 0 and nothing is queued, so
    // no half message can go out.
    EXPECT_EQ(INET_SendQueued(client.get(), 0, INET_SEND_QUEUE_ONLY, big.data(), 600000), 0);
    EXPECT_EQ(INET_GetQueuedKBytes(client.get()), 0);
    EXPECT_EQ(INET_SendQueued(client.get(), 0, INET_SEND_QUEUE_ONLY, big.data(), 1025), 1025);
    // Whole kilobytes, rounded up: 1025 bytes count as 2.
    EXPECT_EQ(INET_GetQueuedKBytes(client.get()), 2);
    // A call with no data and without the queue-only flag sends what is waiting. The result counts
    // only new bytes, hence 0 although 1025 go out.
    EXPECT_EQ(INET_SendQueued(client.get(), 100, 0, nullptr, 0), 0);
    EXPECT_EQ(client->SendQueueFill, 0);
    std::vector<uint8_t> got(2000);
    // The read has room for 2000 bytes, so 1025 shows that the accepted data arrived and that
    // nothing of the refused 600000 did.
    EXPECT_EQ(read(pair[1], got.data(), got.size()), 1025);
    // pair[0] was handed to the client, so the test closes only the other end itself.
    INET_CloseClient(client.get(), "done");
    close(pair[1]);
}

}  // namespace

namespace {

// ffmpeg serving a live Ogg/Vorbis tone over HTTP: our reader decodes the tone.
TEST(InetClientTest, FfmpegListenerServesAToneWeDecode)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets /dev/null for input and both outputs, so it can neither wait for the terminal
    // nor write into the test's output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    // With -re ffmpeg sends at the speed of the tone, as a live source would, and "-listen 1"
    // makes it the HTTP server. The argument list has to end with a null pointer.
    const char* argv[] = {"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                          "sine=f=1000:r=48000", "-t", "4", "-c:a", "libvorbis", "-f", "ogg",
                          "-listen", "1", url.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself. A machine without ffmpeg skips the test
    // instead of failing it.
    if (spawned != 0) GTEST_SKIP() << "ffmpeg missing";
    C_VorbisFileIO in;
    bool open = false;
    // ffmpeg needs a moment before it listens, and until then the connection is refused. 100 tries
    // with 0.1 s between them wait about 10 s.
    for (int attempt = 0; attempt < 100 && !open; ++attempt) {
        open = in.InOpen(url.c_str(), 0) != 0;
        if (!open) usleep(100000);  // until ffmpeg listens
    }
    ASSERT_TRUE(open) << in.GetLastErrorText();
    EXPECT_EQ(in.GetSampleRate(), 48000.0);
    std::vector<float> a(4800);
    std::vector<float> all;
    // 96000 samples are 2 s of the 4 s tone, so there is enough left over for the time the open
    // takes. Empty reads are passed over, and 400 reads are the limit.
    for (int k = 0; k < 400 && all.size() < 96000; ++k) {
        const int n = in.ReadSamples(0, 4800, a.data(), nullptr, nullptr);
        if (n > 0) all.insert(all.end(), a.begin(), a.begin() + n);
    }
    in.CloseFile("done");
    // ffmpeg may still be sending the rest of the tone, so it is stopped, and waitpid collects it
    // so that no zombie stays. The size is checked only afterwards, because a failing ASSERT
    // leaves the test at once.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_GE(all.size(), 96000u);
    int crossings = 0;
    // Vorbis is lossy, so the frequency is compared and not the samples. The signal rises through
    // zero once per period: about 2000 crossings in 96000 / 48000 = 2 s give 1000 Hz, with 5 Hz
    // allowed for the codec and the cut ends.
    for (size_t i = 1; i < all.size(); ++i) crossings += (all[i - 1] < 0 && all[i] >= 0) ? 1 : 0;
    EXPECT_NEAR(crossings / (static_cast<double>(all.size()) / 48000.0), 1000.0, 5.0);
}

}  // namespace

}  // namespace inet_client_test
