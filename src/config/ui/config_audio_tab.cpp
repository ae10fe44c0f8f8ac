// The configuration dialog's "Audio I/O" page: input and output devices (sound cards as ALSA
// PCMs, JACK servers behind "A: ", receivers, serial ports, plug-in libraries), channel counts,
// sample width, latencies and driver parameters; the nominal sample rates, input decimation,
// output resampling, the sample-rate calibration table and the simple calibrator.
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableWidget>

#include <cmath>
#include <filesystem>

#include "app/window_registry.h"
#include "config/config_page_rules.h"
#include "config/device_list_match.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/sample_rates.h"
#include "config/ui/config_dialog.h"
#include "config/ui/config_page_builder.h"
#include "devices/asio_wrap.h"
#include "devices/device_names.h"
#include "devices/sound_device.h"
#include "devices/volume_controls.h"
#include "analysis/analyser_queries.h"
#include "engine/sound_module.h"
#include "engine/ui/circuit_window.h"
#include "platform/alsa_pcm.h"
#include "platform/instance_info.h"
#include "platform/serial_port.h"
#include "util/input_dialog.h"
#include "util/help_launcher.h"
#include "util/small_dialogs.h"
#include "util/ui/check_list_dialog.h"
#include "app/string_edit.h"

using namespace cfgdlg;

namespace {

constexpr const char* kTypeRate = "(type..!)";
constexpr const char* kDivisors[] = {"1", "2", "4", "8", "16", "32", "64", "128", "256"};

// A stored serial-port name loses what follows "COM<digits> " (" (occupied)").
QString WithoutPortRemark(const QString& name)
{
    if (!name.startsWith(QLatin1String("COM"))) return name;
    int i = 3;
    while (i < name.size() && name[i].isDigit()) ++i;
    if (i > 3 && i < name.size() && name[i] == ' ') return name.left(i);
    return name;
}

QString RateText(double rate) { return CfgFormatFloat(rate, "#0000.000####"); }

// The slot's nominal rate as the table shows it: 0 for an empty slot and for a user slot
// holding a standard rate.
int32_t SlotRate(int slot)
{
    const int32_t rate = slot < CFG_FIRST_USER_RATE_SLOT ? CFG_STANDARD_SAMPLE_RATES[slot] : MConfig.SampleRateSlots[slot];
    if (rate < 1) return 0;
    if (slot >= CFG_FIRST_USER_RATE_SLOT && CFG_IsStandardSampleRate(rate) != 0) return 0;
    return rate;
}

bool IsPluginName(const QString& name)
{
    return name.endsWith(QLatin1String(".so"), Qt::CaseInsensitive) || name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive);
}

}  // namespace

void TConfigDlg::ShowCalibratorPage(const char* page)
{
    if (!ShowSRCalibForm() || !APP_ChildFormVisible(CHILD_SR_CALIBRATOR)) return;
    const T_ChildFormHooks& hooks = APP_ChildFormHooks(CHILD_SR_CALIBRATOR);
    if (hooks.ShowPage) hooks.ShowPage(page, "");
}

QWidget* TConfigDlg::BuildAudioPage()
{
    auto* input = Combo("CB_SoundInputDevice", {}, nullptr, true);
    input->setMinimumWidth(300);
    input->setInsertPolicy(QComboBox::NoInsert);
    connect(input, &QComboBox::currentTextChanged, this, [this] { OnInputDeviceChanged(); });
    auto* output = Combo("CB_SoundOutputDevice", {}, nullptr, true);
    output->setMinimumWidth(300);
    output->setInsertPolicy(QComboBox::NoInsert);
    connect(output, &QComboBox::currentTextChanged, this, [this] { OnOutputDeviceChanged(); });
    auto* inCtrl = Button("Btn_AudioInControl", "Ctrl", "Open hardware-specific control panel for the input device");
    connect(inCtrl, &QPushButton::clicked, this, [this] { OnDeviceControl(true); });
    auto* outCtrl = Button("Btn_AudioOutControl", "Ctrl", "Open hardware-specific control panel for the output device");
    connect(outCtrl, &QPushButton::clicked, this, [this] { OnDeviceControl(false); });
    auto* addIn = Button("Btn_AddInputDevice", "...", "install / select a driver for an exotic input device");
    connect(addIn, &QPushButton::clicked, this, [this] { AddDriver(true); });
    auto* addOut = Button("Btn_AddOutputDevice", "...", "install / select a driver for an exotic output device");
    connect(addOut, &QPushButton::clicked, this, [this] { AddDriver(false); });
    auto* paramHelp = Button("Btn_HelpAudioParamString", "?");
    connect(paramHelp, &QPushButton::clicked, this, [this] {
        const int kind = CFG_GetInputDeviceType(Child<QComboBox>("CB_SoundInputDevice")->currentText().toUtf8().constData());
        HELP_ShowTopic(kind == CFG_INPUT_SERIAL_PORT ? 250
                       : kind == CFG_INPUT_STREAM    ? 240
                       : kind == CFG_INPUT_DLL       ? 226
                       : kind == CFG_INPUT_PERSEUS   ? 225
                       : kind == CFG_INPUT_SDR_IQ    ? 224
                                                     : 220);
    });
    const char* paramHint = "extra parameter string for driver initialisation; meaning depends on driver type";
    auto switchToServer = [this] { SelectPage(QStringLiteral("TS_AudioServer")); };
    for (QPushButton* b : {inCtrl, outCtrl, addIn, addOut, paramHelp}) b->setAutoDefault(false);

    auto markDevice = [this] {
        if (updating_ > 0) return;
        audioDeviceModified_ = 1;
        MarkUnapplied();
    };
    auto* inChannels = Edit("Ed_NumInputChannels", nullptr, 40);
    auto* outChannels = Edit("Ed_NumOutputChannels", nullptr, 40);
    for (QLineEdit* e : {inChannels, outChannels}) {
        connect(e, &QLineEdit::textEdited, this, [this, markDevice] {
            if (updating_ > 0) return;
            SetEditedChannel(editedChannel_);
            markDevice();
        });
    }
    auto* bits = Combo("CB_BitsPerSample", {"8", "16", "24"});
    connect(bits, &QComboBox::activated, this, markDevice);

    for (QPushButton* b : {addIn, addOut, paramHelp}) b->setMaximumWidth(30);
    auto* inGroup = Group("Input Device / Stream / Driver", {
        Row({input, addIn}),
        Row({Link("Lab_AudioInReplaced", "other sources...", switchToServer), nullptr, inCtrl}),
        Row({Label("params:"), Edit("Ed_InputDrvParams", paramHint, 0), paramHelp}),
        Row({Label("timeout/ms"), Edit("Ed_InputTimeout", nullptr, 50), Label("latency/ms"), Edit("Ed_InputLatencyComp_ms", nullptr, 50)}),
        Row({Link("Lab_IQ_Adjustment", "I/Q input adjustment...", [] { OpenCircuitMenu(CIRCUITUI_ShowAdcPopup); })}),
    });
    auto* outGroup = Group("Output Device / Pipe / Driver", {
        Row({output, addOut}),
        Row({Link("Lab_AudioOutReplaced", "(disabled because..)", switchToServer), nullptr, outCtrl}),
        Row({Label("params:"), Edit("Ed_OutputDrvParams", paramHint, 0)}),
        Row({Label("Output latency comp."), Edit("Ed_OutputLatencyComp_ms", nullptr, 50), Label("ms")}),
        Row({Check("Chk_MinimizeLatency", "minimize latency (use small buffers)")}),
    });

    // Sample rates and resampling.
    auto* rate = Combo("Combo_InputSampleRate", {}, nullptr, true);
    rate->setInsertPolicy(QComboBox::NoInsert);
    connect(rate, &QComboBox::currentTextChanged, this, [this] {
        if (updating_ > 0) return;
        audioDeviceModified_ = 1;
        ShowFftInfo(editedAnalyser_, editedChannel_);
        MarkUnapplied();
    });
    auto* useDifferent = Check("Chk_UseDifferentOutputSR", "use different sample rate for output :");
    auto* resample = Check("Chk_ResampleToNominalOutputSR", "resample to nominal output S.R.");
    for (QCheckBox* box : {useDifferent, resample}) {
        connect(box, &QCheckBox::clicked, this, [this, markDevice] {
            if (updating_ > 0) return;
            EnableOutputRate();
            markDevice();
        });
    }
    auto* outRate = Edit("Ed_NominalOutputSR", nullptr, 70);
    connect(outRate, &QLineEdit::textEdited, this, markDevice);
    auto* divisor = Combo("Combo_InputSampleRateDivisor", {}, "decimate input sampling rate to reduce processing load (also works for some SDRs)");
    connect(divisor, &QComboBox::activated, this, [this] {
        if (updating_ > 0) return;
        ShowFftInfo(editedAnalyser_, editedChannel_);
        MarkUnapplied();
    });
    auto* grid = new QTableWidget(CFG_NUM_SAMPLE_RATE_SLOTS, 3);
    grid->setObjectName(QStringLiteral("SG_SampleRateCalib"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Nominal"), QStringLiteral("Input calib"), QStringLiteral("Output calib")});
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->setMinimumWidth(250);
    auto* calibIn = Button("Btn_CalibrateSampleRate", "Calibrate Input SR");
    connect(calibIn, &QPushButton::clicked, this, [this] { CalibrateSampleRate(false); });
    auto* calibOut = Button("Btn_CalibrateOutputSR", "Calibrate Output SR");
    connect(calibOut, &QPushButton::clicked, this, [this] { CalibrateSampleRate(true); });
    auto* drift = Button("Btn_DriftCalib", "Continuous Calib...");
    connect(drift, &QPushButton::clicked, this, [] { ShowCalibratorPage("TS_SRCalibrator"); });
    auto* srHelp = Button("Btn_Help_SRcal", "about SR calib.");
    connect(srHelp, &QPushButton::clicked, this, [] { HELP_ShowTopic(770); });
    for (QPushButton* b : {calibIn, calibOut, drift, srHelp}) b->setAutoDefault(false);

    auto* processing = Group("Audio Processing", {
        Row({Label("input chns"), inChannels, Label("output chns"), outChannels, Label("bits/sample"), bits}),
        Row({Label("Nominal Sample Rate (in)"), rate}),
        Row({Label("decimate input SR by"), divisor}),
        Row({useDifferent}),
        Row({Label("nominal:", "Lab_ResampleOutput2"), outRate, Label("S/s", "Lab_ResampleOutput")}),
        Row({resample}),
        Row({Label("Resampling quality "), Combo("CB_ResampleQuality", {"low", "medium", "high"})}),
        Row({Label("Resample.."),
             Combo("Cb_SyncdResample", {"nothing (don't resample)", "all except sync input", "all input channels"},
                   "Beware of CPU load caused by resampling. If you don't need the sync input for anything else, don't resample it !")}),
    });
    auto* calibrator = Group("Samplerate Calibrator", {
        Row({Label("Correct Frequency"), Edit("Ed_CorrectFreq", nullptr, 90)}),
        Row({Label("Displayed Frequency"), Edit("Ed_DisplayedFreq", nullptr, 90)}),
        Row({calibIn, calibOut}),
        Row({drift, srHelp}),
    });
    auto* table = new QGroupBox(QStringLiteral("Sample Rate Calibration Table [Hz]"));
    auto* tableLayout = new QVBoxLayout(table);
    tableLayout->addWidget(grid);

    audioTable_ = {
        {"Ed_NumInputChannels", [this](QWidget*, const T_CfgDlgScope&) { Child<QLineEdit>("Ed_NumInputChannels")->setText(QString::number(UConfig.ADC_Channels)); },
         [this](QWidget*, const T_CfgDlgScope&) { StoreClampedInt("Ed_NumInputChannels", &UConfig.ADC_Channels, 2, "Number of input channels"); }},
        {"Ed_NumOutputChannels", [this](QWidget*, const T_CfgDlgScope&) { Child<QLineEdit>("Ed_NumOutputChannels")->setText(QString::number(UConfig.DAC_Channels)); },
         [this](QWidget*, const T_CfgDlgScope&) { StoreClampedInt("Ed_NumOutputChannels", &UConfig.DAC_Channels, 2, "Number of output channels"); }},
        {"Ed_InputTimeout", [this](QWidget*, const T_CfgDlgScope&) { Child<QLineEdit>("Ed_InputTimeout")->setText(QString::number(MConfig.InputTimeout_ms)); },
         [this](QWidget*, const T_CfgDlgScope&) { StoreClampedInt("Ed_InputTimeout", &MConfig.InputTimeout_ms, 500, "Input timeout"); }},
        {"Ed_InputLatencyComp_ms", [this](QWidget*, const T_CfgDlgScope&) { Child<QLineEdit>("Ed_InputLatencyComp_ms")->setText(QString::number(UConfig.AudioInputLatency_ms)); },
         [this](QWidget*, const T_CfgDlgScope&) { StoreClampedInt("Ed_InputLatencyComp_ms", &UConfig.AudioInputLatency_ms, 0, "Input latency"); }},
        {"Ed_OutputLatencyComp_ms", [this](QWidget*, const T_CfgDlgScope&) { Child<QLineEdit>("Ed_OutputLatencyComp_ms")->setText(QString::number(UConfig.AudioOutputLatency_ms)); },
         [this](QWidget*, const T_CfgDlgScope&) { StoreClampedInt("Ed_OutputLatencyComp_ms", &UConfig.AudioOutputLatency_ms, 100, "Output latency"); }},
        CfgCheck("Chk_MinimizeLatency", UField<&T_UConfig::MinimizeLatency>),
    };

    auto* content = new QWidget;
    auto* layout = new QGridLayout(content);
    layout->addWidget(inGroup, 0, 0);
    layout->addWidget(outGroup, 1, 0);
    layout->addWidget(processing, 0, 1);
    layout->addWidget(table, 1, 1, 2, 1);
    layout->addWidget(calibrator, 2, 0);
    layout->setRowStretch(3, 1);
    return ScrollingPage("TS_AudioSettings", content);
}

void TConfigDlg::StoreClampedInt(const char* control, int32_t* field, int32_t def, const char* what)
{
    auto* edit = Child<QLineEdit>(control);
    bool clamped = false;
    const int32_t value = CFG_ClampToFieldRange(field, CfgReadInt(edit->text(), def), &clamped);
    *field = value;
    if (clamped) {
        CfgMarkBackground(edit, CFGDLG_LIGHT_RED);
        SetApplyError((std::string(what) + " out of range").c_str());
    } else {
        CfgMarkBackground(edit, -1);
    }
}

// ---- the device lists ----

T_DeviceMatch TConfigDlg::ShowDeviceList(QComboBox* box, const CDeviceListBuilder& list, const std::string& configured,
                                         const char* noMatchMessage)
{
    T_DeviceMatch how = T_DeviceMatch::None;
    const int selected = list.Finish(&how);
    box->clear();
    for (const std::string& item : list.Items()) box->addItem(QString::fromStdString(item));
    const QString name = QString::fromStdString(configured);
    if (selected >= 0) {
        box->setCurrentIndex(selected);
    } else {
        // A name that matches nothing is kept and shown as it is.
        box->setCurrentIndex(-1);
        box->setEditText(name);
    }
    if (how == T_DeviceMatch::Near) {
        AddMessage(QStringLiteral("Warning: \"%1\" doesn't EXACTLY match any detected device.").arg(name));
    } else if (how == T_DeviceMatch::None) {
        const QString text = QString::fromUtf8(noMatchMessage);
        AddMessage(text.contains(QLatin1String("%1")) ? text.arg(name) : text);
    }
    return how;
}

void TConfigDlg::FillAudioDeviceLists()
{
    const std::string configuredIn = MConfig.AudioInputDeviceOrDriver;
    CDeviceListBuilder in(configuredIn);
    in.Add("-1 Default WAVE input");
    const std::vector<std::string> capture = PLAT_ListAlsaPcms(true);
    for (size_t n = 0; n < capture.size(); ++n) in.AddNumberedDevice(static_cast<int>(n), capture[n]);
    AsioWrap_Init();
    for (int i = 0; i < AsioWrap_GetDriverNameCount(); ++i) in.Add(std::string("A: ") + AsioWrap_GetDriverName(i));
    in.Add("SDR-IQ / SDR-14");
    in.Add("Perseus");
    for (const std::string& port : PLAT_ListSerialPorts()) in.Add(port);
    int paramsSlot = -1;
    for (int i = 0; i < CFG_NUM_EXTRA_DEVICES; ++i) {
        const int index = in.Add(MConfig.ExtraInputDev[i]);
        if (index >= 0 && configuredIn == MConfig.ExtraInputDev[i]) paramsSlot = i;
    }
    if (!in.HasSelection() && CFG_GetInputDeviceType(configuredIn.c_str()) == CFG_INPUT_STREAM) {
        in.SelectIfNone(in.Add(configuredIn));
    }
    inputMatch_ = ShowDeviceList(Child<QComboBox>("CB_SoundInputDevice"), in, configuredIn,
                                 "Error: \"%1\" doesn't match ANY of the detected devices.");
    Child<QLineEdit>("Ed_InputDrvParams")
        ->setText(QString::fromUtf8(paramsSlot >= 0 ? MConfig.ExtraInputPar[paramsSlot] : MConfig.AudioInputDriverParamStr));

    const std::string configuredOut = MConfig.AudioOutputDeviceOrDriver;
    CDeviceListBuilder out(configuredOut);
    out.Add("None (no audio output at all)");
    out.Add("-1 Default WAVE output");
    const std::vector<std::string> playback = PLAT_ListAlsaPcms(false);
    for (size_t n = 0; n < playback.size(); ++n) out.AddNumberedDevice(static_cast<int>(n), playback[n]);
    for (int i = 0; i < CFG_NUM_EXTRA_DEVICES; ++i) out.Add(MConfig.ExtraOutputDev[i]);
    for (int i = 0; i < AsioWrap_GetDriverNameCount(); ++i) out.AddDirect(std::string("A: ") + AsioWrap_GetDriverName(i));
    auto* outBox = Child<QComboBox>("CB_SoundOutputDevice");
    const T_DeviceMatch outMatch = ShowDeviceList(outBox, out, configuredOut,
                                                  "Warning: Audio output device name doesn't match any of the detected devices.");
    outputMatch_ = outMatch;
    CfgMarkBackground(outBox, outMatch == T_DeviceMatch::Near ? CFGDLG_YELLOW
                              : outMatch == T_DeviceMatch::None ? CFGDLG_LIGHT_RED
                                                                 : -1);
    Child<QLineEdit>("Ed_OutputDrvParams")->setText(QString::fromUtf8(MConfig.AudioOutputDriverParamStr));
    if (configuredIn == "Perseus" && !std::filesystem::is_directory(MConfig.PathToFPGAAndDriver)) {
        AddMessage(QStringLiteral("Illegal PERSEUS driver path, please check !"));
        ShowInputDeviceControlPanel(0);
    }
    ShowAudioServerTab();
}

void TConfigDlg::OnInputDeviceChanged()
{
    if (updating_ > 0) return;
    audioDeviceModified_ = 1;
    const QString name = Child<QComboBox>("CB_SoundInputDevice")->currentText();
    const QByteArray bytes = name.toUtf8();
    const int kind = CFG_GetInputDeviceType(bytes.constData());
    if (kind == CFG_INPUT_SERIAL_PORT) {
        Child<QLineEdit>("Ed_InputDrvParams")->setText(QString::fromUtf8(MConfig.AudioInputDriverParamStr));
    }
    for (int i = 0; i < CFG_NUM_EXTRA_DEVICES; ++i) {
        if (MConfig.ExtraInputDev[i][0] != '\0' && bytes == MConfig.ExtraInputDev[i]) {
            Child<QLineEdit>("Ed_InputDrvParams")->setText(QString::fromUtf8(MConfig.ExtraInputPar[i]));
        }
    }
    if (kind == CFG_INPUT_SDR_IQ || kind == CFG_INPUT_PERSEUS) {
        UConfig.ResampleToNominalOutputSR = 0;
        UConfig.UseDifferentOutputSR = 1;
        const int slot = CFG_SampleRateToIndex(UConfig.NominalOutputSampleRate);
        if (slot < 2 || slot > 9) UConfig.NominalOutputSampleRate = 48000;
    }
    ++updating_;
    FillSampleRateControls();
    --updating_;
    MarkUnapplied();
}

void TConfigDlg::OnOutputDeviceChanged()
{
    if (updating_ > 0) return;
    const QByteArray bytes = Child<QComboBox>("CB_SoundOutputDevice")->currentText().toUtf8();
    for (int i = 0; i < CFG_NUM_EXTRA_DEVICES; ++i) {
        if (MConfig.ExtraOutputDev[i][0] != '\0' && bytes == MConfig.ExtraOutputDev[i]) {
            Child<QLineEdit>("Ed_OutputDrvParams")->setText(QString::fromUtf8(MConfig.ExtraOutputPar[i]));
        }
    }
    audioDeviceModified_ = 1;
}

void TConfigDlg::OnDeviceControl(bool input)
{
    const QByteArray name = Child<QComboBox>(input ? "CB_SoundInputDevice" : "CB_SoundOutputDevice")->currentText().toUtf8();
    int32_t kind = 0;
    ParseDeviceName(name.constData(), &kind);
    if (input && kind >= DEVICE_ID_DEFAULT && CFG_GetInputDeviceType(name.constData()) == CFG_INPUT_STREAM) {
        kind = DEVICE_ID_NETWORK_STREAM;
    }
    if (input && kind == DEVICE_ID_NETWORK_STREAM) {
        ShowStreamOutputForm();
    } else if (input && kind == DEVICE_ID_COM_PORT) {
        auto* params = Child<QLineEdit>("Ed_InputDrvParams");
        CfgCopyText(MConfig.AudioInputDriverParamStr, params->text(), 255);
        WIN_RunInputDialog(this, "Parameters for Audio-via-COM-port", "", "", MConfig.AudioInputDriverParamStr, 0,
                           MConfig.AudioInputDriverParamStr, 256, 250);
        params->setText(QString::fromUtf8(MConfig.AudioInputDriverParamStr));
    } else if (kind == DEVICE_ID_ASIO) {
        SelectAsioChannels(input);
    } else if (kind == DEVICE_ID_AUDIO_IO_DLL) {
        ShowAudioIODLLControlForm(input ? 1 : 2);
    } else if (kind == DEVICE_ID_SDR_IQ || kind == DEVICE_ID_PERSEUS) {
        if (input) ApplyControls(editedAnalyser_, editedChannel_);
        ShowInputDeviceControlPanel(0);
    } else if (input) {
        OpenAudioInputControl();
    } else {
        OpenAudioOutputControl();
    }
}

void TConfigDlg::SelectAsioChannels(bool input)
{
    int handle = SoundDev != nullptr ? SoundDev->GetAsioHandle() : -1;
    bool openedHere = false;
    if (handle < 0) {
        handle = AsioWrap_OpenDriver(Child<QComboBox>("CB_SoundInputDevice")->currentText().toUtf8().constData(), nullptr, nullptr, nullptr);
        openedHere = handle >= 0;
    }
    if (handle < 0) return;
    T_ChkListEntry table[33] = {};
    int count = 0;
    for (int j = 0; j < 32; ++j) {
        T_AsioWrapChannelInfo* info = AsioWrap_GetChannelInfo(handle, j, input ? 1 : 0);
        if (info == nullptr) break;
        table[count].Mask = static_cast<int32_t>(1u << j);
        std::snprintf(table[count].Text, sizeof table[count].Text, "%.79s", info->Name);
        ++count;
    }
    int32_t& mask = input ? MConfig.ASIOInputSelector : MConfig.ASIOOutputSelector;
    int32_t flags = mask;
    const bool ok = CHKLIST_EditFlags(input ? "Select ASIO input channels" : "Select ASIO output channels",
                                      count > 0 ? "(select one for mono, two for stereo input, etc)"
                                                : "No ASIO channel found; driver screwed up ?",
                                      // The JACK servers behind these channels have no control
                                      // panel of their own: no "ASIO Controls" button.
                                      223, table, &flags, nullptr, nullptr);
    if (ok) {
        int channels = AsioWrap_CountBits(static_cast<uint32_t>(flags));
        channels = channels < 1 ? 1 : (channels > 4 ? 4 : channels);
        (input ? UConfig.ADC_Channels : UConfig.DAC_Channels) = channels;
        Child<QLineEdit>(input ? "Ed_NumInputChannels" : "Ed_NumOutputChannels")->setText(QString::number(channels));
        mask = flags;
        if (SoundDev != nullptr) {
            SoundDev->SetInputChannelMask(MConfig.ASIOInputSelector);
            SoundDev->SetOutputChannelMask(MConfig.ASIOOutputSelector);
        }
    }
    if (openedHere) AsioWrap_CloseDriver(handle);
}

void TConfigDlg::AddDriver(bool input)
{
    auto* box = Child<QComboBox>(input ? "CB_SoundInputDevice" : "CB_SoundOutputDevice");
    const QString title = input ? QStringLiteral("Install / select driver for other audio input devices")
                                : QStringLiteral("Install / select driver (DLL) for other audio OUTPUT devices");
    QFileDialog dialog(this, title, QString::fromStdString(InstanceInfo.StartDirectory),
                       QStringLiteral("Shared libraries (*.so);;Dynamic Link Libraries (*.dll *.DLL)"));
    dialog.setObjectName(QStringLiteral("DriverFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    AddHelpButton(&dialog, 226);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("so"));
    if (IsPluginName(box->currentText())) dialog.selectFile(box->currentText());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QByteArray file = dialog.selectedFiles().first().toUtf8();
    char (*devs)[256] = input ? MConfig.ExtraInputDev : MConfig.ExtraOutputDev;
    char (*pars)[256] = input ? MConfig.ExtraInputPar : MConfig.ExtraOutputPar;
    int slot = -1;
    for (int i = 0; i < CFG_NUM_EXTRA_DEVICES && slot < 0; ++i) {
        if (file == devs[i]) slot = i;
    }
    for (int i = 0; i < CFG_NUM_EXTRA_DEVICES && slot < 0; ++i) {
        if (devs[i][0] == '\0') slot = i;
    }
    if (slot < 0) slot = 0;
    CfgCopyText(devs[slot], QString::fromUtf8(file), 255);
    CfgCopyText(input ? MConfig.AudioInputDeviceOrDriver : MConfig.AudioOutputDeviceOrDriver, QString::fromUtf8(file), 255);
    const char* prompt = "Enter additional parameters";
    const QString base = QString::fromUtf8(file).section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    if (input && (base.compare(QLatin1String("ExtIO_Si570.dll"), Qt::CaseInsensitive) == 0 ||
                  base.compare(QLatin1String("ExtIO_FiFi.dll"), Qt::CaseInsensitive) == 0)) {
        prompt = "Enter the SDR's soundcard name (unfortunately depends on the windows version !)";
        if (pars[slot][0] == '\0') std::snprintf(pars[slot], 256, "%s", "FiFiSDR Soundcard");
    }
    STREDIT_EditString(title.toUtf8().constData(), prompt, pars[slot], 256, 226);
    if (input) std::snprintf(MConfig.AudioInputDriverParamStr, sizeof MConfig.AudioInputDriverParamStr, "%s", pars[slot]);
    audioDeviceModified_ = 1;
    ++updating_;
    FillAudioDeviceLists();
    --updating_;
}

// ---- sample rates ----

void TConfigDlg::EnableOutputRate()
{
    const bool on = Child<QCheckBox>("Chk_UseDifferentOutputSR")->isChecked();
    for (const char* name : {"Ed_NominalOutputSR", "Lab_ResampleOutput", "Lab_ResampleOutput2"}) Child<QWidget>(name)->setEnabled(on);
}

void TConfigDlg::FillSampleRateControls()
{
    Child<QCheckBox>("Chk_UseDifferentOutputSR")->setChecked(UConfig.UseDifferentOutputSR != 0);
    Child<QCheckBox>("Chk_ResampleToNominalOutputSR")->setChecked(UConfig.ResampleToNominalOutputSR != 0);
    Child<QLineEdit>("Ed_NominalOutputSR")->setText(QString::number(UConfig.NominalOutputSampleRate));
    auto* sync = Child<QComboBox>("Cb_SyncdResample");
    sync->setCurrentIndex(UConfig.ResampleInputMode >= 0 && UConfig.ResampleInputMode < sync->count() ? UConfig.ResampleInputMode : 0);
    EnableOutputRate();

    auto* combo = Child<QComboBox>("Combo_InputSampleRate");
    const QString device = WithoutPortRemark(Child<QComboBox>("CB_SoundInputDevice")->currentText());
    QStringList rates;
    auto addRate = [&rates](int32_t rate) {
        const QString text = QString::number(rate);
        if (!rates.contains(text)) rates << text;
    };
    bool fromDriver = false;
    if (device.startsWith(QLatin1String("A: "))) {
        int handle = SoundDev != nullptr ? SoundDev->GetAsioHandle() : -1;
        const bool openedHere = handle < 0;
        if (openedHere) handle = AsioWrap_OpenDriver(device.toUtf8().constData(), nullptr, nullptr, nullptr);
        if (handle >= 0) {
            for (int32_t rate : CFG_STANDARD_SAMPLE_RATES) {
                if (AsioWrap_CanSampleRate(handle, rate) != 0) addRate(rate);
            }
            for (int slot = CFG_FIRST_USER_RATE_SLOT; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
                const int32_t rate = MConfig.SampleRateSlots[slot];
                if (rate > 1 && CFG_IsStandardSampleRate(rate) == 0 && AsioWrap_CanSampleRate(handle, rate) != 0) addRate(rate);
            }
            if (openedHere) AsioWrap_CloseDriver(handle);
            fromDriver = !rates.isEmpty();
        }
    }
    if (rates.isEmpty()) {
        for (int slot = 0; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) addRate(CFG_IndexToSampleRate(slot));
    }
    rates << QString::fromLatin1(kTypeRate);
    combo->clear();
    combo->addItems(rates);
    const int index = combo->findText(QString::number(UConfig.SampleRate));
    combo->setCurrentIndex(index);
    if (index < 0 && !fromDriver) combo->setEditText(QString::number(UConfig.SampleRate));
    const int32_t fallback = SoundOutputFallbackRate.load();
    if (fallback != 0 && fallback != UConfig.SampleRate) {
        CfgMarkBackground(combo, CFGDLG_YELLOW);
        combo->setToolTip(QStringLiteral("Temporarily using %1 s/sec for output").arg(fallback));
    } else {
        CfgMarkBackground(combo, -1);
        combo->setToolTip(QString());
    }
}

void TConfigDlg::ShowSampleRateTab()
{
    FillSampleRateControls();
    auto* divisor = Child<QComboBox>("Combo_InputSampleRateDivisor");
    divisor->clear();
    for (const char* text : kDivisors) divisor->addItem(QString::fromLatin1(text));
    divisor->setCurrentIndex(0);
    // A file analysed directly brings its own rate; decimating the input does not apply to it.
    divisor->setEnabled(!SPECDISP_IsAnalysingFile());
    const int found = divisor->findText(QString::number(UConfig.SampleRateDivisor));
    if (found >= 0) {
        divisor->setCurrentIndex(found);
        CfgMarkBackground(divisor, -1);
    } else {
        divisor->addItem(QString::number(UConfig.SampleRateDivisor));
        divisor->setCurrentIndex(divisor->count() - 1);
        CfgMarkBackground(divisor, CFGDLG_LIGHT_RED);
        AddMessage(QStringLiteral("Warning:\r\nSample Rate Divisor not supported (%1) !").arg(UConfig.SampleRateDivisor));
    }
    auto* quality = Child<QComboBox>("CB_ResampleQuality");
    quality->setCurrentIndex(UConfig.ResampleQuality1 >= 0 && UConfig.ResampleQuality1 < quality->count() ? UConfig.ResampleQuality1 : -1);
    ShowCalibrationGrid();
}

void TConfigDlg::ShowCalibrationGrid()
{
    // Every fill rewrites every row, so a corrected value never stays behind from an earlier one.
    auto* grid = Child<QTableWidget>("SG_SampleRateCalib");
    QStringList shown;
    int current = -1;
    for (int slot = 0; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        const int32_t rate = SlotRate(slot);
        const QString text = QString::number(rate);
        const bool unused = rate < 1 || shown.contains(text);
        auto set = [grid, slot](int column, const QString& value) {
            auto* item = grid->item(slot, column);
            if (item == nullptr) {
                grid->setItem(slot, column, new QTableWidgetItem(value));
            } else {
                item->setText(value);
            }
        };
        set(0, unused ? QStringLiteral("unused") : text);
        set(1, unused ? QString() : RateText(MConfig.CalibInputRate[slot]));
        set(2, unused ? QString() : RateText(MConfig.CalibOutputRate[slot]));
        if (auto* item = grid->item(slot, 0)) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        if (unused) continue;
        shown << text;
        if (rate == UConfig.SampleRate && current < 0) current = slot;
    }
    if (current >= 0) grid->setCurrentCell(current, 1);
}

bool TConfigDlg::StoreSampleRates()
{
    auto* combo = Child<QComboBox>("Combo_InputSampleRate");
    bool clamped = false;
    const int32_t rate = CFG_ClampToFieldRange(&UConfig.SampleRate, CfgReadInt(combo->currentText(), UConfig.SampleRate), &clamped);
    if (clamped) {
        CfgMarkBackground(combo, CFGDLG_LIGHT_RED);
        SetApplyError("Sample rate out of range");
    }
    UConfig.SampleRate = rate;
    if (CFG_SampleRateToIndex(rate) >= CFG_FIRST_USER_RATE_SLOT && rate > 100) {
        const int32_t slot = CFG_UserSlotForRate(rate);
        // A slot that already holds the rate keeps its calibration.
        if (MConfig.SampleRateSlots[slot] != rate) {
            MConfig.SampleRateSlots[slot] = rate;
            MConfig.CalibInputRate[slot] = rate;
            MConfig.CalibOutputRate[slot] = rate;
        }
    }
    const int bits = Child<QComboBox>("CB_BitsPerSample")->currentIndex();
    UConfig.BitsPerSample = bits == 0 ? 8 : (bits == 2 ? 24 : 16);
    UConfig.UseDifferentOutputSR = Child<QCheckBox>("Chk_UseDifferentOutputSR")->isChecked() ? 1 : 0;
    UConfig.ResampleToNominalOutputSR = Child<QCheckBox>("Chk_ResampleToNominalOutputSR")->isChecked() ? 1 : 0;
    StoreClampedInt("Ed_NominalOutputSR", &UConfig.NominalOutputSampleRate, UConfig.SampleRate, "Output sample rate");
    if (Child<QComboBox>("Cb_SyncdResample")->currentIndex() >= 0) UConfig.ResampleInputMode = Child<QComboBox>("Cb_SyncdResample")->currentIndex();
    if (Child<QComboBox>("CB_ResampleQuality")->currentIndex() >= 0) UConfig.ResampleQuality1 = Child<QComboBox>("CB_ResampleQuality")->currentIndex();
    const int divisor = CfgReadInt(Child<QComboBox>("Combo_InputSampleRateDivisor")->currentText(), UConfig.SampleRateDivisor);
    UConfig.SampleRateDivisor = divisor < 1 ? 1 : (divisor > 256 ? 256 : divisor);
    return StoreCalibrationGrid();
}

bool TConfigDlg::StoreCalibrationGrid()
{
    auto* grid = Child<QTableWidget>("SG_SampleRateCalib");
    bool changed = false;
    bool bad = false;
    auto cell = [grid](int row, int column) {
        const QTableWidgetItem* item = grid->item(row, column);
        return item != nullptr ? CfgReadNumber(item->text(), T_CfgReader::Interpreter, 0.0) : 0.0;
    };
    for (int slot = 0; slot < CFG_NUM_SAMPLE_RATE_SLOTS && slot < grid->rowCount(); ++slot) {
        int32_t p = SlotRate(slot);
        double in = cell(slot, 1);
        double out = cell(slot, 2);
        if (p < 1) {
            // An unused row defines a user rate by its calibrated value.
            p = static_cast<int32_t>(std::lround(in));
            if (p < 1) p = static_cast<int32_t>(std::lround(out));
            if (p < 1) p = 0;
        }
        if (slot >= CFG_FIRST_USER_RATE_SLOT && p > 0 && CFG_IsStandardSampleRate(p) == 0) MConfig.SampleRateSlots[slot] = p;
        out = CFG_CheckCalibratedRate(out, p, &bad);
        in = CFG_CheckCalibratedRate(in, p, &bad);
        if (bad && applyErrorText_.empty()) {
            SetApplyError(("Bad 'calibrated' sampling rate for nominal " + std::to_string(p) + " Hz").c_str());
        }
        if (slot >= CFG_FIRST_USER_RATE_SLOT && p < 1) continue;  // nothing to store for an empty slot
        changed = changed || MConfig.CalibOutputRate[slot] != out || MConfig.CalibInputRate[slot] != in;
        MConfig.CalibOutputRate[slot] = out;
        MConfig.CalibInputRate[slot] = in;
    }
    CfgMarkBackground(grid, bad ? CFGDLG_LIGHT_RED : -1);
    if (bad) SetApplyError("Bad 'calibrated' sampling rate");
    return changed;
}

void TConfigDlg::CalibrateSampleRate(bool output)
{
    const double offset = UConfig.Display[editedAnalyser_].FreqOffset;
    double displayed = CfgReadNumber(Child<QLineEdit>("Ed_DisplayedFreq")->text(), T_CfgReader::Interpreter, 0.0);
    double correct = CfgReadNumber(Child<QLineEdit>("Ed_CorrectFreq")->text(), T_CfgReader::Interpreter, 0.0);
    if (displayed >= offset) displayed -= offset;
    if (correct >= offset) correct -= offset;
    const QString title = QStringLiteral("Telvoro - Simple Sample Rate Calibration");
    if (displayed <= 0.0 || correct <= 0.0) {
        QMessageBox::information(this, title,
                                 QStringLiteral("First enter the 'correct' frequency (of the known reference)\r\nand the "
                                                "'displayed' (measured) frequency in the input fields !"));
        return;
    }
    const double f = correct / displayed;
    if (f < 0.8 || f > 1.2) return;
    const long nominal = std::lround(CFG_GetInputSampleRate() / 10.0);
    int slot = -1;
    for (int s = 0; s < CFG_NUM_SAMPLE_RATE_SLOTS && slot < 0; ++s) {
        if (SlotRate(s) > 0 && std::lround(SlotRate(s) / 10.0) == nominal) slot = s;
    }
    // Without a row of the input's rate there is no slot to calibrate.
    if (slot < 0) return;
    auto* grid = Child<QTableWidget>("SG_SampleRateCalib");
    auto setCell = [grid, slot](int column, double value) {
        if (grid->item(slot, column) == nullptr) grid->setItem(slot, column, new QTableWidgetItem);
        grid->item(slot, column)->setText(RateText(value));
    };
    if (output) {
        setCell(2, MConfig.CalibOutputRate[slot] / f);
        return;
    }
    const double rate = MConfig.CalibInputRate[slot] * f;
    const QString rateLine = QStringLiteral(" (%1 samples/sec)").arg(RateText(rate));
    if (rate < 10.0) {
        YESNO_Ask("Audio Samplerate Calibration",
                  ("Sorry, something screwed up.\r\nThe 'calibrated' rate would be\r\n" + rateLine.toStdString() +
                   "\r\nWill not 'apply' this value.").c_str());
        return;
    }
    setCell(1, rate);
    const int answer = YESNO_Ask("Audio Samplerate Calibration",
                                 ("Use the same sample rate\r\n" + rateLine.toStdString() + "\r\n also for the audio OUTPUT ?").c_str());
    if (answer == YESNO_YES) {
        setCell(2, rate);
        MConfig.CalibInputRate[slot] = rate;
        SOUND_RequestUpdateAudioSettings();
    }
}

// ---- the copy steps ----

void TConfigDlg::ShowAudioTab(const T_CfgDlgScope& s)
{
    CfgShowTable(this, audioTable_, s);
    FillAudioDeviceLists();
    const int bits = UConfig.BitsPerSample;
    Child<QComboBox>("CB_BitsPerSample")->setCurrentIndex(bits == 8 ? 0 : (bits == 24 ? 2 : 1));
    ShowSampleRateTab();
}

bool TConfigDlg::StoreAudioTab(const T_CfgDlgScope& s)
{
    CfgCopyText(MConfig.AudioInputDeviceOrDriver, WithoutPortRemark(Child<QComboBox>("CB_SoundInputDevice")->currentText()), 255);
    CfgCopyText(MConfig.AudioInputDriverParamStr, Child<QLineEdit>("Ed_InputDrvParams")->text(), 255);
    CfgCopyText(MConfig.AudioOutputDeviceOrDriver, Child<QComboBox>("CB_SoundOutputDevice")->currentText(), 255);
    CfgCopyText(MConfig.AudioOutputDriverParamStr, Child<QLineEdit>("Ed_OutputDrvParams")->text(), 255);
    CfgStoreTable(this, audioTable_, s);
    StoreAudioServerTab();
    return StoreSampleRates();
}
