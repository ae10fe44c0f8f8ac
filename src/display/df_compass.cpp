// The direction finder's compass image and its mouse handling.
#include "display/df_compass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QRect>

#include "analysis/direction_finder.h"
#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "display/color_direction_finder.h"
#include "dsp/dsp_maths.h"
#include "util/colour_conversion.h"

// Paints a compass pixel by pixel into a scratch image and lets the mouse turn null directions on
// it. A press sets the drag state; the first move after it picks a null from the ring around the
// disc, and further moves store the pointer's azimuth as that null's direction, rebuild the
// pattern and redraw. Drawing and mouse share one centre, (size - 1) / 2 in whole pixels, and
// azimuths run clockwise from north. The last text shown is kept apart from the image.
T_CDF_CompassDrag CDF_CompassDrag = {0, 0, -1};

namespace {

constexpr double kRadiansToTenths = 572.9577951308232;
constexpr QRgb kSilver = 0xFFC0C0C0;
constexpr QRgb kBlack = 0xFF000000;
constexpr uint32_t kNullColours[CDF_NUM_NULLS] = {175, 0x7F00, 0xCF0000};  // 0x00BBGGRR
constexpr double kArrowHalfAngle = 0.06;                                   // radian
constexpr int kTextColumns = 8;

std::string CompassText;

int ActiveNulls()
{
    // Other values count as no null, which keeps the index within the three colours and
    // directions.
    const int k = ColorDFConfig.NullingCardioid;
    return k >= 1 && k <= 3 ? k : 0;
}

QFont CompassFont()
{
    QFont font(QStringLiteral("Arial"), 8);
    font.setStyleHint(QFont::SansSerif);  // where Arial is missing
    return font;
}

std::string DegreesText(double degrees)
{
    char text[16];
    // The value is cut, not rounded: 7.9 gives 007. The remainder turns a 360 that came from
    // rounding to float into 000. The last two bytes are the degree sign in UTF-8, which WriteText
    // decodes.
    std::snprintf(text, sizeof text, "%03d\xC2\xB0", static_cast<int>(degrees) % 360);
    return text;
}

// The disc, the black axes in the ring around it and silver elsewhere.
void DrawDisc(QImage& image, double radius)
{
    const int32_t w = image.width(), h = image.height();
    const int32_t cx = (w - 1) / 2, cy = (h - 1) / 2;
    const T_CDF_ColourScale scale = CDF_PrepareColourScale(&UConfig.Display[0]);
    const double level = UConfig.Display[0].Section[0].AmplMax;
    for (int32_t row = 0; row < h; ++row) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        const int32_t dy = cy - row;
        for (int32_t col = 0; col < w; ++col) {
            const int32_t dx = col - cx;
            const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
            if (d > radius) {
                const bool axis = dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy);
                // The axes reach 1.2 radii, about 0.42 of the shorter side, and so end inside the
                // image.
                line[col] = axis && d <= 1.2 * radius ? kBlack : kSilver;
                continue;
            }
            const int32_t azimuth = 900 - static_cast<int32_t>(DSP_FastAtan2(static_cast<float>(dx), static_cast<float>(dy)) * kRadiansToTenths);
            // Saturation grows from grey at the centre to full at the rim (sin(elevation) =
            // d / R), so the disc shows the direction colours also without extra saturation.
            const int32_t elevation = static_cast<int32_t>(std::asin(std::min(1.0, d / radius)) * kRadiansToTenths);
            line[col] = UTL_ColorRefToQRgb(static_cast<uint32_t>(CDF_ScaledColour(scale, level, azimuth, elevation)));
        }
    }
}

// The nulling pattern in decibels as a polar plot, -40 dB at the centre.
void DrawPattern(QImage& image, double radius)
{
    const int32_t cx = (image.width() - 1) / 2, cy = (image.height() - 1) / 2;
    for (int k = 0; k < CDF_PATTERN_SIZE; ++k) {
        // An entry of zero has no logarithm; -200 dB stands in and is dropped by the next test.
        const double g = ColorDFPattern[k] > 0.0f ? 10.0 * std::log10(ColorDFPattern[k]) : -200.0;
        if (g <= -40.0) continue;
        // The factor 0.025 is 1 / 40: 0 dB lies on the rim, -20 dB at half the radius, and gains
        // above 0 dB are held at the rim.
        const double r = std::min(radius, (g + 40.0) * radius * 0.025);
        if (r <= 1.0) continue;
        const double theta = k * 0.1 * M_PI / 180.0;
        const int x = static_cast<int>(cx + r * std::sin(theta)), y = static_cast<int>(cy - r * std::cos(theta));
        if (image.valid(x, y)) image.setPixel(x, y, kBlack);
    }
}

void DrawLetters(QPainter& painter, int32_t w, int32_t h, double radius)
{
    const int32_t cx = (w - 1) / 2, cy = (h - 1) / 2;
    painter.setFont(CompassFont());
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
    auto letter = [&](int x, int y, const char* text) { painter.drawText(QRect(x, y, 0, 0), flags, QString::fromLatin1(text)); };
    letter(cx + 4, 0, "N");
    letter(cx + 4, h - 1 - 12, "S");
    int32_t p = static_cast<int32_t>(cx - 1.2 * radius);
    int32_t row = cy - 6;
    // With under 12 pixels left of the axis line, W and E move to the rim and below the line. A
    // 101 pixel square has centre 50 and radius 35: 50 - 42 = 8 is too little, so p becomes 15 and
    // W starts at 3.
    if (p < 12) {
        p = static_cast<int32_t>(cx - radius);
        row = cy + 1;
    }
    p = std::max(p, 0);
    letter(w - 1 - p + 3, row, "E");
    p = std::max(p, 14);
    letter(p - 12, row, "W");
}

void DrawNullArrow(QPainter& painter, int32_t w, int32_t h, double radius, double degrees, uint32_t colour)
{
    // The division is in whole numbers, which gives the same centre pixel as in DrawDisc.
    const double cx = (w - 1) / 2, cy = (h - 1) / 2;
    const double a = degrees * M_PI / 180.0;
    auto at = [&](double r, double angle) {
        return QPoint(static_cast<int>(cx + r * std::sin(angle)), static_cast<int>(cy - r * std::cos(angle)));
    };
    const QPolygon triangle({at(radius + 1.0, a), at(radius + 8.0, a - kArrowHalfAngle), at(radius + 8.0, a + kArrowHalfAngle)});
    const QColor c = QColor::fromRgb(UTL_ColorRefToQRgb(colour));
    painter.setPen(c);
    painter.setBrush(c);
    painter.drawPolygon(triangle);
}

void WriteText(QPainter& painter, const std::string& text)
{
    painter.setFont(CompassFont());
    // The opaque background covers what was written there before, which lets a text of spaces
    // blank the read-out.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(QColor::fromRgb(kSilver));
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::fromUtf8(text.c_str()));
}

}  // namespace

void CDF_InitCompass()
{
    CDF_CompassDrag = {0, 0, -1};
    CompassText.clear();
}

void CDF_SetCompassDragging(bool dragging)
{
    // Each press starts a new drag, whether or not the pointer moved during the last one.
    CDF_CompassDrag = {dragging ? 1 : 0, 0, -1};
}

double CDF_CompassRadius(int32_t width, int32_t height)
{
    return 0.35 * std::min(width - 1, height - 1);
}

void CDF_DrawCompass(QImage* target, const QRect* rectangle)
{
    if (target == nullptr || target->isNull()) return;
    const QRect area = rectangle != nullptr ? *rectangle : target->rect();
    const int32_t w = area.width(), h = area.height();
    // A side of one pixel would give radius 0, and DrawDisc would divide 0 by 0 at the centre.
    if (w < 2 || h < 2) return;
    QImage image(w, h, QImage::Format_RGB32);
    const double radius = CDF_CompassRadius(w, h);
    DrawDisc(image, radius);
    const int nulls = ActiveNulls();
    if (nulls > 0) DrawPattern(image, radius);
    {
        QPainter painter(&image);
        DrawLetters(painter, w, h, radius);
        for (int j = 0; j < nulls; ++j) {
            DrawNullArrow(painter, w, h, radius, ColorDFConfig.NullDirection[j], kNullColours[j]);
        }
        const int dragged = CDF_CompassDrag.NullIndex;
        // The number of active nulls may drop during a drag, hence the upper check.
        if (CDF_CompassDrag.Dragging != 0 && dragged >= 0 && dragged < nulls) {
            WriteText(painter, DegreesText(ColorDFConfig.NullDirection[dragged]));
        }
    }
    QPainter painter(target);
    painter.drawImage(area.topLeft(), image);
}

double CDF_MouseAzimuth(int32_t width, int32_t height, int32_t x, int32_t y)
{
    const double dx = x - (width - 1) / 2, dy = (height - 1) / 2 - y;
    // Turns the angle counted from east against the clock into an azimuth from north: straight
    // left gives 90 - 180 = -90, which the wrap below makes 270. The centre itself gives 90.
    double alpha = 90.0 - std::atan2(dy, dx) * 180.0 / M_PI;
    alpha = std::fmod(alpha, 360.0);
    if (alpha < 0.0) alpha += 360.0;
    return alpha;
}

void CDF_CompassMouseMove(QImage* bitmap, int32_t x, int32_t y)
{
    if (bitmap == nullptr || bitmap->isNull()) return;
    const int32_t w = bitmap->width(), h = bitmap->height();
    const double radius = CDF_CompassRadius(w, h);
    const double alpha = CDF_MouseAzimuth(w, h, x, y);
    const double dx = x - (w - 1) / 2, dy = (h - 1) / 2 - y;
    const double d = std::sqrt(dx * dx + dy * dy);
    T_CDF_CompassDrag& drag = CDF_CompassDrag;
    // True on the first move after a press, since CDF_SetCompassDragging clears WasDragging; later
    // moves keep the null chosen here.
    if (drag.Dragging != 0 && drag.WasDragging == 0) {
        // The drag picks the active null nearest to the pointer, from the ring around the disc.
        drag.NullIndex = -1;
        if (d >= radius && d <= radius + 10.0) {
            double nearest = 10.0;
            for (int j = 0; j < ActiveNulls(); ++j) {
                // The shorter way round the circle: 5 against 355 gives 350, then 10, which still
                // picks that null.
                double diff = std::fabs(std::fmod(alpha - ColorDFConfig.NullDirection[j], 360.0));
                if (diff > 180.0) diff = 360.0 - diff;
                // On a tie the later null wins, the one CDF_DrawCompass paints on top.
                if (diff <= nearest) {
                    nearest = diff;
                    drag.NullIndex = j;
                }
            }
        }
    }
    drag.WasDragging = drag.Dragging;
    const bool draggingNull = drag.Dragging != 0 && drag.NullIndex >= 0;
    if (draggingNull) {
        ColorDFConfig.NullDirection[drag.NullIndex] = static_cast<float>(alpha);
        CDF_BuildNullingPattern();
        CDF_DrawCompass(bitmap, nullptr);
    }
    // Away from the disc the read-out is blanked, but a null being dragged keeps it however far
    // the pointer strays.
    CDF_ShowCompassText(bitmap, d < radius + 10.0 || draggingNull ? DegreesText(alpha) : std::string(kTextColumns, ' '));
}

void CDF_ShowCompassText(QImage* bitmap, const std::string& text)
{
    // The text is kept even without a bitmap, so CDF_CompassText can still report it.
    CompassText = text;
    if (bitmap == nullptr || bitmap->isNull()) return;
    QPainter painter(bitmap);
    WriteText(painter, text);
}

const std::string& CDF_CompassText()
{
    return CompassText;
}
