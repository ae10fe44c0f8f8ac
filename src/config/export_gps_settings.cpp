// Defaults of the export, GPS and interpreter settings and their sections of the user file.
#include "config/export_gps_settings.h"

#include <cstring>
#include <string>

#include "config/config_store.h"
#include "config/data_folders.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/user_config.h"

namespace {

using cfg_io::CopyText;
using cfg_io::ReadDouble;
using cfg_io::ReadInt;
using cfg_io::ReadText;
using cfg_paths::ReadFileName;

constexpr int32_t kFileNameSize = 256;  // at most 255 characters
constexpr const char* kGps = "GPS_RECEIVER";
constexpr const char* kInterpreter = "INTERPRETER";
constexpr const char* kExport = "EXPORT";
constexpr const char* kExportFormat = "EXPORT_FORMAT";
constexpr const char* kExportActions = "EXPORT_ACTIONS";

// Keeps at most maxLength characters of a text key in a field.
void ReadLimited(const CIniFile& ini, const char* s, const std::string& key, char* field,
                 int32_t maxLength, const char* readDefault)
{
    CopyText(field, maxLength + 1, CFG_ReadString(ini, s, key.c_str(), readDefault));
}

void SetColumn(T_ExportColumn* column, const char* title, const char* expression,
               const char* format)
{
    CopyText(column->Title, sizeof column->Title, title);
    CopyText(column->Exprs, sizeof column->Exprs, expression);
    CopyText(column->Format, sizeof column->Format, format);
    column->Flags = 0;
}

void LoadGps(const CIniFile& ini)
{
    T_GpsUserConfig& g = UConfig.Gps;
    ReadInt(ini, kGps, "PosEmitInterval", &g.PosEmitInterval);
    ReadInt(ini, kGps, "Options", &g.Options);
    ReadDouble(ini, kGps, "SecondsAddedToGPStoSyncSystemTime", &g.SecondsAddedToGPStoSyncSystemTime,
               0.0);
    ReadInt(ini, kGps, "ExportColumnSeparator", &g.ExportColumnSeparator);
    ReadFileName(ini, kGps, "RawLogfile", g.RawLogfile, kFileNameSize);
}

void SaveGps(CIniFile& ini)
{
    const T_GpsUserConfig& g = UConfig.Gps;
    CFG_WriteInteger(ini, kGps, "PosEmitInterval", g.PosEmitInterval);
    CFG_WriteInteger(ini, kGps, "Options", g.Options);
    CFG_WriteDouble(ini, kGps, "SecondsAddedToGPStoSyncSystemTime",
                    g.SecondsAddedToGPStoSyncSystemTime);
    CFG_WriteInteger(ini, kGps, "ExportColumnSeparator", g.ExportColumnSeparator);
    CFG_WriteString(ini, kGps, "RawLogfile", g.RawLogfile);
}

void LoadInterpreter(const CIniFile& ini)
{
    T_InterpreterConfig& i = UConfig.Interpreter;
    ReadInt(ini, kInterpreter, "MsgDisplay", &i.MsgDisplay, 15);
    ReadFileName(ini, kInterpreter, "CommandFileName", i.CommandFileName, kFileNameSize);
}

void SaveInterpreter(CIniFile& ini)
{
    const T_InterpreterConfig& i = UConfig.Interpreter;
    CFG_WriteInteger(ini, kInterpreter, "MsgDisplay", i.MsgDisplay);
    CFG_WriteString(ini, kInterpreter, "CommandFileName", i.CommandFileName);
}

void LoadFftExport(const CIniFile& ini)
{
    T_ExportConfig& e = UConfig.Export;
    ReadDouble(ini, kExport, "NextWriteTime", &e.NextWriteTime);
    ReadInt(ini, kExport, "FftExportOptions", &e.FftExportOptions);
    ReadInt(ini, kExport, "FftExportFormat", &e.FftExportFormat);
    ReadInt(ini, kExport, "FftExportHeaders", &e.FftExportHeaders);
    ReadInt(ini, kExport, "FftExportSeparator", &e.FftExportSeparator, 9);
    ReadInt(ini, kExport, "FftExportMaxNrBins", &e.FftExportMaxNrBins, 1024);
    ReadInt(ini, kExport, "FftExportMaxFileSize", &e.FftExportMaxFileSize, 0);
    ReadDouble(ini, kExport, "FftExportStartFreqHz", &e.FftExportStartFreqHz, 0.0);
    // A file name or a string expression: kept as written.
    ReadText(ini, kExport, "FftExportFileName", e.FftExportFileName, sizeof e.FftExportFileName);
    ReadText(ini, kExport, "FftExportTimeFormat", e.FftExportTimeFormat,
             sizeof e.FftExportTimeFormat);
}

void SaveFftExport(CIniFile& ini)
{
    const T_ExportConfig& e = UConfig.Export;
    CFG_WriteDouble(ini, kExport, "NextWriteTime", e.NextWriteTime);
    CFG_WriteInteger(ini, kExport, "FftExportOptions", e.FftExportOptions);
    CFG_WriteInteger(ini, kExport, "FftExportFormat", e.FftExportFormat);
    CFG_WriteInteger(ini, kExport, "FftExportHeaders", e.FftExportHeaders);
    CFG_WriteInteger(ini, kExport, "FftExportSeparator", e.FftExportSeparator);
    CFG_WriteInteger(ini, kExport, "FftExportMaxNrBins", e.FftExportMaxNrBins);
    CFG_WriteInteger(ini, kExport, "FftExportMaxFileSize", e.FftExportMaxFileSize);
    CFG_WriteDouble(ini, kExport, "FftExportStartFreqHz", e.FftExportStartFreqHz);
    CFG_WriteString(ini, kExport, "FftExportFileName", e.FftExportFileName);
    CFG_WriteString(ini, kExport, "FftExportTimeFormat", e.FftExportTimeFormat);
}

// Only the columns in use have keys; the others keep their contents on loading.
void LoadExportFormat(const CIniFile& ini)
{
    T_ExportConfig& e = UConfig.Export;
    const char* s = kExportFormat;
    ReadInt(ini, s, "NrOfColumns", &e.NrOfColumns, 5);
    CFG_LimitInt(&e.NrOfColumns, 1, CFG_MAX_EXPORT_COLUMNS);
    ReadInt(ini, s, "Active", &e.Active, 0);
    ReadInt(ini, s, "SeparatorChr", &e.SeparatorChr, 9);
    ReadFileName(ini, s, "FileName", e.FileName, kFileNameSize, "test.txt");
    ReadFileName(ini, s, "FileName2", e.FileName2, kFileNameSize, "expt2.txt");
    for (int n = 0; n < e.NrOfColumns; ++n) {
        T_ExportColumn& c = e.Columns[n];
        const std::string title = "Col" + std::to_string(n);
        ReadLimited(ini, s, CFG_IndexedKeyName("Title", n), c.Title, 20, title.c_str());
        ReadLimited(ini, s, CFG_IndexedKeyName("Exprs", n), c.Exprs, 80, "");
        ReadLimited(ini, s, CFG_IndexedKeyName("Format", n), c.Format, 32, "###0.#");
        ReadInt(ini, s, CFG_IndexedKeyName("Flags", n).c_str(), &c.Flags, 0);
    }
}

void SaveExportFormat(CIniFile& ini)
{
    const T_ExportConfig& e = UConfig.Export;
    const char* s = kExportFormat;
    CFG_WriteInteger(ini, s, "NrOfColumns", e.NrOfColumns);
    CFG_WriteInteger(ini, s, "Active", e.Active);
    CFG_WriteInteger(ini, s, "SeparatorChr", e.SeparatorChr);
    CFG_WriteString(ini, s, "FileName", e.FileName);
    CFG_WriteString(ini, s, "FileName2", e.FileName2);
    for (int n = 0; n < e.NrOfColumns && n < CFG_MAX_EXPORT_COLUMNS; ++n) {
        const T_ExportColumn& c = e.Columns[n];
        CFG_WriteString(ini, s, CFG_IndexedKeyName("Title", n).c_str(), c.Title);
        CFG_WriteString(ini, s, CFG_IndexedKeyName("Exprs", n).c_str(), c.Exprs);
        CFG_WriteString(ini, s, CFG_IndexedKeyName("Format", n).c_str(), c.Format);
        CFG_WriteInteger(ini, s, CFG_IndexedKeyName("Flags", n).c_str(), c.Flags);
    }
}

void LoadExportActions(const CIniFile& ini)
{
    T_ExportConfig& e = UConfig.Export;
    const char* s = kExportActions;
    ReadText(ini, s, "CmdAfterSpectrum", e.CmdAfterSpectrum, sizeof e.CmdAfterSpectrum, "");
    ReadText(ini, s, "CmdBeforeWrite", e.CmdBeforeWrite, sizeof e.CmdBeforeWrite, "");
    ReadText(ini, s, "CmdAfterWrite", e.CmdAfterWrite, sizeof e.CmdAfterWrite, "");
    ReadInt(ini, s, "UsePreciseInterval", &e.UsePreciseInterval, 0);
    ReadDouble(ini, s, "WriteIntervalSec", &e.WriteIntervalSec);
    ReadInt(ini, s, "PwrFailSafe", &e.PwrFailSafe, 1);
}

void SaveExportActions(CIniFile& ini)
{
    const T_ExportConfig& e = UConfig.Export;
    const char* s = kExportActions;
    CFG_WriteString(ini, s, "CmdAfterSpectrum", e.CmdAfterSpectrum);
    CFG_WriteString(ini, s, "CmdBeforeWrite", e.CmdBeforeWrite);
    CFG_WriteString(ini, s, "CmdAfterWrite", e.CmdAfterWrite);
    CFG_WriteInteger(ini, s, "UsePreciseInterval", e.UsePreciseInterval);
    CFG_WriteDouble(ini, s, "WriteIntervalSec", e.WriteIntervalSec);
    CFG_WriteInteger(ini, s, "PwrFailSafe", e.PwrFailSafe);
}

}  // namespace

void CFG_SetExportGpsDefaults()
{
    T_ExportConfig& e = UConfig.Export;
    std::memset(&e, 0, sizeof e);
    e.NrOfColumns = 4;
    SetColumn(&e.Columns[0], "Time", "time", "YYYY-MM-DD hh:mm:ss");
    SetColumn(&e.Columns[1], "Noise", "noise_n(500,2500)", "##0.0#");
    SetColumn(&e.Columns[2], "PeakAmpl", "peak_a(500,2500)", "##0.0#");
    SetColumn(&e.Columns[3], "PeakFreq", "peak_f(500,2500)", "###0.0#");
    e.Active = 0;
    e.PwrFailSafe = 0;
    e.SeparatorChr = 9;
    CopyText(e.FileName, sizeof e.FileName, "exported.txt");
    e.UsePreciseInterval = 1;
    e.WriteIntervalSec = 1.0;
    e.NextWriteTime = 0.0;
    e.FftExportSeparator = 9;
    e.FftExportMaxNrBins = 1024;
    CopyText(e.FftExportFileName, sizeof e.FftExportFileName, "FftLog1.txt");
    CopyText(e.FftExportTimeFormat, sizeof e.FftExportTimeFormat, "YYYY-MM-DD hh:mm:ss.s");

    T_GpsUserConfig& g = UConfig.Gps;
    std::memset(&g, 0, sizeof g);
    g.PosEmitInterval = 10;
    g.ExportColumnSeparator = 32;

    T_InterpreterConfig& i = UConfig.Interpreter;
    std::memset(&i, 0, sizeof i);
    i.MsgDisplay = CFG_MSG_ERRORS | CFG_MSG_WARNINGS | CFG_MSG_DEBUG_HINTS | CFG_MSG_FILE_ACTIONS |
                   CFG_MSG_SCHEDULED_ACTIONS | CFG_MSG_INTER_APPLICATION;
    CopyText(i.CommandFileName, sizeof i.CommandFileName,
             CFG_GetDataSubfolder("command_files") + "testcmd.txt");
}

void CFG_LoadExportGpsSections(const CIniFile& ini)
{
    LoadGps(ini);
    LoadInterpreter(ini);
    LoadFftExport(ini);
    LoadExportFormat(ini);
    LoadExportActions(ini);
}

void CFG_SaveExportGpsSections(CIniFile& ini)
{
    SaveGps(ini);
    SaveInterpreter(ini);
    SaveFftExport(ini);
    SaveExportFormat(ini);
    SaveExportActions(ini);
}
