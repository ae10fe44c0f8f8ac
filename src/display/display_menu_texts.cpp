// Texts of the display's popup menus.
#include "display/frequency_list.h"
#include "display/display_menu_texts.h"

#include <cstdio>
#include <string>

#include "config/sample_rates.h"
#include "config/user_config.h"
#include "display/spectrum_frequencies.h"
#include "engine/fft_filter_setup.h"
#include "util/units.h"
#include "util/value_format.h"

namespace {

// The width flag counts characters: n significant digits take n + 1 with the decimal point.
constexpr int32_t kBlankBeforeUnit = UTL_FMT_BLANK_BEFORE_UNIT;

}  // namespace

// The identifier packs filter and mark: 259 is filter 1, mark 3, the centre. The passband is
// fetched before the mark is looked at, so a filter without one gives "filter:?" for every mark.
const char* SPECDISP_GetFilterMenuText(int32_t identifier)
{
    static char text[80];
    const int filter = identifier / 256;
    const int mark = identifier & 255;
    double fl = 0.0, fu = 0.0, f0 = 0.0;
    if (!FFTFILT_GetPassband(filter, &fl, &fu, &f0)) {
        std::snprintf(text, sizeof text, "filter:?");
        return text;
    }
    // The offset is that of display 0, section 0. Marks 0 and 3 are absolute frequencies and get
    // it added; marks 1 and 2 are differences from f0, in which an offset would cancel.
    const double offset = CLI_GetFreqOffset(0, 0);
    const char* name = "";
    double value = 0.0;  // marks above 3 are never registered: an empty name and 0
    switch (mark) {
    case 0: name = "f_zero"; value = f0 + offset; break;
    case 1: name = "f_audio_lo"; value = fl - f0; break;
    case 2: name = "f_audio_hi"; value = fu - f0; break;
    case 3: name = "filter: fc"; value = 0.5 * (fl + fu) + offset; break;
    default: break;
    }
    char number[20];
    UTL_FormatValueWithUnit(number, sizeof number, kBlankBeforeUnit | 7, UNIT_HERTZ, value);
    std::snprintf(text, sizeof text, "%s = %s", name, number);
    return text;
}

// The figures come from the first analyser's configuration. A channel outside 0..3 gets the plain
// text, which also keeps the index within the channel array.
const char* SPECDISP_GetFftSettingsMenuText(int channel)
{
    static char text[120];
    if (channel < 0 || channel > 3) {
        std::snprintf(text, sizeof text, "FFT settings ...");
        return text;
    }
    const T_AnalyserChannelConfig* channels = UConfig.Analyser[0].Channel;
    const double bw = CFG_GetFftBinWidth(CFG_GetDecimatedInputSampleRate(), channels, channel);
    char width[20];
    UTL_FormatValueWithUnit(width, sizeof width, kBlankBeforeUnit | 5, UNIT_HERTZ, bw);
    std::snprintf(text, sizeof text, "FFT settings ...    (currently %d points, %s per bin)",
                  static_cast<int>(channels[channel].NrOfSamples), width);
    return text;
}

// Builds "name: frequency; country; station; remarks" and leaves out the empty parts.
const char* SPECDISP_GetFreqListMenuText(int32_t id)
{
    static char text[300];
    const T_FREQ_LIST_ENTRY* e = FREQLIST_FindById(id);
    if (e == nullptr) {
        std::snprintf(text, sizeof text, "???");
        return text;
    }
    char name[16];
    // The country stands in when there is no call sign. The flag then keeps it from being appended
    // a second time below.
    const bool nameIsCountry = e->callSign[0] == '\0' && e->country[0] != '\0';
    // The precision of 15 matches the 16-byte buffer with its terminator.
    if (e->callSign[0] != '\0') std::snprintf(name, sizeof name, "%.15s", e->callSign);
    else if (nameIsCountry) std::snprintf(name, sizeof name, "%.15s", e->country);
    else std::snprintf(name, sizeof name, "#%d", static_cast<int>(e->id));
    char frequency[11];
    UTL_FormatValueWithUnit(frequency, sizeof frequency, kBlankBeforeUnit | 6, UNIT_HERTZ, e->frequency);
    std::string t = std::string(name) + ": " + frequency;
    if (!nameIsCountry && e->country[0] != '\0') t += std::string("; ") + e->country;
    if (e->stationName[0] != '\0') t += std::string("; ") + e->stationName;
    if (e->remarks[0] != '\0') t += std::string("; ") + e->remarks;
    // Long remarks are cut here to 299 characters.
    std::snprintf(text, sizeof text, "%s", t.c_str());
    return text;
}
