// Scope spectra of the transceiver turned into main-analyser spectra.
#include "app/rig_scope_spectra.h"

#include <algorithm>

#include "app/main_graph.h"
#include "analysis/analyser.h"
#include "analysis/channel_spectrum.h"
#include "app/frequency_fields.h"
#include "app/main_window.h"
#include "app/main_window_services.h"
#include "app/waterfall_update.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "devices/rig_control.h"
#include "devices/rig_scope.h"
#include "devices/rig_scope_types.h"
#include "analysis/spectra_from_analyser.h"
#include "dsp/spectrum_record.h"
#include "media/server/export.h"
#include "platform/instance_info.h"
#include "util/units.h"

namespace {

// Builds NewestSpectra[0] from one scope spectrum, stores, exports and draws it; false when
// the entry holds no levels or no record could be made.
bool TakeScopeSpectrum(T_MainWindow& form, const T_RigScopeSpectrum& entry, int32_t unit)
{
    const int32_t n = std::min(entry.NumValues, static_cast<int32_t>(RIGCTRL_SCOPE_MAX_VALUES));
    if (n <= 0) return false;
    const double w = entry.BinWidth_Hz;
    const double span = n * w;
    const double width = (n - 1) * w;
    const double centre = entry.FirstFreq_Hz + width / 2.0;

    const int32_t levelCount = std::min(n, static_cast<int32_t>(APP_RIG_SCOPE_MAX_LEVELS));
    float levels[APP_RIG_SCOPE_MAX_LEVELS];
    for (int32_t i = 0; i < levelCount; ++i) {
        const double dBm = static_cast<double>(entry.Levels_dBm[i]) + entry.LevelCorrection_dB;
        levels[i] = static_cast<float>(unit == UNIT_DBM ? dBm : UTL_ConvertUnits(dBm, UNIT_DBM, unit));
    }

    T_SPECTRUM*& spectrum = NewestSpectra[0];
    if (!IsValidSpectrum(spectrum)) {
        DeleteSpectrum(&spectrum);
        spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 0, levelCount);
    }
    // Only the converted levels go into the record, so a 1,025th value never shows unconverted.
    if (!MakeSpectrumFromFft(&spectrum, SPECSRC_READY_VALUES, 2, SPECTRUM_TYPE_REAL, levels, nullptr, levelCount,
                             span, centre, n, ANALYSER_Get(0).UserDbOffset, 0, 0, nullptr, nullptr)) {
        return false;
    }
    spectrum->iChannel = APP_RIG_SCOPE_CHANNEL;
    spectrum->dblUnixTime = entry.UnixTime;
    spectrum->iScaleUnit = unit;
    spectrum->dblScaleFactor = 1.0;
    spectrum->dblScaleOffset = 0.0;
    spectrum->iAvrgCount = 1;
    spectrum->dblFreqOffset_Hz = -width / 2.0;  // relative to the VFO frequency
    spectrum->dblBinWidth_Hz = w;

    StoreNewSpectrum(form, spectrum);
    EXPORT_OnNewSpectrum();
    APP_DrawSpectrumGraph(form, spectrum, nullptr);
    return true;
}

}  // namespace

void ProcessRigScopeSpectra(T_MainWindow& form)
{
    if (InstanceInfo.Closing != 0) return;
    const int32_t unit = UConfig.Analyser[0].Channel[0].PhysicalUnit;
    int count = 0;
    while (const T_RigScopeSpectrum* entry = RigCtrl_GetScopeSpectrum(&RigControl, &form.RigScopeReadIndex)) {
        if (TakeScopeSpectrum(form, *entry, unit)) ++count;
        if (entry->FixedRange == 0) SetVfoFromRadio(form, entry->CenterFreq_Hz);
    }
    // The waterfall shows the buffer's newest lines only while it is not scrolled back in time.
    if (count > 0 && TimeScrollOffset == 0 && UConfig.Display[0].SpectrumStyleNPos != CFG_STYLE_GRAPH_ONLY) {
        UpdateWaterfallFromBuffer(form, count);
    }
}
