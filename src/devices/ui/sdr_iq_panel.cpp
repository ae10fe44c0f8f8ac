// The SDR-IQ / SDR-14 receiver's control panel.
#include "devices/ui/sdr_iq_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>
#include <string>

#include "app/ui/child_windows.h"
#include "config/config_store.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/ui/config_bindings.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "devices/receiver_compensation.h"
#include "devices/sdr14_control.h"
#include "display/display_layout.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"

namespace {

// A QPointer turns null by itself when Qt deletes the panel, so the functions below test it
// instead of keeping a flag.
QPointer<TReceiverPanel> g_form;

// What the user may type into the VFO edit, and how far the cursor keys may tune.
constexpr double kMaxTextMHz = 30.0;
// Just under half the nominal clock, and above the 30 MHz taken as typed text. Beyond 30 MHz
// RXVFO_Step can't read the shown text back and steps from the current frequency it is given.
constexpr double kMaxStepHz = 33333333.0;
constexpr double kNominalClockHz = 66666667.0;

// The bandwidth combo's last item is the 190 kHz preset, index 12.
constexpr int kBandwidthOfItem[] = {0, 1, 2, 3, 4, 5, 12};

// Inverse of kBandwidthOfItem: index 12 gives item 6. An index outside the table gives -1, which
// leaves the combo without a selection, and ApplySettings then keeps the stored index.
int ItemOfBandwidth(int32_t index)
{
    for (int item = 0; item < 7; ++item) {
        if (kBandwidthOfItem[item] == index) return item;
    }
    return -1;
}

// The stored values are 0, -10, -20 and -30, so -20 gives item 2. A value between the steps, such
// as -15, gives -1 and no item is selected.
int ItemOfRfGain(int32_t dB)
{
    return dB <= 0 && dB >= -30 && dB % 10 == 0 ? dB / -10 : -1;
}

// The items run downwards from +24 dB in steps of 6: 18 gives (24 - 18) / 6 = item 1, and 0 gives
// item 4.
int ItemOfIfGain(int32_t dB)
{
    return dB >= 0 && dB <= 24 && dB % 6 == 0 ? (24 - dB) / 6 : -1;
}

void SetAdClock(double hertz)
{
    if (SDR14Dev != nullptr) SDR14Dev->SetADClockFrequency(hertz);
}

// The values are matched to the fields of T_ReceiverPanelKind by position, so both must keep one
// order. The panel holds only a reference to this object, which therefore has to outlive it; the
// pointers lead straight into the live settings.
const T_ReceiverPanelKind kSdrIq = {
    kMaxTextMHz,
    kMaxStepHz,
    kNominalClockHz,
    &MConfig.SdrIqAdcClockFrequency,
    &UConfig.SdrIqRefFrequency,
    "#######0.00###",
    "Enter the nominal reference frequency",
    "Calibrate SDR ADC clock frequency",
    "Write the new 'calibrated' sample rate\n to the SDR's EEPROM memory ?",
    "#######0.#",
    UConfig.SdrIqFftCompensationFile,
    sizeof UConfig.SdrIqFftCompensationFile,
    "SpectraVue FCF files (*.fcf)|*.FCF",
    SdrIqPanel_LoadCompensationFile,
    SetAdClock,
    SdrIqPanel_SetVfoFrequency,
};

// Stops the receiver's input, and starts it again with the present settings when it ran.
void RestartReceiver(bool wasRunning)
{
    // wasRunning comes from the caller because it has to be read before the stop. The stop is made
    // in either case; after a failed start the calibrators are not asked to begin again.
    const T_InputSource* source = INPUTSRC_ForDeviceType(CFG_INPUT_SDR_IQ);
    INPUTSRC_Stop(source);
    if (!wasRunning || !INPUTSRC_Start(source)) return;
    // The rate changed with the bandwidth: the calibrators start afresh.
    SOUND_CalibratorRequest.store(1);
}

}  // namespace

TSdrIqForm::TSdrIqForm(QWidget* parent) : TReceiverPanel(parent, kSdrIq)
{
    setObjectName("SdrIqForm");
    setWindowTitle("SDR-IQ / SDR-14 Control Panel");
    // C++ leaves open which of the two page builders runs first, so neither may use widgets made
    // by the other.
    MakePages(BuildMainPage(), "main", BuildCfgPage());
    ApplyFormStyle();
}

QWidget* TSdrIqForm::BuildMainPage()
{
    auto* page = new QWidget;
    page->setObjectName("main");
    auto* form = new QFormLayout(page);
    form->addRow("VFO / MHz", MakeVfoEdit(page));

    CB_RF_gain = new QComboBox(page);
    CB_RF_gain->setObjectName("CB_RF_gain");
    CB_RF_gain->addItems({"+10 dB", " 0   dB", "-10 dB", "-20 dB"});
    // QComboBox::activated comes only from a choice by the user, not from setCurrentIndex. The
    // gains act at once, without the Apply button.
    connect(CB_RF_gain, &QComboBox::activated, this, [this] { CB_RF_gainChange(); });
    form->addRow("RF gain", CB_RF_gain);
    CB_IF_gain = new QComboBox(page);
    CB_IF_gain->setObjectName("CB_IF_gain");
    CB_IF_gain->addItems({"+24 dB", "+18 dB", "+12 dB", "+ 6 dB", "0 dB"});
    connect(CB_IF_gain, &QComboBox::activated, this, [this] { CB_IF_gainChange(); });
    form->addRow("IF gain", CB_IF_gain);

    form->addRow(MakeInfoBox(page));
    return page;
}

QWidget* TSdrIqForm::BuildCfgPage()
{
    auto* page = new QWidget;
    page->setObjectName("cfg");
    auto* form = new QFormLayout(page);
    CB_Bandwidth = new QComboBox(page);
    CB_Bandwidth->setObjectName("CB_Bandwidth");
    CB_Bandwidth->addItems({"5 kHz BW,    8138 Hz sampling", "10 kHz BW,  16276 Hz sampling",
                            "25 kHz BW,  37793 Hz sampling", "50 kHz BW,  55555 Hz sampling",
                            "100 kHz BW, 111.1 kHz sampling", "150 kHz BW, 158.7 kHz sampling",
                            "190 kHz BW, 196.078 kHz sampling"});
    // A new bandwidth may restart the receiver, so the choice is only marked here and taken over
    // by ApplySettings. The clicked and textEdited signals used below likewise stay silent when
    // UpdateDisplay fills the widgets.
    connect(CB_Bandwidth, &QComboBox::activated, this, [this] { MustApply(); });
    form->addRow("Bandwidth", CB_Bandwidth);
    AddDisplayOptionRows(form, page, "stay on top");
    AddClockRow(form, page);

    Chk_Remote = new QCheckBox("remote:", page);
    Chk_Remote->setObjectName("Chk_Remote");
    connect(Chk_Remote, &QCheckBox::clicked, this, [this] { MustApply(); });
    Ed_NetAddr = new QLineEdit("127.0.0.1:50000", page);
    Ed_NetAddr->setObjectName("Ed_NetAddr");
    Ed_NetAddr->setToolTip("IP address of external SDR-Server");
    connect(Ed_NetAddr, &QLineEdit::textEdited, this, [this] { MustApply(); });
    auto* netRow = new QHBoxLayout;
    netRow->addWidget(Chk_Remote);
    netRow->addWidget(Ed_NetAddr, 1);
    form->addRow(netRow);

    form->addRow(MakeButtonRow(page, [this] { Btn_ApplyClick(); }));
    return page;
}

// --- Showing the settings ---

// The receiver's name, its output rate and its last error, as far as they are known; nothing
// here waits for the receiver.
void TSdrIqForm::UpdateInfo()
{
    if (SDR14Dev == nullptr) {
        Mem_Info->setPlainText("SDR-IQ / SDR-14 not initialised");
        return;
    }
    // A running receiver is asked for its output rate; for a stopped one the rate is looked up
    // from the stored bandwidth index.
    QString text = QString("Receiver: %1\nport %2, %3\nfs = %4 Hz")
                       .arg(QString::fromUtf8(SDR14Dev->GetReceiverName()))
                       .arg(SDR14Dev->IsPortOpen() ? "open" : "closed")
                       .arg(SDR14Dev->IsRunning() ? "running" : "stopped")
                       .arg(SDR14Dev->IsRunning() ? SDR14Dev->GetOutputRate()
                                                  : SDR14Dev->GetSampleRate(UConfig.SdrIqFilterNr),
                            0, 'f', 1);
    const QString error = QString::fromUtf8(SDR14Dev->GetLastErrorText());
    if (!error.isEmpty()) text += "\nSDR: " + error;
    Mem_Info->setPlainText(text);
}

// Fills both pages from the settings, overwriting whatever was not applied yet. The guard is a
// counter, so nested fills keep it raised until the outermost ends. Clearing the refresh request
// lets the following timer ticks do with UpdateInfo alone.
void TSdrIqForm::UpdateDisplay()
{
    ++updating_;
    ShowVfo(false);
    CB_RF_gain->setCurrentIndex(ItemOfRfGain(UConfig.SdrIqRFgain_dB));
    CB_IF_gain->setCurrentIndex(ItemOfIfGain(UConfig.SdrIqIFgain_dB));
    CB_Bandwidth->setCurrentIndex(ItemOfBandwidth(UConfig.SdrIqFilterNr));
    Chk_Remote->setChecked((UConfig.SdrOptions & CFG_SDR_IQ_OVER_NETWORK) != 0);
    ShowDisplayOptions();
    Ed_NetAddr->setText(QString::fromUtf8(MConfig.SdrIqRemoteIPAddr));
    UpdateInfo();
    SDRIQ_PanelNeedsRefresh.store(false);
    --updating_;
}

void TSdrIqForm::RefreshWhenAsked()
{
    // Without a request only the state box is rewritten, so the regular ticks leave the user's
    // unapplied edits on the "cfg" page alone.
    if (SDRIQ_PanelNeedsRefresh.load()) {
        UpdateDisplay();
    } else {
        UpdateInfo();
    }
}

// --- Taking settings over ---

void TSdrIqForm::ApplySettings()
{
    // The options, the clock and the address are stored before the bandwidth is looked at, so they
    // are already in the settings when the receiver restarts. A change of these alone restarts
    // nothing.
    TakeDisplayOptions();
    RXPANEL_SetOption(Chk_Remote->isChecked(), CFG_SDR_IQ_OVER_NETWORK);
    // Takes at most 40 bytes of UTF-8 and the closing zero; a longer address is cut.
    std::snprintf(MConfig.SdrIqRemoteIPAddr, 41, "%s", Ed_NetAddr->text().toUtf8().constData());
    const int item = CB_Bandwidth->currentIndex();
    // Only a listed and really different bandwidth counts, so pressing Apply again does not
    // interrupt reception.
    if (item >= 0 && item < 7 && kBandwidthOfItem[item] != UConfig.SdrIqFilterNr) {
        UConfig.SdrIqFilterNr = kBandwidthOfItem[item];
        // A running receiver restarts with the new bandwidth.
        if (SDR14Dev != nullptr) RestartReceiver(SDR14Dev->IsRunning());
    }
    ClearApplyMark();
}

void TSdrIqForm::Btn_ApplyClick()
{
    // The settings must be taken over first, since UpdateDisplay refills the widgets from them and
    // would discard the edits. The VFO is sent last, so that the receiver is tuned after any
    // change of clock or any restart.
    ApplySettings();
    UpdateDisplay();
    SdrIqPanel_SetVfoFrequency(UConfig.NcoFreqHz);
}

void TSdrIqForm::CB_RF_gainChange()
{
    // Without a selection the index is -1, which would be stored as a gain of +10; item 2 stores
    // -20.
    if (updating_ != 0 || CB_RF_gain->currentIndex() < 0) return;
    UConfig.SdrIqRFgain_dB = CB_RF_gain->currentIndex() * -10;
    if (SDR14Dev != nullptr) SDR14Dev->SetRFGain(UConfig.SdrIqRFgain_dB);
}

void TSdrIqForm::CB_IF_gainChange()
{
    if (updating_ != 0 || CB_IF_gain->currentIndex() < 0) return;
    // Inverse of ItemOfIfGain: item 1 gives 24 - 6 = 18 dB. The setting is stored even while there
    // is no receiver.
    UConfig.SdrIqIFgain_dB = 24 - 6 * CB_IF_gain->currentIndex();
    if (SDR14Dev != nullptr) SDR14Dev->SetIFGain(UConfig.SdrIqIFgain_dB);
}

// --- The unit's functions ---

TSdrIqForm* SdrIqPanel_Form()
{
    // The cast holds because g_form is filled only through the factory in SdrIqPanel_Show, which
    // makes a TSdrIqForm. The result is null while there is no panel.
    return static_cast<TSdrIqForm*>(g_form.data());
}

bool SdrIqPanel_Show(int page)
{
    return RXPANEL_Show(g_form, [](QWidget* parent) -> TReceiverPanel* { return new TSdrIqForm(parent); }, page);
}

void SdrIqPanel_Destroy()
{
    RXPANEL_Destroy(g_form);
}

namespace {

// The receiver tunes in steps of its clock / 2^32: what it actually tuned to is the radio
// frequency of the samples (recordings, frequency scale), not the frequency asked for.
void TuneReceiver(double hertz)
{
    if (SDR14Dev == nullptr) return;
    // The frequency is read back only after the tuning, as the stored one would be that of the
    // previous setting. At the nominal clock one step is 66666667 / 2^32, about 0.0155 Hz.
    SDR14Dev->SetFrequency(hertz);
    SOUND_ReportedNcoFrequency.store(SDR14Dev->GetFrequency());
}

}  // namespace

// The setting and the display get the frequency asked for; the one really tuned goes only into
// SOUND_ReportedNcoFrequency.
void SdrIqPanel_SetVfoFrequency(double hertz)
{
    UConfig.NcoFreqHz = hertz;
    TuneReceiver(hertz);
    SPECDISP_OnVfoFrequencyChanged(hertz);
}

// Works from the frequency already in the settings and does not notify the display itself. A panel
// that exists but is hidden is refilled too.
void SdrIqPanel_OnVFOChanged()
{
    TuneReceiver(UConfig.NcoFreqHz);
    if (!g_form.isNull()) g_form->UpdateDisplay();
}

void SdrIqPanel_LoadCompensationFile(const char* fileName)
{
    SDRIQ_LoadCompensationFile(fileName);
}

void SdrIqPanel_ApplyCompensation(float* bins, int count)
{
    SDRIQ_ApplyCompensation(bins, count);
}

void SDRIQUI_Install(QWidget* /*mainWindow*/)
{
    // The third argument gives the registry the present panel, or null when none has been made;
    // asking for it does not create one.
    RXPANEL_Register(
        CHILD_SDR_IQ_PANEL, SdrIqPanel_Show, [] { return static_cast<QWidget*>(g_form.data()); }, SdrIqPanel_Destroy,
        "main");
}

void SDRIQUI_Remove()
{
    // The factory is withdrawn before the panel goes, so the registry can no longer make a new one
    // through it.
    APPUI_UnregisterChildForm(CHILD_SDR_IQ_PANEL);
    SdrIqPanel_Destroy();
}
