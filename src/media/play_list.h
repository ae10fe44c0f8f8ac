// The play list: an ordered list of up to 1000 audio files or stream URLs that the program
// plays one after the other as analysis input, and its text file (".m3u" lists read the same
// way). Main thread only.
#pragma once

#include <cstdint>

constexpr int PLAYLIST_MAX_ENTRIES = 1000;
constexpr int PLAYLIST_MAX_NAME = 256;  // room for 255 characters and the terminator

struct T_PLAYLIST_ENTRY {
    char Name[PLAYLIST_MAX_NAME];  // file name or URL; empty = unused
    int32_t Tag;                   // given by whoever added the entry
};

// Entries in use are contiguous from entry 0; the first empty entry ends the list.
struct T_PLAYLIST {
    T_PLAYLIST_ENTRY Entries[PLAYLIST_MAX_ENTRIES];
    int32_t Count;         // entries in use
    int32_t CurrentIndex;  // entry being played or to be played next
    int32_t Playing;       // set while an entry plays
    int32_t Position;      // seconds played of the current entry
    int32_t Duration;      // seconds of the current entry
    int32_t Modified;      // saving the list clears it
    char PlaylistName[PLAYLIST_MAX_NAME];  // the list file the list came from or was saved to
};

extern T_PLAYLIST AudioPlayList;

// Modes of PLAYLIST_Add.
constexpr int32_t PLAYLIST_ADD_APPEND = 1;
constexpr int32_t PLAYLIST_ADD_OR_SELECT = 2;  // an equal entry becomes current instead

// Flags of PLAYLIST_LoadFromFile.
constexpr int32_t PLAYLIST_LOAD_APPEND = 1;

// Empties all entries; count and current index 0.
void PLAYLIST_Clear(T_PLAYLIST* list);
// Limits the count to 1..1000 and the current index to 0..count-1; returns the count.
int32_t PLAYLIST_CheckIndex(T_PLAYLIST* list);
// Makes n the current index when 0 <= n < count (after PLAYLIST_CheckIndex).
bool PLAYLIST_SetCurrentIndex(T_PLAYLIST* list, int32_t n);
// Adds text behind the last entry in use (at most 255 characters). With mode 2 an entry equal
// to the text (case-sensitive) becomes the current index instead. True when the text was added
// or, with mode 2, found; false when the list is full.
bool PLAYLIST_Add(T_PLAYLIST* list, const char* text, int32_t tag, int32_t mode);
// Reads a play-list or M3U file; flags bit 0 appends behind the entries in use. Blank lines
// and lines beginning with '#' are skipped, leading blanks removed. False, with the list
// unchanged, when the file cannot be opened; else true when the list holds an entry.
bool PLAYLIST_LoadFromFile(T_PLAYLIST* list, const char* fileName, int32_t flags);
// Writes the header line and every entry in use, each line ended by CR LF. True when every
// write succeeded; the modified flag is then cleared. The file is replaced whole
// (platform/atomic_file.h): a crash or a full disk leaves the old file; a failure is reported
// (util/save_failures.h).
bool PLAYLIST_SaveToFile(T_PLAYLIST* list, const char* fileName);
