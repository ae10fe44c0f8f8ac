// The GPS fix and its NMEA decoder: bytes from a serial GPS receiver (or sentences read from
// the audio) become one record of time, date, position, speed and altitude that every chunk of
// samples carries. Also the live view's ring of recent lines and the raw NMEA log file.
//
// Three threads write the global fix (the GPS port's reader, the sound thread with NMEA from
// the audio, the main thread's test decoder): they take turns under one lock and publish a
// copy of the record after each sentence; readers take a whole published copy through
// GPS_GetFix, so they never see two sentences mixed.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int GPS_SENTENCE_TEXT_SIZE = 86;  // a stored sentence: at most 83 characters
inline constexpr int GPS_LINE_MAX = 84;            // characters of one assembled line
inline constexpr int GPS_LIVE_RING_SIZE = 8;       // entries of the live line ring (7 usable)
inline constexpr int GPS_LIVE_LINE_SIZE = 256;

// GPS_Init kinds: 1 (and 4, 10) decode, anything else switches decoding off.
inline constexpr int GPS_KIND_OFF = 0;
inline constexpr int GPS_KIND_NMEA = 1;

// Results of GPS_ParseNmeaSentence.
inline constexpr int GPS_SENTENCE_REJECTED = 0;
inline constexpr int GPS_SENTENCE_RMC = 1;
inline constexpr int GPS_SENTENCE_GGA = 2;
inline constexpr int GPS_SENTENCE_GLL = 3;
inline constexpr int GPS_SENTENCE_OTHER = 4;

struct T_GPS_FIX {
    int32_t hour, minute, second;
    int32_t millisecond;
    int32_t timeValid;
    int32_t year;
    int32_t month, day;
    int32_t dateValid;
    double arrivalTime;         // high-resolution clock (s) of the bytes that changed `second`
    double gpsUnixTime;         // date plus GGA time, whole seconds
    double systemMinusGpsTime;  // s, taken at the last GGA
    char status;                // 'A' valid, 'V' warning, as sent
    int32_t Lat_asec;           // 1/100 arc-second, positive north
    int32_t Lon_asec;           // 1/100 arc-second, positive east
    int32_t posValid;
    int32_t updateCount;
    int32_t lastUpdateSecond;
    float speed_kmh;
    int32_t fixQuality;
    int32_t nSatellites;
    float hdop;
    float altitude_m;
    int32_t nRMC, nGGA, nGLL, nZDA, nOtherKnown, nUnknown;
    char lastRMC[GPS_SENTENCE_TEXT_SIZE];
    char lastGGA[GPS_SENTENCE_TEXT_SIZE];
    char lastGLL[GPS_SENTENCE_TEXT_SIZE];
    char lastZDA[GPS_SENTENCE_TEXT_SIZE];
    char lastOtherKnown[GPS_SENTENCE_TEXT_SIZE];
    char lastUnknown[GPS_SENTENCE_TEXT_SIZE];
    // Time of day (s) of the sentence that brought the date: a GGA more than 12 hours earlier
    // in the day belongs to the next day (its date has not come yet).
    int32_t dateSecondOfDay;
};

// The global fix as its writers see it. Write it only through the functions below (they take
// the writers' lock and publish); read it through GPS_GetFix or GPS_ReadFix.
extern T_GPS_FIX GpsFix;

// Set when the main loop's attempt to set the PC clock from the fix was refused (no right to
// set the clock); cleared by GPS_Init. The GPS window shows it.
extern std::atomic<int32_t> GPS_ClockSetRefused;

// The date rollover correction in days (old receivers that count weeks in ten bits).
extern int32_t GPS_DateRolloverCorrectionDays;

// Resets the decoder and the global fix; kind 1, 4 and 10 switch decoding on.
void GPS_Init(int kind);

// Feeds received bytes (line assembly, then parsing of every '$' line). Returns 1 when at
// least one sentence was recognised. A null or global fix works on the global record.
int GPS_ProcessReceivedBytes(const char* data, int count, double arrivalTime, T_GPS_FIX* fix);

// Parses the sentence at *cursor and moves the cursor behind it. Results: GPS_SENTENCE_...
// A null or global fix works on the global record (under the writers' lock).
int GPS_ParseNmeaSentence(char** cursor, T_GPS_FIX* fix);

// The parser for a writer that already holds the global record (a T_GpsFixWriter).
int GPS_ParseSentenceUnlockedWithRollover(char** cursor, T_GPS_FIX* fix);

// A consistent copy of the fix (null: the global one); every output may be null. Position
// outputs are written only when the position is valid. Returns posValid.
int GPS_GetFix(const T_GPS_FIX* fix, double* latDeg, double* lonDeg, double* altitude_m,
               double* speed_kmh, int32_t* updateCount, double* unixTime, double* arrivalTime);

// A copy of the whole global record as its last writer published it.
T_GPS_FIX GPS_ReadFix();

// Publishes the global record after a writer changed it in place (callers hold the lock).
class T_GpsFixWriter {
public:
    T_GpsFixWriter();
    ~T_GpsFixWriter();
    T_GpsFixWriter(const T_GpsFixWriter&) = delete;
    T_GpsFixWriter& operator=(const T_GpsFixWriter&) = delete;
    T_GPS_FIX& Fix() { return GpsFix; }
};

// Live view: offers a received line (option bit 0x400); a full ring drops it. Safe for the
// port thread and the sound thread at once.
void GPS_LogLine(const char* line);
// Takes the oldest line of the live ring into out; false when the ring is empty.
bool GPS_TakeLiveLine(char* out, int size);

// Raw NMEA log (option bit 0x100, file [GPS_RECEIVER] RawLogfile). Returns 1 when written.
int GPS_WriteLogFile(const void* bytes, int count);
void GPS_CloseLogFile();
// The log file's size in bytes, -1 when it is not open.
int64_t GPS_GetLogFileSize();
