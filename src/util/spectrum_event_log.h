// The event log of the spectrum history: notes attached to a moment (and a frequency) of the
// waterfall, kept in time order, stepped through with "< prev" and "next >", and stored in the
// text file "SpecEventLog.txt". Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <string>

class CSpecEventLog {
public:
    CSpecEventLog() = default;
    virtual ~CSpecEventLog();
    CSpecEventLog(const CSpecEventLog&) = delete;
    CSpecEventLog& operator=(const CSpecEventLog&) = delete;

    // Merges the file's events into the list. A null or empty name means the name of the last
    // load or save; a given name is remembered. A relative name is taken relative to the
    // process's current directory, so callers pass full paths. Returns 1 when the file could
    // be opened, else 0 (the list is then unchanged). Merging into a list that held events
    // counts as a modification. Events of the same time keep the order of the file, behind
    // those of that time already listed, so a saved list loads back as it was.
    int LoadFromFile(const char* fileName);
    // Writes all events (name handling as above) and clears the modified flag. Returns 1 when
    // every write succeeded; 0, writing nothing, when the list is empty or no name is known.
    // The file is replaced whole (platform/atomic_file.h): a crash or a full disk leaves the
    // old file; a failure keeps the modified flag and is reported (util/save_failures.h).
    int SaveToFile(const char* fileName);

    // Adds an event in time order (before any event of the same time); trailing CR and LF are
    // removed from the text. Returns 1, or 0 when memory for it is lacking. Leaves the
    // modified flag as it is.
    int InsertEvent(double unixTime, double frequency, int32_t flags, const char* text);
    // InsertEvent that marks the list modified.
    int AddEvent(double unixTime, double frequency, int32_t flags, const char* text);

    // Frees all events and clears the modified flag.
    void Clear();
    // Frees all events.
    void FreeAll();
    int IsModified() const { return modified_; }

    // The first event strictly after the time, the last one strictly before it, and the one
    // nearest to it (of two equally near, the later). Each returns 1 and fills the outputs
    // that are not null (the text cut to textSize - 1 bytes between characters, always
    // terminated), or 0 when there is no such event.
    int GetNextEvent(double unixTime, double* eventTime, double* eventFrequency, int32_t* flags,
                     char* text, int32_t textSize) const;
    int GetPrevEvent(double unixTime, double* eventTime, double* eventFrequency, int32_t* flags,
                     char* text, int32_t textSize) const;
    int GetNearestEvent(double unixTime, double* eventTime, double* eventFrequency,
                        int32_t* flags, char* text, int32_t textSize) const;

private:
    struct T_SpecEvent {
        double Time;       // Unix seconds, UTC
        double Frequency;  // Hz
        int32_t Flags;
        std::string Text;  // lines separated by CR LF
    };

    // Inserts in time order: before the events of the same time, or after them (a file's
    // events keep the order in which they were saved).
    int Insert(double unixTime, double frequency, int32_t flags, const char* text,
               bool afterEqualTimes);
    static int Report(const T_SpecEvent& event, double* eventTime, double* eventFrequency,
                      int32_t* flags, char* text, int32_t textSize);

    std::list<T_SpecEvent> events_;  // ascending time
    std::string fileName_;
    int32_t modified_ = 0;
};
