// Terminal and station labels of the spectrum graph and the frequency scale.
#include "app/display_markers.h"

#include <cmath>
#include <cstdio>

#include "app/window_registry.h"
#include "config/user_config.h"
#include "digimodes/digimode_channels.h"
#include "display/frequency_list.h"
#include "display/click_areas.h"
#include "display/spectrum_frequencies.h"

// Finds the label under a point, builds the text of station entries and retunes terminals whose
// marker is dragged. The dragged marker's number is shared with the mouse handlers: pressing on a
// marker sets it, moves pass through the retuning function, and releasing sets it back to -1.
int32_t DraggedTerminalMarker = -1;
T_StationInfoWindow StationInfoWindow;

namespace {

constexpr size_t kMaxEntryText = 1023;

}  // namespace

int32_t DisplayLabelAt(int list, int32_t x, int32_t y)
{
    // An invalid list number is answered like a point without a label.
    if (list < 0 || list >= CLICKAREA_NUM_LISTS) return -1;
    const T_CLICK_AREA* area = CLICKAREA_Find(&ClickAreas[list], x, y);
    return area != nullptr ? area->identifier : -1;
}

std::string FormatSignificant(double value, int digits, const char* unit)
{
    int decimals = 0;
    if (value != 0.0 && std::isfinite(value)) {
        // 7040.1 with six digits gets 6 - 1 - 3 = 2 decimals, "7040.10 Hz". Large values would
        // need a negative count, so they keep all their integer digits.
        decimals = digits - 1 - static_cast<int>(std::floor(std::log10(std::fabs(value))));
        if (decimals < 0) decimals = 0;
    } else {
        // Zero has no logarithm, so it is treated as having one integer digit.
        decimals = digits - 1;
    }
    char text[80];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
    return text;
}

std::string FreqListEntryText(int32_t id)
{
    const T_FREQ_LIST_ENTRY* e = FREQLIST_FindById(id);
    if (e == nullptr) return {};
    std::string text = "Frequency    : " + FormatSignificant(e->frequency, 6, "Hz");
    const struct {
        const char* label;
        const char* value;
    } fields[] = {
        {"\r\nCallsign     : ", e->callSign},  {"\r\nActivity     : ", e->activity},
        {"\r\nLocator      : ", e->locator},   {"\r\nITU / country: ", e->country},
        {"\r\nStation Name : ", e->stationName}, {"\r\nLanguage     : ", e->language},
        {"\r\nTarget       : ", e->target},    {"\r\nRemarks/City : ", e->remarks},
    };
    for (const auto& f : fields) {
        if (f.value[0] != '\0') text += std::string(f.label) + f.value;
    }
    // Long entries are cut at this many bytes.
    if (text.size() > kMaxEntryText) text.resize(kMaxEntryText);
    return text;
}

bool ShowFreqListEntry(int32_t id)
{
    const std::string text = FreqListEntryText(id);
    if (text.empty()) return false;
    // Without an installed window nothing appears, yet the result is true because the entry
    // exists.
    if (StationInfoWindow) StationInfoWindow("Info from frequency database", UConfig.FrequencyListFile, text);
    return true;
}

void DragTerminalMarker(int section, double freq)
{
    if (DraggedTerminalMarker < 0) return;
    // The displayed frequency is converted to baseband first, which is what the terminal's
    // receiver is given.
    const double f = CLI_ToBasebandFreq(0, section, freq, CLI_FREQ_AUTO);
    DIGIMODE_SetRxFrequency(DraggedTerminalMarker, static_cast<float>(f));
}

bool Img_SpectrumPlotDblClick(T_MainWindow& /*form*/, int32_t x, int32_t y)
{
    const int32_t terminal = DisplayLabelAt(CLICKAREA_GRAPH_DIGIMODES, x, y);
    if (terminal < 0) return false;
    ShowTerminalForm(terminal, 3);  // shown and focused, also when it exists already
    return true;
}
