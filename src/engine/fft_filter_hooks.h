// What the FFT filters' setup asks of the display above it, through a hook that the program
// installs at start (app/layer_hooks.cpp): the frequency scale is to be redrawn because a
// shown passband moved. Until it is installed nothing is redrawn.
#pragma once

struct T_FftFilterHooks {
    void (*RedrawFrequencyScale)();  // the passband moved
};

extern T_FftFilterHooks FFTFILT_Hooks;
