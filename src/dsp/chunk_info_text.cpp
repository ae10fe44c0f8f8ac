// The one-line text form of a chunk info ("sr=48000 rf=... ut=... glat=... glon=... masl=...
// kmh=..."), as stored in wave files, auxiliary headers and stream headers. Numbers are
// always written and read with '.' as decimal separator, whatever the locale.
#include <locale.h>

#include <cstdio>
#include <cstring>

#include "dsp/chunk_info.h"
#include "util/qfile.h"

namespace {

// Puts the calling thread into the "C" locale while formatting, so that the text is the
// same on a German desktop; other threads are not affected.
class ScopedCNumericLocale {
public:
    ScopedCNumericLocale()
    {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (cLocale != static_cast<locale_t>(0)) previous_ = uselocale(cLocale);
    }
    ~ScopedCNumericLocale()
    {
        if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
    }
    ScopedCNumericLocale(const ScopedCNumericLocale&) = delete;
    ScopedCNumericLocale& operator=(const ScopedCNumericLocale&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

// Appends formatted text behind what the buffer already holds, never past its size.
template <typename... Args>
void Append(char* buffer, int bufferSize, const char* format, Args... args)
{
    const size_t used = strnlen(buffer, static_cast<size_t>(bufferSize));
    if (used + 1 >= static_cast<size_t>(bufferSize)) return;
    std::snprintf(buffer + used, static_cast<size_t>(bufferSize) - used, format, args...);
}

enum InfoTextKey { kSampleRate, kRadioFrequency, kUnixTime, kLatitude, kLongitude, kHeight, kSpeed };

// Keywords for QFILE_FindKeyword: separated by NUL, ended by an empty keyword.
constexpr char kInfoTextKeys[] = "sr=\0rf=\0ut=\0glat=\0glon=\0masl=\0kmh=\0";

bool IsLowercaseLetter(char c)
{
    return c >= 'a' && c <= 'z';
}

}  // namespace

int ChunkInfo_WriteInfoText(char* buffer, int bufferSize, const T_ChunkInfo* chunkInfo)
{
    if (buffer == nullptr || bufferSize <= 80 || chunkInfo == nullptr) return 0;
    std::memset(buffer, 0, static_cast<size_t>(bufferSize));
    ScopedCNumericLocale cLocale;
    Append(buffer, bufferSize, "sr=%.12lg", chunkInfo->PrecSamplingRate);
    if (chunkInfo->RadioFrequency != 0.0) {
        Append(buffer, bufferSize, " rf=%.9lf", chunkInfo->RadioFrequency);
    }
    const long double unixTime = chunkInfo->UnixTime;
    if (unixTime > 0.0L) Append(buffer, bufferSize, " ut=%020.9Lf", unixTime);
    if (chunkInfo->GpsLatitude > CHUNK_INFO_NO_LATITUDE) {
        Append(buffer, bufferSize, " glat=%.5lf glon=%.5lf masl=%.1lf kmh=%.1lf",
               chunkInfo->GpsLatitude, chunkInfo->GpsLongitude, chunkInfo->GpsHeightASL,
               chunkInfo->GpsSpeedKmh);
    }
    return 1;
}

int ChunkInfo_ParseInfoText(const char** cursor, T_ChunkInfo* chunkInfo)
{
    if (cursor == nullptr || *cursor == nullptr || chunkInfo == nullptr) return 0;
    const char* p = *cursor;
    for (;;) {
        const int key = QFILE_FindKeyword(&p, kInfoTextKeys);
        if (key < 0) {
            // An unknown word of lowercase letters right here, followed by "=" and a number,
            // is passed over; anything else ends the text.
            if (!IsLowercaseLetter(*p)) break;
            while (IsLowercaseLetter(*p)) ++p;
            if (*p != '=') break;
            ++p;
            (void)QFILE_ParseDouble(&p, 0.0);
            continue;
        }
        switch (key) {
        case kSampleRate:
            chunkInfo->PrecSamplingRate = QFILE_ParseDouble(&p, chunkInfo->PrecSamplingRate);
            if (chunkInfo->PrecSamplingRate > 0.0) {
                chunkInfo->ValidityFlags |= CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_SAMPLE_RATE_OK;
            }
            break;
        case kRadioFrequency:
            chunkInfo->RadioFrequency = QFILE_ParseDouble(&p, chunkInfo->RadioFrequency);
            break;
        case kUnixTime:
            chunkInfo->UnixTime = QFILE_ParseLongDouble(&p, chunkInfo->UnixTime);
            if (chunkInfo->UnixTime > 0.0L) {
                chunkInfo->ValidityFlags |= CHUNK_INFO_VALID_DATE | CHUNK_INFO_TIME_OK;
            }
            break;
        case kLatitude:
            chunkInfo->GpsLatitude = QFILE_ParseDouble(&p, chunkInfo->GpsLatitude);
            break;
        case kLongitude:
            chunkInfo->GpsLongitude = QFILE_ParseDouble(&p, chunkInfo->GpsLongitude);
            break;
        case kHeight:
            chunkInfo->GpsHeightASL = QFILE_ParseDouble(&p, chunkInfo->GpsHeightASL);
            break;
        case kSpeed:
            chunkInfo->GpsSpeedKmh = QFILE_ParseDouble(&p, chunkInfo->GpsSpeedKmh);
            break;
        default:
            break;
        }
    }
    *cursor = p;
    return 1;
}
