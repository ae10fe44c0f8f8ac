// The watch window's file side without the window: reopening the plot file with the sizes the
// user typed (or a RAM ring when that fails), erasing the plot data, the file size that the
// memory page shows, the text import with the message that reports it, and the text export of
// the whole buffer or the visible range. The window runs the dialogs and shows the results.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

// Rows and channels that a samples and a channels field ask for: a field that is not a number
// gives the default; the results are limited to 100..1,000,000 rows and 1..100 channels.
struct T_WatchPlotSize {
    int32_t iRows;
    int32_t iChannels;
    bool bRowsTooLarge;      // the field asked for more than 1,000,000 rows
    bool bChannelsTooLarge;  // the field asked for more than 100 channels
};
T_WatchPlotSize WATCH_PlotSizeFromFields(const std::string& samples, const std::string& channels,
                                         int32_t defaultChannels);

// "-> filesize=<KB> KB ,     3208 bytes per sample record" for that size.
std::string WATCH_FileSizeIndication(const T_WatchPlotSize& size);

// Closes the buffer, takes the channel count into the diagram, evaluates the list afresh and
// opens the plot file (relative names in the data-files directory) with the size; a RAM ring
// of the same rows when the file cannot be opened. True when a file is open.
bool WATCH_ReopenPlotFile(const char* name, const T_WatchPlotSize& size);

// Closes the buffer and deletes the file; a failed delete goes to the error history with the
// system's reason. True when the file was deleted.
bool WATCH_DeletePlotFile(const char* name);

// Imports a text file into the plot buffer (time column as typed: not a number or negative
// gives 0, detection) and returns the text of the message that reports the outcome.
std::string WATCH_ImportTextFile(const char* name, const std::string& timeColumnField,
                                 const char* timeFormat);

// Options of the text export's check list ("TextExportFlags").
inline constexpr int32_t WATCH_EXPORT_VISIBLE_ONLY = 1;
inline constexpr int32_t WATCH_EXPORT_MINIMUM = 2;
inline constexpr int32_t WATCH_EXPORT_MAXIMUM = 4;
inline constexpr int32_t WATCH_EXPORT_AVERAGE = 8;

// Writes the plot buffer, or its visible range, into the (already expanded) file with the
// flags' value kinds; none chosen exports the maxima and sets that flag. False on failure
// (PLOT_TextFileErrorText says why).
bool WATCH_ExportTextFile(const char* fileName, int32_t* flags, const char* timeFormat);

// The column separator of a separator-button index (0 comma, 1 semicolon, 2 TAB, 3 space) and
// back (an unknown separator gives the comma's button).
char WATCH_SeparatorOfButton(int32_t index);
int32_t WATCH_ButtonOfSeparator(int32_t separator);
