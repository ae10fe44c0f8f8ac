// The terminal's Hellschreiber transmit strip: characters drawn with any font and pictures
// pasted into a bitmap, which is handed column by column to the Hell modulator through the
// channel's message queue. Drawn columns not yet sent can be taken back character by
// character (a backspace), so the strip keeps a short history of what it drew.
#pragma once

#include <QFont>
#include <QImage>

#include <cstdint>
#include <string>

struct t_DigM_Settings;
struct t_DigM_TxMessage;

constexpr int TERM_HELL_HISTORY = 80;
constexpr int TERM_HELL_MIN_HEIGHT = 8;
constexpr int TERM_HELL_MAX_HEIGHT = 128;
// Free columns a character needs beyond its own width, and the margin below which the strip
// counts as (almost) full for the feed.
constexpr int TERM_HELL_RESERVE = 128;
constexpr int TERM_HELL_ALMOST_FULL = 64;
// Columns and rows never drawn: pure blue, never sent below the last drawn row of a column.
constexpr QRgb TERM_HELL_BLANK = 0xFF0000FFu;

struct T_TermHellChar {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Character = 0;
};

// The intensity column message of column x: rows 0..n-1 down to the lowest pixel that is not
// blank (at most 128 rows). Returns n (0 = nothing drawn in that column).
int TERM_HellColumnMessage(const QImage& strip, int x, t_DigM_TxMessage* message);

class C_TermHellStrip {
  public:
    C_TermHellStrip();

    // Width and height of the bitmap; what it already holds stays, gained area is blank.
    void Resize(int width, int height);
    // The height from the font's cell (at least `minimum`, -1 = none), limited to 8..128.
    int SetHeight(int minimum);
    // All blank, background black, nothing pending, empty history.
    void Clear();
    // Fills the inclusive rectangle with the blank colour.
    void EraseArea(int x1, int y1, int y2, int x2);
    // Draws a character at the first free column; false when it does not fit.
    bool PutChar(int character, int cutTop);
    // Takes back the last drawn character while its columns are still pending.
    void UndoChar();
    // Pastes a picture at the first free column (cut to the room left, the strip raised to its
    // height); false when no column was free.
    bool InsertImage(const QImage& picture);
    // Hands pending columns to the channel's queue while it has free slots, scrolling the
    // strip left by each sent column; publishes the count still pending. Returns the count sent.
    int SendColumns(int channel);
    // Tells the channel how many drawn columns are still to be sent.
    void PublishPending(int channel) const;
    bool IsFullOrAlmostFull() const { return pending_ + TERM_HELL_ALMOST_FULL >= image_.width(); }

    void SetInverse(bool inverse) { inverse_ = inverse; }
    bool Inverse() const { return inverse_; }
    void SetFont(const QFont& font) { font_ = font; }
    const QFont& Font() const { return font_; }
    // The font of the channel's settings: name (when set), style bits, height (when not 0).
    void ApplyFontSettings(const t_DigM_Settings& settings);
    // The font's name, height and style bits into the settings.
    void StoreFontSettings(t_DigM_Settings& settings) const;

    const QImage& Image() const { return image_; }
    int PendingColumns() const { return pending_; }
    int HistoryCount() const { return count_; }

  private:
    void ScrollLeft();
    void FillBlank(int x1, int y1, int x2, int y2);

    QImage image_;
    QFont font_;
    bool inverse_ = false;
    int pending_ = 0;
    T_TermHellChar history_[TERM_HELL_HISTORY] = {};
    int head_ = 0;
    int count_ = 0;
};
