// The hand-over of mixer and counter set-ups from the main thread to the sound thread.
#include "engine/chain_handover.h"

#include <atomic>
#include <mutex>

#include "config/user_config.h"
#include "dsp/frequency_counter.h"
#include "engine/circuit_nodes.h"
#include "engine/frequency_mixers.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"

namespace {

constexpr uint32_t kCounterBit = 1u << CFG_NUM_FREQ_MIXERS;

// The set-ups waiting, guarded by the lock; the bits say which are new. The sound thread only
// tries the lock, so it never waits for the main thread.
std::mutex g_lock;
std::atomic<uint32_t> g_pending{0};
T_FreqMixerSetup g_mixers[CFG_NUM_FREQ_MIXERS];
// Both mixers share one Hilbert FIR: the length asked for last is the one in force.
int g_hilbertLength = 0;
T_CounterConfig g_counter{};

void Apply(uint32_t bits, const T_FreqMixerSetup* mixers, const T_CounterConfig& counter)
{
    for (int i = 0; i < CFG_NUM_FREQ_MIXERS; ++i) {
        if ((bits & (1u << i)) != 0) SOUND_InitFrequencyMixerAt(&SOUND_FreqMixers[i], mixers[i]);
    }
    if ((bits & kCounterBit) != 0) {
        COUNTER_Init(&SOUND_Counter, counter.Mode, counter.Options, counter.TriggerLevel, counter.Hysteresis,
                     counter.GateTime, counter.HoldoffTime, 0);
    }
}

// Main thread: carries the requests out at once while no sound thread exists to race with.
void ServeWithoutThread()
{
    if (SOUND_Thread == nullptr) SOUND_ServeChainRequests();
}

}  // namespace

void SOUND_RequestMixerInit(int mixer)
{
    if (mixer < 0 || mixer >= CFG_NUM_FREQ_MIXERS) return;
    const T_FreqMixerConfig& c = UConfig.Mixer[mixer];
    const T_FreqMixerSetup setup{static_cast<float>(c.MixerFrequency), c.MixerSideband, c.MixerDcReject != 0,
                                 c.FreqMixerEnabled != 0, UConfig.MixerHilbertLength,
                                 SOUND_UpdateSampleRates(NODE_L1)};
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_mixers[mixer] = setup;
        g_hilbertLength = setup.HilbertLength;
        g_pending.fetch_or(1u << mixer, std::memory_order_release);
    }
    ServeWithoutThread();
}

void SOUND_RequestCounterInit()
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_counter = UConfig.Counter;
        g_pending.fetch_or(kCounterBit, std::memory_order_release);
    }
    ServeWithoutThread();
}

void SOUND_ServeChainRequests()
{
    if (g_pending.load(std::memory_order_acquire) == 0) return;
    std::unique_lock<std::mutex> guard(g_lock, std::try_to_lock);
    if (!guard.owns_lock()) return;
    T_FreqMixerSetup mixers[CFG_NUM_FREQ_MIXERS];
    for (int i = 0; i < CFG_NUM_FREQ_MIXERS; ++i) {
        mixers[i] = g_mixers[i];
        mixers[i].HilbertLength = g_hilbertLength;
    }
    const T_CounterConfig counter = g_counter;
    const uint32_t bits = g_pending.exchange(0, std::memory_order_acq_rel);
    guard.unlock();
    Apply(bits, mixers, counter);
}

uint32_t SOUND_PendingChainRequests()
{
    return g_pending.load(std::memory_order_acquire);
}
