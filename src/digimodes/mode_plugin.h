// Mode plug-ins of the digimode channels: shared libraries that take over a channel's
// demodulation and modulation. A plug-in is accepted when it exports DIGM_SetMode; it gets
// pointers to the channel's parameter block, modem buffer and character rings.
#pragma once

#include <string>
#include <vector>

// The file names tried for a configured plug-in name: a relative name from the program's
// folder (never the current folder or the library search path), then a ".dll" name as ".so",
// then that with a "lib" prefix.
std::vector<std::string> DIGIMODE_PluginCandidatePaths(const char* name);

// Loads (or, with no name or a name starting with a control character, unloads) the channel's
// plug-in. The library is opened outside the channel's lock and swapped in under it; the old
// one is closed after. True when a plug-in is loaded and usable. A file that cannot be opened
// shows "Couldn't load DLL."; a library without DIGM_SetMode is closed again silently.
bool DIGIMODE_LoadModeDLL(int channel, const char* fileName);

// Copies the channel's settings into its parameter block and tells a loaded plug-in; returns
// the plug-in's result, or 4 without one or for a bad channel.
int DIGIMODE_CallDLLSetMode(int channel, int request);

// The plug-in's text number index, or "-- no DLL --".
const char* DIGIMODE_GetDLLParamString(int channel, int index);

// Closes the channel's plug-in (at exit).
void DIGIMODE_UnloadModeDLL(int channel);
