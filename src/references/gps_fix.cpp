// The global GPS fix: its writers' lock and published copy, the line assembly of received
// bytes, the consistent read, the live line ring and the raw NMEA log file.
#include "references/gps_fix.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "config/user_config.h"
#include "dsp/seq_lock.h"
#include "references/nmea_internal.h"
#include "script/messages.h"
#include "util/date_time.h"

// Received bytes are gathered into lines, each completed line starting with '$' is parsed into a
// fix, and the global fix is then copied to a sequence-locked record for readers. Changes to the
// global record are made under one non-recursive lock, and publishing comes before that lock is
// released. Readers copy the published record and so never wait on the parser. The live ring and
// the raw log have locks of their own, so reading or writing them does not hold up decoding.
T_GPS_FIX GpsFix{};
int32_t GPS_DateRolloverCorrectionDays = 0;
std::atomic<int32_t> GPS_ClockSetRefused{0};

namespace {

std::mutex WriterLock;               // serialises the fix's writers and the line assembly
T_SeqLocked<T_GPS_FIX> Published;    // what readers copy
std::atomic<bool> DecodingEnabled{false};
char Assembly[GPS_LINE_MAX + 1];
// Stays between 0 and GPS_LINE_MAX; the array's extra byte leaves room for the terminator of a
// full line. A partial line survives from one call to the next.
int AssemblyLength = 0;
char CompletedLine[GPS_LINE_MAX + 1];

// The live ring: two producers (port thread, sound thread) take turns; one consumer.
std::mutex LiveProducers;
char LiveRing[GPS_LIVE_RING_SIZE][GPS_LIVE_LINE_SIZE];
std::atomic<int> LiveHead{0};
std::atomic<int> LiveTail{0};

// The raw log, written from the port thread and the sound thread.
std::mutex LogLock;
int LogFile = -1;
int64_t LogSize = 0;

// Null stands for the global record, so callers must test this before dereferencing their pointer.
bool IsGlobal(const T_GPS_FIX* fix)
{
    return fix == nullptr || fix == &GpsFix;
}

// Needs WriterLock held, because the line buffers are shared even when the fix is a private one. A
// carriage return ends a line and line feeds are skipped, so CR LF yields one line, not an extra
// empty one.
int ProcessBytes(const char* data, int count, double arrivalTime, T_GPS_FIX* fix)
{
    int result = 0;
    for (int i = 0; i < count; ++i) {
        const char c = data[i];
        if (c == '\r') {
            std::memcpy(CompletedLine, Assembly, static_cast<size_t>(AssemblyLength));
            CompletedLine[AssemblyLength] = '\0';
            AssemblyLength = 0;
            if (CompletedLine[0] != '$') continue;
            GPS_LogLine(CompletedLine);
            const int32_t second = fix->second;
            char* cursor = CompletedLine;
            if (GPS_ParseSentenceUnlocked(&cursor, fix, GPS_DateRolloverCorrectionDays) > 0) result = 1;
            // Only a sentence that changes the second moves the arrival time. If three sentences
            // all carry second 17, the first sets it and the other two leave it alone.
            if (fix->second != second) fix->arrivalTime = arrivalTime;
            if (fix == &GpsFix) Published.Write(GpsFix);
        } else if (c == '\n' || c == '\0') {
            // This also keeps zero bytes out of the line, where they would end the text early.
            continue;
        } else if (AssemblyLength < GPS_LINE_MAX) {
            // Characters beyond GPS_LINE_MAX are dropped, and the shortened line is still handed
            // on at the next carriage return.
            Assembly[AssemblyLength++] = c;
        }
    }
    return result;
}

}  // namespace

T_GpsFixWriter::T_GpsFixWriter()
{
    WriterLock.lock();
}

T_GpsFixWriter::~T_GpsFixWriter()
{
    // Published before unlocking, so no other writer can alter GpsFix during the copy.
    Published.Write(GpsFix);
    WriterLock.unlock();
}

void GPS_Init(int kind)
{
    const std::lock_guard<std::mutex> guard(WriterLock);
    DecodingEnabled = (kind == 1 || kind == 4 || kind == 10);
    AssemblyLength = 0;
    Assembly[0] = '\0';
    CompletedLine[0] = '\0';
    GpsFix = T_GPS_FIX{};
    Published.Write(GpsFix);
    GPS_ClockSetRefused.store(0);
}

int GPS_ProcessReceivedBytes(const char* data, int count, double arrivalTime, T_GPS_FIX* fix)
{
    if (data == nullptr || count <= 0) return 0;
    const std::lock_guard<std::mutex> guard(WriterLock);
    if (!DecodingEnabled) return 0;
    return ProcessBytes(data, count, arrivalTime, IsGlobal(fix) ? &GpsFix : fix);
}

int GPS_ParseNmeaSentence(char** cursor, T_GPS_FIX* fix)
{
    if (cursor == nullptr || *cursor == nullptr) return 0;
    if (!IsGlobal(fix)) return GPS_ParseSentenceUnlocked(cursor, fix, GPS_DateRolloverCorrectionDays);
    // Holds the lock until the return value is computed, then publishes. Code that already owns a
    // writer must call the unlocked parser, since locking again here would deadlock.
    T_GpsFixWriter writer;
    return GPS_ParseSentenceUnlocked(cursor, &writer.Fix(), GPS_DateRolloverCorrectionDays);
}

int GPS_ParseSentenceUnlockedWithRollover(char** cursor, T_GPS_FIX* fix)
{
    return GPS_ParseSentenceUnlocked(cursor, fix, GPS_DateRolloverCorrectionDays);
}

T_GPS_FIX GPS_ReadFix()
{
    return Published.Read();
}

int GPS_GetFix(const T_GPS_FIX* fix, double* latDeg, double* lonDeg, double* altitude_m, double* speed_kmh,
               int32_t* updateCount, double* unixTime, double* arrivalTime)
{
    const T_GPS_FIX copy = IsGlobal(fix) ? Published.Read() : *fix;
    if (copy.posValid != 0) {
        // A degree has 3600 arc-seconds, hence 360000 hundredths: 18900000 gives 52.5 degrees.
        // Without a valid position the caller's variables keep their old values.
        if (latDeg != nullptr) *latDeg = copy.Lat_asec / 360000.0;
        if (lonDeg != nullptr) *lonDeg = copy.Lon_asec / 360000.0;
    }
    if (altitude_m != nullptr) *altitude_m = copy.altitude_m;
    if (speed_kmh != nullptr) *speed_kmh = copy.speed_kmh;
    if (updateCount != nullptr) *updateCount = copy.updateCount;
    if (unixTime != nullptr) {
        // Two-digit years count from 2000, so 24 becomes 2024; larger values are used as they are.
        const int32_t year = (copy.year >= 0 && copy.year <= 99) ? copy.year + 2000 : copy.year;
        *unixTime = UTL_DateTimeToUnix(year, copy.month, copy.day, copy.hour, copy.minute,
                                       copy.second + copy.millisecond * 0.001);
    }
    if (arrivalTime != nullptr) *arrivalTime = copy.arrivalTime;
    return copy.posValid;
}

void GPS_LogLine(const char* line)
{
    if (line == nullptr || (UConfig.Gps.Options & CFG_GPS_LOG_RAW_LINES) == 0) return;
    const std::lock_guard<std::mutex> guard(LiveProducers);
    const int head = LiveHead.load(std::memory_order_relaxed);
    const int next = (head + 1) % GPS_LIVE_RING_SIZE;
    // One entry stays empty to tell full from empty: with tail 0 and head 7, next is 0 and the
    // line is dropped.
    if (next == LiveTail.load(std::memory_order_acquire)) return;  // full: dropped
    char* entry = LiveRing[head];
    int n = 0;
    while (n < GPS_LIVE_LINE_SIZE - 1 && line[n] != '\0') {
        entry[n] = line[n];
        ++n;
    }
    while (n > 1 && (entry[n - 1] == '\r' || entry[n - 1] == '\n')) --n;
    entry[n] = '\0';
    // The release store comes after the text is complete, so a consumer that sees the new head
    // also sees the whole line.
    LiveHead.store(next, std::memory_order_release);
}

bool GPS_TakeLiveLine(char* out, int size)
{
    const int tail = LiveTail.load(std::memory_order_relaxed);
    if (tail == LiveHead.load(std::memory_order_acquire)) return false;
    if (out != nullptr && size > 0) {
        std::strncpy(out, LiveRing[tail], static_cast<size_t>(size - 1));
        out[size - 1] = '\0';
    }
    // Frees the entry only after the copy, as a producer may overwrite it from then on. A null out
    // still consumes the line.
    LiveTail.store((tail + 1) % GPS_LIVE_RING_SIZE, std::memory_order_release);
    return true;
}

int GPS_WriteLogFile(const void* bytes, int count)
{
    if (bytes == nullptr || count <= 0 || (UConfig.Gps.Options & CFG_GPS_OPEN_RAW_LOG) == 0) return 0;
    const std::lock_guard<std::mutex> guard(LogLock);
    if (LogFile < 0 && UConfig.Gps.RawLogfile[0] != '\0') {
        // The length is bounded by the field size, so a name filling the whole field needs no
        // terminator.
        const std::string name(UConfig.Gps.RawLogfile, strnlen(UConfig.Gps.RawLogfile, sizeof UConfig.Gps.RawLogfile));
        const int msg = UConfig.Interpreter.MsgDisplay;
        // Opened at the first write. After a failure LogFile stays negative, so the next call
        // tries again.
        LogFile = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (LogFile >= 0) {
            // The file is not truncated; moving to the end makes new data follow what is there and
            // gives the starting size.
            const off_t end = ::lseek(LogFile, 0, SEEK_END);
            LogSize = end > 0 ? end : 0;
            if ((msg & CFG_MSG_FILE_ACTIONS) != 0) {
                if (LogSize > 0)
                    CLI_PrintTimedMessage(0, 5, "Opened GPS logfile \"%s\", size=%ld", name.c_str(),
                                          static_cast<long>(LogSize));
                else
                    CLI_PrintTimedMessage(0, 5, "Created GPS logfile \"%s\"", name.c_str());
            }
        } else if ((msg & (CFG_MSG_ERRORS | CFG_MSG_WARNINGS | CFG_MSG_FILE_ACTIONS)) != 0) {
            CLI_PrintTimedMessage(0, 5, "Could not create GPS log \"%s\"", name.c_str());
        }
    }
    if (LogFile < 0) return 0;
    const ssize_t written = ::write(LogFile, bytes, static_cast<size_t>(count));
    if (written <= 0) return 0;
    LogSize += written;
    return 1;
}

void GPS_CloseLogFile()
{
    const std::lock_guard<std::mutex> guard(LogLock);
    if (LogFile >= 0) ::close(LogFile);
    // Back to -1, so a later write with the option still set reopens the file.
    LogFile = -1;
    LogSize = 0;
}

int64_t GPS_GetLogFileSize()
{
    const std::lock_guard<std::mutex> guard(LogLock);
    return LogFile >= 0 ? LogSize : -1;
}
