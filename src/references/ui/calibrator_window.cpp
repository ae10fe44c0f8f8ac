// The calibrator window: widgets over the logic of references/calibrator_view.h and the scope of
// references/ui/calibrator_scope.h.
#include "references/ui/calibrator_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/splash_screen.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "dsp/timestamp_resampler.h"
#include "engine/circuit_components.h"
#include "engine/circuit_node_lists.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"
#include "engine/tap_points.h"
#include "references/freq_calibrator.h"
#include "script/system_commands.h"
#include "util/help_launcher.h"

namespace {

// The one instance of the window, shared by the factory functions and SRCALUI_ShowModal. The
// QPointer turns null by itself when the form is deleted, whether by its parent or by the factory,
// so the next request builds a new form instead of using a dangling pointer.
QPointer<TSRCalibForm> g_Form;

// Component numbers for SOUND_GetComponentState. The first decides whether a measured rate may go
// into the table, and both choose the colours in ShowStatusPanels.
constexpr int kSrCalibratorComponent = 220;
constexpr int kFoCalibratorComponent = 221;

// Returns the same pointer with its concrete type, so a widget can be created, named and stored in
// one expression. The names matter at run time: Cb_ScopeOptionChange finds the scope page by its
// name.
template <typename W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Splits 0xRRGGBB into its bytes: 0xFF7F00 gives red 255, green 127, blue 0. Bits above the lowest
// 24 are ignored.
QColor Rgb(uint32_t rgb)
{
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
}

// Colours the widget's role; CIRCUIT_COLOR_BUTTON_FACE stands for the style's own colour.
void Paint(QWidget* w, QPalette::ColorRole role, uint32_t rgb)
{
    // Starting from the application's palette, not the widget's present one, drops a colour set by
    // an earlier call. That is how the button-face value brings the normal look back.
    QPalette palette = QApplication::palette(w);
    const bool own = rgb != CIRCUIT_COLOR_BUTTON_FACE;
    if (own) palette.setColor(role, Rgb(rgb));
    // Setting a palette causes a change event and a repaint, so an equal one is skipped.
    if (w->palette() != palette) w->setPalette(palette);
    // A label does not fill its own background, so the Window role needs the automatic fill to
    // become visible. The Base role of an edit field is painted by the field itself.
    w->setAutoFillBackground(role == QPalette::Window && own);
}

// Setting the text of an edit field moves the cursor and drops the selection. Skipping equal text
// lets the user select and copy a readout while the timer keeps refreshing it.
void SetText(QLineEdit* e, const std::string& text)
{
    const QString t = QString::fromStdString(text);
    if (e->text() != t) e->setText(t);
}

// Equal text is skipped to spare the label a new size calculation and repaint at every refresh.
void SetText(QLabel* l, const std::string& text)
{
    const QString t = QString::fromStdString(text);
    if (l->text() != t) l->setText(t);
}

// The field is made without a parent; it gets one, and with it an owner, when it is added to the
// grid of a tab page.
QLineEdit* Edit(const char* name, int width = 80)
{
    auto* e = Named(new QLineEdit, name);
    e->setMaximumWidth(width);
    return e;
}

// Read-only rather than disabled, so the value can still be selected and copied.
QLineEdit* ReadOnly(const char* name)
{
    auto* e = Named(new QLineEdit, name);
    e->setReadOnly(true);
    return e;
}

QLabel* Panel(const char* name)
{
    auto* l = Named(new QLabel, name);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setMinimumHeight(22);
    return l;
}

std::string Text(const QLineEdit* e)
{
    return e->text().toStdString();
}

// The tap point a source list shows; with nothing selected (or an unknown text) the configured
// one stays, rather than the parser's "no node" turning into node 255.
int SourceNode(const QComboBox* combo, int32_t configured)
{
    // The temporary string lives until the end of this statement, so the pointer from c_str()
    // stays valid during the call. The sign must be tested before masking, because -1 & 0xFF is
    // 255 and would look like a real node.
    const int node = CLI_ParseNodeName(combo->currentText().toStdString().c_str());
    return node >= 0 ? (node & 0xFF) : (configured & 0xFF);
}

}  // namespace

// The scope's image: shows the last drawing and the marker rectangle, hands the mouse to the form.
class TCalScopeImage : public QWidget {
  public:
    // The form pointer is only borrowed. The image ends up as a child of that form through the tab
    // page's layout, so the form owns it and not the other way round.
    explicit TCalScopeImage(TSRCalibForm* form) : form_(form)
    {
        setObjectName(QStringLiteral("Img_Scope"));
        // Qt then does not erase the background before paintEvent, which avoids flicker when the
        // image is repainted several times a second.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, Qt reports moves only while a button is held.
        setMouseTracking(true);
        setMinimumSize(200, 120);
    }
    // DrawScope creates and fills this image, paintEvent only copies it to the screen. It is null
    // until the first drawing.
    QImage Image;

  protected:
    // A new size (the tab shown for the first time, the window resized) is drawn at the next tick.
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        form_->RequestScopeRedraw();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (Image.isNull()) p.fillRect(rect(), Qt::black);
        else p.drawImage(0, 0, Image);
        // The marker is painted over the widget, not into Image. Dragging it therefore needs just
        // a repaint, and no old rectangle has to be removed from the scope picture.
        const T_CalScope& s = form_->Scope();
        if (s.MarkerVisible) {  // the marker rectangle
            p.setPen(QPen(Qt::white, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(CALSCOPE_MarkerRect(s));
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // A right click sets the start pixel too, but moves with only the right button held are
        // reported as not held, since mouseMoveEvent tests the left button alone.
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) form_->Img_ScopeMouseDown(e->pos());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // In a move event button() is always NoButton; the buttons held down are found in
        // buttons().
        form_->Img_ScopeMouseMove(e->pos(), (e->buttons() & Qt::LeftButton) != 0);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The scope needs the pixel inside the widget, while the menu that follows is placed in
        // screen coordinates.
        form_->Img_ScopeMouseUp(e->pos(), e->globalPosition().toPoint());
    }

  private:
    TSRCalibForm* form_;
};

// Builds the widgets without values; showEvent fills them through FormShow each time the window
// appears. From then on the timer drives the display: it collects messages, refreshes readouts and
// panels and redraws the scope. User actions write settings or set flags, which the next tick
// picks up.
TSRCalibForm::TSRCalibForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    SplashScreen_SetText(nullptr, "creating SR-calib window");
    setObjectName(QStringLiteral("SRCalibForm"));
    setWindowTitle(QStringLiteral("Sampling Rate and Frequency Correction"));
    PageControl1 = Named(new QTabWidget, "PageControl1");
    // The sampling rate tab must stay first: RunModal and MI_ScopeDisplayModeClick select it by
    // index 0.
    PageControl1->addTab(BuildSrTab(), QStringLiteral("Sampling Rate Detector"));
    PageControl1->addTab(BuildFoTab(), QStringLiteral("Frq Offset Detector"));
    PageControl1->addTab(BuildScopeTab(), QStringLiteral("Scope"));
    PageControl1->addTab(BuildDebugTab(), QStringLiteral("Debug"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(PageControl1);
    BuildScopeMenu();
    setMinimumSize(367, 408);
    resize(560, 480);
    // Must come after resize(), because rect() uses the current size. At 560 x 480 its centre is
    // (279, 239), so with the screen's centre at (959, 519) the window moves to (680, 280).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TSRCalibForm::Timer1Timer);
    // Started here and not on showing, so messages and measurements are also collected while the
    // window is hidden.
    Timer1->start();
    SplashScreen_SetText(nullptr, "created SR-calib window");
}

TSRCalibForm::~TSRCalibForm()
{
    // If the form is deleted while RunModal waits, its loop must end or the caller would stay
    // blocked. RunModal then sees that the form is gone and leaves without touching members.
    if (modalLoop_ != nullptr) modalLoop_->quit();
}

// Creates the widgets first and connects them at the end, since the connections need existing
// objects. Box indices are used directly as setting values, so the order of the items is part of
// the stored configuration.
QWidget* TSRCalibForm::BuildSrTab()
{
    auto* page = Named(new QWidget, "TS_SRCalibrator");
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(3);
    Chk_CalibEnabled = Named(new QCheckBox(QStringLiteral("Enabled")), "Chk_CalibEnabled");
    Chk_MeasureOnly = Named(new QCheckBox(QStringLiteral("measure only")), "Chk_MeasureOnly");
    Cb_SRcal_SourceChannel = Named(new QComboBox, "Cb_SRcal_SourceChannel");
    Chk_SRcalComplexInput = Named(new QCheckBox(QStringLiteral("I/Q input")), "Chk_SRcalComplexInput");
    grid->addWidget(Chk_CalibEnabled, 0, 0);
    grid->addWidget(Chk_MeasureOnly, 0, 1);
    grid->addWidget(Cb_SRcal_SourceChannel, 0, 2, 1, 2);
    grid->addWidget(Chk_SRcalComplexInput, 0, 4);

    CB_SRCalibAlgo = Named(new QComboBox, "CB_SRCalibAlgo");
    // The item index is the algorithm number that FillSrTab selects and ReadSrTab returns.
    for (const char* item : CALWIN_AlgorithmItems) CB_SRCalibAlgo->addItem(QString::fromLatin1(item));
    grid->addWidget(new QLabel(QStringLiteral("Mode / algorithm")), 1, 0);
    grid->addWidget(CB_SRCalibAlgo, 1, 1, 1, 4);
    Cb_RefFrequency = Named(new QComboBox, "Cb_RefFrequency");
    Cb_RefFrequency->setEditable(true);
    // Otherwise Enter would add each typed frequency to the list of presets.
    Cb_RefFrequency->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : CALWIN_ReferencePresetItems) Cb_RefFrequency->addItem(QString::fromLatin1(item));
    grid->addWidget(new QLabel(QStringLiteral("Sync freq/ Source")), 2, 0);
    grid->addWidget(Cb_RefFrequency, 2, 1, 1, 4);

    Lab_SR_Periodicity = Named(new QLabel(QStringLiteral("Periodicity:")), "Lab_SR_Periodicity");
    Ed_SRCalib_Periodicity = Edit("Ed_SRCalib_Periodicity", 110);
    Ed_SyncPulseWidth = Edit("Ed_SyncPulseWidth");
    grid->addWidget(Lab_SR_Periodicity, 3, 0);
    grid->addWidget(Ed_SRCalib_Periodicity, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Pulse width")), 3, 2);
    grid->addWidget(Ed_SyncPulseWidth, 3, 3);
    Ed_MinRefAmpl = Edit("Ed_MinRefAmpl", 50);
    Ed_SRCalib_UpdateCycle = Edit("Ed_SRCalib_UpdateCycle", 50);
    grid->addWidget(new QLabel(QStringLiteral("Min ampl. dBfs")), 4, 0);
    grid->addWidget(Ed_MinRefAmpl, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Ud. cycle  s")), 4, 2);
    grid->addWidget(Ed_SRCalib_UpdateCycle, 4, 3);
    Ed_ObservedBandwidth = Edit("Ed_ObservedBandwidth", 60);
    Ed_MaxSRLockOffset = Edit("Ed_MaxSRLockOffset", 50);
    grid->addWidget(new QLabel(QStringLiteral("Bandwidth  Hz")), 5, 0);
    grid->addWidget(Ed_ObservedBandwidth, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("Max offset ppm")), 5, 2);
    grid->addWidget(Ed_MaxSRLockOffset, 5, 3);
    Ed_SR_Averages = Edit("Ed_SR_Averages", 50);
    Cb_ScopeOption = Named(new QComboBox, "Cb_ScopeOption");
    // Five empty items as placeholders: their texts depend on the algorithm and are written by
    // UpdateAlgorithmLabels, which can only rename items that already exist.
    for (int i = 0; i < 5; ++i) Cb_ScopeOption->addItem(QString());
    grid->addWidget(new QLabel(QStringLiteral("Avrg")), 6, 0);
    grid->addWidget(Ed_SR_Averages, 6, 1);
    grid->addWidget(new QLabel(QStringLiteral("Scope Option")), 6, 2);
    grid->addWidget(Cb_ScopeOption, 6, 3, 1, 2);
    Cb_SyncdResample = Named(new QComboBox, "Cb_SyncdResample");
    for (const char* item : CALWIN_ResampleItems) Cb_SyncdResample->addItem(QString::fromLatin1(item));
    grid->addWidget(new QLabel(QStringLiteral("Sync'd Resample")), 7, 0);
    grid->addWidget(Cb_SyncdResample, 7, 1, 1, 3);

    Chk_GpsPhaseLock = Named(new QCheckBox(QStringLiteral("GPS phase lock")), "Chk_GpsPhaseLock");
    Chk_PulseOutput = Named(new QCheckBox(QStringLiteral("Sync pulse out")), "Chk_PulseOutput");
    Chk_NMEA_after_SyncPulse = Named(new QCheckBox(QStringLiteral("NMEA after Sync")), "Chk_NMEA_after_SyncPulse");
    Chk_SubtractSyncPulse = Named(new QCheckBox(QStringLiteral("Subtract pulse")), "Chk_SubtractSyncPulse");
    Chk_AlternativeAlgo = Named(new QCheckBox(QStringLiteral("alternative Algor.")), "Chk_AlternativeAlgo");
    auto* checks = new QHBoxLayout;
    for (QCheckBox* c : {Chk_GpsPhaseLock, Chk_PulseOutput, Chk_NMEA_after_SyncPulse}) checks->addWidget(c);
    checks->addStretch(1);
    grid->addLayout(checks, 8, 0, 1, 5);
    auto* checks2 = new QHBoxLayout;
    for (QCheckBox* c : {Chk_SubtractSyncPulse, Chk_AlternativeAlgo}) checks2->addWidget(c);
    checks2->addStretch(1);
    grid->addLayout(checks2, 9, 0, 1, 5);

    Ed_CurrLockedSR = ReadOnly("Ed_CurrLockedSR");
    Btn_SRtoTable = Named(new QPushButton(QStringLiteral("->")), "Btn_SRtoTable");
    Btn_SRtoTable->setMaximumWidth(32);
    Ed_SRinTable = ReadOnly("Ed_SRinTable");
    // A flat button looks like a label but can be clicked; it opens the audio settings page.
    Lab_CalibTable = Named(new QPushButton(QStringLiteral("in calib table:")), "Lab_CalibTable");
    Lab_CalibTable->setFlat(true);
    grid->addWidget(new QLabel(QStringLiteral("Meas'd SR")), 10, 0);
    grid->addWidget(Ed_CurrLockedSR, 10, 1);
    grid->addWidget(Btn_SRtoTable, 10, 2);
    grid->addWidget(Lab_CalibTable, 10, 3);
    grid->addWidget(Ed_SRinTable, 10, 4);
    Lab_DecimationScheme = Named(new QLabel, "Lab_DecimationScheme");
    Lab_SignalLevels = Named(new QLabel, "Lab_SignalLevels");
    Lab_RefLockPhase = Named(new QLabel, "Lab_RefLockPhase");
    Lab_SRTimeInfo = Named(new QLabel, "Lab_SRTimeInfo");
    // The counter keeps the rest in order: four labels take rows 11 to 14, the history spans 15
    // and 16 with its two buttons beside it, the status panel gets 17 and the buttons 18.
    int row = 11;
    for (QLabel* l : {Lab_DecimationScheme, Lab_SignalLevels, Lab_RefLockPhase, Lab_SRTimeInfo}) {
        grid->addWidget(l, row++, 0, 1, 5);
    }
    Mem_SR_History = Named(new QPlainTextEdit, "Mem_SR_History");
    Mem_SR_History->setMaximumHeight(60);
    Btn_ClearSRHistory = Named(new QPushButton(QStringLiteral("Clear")), "Btn_ClearSRHistory");
    Btn_CopySRHistory = Named(new QPushButton(QStringLiteral("Copy")), "Btn_CopySRHistory");
    grid->addWidget(Mem_SR_History, row, 0, 2, 4);
    grid->addWidget(Btn_ClearSRHistory, row, 4);
    grid->addWidget(Btn_CopySRHistory, row + 1, 4);
    row += 2;
    Pnl_Status = Panel("Pnl_Status");
    grid->addWidget(Pnl_Status, row++, 0, 1, 5);
    Btn_ApplySRCalib = Named(new QPushButton(QStringLiteral("Apply")), "Btn_ApplySRCalib");
    Btn_CloseSRCalib = Named(new QPushButton(QStringLiteral("Close")), "Btn_CloseSRCalib");
    Btn_HelpSRCalib = Named(new QPushButton(QStringLiteral("Help")), "Btn_HelpSRCalib");
    Btn_ShowGPS = Named(new QPushButton(QStringLiteral("GPS")), "Btn_ShowGPS");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Btn_ApplySRCalib, Btn_CloseSRCalib, Btn_ShowGPS, Btn_HelpSRCalib}) buttons->addWidget(b);
    grid->addLayout(buttons, row, 0, 1, 5);
    grid->setColumnStretch(4, 1);

    connect(Btn_ApplySRCalib, &QPushButton::clicked, this, &TSRCalibForm::Btn_ApplySRCalibClick);
    connect(Btn_CloseSRCalib, &QPushButton::clicked, this, &TSRCalibForm::Btn_CloseSRCalibClick);
    connect(Btn_HelpSRCalib, &QPushButton::clicked, this, [] { HELP_ShowTopic(770); });
    connect(Btn_ShowGPS, &QPushButton::clicked, this, &TSRCalibForm::Btn_ShowGPSClick);
    connect(Btn_SRtoTable, &QPushButton::clicked, this, &TSRCalibForm::Btn_SRtoTableClick);
    connect(Lab_CalibTable, &QPushButton::clicked, this, &TSRCalibForm::Lab_CalibTableClick);
    connect(Btn_ClearSRHistory, &QPushButton::clicked, this, &TSRCalibForm::Btn_ClearSRHistoryClick);
    connect(Btn_CopySRHistory, &QPushButton::clicked, this, &TSRCalibForm::Btn_CopySRHistoryClick);
    // These options work at once. "Measure only" and "I/Q input" are not in the list and wait for
    // Apply. The clicked signal comes from the user alone, not from setChecked, so filling the tab
    // does not write the settings back.
    for (QCheckBox* c : {Chk_CalibEnabled, Chk_SubtractSyncPulse, Chk_PulseOutput, Chk_AlternativeAlgo,
                         Chk_GpsPhaseLock, Chk_NMEA_after_SyncPulse}) {
        connect(c, &QCheckBox::clicked, this, &TSRCalibForm::ApplyOptionsImmediately);
    }
    // The activated signal is sent for a choice by the user, also when the same item is picked
    // again; the handler filters that case.
    connect(Cb_SyncdResample, &QComboBox::activated, this, &TSRCalibForm::Cb_SyncdResampleClick);
    // This signal also comes when code changes the index, as in FillSrTab and
    // Cb_RefFrequencyChange. Those raise guard_ so that the handler does nothing.
    connect(CB_SRCalibAlgo, &QComboBox::currentIndexChanged, this, &TSRCalibForm::CB_SRCalibAlgoChange);
    // A picked preset, or a typed reference once the typing is done: evaluated at every keystroke,
    // a GPS algorithm would replace the first digits of a frequency with its pulse rate.
    connect(Cb_RefFrequency, &QComboBox::activated, this, &TSRCalibForm::Cb_RefFrequencyChange);
    connect(Cb_RefFrequency->lineEdit(), &QLineEdit::editingFinished, this, &TSRCalibForm::Cb_RefFrequencyChange);
    connect(Cb_ScopeOption, &QComboBox::activated, this, &TSRCalibForm::Cb_ScopeOptionChange);
    return page;
}

// Unlike the sampling rate tab, no option here works at once: the edits are read only in
// Btn_ApplyFoCalibClick.
QWidget* TSRCalibForm::BuildFoTab()
{
    auto* page = Named(new QWidget, "TS_FOCalibrator");
    auto* grid = new QGridLayout(page);
    int row = 0;
    for (const char* line : {"Use this detector to compensate the frequency drift  of a  longwave-",
                             "or shortwave receiver. The offset can be \"applied\"  in the FFT-",
                             "settings for the spectrum Analyser. These are AUDIO frequencies :"}) {
        grid->addWidget(new QLabel(QString::fromLatin1(line)), row++, 0, 1, 4);
    }
    Chk_FOC_Enabled = Named(new QCheckBox(QStringLiteral("Enabled")), "Chk_FOC_Enabled");
    Cb_FOcal_SourceChannel = Named(new QComboBox, "Cb_FOcal_SourceChannel");
    Chk_FOcal_ComplexInput = Named(new QCheckBox(QStringLiteral("I/Q input")), "Chk_FOcal_ComplexInput");
    grid->addWidget(Chk_FOC_Enabled, row, 0);
    grid->addWidget(Cb_FOcal_SourceChannel, row, 1, 1, 2);
    grid->addWidget(Chk_FOcal_ComplexInput, row++, 3);
    // Each entry holds the address of a member pointer, so the loop below can create the field and
    // store it in the right member. A new field needs just one more entry, as the rows are counted
    // along.
    const struct {
        const char* caption;
        QLineEdit** edit;
        const char* name;
        bool readOnly;
    } fields[] = {
        {"Ref. frequency  Hz", &Ed_FOC_RefFreq, "Ed_FOC_RefFreq", false},
        {"Min ampl. dBfs", &Ed_FOC_MinAmpl, "Ed_FOC_MinAmpl", false},
        {"Bandwidth  Hz", &Ed_FOC_Bandwidth, "Ed_FOC_Bandwidth", false},
        {"Max offset  Hz", &Ed_FOC_MaxOffset, "Ed_FOC_MaxOffset", false},
        {"Avrg", &Ed_FOC_Averages, "Ed_FOC_Averages", false},
        {"Measured freq  Hz", &Ed_FOC_MeasuredFreq, "Ed_FOC_MeasuredFreq", true},
        {"Average offset  Hz", &Ed_FOC_AvrgOffset, "Ed_FOC_AvrgOffset", true},
    };
    for (const auto& f : fields) {
        *f.edit = f.readOnly ? ReadOnly(f.name) : Edit(f.name, 120);
        grid->addWidget(new QLabel(QString::fromLatin1(f.caption)), row, 0);
        grid->addWidget(*f.edit, row++, 1, 1, 2);
    }
    Lab_FOC_Phase = Named(new QLabel, "Lab_FOC_Phase");
    Lab_FOC_Levels = Named(new QLabel, "Lab_FOC_Levels");
    grid->addWidget(Lab_FOC_Phase, row++, 0, 1, 4);
    grid->addWidget(Lab_FOC_Levels, row++, 0, 1, 4);
    Pnl_FOC_Status = Panel("Pnl_FOC_Status");
    grid->addWidget(Pnl_FOC_Status, row++, 0, 1, 4);
    // The empty row takes all spare height and so keeps the buttons at the bottom.
    grid->setRowStretch(row++, 1);
    Btn_ApplyFoCalib = Named(new QPushButton(QStringLiteral("Apply")), "Btn_ApplyFoCalib");
    Btn_CloseFoCalib = Named(new QPushButton(QStringLiteral("Close")), "Btn_CloseFoCalib");
    Btn_HelpFoCalib = Named(new QPushButton(QStringLiteral("Help")), "Btn_HelpFoCalib");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Btn_ApplyFoCalib, Btn_CloseFoCalib, Btn_HelpFoCalib}) buttons->addWidget(b);
    grid->addLayout(buttons, row, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    connect(Btn_ApplyFoCalib, &QPushButton::clicked, this, &TSRCalibForm::Btn_ApplyFoCalibClick);
    connect(Btn_CloseFoCalib, &QPushButton::clicked, this, &TSRCalibForm::Btn_CloseFoCalibClick);
    connect(Btn_HelpFoCalib, &QPushButton::clicked, this, [] { HELP_ShowTopic(775); });
    return page;
}

QWidget* TSRCalibForm::BuildScopeTab()
{
    auto* page = Named(new QWidget, "TS_Scope");
    auto* layout = new QVBoxLayout(page);
    // Without margins the scope image gets the whole page.
    layout->setContentsMargins(0, 0, 0, 0);
    // Must exist before the timer's first tick, since DrawScope uses it without a test.
    Img_Scope = new TCalScopeImage(this);
    layout->addWidget(Img_Scope);
    return page;
}

// Mem_Debug is filled by AppendDebug at the timer ticks. The menu is opened by the "M" button, and
// its test items talk to the pulse detector through a single command value.
QWidget* TSRCalibForm::BuildDebugTab()
{
    auto* page = Named(new QWidget, "TS_Debug");
    auto* layout = new QVBoxLayout(page);
    Mem_Debug = Named(new QPlainTextEdit, "Mem_Debug");
    Mem_Debug->setReadOnly(true);
    Mem_Debug->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Mem_Debug);
    Btn_ClearDebugMessages = Named(new QPushButton(QStringLiteral("Clear")), "Btn_ClearDebugMessages");
    Btn_Copy2Clipboard = Named(new QPushButton(QStringLiteral("Copy")), "Btn_Copy2Clipboard");
    Btn_PauseDebugOutput = Named(new QPushButton(QStringLiteral("pause")), "Btn_PauseDebugOutput");
    Btn_Menu = Named(new QPushButton(QStringLiteral("M")), "Btn_Menu");
    Btn_Menu->setMaximumWidth(32);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Btn_ClearDebugMessages, Btn_Copy2Clipboard, Btn_PauseDebugOutput, Btn_Menu}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    PM_Debug = Named(new QMenu(this), "PM_Debug");
    // An item only leaves a command number in the detector and does not wait for its execution.
    // There is room for one: a second choice made before the first is taken replaces it.
    const auto command = [](int cmd) { SRCalibrator.PulseDetector.TestCommand.store(cmd); };
    PM_Debug->addAction(QStringLiteral("Simulate a detector glitch (drop one sync pulse)"), this,
                        [command] { command(PULSEDET_CMD_DISCARD_PULSE); })
        ->setObjectName(QStringLiteral("MI_SimDetectorGlitch"));
    PM_Debug->addAction(QStringLiteral("Simulate a lost sample (drop one input sample)"), this,
                        [command] { command(PULSEDET_CMD_DROP_SAMPLE); })
        ->setObjectName(QStringLiteral("MI_SimLostSample"));
    PM_Debug->addAction(QStringLiteral("Dump the GPS pulse detector's variables"), this,
                        [command] { command(PULSEDET_CMD_DUMP_STATE); })
        ->setObjectName(QStringLiteral("MI_DumpGpsPulseDetectorVariables"));
    PM_Debug->addAction(QStringLiteral("Help"), this, [] { HELP_ShowTopic(779); })
        ->setObjectName(QStringLiteral("MI_HelpDebug"));
    connect(Btn_ClearDebugMessages, &QPushButton::clicked, this, &TSRCalibForm::Btn_ClearDebugMessagesClick);
    connect(Btn_Copy2Clipboard, &QPushButton::clicked, this, &TSRCalibForm::Btn_Copy2ClipboardClick);
    connect(Btn_PauseDebugOutput, &QPushButton::clicked, this, &TSRCalibForm::Btn_PauseDebugOutputClick);
    connect(Btn_Menu, &QPushButton::clicked, this, &TSRCalibForm::Btn_MenuClick);
    return page;
}

// The actions whose text, tick or availability changes are kept in members; PM_ScopeScreenPopup
// sets them just before the menu opens.
void TSRCalibForm::BuildScopeMenu()
{
    PM_ScopeScreen = Named(new QMenu(this), "PM_ScopeScreen");
    // Takes a member function without arguments as handler and returns the action, so that callers
    // can keep those they have to change later.
    const auto item = [this](const char* text, const char* name, void (TSRCalibForm::*handler)()) {
        QAction* a = PM_ScopeScreen->addAction(QString::fromLatin1(text), this, handler);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    // This item only displays something: it has no handler, and its text is written before each
    // popup.
    MI_MarkedArea = PM_ScopeScreen->addAction(QString());
    MI_MarkedArea->setObjectName(QStringLiteral("MI_MarkedArea"));
    PM_ScopeScreen->addSeparator();
    MI_ZoomIntoSelection = item("Zoom &in (into marked selection)", "MI_ZoomIntoSelection",
                                &TSRCalibForm::MI_ZoomIntoSelectionClick);
    item("Zoom &out", "MI_ZoomOut", &TSRCalibForm::MI_ZoomOutClick);
    item("&Reset zoom", "MI_ResetZoom", &TSRCalibForm::MI_ResetZoomClick);
    item("Scroll &left", "MI_ScrollLeft", &TSRCalibForm::MI_ScrollLeftClick);
    item("Scroll r&ight", "MI_ScrollRight", &TSRCalibForm::MI_ScrollRightClick);
    PM_ScopeScreen->addSeparator();
    MI_SlowFade = item("Slow-fade image", "MI_SlowFade", &TSRCalibForm::MI_SlowFadeClick);
    item("Scope display mode ..", "MI_ScopeDisplayMode", &TSRCalibForm::MI_ScopeDisplayModeClick);
    MI_ShowInterpolatedSegment = item("Show interpolated segments (orange)", "MI_ShowInterpolatedSegment",
                                      &TSRCalibForm::MI_ShowInterpolatedSegmentClick);
    MI_ShowSubtractedSyncPulse = item("Show subtracted, reconstructed pulse (green)", "MI_ShowSubtractedSyncPulse",
                                      &TSRCalibForm::MI_ShowSubtractedSyncPulseClick);
    item("Restart reconstructing pulse", "MI_RestartPulseReconstruction",
         &TSRCalibForm::MI_RestartPulseReconstructionClick);
    MI_PauseDisplay = item("Pause display", "MI_PauseDisplay", &TSRCalibForm::MI_PauseDisplayClick);
    PM_ScopeScreen->addSeparator();
    item("Help on scope display", "MI_HelpOnScopeDisplay", &TSRCalibForm::MI_HelpOnScopeDisplayClick);
    // A click flips the tick by itself, but the tick is set again from the stored settings before
    // the next popup, so the settings decide and not the menu.
    for (QAction* a : {MI_SlowFade, MI_ShowInterpolatedSegment, MI_ShowSubtractedSyncPulse, MI_PauseDisplay}) {
        a->setCheckable(true);
    }
}

// Each showing reloads both tabs from the configuration, so edits that were not applied are lost
// when the window is hidden and shown again.
void TSRCalibForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TSRCalibForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only flags are set here. The drawing follows at the next tick, so dragging the window's edge
    // does not draw the scope for every intermediate size.
    scope_.FullRedraw = scope_.RedrawRequest = true;
}

void TSRCalibForm::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape neither apply nor close the window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Closing by the title bar while modal counts as Cancel. After an Ok, or when not modal,
// FinishModal does nothing.
void TSRCalibForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    FinishModal(false);
}

// Runs from showEvent, and directly from RunModal when the window is already visible. modal_ must
// be set before, as it decides the captions of the two buttons.
void TSRCalibForm::FormShow()
{
    FillSrTab();
    FillFoTab();
    const bool modal = modal_;
    Btn_ApplySRCalib->setText(modal ? QStringLiteral("Ok") : QStringLiteral("Apply"));
    Btn_CloseSRCalib->setText(modal ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    if (modal) Cb_RefFrequency->setFocus();
}

void TSRCalibForm::FillSourceCombo(QComboBox* combo, int node)
{
    // Limits the nodes offered: 0xAAA has bits 1, 3, 5, 7, 9 and 11 set and serves for fewer than
    // two ADC channels, 0x1FFE has bits 1 to 12.
    const uint32_t mask = UConfig.ADC_Channels < 2 ? 0xAAAu : 0x1FFEu;
    const T_CircuitNodeList list = CIRCUIT_FillNodeComboBox(mask, node, 8);
    combo->clear();
    for (const std::string& item : list.Items) combo->addItem(QString::fromStdString(item));
    // With an index of -1 the box shows no selection, and SourceNode then keeps the configured
    // node when the tab is read.
    combo->setCurrentIndex(list.Selected);
}

void TSRCalibForm::FillSrTab()
{
    // While guard_ is above zero the change handlers return at once, so filling is not mistaken
    // for user input. It is a counter because calls nest: UpdateAlgorithmLabels below raises it to
    // 2 and back to 1, and a plain flag would be cleared too early.
    ++guard_;
    const T_SrCalSettingsView v = CALWIN_ShowSrSettings();
    Chk_CalibEnabled->setChecked(v.Enabled);
    Chk_MeasureOnly->setChecked(v.MeasureOnly);
    Paint(Ed_CurrLockedSR, QPalette::Base, v.MeasureOnly ? CALWIN_SILVER : CALWIN_WHITE);
    FillSourceCombo(Cb_SRcal_SourceChannel, v.SourceNode);
    Chk_SRcalComplexInput->setChecked(v.ComplexInput);
    // A number outside 0 to 4 leaves the box without a selection instead of showing a wrong
    // algorithm.
    CB_SRCalibAlgo->setCurrentIndex(v.Algorithm >= 0 && v.Algorithm < 5 ? v.Algorithm : -1);
    Cb_RefFrequency->setEditText(QString::fromStdString(v.RefFrequency));
    Ed_SRCalib_Periodicity->setText(QString::fromStdString(v.Periodicity));
    Paint(Ed_SRCalib_Periodicity, QPalette::Base, v.PeriodicityLightRed ? CALWIN_LIGHT_RED : CALWIN_WHITE);
    Ed_SyncPulseWidth->setText(QString::fromStdString(v.PulseWidth));
    Ed_MinRefAmpl->setText(QString::fromStdString(v.MinRefAmpl));
    Ed_SRCalib_UpdateCycle->setText(QString::fromStdString(v.UpdateCycle));
    Ed_ObservedBandwidth->setText(QString::fromStdString(v.Bandwidth));
    Ed_MaxSRLockOffset->setText(QString::fromStdString(v.MaxOffset));
    Ed_SR_Averages->setText(QString::fromStdString(v.Averages));
    Cb_ScopeOption->setCurrentIndex(v.ScopeOpt);
    // Remembered so that Cb_ScopeOptionChange resets the zoom only when the option really differs
    // from the one filled in.
    lastScopeOptIndex_ = v.ScopeOpt;
    Cb_SyncdResample->setCurrentIndex(v.ResampleMode);
    lastResampleIndex_ = v.ResampleMode;
    Chk_GpsPhaseLock->setChecked(v.GpsPhaseLock);
    Chk_PulseOutput->setChecked(v.PulseOutput);
    Chk_NMEA_after_SyncPulse->setChecked(v.NmeaLate);
    Chk_SubtractSyncPulse->setChecked(v.SubtractPulse);
    Chk_AlternativeAlgo->setChecked(v.AlternativeAlgo);
    // Must come last, since it reads the algorithm, the reference and the scope option set above.
    UpdateAlgorithmLabels();
    --guard_;
}

void TSRCalibForm::FillFoTab()
{
    ++guard_;
    const T_FoCalSettingsView v = CALWIN_ShowFoSettings();
    Chk_FOC_Enabled->setChecked(v.Enabled);
    FillSourceCombo(Cb_FOcal_SourceChannel, v.SourceNode);
    Chk_FOcal_ComplexInput->setChecked(v.ComplexInput);
    Ed_FOC_MinAmpl->setText(QString::fromStdString(v.MinRefAmpl));
    Ed_FOC_RefFreq->setText(QString::fromStdString(v.RefFrequency));
    Ed_FOC_Bandwidth->setText(QString::fromStdString(v.Bandwidth));
    Ed_FOC_MaxOffset->setText(QString::fromStdString(v.MaxOffset));
    Ed_FOC_Averages->setText(QString::fromStdString(v.Averages));
    --guard_;
}

// The reverse of FillSrTab. Numbers are passed on as the typed text, without conversion or range
// checks here, and a box without selection gives -1.
T_SrCalSettingsView TSRCalibForm::ReadSrTab() const
{
    T_SrCalSettingsView v;
    v.Enabled = Chk_CalibEnabled->isChecked();
    v.MeasureOnly = Chk_MeasureOnly->isChecked();
    v.SourceNode = SourceNode(Cb_SRcal_SourceChannel, UConfig.SrCalConnectTo);
    v.ComplexInput = Chk_SRcalComplexInput->isChecked();
    v.Algorithm = CB_SRCalibAlgo->currentIndex();
    v.RefFrequency = Cb_RefFrequency->currentText().toStdString();
    v.Periodicity = Text(Ed_SRCalib_Periodicity);
    v.PulseWidth = Text(Ed_SyncPulseWidth);
    v.MinRefAmpl = Text(Ed_MinRefAmpl);
    v.UpdateCycle = Text(Ed_SRCalib_UpdateCycle);
    v.Bandwidth = Text(Ed_ObservedBandwidth);
    v.MaxOffset = Text(Ed_MaxSRLockOffset);
    v.Averages = Text(Ed_SR_Averages);
    v.ScopeOpt = Cb_ScopeOption->currentIndex();
    v.ResampleMode = Cb_SyncdResample->currentIndex();
    v.GpsPhaseLock = Chk_GpsPhaseLock->isChecked();
    v.PulseOutput = Chk_PulseOutput->isChecked();
    v.NmeaLate = Chk_NMEA_after_SyncPulse->isChecked();
    v.SubtractPulse = Chk_SubtractSyncPulse->isChecked();
    v.AlternativeAlgo = Chk_AlternativeAlgo->isChecked();
    return v;
}

// Adapts captions, colours and scope option texts to the algorithm selected in the box, even when
// it is not applied yet. Nothing is written to the configuration.
void TSRCalibForm::UpdateAlgorithmLabels()
{
    ++guard_;
    const int algorithm = CB_SRCalibAlgo->currentIndex();
    Lab_SR_Periodicity->setText(QString::fromLatin1(CALWIN_PeriodicityLabel(algorithm)));
    Paint(Ed_SyncPulseWidth, QPalette::Base, CALWIN_PulseWidthSilver(algorithm) ? CALWIN_SILVER : CALWIN_WHITE);
    // An empty result means that the reference suits the algorithm and stays as typed.
    const std::string fix =
        CALWIN_GpsReferenceFix(algorithm, Cb_RefFrequency->currentText().toStdString(), UConfig.SrCalRefFrequency);
    if (!fix.empty()) Cb_RefFrequency->setEditText(QString::fromStdString(fix));
    // The chosen option is kept by position: its text may change with the algorithm, its index
    // does not.
    const int selected = Cb_ScopeOption->currentIndex();
    for (int i = 0; i < Cb_ScopeOption->count(); ++i) {
        Cb_ScopeOption->setItemText(i, QString::fromStdString(CALWIN_ScopeOptionItem(algorithm, i)));
    }
    Cb_ScopeOption->setCurrentIndex(selected);
    --guard_;
}

// Writes to the panel without updating lastSrColour_ and lastSrMessage_. The text therefore stays
// until the calibrator's message counter changes, and the colour until its state colour changes;
// the timer does not overwrite them at once.
void TSRCalibForm::ShowStatus(const char* text, uint32_t colour)
{
    Pnl_Status->setText(QString::fromLatin1(text));
    Paint(Pnl_Status, QPalette::Window, colour);
}

void TSRCalibForm::Btn_ApplySRCalibClick()
{
    // The audio settings are updated only if the stored changes call for it, as told by the return
    // value.
    if (CALWIN_ApplySrSettings(ReadSrTab())) SOUND_RequestUpdateAudioSettings();
    // Shows what was actually stored, which may differ from what was typed.
    FillSrTab();
    // No real counter is expected to equal -1, so the next tick draws the scope even if no new
    // block has arrived.
    lastBlockCount_ = lastScopeUpdate_ = -1;
    // Measurements made up to now count as already shown.
    lastMeasurement_ = FREQCAL_ReadShown(&SRCalibrator).MeasurementCount;
    scope_.FullRedraw = scope_.RedrawRequest = true;
    // Requested after the settings are stored; the other way round the calibrator could restart
    // with the old ones.
    SRCalibrator.ReinitRequest.store(1);
    if (modal_) FinishModal(true);
}

void TSRCalibForm::Btn_CloseSRCalibClick()
{
    // FinishModal hides the window and releases the waiting caller, so close() is not needed in
    // this case.
    if (modal_) {
        FinishModal(false);
        return;
    }
    close();
}

void TSRCalibForm::Btn_ApplyFoCalibClick()
{
    // The tab is read, stored and filled again so that it shows the accepted values. The restart
    // is requested last, when the new settings are in place.
    T_FoCalSettingsView v;
    v.Enabled = Chk_FOC_Enabled->isChecked();
    v.SourceNode = SourceNode(Cb_FOcal_SourceChannel, UConfig.FoCalConnectTo);
    v.ComplexInput = Chk_FOcal_ComplexInput->isChecked();
    v.MinRefAmpl = Text(Ed_FOC_MinAmpl);
    v.RefFrequency = Text(Ed_FOC_RefFreq);
    v.Bandwidth = Text(Ed_FOC_Bandwidth);
    v.MaxOffset = Text(Ed_FOC_MaxOffset);
    v.Averages = Text(Ed_FOC_Averages);
    CALWIN_ApplyFoSettings(v);
    FillFoTab();
    FOCalibrator.ReinitRequest.store(1);
}

void TSRCalibForm::Btn_CloseFoCalibClick()
{
    close();
}

// One handler for six check boxes: it stores all of them, whichever was clicked. Edits in the
// other fields stay unapplied.
void TSRCalibForm::ApplyOptionsImmediately()
{
    if (guard_ > 0) return;
    UConfig.SrCalEnabled = Chk_CalibEnabled->isChecked() ? 1 : 0;
    UConfig.SubtractPulseFromInput = Chk_SubtractSyncPulse->isChecked() ? 1 : 0;
    UConfig.TestPulseOutput = Chk_PulseOutput->isChecked() ? 1 : 0;
    UConfig.AlternativeAlgorithm = Chk_AlternativeAlgo->isChecked() ? 1 : 0;
    UConfig.PhasesLockedToGPS = Chk_GpsPhaseLock->isChecked() ? 1 : 0;
    UConfig.NMEA_late = Chk_NMEA_after_SyncPulse->isChecked() ? 1 : 0;
}

void TSRCalibForm::Cb_SyncdResampleClick()
{
    if (guard_ > 0) return;
    const int index = Cb_SyncdResample->currentIndex();
    // Picking the shown item again also arrives here; returning spares an audio update that would
    // change nothing.
    if (index == lastResampleIndex_) return;
    lastResampleIndex_ = index;
    UConfig.ResampleInputMode = index;
    SOUND_RequestUpdateAudioSettings();
}

// Only the labels follow the box. UConfig.Algorithm, which the readouts and the scope menu use, is
// not changed here.
void TSRCalibForm::CB_SRCalibAlgoChange()
{
    if (guard_ > 0) return;
    UpdateAlgorithmLabels();
}

void TSRCalibForm::Cb_RefFrequencyChange()
{
    if (guard_ > 0) return;
    // Selecting the preset's algorithm below would otherwise call CB_SRCalibAlgoChange while the
    // remaining fields are still half filled.
    ++guard_;
    const T_RefPreset p = CALWIN_ReferencePreset(Cb_RefFrequency->currentText().toStdString(),
                                                 UConfig.SrCalRefFrequency, UConfig.SampleRate);
    if (p.SampleRateTooLow) {
        ShowStatus(CALWIN_SR_TOO_LOW, 0xFF0000);
    } else if (Pnl_Status->text() == QLatin1String(CALWIN_SR_TOO_LOW)) {
        ShowStatus("", CIRCUIT_COLOR_BUTTON_FACE);
    }
    // A typed frequency that matches no preset leaves the other fields as they are.
    if (p.Matched) {
        CB_SRCalibAlgo->setCurrentIndex(p.Algorithm);
        Ed_SRCalib_Periodicity->setText(QString::fromStdString(p.Periodicity));
        Ed_SRCalib_UpdateCycle->setText(QString::fromStdString(p.UpdateCycle));
        Ed_ObservedBandwidth->setText(QString::fromStdString(p.Bandwidth));
        // The preset may have no maximum offset of its own; the user's value is then kept.
        if (p.MaxOffset) Ed_MaxSRLockOffset->setText(QString::fromStdString(*p.MaxOffset));
    }
    --guard_;
    // Called directly because the guard kept the box's own handler quiet. It comes after all
    // fields are set, since it may still replace the reference for a GPS algorithm.
    UpdateAlgorithmLabels();
}

void TSRCalibForm::Cb_ScopeOptionChange()
{
    if (guard_ > 0) return;
    const int index = Cb_ScopeOption->currentIndex();
    // The view of one display option may not fit another, so the zoom is reset on a real change.
    // Picking the same option again keeps the zoom but still brings the scope tab to the front.
    if (index != lastScopeOptIndex_) {
        lastScopeOptIndex_ = index;
        scope_.ResetZoom = scope_.FullRedraw = true;
    }
    UConfig.ScopeOpt = index;
    FREQCAL_SetScopeOptions(&SRCalibrator, index);
    // The pages are not kept in members, so this one is found by its object name; renaming it in
    // BuildScopeTab would break the switch.
    PageControl1->setCurrentWidget(PageControl1->findChild<QWidget*>(QStringLiteral("TS_Scope")));
    scope_.RedrawRequest = true;
}

void TSRCalibForm::Btn_SRtoTableClick()
{
    // Only an active calibrator's rate may replace the table's calibration.
    if (SOUND_GetComponentState(kSrCalibratorComponent) != COMPONENT_ACTIVE) {
        ShowStatus(CALWIN_CANNOT_SET_SR, CIRCUIT_COLOR_BUTTON_FACE);
        return;
    }
    // The averaged rate is stored for the nominal sample rate in the configuration.
    const double rate = FREQCAL_ReadShown(&SRCalibrator).AveragedRate;
    if (SOUND_SetCalibratedSampleRate(UConfig.SampleRate, rate)) {
        // The value is read back from the table rather than taken from rate, so the field shows
        // what is really stored.
        SetText(Ed_SRinTable, CALWIN_Fixed(SOUND_GetCalibratedSampleRate(UConfig.SampleRate), 6, 6));
    } else {
        ShowStatus(CALWIN_SR_REJECTED, CIRCUIT_COLOR_BUTTON_FACE);
    }
}

void TSRCalibForm::Lab_CalibTableClick()
{
    ShowConfigDialogPage(0, 0, "TS_AudioSettings");
}

void TSRCalibForm::Btn_ShowGPSClick()
{
    ShowGPSReceiverForm();
}

void TSRCalibForm::Btn_ClearSRHistoryClick()
{
    Mem_SR_History->clear();
}

void TSRCalibForm::Btn_CopySRHistoryClick()
{
    Mem_SR_History->selectAll();
    QApplication::clipboard()->setText(Mem_SR_History->toPlainText());
}

void TSRCalibForm::Btn_ClearDebugMessagesClick()
{
    Mem_Debug->clear();
    // Messages still waiting in the detector would otherwise fill the cleared window again at the
    // next tick.
    PULSEDET_ClearMessages();
}

void TSRCalibForm::Btn_Copy2ClipboardClick()
{
    QApplication::clipboard()->setText(Mem_Debug->toPlainText());
    // textCursor() returns a copy, so clearing its selection has no effect until it is set back.
    QTextCursor c = Mem_Debug->textCursor();
    c.clearSelection();
    Mem_Debug->setTextCursor(c);
}

// While paused the timer does not fetch messages; readouts, status panels and the scope go on.
void TSRCalibForm::Btn_PauseDebugOutputClick()
{
    debugPaused_ = !debugPaused_;
    Btn_PauseDebugOutput->setText(debugPaused_ ? QStringLiteral("continue") : QStringLiteral("pause"));
}

void TSRCalibForm::Btn_MenuClick()
{
    if (isActiveWindow()) PM_Debug->popup(QCursor::pos());
}

void TSRCalibForm::AppendHistory(const std::string& entry)
{
    // The old text passes through CALWIN_CutText before each new entry, which keeps the history
    // from growing without end. Entries are separated by a space.
    const std::string text = CALWIN_CutText(Mem_SR_History->toPlainText().toStdString()) + " " + entry;
    Mem_SR_History->setPlainText(QString::fromStdString(text));
    // setPlainText puts the cursor back at the start, so it is moved to the end to keep the newest
    // entry in view.
    Mem_SR_History->moveCursor(QTextCursor::End);
    Mem_SR_History->ensureCursorVisible();
}

void TSRCalibForm::AppendDebug(const char* line)
{
    const std::string text = Mem_Debug->toPlainText().toStdString();
    // The whole text is replaced only above 12000 bytes; normally the line is just appended, which
    // is much cheaper and leaves the scroll position alone.
    if (text.size() > 12000) Mem_Debug->setPlainText(QString::fromStdString(CALWIN_CutText(text)));
    Mem_Debug->appendPlainText(QString::fromLatin1(line));
}

// Runs every 300 ms and works by comparing counters: each display remembers the last count it has
// shown and does nothing while that is unchanged.
void TSRCalibForm::Timer1Timer()
{
    // While a requested dump is still pending no messages are fetched. Once the command is taken,
    // both queues are emptied completely in one tick.
    if (!debugPaused_ && SRCalibrator.PulseDetector.TestCommand.load() != PULSEDET_CMD_DUMP_STATE) {
        while (const char* line = PULSEDET_NextMessage()) AppendDebug(line);
        while (const char* line = RESAMPLER_GetDebugMessage()) AppendDebug(line);
    }
    ShowReadouts();
    ShowStatusPanels();
    const T_FreqCalShown sr = FREQCAL_ReadShown(&SRCalibrator);
    // New data or a request by the user leads to a drawing. The scope has its own copies of the
    // counters, so Apply can force it without making the readouts repeat.
    if (sr.BlockCount != lastBlockCount_ || sr.UpdateCount != lastScopeUpdate_ || scope_.RedrawRequest) {
        lastBlockCount_ = sr.BlockCount;
        lastScopeUpdate_ = sr.UpdateCount;
        DrawScope();
    }
}

void TSRCalibForm::ShowReadouts()
{
    const T_FreqCalShown sr = FREQCAL_ReadShown(&SRCalibrator);
    if (sr.UpdateCount != lastSrUpdate_) {
        lastSrUpdate_ = sr.UpdateCount;
        // lastMeasurement_ goes in by address so that the same measurement is not reported as a
        // new history entry twice.
        const T_SrCalReadout r =
            CALWIN_SrReadout(sr, UConfig.Algorithm, &lastMeasurement_, SRCAL_GetSystemMinusReferenceTime());
        SetText(Ed_CurrLockedSR, r.LockedRate);
        SetText(Ed_SRinTable, CALWIN_Fixed(SOUND_GetCalibratedSampleRate(UConfig.SampleRate), 6, 6));
        SetText(Lab_DecimationScheme, r.DecimationScheme);
        SetText(Lab_SignalLevels, r.SignalLevels);
        SetText(Lab_RefLockPhase, r.RefLockPhase);
        SetText(Lab_SRTimeInfo, r.TimeInfo);
        // An empty style sheet brings the normal text colour back.
        Lab_SRTimeInfo->setStyleSheet(r.TimeInfoRed ? QStringLiteral("color: red") : QString());
        // Present only when there is something new to record, so most refreshes leave the history
        // alone.
        if (r.HistoryEntry) AppendHistory(*r.HistoryEntry);
    }
    const T_FreqCalShown fo = FREQCAL_ReadShown(&FOCalibrator);
    if (fo.UpdateCount != lastFoUpdate_) {
        lastFoUpdate_ = fo.UpdateCount;
        const T_FoCalReadout r = CALWIN_FoReadout(fo);
        SetText(Ed_FOC_MeasuredFreq, r.MeasuredFreq);
        SetText(Lab_FOC_Phase, r.Phase);
        SetText(Lab_FOC_Levels, r.Levels);
        SetText(Ed_FOC_AvrgOffset, r.AverageOffset);
    }
}

void TSRCalibForm::ShowStatusPanels()
{
    // Both calibrators pass through the same code; each row points to the members that remember
    // its last colour and message counter.
    const struct {
        T_FREQ_CALIBRATOR* cal;
        int component;
        QLabel* panel;
        uint32_t* lastColour;
        int32_t* lastMessage;
    } rows[] = {{&SRCalibrator, kSrCalibratorComponent, Pnl_Status, &lastSrColour_, &lastSrMessage_},
                {&FOCalibrator, kFoCalibratorComponent, Pnl_FOC_Status, &lastFoColour_, &lastFoMessage_}};
    for (const auto& r : rows) {
        const T_FreqCalShown s = FREQCAL_ReadShown(r.cal);
        int state = SOUND_GetComponentState(r.component);
        // A passive component is shown as passive whatever the calibrator last reported, since
        // that status may be stale. In other cases the calibrator's own status gives the colour.
        if (state != COMPONENT_PASSIVE) state = s.Status;
        const uint32_t colour = CIRCUIT_StateToColor(state);
        if (colour != *r.lastColour) {
            *r.lastColour = colour;
            Paint(r.panel, QPalette::Window, colour);
        }
        // With the GPS algorithms the pulse detector's text and counter are shown instead of the
        // calibrator's.
        const bool gps = s.Algorithm == FREQCAL_ALGO_GPS_NMEA || s.Algorithm == FREQCAL_ALGO_GPS_PULSE;
        const int32_t counter = gps ? s.PulseStatusCount : s.MessageCount;
        // Any difference counts, not only a higher number, so a counter that restarts or wraps
        // still brings the new text in.
        if (counter != *r.lastMessage) {
            *r.lastMessage = counter;
            r.panel->setText(QString::fromLatin1(gps ? s.PulseStatusText : s.StatusText));
        }
    }
}

void TSRCalibForm::DrawScope()
{
    // The inputs are collected anew for each drawing, so a changed option shows up at the next one
    // without Apply.
    T_CalScopeInputs in;
    in.Cal = &SRCalibrator;
    in.MinRefAmpl = UConfig.SrCalMinRefAmpl;
    in.Options = UConfig.SrCalOptions;
    in.SubtractPulse = UConfig.SubtractPulseFromInput != 0;
    in.Remover = &SOUND_PulseRemover;
    // Drawn into the shown image itself; a new size gets a new image.
    if (Img_Scope->Image.size() != Img_Scope->size()) {
        Img_Scope->Image = QImage(Img_Scope->size(), QImage::Format_RGB32);
        // A new QImage has undefined content, so it is cleared before the scope draws into it.
        Img_Scope->Image.fill(Qt::black);
    }
    CALSCOPE_Draw(&scope_, &Img_Scope->Image, in);
    Img_Scope->update();
}

// Only the widget is repainted here and in the move handler; the scope picture itself stays as it
// is.
void TSRCalibForm::Img_ScopeMouseDown(QPoint pixel)
{
    CALSCOPE_MouseDown(&scope_, pixel);
    Img_Scope->update();
}

void TSRCalibForm::Img_ScopeMouseMove(QPoint pixel, bool leftButtonHeld)
{
    if (CALSCOPE_MouseMove(&scope_, pixel, leftButtonHeld)) Img_Scope->update();
}

void TSRCalibForm::Img_ScopeMouseUp(QPoint pixel, QPoint globalPos)
{
    // Must come before the menu is prepared: it orders and clamps the marked area, which decides
    // whether zooming in is offered and what the first item says.
    CALSCOPE_MouseUp(&scope_, pixel);
    Img_Scope->update();
    PM_ScopeScreenPopup();
    PM_ScopeScreen->popup(globalPos);
}

// Uses the applied settings, not the boxes on the first tab, because the scope shows what the
// running calibrator does.
void TSRCalibForm::PM_ScopeScreenPopup()
{
    const int algorithm = UConfig.Algorithm;
    const bool gps = algorithm == FREQCAL_ALGO_GPS_NMEA || algorithm == FREQCAL_ALGO_GPS_PULSE;
    const int32_t options = UConfig.SrCalOptions;
    MI_ZoomIntoSelection->setEnabled(scope_.MarkerVisible);
    MI_SlowFade->setChecked((options & CFG_SRCAL_SCOPE_SLOW_FADE) != 0);
    MI_ShowInterpolatedSegment->setEnabled(gps);
    MI_ShowInterpolatedSegment->setChecked((options & CFG_SRCAL_SCOPE_INTERPOLATED) != 0);
    // The reconstructed pulse is offered for the pulse algorithm, and for the NMEA algorithm only
    // while the pulse is subtracted from the input.
    MI_ShowSubtractedSyncPulse->setEnabled(algorithm == FREQCAL_ALGO_GPS_PULSE ||
                                           (algorithm == FREQCAL_ALGO_GPS_NMEA && UConfig.SubtractPulseFromInput != 0));
    MI_ShowSubtractedSyncPulse->setChecked((options & CFG_SRCAL_SCOPE_SUBTRACTED_PULSE) != 0);
    MI_PauseDisplay->setChecked(SRCalibrator.DisplayPaused != 0);
    MI_MarkedArea->setText(QString::fromStdString(CALSCOPE_MarkedAreaText(scope_)));
}

// The zoom functions change the view and request a redraw. update() only repaints the marker at
// once; the new picture follows at the next timer tick.
void TSRCalibForm::MI_ZoomIntoSelectionClick()
{
    CALSCOPE_ZoomIn(&scope_);
    Img_Scope->update();
}

void TSRCalibForm::MI_ZoomOutClick()
{
    CALSCOPE_ZoomOut(&scope_);
    Img_Scope->update();
}

void TSRCalibForm::MI_ResetZoomClick()
{
    CALSCOPE_ResetZoom(&scope_);
    Img_Scope->update();
}

void TSRCalibForm::MI_ScrollLeftClick()
{
    // No repaint is needed here, as the old picture stays until the next tick draws the shifted
    // view.
    CALSCOPE_ScrollLeft(&scope_);
}

void TSRCalibForm::MI_ScrollRightClick()
{
    CALSCOPE_ScrollRight(&scope_);
}

void TSRCalibForm::MI_SlowFadeClick()
{
    // Flips the bit directly in the configuration, so it counts from the next drawing on.
    CALSCOPE_ToggleSlowFade(&scope_, &UConfig.SrCalOptions);
    Img_Scope->update();
}

void TSRCalibForm::MI_ScopeDisplayModeClick()
{
    // The box is on the first tab, which must be in front before its list can open in the right
    // place.
    PageControl1->setCurrentIndex(0);
    Cb_ScopeOption->showPopup();
}

void TSRCalibForm::MI_ShowInterpolatedSegmentClick()
{
    // Exclusive-or flips this one bit and leaves the other scope options as they are.
    UConfig.SrCalOptions ^= CFG_SRCAL_SCOPE_INTERPOLATED;
    scope_.RedrawRequest = true;
}

void TSRCalibForm::MI_ShowSubtractedSyncPulseClick()
{
    UConfig.SrCalOptions ^= CFG_SRCAL_SCOPE_SUBTRACTED_PULSE;
    scope_.RedrawRequest = true;
}

void TSRCalibForm::MI_RestartPulseReconstructionClick()
{
    // This is the same remover that DrawScope hands to the scope, so the green trace starts anew
    // together with the subtraction.
    PPRMV_Clear(&SOUND_PulseRemover);
}

void TSRCalibForm::MI_PauseDisplayClick()
{
    // Any value other than 0 becomes 0, and 0 becomes 1. Both flags get the same value, so that
    // the calibrator's display and the detector's scope data stop and resume together.
    const int32_t paused = SRCalibrator.DisplayPaused != 0 ? 0 : 1;
    SRCalibrator.DisplayPaused = paused;
    SRCalibrator.PulseDetector.ScopeHold = paused;
    scope_.RedrawRequest = true;
}

void TSRCalibForm::MI_HelpOnScopeDisplayClick()
{
    // Follows the applied algorithm, not one merely selected on the first tab.
    const bool gps = UConfig.Algorithm == FREQCAL_ALGO_GPS_NMEA || UConfig.Algorithm == FREQCAL_ALGO_GPS_PULSE;
    HELP_ShowTopic(gps ? 778 : 777);
}

// Shows the window and waits in a local event loop, so the caller is blocked while timers and
// painting go on. Returns true only after Ok; Cancel, closing, deletion of the form and a second
// call while one is running give false.
bool TSRCalibForm::RunModal()
{
    if (modalLoop_ != nullptr) return false;  // already running
    // Set before show(), because FormShow reads it for the button captions and the focus.
    modal_ = true;
    modalResult_ = 0;
    setWindowModality(Qt::ApplicationModal);
    // A window that is already visible gets no new show event, so its contents and captions are
    // refreshed here.
    if (isVisible()) FormShow();
    show();
    PageControl1->setCurrentIndex(0);
    QEventLoop loop;
    // Points to an object on the stack, so it is valid only until exec() returns and is cleared
    // right after.
    modalLoop_ = &loop;
    QPointer<TSRCalibForm> self = this;
    loop.exec();
    // The form may have been deleted inside the loop; from then on no member may be touched, not
    // even to clear modalLoop_.
    if (!self) return false;
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
    return modalResult_ == 1;
}

void TSRCalibForm::FinishModal(bool ok)
{
    // Only the first call of a modal run counts, so a close that follows Ok cannot turn the result
    // into Cancel.
    if (!modal_) return;
    modalResult_ = ok ? 1 : 2;
    modal_ = false;
    hide();
    if (modalLoop_ != nullptr) modalLoop_->quit();
}

void SRCALUI_Install(QWidget* mainWindow)
{
    // The functions below may run much later. If the main window is gone by then, this pointer is
    // null and the form is made without a parent.
    QPointer<QWidget> main = mainWindow;
    T_ChildFormFactory factory;
    factory.Make = [main] {
        // Returns the existing form if there is one, even one that SRCALUI_ShowModal made first.
        if (g_Form.isNull()) g_Form = new TSRCalibForm(main.data());
        return static_cast<QWidget*>(g_Form.data());
    };
    factory.Current = [] { return static_cast<QWidget*>(g_Form.data()); };
    // Deleting null does nothing, so this works without a form too, and g_Form becomes null by
    // itself.
    factory.Destroy = [] { delete g_Form.data(); };
    factory.RunModal = [](QWidget*) { return SRCALUI_ShowModal(); };
    APPUI_RegisterChildForm(CHILD_SR_CALIBRATOR, factory);
}

void SRCALUI_Remove()
{
    // Unregistered first, so that nobody can ask the factory for a new form once this one is
    // deleted.
    APPUI_UnregisterChildForm(CHILD_SR_CALIBRATOR);
    delete g_Form.data();
}

bool SRCALUI_ShowModal()
{
    // A form made here has no parent to delete it; it stays for later calls until the factory's
    // Destroy or SRCALUI_Remove deletes it.
    if (g_Form.isNull()) g_Form = new TSRCalibForm(nullptr);
    return g_Form->RunModal();
}
