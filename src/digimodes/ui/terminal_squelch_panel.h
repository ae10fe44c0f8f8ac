// The terminal's squelch panel: the detector's signal quality as a bar and the threshold as a
// mark; a click sets the threshold (the form decides whether the click counts).
#pragma once

#include <QWidget>

#include <functional>

class TTermSquelchPanel : public QWidget {
  public:
    TTermSquelchPanel(QWidget* parent, std::function<void(int y)> onMouseDown);
    void SetLevels(int level, int threshold);
    int Level() const { return level_; }
    int Threshold() const { return threshold_; }

  protected:
    void paintEvent(class QPaintEvent* event) override;
    void mousePressEvent(class QMouseEvent* event) override;

  private:
    std::function<void(int)> onMouseDown_;
    int level_ = 0;
    int threshold_ = 0;
};
