// The configuration dialog's "FFT" page: the analyser's input (type, source, centre frequency,
// sweep), output (average, smoothing, type, unit) and resolution (divisor, size, window), with
// the information text that says what these settings mean.
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <cstring>

#include "app/window_registry.h"
#include "config/config_store.h"
#include "config/ui/config_dialog.h"
#include "config/ui/config_page_builder.h"
#include "analysis/analyser_queries.h"
#include "engine/circuit_node_lists.h"
#include "engine/node_rates.h"
#include "util/units.h"
#include "util/value_format.h"

using namespace cfgdlg;

namespace {

// The unit codes of the unit box's items, in their order.
constexpr int32_t kUnitCodes[] = {3, 2, 4, 8, 9, 10, 11, 12};
// The size follows from the array: eight 4-byte codes make 32 / 4 = 8. The order must match the
// items given to CB_FftOutUnit, because the list index is turned straight into a code: item 0, "V
// (Voltage)", stands for code 3.
constexpr int kNumUnits = static_cast<int>(sizeof kUnitCodes / sizeof kUnitCodes[0]);

// Equivalent noise bandwidth of the windows, in bins.
constexpr double kWindowBandwidth[] = {1.0, 1.36, 1.5, 1.45, 2.0212, 4.3412, 3.8852, 3.8112, 4.5386, 5.1134, 5.6512};

// The reverse lookup from a stored code to its list index. An unlisted code gives -1, which as a
// combo box index means no selection, and the store handler then keeps the stored unit.
int UnitIndex(int32_t code)
{
    for (int i = 0; i < kNumUnits; ++i) {
        if (kUnitCodes[i] == code) return i;
    }
    return -1;
}

QString Hz(double value)
{
    char text[84];
    UTL_FormatValueWithUnit(text, 20, 263, 17, value);
    return QString::fromUtf8(text);
}

// An edit with up-down buttons: the buttons step the edit's number.
QSpinBox* UpDown(const char* name, QLineEdit* edit, int maximum)
{
    auto* spin = new QSpinBox;
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(0, maximum);
    spin->setFixedWidth(18);
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The edit is the connection's context object, so the link ends when the edit is destroyed.
    // The text is compared first, so that an edit already holding the number is not rewritten and
    // sends no further change signal.
    QObject::connect(spin, &QSpinBox::valueChanged, edit, [edit](int value) {
        if (edit->text() != QString::number(value)) edit->setText(QString::number(value));
    });
    return spin;
}

}  // namespace

// Builds the store half of a table entry. The returned function runs later, so it finds the box by
// object name at that time. It keeps the bare pointers control and problem, which therefore have
// to outlive the table, as string literals do.
std::function<void(QWidget*, const T_CfgDlgScope&)> TConfigDlg::StoreIntegerCombo(const char* control, T_IntField field,
                                                                                const char* problem)
{
    // Only while the box is enabled (not during file analysis); a text that is no positive
    // integer keeps the stored value and marks the box.
    return [this, control, field, problem](QWidget*, const T_CfgDlgScope& s) {
        auto* box = Child<QComboBox>(control);
        if (!box->isEnabled()) return;
        bool ok = false;
        const int32_t value = CfgReadInt(box->currentText(), field(s), &ok);
        // Zero reads as a number but is refused as well, since these settings serve as a
        // decimation divisor or an FFT length. Thus "48" is stored, while "0" turns the box red,
        // reports the problem and leaves the field alone.
        if (!ok || value < 1) {
            CfgMarkBackground(box, CFGDLG_LIGHT_RED);
            SetApplyError(problem);
            return;
        }
        field(s) = value;
    };
}

// Creates the widgets, connects their handlers, fills fftTable_ and lays out the page. The
// handlers and the table find widgets by object name, so a renamed control has to be renamed in
// each lookup too. Values are filled in later by ShowFftTab and written back by StoreFftTab.
QWidget* TConfigDlg::BuildFftPage()
{
    // The item index is stored unchanged as ComplexFFT, so the order is part of the configuration
    // format: 0 is real, 1 and 2 are the complex types.
    auto* type = Combo("CB_FftType", {"Real FFT, starting at 0 Hz (audio)", "Complex, with internal frequency shift",
                                      "Complex, with separate I/Q inputs"});
    // Left empty here; the table's show function rebuilds the list each time, because it depends
    // on the available nodes and the number of ADC channels.
    auto* source = Combo("CB_FFT_SignalSource", {});
    auto* centre = Edit("Ed_FftCenterFreq", "frequency shift caused by FFT preprocessor (decimator), without  the 'external VFO' offset", 110);
    auto* calib = Button("Btn_OpenFOCal", "what's that ?");
    connect(calib, &QPushButton::clicked, this, [] { ShowCalibratorPage("TS_FOCalibrator"); });
    auto* input = Group("FFT Input", {
        Row({Label("Type"), type}),
        Row({Label("Source"), source}),
        Row({Label("Center frequency [Hz]", "Lab_FftCenterFrequency"), centre}),
        Row({Check("Chk_FftLoSweepEnable", "Sweep [ Hz/sec] :"), Edit("Ed_FftLoSweepRate")}),
        Row({Check("Chk_SpectrumConsiderFOCal", "Include F.O. calibrator"), calib}),
    }, "Grp_FftType");

    auto* average = Edit("Ed_FftAverage", nullptr, 50);
    auto* smoothing = Edit("Ed_FftSmoothing", nullptr, 50);
    auto* unit = Combo("CB_FftOutUnit", {"V (Voltage)", "% (Percent full scale)", "W (Power)", "dB (userdef'd reference)",
                                         "dBFS (dB / full scale)", "dBV  (dB / 1.0 V rms)", "dBµV  (dB / 1 µV rms)",
                                         "dBm  (dB / 1 mW)"});
    // The activated signal comes only from a choice by the user. ShowFftOutputUnit can therefore
    // select an item from code without raising the conversion question.
    connect(unit, &QComboBox::activated, this, [this] {
        if (updating_ == 0) OnUnitChanged();
    });
    auto* output = Group("FFT Output", {
        Row({Label("internal average (#FFTs)"), average, UpDown("UD_InputFftAverage", average, 100)}),
        Row({Label("Type"), Combo("CB_FftOutType", {"Normal (amplitude only)", "Radio Direction Finder",
                                                    "Complex (real+imaginary)", "Cross-Correlation (using FFT)"})}),
        Row({Label("Unit"), unit}),
        Row({Label("smoothing (#bins)"), smoothing, UpDown("UD_FftSmoothing", smoothing, 100)}),
    });

    // Each listed divisor is a product of twos and threes, for example 13824 = 512 * 27. A stored
    // divisor outside this list is appended when the page is shown.
    auto* divisor = Combo("Combo_FftRateDivisor",
                          {"1", "2", "3", "4", "6", "8", "12", "16", "24", "32", "36", "48", "64", "96", "128", "144", "216",
                           "256", "324", "512", "768", "1024", "1536", "2048", "2916", "3456", "4096", "6144", "9216",
                           "13824", "20736", "31104", "46656", "69984", "104976", "157464", "236196", "354294", "531441"});
    auto* size = Combo("Combo_InputFftSize",
                       {"32", "64", "128", "256", "512", "1024", "2048", "4096", "8192", "16384", "32768", "65536", "131072",
                        "262144", "524288", "1048576", "2097152"},
                       nullptr, true);
    // The index is stored as WindowFunc and also picks the factor from kWindowBandwidth. A new
    // window needs an entry at the same position there, and the limit of 11 in the table and in
    // ShowFftInfo has to grow with it.
    auto* window = Combo("Combo_FftWindow", {"Rectangle", "Hamming", "Hann", "Gauss", "Nuttall 4 B", "Flattop 5 F", "Flattop 5 M",
                                             "Flattop -95dB", "Flattop -144dB", "Flattop -196dB", "Flattop -248dB"});
    auto* info = new QPlainTextEdit;
    info->setObjectName(QStringLiteral("Mem_FftInfo"));
    info->setReadOnly(true);
    info->setMinimumHeight(110);
    auto* same = Check("Chk_SameFftParams4AllChnls", "same FFT params for all analyser channels");
    auto* resolution = Group("FFT properties, frequency resolution", {
        Row({Label("Decimate input by (divisor)"), divisor, Check("CHK_FftAntiAlias", "use anti-alias filter for decimation")}),
        Row({Label("FFT input size (\"length\")"), size, Label("FFT window function"), window}),
        [info] {
            auto* row = new QHBoxLayout;
            row->addWidget(info, 1);
            return row;
        }(),
        Row({same}),
    });

    // Handlers: each returns at once inside the guard and raises it while it runs.
    const auto guarded = [this](auto action) {
        // updating_ is a counter and not a flag because the functions called here raise it again.
        // A divisor change takes it through 1, 2, 1, 2, 1 and back to 0; a plain flag would
        // already be cleared after the first inner call.
        return [this, action] {
            if (updating_ > 0) return;
            ++updating_;
            action();
            --updating_;
        };
    };
    // The divisor affects both the resolution text and the centre frequency check: a shift is
    // accepted only with a divisor above 1. Size and window do not enter that check, so their
    // handlers refresh just the text.
    connect(divisor, &QComboBox::currentTextChanged, this, guarded([this] {
                ShowFftInfo(editedAnalyser_, editedChannel_);
                CheckFftCenterFrequency();
                MarkUnapplied();
            }));
    connect(size, &QComboBox::currentTextChanged, this, guarded([this] {
                ShowFftInfo(editedAnalyser_, editedChannel_);
                MarkUnapplied();
            }));
    connect(window, &QComboBox::currentIndexChanged, this, guarded([this] {
                ShowFftInfo(editedAnalyser_, editedChannel_);
                MarkUnapplied();
            }));
    connect(type, &QComboBox::currentIndexChanged, this, guarded([this] { CheckFftCenterFrequency(); }));
    connect(centre, &QLineEdit::textChanged, this, guarded([this] { CheckFftCenterFrequency(); }));
    connect(source, &QComboBox::activated, this, guarded([this] {
                // Remembers that the user picked a source. The store function below leaves the
                // connected nodes alone unless this is set.
                fftSourceChanged_ = true;
                CheckFftCenterFrequency();
            }));
    // Needs no guard: clicked is not sent when code sets the box, and the handler changes only a
    // group title.
    connect(same, &QCheckBox::clicked, this, [this] { ShowFftInputCaption(); });

    // Each entry names a control and gives its show and store functions. Keep the type entry ahead
    // of the source entry, since storing the source looks at ComplexFFT, which the type entry
    // writes.
    fftTable_ = {
        CfgCheck("Chk_SameFftParams4AllChnls", AnaField<&T_AnalyserConfig::Same4AllChnls>),
        CfgCheck("CHK_FftAntiAlias", AnaField<&T_AnalyserConfig::AntiAlias>),
        {"Combo_FftRateDivisor",
         [this](QWidget*, const T_CfgDlgScope& s) {
             auto* box = Child<QComboBox>("Combo_FftRateDivisor");
             box->setCurrentIndex(0);
             // Disabling the box also blocks storing, because StoreIntegerCombo returns early for
             // a disabled box.
             box->setEnabled(!SPECDISP_IsAnalysingFile());
             const QString stored = QString::number(s.Set().RateDivisor);
             // A stored divisor of 5, say, is not listed, so it is added at the end and then
             // selected. Without this the box would have no selection and the value could not be
             // shown.
             if (box->findText(stored) < 0) box->addItem(stored);
             box->setCurrentIndex(box->findText(stored));
         },
         StoreIntegerCombo("Combo_FftRateDivisor", SetField<&T_AnalyserChannelConfig::RateDivisor>,
                           "Invalid FFT input decimation (divisor)")},
        CfgEditDouble("Ed_FftCenterFreq", SetField<&T_AnalyserChannelConfig::CenterFrequency>, "##0.0#####",
                      T_CfgReader::Interpreter6, 0, true),
        CfgEditDouble("Ed_FftLoSweepRate", AnaField<&T_AnalyserConfig::LoSweepRate>, "##0.0###", T_CfgReader::Interpreter, 0),
        CfgCheckBit("Chk_FftLoSweepEnable", AnaField<&T_AnalyserConfig::LoSweepMode>, CFG_LO_SWEEP_ON),
        CfgCheck("Chk_SpectrumConsiderFOCal", AnaField<&T_AnalyserConfig::ApplyFOCalib>),
        {"Combo_InputFftSize",
         [this](QWidget*, const T_CfgDlgScope& s) {
             auto* box = Child<QComboBox>("Combo_InputFftSize");
             box->setEnabled(!SPECDISP_IsAnalysingFile());
             box->setEditText(QString::number(s.Set().NrOfSamples));
         },
         StoreIntegerCombo("Combo_InputFftSize", SetField<&T_AnalyserChannelConfig::NrOfSamples>, "Invalid FFT input size")},
        {"CB_FftType",
         [this](QWidget*, const T_CfgDlgScope& s) {
             // A stored value outside 0..2 leaves the selection as it was.
             if (s.Set().ComplexFFT >= 0 && s.Set().ComplexFFT <= 2) Child<QComboBox>("CB_FftType")->setCurrentIndex(s.Set().ComplexFFT);
         },
         [this](QWidget*, const T_CfgDlgScope& s) {
             const int index = Child<QComboBox>("CB_FftType")->currentIndex();
             if (index >= 0) s.Set().ComplexFFT = index;
         }},
        {"CB_FFT_SignalSource",
         [this](QWidget*, const T_CfgDlgScope& s) {
             auto* box = Child<QComboBox>("CB_FFT_SignalSource");
             // Two neighbouring nodes are shown as one stereo entry: with 4 and 5 connected, the
             // combined node is looked up. Any other pairing shows the first node alone.
             const int32_t node = s.Ana().ConnectSpectrumTo_Q == s.Ana().ConnectSpectrumTo + 1
                                      ? CFG_CombineStereoNode(s.Ana().ConnectSpectrumTo, s.Ana().ConnectSpectrumTo_Q)
                                      : s.Ana().ConnectSpectrumTo;
             const T_CircuitNodeList list =
                 CIRCUIT_FillNodeComboBox(CIRCUIT_GetAvailableNodesMask(), node, UConfig.ADC_Channels >= 2 ? 14 : 12);
             box->clear();
             for (const std::string& item : list.Items) box->addItem(QString::fromStdString(item));
             box->setCurrentIndex(list.Selected);
             // Refilling the list is not a choice by the user, so an earlier pick is forgotten
             // here.
             fftSourceChanged_ = false;
         },
         [this](QWidget*, const T_CfgDlgScope& s) {
             // The list cannot show every pairing: nodes 4 and 7 appear just as node 4. Storing an
             // untouched box could therefore wipe the second node, so nothing is written without a
             // real choice.
             if (!fftSourceChanged_) return;
             const QByteArray name = Child<QComboBox>("CB_FFT_SignalSource")->currentText().toUtf8();
             const int id = CIRCUIT_GetNodeIdFromName(name.constData());
             // Bit 0x100 marks a stereo entry and is not part of the node number. An id of 0x104
             // gives node 4 and, below, 5 as the Q node.
             const int node = id & ~0x100;
             s.Ana().ConnectSpectrumTo = node;
             if ((id & 0x100) != 0) {
                 s.Ana().ConnectSpectrumTo_Q = node + 1;
             } else if (s.Ana().Channel[0].ComplexFFT != CFG_FFT_COMPLEX_IQ) {
                 // A single source without separate I/Q inputs needs no second node, so 0 marks it
                 // as unconnected.
                 s.Ana().ConnectSpectrumTo_Q = 0;
             } else if (s.Ana().ConnectSpectrumTo_Q == 0) {
                 // I/Q input with a single source takes the next node as Q only if none is set; a
                 // Q node already chosen is kept.
                 s.Ana().ConnectSpectrumTo_Q = node + 1;
             }
         }},
        CfgComboIndex("Combo_FftWindow", SetField<&T_AnalyserChannelConfig::WindowFunc>, 11),
        CfgEditInt("Ed_FftAverage", SetField<&T_AnalyserChannelConfig::Average>, 0),
        CfgEditInt("Ed_FftSmoothing", SetField<&T_AnalyserChannelConfig::BinSmoothing>, 0),
        {"CB_FftOutUnit",
         [this](QWidget*, const T_CfgDlgScope& s) {
             shownFftOutputUnit_ = s.Set().PhysicalUnit;
             ShowFftOutputUnit(shownFftOutputUnit_);
         },
         [this](QWidget*, const T_CfgDlgScope& s) {
             const int index = Child<QComboBox>("CB_FftOutUnit")->currentIndex();
             // The index is tested first because an empty selection gives -1, which must not reach
             // the array.
             if (index >= 0 && kUnitCodes[index] > 0) s.Set().PhysicalUnit = kUnitCodes[index];
             // Brings the remembered unit back in line with the stored one, so the next conversion
             // in OnUnitChanged starts from the right unit.
             shownFftOutputUnit_ = s.Set().PhysicalUnit;
         }},
        {"CB_FftOutType",
         [this](QWidget*, const T_CfgDlgScope& s) { Child<QComboBox>("CB_FftOutType")->setCurrentIndex(s.Set().NeedPhaseInfo); },
         [this](QWidget*, const T_CfgDlgScope& s) { s.Set().NeedPhaseInfo = Child<QComboBox>("CB_FftOutType")->currentIndex(); }},
    };
    return [&] {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TS_FFT_Settings"));
        auto* layout = new QGridLayout(page);
        layout->addWidget(input, 0, 0);
        layout->addWidget(output, 0, 1);
        // The resolution group spans both columns below the input and output groups; the empty row
        // 2 takes up spare height.
        layout->addWidget(resolution, 1, 0, 1, 2);
        layout->setRowStretch(2, 1);
        return page;
    }();
}

// The table has to be shown first, because the calls after it read the controls and not only the
// configuration.
void TConfigDlg::ShowFftTab(const T_CfgDlgScope& s)
{
    CfgShowTable(this, fftTable_, s);
    ShowFftInputCaption();
    // The unit panel of ".. (2)" and the up-down buttons follow what the table showed.
    Child<QSpinBox>("UD_InputFftAverage")->setValue(s.Set().Average);
    Child<QSpinBox>("UD_FftSmoothing")->setValue(s.Set().BinSmoothing);
    EvaluateDbOffset();
    CheckFftCenterFrequency();
}

void TConfigDlg::StoreFftTab(const T_CfgDlgScope& s)
{
    CfgStoreTable(this, fftTable_, s);
    // Runs after the table, so it sees the new check box state and the new values. The whole
    // channel record is copied, including fields that are not on this page, and what channel 1
    // held before is lost.
    if (s.Ana().Same4AllChnls != 0) s.Ana().Channel[1] = s.Ana().Channel[0];
}

void TConfigDlg::ShowFftInputCaption()
{
    // Reads the check box and not the configuration, so the title follows a click that is not yet
    // applied.
    const bool same = Child<QCheckBox>("Chk_SameFftParams4AllChnls")->isChecked();
    // Other values of editedChannel_, such as the correlogram section, count as channel 0. The
    // title numbers from 1, so index 0 reads "channel 1".
    const int set = same ? 0 : (editedChannel_ == 1 ? 1 : 0);
    Child<QGroupBox>("Grp_FftType")
        ->setTitle(same ? QStringLiteral("FFT Input (same for all channels)") : QStringLiteral("FFT Input (channel %1)").arg(set + 1));
}

// Only displays the unit. It leaves shownFftOutputUnit_ alone, so callers set that themselves.
void TConfigDlg::ShowFftOutputUnit(int unit)
{
    const int index = UnitIndex(unit);
    Child<QComboBox>("CB_FftOutUnit")->setCurrentIndex(index);
    const QString name = QString::fromUtf8(UTL_UnitName(unit, 1));
    Child<QLabel>("Lab_AmplUnit2")->setText(name);
    // The correlogram is labelled with code 2, the percent unit, whatever the FFT output unit is.
    Child<TColorButton>("Pnl_AmplUnit1")
        ->setText(QString::fromUtf8(UTL_UnitName(editedChannel_ == CFG_DISPLAY_SECTION_CORRELOGRAM ? 2 : unit, 0)));
    ShowAdcUnitLabels(unit);
}

// Handles the user's choice of a unit and offers to convert the amplitude range. It changes only
// controls and shownFftOutputUnit_; PhysicalUnit is written when the table is stored.
void TConfigDlg::OnUnitChanged()
{
    const int index = Child<QComboBox>("CB_FftOutUnit")->currentIndex();
    int newUnit = index >= 0 ? kUnitCodes[index] : shownFftOutputUnit_;
    if (editedChannel_ == CFG_DISPLAY_SECTION_CORRELOGRAM) newUnit = 2;
    if (newUnit != shownFftOutputUnit_) {
        // Supplies fallback limits for edits whose text cannot be read. An editedChannel_ outside
        // the sections uses section 0, which keeps the index in range.
        const T_DisplayChannelConfig& section =
            UConfig.Display[editedAnalyser_].Section[editedChannel_ >= 0 && editedChannel_ < CFG_NUM_DISPLAY_SECTIONS ? editedChannel_ : 0];
        auto* minEdit = Child<QLineEdit>("Ed_AmplMin");
        auto* maxEdit = Child<QLineEdit>("Ed_AmplMax");
        const double oldMin = CfgReadNumber(minEdit->text(), T_CfgReader::Interpreter, section.AmplMin);
        const double oldMax = CfgReadNumber(maxEdit->text(), T_CfgReader::Interpreter, section.AmplMax);
        // Goes through the plain amplitude, so no separate formula is needed for each pair of
        // units.
        const auto convert = [&](double value) {
            return UTL_ConvertAmplitude(UTL_ConvertUnitToAmplitude(value, shownFftOutputUnit_), newUnit);
        };
        const double newMin = convert(oldMin);
        const double newMax = convert(oldMax);
        const QString oldName = QString::fromUtf8(UTL_UnitName(shownFftOutputUnit_, 1));
        const QString newName = QString::fromUtf8(UTL_UnitName(newUnit, 1));
        QMessageBox box(QMessageBox::Question, QStringLiteral("FFT output unit set to %1 .").arg(newName),
                        QStringLiteral("Convert amplitude scaling\r\n\t from %1 .. %2 %3\r\n\t to %4 .. %5 %6 ?")
                            .arg(CfgFormatFloat(oldMin, "%lg"), CfgFormatFloat(oldMax, "%lg"), oldName,
                                 CfgFormatFloat(newMin, "%lg"), CfgFormatFloat(newMax, "%lg"), newName),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("UnitQuestion"));
        const int answer = box.exec();
        if (answer == QMessageBox::Yes) {
            minEdit->setText(CfgFormatFloat(newMin, "%lg"));
            maxEdit->setText(CfgFormatFloat(newMax, "%lg"));
            // (The System page's calibration fields: not in this version.)
        }
        // No keeps the numbers but adopts the new unit. Cancel, or closing the box, leaves the old
        // unit, and the call below then puts the unit box back to it.
        if (answer == QMessageBox::Yes || answer == QMessageBox::No) shownFftOutputUnit_ = newUnit;
    }
    ShowFftOutputUnit(shownFftOutputUnit_);
}

// Checks the centre frequency and source as they stand in the controls, and marks problems by
// colour and tooltip. It neither corrects a value nor reports an apply error.
void TConfigDlg::CheckFftCenterFrequency()
{
    ++updating_;
    auto* centre = Child<QLineEdit>("Ed_FftCenterFreq");
    auto* sweep = Child<QLineEdit>("Ed_FftLoSweepRate");
    auto* source = Child<QComboBox>("CB_FFT_SignalSource");
    const double f = CfgReadNumber(centre->text(), T_CfgReader::Interpreter6, 0.0);
    const T_AnalyserConfig& a = UConfig.Analyser[editedAnalyser_];
    // Half the source's rate before decimation: a node at 48000 Hz allows -24000 to +24000 Hz,
    // both ends included.
    const double half = 0.5 * SOUND_GetCalibratedNodeSampleRate(editedChannel_ == 0 ? a.ConnectSpectrumTo : a.ConnectSpectrumCh2To);
    const QByteArray sourceName = source->currentText().toUtf8();
    const int sourceId = CIRCUIT_GetNodeIdFromName(sourceName.constData());
    const int divisor = CfgReadInt(Child<QComboBox>("Combo_FftRateDivisor")->currentText(), 1);
    QString hint = QStringLiteral("frequency shift from FFT preprocessor / decimator, not including the 'external VFO' offset");
    // Earlier marks are removed first, so a field that has been corrected loses its red.
    for (QWidget* w : {static_cast<QWidget*>(centre), static_cast<QWidget*>(sweep), static_cast<QWidget*>(source)}) {
        CfgMarkBackground(w, -1);
    }
    const int type = Child<QComboBox>("CB_FftType")->currentIndex();
    // A real FFT, or no selection, has no frequency shift. The fields are greyed by colour only
    // and can still be edited.
    if (type != 1 && type != 2) {
        CfgMarkBackground(centre, CFGDLG_SILVER);
        CfgMarkBackground(sweep, CFGDLG_SILVER);
        Child<QLabel>("Lab_FftCenterFrequency")->setEnabled(false);
        Child<QCheckBox>("Chk_SpectrumConsiderFOCal")->setEnabled(false);
    } else {
        if (divisor > 1) {
            if (f < -half || f > half) {
                CfgMarkBackground(centre, CFGDLG_LIGHT_RED);
                // The limit is cut to whole hertz for the text only: at 11025 Hz the check uses
                // 5512.5 while the tooltip says 5512.
                hint = QStringLiteral("Invalid frequency (allowed: +/- %1 Hz)").arg(static_cast<long long>(half));
            }
        } else if (f != 0.0) {
            CfgMarkBackground(centre, CFGDLG_LIGHT_RED);
            hint = QStringLiteral("Frequency shift only possible with decimation");
        }
        Child<QLabel>("Lab_FftCenterFrequency")->setEnabled(true);
        Child<QCheckBox>("Chk_SpectrumConsiderFOCal")->setEnabled(true);
        if (type == 2 && (sourceId & 0x100) == 0) {
            CfgMarkBackground(source, CFGDLG_LIGHT_RED);
            source->setToolTip(QStringLiteral("Need a 'stereo' source for I+Q input"));
        }
    }
    centre->setToolTip(hint);
    --updating_;
}

// Rewrites the information text, taking size, divisor and window from the controls so that
// unapplied choices show their effect. For example, 48000 Hz with divisor 1, size 65536 and a Hann
// window gives bins of about 0.73 Hz, a noise bandwidth of about 1.1 Hz and a window time of about
// 1.37 s.
void TConfigDlg::ShowFftInfo(int analyser, int channel)
{
    ++updating_;
    const int a = analyser < 0 ? 0 : (analyser > 1 ? 1 : analyser);
    // Unlike the analyser index, a channel above 1 becomes 0 and not 1, so other display sections
    // show the first channel's settings.
    const int c = channel > 1 ? 0 : (channel < 0 ? 0 : channel);
    const T_AnalyserConfig& ana = UConfig.Analyser[a];
    const T_AnalyserChannelConfig& set = ana.Channel[ana.Same4AllChnls != 0 ? 0 : c];
    double fs = SOUND_GetCalibratedNodeSampleRate(c == 0 ? ana.ConnectSpectrumTo : ana.ConnectSpectrumCh2To);
    const int n = CfgReadInt(Child<QComboBox>("Combo_InputFftSize")->currentText(), set.NrOfSamples);
    const int d = CfgReadInt(Child<QComboBox>("Combo_FftRateDivisor")->currentText(), set.RateDivisor);
    if (d > 0) fs /= d;
    auto* memo = Child<QPlainTextEdit>("Mem_FftInfo");
    memo->clear();
    memo->appendPlainText(QStringLiteral("Effect of FFT settings with fs= %1:").arg(Hz(fs)));
    // Sizes below 5 give a width of 0, which avoids dividing by zero and leads to "bad parameters"
    // at the end.
    const double bin = n >= 5 ? fs / n : 0.0;
    memo->appendPlainText(QStringLiteral("Width of one FFT-bin: %1").arg(Hz(bin)));
    const int window = Child<QComboBox>("Combo_FftWindow")->currentIndex();
    const double factor = window >= 0 && window < 11 ? kWindowBandwidth[window] : 1.0;
    memo->appendPlainText(QStringLiteral("Equiv. noise bandwidth: %1").arg(Hz(bin * factor)));
    double low = 0.0;
    double high = fs / 2.0;
    // A real FFT covers 0 to fs / 2. A complex one is centred on the shift: 48000 Hz divided by 4
    // leaves fs = 12000, so a centre of 10000 Hz gives 7000 to 13000 Hz. Without decimation the
    // range is plus or minus fs / 2 around 0.
    if (set.ComplexFFT == 1 || set.ComplexFFT == 2) {
        const double centre = set.RateDivisor < 2 ? 0.0 : set.CenterFrequency;
        const double halfWidth = set.RateDivisor < 2 ? fs / 2.0 : fs / 4.0;
        low = centre - halfWidth;
        high = centre + halfWidth;
    }
    memo->appendPlainText(QStringLiteral("Max freq range: %1 .. %2").arg(Hz(low), Hz(high)));
    if (bin > 0.0) {
        const double windowTime = 1.0 / bin;
        char text[100];
        UTL_FormatValueWithUnit(text, 80, 261, 19, windowTime);
        memo->appendPlainText(QStringLiteral("FFT window time (length): %1").arg(QString::fromUtf8(text)));
        const T_DisplayConfig& display = UConfig.Display[a];
        // The share of a window that the next one reuses: a 1.37 s window with a line every 0.5 s
        // overlaps by about 63 %. An interval longer than the window gives a negative figure,
        // meaning gaps between windows.
        QString overlap = QStringLiteral("FFT window overlap: %1 %")
                              .arg(CfgFormatFloat((windowTime - display.WaterScrollInterval) * 100.0 / windowTime, "0.0"));
        if (display.AutoScrollSpeed != 0) overlap += QStringLiteral(" (automatic)");
        memo->appendPlainText(overlap);
    } else {
        memo->appendPlainText(QStringLiteral("bad parameters"));
    }
    --updating_;
}
