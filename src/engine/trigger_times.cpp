// The recorder's trigger times.
#include "engine/trigger_times.h"

#include <mutex>

long double SOUND_TriggerTimes[SOUND_TRIGGER_RING_SIZE] = {};
int32_t SOUND_TriggerTimeHead = 0;

namespace {
// The sound thread adds, the main thread reads: both hold it for a few lines only.
std::mutex g_triggerTimesLock;
}  // namespace

void SOUND_ClearTriggerTimes()
{
    const std::lock_guard<std::mutex> lock(g_triggerTimesLock);
    for (long double& t : SOUND_TriggerTimes) t = 0.0L;
    SOUND_TriggerTimeHead = 0;
}

void SOUND_AddTriggerTime(long double unixTime)
{
    const std::lock_guard<std::mutex> lock(g_triggerTimesLock);
    SOUND_TriggerTimes[SOUND_TriggerTimeHead % SOUND_TRIGGER_RING_SIZE] = unixTime;
    ++SOUND_TriggerTimeHead;
}

long double SOUND_GetLatestTriggerTime()
{
    const std::lock_guard<std::mutex> lock(g_triggerTimesLock);
    return SOUND_TriggerTimeHead > 0
               ? SOUND_TriggerTimes[(SOUND_TriggerTimeHead - 1) % SOUND_TRIGGER_RING_SIZE]
               : 0.0L;
}

double SOUND_GetNextTriggerTime(double afterTime)
{
    const std::lock_guard<std::mutex> lock(g_triggerTimesLock);
    double next = -1.0;
    const int count = SOUND_TriggerTimeHead < SOUND_TRIGGER_RING_SIZE ? SOUND_TriggerTimeHead
                                                                      : SOUND_TRIGGER_RING_SIZE;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(SOUND_TriggerTimes[i]);
        if (t > afterTime && (next < 0.0 || t < next)) next = t;
    }
    return next;
}
