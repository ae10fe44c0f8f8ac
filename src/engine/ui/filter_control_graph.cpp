// The filter control window's Graph page: the response image with its mouse, the edit target and
// mode, the zoom and scroll buttons and the smoothing sliders.
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "config/user_config.h"
#include "display/display_layout.h"
#include "engine/fft_filter_graph.h"
#include "engine/fft_filter_setup.h"
#include "engine/ui/filter_control_window.h"

namespace {

QPushButton* NamedButton(const char* name, const char* caption, const char* hint, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    return b;
}

// The range is 0 to 100 because ApplySmoothing divides the value by maximum(), which makes it a
// factor from 0.0 to 1.0. SetEditMode sets the starting positions again when smoothing is entered.
QSlider* SmoothingSlider(const char* name, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(0, 100);
    s->setValue(50);
    return s;
}

}  // namespace

TFreqRespImage::TFreqRespImage(QWidget* parent) : QWidget(parent)
{
    setObjectName("Img_FreqResp");
    // Without tracking, Qt delivers moves only while a button is held, and HandleGraphMouse could
    // not update the readout while the pointer merely hovers.
    setMouseTracking(true);
    setMinimumSize(200, 120);
    // The right button belongs to the graph (polygon end, the graph's own menu), not to the
    // window's menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

// The image is copied unscaled to the top left corner, so it fits only while its size equals the
// widget's. RedrawGraph makes it in the current size; before the first drawing Image is null and
// nothing is painted.
void TFreqRespImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!Image.isNull()) p.drawImage(0, 0, Image);
}

void TFreqRespImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The stored image still has the old size. The form answers this signal with RedrawGraph,
    // which renders the graph again for the new one.
    emit Resized();
}

void TFreqRespImage::mousePressEvent(QMouseEvent* e)
{
    emit MouseEvent(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()), FFTGE_MOUSE_DOWN,
                    (e->buttons() & Qt::LeftButton) != 0, (e->buttons() & Qt::RightButton) != 0);
}

// Qt's buttons() no longer contains the button just released, so letting go of the left button
// arrives with left = false. In a press event the new button is already included.
void TFreqRespImage::mouseReleaseEvent(QMouseEvent* e)
{
    emit MouseEvent(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()), FFTGE_MOUSE_UP,
                    (e->buttons() & Qt::LeftButton) != 0, (e->buttons() & Qt::RightButton) != 0);
}

void TFreqRespImage::mouseMoveEvent(QMouseEvent* e)
{
    emit MouseEvent(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()), FFTGE_MOUSE_MOVE,
                    (e->buttons() & Qt::LeftButton) != 0, (e->buttons() & Qt::RightButton) != 0);
}

QWidget* TFilterControlForm::BuildGraphPage()
{
    TS_FftFilterGraph = new QWidget(this);
    TS_FftFilterGraph->setObjectName("TS_FftFilterGraph");
    TS_FftFilterGraph->setMouseTracking(true);
    // The form's eventFilter watches the page itself for moves near its top edge, which stop a
    // drawing. That is also why the page has mouse tracking on.
    TS_FftFilterGraph->installEventFilter(this);
    QWidget* page = TS_FftFilterGraph;
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    CB_FftEditWhat = new QComboBox(page);
    CB_FftEditWhat->setObjectName("CB_FftEditWhat");
    CB_FftEditWhat->setToolTip("Select WHAT TO EDIT here");
    // The item's index is handed to the editor as its edit target and saved in UConfig.FftEditSel,
    // so the order is part of the interface. SettingsToControls rewrites the text of item 0 for
    // the dark background.
    CB_FftEditWhat->addItems({"Filter response (black)", "Limiter threshold (red)", "Frequency Shift (blue)",
                              "Mark frame to Zoom in", "Move display range"});
    CB_CurveEditMode = new QComboBox(page);
    CB_CurveEditMode->setObjectName("CB_CurveEditMode");
    CB_CurveEditMode->setToolTip("Curve Editing Mode");
    // The index is the mode number that SetEditMode and HandleGraphMouse compare with
    // FFTGE_MODE_SMOOTH and FFTGE_MODE_POLYGON, so items must not be reordered on their own.
    CB_CurveEditMode->addItems({"Points", "Polygon", "Smooth"});
    RB_FftLin = new QRadioButton("lin", page);
    RB_FftLin->setObjectName("RB_FftLin");
    RB_FftLog = new QRadioButton("log", page);
    RB_FftLog->setObjectName("RB_FftLog");
    Btn_ZoomIn = NamedButton("Btn_ZoomIn", "+", "Zoom in", page);
    Btn_ZoomOut = NamedButton("Btn_ZoomOut", "-", "Zoom out", page);
    Btn_ScrollLeft = NamedButton("Btn_ScrollLeft", "<", "Scroll to lower frequency", page);
    Btn_ScrollRight = NamedButton("Btn_ScrollRight", ">", "Scroll to higher frequency", page);
    for (QWidget* w : std::initializer_list<QWidget*>{CB_FftEditWhat, CB_CurveEditMode, RB_FftLin, RB_FftLog, Btn_ZoomIn,
                                                      Btn_ZoomOut, Btn_ScrollLeft, Btn_ScrollRight}) {
        row->addWidget(w);
    }
    layout->addLayout(row);
    auto* sliders = new QHBoxLayout;
    TBar_G1 = SmoothingSlider("TBar_G1", page);
    TBar_G2 = SmoothingSlider("TBar_G2", page);
    TB1_Info = new QLabel("Smoothing Lowpass Cutoff", page);
    TB1_Info->setObjectName("TB1_Info");
    TB2_Info = new QLabel("Smoothing LP Transition Width", page);
    TB2_Info->setObjectName("TB2_Info");
    for (QWidget* w : std::initializer_list<QWidget*>{TB1_Info, TBar_G1, TB2_Info, TBar_G2}) {
        sliders->addWidget(w);
        // Hidden until SetEditMode enters smoothing; in the other modes the sliders and their
        // labels stay out of sight.
        w->setVisible(false);
    }
    layout->addLayout(sliders);
    Img_FreqResp = new TFreqRespImage(page);
    layout->addWidget(Img_FreqResp, 1);
    Lab_FftResp = new QLabel(page);
    Lab_FftResp->setObjectName("Lab_FftResp");
    layout->addWidget(Lab_FftResp);

    PM_FftGraph = new QMenu(this);
    PM_FftGraph->setObjectName("PM_FftGraph");
    QAction* zoomIn = PM_FftGraph->addAction("Zoom in", [this] { MI_ZoomInClick(); });
    zoomIn->setObjectName("MI_ZoomIn");
    PM_FftGraph->addAction("ZoomOut", [this] { Btn_ZoomOutClick(); })->setObjectName("MI_ZoomOut");
    // This runs inside popup(), before HandleGraphMouse passes the press to the editor, so the
    // text takes MouseFreq as the preceding mouse event left it. The fraction is cut off: 1234.9
    // shows as 1234 Hz.
    connect(PM_FftGraph, &QMenu::aboutToShow, [this, zoomIn] {
        zoomIn->setText(QString("Zoom in, center on %1 Hz").arg(static_cast<long long>(std::trunc(Editor.MouseFreq))));
    });

    connect(Img_FreqResp, &TFreqRespImage::MouseEvent, this, &TFilterControlForm::HandleGraphMouse);
    connect(Img_FreqResp, &TFreqRespImage::Resized, this, &TFilterControlForm::RedrawGraph);
    connect(Btn_ZoomIn, &QPushButton::clicked, this, &TFilterControlForm::Btn_ZoomInClick);
    connect(Btn_ZoomOut, &QPushButton::clicked, this, &TFilterControlForm::Btn_ZoomOutClick);
    connect(Btn_ScrollLeft, &QPushButton::clicked, this, &TFilterControlForm::Btn_ScrollLeftClick);
    connect(Btn_ScrollRight, &QPushButton::clicked, this, &TFilterControlForm::Btn_ScrollRightClick);
    connect(CB_CurveEditMode, &QComboBox::currentIndexChanged, [this](int mode) {
        // SetEditMode itself selects the combo's item, which raises this signal again. The counter
        // stops that from becoming a second mode change.
        if (UpdatingCount > 0) return;
        SetEditMode(mode);
    });
    connect(TBar_G1, &QSlider::valueChanged, [this] {
        if (UpdatingCount == 0) ApplySmoothing();
    });
    connect(TBar_G2, &QSlider::valueChanged, [this] {
        if (UpdatingCount == 0) ApplySmoothing();
    });
    return page;
}

// Passes one mouse event to the editor and carries out what the result asks for: new readout,
// level fields, redraw. The popup above the call does not block, so the editor sees the right
// press as well.
void TFilterControlForm::HandleGraphMouse(int x, int y, int event, bool left, bool right)
{
    if (event == FFTGE_MOUSE_DOWN && right && !left && CB_CurveEditMode->currentIndex() != FFTGE_MODE_POLYGON) {
        // The right button outside polygon drawing opens the graph's menu.
        PM_FftGraph->popup(Img_FreqResp->mapToGlobal(QPoint(x, y)));
    }
    const int k = FftFilterDisplayedChannel;
    const T_FftGraphImage image{Img_FreqResp->width(), Img_FreqResp->height(), FftGraphMargin};
    const T_FftGraphEditResult r = Editor.HandleMouse(k, CB_FftEditWhat->currentIndex(), {x, y, event, left, right}, image);
    // An empty readout leaves the previous text standing.
    if (!r.Readout.empty()) Lab_FftResp->setText(QString::fromStdString(r.Readout));
    // The place of the last press is remembered as the centre for the "+" button, whose own click
    // says nothing about a frequency.
    if (event == FFTGE_MOUSE_DOWN) Editor.ZoomCentre = Editor.MouseFreq;
    if (r.LevelsChanged) ShowLevelFields();
    // The curve was changed from here and is redrawn below if needed. Marking the change counts as
    // seen keeps the timer from drawing the same change again.
    if (r.Changed) NoteResponsesSeen();
    if (r.Redraw) {
        RedrawGraph();
        UpdateZoomButtons();
    }
}

void TFilterControlForm::ShowLevelFields()
{
    ++UpdatingCount;
    const T_FftFilterConfig& s = UConfig.FftFilters.Filter[Channel()];
    Ed_GraphYMin->setText(QString::fromStdString(FFTFC_FormatNumber(s.GraphMinLevel, 0, 1)));
    Ed_GraphYMax->setText(QString::fromStdString(FFTFC_FormatNumber(s.GraphMaxLevel, 0, 1)));
    --UpdatingCount;
}

// Renders the displayed channel into a fresh image of the widget's size and hands it over for
// painting. The edit target and the level range are put into globals first, because the drawing
// call receives just the image and the channel.
void TFilterControlForm::RedrawGraph()
{
    if (Img_FreqResp == nullptr) return;
    ++UpdatingCount;
    UConfig.FftEditSel = CB_FftEditWhat->currentIndex();
    const T_FftFilterConfig& s = UConfig.FftFilters.Filter[Channel()];
    FftGraphLevelMin = s.GraphMinLevel;
    FftGraphLevelMax = s.GraphMaxLevel;
    QImage image(Img_FreqResp->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    FFTFILT_DrawResponseGraph(&image, Channel());
    Img_FreqResp->Image = image;
    Img_FreqResp->update();
    --UpdatingCount;
}

// Common end of the zoom and scroll buttons: a step of 1 zooms in, -1 zooms out, and 0 only moves
// the view to the new centre. The buttons are updated last, since what is possible depends on the
// new range.
void TFilterControlForm::ZoomGraph(double centre, int steps)
{
    ++UpdatingCount;
    Editor.ZoomGraph(Channel(), centre, steps);
    RedrawGraph();
    UpdateZoomButtons();
    --UpdatingCount;
}

void TFilterControlForm::UpdateZoomButtons()
{
    const T_FftZoomButtons b = Editor.ZoomButtons(Channel(), Img_FreqResp->width());
    Btn_ZoomIn->setEnabled(b.ZoomIn);
    Btn_ZoomOut->setEnabled(b.ZoomOut);
    Btn_ScrollLeft->setEnabled(b.ScrollLeft);
    Btn_ScrollRight->setEnabled(b.ScrollRight);
}

void TFilterControlForm::SetEditMode(int mode)
{
    ++UpdatingCount;
    // Compared before Editor.SetEditMode is called, as the old mode is needed further down to tell
    // entering smoothing from choosing it again.
    const bool modeChanged = mode != Editor.Mode;
    CB_CurveEditMode->setCurrentIndex(mode);
    for (QWidget* w : std::initializer_list<QWidget*>{TBar_G1, TB1_Info, TBar_G2, TB2_Info}) {
        w->setVisible(mode == FFTGE_MODE_SMOOTH);
    }
    // The backup is taken before the mode is handed to the editor, so that the new mode starts
    // from the curve as it is now.
    Editor.BackupEditCurve(Channel(), CB_FftEditWhat->currentIndex());
    Editor.SetEditMode(mode);
    static const char* const kHints[] = {"Curve Editing Mode : Point-by-Point",
                                         "Curve Editing Mode : Polygon (linear interpolation)",
                                         "Curve Editing Mode : Smoothing lowpass (use scrollers on left side)"};
    CB_CurveEditMode->setToolTip(mode >= 0 && mode <= 2 ? kHints[mode] : "Curve Editing Mode");
    if (mode == FFTGE_MODE_SMOOTH && modeChanged) {
        // Starting positions, set only on entering smoothing, so that choosing it again keeps the
        // user's. The counter is still raised here; otherwise each setValue would run
        // ApplySmoothing and alter the curve before the user moved anything.
        TBar_G1->setValue(50);
        TBar_G2->setValue(28);
        TB1_Info->setText("Smoothing Lowpass Cutoff");
        TB2_Info->setText("Smoothing LP Transition Width");
    }
    --UpdatingCount;
}

void TFilterControlForm::ApplySmoothing()
{
    const double g1 = static_cast<double>(TBar_G1->value()) / TBar_G1->maximum();
    const double g2 = static_cast<double>(TBar_G2->value()) / TBar_G2->maximum();
    if (!Editor.ApplySmoothing(Channel(), CB_FftEditWhat->currentIndex(), g1, g2)) return;
    RedrawGraph();
    // The editor gets the plain slider fractions, while the labels show their squares: position 50
    // of 100 is passed as 0.5 and shown as 0.25.
    TB1_Info->setText(QString::fromStdString("Smoothing LP Cutoff : " + FFTFC_FormatNumber(g1 * g1, 3, 3)));
    TB2_Info->setText(QString::fromStdString("Smoothing LP T-Width: " + FFTFC_FormatNumber(g2 * g2, 3, 3)));
}

void TFilterControlForm::Btn_ZoomInClick()
{
    const T_FftGraphWindowSettings w = FFTFILT_GraphWindowSettings();
    // The remembered centre may lie outside the visible range after scrolling; then the middle of
    // the range is used. With 300 to 2700 Hz shown and a centre of 5000 Hz, the zoom goes to 1500
    // Hz.
    const double centre =
        Editor.ZoomCentre >= *w.Fmin && Editor.ZoomCentre <= *w.Fmax ? Editor.ZoomCentre : (*w.Fmin + *w.Fmax) / 2.0;
    ZoomGraph(centre, 1);
}

void TFilterControlForm::Btn_ZoomOutClick()
{
    // The level range is widened first, so that ShowLevelFields and the redraw inside ZoomGraph
    // already use the new levels. The huge negative centre is no frequency a user could pick;
    // FftFilterChanged passes the same one.
    Editor.WidenLevels(Channel());
    ShowLevelFields();
    ZoomGraph(-1e300, -1);
}

void TFilterControlForm::Btn_ScrollLeftClick()
{
    ZoomGraph(Editor.ScrollCentre(Channel(), true), 0);
}

void TFilterControlForm::Btn_ScrollRightClick()
{
    ZoomGraph(Editor.ScrollCentre(Channel(), false), 0);
}

void TFilterControlForm::MI_ZoomInClick()
{
    // The menu zooms to the frequency under the mouse and stores it, so a following click on "+"
    // continues around the same place.
    Editor.ZoomCentre = Editor.MouseFreq;
    ZoomGraph(Editor.ZoomCentre, 1);
}
