// The generator window TGeneratorForm ("Test Tone Generators", window 13): the three
// oscillators with a frequency slider each, noise, the AM and FM modulators, the I/Q,
// sine-table and phase-lock options, the arbitrary waveform with its mouse editor, expression
// and file, the generator's on/off switch and a PTT check box. It edits UConfig.Generator and
// the few settings around it directly; the sound thread takes them over at its next chunk.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTabWidget;

class TGeneratorForm;

// The waveform editor's image: paints the table as dots and passes mouse strokes to the form.
class TGenWaveImage : public QWidget {
  public:
    explicit TGenWaveImage(TGeneratorForm* form);

  protected:
    void paintEvent(class QPaintEvent* event) override;
    void mousePressEvent(class QMouseEvent* event) override;
    void mouseMoveEvent(class QMouseEvent* event) override;
    void mouseReleaseEvent(class QMouseEvent* event) override;

  private:
    TGeneratorForm* form_;
};

class TGeneratorForm : public QWidget {
  public:
    explicit TGeneratorForm(QWidget* parent = nullptr);
    ~TGeneratorForm() override;

    void UpdateControls();
    double GetSliderMinFreq() const;
    void SaveWindowPosition();
    void RestoreWindowPosition();

    // Handlers (named as the window's events).
    void Pnl_OnOffClick();
    void SineGeneratorChange();
    void Ed_FreqChange(int n);
    void ScrBar_freqChange(int n);
    void Ed_SinAmplChange(int n);
    void Ed_NoiseLevelChange();
    void Chk_IQOutputClick();
    void Ed_FreqMinChange();
    void Ed_FreqMaxChange();
    void Btn_FreqUnitClick(int bit);
    void Btn_FillAWFClick();
    void Btn_LoadAWFClick();
    void Btn_SaveAWFClick();
    void Img_ArbWaveMouseDown(int x, int y);
    void Img_ArbWaveMouseMove(int x, int y, bool leftHeld);
    void Img_ArbWaveMouseUp(int x, int y);

    QLabel* Pnl_OnOff = nullptr;
    QTabWidget* PageControl = nullptr;
    std::array<QCheckBox*, 3> Chk_Enable{}, Chk_AM{}, Chk_FM{};
    std::array<QComboBox*, 3> Cb_Waveform{};
    std::array<QLineEdit*, 3> Ed_Freq{};
    std::array<QScrollBar*, 3> ScrBar_freq{};
    std::array<QLineEdit*, 3> Ed_SinAmpl{};
    std::array<QSpinBox*, 3> UD_SinAmpl{};
    QCheckBox* Chk_NoiseOn = nullptr;
    QLineEdit* Ed_NoiseLevel = nullptr;
    QLineEdit* Ed_AmplModFreq = nullptr;
    QLabel* Lab_AmFreq = nullptr;
    QPushButton* Btn_AmFreqUnit = nullptr;
    QLineEdit* Ed_AmplModFactor = nullptr;
    QLineEdit* Ed_AmplModCarrier = nullptr;
    QLineEdit* Ed_AmDutyCycle = nullptr;
    QComboBox* Combo_AmplModWaveform = nullptr;
    QLineEdit* Ed_FreqModFreq = nullptr;
    QLabel* Lab_FmFreq = nullptr;
    QPushButton* Btn_FmFreqUnit = nullptr;
    QLineEdit* Ed_FreqModIndex = nullptr;
    QLineEdit* Ed_FmDutyCycle = nullptr;
    QComboBox* Combo_FreqModWavefrm = nullptr;
    QCheckBox* Chk_UseTable = nullptr;
    QCheckBox* Chk_IQOutput = nullptr;
    QCheckBox* Chk_GpsPhaseLock = nullptr;
    QCheckBox* Chk_PttOn = nullptr;
    QLineEdit* Ed_FreqMin = nullptr;
    QLineEdit* Ed_FreqMax = nullptr;
    QLineEdit* Ed_AWFExpr = nullptr;
    TGenWaveImage* Img_ArbWave = nullptr;
    QComboBox* CB_AWFEditMode = nullptr;
    QLabel* Lab_ArbWaveInfo = nullptr;
    QPushButton* Btn_LoadAWF = nullptr;
    QPushButton* Btn_SaveAWF = nullptr;
    QPushButton* Btn_FillAWF = nullptr;
    QMenu* PopupMenu1 = nullptr;

    int32_t UpdateCount = 0;
    double Fmin = 0.0;
    double Fmax = 5000.0;
    int LastMouseX = -1;
    int LastMouseY = -1;

  protected:
    void showEvent(class QShowEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;
    void contextMenuEvent(class QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* BuildOscillatorPage();
    QWidget* BuildEditorPage();
    QWidget* BuildOptionsPage();
    void ShowModulatorUnits();
    void ShowFrequency(int n, const char* format);
    void ApplyRange(QLineEdit* field, bool isMax);
    void RunWaveformFileDialog(bool save);
};

// The window while it exists, else null.
extern TGeneratorForm* GeneratorForm;

// Registers window 13 with the child-window registry; the window is made a child of the main
// window.
void GENERATORUI_Install(QWidget* mainWindow);
