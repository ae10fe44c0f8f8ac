// The File menu's three analysis items in the running main window under the offscreen platform:
// each opens the open dialog, the file a user picks there is analysed in the item's mode, and a
// cancelled dialog leaves the running input and the sound thread as they were.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

#include <string>

#include "app/analysis_input.h"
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

}  // namespace

}  // namespace file_menu_analysis_window_test
