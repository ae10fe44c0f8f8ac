/*
 * Draws characters and pictures into a bitmap and passes it on to a channel's transmit queue one
 * column at a time. The first pending_ columns are the unsent ones, so pending_ is both the unsent
 * count and the place where the next drawing starts. SendColumns takes column 0 each time and
 * scrolls the rest left, which keeps the two in step. The bitmap is null until Resize gives it a
 * width, and nothing can be drawn before that.
 */
#include "digimodes/terminal_hell.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "config/digimode_settings.h"
#include "digimodes/char_rings.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/digimode_records.h"

namespace {

constexpr int kMaxQueueSlots = 32;

bool IsBlank(QRgb pixel)
{
    return (pixel & 0x00FFFFFFu) == (TERM_HELL_BLANK & 0x00FFFFFFu);
}

float Intensity(QRgb pixel)
{
    return static_cast<float>((0.30 * qRed(pixel) + 0.59 * qGreen(pixel) + 0.11 * qBlue(pixel)) / 255.0);
}

}  // namespace

int TERM_HellColumnMessage(const QImage& strip, int x, t_DigM_TxMessage* message)
{
    message->NumPixels = 0;
    if (x < 0 || x >= strip.width()) return 0;
    const int rows = std::min(strip.height(), DIGIM_TX_MESSAGE_PIXELS);
    int n = 0;
    for (int y = 0; y < rows; ++y) {
        // Ends as one past the lowest drawn row: with rows 0 and 5 drawn n is 6, and the blank
        // rows 1..4 are sent too, at blue's intensity of 0.11.
        if (!IsBlank(strip.pixel(x, y))) n = y + 1;
    }
    for (int y = 0; y < n; ++y) message->Pixels[y] = Intensity(strip.pixel(x, y));
    message->NumPixels = n;
    return n;
}

C_TermHellStrip::C_TermHellStrip() : font_("Courier New")
{
    font_.setPixelSize(8);
}

void C_TermHellStrip::Resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::clamp(height, 0, TERM_HELL_MAX_HEIGHT);
    if (width == image_.width() && height == image_.height()) return;
    QImage grown(width, height, QImage::Format_RGB32);
    grown.fill(TERM_HELL_BLANK);
    if (!image_.isNull()) {
        QPainter p(&grown);
        p.drawImage(0, 0, image_);
    }
    image_ = grown;
    // Columns cut off on the right are lost, so the write position must not stay beyond the new
    // edge.
    pending_ = std::min(pending_, width);
}

int C_TermHellStrip::SetHeight(int minimum)
{
    const QFontMetrics metrics(font_);
    int h = metrics.height();
    if (h <= 0) h = std::abs(font_.pixelSize());
    h = std::clamp(std::max(h, minimum), TERM_HELL_MIN_HEIGHT, TERM_HELL_MAX_HEIGHT);
    Resize(image_.width(), h);
    return h;
}

void C_TermHellStrip::FillBlank(int x1, int y1, int x2, int y2)
{
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, image_.width() - 1);
    y2 = std::min(y2, image_.height() - 1);
    for (int y = y1; y <= y2; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = x1; x <= x2; ++x) line[x] = TERM_HELL_BLANK;
    }
}

void C_TermHellStrip::Clear()
{
    image_.fill(TERM_HELL_BLANK);
    inverse_ = false;
    pending_ = 0;
    std::fill(std::begin(history_), std::end(history_), T_TermHellChar{});
    head_ = 0;
    count_ = 0;
}

void C_TermHellStrip::EraseArea(int x1, int y1, int y2, int x2)
{
    FillBlank(x1, y1, x2, y2);
    inverse_ = false;
}

bool C_TermHellStrip::PutChar(int character, int cutTop)
{
    const QChar c(static_cast<char16_t>(character & 0xFF));
    const QFontMetrics metrics(font_);
    const int w = metrics.horizontalAdvance(c);
    const int h = metrics.height();
    // Refuses unless the reserve stays free: in a strip 600 wide with 460 pending, a 5-wide
    // character needs 593 and fits, but with 467 pending it needs 600 and does not.
    if (image_.width() <= pending_ + w + TERM_HELL_RESERVE || image_.height() < h) return false;
    {
        QPainter p(&image_);
        // Painting the whole cell makes its pixels non-blank, so the background is sent along with
        // the glyph.
        p.fillRect(pending_, cutTop, w, h, inverse_ ? Qt::white : Qt::black);
        p.setPen(inverse_ ? Qt::black : Qt::white);
        p.setFont(font_);
        p.drawText(pending_, cutTop + metrics.ascent(), QString(c));
    }
    pending_ += w;
    // head_ moves first and then points at the newest entry; once 80 are held the oldest is
    // overwritten.
    head_ = (head_ + 1) % TERM_HELL_HISTORY;
    count_ = std::min(count_ + 1, TERM_HELL_HISTORY);
    history_[head_] = {w, h, character};
    return true;
}

void C_TermHellStrip::UndoChar()
{
    if (count_ == 0 || head_ < 0 || head_ >= TERM_HELL_HISTORY) return;
    const T_TermHellChar entry = history_[head_];
    head_ = head_ == 0 ? TERM_HELL_HISTORY - 1 : head_ - 1;
    --count_;
    // When some of its columns have already gone out, the entry is dropped but the bitmap stays as
    // it is.
    if (entry.Width > 0 && entry.Height > 0 && image_.height() > 0 && pending_ >= entry.Width) {
        FillBlank(pending_ - entry.Width, 0, pending_ - 1, image_.height() - 1);
        pending_ -= entry.Width;
    }
}

bool C_TermHellStrip::InsertImage(const QImage& picture)
{
    const int room = std::min(image_.width() - pending_, picture.width());
    if (room <= 0) return false;
    // Must come before the painter is made, since Resize replaces image_; the width, and so room,
    // does not change.
    SetHeight(picture.height());
    {
        QPainter p(&image_);
        p.drawImage(QPoint(pending_, 0), picture, QRect(0, 0, room, picture.height()));
    }
    pending_ += room;
    return true;
}

void C_TermHellStrip::ScrollLeft()
{
    const int w = image_.width();
    if (w <= 0) return;
    for (int y = 0; y < image_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        std::memmove(line, line + 1, static_cast<size_t>(w - 1) * sizeof(QRgb));
        line[w - 1] = TERM_HELL_BLANK;
    }
}

int C_TermHellStrip::SendColumns(int channel)
{
    if (channel < 0 || channel >= DIGIM_NUM_CHANNELS) return 0;
    t_DigM_Vars& v = DigiModeVars[channel];
    int free;
    {
        std::lock_guard lock(v.Lock);
        int capacity = v.QueueCapacity;
        if (capacity < 1 || capacity > kMaxQueueSlots) capacity = kMaxQueueSlots;
        free = v.QueueTail - v.QueueHead;
        // Head equal to tail counts as a wholly free queue. With capacity 32, head 5 and tail 3
        // the difference -2 becomes 30 free slots.
        if (free <= 0) free += capacity;
    }
    int sent = 0;
    t_DigM_TxMessage message{};
    while (pending_ > 0 && free > 0) {
        // A blank column is not queued but still scrolls off and uses up one of free. When the
        // queue refuses a column, the break leaves it at column 0 for the next call.
        if (TERM_HellColumnMessage(image_, 0, &message) > 0 && DIGIMODE_PutTxMessage(channel, &message) == 0) break;
        ScrollLeft();
        pending_ = std::max(pending_ - 1, 0);
        --free;
        ++sent;
    }
    PublishPending(channel);
    return sent;
}

void C_TermHellStrip::PublishPending(int channel) const
{
    if (channel < 0 || channel >= DIGIM_NUM_CHANNELS) return;
    // The engine counts these as not yet sent (the channel is not idle while any remain).
    t_DigM_Vars& v = DigiModeVars[channel];
    std::lock_guard lock(v.Lock);
    v.QueueBusyCount = pending_;
}

void C_TermHellStrip::ApplyFontSettings(const t_DigM_Settings& settings)
{
    // One byte more than the field, so the name ends in a null even if it fills the field.
    char name[sizeof settings.HellFontName + 1] = {};
    std::memcpy(name, settings.HellFontName, sizeof settings.HellFontName);
    if (name[0] != '\0') font_.setFamily(QString::fromLatin1(name));
    font_.setBold((settings.HellFontStyle & DIGIM_FONT_BOLD) != 0);
    font_.setItalic((settings.HellFontStyle & DIGIM_FONT_ITALIC) != 0);
    font_.setUnderline((settings.HellFontStyle & DIGIM_FONT_UNDERLINED) != 0);
    // Negative: the character height in pixels; positive: the cell height, which the font's
    // pixel size approximates well enough for a strip that takes its height from the metrics.
    if (settings.HellFontHeight != 0) font_.setPixelSize(std::clamp(std::abs(settings.HellFontHeight), 1, 1024));
}

void C_TermHellStrip::StoreFontSettings(t_DigM_Settings& settings) const
{
    std::snprintf(settings.HellFontName, sizeof settings.HellFontName, "%s", font_.family().toLatin1().constData());
    // Negative marks a character height, as ApplyFontSettings reads it; QFontInfo gives pixels
    // even for a font set in points.
    settings.HellFontHeight = -QFontInfo(font_).pixelSize();
    settings.HellFontStyle = (font_.bold() ? DIGIM_FONT_BOLD : 0) | (font_.italic() ? DIGIM_FONT_ITALIC : 0) |
                             (font_.underline() ? DIGIM_FONT_UNDERLINED : 0);
}
