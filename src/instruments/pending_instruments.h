// Stand-ins for the monitor scopes until they exist.
#pragma once

// Draws each visible monitor scope whose snapshot is complete and not yet drawn. No scopes yet.
inline void DrawMonitorScopes() {}
