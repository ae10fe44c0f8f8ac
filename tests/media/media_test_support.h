// Helpers shared by the audio-file tests: chunk infos for writing, writing and reading whole
// files through the front end, little-endian byte building for hand-made files, and running
// the independent tools (sox, soxi, ffprobe) that check our files from outside, and Python
// peers on loopback ports.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/chunk_info.h"
#include "media/audio_file_io.h"
#include "media/audio_messages.h"
#include "support/test_support.h"

extern char** environ;

namespace media_test {

inline T_ChunkInfo MakeChunkInfo(double rate, int frames, int components) {
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = rate;
    ci.NrOfSamplePoints = frames;
    ci.ChannelsPerSample = components;
    ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE;
    return ci;
}

// A test signal: frames x channels interleaved values in -1..1, different per channel.
inline std::vector<float> TestSignal(int frames, int channels, double amplitude = 0.9) {
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            v[static_cast<size_t>(i) * channels + c] =
                static_cast<float>(amplitude * std::sin(0.05 * (i + 1) * (c + 1) + c));
        }
    }
    return v;
}

// Writes the interleaved samples as one block through a front end; the open's result and
// the write's result must both succeed.
inline void WriteFile(const std::string& path, int typeHint, int bits, int channels, double rate,
                      const std::vector<float>& samples, int options = 0) {
    auto out = std::make_unique<C_AnyAudioFileIO>();
    const int frames = static_cast<int>(samples.size() / channels);
    T_ChunkInfo ci = MakeChunkInfo(rate, frames, channels);
    ASSERT_EQ(out->OutOpen(path.c_str(), typeHint, 0, options, bits, channels, &ci, 0.0, ' '), 1)
        << out->GetLastErrorText();
    ASSERT_EQ(out->WriteSamples(samples.data(), &ci, nullptr), frames) << out->GetLastErrorText();
    out->CloseFile();
}

// Reads a whole file through an open front end: channel 0 into first, channel 1 into second.
inline int ReadAll(C_AnyAudioFileIO& in, std::vector<float>* first, std::vector<float>* second,
                   int options = 0, int block = 1000) {
    std::vector<float> a(static_cast<size_t>(block));
    std::vector<float> b(static_cast<size_t>(block));
    int total = 0;
    for (;;) {
        const int n = in.ReadSamples(options, block, a.data(), b.data(), nullptr, nullptr, 0);
        if (n <= 0) return n < 0 ? n : total;
        if (first != nullptr) first->insert(first->end(), a.begin(), a.begin() + n);
        if (second != nullptr) second->insert(second->end(), b.begin(), b.begin() + n);
        total += n;
    }
}

// --- Bytes of hand-made files ---

inline void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

inline uint32_t Get32(const std::string& s, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[offset + i]);
    return v;
}

inline uint16_t Get16(const std::string& s, size_t offset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[offset]) |
                                 (static_cast<uint8_t>(s[offset + 1]) << 8));
}

inline std::string Chunk(const std::string& id, const std::string& body) {
    std::string s = id;
    Put32(s, static_cast<uint32_t>(body.size()));
    s += body;
    if (body.size() % 2 != 0) s += '\0';  // the pad byte
    return s;
}

// A plain 16-byte format chunk body.
inline std::string FormatBody(int tag, int channels, int rate, int bits, int blockAlign = 0) {
    if (blockAlign == 0) blockAlign = channels * bits / 8;
    std::string s;
    Put16(s, static_cast<uint32_t>(tag));
    Put16(s, static_cast<uint32_t>(channels));
    Put32(s, static_cast<uint32_t>(rate));
    Put32(s, static_cast<uint32_t>(rate * blockAlign));
    Put16(s, static_cast<uint32_t>(blockAlign));
    Put16(s, static_cast<uint32_t>(bits));
    return s;
}

// "RIFF" + size + "WAVE" around the chunks.
inline std::string RiffFile(const std::string& chunks) {
    std::string s = "RIFF";
    Put32(s, static_cast<uint32_t>(chunks.size() + 4));
    return s + "WAVE" + chunks;
}

// A 16-bit mono wave file of rate S/s whose data chunk claims claimedFrames while the file
// holds only heldFrames of them (a recording cut short, or a header that lies).
inline std::string WaveEndingEarly(int rate, uint32_t claimedFrames, uint32_t heldFrames) {
    std::string data = "data";
    Put32(data, claimedFrames * 2);
    for (uint32_t i = 0; i < heldFrames; ++i) Put16(data, (i * 37) & 0x3FFF);
    return RiffFile(Chunk("fmt ", FormatBody(1, 1, rate, 16)) + data);
}

// --- External tools ---

struct ToolResult {
    int exitCode = -1;
    std::string output;  // standard output
};

// Runs a program (found on PATH) with its arguments, never through a shell; standard error
// is discarded.
inline ToolResult RunTool(const std::vector<std::string>& args) {
    ToolResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            result.output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// True when the program is on PATH (scripts/install-deps.sh installs sox and ffmpeg).
inline bool HaveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A Python peer run from a script: it prints its port on its first line, what it prints
// later is read line by line; it is ended when the object goes.
class PythonServer {
  public:
    PythonServer(const char* script, const char* mode)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
        const char* argv[] = {"python3", "-c", script, mode, nullptr};
        if (posix_spawnp(&m_pid, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_out = fds[0];
        const std::string line = ReadLine();
        m_port = std::atoi(line.c_str());
    }
    ~PythonServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;
    int Port() const { return m_port; }
    std::string ReadLine()
    {
        std::string line;
        char ch;
        while (m_out >= 0 && read(m_out, &ch, 1) == 1 && ch != '\n') line += ch;
        return line;
    }

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_port = 0;
};

// A loopback port that was free a moment ago.
inline int FreeLoopbackPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    close(probe);
    return ntohs(addr.sin_port);
}

// A type-3 audio-message block of frames x channels at the bits, stamped with the time: 16-bit
// samples alternate 16384 (left) and -8192 (right).
inline std::vector<uint8_t> Type3Block(int frames, int channels, int bits, long double time, double rate = 48000)
{
    T_AUDIO_MSG_HDR_TYPE3 h{};
    h.Magic = AUDIOMSG_MAGIC;
    h.HeaderSize = 336;
    h.BlockType = 3;
    h.SampleRate = rate;
    h.BitsPerSample = bits;
    h.Channels = channels;
    h.Frames = frames;
    h.Time = time;
    std::vector<uint8_t> v(sizeof h + static_cast<size_t>(AUDIOMSG_GetBlockDataSize(frames, channels, bits)));
    std::memcpy(v.data(), &h, sizeof h);
    for (int i = 0; i < frames * channels; ++i) {
        const auto s = static_cast<int16_t>(i % 2 == 0 ? 16384 : -8192);
        if (bits == 16) std::memcpy(v.data() + sizeof h + 2 * static_cast<size_t>(i), &s, 2);
    }
    return v;
}

// A TCP connection to a loopback port; -1 when it is refused.
inline int ConnectLoopback(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// An HTTP source on loopback: every connection gets the answer header and a 1000 Hz tone of
// 8000 Hz mono as uncompressed blocks (sync header + VT_BLOCK) stamped from 1,700,000,000 s on,
// for as many seconds as the argument says, then the connection closes. An argument
// "seconds:path" closes connections at once while the file at path exists (the server is down),
// or, while the file holds "silent", keeps them 8 s unanswered first (a server that hangs).
inline const char* const kToneSource = R"PY(
import socket, struct, sys, math, os, time
seconds, _, down = sys.argv[1].partition(':')
seconds = int(seconds)
srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(4)
print(srv.getsockname()[1], flush=True)
rate, frames = 8000, 800
body = b''
for b in range(seconds * rate // frames):
    secs, nsec = 1700000000 + (b * frames) // rate, ((b * frames) % rate) * (10**9 // rate)
    vt = struct.pack('<IIIIIIIIIId', 27859, 6, frames, 1, rate, secs, nsec, 1, frames, 0, 1.0)
    body += struct.pack('<IIII', 0x80008000, 64, 0, 1) + vt
    body += b''.join(struct.pack('<h', int(16000 * math.sin(2 * math.pi * 1000 * (b * frames + i) / rate))) for i in range(frames))
while True:
    conn, _ = srv.accept()
    if down and os.path.exists(down):
        with open(down) as f:
            if f.read().strip() == 'silent':
                time.sleep(8)
        conn.close()
        continue
    req = b''
    while b'\r\n\r\n' not in req:
        d = conn.recv(1024)
        if not d: break
        req += d
    try:
        conn.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: audio/uncompressed\r\n\r\n' + body)
    except OSError:
        pass
    conn.close()
)PY";

// An HTTP peer on loopback that holds its clients up. The argument says how: "silent" never
// answers (the connection stays open until the server ends), "trickle" sends an answer header
// and then one byte of no known format every 5 ms ("drip": every 200 ms), a number of seconds answers the first request
// with "404 Not Found" after that time and later ones at once. Every connection is printed as
// "request N" when it comes; the server ends after 20 s, so that a reader waiting for a line gets
// the end.
inline const char* const kSlowHttpServer = R"PY(
import socket, sys, threading, time
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(('127.0.0.1', 0))
srv.listen(8)
print(srv.getsockname()[1], flush=True)
mode = sys.argv[1]
def serve(conn, first):
    try:
        conn.recv(1024)
        if mode in ('trickle', 'drip'):
            conn.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n')
            end = time.time() + 20
            while time.time() < end:
                conn.sendall(b'x')
                time.sleep(0.005 if mode == 'trickle' else 0.2)
        elif mode == 'silent':
            time.sleep(20)
        else:
            time.sleep(float(mode) if first else 0.0)
            conn.sendall(b'HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\n')
    except OSError:
        pass
    conn.close()
srv.settimeout(0.5)
count = 0
end = time.time() + 20
while time.time() < end:
    try:
        conn, _ = srv.accept()
    except socket.timeout:
        continue
    count += 1
    print('request %d' % count, flush=True)
    threading.Thread(target=serve, args=(conn, count == 1), daemon=True).start()
)PY";

}  // namespace media_test
