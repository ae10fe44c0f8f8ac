// Unit codes, their names and the conversions between linear amplitude, power and units.
#include "util/units.h"

#include <cmath>
#include <cstring>

double AdcFullScaleInputVoltage = 1.0;
double AdcInputImpedance = 600.0;

namespace {

constexpr double kLogFailure = -200.0;       // a logarithm of 0 or below
constexpr float kArrayFloorDb = -600.0f;     // code 8 in arrays: elements of 1e-30 or below
constexpr float kArrayFloorDbFs = -200.0f;   // codes 9..12 in arrays: elements of 0 or below
constexpr double kMicroPerUnit = 1.0e6;

// 20 log10(x) = 20 log10(2) log2(x); log2f is markedly faster than log10f in the C
// library and exact enough for levels in single precision.
constexpr float kDbPerOctave = 6.02059991327962390f;

double Db20(double argument)
{
    return argument > 0.0 ? 20.0 * std::log10(argument) : kLogFailure;
}

double Db10(double argument)
{
    return argument > 0.0 ? 10.0 * std::log10(argument) : kLogFailure;
}

// The voltage factor of the units that use it only when it is positive.
double PositiveVoltageOrOne()
{
    return AdcFullScaleInputVoltage > 0.0 ? AdcFullScaleInputVoltage : 1.0;
}

// Full-scale voltage relative to the voltage of 1 mW into the input impedance.
double DbmScale()
{
    return AdcFullScaleInputVoltage / std::sqrt(0.001 * AdcInputImpedance);
}

double CopySign(double magnitude, double sign)
{
    return sign < 0.0 ? -magnitude : magnitude;
}

// Length of a micro sign at p (UTF-8 or the Latin-1 byte of old settings files), or 0.
int MicroSignLength(const char* p)
{
    if (p[0] == '\xC2' && p[1] == '\xB5') return 2;
    if (p[0] == '\xB5') return 1;
    return 0;
}

int DegreeSignLength(const char* p)
{
    if (p[0] == '\xC2' && p[1] == '\xB0') return 2;
    if (p[0] == '\xB0') return 1;
    return 0;
}

double MultiplierOf(char c)
{
    switch (c) {
        case 'f': return 1e-15;
        case 'p': return 1e-12;
        case 'n': return 1e-9;
        case 'u': return 1e-6;
        case 'm': return 1e-3;
        case 'k': return 1e3;
        case 'M': return 1e6;
        case 'G': return 1e9;
        case 'T': return 1e12;
        default: return 0.0;
    }
}

// Reads what follows "dB" and returns the unit code.
int32_t ParseDecibelSuffix(const char*& p)
{
    if ((p[0] == 'f' && p[1] == 's') || (p[0] == 'F' && p[1] == 'S')) {
        p += 2;
        return UNIT_DBFS;
    }
    if (p[0] == 'f' || p[0] == 'F') {
        p += 1;
        return UNIT_DBFS;
    }
    if (p[0] == 'V') {
        p += 1;
        return UNIT_DBV;
    }
    const int micro = (p[0] == 'u') ? 1 : MicroSignLength(p);
    if (micro > 0) {
        p += micro;
        if (*p == 'V') ++p;  // "dBuV" as a whole, as UTL_UnitName writes it
        return UNIT_DBUV;
    }
    if (p[0] == 'm') {
        p += 1;
        return UNIT_DBM;
    }
    return UNIT_DB;
}

int32_t ParseUnit(const char*& p)
{
    switch (p[0]) {
        case '%': p += 1; return UNIT_PERCENT;
        case 'V': p += 1; return UNIT_VOLT;
        case 'W':
            if (p[1] == 'n') {
                p += 2;
                return UNIT_NORM_POWER;
            }
            p += 1;
            return UNIT_WATT;
        case 'd':
            if (p[1] != 'B') {
                p += 1;
                return UNIT_UNKNOWN;
            }
            p += 2;
            return ParseDecibelSuffix(p);
        case 'H':
            if (p[1] == 'z') {
                p += 2;
                return UNIT_HERTZ;
            }
            p += 1;
            return UNIT_UNKNOWN;
        case 's': p += 1; return UNIT_SECOND;
        case 'S':
            if (p[1] == '/' && p[2] == 's') {
                p += 3;
                return UNIT_SAMPLES_PER_SECOND;
            }
            p += 1;
            return UNIT_UNKNOWN;
        case '?': p += 1; return UNIT_UNKNOWN;
        default: break;
    }
    const int degree = DegreeSignLength(p);
    if (degree > 0) {
        p += degree;
        return UNIT_DEGREE;
    }
    return UNIT_LINEAR;
}

// Per-element loops, one per kind of formula, so that each stays free of branches on the
// unit code.
void ScaleArray(float factor, int32_t count, const float* source, float* destination)
{
    for (int32_t i = 0; i < count; ++i) destination[i] = source[i] * factor;
}

void SquareArray(float factor, int32_t count, const float* source, float* destination)
{
    for (int32_t i = 0; i < count; ++i) {
        const float x = source[i];
        destination[i] = x * x * factor;
    }
}

// offset + 20 log10(x) for elements above `floor`, else `floorValue`.
void DecibelArray(float offset, float floor, float floorValue, int32_t count, const float* source,
                  float* destination)
{
    for (int32_t i = 0; i < count; ++i) {
        const float x = source[i];
        destination[i] = x > floor ? kDbPerOctave * std::log2(x) + offset : floorValue;
    }
}

void FillArray(float value, int32_t count, float* destination)
{
    for (int32_t i = 0; i < count; ++i) destination[i] = value;
}

// dB offset of a scale factor, for the array loops; a factor of 0 or below makes every
// logarithm fail.
bool DbOffsetOf(double scale, float& offset)
{
    if (!(scale > 0.0)) return false;
    offset = static_cast<float>(20.0 * std::log10(scale));
    return true;
}

}  // namespace

const char* UTL_UnitName(int32_t code, int longForm)
{
    switch (code) {
        case UNIT_HIDDEN:
        case UNIT_HIDDEN_UNSCALED:
        case UNIT_LINEAR: return "";
        case UNIT_PERCENT: return "%";
        case UNIT_VOLT: return "V";
        case UNIT_WATT: return "W";
        case UNIT_NORM_POWER: return "Wn";
        case UNIT_DB: return "dB";
        case UNIT_DBFS: return longForm ? "dBfs" : "dB";
        case UNIT_DBV: return "dBV";
        case UNIT_DBUV: return "dB\xC2\xB5V";
        case UNIT_DBM: return "dBm";
        case UNIT_DEGREE: return "\xC2\xB0";
        case UNIT_HERTZ: return "Hz";
        case UNIT_SECOND:
        case UNIT_TIME_HMS: return "s";
        case UNIT_SAMPLES_PER_SECOND: return "S/s";
        default: return "?";
    }
}

int32_t UTL_ParseScaleAndUnit(const char** cursor, double* factor)
{
    double multiplier = 1.0;
    int32_t code = UNIT_LINEAR;
    if (cursor != nullptr && *cursor != nullptr) {
        const char* p = *cursor;
        while (*p == ' ' || *p == '\t') ++p;
        const double m = MultiplierOf(*p);
        if (m != 0.0) {
            multiplier = m;
            ++p;
        }
        code = ParseUnit(p);
        *cursor = p;
    }
    if (factor != nullptr) *factor = multiplier;
    return code;
}

double UTL_LinToDb(double value)
{
    return value > 0.0 ? 20.0 * std::log10(value) : -300.0;
}

double UTL_DbToLin(double dB)
{
    return std::pow(10.0, dB / 20.0);
}

double UTL_ConvertAmplitude(double amplitude, int32_t code)
{
    const double v = AdcFullScaleInputVoltage;
    switch (code) {
        case UNIT_PERCENT: return 100.0 * amplitude;
        case UNIT_VOLT: return amplitude * v;
        case UNIT_WATT: return (amplitude * v) * (amplitude * v) / AdcInputImpedance;
        case UNIT_NORM_POWER: return amplitude * amplitude;
        case UNIT_DB:
        case UNIT_DBV: return Db20(amplitude * v);
        case UNIT_DBFS: return Db20(amplitude);
        case UNIT_DBUV: return Db20(amplitude * kMicroPerUnit * PositiveVoltageOrOne());
        case UNIT_DBM: return Db20(amplitude * DbmScale());
        default: return amplitude;
    }
}

double UTL_ConvertUnitToAmplitude(double value, int32_t code)
{
    const double v = AdcFullScaleInputVoltage;
    switch (code) {
        case UNIT_PERCENT: return value / 100.0;
        case UNIT_VOLT: return value / v;
        case UNIT_WATT: return CopySign(std::sqrt(std::fabs(value) * AdcInputImpedance), value) / v;
        case UNIT_NORM_POWER: return CopySign(std::sqrt(std::fabs(value)), value);
        case UNIT_DB:
        case UNIT_DBV: return UTL_DbToLin(value) / v;
        case UNIT_DBFS: return UTL_DbToLin(value);
        // The voltage enters only where the forward conversion used it.
        case UNIT_DBUV: return UTL_DbToLin(value) / kMicroPerUnit / PositiveVoltageOrOne();
        case UNIT_DBM: return UTL_DbToLin(value) / DbmScale();
        default: return value;
    }
}

double UTL_ConvertPowerToUnit(double power, int32_t code)
{
    double p = power;
    if (!(p >= 1e-100)) p = 1e-100;  // also catches a NaN
    if (p > 1e100) p = 1e100;
    // The square of the voltage factor, so that a power gives what its amplitude gives.
    const double v = AdcFullScaleInputVoltage;
    const double vSquared = PositiveVoltageOrOne() * PositiveVoltageOrOne();
    switch (code) {
        case UNIT_PERCENT: return 100.0 * std::sqrt(p);
        case UNIT_VOLT: return v > 0.0 ? std::sqrt(p) * v : std::sqrt(p);
        case UNIT_WATT: return p * v * v / AdcInputImpedance;
        case UNIT_NORM_POWER: return p;
        case UNIT_DB:
        case UNIT_DBV: return Db10(p * vSquared);
        case UNIT_DBFS: return Db10(p);
        case UNIT_DBUV: return Db10(p * vSquared) + 120.0;
        case UNIT_DBM: return Db10(p * v * v / (0.001 * AdcInputImpedance));
        default: return std::sqrt(p);
    }
}

double UTL_ConvertUnits(double value, int32_t fromCode, int32_t toCode)
{
    if (fromCode == toCode) return value;
    const double amplitude =
        (fromCode == UNIT_LINEAR) ? value : UTL_ConvertUnitToAmplitude(value, fromCode);
    return UTL_ConvertAmplitude(amplitude, toCode);
}

void UTL_ConvertAmplitudeArray(int32_t code, int32_t count, const float* source,
                               float* destination)
{
    if (count <= 0 || source == nullptr || destination == nullptr) return;
    const double v = AdcFullScaleInputVoltage;
    float offset = 0.0f;
    switch (code) {
        case UNIT_PERCENT: ScaleArray(100.0f, count, source, destination); return;
        case UNIT_VOLT: ScaleArray(static_cast<float>(v), count, source, destination); return;
        case UNIT_WATT:
            SquareArray(static_cast<float>(v * v / AdcInputImpedance), count, source,
                        destination);
            return;
        case UNIT_NORM_POWER: SquareArray(1.0f, count, source, destination); return;
        case UNIT_DB:
            // Tiny voltages would only lose the whole level; they count as 1.
            DbOffsetOf(v >= 1e-30 ? v : 1.0, offset);
            DecibelArray(offset, 1e-30f, kArrayFloorDb, count, source, destination);
            return;
        case UNIT_DBFS:
        case UNIT_DBV:
        case UNIT_DBUV:
        case UNIT_DBM: {
            const double scale = (code == UNIT_DBFS)   ? 1.0
                                 : (code == UNIT_DBV)  ? v
                                 : (code == UNIT_DBUV) ? kMicroPerUnit * PositiveVoltageOrOne()
                                                       : DbmScale();
            if (DbOffsetOf(scale, offset)) {
                DecibelArray(offset, 0.0f, kArrayFloorDbFs, count, source, destination);
            } else {
                FillArray(kArrayFloorDbFs, count, destination);
            }
            return;
        }
        default:
            if (destination != source) {
                std::memmove(destination, source, static_cast<size_t>(count) * sizeof(float));
            }
            return;
    }
}

double UTL_GetDbOffsetForUnit(int32_t code)
{
    // Computed on each call rather than kept in a table, so that it always follows the
    // calibration and any thread may ask.
    switch (code & 31) {
        case UNIT_DBV: return 20.0 * std::log10(AdcFullScaleInputVoltage);
        case UNIT_DBUV: return 20.0 * std::log10(AdcFullScaleInputVoltage * kMicroPerUnit);
        case UNIT_DBM: return 20.0 * std::log10(DbmScale());
        default: return 0.0;
    }
}
