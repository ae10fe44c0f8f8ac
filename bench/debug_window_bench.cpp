// Speed of the debug window and the help launcher: a timer tick of the debug window on its error
// history page that holds 500 lines and takes 64 new entries (target under 5 ms offscreen); and
// a help topic from the request until the browser has run, against a bare posix_spawn of the same
// program with the same arguments in the same run (the topic is to stay within 1.5 times that).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/process_spawn.h"
#include "util/debug_window.h"
#include "util/error_history.h"
#include "util/help_launcher.h"
#include "util/ui/debug_form.h"
#include "offscreen_bench_main.h"

extern char** environ;

namespace {

void EnterErrors(int count)
{
    for (int i = 0; i < count; ++i) DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, 0, "benchmark line %d", i);
}

void BM_DebugWindowTickWith500LinesAnd64New(benchmark::State& state)
{
    auto owner = std::make_unique<QWidget>();
    DEBUGFORM_Install(owner.get(), true);
    DEBUG_ShowWindow(DEBUG_PAGE_ERROR_HISTORY);
    TDebugForm* form = DEBUGFORM_Form();
    for (int round = 0; round < 9; ++round) {
        EnterErrors(60);
        form->Timer1Timer();
    }
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        EnterErrors(64);
        state.ResumeTiming();
        form->Timer1Timer();
    }
    DEBUGFORM_Install(nullptr, false);
}
BENCHMARK(BM_DebugWindowTickWith500LinesAnd64New)->Unit(benchmark::kMillisecond);

// A help folder with the page of topic 2015 in a temporary folder.
std::string HelpFolder()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "telvoro_help_bench" / "html";
    std::filesystem::create_directories(folder);
    return folder.string();
}

void BM_HelpTopicUntilTheBrowserRan(benchmark::State& state)
{
    HELP_Init(nullptr, HelpFolder().c_str(), "", HELP_ContextTable, 1);
    std::snprintf(HELP_BrowserCommand, sizeof HELP_BrowserCommand, "/bin/true");
    for (auto _ : state) {
        if (HELP_ShowTopic(2015) != 1) state.SkipWithError("the browser did not start");
        PLAT_WaitForAllDetachedPrograms();
    }
    HELP_BrowserCommand[0] = '\0';
}
BENCHMARK(BM_HelpTopicUntilTheBrowserRan)->Unit(benchmark::kMicrosecond);

void BM_BarePosixSpawnOfTheSameProgram(benchmark::State& state)
{
    const std::string url = "file://" + HelpFolder() + "/troubles.htm#error_history";
    std::string program = "/bin/true";
    std::string target = url;
    char* argv[] = {program.data(), target.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_BarePosixSpawnOfTheSameProgram)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOffscreen<QApplication>(argc, argv);
}
