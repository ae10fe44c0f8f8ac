// Stand-ins for the periodic action window, which is not built yet: what the main loop and the
// schedule show in it while it is visible.
#pragma once

// Shows the local time in the periodic-action window when it is visible. No window yet.
inline void PERISCED_ShowCurrentTime(const char* /*text*/) {}

// Refreshes the periodic-action window's status when it is visible. No window yet.
inline void PERISCED_RefreshStatusWhenVisible() {}

// The schedule's result field of the window, when it is visible. No window yet.
inline void PERISCED_ShowScheduleResult(const char* /*text*/) {}

// The window's "active" check box and interval field, when it is visible. No window yet.
inline void PERISCED_ShowPeriodicState(int /*active*/, double /*intervalSeconds*/) {}
