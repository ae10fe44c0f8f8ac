// The digimode settings dialog TTerminalDialog ("Digimode Configuration"): one channel's
// settings record on six pages, and the menu of standard presets. It works on a copy of the
// record; OK and Apply write it back under the channel's lock, because the sound thread's
// modems read the record while they run.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "config/digimode_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
struct T_DigiPreset;

class TTerminalDialog : public QDialog {
  public:
    explicit TTerminalDialog(QWidget* parent = nullptr);
    ~TTerminalDialog() override;

    void SetChannel(int channel) { channel_ = channel; }
    int Channel() const { return channel_; }
    // 1 "Basic" with the preset menu, 2 "Basic", 3 "Advanced", 4 "Rx/Tx Switching",
    // 5 "Tuning Scope", 6 "Decoder Specific"; others leave the page as it is.
    void SetFirstPage(int page) { firstPage_ = page; }

    void SettingsToControls();
    int ControlsToSettings();
    void UpdateModeDependentControls();
    void UpdateScopeHorzControls();
    void ApplyPreset(const T_DigiPreset& preset);
    int AdaptMainWindowForSlowMode(int T);

    void Btn_OKClick();
    void Btn_ApplyClick();
    void Btn_CfgTxCtrlClick();
    void LoadDigiDLL(const QString& fileName);

    // The question boxes, replaceable by the tests (the default asks the user).
    std::function<int(const QString& caption, const QString& text)> AskYesNoCancel;

    // Controls (named as the record's dialog names them).
    QTabWidget* PageControl = nullptr;
    QComboBox* Combo_OpMode = nullptr;
    QComboBox* Combo_ModType = nullptr;
    QComboBox* Combo_CodeSet = nullptr;
    QComboBox* Cb_Encoding = nullptr;
    QComboBox* Combo_PulseShapeType = nullptr;
    QLineEdit* Ed_Fcenter_RX = nullptr;
    QLineEdit* Ed_Fcenter_TX = nullptr;
    QLineEdit* Ed_ShiftFreq = nullptr;
    QLineEdit* Ed_SymbolRate = nullptr;
    QLabel* Lab_SymPerSec = nullptr;
    QLineEdit* Ed_SymShapingTime = nullptr;
    QLineEdit* Ed_ModOutputLevel = nullptr;
    QLineEdit* Ed_FreqUpDownStep = nullptr;
    QLineEdit* Ed_DetSquelchLevel = nullptr;
    QSpinBox* UD_TxFreqMult = nullptr;
    QCheckBox* Chk_IQ_Input = nullptr;
    QCheckBox* Chk_UseDigiDLL = nullptr;
    QLineEdit* Ed_DLL_Name = nullptr;
    QPushButton* Btn_StdModes = nullptr;
    QPushButton* Btn_LoadDigiDLL = nullptr;
    QPushButton* Btn_AdvCodeSet = nullptr;
    QCheckBox* Chk_UseAFC = nullptr;
    QCheckBox* Chk_NarrowAFC = nullptr;
    QLineEdit* Ed_AfcTuneRange = nullptr;
    QCheckBox* Chk_RevKeying = nullptr;
    QLineEdit* Ed_DisableFilters = nullptr;
    QComboBox* CB_AuxModOutput = nullptr;
    QCheckBox* Chk_MinimizeGaps = nullptr;
    QComboBox* CB_SerialStartbit = nullptr;
    QComboBox* CB_SerialDatabits = nullptr;
    QComboBox* CB_SerialParity = nullptr;
    QComboBox* CB_SerialStopbit = nullptr;
    QComboBox* CB_SerialDataMsbFirst = nullptr;
    QComboBox* CB_RxCharDisplay = nullptr;
    QLineEdit* Ed_NewLineAfterPause = nullptr;
    QCheckBox* Chk_SlashZero = nullptr;
    QCheckBox* Chk_WordWrap = nullptr;
    QComboBox* CB_MSKDetAlgo = nullptr;
    QComboBox* CB_BitSynchronizer = nullptr;
    QCheckBox* Chk_HalfDuplex = nullptr;
    QCheckBox* Chk_AutoSwitchMainAnalyser = nullptr;
    QCheckBox* Chk_AutoSwitch2Rx = nullptr;
    QCheckBox* Chk_AutoSwitch2Tx = nullptr;
    QLineEdit* Ed_TxDelay_ms = nullptr;
    QLineEdit* Ed_TxIdleTone_Hz = nullptr;
    QLineEdit* Ed_PilotTone_Hz = nullptr;
    QCheckBox* Chk_NoPreamble = nullptr;
    QCheckBox* Chk_NoPostamble = nullptr;
    QPushButton* Btn_CfgTxCtrl = nullptr;
    QComboBox* Combo_TuneScopeMode = nullptr;
    QLineEdit* Ed_ScopeUpdateInterval = nullptr;
    QCheckBox* Chk_ScopeSlowFade = nullptr;
    QComboBox* Combo_TuneScopeTrigger = nullptr;
    QRadioButton* RBtn_ScopeOneSymbolPerDiv = nullptr;
    QRadioButton* RBtn_OtherHorzDivision = nullptr;
    QLineEdit* Ed_ScopeHorzSecPerDiv = nullptr;
    QCheckBox* Chk_ShowHorzGrid = nullptr;
    QLineEdit* Ed_PixelPerHDiv = nullptr;
    QLineEdit* Ed_RejectMessages = nullptr;
    QComboBox* CB_DecoderPrintTime = nullptr;
    QLabel* StatusBar0 = nullptr;
    QLabel* StatusBar1 = nullptr;
    QMenu* Menu_StdModes = nullptr;

  protected:
    void showEvent(class QShowEvent* event) override;

  private:
    void BuildBasicPage();
    void BuildAdvancedPage();
    void BuildMskPage();
    void BuildSwitchingPage();
    void BuildScopePage();
    void BuildDecoderPage();
    void BuildPresetMenu();
    void PopUpPresetMenu();
    double Number(QLineEdit* edit, double current) const;

    int channel_ = 0;
    int update_ = 1;
    int firstPage_ = 0;
    t_DigM_Settings s_{};  // the record being edited
};
