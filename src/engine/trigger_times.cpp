// The recorder's trigger times.
#include "engine/trigger_times.h"

long double SOUND_TriggerTimes[SOUND_TRIGGER_RING_SIZE] = {};
int32_t SOUND_TriggerTimeHead = 0;

void SOUND_ClearTriggerTimes()
{
    for (long double& t : SOUND_TriggerTimes) t = 0.0L;
    SOUND_TriggerTimeHead = 0;
}

void SOUND_AddTriggerTime(long double unixTime)
{
    SOUND_TriggerTimes[SOUND_TriggerTimeHead % SOUND_TRIGGER_RING_SIZE] = unixTime;
    ++SOUND_TriggerTimeHead;
}

long double SOUND_GetLatestTriggerTime()
{
    return SOUND_TriggerTimeHead > 0
               ? SOUND_TriggerTimes[(SOUND_TriggerTimeHead - 1) % SOUND_TRIGGER_RING_SIZE]
               : 0.0L;
}

double SOUND_GetNextTriggerTime(double afterTime)
{
    double next = -1.0;
    const int count = SOUND_TriggerTimeHead < SOUND_TRIGGER_RING_SIZE ? SOUND_TriggerTimeHead
                                                                      : SOUND_TRIGGER_RING_SIZE;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(SOUND_TriggerTimes[i]);
        if (t > afterTime && (next < 0.0 || t < next)) next = t;
    }
    return next;
}
