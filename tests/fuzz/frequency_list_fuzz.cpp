// Fuzz target of the station-list loader: arbitrary bytes as a list file in the data-files
// folder. Whatever the lines say, the list is linked both ways in frequency order, holds as
// many entries as the load reported with ids 0..n-1, keeps every text field terminated inside
// its slot, finds each entry by id and by its frequency, and keeps its order when an entry is
// inserted.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/frequency_list.h"
#include "fuzz_support.h"
#include "platform/instance_info.h"

namespace {

const std::string& ListPath()
{
    static const std::string path = [] {
        const std::string folder = fuzz_support::ScratchFolder("frequency_list_fuzz");
        APP_SetDataFilesDirectory(folder);
        return fuzz_support::ScratchFileIn(folder, "stations.csv");
    }();
    return path;
}

template <size_t N>
void CheckTerminated(const char (&field)[N])
{
    Check(std::memchr(field, '\0', N) != nullptr);
}

void CheckEntry(const T_FREQ_LIST_ENTRY& e)
{
    CheckTerminated(e.callSign);
    CheckTerminated(e.activity);
    CheckTerminated(e.locator);
    CheckTerminated(e.days);
    CheckTerminated(e.country);
    CheckTerminated(e.stationName);
    CheckTerminated(e.language);
    CheckTerminated(e.target);
    CheckTerminated(e.remarks);
    Check(!std::isnan(e.frequency));
}

// Walks the list front to back; the entries in order.
std::vector<T_FREQ_LIST_ENTRY*> CheckedWalk()
{
    std::vector<T_FREQ_LIST_ENTRY*> all;
    T_FREQ_LIST_ENTRY* previous = nullptr;
    for (T_FREQ_LIST_ENTRY* e = FREQLIST_First(); e != nullptr; e = FREQLIST_Next(e)) {
        Check(e->prev == previous);
        if (previous != nullptr) Check(previous->frequency <= e->frequency);
        CheckEntry(*e);
        all.push_back(e);
        previous = e;
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteBytes(ListPath(), data, size);
    const int loaded = FREQLIST_LoadFiles("stations.csv");
    const std::vector<T_FREQ_LIST_ENTRY*> all = CheckedWalk();
    Check(loaded == static_cast<int>(all.size()));

    std::vector<bool> seen(all.size(), false);
    for (const T_FREQ_LIST_ENTRY* e : all) {
        Check(e->id >= 0 && e->id < loaded && !seen[static_cast<size_t>(e->id)]);
        seen[static_cast<size_t>(e->id)] = true;
        Check(FREQLIST_FindById(e->id) == e);
        const T_FREQ_LIST_ENTRY* found = FREQLIST_FindFrequency(e->frequency);
        Check(found != nullptr && found->frequency == e->frequency);
        Check(found->prev == nullptr || found->prev->frequency < e->frequency);
    }

    // An inserted copy of the middle entry goes behind the entries of its frequency.
    if (!all.empty()) {
        const T_FREQ_LIST_ENTRY* middle = all[all.size() / 2];
        T_FREQ_LIST_ENTRY* inserted = FREQLIST_Insert(middle);
        Check(inserted != nullptr && inserted->id == -1);
        Check(inserted->next == nullptr || inserted->next->frequency > middle->frequency);
        Check(CheckedWalk().size() == all.size() + 1);
    }
    FREQLIST_Free();
    Check(FREQLIST_First() == nullptr);
    return 0;
}
