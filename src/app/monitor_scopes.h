// The hand-over of the sound thread's monitor snapshots to the two monitor-scope windows: each
// window installs its sink; every 8th tick of the main loop a fresh snapshot goes to its
// visible window and the sound thread is asked for the next one.
#pragma once

#include <cstdint>

struct T_MonitorScopeSink {
    bool (*IsVisible)();
    void (*Draw)(const float* samples, float sampleRate, float fullScale, int32_t count);
};
// Index 0 the input monitor, 1 the output monitor; null members: no window.
extern T_MonitorScopeSink APP_MonitorScopeSinks[2];

// Draws each visible monitor scope whose snapshot is complete and not yet drawn, then re-arms
// the snapshot. A hidden window keeps its snapshot and asks for nothing new.
void DrawMonitorScopes();
