// The whole program with a receiver as its input, as a user sets it up: the main window runs,
// the receiver is chosen with its Quick Settings item, and the real sound thread reads it, the
// analyser makes spectra of its I/Q samples and the waterfall paints them. The receiver's test
// tone must show where it is on the air: at the tuned frequency plus the tone's offset, within
// a bin in the spectrum and within a pixel in the waterfall (whose scale adds the tuned
// frequency). The SDR-IQ is the simulated receiver on loopback TCP; the Perseus is the tests'
// driver library in a driver folder of its own. Typing a new frequency into the main window's VFO
// field retunes the running receiver, and the tone then shows at the new frequency.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/sound_thread_start.h"
#include "app/waterfall_update.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/perseus_control.h"
#include "devices/sdr14_control.h"
#include "display/display_layout.h"
#include "display/spectrum_frequencies.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"
#include "menu_test_support.h"
#include "support/alsa_config.h"
#include "support/perseus_driver_folder.h"
#include "support/sdr_iq_simulator.h"
#include "support/test_support.h"
#include "window_test_support.h"

namespace receiver_waterfall_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;

// Where the newest spectrum of the main analyser and the waterfall put the strongest signal.
struct T_TonePlace {
    double SpectrumFrequency = 0.0;  // Hz, of the strongest bin, tuned frequency added
    double BinWidth = 0.0;
    double WaterfallFrequency = 0.0;  // Hz, of the brightest column, as the scale shows it
    double PixelWidth = 0.0;          // Hz per waterfall pixel
};

class ReceiverWaterfall : public TelvoroWindow {
protected:
    // Processing stops before the preset, which rebuilds the analysers' input rings, and starts
    // again afterwards (Start), as the Stop and Start commands do.
    void Choose(const char* quickSettingsItem)
    {
        Stop1Click();
        app_test::OpenMenu(window_.get(), "MI_QSet");
        QAction* item = window_->findChild<QAction*>(quickSettingsItem);
        ASSERT_NE(item, nullptr) << quickSettingsItem;
        item->trigger();
    }

    // Waits until the waterfall holds `lines` lines made since now.
    bool WaitForLines(int lines)
    {
        const int64_t first = WaterfallStates[0].LineCounter;
        return WaitFor([&] { return WaterfallStates[0].LineCounter >= first + lines; }, 60000);
    }

    static T_TonePlace FindTone(T_MainWindow& form)
    {
        T_TonePlace place;
        const T_SPECTRUM* spectrum = CurrentSpectra[0];
        if (!IsValidSpectrum(spectrum)) return place;
        // The bins hold complex values here (the I/Q preset asks for phase): compared by power.
        int peak = 0;
        for (int k = 1; k < spectrum->iNrOfBins; ++k) {
            if (GetSpectrumBinPower(spectrum, k) > GetSpectrumBinPower(spectrum, peak)) peak = k;
        }
        const double offset = CLI_GetFreqOffset(0, 0);
        place.BinWidth = spectrum->dblBinWidth_Hz;
        place.SpectrumFrequency = offset + spectrum->dblFreqOffset_Hz + peak * spectrum->dblBinWidth_Hz;

        // The column whose pixels are brightest over the whole picture: the tone's trace.
        const QImage& image = *APP_ShownWaterfallBitmap(form);
        T_SPECDISP_LAYOUT layout{};
        SPECDISP_CalcLayout(0, image.width(), image.height(), 0, &layout);
        const int start = layout.SectionStart[0], size = layout.SectionSize[0];
        if (image.isNull() || size <= 0) return place;
        std::vector<long> brightness(static_cast<size_t>(size), 0);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb p = image.pixel(start + x, y);
                brightness[static_cast<size_t>(x)] += qRed(p) + qGreen(p) + qBlue(p);
            }
        }
        const int column = static_cast<int>(std::max_element(brightness.begin(), brightness.end()) - brightness.begin());
        T_SPECDISP_FREQ_AXIS axis{};
        SPECDISP_InitFreqAxis(0, 0, 0, size, spectrum->dblFreqOffset_Hz, spectrum->dblBinWidth_Hz, &axis);
        place.WaterfallFrequency = offset + SPECDISP_FreqAxisPixelToFreq(&axis, column, nullptr);
        place.PixelWidth = (axis.FMax - axis.FMin) / size;
        return place;
    }

    // Types the frequency into the VFO field, as the user retunes.
    void TypeVfo(const char* text)
    {
        auto* field = window_->findChild<QLineEdit*>("Ed_VFO");
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    static void ExpectToneAt(const T_TonePlace& place, double expected)
    {
        ASSERT_GT(place.BinWidth, 0.0) << "no spectrum";
        EXPECT_NEAR(place.SpectrumFrequency, expected, place.BinWidth);
        // The pixel that holds the tone starts at most one pixel width below it.
        EXPECT_NEAR(place.WaterfallFrequency, expected, place.PixelWidth + place.BinWidth);
    }

    test_support::ScopedAlsaConfig alsa_{test_support::kAlsaDefaultNull};
};

constexpr double kSdrIqRate = 66666667.0 / 340;  // bandwidth index 12

// True when the simulated receiver was sent the frequency (control item 0x0020).
bool ReceiverToldFrequency(test_support::SdrIqSimulator& sim, uint32_t hertz)
{
    for (const std::vector<uint8_t>& m : sim.Received()) {
        if (m.size() < 9 || m[2] != 0x20 || m[3] != 0x00) continue;
        const uint32_t f = m[5] | (m[6] << 8) | (m[7] << 16) | (static_cast<uint32_t>(m[8]) << 24);
        if (f == hertz) return true;
    }
    return false;
}
constexpr double kSdrIqTuned = 10000000.0;
constexpr int kSdrIqToneBin = 100;  // of 2048: +9,574 Hz

TEST_F(ReceiverWaterfall, SimulatedSdrIqOnTheNetworkShowsItsToneAtTheTunedFrequency)
{
    test_support::SdrIqSimulator sim(kSdrIqToneBin);
    StartWindow();
    std::snprintf(MConfig.SdrIqRemoteIPAddr, sizeof MConfig.SdrIqRemoteIPAddr, "%s", sim.HostText().c_str());
    UConfig.NcoFreqHz = kSdrIqTuned;
    ASSERT_NO_FATAL_FAILURE(Choose("QSMenu_SdrIqWater196"));
    // The preset leaves the receiver on USB; this one is on the network (the panel's choice).
    UConfig.SdrOptions |= CFG_SDR_IQ_OVER_NETWORK;
    Menu_StartSoundThdClick(window_->Core());
    ASSERT_TRUE(WaitFor([] { return SDR14Dev != nullptr && SDR14Dev->RadioIsRunning(); }, 30000));
    ASSERT_TRUE(WaitForLines(30));

    const T_TonePlace place = FindTone(window_->Core());
    ExpectToneAt(place, kSdrIqTuned + kSdrIqToneBin * kSdrIqRate / 2048);
    EXPECT_NEAR(place.BinWidth, kSdrIqRate / UConfig.Analyser[0].Channel[0].NrOfSamples, 1e-6);
    EXPECT_EQ(SDR14Dev->LostFrames(), 0);

    // Retuned from the VFO field: the receiver is told (control item 0x0020, the frequency in
    // little-endian bytes), and the tone moves with the tuned frequency.
    TypeVfo("12M");
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 12000000.0);
    EXPECT_TRUE(WaitFor([&sim] { return ReceiverToldFrequency(sim, 12000000); }, 10000));
    ASSERT_TRUE(WaitForLines(30));
    ExpectToneAt(FindTone(window_->Core()), 12000000.0 + kSdrIqToneBin * kSdrIqRate / 2048);
    CloseWindow();
}

constexpr double kPerseusRate = 500000.0;
constexpr double kPerseusToneCycles = 0.05;  // +25 kHz
constexpr int kPerseusBlockPairs = 64 * 1020 / 6;  // the control's block at 500 kS/s

TEST_F(ReceiverWaterfall, PerseusDriverLibraryShowsItsToneAtTheTunedFrequency)
{
    // The tests' driver library in a driver folder with the bitstream of 500 kS/s, its tone at
    // about the receiver's pace.
    test_support::PerseusDriverFolder folder(std::string(TELVORO_PERSEUS_DRIVER_DIR) + "/libperseususb.so",
                                             {"perseus500k24v21"});
    ASSERT_TRUE(folder.SetStream(kPerseusToneCycles, 1 << 21, -1,
                                 static_cast<int32_t>(1e6 * kPerseusBlockPairs / kPerseusRate)));
    StartWindow();
    std::snprintf(MConfig.PathToFPGAAndDriver, sizeof MConfig.PathToFPGAAndDriver, "%s", folder.Path().c_str());
    ASSERT_NO_FATAL_FAILURE(Choose("QSMenu_Perseus_500kHz"));
    const double tuned = UConfig.NcoFreqHz;  // the preset's 10.7 MHz
    Menu_StartSoundThdClick(window_->Core());
    ASSERT_TRUE(WaitFor([] { return PerseusDev != nullptr && PerseusDev->IsInputRunning(); }, 30000));
    ASSERT_TRUE(WaitForLines(30));

    const T_TonePlace place = FindTone(window_->Core());
    ExpectToneAt(place, tuned + kPerseusToneCycles * kPerseusRate);
    EXPECT_NEAR(PerseusDev->GetVFOFrequency(), tuned, 1.0);

    // Retuned from the VFO field: the receiver follows, and so does the tone.
    TypeVfo("7.2M");
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7200000.0);
    EXPECT_NEAR(PerseusDev->GetVFOFrequency(), 7200000.0, 1.0);
    ASSERT_TRUE(WaitForLines(30));
    ExpectToneAt(FindTone(window_->Core()), 7200000.0 + kPerseusToneCycles * kPerseusRate);
    CloseWindow();
}

}  // namespace

}  // namespace receiver_waterfall_test
