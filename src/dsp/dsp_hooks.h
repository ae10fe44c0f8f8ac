// What the DSP blocks ask of the user settings above them, through a hook that the program
// installs at start (app/layer_hooks.cpp): whether the audio sampling clock is the primary time
// source (the time base's tracking loop follows it only then). Until it is installed the PC
// clock counts as primary.
#pragma once

struct T_DspHooks {
    bool (*SampleClockIsPrimary)();
};

extern T_DspHooks DSP_Hooks;
