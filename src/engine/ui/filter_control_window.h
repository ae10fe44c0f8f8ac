// The filter control window TFilterControlForm (window 6): shows and edits one of the two FFT
// filters of the chain (the displayed channel) through its controls, response files, plug-in
// page and the mouse-drawn response graph. Edits reach the running filter through the filter
// module's apply step, which holds the sound thread's blocks off while it rebuilds.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <string>

#include "engine/fft_filter_control.h"
#include "engine/fft_filter_graph_editor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSplitter;
class QTableWidget;
class QTabWidget;
class QTimer;

// The widget that shows the painter's image and passes the mouse on in image pixels.
class TFreqRespImage : public QWidget {
    Q_OBJECT

public:
    explicit TFreqRespImage(QWidget* parent);
    QImage Image;

signals:
    void MouseEvent(int x, int y, int event, bool left, bool right);
    void Resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

class TFilterControlForm : public QWidget {
    Q_OBJECT

public:
    explicit TFilterControlForm(QWidget* parent = nullptr);
    ~TFilterControlForm() override;

    // --- the settings ---
    void SettingsToControls();
    void ControlsToSettings();
    void MarkInvalidNotchFields();
    void ShowBinWidth();
    void FftFilterChanged();
    void Btn_ApplyClick();
    void Btn_StartStopClick();
    void Btn_BypassClick();
    void UpdateStartStopCaptions();
    void InstallSpectrumHooks();
    void FillSpecialRangesGrid();
    void ReadSpecialRangesGrid();
    void SG_SpecialRangesRowMoved(int from, int to);
    void ShowTestResults();
    void Timer1Timer();
    void SaveWindowPosition();
    void RestoreWindowPosition();

    // --- files and plug-in ---
    void Btn_FftFilterLoadClick();
    void Btn_FftFilterSaveClick();
    void Btn_LoadFFPluginClick();
    void CB_FFPCallWhenClick();
    void FillPluginParamGrid();
    bool ReadPluginParamGrid();
    void SG_FFPParamsClick(int row);
    void UpdatePluginParamSlider();
    void TB_PluginParamSliderChange(int position);
    void Mem_FFPMessagesEnter();
    void AddConsoleLine(const QString& line);

    // --- the graph ---
    void HandleGraphMouse(int x, int y, int event, bool left, bool right);
    void RedrawGraph();
    void ZoomGraph(double centre, int steps);
    void UpdateZoomButtons();
    void SetEditMode(int mode);
    void ApplySmoothing();
    void Btn_ZoomInClick();
    void Btn_ZoomOutClick();
    void Btn_ScrollLeftClick();
    void Btn_ScrollRightClick();
    void MI_ZoomInClick();

    int Channel() const;

    int UpdatingCount = 1;
    CFftGraphEditor Editor;

    // Controls above the pages.
    QComboBox* CB_FftFilterType = nullptr;
    QLineEdit* Ed_FftFC = nullptr;
    QLineEdit* Ed_FftBW = nullptr;
    QLineEdit* Ed_FftSW = nullptr;
    QComboBox* Cb_FilterFftSize = nullptr;
    QLineEdit* Ed_FftFShift = nullptr;
    QComboBox* CB_FreqShiftDir = nullptr;
    QCheckBox* Chk_FreqInversion = nullptr;
    QLineEdit* Ed_FreqInvFrom = nullptr;
    QLineEdit* Ed_FreqInvTo = nullptr;
    QPushButton* Btn_StartStop = nullptr;
    QPushButton* Btn_Bypass = nullptr;
    QPushButton* Btn_Apply = nullptr;
    QPushButton* Btn_Menu = nullptr;
    QPushButton* Btn_Help = nullptr;
    QPushButton* Btn_Close = nullptr;
    QLabel* Lab_DesignerOrPluginMsg = nullptr;
    QTabWidget* PC_FftFilter = nullptr;
    QMenu* PopMeUp = nullptr;

    // Page "Options".
    QListWidget* CLB_FftFilterOptions = nullptr;
    QCheckBox* Chk_AutoNotchEnabled = nullptr;
    QCheckBox* Chk_AutoNotchWidth = nullptr;
    QLineEdit* Ed_AutonotchSpeed = nullptr;
    QLineEdit* Ed_ANWidth = nullptr;
    QLineEdit* Ed_ANRegionW = nullptr;
    QLineEdit* Ed_ANThrsh = nullptr;
    QLineEdit* Ed_ANBurstRej = nullptr;
    QLineEdit* Ed_ANTransitionWidth = nullptr;
    QLineEdit* Ed_CombLines = nullptr;
    QLineEdit* Ed_CombSpacing = nullptr;
    QCheckBox* Chk_ANF_FL[CFG_FFTF_NUM_NOTCH_LIMITS] = {};
    QLineEdit* Ed_AnFreqRangeStart[CFG_FFTF_NUM_NOTCH_LIMITS] = {};
    QLineEdit* Ed_AnFreqRangeEnd[CFG_FFTF_NUM_NOTCH_LIMITS] = {};

    // Page "Opt.2".
    QComboBox* CB_DecimateBy = nullptr;
    QLabel* Lab_DecimationInfo = nullptr;
    QLineEdit* Ed_DenoiserLevel = nullptr;
    QLineEdit* Ed_GraphYMin = nullptr;
    QLineEdit* Ed_GraphYMax = nullptr;
    QLineEdit* Ed_ChirpRate = nullptr;
    QCheckBox* Chk_DarkBkgnd = nullptr;

    // Pages "Import/export", "Special", "Plugin", "Test".
    QLineEdit* Ed_FftFilterName = nullptr;
    QPushButton* Btn_FftFilterLoad = nullptr;
    QPushButton* Btn_FftFilterSave = nullptr;
    QTableWidget* SG_SpecialRanges = nullptr;
    QLineEdit* Ed_FFPluginName = nullptr;
    QPushButton* Btn_LoadFFPlugin = nullptr;
    QComboBox* CB_FFPCallWhen = nullptr;
    QTableWidget* SG_FFPParams = nullptr;
    QSlider* TB_PluginParamSlider = nullptr;
    QPlainTextEdit* Mem_FFPMessages = nullptr;
    QSplitter* Spl_Plugin = nullptr;
    QPlainTextEdit* Mem_TestResults = nullptr;
    QPushButton* Btn_UpdateTest = nullptr;

    // Page "Graph".
    QWidget* TS_FftFilterGraph = nullptr;
    QComboBox* CB_FftEditWhat = nullptr;
    QComboBox* CB_CurveEditMode = nullptr;
    QRadioButton* RB_FftLin = nullptr;
    QRadioButton* RB_FftLog = nullptr;
    QPushButton* Btn_ZoomIn = nullptr;
    QPushButton* Btn_ZoomOut = nullptr;
    QPushButton* Btn_ScrollLeft = nullptr;
    QPushButton* Btn_ScrollRight = nullptr;
    QSlider* TBar_G1 = nullptr;
    QSlider* TBar_G2 = nullptr;
    QLabel* TB1_Info = nullptr;
    QLabel* TB2_Info = nullptr;
    QLabel* Lab_FftResp = nullptr;
    TFreqRespImage* Img_FreqResp = nullptr;
    QMenu* PM_FftGraph = nullptr;
    QTimer* Timer1 = nullptr;

    // The timer's memory.
    int TickCount = 0;
    int ShownChannel = -1, ShownInputChannels = -1, ShownSame4All = -1;
    int SeenResponseCount[2] = {-1, -1};
    int32_t SeenMessageCounter[2] = {1, 1};
    int32_t SeenParamSetCounter = 0;
    int SliderParam = 0;
    bool RefreshControls = true;
    int ShownFftSize = -1;
    int32_t SeenBurstCount = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTopControls();
    QWidget* BuildOptionsPage();
    QWidget* BuildOpt2Page();
    QWidget* BuildFilesPage();
    QWidget* BuildSpecialPage();
    QWidget* BuildPluginPage();
    QWidget* BuildTestPage();
    QWidget* BuildGraphPage();
    void ConnectChanges();
    void ApplyDisplayed();
    void NoteResponsesSeen();
    void ShowLevelFields();
    void FillHeaderFields();
    void ShowDecimationInfo();
    void ServePluginMessages();
    void UpdateCaption();
};

// The window while it exists, else null.
TFilterControlForm* FILTCTRL_Form();
// Registers window 6 with the window registry (which also tells the script binding whether the
// window exists); made on demand, kept until the program ends.
void FILTCTRL_Install(QWidget* mainWindow);
void FILTCTRL_Destroy();
// Destroys the window and takes back its registration.
void FILTCTRL_Remove();
