// Building the two FFT filters from their settings and response records: the built-in
// responses (lowpass, highpass, bandpass, band reject), the response files, the notch, special
// range and plug-in settings, and the passband that the frequency scale reads and moves. Main
// thread. Functions that take a filter index k accept 0 or 1; others do nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/fft_filter.h"
#include "dsp/fft_filter_config.h"
#include "dsp/fft_filter_response.h"

// Requests to the filter control window, raised here and cleared by the window.
extern std::atomic<int32_t> FftFilterSettingsApplied;    // settings applied: reload and redraw
extern std::atomic<int32_t> FftFilterGraphRedraw;        // the response graph is to be redrawn
extern std::atomic<int32_t> FftFilterPluginGridRefresh;  // the plug-in parameter grid is to be rebuilt
extern std::atomic<int32_t> FftFilterScriptChange;       // a script changed a setting noticeably

// The filter window's plug-in message pane and its designer/plug-in message line, as the
// rebuild fills them (the window shows and clears them).
extern std::vector<std::string> FftFilterPluginMessages;
extern std::string FftFilterDesignerMessage;

void FFTFILT_CopyResponseHeaderToConfig(int k);
// Response records from the settings, for both filters; true when any field changed.
bool FFTFILT_SyncResponsesFromConfig();
void FFTFILT_ApplySpecialRanges();
// Applies filter k while the chain runs neither filter; true when the time-domain design
// changed (there is none to change yet, so false).
bool FFTFILT_ApplyFilterSettings(int k);
void FFTFILT_RebuildFilter(int k);
// Everything: settings, plug-in parameters, response files, both filters. Returns 1.
int FFTFILT_ApplyConfig();

// Plug-in parameters and panel placement between the settings and the filter's block; true
// when any value differed.
bool FFTFILT_LoadPluginParams(int filter);
bool FFTFILT_SavePluginParams(int filter);

// Closes both filters (and unloads their plug-ins) at shut-down.
void FFTFILT_CloseAll();

// The plug-in calls of the spectrum display, by filter index.
int FFTFILT_CallPluginDisplaySpectrum(int filter, float* values, int bins, int phaseMode, int channel,
                                      double binWidth, double bin0Frequency);
void FFTFILT_CallPluginOnDrawSpectrum(int filter, const void* drawInfo, int phase);

// --- the passband on the frequency scale (Hz of the filter's input) ---
bool FFTFILT_GetPassband(int k, double* low, double* high, double* shift);
void FFTFILT_SetPassbandEdges(T_FftFilterConfig* settings, T_FftFilterResponse* response, double low,
                              double high, double shift);
// which: 0 the shift, 1 the low edge, 2 the high edge, 3 the centre. True when it changed.
bool FFTFILT_SetFrequencyParam(int k, int which, double hz);
int FFTFILT_SetPassbandPreset(int k, double f1, double f2, bool lowerSideband);
// which 0: fc - bw/2, 1: fc + bw/2, else 0 (from the response record).
double FFTFILT_GetBandEdge(int k, int which);
// Moves band edge `which` (0 lower, 1 upper) of filter k to hz; the other edge stays, fc and bw
// follow. Rebuilds the filter when the bandwidth changed by more than 1 Hz. True when moved.
bool FFTFILT_SetBandEdge(int k, int which, double hz);

// The nominal sample rate at the filters' input, truncated to whole Hz.
double FFTFILT_InputRate();
