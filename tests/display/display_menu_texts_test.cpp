// The display's popup-menu texts: filter marks, the FFT settings item and frequency-list entries.
#include "display/display_menu_texts.h"

#include <gtest/gtest.h>

#include "config/user_config.h"
#include "display/pending_display.h"

namespace {

TEST(DisplayMenuTextsTest, FilterWithoutPassband)
{
    EXPECT_STREQ(SPECDISP_GetFilterMenuText(99 * 256 + 2), "filter:?");
}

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

TEST(DisplayMenuTextsTest, FrequencyListEntries)
{
    FreqListStandIn = {{1, 77500.0, "DCF77", "Germany", "", "Mainflingen", "time signal"},
                       {2, 198000.0, "", "England", "", "", ""},
                       {3, 60000.0, "", "", "", "", "MSF backup"},
                       {4, 5000.0, "ABCDEFGHIJKLMNOPQRST", "", "", "", ""}};
    EXPECT_STREQ(SPECDISP_GetFreqListMenuText(1), "DCF77: 77.500 kHz; Germany; Mainflingen; time signal");
    EXPECT_STREQ(SPECDISP_GetFreqListMenuText(2), "England: 198.00 kHz");
    EXPECT_STREQ(SPECDISP_GetFreqListMenuText(3), "#3: 60.000 kHz; MSF backup");
    EXPECT_STREQ(SPECDISP_GetFreqListMenuText(4), "ABCDEFGHIJKLMNO: 5.0000 kHz");
    EXPECT_STREQ(SPECDISP_GetFreqListMenuText(5), "???");
    FreqListStandIn.clear();
}

}  // namespace
