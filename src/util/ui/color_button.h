// A push button whose face and caption colours can be set, so that a button can show a state by
// its colour (macro buttons, pause and step buttons, detector buttons, ...). Colours are the
// records' 0x00BBGGRR values; -1 stands for the system's button face and button text.
#pragma once

#include <QPushButton>

#include <cstdint>

class TColorButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(int BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(int ForeColor READ ForeColor WRITE SetForeColor)
    Q_PROPERTY(int HoverColor READ HoverColor WRITE SetHoverColor)

public:
    static constexpr int32_t kSystemColour = -1;

    explicit TColorButton(QWidget* parent = nullptr);
    explicit TColorButton(const QString& caption, QWidget* parent = nullptr);

    int32_t BackColor() const { return backColor_; }
    int32_t ForeColor() const { return foreColor_; }
    int32_t HoverColor() const { return hoverColor_; }
    // Each repaints only when the colour differs from the current one.
    void SetBackColor(int32_t color);
    void SetForeColor(int32_t color);
    // Kept with the button, not used when drawing.
    void SetHoverColor(int32_t color);

    // How many paint events the button has drawn (lets a caller see that nothing was redrawn).
    int PaintCount() const { return paintCount_; }

    // A record colour as a QColor; kSystemColour gives the palette's colour of the role.
    static QColor ToQColor(int32_t color, const QColor& systemColour);
    // The caption colour itself, or black or white when it hardly contrasts with the face.
    static QColor ReadableCaption(const QColor& caption, const QColor& face);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetColour(int32_t* member, int32_t color);

    int32_t backColor_ = kSystemColour;
    int32_t foreColor_ = kSystemColour;
    int32_t hoverColor_ = kSystemColour;
    int paintCount_ = 0;
};
