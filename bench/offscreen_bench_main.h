// The main of a benchmark that times windows or draws with Qt: an application on the offscreen
// platform (unless another is asked for) for the life of the run.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

inline int RunBenchmarksOffscreen(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
