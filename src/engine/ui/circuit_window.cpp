// The circuit window: the diagram's panels at their places, their colours and labels from the
// diagram model, the value slider with its parameter list, and the twice-a-second timer.
#include "engine/ui/circuit_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QAction>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QContextMenuEvent>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/splash_screen.h"
#include "app/window_registry.h"
#include "display/display_layout.h"
#include "dsp/ui/hum_filter_window.h"
#include "engine/blackboxes.h"
#include "engine/circuit_components.h"
#include "config/config_store.h"
#include "config/user_config.h"
#include "engine/circuit_editor.h"
#include "engine/circuit_info_box.h"
#include "engine/circuit_script.h"
#include "engine/circuit_source_selectors.h"
#include "engine/fft_filter_graph.h"
#include "engine/frequency_mixers.h"
#include "engine/hum_frequency_expressions.h"
#include "engine/node_rates.h"
#include "engine/ui/circuit_pictures.h"
#include "engine/ui/circuit_wires.h"
#include "engine/ui/engine_forms.h"
#include "engine/ui/generator_window.h"
#include "script/formatting.h"
#include "platform/instance_info.h"
#include "util/help_launcher.h"
#include "util/ui/string_edit_dialog.h"

TCircuitForm* CircuitForm = nullptr;

namespace {

constexpr int kTimerMs = 500;
// The client area the controls' places are given for; the anchored ones follow the edges from
// there.
constexpr int kDesignedWidth = 562;
constexpr int kDesignedHeight = 353;
// The LO edits' help page ("converter").
constexpr int kMixerHelp = 710;
// The main window's display request that asks this window to rewrite its source selectors.
constexpr int kDiagramRequest = 17;

// A panel's place and captions (the blocks the diagram model colours, then the fixed ones).
struct T_PanelPlace {
    const char* Name;
    int X, Y, W, H;
    const char* Caption;
    const char* Hint;
};

const T_PanelPlace kBlockPlaces[DIAG_NUM_BLOCKS] = {
    {"Pnl_PreProc", 68, 96, 61, 61, "Preproc", "input preprocessor (decimate, shift down, etc)"},
    {"Pnl_Generator", 64, 0, 61, 41, "Signal\nGenerator", ""},
    {"Shp_InputAdderL", 112, 68, 22, 22, "+", "Input adder"},
    {"Shp_InputAdderR", 112, 164, 22, 22, "+", "Input adder"},
    {"Shp_OutputAdderL", 384, 68, 22, 25, "+", "Output adder"},
    {"Shp_OutputAdderR", 384, 164, 22, 25, "+", "Output adder"},
    {"Pnl_LeftBlackBox1", 156, 68, 21, 21, "?", "DSP blackbox"},
    {"Pnl_RightBlackBox1", 156, 164, 21, 21, "?", "DSP blackbox"},
    {"Pnl_LeftBlackBox2", 332, 68, 21, 21, "?", "DSP blackbox"},
    {"Pnl_RightBlackBox2", 332, 164, 21, 21, "?", "DSP blackbox"},
    {"Pnl_Mixer", 192, 62, 33, 33, "X", "mixer (multiplier)"},
    {"Pnl_Mixer2", 192, 158, 33, 33, "X", "mixer (multiplier)"},
    {"Pnl_LeftLO", 140, 104, 61, 45, "Osc [Hz] :", "Local Oscillator"},
    {"Pnl_RightLO", 216, 104, 61, 45, "Osc [Hz] :", "Local Oscillator"},
    {"Pnl_Filter1Left", 240, 60, 65, 41, "Filter", "programmable filter"},
    {"Pnl_Filter1Right", 240, 156, 65, 41, "Filter", "programmable filter"},
    {"Img_FilterAmplifier1", 360, 68, 22, 22, ">", "Click to modify gain"},
    {"Img_FilterAmplifier2", 360, 164, 22, 22, ">", "Click to modify gain"},
    {"Img_DigimodeOutputAmplifier", 260, 12, 22, 22, ">", "Click to modify gain"},
    {"", 0, 0, 0, 0, "", ""},  // there is no amplifier 8
    {"Img_LeftGenerator2OutputAmp", 360, 40, 22, 22, ">", "Click to modify gain"},
    {"Img_RightGenerator2OutputAmp", 352, 196, 22, 22, ">", "Click to modify gain"},
    {"Img_OutputAmpLeft2Right", 360, 132, 22, 22, ">", "Click to modify gain"},
    {"Img_OutputAmpRight2Left", 360, 104, 22, 22, ">", "Click to modify gain"},
    {"Pnl_Trigger", 448, 242, 69, 23, "Trigger", "universal trigger module (for waterfall etc)"},
    {"Pnl_Counter", 288, 280, 73, 41, "Counter\n---", "oscilloscope"},
    {"Pnl_PttVox", 480, 172, 37, 21, "PTT", "PTT / VOX"},
    {"Pnl_SRCalib", 4, 2, 45, 23, "SR cal", "sample rate calibrator"},
    {"Pnl_FOCalib", 4, 26, 45, 23, "FO cal", "RX frequency offset calibrator"},
    {"Pnl_SoundIn", 4, 96, 61, 61, "ADC\nLeft\nRight", "input from A/D converter or similar"},
    {"Pnl_SoundOut", 460, 96, 57, 61, "DAC\nLeft\nRight", "output to D/A-converter"},
    {"Pnl_InputMon", 4, 280, 49, 41, "Input\nMonitor", "oscilloscope"},
    {"Pnl_OutputMon", 56, 280, 45, 41, "Output\nMonitor", "oscilloscope"},
    {"Pnl_StreamOut", 428, 2, 89, 39, "Stream out\n-", "audio output web stream"},
    {"Pnl_Spectrum", 164, 280, 61, 41, "Spectrum\nAnalyser1", "spectrum + waterfall"},
    {"Pnl_Spectrum2", 228, 280, 57, 41, "Spectrum\nAnalyser2", "spectrum + waterfall"},
    {"Pnl_Scope", 448, 196, 69, 41, "Time domain\nscope", "spectrum + waterfall"},
    {"Pnl_DigiModulator", 192, 0, 61, 41, "Digimode\nModulator", "used to transmit"},
    {"Pnl_DigiDemod", 104, 280, 57, 41, "Digimode\nDetector", "demodulator + decoder"},
};

const T_PanelPlace kFixedPlaces[] = {
    {"Pnl_ChainChannels", 436, 70, 21, 19, "R1", "Switch for the 'chain mode', see manual"},
};

// The source selectors that take the colour of the block they feed.
const struct {
    int Block;
    const char* Selector;
} kBlockSelectors[] = {
    {DIAG_INPUT_MON, "Pnl_InputMonitorSource"}, {DIAG_OUTPUT_MON, "Pnl_OutputMonitorSource"},
    {DIAG_STREAM_OUT, "Pnl_RecorderOrStreamSource"}, {DIAG_SPECTRUM2, "Pnl_Spectrum2Source"},
    {DIAG_DIGI_DEMOD, "Pnl_DigiDecSource"}, {DIAG_TRIGGER, "Pnl_TrigSrc"},
    {DIAG_COUNTER, "Pnl_CounterSource"}, {DIAG_PTT_VOX, "Pnl_VoxSrc"},
};

// The source selectors ("?" until the first refresh names their nodes).
const T_PanelPlace kSelectorPlaces[] = {
    {"Pnl_Spectrum1Source1", 150, 220, 40, 21, "?", "source for analyser channel 1"},
    {"Pnl_Spectrum1Source2", 196, 220, 40, 21, "?", "source for analyser channel 2"},
    {"Pnl_Spectrum1Source3", 151, 248, 40, 21, "?", "source for analyser channel 3"},
    {"Pnl_Spectrum1Source4", 196, 248, 40, 21, "?", "source for analyser channel 4"},
    {"Pnl_Spectrum2Source", 252, 220, 21, 21, "?", "source selector"},
    {"Pnl_CounterSource", 308, 220, 21, 21, "?", "source selector"},
    {"Pnl_InputMonitorSource", 16, 232, 21, 21, "?", "source selector"},
    {"Pnl_OutputMonitorSource", 68, 232, 21, 21, "?", "source selector"},
    {"Pnl_DigiDecSource", 120, 232, 21, 21, "?", "source selector"},
    {"Pnl_DigiModDest", 312, 12, 21, 21, "?", "source selector"},
    {"Pnl_ScopeSource1", 416, 196, 21, 21, "?", "source selector"},
    {"Pnl_ScopeSource2", 416, 220, 21, 21, "?", "source selector"},
    {"Pnl_TrigSrc", 416, 244, 21, 21, "?", "source selector"},
    {"Pnl_VoxSrc", 448, 172, 21, 21, "?", "source selector"},
    {"Pnl_RecorderOrStreamSource", 380, 12, 41, 21, "?", "source selector"},
};

// The switches clicked directly; each runs the item of its name.
const T_PanelPlace kSwitchPlaces[] = {
    {"Img_LeftGeneratorSwitch", 140, 32, 22, 22, "", "generator switch for left channel"},
    {"Img_RightGeneratorSwitch", 136, 188, 22, 22, "", "generator switch for right channel"},
    {"Img_LeftDACSwitch", 416, 100, 22, 22, "", "switch for left output channel (to D/A converter)"},
    {"Img_RightDACSwitch", 416, 132, 22, 22, "", "switch for right output channel (to D/A converter)"},
};

// The node labels: caption, place and hint; their info-box slots in kNodeSlots.
const T_PanelPlace kNodeLabels[] = {
    {"L0", 16, 80, 0, 0, "L0", "1st / Left audio input, raw"}, {"R0", 16, 168, 0, 0, "R0", "2nd / Right audio input, raw"},
    {"L1", 140, 60, 0, 0, "L1", ""},  {"R1", 140, 156, 0, 0, "R1", ""},  {"L2", 179, 60, 0, 0, "L2", ""},
    {"R2", 179, 156, 0, 0, "R2", ""}, {"L3", 227, 60, 0, 0, "L3", ""},   {"R3", 227, 156, 0, 0, "R3", ""},
    {"L4", 311, 60, 0, 0, "L4", ""},  {"R4", 310, 176, 0, 0, "R4", ""},  {"L5", 404, 56, 0, 0, "L5", ""},
    {"R5", 416, 164, 0, 0, "R5", ""}, {"L6", 496, 80, 0, 0, "L6", ""},   {"R6", 496, 156, 0, 0, "R6", ""},
    {"X0", 16, 188, 0, 0, "X0", "3rd input, raw"},           {"Y0", 16, 208, 0, 0, "Y0", "4th input, raw"},
    {"X1", 72, 188, 0, 0, "X1", "3rd input, preprocessed"},  {"Y1", 72, 208, 0, 0, "Y1", "4th input, preprocessed"},
};

// The parameter editor's prompt: the string edit dialog with its check box.
int EditStringWithOption(const char* caption, const char* label, const char* optionCaption, int* option,
                         std::string* text, int maxLength, int helpContext)
{
    std::string buffer = *text;
    buffer.resize(static_cast<size_t>(maxLength) + 1, '\0');
    const int ok = STREDIT_EditStringWithOption(caption, label, optionCaption, option, buffer.data(), maxLength + 1,
                                                helpContext);
    if (ok != 0) *text = buffer.c_str();
    return ok;
}

// The other windows the popups open, through the window registry.
void InstallWindowHooks()
{
    T_CircuitDialogHooks& h = CIRCUIT_DialogHooks;
    h.ShowConfigPage = [](const char* page) { return ShowConfigDialogPage(0, 0, page); };
    h.ShowWindow = [](int number) { return ShowWindowByNumber(number, APP_SHOW_RESTORE); };
    h.ShowSRCalibPage = [](const char* page, const char* dropDown) {
        if (!ShowSRCalibForm() || !APP_ChildFormVisible(CHILD_SR_CALIBRATOR)) return 0;
        const T_ChildFormHooks& form = APP_ChildFormHooks(CHILD_SR_CALIBRATOR);
        if (form.ShowPage) form.ShowPage(page, "");
        if (dropDown != nullptr && form.DropDownControl) form.DropDownControl(dropDown);
        return 1;
    };
    h.ShowStreamWindow = [](int server) {
        return static_cast<int>(server != 0 ? ShowStreamServerForm() : ShowStreamOutputForm());
    };
    h.ShowHumFilterPanel = [](int box) {
        if (!ShowHumCtrlForm()) return 0;
        ShowHumFilterControl(&UConfig.Blackbox[box], &SOUND_Blackboxes[box].HumFilter, CIRCUIT_GetComponentName(55 + box));
        return 1;
    };
}

// The info-box slot of each node label, in kNodeLabels' order.
const int kNodeSlots[] = {16, 17, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 18, 19, 12, 13};
static_assert(std::size(kNodeSlots) == std::size(kNodeLabels));

constexpr int kWindowHelp = 900;

QColor RgbColour(uint32_t rgb)
{
    if (rgb == CIRCUIT_COLOR_BUTTON_FACE) return QWidget().palette().color(QPalette::Button);
    return QColor::fromRgb(rgb);
}

QColor StateColour(int32_t state)
{
    return RgbColour(CIRCUIT_StateToColor(state));
}

void SetColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

}  // namespace

TCircuitForm::TCircuitForm(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    SplashScreen_SetText(nullptr, "creating circuit window");
    setObjectName("CircuitForm");
    QString caption = "Telvoro  Components";
    if (InstanceInfo.InstanceNr != 0) caption += QString(" [%1]").arg(InstanceInfo.InstanceNr + 1);
    setWindowTitle(caption);
    setMinimumSize(580, 400);
    resize(kDesignedWidth, kDesignedHeight);
    QFont font("Arial");
    font.setPixelSize(11);
    setFont(font);
    BusyCount = 1;
    CIRCUIT_ResetShownDiagram(&Shown);
    BuildDiagram();
    BuildSlider();
    BuildMenus();
    BuildWindowMenu();
    CIRCUIT_UpdateFrequencyLimits();
    // A broken component table ends the set-up here: no parameter list, no connection, and the
    // window stays busy.
    const bool described = FillParameterList();
    if (described && UConfig.ConnectInfoText == -1) {
        ConnectSlider(UConfig.ConnectSlider1);
    } else if (described) {
        ConnectInfoBox(UConfig.ConnectInfoText);
    }
    if (described) BusyCount = 0;
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kTimerMs);
    connect(Timer1, &QTimer::timeout, this, &TCircuitForm::Timer1Timer);
    Timer1->start();
    RestoreWindowPosition();
    CircuitForm = this;
    CIRCUIT_ClearTrace();
    CIRCUIT_DialogHooks.EditStringWithOption = EditStringWithOption;
    CIRCUIT_DialogHooks.ShowCircuitWindow = [] {
        if (CircuitForm != nullptr && !CircuitForm->isVisible()) CircuitForm->show();
    };
    InstallWindowHooks();
    if (described) SplashScreen_SetText(nullptr, "created circuit window");
}

TCircuitForm::~TCircuitForm()
{
    if (CircuitForm == this) {
        CircuitForm = nullptr;
        CIRCUIT_DialogHooks = {};
    }
}

QFrame* TCircuitForm::AddPanel(const char* name, int x, int y, int w, int h, const QString& caption,
                               const QString& hint)
{
    auto* panel = new QFrame(this);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAutoFillBackground(true);
    panel->setGeometry(x, y, w, h);
    panel->setToolTip(hint);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    for (const QString& line : caption.split('\n')) {
        auto* label = new QLabel(line, panel);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    Panels[name] = panel;
    return panel;
}

void TCircuitForm::BuildDiagram()
{
    // The wires first: they lie behind the blocks.
    CIRCUITUI_BuildWires(this, this, Wires);
    for (int b = 0; b < DIAG_NUM_BLOCKS; ++b) {
        const T_PanelPlace& p = kBlockPlaces[b];
        if (p.W == 0) continue;
        Blocks[b] = AddPanel(p.Name, p.X, p.Y, p.W, p.H, p.Caption, p.Hint);
        Blocks[b]->installEventFilter(this);
        // The labels the model writes: the counter's first caption (its mode), the middle and
        // lower labels of the others.
        if (b == DIAG_COUNTER || b == DIAG_STREAM_OUT) {
            // The counter's mode and measured frequency; what the stream-out panel stands for,
            // and its state or source node.
            const QList<QLabel*> lines = Blocks[b]->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
            for (int i = 0; i < lines.size() && i < 2; ++i) lines[i]->setObjectName(QString("%1_Label%2").arg(p.Name).arg(i + 1));
        } else if (b >= DIAG_BLACKBOX_L1 && b <= DIAG_BLACKBOX_R4) {
            // The one letter: the running box's symbol.
            if (auto* letter = Blocks[b]->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
                letter->setObjectName(QString("%1_Label0").arg(p.Name));
            }
        } else if (b == DIAG_SOUND_IN || b == DIAG_SOUND_OUT) {
            // Kind, upper and lower channel: the captions' three lines.
            const QList<QLabel*> lines = Blocks[b]->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
            for (int i = 0; i < lines.size() && i < 3; ++i) lines[i]->setObjectName(QString("%1_Label%2").arg(p.Name).arg(i));
        } else if (b == DIAG_PREPROC || b == DIAG_FILTER_L || b == DIAG_FILTER_R) {
            for (int i = 0; i < (b == DIAG_PREPROC ? 2 : 1); ++i) {
                auto* label = new QLabel(Blocks[b]);
                label->setObjectName(QString("%1_Label%2").arg(p.Name).arg(i + 1));
                label->setAlignment(Qt::AlignCenter);
                Blocks[b]->layout()->addWidget(label);
            }
        }
    }
    for (const T_PanelPlace& p : kFixedPlaces) {
        AddPanel(p.Name, p.X, p.Y, p.W, p.H, p.Caption, p.Hint)->installEventFilter(this);
    }
    QLabel** switches[] = {&GeneratorSwitches[0], &GeneratorSwitches[1], &DacSwitches[0], &DacSwitches[1]};
    for (size_t i = 0; i < std::size(kSwitchPlaces); ++i) {
        const T_PanelPlace& p = kSwitchPlaces[i];
        auto* sw = new QLabel(this);
        sw->setObjectName(p.Name);
        sw->setGeometry(p.X, p.Y, p.W, p.H);
        sw->setToolTip(p.Hint);
        sw->installEventFilter(this);
        *switches[i] = sw;
    }
    for (const T_PanelPlace& p : kSelectorPlaces) {
        QFrame* selector = AddPanel(p.Name, p.X, p.Y, p.W, p.H, p.Caption, p.Hint);
        selector->setFrameStyle(QFrame::Box | QFrame::Plain);
        selector->installEventFilter(this);
    }
    for (const T_PanelPlace& p : kNodeLabels) {
        auto* label = new QLabel(p.Caption, this);
        label->setObjectName(QString("Lab_%1").arg(p.Name));
        label->setStyleSheet("color: blue; text-decoration: underline;");
        label->move(p.X, p.Y);
        label->setToolTip(p.Hint);
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
    }
    // A bypassed filter's wire runs across its panel.
    Wires[WIRE_FILTER_BYPASS_L]->raise();
    Wires[WIRE_FILTER_BYPASS_R]->raise();
    BuildLegend();
}

// "Legend:" and a colour box with its state's name for the three states that matter most.
void TCircuitForm::BuildLegend()
{
    auto* legend = new QFrame(this);
    legend->setObjectName("Pnl_Legend");
    legend->setGeometry(112, 324, 249, 25);
    Anchor(legend, false, true);
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel("Legend:", legend));
    const struct {
        const char* Name;
        int32_t State;
        const char* Text;
    } boxes[] = {{"Pnl_LegendActive", CIRCUIT_STATE_ACTIVE, "active"},
                 {"Pnl_LegendPassive", CIRCUIT_STATE_PASSIVE, "passive"},
                 {"Pnl_LegendError", CIRCUIT_STATE_ERROR, "Error(s)"}};
    for (const auto& b : boxes) {
        auto* box = new QFrame(legend);
        box->setObjectName(b.Name);
        box->setFrameStyle(QFrame::Box | QFrame::Plain);
        box->setFixedSize(16, 16);
        box->setAutoFillBackground(true);
        SetColour(box, StateColour(b.State));
        row->addWidget(box);
        row->addWidget(new QLabel(b.Text, legend));
    }
    row->addStretch();
}

bool TCircuitForm::FillParameterList()
{
    std::vector<const T_CircuitComponent*> rows;
    if (!CIRCUIT_ListSliderRows(CircuitComponents.data(), &rows)) {
        SplashScreen_SetText(nullptr, "Error in component description !!");
        QThread::msleep(500);
        return false;
    }
    for (const T_CircuitComponent* row : rows) Combo_ConnSlider1->addItem(row->Name);
    return true;
}

void TCircuitForm::BuildSlider()
{
    TrackBar1 = new QSlider(Qt::Vertical, this);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setGeometry(525, 0, 37, 285);
    TrackBar1->setInvertedAppearance(true);  // minimum at the top
    TrackBar1->setTickPosition(QSlider::TicksBothSides);
    TrackBar1->setPageStep(5);
    Combo_ConnSlider1 = new QComboBox(this);
    Combo_ConnSlider1->setObjectName("Combo_ConnSlider1");
    Combo_ConnSlider1->setGeometry(366, 302, 197, 22);
    Combo_ConnSlider1->setMaxVisibleItems(20);
    Combo_ConnSlider1->setToolTip("Connect a parameter to the slider");
    Ed_Slider1Value = new QLineEdit("<n.a.>", this);
    Ed_Slider1Value->setObjectName("Ed_Slider1Value");
    Ed_Slider1Value->setGeometry(366, 328, 157, 22);
    Lab_Slider1Value = new QLabel(this);
    Lab_Slider1Value->setObjectName("Lab_Slider1Value");
    Lab_Slider1Value->setGeometry(528, 332, 34, 16);
    for (int m = 0; m < 2; ++m) {
        QLineEdit*& edit = m == 0 ? Ed_LeftLoFreq : Ed_RightLoFreq;
        QFrame* panel = Blocks[DIAG_LO_1 + m];
        edit = new QLineEdit("0", panel);
        edit->setObjectName(m == 0 ? "Ed_LeftLoFreq" : "Ed_RightLoFreq");
        edit->setFixedSize(53, 17);
        edit->setProperty("helpContext", kMixerHelp);
        panel->layout()->addWidget(edit);
        connect(edit, &QLineEdit::textChanged, this, &TCircuitForm::LoEditChanged);
        edit->installEventFilter(this);
    }
    Mem_CircuitNodeInfo = new QPlainTextEdit(this);
    Mem_CircuitNodeInfo->setObjectName("Mem_CircuitNodeInfo");
    Mem_CircuitNodeInfo->setGeometry(366, 288, 197, 65);
    Mem_CircuitNodeInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("Courier New");
    mono.setBold(true);
    mono.setPixelSize(11);
    Mem_CircuitNodeInfo->setFont(mono);
    Mem_CircuitNodeInfo->hide();
    QWidget* const corner[] = {TrackBar1, Combo_ConnSlider1, Ed_Slider1Value, Lab_Slider1Value, Mem_CircuitNodeInfo};
    for (QWidget* control : corner) Anchor(control, true, true);
    connect(TrackBar1, &QSlider::valueChanged, this, &TCircuitForm::TrackBar1Change);
    connect(Ed_Slider1Value, &QLineEdit::returnPressed, this, &TCircuitForm::Ed_Slider1ValueEnter);
    connect(Combo_ConnSlider1, &QComboBox::currentIndexChanged, this, &TCircuitForm::Combo_ConnSlider1Change);
}

double TCircuitForm::DecimatedInputRate()
{
    return SOUND_DecimatedSampleRate.load();
}

void TCircuitForm::MirrorTrackBar()
{
    ++BusyCount;
    const T_TrackBarModel& bar = Slider.TrackBar;
    TrackBar1->setRange(bar.Min, bar.Max);
    TrackBar1->setTickInterval(bar.TickFrequency);
    TrackBar1->setValue(bar.Position);
    Combo_ConnSlider1->setCurrentIndex(Slider.ComboIndex);
    --BusyCount;
}

void TCircuitForm::ShowSliderValue()
{
    std::string text, unit;
    if (!CIRCUIT_ShowSliderValue(&Slider, &text, &unit)) return;
    ++BusyCount;
    Ed_Slider1Value->setText(QString::fromStdString(text));
    Lab_Slider1Value->setText(QString::fromStdString(unit));
    --BusyCount;
}

void TCircuitForm::ShowSliderControls(bool slider)
{
    Combo_ConnSlider1->setVisible(slider);
    Ed_Slider1Value->setVisible(slider);
    Lab_Slider1Value->setVisible(slider);
    Mem_CircuitNodeInfo->setVisible(!slider);
}

void TCircuitForm::ConnectInfoBox(int slot)
{
    ShowSliderControls(false);
    UConfig.ConnectInfoText = slot;
    UpdateInfoBox();
}

void TCircuitForm::UpdateInfoBox()
{
    const T_InfoBoxText t = CIRCUIT_InfoBoxText(UConfig.ConnectInfoText);
    // A little smaller text on a fine screen keeps the four lines inside the box.
    QFont font = Mem_CircuitNodeInfo->font();
    font.setPixelSize(logicalDpiY() >= 120 ? 11 : 12);
    Mem_CircuitNodeInfo->setFont(font);
    QStringList lines;
    for (const std::string& line : t.Lines) lines << QString::fromStdString(line);
    Mem_CircuitNodeInfo->setPlainText(lines.join('\n'));
    QPalette p = Mem_CircuitNodeInfo->palette();
    p.setColor(QPalette::Base, t.Colour == CIRCUIT_COLOR_BUTTON_FACE ? QWidget().palette().color(QPalette::Base)
                                                                      : QColor::fromRgb(t.Colour));
    Mem_CircuitNodeInfo->setPalette(p);
}

// Captions, ticks and enabled states of every item of the menu and its submenus.
void TCircuitForm::ShowPopupState(const char* menu)
{
    QMenu* top = Menus[menu];
    const T_CircuitPopupState s = CIRCUIT_OnPopup(menu, PopupContext);
    for (QAction* a : top->findChildren<QAction*>()) {
        const std::string n = a->objectName().toStdString();
        if (n.empty()) continue;
        if (auto c = s.Captions.find(n); c != s.Captions.end()) a->setText(QString::fromStdString(c->second));
        if (auto c = s.Checked.find(n); c != s.Checked.end()) {
            a->setCheckable(true);
            a->setChecked(c->second);
        } else if (a->isCheckable()) {
            a->setChecked(false);
        }
        a->setEnabled(s.Enabled.count(n) == 0 || s.Enabled.at(n));
    }
}

// The menu of a row's path ("Popup_BlackBox/Menu_BB_Bandpass"); a submenu is made by its head
// row, which comes before the rows inside it.
QMenu* TCircuitForm::MenuOf(const char* path)
{
    QMenu*& menu = Menus[path];
    if (menu != nullptr) return menu;
    menu = new QMenu(this);
    menu->setObjectName(path);
    const std::string name = path;
    connect(menu, &QMenu::aboutToShow, this, [this, name] { ShowPopupState(name.c_str()); });
    return menu;
}

// The window's own menu (also its right-click menu) with the Menu and Help buttons, and the
// track bar's menu for narrowing its range.
void TCircuitForm::BuildWindowMenu()
{
    auto* buttons = new QFrame(this);
    buttons->setObjectName("Pnl_Buttons");
    buttons->setGeometry(4, 324, 101, 25);
    Anchor(buttons, false, true);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(1, 1, 1, 1);
    auto* menuButton = new QPushButton("Menu", buttons);
    menuButton->setObjectName("Btn_Menu");
    auto* helpButton = new QPushButton("Help", buttons);
    helpButton->setObjectName("Btn_Help");
    row->addWidget(menuButton);
    row->addWidget(helpButton);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    QAction* stayOnTop = PopupMenu1->addAction("Stay on top");
    stayOnTop->setObjectName("Menu_StayOnTop");
    stayOnTop->setCheckable(true);
    QAction* help = PopupMenu1->addAction("Help");
    help->setObjectName("Help1");
    connect(menuButton, &QPushButton::clicked, this, [this, buttons] { PopupMenu1->popup(buttons->mapToGlobal(QPoint(0, 0))); });
    connect(helpButton, &QPushButton::clicked, this, [] { HELP_ShowTopic(kWindowHelp); });
    connect(help, &QAction::triggered, this, [] { HELP_ShowTopic(kWindowHelp); });
    connect(stayOnTop, &QAction::triggered, this, &TCircuitForm::Menu_StayOnTopClick);

    Popup_ValueSlider1 = new QMenu(this);
    Popup_ValueSlider1->setObjectName("Popup_ValueSlider1");
    QAction* minimum = Popup_ValueSlider1->addAction("Min = ");
    minimum->setObjectName("Pop_MinScrollRange");
    QAction* maximum = Popup_ValueSlider1->addAction("Max = ");
    maximum->setObjectName("Pop_MaxScrollRange");
    connect(Popup_ValueSlider1, &QMenu::aboutToShow, this, [this, minimum, maximum] {
        minimum->setText(QString("Min = %1").arg(TrackBar1->minimum()));
        maximum->setText(QString("Max = %1").arg(TrackBar1->maximum()));
    });
    connect(minimum, &QAction::triggered, this, [this] { EditSliderRange(1); });
    connect(maximum, &QAction::triggered, this, [this] { EditSliderRange(2); });
    TrackBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TrackBar1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { Popup_ValueSlider1->popup(TrackBar1->mapToGlobal(at)); });
}

// The check mark decides the window's style; the style is kept with the window's position.
void TCircuitForm::Menu_StayOnTopClick()
{
    const bool onTop = PopupMenu1->findChild<QAction*>("Menu_StayOnTop")->isChecked();
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) show();  // a new window style hides the window
    UConfig.CircuitForm.FormStyle = onTop ? 1 : 0;
}

// The user narrows the track bar's range within the allowed one (which: 1 = minimum).
void TCircuitForm::EditSliderRange(int which)
{
    const std::string label = CIRCUIT_SliderRangeLabel(&Slider);
    int value = which == 1 ? Slider.TrackBar.Min : Slider.TrackBar.Max;
    if (STREDIT_EditInt(which == 1 ? "Slide range Min." : "Slide range Max.", label.c_str(), &value, kWindowHelp) == 0) {
        return;
    }
    if (CIRCUIT_SetSliderRange(&Slider, which, value)) MirrorTrackBar();
}

void TCircuitForm::Anchor(QWidget* control, bool right, bool bottom)
{
    Anchored.push_back({control, control->geometry(), right, bottom});
}

// The slider's corner keeps to the lower right edge, the legend and the buttons to the lower
// left one; the diagram stays where it is.
void TCircuitForm::FollowEdges()
{
    const int dx = width() - kDesignedWidth;
    const int dy = height() - kDesignedHeight;
    for (const T_Anchored& a : Anchored) {
        a.Control->move(a.Designed.x() + (a.Right ? dx : 0), a.Designed.y() + (a.Bottom ? dy : 0));
    }
}

void TCircuitForm::resizeEvent(QResizeEvent* event)
{
    FollowEdges();
    QWidget::resizeEvent(event);
}

void TCircuitForm::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu1->popup(event->globalPos());
}

void TCircuitForm::BuildMenus()
{
    for (const T_CircuitMenuItem& item : CIRCUIT_MenuItems()) {
        if (item.Menu == nullptr) continue;  // a control of the diagram
        QMenu* menu = Menus.count(item.Menu) != 0 ? Menus[item.Menu] : MenuOf(item.Menu);
        const QString caption = QString::fromUtf8(item.Caption);
        if (item.Action == T_CircuitAction::Submenu) {
            QMenu* sub = menu->addMenu(caption);
            const std::string path = std::string(item.Menu) + "/" + item.Name;
            sub->setObjectName(QString::fromStdString(path));
            sub->menuAction()->setObjectName(item.Name);
            Menus[path] = sub;
            continue;
        }
        QAction* action = menu->addAction(caption);
        action->setObjectName(item.Name);
        action->setCheckable(item.Action == T_CircuitAction::InvertInt || item.Action == T_CircuitAction::SetInt ||
                             item.Action == T_CircuitAction::InvertBits);
        const std::string name = item.Name;
        connect(action, &QAction::triggered, this, [this, name] { RunItem(name.c_str()); });
    }
}

void TCircuitForm::RunItem(const char* name)
{
    PopupContext.Slider = &Slider;
    PopupContext.InfoBoxSlot = -1;
    PopupContext.SliderCode = -1;
    PopupContext.BusyCount = BusyCount;
    CIRCUIT_RunItem(name, PopupContext);
    if (PopupContext.InfoBoxSlot >= 0) ConnectInfoBox(PopupContext.InfoBoxSlot);
    if (PopupContext.SliderCode >= 0) {
        ConnectSlider(PopupContext.SliderCode);
        // Kept also for a row the track bar cannot show (an integer), so that the next refresh
        // does not go back to the old connection.
        UConfig.ConnectSlider1 = Slider.SliderComponent;
    }
    MirrorTrackBar();
    UpdateDiagram();
}

void TCircuitForm::ShowPopup(const char* menu, int mixer)
{
    auto found = Menus.find(menu);
    if (found == Menus.end()) return;
    PopupContext.Mixer = mixer;
    found->second->popup(QCursor::pos());
}

// The right-click menus some panels carry (and the labels inside them); they act on the mixer
// the mixer popup was last opened for. Other controls leave the event to the window, whose
// own menu then opens.
bool TCircuitForm::ShowRightClickMenu(const std::string& control, const QPoint& at)
{
    static const std::map<std::string, const char*> menus = {
        {"Pnl_SoundIn", "Popup_ADC"},        {"Pnl_PreProc", "Popup_PreProc"},    {"Pnl_PttVox", "PM_PttVox"},
        {"Pnl_Mixer", "Popup_FreqMixer"},    {"Pnl_Mixer2", "Popup_FreqMixer"},   {"Pnl_LeftLO", "Popup_FreqMixer"},
        {"Pnl_RightLO", "Popup_FreqMixer"},  {"Pnl_SRCalib", "Popup_FreqMixer"},  {"Pnl_FOCalib", "Popup_FreqMixer"},
        {"Pnl_Trigger", "Popup_FreqMixer"},  {"Pnl_StreamOut", "Popup_FreqMixer"},
    };
    const auto menu = menus.find(control);
    if (menu == menus.end()) return false;
    auto found = Menus.find(menu->second);
    if (found == Menus.end()) return false;
    found->second->popup(at);
    return true;
}

void TCircuitForm::ShowBlackBoxPopup(int component)
{
    if (!CIRCUIT_SelectBlackBoxPopup(component, PopupContext)) return;
    ShowPopup("Popup_BlackBox", PopupContext.Mixer);
}

void TCircuitForm::ShowOnOffPopup(int component)
{
    PopupContext.Component = component;
    ShowPopup("Popup_On_Off_Show", PopupContext.Mixer);
}

namespace {

// Controls that act when the mouse goes down on them, not when it is released.
bool ActsOnPress(const std::string& name)
{
    return name == "Shape16" || name == "Shp_GeneratorToOutput";
}

}  // namespace

bool TCircuitForm::EditSuppressEnterKey(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    event->accept();
    return true;
}

// The edits (the LO frequencies, the slider's value after it took its text) leave Enter to
// their window; it has no meaning here and goes no further.
void TCircuitForm::keyPressEvent(QKeyEvent* event)
{
    if (!EditSuppressEnterKey(event)) QWidget::keyPressEvent(event);
}

bool TCircuitForm::eventFilter(QObject* watched, QEvent* event)
{
    const std::string name = watched->objectName().toStdString();
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    // Only the left button clicks; the right one asks for a right-click menu.
    const bool left = (press || release) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    // A click into the left LO's frequency connects the slider to that LO; the edit keeps the
    // click for itself.
    if (watched == Ed_LeftLoFreq) {
        if (release && left) ConnectSlider(1);
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ContextMenu) {
        return ShowRightClickMenu(name, static_cast<QContextMenuEvent*>(event)->globalPos());
    }
    if (press && left && ActsOnPress(name)) {
        RunItem(name.c_str());
        return true;
    }
    if (!release || !left || ActsOnPress(name)) return QWidget::eventFilter(watched, event);
    // Panels with a popup of their own; the mixers' for their mixer.
    static const std::map<std::string, std::pair<const char*, int>> popups = {
        {"Pnl_Mixer", {"Popup_FreqMixer", 0}},  {"Pnl_LeftLO", {"Popup_FreqMixer", 0}},
        {"Pnl_Mixer2", {"Popup_FreqMixer", 1}}, {"Pnl_RightLO", {"Popup_FreqMixer", 1}},
        {"Pnl_Counter", {"PM_Counter", -1}},    {"Pnl_SoundIn", {"Popup_ADC", -1}},
        {"Pnl_SoundOut", {"Popup_DAC", -1}},    {"Pnl_PreProc", {"Popup_PreProc", -1}},
        {"Pnl_Trigger", {"PM_Trigger", -1}},    {"Pnl_PttVox", {"PM_PttVox", -1}},
    };
    static const std::map<std::string, int> components = {
        {"Pnl_LeftBlackBox1", 55}, {"Pnl_RightBlackBox1", 56}, {"Pnl_LeftBlackBox2", 57}, {"Pnl_RightBlackBox2", 58},
        {"Pnl_Spectrum", 50},      {"Pnl_Spectrum2", 51},      {"Pnl_Scope", 52},
    };
    if (auto p = popups.find(name); p != popups.end()) {
        ShowPopup(p->second.first, p->second.second >= 0 ? p->second.second : PopupContext.Mixer);
        return true;
    }
    if (auto c = components.find(name); c != components.end()) {
        if (c->second >= 55) ShowBlackBoxPopup(c->second);
        else ShowOnOffPopup(c->second);
        return true;
    }
    for (const T_CircuitMenuItem& item : CIRCUIT_MenuItems()) {
        if (item.Menu != nullptr || name != item.Name) continue;
        RunItem(item.Name);
        return true;
    }
    for (size_t i = 0; i < std::size(kNodeLabels); ++i) {
        if (watched->objectName() == QString("Lab_%1").arg(kNodeLabels[i].Name)) {
            ConnectInfoBox(kNodeSlots[i]);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TCircuitForm::ConnectSlider(int code)
{
    const bool positioned = CIRCUIT_ConnectSlider(&Slider, code, DecimatedInputRate());
    if (UConfig.ConnectInfoText == -1) ShowSliderControls(true);
    MirrorTrackBar();
    if (positioned) ShowSliderValue();
    return positioned;
}

void TCircuitForm::TrackBar1Change()
{
    if (BusyCount > 0) return;
    Slider.TrackBar.Position = TrackBar1->value();
    CIRCUIT_TakeSliderPosition(&Slider);
    ShowSliderValue();
}

void TCircuitForm::Ed_Slider1ValueEnter()
{
    CIRCUIT_EnterSliderText(&Slider, Ed_Slider1Value->text().toUtf8().constData(), DecimatedInputRate());
    MirrorTrackBar();
    ShowSliderValue();
}

void TCircuitForm::Combo_ConnSlider1Change(int index)
{
    if (BusyCount > 0) return;
    const auto& rows = CIRCUIT_SliderRows();
    if (index < 0 || index >= static_cast<int>(rows.size())) return;
    ConnectSlider(rows[static_cast<size_t>(index)]->Id);
}

void TCircuitForm::LoEditChanged()
{
    if (BusyCount != 0) return;
    // Taken over about 3 s after the last keystroke.
    const int interval = Timer1 != nullptr ? Timer1->interval() : kTimerMs;
    LoEditCountdown = (interval / 2 + 3000) / interval;
    for (QLineEdit* edit : {Ed_LeftLoFreq, Ed_RightLoFreq}) {
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, Qt::cyan);
        edit->setPalette(p);
    }
}

void TCircuitForm::ShowLoFrequencyState(int mixer)
{
    QLineEdit* edit = mixer == 0 ? Ed_LeftLoFreq : Ed_RightLoFreq;
    QColor colour = QWidget().palette().color(QPalette::Base);
    if (Shown[static_cast<size_t>(DIAG_MIXER_1 + mixer)].State == CIRCUIT_STATE_ACTIVE) {
        const bool ok = SOUND_FreqMixers[mixer].Frequency.load() >= 0.0f || UConfig.FreqCvtQuadLO != 0;
        colour = StateColour(ok ? CIRCUIT_STATE_ACTIVE : CIRCUIT_STATE_ERROR);
    }
    QPalette p = edit->palette();
    if (p.color(QPalette::Base) == colour) return;
    p.setColor(QPalette::Base, colour);
    edit->setPalette(p);
}

void TCircuitForm::ServeLoEdits()
{
    if (LoEditCountdown == 0) {
        for (int m = 0; m < 2; ++m) {
            const double running = SOUND_FreqMixers[m].Frequency.load();
            if (BusyCount != 0 || ShownLoFrequency[m] == running) continue;
            ShownLoFrequency[m] = running;
            char text[64];
            CLI_FormatNumber("0.0##", running, text, sizeof text);
            ++BusyCount;
            (m == 0 ? Ed_LeftLoFreq : Ed_RightLoFreq)->setText(text);
            --BusyCount;
            ShowLoFrequencyState(m);
        }
        return;
    }
    if (--LoEditCountdown > 0) return;
    for (int m = 0; m < 2; ++m) {
        T_FreqMixerConfig& mixer = UConfig.Mixer[m];
        const QString text = (m == 0 ? Ed_LeftLoFreq : Ed_RightLoFreq)->text();
        mixer.MixerFrequency = CFG_StrToFloatDef(text.toUtf8().constData(), mixer.MixerFrequency);
        SOUND_SetMixerFrequency(&SOUND_FreqMixers[m], static_cast<float>(mixer.MixerFrequency));
        CIRCUIT_AppliedMixerFrequency[m] = mixer.MixerFrequency;
        ShowLoFrequencyState(m);
    }
    ConfigChangeFlags |= 4;
}

void TCircuitForm::ShowBlock(int block)
{
    QFrame* panel = Blocks[block];
    if (panel == nullptr) return;
    const T_DiagramValue& v = Shown[static_cast<size_t>(block)];
    const QColor colour = v.Colour == CIRCUIT_DIAGRAM_STATE_COLOUR ? StateColour(v.State) : RgbColour(v.Colour);
    SetColour(panel, colour);
    for (const auto& s : kBlockSelectors) {
        if (s.Block == block) SetColour(Panels[s.Selector], colour);
    }
    if (!v.Hint.empty()) panel->setToolTip(QString::fromStdString(v.Hint));
    const QString name = panel->objectName();
    if (auto* label = panel->findChild<QLabel*>(name + "_Label1")) label->setText(QString::fromStdString(v.Label1));
    if (auto* label = panel->findChild<QLabel*>(name + "_Label2")) {
        label->setText(QString::fromStdString(v.Label2));
        label->setEnabled(v.LowerEnabled);
    }
    if (auto* label = panel->findChild<QLabel*>(name + "_Label0")) label->setText(QString::fromStdString(v.Caption));
    // An LO's frequency edit takes the colour of its mixer's state with the LO's.
    if (block == DIAG_LO_1 || block == DIAG_LO_2) ShowLoFrequencyState(block - DIAG_LO_1);
}

namespace {

void SetPicture(QLabel* image, int32_t picture)
{
    image->setPixmap(CIRCUITUI_SwitchPixmap(picture));
    image->setProperty("picture", CIRCUIT_SwitchPictureName(picture));
}

}  // namespace

// Only what differs from the shown routing is touched.
void TCircuitForm::ShowWiring(const T_DiagramWiring& fresh)
{
    T_DiagramWiring& shown = ShownWiring;
    for (int side = 0; side < 2; ++side) {
        if (shown.DacSwitch[side] != fresh.DacSwitch[side]) SetPicture(DacSwitches[side], fresh.DacSwitch[side]);
        if (shown.GeneratorSwitch[side] != fresh.GeneratorSwitch[side]) {
            SetPicture(GeneratorSwitches[side], fresh.GeneratorSwitch[side]);
        }
    }
    if (shown.ChainCaption != fresh.ChainCaption) {
        Panels["Pnl_ChainChannels"]->findChild<QLabel*>()->setText(QString::fromStdString(fresh.ChainCaption));
    }
    for (int wire = 0; wire < DIAG_NUM_WIRES; ++wire) {
        if (shown.Wires[wire] != fresh.Wires[wire]) Wires[wire]->setVisible(fresh.Wires[wire] != 0);
    }
    if (shown.RightLoPanel != fresh.RightLoPanel) Blocks[DIAG_LO_2]->setVisible(fresh.RightLoPanel != 0);
    shown = fresh;
}

void TCircuitForm::UpdateSourceSelectors()
{
    for (const T_SourceSelector& selector : CIRCUIT_SourceSelectors()) {
        QFrame* panel = Panels[selector.Name];
        if (panel == nullptr) continue;
        if (auto* label = panel->findChild<QLabel*>()) label->setText(QString::fromStdString(selector.Caption));
        if (selector.State >= 0) SetColour(panel, StateColour(selector.State));
    }
}

void TCircuitForm::UpdateDiagram()
{
    // A changed setting anywhere (or a scope channel's state) moves the limits and may change
    // what feeds each selector; so may what the configuration dialog applied (also settings
    // kept beside the user settings, which their check sum does not see).
    const bool changed = CIRCUIT_SettingsChanged(&SettingsWatch);
    if (changed || DisplayUpdateRequests[kDiagramRequest] != 0) {
        CIRCUIT_UpdateFrequencyLimits();
        UpdateSourceSelectors();
        DisplayUpdateRequests[kDiagramRequest] = 0;
    }
    T_DiagramInputs inputs = CIRCUIT_ReadDiagramInputs(Slider.SliderComponent);
    inputs.InputMonitorVisible = APP_ChildFormVisible(CHILD_INPUT_MONITOR);
    inputs.OutputMonitorVisible = APP_ChildFormVisible(CHILD_OUTPUT_MONITOR);
    inputs.FilterWindowChannel = APP_ChildFormVisible(CHILD_FILTER_CONTROL) ? FftFilterDisplayedChannel : -1;
    const T_DiagramValues fresh = CIRCUIT_ComputeDiagram(inputs);
    CIRCUIT_KeepConverterErrors(fresh, &PopupContext);
    for (int block : CIRCUIT_DiagramChanges(&Shown, fresh)) ShowBlock(block);
    ShowWiring(CIRCUIT_ComputeWiring());
    // The slider follows a connection or a value changed elsewhere; not while the info box
    // holds its corner (a new connection would take the corner back).
    if (UConfig.ConnectInfoText != -1) return;
    if (UConfig.ConnectSlider1 != 0 && UConfig.ConnectSlider1 != Slider.SliderComponent) {
        ConnectSlider(UConfig.ConnectSlider1);
    } else if (Slider.ValueRef != nullptr && *Slider.ValueRef != Slider.SliderValue) {
        ConnectSlider(Slider.SliderComponent);
    }
}

void TCircuitForm::ResetShownStates()
{
    CIRCUIT_ResetShownDiagram(&Shown);
    ShownWiring = {};
    SettingsWatch = {};
    LastSampleRate = -1.0;
    ShownLoFrequency[0] = ShownLoFrequency[1] = -1.0;
}

void TCircuitForm::Timer1Timer()
{
    // A new input rate: the slider's ranges (generator frequencies) and the table's upper
    // frequency limit follow it; a rate not known yet (10 S/s or less) leaves the limit.
    const double rate = DecimatedInputRate();
    if (!(std::abs(rate - LastSampleRate) <= 1.0)) {
        LastSampleRate = rate;
        Slider.GeneratorChanged = true;
        Slider.SliderComponent = -1;
        if (UConfig.ConnectInfoText == -1) ConnectSlider(UConfig.ConnectSlider1);
        if (rate > 10.0) CIRCUIT_UpperFrequencyLimit = static_cast<double>(static_cast<int64_t>(rate) / 2);
    }
    // LO changes made anywhere reach the running mixers.
    for (int m = 0; m < CFG_NUM_FREQ_MIXERS; ++m) {
        if (CIRCUIT_AppliedMixerFrequency[m] == UConfig.Mixer[m].MixerFrequency) continue;
        CIRCUIT_AppliedMixerFrequency[m] = UConfig.Mixer[m].MixerFrequency;
        SOUND_SetMixerFrequency(&SOUND_FreqMixers[m], static_cast<float>(UConfig.Mixer[m].MixerFrequency));
    }
    ServeLoEdits();
    // Also while the window is hidden: the hum filters keep following their expressions.
    CIRCUIT_FollowHumExpressions(LastHumFrequency);
    if (isVisible() && UConfig.ConnectInfoText != -1 && !Mem_CircuitNodeInfo->hasFocus()) UpdateInfoBox();
    if (isVisible()) UpdateDiagram();
    if (Slider.GeneratorChanged) {
        Slider.GeneratorChanged = false;
        if (GeneratorForm != nullptr && GeneratorForm->isVisible()) GeneratorForm->UpdateControls();
    }
}

void TCircuitForm::showEvent(QShowEvent* event)
{
    ResetShownStates();
    QWidget::showEvent(event);
}

void TCircuitForm::closeEvent(QCloseEvent* event)
{
    SaveWindowPosition();
    event->accept();
}

void TCircuitForm::RestoreWindowPosition()
{
    ++BusyCount;
    T_WindowPosition& p = UConfig.CircuitForm;
    CFG_ClampWindowRect(&p.Left, &p.Top, &p.Width, &p.Height, nullptr);
    if (p.Left != -9999 && p.Top != -9999) move(p.Left, p.Top);
    setWindowFlag(Qt::WindowStaysOnTopHint, p.FormStyle != 0);
    PopupMenu1->findChild<QAction*>("Menu_StayOnTop")->setChecked(p.FormStyle != 0);
    --BusyCount;
}

void TCircuitForm::SaveWindowPosition()
{
    ENGINEUI_SavePlacement(this, &UConfig.CircuitForm);
}

void CIRCUITUI_Install(QWidget* mainWindow)
{
    ENGINEUI_RegisterForm(CHILD_CIRCUIT, mainWindow, &CircuitForm);
}

bool CIRCUITUI_ShowAdcPopup()
{
    if (CircuitForm == nullptr) return false;
    CircuitForm->ShowPopup("Popup_ADC", CircuitForm->PopupContext.Mixer);
    return true;
}

bool CIRCUITUI_ShowTriggerPopup()
{
    if (CircuitForm == nullptr) return false;
    CircuitForm->ShowPopup("PM_Trigger", CircuitForm->PopupContext.Mixer);
    return true;
}
