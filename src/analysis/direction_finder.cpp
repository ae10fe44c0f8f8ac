// The direction finder's analysis: settings, calibration table, nulling pattern, and the
// per-bin processing of two channels into direction-finding records.
#include "analysis/direction_finder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/spectra_from_analyser.h"
#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "dsp/dsp_maths.h"
#include "script/interpreter_context.h"
#include "script/scanner.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/units.h"

// Derives a bearing, a level and an elevation for each frequency bin from the complex FFT outputs
// of two channels. CDF_ProcessFftOutput refreshes the nulling pattern and the calibration table
// when they are out of date, then either writes finished direction records or adds up weighted
// direction vectors (triples). CDF_MakeRdfSpectrum later averages those sums into a direction
// record and restarts the accumulation. The settings come from the shared ColorDFConfig, while
// pattern and table are globals here, so both must be current before the bins are processed.
float ColorDFPattern[CDF_PATTERN_SIZE];
T_ColorDFCalibration ColorDFCalibration = {};
// Non-zero forces a new pattern at the next CDF_ProcessFftOutput. Needed after a change of the
// null count or the antenna setup, since the comparison made there covers the null directions
// alone.
int32_t CDF_NullingChanged = 0;
// Non-zero makes the next processed record read the calibration file again, provided calibration
// is on and a file is named.
int32_t CDF_RebuildCalibration = 0;
void (*CDF_PatternRebuilt)() = nullptr;

namespace {

using Complex = std::complex<double>;

constexpr double kRadiansToTenths = 572.9577951308232;  // 1800 / pi
constexpr size_t kMaxCalibrationLine = 255;

// The null directions the pattern was last built for.
float PatternNulls[CDF_NUM_NULLS] = {};

int NullCount()
{
    // A setting outside 1..3 counts as no null.
    const int k = ColorDFConfig.NullingCardioid;
    return k >= 1 && k <= 3 ? k : 0;
}

bool TwoLoops()
{
    return ColorDFConfig.AntennaSetup == CDF_ANTENNA_TWO_LOOPS;
}

// An angle in radians as azimuth in 0.1 degree, 0..3599: sense, offset and, for two loops,
// the 180-degree ambiguity applied. The offset may be many turns, so the fold is a full
// modulo rather than one turn up or down.
int32_t AzimuthTenths(double phi, double scale)
{
    if (!std::isfinite(phi)) phi = 0.0;  // a bin of infinities has no direction
    // A phase within -pi..pi gives at most 1800 either way, which fits 16 bits.
    int32_t a = static_cast<int16_t>(static_cast<int32_t>(phi * scale * kRadiansToTenths));
    if (ColorDFConfig.RotationalDir == 0) a = -a;
    a += 10 * ColorDFConfig.AngleOffset;
    a %= CDF_PATTERN_SIZE;
    // The remainder keeps the sign of the dividend. For example, -900 plus an offset of 30 degrees
    // gives -600, which becomes 3000; for two loops that folds on to 1200.
    if (a < 0) a += CDF_PATTERN_SIZE;
    if (TwoLoops() && a >= CDF_PATTERN_SIZE / 2) a -= CDF_PATTERN_SIZE / 2;
    return a;
}

void FreeCalibration()
{
    UTL_free(ColorDFCalibration.Table);
    ColorDFCalibration = {};
}

// Sizes the table for n bins (size 0 when that fails) and makes every entry neutral.
bool ResetCalibration(int32_t bins)
{
    // A table of the right size is reused, so its old factors must be overwritten below.
    if (bins != ColorDFCalibration.Bins || ColorDFCalibration.Table == nullptr) {
        FreeCalibration();
        auto* table = static_cast<float*>(UTL_NamedMalloc("ColorDFC", bins * 4 * static_cast<int32_t>(sizeof(float))));
        if (table == nullptr) return false;
        ColorDFCalibration.Table = table;
        ColorDFCalibration.Bins = bins;
    }
    for (int32_t i = 0; i < bins; ++i) {
        float* e = ColorDFCalibration.Table + 4 * i;
        // An entry holds two complex factors, real and imaginary part for channel A and then for
        // B; 1 + 0j leaves a signal unchanged.
        e[0] = 1.0f, e[1] = 0.0f, e[2] = 1.0f, e[3] = 0.0f;
    }
    return true;
}

// One line of the calibration file; index 0 is channel A, index 1 channel B.
struct T_CalPoint {
    double Frequency;
    double Gain[2];
    double Phase[2];  // degrees
};

// A frequency as bin number, clamped to 0..n before the conversion so that frequencies far
// from the grid cannot overflow it.
int32_t FrequencyToBin(double f, double f0, double width, int32_t bins)
{
    // The half rounds to the nearest bin: with bins 10 Hz apart from 1000 Hz, 1004 Hz is bin 0 and
    // 1006 Hz bin 1. The upper limit is one past the last bin because callers use the result as an
    // exclusive end.
    const double b = (f - f0) / width + 0.5;
    if (!(b > 0.0)) return 0;  // also NaN
    return b >= bins ? bins : static_cast<int32_t>(b);
}

// Reads one line of at most 255 characters; the rest of a longer line is dropped. False at
// the end of the file.
bool ReadLine(FILE* file, std::string* line)
{
    line->clear();
    int ch = 0;
    bool any = false;
    while ((ch = std::fgetc(file)) != EOF) {
        // Tells an empty line from the end of the file, and lets a last line without a line feed
        // still count.
        any = true;
        if (ch == '\n') break;
        if (line->size() < kMaxCalibrationLine) line->push_back(static_cast<char>(ch));
    }
    return any;
}

// The numbers of one point line (frequency, gain, phase, optional gain and phase of channel
// B), read as the interpreter reads number literals. Returns how many were read.
int ParsePointLine(const std::string& line, double values[5])
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, line.c_str());
    int n = 0;
    while (n < 5) {
        const char c = CLI_SkipSpaces(context);
        if (c == '\0' || c == ';') break;
        const char* before = context->pszCursor;
        const double v = CLI_ParseDouble(context);
        // An unmoved cursor means that no number was read. Leaving the loop by break, not by
        // return, makes sure the context is released.
        if (context->pszCursor == before) break;
        values[n++] = v;
        CLI_SkipChar(context, ',');
    }
    CLI_ReleaseContext(context);
    return n;
}

bool IsSkippedLine(const std::string& line)
{
    // The carriage return is in the set so that blank lines of files with CR LF endings are
    // skipped as well.
    const size_t first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line[first] == ';';
}

void FillCalibrationSpan(const T_CalPoint& from, const T_CalPoint& to, double f0, double width, int32_t bins)
{
    const int32_t i0 = FrequencyToBin(from.Frequency, f0, width, bins);
    const int32_t i1 = FrequencyToBin(to.Frequency, f0, width, bins);
    // The end bin belongs to the next span. When both points fall on the same bin, or the second
    // lies lower, the loop does not run, which also keeps the division below from dividing by
    // zero.
    for (int32_t i = std::max(i0, 0); i < i1 && i < bins; ++i) {
        // Gain and phase are interpolated linearly: halfway between gains 1 and 2 and phases 0 and
        // 90 degrees, the gain is 1.5 and the phase 45 degrees.
        const double t = static_cast<double>(i - i0) / (i1 - i0);
        float* e = ColorDFCalibration.Table + 4 * i;
        for (int ch = 0; ch < 2; ++ch) {
            const double gain = (1.0 - t) * from.Gain[ch] + t * to.Gain[ch];
            const double phase = ((1.0 - t) * from.Phase[ch] + t * to.Phase[ch]) * M_PI / 180.0;
            // A gain of 0 (or one so small that its inverse overflows) gives a factor of 0.
            double inverse = gain != 0.0 ? 1.0 / gain : 0.0;
            if (!std::isfinite(inverse)) inverse = 0.0;
            // The factor divides by the gain and adds the phase: gain 2 with 90 degrees gives
            // 0.5j.
            e[2 * ch] = static_cast<float>(std::cos(phase) * inverse);
            e[2 * ch + 1] = static_cast<float>(std::sin(phase) * inverse);
        }
    }
}

// An elevation value in 0.1 degree; what is not a number gives 0.
int16_t ElevationTenths(double value)
{
    // A value of 1 is 90 degrees, hence 900. The clamp keeps the conversion within 16 bits.
    return std::isfinite(value) ? static_cast<int16_t>(std::clamp(value * 900.0, -32768.0, 32767.0)) : 0;
}

// The first analyser's parameter set of the same channel as `set`, or channel 0's.
int ChannelOfParameterSet(const T_AnalyserChannelConfig* set)
{
    for (const T_AnalyserConfig& a : UConfig.Analyser) {
        for (int c = 0; c < CFG_NUM_ANALYSER_CHANNELS; ++c) {
            // Compares addresses, so a copy of a parameter set is not recognised and yields
            // channel 0.
            if (&a.Channel[c] == set) return c;
        }
    }
    return 0;
}

void ReloadCalibrationIfDue(int32_t bins, double width, double f0)
{
    const T_ColorDFConfig& s = ColorDFConfig;
    if (s.CalibFile[0] == '\0' || s.UseCalib == 0) return;
    const T_ColorDFCalibration& c = ColorDFCalibration;
    // The table stores its grid as float, so the new values are narrowed before comparing; as
    // doubles they could differ from their own stored copy and cause a reload at each record.
    if (CDF_RebuildCalibration == 0 && c.Table != nullptr && c.Bins == bins &&
        c.BinWidth == static_cast<float>(width) && c.Bin0Frequency == static_cast<float>(f0)) {
        return;
    }
    // Cleared before the attempt. A file that cannot be opened still leaves a neutral table with
    // the current grid, so it is not tried again until the flag is set or the grid changes.
    CDF_RebuildCalibration = 0;
    CDF_LoadCalibrationFile(s.CalibFile, bins, width, f0);
}

// What the processing of one record keeps constant over its bins.
struct T_BinContext {
    bool twoLoops;
    // True when finished direction records are written, false when triples are accumulated.
    bool type4;
    bool negateImag;
    bool calibrate;
    int nulls;
    Complex nullRotation;  // C + jS of the combined null
    double angleScale;
};

T_BinContext MakeBinContext(bool type4, int32_t bins)
{
    const T_ColorDFConfig& s = ColorDFConfig;
    T_BinContext k{};
    k.twoLoops = TwoLoops();
    k.type4 = type4;
    k.negateImag = UConfig.Analyser[0].Channel[0].ComplexFFT == CFG_FFT_COMPLEX_SHIFTED;
    // A table with fewer bins than the record is left unused, as its entries are indexed by bin.
    k.calibrate = s.UseCalib != 0 && ColorDFCalibration.Table != nullptr && ColorDFCalibration.Bins >= bins;
    k.nulls = NullCount();
    // The null is applied to the raw phase between the channels, so the angle offset that
    // AzimuthTenths adds later is taken out here.
    double difference = s.NullDirection[0] - s.AngleOffset;
    // For two loops the phase turns twice per turn of the bearing; the null direction is doubled
    // to match, and angleScale halves the measured phase again.
    if (k.twoLoops) difference *= 2.0;
    const double reference = s.RotationalDir == 1 ? difference - 180.0 : 180.0 - difference;
    k.nullRotation = std::polar(static_cast<double>(s.Null_H_E_Weight), reference * M_PI / 180.0);
    k.angleScale = k.twoLoops ? 0.5 : 1.0;
    return k;
}

// Power P and elevation value q of one bin; for two loops A and B become the sum and
// difference signals. A silent channel gives no correlation rather than 0 / 0.
void PowerAndElevation(const T_BinContext& k, Complex& a, Complex& b, double* power, double* q)
{
    const double pA = std::norm(a), pB = std::norm(b);
    if (k.twoLoops) {
        *power = pA + pB;
        // Equal powers with a 90-degree phase shift have no real correlation and give q = 1;
        // identical signals give c = 1 and q = 0. The limit of 1 absorbs rounding.
        const double product = pA * pB;
        const double c = product > 0.0 ? std::min(1.0, std::fabs((a * std::conj(b)).real()) / std::sqrt(product)) : 0.0;
        const double larger = std::max(pA, pB);
        const double r = larger > 0.0 ? std::min(pA, pB) / larger : 0.0;
        *q = r * (1.0 - c);
        const Complex j(0.0, 1.0);
        // For a = cos(t) and b = sin(t), sum and difference are e^(jt) and e^(-jt), and the phase
        // between them is 2t. Both are computed before a is overwritten.
        const Complex sum = a + j * b, difference = a - j * b;
        a = sum;
        b = difference;
        return;
    }
    // A single source is doubled so that two equally strong channels show the same power with each
    // of the three choices.
    const int source = ColorDFConfig.IntensitySource;
    *power = source == CDF_SOURCE_E_FIELD ? 2.0 * pA : (source == CDF_SOURCE_H_FIELD ? 2.0 * pB : pA + pB);
    if (!(pA > 0.0) || !(pB > 0.0)) {
        *q = 1.0;
        return;
    }
    // The amplitude ratio as an angle: 1 gives 0, 0.5 gives 60 degrees (q = 0.667) and 2 gives -60
    // degrees.
    const double rho = std::sqrt(pA / pB);
    *q = rho <= 1.0 ? std::acos(rho) * 2.0 / M_PI : -std::acos(1.0 / rho) * 2.0 / M_PI;
}

void ProcessBins(const T_BinContext& k, T_SPECTRUM* s, int32_t bins, const float* channelA, const float* channelB,
                 int32_t unit)
{
    // A count of 0 means that the sums start anew, so the first record overwrites what the triples
    // held.
    const bool add = !k.type4 && s->iAvrgCount >= 1;
    const float* cal = ColorDFCalibration.Table;
    for (int32_t i = 0; i < bins; ++i) {
        Complex a(channelA[2 * i], channelA[2 * i + 1]);
        Complex b(channelB[2 * i], channelB[2 * i + 1]);
        if (k.negateImag) a = std::conj(a), b = std::conj(b);
        if (k.calibrate) {
            // Calibrated before power and phase are taken, so that both reflect the corrected
            // channels.
            a *= Complex(cal[4 * i], cal[4 * i + 1]);
            b *= Complex(cal[4 * i + 2], cal[4 * i + 3]);
        }
        double power = 0.0, q = 0.0;
        PowerAndElevation(k, a, b, &power, &q);
        // The phase of this product is the phase difference between the channels, from which the
        // bearing is made.
        Complex x = a * std::conj(b);
        int32_t azimuth = 0;
        if (k.nulls == 1) {
            // With weight 1 and correction 0.5, two unit signals that line up after the rotation
            // give 4 x 0.5 = 2, the same as their summed power; in opposite phase they cancel to
            // 0.
            const double combined = std::norm(a + b * k.nullRotation) * ColorDFConfig.NullPowerCorr;
            x *= power > 0.0 ? combined / power : combined;
            power = combined;
            if (k.type4) {
                // The real part is passed first, the reverse of std::atan2.
                azimuth = AzimuthTenths(DSP_FastAtan2(static_cast<float>(x.real()), static_cast<float>(x.imag())),
                                        k.angleScale);
            }
        } else {
            azimuth = AzimuthTenths(DSP_Atan2(x.real(), x.imag()), k.angleScale);
            // Two or three nulls are applied as a gain looked up by bearing, so the azimuth is
            // needed here even when triples are written.
            if (k.nulls >= 2) power *= ColorDFPattern[azimuth];
        }
        if (k.type4) {
            T_RdfBin& bin = SpectrumRdfBins(s)[i];
            bin.fltLevel = static_cast<float>(CDF_ConvertPowerToUnit(power, unit));
            bin.i16Azimuth = static_cast<int16_t>(azimuth);
            bin.i16Elevation = ElevationTenths(q);
            continue;
        }
        const double length = std::abs(x);
        // Reduced to a unit vector so that the power alone sets a bin's weight in the sums. A zero
        // vector stays zero and adds no direction.
        if (length > 0.0) x /= length;
        float* t = SpectrumFloats(s) + 3 * i;
        // These stay linear; conversion to the display unit has to wait until CDF_MakeRdfSpectrum
        // has averaged them.
        const float values[3] = {static_cast<float>(power * x.real()), static_cast<float>(power * x.imag()),
                                 static_cast<float>(q * power)};
        for (int j = 0; j < 3; ++j) t[j] = add ? t[j] + values[j] : values[j];
    }
}

}  // namespace

void CDF_InitSettings()
{
    T_ColorDFConfig& s = ColorDFConfig;
    s.AntennaSetup = CDF_ANTENNA_LOOPS_AND_E_FIELD;
    s.IntensityScaling = CDF_SCALING_LOGARITHMIC;
    s.IntensitySource = CDF_SOURCE_BOTH;
    s.ColourSchemeNr = CDF_COLOURS_HUE_WHEEL;
    s.RotationalDir = CDF_ROTATION_CLOCKWISE;
    s.AngleOffset = 0;
    s.ExtraColourSat = 0.0f;
    s.UseCalib = 0;
    s.CalibFile[0] = '\0';
    s.ScaleFactor = 1.0f;
    s.NullingCardioid = CDF_NULLING_OFF;
    for (float& d : s.NullDirection) d = 0.0f;
    s.Null_H_E_Weight = 1.0f;
    s.NullPowerCorr = 0.5f;
    // A flat pattern is what no nulling gives, and the zeroed PatternNulls equal the null
    // directions set above, so the next record does not trigger a rebuild by itself.
    std::fill(std::begin(ColorDFPattern), std::end(ColorDFPattern), 1.0f);
    std::fill(std::begin(PatternNulls), std::end(PatternNulls), 0.0f);
    FreeCalibration();
    CDF_NullingChanged = 0;
    CDF_RebuildCalibration = 0;
}

void CDF_Exit()
{
    FreeCalibration();
}

bool CDF_LoadCalibrationFile(const char* fileName, int32_t bins, double binWidth, double bin0Frequency)
{
    if (bins <= 1 || bins > SPECTRUM_MAX_BINS || !(binWidth > 0.0) || !std::isfinite(bin0Frequency)) return false;
    if (!ResetCalibration(bins)) return false;
    // The grid is recorded before the file is opened, so that ReloadCalibrationIfDue finds it
    // matching even after a failed open.
    ColorDFCalibration.BinWidth = static_cast<float>(binWidth);
    ColorDFCalibration.Bin0Frequency = static_cast<float>(bin0Frequency);
    FILE* file = fileName != nullptr ? std::fopen(fileName, "r") : nullptr;
    if (file == nullptr) {
        char text[256] = "";
        // The returned pointer must be used, since this form of strerror_r may return a fixed
        // string and leave the buffer untouched.
        const char* message = strerror_r(fileName != nullptr ? errno : ENOENT, text, sizeof text);
        DEBUG_EnterErrorHistory(20, 0, -1, "Can't open calibration file, the system says \"%s\".", message);
        return false;
    }
    // Starts from a neutral point at bin 0, so bins below the first point blend from no correction
    // towards it. Bins from the last point on keep the neutral entries.
    T_CalPoint previous{bin0Frequency, {1.0, 1.0}, {0.0, 0.0}};
    std::string line;
    while (ReadLine(file, &line)) {
        if (IsSkippedLine(line)) continue;
        double v[5] = {};
        const int n = ParsePointLine(line, v);
        if (n < 3 || !std::all_of(v, v + n, [](double x) { return std::isfinite(x); })) continue;
        // With three or four numbers channel B takes the values of channel A; it has its own when
        // all five are present.
        T_CalPoint point{v[0], {v[1], n >= 5 ? v[3] : v[1]}, {v[2], n >= 5 ? v[4] : v[2]}};
        FillCalibrationSpan(previous, point, bin0Frequency, binWidth, bins);
        previous = point;
    }
    std::fclose(file);
    return true;
}

void CDF_BuildNullingPattern()
{
    const T_ColorDFConfig& s = ColorDFConfig;
    const int k = NullCount();
    const bool twoLoops = TwoLoops();
    double nulls[CDF_NUM_NULLS] = {};
    for (int j = 0; j < CDF_NUM_NULLS; ++j) {
        // Each cardioid peaks opposite its null, hence the added half turn. In the two-loop case
        // everything is doubled, so adding 90 degrees before doubling has the same effect.
        nulls[j] = twoLoops ? (s.NullDirection[j] + 90.0) * M_PI / 90.0 : (s.NullDirection[j] + 180.0) * M_PI / 180.0;
        PatternNulls[j] = s.NullDirection[j];
    }
    const int count = twoLoops ? CDF_PATTERN_SIZE / 2 : CDF_PATTERN_SIZE;
    const double step = twoLoops ? 2.0 : 1.0;
    double largest = 0.0;
    for (int i = 0; i < count; ++i) {
        const double theta = i * step * M_PI / 1800.0;
        double gain = 1.0;
        // A null at 90 degrees peaks at 270: entry 900 gets (1 - 1) / 2 = 0 and entry 2700 gets 1.
        // Several nulls multiply, so each direction stays at zero.
        for (int j = 0; j < k; ++j) gain *= (1.0 + std::cos(theta - nulls[j])) / 2.0;
        ColorDFPattern[i] = static_cast<float>(gain);
        // A two-loop bearing repeats after 180 degrees, so the upper half is a copy.
        if (twoLoops) ColorDFPattern[i + CDF_PATTERN_SIZE / 2] = static_cast<float>(gain);
        largest = std::max(largest, gain);
    }
    if (largest > 0.0) {
        // Scaled to a peak of 1, so that nulling leaves the strongest direction at its full level.
        for (float& g : ColorDFPattern) g = static_cast<float>(g / largest);
    }
    if (CDF_PatternRebuilt != nullptr) CDF_PatternRebuilt();
}

double CDF_ConvertPowerToUnit(double power, int32_t unit)
{
    // The floor avoids the logarithm of 0. A power of 0.01 gives -20 dB plus the unit's offset.
    if (UTL_IsDecibelUnit(unit)) return power < 1e-20 ? -400.0 : 10.0 * std::log10(power) + UTL_GetDbOffsetForUnit(unit);
    switch (unit) {
        case 0:
        case UNIT_LINEAR: return std::sqrt(power);
        case UNIT_PERCENT: return std::sqrt(power) * 100.0;
        case UNIT_VOLT: return std::sqrt(power) * AdcFullScaleInputVoltage;
        case UNIT_WATT: return AdcFullScaleInputVoltage * AdcFullScaleInputVoltage * power / AdcInputImpedance;
        default: return power;
    }
}

bool CDF_ProcessFftOutput(T_SPECTRUM** spectrum, int flags, int32_t bins, const float* channelA,
                          const float* channelB, double sampleRate, const T_ChunkInfo* chunkInfo,
                          double scaleOffset, double bin0Frequency, const T_AnalyserChannelConfig* parameterSet)
{
    if (spectrum == nullptr || parameterSet == nullptr || bins < 0) return false;
    const bool accumulate = (flags & CDF_ACCUMULATE_TRIPLES) != 0;
    const int32_t type = accumulate ? SPECTRUM_TYPE_TRIPLES : SPECTRUM_TYPE_RDF;
    // The record is replaced before the remaining checks, so the caller's pointer may change even
    // when the call returns false.
    if (!IsValidSpectrum(*spectrum) || (*spectrum)->iDataType != type || GetSpectrumMaxBins(*spectrum) < bins) {
        DeleteSpectrum(spectrum);
        *spectrum = NewSpectrum(type, 0, bins);
        if (!IsValidSpectrum(*spectrum)) return false;
    }
    if (channelA == nullptr || channelB == nullptr) return false;
    const T_ColorDFConfig& cfg = ColorDFConfig;
    if (CDF_NullingChanged != 0 || !std::equal(std::begin(PatternNulls), std::end(PatternNulls), cfg.NullDirection)) {
        CDF_NullingChanged = 0;
        CDF_BuildNullingPattern();
    }
    if (parameterSet->NeedPhaseInfo != CFG_OUTPUT_DIRECTION_FINDER) return false;

    T_SPECTRUM* s = *spectrum;
    // The minimum of 4 keeps the bin width below from dividing by zero.
    const int32_t samples = std::max(parameterSet->NrOfSamples, 4);
    s->iFftSize = UConfig.Analyser[0].Channel[ChannelOfParameterSet(parameterSet)].NrOfSamples;
    s->dblFreqOffset_Hz = bin0Frequency;
    s->iWindowFunc = parameterSet->WindowFunc;
    s->iScaleUnit = parameterSet->PhysicalUnit;
    s->dblScaleFactor = 1.0;
    s->dblScaleOffset = scaleOffset;
    StoreChunkTimeAndPosition(s, chunkInfo);
    bins = std::min(bins, GetSpectrumMaxBins(s));
    s->iNrOfBins = bins;
    s->iCompsPerBin = accumulate ? 3 : 1;
    s->dblBinWidth_Hz = sampleRate / samples;

    // Must come before MakeBinContext, which decides from the table whether calibration applies.
    ReloadCalibrationIfDue(bins, s->dblBinWidth_Hz, bin0Frequency);
    ProcessBins(MakeBinContext(!accumulate, bins), s, bins, channelA, channelB, parameterSet->PhysicalUnit);
    if (accumulate) {
        // Counted after the bins are processed, because ProcessBins reads the old count to choose
        // between overwriting and adding.
        s->iAvrgCount = std::max(s->iAvrgCount, 0) + 1;
    } else {
        s->iAvrgCount = parameterSet->Average;
    }
    return true;
}

bool CDF_MakeRdfSpectrum(T_SPECTRUM* triples, T_SPECTRUM** rdf)
{
    if (rdf == nullptr || !IsValidSpectrum(triples) || !IsValidSpectrum(*rdf)) return false;
    if (triples->iDataType != SPECTRUM_TYPE_TRIPLES) return false;
    const int32_t bins = std::min(triples->iNrOfBins, GetSpectrumMaxBins(triples));
    const int32_t room = GetSpectrumMaxBins(*rdf);
    // Room of up to twice the bins is tolerated: a record for 1000 bins may have space for 1000 to
    // 2000.
    if (room < bins || room > 2 * std::max(bins, 1) || (*rdf)->iDataType != SPECTRUM_TYPE_RDF) {
        DeleteSpectrum(rdf);
        *rdf = NewSpectrum(SPECTRUM_TYPE_RDF, 0, bins);
        if (!IsValidSpectrum(*rdf)) return false;
    }
    T_SPECTRUM* r = *rdf;
    r->dblUnixTime = triples->dblUnixTime;
    r->dblBinWidth_Hz = triples->dblBinWidth_Hz;
    r->dblFreqOffset_Hz = triples->dblFreqOffset_Hz;
    r->dblVfoFreq_Hz = triples->dblVfoFreq_Hz;
    r->iFftSize = triples->iFftSize;
    r->iScaleUnit = triples->iScaleUnit;
    r->dblScaleFactor = triples->dblScaleFactor;
    r->dblScaleOffset = triples->dblScaleOffset;
    r->iWindowFunc = triples->iWindowFunc;
    r->iChannel = triples->iChannel;
    r->iAvrgCount = triples->iAvrgCount;
    r->fltInputMin1 = triples->fltInputMin1;
    r->fltInputMax1 = triples->fltInputMax1;
    r->fltInputMin2 = triples->fltInputMin2;
    r->fltInputMax2 = triples->fltInputMax2;
    r->iNrOfBins = bins;
    r->iCompsPerBin = 1;

    const double n = triples->iAvrgCount > 0 ? triples->iAvrgCount : 1;
    const bool twoLoops = TwoLoops();
    const float* t = SpectrumFloats(triples);
    T_RdfBin* out = SpectrumRdfBins(r);
    for (int32_t i = 0; i < bins; ++i) {
        const double x = t[3 * i] / n, y = t[3 * i + 1] / n, z = t[3 * i + 2] / n;
        // The length of the mean vector, so bearings that scatter lower the level: two equal
        // powers in opposite directions cancel to 0.
        const double m = std::sqrt(x * x + y * y);
        const double phi = twoLoops ? DSP_FastAtan2(static_cast<float>(x), static_cast<float>(y)) : DSP_Atan2(x, y);
        out[i].fltLevel = static_cast<float>(CDF_ConvertPowerToUnit(m, r->iScaleUnit));
        out[i].i16Azimuth = static_cast<int16_t>(AzimuthTenths(phi, twoLoops ? 0.5 : 1.0));
        // A silent bin has no direction and no elevation.
        out[i].i16Elevation = m > 0.0 ? ElevationTenths(z / m) : 0;
    }
    // The sums stay in place, but the next accumulated record overwrites them.
    triples->iAvrgCount = 0;
    return true;
}

void CDF_ApplyAnalyserPreset()
{
    UConfig.ADC_Channels = 2;
    UConfig.ChainBothChannels = 0;
    T_AnalyserConfig& a = UConfig.Analyser[0];
    a.Channel[0].NeedPhaseInfo = CFG_OUTPUT_DIRECTION_FINDER;
    auto keepIfIn = [](int32_t value, std::initializer_list<int32_t> allowed, int32_t otherwise) {
        return std::find(allowed.begin(), allowed.end(), value) != allowed.end() ? value : otherwise;
    };
    // Odd sources are allowed for the first channel and even ones for the second: 3 is kept here,
    // while 4 becomes 1.
    a.ConnectSpectrumTo = keepIfIn(a.ConnectSpectrumTo, {1, 3, 5, 7, 9}, 1);
    a.ConnectSpectrumTo_Q = 0;
    a.ConnectSpectrumCh2To = keepIfIn(a.ConnectSpectrumCh2To, {2, 4, 6, 8, 10}, 2);
    a.ConnectSpectrumCh2To_Q = 0;
    if (a.Channel[0].ComplexFFT == CFG_FFT_COMPLEX_IQ) a.Channel[0].ComplexFFT = CFG_FFT_REAL;
    UConfig.Display[0].Section[0].ColorPalContrast = 127;
    UConfig.Display[0].Section[0].ColorPalBrightness = 127;
}
