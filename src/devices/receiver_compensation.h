// FFT ripple compensation of the receivers: a table of 8192 gain factors spread evenly over a
// spectrum's bins (entry 4096 is the middle), all 1.0 when no file is loaded, applied to the
// spectra of a complex receiver input. The Perseus table is filled from a reference spectrum
// (".ref") or from a text file of dB values (".fcf"). Main thread.
#pragma once

#include <cstdint>

#include "dsp/spectrum_record.h"

constexpr int32_t RXCOMP_TABLE_SIZE = 8192;
// At most this much is added where the reference lies below its peak, dB.
constexpr double RXCOMP_MAX_BOOST_DB = 3.0;

// Reads a ".ref" file into a record (the display's reference-file reader); false on failure.
using T_RefSpectrumLoader = bool (*)(const char* fileName, T_SPECTRUM** spectrum);

// Fills a table from a reference spectrum: each entry raises its bin towards the spectrum's
// peak, by at most 3 dB. A spectrum without bins leaves the table at 1.0.
void RXCOMP_TableFromSpectrum(const T_SPECTRUM* spectrum, double* table);
// Fills a table from a ".fcf" text file: one dB value per line from the centre outwards,
// mirrored to the other half, at most 4096 lines. An unreadable file leaves it at 1.0.
void RXCOMP_TableFromFcfFile(const char* fileName, double* table);
// Multiplies each of count bins by the average of the table entries it covers.
void RXCOMP_ApplyTable(const double* table, float* bins, int count);

// The Perseus table: 1.0 everywhere, then by the file's extension (any case) ".ref" (read with
// the loader) or ".fcf"; any other name leaves it at 1.0.
void PERSEUS_LoadCompensationFile(const char* fileName, T_RefSpectrumLoader loadRef);
void PERSEUS_ApplyCompensation(float* bins, int count);
const double* PERSEUS_CompensationTable();

// The SDR-IQ table: 1.0 everywhere, then the ".fcf" text file's values.
void SDRIQ_LoadCompensationFile(const char* fileName);
void SDRIQ_ApplyCompensation(float* bins, int count);
const double* SDRIQ_CompensationTable();

// The compensation of the configured input receiver, applied to a spectrum of its input.
void ApplyReceiverGainCompensation(float* values, int bins);
