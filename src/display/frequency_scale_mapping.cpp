// Pixels of the main frequency scale to frequencies, and the interactive range setter.
#include "display/frequency_scale_mapping.h"

#include <QImage>

#include <algorithm>
#include <utility>

#include "config/analyser_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "display/spectrum_frequencies.h"

namespace {

void ImageSize(const T_MainFormDisplay* mainForm, int32_t* width, int32_t* height)
{
    const QImage* image = mainForm != nullptr ? mainForm->FreqScaleImage : nullptr;
    *width = image != nullptr ? image->width() : 0;
    *height = image != nullptr ? image->height() : 0;
}

}  // namespace

void SPECDISP_FreqScaleSectionPixels(const T_MainFormDisplay* mainForm, int section, int32_t* start,
                                     int32_t* size)
{
    int32_t w, h;
    ImageSize(mainForm, &w, &h);
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(0, w, h, 0, &layout);
    const bool valid = section >= 0 && section < CFG_NUM_DISPLAY_SECTIONS;
    if (start != nullptr) *start = valid ? layout.SectionStart[section] : 0;
    if (size != nullptr) *size = valid ? layout.SectionSize[section] : 0;
}

double SPECDISP_FreqScalePixelToFreq(const T_MainFormDisplay* mainForm, int32_t x, int32_t y, int* section,
                                     int* inGap)
{
    int32_t w, h;
    ImageSize(mainForm, &w, &h);
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(0, w, h, 0, &layout);
    const T_DisplayConfig& d = UConfig.Display[0];
    const int32_t along = d.SpectrumOrient == 0 ? x : y;
    int found = -1;
    int gap = 0;
    double f = 0.0;
    for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        const int32_t start = layout.SectionStart[s], size = layout.SectionSize[s];
        if (size <= 0) continue;
        if (along >= start && along < start + size) {
            found = s;
            // As the scale's painter places frequencies: mirrored from the far end, and on a
            // rotated scale upwards from the bottom.
            int32_t p = along - start;
            if (d.SpectrumOrient != 0) p = size - p;
            if (d.SpectrumMirror != 0) p = size - p;
            T_SPECDISP_FREQ_AXIS axis;
            SPECDISP_InitFreqAxis(0, s, 0, size, 0.0, 0.0, &axis);
            f = SPECDISP_FreqAxisPixelToFreq(&axis, p, nullptr);
            break;
        }
        if (along >= start + size && along < start + size + 4) {
            found = s;
            gap = 1;
            break;
        }
    }
    if (section != nullptr) *section = found;
    if (inGap != nullptr) *inGap = gap;
    return f;
}

double SPECDISP_FreqScalePixelToDisplayFreq(const T_MainFormDisplay* mainForm, int32_t x, int32_t y, int* section)
{
    int s = -1, gap = 0;
    const double f = SPECDISP_FreqScalePixelToFreq(mainForm, x, y, &s, &gap);
    if (section != nullptr) *section = s;
    if (s < 0 || gap != 0) return 0.0;
    return f + CLI_GetFreqOffset(0, s);
}

void SPECDISP_SetFrequencyRange(T_MainFormDisplay* /*mainForm*/, int section, double low, double high, int flags)
{
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) return;
    if (low > high) std::swap(low, high);
    const int channel = section < CFG_NUM_ANALYSER_CHANNELS ? section : 0;
    const double bin =
        section == CFG_DISPLAY_SECTION_CORRELOGRAM
            ? 0.0
            : CFG_GetFftBinWidth(CFG_GetDecimatedInputSampleRate(), UConfig.Analyser[0].Channel, channel);
    if (high - low < 10.0 * bin) {
        const double centre = (low + high) / 2.0;
        low = centre - 5.0 * bin;
        high = centre + 5.0 * bin;
    }
    if ((flags & SPECDISP_RANGE_LIMIT) != 0) {
        double lo = 0.0, hi = 0.0;
        SPECDISP_GetFrequencyLimits(0, section, &lo, &hi, 1);
        if (hi > lo) {
            // A range pushed past one end keeps its span where the possible range allows.
            const double span = std::min(high - low, hi - lo);
            if (low < lo) {
                low = lo;
                high = std::max(high, lo + span);
            }
            if (high > hi) {
                high = hi;
                low = std::min(low, hi - span);
            }
        }
    }
    T_DisplayChannelConfig& c = UConfig.Display[0].Section[section];
    if (c.FreqMin == low && c.FreqMax == high) {
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_CONTROLS] = 1;
        return;
    }
    c.FreqMin = low;
    c.FreqMax = high;
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    DisplayUpdateRequests[SPECDISP_REQ_SPECTRUM_GRAPH] = 1;
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_CONTROLS] = 1;
    DisplayUpdateRequests[SPECDISP_REQ_RESTART_WATERFALL] = 1;
}
