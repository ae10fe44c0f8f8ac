// The filter control window: construction, the settings fields, the timer and the window's
// registration. The Graph page is in filter_control_graph.cpp, files and plug-in in
// filter_control_plugin.cpp.
#include "engine/ui/filter_control_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "app/ui/child_windows.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "engine/fft_filter_graph.h"
#include "engine/fft_filter_setup.h"
#include "engine/sound_module.h"
#include "platform/instance_info.h"
#include "script/interpreter_context.h"
#include "util/help_launcher.h"
#include "util/util_hooks.h"

namespace {

// A QPointer becomes null by itself when the form is deleted, also when that happens through its
// parent, the main window. FILTCTRL_Form and the factory can therefore rely on it.
QPointer<TFilterControlForm> g_Form;

constexpr int kTimerMs = 200;
constexpr int kHelpWindow = 800;
constexpr int kHelpFftFilter = 860;
constexpr int kHelpSpecialRanges = 805;
constexpr int kHelpNotch = 865;
const QColor kInvalidField(0xFF, 0xBF, 0xBF);  // 0xBFBFFF as a Windows colour: light red

// A double field of the settings: its edit, the default of an empty text, and its format.
struct T_DoubleField {
    QLineEdit* TFilterControlForm::*Edit;
    double T_FftFilterConfig::*Member;
    double EmptyDefault;
    // Passed to FFTFC_FormatNumber together with the suffix, which becomes part of the field's
    // text and is read back with it by Eval.
    int MinDecimals, MaxDecimals;
    const char* Suffix;
};

// One row ties a field to its setting in both directions: ControlsToSettings reads through it,
// SettingsToControls writes. An emptied Ed_ANWidth, for example, stores 5.0. ConnectChanges also
// walks this table, so a new row needs no code of its own there.
constexpr T_DoubleField kDoubleFields[] = {
    {&TFilterControlForm::Ed_AutonotchSpeed, &T_FftFilterConfig::FftANotchSpeed, 0.2, 1, 3, ""},
    {&TFilterControlForm::Ed_ANWidth, &T_FftFilterConfig::FftANotchWidth, 5.0, 0, 1, " Hz"},
    {&TFilterControlForm::Ed_ANRegionW, &T_FftFilterConfig::FftANRegionWidth, 20.0, 0, 1, " Hz"},
    {&TFilterControlForm::Ed_ANThrsh, &T_FftFilterConfig::FftANotchThrsh, 9.0, 0, 1, " dB"},
    {&TFilterControlForm::Ed_ANBurstRej, &T_FftFilterConfig::FftANotchBurstReject, 3.0, 0, 1, " dB"},
    {&TFilterControlForm::Ed_CombSpacing, &T_FftFilterConfig::FftANotchCombSpacing, 50.0, 0, 3, ""},
    {&TFilterControlForm::Ed_DenoiserLevel, &T_FftFilterConfig::FftDenoiserLvl, -60.0, 1, 3, ""},
    {&TFilterControlForm::Ed_GraphYMin, &T_FftFilterConfig::GraphMinLevel, -100.0, 0, 1, ""},
    {&TFilterControlForm::Ed_GraphYMax, &T_FftFilterConfig::GraphMaxLevel, 0.0, 0, 1, ""},
    {&TFilterControlForm::Ed_ChirpRate, &T_FftFilterConfig::ChirpRate, 0.0, 0, 2, ""},
};

// The frequency fields: shown with the filter module's frequency formatter, an empty text
// keeps (design fields) or clears (shift, inversion) the value.
struct T_FrequencyField {
    QLineEdit* TFilterControlForm::*Edit;
    double T_FftFilterConfig::*Member;
    bool EmptyKeeps;
};

// FillHeaderFields fills these fields by index from its own list of response values, so the order
// here (centre, bandwidth, slope, shift, inversion from, to) must match that list.
constexpr T_FrequencyField kFrequencyFields[] = {
    {&TFilterControlForm::Ed_FftFC, &T_FftFilterConfig::FftFilterFC, true},
    {&TFilterControlForm::Ed_FftBW, &T_FftFilterConfig::FftFilterBW, true},
    {&TFilterControlForm::Ed_FftSW, &T_FftFilterConfig::FftFilterSW, true},
    {&TFilterControlForm::Ed_FftFShift, &T_FftFilterConfig::FftFreqShift, false},
    {&TFilterControlForm::Ed_FreqInvFrom, &T_FftFilterConfig::FftInvertFrom, false},
    {&TFilterControlForm::Ed_FreqInvTo, &T_FftFilterConfig::FftInvertTo, false},
};

// The settings hold the five notch ranges as separate members; these three tables make them
// accessible by index. Index i belongs to the controls of "range i + 1".
int32_t T_FftFilterConfig::*const kNotchFlags[CFG_FFTF_NUM_NOTCH_LIMITS] = {
    &T_FftFilterConfig::FftANotchRangeFlags1, &T_FftFilterConfig::FftANotchRangeFlags2,
    &T_FftFilterConfig::FftANotchRangeFlags3, &T_FftFilterConfig::FftANotchRangeFlags4,
    &T_FftFilterConfig::FftANotchRangeFlags5};
double T_FftFilterConfig::*const kNotchStarts[CFG_FFTF_NUM_NOTCH_LIMITS] = {
    &T_FftFilterConfig::FftANotchFreqRangeStart, &T_FftFilterConfig::FftANotchFreqRangeStart2,
    &T_FftFilterConfig::FftANotchFreqRangeStart3, &T_FftFilterConfig::FftANotchFreqRangeStart4,
    &T_FftFilterConfig::FftANotchFreqRangeStart5};
double T_FftFilterConfig::*const kNotchEnds[CFG_FFTF_NUM_NOTCH_LIMITS] = {
    &T_FftFilterConfig::FftANotchFreqRangeEnd, &T_FftFilterConfig::FftANotchFreqRangeEnd2,
    &T_FftFilterConfig::FftANotchFreqRangeEnd3, &T_FftFilterConfig::FftANotchFreqRangeEnd4,
    &T_FftFilterConfig::FftANotchFreqRangeEnd5};

// The text is converted to a temporary UTF-8 array that lives until the call returns, so the
// pointer must not be kept. The default is what an empty text stands for.
double Eval(const QLineEdit* edit, double defaultValue)
{
    return CLI_EvalEditText(edit->text().toUtf8().constData(), defaultValue);
}

// An integer field; unreadable text gives 0.
int32_t IntegerOf(const QLineEdit* edit)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

QLineEdit* NamedEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QPushButton* NamedButton(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QCheckBox* NamedCheck(const char* name, const char* caption, QWidget* parent)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

QLabel* HelpLink(const char* name, const char* caption, int context, QWidget* parent)
{
    auto* l = new QLabel(QString("<a href=\"#\">%1</a>").arg(caption), parent);
    l->setObjectName(name);
    // The link target is only a dummy that makes the label clickable; the help topic comes from
    // the captured number.
    QObject::connect(l, &QLabel::linkActivated, [context] { HELP_ShowTopic(context); });
    return l;
}

void Colour(QLineEdit* edit, bool invalid)
{
    QPalette p = edit->palette();
    // Clearing the mark takes the colour from the application's default palette, not from the
    // field, whose own palette may still hold the red.
    p.setColor(QPalette::Base, invalid ? kInvalidField : QPalette().color(QPalette::Base));
    edit->setPalette(p);
}

}  // namespace

TFilterControlForm* FILTCTRL_Form()
{
    return g_Form.data();
}

// Any value of the global other than 1 counts as the left filter, so the result can be used as an
// index into the two-element arrays without a check.
int TFilterControlForm::Channel() const
{
    return FftFilterDisplayedChannel == 1 ? 1 : 0;
}

TFilterControlForm::TFilterControlForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("FilterControlForm");
    setWindowTitle("Filter Control Window");
    FftFilterGraphRedraw.store(1);
    UTL_ShowStartupProgress("creating filter control form");

    auto* layout = new QVBoxLayout(this);
    // Creates the controls but does not place them; the grid below does. It therefore has to come
    // before the first addWidget that uses one.
    BuildTopControls();
    auto* top = new QGridLayout;
    top->addWidget(new QLabel("Type", this), 0, 0);
    top->addWidget(CB_FftFilterType, 0, 1);
    top->addWidget(new QLabel("Center/cutoff [Hz]", this), 0, 2);
    top->addWidget(Ed_FftFC, 0, 3);
    top->addWidget(new QLabel("Bandwidth [Hz]", this), 0, 4);
    top->addWidget(Ed_FftBW, 0, 5);
    top->addWidget(new QLabel("Slope width [Hz]", this), 0, 6);
    top->addWidget(Ed_FftSW, 0, 7);
    top->addWidget(new QLabel("FFT size", this), 1, 0);
    top->addWidget(Cb_FilterFftSize, 1, 1);
    top->addWidget(new QLabel("Shift [Hz]", this), 1, 2);
    top->addWidget(Ed_FftFShift, 1, 3);
    top->addWidget(CB_FreqShiftDir, 1, 4, 1, 2);
    top->addWidget(Chk_FreqInversion, 2, 0, 1, 2);
    top->addWidget(Ed_FreqInvFrom, 2, 2);
    top->addWidget(new QLabel("to", this), 2, 3);
    top->addWidget(Ed_FreqInvTo, 2, 4);
    layout->addLayout(top);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Btn_StartStop, Btn_Bypass, Btn_Apply, Btn_Menu, Btn_Help, Btn_Close}) buttons->addWidget(b);
    layout->addLayout(buttons);
    layout->addWidget(Lab_DesignerOrPluginMsg);

    // The tab widget must exist before the pages are built, because BuildTestPage connects to its
    // currentChanged signal.
    PC_FftFilter = new QTabWidget(this);
    PC_FftFilter->setObjectName("PC_FftFilter");
    PC_FftFilter->addTab(BuildOptionsPage(), "Options");
    PC_FftFilter->addTab(BuildOpt2Page(), "Opt.2");
    PC_FftFilter->addTab(BuildFilesPage(), "Import/export");
    PC_FftFilter->addTab(BuildSpecialPage(), "Special");
    PC_FftFilter->addTab(BuildPluginPage(), "Plugin");
    PC_FftFilter->addTab(BuildTestPage(), "Test");
    PC_FftFilter->addTab(BuildGraphPage(), "Graph");
    layout->addWidget(PC_FftFilter, 1);

    PopMeUp = new QMenu(this);
    PopMeUp->setObjectName("PopMeUp");
    QAction* running = PopMeUp->addAction("Filter Running", [this] { Btn_StartStopClick(); });
    running->setObjectName("Menu_FilterRunning");
    PopMeUp->addAction("Flip displayed channel", [this] {
        FFTFILT_SetDisplayedChannel(1 - Channel());
    })->setObjectName("MI_FlipChannel");
    QAction* onTop = PopMeUp->addAction("Stay on top");
    onTop->setObjectName("Menu_StayOnTop");
    onTop->setCheckable(true);
    connect(onTop, &QAction::triggered, [this](bool checked) {
        setWindowFlag(Qt::WindowStaysOnTopHint, checked);
        if (isHidden()) return;
        show();
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, [this](const QPoint& p) { PopMeUp->popup(mapToGlobal(p)); });

    // Needs the controls of every page, so it follows the building of the tabs. The check states
    // and item texts set until now did not reach FftFilterChanged for the same reason.
    ConnectChanges();
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kTimerMs);
    connect(Timer1, &QTimer::timeout, this, &TFilterControlForm::Timer1Timer);

    // FormCreate.
    UpdatingCount = 1;
    Editor.StopDrawing();
    int32_t& editSel = UConfig.FftEditSel;
    // A stored target outside the list would select no item; it is corrected in the settings
    // themselves, not just in the combo.
    if (editSel < 0 || editSel >= FFTGE_NUM_TARGETS) editSel = 0;
    CB_FftEditWhat->setCurrentIndex(editSel);
    // The window is made when it is first shown: it keeps the filter the user chose to see
    // (the circuit window's right filter panel chooses 1 before it shows the window); the
    // program starts with the left one.
    RestoreWindowPosition();
    // Read after RestoreWindowPosition, which sets the flag from the saved style. The action's
    // handler hangs on triggered, which setChecked does not emit, so the flag is not set a second
    // time.
    onTop->setChecked(windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Timer1Timer takes this request and fills all fields from the settings once the start-up
    // ticks are over and the window is visible.
    FftFilterSettingsApplied.store(1);
    const bool changed = FFTFILT_SyncResponsesFromConfig();
    FftFilterGraphRedraw.store(1);
    InstallSpectrumHooks();
    PC_FftFilter->setCurrentWidget(TS_FftFilterGraph);
    // The passband is drawn in the main display's frequency scale, so changed responses ask for a
    // new scale, but only while the option to show it is set.
    if (changed && (UConfig.FftFilters.Filter[0].FftFilterOptions & CFG_FFTF_SHOW_PASSBAND) != 0) {
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    }
    Timer1->start();
    UTL_ShowStartupProgress("created filter control form");
}

// Switches the spectrum capture off in both filters, since with the form gone nobody draws the
// captured spectra any more.
TFilterControlForm::~TFilterControlForm()
{
    for (CFftFilter& f : FftFilters) {
        f.SetInputSpectrumHook(FFTFILT_CaptureInputSpectrum, false);
        f.SetOutputSpectrumHook(FFTFILT_CaptureOutputSpectrum, false);
    }
}

void TFilterControlForm::BuildTopControls()
{
    CB_FftFilterType = new QComboBox(this);
    CB_FftFilterType->setObjectName("CB_FftFilterType");
    // The index is the value stored in FftFilterType, 0 to 4.
    CB_FftFilterType->addItems({"custom filter", "lowpass", "highpass", "bandpass", "band reject"});
    Ed_FftFC = NamedEdit("Ed_FftFC", this);
    Ed_FftBW = NamedEdit("Ed_FftBW", this);
    Ed_FftSW = NamedEdit("Ed_FftSW", this);
    Cb_FilterFftSize = new QComboBox(this);
    Cb_FilterFftSize->setObjectName("Cb_FilterFftSize");
    // Editable, so that a size outside the list can be entered; ControlsToSettings reads the text
    // and not the index.
    Cb_FilterFftSize->setEditable(true);
    // Doubles from 64 to 131072, which gives 12 entries.
    for (int n = 64; n <= 131072; n *= 2) Cb_FilterFftSize->addItem(QString::number(n));
    Ed_FftFShift = NamedEdit("Ed_FftFShift", this);
    CB_FreqShiftDir = new QComboBox(this);
    CB_FreqShiftDir->setObjectName("CB_FreqShiftDir");
    CB_FreqShiftDir->addItems({"down (before filtering)", "up (after filtering)"});
    Chk_FreqInversion = NamedCheck("Chk_FreqInversion", "Frequency inversion from", this);
    Ed_FreqInvFrom = NamedEdit("Ed_FreqInvFrom", this);
    Ed_FreqInvTo = NamedEdit("Ed_FreqInvTo", this);
    Btn_StartStop = NamedButton("Btn_StartStop", "Stopped", this);
    Btn_StartStop->setToolTip("Start / Stop filter");
    Btn_Bypass = NamedButton("Btn_Bypass", "Bypass", this);
    Btn_Bypass->setToolTip("Filter bypass on/off");
    Btn_Apply = NamedButton("Btn_Apply", "Apply !", this);
    Btn_Menu = NamedButton("Btn_Menu", "Menu", this);
    Btn_Help = NamedButton("Btn_Help", "Help", this);
    Btn_Close = NamedButton("Btn_Close", "Close", this);
    Lab_DesignerOrPluginMsg = new QLabel(this);
    Lab_DesignerOrPluginMsg->setObjectName("Lab_DesignerOrPluginMsg");
    // A plug-in's long message must not widen the window.
    Lab_DesignerOrPluginMsg->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(Btn_StartStop, &QPushButton::clicked, this, &TFilterControlForm::Btn_StartStopClick);
    connect(Btn_Bypass, &QPushButton::clicked, this, &TFilterControlForm::Btn_BypassClick);
    connect(Btn_Apply, &QPushButton::clicked, this, &TFilterControlForm::Btn_ApplyClick);
    // PopMeUp is created later in the constructor. The lambda reads the member when the button is
    // clicked, so that order does no harm.
    connect(Btn_Menu, &QPushButton::clicked, [this] { PopMeUp->popup(Btn_Menu->mapToGlobal(QPoint(0, Btn_Menu->height()))); });
    connect(Btn_Help, &QPushButton::clicked, [] { HELP_ShowTopic(kHelpWindow); });
    connect(Btn_Close, &QPushButton::clicked, this, &QWidget::close);
}

QWidget* TFilterControlForm::BuildOptionsPage()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    CLB_FftFilterOptions = new QListWidget(page);
    CLB_FftFilterOptions->setObjectName("CLB_FftFilterOptions");
    // The item's position is the number that FFTFC_OptionBitOfItem and FFTFC_OptionItemChecked
    // work with, so the list must keep the order of FFTFC_OptionItems.
    for (const char* item : FFTFC_OptionItems) {
        auto* i = new QListWidgetItem(item, CLB_FftFilterOptions);
        i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
        i->setCheckState(Qt::Unchecked);
    }
    grid->addWidget(CLB_FftFilterOptions, 0, 0, 12, 1);
    auto* btnHelp = NamedButton("Btn_HelpFftFilter", "Help", page);
    connect(btnHelp, &QPushButton::clicked, [] { HELP_ShowTopic(kHelpFftFilter); });
    grid->addWidget(btnHelp, 12, 0);
    Chk_AutoNotchEnabled = NamedCheck("Chk_AutoNotchEnabled", "active", page);
    Chk_AutoNotchWidth = NamedCheck("Chk_AutoNotchWidth", "automatic notch width", page);
    grid->addWidget(new QLabel("Auto-notch", page), 0, 1);
    grid->addWidget(Chk_AutoNotchEnabled, 0, 2);
    grid->addWidget(Chk_AutoNotchWidth, 0, 3, 1, 2);
    struct Row {
        QLineEdit** edit;
        const char* name;
        const char* caption;
    };
    // Addresses of the members, so that one loop can create each field, store it in the form and
    // place it beside its caption.
    const Row rows[] = {
        {&Ed_AutonotchSpeed, "Ed_AutonotchSpeed", "speed"},     {&Ed_ANWidth, "Ed_ANWidth", "width"},
        {&Ed_ANRegionW, "Ed_ANRegionW", "region width"},        {&Ed_ANThrsh, "Ed_ANThrsh", "threshold"},
        {&Ed_ANBurstRej, "Ed_ANBurstRej", "burst rejection"},   {&Ed_ANTransitionWidth, "Ed_ANTransitionWidth", "transition"},
        {&Ed_CombLines, "Ed_CombLines", "comb lines"},          {&Ed_CombSpacing, "Ed_CombSpacing", "comb spacing"},
    };
    int r = 1;
    for (const Row& row : rows) {
        *row.edit = NamedEdit(row.name, page);
        grid->addWidget(new QLabel(row.caption, page), r, 1);
        grid->addWidget(*row.edit, r, 2);
        ++r;
    }
    for (int i = 0; i < CFG_FFTF_NUM_NOTCH_LIMITS; ++i) {
        // Object names and captions count from 1 while the arrays count from 0: index 0 makes
        // "Ed_AnFreqRange1Start".
        const QByteArray n = QByteArray::number(i + 1);
        Chk_ANF_FL[i] = NamedCheck(("Chk_ANF_FL_" + n).constData(), ("range " + n).constData(), page);
        Ed_AnFreqRangeStart[i] = NamedEdit(("Ed_AnFreqRange" + n + "Start").constData(), page);
        Ed_AnFreqRangeEnd[i] = NamedEdit(("Ed_AnFreqRange" + n + "End").constData(), page);
        grid->addWidget(Chk_ANF_FL[i], 1 + i, 3);
        grid->addWidget(Ed_AnFreqRangeStart[i], 1 + i, 4);
        grid->addWidget(Ed_AnFreqRangeEnd[i], 1 + i, 5);
    }
    grid->addWidget(HelpLink("Lab_HelpOnNotchFilterParams", "help on notch filters .", kHelpNotch, page), 9, 3, 1, 3);
    return page;
}

QWidget* TFilterControlForm::BuildOpt2Page()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    CB_DecimateBy = new QComboBox(page);
    CB_DecimateBy->setObjectName("CB_DecimateBy");
    CB_DecimateBy->addItem("1  (fs_out = fs_in)");
    for (int i = 1; i < FFTFC_NUM_DECIMATION_ITEMS; ++i) {
        // The item's index is the power of two: item 3 reads "8  (fs_out = fs_in/8)", as arg()
        // replaces both places of %1.
        CB_DecimateBy->addItem(QString("%1  (fs_out = fs_in/%1)").arg(1 << i));
    }
    Lab_DecimationInfo = new QLabel(page);
    Lab_DecimationInfo->setObjectName("Lab_DecimationInfo");
    Ed_DenoiserLevel = NamedEdit("Ed_DenoiserLevel", page);
    Ed_GraphYMin = NamedEdit("Ed_GraphYMin", page);
    Ed_GraphYMax = NamedEdit("Ed_GraphYMax", page);
    Ed_ChirpRate = NamedEdit("Ed_ChirpRate", page);
    Chk_DarkBkgnd = NamedCheck("Chk_DarkBkgnd", "dark background", page);
    grid->addWidget(new QLabel("Decimate output by", page), 0, 0);
    grid->addWidget(CB_DecimateBy, 0, 1);
    grid->addWidget(Lab_DecimationInfo, 0, 2);
    grid->addWidget(new QLabel("Denoiser level [dB]", page), 1, 0);
    grid->addWidget(Ed_DenoiserLevel, 1, 1);
    grid->addWidget(new QLabel("Graph level range [dB]", page), 2, 0);
    grid->addWidget(Ed_GraphYMin, 2, 1);
    grid->addWidget(Ed_GraphYMax, 2, 2);
    grid->addWidget(new QLabel("Chirp rate", page), 3, 0);
    grid->addWidget(Ed_ChirpRate, 3, 1);
    grid->addWidget(Chk_DarkBkgnd, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
    return page;
}

QWidget* TFilterControlForm::BuildFilesPage()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    Ed_FftFilterName = NamedEdit("Ed_FftFilterName", page);
    Btn_FftFilterLoad = NamedButton("Btn_FftFilterLoad", "Load", page);
    Btn_FftFilterSave = NamedButton("Btn_FftFilterSave", "Save", page);
    grid->addWidget(new QLabel("Response file", page), 0, 0);
    grid->addWidget(Ed_FftFilterName, 0, 1, 1, 2);
    grid->addWidget(Btn_FftFilterLoad, 1, 1);
    grid->addWidget(Btn_FftFilterSave, 1, 2);
    grid->setRowStretch(2, 1);
    connect(Btn_FftFilterLoad, &QPushButton::clicked, this, &TFilterControlForm::Btn_FftFilterLoadClick);
    connect(Btn_FftFilterSave, &QPushButton::clicked, this, &TFilterControlForm::Btn_FftFilterSaveClick);
    return page;
}

QWidget* TFilterControlForm::BuildSpecialPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    SG_SpecialRanges = new QTableWidget(CFG_FFTF_NUM_SPECIAL_RANGES, 8, page);
    SG_SpecialRanges->setObjectName("SG_SpecialRanges");
    // Rows can be dragged to renumber the ranges. Qt moves only the view of a row, and
    // SG_SpecialRangesRowMoved turns the new order into data.
    SG_SpecialRanges->verticalHeader()->setSectionsMovable(true);
    SG_SpecialRanges->installEventFilter(this);
    connect(SG_SpecialRanges->verticalHeader(), &QHeaderView::sectionMoved,
            [this](int, int from, int to) { SG_SpecialRangesRowMoved(from, to); });
    layout->addWidget(SG_SpecialRanges);
    layout->addWidget(HelpLink("Lab_HelpOnSpecialFreqRanges", "help system .", kHelpSpecialRanges, page));
    return page;
}

QWidget* TFilterControlForm::BuildTestPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    Mem_TestResults = new QPlainTextEdit(page);
    Mem_TestResults->setObjectName("Mem_TestResults");
    Btn_UpdateTest = NamedButton("Btn_UpdateTest", "Update", page);
    layout->addWidget(Mem_TestResults);
    layout->addWidget(Btn_UpdateTest);
    connect(Btn_UpdateTest, &QPushButton::clicked, this, &TFilterControlForm::ShowTestResults);
    // The results are not kept current while another page is open, so they are read anew each time
    // this page is selected.
    connect(PC_FftFilter, &QTabWidget::currentChanged, [this, page] {
        if (PC_FftFilter->currentWidget() == page) ShowTestResults();
    });
    return page;
}

// Connects the controls to FftFilterChanged. The edits use textEdited and the check boxes clicked,
// which the program's own setText and setChecked do not raise. The combo boxes and the option list
// also signal changes made by the program, so for them the UpdatingCount test in FftFilterChanged
// is essential.
void TFilterControlForm::ConnectChanges()
{
    const auto changed = [this] { FftFilterChanged(); };
    for (QComboBox* c : {CB_FftFilterType, CB_FreqShiftDir, CB_FftEditWhat}) {
        connect(c, &QComboBox::currentIndexChanged, this, changed);
    }
    connect(Cb_FilterFftSize, &QComboBox::currentTextChanged, this, changed);
    for (const T_FrequencyField& f : kFrequencyFields) connect(this->*f.Edit, &QLineEdit::textEdited, this, changed);
    for (const T_DoubleField& f : kDoubleFields) connect(this->*f.Edit, &QLineEdit::textEdited, this, changed);
    for (QLineEdit* e : {Ed_ANTransitionWidth, Ed_CombLines, Ed_FftFilterName}) connect(e, &QLineEdit::textEdited, this, changed);
    for (int i = 0; i < CFG_FFTF_NUM_NOTCH_LIMITS; ++i) {
        connect(Ed_AnFreqRangeStart[i], &QLineEdit::textEdited, this, changed);
        connect(Ed_AnFreqRangeEnd[i], &QLineEdit::textEdited, this, changed);
        connect(Chk_ANF_FL[i], &QCheckBox::clicked, this, changed);
    }
    for (QCheckBox* c : {Chk_FreqInversion, Chk_AutoNotchEnabled, Chk_AutoNotchWidth, Chk_DarkBkgnd}) {
        connect(c, &QCheckBox::clicked, this, changed);
    }
    connect(CLB_FftFilterOptions, &QListWidget::itemChanged, this, changed);
    connect(RB_FftLin, &QRadioButton::clicked, this, changed);
    connect(RB_FftLog, &QRadioButton::clicked, this, changed);
    connect(CB_DecimateBy, &QComboBox::currentIndexChanged, [this] {
        // Tested here as well, because Btn_ApplyClick has no test of its own and would otherwise
        // apply the settings while the fields are being filled.
        if (UpdatingCount > 0) return;
        FftFilterChanged();
        Btn_ApplyClick();
    });
}

// Reads the fields into the displayed filter's settings and then brings both responses, the
// spectrum hooks and the main display in line with them. It has no UpdatingCount test; callers
// must not use it while the controls are only partly filled.
void TFilterControlForm::ControlsToSettings()
{
    const int k = Channel();
    UConfig.FftEditSel = CB_FftEditWhat->currentIndex();
    UConfig.FftLogScale = RB_FftLog->isChecked() ? 1 : 0;
    T_FftFilterConfig& s = UConfig.FftFilters.Filter[k];
    // currentIndex() is -1 when nothing is selected; that is stored as type 0.
    s.FftFilterType = std::max(0, CB_FftFilterType->currentIndex());
    for (const T_FrequencyField& f : kFrequencyFields) {
        // An emptied design field keeps its old value, an emptied shift or inversion field becomes
        // 0.
        s.*f.Member = Eval(this->*f.Edit, f.EmptyKeeps ? s.*f.Member : 0.0);
    }
    bool ok = false;
    const int size = Cb_FilterFftSize->currentText().trimmed().toInt(&ok);
    // A text that is no positive whole number leaves the old size in place, so the size stays
    // usable while the user is still typing.
    if (ok && size > 0) s.FilterFftSize = size;

    // The option word is built from nothing, so a bit that none of these controls sets is cleared
    // on storing. An option added without a control would be lost here.
    int32_t options = Chk_AutoNotchEnabled->isChecked() ? CFG_FFTF_AUTO_NOTCH : 0;
    for (int i = 0; i < FFTFC_NUM_OPTION_ITEMS; ++i) {
        if (CLB_FftFilterOptions->item(i)->checkState() == Qt::Checked) options |= FFTFC_OptionBitOfItem(i);
    }
    if (CB_FreqShiftDir->currentIndex() == 1) options |= CFG_FFTF_SHIFT_AFTER;
    if (Chk_FreqInversion->isChecked()) options |= CFG_FFTF_INVERSION;
    if (Chk_AutoNotchWidth->isChecked()) options |= CFG_FFTF_AUTO_NOTCH_WIDTH;
    if (Chk_DarkBkgnd->isChecked()) options |= CFG_FFTF_DARK_GRAPH;
    s.FftFilterOptions = options;
    const int32_t same = CLB_FftFilterOptions->item(FFTFC_ITEM_SAME_FOR_ALL)->checkState() == Qt::Checked ? 1 : 0;
    // Written to both filters, because other code reads the flag from filter 0 whichever channel
    // is displayed.
    UConfig.FftFilters.Filter[0].FftSame4All = UConfig.FftFilters.Filter[1].FftSame4All = same;
    int32_t& display = UConfig.FftFilters.DisplayOptions;
    // Only the two spectrum bits are replaced; the remaining display options are shared and stay
    // as they are.
    display &= ~(CFG_FFTF_SHOW_INPUT_SPECTRUM | CFG_FFTF_SHOW_OUTPUT_SPECTRUM);
    if (CLB_FftFilterOptions->item(FFTFC_ITEM_SHOW_INPUT)->checkState() == Qt::Checked) display |= CFG_FFTF_SHOW_INPUT_SPECTRUM;
    if (CLB_FftFilterOptions->item(FFTFC_ITEM_SHOW_OUTPUT)->checkState() == Qt::Checked) display |= CFG_FFTF_SHOW_OUTPUT_SPECTRUM;

    for (const T_DoubleField& f : kDoubleFields) s.*f.Member = Eval(this->*f.Edit, f.EmptyDefault);
    s.FftANotchTransitionWidth = IntegerOf(Ed_ANTransitionWidth);
    s.FftANotchNumCombLines = IntegerOf(Ed_CombLines);
    for (int i = 0; i < CFG_FFTF_NUM_NOTCH_LIMITS; ++i) {
        int32_t& flags = s.*kNotchFlags[i];
        // Only bit 0 belongs to the check box; the other bits of the range's flags are preserved.
        flags = Chk_ANF_FL[i]->isChecked() ? (flags | 1) : (flags & ~1);
        s.*kNotchStarts[i] = Eval(Ed_AnFreqRangeStart[i], 0.0);
        s.*kNotchEnds[i] = Eval(Ed_AnFreqRangeEnd[i], 0.0);
    }
    s.DecimateOutputSRateBy = FFTFC_DecimationOfItem(CB_DecimateBy->currentIndex());
    // Cut to leave room for the terminator; the array is cleared before the copy, so the byte
    // after the name is 0.
    const QByteArray name = Ed_FftFilterName->text().toUtf8().left(sizeof s.FftFilterResponse - 1);
    std::memset(s.FftFilterResponse, 0, sizeof s.FftFilterResponse);
    std::memcpy(s.FftFilterResponse, name.constData(), static_cast<size_t>(name.size()));

    // Copied before the responses are synchronised, so that both responses follow the common
    // settings.
    if (UConfig.FftFilters.Filter[0].FftSame4All != 0) UConfig.FftFilters.Filter[1] = UConfig.FftFilters.Filter[0];
    T_FftFilterResponse& r = FftFilterResponses[k];
    // The point counts have to be noted before FFTFILT_SyncResponsesFromConfig, which may set new
    // ones for a changed FFT size.
    const int oldPoints[2] = {FftFilterResponses[0].NumPoints, FftFilterResponses[1].NumPoints};
    const bool changed = FFTFILT_SyncResponsesFromConfig();
    for (int j = 0; j < 2; ++j) {
        // Keep the drawn curves over a new FFT size: stretched or shrunk to the new point count.
        T_FftFilterResponse& rj = FftFilterResponses[j];
        // Nothing is resampled for a response that had no points, has none now or kept its count.
        // Going from 1024 to 2048 points, for example, stretches the curve over twice as many.
        if (oldPoints[j] > 0 && rj.NumPoints > 0 && oldPoints[j] != rj.NumPoints) {
            FFTFILT_ResampleResponseCurves(&rj, oldPoints[j], rj.NumPoints);
        }
    }
    InstallSpectrumHooks();
    // Announces the change to the timer, which redraws when the count differs from the one it has
    // seen. FftFilterChanged draws by itself and marks the count as seen afterwards.
    ++r.ChangeCount;
    if (changed && (UConfig.FftFilters.Filter[0].FftFilterOptions & CFG_FFTF_SHOW_PASSBAND) != 0) {
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    }
}

// Fills the fields from the displayed filter's settings, the reverse of ControlsToSettings.
// UpdatingCount stays raised throughout, since an item changed halfway would otherwise store the
// still outdated remaining fields over the settings.
void TFilterControlForm::SettingsToControls()
{
    const int k = Channel();
    ++UpdatingCount;
    T_FftFilterConfig& s = UConfig.FftFilters.Filter[k];
    // A level above 0 dB is replaced by -80 dB in the settings too, not just in the field.
    if (s.FftDenoiserLvl > 0.0) s.FftDenoiserLvl = -80.0;
    CB_FftFilterType->setCurrentIndex(s.FftFilterType >= 0 && s.FftFilterType <= 4 ? s.FftFilterType : 0);
    for (const T_FrequencyField& f : kFrequencyFields) (this->*f.Edit)->setText(Text(FFTFILT_FormatFrequency(s.*f.Member)));
    const int sizeItem = Cb_FilterFftSize->findText(QString::number(s.FilterFftSize));
    if (sizeItem >= 0) {
        Cb_FilterFftSize->setCurrentIndex(sizeItem);
    } else {
        // findText gives -1 for a size that is not in the list; such a size is shown as free text.
        Cb_FilterFftSize->setEditText(QString::number(s.FilterFftSize));
    }
    CB_FreqShiftDir->setCurrentIndex((s.FftFilterOptions & CFG_FFTF_SHIFT_AFTER) != 0 ? 1 : 0);
    Chk_FreqInversion->setChecked((s.FftFilterOptions & CFG_FFTF_INVERSION) != 0);
    for (int i = 0; i < FFTFC_NUM_OPTION_ITEMS; ++i) {
        const bool on = FFTFC_OptionItemChecked(i, s, UConfig.FftFilters.DisplayOptions);
        CLB_FftFilterOptions->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    Chk_AutoNotchEnabled->setChecked((s.FftFilterOptions & CFG_FFTF_AUTO_NOTCH) != 0);
    Chk_AutoNotchWidth->setChecked((s.FftFilterOptions & CFG_FFTF_AUTO_NOTCH_WIDTH) != 0);
    Chk_DarkBkgnd->setChecked((s.FftFilterOptions & CFG_FFTF_DARK_GRAPH) != 0);
    CB_FftEditWhat->setItemText(0, Chk_DarkBkgnd->isChecked() ? "Filter response (white)" : "Filter response (black)");
    for (const T_DoubleField& f : kDoubleFields) {
        (this->*f.Edit)->setText(Text(FFTFC_FormatNumber(s.*f.Member, f.MinDecimals, f.MaxDecimals, f.Suffix)));
    }
    Ed_ANTransitionWidth->setText(QString::number(s.FftANotchTransitionWidth));
    Ed_CombLines->setText(QString::number(s.FftANotchNumCombLines));
    for (int i = 0; i < CFG_FFTF_NUM_NOTCH_LIMITS; ++i) {
        Chk_ANF_FL[i]->setChecked((s.*kNotchFlags[i] & 1) != 0);
        Ed_AnFreqRangeStart[i]->setText(Text(FFTFC_FormatNumber(s.*kNotchStarts[i], 0, 3)));
        Ed_AnFreqRangeEnd[i]->setText(Text(FFTFC_FormatNumber(s.*kNotchEnds[i], 0, 3)));
    }
    CB_DecimateBy->setCurrentIndex(FFTFC_DecimationItem(s.DecimateOutputSRateBy));
    Ed_FftFilterName->setText(QString::fromUtf8(s.FftFilterResponse, static_cast<int>(strnlen(s.FftFilterResponse, sizeof s.FftFilterResponse))));
    Ed_FFPluginName->setText(QString::fromUtf8(s.FftFilterPlugin, static_cast<int>(strnlen(s.FftFilterPlugin, sizeof s.FftFilterPlugin))));
    // Brings any stored number, negative ones included, into 0 to 2: 4 gives 1, and -1 gives 2,
    // because C++ leaves a negative remainder that the added 3 lifts.
    CB_FFPCallWhen->setCurrentIndex(((s.When2CallPlugin % 3) + 3) % 3);
    RB_FftLog->setChecked(UConfig.FftLogScale != 0);
    RB_FftLin->setChecked(UConfig.FftLogScale == 0);
    ShowDecimationInfo();
    MarkInvalidNotchFields();
    // The refresh the timer was asked for is now done.
    RefreshControls = false;
    --UpdatingCount;
    RedrawGraph();
    FillSpecialRangesGrid();
}

void TFilterControlForm::MarkInvalidNotchFields()
{
    const T_FftFilterConfig& s = UConfig.FftFilters.Filter[Channel()];
    T_FftNotchFieldValues v;
    // An empty field is evaluated as -1 here, not as the default that ControlsToSettings would
    // store, so the check can tell it from a value the user entered.
    v.Speed = Eval(Ed_AutonotchSpeed, -1.0);
    v.Width = Eval(Ed_ANWidth, -1.0);
    v.RegionWidth = Eval(Ed_ANRegionW, -1.0);
    v.Threshold = Eval(Ed_ANThrsh, -1.0);
    v.BurstReject = Eval(Ed_ANBurstRej, -1.0);
    v.TransitionWidth = Eval(Ed_ANTransitionWidth, -1.0);
    v.CombSpacing = Eval(Ed_CombSpacing, -1.0);
    v.CombLines = Eval(Ed_CombLines, -1.0);
    const int bad = FFTFC_InvalidNotchFields(v, FFTFILT_InputRate(), s.FilterFftSize);
    Colour(Ed_AutonotchSpeed, (bad & FFTFC_BAD_SPEED) != 0);
    Colour(Ed_ANWidth, (bad & FFTFC_BAD_WIDTH) != 0);
    Colour(Ed_ANRegionW, (bad & FFTFC_BAD_REGION) != 0);
    Colour(Ed_ANThrsh, (bad & FFTFC_BAD_THRESHOLD) != 0);
    Colour(Ed_ANBurstRej, (bad & FFTFC_BAD_BURST) != 0);
    Colour(Ed_ANTransitionWidth, (bad & FFTFC_BAD_TRANSITION) != 0);
    Colour(Ed_CombSpacing, (bad & FFTFC_BAD_COMB_SPACING) != 0);
}

void TFilterControlForm::ShowBinWidth()
{
    const int size = UConfig.FftFilters.Filter[Channel()].FilterFftSize;
    // Shown once per new size. The label also carries plug-in and file messages, which would
    // otherwise be overwritten at every keystroke in any field.
    if (size == ShownFftSize || size <= 0) return;
    ShownFftSize = size;
    // At an input rate of 48000 Hz, a size of 64 gives a bin width of 750 Hz.
    Lab_DesignerOrPluginMsg->setText(
        Text("FFT bin width = " + FFTFC_FormatNumber(FFTFILT_InputRate() / size, 1, 2, " Hz")));
}

void TFilterControlForm::ShowDecimationInfo()
{
    const T_FftFilterConfig& s = UConfig.FftFilters.Filter[Channel()];
    if (s.DecimateOutputSRateBy < 2) {
        Lab_DecimationInfo->setText("-> output sample rate = input sample rate");
    } else {
        // The rate comes from the filter object and not from the fields, so it is the rate the
        // filter reports at this moment.
        const double rate = FftFilters[Channel()].GetOutputSampleRate();
        Lab_DecimationInfo->setText(QString("-> decimated output SR = %1 Hz").arg(static_cast<long long>(rate)));
    }
}

// Takes over the change counts of both responses as already shown. Called after a change made in
// this window, it leaves the timer to react to changes from elsewhere.
void TFilterControlForm::NoteResponsesSeen()
{
    SeenResponseCount[0] = FftFilterResponses[0].ChangeCount;
    SeenResponseCount[1] = FftFilterResponses[1].ChangeCount;
}

void TFilterControlForm::ApplyDisplayed()
{
    FFTFILT_ApplyFilterSettings(Channel());
}

// Handles each edit by the user: store, mark bad fields, apply to the running filter, redraw. The
// order matters, as the marks and the bin width use the stored FFT size and the drawing uses the
// applied response.
void TFilterControlForm::FftFilterChanged()
{
    if (UpdatingCount > 0) return;
    // A hidden window's fields may be older than the settings, because the timer refreshes them
    // only while it is visible; they must not be written back.
    if (isVisible()) ControlsToSettings();
    MarkInvalidNotchFields();
    ShowBinWidth();
    ApplyDisplayed();
    // A new edit target needs a backup of its own curve; for the same target the existing backup
    // is kept.
    if (Editor.BackupTarget != CB_FftEditWhat->currentIndex()) Editor.BackupEditCurve(Channel(), CB_FftEditWhat->currentIndex());
    ZoomGraph(-1e300, 0);
    // Comes last, because ControlsToSettings has raised the count and ZoomGraph has already
    // redrawn the graph.
    NoteResponsesSeen();
}

void TFilterControlForm::Btn_ApplyClick()
{
    ControlsToSettings();
    ReadSpecialRangesGrid();
    // Filled again right after reading, so that the grid shows the ranges as they were understood
    // and not as they were typed.
    FillSpecialRangesGrid();
    if (Editor.BackupTarget != CB_FftEditWhat->currentIndex()) Editor.BackupEditCurve(Channel(), CB_FftEditWhat->currentIndex());
    ApplyDisplayed();
}

namespace {

// Start/Stop and Bypass: both filters together with "Same params for all chns", else the
// displayed one.
void ToggleFilterBit(int32_t* bits, int k)
{
    // With common parameters bit 0 decides for both: 1 or 3 becomes 0, while 0 or 2 becomes 3, so
    // two filters in different states are brought together. Otherwise only bit k flips: for k = 1,
    // 1 becomes 3.
    if (UConfig.FftFilters.Filter[0].FftSame4All != 0) {
        *bits = (*bits & 1) != 0 ? (*bits & ~3) : (*bits | 3);
    } else {
        *bits ^= 1 << k;
    }
}

}  // namespace

void TFilterControlForm::Btn_StartStopClick()
{
    // The settings are applied before the start bit changes, so a filter that starts runs with the
    // current values from the beginning.
    if (UConfig.FftFilters.Filter[0].FftSame4All != 0) {
        FFTFILT_ApplyFilterSettings(0);
        FFTFILT_ApplyFilterSettings(1);
    } else {
        ApplyDisplayed();
    }
    ToggleFilterBit(&UConfig.StartDigitalFilter, Channel());
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    UpdateStartStopCaptions();
}

void TFilterControlForm::Btn_BypassClick()
{
    ToggleFilterBit(&UConfig.DigitalFilterBypass, Channel());
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    UpdateStartStopCaptions();
}

// Also called at every timer tick, so a filter started or bypassed from another place shows here
// within about 200 ms.
void TFilterControlForm::UpdateStartStopCaptions()
{
    const int bit = 1 << Channel();
    Btn_StartStop->setText((UConfig.StartDigitalFilter & bit) != 0 ? "Started" : "Stopped");
    Btn_Bypass->setText((UConfig.DigitalFilterBypass & bit) != 0 ? "Bypassed" : "Bypass");
    if (QAction* a = PopMeUp->findChild<QAction*>("Menu_FilterRunning")) {
        a->setCheckable(true);
        a->setChecked((UConfig.StartDigitalFilter & bit) != 0);
    }
}

// The same two capture functions serve both filters, so at most the displayed one may feed them;
// otherwise the spectra of the two channels would mix. Must be called again whenever the displayed
// channel or the display options change, as UpdateCaption and ControlsToSettings do.
void TFilterControlForm::InstallSpectrumHooks()
{
    const int32_t display = UConfig.FftFilters.DisplayOptions;
    for (int k = 0; k < 2; ++k) {
        const bool shown = k == Channel();
        FftFilters[k].SetInputSpectrumHook(FFTFILT_CaptureInputSpectrum,
                                           shown && (display & CFG_FFTF_SHOW_INPUT_SPECTRUM) != 0);
        FftFilters[k].SetOutputSpectrumHook(FFTFILT_CaptureOutputSpectrum,
                                            shown && (display & CFG_FFTF_SHOW_OUTPUT_SPECTRUM) != 0);
    }
}

void TFilterControlForm::FillSpecialRangesGrid()
{
    ++UpdatingCount;
    const T_FftGridRows rows = FFTFC_SpecialRangesRows(UConfig.FftFilters.Filter[Channel()]);
    SG_SpecialRanges->setRowCount(static_cast<int>(rows.size()) - 1);
    QStringList header;
    for (const std::string& h : rows[0]) header << Text(h);
    SG_SpecialRanges->setHorizontalHeaderLabels(header);
    for (int r = 1; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
            SG_SpecialRanges->setItem(r - 1, c, new QTableWidgetItem(Text(rows[r][c])));
        }
    }
    --UpdatingCount;
}

void TFilterControlForm::ReadSpecialRangesGrid()
{
    // Starts with one empty row in place of the header, so that the data begin at index 1 as in
    // the rows FFTFC_SpecialRangesRows returns.
    T_FftGridRows rows(1);
    for (int r = 0; r < SG_SpecialRanges->rowCount(); ++r) {
        // Rows in the order the user sees them (a dragged row moved only visually).
        const int logical = SG_SpecialRanges->verticalHeader()->logicalIndex(r);
        std::vector<std::string> row;
        for (int c = 0; c < SG_SpecialRanges->columnCount(); ++c) {
            const QTableWidgetItem* item = SG_SpecialRanges->item(logical, c);
            row.push_back(item != nullptr ? item->text().toStdString() : std::string());
        }
        rows.push_back(row);
    }
    // CLI_EvalEditText is passed along as the evaluator, so a cell accepts the same expressions as
    // the edit fields.
    FFTFC_ReadSpecialRangesRows(rows, &UConfig.FftFilters.Filter[Channel()], CLI_EvalEditText);
    FFTFILT_ApplySpecialRanges();
}

void TFilterControlForm::SG_SpecialRangesRowMoved(int /*from*/, int /*to*/)
{
    if (UpdatingCount > 0) return;
    // Raised while the numbers are written and lowered again before reading, so the handler's own
    // work is not taken for a user's change.
    ++UpdatingCount;
    // The data rows renumbered from the top, so that the moved row's range takes its new number.
    QHeaderView* header = SG_SpecialRanges->verticalHeader();
    for (int r = 0; r < SG_SpecialRanges->rowCount(); ++r) {
        // Column 0 gets the visual position. If logical rows 0, 1, 2 are now seen as 1, 2, 0, then
        // row 1 gets number 0, row 2 number 1 and row 0 number 2.
        SG_SpecialRanges->setItem(header->logicalIndex(r), 0, new QTableWidgetItem(QString::number(r)));
    }
    --UpdatingCount;
    ReadSpecialRangesGrid();
    // Back to the natural order: the grid shows the ranges by number again.
    const QSignalBlocker block(header);
    // Working from the top, each logical row is moved to the position of its own number. From the
    // order 1, 2, 0 the first step brings row 0 to the top, and the rest is then already in place.
    for (int r = 0; r < SG_SpecialRanges->rowCount(); ++r) header->moveSection(header->visualIndex(r), r);
    FillSpecialRangesGrid();
}

void TFilterControlForm::ShowTestResults()
{
    Mem_TestResults->clear();
    Mem_TestResults->appendPlainText(QString::asprintf("FFT frequency bin width = %lf Hz", FftFilters[0].GetBinWidth()));
    // Noted so that the timer writes the results again only when the burst count has changed.
    SeenBurstCount = FftFilters[0].NotchBurstCount;
    Mem_TestResults->appendPlainText(QString::asprintf("Autonotch noise burst count = %d", SeenBurstCount));
}

// Shows the values from the response's header instead of the settings, for a response that was
// changed outside this window's fields. The list must have the order of kFrequencyFields.
void TFilterControlForm::FillHeaderFields()
{
    ++UpdatingCount;
    const T_FftFilterResponse& r = FftFilterResponses[Channel()];
    const double values[] = {r.CenterFreq, r.Bandwidth, r.SlopeWidth, r.FreqShift, r.InvertFrom, r.InvertTo};
    for (size_t i = 0; i < std::size(kFrequencyFields); ++i) {
        (this->*kFrequencyFields[i].Edit)->setText(Text(FFTFILT_FormatFrequency(values[i])));
    }
    --UpdatingCount;
}

void TFilterControlForm::UpdateCaption()
{
    const int channels = SOUND_GetChainChannelCount();
    const int same = UConfig.FftFilters.Filter[0].FftSame4All;
    // Called at every tick, so it ends here unless the channel, the number of channels or the
    // common setting has changed. Everything below, including the refresh of all fields, happens
    // only on such a change.
    if (Channel() == ShownChannel && channels == ShownInputChannels && same == ShownSame4All) return;
    ShownChannel = Channel();
    ShownInputChannels = channels;
    ShownSame4All = same;
    QString caption = "Filter Control Window";
    if (channels > 1) caption += same != 0 ? " (Dual Channel)" : (Channel() == 0 ? " (Left Channel)" : " (Right Channel)");
    // Instances count from 0 and the first has no number in the caption; instance 1 shows " [2]".
    if (InstanceInfo.InstanceNr > 0) caption += QString(" [%1]").arg(InstanceInfo.InstanceNr + 1);
    setWindowTitle(caption);
    InstallSpectrumHooks();
    RefreshControls = true;
}

// Links the window to changes made elsewhere: every 200 ms it compares change counters and takes
// request flags, and refreshes what they concern. The first two ticks are skipped, so work starts
// about 600 ms after the form was made.
void TFilterControlForm::Timer1Timer()
{
    if (++TickCount <= 2) return;
    // The start-up guard of the constructor ends once the timer runs.
    if (TickCount == 3 && UpdatingCount > 0) --UpdatingCount;
    // The plug-ins get their timer call even while the window is hidden; only the drawing below
    // depends on visibility.
    FftFilters[0].CallPluginOnTimer();
    FftFilters[1].CallPluginOnTimer();
    // The parent of the results memo is the Test page, so this asks whether that page is open.
    if (FftFilters[0].NotchBurstCount != SeenBurstCount && PC_FftFilter->currentWidget() == Mem_TestResults->parentWidget()) {
        ShowTestResults();
    }
    UpdateCaption();
    const int k = Channel();
    if (isVisible()) {
        const T_FftFilterConfig& s = UConfig.FftFilters.Filter[k];
        FftGraphLevelMin = s.GraphMinLevel;
        FftGraphLevelMax = s.GraphMaxLevel;
        // The exchange comes first and therefore takes the redraw request even if the count has
        // changed as well; one drawing serves both. While the window is hidden, the request stays
        // waiting.
        if (FftFilterGraphRedraw.exchange(0) != 0 || FftFilterResponses[k].ChangeCount != SeenResponseCount[k]) {
            SeenResponseCount[k] = FftFilterResponses[k].ChangeCount;
            FillHeaderFields();
            RedrawGraph();
            ShowDecimationInfo();
        } else if (((UConfig.FftFilters.DisplayOptions & CFG_FFTF_SHOW_INPUT_SPECTRUM) != 0 && FftCaptureInputPending.load() != 0) ||
                   ((UConfig.FftFilters.DisplayOptions & CFG_FFTF_SHOW_OUTPUT_SPECTRUM) != 0 && FftCaptureOutputPending.load() != 0)) {
            RedrawGraph();
        }
        if (FftFilters[k].PluginBlock.ParamSetCounter != SeenParamSetCounter || FftFilterPluginGridRefresh.load() != 0) {
            FillPluginParamGrid();
        }
    }
    ServePluginMessages();
    // Taken even while hidden, and kept in RefreshControls until the window is visible. The redraw
    // requested here is carried out at the next tick, as the drawing part has already passed.
    if (FftFilterSettingsApplied.exchange(0) != 0) {
        RefreshControls = true;
        FftFilterGraphRedraw.store(1);
    }
    if (isVisible() && (RefreshControls || FftFilterScriptChange.load() != 0)) {
        // Cleared before the fields are filled, so that a script change arriving meanwhile sets it
        // again and is served at the next tick.
        FftFilterScriptChange.store(0);
        SettingsToControls();
    }
    UpdateStartStopCaptions();
}

void TFilterControlForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window.
    // They must not reset the edit mode or clear the message.
    if (event->spontaneous()) return;
    Lab_DesignerOrPluginMsg->clear();
    SetEditMode(FFTGE_MODE_POINTS);
    SettingsToControls();
    FillPluginParamGrid();
    UpdateStartStopCaptions();
}

void TFilterControlForm::closeEvent(QCloseEvent* event)
{
    // Saved while the window is still visible with its geometry, before the base class handles the
    // close.
    SaveWindowPosition();
    QWidget::closeEvent(event);
}

bool TFilterControlForm::eventFilter(QObject* watched, QEvent* event)
{
    // The release is used, not the press, because the key has then had its own effect: the console
    // already has its new line, on which Mem_FFPMessagesEnter relies. The events are passed on in
    // any case.
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && watched == SG_SpecialRanges) {
            ReadSpecialRangesGrid();
            FillSpecialRangesGrid();
        } else if (enter && watched == SG_FFPParams) {
            // The grid and slider are refilled only after an accepted change; otherwise the typed
            // text stays for correction.
            if (ReadPluginParamGrid()) {
                FillPluginParamGrid();
                UpdatePluginParamSlider();
            }
        } else if (enter && watched == Mem_FFPMessages) {
            Mem_FFPMessagesEnter();
        }
    } else if (event->type() == QEvent::MouseMove && watched == TS_FftFilterGraph) {
        // Leaving the image upwards ends a drawing.
        if (static_cast<QMouseEvent*>(event)->position().y() <= 3) Editor.StopDrawing();
    }
    return QWidget::eventFilter(watched, event);
}

void TFilterControlForm::SaveWindowPosition()
{
    T_WindowPosition& p = UConfig.FilterControlForm;
    // A minimised or maximised window keeps the geometry saved earlier, so that it can later be
    // restored to its normal size.
    if (!isMinimized() && !isMaximized()) {
        p.Left = x();
        p.Top = y();
        p.Width = width();
        p.Height = height();
        // Index 1 is the lower pane, the message console; its height is what RestoreWindowPosition
        // expects.
        if (Spl_Plugin != nullptr && Spl_Plugin->sizes().size() > 1) UConfig.FFP_VSplit = Spl_Plugin->sizes()[1];
    }
    p.FormStyle = windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? 1 : 0;
    UConfig.FftEditSel = CB_FftEditWhat->currentIndex();
    UConfig.FftLogScale = RB_FftLog->isChecked() ? 1 : 0;
}

void TFilterControlForm::RestoreWindowPosition()
{
    T_WindowPosition& p = UConfig.FilterControlForm;
    // A coordinate below -19 counts as not set and leaves the window where it is: -20 gives x(),
    // while -19 is used. The result is then clamped to the screen.
    int32_t left = p.Left < -19 ? x() : p.Left;
    int32_t top = p.Top < -19 ? y() : p.Top;
    CFG_ClampPointToScreen(&left, &top);
    move(left, top);
    if (p.Width > 10 && p.Height > 10) resize(p.Width, p.Height);
    // Comes after resize, as the split is judged by the window's height. The console needs more
    // than 15 pixels and must leave more than 64 for the rest: with a height of 600 and a split of
    // 200 the panes are given 400 and 200.
    if (UConfig.FFP_VSplit > 15 && UConfig.FFP_VSplit < height() - 64 && Spl_Plugin != nullptr) {
        Spl_Plugin->setSizes({height() - UConfig.FFP_VSplit, UConfig.FFP_VSplit});
    }
    if (UConfig.FftEditSel >= 0 && UConfig.FftEditSel < CB_FftEditWhat->count()) CB_FftEditWhat->setCurrentIndex(UConfig.FftEditSel);
    RB_FftLog->setChecked(UConfig.FftLogScale != 0);
    RB_FftLin->setChecked(UConfig.FftLogScale == 0);
    setWindowFlag(Qt::WindowStaysOnTopHint, p.FormStyle != 0);
}

// Deleting through a null pointer does nothing, so a second call, or one after the main window has
// taken the form with it, is harmless.
void FILTCTRL_Destroy()
{
    delete g_Form.data();
    g_Form = nullptr;
}

void FILTCTRL_Install(QWidget* mainWindow)
{
    // Held weakly, since the factory may outlive the main window; the form would then be created
    // without a parent.
    QPointer<QWidget> main = mainWindow;
    T_ChildFormFactory factory;
    factory.Make = [main] {
        // An existing form is returned instead of a second one, so there is one window at most and
        // g_Form stays its only reference here.
        if (g_Form.isNull()) g_Form = new TFilterControlForm(main.data());
        return static_cast<QWidget*>(g_Form.data());
    };
    factory.Current = [] { return static_cast<QWidget*>(g_Form.data()); };
    factory.Destroy = [] { FILTCTRL_Destroy(); };
    // The position argument is left unused because the form keeps its placement in
    // UConfig.FilterControlForm itself. The cast holds because this entry's Make creates just this
    // type.
    factory.SavePosition = [](QWidget* w, T_WindowPosition*) { static_cast<TFilterControlForm*>(w)->SaveWindowPosition(); };
    factory.RestorePosition = [](QWidget* w, const T_WindowPosition*) {
        static_cast<TFilterControlForm*>(w)->RestoreWindowPosition();
    };
    APPUI_RegisterChildForm(CHILD_FILTER_CONTROL, factory);
}

void FILTCTRL_Remove()
{
    // Unregistered before the form is deleted, so that the list of child windows has no entry left
    // through which it could be made again.
    APPUI_UnregisterChildForm(CHILD_FILTER_CONTROL);
    FILTCTRL_Destroy();
}
