// The stream output window under the offscreen platform: the settings it shows and stores,
// its status line in each case, a start from the window that fails and waits to reconnect, a
// start that connects with the object's messages in the connection log, and the pause button.
#include "media/ui/stream_out_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "config/audio_io_settings.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "engine/recorder.h"
#include "media/server/audio_stream_output.h"
#include "media/vorbis_file_io.h"
#include "media/media_window_support.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "support/test_support.h"

namespace stream_out_form_test {

namespace {

// Drives one real TStreamOutForm per test by clicking its buttons by object name and calling
// Timer1Timer by hand, then reads back its widgets and the globals behind it. UConfig,
// StreamOutLog and the reconnect countdown are shared by the whole program, so SetUp puts them
// into a known state before the form is built. TearDown destroys the form, stops the stream and
// only then restores the configuration. Tests that need a real connection call
// ConfigureLoopbackDestination before they start the stream.
class StreamOutWindow : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The whole configuration is copied, so a test may change any field of it without listing
        // what to put back.
        saved_ = UConfig;
        // Lines left over from an earlier test would otherwise turn up in ConnectionLog, where
        // PauseHoldsTheLogLinesBack compares the complete text.
        StreamOutLog = T_StreamOutLog{};
        UConfig.StreamOptions = 0;
        UConfig.RecorderFlags = 0;
        UConfig.SampleRate = 8000;
        UConfig.UseDifferentOutputSR = 0;
        // -1 means that no reconnect is pending; a value such as 7 makes the status line count
        // down seconds.
        SOUND_StreamOutputReconnectCountdown = -1;
        // Built last, so whatever the form reads while it is constructed is already the prepared
        // state.
        form = std::make_unique<TStreamOutForm>();
    }
    void TearDown() override
    {
        form.reset();
        STREAMOUT_Stop();
        // Restored after the stop, so that nothing the stop changes in UConfig, such as its
        // running bit, outlives the test.
        UConfig = saved_;
        if (listener_ >= 0) close(listener_);
    }
    // Runs one timer tick first, so the label reflects the globals the test has just set and not
    // the previous state.
    QString Status()
    {
        form->Timer1Timer();
        return form->Lab_Status->text();
    }
    // Any style sheet on the label counts as highlighting; the colour itself is not checked.
    bool Highlighted() const { return !form->Lab_Status->styleSheet().isEmpty(); }
    void Click(const char* name) { media_test::ClickButton(form.get(), name); }
    // A loopback listener as the stream's destination; the configuration names it.
    void ConfigureLoopbackDestination()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        // sin_port stays 0 from the initialisation, so bind lets the kernel pick a free port and
        // parallel test runs do not collide.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Nobody calls accept: the kernel completes the connections by itself and queues them. The
        // backlog of 2 has room for both starts in AVisibleWindowCollectsTheStreamObjectsMessages.
        ASSERT_EQ(listen(listener_, 2), 0);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        const std::string config = dir_.file("out.txt");
        url_ = "rawtcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        test_support::WriteFile(config, "server=" + url_ + "\n");
        std::snprintf(UConfig.OutputStreamConfig, sizeof UConfig.OutputStreamConfig, "%s", config.c_str());
    }

    std::unique_ptr<TStreamOutForm> form;
    test_support::TempDir dir_;
    T_UConfig saved_{};
    // Stays -1 in tests without a loopback destination, which tells TearDown that there is nothing
    // to close.
    int listener_ = -1;
    std::string url_;
};

TEST_F(StreamOutWindow, ShowsAndStoresTheSettings)
{
    // Each row gives the option bits to show, the text typed as delay and the delay that OK must
    // store: "12" is stored as 12, while "abc" and the empty text both give 30.
    struct Case {
        int32_t options;
        const char* delay;
        int32_t storedDelay;
    };
    const Case cases[] = {
        {CFG_STREAM_OUTPUT_TIMESTAMPS | CFG_STREAM_RECORD_OUTPUT, "12", 12},
        {CFG_STREAM_RECONNECT_OUTPUT | CFG_STREAM_START_OUTPUT_AT_START, "abc", 30},  // no number
        {0, "", 30},
    };
    for (const Case& k : cases) {
        UConfig.StreamOptions = k.options | CFG_STREAM_SERVER_RUNNING;  // bits the window leaves alone
        // Differs from 30, so a stored 30 shows that the fallback was written and not that the old
        // value was left in place.
        UConfig.OutputStreamReconnTime = 45;
        std::snprintf(UConfig.OutputStreamConfig, sizeof UConfig.OutputStreamConfig, "%s", "cfg/stream.txt");
        std::snprintf(UConfig.OutputAudioLog, sizeof UConfig.OutputAudioLog, "%s", "log_YYYYMMDD.ogg");
        // From the second round on, the fields still hold "other.txt" and the last delay, so
        // showing the window has to load them again from UConfig.
        form->show();
        EXPECT_EQ(form->Ed_StreamConfigFile->text(), "cfg/stream.txt");
        EXPECT_EQ(form->Ed_StreamLog->text(), "log_YYYYMMDD.ogg");
        EXPECT_EQ(form->Ed_ReconnSeconds->text(), "45");
        EXPECT_EQ(form->Chk_SendTimestamp->isChecked(), (k.options & CFG_STREAM_OUTPUT_TIMESTAMPS) != 0);
        EXPECT_EQ(form->Chk_AutoReconnect->isChecked(), (k.options & CFG_STREAM_RECONNECT_OUTPUT) != 0);
        EXPECT_EQ(form->Chk_AutoStart->isChecked(), (k.options & CFG_STREAM_START_OUTPUT_AT_START) != 0);
        EXPECT_EQ(form->Chk_SaveAudioLog->isChecked(), (k.options & CFG_STREAM_RECORD_OUTPUT) != 0);
        // The option bits are removed from the configuration while the check boxes keep their
        // state. After OK they can therefore only have come from the boxes, and the server bit
        // only from being preserved.
        UConfig.StreamOptions = CFG_STREAM_SERVER_RUNNING;
        form->Ed_ReconnSeconds->setText(k.delay);
        form->Ed_StreamConfigFile->setText("other.txt");
        Click("Btn_Ok");
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(UConfig.StreamOptions, k.options | CFG_STREAM_SERVER_RUNNING) << k.delay;
        EXPECT_EQ(UConfig.OutputStreamReconnTime, k.storedDelay) << k.delay;
        EXPECT_STREQ(UConfig.OutputStreamConfig, "other.txt");
    }
}

// The states are added one on top of the other and never reset, so each step also proves
// precedence: the recorder hides a countdown that is still at 7, and the server hides both.
TEST_F(StreamOutWindow, TheStatusLineSaysWhoHoldsTheBufferOrHowTheStreamStands)
{
    EXPECT_EQ(Status(), "--passive--");
    EXPECT_FALSE(Highlighted());
    SOUND_StreamOutputReconnectCountdown = 7;
    EXPECT_EQ(Status(), "Connection lost; waiting 7 seconds until re-connect");
    EXPECT_FALSE(Highlighted());
    UConfig.RecorderFlags = CFG_RECORDER_TRIGGERED;
    EXPECT_EQ(Status(), "wave/stream buffer occupied by RECORDER");
    EXPECT_TRUE(Highlighted());
    // The server wins over everything else.
    UConfig.StreamOptions = CFG_STREAM_SERVER_RUNNING;
    EXPECT_EQ(Status(), "wave/stream buffer occupied by SERVER");
    EXPECT_TRUE(Highlighted());
}

// A start from the window without its configuration file: the log shows why, the connection
// counts as lost and the countdown runs from the delay; Stop ends all of it.
TEST_F(StreamOutWindow, AFailedStartWaitsToReconnectAndStopEndsIt)
{
    form->show();
    const std::string missing = dir_.file("missing.txt");
    // Set after show(), which fills the fields from UConfig. OK is never clicked, so Btn_Start
    // itself has to take over the file name, the delay and the check box.
    form->Ed_StreamConfigFile->setText(QString::fromStdString(missing));
    form->Ed_ReconnSeconds->setText("9");
    form->Chk_AutoReconnect->setChecked(true);
    Click("Btn_Start");
    // The running bit stays set although nothing was opened, because waiting to reconnect still
    // counts as a running output.
    EXPECT_NE(UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING, 0);
    EXPECT_EQ(SOUND_StreamOutputReconnectCountdown, 9);
    EXPECT_EQ(SOUND_StreamOutputFile.GetParameterByID(10), 1);
    // Read directly and not through Status(), so the click has to refresh the label without a tick
    // from the test.
    EXPECT_EQ(form->Lab_Status->text(), "Connection lost; waiting 9 seconds until re-connect");
    for (int i = 0; i < 4; ++i) form->Timer1Timer();  // one log line per tick
    const QString log = form->ConnectionLog->toPlainText();
    EXPECT_TRUE(log.contains(" Starting stream output; loading config from " + QString::fromStdString(missing))) << log.toStdString();
    EXPECT_TRUE(log.contains("Audio Stream config not found (" + QString::fromStdString(missing) + ").")) << log.toStdString();
    Click("Btn_Stop");
    EXPECT_EQ(UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING, 0);
    EXPECT_EQ(SOUND_StreamOutputReconnectCountdown, -1);
    EXPECT_NE(SOUND_StreamOutputFile.GetParameterByID(10), 1);
    EXPECT_EQ(form->Lab_Status->text(), "--passive--");
}

// While the window is visible the stream object's own messages reach the connection log;
// started without the window they do not.
TEST_F(StreamOutWindow, AVisibleWindowCollectsTheStreamObjectsMessages)
{
    ConfigureLoopbackDestination();
    // The fixture's form exists at this point but has not been shown, which is the case of a start
    // without the window.
    ASSERT_EQ(STREAMOUT_StartOrWaitToReconnect(), 1);
    std::string hidden;
    char line[256];
    while (STREAMOUT_ReadLogLine(line, sizeof line)) hidden += std::string(line) + "\n";
    EXPECT_EQ(hidden.find("Connected to " + url_), std::string::npos) << hidden;
    STREAMOUT_Stop();

    form->show();
    // show() has loaded the loopback configuration's path into the field, so this start goes to
    // the same listener.
    Click("Btn_Start");
    EXPECT_NE(form->Lab_Status->text().indexOf(" kBit/sec"), -1) << form->Lab_Status->text().toStdString();
    // Each tick moves one line into ConnectionLog, so several are needed before the connect
    // message can be expected there.
    for (int i = 0; i < 6; ++i) form->Timer1Timer();
    const QString log = form->ConnectionLog->toPlainText();
    EXPECT_TRUE(log.contains(QString::fromStdString("Connected to " + url_))) << log.toStdString();
    EXPECT_TRUE(form->Lab_TxBuffer->text().startsWith("TxBuffer: "));
    EXPECT_TRUE(form->Lab_TxBuffer->text().endsWith(" kByte"));
}

TEST_F(StreamOutWindow, PauseHoldsTheLogLinesBack)
{
    // The caption names what the next click will do: "cont" while paused, "pause" while running.
    form->show();
    Click("Btn_PauseConnLog");
    EXPECT_EQ(form->Btn_PauseConnLog->text(), "cont");
    // Logged during the pause, the line must stay queued through a tick and appear with the first
    // tick after resuming; it is delayed, not dropped.
    STREAMOUT_Log("first line");
    form->Timer1Timer();
    EXPECT_TRUE(form->ConnectionLog->toPlainText().isEmpty());
    Click("Btn_PauseConnLog");
    EXPECT_EQ(form->Btn_PauseConnLog->text(), "pause");
    form->Timer1Timer();
    EXPECT_EQ(form->ConnectionLog->toPlainText(), "first line");
    Click("Btn_ClearConnLog");
    EXPECT_TRUE(form->ConnectionLog->toPlainText().isEmpty());
}

// The configuration file is chosen in its dialog; the log file's dialog offers Ogg files; the
// connection log goes to the clipboard with "copy".
TEST_F(StreamOutWindow, FileDialogsFillTheFieldsAndCopyTakesTheLog)
{
    form->show();
    const std::string config = dir_.file("stream_out.txt");
    test_support::WriteFile(config, "server=rawtcp://127.0.0.1:1\n");
    // The handler is set up before the click because the click opens a modal dialog and comes back
    // only once that is closed.
    test_support::WhenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Select stream configuration file");
        EXPECT_TRUE(d->nameFilters().join(";").contains("*.txt"));
        d->selectFile(QString::fromStdString(config));
        // accept() is protected in QFileDialog but public in QDialog. The call through the base is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();  // the dialog's own Open
    });
    Click("Btn_SelectConfigFile");
    EXPECT_EQ(form->Ed_StreamConfigFile->text().toStdString(), config);
    test_support::WhenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Select audio logfile");
        EXPECT_TRUE(d->nameFilters().join(";").contains("*.ogg"));
        // The name has no extension and no such file exists; the field must end up with
        // "sent.ogg".
        d->selectFile(QString::fromStdString(dir_.file("sent")));
        static_cast<QDialog*>(d)->accept();
    });
    Click("Btn_SelectLogfile");
    EXPECT_EQ(form->Ed_StreamLog->text().toStdString(), dir_.file("sent") + ".ogg");

    STREAMOUT_Log("a line for the clipboard");
    form->Timer1Timer();
    Click("Btn_CopyConnLog");
    EXPECT_EQ(QApplication::clipboard()->text(), "a line for the clipboard");
    // The clipboard belongs to the application and not to the fixture, so TearDown would not reset
    // it.
    QApplication::clipboard()->clear();
}

// The fixture's own form is separate from the one managed by STREAMOUT_ShowForm, hence the null
// pointer at the start. A second call returns the same window, and after the close the test looks
// only at the global pointers, no longer at shown.
TEST_F(StreamOutWindow, TheWindowIsMadeOnDemandAndClosedForGood)
{
    ASSERT_EQ(STREAMOUT_Form(), nullptr);
    TStreamOutForm* shown = STREAMOUT_ShowForm();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), "Audio Stream Output (client)");
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(STREAMOUT_ShowForm(), shown);
    STREAMOUT_CloseForm();
    EXPECT_EQ(STREAMOUT_Form(), nullptr);
    EXPECT_EQ(STREAMOUT_VisibleWindow, nullptr);
}

}  // namespace

}  // namespace stream_out_form_test
