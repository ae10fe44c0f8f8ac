// The last conditional-action pass at shut-down: it runs whenever the conditional actions are
// called at all (cyclically or per spectrum), and its conditions see "terminating".
#include <gtest/gtest.h>

#include <cstdio>

#include "app/main_window.h"
#include "app/shutdown.h"
#include "config/user_config.h"
#include "script/conditional_actions.h"
#include "script/interpreter.h"

namespace final_conditional_pass_test {

namespace {

TEST(FinalConditionalPass, RunsForEveryCallingOptionAndSeesTerminating)
{
    for (const int32_t active : {0, CFG_COND_ACTIONS_PERIODIC, CFG_COND_ACTIONS_PER_SPECTRUM}) {
        CLI_Init();
        CFG_SetConditionalActionDefaults(&UConfig.ConditionalActions);
        CA_ResetRunState();
        UConfig.ConditionalActions.Active = active;
        std::snprintf(UConfig.ConditionalActions.IF[0], 256, "terminating");
        std::snprintf(UConfig.ConditionalActions.THEN[0], 64, "done = 1");
        T_MainWindow form;
        RaiseTerminatingEvent();
        RunFinalConditionalActions(form);
        const T_CLI_Variable* done = CLI_FindVariable("done", nullptr);
        EXPECT_EQ(done != nullptr, active != 0) << active;
        CFG_SetConditionalActionDefaults(&UConfig.ConditionalActions);
        CA_ResetRunState();
        CLI_Exit();
    }
}

}  // namespace

}  // namespace final_conditional_pass_test
