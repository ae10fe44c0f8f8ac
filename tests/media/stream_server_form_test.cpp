// The stream server window under the offscreen platform: the format list by its table, the
// protocol-dependent port field, the test address, the status line in each case, a start and
// stop on the raw TCP port with the event log, and the statistics of two listeners.
#include "media/ui/stream_server_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "config/audio_io_settings.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "engine/recorder.h"
#include "media/media_test_support.h"
#include "media/server/audio_stream_resource.h"
#include "media/server/audio_stream_server.h"
#include "media/vorbis_file_io.h"
#include "media/media_window_support.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "support/test_support.h"
#include "util/error_history.h"

namespace stream_server_form_test {

namespace {

// Runs one TStreamServerForm per test against the global configuration and, where a test starts
// it, a real TCP server on the loopback interface. SetUp prepares UConfig, the event log and the
// countdown before it builds the form; the tests then click buttons, call Timer1Timer by hand and
// compare widgets with UConfig. Clients opened by Connect stay open until TearDown, so the server
// keeps counting them. TearDown removes the form, stops the server, closes the clients and
// restores the configuration in that order.
class StreamServerWindow : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_ = UConfig;
        StreamSrvEventLog = T_StreamOutLog{};
        STREAMSRV_ClearLog();
        UConfig.StreamOptions = 0;
        UConfig.RecorderFlags = 0;
        UConfig.SampleRate = 8000;
        UConfig.UseDifferentOutputSR = 0;
        // WithHttpThePortFieldPointsToTheHttpServer only displays and stores this port; the test
        // that really listens replaces it with a free one.
        UConfig.AudioStreamServerPort = 4711;
        UConfig.AudioStreamServerProtocol = CFG_STREAM_SERVER_RAW_TCP;
        // Together with DataTypeFlags 0 and SizeOfDataType 2 this selects the first item of the
        // format list.
        UConfig.AudioStreamServerFormatAndCompression = 3;
        UConfig.DataTypeFlags = 0;
        UConfig.SizeOfDataType = 2;
        SOUND_StreamOutputReconnectCountdown = -1;
        form = std::make_unique<TStreamServerForm>();
    }
    void TearDown() override
    {
        form.reset();
        STREAMSRV_Stop();
        for (int s : clients_) close(s);
        // Comes after STREAMSRV_Stop, so changes the stop makes to the running bit do not survive
        // into the next test.
        UConfig = saved_;
    }
    // Ticks the form once before reading, so the text belongs to the globals as they are now.
    QString Status()
    {
        form->Timer1Timer();
        return form->Mem_Status->text();
    }
    bool Highlighted() const { return !form->Mem_Status->styleSheet().isEmpty(); }
    void Click(const char* name) { media_test::ClickButton(form.get(), name); }
    // Opens a client to the port in UConfig, so the server must already be listening there.
    void Connect()
    {
        const int s = media_test::ConnectLoopback(UConfig.AudioStreamServerPort);
        ASSERT_GE(s, 0);
        clients_.push_back(s);
    }

    std::unique_ptr<TStreamServerForm> form;
    // Sockets of the connected listeners; TearDown closes them, whether or not the test got to its
    // end.
    std::vector<int> clients_;
    T_UConfig saved_{};
};

TEST_F(StreamServerWindow, TheFormatListFollowsItsTable)
{
    // The three configuration values select one list item together. Format 8 alone covers five
    // items, told apart by flags and size: flags 0 with size 4 is item 5, flags 2 with size 4 is
    // item 6.
    struct Case {
        int format, flags, size;
        int item;
        const char* text;
    };
    const Case cases[] = {
        {3, 0, 2, 0, "Compressed Ogg/Vorbis"},
        {1, 0, 2, 1, "Uncompressed 'raw' 16 bit integer samples"},
        {7, 0, 2, 2, "Uncompressed, with stream info headers"},
        {8, 0, 1, 3, "Uncompressed VT_BLOCKs without headers, 8 bit integer"},
        {8, 0, 2, 4, "Uncompressed VT_BLOCKs without headers, 16 bit integer"},
        {8, 0, 4, 5, "Uncompressed VT_BLOCKs without headers, 32 bit integer"},
        {8, 2, 4, 6, "Uncompressed VT_BLOCKs without headers, 32 bit float"},
        {8, 2, 8, 7, "Uncompressed VT_BLOCKs without headers, 64 bit float"},
    };
    for (const Case& k : cases) {
        UConfig.AudioStreamServerFormatAndCompression = k.format;
        UConfig.DataTypeFlags = k.flags;
        UConfig.SizeOfDataType = k.size;
        // OK hid the window in the previous round, so each show() has to select the item again
        // from the new values.
        form->show();
        EXPECT_EQ(form->CB_FormatAndCompression->currentIndex(), k.item);
        EXPECT_EQ(form->CB_FormatAndCompression->currentText(), k.text);
        // The -1 values match no row. All three fields must therefore be written by OK from the
        // selected item; a field it skipped would still be -1.
        UConfig.AudioStreamServerFormatAndCompression = UConfig.DataTypeFlags = UConfig.SizeOfDataType = -1;
        Click("Btn_Ok");  // stored back unchanged, and the window closes
        EXPECT_FALSE(form->isVisible()) << k.text;
        EXPECT_EQ(UConfig.AudioStreamServerFormatAndCompression, k.format) << k.text;
        EXPECT_EQ(UConfig.DataTypeFlags, k.flags) << k.text;
        EXPECT_EQ(UConfig.SizeOfDataType, k.size) << k.text;
    }
    // Combinations outside the table.
    EXPECT_EQ(TStreamServerForm::FormatItem(8, 2, 2), 4);
    EXPECT_EQ(TStreamServerForm::FormatItem(8, 0, 3), 4);
    // Format 1 has a row, but only with flags 0 and size 2, so (1, 2, 8) falls back to item 0 just
    // like the unlisted format 5. Unmatched combinations of format 8 fall back to item 4, 16 bit
    // integer.
    EXPECT_EQ(TStreamServerForm::FormatItem(1, 2, 8), 0);
    EXPECT_EQ(TStreamServerForm::FormatItem(5, 0, 2), 0);
}

// HTTP puts "-> HTTP" in the port field; OK keeps the stored port, says that the HTTP server
// serves the stream, and a protocol switched back shows the stored port again.
TEST_F(StreamServerWindow, WithHttpThePortFieldPointsToTheHttpServer)
{
    form->show();
    EXPECT_EQ(form->Ed_PortNumber->text(), "4711");
    // The test button works with HTTP only, whereas Start is disabled only when the protocol is
    // off.
    EXPECT_FALSE(form->Btn_Test->isEnabled());
    EXPECT_TRUE(form->Btn_Start->isEnabled());
    form->CB_Protocol->setCurrentIndex(1);
    EXPECT_EQ(form->CB_Protocol->currentText(), "HTTP");
    EXPECT_EQ(form->Ed_PortNumber->text(), "-> HTTP");
    EXPECT_TRUE(form->Btn_Test->isEnabled());
    // Switching back to raw TCP must bring 4711 back, although the field has just held text that
    // is not a number.
    form->CB_Protocol->setCurrentIndex(2);
    EXPECT_EQ(form->CB_Protocol->currentText(), "raw TCP");
    EXPECT_EQ(form->Ed_PortNumber->text(), "4711");
    form->CB_Protocol->setCurrentIndex(0);
    EXPECT_EQ(form->CB_Protocol->currentText(), "off (disabled)");
    EXPECT_FALSE(form->Btn_Start->isEnabled());
    form->CB_Protocol->setCurrentIndex(1);
    T_ErrorHistoryEntry e;
    // Empties the error history right before OK, so the text collected afterwards comes from that
    // click and not from the protocol changes above or from another test.
    while (DEBUG_ReadErrorHistory(&e) != 0) {
    }
    Click("Btn_Ok");
    EXPECT_EQ(UConfig.AudioStreamServerProtocol, CFG_STREAM_SERVER_HTTP);
    // The field reads "-> HTTP" when OK is clicked; storing it as a number would lose the port.
    EXPECT_EQ(UConfig.AudioStreamServerPort, 4711);
    std::string history;
    while (DEBUG_ReadErrorHistory(&e) != 0) history += e.sz511Text;
    EXPECT_NE(history.find("For HTTP, Telvoro's integrated HTTP server\nmust be used (_audiostream.ogg on the HTTP port) ."),
              std::string::npos)
        << history;
}

// The log file's dialog offers the file type of the chosen format: VT_BLOCK streams for the
// VT_BLOCK items; the chosen name goes into the field with that type's extension.
TEST_F(StreamServerWindow, TheLogFileDialogFollowsTheChosenFormat)
{
    test_support::TempDir dir;
    form->show();
    // Item 6 stands for format 8 with flags 2 and size 4, as in the table of the format list test.
    form->CB_FormatAndCompression->setCurrentIndex(6);  // VT_BLOCKs, 32 bit float
    const std::string chosen = dir.file("server_log");
    // Must be in place before the click, which returns only after the modal dialog has been
    // closed.
    test_support::WhenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Select audio logfile");
        EXPECT_TRUE(d->nameFilters().join(";").contains("*.vlfrx")) << d->nameFilters().join(";").toStdString();
        d->selectFile(QString::fromStdString(chosen));
        // Goes through QDialog because QFileDialog declares accept() protected; the virtual call
        // still reaches the file dialog's version.
        static_cast<QDialog*>(d)->accept();  // the dialog's own Save
    });
    Click("Btn_SelectLogfile");
    EXPECT_EQ(form->Ed_StreamLog->text().toStdString(), chosen + ".vlfrx");
}

// Port 0 leaves out the colon and the number altogether, and an empty host gives an empty address
// even when a port is known.
TEST_F(StreamServerWindow, TheTestAddressLeavesOutPortZero)
{
    EXPECT_EQ(TStreamServerForm::TestAddress("192.168.1.5", 0), "http://192.168.1.5/audiostream.html");
    EXPECT_EQ(TStreamServerForm::TestAddress("192.168.1.5", 8080), "http://192.168.1.5:8080/audiostream.html");
    EXPECT_TRUE(TStreamServerForm::TestAddress("", 8080).isEmpty());
}

// Each state is added without clearing the one before, so the order of precedence is tested too:
// the stream output hides the recorder, and the recorder hides the countdown of 4.
TEST_F(StreamServerWindow, TheStatusLineSaysWhoHoldsTheBufferOrHowTheServerStands)
{
    EXPECT_EQ(Status(), "--passive--");
    EXPECT_FALSE(Highlighted());
    SOUND_StreamOutputReconnectCountdown = 4;
    EXPECT_EQ(Status(), "Connection lost; waiting 4 seconds until re-connect");
    // Unlike in the output window, waiting for a reconnect is highlighted here.
    EXPECT_TRUE(Highlighted());
    UConfig.RecorderFlags = CFG_RECORDER_TRIGGERED;
    EXPECT_EQ(Status(), "wave/stream buffer occupied by RECORDER");
    EXPECT_TRUE(Highlighted());
    UConfig.StreamOptions = CFG_STREAM_OUTPUT_RUNNING;
    EXPECT_EQ(Status(), "wave/stream buffer occupied by stream OUTPUT (client)");
    EXPECT_TRUE(Highlighted());
}

// Start on the raw TCP port with the window shown: the listener's and the feeder's lines come
// into the event log, the status counts the listeners, the statistics list two of them with
// two lines each; Stop clears the option and closes the port.
TEST_F(StreamServerWindow, StartStopAndTwoListeners)
{
    // Set before show(), so the port field and the configuration agree when Start is clicked.
    UConfig.AudioStreamServerPort = media_test::FreeLoopbackPort();
    // The status "waiting for timestamp" further down is expected with this option set.
    UConfig.StreamOptions = CFG_STREAM_OUTPUT_TIMESTAMPS;
    form->show();
    Click("Btn_Start");
    ASSERT_TRUE(AudioViaTCP_IsServerRunning());
    EXPECT_NE(UConfig.StreamOptions & CFG_STREAM_SERVER_RUNNING, 0);
    Connect();
    Connect();
    // The test has to call AudioViaTCP_Serve itself to get the connections accepted. The loop ends
    // as soon as two clients are counted and gives up after 200 rounds of 5 ms, about one second.
    for (int i = 0; i < 200 && AudioViaTCP_GetClientCount() < 2; ++i) {
        AudioViaTCP_Serve();
        // With no descriptors to watch, poll is just a 5 ms sleep.
        poll(nullptr, 0, 5);
    }
    ASSERT_EQ(AudioViaTCP_GetClientCount(), 2);
    // Several ticks, so that the queued messages of the start and of both connections can reach
    // EventLog before it is read.
    for (int i = 0; i < 8; ++i) form->Timer1Timer();
    const QString log = form->EventLog->toPlainText();
    EXPECT_TRUE(log.contains("Started Audio-via-TCP Server on ")) << log.toStdString();
    EXPECT_TRUE(log.contains("Opened output stream 'feeder' for the server")) << log.toStdString();
    EXPECT_TRUE(log.contains("Connected by 127.0.0.1:")) << log.toStdString();
    // The feeder waits for its first time stamp until the pump brings one.
    EXPECT_EQ(Status(), "waiting for timestamp");

    // No tick runs between the change of page and the read, so the statistics must already be
    // there by then.
    form->PageControl1->setCurrentWidget(form->findChild<QWidget*>("TS_Statistics"));
    const QStringList lines = form->Mem_Statistics->toPlainText().split('\n');
    // One heading plus two lines for each of the two listeners makes 5. It is an ASSERT because
    // the loop below indexes up to lines[4].
    ASSERT_EQ(lines.size(), 5) << form->Mem_Statistics->toPlainText().toStdString();
    EXPECT_TRUE(lines[0].endsWith(" : 2 client(s) connected.")) << lines[0].toStdString();
    // 1 and 3 are the first lines of the two listeners; k + 1, so 2 and 4, are their indented
    // second lines.
    for (int k : {1, 3}) {
        EXPECT_TRUE(lines[k].startsWith("127.0.0.1:")) << lines[k].toStdString();
        EXPECT_TRUE(lines[k].contains(" in ")) << lines[k].toStdString();
        EXPECT_TRUE(lines[k + 1].startsWith("  ")) << lines[k + 1].toStdString();
        EXPECT_TRUE(lines[k + 1].endsWith(" page(s) waiting for transmission")) << lines[k + 1].toStdString();
    }

    // Both clients are still connected here, so the stop has to work with listeners present.
    Click("Btn_Stop");
    EXPECT_FALSE(AudioViaTCP_IsServerRunning());
    EXPECT_EQ(UConfig.StreamOptions & CFG_STREAM_SERVER_RUNNING, 0);
    // Read without a tick, so the click itself has to update the status.
    EXPECT_EQ(form->Mem_Status->text(), "--passive--");
}

// The form built in SetUp is not the one STREAMSRV_Form reports, so that starts as null.
// STREAMSRV_VisibleWindow follows the managed window and must be null again after the close, since
// shown is no longer valid then.
TEST_F(StreamServerWindow, TheWindowIsMadeOnDemandAndClosedForGood)
{
    ASSERT_EQ(STREAMSRV_Form(), nullptr);
    TStreamServerForm* shown = STREAMSRV_ShowForm();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), "Audio Stream Server (provider)");
    EXPECT_EQ(STREAMSRV_VisibleWindow, shown);
    STREAMSRV_CloseForm();
    EXPECT_EQ(STREAMSRV_Form(), nullptr);
    EXPECT_EQ(STREAMSRV_VisibleWindow, nullptr);
}

}  // namespace

}  // namespace stream_server_form_test
