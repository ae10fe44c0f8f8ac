// The main window under the offscreen platform, for the tests that run it whole: a temporary
// data, runtime and configuration folder, and the window started through its timer into the
// main loop and closed again.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRect>

#include <filesystem>
#include <memory>
#include <string>

#include "app/splash_screen.h"
#include "app/start_stop_menu.h"
#include "app/ui/splash_window.h"
#include "app/ui/telvoro_form.h"
#include "config/user_config.h"
#include "display/spectrum_history.h"
#include "dsp/spectrum_record.h"
#include "main_loop_harness.h"
#include "support/gui_application.h"

namespace app_test {

// Appends to the spectrum buffer one real line of the first display's range at `unixTime`:
// 5-Hz bins whose values step through 1..7, so that every line paints the same pattern.
inline void AppendPatternLine(double unixTime)
{
    const double binWidth = 5.0;
    const int bins = static_cast<int>(UConfig.Display[0].Section[0].FreqMax / binWidth) + 2;
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 0, bins);
    spectrum->iChannel = 0;
    spectrum->dblBinWidth_Hz = binWidth;
    spectrum->dblFreqOffset_Hz = 0.0;
    spectrum->dblUnixTime = unixTime;
    float* values = SpectrumFloats(spectrum);
    for (int i = 0; i < bins; ++i) values[i] = 1.0f + static_cast<float>(i % 7);
    SpectrumBuffer.AppendSpectrum(spectrum);
    DeleteSpectrum(&spectrum);
}

// Processes events until the condition holds; false after the time-out.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class TelvoroWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // The main analyser runs, as in a new process: a test before may have left it paused,
        // and a window started now would then never draw a line.
        AnalyserPaused = 0;
        // The window loads its own settings; what a test's clicks change in them must not reach
        // the tests that run after it in the same process.
        savedSettings_ = std::make_unique<T_UConfig>(UConfig);
        SplashScreen_ResetForTest();
        std::filesystem::create_directories(config_.path() + "/telvoro");
        test_support::WriteFile(config_.path() + "/telvoro/data_file_paths.txt", "data_files=" + data_.path() + "\n");
        APP_SetProcessArguments({"telvoro"});
        SPLASH_InstallWindow();
        SplashScreen_Open();
    }
    void TearDown() override
    {
        window_.reset();
        SplashScreen_SetWindowHooks({});
        SplashScreen_ResetForTest();
        if (savedSettings_) UConfig = *savedSettings_;
    }

    // Starts the window and waits until its main loop runs.
    void StartWindow()
    {
        window_ = std::make_unique<TTelvoro>();
        window_->show();
        ASSERT_TRUE(WaitFor([this] { return window_->Core().InitCountdown == 0 && TimerCallCount > 30; }));
    }
    void CloseWindow()
    {
        window_->close();
        ASSERT_TRUE(WaitFor([this] { return window_->Core().FormClosed != 0; }));
    }
    std::string File(const char* name) const { return data_.file(name); }
    // Starts the window again, as a new run of the program would.
    void RestartWindow()
    {
        window_.reset();
        SplashScreen_ResetForTest();
        APP_SetProcessArguments({"telvoro"});
        SplashScreen_Open();
        StartWindow();
    }
    QRect Placed() const { return QRect(window_->pos(), window_->size()); }

    test_support::TempDir data_;
    test_support::TempDir runtime_;
    test_support::TempDir config_;
    app_test::ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path()};
    app_test::ScopedEnvironment configVariable_{"XDG_CONFIG_HOME", config_.path()};
    std::unique_ptr<TTelvoro> window_;
    std::unique_ptr<T_UConfig> savedSettings_;
};

}  // namespace app_test
