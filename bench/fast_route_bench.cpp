// The whole program on the command line's fast route, start and quit included:
// `telvoro /wave.play("in.wav",q) /wait /capture("out.png") /quit` on a 10-minute 44.1 kHz mono
// wave file (tones and noise, made by sox), against
// `sox in.wav -n spectrogram -x 10000 -y 1025 -o out.png` on the same file in the same run; the
// goal is to stay within twice sox's time. A start that only quits (`telvoro /quit`) is timed
// too: it is what every run pays before any work.
//
// The program runs offscreen in a private data, configuration and run-time folder made for the
// run, so its first start is a first start (no settings, no FFT wisdom): first_s is that
// iteration, later_s the mean of the others. user_s and sys_s are the processor time of the
// program and everything it waited for, per iteration.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quiet_process.h"
#include "sox_runner.h"

extern char** environ;

namespace {

// The run's folder: the wave file, the pictures and the program's own folders; removed at exit.
class RouteFolder {
public:
    RouteFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "telvoro_route_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        for (const char* sub : {"data", "runtime", "config/telvoro"}) std::filesystem::create_directories(dir_ / sub);
        std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
        std::ofstream(dir_ / "config/telvoro/data_file_paths.txt") << "data_files=" << file("data") << "\n";
    }
    ~RouteFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string file(const char* name) const { return (dir_ / name).string(); }
    std::string wave() const { return file("in.wav"); }

private:
    std::filesystem::path dir_;
};

const RouteFolder& Folder()
{
    static RouteFolder folder;
    return folder;
}

// Runs the command (found on PATH) with the environment given added to PATH; its processor
// time is added to *user and *sys. False when it could not start or failed.
bool Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment, double* user, double* sys)
{
    std::vector<std::string> environment = extraEnvironment;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("PATH=", 0) == 0) environment.push_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    struct rusage usage {};
    const bool ok = bench::RunQuietly(args, envp.data(), &usage);
    *user += static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
    *sys += static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
    return ok;
}

// Times the program with the arguments once per iteration; false (and skipped) when it failed.
bool TimeProgram(benchmark::State& state, const std::vector<std::string>& arguments)
{
    const RouteFolder& folder = Folder();
    const std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + folder.file("runtime"),
                                                  "XDG_CONFIG_HOME=" + folder.file("config"), "HOME=" + folder.file("data")};
    std::vector<std::string> args = {TELVORO_PROGRAM};
    args.insert(args.end(), arguments.begin(), arguments.end());
    double user = 0.0, sys = 0.0, first = 0.0, later = 0.0;
    int64_t iteration = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!Run(args, environment, &user, &sys)) {
            state.SkipWithError("the program failed");
            return false;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        (iteration++ == 0 ? first : later) += seconds;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["user_s"] = user / n;
    state.counters["sys_s"] = sys / n;
    state.counters["first_s"] = first;
    if (iteration > 1) state.counters["later_s"] = later / static_cast<double>(iteration - 1);
    return true;
}

// The test wave: two tones and white noise mixed into one channel, 16-bit; false (and skipped) without sox.
bool EnsureWave(benchmark::State& state)
{
    static const bool made = [] {
        double user = 0.0, sys = 0.0;
        return Run({"sox", "-n", "-r", "44100", "-b", "16", Folder().wave(), "synth", "600", "sine", "1000",
                    "sine", "3500", "whitenoise", "remix", "-", "vol", "0.3"},
                   {}, &user, &sys);
    }();
    if (!made) state.SkipWithError("sox could not make the test wave");
    return made;
}

void BM_StartAndQuit(benchmark::State& state)
{
    TimeProgram(state, {"/quit"});
}
BENCHMARK(BM_StartAndQuit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FastRouteCapturePng(benchmark::State& state)
{
    if (!EnsureWave(state)) return;
    const std::string png = Folder().file("telvoro.png");
    if (!TimeProgram(state, {"/wave.play(\"" + Folder().wave() + "\",q)", "/wait", "/capture(\"" + png + "\")", "/quit"})) {
        return;
    }
    std::error_code ec;
    if (!std::filesystem::exists(png, ec)) state.SkipWithError("the program wrote no picture");
}
BENCHMARK(BM_FastRouteCapturePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SoxSpectrogramPngOfTheSameFile(benchmark::State& state)
{
    if (!EnsureWave(state)) return;
    bench::TimeSox(state, {Folder().wave(), "-n", "spectrogram", "-x", "10000", "-y", "1025", "-o", Folder().file("sox.png")});
}
BENCHMARK(BM_SoxSpectrogramPngOfTheSameFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
