// Speed of the built-in HTTP server: requests per second for a 1 KiB page measured with ab
// (16 concurrent clients), beside python3's http.server serving the same folder in the same
// run; the CPU time per request at low load beside nginx's; a whole spectrum export beside
// fprintf of the same numbers; and the heap each idle connection takes.
#include <benchmark/benchmark.h>

#include "loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// The CPU time a process has used so far (user and system), from /proc/<pid>/stat.
double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    // Fields 3.. follow the name; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// ab at low load (one client, no keep-alive on either side) against the URL: true when every
// request was answered.
bool RunAb(const std::string& url, int requests)
{
    const std::string command = "ab -q -n " + std::to_string(requests) + " -c 1 " + url + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return false;
    char line[512];
    int complete = 0;
    int failed = -1;
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::sscanf(line, "Complete requests: %d", &complete);
        std::sscanf(line, "Failed requests: %d", &failed);
    }
    pclose(p);
    return complete == requests && failed == 0;
}

// CPU per request of a 1 KiB page: our server's serving thread against nginx (one process, one
// worker, no access log) serving the same folder, each measured over the same ab run, taking
// the median of three interleaved rounds.
void BM_HttpServerCpuPerRequestVersusNginx(benchmark::State& state)
{
    constexpr int REQUESTS = 4000;
    const char* nginx = access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : nullptr;
    if (nginx == nullptr) {
        state.SkipWithError("nginx is not installed (apt-get install nginx-light): no reference to compare with");
        return;
    }
    if (access("/usr/bin/ab", X_OK) != 0) {
        state.SkipWithError("ab (apache2-utils) is not installed");
        return;
    }
    UTL_Init();
    char pattern[] = "/tmp/telvoro-http-cpu-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = pattern;
    std::filesystem::create_directories(folder + "/pages");
    std::filesystem::create_directories(folder + "/nginx");
    std::ofstream(folder + "/pages/page.html") << std::string(1024, 'p');
    const int nginxPort = FreeLoopbackPort();
    std::ofstream(folder + "/nginx/nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << folder << "/nginx/pid;\n"
        << "error_log " << folder << "/nginx/error.log;\nevents { worker_connections 256; }\n"
        << "http { access_log off; keepalive_timeout 0;\n"
        << "  client_body_temp_path " << folder << "/nginx; proxy_temp_path " << folder << "/nginx;\n"
        << "  fastcgi_temp_path " << folder << "/nginx; uwsgi_temp_path " << folder << "/nginx;\n"
        << "  scgi_temp_path " << folder << "/nginx;\n"
        << "  server { listen 127.0.0.1:" << nginxPort << "; root " << folder << "/pages; } }\n";
    pid_t nginxPid = -1;
    const std::string conf = folder + "/nginx/nginx.conf";
    const std::string prefix = folder + "/nginx/";
    const char* args[] = {nginx, "-p", prefix.c_str(), "-c", conf.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    posix_spawn(&nginxPid, nginx, &actions, nullptr, const_cast<char**>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    const int port = FreeLoopbackPort();
    if (nginxPid <= 0 || !WaitUntilListening(nginxPort) ||
        HTTPSRV_Start(port, nullptr, (folder + "/pages").c_str(), HTTPSRV_WINDOW_MESSAGE) == 0) {
        state.SkipWithError("nginx or our server did not start");
    } else {
        std::atomic<bool> serving{true};
        std::atomic<bool> measure{false};
        std::atomic<double> serverCpu{0.0};
        std::thread server([&] {
            double start = 0.0;
            bool measuring = false;
            while (serving) {
                if (measure != measuring) {
                    measuring = measure;
                    if (measuring) {
                        start = ThreadCpuSeconds();
                    } else {
                        serverCpu = ThreadCpuSeconds() - start;
                    }
                }
                HTTPSRV_PollSockets(1);
            }
        });
        const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
        std::vector<double> ours;
        std::vector<double> theirs;
        bool complete = true;
        for (auto _ : state) {
            for (int round = 0; round < 3; ++round) {
                measure = true;
                settle();
                complete = RunAb("http://127.0.0.1:" + std::to_string(port) + "/page.html", REQUESTS) && complete;
                settle();
                measure = false;
                settle();
                ours.push_back(serverCpu.load() / REQUESTS);
                const double before = ProcessCpuSeconds(nginxPid);
                complete = RunAb("http://127.0.0.1:" + std::to_string(nginxPort) + "/page.html", REQUESTS) && complete;
                theirs.push_back((ProcessCpuSeconds(nginxPid) - before) / REQUESTS);
            }
        }
        serving = false;
        server.join();
        HTTPSRV_Stop();
        if (!complete) state.SkipWithError("ab lost requests");
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        const double oursMedian = ours.empty() ? 0.0 : ours[ours.size() / 2];
        const double theirsMedian = theirs.empty() ? 0.0 : theirs[theirs.size() / 2];
        state.counters["telvoro_cpu_us_per_req"] = 1e6 * oursMedian;
        state.counters["nginx_cpu_us_per_req"] = 1e6 * theirsMedian;
        state.counters["ratio"] = theirsMedian > 0.0 ? oursMedian / theirsMedian : 0.0;
    }
    if (nginxPid > 0) {
        kill(nginxPid, SIGTERM);
        waitpid(nginxPid, nullptr, 0);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HttpServerCpuPerRequestVersusNginx)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
