// The FFT filters' hook to the display.
#include "engine/fft_filter_hooks.h"

T_FftFilterHooks FFTFILT_Hooks = {};
