// The watch window "XQ Watch List and Plotter": the watch list's grid with the results of its
// expressions, and the plotter's image with the time scroll bar, "present" and "past", the
// cursor field with its menu, and run/stop. The list, the plot steps and the drawing are the
// core's (instruments/watch_list.h, plotter_display.h); this window shows them and passes on
// what the user does.
#pragma once

#include <QMainWindow>
#include <QWidget>

#include "util/bitmap_canvas.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QTableWidget;

class TWatchForm;

// The plot image: shows the plot bitmap and hands mouse and size events to the window.
class TPlotImage : public QWidget {
    Q_OBJECT

  public:
    TPlotImage(TWatchForm* form, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    TWatchForm* form_;
};

class TWatchForm : public QMainWindow {
    Q_OBJECT

  public:
    explicit TWatchForm(QWidget* parent = nullptr);
    ~TWatchForm() override;

    // What the plotter asks of the window.
    void ShowEvaluation();
    void UpdateRunStopCaption();
    void UpdateTimeScrollBar();
    void DrawPlot(bool scroll);
    void SelectChannel(int channel);

    // Handlers.
    void SCB_TimeChange(int value);
    void Lab_presentClick();
    void Lab_pastClick();
    void TS_PlotterResize();
    void Img_PlotterMouseMove(int x, int y, bool leftButton);
    void Img_PlotterMouseDown(int x, int y);
    void Img_PlotterMouseUp(int x, int y);
    void Img_PlotterClick();
    void Menu_CursorClick();
    void MI_CursorOffClick();
    void MI_CursorNormalClick();
    void MI_CursorTrackClick();
    void MI_CursorGradientClick();
    void MI_RunStopClick();
    void MI_RefreshDisplayClick();
    void Pnl_Measure1Click();
    void QuickBoxClick(int bit);
    void GridCellChanged(int row, int column);

    TBitmap& PlotBitmap() { return bitmap_; }
    QTableWidget* Grid() const { return grid_; }
    QScrollBar* TimeScrollBar() const { return scb_time_; }
    QLabel* PresentLabel() const { return lab_present_; }
    QLabel* PastLabel() const { return lab_past_; }
    QLabel* CursorField() const { return ed_cursor_; }
    QWidget* PlotImage() const { return img_plotter_; }
    QTabWidget* Pages() const { return pages_; }
    QAction* RunStopItem() const { return mi_runstop_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FillGrid();
    void ShowCursorControls();
    void SetCursorMode(int mode);
    void UpdateTitle();

    TBitmap bitmap_;
    QTabWidget* pages_ = nullptr;
    QTableWidget* grid_ = nullptr;
    TPlotImage* img_plotter_ = nullptr;
    QWidget* plot_controls_ = nullptr;
    QPushButton* pnl_measure_ = nullptr;
    QLabel* lab_measure_ = nullptr;
    QCheckBox* quick_[3] = {};
    QLabel* lab_past_ = nullptr;
    QLabel* lab_present_ = nullptr;
    QScrollBar* scb_time_ = nullptr;
    QLabel* ed_cursor_ = nullptr;
    QMenu* menu_cursor_ = nullptr;
    QAction* mi_cursor_[4] = {};
    QAction* mi_runstop_ = nullptr;
    QString caption_;
};

// The window while it exists, else null.
TWatchForm* WATCH_Form();
// Creates the window when needed and shows it; true when visible.
bool WATCH_ShowForm();
// Closes and deletes the window.
void WATCH_CloseForm();
