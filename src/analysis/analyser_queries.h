// Small queries on the analyser settings that the analysis and the painters share: which FFT
// parameter set a channel uses, its phase mode, FFT size and decimation, the number of input
// groups, the input rate of an analyser, whether an audio file is being analysed, and the
// seconds per line that follow from these settings. Main thread only.
#pragma once

#include <cstdint>

// The parameter set (0..3) of channel b of analyser a: 0 when all channels share set 0 or set
// 0 is in direction-finding mode, else b.
int SPECDISP_GetFftParamSet(int analyser, int channel);

// NeedPhaseInfo of the channel's set (0 none, 1 direction finding, 2 complex); 2 whenever the
// display of the same index shows the correlogram.
int SPECDISP_GetPhaseMode(int analyser, int channel);

// Spectrum data type for a phase mode: 1 -> direction finding, 2 -> complex, else real.
int32_t SPECDISP_SpectrumTypeOfPhaseMode(int32_t mode);

// Channels with a source, walked in order while their source is set; a channel in
// direction-finding mode takes the following channel as well. At most 4.
int SPECDISP_CountInputGroups(int analyser);

// True while an audio file is open for analysis.
bool SPECDISP_IsAnalysingFile();

// The sample rate at the analyser's input: the file's rate while a file is analysed, else the
// calibrated rate of the node connected to channel 1 (which = 0) or channel 2 (which = 1).
double SPECDISP_GetAnalyserInputRate(int analyser, int which);

// The hop of the automatic scroll speed as a fraction of the FFT length, from its overlap
// setting (0: none, 1: half, 2..4: 3/4, 7/8, 15/16).
double SPECDISP_OverlapFactor(int32_t overlap);

int32_t SPECDISP_GetFftSize(int analyser, int channel);
int32_t SPECDISP_GetFftDecimation(int analyser, int channel);

// Seconds per line from the FFT size, rate, overlap and decimation of the analyser of the
// display (display n shows analyser n).
double SPECDISP_GetAutoLineInterval(int display);
// Seconds per line as the waterfall of the display scrolls now: the file analysis' interval
// while a file is analysed line by line, else the automatic or the set interval.
double SPECDISP_GetLineInterval(int display);
