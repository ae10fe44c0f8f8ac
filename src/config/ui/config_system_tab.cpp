// The configuration dialog's "System" page with its own five pages: display time zone, time
// source and default location; the high-resolution timer's calibration and the time-control
// monitor; a test of the counter; the A/D converter's input range; and miscellaneous options.
#include <QTabWidget>

#include <cmath>

#include "app/help_menu.h"
#include "app/window_registry.h"
#include "config/machine_config.h"
#include "config/sound_thread_settings.h"
#include "config/ui/config_dialog.h"
#include "config/ui/config_page_builder.h"
#include "devices/sound_device.h"
#include "dsp/time_base.h"
#include "references/gps_position.h"
#include "util/date_time.h"
#include "util/help_launcher.h"
#include "util/units.h"

using namespace cfgdlg;

namespace {

// Builds five inner pages and moves their values between the widgets, the global settings and the
// running time base. Settings take three routes: some act at once from a handler, some wait for
// StoreSystemTab() or StoreAdcInputTab(), and the timer calibration is taken over only by its own
// button. ShowSystemTab() fills the fields and ends with ShowLiveSystemValues(), which refreshes
// clocks, counter and buffer state and also drives the counter test. Handlers that react to edits
// respect updating_, which is raised while code changes the fields.
constexpr int32_t kDarkGrey = 0x808080;
// The unit code of "dB (userdef'd reference)", whose calibration is a factor, not a voltage.
constexpr int32_t kUserDbUnit = 8;

QString TimeText(double unixTime)
{
    // Shows the time of day only. An offset for local display has to be added by the caller, as
    // ShowLiveSystemValues() does for one of its two clocks.
    char text[40];
    UTL_FormatDateTime("hh:mm:ss.s", unixTime, text, sizeof text);
    return QString::fromUtf8(text);
}

// Stacks the widgets from top to bottom. The layout makes them children of the page, which then
// deletes them; the stretch at the end keeps them at the top when the page is taller.
QWidget* Page(const char* name, std::initializer_list<QWidget*> widgets)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    for (QWidget* w : widgets) layout->addWidget(w);
    layout->addStretch(1);
    return page;
}

}  // namespace

QWidget* TConfigDlg::BuildSystemPage()
{
    // The system tab keeps its own pages, which menus select by name.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_System"));
    // The titles are only for the user; code refers to the inner pages by the object names given
    // in their builders. BuildSysMiscPage() also fills systemTable_, so this method must run
    // before the tab is shown or stored.
    auto* inner = new QTabWidget;
    inner->setObjectName(QStringLiteral("PC_System"));
    inner->addTab(BuildTimezonePage(), QStringLiteral("Loc, Timezone, Time source"));
    inner->addTab(BuildTimerCalibPage(), QStringLiteral("Timer calibration"));
    inner->addTab(BuildTimerTestPage(), QStringLiteral("HR-Timer-Test"));
    inner->addTab(BuildAdcInputPage(), QStringLiteral("ADC input calib"));
    inner->addTab(BuildSysMiscPage(), QStringLiteral("Misc. (1)"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(inner);
    return page;
}

QWidget* TConfigDlg::BuildTimezonePage()
{
    auto* offset = Edit("Ed_UTC_offset_hours", nullptr, 60);
    // textEdited() reports typing only, so ShowTimeZoneOffset() can fill the field without
    // starting this handler.
    connect(offset, &QLineEdit::textEdited, this, [this] {
        if (updating_ > 0) return;
        const bool fromOs = Child<QCheckBox>("Chk_GetTimeZoneFromOS")->isChecked();
        MConfig.GetTimeZoneFromOS = fromOs ? 1 : 0;
        TIM_AutoLocalTimeOffset = fromOs;
        if (!fromOs) {
            const double hours = CfgReadNumber(Child<QLineEdit>("Ed_UTC_offset_hours")->text(), T_CfgReader::Interpreter,
                                               MConfig.SecondsAddedToUTC_for_Display / 3600.0);
            // Takes effect while typing, so the resulting display time can be judged before
            // applying: 5.5 hours become 19800 seconds. The setting kept in MConfig is not changed
            // here but in StoreSystemTab().
            TIM_LocalTimeOffset = hours * 3600.0;
        }
    });
    auto* fromOs = Check("Chk_GetTimeZoneFromOS", "get time zone information from system");
    // Changes only what the field shows: the system's offset when ticked, the stored manual one
    // when unticked. The clock itself follows when the page is stored or the field is edited.
    connect(fromOs, &QCheckBox::clicked, this, [this] {
        if (updating_ > 0) return;
        ++updating_;
        ShowTimeZoneOffset(Child<QCheckBox>("Chk_GetTimeZoneFromOS")->isChecked());
        --updating_;
    });
    auto* jitterFree = Check("Chk_TEST_JitterFreeTimestamps", "TEST with 'jitter free' (but drifting-off) timestamps");
    // Stored at once rather than with the page. The red background is a reminder that the test
    // mode is on, and ShowSystemTab() sets it in the same way.
    connect(jitterFree, &QCheckBox::clicked, this, [this](bool checked) {
        if (updating_ > 0) return;
        UConfig.TEST_JitterFreeTimestamps = checked ? 1 : 0;
        CfgMarkBackground(Child<QWidget>("Chk_TEST_JitterFreeTimestamps"), checked ? CFGDLG_LIGHT_RED : -1);
    });
    auto* position = Edit("Ed_CurrPos", " maidenhead locator or dd°mm'ss\"N/S E/W", 220);
    auto* maidenhead = Radio("Rb_Maidenhead", "Maidenhead");
    auto* degrees = Radio("Rb_DegMinSec", "deg°,min',sec\"");
    // Exactly one format must be selected before ShowPosition() first reads the buttons; this
    // makes it degrees.
    degrees->setChecked(true);
    for (QRadioButton* b : {maidenhead, degrees}) {
        // Store before show: the typed position is read first and then written back in the newly
        // chosen format. The other way round, ShowPosition() would overwrite what the user had
        // typed. The old text can still be read although the button has already changed, because
        // StorePosition() does not look at the buttons.
        connect(b, &QRadioButton::clicked, this, [this] {
            if (updating_ > 0) return;
            StorePosition();
            ShowPosition();
        });
    }
    auto* gps = Button("Btn_GpsCfg", "go to GPS config");
    gps->setAutoDefault(false);
    connect(gps, &QPushButton::clicked, this, [] { ShowGPSReceiverForm(); });
    auto* audioClock = Radio("RBtn_ClockSourceAudio", "Use audio-sampling clock (requires calib, ");
    auto* rtc = Radio("RBtn_ClockSourceRTC", "Use the PC's \"system\" time (worst jitter)");

    // The labels with object names are placeholders which ShowLiveSystemValues() overwrites with
    // the running clocks.
    return Page("TS2_Timezone", {
        Group("Timezone", {Row({Label("Time added to UTC for display:"), offset, Label("hours"), fromOs}),
                           Row({Label("-> Resulting time \"for the display\" :"), Label("00:00:00.0", "Lab_TimeForDisplay")})}),
        Group("Primary \"Time\"-Source", {Row({audioClock, Label("best accuracy, almost no jitter, preferred)")}), Row({rtc}),
                                          Row({jitterFree}),
                                          Row({Label("Current value (UTC) :"), Label("00:00:00", "Lab_TimestampValue")})}),
        Group("Default Receiver Location", {Row({Label("(geographic position, used when GPS receiver not available)")}),
                                            Row({position, maidenhead, degrees, gps})}),
    });
}

QWidget* TConfigDlg::BuildTimerCalibPage()
{
    auto* apply = Button("Btn_ApplyTimerCalibration", "Apply");
    apply->setAutoDefault(false);
    // The only place where the typed frequency is taken over; StoreSystemTab() leaves it alone.
    // The field is in MHz and the setting in Hz, so 1000 in the field becomes 1e9. The stored
    // value is then passed on to the time base, which uses it from there.
    connect(apply, &QPushButton::clicked, this, [this] {
        const double mhz = CfgReadNumber(Child<QLineEdit>("Ed_CalibrateTimerFrequency")->text(), T_CfgReader::Interpreter,
                                         MConfig.PerformanceTimerFrequency * 1e-6);
        MConfig.PerformanceTimerFrequency = mhz * 1e6;
        TIM_SetPerformanceCounterFrequency(MConfig.PerformanceTimerFrequency);
    });
    auto* help = Button("Btn_HelpTimerCalibration", "Help");
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [] { HELP_ShowTopic(280); });
    // Read-only, because it shows the frequency derived from the period in use, not the one typed
    // above it.
    auto* current = Edit("Ed_CurrentTimerFrequency", nullptr, 130);
    current->setReadOnly(true);
    auto readOnly = [](const char* name) {
        auto* e = Edit(name, nullptr, 90);
        e->setReadOnly(true);
        return e;
    };
    auto* note = Label("These controls were used for experimental purposes in July 2004, in an attempt to make\n"
                       "the timestamps more accurate (better than a few seconds). It later turned out to be impossible\n"
                       "to achieve this on a \"normal\" desktop system, because the timers provided by the system\n"
                       "exhibit a strong jitter, depending on the CPU load. The only \"good\"  timebase proved to be\n"
                       "the sampling rate of the soundcard - so select the audio sampling clock as time source !");
    return Page("TS2_TimerCalib", {
        Group("High-Resolution Timer calibration ", {
            Row({Label("Timer Frequency"), Edit("Ed_CalibrateTimerFrequency", nullptr, 130), Label("MHz"), apply, help}),
            Row({Label("(current value)"), current, Label("MHz")}),
        }),
        Group("Time Control Monitor", {
            Row({Label("Offset 1"), readOnly("Ed_TimeOffset1"), Label("sec"), Label("Integral 1"), readOnly("Ed_TimeIntegral1"),
                 Label("sec ²"), Label("system - intern")}),
            Row({Label("Offset 2"), readOnly("Ed_TimeOffset2"), Label("sec"), Label("Integral 2"), readOnly("Ed_TimeIntegral2"),
                 Label("sec ²"), Label("intern - sample")}),
        }),
        note,
    });
}

QWidget* TConfigDlg::BuildTimerTestPage()
{
    auto* run = Button("Btn_RunStopQPFTest", "Start");
    run->setAutoDefault(false);
    // Toggles the test. Starting it takes one counter reading for the total since the start and
    // uses it again as the beginning of the first measuring interval. The measuring itself happens
    // in ShowLiveSystemValues(), so the test advances only when that is called. After stopping,
    // the last values stay on the page.
    connect(run, &QPushButton::clicked, this, [this] {
        counterTestRunning_ = !counterTestRunning_;
        if (counterTestRunning_) {
            TIM_ReadPerformanceCounter(&counterTestStart_);
            counterTestLast_ = counterTestStart_;
            counterTestLastTime_ = TIM_GetCurrentUnixTime();
        }
        Child<QPushButton>("Btn_RunStopQPFTest")->setText(counterTestRunning_ ? QStringLiteral("Stop") : QStringLiteral("Start"));
    });
    return Page("TS2_HRTimerTest", {
        Label("This is a test of the value returned by the \"high-resolution timer\" (the monotonic clock, clock_gettime)."),
        Label("Try yourself how precise it is (use your wristwatch to start&&stop)"),
        Label(" While the test runs, the *measured* frequency will be dumped into the message window below."),
        Group("", {Row({Label("Counter frequency (Hz) ->"), Label("0", "Lab_QPF_Frequency")}),
                   Row({Label("Counter value ->"), Label("0", "Lab_QPF_Value")}), Row({run})}),
    });
}

QWidget* TConfigDlg::BuildAdcInputPage()
{
    auto* calculate = Button("Btn_ApplyAmplCalib", "Calculate new parameters from this");
    calculate->setAutoDefault(false);
    connect(calculate, &QPushButton::clicked, this, [this] { CalibrateAdcRange(); });
    auto* help = Button("HelpAmplCalib", "&Help");
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [] { HELP_ShowTopic(282); });
    // Leaves this page for the one with the amplitude range and puts the cursor into its maximum
    // field.
    auto* link = Link("Lab_Link2AmplRange", "displayed amplitude range", [this] {
        SelectPage(QStringLiteral("TS_Spectrum2"));
        Child<QLineEdit>("Ed_AmplMax")->setFocus();
    });
    // The named labels change with the FFT output unit; ShowAdcUnitLabels() rewrites them.
    return Page("TS_AdcInput", {
        Group("A/D converter input range", {
            Row({Label("max ADC input voltage", "Lab_AmplCalFactor"), Edit("Ed_MaxInputVolt", "single peak voltage, see help system", 90),
                 Label("Vpk", "Lab_AmplCalUnit")}),
            Row({Label("For voltage/power conversions,"), Label("input impedance :"), Edit("Ed_InputImpedance", nullptr, 70), Label("Ohm")}),
            Row({Label("Calib:   Reading :"), Edit("Ed_AmplRead", nullptr, 70), Label("dB", "Lab_AmplUnit3"), Label(" Wanted :"),
                 Edit("Ed_AmplWanted", nullptr, 70), Label("dB", "Lab_AmplUnit4")}),
            Row({calculate, help}),
            Row({Label("See also:"), link}),
        }),
    });
}

QWidget* TConfigDlg::BuildSysMiscPage()
{
    // UField reaches members of UConfig only, so the entries kept in MConfig spell out both
    // directions. The flags there are integers: anything but 0 is shown as ticked, and storing
    // writes exactly 0 or 1.
    systemTable_ = {
        CfgCheck("Chk_ShowWindowsInTaskBar", UField<&T_UConfig::ShowWindowsInTaskBar>),
        {"Ed_DebugFlags", [this](QWidget*, const T_CfgDlgScope&) { Child<QLineEdit>("Ed_DebugFlags")->setText(QString::number(UConfig.DebugFlags)); },
         [this](QWidget*, const T_CfgDlgScope&) { StoreClampedInt("Ed_DebugFlags", &UConfig.DebugFlags, 0, "Debugging flags"); }},
        CfgCheck("Chk_LockWindows", UField<&T_UConfig::LockWindows>),
        CfgCheck("Chk_MinimizeToSystemTray", UField<&T_UConfig::MinimizeToSystemTray>),
        {"Ed_AudioChunkSize", [this](QWidget*, const T_CfgDlgScope&) { Child<QLineEdit>("Ed_AudioChunkSize")->setText(QString::number(MConfig.AudioChunkSize_ms)); },
         [this](QWidget*, const T_CfgDlgScope&) { StoreClampedInt("Ed_AudioChunkSize", &MConfig.AudioChunkSize_ms, 200, "Audio chunk size"); }},
        CfgCheck("Chk_EnableDDE", UField<&T_UConfig::EnableDDE>),
        {"Ed_AThreadPrio", [this](QWidget*, const T_CfgDlgScope&) { Child<QLineEdit>("Ed_AThreadPrio")->setText(QString::number(MConfig.AudioThreadPriority)); },
         [this](QWidget*, const T_CfgDlgScope&) { StoreClampedInt("Ed_AThreadPrio", &MConfig.AudioThreadPriority, 0, "Audio thread priority"); }},
        {"Chk_DisableOverloadDetection",
         [this](QWidget*, const T_CfgDlgScope&) { Child<QCheckBox>("Chk_DisableOverloadDetection")->setChecked(MConfig.DisableOverloadDetection != 0); },
         [this](QWidget*, const T_CfgDlgScope&) { MConfig.DisableOverloadDetection = Child<QCheckBox>("Chk_DisableOverloadDetection")->isChecked() ? 1 : 0; }},
        CfgCheck("Chk_UseMousewheelToZoomOrScroll", UField<&T_UConfig::UseMousewheelToZoomOrScroll>),
        {"Chk_ConfirmExit", [this](QWidget*, const T_CfgDlgScope&) { Child<QCheckBox>("Chk_ConfirmExit")->setChecked(MConfig.ConfirmExit != 0); },
         [this](QWidget*, const T_CfgDlgScope&) { MConfig.ConfirmExit = Child<QCheckBox>("Chk_ConfirmExit")->isChecked() ? 1 : 0; }},
    };
    // The text in angle brackets is a placeholder that ShowAudioBufferInfo() replaces.
    return Page("TS_SysMisc", {
        Group("", {
            Row({Check("Chk_ShowWindowsInTaskBar", "Show child windows in Task Bar (for ALT-TAB switch)")}),
            Row({Label("Debugging flags (0 = no debugging):"), Edit("Ed_DebugFlags", nullptr, 60)}),
            Row({Check("Chk_LockWindows", "Lock window size (don't allow resizing with mouse)")}),
            Row({Check("Chk_MinimizeToSystemTray", "Minimize to SYSTEM TRAY, hide from task bar when minimized")}),
            Row({Label("Audio chunk size :"), Edit("Ed_AudioChunkSize", nullptr, 60), Label("milliseconds (approx.)")}),
            Row({Label("<buffer_info>", "Lab_InputBufferInfo")}),
            Row({Check("Chk_EnableDDE", "Enable DDE (dynamic data exchange, client+server)")}),
            Row({Label("Audio thread priority (0=default; >0=higher)"), Edit("Ed_AThreadPrio", nullptr, 60)}),
            Row({Check("Chk_DisableOverloadDetection", "Disable CPU \"overload\" detection (for multi-core CPU)")}),
            Row({Check("Chk_UseMousewheelToZoomOrScroll", "Use mouse wheel to scroll (or zoom?) when pointer over a scale")}),
            Row({Check("Chk_ConfirmExit", "ask for confirmation before quitting the program")}),
        }),
        Label("Note: Some settings become effective after restarting the program only !"),
    });
}

// Fills the offset field without changing any setting. Both sources are in seconds and the field
// is in hours, so 19800 appears as 5.5 and -12600 as -3.5. The grey background tells the user that
// the number comes from the system.
void TConfigDlg::ShowTimeZoneOffset(bool fromOs)
{
    auto* edit = Child<QLineEdit>("Ed_UTC_offset_hours");
    const double seconds = fromOs ? TIM_GetLocalTimeZoneOffset() : MConfig.SecondsAddedToUTC_for_Display;
    edit->setText(CfgFormatFloat(seconds / 3600.0, "#0.0"));
    CfgMarkBackground(edit, fromOs ? kDarkGrey : -1);
}

void TConfigDlg::ShowPosition()
{
    char text[64] = {};
    const bool maidenhead = Child<QRadioButton>("Rb_Maidenhead")->isChecked();
    // The second argument selects the form: 6 for the locator, 0 for degrees. Both are made from
    // the same stored latitude and longitude, so switching the form does not change the position.
    GPS_FormatPosition(text, maidenhead ? 6 : 0, MConfig.InitialLat_asec, MConfig.InitialLon_asec);
    Child<QLineEdit>("Ed_CurrPos")->setText(QString::fromUtf8(text));
}

// Reads the position in whichever form it was typed; the parser is not told which button is
// selected.
void TConfigDlg::StorePosition()
{
    // The limit counts UTF-8 bytes, not characters, and a degree sign takes two of them.
    const QByteArray text = Child<QLineEdit>("Ed_CurrPos")->text().toUtf8().left(80);
    // Both start from the stored position, so a coordinate the parser leaves alone keeps its old
    // value.
    int lat = MConfig.InitialLat_asec;
    int lon = MConfig.InitialLon_asec;
    GPS_ParsePosition(text.constData(), nullptr, &lat, &lon);
    MConfig.InitialLat_asec = lat;
    MConfig.InitialLon_asec = lon;
}

// Copies the settings into the widgets. setChecked() and setText() trigger neither clicked() nor
// textEdited(), so whatever the handlers would do to the page, such as filling the offset field or
// colouring the test option, is done here explicitly.
void TConfigDlg::ShowSystemTab(const T_CfgDlgScope& s)
{
    Child<QCheckBox>("Chk_GetTimeZoneFromOS")->setChecked(MConfig.GetTimeZoneFromOS != 0);
    ShowTimeZoneOffset(MConfig.GetTimeZoneFromOS != 0);
    // Only the system source selects the second button; any other stored value shows the audio
    // clock. Checking one is enough, since radio buttons of one group exclude each other.
    Child<QRadioButton>(UConfig.PrimaryTimeSource == CFG_TIME_SOURCE_SYSTEM ? "RBtn_ClockSourceRTC"
                                                                             : "RBtn_ClockSourceAudio")
        ->setChecked(true);
    auto* jitterFree = Child<QCheckBox>("Chk_TEST_JitterFreeTimestamps");
    jitterFree->setChecked(UConfig.TEST_JitterFreeTimestamps != 0);
    CfgMarkBackground(jitterFree, UConfig.TEST_JitterFreeTimestamps != 0 ? CFGDLG_LIGHT_RED : -1);
    ShowPosition();
    // Stored in Hz, shown in MHz: 1e9 appears as 1000.
    Child<QLineEdit>("Ed_CalibrateTimerFrequency")->setText(CfgFormatFloat(MConfig.PerformanceTimerFrequency * 1e-6, "#0.00000000##"));
    CfgShowTable(this, systemTable_, s);
    ShowLiveSystemValues();
}

// Takes over the page. The time zone is written twice, to MConfig as the lasting setting and to
// the TIM variables for the running clock, so that both agree afterwards.
void TConfigDlg::StoreSystemTab(const T_CfgDlgScope& s)
{
    const double hours = CfgReadNumber(Child<QLineEdit>("Ed_UTC_offset_hours")->text(), T_CfgReader::Interpreter,
                                       MConfig.SecondsAddedToUTC_for_Display / 3600.0);
    const bool fromOs = Child<QCheckBox>("Chk_GetTimeZoneFromOS")->isChecked();
    // A time zone is at most a day away from UTC.
    MConfig.SecondsAddedToUTC_for_Display = std::isfinite(hours) && std::fabs(hours) <= 24.0 ? hours * 3600.0 : MConfig.SecondsAddedToUTC_for_Display;
    MConfig.GetTimeZoneFromOS = fromOs ? 1 : 0;
    TIM_AutoLocalTimeOffset = fromOs;
    // Follows the line that updates the manual offset, because it uses the checked value and not
    // the raw input. With the box ticked, the system's present offset is used instead.
    TIM_LocalTimeOffset = fromOs ? TIM_GetLocalTimeZoneOffset() : MConfig.SecondsAddedToUTC_for_Display;
    UConfig.PrimaryTimeSource =
        Child<QRadioButton>("RBtn_ClockSourceRTC")->isChecked() ? CFG_TIME_SOURCE_SYSTEM : CFG_TIME_SOURCE_SAMPLE_CLOCK;
    StorePosition();
    CfgStoreTable(this, systemTable_, s);
}

void TConfigDlg::ShowAdcInputTab()
{
    Child<QLineEdit>("Ed_MaxInputVolt")->setText(CfgFormatFloat(AdcFullScaleInputVoltage, "%lg"));
    Child<QLineEdit>("Ed_InputImpedance")->setText(CfgFormatFloat(AdcInputImpedance, "##0.0##"));
}

// Only positive numbers are accepted for voltage and impedance. Zero, a negative value or NaN
// fails the comparison and the former value stays in force, although the field still shows what
// was typed.
void TConfigDlg::StoreAdcInputTab()
{
    const double volts = CfgReadNumber(Child<QLineEdit>("Ed_MaxInputVolt")->text(), T_CfgReader::Interpreter, AdcFullScaleInputVoltage);
    if (volts > 0.0) AdcFullScaleInputVoltage = volts;
    const double ohms = CfgReadNumber(Child<QLineEdit>("Ed_InputImpedance")->text(), T_CfgReader::Interpreter, AdcInputImpedance);
    if (ohms > 0.0) AdcInputImpedance = ohms;
}

// Adapts the captions to the FFT output unit passed in. Reading and wanted value are entered in
// that unit, so both get its name.
void TConfigDlg::ShowAdcUnitLabels(int unit)
{
    const bool userReference = unit == kUserDbUnit;
    Child<QLabel>("Lab_AmplCalFactor")->setText(userReference ? QStringLiteral("Calibration factor :") : QStringLiteral("max ADC input value :"));
    Child<QLabel>("Lab_AmplCalUnit")->setText(userReference ? QStringLiteral("<*>") : QStringLiteral("Volt"));
    const QString name = QString::fromUtf8(UTL_UnitName(unit, 0));
    Child<QLabel>("Lab_AmplUnit3")->setText(name);
    Child<QLabel>("Lab_AmplUnit4")->setText(name);
}

// Corrects the full-scale voltage from one comparison: what the display reads and what it should
// read for the same signal. Both are turned into amplitudes and the voltage is multiplied by their
// ratio. If they convert to 0.5 and 1.0, a full scale of 2.0 becomes 4.0.
void TConfigDlg::CalibrateAdcRange()
{
    auto* unitBox = Child<QComboBox>("CB_FftOutUnit");
    auto* read = Child<QLineEdit>("Ed_AmplRead");
    auto* wanted = Child<QLineEdit>("Ed_AmplWanted");
    // Leaves before updating_ is raised, so the counter stays balanced. Without a unit or with one
    // field empty there is nothing to calculate.
    if (unitBox->currentIndex() < 0 || read->text().isEmpty() || wanted->text().isEmpty()) return;
    ++updating_;
    // Held in a variable because the parser's cursor points into its bytes; a temporary would be
    // gone by the next line.
    const QByteArray unitText = unitBox->currentText().toUtf8();
    const char* cursor = unitText.constData();
    const int32_t unit = UTL_ParseScaleAndUnit(&cursor, nullptr);
    // Converted before dividing: in decibels the difference of two values is the gain, and the
    // quotient of the raw numbers would mean nothing.
    const double a = UTL_ConvertUnitToAmplitude(CfgReadNumber(read->text(), T_CfgReader::Interpreter, 0.0), unit);
    const double b = UTL_ConvertUnitToAmplitude(CfgReadNumber(wanted->text(), T_CfgReader::Interpreter, 0.0), unit);
    // A negative reading or wanted value (possible in a linear unit) would make the voltage
    // negative: only a positive ratio is taken.
    if (a * b != 0.0 && b / a > 0.0) {
        AdcFullScaleInputVoltage *= b / a;
        Child<QLineEdit>("Ed_MaxInputVolt")->setText(CfgFormatFloat(AdcFullScaleInputVoltage, "%lg"));
        // After the correction the display should read the wanted value. Entering it as the new
        // reading makes the ratio 1, so a second click does not apply the correction again.
        read->setText(wanted->text());
    }
    --updating_;
}

void TConfigDlg::ShowAudioBufferInfo()
{
    // Without a device object there is nothing to ask, so the method stops here with a notice.
    if (SoundDev == nullptr) {
        Child<QLabel>("Lab_InputBufferInfo")->setText(QStringLiteral("-> no audio device"));
        return;
    }
    // The last percent sign is printed as it is: no digit follows it, so arg() does not take it
    // for a placeholder.
    Child<QLabel>("Lab_InputBufferInfo")
        ->setText(QStringLiteral("-> %1 samples/buffer; %2 input buffers; %3 % currently filled")
                      .arg(SoundDev->GetInputBufferSize())
                      .arg(SoundDev->GetNumInputBuffers())
                      .arg(SoundDev->GetInputBufferUsagePercent()));
}

// Refreshes everything on the page that changes by itself. It reads clocks and control-loop values
// and writes no settings, so it can be called as often as the display needs it.
void TConfigDlg::ShowLiveSystemValues()
{
    // The two clocks differ on purpose: this one is the system time plus the display offset, the
    // next the program's own time in UTC without it.
    Child<QLabel>("Lab_TimeForDisplay")->setText(TimeText(TIM_GetSystemUnixTime() + TIM_LocalTimeOffset.load()));
    Child<QLabel>("Lab_TimestampValue")->setText(TimeText(TIM_GetCurrentUnixTime()));
    const double period = TIM_CounterPeriod.load();
    // The period is in seconds per tick, so 1e-6 divided by it gives MHz: 1e-9 s yields 1000. A
    // period of zero is shown as 0 instead of being divided by.
    Child<QLineEdit>("Ed_CurrentTimerFrequency")->setText(CfgFormatFloat(period > 0.0 ? 1e-6 / period : 0.0, "#0.00000000##"));
    // Row 1, "system - intern": the program's clock reads the system clock, so no loop runs
    // between the two; the row shows how far apart they are read now, and no integral.
    const double systemTime = TIM_GetSystemUnixTime();
    const double programTime = TIM_GetCurrentUnixTime();
    Child<QLineEdit>("Ed_TimeOffset1")->setText(CfgFormatFloat(systemTime - programTime, "###0.0000"));
    Child<QLineEdit>("Ed_TimeIntegral1")->setText(CfgFormatFloat(0.0, "###0.0000"));
    // Row 2, "intern - sample": the time base's control loop, its last difference and its integrator.
    Child<QLineEdit>("Ed_TimeOffset2")->setText(CfgFormatFloat(TIM_LastTimeDifference.load(), "###0.0000"));
    Child<QLineEdit>("Ed_TimeIntegral2")->setText(CfgFormatFloat(TIM_OffsetIntegrator.load(), "###0.0000"));
    if (counterTestRunning_) {
        int64_t now = 0;
        TIM_ReadPerformanceCounter(&now);
        // This is the nominal rate, a constant. The measured rate goes to the message window
        // below.
        Child<QLabel>("Lab_QPF_Frequency")->setText(QStringLiteral("%1 (ticks/second)").arg(static_cast<qint64>(CFG_OS_COUNTER_FREQUENCY_HZ)));
        Child<QLabel>("Lab_QPF_Value")->setText(QStringLiteral("%1 (ticks since start)").arg(static_cast<qint64>(now - counterTestStart_)));
        const double time = TIM_GetCurrentUnixTime();
        // Reports after at least ten seconds. A late call does no harm because the ticks are
        // divided by the time really elapsed: 12e9 ticks in 12 seconds give 1e9 per second, just
        // as 10e9 in 10 seconds would.
        if (time - counterTestLastTime_ >= 10.0) {
            const double rate = static_cast<double>(now - counterTestLast_) / (time - counterTestLastTime_);
            AddMessage(QStringLiteral("QPC-Test: %1 Ticks/sec").arg(CfgFormatFloat(rate, "0.0")));
            // The interval restarts only after a report, so each message covers the time since the
            // one before. counterTestStart_ is left alone and the tick total keeps growing.
            counterTestLast_ = now;
            counterTestLastTime_ = time;
        }
    }
    ShowAudioBufferInfo();
}
