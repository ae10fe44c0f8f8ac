// The FFT-input rings between the sound thread and the analysers and scopes: their
// parameters from the analysers' settings, their sources, their configuration and the
// alignment of two rings' write counters.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "config/display_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "dsp/sample_ring.h"
#include "engine/sound_module.h"
#include "media/analysis_input_record.h"
#include "util/debug_log.h"
#include "util/error_history.h"

// Works out the length, rate, sources and decimation of each ring from the settings and brings the
// rings into line with them. SOUND_GetBigBufferParams turns settings into numbers, ConfigureRing
// hands them to BIGBUF_Configure under the global lock, and InitBigBuffers does this for rings 0
// and 1 or for ring 4 before writing their oscillator frequencies. SOUND_InitFftInputBuffers sits
// on top: it compares the existing rings with the settings and goes through InitBigBuffers only
// for a stale one. Sources and frequencies can also be changed in a living ring, without
// configuring it again.
std::atomic<int32_t> SOUND_BigBufAlignRequest[BIGBUF_COUNT] = {};
std::atomic<int32_t> SOUND_BigBufReadersHold{0};

namespace {

// Lengths derived from the settings or a file's header are computed in 64 bits. One that
// does not fit an int is given as the largest int: no block holds that many samples, so
// creating the ring fails and is reported instead of a wrapped length making a short ring.
constexpr int64_t kLongestLength = INT32_MAX;

// Meant for values of zero or more: adding 3 before the integer division carries any remainder
// into the next multiple, so 5513 becomes 5516 while 5512 stays.
int64_t RoundUpTo4(int64_t value)
{
    return (value + 3) / 4 * 4;
}

// A count of samples: 0 for no count (a NaN too), at most the longest length.
int64_t Samples(double count)
{
    // The comparison is negated because a NaN fails every ordered comparison; a plain test for
    // count <= 0.0 would let it through to the cast.
    if (!(count > 0.0)) return 0;
    // The bound is tested before the cast, since converting a double that does not fit the integer
    // type is undefined behaviour.
    return count >= static_cast<double>(kLongestLength) ? kLongestLength : static_cast<int64_t>(count);
}

int32_t RingLength(int64_t base, double extra)
{
    // The sum is formed in 64 bits and cut afterwards, so the narrowing cast cannot wrap.
    return static_cast<int32_t>(std::min(base + Samples(extra), kLongestLength));
}

// Sources of ring i: analyser 1's channel keys for 0..3, analyser 2's first for 4.
void SourcesOf(int index, int* first, int* second)
{
    // Rings 0 and 4 share the default branch below and differ only in the analyser picked here.
    const T_AnalyserConfig& a = UConfig.Analyser[index == 4 ? 1 : 0];
    switch (index) {
        case 1: *first = a.ConnectSpectrumCh2To; *second = a.ConnectSpectrumCh2To_Q; return;
        case 2: *first = a.ConnectSpectrumCh3To; *second = a.ConnectSpectrumCh3To_Q; return;
        case 3: *first = a.ConnectSpectrumCh4To; *second = a.ConnectSpectrumCh4To_Q; return;
        default: *first = a.ConnectSpectrumTo; *second = a.ConnectSpectrumTo_Q; return;
    }
}

}  // namespace

// The rings are configured on the main thread, which reads the settings as they are; the sound
// thread only writes samples into them.
void SOUND_GetBigBufferParams(int index, int* channels, int* length, double* sampleRate,
                              int* decimation, double* ncoFrequency, int* sourceNodes)
{
    // An index that neither branch below handles, such as 2 or 3, keeps this pair.
    int nodes[2] = {NODE_L1, NODE_R1};
    if (index == 0 || index == 1 || index == 4) {
        SourcesOf(index, &nodes[0], &nodes[1]);
    } else if (index == 5 || index == 6) {
        nodes[0] = UConfig.TDScope.Channel[index - 5].ConnectTo;
        // A scope channel has a single source, so the second place is filled with -1.
        nodes[1] = -1;
    }
    const bool analysis = SOUND_IsFileAnalysisRunning();
    // While a file is analysed its own rate counts; otherwise the low byte of the first source key
    // selects the node whose rate is taken.
    const double rate = analysis ? AudioFileParams.FileSampleRate : SOUND_GetNodeSampleRate(nodes[0] & 0xFF);
    // Half a second of samples, but at least 65536: at 48000 S/s the half second is 24000 and the
    // base is 65536, at 192000 S/s it is 96000. The analyser cases add their FFT length on top, so
    // 65536 FFT points at 48000 S/s give a ring of 131072.
    const int64_t base = std::max<int64_t>(RoundUpTo4(Samples(rate) / 2), 65536);
    int32_t len = RingLength(base, 0.0);
    int dec = 1;
    double nco = 0.0;
    const T_AnalyserConfig& a1 = UConfig.Analyser[0];
    const T_AnalyserConfig& a2 = UConfig.Analyser[1];
    switch (index) {
        case 0:
            len = RingLength(base, a1.Channel[0].NrOfSamples);
            dec = a1.Channel[0].RateDivisor;
            if (dec > 1) nco = CFG_GetAnalyserCenterFrequency(0, 0);
            break;
        case 1: {
            // With NeedPhaseInfo at 1 the second ring takes its length and divisor from channel 0,
            // so that it matches ring 0.
            const int ch = a1.Channel[0].NeedPhaseInfo == 1 ? 0 : 1;
            len = RingLength(base, a1.Channel[ch].NrOfSamples);
            dec = a1.Channel[ch].RateDivisor;
            if (dec > 1) nco = CFG_GetAnalyserCenterFrequency(0, 0);
            break;
        }
        case 4:
            // During file analysis ring 4 gets a full second beyond the base and is not decimated:
            // a 48000 S/s file gives 65536 + 48000 = 113536 samples.
            if (analysis) {
                len = RingLength(base, AudioFileParams.FileSampleRate);
            } else {
                len = RingLength(base, a2.Channel[0].NrOfSamples);
                dec = a2.Channel[0].RateDivisor;
                if (dec > 1) nco = CFG_GetAnalyserCenterFrequency(1, 0);
            }
            break;
        case 5:
        case 6:
            // The scope rings hold one second, rounded up to a multiple of 4 and without the 65536
            // minimum: 11025 S/s gives 11028.
            len = RingLength(0, static_cast<double>(RoundUpTo4(Samples(
                                    analysis ? AudioFileParams.FileSampleRate
                                             : SOUND_GetNodeSampleRate(NODE_L1)))));
            break;
        default:
            break;
    }
    if (channels != nullptr) *channels = 1;
    if (length != nullptr) *length = len;
    if (sampleRate != nullptr) *sampleRate = rate;
    if (decimation != nullptr) *decimation = dec < 1 ? 1 : dec;
    if (ncoFrequency != nullptr) *ncoFrequency = nco;
    if (sourceNodes != nullptr) {
        sourceNodes[0] = nodes[0];
        sourceNodes[1] = nodes[1];
    }
}

// Writes the centre frequency plus the calibrator's average offset, if that correction is switched
// on, straight into the rings. Any analyser other than 0 means ring 4.
void SOUND_UpdateBigBufferFrequencies(int analyser)
{
    if (analyser == 0) {
        const T_AnalyserConfig& a = UConfig.Analyser[0];
        const double offset = a.ApplyFOCalib != 0 ? FOCalibrator.AverageOffset : 0.0;
        for (int ch = 0; ch < 2; ++ch) {
            // In phase mode 1 both rings must be mixed with the same frequency, so ring 1 follows
            // channel 0 as well.
            const int from = a.Channel[0].NeedPhaseInfo == 1 ? 0 : ch;
            T_BigBuf* ring = BigBuffers[ch].load();
            if (ring != nullptr && BIGBUF_IsValid(ring)) ring->NcoFrequency = a.Channel[from].CenterFrequency + offset;
        }
        return;
    }
    const T_AnalyserConfig& a = UConfig.Analyser[1];
    const double offset = a.ApplyFOCalib != 0 ? FOCalibrator.AverageOffset : 0.0;
    T_BigBuf* ring = BigBuffers[4].load();
    if (ring != nullptr && BIGBUF_IsValid(ring)) ring->NcoFrequency = a.Channel[0].CenterFrequency + offset;
}

namespace {

void ConfigureRing(int index, const T_AnalyserConfig& a)
{
    int channels = 1;
    int length = 0;
    double rate = 0.0;
    int decimation = 1;
    double nco = 0.0;
    int sources[2] = {0, 0};
    SOUND_GetBigBufferParams(index, &channels, &length, &rate, &decimation, &nco, sources);
    const double sweep = (a.LoSweepMode & CFG_LO_SWEEP_ON) != 0 ? a.LoSweepRate : 0.0;
    const int channel = index == 1 ? 1 : 0;
    // The parameters are worked out before the lock is taken, so the sound thread is held up only
    // for the configuration itself.
    SOUND_EnterCriticalSection();
    BIGBUF_Configure(&BigBuffers[index], sources[0], sources[1], rate, decimation, nco, sweep,
                     a.Channel[channel].ComplexFFT, channels, length);
    SOUND_LeaveCriticalSection();
}

}  // namespace

void InitBigBuffers(int flags)
{
    if ((flags & SOUND_RINGS_MAIN_ANALYSER) != 0) {
        const T_AnalyserConfig& a = UConfig.Analyser[0];
        ConfigureRing(0, a);
        ConfigureRing(1, a);
        // Comes after both ConfigureRing calls, because it overwrites the frequency that they
        // passed on.
        SOUND_UpdateBigBufferFrequencies(0);
        const T_DisplayConfig& d = UConfig.Display[0];
        // These modes relate the two channels to each other, so their rings need matching write
        // counters. Only a request is left here; nothing is aligned in this function.
        if (a.Channel[0].NeedPhaseInfo == 1 || a.Channel[0].NeedPhaseInfo == 2 || d.CorrelogramVisible != 0) {
            SOUND_BigBufAlignRequest[0].store(1);
        }
    }
    if ((flags & SOUND_RINGS_SECOND_SPECTROGRAM) != 0) {
        ConfigureRing(4, UConfig.Analyser[1]);
        SOUND_UpdateBigBufferFrequencies(1);
    }
    UTL_WriteLog("Returning from InitBigBuffers");
}

// Exchanges the sources in place through atomic stores, so a changed connection needs neither the
// lock nor a new configuration.
void SOUND_UpdateFftInputSources()
{
    static constexpr int kRings[3] = {0, 1, 4};
    for (int index : kRings) {
        T_BigBuf* ring = BigBuffers[index].load();
        if (ring == nullptr) continue;
        int first = 0;
        int second = 0;
        SourcesOf(index, &first, &second);
        ring->SourceNode1.store(first);
        ring->SourceNode2.store(second);
    }
}

void SOUND_InitFftInputBuffers()
{
    const int a = static_cast<int>(SOUND_GetNodeSampleRate(NODE_L1));
    SOUND_UpdateSampleRates(NODE_L1);
    for (int i = 0; i <= 4; ++i) {
        T_BigBuf* ring = BigBuffers[i].load();
        if (ring == nullptr) continue;
        int first = 0;
        int second = 0;
        SourcesOf(i, &first, &second);
        ring->SourceNode1.store(first);
        ring->SourceNode2.store(second);
        T_AnalyserChannelConfig& ch = UConfig.Analyser[i == 4 ? 1 : 0].Channel[i == 4 ? 0 : std::min(i, 3)];
        // The setting itself is corrected, because SOUND_GetBigBufferParams gives at least 1: a
        // divisor left at 0 would never equal the ring's ratio, and the ring would count as stale
        // on every call.
        if (ch.RateDivisor < 1) ch.RateDivisor = 1;
        // The sound thread writes the ring's rate with every block, under the global lock.
        SOUND_EnterCriticalSection();
        const double inputRate = ring->InputSampleRate;
        const int32_t decimation = ring->DecimationRatio;
        const int32_t sampleType = ring->SampleType;
        SOUND_LeaveCriticalSection();
        // The rate may differ by up to 2 S/s, so 47998 to 48002 passes for 48000 and small
        // corrections of a measured rate do not rebuild the ring.
        const bool stale = inputRate < a - 2 || inputRate > a + 2 || decimation != ch.RateDivisor ||
                           sampleType != ch.ComplexFFT || ring->Enabled.load() != 1;
        if (!stale) continue;
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Init FFT input buffer (%d)", i);
        // The main analyser's flag configures rings 0 and 1 together, so one stale ring renews its
        // partner too.
        InitBigBuffers(i == 4 ? SOUND_RINGS_SECOND_SPECTROGRAM : SOUND_RINGS_MAIN_ANALYSER);
        // BIGBUF_Configure receives the address of the slot and not the ring, so the pointer is
        // read again before it is used.
        ring = BigBuffers[i].load();
        if (ring != nullptr) ring->Enabled.store(1);
    }
}

void SOUND_AlignBigBuffers(int a, int b)
{
    if (a < 0 || a > 7 || b < 0 || b > 7) return;
    BIGBUF_AlignWriteCounters(BigBuffers[a].load(), BigBuffers[b].load());
}
