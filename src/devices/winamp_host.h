// The host of Winamp-style input plug-ins ("in_*.so" in <program folder>/winamp/Plugins): the
// table of plug-ins found, loading with the published In_Module record, the list of plug-ins
// the user allowed, the lookup by file extension, and the dummy output module whose Write puts
// the decoded PCM bytes into a byte ring that the plug-in file source reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "devices/winamp_api.h"

inline constexpr int WPH_MAX_PLUGINS = 100;
inline constexpr uint32_t WPH_ENTRY_MAGIC_0 = 0x31415926u;
inline constexpr uint32_t WPH_ENTRY_MAGIC_1 = 0x27182818u;
inline constexpr uint32_t WPH_TABLE_MAGIC = 0x14142135u;
inline constexpr int WPH_RING_SIZE = 0x40000;

struct T_WPH_Plugin {
    uint32_t Magic0;
    char DllName[80];          // empty = free entry
    char FileExtensions[256];  // pairs of texts, always ending in two zeros inside the field
    int32_t Enabled;
    In_Module* Module;
    void* Reserved;
    void* DllHandle;           // null = not loaded
    uint32_t Magic1;
};

struct T_WPH_Table {
    T_WPH_Plugin Entries[WPH_MAX_PLUGINS];
    uint32_t Magic;
};

extern T_WPH_Table WPH_Plugins;

// The dummy output's state: the format of the plug-in's last Open and the byte ring. The
// plug-in's thread owns the write index, the file source the read index.
struct T_WPH_Output {
    std::atomic<double> SampleRate{44100.0};
    std::atomic<int> Channels{1};
    std::atomic<int> BitsPerSample{16};
    std::atomic<int> Opened{0};
    uint8_t Ring[WPH_RING_SIZE];
    std::atomic<int> WriteIndex{0};
    std::atomic<int> ReadIndex{0};
};
extern T_WPH_Output WPH_Output;

bool WPH_IsEntryValid(const T_WPH_Plugin* entry);
bool WPH_IsTableSetUp();

// <program folder>/winamp/Plugins.
std::string WPH_PluginFolder();
// Fills the table from the folder: 0, or -18 when it holds no "in_*.so" file.
int WPH_ScanPluginsIn(const std::string& folder);
int WPH_ScanPlugins();
// The number of plug-ins found at the last scan.
int WPH_PluginCount();
// Loads one plug-in from the folder; 0 or an error code.
int WPH_LoadInputPluginFrom(const std::string& folder, const char* dllName, T_WPH_Plugin** entry);
int WPH_LoadInputPlugin(const char* dllName, T_WPH_Plugin** entry);
void WPH_UnloadPlugin(T_WPH_Plugin* entry);

// Applies the allowed list (config/winamp_plugins.h) to the table; an item enables the first
// entry whose name begins with it, when it is longer than 6 characters (a ".dll" name counts
// as its ".so" name). Rebuilding writes the table's enabled names back into the list.
void WPH_ApplyEnabledList();
void WPH_RebuildEnabledList();

T_WPH_Plugin* WPH_FindPluginByExtension(const char* extension);
T_WPH_Plugin* WPH_FindPluginForFile(const char* fileName);
// The first extension list of an entry ("MP3;MP2"), for the plug-in window.
const char* WPH_FirstExtensionList(const T_WPH_Plugin* entry);

std::string WPH_ErrorCodeToString(int code);

// The host's answer to a plug-in's query (the code a plug-in sends the main window).
intptr_t WPH_AnswerQuery(int code);

// Waits until the plug-in has called the dummy output's Open (its opened flag set), at most
// maxWaitMs; whether it has.
bool WPH_WaitForOutputOpen(int maxWaitMs);

// Empties the byte ring; bytes in it; Write of the dummy output (0 taken, 1 no room).
void WPH_ResetRing();
int WPH_RingUsed();
int WPH_OutputWrite(char* bytes, int length);
// CanWrite of the dummy output: the ring's free space.
int WPH_OutputCanWrite();
// Takes exactly `length` bytes from the ring; false (nothing taken) when fewer are there.
bool WPH_TakeFromRing(uint8_t* buffer, int length);
// While a reader is attached, a plug-in that finds the ring short of room in Write or CanWrite
// is held there until the reader has taken bytes (at most WPH_WRITER_WAIT_MS) instead of
// answering at once: a plug-in that then sleeps on its own would leave a fast reader idle.
// Without a reader both answer at once.
inline constexpr int WPH_WRITER_WAIT_MS = 20;
void WPH_AttachRingReader();
void WPH_DetachRingReader();
// Waits until the ring holds at least `wanted` bytes, at most maxWaitMs; the bytes in it then.
// A reader waits on the writes instead of polling, so no poll interval slows a fast decoder.
int WPH_WaitForRingBytes(int wanted, int maxWaitMs);

// Start-up and shut-down: scans (the number of input plug-ins found) and unloads all.
int WPH_InitAndScan();
void WPH_Exit();
