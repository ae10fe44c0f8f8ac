// The settings that scripts reach by name ("cfg.FFTSize"): the table from short names of their
// own to fields of UConfig, MConfig and the digimode settings, with each field's type, text
// length and element count. The names are those of the settings rows (config/settings_rows.h)
// that have one; the table puts them in their fixed order.
#pragma once

#include <cstdint>
#include <vector>

#include "config/settings_rows.h"

// Row types. The numbers are the interpreter's typed-element codes, so a row's type can be
// handed to CLI_ReadTypedElement and CLI_WriteTypedElement as it is.
constexpr int32_t CFG_SETTING_INT32 = 3;
constexpr int32_t CFG_SETTING_DOUBLE = 6;
constexpr int32_t CFG_SETTING_TEXT = 7;      // at most MaxLength characters; read only
constexpr int32_t CFG_SETTING_UNUSABLE = 9;  // has a field, but can be neither read nor written
constexpr int32_t CFG_SETTING_NO_TARGET = 15;  // a name without a field

constexpr int CFG_SETTING_NAME_SIZE = 16;  // at most 15 characters and the terminator
constexpr int CFG_NUM_SETTINGS = 154;      // rows before the closing row with an empty name

struct T_CFG_SettingsTableRow {
    char Name[CFG_SETTING_NAME_SIZE];
    void* Target;       // the field, or null
    int32_t Type;       // CFG_SETTING_...
    int32_t MaxLength;  // characters of a text row, else 0
    int32_t Count;      // elements of an array field, 0 for a single value
};

// The rows in their fixed order, closed by a row with an empty name. Names are unique except
// that "Gen2" appears twice; lookups take the first row. Made from the settings rows when the
// program starts.
extern const T_CFG_SettingsTableRow (&CFG_SettingsTable)[CFG_NUM_SETTINGS + 1];

// The first row of the table (up to its closing row) whose Name equals the name, compared
// with regard to case; null when there is none or the name is null.
const T_CFG_SettingsTableRow* CFG_FindSetting(const T_CFG_SettingsTableRow* table,
                                              const char* name);

// Every section of the machine file and of the user file, one list per group of sections:
// the rows that load, save and give the defaults of all settings the script can reach.
std::vector<T_CFG_SectionList> CFG_AllSettingsSections();
