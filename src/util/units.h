// Units of amplitudes and other quantities: the unit codes, their names, reading a unit
// with an SI multiplier from text, and conversions between linear amplitude (1.0 = the
// converter's full scale), linear power and each unit.
#pragma once

#include <cstdint>

// Unit codes, as stored in the configuration.
constexpr int32_t UNIT_HIDDEN = -2;           // no unit shown
constexpr int32_t UNIT_HIDDEN_UNSCALED = -1;  // no unit shown, and no SI multiplier either
constexpr int32_t UNIT_UNKNOWN = 0;
constexpr int32_t UNIT_LINEAR = 1;  // plain linear amplitude
constexpr int32_t UNIT_PERCENT = 2;
constexpr int32_t UNIT_VOLT = 3;
constexpr int32_t UNIT_WATT = 4;
constexpr int32_t UNIT_NORM_POWER = 5;  // amplitude squared
constexpr int32_t UNIT_DB = 8;
constexpr int32_t UNIT_DBFS = 9;
constexpr int32_t UNIT_DBV = 10;
constexpr int32_t UNIT_DBUV = 11;
constexpr int32_t UNIT_DBM = 12;
constexpr int32_t UNIT_DEGREE = 16;
constexpr int32_t UNIT_HERTZ = 17;
constexpr int32_t UNIT_SECOND = 18;
constexpr int32_t UNIT_TIME_HMS = 19;  // seconds, shown as seconds, minutes or hours
constexpr int32_t UNIT_SAMPLES_PER_SECOND = 20;

// True for the decibel units (codes 8..15).
constexpr bool UTL_IsDecibelUnit(int32_t code)
{
    return (code & 0x18) == 8;
}

// Calibration of the physical units: the input voltage (peak) at the converter's full
// scale and the input impedance in ohms. Owned here; the user configuration loads and
// saves them.
extern double AdcFullScaleInputVoltage;  // default 1.0
extern double AdcInputImpedance;         // default 600.0

// Name of a unit code (UTF-8): "dBfs" for code 9 with longForm != 0, else "dB".
const char* UTL_UnitName(int32_t code, int longForm);

// Reads an optional SI multiplier (f p n u m k M G T) and a unit at the cursor. Returns the
// unit code (1 when no unit follows), writes the multiplier to *factor when factor is not
// null, and moves the cursor past what it recognised.
int32_t UTL_ParseScaleAndUnit(const char** cursor, double* factor);

// 20 log10(value); -300 for values of 0 or below.
double UTL_LinToDb(double value);

// 10^(dB / 20).
double UTL_DbToLin(double dB);

// A linear amplitude in the unit. Logarithms of 0 or below give -200.
double UTL_ConvertAmplitude(double amplitude, int32_t code);

// A value in the unit back to a linear amplitude.
double UTL_ConvertUnitToAmplitude(double value, int32_t code);

// A linear power (amplitude squared) in the unit; the power is limited to 1e-100..1e100.
// For the same signal this agrees with UTL_ConvertAmplitude.
double UTL_ConvertPowerToUnit(double power, int32_t code);

// A value in one unit in another (through a linear amplitude).
double UTL_ConvertUnits(double value, int32_t fromCode, int32_t toCode);

// UTL_ConvertAmplitude on an array of floats, in single precision. Code 8 gives -600 for
// elements of 1e-30 or below; codes 9 to 12 give -200 for elements of 0 or below. Source
// and destination may be the same array.
void UTL_ConvertAmplitudeArray(int32_t code, int32_t count, const float* source,
                               float* destination);

// Decibels to add to a dBfs value to express it in the unit (code modulo 32).
double UTL_GetDbOffsetForUnit(int32_t code);
