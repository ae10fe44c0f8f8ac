// The web stream window under the offscreen platform: the event log (text or hex dump of
// received bytes, the pause, the line limit), the status text, the settings it stores (URL
// history, format items, option bits) and the log name adapted to the stream's type.
#include "media/ui/webstream_form.h"
#include "media/webstream.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <string>
#include <vector>

#include "config/audio_io_settings.h"
#include "config/user_config.h"
#include "engine/stream_input_log.h"
#include "media/audio_file_io.h"
#include "media/media_window_support.h"
#include "media/stream_log.h"
#include "platform/instance_info.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "support/test_support.h"

namespace webstream_form_test {

namespace {

// The window, the settings and the connect request are global, so each test starts from the values
// set here and TearDown puts the settings back. Test bodies can therefore change UConfig freely.
class WebstreamWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = UConfig;
        WEBSTREAMUI_Install();
        WEBSTREAM_SetLogPaused(false);
        WEBSTREAM_ConnectRequest = 0;
        UConfig.SaveURLHistory = 1;
        for (auto& entry : UConfig.URLHistory) entry[0] = '\0';
        UConfig.StreamOptions = 0;
        UConfig.StreamFormat = 0;
        // Two format items share file type 1 and are told apart by this value: 2 shows item 2, 4
        // shows item 3. The FormatItems test relies on it.
        UConfig.WaveAnalysisRawDataType = 2;
        std::snprintf(UConfig.AnalysedStream, sizeof UConfig.AnalysedStream, "%s", "http://rx.example.org:8000/live");
        std::snprintf(UConfig.InputAudioLog, sizeof UConfig.InputAudioLog, "%s", "logfiles/stream_log_in.ogg");
    }
    void TearDown() override
    {
        // The window goes before the settings are restored, so that nothing it might still store
        // can overwrite the restored values.
        WEBSTREAMUI_Destroy();
        WEBSTREAM_SetLogPaused(false);
        WEBSTREAM_ConnectRequest = 0;
        UConfig = saved_;
    }
    // Shows the window and returns the current form. Tests call it again after the window has
    // closed and use the new pointer instead of the old one.
    static TWebstreamForm* Shown()
    {
        EXPECT_EQ(WEBSTREAM_ShowForm(), 1);
        return WEBSTREAMUI_Form();
    }
    static std::vector<std::string> LogLines()
    {
        std::vector<std::string> lines;
        const QTextDocument* d = WEBSTREAMUI_Form()->ConnectionLog->document();
        for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) lines.push_back(b.text().toStdString());
        // An empty text document still has one empty block, which must count as no lines. A log
        // holding a single empty line therefore reads as empty too.
        if (lines.size() == 1 && lines[0].empty()) lines.clear();
        return lines;
    }

    T_UConfig saved_{};
};

// Takes the length from the string and not from a terminator, so zero bytes would be kept as well.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST_F(WebstreamWindow, TextOrHexDumpByTheShareOfUnprintableBytes)
{
    std::vector<uint8_t> forty = Bytes(std::string(40, 'a'));
    forty[3] = 0x01;
    forty[17] = 0x80;
    std::vector<std::string> lines;
    // False means the bytes were taken as text: one control byte and one 0x80 among 40 bytes are
    // not enough for a hex dump.
    EXPECT_FALSE(WEBSTREAM_DumpLines(forty.data(), 40, &lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 39u);  // the control byte is dropped, 0x80 kept
    // A second control byte tips the same 40 bytes over to the hex dump.
    forty[30] = 0x02;
    EXPECT_TRUE(WEBSTREAM_DumpLines(forty.data(), 40, &lines));
    // With 16 bytes to a line, 40 bytes make lines of 16, 16 and 8, at the hex offsets 0000, 0010
    // and 0020.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 6), "0000: ");
    EXPECT_EQ(lines[0].substr(6, 12), "61 61 61 01 ");
    EXPECT_EQ(lines[1].substr(0, 6), "0010: ");
    // The characters begin at column 55: 6 for the offset, 16 * 3 for the hex values and one more
    // space. Byte 3, the 0x01, shows as a dot.
    EXPECT_EQ(lines[0].substr(55), "aaa.aaaaaaaaaaaa");
    // A short last line has its characters in the same column.
    EXPECT_EQ(lines[2].substr(0, 6), "0020: ");
    EXPECT_EQ(lines[2].size(), 55u + 8u);
    EXPECT_EQ(lines[2].substr(55), "aaaaaaaa");
    // Eight hex values end at column 6 + 8 * 3 = 30, so 25 spaces must fill the gap up to the
    // characters.
    EXPECT_EQ(lines[2].substr(6 + 8 * 3, 55 - 6 - 8 * 3), std::string(55 - 6 - 8 * 3, ' '));
}

TEST_F(WebstreamWindow, TextLinesFromCrAndLf)
{
    // CR and LF each end a line, so the pair yields an empty line in between, while an end at the
    // very last byte opens no further line. A tab becomes a space, 0x05 vanishes, and 300
    // characters are cut to 255 with the rest dropped. The literal after \x05 is split because the
    // c would otherwise be read as another hex digit.
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"abc\r\ndef", {"abc", "", "def"}},
        {"a\tb\x05" "c\n", {"a bc"}},
        {"\n\n", {"", ""}},
        {std::string(300, 'x'), {std::string(255, 'x')}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        const std::vector<uint8_t> bytes = Bytes(c.bytes);
        EXPECT_FALSE(WEBSTREAM_DumpLines(bytes.data(), static_cast<int>(bytes.size()), &lines));
        EXPECT_EQ(lines, c.lines) << c.bytes;
    }
}

TEST_F(WebstreamWindow, LogLinesPauseAndLimit)
{
    // Without the window nothing is kept.
    WEBSTREAM_Log(0, "lost");
    TWebstreamForm* form = Shown();
    ASSERT_NE(form, nullptr);
    WEBSTREAM_Log(0, "first %s line");  // the text is never a format
    WEBSTREAM_Log(8, "timed");
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "first %s line");
    // The time takes ten characters, then come a space and the five letters of the text. A first
    // argument of 0, as above, adds no time.
    ASSERT_EQ(lines[1].size(), 11u + 5u);
    EXPECT_EQ(lines[1][2], ':');
    EXPECT_EQ(lines[1].substr(10), " timed");
    media_test::ClickButton(form->Btn_PauseConnLog);
    EXPECT_EQ(form->Btn_PauseConnLog->text(), "run");
    EXPECT_TRUE(WEBSTREAM_IsLogPaused());
    WEBSTREAM_Log(0, "while paused");
    const std::vector<uint8_t> dump = Bytes("dump\r\nstill shown");
    // The pause holds back WEBSTREAM_Log but not the dump, which must appear at once.
    WEBSTREAM_LogHexDump(dump.data(), static_cast<int>(dump.size()));
    media_test::ClickButton(form->Btn_PauseConnLog);
    EXPECT_EQ(form->Btn_PauseConnLog->text(), "pause");
    lines = LogLines();
    // The two lines from before and the three of the dump, whose CR LF leaves an empty line at
    // index 3. The line logged during the pause is dropped and does not come back.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "dump");
    EXPECT_EQ(lines[4], "still shown");
    WEBSTREAM_LogSeparator();
    EXPECT_EQ(LogLines().back(), std::string(75, '-'));
    // More lines than the log holds, so the oldest must have made way while the newest stays last.
    for (int i = 0; i < 1100; ++i) WEBSTREAM_Log(0, ("line " + std::to_string(i)).c_str());
    lines = LogLines();
    EXPECT_LE(lines.size(), 1001u);
    EXPECT_EQ(lines.back(), "line 1099");
    media_test::ClickButton(form->Btn_ClearConnLog);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(WebstreamWindow, StatusText)
{
    C_AnyAudioFileIO input;
    // Starts at 0 so that the -1 expected below proves the call wrote it. The input was not
    // opened, which is what the passive status reports.
    int type = 0;
    EXPECT_EQ(WEBSTREAM_StatusText(&input, &type), "Status: --passive--");
    EXPECT_EQ(type, -1);
    TWebstreamForm* form = Shown();
    WEBSTREAM_UpdateStatus(&input);
    EXPECT_EQ(form->Mem_Status->toPlainText(), "Status: --passive--");
}

TEST_F(WebstreamWindow, FormatItems)
{
    const struct {
        int item, type;
    } stores[] = {{0, 0}, {1, 3}, {2, 1}, {3, 1}, {4, 7}, {5, 8}};
    // Items 2 and 3 both store type 1, so the type alone cannot lead back to the item; the reverse
    // table below therefore takes the raw data type as well.
    for (const auto& s : stores) EXPECT_EQ(WEBSTREAM_FileTypeOfItem(s.item), s.type) << s.item;
    // Types without an item of their own, here 2 and 9, fall back to item 0.
    const struct {
        int type, raw, item;
    } shows[] = {{3, 2, 1}, {7, 2, 4}, {8, 2, 5}, {1, 2, 2}, {1, 4, 3}, {0, 2, 0}, {9, 2, 0}, {2, 2, 0}};
    for (const auto& s : shows) EXPECT_EQ(WEBSTREAM_ItemOfFileType(s.type, s.raw), s.item) << s.type << "/" << s.raw;
    TWebstreamForm* form = Shown();
    ASSERT_EQ(form->CB_Format->count(), 6);
    EXPECT_EQ(form->CB_Format->itemText(3), "Uncompressed 'raw' 32 bit floating point samples");
    form->CB_Format->setCurrentIndex(3);
    media_test::ClickButton(form->Btn_Start);  // Start stores the settings first
    EXPECT_EQ(UConfig.StreamFormat, 1);
    EXPECT_EQ(WEBSTREAM_ConnectRequest, 1);
    form->close();
    form = Shown();
    // Type 1 was stored and the raw data type is still 2 from SetUp, so the row {1, 2, 2} above
    // applies and item 2 is shown.
    EXPECT_EQ(form->CB_Format->currentIndex(), 2);
}

TEST_F(WebstreamWindow, UrlHistoryAndOptionBits)
{
    TWebstreamForm* form = Shown();
    EXPECT_EQ(form->windowTitle(), "Analyse / play audio stream");
    EXPECT_EQ(form->CB_URL->currentText(), "http://rx.example.org:8000/live");
    form->CB_URL->setEditText("http://other.example.org/stream.ogg");
    // Editing the URL is followed by a click because the click makes the form store its settings,
    // the URL and its history entry included.
    form->Chk_AutoReconnect->click();
    EXPECT_EQ(UConfig.StreamOptions, CFG_STREAM_RECONNECT_INPUT);
    EXPECT_STREQ(UConfig.AnalysedStream, "http://other.example.org/stream.ogg");
    EXPECT_STREQ(UConfig.URLHistory[0], "http://other.example.org/stream.ogg");
    // A URL new to the history is listed from the next filling on.
    EXPECT_EQ(form->CB_URL->count(), 0);
    // Refilling reads the history from the settings, where the click above has put the new URL.
    form->FillUrlList();
    EXPECT_EQ(form->CB_URL->count(), 1);
    form->Chk_AutoStart->click();
    form->Chk_SaveAudioLog->click();
    form->Chk_KeepPanelOpen->click();
    // Each click stores the bits of the boxes ticked so far, so the four options add up and none
    // displaces another.
    EXPECT_EQ(UConfig.StreamOptions, CFG_STREAM_RECONNECT_INPUT | CFG_STREAM_CONNECT_INPUT_AT_START |
                                         CFG_STREAM_RECORD_INPUT | CFG_STREAM_KEEP_WINDOW_OPEN);
    // The box is ticked because SetUp enabled the history. Clearing it also wipes the entries
    // already stored.
    form->Chk_RememberHistory->click();
    EXPECT_EQ(UConfig.SaveURLHistory, 0);
    for (const auto& entry : UConfig.URLHistory) EXPECT_STREQ(entry, "");
    // Filling the controls stores nothing.
    UConfig.StreamOptions = 0;
    // The boxes are still ticked from the clicks above, so loading 0 really changes them. Those
    // changes must not be taken for user input and written back.
    form->FormShow();
    EXPECT_EQ(UConfig.StreamOptions, 0);
    EXPECT_FALSE(form->Chk_AutoStart->isChecked());
}

TEST_F(WebstreamWindow, StartAndStopPostRequests)
{
    TWebstreamForm* form = Shown();
    media_test::ClickButton(form->Btn_Start);
    EXPECT_EQ(WEBSTREAM_ConnectRequest, 1);
    // Start closes the window unless the option to keep it open is set; with that option, the Stop
    // below leaves it visible.
    EXPECT_FALSE(WEBSTREAM_IsFormVisible());
    form = Shown();
    form->Chk_KeepPanelOpen->click();
    media_test::ClickButton(form->Btn_Stop);
    EXPECT_EQ(WEBSTREAM_ConnectRequest, 2);
    EXPECT_TRUE(WEBSTREAM_IsFormVisible());
    // An explicit close works even though the panel is set to stay open.
    WEBSTREAM_CloseForm();
    EXPECT_FALSE(WEBSTREAM_IsFormVisible());
}

TEST_F(WebstreamWindow, LogNameAdaptedToTheDetectedType)
{
    const struct {
        const char* name;
        int type;
        const char* adapted;
    } cases[] = {
        {"logfiles/stream_log_in.ogg", 7, "logfiles/stream_log_in.dat"},
        {"logfiles/stream_log_in.ogg", 8, "logfiles/stream_log_in.vlfrx"},
        {"logfiles/stream_log_in.dat", 3, "logfiles/stream_log_in.ogg"},
        {"logfiles/stream_log_in.ogg", 3, nullptr},
        {"logfiles/stream_log_in", 7, nullptr},
        {"logfiles/in.ogg", 1, nullptr},
    };
    // A null adapted name stands for a refusal: the function returns false and the name stays as
    // it was. That holds for a fitting extension, for a name without one and for type 1.
    for (const auto& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(WEBSTREAM_AdaptLogName(&name, c.type), c.adapted != nullptr) << c.name << " " << c.type;
        EXPECT_EQ(name, c.adapted != nullptr ? c.adapted : c.name);
    }
    // Start with the panel kept open adapts the name once the stream reports its type.
    TWebstreamForm* form = Shown();
    // Without this option Start would close the window, and the steps below need it open.
    form->Chk_KeepPanelOpen->click();
    media_test::ClickButton(form->Btn_Start);
    // Start forgets the type seen before, so the next status with a known type counts as a new
    // detection.
    EXPECT_EQ(form->LastFileTypeSeen(), -1);
    form->ShowStatus("Status: x", 7);
    EXPECT_EQ(form->Ed_StreamLog->text(), "logfiles/stream_log_in.dat");
    EXPECT_STREQ(UConfig.InputAudioLog, "logfiles/stream_log_in.dat");
    // indexOf gives -1 when the text is absent, so this asks for the pale red background that
    // marks a name the program has changed. Storing the settings removes the mark.
    EXPECT_NE(form->Ed_StreamLog->styleSheet().indexOf("255, 191, 191"), -1);
    form->StoreSettings();
    EXPECT_TRUE(form->Ed_StreamLog->styleSheet().isEmpty());
}

}  // namespace

// "..." opens the save dialog in the data-files directory with the filter of the format the
// stream is read as, suggesting the log name without its extension; "copy" takes the log.
TEST_F(WebstreamWindow, LogfileDialogAndCopyButton)
{
    test_support::TempDir dir;
    const std::string savedDataDir = APP_DataFilesDirectory();
    APP_SetDataFilesDirectory(dir.path());
    // The stored log name begins with logfiles/, so that folder has to exist for the dialog to
    // open in it.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("logfiles"))));
    TWebstreamForm* form = Shown();
    form->CB_Format->setCurrentIndex(4);  // stream info headers: stream logs
    QString folder;
    // Set up before the click, because the click does not return until the dialog has been closed;
    // the lambda runs while it is open.
    test_support::WhenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Select audio logfile");
        EXPECT_EQ(d->nameFilters().join(";"), "Non-compressed stream logs (*.dat)");
        EXPECT_EQ(d->defaultSuffix(), "dat");
        folder = d->directory().absolutePath();
        d->selectFile(QString::fromStdString(dir.file("logfiles/in_today")));
        // accept is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
    });
    media_test::ClickButton(form->Btn_SelectLogfile);
    EXPECT_EQ(folder.toStdString(), dir.file("logfiles"));
    // The name was chosen without an extension; the dialog's default suffix adds .dat.
    EXPECT_EQ(form->Ed_StreamLog->text().toStdString(), dir.file("logfiles/in_today.dat"));
    // Stored with the next store, not before.
    EXPECT_STREQ(UConfig.InputAudioLog, "logfiles/stream_log_in.ogg");
    form->Chk_AutoReconnect->click();
    EXPECT_EQ(std::string(UConfig.InputAudioLog), dir.file("logfiles/in_today.dat"));

    WEBSTREAM_Log(0, "a line for the clipboard");
    media_test::ClickButton(form->Btn_CopyConnLog);
    EXPECT_EQ(QApplication::clipboard()->text(), "a line for the clipboard");
    // Copying must not leave the log text selected in the window.
    EXPECT_FALSE(form->ConnectionLog->textCursor().hasSelection());
    QApplication::clipboard()->clear();
    APP_SetDataFilesDirectory(savedDataDir);
}

// The main timer's step: the stream's own messages wait in their ring while the log is paused
// and show once it runs again; the status goes on being refreshed meanwhile.
TEST_F(WebstreamWindow, PausedLogKeepsTheStreamsMessagesAndTheStatusRunsOn)
{
    // The ring outlives a single test, so it is emptied before and after; leftover messages would
    // upset the exact comparisons.
    APP_ClearStreamLog();
    TWebstreamForm* form = Shown();
    media_test::ClickButton(form->Btn_PauseConnLog);
    QueueStreamLogMessage(0, "connected to the stream");
    // A text the status cannot produce by itself, so that its replacement proves the step
    // refreshed the window.
    form->Mem_Status->setPlainText("stale");
    SOUND_ServeStreamLog();
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(form->Mem_Status->toPlainText(), "Status: --passive--");
    media_test::ClickButton(form->Btn_PauseConnLog);
    // The second step takes the message from the ring, where the first one had to leave it because
    // of the pause.
    SOUND_ServeStreamLog();
    EXPECT_EQ(LogLines(), std::vector<std::string>{"connected to the stream"});
    APP_ClearStreamLog();
}

}  // namespace webstream_form_test
