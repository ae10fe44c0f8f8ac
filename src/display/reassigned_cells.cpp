// The waterfall line of a reassigned spectrum and the switch of the reassigned display.
#include "display/reassigned_cells.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/palettes.h"
#include "util/error_history.h"
#include "util/units.h"

namespace {

// The colour rule of one line: amplitude range and palette of the section, unit of the row.
class T_CellColours {
public:
    // The unit that comes with the amplitude range is not kept; powers are converted with the unit
    // of the row's analyser channel.
    T_CellColours(int row, int section, const T_SPECTRUM* spectrum)
        : m_Palette(SPECDISP_GetPalette(0, section)), m_Offset(spectrum->dblScaleOffset)
    {
        int32_t unit = 0;
        SPECDISP_GetAmplitudeRange(0, section, &m_Min, &m_Max, &unit);
        m_Unit = UConfig.Analyser[0].Channel[row].PhysicalUnit;
    }

    // Converts a power to the channel's unit, adds the spectrum's scale offset and spreads the
    // section's range over 0 to 255. With a range of -100 to 0 and no offset, -50 gives 50 x 255 /
    // 100 = 127.5, cut to 127.
    int Index(double power) const
    {
        if (m_Max == m_Min) return 0;
        const double v = UTL_ConvertPowerToUnit(power, m_Unit);
        const double scaled = std::trunc((v + m_Offset - m_Min) * 255.0 / (m_Max - m_Min));
        if (!(scaled > 0.0)) return 0;  // also a NaN
        return scaled > 255.0 ? 255 : static_cast<int>(scaled);
    }

    void Paint(uint8_t* pixel, int index) const
    {
        const T_PaletteEntry& e = m_Palette->palPalEntry[index];
        pixel[0] = e.peBlue;
        pixel[1] = e.peGreen;
        pixel[2] = e.peRed;
        pixel[3] = 0;
    }

private:
    const T_LogPalette* m_Palette;
    double m_Offset;
    double m_Min = 0.0;
    double m_Max = 0.0;
    int32_t m_Unit = 0;
};

// The pixel of a frequency, or -1 when it lies outside the axis or the line.
int32_t PixelOf(const T_SPECDISP_FREQ_AXIS& axis, double frequency, int32_t count)
{
    // Written as a negated test so that a NaN frequency is turned away too.
    if (!(frequency >= axis.FMin && frequency <= axis.FMax)) return -1;
    const int32_t x = SPECDISP_FreqAxisFreqToPixel(&axis, frequency, 0);
    return x >= 0 && x < count ? x : -1;
}

// Each bin is three floats, the first being its power. A pixel takes the strongest bin from the
// previous pixel's bin up to, but not including, its own, so narrow lines survive when several
// bins share a pixel: with bins 10 and 14 for two neighbours, the second shows the strongest of 10
// to 13. When both map to the same bin, that bin is used.
void DrawStrongestBins(const T_SPECDISP_FREQ_AXIS& axis, const float* values, int32_t bins,
                       const T_CellColours& colours, uint8_t* pixels, int32_t count)
{
    int32_t previous = -1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t bin = SPECDISP_FreqAxisPixelToBin(&axis, i);
        uint8_t* pixel = pixels + 4 * static_cast<int64_t>(i);
        if (bin < 0 || bin >= bins) {
            pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
            // The next pixel inside the spectrum then searches from bin 0, whereas -1 makes the
            // line's first pixel start at its own bin.
            previous = 0;
            continue;
        }
        const int32_t from = previous < 0 ? bin : previous;
        double best = values[3 * static_cast<int64_t>(from)];
        const int32_t step = bin > from ? 1 : -1;
        for (int32_t b = from; b != bin; b += step) best = std::max(best, static_cast<double>(values[3 * static_cast<int64_t>(b)]));
        colours.Paint(pixel, colours.Index(best));
        previous = bin;
    }
}

}  // namespace

int RASP_DrawCells(int row, const T_SPECTRUM* spectrum, const T_DisplayConfig* record, int section, uint8_t* pixels,
                   int32_t count)
{
    if (pixels == nullptr || count < 1 || record == nullptr || !IsValidSpectrum(spectrum) ||
        spectrum->iDataType != SPECTRUM_TYPE_REASSIGNED || row < 0 || row >= RASP_NUM_CONTEXTS) {
        DEBUG_BreakHook();
        return 0;
    }
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) section = 0;
    const int32_t bins = std::min(spectrum->iNrOfBins, GetSpectrumMaxBins(spectrum));
    const float* values = SpectrumFloats(spectrum);
    T_SPECDISP_FREQ_AXIS axis;
    SPECDISP_InitFreqAxis(0, section, 0, count - 1, spectrum->dblFreqOffset_Hz, spectrum->dblBinWidth_Hz, &axis);
    const T_CellColours colours(row, section, spectrum);
    // A value of 3 matches neither test below and is drawn as time and frequency.
    const int32_t style = record->ReassignmentFlags & 3;

    if (style == RASP_STYLE_STRONGEST_BIN) {
        DrawStrongestBins(axis, values, bins, colours, pixels, count);
        return 1;
    }
    if (style == RASP_STYLE_FREQUENCY) {
        // The bins next to a strong line point at it too, with ever weaker powers: a pixel keeps
        // the strongest bin that lands on it, or the line would take the colour of its flanks.
        static std::vector<int16_t> shown;
        // Static to reuse its memory from line to line, which relies on the single thread. Index 0
        // is the background, so a bin is painted only above it.
        shown.assign(static_cast<size_t>(count), 0);
        for (int32_t i = 0; i < count; ++i) colours.Paint(pixels + 4 * static_cast<int64_t>(i), 0);
        for (int32_t b = 0; b < bins; ++b) {
            const int32_t x = PixelOf(axis, values[3 * static_cast<int64_t>(b) + 1], count);
            if (x < 0) continue;
            const int index = colours.Index(values[3 * static_cast<int64_t>(b)]);
            if (index <= shown[static_cast<size_t>(x)]) continue;
            shown[static_cast<size_t>(x)] = static_cast<int16_t>(index);
            colours.Paint(pixels + 4 * static_cast<int64_t>(x), index);
        }
        return 1;
    }

    // Time and frequency: energy waits in the cell row of the block part it was reassigned to.
    T_RaspContext* context = &RASP_Contexts[row];
    if (!RASP_IsValidContext(context)) {
        DEBUG_BreakHook();
        return 0;
    }
    const int32_t hop = context->Hop;
    // One row per hop of the FFT block, made odd: 4096 / 1024 = 4 becomes 5, and 5 stays 5.
    const int32_t rows = hop > 0 ? ((spectrum->iFftSize / hop) | 1) : 1;
    if (!RASP_AllocCells(context, rows, count)) {
        DEBUG_BreakHook();
        return 0;
    }
    // Bin width times FFT size is the sample rate, so rowTime is the duration of one hop in
    // seconds.
    const double rate = spectrum->dblBinWidth_Hz * spectrum->iFftSize;
    const double rowTime = hop > 0 && rate > 0.0 ? hop / rate : 0.0;
    for (int32_t i = 0; i < count; ++i) colours.Paint(pixels + 4 * static_cast<int64_t>(i), 0);
    for (int32_t b = 0; b < bins; ++b) {
        const float* v = values + 3 * static_cast<int64_t>(b);
        const int32_t x = PixelOf(axis, v[1], count);
        if (x < 0) continue;
        const double back = rowTime > 0.0 ? std::trunc(v[2] / rowTime) : 0.0;
        // Drops NaN and times beyond the grid, which would index outside RowPointers.
        if (!(back >= 0.0 && back < rows)) continue;
        // With 5 rows, a time 4 rows back lands in row 0 and is shown in this line, while 0 rows
        // back lands in row 4 and appears four lines later.
        const int32_t r = rows - 1 - static_cast<int32_t>(back);
        // Powers add up here, also over several lines, where the frequency style keeps the
        // strongest bin.
        context->RowPointers[r][x] += v[0];
    }
    float* first = context->RowPointers[0];
    for (int32_t x = 0; x < count; ++x) {
        if (first[x] > 0.0f) colours.Paint(pixels + 4 * static_cast<int64_t>(x), colours.Index(first[x]));
    }
    // The row just shown is cleared before it becomes the last one. The cells stay in place and
    // the pointers move up, so each drawn line brings waiting energy one row closer to row 0.
    std::fill(first, first + count, 0.0f);
    for (int32_t r = 0; r + 1 < rows; ++r) context->RowPointers[r] = context->RowPointers[r + 1];
    context->RowPointers[rows - 1] = first;
    return 1;
}

void RASP_SetMode(int32_t value)
{
    UConfig.Analyser[0].Channel[0].NeedPhaseInfo = CFG_OUTPUT_COMPLEX;
    UConfig.Display[0].ReassignmentFlags = value;
}
