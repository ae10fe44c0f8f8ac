// Composition of screen captures and their overlay boxes.
#include "display/screen_capture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "config/freq_marker_settings.h"
#include "config/user_config.h"
#include "analysis/analyser_queries.h"
#include "display/main_form_display.h"
#include "display/palettes.h"
#include "display/df_compass.h"
#include "script/interpreter_context.h"
#include "script/messages.h"
#include "script/string_expressions.h"
#include "util/colour_conversion.h"
#include "util/graphics.h"
#include "util/large_image.h"

namespace {

constexpr int kInfoTextLength = 255;
constexpr int32_t kCompassSize = 80;
constexpr int32_t kLegendWidth = 100;
constexpr int32_t kLegendHeight = 40;
constexpr int32_t kLegendScaleHeight = 24;

bool IsRightCorner(int corner) { return corner == CFG_CAPTURE_RIGHT_TOP || corner == CFG_CAPTURE_RIGHT_BOTTOM; }
bool IsBottomCorner(int corner) { return corner == CFG_CAPTURE_LEFT_BOTTOM || corner == CFG_CAPTURE_RIGHT_BOTTOM; }

// A frame one pixel larger to the right and bottom than the area left..right, top..bottom.
void DrawFrame(QPainter& painter, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(left, top, right - left, bottom - top);
}

void CopyImage(QPainter& painter, const QImage* image, int32_t left, int32_t top)
{
    if (image != nullptr && !image->isNull()) painter.drawImage(left, top, *image);
}

// The glyph picture with its white pixels in the marker's colour and its corner pixel's colour
// transparent.
QImage GlyphFor(const QImage& picture, int32_t colour)
{
    QImage glyph = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = glyph.pixel(0, 0);
    const QRgb marker = UTL_ColorRefToQRgb(static_cast<uint32_t>(colour)) | 0xFF000000u;
    for (int y = 0; y < glyph.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(glyph.scanLine(y));
        for (int x = 0; x < glyph.width(); ++x) {
            if (row[x] == transparent) row[x] = 0;
            else if ((row[x] & 0xFFFFFFu) == 0xFFFFFFu) row[x] = marker;
        }
    }
    return glyph;
}

void DrawMarkerGlyphs(QPainter& painter, const T_MainFormDisplay& m, int32_t scaleLeft, int32_t scaleTop)
{
    if (m.MarkerGlyphImage == nullptr || m.MarkerGlyphImage->isNull()) return;
    const QImage& picture = *m.MarkerGlyphImage;
    for (const auto& row : m.Glyphs) {
        for (const T_MarkerGlyph& g : row) {
            if (g.Visible == 0) continue;
            painter.drawImage(scaleLeft + g.CentreX - picture.width() / 2,
                              scaleTop + g.CentreY - picture.height() / 2, GlyphFor(picture, g.Colour));
        }
    }
}

}  // namespace

int SPECDISP_ComposeCapture(const T_ScreenCaptureConfig* capture, QImage* target)
{
    const T_MainFormDisplay& m = MainFormDisplay;
    if (capture == nullptr || target == nullptr || m.Arranged == 0 || m.PanelWidth < 1 || m.PanelHeight < 1) {
        return 0;
    }
    *target = UTL_MakeLargeImage(m.PanelWidth, m.PanelHeight, QImage::Format_RGB32);
    target->fill(Qt::black);
    const T_DISPLAY_ARRANGEMENT& r = m.Arrangement;
    {
        QPainter painter(target);
        if (r.WaterfallVisible) CopyImage(painter, m.WaterfallImage, r.WaterfallLeft, r.WaterfallTop);
        if (r.ScaleVisible) {
            CopyImage(painter, m.FreqScaleImage, r.ScaleLeft, r.ScaleTop);
            if (UConfig.FreqMarkers.ShowInScreenshot != 0) DrawMarkerGlyphs(painter, m, r.ScaleLeft, r.ScaleTop);
        }
        if (r.GraphVisible) CopyImage(painter, m.SpectrumPlotImage, r.GraphLeft, r.GraphTop);
    }
    SPECDISP_DrawCaptureOverlays(0, capture, target);
    return 1;
}

void SPECDISP_PlaceOverlay(int corner, int32_t W, int32_t H, int32_t w, int32_t h, int32_t* x, int32_t* y)
{
    int32_t px = IsRightCorner(corner) ? W - w - 4 : 4;
    int32_t py = IsBottomCorner(corner) ? H - h - 4 : 4;
    if (H < h + py) py = H - h;
    if (x != nullptr) *x = std::max(px, 4);
    if (y != nullptr) *y = std::max(py, 4);
}

void SPECDISP_DrawCaptureOverlays(int legendSection, const T_ScreenCaptureConfig* capture, QImage* bitmap)
{
    if (capture == nullptr || bitmap == nullptr || bitmap->isNull()) return;
    const int32_t W = bitmap->width(), H = bitmap->height();
    const int corner = capture->InfoPos;
    const bool vertical = capture->InfoStk == CFG_CAPTURE_STACK_VERTICAL;
    const bool down = vertical && !IsBottomCorner(corner);
    const bool up = vertical && IsBottomCorner(corner);
    const bool right = !vertical && !IsRightCorner(corner);
    const bool left = !vertical && IsRightCorner(corner);
    int32_t x = 0, y = 0;
    SPECDISP_PlaceOverlay(corner, W, H, 0, 0, &x, &y);
    if (capture->InfoOvl != CFG_CAPTURE_INFO_OFF) {
        T_CaptureBox box{x, y, x, y};
        SPECDISP_DrawInfoTextBox(capture, bitmap, &box);
        if (down) y = box.bottom + 4;
        if (up) y = box.top - 4;
        if (right) x = box.right + 4;
        if (left) x = box.left - 4;
    } else {
        if (down) y += 4;
        if (up) y -= 4;
        if (right) x += 4;
        if (left) x -= 4;
    }
    if ((capture->Options & CFG_CAPTURE_DF_CIRCLE) != 0) {
        if (left) x -= kCompassSize;
        if (up) y -= kCompassSize;
        if (vertical && IsRightCorner(corner)) x = W - 1 - (kCompassSize + 4);
        if (!vertical && IsBottomCorner(corner)) y = H - 1 - (kCompassSize + 4);
        SPECDISP_DrawCompassBox(bitmap, kCompassSize, x, y);
        if (right) x += kCompassSize + 4;
        if (down) y += kCompassSize + 4;
        if (left) x -= 4;
        if (up) y -= 4;
    }
    if ((capture->Options & CFG_CAPTURE_COLOR_LEGEND) != 0) {
        if (left) x -= kLegendWidth;
        if (up) y -= kLegendHeight;
        if (vertical && IsRightCorner(corner)) x = W - 1 - (kLegendWidth + 4);
        if (!vertical && IsBottomCorner(corner)) y = H - 1 - (kLegendHeight + 4);
        SPECDISP_DrawLegendBox(legendSection, bitmap, x, y);
    }
}

void SPECDISP_DrawInfoTextBox(const T_ScreenCaptureConfig* capture, QImage* bitmap, T_CaptureBox* box)
{
    if (capture == nullptr || bitmap == nullptr || bitmap->isNull()) return;
    // An empty line keeps its row only in front of a used one: it spaces two entries apart.
    auto used = [capture](int i) { return i < CFG_NUM_CAPTURE_INFO_LINES && capture->InfoDef[i][0] != '\0'; };
    std::vector<QString> lines;
    for (int i = 0; i < CFG_NUM_CAPTURE_INFO_LINES; ++i) {
        if (!used(i) && !used(i + 1)) continue;
        T_CLI_Context* context = CLI_GetContext(CLI_KIND_BITMAP_TEXT, capture->InfoDef[i]);
        char text[kInfoTextLength + 1] = "";
        const int result = CLI_EvalListToText(context, text, kInfoTextLength);
        if (result < 0) std::snprintf(text, sizeof text, "%s", CLI_ErrorCodeToString(context, result));
        CLI_ReleaseContext(context);
        lines.push_back(QString::fromUtf8(text));
    }
    const QFont font = GRAF_MakeFont("Courier New", 8, 0);
    const QFontMetrics metrics(font);
    int32_t widest = 0;
    int32_t total = 0;
    for (const QString& line : lines) {
        widest = std::max<int32_t>(widest, metrics.horizontalAdvance(line));
        total += metrics.height();
    }
    const int32_t W = bitmap->width(), H = bitmap->height();
    int32_t x = 0, y = 0;
    SPECDISP_PlaceOverlay(capture->InfoPos, W, H, widest, total, &x, &y);
    const T_CaptureBox area{x - 2, y - 2, x + widest + 2, y + total + 2};
    QPainter painter(bitmap);
    if (capture->InfoOvl == CFG_CAPTURE_INFO_BOX) {
        painter.fillRect(area.left, area.top, area.right - area.left, area.bottom - area.top, Qt::white);
        DrawFrame(painter, area.left, area.top, area.right, area.bottom);
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    int32_t lineTop = y;
    for (const QString& line : lines) {
        painter.drawText(x, lineTop + metrics.ascent(), line);
        lineTop += metrics.height();
    }
    if (box != nullptr) *box = area;
}

int32_t SPECDISP_DrawCompassBox(QImage* bitmap, int32_t size, int32_t x, int32_t y)
{
    if (bitmap == nullptr || bitmap->isNull()) return x;
    const int32_t W = bitmap->width(), H = bitmap->height();
    int32_t top = y, bottom = y + size;
    if (bottom >= H) {
        bottom = H - 1;
        top = std::max(0, bottom - size);
    }
    const int32_t right = std::min(x + size, W - 10);
    if (right - x <= 40) return x;
    const QRect box(x, top, right - x + 1, bottom - top + 1);
    CDF_DrawCompass(bitmap, &box);
    QPainter painter(bitmap);
    DrawFrame(painter, x, top, right, bottom);
    return right;
}

int32_t SPECDISP_DrawLegendBox(int section, QImage* bitmap, int32_t x, int32_t y)
{
    if (bitmap == nullptr || bitmap->isNull()) return x;
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) section = 0;
    const int32_t W = bitmap->width();
    const int32_t right = std::min(x + kLegendWidth, W - 10);
    if (right - x <= 20) return x;
    const int32_t bottom = y + kLegendHeight;
    const T_DisplayConfig& d = UConfig.Display[0];
    const T_DisplayChannelConfig& s = d.Section[section];
    const int phaseMode = SPECDISP_GetPhaseMode(0, section < 4 ? section : 0);
    const QRect strip(x, y, right - x, kLegendHeight - kLegendScaleHeight);
    SPECDISP_DrawPaletteStrip(0, section, SPECDISP_GetPalette(0, SPECDISP_GetPaletteIndex(0, section)), phaseMode,
                              d.DrawingOptions, s.ColorPalBrightness, s.ColorPalContrast, s.ColorPalSaturation,
                              bitmap, &strip);
    const QRect scale(x, bottom - kLegendScaleHeight, right - x, kLegendScaleHeight);
    SPECDISP_DrawColourScale(0, section, phaseMode, bitmap, &scale);
    QPainter painter(bitmap);
    DrawFrame(painter, x, y, right, bottom);
    return right;
}
