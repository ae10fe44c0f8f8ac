// Shared set-up of the digimode tests: an engine started with the default channels, and ended
// again after each test.
#pragma once

#include <gtest/gtest.h>

#include "config/digimode_settings.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/digimode_hooks.h"

class DigimodeEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedHooks_ = DIGIMODE_Hooks;
        DIGIMODE_Hooks = T_DIGIMODE_Hooks{};
        DIGIMODE_Hooks.GetInputSampleRate = [] { return 48000.0; };
        DIGIMODE_Exit();
        DIGIMODE_Init();
    }
    void TearDown() override
    {
        DIGIMODE_Exit();
        CFG_SetDigimodeDefaults();
        DIGIMODE_Hooks = savedHooks_;
    }

private:
    T_DIGIMODE_Hooks savedHooks_;
};
