// The HTTP server window under the offscreen platform: the event log's filter, colours,
// continuation lines and redraws, the statistics page, and Apply restarting the server.
#include "media/server/ui/http_server_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>

#include <arpa/inet.h>

#include "config/machine_config.h"
#include "http_test_support.h"
#include "media/server/http_server.h"
#include "media/server/ip_block_lists.h"
#include "support/gui_application.h"

namespace http_server_window_test {

namespace {

class HttpServerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        HTTPSRV_Clock = http_test::FakeClock;
        http_test::FakeNow = 1.7e9 + 0.25;
        savedOptions_ = MConfig.HttpOptions;
        MConfig.HttpOptions = 0;
        HTTPSRV_ClearLog();
        HTTPSRV_ClearIPLists();
        form_ = new THttpSrvForm(nullptr);
        form_->FormShow();
    }
    void TearDown() override
    {
        delete form_;
        HTTPSRV_Stop();
        HTTPSRV_ClearLog();
        HTTPSRV_ClearIPLists();
        MConfig.HttpOptions = savedOptions_;
        HTTPSRV_Options = 0;
        HTTPSRV_Clock = PLAT_GetRealtimeSeconds;
    }
    QString LogText() const { return form_->Mem_EventLog->toPlainText(); }

    THttpSrvForm* form_ = nullptr;
    int32_t savedOptions_ = 0;
};

}  // namespace

TEST_F(HttpServerWindow, LogFilterShowsNoticesAndUnclassedLines)
{
    HTTPSRV_Log(16, "connection line");
    HTTPSRV_Log(259, "socket error line");
    HTTPSRV_Log(3, "line without class");
    HTTPSRV_Log(128, "verbose line");
    form_->Timer1Timer();
    EXPECT_EQ(LogText(), "socket error line\nline without class");
    // The background follows the low four bits of the category: 3 is red.
    const QTextBlock first = form_->Mem_EventLog->document()->firstBlock();
    EXPECT_EQ(first.blockFormat().background().color(), QColor(0xFF, 0xB0, 0xB0));
    EXPECT_EQ(first.next().blockFormat().background().color(), QColor(0xFF, 0xB0, 0xB0));

    // Switching a box on redraws the whole ring from its oldest line.
    form_->Chk_ShowHttpConnects->click();
    EXPECT_NE(MConfig.HttpOptions & HTTPSRV_OPT_SHOW_CONNECTIONS, 0);
    EXPECT_NE(HTTPSRV_Options & HTTPSRV_OPT_SHOW_CONNECTIONS, 0);
    form_->Timer1Timer();
    EXPECT_EQ(LogText(), "connection line\nsocket error line\nline without class");
    form_->Chk_VerboseLog->click();
    form_->Timer1Timer();
    EXPECT_EQ(LogText(), "connection line\nsocket error line\nline without class\nverbose line");
}

TEST_F(HttpServerWindow, ContinuationLinesAreIndentedAndMarkupStaysText)
{
    HTTPSRV_Log(256, "first\r\nsecond <b>bold</b>");
    form_->Timer1Timer();
    EXPECT_EQ(LogText(), "first\n  second <b>bold</b>");
    form_->Chk_ShowTimestamps->click();
    form_->Timer1Timer();
    EXPECT_EQ(LogText(), "22:13:20.250 first\n       second <b>bold</b>");
}

TEST_F(HttpServerWindow, ClearShowsOnlyLaterLinesAndPauseWaits)
{
    HTTPSRV_Log(256, "before");
    form_->Timer1Timer();
    form_->Btn_ClearClick();
    EXPECT_EQ(LogText(), "");
    HTTPSRV_Log(256, "after");
    form_->Timer1Timer();
    EXPECT_EQ(LogText(), "after");
    form_->Btn_PauseLog->click();
    EXPECT_EQ(form_->Btn_PauseLog->text(), "Continue");
    HTTPSRV_Log(256, "while paused");
    form_->Timer1Timer();
    EXPECT_EQ(LogText(), "after");
    form_->Btn_PauseLog->click();
    EXPECT_EQ(form_->Btn_PauseLog->text(), "Pause");
    form_->Timer1Timer();
    EXPECT_EQ(LogText(), "after\nwhile paused");
}

TEST_F(HttpServerWindow, FullRingRedrawsFromItsOldestLine)
{
    for (int i = 0; i < 600; ++i) HTTPSRV_Log(256, "line %d", i);
    form_->Timer1Timer();
    const QStringList lines = LogText().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "line 101");
    EXPECT_EQ(lines.last(), "line 599");
}

TEST_F(HttpServerWindow, StatisticsPageListsTheBlacklist)
{
    uint32_t address = 0;
    inet_pton(AF_INET, "203.0.113.9", &address);
    HTTPSRV_AutoBlacklistAdd(address, "tried PHP");
    const QStringList lines = THttpSrvForm::StatisticsText().split('\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "Date and Time (in UTC) : 2023-11-14 22:13:20");
    EXPECT_TRUE(lines[1].startsWith("Number of connections  : current=0, peak="));
    EXPECT_TRUE(lines[2].startsWith("Total bytes transferred: sent="));
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Blacklist:IP     Date,Time last seen  Visits  Reason for blacklisting ");
    EXPECT_EQ(lines[5], QString("203.0.113.9      2023-11-14 22:13:20  1       tried PHP").leftJustified(69, ' '));
    EXPECT_TRUE(THttpSrvForm::ClientsText().startsWith(
        "IP address      State    Date of first visit  Date+time last seen  User name\n"));
}

TEST_F(HttpServerWindow, ApplyRestartsTheServerWithTheFields)
{
    test_support::TempDir dir;
    const int port = http_test::FreePort();
    form_->Ed_ServerPort->setText(QString::number(port));
    form_->Ed_RootDir->setText(QString::fromStdString(dir.path()));
    form_->Ed_BandwidthLimit->setText("x");
    form_->Ed_MaxFileAge->setText("soon");
    form_->Chk_EnableHttpServer->setChecked(true);
    form_->Chk_EnableIProcCalls->setChecked(true);
    form_->Btn_ApplyClick();
    EXPECT_TRUE(HTTPSRV_IsRunning());
    EXPECT_EQ(HTTPSRV_GetListenPort(), port);
    EXPECT_EQ(MConfig.HttpPortNr, port);
    EXPECT_STREQ(MConfig.WebPageDir, dir.path().c_str());
    EXPECT_EQ(MConfig.BandwidthLimit, 0);
    EXPECT_EQ(MConfig.MaxFileAge_ms, 1000);
    EXPECT_EQ(HTTPSRV_Options & HTTPSRV_OPT_INTERPRETER_CALLS, HTTPSRV_OPT_INTERPRETER_CALLS);
    form_->Chk_EnableHttpServer->setChecked(false);
    form_->Btn_ApplyClick();
    EXPECT_FALSE(HTTPSRV_IsRunning());
    // The connection limit and the send buttons are shown but do nothing.
    EXPECT_FALSE(form_->Ed_MaxNumClients->isEnabled());
    EXPECT_EQ(form_->Ed_MaxNumClients->text(), "10");
    EXPECT_FALSE(form_->findChild<QPushButton*>("Btn_SendMsgToAllClients")->isEnabled());
    EXPECT_EQ(form_->windowTitle(), "Telvoro HTTP Server");
    EXPECT_EQ(form_->PageControl1->count(), 6);
    EXPECT_EQ(form_->PageControl1->tabText(3), "Event Log");
}

}  // namespace http_server_window_test
