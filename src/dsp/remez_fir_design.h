// Linear-phase FIR design by the Parks-McClellan algorithm: a Remez exchange on a dense
// frequency grid that makes the weighted error equiripple. The digital modes design the
// low-pass filters of their receivers with it.
#pragma once

// Kinds of design (the type argument); any value other than the first two designs a
// Hilbert transformer.
inline constexpr int REMEZ_BANDPASS = 1;        // band-pass / low-pass, even symmetry
inline constexpr int REMEZ_DIFFERENTIATOR = 2;  // odd symmetry, weights divided by frequency
inline constexpr int REMEZ_HILBERT = 3;         // odd symmetry

// Results besides 1 (designed; the error text may hold a warning).
inline constexpr int REMEZ_GRID_TOO_SMALL = -1;
inline constexpr int REMEZ_GRID_TOO_LARGE = -2;
inline constexpr int REMEZ_OUT_OF_MEMORY = -3;

// Largest dense grid the designer accepts.
inline constexpr int REMEZ_MAX_GRID_SIZE = 2000;

// The warning or error of the last design; emptied at the start of each design.
inline constexpr int REMEZ_ERROR_TEXT_SIZE = 256;
extern char REMEZ_ErrorText[REMEZ_ERROR_TEXT_SIZE];

// Designs numtaps taps into taps[0..numtaps-1]. bands holds 2 x numbands edges as fractions
// of the sample rate (0..0.5), lower then upper edge of each band; desired and weights one
// value per band. Returns 1, or REMEZ_GRID_TOO_SMALL / REMEZ_GRID_TOO_LARGE /
// REMEZ_OUT_OF_MEMORY with the reason in REMEZ_ErrorText; a failed design writes no tap.
// The caller's arrays are only read. Uses REMEZ_ErrorText, so designs run one at a time.
int REMEZ_DesignFIR(double* taps, int numtaps, int numbands, const double* bands,
                    const double* desired, const double* weights, int type);
