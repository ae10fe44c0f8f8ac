// Plot rows as text: the export writes a header line (the time column's format, then the
// channel names) and one line per row (the time, then the chosen values of every channel),
// separated by ",", ";", TAB or a space; the import reads such a table, or one made by a
// spreadsheet, back into the ring, one appended row per line. One options record drives
// both directions. Main thread only.
#pragma once

#include <cstdint>

#include "instruments/plot_buffer.h"
#include "instruments/plot_records.h"

inline constexpr int32_t PLOT_TEXT_MAX_COLUMNS = 40;

struct T_PlotTextFileOptions {
    char szFileName[256];
    char cSeparator;        // 0: taken from the file name's extension
    char cDecimalChar;      // decimal mark of exported numbers
    char szChannelNames[PLOT_MAX_CHANNELS][16];
    char szDisplayFormats[PLOT_MAX_CHANNELS][81];
    int32_t iTimeColumn;    // 1-based; 0 or less for none
    char szTimeFormat[84];  // empty for the default
    int32_t iChannelCount;  // channels exported
    int32_t iFirstRow;      // ring rows to export; 0 and -1: the whole ring
    int32_t iLastRow;
    int32_t iValueFlags;    // 1 minimum, 2 maximum, 4 average (import: found)
    int32_t iAppend;        // an export appends to an existing file
    char szIgnoredTitles[PLOT_MAX_CHANNELS][16];  // import: titles that matched nothing
    int32_t iRecognisedColumns;  // import: titles that matched a channel name
    int32_t iIgnoredColumns;
};

// The reason of the last failed import or export.
extern char PLOT_TextFileErrorText[256];

void PLOT_InitTextFileOptions(T_PlotTextFileOptions* options, const T_PlotDiagram* diagram,
                              const char* fileName, char separator, int32_t timeColumn,
                              const char* timeFormat);
// Appends one ring row per data line; returns the recognised column count (0 on failure).
int32_t ImportTextFile(T_PlotTextFileOptions* options, T_PlotBuffer* buffer);
// Writes (or appends) the chosen rows; false on failure.
bool ExportTextFile(T_PlotTextFileOptions* options, const T_PlotBuffer* buffer);
