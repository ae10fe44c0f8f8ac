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

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/media_test_support.h"
#include "media/vorbis_file_io.h"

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
    bool Has(const std::string& part) const
    {
        for (const auto& l : lines) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
};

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
};

TEST(InetClientTest, HttpStreamsOfBlocksKeepTheSendersTimesAndTheRequestNamesTheHost)
{
    const StreamCase cases[] = {
        {"vlfrx", 8, 8}, {"uncompressed", 7, 8}, {"uncompressed", 0, 8}, {"raw", 8, 8}};
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " kind " + std::to_string(c.kind));
        PythonServer server(kServer, c.mode);
        ASSERT_GT(server.Port(), 0);
        const bool raw = std::string(c.mode) == "raw";
        const std::string url = (raw ? "rawtcp://127.0.0.1:" : "http://127.0.0.1:") +
                                std::to_string(server.Port()) + "/live.dat";
        C_VorbisFileIO in;
        Log log;
        in.SetMessageCallback(CollectStream, &log);
        if (c.kind != 0) in.SetParameterByID(1, c.kind);
        ASSERT_EQ(in.InOpen(url.c_str(), 1), 1) << in.GetLastErrorText();
        EXPECT_TRUE(in.IsStream());
        EXPECT_EQ(in.GetSampleRate(), 8000.0);
        EXPECT_EQ(in.GetNrChannels(), 1);
        std::vector<float> a(1000);
        std::vector<float> all;
        for (int k = 0; k < 50 && all.size() < 8000; ++k) {
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            const int n = in.ReadSamples(0, 1000, a.data(), nullptr, &ci);
            if (n <= 0) continue;
            const long double expected = 1700000000.0L + static_cast<long double>(all.size()) / 8000.0L;
            EXPECT_NEAR(static_cast<double>(static_cast<long double>(ci.UnixTime) - expected), 0.0, 0.5 / 8000);
            all.insert(all.end(), a.begin(), a.begin() + n);
        }
        ASSERT_EQ(all.size(), 8000u);
        for (size_t i = 0; i < all.size(); i += 131) {
            const double x = std::trunc(16000 * std::sin(2 * M_PI * 500 * static_cast<double>(i) / 8000)) / 32768.0;
            ASSERT_NEAR(all[i], x, 1e-6) << i;
        }
        EXPECT_EQ(in.GetFileType(), c.fileType);
        in.CloseFile("done");
        const std::string request = server.ReadLine();
        EXPECT_EQ(request, raw ? std::string("b''")
                               : "b'GET /live.dat HTTP/1.0\\r\\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                                     "\\r\\n\\r\\n'");
    }
}

TEST(InetClientTest, HttpsIsRefusedAndAClosedPortFailsWithItsReason)
{
    auto client = std::make_unique<T_INET_CLIENT>();
    Log log;
    INET_InitClient(client.get(), CollectClient, &log);
    EXPECT_EQ(OpenAndRead(client.get(), "https://127.0.0.1:1/x", 1000, 0, nullptr, 0), INET_ERR_HTTPS);
    EXPECT_TRUE(log.Has("https streams are not supported, use http://"));
    EXPECT_EQ(client->Socket, -1);

    // A port that was just free: nobody listens there.
    const std::string url = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
    EXPECT_EQ(OpenAndRead(client.get(), url.c_str(), 2000, 0, nullptr, 0), INET_ERR_SOCKET);
    EXPECT_TRUE(log.Has("Connection refused")) << (log.lines.empty() ? "" : log.lines.back());

    C_VorbisFileIO in;
    EXPECT_EQ(in.InOpen("https://127.0.0.1:1/live.ogg", 0), 0);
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
    EXPECT_STREQ(parts.Path, "live.ogg");
    EXPECT_STREQ(parts.Fragment, "frag");
    char other[] = "URL:rawtcp://10.0.0.1:4000";
    INET_ParseURL(other, &parts);
    EXPECT_EQ(parts.SchemeCode, INET_SCHEME_RAWTCP);
    EXPECT_STREQ(parts.Host, "10.0.0.1");
    EXPECT_EQ(parts.Path, nullptr);
    char mail[] = "mailto:me@example.org";
    INET_ParseURL(mail, &parts);
    EXPECT_EQ(parts.SchemeCode, INET_SCHEME_FTP_MAILTO);
    EXPECT_STREQ(parts.Other, "me@example.org");
    int protocol = -1;
    char host[80];
    int port = 0;
    INET_SplitHostAndPort("udp://radio:50001", &protocol, host, &port);
    EXPECT_EQ(protocol, 7);
    EXPECT_STREQ(host, "radio");
    EXPECT_EQ(port, 50001);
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
    EXPECT_EQ(INET_SniffStreamType(ogg + 4, 4, 11), 11);
    const uint8_t vt[] = {0xD3, 0x6C, 0, 0, 6, 0, 0, 0};
    EXPECT_EQ(INET_SniffStreamType(vt, 8, 0), 8);
    const uint8_t sync[] = {0x00, 0x80, 0x00, 0x80, 64, 0, 0, 0};
    EXPECT_EQ(INET_SniffStreamType(sync, 8, 0), 7);
    EXPECT_EQ(INET_FileTypeFromMimeType("  audio/ogg", 0), 3);
    EXPECT_EQ(INET_FileTypeFromMimeType("application/ogg", 0), 3);
    EXPECT_EQ(INET_FileTypeFromMimeType("audio/x-mpegurl", 0), 10);
    EXPECT_EQ(INET_FileTypeFromMimeType("audio/mpeg", 0), 9);
    EXPECT_EQ(INET_FileTypeFromMimeType("audio/vlfrx", 0), 8);
    EXPECT_EQ(INET_FileTypeFromMimeType("text/html", 11), 11);
    EXPECT_STREQ(INET_MimeTypeName(7), "audio/uncompressed");
    EXPECT_STREQ(INET_MimeTypeName(4), "unknown(4)");
    EXPECT_STREQ(INET_GetWinsockErrorText(10061), "Connection refused");
    EXPECT_STREQ(INET_GetWinsockErrorText(12345), "Other WINSOCK error, code 12345");
}

TEST(InetClientTest, QueueTakesWhatFitsAndRefusesMore)
{
    auto client = std::make_unique<T_INET_CLIENT>();
    INET_InitClient(client.get(), nullptr, nullptr);
    std::vector<uint8_t> big(600000, 0x55);
    EXPECT_EQ(INET_SendQueued(client.get(), 0, INET_SEND_QUEUE_ONLY, big.data(), 100), INET_ERR_SOCKET);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    client->Socket = pair[0];
    client->Network = 1;
    client->SchemeCode = INET_SCHEME_RAWTCP;
    EXPECT_EQ(INET_SendQueued(client.get(), 0, INET_SEND_QUEUE_ONLY, big.data(), 600000), 0);
    EXPECT_EQ(INET_GetQueuedKBytes(client.get()), 0);
    EXPECT_EQ(INET_SendQueued(client.get(), 0, INET_SEND_QUEUE_ONLY, big.data(), 1025), 1025);
    EXPECT_EQ(INET_GetQueuedKBytes(client.get()), 2);
    EXPECT_EQ(INET_SendQueued(client.get(), 100, 0, nullptr, 0), 0);
    EXPECT_EQ(client->SendQueueFill, 0);
    std::vector<uint8_t> got(2000);
    EXPECT_EQ(read(pair[1], got.data(), got.size()), 1025);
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
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    const char* argv[] = {"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                          "sine=f=1000:r=48000", "-t", "4", "-c:a", "libvorbis", "-f", "ogg",
                          "-listen", "1", url.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) GTEST_SKIP() << "ffmpeg missing";
    C_VorbisFileIO in;
    bool open = false;
    for (int attempt = 0; attempt < 100 && !open; ++attempt) {
        open = in.InOpen(url.c_str(), 0) != 0;
        if (!open) usleep(100000);  // until ffmpeg listens
    }
    ASSERT_TRUE(open) << in.GetLastErrorText();
    EXPECT_EQ(in.GetSampleRate(), 48000.0);
    std::vector<float> a(4800);
    std::vector<float> all;
    for (int k = 0; k < 400 && all.size() < 96000; ++k) {
        const int n = in.ReadSamples(0, 4800, a.data(), nullptr, nullptr);
        if (n > 0) all.insert(all.end(), a.begin(), a.begin() + n);
    }
    in.CloseFile("done");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_GE(all.size(), 96000u);
    int crossings = 0;
    for (size_t i = 1; i < all.size(); ++i) crossings += (all[i - 1] < 0 && all[i] >= 0) ? 1 : 0;
    EXPECT_NEAR(crossings / (static_cast<double>(all.size()) / 48000.0), 1000.0, 5.0);
}

}  // namespace

}  // namespace inet_client_test
