// Stand-ins for parts of the audio-file subsystem that are not built yet: the play list as far
// as the configuration reaches it, and the network client's naming rules for file types.
#pragma once

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

constexpr int PLAYLIST_MAX_ENTRIES = 1000;

struct T_PLAYLIST_ENTRY {
    char Name[256];  // file name or URL; empty = unused
    int32_t Tag;
};

struct T_PLAYLIST {
    T_PLAYLIST_ENTRY Entries[PLAYLIST_MAX_ENTRIES];
    int32_t Count;
    int32_t CurrentIndex;
    char PlaylistName[256];  // the list file the list came from or was saved to
};

inline T_PLAYLIST AudioPlayList{};

namespace pending_media {

inline void CopyEntryText(char* destination, const std::string& text)
{
    size_t n = text.size() < 255 ? text.size() : 255;
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(destination, text.data(), n);
    destination[n] = '\0';
}

inline void LimitCurrentIndex(T_PLAYLIST* list)
{
    if (list->CurrentIndex >= list->Count) list->CurrentIndex = list->Count - 1;
    if (list->CurrentIndex < 0) list->CurrentIndex = 0;
}

}  // namespace pending_media

// Adds text as a new entry; with mode 2 an equal entry is selected instead. True when the text
// was added or found.
inline bool PLAYLIST_Add(T_PLAYLIST* list, const char* text, int32_t tag, int32_t mode)
{
    int i = 0;
    bool result = false;
    for (; i < PLAYLIST_MAX_ENTRIES && list->Entries[i].Name[0] != '\0'; ++i) {
        if (mode == 2 && text != nullptr && std::strcmp(list->Entries[i].Name, text) == 0) {
            list->CurrentIndex = i;
            result = true;
            break;
        }
    }
    if (!result && text != nullptr && i < PLAYLIST_MAX_ENTRIES) {
        pending_media::CopyEntryText(list->Entries[i].Name, text);
        list->Entries[i].Tag = tag;
        result = true;
    }
    list->Count = 0;
    while (list->Count < PLAYLIST_MAX_ENTRIES && list->Entries[list->Count].Name[0] != '\0') {
        ++list->Count;
    }
    pending_media::LimitCurrentIndex(list);
    return result;
}

// Loads a play-list text file (flags bit 0 appends); true when the list holds an entry after.
inline bool PLAYLIST_LoadFromFile(T_PLAYLIST* list, const char* fileName, int32_t flags)
{
    std::ifstream in(fileName != nullptr ? fileName : "", std::ios::binary);
    if (!in) return false;
    int next = 0;
    if ((flags & 1) != 0) {
        while (next < PLAYLIST_MAX_ENTRIES && list->Entries[next].Name[0] != '\0') ++next;
    }
    std::string line;
    for (int lines = 0; lines < 65535 && std::getline(in, line); ++lines) {
        if (lines == 0 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] == '#') continue;
        if (next >= PLAYLIST_MAX_ENTRIES) break;
        pending_media::CopyEntryText(list->Entries[next].Name, line.substr(start));
        list->Entries[next].Tag = 0;
        ++next;
    }
    for (int i = next; i < PLAYLIST_MAX_ENTRIES; ++i) list->Entries[i].Name[0] = '\0';
    list->Count = next;
    pending_media::LimitCurrentIndex(list);
    return list->Count > 0;
}

// The file type code that a file name or URL implies: its extension decides; without a known
// one, an http, rawtcp or tcp URL is a stream of unknown type (11) when the hint is 0, and
// everything else keeps the hint.
inline int INET_GetFileTypeFromName(const char* name, int hint)
{
    if (name == nullptr) return hint;
    const char* dot = std::strrchr(name, '.');
    if (dot != nullptr) {
        const char* ext = dot + 1;
        if (strcasecmp(ext, "raw") == 0) return 1;
        if (strcasecmp(ext, "dat") == 0) return (hint == 6 || hint == 7 || hint == 8) ? hint : 1;
        if (strcasecmp(ext, "wav") == 0) return 2;
        if (strcasecmp(ext, "ogg") == 0 || strcasecmp(ext, "ogx") == 0 ||
            strcasecmp(ext, "oga") == 0) {
            return 3;
        }
        if (strcasecmp(ext, "txt") == 0) return 4;
        if (strcasecmp(ext, "m3u") == 0) return 10;
        if (strcasecmp(ext, "mp3") == 0) return 9;
        if (strcasecmp(ext, "vlfrx") == 0) return 8;
    }
    const bool networkScheme = strncasecmp(name, "http://", 7) == 0 ||
                               strncasecmp(name, "rawtcp://", 9) == 0 ||
                               strncasecmp(name, "tcp://", 6) == 0;
    if (hint == 0 && networkScheme) {
        return 11;
    }
    return hint;
}

// Clamps the list's count to 1..1000 and its current index into range; returns the count.
inline int PLAYLIST_CheckIndex(T_PLAYLIST* list)
{
    if (list->Count < 1) list->Count = 1;
    if (list->Count > PLAYLIST_MAX_ENTRIES) list->Count = PLAYLIST_MAX_ENTRIES;
    pending_media::LimitCurrentIndex(list);
    return list->Count;
}

// False when the index lies outside 0..count-1; else it becomes the current one.
inline bool PLAYLIST_SetCurrentIndex(T_PLAYLIST* list, int index)
{
    if (index < 0 || index >= list->Count) return false;
    list->CurrentIndex = index;
    return true;
}

// The web receiver: no server yet, so no client is ever connected.
struct T_ChunkInfo;
inline int32_t OWRX_ConnectedClients = 0;
inline void OWRX_EnterAudio(const float* /*samples*/, const T_ChunkInfo* /*chunkInfo*/) {}

// The audio-via-TCP ring; no server takes it yet.
inline void AudioViaTCP_EnterSamples(double /*rate*/, double /*time*/, int /*channels*/, int /*n*/,
                                     const float* /*left*/, const float* /*right*/)
{
}

// The stream-output log; there is no stream output yet.
inline void STREAMOUT_Log(const char* /*text*/) {}

// Audio messages between programs: no message transport exists yet, so a buffer is never
// created and nothing arrives or leaves.
struct T_AUDIO_MSG_BUFFER {
    double SampleRate;
};
inline bool AUDIOMSG_InitBuffer(T_AUDIO_MSG_BUFFER** /*buffer*/, double /*rate*/, int /*channels*/)
{
    return false;
}
inline int AUDIOMSG_GetNumSamplesBuffered(const T_AUDIO_MSG_BUFFER* /*buffer*/) { return 0; }
inline void AUDIOMSG_FreeBuffer(T_AUDIO_MSG_BUFFER** buffer) { *buffer = nullptr; }
