// The analysers' own state: rings, time cursor, pause, and the buffers they free.
#include "analysis/analyser.h"

#include <algorithm>
#include <iterator>

#include "config/user_config.h"
#include "engine/circuit_switching.h"
#include "engine/tap_points.h"
#include "engine/trigger_times.h"
#include "util/memory.h"

// Keeps the two analysers' state: they look up their sample rings, move the time cursor, pause,
// start sweeps and free what they own. The table below is their link to the sound engine, as
// function pointers that can be replaced at run time. The analysers are built on first use, and
// both a reset and destruction go through the same freeing routine.
constinit T_AnalyserEngine ANALYSER_Engine = {
    InitBigBuffers,
    [](int component) { return static_cast<int>(SOUND_GetComponentState(component)); },
    [](int component, int state) { SOUND_SetComponentState(component, state); },
    SOUND_GetNextTriggerTime,
};

namespace {

constexpr int kSecondAnalyserRing = 4;

}  // namespace

T_Analyser::T_Analyser(int index) : Index(index == 1 ? 1 : 0) {}

T_Analyser::~T_Analyser()
{
    FreeBuffers();
}

T_BigBuf* T_Analyser::Ring(int channel) const
{
    if (channel < 0 || channel >= ANALYSER_CHANNELS) return nullptr;
    // Analyser 1 has a single input, so its channels 1 to 3 yield null.
    if (Index == 1) return channel == 0 ? BigBuffers[kSecondAnalyserRing].load() : nullptr;
    return BigBuffers[channel].load();
}

void T_Analyser::SetAnalysisTime(long double unixTime)
{
    AnalysisTime = unixTime < 0.0L ? 0.0L : unixTime;
}

void T_Analyser::SetPaused(bool paused)
{
    T_BigBufStatus status{};
    T_BigBuf* ring = Ring(0);
    // Only a real change from paused to running moves the cursor; resuming a running analyser
    // would otherwise skip samples. Without a ring or a valid status the cursor stays where it
    // was.
    if (!paused && Paused != 0 && ring != nullptr && BIGBUF_GetStatus(ring, &status) != 0) {
        SetAnalysisTime(status.NewestUnixTime);
    }
    Paused = paused ? 1 : 0;
    UConfig.Display[Index].SpectrumActive = paused ? 0 : 1;
}

void T_Analyser::StartSweep()
{
    if (Sweep.State == ANALYSER_SWEEP_SCROLLING) return;
    Sweep.State = ANALYSER_SWEEP_SCROLLING;
    Sweep.LinesLeft = Waterfall.Lines;
    // Rows count from 0, so with 200 lines the sweep begins at row 199.
    Waterfall.CurrentLine = Waterfall.Lines - 1;
    ++Sweep.Starts;
}

// Only the counts go to zero; the buffers stay allocated.
void T_Analyser::ClearLineAverageCounts()
{
    LineAverages[0].Count = 0;
    LineAverages[1].Count = 0;
    if (DirectionTriples != nullptr) DirectionTriples->iAvrgCount = 0;
    std::fill(std::begin(FftsSinceLine), std::end(FftsSinceLine), 0);
}

void T_Analyser::FreeBuffers()
{
    for (int channel = 0; channel < ANALYSER_CHANNELS; ++channel) {
        TFloatAr_SetSize(&InputBlocks[channel], 0);
        TFloatAr_SetSize(&FftOutputs[channel], 0);
        delete ChannelFft[channel];
        // Nulled so that a second call, as when the destructor follows a reset, deletes nothing
        // twice.
        ChannelFft[channel] = nullptr;
        UTL_free(LineAverages[channel].Values);
        LineAverages[channel] = T_LINE_AVERAGE{};
    }
    DeleteSpectrum(&DirectionTriples);
    std::fill(std::begin(FftsSinceLine), std::end(FftsSinceLine), 0);
}

void T_Analyser::Reset()
{
    FreeBuffers();
    RestartAveraging = 0;
    Paused = 0;
    AcquisitionPercent = 0;
    PublishedReadIndex = 0;
    AnalysisTime = 0.0L;
    LastProductiveRun = 0;
    LastIdleRun = 0;
}

T_Analyser& ANALYSER_Get(int index)
{
    // The objects cannot be copied; each element is constructed in place from its initialiser.
    static T_Analyser analysers[ANALYSER_COUNT] = {T_Analyser(0), T_Analyser(1)};
    return analysers[index == 1 ? 1 : 0];
}
