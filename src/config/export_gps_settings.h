// The settings of the periodic and FFT exports, the user's part of the GPS receiver and the
// interpreter, their defaults and their sections of the user file: [GPS_RECEIVER] (user part),
// [INTERPRETER], [EXPORT], [EXPORT_FORMAT] and [EXPORT_ACTIONS].
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

constexpr int CFG_MAX_EXPORT_COLUMNS = 40;

// Flags of an export column: the files it goes into (0 = both).
constexpr int32_t CFG_EXPORT_COLUMN_FILE1 = 0x1;
constexpr int32_t CFG_EXPORT_COLUMN_FILE2 = 0x2;

// Active bits of the periodic export.
constexpr int32_t CFG_EXPORT_FILE1_ACTIVE = 0x1;
constexpr int32_t CFG_EXPORT_FILE2_ACTIVE = 0x2;

// FftExportOptions bits.
constexpr int32_t CFG_FFT_EXPORT_ACTIVE = 0x1;
constexpr int32_t CFG_FFT_EXPORT_NEW_FILE_WHEN_FULL = 0x2;  // else stop at the size limit
constexpr int32_t CFG_FFT_EXPORT_SERIAL_NUMBER = 0x4;       // new numbered file on restart
constexpr int32_t CFG_FFT_EXPORT_INTEGERS = 0x8;            // millihertz and centibel
constexpr int32_t CFG_FFT_EXPORT_BY_COMMAND = 0x10;         // only when a command asks
constexpr int32_t CFG_FFT_EXPORT_FIRST_CHANNEL = 0x20;      // first channel only

// FftExportFormat 0: text lines with date and time, bin width and the first bin's frequency.
constexpr int32_t CFG_FFT_EXPORT_FORMAT_TEXT = 0;

// GPS Options: bits 0..3 the position format, then flags.
constexpr int32_t CFG_GPS_FORMAT_MASK = 0xF;
constexpr int32_t CFG_GPS_FORMAT_DMS_1 = 0;       // degrees, minutes, seconds with one decimal
constexpr int32_t CFG_GPS_FORMAT_DMS = 1;         // degrees, minutes, whole seconds
constexpr int32_t CFG_GPS_FORMAT_DM_2 = 2;        // degrees, minutes with two decimals
constexpr int32_t CFG_GPS_FORMAT_DM_1 = 3;        // degrees, minutes with one decimal
constexpr int32_t CFG_GPS_FORMAT_DEG_3 = 4;       // decimal degrees, three decimals
constexpr int32_t CFG_GPS_FORMAT_DEG_5 = 5;       // decimal degrees, five decimals
constexpr int32_t CFG_GPS_FORMAT_MAIDENHEAD = 6;  // locator
constexpr int32_t CFG_GPS_SHOW_IN_SPECTROGRAM = 0x10;
constexpr int32_t CFG_GPS_USE_GPS_TIME = 0x20;       // instead of the computer's clock
constexpr int32_t CFG_GPS_SEND_TRACK_POINTS = 0x40;  // to the direction-finding program
constexpr int32_t CFG_GPS_OPEN_RAW_LOG = 0x100;      // open the raw NMEA log file
constexpr int32_t CFG_GPS_SET_SYSTEM_CLOCK = 0x200;  // periodically, from GPS
constexpr int32_t CFG_GPS_LOG_RAW_LINES = 0x400;     // append received NMEA lines

// MsgDisplay bits: the message classes the interpreter shows.
constexpr int32_t CFG_MSG_ERRORS = 0x1;
constexpr int32_t CFG_MSG_WARNINGS = 0x2;
constexpr int32_t CFG_MSG_DEBUG_HINTS = 0x4;
constexpr int32_t CFG_MSG_FILE_ACTIONS = 0x8;
constexpr int32_t CFG_MSG_SCHEDULED_ACTIONS = 0x10;
constexpr int32_t CFG_MSG_INTER_APPLICATION = 0x20;

// One column of the periodic export.
struct T_ExportColumn {
    char Title[21];   // at most 20 characters
    char Exprs[81];   // interpreter expression, at most 80
    char Format[34];  // display format of the value, at most 32
    int32_t Flags;    // CFG_EXPORT_COLUMN_... bits
};

// The periodic export (its columns, files and actions) and the FFT export.
struct T_ExportConfig {
    int32_t NrOfColumns;  // used columns, 1..40
    T_ExportColumn Columns[CFG_MAX_EXPORT_COLUMNS];
    int32_t Active;        // CFG_EXPORT_FILE..._ACTIVE bits
    int32_t PwrFailSafe;   // 1 = power-fail safe writing of the export files
    int32_t SeparatorChr;  // character code of the column separator (9 tab, 59 semicolon)
    char FileName[256];    // export file 1
    char FileName2[256];   // export file 2
    // Interpreter commands run after each calculated spectrum, and before and after a line
    // is appended to an export file.
    char CmdAfterSpectrum[256];
    char CmdBeforeWrite[256];
    char CmdAfterWrite[256];
    int32_t UsePreciseInterval;  // 1 = write every WriteIntervalSec, 0 = after every spectrum
    double WriteIntervalSec;
    double NextWriteTime;        // Unix seconds (UTC); advances by whole intervals past the present
    int32_t FftExportOptions;    // CFG_FFT_EXPORT_... bits
    int32_t FftExportFormat;     // CFG_FFT_EXPORT_FORMAT_...
    int32_t FftExportHeaders;    // 1 = one line of column titles
    int32_t FftExportSeparator;  // character code of the column separator
    int32_t FftExportMaxNrBins;  // exported FFT bins
    int32_t FftExportMaxFileSize;  // kilobytes, 0 = unlimited
    double FftExportStartFreqHz;   // frequency of the first exported bin
    char FftExportFileName[256];   // file name or string expression
    char FftExportTimeFormat[256];
};

// The user's settings of the GPS receiver (its port is a machine setting).
struct T_GpsUserConfig {
    int32_t PosEmitInterval;  // seconds between positions sent to the log or data stream
    int32_t Options;          // CFG_GPS_... format and bits
    double SecondsAddedToGPStoSyncSystemTime;
    int32_t ExportColumnSeparator;  // 32 space, 44 comma, 59 semicolon, 9 tab
    char RawLogfile[256];           // raw NMEA log file
};

struct T_InterpreterConfig {
    int32_t MsgDisplay;         // CFG_MSG_... bits
    char CommandFileName[256];  // the command window's command file
};

// The built-in defaults of the export, GPS and interpreter settings.
void CFG_SetExportGpsDefaults();

// The rows of [GPS_RECEIVER] (user part), [INTERPRETER], [EXPORT], [EXPORT_FORMAT],
// [EXPORT_ACTIONS], in this order.
T_CFG_SectionList CFG_ExportGpsSections();
