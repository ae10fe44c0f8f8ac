// The calibrator window offscreen: the reference presets typed into the combo, the sample-rate
// warning, the fields read back into the settings, the GPS algorithms' pulse rate, the modal
// Ok/Cancel, the transfer into the calibration table, the timer's readouts and history, and the
// scope tab's mouse and menu.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/sr_calibration_question.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"
#include "engine/tap_points.h"
#include "platform/process_spawn.h"
#include "references/calibrator_view.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "references/references_signals.h"
#include "references/ui/calibrator_window.h"
#include "support/gui_application.h"
#include "support/test_support.h"
#include "util/help_launcher.h"

namespace calibrator_window_test {

namespace {

// Index of the calibrator's entry in SOUND_PublishedComponentStates. The fixture saves and
// restores this entry, and the transfer test switches it between passive and active.
constexpr int kSrCalibratorComponent = 220;

// The settings and both calibrators are process-wide objects, so the fixture snapshots them before
// each test and puts them back afterwards. The tests are then free to write to them directly.
class CalibratorWindow : public ::testing::Test {
  protected:
    // The known settings are written before the form is created and shown, so its fields start
    // from these values. A test that changes UConfig later calls FormShow() to load the change
    // into the fields.
    void SetUp() override
    {
        savedM_ = std::make_unique<T_MConfig>(MConfig);
        savedU_ = std::make_unique<T_UConfig>(UConfig);
        // Just the T_FreqCalibratorFields part of each calibrator is copied. The atomic
        // ReinitRequest is reset separately, here and in TearDown.
        savedCal_ = std::make_unique<T_FreqCalibratorFields>(SRCalibrator);
        savedFo_ = std::make_unique<T_FreqCalibratorFields>(FOCalibrator);
        savedState_ = SOUND_PublishedComponentStates[kSrCalibratorComponent].load();
        UConfig.SampleRate = 48000;
        UConfig.ADC_Channels = 2;
        UConfig.Algorithm = CFG_SRCAL_ALGO_GOERTZEL;
        UConfig.SrCalRefFrequency = 15625.0;
        UConfig.SrCalAverages = 200;
        UConfig.SrCalOptions = 0;
        SRCalibrator.ReinitRequest.store(0);
        form_ = std::make_unique<TSRCalibForm>();
        form_->show();
    }
    // The form goes first, so that no window is left looking at the globals while they are put
    // back. The restored calibrator fields are then published again, because the window reads the
    // published values and would otherwise find those of the last test.
    void TearDown() override
    {
        form_.reset();
        SOUND_PublishedComponentStates[kSrCalibratorComponent].store(savedState_);
        static_cast<T_FreqCalibratorFields&>(SRCalibrator) = *savedCal_;
        static_cast<T_FreqCalibratorFields&>(FOCalibrator) = *savedFo_;
        FREQCAL_PublishShown(&SRCalibrator);
        FREQCAL_PublishShown(&FOCalibrator);
        SRCalibrator.ReinitRequest.store(0);
        FOCalibrator.ReinitRequest.store(0);
        MConfig = *savedM_;
        UConfig = *savedU_;
    }
    // Looks a widget up by object name and type, and both must match. The name is added to the
    // failure message, since the line reported is this one and not the caller's.
    template <typename W>
    W* Find(const char* name)
    {
        W* w = form_->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Types a reference into the combo and finishes the typing with Enter.
    void TypeReference(const std::string& text)
    {
        auto* combo = Find<QComboBox>("Cb_RefFrequency");
        // Key clicks insert at the cursor, so without clearing, the new reference would be mixed
        // into the text already there.
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), QString::fromStdString(text));
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    }
    std::string TextOf(const char* name) { return Find<QLineEdit>(name)->text().toStdString(); }
    void ClickApply() { QTest::mouseClick(Find<QPushButton>("Btn_ApplySRCalib"), Qt::LeftButton); }

    std::unique_ptr<T_MConfig> savedM_;
    std::unique_ptr<T_UConfig> savedU_;
    std::unique_ptr<T_FreqCalibratorFields> savedCal_, savedFo_;
    int32_t savedState_ = 0;
    std::unique_ptr<TSRCalibForm> form_;
};

TEST_F(CalibratorWindow, ReferencePresets)
{
    // Each row is one typed text and the fields it must produce; algorithm is the index in the
    // combo. "14880.96" has no bracketed name, so it must be recognised by its number alone. In
    // the MSK rows the bandwidth is 1.5 times the periodicity: 200 gives 300 and 100 gives 150.
    const struct {
        const char* typed;
        int algorithm;
        const char *periodicity, *cycle, *bandwidth;
        const char* maxOffset;  // null: unchanged
    } cases[] = {
        {"77500.0 [DCF77, time sigs]", 1, "", "10", "1.0", nullptr},
        {"16400.0 [JXN, MSK200]", 2, "200", "10", "300", nullptr},
        {"20900.0 [FTA, MSK100]", 2, "100", "10", "150", nullptr},
        {"11904.7619 [\"Alpha\" f1]", 1, "0.27777777", "60", "1.5", "5.0"},
        {"14880.96", 1, "0.27777777", "60", "1.5", "5.0"},
        {"10000.0000 [OCXO; GPS]", 1, "", "10", "3.0", nullptr},
        {"19000.0 [stereo pilot]", 1, "", "10", "3.0", nullptr},
        {"1 Hz [GPS 1pps, see help]", 3, "9600", "1", "1", nullptr},
    };
    for (const auto& k : cases) {
        // A marker value that no preset writes. It is set again for each row, because the 5.0 from
        // the "14880.96" row would otherwise still stand when the next row expects its offset to
        // be left alone.
        Find<QLineEdit>("Ed_MaxSRLockOffset")->setText(QStringLiteral("7.0"));
        TypeReference(k.typed);
        EXPECT_EQ(Find<QComboBox>("CB_SRCalibAlgo")->currentIndex(), k.algorithm) << k.typed;
        EXPECT_EQ(TextOf("Ed_SRCalib_Periodicity"), k.periodicity) << k.typed;
        EXPECT_EQ(TextOf("Ed_SRCalib_UpdateCycle"), k.cycle) << k.typed;
        EXPECT_EQ(TextOf("Ed_ObservedBandwidth"), k.bandwidth) << k.typed;
        EXPECT_EQ(TextOf("Ed_MaxSRLockOffset"), k.maxOffset != nullptr ? k.maxOffset : "7.0") << k.typed;
    }
    // Applied, the rounded "Alpha" frequency is stored exactly.
    TypeReference("12648.8095 [\"Alpha\" f2]");
    ClickApply();
    // The typed 12648.8095 differs from the expected value by about 0.000024 Hz, far more than
    // EXPECT_DOUBLE_EQ tolerates, so this holds only if Apply replaces the typed digits by the
    // exact frequency.
    EXPECT_DOUBLE_EQ(UConfig.SrCalRefFrequency, 12648.8095238095);
    EXPECT_EQ(UConfig.Algorithm, CFG_SRCAL_ALGO_GOERTZEL);
    EXPECT_DOUBLE_EQ(UConfig.RefPeriodicity, 0.27777777);
    EXPECT_DOUBLE_EQ(UConfig.UpdateCycle, 60.0);
}

// The offset tab's Apply takes its fields (with the same fall-backs) and asks for the offset
// calibrator's set-up.
TEST_F(CalibratorWindow, OffsetTabAppliesItsFieldsAndAsksForTheCalibrator)
{
    // SetUp clears the request of the sample-rate calibrator only, so the offset calibrator's is
    // cleared here to make the final check for 1 meaningful.
    FOCalibrator.ReinitRequest.store(0);
    UConfig.FoCalBandwidth = 3.0;
    // The form was already shown in SetUp; this loads the bandwidth set just above into the
    // fields.
    form_->FormShow();
    Find<QLineEdit>("Ed_FOC_RefFreq")->setText(QStringLiteral("77500"));
    Find<QLineEdit>("Ed_FOC_Bandwidth")->setText(QStringLiteral("wide"));
    Find<QLineEdit>("Ed_FOC_MaxOffset")->setText(QStringLiteral("0.5"));
    Find<QLineEdit>("Ed_FOC_Averages")->setText(QStringLiteral("5000"));
    Find<QLineEdit>("Ed_FOC_MinAmpl")->setText(QStringLiteral("x"));
    QTest::mouseClick(Find<QPushButton>("Btn_ApplyFoCalib"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(UConfig.FoCalRefFrequency, 77500.0);
    EXPECT_DOUBLE_EQ(UConfig.FoCalBandwidth, 3.0);  // unparsable: kept
    EXPECT_DOUBLE_EQ(UConfig.MaxFreqOffset, 0.5);
    // Too large a count is limited, 5000 to 1024, while the unreadable amplitude "x" becomes -80.
    // The bandwidth behaves differently: its unreadable text leaves the stored 3.0 in place.
    EXPECT_EQ(UConfig.FoCalAverages, 1024);
    EXPECT_EQ(UConfig.FoCalMinRefAmpl, -80);
    EXPECT_EQ(FOCalibrator.ReinitRequest.load(), 1);
    // Apply also writes the limited value back, so the field shows what was stored and not what
    // was typed.
    EXPECT_EQ(TextOf("Ed_FOC_Averages"), "1024");
    QTest::mouseClick(Find<QPushButton>("Btn_CloseFoCalib"), Qt::LeftButton);
    EXPECT_FALSE(form_->isVisible());
}

// The option boxes act at once (except "measure only", which waits for Apply); the resampling
// choice and the scope option are stored when picked; the debug menu gives the pulse detector
// its test commands.
TEST_F(CalibratorWindow, OptionsActAtOnceAndTheDebugMenuGivesTestCommands)
{
    // A click toggles a box, so both settings start at 0 and are loaded by FormShow(); each first
    // click then means "on".
    UConfig.SubtractPulseFromInput = 0;
    UConfig.MeasureOnly = 0;
    form_->FormShow();
    // The click is aimed at the indicator near the left edge. A check box reacts on its indicator
    // and label, and the default position, the widget's centre, may lie beyond them when the
    // layout stretches the box.
    QTest::mouseClick(Find<QCheckBox>("Chk_SubtractSyncPulse"), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    EXPECT_EQ(UConfig.SubtractPulseFromInput, 1);
    QTest::mouseClick(Find<QCheckBox>("Chk_MeasureOnly"), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    EXPECT_EQ(UConfig.MeasureOnly, 0);
    ClickApply();
    EXPECT_EQ(UConfig.MeasureOnly, 1);

    auto* resample = Find<QComboBox>("Cb_SyncdResample");
    resample->setCurrentIndex(2);
    // Qt emits activated() for a choice made by the user and not for setCurrentIndex(), so the
    // test emits it itself after setting the index.
    emit resample->activated(2);
    EXPECT_EQ(UConfig.ResampleInputMode, 2);
    auto* scope = Find<QComboBox>("Cb_ScopeOption");
    scope->setCurrentIndex(0);
    emit scope->activated(0);
    EXPECT_EQ(UConfig.ScopeOpt, 0);
    // Picking a scope option also brings the scope tab to the front.
    EXPECT_EQ(Find<QTabWidget>("PageControl1")->currentWidget()->objectName(), "TS_Scope");

    form_->activateWindow();
    // Activation is reported through the event loop, so the test has to wait for it before the
    // menu is opened.
    QTRY_VERIFY(form_->isActiveWindow());
    QTest::mouseClick(Find<QPushButton>("Btn_Menu"), Qt::LeftButton);
    QMenu* menu = form_->DebugMenu();
    ASSERT_TRUE(menu->isVisible());
    // An open popup grabs the mouse. The actions remain children of the hidden menu and can still
    // be found and triggered below.
    menu->hide();
    const struct {
        const char* item;
        int command;
    } items[] = {{"MI_SimDetectorGlitch", PULSEDET_CMD_DISCARD_PULSE},
                 {"MI_SimLostSample", PULSEDET_CMD_DROP_SAMPLE},
                 {"MI_DumpGpsPulseDetectorVariables", PULSEDET_CMD_DUMP_STATE}};
    for (const auto& i : items) {
        menu->findChild<QAction*>(QString::fromLatin1(i.item))->trigger();
        EXPECT_EQ(SRCalibrator.PulseDetector.TestCommand.load(), i.command) << i.item;
    }
    // No samples are processed in this test, so the last command would stay pending and be carried
    // out by a later test that feeds the detector.
    SRCalibrator.PulseDetector.TestCommand.store(PULSEDET_CMD_NONE);
}

// The help buttons and the debug menu's help open their pages; "GPS" opens the GPS window, the
// calibration-table button the configuration dialog's audio page; the copy buttons fill the
// clipboard.
TEST_F(CalibratorWindow, ButtonsOpenTheirPagesWindowsAndTheClipboard)
{
    test_support::TempDir dir;
    HELP_Init(nullptr, dir.path().c_str(), dir.path().c_str(), HELP_ContextTable, 1);
    // "true" is the command that does nothing and succeeds: the launcher runs its whole path, but
    // no browser appears.
    std::strcpy(HELP_BrowserCommand, "true");
    // Runs an action and returns the command line it launched. The old line is wiped first, so an
    // action that launches nothing returns an empty string and cannot pass on the line of the
    // previous button.
    const auto opened = [](const std::function<void()>& action) {
        HELP_LastCommandLine[0] = '\0';
        action();
        return std::string(HELP_LastCommandLine);
    };
    // The quote after ".htm" is part of the check: the page must be opened without an anchor,
    // whereas the next two must carry one.
    EXPECT_NE(opened([&] { QTest::mouseClick(Find<QPushButton>("Btn_HelpSRCalib"), Qt::LeftButton); }).find("frqcalib.htm\""),
              std::string::npos);
    EXPECT_NE(opened([&] { QTest::mouseClick(Find<QPushButton>("Btn_HelpFoCalib"), Qt::LeftButton); })
                  .find("frqcalib.htm#frequency_offset_detector"),
              std::string::npos);
    EXPECT_NE(opened([&] { form_->DebugMenu()->findChild<QAction*>(QStringLiteral("MI_HelpDebug"))->trigger(); })
                  .find("frqcalib.htm#debug"),
              std::string::npos);
    // The spawned commands are waited for before the help settings are cleared and the temporary
    // directory goes out of scope.
    PLAT_WaitForAllDetachedPrograms();
    HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
    HELP_BrowserCommand[0] = '\0';
    HELP_LastCommandLine[0] = '\0';

    bool gpsShown = false;
    T_ChildFormHooks gps;
    gps.Exists = [] { return true; };
    gps.Visible = [&] { return gpsShown; };
    gps.Show = [&] { gpsShown = true; };
    std::string page;
    bool configShown = false;
    T_ChildFormHooks config;
    config.Exists = [] { return true; };
    config.Visible = [&] { return configShown; };
    config.Show = [&] { configShown = true; };
    config.ShowPage = [&](const std::string& p, const std::string&) { page = p; };
    // The fake hooks hold references to locals of this test, so the real ones must be back before
    // it returns. For that reason the checks in between are EXPECTs: an ASSERT would leave early
    // and skip the restoring.
    const T_ChildFormHooks savedGps = APP_ChildFormHooks(CHILD_GPS_RECEIVER);
    const T_ChildFormHooks savedConfig = APP_ChildFormHooks(CHILD_CONFIG_DIALOG);
    APP_SetChildFormHooks(CHILD_GPS_RECEIVER, gps);
    APP_SetChildFormHooks(CHILD_CONFIG_DIALOG, config);
    QTest::mouseClick(Find<QPushButton>("Btn_ShowGPS"), Qt::LeftButton);
    EXPECT_TRUE(gpsShown);
    QTest::mouseClick(Find<QPushButton>("Lab_CalibTable"), Qt::LeftButton);
    EXPECT_TRUE(configShown);
    EXPECT_EQ(page, "TS_AudioSettings");
    APP_SetChildFormHooks(CHILD_GPS_RECEIVER, savedGps);
    APP_SetChildFormHooks(CHILD_CONFIG_DIALOG, savedConfig);

    Find<QPlainTextEdit>("Mem_SR_History")->setPlainText(QStringLiteral(" +0.125 -0.250"));
    QTest::mouseClick(Find<QPushButton>("Btn_CopySRHistory"), Qt::LeftButton);
    // The text is copied unchanged, including the leading blank with which each history entry
    // starts.
    EXPECT_EQ(QApplication::clipboard()->text(), " +0.125 -0.250");
    QTest::mouseClick(Find<QPushButton>("Btn_ClearSRHistory"), Qt::LeftButton);
    EXPECT_TRUE(Find<QPlainTextEdit>("Mem_SR_History")->toPlainText().isEmpty());
    Find<QPlainTextEdit>("Mem_Debug")->setPlainText(QStringLiteral("PulseDet: a line"));
    QTest::mouseClick(Find<QPushButton>("Btn_Copy2Clipboard"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "PulseDet: a line");
    // Copying must not leave the text of the box highlighted.
    EXPECT_FALSE(Find<QPlainTextEdit>("Mem_Debug")->textCursor().hasSelection());
}

// The limit is half the sample rate, and equality is still accepted. At 48000 the limit is 24000,
// so 25200 warns and 24000 does not; at 44100 it is 22050, so the same 24000 warns.
TEST_F(CalibratorWindow, SampleRateTooLowForTheReference)
{
    auto* status = Find<QLabel>("Pnl_Status");
    TypeReference("25200.0 [NML, MSK200]");
    EXPECT_EQ(status->text().toStdString(), CALWIN_SR_TOO_LOW);
    TypeReference("24000.0 [NAA, MSK200]");
    EXPECT_EQ(status->text().toStdString(), "");
    UConfig.SampleRate = 44100;
    // Typing the same reference again runs the check against the new sample rate. The empty status
    // before it shows that the warning is also taken away once a reference fits.
    TypeReference("24000.0 [NAA, MSK200]");
    EXPECT_EQ(status->text().toStdString(), CALWIN_SR_TOO_LOW);
}

TEST_F(CalibratorWindow, FieldsReadBackOnApply)
{
    // The order of the rows matters: -60 is stored before "x" is tried, so the -80 that follows is
    // the fall-back and not a value kept from before.
    const struct {
        const char* averages;
        const char* minAmpl;
        int storedAverages, storedMinAmpl;
    } cases[] = {{"5000", "-60", 1024, -60}, {"abc", "x", 1024, -80}, {"16", "-95", 16, -95}};
    for (const auto& k : cases) {
        Find<QLineEdit>("Ed_SR_Averages")->setText(QString::fromLatin1(k.averages));
        Find<QLineEdit>("Ed_MinRefAmpl")->setText(QString::fromLatin1(k.minAmpl));
        ClickApply();
        EXPECT_EQ(UConfig.SrCalAverages, k.storedAverages) << k.averages;
        EXPECT_EQ(UConfig.SrCalMinRefAmpl, k.storedMinAmpl) << k.minAmpl;
        EXPECT_EQ(TextOf("Ed_SR_Averages"), std::to_string(k.storedAverages));
        // exchange() reads the request and clears it in one go, so each row has to raise it anew.
        EXPECT_EQ(SRCalibrator.ReinitRequest.exchange(0), 1);
    }
    // No tap point in the list: the configured one stays, the I/Q box sets its bit.
    UConfig.SrCalConnectTo = 0;
    form_->FormShow();
    Find<QCheckBox>("Chk_SRcalComplexInput")->setChecked(true);
    ClickApply();
    // The tap point stays 0 and the I/Q box adds 0x100 to it.
    EXPECT_EQ(UConfig.SrCalConnectTo, 0x100);
    // An unparsable cycle, bandwidth or offset keeps the stored value.
    UConfig.UpdateCycle = 10.0;
    Find<QLineEdit>("Ed_SRCalib_UpdateCycle")->setText(QStringLiteral("soon"));
    Find<QLineEdit>("Ed_SyncPulseWidth")->setText(QStringLiteral("2 ms"));
    ClickApply();
    EXPECT_DOUBLE_EQ(UConfig.UpdateCycle, 10.0);
    // The pulse width field accepts a unit: "2 ms" is stored as 0.002 seconds.
    EXPECT_NEAR(UConfig.RefPulseWidth, 0.002, 1e-12);
    // The kept value replaces the unreadable "soon" in the field.
    EXPECT_EQ(TextOf("Ed_SRCalib_UpdateCycle"), "10");
}

TEST_F(CalibratorWindow, GpsAlgorithmTurnsTheReferenceIntoThePulseRate)
{
    TypeReference("15625.00000 [TV sync]");
    auto* algorithm = Find<QComboBox>("CB_SRCalibAlgo");
    ASSERT_EQ(algorithm->currentIndex(), 1);
    // No signal is emitted by hand here: setCurrentIndex() itself emits currentIndexChanged(), and
    // the form has to follow that.
    algorithm->setCurrentIndex(3);
    EXPECT_EQ(Find<QComboBox>("Cb_RefFrequency")->currentText().toStdString(), CALWIN_GPS_PULSE_RATE);
    EXPECT_EQ(Find<QLabel>("Lab_SR_Periodicity")->text().toStdString(), "NMEA bit/s");
    // The caption of this scope option depends on the algorithm, so it must have been renamed by
    // the switch.
    EXPECT_EQ(Find<QComboBox>("Cb_ScopeOption")->itemText(2).toStdString(), "[2]  Raw Input Pulse (PPS)");
    // Index 3 uses pulses with NMEA and index 4 pulses alone, so the periodicity field, which
    // holds the NMEA bit rate for index 3, no longer applies.
    algorithm->setCurrentIndex(4);
    EXPECT_EQ(Find<QLabel>("Lab_SR_Periodicity")->text().toStdString(), "NMEA n/a");
    ClickApply();
    EXPECT_EQ(UConfig.Algorithm, CFG_SRCAL_ALGO_GPS_PULSE_ONLY);
    // The 15625 Hz typed at the start is gone: the pulse-rate text in the combo is stored as 1 Hz,
    // and after Apply the combo still shows that text instead of a bare number.
    EXPECT_DOUBLE_EQ(UConfig.SrCalRefFrequency, 1.0);
    EXPECT_EQ(Find<QComboBox>("Cb_RefFrequency")->currentText().toStdString(), CALWIN_GPS_PULSE_RATE);
}

TEST_F(CalibratorWindow, ModalOkAppliesAndCancelDoesNot)
{
    // SetUp has shown the form as an ordinary window. Qt applies a change of modality only when a
    // window is shown, so it must be hidden before the modal run.
    form_->hide();
    // RunModal() blocks in its own event loop, so the user's part is queued beforehand and runs
    // once that loop is turning. It has to end with a click that closes the window, or RunModal()
    // would not return.
    QTimer::singleShot(0, form_.get(), [this] {
        EXPECT_EQ(Find<QPushButton>("Btn_ApplySRCalib")->text().toStdString(), "Ok");
        EXPECT_EQ(Find<QPushButton>("Btn_CloseSRCalib")->text().toStdString(), "Cancel");
        Find<QLineEdit>("Ed_SR_Averages")->setText(QStringLiteral("64"));
        ClickApply();
    });
    EXPECT_TRUE(form_->RunModal());
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(UConfig.SrCalAverages, 64);
    // Clearing the request here lets the Cancel run below prove that it raises none.
    EXPECT_EQ(SRCalibrator.ReinitRequest.exchange(0), 1);

    QTimer::singleShot(0, form_.get(), [this] {
        Find<QLineEdit>("Ed_SR_Averages")->setText(QStringLiteral("32"));
        QTest::mouseClick(Find<QPushButton>("Btn_CloseSRCalib"), Qt::LeftButton);
    });
    EXPECT_FALSE(form_->RunModal());
    // The field held 32 when Cancel was clicked, and the 64 from the first run must survive.
    EXPECT_EQ(UConfig.SrCalAverages, 64);
    EXPECT_EQ(SRCalibrator.ReinitRequest.load(), 0);
    // Shown again without the modal run: Apply and Close.
    form_->show();
    EXPECT_EQ(Find<QPushButton>("Btn_ApplySRCalib")->text().toStdString(), "Apply");
}

TEST_F(CalibratorWindow, TransferIntoTheCalibrationTable)
{
    // Remembered to show that the refused transfer leaves the table's entry as it was, whatever it
    // holds at this point.
    const double before = SOUND_GetCalibratedSampleRate(48000);
    SRCalibrator.AveragedRate = 48001.25;
    // The button takes the rate from the published values, so setting AveragedRate alone would not
    // reach the window.
    FREQCAL_PublishShown(&SRCalibrator);
    auto* status = Find<QLabel>("Pnl_Status");
    // Not active: the table keeps its calibration.
    SOUND_PublishedComponentStates[kSrCalibratorComponent].store(COMPONENT_PASSIVE);
    QTest::mouseClick(Find<QPushButton>("Btn_SRtoTable"), Qt::LeftButton);
    EXPECT_EQ(status->text().toStdString(), CALWIN_CANNOT_SET_SR);
    EXPECT_DOUBLE_EQ(SOUND_GetCalibratedSampleRate(48000), before);
    // Active: stored and shown.
    SOUND_PublishedComponentStates[kSrCalibratorComponent].store(COMPONENT_ACTIVE);
    QTest::mouseClick(Find<QPushButton>("Btn_SRtoTable"), Qt::LeftButton);
    // 48001.25 is 1.25 Hz, or about 26 ppm, above the nominal rate and is accepted. The 30000
    // tried further down is 37.5 percent below it and must not replace this entry.
    EXPECT_DOUBLE_EQ(SOUND_GetCalibratedSampleRate(48000), 48001.25);
    EXPECT_EQ(TextOf("Ed_SRinTable"), "48001.250000");
    // A rate far off the nominal is rejected.
    SRCalibrator.AveragedRate = 30000.0;
    FREQCAL_PublishShown(&SRCalibrator);
    QTest::mouseClick(Find<QPushButton>("Btn_SRtoTable"), Qt::LeftButton);
    EXPECT_EQ(status->text().toStdString(), CALWIN_SR_REJECTED);
    EXPECT_DOUBLE_EQ(SOUND_GetCalibratedSampleRate(48000), 48001.25);
}

// Fills the calibrator as a finished measurement would, publishes it and calls the timer handler
// directly, so the result does not depend on when the real timer fires.
TEST_F(CalibratorWindow, TimerShowsReadoutsAndHistory)
{
    SRCalibrator.Algorithm = FREQCAL_ALGO_GOERTZEL;
    SRCalibrator.NominalSampleRate = 48000.0;
    SRCalibrator.Deviation_ppm = -12.3456;
    SRCalibrator.MeasuredCarrier = 15625.000123;
    SRCalibrator.RefAmplitude = 1234.5;
    SRCalibrator.ErrorIntegral = 0.25;
    SRCalibrator.BinSpacing = 0.125;
    // Fits the deviation above: 48000 * (1 - 12.3456e-6) is about 47999.4074.
    SRCalibrator.AveragedRate = 47999.4074;
    // The counters go up together with the values to mark a new measurement. The second timer call
    // finds them unchanged and must not add the same deviation again.
    SRCalibrator.UpdateCount += 1;
    SRCalibrator.MeasurementCount += 1;
    std::snprintf(SRCalibrator.StatusText, sizeof SRCalibrator.StatusText, "%s", "Locked.");
    SRCalibrator.MessageCount += 1;
    // Published once all fields are set, so the window gets one complete set of values.
    FREQCAL_PublishShown(&SRCalibrator);
    form_->Timer1Timer();
    EXPECT_EQ(TextOf("Ed_CurrLockedSR"), "47999.407400");
    EXPECT_EQ(Find<QLabel>("Lab_DecimationScheme")->text().toStdString(),
              "SampR: start=48000.000000 Hz  -12.346 ppm");
    EXPECT_EQ(Find<QLabel>("Lab_SignalLevels")->text().toStdString(), "RefSig: meas'd 15625.000123 Hz, ampl=1234.5");
    // Values below one are shown without the leading zero: 0.25 as ".25000" and 0.125 as ".125".
    EXPECT_EQ(Find<QLabel>("Lab_RefLockPhase")->text().toStdString(), "Error Integral=.25000 Rbw=.125 Hz");
    EXPECT_EQ(Find<QPlainTextEdit>("Mem_SR_History")->toPlainText().toStdString(), " -12.346");
    EXPECT_EQ(Find<QLabel>("Pnl_Status")->text().toStdString(), "Locked.");
    // Nothing new: nothing added.
    form_->Timer1Timer();
    EXPECT_EQ(Find<QPlainTextEdit>("Mem_SR_History")->toPlainText().toStdString(), " -12.346");
    SRCalibrator.Deviation_ppm = 0.5;
    SRCalibrator.UpdateCount += 1;
    SRCalibrator.MeasurementCount += 1;
    FREQCAL_PublishShown(&SRCalibrator);
    form_->Timer1Timer();
    // A history entry is a blank, a sign and three decimals, rounded (-12.3456 gives "-12.346"),
    // and new entries are appended on the same line.
    EXPECT_EQ(Find<QPlainTextEdit>("Mem_SR_History")->toPlainText().toStdString(), " -12.346 +0.500");
}

TEST_F(CalibratorWindow, DebugMessagesPauseAndClear)
{
    // The message store is shared by the whole process; lines left by earlier tests would
    // otherwise turn up in the box.
    PULSEDET_ClearMessages();
    PULSEDET_Message(0.0, "first %d", 1);
    form_->Timer1Timer();
    auto* memo = Find<QPlainTextEdit>("Mem_Debug");
    EXPECT_NE(memo->toPlainText().indexOf(QStringLiteral("first 1")), -1);
    QTest::mouseClick(Find<QPushButton>("Btn_PauseDebugOutput"), Qt::LeftButton);
    // The button's caption names what the next click does, so it reads "continue" while the output
    // is paused.
    EXPECT_EQ(Find<QPushButton>("Btn_PauseDebugOutput")->text().toStdString(), "continue");
    PULSEDET_Message(0.0, "second");
    form_->Timer1Timer();
    EXPECT_EQ(memo->toPlainText().indexOf(QStringLiteral("second")), -1);
    QTest::mouseClick(Find<QPushButton>("Btn_PauseDebugOutput"), Qt::LeftButton);
    form_->Timer1Timer();
    // A message that arrives during the pause is held back and not lost: the first timer call
    // after continuing brings it into the box.
    EXPECT_NE(memo->toPlainText().indexOf(QStringLiteral("second")), -1);
    QTest::mouseClick(Find<QPushButton>("Btn_ClearDebugMessages"), Qt::LeftButton);
    EXPECT_TRUE(memo->toPlainText().isEmpty());
}

TEST_F(CalibratorWindow, ScopeMarkZoomAndMenu)
{
    // A spectrum on the calibrator: 200 points 1 Hz apart at -40 dB.
    SRCalibrator.Algorithm = FREQCAL_ALGO_GOERTZEL;
    SRCalibrator.UseFft = 1;
    SRCalibrator.BinCount = 200;
    SRCalibrator.BlockLength = 2;
    SRCalibrator.BinSpacing = 1.0;
    SRCalibrator.PeakCount = 0;
    // 20 * log10(0.01) is -40 dB. The previous bins get the same value as the current ones, so
    // both blocks agree.
    for (int i = 0; i < 200; ++i) SRCalibrator.Bins[i] = SRCalibrator.PrevBins[i] = {0.01f, 0.0f};
    SRCalibrator.BlockCount += 1;
    FREQCAL_PublishShown(&SRCalibrator);
    auto* tabs = Find<QTabWidget>("PageControl1");
    tabs->setCurrentIndex(2);
    auto* image = Find<QWidget>("Img_Scope");
    // Lets the tab change and its layout take effect, so that the scope has its size before the
    // timer draws into it.
    QTest::qWait(10);
    form_->Timer1Timer();
    // A reference, so the checks below see each later change of the view without fetching it
    // again.
    const T_CalScope& s = form_->Scope();
    // The 200 bins lie 1 Hz apart around the centre, from -100 to +99.
    EXPECT_DOUBLE_EQ(s.xmin, -100.0);
    EXPECT_DOUBLE_EQ(s.xmax, 99.0);
    // Marking with the left button: the marker shows, the menu pops up at the mouse-up.
    QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // The move is built by hand because it has to report the left button as held down, and
    // QTest::mouseMove() takes no buttons. Without it the move would not count as dragging.
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 60), image->mapToGlobal(QPointF(80, 60)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &move);
    EXPECT_TRUE(s.MarkerVisible);
    QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(80, 60));
    QMenu* menu = form_->ScopeMenu();
    EXPECT_TRUE(menu->isVisible());
    auto* zoomIn = menu->findChild<QAction*>(QStringLiteral("MI_ZoomIntoSelection"));
    ASSERT_NE(zoomIn, nullptr);
    EXPECT_TRUE(zoomIn->isEnabled());
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("MI_MarkedArea"))->text().left(10), QStringLiteral("Marked: x="));
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("MI_ShowInterpolatedSegment"))->isEnabled());
    // Copied before zooming, because s changes with the view and these marker edges are what the
    // new view is compared with.
    const double x1 = s.x1, x2 = s.x2;
    zoomIn->trigger();
    menu->hide();
    // The view is checked after a timer call, which redraws the scope with the marked range.
    form_->Timer1Timer();
    EXPECT_DOUBLE_EQ(s.xmin, x1);
    EXPECT_DOUBLE_EQ(s.xmax, x2);
    EXPECT_FALSE(s.MarkerVisible);
    // Scrolling moves the view by its width, zooming out widens it by its width on each side,
    // both within the data.
    const double width = x2 - x1;
    // Scrolling right needs a full width of data beyond the marked range; with less, the view
    // would stop at 99 and the exact comparisons below would not apply.
    ASSERT_LT(x2 + width, 99.0);
    menu->findChild<QAction*>(QStringLiteral("MI_ScrollRight"))->trigger();
    EXPECT_DOUBLE_EQ(s.xmax, x2 + width);
    EXPECT_DOUBLE_EQ(s.xmin, x2);
    menu->findChild<QAction*>(QStringLiteral("MI_ScrollLeft"))->trigger();
    EXPECT_DOUBLE_EQ(s.xmin, x1);
    EXPECT_DOUBLE_EQ(s.xmax, x2);
    menu->findChild<QAction*>(QStringLiteral("MI_ZoomOut"))->trigger();
    // Zooming out is limited by the data on each side. For example, a view from -60 to -20 has the
    // width 40: scrolled right it is -20 to 20, scrolled left again -60 to -20, and zoomed out
    // -100 to 20.
    EXPECT_DOUBLE_EQ(s.xmin, std::max(x1 - width, -100.0));
    EXPECT_DOUBLE_EQ(s.xmax, std::min(x2 + width, 99.0));

    // A click without dragging: no marker, zooming in is off, the menu still pops up.
    menu->hide();
    QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(zoomIn->isEnabled());
    menu->hide();

    // Slow fade is stored in the options; pause reaches the pulse detector.
    menu->findChild<QAction*>(QStringLiteral("MI_SlowFade"))->trigger();
    EXPECT_NE(UConfig.SrCalOptions & CFG_SRCAL_SCOPE_SLOW_FADE, 0);
    menu->findChild<QAction*>(QStringLiteral("MI_PauseDisplay"))->trigger();
    EXPECT_EQ(SRCalibrator.DisplayPaused, 1);
    // Pausing must set two flags, the calibrator's own and the one that holds the pulse detector's
    // scope data.
    EXPECT_EQ(SRCalibrator.PulseDetector.ScopeHold, 1);
    menu->findChild<QAction*>(QStringLiteral("MI_PauseDisplay"))->trigger();
    EXPECT_EQ(SRCalibrator.DisplayPaused, 0);
    menu->findChild<QAction*>(QStringLiteral("MI_ResetZoom"))->trigger();
    form_->Timer1Timer();
    EXPECT_DOUBLE_EQ(s.xmin, -100.0);
    EXPECT_DOUBLE_EQ(s.xmax, 99.0);

    // With a GPS algorithm the two display options are offered and stored in the options.
    UConfig.Algorithm = CFG_SRCAL_ALGO_GPS_PULSE_ONLY;
    UConfig.SrCalOptions = 0;
    // The menu is opened again so that its items are enabled for the new algorithm. Triggering a
    // disabled QAction does nothing, and the interpolated-segment item was disabled with the
    // spectrum.
    QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    ASSERT_TRUE(menu->isVisible());
    menu->hide();
    menu->findChild<QAction*>(QStringLiteral("MI_ShowInterpolatedSegment"))->trigger();
    menu->findChild<QAction*>(QStringLiteral("MI_ShowSubtractedSyncPulse"))->trigger();
    // The options were set to 0 above, which also removed the slow fade, so the result must be
    // exactly these two bits.
    EXPECT_EQ(UConfig.SrCalOptions, CFG_SRCAL_SCOPE_INTERPOLATED | CFG_SRCAL_SCOPE_SUBTRACTED_PULSE);
    // "Scope display mode" leads to the scope option on the first tab.
    menu->findChild<QAction*>(QStringLiteral("MI_ScopeDisplayMode"))->trigger();
    EXPECT_EQ(tabs->currentIndex(), 0);
    auto* option = Find<QComboBox>("Cb_ScopeOption");
    EXPECT_TRUE(option->view()->isVisible());
    option->hidePopup();
}

// GPS second pulses with NMEA fed through the sample-rate calibrator as the sound thread does:
// the measured rate, the history, the pulse detector's lines and messages, the scope's figures.
TEST_F(CalibratorWindow, GpsPulsesShowInReadoutsAndScope)
{
    // 3 ppm of 48000 is 0.144 Hz, so the true rate is 48000.144. The tolerance of 0.01 Hz further
    // down therefore tells a measured rate from the nominal one.
    constexpr double kNominal = 48000.0, kTrueRate = kNominal * (1.0 + 3e-6);
    GPS_Init(GPS_KIND_NMEA);
    PULSEDET_ClearMessages();
    UConfig.Algorithm = CFG_SRCAL_ALGO_GPS_PULSE_NMEA;
    UConfig.ScopeOpt = 2;
    // No sound thread runs here to serve a set-up request, so the calibrator is initialised
    // directly, with a 1 Hz reference and 9600 bit/s for the NMEA data.
    FREQCAL_Init(&SRCalibrator, 1, FREQCAL_ALGO_GPS_NMEA, kNominal, 1.0, 9600.0, 0.0, 10.0, 1.0, 100.0, -80, 60, 1);
    FREQCAL_SetScopeOptions(&SRCalibrator, 2);
    references_test::GpsAudioSource source(kTrueRate, 1.7e9 + 0.5, true, false);
    std::vector<float> x(4096);
    int64_t counter = 0;
    // 8 * 48000 / 4096 is 93 in integer arithmetic, which gives 380928 samples or just under eight
    // seconds, enough for several pulses.
    for (int chunk = 0; chunk < 8 * 48000 / 4096; ++chunk) {
        for (int i = 0; i < 4096; ++i) x[static_cast<size_t>(i)] = source(counter + i);
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.NrOfSamplePoints = 4096;
        // The position of the chunk's first sample; counter moves on only after the chunk has been
        // processed, so the chunks join without a gap.
        ci.TotalSampleCounter = counter;
        // The chunk claims the nominal rate while the signal was made with the true one. The
        // difference is what the calibrator has to find.
        ci.PrecSamplingRate = kNominal;
        ci.SampleValueRange = 1.0;
        // The chunk's time is kept a constant 0.2 s later than the source's own GPS time.
        ci.UnixTime = source.GpsTime(counter) + 0.2;
        ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
        SRCalibrator.PulseDetector.NmeaLate = 1;
        // The detector's variables dumped into the debug messages with the last chunk.
        if (chunk == 8 * 48000 / 4096 - 1) SRCalibrator.PulseDetector.TestCommand.store(PULSEDET_CMD_DUMP_STATE);
        FREQCAL_ProcessSamples(&SRCalibrator, x.data(), nullptr, &ci);
        counter += 4096;
    }
    Find<QTabWidget>("PageControl1")->setCurrentIndex(2);
    QTest::qWait(10);
    form_->Timer1Timer();
    EXPECT_NEAR(Find<QLineEdit>("Ed_CurrLockedSR")->text().toDouble(), kTrueRate, 0.01);
    EXPECT_FALSE(Find<QPlainTextEdit>("Mem_SR_History")->toPlainText().isEmpty());
    EXPECT_FALSE(Find<QLabel>("Lab_DecimationScheme")->text().isEmpty());
    EXPECT_FALSE(Find<QPlainTextEdit>("Mem_Debug")->toPlainText().isEmpty());
    // The scope shows the raw pulse's window around the sync point, and the detector's figures.
    const T_CalScope& s = form_->Scope();
    // The window begins 258 samples before the sync point, which is -5.375 ms at 48000 samples per
    // second.
    EXPECT_NEAR(s.xmin, -258.0 / kNominal, 1e-9);
    EXPECT_DOUBLE_EQ(s.ymin, -1.0);
    const QImage shot = Find<QWidget>("Img_Scope")->grab().toImage();
    int trace = 0, white = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            // The mask drops the alpha byte so that the pixel can be compared with the plain RGB
            // trace colour.
            const uint32_t rgb = shot.pixel(x, y) & 0xFFFFFF;
            trace += rgb == CALSCOPE_TRACE ? 1 : 0;
            // Smoothed text is seldom pure white, so a pixel counts as bright when red, green and
            // blue all reach 0xC0. Only the top left corner, 120 by 40 pixels, is counted.
            const bool bright = (rgb & 0xFF) >= 0xC0 && ((rgb >> 8) & 0xFF) >= 0xC0 && (rgb >> 16) >= 0xC0;
            white += (bright && y < 40 && x < 120) ? 1 : 0;
        }
    }
    EXPECT_GT(trace, 50);
    EXPECT_GT(white, 10);  // "SR=", "PC=", "SD=" in the top left
    // Freed before TearDown copies the saved fields over the calibrator, while it still holds what
    // FREQCAL_Init() set up.
    FREQCAL_Free(&SRCalibrator);
    GPS_Init(GPS_KIND_NMEA);
    PULSEDET_ClearMessages();
}

// The main window's guided switch-on: No turns the calibration off and shows nothing; Yes
// closes the open window, presets a first calibration, runs the window as a modal step and,
// after Ok, asks the sound thread to start the calibrator anew; Cancel in the window leaves
// the calibrator alone.
TEST_F(CalibratorWindow, GuidedSwitchOnRunsTheWindowAsAModalStep)
{
    // The fixture's own form is dropped, because this test works with the window that
    // SRCALUI_Install() registers.
    form_.reset();
    SRCALUI_Install(nullptr);
    T_MainWindow main;
    std::string asked;
    int answer = 4;  // No
    // answer is captured by reference, so setting it to 1 later changes the reply without
    // installing the hook again.
    main.Hooks.AskYesNoCancel = [&](const char* caption, const char* text) {
        asked = std::string(caption) + "|" + text;
        return answer;
    };
    UConfig.SrCalEnabled = 1;
    EXPECT_EQ(AskSrCalibration(main), 0);
    EXPECT_EQ(UConfig.SrCalEnabled, 0);
    EXPECT_FALSE(APP_ChildFormVisible(CHILD_SR_CALIBRATOR));
    // The question goes on after the first line break; only the caption and the first line are
    // compared.
    EXPECT_EQ(asked.substr(0, asked.find('\r')), "Telvoro|Turn on the sample rate 'calibration'");

    struct Case {
        const char* button;
        int result;
        int reinit;
    };
    for (const Case c : {Case{"Btn_ApplySRCalib", 1, 1}, Case{"Btn_CloseSRCalib", 0, 0}}) {
        SCOPED_TRACE(c.button);
        answer = 1;  // Yes
        ASSERT_TRUE(ShowSRCalibForm());  // open beforehand: it comes back as the modal step
        // All of these differ from the presets expected below, so each check proves that the
        // guided step wrote the value: R2 becomes L1, -30 becomes -80, 200 ppm becomes 50 and the
        // three switches go off.
        UConfig.SrCalConnectTo = NODE_R2;
        UConfig.SrCalMinRefAmpl = -30;
        UConfig.MeasureOnly = UConfig.TestPulseOutput = UConfig.SubtractPulseFromInput = 1;
        UConfig.MaxOffset_ppm = 200.0;
        SRCalibrator.ReinitRequest.store(0);
        QWidget* window = APPUI_ChildForm(CHILD_SR_CALIBRATOR);
        ASSERT_NE(window, nullptr);
        // Runs inside the modal loop that AskSrCalibration() starts. The window is also the
        // timer's context, so it has to be the same object that comes back as the modal step; were
        // it replaced, the click would not come and the loop would not end.
        QTimer::singleShot(0, window, [&] {
            EXPECT_TRUE(window->isModal());
            auto* ok = window->findChild<QPushButton*>(QStringLiteral("Btn_ApplySRCalib"));
            EXPECT_EQ(ok->text().toStdString(), "Ok");
            // In the first round the setting was 0 after the earlier No, so the calibration must
            // be switched on before the window is shown.
            EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("Chk_CalibEnabled"))->isChecked());
            QTest::mouseClick(window->findChild<QPushButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);
        });
        EXPECT_EQ(AskSrCalibration(main), c.result);
        EXPECT_FALSE(window->isVisible());
        // The checks from here on hold for both buttons: Cancel keeps the calibration enabled and
        // the presets in place. It differs only in the return value and in raising no set-up
        // request.
        EXPECT_EQ(UConfig.SrCalEnabled, 1);
        EXPECT_EQ(UConfig.SrCalConnectTo, NODE_L1);
        EXPECT_EQ(UConfig.SrCalMinRefAmpl, -80);
        EXPECT_EQ(UConfig.MeasureOnly, 0);
        EXPECT_EQ(UConfig.TestPulseOutput, 0);
        EXPECT_EQ(UConfig.SubtractPulseFromInput, 0);
        EXPECT_DOUBLE_EQ(UConfig.MaxOffset_ppm, 50.0);
        EXPECT_EQ(SRCalibrator.ReinitRequest.exchange(0), c.reinit);
    }
    SRCALUI_Remove();
}

// Installing makes the window reachable through the child-form registry, and removing it must take
// an open window away as well.
TEST_F(CalibratorWindow, RegisteredForItsChildForm)
{
    form_.reset();
    SRCALUI_Install(nullptr);
    EXPECT_TRUE(ShowSRCalibForm());
    EXPECT_TRUE(APP_ChildFormVisible(CHILD_SR_CALIBRATOR));
    SRCALUI_Remove();
    EXPECT_FALSE(APP_ChildFormVisible(CHILD_SR_CALIBRATOR));
}

}  // namespace

}  // namespace calibrator_window_test
