// The configuration dialog "Telvoro   Configuration and Display Control": one modeless window
// over the two configuration records and the direction finder's record, with a page per topic.
// UpdateControls copies the records into every control, ApplyControls copies them back with
// plausibility checks and raises the requests that make the main timer adopt the settings.
// Closing without Apply discards the edits (the few controls that act at once excepted).
#pragma once

#include <QDialog>
#include <QTimer>

#include <string>

#include "config/freq_marker_settings.h"
#include "config/ui/config_bindings.h"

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
    QWidget* BuildNotAvailablePage(const char* objectName);
    QWidget* BuildSystemPage();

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
    void ChooseFont(TColorButton* panel, bool blackColour);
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
