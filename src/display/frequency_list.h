// Frequency lists: stations (broadcasters, beacons, utility stations, notes ...) read from
// text files whose column layout comes from a headline, kept in one list sorted by
// frequency. The scale and the graph label the entries of their range; the popup and the
// information box name an entry by its id. Main thread only.
#pragma once

#include <cstdint>

struct T_FREQ_LIST_ENTRY {
    int32_t id;            // running number in load order, across the files of one load
    double frequency;      // Hz
    char callSign[8];
    char activity[8];      // beginning with "N": listed, but not drawn
    char locator[8];
    int32_t startTime;     // minutes after midnight UTC
    int32_t stopTime;
    char days[8];
    char country[8];       // ITU country code or country
    char stationName[32];
    char language[8];
    char target[8];
    char remarks[32];      // remarks, city, location, notes
    T_FREQ_LIST_ENTRY* prev;  // neighbours in frequency order
    T_FREQ_LIST_ENTRY* next;
};

// Frees the list, then loads every file of the comma-separated list (names relative to the
// data-files folder, "\" taken as "/"); the number of entries loaded. Loading stops at an
// empty name.
int FREQLIST_LoadFiles(const char* fileNames);

// Frees every entry.
void FREQLIST_Free();

// The entry with the lowest frequency, or null for an empty list.
T_FREQ_LIST_ENTRY* FREQLIST_First();

// The next entry in frequency order; null at the end and for null.
T_FREQ_LIST_ENTRY* FREQLIST_Next(const T_FREQ_LIST_ENTRY* entry);

// The first entry with that id, or null.
T_FREQ_LIST_ENTRY* FREQLIST_FindById(int32_t id);

// The first entry whose frequency is not below f, or null.
T_FREQ_LIST_ENTRY* FREQLIST_FindFrequency(double f);

// Stores a copy of the entry (id -1, linked in after the entries of equal or lower
// frequency); null only when no storage can be had.
T_FREQ_LIST_ENTRY* FREQLIST_Insert(const T_FREQ_LIST_ENTRY* entry);
