// The trigger-time ring.
#include "engine/trigger_times.h"

#include <mutex>

long double SOUND_TriggerTimes[SOUND_TRIGGER_RING_SIZE] = {};
int32_t SOUND_TriggerTimeHead = 0;

namespace {
std::mutex g_triggerTimesLock;
long double g_lastAdded = -1.0L;
}  // namespace

void SOUND_ClearTriggerTimes()
{
    const std::lock_guard<std::mutex> lock(g_triggerTimesLock);
    for (long double& t : SOUND_TriggerTimes) t = -1.0L;
    SOUND_TriggerTimeHead = 0;
    g_lastAdded = -1.0L;
}

void SOUND_AddTriggerTime(long double unixTime)
{
    const std::lock_guard<std::mutex> lock(g_triggerTimesLock);
    if (unixTime == g_lastAdded) return;
    if (SOUND_TriggerTimeHead < 0 || SOUND_TriggerTimeHead >= SOUND_TRIGGER_RING_SIZE) SOUND_TriggerTimeHead = 0;
    SOUND_TriggerTimes[SOUND_TriggerTimeHead] = unixTime;
    if (++SOUND_TriggerTimeHead >= SOUND_TRIGGER_RING_SIZE) SOUND_TriggerTimeHead = 0;
    g_lastAdded = unixTime;
}

long double SOUND_GetLatestTriggerTime()
{
    const std::lock_guard<std::mutex> lock(g_triggerTimesLock);
    long double latest = -1.0L;
    for (long double t : SOUND_TriggerTimes) {
        if (t > latest) latest = t;
    }
    return latest;
}

double SOUND_GetNextTriggerTime(double afterTime)
{
    const std::lock_guard<std::mutex> lock(g_triggerTimesLock);
    const long double limit = static_cast<long double>(afterTime) + 1e-6L;
    long double next = -1.0L;
    for (long double t : SOUND_TriggerTimes) {
        if (t > limit && (next < 0.0L || t < next)) next = t;
    }
    return static_cast<double>(next);
}
