/*
 * Draws a level bar with a threshold mark and passes the height of a mouse press to a callback. A
 * press does not change the stored threshold itself; a new one takes effect here only through
 * SetLevels, which repaints when a value differs.
 */
#include "digimodes/ui/terminal_squelch_panel.h"

#include <QMouseEvent>
#include <QPainter>

#include "digimodes/terminal_logic.h"

TTermSquelchPanel::TTermSquelchPanel(QWidget* parent, std::function<void(int y)> onMouseDown)
    : QWidget(parent), onMouseDown_(std::move(onMouseDown))
{
    setObjectName("Pnl_Squelch");
    setFixedWidth(16);
    setMinimumHeight(60);
}

void TTermSquelchPanel::SetLevels(int level, int threshold)
{
    if (level == level_ && threshold == threshold_) return;
    level_ = level;
    threshold_ = threshold;
    update();
}

void TTermSquelchPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const T_TermSquelchBar bar = TERM_SquelchBar(height(), level_);
    // A level equal to the threshold is already bright: 40 against 40 is green, 39 dark green.
    p.fillRect(3, bar.Top, width() - 6, bar.Height, level_ >= threshold_ ? Qt::green : Qt::darkGreen);
    const int mark = TERM_SquelchMarkTop(height(), threshold_);
    // The mark is three pixels high around its row: 20 covers rows 19 to 21.
    p.fillRect(0, mark - 1, width(), 3, Qt::red);
}

void TTermSquelchPanel::mousePressEvent(QMouseEvent* event)
{
    if (onMouseDown_) onMouseDown_(static_cast<int>(event->position().y()));
    update();
}
