// FFTs on separate real and imaginary arrays, single and double precision. Forward
// transforms compute the standard DFT X[k] = sum x[j] e^(-2 pi i j k / n) without scaling;
// the inverse transforms scale by 1/n. Sizes are powers of two; other sizes (or null arrays)
// leave the data as it is and call DEBUG_BreakHook. Nothing here allocates once the plan
// for a size exists, so these may run on the sound thread.
#pragma once

// In place: the forward complex DFT of (re, im).
void DSP_FFT(int n, float* re, float* im);
void DSP_FFT_Double(int n, double* re, double* im);

// In place: x[j] = (1/n) sum X[k] e^(+2 pi i j k / n).
void DSP_InverseFFT(int n, float* re, float* im);

// re holds n real values; re and im receive all n bins of their DFT (bins above n/2 are the
// conjugate mirror of those below).
void DSP_RealFFT(int n, float* re, float* im);
void DSP_RealFFT_Double(int n, double* re, double* im);

// Bins 0..n/2 of (re, im) are the half spectrum of a real signal; re receives the n real
// values (scaled 1/n) and im is zeroed. The imaginary parts of bins 0 and n/2 play no part.
void DSP_InverseRealFFT(int n, float* re, float* im);
void DSP_InverseRealFFT_Double(int n, double* re, double* im);

// FFTW's own interleaved layout (re, im pairs), in place and unscaled, for callers that keep
// their spectra that way and want no copies: `data` should come from fftwf_malloc (or have
// its alignment); other arrays are transformed through a work buffer, with the same result.
// Forward complex DFT of n pairs; backward complex DFT of n pairs (no 1/n).
void DSP_FFT_Interleaved(int n, float* data);
void DSP_InverseFFT_Interleaved(int n, float* data);
// n reals in data[0..n-1] -> bins 0..n/2 as pairs in data[0..n+1] (room for n + 2 floats).
void DSP_RealFFT_Interleaved(int n, float* data);
// Bins 0..n/2 as pairs in data[0..n+1] -> n reals in data[0..n-1] (no 1/n).
void DSP_InverseRealFFT_Interleaved(int n, float* data);
