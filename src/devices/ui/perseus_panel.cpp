// The Perseus receiver's control panel.
#include "devices/ui/perseus_panel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/help_menu.h"
#include "app/ui/child_windows.h"
#include "app/ui/file_dialog.h"
#include "config/config_store.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/ui/config_bindings.h"
#include "config/user_config.h"
#include "devices/perseus_control.h"
#include "devices/receiver_compensation.h"
#include "devices/ui/receiver_vfo_edit.h"
#include "display/display_layout.h"
#include "display/reference_file.h"
#include "script/interpreter_context.h"
#include "util/input_dialog.h"
#include "util/small_dialogs.h"

namespace {

QPointer<TReceiverPanel> g_form;

constexpr double kMaxVfoHz = 40e6;
constexpr double kNominalClockHz = 80e6;

// The sample-rate combo lists the three divided-clock rates first.
constexpr int32_t kRateIndexOfItem[PERSEUS_NUM_RATE_INDICES] = {5, 6, 7, 0, 1, 2, 3, 4};

int ItemOfRateIndex(int32_t index)
{
    for (int item = 0; item < PERSEUS_NUM_RATE_INDICES; ++item) {
        if (kRateIndexOfItem[item] == index) return item;
    }
    return -1;
}

double AdClock()
{
    return MConfig.PerseusAdcClockFrequency > 0.0 ? MConfig.PerseusAdcClockFrequency : kNominalClockHz;
}

void CopyText(char* destination, size_t size, const QString& text)
{
    std::snprintf(destination, size, "%s", text.toUtf8().constData());
}

void SetBit(bool on, int32_t mask)
{
    auto flags = static_cast<uint32_t>(UConfig.SdrOptions);
    CFG_SetOrClearBits(on, &flags, static_cast<uint32_t>(mask));
    UConfig.SdrOptions = static_cast<int32_t>(flags);
}

}  // namespace

TPerseusForm::TPerseusForm(QWidget* parent) : TReceiverPanel(parent)
{
    setObjectName("PerseusForm");
    setWindowTitle("PERSEUS Control Panel");
    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->addTab(BuildVfoPage(), "VFO");
    Tabs->addTab(BuildCfgPage(), "cfg");
    layout->addWidget(Tabs);

    PM_Cfg = new QMenu(this);
    MI_UseRippleCompensation = PM_Cfg->addAction("Use passband ripple compensation (for the FFT)");
    MI_UseRippleCompensation->setCheckable(true);
    MI_SelectCompensationFile = PM_Cfg->addAction("Select FFT compensation file");
    MI_TestTone = PM_Cfg->addAction("Generate test tone (1 kHz above VFO frequ)");
    MI_TestTone->setCheckable(true);
    connect(PM_Cfg, &QMenu::aboutToShow, this, [this] { PM_CfgPopup(); });
    connect(MI_UseRippleCompensation, &QAction::triggered, this, [this] { MI_UseRippleCompensationClick(); });
    connect(MI_SelectCompensationFile, &QAction::triggered, this, [this] { MI_SelectCompensationFileClick(); });
    connect(MI_TestTone, &QAction::triggered, this, [this] { MI_TestToneClick(); });
    ApplyFormStyle();
}

QWidget* TPerseusForm::BuildVfoPage()
{
    auto* page = new QWidget;
    page->setObjectName("VFO");
    auto* form = new QFormLayout(page);
    form->addRow("VFO / MHz", MakeVfoEdit(page, [this] { Ed_NcoFreqChange(); }));

    CB_Preselector = new QComboBox(page);
    CB_Preselector->setObjectName("CB_Preselector");
    CB_Preselector->addItems({"[0]  0    ..  1.7 MHz", "[1]  1.7 ..  2.1 MHz", "[2]  2.1 ..  3.0 MHz",
                              "[3]  3.0 ..  4.2 MHz", "[4]  4.2 ..  6.0 MHz", "[5]  6.0 ..  8.4 MHz",
                              "[6]  8.4 ..  12.0 MHz", "[7]  12  ..  17 MHz", "[8]  17  ..  24 MHz",
                              "[9]  24  ..  32 MHz", "[10]  OFF (40 MHz)", "[11]  AUTOMATIC"});
    connect(CB_Preselector, &QComboBox::activated, this, [this] { CB_PreselectorChange(); });
    form->addRow("Preselector", CB_Preselector);
    Lab_PreselInfo = new QLabel(page);
    Lab_PreselInfo->setObjectName("Lab_PreselInfo");
    form->addRow("", Lab_PreselInfo);

    CB_Attenuator = new QComboBox(page);
    CB_Attenuator->setObjectName("CB_Attenuator");
    CB_Attenuator->addItems({"0 dB", "10 dB", "20 dB", "30 dB"});
    connect(CB_Attenuator, &QComboBox::activated, this, [this] { CB_AttenuatorChange(); });
    form->addRow("Attenuator", CB_Attenuator);
    Chk_Preamp = new QCheckBox("preamp", page);
    Chk_Preamp->setObjectName("Chk_Preamp");
    connect(Chk_Preamp, &QCheckBox::clicked, this, [this] { Chk_PreampClick(); });
    form->addRow("", Chk_Preamp);
    Mem_Info = new QPlainTextEdit(page);
    Mem_Info->setObjectName("Mem_Info");
    Mem_Info->setReadOnly(true);
    Mem_Info->setMaximumHeight(90);
    form->addRow(Mem_Info);
    return page;
}

QWidget* TPerseusForm::BuildCfgPage()
{
    auto* page = new QWidget;
    page->setObjectName("cfg");
    auto* form = new QFormLayout(page);
    CB_SampleRate = new QComboBox(page);
    CB_SampleRate->setObjectName("CB_SampleRate");
    CB_SampleRate->addItems({"48.0769 kSamples/sec", "96.1538 kSamples/sec", "192.31 kSamples/sec",
                             "125 kSamples/sec", "250 kSamples/sec", "500 kSamples/sec", "1 MSample/sec (beware!)",
                             "2 MSample/sec (beware!!)"});
    connect(CB_SampleRate, &QComboBox::activated, this, [this] { MustApply(); });
    form->addRow("Sample rate", CB_SampleRate);
    CB_StayOnTop = new QCheckBox("keep this panel on top of main window", page);
    CB_StayOnTop->setObjectName("CB_StayOnTop");
    CB_AddVfoInDisp = new QCheckBox("add VFO frequency in spectrum display", page);
    CB_AddVfoInDisp->setObjectName("CB_AddVfoInDisp");
    for (QCheckBox* box : {CB_StayOnTop, CB_AddVfoInDisp}) {
        connect(box, &QCheckBox::clicked, this, [this] { MustApply(); });
        form->addRow("", box);
    }
    Ed_SdrIqFrequency = new QLineEdit("80000000.0", page);
    Ed_SdrIqFrequency->setObjectName("Ed_SdrIqFrequency");
    connect(Ed_SdrIqFrequency, &QLineEdit::textEdited, this, [this] { MustApply(); });
    Btn_CalibClockFreq = new QPushButton("Calibrate !", page);
    Btn_CalibClockFreq->setObjectName("Btn_CalibClockFreq");
    connect(Btn_CalibClockFreq, &QPushButton::clicked, this, [this] { Btn_CalibClockFreqClick(); });
    auto* clockRow = new QHBoxLayout;
    clockRow->addWidget(Ed_SdrIqFrequency, 1);
    clockRow->addWidget(Btn_CalibClockFreq);
    form->addRow("ADC clock / Hz", clockRow);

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
    ++updating_;
    const int caret = Ed_NcoFreq->cursorPosition();
    Ed_NcoFreq->setText(RXVFO_Text(UConfig.NcoFreqHz));
    Ed_NcoFreq->setCursorPosition(std::min(caret, static_cast<int>(Ed_NcoFreq->text().size())));
    CB_SampleRate->setCurrentIndex(ItemOfRateIndex(UConfig.PerseusBitstreamNr));
    const int32_t attenuation = UConfig.PerseusRFgain_dB;
    CB_Attenuator->setCurrentIndex(attenuation <= 0 && attenuation % 10 == 0 && attenuation >= -30 ? attenuation / -10
                                                                                                   : -1);
    const int32_t mode = UConfig.PerseusPreselectorNr;
    CB_Preselector->setCurrentIndex(mode >= 0 && mode <= PERSEUS_PRESELECTOR_AUTO ? mode : -1);
    Chk_Preamp->setChecked((UConfig.SdrOptions & CFG_SDR_PERSEUS_PREAMP_OFF) == 0);
    CB_AddVfoInDisp->setChecked((UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES) != 0);
    CB_StayOnTop->setChecked((UConfig.SdrOptions & CFG_SDR_WINDOW_ON_TOP) != 0);
    ApplyFormStyle();
    Ed_SdrIqFrequency->setText(CfgFormatFloat(AdClock(), "#######0.0##"));
    UpdatePreselectorInfo();
    UpdateInfo();
    Ed_PathToDriver->setText(QString::fromUtf8(MConfig.PathToFPGAAndDriver));
    // A folder that does not exist is shown, not refused.
    const bool exists = std::filesystem::is_directory(MConfig.PathToFPGAAndDriver);
    Ed_PathToDriver->setStyleSheet(exists ? QString() : QString("QLineEdit { background: rgb(255, 191, 191); }"));
    PERSEUS_PanelNeedsRefresh.store(false);
    --updating_;
}

void TPerseusForm::RefreshWhenAsked()
{
    if (PERSEUS_PanelNeedsRefresh.load()) {
        UpdateDisplay();
    } else {
        UpdateInfo();
    }
}

// --- Taking settings over ---

void TPerseusForm::ApplySettings()
{
    SetBit(CB_AddVfoInDisp->isChecked(), CFG_SDR_ADD_VFO_TO_FREQUENCIES);
    SetBit(CB_StayOnTop->isChecked(), CFG_SDR_WINDOW_ON_TOP);
    const int item = CB_SampleRate->currentIndex();
    // The receiver takes a new rate when the circuit settings are applied next.
    if (item >= 0 && item < PERSEUS_NUM_RATE_INDICES) UConfig.PerseusBitstreamNr = kRateIndexOfItem[item];
    CopyText(MConfig.PathToFPGAAndDriver, sizeof MConfig.PathToFPGAAndDriver, Ed_PathToDriver->text());
    MConfig.PerseusAdcClockFrequency =
        CFG_StrToFloatDef(Ed_SdrIqFrequency->text().toUtf8().constData(), MConfig.PerseusAdcClockFrequency);
    UpdatePreselectorInfo();
    ClearApplyMark();
}

void TPerseusForm::Btn_ApplyClick()
{
    ApplySettings();
    UpdateDisplay();
    SetVfoFrequency(UConfig.NcoFreqHz);
}

void TPerseusForm::CB_AttenuatorChange()
{
    if (updating_ != 0 || CB_Attenuator->currentIndex() < 0) return;
    UConfig.PerseusRFgain_dB = CB_Attenuator->currentIndex() * -10;
    if (PerseusDev != nullptr) PerseusDev->SetAttenuator(UConfig.PerseusRFgain_dB);
}

void TPerseusForm::CB_PreselectorChange()
{
    if (updating_ != 0) return;
    const int item = CB_Preselector->currentIndex();
    UConfig.PerseusPreselectorNr = item >= 0 && item <= 10 ? item : PERSEUS_PRESELECTOR_AUTO;
    if (PerseusDev != nullptr) PerseusDev->SetPreselector(UConfig.PerseusPreselectorNr);
    UpdatePreselectorInfo();
}

void TPerseusForm::Chk_PreampClick()
{
    SetBit(!Chk_Preamp->isChecked(), CFG_SDR_PERSEUS_PREAMP_OFF);
    if (PerseusDev != nullptr) PerseusDev->SetPreamp(Chk_Preamp->isChecked());
}

// --- The VFO ---

void TPerseusForm::SetVfoFrequency(double hertz)
{
    UConfig.NcoFreqHz = hertz;
    if (PerseusDev != nullptr) PerseusDev->SetVFOFrequency(hertz);
    SPECDISP_OnVfoFrequencyChanged(hertz);
}

void TPerseusForm::Ed_NcoFreqChange()
{
    if (updating_ != 0) return;
    const double hertz = RXVFO_HzOfText(Ed_NcoFreq->text(), kMaxVfoHz / 1e6);
    if (hertz >= 0.0) SetVfoFrequency(hertz);
}

bool TPerseusForm::Ed_NcoFreqKeyDown(int direction)
{
    T_VfoStep step;
    if (!RXVFO_Step(Ed_NcoFreq->text(), Ed_NcoFreq->cursorPosition(), UConfig.NcoFreqHz, kMaxVfoHz / 1e6, kMaxVfoHz,
                    direction, &step)) {
        return true;
    }
    ++updating_;
    Ed_NcoFreq->setText(step.Text);
    Ed_NcoFreq->setCursorPosition(step.Caret);
    --updating_;
    SetVfoFrequency(step.Hertz);
    return true;
}

// --- Clock calibration ---

void TPerseusForm::Btn_CalibClockFreqClick()
{
    static const T_ClockCalibration kTexts = {"Enter reference frequency", "Calibrate Perseus ADC clock frequency",
                                              "Use the new 'calibrated' ADC clock frequency ?", "#######0.###"};
    double clock = 0.0;
    if (!AskCalibratedClock(kTexts, &UConfig.PerseusRefFrequency, AdClock(), &clock)) return;
    MConfig.PerseusAdcClockFrequency = clock;
    if (PerseusDev != nullptr) PerseusDev->SetADClockFrequency(clock);
    Ed_SdrIqFrequency->setText(CfgFormatFloat(clock, "#######0.0##"));
}

// --- Folder, popup and compensation file ---

void TPerseusForm::Btn_SelFPGAPathClick()
{
    CopyText(MConfig.PathToFPGAAndDriver, sizeof MConfig.PathToFPGAAndDriver, Ed_PathToDriver->text());
    WIN_BrowseForFolder(this, "Select Perseus FPGA file path", MConfig.PathToFPGAAndDriver,
                        sizeof MConfig.PathToFPGAAndDriver);
    Ed_PathToDriver->setText(QString::fromUtf8(MConfig.PathToFPGAAndDriver));
}

void TPerseusForm::PM_CfgPopup()
{
    ShowRippleMenu(MI_UseRippleCompensation, MI_SelectCompensationFile, UConfig.PerseusFftCompensationFile);
    if (PerseusDev != nullptr) MI_TestTone->setChecked(false);
}

void TPerseusForm::MI_TestToneClick()
{
    if (PerseusDev == nullptr) return;
    UConfig.TestToneFreq = UConfig.TestToneFreq == 0.0 ? 1000.0 : 0.0;
}

void TPerseusForm::MI_UseRippleCompensationClick()
{
    UConfig.SdrOptions ^= CFG_SDR_FFT_RIPPLE_COMPENSATION;
    if (UConfig.PerseusFftCompensationFile[0] != '\0') {
        PerseusPanel_LoadCompensationFile(UConfig.PerseusFftCompensationFile);
    }
}

void TPerseusForm::MI_SelectCompensationFileClick()
{
    if (!SelectCompensationFile(UConfig.PerseusFftCompensationFile, sizeof UConfig.PerseusFftCompensationFile,
                                "Spectrum Reference Files (*.ref)|*.REF|SpectraVue FCF files (*.fcf)|*.FCF")) {
        return;
    }
    PerseusPanel_LoadCompensationFile(UConfig.PerseusFftCompensationFile);
}

// --- The unit's functions ---

TPerseusForm* PerseusPanel_Form()
{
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
    if (PerseusDev != nullptr) PerseusDev->SetVFOFrequency(UConfig.NcoFreqHz);
    if (!g_form.isNull()) g_form->UpdateDisplay();
}

void PerseusPanel_LoadCompensationFile(const char* fileName)
{
    PERSEUS_LoadCompensationFile(fileName, LoadSpectrumFromRefFile);
}

void PERSEUSUI_Install(QWidget* /*mainWindow*/)
{
    RXPANEL_Register(
        CHILD_PERSEUS_PANEL, PerseusPanel_Show, [] { return static_cast<QWidget*>(g_form.data()); },
        PerseusPanel_Destroy, "VFO");
}

void PERSEUSUI_Remove()
{
    APPUI_UnregisterChildForm(CHILD_PERSEUS_PANEL);
    PerseusPanel_Destroy();
}
