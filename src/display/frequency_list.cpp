// Frequency lists: the loader with its headline and field readers, and the sorted store.

#include "display/frequency_list.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/data_folders.h"
#include "display/frequency_list_fields.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/qfile.h"

namespace {

constexpr int kEntriesPerBlock = 100;
constexpr int kMaxColumns = FREQLIST_MAX_COLUMNS;
constexpr int kMaxLinesPerFile = 65535;

struct T_FreqListBlock {
    int32_t used;
    T_FREQ_LIST_ENTRY entries[kEntriesPerBlock];
    T_FreqListBlock* nextBlock;
};

T_FreqListBlock* FirstBlock = nullptr;
T_FreqListBlock* LastBlock = nullptr;  // where the next free slot is
// Blocks are allocated in runs that double up to kMaxRunBlocks, so that a list of tens of
// thousands of entries costs a dozen allocations instead of hundreds; a run's blocks join
// the chain one by one as they are taken, and the runs are freed together.
constexpr int kMaxRunBlocks = 6;
std::vector<void*> Runs;
T_FreqListBlock* RunBlocks = nullptr;  // the current run's blocks not yet taken
int RunLeft = 0;
int BlocksTaken = 0;
T_FREQ_LIST_ENTRY* ListHead = nullptr;
// Every entry in list order (by frequency, equal frequencies in load order), so that look-up
// and insertion find their place by bisection instead of walking the list.
std::vector<T_FREQ_LIST_ENTRY*> ByFrequency;

// --- The store ---

// A run of blocks as large as the blocks taken so far (at most kMaxRunBlocks); a single block
// when so much cannot be had.
bool AllocateRun()
{
    for (int blocks = std::clamp(BlocksTaken, 1, kMaxRunBlocks);; blocks = 1) {
        const auto bytes = static_cast<int32_t>(sizeof(T_FreqListBlock) * static_cast<size_t>(blocks));
        void* run = UTL_NamedMalloc("FreqLst", bytes);
        if (run != nullptr) {
            Runs.push_back(run);
            RunBlocks = static_cast<T_FreqListBlock*>(run);
            RunLeft = blocks;
            return true;
        }
        if (blocks == 1) return false;
    }
}

// The next block of the run (a new run when it is used up); false when none can be had.
[[gnu::noinline]] bool TakeBlock()
{
    if (RunLeft == 0 && !AllocateRun()) return false;
    T_FreqListBlock* block = RunBlocks++;
    --RunLeft;
    ++BlocksTaken;
    // The entries are not cleared: a slot is written whole when it is filled.
    block->used = 0;
    block->nextBlock = nullptr;
    (LastBlock != nullptr ? LastBlock->nextBlock : FirstBlock) = block;
    LastBlock = block;
    return true;
}

T_FREQ_LIST_ENTRY* TakeSlot()
{
    if ((LastBlock == nullptr || LastBlock->used >= kEntriesPerBlock) && !TakeBlock()) return nullptr;
    return &LastBlock->entries[LastBlock->used++];
}

bool BelowFrequency(const T_FREQ_LIST_ENTRY* e, double f)
{
    return e->frequency < f;
}

bool FrequencyBelow(double f, const T_FREQ_LIST_ENTRY* e)
{
    return f < e->frequency;
}

// A frequency as a key whose unsigned order is the numbers' order (0 and -0 are one key).
uint64_t FrequencyKey(double f)
{
    if (f == 0.0) f = 0.0;
    uint64_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return (bits & (uint64_t{1} << 63)) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

// The load positions of the entries ordered by frequency, equal frequencies in load order: a
// radix sort, eleven bits at a time from the lowest, leaving out the digits every key shares
// (a list's frequencies mostly agree in their highest bits, and round numbers in their lowest).
std::vector<uint32_t> StableOrderOfFrequencies(const std::vector<T_FREQ_LIST_ENTRY*>& entries)
{
    constexpr int kBits = 11, kDigits = (64 + kBits - 1) / kBits;
    constexpr size_t kBuckets = size_t{1} << kBits;
    struct Keyed {
        uint64_t key;
        uint32_t position;
    };
    const size_t n = entries.size();
    std::vector<Keyed> from(n), to(n);
    std::vector<uint32_t> counts(kDigits * kBuckets, 0);
    for (size_t i = 0; i < n; ++i) {
        from[i] = {FrequencyKey(entries[i]->frequency), static_cast<uint32_t>(i)};
        for (int d = 0; d < kDigits; ++d) ++counts[d * kBuckets + ((from[i].key >> (d * kBits)) & (kBuckets - 1))];
    }
    for (int d = 0; d < kDigits; ++d) {
        uint32_t* count = &counts[d * kBuckets];
        if (count[(from[0].key >> (d * kBits)) & (kBuckets - 1)] == n) continue;  // one digit for all
        uint32_t sum = 0;
        for (size_t b = 0; b < kBuckets; ++b) sum += std::exchange(count[b], sum);
        for (const Keyed& k : from) to[count[(k.key >> (d * kBits)) & (kBuckets - 1)]++] = k;
        from.swap(to);
    }
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = from[i].position;
    return order;
}

// A load appends its entries linked in load order, which is list order as long as the
// frequencies do not fall; only a list that arrives out of order is sorted when the load is
// done, keeping equal frequencies in load order, as inserting them one by one after their
// equals would.
class LoadOrder {
public:
    void Append(T_FREQ_LIST_ENTRY* e)
    {
        T_FREQ_LIST_ENTRY* last = ByFrequency.empty() ? nullptr : ByFrequency.back();
        if (last != nullptr && e->frequency < last->frequency) sorted_ = false;
        e->prev = last;
        e->next = nullptr;
        if (last != nullptr) last->next = e;
        else ListHead = e;
        ByFrequency.push_back(e);
    }
    void Finish() const
    {
        if (sorted_) return;
        // Sorted by frequency, stably, so that equal frequencies keep load order; and sorted
        // as keys beside load positions, not as the entries themselves, which lie far apart;
        // then linked walking the entries in load order, which is their order in memory,
        // instead of jumping from one to the next.
        const size_t n = ByFrequency.size();
        const std::vector<uint32_t> byKey = StableOrderOfFrequencies(ByFrequency);
        std::vector<T_FREQ_LIST_ENTRY*> loadOrder(n);
        loadOrder.swap(ByFrequency);
        std::vector<uint32_t> place(n);
        for (size_t k = 0; k < n; ++k) {
            ByFrequency[k] = loadOrder[byKey[k]];
            place[byKey[k]] = static_cast<uint32_t>(k);
        }
        for (size_t i = 0; i < n; ++i) {
            const size_t k = place[i];
            loadOrder[i]->prev = k > 0 ? ByFrequency[k - 1] : nullptr;
            loadOrder[i]->next = k + 1 < n ? ByFrequency[k + 1] : nullptr;
        }
        ListHead = ByFrequency.front();
    }

private:
    bool sorted_ = true;
};

// --- Headlines ---

struct HeadKeyword {
    const char* text;
    int kind;  // -1: none
    int skip;
    bool counted;
    double multiplier;  // frequency columns only
};

constexpr HeadKeyword kHeadKeywords[] = {
    {"kHz", 0, 3, true, 1e3},      {"MHz", 0, 3, true, 1e6},        {"Freq/Hz", 0, 7, true, 1.0},
    {"Hz ", 0, 3, true, 1.0},      {";FREQ ", 0, 6, true, 1e3},     {"Time(UTC)", 1, 9, true, 0},
    {"Days", 2, 4, true, 0},       {"ITU", 3, 3, true, 0},          {"Station", 4, 7, true, 0},
    {"Lang.", 5, 5, true, 0},      {"Lng", 5, 3, true, 0},          {"Target", 6, 6, true, 0},
    {"Remarks", 7, 7, true, 0},    {"Call", 8, 4, true, 0},         {"Locator", 10, 7, true, 0},
    {"P:", -1, 0, false, 0},       {"Start:", -1, 0, false, 0},     {"Stop:", -1, 0, false, 0},
    {"STRT ", 11, 5, true, 0},     {"STOP ", 12, 5, true, 0},       {"CIRAF ZONES", 6, 22, true, 0},
    {"LOC ", -1, 4, true, 0},      {"DAYS ", 2, 5, true, 0},        {"LANGUAGE ", 5, 9, true, 0},
    {"ADM ", 3, 4, true, 0},       {"BRC ", 4, 4, true, 0},         {"NOTES", 7, 5, true, 0},
    {"Call:", 8, 5, true, 0},      {"Location:", 7, 9, true, 0},    {"Country:", 3, 8, true, 0},
    {"Loc", 10, 3, true, 0},       {"Act", 9, 3, true, 0},
};

bool IsHeadline(const char* line)
{
    if (*line >= '0' && *line <= '9') return false;  // data: every headline begins with a title
    for (const char* start : {"kHz ", "KHz ", "kHz:", "kHz;", ";FREQ", "MHz ", "Hz  ", "Freq/Hz "}) {
        if (std::strncmp(line, start, std::strlen(start)) == 0) return true;
    }
    return false;
}

void InitLayout(T_FREQ_LIST_LAYOUT& layout, const std::string& fileName)
{
    std::memset(&layout, 0, sizeof layout);
    layout.separator = ';';
    if (fileName.size() >= 4 && strcasecmp(fileName.c_str() + fileName.size() - 4, ".txt") == 0) layout.separator = ' ';
    std::fill(std::begin(layout.start), std::end(layout.start), -1);
    std::fill(std::begin(layout.kind), std::end(layout.kind), -1);
}

// The recognised columns of the headline.
int ParseHeadline(T_FREQ_LIST_LAYOUT& layout, const char* line)
{
    const size_t length = std::strlen(line);
    size_t pos = 0;
    int recognised = 0;
    for (int c = 0; c < kMaxColumns && pos < length; ++c) {
        while (line[pos] == ' ') ++pos;
        if (c > 0 && layout.separator != ' ') {
            if (line[pos] != layout.separator) break;
            ++pos;
            while (line[pos] == ' ') ++pos;
        }
        layout.start[c] = static_cast<int32_t>(pos);
        if (c > 0) layout.width[c - 1] = layout.start[c] - layout.start[c - 1];
        for (const HeadKeyword& k : kHeadKeywords) {
            if (std::strncmp(line + pos, k.text, std::strlen(k.text)) != 0) continue;
            layout.kind[c] = k.kind;
            if (k.kind == 0) layout.multiplier = k.multiplier;
            if (k.skip > 0) {
                pos = std::min(length, pos + static_cast<size_t>(k.skip));
                if (k.counted) ++recognised;
                if (line[pos] == ':' && (line[pos + 1] == ' ' || line[pos + 1] == '\t')) ++pos;
                if (line[pos] == '\t' && layout.separator == ' ') layout.separator = '\t';
            }
            break;
        }
        while (pos < length && line[pos] != layout.separator) ++pos;
        layout.width[c] = 40;  // the last column's; the next column overwrites it
    }
    return recognised;
}

// The next line of the file: where it lies in the file's buffer when it can be read there,
// else copied into the line buffer and terminated. Its length, or -1 at the end of the file.
int32_t NextLine(T_QFile* file, T_FreqListLine& buffer, const char** line)
{
    const int32_t length = QFILE_TakePlainLine(file, FREQLIST_MAX_LINE_LENGTH, T_FreqListLine::kSlack, line);
    if (length >= 0) return length;
    *line = buffer.text;
    return QFILE_ReadLine(file, buffer.text, FREQLIST_MAX_LINE_LENGTH + 1);
}

// Reads one file into the list with the current layout (adopting the file's best headline).
void LoadOneFile(const std::string& name, T_FreqListColumns& columns, bool& haveLayout, int& counter,
                 LoadOrder& order)
{
    auto file = std::make_unique<T_QFile>();
    if (QFILE_Open(file.get(), name.c_str(), QFILE_O_RDONLY | QFILE_O_REGULAR_ONLY) == 0) return;
    bool headlineFound = false;
    int bestColumns = 0;
    int lines = 0;
    // The first data line that no headline could be read for, to name it in the report.
    int skipped = 0;
    int firstSkippedLine = 0;
    std::string firstSkipped;
    T_FreqListLine buffer;
    const char* line = nullptr;
    int32_t length = 0;
    while (lines < kMaxLinesPerFile && (length = NextLine(file.get(), buffer, &line)) >= 0) {
        ++lines;
        const char* text = line;
        const char* const end = line + length;
        while (text < end && *text == ' ') ++text;
        if (text == end) continue;
        if (*text >= '0' && *text <= '9') {
            // Data; ignored before any layout could say what its columns are.
            if (!haveLayout) {
                if (skipped++ == 0) {
                    firstSkippedLine = lines;
                    firstSkipped.assign(text, static_cast<size_t>(std::min<ptrdiff_t>(end - text, 60)));
                }
                continue;
            }
            // Read straight into a slot; the list is linked once the load is done.
            T_FREQ_LIST_ENTRY* stored = TakeSlot();
            if (stored == nullptr) continue;
            FREQLIST_ParseDataLine(columns, line, static_cast<size_t>(length), *stored);
            stored->id = counter++;
            order.Append(stored);
            continue;
        }
        // Headlines, titles and comments: a headline begins with its first column's title.
        if (line != buffer.text) {
            std::memcpy(buffer.text, line, static_cast<size_t>(length));
            buffer.text[length] = '\0';
        }
        if (!IsHeadline(buffer.text)) continue;
        T_FREQ_LIST_LAYOUT fresh;
        InitLayout(fresh, name);
        const int recognised = ParseHeadline(fresh, buffer.text);
        if (recognised > 2 && recognised > bestColumns) {
            columns = FREQLIST_PlanColumns(fresh);
            bestColumns = recognised;
            headlineFound = haveLayout = true;
        }
    }
    QFILE_Close(file.get());
    if (!headlineFound && skipped > 0) {
        // Said with the line, and what a headline looks like: a list written with the other
        // separator (";" in a ".txt" list, blanks in a ".csv" one) otherwise loads nothing.
        DEBUG_EnterErrorHistory(20, 0, -1,
                                "No headline found in %s, %d lines parsed ! Line %d \"%s\" and %d more data lines were "
                                "not read: no headline before them names at least three columns "
                                "(\"kHz;ITU;Station;...\" in a list with \";\", blanks in a \".txt\" list).",
                                name.c_str(), lines, firstSkippedLine, firstSkipped.c_str(), skipped - 1);
    } else if (!headlineFound) {
        DEBUG_EnterErrorHistory(20, 0, -1, "No headline found in %s, %d lines parsed !", name.c_str(), lines);
    }
}

// A name from the list as a path: relative names belong to the data-files folder.
std::string ResolveListFile(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!name.empty() && name[0] == '/') return name;
    return CFG_GetDataSubfolder("") + name;
}

}  // namespace

int FREQLIST_LoadFiles(const char* fileNames)
{
    FREQLIST_Free();
    int counter = 0;
    if (fileNames == nullptr) return 0;
    T_FREQ_LIST_LAYOUT initial;
    InitLayout(initial, "");
    T_FreqListColumns columns = FREQLIST_PlanColumns(initial);
    bool haveLayout = false;
    LoadOrder order;
    const char* p = fileNames;
    while (true) {
        while (*p == ' ') ++p;
        std::string name;
        while (*p != '\0' && *p != ',') {
            if (name.size() < 255) name += *p;
            ++p;
        }
        if (*p == ',') ++p;
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name.empty()) break;
        LoadOneFile(ResolveListFile(name), columns, haveLayout, counter, order);
    }
    order.Finish();
    return counter;
}

void FREQLIST_Free()
{
    for (void* run : Runs) UTL_free(run);
    Runs.clear();
    RunBlocks = nullptr;
    RunLeft = 0;
    BlocksTaken = 0;
    FirstBlock = nullptr;
    LastBlock = nullptr;
    ListHead = nullptr;
    ByFrequency.clear();
}

T_FREQ_LIST_ENTRY* FREQLIST_First()
{
    if (FirstBlock == nullptr || FirstBlock->used == 0) return nullptr;
    return ListHead != nullptr ? ListHead : &FirstBlock->entries[0];
}

T_FREQ_LIST_ENTRY* FREQLIST_Next(const T_FREQ_LIST_ENTRY* entry)
{
    return entry != nullptr ? entry->next : nullptr;
}

T_FREQ_LIST_ENTRY* FREQLIST_FindById(int32_t id)
{
    for (T_FREQ_LIST_ENTRY* e = FREQLIST_First(); e != nullptr; e = e->next) {
        if (e->id == id) return e;
    }
    return nullptr;
}

T_FREQ_LIST_ENTRY* FREQLIST_FindFrequency(double f)
{
    const auto it = std::lower_bound(ByFrequency.begin(), ByFrequency.end(), f, BelowFrequency);
    return it != ByFrequency.end() ? *it : nullptr;
}

T_FREQ_LIST_ENTRY* FREQLIST_Insert(const T_FREQ_LIST_ENTRY* entry)
{
    if (entry == nullptr) return nullptr;
    T_FREQ_LIST_ENTRY* slot = TakeSlot();
    if (slot == nullptr) return nullptr;
    std::memcpy(static_cast<void*>(slot), entry, sizeof *slot);  // padding too: the slot is not cleared
    slot->id = -1;
    const auto above = std::upper_bound(ByFrequency.begin(), ByFrequency.end(), slot->frequency, FrequencyBelow);
    T_FREQ_LIST_ENTRY* successor = above != ByFrequency.end() ? *above : nullptr;
    T_FREQ_LIST_ENTRY* predecessor = above != ByFrequency.begin() ? *(above - 1) : nullptr;
    slot->prev = predecessor;
    slot->next = successor;
    if (predecessor != nullptr) predecessor->next = slot;
    else ListHead = slot;
    if (successor != nullptr) successor->prev = slot;
    ByFrequency.insert(above, slot);
    return slot;
}
