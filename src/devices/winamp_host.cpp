// The host of Winamp-style input plug-ins: table, loading, allowed list, extension lookup and
// the dummy output module with its byte ring.
#include "devices/winamp_host.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "config/winamp_plugins.h"
#include "platform/program_folders.h"
#include "util/debug_log.h"

// Loads Winamp-style input plug-ins as shared libraries into a fixed table and receives the PCM
// they decode through one dummy output module. A load puts the host's callbacks and that module
// into the plug-in's record before its Init; afterwards the plug-in's Open, CanWrite and Write
// calls arrive here. Write fills the ring and the reader empties it with WPH_WaitForRingBytes and
// WPH_TakeFromRing, each side moving its own index. A scan loads the files in turn to learn their
// extensions and unloads those not allowed. The table, the current plug-in and the count have no
// lock; the mutex serves the waiting on the output.
T_WPH_Table WPH_Plugins{};
T_WPH_Output WPH_Output;

namespace {

// Plug-ins that loaded at the last scan, including those unloaded again because they are not
// allowed.
int g_pluginCount = 0;
// The plug-in that WPH_AnswerQuery asks; it points into the table and owns nothing.
T_WPH_Plugin* g_current = nullptr;
char g_title[512];
int g_lengthMs = 0;
int g_bitrate = 0;
// One record shared by all plug-ins. They hold its address in outMod, so it must outlive them.
Out_Module g_outModule{};
char g_outDescription[] = "Dummy Output Plugin";

// Waiting on the ring: a reader for bytes (and for the plug-in's Open), a plug-in for room.
// The side that waits posts how much it needs and checks the indices after that; the side that
// moves an index looks at the posted need after moving it and wakes the other only when the
// need is met, so each hand-over costs one wake-up rather than one per write or read.
std::mutex g_ringMutex;
// Signals both written bytes and the plug-in's Open, so it is notified with notify_all: waking a
// single waiter could pick one that waits for the other event.
std::condition_variable g_ringWritten;
std::condition_variable g_ringRead;
std::atomic<int> g_readerNeeds{0};  // bytes in the ring; 0 = no reader waiting
std::atomic<int> g_writerNeeds{0};  // free bytes; 0 = no plug-in waiting
int g_ringReaders = 0;              // under g_ringMutex

// The flag is set under the mutex so that WPH_WaitForOutputOpen cannot test it, find it clear and
// then miss the notification before it sleeps.
void MarkOutputOpened()
{
    {
        const std::lock_guard<std::mutex> lock(g_ringMutex);
        WPH_Output.Opened.store(1);
    }
    g_ringWritten.notify_all();
}

// --- The dummy output module ---

void OutNothingWindow(T_WA_Window) {}
void OutNothing() {}
void OutNothingInt(int) {}
int OutZero()
{
    return 0;
}
int OutZeroInt(int)
{
    return 0;
}

// Stores the format before the opened flag, so a thread that sees the flag also sees the format
// belonging to it. The result 0 counts as success, since Winamp's interface reports failure by a
// negative number.
int OutOpen(int sampleRate, int channels, int bitsPerSample, int, int)
{
    WPH_Output.SampleRate.store(sampleRate);
    WPH_Output.Channels.store(channels);
    WPH_Output.BitsPerSample.store(bitsPerSample);
    MarkOutputOpened();
    return 0;
}

// Leaves the ring alone, so bytes written before the close can still be read.
void OutClose()
{
    WPH_Output.Opened.store(0);
}

// Only Open, Close, Write and CanWrite do any work. Flush does nothing, so a plug-in that flushes
// does not empty the ring; that takes WPH_ResetRing.
void FillOutputModule()
{
    g_outModule = Out_Module{};
    g_outModule.version = 0x10;
    g_outModule.description = g_outDescription;
    g_outModule.id = 32;
    g_outModule.hMainWindow = 1;  // the host answers queries through WPH_AnswerQuery
    g_outModule.Config = OutNothingWindow;
    g_outModule.About = OutNothingWindow;
    g_outModule.Init = OutNothing;
    g_outModule.Quit = OutNothing;
    g_outModule.Open = OutOpen;
    g_outModule.Close = OutClose;
    g_outModule.Write = WPH_OutputWrite;
    g_outModule.CanWrite = WPH_OutputCanWrite;
    g_outModule.IsPlaying = OutZero;
    g_outModule.Pause = OutZeroInt;
    g_outModule.SetVolume = OutNothingInt;
    g_outModule.SetPan = OutNothingInt;
    g_outModule.Flush = OutNothingInt;
    g_outModule.GetOutputTime = OutZero;
    g_outModule.GetWrittenTime = OutZero;
}

// --- The host operations every input module is given ---

void InSaVsaInit(int, int) {}
void InNothing() {}
void InAddPcm(void*, int, int, int) {}
int InZero()
{
    return 0;
}
int InSaAdd(void*, int, int)
{
    return 0;
}
int InVsaGetMode(int*, int*)
{
    return 0;
}
int InVsaAdd(void*, int)
{
    return 0;
}
void InVsaSetInfo(int, int) {}
// Hands back the sample count unchanged, which tells the plug-in that no effect has lengthened or
// shortened its block; 0 would mean that no samples are left.
int InDspDoSamples(short*, int count, int, int, int)
{
    return count;
}
void InEqSet(int, char*, int) {}
void InSetInfo(int bitrate, int, int, int)
{
    // Values below 1000 are taken as thousands: 128 becomes 128000, while 128000 stays as it is.
    g_bitrate = bitrate < 1000 ? bitrate * 1000 : bitrate;
}

// Must run before Init, because a plug-in may call these pointers without testing them for null.
void FillHostOperations(In_Module* m)
{
    m->SAVSAInit = InSaVsaInit;
    m->SAVSADeInit = InNothing;
    m->SAAddPCMData = InAddPcm;
    m->SAGetMode = InZero;
    m->SAAdd = InSaAdd;
    m->VSAAddPCMData = InAddPcm;
    m->VSAGetMode = InVsaGetMode;
    m->VSAAdd = InVsaAdd;
    m->VSASetInfo = InVsaSetInfo;
    m->dsp_isactive = InZero;
    m->dsp_dosamples = InDspDoSamples;
    m->EQSet = InEqSet;
    m->SetInfo = InSetInfo;
}

// Does its work once; later calls keep the entries. After the clearing no entry carries its marks,
// so WPH_IsEntryValid rejects each one until ClearEntry has prepared it.
void SetUpTable()
{
    if (WPH_Plugins.Magic == WPH_TABLE_MAGIC) return;
    std::memset(&WPH_Plugins, 0, sizeof WPH_Plugins);
    WPH_Plugins.Magic = WPH_TABLE_MAGIC;
}

// Drops the module and library pointers without closing anything, so it is meant for entries that
// hold no loaded plug-in.
void ClearEntry(T_WPH_Plugin* e)
{
    std::memset(e, 0, sizeof *e);
    e->Magic0 = WPH_ENTRY_MAGIC_0;
    e->Magic1 = WPH_ENTRY_MAGIC_1;
}

// Copies the extension texts up to and including their two closing zeros; a list that does not
// fit is cut at a whole text, so the field always ends in two zeros.
void CopyExtensions(char (&field)[256], const char* list)
{
    std::memset(field, 0, sizeof field);
    if (list == nullptr) return;
    size_t at = 0;
    while (list[at] != '\0') {
        const size_t length = std::strlen(list + at);
        // With a 256-byte field a first text of 254 characters still fits (0 + 254 + 2 = 256) and
        // one of 255 does not. If a description is cut off, its extension list stays usable, as
        // ListServes tests the list before it looks for the description.
        if (at + length + 2 > sizeof field) break;  // the text, its zero and the closing zero
        std::memcpy(field + at, list + at, length);
        at += length + 1;
    }
}

// A name as the list compares it: ".dll" read as ".so".
std::string SoName(const std::string& name)
{
    // The name must be longer than the ending itself: "in_mp3.DLL" becomes "in_mp3.so", but a bare
    // ".dll" stays.
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".dll") == 0) {
        return name.substr(0, name.size() - 4) + ".so";
    }
    return name;
}

std::vector<std::string> PluginFiles(const std::string& folder)
{
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return files;
    while (dirent* d = readdir(dir)) {
        if (fnmatch("in_*.so", d->d_name, 0) != 0) continue;
        struct stat st{};
        const std::string path = folder + "/" + d->d_name;
        // stat follows symbolic links, so a link to a plug-in file counts and a dangling link is
        // skipped.
        if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        files.emplace_back(d->d_name);
    }
    closedir(dir);
    // readdir gives no fixed order. Sorting makes the order in which a scan fills free entries
    // repeatable, and the lookups return the first match in table order.
    std::sort(files.begin(), files.end());
    return files;
}

// Compares only the item's length, ignoring case: the item "MP" matches the extension "mp3", but
// "MP3" does not match "mp". An empty item has to be refused, since a comparison over zero
// characters would match everything.
bool ItemMatches(const char* item, size_t length, const char* extension)
{
    return length > 0 && std::strlen(extension) >= length && strncasecmp(extension, item, length) == 0;
}

// For "MP3;MP2", a zero, "MPEG Audio" and two zeros, the extension "mp2" fails on the first item,
// moves on 4 characters and matches the second. The description is skipped and never compared.
// Pass the extension without its dot, as the lists have none.
bool ListServes(const T_WPH_Plugin* e, const char* extension)
{
    const char* end = e->FileExtensions + sizeof e->FileExtensions;
    // Extension lists and descriptions alternate; an empty text ends the pairs.
    for (const char* list = e->FileExtensions; list < end && *list != '\0';) {
        const size_t listLength = strnlen(list, static_cast<size_t>(end - list));
        for (const char* item = list; item < list + listLength;) {
            const size_t n = std::strcspn(item, ";,");
            const size_t length = std::min(n, static_cast<size_t>(list + listLength - item));
            if (ItemMatches(item, length, extension)) return true;
            item += length + 1;
        }
        const char* description = list + listLength + 1;
        if (description >= end || *description == '\0') break;
        list = description + strnlen(description, static_cast<size_t>(end - description)) + 1;
    }
    return false;
}

}  // namespace

// Accepts null. The marks stand at the two ends of the entry, and a zeroed entry fails the test.
bool WPH_IsEntryValid(const T_WPH_Plugin* e)
{
    return e != nullptr && e->Magic0 == WPH_ENTRY_MAGIC_0 && e->Magic1 == WPH_ENTRY_MAGIC_1;
}

bool WPH_IsTableSetUp()
{
    return WPH_Plugins.Magic == WPH_TABLE_MAGIC;
}

std::string WPH_PluginFolder()
{
    return PLAT_GetProgramDirectory() + "/winamp/Plugins";
}

// Sets the two indices one after the other and wakes nobody. Call it while neither side is at
// work, since a running write or take would afterwards store an index worked out from the old
// position.
void WPH_ResetRing()
{
    WPH_Output.WriteIndex.store(0);
    WPH_Output.ReadIndex.store(0);
}

int WPH_RingUsed()
{
    // Sequentially consistent: a waiter posts what it needs and then reads the indices, while
    // the other side moves an index and then reads what is needed; with every one of these
    // accesses in the single order, one of the two always sees the other (no lost wake-up).
    const int w = WPH_Output.WriteIndex.load(std::memory_order_seq_cst);
    const int r = WPH_Output.ReadIndex.load(std::memory_order_seq_cst);
    // Adding the size keeps the difference from going negative after a wrap: write index 10 and
    // read index 262140 give 14 bytes.
    return (w - r + WPH_RING_SIZE) % WPH_RING_SIZE;
}

namespace {

// Room a plug-in asking CanWrite is held for: a quarter of the ring covers any decoder's block.
constexpr int kCanWriteRoom = WPH_RING_SIZE / 4;

// One byte always stays unused; otherwise a full ring would have equal indices and look empty. The
// ring therefore holds at most 262143 bytes.
int RingFree()
{
    return WPH_RING_SIZE - WPH_RingUsed() - 1;
}

// The caller must not hold g_ringMutex, which is locked here.
void Wake(std::condition_variable& waiting)
{
    // Taking the mutex once puts the wake-up after the waiter's check or inside its wait.
    { const std::lock_guard<std::mutex> lock(g_ringMutex); }
    waiting.notify_all();
}

// Moves one of the ring's indices and wakes the other side when what it waits for is there.
void PublishIndex(std::atomic<int>& index, int value, const std::atomic<int>& otherNeeds,
                  int (*otherHas)(), std::condition_variable& other)
{
    // The bytes must have been copied before this store, as it hands them, or the room they took,
    // to the other side.
    index.store(value, std::memory_order_seq_cst);
    const int needs = otherNeeds.load(std::memory_order_seq_cst);
    // If a reader waits for 4096 bytes on an empty ring, writes of 1024 bytes wake it at the
    // fourth, not at the first three.
    if (needs > 0 && otherHas() >= needs) Wake(other);
}

// Waits (the mutex held by `lock`) until `done`, posting `need` meanwhile.
template <typename Done>
void WaitPosted(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::atomic<int>& posted,
                int need, int maxWaitMs, Done done)
{
    // The need is posted before wait_for makes its first test of the condition. Each side has a
    // single cell for its need, so this serves one waiting reader and one waiting writer at a
    // time.
    posted.store(need, std::memory_order_seq_cst);
    // The result is ignored because the callers read the ring again, whether the condition was met
    // or the time ran out.
    cv.wait_for(lock, std::chrono::milliseconds(maxWaitMs), done);
    // Withdrawing the need spares the other side the mutex and the notification when nobody waits.
    posted.store(0, std::memory_order_seq_cst);
}

// Holds the plug-in's thread until the ring has `room` bytes free, the reader has gone or
// the time is up; the free space then.
int AwaitRoom(int room)
{
    // The usual case takes no lock. The free space cannot shrink meanwhile, as only the calling
    // side adds bytes.
    const int now = RingFree();
    if (now >= room) return now;
    std::unique_lock<std::mutex> lock(g_ringMutex);
    WaitPosted(lock, g_ringRead, g_writerNeeds, room, WPH_WRITER_WAIT_MS,
               [room] { return g_ringReaders == 0 || RingFree() >= room; });
    return RingFree();
}

}  // namespace

// Returns at once when the flag is still set from an earlier Open; it does not clear the flag.
bool WPH_WaitForOutputOpen(int maxWaitMs)
{
    std::unique_lock<std::mutex> lock(g_ringMutex);
    return g_ringWritten.wait_for(lock, std::chrono::milliseconds(maxWaitMs),
                                  [] { return WPH_Output.Opened.load() != 0; });
}

// The result can be below `wanted` when the time runs out, so compare it before taking bytes. A
// `wanted` of 0 or less returns without waiting.
int WPH_WaitForRingBytes(int wanted, int maxWaitMs)
{
    const int now = WPH_RingUsed();
    if (now >= wanted) return now;
    std::unique_lock<std::mutex> lock(g_ringMutex);
    WaitPosted(lock, g_ringWritten, g_readerNeeds, std::max(wanted, 1), maxWaitMs,
               [wanted] { return WPH_RingUsed() >= wanted; });
    return WPH_RingUsed();
}

int WPH_OutputWrite(char* bytes, int length)
{
    // The length is tested first because a block larger than the ring can ever hold would wait in
    // vain. A block is taken whole or not at all, so after a 1 the plug-in has to offer the same
    // bytes again.
    if (length < 0 || length > WPH_RING_SIZE - 1 || AwaitRoom(length) < length) return 1;
    int w = WPH_Output.WriteIndex.load(std::memory_order_relaxed);
    // A block that reaches the end of the ring is split: at index 262000, 1000 bytes go as 144 to
    // the end and 856 to the start, and the new index is 856.
    const int first = std::min(length, WPH_RING_SIZE - w);
    std::memcpy(WPH_Output.Ring + w, bytes, static_cast<size_t>(first));
    std::memcpy(WPH_Output.Ring, bytes + first, static_cast<size_t>(length - first));
    PublishIndex(WPH_Output.WriteIndex, (w + length) % WPH_RING_SIZE, g_readerNeeds, WPH_RingUsed, g_ringWritten);
    return 0;
}

// The wait aims at 65536 free bytes, but the result is whatever is free afterwards, possibly less
// or even 0.
int WPH_OutputCanWrite()
{
    return AwaitRoom(kCanWriteRoom);
}

// Never waits; WPH_WaitForRingBytes does that beforehand.
bool WPH_TakeFromRing(uint8_t* buffer, int length)
{
    if (length < 0 || WPH_RingUsed() < length) return false;
    const int r = WPH_Output.ReadIndex.load(std::memory_order_relaxed);
    const int first = std::min(length, WPH_RING_SIZE - r);
    std::memcpy(buffer, WPH_Output.Ring + r, static_cast<size_t>(first));
    std::memcpy(buffer + first, WPH_Output.Ring, static_cast<size_t>(length - first));
    // The index moves only after the copy, or the plug-in could overwrite bytes still being read.
    // This also wakes a plug-in held for room once enough is free.
    PublishIndex(WPH_Output.ReadIndex, (r + length) % WPH_RING_SIZE, g_writerNeeds, RingFree, g_ringRead);
    return true;
}

void WPH_AttachRingReader()
{
    const std::lock_guard<std::mutex> lock(g_ringMutex);
    ++g_ringReaders;
}

void WPH_DetachRingReader()
{
    {
        const std::lock_guard<std::mutex> lock(g_ringMutex);
        // The count stays at 0 if a detach comes without its attach.
        if (g_ringReaders > 0) --g_ringReaders;
    }
    // A plug-in held for room answers at once, so that stopping it does not wait.
    g_ringRead.notify_all();
}

// Reuses the entry of the same name or takes the first free one. On 0 the plug-in stays loaded,
// has run Init and is the current one. Failures are -7 for no name, -8 for a full table, -18 when
// the library cannot be opened, -3 for no usable module and -4 for one that does not play through
// the output module.
int WPH_LoadInputPluginFrom(const std::string& folder, const char* dllName, T_WPH_Plugin** entry)
{
    if (dllName == nullptr || dllName[0] == '\0') return -7;
    SetUpTable();
    const std::string name = SoName(dllName);
    T_WPH_Plugin* e = nullptr;
    // The whole table is searched by name before a free entry is taken, so that a rescan does not
    // list a plug-in twice.
    for (T_WPH_Plugin& candidate : WPH_Plugins.Entries) {
        if (WPH_IsEntryValid(&candidate) && strcasecmp(candidate.DllName, name.c_str()) == 0) {
            e = &candidate;
            break;
        }
    }
    for (int i = 0; e == nullptr && i < WPH_MAX_PLUGINS; ++i) {
        T_WPH_Plugin& candidate = WPH_Plugins.Entries[i];
        if (!WPH_IsEntryValid(&candidate) || candidate.DllName[0] == '\0') {
            ClearEntry(&candidate);
            e = &candidate;
        }
    }
    if (e == nullptr) return -8;
    // A plug-in that is already loaded must run its Quit and be closed first; otherwise dlopen
    // would return the same library with its old state.
    if (e->DllHandle != nullptr) WPH_UnloadPlugin(e);
    if (folder.empty()) return -18;
    // RTLD_NOW makes a missing symbol fail here instead of in the middle of decoding; RTLD_LOCAL
    // keeps the plug-ins' equal symbol names apart.
    void* handle = dlopen((folder + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        UTL_WriteLog("WPH: loading %s failed: %s", name.c_str(), dlerror());
        return -18;
    }
    std::snprintf(e->DllName, sizeof e->DllName, "%s", name.c_str());
    // Set before the module is checked, so the caller must go by the return code and not by a
    // non-null entry.
    if (entry != nullptr) *entry = e;
    auto get = reinterpret_cast<T_WA_GetInModule2>(dlsym(handle, "winampGetInModule2"));
    In_Module* m = get != nullptr ? get() : nullptr;
    // The top byte of the version is ignored: 0x01000100 passes, 0x101 does not.
    if (m == nullptr || (m->version & 0xFFFFFF) != 0x100) {
        dlclose(handle);
        return -3;
    }
    // The entry is made current and given its module before Init, so that a query answered during
    // Init reaches this plug-in.
    g_current = e;
    e->Module = m;
    e->DllHandle = handle;
    m->hMainWindow = 1;
    m->hDllInstance = handle;
    FillHostOperations(m);
    FillOutputModule();
    // The ring is shared, so any load, a scan's included, discards bytes not yet read.
    WPH_ResetRing();
    m->outMod = &g_outModule;
    if (m->Init == nullptr) {
        e->Module = nullptr;
        e->DllHandle = nullptr;
        dlclose(handle);
        return -3;
    }
    m->Init();
    // Read after Init, so a value the plug-in sets there counts. Without the output module its
    // sound would never reach the ring, so it is shut down again and its entry freed by emptying
    // the name.
    if (m->UsesOutputPlug != 0) return 0;
    if (m->Quit != nullptr) m->Quit();
    e->Module = nullptr;
    e->DllHandle = nullptr;
    e->DllName[0] = '\0';
    dlclose(handle);
    return -4;
}

int WPH_LoadInputPlugin(const char* dllName, T_WPH_Plugin** entry)
{
    return WPH_LoadInputPluginFrom(WPH_PluginFolder(), dllName, entry);
}

// Keeps the name, the extensions and the enabled flag, so the plug-in stays listed and can be
// loaded again by name.
void WPH_UnloadPlugin(T_WPH_Plugin* e)
{
    if (!WPH_IsEntryValid(e)) return;
    if (e->Module != nullptr && e->Module->Quit != nullptr) {
        // Blocks the calling thread for at least 50 ms per plug-in; unloading 20 of them takes a
        // second or more.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        e->Module->Quit();
    }
    // Closed only after Quit, whose code lies in the library. The module record may lie there too,
    // so both pointers are cleared next.
    if (e->DllHandle != nullptr) dlclose(e->DllHandle);
    e->Module = nullptr;
    e->DllHandle = nullptr;
    if (g_current == e) g_current = nullptr;
}

// Returns 0 as soon as matching files exist, even if none of them could be loaded; WPH_PluginCount
// tells how many did.
int WPH_ScanPluginsIn(const std::string& folder)
{
    SetUpTable();
    const std::vector<std::string> files = PluginFiles(folder);
    if (files.empty()) {
        g_pluginCount = 0;
        return -18;
    }
    FillOutputModule();
    int count = 0;
    for (const std::string& file : files) {
        if (count >= WPH_MAX_PLUGINS) break;
        // Each load makes its plug-in the current one, so the previous choice is put back after
        // every file.
        T_WPH_Plugin* saved = g_current;
        T_WPH_Plugin* e = nullptr;
        if (WPH_LoadInputPluginFrom(folder, file.c_str(), &e) == 0 && e != nullptr) {
            // Copied while the library is open, since the plug-in's own text may vanish with it.
            // Lookups and the plug-in window use this copy.
            CopyExtensions(e->FileExtensions, e->Module->FileExtensions);
            // A newly filled entry starts with its flag at 0, so the list has to be applied before
            // the flag decides whether the plug-in stays loaded.
            WPH_ApplyEnabledList();
            ++count;
            if (e->Enabled == 0) WPH_UnloadPlugin(e);
        }
        g_current = saved;
    }
    g_pluginCount = count;
    return 0;
}

int WPH_ScanPlugins()
{
    return WPH_ScanPluginsIn(WPH_PluginFolder());
}

int WPH_PluginCount()
{
    return g_pluginCount;
}

// Clears all flags first, so entries missing from the list end up disabled; nothing is loaded or
// unloaded. With "in_mp3.dll,in_flac,in_ogg" the first item is compared as "in_mp3.so", the second
// matches "in_flac.so" by its beginning, and the third, at 6 characters, is too short to count.
void WPH_ApplyEnabledList()
{
    for (T_WPH_Plugin& e : WPH_Plugins.Entries) e.Enabled = 0;
    const std::string list = WPH_EnabledPluginList();
    size_t at = 0;
    while (at <= list.size()) {
        const size_t comma = list.find(',', at);
        const std::string item = SoName(list.substr(at, std::min<size_t>(
                                                             (comma == std::string::npos ? list.size() : comma) - at, 80)));
        // An empty item ends the list, so names after a double comma are not applied.
        if (item.empty()) break;
        if (item.size() > 6) {
            for (T_WPH_Plugin& e : WPH_Plugins.Entries) {
                if (WPH_IsEntryValid(&e) && strncasecmp(e.DllName, item.c_str(), item.size()) == 0) {
                    e.Enabled = 1;
                    break;
                }
            }
        }
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
}

void WPH_RebuildEnabledList()
{
    // Without a table there is nothing to rebuild from, and going on would replace the user's list
    // with an empty one.
    if (!WPH_IsTableSetUp()) return;
    std::string list;
    for (const T_WPH_Plugin& e : WPH_Plugins.Entries) {
        if (!WPH_IsEntryValid(&e) || e.DllName[0] == '\0' || e.FileExtensions[0] == '\0' || e.Enabled == 0) continue;
        const size_t needed = list.size() + (list.empty() ? 0 : 1) + std::strlen(e.DllName);
        // The comma is counted too. The list stops before the first name that would take it past
        // 1023 characters, so no name is cut.
        if (needed > 1023) break;
        if (!list.empty()) list += ',';
        list += e.DllName;
    }
    WPH_SetEnabledPlugins(list.c_str());
}

// The first call may scan, which loads every plug-in in turn and can take a while. A scan sets up
// the table even when it finds no files, so a failed one is not repeated here. The entry returned
// is enabled but not necessarily loaded; check its Module before use.
T_WPH_Plugin* WPH_FindPluginByExtension(const char* extension)
{
    if (extension == nullptr) return nullptr;
    if (!WPH_IsTableSetUp() && WPH_ScanPlugins() != 0) return nullptr;
    for (T_WPH_Plugin& e : WPH_Plugins.Entries) {
        if (!WPH_IsEntryValid(&e) || e.Enabled == 0 || e.FileExtensions[0] == '\0') continue;
        if (ListServes(&e, extension)) return &e;
    }
    return nullptr;
}

// Asks the loaded plug-ins themselves, so it can recognise a file whatever its extension. It never
// scans, and only an answer of exactly 1 counts.
T_WPH_Plugin* WPH_FindPluginForFile(const char* fileName)
{
    if (fileName == nullptr || !WPH_IsTableSetUp()) return nullptr;
    for (T_WPH_Plugin& e : WPH_Plugins.Entries) {
        if (!WPH_IsEntryValid(&e) || e.Enabled == 0 || e.Module == nullptr) continue;
        if (e.Module->IsOurFile != nullptr && e.Module->IsOurFile(fileName) == 1) return &e;
    }
    return nullptr;
}

// The field begins with the first list and its closing zero, so its address serves as that text.
// It points into the table and changes with the entry.
const char* WPH_FirstExtensionList(const T_WPH_Plugin* entry)
{
    return WPH_IsEntryValid(entry) ? entry->FileExtensions : "";
}

std::string WPH_ErrorCodeToString(int code)
{
    switch (code) {
    case 0: return "no error";
    case -1: return "general error";
    case -3: return "DLL not loaded";
    case -4: return "DLL incompatible";
    case -6: return "function not implemented";
    case -7: return "invalid parameter";
    case -8: return "array size exceeded";
    case -10: return "format not supported";
    case -11: return "samplerate not supported";
    case -15: return "output not open";
    case -16: return "cannot write yet";
    case -17: return "invalid handle value";
    case -18: return "file or path not found";
    default: break;
    }
    if (code > 0) return "positive results are no errors";
    char text[40];
    // The sign is dropped for display: -9 reads "unknown error code (9)".
    std::snprintf(text, sizeof text, "unknown error code (%d)", -code);
    return text;
}

// Some answers are numbers and one is an address carried in the integer, so the caller must know
// from the code which it gets.
intptr_t WPH_AnswerQuery(int code)
{
    // Static, because the plug-in receives its address and uses it after the return.
    static char iniName[] = "WinampPlugins.ini";
    switch (code) {
    case 0: return 0x5001;
    case 1:
    case 243:
    case 770:
        if (WPH_IsEntryValid(g_current) && g_current->Module != nullptr &&
            g_current->Module->GetFileInfo != nullptr) {
            // A null file name asks a Winamp plug-in about the file it is playing. The title and
            // length go into the host's own variables; the answer is 1 whether or not a plug-in
            // could be asked.
            g_current->Module->GetFileInfo(nullptr, g_title, &g_lengthMs);
        }
        return 1;
    case 334: return reinterpret_cast<intptr_t>(iniName);
    default: return 1;
    }
}

int WPH_InitAndScan()
{
    // The scan's code is dropped; a missing or empty folder shows as a count of 0.
    WPH_ScanPlugins();
    return WPH_PluginCount();
}

// The table stays set up with its names and flags, so a later WPH_FindPluginByExtension does not
// scan again.
void WPH_Exit()
{
    if (!WPH_IsTableSetUp()) return;
    for (T_WPH_Plugin& e : WPH_Plugins.Entries) {
        if (WPH_IsEntryValid(&e) && e.DllHandle != nullptr) WPH_UnloadPlugin(&e);
    }
}
