// Configuring one FFT filter block from the settings and the response record its owner hands
// it, at the input rate the owner names: the block reads no settings of its own. Main thread.
#pragma once

#include "dsp/fft_filter.h"
#include "dsp/fft_filter_config.h"
#include "dsp/fft_filter_response.h"

// Builds filter k's block: channel index, rate, options, output decimation, the response curve
// (designed into the record for the built-in types lowpass .. band reject, whose point count is
// kept within 32 .. FFTFILT_MAX_RESPONSE_POINTS), the limiter curve when the limiter is on, the
// plug-in's call mode, the automatic notch, the frequency shift and the inversion range. A rate
// of 0 (unknown) designs the built-in curves at fixed fractions of the points.
void FFTFILT_ConfigureBlock(CFftFilter& filter, int k, const T_FftFilterConfig& settings,
                            T_FftFilterResponse& response, double inputRate);

// The automatic notch's and the denoiser's parameters of the block from the settings.
void FFTFILT_ApplyNotchSettings(CFftFilter& filter, const T_FftFilterConfig& settings);
