// The rules of the configuration dialog's audio, memory, file-name and system pages that need no
// widgets: the limits a typed number is held to, the spectrum buffer's line counts, the
// relative form of a file name, the audio-server name check, the calibration table's store rule
// and the slot a typed sample rate takes.
#pragma once

#include <cstdint>
#include <string>

#include "config/settings_rows.h"

// The limits that loading a settings file applies to the field (found by its address among the
// rows of both files); false when no row of the field has limits.
bool CFG_FieldRange(const void* field, T_CFG_Range* range);
// The value held to the field's limits; *clamped tells whether it was changed.
int32_t CFG_ClampToFieldRange(const void* field, int32_t value, bool* clamped);

// "-> resulting size": the lines of the RAM buffer, with one spectrum record of blockBytes
// bytes taking K kByte (rounded up, at least 1).
int64_t CFG_SpectrumBufferLines(int32_t ramMByte, int64_t blockBytes, int64_t* kByte);
// The spectra that a buffer file of fileMByte holds below its 1696-byte header with fftBins
// bins each (168 bytes of header per spectrum); 0 when the file is not larger than the header.
int64_t CFG_SpectraInBufferFile(int64_t fileMByte, int64_t fftBins);
// The largest file size in MByte that the spectrum buffer's 32-bit byte count takes.
constexpr int32_t CFG_MAX_SPECTRUM_FILE_MBYTE = 4095;

// The name relative to the base folder: "../" per base folder below the common ones, then the
// name's own folders and file; a name that is already relative stays as it is. Both are read
// with '\' as '/'; the result is written with '/'.
std::string CFG_RelativeFileName(const std::string& name, const std::string& baseFolder);
// The full form of a name against the base folder ("." and ".." steps resolved).
std::string CFG_FullFileName(const std::string& name, const std::string& baseFolder);

// The audio-server names: the colours the check gives each edit and the device boxes.
enum class T_ServerMark { White, Grey, LightRed };
struct T_ServerCheck {
    bool Valid = true;
    T_ServerMark AdcFile = T_ServerMark::Grey, AdcCommands = T_ServerMark::Grey;
    T_ServerMark DacFile = T_ServerMark::Grey, DacCommands = T_ServerMark::Grey;
    bool InputReplaced = false;     // the input device box turns grey
    const char* InputLabel = "";    // the link text beside it
    bool OutputReplaced = false;
    const char* OutputLabel = "";
};
T_ServerCheck CFG_CheckAudioServerNames(bool consumeAdc, const std::string& adcFile, bool produceDac,
                                        const std::string& dacFile, bool receiveMessages, bool sendMessages);

// One calibrated rate of the table for the nominal rate p: 0 or less gives p; within p/5 of p
// (integer division) it is kept; further off it becomes p and *bad is set.
double CFG_CheckCalibratedRate(double value, int32_t p, bool* bad);

// The user slot (12..14) that a typed nominal rate takes: the one already holding it, else the
// first empty one, else 14.
int32_t CFG_UserSlotForRate(int32_t rate);
