// The main of a benchmark that times windows or draws with Qt: an application object on the
// offscreen platform (unless another is asked for) for the life of the run. It lives on main's
// stack, so it ends before the libraries' own static objects that it uses: an application held
// in a static of its own was destroyed after some of them and crashed the benchmark at exit.
// App is QApplication for windows, QGuiApplication where only painters draw.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

template <typename App>
int RunBenchmarksOffscreen(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
