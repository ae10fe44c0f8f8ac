// The generic code of the settings rows: reading, writing and the built-in defaults of each
// form, and the walks over rows and sections.
#include "config/settings_rows.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "config/path_fields.h"
#include "config/setting_limits.h"
#include "config/section_io.h"
#include "util/debug_log.h"
#include "util/error_history.h"

namespace {

// A time of day written in whole seconds, truncated towards zero; values beyond the 32-bit
// range (or no number at all) cannot be converted and are saturated instead.
int32_t WholeSecondsOf(double seconds)
{
    if (std::isnan(seconds)) return 0;
    if (seconds >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (seconds <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(seconds);
}

int32_t& IntField(const T_CFG_SettingRow& row)
{
    return *static_cast<int32_t*>(row.Field);
}

double& DoubleField(const T_CFG_SettingRow& row)
{
    return *static_cast<double*>(row.Field);
}

float& FloatField(const T_CFG_SettingRow& row)
{
    return *static_cast<float*>(row.Field);
}

uint8_t& FlagField(const T_CFG_SettingRow& row)
{
    return *static_cast<uint8_t*>(row.Field);
}

char* TextField(const T_CFG_SettingRow& row)
{
    return static_cast<char*>(row.Field);
}

int32_t IntegerConstant(const T_CFG_Constant& constant)
{
    return static_cast<int32_t>(constant.Number);
}

const char* TextConstant(const T_CFG_Constant& constant)
{
    return constant.Text != nullptr ? constant.Text : "";
}

// A number as the debug log shows it.
std::string FormatNumber(double x)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.12g", x);
    return text;
}

template <typename T>
T Limited(const char* section, const char* key, const T_CFG_SettingRow& row, T value);

// A double that the file gives; a text that is no number, or spells a NaN, gives the fallback.
double ReadLimitedDouble(const CIniFile& ini, const char* section, const char* key,
                         const T_CFG_SettingRow& row, double fallback)
{
    const double value = CFG_ReadDouble(ini, section, key, fallback);
    if (std::isnan(value)) return fallback;
    if (value == fallback) return value;
    return Limited(section, key, row, value);
}

// readDefault: null = the field keeps its value.
void ReadText(const CIniFile& ini, const char* section, const char* key,
              const T_CFG_SettingRow& row, const T_CFG_Constant* readDefault)
{
    char* field = TextField(row);
    std::string text;
    if ((row.Flags & CFG_ROW_KEEP_WHEN_EMPTY) != 0) {
        text = CFG_ReadString(ini, section, key, "");
        if (text.empty()) return;
    } else {
        const std::string current(field);
        text = CFG_ReadString(ini, section, key,
                              readDefault != nullptr ? TextConstant(*readDefault) : current.c_str());
    }
    if (row.Form != T_CFG_Form::Text) text = cfg_paths::WithForwardSlashes(text);
    cfg_io::CopyText(field, row.Length + 1, text);
}

// A number read from the file clamped into the row's range and reported when it had to move.
// Only a value that the file gave is checked: the fallback (the field's value or the read
// default) is left as it is.
template <typename T>
T Limited(const char* section, const char* key, const T_CFG_SettingRow& row, T value)
{
    if (!row.Range.Set) return value;
    const double x = static_cast<double>(value);
    const double limited = CFG_ClampNumber(row.Range, x);
    if (limited == x) return value;
    CFG_ReportClampedValue(section, key, FormatNumber(x));
    return static_cast<T>(limited);
}

// A window's edges and size stay on a desktop's scale, so that no sum of them overflows.
void ReadWindowPosition(const CIniFile& ini, const char* section, T_WindowPosition* position)
{
    CFG_ReadWindowPosition(ini, section, position);
    const std::pair<const char*, int32_t*> values[] = {
        {"Left", &position->Left},       {"Top", &position->Top},
        {"Width", &position->Width},     {"Height", &position->Height},
        {"Visible", &position->Visible}, {"FormStyle", &position->FormStyle}};
    for (const auto& [key, value] : values) {
        const double limited = CFG_ClampNumber(cfg_limits::kWindowCoordinate, *value);
        if (limited == *value) continue;
        CFG_ReportClampedValue(section, key, FormatNumber(*value));
        *value = static_cast<int32_t>(limited);
    }
}

void ReadValue(const CIniFile& ini, const char* section, const T_CFG_SettingRow& row,
               const T_CFG_Constant* readDefault)
{
    if (row.Form == T_CFG_Form::WindowPosition) {
        ReadWindowPosition(ini, section, static_cast<T_WindowPosition*>(row.Field));
        return;
    }
    if (row.Key.Name == nullptr || row.Field == nullptr) return;
    const std::string keyName = CFG_KeyName(row.Key);
    const char* key = keyName.c_str();
    switch (row.Form) {
        case T_CFG_Form::Integer: {
            const int32_t fallback =
                readDefault != nullptr ? IntegerConstant(*readDefault) : IntField(row);
            const int32_t value = ini.ReadInteger(section, key, fallback);
            IntField(row) = value == fallback ? value : Limited(section, key, row, value);
            break;
        }
        case T_CFG_Form::Double:
        case T_CFG_Form::DoublePrecise:
        case T_CFG_Form::WholeSeconds: {
            const double fallback = readDefault != nullptr ? readDefault->Number : DoubleField(row);
            DoubleField(row) = ReadLimitedDouble(ini, section, key, row, fallback);
            break;
        }
        case T_CFG_Form::Float: {
            const double fallback = readDefault != nullptr ? readDefault->Number : FloatField(row);
            FloatField(row) = static_cast<float>(ReadLimitedDouble(ini, section, key, row, fallback));
            break;
        }
        case T_CFG_Form::Flag: {
            const int32_t fallback =
                readDefault != nullptr ? IntegerConstant(*readDefault) : FlagField(row);
            FlagField(row) = ini.ReadInteger(section, key, fallback) != 0 ? 1 : 0;
            break;
        }
        case T_CFG_Form::Text:
        case T_CFG_Form::FileName:
        case T_CFG_Form::SlashedFileName:
            ReadText(ini, section, key, row, readDefault);
            break;
        case T_CFG_Form::Step:
        case T_CFG_Form::WindowPosition:
            break;
    }
}

// Clamped values of the section being loaded (one debug-log line per section).
struct ClampReport {
    int count = 0;
    std::string keys;
};
thread_local ClampReport* t_clampReport = nullptr;
std::atomic<int64_t> g_clampedValues{0};

}  // namespace

void CFG_RowMisuse(const char* why)
{
    // Only reached by rows made while the program runs with a helper the compiler would have
    // refused in a constant row.
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_SEVERE, 0, -1.0, "Settings row misused: %s", why);
    std::abort();
}

std::string CFG_KeyName(const T_CFG_Key& key)
{
    std::string name = key.Name != nullptr ? key.Name : "";
    if (key.Number >= 0) name += std::to_string(key.Number);
    return name;
}

std::string CFG_SectionName(const T_CFG_Section& section)
{
    return CFG_KeyName(T_CFG_Key(section.Name, section.Number));
}

double CFG_ClampNumber(const T_CFG_Range& range, double x)
{
    if (!range.Set) return x;
    if (std::isnan(x) || x < range.Min) return range.Min;
    return x > range.Max ? range.Max : x;
}

void CFG_ReportClampedValue(const char* section, const char* key, const std::string& value)
{
    g_clampedValues.fetch_add(1);
    const std::string entry = std::string(key) + "=" + value;
    if (t_clampReport == nullptr) {
        UTL_WriteLog("Settings [%s]: a value out of range was clamped: %s", section, entry.c_str());
        return;
    }
    ++t_clampReport->count;
    if (!t_clampReport->keys.empty()) t_clampReport->keys += ", ";
    t_clampReport->keys += entry;
}

int64_t CFG_ClampedValueCount()
{
    return g_clampedValues.load();
}

void CFG_ReadRowValue(const CIniFile& ini, const char* section, const T_CFG_SettingRow& row)
{
    const bool constant = (row.Flags & CFG_ROW_READ_CONSTANT) != 0;
    ReadValue(ini, section, row, constant ? &row.ReadDefaultValue : nullptr);
}

void CFG_ReadRowValue(const CIniFile& ini, const char* section, const T_CFG_SettingRow& row,
                      const T_CFG_Constant& readDefault)
{
    ReadValue(ini, section, row, &readDefault);
}

bool CFG_DiffersFromReadDefault(const T_CFG_SettingRow& row)
{
    const double readDefault = row.ReadDefaultValue.Number;
    switch (row.Form) {
        case T_CFG_Form::Integer:
            return IntField(row) != IntegerConstant(row.ReadDefaultValue);
        case T_CFG_Form::Double:
        case T_CFG_Form::DoublePrecise:
        case T_CFG_Form::WholeSeconds:
            return DoubleField(row) != readDefault;
        case T_CFG_Form::Float:
            return FloatField(row) != static_cast<float>(readDefault);
        case T_CFG_Form::Flag:
            return FlagField(row) != IntegerConstant(row.ReadDefaultValue);
        default:
            return true;
    }
}

void CFG_WriteRowValue(CIniFile& ini, const char* section, const T_CFG_SettingRow& row)
{
    if (row.Form == T_CFG_Form::WindowPosition) {
        CFG_WriteWindowPosition(ini, section, static_cast<const T_WindowPosition*>(row.Field));
        return;
    }
    if (row.Key.Name == nullptr || row.Field == nullptr) return;
    const std::string keyName = CFG_KeyName(row.Key);
    const char* key = keyName.c_str();
    switch (row.Form) {
        case T_CFG_Form::Integer:
            CFG_WriteInteger(ini, section, key, IntField(row));
            break;
        case T_CFG_Form::Double:
            CFG_WriteDouble(ini, section, key, DoubleField(row));
            break;
        case T_CFG_Form::DoublePrecise:
            CFG_WriteDoublePrecise(ini, section, key, DoubleField(row));
            break;
        case T_CFG_Form::WholeSeconds:
            CFG_WriteInteger(ini, section, key, WholeSecondsOf(DoubleField(row)));
            break;
        case T_CFG_Form::Float:
            CFG_WriteDouble(ini, section, key, FloatField(row));
            break;
        case T_CFG_Form::Flag:
            CFG_WriteInteger(ini, section, key, FlagField(row) != 0 ? 1 : 0);
            break;
        case T_CFG_Form::Text:
        case T_CFG_Form::FileName:
            CFG_WriteString(ini, section, key, TextField(row));
            break;
        case T_CFG_Form::SlashedFileName:
            cfg_paths::WriteFileName(ini, section, key, TextField(row));
            break;
        case T_CFG_Form::Step:
        case T_CFG_Form::WindowPosition:
            break;
    }
}

void CFG_LoadRow(const CIniFile& ini, const char* section, const T_CFG_SettingRow& row)
{
    if ((row.Flags & CFG_ROW_SAVE_ONLY) != 0) return;
    if (row.When != nullptr && !row.When(row)) return;
    if (row.Load != nullptr) {
        row.Load(ini, section, row);
    } else if (row.Form != T_CFG_Form::Step) {
        CFG_ReadRowValue(ini, section, row);
    }
}

void CFG_SaveRow(CIniFile& ini, const char* section, const T_CFG_SettingRow& row)
{
    if (row.When != nullptr && !row.When(row)) return;
    if (row.SaveWhen != nullptr && !row.SaveWhen(row)) {
        if ((row.Flags & CFG_ROW_DELETE_UNSAVED) != 0 && row.Key.Name != nullptr) {
            ini.DeleteKey(section, CFG_KeyName(row.Key));
        }
        return;
    }
    if (row.Save != nullptr) {
        row.Save(ini, section, row);
    } else if (row.Form != T_CFG_Form::Step) {
        CFG_WriteRowValue(ini, section, row);
    }
}

void CFG_LoadRows(const CIniFile& ini, const char* section, std::span<const T_CFG_SettingRow> rows)
{
    // A section's own code may load rows of its section again: the outermost load reports.
    ClampReport report;
    const bool outermost = t_clampReport == nullptr;
    if (outermost) t_clampReport = &report;
    for (const T_CFG_SettingRow& row : rows) CFG_LoadRow(ini, section, row);
    if (!outermost) return;
    t_clampReport = nullptr;
    if (report.count > 0) {
        UTL_WriteLog("Settings [%s]: %d value(s) out of range were clamped: %s", section,
                     report.count, report.keys.c_str());
    }
}

void CFG_SaveRows(CIniFile& ini, const char* section, std::span<const T_CFG_SettingRow> rows)
{
    for (const T_CFG_SettingRow& row : rows) CFG_SaveRow(ini, section, row);
}

void CFG_LoadSections(const CIniFile& ini, T_CFG_SectionList sections)
{
    for (const T_CFG_Section& section : sections) {
        CFG_LoadRows(ini, CFG_SectionName(section).c_str(), section.Rows);
    }
}

void CFG_SaveSections(CIniFile& ini, T_CFG_SectionList sections)
{
    for (const T_CFG_Section& section : sections) {
        CFG_SaveRows(ini, CFG_SectionName(section).c_str(), section.Rows);
    }
}

void CFG_SetRowDefaults(std::span<const T_CFG_SettingRow> rows)
{
    for (const T_CFG_SettingRow& row : rows) {
        if ((row.Flags & CFG_ROW_HAS_DEFAULT) == 0 || row.Field == nullptr) continue;
        const T_CFG_Constant& value = row.DefaultValue;
        switch (row.Form) {
            case T_CFG_Form::Integer:
                IntField(row) = IntegerConstant(value);
                break;
            case T_CFG_Form::Double:
            case T_CFG_Form::DoublePrecise:
            case T_CFG_Form::WholeSeconds:
                DoubleField(row) = value.Number;
                break;
            case T_CFG_Form::Float:
                FloatField(row) = static_cast<float>(value.Number);
                break;
            case T_CFG_Form::Flag:
                FlagField(row) = static_cast<uint8_t>(IntegerConstant(value));
                break;
            case T_CFG_Form::Text:
            case T_CFG_Form::FileName:
            case T_CFG_Form::SlashedFileName:
                cfg_io::CopyText(TextField(row), row.Length + 1, TextConstant(value));
                break;
            case T_CFG_Form::Step:
            case T_CFG_Form::WindowPosition:
                break;
        }
    }
}

void CFG_SetSectionDefaults(T_CFG_SectionList sections)
{
    for (const T_CFG_Section& section : sections) CFG_SetRowDefaults(section.Rows);
}
