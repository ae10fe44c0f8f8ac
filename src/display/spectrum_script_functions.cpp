// The spectrum functions of the interpreter: argument parsing and the function handlers.
#include "display/spectrum_script_functions.h"

#include <cstdio>

#include "analysis/long_term_average.h"
#include "display/spectrum_frequencies.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"
#include "script/handler_registry.h"
#include "script/interpreter_context.h"
#include "script/messages.h"
#include "script/scanner.h"
#include "script/script_hooks.h"
#include "script/spectrum_functions.h"
#include "script/values.h"

namespace {

// Turns the text of a script function call into a range of bins and a measurement over it. Most
// keywords share RangeFunction: the registration table fixes the measure, CLI_ParseSpectrumRange
// picks the spectrum and the bins, and the matching measuring routine gives the number. The
// "sinad" handler parses its own arguments instead. All parsing consumes text at the cursor in the
// interpreter context, so the order of the prefix checks is the accepted syntax. When a handler
// returns an error, the result has not been written.
enum class Measure { Noise, Average, Peak, Effective, Sigma, Azimuth, Elevation };

bool HasBins(const T_SPECTRUM* spectrum)
{
    return IsValidSpectrum(spectrum) && spectrum->iNrOfBins > 0;
}

int RangeFunction(T_CLI_Context* context, T_CLI_Value* result, Measure measure)
{
    if (result == nullptr) return CLI_ERR_SYNTAX;
    int perHz = 0;
    int peakKind = 0;  // 0 amplitude, 1 frequency, 2 frequency with the display's offset
    if (measure == Measure::Noise || measure == Measure::Average) {
        perHz = CLI_CheckPrefix(context, "_n");
    } else if (measure == Measure::Peak) {
        // The rest of the name is read piece by piece: "_a" gives the amplitude, "_f" the
        // frequency and "_rf" the frequency plus offset. Without an "f" the kind stays 0, so a
        // bare "peak" gives the amplitude.
        CLI_CheckPrefix(context, "_");
        const bool radio = CLI_CheckPrefix(context, "r") != 0;
        if (CLI_CheckPrefix(context, "f")) peakKind = radio ? 2 : 1;
        else CLI_CheckPrefix(context, "a");
    }
    // This is the default spectrum; the range parser replaces it only when the arguments contain a
    // "#" selector.
    T_SPECTRUM* spectrum = CLI_GetReferencedSpectrum(1);
    int32_t first = 0, last = 0;
    const int error = CLI_ParseSpectrumRange(context, &spectrum, &first, &last);
    // The bins can be checked only after parsing, because a selector may have switched to another
    // spectrum. The same range error on a spectrum that has bins is returned to the script. The
    // parser has already written its error text by now, so it must be cleared for a result without
    // error.
    if (error == CLI_ERR_BAD_FREQ_RANGE && !HasBins(spectrum)) {
        // Nothing analysed yet: the function gives 0 and no error.
        CLI_ErrorText[0] = '\0';
        CLI_SkipChar(context, ')');
        CLI_SetDouble(result, 0.0);
        return CLI_ERR_NONE;
    }
    if (error != CLI_ERR_NONE) return error;
    CLI_SkipChar(context, ')');
    double value = 0.0, other = 0.0;
    switch (measure) {
    case Measure::Noise: value = CLI_GetNoiseLevel(perHz, spectrum, first, last); break;
    case Measure::Average: value = CLI_GetAverageLevel(perHz, spectrum, first, last); break;
    case Measure::Effective: value = CLI_GetEffectiveValue(spectrum, first, last); break;
    case Measure::Sigma: value = CLI_GetStdDeviation(spectrum, first, last); break;
    case Measure::Peak:
        CLI_FindSpectrumPeak(spectrum, first, last, &value, &other);
        // The finder puts the level into value and the frequency into other. With a peak at 1000
        // Hz and an offset of 7000000 Hz, "_f" gives 1000 and "_rf" gives 7001000.
        if (peakKind != 0) value = other + (peakKind == 2 ? CLI_GetFreqOffset(0, 0) : 0.0);
        break;
    case Measure::Azimuth: CLI_FindRdfPeak(spectrum, first, last, &value, &other); break;
    // The same call delivers both angles; the two output arguments change places so that the
    // wanted one lands in value.
    case Measure::Elevation: CLI_FindRdfPeak(spectrum, first, last, &other, &value); break;
    }
    CLI_SetDouble(result, value);
    return CLI_ERR_NONE;
}

int HandleSinad(T_CLI_Context* context, T_CLI_Value* result)
{
    if (result == nullptr) return CLI_ERR_SYNTAX;
    CLI_SkipChar(context, '(');
    int channel = 1;
    if (CLI_SkipChar(context, '#')) {
        int error = 0;
        channel = CLI_EvalInt(context, &error);
        // A channel that cannot be evaluated, or is neither 1 nor 2, falls back to 1 without an
        // error, unlike the numbers that follow.
        if (error != 0 || (channel != 1 && channel != 2)) channel = 1;
    }
    double frequency = 1000.0, bandwidth = 30.0;
    int weighting = 0;
    // The three numbers are optional from the right, so a bandwidth needs a frequency before it
    // and a weighting needs both. "sinad(#2)" therefore uses 1000, 30 and weighting 0.
    bool more = CLI_SkipComma(context) != 0;
    if (more && !CLI_PeekChar(context, ')')) {
        if (const int error = CLI_EvalDouble(context, &frequency); error != 0) return error;
        more = CLI_SkipComma(context) != 0;
        if (more) {
            if (const int error = CLI_EvalDouble(context, &bandwidth); error != 0) return error;
            if (CLI_SkipComma(context)) {
                int error = 0;
                weighting = CLI_EvalInt(context, &error);
                if (error != 0) return error;
                if (weighting != 1 && weighting != 2) weighting = 0;
            }
        }
    }
    CLI_SkipChar(context, ')');
    // The check against SPECFEED_SLOTS keeps the index inside the array; a channel without a slot
    // gives a null pointer.
    const T_SPECTRUM* latest = channel >= 1 && channel <= SPECFEED_SLOTS ? CurrentSpectra[channel - 1] : nullptr;
    CLI_SetDouble(result, CLI_GetSinad(latest, frequency, bandwidth, weighting));
    return CLI_ERR_NONE;
}

// A frequency argument with its prefix: "rf:" (1), "af:" (2), "bw:" (3, when allowed), none (0).
int FrequencyPrefix(T_CLI_Context* context, bool bandwidthAllowed)
{
    if (CLI_CheckPrefix(context, "rf:")) return 1;
    if (CLI_CheckPrefix(context, "af:")) return 2;
    if (bandwidthAllowed && CLI_CheckPrefix(context, "bw:")) return 3;
    return 0;
}

}  // namespace

int CLI_SelectAnalyserSpectrum(T_CLI_Context* context, T_SPECTRUM** spectrum)
{
    if (!CLI_SkipChar(context, '#')) return CLI_ERR_NONE;
    const bool average = CLI_CheckPrefix(context, "LTA") != 0;
    double channel = 0.0;
    if (const int error = CLI_EvalDouble(context, &channel); error != 0) return error;
    if (channel < 0.0 || channel > 2.0) {
        std::snprintf(CLI_ErrorText, sizeof CLI_ErrorText, "Error: illegal analyser channel");
        return CLI_ERR_BAD_INDEX;
    }
    // Channels count from 1 and the index from 0. Channel 2 gives index 1, while 0 and 1 both give
    // index 0; a fraction is cut off first, so 1.7 counts as 1.
    int index = static_cast<int>(channel) - 1;
    if (index < 0) index = 0;
    if (average) {
        // The average is requested only while its slot is null. The pointer is then read from the
        // slot, not from the call's return value.
        if (CLI_LongTermAverageSpectra[index] == nullptr) CLI_GetLongTermAverageSpectrum(index);
        *spectrum = CLI_LongTermAverageSpectra[index];
    } else {
        *spectrum = CLI_GetReferencedSpectrum(index + 1);
    }
    return CLI_ERR_NONE;
}

// The caller must preset *spectrum, since it is used as it stands when there is no selector. The
// two bins are written only on success.
int CLI_ParseSpectrumRange(T_CLI_Context* context, T_SPECTRUM** spectrum, int32_t* firstBin, int32_t* lastBin)
{
    CLI_SkipChar(context, '(');
    // The character is only peeked at, because CLI_SelectAnalyserSpectrum consumes the "#" itself.
    if (CLI_PeekChar(context, '#')) {
        if (const int error = CLI_SelectAnalyserSpectrum(context, spectrum); error != 0) return error;
        CLI_SkipComma(context);
    }
    const int prefix1 = FrequencyPrefix(context, false);
    double f1 = 0.0;
    if (const int error = CLI_EvalDouble(context, &f1); error != 0) return error;
    // A single frequency is a range whose two ends are equal.
    double f2 = f1;
    int prefix2 = 0;
    if (CLI_SkipComma(context)) {
        prefix2 = FrequencyPrefix(context, true);
        if (const int error = CLI_EvalDouble(context, &f2); error != 0) return error;
    }
    if (prefix2 == 3) {
        // The second number is a width here, not a frequency: 1000 with "bw:200" becomes 900 to
        // 1100.
        const double centre = f1, half = f2 / 2.0;
        f1 = centre - half;
        f2 = centre + half;
    }
    // One "rf:" on either frequency shifts both ends. This must follow the bandwidth step, or the
    // offset would be taken from the width: "rf:7001000, bw:200" with an offset of 7000000 gives
    // 900 to 1100.
    const bool radio = prefix1 == 1 || prefix2 == 1;
    if (radio) {
        const double offset = CLI_GetFreqOffset(0, 0);
        f1 -= offset;
        f2 -= offset;
    }
    // An "rf:" or "af:" settles how the frequency is meant, so the bin lookup must not shift it
    // again. A "bw:" alone says nothing about that and leaves the mode automatic.
    const int mode = (prefix1 != 0 || prefix2 == 1 || prefix2 == 2) ? CLI_FREQ_UNSHIFTED : CLI_FREQ_AUTO;
    const int32_t first = CLI_FreqToBin(*spectrum, f1, mode);
    const int32_t last = CLI_FreqToBin(*spectrum, f2, mode);
    if (first < 0 || last < 0 || first > CLI_MAX_RANGE_BIN || last > CLI_MAX_RANGE_BIN || last < first) {
        std::snprintf(CLI_ErrorText, sizeof CLI_ErrorText, "Error: illegal freq range");
        return CLI_ERR_BAD_FREQ_RANGE;
    }
    *firstBin = first;
    *lastBin = last;
    return CLI_ERR_NONE;
}

int CLI_RegisterSpectrumFunctions()
{
    struct Entry {
        const char* keyword;
        T_CLI_Handler handler;
    };
    // A handler receives only the context and the result, so each lambda supplies the measure that
    // RangeFunction needs.
    const Entry entries[] = {
        {"noise", [](T_CLI_Context* c, T_CLI_Value* r) { return RangeFunction(c, r, Measure::Noise); }},
        {"avrg", [](T_CLI_Context* c, T_CLI_Value* r) { return RangeFunction(c, r, Measure::Average); }},
        {"peak", [](T_CLI_Context* c, T_CLI_Value* r) { return RangeFunction(c, r, Measure::Peak); }},
        {"veff", [](T_CLI_Context* c, T_CLI_Value* r) { return RangeFunction(c, r, Measure::Effective); }},
        {"sigma", [](T_CLI_Context* c, T_CLI_Value* r) { return RangeFunction(c, r, Measure::Sigma); }},
        {"azim", [](T_CLI_Context* c, T_CLI_Value* r) { return RangeFunction(c, r, Measure::Azimuth); }},
        {"elev", [](T_CLI_Context* c, T_CLI_Value* r) { return RangeFunction(c, r, Measure::Elevation); }},
        {"sinad", HandleSinad},
    };
    for (const Entry& e : entries) {
        // The first failure ends the loop; keywords registered before it are not withdrawn here.
        if (const int error = CLI_RegisterHandler(e.keyword, e.handler, 0); error != 0) return error;
    }
    return 0;
}
