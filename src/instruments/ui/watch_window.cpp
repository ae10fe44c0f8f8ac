// The watch window: grid, plot image, scrolling, cursor readout and run/stop.
#include "instruments/ui/watch_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/splash_screen.h"
#include "app/window_registry.h"
#include "config/user_config.h"
#include "config/watch_settings.h"
#include "instruments/graph_renderer.h"
#include "instruments/plot_diagram.h"
#include "instruments/plotter_display.h"
#include "instruments/watch_list.h"
#include "instruments/watch_options.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "util/colour_conversion.h"
#include "util/help_launcher.h"

namespace {

// The one watch window, or null. The constructor sets it and the destructor clears it, and the
// hooks stay installed after the window is gone, so each of them has to test it before use.
TWatchForm* g_form = nullptr;

// Blocks the window's control handlers while code fills the controls.
struct Updating {
    // A counter rather than a flag, because the blocks nest: ShowEvaluation holds one and may call
    // FillGrid, which takes its own, so the count goes 0, 1, 2, 1, 0 and the handlers stay blocked
    // until the outer block ends.
    Updating() { ++WatchFormState.iUpdating; }
    ~Updating() { --WatchFormState.iUpdating; }
};

// Gives the watch code its way to this window through plain function pointers or callables. None
// of the lambdas captures a window; they look it up in g_form at every call, so they need no
// renewal when the window is deleted and created again.
void InstallHooks()
{
    WATCH_WindowHooks.IsVisible = [] { return g_form != nullptr && g_form->isVisible(); };
    WATCH_WindowHooks.UpdateRunStopCaption = [] { if (g_form != nullptr) g_form->UpdateRunStopCaption(); };
    WATCH_WindowHooks.ShowEvaluation = [] { if (g_form != nullptr) g_form->ShowEvaluation(); };
    WATCH_WindowHooks.UpdateTimeScrollBar = [] { if (g_form != nullptr) g_form->UpdateTimeScrollBar(); };
    WATCH_WindowHooks.DrawPlot = [](bool scroll) { if (g_form != nullptr) g_form->DrawPlot(scroll); };
    // The request flag is cleared even without a window, so a pending request is dropped rather
    // than kept for a window created later. That window fills its option controls itself.
    // ExportSettingsToControls treats its flag in the same way.
    WATCH_WindowHooks.UpdateOptionControls = [] {
        if (g_form != nullptr) g_form->UpdateOptionControls();
        WatchFormState.bOptionControlsUpdate = false;
    };
    WATCH_WindowHooks.ExportSettingsToControls = [] {
        if (g_form != nullptr) g_form->ExportSettingsToControls();
        WatchExportSettingsChanged = false;
    };
    WATCH_WindowHooks.SettingsToControls = [] {
        if (g_form != nullptr) g_form->SettingsToControls();
    };
    // Does nothing unless the window is visible and currently shown as the plot alone, so the
    // stored setting changes only together with the real layout.
    WATCH_WindowHooks.RestoreBorderAndMenus = [] {
        if (g_form == nullptr || !g_form->isVisible() || g_form->HasBorderAndMenus()) return;
        g_form->ShowBorderAndMenus(true);
        UConfig.WatchListAndPlotter.HideBorderAndMenus = 0;
    };
    // Reads or sets one edge or size: 0 left, 1 top, 2 width, 3 height. When setting, any other
    // number leaves the rectangle as it was; when reading, it is clamped, so 7 returns the height.
    // Without a window the result is 0.
    WATCH_WindowHooks.WindowDimension = [](int32_t which, bool set, int32_t value) -> int32_t {
        if (g_form == nullptr) return 0;
        QRect r = g_form->geometry();
        if (set) {
            if (which == 0) r.moveLeft(value);
            if (which == 1) r.moveTop(value);
            if (which == 2) r.setWidth(value);
            if (which == 3) r.setHeight(value);
            // Goes through SizeItself so that a locked window size does not block the change. The
            // geometry is read again afterwards, so the caller gets what the window really took,
            // not what was asked for.
            g_form->SizeItself(r);
            r = g_form->geometry();
        }
        const int32_t dimensions[4] = {r.left(), r.top(), r.width(), r.height()};
        return dimensions[std::clamp(which, 0, 3)];
    };
}

}  // namespace

// The grid's cells as the default drawing makes them, the numbers' cells framed in their
// channel's pen colour; or, with the default drawing off, the numbers' cells filled with it and
// every cell's text on one line, vertically centred. Under the last upper channel of a split
// diagram a line in the text colour.
class TWatchGridDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Switched by TWatchForm::SetGridDefaultDrawing, which also repaints the viewport; changing
    // the field alone shows nothing until the next paint.
    bool DefaultDrawing = true;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row number is used directly as the channel number. This holds because the view's row
        // order is put back after each header drag and the rows are moved in the list instead.
        const int channel = index.row();
        const bool numberCell = index.column() == WATCH_COL_NR && channel >= 0 && channel < WATCH_CHANNELS;
        const QColor pen = numberCell ? QColor::fromRgb(UTL_ColorRefToQRgb(WatchDiagram.Channel[channel].dwColor))
                                      : QColor();
        if (!DefaultDrawing) {
            PaintFilled(painter, option, index, pen);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
            if (numberCell) {
                painter->save();
                painter->setPen(pen);
                // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so
                // the right and bottom edges are pulled in to keep the frame inside the cell.
                painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
                painter->restore();
            }
        }
        // Drawn last, so that neither the cell background nor the frame covers it. With
        // iFirstLowerChannel 4 the line lies under row 3; with 0 the comparison is against -1 and
        // no row gets one.
        if (WatchDiagram.iSplit != 0 && channel == WatchDiagram.iFirstLowerChannel - 1) {
            painter->save();
            painter->setPen(option.palette.color(QPalette::Text));
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->restore();
        }
    }

  private:
    // `fill` valid: a number cell in its pen colour; else the grid colour, or the highlight
    // colours when selected.
    static void PaintFilled(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                            const QColor& fill)
    {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        QColor back = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // The pen colour wins over the selection, so a number cell keeps its channel colour when
        // selected, and then the normal text colour is used instead of the highlighted one.
        if (fill.isValid()) {
            back = fill;
            text = option.palette.color(QPalette::Text);
        }
        painter->save();
        painter->fillRect(option.rect, back);
        painter->setPen(text);
        painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

// ---- The plot image ----

TPlotImage::TPlotImage(TWatchForm* form, QWidget* parent) : QWidget(parent), form_(form)
{
    setObjectName(QStringLiteral("Img_Plotter"));
    // Without tracking, Qt sends move events only while a button is held, and the cursor readout
    // would not follow the free mouse.
    setMouseTracking(true);
    setMinimumSize(120, 80);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void TPlotImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage& image = form_->PlotBitmap().Image;
    // A null image means that no plot bitmap has been made yet; the area is filled black so that
    // the widget never shows undefined content.
    if (image.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else {
        painter.drawImage(0, 0, image);
    }
}

// The new size is already in force when this runs, so TS_PlotterResize can read width and height
// from the widget itself.
void TPlotImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    form_->TS_PlotterResize();
}

void TPlotImage::contextMenuEvent(QContextMenuEvent* event)
{
    form_->PlotPopup()->popup(event->globalPos());
}

void TPlotImage::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // In a move event button() reports no button, so the held state has to come from buttons().
    form_->Img_PlotterMouseMove(p.x(), p.y(), (event->buttons() & Qt::LeftButton) != 0);
}

void TPlotImage::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) form_->Img_PlotterMouseDown(p.x(), p.y());
}

// A plain widget has no click signal, so each left release is passed on first as mouse up and then
// as a click. Img_PlotterClick takes no position and works with the one kept in WatchFormState.
void TPlotImage::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() != Qt::LeftButton) return;
    form_->Img_PlotterMouseUp(p.x(), p.y());
    form_->Img_PlotterClick();
}

// ---- The window ----

TWatchForm::TWatchForm(QWidget* parent) : QMainWindow(parent, Qt::Window)
{
    setObjectName(QStringLiteral("WatchForm"));
    SplashScreen_SetText(nullptr, "creating watch window");
    caption_ = QStringLiteral("Telvoro Watch List and Plotter");
    // The first instance, number 0, has no suffix; instance 1 is shown as " [2]".
    if (InstanceInfo.InstanceNr > 0) caption_ += QStringLiteral(" [%1]").arg(InstanceInfo.InstanceNr + 1);
    setWindowTitle(caption_);
    setProperty("helpContext", 1810);  // F1
    // Without its own task-bar button the window is a tool window of the program.
    if (UConfig.ShowWindowsInTaskBar == 0) setWindowFlag(Qt::Tool, true);
    resize(640, 420);
    // Held to the end of the constructor, so filling the grid and the controls below does not run
    // their handlers as if the user had changed something.
    Updating updating;
    WatchFormState.iSelectedChannel = -1;
    PLOT_InitDiagram(&WatchDiagram, nullptr, 8);
    std::fill(std::begin(WatchCurrentValues), std::end(WatchCurrentValues), 0.0);
    std::fill(std::begin(WatchUnitCodes), std::end(WatchUnitCodes), -1);

    BuildMenus();

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl"));
    setCentralWidget(pages_);

    // "Watch List": the grid. The pages carry the names by which the window is opened on one
    // of them (window numbers 3 and 4).
    auto* gridPage = new QWidget(pages_);
    gridPage->setObjectName(QStringLiteral("TS_Grid"));
    auto* gridLayout = new QVBoxLayout(gridPage);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    grid_ = new QTableWidget(0, WATCH_GRID_COLUMNS, gridPage);
    grid_->setObjectName(QStringLiteral("Grid"));
    // Rows are moved by dragging their header.
    grid_->verticalHeader()->setSectionsMovable(true);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_delegate_ = new TWatchGridDelegate(grid_);
    grid_->setItemDelegate(grid_delegate_);
    // Mouse events of a table arrive at its viewport, not at the table, so the filter has to sit
    // there for eventFilter to see clicks on cells.
    grid_->viewport()->installEventFilter(this);
    gridLayout->addWidget(grid_);
    lab_cell_info_ = new QLabel(gridPage);
    lab_cell_info_->setObjectName(QStringLiteral("Lab_CellInfo"));
    gridLayout->addWidget(lab_cell_info_);
    pages_->addTab(gridPage, tr("Watch List"));
    // Qt sends this signal for changes made by code too, which is why GridCellChanged checks the
    // updating counter first.
    connect(grid_, &QTableWidget::cellChanged, this, &TWatchForm::GridCellChanged);
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int column) { GridSelectCell(row, column); });
    connect(grid_, &QTableWidget::cellClicked, this, [] { WatchFormState.bGridEdited = true; });
    // A drag from 2 to 5 is undone in the view by moving section 5 back to 2, so that row numbers
    // and channel numbers stay equal. The signal is blocked meanwhile, or this move would call the
    // handler again. GridRowMoved then moves the data.
    connect(grid_->verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        // The view's order goes back to the model's; the rows themselves move in the list.
        {
            const QSignalBlocker blocker(grid_->verticalHeader());
            grid_->verticalHeader()->moveSection(to, from);
        }
        GridRowMoved(from, to);
    });

    // "Plotter": the image, below it the plot controls or the cursor field.
    auto* plotPage = new QWidget(pages_);
    plotPage->setObjectName(QStringLiteral("TS_Plotter"));
    auto* plotLayout = new QVBoxLayout(plotPage);
    plot_layout_ = plotLayout;
    plotLayout->setContentsMargins(4, 4, 4, 4);
    img_plotter_ = new TPlotImage(this, plotPage);
    img_plotter_->installEventFilter(this);
    plotLayout->addWidget(img_plotter_, 1);
    plot_controls_ = new QWidget(plotPage);
    auto* controls = new QHBoxLayout(plot_controls_);
    controls->setContentsMargins(0, 0, 0, 0);
    pnl_measure_ = new QPushButton(tr("Measure"), plot_controls_);
    pnl_measure_->setObjectName(QStringLiteral("Pnl_Measure1"));
    connect(pnl_measure_, &QPushButton::clicked, this, &TWatchForm::Pnl_Measure1Click);
    lab_measure_ = new QLabel(QStringLiteral("--"), plot_controls_);
    lab_measure_->setObjectName(QStringLiteral("Lab_Measure1"));
    controls->addWidget(pnl_measure_);
    controls->addWidget(lab_measure_);
    const char* quickNames[3] = {"min", "max", "avrg"};
    for (int b = 0; b < 3; ++b) {
        quick_[b] = new QCheckBox(QString::fromLatin1(quickNames[b]), plot_controls_);
        quick_[b]->setObjectName(QStringLiteral("Chk_Quick_%1").arg(QString::fromLatin1(quickNames[b])));
        // Uses clicked, which only a user action sends, so SelectChannel can set the boxes by code
        // without toggling the channel's values.
        connect(quick_[b], &QCheckBox::clicked, this, [this, b] { QuickBoxClick(b); });
        controls->addWidget(quick_[b]);
    }
    lab_past_ = new QLabel(tr("past"), plot_controls_);
    lab_past_->setObjectName(QStringLiteral("Lab_past"));
    lab_past_->installEventFilter(this);
    scb_time_ = new QScrollBar(Qt::Horizontal, plot_controls_);
    scb_time_->setObjectName(QStringLiteral("SCB_Time"));
    scb_time_->setRange(0, 100);
    // The bar starts at its right end, next to the "present" label. It runs against iScrollPos,
    // where Lab_presentClick sets 0 and Lab_pastClick sets 100.
    scb_time_->setValue(100);
    connect(scb_time_, &QScrollBar::valueChanged, this, &TWatchForm::SCB_TimeChange);
    lab_present_ = new QLabel(tr("present"), plot_controls_);
    lab_present_->setObjectName(QStringLiteral("Lab_present"));
    lab_present_->installEventFilter(this);
    controls->addWidget(lab_past_);
    controls->addWidget(scb_time_, 1);
    controls->addWidget(lab_present_);
    plotLayout->addWidget(plot_controls_);
    ed_cursor_ = new QLabel(plotPage);
    ed_cursor_->setObjectName(QStringLiteral("Ed_Cursor"));
    ed_cursor_->setFrameShape(QFrame::StyledPanel);
    plotLayout->addWidget(ed_cursor_);
    pages_->addTab(plotPage, tr("Plotter"));
    BuildOptionPages();

    // From here on the hooks can reach the window, so this comes only after all pages and controls
    // exist. Loading the settings needs them too.
    g_form = this;
    InstallHooks();
    SettingsToControls();
    UpdateOptionControls();
    // Opens on the Plotter page if the plotter is set to run, otherwise on the grid. The indices
    // follow from the order of the addTab calls, and UpdateRunStopCaption also relies on the
    // Plotter being page 1.
    pages_->setCurrentIndex(UConfig.Watch.Running != 0 ? 1 : 0);
    UpdateRunStopCaption();
}

void TWatchForm::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("Change plot file &name"), this, &TWatchForm::Menu_ChangePlotFileNameClick);
    file->addAction(tr("&Import from text file"), this, &TWatchForm::Menu_ImportTextFileClick);
    file->addAction(tr("&Export to text file"), this, &TWatchForm::Menu_ExportToTextFileClick);
    file->addAction(tr("&Capture plot screen"), this, &TWatchForm::MI_CapturePlotScreenClick);
    file->addSeparator();
    file->addAction(tr("E&xit"), this, &QWidget::close);
    QMenu* plotter = menuBar()->addMenu(tr("&Plotter"));
    mi_runstop_ = plotter->addAction(tr("&Run/Stop"), this, &TWatchForm::MI_RunStopClick);
    mi_runstop_->setCheckable(true);
    plotter->addAction(tr("Refresh &Display"), this, &TWatchForm::MI_RefreshDisplayClick);
    plotter->addAction(tr("&Erase data memory"), this, &TWatchForm::Menu_EraseDataClick);
    menu_cursor_ = menuBar()->addMenu(tr("&Cursor"));
    mi_cursor_[0] = menu_cursor_->addAction(tr("&Off"), this, &TWatchForm::MI_CursorOffClick);
    mi_cursor_[1] = menu_cursor_->addAction(tr("&Normal"), this, &TWatchForm::MI_CursorNormalClick);
    mi_cursor_[2] = menu_cursor_->addAction(tr("&Tracking"), this, &TWatchForm::MI_CursorTrackClick);
    mi_cursor_[3] = menu_cursor_->addAction(tr("&Gradient"), this, &TWatchForm::MI_CursorGradientClick);
    for (QAction* a : mi_cursor_) a->setCheckable(true);
    connect(menu_cursor_, &QMenu::aboutToShow, this, &TWatchForm::Menu_CursorClick);
    QMenu* view = menuBar()->addMenu(tr("&View"));
    mi_hide_menu_ = view->addAction(tr("&Hide menu and title (press ESC to restore)"), this, &TWatchForm::MI_HideMenuClick);
    view->addAction(tr("Show &main window"), this, [] { ShowWindowByNumber(1, APP_SHOW_RESTORE | APP_SHOW_FOCUS); });
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    const struct {
        const char* text;
        int context;
    } topics[] = {{"Index", 1810},
                  {"Watch List", 1812},
                  {"Plotter", 1814},
                  {"Interpreter Functions", 1652},
                  {"Interpreter Commands", 1650},
                  {"Phase- and Amplitude Monitors", 1820}};
    for (const auto& t : topics) {
        // Copied into a local so that the lambda holds the number itself; the topics table is gone
        // when the menu is used.
        const int context = t.context;
        help->addAction(tr(t.text), this, [context] { HELP_ShowTopic(context); });
    }
    pm_plotter_ = new QMenu(this);
    pm_plotter_->setObjectName(QStringLiteral("PM_Plotter"));
    pm_hide_ = pm_plotter_->addAction(tr("Hide window menu, title, and tabs"), this, &TWatchForm::PM_HideWindowMenuClick);
    pm_hide_->setCheckable(true);
    // The check mark is refreshed each time the menu opens, since the layout can also change by
    // Escape, the View menu or a hook.
    connect(pm_plotter_, &QMenu::aboutToShow, this, [this] { pm_hide_->setChecked(plotOnly_); });
}

TWatchForm::~TWatchForm()
{
    // The closed flag and the pointer go first: bitmap_ is a member and dies with the window, so a
    // WatchPlotBitmap still pointing at it would dangle. The plot file is closed here as well, for
    // a window deleted without being closed.
    WatchWindowClosed = true;
    if (WatchPlotBitmap == &bitmap_) WatchPlotBitmap = nullptr;
    if (g_form == this) {
        g_form = nullptr;
        WATCH_ClosePlotFile();
    }
}

// Rebuilds the whole table from WatchFormState.Grid. Row 0 of that list holds the column titles,
// so table row n shows Grid[n + 1], and a list of 13 rows gives 12 table rows. An empty list gives
// no rows and no titles.
void TWatchForm::FillGrid()
{
    Updating updating;
    const auto& g = WatchFormState.Grid;
    grid_->setRowCount(static_cast<int>(g.size()) > 0 ? static_cast<int>(g.size()) - 1 : 0);
    QStringList titles;
    if (!g.empty()) {
        for (const auto& t : g[0]) titles << QString::fromStdString(t);
    }
    grid_->setHorizontalHeaderLabels(titles);
    for (size_t r = 1; r < g.size(); ++r) {
        for (int c = 0; c < WATCH_GRID_COLUMNS; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(g[r][static_cast<size_t>(c)]));
            // Channel number and result are made read-only because they do not come from the user.
            // The other columns can be edited, and GridCellChanged carries the text back to the
            // list.
            if (c == WATCH_COL_NR || c == WATCH_COL_RESULT) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid_->setItem(static_cast<int>(r) - 1, c, item);
        }
    }
}

void TWatchForm::GridCellChanged(int row, int column)
{
    // Stops changes made by FillGrid and ShowEvaluation from being written back and taken for user
    // edits.
    if (WatchFormState.iUpdating > 0) return;
    auto& g = WatchFormState.Grid;
    // Skips the title row of the list: table row 0 is Grid[1]. A row beyond the list is ignored
    // instead of enlarging it.
    const size_t r = static_cast<size_t>(row) + 1;
    if (r >= g.size() || column < 0 || column >= WATCH_GRID_COLUMNS) return;
    const QTableWidgetItem* item = grid_->item(row, column);
    g[r][static_cast<size_t>(column)] = item != nullptr ? item->text().toStdString() : std::string();
    WatchFormState.bGridEdited = true;
}

void TWatchForm::ShowEvaluation()
{
    Updating updating;
    const auto& g = WatchFormState.Grid;
    // Only a changed number of rows causes a full rebuild. Otherwise just the result column is
    // touched, so a running evaluation leaves the other cells and their items alone.
    if (grid_->rowCount() != static_cast<int>(g.size()) - 1) FillGrid();
    for (size_t r = 1; r < g.size(); ++r) {
        QTableWidgetItem* item = grid_->item(static_cast<int>(r) - 1, WATCH_COL_RESULT);
        const QString text = QString::fromStdString(g[r][WATCH_COL_RESULT]);
        // Equal text is not set again, which spares a repaint for each unchanged result.
        if (item != nullptr && item->text() != text) item->setText(text);
    }
    // Without a selected channel the label keeps its text, since there is nothing the measured
    // value could belong to.
    if (WatchFormState.iSelectedChannel >= 0) lab_measure_->setText(QString::fromStdString(WatchFormState.MeasureText));
}

void TWatchForm::UpdateRunStopCaption()
{
    const bool running = UConfig.Watch.Running != 0;
    mi_runstop_->setChecked(running);
    mi_runstop_->setText(running ? tr("Stop (now running)") : tr("Run (now stopped)"));
    pages_->setTabText(1, running ? tr("Plotter") : tr("Plotter (stopped)"));
}

void TWatchForm::UpdateTimeScrollBar()
{
    if (WatchFormState.iUpdating > 0) return;
    // Setting the bar's value sends valueChanged, which leads to SCB_TimeChange and from there
    // back here. The counter makes both handlers return at once and so breaks the circle.
    Updating updating;
    const T_WatchScrollBarState s = WATCH_TimeScrollBarState();
    scb_time_->setValue(s.iBarPosition);
    scb_time_->setEnabled(s.bEnabled);
    scb_time_->setPageStep(s.iPageSize);
    // Fonts are changed only when the state says so, as a new font makes the labels lay themselves
    // out again. One of the two labels is underlined and the other is plain.
    if (s.bLabelsChanged) {
        QFont underlined = lab_present_->font();
        underlined.setUnderline(true);
        QFont plain = underlined;
        plain.setUnderline(false);
        lab_present_->setFont(s.bPresentUnderlined ? underlined : plain);
        lab_past_->setFont(s.bPresentUnderlined ? plain : underlined);
    }
}

void TWatchForm::DrawPlot(bool scroll)
{
    // The grid style and the debug view are taken from their controls at every redraw.
    WatchDiagram.iGridStyle = std::max(opt_.Cb_GridStyle->currentIndex(), 0);
    WatchDiagram.iDebugLayout = opt_.Chk_EnableDebugging->isChecked() ? 1 : 0;
    // Makes the bitmap match the image widget before drawing, for a size change that
    // TS_PlotterResize has not covered. Neither side goes below 1, so a collapsed widget still
    // gets a bitmap that can be drawn on.
    if (bitmap_.Width() != img_plotter_->width() || bitmap_.Height() != img_plotter_->height())
        bitmap_ = TBitmap(std::max(1, img_plotter_->width()), std::max(1, img_plotter_->height()));
    WATCH_DrawPlot(&bitmap_, scroll);
    img_plotter_->update();
}

// Makes a channel the one edited on the option page and shown beside the Measure button. The order
// matters: the old channel's controls are saved, the index changes, and only then are the controls
// filled for the new channel. An index out of range changes nothing.
void TWatchForm::SelectChannel(int channel)
{
    if (channel < 0 || channel >= WATCH_CHANNELS) return;
    // The controls still show the old channel's settings: they go to it first.
    if (WatchFormState.iSelectedChannel >= 0) ControlsToDiagram();
    WatchFormState.iSelectedChannel = channel;
    PlotOptionsToControls();
    const T_PlotChannelDisplay& ch = WatchDiagram.Channel[channel];
    // The mask removes the alpha byte and the number is padded to six hex digits, as a style sheet
    // needs: 0xFF00A0FF becomes "#00a0ff", where without the padding it would be "#a0ff".
    pnl_measure_->setStyleSheet(QStringLiteral("background-color: #%1").arg(UTL_ColorRefToQRgb(ch.dwColor) & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    Updating updating;
    // Bit 0 is min, bit 1 max and bit 2 avrg, so an iValues of 5 checks min and avrg.
    for (int b = 0; b < 3; ++b) quick_[b]->setChecked((ch.iValues & (1 << b)) != 0);
    const auto& g = WatchFormState.Grid;
    // Channel c needs list row c + 1. If the list is too short for it, the controls show a
    // placeholder instead of reading past the end.
    if (static_cast<size_t>(channel) + 1 < g.size()) {
        // The name field is read up to 16 characters at most, so a name filling it without a
        // terminating zero is not overrun.
        const QString name = QString::fromLatin1(WatchDiagram.szChannelNames[channel], static_cast<int>(strnlen(WatchDiagram.szChannelNames[channel], 16)));
        pnl_measure_->setText(name);
        lab_measure_->setText(QString::fromStdString(g[static_cast<size_t>(channel) + 1][WATCH_COL_RESULT]));
        opt_.Grp_ChannelSettings->setTitle(QStringLiteral("Channel Settings for '") + name + QStringLiteral("'"));
    } else {
        pnl_measure_->setText(QStringLiteral("NoData"));
        lab_measure_->setText(QStringLiteral("--"));
        opt_.Grp_ChannelSettings->setTitle(tr("Channel Settings"));
    }
}

void TWatchForm::SCB_TimeChange(int value)
{
    if (WatchFormState.iUpdating > 0) return;
    // Redraws only if the scroll position was really changed by the bar. The bar itself is updated
    // in either case, so that it shows the position in force.
    if (WATCH_SetScrollFromBar(value)) DrawPlot(false);
    UpdateTimeScrollBar();
}

void TWatchForm::Lab_presentClick()
{
    // Already at the present end there is nothing to redraw. The position is set directly here and
    // the bar follows through UpdateTimeScrollBar.
    if (WatchFormState.iUpdating > 0 || WatchFormState.iScrollPos == 0) return;
    WatchFormState.iScrollPos = 0;
    DrawPlot(false);
    UpdateTimeScrollBar();
}

void TWatchForm::Lab_pastClick()
{
    if (WatchFormState.iUpdating > 0 || WatchFormState.iScrollPos == 100) return;
    WatchFormState.iScrollPos = 100;
    DrawPlot(false);
    UpdateTimeScrollBar();
}

void TWatchForm::TS_PlotterResize()
{
    bitmap_ = TBitmap(std::max(1, img_plotter_->width()), std::max(1, img_plotter_->height()));
    // The diagram's rectangles depend on the bitmap's size and have to be laid out anew after it
    // is replaced. The drawing itself is only requested, so a series of resize events does not
    // draw the plot each time.
    PLOT_LayoutDiagram(&bitmap_, &WatchDiagram);
    WatchFormState.bRedrawRequest = true;
}

void TWatchForm::Img_PlotterMouseMove(int x, int y, bool leftButton)
{
    WATCH_ShowCursorReadout(x, y, leftButton);
    UpdateTitle();
}

void TWatchForm::Img_PlotterMouseDown(int x, int y)
{
    // A gradient line still on the plot is removed and the plot redrawn without it before the new
    // press is evaluated.
    if (WatchFormState.bGradientLine) {
        WatchFormState.bGradientLine = false;
        DrawPlot(false);
    }
    WATCH_ShowCursorReadout(x, y, true);
    UpdateTitle();
}

void TWatchForm::Img_PlotterMouseUp(int x, int y)
{
    WATCH_ShowCursorReadout(x, y, false);
    UpdateTitle();
}

void TWatchForm::Img_PlotterClick()
{
    for (int c = 0; c < WATCH_CHANNELS; ++c) {
        // Finds the legend entry under the last mouse position, edges included, and selects its
        // channel. An entry without width is skipped; otherwise a click at its corner, such as 0,
        // 0, could match a rectangle that is not on the plot.
        const T_PlotRect& r = WatchDiagram.Rect[PLOT_RECT_LEGEND_ITEM + c];
        if (WatchFormState.iLastMouseX >= r.left && WatchFormState.iLastMouseX <= r.right && WatchFormState.iLastMouseY >= r.top &&
            WatchFormState.iLastMouseY <= r.bottom && r.right > r.left) {
            SelectChannel(c);
            return;
        }
    }
}

void TWatchForm::UpdateTitle()
{
    ed_cursor_->setText(QString::fromStdString(WatchFormState.CursorText));
    // The readout of cursor mode 0 goes into the caption.
    QString title = caption_;
    if (UConfig.WatchListAndPlotter.CursorMode == WATCH_CURSOR_OFF && !WatchFormState.TitleReadout.empty())
        title += QStringLiteral("   ") + QString::fromStdString(WatchFormState.TitleReadout);
    // This runs at every mouse move, so the title is set only when its text differs.
    if (windowTitle() != title) setWindowTitle(title);
}

void TWatchForm::Menu_CursorClick()
{
    // A stored mode outside 0 to 3 is clamped, so exactly one entry is checked.
    const int mode = std::clamp(UConfig.WatchListAndPlotter.CursorMode, 0, 3);
    for (int m = 0; m < 4; ++m) mi_cursor_[m]->setChecked(m == mode);
}

void TWatchForm::SetCursorMode(int mode)
{
    // A gradient line belongs to the mode it was drawn in, so its flag is dropped before the
    // controls are switched.
    UConfig.WatchListAndPlotter.CursorMode = mode;
    WatchFormState.bGradientLine = false;
    ShowCursorControls();
}

// The cursor field and the plot controls take turns: with a cursor mode on, only the field is
// visible; with it off, only the controls. The plot alone with the cursor off shows neither,
// leaving the whole area to the image.
void TWatchForm::ShowCursorControls()
{
    const bool cursor = UConfig.WatchListAndPlotter.CursorMode != WATCH_CURSOR_OFF;
    ed_cursor_->setVisible(cursor);
    // The plot alone keeps only a cursor field.
    plot_controls_->setVisible(!cursor && !plotOnly_);
}

void TWatchForm::MI_CursorOffClick() { SetCursorMode(WATCH_CURSOR_OFF); }
void TWatchForm::MI_CursorNormalClick() { SetCursorMode(WATCH_CURSOR_NORMAL); }
void TWatchForm::MI_CursorTrackClick() { SetCursorMode(WATCH_CURSOR_TRACKING); }
void TWatchForm::MI_CursorGradientClick() { SetCursorMode(WATCH_CURSOR_GRADIENT); }

void TWatchForm::MI_RunStopClick()
{
    // The captions follow at the next plot step.
    UConfig.Watch.Running = UConfig.Watch.Running != 0 ? 0 : 1;
}

void TWatchForm::MI_RefreshDisplayClick()
{
    // The controls are taken over first, so that the evaluation and the drawing below already use
    // what the user has just set.
    ControlsToDiagram();
    pages_->setCurrentIndex(1);
    WatchFormState.bGridEdited = true;
    WatchFormState.bForceEvaluation = true;
    WATCH_EvaluateWatchList(false);
    WATCH_EvaluateMarkerIntervals();
    DrawPlot(false);
}

// Goes on to the next channel that has an expression, wrapping from the last to the first. With
// nothing selected, -1 + 1 starts at channel 0. The last step reaches the selected channel itself,
// so a single used channel is selected again; if none is in use, nothing happens.
void TWatchForm::Pnl_Measure1Click()
{
    const auto& g = WatchFormState.Grid;
    for (int step = 1; step <= WATCH_CHANNELS; ++step) {
        const int c = (std::max(WatchFormState.iSelectedChannel, -1) + step) % WATCH_CHANNELS;
        if (static_cast<size_t>(c) + 1 < g.size()) {
            const std::string& expr = g[static_cast<size_t>(c) + 1][WATCH_COL_EXPR];
            // An expression starting with a space or control character counts as unused. The cast
            // keeps bytes above 127 positive, as a signed char would make them negative and the
            // channel would look empty.
            if (!expr.empty() && static_cast<unsigned char>(expr[0]) > ' ') {
                SelectChannel(c);
                return;
            }
        }
    }
}

void TWatchForm::QuickBoxClick(int bit)
{
    const int c = WatchFormState.iSelectedChannel;
    if (WatchFormState.iUpdating > 0 || c < 0 || c >= WATCH_CHANNELS) return;
    // Flips one bit: with iValues 5, bit 1 gives 7, and a second click gives 5 again. The result
    // is copied to the user settings so that both stay equal.
    WatchDiagram.Channel[c].iValues ^= (1 << bit);
    UConfig.Watch.List[c].ShowWhat = WatchDiagram.Channel[c].iValues;
    // The channel page's boxes follow first, so that the selection does not take them back.
    PlotOptionsToControls();
    SelectChannel(c);
    WATCH_EvaluateMarkerIntervals();
    DrawPlot(false);
}

// Brings the window into working state each time it is shown, also after a close that only hid it.
// The first plot is drawn before the bitmap is published and the closed flag cleared, so other
// code finds a finished image.
void TWatchForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The instance number in the default name keeps two running instances off the same file:
    // plotter0.tmp for the first, plotter1.tmp for the second.
    if (opt_.Ed_PlotFileName->text().trimmed().isEmpty())
        opt_.Ed_PlotFileName->setText(QStringLiteral("plotter%1.tmp").arg(InstanceInfo.InstanceNr));
    // Opens the file only while the buffer has no capacity, so showing the window again does not
    // replace data already held.
    if (WatchPlotBuffer.Header.dwCapacity == 0) OpenPlotFile(opt_.Ed_PlotFileName->text());
    WatchFormState.bGridEdited = true;
    WatchFormState.bForceEvaluation = true;
    WATCH_EvaluateWatchList(false);
    WATCH_EvaluateMarkerIntervals();
    DrawPlot(false);
    UpdateOptionControls();
    UpdateTimeScrollBar();
    WatchPlotBitmap = &bitmap_;
    WatchWindowClosed = false;
    WatchFormState.iUpdating = 0;
    ApplySizeLock();
}

void TWatchForm::closeEvent(QCloseEvent* event)
{
    // The closed flag is set before anything is taken down. The settings are read from the
    // controls while these still hold the user's last input, and the plot file is closed after
    // that.
    WatchWindowClosed = true;
    ControlsToSettings();
    UConfig.Watch.Position.Visible = 0;
    WATCH_ClosePlotFile();
    QMainWindow::closeEvent(event);
}

void TWatchForm::keyPressEvent(QKeyEvent* event)
{
    // Escape matters only to the plot alone; in the normal layout it does nothing.
    if (event->key() == Qt::Key_Escape && plotOnly_) {
        ShowBorderAndMenus(true);
        UConfig.WatchListAndPlotter.HideBorderAndMenus = 0;
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Moves and sizes the window by code even if window sizes are locked. The inner block raises the
// updating counter, which makes FormCanResize true, so the first ApplySizeLock lifts the limits;
// after the block the second one pins the window to its new size.
void TWatchForm::SizeItself(const QRect& rect)
{
    {
        // The window sizes itself: a locked size does not apply.
        Updating updating;
        ApplySizeLock();
        setGeometry(rect);
    }
    ApplySizeLock();
}

bool TWatchForm::FormCanResize() const
{
    return UConfig.LockWindows == 0 || WatchFormState.iUpdating > 0;
}

void TWatchForm::ApplySizeLock()
{
    if (FormCanResize()) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        // Equal minimum and maximum sizes stop the user from dragging the border. They have to be
        // lifted again before the window can be resized, even by code.
        setFixedSize(size());
    }
}

void TWatchForm::ShowBorderAndMenus(bool show)
{
    Updating updating;
    plotOnly_ = !show;
    const bool wasVisible = isVisible();
    menuBar()->setVisible(show);
    // Without tabs the user could not leave the grid page, so the plot is brought to the front
    // before they disappear.
    if (!show) pages_->setCurrentIndex(1);
    pages_->tabBar()->setVisible(show);
    plot_layout_->setContentsMargins(show ? 4 : 0, show ? 4 : 0, show ? 4 : 0, show ? 4 : 0);
    ShowCursorControls();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // True only when the frame has to change: a frameless window that should show its border, or a
    // framed one that should lose it. Otherwise the window is not hidden and shown again, which
    // would flicker.
    if (windowFlags().testFlag(Qt::FramelessWindowHint) == show) {
        // A window changing its frame is hidden by Qt; it comes back where it was.
        const QRect where = geometry();
        setWindowFlag(Qt::FramelessWindowHint, !show);
        setGeometry(where);
        if (wasVisible) QMainWindow::show();
    }
    TS_PlotterResize();
    WatchFormState.bRedrawRequest = true;
}

void TWatchForm::MI_HideMenuClick()
{
    ShowBorderAndMenus(false);
    UConfig.WatchListAndPlotter.HideBorderAndMenus = 1;
}

void TWatchForm::PM_HideWindowMenuClick()
{
    // Toggles from the layout in force rather than from the stored setting, which is then brought
    // into line with it.
    const bool hide = !plotOnly_;
    ShowBorderAndMenus(!hide);
    UConfig.WatchListAndPlotter.HideBorderAndMenus = hide ? 1 : 0;
}

void TWatchForm::ShowPage(const char* objectName)
{
    // Compares object names, not the translated tab titles. A name that fits no page leaves the
    // current page as it is.
    for (int i = 0; i < pages_->count(); ++i)
        if (pages_->widget(i)->objectName() == QLatin1String(objectName)) pages_->setCurrentIndex(i);
}

// A right click on a channel's number opens the choice of its pen colour. The cell is made current
// first, so the grid shows which channel the choice is for.
void TWatchForm::GridMouseUp(int row, int column, bool rightButton)
{
    if (!rightButton || column != WATCH_COL_NR || row < 0 || row >= WATCH_CHANNELS) return;
    grid_->setCurrentCell(row, column);
    ChooseChannelPenColor(row);
}

void TWatchForm::GridRowMoved(int from, int to)
{
    // Table rows count from 0 without the title row, list rows from 1, hence the + 1 on both. If
    // the list refuses the move, the table still shows the right order and needs no refill.
    if (!WATCH_MoveGridRow(from + 1, to + 1)) return;
    FillGrid();
    PlotOptionsToControls();  // the axis selectors' channel names
}

void TWatchForm::GridSelectCell(int row, int column)
{
    if (row < 0 || column < 0) return;
    static const char* const kTags[WATCH_GRID_COLUMNS] = {"", " Title=", " Expression=", " Result=",
                                                          " FormatString=", " MinScaleValue=", " MaxScaleValue="};
    // Positions are shown counting from 1, so row 0, column 2 reads "1:3 Expression=" followed by
    // the cell's text.
    QString info = QStringLiteral("%1:%2").arg(row + 1).arg(column + 1);
    if (column >= 1 && column < WATCH_GRID_COLUMNS) {
        const QTableWidgetItem* item = grid_->item(row, column);
        const QString text = item != nullptr ? item->text() : QString();
        info += QString::fromLatin1(kTags[column]) + text;
        // A title or format starting with '@' is an expression that yields the text. It is
        // evaluated here to show its present value; on failure the value stays empty and " = "
        // stands alone. The context obtained has to be released whatever the evaluation returns.
        if ((column == WATCH_COL_TITLE || column == WATCH_COL_FORMAT) && text.startsWith('@')) {
            char value[CLI_STRING_CAPACITY + 1] = {};
            const std::string expression = text.mid(1).toStdString();
            T_CLI_Context* context = CLI_GetContext(CLI_KIND_WATCH, expression.c_str());
            if (context != nullptr) {
                if (CLI_EvalString(context, value, 80) < 0) value[0] = '\0';
                CLI_ReleaseContext(context);
            }
            info += QStringLiteral(" = ") + QString::fromLocal8Bit(value);
        }
    }
    lab_cell_info_->setText(info);
}

bool TWatchForm::eventFilter(QObject* watched, QEvent* event)
{
    // The two labels have no click signal, so a mouse release on them is taken as a click. The
    // event is passed on in every case, so the grid still does its own selecting and editing.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == lab_present_) Lab_presentClick();
        if (watched == lab_past_) Lab_pastClick();
        if (watched == grid_->viewport()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint p = mouse->position().toPoint();
            const int row = grid_->rowAt(p.y());
            const int column = grid_->columnAt(p.x());
            // rowAt and columnAt return -1 for the empty area beside or below the cells, which is
            // not a click on a channel.
            if (row >= 0 && column >= 0) GridMouseUp(row, column, mouse->button() == Qt::RightButton);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

TWatchForm* WATCH_Form()
{
    return g_form;
}

bool WATCH_ShowForm()
{
    // The result of new is not kept here because the constructor enters the window in g_form
    // itself. The window has no parent, so it lives until WATCH_CloseForm deletes it.
    if (g_form == nullptr) new TWatchForm();
    g_form->show();
    g_form->raise();
    return g_form->isVisible();
}

void WATCH_CloseForm()
{
    if (g_form == nullptr) return;
    // Closing first lets closeEvent store the settings while the controls still exist. The
    // destructor then sets g_form to null, so a later WATCH_ShowForm creates a new window.
    g_form->close();
    delete g_form;
}

void TWatchForm::SetGridDefaultDrawing(bool on)
{
    grid_delegate_->DefaultDrawing = on;
    grid_->viewport()->update();
}
