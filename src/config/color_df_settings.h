// The settings of the colour direction finder (an E-field antenna and two crossed loops whose
// FFT outputs give each bin a direction) and their section [ColorDF] of the user file. The
// direction finder's own start-up gives the record its defaults; the configuration defaults do
// not touch it.
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

// AntennaSetup.
constexpr int32_t CDF_ANTENNA_LOOPS_AND_E_FIELD = 0;  // two loops and one E-field antenna
constexpr int32_t CDF_ANTENNA_TWO_LOOPS = 1;          // 180-degree ambiguity, angles doubled

// IntensityScaling.
constexpr int32_t CDF_SCALING_LINEAR = 0;
constexpr int32_t CDF_SCALING_LOGARITHMIC = 1;  // decibel
constexpr int32_t CDF_SCALING_SQUARE_ROOT = 2;
constexpr int32_t CDF_SCALING_LINEAR_LOGARITHMIC = 3;

// IntensitySource.
constexpr int32_t CDF_SOURCE_E_FIELD = 0;  // first input channel
constexpr int32_t CDF_SOURCE_H_FIELD = 1;  // second input channel
constexpr int32_t CDF_SOURCE_BOTH = 2;

// ColourSchemeNr.
constexpr int32_t CDF_COLOURS_HUE_WHEEL = 0;    // the built-in map-like direction colours
constexpr int32_t CDF_COLOURS_USER_PALETTE = 1;

// RotationalDir.
constexpr int32_t CDF_ROTATION_CLOCKWISE = 0;  // compass
constexpr int32_t CDF_ROTATION_COUNTER_CLOCKWISE = 1;

// NullingCardioid.
constexpr int32_t CDF_NULLING_OFF = 0;
constexpr int32_t CDF_NULLING_SINGLE = 1;  // one null formed by combining the antennas
constexpr int32_t CDF_NULLING_DUAL = 2;
constexpr int32_t CDF_NULLING_TRIPLE = 3;

constexpr int CDF_NUM_NULLS = 3;

struct T_ColorDFConfig {
    int32_t AntennaSetup;      // CDF_ANTENNA_...
    int32_t IntensityScaling;  // CDF_SCALING_...
    int32_t IntensitySource;   // CDF_SOURCE_...
    int32_t ColourSchemeNr;    // CDF_COLOURS_...
    int32_t RotationalDir;     // CDF_ROTATION_...
    int32_t AngleOffset;       // degrees added to every direction
    float ExtraColourSat;      // saturation floor of the colours, 0 = normal
    int32_t UseCalib;          // 1: correct amplitudes and phases with CalibFile
    // Frequency response of the antenna set (frequency, gain, phase and optionally a second
    // gain and phase per line); used only when the name begins with a printable character.
    char CalibFile[256];
    float ScaleFactor;  // working value of the direction finder, at least 1e-30; not stored
    int32_t NullingCardioid;              // CDF_NULLING_...
    float NullDirection[CDF_NUM_NULLS];   // degrees
    float Null_H_E_Weight;  // weight of the H-field against the E-field signal
    float NullPowerCorr;    // power correction of the nulling pattern
};

extern T_ColorDFConfig ColorDFConfig;

// The rows of [ColorDF].
T_CFG_SectionList CFG_ColorDFSections();
