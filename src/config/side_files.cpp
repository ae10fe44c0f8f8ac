// The user-menu file and the stream-information cache. Both live in the data-files directory;
// names are joined to it, never resolved by changing the process's current directory.
#include "config/side_files.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "config/config_store.h"
#include "config/data_folders.h"
#include "config/section_io.h"
#include "config/settings_rows.h"
#include "config/user_config.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "util/qfile.h"
#include "util/save_failures.h"

int32_t StreamInfoChanged = 0;

namespace {

using cfg_io::CopyText;

// ---- user menus ----

using namespace cfg_rows;

constexpr int32_t kMenuTextLength = 64;

// An entry is worth writing when its caption and its file begin with a visible character. A
// byte above 127 starts a UTF-8 letter ("Übung") and counts as visible.
bool BeginsVisibly(const char* text)
{
    return static_cast<unsigned char>(text[0]) > ' ';
}

bool EntryWritten(const T_CFG_SettingRow& row)
{
    const T_UserMenuEntry& entry = UserMenuTable[row.Index];
    return BeginsVisibly(entry.MenuText) && BeginsVisibly(entry.Filename);
}

constexpr auto EntryRows(T_UserMenuEntry& entry, int i)
{
    return Rows(Text<kMenuTextLength>("MenuText", entry.MenuText).SavedWhen(EntryWritten, false).At(i),
                Text("InfoText", entry.InfoText).ReadDefault("").SavedWhen(EntryWritten, false).At(i),
                SlashedFileName("Filename", entry.Filename).SavedWhen(EntryWritten, false).At(i));
}

constexpr auto kEntryRows =
    Instances<CFG_NUM_USER_MENU_ENTRIES>([](int i) { return EntryRows(UserMenuTable[i], i); });
constexpr auto kUserMenuSections = IndexedSections("USER_MENU", kEntryRows);

// ---- stream-information cache ----

constexpr int32_t kCacheLineSize = 1024;  // lines of at most 1023 characters
constexpr int32_t kIntegerDigits = 8;

const char* const kCacheHeader[] = {
    "// Audio Stream- and Device- Info saved by Telvoro.",
    "// Format: Stream URL or device name, sampling rate, channels, device type, I/Q info.",
    "// One line per device.  No need for bloated XML.  This file can safely be deleted.",
};

std::mutex& CacheLock()
{
    static std::mutex lock;
    return lock;
}

T_StreamInfo StreamInfoCache[CFG_STREAM_INFO_CACHE_SIZE];

void ClearCacheLocked()
{
    std::memset(StreamInfoCache, 0, sizeof StreamInfoCache);
}

// A number written as "%.12lg" (an exponent included); the cursor moves past it. Anything
// else, and a value that is not finite, gives 0 with the cursor after the blanks.
double ParseRate(const char** cursor)
{
    QFILE_SkipSpaces(cursor);
    const char* text = *cursor;
    double value = 0.0;
    const auto result = std::from_chars(text, text + std::strlen(text), value);
    if (result.ec != std::errc() || !std::isfinite(value)) return 0.0;
    *cursor = result.ptr;
    return value;
}

// A decimal integer field of at most kIntegerDigits digits after blanks and a sign; 0 without
// digits. Decimal only: the general reader would take "0x1F..." as hexadecimal, whose value may
// need more decimal digits than are read back, so a saved file would not read back alike.
int32_t ParseIntegerField(const char** cursor)
{
    const char* p = *cursor;
    while (*p == ' ' || *p == '\t') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int32_t value = 0;
    for (int digits = 0; digits < kIntegerDigits && *p >= '0' && *p <= '9'; ++digits, ++p) {
        value = value * 10 + (*p - '0');
    }
    *cursor = p;
    return negative ? -value : value;
}

// One line: "name",rate,channels,type,iq; the fields after the name are optional, each read
// only when a ',' leads to it. False for a line without a quoted name.
bool ParseCacheLine(const char* line, T_StreamInfo* entry)
{
    const char* p = line;
    *entry = T_StreamInfo{};
    // Read whole, then kept to the field's length without cutting a character in two: a cut
    // character would make the saved file read back as Windows-1252.
    char name[kCacheLineSize];
    if (!QFILE_ParseQuotedString(&p, name, sizeof name - 1)) return false;
    CopyText(entry->Name, sizeof entry->Name, name);
    if (!QFILE_SkipChar(&p, ',')) return true;
    entry->SampleRate = ParseRate(&p);
    if (!QFILE_SkipChar(&p, ',')) return true;
    entry->Channels = ParseIntegerField(&p);
    if (!QFILE_SkipChar(&p, ',')) return true;
    entry->DeviceType = ParseIntegerField(&p);
    if (!QFILE_SkipChar(&p, ',')) return true;
    entry->IQInfo = ParseIntegerField(&p);
    return true;
}

std::string FormatCacheLine(const T_StreamInfo& entry)
{
    char rate[64];
    const auto result = std::to_chars(rate, rate + sizeof rate, entry.SampleRate,
                                      std::chars_format::general, 12);
    std::string line = "\"";
    line += entry.Name;
    line += "\",";
    line.append(rate, result.ptr);
    line += ',' + std::to_string(entry.Channels) + ',' + std::to_string(entry.DeviceType) + ',' +
            std::to_string(entry.IQInfo) + "\r\n";
    return line;
}

bool SameContents(const T_StreamInfo& a, const T_StreamInfo& b)
{
    return std::strcmp(a.Name, b.Name) == 0 && a.SampleRate == b.SampleRate &&
           a.Channels == b.Channels && a.DeviceType == b.DeviceType && a.IQInfo == b.IQInfo;
}

}  // namespace

std::string CFG_UserMenuFilePath()
{
    return CFG_GetDataSubfolder("") + CFG_USER_MENU_FILE;
}

std::string CFG_StreamInfoCacheFilePath()
{
    return CFG_GetDataSubfolder("configurations") + CFG_STREAM_INFO_CACHE_FILE;
}

void CFG_LoadUserMenus()
{
    CIniFile ini;
    // A missing or unreadable file reads as an empty one: every key takes its read default.
    (void)ini.LoadFromFile(CFG_UserMenuFilePath());
    CFG_LoadSections(ini, kUserMenuSections);
}

int CFG_SaveUserMenus()
{
    const std::string path = CFG_UserMenuFilePath();
    CIniFile ini;
    // Sections of entries not written now must survive, so a file that cannot be read is not
    // replaced.
    if (!ini.LoadFromFile(path)) {
        UTL_ReportSaveFailure(path.c_str(), errno, "Cannot save user menus: reading %s failed", path.c_str());
        return 0;
    }
    CFG_WriteString(ini, "ABOUT", "Info1",
                    "User-defined content of Telvoro's \"Quick Settings\" menu");
    CFG_WriteString(ini, "ABOUT", "Info2", "Compilation date " __DATE__);
    CFG_SaveSections(ini, kUserMenuSections);
    if (!ini.SaveToFile(path)) {
        UTL_ReportSaveFailure(path.c_str(), errno, "Cannot save user menus to %s", path.c_str());
        return 0;
    }
    return 1;
}

T_CFG_SectionList CFG_UserMenuSections()
{
    return kUserMenuSections;
}

int CFG_LoadStreamInfoCache()
{
    // The file is read without the lock; the lock is held only while the entries are put in
    // place, so a reader of the cache (the sound thread) never waits for the disk.
    auto entries = std::make_unique<T_StreamInfo[]>(CFG_STREAM_INFO_CACHE_SIZE);
    int count = 0;
    auto file = std::make_unique<T_QFile>();
    const bool opened = QFILE_Open(file.get(), CFG_StreamInfoCacheFilePath().c_str(), QFILE_O_RDONLY) != 0;
    if (opened) {
        char line[kCacheLineSize];
        while (count < CFG_STREAM_INFO_CACHE_SIZE &&
               QFILE_ReadLine(file.get(), line, sizeof line) >= 0) {
            if (line[0] == '/') continue;  // comment
            T_StreamInfo entry;
            // An entry without a name would be a free one: nothing to keep.
            if (ParseCacheLine(line, &entry) && entry.Name[0] != '\0') entries[count++] = entry;
        }
        QFILE_Close(file.get());
    }
    std::lock_guard<std::mutex> guard(CacheLock());
    ClearCacheLocked();
    for (int i = 0; i < count; ++i) StreamInfoCache[i] = entries[i];
    StreamInfoChanged = 0;
    return count > 0 ? 1 : 0;
}

int CFG_SaveStreamInfoCache()
{
    auto entries = std::make_unique<T_StreamInfo[]>(CFG_STREAM_INFO_CACHE_SIZE);
    {
        std::lock_guard<std::mutex> guard(CacheLock());
        for (int i = 0; i < CFG_STREAM_INFO_CACHE_SIZE; ++i) entries[i] = StreamInfoCache[i];
    }
    std::string text;
    for (const char* comment : kCacheHeader) {
        text += comment;
        text += "\r\n";
    }
    for (int i = 0; i < CFG_STREAM_INFO_CACHE_SIZE; ++i) {
        if (entries[i].Name[0] != '\0') text += FormatCacheLine(entries[i]);
    }
    const std::string path = CFG_StreamInfoCacheFilePath();
    // Written whole or not at all: the old file stays when anything fails.
    if (!PLAT_ReplaceFile(path, text, PLAT_USER_FILE_MODE)) {
        UTL_ReportSaveFailure(path.c_str(), errno, "Cannot save audio device info to %s", path.c_str());
        return 0;
    }
    return 1;
}

int CFG_FindStreamInfo(const char* name, T_StreamInfo* found)
{
    if (name == nullptr || name[0] == '\0') return 0;
    std::lock_guard<std::mutex> guard(CacheLock());
    for (const T_StreamInfo& entry : StreamInfoCache) {
        if (std::strcmp(entry.Name, name) == 0) {
            if (found != nullptr) *found = entry;
            return 1;
        }
    }
    return 0;
}

void CFG_UpdateStreamInfo(const T_StreamInfo& update)
{
    T_StreamInfo entry = update;
    const size_t length = strnlen(update.Name, sizeof update.Name);  // maybe unterminated
    CopyText(entry.Name, sizeof entry.Name, std::string(update.Name, length));
    if (entry.Name[0] == '\0') return;  // a nameless entry is a free one

    std::lock_guard<std::mutex> guard(CacheLock());
    for (T_StreamInfo& stored : StreamInfoCache) {
        if (std::strcmp(stored.Name, entry.Name) == 0) {
            if (!SameContents(stored, entry)) StreamInfoChanged = 1;
            stored = entry;
            return;
        }
    }
    StreamInfoChanged = 1;
    for (T_StreamInfo& stored : StreamInfoCache) {
        if (stored.Name[0] == '\0') {
            stored = entry;
            return;
        }
    }
    // Full: the oldest entry makes room.
    std::memmove(&StreamInfoCache[0], &StreamInfoCache[1],
                 sizeof StreamInfoCache - sizeof StreamInfoCache[0]);
    StreamInfoCache[CFG_STREAM_INFO_CACHE_SIZE - 1] = entry;
}
