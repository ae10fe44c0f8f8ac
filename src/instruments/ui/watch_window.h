// The watch window "Telvoro Watch List and Plotter": the watch list's grid with the results of its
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
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class TWatchGridDelegate;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;
class TColorButton;

class TWatchForm;

// The plot image: shows the plot bitmap and hands mouse and size events to the window.
class TPlotImage : public QWidget {
    Q_OBJECT

  public:
    TPlotImage(TWatchForm* form, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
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

    // Settings, controls and diagram.
    void SettingsToControls();
    void ControlsToSettings();
    void ControlsToDiagram();
    void PlotOptionsToControls();
    void UpdateOptionControls();
    void ExportSettingsToControls();
    void ShowBorderAndMenus(bool show);
    bool HasBorderAndMenus() const { return !plotOnly_; }
    // False while "LockWindows" forbids resizing and the window is not updating itself.
    bool FormCanResize() const;
    // Moves and sizes the window, also while its size is locked.
    void SizeItself(const QRect& rect);

    // Grid.
    void GridMouseUp(int row, int column, bool rightButton);
    void GridRowMoved(int from, int to);
    void GridSelectCell(int row, int column);

    // Channel settings, colours, fonts, apply.
    void ChooseChannelPenColor(int channel);
    void Ed_ModifyPenNrChange();
    void Chk_ApplyChannelSettingsClick();
    void Chk_VerticalSplitClick();
    void Cb_VertAxisChnlChange();
    void ChooseColourPanel(TColorButton* panel, const char* title);
    void ChooseFontPanel(QPushButton* panel);
    void Btn_ApplyClick();
    void Ed_ScrollRateChange();
    void Chk_SameScrollSpeedAsWaterfallClick();
    void MI_HideMenuClick();
    void PM_HideWindowMenuClick();

    // File side.
    void OpenPlotFile(const QString& name);
    void UpdateMaxFileSizeIndication();
    void ApplyExportSettings();
    void Menu_ChangePlotFileNameClick();
    void Menu_EraseDataClick();
    void Menu_ImportTextFileClick();
    void Menu_ExportToTextFileClick();
    void MI_CapturePlotScreenClick();

    TBitmap& PlotBitmap() { return bitmap_; }
    QTableWidget* Grid() const { return grid_; }
    // The grid's own drawing (on, the default): the number cells framed in their pens'
    // colours. Off: the number cells filled with them, the other cells plain, one line each.
    void SetGridDefaultDrawing(bool on);
    QScrollBar* TimeScrollBar() const { return scb_time_; }
    QLabel* PresentLabel() const { return lab_present_; }
    QLabel* PastLabel() const { return lab_past_; }
    QLabel* CursorField() const { return ed_cursor_; }
    QWidget* PlotImage() const { return img_plotter_; }
    QTabWidget* Pages() const { return pages_; }
    QAction* RunStopItem() const { return mi_runstop_; }
    QMenu* PlotPopup() const { return pm_plotter_; }
    QLabel* CellInfo() const { return lab_cell_info_; }

    // The option pages' controls (named as the user sees them; tests reach them here too).
    struct T_OptionControls {
        // "Layout"
        QComboBox* Cb_GridStyle = nullptr;
        QPushButton* Pnl_VertAxisFont = nullptr;
        QComboBox* Cb_VertAxisChnl[4] = {};  // upper left, upper right, lower left, lower right
        QLineEdit* Ed_AxisCaption[4] = {};
        QLabel* Lab_AxisChannel[4] = {};
        QComboBox* Cb_LegendPos = nullptr;
        QComboBox* Cb_LegendDetails = nullptr;
        QPushButton* Pnl_LegendFont = nullptr;
        QCheckBox* Chk_VerticalSplit = nullptr;
        QLineEdit* Ed_UpperChannels = nullptr;
        // "Horizontal"
        QLineEdit* Ed_ScrollRate = nullptr;
        QLineEdit* Ed_SmallInterval = nullptr;
        QComboBox* Cb_SmallMarker = nullptr;
        QLineEdit* Ed_LargeInterval = nullptr;
        QComboBox* Cb_LargeMarker = nullptr;
        QLineEdit* Ed_TimeLabelFormat = nullptr;
        QLineEdit* Ed_DateLabelFormat = nullptr;
        QPushButton* Pnl_HorzAxisFont = nullptr;
        QRadioButton* Rb_UpdateOnce = nullptr;
        QRadioButton* Rb_UpdateEveryFFT = nullptr;
        QCheckBox* Chk_StopWithAnalyser = nullptr;
        QCheckBox* Chk_SameScrollSpeed = nullptr;
        // "Channels && Colors"
        TColorButton* Pnl_GridColor = nullptr;
        TColorButton* Pnl_BkgndColor = nullptr;
        TColorButton* Pnl_TextLabelColor = nullptr;
        TColorButton* Pnl_Pen[10] = {};
        QGroupBox* Grp_ChannelSettings = nullptr;
        QSpinBox* Ed_ModifyPenNr = nullptr;
        QComboBox* Cb_GraphStyle = nullptr;
        QComboBox* Cb_PenWidth = nullptr;
        QCheckBox* Chk_Show[3] = {};  // minimum, maximum, average
        // "Memory, Misc."
        QLineEdit* Ed_Samples = nullptr;
        QLineEdit* Ed_Channels = nullptr;
        QLineEdit* Ed_PlotFileName = nullptr;
        QLabel* Lab_FileSize = nullptr;
        QLabel* Lab_ChannelsInUse = nullptr;
        QCheckBox* Chk_EnableDebugging = nullptr;
        // "Export"
        QLineEdit* Ed_ExportFile = nullptr;
        QLineEdit* Ed_TimeColumn = nullptr;
        QLineEdit* Ed_TimeFormat = nullptr;
        QRadioButton* Rb_Separator[4] = {};  // comma, semicolon, TAB, space
        QCheckBox* Chk_PeriodicExport = nullptr;
        QLineEdit* Ed_CmdsAfterStep = nullptr;
        QPushButton* Btn_Apply[3] = {};
    };
    T_OptionControls& Options() { return opt_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildMenus();
    void BuildOptionPages();
    QWidget* BuildLayoutPage();
    QWidget* BuildHorizontalPage();
    QWidget* BuildChannelsPage();
    QWidget* BuildMemoryPage();
    QWidget* BuildExportPage();
    void ApplySizeLock();
    void ShowPage(const char* objectName);
    void FillGrid();
    void ShowCursorControls();
    void SetCursorMode(int mode);
    void UpdateTitle();

    TBitmap bitmap_;
    QTabWidget* pages_ = nullptr;
    QTableWidget* grid_ = nullptr;
    TWatchGridDelegate* grid_delegate_ = nullptr;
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
    QAction* mi_hide_menu_ = nullptr;
    QAction* pm_hide_ = nullptr;
    QMenu* pm_plotter_ = nullptr;
    QVBoxLayout* plot_layout_ = nullptr;
    QLabel* lab_cell_info_ = nullptr;
    T_OptionControls opt_;
    bool plotOnly_ = false;
    QString caption_;
};

// The window while it exists, else null.
TWatchForm* WATCH_Form();
// Creates the window when needed and shows it; true when visible.
bool WATCH_ShowForm();
// Closes and deletes the window.
void WATCH_CloseForm();
