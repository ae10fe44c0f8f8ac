// The File menu's three analysis items in the running main window under the offscreen platform:
// each opens the open dialog, the file a user picks there is analysed in the item's mode, and a
// cancelled dialog leaves the running input and the sound thread as they were. An analysis
// through the processing chain runs on the sound thread; after a direct one the sound thread
// runs again (the generator's tones reach the spectrum). "Show webstream control panel" shows
// the stream window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

#include <cmath>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/input/analysis_input.h"
#include "display/display_layout.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"
#include "media/audio_file_io.h"
#include "media/webstream.h"
#include "platform/local_messages.h"
#include "util/inter_program_messages.h"
#include "config/export_gps_settings.h"
#include "config/user_config.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "media/media_test_support.h"
#include "media/ui/audio_file_prop_dialog.h"
#include "menu_test_support.h"
#include "support/alsa_config.h"
#include "window_test_support.h"

namespace file_menu_analysis_window_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;


class FileMenuAnalysis : public TelvoroWindow {
protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        wave_ = File("fixture tone.wav");
        media_test::WriteFile(wave_, AUDIO_FILE_TYPE_WAVE, 16, 1, 8000.0, media_test::TestSignal(16000, 1));
    }
    void TearDown() override
    {
        CloseAnalysisInput();
        TelvoroWindow::TearDown();
    }
    QAction* Item(const char* name) { return window_->findChild<QAction*>(name); }
    // Triggers the File menu's item while the test answers its open dialog: the fixture file is
    // typed in and accepted, or (accept false) the dialog is cancelled. The dialog's title is
    // kept.
    void TriggerAndAnswer(const char* item, bool accept)
    {
        dialogTitle_.clear();
        app_test::WhenModal<QFileDialog>(window_.get(), [this, accept](QFileDialog* dialog) {
            dialogTitle_ = dialog->windowTitle().toStdString();
            multiple_ = dialog->fileMode() == QFileDialog::ExistingFiles;
            if (!accept) {
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                return;
            }
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(wave_));
            // The file's parameters are asked for next (its header has no time stamp): OK.
            app_test::WhenModal<TAudioFilePropFrm>(window_.get(), [this](TAudioFilePropFrm* next) {
                fileParameters_ = next->windowTitle().toStdString();
                QMetaObject::invokeMethod(next, "accept", Qt::QueuedConnection);
            });
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        app_test::OpenMenu(window_.get(), "MI_File");
        ASSERT_NE(Item(item), nullptr) << item;
        ASSERT_TRUE(Item(item)->isEnabled()) << item;
        Item(item)->trigger();
    }

    test_support::ScopedAlsaConfig alsa_{test_support::kAlsaDefaultNull};
    std::string wave_;
    std::string dialogTitle_;
    std::string fileParameters_;
    bool multiple_ = false;
};

struct AnalyseItem {
    const char* Name;
    const char* Title;
    int Mode;
};

TEST_F(FileMenuAnalysis, EachItemAnalysesTheFileChosenInItsDialog)
{
    StartWindow();
    for (const AnalyseItem& item : {AnalyseItem{"AnalyseInputFile", "Analyse Input from audio file(s)", ANALYSIS_MODE_DIRECT},
                                    AnalyseItem{"AnalyseWaveWithDSP_NoPlayback", "Analyse Input from audio file(s)",
                                                ANALYSIS_MODE_CHAIN},
                                    AnalyseItem{"AnalyseAndPlayWAV", "Analyse and Play audio file(s)", ANALYSIS_MODE_PLAY}}) {
        SCOPED_TRACE(item.Name);
        CloseAnalysisInput();
        fileParameters_.clear();
        TriggerAndAnswer(item.Name, true);
        EXPECT_EQ(dialogTitle_, item.Title);
        EXPECT_EQ(fileParameters_, "File analysis - " + wave_);
        EXPECT_TRUE(multiple_);
        ASSERT_EQ(AudioPlayList.Count, 1);
        EXPECT_EQ(std::string(AudioPlayList.Entries[0].Name), wave_);
        EXPECT_EQ(AudioFileParams.Mode, item.Mode);
        EXPECT_NE(AnalysisInputFile.IsInputOpen(), 0);
        EXPECT_EQ(AnalyserPaused, 0);
    }
    CloseWindow();
}

TEST_F(FileMenuAnalysis, ACancelledDialogChangesNothing)
{
    StartWindow();
    ASSERT_TRUE(WaitFor([] { return SOUND_IsThreadRunning(); }, 10000));
    PLAYLIST_Clear(&AudioPlayList);
    PLAYLIST_Add(&AudioPlayList, wave_.c_str(), 0, PLAYLIST_ADD_APPEND);
    const int mode = AudioFileParams.Mode;
    for (const char* item : {"AnalyseInputFile", "AnalyseWaveWithDSP_NoPlayback", "AnalyseAndPlayWAV"}) {
        SCOPED_TRACE(item);
        TriggerAndAnswer(item, false);
        EXPECT_FALSE(dialogTitle_.empty());  // the dialog was shown
        EXPECT_TRUE(SOUND_IsThreadRunning());
        EXPECT_EQ(AudioFileParams.Mode, mode);
        EXPECT_EQ(AudioFileParams.Paused, 0);
        ASSERT_EQ(AudioPlayList.Count, 1);
        EXPECT_EQ(std::string(AudioPlayList.Entries[0].Name), wave_);
    }
    CloseWindow();
}

// Through the processing chain the sound thread reads the file: it runs again after the item
// stopped it, and reads the file to its end.
TEST_F(FileMenuAnalysis, WithDspTheSoundThreadRunsAgainAndReadsTheFileToItsEnd)
{
    StartWindow();
    ASSERT_TRUE(WaitFor([] { return SOUND_IsThreadRunning(); }, 10000));
    TriggerAndAnswer("AnalyseWaveWithDSP_NoPlayback", true);
    ASSERT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_CHAIN);
    EXPECT_TRUE(WaitFor([] { return SOUND_IsThreadRunning(); }, 10000));
    EXPECT_TRUE(WaitFor([] { return std::string(SpecDispStatusText[4]) == "File analysis done"; }, 60000))
        << SpecDispStatusText[4];
    CloseWindow();
}

// The strongest bin of the newest spectrum lies within two bins of one of the generator's tones
// (900, 1000 and 1100 Hz).
bool ShowsGeneratorTone()
{
    const T_SPECTRUM* s = CurrentSpectra[0];
    if (!IsValidSpectrum(s) || s->dblBinWidth_Hz <= 0.0) return false;
    int peak = 0;
    for (int k = 1; k < s->iNrOfBins; ++k) {
        if (GetSpectrumBinPower(s, k) > GetSpectrumBinPower(s, peak)) peak = k;
    }
    const double f = s->dblFreqOffset_Hz + peak * s->dblBinWidth_Hz;
    for (double tone : {900.0, 1000.0, 1100.0}) {
        if (std::fabs(f - tone) <= 2.0 * s->dblBinWidth_Hz) return true;
    }
    return false;
}

// A direct analysis reads the file without the sound thread, which the item stops; once the file
// is done the thread runs again and the generator (with the input switched off) feeds the chain.
TEST_F(FileMenuAnalysis, AfterADirectAnalysisTheGeneratorFeedsTheSpectrumAgain)
{
    const int32_t input = UConfig.StartSoundInput, generator = UConfig.StartSignalGenerator;
    StartWindow();
    UConfig.StartSoundInput = 0;
    UConfig.StartSignalGenerator = 1;
    ASSERT_TRUE(WaitFor([] { return SOUND_IsThreadRunning(); }, 10000));
    TriggerAndAnswer("AnalyseInputFile", true);
    ASSERT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_DIRECT);
    EXPECT_FALSE(SOUND_IsThreadRunning());
    ASSERT_TRUE(WaitFor([] { return AudioFileParams.Mode == ANALYSIS_MODE_NONE; }, 60000));
    EXPECT_TRUE(WaitFor([] { return SOUND_IsThreadRunning(); }, 10000));
    EXPECT_TRUE(WaitFor([] { return ShowsGeneratorTone(); }, 30000));
    CloseWindow();
    UConfig.StartSoundInput = input;
    UConfig.StartSignalGenerator = generator;
}

// A recording made with its receiver's track (the ".aux" file beside it) gives the positions to
// the samples read from it: with track points switched on, the direct analysis sends each new one
// to the direction-finding program as the live position would be.
TEST_F(FileMenuAnalysis, ADirectAnalysisSendsTheRecordedTrack)
{
    wave_ = File("with track.wav");
    {
        auto out = std::make_unique<C_AnyAudioFileIO>();
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.PrecSamplingRate = 8000.0;
        ci.ChannelsPerSample = 1;
        ci.ValidityFlags |= CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
        ci.UnixTime = 1.7e9;
        ASSERT_NE(out->OutOpen(wave_.c_str(), AUDIO_FILE_TYPE_WAVE, 0, AUDIO_OUT_INF1 | AUDIO_OUT_AUX_FILE, 16, 1,
                               &ci, 0.5, ' '),
                  0);
        const std::vector<float> samples = media_test::TestSignal(4000, 1);
        for (int second = 0; second < 4; ++second) {
            ci.NrOfSamplePoints = 4000;
            ci.GpsSequence = second + 1;
            ci.GpsLatitude = 52.5 + 0.25 * second;
            ci.GpsLongitude = 13.25;
            ci.GpsHeightASL = 35.0;
            ci.GpsSpeedKmh = 4.5;
            ASSERT_EQ(out->WriteSamples(samples.data(), &ci, nullptr), 4000);
            ci.UnixTime += 0.5L;
        }
        out->CloseFile();
    }
    CLocalMessageEndpoint bearvane;
    ASSERT_TRUE(bearvane.Open(runtime_.path(), "Bearvane"));
    std::vector<std::string> seen;
    std::atomic<bool> stop{false};
    std::thread peer([&bearvane, &seen, &stop] {
        while (!stop.load()) {
            T_LocalMessage message{};
            if (!bearvane.WaitReadable(50) || bearvane.Receive(&message) != 1) continue;
            seen.emplace_back(message.Data);
            const char answer[4] = {1, 0, 0, 0};
            bearvane.SendTo(message.SenderName, IPC_ANSWER_CODE, answer, 4);
        }
    });
    const int32_t options = UConfig.Gps.Options;
    StartWindow();
    UConfig.Gps.Options |= CFG_GPS_SEND_TRACK_POINTS;
    TriggerAndAnswer("AnalyseInputFile", true);
    EXPECT_TRUE(WaitFor([] { return AudioFileParams.Mode == ANALYSIS_MODE_NONE; }, 60000));
    stop.store(true);
    peer.join();
    UConfig.Gps.Options = options;
    // The last row only ends the range of the one before.
    const std::vector<std::string> track = {"track addpoint lat=52.500000 lon=13.250000 masl=35.0 kmh=4.5",
                                            "track addpoint lat=52.750000 lon=13.250000 masl=35.0 kmh=4.5",
                                            "track addpoint lat=53.000000 lon=13.250000 masl=35.0 kmh=4.5"};
    EXPECT_EQ(seen, track);
    CloseWindow();
}

TEST_F(FileMenuAnalysis, ShowWebstreamControlPanelShowsTheStreamWindow)
{
    StartWindow();
    ASSERT_FALSE(WEBSTREAM_IsFormVisible());
    app_test::OpenMenu(window_.get(), "MI_File");
    ASSERT_NE(Item("ShowInputStreamPanel"), nullptr);
    EXPECT_EQ(Item("ShowInputStreamPanel")->text(), "Show webstream control panel");
    Item("ShowInputStreamPanel")->trigger();
    EXPECT_TRUE(WaitFor([] { return WEBSTREAM_IsFormVisible(); }, 5000));
    WEBSTREAM_CloseWindow();
    CloseWindow();
}

}  // namespace

}  // namespace file_menu_analysis_window_test
