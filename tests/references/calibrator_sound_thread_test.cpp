// The sample-rate calibrator on the real sound thread: a GPS second-pulse wave with NMEA, made
// for a sound card whose clock runs 3 ppm fast, is captured through ALSA (a file PCM paced by
// the tests' own plug-in) while the calibrator window is open; the window then shows the true
// rate, its history, the pulse detector's debug lines and the pulse in the scope.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "engine/audio_settings.h"
#include "engine/engine_test_support.h"
#include "engine/sound_thread.h"
#include "platform/clock.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "references/pulse_detector.h"
#include "references/references_signals.h"
#include "references/ui/calibrator_scope.h"
#include "references/ui/calibrator_window.h"
#include "support/alsa_config.h"
#include "support/gui_application.h"
#include "support/test_support.h"

namespace calibrator_sound_thread_test {

namespace {

constexpr double kNominal = 48000.0;
constexpr double kTrueRate = kNominal * (1.0 + 3e-6);
constexpr int kSeconds = 10;

class CalibratorOnSoundThread : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        savedU_ = std::make_unique<T_UConfig>(UConfig);
        savedM_ = std::make_unique<T_MConfig>(MConfig);
        EngineTest::SetUp();
        SOUND_SetClock(nullptr);  // the paced card keeps the wall clock's time
        GPS_Init(GPS_KIND_NMEA);
        PULSEDET_ClearMessages();
        UConfig.BitsPerSample = 16;
        UConfig.Analyser[0].ConnectSpectrumTo = NODE_L1;
        UConfig.SrCalEnabled = 1;
        UConfig.SrCalConnectTo = NODE_L1;
        UConfig.Algorithm = CFG_SRCAL_ALGO_GPS_PULSE_NMEA;
        UConfig.SrCalRefFrequency = 1.0;
        UConfig.RefPeriodicity = 9600.0;  // the NMEA bit rate
        UConfig.RefPulseWidth = 0.0;
        UConfig.SrCalBandwidth = 10.0;
        UConfig.UpdateCycle = 1.0;
        UConfig.MaxOffset_ppm = 100.0;
        UConfig.SrCalMinRefAmpl = -80;
        UConfig.SrCalAverages = 60;
        UConfig.ScopeOpt = 2;
        UConfig.NMEA_late = 1;
        UConfig.MeasureOnly = 1;
        UConfig.TestPulseOutput = 0;
        UConfig.SubtractPulseFromInput = 0;
        UConfig.ResampleInputMode = 0;
        MConfig.AudioOutputDeviceOrDriver[0] = '\0';
    }
    void TearDown() override
    {
        form_.reset();
        EngineTest::TearDown();
        FREQCAL_Free(&SRCalibrator);
        SRCalibrator.ReinitRequest.store(0);
        GPS_Init(GPS_KIND_NMEA);
        PULSEDET_ClearMessages();
        MConfig = *savedM_;
        UConfig = *savedU_;
    }

    // The wave as the card's raw frames: 16-bit stereo, the pulses on the left.
    std::string WriteWave(double gpsTimeOfFirstSample)
    {
        references_test::GpsAudioSource source(kTrueRate, gpsTimeOfFirstSample, true, false);
        std::string frames(static_cast<size_t>(kSeconds * kNominal) * 4, '\0');
        for (size_t n = 0; n < frames.size() / 4; ++n) {
            const double v = std::clamp(source(static_cast<int64_t>(n)) * 32767.0, -32768.0, 32767.0);
            const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
            frames[4 * n] = static_cast<char>(s & 0xFF);
            frames[4 * n + 1] = static_cast<char>(s >> 8);
        }
        const std::string path = dir_.file("gps.raw");
        test_support::WriteFile(path, frames);
        return path;
    }

    // As the main window starts audio on a sound card: the device opened by the main timer's
    // service, then the thread.
    void StartCapture(const std::string& device)
    {
        std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", device.c_str());
        SOUND_InputKind.store(SOUND_IO_ADC);
        SOUND_InputEnabled.store(1);
        SOUND_OutputEnabled.store(0);
        SOUND_CircuitRequest.store(1);
        SOUND_UpdateAudioSettingsRequest.store(1);
        SOUND_RequestInitAudioDevices();
        SOUND_Housekeeping();
        ASSERT_TRUE(SoundDev->IsInputOpen()) << SoundDev->InputErrorText;
        SOUND_Thread = new TSoundThread(true);
        SOUND_Thread->Resume();
    }

    template <typename W>
    W* Find(const char* name)
    {
        W* w = form_->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    std::unique_ptr<T_UConfig> savedU_;
    std::unique_ptr<T_MConfig> savedM_;
    std::unique_ptr<TSRCalibForm> form_;
    test_support::TempDir dir_;
};

TEST_F(CalibratorOnSoundThread, GpsPulsesCapturedFromTheCardShowInTheWindow)
{
    // The card's first sample lies a little after the next whole second but one: the pulse
    // detector takes the second from the chunks' time stamps, which must agree within half a
    // second with the GPS time of the wave.
    const double start = std::ceil(PLAT_GetRealtimeSeconds()) + 2.0;
    const std::string raw = WriteWave(start);
    test_support::ScopedAlsaConfig alsa(test_support::AlsaTestPluginPcm("telvoro_paced", "rate 48000") +
                                        test_support::AlsaFilePcm("telvoro_gps", raw, "", "\"telvoro_paced\""));
    form_ = std::make_unique<TSRCalibForm>();
    form_->show();
    Find<QTabWidget>("PageControl1")->setCurrentIndex(2);  // the scope
    // Waiting for the wall clock, not for another thread: the wave's time must be the card's.
    while (PLAT_GetRealtimeSeconds() < start - 0.05) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NO_FATAL_FAILURE(StartCapture("telvoro_gps"));
    // The window's timer runs while the sound thread measures.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto wanted = static_cast<uint64_t>((kSeconds - 1) * kNominal);
    while (std::chrono::steady_clock::now() < deadline && Written(0) < wanted) QTest::qWait(50);
    ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
    ASSERT_GE(Written(0), wanted);
    form_->Timer1Timer();

    EXPECT_NEAR(Find<QLineEdit>("Ed_CurrLockedSR")->text().toDouble(), kTrueRate, 0.01);
    EXPECT_FALSE(Find<QPlainTextEdit>("Mem_SR_History")->toPlainText().isEmpty());
    EXPECT_FALSE(Find<QPlainTextEdit>("Mem_Debug")->toPlainText().isEmpty());
    // The pulse's window around the sync point, drawn as a trace.
    const T_CalScope& s = form_->Scope();
    EXPECT_NEAR(s.xmin, -258.0 / kNominal, 1e-6);
    const QImage shot = Find<QWidget>("Img_Scope")->grab().toImage();
    int trace = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) trace += (shot.pixel(x, y) & 0xFFFFFF) == CALSCOPE_TRACE ? 1 : 0;
    }
    EXPECT_GT(trace, 50);
}

}  // namespace

}  // namespace calibrator_sound_thread_test
