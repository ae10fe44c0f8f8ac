// The sample-rate slots, the nominal and calibrated rates of the configured devices, and the
// rates and bin widths at the analysers, over tables of settings.
#include "config/sample_rates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/defaults.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/section_io.h"
#include "config/side_files.h"
#include "config/user_config.h"
#include "plugin_rate.h"
#include "engine/sound_thread.h"
#include "platform/instance_info.h"
#include "support/test_support.h"

namespace sample_rates_test {

namespace {

class SampleRates : public testing::Test {
  protected:
    void SetUp() override
    {
        savedDir_ = APP_DataFilesDirectory();
        APP_SetDataFilesDirectory(dir_.path());
        CFG_LoadDefaults();
        CFG_LoadStreamInfoCache();  // none in the new folder: empty
    }
    void TearDown() override
    {
        SoundOutputFallbackRate = 0;
        SetPluginHardwareRate(0.0);
        CFG_LoadStreamInfoCache();
        APP_SetDataFilesDirectory(savedDir_);
    }
    static void SetInputDevice(const char* name)
    {
        cfg_io::CopyText(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver,
                         name);
    }
    static void SetUserSlots(int32_t a, int32_t b, int32_t c)
    {
        MConfig.SampleRateSlots[12] = a;
        MConfig.SampleRateSlots[13] = b;
        MConfig.SampleRateSlots[14] = c;
    }

    test_support::TempDir dir_;
    std::string savedDir_;
};

TEST_F(SampleRates, RateToSlot)
{
    const struct {
        int32_t user[3];
        int32_t rate;
        int32_t slot;
    } cases[] = {
        {{0, 0, 0}, 5512, 0},      {{0, 0, 0}, 44100, 8},   {{0, 0, 0}, 48000, 9},
        {{0, 0, 0}, 192000, 11},   {{0, 0, 0}, 0, 12},      {{0, 0, 0}, 7000, 12},
        {{7000, 0, 0}, 7000, 12},  {{7000, 0, 0}, 9000, 13}, {{7000, 9000, 0}, 9000, 13},
        {{0, 9000, 0}, 7000, 12},  {{7000, 9000, 10000}, 10000, 14},
        {{7000, 9000, 10000}, 12345, 14},  // every user slot taken
        {{7000, 0, 9000}, 9000, 14}, {{7000, 0, 9000}, 12345, 13},
        {{44100, 0, 0}, 44100, 8},  // a standard rate always finds its standard slot
    };
    for (const auto& c : cases) {
        SetUserSlots(c.user[0], c.user[1], c.user[2]);
        EXPECT_EQ(CFG_SampleRateToIndex(c.rate), c.slot)
            << c.rate << " with user slots " << c.user[0] << "," << c.user[1] << "," << c.user[2];
    }
}

TEST_F(SampleRates, SlotToRate)
{
    UConfig.SampleRate = 22050;
    SetUserSlots(7000, 0, 9000);
    const struct {
        int32_t slot;
        int32_t rate;
    } cases[] = {
        {0, 5512}, {1, 8000}, {9, 48000}, {11, 192000}, {12, 7000}, {13, 22050},  // empty
        {14, 9000}, {15, 22050}, {-1, 22050}, {1000, 22050},
    };
    for (const auto& c : cases) EXPECT_EQ(CFG_IndexToSampleRate(c.slot), c.rate) << c.slot;
}

TEST_F(SampleRates, StandardRates)
{
    for (int32_t rate : {5512, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000,
                         96000, 192000}) {
        EXPECT_EQ(CFG_IsStandardSampleRate(rate), 1) << rate;
    }
    for (int32_t rate : {0, 5513, 7000, 44099, 88200, 384000, -48000}) {
        EXPECT_EQ(CFG_IsStandardSampleRate(rate), 0) << rate;
    }
}

TEST_F(SampleRates, CalibratedRates)
{
    SetUserSlots(7000, 0, 0);
    MConfig.CalibInputRate[9] = 48001.5;
    MConfig.CalibOutputRate[9] = 47999.25;
    MConfig.CalibInputRate[12] = 7000.7;
    MConfig.CalibOutputRate[12] = 6999.3;
    const struct {
        int32_t rate;
        double input;
        double output;
    } cases[] = {
        {48000, 48001.5, 47999.25},
        {44100, 44100.0, 44100.0},  // defaults: calibrated = nominal
        {7000, 7000.7, 6999.3},
        {12345, 12345.0, 12345.0},  // in no slot: the rate itself
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(CFG_GetCalibratedInputSampleRate(c.rate), c.input) << c.rate;
        EXPECT_DOUBLE_EQ(CFG_GetCalibratedOutputSampleRate(c.rate), c.output) << c.rate;
    }
    // A user slot's calibration counts only within 100 Hz of its nominal rate: with every slot
    // taken, a rate outside them lands on slot 14.
    SetUserSlots(7000, 8500, 9000);
    MConfig.CalibInputRate[14] = 9000.9;
    EXPECT_DOUBLE_EQ(CFG_GetCalibratedInputSampleRate(9000), 9000.9);
    EXPECT_DOUBLE_EQ(CFG_GetCalibratedInputSampleRate(9050), 9000.9);
    EXPECT_DOUBLE_EQ(CFG_GetCalibratedInputSampleRate(9100), 9100.0);
    EXPECT_DOUBLE_EQ(CFG_GetCalibratedInputSampleRate(9200), 9200.0);
}

TEST_F(SampleRates, InputRateOfEachKindOfDevice)
{
    T_StreamInfo stream{};
    cfg_io::CopyText(stream.Name, sizeof stream.Name, "http://stream.example.org:8000/vlf6");
    stream.SampleRate = 32000.0;
    stream.Channels = 1;
    stream.DeviceType = CFG_INPUT_STREAM;
    CFG_UpdateStreamInfo(stream);
    T_StreamInfo port{};
    cfg_io::CopyText(port.Name, sizeof port.Name, "/dev/ttyUSB0");
    port.SampleRate = 2000.0;
    port.DeviceType = CFG_INPUT_SERIAL_PORT;
    CFG_UpdateStreamInfo(port);

    const struct {
        const char* device;
        int32_t sampleRate;
        int32_t perseusRateIndex;
        double perseusClock;
        int32_t sdrIqFilter;
        double expected;
    } cases[] = {
        {"", 11025, 0, 0.0, 0, 11025.0},
        {"hw:0,0", 44100, 0, 0.0, 0, 44100.0},
        {"hw:0,0", 0, 0, 0.0, 0, 48000.0},  // no rate at all
        {"ExtIO_RTL.dll", 96000, 0, 0.0, 0, 96000.0},
        {"http://stream.example.org:8000/vlf6", 11025, 0, 0.0, 0, 32000.0},
        {"http://stream.example.org:8000/other", 22050, 0, 0.0, 0, 22050.0},  // not cached
        {"/dev/ttyUSB0", 11025, 0, 0.0, 0, 2000.0},
        {"Perseus", 11025, 0, 0.0, 0, 125000.0},
        {"Perseus", 11025, 2, 0.0, 0, 500000.0},
        {"Perseus", 11025, 5, 80e6, 0, 80e6 / 1664},
        {"Perseus", 11025, 0, 80.1e6, 0, 80.1e6 / 640},  // the calibrated clock counts
        {"SDR-IQ / SDR-14", 11025, 0, 0.0, 0, 66666667.0 / 8192},
        {"SDR-IQ / SDR-14", 11025, 0, 0.0, 11, 66666667.0 / 16},
        {"None (off)", 8000, 0, 0.0, 0, 8000.0},
    };
    for (const auto& c : cases) {
        SetInputDevice(c.device);
        UConfig.SampleRate = c.sampleRate;
        UConfig.PerseusBitstreamNr = c.perseusRateIndex;
        MConfig.PerseusAdcClockFrequency = c.perseusClock;
        UConfig.SdrIqFilterNr = c.sdrIqFilter;
        EXPECT_DOUBLE_EQ(CFG_GetInputSampleRate(), c.expected) << c.device << " " << c.sampleRate;
    }
}

TEST_F(SampleRates, SettingTheInputRate)
{
    const struct {
        const char* device;
        int32_t sampleRate;
        int32_t useDifferentOutput;
        int32_t nominalOutput;
    } cases[] = {
        {"", 48000, 0, 11025},
        {"ExtIO_RTL.dll", 48000, 0, 11025},
        {"http://h/s", 48000, 0, 11025},
        {"Perseus", 11025, 1, 48000},  // the receiver keeps its rate: it becomes the output's
        {"SDR-IQ / SDR-14", 11025, 1, 48000},
    };
    for (const auto& c : cases) {
        UConfig.SampleRate = 11025;
        UConfig.UseDifferentOutputSR = 1;
        UConfig.NominalOutputSampleRate = 11025;
        SetInputDevice(c.device);
        CFG_SetInputSampleRate(48000);
        EXPECT_EQ(UConfig.SampleRate, c.sampleRate) << c.device;
        EXPECT_EQ(UConfig.UseDifferentOutputSR, c.useDifferentOutput) << c.device;
        EXPECT_EQ(UConfig.NominalOutputSampleRate, c.nominalOutput) << c.device;
    }
}

TEST_F(SampleRates, OutputRate)
{
    const struct {
        int32_t fallback;
        int32_t useDifferent;
        int32_t nominalOutput;
        int32_t expected;
    } cases[] = {
        {0, 0, 48000, 11025}, {0, 1, 48000, 48000}, {0, 1, 0, 11025},
        {44100, 0, 48000, 44100}, {44100, 1, 48000, 44100},
    };
    UConfig.SampleRate = 11025;
    for (const auto& c : cases) {
        SoundOutputFallbackRate = c.fallback;
        UConfig.UseDifferentOutputSR = c.useDifferent;
        UConfig.NominalOutputSampleRate = c.nominalOutput;
        EXPECT_EQ(CFG_GetOutputSampleRate(), c.expected)
            << c.fallback << " " << c.useDifferent << " " << c.nominalOutput;
    }
}

TEST_F(SampleRates, NearestSupportedRate)
{
    UConfig.SampleRate = 11025;
    SetPluginHardwareRate(0.0);
    const struct {
        const char* device;
        int32_t wanted;
        int32_t expected;
    } cases[] = {
        // sound card: the nearest slot rate within -10 % .. +11.1 %
        {"default", 45000, 44100},
        {"default", 60000, 60000},   // 48000 is more than 10 % off
        {"default", 44100, 44100},
        {"default", 46050, 44100},   // 44100 and 48000 are 1950 away: the first wins
        {"default", 53334, 48000},   // 53334 * 9 / 10 = 48000 (rounded down): taken
        {"default", 53335, 53335},   // 48001: 48000 no longer taken
        {"default", 172800, 192000},  // 172800 * 10 / 9 = 192000: the upper end counts
        {"default", 172799, 172799},
        {"default", 100, 100},
        {"hw:1,0", 7000, 7000},      // 5512 and 8000 are both too far
        // Perseus: its own list at the nominal clock
        {"Perseus", 115000, 125000},
        {"Perseus", 60000, 48076},  // 48,076.9 as an integer
        {"Perseus", 90000, 96153},
        {"Perseus", 5000000, 2000000},
        // SDR-IQ: its list of twelve
        {"SDR-IQ / SDR-14", 190000, 158730},
        {"SDR-IQ / SDR-14", 37000, 37792},  // 37,792.9 cut to an integer
        {"SDR-IQ / SDR-14", 10, 8138},
        // rates of streams, serial ports and a switched-off input stay
        {"http://h/s", 12345, 12345},
        {"/dev/ttyS0", 12345, 12345},
        {"COM4", 12345, 12345},
        {"None (off)", 12345, 12345},
        // a plug-in without a rate of its own keeps the wanted one
        {"ExtIO_RTL.dll", 12345, 12345},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CFG_GetNearestSupportedSampleRate(c.device, c.wanted), c.expected)
            << c.device << " " << c.wanted;
    }
    // A plug-in that reports its rate gets it.
    SetPluginHardwareRate(2048000.0);
    EXPECT_EQ(CFG_GetNearestSupportedSampleRate("extio_rtl.so", 48000), 2048000);
    // User slots take part for sound cards.
    SetUserSlots(7000, 0, 0);
    EXPECT_EQ(CFG_GetNearestSupportedSampleRate("default", 7100), 7000);
}

TEST_F(SampleRates, PickStandardRate)
{
    const struct {
        double frequency;
        int32_t rate;
    } cases[] = {
        {0, 11025},       {5511.9, 11025}, {5512, 22050},   {11024, 22050}, {11025, 48000},
        {22999, 48000},   {23000, 96000},  {45999, 96000},  {46000, 192000}, {1e9, 192000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CFG_PickStandardSampleRate(c.frequency), c.rate) << c.frequency;
    }
}

TEST_F(SampleRates, DecimatedInputRate)
{
    const struct {
        int32_t sampleRate;
        double calibrated;  // of slot 9 (48000)
        int32_t divisor;
        double expected;
    } cases[] = {
        {48000, 48000.0, 1, 48000.0},   {48000, 48010.0, 1, 48010.0},
        {48000, 48010.0, 2, 24005.0},   {48000, 48010.0, 0, 48010.0},
        {48000, 48010.0, 8, 6001.25},   {12345, 48010.0, 3, 4115.0},
    };
    for (const auto& c : cases) {
        UConfig.SampleRate = c.sampleRate;
        MConfig.CalibInputRate[9] = c.calibrated;
        UConfig.SampleRateDivisor = c.divisor;
        EXPECT_DOUBLE_EQ(CFG_GetDecimatedInputSampleRate(), c.expected)
            << c.sampleRate << " / " << c.divisor;
    }
}

TEST_F(SampleRates, FftInputRateAndBinWidth)
{
    UConfig.SampleRate = 11025;
    const struct {
        double rate;
        int32_t rateDivisor;
        int32_t fftSize;
        double fftRate;
        double binWidth;
    } cases[] = {
        {48000, 2, 8192, 24000.0, 2.9296875},
        {48000, 1, 16384, 48000.0, 48000.0 / 16384},
        {0, 1, 16384, 11025.0, 11025.0 / 16384},   // 0: the input rate
        {48000, 0, 1024, 48000.0, 48000.0 / 1024},  // no divisor
        {48000, 3, 3, 16000.0, 16000.0},            // fewer than 4 points: no division
        {48000, 6, 4, 8000.0, 2000.0},
        {96000, -2, 2048, 96000.0, 96000.0 / 2048},
    };
    T_AnalyserChannelConfig channels[CFG_NUM_ANALYSER_CHANNELS];
    std::memcpy(channels, UConfig.Analyser[1].Channel, sizeof channels);
    for (const auto& c : cases) {
        channels[2].RateDivisor = c.rateDivisor;
        channels[2].NrOfSamples = c.fftSize;
        EXPECT_DOUBLE_EQ(CFG_GetFftInputSampleRate(c.rate, channels, 2), c.fftRate)
            << c.rate << " " << c.rateDivisor << " " << c.fftSize;
        EXPECT_DOUBLE_EQ(CFG_GetFftBinWidth(c.rate, channels, 2), c.binWidth)
            << c.rate << " " << c.rateDivisor << " " << c.fftSize;
    }
    // Without channels: analyser 0; a channel out of range counts as channel 0.
    UConfig.Analyser[0].Channel[0].RateDivisor = 4;
    UConfig.Analyser[0].Channel[0].NrOfSamples = 1000;
    EXPECT_DOUBLE_EQ(CFG_GetFftBinWidth(48000, nullptr, 0), 12.0);
    EXPECT_DOUBLE_EQ(CFG_GetFftBinWidth(48000, nullptr, 7), 12.0);
    EXPECT_DOUBLE_EQ(CFG_GetFftInputSampleRate(48000, nullptr, -1), 12000.0);
}

TEST_F(SampleRates, AnalyserCentreFrequency)
{
    const struct {
        int32_t rateDivisor;
        int32_t complexFft;
        int32_t channel0Output;
        double expected;
    } cases[] = {
        {2, CFG_FFT_COMPLEX_SHIFTED, CFG_OUTPUT_AMPLITUDE, 1500.0},
        {2, CFG_FFT_COMPLEX_IQ, CFG_OUTPUT_AMPLITUDE, 1500.0},
        {2, CFG_FFT_REAL, CFG_OUTPUT_AMPLITUDE, 0.0},
        {1, CFG_FFT_COMPLEX_SHIFTED, CFG_OUTPUT_AMPLITUDE, 0.0},  // not decimated
        {2, CFG_FFT_COMPLEX_SHIFTED, CFG_OUTPUT_DIRECTION_FINDER, 700.0},  // channel 0's
    };
    for (const auto& c : cases) {
        T_AnalyserConfig& a = UConfig.Analyser[1];
        a.Channel[0].CenterFrequency = 700.0;
        a.Channel[0].NeedPhaseInfo = c.channel0Output;
        a.Channel[3].CenterFrequency = 1500.0;
        a.Channel[3].RateDivisor = c.rateDivisor;
        a.Channel[3].ComplexFFT = c.complexFft;
        EXPECT_DOUBLE_EQ(CFG_GetAnalyserCenterFrequency(1, 3), c.expected)
            << c.rateDivisor << " " << c.complexFft << " " << c.channel0Output;
    }
    EXPECT_EQ(CFG_GetAnalyserCenterFrequency(2, 0), 0.0);
}

TEST_F(SampleRates, CountsConnectedChannels)
{
    T_AnalyserConfig& a = UConfig.Analyser[0];
    a.ConnectSpectrumTo = 1;
    a.ConnectSpectrumCh2To = 0;
    a.ConnectSpectrumCh3To = 0;
    a.ConnectSpectrumCh4To = 0;
    EXPECT_EQ(CFG_CountAnalyserChannels(0), 1);
    a.ConnectSpectrumCh3To = 5;
    a.ConnectSpectrumCh4To = 258;
    EXPECT_EQ(CFG_CountAnalyserChannels(0), 3);
    a.ConnectSpectrumTo = 0;
    EXPECT_EQ(CFG_CountAnalyserChannels(0), 2);
    EXPECT_EQ(CFG_CountAnalyserChannels(1), 1);  // the default: the right input only
    EXPECT_EQ(CFG_CountAnalyserChannels(5), 0);
}

}  // namespace

}  // namespace sample_rates_test
