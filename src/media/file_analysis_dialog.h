// The "Audio file analysis" dialog's entry and rules: the list of sample types with their bytes
// and flags, the recount of samples from the file size, and the hook through which the window
// layer shows the dialog. Without an installed dialog the record's values stand.
#pragma once

#include <cstdint>

#include "media/analysis_input_record.h"

// Items of the data-type list: "unknown", "8 bit signed", "8 bit unsigned", "16 bit signed",
// "16 bit unsigned", "24 bit signed", "24 bit unsigned", "float32", "float64".
constexpr int AFILEPROP_NUM_DATA_TYPES = 9;
struct T_AudioDataType {
    int32_t BytesPerSample;
    int32_t Flags;  // AUDIO_DATA_UNSIGNED, AUDIO_DATA_FLOAT
};
extern const T_AudioDataType AFILEPROP_DataTypes[AFILEPROP_NUM_DATA_TYPES];

// The list item of bytes and flags (1..3 bytes: the unsigned flag picks the unsigned item; 4
// float32; 8 float64; 0 unknown); -1 for anything else.
int AFILEPROP_DataTypeIndex(int32_t bytesPerSample, int32_t flags);
// Stores the item's bytes and flags, keeping the byte-order flag as bigEndian says; an index
// outside the list leaves both as they are.
void AFILEPROP_SetDataType(int index, bool bigEndian, int32_t* bytesPerSample, int32_t* flags);
// The samples per channel in a file of fileBytes: fileBytes / (channels x bytes), or -1 when
// any of them is not above 0.
int64_t AFILEPROP_RecountSamples(int64_t fileBytes, int32_t channels, int32_t bytesPerSample);

// Shows the dialog modally with the caption; 1 on OK with the edited record, other values
// leave the record alone.
using T_FileAnalysisDialog = int (*)(const char* caption, T_AudioFileParams* record);
void AFILEPROP_SetDialog(T_FileAnalysisDialog dialog);
int AFILEPROP_RunDialog(const char* caption, T_AudioFileParams* record);
