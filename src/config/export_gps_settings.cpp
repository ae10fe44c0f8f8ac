// Defaults of the export, GPS and interpreter settings and their sections of the user file.
#include "config/export_gps_settings.h"

#include <cstring>
#include <iterator>

#include "config/data_folders.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr T_UConfig& u = UConfig;

// ---- [GPS_RECEIVER] (user part), [INTERPRETER], [EXPORT] ----

constexpr auto GpsRows(T_GpsUserConfig& g)
{
    return Rows(Int("PosEmitInterval", g.PosEmitInterval).Limits(Between(0, 86400)).Default(10),
                Int("Options", g.Options).Limits(kAnyInteger),
                Double("SecondsAddedToGPStoSyncSystemTime", g.SecondsAddedToGPStoSyncSystemTime)
                    .Limits(kSignedSeconds)
                    .ReadDefault(0.0),
                Int("ExportColumnSeparator", g.ExportColumnSeparator).Limits(kAnyInteger)
                    .Default(32),
                FileName("RawLogfile", g.RawLogfile));
}

constexpr auto InterpreterRows(T_InterpreterConfig& i)
{
    return Rows(Int("MsgDisplay", i.MsgDisplay).Limits(kAnyInteger)
                    .ReadDefault(15)
                    .Default(CFG_MSG_ERRORS | CFG_MSG_WARNINGS | CFG_MSG_DEBUG_HINTS |
                             CFG_MSG_FILE_ACTIONS | CFG_MSG_SCHEDULED_ACTIONS |
                             CFG_MSG_INTER_APPLICATION),
                FileName("CommandFileName", i.CommandFileName).SaveWith(CFG_SaveDataFileName));
}

// The FFT export's file name may be a string expression: it is kept as written.
constexpr auto FftExportRows(T_ExportConfig& e)
{
    return Rows(Double("NextWriteTime", e.NextWriteTime).Limits(Between(-1e12, 1e12)).Default(0.0),
                Int("FftExportOptions", e.FftExportOptions).Limits(kAnyInteger),
                Int("FftExportFormat", e.FftExportFormat).Limits(kAnyInteger),
                Int("FftExportHeaders", e.FftExportHeaders).Limits(kAnyInteger),
                Int("FftExportSeparator", e.FftExportSeparator).Limits(kAnyInteger).ReadDefault(9)
                    .Default(9),
                Int("FftExportMaxNrBins", e.FftExportMaxNrBins).Limits(Between(0, 2097152))
                    .ReadDefault(1024).Default(1024),
                Int("FftExportMaxFileSize", e.FftExportMaxFileSize).Limits(Between(0, 2147483647))
                    .ReadDefault(0),
                Double("FftExportStartFreqHz", e.FftExportStartFreqHz).Limits(kFrequency)
                    .ReadDefault(0.0),
                Text("FftExportFileName", e.FftExportFileName).Default("FftLog1.txt"),
                Text("FftExportTimeFormat", e.FftExportTimeFormat)
                    .Default("YYYY-MM-DD hh:mm:ss.s"));
}

// ---- [EXPORT_FORMAT] ----

void LoadColumnCount(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    CFG_ReadRowValue(ini, s, row);
    CFG_LimitInt(static_cast<int32_t*>(row.Field), 1, CFG_MAX_EXPORT_COLUMNS);
}

// Only the columns in use have keys; the others keep their contents on loading.
bool ColumnInUse(const T_CFG_SettingRow& row)
{
    return row.Index < u.Export.NrOfColumns && row.Index < CFG_MAX_EXPORT_COLUMNS;
}

struct DefaultColumn {
    const char* title;
    const char* expression;
    const char* format;
};
constexpr DefaultColumn kDefaultColumns[] = {
    {"Time", "time", "YYYY-MM-DD hh:mm:ss"},
    {"Noise", "noise_n(500,2500)", "##0.0#"},
    {"PeakAmpl", "peak_a(500,2500)", "##0.0#"},
    {"PeakFreq", "peak_f(500,2500)", "###0.0#"},
};
constexpr int kNumDefaultColumns = static_cast<int>(std::size(kDefaultColumns));

constexpr auto kColumnTitles = NumberedNames<CFG_MAX_EXPORT_COLUMNS, 6>("Col", 0);

constexpr auto ColumnRows(T_ExportColumn& c, int n)
{
    const DefaultColumn d = n < kNumDefaultColumns ? kDefaultColumns[n] : DefaultColumn{"", "", ""};
    return Rows(Text<20>(Key("Title", n), c.Title)
                    .ReadDefault(kColumnTitles[n].Text).Default(d.title)
                    .OnlyWhen(ColumnInUse).At(n),
                Text<80>(Key("Exprs", n), c.Exprs)
                    .ReadDefault("").Default(d.expression).OnlyWhen(ColumnInUse).At(n),
                Text<32>(Key("Format", n), c.Format)
                    .ReadDefault("###0.#").Default(d.format).OnlyWhen(ColumnInUse).At(n),
                Int(Key("Flags", n), c.Flags).Limits(kAnyInteger).ReadDefault(0).Default(0)
                    .OnlyWhen(ColumnInUse).At(n));
}

constexpr auto ExportFormatRows(T_ExportConfig& e)
{
    return Join(Rows(Int("NrOfColumns", e.NrOfColumns).Limits(Between(1, 40)).ReadDefault(5)
                         .Default(4)
                         .LoadWith(LoadColumnCount),
                     Int("Active", e.Active).Limits(kAnyInteger).ReadDefault(0).Default(0),
                     Int("SeparatorChr", e.SeparatorChr).Limits(kAnyInteger).ReadDefault(9)
                         .Default(9),
                     FileName("FileName", e.FileName).ReadDefault("test.txt")
                         .Default("exported.txt"),
                     FileName("FileName2", e.FileName2).ReadDefault("expt2.txt")),
                Repeat<CFG_MAX_EXPORT_COLUMNS>(
                    [&e](int n) { return ColumnRows(e.Columns[n], n); }));
}

// ---- [EXPORT_ACTIONS] ----

constexpr auto ExportActionRows(T_ExportConfig& e)
{
    return Rows(Text("CmdAfterSpectrum", e.CmdAfterSpectrum).ReadDefault(""),
                Text("CmdBeforeWrite", e.CmdBeforeWrite).ReadDefault(""),
                Text("CmdAfterWrite", e.CmdAfterWrite).ReadDefault(""),
                Int("UsePreciseInterval", e.UsePreciseInterval).Limits(kAnyInteger).ReadDefault(0)
                    .Default(1),
                Double("WriteIntervalSec", e.WriteIntervalSec).Limits(kSeconds).Default(1.0),
                Int("PwrFailSafe", e.PwrFailSafe).Limits(kAnyInteger).ReadDefault(1).Default(0));
}

constexpr auto kGpsRows = GpsRows(u.Gps);
constexpr auto kInterpreterRows = InterpreterRows(u.Interpreter);
constexpr auto kFftExportRows = FftExportRows(u.Export);
constexpr auto kExportFormatRows = ExportFormatRows(u.Export);
constexpr auto kExportActionRows = ExportActionRows(u.Export);

constexpr T_CFG_Section kSections[] = {
    {"GPS_RECEIVER", -1, kGpsRows},
    {"INTERPRETER", -1, kInterpreterRows},
    {"EXPORT", -1, kFftExportRows},
    {"EXPORT_FORMAT", -1, kExportFormatRows},
    {"EXPORT_ACTIONS", -1, kExportActionRows},
};

}  // namespace

void CFG_SetExportGpsDefaults()
{
    std::memset(&u.Export, 0, sizeof u.Export);
    std::memset(&u.Gps, 0, sizeof u.Gps);
    std::memset(&u.Interpreter, 0, sizeof u.Interpreter);
    CFG_SetSectionDefaults(kSections);
    cfg_io::CopyText(u.Interpreter.CommandFileName, sizeof u.Interpreter.CommandFileName,
                     CFG_GetDataSubfolder("command_files") + "testcmd.txt");
}

T_CFG_SectionList CFG_ExportGpsSections()
{
    return kSections;
}
