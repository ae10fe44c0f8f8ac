// The spectrum event log: a time-ordered list of notes and its text file. One block per event,
// lines ending CR LF:
//   [YYYY-MM-DD hh:mm:ss.sss]
//   fr=<frequency in a field of 10 characters>
//   fl=<flags>
//   <the text, possibly several lines>
//   <an empty line>
#include "util/spectrum_event_log.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "platform/atomic_file.h"
#include "util/date_time.h"
#include "util/qfile.h"
#include "util/save_failures.h"
#include "util/str_lib.h"
#include "util/value_format.h"

namespace {

constexpr const char* kTimePattern = "YYYY-MM-DD hh:mm:ss.sss";
constexpr int32_t kFrequencyWidth = 10;
// A time less than this below a whole millisecond counts as that millisecond (in ms). It covers
// the error of a time read back from the file, also for dates far in the future, where a double
// holds the milliseconds less exactly.
constexpr double kMillisecondTolerance = 0.05;
// Texts grow line by line only while shorter than this.
constexpr size_t kMaxTextLength = 60000;
// Room for one line of the file. A line of a note that does not fit comes in pieces, which
// would be joined with line breaks that the note never had; this holds any line a note can
// have.
constexpr int32_t kLineSize = 65536;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// n digits at text, followed by something that is not a digit.
bool DigitGroup(const char* text, int n)
{
    for (int i = 0; i < n; ++i) {
        if (!IsDigit(text[i])) return false;
    }
    return !IsDigit(text[n]);
}

// "[YYYY-MM-DD hh:mm" at the start of the line.
bool IsHeaderLine(const char* line)
{
    return line[0] == '[' && DigitGroup(line + 1, 4) && line[5] == '-' && DigitGroup(line + 6, 2) &&
           line[8] == '-' && DigitGroup(line + 9, 2) && line[11] == ' ' &&
           DigitGroup(line + 12, 2) && line[14] == ':' && DigitGroup(line + 15, 2);
}

void RemoveTrailingLineEnds(std::string* text)
{
    while (!text->empty() && (text->back() == '\r' || text->back() == '\n')) text->pop_back();
}

// "YYYY-MM-DD hh:mm:ss.sss", the time cut to milliseconds. The milliseconds are counted as an
// integer first: a time read from the file (12.345 s) is seldom exact as a double and could
// otherwise be cut to the millisecond before it (12.344) at every save.
std::string FormatTime(double time)
{
    const double milliseconds = std::floor(time * 1000.0 + kMillisecondTolerance);
    const double seconds = std::floor(milliseconds / 1000.0);
    char text[80];
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss", seconds, text, sizeof text);
    char fraction[8];
    const int millisecond = static_cast<int>(milliseconds - seconds * 1000.0);
    std::snprintf(fraction, sizeof fraction, ".%03d", millisecond);
    return std::string(text) + fraction;
}

// The text with every line break (CR LF, LF or CR) written as CR LF, as the file's lines end.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatBlock(double time, double frequency, int32_t flags, const std::string& text)
{
    char frequencyText[400];
    UTL_FormatFloatToWidth(frequency, frequencyText, kFrequencyWidth, sizeof frequencyText);
    // Appended piece by piece: "literal" + temporary string inserts at the front of the
    // temporary, whose copy GCC cannot prove free of overlap (-Wrestrict at -O2 and above).
    std::string block = "[";
    block += FormatTime(time);
    block += "]\r\nfr=";
    block += frequencyText;
    block += "\r\nfl=";
    block += std::to_string(flags);
    block += "\r\n";
    block += WithCrLf(text);
    block += "\r\n\r\n";
    return block;
}

// The event being read from the file.
struct PendingEvent {
    bool Open = false;         // a header was read
    bool TextStarted = false;  // the lines now belong to the text
    double Time = 0.0;
    double Frequency = 0.0;
    int32_t Flags = 0;
    std::string Text;
};

}  // namespace

CSpecEventLog::~CSpecEventLog()
{
    FreeAll();
}

int CSpecEventLog::Insert(double unixTime, double frequency, int32_t flags, const char* text,
                          bool afterEqualTimes)
{
    try {
        T_SpecEvent event{unixTime, frequency, flags, text != nullptr ? text : ""};
        RemoveTrailingLineEnds(&event.Text);
        // Searched from the end, which costs nothing when a file's events arrive in time order.
        auto position = events_.end();
        while (position != events_.begin()) {
            const double before = std::prev(position)->Time;
            if (before < unixTime || (afterEqualTimes && before == unixTime)) break;
            --position;
        }
        events_.insert(position, std::move(event));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int CSpecEventLog::InsertEvent(double unixTime, double frequency, int32_t flags, const char* text)
{
    return Insert(unixTime, frequency, flags, text, false);
}

int CSpecEventLog::AddEvent(double unixTime, double frequency, int32_t flags, const char* text)
{
    if (!InsertEvent(unixTime, frequency, flags, text)) return 0;
    modified_ = 1;
    return 1;
}

void CSpecEventLog::Clear()
{
    FreeAll();
    modified_ = 0;
}

void CSpecEventLog::FreeAll()
{
    events_.clear();
}

int CSpecEventLog::LoadFromFile(const char* fileName)
{
    if (fileName != nullptr && fileName[0] != '\0') fileName_ = fileName;
    if (fileName_.empty()) return 0;
    auto file = std::make_unique<T_QFile>();
    if (!QFILE_Open(file.get(), fileName_.c_str(), QFILE_O_RDONLY)) return 0;
    if (!events_.empty()) modified_ = 1;

    std::vector<char> buffer(kLineSize);
    char* line = buffer.data();
    PendingEvent pending;
    auto finishPending = [&]() {
        // Events whose time could not be read are dropped.
        if (pending.Open && pending.Time > 0.0) {
            Insert(pending.Time, pending.Frequency, pending.Flags, pending.Text.c_str(), true);
        }
    };
    while (QFILE_ReadLine(file.get(), line, kLineSize) >= 0) {
        if (IsHeaderLine(line)) {
            finishPending();
            pending = PendingEvent{};
            pending.Open = true;
            const char* cursor = line + 1;
            UTL_ParseDateTime(kTimePattern, &pending.Time, &cursor);
            continue;
        }
        if (!pending.Open) continue;  // lines before the first header
        if (!pending.TextStarted) {
            const char* cursor = line;
            QFILE_SkipSpaces(&cursor);
            if (std::strncmp(cursor, "fr=", 3) == 0) {
                cursor += 3;
                pending.Frequency = QFILE_ParseDouble(&cursor, 0.0);
                continue;
            }
            if (std::strncmp(cursor, "fl=", 3) == 0) {
                cursor += 3;
                pending.Flags = QFILE_ParseInt(&cursor, 10, 10, 0);
                continue;
            }
            pending.TextStarted = true;
            pending.Text = line;
        } else if (pending.Text.size() < kMaxTextLength) {
            pending.Text += "\r\n";
            pending.Text += line;
        }
    }
    finishPending();
    QFILE_Close(file.get());
    return 1;
}

int CSpecEventLog::SaveToFile(const char* fileName)
{
    if (fileName != nullptr && fileName[0] != '\0') fileName_ = fileName;
    if (events_.empty() || fileName_.empty()) return 0;
    std::string text;
    try {
        for (const T_SpecEvent& event : events_) {
            text += FormatBlock(event.Time, event.Frequency, event.Flags, event.Text);
        }
    } catch (const std::bad_alloc&) {
        UTL_ReportSaveFailure(fileName_.c_str(), ENOMEM, "Cannot save event log to %s", fileName_.c_str());
        return 0;
    }
    // Written whole or not at all: the old file stays when anything fails.
    if (!PLAT_ReplaceFile(fileName_, text, PLAT_USER_FILE_MODE)) {
        UTL_ReportSaveFailure(fileName_.c_str(), errno, "Cannot save event log to %s", fileName_.c_str());
        return 0;
    }
    modified_ = 0;
    return 1;
}

int CSpecEventLog::Report(const T_SpecEvent& event, double* eventTime, double* eventFrequency,
                          int32_t* flags, char* text, int32_t textSize)
{
    if (eventTime != nullptr) *eventTime = event.Time;
    if (eventFrequency != nullptr) *eventFrequency = event.Frequency;
    if (flags != nullptr) *flags = event.Flags;
    STR_CopyUtf8(text, textSize, event.Text);
    return 1;
}

int CSpecEventLog::GetNextEvent(double unixTime, double* eventTime, double* eventFrequency,
                                int32_t* flags, char* text, int32_t textSize) const
{
    for (const T_SpecEvent& event : events_) {
        if (event.Time > unixTime) {
            return Report(event, eventTime, eventFrequency, flags, text, textSize);
        }
    }
    return 0;
}

int CSpecEventLog::GetPrevEvent(double unixTime, double* eventTime, double* eventFrequency,
                                int32_t* flags, char* text, int32_t textSize) const
{
    for (auto event = events_.rbegin(); event != events_.rend(); ++event) {
        if (event->Time < unixTime) {
            return Report(*event, eventTime, eventFrequency, flags, text, textSize);
        }
    }
    return 0;
}

int CSpecEventLog::GetNearestEvent(double unixTime, double* eventTime, double* eventFrequency,
                                   int32_t* flags, char* text, int32_t textSize) const
{
    if (events_.empty()) return 0;
    auto event = events_.begin();
    while (std::next(event) != events_.end() && event->Time < unixTime) ++event;
    if (event != events_.begin()) {
        const auto before = std::prev(event);
        // On equal distances the later event stays the answer.
        if (std::fabs(unixTime - before->Time) < std::fabs(event->Time - unixTime)) event = before;
    }
    return Report(*event, eventTime, eventFrequency, flags, text, textSize);
}
