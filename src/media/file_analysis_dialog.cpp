// The "Audio file analysis" dialog's rules and entry.
#include "media/file_analysis_dialog.h"

#include "media/audio_file_types.h"

// The row order is the item order of the list, and AFILEPROP_DataTypeIndex computes these row
// numbers without searching, so a row moved or inserted here must be matched there.
const T_AudioDataType AFILEPROP_DataTypes[AFILEPROP_NUM_DATA_TYPES] = {
    {0, 0}, {1, 0}, {1, AUDIO_DATA_UNSIGNED}, {2, 0}, {2, AUDIO_DATA_UNSIGNED},
    {3, 0}, {3, AUDIO_DATA_UNSIGNED},         {4, AUDIO_DATA_FLOAT}, {8, AUDIO_DATA_FLOAT}};

namespace {
T_FileAnalysisDialog g_dialog = nullptr;
}

int AFILEPROP_DataTypeIndex(int32_t bytesPerSample, int32_t flags)
{
    const bool isUnsigned = (flags & AUDIO_DATA_UNSIGNED) != 0;
    switch (bytesPerSample) {
    case 0:
        return 0;
    case 1:
    case 2:
    case 3:
        // Each width takes two neighbouring rows, signed first: 2 bytes unsigned gives 2 * 2 - 1 +
        // 1 = 4.
        return bytesPerSample * 2 - 1 + (isUnsigned ? 1 : 0);
    case 4:
        return 7;
    case 8:
        return 8;
    default:
        return -1;
    }
}

void AFILEPROP_SetDataType(int index, bool bigEndian, int32_t* bytesPerSample, int32_t* flags)
{
    // No item chosen: the type stays as it was rather than taking a row outside the table.
    if (index < 0 || index >= AFILEPROP_NUM_DATA_TYPES) return;
    *bytesPerSample = AFILEPROP_DataTypes[index].BytesPerSample;
    // The three type bits are cleared first, so a change from float32 to 16 bit leaves no float
    // flag behind; other flags survive.
    int32_t f = *flags & ~(AUDIO_DATA_UNSIGNED | AUDIO_DATA_FLOAT | AUDIO_DATA_BIG_ENDIAN);
    f |= AFILEPROP_DataTypes[index].Flags;
    if (bigEndian) f |= AUDIO_DATA_BIG_ENDIAN;
    *flags = f;
}

int64_t AFILEPROP_RecountSamples(int64_t fileBytes, int32_t channels, int32_t bytesPerSample)
{
    if (fileBytes <= 0 || channels <= 0 || bytesPerSample <= 0) return -1;
    // The product is formed in 64 bits, and an incomplete last sample is dropped: 1003 bytes, 2
    // channels, 2 bytes give 250.
    return fileBytes / (static_cast<int64_t>(channels) * bytesPerSample);
}

void AFILEPROP_SetDialog(T_FileAnalysisDialog dialog) { g_dialog = dialog; }

int AFILEPROP_RunDialog(const char* caption, T_AudioFileParams* record)
{
    if (g_dialog == nullptr) return 1;
    return g_dialog(caption, record);
}
