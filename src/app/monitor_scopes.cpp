// The hand-over of the monitor snapshots to their windows.
#include "app/monitor_scopes.h"

#include <algorithm>

#include "engine/tap_points.h"

T_MonitorScopeSink APP_MonitorScopeSinks[2] = {};

void DrawMonitorScopes()
{
    T_MonitorSnapshot* snapshots[2] = {&SOUND_InputMonitor, &SOUND_OutputMonitor};
    for (int i = 0; i < 2; ++i) {
        const T_MonitorScopeSink& sink = APP_MonitorScopeSinks[i];
        T_MonitorSnapshot& snapshot = *snapshots[i];
        if (snapshot.Request.load() != 0 || sink.Draw == nullptr || sink.IsVisible == nullptr || !sink.IsVisible()) {
            continue;
        }
        const int32_t count = std::clamp<int32_t>(snapshot.Count, 0, 1024);
        sink.Draw(snapshot.Samples, snapshot.SampleRate, snapshot.ValueRange, count);
        snapshot.Request.store(1);
    }
}
