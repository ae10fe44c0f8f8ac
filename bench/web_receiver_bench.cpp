// Speed of the web receiver: the sound thread's web-audio decimation from 48 to 12 kS/s (as a
// multiple of real time), and the main thread's cost of serving ten browser clients, each a
// Python WebSocket client from its own loopback address, at the full frame rate for 30 s
// (TELVORO_WEBRX_BENCH_SECONDS changes the time): main-thread CPU per client in percent of a
// core, with the waterfall lines (published on the spectrum feed, as the analysis does) and the
// audio that the clients received. Skipped with the reason when they received either none.
#include <benchmark/benchmark.h>

#include "loopback_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/spectrum_history.h"
#include "dsp/chunk_info.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"
#include "media/server/http_server.h"
#include "media/server/web_receiver.h"
#include "media/server/web_receiver_audio.h"
#include "util/memory.h"

extern char** environ;

namespace {

std::vector<float> Tone(int n, double rate, double frequency, double* phase)
{
    std::vector<float> out(static_cast<size_t>(n));
    for (float& x : out) {
        x = static_cast<float>(0.5 * std::sin(*phase));
        *phase += 2.0 * M_PI * frequency / rate;
    }
    return out;
}

T_ChunkInfo ChunkOf(int n, double rate)
{
    T_ChunkInfo info{};
    info.StructSize = sizeof info;
    info.ChannelsPerSample = 1;
    info.PrecSamplingRate = rate;
    info.NrOfSamplePoints = n;
    return info;
}

void BM_WebAudioDecimation48To12k(benchmark::State& state)
{
    OWRX_ResetAudio();
    OWRX_AudioOutputRate.store(12000);
    double phase = 0.0;
    const std::vector<float> chunk = Tone(4800, 48000.0, 1000.0, &phase);
    const T_ChunkInfo info = ChunkOf(4800, 48000.0);
    int64_t samples = 0;
    for (auto _ : state) {
        OWRX_EnterAudio(chunk.data(), &info);
        samples += 4800;
    }
    state.SetItemsProcessed(samples);
    // Seconds of 48-kS/s audio per second of work: the multiple of real time.
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(samples) / 48000.0, benchmark::Counter::kIsRate);
    OWRX_ResetAudio();
}
BENCHMARK(BM_WebAudioDecimation48To12k);

// A new waterfall line, as the analysis stores it: into the spectrum buffer, which tells the
// clients the band, and published on the spectrum feed, from which the receiver sends it.
void StoreLine(T_SPECTRUM* spectrum, int tick)
{
    float* data = SpectrumFloats(spectrum);
    for (int b = 0; b < 1024; ++b) data[b] = static_cast<float>(-90 + (b == 85 ? 70 : (b * 7 + tick) % 13));
    SpectrumBuffer.AppendSpectrum(spectrum);
    SPECFEED_Publish(0, &spectrum, 1);
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

const char* const CLIENTS = R"PY(
import warnings
warnings.filterwarnings("ignore")
import asyncio, http.client, sys, time, websockets
port, seconds = int(sys.argv[1]), float(sys.argv[2])
async def client(i, counts):
    addr = "127.0.0.%d" % (2 + i)
    conn = http.client.HTTPConnection("127.0.0.1", port, source_address=(addr, 0), timeout=30)
    conn.request("GET", "/index.wrx")
    cid = conn.getresponse().read().decode().strip()
    conn.close()
    async with websockets.connect("ws://127.0.0.1:%d/ws/%s" % (port, cid), local_addr=(addr, 0),
                                  compression=None, max_size=None) as ws:
        await ws.send("SERVER DE CLIENT client=bench type=receiver")
        end = time.time() + seconds
        while time.time() < end:
            try:
                m = await asyncio.wait_for(ws.recv(), 1)
            except asyncio.TimeoutError:
                continue
            counts[m[:4]] = counts.get(m[:4], 0) + 1
async def main():
    counts = [dict() for _ in range(10)]
    await asyncio.gather(*(client(i, counts[i]) for i in range(10)))
    print("fft", sum(c.get(b"FFT ", 0) for c in counts), "aud", sum(c.get(b"AUD ", 0) for c in counts))
asyncio.run(main())
)PY";

void BM_TenBrowserClients(benchmark::State& state)
{
    UTL_Init();
    signal(SIGPIPE, SIG_IGN);
    const char* env = std::getenv("TELVORO_WEBRX_BENCH_SECONDS");
    const double seconds = env != nullptr ? std::atof(env) : 30.0;
    const std::string folder = (std::filesystem::temp_directory_path() / "telvoro-webrx-bench").string();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/index.wrx") << "%[CLIENT_ID]\n";
    std::ofstream(folder + "/clients.py") << CLIENTS;
    if (!SpectrumBuffer.Init(1 << 24, nullptr, SPECTRUM_TYPE_REAL, 1024, 0, false)) {
        state.SkipWithError("no spectrum buffer");
        return;
    }
    MainSpectrumBuffer = &SpectrumBuffer;
    OWRX_Reset();
    OWRX_ResetAudio();
    const int port = FreeLoopbackPort();
    if (HTTPSRV_Start(port, nullptr, folder.c_str(), HTTPSRV_WINDOW_MESSAGE) == 0) {
        state.SkipWithError("server did not start");
        return;
    }
    for (auto _ : state) {
        T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 1024);
        spectrum->dblBinWidth_Hz = 11.71875;
        spectrum->iScaleUnit = 8;
        int tick = 0;
        // One line before the clients come: they take the band and the FFT size they are told
        // from the newest spectrum.
        StoreLine(spectrum, tick);
        const std::string portText = std::to_string(port);
        const std::string secondsText = std::to_string(seconds);
        const std::string script = folder + "/clients.py";
        const std::string outPath = folder + "/clients.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char* args[] = {"python3", script.c_str(), portText.c_str(), secondsText.c_str(), nullptr};
        pid_t pid = -1;
        if (posix_spawnp(&pid, "/usr/bin/python3", &actions, nullptr, const_cast<char**>(args), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid <= 0) {
            DeleteSpectrum(&spectrum);
            state.SkipWithError("python3 could not be started");
            break;
        }
        // The main thread's part: socket events, the 10-ms timer and the housekeeping. The
        // analysis (new spectra, 25 a second) and the sound thread's audio entry run here too
        // but are not counted.
        double phase = 0.0;
        double serving = 0.0;
        int status = 0;
        const auto start = std::chrono::steady_clock::now();
        while (waitpid(pid, &status, WNOHANG) != pid) {
            const auto due = start + std::chrono::milliseconds(10 * ++tick);
            if (tick % 4 == 0) StoreLine(spectrum, tick);
            const std::vector<float> tone = Tone(480, 48000.0, 1000.0, &phase);
            const T_ChunkInfo info = ChunkOf(480, 48000.0);
            OWRX_EnterAudio(tone.data(), &info);
            const double before = ThreadCpuSeconds();
            while (std::chrono::steady_clock::now() < due) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
                HTTPSRV_PollSockets(static_cast<int>(std::max<int64_t>(0, left.count())));
            }
            HTTPSRV_OnTimer(HTTPSRV_Now());
            if (tick % 32 == 0) OWRX_Service();
            serving += ThreadCpuSeconds() - before;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        DeleteSpectrum(&spectrum);
        state.SetIterationTime(wall);
        state.counters["main_thread_percent_per_client"] = 100.0 * serving / wall / 10.0;
        long fft = 0;
        long aud = 0;
        bool counted = false;
        FILE* f = std::fopen(outPath.c_str(), "r");
        if (f != nullptr) {
            counted = std::fscanf(f, "fft %ld aud %ld", &fft, &aud) == 2;
            std::fclose(f);
        }
        // A figure of clients that received nothing measures an idle server, not the receiver.
        if (!counted) {
            state.SkipWithError("the clients reported nothing (is python3's websockets module installed?)");
            break;
        }
        if (fft == 0) {
            state.SkipWithError("the clients received no waterfall frames");
            break;
        }
        if (aud == 0) {
            state.SkipWithError("the clients received no audio frames");
            break;
        }
        state.counters["fft_frames_per_client_s"] = fft / 10.0 / seconds;
        state.counters["aud_frames_per_client_s"] = aud / 10.0 / seconds;
    }
    HTTPSRV_Stop();
    OWRX_Reset();
    OWRX_ResetAudio();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TenBrowserClients)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
