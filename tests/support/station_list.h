// Fills the frequency list with stations for a test, in the order given and with the ids
// given, as a loaded list would hold them; ClearStations empties it again.
#pragma once

#include <cstdio>
#include <initializer_list>

#include "display/frequency_list.h"

namespace test_support {

struct Station {
    int32_t id;
    double frequency;
    const char* callSign = "";
    const char* country = "";
    const char* activity = "";
    const char* stationName = "";
    const char* remarks = "";
    const char* locator = "";
    const char* language = "";
    const char* target = "";
};

inline void ClearStations() { FREQLIST_Free(); }

inline void SetStations(std::initializer_list<Station> stations)
{
    FREQLIST_Free();
    for (const Station& s : stations) {
        T_FREQ_LIST_ENTRY e{};
        e.frequency = s.frequency;
        std::snprintf(e.callSign, sizeof e.callSign, "%s", s.callSign);
        std::snprintf(e.country, sizeof e.country, "%s", s.country);
        std::snprintf(e.activity, sizeof e.activity, "%s", s.activity);
        std::snprintf(e.stationName, sizeof e.stationName, "%s", s.stationName);
        std::snprintf(e.remarks, sizeof e.remarks, "%s", s.remarks);
        std::snprintf(e.locator, sizeof e.locator, "%s", s.locator);
        std::snprintf(e.language, sizeof e.language, "%s", s.language);
        std::snprintf(e.target, sizeof e.target, "%s", s.target);
        T_FREQ_LIST_ENTRY* stored = FREQLIST_Insert(&e);
        if (stored != nullptr) stored->id = s.id;
    }
}

}  // namespace test_support
