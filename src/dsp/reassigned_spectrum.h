// The reassigned spectrum: besides each FFT bin's power, where in frequency and in time within
// the block the bin's energy really lies (time-frequency reassignment), from the transforms of
// the windowed block and of the same block delayed by one sample. The waterfall then paints
// the energy at those positions (display/reassigned_cells.h). Two contexts, one per analyser
// channel row 0 and 1; main thread only.
#pragma once

#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/spectrum_record.h"

inline constexpr int32_t RASP_VALID = 12345;
inline constexpr int RASP_NUM_CONTEXTS = 2;
inline constexpr int32_t RASP_MAX_CELL_ROWS = 200;
inline constexpr int32_t RASP_MAX_CELL_COLUMNS = 65536;
inline constexpr int32_t RASP_TAG_DELAY_ENTRIES = 32;
// Values per bin of a reassigned spectrum: power, reassigned frequency (Hz), time offset (s,
// the distance of the energy from the end of the block).
inline constexpr int32_t RASP_VALUES_PER_BIN = 3;

struct T_RaspContext {
    int32_t FftLength;   // N
    int32_t Hop;         // samples between consecutive transforms
    double SampleRate;   // Hz
    int32_t NrOfBins;    // N for complex input, N / 2 + 1 for real input
    int32_t WindowType;  // DSP_WINDOW_...
    int32_t Channel;     // analyser channel of the last spectrum
    float* Window;       // "RASpWin", N values
    float CoherentGain;
    float* Re;         // "RASpSTr": transform of the windowed block
    float* Im;         // "RASpSTi"
    float* DelayedRe;  // "RASpSTdr": transform of the block delayed by one sample
    float* DelayedIm;  // "RASpSTdi"
    int32_t CellRows;
    int32_t CellColumns;
    float* Cells;  // "RASpCell", rows x columns powers
    float* RowPointers[RASP_MAX_CELL_ROWS];  // row 0 is painted next
    float TagRing[RASP_TAG_DELAY_ENTRIES][2];  // the spectrum tags, delayed
    int32_t TagIndex;
    int32_t Valid;  // RASP_VALID
};

extern T_RaspContext RASP_Contexts[RASP_NUM_CONTEXTS];

// Once per run: clears both contexts (no buffers, not valid). RASP_Exit frees both contexts'
// buffers and marks them invalid.
void RASP_Init();
void RASP_Exit();
bool RASP_IsInitialised();

// The reassigned spectrum of one block of N samples (N reals, or N interleaved complex pairs
// with complexInput) into *spectrum (type reassigned, reused when it fits, else replaced).
// row: analyser channel row 0 or 1; hop: samples per waterfall line; windowType: the window of
// the row's FFT parameter set. tag, when given, holds two values that come back delayed by
// the spectra between the block's centre and its end, so that a line carries the tag of the
// spectrum whose centre it shows. Returns 1 when a spectrum was produced, else 0.
int RASP_ComputeSpectrum(T_SPECTRUM** spectrum, int row, const float* samples, int fftLength, bool complexInput,
                         int hop, const T_ChunkInfo* chunkInfo, int windowType, double* tag);

// Internal steps, shared with the cell painter.
bool RASP_IsValidContext(const T_RaspContext* context);  // one of the two, and valid
void RASP_ResetContext(T_RaspContext* context);
bool RASP_AllocTransformBuffers(T_RaspContext* context, int fftLength, int windowType);
void RASP_FreeTransformBuffers(T_RaspContext* context);
// Allocates (or keeps, when the size is the same) a zeroed grid of rows x columns; false for
// sizes above RASP_MAX_CELL_ROWS or RASP_MAX_CELL_COLUMNS or a failed allocation.
bool RASP_AllocCells(T_RaspContext* context, int32_t rows, int32_t columns);
void RASP_FreeCells(T_RaspContext* context);
void RASP_FreeContext(T_RaspContext* context);
// Passes the tag (two values) through the delay of `delay` spectra (at most 31).
void RASP_DelayIndex(T_RaspContext* context, double* tag, int delay);
inline double RASP_Square(double x)
{
    return x * x;
}
