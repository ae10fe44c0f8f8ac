// Tracked allocation against the C heap: the pair UTL_NamedMalloc/UTL_free should cost at most
// three times a plain malloc/free pair.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "util/memory.h"

static void BM_MallocFree(benchmark::State& state)
{
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_MallocFree)->Arg(64)->Arg(4096)->Arg(65536);

static void BM_NamedMallocFree(benchmark::State& state)
{
    UTL_Init();
    const auto size = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        void* p = UTL_NamedMalloc("Bench", size);
        benchmark::DoNotOptimize(p);
        UTL_free(p);
    }
}
BENCHMARK(BM_NamedMallocFree)->Arg(64)->Arg(4096)->Arg(65536);

// With many blocks in use, the search for a free entry must still succeed in the first probes.
static void BM_NamedMallocFreeWithManyInUse(benchmark::State& state)
{
    UTL_Init();
    static void* held[100000];
    for (void*& p : held) p = UTL_NamedMalloc("Held", 16);
    for (auto _ : state) {
        void* p = UTL_NamedMalloc("Bench", 64);
        benchmark::DoNotOptimize(p);
        UTL_free(p);
    }
    for (void* p : held) UTL_free(p);
}
BENCHMARK(BM_NamedMallocFreeWithManyInUse);
