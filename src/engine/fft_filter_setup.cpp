// Building the two FFT filters from their settings and response records, the built-in response
// designs, and the passband that the frequency scale reads and moves.
#include "engine/fft_filter_setup.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "config/user_config.h"
#include "dsp/fft_filter_configure.h"
#include "engine/fft_filter_graph.h"
#include "engine/fft_filter_hooks.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"

// Turns the stored settings of two FFT filters into running filters, and translates between a
// filter's design values and the passband seen on the frequency scale. FFTFILT_ApplyConfig is the
// main path: settings go to the response records, response files may override them, each filter is
// rebuilt, and flags tell the window to refresh. The passband setters write both the settings and
// the record before taking that path, since the record is refilled from the settings. When filter
// 0 has FftSame4All set, its settings serve both filters.
std::atomic<int32_t> FftFilterSettingsApplied{0};
std::atomic<int32_t> FftFilterGraphRedraw{0};
std::atomic<int32_t> FftFilterPluginGridRefresh{0};
std::atomic<int32_t> FftFilterScriptChange{0};
std::vector<std::string> FftFilterPluginMessages;
std::string FftFilterDesignerMessage;

namespace {

constexpr uint32_t kComplexOptions = FFTF_OPT_IQ_INPUT | FFTF_OPT_IQ_OUTPUT;
constexpr int32_t kShowPassband = 0x8000;

bool ValidIndex(int k)
{
    return k == 0 || k == 1;
}

T_FftFilterConfig& SettingsOf(int k)
{
    return UConfig.FftFilters.Filter[k];
}

bool SameForAll()
{
    return SettingsOf(0).FftSame4All != 0;
}

// Compares after converting to the field's own type, so a value that loses precision in the field
// is not reported as different on each call. The flag is set but not cleared here, which lets a
// row of calls collect one result.
template <typename T, typename U>
void Update(T& field, U value, bool& changed)
{
    if (field != static_cast<T>(value)) {
        field = static_cast<T>(value);
        changed = true;
    }
}

void LoadPlugin(int k, CFftFilter& f, const T_FftFilterConfig& s)
{
    if (static_cast<unsigned char>(s.FftFilterPlugin[0]) > ' ') {
        bool allZero = true;
        for (const T_FFP_Param& p : f.PluginBlock.Params) allZero &= p.Value == 0.0;
        // Parameters that are all zero count as never set, so the plug-in is asked for its
        // defaults. The flag has to be in the block before LoadPlugin is called below.
        if (allZero) f.PluginBlock.Flags |= FFP_FLAG_SET_DEFAULTS;
        // A plug-in that is already loaded under the same file name is kept, so a rebuild for some
        // other setting does not reload it.
        if (std::strcmp(s.FftFilterPlugin, f.PluginFileName) != 0 || f.IsPluginLoaded() == 0) {
            // Plug-ins get no window of the program to parent their panels on.
            if (f.LoadPlugin(s.FftFilterPlugin, 0) == 0) {
                FftFilterPluginMessages.clear();
                FftFilterPluginMessages.push_back(std::string("Error loading ") + s.FftFilterPlugin);
                if (f.PluginBlock.MessageText[0] != '\0') {
                    FftFilterDesignerMessage = f.PluginBlock.MessageText;
                    FftFilterPluginMessages.push_back(f.PluginBlock.MessageText);
                }
            }
        }
        if (static_cast<unsigned char>(f.PluginBlock.InfoText[0]) > ' ') {
            // One byte longer than the field and zero-filled, so the text stays terminated even if
            // the plug-in fills the whole field.
            char info[sizeof f.PluginBlock.InfoText + 1] = {};
            std::memcpy(info, f.PluginBlock.InfoText, sizeof f.PluginBlock.InfoText);
            FftFilterPluginMessages.push_back(std::string("Plugin Info: ") + info);
        }
    } else {
        // A name that is empty or starts with a blank or control character means no plug-in.
        f.UnloadPlugin();
    }
    (void)k;
}

// Lower and upper bound of the passband's frequencies, and the half rate.
void BandLimits(int k, double* fmin, double* half)
{
    *half = FFTFILT_InputRate() / 2.0;
    *fmin = (FftFilterResponses[k].Options & kComplexOptions) != 0 ? -*half : 0.0;
}

}  // namespace

double FFTFILT_InputRate()
{
    const double rate = SOUND_GetNodeSampleRateEx(false, NODE_L3);
    // Written as a negated range test so that NaN also ends up as 0. Callers therefore see 0 for
    // an unusable rate, and both band limits collapse to 0.
    if (!(rate > 0.0 && rate < 2147483647.0)) return 0.0;
    return std::floor(rate);
}

// The reverse of FFTFILT_SyncResponsesFromConfig for one filter. After a response file has been
// read, this makes the file's header values the settings, so that the next sync does not replace
// them with the old ones.
void FFTFILT_CopyResponseHeaderToConfig(int k)
{
    if (!ValidIndex(k)) return;
    T_FftFilterConfig& s = SettingsOf(k);
    const T_FftFilterResponse& r = FftFilterResponses[k];
    s.FftFilterType = r.FilterType;
    s.FftFilterOptions = static_cast<int32_t>(r.Options);
    s.FilterFftSize = r.FftSize;
    s.FftFilterFC = r.CenterFreq;
    s.FftFilterBW = r.Bandwidth;
    s.FftFilterSW = r.SlopeWidth;
    s.FftFreqShift = r.FreqShift;
    s.FftInvertFrom = r.InvertFrom;
    s.FftInvertTo = r.InvertTo;
}

bool FFTFILT_SyncResponsesFromConfig()
{
    bool changed = false;
    for (int k = 0; k < 2; ++k) {
        // With shared settings both records are filled from filter 0, whatever filter 1's own
        // entry holds at this moment.
        const T_FftFilterConfig& s = SameForAll() ? SettingsOf(0) : SettingsOf(k);
        T_FftFilterResponse& r = FftFilterResponses[k];
        Update(r.FftSize, s.FilterFftSize, changed);
        Update(r.Options, static_cast<uint32_t>(s.FftFilterOptions), changed);
        // A complex (I/Q) filter needs a point for each FFT bin, a real one just the bins from 0
        // to half the rate: a size of 4096 gives 4096 or 2049 points.
        int32_t length = (r.Options & kComplexOptions) != 0 ? s.FilterFftSize : s.FilterFftSize / 2 + 1;
        if (length > FFTFILT_MAX_RESPONSE_POINTS) length = FFTFILT_MAX_RESPONSE_POINTS;
        Update(r.NumPoints, length, changed);
        Update(r.CenterFreq, s.FftFilterFC, changed);
        Update(r.Bandwidth, s.FftFilterBW, changed);
        Update(r.SlopeWidth, s.FftFilterSW, changed);
        Update(r.FreqShift, s.FftFreqShift, changed);
        Update(r.InvertFrom, s.FftInvertFrom, changed);
        Update(r.InvertTo, s.FftInvertTo, changed);
    }
    return changed;
}

void FFTFILT_ApplySpecialRanges()
{
    for (int k = 0; k < 2; ++k) {
        const T_FftFilterConfig& s = SettingsOf(k);
        for (int i = 0; i < CFG_FFTF_NUM_SPECIAL_RANGES; ++i) {
            const T_FftFilterSpecialRange& r = s.SpecialRange[i];
            FftFilters[k].SetSpecialRange(i, static_cast<uint32_t>(r.SpecialRangeType), r.SpecialRangeF1,
                                          r.SpecialRangeF2, r.SpecialRangeP[0], r.SpecialRangeP[1],
                                          r.SpecialRangeP[2], r.SpecialRangeP[3]);
        }
    }
}

bool FFTFILT_ApplyFilterSettings(int k)
{
    if (!ValidIndex(k)) return false;
    // The chain runs neither filter while this one is rebuilt.
    int32_t& mask = UConfig.StartDigitalFilter;
    // The mask is saved and put back around the rebuild, so any return added in between must
    // restore it too, or both filters stay switched off.
    const int32_t saved = mask;
    mask = 0;
    FftFilterResponses[k].Options = static_cast<uint32_t>(SettingsOf(k).FftFilterOptions);
    FFTFILT_RebuildFilter(k);
    mask = saved;
    return false;
}

void FFTFILT_RebuildFilter(int k)
{
    if (!ValidIndex(k)) return;
    const double rate = FFTFILT_InputRate();
    // The whole settings entry is copied before anything is read from it, so a rebuild of filter 1
    // also works with filter 0's values.
    if (SameForAll()) UConfig.FftFilters.Filter[1] = UConfig.FftFilters.Filter[0];
    const T_FftFilterConfig& s = SettingsOf(k);
    CFftFilter& f = FftFilters[k];
    T_FftFilterResponse& r = FftFilterResponses[k];
    FFTFILT_ConfigureBlock(f, k, s, r, rate);
    FFTFILT_PrepareGraphScale(&r);
    LoadPlugin(k, f, s);
    FftFilterPluginGridRefresh.store(1);

    // The automatic notch of both filters follows filter 0's settings.
    const T_FftFilterConfig& notch = SettingsOf(0);
    FFTFILT_ApplyNotchSettings(FftFilters[0], notch);
    FFTFILT_ApplyNotchSettings(FftFilters[1], notch);
    // Sharing also has to reach the filter that is not being rebuilt: it gets the same real
    // response curve and options here, without a full configuration of its own.
    if (SameForAll()) {
        CFftFilter& other = FftFilters[1 - k];
        other.SetResponse(r.ResponseRe, r.NumPoints);
        other.SetOptions(static_cast<uint32_t>(s.FftFilterOptions));
    }
}

// Copies from the settings into the plug-in block; FFTFILT_SavePluginParams goes the other way.
// FFTFILT_ApplyConfig calls this before the rebuild, because LoadPlugin checks the block's
// parameters for all zeros.
bool FFTFILT_LoadPluginParams(int filter)
{
    if (!ValidIndex(filter)) return false;
    const T_FftFilterConfig& s = SettingsOf(filter);
    T_FFP_Block& b = FftFilters[filter].PluginBlock;
    bool changed = false;
    for (int i = 0; i < FFP_NUM_PARAMS; ++i) Update(b.Params[i].Value, s.FFPluginParam[i], changed);
    Update(b.PanelX, s.PluginWinX, changed);
    Update(b.PanelY, s.PluginWinY, changed);
    Update(b.PanelWidth, s.PluginWinWidth, changed);
    Update(b.PanelHeight, s.PluginWinHeight, changed);
    return changed;
}

bool FFTFILT_SavePluginParams(int filter)
{
    if (!ValidIndex(filter)) return false;
    T_FftFilterConfig& s = SettingsOf(filter);
    const T_FFP_Block& b = FftFilters[filter].PluginBlock;
    bool changed = false;
    for (int i = 0; i < FFP_NUM_PARAMS; ++i) Update(s.FFPluginParam[i], b.Params[i].Value, changed);
    Update(s.PluginWinX, b.PanelX, changed);
    Update(s.PluginWinY, b.PanelY, changed);
    Update(s.PluginWinWidth, b.PanelWidth, changed);
    Update(s.PluginWinHeight, b.PanelHeight, changed);
    return changed;
}

int FFTFILT_ApplyConfig()
{
    bool changed = FFTFILT_SyncResponsesFromConfig();
    changed |= FFTFILT_LoadPluginParams(0);
    changed |= FFTFILT_LoadPluginParams(1);
    for (int k = 0; k < 2; ++k) {
        // Read after the sync so that a file's values win over the stored ones, and before the
        // rebuild so that the filters are built from them.
        if (FFTFILT_ReadResponseFile(SettingsOf(k).FftFilterResponse, &FftFilterResponses[k]) == 1) {
            FFTFILT_CopyResponseHeaderToConfig(k);
        }
    }
    // Filter 0 goes first: with shared settings its rebuild copies the entry to filter 1, whose
    // options are then read from that copy.
    changed |= FFTFILT_ApplyFilterSettings(0);
    changed |= FFTFILT_ApplyFilterSettings(1);
    FFTFILT_ApplySpecialRanges();
    FftFilterGraphRedraw.store(1);
    FftFilterSettingsApplied.store(1);
    // The scale is redrawn when the sync or the plug-in load found a difference and at least one
    // filter shows its passband. The hook is null until the program installs it.
    if (changed && (((SettingsOf(0).FftFilterOptions | SettingsOf(1).FftFilterOptions) & kShowPassband) != 0) &&
        FFTFILT_Hooks.RedrawFrequencyScale != nullptr) {
        FFTFILT_Hooks.RedrawFrequencyScale();
    }
    return 1;
}

void FFTFILT_CloseAll()
{
    FftFilters[0].Close();
    FftFilters[1].Close();
}

int FFTFILT_CallPluginDisplaySpectrum(int filter, float* values, int bins, int phaseMode, int channel,
                                      double binWidth, double bin0Frequency)
{
    if (!ValidIndex(filter)) return 0;
    return FftFilters[filter].CallPluginDisplaySpectrum(values, bins, phaseMode, channel, binWidth, bin0Frequency);
}

void FFTFILT_CallPluginOnDrawSpectrum(int filter, const void* drawInfo, int phase)
{
    if (!ValidIndex(filter)) return;
    FftFilters[filter].CallPluginOnDrawSpectrum(const_cast<void*>(drawInfo), phase);
}

// ---------------------------------------------------------------------------------------------
// Passband

bool FFTFILT_GetPassband(int k, double* low, double* high, double* shift)
{
    if (!ValidIndex(k)) {
        if (low != nullptr) *low = 0.0;
        if (high != nullptr) *high = 0.0;
        if (shift != nullptr) *shift = 0.0;
        return false;
    }
    const T_FftFilterResponse& r = FftFilterResponses[k];
    // The result says whether there is a passband to show: the option must be set and the type
    // must be 1 to 4. The edges and the shift are filled in either way.
    bool result = (SettingsOf(k).FftFilterOptions & kShowPassband) != 0;
    double fmin, half;
    BandLimits(k, &fmin, &half);
    double lo = r.CenterFreq - r.Bandwidth / 2.0;
    double hi = r.CenterFreq + r.Bandwidth / 2.0;
    // Type 1 passes from the band start up to the centre frequency and type 2 from there to half
    // the rate, so the bandwidth is ignored for both. Types 3 and 4 keep centre plus or minus half
    // the bandwidth.
    switch (r.FilterType) {
        case 1: lo = fmin; hi = r.CenterFreq; break;
        case 2: lo = r.CenterFreq; hi = half; break;
        case 3: case 4: break;
        default: result = false; break;
    }
    double sh = r.FreqShift;
    if ((r.Options & FFTF_OPT_INVERSION) != 0) {
        // Inversion mirrors the band about m, so the edges swap roles. With centre 1500, bandwidth
        // 2400, shift 7300 and InvertTo 2700, m is 10000 and the band 300 to 2700 appears as 7300
        // to 9700. The shift reported is m, the point that 0 Hz maps to.
        const double m = sh + r.InvertTo;
        const double newLo = m - hi;
        const double newHi = m - lo;
        lo = newLo;
        hi = newHi;
        sh = m;
    } else {
        lo += sh;
        hi += sh;
    }
    // Edges below the band start are raised to it, so a band lying wholly below it shrinks to zero
    // width there.
    if (lo < fmin) lo = fmin;
    if (hi < fmin) hi = fmin;
    if (low != nullptr) *low = lo;
    if (high != nullptr) *high = hi;
    if (shift != nullptr) *shift = sh;
    return result;
}

// The inverse of FFTFILT_GetPassband: works out centre, bandwidth, shift and inversion from the
// edges on the scale. The settings and the record must belong to the same filter, as each value is
// written to both.
void FFTFILT_SetPassbandEdges(T_FftFilterConfig* s, T_FftFilterResponse* r, double low, double high,
                              double shift)
{
    if (s == nullptr || r == nullptr) return;
    // These three bits are cleared first, so an inversion left from an earlier position does not
    // survive; it is set again below if the new band needs it.
    uint32_t options = static_cast<uint32_t>(s->FftFilterOptions) & ~(FFTF_OPT_INVERSION | FFTF_OPT_SHIFT_AFTER | FFTF_OPT_REJECT_NEGATIVE);
    // Upright case: the low edge is at or above the shift. Edges 10300 and 12700 with shift 10000
    // give bandwidth 2400 and centre 1500.
    if (low - shift >= 0.0) {
        r->Bandwidth = high - low;
        r->CenterFreq = low + r->Bandwidth / 2.0 - shift;
        s->FftFreqShift = r->FreqShift = shift;
        s->FftInvertFrom = r->InvertFrom = 0.0;
        s->FftInvertTo = r->InvertTo = 0.0;
    } else {
        // The band reaches below the shift: it is received inverted.
        options |= FFTF_OPT_INVERSION;
        // The distance from the low edge up to the shift becomes the mirror frequency. Edges 7300
        // and 9700 with shift 10000 give 2700, a stored shift of 7300 and a centre of 1500, which
        // FFTFILT_GetPassband turns back into the same three values.
        const double e = shift - low;
        s->FftInvertFrom = r->InvertFrom = 0.0;
        s->FftInvertTo = r->InvertTo = e;
        s->FftFreqShift = r->FreqShift = shift - e;
        r->Bandwidth = high - low;
        r->CenterFreq = e - r->Bandwidth / 2.0;
    }
    // The settings must carry the new values too, since FFTFILT_ApplyConfig fills the records from
    // them and would otherwise undo the edit.
    s->FftFilterFC = r->CenterFreq;
    s->FftFilterBW = r->Bandwidth;
    s->FftFilterOptions = static_cast<int32_t>(options);
    r->Options = options;
    FFTFILT_ApplyConfig();
}

bool FFTFILT_SetFrequencyParam(int k, int which, double hz)
{
    double low, high, shift;
    // Refuses the change when no passband is shown or the filter type is not 1 to 4, as there are
    // then no edges to move.
    if (!FFTFILT_GetPassband(k, &low, &high, &shift)) return false;
    const T_FftFilterResponse& r = FftFilterResponses[k];
    double fmin, half;
    BandLimits(k, &fmin, &half);
    bool changed = false;
    switch (which) {
        case 0: {
            // The shift may range over the whole band, except that it stays at or below the centre
            // frequency for type 1 and at or above it for type 2. At 48000 Hz a type 1 filter with
            // centre 3000 allows -24000 to 3000.
            double lo = fmin, hi = half;
            if (r.FilterType == 1) {
                lo = -half;
                hi = r.CenterFreq;
            } else if (r.FilterType == 2) {
                lo = r.CenterFreq;
                hi = half;
            }
            const double v = hz < lo ? lo : (hz > hi ? hi : hz);
            changed = v != shift;
            shift = v;
            break;
        }
        case 1:
            changed = hz != low;
            low = hz;
            break;
        case 2:
            changed = hz != high;
            high = hz;
            break;
        case 3: {
            // Edges and shift move by the same amount, so the design relative to the shift is
            // kept. For a band of 300 to 2700 and hz 2000 the move is 500, giving 800 to 3200.
            // Moves of 0.1 Hz or less are ignored, which spares a rebuild.
            const double move = hz - (low + high) / 2.0;
            if (move > 0.1 || move < -0.1) {
                low += move;
                high += move;
                shift += move;
                changed = true;
            }
            break;
        }
        default:
            return false;
    }
    if (changed) FFTFILT_SetPassbandEdges(&SettingsOf(k), &FftFilterResponses[k], low, high, shift);
    return changed;
}

int FFTFILT_SetPassbandPreset(int k, double f1, double f2, bool lowerSideband)
{
    double low, high, shift;
    if (!FFTFILT_GetPassband(k, &low, &high, &shift)) return 0;
    // The middle of the present band stays where it is, and the shift is placed around it. With
    // the middle at 10000, f1 300 and f2 2700, the band is 8800 to 11200 for both sidebands; the
    // shift is 11500 for the lower one, which makes the band inverted, and 8500 for the upper one.
    const double c = (low + high) / 2.0;
    const double m = (f1 + f2) / 2.0;
    if (lowerSideband) {
        shift = c + m;
        low = shift - f2;
        high = shift - f1;
    } else {
        shift = c - m;
        low = shift + f1;
        high = shift + f2;
    }
    FFTFILT_SetPassbandEdges(&SettingsOf(k), &FftFilterResponses[k], low, high, shift);
    FFTFILT_ApplyConfig();
    return 1;
}

// Edges of the design itself, without the shift, inversion and type handling that
// FFTFILT_GetPassband adds.
double FFTFILT_GetBandEdge(int k, int which)
{
    if (!ValidIndex(k)) return 0.0;
    const T_FftFilterResponse& r = FftFilterResponses[k];
    if (which == 0) return r.CenterFreq - r.Bandwidth / 2.0;
    if (which == 1) return r.CenterFreq + r.Bandwidth / 2.0;
    return 0.0;
}

bool FFTFILT_SetBandEdge(int k, int which, double hz)
{
    if (!ValidIndex(k) || (which != 0 && which != 1)) return false;
    T_FftFilterResponse& r = FftFilterResponses[k];
    double lo = FFTFILT_GetBandEdge(k, 0);
    double hi = FFTFILT_GetBandEdge(k, 1);
    if (which == 0) {
        lo = hz;
    } else {
        hi = hz;
    }
    // An edge moved past the other one trades places with it, so the bandwidth cannot go negative.
    // Moving the lower edge of 300 to 2700 to 3000 gives 2700 to 3000, with centre 2850 and
    // bandwidth 300.
    if (hi < lo) std::swap(lo, hi);
    // The old bandwidth and the moved flag must be taken before the record is overwritten below,
    // or no difference would be found.
    const double oldBw = r.Bandwidth;
    const double newBw = hi - lo;
    const double newFc = (lo + hi) / 2.0;
    const bool moved = newBw != r.Bandwidth || newFc != r.CenterFreq;
    T_FftFilterConfig& s = SettingsOf(k);
    r.Bandwidth = s.FftFilterBW = newBw;
    r.CenterFreq = s.FftFilterFC = newFc;
    // The other filter's record follows directly, so both agree even when the change is too small
    // for a rebuild.
    if (SameForAll()) {
        const int other = 1 - k;
        FftFilterResponses[other].Bandwidth = newBw;
        FftFilterResponses[other].CenterFreq = newFc;
        ++FftFilterResponses[other].ChangeCount;
    }
    if (moved) ++r.ChangeCount;
    // Smaller changes still update the record, the settings and the counter, but skip the costly
    // rebuild and the notice to the window.
    if (std::fabs(newBw - oldBw) > 1.0) {
        FFTFILT_RebuildFilter(k);
        FftFilterScriptChange.store(1);
    }
    return moved;
}
