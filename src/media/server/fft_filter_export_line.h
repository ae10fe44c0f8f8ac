// One line of the periodic FFT export: a spectrum (or the same bins of two spectra side by side)
// as column titles or as values, separated by a given character and ended by CR LF.
#pragma once

#include "dsp/spectrum_record.h"

// flags of FFTFILT_SpectrumToText
constexpr int FFTFILT_TEXT_TITLES = 1;    // the column titles instead of values
constexpr int FFTFILT_TEXT_INTEGERS = 2;  // integers instead of floating-point values

// Formats spectrum a (and b when not null) from the bin at startHz on, at most maxBins bins.
// *text receives a buffer of UTL_NamedMalloc ("Fft2Txt") that the caller frees with UTL_free.
// Returns the length of the line including its CR LF (also stored in *length when not null),
// or 0 when nothing was produced (no buffer then): a missing spectrum, one of another kind than
// 1, 2 or 4 components per bin, a bin width not above 0, an empty range or no memory. A line
// that outgrows its buffer ends with "[LINE TOO LONG!]" and CR LF after the last field that fit.
int FFTFILT_SpectrumToText(int flags, const T_SPECTRUM* a, const T_SPECTRUM* b, int noLeadingColumns,
                           char separator, int maxBins, double startHz, const char* timeFormat, char** text,
                           int* length);
