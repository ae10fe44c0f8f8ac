// The spectrum history's reader of the main analyser's lines.
#include "display/spectrum_history_feed.h"

#include <memory>

#include "analysis/analyser.h"
#include "analysis/channel_spectrum.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/display_averaging.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_feed.h"

int32_t TimeScrollOffset = 0;

namespace {

// The history runs first among the feed's steps: export, the interpreter and the watch list then
// find the line in the history, with the history's index in the current spectra.
constexpr int kHistoryStepOrder = 0;

T_SpectrumFeedReader g_reader{0, 0, 0};

// A spectrum stored by hand into its current slot, which a line published right after it would
// bring again: per slot its time, and whether it is pending.
struct T_StoredAhead {
    bool Pending = false;
    double UnixTime = 0.0;
};
T_StoredAhead g_storedAhead[SPECFEED_CHANNELS];

// The peak hold follows the spectra of channels 0 and 1.
void HoldPeaks(const T_SPECTRUM* spectrum)
{
    const int channel = spectrum->iChannel;
    if ((UConfig.Display[0].DrawingOptions & CFG_DRAW_PEAK_HOLD) != 0 && (channel == 0 || channel == 1)) {
        SPECDISP_UpdatePeakHold(channel, spectrum);
    }
}

// The current spectrum of a channel into the history: the newest line of a scrolled-back view
// moves the view's offset on, so the view stays on the spectra it shows.
void Append(T_SPECTRUM* current)
{
    SpectrumBuffer.AppendSpectrum(current);
    if (current->iChannel == 0) {
        const T_WATERFALL_STATE& state = WaterfallStates[0];
        if (TimeScrollOffset > 0 && SpectrumBuffer.GetCount() - state.Lines > TimeScrollOffset) {
            ++TimeScrollOffset;
        }
    }
}

// A spectrum of the line that was stored by hand just before: the history has it already.
bool StoredAlready(int slot, const T_SPECTRUM* spectrum)
{
    T_StoredAhead& ahead = g_storedAhead[slot];
    const bool already = ahead.Pending && ahead.UnixTime == spectrum->dblUnixTime;
    ahead.Pending = false;
    return already;
}

// Runs after each publication: the line's spectra are the current spectra of their channels,
// which the history takes.
void TakeLine(int analyser)
{
    std::shared_ptr<const T_SpectrumLine> line;
    if (analyser != 0 || !SPECFEED_Pull(&g_reader, &line) || line == nullptr) return;
    for (int i = 0; i < line->Count; ++i) {
        const T_SPECTRUM* spectrum = line->Spectra[i];
        const int slot = IsValidSpectrum(spectrum) ? GetNewestSpectrumSlot(0, spectrum->iChannel) : -1;
        if (slot < 0 || !IsValidSpectrum(CurrentSpectra[slot]) || StoredAlready(slot, spectrum)) continue;
        HoldPeaks(spectrum);
        Append(CurrentSpectra[slot]);
    }
}

}  // namespace

void SPECHIST_StartFeedReader()
{
    g_reader = T_SpectrumFeedReader{0, SPECFEED_Sequence(0), 0};
    for (T_StoredAhead& ahead : g_storedAhead) ahead = T_StoredAhead{};
    SPECFEED_AddConsumer(TakeLine, kHistoryStepOrder);
}

void SPECHIST_StopFeedReader()
{
    SPECFEED_RemoveConsumer(TakeLine);
}

bool SPECHIST_StoreSpectrum(T_SPECTRUM* spectrum)
{
    if (!IsValidSpectrum(spectrum)) return false;
    const int slot = GetNewestSpectrumSlot(0, spectrum->iChannel);
    if (slot < 0) {
        SpectrumBuffer.AppendSpectrum(spectrum);
        return false;
    }
    if (CurrentSpectra[slot] != spectrum) CopySpectrum(spectrum, &CurrentSpectra[slot]);
    T_SPECTRUM* current = CurrentSpectra[slot];
    if (!IsValidSpectrum(current)) return false;
    HoldPeaks(spectrum);
    current->dblScaleOffset = ANALYSER_Get(0).UserDbOffset;
    Append(current);
    g_storedAhead[slot] = T_StoredAhead{true, current->dblUnixTime};
    return spectrum->iChannel == 0;
}
