// Speed of the built-in HTTP server: requests per second for a 1 KiB page measured with ab
// (16 concurrent clients), beside python3's http.server serving the same folder in the same
// run; a whole spectrum export beside fprintf of the same numbers; and the heap each idle
// connection takes.
#include <benchmark/benchmark.h>

#include "loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "display/spectrum_history.h"
#include "dsp/spectrum_record.h"
#include "media/server/http_app.h"
#include "media/server/http_connections.h"
#include "media/server/http_server.h"
#include "util/memory.h"

extern char** environ;

namespace {

// Waits until something accepts connections on the loopback port (a loaded machine starts
// python3 slowly); false after ten seconds.
bool WaitUntilListening(int port)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        const bool accepted = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        if (accepted) return true;
        usleep(50000);
    }
    return false;
}

// ab's "Requests per second" against the URL, 0 when ab is missing or failed.
double RequestsPerSecond(const std::string& url, int requests)
{
    const std::string command = "ab -q -n " + std::to_string(requests) + " -c 16 " + url + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return 0.0;
    char line[512];
    double rate = 0.0;
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::sscanf(line, "Requests per second: %lf", &rate);
    }
    pclose(p);
    return rate;
}

void BM_HttpServerVersusPython(benchmark::State& state)
{
    UTL_Init();
    const std::string folder = (std::filesystem::temp_directory_path() / "telvoro-http-bench").string();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/page.html") << std::string(1024, 'p');
    const int port = FreeLoopbackPort();
    if (HTTPSRV_Start(port, nullptr, folder.c_str(), HTTPSRV_WINDOW_MESSAGE) == 0) {
        state.SkipWithError("server did not start");
        return;
    }
    // ab's 16 clients all come from one address: the limit per address, meant for strangers
    // on the network, is lifted for the measurement.
    const int32_t perAddress = HTTPSRV_MaxConnectionsPerAddress;
    HTTPSRV_MaxConnectionsPerAddress = 0;
    // The core belongs to one thread: this one serves, ab runs as another process.
    std::atomic<bool> serving{true};
    std::thread server([&] {
        while (serving) HTTPSRV_PollSockets(5);
    });
    const int pythonPort = FreeLoopbackPort();
    pid_t python = -1;
    const std::string portText = std::to_string(pythonPort);
    const char* args[] = {"python3", "-m", "http.server", portText.c_str(), "--bind", "127.0.0.1",
                          "--directory", folder.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    posix_spawnp(&python, "python3", &actions, nullptr, const_cast<char**>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (python <= 0 || !WaitUntilListening(pythonPort)) state.SkipWithError("python3's http.server did not start");

    double ours = 0.0;
    double theirs = 0.0;
    for (auto _ : state) {
        ours = RequestsPerSecond("http://127.0.0.1:" + std::to_string(port) + "/page.html", 5000);
        theirs = RequestsPerSecond("http://127.0.0.1:" + portText + "/page.html", 2000);
    }
    state.counters["telvoro_req_per_s"] = ours;
    state.counters["python_req_per_s"] = theirs;
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
    serving = false;
    server.join();
    HTTPSRV_Stop();
    HTTPSRV_MaxConnectionsPerAddress = perAddress;
    if (python > 0) {
        kill(python, SIGTERM);
        waitpid(python, nullptr, 0);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HttpServerVersusPython)->Iterations(1)->Unit(benchmark::kSecond);

// One export of the whole spectrum buffer (2,000 spectra of 8,192 bins) read by curl, beside
// writing the same numbers with fprintf to a file: the ratio shows what the server's slices
// cost over plain formatting.
void BM_SpectrumExportVersusFprintf(benchmark::State& state)
{
    constexpr int SPECTRA = 2000;
    constexpr int BINS = 8192;
    UTL_Init();
    if (!SpectrumBuffer.Init(static_cast<uint32_t>(SPECTRA + 16) * (BINS * 4 + 256), nullptr, SPECTRUM_TYPE_REAL,
                             BINS, 0, false)) {
        state.SkipWithError("no spectrum buffer");
        return;
    }
    for (int i = 0; i < SPECTRA; ++i) {
        T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, BINS);
        s->dblBinWidth_Hz = 1.0;
        auto* data = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(s) + sizeof(T_SPECTRUM));
        for (int b = 0; b < BINS; ++b) data[b] = -100.0f + 0.01f * static_cast<float>((b + i) % 5000);
        SpectrumBuffer.AppendSpectrum(s);
        DeleteSpectrum(&s);
    }
    const std::string folder = (std::filesystem::temp_directory_path() / "telvoro-export-bench").string();
    std::filesystem::create_directories(folder);
    const int port = FreeLoopbackPort();
    if (HTTPSRV_Start(port, nullptr, folder.c_str(), HTTPSRV_WINDOW_MESSAGE) == 0) {
        state.SkipWithError("server did not start");
        return;
    }
    const int64_t cap = HTTPAPP_MaxExportBytes;
    HTTPAPP_MaxExportBytes = int64_t{1} << 40;  // the whole buffer, not the default cap
    std::atomic<bool> serving{true};
    std::thread server([&] {
        while (serving) HTTPSRV_PollSockets(5);
    });
    double exportSeconds = 0.0;
    double fprintfSeconds = 0.0;
    const std::string out = folder + "/numbers.txt";
    for (auto _ : state) {
        const std::string command = "curl -s -o /dev/null 'http://127.0.0.1:" + std::to_string(port) +
                                    "/_fft_expt.json?i1=oldest&i2=latest'";
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
        exportSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        FILE* f = std::fopen(out.c_str(), "w");
        T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 0);
        for (uint64_t i = SpectrumBuffer.GetOldestIndexInMemory(); f != nullptr && i <= SpectrumBuffer.GetLatestSpectrumIndex();
             ++i) {
            if (!SpectrumBuffer.GetSpectrumByIndex(i, &s)) continue;
            const auto* data = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(s) + sizeof(T_SPECTRUM));
            for (int b = 0; b < s->iNrOfBins; ++b) std::fprintf(f, "%f,", static_cast<double>(data[b]));
        }
        DeleteSpectrum(&s);
        if (f != nullptr) std::fclose(f);
        fprintfSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["export_s"] = exportSeconds;
    state.counters["fprintf_s"] = fprintfSeconds;
    state.counters["ratio"] = fprintfSeconds > 0.0 ? exportSeconds / fprintfSeconds : 0.0;
    serving = false;
    server.join();
    HTTPSRV_Stop();
    HTTPAPP_MaxExportBytes = cap;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SpectrumExportVersusFprintf)->Iterations(1)->Unit(benchmark::kSecond);

void BM_HeapPerIdleConnection(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(sizeof(T_HTTP_CONNECTION));
    // A record and no RAM file until an answer needs one.
    state.counters["bytes_per_idle_connection"] = static_cast<double>(sizeof(T_HTTP_CONNECTION));
}
BENCHMARK(BM_HeapPerIdleConnection);

}  // namespace
