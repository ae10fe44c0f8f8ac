// The HTTP server window under the offscreen platform: the event log's filter, colours,
// continuation lines and redraws, the statistics page, and Apply restarting the server.
#include "media/server/ui/http_server_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <chrono>
#include <thread>

#include "config/machine_config.h"
#include "http_test_support.h"
#include "media/server/http_server.h"
#include "media/server/ip_block_lists.h"
#include "media/ui/stream_server_form.h"
#include "media/server/ui/http_socket_notifiers.h"
#include "support/gui_application.h"
#include "platform/process_spawn.h"
#include "util/help_launcher.h"
#include "util/socket_module.h"

namespace http_server_window_test {

namespace {

// Runs the window against a frozen clock and an empty log. Tests put lines into the log ring with
// HTTPSRV_Log and call Timer1Timer themselves, since that call brings new lines into the window.
class HttpServerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        HTTPSRV_Clock = http_test::FakeClock;
        // This is 2023-11-14 22:13:20.250 UTC. The expected time stamps and dates in the tests
        // below are derived from it.
        http_test::FakeNow = 1.7e9 + 0.25;
        savedOptions_ = MConfig.HttpOptions;
        // Cleared before the form is created, so that the option boxes start off and a click in a
        // test switches an option on.
        MConfig.HttpOptions = 0;
        HTTPSRV_ClearLog();
        HTTPSRV_ClearIPLists();
        form_ = new THttpSrvForm(nullptr);
        form_->FormShow();
    }
    void TearDown() override
    {
        // The form goes first, while the server, the log and the clock it displays are still in
        // place.
        delete form_;
        HTTPSRV_Stop();
        HTTPSRV_ClearLog();
        HTTPSRV_ClearIPLists();
        // MConfig is global and outlives the test, so the options found in SetUp are put back.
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
    // With all options off, the classes 16 (connections) and 128 (verbose) are held back. 259 is
    // 256 + 3, a notice, and 3 has no class bit at all; both of these are shown.
    HTTPSRV_Log(16, "connection line");
    HTTPSRV_Log(259, "socket error line");
    HTTPSRV_Log(3, "line without class");
    HTTPSRV_Log(128, "verbose line");
    form_->Timer1Timer();
    EXPECT_EQ(LogText(), "socket error line\nline without class");
    // The background follows the low four bits of the category: 3 is red.
    const QTextBlock first = form_->Mem_EventLog->document()->firstBlock();
    // 259 & 15 is 3, the same as for the line without a class, so both blocks get the same red.
    EXPECT_EQ(first.blockFormat().background().color(), QColor(0xFF, 0xB0, 0xB0));
    EXPECT_EQ(first.next().blockFormat().background().color(), QColor(0xFF, 0xB0, 0xB0));

    // Switching a box on redraws the whole ring from its oldest line.
    form_->Chk_ShowHttpConnects->click();
    // One click has to change both the stored configuration and the options the server is using.
    EXPECT_NE(MConfig.HttpOptions & HTTPSRV_OPT_SHOW_CONNECTIONS, 0);
    EXPECT_NE(HTTPSRV_Options & HTTPSRV_OPT_SHOW_CONNECTIONS, 0);
    form_->Timer1Timer();
    // The connection line comes first because it is the oldest. Had the window only appended what
    // was hidden before, it would stand last.
    EXPECT_EQ(LogText(), "connection line\nsocket error line\nline without class");
    form_->Chk_VerboseLog->click();
    form_->Timer1Timer();
    EXPECT_EQ(LogText(), "connection line\nsocket error line\nline without class\nverbose line");
}

TEST_F(HttpServerWindow, ContinuationLinesAreIndentedAndMarkupStaysText)
{
    HTTPSRV_Log(256, "first\r\nsecond <b>bold</b>");
    form_->Timer1Timer();
    // One log entry with a line end inside becomes two lines, the second indented by two spaces.
    // The tags appear literally, so text sent by a client cannot format the log.
    EXPECT_EQ(LogText(), "first\n  second <b>bold</b>");
    form_->Chk_ShowTimestamps->click();
    form_->Timer1Timer();
    // The stamp is the time at which the entry was logged, with .25 s shown as 250 ms.
    // Continuation lines carry no stamp of their own and are now indented by seven spaces instead
    // of two.
    EXPECT_EQ(LogText(), "22:13:20.250 first\n       second <b>bold</b>");
}

TEST_F(HttpServerWindow, ClearShowsOnlyLaterLinesAndPauseWaits)
{
    HTTPSRV_Log(256, "before");
    form_->Timer1Timer();
    QTest::mouseClick(form_->findChild<QPushButton*>("Btn_Clear"), Qt::LeftButton);
    // The view is empty at once, without a timer call, and the next one brings only what was
    // logged after the click.
    EXPECT_EQ(LogText(), "");
    HTTPSRV_Log(256, "after");
    form_->Timer1Timer();
    EXPECT_EQ(LogText(), "after");
    form_->Btn_PauseLog->click();
    EXPECT_EQ(form_->Btn_PauseLog->text(), "Continue");
    HTTPSRV_Log(256, "while paused");
    // A paused window ignores the tick, but the line stays in the ring. The first tick after
    // "Continue" shows it, so pausing loses nothing here.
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
    // The ring keeps the last 500 of the 600 lines, 100 to 599. The redraw starts one line later,
    // at 101, so 499 lines are shown.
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
    // Taken from the fake clock and cut to whole seconds.
    EXPECT_EQ(lines[0], "Date and Time (in UTC) : 2023-11-14 22:13:20");
    // Only the beginning is compared here and in the next line, because the peak and the byte
    // totals are not fixed by this test.
    EXPECT_TRUE(lines[1].startsWith("Number of connections  : current=0, peak="));
    EXPECT_TRUE(lines[2].startsWith("Total bytes transferred: sent="));
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Blacklist:IP     Date,Time last seen  Visits  Reason for blacklisting ");
    // The row itself has 55 characters and is filled with 14 spaces up to 69. The visit count is 1
    // after a single entry.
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
    // Text that is no number must not stop Apply: "x" ends up as a bandwidth limit of 0, and
    // "soon" as a file age of 1000 ms.
    form_->Ed_BandwidthLimit->setText("x");
    form_->Ed_MaxFileAge->setText("soon");
    form_->Chk_EnableHttpServer->setChecked(true);
    form_->Chk_EnableIProcCalls->setChecked(true);
    QTest::mouseClick(form_->findChild<QPushButton*>("Btn_Apply"), Qt::LeftButton);
    EXPECT_TRUE(HTTPSRV_IsRunning());
    EXPECT_EQ(HTTPSRV_GetListenPort(), port);
    EXPECT_EQ(MConfig.HttpPortNr, port);
    EXPECT_STREQ(MConfig.WebPageDir, dir.path().c_str());
    EXPECT_EQ(MConfig.BandwidthLimit, 0);
    EXPECT_EQ(MConfig.MaxFileAge_ms, 1000);
    // Compared with the whole mask rather than with zero, so that every bit of the option has to
    // be set.
    EXPECT_EQ(HTTPSRV_Options & HTTPSRV_OPT_INTERPRETER_CALLS, HTTPSRV_OPT_INTERPRETER_CALLS);
    // Apply with the box off has to stop the running server and not just store the setting.
    form_->Chk_EnableHttpServer->setChecked(false);
    QTest::mouseClick(form_->findChild<QPushButton*>("Btn_Apply"), Qt::LeftButton);
    EXPECT_FALSE(HTTPSRV_IsRunning());
    // The connection limit and the send buttons are shown but do nothing.
    EXPECT_FALSE(form_->Ed_MaxNumClients->isEnabled());
    EXPECT_EQ(form_->Ed_MaxNumClients->text(), "10");
    EXPECT_FALSE(form_->findChild<QPushButton*>("Btn_SendMsgToAllClients")->isEnabled());
    EXPECT_EQ(form_->windowTitle(), "Telvoro HTTP Server");
    EXPECT_EQ(form_->PageControl1->count(), 6);
    EXPECT_EQ(form_->PageControl1->tabText(3), "Event Log");
}

// The configuration page's "Audio stream.." button opens the audio stream server's window.
TEST_F(HttpServerWindow, TheAudioStreamButtonOpensTheStreamServerWindow)
{
    // A window left open by an earlier test would make the check after the click meaningless.
    ASSERT_EQ(STREAMSRV_Form(), nullptr);
    QTest::mouseClick(form_->findChild<QPushButton*>("Btn_AudioStream"), Qt::LeftButton);
    ASSERT_NE(STREAMSRV_Form(), nullptr);
    EXPECT_TRUE(STREAMSRV_Form()->isVisible());
    EXPECT_EQ(STREAMSRV_Form()->windowTitle(), "Audio Stream Server (provider)");
    // Closing has to reset the pointer that STREAMSRV_Form returns, or a later caller would get a
    // window that is gone.
    STREAMSRV_CloseForm();
    EXPECT_EQ(STREAMSRV_Form(), nullptr);
}

TEST_F(HttpServerWindow, ConfigPageSaysWhichFolderIsServed)
{
    test_support::TempDir dir;
    form_->Ed_ServerPort->setText(QString::number(http_test::FreePort()));
    form_->Ed_RootDir->setText(QString::fromStdString(dir.path()));
    form_->Chk_EnableHttpServer->setChecked(true);
    QTest::mouseClick(form_->findChild<QPushButton*>("Btn_Apply"), Qt::LeftButton);
    // The label is compared only while the server runs, since it names the folder being served.
    ASSERT_TRUE(HTTPSRV_IsRunning());
    auto* label = form_->findChild<QLabel*>("Lab_ServedFolder");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromStdString("Pages served from : " + dir.path()));
    form_->Chk_EnableHttpServer->setChecked(false);
    // The server is stopped here and not left to TearDown, because dir is destroyed at the end of
    // the test body, before TearDown runs.
    QTest::mouseClick(form_->findChild<QPushButton*>("Btn_Apply"), Qt::LeftButton);
}

// The Config page's "Test (browser)" opens the server's address in the help's browser; the
// help buttons of the pages and the "(see manual)" link open their help pages.
TEST_F(HttpServerWindow, TestAndHelpButtonsOpenTheBrowser)
{
    // Room for the longest dotted IPv4 address, 15 characters, and the terminating zero.
    char address[16];
    if (!GetOwnIPaddress(0, address)) GTEST_SKIP() << "this machine reports no own IP address";
    test_support::TempDir dir;
    HELP_Init(nullptr, dir.path().c_str(), dir.path().c_str(), HELP_ContextTable, 1);
    // "true" is a command that exits at once, so no browser opens, while the command line is still
    // recorded for the checks.
    std::strcpy(HELP_BrowserCommand, "true");
    // The recorded command line is emptied before each action. A button that starts nothing then
    // yields an empty string and not the previous button's command.
    const auto opened = [](const std::function<void()>& action) {
        HELP_LastCommandLine[0] = '\0';
        action();
        return std::string(HELP_LastCommandLine);
    };
    const int32_t savedPort = MConfig.HttpPortNr;
    // The port is written to the configuration only, not to the form's field, so the expected
    // address shows that the button takes it from MConfig. The server need not be running.
    MConfig.HttpPortNr = 8073;
    EXPECT_EQ(opened([&] { QTest::mouseClick(form_->findChild<QPushButton*>("Btn_Test"), Qt::LeftButton); }),
              std::string("true \"http://") + address + ":8073\"");
    MConfig.HttpPortNr = savedPort;
    // The anchors end with the closing quote of the command line, so each must match in full:
    // "#http" followed by a quote is not found in "#http_rpc".
    const struct {
        const char* button;
        const char* anchor;
    } helps[] = {{"Btn_Help", "#http\""},
                 {"Btn_HelpWebRxConfig", "#web_rx_config\""},
                 {"Btn_HelpEventLog", "#http_server_log\""},
                 {"Btn_HelpOnWebSDRClients", "#http_server_clients\""}};
    for (const auto& help : helps) {
        auto* button = form_->findChild<QPushButton*>(help.button);
        ASSERT_NE(button, nullptr) << help.button;
        EXPECT_NE(opened([&] { QTest::mouseClick(button, Qt::LeftButton); }).find(std::string("ext_comms.htm") + help.anchor),
                  std::string::npos)
            << help.button;
    }
    auto* manual = form_->findChild<QLabel*>("Lab_SeeManual");
    ASSERT_NE(manual, nullptr);
    // The signal is emitted directly, which spares the test from finding the link's position
    // inside the label.
    EXPECT_NE(opened([&] { emit manual->linkActivated("manual"); }).find("ext_comms.htm#http_rpc\""), std::string::npos);
    // The programs started above are waited for before the help settings are cleared and the
    // temporary folder goes out of scope.
    PLAT_WaitForAllDetachedPrograms();
    HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
    HELP_BrowserCommand[0] = '\0';
    HELP_LastCommandLine[0] = '\0';
}

// Resizing shows the new size; the statistics page keeps the user's selection when it is
// refreshed on its tab.
TEST_F(HttpServerWindow, ResizeShowsTheSizeAndStatisticsKeepTheSelection)
{
    form_->resize(640, 480);
    form_->show();
    // The window must be on screen before the second resize, so that the resize event is delivered
    // when events are processed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
    form_->resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(form_->StatusBar->text(), "Resizing: 700 * 500 pixels.");

    // Page 4 follows the Event Log, which is page 3. The page has to be the current one, as the
    // test is about a refresh under the user's eyes.
    form_->PageControl1->setCurrentIndex(4);
    QTextCursor cursor = form_->Mem_Statistics->textCursor();
    cursor.setPosition(0);
    // Moving with KeepAnchor selects from 0 to 13, which is exactly "Date and Time".
    cursor.setPosition(13, QTextCursor::KeepAnchor);
    form_->Mem_Statistics->setTextCursor(cursor);
    http_test::FakeNow += 5.0;
    // The refresh is required within five ticks, not at each one. The new time, 22:13:25, proves
    // that the text was really replaced while the selection stayed.
    for (int i = 0; i < 5; ++i) form_->Timer1Timer();
    EXPECT_TRUE(form_->Mem_Statistics->toPlainText().startsWith("Date and Time (in UTC) : 2023-11-14 22:13:25"));
    EXPECT_EQ(form_->Mem_Statistics->textCursor().selectedText(), "Date and Time");
}

// The program's event loop serves through one notifier on the server's event descriptor:
// requests come and go without a notifier of their own.
TEST(HttpSocketNotifier, TheEventLoopServesThroughOneNotifier)
{
    UTL_Init();
    WSOCK_Init(nullptr);
    test_support::TempDir dir;
    test_support::WriteFile(dir.file("a.txt"), "plain text");
    int port = 0;
    // Another process can take the port between FreePort finding it and the server binding it, so
    // up to twenty ports are tried.
    for (int attempt = 0; attempt < 20 && !HTTPSRV_IsRunning(); ++attempt) {
        port = http_test::FreePort();
        HTTPSRV_Start(port, nullptr, dir.path().c_str(), HTTPSRV_WINDOW_MESSAGE);
    }
    ASSERT_TRUE(HTTPSRV_IsRunning());
    // Parent of the notifiers: they can be counted through it and are deleted with it.
    auto* owner = new QObject;
    HTTPSRVUI_InstallSocketNotifiers(owner);
    // Both flags are written by the client thread and read by this one, hence atomic.
    std::atomic<int> served{0};
    std::atomic<bool> done{false};
    // The client uses blocking calls and needs its own thread, because the server is served by the
    // event loop of this one; on a single thread each would wait for the other.
    std::thread client([&] {
        for (int i = 0; i < 20; ++i) {
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            // A request that is never answered gives up after five seconds, so the thread always
            // comes to an end and can be joined.
            timeval timeout{5, 0};
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                const char request[] = "GET /a.txt HTTP/1.1\r\n\r\n";
                // The size of the array includes the terminating zero, which must not be sent.
                send(s, request, sizeof request - 1, MSG_NOSIGNAL);
                std::string answer;
                char buffer[4096];
                // Reads until the server closes the connection, which makes recv return 0; a
                // time-out or an error ends the loop as well.
                for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
                if (answer.rfind("HTTP/1.1 200 OK", 0) == 0 && answer.find("plain text") != std::string::npos) ++served;
            }
            close(s);
        }
        done = true;
    });
    // The loop waits for events as the program's does; a timer wakes it now and then to look
    // at the client.
    QTimer tick;
    tick.start(10);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // If the deadline ended the loop early, the server is no longer polled, but the receive
    // time-outs still let the client finish. The count below then falls short and reports the
    // failure.
    client.join();
    EXPECT_EQ(served.load(), 20);
    // Twenty connections have come and gone, and there is still a single notifier.
    EXPECT_EQ(owner->findChildren<QSocketNotifier*>().size(), 1);
    // The notifier is removed before the server stops, so that it does not keep watching a
    // descriptor that has been closed.
    delete owner;
    HTTPSRV_Stop();
}

}  // namespace http_server_window_test
