// Files that cannot be analysed, given to the main window (offscreen) on its real command line
// or forwarded to it over the message socket as a second instance would: the status line and
// the error history say why (also for a rate too low to analyse), a FIFO or device never blocks
// the main thread, a file that ends before its header says plays what it holds and says how
// much, and the settings file keeps everything but the file's name.
#include <gtest/gtest.h>

#include <QPushButton>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/input/analysis_input.h"
#include "app/command_line.h"
#include "app_test_support.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "media/audio_file_types.h"
#include "media/media_test_support.h"
#include "platform/instance_info.h"
#include "support/alsa_config.h"
#include "support/fifo_watchdog.h"
#include "support/test_support.h"
#include "window_test_support.h"

namespace bad_analysis_input_test {

namespace {

using app_test::DrainErrorHistory;
using app_test::HistoryHas;
using app_test::WaitFor;

// The lines of after that differ from before, where neither names the file.
std::vector<std::string> ChangesBesidesTheName(const std::string& before, const std::string& after,
                                               const std::string& name)
{
    std::vector<std::string> changes;
    const std::vector<std::string> a = test_support::SplitLines(before);
    const std::vector<std::string> b = test_support::SplitLines(after);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string& x = i < a.size() ? a[i] : std::string();
        const std::string& y = i < b.size() ? b[i] : std::string();
        if (x != y && y.find(name) == std::string::npos) changes.push_back(x + " -> " + y);
    }
    return changes;
}

std::string Seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

class BadAnalysisInput : public app_test::TelvoroWindow {
  protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        DrainErrorHistory();
    }

    // Starts the window with the command line, as the program's entry does.
    void StartWith(const std::vector<std::string>& arguments)
    {
        window_.reset();
        SplashScreen_ResetForTest();
        APP_SetProcessArguments(arguments);
        SplashScreen_Open();
        StartWindow();
    }
    // Waits until the status line shows the text (it is forced into view, so it stays there).
    bool StatusLineShows(const std::string& text)
    {
        const QPushButton* status = window_->findChild<QPushButton*>("ProgressButton");
        return status != nullptr &&
               WaitFor([&] { return status->text().toStdString() == text; }, 30000);
    }
    std::string StatusLine() const
    {
        return window_->findChild<QPushButton*>("ProgressButton")->text().toStdString();
    }

    // "default" opens a sound card of the tests' own that keeps real time: no sound-card
    // message takes the status line or the error history.
    test_support::ScopedAlsaConfig alsa_{test_support::AlsaTestPluginPcm("!default")};
    test_support::TempDir inputs_;
};

// Each bad file on the command line: the reason on the status line (in view at once) and in the
// error history, nothing blocks, and the settings file written at the exit differs only where
// it names the file: from that of a run without a file when the file cannot be opened, from
// that of a run that played a complete file when it ends early.
TEST_F(BadAnalysisInput, TheCommandLineFileSaysWhyOnTheStatusLineAndInTheErrorHistory)
{
    // With automatic scroll speed the waterfall's line interval follows the rate of whatever
    // ran last, so whether a run had a rate before it closed would decide the comparison. A
    // fixed interval keeps the settings a file cannot change apart from those it may.
    test_support::WriteFile(File("SETTINGS.INI"), "[DISPLAY]\r\nAutoScrollSpeed=0\r\n");
    StartWindow();
    CloseWindow();
    const std::string settings = test_support::ReadFile(File("SETTINGS.INI"));
    ASSERT_FALSE(settings.empty());
    ASSERT_NE(settings.find("AutoScrollSpeed=0"), std::string::npos);
    // The files that end early are at the rate the settings hold: playing them changes no rate.
    const int rate = UConfig.SampleRate;
    ASSERT_GT(rate, 0);
    test_support::WriteFile(inputs_.file("complete.wav"), media_test::WaveEndingEarly(rate, 400, 400));
    StartWith({"telvoro", inputs_.file("complete.wav")});
    ASSERT_TRUE(WaitFor([] { return std::string(SpecDispStatusText[4]) == "File analysis done"; }));
    EXPECT_STREQ(SpecDispStatusText[ANALYSIS_INPUT_STATUS_SLOT], "");  // nothing to say about it
    CloseWindow();
    const std::string settingsAfterPlaying = test_support::ReadFile(File("SETTINGS.INI"));
    DrainErrorHistory();

    test_support::WriteFile(inputs_.file("empty.wav"), "");
    test_support::WriteFile(inputs_.file("text.wav"), "These are words, not samples.\n");
    std::filesystem::create_directory(inputs_.file("folder.wav"));
    std::filesystem::create_symlink("/dev/zero", inputs_.file("device.wav"));
    test_support::FifoWatchdog fifo(inputs_.file("pipe.wav"));
    ASSERT_TRUE(fifo.Made());
    // Cut at 1,000 bytes: 478 frames of the 2 s its header gives.
    const std::string cut = media_test::WaveEndingEarly(rate, 2U * rate, 478);
    ASSERT_EQ(cut.size(), 1000U);
    test_support::WriteFile(inputs_.file("cut.wav"), cut);
    // A header that claims 2 samples per second (read as the standard rate within 1 Hz of it):
    // 600 samples would be played over four minutes.
    media_test::WriteFile(inputs_.file("slow.wav"), AUDIO_FILE_TYPE_WAVE, 16, 1, 2.0, std::vector<float>(600, 0.25f));
    // A data size of 12 hours around 1 s of samples.
    test_support::WriteFile(inputs_.file("twelve_hours.wav"),
                            media_test::WaveEndingEarly(rate, 43200U * rate, rate));

    struct Case {
        const char* name;
        std::string reason;
        bool opens;
    };
    const Case cases[] = {
        {"missing.wav", "- _open failed: No such file or directory", false},
        {"empty.wav", "- no RIFF id", false},
        {"text.wav", "- no RIFF id", false},
        {"folder.wav", "- is a directory", false},
        {"device.wav", "- is a device", false},
        {"pipe.wav", "- is a FIFO (named pipe)", false},
        {"slow.wav", "- sample rate 2.52058 S/s: the analyser needs 32 S/s", false},
        {"cut.wav", "ends early: " + Seconds(478.0 / rate) + " s of the 2.000 s in its header", true},
        {"twelve_hours.wav", "ends early: 1.000 s of the 43200.000 s in its header", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = inputs_.file(c.name);
        const std::string& expectedSettings = c.opens ? settingsAfterPlaying : settings;
        test_support::WriteFile(File("SETTINGS.INI"), expectedSettings);
        StartWith({"telvoro", path});
        const std::string line = (c.opens ? std::string(c.name) : "Could not open " + std::string(c.name)) +
                                 " " + c.reason;
        EXPECT_TRUE(StatusLineShows(line)) << StatusLine();
        const std::string entry = c.opens ? path + " " + c.reason : "Could not open " + path + " " + c.reason;
        EXPECT_TRUE(HistoryHas(DrainErrorHistory(), entry)) << entry;
        if (c.opens) {
            // It plays what it holds, to its end.
            EXPECT_TRUE(WaitFor([] { return std::string(SpecDispStatusText[4]) == "File analysis done"; }));
        } else {
            EXPECT_STREQ(SpecDispStatusText[4], "File-Open-error");
        }
        CloseWindow();
        EXPECT_EQ(ChangesBesidesTheName(expectedSettings, test_support::ReadFile(File("SETTINGS.INI")), c.name),
                  std::vector<std::string>{});
    }
    EXPECT_FALSE(fifo.ReaderSeen()) << "the FIFO was opened for reading";
}

// A second instance forwards its files over the message socket: a FIFO, a directory or a
// device is refused there as well, with its reason, and the main loop goes on.
TEST_F(BadAnalysisInput, AForwardedFifoDirectoryOrDeviceIsRefusedWithoutBlocking)
{
    std::filesystem::create_directory(inputs_.file("folder.wav"));
    std::filesystem::create_symlink("/dev/zero", inputs_.file("device.wav"));
    test_support::FifoWatchdog fifo(inputs_.file("pipe.wav"));
    ASSERT_TRUE(fifo.Made());
    StartWindow();
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"pipe.wav", "is a FIFO (named pipe)"},
        {"folder.wav", "is a directory"},
        {"device.wav", "is a device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = inputs_.file(c.name);
        ASSERT_EQ(CMDLINE_ForwardToFirstInstance(CMDLINE_JoinArgsForForwarding({"telvoro", path}, 1)), 1U);
        EXPECT_TRUE(StatusLineShows(std::string("Could not open ") + c.name + " - " + c.reason)) << StatusLine();
        EXPECT_TRUE(HistoryHas(DrainErrorHistory(), "Could not open " + path + " - " + c.reason));
        SPECDISP_SetStatusMessage(ANALYSIS_INPUT_STATUS_SLOT, nullptr);  // as a click on it does
    }
    const int cycles = TimerCallCount;
    EXPECT_TRUE(WaitFor([&] { return TimerCallCount > cycles + 20; }, 10000));
    EXPECT_FALSE(fifo.ReaderSeen()) << "the FIFO was opened for reading";
    CloseWindow();
}

}  // namespace

}  // namespace bad_analysis_input_test
