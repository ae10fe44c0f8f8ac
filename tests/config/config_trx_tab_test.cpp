// The configuration dialog's "TRX Control" page offscreen: port lists with absent ports, a
// network address typed for the radio, an unknown protocol, and the line tests on a real
// pseudo-terminal.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "config/machine_config.h"
#include "config/ui/config_dialog.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
#include "startup_defaults.h"

namespace config_trx_tab_test {

namespace {

class TrxControlPage : public testing::Test {
protected:
    void SetUp() override
    {
        config_test::StartUpDefaults();
        savedMachine_ = std::make_unique<T_MConfig>(MConfig);
    }
    void TearDown() override
    {
        dialog_.reset();
        SERIAL_Exit();
        MConfig = *savedMachine_;
    }
    void Open()
    {
        dialog_ = std::make_unique<TConfigDlg>();
        dialog_->show();
        dialog_->SelectPage(QStringLiteral("TS_TrxControl"));
        QApplication::processEvents();
    }
    template <typename T = QWidget>
    T* Find(const char* name)
    {
        T* w = dialog_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::unique_ptr<TConfigDlg> dialog_;
    std::unique_ptr<T_MConfig> savedMachine_;
};

TEST_F(TrxControlPage, AnAbsentPortIsListedInvalidAndSelectedInLightRed)
{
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

TEST_F(TrxControlPage, AStoredUdpAddressComesFirstAndGreysTheLineLabels)
{
    std::snprintf(MConfig.SerialPorts[0].FullPortName, sizeof MConfig.SerialPorts[0].FullPortName, "udp://192.168.1.50:50001");
    Open();
    EXPECT_EQ(Find<QComboBox>("CB_RadioPortNr")->currentIndex(), 0);
    EXPECT_EQ(Find<QComboBox>("CB_RadioPortNr")->currentText(), "udp://192.168.1.50:50001");
    EXPECT_FALSE(Find<QLabel>("Lab_RadioPortSpeed")->isEnabled());
}

TEST_F(TrxControlPage, AnUnknownProtocolShowsNoneAndIsStoredAsZero)
{
    MConfig.CtrlProtocol = 7;
    Open();
    EXPECT_EQ(Find<QComboBox>("CB_RadioCtrlProtocol")->currentIndex(), -1);
    Find<QPushButton>("Btn_Apply")->click();
    EXPECT_EQ(MConfig.CtrlProtocol, 0);
}

TEST_F(TrxControlPage, TestButtonsSwitchTheLineAndClosingSwitchesOffAndCloses)
{
    int master = -1;
    int slave = -1;
    char name[256] = "";
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    const std::string port = name;
    ASSERT_LT(port.size(), sizeof MConfig.PttFullPortName);
    std::memcpy(MConfig.PttFullPortName, port.c_str(), port.size() + 1);
    MConfig.PttPortNumber = 0;
    MConfig.PttLineNr = 2;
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
    test->click();
    EXPECT_EQ(SERIAL_PttState.load(), 1);
    dialog_->close();
    QApplication::processEvents();
    EXPECT_EQ(test->text(), "Test");
    EXPECT_EQ(SERIAL_PttState.load(), 0);
    EXPECT_EQ(SERIAL_IsPttPortOpen(), 0);
    close(master);
}

}  // namespace

}  // namespace config_trx_tab_test
