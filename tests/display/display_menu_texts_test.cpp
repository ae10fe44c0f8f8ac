// The display's popup-menu texts: filter marks, the FFT settings item and frequency-list entries.
#include "display/display_menu_texts.h"

#include <gtest/gtest.h>

#include "config/user_config.h"
#include "engine/fft_filter_settings_scope.h"
#include "support/station_list.h"

namespace display_menu_texts_test {

namespace {

// Compares complete menu texts with the settings they are made from: the marks of an FFT filter,
// the FFT resolution and the entries of the frequency list. The configuration and the station list
// are global, so each test puts its own back or clears it at the end. Unknown numbers have to give
// a placeholder or a shorter text.
TEST(DisplayMenuTextsTest, FilterMarksRelativeToTheZeroFrequency)
{
    const T_UConfig saved = UConfig;
    {
        fftf_test::SettingsScope settings;
        fftf_test::SetInputRate(48000.0);
        T_FftFilterConfig& f = settings[1];
        f.FftFilterType = CFG_FFTF_TYPE_BANDPASS;
        f.FftFilterOptions = CFG_FFTF_SHOW_PASSBAND;
        // Edges of 1500 and 2500 Hz with the zero at 1000 Hz: the audio limits are 1500 - 1000 =
        // 500 and 2500 - 1000 = 1500 Hz, while the centre of 2000 Hz is not shifted.
        FFTFILT_SetPassbandEdges(&f, &FftFilterResponses[1], 1500.0, 2500.0, 1000.0);
        UConfig.Display[0].FreqOffset = 0.0;
        // The argument holds the filter's index times 256 plus the number of the mark.
        EXPECT_STREQ(SPECDISP_GetFilterMenuText(1 * 256 + 2), "f_audio_hi = 1.50000 kHz");
        EXPECT_STREQ(SPECDISP_GetFilterMenuText(1 * 256 + 1), "f_audio_lo = 500.000 Hz");
        EXPECT_STREQ(SPECDISP_GetFilterMenuText(1 * 256 + 0), "f_zero = 1000.00 Hz");
        EXPECT_STREQ(SPECDISP_GetFilterMenuText(1 * 256 + 3), "filter: fc = 2.00000 kHz");
        EXPECT_STREQ(SPECDISP_GetFilterMenuText(1 * 256 + 9), " = 0.00000 Hz");
        f.FftFilterOptions = 0;  // no passband shown
        EXPECT_STREQ(SPECDISP_GetFilterMenuText(1 * 256 + 2), "filter:?");
    }
    EXPECT_STREQ(SPECDISP_GetFilterMenuText(99 * 256 + 2), "filter:?");
    UConfig = saved;
}

// 8000 samples per second over 4000 points give 2 Hz per bin. For number 4 the text comes without
// the figures in brackets.
TEST(DisplayMenuTextsTest, FftSettingsShowPointsAndBinWidth)
{
    const T_UConfig saved = UConfig;
    UConfig.SampleRate = 8000;
    UConfig.SampleRateDivisor = 1;
    UConfig.Analyser[0].Channel[1].NrOfSamples = 4000;
    UConfig.Analyser[0].Channel[1].RateDivisor = 1;
    EXPECT_STREQ(SPECDISP_GetFftSettingsMenuText(1), "FFT settings ...    (currently 4000 points, 2.000 Hz per bin)");
    EXPECT_STREQ(SPECDISP_GetFftSettingsMenuText(4), "FFT settings ...");
    UConfig = saved;
}

// Entries count from 1. The title is the name, or else the country, or else the number; it is cut
// to 7 characters, and empty fields leave no separator behind. Frequencies show five digits, so
// the decimals vary: 77.500 but 5.0000. With four stations, entry 5 does not exist.
TEST(DisplayMenuTextsTest, FrequencyListEntries)
{
    test_support::SetStations({{1, 77500.0, "DCF77", "Germany", "", "Mainflingen", "time signal"},
                       {2, 198000.0, "", "England", "", "", ""},
                       {3, 60000.0, "", "", "", "", "MSF backup"},
                       {4, 5000.0, "ABCDEFGHIJKLMNOPQRST", "", "", "", ""}});
    EXPECT_STREQ(SPECDISP_GetFreqListMenuText(1), "DCF77: 77.500 kHz; Germany; Mainflingen; time signal");
    EXPECT_STREQ(SPECDISP_GetFreqListMenuText(2), "England: 198.00 kHz");
    EXPECT_STREQ(SPECDISP_GetFreqListMenuText(3), "#3: 60.000 kHz; MSF backup");
    EXPECT_STREQ(SPECDISP_GetFreqListMenuText(4), "ABCDEFG: 5.0000 kHz");
    EXPECT_STREQ(SPECDISP_GetFreqListMenuText(5), "???");
    test_support::ClearStations();
}

}  // namespace

}  // namespace display_menu_texts_test
