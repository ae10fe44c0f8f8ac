// Waterfall lines, bitmaps and scrolling.
#include "display/waterfall_painter.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "config/user_config.h"
#include "display/display_hooks.h"
#include "display/palettes.h"
#include "display/spectrum_colours.h"
#include "display/spectrum_frequencies.h"
#include "display/waterfall_annotations.h"
#include "script/spectrum_functions.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/colour_conversion.h"
#include "util/large_image.h"

T_MainFormDisplay MainFormDisplay;
int32_t SpecDispBitmapDepth = 32;

namespace {

constexpr int32_t kMaxLinePixel = 4095;
// Pixels of the gap after a section that are painted with it.
constexpr int32_t kGapPixels = 3;
constexpr uint8_t kGuardByte = 0xAB;

int ValidDisplay(int display)
{
    return (display >= 0 && display < CFG_NUM_DISPLAYS) ? display : 0;
}

// A line buffer of the tracked allocator with a guard byte behind its last entry.
class LineBuffer {
public:
    explicit LineBuffer(int32_t entries)
        : entries_(entries),
          bytes_(static_cast<uint8_t*>(
              UTL_NamedMalloc("RGBpixel", entries * static_cast<int32_t>(sizeof(T_RGBpixel)) + 1)))
    {
        if (bytes_ != nullptr) bytes_[entries * sizeof(T_RGBpixel)] = kGuardByte;
    }
    ~LineBuffer()
    {
        if (bytes_ == nullptr) return;
        if (bytes_[entries_ * sizeof(T_RGBpixel)] != kGuardByte) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Waterfall: line buffer overrun !");
            DEBUG_BreakHook();
        }
        UTL_free(bytes_);
    }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
    T_RGBpixel* pixels() { return reinterpret_cast<T_RGBpixel*>(bytes_); }

private:
    int32_t entries_;
    uint8_t* bytes_;
};

void WritePixel(uchar* line, int depth, int32_t x, const T_RGBpixel& p)
{
    switch (depth) {
        case 8: line[x] = p.index; break;
        case 15: {
            const uint16_t w = static_cast<uint16_t>((p.blue >> 3) + ((p.green << 2) & 0x3E0) +
                                                     ((p.red << 7) & 0x7C00));
            std::memcpy(line + 2 * x, &w, 2);
            break;
        }
        case 16: {
            const uint16_t w = static_cast<uint16_t>((p.blue >> 3) + ((p.green << 3) & 0x7E0) +
                                                     ((p.red >> 3) << 11));
            std::memcpy(line + 2 * x, &w, 2);
            break;
        }
        case 24:
            line[3 * x] = p.blue;
            line[3 * x + 1] = p.green;
            line[3 * x + 2] = p.red;
            break;
        default: {
            // Format_RGB32 wants the fourth byte at 0xFF.
            const uint32_t v = 0xFF000000u | (static_cast<uint32_t>(p.red) << 16) |
                               (static_cast<uint32_t>(p.green) << 8) | p.blue;
            std::memcpy(line + 4 * x, &v, 4);
            break;
        }
    }
}

void PutPixel(QImage* bitmap, int depth, int32_t x, int32_t y, const T_RGBpixel& p)
{
    if (depth == 0) {
        bitmap->setPixelColor(x, y, QColor(p.red, p.green, p.blue));
    } else {
        WritePixel(bitmap->scanLine(y), depth, x, p);
    }
}

// Writes `count` buffer entries of a section (the first `size` along the section with its
// mirror rule, the rest into the gap after it) into line n.
void WriteSection(QImage* bitmap, int depth, const T_DisplayConfig& d, int32_t lw, int32_t n,
                  int32_t start, int32_t size, const T_RGBpixel* pixels, int32_t count)
{
    const int32_t width = bitmap->width(), height = bitmap->height();
    const bool mirror = d.SpectrumMirror != 0;
    auto positionOf = [&](int32_t i) -> int32_t {
        if (i >= size) return start + i;  // the gap
        return mirror ? start + size - 1 - i : start + i;
    };
    if (d.SpectrumOrient == 0) {
        const int32_t y = n * lw;
        if (y < 0 || y > height - 1) return;
        const int32_t xMax = std::min(width - 1, kMaxLinePixel);
        for (int32_t row = y; row < y + lw && row <= height - 1; ++row) {
            if (depth == 0) {
                for (int32_t i = 0; i < count; ++i) {
                    const int32_t x = positionOf(i);
                    if (x >= 0 && x <= xMax) PutPixel(bitmap, depth, x, row, pixels[i]);
                }
                continue;
            }
            uchar* line = bitmap->scanLine(row);
            for (int32_t i = 0; i < count; ++i) {
                const int32_t x = positionOf(i);
                if (x >= 0 && x <= xMax) WritePixel(line, depth, x, pixels[i]);
            }
        }
    } else {
        const int32_t x = std::min(width - 1, kMaxLinePixel) - n * lw - lw + 1;
        if (x < 0) return;
        for (int32_t i = 0; i < count; ++i) {
            // Lower frequencies at the bottom of the section, or at its top when mirrored.
            const int32_t row = i >= size ? start + i : (mirror ? start + i : start + size - 1 - i);
            if (row < 0 || row > height - 1) continue;
            for (int32_t c = x; c < x + lw && c < width; ++c) PutPixel(bitmap, depth, c, row, pixels[i]);
        }
    }
}

T_RGBpixel PixelOfColour(int32_t colour, uint8_t index)
{
    const uint32_t c = static_cast<uint32_t>(colour);
    return T_RGBpixel{static_cast<uint8_t>((c >> 16) & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                      static_cast<uint8_t>(c & 0xFF), index};
}

}  // namespace

int SPECDISP_BitmapDepth(const QImage* bitmap)
{
    if (bitmap == nullptr) return 0;
    switch (bitmap->format()) {
        case QImage::Format_Indexed8: return 8;
        case QImage::Format_RGB555: return 15;
        case QImage::Format_RGB16: return 16;
        case QImage::Format_BGR888: return 24;
        case QImage::Format_RGB32: return 32;
        default: return 0;
    }
}

QImage::Format SPECDISP_FormatOfDepth(int depth)
{
    switch (depth) {
        case 8: return QImage::Format_Indexed8;
        case 15:
        case 16: return QImage::Format_RGB555;
        case 24: return QImage::Format_BGR888;
        default: return QImage::Format_RGB32;
    }
}

double SPECDISP_GetAutoLevelOffset(const T_DisplayConfig* record, int section,
                                   const T_SPECTRUM* spectrum)
{
    if (record == nullptr || section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) return 0.0;
    const T_DisplayChannelConfig& s = record->Section[section];
    if (s.VisualAGCMode == 0) return 0.0;
    const double noise =
        CLI_GetNoiseLevel(0, spectrum, CLI_FreqToBin(spectrum, s.FreqMin, CLI_FREQ_AUTO),
                          CLI_FreqToBin(spectrum, s.FreqMax, CLI_FREQ_AUTO));
    double& offset = WaterfallAgcOffsets[section];
    if (noise >= 1e299) return offset >= SPECDISP_AGC_NOT_SET ? 0.0 : offset;
    const double raw = s.VisualAGCRef - noise;
    if (offset >= SPECDISP_AGC_NOT_SET) {
        offset = raw;
    } else if (s.VisualAGCMode == 1) {
        offset = 0.02 * raw + 0.98 * offset;
    } else if (s.VisualAGCMode == 2) {
        offset = 0.1 * raw + 0.9 * offset;
    } else {
        offset = raw;
    }
    return offset;
}

int32_t SPECDISP_AmplBarLevelToPixel(const T_SPECDISP_LAYOUT* layout, double level)
{
    if (layout == nullptr) return 0;
    const int32_t size = layout->SectionSize[CFG_DISPLAY_SECTION_AMPLITUDE_BAR];
    const double c = size / 2;
    const double range = UConfig.Display[0].AmplitudeBarRange;
    const double scaled = range <= 0.01 ? level : level * 100.0 / range;
    const double pixel = std::clamp(c + scaled * c, 0.0, static_cast<double>(std::max(0, size - 1)));
    return static_cast<int32_t>(pixel);
}

int32_t SPECDISP_GetAmplBarPixelColour(const T_SPECTRUM* spectrum,
                                       const T_SPECDISP_LAYOUT* layout, int32_t pixel)
{
    uint32_t colour = static_cast<uint32_t>(UConfig.Display[0].AmplBarBgColor) & 0xFFFFFF;
    if (spectrum == nullptr || layout == nullptr) return static_cast<int32_t>(colour);
    const int32_t lo1 = SPECDISP_AmplBarLevelToPixel(layout, spectrum->fltInputMin1);
    const int32_t hi1 = SPECDISP_AmplBarLevelToPixel(layout, spectrum->fltInputMax1);
    const int32_t lo2 = SPECDISP_AmplBarLevelToPixel(layout, spectrum->fltInputMin2);
    const int32_t hi2 = SPECDISP_AmplBarLevelToPixel(layout, spectrum->fltInputMax2);
    if (pixel >= std::min(lo1, hi1) && pixel <= std::max(lo1, hi1)) colour = (colour & ~0x00FF00u) | 0x00FF00u;
    if (pixel >= std::min(lo2, hi2) && pixel <= std::max(lo2, hi2)) colour = (colour & ~0x0000FFu) | 0x0000FFu;
    return static_cast<int32_t>(colour);
}

void SPECDISP_DrawWaterfallLine(int display, T_DisplayConfig* record, QImage* bitmap, int32_t n,
                                T_SPECTRUM* const* spectra, int count,
                                const T_SPECTRUM* correlogram)
{
    if (bitmap == nullptr || bitmap->isNull() || record == nullptr) return;
    display = ValidDisplay(display);
    record->WaterLineWidth = std::clamp(record->WaterLineWidth, 1, 2);
    const int32_t lw = record->WaterLineWidth;
    const int depth = SPECDISP_BitmapDepth(bitmap);
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(display, bitmap->width(), bitmap->height(), 0, &layout);
    const T_SPECTRUM* first = (spectra != nullptr && count > 0) ? spectra[0] : nullptr;
    int lastPresent = -1;
    for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        if (layout.SectionSize[s] > 0) lastPresent = s;
    }
    for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        const int32_t size = layout.SectionSize[s];
        if (size <= 4) continue;
        const T_SPECTRUM* spectrum = s == CFG_DISPLAY_SECTION_CORRELOGRAM ? correlogram
                                     : s == CFG_DISPLAY_SECTION_AMPLITUDE_BAR ? first
                                     : (s < count && spectra[s] != nullptr) ? spectra[s]
                                                                             : first;
        // The gap after a section (but the last) is painted with it, so the buffer holds the
        // section, the gap and one spare entry.
        const int32_t painted = size + (s != lastPresent ? kGapPixels : 0);
        LineBuffer buffer(size + kGapPixels + 1);
        T_RGBpixel* pixels = buffer.pixels();
        if (pixels == nullptr) return;
        if (s < CFG_DISPLAY_SECTION_AMPLITUDE_BAR && spectrum != nullptr) {
            const double offset = SPECDISP_GetAutoLevelOffset(record, s, spectrum);
            const T_SPECTRUM* second = (s == 0 && count > 1) ? spectra[1] : nullptr;
            SPECDISP_SpectrumToPixelColours(display, spectrum, second, record, offset, s, pixels,
                                            size);
        } else if (s == CFG_DISPLAY_SECTION_AMPLITUDE_BAR) {
            for (int32_t i = 0; i < size; ++i) {
                pixels[i] = PixelOfColour(SPECDISP_GetAmplBarPixelColour(spectrum, &layout, i), 255);
            }
        } else {
            for (int32_t i = 0; i < size; ++i) pixels[i] = T_RGBpixel{255, 255, 255, 255};
        }
        for (int32_t i = size; i < painted; ++i) pixels[i] = PixelOfColour(record->WaterBadColor, 255);
        WriteSection(bitmap, depth, *record, lw, n, layout.SectionStart[s], size, pixels, painted);
    }
    if (SPECDISP_HasAmplitudeBar(record) && record->AmplBarShowChannelsFromWatchWindow != 0 &&
        first != nullptr) {
        const int bar = CFG_DISPLAY_SECTION_AMPLITUDE_BAR;
        SPECDISP_DrawWatchChannels(record, bitmap, n, layout.SectionStart[bar], 0,
                                   layout.SectionSize[bar], first->dblUnixTime);
    }
}

int SPECDISP_CreateDisplayBitmap(QImage* bitmap, int depth, int32_t width, int32_t height,
                                 int flags)
{
    if (bitmap == nullptr || width < 1 || height < 1) return 0;
    const QImage::Format format = SPECDISP_FormatOfDepth(depth);
    if (bitmap->isNull() || bitmap->format() != format || bitmap->width() != width ||
        bitmap->height() != height) {
        *bitmap = UTL_MakeLargeImage(width, height, format);
        if (bitmap->isNull()) return 0;
    }
    if (format == QImage::Format_Indexed8) {
        const T_LogPalette* palette = SPECDISP_GetPalette(0, 0);
        QList<QRgb> table;
        for (const T_PaletteEntry& e : palette->palPalEntry) table.append(qRgb(e.peRed, e.peGreen, e.peBlue));
        bitmap->setColorTable(table);
    }
    SpecDispBitmapDepth = depth;
    if ((flags & SPECDISP_BITMAP_FILL_BAD_COLOUR) != 0) {
        if (format == QImage::Format_Indexed8) {
            bitmap->fill(0);
        } else {
            bitmap->fill(QColor(UTL_ColorRefToQRgb(UConfig.Display[0].WaterBadColor)));
        }
    }
    return 1;
}

void SPECDISP_ScrollWaterfall(T_MainFormDisplay* mainForm, int32_t n)
{
    if (mainForm == nullptr) return;
    const T_DisplayConfig& d = UConfig.Display[0];
    const int32_t lw = std::clamp(d.WaterLineWidth, 1, 2);
    const int current = mainForm->CurrentWaterfallBitmap == 1 ? 1 : 0;
    QImage* source = mainForm->WaterfallBitmaps[current];
    QImage* target = mainForm->WaterfallBitmaps[1 - current];
    if (source == nullptr || target == nullptr) source = target = mainForm->WaterfallImage;
    if (source == nullptr || source->isNull() || target->isNull() ||
        source->format() != target->format() || source->size() != target->size()) {
        return;
    }
    const int32_t width = source->width(), height = source->height();
    const int32_t shift = n * lw;
    int32_t strips = 1, stripSize = 0;
    SPECDISP_CalcWaterfallStrips(&d, width, height, &strips, &stripSize);
    const int bytesPerPixel = source->depth() / 8;
    if (d.SpectrumOrient == 0) {
        const int32_t columns = strips > 1 ? std::min(stripSize, width) : width;
        if (shift > 0 && shift < height) {
            for (int32_t y = height - 1; y >= shift; --y) {
                std::memmove(target->scanLine(y), source->constScanLine(y - shift),
                             static_cast<size_t>(columns) * bytesPerPixel);
            }
        }
    } else {
        const int32_t rows = strips > 1 ? std::min(stripSize, height) : height;
        if (shift > 0 && shift < width) {
            for (int32_t y = 0; y < rows; ++y) {
                std::memmove(target->scanLine(y), source->constScanLine(y) + shift * bytesPerPixel,
                             static_cast<size_t>(width - shift) * bytesPerPixel);
            }
        }
    }
    T_MARKER_RANGE& range = mainForm->MarkerRange;
    if (range.Active != 0 && range.Kind == SPECDISP_MARKER_TIME_FREQ && range.FrameShown != 0) {
        SPECDISP_TimeFreqToWaterfallXY(0, range.Section, 0, range.Time1, range.Freq1,
                                       &range.FrameX, &range.FrameY);
        SPECDISP_ShowMarkerFrame(mainForm, &range, 0);
    } else {
        DisplayUpdateRequests[SPECDISP_REQ_MARKER_FRAME] = 1;
    }
}

void SPECDISP_CopyWaterfallBitmap(T_MainFormDisplay* mainForm, int source)
{
    if (mainForm == nullptr) return;
    source = source == 1 ? 1 : 0;
    QImage* from = mainForm->WaterfallBitmaps[source];
    QImage* to = mainForm->WaterfallBitmaps[1 - source];
    if (from == nullptr || to == nullptr || from == to) return;
    // Into the target's own pixels when it has the shape already: a fresh copy of a tall
    // waterfall costs an allocation and its page faults on every update.
    if (!to->isNull() && to->size() == from->size() && to->format() == from->format() &&
        to->bytesPerLine() == from->bytesPerLine()) {
        std::memcpy(to->bits(), from->constBits(), static_cast<size_t>(from->sizeInBytes()));
    } else {
        *to = from->copy();
    }
}

void SPECDISP_EraseWaterfallRest(int display, const T_DisplayConfig* record,
                                 const T_WATERFALL_STATE* /*state*/, QImage* bitmap, int32_t n)
{
    if (record == nullptr || bitmap == nullptr || bitmap->isNull()) return;
    (void)display;
    const int32_t lw = std::clamp(record->WaterLineWidth, 1, 2);
    const int32_t width = bitmap->width(), height = bitmap->height();
    QRect rect;
    if (record->SpectrumOrient == 0) {
        rect = QRect(QPoint(0, n * lw), QPoint(width - 2, height - 2));
    } else {
        rect = QRect(QPoint(0, 0), QPoint(width - 2 - n * lw, height - 2));
    }
    if (rect.width() <= 0 || rect.height() <= 0) return;
    QPainter painter(bitmap);
    painter.fillRect(rect, QColor(UTL_ColorRefToQRgb(record->WaterBadColor)));
}
