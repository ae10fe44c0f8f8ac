// The configuration dialog's "TRX Control" page offscreen: port lists with absent ports, a
// network address typed for the radio and Apply on the page reconnecting it, an unknown
// protocol, the line tests and the input states of a real pseudo-terminal.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "config/machine_config.h"
#include "config/ui/config_dialog.h"
#include "config/user_config.h"
#include "devices/rig_control.h"
#include "devices/serial_ports.h"
#include "util/debug_window.h"
#include "util/ui/debug_form.h"

#include "config_dialog_fixture.h"
#include "startup_defaults.h"

namespace config_trx_tab_test {

namespace {

// Runs the real dialog against the global MConfig. A test sets up MConfig first and then calls
// Open, because the page shows what was stored when it was opened.
class TrxControlPage : public testing::Test {
protected:
    void SetUp() override
    {
        config_test::StartUpDefaults();
        savedMachine_ = std::make_unique<T_MConfig>(MConfig);
    }
    void TearDown() override
    {
        // The dialog goes first, while the ports it may have opened still exist, then the ports
        // are shut down. MConfig is restored last, which also undoes anything written to it in the
        // two steps before.
        dialog_.reset();
        SERIAL_Exit();
        MConfig = *savedMachine_;
    }
    void Open()
    {
        dialog_ = std::make_unique<TConfigDlg>();
        dialog_->show();
        dialog_->SelectPage(QStringLiteral("TS_TrxControl"));
        // Lets Qt deliver the show and page-change events, so the widgets are in their final state
        // when the test looks at them.
        QApplication::processEvents();
    }
    template <typename T = QWidget>
    T* Find(const char* name)
    {
        T* w = dialog_->findChild<T*>(QString::fromLatin1(name));
        // Reports the missing object name and goes on, as ASSERT is not possible in a function
        // returning a value. The callers use the pointer at once, so the name has to match the
        // form.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void ClickTab(const char* caption) { config_dialog_test::ClickTab(dialog_.get(), caption); }
    // A pseudo-terminal as the PTT port, switched by its RTS line; its master side.
    int UsePttTerminal()
    {
        // Stays -1 if openpty fails, which the ASSERT_GE in the calling tests catches.
        int master = -1;
        int slave = -1;
        char name[256] = "";
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        // The port is opened later by its name, so this descriptor is not needed. The caller keeps
        // the master open until the end and closes it itself, since the terminal goes away with
        // it.
        if (slave >= 0) close(slave);
        const std::string port = name;
        EXPECT_LT(port.size(), sizeof MConfig.PttFullPortName);
        std::snprintf(MConfig.PttFullPortName, sizeof MConfig.PttFullPortName, "%s", port.c_str());
        // With number 0 the port is known by its full name alone.
        MConfig.PttPortNumber = 0;
        MConfig.PttLineNr = 2;
        return master;
    }
    std::unique_ptr<TConfigDlg> dialog_;
    std::unique_ptr<T_MConfig> savedMachine_;
};

TEST_F(TrxControlPage, AnAbsentPortIsListedInvalidAndSelectedInLightRed)
{
    // A stored port that is not present must still be listed, or opening the page would silently
    // show another one as the setting.
    MConfig.PttPortNumber = 97;
    std::snprintf(MConfig.PttFullPortName, sizeof MConfig.PttFullPortName, "COM97");
    Open();
    auto* combo = Find<QComboBox>("Combo_PttPort");
    EXPECT_EQ(combo->currentText(), "COM97 *INVALID*");
    EXPECT_TRUE(combo->styleSheet().contains("255,191,191"));
    EXPECT_FALSE(combo->property("validSelection").toBool());
    // "NONE" for port 0 is a valid choice: white.
    auto* client = Find<QComboBox>("CB_COMdup1_Port");
    EXPECT_EQ(client->currentText(), "NONE");
    EXPECT_TRUE(client->styleSheet().contains("255,255,255"));
}

TEST_F(TrxControlPage, ANetworkAddressIsStoredWithNumberZeroAndGreysTheLineLabels)
{
    Open();
    auto* port = Find<QComboBox>("CB_RadioPortNr");
    // Typing is enough to grey the labels, as speed and flow control mean nothing for a network
    // address. MConfig takes the address over with Apply.
    port->setEditText(QStringLiteral("tcp://host:4532"));
    QApplication::processEvents();
    EXPECT_FALSE(Find<QLabel>("Lab_RadioPortSpeed")->isEnabled());
    EXPECT_FALSE(Find<QLabel>("Lab_RadioPortFlowCtrl")->isEnabled());
    Find<QPushButton>("Btn_Apply")->click();
    EXPECT_STREQ(MConfig.SerialPorts[0].FullPortName, "tcp://host:4532");
    EXPECT_EQ(MConfig.SerialPorts[0].PortNumber, 0);
    EXPECT_EQ(RigControl.NetworkProtocol, 6);
    EXPECT_STREQ(RigControl.Host, "host");
    EXPECT_EQ(RigControl.NetworkPort, 4532);
    EXPECT_EQ(Find<QComboBox>("CB_RadioPortNr")->currentText(), "tcp://host:4532");
}

// A UDP port on the loopback that nothing answers from, standing in for the radio's address.
class QuietUdpPort {
public:
    // Binds to port 0, so the system picks a free port, and getsockname then tells which one. If
    // any step fails, Port() stays 0 and the test stops at its ASSERT_NE. The socket stays bound
    // but is never read, so packets sent there are neither refused nor answered.
    QuietUdpPort()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
            port_ = ntohs(a.sin_port);
        }
    }
    ~QuietUdpPort()
    {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor a second time.
    QuietUdpPort(const QuietUdpPort&) = delete;
    QuietUdpPort& operator=(const QuietUdpPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(TrxControlPage, ApplyOnThisTabWithANetworkRadioOpensTheTrafficMonitorAndReconnects)
{
    QuietUdpPort radio;
    ASSERT_NE(radio.Port(), 0);
    const std::string address = "udp://127.0.0.1:" + std::to_string(radio.Port());
    std::snprintf(MConfig.SerialPorts[0].FullPortName, sizeof MConfig.SerialPorts[0].FullPortName, "%s", address.c_str());
    DEBUGFORM_Install(nullptr, true);
    Open();
    // The counter-check comes first: the same Apply button with another tab in front must not open
    // the monitor or a socket. A negative socket number means none is open.
    ClickTab("Memory");
    Find<QPushButton>("Btn_Apply")->click();
    // Elsewhere, Apply hands the address over but leaves the connection alone.
    EXPECT_FALSE(Find<QPlainTextEdit>("Memo_Messages")->toPlainText().contains("re-connecting"));
    EXPECT_FALSE(DEBUG_IsPageVisible(4));
    EXPECT_LT(RigControl.Lan.Ports[RIGCTRL_UDP_CONTROL].Socket, 0);

    ClickTab("TRX Control");
    Find<QPushButton>("Btn_Apply")->click();
    const QString memo = Find<QPlainTextEdit>("Memo_Messages")->toPlainText();
    EXPECT_TRUE(memo.contains("'Port' is a network address;")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("opening traffic monitor and re-connecting")) << memo.toStdString();
    EXPECT_TRUE(DEBUG_IsPageVisible(4));
    // The UDP control socket now exists. Nothing answers at the other end, so the test shows that
    // connecting was started, not that a radio replied.
    EXPECT_GE(RigControl.Lan.Ports[RIGCTRL_UDP_CONTROL].Socket, 0);
    EXPECT_EQ(RigControl.NetworkPort, radio.Port());
    // Dialog and ports are ended here, ahead of TearDown, so that both are gone before the debug
    // form is uninstalled. TearDown then finds the pointer already empty.
    dialog_.reset();
    SERIAL_Exit();
    DEBUGFORM_Install(nullptr, false);
}

TEST_F(TrxControlPage, AStoredUdpAddressComesFirstAndGreysTheLineLabels)
{
    std::snprintf(MConfig.SerialPorts[0].FullPortName, sizeof MConfig.SerialPorts[0].FullPortName, "udp://192.168.1.50:50001");
    Open();
    // The address is no port of this machine, so the list gets an entry for it at the top. The
    // labels are grey straight after opening, without any typing.
    EXPECT_EQ(Find<QComboBox>("CB_RadioPortNr")->currentIndex(), 0);
    EXPECT_EQ(Find<QComboBox>("CB_RadioPortNr")->currentText(), "udp://192.168.1.50:50001");
    EXPECT_FALSE(Find<QLabel>("Lab_RadioPortSpeed")->isEnabled());
}

TEST_F(TrxControlPage, AnUnknownProtocolShowsNoneAndIsStoredAsZero)
{
    MConfig.CtrlProtocol = 7;
    Open();
    // Index -1 means nothing is selected, since the list has no entry for 7. Apply then stores 0
    // and does not carry the unknown number on.
    EXPECT_EQ(Find<QComboBox>("CB_RadioCtrlProtocol")->currentIndex(), -1);
    Find<QPushButton>("Btn_Apply")->click();
    EXPECT_EQ(MConfig.CtrlProtocol, 0);
}

TEST_F(TrxControlPage, ThePttPortInputsShowOnlyWhileThePortIsOpenAndTheTabInFront)
{
    const int master = UsePttTerminal();
    ASSERT_GE(master, 0);
    Open();
    ClickTab("TRX Control");
    auto* inputs = Find<QLabel>("Lab_PttPortInputs");
    // A marker text the dialog never writes. Once it is gone, the dialog's timer has been at work,
    // and with the port closed it has to leave the label empty.
    inputs->setText(QStringLiteral("<input states>"));
    EXPECT_TRUE(config_dialog_test::WaitFor([&] { return inputs->text().isEmpty(); }, 10000)) << "closed port: " << inputs->text().toStdString();
    // The Test button opens the PTT port, and from then on the timer has input states to show.
    Find<QPushButton>("Btn_TestCWKey")->click();
    ASSERT_EQ(SERIAL_IsPttPortOpen(), 1);
    EXPECT_TRUE(config_dialog_test::WaitFor([&] { return inputs->text().startsWith("COM inputs: CTS="); }, 10000)) << inputs->text().toStdString();
    EXPECT_TRUE(inputs->text().contains(" DCD=") && inputs->text().contains(" DSR=") && inputs->text().contains(" RI="));
    // Another tab in front: the timer serves that tab and leaves the label alone.
    ClickTab("System");
    inputs->setText(QStringLiteral("<input states>"));
    // Waiting for this field to change proves that the timer has run with the System tab in front.
    // Without it, the unchanged label could simply mean that no tick had come yet.
    auto* systemField = Find<QLineEdit>("Ed_TimeOffset1");
    systemField->setText(QStringLiteral("-"));
    EXPECT_TRUE(config_dialog_test::WaitFor([&] { return systemField->text() != "-"; }, 10000));
    EXPECT_EQ(inputs->text(), "<input states>");
    dialog_->close();
    QApplication::processEvents();
    close(master);
}

// The CW key's and the bell's Test buttons switch the line chosen for each, on and off.
TEST_F(TrxControlPage, TheKeyAndBellTestButtonsSwitchTheirLines)
{
    const int master = UsePttTerminal();
    ASSERT_GE(master, 0);
    // Key and bell get different lines of the same port, so a button that switched the other one's
    // line would be noticed.
    MConfig.KeyerLineNr = SERIAL_LINE_DTR;
    MConfig.AlertBellLineNr = SERIAL_LINE_TXD;
    Open();
    ClickTab("TRX Control");
    for (const auto& [button, line] : {std::pair{"Btn_TestCWKey", SERIAL_LINE_DTR}, std::pair{"Btn_TestBell", SERIAL_LINE_TXD}}) {
        auto* test = Find<QPushButton>(button);
        test->click();
        EXPECT_EQ(test->text(), "On") << button;
        EXPECT_EQ(SERIAL_GetPttPortOutput(line), 1) << button;
        // The second click is the way back: the button toggles, and its caption follows the state
        // of the line.
        test->click();
        EXPECT_EQ(test->text(), "Off") << button;
        EXPECT_EQ(SERIAL_GetPttPortOutput(line), 0) << button;
    }
    dialog_->close();
    QApplication::processEvents();
    // Closing the dialog also closes a port that was opened just for testing.
    EXPECT_EQ(SERIAL_IsPttPortOpen(), 0);
    close(master);
}

TEST_F(TrxControlPage, TestButtonsSwitchTheLineAndClosingSwitchesOffAndCloses)
{
    const int master = UsePttTerminal();
    ASSERT_GE(master, 0);
    Open();
    auto* test = Find<QPushButton>("Btn_TestPTT");
    test->click();
    EXPECT_EQ(test->text(), "On");
    EXPECT_EQ(SERIAL_IsPttPortOpen(), 1);
    EXPECT_EQ(SERIAL_PttState.load(), 1);
    EXPECT_EQ(SERIAL_GetPttPortOutput(SERIAL_LINE_RTS), 1);
    test->click();
    EXPECT_EQ(test->text(), "Off");
    EXPECT_EQ(SERIAL_PttState.load(), 0);
    // Switched on once more, so that closing the dialog finds an active line and has to release
    // it.
    test->click();
    EXPECT_EQ(SERIAL_PttState.load(), 1);
    dialog_->close();
    QApplication::processEvents();
    // Closing hides the dialog but does not delete it, so the button can still be read. Its
    // caption is back to the initial "Test", and the transmitter line is off before the port is
    // closed.
    EXPECT_EQ(test->text(), "Test");
    EXPECT_EQ(SERIAL_PttState.load(), 0);
    EXPECT_EQ(SERIAL_IsPttPortOpen(), 0);
    close(master);
}

}  // namespace

}  // namespace config_trx_tab_test
