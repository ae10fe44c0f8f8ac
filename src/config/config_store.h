// The configuration store: loads the configuration records from INI files and saves them,
// section by section and key by key, with the text forms of every kind of value.
// config_store.cpp holds the two procedures, config_values.cpp the value forms and
// number_array_text.cpp the long number arrays.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ini_file.h"

// Flags of CFG_LoadConfig and CFG_SaveConfig.
constexpr uint8_t CFG_MACHINE_SECTIONS = 1;
constexpr uint8_t CFG_USER_SECTIONS = 2;
constexpr uint8_t CFG_WINDOW_LAYOUT = 16;

// Format version of the file being loaded (0 = oldest format with quoted strings).
extern int32_t CfgFormatVersion;
// UTL_CRC16 of MConfig after the last load or save of the machine sections.
extern uint32_t MConfigSavedCrc;
// Set by parts of the program that change machine settings; cleared by saving them.
extern int32_t MConfigModified;
// Change requests that the main timer serves.
extern uint32_t ConfigChangeFlags;
// ConfigChangeFlags bits. Menus and presets set them all to re-apply everything.
constexpr uint32_t CFG_CHANGE_ADAPT = 0x02;            // apply the configuration (AdaptConfig)
constexpr uint32_t CFG_CHANGE_USER_CONFIG = 0x04;      // the user settings changed; a save clears it
constexpr uint32_t CFG_CHANGE_DIALOG_FFT_INFO = 0x10;  // refresh the settings dialog's FFT text
constexpr uint32_t CFG_CHANGE_DIALOG_CONTROLS = 0x20;  // refresh the settings dialog's controls
constexpr uint32_t CFG_CHANGE_ALL = 0xFFFF;

// Position, size, visibility and style of a window; -9999 = not set (keep the current).
struct T_WindowPosition {
    int32_t Left, Top, Width, Height, Visible, FormStyle;
};

// The path of a configuration file: a relative name is taken relative to the data-files
// directory.
std::string CFG_ConfigFilePath(const char* fileName);

// Loads the selected sections of a file into the records. A relative name is taken
// relative to the data-files directory. A missing or unreadable file loads as an empty one.
void CFG_LoadConfig(const char* fileName, uint8_t flags);
// Saves the selected sections; returns 1 on success, 0 when the file could not be written
// (the old file is then unchanged and the failure reported, util/save_failures.h). Keys and
// sections that the file held and this call does not write stay in the file. A file that
// holds the machine sections is written readable by its owner only.
int CFG_SaveConfig(const char* fileName, uint8_t flags);

// The value as text; in files of the oldest format a leading '$', or else a pair of
// surrounding double quotes, is removed.
std::string CFG_ReadString(const CIniFile& ini, const char* section, const char* key,
                           const char* def);
// CFG_ReadString of the key CFG_IndexedKeyName(key, index), copied into buffer: at most
// size - 1 bytes, cut between characters, always terminated.
void CFG_ReadStringBuffer(const CIniFile& ini, const char* section, const char* key, int index,
                          char* buffer, int size, const char* def = "");
// The double the text spells ('.' as decimal separator whatever the locale, blanks around it
// allowed); def when the text is null, empty, not a number or out of range.
double CFG_StrToFloatDef(const char* text, double def);
// Reads a double key (text converted with CFG_StrToFloatDef); def when missing or no number.
double CFG_ReadDouble(const CIniFile& ini, const char* section, const char* key, double def);
// Writers: integers in decimal, doubles as "%.12lg" or (Precise) "%.16lg" in the C locale,
// strings unchanged.
void CFG_WriteInteger(CIniFile& ini, const char* section, const char* key, int32_t value);
void CFG_WriteDouble(CIniFile& ini, const char* section, const char* key, double value);
void CFG_WriteDoublePrecise(CIniFile& ini, const char* section, const char* key, double value);
void CFG_WriteString(CIniFile& ini, const char* section, const char* key, const char* text);
// The six keys Left, Top, Width, Height, Visible, FormStyle; read default -9999 each.
void CFG_ReadWindowPosition(const CIniFile& ini, const char* section, T_WindowPosition* pos);
void CFG_WriteWindowPosition(CIniFile& ini, const char* section, const T_WindowPosition* pos);
// Left, Top, Width, Height and FormStyle = -1; Visible unchanged.
void CFG_ResetWindowPosition(T_WindowPosition* pos);
std::string CFG_IndexedKeyName(const char* key, int index);   // index -999999 = bare key
std::string CFG_ChannelKeyName(const char* key, int channel); // "Key", "Key2", "Key3", ...

// Long float arrays as text: "e<exponent>," then the values as integers of that power of ten,
// a run of k equal integers written once with "*k" ("e-6,1500000*3,-250000").
// Values at or below CFG_FLOAT_ARRAY_FLOOR are written as CFG_FLOAT_ARRAY_FLOOR_MARK and read
// back as CFG_FLOAT_ARRAY_FLOOR_VALUE. Encoding stops before a group that would leave fewer
// than 10 bytes of room or would not fit; returns the number of values encoded.
constexpr float CFG_FLOAT_ARRAY_FLOOR = -1e20f;
constexpr float CFG_FLOAT_ARRAY_FLOOR_VALUE = -1e30f;
constexpr const char* CFG_FLOAT_ARRAY_FLOOR_MARK = "-9223372036854775808";
int CFG_EncodeFloatArray(const float* values, int count, int digits, char* text, int size);
// Fills values from the text, never more than maxCount; returns how many it filled. Entries
// behind them are left unchanged. An integer whose value times the scale is at or below
// CFG_FLOAT_ARRAY_FLOOR, or that is the floor mark, gives CFG_FLOAT_ARRAY_FLOOR_VALUE.
int CFG_DecodeFloatArray(const char* text, float* values, int maxCount);

// Room CFG_BitsToNumberList needs for all 32 numbers and the terminator.
constexpr int CFG_NUMBER_LIST_SIZE = 87;
void CFG_BitsToNumberList(uint32_t mask, char* text);  // room for 32 numbers ("1,...,32")
uint32_t CFG_NumberListToBits(const char* text);
void CFG_SetOrClearBits(bool condition, uint32_t* flags, uint32_t mask);
void CFG_LimitInt(int32_t* value, int32_t minimum, int32_t maximum);
