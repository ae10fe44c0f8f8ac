// The play list and its file.
#include "media/play_list.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/atomic_file.h"
#include "util/qfile.h"
#include "util/save_failures.h"
#include "util/str_lib.h"

T_PLAYLIST AudioPlayList{};

namespace {

// Longest line the reader takes in one piece; anything longer is not a file name.
constexpr int32_t kLineBufferSize = 4096;

void LimitCurrentIndex(T_PLAYLIST* list)
{
    if (list->CurrentIndex >= list->Count) list->CurrentIndex = list->Count - 1;
    if (list->CurrentIndex < 0) list->CurrentIndex = 0;
}

int32_t CountEntriesInUse(const T_PLAYLIST* list)
{
    int32_t n = 0;
    while (n < PLAYLIST_MAX_ENTRIES && list->Entries[n].Name[0] != '\0') ++n;
    return n;
}

}  // namespace

void PLAYLIST_Clear(T_PLAYLIST* list)
{
    for (T_PLAYLIST_ENTRY& entry : list->Entries) {
        entry.Name[0] = '\0';
        entry.Tag = 0;
    }
    list->Count = 0;
    list->CurrentIndex = 0;
}

int32_t PLAYLIST_CheckIndex(T_PLAYLIST* list)
{
    if (list->Count < 1) list->Count = 1;
    if (list->Count > PLAYLIST_MAX_ENTRIES) list->Count = PLAYLIST_MAX_ENTRIES;
    LimitCurrentIndex(list);
    return list->Count;
}

bool PLAYLIST_SetCurrentIndex(T_PLAYLIST* list, int32_t n)
{
    PLAYLIST_CheckIndex(list);
    if (n < 0 || n >= list->Count) return false;
    list->CurrentIndex = n;
    return true;
}

bool PLAYLIST_Add(T_PLAYLIST* list, const char* text, int32_t tag, int32_t mode)
{
    bool result = false;
    int32_t i = 0;
    for (; i < PLAYLIST_MAX_ENTRIES && list->Entries[i].Name[0] != '\0'; ++i) {
        if (mode == PLAYLIST_ADD_OR_SELECT && text != nullptr &&
            std::strcmp(list->Entries[i].Name, text) == 0) {
            list->CurrentIndex = i;
            result = true;
            break;
        }
    }
    if (!result && text != nullptr && text[0] != '\0' && i < PLAYLIST_MAX_ENTRIES) {
        STR_CopyUtf8(list->Entries[i].Name, sizeof list->Entries[i].Name, text);
        list->Entries[i].Tag = tag;
        result = true;
    }
    list->Count = CountEntriesInUse(list);
    LimitCurrentIndex(list);
    return result;
}

bool PLAYLIST_LoadFromFile(T_PLAYLIST* list, const char* fileName, int32_t flags)
{
    auto file = std::make_unique<T_QFile>();
    // A FIFO named like a play list would block the main thread in its open.
    if (fileName == nullptr ||
        QFILE_Open(file.get(), fileName, QFILE_O_RDONLY | QFILE_O_REGULAR_ONLY) == 0) {
        return false;
    }

    int32_t next = (flags & PLAYLIST_LOAD_APPEND) != 0 ? CountEntriesInUse(list) : 0;
    auto line = std::make_unique<char[]>(kLineBufferSize);
    bool continuation = false;  // the piece read is the rest of an over-long line
    for (int32_t lines = 0; lines < 65535 && next < PLAYLIST_MAX_ENTRIES;) {
        const int32_t n = QFILE_ReadLine(file.get(), line.get(), kLineBufferSize);
        if (n < 0) break;
        const bool wasContinuation = continuation;
        continuation = n == kLineBufferSize - 1;
        if (wasContinuation) continue;
        ++lines;
        const char* text = line.get();
        while (*text == ' ') ++text;
        if (*text == '\0' || *text == '#') continue;
        STR_CopyUtf8(list->Entries[next].Name, sizeof list->Entries[next].Name, text);
        list->Entries[next].Tag = 0;
        ++next;
    }
    QFILE_Close(file.get());

    for (int32_t i = next; i < PLAYLIST_MAX_ENTRIES; ++i) list->Entries[i].Name[0] = '\0';
    list->Count = next;
    LimitCurrentIndex(list);
    return list->Count > 0;
}

bool PLAYLIST_SaveToFile(T_PLAYLIST* list, const char* fileName)
{
    if (fileName == nullptr) return false;
    std::string text = "# Audio playlist, one file or URL per line\r\n";
    for (int32_t i = 0; i < list->Count && i < PLAYLIST_MAX_ENTRIES; ++i) {
        if (list->Entries[i].Name[0] == '\0') break;
        text += list->Entries[i].Name;
        text += "\r\n";
    }
    // Written whole or not at all: the old list file stays when anything fails.
    if (!PLAT_ReplaceFile(fileName, text, PLAT_USER_FILE_MODE)) {
        UTL_ReportSaveFailure(fileName, errno, "Cannot save playlist to %s", fileName);
        return false;
    }
    list->Modified = 0;
    return true;
}
