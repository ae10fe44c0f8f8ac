// The GPS port on a real pseudo-terminal: NMEA written into the master reaches the global fix
// and the raw log through the port's reader thread; refused ports; the port list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "config/export_gps_settings.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/gps_port.h"
#include "platform/serial_port.h"
#include "references/gps_fix.h"
#include "references/references_test_support.h"
#include "support/test_support.h"

namespace gps_port_test {

namespace {

using references_test::PseudoTerminal;

// An RMC sentence with its line end. Its speed field of 022.4 knots is 22.4 * 1.852 = 41.48 km/h,
// which is where the expected speed further down comes from.
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";

// The port code works on the global MConfig and UConfig, so the fixture saves both settings, gives
// each test a state without any configured port and puts the saved values back afterwards.
class GpsPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedM_ = std::make_unique<T_MConfig>(MConfig);
        savedGps_ = UConfig.Gps;
        // The PTT and transceiver ports are cleared because a GPS port that names one of them is
        // refused; settings left from elsewhere could otherwise decide a test.
        MConfig.PttPortNumber = 0;
        MConfig.PttFullPortName[0] = '\0';
        for (T_SerialPortConfig& p : MConfig.SerialPorts) p = T_SerialPortConfig{};
        MConfig.GpsPortNumber = 0;
        MConfig.GpsFullPortName[0] = '\0';
        UConfig.Gps.Options = 0;
        // Starts the fix afresh: the tests compare nRMC with absolute counts, 0 or 1.
        GPS_Init(GPS_KIND_NMEA);
    }
    void TearDown() override
    {
        // The port is closed first, so that its reader thread delivers nothing more while the log
        // is closed and the fix is reset.
        SERIAL_CloseGpsPort();
        GPS_CloseLogFile();
        GPS_Init(GPS_KIND_NMEA);
        // Takes lines until none is left, so that sentences of one test don't turn up in the next.
        while (GPS_TakeLiveLine(nullptr, 0)) {
        }
        MConfig = *savedM_;
        UConfig.Gps = savedGps_;
    }
    // Waits until pred holds or two seconds pass.
    template <typename Pred>
    static bool WaitFor(Pred pred)
    {
        // The steady clock keeps the limit right even when the system time is set meanwhile.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    std::unique_ptr<T_MConfig> savedM_;
    T_GpsUserConfig savedGps_{};
};

// Follows one sentence from the terminal's master side through the reader thread to the fix, the
// byte counter and the log file.
TEST_F(GpsPortTest, SentencesWrittenIntoTheTerminalReachTheFixAndTheRawLog)
{
    test_support::TempDir dir;
    const std::string log = dir.file("nmea.txt");
    // The log's name and the option that asks for it are both in place before the port opens.
    std::snprintf(UConfig.Gps.RawLogfile, sizeof UConfig.Gps.RawLogfile, "%s", log.c_str());
    UConfig.Gps.Options = CFG_GPS_OPEN_RAW_LOG;
    PseudoTerminal pty;
    ASSERT_FALSE(pty.slavePath.empty());
    ASSERT_EQ(SERIAL_OpenGpsPort(99, pty.slavePath.c_str(), 4800), 1);
    EXPECT_TRUE(SERIAL_IsGpsPortOpen());
    // Split inside a sentence: the reader assembles lines across blocks.
    ASSERT_TRUE(pty.Write(kRmc.substr(0, 20)));
    // Lets the reader take the first 20 characters as a block of their own; without the pause both
    // writes could arrive in a single read and the joining would go untested.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_TRUE(pty.Write(kRmc.substr(20)));
    // The reader runs in its own thread, so the fix has to be waited for before its fields are
    // compared.
    ASSERT_TRUE(WaitFor([] { return GPS_ReadFix().nRMC == 1; }));
    const T_GPS_FIX fix = GPS_ReadFix();
    EXPECT_EQ(fix.posValid, 1);
    EXPECT_NEAR(fix.speed_kmh, 41.5, 0.05);
    // The fix keeps the sentence without its CR and LF, hence the two characters less; the byte
    // counter and the log below include them.
    EXPECT_STREQ(fix.lastRMC, kRmc.substr(0, kRmc.size() - 2).c_str());
    EXPECT_GT(fix.arrivalTime, 0.0);
    EXPECT_EQ(SERIAL_GetGpsPortCounters().BytesReceived, static_cast<int32_t>(kRmc.size()));
    // Waits for the log on its own, since a counted sentence doesn't prove that its bytes are in
    // the file yet.
    ASSERT_TRUE(WaitFor([&] { return GPS_GetLogFileSize() == static_cast<int64_t>(kRmc.size()); }));
    GPS_CloseLogFile();
    EXPECT_EQ(test_support::ReadFile(log), kRmc);
}

TEST_F(GpsPortTest, AClosedPortDeliversNothingMore)
{
    PseudoTerminal pty;
    ASSERT_EQ(SERIAL_OpenGpsPort(99, pty.slavePath.c_str(), 9600), 1);
    SERIAL_CloseGpsPort();
    EXPECT_FALSE(SERIAL_IsGpsPortOpen());
    pty.Write(kRmc);
    // That nothing arrives can't be waited for as a condition, so the test gives a reader still
    // running a fixed time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(GPS_ReadFix().nRMC, 0);
    SERIAL_CloseGpsPort();  // twice is harmless
}

TEST_F(GpsPortTest, RefusedPortsStayClosed)
{
    // The gps terminal is a port that could be opened, so the cases that use it are refused for
    // their number or bit rate alone.
    PseudoTerminal gps, ptt, radio;
    std::snprintf(MConfig.PttFullPortName, sizeof MConfig.PttFullPortName, "%s", ptt.slavePath.c_str());
    std::snprintf(MConfig.SerialPorts[0].FullPortName, sizeof MConfig.SerialPorts[0].FullPortName, "%s",
                  radio.slavePath.c_str());
    const struct {
        int number;
        std::string text;
        int baud;
    } cases[] = {
        {-1, "soundcard", 9600},           // the sound card is no port
        {-1, gps.slavePath, 9600},         // -1 wins over a path
        {0, "NONE", 9600},                 // no port chosen
        {100, "COM100", 9600},             // beyond the numbers a port can have
        {5, "udp://127.0.0.1:4001", 9600}, // a network address
        {99, ptt.slavePath, 9600},         // the PTT line's port
        {99, radio.slavePath, 9600},       // the transceiver's port
        {99, gps.slavePath, 0},            // no bit rate
        {99, "/nonexistent/tty", 9600},    // a path that does not exist
    };
    for (const auto& c : cases) {
        // A refusal returns 0 where a successful open returns 1, and it must leave no port open
        // behind it.
        EXPECT_EQ(SERIAL_OpenGpsPort(c.number, c.text.c_str(), c.baud), 0) << c.number << " " << c.text;
        EXPECT_FALSE(SERIAL_IsGpsPortOpen()) << c.text;
    }
}

// Here the port comes from MConfig instead of arguments: SERIAL_Init, then SERIAL_OpenPorts, and
// the same reader path has to deliver the sentence.
TEST_F(GpsPortTest, TheSerialModuleOpensAndClosesTheConfiguredGpsPort)
{
    PseudoTerminal pty;
    std::snprintf(MConfig.GpsFullPortName, sizeof MConfig.GpsFullPortName, "%s", pty.slavePath.c_str());
    MConfig.GpsPortNumber = 99;
    MConfig.GpsBaudrate = 9600;
    SERIAL_Init();
    EXPECT_EQ(SERIAL_OpenPorts(), 1);
    EXPECT_TRUE(SERIAL_IsGpsPortOpen());
    pty.Write(kRmc);
    EXPECT_TRUE(WaitFor([] { return GPS_ReadFix().nRMC == 1; }));
    EXPECT_EQ(SERIAL_ClosePorts(), 1);
    EXPECT_FALSE(SERIAL_IsGpsPortOpen());
    MConfig.GpsPortNumber = -1;  // the sound card: the module leaves the port alone
    EXPECT_EQ(SERIAL_OpenPorts(), 0);
    EXPECT_FALSE(SERIAL_IsGpsPortOpen());
    SERIAL_Exit();
}

TEST_F(GpsPortTest, PortListMarksTheConfiguredEntry)
{
    // The number of ports depends on the machine and may be 0, so every expectation is built from
    // n. With n = 4, number 29 gives the extra entry "COM29 *INVALID*" at index 4 and "<None>" at
    // index 5.
    const int n = static_cast<int>(PLAT_ListSerialPorts().size());
    const struct {
        int number;
        const char* text;
        std::string extra;  // the entry before "<None>", empty for none
        int selected;       // -2: the extra entry
    } cases[] = {
        {0, "", "", n},                                  // "<None>", the last entry
        {n + 25, "COM", "COM" + std::to_string(n + 25) + " *INVALID*", -2},
        {99, "/dev/pts/telvoro-none", "/dev/pts/telvoro-none", -2},
        {-1, "soundcard", "", -1},                       // the window adds "Soundcard" itself
    };
    for (const auto& c : cases) {
        // No case expects -3, so a call that leaves the selection unset fails.
        int selected = -3;
        const std::vector<std::string> items = SERIAL_GpsPortListItems(c.number, c.text, &selected);
        const int extra = c.extra.empty() ? 0 : 1;
        // The list holds the machine's ports, then the extra entry if there is one, then "<None>".
        ASSERT_EQ(static_cast<int>(items.size()), n + extra + 1) << c.text;
        EXPECT_EQ(items.back(), "<None>");
        if (n > 0) {
            EXPECT_EQ(items[0], "COM1");
        }
        if (extra != 0) {
            EXPECT_EQ(items[static_cast<size_t>(n)], c.extra);
        }
        EXPECT_EQ(selected, c.selected == -2 ? n : c.selected) << c.text;
    }
}

}  // namespace

}  // namespace gps_port_test
