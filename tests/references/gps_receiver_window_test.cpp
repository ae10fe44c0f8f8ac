// The GPS receiver window offscreen: a pseudo-terminal typed in as the port, NMEA written into
// its master, the fix, counters, texts and colours on the window; the sound card as source;
// the live view, the raw log, the test decoder and the clock-setting failure.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/window_registry.h"
#include "config/export_gps_settings.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/gps_port.h"
#include "references/gps_fix.h"
#include "references/references_test_support.h"
#include "references/ui/gps_receiver_window.h"
#include "platform/process_spawn.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "support/test_support.h"
#include "util/help_launcher.h"

namespace gps_receiver_window_test {

namespace {

using references_test::PseudoTerminal;
using references_test::Sentence;

// The speed of 22.4 knots is 22.4 * 1.852 = 41.5 km/h, and the date 230394 is expected on the
// window as 23 March 2094.
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";

class GpsReceiverWindow : public ::testing::Test {
protected:
    // The global settings are saved first and then emptied, so that no port configured on the
    // machine is opened or kept in use. The decoder is reset before the window is made, since the
    // window shows the decoder's state and the settings as soon as it appears.
    void SetUp() override
    {
        savedM_ = std::make_unique<T_MConfig>(MConfig);
        savedU_ = std::make_unique<T_UConfig>(UConfig);
        MConfig.PttPortNumber = 0;
        MConfig.PttFullPortName[0] = '\0';
        for (T_SerialPortConfig& p : MConfig.SerialPorts) p = T_SerialPortConfig{};
        MConfig.GpsPortNumber = 0;
        MConfig.GpsFullPortName[0] = '\0';
        MConfig.GpsBaudrate = 9600;
        UConfig.Gps.Options = 0;
        UConfig.Gps.RawLogfile[0] = '\0';
        UConfig.Algorithm = CFG_SRCAL_ALGO_GOERTZEL;
        GPS_Init(GPS_KIND_NMEA);
        form_ = std::make_unique<TGPSReceiverForm>();
        form_->show();
    }
    void TearDown() override
    {
        // The window goes first, so that none of its handlers can run against a closed port or
        // write into the restored settings. Port, log file and decoder follow, and the saved
        // settings are put back last.
        form_.reset();
        SERIAL_CloseGpsPort();
        GPS_CloseLogFile();
        GPS_Init(GPS_KIND_NMEA);
        // Takes out the live lines that are still queued, with no buffer to receive them, so the
        // next test starts with an empty queue.
        while (GPS_TakeLiveLine(nullptr, 0)) {
        }
        MConfig = *savedM_;
        UConfig = *savedU_;
        GPS_DateRolloverCorrectionDays = savedRollover_;
    }
    template <typename W>
    W* Child(const char* name)
    {
        // The lookup goes by Qt object name and widget type. A miss is recorded as a failure with
        // the name and returns null.
        W* w = form_->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Text(const char* name)
    {
        // Values are shown partly in edit fields and partly in labels. The edit field is tried
        // first, so a test need not know which kind a name belongs to.
        if (auto* e = form_->findChild<QLineEdit*>(QString::fromLatin1(name))) return e->text();
        return Child<QLabel>(name)->text();
    }
    QRgb Colour(const char* name, QPalette::ColorRole role) { return Child<QWidget>(name)->palette().color(role).rgb(); }
    // Picks an entry of the port list by its text, or types the text.
    void ChoosePort(const QString& text)
    {
        auto* combo = Child<QComboBox>("CB_SerialPort");
        // The search is for the exact text. A pseudo-terminal is not in the list and is entered as
        // a user would type it.
        const int index = combo->findText(text);
        if (index >= 0) {
            combo->setCurrentIndex(index);
        } else {
            combo->setEditText(text);
        }
    }
    void Apply() { QTest::mouseClick(Child<QPushButton>("Btn_Apply"), Qt::LeftButton); }
    // Ticks the window until the condition holds (two seconds at most).
    template <typename Pred>
    bool TickUntil(Pred pred)
    {
        // Bytes written to a pseudo-terminal arrive with some delay, so the window's timer handler
        // is called again and again, 10 ms apart. The condition is checked before the time limit,
        // which guarantees at least one full try.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;) {
            form_->Timer1Timer();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::unique_ptr<T_MConfig> savedM_;
    std::unique_ptr<T_UConfig> savedU_;
    std::unique_ptr<TGPSReceiverForm> form_;
    // Initialised when the fixture is constructed, before SetUp, so it holds the value from before
    // the test; one test changes it through the window.
    int32_t savedRollover_ = GPS_DateRolloverCorrectionDays;
};

TEST_F(GpsReceiverWindow, NmeaWrittenIntoATypedPseudoTerminalShowsOnTheWindow)
{
    PseudoTerminal pty;
    // Without a terminal the rest would say nothing about the window, so the test ends here.
    ASSERT_FALSE(pty.slavePath.empty());
    ChoosePort(QString::fromStdString(pty.slavePath));
    Child<QComboBox>("CB_Baudrate")->setCurrentIndex(2);  // 4800
    Apply();
    EXPECT_STREQ(MConfig.GpsFullPortName, pty.slavePath.c_str());
    EXPECT_EQ(MConfig.GpsPortNumber, 99);  // a pseudo-terminal is no listed port
    EXPECT_EQ(MConfig.GpsBaudrate, 4800);
    ASSERT_TRUE(SERIAL_IsGpsPortOpen());
    form_->Timer1Timer();
    EXPECT_EQ(Colour("Ed_CurrPos", QPalette::Base), qRgb(255, 191, 191));  // no position yet
    ASSERT_TRUE(pty.Write(kRmc + "\r\n"));
    // Waits for the RMC counter, since the bytes come in through the port; the fields checked
    // below are filled on the same ticks.
    ASSERT_TRUE(TickUntil([&] { return Text("Lab_nRMC") == "1"; }));
    EXPECT_EQ(Text("Ed_RMC").toStdString(), kRmc);
    EXPECT_EQ(Text("Lab_Speed"), "41.5 km/h");
    EXPECT_EQ(Text("Ed_DateTime"), "2094-03-23 12:35:19.0");
    EXPECT_EQ(Colour("Ed_DateTime", QPalette::Base), qRgb(255, 255, 255));
    EXPECT_EQ(Colour("Ed_CurrPos", QPalette::Base), qRgb(255, 255, 255));
    const std::string pos = Text("Ed_CurrPos").toStdString();
    // Looks for the parts and not the whole text, so separators and the degree sign do not matter.
    // The minutes 07.038 become 07' and 0.038 * 60 = 2.28", shown as 02.3.
    for (const char* part : {"48", "07", "02", "3", "N", "011", "31", "00", "0", "E"}) {
        EXPECT_NE(pos.find(part), std::string::npos) << pos << " lacks " << part;
    }
    // Only an RMC sentence was sent, so the counter of the other kind must stay at zero.
    EXPECT_EQ(Text("Lab_nGGA"), "0");
}

// The buttons that lead elsewhere: the two help buttons open their pages, both "SR Det" buttons
// the sample-rate calibrator, "More 'time' settings" the configuration dialog on the page of the
// location, time zone and time source.
TEST_F(GpsReceiverWindow, ButtonsOpenTheirHelpPagesAndWindows)
{
    test_support::TempDir dir;
    HELP_Init(nullptr, dir.path().c_str(), dir.path().c_str(), HELP_ContextTable, 1);
    // The program "true" ends at once with success, so the help call runs in full without opening
    // a browser.
    std::strcpy(HELP_BrowserCommand, "true");
    const struct {
        const char* button;
        // The quote at the end of the first page name proves that no anchor follows it; the second
        // button must add one.
        const char* page;
    } helps[] = {{"Btn_Help", "gps_decoder.htm\""}, {"Btn_HelpTimeSync", "gps_decoder.htm#time_sync_tab"}};
    for (const auto& h : helps) {
        // Emptied before each click, so the command of the previous button cannot pass for that of
        // the next.
        HELP_LastCommandLine[0] = '\0';
        QTest::mouseClick(Child<QPushButton>(h.button), Qt::LeftButton);
        EXPECT_NE(std::string(HELP_LastCommandLine).find(h.page), std::string::npos) << h.button << ": " << HELP_LastCommandLine;
    }
    // The started programs must have ended before the help settings are taken back and the
    // temporary directory goes away.
    PLAT_WaitForAllDetachedPrograms();
    HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
    HELP_BrowserCommand[0] = '\0';
    HELP_LastCommandLine[0] = '\0';

    int calibratorShown = 0;
    // Hooks stand in for the two other windows, so the clicks can be observed without creating
    // them.
    T_ChildFormHooks calibrator;
    calibrator.Exists = [] { return true; };
    calibrator.Visible = [&] { return calibratorShown > 0; };
    calibrator.Show = [&] { ++calibratorShown; };
    std::string page, subPage;
    bool configShown = false;
    T_ChildFormHooks config;
    config.Exists = [] { return true; };
    config.Visible = [&] { return configShown; };
    config.Show = [&] { configShown = true; };
    config.ShowPage = [&](const std::string& p, const std::string& sub) { page = p, subPage = sub; };
    // The hooks set below refer to local variables of this test. The earlier ones are kept here
    // and put back at the end, before those variables cease to exist.
    const T_ChildFormHooks savedCalibrator = APP_ChildFormHooks(CHILD_SR_CALIBRATOR);
    const T_ChildFormHooks savedConfig = APP_ChildFormHooks(CHILD_CONFIG_DIALOG);
    APP_SetChildFormHooks(CHILD_SR_CALIBRATOR, calibrator);
    APP_SetChildFormHooks(CHILD_CONFIG_DIALOG, config);
    QTest::mouseClick(Child<QPushButton>("Btn_SR_Det"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>("Btn_SR_Det_2"), Qt::LeftButton);
    // At the second click the calibrator already reports itself visible, and it has to be shown
    // all the same.
    EXPECT_EQ(calibratorShown, 2);
    QTest::mouseClick(Child<QPushButton>("Btn_MoreTimeSettings"), Qt::LeftButton);
    EXPECT_TRUE(configShown);
    EXPECT_EQ(page, "TS_System");
    EXPECT_EQ(subPage, "TS2_Timezone");
    APP_SetChildFormHooks(CHILD_SR_CALIBRATOR, savedCalibrator);
    APP_SetChildFormHooks(CHILD_CONFIG_DIALOG, savedConfig);
}

// ".." chooses the log file: its name goes into the setting and the field, and logging is on.
TEST_F(GpsReceiverWindow, ChosenLogFileSwitchesTheLogOn)
{
    test_support::TempDir dir;
    const std::string path = dir.file("nmea.txt");
    // Has to be arranged before the click, because the click does not return until the file dialog
    // is closed. The cast to QDialog is needed since accept is protected in QFileDialog but public
    // in its base.
    test_support::WhenModal<QFileDialog>([path](QFileDialog* d) {
        d->selectFile(QString::fromStdString(path));
        static_cast<QDialog*>(d)->accept();
    });
    QTest::mouseClick(Child<QPushButton>("Btn_SelectLogfile"), Qt::LeftButton);
    EXPECT_STREQ(UConfig.Gps.RawLogfile, path.c_str());
    EXPECT_EQ(Text("Ed_Logfile").toStdString(), path);
    EXPECT_TRUE(Child<QCheckBox>("Chk_EnableGPSLog")->isChecked());
    EXPECT_NE(UConfig.Gps.Options & CFG_GPS_OPEN_RAW_LOG, 0);
    const std::string bytes = kRmc + "\r\n";
    EXPECT_EQ(GPS_WriteLogFile(bytes.data(), static_cast<int>(bytes.size())), 1);
    // The file is closed before it is read, so that buffered bytes have reached it.
    GPS_CloseLogFile();
    EXPECT_EQ(test_support::ReadFile(path), bytes);
}

TEST_F(GpsReceiverWindow, PortChoicesTable)
{
    PseudoTerminal pty;
    const struct {
        std::string port;
        int number;    // stored PortNumber
        bool open;     // opened at once
        bool baudOn;   // bit-rate list enabled afterwards
    } cases[] = {
        {"Soundcard", -1, false, false},
        {"COM25", 25, false, true},  // stored, opened only with all ports
        {pty.slavePath, 99, true, true},
        {"<None>", 0, false, true},
    };
    // The cases share one window and their order matters: COM25 must enable the bit-rate list
    // again after the sound card disabled it, and "<None>" must close the terminal opened just
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        ChoosePort(QString::fromStdString(c.port));
        Apply();
        EXPECT_EQ(MConfig.GpsPortNumber, c.number);
        EXPECT_EQ(SERIAL_IsGpsPortOpen(), c.open);
        EXPECT_EQ(Child<QComboBox>("CB_Baudrate")->isEnabled(), c.baudOn);
    }
}

TEST_F(GpsReceiverWindow, TheSoundCardIsShownAgainWhenTheWindowOpens)
{
    // The sound card is stored as port number -1. Its bit rate comes from the calibrator's
    // reference periodicity, not from GpsBaudrate, which explains the disabled list.
    MConfig.GpsPortNumber = -1;
    std::snprintf(MConfig.GpsFullPortName, sizeof MConfig.GpsFullPortName, "soundcard");
    UConfig.RefPeriodicity = 9600.0;  // the bit rate of the NMEA data in the audio
    // Hiding and showing makes the window read the settings again, as several tests here do after
    // changing them directly.
    form_->hide();
    form_->show();
    EXPECT_EQ(Child<QComboBox>("CB_SerialPort")->currentText(), "Soundcard");
    EXPECT_FALSE(Child<QComboBox>("CB_Baudrate")->isEnabled());
    EXPECT_EQ(Child<QComboBox>("CB_Baudrate")->currentText(), "9600");
    EXPECT_FALSE(SERIAL_IsGpsPortOpen());
}

TEST_F(GpsReceiverWindow, StoredBitRateIsSelectedOnlyWhenListed)
{
    // 115200 and 4800 are entries 7 and 2 of the list. 300 is not offered and leaves nothing
    // selected, rather than the entry of the rate before; the last case shows that a listed rate
    // is selected again afterwards.
    for (const auto& [rate, index] : {std::pair{115200, 7}, std::pair{300, -1}, std::pair{4800, 2}}) {
        MConfig.GpsBaudrate = rate;
        form_->hide();
        form_->show();
        EXPECT_EQ(Child<QComboBox>("CB_Baudrate")->currentIndex(), index) << rate;
    }
}

TEST_F(GpsReceiverWindow, SrDetectorButtonIsRedUntilTheCalibratorDecodesNmea)
{
    ChoosePort("Soundcard");
    Apply();
    form_->Timer1Timer();
    // SetUp chose the Goertzel algorithm, which decodes no NMEA, so with the sound card as source
    // both buttons have to warn.
    EXPECT_EQ(Colour("Btn_SR_Det", QPalette::Button), qRgb(255, 191, 191));
    EXPECT_EQ(Colour("Btn_SR_Det_2", QPalette::Button), qRgb(255, 191, 191));
    EXPECT_EQ(Child<QPushButton>("Btn_SR_Det")->toolTip(), "SR Calibrator must be configured for 'PPS with NMEA' !");
    // Changed in the settings and not on the window: the next tick has to notice it and take back
    // both colour and hint.
    UConfig.Algorithm = CFG_SRCAL_ALGO_GPS_PULSE_NMEA;
    form_->Timer1Timer();
    EXPECT_NE(Colour("Btn_SR_Det", QPalette::Button), qRgb(255, 191, 191));
    EXPECT_EQ(Child<QPushButton>("Btn_SR_Det")->toolTip(), "Configure NMEA-via-Soundcard on the 'SR calibrator' panel");
}

TEST_F(GpsReceiverWindow, LiveViewShowsSevenOfEightLinesBetweenTicks)
{
    Child<QCheckBox>("Chk_ShowLiveNMEA")->click();
    ASSERT_TRUE(Child<QCheckBox>("Chk_ShowLiveNMEA")->isChecked());
    // The check box takes effect on the tick, so one is needed before the sentences arrive;
    // otherwise the decoder would not keep them for the view.
    form_->Timer1Timer();
    EXPECT_NE(UConfig.Gps.Options & CFG_GPS_LOG_RAW_LINES, 0);
    std::string bytes;
    // The seconds run from 10 to 17 to make the lines distinguishable. All eight arrive in one
    // call with no tick between, and seven can wait. The first is still there afterwards, so it is
    // a later line that gets lost.
    for (int i = 0; i < 8; ++i) bytes += Sentence("GPZDA,1235" + std::to_string(10 + i) + ",23,03,2094,00,00") + "\r\n";
    GPS_ProcessReceivedBytes(bytes.data(), static_cast<int>(bytes.size()), 1.0, nullptr);
    form_->Timer1Timer();
    const QStringList lines = Child<QPlainTextEdit>("Mem_DecoderText")->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[0].startsWith("$GPZDA,123510"));
    Child<QCheckBox>("Chk_ShowLiveNMEA")->click();
    form_->Timer1Timer();
    EXPECT_EQ(UConfig.Gps.Options & CFG_GPS_LOG_RAW_LINES, 0);
}

TEST_F(GpsReceiverWindow, RawLogIsWrittenAndItsSizeShown)
{
    test_support::TempDir dir;
    // The name is put into the settings and the window reopened to load it, which avoids the file
    // dialog.
    std::snprintf(UConfig.Gps.RawLogfile, sizeof UConfig.Gps.RawLogfile, "%s", dir.file("raw.txt").c_str());
    form_->hide();
    form_->show();
    Child<QCheckBox>("Chk_EnableGPSLog")->click();
    EXPECT_NE(UConfig.Gps.Options & CFG_GPS_OPEN_RAW_LOG, 0);
    PseudoTerminal pty;
    ChoosePort(QString::fromStdString(pty.slavePath));
    Apply();
    // Whole sentences of 70 bytes are added until 1500 is reached: 22 of them, 1540 bytes. The
    // window must show this as 2 kByte, so the size is not simply cut to 1.
    std::string block;
    while (block.size() < 1500) block += kRmc + "\r\n";
    ASSERT_TRUE(pty.Write(block));
    Child<QTabWidget>("PageControl1")->setCurrentIndex(5);
    ASSERT_TRUE(TickUntil([&] { return Text("Lab_GPSLogfileInfo") == "File size = 2 kByte"; }))
        << Text("Lab_GPSLogfileInfo").toStdString();
    // The port is closed first so that nothing more is logged, then the file, after which it must
    // hold the sent block byte for byte.
    SERIAL_CloseGpsPort();
    GPS_CloseLogFile();
    EXPECT_EQ(test_support::ReadFile(dir.file("raw.txt")), block);
}

TEST_F(GpsReceiverWindow, TestDecoderStartsTheCountersAfresh)
{
    const std::string gga = Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    // Two sentences give the GGA counter a value that the test decoder then has to clear.
    std::string bytes = gga + "\r\n" + gga + "\r\n";
    GPS_ProcessReceivedBytes(bytes.data(), static_cast<int>(bytes.size()), 1.0, nullptr);
    form_->Timer1Timer();
    EXPECT_EQ(Text("Lab_nGGA"), "2");
    // The text has plain line feeds and an empty line at its end, as text pasted into the field
    // may have; it must still count as one RMC sentence.
    Child<QPlainTextEdit>("Mem_DecoderText")->setPlainText(QString::fromStdString(kRmc + "\n\n"));
    QTest::mouseClick(Child<QPushButton>("Btn_Decode"), Qt::LeftButton);
    form_->Timer1Timer();
    EXPECT_EQ(Text("Lab_nRMC"), "1");
    EXPECT_EQ(Text("Lab_nGGA"), "0");
    EXPECT_EQ(Text("Ed_GGA"), "");
    EXPECT_EQ(Text("Ed_RMC").toStdString(), kRmc);
    EXPECT_EQ(Text("Lab_Speed"), "41.5 km/h");
    EXPECT_EQ(Text("Lab_mASL"), "545.4 m ASL");  // kept, not cleared
}

TEST_F(GpsReceiverWindow, RefusedClockSettingShowsUntilTheDecoderRestarts)
{
    form_->Timer1Timer();
    EXPECT_EQ(Text("Lab_TimeSyncInfo"), "(only works when Telvoro may set the system clock: root or CAP_SYS_TIME)");
    // The flag is set by hand, so the message can be tested without touching the system clock.
    GPS_ClockSetRefused.store(1);
    form_->Timer1Timer();
    EXPECT_EQ(Text("Lab_TimeSyncInfo"), "Setting the system clock failed - Telvoro needs the right to set it (root or CAP_SYS_TIME)");
    EXPECT_EQ(Colour("Lab_TimeSyncInfo", QPalette::Window), qRgb(255, 207, 207));
    // Starting the decoder again clears the flag, and the next tick brings back the plain hint.
    GPS_Init(GPS_KIND_NMEA);
    form_->Timer1Timer();
    EXPECT_EQ(Text("Lab_TimeSyncInfo"), "(only works when Telvoro may set the system clock: root or CAP_SYS_TIME)");
}

TEST_F(GpsReceiverWindow, SettingsGoBackAndForth)
{
    UConfig.Gps.PosEmitInterval = 30;
    // 59 is the character code of the semicolon, which the list shows by name.
    UConfig.Gps.ExportColumnSeparator = 59;
    UConfig.Gps.SecondsAddedToGPStoSyncSystemTime = 1.5;
    // The position format and the switches share one options word, so each has to be read and
    // changed without disturbing the other.
    UConfig.Gps.Options = CFG_GPS_FORMAT_MAIDENHEAD | CFG_GPS_SET_SYSTEM_CLOCK;
    form_->hide();
    form_->show();
    EXPECT_EQ(Text("Ed_EmitInterval"), "30");
    EXPECT_EQ(Child<QComboBox>("CB_ColumnSeparator")->currentText(), "Semicolon");
    EXPECT_EQ(Text("Ed_NumSecondsToAddForSystemTime"), "1.5");
    EXPECT_EQ(Child<QComboBox>("CB_PosDispFormat")->currentText(), "Maidenhead");
    EXPECT_TRUE(Child<QCheckBox>("Chk_SyncSystemTimeWithGPS")->isChecked());
    // Settings are stored as soon as the text changes, without a button. Text that is no number
    // stores 0 and does not leave the old 30 in place.
    Child<QLineEdit>("Ed_EmitInterval")->setText("abc");
    EXPECT_EQ(UConfig.Gps.PosEmitInterval, 0);  // not a number
    // 7168 days are 1024 weeks, the period after which the GPS week number starts over. The value
    // has to reach both the stored setting and the variable that the decoder uses.
    Child<QLineEdit>("Ed_GpsDateRolloverCorrection")->setText("7168");
    EXPECT_EQ(MConfig.GpsDateRolloverCorrectionInDays, 7168);
    EXPECT_EQ(GPS_DateRolloverCorrectionDays, 7168);
    Child<QCheckBox>("Chk_SyncSystemTimeWithGPS")->click();
    EXPECT_EQ(UConfig.Gps.Options & CFG_GPS_SET_SYSTEM_CLOCK, 0);
    // Clearing the clock switch must leave the format bits as they were.
    EXPECT_EQ(UConfig.Gps.Options & CFG_GPS_FORMAT_MASK, CFG_GPS_FORMAT_MAIDENHEAD);
}

}  // namespace

}  // namespace gps_receiver_window_test
