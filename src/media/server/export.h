// The periodic export: up to 40 interpreter expressions ("columns") evaluated after every new
// spectrum of the main analyser and written as text lines into one or two export files, per
// spectrum or on a precise interval; and the FFT export, which appends the spectra themselves as
// text lines to a third file with a size limit. Scripts control the text export through the
// "export" object. The export window edits the settings and is called back through
// EXPORT_WindowHooks while it exists. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "config/export_gps_settings.h"
#include "script/interpreter_types.h"

struct T_SPECTRUM;

constexpr int EXPORT_NUM_FILES = 2;
constexpr int EXPORT_COLUMN_TEXT_SIZE = 256;  // 255 characters and the terminator
constexpr int EXPORT_MAX_LINE_CHARS = 1020;   // a written line without its CR LF
constexpr double EXPORT_FAILED_COLUMN_VALUE = 1e300;

// Status-message slots of the spectrum display that the FFT export writes to.
constexpr int EXPORT_STATUS_SLOT_FFT = 13;
constexpr int EXPORT_STATUS_SLOT_FFT_NAME = 14;

// The run-time state, cleared by EXPORT_Init.
struct T_ExportState {
    double ColumnValues[CFG_MAX_EXPORT_COLUMNS];
    char ColumnTexts[CFG_MAX_EXPORT_COLUMNS][EXPORT_COLUMN_TEXT_SIZE];
    int FileHandles[EXPORT_NUM_FILES];      // -1 when closed
    int32_t FailureFlags[EXPORT_NUM_FILES]; // set when opening or writing failed: no retry
    int64_t FileSizes[EXPORT_NUM_FILES];    // bytes, as written so far
    int FftHandle;                          // -1 when closed
    char FftFileName[256];                  // the FFT file name last used
    int64_t FftFileSize;
    int32_t FftStopped;                     // the size limit was reached
    int32_t RefreshWindow;                  // a line was written: the window shows the column texts
};
extern T_ExportState ExportState;

// What changed in the export that a shown export window reflects.
enum class T_ExportChange {
    Status,       // sizes, FFT stop colour, next write time
    ColumnTexts,  // the columns' latest texts
    Controls,     // settings a script assigned
};
// Installed by the export window while it exists (else null): it shows the change where it is
// visible, and answers true when it did.
struct T_ExportWindowHooks {
    bool (*Changed)(T_ExportChange what);
};
extern T_ExportWindowHooks EXPORT_WindowHooks;
// Hands the change to the export window; true when a window showed it.
bool EXPORT_TellWindow(T_ExportChange what);

// Clears the run-time state (files closed, failure flags cleared).
void EXPORT_Init();
// After a new spectrum of the main analyser: commands, columns, the due lines and the FFT export.
void EXPORT_OnNewSpectrum();

// The file name as it is opened: "\" read as "/", a relative name under the data-files directory.
std::string EXPORT_ResolvePath(const char* name);

// Appends the text (at most 1020 characters) and CR LF to export file f (0 or 1; above 1 counts
// as 1), opening it on demand; a file of at most 5 bytes first gets the header line. 1 when the
// line was written.
int EXPORT_WriteLine(int f, const char* text);
void EXPORT_CloseFile(int f);
// The lines of file f: the column titles, or the formatted column values (which also become the
// column texts).
std::string EXPORT_BuildHeaderLine(int f);
std::string EXPORT_BuildDataLine(int f);
// Every column in use into its value; a failing expression gives 1e300.
void EXPORT_EvaluateColumns();
// Runs a command line of the export's caller kind; its error code (0 for an empty text).
int EXPORT_RunCommands(const char* commands);
// The due test of the precise interval at `now`, advancing NextWriteTime when a line is due.
// The export reads the interpreter's clock, so that a column's "now" and the write grid agree.
bool EXPORT_LineDue(double now);

// The FFT export: one line of spectrum 1 (and 2 when not null); true when a line was written.
bool EXPORT_WriteFftExport(const T_SPECTRUM* first, const T_SPECTRUM* second);
bool EXPORT_WriteFftText(int header, const T_SPECTRUM* first, const T_SPECTRUM* second);
void EXPORT_CloseFftExport();
void EXPORT_ShowFftFileName();

// For each export file name whose folder does not exist: asks (when `ask`) whether to remove the
// folder part, and removes it on Yes or without asking. 1 when all names are usable.
int EXPORT_CheckFileNames(int ask);

// The "export" object of the interpreter, the "fft" object of the FFT export, and their
// registration.
int EXPORT_Interpret(T_CLI_Context* context, T_CLI_Value* result);
int SPECDISP_HandleFft(T_CLI_Context* context, T_CLI_Value* result);
int EXPORT_RegisterScriptHandler();
