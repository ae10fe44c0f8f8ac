// Which of an analyser's channel parameter sets (FFT size, window, averaging) a channel uses:
// the settings decide it, so the presets and the painters ask the same function.
#pragma once

// The parameter set of the analyser's channel: 0 while one set serves all channels or the
// direction finder runs, else the channel itself (0 outside 0..3). An analyser outside the
// range reads as analyser 0.
int CFG_FftParamSet(int analyser, int channel);
