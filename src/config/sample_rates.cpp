// Nominal, calibrated, decimated and FFT-input sample rates, computed from the configuration
// records and the stream-information cache.
#include "config/sample_rates.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "config/config_hooks.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/side_files.h"
#include "config/user_config.h"

std::atomic<int32_t> SoundOutputFallbackRate{0};

namespace {

// The constant rates of the fifteen slots; the user slots 12..14 are 0 here.
constexpr int32_t kSlotTable[CFG_NUM_SAMPLE_RATE_SLOTS] = {
    5512, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000, 192000, 0, 0, 0};

constexpr int kNumPerseusRates = 8;
constexpr int kNumSdrIqRates = 12;
constexpr double kPerseusNominalClockHz = 80e6;

// Truncates toward zero; values beyond the integer range (from a corrupt cache file or a
// plug-in) are limited to it.
int32_t TruncateToInt(double value)
{
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

bool IsUserSlot(int32_t slot)
{
    return slot >= CFG_FIRST_USER_RATE_SLOT && slot < CFG_NUM_SAMPLE_RATE_SLOTS;
}

double CalibratedRate(int32_t rate, const double (&calibrated)[CFG_NUM_SAMPLE_RATE_SLOTS])
{
    const int32_t slot = CFG_SampleRateToIndex(rate);
    if (slot >= 0 && slot < CFG_FIRST_USER_RATE_SLOT) return calibrated[slot];
    if (IsUserSlot(slot)) {
        const double nominal = MConfig.SampleRateSlots[slot];
        if (std::fabs(nominal - static_cast<double>(rate)) < 100.0) return calibrated[slot];
    }
    return rate;
}

// The candidate nearest to the wanted rate; the first of equally near ones.
template <typename RateOf>
int32_t NearestOf(int count, int32_t wanted, RateOf rateOf)
{
    int32_t best = 0;
    int64_t bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        const int32_t candidate = TruncateToInt(rateOf(i));
        const int64_t distance = std::llabs(static_cast<int64_t>(candidate) - wanted);
        if (bestDistance < 0 || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

const T_AnalyserChannelConfig& ChannelOf(const T_AnalyserChannelConfig* channels, int channel)
{
    if (channels == nullptr) channels = UConfig.Analyser[0].Channel;
    if (channel < 0 || channel >= CFG_NUM_ANALYSER_CHANNELS) channel = 0;
    return channels[channel];
}

}  // namespace

int32_t CFG_SampleRateToIndex(int32_t rate)
{
    for (int32_t slot = 0; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        if (kSlotTable[slot] == rate) return slot;
    }
    for (int32_t slot = CFG_FIRST_USER_RATE_SLOT; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        if (MConfig.SampleRateSlots[slot] == rate) return slot;
    }
    for (int32_t slot = CFG_FIRST_USER_RATE_SLOT; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        if (MConfig.SampleRateSlots[slot] == 0) return slot;
    }
    return CFG_NUM_SAMPLE_RATE_SLOTS - 1;
}

int32_t CFG_IndexToSampleRate(int32_t slot)
{
    int32_t rate = UConfig.SampleRate;
    if (slot >= 0 && slot < CFG_FIRST_USER_RATE_SLOT) rate = kSlotTable[slot];
    if (IsUserSlot(slot)) rate = MConfig.SampleRateSlots[slot];
    return rate > 0 ? rate : UConfig.SampleRate;
}

int32_t CFG_IsStandardSampleRate(int32_t rate)
{
    for (int32_t standard : CFG_STANDARD_SAMPLE_RATES) {
        if (standard == rate) return 1;
    }
    return 0;
}

double CFG_GetCalibratedInputSampleRate(int32_t rate)
{
    return CalibratedRate(rate, MConfig.CalibInputRate);
}

double CFG_GetCalibratedOutputSampleRate(int32_t rate)
{
    return CalibratedRate(rate, MConfig.CalibOutputRate);
}

double CFG_GetInputSampleRate()
{
    const char* device = MConfig.AudioInputDeviceOrDriver;
    double rate = UConfig.SampleRate;
    switch (CFG_GetInputDeviceType(device)) {
        case CFG_INPUT_STREAM:
        case CFG_INPUT_SERIAL_PORT:
        case CFG_INPUT_NAMED_PIPE: {
            // A stream's rate is known only once it was opened; the cache remembers it.
            T_StreamInfo info;
            if (CFG_FindStreamInfo(device, &info) && info.SampleRate > 0.0) rate = info.SampleRate;
            break;
        }
        case CFG_INPUT_PERSEUS:
            rate = CFG_PerseusSampleRate(MConfig.PerseusAdcClockFrequency,
                                         UConfig.PerseusBitstreamNr);
            break;
        case CFG_INPUT_SDR_IQ:
            rate = CFG_SdrIqSampleRate(UConfig.SdrIqFilterNr);
            break;
        default:
            break;
    }
    return rate > 0.0 ? rate : 48000.0;
}

void CFG_SetInputSampleRate(int32_t rate)
{
    const int32_t kind = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    if (kind == CFG_INPUT_SDR_IQ || kind == CFG_INPUT_PERSEUS) {
        UConfig.UseDifferentOutputSR = 1;
        UConfig.NominalOutputSampleRate = rate;
    } else {
        UConfig.SampleRate = rate;
        UConfig.UseDifferentOutputSR = 0;
    }
}

int32_t CFG_GetOutputSampleRate()
{
    const int32_t fallback = SoundOutputFallbackRate.load(std::memory_order_relaxed);
    if (fallback > 0) return fallback;
    if (UConfig.UseDifferentOutputSR == 0) return UConfig.SampleRate;
    return UConfig.NominalOutputSampleRate > 0 ? UConfig.NominalOutputSampleRate
                                               : UConfig.SampleRate;
}

int32_t CFG_GetNearestSupportedSampleRate(const char* deviceName, int32_t rate)
{
    switch (CFG_GetInputDeviceType(deviceName)) {
        case CFG_INPUT_STREAM:
        case CFG_INPUT_SERIAL_PORT:
        case CFG_INPUT_NAMED_PIPE:
        case CFG_INPUT_NONE:
            return rate;
        case CFG_INPUT_DLL:
            return TruncateToInt(CFG_PluginInputSampleRate(rate));
        case CFG_INPUT_PERSEUS:
            // The rate list of the nominal clock, whatever the configured clock.
            return NearestOf(kNumPerseusRates, rate, [](int i) {
                return CFG_PerseusSampleRate(kPerseusNominalClockHz, i);
            });
        case CFG_INPUT_SDR_IQ:
            return NearestOf(kNumSdrIqRates, rate,
                             [](int i) { return CFG_SdrIqSampleRate(i); });
        default: {
            const int32_t nearest = NearestOf(CFG_NUM_SAMPLE_RATE_SLOTS, rate,
                                              [](int i) { return CFG_IndexToSampleRate(i); });
            const int64_t wanted = rate;
            const bool close = nearest >= wanted * 9 / 10 && nearest <= wanted * 10 / 9;
            return close ? nearest : rate;
        }
    }
}

int32_t CFG_PickStandardSampleRate(double frequency)
{
    if (frequency < 5512) return 11025;
    if (frequency < 11025) return 22050;
    if (frequency < 23000) return 48000;
    if (frequency < 46000) return 96000;
    return 192000;
}

double CFG_GetDecimatedInputSampleRate()
{
    double rate =
        CFG_GetCalibratedInputSampleRate(TruncateToInt(CFG_GetInputSampleRate()));
    if (UConfig.SampleRateDivisor >= 2) rate /= UConfig.SampleRateDivisor;
    return rate;
}

double CFG_GetFftInputSampleRate(double rate, const T_AnalyserChannelConfig* channels,
                                 int channel)
{
    const T_AnalyserChannelConfig& c = ChannelOf(channels, channel);
    if (rate == 0.0) rate = CFG_GetInputSampleRate();
    if (c.RateDivisor >= 1) rate /= c.RateDivisor;
    return rate;
}

double CFG_GetFftBinWidth(double rate, const T_AnalyserChannelConfig* channels, int channel)
{
    const T_AnalyserChannelConfig& c = ChannelOf(channels, channel);
    if (rate == 0.0) rate = CFG_GetInputSampleRate();
    if (c.RateDivisor > 0) rate /= c.RateDivisor;
    if (c.NrOfSamples >= 4) rate /= c.NrOfSamples;
    return rate;
}

double CFG_GetAnalyserCenterFrequency(int analyser, int channel)
{
    if (analyser < 0 || analyser >= CFG_NUM_ANALYSERS) return 0.0;
    const T_AnalyserChannelConfig* channels = UConfig.Analyser[analyser].Channel;
    const T_AnalyserChannelConfig& c = ChannelOf(channels, channel);
    if (c.RateDivisor <= 1) return 0.0;
    if (c.ComplexFFT != CFG_FFT_COMPLEX_SHIFTED && c.ComplexFFT != CFG_FFT_COMPLEX_IQ) return 0.0;
    // The direction finder's output keeps one centre frequency for all its channels.
    if (channels[0].NeedPhaseInfo == CFG_OUTPUT_DIRECTION_FINDER) {
        return channels[0].CenterFrequency;
    }
    return c.CenterFrequency;
}

int32_t CFG_CountAnalyserChannels(int analyser)
{
    if (analyser < 0 || analyser >= CFG_NUM_ANALYSERS) return 0;
    const T_AnalyserConfig& a = UConfig.Analyser[analyser];
    return (a.ConnectSpectrumTo != 0) + (a.ConnectSpectrumCh2To != 0) +
           (a.ConnectSpectrumCh3To != 0) + (a.ConnectSpectrumCh4To != 0);
}
