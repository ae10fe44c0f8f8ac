// The records of the transceiver's scope spectra: one spectrum and the ring of the newest four.
#pragma once

#include <cstdint>

constexpr int RIGCTRL_SCOPE_RING_SIZE = 4;
constexpr int RIGCTRL_SCOPE_MAX_VALUES = 1024;
constexpr int RIGCTRL_SCOPE_EDGE_RANGES = 15;
constexpr int RIGCTRL_SCOPE_EDGES_PER_RANGE = 3;
constexpr int RIGCTRL_SCOPE_WATCHDOG_MS = 6000;
constexpr float RIGCTRL_SCOPE_AMPLITUDE_OFFSET_DB = -146.0f;

struct T_RigScopeSpectrum {
    int32_t NumValues;     // at most RIGCTRL_SCOPE_MAX_VALUES
    double BinWidth_Hz;    // spacing of the values
    double FirstFreq_Hz;   // frequency of the first value
    double CenterFreq_Hz;
    int32_t FixedRange;    // 1: fixed edges, 0: centred on the VFO
    double UnixTime;       // when the first fragment arrived
    float Levels_dBm[RIGCTRL_SCOPE_MAX_VALUES];  // raw waveform bytes 0..255
    int32_t SampleWidth;                         // 8: the raw values are bytes
    float LevelCorrection_dB;                    // added to a raw value gives its level in dB
};

struct T_RigScopeRing {
    T_RigScopeSpectrum Spectra[RIGCTRL_SCOPE_RING_SIZE];
    int32_t WriteIndex;  // 0..3, advanced (atomically) once an entry is complete
    int32_t Wrapped;
    int32_t PointsCollected;
    double LowestFreq_Hz, HighestFreq_Hz;
};
