// The script's FFT filter object: reading the filters' main settings and setting them.
#include "app/fft_filter_script_handler.h"

#include <cmath>
#include <cstring>

#include "app/window_registry.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "dsp/fft_filter.h"
#include "engine/fft_filter_setup.h"
#include "script/interpreter.h"

namespace {

// Turns the script text behind "filter" into a read or a change of one of two FFT filters.
// FFTFILT_InterpreterFunc parses the filter index and the item's name into an Item with the
// indices k and n, then calls Read for function use or Assign for command use. The settings are
// spread over UConfig.FftFilters, FftFilterResponses and the live FftFilters, so Assign has to
// keep the copies of an item in step. It reports changes through ChangeCount and the
// FftFilterScriptChange flag.
enum class Item { Bandwidth, Centre, Shift, InvertFrom, InvertTo, Options, Type, Edge, Param, SlopeWidth };

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// The word at the cursor, ending at a character that is not part of an identifier; consumed.
bool Word(T_CLI_Context* c, const char* word)
{
    const size_t n = std::strlen(word);
    // The character at n is read only after all n letters matched, so it is at worst the
    // terminating zero. On a mismatch the cursor stays put, which lets callers try one name after
    // the other.
    if (std::strncmp(c->pszCursor, word, n) != 0 || !CLI_IsNotIdentChar(c->pszCursor[n])) return false;
    c->pszCursor += n;
    return true;
}

// The letters at the cursor, whatever follows; consumed.
bool Letters(T_CLI_Context* c, const char* letters)
{
    const size_t n = std::strlen(letters);
    if (std::strncmp(c->pszCursor, letters, n) != 0) return false;
    c->pszCursor += n;
    return true;
}

// An optional "[" expression "]"; *index stays as it is without one.
int OptionalIndex(T_CLI_Context* c, int* index)
{
    if (!CLI_SkipChar(c, '[')) return 0;
    double x = 0.0;
    const int error = CLI_EvalDouble(c, &x);
    if (error != 0) return error;
    if (!CLI_SkipChar(c, ']')) return CLI_ERR_BAD_INDEX;
    // Written as a negated "less than" so that NaN is refused too; the limit keeps the cast to int
    // defined. The cast cuts off the fraction: 1.9 gives index 1.
    if (!(std::fabs(x) < 2147483647.0)) return CLI_ERR_BAD_INDEX;
    *index = static_cast<int>(x);
    return 0;
}

// Expects the cursor on the dot directly behind "fft". On an error *item is left unset, so the
// caller must return without using it.
int ParseFftItem(T_CLI_Context* c, Item* item)
{
    if (*c->pszCursor != '.') return CLI_ERR_ARGUMENT_MISSING;
    ++c->pszCursor;
    if (Letters(c, "bw")) {
        *item = Item::Bandwidth;
    } else if (Letters(c, "fc")) {
        *item = Item::Centre;
    } else if (Letters(c, "fs")) {
        *item = Item::Shift;
    } else if (Letters(c, "in")) {
        // The "v" and the "2" are optional: "in1" and "inv1" select InvertFrom, while "in2",
        // "inv2" and a bare "in" select InvertTo.
        Letters(c, "v");
        *item = Letters(c, "1") ? Item::InvertFrom : Item::InvertTo;
        if (*item == Item::InvertTo) Letters(c, "2");
    } else if (Word(c, "options")) {
        *item = Item::Options;
    } else if (Letters(c, "ty")) {
        // Accepts "ty", "typ" and "type" alike.
        Letters(c, "p");
        Letters(c, "e");
        *item = Item::Type;
    } else {
        return CLI_ERR_COMMAND_UNKNOWN;
    }
    return 0;
}

void Fold(double* hz)
{
    SPECDISP_FoldFrequency(hz);
}

// Relies on the caller for k being 0 or 1 and for n being a valid parameter index. The frequencies
// come from the response records, the options and parameters from the live filter, the type and
// slope width from the configuration.
double Read(Item item, int k, int n)
{
    const T_FftFilterConfig& s = UConfig.FftFilters.Filter[k];
    const T_FftFilterResponse& r = FftFilterResponses[k];
    switch (item) {
        case Item::Bandwidth: return r.Bandwidth;
        case Item::Centre: return r.CenterFreq;
        case Item::Shift: return r.FreqShift;
        case Item::InvertFrom: return r.InvertFrom;
        case Item::InvertTo: return r.InvertTo;
        case Item::Options: return static_cast<double>(FftFilters[k].Options);
        // A stored type outside 1..4 reads as 0.
        case Item::Type: return (s.FftFilterType >= 1 && s.FftFilterType <= 4) ? s.FftFilterType : 0.0;
        case Item::Edge: return FFTFILT_GetBandEdge(k, n);
        case Item::Param: return FftFilters[k].PluginBlock.Params[n].Value;
        case Item::SlopeWidth: return s.FftFilterSW;
    }
    return 0.0;
}

// A changed frequency of record k (and of the other record when both filters share filter
// 0's settings).
void NoteChange(int k, double oldValue, double v, bool sharedToo, double T_FftFilterResponse::*field)
{
    T_FftFilterResponse& r = FftFilterResponses[k];
    ++r.ChangeCount;
    // Small steps count as a change but do not raise the flag: 2500 to 2500.5 only increments
    // ChangeCount, 2500 to 2600 does both.
    if (std::fabs(v - oldValue) > 1.0) FftFilterScriptChange.store(1);
    if (sharedToo && UConfig.FftFilters.Filter[0].FftSame4All != 0) {
        // With two filters, 1 - k is the other one; the member pointer selects which of its
        // frequencies receives the value.
        T_FftFilterResponse& other = FftFilterResponses[1 - k];
        other.*field = v;
        ++other.ChangeCount;
    }
}

int Assign(Item item, int k, int n, double v)
{
    T_FftFiltersConfig& all = UConfig.FftFilters;
    T_FftFilterConfig& s = all.Filter[k];
    T_FftFilterResponse& r = FftFilterResponses[k];
    const bool same = all.Filter[0].FftSame4All != 0;
    switch (item) {
        case Item::Bandwidth:
            Fold(&v);
            // Taken after folding, so a negative result is stored as a positive width.
            v = std::fabs(v);
            // Runs before the assignment below, because it needs the old value for its comparison.
            if (v != r.Bandwidth) NoteChange(k, r.Bandwidth, v, true, &T_FftFilterResponse::Bandwidth);
            s.FftFilterBW = r.Bandwidth = v;
            FFTFILT_RebuildFilter(k);
            return 0;
        case Item::Centre:
            Fold(&v);
            if (v != r.CenterFreq) NoteChange(k, r.CenterFreq, v, true, &T_FftFilterResponse::CenterFreq);
            s.FftFilterFC = r.CenterFreq = v;
            FFTFILT_RebuildFilter(k);
            return 0;
        case Item::Shift:
            Fold(&v);
            if (v != r.FreqShift) {
                // Passes false because sharing a shift takes more than the response record: the
                // block below also sets the other filter's configuration and its live shift.
                NoteChange(k, r.FreqShift, v, false, &T_FftFilterResponse::FreqShift);
                if (same) {
                    all.Filter[1 - k].FftFreqShift = v;
                    FftFilterResponses[1 - k].FreqShift = v;
                    FftFilters[1 - k].SetFreqShift(v);
                }
            }
            s.FftFreqShift = r.FreqShift = v;
            FftFilters[k].SetFreqShift(v);
            return 0;
        case Item::InvertFrom:
        case Item::InvertTo: {
            const bool from = item == Item::InvertFrom;
            double& field = from ? r.InvertFrom : r.InvertTo;
            // These frequencies are not folded, and any difference raises the flag, without the
            // threshold of 1 that NoteChange applies.
            if (v != field) {
                ++r.ChangeCount;
                FftFilterScriptChange.store(1);
                (from ? s.FftInvertFrom : s.FftInvertTo) = v;
                field = v;
                if (same) {
                    T_FftFilterResponse& other = FftFilterResponses[1 - k];
                    (from ? all.Filter[1 - k].FftInvertFrom : all.Filter[1 - k].FftInvertTo) = v;
                    (from ? other.InvertFrom : other.InvertTo) = v;
                    ++other.ChangeCount;
                }
            }
            FFTFILT_RebuildFilter(k);
            return 0;
        }
        case Item::Options: {
            // Adding 0.49 before the cut rounds to the nearest whole number, with halves going
            // down: 2.6 becomes 3, 2.5 becomes 2.
            const int m = static_cast<int>(v + 0.49);
            // An unchanged value skips everything, the rebuild included; a new one goes to the
            // live filter, the configuration and the response record before the rebuild.
            if (static_cast<uint32_t>(m) != FftFilters[k].Options) {
                ++r.ChangeCount;
                FftFilters[k].SetOptions(static_cast<uint32_t>(m));
                s.FftFilterOptions = m;
                r.Options = static_cast<uint32_t>(m);
                FFTFILT_RebuildFilter(k);
                FftFilterScriptChange.store(1);
            }
            return 0;
        }
        case Item::Type: {
            const int m = static_cast<int>(v + 0.49);
            if (m < 0 || m > 4) return CLI_ERR_ILLEGAL_VALUE;
            // Compared before the next line overwrites the old type. The rebuild follows even when
            // the type is the same.
            if (m != s.FftFilterType) FftFilterScriptChange.store(1);
            s.FftFilterType = m;
            FFTFILT_RebuildFilter(k);
            return 0;
        }
        case Item::Edge:
            Fold(&v);
            FFTFILT_SetBandEdge(k, n, v);
            return 0;
        case Item::Param: {
            double& value = FftFilters[k].PluginBlock.Params[n].Value;
            // The refresh is requested only when the value really differs, so a script may repeat
            // an assignment without causing one.
            if (value != v) FftFilterPluginGridRefresh.store(1);
            value = v;
            return 0;
        }
        case Item::SlopeWidth:
            s.FftFilterSW = r.SlopeWidth = v;
            return 0;
    }
    return 0;
}

}  // namespace

int FFTFILT_InterpreterFunc(T_CLI_Context* context, T_CLI_Value* result)
{
    const T_ChildFormHooks& window = APP_ChildFormHooks(CHILD_FILTER_CONTROL);
    if (!window.Exists || !window.Exists()) {
        return CLI_ERR_FUNCTION_FAILED;
    }
    int k = 0;
    int error = OptionalIndex(context, &k);
    if (error != 0) return error;
    // Read and Assign index their arrays with k and 1 - k unchecked, so this test must come before
    // both. Without brackets k stays 0, the first filter.
    if (k < 0 || k > 1) return CLI_ERR_BAD_INDEX;
    CLI_SkipChar(context, '.');
    CLI_SkipSpaces(context);
    if (!IsLower(*context->pszCursor)) return CLI_ERR_SYNTAX;

    Item item;
    // Stays 0 when "f_cut" or "param" has no index, so both then mean element 0.
    int n = 0;
    if (Word(context, "fft")) {
        error = ParseFftItem(context, &item);
        if (error != 0) return error;
    } else if (Word(context, "f_cut")) {
        item = Item::Edge;
        error = OptionalIndex(context, &n);
        if (error != 0) return error;
        if (n < 0) return CLI_ERR_BAD_INDEX;
    } else if (Letters(context, "param")) {
        item = Item::Param;
        error = OptionalIndex(context, &n);
        if (error != 0) return error;
        if (n < 0 || n >= FFP_NUM_PARAMS) return CLI_ERR_BAD_INDEX;
    } else if (Word(context, "slope_width")) {
        item = Item::SlopeWidth;
    } else {
        return CLI_ERR_COMMAND_UNKNOWN;
    }

    // Function use ends here, before any "=" is looked for.
    if (result != nullptr) {
        CLI_SetDouble(result, Read(item, k, n));
        return 0;
    }
    // A bare "param" command without an assignment is accepted and does nothing; the other items
    // report a syntax error.
    if (!CLI_CheckAssignment(context)) return item == Item::Param ? 0 : CLI_ERR_SYNTAX;
    double v = 0.0;
    error = CLI_EvalDouble(context, &v);
    if (error != 0) return error;
    return Assign(item, k, n, v);
}

int FFTFILT_RegisterScriptHandler()
{
    return CLI_RegisterHandler("filter", FFTFILT_InterpreterFunc, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
