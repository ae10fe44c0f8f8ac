// The main window's store of new spectra: current spectrum, peak hold, spectrum history.
#include "app/main_graph.h"

#include "analysis/channel_spectrum.h"
#include "app/analysis_driver.h"
#include "app/main_window.h"
#include "app/main_window_services.h"
#include "app/waterfall_update.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/display_averaging.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_feed.h"

void StoreNewSpectrum(T_MainWindow& form, T_SPECTRUM* spectrum)
{
    if (!IsValidSpectrum(spectrum)) return;
    const int channel = spectrum->iChannel;
    const int slot = GetNewestSpectrumSlot(0, channel);
    if (slot < 0) {
        SpectrumBuffer.AppendSpectrum(spectrum);
        return;
    }
    if (CurrentSpectra[slot] != spectrum) CopySpectrum(spectrum, &CurrentSpectra[slot]);
    T_SPECTRUM* current = CurrentSpectra[slot];
    if (!IsValidSpectrum(current)) return;
    if ((UConfig.Display[0].DrawingOptions & CFG_DRAW_PEAK_HOLD) != 0 && (channel == 0 || channel == 1)) {
        SPECDISP_UpdatePeakHold(channel, spectrum);
    }
    if (channel == 0) RefreshUserDbOffset(form, false);
    current->dblScaleOffset = UserDbOffsetValue;
    SpectrumBuffer.AppendSpectrum(current);
    if (channel == 0) {
        if (form.PreviewRequestTime < 0.0) form.PreviewRequestTime = form.TimeNowUtc;
        const T_WATERFALL_STATE& state = WaterfallStates[0];
        if (TimeScrollOffset > 0 && SpectrumBuffer.GetCount() - state.Lines > TimeScrollOffset) {
            ++TimeScrollOffset;
        }
    }
}
