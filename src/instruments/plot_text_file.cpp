// Text import and export of plot rows.
#include "instruments/plot_text_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dsp/time_base.h"
#include "script/formatting.h"
#include "script/scanner.h"
#include "util/date_time.h"
#include "util/error_history.h"
#include "util/text_utils.h"

// Reads delimited text into a plot buffer and writes a buffer's rows out as such text. The import
// first looks for a title line that ties columns to the channel names in the options, then turns
// each later line into a sample and appends it. The export picks a range of ring rows, builds the
// whole text in memory and writes it in one go at the end. Both also write to the options, for
// example the separator when none was set. The array declared here carries the text of the last
// failure and is cleared whenever either of them starts with options.
char PLOT_TextFileErrorText[256];

namespace {

constexpr int kMaxLine = 299;
constexpr int kMaxTitle = 80;

void CopyBounded(char* destination, const char* source, size_t room)
{
    // Cuts the text to fit, terminator included, and turns null into an empty string.
    std::snprintf(destination, room, "%s", source != nullptr ? source : "");
}

char SeparatorFromName(const char* name)
{
    // The last dot counts and case does not matter: "run.1.CSV" gives a comma, other endings a
    // blank.
    const char* dot = std::strrchr(name, '.');
    if (dot != nullptr && strcasecmp(dot, ".csv") == 0) return ',';
    return ' ';
}

// Digits are left out, so a line that starts with one and holds no separator opens no title; the
// import accepts digits within titles itself.
bool IsTitleChar(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '-' || c == ':' || c == '_';
}

// Reads the file line by line; CR, LF and CR LF end a line, characters beyond kMaxLine are
// dropped.
class LineReader {
public:
    // The descriptor is only borrowed; ImportTextFile opens and closes it.
    explicit LineReader(int fd) : fd_(fd) {}
    // False at the end of the file with nothing read.
    bool Next(std::string* line)
    {
        line->clear();
        bool any = false;
        for (;;) {
            if (pos_ == fill_) {
                const ssize_t n = read(fd_, buffer_, sizeof buffer_);
                // End of file and a read error look alike here. A last line without a line end is
                // still delivered, and the following call returns false.
                if (n <= 0) return any;
                fill_ = static_cast<size_t>(n);
                pos_ = 0;
            }
            const char c = buffer_[pos_++];
            // Swallows the LF of a CR LF pair, which would otherwise count as an extra empty line.
            // The flag is a member, so this also works when the pair is split between two reads or
            // two calls.
            if (c == '\n' && lastWasCr_) {
                lastWasCr_ = false;
                continue;
            }
            lastWasCr_ = c == '\r';
            if (c == '\r' || c == '\n') return true;
            any = true;
            if (static_cast<int>(line->size()) < kMaxLine) line->push_back(c);
        }
    }

private:
    int fd_;
    char buffer_[4096];
    size_t fill_ = 0;
    size_t pos_ = 0;
    bool lastWasCr_ = false;
};

// Moves the caller's pointer along with the parser; the value is 0.0 when the parser stores
// nothing.
double ParseNumber(const char** p)
{
    double v = 0.0;
    CLI_ParseValueByFormat(p, "", &v);
    return v;
}

// The error number comes in as an argument, so calls made here cannot change it. The fallback is
// filled in only after the history entry, which therefore shows the system's text alone.
void FailWithSystemError(const char* format, int error, const char* fallback)
{
    CopyBounded(PLOT_TextFileErrorText, UTL_GetSystemErrorText(error), sizeof PLOT_TextFileErrorText);
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, format, PLOT_TextFileErrorText);
    if (PLOT_TextFileErrorText[0] == '\0') CopyBounded(PLOT_TextFileErrorText, fallback, sizeof PLOT_TextFileErrorText);
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from what was accepted. An
        // interrupted call is repeated; any other error, or no progress, ends it.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void PLOT_InitTextFileOptions(T_PlotTextFileOptions* options, const T_PlotDiagram* diagram,
                              const char* fileName, char separator, int32_t timeColumn,
                              const char* timeFormat)
{
    if (options == nullptr) return;
    std::memset(options, 0, sizeof(*options));
    CopyBounded(options->szFileName, fileName, sizeof options->szFileName);
    options->iChannelCount = diagram != nullptr ? diagram->iChannelCount : 0;
    options->iFirstRow = 0;
    // First row 0 with last row -1 is the pair that ExportTextFile takes as the whole ring.
    options->iLastRow = -1;
    // A bit mask of the values in a cell: 1 minimum, 2 maximum, 4 average.
    options->iValueFlags = 4;
    options->cSeparator = separator;
    // With semicolons between columns the decimal character is a comma, otherwise a point.
    options->cDecimalChar = separator == ';' ? ',' : '.';
    for (int c = 0; c < PLOT_MAX_CHANNELS && diagram != nullptr; ++c) {
        // The precision bounds the read as well as the write, so a name that fills its field needs
        // no terminator.
        std::snprintf(options->szChannelNames[c], 16, "%.15s", diagram->szChannelNames[c]);
        std::snprintf(options->szDisplayFormats[c], 81, "%.80s", diagram->szDisplayFormats[c]);
    }
    options->iTimeColumn = timeColumn;
    std::snprintf(options->szTimeFormat, sizeof options->szTimeFormat, "%.80s", timeFormat != nullptr ? timeFormat : "");
}

// Returns the number of columns matched to channels, not the number of rows; 0 also when the file
// cannot be opened. The options come back with the titles that were ignored and the time column
// and format that were found.
int32_t ImportTextFile(T_PlotTextFileOptions* options, T_PlotBuffer* buffer)
{
    if (options == nullptr) return 0;
    T_PlotTextFileOptions& o = *options;
    PLOT_TextFileErrorText[0] = '\0';
    o.iRecognisedColumns = 0;
    o.iIgnoredColumns = 0;
    std::memset(o.szIgnoredTitles, 0, sizeof o.szIgnoredTitles);
    int32_t columnMap[PLOT_TEXT_MAX_COLUMNS];
    // -1 marks a column without a channel, whose text is skipped in each row.
    std::fill(std::begin(columnMap), std::end(columnMap), -1);
    // One sample serves all rows: a column absent from a short line repeats the value of the row
    // before, and channels without a column stay marked as having no data.
    T_PlotSample row{};
    if (o.cSeparator == 0) o.cSeparator = SeparatorFromName(o.szFileName);
    const char sep = o.cSeparator;

    const int fd = open(o.szFileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        FailWithSystemError("Can't open imported file, the system says \"%s\".", errno, "Unexpected error in ImportTextFile.");
        return 0;
    }
    LineReader reader(fd);
    // Without a time column the rows start at the current time and follow one second apart.
    double rowTime = TIM_GetCurrentUnixTime();
    bool headerFound = false;
    int misses = 0;
    std::string line;
    // Ten empty lines in a row end the search; a line with text starts the count again.
    while (!headerFound && misses < 10) {
        if (!reader.Next(&line)) break;
        if (line.empty()) {
            ++misses;
            continue;
        }
        misses = 0;
        // A leading semicolon marks a comment, unless it is the separator and so stands for an
        // empty first column.
        if (line[0] == ';' && sep != ';') continue;
        // A line containing the separator is taken as the title line whatever it holds. If none of
        // its titles matches a channel, the search still ends and no rows are read.
        const bool candidate = line.find(sep) != std::string::npos;
        bool endAfterLine = false;
        const char* p = line.c_str();
        for (int col = 0; (static_cast<unsigned char>(*p) > ' ' || *p == sep) && col < PLOT_TEXT_MAX_COLUMNS;) {
            if (IsTitleChar(*p) || candidate) {
                std::string title;
                // Blanks belong to a title unless they separate columns: "Chan 1" is one title in
                // a comma file but two columns in a blank-separated one.
                while (static_cast<int>(title.size()) < kMaxTitle &&
                       (IsTitleChar(*p) || std::isdigit(static_cast<unsigned char>(*p)) != 0 ||
                        (*p == ' ' && sep != ' '))) {
                    title.push_back(*p++);
                }
                bool taken = false;
                for (int c = 0; c < PLOT_MAX_CHANNELS && !title.empty(); ++c) {
                    if (title == std::string(o.szChannelNames[c], strnlen(o.szChannelNames[c], 16))) {
                        columnMap[col] = c;
                        if (o.iRecognisedColumns < PLOT_MAX_CHANNELS) ++o.iRecognisedColumns;
                        headerFound = true;
                        taken = true;
                        break;
                    }
                }
                // The time column counts from 1, with 0 for none, so a column set by the caller
                // takes precedence over these titles.
                if (!taken && o.iTimeColumn < 1 &&
                    (strcasecmp(title.c_str(), "date") == 0 || strcasecmp(title.c_str(), "time") == 0 ||
                     strcasecmp(title.c_str(), "date_time") == 0)) {
                    // A number after the equals sign sets the time of the first row, which holds
                    // until a row supplies its own.
                    if (*p == '=') {
                        ++p;
                        rowTime = ParseNumber(&p);
                    }
                    o.iTimeColumn = col + 1;
                    taken = true;
                }
                // ExportTextFile writes its time format as the first title, so the title itself
                // tells how to read the times. Unlike the titles above, it replaces a time column
                // that is already set.
                if (!taken && title.compare(0, 10, "YYYY-MM-DD") == 0) {
                    std::snprintf(o.szTimeFormat, sizeof o.szTimeFormat, "%.80s", title.c_str());
                    o.iTimeColumn = col + 1;
                    taken = true;
                }
                // This title ends the search after its line even when the line contains no
                // separator.
                if (!taken && title == "array") {
                    if (*p == '=') ++p;
                    endAfterLine = true;
                    taken = true;
                }
                if (!taken && o.iIgnoredColumns < PLOT_MAX_CHANNELS) {
                    std::snprintf(o.szIgnoredTitles[o.iIgnoredColumns++], 16, "%.15s", title.c_str());
                }
            }
            while (*p != '\0' && *p != sep && static_cast<unsigned char>(*p) >= ' ') ++p;
            if (*p != sep) break;
            ++p;
            ++col;
        }
        if (candidate || endAfterLine) headerFound = true;
    }

    if (headerFound && o.iRecognisedColumns > 0) {
        while (reader.Next(&line)) {
            if (line.empty()) continue;
            const char* p = line.c_str();
            for (int col = 0; (static_cast<unsigned char>(*p) > ' ' || *p == sep) && col < PLOT_TEXT_MAX_COLUMNS;) {
                if (col + 1 == o.iTimeColumn) {
                    double t = 0.0;
                    const char* q = p;
                    // An unreadable time is not taken over: the row keeps the previous time plus
                    // one second, so after 1000 it gets 1001.
                    if (CLI_ParseValueByFormat(&q, o.szTimeFormat, &t) == 0 && q != p) rowTime = t;
                    p = q;
                } else if (columnMap[col] >= 0) {
                    T_PlotChannelSample& cell = row.Channels[columnMap[col]];
                    cell.iValid = 1;
                    const double first = ParseNumber(&p);
                    double last = first, second = first;
                    bool haveSecond = false;
                    // In a blank-separated file a cell may hold up to three values: "2,8,5" is
                    // minimum, maximum and average, "2,8" uses 8 for both maximum and average, and
                    // a single number serves as all three.
                    if (*p == ',') {
                        ++p;
                        second = last = ParseNumber(&p);
                        haveSecond = true;
                        // Bits are only added: two values set 1 and 4, three set 1, 2 and 4. The
                        // export reads the same mask.
                        o.iValueFlags |= 1;
                        if (*p == ',') {
                            ++p;
                            last = ParseNumber(&p);
                            o.iValueFlags |= 2;
                        }
                    }
                    o.iValueFlags |= 4;
                    cell.dblMin = first;
                    cell.dblMax = haveSecond ? second : first;
                    cell.dblAvg = last;
                }
                while (*p != '\0' && *p != sep && static_cast<unsigned char>(*p) >= ' ') ++p;
                if (*p != sep) break;
                ++p;
                ++col;
            }
            row.dblTime = rowTime;
            PLOT_AppendSample(buffer, &row);
            rowTime += 1.0;
        }
    }
    close(fd);
    if (o.iRecognisedColumns <= 0 && PLOT_TextFileErrorText[0] == '\0')
        CopyBounded(PLOT_TextFileErrorText, "No column titles recognized.", sizeof PLOT_TextFileErrorText);
    return o.iRecognisedColumns;
}

bool ExportTextFile(T_PlotTextFileOptions* options, const T_PlotBuffer* buffer)
{
    if (options == nullptr) return false;
    T_PlotTextFileOptions& o = *options;
    PLOT_TextFileErrorText[0] = '\0';
    o.iRecognisedColumns = 0;
    o.iIgnoredColumns = 0;
    std::memset(o.szIgnoredTitles, 0, sizeof o.szIgnoredTitles);
    if (buffer == nullptr || buffer->Header.dwCapacity == 0) return false;
    const int64_t capacity = buffer->Header.dwCapacity;
    const int64_t valid = std::min<int64_t>(buffer->Header.dwValidRows, capacity);
    const auto limitToFilled = [valid](int64_t r) {
        if (r >= valid) r = valid - 1;
        return r < 0 ? int64_t{0} : r;
    };
    int64_t first = o.iFirstRow, last = o.iLastRow;
    const bool wholeRing = first == 0 && last == -1;
    if (wholeRing) {
        // The whole ring from its oldest row (age v), which in a full ring is the write
        // position itself, up to the newest.
        const int64_t w = buffer->Header.dwWriteIndex;
        // The write position less the row count, wrapped; adding the capacity turns a negative
        // remainder positive. With capacity 10, 4 valid rows and write position 2, -2 becomes 8,
        // and the rows are 8, 9, 0 and 1.
        first = valid > 0 ? ((w - valid) % capacity + capacity) % capacity : 0;
        last = limitToFilled(PLOT_RowIndex(buffer, 1));
    }
    // As an unsigned number a negative row is huge, so rows outside either end become the last
    // one: 5 to -1 runs from row 5 to the end of the ring.
    if (static_cast<uint64_t>(first) >= static_cast<uint64_t>(capacity)) first = capacity - 1;
    if (static_cast<uint64_t>(last) >= static_cast<uint64_t>(capacity)) last = capacity - 1;
    int64_t rows = last - first + 1;
    // A range may pass the ring's end: 8 to 1 with capacity 10 gives -6, and adding 10 makes 4
    // rows.
    if (rows < 0) rows += capacity;
    if (wholeRing && valid > 0) rows = valid;  // a full ring's first and last rows are neighbours
    // An empty ring yields the header alone (its one "row" cannot be read).
    if (o.cSeparator == 0) o.cSeparator = SeparatorFromName(o.szFileName);
    const char sep = o.cSeparator;
    std::string timeFormat = o.szTimeFormat;
    // An underscore joins date and time when blanks separate columns, since a blank would split
    // the time in two.
    if (timeFormat.empty()) timeFormat = sep == ' ' ? "YYYY-MM-DD_hh:mm:ss" : "YYYY-MM-DD hh:mm:ss";

    int fd = -1;
    bool writeHeader = true;
    if (o.iAppend != 0) {
        // Opened without O_CREAT, so appending to a file that does not exist falls through to the
        // creating open below. The titles are left out only when the file already has content.
        fd = open(o.szFileName, O_WRONLY | O_APPEND | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) writeHeader = false;
    }
    if (fd < 0) fd = open(o.szFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        FailWithSystemError("Can't create exported file, the system says \"%s\".", errno, "Unexpected error in ExportTextFile.");
        return false;
    }
    const int32_t channels = std::clamp(o.iChannelCount, 0, PLOT_MAX_CHANNELS);
    std::string text;
    if (writeHeader) {
        std::string header = timeFormat;
        header.push_back(sep);
        for (int c = 0; c < channels && header.size() < 250; ++c) {
            if (o.szChannelNames[c][0] == '\0') continue;
            header.append(o.szChannelNames[c], strnlen(o.szChannelNames[c], 16));
            header.push_back(sep);
        }
        // Removes the trailing separator; there is one even without channel names, because the
        // time format is followed by one.
        header.pop_back();
        text += header + "\r\n";
    }
    T_PlotSample sample{};
    char field[128];
    int64_t row = first;
    for (int64_t i = 0; i < rows; ++i) {
        // A row that cannot be read produces no line at all.
        if (PLOT_ReadSample(buffer, static_cast<int32_t>(row), &sample)) {
            UTL_FormatDateTime(timeFormat.c_str(), sample.dblTime, field, sizeof field);
            text += field;
            for (int c = 0; c < channels; ++c) {
                text.push_back(sep);
                const T_PlotChannelSample& cell = sample.Channels[c];
                const double values[3] = {cell.dblMin, cell.dblMax, cell.dblAvg};
                bool any = false;
                for (int k = 0; k < 3; ++k) {
                    if ((o.iValueFlags & (1 << k)) == 0) continue;
                    if (any) text.push_back(',');
                    CLI_FormatNumberDecimalChar(o.szDisplayFormats[c], o.cDecimalChar, values[k], field, 80);
                    text += field;
                    any = true;
                }
            }
            text += "\r\n";
        }
        if (row == last) break;
        // Wraps at the ring's end, so a range that passes it continues at row 0.
        row = (row + 1) % capacity;
    }
    const bool ok = WriteAll(fd, text);
    // close comes first in the condition so that the descriptor is released even after a failed
    // write. Its own result counts too, because some write errors are reported only on closing.
    if (close(fd) != 0 || !ok) {
        FailWithSystemError("Can't create exported file, the system says \"%s\".", errno, "Unexpected error in ExportTextFile.");
        return false;
    }
    return true;
}
