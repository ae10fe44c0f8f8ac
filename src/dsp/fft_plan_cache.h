// FFTW plans, made once per transform kind, size and precision and kept for the life of the
// process. Making a plan is serialised by one lock (FFTW's planner is not thread-safe);
// finding a plan that exists takes no lock, so the sound thread never waits for planning
// done elsewhere once its plans exist. Executing a plan on new arrays (fftw_execute_dft,
// fftw_execute_dft_r2c, ...) is thread-safe. Every plan is made for arrays with FFTW's own
// alignment (fftw_malloc), and may only run on such arrays.
#pragma once

#include <fftw3.h>

enum class T_FftPlanKind {
    ComplexInPlace,      // forward complex DFT of n interleaved values, in place
    RealInPlace,         // r2c of n reals into n/2 + 1 interleaved bins, in place (n + 2 floats)
    RealInverseInPlace,  // c2r of n/2 + 1 interleaved bins into n reals, in place
    Complex,             // forward complex DFT, interleaved, separate input and output
    Real,                // r2c, separate real input and interleaved complex output
};

inline constexpr int FFTPLAN_MAX_LOG2_SIZE = 30;

// The plan for 2^log2Size points; null when the size is out of range or FFTW cannot make it.
fftwf_plan FFTPLAN_GetFloatPlan(T_FftPlanKind kind, int log2Size);
fftw_plan FFTPLAN_GetDoublePlan(T_FftPlanKind kind, int log2Size);

// log2 of n when n is a power of two of at most 2^FFTPLAN_MAX_LOG2_SIZE, else -1.
int FFTPLAN_Log2OfPowerOfTwo(int n);
