// The colour button: draws its own frame, face and caption.
#include "util/ui/color_button.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

TColorButton::TColorButton(QWidget* parent) : QPushButton(parent) {}

TColorButton::TColorButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

// The lowest byte is red, so 0x000080FF gives red 255, green 128 and blue 0. The test for -1 must
// come first, because its bytes would otherwise decode as white.
QColor TColorButton::ToQColor(int32_t color, const QColor& systemColour)
{
    if (color == kSystemColour) return systemColour;
    const auto c = static_cast<uint32_t>(color);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

namespace {

// Relative luminance as the WCAG contrast rule defines it.
double Luminance(const QColor& c)
{
    // Turns an 8-bit channel into linear light, 0 to 1. Channel values up to 10 fall in the
    // straight part near black (10 / 255 is about 0.0392), larger ones on the power curve.
    const auto linear = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// Ratio of the lighter to the darker luminance, whatever the order of the arguments: 1 for equal
// colours, 1.05 / 0.05 = 21 for black and white. The added 0.05 also keeps the divisor above zero.
double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

QColor TColorButton::ReadableCaption(const QColor& caption, const QColor& face)
{
    // A face chosen as a colour sample may be as dark (or light) as the caption: then the
    // caption is black or white, whichever reads better on it.
    constexpr double kLeastContrast = 2.0;
    // A black caption on pure blue stays: the luminance of blue is 0.0722, and 0.1222 / 0.05 gives
    // about 2.4. Black on black gives 1 and becomes white. Black and white read equally well at a
    // face luminance near 0.18; lighter faces get black.
    if (Contrast(caption, face) >= kLeastContrast) return caption;
    return Contrast(Qt::black, face) >= Contrast(Qt::white, face) ? QColor(Qt::black) : QColor(Qt::white);
}

// Shared by the three setters, which pass the address of their own field. update() only queues a
// paint event, so several changes in a row can end in one redraw.
void TColorButton::SetColour(int32_t* member, int32_t color)
{
    if (*member == color) return;
    *member = color;
    update();
}

void TColorButton::SetBackColor(int32_t color) { SetColour(&backColor_, color); }
void TColorButton::SetForeColor(int32_t color) { SetColour(&foreColor_, color); }
void TColorButton::SetHoverColor(int32_t color) { SetColour(&hoverColor_, color); }

void TColorButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) update();
}

void TColorButton::paintEvent(QPaintEvent* /*event*/)
{
    ++paintCount_;
    QPainter painter(this);
    const QPalette& pal = palette();
    QRect rect = this->rect();
    const bool pressed = isDown();
    const bool focused = hasFocus();
    const bool disabled = !isEnabled();
    // Keeps the full button area, because rect shrinks with every frame drawn below while the
    // focus rectangle is measured from the outer edge.
    const QRect item = rect;

    if (focused || isDefault()) {
        painter.setPen(pal.color(QPalette::WindowText));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the
        // -1: for an 80 x 24 button this passes 79 x 23 and covers 80 x 24.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        rect.adjust(1, 1, -1, -1);
    }
    if (pressed) {
        painter.setPen(pal.color(QPalette::Dark));
        painter.setBrush(pal.color(QPalette::Button));
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        rect.adjust(1, 1, -1, -1);
        // Moves face and caption one pixel right and down, so that the button looks pushed in. An
        // 80 x 24 button without focus gets a face of 78 x 22 at (2, 2).
        rect.translate(1, 1);
    } else {
        // The platform's push-button frame; the face lies inside its two-pixel border.
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = rect;
        option.state |= QStyle::State_Raised;
        if (disabled) option.state &= ~QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
        rect.adjust(2, 2, -2, -2);
    }
    const QColor face = ToQColor(backColor_, pal.color(QPalette::Button));
    painter.fillRect(rect, face);

    if (disabled) {
        // Greyed: the caption etched in the light colour under the disabled text colour.
        painter.setPen(pal.color(QPalette::Light));
        // The light copy, one pixel off, must be drawn before the grey text, which would otherwise
        // be covered by it. A disabled button does not use foreColor_.
        painter.drawText(rect.translated(1, 1), Qt::AlignCenter | Qt::TextSingleLine, text());
        painter.setPen(pal.color(QPalette::Disabled, QPalette::ButtonText));
    } else {
        painter.setPen(ReadableCaption(ToQColor(foreColor_, pal.color(QPalette::ButtonText)), face));
    }
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text());

    if (focused && isDefault()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = item.adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
