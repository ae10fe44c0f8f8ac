// The Perseus receiver's control panel.
#include "devices/ui/perseus_panel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>
#include <filesystem>

#include "app/ui/child_windows.h"
#include "config/config_store.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/ui/config_bindings.h"
#include "config/user_config.h"
#include "devices/perseus_control.h"
#include "devices/receiver_compensation.h"
#include "display/display_layout.h"
#include "display/reference_file.h"
#include "util/input_dialog.h"

namespace {

// Typed as the base class because the shared RXPANEL functions take a reference to such a pointer,
// both to store the new panel and to delete it. It becomes null by itself when the panel is
// deleted.
QPointer<TReceiverPanel> g_form;

constexpr double kMaxVfoHz = 40e6;
constexpr double kNominalClockHz = 80e6;

// The sample-rate combo lists the three divided-clock rates first.
constexpr int32_t kRateIndexOfItem[PERSEUS_NUM_RATE_INDICES] = {5, 6, 7, 0, 1, 2, 3, 4};

// The reverse of the table above: rate index 5 gives item 0, rate index 0 gives item 3. An index
// that is not in the table gives -1, which a combo box shows as no selection.
int ItemOfRateIndex(int32_t index)
{
    for (int item = 0; item < PERSEUS_NUM_RATE_INDICES; ++item) {
        if (kRateIndexOfItem[item] == index) return item;
    }
    return -1;
}

void CopyText(char* destination, size_t size, const QString& text)
{
    std::snprintf(destination, size, "%s", text.toUtf8().constData());
}

// A plain function, so that the table below can hold its address. Without a receiver nothing
// happens here; storing the clock is the shared panel's part.
void SetAdClock(double hertz)
{
    if (PerseusDev != nullptr) PerseusDev->SetADClockFrequency(hertz);
}

// What the shared panel needs to know about this receiver. The entries are positional and must
// keep the order of the structure's fields. Several are addresses of settings, so the base class
// reads and writes MConfig and UConfig directly through them. The frequency limit appears twice,
// in MHz (40e6 / 1e6 = 40) and in Hz.
const T_ReceiverPanelKind kPerseus = {
    kMaxVfoHz / 1e6,
    kMaxVfoHz,
    kNominalClockHz,
    &MConfig.PerseusAdcClockFrequency,
    &UConfig.PerseusRefFrequency,
    "#######0.0##",
    "Enter reference frequency",
    "Calibrate Perseus ADC clock frequency",
    "Use the new 'calibrated' ADC clock frequency ?",
    "#######0.###",
    UConfig.PerseusFftCompensationFile,
    sizeof UConfig.PerseusFftCompensationFile,
    "Spectrum Reference Files (*.ref)|*.REF|SpectraVue FCF files (*.fcf)|*.FCF",
    PerseusPanel_LoadCompensationFile,
    SetAdClock,
    TPerseusForm::SetVfoFrequency,
};

}  // namespace

TPerseusForm::TPerseusForm(QWidget* parent) : TReceiverPanel(parent, kPerseus)
{
    setObjectName("PerseusForm");
    setWindowTitle("PERSEUS Control Panel");
    // Both pages are complete before MakePages runs, and MakePages creates PM_Cfg; the test-tone
    // entry can therefore be added only after this call.
    MakePages(BuildVfoPage(), "VFO", BuildCfgPage());
    MI_TestTone = PM_Cfg->addAction("Generate test tone (1 kHz above VFO frequ)");
    MI_TestTone->setCheckable(true);
    connect(MI_TestTone, &QAction::triggered, this, [this] { MI_TestToneClick(); });
    // Brings the window flag in line with the stored stay-on-top option while the window is still
    // hidden, so nothing flickers.
    ApplyFormStyle();
}

QWidget* TPerseusForm::BuildVfoPage()
{
    // Made without a parent; the tab widget takes ownership when MakePages adds the page.
    auto* page = new QWidget;
    page->setObjectName("VFO");
    auto* form = new QFormLayout(page);
    form->addRow("VFO / MHz", MakeVfoEdit(page));

    CB_Preselector = new QComboBox(page);
    CB_Preselector->setObjectName("CB_Preselector");
    // The position in this list is the preselector number that is stored and sent to the receiver,
    // so entries must not be reordered: 0 to 9 are the bands, 10 is off and the last one is
    // automatic.
    CB_Preselector->addItems({"[0]  0    ..  1.7 MHz", "[1]  1.7 ..  2.1 MHz", "[2]  2.1 ..  3.0 MHz",
                              "[3]  3.0 ..  4.2 MHz", "[4]  4.2 ..  6.0 MHz", "[5]  6.0 ..  8.4 MHz",
                              "[6]  8.4 ..  12.0 MHz", "[7]  12  ..  17 MHz", "[8]  17  ..  24 MHz",
                              "[9]  24  ..  32 MHz", "[10]  OFF (40 MHz)", "[11]  AUTOMATIC"});
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // UpdateDisplay can set the box without tuning the receiver. The other boxes here rely on the
    // same.
    connect(CB_Preselector, &QComboBox::activated, this, [this] { CB_PreselectorChange(); });
    form->addRow("Preselector", CB_Preselector);
    Lab_PreselInfo = new QLabel(page);
    Lab_PreselInfo->setObjectName("Lab_PreselInfo");
    form->addRow("", Lab_PreselInfo);

    CB_Attenuator = new QComboBox(page);
    CB_Attenuator->setObjectName("CB_Attenuator");
    // The position times -10 is the stored gain in dB, so the steps must stay 10 dB apart and
    // start at 0.
    CB_Attenuator->addItems({"0 dB", "10 dB", "20 dB", "30 dB"});
    connect(CB_Attenuator, &QComboBox::activated, this, [this] { CB_AttenuatorChange(); });
    form->addRow("Attenuator", CB_Attenuator);
    Chk_Preamp = new QCheckBox("preamp", page);
    Chk_Preamp->setObjectName("Chk_Preamp");
    connect(Chk_Preamp, &QCheckBox::clicked, this, [this] { Chk_PreampClick(); });
    form->addRow("", Chk_Preamp);
    form->addRow(MakeInfoBox(page));
    return page;
}

QWidget* TPerseusForm::BuildCfgPage()
{
    auto* page = new QWidget;
    page->setObjectName("cfg");
    auto* form = new QFormLayout(page);
    CB_SampleRate = new QComboBox(page);
    CB_SampleRate->setObjectName("CB_SampleRate");
    // Must stay in step with kRateIndexOfItem: item 0 stands for rate index 5, item 3 for 0 and
    // item 7 for 4.
    CB_SampleRate->addItems({"48.0769 kSamples/sec", "96.1538 kSamples/sec", "192.31 kSamples/sec",
                             "125 kSamples/sec", "250 kSamples/sec", "500 kSamples/sec", "1 MSample/sec (beware!)",
                             "2 MSample/sec (beware!!)"});
    // Unlike the controls on the VFO page, a new rate only marks the Apply button; it is stored in
    // ApplySettings.
    connect(CB_SampleRate, &QComboBox::activated, this, [this] { MustApply(); });
    form->addRow("Sample rate", CB_SampleRate);
    // These helpers create the shared check boxes and the clock field, which ShowDisplayOptions
    // and TakeDisplayOptions use without a null check.
    AddDisplayOptionRows(form, page, "keep this panel on top of main window");
    AddClockRow(form, page);

    Ed_PathToDriver = new QLineEdit(page);
    Ed_PathToDriver->setObjectName("Ed_PathToDriver");
    connect(Ed_PathToDriver, &QLineEdit::textEdited, this, [this] { MustApply(); });
    Btn_SelFPGAPath = new QPushButton("...", page);
    Btn_SelFPGAPath->setObjectName("Btn_SelFPGAPath");
    Btn_SelFPGAPath->setToolTip("select path to Perseus FPGA files (*.sbs) and interface DLL (perseususb.dll)");
    connect(Btn_SelFPGAPath, &QPushButton::clicked, this, [this] { Btn_SelFPGAPathClick(); });
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(Ed_PathToDriver, 1);
    pathRow->addWidget(Btn_SelFPGAPath);
    form->addRow("Driver path", pathRow);

    form->addRow(MakeButtonRow(page, [this] { Btn_ApplyClick(); }));
    return page;
}

// --- Showing the settings ---

std::string TPerseusForm::PreselectorInfoText(int32_t band)
{
    static const char* const kBands[] = {
        "[0]  0 .. 1.7 MHz",  "[1]  1.7 .. 2.1 MHz", "[2]  2.1 .. 3 MHz",  "[3]  3  .. 4.2 MHz",
        "[4]  4.2 .. 6 MHz",  "[5]  6 .. 8.4 MHz",   "[6]  8.4 .. 12 MHz", "[7]  12 .. 17 MHz",
        "[8]  17 .. 24 MHz",  "[9]  24 .. 32 MHz",   "[off]  0 .. 40 MHz"};
    if (band >= 0 && band <= 10) return kBands[band];
    return "[" + std::to_string(band) + "] ??";
}

void TPerseusForm::UpdatePreselectorInfo()
{
    // The band comes from the receiver and not from the setting, so the label can differ from the
    // combo box.
    Lab_PreselInfo->setText(PerseusDev != nullptr
                                ? QString::fromStdString(PreselectorInfoText(PerseusDev->GetPreselector()))
                                : QString("<n/a>"));
}

// The receiver's state and its last error, as the SDR-IQ panel shows its own; nothing here
// waits for the receiver.
void TPerseusForm::UpdateInfo()
{
    Mem_Info->setPlainText(PerseusDev != nullptr ? QString::fromStdString(PerseusDev->GetStatusText())
                                                 : QString("Perseus not initialised"));
}

void TPerseusForm::UpdateDisplay()
{
    // While this counter is above zero, handlers that test it ignore changes, so showing a setting
    // does not store it again. A counter rather than a flag lets guarded calls nest; each
    // increment needs its decrement at the end.
    ++updating_;
    // The caret is kept because a refresh can arrive while the user is editing the frequency.
    ShowVfo(true);
    CB_SampleRate->setCurrentIndex(ItemOfRateIndex(UConfig.PerseusBitstreamNr));
    const int32_t attenuation = UConfig.PerseusRFgain_dB;
    // Gains are stored as 0, -10, -20 or -30 dB: -20 gives entry 2. A value such as -15, 10 or -40
    // has no entry and clears the selection; the setting itself is left alone.
    CB_Attenuator->setCurrentIndex(attenuation <= 0 && attenuation % 10 == 0 && attenuation >= -30 ? attenuation / -10
                                                                                                   : -1);
    const int32_t mode = UConfig.PerseusPreselectorNr;
    CB_Preselector->setCurrentIndex(mode >= 0 && mode <= PERSEUS_PRESELECTOR_AUTO ? mode : -1);
    // The option bit means "off", so the box is ticked when the bit is clear.
    Chk_Preamp->setChecked((UConfig.SdrOptions & CFG_SDR_PERSEUS_PREAMP_OFF) == 0);
    ShowDisplayOptions();
    UpdatePreselectorInfo();
    UpdateInfo();
    Ed_PathToDriver->setText(QString::fromUtf8(MConfig.PathToFPGAAndDriver));
    // A folder that does not exist is shown, not refused.
    const bool exists = std::filesystem::is_directory(MConfig.PathToFPGAAndDriver);
    Ed_PathToDriver->setStyleSheet(exists ? QString() : QString("QLineEdit { background: rgb(255, 191, 191); }"));
    // The request is answered now. Until it is raised again, the timer refreshes only the status
    // text.
    PERSEUS_PanelNeedsRefresh.store(false);
    --updating_;
}

void TPerseusForm::RefreshWhenAsked()
{
    // Runs from the base class timer. The full update also rewrites the "cfg" fields from the
    // settings and would discard edits not yet applied, so it is done only on request.
    if (PERSEUS_PanelNeedsRefresh.load()) {
        UpdateDisplay();
    } else {
        UpdateInfo();
    }
}

// --- Taking settings over ---

void TPerseusForm::ApplySettings()
{
    TakeDisplayOptions();
    // Can be -1 when the stored rate index has no entry; the range test below then keeps the old
    // setting.
    const int item = CB_SampleRate->currentIndex();
    // The receiver takes a new rate when the circuit settings are applied next.
    if (item >= 0 && item < PERSEUS_NUM_RATE_INDICES) UConfig.PerseusBitstreamNr = kRateIndexOfItem[item];
    CopyText(MConfig.PathToFPGAAndDriver, sizeof MConfig.PathToFPGAAndDriver, Ed_PathToDriver->text());
    UpdatePreselectorInfo();
    ClearApplyMark();
}

void TPerseusForm::Btn_ApplyClick()
{
    // Store first, then show, so the fields display what was really taken over: a clock text that
    // cannot be read falls back to the previous value. Finally the stored VFO frequency is sent
    // again.
    ApplySettings();
    UpdateDisplay();
    SetVfoFrequency(UConfig.NcoFreqHz);
}

void TPerseusForm::CB_AttenuatorChange()
{
    if (updating_ != 0 || CB_Attenuator->currentIndex() < 0) return;
    // Entry 3 becomes -30 dB. The setting is written even without a receiver, and the receiver is
    // then given the stored value.
    UConfig.PerseusRFgain_dB = CB_Attenuator->currentIndex() * -10;
    if (PerseusDev != nullptr) PerseusDev->SetAttenuator(UConfig.PerseusRFgain_dB);
}

void TPerseusForm::CB_PreselectorChange()
{
    if (updating_ != 0) return;
    const int item = CB_Preselector->currentIndex();
    // Entries 0 to 10 are stored as they are; the last entry, and also no selection at all, means
    // automatic.
    UConfig.PerseusPreselectorNr = item >= 0 && item <= 10 ? item : PERSEUS_PRESELECTOR_AUTO;
    if (PerseusDev != nullptr) PerseusDev->SetPreselector(UConfig.PerseusPreselectorNr);
    UpdatePreselectorInfo();
}

void TPerseusForm::Chk_PreampClick()
{
    // Negated because the bit records that the preamplifier is off.
    RXPANEL_SetOption(!Chk_Preamp->isChecked(), CFG_SDR_PERSEUS_PREAMP_OFF);
    if (PerseusDev != nullptr) PerseusDev->SetPreamp(Chk_Preamp->isChecked());
}

// --- The VFO ---

void TPerseusForm::SetVfoFrequency(double hertz)
{
    // The common way for typing, stepping and Apply to change the VFO: setting, receiver, then
    // display. It does not write the edit field itself, so text being typed is not reformatted. It
    // is static because the table kPerseus holds it as a plain function pointer.
    UConfig.NcoFreqHz = hertz;
    if (PerseusDev != nullptr) PerseusDev->SetVFOFrequency(hertz);
    SPECDISP_OnVfoFrequencyChanged(hertz);
}

// --- Folder and popup ---

void TPerseusForm::Btn_SelFPGAPathClick()
{
    // The folder dialog gets the setting's own buffer, so the typed text goes in first. This
    // stores the path at once, without waiting for Apply.
    CopyText(MConfig.PathToFPGAAndDriver, sizeof MConfig.PathToFPGAAndDriver, Ed_PathToDriver->text());
    WIN_BrowseForFolder(this, "Select Perseus FPGA file path", MConfig.PathToFPGAAndDriver,
                        sizeof MConfig.PathToFPGAAndDriver);
    Ed_PathToDriver->setText(QString::fromUtf8(MConfig.PathToFPGAAndDriver));
}

void TPerseusForm::PM_CfgPopup()
{
    TReceiverPanel::PM_CfgPopup();
    if (PerseusDev != nullptr) MI_TestTone->setChecked(false);
}

void TPerseusForm::MI_TestToneClick()
{
    if (PerseusDev == nullptr) return;
    // Toggles between 1000 Hz and 0, where 0 means no tone.
    UConfig.TestToneFreq = UConfig.TestToneFreq == 0.0 ? 1000.0 : 0.0;
}

// --- The unit's functions ---

TPerseusForm* PerseusPanel_Form()
{
    // The cast holds because PerseusPanel_Show, the one place that fills g_form, makes a
    // TPerseusForm; a null pointer stays null.
    return static_cast<TPerseusForm*>(g_form.data());
}

bool PerseusPanel_Show(int page)
{
    return RXPANEL_Show(g_form, [](QWidget* parent) -> TReceiverPanel* { return new TPerseusForm(parent); }, page);
}

void PerseusPanel_Destroy()
{
    RXPANEL_Destroy(g_form);
}

void PerseusPanel_OnVFOChanged()
{
    // Expects the new frequency in UConfig.NcoFreqHz already. The receiver follows even if the
    // panel was never opened.
    if (PerseusDev != nullptr) PerseusDev->SetVFOFrequency(UConfig.NcoFreqHz);
    if (!g_form.isNull()) g_form->UpdateDisplay();
}

void PerseusPanel_LoadCompensationFile(const char* fileName)
{
    PERSEUS_LoadCompensationFile(fileName, LoadSpectrumFromRefFile);
}

void PERSEUSUI_Install(QWidget* /*mainWindow*/)
{
    // The last argument must equal the first tab's name, since pages are requested by name. The
    // main window is not needed here: RXPANEL_Show looks it up when it makes the panel.
    RXPANEL_Register(
        CHILD_PERSEUS_PANEL, PerseusPanel_Show, [] { return static_cast<QWidget*>(g_form.data()); },
        PerseusPanel_Destroy, "VFO");
}

void PERSEUSUI_Remove()
{
    // Out of the registry first, so that it can no longer reach the panel being destroyed.
    APPUI_UnregisterChildForm(CHILD_PERSEUS_PANEL);
    PerseusPanel_Destroy();
}
