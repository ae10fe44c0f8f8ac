// The ".aux" file: its row format (numbers always with '.' as decimal separator, whatever the
// locale), and the front end's operations that create, write and read it.
#include "media/aux_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "media/audio_file_io.h"
#include "util/qfile.h"

namespace {

constexpr size_t kRowRoomForText = 200;  // the free text is only added to shorter rows
constexpr size_t kMaxRowLength = 250;
constexpr size_t kMaxRowText = 254;  // free text kept by the reader
constexpr int32_t kLineSize = 256;   // lines of at most 255 characters

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == ';';
}

// printf's "%0<width>.<precision>f", with "+" for positive values when plusSign is set.
std::string FormatFixed(double value, int precision, size_t width, bool plusSign) {
    char digits[400];  // the largest double has 309 digits before the point
    const auto result = std::to_chars(digits, digits + sizeof digits, std::fabs(value),
                                      std::chars_format::fixed, precision);
    std::string body = result.ec == std::errc() ? std::string(digits, result.ptr) : "0";
    const std::string sign = std::signbit(value) ? "-" : (plusSign ? "+" : "");
    if (std::isfinite(value) && sign.size() + body.size() < width) {
        body.insert(0, width - sign.size() - body.size(), '0');
    }
    return sign + body;
}

// printf's "%.<precision>g".
std::string FormatGeneral(double value, int precision) {
    char digits[64];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, precision);
    return result.ec == std::errc() ? std::string(digits, result.ptr) : "0";
}

// printf's "%010lu".
std::string FormatSampleNumber(uint64_t n) {
    std::string text = std::to_string(n);
    if (text.size() < 10) text.insert(0, 10 - text.size(), '0');
    return text;
}

// Cuts text to at most n bytes, never inside a UTF-8 character.
std::string CutText(const char* text, size_t n) {
    size_t length = strnlen(text, n + 1);
    if (length > n) {
        length = n;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    return std::string(text, length);
}

// One of the five fields after the sample number: a separator, then the number (the default
// when there is none). False when the separator is missing.
bool ParseField(const char** cursor, double defaultValue, double* value) {
    if (!AUX_SkipSeparator(cursor)) return false;
    *value = QFILE_ParseDouble(cursor, defaultValue);
    return true;
}

}  // namespace

int AUX_SkipSeparator(const char** cursor) {
    if (cursor == nullptr || *cursor == nullptr || !IsSeparator(**cursor)) return 0;
    ++*cursor;
    return 1;
}

void AUX_ReplaceCommas(std::string& text, char character) {
    std::replace(text.begin(), text.end(), ',', character);
}

std::string AUX_MakeHeader(const char* recordingName, char separator,
                           const std::string& extraTitles) {
    std::string header = "; Telvoro auxiliary data file for \"";
    header += QFILE_GetFileNameWithoutPath(recordingName != nullptr ? recordingName : "");
    header += "\"\r\n";
    std::string columns = ";sample_nr,unix_date_sec,latitude_d,longitude_d,h_m_asl,sp_kmh";
    AUX_ReplaceCommas(columns, separator);
    return header + columns + extraTitles + "\r\n";
}

std::string AUX_MakeRow(uint64_t sampleNr, const T_ChunkInfo& ci, double fileSampleRate,
                        const char* text, char separator) {
    std::string row = FormatSampleNumber(sampleNr);
    row += ',' + FormatFixed(ci.GpsTime, 2, 13, false);
    row += ',' + FormatFixed(ci.GpsLatitude, 6, 10, true);
    row += ',' + FormatFixed(ci.GpsLongitude, 6, 11, true);
    row += ',' + FormatFixed(ci.GpsHeightASL, 1, 7, true);
    row += ',' + FormatFixed(ci.GpsSpeedKmh, 1, 6, true);
    if (ci.PrecSamplingRate > 0.0 && ci.PrecSamplingRate != fileSampleRate) {
        row += ",sr=" + FormatGeneral(ci.PrecSamplingRate, 12);
    }
    if (ci.RadioFrequency != 0.0) row += ",rf=" + FormatFixed(ci.RadioFrequency, 12, 0, false);
    if (text != nullptr && text[0] != '\0' && row.size() < kRowRoomForText) {
        row += ',';
        row += CutText(text, kMaxRowLength - row.size());
    }
    AUX_ReplaceCommas(row, separator);
    return row + "\r\n";
}

bool AUX_ParseRow(const char* line, int32_t updateCounter, double fileSampleRate,
                  T_AuxDataRow* row) {
    if (line == nullptr || row == nullptr || !IsDigit(line[0])) return false;
    const char* p = line;
    uint64_t sampleNr = 0;
    for (int digits = 0; digits < 11 && IsDigit(*p); ++digits, ++p)
        sampleNr = sampleNr * 10 + (*p - '0');
    double time = 0.0;
    double latitude = 0.0;
    double longitude = 0.0;
    double height = 0.0;
    double speed = 0.0;
    if (!ParseField(&p, 0.0, &time) || !ParseField(&p, CHUNK_INFO_NO_LATITUDE, &latitude) ||
        !ParseField(&p, CHUNK_INFO_NO_LONGITUDE, &longitude) || !ParseField(&p, 0.0, &height) ||
        !ParseField(&p, 0.0, &speed)) {
        return false;
    }
    T_ChunkInfo& ci = row->ChunkInfo;
    row->SampleNr = sampleNr;
    ci.TotalSampleCounter = static_cast<int64_t>(sampleNr);
    ci.GpsTime = time;
    ci.GpsLatitude = latitude;
    ci.GpsLongitude = longitude;
    ci.GpsHeightASL = height;
    ci.GpsSpeedKmh = speed;
    ci.GpsSequence = updateCounter;
    ci.PrecSamplingRate = fileSampleRate;
    ci.RadioFrequency = 0.0;
    row->Text.clear();
    row->Valid = true;
    while (AUX_SkipSeparator(&p)) {
        if (std::strncmp(p, "sr=", 3) == 0) {
            p += 3;
            ci.PrecSamplingRate = QFILE_ParseDouble(&p, ci.PrecSamplingRate);
        } else if (std::strncmp(p, "rf=", 3) == 0) {
            p += 3;
            ci.RadioFrequency = QFILE_ParseDouble(&p, ci.RadioFrequency);
        } else {
            if (*p != '\0') row->Text = CutText(p, kMaxRowText);
            break;  // the free text ends the row
        }
    }
    return true;
}

// ------------------------------------------------------------------------------------------
// The front end's side

void C_AnyAudioFileIO::SetAuxDataHeader(const char* text) {
    m_auxColumnTitles = text != nullptr ? CutText(text, 80) : "";
}

// Opens the ".aux" file of the recording being written, with its two header lines. When a
// recording is appended to, rows are added to its existing file.
bool C_AnyAudioFileIO::CreateAuxFile() {
    const std::string name = AudioFileAuxName(m_openName.c_str());
    if (m_appending && QFILE_Open(&m_auxFile, name.c_str(), QFILE_O_RDWR) &&
        QFILE_Seek(&m_auxFile, 0, 2) >= 0) {
        return true;
    }
    QFILE_Close(&m_auxFile);
    if (!QFILE_Create(&m_auxFile, name.c_str(), 0)) return false;
    const std::string header =
        AUX_MakeHeader(m_openName.c_str(), m_auxSeparator, m_auxColumnTitles);
    return QFILE_WriteString(&m_auxFile, header.c_str()) != 0;
}

int C_AnyAudioFileIO::WriteAuxDataLine(uint64_t sampleNr, const T_ChunkInfo* chunkInfo,
                                       const char* text) {
    if (!QFILE_IsOpen(&m_auxFile) || chunkInfo == nullptr) return 0;
    const std::string row = AUX_MakeRow(sampleNr, *chunkInfo, m_sampleRate, text, m_auxSeparator);
    return QFILE_WriteString(&m_auxFile, row.c_str());
}

// Reads lines into the row ahead until one holds data. False at the end of the file.
bool C_AnyAudioFileIO::ReadNextAuxRow() {
    char line[kLineSize];
    while (QFILE_ReadLine(&m_auxFile, line, sizeof line) >= 0) {
        if (AUX_ParseRow(line, m_auxRowsRead + 1, m_sampleRate, &m_auxRowAhead)) {
            ++m_auxRowsRead;
            return true;
        }
    }
    return false;
}

int C_AnyAudioFileIO::ReadAuxDataLine(uint64_t sampleIndex) {
    if (!QFILE_IsOpen(&m_auxFile)) return 0;
    if (m_auxRow.Valid && m_auxRowAhead.Valid && m_auxRow.SampleNr <= sampleIndex &&
        m_auxRowAhead.SampleNr > sampleIndex) {
        return 1;
    }
    for (;;) {
        // The row ahead becomes the current one; the next row is read into the record ahead.
        m_auxRow = m_auxRowAhead;
        m_auxRowAhead.Valid = false;
        if (!ReadNextAuxRow()) return 0;
        if (m_auxRow.Valid &&
            (sampleIndex < m_auxRow.SampleNr || sampleIndex < m_auxRowAhead.SampleNr)) {
            return 1;
        }
    }
}

void C_AnyAudioFileIO::RestartAuxRows() {
    if (QFILE_Seek(&m_auxFile, 0, 0) != 0) {
        // Where the rows are cannot be found again: the blocks get the file's own record.
        QFILE_Close(&m_auxFile);
        m_auxActive = false;
    }
    m_auxRow.ChunkInfo = m_storedAtOpen;
    m_auxRow.Text.clear();
    m_auxRow.SampleNr = 0;
    m_auxRow.Valid = false;
    m_auxRowAhead = m_auxRow;
    m_auxRowsRead = 0;
}

// The current row's position, rate and radio frequency go into a block read from the file,
// over what the file's own header says.
void C_AnyAudioFileIO::ApplyAuxRow(T_ChunkInfo* chunkInfo) const {
    const T_ChunkInfo& row = m_auxRow.ChunkInfo;
    chunkInfo->PrecSamplingRate = row.PrecSamplingRate;
    chunkInfo->RadioFrequency = row.RadioFrequency;
    constexpr size_t kPositionBlock = offsetof(T_ChunkInfo, GpsSequence);
    std::memcpy(reinterpret_cast<uint8_t*>(chunkInfo) + kPositionBlock,
                reinterpret_cast<const uint8_t*>(&row) + kPositionBlock,
                sizeof(T_ChunkInfo) - kPositionBlock);
}
