// Window 7, "Time domain scope".
#include "instruments/ui/tds_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/splash_screen.h"
#include "app/window_registry.h"
#include "config/user_config.h"
#include "dsp/sample_ring.h"
#include "engine/circuit_node_lists.h"
#include "engine/trigger_times.h"
#include "engine/ui/engine_forms.h"
#include "instruments/plot_diagram.h"
#include "instruments/tds_acquisition.h"
#include "instruments/tds_presets.h"
#include "script/interpreter_context.h"
#include "script/system_commands.h"
#include "util/graphics_text.h"
#include "util/help_launcher.h"
#include "util/input_dialog.h"
#include "util/ui/color_button.h"

namespace {

// A page's "Help" button: the help page of its context.
QPushButton* HelpButton(int context)
{
    // The context number is also part of the object name, so 954 gives Btn_Help954 and the buttons
    // of different pages stay distinguishable.
    auto* help = new QPushButton("Help");
    help->setObjectName(QString("Btn_Help%1").arg(context));
    QObject::connect(help, &QPushButton::clicked, [context] { HELP_ShowTopic(context); });
    return help;
}

// The colour fields of the settings in the order of the display page's panels.
int32_t* ColourField(int which)
{
    T_TDScopeConfig& c = UConfig.TDScope;
    int32_t* const fields[8] = {&c.ScaleColor, &c.BkgndColor, &c.LabelColor, &c.Channel[0].PenColor,
                                &c.Channel[0].PhzColor, &c.Channel[1].PenColor, &c.Channel[1].PhzColor, &c.GridColor};
    // Returns a pointer into the live configuration, so writing through it changes the setting at
    // once. An index outside 0 to 7 is clamped: 9 yields the grid colour. The order must match the
    // captions in BuildColourPanels and the titles in ChooseDisplayColour.
    return fields[std::clamp(which, 0, 7)];
}

// The one scope window, set by the constructor and cleared by the destructor. TDSUI_Install hands
// out its address, so the registration follows the window's coming and going.
TTDS_Form* g_form = nullptr;

// Caller kinds for the expression evaluator. Trigger level and sync time are evaluated as
// kCallerScope, the other fields as kCallerOther.
constexpr int kCallerScope = 0;
constexpr int kCallerOther = 6;
// Marks the control area's Apply button while edits there are waiting to be taken over.
const char* const kApplyPainted = "background-color: #00FFFF";
const char* const kWarnPainted = "background-color: #FFBFBF";

// Suggestions only: the combo is editable, and SelectOrAdd appends a configured value that is not
// listed.
const int kDecimations[] = {1,    2,    3,     4,     6,     8,     12,    16,     24,     32,     36,     48,     64,
                            96,   128,  144,   216,   256,   324,   512,   768,    1024,   1536,   2048,   2916,   3456,
                            4096, 6144, 9216,  13824, 20736, 31104, 46656, 69984,  104976, 157464, 236196, 354294, 531441};
// The first entry is deliberately not a number, so ComboInt falls back to the value its caller
// supplies, which is 1 when the page is applied.
const char* const kAverages[] = {"(none)", "4", "16", "64", "128", "256", "512", "1024", "2048", "4096", "8192", "16384", "32768"};

T_TDScopeConfig& Cfg() { return UConfig.TDScope; }

// A number with at least minDecimals and at most maxDecimals decimals ("####0.0####").
QString Fmt(double v, int minDecimals, int maxDecimals)
{
    // Starts with the maximum number of decimals and strips zeros down to the minimum. Fmt(2.5, 1,
    // 5) goes from 2.50000 to 2.5, and Fmt(50, 1, 1) stays 50.0.
    QString text = QString::number(v, 'f', maxDecimals);
    if (maxDecimals > minDecimals) {
        while (text.endsWith('0') && text.indexOf('.') >= 0 && text.length() - text.indexOf('.') - 1 > minDecimals) text.chop(1);
        // With a minimum of 0 the point can be left over: 100.00 shrinks to "100." and then to
        // 100.
        if (text.endsWith('.')) text.chop(1);
    }
    return text;
}

// The text goes through the script interpreter's evaluator rather than a plain number parser. The
// present setting is passed along as current.
double Eval(const QLineEdit* edit, double current, int kind = kCallerOther)
{
    return CLI_EvalNumericText(kind, edit->text().toUtf8().constData(), current);
}

// The combo's text as an integer; `fallback` when it is not a number.
int32_t ComboInt(const QComboBox* combo, int32_t fallback)
{
    bool ok = false;
    // toInt accepts only a text that is a number as a whole, so " 16 " gives 16 after trimming,
    // while "(none)" gives the fallback.
    const int v = combo->currentText().trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Selects the item with the text, adding it when missing.
void SelectOrAdd(QComboBox* combo, const QString& text)
{
    // A decimation of 5, for instance, is not among the offered values: it is appended and then
    // selected, so the combo can show any configured number.
    int i = combo->findText(text);
    if (i < 0) {
        combo->addItem(text);
        i = combo->count() - 1;
    }
    combo->setCurrentIndex(i);
}

QComboBox* Combo(const QStringList& items)
{
    auto* c = new QComboBox;
    c->addItems(items);
    return c;
}

// Rebuilding the list makes the combo emit index changes. The caller must hold BusyCount above 0,
// or MustApply would take them for user edits.
void FillSources(QComboBox* combo, bool withNone, int node)
{
    const T_CircuitNodeList list = CIRCUIT_FillNodeList(CIRCUIT_GetAvailableNodesMask(), withNone, true, node);
    combo->clear();
    for (const std::string& item : list.Items) combo->addItem(QString::fromStdString(item));
    combo->setCurrentIndex(list.Selected);
}

const char* StatusText(int32_t state)
{
    // The order is the numbering of the display states, 0 to 5, which the switch in
    // ShowTriggerInfo uses as well. A state added to one has to be added to the other.
    static const char* const kTexts[] = {"STOPPED", "Collecting", "Scanning", "Armed", "Auto", "Triggered"};
    return state >= 0 && state <= 5 ? kTexts[state] : "Unhealthy";
}

}  // namespace

TTdsImage::TTdsImage(TTDS_Form* form, bool overview) : form_(form), overview_(overview)
{
    // With tracking on, the plot gets move events without a pressed button, which the cursor
    // readout in the status bar depends on. The overview bar needs moves only while dragging.
    setMouseTracking(!overview);
    // Leaves the clearing to paintEvent, which must therefore fill the whole rectangle before it
    // draws the bitmap.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(overview ? 40 : 100, overview ? 12 : 80);
}

void TTdsImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const TBitmap& b = overview_ ? form_->Overview : form_->Display.Image;
    // The bitmap can be missing, or smaller than the widget until ImageResized has replaced it;
    // the rest shows black.
    p.fillRect(rect(), Qt::black);
    if (!b.Image.isNull()) p.drawImage(0, 0, b.Image);
}

void TTdsImage::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (overview_) {
        form_->OverviewMouse(TDS_MOUSE_PRESS, pos.x());
    } else {
        // For a press, button() names the button that went down. Moves must look at buttons()
        // instead, the set being held, because button() is empty for them.
        form_->PlotMouse(TDS_MOUSE_PRESS, pos.x(), pos.y(), e->button() == Qt::LeftButton);
    }
}

void TTdsImage::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const bool left = (e->buttons() & Qt::LeftButton) != 0;
    if (overview_) {
        if (left) form_->OverviewMouse(TDS_MOUSE_MOVE, pos.x());
    } else {
        form_->PlotMouse(TDS_MOUSE_MOVE, pos.x(), pos.y(), left);
    }
}

void TTdsImage::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (overview_) {
        form_->OverviewMouse(TDS_MOUSE_RELEASE, pos.x());
    } else {
        // No button is reported on release; PlotMouse does not look at the flag for this action.
        form_->PlotMouse(TDS_MOUSE_RELEASE, pos.x(), pos.y(), false);
    }
}

void TTdsImage::wheelEvent(QWheelEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // An ignored wheel event is offered to the parent widget. That happens on the overview bar and
    // when the plot has no use for the movement.
    if (overview_ || !form_->PlotWheel(pos.x(), pos.y(), e->angleDelta().y())) e->ignore();
}

void TTdsImage::resizeEvent(QResizeEvent*)
{
    // Both images report to the same handler, which checks for itself which of the bitmaps need
    // replacing.
    form_->ImageResized();
}

// Only builds the widgets and starts the timer. The settings are brought into the controls by
// showEvent, which also prepares the bitmaps and buffers, so the fields are not meaningful before
// the first show.
TTDS_Form::TTDS_Form(QWidget* parent) : QWidget(parent, Qt::Window)
{
    SplashScreen_SetText(nullptr, "creating TD-scope window");
    g_form = this;
    setObjectName("TDS_Form");
    setWindowTitle("Time domain scope");
    // F1 opens the scope's page; on the tSync field, the page on the sync generator.
    setProperty("helpContext", 950);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    BuildMenus(layout);
    auto* row = new QHBoxLayout;
    row->addWidget(BuildControls());
    PageControl2 = new QTabWidget;
    auto* plotPage = new QWidget;
    auto* plotLayout = new QVBoxLayout(plotPage);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    // Created after BuildControls has already made the overview image. ImageResized tests both
    // pointers because either image can call it.
    Img_Plot = new TTdsImage(this, false);
    plotLayout->addWidget(Img_Plot);
    PageControl2->addTab(plotPage, "Plot Screen");
    PageControl2->addTab(BuildVerticalPage(), "Vertical");
    PageControl2->addTab(BuildAcquisitionPage(), "Acquisition+Trigger");
    PageControl2->addTab(BuildDisplayPage(), "Display");
    PageControl2->addTab(BuildSpecialsPage(), "Specials");
    row->addWidget(PageControl2, 1);
    layout->addLayout(row, 1);
    StatusBar = new QLabel(" ");
    layout->addWidget(StatusBar);

    PopupMenu = new QMenu(this);
    // The zoom functions work on Display alone; AfterZoom then brings the buttons and the screen
    // up to date. The buttons in the control area follow the same pattern.
    MI_ZoomIn = PopupMenu->addAction("Zoom &in (into selection)", this, [this] {
        TDS_ZoomIn(&Display);
        AfterZoom();
    });
    PopupMenu->addAction("Zoom &out", this, [this] {
        TDS_ZoomOut(&Display);
        AfterZoom();
    });
    PopupMenu->addAction("&Reset zoom (back to 100% = 1 pixel per sample)", this, [this] {
        TDS_ResetZoom(&Display);
        AfterZoom();
    });
    Timer1 = new QTimer(this);
    connect(Timer1, &QTimer::timeout, this, &TTDS_Form::Timer1Timer);
    // A tick every 50 ms, 20 per second, drives acquisition, redrawing and the pending requests.
    Timer1->start(50);
    resize(900, 520);
    SplashScreen_SetText(nullptr, "created TD-scope window");
}

TTDS_Form::~TTDS_Form()
{
    if (g_form == this) g_form = nullptr;
}

// Menu actions mostly change the configuration directly, without an Apply step. Texts and check
// marks are corrected when a menu is about to open, so they also reflect changes made elsewhere.
void TTDS_Form::BuildMenus(QVBoxLayout* layout)
{
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    QMenu* file = bar->addMenu("&File");
    file->addAction("E&xit", this, [this] { close(); });
    QMenu* mode = bar->addMenu("&Mode");
    Mode_Items[0] = mode->addAction("Stopped", this, [] { Cfg().Active = Cfg().Active != 0 ? 0 : 1; });
    const char* names[] = {"Y(t), oscilloscope", "XY , Lissajous", "Vector scope", "Phase+Amplitude graph"};
    for (int m = 0; m < 4; ++m) {
        // Entry m + 1 belongs to mode m, because Mode_Items[0] is taken by the running or stopped
        // entry. The refresh below relies on the same offset.
        Mode_Items[m + 1] = mode->addAction(names[m], this, [m] { TDS_SetMode(&Cfg(), m); });
        Mode_Items[m + 1]->setCheckable(true);
    }
    Mode_Items[0]->setCheckable(true);
    QAction* autoRange = mode->addAction("&Auto Range", this, [] { Cfg().AutoRanging = Cfg().AutoRanging != 0 ? 0 : 1; });
    QAction* channels = mode->addAction("Number of channels =", this, [] { Cfg().NrOfChannels = Cfg().NrOfChannels > 1 ? 1 : 2; });
    QAction* debug = mode->addAction("debug mode", this, [] { Cfg().DebugMode = Cfg().DebugMode != 0 ? 0 : 1; });
    autoRange->setCheckable(true);
    debug->setCheckable(true);
    // Qt flips a checkable action's mark on each click, even for the mode already in use. Setting
    // the marks again from the configuration leaves at most one mode checked when the menu opens.
    connect(mode, &QMenu::aboutToShow, this, [this, autoRange, channels, debug] {
        Mode_Items[0]->setText(Cfg().Active != 0 ? "Running" : "Stopped");
        Mode_Items[0]->setChecked(Cfg().Active != 0);
        for (int m = 0; m < 4; ++m) Mode_Items[m + 1]->setChecked(Cfg().Mode == m);
        autoRange->setChecked(Cfg().AutoRanging != 0);
        debug->setChecked(Cfg().DebugMode != 0);
        channels->setText(QString("Number of channels = %1").arg(Cfg().NrOfChannels));
    });
    // Sets the flag only; acquisition and the status display react to it at the next timer tick.
    QAction* run = bar->addAction("&Run (F9)", this, [] { Cfg().Active = 1; });
    run->setShortcut(Qt::Key_F9);
    QAction* stop = bar->addAction("&Stop (F10)", this, [] { Cfg().Active = 0; });
    stop->setShortcut(Qt::Key_F10);
    QMenu* presets = bar->addMenu("&Presets");
    presets->addAction("Two-channel oscilloscope", this, [this] { Preset(0); });
    QMenu* phase = presets->addMenu("Phase Meters");
    // The loop variable is captured by value, so each entry keeps its own frequency for the
    // preset.
    for (double f : {15625.0, 800.0, 650.0}) {
        phase->addAction(QString("Phase meter for %1 Hz").arg(f), this, [this, f] { Preset(2, f); });
    }
    presets->addAction("&Loran Monitor", this, [this] { Preset(3); });
    presets->addAction("&Lissajous Figure", this, [this] { Preset(1); });
    QMenu* view = bar->addMenu("&View");
    MI_ViewControls = view->addAction("&Controls", this, [this] { Scb_Controls->setVisible(!Scb_Controls->isVisible()); });
    MI_ViewComponents = view->addAction("Telvoro components", this, [] { ShowWindowByNumber(5, APP_SHOW_RESTORE); });
    // 7 is this window's own number, passed as the starting point for the switch.
    QAction* toggle = view->addAction("Switch between application's windows", this, [] { ActivateNextWindow(7); });
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
    MI_ViewControls->setCheckable(true);
    MI_ViewComponents->setCheckable(true);
    connect(view, &QMenu::aboutToShow, this, [this] {
        MI_ViewControls->setChecked(Scb_Controls->isVisible());
        MI_ViewComponents->setChecked(APP_ChildFormVisible(CHILD_CIRCUIT));
    });
    // Clears the persistence data in Display; the update only schedules the painting of its image.
    view->addAction("Clear persistence", this, [this] {
        TDS_ClearPersistence(&Display);
        Img_Plot->update();
    });
    QMenu* help = bar->addMenu("&Help");
    help->addAction("&Index", this, [] { HELP_ShowTopic(950); });
    // The Loran chains' group repetition intervals, from which tSync is taken.
    help->addAction("Loran \"GRI\" table", this, [] { HELP_ShowTopic(970); });
}

// Creates the controls for channel c without values. ChannelsToControls fills them and
// Btn_ApplyClick reads them back.
QWidget* TTDS_Form::BuildChannelPage(int c)
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    Lab_Freq[c] = new QLabel("L.O. Frequency");
    Ed_Freq[c] = new QLineEdit;
    Lab_AmplMin[c] = new QLabel("Ampl Min.");
    Ed_AmplMin[c] = new QLineEdit;
    Lab_AmplMax[c] = new QLabel("Ampl Max.");
    Ed_AmplMax[c] = new QLineEdit;
    Cb_Source[c] = new QComboBox;
    form->addRow(Lab_Freq[c], Ed_Freq[c]);
    form->addRow(Lab_AmplMin[c], Ed_AmplMin[c]);
    form->addRow(Lab_AmplMax[c], Ed_AmplMax[c]);
    form->addRow("Signal Source", Cb_Source[c]);
    // textEdited fires for typing but not for setText, so filling the fields from the settings
    // does not colour the Apply button.
    for (QLineEdit* e : {Ed_Freq[c], Ed_AmplMin[c], Ed_AmplMax[c]}) connect(e, &QLineEdit::textEdited, this, &TTDS_Form::MustApply);
    // This signal fires for changes made by code as well, which is why MustApply has to test
    // BusyCount.
    connect(Cb_Source[c], &QComboBox::currentIndexChanged, this, &TTDS_Form::MustApply);
    return page;
}

QWidget* TTDS_Form::BuildControls()
{
    auto* area = new QWidget;
    // The whole area is kept so that the View menu, the Hide Controls button and the Show Controls
    // buttons on the Vertical page can switch it.
    Scb_Controls = area;
    area->setObjectName("Scb_Controls");
    area->setFixedWidth(200);
    auto* v = new QVBoxLayout(area);
    v->setContentsMargins(0, 0, 0, 0);
    Img_HorzIndicator = new TTdsImage(this, true);
    Img_HorzIndicator->setFixedHeight(14);
    v->addWidget(Img_HorzIndicator);
    PageControl1 = new QTabWidget;
    PageControl1->addTab(BuildChannelPage(0), "Ch1");
    PageControl1->addTab(BuildChannelPage(1), "Ch2");
    v->addWidget(PageControl1);
    auto* hide = new QPushButton("Hide Controls");
    hide->setObjectName("Btn_HideControls");
    connect(hide, &QPushButton::clicked, area, &QWidget::hide);
    v->addWidget(hide);
    Pnl_TriggerStatus = new QPushButton("<triggered ?>");
    // The status display doubles as a start button: a click starts a stopped scope and leaves a
    // running one as it is.
    connect(Pnl_TriggerStatus, &QPushButton::clicked, this, [] {
        if (Cfg().Active == 0) Cfg().Active = 1;
    });
    v->addWidget(Pnl_TriggerStatus);
    auto* zoom = new QGridLayout;
    Btn_ZoomOut = new QPushButton("-");
    Btn_ZoomIn = new QPushButton("+");
    Btn_ZoomReset = new QPushButton("1:1");
    Btn_ZoomReset->setToolTip("Zoom reset ( -> 1 pixel per sample )");
    Btn_ScrollLeft = new QPushButton("<");
    Btn_ScrollRight = new QPushButton(">");
    Btn_ScrollToTrigger = new QPushButton("T");
    Btn_ScrollToTrigger->setToolTip("Center on trigger point");
    zoom->addWidget(Btn_ZoomOut, 0, 0);
    zoom->addWidget(Btn_ZoomIn, 0, 1);
    zoom->addWidget(Btn_ZoomReset, 0, 2);
    zoom->addWidget(Btn_ScrollLeft, 1, 0);
    zoom->addWidget(Btn_ScrollToTrigger, 1, 1);
    zoom->addWidget(Btn_ScrollRight, 1, 2);
    v->addLayout(zoom);
    connect(Btn_ZoomIn, &QPushButton::clicked, this, [this] { TDS_ZoomIn(&Display), AfterZoom(); });
    connect(Btn_ZoomOut, &QPushButton::clicked, this, [this] { TDS_ZoomOut(&Display), AfterZoom(); });
    connect(Btn_ZoomReset, &QPushButton::clicked, this, [this] { TDS_ResetZoom(&Display), AfterZoom(); });
    connect(Btn_ScrollLeft, &QPushButton::clicked, this, [this] { TDS_ScrollLeft(&Display), AfterZoom(); });
    connect(Btn_ScrollRight, &QPushButton::clicked, this, [this] { TDS_ScrollRight(&Display), AfterZoom(); });
    connect(Btn_ScrollToTrigger, &QPushButton::clicked, this, [this] { TDS_ScrollToTrigger(&Display), AfterZoom(); });
    Btn_Apply = new QPushButton("Apply");
    connect(Btn_Apply, &QPushButton::clicked, this, &TTDS_Form::Btn_ApplyClick);
    v->addWidget(Btn_Apply);
    v->addStretch(1);
    return area;
}

// Both channels get the same set of controls, with the on/off button for channel 2 alone. Edits
// stay in the controls until Apply copies them to the configuration.
QWidget* TTDS_Form::BuildVerticalPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    for (int c = 0; c < 2; ++c) {
        auto* box = new QGroupBox(c == 0 ? "Channel 1" : "Channel 2");
        // VerticalToControls looks up Grp_Vertical1 by this name to change its title, so the
        // pattern must not change on its own.
        box->setObjectName(QString("Grp_Vertical%1").arg(c));
        auto* g = new QGridLayout(box);
        Chk_LogScale[c] = new QCheckBox("Logarithmic Scale, 0 dB = ");
        Ed_ZeroDb[c] = new QLineEdit;
        Chk_ShowMin[c] = new QCheckBox("show Min value");
        Chk_ShowMax[c] = new QCheckBox("show Max value");
        Chk_ShowAvg[c] = new QCheckBox("show Average");
        // The position in the list is the stored DisplayStyle, 0 to 4, so entries cannot be
        // reordered without changing the meaning of saved settings.
        Cb_Style[c] = Combo({"[off]", "single dots", "mixed", "all lines", "min+max hatched"});
        g->addWidget(Chk_LogScale[c], 0, 0);
        g->addWidget(Ed_ZeroDb[c], 0, 1);
        g->addWidget(Chk_ShowMin[c], 1, 0);
        g->addWidget(Chk_ShowMax[c], 1, 1);
        g->addWidget(Chk_ShowAvg[c], 2, 0);
        g->addWidget(Cb_Style[c], 2, 1);
        // The channel's source and frequency live in the control area: it comes back with the
        // channel's page in front.
        auto* show = new QPushButton("Show Controls");
        show->setObjectName(c == 0 ? "Btn_ShowCh1Controls" : "Btn_ShowCh2Controls");
        connect(show, &QPushButton::clicked, this, [this, c] {
            Scb_Controls->show();
            PageControl1->setCurrentIndex(c);
            Cb_Source[c]->setFocus();
        });
        g->addWidget(show, 3, 1);
        if (c == 1) {
            Btn_Chn2OnOff = new QPushButton("turn off");
            connect(Btn_Chn2OnOff, &QPushButton::clicked, this, [this] {
                // Takes effect at once, unlike the other controls of the page. VerticalToControls
                // then re-reads the page, which updates the button text and enables or greys the
                // channel's controls.
                Cfg().NrOfChannels = Cfg().NrOfChannels > 1 ? 1 : 2;
                VerticalToControls();
            });
            g->addWidget(Btn_Chn2OnOff, 3, 0);
        }
        v->addWidget(box);
    }
    auto* buttons = new QHBoxLayout;
    auto* apply = new QPushButton("Apply");
    apply->setObjectName("Btn_ApplyVertical");
    auto* undo = new QPushButton("Undo");
    undo->setObjectName("Btn_UndoVertical");
    connect(apply, &QPushButton::clicked, this, &TTDS_Form::Btn_ApplyVerticalClick);
    connect(undo, &QPushButton::clicked, this, &TTDS_Form::Btn_UndoVerticalClick);
    buttons->addWidget(apply);
    buttons->addWidget(undo);
    buttons->addWidget(HelpButton(954));
    v->addLayout(buttons);
    v->addStretch(1);
    return page;
}

QWidget* TTDS_Form::BuildAcquisitionPage()
{
    auto* page = new QWidget;
    auto* f = new QFormLayout(page);
    // In these four combos the item position is the stored setting. Btn_ApplyAcquireClick saves
    // the index and TriggerToControls selects by it, so the order is part of the configuration
    // format.
    Cb_TriggerMode = Combo({"OFF   (untriggered roll)", "AUTO ", "NORMAL", "SINGLE SHOT"});
    Cb_TriggerSlope = Combo({"Rising", "Falling"});
    Cb_TriggerSource = Combo({"Sync Interval Generator (intern)", "Channel 1 (intern)", "Channel 2 (intern)", "External Trigger"});
    Cb_TriggerCoupling = Combo({"DC", "AC"});
    Ed_Pretrigger = new QLineEdit;
    Ed_TriggerLevel = new QLineEdit;
    Ed_SyncTime = new QLineEdit;
    // Gives this field its own help page instead of the window's 950.
    Ed_SyncTime->setProperty("helpContext", 957);
    Lab_SyncFreqHz = new QLabel;
    Lab_TriggerInfo1 = new QLabel;
    Lab_TriggerInfo2 = new QLabel;
    Combo_Decimation = new QComboBox;
    Combo_Decimation->setEditable(true);
    for (int d : kDecimations) Combo_Decimation->addItem(QString::number(d));
    Lab_DecimatedSR = new QLabel;
    Combo_Averages = new QComboBox;
    for (const char* a : kAverages) Combo_Averages->addItem(a);
    Chk_MovingAverage = new QCheckBox("moving average");
    Lab_AcqInfo = new QLabel;
    auto* force = new QPushButton("Force Trigger");
    connect(force, &QPushButton::clicked, this, [] {
        // An external trigger is a moment in time, so forcing one adds an entry to the trigger
        // times. For the other sources a request flag is raised in the acquisition state.
        if (Cfg().TriggerSource == CFG_TDS_SOURCE_EXTERNAL) {
            T_BigBufStatus s{};
            // Placed one second after the newest sample in the ring, so the event lies ahead of
            // the samples already there. Without a valid buffer status nothing is added.
            if (BIGBUF_GetStatus(BigBuffers[TDS_FIRST_RING].load(), &s) != 0) SOUND_AddTriggerTime(s.NewestUnixTime + 1.0L);
        } else {
            TdsAcq.ForceTrigger = 1;
        }
    });
    auto* clear = new QPushButton("Clear");
    connect(clear, &QPushButton::clicked, this, [this] {
        TDS_ClearAverages();
        PageControl2->setCurrentIndex(0);
    });
    f->addRow("Trigger mode", Cb_TriggerMode);
    f->addRow("Slope", Cb_TriggerSlope);
    f->addRow("Source", Cb_TriggerSource);
    f->addRow("Coupling", Cb_TriggerCoupling);
    f->addRow("Pretrigger, % of display buffer", Ed_Pretrigger);
    f->addRow("Level, % full scale", Ed_TriggerLevel);
    auto* sync = new QHBoxLayout;
    sync->addWidget(Ed_SyncTime);
    sync->addWidget(new QLabel("sec"));
    sync->addWidget(Lab_SyncFreqHz);
    f->addRow("tSync", sync);
    f->addRow(Lab_TriggerInfo1);
    f->addRow(Lab_TriggerInfo2);
    f->addRow(force);
    f->addRow("Decimation", Combo_Decimation);
    f->addRow(Lab_DecimatedSR);
    auto* avg = new QHBoxLayout;
    avg->addWidget(Combo_Averages);
    avg->addWidget(Chk_MovingAverage);
    avg->addWidget(clear);
    f->addRow("Averages", avg);
    f->addRow(Lab_AcqInfo);
    auto* buttons = new QHBoxLayout;
    auto* apply = new QPushButton("Apply");
    apply->setObjectName("Btn_ApplyAcquire");
    auto* undo = new QPushButton("Undo");
    undo->setObjectName("Btn_UndoAquire");
    connect(apply, &QPushButton::clicked, this, &TTDS_Form::Btn_ApplyAcquireClick);
    connect(undo, &QPushButton::clicked, this, &TTDS_Form::Btn_UndoAquireClick);
    buttons->addWidget(apply);
    buttons->addWidget(undo);
    buttons->addWidget(HelpButton(956));
    f->addRow(buttons);
    // Previews the effect of choices before Apply, since both functions read the combos. While the
    // controls are being filled it does nothing, as the combos are then only partly set.
    auto refresh = [this] {
        if (BusyCount > 0) return;
        ShowTriggerInfo(TdsAcq.DisplayState);
        ShowDecimatedRate();
    };
    connect(Cb_TriggerMode, &QComboBox::currentIndexChanged, this, refresh);
    // Follows the text, not the index, so a decimation typed by hand updates the rate as well.
    connect(Combo_Decimation, &QComboBox::currentTextChanged, this, refresh);
    for (QComboBox* c : {Cb_TriggerSlope, Cb_TriggerSource, Cb_TriggerCoupling}) {
        connect(c, &QComboBox::currentIndexChanged, this, refresh);
    }
    return page;
}

QWidget* TTDS_Form::BuildDisplayPage()
{
    auto* page = new QWidget;
    auto* f = new QFormLayout(page);
    Ed_HorzScale = new QLineEdit;
    Ed_DispBufSamples = new QLineEdit;
    Ed_Persistance = new QLineEdit;
    // The position is stored as SlowFadeImage, 0 for none up to 4 for eternal.
    Cb_SlowFade = Combo({"none", "short", "medium", "long", "eternal"});
    // Must exist before BuildColourPanels is called, which puts it in the row beside the grid
    // colour.
    Chk_GridVisible = new QCheckBox("Grid");
    f->addRow("Scale [ % ]", Ed_HorzScale);
    f->addRow("Display buffer size :", Ed_DispBufSamples);
    f->addRow("Persistence (for X/Y + VectorScope)", Ed_Persistance);
    f->addRow("Image persistence (\"fading effect\")", Cb_SlowFade);
    BuildColourPanels(f);
    auto* buttons = new QHBoxLayout;
    auto* apply = new QPushButton("Apply");
    apply->setObjectName("Btn_ApplyDisplay");
    auto* undo = new QPushButton("Undo");
    undo->setObjectName("Btn_UndoDisplay");
    connect(apply, &QPushButton::clicked, this, &TTDS_Form::Btn_ApplyDisplayClick);
    connect(undo, &QPushButton::clicked, this, &TTDS_Form::Btn_UndoDisplayClick);
    buttons->addWidget(apply);
    buttons->addWidget(undo);
    buttons->addWidget(HelpButton(958));
    f->addRow(buttons);
    return page;
}

QWidget* TTDS_Form::BuildSpecialsPage()
{
    auto* page = new QWidget;
    auto* f = new QFormLayout(page);
    Ed_PhaseRange = new QLineEdit;
    // These options change labels and fields on the channel pages too, so applying this page
    // refreshes all controls.
    Chk_SameLo = new QCheckBox("Same LO Frequencies for Ch1 + Ch2");
    Chk_UseFoCal[0] = new QCheckBox("Use frequency offset calibration for CH1");
    Chk_UseFoCal[1] = new QCheckBox("Use frequency offset calibration for CH2");
    f->addRow("Displayed angle range (wrapping)", Ed_PhaseRange);
    f->addRow(Chk_SameLo);
    f->addRow(Chk_UseFoCal[0]);
    f->addRow(Chk_UseFoCal[1]);
    auto* apply = new QPushButton("Apply");
    apply->setObjectName("Btn_ApplySpecials");
    connect(apply, &QPushButton::clicked, this, &TTDS_Form::Btn_ApplySpecialsClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(apply);
    buttons->addWidget(HelpButton(960));
    f->addRow(buttons);
    return page;
}

// Creates eight colour buttons in the order of ColourField and spreads them over three rows: 0 to
// 2 general, 3 to 6 pens, 7 the grid. The index captured by each click handler selects the same
// field there.
void TTDS_Form::BuildColourPanels(QFormLayout* f)
{
    const char* const captions[8] = {"Scales", "Bkgnd", "Text", "Amplitude 1", "Phase 1", "Amplitude 2", "Phase 2", "Grid"};
    for (int i = 0; i < 8; ++i) {
        Pnl_Colour[i] = new TColorButton(captions[i]);
        Pnl_Colour[i]->setObjectName(QString("Pnl_Colour%1").arg(i));
        connect(Pnl_Colour[i], &QPushButton::clicked, this, [this, i] { ChooseDisplayColour(i); });
    }
    auto* general = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) general->addWidget(Pnl_Colour[i]);
    f->addRow("Colours", general);
    auto* pens = new QHBoxLayout;
    for (int i = 3; i < 7; ++i) pens->addWidget(Pnl_Colour[i]);
    f->addRow("Plotter pens", pens);
    auto* grid = new QHBoxLayout;
    grid->addWidget(Chk_GridVisible);
    grid->addWidget(Pnl_Colour[7]);
    f->addRow(grid);
}

void TTDS_Form::ChooseDisplayColour(int which)
{
    static const char* const titles[8] = {"Scale Color", "Background Color", "Text Label Color", "Channel 1 Amplitude Color",
                                          "Channel 1 Phase Color", "Channel 2 Amplitude Color", "Channel 2 Phase Color",
                                          "Grid (graticule) Color"};
    if (which < 0 || which > 7) return;
    // The dialog works on a copy, so the setting stays untouched unless the dialog returns 1. A
    // chosen colour is stored at once, without Apply.
    auto colour = static_cast<uint32_t>(*ColourField(which));
    if (WIN_ChooseColor(this, titles[which], &colour) != 1) return;
    *ColourField(which) = static_cast<int32_t>(colour);
    ++BusyCount;
    DisplayToControls();
    --BusyCount;
}

// Copies the configuration into the controls of all pages. BusyCount is a counter, not a flag,
// because ChannelsToControls raises it again inside; the handlers stay quiet until the outermost
// level is back at 0. The result is false if VerticalToControls found a channel with nothing
// selected to show.
bool TTDS_Form::SettingsToControls()
{
    ++BusyCount;
    const bool ok = VerticalToControls();
    HorizontalToControls();
    DisplayToControls();
    AcquisitionToControls();
    TriggerToControls();
    ChannelsToControls();
    SpecialsToControls();
    UpdateZoomControls();
    --BusyCount;
    return ok;
}

void TTDS_Form::ChannelsToControls()
{
    // Raised here as well because Btn_ApplyClick calls this function directly, and refilling the
    // source combos would otherwise colour the Apply button again.
    ++BusyCount;
    const T_TDScopeConfig& c = Cfg();
    for (int i = 0; i < 2; ++i) {
        const T_TDScopeChannelConfig& ch = c.Channel[i];
        Lab_AmplMin[i]->setText(ch.LogScale != 0 ? "Ampl Min (dB)" : "Ampl Min (%)");
        Lab_AmplMax[i]->setText(ch.LogScale != 0 ? "Ampl Max (dB)" : "Ampl Max (%)");
        Ed_AmplMin[i]->setText(Fmt(ch.AmplMin, 1, 1));
        Ed_AmplMax[i]->setText(Fmt(ch.AmplMax, 1, 1));
        // Only the second channel is offered an entry for no source; choosing it is how
        // Btn_ApplyClick gets down to one channel.
        FillSources(Cb_Source[i], i == 1, ch.ConnectTo);
    }
    Lab_Freq[0]->setText(c.Channel[0].UseFOCalib != 0 ? "L.O. Freq1(cal'd)" : "L.O. Freq1");
    Ed_Freq[0]->setText(Fmt(c.Channel[0].RefFrequency, 1, 5));
    // With a shared oscillator the second field shows the first channel's frequency and is locked,
    // so the pair can be edited in one place only.
    if (c.SameLoForPhaseMeters != 0) {
        Lab_Freq[1]->setText("L.O. f2=f1");
        Ed_Freq[1]->setText(Fmt(c.Channel[0].RefFrequency, 1, 5));
        Ed_Freq[1]->setReadOnly(true);
    } else {
        Lab_Freq[1]->setText(c.Channel[1].UseFOCalib != 0 ? "L.O. Freq2(cal'd)" : "L.O. Freq2");
        Ed_Freq[1]->setText(Fmt(c.Channel[1].RefFrequency, 1, 5));
        Ed_Freq[1]->setReadOnly(false);
    }
    --BusyCount;
}

bool TTDS_Form::VerticalToControls()
{
    const T_TDScopeConfig& c = Cfg();
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        const T_TDScopeChannelConfig& ch = c.Channel[i];
        Chk_LogScale[i]->setChecked(ch.LogScale != 0);
        Ed_ZeroDb[i]->setText(Fmt(ch.ZeroDecibelValue, 1, 1));
        // Clamped to the five styles, so a stored value of 7 shows the last one.
        Cb_Style[i]->setCurrentIndex(std::clamp(ch.DisplayStyle, 0, 4));
        Chk_ShowMin[i]->setChecked((ch.ShowWhat & CFG_TDS_SHOW_MINIMUM) != 0);
        Chk_ShowMax[i]->setChecked((ch.ShowWhat & CFG_TDS_SHOW_MAXIMUM) != 0);
        Chk_ShowAvg[i]->setChecked((ch.ShowWhat & CFG_TDS_SHOW_AVERAGE) != 0);
        // A channel with style [off], or with none of minimum, maximum and average chosen, has its
        // style and value controls painted pink and makes the result false. An empty style sheet
        // removes the paint again.
        const bool warn = ch.DisplayStyle == 0 || ch.ShowWhat == 0;
        for (QWidget* w : std::initializer_list<QWidget*>{Cb_Style[i], Chk_ShowMin[i], Chk_ShowMax[i], Chk_ShowAvg[i]}) {
            w->setStyleSheet(warn ? kWarnPainted : "");
        }
        if (warn) ok = false;
    }
    const bool on = c.NrOfChannels > 1;
    auto* group = findChild<QGroupBox*>("Grp_Vertical1");
    group->setTitle(on ? "Channel 2" : "Channel 2 [off]");
    Btn_Chn2OnOff->setText(on ? "turn off" : "turn on");
    // The on/off button is left out of this list on purpose: greyed with the rest, it could not
    // bring the channel back.
    for (QWidget* w : std::initializer_list<QWidget*>{Chk_LogScale[1], Ed_ZeroDb[1], Chk_ShowMin[1], Chk_ShowMax[1],
                                                      Chk_ShowAvg[1], Cb_Style[1]}) {
        w->setEnabled(on);
    }
    return ok;
}

void TTDS_Form::HorizontalToControls()
{
    Ed_HorzScale->setText(Fmt(Cfg().HorzScalePercent, 0, 2));
    Ed_DispBufSamples->setText(QString::number(Cfg().DispBufSamples));
}

void TTDS_Form::DisplayToControls()
{
    const T_TDScopeConfig& c = Cfg();
    Ed_Persistance->setText(QString::number(c.Persistance));
    // A value outside 0 to 4 is shown as none.
    Cb_SlowFade->setCurrentIndex(c.SlowFadeImage >= 0 && c.SlowFadeImage <= 4 ? c.SlowFadeImage : 0);
    Chk_GridVisible->setChecked(c.GridVisible != 0);
    for (int i = 0; i < 8; ++i) {
        // Keeps the lower 24 bits: a stored -1, which is 0xFFFFFFFF, becomes 0xFFFFFF. The caption
        // colour is then derived from this value so that it stands out from the panel.
        const auto colour = static_cast<uint32_t>(*ColourField(i)) & 0xFFFFFF;
        Pnl_Colour[i]->SetBackColor(static_cast<int32_t>(colour));
        Pnl_Colour[i]->SetForeColor(static_cast<int32_t>(GRAF_ContrastTextColor(colour)));
        // The first pen's panel is framed.
        Pnl_Colour[i]->setFlat(i != 3);
    }
}

void TTDS_Form::AcquisitionToControls()
{
    const T_TDScopeConfig& c = Cfg();
    SelectOrAdd(Combo_Decimation, QString::number(c.Decimation));
    // 0 and 1 both mean no averaging and share the "(none)" entry.
    SelectOrAdd(Combo_Averages, c.Averages < 2 ? QString("(none)") : QString::number(c.Averages));
    Chk_MovingAverage->setChecked(c.UseMovingAverage != 0);
    ShowDecimatedRate();
}

void TTDS_Form::TriggerToControls()
{
    const T_TDScopeConfig& c = Cfg();
    // A value outside the list selects nothing, so the combo shows no choice rather than a wrong
    // one. The three combos below follow the same rule.
    Cb_TriggerMode->setCurrentIndex(c.TriggerMode >= 0 && c.TriggerMode <= 3 ? c.TriggerMode : -1);
    Cb_TriggerSlope->setCurrentIndex(c.TriggerSlope >= 0 && c.TriggerSlope <= 1 ? c.TriggerSlope : -1);
    Cb_TriggerSource->setCurrentIndex(c.TriggerSource >= 0 && c.TriggerSource <= 3 ? c.TriggerSource : -1);
    Cb_TriggerCoupling->setCurrentIndex(c.TriggerCoupling >= 0 && c.TriggerCoupling <= 1 ? c.TriggerCoupling : -1);
    Ed_Pretrigger->setText(QString::number(c.PretriggerPercent));
    Ed_TriggerLevel->setText(Fmt(c.TriggerLevel, 1, 5));
    Ed_SyncTime->setText(Fmt(c.TriggerSyncTime, 1, 8));
    // A sync time of 0.02 s reads "= 1 / 50.00 Hz". The test also keeps a time of 0 out of the
    // division.
    Lab_SyncFreqHz->setText(c.TriggerSyncTime > 0.0 ? "= 1 / " + Fmt(1.0 / c.TriggerSyncTime, 2, 5) + " Hz" : "");
    const bool level = c.TriggerSource == CFG_TDS_SOURCE_CHANNEL_1 || c.TriggerSource == CFG_TDS_SOURCE_CHANNEL_2;
    // Grey marks a field that does not belong to the selected source: the level goes with channels
    // 1 and 2, the sync time with the sync generator. The fields can still be edited.
    Ed_TriggerLevel->setStyleSheet(level ? "" : "background-color: #D4D0C8");
    Ed_SyncTime->setStyleSheet(c.TriggerSource == CFG_TDS_SOURCE_SYNC_GENERATOR ? "" : "background-color: #D4D0C8");
    ShowTriggerInfo(TdsAcq.DisplayState);
}

void TTDS_Form::SpecialsToControls()
{
    const T_TDScopeConfig& c = Cfg();
    Chk_SameLo->setChecked(c.SameLoForPhaseMeters != 0);
    Chk_UseFoCal[0]->setChecked(c.Channel[0].UseFOCalib != 0);
    Chk_UseFoCal[1]->setChecked(c.Channel[1].UseFOCalib != 0);
    Ed_PhaseRange->setText(Fmt(c.DispPhaseRange, 1, 3));
}

// Takes the button states from the zoom logic and redraws the overview bar, so it has to run after
// a change of zoom or scroll position.
void TTDS_Form::UpdateZoomControls()
{
    const T_TdsZoomControls z = TDS_ZoomControlStates(&Display);
    MI_ZoomIn->setEnabled(z.ZoomInMenu);
    Btn_ZoomIn->setEnabled(z.ZoomInButton);
    Btn_ZoomOut->setEnabled(z.ZoomOut);
    Btn_ZoomOut->setToolTip(QString::fromStdString(z.ZoomOutCaption));
    Btn_ZoomReset->setEnabled(z.Reset);
    Btn_ScrollLeft->setEnabled(z.ScrollLeft);
    Btn_ScrollRight->setEnabled(z.ScrollRight);
    Btn_ScrollToTrigger->setEnabled(z.ScrollToTrigger);
    // The overview bitmap has no width until ImageResized has created it.
    if (Overview.Width() > 0) TDS_DrawOverview(&Overview);
    Img_HorzIndicator->update();
    // Everything a pending request asked for has been done here, so the timer need not repeat it.
    Display.ZoomControlsRequest = 0;
}

void TTDS_Form::MustApply()
{
    // Fillings by code raise BusyCount, so only changes made by the user get past this point.
    if (BusyCount > 0) return;
    Btn_Apply->setStyleSheet(kApplyPainted);
}

// Takes over both channel pages at once, whichever is in front, then shows the stored values again
// so that an expression is replaced by its result.
void TTDS_Form::Btn_ApplyClick()
{
    T_TDScopeConfig& c = Cfg();
    for (int i = 0; i < 2; ++i) {
        c.Channel[i].ConnectTo = CLI_ParseNodeName(Cb_Source[i]->currentText().toUtf8().constData());
        c.Channel[i].RefFrequency = Eval(Ed_Freq[i], c.Channel[i].RefFrequency);
        c.Channel[i].AmplMin = Eval(Ed_AmplMin[i], c.Channel[i].AmplMin);
        c.Channel[i].AmplMax = Eval(Ed_AmplMax[i], c.Channel[i].AmplMax);
    }
    // The number of channels follows from the second source: without a node, 0 or below, the scope
    // runs with one channel.
    c.NrOfChannels = c.Channel[1].ConnectTo <= 0 ? 1 : 2;
    ChannelsToControls();
    Btn_Apply->setStyleSheet("");
    // The diagram is set up again before drawing because the amplitude limits may have changed.
    // Drawing here uses the sweep already on hand, so the result shows even while the scope is
    // stopped.
    TDS_SetupDiagram(&Display);
    TDS_DrawPlot(&Display, TdsAcq.FrontSweep);
    Img_Plot->update();
}

void TTDS_Form::Btn_ApplyAcquireClick()
{
    T_TDScopeConfig& c = Cfg();
    // A text that is not a number leaves the decimation as it was. For the averages below, it
    // means "(none)" and becomes 1.
    c.Decimation = ComboInt(Combo_Decimation, c.Decimation);
    c.Averages = ComboInt(Combo_Averages, 1);
    c.UseMovingAverage = Chk_MovingAverage->isChecked() ? 1 : 0;
    c.TriggerMode = Cb_TriggerMode->currentIndex();
    c.TriggerSlope = Cb_TriggerSlope->currentIndex();
    c.TriggerSource = Cb_TriggerSource->currentIndex();
    c.TriggerCoupling = Cb_TriggerCoupling->currentIndex();
    bool ok = false;
    const int pretrigger = Ed_Pretrigger->text().trimmed().toInt(&ok);
    // Takes plain whole numbers only: "25" is stored, while "12.5" fails to convert and leaves the
    // old percentage.
    if (ok) c.PretriggerPercent = pretrigger;
    c.TriggerLevel = Eval(Ed_TriggerLevel, c.TriggerLevel, kCallerScope);
    c.TriggerSyncTime = Eval(Ed_SyncTime, c.TriggerSyncTime, kCallerScope);
    // Brings the plot page to the front, as the Apply buttons of the Vertical and Display pages
    // do.
    PageControl2->setCurrentIndex(0);
}

// Edits on this page live only in the controls until Apply, so reading the settings again is
// enough to discard them. BusyCount keeps the refresh handler from running on half-filled combos.
void TTDS_Form::Btn_UndoAquireClick()
{
    ++BusyCount;
    AcquisitionToControls();
    TriggerToControls();
    --BusyCount;
}

void TTDS_Form::Btn_ApplyVerticalClick()
{
    for (int i = 0; i < 2; ++i) {
        T_TDScopeChannelConfig& ch = Cfg().Channel[i];
        ch.LogScale = Chk_LogScale[i]->isChecked() ? 1 : 0;
        ch.ZeroDecibelValue = Eval(Ed_ZeroDb[i], ch.ZeroDecibelValue);
        ch.DisplayStyle = Cb_Style[i]->currentIndex();
        // One bit per value: minimum 1, maximum 2, average 4. Minimum and average together give 5,
        // and no tick at all gives 0, which VerticalToControls marks as a warning.
        ch.ShowWhat = (Chk_ShowMin[i]->isChecked() ? 1 : 0) + (Chk_ShowMax[i]->isChecked() ? 2 : 0) +
                      (Chk_ShowAvg[i]->isChecked() ? 4 : 0);
    }
    PageControl2->setCurrentIndex(0);
}

void TTDS_Form::Btn_UndoVerticalClick()
{
    VerticalToControls();
}

void TTDS_Form::Btn_ApplyDisplayClick()
{
    T_TDScopeConfig& c = Cfg();
    c.HorzScalePercent = Eval(Ed_HorzScale, c.HorzScalePercent);
    const double buffer = Eval(Ed_DispBufSamples, c.DispBufSamples);
    // Rounded and limited before the conversion, so a large entry cannot overflow the 32-bit
    // field: 1000.6 gives 1001 and -5 gives 0.
    c.DispBufSamples = static_cast<int32_t>(std::clamp(std::round(buffer), 0.0, static_cast<double>(TDS_MAX_BUFFER_LENGTH)));
    c.Channel[0].LogScale = Chk_LogScale[0]->isChecked() ? 1 : 0;
    double persistence = std::round(Eval(Ed_Persistance, c.Persistance));
    // Written as a negated comparison so that a result that is not a number also ends as 0. An
    // entry of 0.4 has been rounded to 0 by now, and 50000 is cut to 20000 below.
    if (!(persistence >= 1.0)) persistence = 0.0;
    c.Persistance = static_cast<int32_t>(std::min(persistence, 20000.0));
    c.SlowFadeImage = Cb_SlowFade->currentIndex();
    c.GridVisible = Chk_GridVisible->isChecked() ? 1 : 0;
    PageControl2->setCurrentIndex(0);
}

void TTDS_Form::Btn_UndoDisplayClick()
{
    HorizontalToControls();
}

void TTDS_Form::Btn_ApplySpecialsClick()
{
    T_TDScopeConfig& c = Cfg();
    c.SameLoForPhaseMeters = Chk_SameLo->isChecked() ? 1 : 0;
    c.Channel[0].UseFOCalib = Chk_UseFoCal[0]->isChecked() ? 1 : 0;
    c.Channel[1].UseFOCalib = Chk_UseFoCal[1]->isChecked() ? 1 : 0;
    // Here 360 is passed as the current value, where the other fields pass their stored setting.
    c.DispPhaseRange = Eval(Ed_PhaseRange, 360.0);
    SettingsToControls();
}

void TTDS_Form::ShowTriggerStatus(int32_t state)
{
    // The timer calls this at each tick, so the unchanged state returns early and the labels are
    // not rewritten 20 times a second.
    if (state == LastStatus) return;
    LastStatus = state;
    Pnl_TriggerStatus->setText(StatusText(state));
    ShowTriggerInfo(state);
}

void TTDS_Form::ShowTriggerInfo(int32_t state)
{
    // Looks at the combo, not at the stored mode, so the line already matches a choice that has
    // not been applied yet.
    if (Cb_TriggerMode->currentIndex() == CFG_TDS_TRIGGER_OFF) {
        Lab_TriggerInfo1->clear();
    } else {
        QString text;
        switch (state) {
            case 0: text = "STOPPED or collecting samples"; break;
            case 1: {
                const int64_t p = TdsAcq.PretriggerSamples;
                // Multiplying before the integer division keeps the percentage: 500 of 2000
                // samples give 50000 / 2000 = 25, where dividing first would give 0. Without any
                // pretrigger the answer is 0 and the division is skipped.
                text = QString("Collecting samples, pre-trigger filled by %1 %")
                           .arg(p > 0 ? static_cast<int64_t>(TdsAcq.HistoryFill) * 100 / p : 0);
                break;
            }
            case 2: text = "Scanning (non-triggered)"; break;
            case 3: text = "Armed (enough samples collected, waiting for trigger)"; break;
            case 4: text = "Auto (running w/o trigger event)"; break;
            case 5: text = "Triggered (trigger event detected)"; break;
            default: text = "Unhealthy"; break;
        }
        // Added for a decimation above 4 as it stands in the combo, applied or not.
        if (ComboInt(Combo_Decimation, Cfg().Decimation) > 4) text += "; Avoid trigger mode with decimation";
        Lab_TriggerInfo1->setText(text);
    }
    Lab_TriggerInfo2->setText(QString("%1 trigger events counted since start").arg(TdsAcq.TriggerEvents));
}

void TTDS_Form::ShowDecimatedRate()
{
    // The hook may be unset, in which case the rate shows as 0. Otherwise the first channel's
    // source sets the rate for the label.
    double rate = TDS_Hooks.CalibratedNodeSampleRate ? TDS_Hooks.CalibratedNodeSampleRate(Cfg().Channel[0].ConnectTo) : 0.0;
    const int d = ComboInt(Combo_Decimation, Cfg().Decimation);
    // A rate of 48000 with decimation 4 shows 12000. The limit also keeps a typed 0 or a negative
    // number out of the division.
    if (d >= 2) rate /= d;
    Lab_DecimatedSR->setText("-> f_sample = " + Fmt(rate, 1, 3) + " Hz");
    // The averaging controls are offered only with a trigger mode other than OFF, judged by the
    // combo.
    const bool averaging = Cb_TriggerMode->currentIndex() != CFG_TDS_TRIGGER_OFF;
    Combo_Averages->setEnabled(averaging);
    Chk_MovingAverage->setEnabled(averaging);
}

void TTDS_Form::Preset(int which, double frequency)
{
    switch (which) {
        case 0: TDS_PresetTwoChannel(); break;
        case 1: TDS_PresetLissajous(); break;
        case 2: TDS_PresetPhaseMeter(frequency); break;
        // The menu uses 3 for this preset; any other unlisted number ends here as well. The
        // frequency matters for the phase meter alone.
        default: TDS_PresetLoran(); break;
    }
    SettingsToControls();
    PageControl2->setCurrentIndex(0);
}

// One pass of the window: let the acquisition advance, refresh the status, then serve the requests
// that the acquisition and the display have left as flags. Nothing runs while the controls are
// being filled, so the flags simply wait for a later tick.
void TTDS_Form::Timer1Timer()
{
    if (BusyCount > 0) return;
    TDS_TimerTick(Display.AutoMin, Display.AutoMax);
    if (Cfg().Active != 0) {
        ShowTriggerStatus(TdsAcq.DisplayState);
        // The collecting text contains a percentage that grows while the state stays the same, so
        // the change test in ShowTriggerStatus alone would leave it standing still.
        if (TdsAcq.DisplayState == TDS_DISP_COLLECTING || TdsAcq.TriggerEvents != LastEvents) {
            LastEvents = TdsAcq.TriggerEvents;
            ShowTriggerInfo(TdsAcq.DisplayState);
        }
        if (TdsAcq.AcqErrors != LastErrors) {
            LastErrors = TdsAcq.AcqErrors;
            Lab_AcqInfo->setText(QString("%1 acquisition error(s)").arg(TdsAcq.AcqErrors));
        }
    } else {
        ShowTriggerStatus(TDS_DISP_STOPPED);
    }
    if (TdsAcq.RebuildRequest != 0 || TdsAcq.RedrawRequest != 0) {
        // A rebuild comes before the drawing, since the plot is drawn with the diagram it
        // prepares. One drawing serves both requests.
        if (TdsAcq.RebuildRequest != 0) TDS_RebuildDiagram(&Display);
        TDS_DrawPlot(&Display, TdsAcq.FrontSweep);
        TdsAcq.RebuildRequest = TdsAcq.RedrawRequest = 0;
        Img_Plot->update();
    }
    if (TdsAcq.ControlsRequest != 0) {
        // Cleared before the refresh, so a request raised during it is kept for the next tick.
        TdsAcq.ControlsRequest = 0;
        SettingsToControls();
    }
    // -1 stands for no request; 0 and 1 bring the page of channel 1 or 2 to the front.
    if (Display.ChannelPageRequest >= 0) {
        PageControl1->setCurrentIndex(Display.ChannelPageRequest);
        Display.ChannelPageRequest = -1;
    }
    if (TdsAcq.RedrawRequest != 0) {
        TDS_DrawPlot(&Display, TdsAcq.FrontSweep);
        Img_Plot->update();
    }
    if (Display.ZoomControlsRequest != 0) UpdateZoomControls();
}

// Only the widgets are refreshed here; the sweep is not drawn again, so the zoom call before it
// must have dealt with Display.
void TTDS_Form::AfterZoom()
{
    UpdateZoomControls();
    Img_Plot->update();
}

void TTDS_Form::PlotMouse(int action, int x, int y, bool leftButton)
{
    if (action == TDS_MOUSE_PRESS) {
        // Other buttons do nothing on the way down; their release is still passed on below.
        if (leftButton) TDS_PlotMouseDown(&Display, x, y);
    } else if (action == TDS_MOUSE_MOVE) {
        TDS_PlotMouseMove(&Display, x, y, leftButton);
        StatusBar->setText(QString::fromStdString(TDS_CursorReadout(&Display, x, y)));
    } else if (TDS_PlotMouseUp(&Display)) {
        UpdateZoomControls();
        PopupMenu->popup(QCursor::pos());
    }
    Img_Plot->update();
}

bool TTDS_Form::PlotWheel(int x, int y, int delta)
{
    // The result tells the image widget whether the wheel was used; if not, the event goes on to
    // the parent.
    return TDS_PlotMouseWheel(&Display, x, y, delta);
}

void TTDS_Form::OverviewMouse(int action, int x)
{
    // The bar's width goes along because x counts in its pixels, and its position only has meaning
    // relative to that width.
    TDS_OverviewMouse(&Display, Img_HorzIndicator->width(), action, x);
}

void TTDS_Form::ImageResized()
{
    // The first resize events can arrive before either image has a size. The comparison saves a
    // new bitmap and a rebuild when only the other image has changed.
    if (Img_Plot != nullptr && Img_Plot->width() > 0 && Img_Plot->height() > 0 &&
        (Display.Image.Width() != Img_Plot->width() || Display.Image.Height() != Img_Plot->height())) {
        Display.Image = TBitmap(Img_Plot->width(), Img_Plot->height());
        TDS_SetupDiagram(&Display);
        // The new bitmap has no plot on it yet, so the next timer tick is asked to rebuild and
        // draw.
        TdsAcq.RebuildRequest = 1;
    }
    if (Img_HorzIndicator != nullptr && Img_HorzIndicator->width() > 0) {
        Overview = TBitmap(Img_HorzIndicator->width(), Img_HorzIndicator->height());
        // The new overview bitmap is empty too; UpdateZoomControls draws it when the timer serves
        // this request.
        Display.ZoomControlsRequest = 1;
    }
}

void TTDS_Form::SaveWindowPosition()
{
    ENGINEUI_SavePlacement(this, &UConfig.TDScopeWindow);
}

void TTDS_Form::RestoreWindowPosition()
{
    const T_WindowPosition& p = UConfig.TDScopeWindow;
    // A stored coordinate below -19 is dropped in favour of the current one: -8 is used, -500 is
    // not. Left and top are judged separately.
    int32_t left = p.Left < -19 ? geometry().left() : p.Left;
    int32_t top = p.Top < -19 ? geometry().top() : p.Top;
    // A place stored on a screen that has gone since would leave the window out of reach.
    CFG_ClampPointToScreen(&left, &top);
    // The client area's place, as saved (move() would put the frame there: the window crept).
    setGeometry(left, top, width(), height());
    // A stored size of 10 pixels or less in either direction is ignored as a whole, and the window
    // keeps the size it has.
    if (p.Width > 10 && p.Height > 10) resize(p.Width, p.Height);
}

// Puts the window into working order at each show. The order counts: placement first, then bitmaps
// to match, then buffers, which closeEvent has released, and last the controls, which draw the
// overview.
void TTDS_Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Set outright, not counted up, and set back to 0 at the end. Until then the timer does no
    // work and the filling of controls does not count as editing.
    BusyCount = 1;
    Display.OverviewDragOffset = -1;
    RestoreWindowPosition();
    ImageResized();
    TDS_ResetBuffers();
    SettingsToControls();
    PageControl1->setCurrentIndex(0);
    PageControl2->setCurrentIndex(0);
    // Has the next tick build the diagram and draw it, once BusyCount is 0 again.
    TdsAcq.RebuildRequest = 1;
    BusyCount = 0;
}

void TTDS_Form::closeEvent(QCloseEvent* event)
{
    SaveWindowPosition();
    // Averagers and buffers are given up while the window is closed; showEvent prepares the
    // buffers again.
    TDS_FreeAveragers();
    TDS_FreeBuffers();
    QWidget::closeEvent(event);
}

void TTDS_Form::keyPressEvent(QKeyEvent* event)
{
    // Swallowed here, so these keys do not reach the default handling when a field leaves them
    // unused.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) return;
    QWidget::keyPressEvent(event);
}

TTDS_Form* TDSUI_Form()
{
    return g_form;
}

void TDSUI_Install(QWidget* mainWindow)
{
    // Passes the address of the pointer, not its value, because no window exists yet at this time
    // and later ones must be found through it.
    ENGINEUI_RegisterForm(CHILD_TD_SCOPE, mainWindow, &g_form);
}
