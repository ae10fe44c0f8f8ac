// The calibrator window TSRCalibForm ("Sampling Rate and Frequency Correction"): settings and
// readouts of the sample-rate and the frequency-offset calibrator, the history of measured
// deviations, the transfer of a measured rate into the calibration table, the calibrator scope
// and the pulse detector's debug messages.
#pragma once

#include <QWidget>

#include <cstdint>

#include "references/calibrator_view.h"
#include "references/ui/calibrator_scope.h"

class QAction;
class QCheckBox;
class QComboBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class TCalScopeImage;

// The widget members are pointers, so forward declarations of the Qt classes are enough here.
// scope_ is held by value and needs the complete T_CalScope from the included headers. There is no
// Q_OBJECT macro, so the handlers are plain member functions: they can be connected through member
// pointers, but not through SIGNAL/SLOT strings.
class TSRCalibForm : public QWidget {
  public:
    explicit TSRCalibForm(QWidget* parent = nullptr);
    ~TSRCalibForm() override;

    // Shows the window modally (the guided switch-on of the calibration): "Ok" and "Cancel";
    // true when closed with Ok.
    bool RunModal();
    // Returns the window's own flag. QWidget::isModal() differs only in the case of its first
    // letter and reads Qt's window modality instead, so the two are easily mixed up and need not
    // agree.
    bool IsModal() const { return modal_; }

    // Handlers (named as the window's events).
    void FormShow();
    void Btn_ApplySRCalibClick();
    void Btn_CloseSRCalibClick();
    void Btn_ApplyFoCalibClick();
    void Btn_CloseFoCalibClick();
    void ApplyOptionsImmediately();
    void Cb_SyncdResampleClick();
    void CB_SRCalibAlgoChange();
    void Cb_RefFrequencyChange();
    void Cb_ScopeOptionChange();
    void Btn_SRtoTableClick();
    void Lab_CalibTableClick();
    void Btn_ShowGPSClick();
    void Btn_ClearSRHistoryClick();
    void Btn_CopySRHistoryClick();
    void Btn_ClearDebugMessagesClick();
    void Btn_Copy2ClipboardClick();
    void Btn_PauseDebugOutputClick();
    void Btn_MenuClick();
    void Timer1Timer();
    // Scope mouse and menu.
    void Img_ScopeMouseDown(QPoint pixel);
    void Img_ScopeMouseMove(QPoint pixel, bool leftButtonHeld);
    // Both arguments are QPoint, so swapping the image position and the global position would
    // compile without a warning.
    void Img_ScopeMouseUp(QPoint pixel, QPoint globalPos);
    void PM_ScopeScreenPopup();
    void MI_ZoomIntoSelectionClick();
    void MI_ZoomOutClick();
    void MI_ResetZoomClick();
    void MI_ScrollLeftClick();
    void MI_ScrollRightClick();
    void MI_SlowFadeClick();
    void MI_ScopeDisplayModeClick();
    void MI_ShowInterpolatedSegmentClick();
    void MI_ShowSubtractedSyncPulseClick();
    void MI_RestartPulseReconstructionClick();
    void MI_PauseDisplayClick();
    void MI_HelpOnScopeDisplayClick();

    // Gives a reference to the live member, not a snapshot: it follows later changes of the scope
    // and must not outlive the window.
    const T_CalScope& Scope() const { return scope_; }
    // Only marks the scope by setting both flags in one assignment; nothing is drawn inside this
    // call, so it is cheap to repeat.
    void RequestScopeRedraw() { scope_.FullRedraw = scope_.RedrawRequest = true; }
    // Null as long as the menu has not been built, because PM_ScopeScreen starts as nullptr. The
    // window keeps the pointer, so callers should not delete the menu.
    QMenu* ScopeMenu() const { return PM_ScopeScreen; }
    QMenu* DebugMenu() const { return PM_Debug; }

  protected:
    // The word "class" in the parameter names the event type on the spot, which is why the event
    // classes are missing from the forward declarations above.
    void showEvent(class QShowEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;
    void keyPressEvent(class QKeyEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;

  private:
    QWidget* BuildSrTab();
    QWidget* BuildFoTab();
    QWidget* BuildScopeTab();
    QWidget* BuildDebugTab();
    void BuildScopeMenu();
    void FillSrTab();
    void FillFoTab();
    // Returns the settings by value, so the caller can change its copy without touching the
    // widgets. Being const, the method cannot reassign members of the form.
    T_SrCalSettingsView ReadSrTab() const;
    void UpdateAlgorithmLabels();
    void FillSourceCombo(QComboBox* combo, int node);
    void ShowStatus(const char* text, uint32_t colour);
    void AppendHistory(const std::string& entry);
    void AppendDebug(const char* line);
    void ShowReadouts();
    void ShowStatusPanels();
    void DrawScope();
    void FinishModal(bool ok);

    int guard_ = 0;
    bool modal_ = false;
    int modalResult_ = 0;
    QEventLoop* modalLoop_ = nullptr;
    bool debugPaused_ = false;
    // Signed, so that -1 can serve as a start value that differs from a count beginning at 0.
    int32_t lastSrUpdate_ = -1, lastFoUpdate_ = -1;
    int32_t lastSrMessage_ = -1, lastFoMessage_ = -1;
    // The start value 0xFFFFFFFE does not fit into 24 bits, so no plain 0xRRGGBB colour can be
    // equal to it.
    uint32_t lastSrColour_ = 0xFFFFFFFEu, lastFoColour_ = 0xFFFFFFFEu;
    int32_t lastMeasurement_ = -1;
    int32_t lastBlockCount_ = -1, lastScopeUpdate_ = -1;
    int lastResampleIndex_ = -1, lastScopeOptIndex_ = -1;
    // Lives exactly as long as the window. Scope() hands it out read-only, and
    // RequestScopeRedraw() is the public way to mark it for drawing.
    T_CalScope scope_;

    // This and the widget pointers below start as null, so a method that uses them must not run
    // before the tabs have been built.
    QTabWidget* PageControl1 = nullptr;
    // First tab.
    QCheckBox *Chk_CalibEnabled = nullptr, *Chk_MeasureOnly = nullptr, *Chk_SRcalComplexInput = nullptr;
    QComboBox *Cb_SRcal_SourceChannel = nullptr, *CB_SRCalibAlgo = nullptr, *Cb_RefFrequency = nullptr;
    QLabel* Lab_SR_Periodicity = nullptr;
    QLineEdit *Ed_SRCalib_Periodicity = nullptr, *Ed_SyncPulseWidth = nullptr, *Ed_MinRefAmpl = nullptr,
              *Ed_SRCalib_UpdateCycle = nullptr, *Ed_ObservedBandwidth = nullptr, *Ed_MaxSRLockOffset = nullptr,
              *Ed_SR_Averages = nullptr;
    QComboBox *Cb_ScopeOption = nullptr, *Cb_SyncdResample = nullptr;
    QCheckBox *Chk_GpsPhaseLock = nullptr, *Chk_PulseOutput = nullptr, *Chk_NMEA_after_SyncPulse = nullptr,
              *Chk_SubtractSyncPulse = nullptr, *Chk_AlternativeAlgo = nullptr;
    QLineEdit *Ed_CurrLockedSR = nullptr, *Ed_SRinTable = nullptr;
    QLabel *Lab_DecimationScheme = nullptr, *Lab_SignalLevels = nullptr, *Lab_RefLockPhase = nullptr,
           *Lab_SRTimeInfo = nullptr, *Pnl_Status = nullptr;
    QPlainTextEdit* Mem_SR_History = nullptr;
    // Lab_CalibTable is a QPushButton in spite of its label prefix, so it has the clicked signal
    // that a QLabel lacks.
    QPushButton *Btn_ApplySRCalib = nullptr, *Btn_CloseSRCalib = nullptr, *Btn_SRtoTable = nullptr,
                *Btn_HelpSRCalib = nullptr, *Btn_ShowGPS = nullptr, *Btn_ClearSRHistory = nullptr,
                *Btn_CopySRHistory = nullptr, *Lab_CalibTable = nullptr;
    // Second tab.
    QCheckBox *Chk_FOC_Enabled = nullptr, *Chk_FOcal_ComplexInput = nullptr;
    QComboBox* Cb_FOcal_SourceChannel = nullptr;
    QLineEdit *Ed_FOC_MinAmpl = nullptr, *Ed_FOC_RefFreq = nullptr, *Ed_FOC_Bandwidth = nullptr,
              *Ed_FOC_MaxOffset = nullptr, *Ed_FOC_Averages = nullptr, *Ed_FOC_MeasuredFreq = nullptr,
              *Ed_FOC_AvrgOffset = nullptr;
    QLabel *Lab_FOC_Phase = nullptr, *Lab_FOC_Levels = nullptr, *Pnl_FOC_Status = nullptr;
    QPushButton *Btn_ApplyFoCalib = nullptr, *Btn_CloseFoCalib = nullptr, *Btn_HelpFoCalib = nullptr;
    // Scope tab.
    TCalScopeImage* Img_Scope = nullptr;
    QMenu* PM_ScopeScreen = nullptr;
    QAction *MI_MarkedArea = nullptr, *MI_ZoomIntoSelection = nullptr, *MI_SlowFade = nullptr,
            *MI_ShowInterpolatedSegment = nullptr, *MI_ShowSubtractedSyncPulse = nullptr, *MI_PauseDisplay = nullptr;
    // Debug tab.
    QPlainTextEdit* Mem_Debug = nullptr;
    QPushButton *Btn_ClearDebugMessages = nullptr, *Btn_Copy2Clipboard = nullptr, *Btn_PauseDebugOutput = nullptr,
                *Btn_Menu = nullptr;
    QMenu* PM_Debug = nullptr;
    QTimer* Timer1 = nullptr;
};

// Registers the window as CHILD_SR_CALIBRATOR (made on demand, owned by the main window).
void SRCALUI_Install(QWidget* mainWindow);
void SRCALUI_Remove();
// The window shown modally (made when missing); true when closed with Ok.
bool SRCALUI_ShowModal();
