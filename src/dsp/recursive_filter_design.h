// Recursive (IIR) filter designers that fill a T_DigitalFilter with second-order sections:
// Chebyshev and Butterworth low- and high-passes by the bilinear transform (also left as one
// direct-form filter in a shared scratch record), and the black boxes' narrow band-passes
// made from analogue low-pass prototypes, pole pair by pole pair.
#pragma once

#include <mutex>

#include "dsp/dsp_maths.h"

// Direct-form result of the last Chebyshev design: y[n] = sum(A[k] x[n-k]) + sum(B[k] y[n-k])
// over k = 0..20, with B[0] = 0 (entries 21 and 22 are working room).
struct T_ChebyshevScratch {
    double A[23];
    double B[23];
    // Black boxes are configured from the sound thread and from the main thread, and a design
    // works in this one record. Every design holds the lock; a caller that reads A and B holds
    // it across its design and the read, so that no other design comes in between (the lock
    // may be taken again by the same thread).
    std::recursive_mutex Lock;
};
extern T_ChebyshevScratch DSP_ChebyshevScratch;

// One section of a Chebyshev design, in the convention
// y = a0 x + a1 x[n-1] + a2 x[n-2] + b1 y[n-1] + b2 y[n-2].
struct T_ChebyshevSectionCoeffs {
    double a0, a1, a2, b1, b2;
};

// Section p (1..n/2) of an n-pole design with cut-off fc (fraction of the sample rate),
// high-pass when highPass is not 0, ripple in percent (0 = Butterworth; at most 29).
T_ChebyshevSectionCoeffs DSP_ChebyshevSection(int n, int p, double fc, int highPass, double ripplePercent);

// Designs a Chebyshev (Butterworth for ripple 0) low- or high-pass with gain 1 at DC or at
// half the sample rate. The ripple is taken into 0..29 %, fewer than two poles as two, odd
// counts as the next lower even one, more than 86 as 86 (the sections a filter holds). Up
// to 20 poles the scratch's direct form holds the whole design, though with many poles at a
// low cut-off (all close to z = 1) it is far less exact in the stop band than the sections.
// Always fills DSP_ChebyshevScratch; with a filter also writes its poles / 2 sections, each
// of gain 1, and clears its state.
void DSP_DesignChebyshev(int poles, double fc, int highPass, double ripplePercent, T_DigitalFilter* filter);

// Band-pass response types of the black boxes (the pole tables).
inline constexpr int DSP_BANDPASS_BESSEL_10 = 0;
inline constexpr int DSP_BANDPASS_BUTTERWORTH_10 = 1;
inline constexpr int DSP_BANDPASS_CHEBYSHEV_8_01DB = 2;
inline constexpr int DSP_BANDPASS_CHEBYSHEV_8_1DB = 3;
inline constexpr int DSP_BANDPASS_LINEAR_PHASE_10 = 4;
inline constexpr int DSP_BANDPASS_LINEAR_PHASE_10_B = 5;
inline constexpr int DSP_BANDPASS_GAUSSIAN_6DB_10 = 6;
inline constexpr int DSP_BANDPASS_GAUSSIAN_12DB_10 = 7;

// Results of DSP_DesignIIRFilter besides 1.
inline constexpr int DSP_IIR_BAD_WIDTH_OR_RATE = -1;  // bandwidth or rate not a positive number
inline constexpr int DSP_IIR_BAD_RELATIVE_WIDTH = -2;  // centre / bandwidth not positive
inline constexpr int DSP_IIR_UNKNOWN_TYPE = -4;        // no such response type (or no filter)
inline constexpr int DSP_IIR_NEGATIVE_DISCRIMINANT = -10;
inline constexpr int DSP_IIR_TOO_NARROW = -11;         // relative bandwidth below rounding

// Designs a band-pass of the given centre and bandwidth (Hz) at the sample rate (Hz) with
// one of the response types above: two resonator sections per prototype pole pair, each
// scaled to gain 1 at the centre. The filter's state is left as it is. Returns 1 or one of
// the codes above; -4 writes nothing, while after -10 or -11 the header and the sections
// before the failing pole pair are already replaced.
int DSP_DesignIIRFilter(double centreHz, double bandwidthHz, double sampleRate, int responseType,
                        T_DigitalFilter* filter);

// x squared.
double DSP_Square(double x);
