// The palette editor's picture and edits.
#include "display/palette_editing.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

// Paints a palette as three curves over a colour strip, turns mouse positions back into entry and
// value, and writes entries singly or along a line. The results of PALEDIT_EntryAt and
// PALEDIT_ValueAt lie within the ranges PALEDIT_SetEntry accepts, and a true result from a setter
// tells the caller that the drawn picture is out of date. The only state kept here is this
// installed function; while it is null, PALEDIT_EditPalette returns false.
T_PaletteEditorEntry g_editor = nullptr;

uint8_t* Component(T_PaletteEntry& e, int which)
{
    return which == 0 ? &e.peRed : (which == 1 ? &e.peGreen : &e.peBlue);
}

bool Chosen(T_PaletteEditChannels channels, int which)
{
    return which == 0 ? channels.Red : (which == 1 ? channels.Green : channels.Blue);
}

}  // namespace

void PALEDIT_InitGreyRamp(T_LogPalette* palette)
{
    palette->palVersion = GRAF_PALETTE_VERSION;
    palette->palNumEntries = GRAF_PALETTE_ENTRIES;
    for (int i = 0; i < GRAF_PALETTE_ENTRIES; ++i) {
        const auto v = static_cast<uint8_t>(i);
        palette->palPalEntry[i] = {v, v, v, 0};
    }
}

void PALEDIT_DrawEntries(QImage* image, const T_LogPalette& palette, int i1, int i2)
{
    if (image == nullptr || image->isNull()) return;
    i1 = std::clamp(i1, 0, 255);
    i2 = std::clamp(i2, 0, 255);
    if (i2 < i1) return;
    const int height = image->height();
    // At the standard height of 275 the baseline is row 255, so value 255 reaches row 0 and row y
    // means value 255 - y, as PALEDIT_ValueAt assumes.
    const int baseline = height - (height < 25 ? 5 : 20);
    const int x0 = 3 * i1;
    const int width = std::min({3 * (i2 - i1 + 1), PALEDIT_IMAGE_WIDTH - x0, image->width() - x0});
    if (width <= 0) return;
    QPainter painter(image);
    // Clears just the columns of i1..i2, so a partial redraw leaves the neighbouring entries'
    // picture intact.
    painter.fillRect(x0, 0, width, height, Qt::black);
    static const QColor kCurveColours[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    for (int i = i1; i <= i2; ++i) {
        T_PaletteEntry e = palette.palPalEntry[i];
        const QColor colour(e.peRed, e.peGreen, e.peBlue);
        for (int which = 0; which < 3; ++which) {
            const int x = 3 * i + which;
            if (x - x0 >= width) break;
            const int top = std::max(0, baseline - *Component(e, which));
            if (baseline >= 0 && baseline < height) {
                painter.setPen(kCurveColours[which]);
                painter.drawLine(x, baseline, x, top);
            }
            // Painted after the curve line, so the strip covers the baseline row and a component
            // of 0 shows no curve pixel.
            if (baseline < height) painter.fillRect(x, std::max(baseline, 0), 1, height - std::max(baseline, 0), colour);
        }
    }
}

int PALEDIT_EntryAt(int x)
{
    return std::clamp(x / 3, 0, 255);
}

int PALEDIT_ValueAt(int y)
{
    return std::clamp(255 - y, 0, 255);
}

bool PALEDIT_SetEntry(T_LogPalette* palette, T_PaletteEditChannels channels, int index, int value)
{
    if (index < 0 || index > 255 || value < 0 || value > 255) return false;
    bool changed = false;
    for (int which = 0; which < 3; ++which) {
        if (!Chosen(channels, which)) continue;
        uint8_t* c = Component(palette->palPalEntry[index], which);
        if (*c != value) {
            *c = static_cast<uint8_t>(value);
            changed = true;
        }
    }
    return changed;
}

bool PALEDIT_DrawLine(T_LogPalette* palette, T_PaletteEditChannels channels, int i1, int a, int i2, int b)
{
    if (i2 < i1) {
        std::swap(i1, i2);
        std::swap(a, b);
    }
    bool changed = false;
    for (int i = i1; i <= i2; ++i) {
        // From (10, 0) to (13, 10) the values are 0, 3, 6, 10; a single-entry line takes a and
        // avoids dividing by zero.
        const int value = i1 == i2 ? a : a + (b - a) * (i - i1) / (i2 - i1);
        // The call stands before the || so that it still runs once changed is true. Entries or
        // values out of range are skipped and do not end the line.
        changed = PALEDIT_SetEntry(palette, channels, i, value) || changed;
    }
    return changed;
}

void PALEDIT_SetEditorEntry(T_PaletteEditorEntry entry)
{
    g_editor = entry;
}

bool PALEDIT_EditPalette(T_LogPalette* palette)
{
    return g_editor != nullptr && g_editor(palette);
}
