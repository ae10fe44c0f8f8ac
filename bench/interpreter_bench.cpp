// Speed of the script interpreter: simple expressions compiled and evaluated (target: at
// least 200,000 per second on one core), and one pass over 200 conditional-action lines
// (target: within 1 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "script/interpreter.h"

namespace {

const char* const kSimpleExpressions[] = {
    "x*2+1",
    "(a+b)*3-c/2",
    "a>3 && b<10",
    "sin(x)+1",
    "max(a,b,c)",
    "a%7==0 ? 1 : 0",
    "1.5k*2",
    "b-a*a+c",
};

void PrepareVariables()
{
    CLI_Init();
    CLI_SetDouble(&CLI_FindOrCreateVariable("a", CLI_TYPE_DOUBLE)->value, 4.0);
    CLI_SetDouble(&CLI_FindOrCreateVariable("b", CLI_TYPE_DOUBLE)->value, 7.5);
    CLI_SetInt(&CLI_FindOrCreateVariable("c", CLI_TYPE_INT)->value, 3);
}

void BM_SimpleExpressions(benchmark::State& state)
{
    PrepareVariables();
    std::size_t index = 0;
    constexpr std::size_t kCount = sizeof kSimpleExpressions / sizeof kSimpleExpressions[0];
    for (auto _ : state) {
        T_CLI_Context* context = CLI_GetContext(CLI_KIND_EDIT_FIELD, kSimpleExpressions[index]);
        context->dblX = 0.5;
        double value = 0.0;
        const int error = CLI_EvalDouble(context, &value);
        CLI_ReleaseContext(context);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(error);
        index = (index + 1) % kCount;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SimpleExpressions);

// One pass as the conditional actions make it: every condition evaluated, the reaction of
// every true one executed.
void BM_ConditionalPass(benchmark::State& state)
{
    PrepareVariables();
    std::vector<std::string> conditions;
    std::vector<std::string> reactions;
    for (int i = 0; i < 200; ++i) {
        conditions.push_back("v" + std::to_string(i % 10) + " > " + std::to_string(i % 7));
        reactions.push_back("y" + std::to_string(i % 10) + " = 1");
    }
    for (int i = 0; i < 10; ++i) {
        CLI_SetDouble(&CLI_FindOrCreateVariable(("v" + std::to_string(i)).c_str(), CLI_TYPE_DOUBLE)->value, i);
    }
    int reactionsRun = 0;
    for (auto _ : state) {
        for (std::size_t line = 0; line < conditions.size(); ++line) {
            T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, conditions[line].c_str());
            context->iCondActionLine = static_cast<int32_t>(line);
            double value = 0.0;
            const bool holds = CLI_EvalDouble(context, &value) == 0 && value != 0.0;
            CLI_ReleaseContext(context);
            if (!holds) continue;
            context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, reactions[line].c_str());
            context->iCondActionLine = static_cast<int32_t>(line);
            CLI_ExecuteLine(context);
            CLI_ReleaseContext(context);
            ++reactionsRun;
        }
    }
    benchmark::DoNotOptimize(reactionsRun);
    state.counters["lines_per_pass"] = 200;
}
BENCHMARK(BM_ConditionalPass)->Unit(benchmark::kMicrosecond);

}  // namespace
