// The configuration's two files of its own besides MCONFIG.INI and SETTINGS.INI: the user's
// entries of the Quick Settings menu ("Telvoro_UserDefinedMenus.ini" in the data-files
// directory) and the stream-information cache ("audio_stream_info_cache.txt" in the folder
// "configurations"), which remembers the sample rate and channel layout of up to 100 streams
// and devices so that the next start knows a stream's rate before its first block arrives.
#pragma once

#include <cstdint>
#include <string>

#include "config/settings_rows.h"

constexpr int CFG_STREAM_INFO_CACHE_SIZE = 100;
constexpr const char* CFG_USER_MENU_FILE = "Telvoro_UserDefinedMenus.ini";
constexpr const char* CFG_STREAM_INFO_CACHE_FILE = "audio_stream_info_cache.txt";

// One entry of the stream-information cache; an entry with an empty name is free.
struct T_StreamInfo {
    char Name[256];      // stream URL or device name, at most 255 characters
    double SampleRate;   // samples per second
    int32_t Channels;
    int32_t DeviceType;  // an input device kind (config/input_devices.h), -5 for streams
    int32_t IQInfo;      // 2 = the stream carries I/Q pairs, 0 = not
};

// Set when the cache holds changes that are not saved yet; the main window saves the cache at
// exit only then, and clears the flag.
extern int32_t StreamInfoChanged;

// The paths of the two files in the data-files directory.
std::string CFG_UserMenuFilePath();
std::string CFG_StreamInfoCacheFilePath();

// Reads the user-menu file into UserMenuTable (config/user_config.h). Without a file every
// entry keeps its MenuText and Filename and loses its InfoText.
void CFG_LoadUserMenus();
// Writes UserMenuTable into the user-menu file: entries whose MenuText and Filename begin
// with a visible character; sections of other entries stay as the file had them. Returns 1,
// or 0 when the file could not be written (the old file is kept and the failure reported,
// util/save_failures.h).
int CFG_SaveUserMenus();
// The rows of the user-menu file's sections [USER_MENU0] .. [USER_MENU9].
T_CFG_SectionList CFG_UserMenuSections();

// Empties the cache and reads the cache file; returns 1 when at least one entry was read.
// Clears StreamInfoChanged.
int CFG_LoadStreamInfoCache();
// Writes the cache file (CR LF line ends) whole, or not at all (platform/atomic_file.h);
// returns 1 when it was written, else 0 with the old file kept and the failure reported
// (util/save_failures.h).
int CFG_SaveStreamInfoCache();
// Copies the entry whose Name equals the name (case-sensitive) into *found; returns 1, or 0
// when there is none. The cache is locked meanwhile, so any thread may ask.
int CFG_FindStreamInfo(const char* name, T_StreamInfo* found);
// Stores the entry: it replaces the entry of the same name (StreamInfoChanged set when the
// contents differ) or takes the first free one; a full cache drops its oldest entry.
void CFG_UpdateStreamInfo(const T_StreamInfo& entry);
