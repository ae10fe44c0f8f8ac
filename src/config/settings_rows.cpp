// The generic code of the settings rows: reading, writing and the built-in defaults of each
// form, and the walks over rows and sections.
#include "config/settings_rows.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "config/path_fields.h"
#include "config/section_io.h"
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

void ReadValue(const CIniFile& ini, const char* section, const T_CFG_SettingRow& row,
               const T_CFG_Constant* readDefault)
{
    if (row.Form == T_CFG_Form::WindowPosition) {
        CFG_ReadWindowPosition(ini, section, static_cast<T_WindowPosition*>(row.Field));
        return;
    }
    if (row.Key.Name == nullptr || row.Field == nullptr) return;
    const std::string keyName = CFG_KeyName(row.Key);
    const char* key = keyName.c_str();
    switch (row.Form) {
        case T_CFG_Form::Integer:
            IntField(row) = ini.ReadInteger(
                section, key, readDefault != nullptr ? IntegerConstant(*readDefault) : IntField(row));
            break;
        case T_CFG_Form::Double:
        case T_CFG_Form::DoublePrecise:
        case T_CFG_Form::WholeSeconds:
            DoubleField(row) = CFG_ReadDouble(
                ini, section, key, readDefault != nullptr ? readDefault->Number : DoubleField(row));
            break;
        case T_CFG_Form::Float:
            FloatField(row) = static_cast<float>(CFG_ReadDouble(
                ini, section, key, readDefault != nullptr ? readDefault->Number : FloatField(row)));
            break;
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
    for (const T_CFG_SettingRow& row : rows) CFG_LoadRow(ini, section, row);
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
