/*
 * Builds the digimode configuration dialog and carries one channel's settings between the shared
 * record and the widgets. The constructor creates the six tabs and the preset menu; showEvent
 * loads the controls through SettingsToControls, and OK or Apply write them back through
 * ControlsToSettings. Both work on the private copy s_ and hold the channel's lock just while
 * copying the record. While code writes controls, the counter update_ is above zero and the change
 * handlers stay quiet; the Update functions then bring dependent controls in line. Presets fill
 * the controls without storing them, though some also change the main window at once.
 */
#include "digimodes/ui/terminal_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "app/splash_screen.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/config_store.h"
#include "config/machine_config.h"
#include "config/quick_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/digimode_presets.h"
#include "digimodes/terminal_logic.h"
#include "engine/node_rates.h"
#include "script/interpreter_context.h"
#include "util/help_launcher.h"

namespace {

constexpr int kHelpBasic = 1350;
constexpr int kHelpAdvanced = 1352;

QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    return c;
}

QLineEdit* Edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

QString Num(double v, const char* pattern)
{
    return QString::fromStdString(TERM_FormatFloat(v, pattern));
}

// A combo's index for a stored value: no selection when out of range.
void ShowIndex(QComboBox* c, int value)
{
    c->setCurrentIndex(value >= 0 && value < c->count() ? value : -1);
}

// The whole trimmed text must be an integer: " 12 " gives 12, while "12.5" or an empty field gives
// the fallback.
int ReadInt(const QLineEdit* e, int fallback)
{
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Changes the named bit and leaves the others alone: clearing bit 1 in a field of 5 leaves 4.
void SetBit(int32_t& field, int32_t bit, bool on)
{
    field = on ? (field | bit) : (field & ~bit);
}

// Changes the background colour and nothing else. The widget still takes input, so a caller that
// wants it locked must also call setEnabled, as UpdateScopeHorzControls does.
void Grey(QWidget* w, bool grey)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, grey ? w->palette().color(QPalette::Button) : QColor(Qt::white));
    w->setPalette(p);
}

// Keeps the counter raised while the dialog writes its own controls.
class C_Raise {
  public:
    // A counter instead of a flag lets the guards nest: SettingsToControls raises it to 1,
    // UpdateScopeHorzControls inside it to 2 and back to 1, and the handlers remain quiet until
    // the outer guard ends.
    explicit C_Raise(int& c) : c_(c) { ++c_; }
    ~C_Raise() { --c_; }
    // A copy would lower the counter a second time when destroyed, so copying is ruled out.
    C_Raise(const C_Raise&) = delete;
    C_Raise& operator=(const C_Raise&) = delete;

  private:
    int& c_;
};

}  // namespace

TTerminalDialog::TTerminalDialog(QWidget* parent) : QDialog(parent)
{
    SplashScreen_SetText(nullptr, "constructing terminal config dialog");
    setObjectName("TerminalDialog");
    setWindowTitle("Digimode Configuration");
    auto* top = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    top->addWidget(PageControl, 1);
    // The order of these calls fixes the tab indices: Basic 0, Advanced 1, MSK 2, Rx/Tx Switching
    // 3, Tuning Scope 4, Decoder Specific 5. The code set button and showEvent select tabs by
    // these numbers, so a page added in between means adapting them.
    BuildBasicPage();
    BuildAdvancedPage();
    BuildMskPage();
    BuildSwitchingPage();
    BuildScopePage();
    BuildDecoderPage();
    BuildPresetMenu();

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("Btn_OK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("Btn_Cancel");
    auto* apply = new QPushButton("&Apply", this);
    apply->setObjectName("Btn_Apply");
    auto* help = new QPushButton("Help", this);
    help->setObjectName("Btn_Help");
    connect(help, &QPushButton::clicked, this, [] { HELP_ShowTopic(kHelpBasic); });
    buttons->addStretch(1);
    for (QPushButton* b : {ok, cancel, apply, help}) buttons->addWidget(b);
    top->addLayout(buttons);
    auto* status = new QHBoxLayout;
    StatusBar0 = new QLabel(this);
    StatusBar1 = new QLabel(this);
    StatusBar0->setFrameShape(QFrame::Panel);
    StatusBar1->setFrameShape(QFrame::Panel);
    status->addWidget(StatusBar0);
    status->addWidget(StatusBar1, 1);
    top->addLayout(status);
    connect(ok, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    // Cancel just closes. It does not take back what an earlier Apply has stored.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, [this] { Btn_ApplyClick(); });

    // The question goes through a callable member so that ControlsToSettings and
    // AdaptMainWindowForSlowMode can be run with another answerer or none; both test that it is
    // set before calling it.
    AskYesNoCancel = [this](const QString& caption, const QString& text) {
        return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    };
    SplashScreen_SetText(nullptr, "constructed terminal config dialog");
}

// The program's configuration dialog on its "TRX Control" page (PTT and keying lines). Above this
// modal dialog it takes input only as a modal window itself; it goes back to its usual modeless
// self when it closes.
void TTerminalDialog::Btn_CfgTxCtrlClick()
{
    if (ShowConfigDialogPage(0, 0, "TS_TrxControl") == 0) return;
    auto* config = qobject_cast<QDialog*>(APPUI_ChildForm(CHILD_CONFIG_DIALOG));
    // Nothing more is needed when this dialog is not modal, as it then does not block the other
    // window, or when the configuration dialog is modal already.
    if (config == nullptr || !isModal() || config->isModal()) return;
    // Qt applies a new modality to a window when it is next shown, so a visible one has to be
    // hidden first.
    config->hide();
    config->setWindowModality(Qt::ApplicationModal);
    config->show();
    // The connection fires once and has the configuration dialog as its context, so it works even
    // if this dialog is gone by then, and repeated openings do not pile up handlers.
    connect(config, &QDialog::finished, config, [config] { config->setWindowModality(Qt::NonModal); },
            Qt::SingleShotConnection);
}

TTerminalDialog::~TTerminalDialog()
{
    SplashScreen_SetText(nullptr, "destroyed terminal config dialog");
}

void TTerminalDialog::BuildBasicPage()
{
    auto* page = new QWidget;
    auto* f = new QFormLayout(page);
    // The item's index is the stored OperMode, as the numbers in the captions show. Items in this
    // and the other directly mapped lists must therefore keep their places.
    Combo_OpMode = Combo(page, "Combo_OpMode", {"unknown    (0)", "characters (1)", "data blocks(2)", "HELL modes (3)",
                                                "-reserved- (4)", "-reserved- (5)", "-reserved- (6)", " "});
    QStringList mods = {"none/baseband(0)", "other       (1)", "ASK,OOK,CW  (2)", "A+FSK,DFCW  (3)",
                        "PSK         (4)", "FSK         (5)", "APK         (6)", "Parallel MT (7)",
                        "BPSK        (8)", "QPSK        (9)", "OQPSK      (10)", "MSK        (11)",
                        "MPSK       (12)", "MFSK / SMT (13)", "Chirped MT (14)", "reserved   (15)"};
    // Blank entries fill the indices 16 to 20, so a stored value in that range can still be
    // selected and read back unchanged.
    for (int i = 0; i < 5; ++i) mods << " ";
    Combo_ModType = Combo(page, "Combo_ModType", mods);
    // The index is the stored CodesetNr. The entries with a '#' hold their places, so that RTCM
    // stays at 11 and DTMF at 12.
    Combo_CodeSet = Combo(page, "Combo_CodeSet",
                          {"Unknown (emit '0' and '1' only)", "Morse", "Baudot", "ASCII, 7 Bit", "ASCII, 8 Bit",
                           "QY0QV Varicode for PSK31", "Varicode V3 for WSQ2", "#7", "PseudoRandom8", "#9", "#10",
                           "RTCM SC-104 (DGPS) ", "DTMF (telephone dialing tones)"});
    // Index 0 is a request rather than a lasting setting: ControlsToSettings replaces it with a
    // guess made from code set and modulation.
    Cb_Encoding = Combo(page, "Cb_Encoding", {"Unknown / make a guess", "None (one-to-one)", "Differential"});
    Combo_PulseShapeType = Combo(page, "Combo_PulseShapeType", {"off", "Amplitude Ramp", "Slow Phase Transition"});
    f->addRow("Operating mode", Combo_OpMode);
    f->addRow("Modulation", Combo_ModType);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(Combo_CodeSet, 1);
    Btn_AdvCodeSet = new QPushButton("Async serial data format...", page);
    Btn_AdvCodeSet->setObjectName("Btn_AdvCodeSet");
    codeRow->addWidget(Btn_AdvCodeSet);
    f->addRow("Code set", codeRow);
    f->addRow("Bit encoding", Cb_Encoding);
    f->addRow("Pulse shaping", Combo_PulseShapeType);
    Ed_Fcenter_RX = Edit(page, "Ed_Fcenter_RX");
    Ed_Fcenter_TX = Edit(page, "Ed_Fcenter_TX");
    Ed_ShiftFreq = Edit(page, "Ed_ShiftFreq");
    Ed_SymbolRate = Edit(page, "Ed_SymbolRate");
    Lab_SymPerSec = new QLabel("sym/sec", page);
    Ed_SymShapingTime = Edit(page, "Ed_SymShapingTime");
    Ed_ModOutputLevel = Edit(page, "Ed_ModOutputLevel");
    Ed_FreqUpDownStep = Edit(page, "Ed_FreqUpDownStep");
    Ed_DetSquelchLevel = Edit(page, "Ed_DetSquelchLevel");
    f->addRow("Center frequency (RX) [Hz]", Ed_Fcenter_RX);
    f->addRow("Center frequency (TX) [Hz]", Ed_Fcenter_TX);
    f->addRow("Frequency shift or span [Hz]", Ed_ShiftFreq);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(Ed_SymbolRate, 1);
    rateRow->addWidget(Lab_SymPerSec);
    f->addRow("Symbol Rate ; Baudrate", rateRow);
    f->addRow("Shaping time [%]", Ed_SymShapingTime);
    f->addRow("Output level [%]", Ed_ModOutputLevel);
    f->addRow("UP/DOWN stepwid. [Hz]", Ed_FreqUpDownStep);
    f->addRow("Detector squelch level [%]", Ed_DetSquelchLevel);
    UD_TxFreqMult = new QSpinBox(page);
    UD_TxFreqMult->setObjectName("UD_TxFreqMult");
    // SettingsToControls tests for the same range of 1 to 99; both must change together.
    UD_TxFreqMult->setRange(1, 99);
    UD_TxFreqMult->setSuffix(" times");
    f->addRow("TX Frequ. / Shift multiplier :", UD_TxFreqMult);
    Chk_IQ_Input = Check(page, "Chk_IQ_Input", "IQ Input");
    f->addRow(Chk_IQ_Input);
    auto* dllRow = new QHBoxLayout;
    Chk_UseDigiDLL = Check(page, "Chk_UseDigiDLL", "use DLL:");
    Ed_DLL_Name = Edit(page, "Ed_DLL_Name");
    Ed_DLL_Name->setMaxLength(200);
    Btn_LoadDigiDLL = new QPushButton("Load driver DLL...", page);
    Btn_LoadDigiDLL->setObjectName("Btn_LoadDigiDLL");
    dllRow->addWidget(Chk_UseDigiDLL);
    dllRow->addWidget(Ed_DLL_Name, 1);
    dllRow->addWidget(Btn_LoadDigiDLL);
    f->addRow(dllRow);
    Btn_StdModes = new QPushButton("Select predefined mode...", page);
    Btn_StdModes->setObjectName("Btn_StdModes");
    f->addRow(Btn_StdModes);
    page->setProperty("helpContext", kHelpBasic);  // F1
    PageControl->addTab(page, "Basic");

    connect(Combo_OpMode, &QComboBox::currentIndexChanged, this, [this] {
        if (update_ == 0) UpdateModeDependentControls();
    });
    connect(Combo_ModType, &QComboBox::currentIndexChanged, this, [this] {
        if (update_ == 0) UpdateModeDependentControls();
    });
    connect(Combo_CodeSet, &QComboBox::currentIndexChanged, this, [this](int codeset) {
        if (update_ != 0) return;
        // Baudot takes 5 data bits, ASCII 7 or 8. The number doubles as the index in
        // CB_SerialDatabits, whose entry 0 means unknown. Other code sets give -1 and leave the
        // data bits as they are.
        const int bits = codeset == 2 ? 5 : (codeset == 3 ? 7 : (codeset == 4 ? 8 : -1));
        if (bits > 0) CB_SerialDatabits->setCurrentIndex(bits);
        UpdateModeDependentControls();
    });
    // In the one-symbol-per-division setting the time per division follows from the symbol rate,
    // so it is worked out again while the rate is being typed.
    connect(Ed_SymbolRate, &QLineEdit::textChanged, this, [this] {
        if (update_ == 0) UpdateScopeHorzControls();
    });
    // The clicked signal comes from the user and not from setChecked, so loading settings or a
    // library does not overwrite the status line with this text.
    connect(Chk_UseDigiDLL, &QCheckBox::clicked, this, [this] {
        if (update_ != 0) return;
        StatusBar1->setText(Chk_UseDigiDLL->isChecked() ? "Use " + Ed_DLL_Name->text()
                                                        : QString("Use Telvoro's built-in function"));
    });
    connect(Btn_StdModes, &QPushButton::clicked, this, [this] { PopUpPresetMenu(); });
    // The serial format lives on the Advanced tab, index 1. The tab has to be in front before the
    // start bit list can take the focus and open.
    connect(Btn_AdvCodeSet, &QPushButton::clicked, this, [this] {
        PageControl->setCurrentIndex(1);
        CB_SerialStartbit->setFocus();
        CB_SerialStartbit->showPopup();
    });
    connect(Btn_LoadDigiDLL, &QPushButton::clicked, this, [this] {
        // A cancelled file dialog gives an empty name, which LoadDigiDLL takes as "clear the
        // status line and change nothing".
        LoadDigiDLL(QFileDialog::getOpenFileName(this, "Load a Digimode Driver DLL", Ed_DLL_Name->text(),
                                                     "Digimode DLLs (*.dll *.DLL *.so)"));
    });
}

void TTerminalDialog::BuildAdvancedPage()
{
    auto* page = new QWidget;
    auto* f = new QFormLayout(page);
    auto* afc = new QHBoxLayout;
    Chk_UseAFC = Check(page, "Chk_UseAFC", "enabled");
    Chk_NarrowAFC = Check(page, "Chk_NarrowAFC", "narrow");
    Ed_AfcTuneRange = Edit(page, "Ed_AfcTuneRange");
    afc->addWidget(Chk_UseAFC);
    afc->addWidget(Chk_NarrowAFC);
    afc->addWidget(new QLabel("Tuning range: ± Hz", page));
    afc->addWidget(Ed_AfcTuneRange);
    f->addRow("AFC", afc);
    Chk_RevKeying = Check(page, "Chk_RevKeying", "Reverse keying / inverse frequencies for Lower Side Band modulator");
    f->addRow(Chk_RevKeying);
    Ed_DisableFilters = Edit(page, "Ed_DisableFilters");
    f->addRow("Disable built-in filters: ", Ed_DisableFilters);
    CB_AuxModOutput = Combo(page, "CB_AuxModOutput",
                            {"none (only one, \"normal\" output)", "on/off keyed BPSK data signal",
                             "quadrature output for I/Q modulator", "unmodulated coherent carrier, constant envelope"});
    f->addRow("Auxiliary output", CB_AuxModOutput);
    Chk_MinimizeGaps = Check(page, "Chk_MinimizeGaps", "minimize gaps in DFCW (dual-frequency slow morse code)");
    f->addRow(Chk_MinimizeGaps);
    CB_SerialStartbit = Combo(page, "CB_SerialStartbit", {"none", "LOW  (line high in idle mode)",
                                                          "HIGH (line low in idle mode)", ""});
    // Entry 0 means unknown and entry n means n bits, which the code set handler on the Basic page
    // relies on.
    CB_SerialDatabits = Combo(page, "CB_SerialDatabits", {"unknown (detect!)", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    CB_SerialParity = Combo(page, "CB_SerialParity", {"none", "even", "odd"});
    CB_SerialStopbit = Combo(page, "CB_SerialStopbit", {"none", "1", "1.5", "2"});
    CB_SerialDataMsbFirst = Combo(page, "CB_SerialDataMsbFirst", {"LSB first", "MSB first"});
    f->addRow("Start bit", CB_SerialStartbit);
    f->addRow("Data bits", CB_SerialDatabits);
    f->addRow("Parity", CB_SerialParity);
    f->addRow("Stop bits", CB_SerialStopbit);
    f->addRow("Bit order", CB_SerialDataMsbFirst);
    CB_RxCharDisplay = Combo(page, "CB_RxCharDisplay",
                             {"Normal (plain text)", "Hexadecimal", "Binary (ones and zeroes)", "Translated (type 1)",
                              "Translated (type 2)", "Debugging (type 1)", "Debugging (type 2)"});
    f->addRow("RX character display", CB_RxCharDisplay);
    Ed_NewLineAfterPause = Edit(page, "Ed_NewLineAfterPause");
    f->addRow("auto new line after [ms]", Ed_NewLineAfterPause);
    auto* flags = new QHBoxLayout;
    Chk_SlashZero = Check(page, "Chk_SlashZero", "slash zero");
    Chk_WordWrap = Check(page, "Chk_WordWrap", "word wrap");
    flags->addWidget(Chk_SlashZero);
    flags->addWidget(Chk_WordWrap);
    f->addRow(flags);
    page->setProperty("helpContext", kHelpAdvanced);
    PageControl->addTab(page, "Advanced");
}

void TTerminalDialog::BuildMskPage()
{
    auto* page = new QWidget;
    auto* f = new QFormLayout(page);
    CB_MSKDetAlgo = Combo(page, "CB_MSKDetAlgo", {"(0) simple non-coherent demodulator", "(1) straightforward phase detector",
                                                  "(2) Massey-Hodgart", "(3) de Buda"});
    CB_BitSynchronizer = Combo(page, "CB_BitSynchronizer", {"(0) default", "(1) Costas loop"});
    f->addRow("MSK demodulator", CB_MSKDetAlgo);
    f->addRow("Bit synchronizer", CB_BitSynchronizer);
    PageControl->addTab(page, "MSK");
}

void TTerminalDialog::BuildSwitchingPage()
{
    auto* page = new QWidget;
    auto* f = new QFormLayout(page);
    Chk_HalfDuplex = Check(page, "Chk_HalfDuplex", "Half duplex (input off while transmitting)");
    Chk_AutoSwitchMainAnalyser = Check(page, "Chk_AutoSwitchMainAnalyser", "Main analyser watches the modulator during TX");
    Chk_AutoSwitch2Rx = Check(page, "Chk_AutoSwitch2Rx", "Switch to RX when the TX buffer is empty");
    Chk_AutoSwitch2Tx = Check(page, "Chk_AutoSwitch2Tx", "Switch to TX when something is typed");
    for (QCheckBox* c : {Chk_HalfDuplex, Chk_AutoSwitchMainAnalyser, Chk_AutoSwitch2Rx, Chk_AutoSwitch2Tx}) f->addRow(c);
    Ed_TxDelay_ms = Edit(page, "Ed_TxDelay_ms");
    Ed_TxIdleTone_Hz = Edit(page, "Ed_TxIdleTone_Hz");
    Ed_PilotTone_Hz = Edit(page, "Ed_PilotTone_Hz");
    f->addRow("TX delay [ms]", Ed_TxDelay_ms);
    f->addRow("Idle tone during TX delay [Hz]", Ed_TxIdleTone_Hz);
    f->addRow("Pilot tone frequency ( added to the modulation *during* TX, 0 = off )", Ed_PilotTone_Hz);
    Chk_NoPreamble = Check(page, "Chk_NoPreamble", "don't send preamble");
    Chk_NoPostamble = Check(page, "Chk_NoPostamble", "don't send postamble");
    f->addRow(Chk_NoPreamble);
    f->addRow(Chk_NoPostamble);
    Btn_CfgTxCtrl = new QPushButton("Configure RX/TX hardware  ...", page);
    Btn_CfgTxCtrl->setObjectName("Btn_CfgTxCtrl");
    connect(Btn_CfgTxCtrl, &QPushButton::clicked, this, &TTerminalDialog::Btn_CfgTxCtrlClick);
    f->addRow(Btn_CfgTxCtrl);
    PageControl->addTab(page, "Rx/Tx Switching");
}

void TTerminalDialog::BuildScopePage()
{
    auto* page = new QWidget;
    auto* f = new QFormLayout(page);
    // The index is the stored ScopeMode; ApplyPreset also picks index 2, the amplitude over time,
    // by number.
    Combo_TuneScopeMode = Combo(page, "Combo_TuneScopeMode", {"off", "X/Y (for mark/space)", "u(t) (amplitude over time)",
                                                              "Bit phase vectors", "absolute phase vectors"});
    f->addRow("Display", Combo_TuneScopeMode);
    Ed_ScopeUpdateInterval = Edit(page, "Ed_ScopeUpdateInterval");
    f->addRow("Update Interval [ms]", Ed_ScopeUpdateInterval);
    Chk_ScopeSlowFade = Check(page, "Chk_ScopeSlowFade", "Slowly fading image");
    f->addRow(Chk_ScopeSlowFade);
    Combo_TuneScopeTrigger = Combo(page, "Combo_TuneScopeTrigger",
                                   {"none (untriggered)", "positive edge", "negative edge", "bit sync / startbit"});
    f->addRow("Trigger", Combo_TuneScopeTrigger);
    RBtn_ScopeOneSymbolPerDiv = new QRadioButton("one symbol time  per division", page);
    RBtn_ScopeOneSymbolPerDiv->setObjectName("RBtn_ScopeOneSymbolPerDiv");
    RBtn_OtherHorzDivision = new QRadioButton("Other:", page);
    RBtn_OtherHorzDivision->setObjectName("RBtn_OtherHorzDivision");
    Ed_ScopeHorzSecPerDiv = Edit(page, "Ed_ScopeHorzSecPerDiv");
    f->addRow(RBtn_ScopeOneSymbolPerDiv);
    auto* other = new QHBoxLayout;
    other->addWidget(RBtn_OtherHorzDivision);
    other->addWidget(Ed_ScopeHorzSecPerDiv, 1);
    other->addWidget(new QLabel("SEC / DIV", page));
    f->addRow(other);
    Chk_ShowHorzGrid = Check(page, "Chk_ShowHorzGrid", "show grid");
    f->addRow(Chk_ShowHorzGrid);
    Ed_PixelPerHDiv = Edit(page, "Ed_PixelPerHDiv");
    f->addRow("one horizontal division = (pixel)", Ed_PixelPerHDiv);
    // Both buttons share one parent, so Qt makes them exclude each other. A change toggles both
    // and runs the update twice, with the second run settling the final state.
    for (QRadioButton* r : {RBtn_ScopeOneSymbolPerDiv, RBtn_OtherHorzDivision}) {
        connect(r, &QRadioButton::toggled, this, [this] {
            if (update_ == 0) UpdateScopeHorzControls();
        });
    }
    PageControl->addTab(page, "Tuning Scope");
}

void TTerminalDialog::BuildDecoderPage()
{
    auto* page = new QWidget;
    auto* f = new QFormLayout(page);
    Ed_RejectMessages = Edit(page, "Ed_RejectMessages");
    // 79 characters and a terminator fit the 80-byte buffer through which SettingsToControls shows
    // the text.
    Ed_RejectMessages->setMaxLength(79);
    f->addRow("Suppress message types (decimal) :", Ed_RejectMessages);
    CB_DecoderPrintTime = Combo(page, "CB_DecoderPrintTime", {"none (no date+time)", "hh:mm (hours:minutes)", "hh:mm:ss",
                                                              "(YYYY-MM-DD hh:mm", "(YYYY-MM-DD hh:mm:ss", ""});
    f->addRow("Print time", CB_DecoderPrintTime);
    PageControl->addTab(page, "Decoder Specific");
}

// Walks the preset table in order and opens a new submenu whenever the submenu name changes.
// Presets of one submenu must therefore stand next to each other in the table; the same name
// further down would start a second menu.
void TTerminalDialog::BuildPresetMenu()
{
    Menu_StdModes = new QMenu(this);
    std::string current;
    QMenu* sub = nullptr;
    auto addSubmenu = [&](const char* name) {
        sub = Menu_StdModes->addMenu(QString::fromUtf8(name).replace("&&", "&&"));
        current = name;
    };
    for (const T_DigiPreset& p : DIGIMODE_Presets()) {
        // A preset without a submenu name becomes an item of the top menu. Forgetting the current
        // submenu here makes the next named preset start a fresh one.
        if (p.Submenu[0] == '\0') {
            // The DGPS menu comes before the DTMF item; the RTTY entry sits after the PSK menu.
            current.clear();
            sub = nullptr;
            QAction* a = Menu_StdModes->addAction(QString::fromUtf8(p.Caption));
            // The handler keeps a reference to the table entry, not a copy, so the table has to
            // outlive the menu.
            connect(a, &QAction::triggered, this, [this, &p] { ApplyPreset(p); });
            continue;
        }
        if (current != p.Submenu) addSubmenu(p.Submenu);
        const std::string caption = p.Caption;
        // The separators hang on how the captions begin; rfind with position 0 is a "starts with"
        // test. Changing one of these captions loses its separator.
        if ((caption.rfind("DFCW 3 ", 0) == 0 || caption.rfind("CASTLE 3 ", 0) == 0 || caption.rfind("MSK 31", 0) == 0)) {
            sub->addSeparator();
        }
        QAction* a = sub->addAction(QString::fromUtf8(p.Caption));
        connect(a, &QAction::triggered, this, [this, &p] { ApplyPreset(p); });
    }
}

void TTerminalDialog::PopUpPresetMenu()
{
    StatusBar1->setText("Select a 'standard' communication mode");
    // popup returns at once, and the choice arrives later through the action's signal. When
    // showEvent opens the menu, update_ is thus back at 0 before a preset is applied.
    Menu_StdModes->popup(QCursor::pos());
}

// The controls are loaded afresh on each showing, so edits that were cancelled last time do not
// come back. update_ is set outright instead of raised, which gives every showing a defined start.
void TTerminalDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    update_ = 1;
    SettingsToControls();
    StatusBar1->clear();
    // Maps firstPage_ to a tab index: 1 and 2 both open Basic, 3 opens Advanced, and 4, 5 and 6
    // open the tabs 3, 4 and 5. Value 1 also pops up the preset menu; a value outside 1 to 6 keeps
    // the tab last used.
    const int pages[] = {-1, 0, 0, 1, 3, 4, 5};
    if (firstPage_ >= 1 && firstPage_ <= 6) PageControl->setCurrentIndex(pages[firstPage_]);
    if (firstPage_ == 1) PopUpPresetMenu();
    update_ = 0;
}

double TTerminalDialog::Number(QLineEdit* edit, double current) const
{
    // The byte array is kept in a variable because the evaluator gets a pointer into it, which has
    // to stay valid during the call.
    const QByteArray text = edit->text().toLatin1();
    return CLI_EvalEditText(text.constData(), current);
}

void TTerminalDialog::SettingsToControls()
{
    C_Raise raise(update_);
    {
        // The lock covers the copy alone. Filling the widgets from s_ afterwards takes much longer
        // and must not hold up whoever else needs the channel.
        std::lock_guard lock(DigiModeVars[channel_].Lock);
        s_ = DigiModeSettings[channel_];
    }
    const t_DigM_Settings& s = s_;
    Combo_OpMode->setCurrentIndex(s.OperMode);
    Combo_ModType->setCurrentIndex(s.Modulation);
    ShowIndex(Combo_CodeSet, s.CodesetNr);
    if (s.BitEncoding < Cb_Encoding->count()) Cb_Encoding->setCurrentIndex(s.BitEncoding);
    Combo_PulseShapeType->setCurrentIndex(s.pulse_shaping);
    Ed_Fcenter_RX->setText(Num(s.fc_rx, "###0.0#########"));
    Ed_Fcenter_TX->setText(Num(s.fc_tx, "###0.0#########"));
    Ed_ShiftFreq->setText(Num(s.f_shift, "###0.0#########"));
    Ed_SymbolRate->setText(Num(s.symbol_rate, "##0.###########"));
    Ed_SymShapingTime->setText(Num(s.shape_percent, "##0.0"));
    Ed_ModOutputLevel->setText(Num(s.output_level, "##0.0"));
    Ed_FreqUpDownStep->setText(Num(s.fc_stepwidth, "##0.0##"));
    Ed_DetSquelchLevel->setText(QString::number(s.squelch_thrsh));
    // A multiplier outside 1 to 99 is shown as 1, and the next OK or Apply stores that 1.
    UD_TxFreqMult->setValue(s.tx_freq_multiplier >= 1 && s.tx_freq_multiplier <= 99 ? s.tx_freq_multiplier : 1);
    Chk_IQ_Input->setChecked(s.ComplexInput != 0);
    Chk_UseDigiDLL->setChecked(s.ModeDllUseIt != 0);
    Ed_DLL_Name->setText(QString::fromLocal8Bit(s.ModeDllName));
    Chk_UseAFC->setChecked(s.use_afc != 0);
    Chk_NarrowAFC->setChecked(s.narrow_afc != 0);
    Ed_AfcTuneRange->setText(Num(s.afc_tune_range, "##0.0"));
    Chk_RevKeying->setChecked(s.rev_keying != 0);
    Ed_DisableFilters->setText(QString::number(s.DisableFilters));
    ShowIndex(CB_AuxModOutput, s.special_options);
    Chk_MinimizeGaps->setChecked((s.SpecialFlags & 1) != 0);
    CB_SerialStartbit->setCurrentIndex(s.AsyncStartBit);
    CB_SerialDatabits->setCurrentIndex(s.AsyncDataBits);
    CB_SerialParity->setCurrentIndex(s.AsyncParityBit);
    CB_SerialStopbit->setCurrentIndex(s.AsyncStopBit);
    // C++ keeps the sign in a remainder, so the sum is folded twice: -1 gives -1, then 1, then
    // index 1. The display mode below is folded the same way into 0 to 6, where 8 becomes 1 and -1
    // becomes 6.
    CB_SerialDataMsbFirst->setCurrentIndex(((s.AsyncMsbFirst % 2) + 2) % 2);
    CB_RxCharDisplay->setCurrentIndex(((s.ChrDisplayMode % 7) + 7) % 7);
    Ed_NewLineAfterPause->setText(QString::number(s.LinefeedAfterPause));
    Chk_SlashZero->setChecked(s.UseSlashZero != 0);
    // Word wrap belongs to the terminal window's entry in UConfig, not to the modem settings,
    // though it is kept per channel too.
    Chk_WordWrap->setChecked(UConfig.TerminalForm[channel_].AutoLineBreak != 0);
    // A number the list does not have leaves the selection as it was, instead of clearing it as
    // ShowIndex would.
    if (s.UseDecoderNr >= 0 && s.UseDecoderNr < CB_MSKDetAlgo->count()) CB_MSKDetAlgo->setCurrentIndex(s.UseDecoderNr);
    if (s.BitSyncAlgo >= 0 && s.BitSyncAlgo < CB_BitSynchronizer->count()) CB_BitSynchronizer->setCurrentIndex(s.BitSyncAlgo);
    Chk_HalfDuplex->setChecked(s.HalfDuplex != 0);
    Chk_AutoSwitchMainAnalyser->setChecked(s.FlipMainAnalyser != 0);
    Chk_AutoSwitch2Rx->setChecked(s.AutoSwitch2Rx != 0);
    Chk_AutoSwitch2Tx->setChecked(s.AutoSwitch2Tx != 0);
    Ed_TxDelay_ms->setText(QString::number(s.TxDelay_ms));
    Ed_TxIdleTone_Hz->setText(QString::number(s.TxIdleTone_Hz));
    // The pilot tone, like the preamble flags below, is one value for the whole program. Changing
    // it here changes it for the other channels as well.
    Ed_PilotTone_Hz->setText(QString::number(MConfig.PTTPilotFreq));
    // The flags are stored in the negative sense: a set bit suppresses, with 1 for the preamble
    // and 2 for the postamble.
    Chk_NoPreamble->setChecked((UConfig.DigimodePreambleFlags & 1) != 0);
    Chk_NoPostamble->setChecked((UConfig.DigimodePreambleFlags & 2) != 0);
    Combo_TuneScopeMode->setCurrentIndex(s.ScopeMode);
    Ed_ScopeUpdateInterval->setText(QString::number(s.ScopeUpdateTime));
    Chk_ScopeSlowFade->setChecked((s.ScopeHorzOpt & DIGIM_SCOPE_HORZ_SLOW_FADE) != 0);
    Combo_TuneScopeTrigger->setCurrentIndex(s.ScopeTrigger);
    RBtn_ScopeOneSymbolPerDiv->setChecked((s.ScopeHorzOpt & DIGIM_SCOPE_HORZ_SYMBOL_PER_DIV) != 0);
    RBtn_OtherHorzDivision->setChecked((s.ScopeHorzOpt & DIGIM_SCOPE_HORZ_SYMBOL_PER_DIV) == 0);
    Chk_ShowHorzGrid->setChecked((s.ScopeHorzOpt & DIGIM_SCOPE_HORZ_GRID) != 0);
    char reject[80];
    // At most 79 bytes are taken and a terminator is added, so the text ends even if the stored
    // field has none.
    std::memcpy(reject, s.RejectedMessages, sizeof reject - 1);
    reject[sizeof reject - 1] = '\0';
    Ed_RejectMessages->setText(QString::fromLatin1(reject));
    ShowIndex(CB_DecoderPrintTime, s.PrintDateOrTime);
    // These two come last because they read controls filled above: the radio buttons and symbol
    // rate, then the mode, modulation and code set lists.
    UpdateScopeHorzControls();
    UpdateModeDependentControls();
}

// Stores the controls' contents and returns 1, or 0 when the bit encoding had to be guessed. The
// settings are stored in both cases; the 0 tells Btn_OKClick to stay open and show the guess.
int TTerminalDialog::ControlsToSettings()
{
    {
        std::lock_guard lock(DigiModeVars[channel_].Lock);
        // Starting from a fresh copy of the record keeps the current values of fields that have no
        // control in this dialog.
        s_ = DigiModeSettings[channel_];
    }
    t_DigM_Settings& s = s_;
    int result = 1;
    s.OperMode = Combo_OpMode->currentIndex();
    s.Modulation = Combo_ModType->currentIndex();
    s.CodesetNr = Combo_CodeSet->currentIndex();
    s.BitEncoding = Cb_Encoding->currentIndex();
    if (s.BitEncoding == 0) {
        s.BitEncoding = DIGIMODE_GuessBitEncoding(s.CodesetNr, s.Modulation);
        result = 0;
    }
    s.pulse_shaping = Combo_PulseShapeType->currentIndex();
    s.fc_rx = Number(Ed_Fcenter_RX, s.fc_rx);
    s.fc_tx = Number(Ed_Fcenter_TX, s.fc_tx);
    s.tx_freq_multiplier = UD_TxFreqMult->value();
    s.fc_stepwidth = Number(Ed_FreqUpDownStep, s.fc_stepwidth);
    s.f_shift = Number(Ed_ShiftFreq, s.f_shift);
    s.symbol_rate = Number(Ed_SymbolRate, s.symbol_rate);
    s.shape_percent = Number(Ed_SymShapingTime, s.shape_percent);
    s.output_level = Number(Ed_ModOutputLevel, s.output_level);
    // An unreadable squelch level keeps the stored value. The other integer fields fall back to
    // fixed numbers instead: 500 for the scope's update interval, 10 for the pixels per division
    // and 0 for the rest.
    s.squelch_thrsh = ReadInt(Ed_DetSquelchLevel, s.squelch_thrsh);
    s.use_afc = Chk_UseAFC->isChecked() ? 1 : 0;
    s.narrow_afc = Chk_NarrowAFC->isChecked() ? 1 : 0;
    s.afc_tune_range = Number(Ed_AfcTuneRange, s.afc_tune_range);
    s.ScopeMode = Combo_TuneScopeMode->currentIndex();
    s.ScopeTrigger = Combo_TuneScopeTrigger->currentIndex();
    s.ScopeUpdateTime = ReadInt(Ed_ScopeUpdateInterval, 500);
    SetBit(s.ScopeHorzOpt, DIGIM_SCOPE_HORZ_SYMBOL_PER_DIV, RBtn_ScopeOneSymbolPerDiv->isChecked());
    SetBit(s.ScopeHorzOpt, DIGIM_SCOPE_HORZ_GRID, Chk_ShowHorzGrid->isChecked());
    SetBit(s.ScopeHorzOpt, DIGIM_SCOPE_HORZ_SLOW_FADE, Chk_ScopeSlowFade->isChecked());
    // The field is disabled while it displays a time derived from the symbol rate. Reading it then
    // would replace the user's own stored value, which has to be there again when "Other" is
    // chosen.
    if (Ed_ScopeHorzSecPerDiv->isEnabled()) {
        // An unreadable time falls back to one symbol length, 0.02 s at 50 symbols per second, or
        // to the stored time when there is no positive rate.
        const double fallback = s.symbol_rate > 0 ? 1.0 / s.symbol_rate : s.ScopeHorzSecPerDiv;
        s.ScopeHorzSecPerDiv = CFG_StrToFloatDef(Ed_ScopeHorzSecPerDiv->text().toLatin1().constData(), fallback);
    }
    s.ScopeHorzPixelPerDiv = ReadInt(Ed_PixelPerHDiv, 10);
    // snprintf cuts a name that is too long to the size of the field and still terminates it.
    std::snprintf(s.ModeDllName, sizeof s.ModeDllName, "%s", Ed_DLL_Name->text().toLocal8Bit().constData());
    s.ModeDllUseIt = Chk_UseDigiDLL->isChecked() ? 1 : 0;
    s.ComplexInput = Chk_IQ_Input->isChecked() ? 1 : 0;
    s.HalfDuplex = Chk_HalfDuplex->isChecked() ? 1 : 0;
    s.FlipMainAnalyser = Chk_AutoSwitchMainAnalyser->isChecked() ? 1 : 0;
    s.AutoSwitch2Rx = Chk_AutoSwitch2Rx->isChecked() ? 1 : 0;
    s.AutoSwitch2Tx = Chk_AutoSwitch2Tx->isChecked() ? 1 : 0;
    s.TxDelay_ms = ReadInt(Ed_TxDelay_ms, 0);
    s.TxIdleTone_Hz = ReadInt(Ed_TxIdleTone_Hz, 0);
    MConfig.PTTPilotFreq = ReadInt(Ed_PilotTone_Hz, 0);
    s.rev_keying = Chk_RevKeying->isChecked() ? 1 : 0;
    SetBit(s.SpecialFlags, 1, Chk_MinimizeGaps->isChecked());
    SetBit(UConfig.DigimodePreambleFlags, 1, Chk_NoPreamble->isChecked());
    SetBit(UConfig.DigimodePreambleFlags, 2, Chk_NoPostamble->isChecked());
    // Index -1 means that the stored value is not in the list. It is then left alone, not
    // overwritten with -1.
    if (CB_AuxModOutput->currentIndex() >= 0) s.special_options = CB_AuxModOutput->currentIndex();
    s.DisableFilters = ReadInt(Ed_DisableFilters, 0);
    if (CB_BitSynchronizer->currentIndex() >= 0) s.BitSyncAlgo = CB_BitSynchronizer->currentIndex();
    s.AsyncStartBit = CB_SerialStartbit->currentIndex();
    s.AsyncDataBits = CB_SerialDatabits->currentIndex();
    s.AsyncParityBit = CB_SerialParity->currentIndex();
    s.AsyncStopBit = CB_SerialStopbit->currentIndex();
    s.AsyncMsbFirst = CB_SerialDataMsbFirst->currentIndex();
    s.ChrDisplayMode = CB_RxCharDisplay->currentIndex();
    s.LinefeedAfterPause = ReadInt(Ed_NewLineAfterPause, 0);
    s.UseSlashZero = Chk_SlashZero->isChecked() ? 1 : 0;
    UConfig.TerminalForm[channel_].AutoLineBreak = Chk_WordWrap->isChecked() ? 1 : 0;
    s.PrintDateOrTime = CB_DecoderPrintTime->currentIndex();
    std::snprintf(s.RejectedMessages, sizeof s.RejectedMessages, "%s", Ed_RejectMessages->text().toLatin1().constData());
    // The decoder list names MSK demodulators, so its index is stored for MSK alone and another
    // modulation keeps its own UseDecoderNr.
    if (s.Modulation == DIGIM_MOD_MSK && CB_MSKDetAlgo->currentIndex() >= 0) s.UseDecoderNr = CB_MSKDetAlgo->currentIndex();
    {
        // The sound thread's modems read this record: replace it under the channel's lock.
        std::lock_guard lock(DigiModeVars[channel_].Lock);
        DigiModeSettings[channel_] = s;
    }
    // The question comes after the lock has been released. The message box waits for the user, and
    // holding the lock that long would stall the sound thread.
    if (s.special_options != 0 && UConfig.ADC_Channels < 2 && AskYesNoCancel) {
        const int answer = AskYesNoCancel("Digimode Terminal Setup",
                                          "The soundcard must be set to 'STEREO' mode\r\n for the auxiliary output signal"
                                          " .\r\nSwitch to STEREO MODE now ?");
        // No and Cancel have the same effect: the auxiliary output stays selected, as it is stored
        // already, and the number of input channels is not touched.
        if (answer == QMessageBox::Yes) {
            UConfig.ADC_Channels = 2;
            ConfigChangeFlags = 0xFFFF;
        }
    }
    return result;
}

// Shows either a derived or a freely chosen time per division. With one symbol per division the
// field is locked and filled from the symbol rate; otherwise it is opened and shows the stored
// time.
void TTerminalDialog::UpdateScopeHorzControls()
{
    C_Raise raise(update_);
    Ed_PixelPerHDiv->setText(QString::number(s_.ScopeHorzPixelPerDiv));
    if (RBtn_ScopeOneSymbolPerDiv->isChecked()) {
        Ed_ScopeHorzSecPerDiv->setEnabled(false);
        Grey(Ed_ScopeHorzSecPerDiv, true);
        // Uses the rate as typed, not yet stored, so 50 shows 0.02. A rate of zero or less leaves
        // the old text and avoids the division.
        const double rate = CFG_StrToFloatDef(Ed_SymbolRate->text().toLatin1().constData(), s_.symbol_rate);
        if (rate > 0) Ed_ScopeHorzSecPerDiv->setText(Num(1.0 / rate, "#0.0###"));
    } else {
        Ed_ScopeHorzSecPerDiv->setEnabled(true);
        Grey(Ed_ScopeHorzSecPerDiv, false);
        Ed_ScopeHorzSecPerDiv->setText(Num(s_.ScopeHorzSecPerDiv, "#0.0###"));
    }
}

// Marks controls according to mode, modulation and code set. Greying here is a hint for the user;
// the values stay editable and ControlsToSettings still reads them.
void TTerminalDialog::UpdateModeDependentControls()
{
    C_Raise raise(update_);
    // Index 14 is the "Chirped MT" entry of the modulation list. The rate then counts chirps, and
    // both conditions must hold for the label to change.
    const bool chirped = Combo_OpMode->currentIndex() == DIGIM_OPMODE_HELL && Combo_ModType->currentIndex() == 14;
    Grey(Ed_ShiftFreq, chirped);
    Lab_SymPerSec->setText(chirped ? "chirps/sec" : "sym/sec");
    Grey(Cb_Encoding, Combo_CodeSet->currentIndex() == DIGIM_CODESET_VARICODE);
}

void TTerminalDialog::Btn_OKClick()
{
    if (update_ != 0) return;
    // A result of 0 means that the encoding was guessed. Reloading puts the guess on display, and
    // unless that guess is 0 again, the next OK closes the dialog.
    if (ControlsToSettings() == 1) {
        accept();
    } else {
        SettingsToControls();
    }
}

void TTerminalDialog::Btn_ApplyClick()
{
    ControlsToSettings();
    // Loading back shows what was really stored, such as the result of an expression, a fallback
    // for an unreadable number or the guessed encoding.
    SettingsToControls();
}

// Tries a driver library out and closes it again; what remains is its path in the edit field and
// the ticked box. The settings take these over on OK or Apply. If a step fails, the earlier name
// and box stay as they were.
void TTerminalDialog::LoadDigiDLL(const QString& fileName)
{
    StatusBar0->setText("Load DLL");
    if (fileName.isEmpty()) {
        StatusBar0->clear();
        StatusBar1->clear();
        return;
    }
    QString path = fileName;
    // RTLD_NOW resolves the functions the library needs right here, so a missing one shows up as a
    // failed load and not in the middle of operation. RTLD_LOCAL keeps its symbols from serving
    // other libraries.
    void* library = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && path.endsWith(".dll", Qt::CaseInsensitive)) {
        // Settings written on Windows name the plug-in's ".dll"; its Linux build is the ".so".
        path = path.left(path.size() - 4) + ".so";
        // A name like "modem.dll" is tried a second time as "modem.so". path keeps the new ending,
        // so the edit field later receives the file that did load.
        library = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    }
    if (library == nullptr) {
        StatusBar0->setText("Error:");
        StatusBar1->setText("Couldn't load selected DLL.");
        return;
    }
    using T_GetParamString = const char* (*)(int);
    auto getParamString = reinterpret_cast<T_GetParamString>(dlsym(library, "DIGM_GetParamString"));
    if (getParamString == nullptr) {
        StatusBar0->setText("Error:");
        StatusBar1->setText("Couldn't find \"GetParamString\" in the DLL.");
        // From here on the library is open, so each way out has to close it.
        dlclose(library);
        return;
    }
    const char* info = getParamString(0);
    StatusBar0->setText("DLL ok:");
    // The text may lie inside the library, so it is turned into a QString, which copies it, before
    // dlclose can unmap it. A null pointer shows as an empty line.
    StatusBar1->setText(QString::fromLocal8Bit(info != nullptr ? info : ""));
    dlclose(library);
    // The absolute path keeps the name valid when the program is started from another directory.
    Ed_DLL_Name->setText(QFileInfo(path).absoluteFilePath());
    Chk_UseDigiDLL->setChecked(true);
}

// Puts a predefined mode into the controls; the channel's record changes on OK or Apply. The two
// steps at the end are different: they can change the main window's configuration immediately, and
// Cancel does not undo that.
void TTerminalDialog::ApplyPreset(const T_DigiPreset& p)
{
    {
        C_Raise raise(update_);
        Combo_OpMode->setCurrentIndex(p.OperMode);
        Combo_ModType->setCurrentIndex(p.Modulation);
        Combo_CodeSet->setCurrentIndex(p.CodesetNr);
        Cb_Encoding->setCurrentIndex(p.BitEncoding);
        Combo_PulseShapeType->setCurrentIndex(p.PulseShaping);
        // An empty text in the preset means "leave as it is". For the check boxes and lists below
        // a negative number says the same, and for the multiplier a value of 0 or less.
        auto put = [](QLineEdit* e, const std::string& text) {
            if (!text.empty()) e->setText(QString::fromStdString(text));
        };
        put(Ed_SymbolRate, p.SymbolRate);
        put(Ed_ShiftFreq, p.Shift);
        put(Ed_SymShapingTime, p.ShapePercent);
        put(Ed_ModOutputLevel, p.OutputLevel);
        put(Ed_DetSquelchLevel, p.Squelch);
        put(Ed_Fcenter_TX, p.TxCentre);
        // A preset names the transmit centre alone; the receive centre follows it, so that both
        // sides start on the same frequency.
        if (!p.TxCentre.empty()) Ed_Fcenter_RX->setText(Ed_Fcenter_TX->text());
        auto check = [](QCheckBox* c, int v) {
            if (v >= 0) c->setChecked(v != 0);
        };
        check(Chk_UseAFC, p.Afc);
        check(Chk_NarrowAFC, p.NarrowAfc);
        check(Chk_AutoSwitch2Tx, p.AutoSwitch2Tx);
        check(Chk_AutoSwitch2Rx, p.AutoSwitch2Rx);
        check(Chk_AutoSwitchMainAnalyser, p.FlipMainAnalyser);
        check(Chk_UseDigiDLL, p.UseDll);
        if (p.TxMultiplier > 0) UD_TxFreqMult->setValue(p.TxMultiplier);
        auto pick = [](QComboBox* c, int index) {
            if (index >= 0) c->setCurrentIndex(index);
        };
        // The serial format has to be set explicitly. With update_ raised, the handler that
        // normally derives the data bits from the code set does nothing.
        pick(CB_SerialStartbit, p.AsyncStartBit);
        pick(CB_SerialDatabits, p.AsyncDataBits);
        pick(CB_SerialParity, p.AsyncParity);
        pick(CB_SerialStopbit, p.AsyncStopBit);
        if (p.MskScope) {
            RBtn_ScopeOneSymbolPerDiv->setChecked(true);
            // Index 2 shows the amplitude over time, and trigger index 0 lets it run untriggered.
            Combo_TuneScopeMode->setCurrentIndex(2);
            Combo_TuneScopeTrigger->setCurrentIndex(0);
            Chk_ShowHorzGrid->setChecked(true);
        }
        // The list handlers were muted during the changes above, so the dependent controls are
        // brought up to date once here.
        UpdateModeDependentControls();
        if (!p.Status.empty()) StatusBar1->setText(QString::fromStdString(p.Status));
    }
    // This runs after the fields are filled, because AdaptMainWindowForSlowMode reads the preset's
    // transmit centre from Ed_Fcenter_TX.
    if (p.SlowModeT > 0) AdaptMainWindowForSlowMode(p.SlowModeT);
    if (p.SwitchMainWindow) {
        // The frequency comes from the edit field, as the preset is not stored yet; the stored
        // centre serves when the text is no number.
        const double f = CFG_StrToFloatDef(Ed_Fcenter_TX->text().toLatin1().constData(), DigiModeSettings[channel_].fc_tx);
        CFG_ApplyQuickSettings(2, f, 0);
        UConfig.Display[0].AmplitudeBar = 1;
        ConfigChangeFlags = 0xFFFF;
    }
}

// Checks whether the main window's spectrum settings suit a slow mode with the time T, and offers
// to change them if not. Returns 0 when there is no fitting preset and 1 otherwise, even if the
// user declines, so the result does not tell whether anything was changed.
int TTerminalDialog::AdaptMainWindowForSlowMode(int T)
{
    const int fs = static_cast<int>(SOUND_GetNodeSampleRate(1));
    const double w = CFG_GetFftBinWidth(fs, UConfig.Analyser[0].Channel, 0);
    const double f = CFG_StrToFloatDef(Ed_Fcenter_TX->text().toLatin1().constData(), DigiModeSettings[channel_].fc_tx);
    const T_DisplayConfig& d = UConfig.Display[0];
    // The verdict rests on the present sample rate, FFT bin width, spectrum orientation and scroll
    // interval. The same result also carries the quick setting to apply after a yes.
    const T_SlowModeFit fit = DIGIMODE_SlowModeFit(T, fs, d.SpectrumOrient, w, d.WaterScrollInterval);
    if (fit.Preset == 0) return 0;
    // Without a way to ask, the main window is left alone, just as when its settings suit already.
    if (fit.Suited || !AskYesNoCancel) return 1;
    const int answer = AskYesNoCancel("Digimode Terminal Setup",
                                      "The settings of Telvoro's main window\r\nare not really suited for the digimode\r\n"
                                      "which you have just selected.\r\n\nChange the settings of the main window too ?");
    if (answer == QMessageBox::Yes) {
        CFG_ApplyQuickSettings(static_cast<uint32_t>(fit.Preset), f, fit.SecondParameter);
        UConfig.Display[0].AmplitudeBar = 1;
        ConfigChangeFlags = 0xFFFF;
    }
    return 1;
}
