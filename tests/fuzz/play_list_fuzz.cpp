// Fuzz target of the play-list and M3U reader: arbitrary bytes as a list file, read into an
// empty list, appended behind entries already there and behind a nearly full list, and taken
// in through the open dialog's path (an ".m3u" chosen). The list stays within its 1,000
// entries, every entry in use is a terminated, non-empty name that is no comment, the unused
// ones are empty and the current index points into the list; a list read from a file and
// saved reads back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/input/analysis_input.h"
#include "fuzz_support.h"
#include "media/play_list.h"

namespace {

using fuzz_support::ScratchFile;

const std::string& ListPath()
{
    static const std::string path = ScratchFile("play_list_fuzz", ".m3u");
    return path;
}

const std::string& SavedPath()
{
    static const std::string path = ScratchFile("play_list_fuzz", ".m3u");
    return path;
}

void CheckList(const T_PLAYLIST& list)
{
    Check(list.Count >= 0 && list.Count <= PLAYLIST_MAX_ENTRIES);
    Check(list.CurrentIndex >= 0 && (list.Count == 0 || list.CurrentIndex < list.Count));
    for (int i = 0; i < PLAYLIST_MAX_ENTRIES; ++i) {
        const char* name = list.Entries[i].Name;
        const size_t length = strnlen(name, PLAYLIST_MAX_NAME);
        Check(length < PLAYLIST_MAX_NAME);
        Check((i < list.Count) == (length > 0));
    }
}

// Entries that the reader itself put there: no leading blank, no comment.
void CheckReadEntries(const T_PLAYLIST& list, int first)
{
    for (int i = first; i < list.Count; ++i) {
        const char c = list.Entries[i].Name[0];
        Check(c != ' ' && c != '#');
        Check(std::strpbrk(list.Entries[i].Name, "\r\n") == nullptr);
    }
}

// A list of entries "old<n>.wav", written directly (adding them one by one takes quadratic time).
void Fill(T_PLAYLIST* list, int entries)
{
    PLAYLIST_Clear(list);
    for (int i = 0; i < entries; ++i) {
        std::snprintf(list->Entries[i].Name, sizeof list->Entries[i].Name, "old%d.wav", i);
    }
    list->Count = entries;
    list->CurrentIndex = entries > 0 ? entries - 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteBytes(ListPath(), data, size);
    // Over a megabyte of lists, so the lists live on the heap.
    static auto lists = std::make_unique<T_PLAYLIST[]>(3);
    T_PLAYLIST& list = lists[0];
    T_PLAYLIST& again = lists[1];
    T_PLAYLIST& chosen = lists[2];

    PLAYLIST_Clear(&list);
    const bool any = PLAYLIST_LoadFromFile(&list, ListPath().c_str(), 0);
    CheckList(list);
    CheckReadEntries(list, 0);
    Check(any == (list.Count > 0));

    // What was read is saved and read back unchanged.
    Check(PLAYLIST_SaveToFile(&list, SavedPath().c_str()));
    Check(list.Modified == 0);
    Fill(&again, 3);
    PLAYLIST_LoadFromFile(&again, SavedPath().c_str(), 0);
    CheckList(again);
    Check(again.Count == list.Count);
    for (int i = 0; i < list.Count; ++i) Check(std::strcmp(again.Entries[i].Name, list.Entries[i].Name) == 0);

    // Appended behind three entries, and behind a list with room for only two more.
    for (const int before : {3, PLAYLIST_MAX_ENTRIES - 2}) {
        Fill(&again, before);
        PLAYLIST_LoadFromFile(&again, ListPath().c_str(), PLAYLIST_LOAD_APPEND);
        CheckList(again);
        CheckReadEntries(again, before);
        Check(again.Count == std::min(before + list.Count, PLAYLIST_MAX_ENTRIES));
        for (int i = before; i < again.Count; ++i) {
            Check(std::strcmp(again.Entries[i].Name, list.Entries[i - before].Name) == 0);
        }
    }

    // The open dialog's way in: the chosen ".m3u" replaces the list.
    Fill(&chosen, 5);
    AddChosenInputFiles(&chosen, {ListPath()}, 5);
    CheckList(chosen);
    Check(chosen.Count == list.Count);
    for (int i = 0; i < list.Count; ++i) Check(std::strcmp(chosen.Entries[i].Name, list.Entries[i].Name) == 0);
    return 0;
}
