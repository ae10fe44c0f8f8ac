// One conditional-action pass over a full table of 200 used lines, a few of them true. The
// pass runs from the 10-ms main tick and should take at most a tenth of it (1 ms).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "config/user_config.h"
#include "script/conditional_actions.h"
#include "script/interpreter.h"

static void BM_ConditionalPass200Lines(benchmark::State& state)
{
    CLI_Init();
    CFG_SetConditionalActionDefaults(&UConfig.ConditionalActions);
    CA_ResetRunState();
    T_ConditionalActionConfig& table = UConfig.ConditionalActions;
    for (int i = 0; i < CA_NUM_LINES; ++i) {
        std::snprintf(table.IF[i], sizeof table.IF[i], "(n + %d) %% 50 == 0 && n > -1", i);
        std::snprintf(table.THEN[i], sizeof table.THEN[i], "hits = hits + 1");
    }
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, "n = 0 : hits = 0");
    CLI_ExecuteLine(context);
    for (auto _ : state) RunConditionalActions();
    CLI_Exit();
}
BENCHMARK(BM_ConditionalPass200Lines)->Unit(benchmark::kMicrosecond);
