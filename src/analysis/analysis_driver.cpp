// The spectrum analysis driver of the analysers.
#include "analysis/analysis_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "analysis/analyser_queries.h"
#include "analysis/channel_spectrum.h"
#include "analysis/direction_finder.h"
#include "analysis/line_average.h"
#include "analysis/section_frequency_offset.h"
#include "analysis/spectra_from_analyser.h"
#include "analysis/triggered_average.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "dsp/spectrum_feed.h"
#include "dsp/time_base.h"
#include "media/analysis_input_record.h"
#include "script/interpreter_context.h"

// Turns the samples in an analyser's rings into waterfall lines and publishes them. ANALYSIS_Run
// works out the FFT timing, reads the ring status, fits the time cursor to the data and starts
// passes. Each hop of a pass goes through trigger handling, cursor checks, the block read, the FFT
// of each channel and, when enough FFTs are in, the building and publishing of a line. The steps
// share one T_AnalysisPass: ok gates reading and computing, guard limits the loops, resultState
// ends up as the main analyser's component state. The ring status has to be read before the cursor
// is turned into a sample index.
double& UserDbOffsetValue = ANALYSER_Get(0).UserDbOffset;

namespace {

// The analysis input's step at an ended input (null until the input registers it).
ANALYSIS_InputEndStep g_inputEndStep = nullptr;

// One pass of the driver: the FFTs of as many hops as the budget allows.
struct T_AnalysisPass {
    T_Analyser& an;
    // Null in ANALYSIS_BuildInterimSpectra, which never enters RunPass, the one place that
    // dereferences it.
    const T_AnalysisRun* run;
    double nowUtc;
    int mode;
    int maxSpectra;
    T_SPECDISP_FFT_TIMING timing{};
    int channels = 1;
    // Counts down through the loops of RunPass and ANALYSIS_Run together, so one run makes at most
    // 501 hops. Setting it to 0 lets the current hop finish and then ends both loops.
    int guard = 500;
    bool ok = true;
    int resultState = 0;
    // Block information of channel 0, the time reference for all channels of the hop.
    T_ChunkInfo chunk{};
    T_BigBuf* rings[4] = {};
    T_BigBufStatus status[4] = {};
    long double oldest = 0.0L;  // the smallest oldest time over the channels
    long double newest = 0.0L;  // the smallest newest time
    int fftCount = 0;
    int spectraCount = 0;
    bool mathReduced = false;  // spectrum maths: one spectrum per hop
    // One pair per channel: index 0 is the minimum, index 1 the maximum.
    double levels[4][2] = {};
    bool directionLineMade = false;  // the direction finder made slot 0 of this line itself
    bool averagerAdvanced = false;   // FFTs of the pass went into the pending line average
};

constexpr int kComponentMainAnalyser = 50;
constexpr int kStateActive = 1;
constexpr int kStateMissingInput = 6;

// A second analyser channel is connected (settings of the main analyser).
bool ChannelConnected(int n)
{
    // The setting is taken from analyser 0 whichever analyser asks, and each n above 0 gets the
    // same answer.
    return n > 0 && UConfig.Analyser[0].ConnectSpectrumCh2To > 0;
}

// The spectrum being built for channel c of the pass's analyser.
T_SPECTRUM*& Newest(const T_AnalysisPass& p, int c)
{
    // A reference to the slot itself, so that callers can put a newly made record into it.
    return p.an.NewestSpectra[c];
}

// The system's performance counter, in nanoseconds: the analysis time per FFT is the processor
// time the passes take, whatever clock paces the owner.
int64_t PassCounter()
{
    int64_t counter = 0;
    TIM_ReadPerformanceCounter(&counter);
    return counter;
}

constexpr int64_t kPassCounterFrequency = 1000000000;

// When set, RunPass returns after a single hop and ANALYSIS_Run repeats the pass instead, so a
// pass makes at most one line.
bool PerSpectrumActions()
{
    return (UConfig.ConditionalActions.Active & CFG_COND_ACTIONS_PER_SPECTRUM) != 0;
}

// Refreshes the ring pointers and status of the channels. A channel without a readable ring clears
// ok and stays out of the time range.
void ReadStatus(T_AnalysisPass& p)
{
    // Makes the first readable channel overwrite the times of the previous call. Without it the
    // minimum would stay at an older value and newest would never move on.
    bool first = true;
    for (int c = 0; c < p.channels; ++c) {
        p.rings[c] = p.an.Ring(c);
        if (p.rings[c] == nullptr || BIGBUF_GetStatus(p.rings[c], &p.status[c]) == 0) {
            p.ok = false;
            p.resultState = kStateMissingInput;
            continue;
        }
        if (first || p.status[c].OldestUnixTime < p.oldest) p.oldest = p.status[c].OldestUnixTime;
        // The smallest newest time is the one all readable channels have reached: with channels at
        // 10.2 s and 10.0 s, data count as present up to 10.0 s.
        if (first || p.status[c].NewestUnixTime < p.newest) p.newest = p.status[c].NewestUnixTime;
        first = false;
    }
}

// While AcquisitionPercent is not negative, holds the analysis back until the ring of channel 0
// has the input of one full FFT, then puts the cursor onto the oldest data.
void TrackAcquisition(T_AnalysisPass& p)
{
    const int values = p.timing.InputValuesPerFft;
    if (p.an.AcquisitionPercent < 0 || values <= 0) return;
    const T_BigBufStatus& s = p.status[0];
    // Integer division rounds down, so 100 means a complete block: 4095 of 4096 values give 99,
    // and 1024 give 25.
    const uint64_t percent = (s.WriteCounter - s.OldestIndex) * 100 / static_cast<uint64_t>(values);
    if (percent >= 100) {
        // The negative value makes later calls return at once.
        p.an.AcquisitionPercent = -1;
        p.an.AnalysisTime = p.oldest;
        p.an.ReadIndex = BIGBUF_TimeToSampleIndex(&s, p.an.AnalysisTime);
    } else {
        p.an.AcquisitionPercent = static_cast<int32_t>(percent);
        p.ok = false;
        p.resultState = kStateMissingInput;
    }
}

// The newest data reach the time.
bool DataReach(const T_AnalysisPass& p, long double time)
{
    return p.newest >= time;
}

// Runs the trigger's state machine on Sweep.State: 0 without a spectrum trigger, 1 while a trigger
// is awaited, 2 while lines run freely, 3 when the trigger is known but its data are not. It moves
// the cursor and sets or clears ok, so it must come before the block is read.
void HandleTrigger(T_AnalysisPass& p)
{
    T_AnalyserSweep& w = p.an.Sweep;
    const int32_t trigger = UConfig.Analyser[p.an.Index].TrigOptions;
    const double pretrigger = UConfig.Trigger.PretriggerTime;
    const double duration = p.timing.FftDuration;
    if ((trigger & CFG_TRIG_SPECTRUM) == 0) {
        w.State = 0;
        return;
    }
    // The mask is compared as a whole, so all bits of the single sweep option must be set. A
    // scrolling waterfall takes the other branch and runs freely in state 2.
    if ((trigger & CFG_TRIG_SINGLE_SWEEP) == CFG_TRIG_SINGLE_SWEEP &&
        UConfig.Display[p.an.Index].WaterScrollEnabled == 0) {
        switch (w.State) {
            case 0:
            case 2:
                // The sweep has no lines left: wait for the next trigger, and compute nothing in
                // this hop.
                if (w.LinesLeft <= 0) {
                    w.State = 1;
                    p.ok = false;
                }
                break;
            case 1: {
                p.ok = false;
                long double t = std::max(p.an.AnalysisTime, p.oldest);
                // The cursor stands the pretrigger time before its trigger, so the search starts
                // that much later. With 0.5 s and the cursor at 99.5 the search starts at 100.0; a
                // trigger at 103.0 puts the cursor at 102.5.
                if (pretrigger > 0.0) t += pretrigger;
                const double next = ANALYSER_Engine.NextTriggerTime(static_cast<double>(t));
                // A negative time means that no trigger was found; the state stays 1 and the
                // cursor stays put.
                if (next >= 0.0) {
                    t = next - pretrigger;
                    p.an.AnalysisTime = t;
                    p.an.ReadIndex = BIGBUF_TimeToSampleIndex(&p.status[0], t);
                    // The sweep starts once its whole first FFT has arrived: from 102.5 with an
                    // FFT of 1 s, data up to 103.5 are needed.
                    if (DataReach(p, t + duration)) {
                        p.an.StartSweep();
                        p.ok = true;
                    } else {
                        w.State = 3;
                    }
                }
                break;
            }
            case 3:
                if (DataReach(p, p.an.AnalysisTime + duration)) {
                    p.an.StartSweep();
                    p.ok = true;
                } else {
                    p.ok = false;
                    // Still too few data: back to state 1, whose search begins from the cursor
                    // kept here.
                    w.State = 1;
                }
                break;
            default:
                p.an.StartSweep();
                break;
        }
    } else {
        w.State = 2;
    }
    // The value 1 exactly, with no other option bit, gives each FFT its own trigger. This
    // overrides the state 2 set above, which keeps CheckFreeRunningCursor from moving the cursor.
    // No pretrigger time is taken off here.
    if (trigger == 1) {
        w.State = 1;
        p.ok = false;
        const double next = ANALYSER_Engine.NextTriggerTime(static_cast<double>(p.an.AnalysisTime));
        if (next >= 0.0 && DataReach(p, next + duration)) {
            p.an.AnalysisTime = next;
            p.ok = true;
        }
    }
}

// The driver waits for data that have not arrived yet. That is the normal state of a live
// analysis between two FFTs, not a missing input: the analyser's component shows the missing
// input only when the newest data are older than two line intervals (at least a second).
void WaitForData(T_AnalysisPass& p)
{
    p.ok = false;
    // A line interval of 0.2 s gives a limit of 1 s, an interval of 3 s gives 6 s.
    const double stale = std::max(2.0 * p.timing.LineInterval, 1.0);
    if (p.nowUtc - static_cast<double>(p.newest) > stale) p.resultState = kStateMissingInput;
}

// False when the pass is to end now (the data have not arrived yet).
bool CheckFreeRunningCursor(T_AnalysisPass& p)
{
    // Direct analysis positions itself by ReadIndex, and a spectrum trigger outside state 2 owns
    // the cursor; neither may be corrected here.
    if (p.mode != ANALYSIS_MODE_NONE ||
        ((UConfig.Analyser[p.an.Index].TrigOptions & CFG_TRIG_SPECTRUM) != 0 && p.an.Sweep.State != 2))
        return true;
    const double hop = p.timing.HopTime;
    // The cursor may lie at most one hop before the oldest data.
    if (p.an.AnalysisTime < p.oldest - hop) p.an.AnalysisTime = p.oldest - hop;
    if (p.newest > 0.0L && p.an.AnalysisTime > p.newest) {
        // A cursor slightly ahead of the data just waits for them; one far ahead is put back onto
        // the newest time. With a hop of 0.1 s, 0.4 s ahead waits and 3 s ahead is put back.
        if (p.an.AnalysisTime - p.newest < 10.0L * hop) {
            WaitForData(p);
            return false;
        }
        p.an.AnalysisTime = p.newest;
    }
    return true;
}

// Reads one FFT's input per channel into InputBlocks and takes the measured sampling rates from
// the blocks. It stops at the first channel that fails, so no FFT is made from an incomplete set.
void ReadBlocks(T_AnalysisPass& p)
{
    const int values = p.timing.InputValuesPerFft;
    for (int c = 0; c < p.channels && p.ok; ++c) {
        // By time, each channel gets its index from its own ring status, which keeps the channels
        // aligned even when their rings count samples differently. The index is a local copy, so
        // the read cannot change ReadIndex.
        uint64_t index = p.mode == ANALYSIS_MODE_DIRECT
                             ? p.an.ReadIndex
                             : BIGBUF_TimeToSampleIndex(&p.status[c], p.an.AnalysisTime);
        TFloatAr& block = p.an.InputBlocks[c];
        if (!TFloatAr_SetSize(&block, 2u * static_cast<uint32_t>(p.timing.FftSize))) {
            p.ok = false;
            break;
        }
        T_ChunkInfo info{};
        ChunkInfo_Init(&info);
        const int read = BIGBUF_ReadSamples(p.rings[c], BIGBUF_READ_FROM_OLDEST, values, &index, &info, block.pfltData);
        if (c == 0) {
            p.chunk = info;
            p.an.NewestChunkInfo = info;
        }
        // A rate of zero keeps the one from the FFT timing.
        if (info.PrecSamplingRate > 0.0) p.timing.ChannelRate[c] = info.PrecSamplingRate;
        const long double blockTime = info.UnixTime;
        // The cursor follows a block that starts more than one hop and 1 ms late: with a hop of
        // 0.1 s and the cursor at 50.0, a block at 50.5 moves it, one at 50.1 does not. Channels
        // read after that use the new time. With a spectrum trigger the cursor stays where the
        // trigger put it.
        if ((UConfig.Analyser[p.an.Index].TrigOptions & CFG_TRIG_SPECTRUM) == 0 &&
            blockTime > p.an.AnalysisTime + p.timing.HopTime + 0.001L) {
            p.an.AnalysisTime = blockTime;  // samples were lost: follow the data
        }
        // A short block must not be transformed, since its tail would not belong to the signal
        // just read.
        if (read < values) {
            p.ok = false;
            p.resultState = kStateMissingInput;
        }
    }
    if (p.ok && p.an.Index == 0) {
        CLI_DebugValues[0] = static_cast<double>(p.an.ReadIndex);
        CLI_DebugValues[1] = static_cast<double>(p.an.ReadIndex - p.an.PublishedReadIndex);
        p.an.PublishedReadIndex = p.an.ReadIndex;
    }
}

// The spectrum of channel c as the analyser's NewestSpectra entry from its current FFT output.
void BuildChannelSpectrum(T_AnalysisPass& p, int c, int outputValues, double frequencyOffset)
{
    const int phase = SPECDISP_GetPhaseMode(p.an.Index, c);
    const T_AnalyserChannelConfig& set = UConfig.Analyser[p.an.Index].Channel[SPECDISP_GetFftParamSet(p.an.Index, c)];
    if (UConfig.Display[p.an.Index].ReassignmentFlags != 0) return;
    // The main window makes its analyser's records when it is created; an analyser without a
    // window makes its own on its first line.
    if (Newest(p, c) == nullptr) Newest(p, c) = NewDefaultSpectrum();
    // These phase modes give each channel a spectrum of its own in its own slot.
    if (phase == 0 || phase == 2 || phase == 4) {
        MakeSpectrumFromFft(&Newest(p, c), phase, set.WindowFunc, 0, p.an.FftOutputs[c].pfltData, nullptr,
                            outputValues, p.timing.ChannelRate[c], frequencyOffset, p.timing.FftSize, p.an.UserDbOffset,
                            0, c, p.rings[c], &p.chunk);
    } else if (phase == 1 && c == p.channels - 1 && p.channels >= 2) {
        // The direction finder needs the FFTs of channels 0 and 1, so it runs at the last channel
        // and writes slot 0. Setting c to 0 also makes the marks set below go to that record.
        c = 0;
        // AccumulateDirectionLine has already put the averaged line into slot 0; building from the
        // latest FFT pair would overwrite it. The flag is used up here.
        if (p.directionLineMade) {
            p.directionLineMade = false;
            return;
        }
        MakeSpectrumFromFft(&Newest(p, 0), SPECSRC_DIRECTION_FINDER, set.WindowFunc, 0,
                            p.an.FftOutputs[0].pfltData, p.an.FftOutputs[1].pfltData, outputValues,
                            p.timing.ChannelRate[0], frequencyOffset, p.timing.FftSize, p.an.UserDbOffset, 0, 0,
                            p.rings[0], &p.chunk);
    } else {
        return;
    }
    if (IsValidSpectrum(Newest(p, c))) {
        Newest(p, c)->iChannel = c;
        Newest(p, c)->iAvrgCount = p.timing.FftsPerLine > 1 ? -1 : 1;
    }
}

}  // namespace

double ANALYSIS_ChannelFrequencyOffset(const T_Analyser& analyser, int c)
{
    // Section 1 serves each channel above 0 when the second channel is connected; otherwise all
    // channels use section 0.
    const int section = c > 0 && ChannelConnected(1) ? 1 : 0;
    return ANALYSIS_SectionFrequencyOffset(analyser.Index, section);
}

namespace {

// Direction finding with several FFTs per line: both channels' FFT outputs are added to the
// analyser's accumulating record; when it holds the FFTs of one line it becomes the line's
// spectrum in slot 0. True when the line is complete.
bool AccumulateDirectionLine(T_AnalysisPass& p, int outputValues)
{
    if (p.channels < 2 || UConfig.Display[p.an.Index].ReassignmentFlags != 0) return false;
    T_SPECTRUM*& triples = p.an.DirectionTriples;
    // The record lives in the analyser, so a line can gather its FFTs over several runs.
    if (!IsValidSpectrum(triples)) triples = NewSpectrum(SPECTRUM_TYPE_TRIPLES, 3, 1);
    const T_AnalyserChannelConfig& set = UConfig.Analyser[p.an.Index].Channel[SPECDISP_GetFftParamSet(p.an.Index, 0)];
    // The same frequency offset as a line made from one FFT at the last channel.
    const double offset = ANALYSIS_ChannelFrequencyOffset(p.an, 1);
    if (!IsValidSpectrum(triples) ||
        !MakeSpectrumFromFft(&triples, SPECSRC_DIRECTION_FINDER, set.WindowFunc, SPECTRUM_TYPE_TRIPLES,
                             p.an.FftOutputs[0].pfltData, p.an.FftOutputs[1].pfltData, outputValues,
                             p.timing.ChannelRate[0], offset, p.timing.FftSize, p.an.UserDbOffset, 0, 0, p.rings[0],
                             &p.chunk)) {
        return false;
    }
    // With 4 FFTs per line the first three calls end here and the fourth converts the sum.
    if (triples->iAvrgCount < p.timing.FftsPerLine) return false;
    triples->iChannel = 0;
    if (!IsValidSpectrum(Newest(p, 0))) Newest(p, 0) = NewSpectrum(SPECTRUM_TYPE_RDF, 1, 1);
    p.directionLineMade = IsValidSpectrum(Newest(p, 0)) && CDF_MakeRdfSpectrum(triples, &Newest(p, 0));
    // After a failed conversion the count would still be full. The line is due all the same, and
    // BuildChannelSpectrum makes it from the latest FFT pair because directionLineMade is false.
    if (!p.directionLineMade) triples->iAvrgCount = 0;  // start the next line afresh
    return true;
}

// Whether channel c's FFT completes a waterfall line.
bool EmissionDue(T_AnalysisPass& p, int c, int outputValues)
{
    const int last = p.channels - 1;
    // With one FFT per line each channel completes its line at once, except that spectrum maths
    // waits for the last channel.
    if (p.timing.FftsPerLine <= 1) return !p.mathReduced || c == last;
    switch (SPECDISP_GetPhaseMode(p.an.Index, c)) {
        case 0:
            AccumulateLineAverage(p.an.FftOutputs[c].pfltData, &p.an.LineAverages[c], outputValues);
            if (p.an.LineAverages[c].Count < p.timing.FftsPerLine) return false;
            // The average replaces the channel's FFT output, from which BuildChannelSpectrum then
            // makes the line.
            TakeLineAverage(&p.an.LineAverages[c], p.an.FftOutputs[c].pfltData, outputValues);
            return true;
        case 1:
            return c == last && AccumulateDirectionLine(p, outputValues);
        default:
            // No averaging in the other phase modes: with 4 FFTs per line, the line comes from the
            // fourth FFT alone.
            if (++p.an.FftsSinceLine[c] < p.timing.FftsPerLine) return false;
            p.an.FftsSinceLine[c] = 0;
            return true;
    }
}

void AverageTriggeredLine(const T_AnalysisPass& p, int c, int line)
{
    const T_AnalyserConfig& analyser = UConfig.Analyser[p.an.Index];
    if ((analyser.TrigOptions & CFG_TRIG_SINGLE_SWEEP) != CFG_TRIG_SINGLE_SWEEP ||
        UConfig.Display[p.an.Index].WaterScrollEnabled != 0 || analyser.TriggeredAverages <= 1) {
        return;
    }
    // When the count passes the limit it is halved along with a scaling of the sum, so that new
    // sweeps keep their weight: with a limit of 10, a count of 11 becomes 5.
    if (line == 0 && ++p.an.TriggeredAverageCount > analyser.TriggeredAverages) {
        SPECDISP_ScaleTriggeredAverage(p.an.Index, 50.0);
        p.an.TriggeredAverageCount /= 2;
    }
    SPECDISP_AccumulateTriggeredAverage(p.an.Index, line, p.an.Waterfall.Capacity, Newest(p, c), Newest(p, c));
}

// The level pairs of channels 0 and 1 go into the spectrum's four level fields.
void StoreLevels(T_SPECTRUM* spectrum, const double levels[4][2])
{
    spectrum->fltInputMin1 = static_cast<float>(levels[0][0]);
    spectrum->fltInputMax1 = static_cast<float>(levels[0][1]);
    spectrum->fltInputMin2 = static_cast<float>(levels[1][0]);
    spectrum->fltInputMax2 = static_cast<float>(levels[1][1]);
}

// A spectrum of the line becomes its channel's current spectrum, which is published: the line
// carries the analyser's user dB offset as its scale offset.
void KeepCurrent(T_AnalysisPass& p, T_SPECTRUM* spectrum)
{
    if (!IsValidSpectrum(spectrum)) return;
    // A negative slot means that the channel has no place in CurrentSpectra, so nothing is kept.
    const int slot = SPECFEED_Slot(p.an.Index, spectrum->iChannel);
    if (slot < 0) return;
    if (CurrentSpectra[slot] == nullptr) CurrentSpectra[slot] = NewDefaultSpectrum();
    if (CurrentSpectra[slot] != spectrum) CopySpectrum(spectrum, &CurrentSpectra[slot]);
    // Set after the copy, which would otherwise bring in the source's value. Validity is tested
    // again because making or copying the record may have failed.
    if (IsValidSpectrum(CurrentSpectra[slot])) CurrentSpectra[slot]->dblScaleOffset = p.an.UserDbOffset;
}

// The spectra of one waterfall line are complete: keep them and publish the line. Export, the
// interpreter's events, the watch list and the web pages take it from the feed.
void StoreLine(T_AnalysisPass& p)
{
    T_SPECTRUM* first = Newest(p, 0);
    if (IsValidSpectrum(first)) {
        StoreLevels(first, p.levels);
    }
    if (p.channels >= 2 && IsValidSpectrum(Newest(p, 1))) {
        StoreLevels(Newest(p, 1), p.levels);
    }
    // In phase mode 1 both channels are combined in slot 0, so one record stands for the line.
    const bool oneSpectrum = p.mathReduced || SPECDISP_GetPhaseMode(p.an.Index, 0) == 1;
    const int count = oneSpectrum ? 1 : p.channels;
    for (int c = 0; c < count; ++c) KeepCurrent(p, Newest(p, c));
    ++p.spectraCount;
    // The feed gets the address of channel 0's slot and a count, so the slots of an analyser's
    // channels must be adjacent.
    SPECFEED_Publish(p.an.Index, &CurrentSpectra[SPECFEED_Slot(p.an.Index, 0)], count);
}

// Transforms the blocks of one hop. Channels run in ascending order because the maths, the
// correlogram and the direction finder combine earlier outputs at the last channel.
void ComputeChannels(T_AnalysisPass& p)
{
    const T_DisplayConfig& display = UConfig.Display[p.an.Index];
    const T_AnalyserWaterfallLines& w = p.an.Waterfall;
    const int last = p.channels - 1;
    const int window = UConfig.Analyser[p.an.Index].Channel[0].WindowFunc;
    // Levels of a channel that is not computed in this hop are stored as zero.
    std::memset(p.levels, 0, sizeof p.levels);
    p.mathReduced = false;
    p.directionLineMade = false;
    bool lineDone = false;
    for (int c = 0; c < p.channels; ++c) {
        // An eighth more than a line's samples, at most the block: 1024 samples per line give 1152
        // from a block of 4096, but 1000 from a block of 1000.
        const int nUse = std::min(p.timing.SamplesPerLine * 9 / 8, p.timing.InputValuesPerFft);
        if (!TFloatAr_SetSize(&p.an.FftOutputs[c], 2u * static_cast<uint32_t>(p.timing.FftSize))) continue;
        const int nOut = std::min(static_cast<int>(TFloatAr_GetSize(&p.an.FftOutputs[c])), p.timing.InputValuesPerFft);
        // Moves the time from the block's first sample to the middle of the FFT: 8192 points at
        // 48000 per second add about 0.085 s. Done at channel 0 alone, as the channels share the
        // chunk.
        if (c == 0 && p.chunk.PrecSamplingRate > 0.0) {
            p.chunk.UnixTime += p.timing.FftSize * 0.5 / p.chunk.PrecSamplingRate;
        }
        const double offset = ANALYSIS_ChannelFrequencyOffset(p.an, c);
        ComputeChannelSpectrum(p.an, c, nUse, p.timing.FftSize, window, &p.chunk, p.levels[c]);
        if (display.ReassignmentFlags == 0) {
            if (display.SpectrumMathOptions != 0 && SPECDISP_GetPhaseMode(p.an.Index, c) == 0 && p.channels >= 2) {
                // At the last channel the outputs of channels 0 and 1 are both ready.
                if (c == last) {
                    SPECDISP_DivideArrays(display.SpectrumMathOptions, p.an.FftOutputs[0].pfltData,
                                          p.an.FftOutputs[1].pfltData, p.timing.FftSize / 2);
                }
                p.mathReduced = true;
            }
            if (display.CorrelogramVisible != 0 && c == last) {
                SPECDISP_ComputeCorrelogram(p.an.FftOutputs[0].pfltData,
                                            p.channels >= 2 ? p.an.FftOutputs[1].pfltData : nullptr, &p.chunk,
                                            p.timing.FftSize / 2, &p.an.Correlogram);
            }
        }
        ++p.fftCount;
        // The cursor moves once per hop, however many channels there are, while fftCount counts
        // each channel's FFT.
        if (c == 0) p.an.AnalysisTime += p.timing.HopTime;
        if (!EmissionDue(p, c, nOut)) continue;
        p.resultState = kStateActive;
        // The line number within the sweep: 500 lines with the current line at 498 give 2, plus
        // the lines this pass has already made.
        const int line = (w.CurrentLine > 0 ? w.Lines - w.CurrentLine : 0) + p.spectraCount;
        if (!(p.mathReduced && c != last)) BuildChannelSpectrum(p, c, nOut, offset);
        AverageTriggeredLine(p, c, line);
        if (c == last) lineDone = true;
    }
    // Published after the loop, when the last channel has completed the line, so that consumers
    // get the channels of a line together.
    if (lineDone) StoreLine(p);
}

// Makes hops until the line budget, the data or the guard runs out, then updates the analysis time
// per FFT.
void RunPass(T_AnalysisPass& p)
{
    const T_AnalysisRun& run = *p.run;
    p.fftCount = 0;
    p.spectraCount = 0;
    const int64_t passStart = PassCounter();
    const int32_t averagerCount = p.an.LineAverages[0].Count;
    p.averagerAdvanced = false;
    for (;;) {
        if (p.mode == ANALYSIS_MODE_DIRECT) {
            // With no more file data, this hop still works on what the ring holds and is then the
            // last one.
            if (run.FillFromFile == nullptr || run.FillFromFile(p.an.ReadIndex, p.timing.FftSize, p.timing.FftSize) == 0) {
                p.guard = 0;
                p.resultState = kStateMissingInput;
            }
            BIGBUF_GetStatus(p.rings[0], &p.status[0]);
            // Filling the ring may have overwritten the samples at ReadIndex; reading goes on at
            // the oldest sample left.
            if (p.an.ReadIndex < p.status[0].OldestIndex) p.an.ReadIndex = p.status[0].OldestIndex;
            if (p.an.ReadIndex + static_cast<uint64_t>(p.timing.InputValuesPerFft) > p.status[0].WriteCounter) p.guard = 0;
        }
        TrackAcquisition(p);
        HandleTrigger(p);
        if (!CheckFreeRunningCursor(p)) break;
        // The cursor check looks at the start of the block; here its end must be written too. A
        // block of 4096 values at index 10000 needs a write counter of at least 14096.
        if (p.mode == ANALYSIS_MODE_NONE &&
            BIGBUF_TimeToSampleIndex(&p.status[0], p.an.AnalysisTime) +
                    static_cast<uint64_t>(p.timing.InputValuesPerFft) >
                p.status[0].WriteCounter) {
            WaitForData(p);
        }
        if (p.ok && !p.an.IsPaused()) ReadBlocks(p);
        // Runs even when ok is false or the analyser is paused, so an ended input can still move
        // on.
        if (run.FollowInputEnd && g_inputEndStep != nullptr) g_inputEndStep();
        if (p.ok && !p.an.IsPaused() && UConfig.Display[p.an.Index].SpectrumActive != 0) ComputeChannels(p);
        // Tested after each hop and then kept, since a completed line can bring the count back to
        // its starting value before the pass ends.
        if (p.an.LineAverages[0].Count != averagerCount) p.averagerAdvanced = true;
        // Direct analysis advances by this index; reads by time follow AnalysisTime, which
        // ComputeChannels moves.
        p.an.ReadIndex += static_cast<uint64_t>(p.timing.InputValuesPerHop);
        if (--p.guard < 0) break;
        if (p.mode == ANALYSIS_MODE_NONE && p.an.IsPaused()) break;  // nothing is read while paused
        // The budget counts lines, not FFTs: 10 lines of 4 FFTs take 40 hops.
        const bool again = !PerSpectrumActions() && p.spectraCount < p.maxSpectra &&
                           (p.ok || p.mode == ANALYSIS_MODE_DIRECT);
        if (!again) break;
        // The blocks of the next iteration are read from a fresh status of the rings.
        if (p.mode == ANALYSIS_MODE_NONE) ReadStatus(p);
    }
    if (p.fftCount > 0 && !p.an.IsPaused() && UConfig.Display[p.an.Index].SpectrumActive != 0) {
        // 12 ms for 4 FFTs give 3000 microseconds each. The test of fftCount above also prevents a
        // division by zero.
        const uint64_t micros = static_cast<uint64_t>((PassCounter() - passStart) * 1000000 / kPassCounterFrequency);
        FollowRise(&p.an.AnalysisTimePerFft_us, micros / static_cast<uint64_t>(p.fftCount));
    }
}

// What the pass did goes into the run's result: the counts add up, the state is the last pass's.
void NotePass(const T_AnalysisPass& p, T_AnalysisResult& result)
{
    result.Produced = p.spectraCount > 0;
    result.Ffts += p.fftCount;
    result.Channels = p.channels;
    result.LineAveragerAdvanced = result.LineAveragerAdvanced || p.averagerAdvanced;
    // Copied after the pass because ReadBlocks may have put measured rates into it, which the
    // interim spectra then use.
    result.Timing = p.timing;
    result.Chunk = p.chunk;
    result.DirectionLineMade = p.directionLineMade;
}

}  // namespace

bool ANALYSIS_Run(T_Analyser& an, const T_AnalysisRun& run, T_AnalysisResult* result)
{
    T_AnalysisResult ignored;
    T_AnalysisResult& r = result != nullptr ? *result : ignored;
    // Cleared first, since NotePass adds to the FFT count.
    r = T_AnalysisResult{};
    T_AnalysisPass p{an, &run, run.NowUtc, run.Mode, run.MaxSpectra};
    const bool main = an.Index == 0;
    // Starting from the state now shown leaves it unchanged when a run neither makes a line nor
    // lacks input.
    p.resultState = main ? ANALYSER_Engine.GetComponentState(kComponentMainAnalyser) : 0;
    T_DisplayConfig& display = UConfig.Display[an.Index];
    // Must precede the FFT timing, which is worked out from these display settings.
    if (display.AutoScrollSpeed != 0) display.WaterScrollInterval = SPECDISP_GetAutoLineInterval(an.Index);
    if (an.Ring(0) == nullptr) {
        if (main) ANALYSER_Engine.SetComponentState(kComponentMainAnalyser, kStateMissingInput);
        return false;
    }
    SPECDISP_CalcFftTiming(&UConfig.Analyser[an.Index], &display, &p.timing);
    // Four is the size of the pass's channel arrays; analysers other than the main one use a
    // single channel.
    p.channels = std::clamp(p.timing.ActiveChannels, 1, main ? 4 : 1);
    ChunkInfo_Init(&p.chunk);
    ReadStatus(p);
    // Brings the cursor into the range the rings hold: up to the oldest data, or back to the
    // newest when it is more than a line interval ahead.
    if (p.oldest > 0.0L && an.AnalysisTime < p.oldest) an.AnalysisTime = p.oldest;
    if (an.AnalysisTime > p.newest + p.timing.LineInterval) an.AnalysisTime = p.newest;
    for (;;) {
        RunPass(p);
        NotePass(p, r);
        // Further passes are made just for per-spectrum actions; otherwise RunPass has already
        // looped over the hops itself.
        if (--p.guard < 0 || !PerSpectrumActions() || p.spectraCount >= run.MaxSpectra ||
            !(p.ok || run.Mode == ANALYSIS_MODE_DIRECT))
            break;
        ReadStatus(p);
    }
    if (main) ANALYSER_Engine.SetComponentState(kComponentMainAnalyser, p.resultState);
    return r.Produced;
}

void ANALYSIS_BuildInterimSpectra(T_Analyser& an, const T_AnalysisResult& run)
{
    // The time, budget and run stay empty because BuildChannelSpectrum, the sole step used here,
    // does not read them.
    T_AnalysisPass p{an, nullptr, 0.0, ANALYSIS_MODE_NONE, 0};
    p.timing = run.Timing;
    p.channels = run.Channels;
    p.chunk = run.Chunk;
    p.directionLineMade = run.DirectionLineMade;
    for (int c = 0; c < p.channels; ++c) p.rings[c] = an.Ring(c);
    for (int c = 0; c < p.channels; ++c) {
        const int nOut = std::min(static_cast<int>(TFloatAr_GetSize(&an.FftOutputs[c])), p.timing.InputValuesPerFft);
        BuildChannelSpectrum(p, c, nOut, ANALYSIS_ChannelFrequencyOffset(an, c));
    }
}

ANALYSIS_InputEndStep ANALYSIS_SetInputEndStep(ANALYSIS_InputEndStep step)
{
    // Null switches the step off, as RunPass tests for it.
    return std::exchange(g_inputEndStep, step);
}

bool RunAnalyserWithoutWindow(T_Analyser& analyser, double nowUtc, int maxSpectra)
{
    // No file source and no following of the input's end: both keep their defaults.
    T_AnalysisRun run;
    run.NowUtc = nowUtc;
    run.MaxSpectra = maxSpectra;
    run.Mode = ANALYSIS_MODE_NONE;
    return ANALYSIS_Run(analyser, run);
}
