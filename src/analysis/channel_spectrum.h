// One channel's spectrum per FFT: the channel's FFT object kept matching the settings, the
// block's signal levels, the transform, smoothing and long-term average. What a window does
// with a finished spectrum (peak hold, spectrum history) is the window's.
#pragma once

#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"

struct T_Analyser;

// The spectra just built from the current FFTs, by feed slot (SPECFEED_Slot): each analyser keeps
// its own (T_Analyser::NewestSpectra); this view reaches them by slot. (The copies that displays,
// export and the interpreter read are the feed's CurrentSpectra.)
struct T_NewestSpectraBySlot {
    T_SPECTRUM*& operator[](int slot) const;
};
extern const T_NewestSpectraBySlot NewestSpectra;

// The analyser channel's FftOutputs entry holds the spectrum afterwards. levels: minimum and
// maximum of the block's centre part, as a fraction of full scale.
void ComputeChannelSpectrum(T_Analyser& analyser, int channel, int valuesToMeasure, int fftSize, int window,
                            const T_ChunkInfo* chunkInfo, double levels[2]);

// Makes the analyser channel's Cfft match length, window, complex input and complex output.
void PrepareChannelFft(T_Analyser& analyser, int channel, int fftSize, int window);

// Output values kept of an FFT of that size: halved for a decimated complex FFT.
int KeptBinCount(int analyser, int channel, int fftSize);

// Frequency of output value 0 relative to the channel's centre, Hz.
double Bin0FrequencyOffset(int analyser, int channel);

// A time average that follows a rise at once and a fall by a quarter per call: the timing
// figures of the analysis.
template <typename T>
void FollowRise(T* average, T value)
{
    *average = value > *average ? value : (3 * *average + value) / 4;
}

// The CurrentSpectra slot of an analyser channel: channel + 4 x analyser, -1 outside.
int GetNewestSpectrumSlot(int analyser, int channel);
