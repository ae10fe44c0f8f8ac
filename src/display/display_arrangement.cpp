// The arrangement of graph, scale and waterfall inside the display panel, and the range limits.
#include "display/display_arrangement.h"

#include <algorithm>
#include <cstdio>

#include <QImage>

#include "config/analyser_settings.h"
#include "config/config_store.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "display/display_hooks.h"
#include "analysis/analyser_queries.h"
#include "display/display_layout.h"
#include "display/frequency_scale.h"
#include "display/main_form_display.h"
#include "display/palettes.h"
#include "display/spectrum_frequencies.h"
#include "display/waterfall_painter.h"
#include "display/waterfall_state.h"
#include "media/analysis_input_record.h"
#include "platform/instance_info.h"
#include "util/colour_conversion.h"
#include "util/large_image.h"

// Divides the display panel among graph, scale and waterfall, resizes their images to match, and
// holds frequency and amplitude ranges within limits. SPECDISP_ArrangeDisplay takes the panel size
// and the settings, has the rectangles worked out, then adapts the images and the waterfall's line
// count. Setting a frequency range stores it in the configuration, limits it and rearranges the
// panel when the scale's thickness has changed. Redraws and refreshes are mostly left as flags in
// DisplayUpdateRequests and ConfigChangeFlags. The pixel queries near the end read the same
// configuration and the scale image.
int32_t DisplayImageWidth[CFG_NUM_DISPLAYS] = {1024, 800};
int32_t DisplayImageHeight[CFG_NUM_DISPLAYS] = {600, 400};

namespace {

constexpr int32_t kMinPanel = 16;
constexpr int kRequestAmplitudeRange = 13;
constexpr int kRequestRearrange = 18;

// Without a main window the range keeps its start: the end is the start.
double OnePixelPerBinEnd(int section, double start)
{
    return InstanceInfo.MainWindow != nullptr ? SPECDISP_OnePixelPerBinEndFreq(section, start) : start;
}

void FillImage(QImage* image, int32_t width, int32_t height, int32_t colour)
{
    if (image == nullptr) return;
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (image->width() != width || image->height() != height) {
        *image = QImage(width, height, QImage::Format_RGB32);
    }
    image->fill(QColor(UTL_ColorRefToQRgb(static_cast<uint32_t>(colour))));
}

}  // namespace

// Parts lie one behind the other with a one-pixel margin, a and b being the panel's width and
// height. Lower bounds keep sizes usable in a tiny panel, where parts may then reach past its
// edge. Returns 0 when a pointer is null, leaving the output untouched.
int SPECDISP_CalcDisplayArrangement(const T_DisplayConfig* record, int32_t a, int32_t b,
                                    int32_t scaleSize, T_DISPLAY_ARRANGEMENT* out)
{
    if (record == nullptr || out == nullptr) return 0;
    T_DISPLAY_ARRANGEMENT& r = *out;
    r = {};
    const int32_t style = record->SpectrumStyleNPos;
    r.ScaleVisible = true;
    r.GraphVisible = style == CFG_STYLE_GRAPH_LEFT || style == CFG_STYLE_GRAPH_RIGHT || style == CFG_STYLE_GRAPH_ONLY;
    r.WaterfallVisible = style != CFG_STYLE_GRAPH_ONLY;
    if (style == CFG_STYLE_3D && (record->TDDisplayOptions & CFG_3D_HIDE_MAIN_FREQ_SCALE) != 0) {
        r.ScaleVisible = false;
    }
    r.Orientation = record->SpectrumOrient;
    // The extent along which the parts are stacked: the width with a vertical scale, else the
    // height.
    const int32_t across = r.Orientation == 1 ? a : b;
    // Leaves 20 pixels for the other parts where there is room, but the lower bound wins: across
    // 30 gives 20, not 10.
    r.GraphSize = std::max(20, std::min(record->SpecGraphArea, across - 20));
    r.ScaleThickness = r.ScaleVisible ? std::clamp(scaleSize, 20, 200) : 0;
    const int32_t f = r.ScaleThickness;
    const int32_t g = r.GraphSize;
    if (r.Orientation == 1) {
        r.GraphTop = r.ScaleTop = r.WaterfallTop = 1;
        r.GraphHeight = r.ScaleHeight = r.WaterfallHeight = std::max(8, b - 2);
        r.ScaleWidth = f;
        switch (style) {
        case CFG_STYLE_GRAPH_LEFT:
            r.GraphLeft = 1;
            r.GraphWidth = g;
            r.ScaleLeft = g + 1;
            // With a = 500, g = 100 and f = 30 the graph fills 1 to 100, the scale starts at 101
            // and the waterfall at 131, 368 wide, which leaves the last column free.
            r.WaterfallLeft = g + f + 1;
            r.WaterfallWidth = std::max(8, a - (g + f + 1) - 1);
            break;
        case CFG_STYLE_GRAPH_RIGHT:
            r.WaterfallLeft = 1;
            r.WaterfallWidth = std::max(8, a - g - f - 2);
            r.ScaleLeft = r.WaterfallWidth + 1;
            r.GraphLeft = r.WaterfallWidth + f + 1;
            r.GraphWidth = g;
            break;
        case CFG_STYLE_GRAPH_ONLY:
            r.WaterfallLeft = 0;
            // The waterfall is not shown in this style, yet keeps two columns so that its image
            // has a size.
            r.WaterfallWidth = 2;
            r.ScaleLeft = 1;
            r.GraphLeft = f + 1;
            r.GraphWidth = std::max(0, a - f - 2);
            break;
        default:
            r.WaterfallLeft = 1;
            r.WaterfallWidth = std::max(8, a - f - 2);
            r.ScaleLeft = r.WaterfallWidth + 1;
            r.GraphLeft = a - 2;
            r.GraphWidth = 2;
            break;
        }
    } else {
        r.GraphLeft = r.ScaleLeft = r.WaterfallLeft = 1;
        r.GraphWidth = r.ScaleWidth = r.WaterfallWidth = std::max(8, a - 2);
        r.ScaleHeight = f;
        switch (style) {
        case CFG_STYLE_GRAPH_LEFT:
        case CFG_STYLE_GRAPH_RIGHT:
            r.GraphTop = 1;
            r.GraphHeight = g;
            r.ScaleTop = g + 1;
            r.WaterfallTop = g + f + 1;
            r.WaterfallHeight = std::max(8, b - g - f - 2);
            break;
        case CFG_STYLE_GRAPH_ONLY: {
            // The graph takes what the scale leaves, at least one row: b = 300 and f = 30 give
            // 269, with the scale from 270 to 299.
            const int32_t h = b - f < 2 ? 1 : b - f - 1;
            r.GraphTop = 1;
            r.GraphHeight = h;
            r.ScaleTop = h + 1;
            r.WaterfallTop = b - 2;
            r.WaterfallHeight = 2;
            break;
        }
        default:
            r.GraphTop = 0;
            r.GraphHeight = 2;
            r.ScaleTop = 1;
            r.WaterfallTop = f + 1;
            r.WaterfallHeight = b - f < 3 ? 1 : b - f - 2;
            break;
        }
    }
    return 1;
}

void SPECDISP_ArrangeDisplay(int request)
{
    T_MainFormDisplay& m = MainFormDisplay;
    // A panel this small is not arranged; a pending rearrange request stays set for a later call.
    if (m.PanelWidth < kMinPanel || m.PanelHeight < kMinPanel) return;
    const T_DisplayConfig& d = UConfig.Display[0];
    m.FreqScaleSize = SPECDISP_GetFreqScaleSize(&m);
    T_DISPLAY_ARRANGEMENT& r = m.Arrangement;
    SPECDISP_CalcDisplayArrangement(&d, m.PanelWidth, m.PanelHeight, m.FreqScaleSize, &r);
    m.Arranged = 1;
    DisplayImageWidth[0] = r.WaterfallWidth;
    DisplayImageHeight[0] = r.WaterfallHeight;
    FillImage(m.SpectrumPlotImage, r.GraphWidth, r.GraphHeight, d.SpectrumBgColor);
    FillImage(m.FreqScaleImage, r.ScaleVisible ? r.ScaleWidth : 1, r.ScaleVisible ? r.ScaleHeight : 1,
              d.FreqscaleFgColor);
    if (m.WaterfallImage != nullptr) {
        // A new size loses the old lines and starts in the bad colour; with the size unchanged
        // they stay unless the request asks for that fill.
        if (m.WaterfallImage->width() != r.WaterfallWidth || m.WaterfallImage->height() != r.WaterfallHeight) {
            *m.WaterfallImage = UTL_MakeLargeImage(std::max(r.WaterfallWidth, 1), std::max(r.WaterfallHeight, 1),
                                                   QImage::Format_RGB32);
            m.WaterfallImage->fill(QColor(UTL_ColorRefToQRgb(static_cast<uint32_t>(d.WaterBadColor))));
        } else if ((request & SPECDISP_BITMAP_FILL_BAD_COLOUR) != 0) {
            m.WaterfallImage->fill(QColor(UTL_ColorRefToQRgb(static_cast<uint32_t>(d.WaterBadColor))));
        }
        for (QImage* bitmap : m.WaterfallBitmaps) {
            if (bitmap == nullptr) continue;
            SPECDISP_CreateDisplayBitmap(bitmap, SPECDISP_BitmapDepth(m.WaterfallImage), r.WaterfallWidth,
                                         r.WaterfallHeight, request);
        }
        WaterfallStates[0].Lines = SPECDISP_GetWaterfallCapacity(m.WaterfallImage, 0);
        SPECDISP_ShareWaterfallsWithAnalysers();
    }
    DisplayUpdateRequests[kRequestRearrange] = 0;
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    SPECDISP_PlaceDisplayImages();
}

bool SPECDISP_LimitFrequencyRanges()
{
    bool changed = false;
    T_DisplayConfig& d = UConfig.Display[0];
    const double rate = CFG_GetDecimatedInputSampleRate();
    for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        // A section not shown keeps its stored range: its record may hold other values (the
        // correlator's lags live in the third channel's section) until it is shown.
        if (!SPECDISP_IsSectionVisible(0, s)) continue;
        // Sections beyond the analyser channels use the FFT settings of channel 0.
        const int channel = s < CFG_NUM_ANALYSER_CHANNELS ? s : 0;
        const double bw = CFG_GetFftBinWidth(rate, UConfig.Analyser[0].Channel, channel);
        double lo = 0.0, hi = 0.0;
        SPECDISP_GetFrequencyLimits(0, s, &lo, &hi, 1);
        // A logarithmic scale has no place for 0 Hz, so the lowest frequency is one bin width;
        // section 4 is exempt.
        if (d.LogFreqScale != 0 && s != 4 && lo < bw) lo = bw;
        T_DisplayChannelConfig& c = d.Section[s];
        const double oldMin = c.FreqMin, oldMax = c.FreqMax;
        if (c.FreqMin < lo) c.FreqMin = lo;
        if (c.FreqMax > hi) c.FreqMax = hi;
        // A range wholly outside the limits ends up reversed: with limits 0 to 24000, 30000 to
        // 40000 becomes 30000 to 24000 and is then replaced by the whole possible range, or with
        // one pixel per bin gets a new end counted from its start.
        if (c.FreqMin >= c.FreqMax) {
            if (c.OnePixelPerBin != 0) {
                c.FreqMax = OnePixelPerBinEnd(s, c.FreqMin);
            } else {
                c.FreqMin = lo;
                c.FreqMax = hi;
            }
        }
        if (c.FreqMin != oldMin || c.FreqMax != oldMax) {
            ConfigChangeFlags |= CFG_CHANGE_DIALOG_FFT_INFO;
            changed = true;
        }
    }
    return changed;
}

// Where low exceeds high the result is high, a case std::clamp does not define.
void SPECDISP_ClampDouble(double* value, double low, double high)
{
    if (value == nullptr) return;
    if (*value < low) *value = low;
    if (*value > high) *value = high;
}

void SPECDISP_SetAmplitudeRange(int section, double min, double max)
{
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) section = 0;
    T_DisplayConfig& d = UConfig.Display[0];
    // Without individual contrast the first two sections share the range stored in section 0.
    if ((section == 0 || section == 1) && d.ChnIndividualContrast == 0) section = 0;
    if (min > max) std::swap(min, max);
    const int channel = section < CFG_NUM_ANALYSER_CHANNELS ? section : 0;
    double lo = -200.0, hi = 200.0;
    switch (UConfig.Analyser[0].Channel[channel].PhysicalUnit) {
    case 1: lo = -2.0; hi = 2.0; break;
    case 2: lo = 0.0; hi = 110.0; break;
    case 3: lo = -1000.0; hi = 1000.0; break;
    case 4: lo = 0.0; hi = 10000.0; break;
    default: break;
    }
    SPECDISP_ClampDouble(&min, lo, hi);
    SPECDISP_ClampDouble(&max, lo, hi);
    // Both ends may land on one limit: with the default limits 300 to 400 becomes 200 to 200. The
    // full range replaces it, so the span is not zero.
    if (min == max) {
        min = lo;
        max = hi;
    }
    T_DisplayChannelConfig& c = d.Section[section];
    if (c.AmplMin != min || c.AmplMax != max) {
        c.AmplMin = min;
        c.AmplMax = max;
        SPECDISP_RequestWaterfallRestart(0);
        DisplayUpdateRequests[kRequestAmplitudeRange] = 1;
    }
}

int SPECDISP_GetFftParamSetOfChannel(int channel)
{
    return channel == 1 ? 1 : 0;
}

const char* SPECDISP_GetTerminalName(int n)
{
    // One buffer serves each call, so a caller must use or copy the text before the next one.
    // Counting starts at 0: n = 0 gives Terminal 1.
    static char text[32];
    std::snprintf(text, sizeof text, "Terminal %d", n + 1);
    return text;
}

// Order matters here: the range is corrected, stored, limited with the other sections, and after
// that the scale's size is taken and the redraws are requested. Without SPECDISP_RANGE_LIMIT the
// first correction is skipped, but SPECDISP_LimitFrequencyRanges still holds visible sections to
// their limits.
void SPECDISP_SetFrequencyRange(T_MainFormDisplay* mainForm, int section, double fmin, double fmax, int options,
                                int request)
{
    T_MainFormDisplay& m = mainForm != nullptr ? *mainForm : MainFormDisplay;
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) section = 0;
    const int channel = CLI_ClampAnalyserChannel(section);
    const double rate = SPECDISP_IsAnalysingFile() ? AudioFileParams.FileSampleRate : CFG_GetDecimatedInputSampleRate();
    const double bw = CFG_GetFftBinWidth(rate, UConfig.Analyser[0].Channel, channel);
    if (fmin > fmax) std::swap(fmin, fmax);
    T_DisplayChannelConfig& c = UConfig.Display[0].Section[section];
    if ((options & SPECDISP_RANGE_LIMIT) != 0) {
        double lo = 0.0, hi = 0.0;
        SPECDISP_GetFrequencyLimits(0, section, &lo, &hi, 1);
        if (section != CFG_DISPLAY_SECTION_CORRELOGRAM) {
            // Fewer than ten bins show nothing but the window's shape.
            if (fmax - fmin < 10.0 * bw) {
                const double centre = 0.5 * (fmin + fmax);
                fmin = centre - 5.0 * bw;
                fmax = centre + 5.0 * bw;
            }
        }
        if (hi > lo) {
            // A range pushed past one end (a pan of the scale) keeps its span where the possible
            // range allows; one wider than that becomes the possible range.
            const double span = std::min(fmax - fmin, hi - lo);
            // With limits 0 to 24000, a pan to -500 to 2500 becomes 0 to 3000 and keeps its span
            // of 3000.
            if (fmin < lo) {
                fmin = lo;
                fmax = std::max(fmax, lo + span);
            }
            if (fmax > hi) {
                fmax = hi;
                fmin = std::min(fmin, hi - span);
            }
        }
        SPECDISP_ClampDouble(&fmin, lo, hi);
        SPECDISP_ClampDouble(&fmax, lo, hi);
        if (section != CFG_DISPLAY_SECTION_CORRELOGRAM && c.OnePixelPerBin != 0) {
            // The end follows from the start, so this waits until the start is final; a requested
            // end is dropped.
            fmax = OnePixelPerBinEnd(section, fmin);
        }
    }
    // The range a section has already (as when a click selects it) refreshes the scale and the
    // fields but leaves the waterfall as it is.
    const bool changed = c.FreqMin != fmin || c.FreqMax != fmax;
    c.FreqMin = fmin;
    c.FreqMax = fmax;
    m.CurrentSection = section;
    if (SPECDISP_Hooks.SelectSection != nullptr) SPECDISP_Hooks.SelectSection(section);
    SPECDISP_LimitFrequencyRanges();
    // The thickness may depend on the range just stored; a new one moves the neighbouring parts,
    // so the panel is arranged anew before the scale is updated.
    const int32_t scaleSize = SPECDISP_GetFreqScaleSize(&m);
    if (scaleSize != m.FreqScaleSize) {
        m.FreqScaleSize = scaleSize;
        DisplayUpdateRequests[kRequestRearrange] |= 1;
        SPECDISP_ArrangeDisplay(DisplayUpdateRequests[kRequestRearrange]);
    }
    DisplayUpdateRequests[SPECDISP_REQ_SPECTRUM_GRAPH] = 1;
    SPECDISP_UpdateFrequencyScale(&m, request);
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_CONTROLS] = 1;
    ConfigChangeFlags |= CFG_CHANGE_USER_CONFIG | CFG_CHANGE_DIALOG_FFT_INFO;
    SPECDISP_UpdateFreqScaleControls();
    if (changed && (UConfig.Display[0].DrawingOptions & CFG_DRAW_NO_REDRAW_ON_CHANGE) == 0) {
        SPECDISP_RequestWaterfallRestart(0);
    }
}

// Searches the sections for the one under the point. In a gap or outside them the result is 0 Hz;
// outside, the section is 0 as well. Both out pointers may be null.
double SPECDISP_FreqScalePixelToFreq(int32_t x, int32_t y, int* section, int* inGap)
{
    int hitSection = 0;
    int gap = 0;
    double f = 0.0;
    const QImage* image = MainFormDisplay.FreqScaleImage;
    T_SPECDISP_LAYOUT layout{};
    if (image != nullptr) SPECDISP_CalcLayout(0, image->width(), image->height(), 0, &layout);
    const bool vertical = layout.Orientation == 1;
    const bool mirror = UConfig.Display[0].SpectrumMirror != 0;
    const int32_t c = vertical ? y : x;
    for (int s = 0; image != nullptr && s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        const int32_t start = layout.SectionStart[s];
        const int32_t size = layout.SectionSize[s];
        const int32_t end = start + size;
        // Up to four pixels past a section count as the gap behind it: start 0 and size 300 give
        // 301 to 304. The loop stops here, so the gap goes to the section before it.
        if (start < end && c > end && c <= end + 4) {
            hitSection = s;
            gap = 1;
            break;
        }
        if (c < start || c > end || size <= 1) continue;
        // Pixels count from the left, or from the bottom of a vertical scale; mirroring swaps the
        // ends. With start 0 and end 300, y = 290 gives 10, mirrored 290.
        int32_t pixel = vertical ? (mirror ? y - start : end - y) : (mirror ? end - x : x - start);
        pixel = std::min(pixel, 4095);
        T_SPECDISP_FREQ_AXIS axis{};
        SPECDISP_InitFreqAxis(0, s, 0, size, 0.0, 0.0, &axis);
        f = SPECDISP_FreqAxisPixelToFreq(&axis, pixel, nullptr);
        hitSection = s;
        break;
    }
    if (section != nullptr) *section = hitSection;
    if (inGap != nullptr) *inGap = gap;
    return f;
}

double SPECDISP_FreqScalePixelToDisplayFreq(int32_t x, int32_t y, int* section, int* inGap)
{
    int s = 0;
    // Asks for the section through a local variable, as the offset needs it even when the caller
    // passes null. Without a hit the result is the offset of section 0.
    const double f = SPECDISP_FreqScalePixelToFreq(x, y, &s, inGap);
    if (section != nullptr) *section = s;
    return f + CLI_GetFreqOffset(0, s);
}

int SPECDISP_SetWaterfallPalettes()
{
    if (SpecDispBitmapDepth != 8) return SpecDispBitmapDepth;  // true colours need no palette
    const auto apply = [](QImage* bitmap, int slot) {
        // The colour table belongs to indexed images; other formats are left alone.
        if (bitmap == nullptr || bitmap->format() != QImage::Format_Indexed8) return;
        const T_LogPalette* palette = SPECDISP_GetPalette(0, slot);
        QList<QRgb> table;
        for (const T_PaletteEntry& e : palette->palPalEntry) table.append(qRgb(e.peRed, e.peGreen, e.peBlue));
        bitmap->setColorTable(table);
    };
    apply(MainFormDisplay.WaterfallBitmaps[0], 0);
    apply(MainFormDisplay.WaterfallBitmaps[1], 1);
    apply(MainFormDisplay.WaterfallImage, 0);
    return SpecDispBitmapDepth;
}
