// The window "Screen Capture, Periodic and Scheduled Actions": five tabs that edit a working
// copy of the periodic action, the schedule, the conditional actions and the screen capture
// settings, written back by Apply or OK; test buttons that run the shown macros at once; the
// conditional actions' load, save, edit, pause, step, breakpoints and watch field.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "script/periodic_action_window.h"

class TPeriodicActionForm : public QWidget {
    Q_OBJECT
public:
    explicit TPeriodicActionForm(QWidget* parent = nullptr);
    ~TPeriodicActionForm() override;

    void UpdateControls();
    void ReadControls();
    void ShowCurrentTime(const char* text);
    void RefreshStatus();
    void ClearPreview(bool withText);
    void UpdatePreview();
    void LoadConditionGrid(bool force);
    bool ExportConditions(const char* title);
    void SaveWindowPosition();
    void RestoreWindowPosition();

    // Event handlers with their designed names.
    void FormActivate();
    void Btn_OKClick();
    void Btn_CancelClick();
    void Btn_ApplyClick();
    void Btn_HelpClick();
    void Ed_CountSkedsChange();
    void Sg_ScheduleSelectCell(int row);
    void Btn_TestScheduledActionClick();
    void Btn_TestPeriodicMacroClick();
    void Btn_CaptureNowClick();
    void Lab_ScreenCaptLinkClick();
    void Btn_LoadCaptureMacrosClick();
    void Btn_TestCondActionClick();
    void Btn_LoadCondsClick();
    void Btn_SaveCondsClick();
    void Btn_EditCondsClick();
    void Btn_InitCondsClick();
    void Btn_CA_PauseContinueClick();
    void Btn_CA_SingleStepClick();
    void Chk_CA_CallingOptionsModified();
    void SG_ConditionalActionsSelectCell(int row);
    void MI_CA_ToggleBreakpointClick(int line);
    // The interpreter's help page at the hovered word; nothing without one.
    void MI_CA_HelpOnKeywordClick();
    void SG_ConditionalActionsMouseMove(const QPoint& at);
    const std::string& HoveredWord() const { return hoveredWord_; }

    T_PeriodicFormConfig& WorkingCopy() { return *copy_; }
    // The file dialogs; tests answer them.
    static std::function<bool(QWidget* owner, T_FileDialogRequest& request, bool save)> FileDialog;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreatePeriodicTab();
    void CreateScheduleTab();
    void CreateConditionsTab();
    void CreateCaptureTab();
    void CreateMacrosTab();
    T_PeriodicFormControls Controls() const;
    void ShowControls(const T_PeriodicFormControls& c);
    void RefreshCopyAndRead();
    void ShowCondResult(const QString& text, uint32_t colour, int32_t state);
    void PaintConditionGrid();
    void InstallViews();

    std::unique_ptr<T_PeriodicFormConfig> copy_;
    int updating_ = 1;  // the update lock: 1 from creation until the first activation
    bool gridEdited_ = false;
    QMetaObject::Connection focusWatch_;  // clears gridEdited_ when the focus leaves the grid
    std::string lastTableFile_;
    std::string lastEditedFile_;
    int32_t pausedShown_ = -1;
    int32_t stepShown_ = -1;
    // The pause, resume line and stepped line the number column was last painted with.
    int32_t marksPainted_[3] = {-1, -1, -1};
    int hoveredRow_ = -1;
    std::string hoveredWord_;

    QTabWidget* PC_Tabs = nullptr;
    QCheckBox* Chk_TimerActive = nullptr;
    QLineEdit* Ed_From = nullptr;
    QLineEdit* Ed_To = nullptr;
    QLineEdit* Ed_Interval = nullptr;
    QPlainTextEdit* Mem_PerActions = nullptr;
    QLabel* Lab_PA_CurrentTime = nullptr;
    QLineEdit* Ed_PeriodicTestResult = nullptr;
    QCheckBox* Chk_ScheduleActive = nullptr;
    QSpinBox* UD_CountSkeds = nullptr;
    QTableWidget* Sg_Schedule = nullptr;
    QLabel* Lab_SA_CurrentTime = nullptr;
    QPushButton* Btn_TestScheduledAction = nullptr;
    QLineEdit* Ed_SchedTestResult = nullptr;
    QCheckBox* Chk_CA_Periodic = nullptr;
    QCheckBox* Chk_CA_on_FFT = nullptr;
    QLineEdit* Ed_CondActEvalIntv = nullptr;
    QTableWidget* SG_ConditionalActions = nullptr;
    QPushButton* Btn_CA_PauseContinue = nullptr;
    QPushButton* Btn_CA_SingleStep = nullptr;
    QPushButton* Btn_TestCondAction = nullptr;
    QLineEdit* Ed_CondTestResult = nullptr;
    QLineEdit* Ed_WatchExpr = nullptr;
    QLineEdit* Ed_WatchResult = nullptr;
    QLineEdit* Ed_SequenceIndex = nullptr;
    QLineEdit* Ed_SequenceName = nullptr;
    QComboBox* CB_ShowCaptureInfoAs = nullptr;
    QComboBox* CB_CaptureInfoPos = nullptr;
    QComboBox* CB_CaptureStackHow = nullptr;
    QPlainTextEdit* Mem_InfoDefs = nullptr;
    QCheckBox* Chk_ColorLegend = nullptr;
    QCheckBox* CHK_RDFcompass = nullptr;
    QComboBox* CB_CaptureFileType = nullptr;
    QLineEdit* Ed_JpegQuality = nullptr;
    QLabel* Img_Preview = nullptr;
    QPlainTextEdit* Mem_MacrosAfterCapture = nullptr;
};

// The one window: made on first use, kept until the program ends.
TPeriodicActionForm* PERIFORM_Form();
TPeriodicActionForm* PERIFORM_CreateForm(QWidget* mainWindow);
