// A two-channel file analysed through the chain ("with DSP, no playback") while the second
// spectrogram is open on the running main window: the analysis runs, and the second analyser, on
// the right channel by default, shows the file's right channel although the Audio I/O page
// says one input channel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "analysis/input/analysis_input.h"
#include "app/window_registry.h"
#include "config/user_config.h"
#include "display/palettes.h"
#include "display/ui/second_spectrogram_window.h"
#include "engine/sound_thread.h"
#include "media/media_test_support.h"
#include "media/ui/audio_file_prop_dialog.h"
#include "menu_test_support.h"
#include "support/alsa_config.h"
#include "util/ui/yes_no_dialog.h"
#include "window_test_support.h"

namespace second_spectrogram_file_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;

// Left channel silent, right channel a 1 kHz tone, 8,000 samples per second.
std::vector<float> RightChannelTone(int frames)
{
    std::vector<float> v(static_cast<size_t>(frames) * 2, 0.0f);
    for (int i = 0; i < frames; ++i) v[2 * static_cast<size_t>(i) + 1] = 0.8f * std::sin(2.0 * M_PI * 1000.0 * i / 8000.0);
    return v;
}

// The pixels in the upper fifth of the second display's palette: a strong tone, never silence.
int BrightPixelsIn(const QImage& image)
{
    std::set<QRgb> bright;
    const T_LogPalette* palette = SPECDISP_GetPalette(1, 0);
    for (int i = 205; i < GRAF_PALETTE_ENTRIES; ++i) {
        const T_PaletteEntry& e = palette->palPalEntry[i];
        bright.insert(qRgb(e.peRed, e.peGreen, e.peBlue));
    }
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += bright.count(image.pixel(x, y) | 0xFF000000u) > 0 ? 1 : 0;
    }
    return count;
}

class SecondSpectrogramFile : public TelvoroWindow {
protected:
    void TearDown() override
    {
        CloseAnalysisInput();
        if (window_ != nullptr) CloseWindow();
        TelvoroWindow::TearDown();
    }
    test_support::ScopedAlsaConfig alsa_{test_support::kAlsaDefaultNull};
};

TEST_F(SecondSpectrogramFile, ARightChannelToneShowsWithOneInputChannelConfigured)
{
    const std::string wave = File("stereo tone.wav");
    media_test::WriteFile(wave, AUDIO_FILE_TYPE_WAVE, 16, 2, 8000.0, RightChannelTone(8000 * 60));
    StartWindow();
    UConfig.ADC_Channels = 1;
    UConfig.Display[1].SpectrumActive = 1;
    app_test::OpenMenu(window_.get(), "MI_Components");
    window_->findChild<QAction*>("Menu_SecondSpectrogram")->trigger();
    ASSERT_TRUE(WaitFor([] { return APP_ChildFormVisible(CHILD_SECOND_SPECTROGRAM); }, 10000));
    TSecondSpectrogram* second = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* s = qobject_cast<TSecondSpectrogram*>(w)) second = s;
    }
    ASSERT_NE(second, nullptr);

    app_test::WhenModal<QFileDialog>(window_.get(), [&](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(wave));
        app_test::WhenModal<TAudioFilePropFrm>(window_.get(), [this](TAudioFilePropFrm* next) {
            // Two channels may be I and Q: not these.
            app_test::WhenModal<TYesNoForm>(window_.get(), [](TYesNoForm* question) {
                QMetaObject::invokeMethod(question->BtnNo, "click", Qt::QueuedConnection);
            });
            QMetaObject::invokeMethod(next, "accept", Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    app_test::OpenMenu(window_.get(), "MI_File");
    window_->findChild<QAction*>("AnalyseWaveWithDSP_NoPlayback")->trigger();
    ASSERT_TRUE(WaitFor([] { return AnalysisInputFile.IsInputOpen() != 0; }, 10000));
    ASSERT_TRUE(WaitFor([] { return SOUND_IsThreadRunning(); }, 20000)) << "the chain does not run";
    const int64_t before = second->State.LinesDrawn;
    ASSERT_TRUE(WaitFor([&] { return second->State.LinesDrawn > before + 20; }, 30000));
    EXPECT_GT(BrightPixelsIn(second->Image1->grab().toImage()), 0) << "the second spectrogram shows no tone";
}

}  // namespace

}  // namespace second_spectrogram_file_test
