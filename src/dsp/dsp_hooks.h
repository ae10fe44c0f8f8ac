// What the DSP blocks ask of the user settings above them, through hooks that the program
// installs at start (app/layer_hooks.cpp): whether the audio sampling clock is the primary time
// source (the time base's tracking loop follows it only then), and the FFT size an FFT filter
// is set to (its response record is reset for that size). Until a hook is installed the PC
// clock counts as primary and a filter's size reads as 0.
#pragma once

#include <cstdint>

struct T_DspHooks {
    bool (*SampleClockIsPrimary)();
    int32_t (*FftFilterSize)(int filter);
};

extern T_DspHooks DSP_Hooks;
