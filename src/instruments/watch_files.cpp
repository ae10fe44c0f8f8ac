// The watch window's plot file, erase, import and export, without the window.
#include "instruments/watch_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/user_config.h"
#include "config/watch_settings.h"
#include "instruments/plot_buffer.h"
#include "instruments/plot_text_file.h"
#include "instruments/plotter_display.h"
#include "instruments/watch_list.h"
#include "util/error_history.h"

namespace {

// A whole decimal number (blanks around allowed), or false.
bool ParseInteger(const std::string& text, int64_t* value)
{
    const char* s = text.c_str();
    char* end = nullptr;
    // strtoll skips blanks before the number itself, so only those after it need a loop. errno is
    // cleared first because strtoll sets it on overflow but does not reset it on success.
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    // Text without digits leaves end at s, and a number beyond 64 bits sets ERANGE. Both return
    // false with *value untouched, so a caller can preset it with a default.
    if (end == s || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return false;
    *value = v;
    return true;
}

}  // namespace

T_WatchPlotSize WATCH_PlotSizeFromFields(const std::string& samples, const std::string& channels,
                                         int32_t defaultChannels)
{
    int64_t rows = 2000;
    int64_t count = defaultChannels;
    ParseInteger(samples, &rows);
    ParseInteger(channels, &count);
    T_WatchPlotSize size{};
    // The flags come from the unlimited numbers, since the excess no longer shows after the
    // clamps: "2500000" gives 1,000,000 rows with bRowsTooLarge set, "20" gives 100 rows and no
    // flag.
    size.bRowsTooLarge = rows > PLOT_FILE_MAX_ROWS;
    size.bChannelsTooLarge = count > WATCH_CHANNELS;
    size.iRows = static_cast<int32_t>(std::clamp<int64_t>(rows, PLOT_FILE_MIN_ROWS, PLOT_FILE_MAX_ROWS));
    size.iChannels = static_cast<int32_t>(std::clamp<int64_t>(count, 1, WATCH_CHANNELS));
    return size;
}

std::string WATCH_FileSizeIndication(const T_WatchPlotSize& size)
{
    const uint64_t kb = PLOT_FileSize(static_cast<uint32_t>(size.iRows), static_cast<uint32_t>(size.iChannels)) / 1024;
    return "-> filesize=" + std::to_string(kb) + " KB" + " ,     3208 bytes per sample record";
}

// The channel count goes into the diagram before the forced evaluation, because that evaluation
// sizes the grid from it.
bool WATCH_ReopenPlotFile(const char* name, const T_WatchPlotSize& size)
{
    WatchDiagram.iChannelCount = size.iChannels;
    WATCH_ClosePlotFile();
    WatchFormState.bGridEdited = true;
    WATCH_EvaluateWatchList(true);
    const std::string path = WATCH_ResolvePath(name);
    const auto rows = static_cast<uint32_t>(size.iRows);
    const auto channels = static_cast<uint32_t>(size.iChannels);
    if (!path.empty() && PLOT_OpenFile(&WatchPlotBuffer, path.c_str(), rows, channels, true)) return true;
    // PLOT_AllocRamBuffer is given only the row count, so the channel count has to be in the
    // header before the call.
    WatchPlotBuffer.Header.dwChannels = channels;
    PLOT_AllocRamBuffer(&WatchPlotBuffer, size.iRows);
    return false;
}

bool WATCH_DeletePlotFile(const char* name)
{
    WATCH_ClosePlotFile();
    const std::string path = WATCH_ResolvePath(name);
    // The file is closed by now, since one that is unlinked while open keeps its disk space until
    // it is closed. The buffer stays closed whether or not the delete succeeds.
    if (unlink(path.c_str()) == 0) return true;
    char reason[256] = {};
    // The GNU strerror_r may return a fixed string and leave the buffer alone, so its return value
    // is used and not reason.
    const char* text = strerror_r(errno, reason, sizeof reason);
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Can't delete \"%s\", the system says \"%s\".", path.c_str(), text);
    return false;
}

std::string WATCH_ImportTextFile(const char* name, const std::string& timeColumnField, const char* timeFormat)
{
    // Marking the grid as edited makes the evaluation carry the titles, formats and scale limits
    // of the evaluated rows into the diagram before the import options are set up from it.
    WatchFormState.bGridEdited = true;
    WATCH_EvaluateWatchList(true);
    int64_t timeColumn = 0;
    if (!ParseInteger(timeColumnField, &timeColumn) || timeColumn < 0 || timeColumn > WATCH_CHANNELS + 1) timeColumn = 0;
    const std::string path = WATCH_ResolvePath(name);
    T_PlotTextFileOptions options;
    PLOT_InitTextFileOptions(&options, &WatchDiagram, path.c_str(), static_cast<char>(UConfig.Watch.ColumnSeparator),
                             static_cast<int32_t>(timeColumn), timeFormat);
    const int32_t columns = ImportTextFile(&options, &WatchPlotBuffer);
    std::string message = columns > 0 ? std::to_string(columns) + " columns could be decoded from the import file."
                                      : std::string("No data imported: ") + PLOT_TextFileErrorText;
    const int32_t ignored = std::clamp(options.iIgnoredColumns, 0, PLOT_MAX_CHANNELS);
    if (ignored > 0) {
        message += "\nIgnored data columns:";
        // A title with no terminator in its first 16 characters is cut there.
        for (int32_t i = 0; i < ignored; ++i)
            message += "\n  " + std::string(options.szIgnoredTitles[i], strnlen(options.szIgnoredTitles[i], 16));
    }
    return message;
}

bool WATCH_ExportTextFile(const char* fileName, int32_t* flags, const char* timeFormat)
{
    T_PlotTextFileOptions options;
    PLOT_InitTextFileOptions(&options, &WatchDiagram, fileName, static_cast<char>(UConfig.Watch.ColumnSeparator),
                             WATCH_FindTimeColumn(), timeFormat);
    const T_PlotBuffer& b = WatchPlotBuffer;
    if ((*flags & WATCH_EXPORT_VISIBLE_ONLY) != 0 && b.Header.dwCapacity > 0 && b.Header.dwValidRows > 0) {
        // From the row at the left edge of the curve area over the area's width, but not past
        // the newest row (the rows after it hold nothing yet or the oldest data).
        const int64_t capacity = b.Header.dwCapacity;
        const int64_t first = WATCH_FirstVisibleRow();
        int64_t toNewest = PLOT_RowIndex(&b, 1) - first;
        // The buffer is a ring, so the newest row can have a smaller index than the first visible
        // one. With capacity 1000, first 990 and newest 20, -970 becomes 30; a curve area 600 wide
        // then exports rows 990 to 20 across the wrap.
        if (toNewest < 0) toNewest += capacity;
        const int64_t width = std::max(WatchDiagram.iCurveRight - WatchDiagram.iCurveLeft, 0);
        options.iFirstRow = static_cast<int32_t>(first);
        options.iLastRow = static_cast<int32_t>((first + std::min(toNewest, width)) % capacity);
    }
    // Bits 1 to 3 of the flags become bits 0 to 2 of the value kinds: flags 13 give 6, the maximum
    // and the average, while bit 0 asks for the visible range.
    int32_t values = (*flags >> 1) & 7;
    if (values == 0) {
        *flags |= WATCH_EXPORT_MAXIMUM;
        values = PLOT_VALUE_MAX;
    }
    options.iValueFlags = values;
    return ExportTextFile(&options, &b);
}

char WATCH_SeparatorOfButton(int32_t index)
{
    static constexpr char kSeparators[4] = {',', ';', '\t', ' '};
    // An index outside 0 to 3 is limited: -1 gives the comma, 9 the space.
    return kSeparators[std::clamp(index, 0, 3)];
}

int32_t WATCH_ButtonOfSeparator(int32_t separator)
{
    for (int32_t i = 0; i < 4; ++i)
        if (WATCH_SeparatorOfButton(i) == separator) return i;
    return 0;
}
