// The main window's mouse on the spectrum graph and the waterfall, the text beside the pointer,
// the marker shape with its popup, the cursor box with its popup, and the colour controls with
// the palette list.
#include <QBoxLayout>
#include <QCursor>
#include <QFrame>
#include <QGroupBox>
#include <QGridLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QWidgetAction>
#include <QScrollBar>

#include "app/colour_controls.h"
#include "app/display_markers.h"
#include "app/display_mouse.h"
#include "app/marker_frame_zoom.h"
#include "app/options_menu.h"
#include "app/readout_cursors.h"
#include "app/ui/palette_menu_item.h"
#include "app/ui/telvoro_form.h"
#include "config/data_folders.h"
#include "display/main_form_display.h"
#include "display/palettes.h"
#include "util/palette_files.h"
#include "util/colour_conversion.h"
#include "util/ui/memo_dialog.h"

namespace {

// Hands the mouse events of an image to the window's handlers.
class TMouseRelay : public QObject {
public:
    // An empty handler means that kind of event is skipped, so callers pass nullptr or {} for what
    // they don't need. Qt delivers the second press of a double click as MouseButtonDblClick, not
    // as a press: a full double click calls down, up, doubleClick, up. The parent owns the relay
    // and deletes it; the caller still has to install it on the image.
    TMouseRelay(QObject* parent, std::function<void(QMouseEvent*)> down, std::function<void(QMouseEvent*)> move,
                std::function<void(QMouseEvent*)> up, std::function<void(QMouseEvent*)> doubleClick = {})
        : QObject(parent), down_(std::move(down)), move_(std::move(move)), up_(std::move(up)),
          doubleClick_(std::move(doubleClick))
    {
    }

protected:
    // The handlers only look on: the base class returns false, so the event goes on to the widget
    // itself, and from there to its parent if the widget ignores it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (down_) down_(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseMove:
            if (move_) move_(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseButtonRelease:
            if (up_) up_(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseButtonDblClick:
            if (doubleClick_) doubleClick_(static_cast<QMouseEvent*>(event));
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QMouseEvent*)> down_, move_, up_, doubleClick_;
};

// On a release, event->buttons() no longer holds the button that went up, so that one is taken
// from event->button(). On a press or move the full set held down counts: pressing left while
// right is held gives both flags. Other buttons, such as the middle one, add nothing, so the
// result can be 0.
int32_t ButtonsOf(const QMouseEvent* event, bool released)
{
    const Qt::MouseButtons buttons = released ? Qt::MouseButtons(event->button()) : event->buttons();
    int32_t result = 0;
    if ((buttons & Qt::LeftButton) != 0) result |= APP_BUTTON_LEFT;
    if ((buttons & Qt::RightButton) != 0) result |= APP_BUTTON_RIGHT;
    return result;
}

// Gives the position twice, in pixels of the image and of the panel around it. With the image at
// (0, 120) in the panel, a pointer at (10.6, 5.2) rounds to (11, 5) and becomes (11, 125) in the
// panel. The panel must be an ancestor of the image, as mapTo requires.
T_MouseEvent EventOf(QWidget* image, QWidget* panel, int32_t area, const QMouseEvent* event, bool released)
{
    T_MouseEvent e;
    const QPoint at = event->position().toPoint();
    const QPoint inPanel = image->mapTo(panel, at);
    e.Point = {area, at.x(), at.y(), inPanel.x(), inPanel.y()};
    e.Buttons = ButtonsOf(event, released);
    e.Shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    return e;
}

}  // namespace

// Needs Pnl_Controls, Grp_Spectra and the graph and waterfall images to exist already, since it
// makes children of the first two and installs filters on the others. It also sets the core's
// hooks, so the core can call back into the controls only after this has run.
void TTelvoro::CreatePointerControls(QBoxLayout* controls)
{
    const int at = controls->count();  // below the macro buttons
    Grp_Cursor = new QGroupBox("Cursor  [M]", Pnl_Controls);
    Grp_Cursor->setObjectName("Grp_Cursor");
    QVBoxLayout* cursorBox = new QVBoxLayout(Grp_Cursor);
    cursorBox->setContentsMargins(2, 2, 2, 2);
    Mem_Cursor = new QPlainTextEdit(Grp_Cursor);
    Mem_Cursor->setObjectName("Mem_Cursor");
    Mem_Cursor->setReadOnly(true);
    Mem_Cursor->setFixedHeight(54);
    Mem_Cursor->setLineWrapMode(QPlainTextEdit::NoWrap);
    cursorBox->addWidget(Mem_Cursor);
    Grp_Cursor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grp_Cursor, &QWidget::customContextMenuRequested, this, [this] { Grp_CursorClick(); });
    // The text field covers most of the box and would otherwise open its own editing menu, so it
    // gets the same policy and handler as the box.
    Mem_Cursor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Mem_Cursor, &QWidget::customContextMenuRequested, this, [this] { Grp_CursorClick(); });

    Grp_Color = new QGroupBox("Color Palette", Pnl_Controls);
    Grp_Color->setObjectName("Grp_Color");
    QGridLayout* colour = new QGridLayout(Grp_Color);
    colour->setContentsMargins(2, 2, 2, 2);
    // The view keeps a pointer to the core's image object. The core may replace the pixels or the
    // size, but the QImage itself must stay where it is.
    Img_ColorLegend = new TImageView(Grp_Color, "Img_ColorLegend", &core_.ColorLegendImage);
    Img_ColorLegend->setMinimumHeight(40);
    Lab_ColorPalBrightness = new QLabel("B", Grp_Color);
    Lab_ColorPalBrightness->setObjectName("Lab_ColorPalBrightness");
    Label_ContrastOrSaturation = new QLabel("C", Grp_Color);
    Label_ContrastOrSaturation->setObjectName("Label_ContrastOrSaturation");
    Label_ContrastOrSaturation->setToolTip("click here to switch between Contrast- and Saturation control");
    SBR_Brightness = new QScrollBar(Qt::Horizontal, Grp_Color);
    SBR_Brightness->setObjectName("SBR_Brightness");
    SBR_Brightness->setToolTip("Brightness");
    SBR_Contrast = new QScrollBar(Qt::Horizontal, Grp_Color);
    SBR_Contrast->setObjectName("SBR_Contrast");
    SBR_Contrast->setToolTip("Contrast");
    // Without this the scroll bars would keep Qt's default maximum of 99, and a position such as
    // 200 from the core would be cut to 99.
    for (QScrollBar* bar : {SBR_Brightness, SBR_Contrast}) bar->setRange(0, 255);
    colour->addWidget(Img_ColorLegend, 0, 0, 1, 2);
    colour->addWidget(Lab_ColorPalBrightness, 1, 0);
    colour->addWidget(SBR_Brightness, 1, 1);
    colour->addWidget(Label_ContrastOrSaturation, 2, 0);
    colour->addWidget(SBR_Contrast, 2, 1);
    connect(SBR_Brightness, &QScrollBar::valueChanged, this, &TTelvoro::SBR_BrightnessChange);
    connect(SBR_Contrast, &QScrollBar::valueChanged, this, &TTelvoro::SBR_ContrastChange);
    // The macro buttons above give way first; the boxes keep the height their contents need.
    Grp_Cursor->setMinimumHeight(Grp_Cursor->minimumSizeHint().height());
    Grp_Color->setMinimumHeight(Grp_Color->minimumSizeHint().height());
    // The index was taken before anything was inserted, so it equals the old item count: the
    // cursor box goes to the end of what was there and the colour box directly after it.
    controls->insertWidget(at, Grp_Cursor);
    controls->insertWidget(at + 1, Grp_Color);
    connect(Img_ColorLegend, &TImageView::Resized, this, [this] {
        // Assigning a new image keeps the object the view points to. Its fresh memory is
        // undefined, hence the white fill before the core updates the colour controls.
        core_.ColorLegendImage = QImage(Img_ColorLegend->size(), QImage::Format_RGB32);
        core_.ColorLegendImage.fill(Qt::white);
        UpdateColourControls(core_);
    });
    // Only moves and releases matter here: moving shows the text for the spot under the pointer,
    // and letting a button go counts as the click.
    Img_ColorLegend->installEventFilter(new TMouseRelay(
        this, nullptr,
        [this](QMouseEvent* e) {
            // Position as a fraction of the legend: x 50 of a width of 200 gives 0.25. A legend
            // without width or height gives 0 instead of a division by zero. While a button is
            // held, moves outside the legend still arrive, so the fractions can fall below 0 or
            // exceed 1.
            const double fx = Img_ColorLegend->width() > 0 ? e->position().x() / Img_ColorLegend->width() : 0.0;
            const double fy = Img_ColorLegend->height() > 0 ? e->position().y() / Img_ColorLegend->height() : 0.0;
            // This writes to the field without touching PointerView.CursorMemo.
            // ShowPointerControls compares against the text on display, so its next call puts the
            // cursor readout back.
            Mem_Cursor->setPlainText(QString::fromStdString(ColourLegendText(core_, fx, fy)));
        },
        [this](QMouseEvent* e) { Img_ColorLegendClick(e); }));
    // Without tracking Qt sends moves only while a button is held, and the text would not follow a
    // hovering pointer.
    Img_ColorLegend->setMouseTracking(true);
    for (QLabel* label : {Lab_ColorPalBrightness, Label_ContrastOrSaturation}) {
        // Each label gets its own relay. The label is captured by value because the loop variable
        // is gone by the time the click comes.
        label->installEventFilter(new TMouseRelay(this, nullptr, nullptr, [this, label](QMouseEvent*) {
            if (label == Lab_ColorPalBrightness) {
                Lab_ColorPalBrightnessClick(core_);
            } else {
                Label_ContrastOrSaturationClick(core_);
            }
        }));
    }

    MovingCursorText = new QLabel("crsr", Grp_Spectra);
    MovingCursorText->setObjectName("MovingCursorText");
    // The text sits close to the pointer. If it took mouse events, the graph or waterfall below
    // would stop getting moves whenever the pointer ran onto it.
    MovingCursorText->setAttribute(Qt::WA_TransparentForMouseEvents);
    MovingCursorText->hide();
    Shp_SpectrumMarkerRect = new QFrame(Grp_Spectra);
    Shp_SpectrumMarkerRect->setObjectName("Shp_SpectrumMarkerRect");
    Shp_SpectrumMarkerRect->setFrameShape(QFrame::Box);
    Shp_SpectrumMarkerRect->setStyleSheet("QFrame { border: 1px dashed white; background: transparent; }");
    Shp_SpectrumMarkerRect->hide();
    // The frame lies above the images as a child of the same panel, so a press on it goes to the
    // frame first. Any button opens the popup.
    Shp_SpectrumMarkerRect->installEventFilter(
        new TMouseRelay(this, [this](QMouseEvent*) { Shp_SpectrumMarkerRectMouseDown(); }, nullptr, nullptr));

    Popup_MarkerFrame = new QMenu(this);
    Popup_MarkerFrame->setObjectName("Popup_MarkerFrame");
    AddItem(Popup_MarkerFrame, "PM_MarkerFrame_ZoomIn", "Zoom into selection",
            [this] { PM_MarkerFrame_ZoomInClick(core_); });
    AddItem(Popup_MarkerFrame, "PM_MarkerFrame_ClosePopup", "close this menu,  leave selection marked",
            [this] { PM_MarkerFrame_ClosePopupClick(core_); });
    AddItem(Popup_MarkerFrame, "PM_MarkerFrame_Hide", "hide the selection marker",
            [this] { PM_MarkerFrame_HideClick(core_); });
    Popup_MarkerFrame->addSeparator();
    // This entry only informs and has no handler. Popup_MarkerFramePopup finds it by its object
    // name and replaces the text at each opening, so the name must match there.
    QAction* info = Popup_MarkerFrame->addAction("Marked:");
    info->setObjectName("PM_MarkerFrameInfo");
    AddItem(Popup_MarkerFrame, "PM_MarkerFrame_Replay", "Replay from spectrum buffer (using inverse FFT)",
            [this] { PM_MarkerFrame_ReplayClick(core_); });
    AddItem(Popup_MarkerFrame, "PM_MarkerFrame_ReplaySettings", "Replay settings",
            [this] { PM_MarkerFrame_ReplaySettingsClick(core_); });
    connect(Popup_MarkerFrame, &QMenu::aboutToShow, this, &TTelvoro::Popup_MarkerFramePopup);
    // The menu stays empty here; PopupCursorPopup fills it on aboutToShow, each time it opens.
    PopupCursor = new QMenu(this);
    PopupCursor->setObjectName("PopupCursor");
    connect(PopupCursor, &QMenu::aboutToShow, this, &TTelvoro::PopupCursorPopup);
    PM_SpectrogramPalettes = new QMenu(this);
    PM_SpectrogramPalettes->setObjectName("PM_SpectrogramPalettes");
    connect(PM_SpectrogramPalettes, &QMenu::aboutToShow, this, &TTelvoro::PM_SpectrogramPalettesPopup);
    PM_ColorCtrlTab = new QMenu(this);
    PM_ColorCtrlTab->setObjectName("PM_ColorCtrlTab");
    QAction* individual = PM_ColorCtrlTab->addAction("Individual colour settings for each channel");
    individual->setObjectName("MI_ColorControl_IndivChannels");
    individual->setCheckable(true);
    connect(individual, &QAction::triggered, this, [this] { MI_ColorControl_IndivChannelsClick(core_); });
    QAction* range = PM_ColorCtrlTab->addAction("Displayed Amplitude Range...");
    range->setObjectName("MI_ColorControl_AmplRange");
    connect(range, &QAction::triggered, this, [this] { MI_ColorControl_AmplRangeClick(core_); });
    QAction* palettes = PM_ColorCtrlTab->addAction("Color Palettes...");
    palettes->setObjectName("MI_ColorControl_ColorPalettes");
    connect(palettes, &QAction::triggered, this, &TTelvoro::MI_SelectPaletteClick);
    connect(PM_ColorCtrlTab, &QMenu::aboutToShow, this, &TTelvoro::PM_ColorCtrlTabPopup);
    Grp_Color->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grp_Color, &QWidget::customContextMenuRequested, this, [this] { PM_ColorCtrlTab->popup(QCursor::pos()); });
    // A left click on the box itself (not on the legend, a label or a scroll bar, whose clicks
    // reach the box when they do not take them) steps to the next section's palette.
    Grp_Color->installEventFilter(new TMouseRelay(Grp_Color, {}, {}, [this](QMouseEvent* event) {
        // Events a child ignores are passed on to the box with the position converted, so childAt
        // tells them from clicks on the bare box. The rect test is needed as well: a release after
        // dragging outside also finds no child there.
        if (event->button() == Qt::LeftButton && Grp_Color->childAt(event->position().toPoint()) == nullptr &&
            Grp_Color->rect().contains(event->position().toPoint())) {
            Grp_ColorClick(core_);
        }
    }));

    Img_SpectrumPlot->setMouseTracking(true);
    Img_Waterfall->setMouseTracking(true);
    Img_SpectrumPlot->setCursor(Qt::CrossCursor);
    Img_Waterfall->setCursor(Qt::CrossCursor);
    // Besides press, move and release, the graph passes double clicks to the core, as a position
    // in image pixels without buttons or Shift.
    Img_SpectrumPlot->installEventFilter(new TMouseRelay(
        this, [this](QMouseEvent* e) { Img_SpectrumPlotMouseDown(e); },
        [this](QMouseEvent* e) { Img_SpectrumPlotMouseMove(e); }, [this](QMouseEvent* e) { Img_SpectrumPlotMouseUp(e); },
        [this](QMouseEvent* e) {
            ::Img_SpectrumPlotDblClick(core_, e->position().toPoint().x(), e->position().toPoint().y());
        }));
    // A station's entry from the frequency database, read-only in the memo window.
    StationInfoWindow = [](const std::string& caption, const std::string& info, const std::string& text) {
        // The window takes a writable, zero-terminated buffer, so the text is copied and its line
        // ends reduced to a single \n. The length passed leaves out the terminator: "AB\r\nC"
        // becomes "AB\nC", 5 bytes with the zero, and 4 is passed. The lambda captures nothing, so
        // it doesn't depend on this form.
        QString shown = QString::fromStdString(text);
        shown.replace("\r\n", "\n");
        QByteArray bytes = shown.toUtf8();
        bytes.append('\0');
        MEMOPAD_EditText(caption.c_str(), info.c_str(), MEMOPAD_READ_ONLY, nullptr, nullptr, bytes.data(),
                         static_cast<int>(bytes.size()) - 1);
    };
    Img_Waterfall->installEventFilter(new TMouseRelay(
        this, [this](QMouseEvent* e) { Img_WaterfallMouseDown(e); }, [this](QMouseEvent* e) { Img_WaterfallMouseMove(e); },
        [this](QMouseEvent* e) { Img_WaterfallMouseUp(e); }));

    // These hooks capture the form and are stored in its own member core_, so they go away
    // together with it.
    T_MainWindowHooks& h = core_.Hooks;
    h.PointerControlsChanged = [this] { ShowPointerControls(); };
    h.ColourControlsChanged = [this] { ShowColourControls(); };
    h.IsControlPanelVisible = [this] { return Pnl_Controls->isVisible(); };
    h.PopupMarkerFrame = [this] { Popup_MarkerFrame->popup(QCursor::pos()); };
    h.HideMovingCursorText = [this] {
        // The flag is cleared along with the label; otherwise the next ShowPointerControls would
        // make the text visible again.
        PointerView.MovingTextVisible = false;
        MovingCursorText->hide();
    };
    // The display gets no event when the pointer leaves it over another window, so the main
    // loop asks where the pointer is.
    h.HideMovingCursorTextOutside = [this] {
        // A hidden text needs no look at the pointer, which keeps the repeated call from the main
        // loop cheap.
        if (!MovingCursorText->isVisible()) return;
        if (Grp_Spectra->rect().contains(Grp_Spectra->mapFromGlobal(QCursor::pos()))) return;
        PointerView.MovingTextVisible = false;
        MovingCursorText->hide();
    };
}

// Copies PointerView to the widgets, in that direction only. The core changes PointerView first
// and then calls the PointerControlsChanged hook, which lands here.
void TTelvoro::ShowPointerControls()
{
    const T_PointerView& v = PointerView;
    Grp_Cursor->setTitle(QString::fromStdString(v.CursorGroupCaption));
    const QString memo = QString::fromStdString(v.CursorMemo);
    // Setting the text resets the field's selection and scroll position, so an unchanged text is
    // left alone.
    if (Mem_Cursor->toPlainText() != memo) Mem_Cursor->setPlainText(memo);
    QPalette palette = MovingCursorText->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(UTL_ColorRefToQRgb(static_cast<uint32_t>(v.MovingTextColour))));
    palette.setColor(QPalette::Window, QColor::fromRgb(UTL_ColorRefToQRgb(static_cast<uint32_t>(v.MovingTextBackground))));
    MovingCursorText->setPalette(palette);
    // The background colour set above is painted only when this is on; otherwise the spectrum
    // shows through behind the letters.
    MovingCursorText->setAutoFillBackground(v.MovingTextOpaque);
    if (v.MovingTextVisible) {
        MovingCursorText->setText(QString::fromStdString(v.MovingText));
        // The size must be settled before the limits below, which use the label's width and
        // height.
        MovingCursorText->adjustSize();
        // Kept inside the display panel, 8 pixels from its edges.
        const int left = std::max(0, std::min(v.MovingTextX, Grp_Spectra->width() - MovingCursorText->width() - 8));
        const int top = std::max(0, std::min(v.MovingTextY, Grp_Spectra->height() - MovingCursorText->height() - 8));
        MovingCursorText->move(left, top);
        MovingCursorText->raise();
    }
    MovingCursorText->setVisible(v.MovingTextVisible);
    if (v.MarkerShapeVisible) {
        // Any area other than waterfall or graph places the shape on the frequency scale.
        QWidget* image = v.ShapeArea == APP_AREA_WATERFALL ? static_cast<QWidget*>(Img_Waterfall)
                         : v.ShapeArea == APP_AREA_GRAPH   ? static_cast<QWidget*>(Img_SpectrumPlot)
                                                           : static_cast<QWidget*>(Img_FreqScale1);
        const QPoint origin = image->mapTo(Grp_Spectra, QPoint(v.ShapeLeft, v.ShapeTop));
        // A very narrow selection still gets a frame 2 pixels wide, so it can be seen and clicked:
        // a width of 0 becomes 2.
        Shp_SpectrumMarkerRect->setGeometry(origin.x(), origin.y(), std::max(2, v.ShapeWidth), v.ShapeHeight);
        Shp_SpectrumMarkerRect->raise();
    }
    Shp_SpectrumMarkerRect->setVisible(v.MarkerShapeVisible);
}

void TTelvoro::ShowColourControls()
{
    const T_ColourControls& c = ColourControls;
    // setValue emits valueChanged when the position differs, so the core's change handler runs for
    // its own changes as well as for the user's. An equal position emits nothing, which ends the
    // round trip. As c refers to the live ColourControls, the lines below read what that handler
    // left there.
    SBR_Brightness->setValue(c.BrightnessPosition);
    SBR_Contrast->setValue(c.ContrastPosition);
    SBR_Contrast->setToolTip(QString::fromStdString(c.ContrastHint));
    Lab_ColorPalBrightness->setText(QString::fromStdString(c.BrightnessLabel));
    Lab_ColorPalBrightness->setToolTip(QString::fromStdString(c.BrightnessHint));
    Label_ContrastOrSaturation->setText(QString::fromStdString(c.ContrastLabel));
    // The legend's pixels live in the core's image, and Qt can't notice that they changed, so the
    // repaint is requested here.
    Img_ColorLegend->update();
}

// The leading :: in this and the following handlers selects the core's function; without it the
// name would find this method itself.
void TTelvoro::Img_SpectrumPlotMouseDown(QMouseEvent* event)
{
    ::Img_SpectrumPlotMouseDown(core_, EventOf(Img_SpectrumPlot, Grp_Spectra, APP_AREA_GRAPH, event, false));
}

void TTelvoro::Img_SpectrumPlotMouseMove(QMouseEvent* event)
{
    ::Img_SpectrumPlotMouseMove(core_, EventOf(Img_SpectrumPlot, Grp_Spectra, APP_AREA_GRAPH, event, false));
}

// Passes true so that the button just let go is reported, as it is no longer among those held.
void TTelvoro::Img_SpectrumPlotMouseUp(QMouseEvent* event)
{
    ::Img_SpectrumPlotMouseUp(core_, EventOf(Img_SpectrumPlot, Grp_Spectra, APP_AREA_GRAPH, event, true));
}

void TTelvoro::Img_WaterfallMouseDown(QMouseEvent* event)
{
    ::Img_WaterfallMouseDown(core_, EventOf(Img_Waterfall, Grp_Spectra, APP_AREA_WATERFALL, event, false));
}

// With mouse tracking on, this also runs for a hovering pointer, and the event then carries no
// buttons.
void TTelvoro::Img_WaterfallMouseMove(QMouseEvent* event)
{
    ::Img_WaterfallMouseMove(core_, EventOf(Img_Waterfall, Grp_Spectra, APP_AREA_WATERFALL, event, false));
}

void TTelvoro::Img_WaterfallMouseUp(QMouseEvent* event)
{
    ::Img_WaterfallMouseUp(core_, EventOf(Img_Waterfall, Grp_Spectra, APP_AREA_WATERFALL, event, true));
}

void TTelvoro::Shp_SpectrumMarkerRectMouseDown()
{
    // popup returns at once and emits aboutToShow on the way, so Popup_MarkerFramePopup has
    // refreshed the range text before the menu appears.
    Popup_MarkerFrame->popup(QCursor::pos());
}

void TTelvoro::Popup_MarkerFramePopup()
{
    const QString caption = QString::fromStdString(MarkerFrameInfoText(MainFormDisplay.MarkerRange));
    for (QAction* action : Popup_MarkerFrame->actions()) {
        if (action->objectName() == "PM_MarkerFrameInfo") action->setText(caption);
    }
}

void TTelvoro::Grp_CursorClick()
{
    PopupCursor->popup(QCursor::pos());
}

void TTelvoro::PopupCursorPopup()
{
    // Deletes the entries of the previous opening together with their connections; without it the
    // menu would grow by a full set each time.
    PopupCursor->clear();
    const T_CursorPopupState s = ::PopupCursorPopup(core_);
    // The handler is a plain function pointer and is copied into the connection, so it stays valid
    // after this method and its local state are gone.
    auto add = [this](const char* name, const char* caption, bool checked, void (*handler)(T_MainWindow&)) {
        QAction* action = PopupCursor->addAction(caption);
        action->setObjectName(name);
        action->setCheckable(true);
        action->setChecked(checked);
        connect(action, &QAction::triggered, this, [this, handler] { handler(core_); });
    };
    // These entries form no exclusive group. Their check marks come from the core's state, read
    // afresh at each opening, and a click only calls the core.
    add("MI_Crs_Simple", "Simple, two independent cursors", s.Simple, MI_Crs_SimpleClick);
    add("MI_Crs_Delta", "Delta, show differences between two points", s.Delta, MI_Crs_DeltaClick);
    add("MI_Crs_Off", "Cursor display off", s.Off, MI_Crs_OffClick);
    PopupCursor->addSeparator();
    add("MI_Crs_PkDet", "Peak-detecting (within narrow frequency range)", s.PeakDetecting, MI_Crs_PkDetClick);
    add("MI_Crs_NoAmplMeas", "Amplitude from mouse-y-pos (not from plotted data)", s.NoAmplitude, MI_Crs_NoAmplMeasClick);
    add("MI_CrsFollowMouse", "Let cursor #1 (red) follow mouse pointer", s.FollowMouse, MI_CrsFollowMouseClick);
    add("MI_Crs_MovingInfo", "Show info text near mouse pointer", s.MovingInfo, MI_Crs_MovingInfoClick);
    PopupCursor->addSeparator();
    QAction* set1 = PopupCursor->addAction(QString::fromStdString(s.Set1Caption));
    set1->setObjectName("MI_Crs_Set1");
    connect(set1, &QAction::triggered, this, [this] { MI_Crs_Set1Click(core_); });
    QAction* set2 = PopupCursor->addAction(QString::fromStdString(s.Set2Caption));
    set2->setObjectName("MI_Crs_Set2");
    connect(set2, &QAction::triggered, this, [this] { MI_Crs_Set2Click(core_); });
    PopupCursor->addSeparator();
    QAction* expression = PopupCursor->addAction("Edit programmable cursor function");
    expression->setObjectName("MI_EditCursorExpression");
    connect(expression, &QAction::triggered, this, [this] { MI_EditCursorExpressionClick(core_); });
}

void TTelvoro::SBR_BrightnessChange(int position)
{
    ::SBR_BrightnessChange(core_, position);
}

void TTelvoro::SBR_ContrastChange(int position)
{
    ::SBR_ContrastChange(core_, position);
}

// Runs on the release of a button. The border row belongs to the palette strip: if the legend were
// 60 high and the scale 14, y 46 would open the palette list and y 47 the amplitude range.
void TTelvoro::Img_ColorLegendClick(QMouseEvent* event)
{
    // The lowest pixels are the amplitude scale; above them the palette strip.
    if (event->position().y() <= Img_ColorLegend->height() - APP_LEGEND_SCALE_HEIGHT) {
        PM_SpectrogramPalettes->popup(QCursor::pos());
    } else {
        MI_ColorControl_AmplRangeClick(core_);
    }
}

void TTelvoro::MI_SelectPaletteClick()
{
    PM_SpectrogramPalettes->popup(QCursor::pos());
}

void TTelvoro::PM_ColorCtrlTabPopup()
{
    if (QAction* item = PM_ColorCtrlTab->findChild<QAction*>("MI_ColorControl_IndivChannels")) {
        // The mark is set from the core at each opening, because a click on a checkable entry
        // toggles it on its own, whatever the core made of it.
        item->setChecked(::PM_ColorCtrlTabPopup(core_));
    }
}

void TTelvoro::PM_SpectrogramPalettesPopup()
{
    // Keeps the section a valid index: -1 becomes 0, and a number past the end becomes the last
    // section.
    const int section = std::clamp(core_.SelectedDisplaySection, 0, CFG_NUM_DISPLAY_SECTIONS - 1);
    // Both callbacks work by palette name and ask the core when they are called: the first tells
    // whether a name is the current palette, the second hands over the chosen one.
    APPUI_FillPaletteMenu(
        PM_SpectrogramPalettes, 0, section, [this](const std::string& name) { return IsCurrentPalette(core_, name); },
        [this](const std::string& name) { PM_SpPaletteClick(core_, name); });
}
