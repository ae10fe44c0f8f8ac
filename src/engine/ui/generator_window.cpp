// The generator window: its controls, what each writes into the settings, and the arbitrary
// waveform's mouse editor, expression and file.
#include "engine/ui/generator_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <string>

#include "app/main_window.h"
#include "app/splash_screen.h"
#include "app/ui/file_dialog.h"
#include "config/circuit_settings.h"
#include "config/data_folders.h"
#include "config/sound_thread_settings.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
#include "engine/circuit_nodes.h"
#include "engine/generator_controls.h"
#include "engine/generator_script.h"
#include "engine/node_rates.h"
#include "engine/signal_generator.h"
#include "engine/sound_module.h"
#include "engine/ui/engine_forms.h"
#include "platform/instance_info.h"
#include "script/formatting.h"
#include "script/interpreter_context.h"
#include "util/help_launcher.h"
#include "util/str_lib.h"
#include "util/units.h"

TGeneratorForm* GeneratorForm = nullptr;

namespace {

constexpr int kHelpGenerator = 700;
constexpr int kHelpPhaseLock = 702;
const char* const kWaveNames[] = {"sine", "rectangle", "triangle", "sawtooth", "arbitrary"};

// Raises the update counter while the window writes its own controls.
class UpdateGuard {
  public:
    explicit UpdateGuard(int32_t& counter) : counter_(counter) { ++counter_; }
    ~UpdateGuard() { --counter_; }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

  private:
    int32_t& counter_;
};

QString Format(const char* format, double value)
{
    char text[64];
    CLI_FormatNumber(format, value, text, sizeof text);
    return QString::fromLatin1(text);
}

double Evaluate(const QLineEdit* field, double defaultValue)
{
    return CLI_EvalNumericText(8, field->text().toUtf8().constData(), defaultValue);
}

void SetText(QLineEdit* field, const QString& text)
{
    // Only a change moves the cursor, so a field being typed into keeps its place.
    if (field->text() != text) field->setText(text);
}

QComboBox* WaveList(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const char* wave : kWaveNames) box->addItem(wave);
    return box;
}

QLineEdit* Field(QWidget* parent, const QString& name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setMaximumWidth(110);
    return field;
}

double FftInputRate()
{
    return SOUND_GetNodeSampleRate(NODE_FFT_INPUT);
}

void SetFieldColour(QLineEdit* field, T_GenRangeColour colour)
{
    QPalette p = field->palette();
    QColor c = QWidget().palette().color(QPalette::Base);
    if (colour == T_GenRangeColour::OutOfLimits) c = QColor::fromRgb(GENERATOR_OUT_OF_LIMITS_RGB);
    if (colour == T_GenRangeColour::Crossed) c = Qt::yellow;
    p.setColor(QPalette::Base, c);
    field->setPalette(p);
}

void RefreshVisibleForm()
{
    if (GeneratorForm != nullptr && GeneratorForm->isVisible()) GeneratorForm->UpdateControls();
}

}  // namespace

// ---- The waveform editor's image ----

TGenWaveImage::TGenWaveImage(TGeneratorForm* form) : QWidget(form), form_(form)
{
    setObjectName("Img_ArbWave");
    setMinimumSize(256, 128);
    setMouseTracking(false);
}

void TGenWaveImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    const int n = std::min<int>(std::max<int>(SOUND_ArbitraryWaveformLength, 0), 1024);
    for (int i = 0; i < n; ++i) {
        painter.drawPoint(i * width() / n, GENERATOR_WaveformValueToY(SOUND_ArbitraryWaveform[i], height()));
    }
}

void TGenWaveImage::mousePressEvent(QMouseEvent* event)
{
    form_->Img_ArbWaveMouseDown(event->position().toPoint().x(), event->position().toPoint().y());
}

void TGenWaveImage::mouseMoveEvent(QMouseEvent* event)
{
    form_->Img_ArbWaveMouseMove(event->position().toPoint().x(), event->position().toPoint().y(),
                                (event->buttons() & Qt::LeftButton) != 0);
}

void TGenWaveImage::mouseReleaseEvent(QMouseEvent* event)
{
    form_->Img_ArbWaveMouseUp(event->position().toPoint().x(), event->position().toPoint().y());
}

// ---- The form ----

TGeneratorForm::TGeneratorForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    UpdateGuard guard(UpdateCount);
    setObjectName("GeneratorForm");
    QString caption = "Test Tone Generators";
    if (InstanceInfo.InstanceNr != 0) caption += QString(" [%1]").arg(InstanceInfo.InstanceNr + 1);
    setWindowTitle(caption);

    auto* layout = new QVBoxLayout(this);
    Pnl_OnOff = new QLabel(this);
    Pnl_OnOff->setObjectName("Pnl_OnOff");
    Pnl_OnOff->setAlignment(Qt::AlignCenter);
    Pnl_OnOff->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Pnl_OnOff->setAutoFillBackground(true);
    Pnl_OnOff->installEventFilter(this);
    layout->addWidget(Pnl_OnOff);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl1");
    PageControl->addTab(BuildOscillatorPage(), "Generators and Modulators");
    PageControl->addTab(BuildEditorPage(), "Arbitrary Waveform Editor");
    PageControl->addTab(BuildOptionsPage(), "Options");
    layout->addWidget(PageControl);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    QAction* stayOnTop = PopupMenu1->addAction("Stay on top");
    stayOnTop->setObjectName("Menu_StayOnTop");
    stayOnTop->setCheckable(true);
    connect(PopupMenu1, &QMenu::aboutToShow, this,
            [this, stayOnTop] { stayOnTop->setChecked((windowFlags() & Qt::WindowStaysOnTopHint) != 0); });
    connect(stayOnTop, &QAction::triggered, this, [this] {
        const bool visible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, (windowFlags() & Qt::WindowStaysOnTopHint) == 0);
        if (visible) show();
    });
    QAction* help = PopupMenu1->addAction("Help");
    help->setObjectName("Menu_Help");
    connect(help, &QAction::triggered, this, [] { HELP_ShowTopic(kHelpGenerator); });

    RestoreWindowPosition();
    SplashScreen_SetText(nullptr, "created generator form");
    GeneratorForm = this;
    GENERATOR_WindowRefreshHook = RefreshVisibleForm;
}

TGeneratorForm::~TGeneratorForm()
{
    if (GeneratorForm == this) {
        GeneratorForm = nullptr;
        GENERATOR_WindowRefreshHook = nullptr;
    }
}

QWidget* TGeneratorForm::BuildOscillatorPage()
{
    auto* page = new QWidget(this);
    page->setObjectName("TS_Generators");
    auto* grid = new QGridLayout(page);
    // A click on it shows the slider range on the "Options" page.
    auto* label5 = new QLabel("<u>Frequency Slider</u>", page);
    label5->setObjectName("Label5");
    label5->installEventFilter(this);
    grid->addWidget(label5, 0, 0, 1, 2);
    grid->addWidget(new QLabel("Frequency [Hz]", page), 0, 2);
    grid->addWidget(new QLabel("Level (0dB=max)", page), 0, 4);
    for (int i = 0; i < 3; ++i) {
        const int n = i + 1;
        const int row = 1 + 2 * i;
        Chk_Enable[i] = new QCheckBox(QString("Osc %1").arg(n), page);
        Chk_Enable[i]->setObjectName(QString("Chk_Enable%1").arg(n));
        Cb_Waveform[i] = WaveList(page, "");
        Cb_Waveform[i]->setObjectName(QString("Cb_Waveform%1").arg(n));
        Ed_Freq[i] = Field(page, QString("Ed_Freq%1").arg(n));
        Ed_SinAmpl[i] = Field(page, QString("Ed_Sin%1Ampl").arg(n));
        UD_SinAmpl[i] = new QSpinBox(page);
        UD_SinAmpl[i]->setObjectName(QString("UD_Sin%1Ampl").arg(n));
        UD_SinAmpl[i]->setRange(-120, 0);
        Chk_AM[i] = new QCheckBox("AM", page);
        Chk_AM[i]->setObjectName(QString("Chk_AM%1").arg(n));
        Chk_FM[i] = new QCheckBox("FM", page);
        Chk_FM[i]->setObjectName(QString("Chk_FM%1").arg(n));
        ScrBar_freq[i] = new QScrollBar(Qt::Horizontal, page);
        ScrBar_freq[i]->setObjectName(i == 0 ? QString("ScrBar_freq") : QString("ScrBar_freq%1").arg(n));
        grid->addWidget(Chk_Enable[i], row, 0);
        grid->addWidget(Cb_Waveform[i], row, 1);
        grid->addWidget(Ed_Freq[i], row, 2);
        grid->addWidget(Ed_SinAmpl[i], row, 3);
        grid->addWidget(UD_SinAmpl[i], row, 4);
        grid->addWidget(Chk_AM[i], row, 5);
        grid->addWidget(Chk_FM[i], row, 6);
        grid->addWidget(ScrBar_freq[i], row + 1, 0, 1, 7);
        for (QCheckBox* box : {Chk_Enable[i], Chk_AM[i], Chk_FM[i]}) {
            connect(box, &QCheckBox::clicked, this, &TGeneratorForm::SineGeneratorChange);
        }
        connect(Cb_Waveform[i], &QComboBox::activated, this, &TGeneratorForm::SineGeneratorChange);
        connect(Ed_Freq[i], &QLineEdit::textChanged, this, [this, i] { Ed_FreqChange(i); });
        connect(ScrBar_freq[i], &QScrollBar::valueChanged, this, [this, i] { ScrBar_freqChange(i); });
        connect(Ed_SinAmpl[i], &QLineEdit::textChanged, this, [this, i] { Ed_SinAmplChange(i); });
        connect(UD_SinAmpl[i], &QSpinBox::valueChanged, this, [this, i](int v) {
            if (UpdateCount == 0) Ed_SinAmpl[i]->setText(QString::number(v));
        });
    }
    int row = 7;
    Chk_NoiseOn = new QCheckBox("Noise", page);
    Chk_NoiseOn->setObjectName("Chk_NoiseOn");
    Ed_NoiseLevel = Field(page, "Ed_NoiseLevel");
    grid->addWidget(Chk_NoiseOn, row, 0);
    grid->addWidget(Ed_NoiseLevel, row, 3);
    grid->addWidget(new QLabel("dB / sqrt(Hz)", page), row, 4);
    connect(Chk_NoiseOn, &QCheckBox::clicked, this, [](bool on) { UConfig.Generator.NoiseOn = on ? 1 : 0; });
    connect(Ed_NoiseLevel, &QLineEdit::textChanged, this, &TGeneratorForm::Ed_NoiseLevelChange);

    // One modulator's group: frequency with its unit button and waveform list, then the
    // labelled fields of the second and third rows.
    struct Labelled {
        const char* label;
        QLineEdit* field;
    };
    const auto modulator = [&](const char* title, const char* prefix, QLineEdit* freq, QLabel*& freqLabel,
                               QPushButton*& unit, QComboBox*& wave, const char* waveName, int bit,
                               std::initializer_list<Labelled> fields, int row) {
        auto* box = new QGroupBox(title, page);
        auto* g = new QGridLayout(box);
        freqLabel = new QLabel("Freq", box);
        freqLabel->setObjectName(QString("Lab_%1Freq").arg(prefix));
        unit = new QPushButton("Hz", box);
        unit->setObjectName(QString("Btn_%1FreqUnit").arg(prefix));
        unit->setMaximumWidth(40);
        wave = WaveList(box, waveName);
        g->addWidget(freqLabel, 0, 0);
        g->addWidget(freq, 0, 1);
        g->addWidget(unit, 0, 2);
        g->addWidget(wave, 0, 3);
        int i = 0;
        for (const Labelled& f : fields) {
            g->addWidget(new QLabel(f.label, box), 1 + i / 2, 2 * (i % 2));
            g->addWidget(f.field, 1 + i / 2, 2 * (i % 2) + 1);
            ++i;
        }
        grid->addWidget(box, row, 0, 1, 7);
        connect(unit, &QPushButton::clicked, this, [this, bit] { Btn_FreqUnitClick(bit); });
        connect(wave, &QComboBox::activated, this, [this, bit](int index) {
            if (UpdateCount != 0) return;
            (bit == CFG_GENERATOR_AM_AS_PERIOD ? UConfig.Generator.AmModWave : UConfig.Generator.FmModWave) = index;
        });
    };
    Ed_AmplModFreq = Field(page, "Ed_AmplModFreq");
    Ed_AmplModFactor = Field(page, "Ed_AmplModFactor");
    Ed_AmplModCarrier = Field(page, "Ed_AmplModCarrier");
    Ed_AmDutyCycle = Field(page, "Ed_AmDutyCycle");
    modulator("Amplitude modulator", "Am", Ed_AmplModFreq, Lab_AmFreq, Btn_AmFreqUnit, Combo_AmplModWaveform,
              "Combo_AmplModWaveform", CFG_GENERATOR_AM_AS_PERIOD,
              {{"Factor", Ed_AmplModFactor}, {"Carrier", Ed_AmplModCarrier}, {"Duty %", Ed_AmDutyCycle}}, 8);
    Ed_FreqModFreq = Field(page, "Ed_FreqModFreq");
    Ed_FreqModIndex = Field(page, "Ed_FreqModIndex");
    Ed_FmDutyCycle = Field(page, "Ed_FmDutyCycle");
    modulator("Frequency modulator", "Fm", Ed_FreqModFreq, Lab_FmFreq, Btn_FmFreqUnit, Combo_FreqModWavefrm,
              "Combo_FreqModWavefrm", CFG_GENERATOR_FM_AS_PERIOD,
              {{"Deviation", Ed_FreqModIndex}, {"Duty %", Ed_FmDutyCycle}}, 9);
    for (QLineEdit* e : {Ed_AmplModFreq, Ed_AmplModFactor, Ed_AmplModCarrier, Ed_AmDutyCycle, Ed_FreqModFreq,
                         Ed_FreqModIndex, Ed_FmDutyCycle}) {
        connect(e, &QLineEdit::textChanged, this, &TGeneratorForm::SineGeneratorChange);
    }

    Chk_UseTable = new QCheckBox("use table", page);
    Chk_UseTable->setObjectName("Chk_UseTable");
    Chk_IQOutput = new QCheckBox("I/Q output", page);
    Chk_IQOutput->setObjectName("Chk_IQOutput");
    Chk_PttOn = new QCheckBox("PTT ON", page);
    Chk_PttOn->setObjectName("Chk_PttOn");
    grid->addWidget(Chk_UseTable, 10, 0, 1, 2);
    grid->addWidget(Chk_IQOutput, 10, 2, 1, 2);
    grid->addWidget(Chk_PttOn, 10, 4, 1, 2);
    connect(Chk_UseTable, &QCheckBox::clicked, this, [](bool on) { UConfig.Generator.UseSineTable = on ? 1 : 0; });
    connect(Chk_IQOutput, &QCheckBox::clicked, this, &TGeneratorForm::Chk_IQOutputClick);
    connect(Chk_PttOn, &QCheckBox::clicked, this, [](bool on) { SERIAL_SetPTT(on ? 1 : 0); });
    return page;
}

QWidget* TGeneratorForm::BuildEditorPage()
{
    auto* page = new QWidget(this);
    page->setObjectName("TS_ArbWaveEditor");
    auto* grid = new QGridLayout(page);
    Img_ArbWave = new TGenWaveImage(this);
    Img_ArbWave->setParent(page);
    grid->addWidget(Img_ArbWave, 0, 0, 1, 4);
    CB_AWFEditMode = new QComboBox(page);
    CB_AWFEditMode->setObjectName("CB_AWFEditMode");
    CB_AWFEditMode->addItems({"Points", "Lines"});
    grid->addWidget(CB_AWFEditMode, 1, 0);
    Lab_ArbWaveInfo = new QLabel(page);
    Lab_ArbWaveInfo->setObjectName("Lab_ArbWaveInfo");
    grid->addWidget(Lab_ArbWaveInfo, 1, 1, 1, 3);
    grid->addWidget(new QLabel("y(x) =", page), 2, 0);
    Ed_AWFExpr = new QLineEdit(page);
    Ed_AWFExpr->setObjectName("Ed_AWFExpr");
    Ed_AWFExpr->setMaxLength(255);
    grid->addWidget(Ed_AWFExpr, 2, 1, 1, 3);
    Btn_FillAWF = new QPushButton("Fill", page);
    Btn_FillAWF->setObjectName("Btn_FillAWF");
    Btn_LoadAWF = new QPushButton("Load", page);
    Btn_LoadAWF->setObjectName("Btn_LoadAWF");
    Btn_SaveAWF = new QPushButton("Save", page);
    Btn_SaveAWF->setObjectName("Btn_SaveAWF");
    grid->addWidget(Btn_FillAWF, 3, 1);
    grid->addWidget(Btn_LoadAWF, 3, 2);
    grid->addWidget(Btn_SaveAWF, 3, 3);
    connect(Btn_FillAWF, &QPushButton::clicked, this, &TGeneratorForm::Btn_FillAWFClick);
    connect(Ed_AWFExpr, &QLineEdit::returnPressed, this, &TGeneratorForm::Btn_FillAWFClick);
    connect(Btn_LoadAWF, &QPushButton::clicked, this, &TGeneratorForm::Btn_LoadAWFClick);
    connect(Btn_SaveAWF, &QPushButton::clicked, this, &TGeneratorForm::Btn_SaveAWFClick);
    return page;
}

QWidget* TGeneratorForm::BuildOptionsPage()
{
    auto* page = new QWidget(this);
    page->setObjectName("TS_Options");
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel("Frequency Slider", page), 0, 0, 1, 2);
    grid->addWidget(new QLabel("min [Hz]", page), 1, 0);
    Ed_FreqMin = Field(page, "Ed_FreqMin");
    grid->addWidget(Ed_FreqMin, 1, 1);
    grid->addWidget(new QLabel("max [Hz]", page), 2, 0);
    Ed_FreqMax = Field(page, "Ed_FreqMax");
    grid->addWidget(Ed_FreqMax, 2, 1);
    Chk_GpsPhaseLock = new QCheckBox("GPS phase lock (or phases locked to timestamps when available)", page);
    Chk_GpsPhaseLock->setObjectName("Chk_GpsPhaseLock");
    grid->addWidget(Chk_GpsPhaseLock, 3, 0, 1, 3);
    auto* phaseHelp = new QPushButton("?", page);
    phaseHelp->setObjectName("Btn_HelpOnPhaseLock");
    grid->addWidget(phaseHelp, 3, 3);
    grid->setRowStretch(4, 1);
    connect(Ed_FreqMin, &QLineEdit::textChanged, this, &TGeneratorForm::Ed_FreqMinChange);
    connect(Ed_FreqMax, &QLineEdit::textChanged, this, &TGeneratorForm::Ed_FreqMaxChange);
    connect(Chk_GpsPhaseLock, &QCheckBox::clicked, this, [this](bool on) {
        if (UpdateCount == 0) UConfig.PhasesLockedToGPS = on ? 1 : 0;
    });
    connect(phaseHelp, &QPushButton::clicked, this, [] { HELP_ShowTopic(kHelpPhaseLock); });
    return page;
}

void TGeneratorForm::showEvent(QShowEvent* event)
{
    {
        UpdateGuard guard(UpdateCount);
        Ed_AWFExpr->setText(QString::fromUtf8(UConfig.Generator.ArbitraryWaveformFormula));
    }
    UpdateControls();
    QWidget::showEvent(event);
}

void TGeneratorForm::closeEvent(QCloseEvent* event)
{
    SaveWindowPosition();
    event->accept();
}

void TGeneratorForm::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu1->popup(event->globalPos());
}

bool TGeneratorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Pnl_OnOff && event->type() == QEvent::MouseButtonRelease) {
        Pnl_OnOffClick();
        return true;
    }
    if (watched->objectName() == "Label5" && event->type() == QEvent::MouseButtonRelease) {
        PageControl->setCurrentIndex(2);  // "Options"
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TGeneratorForm::ShowModulatorUnits()
{
    const T_GeneratorConfig& g = UConfig.Generator;
    const bool amPeriod = (UConfig.SignalGeneratorUnits & CFG_GENERATOR_AM_AS_PERIOD) != 0;
    const bool fmPeriod = (UConfig.SignalGeneratorUnits & CFG_GENERATOR_FM_AS_PERIOD) != 0;
    Lab_AmFreq->setText(amPeriod ? "Period" : "Freq");
    Btn_AmFreqUnit->setText(amPeriod ? "sec" : "Hz");
    Lab_FmFreq->setText(fmPeriod ? "Period" : "Freq");
    Btn_FmFreqUnit->setText(fmPeriod ? "sec" : "Hz");
    SetText(Ed_AmplModFreq, Format("###0.#########", GENERATOR_FreqToUnitValue(g.AmModFreq, amPeriod)));
    SetText(Ed_FreqModFreq, Format("###0.#########", GENERATOR_FreqToUnitValue(g.FmModFreq, fmPeriod)));
}

void TGeneratorForm::ShowFrequency(int n, const char* format)
{
    SetText(Ed_Freq[n], Format(format, UConfig.Generator.Osc[n].SinFreq));
}

void TGeneratorForm::UpdateControls()
{
    UpdateGuard guard(UpdateCount);
    T_GeneratorConfig& g = UConfig.Generator;
    const bool on = UConfig.StartSignalGenerator != 0;
    Pnl_OnOff->setText(on ? "Turn Off" : "Turn ON");
    QPalette p = Pnl_OnOff->palette();
    p.setColor(QPalette::Window, on ? QColor(Qt::green) : QWidget().palette().color(QPalette::Button));
    Pnl_OnOff->setPalette(p);
    Fmin = UConfig.FSliderMin;
    Fmax = UConfig.FSliderMax;
    SetText(Ed_FreqMin, QString::number(UConfig.FSliderMin));
    SetText(Ed_FreqMax, QString::number(UConfig.FSliderMax));
    for (int i = 0; i < 3; ++i) {
        T_OscillatorConfig& o = g.Osc[i];
        if (o.Wave < 0 || o.Wave > 4) o.Wave = 0;
        Chk_Enable[i]->setChecked(o.Enabled != 0);
        Chk_AM[i]->setChecked(o.AmMod != 0);
        Chk_FM[i]->setChecked(o.FmMod != 0);
        Cb_Waveform[i]->setCurrentIndex(o.Wave);
        ShowFrequency(i, "##0.###");
        ScrBar_freq[i]->setMaximum(GENERATOR_SliderMaxPosition(Fmax));
        ScrBar_freq[i]->setValue(GENERATOR_FreqToSliderPosition(o.SinFreq, Fmin, Fmax, ScrBar_freq[i]->maximum()));
        const double dB = UTL_LinToDb(o.SinAmpl);
        SetText(Ed_SinAmpl[i], Format("##0", dB));
        UD_SinAmpl[i]->setValue(static_cast<int>(std::lround(std::max(-120.0, std::min(0.0, dB)))));
    }
    if (g.AmModWave < 0 || g.AmModWave > 4) g.AmModWave = 0;
    if (g.FmModWave < 0 || g.FmModWave > 4) g.FmModWave = 0;
    Chk_NoiseOn->setChecked(g.NoiseOn != 0);
    SetText(Ed_NoiseLevel, Format("##0", g.NoiseLevel));
    ShowModulatorUnits();
    SetText(Ed_AmplModFactor, Format("#0.##", g.AmModFactor));
    SetText(Ed_AmplModCarrier, Format("#0.##", g.AmModCarrier));
    SetText(Ed_AmDutyCycle, Format("##0.##", g.AmDutyCyclePcnt));
    Combo_AmplModWaveform->setCurrentIndex(g.AmModWave);
    SetText(Ed_FreqModIndex, Format("#0.##", g.FmModDeviation));
    SetText(Ed_FmDutyCycle, Format("##0.##", g.FmDutyCyclePcnt));
    Combo_FreqModWavefrm->setCurrentIndex(g.FmModWave);
    Chk_UseTable->setChecked(g.UseSineTable != 0);
    Chk_IQOutput->setChecked(g.IQOutput != 0);
    Chk_GpsPhaseLock->setChecked(UConfig.PhasesLockedToGPS != 0);
    Chk_PttOn->setChecked(SERIAL_PttState.load() != 0);
    Img_ArbWave->update();
}

double TGeneratorForm::GetSliderMinFreq() const
{
    return GENERATOR_SliderMinFreq(UConfig.Generator.IQOutput != 0, FftInputRate());
}

void TGeneratorForm::Pnl_OnOffClick()
{
    UConfig.StartSignalGenerator = UConfig.StartSignalGenerator != 0 ? 0 : 1;
    UpdateControls();
}

void TGeneratorForm::Btn_FreqUnitClick(int bit)
{
    UConfig.SignalGeneratorUnits ^= bit;
    UpdateControls();
}

void TGeneratorForm::SineGeneratorChange()
{
    if (UpdateCount != 0) return;
    T_GeneratorConfig& g = UConfig.Generator;
    for (int i = 0; i < 3; ++i) {
        g.Osc[i].Enabled = Chk_Enable[i]->isChecked() ? 1 : 0;
        g.Osc[i].AmMod = Chk_AM[i]->isChecked() ? 1 : 0;
        g.Osc[i].FmMod = Chk_FM[i]->isChecked() ? 1 : 0;
        g.Osc[i].Wave = Cb_Waveform[i]->currentIndex();
    }
    const bool amPeriod = (UConfig.SignalGeneratorUnits & CFG_GENERATOR_AM_AS_PERIOD) != 0;
    const bool fmPeriod = (UConfig.SignalGeneratorUnits & CFG_GENERATOR_FM_AS_PERIOD) != 0;
    g.AmModFreq = GENERATOR_UnitValueToFreq(
        Evaluate(Ed_AmplModFreq, GENERATOR_FreqToUnitValue(g.AmModFreq, amPeriod)), amPeriod);
    g.FmModFreq = GENERATOR_UnitValueToFreq(
        Evaluate(Ed_FreqModFreq, GENERATOR_FreqToUnitValue(g.FmModFreq, fmPeriod)), fmPeriod);
    g.AmModFactor = Evaluate(Ed_AmplModFactor, g.AmModFactor);
    g.AmModCarrier = Evaluate(Ed_AmplModCarrier, g.AmModCarrier);
    g.FmModDeviation = Evaluate(Ed_FreqModIndex, g.FmModDeviation);
    g.AmDutyCyclePcnt = Evaluate(Ed_AmDutyCycle, 50.0);
    g.FmDutyCyclePcnt = Evaluate(Ed_FmDutyCycle, 50.0);
}

void TGeneratorForm::Ed_FreqChange(int n)
{
    if (UpdateCount != 0) return;
    T_OscillatorConfig& o = UConfig.Generator.Osc[n];
    o.SinFreq = Evaluate(Ed_Freq[n], o.SinFreq);
    o.ParamsChanged = 1;
    UpdateGuard guard(UpdateCount);
    ScrBar_freq[n]->setValue(GENERATOR_FreqToSliderPosition(o.SinFreq, Fmin, Fmax, ScrBar_freq[n]->maximum()));
}

void TGeneratorForm::ScrBar_freqChange(int n)
{
    if (UpdateCount != 0) return;
    T_OscillatorConfig& o = UConfig.Generator.Osc[n];
    o.SinFreq = GENERATOR_SliderPositionToFreq(ScrBar_freq[n]->value(), Fmin, Fmax, ScrBar_freq[n]->maximum());
    o.ParamsChanged = 1;
    UpdateGuard guard(UpdateCount);
    ShowFrequency(n, "##0.##");
}

void TGeneratorForm::Ed_SinAmplChange(int n)
{
    if (UpdateCount != 0) return;
    T_OscillatorConfig& o = UConfig.Generator.Osc[n];
    o.SinAmpl = GENERATOR_LevelTextToAmplitude(Ed_SinAmpl[n]->text().toUtf8().constData());
    o.ParamsChanged = 1;
}

void TGeneratorForm::Ed_NoiseLevelChange()
{
    if (UpdateCount != 0) return;
    T_GeneratorConfig& g = UConfig.Generator;
    g.NoiseLevel = GENERATOR_NoiseTextToLevel(Ed_NoiseLevel->text().toUtf8().constData(), g.NoiseLevel);
}

void TGeneratorForm::Chk_IQOutputClick()
{
    UConfig.Generator.IQOutput = Chk_IQOutput->isChecked() ? 1 : 0;
    if (UConfig.Generator.IQOutput != 0) {
        if (Evaluate(Ed_FreqMin, Fmin) == 0.0) {
            Ed_FreqMin->setText(QString::number(-static_cast<long long>(std::trunc(Evaluate(Ed_FreqMax, Fmax)))));
        }
    } else if (Evaluate(Ed_FreqMin, Fmin) < 0.0) {
        Ed_FreqMin->setText("0");
    }
}

void TGeneratorForm::ApplyRange(QLineEdit* field, bool isMax)
{
    UpdateGuard guard(UpdateCount);
    const double typed = Evaluate(field, isMax ? Fmax : Fmin);
    const double rate = FftInputRate();
    const T_GenRangeResult r = GENERATOR_CheckSliderRange(typed, isMax, isMax ? Fmin : Fmax, GetSliderMinFreq(),
                                                          GENERATOR_SliderMaxFreq(rate));
    SetFieldColour(field, r.Colour);
    const double stored = std::trunc(r.Value);
    const int32_t asInt = std::fabs(stored) < 2147483648.0 ? static_cast<int32_t>(stored) : 0;
    if (isMax) {
        UConfig.FSliderMax = asInt;
        Fmax = r.Value;
        for (QScrollBar* bar : ScrBar_freq) bar->setMaximum(GENERATOR_SliderMaxPosition(Fmax));
    } else {
        UConfig.FSliderMin = asInt;
        Fmin = r.Value;
    }
    for (int i = 0; i < 3; ++i) {
        const T_OscillatorConfig& o = UConfig.Generator.Osc[i];
        ScrBar_freq[i]->setValue(GENERATOR_FreqToSliderPosition(Evaluate(Ed_Freq[i], o.SinFreq), Fmin, Fmax,
                                                                ScrBar_freq[i]->maximum()));
    }
}

void TGeneratorForm::Ed_FreqMinChange()
{
    if (UpdateCount == 0) ApplyRange(Ed_FreqMin, false);
}

void TGeneratorForm::Ed_FreqMaxChange()
{
    if (UpdateCount == 0) ApplyRange(Ed_FreqMax, true);
}

// ---- The arbitrary waveform ----

void TGeneratorForm::Img_ArbWaveMouseDown(int x, int y)
{
    if (CB_AWFEditMode->currentIndex() == 0) {
        GENERATOR_DrawWaveformLine(x, y, x, y, Img_ArbWave->width(), Img_ArbWave->height());
        Img_ArbWave->update();
    }
    LastMouseX = x;
    LastMouseY = y;
}

void TGeneratorForm::Img_ArbWaveMouseMove(int x, int y, bool leftHeld)
{
    if (CB_AWFEditMode->currentIndex() != 0 || !leftHeld || LastMouseX < 0) return;
    GENERATOR_DrawWaveformLine(LastMouseX, LastMouseY, x, y, Img_ArbWave->width(), Img_ArbWave->height());
    Img_ArbWave->update();
    LastMouseX = x;
    LastMouseY = y;
}

void TGeneratorForm::Img_ArbWaveMouseUp(int x, int y)
{
    if (CB_AWFEditMode->currentIndex() != 1 || LastMouseX < 0) return;
    GENERATOR_DrawWaveformLine(LastMouseX, LastMouseY, x, y, Img_ArbWave->width(), Img_ArbWave->height());
    Img_ArbWave->update();
}

void TGeneratorForm::Btn_FillAWFClick()
{
    T_GeneratorConfig& g = UConfig.Generator;
    STR_SafeStrncpy(g.ArbitraryWaveformFormula, Ed_AWFExpr->text().toUtf8().constData(),
                    sizeof g.ArbitraryWaveformFormula);
    GENERATOR_MessageText[0] = '\0';
    GENERATOR_CalcArbitraryWaveform(g.ArbitraryWaveformFormula);
    g.LoadAWFromFile = 0;
    Img_ArbWave->update();
    Lab_ArbWaveInfo->setText(QString::fromUtf8(GENERATOR_MessageText));
}

void TGeneratorForm::RunWaveformFileDialog(bool save)
{
    T_GeneratorConfig& g = UConfig.Generator;
    T_FileDialogRequest request;
    request.Title = save ? "Save arbitrary waveform as audio file" : "Load waveform from a SHORT audio file";
    request.DefaultExtension = "WAV";
    request.Filter = "Wave files (*.wav)|*.WAV|Audio Text files (*.txt)|*.TXT";
    request.FileName = g.ArbitraryWaveformFile;
    // The folder is resolved from the names, never from the process's current directory.
    const std::string::size_type slash = request.FileName.find_last_of("/\\");
    request.InitialDirectory = slash != std::string::npos ? request.FileName.substr(0, slash)
                                                          : CFG_GetDataSubfolder("waveforms");
    request.MustExist = !save;
    if (!APPUI_RunFileDialog(this, request, save)) {
        Img_ArbWave->update();
        return;
    }
    STR_SafeStrncpy(g.ArbitraryWaveformFile, request.FileName.c_str(), sizeof g.ArbitraryWaveformFile);
    g.LoadAWFromFile = 1;
    GENERATOR_MessageText[0] = '\0';
    if (save) {
        if (GENERATOR_SaveArbitraryWaveform(g.ArbitraryWaveformFile) == 0) {
            Lab_ArbWaveInfo->setText(QString::fromUtf8(GENERATOR_MessageText));
        }
    } else if (GENERATOR_LoadArbitraryWaveform(g.ArbitraryWaveformFile) != 0) {
        Lab_ArbWaveInfo->setText(QString("Loaded %1 samples from file.").arg(SOUND_ArbitraryWaveformLength));
    } else {
        Lab_ArbWaveInfo->setText(QString::fromUtf8(GENERATOR_MessageText));
    }
    Img_ArbWave->update();
}

void TGeneratorForm::Btn_LoadAWFClick()
{
    RunWaveformFileDialog(false);
}

void TGeneratorForm::Btn_SaveAWFClick()
{
    RunWaveformFileDialog(true);
}

// ---- Placement ----

void TGeneratorForm::RestoreWindowPosition()
{
    T_WindowPosition& p = UConfig.GeneratorForm;
    if (p.Left < -19 || p.Top < -19) return;
    CFG_ClampPointToScreen(&p.Left, &p.Top);
    move(p.Left, p.Top);
}

void TGeneratorForm::SaveWindowPosition()
{
    ENGINEUI_SavePlacement(this, &UConfig.GeneratorForm);
    bool ok = false;
    const int fmin = Ed_FreqMin->text().trimmed().toInt(&ok);
    UConfig.FSliderMin = ok ? fmin : 0;
    const int fmax = Ed_FreqMax->text().trimmed().toInt(&ok);
    UConfig.FSliderMax = ok ? fmax : 10000;
}

void GENERATORUI_Install(QWidget* mainWindow)
{
    ENGINEUI_RegisterForm(CHILD_GENERATOR, mainWindow, &GeneratorForm);
}
