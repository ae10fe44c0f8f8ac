// The configuration dialog "Telvoro   Configuration and Display Control": one modeless window
// over the two configuration records and the direction finder's record, with a page per topic.
// UpdateControls copies the records into every control, ApplyControls copies them back with
// plausibility checks and raises the requests that make the main timer adopt the settings.
// Closing without Apply discards the edits (the few controls that act at once excepted).
#pragma once

#include <QDialog>
#include <QTimer>

#include <string>

#include "config/device_list_match.h"
#include "config/freq_marker_settings.h"
#include "config/ui/config_bindings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TColorButton;
class TTrxControlPage;

class TConfigDlg : public QDialog {
    Q_OBJECT

public:
    explicit TConfigDlg(QWidget* owner = nullptr);
    ~TConfigDlg() override;

    void UpdateControls(int analyser, int channel);
    void ApplyControls(int analyser, int channel);
    void ShowFftInfo(int analyser, int channel);
    void ShowMarker(int marker);
    // Bit 0: the value column; bit 1: everything else of the marker table.
    void ShowMarkerTable(int parts);
    void SetEditedChannel(int channel);
    void SetEditedAnalyser(int analyser) { editedAnalyser_ = analyser < 0 ? 0 : (analyser > 1 ? 1 : analyser); }
    int EditedAnalyser() const { return editedAnalyser_; }
    int EditedChannel() const { return editedChannel_; }
    // Selects a page (and a sub-page of the system pages) by object name.
    void SelectPage(const QString& page, const QString& subPage = QString());
    void MarkUnapplied();
    void AddMessage(const QString& line);
    static void ShowPanelColour(TColorButton* panel, int32_t colour);

    // Tab helpers the copy procedures and handlers share.
    void ShowScrollInterval(double seconds);
    void ShowAutoScrollState();
    void CheckFftCenterFrequency();
    void ShowFftInputCaption();
    void ShowFftOutputUnit(int unit);
    void EvaluateDbOffset();
    static int OverlapCodeFromCombo(int index) { return index >= 0 && index <= 3 ? index + 1 : 1; }

    // The apply's first problem (cleared at the start of each apply).
    bool ApplyError() const { return applyError_; }
    const std::string& ApplyErrorText() const { return applyErrorText_; }
    int SelectedMarker() const { return selectedMarker_; }

    // Opens the colour dialog with a title; true and the colour on OK.
    static bool ChooseColour(QWidget* owner, const QString& title, int32_t* colour);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    T_CfgDlgScope Scope(int analyser, int channel, bool sameForAll) const;
    // Whether the tab in front holds this page; a tab may wrap its page in a scrolling frame.
    bool IsPageInFront(const QWidget* page) const;
    void SetApplyError(const char* text);
    void OnTimer();
    void OnApply();
    void OnClose();
    void OnHelp();
    void OnModifyWhat();
    void ToggleStayOnTop();
    void SaveWindowPosition();
    void RestoreWindowPosition();

    // Pages: each builds its widgets and its binding table.
    QWidget* BuildSpectrum1Page();
    QWidget* BuildSpectrum2Page();
    QWidget* BuildSpectrum3Page();
    QWidget* BuildSpectrum4Page();
    QWidget* BuildRadioDfPage();
    QWidget* BuildFftPage();
    QWidget* BuildMarkersPage();
    QWidget* BuildFreqRespPage();
    QWidget* BuildSystemPage();
    QWidget* BuildAudioPage();
    QWidget* BuildAudioServerPage();
    QWidget* BuildMemoryPage();
    QWidget* BuildFilenamesPage();
    QWidget* BuildWaveFilePage();
    QWidget* BuildTimezonePage();
    QWidget* BuildTimerCalibPage();
    QWidget* BuildTimerTestPage();
    QWidget* BuildAdcInputPage();
    QWidget* BuildSysMiscPage();

    // The copy steps of the tabs (the table plus what a table row cannot say).
    void ShowDisplayTabs(const T_CfgDlgScope& s);
    void StoreDisplayTabs(const T_CfgDlgScope& s);
    void ShowScrollAndFonts(const T_CfgDlgScope& s);
    void StoreScrollAndFonts(const T_CfgDlgScope& s);
    void ShowFftTab(const T_CfgDlgScope& s);
    void StoreFftTab(const T_CfgDlgScope& s);
    void ShowRadioDfTab(const T_CfgDlgScope& s);
    void StoreRadioDfTab(const T_CfgDlgScope& s);
    void StoreMarkerTable();
    void ShowFreqRespTab();
    void StoreFreqRespTab();
    void UpdateNullingDirections();
    std::function<void(QWidget*, const T_CfgDlgScope&)> StoreIntegerCombo(const char* control, T_IntField field,
                                                                          const char* problem);
    void OnUnitChanged();

    // Audio I/O page: devices, sample rates and the calibration table.
    void ShowAudioTab(const T_CfgDlgScope& s);
    bool StoreAudioTab(const T_CfgDlgScope& s);  // true when a calibrated rate changed
    void FillAudioDeviceLists();
    T_DeviceMatch ShowDeviceList(QComboBox* box, const CDeviceListBuilder& list, const std::string& configured,
                                 const char* noMatchMessage);
    void OnInputDeviceChanged();
    void OnOutputDeviceChanged();
    void OnDeviceControl(bool input);
    void SelectAsioChannels(bool input);
    void AddDriver(bool input);
    void EnableOutputRate();
    void FillSampleRateControls();
    void ShowSampleRateTab();
    void ShowCalibrationGrid();
    bool StoreSampleRates();
    bool StoreCalibrationGrid();
    void CalibrateSampleRate(bool output);
    // An integer edit stored into its field held to the limits loading applies; a value out of
    // them is corrected, the edit marked light red and the apply error set.
    void StoreClampedInt(const char* control, int32_t* field, int32_t def, const char* what);
    // AD/DA Server page.
    void CheckAudioServerNames();
    void ShowAudioServerTab();
    void StoreAudioServerTab();
    void SelectAdcFile();
    void SelectServerCommand(bool start);
    void ShowLastAudioFileError();
    // Memory, Filenames and Audio Files pages.
    void ShowMemoryLines();
    void ShowMemoryTab();
    void ApplyMemorySettings();
    void ShowSpectrumBufferUsage();
    QString ShownFileName(const char* name) const;
    void FillFilenamesPage();
    void StoreFilenamesPage();
    void SelectRecorderFile(const char* from = nullptr);
    void UpdateWaveSaveControls();
    bool RecorderFileModeChanged() const;
    void ShowWaveFileTab(const T_CfgDlgScope& s);
    void StoreWaveFileTab(const T_CfgDlgScope& s);
    void ShowRecorderStatus();
    // System page.
    void ShowTimeZoneOffset(bool fromOs);
    void ShowPosition();
    void StorePosition();
    void ShowSystemTab(const T_CfgDlgScope& s);
    void StoreSystemTab(const T_CfgDlgScope& s);
    void ShowAdcInputTab();
    void StoreAdcInputTab();
    void ShowAdcUnitLabels(int unit);
    void CalibrateAdcRange();
    void ShowAudioBufferInfo();
    void ShowLiveSystemValues();
    // The links into the circuit window: the window shown and, where the pointer can be read,
    // one of its popups there (the trigger's for the display and audio-file pages).
    static void OpenCircuitMenu(bool (*popup)());
    static void OpenCircuitTriggerMenu();
    // Shows the sample-rate calibrator's window on one of its pages.
    static void ShowCalibratorPage(const char* page);
    // The font dialog for a font panel; true when the user took a font (the panel shows it).
    bool ChooseFont(TColorButton* panel, bool blackColour);
    static void ShowFontPanel(TColorButton* panel, const char* name, int size, int style, bool sizeWord);

    template <typename T>
    T* Child(const char* name) const
    {
        return findChild<T*>(QString::fromLatin1(name));
    }

    int updating_ = 1;
    int editedAnalyser_ = 0;
    int editedChannel_ = 0;
    int audioDeviceModified_ = 0;
    int selectedMarker_ = 0;
    bool applyError_ = false;
    std::string applyErrorText_;
    bool fftSourceChanged_ = false;
    double shownMarkerFreq_[CFG_NUM_FREQ_MARKERS] = {};
    int shownAudioFileError_ = -1;
    int shownChannelCount_ = 0;
    bool askBeforeSwitchingChannel_ = true;
    int shownFftOutputUnit_ = -1;
    int shownRecorderState_ = -1;
    double shownRecorderSeconds_ = 0.0;

    T_CfgBindingTable spectrum1Table_;
    T_CfgBindingTable spectrum2Table_;
    T_CfgBindingTable spectrum3Table_;
    T_CfgBindingTable spectrum4Table_;
    T_CfgBindingTable fftTable_;
    T_CfgBindingTable rdfTable_;
    T_CfgBindingTable freqRespTable_;
    T_CfgBindingTable audioTable_;
    T_CfgBindingTable serverTable_;
    T_CfgBindingTable waveFileTable_;
    T_CfgBindingTable systemTable_;
    T_DeviceMatch inputMatch_ = T_DeviceMatch::Exact;  // how the input list found the configured device
    T_DeviceMatch outputMatch_ = T_DeviceMatch::Exact;
    bool serverNamesValid_ = true;
    bool counterTestRunning_ = false;
    int64_t counterTestStart_ = 0;
    int64_t counterTestLast_ = 0;
    double counterTestLastTime_ = 0.0;

    QTabWidget* pages_ = nullptr;
    TTrxControlPage* trxPage_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QPushButton* modifyWhat_ = nullptr;
    QPushButton* apply_ = nullptr;
    QTimer timer_;
    bool stayOnTop_ = false;
};

// The dialog while it exists (it is made once and kept until the program ends), else null.
TConfigDlg* CFGDLG_Form();
// Makes it on first use, owned by the owner.
TConfigDlg* CFGDLG_Create(QWidget* owner);
// Destroys it (the program's end, and tests).
void CFGDLG_Destroy();

// The caption of the dialog.
constexpr const char* CFGDLG_CAPTION = "Telvoro   Configuration and Display Control";
constexpr int CFGDLG_MAX_MEMO_LINES = 500;

// The station-list file dialog: several lists, joined with ", " into [GENERAL] FrequencyListFile
// and loaded; 1 after OK, else 0.
int CFGDLG_SelectFrequencyListFiles(QWidget* owner, const char* currentList);
// Offers that picker to the menus outside the dialog (its windows owned by the owner), and
// withdraws it.
void CFGDLG_InstallStationListPicker(QWidget* owner);
void CFGDLG_RemoveStationListPicker();
