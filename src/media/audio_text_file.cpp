// Audio samples as text: the header scan, the sample-line reader and the writer.
#include "media/audio_text_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "media/audio_file_open.h"
#include "media/audio_file_types.h"

namespace {

constexpr int32_t kLineSize = 1024;  // lines of at most 1023 characters

// The writer keeps values within eight digits, the most the reader takes per value.
constexpr double kLargestValue = 99999999.0;

// Keywords of the header lines, for QFILE_FindKeyword.
constexpr char kHeaderKeys[] = "SAMPLES:\0BITSPERSAMPLE:\0CHANNELS:\0SAMPLERATE:\0";
enum HeaderKey { kSamples, kBitsPerSample, kChannels, kSampleRate };

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

double FileModificationTime(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0.0;
    return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9;
}

void AppendInt(std::string& line, long long value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    line.append(digits, result.ptr);
}

// value x 32767 truncated toward zero, held within what the reader takes; NaN gives 0.
long long ScaledValue(float value) {
    const double v = static_cast<double>(value) * 32767.0;
    if (!(v == v)) return 0;
    return static_cast<long long>(std::clamp(v, -kLargestValue, kLargestValue));
}

}  // namespace

C_AudioTextIO::C_AudioTextIO() = default;

C_AudioTextIO::~C_AudioTextIO() {
    CloseFile();
}

int C_AudioTextIO::InOpen(const char* fileName) {
    CloseFile();
    m_errorText.clear();
    m_sampleIndex = 0;
    m_totalSamples = -1;
    m_bytePosition = 0;
    if (!AUDIO_OpenRegularFile(&m_file, fileName, QFILE_O_RDONLY, &m_errorText)) return 0;
    m_startTime = FileModificationTime(m_file.iHandle);
    if (!ScanHeader()) {
        if (m_errorText.empty()) m_errorText = "other 'open' error";
        QFILE_Close(&m_file);
        return 0;
    }
    m_inputOpen = true;
    return 1;
}

// Reads header lines up to the first sample line and leaves the file at its start.
bool C_AudioTextIO::ScanHeader() {
    char line[kLineSize];
    int64_t lineStart = 0;
    for (;;) {
        lineStart = QFILE_Seek(&m_file, 0, 1);
        if (QFILE_ReadLine(&m_file, line, sizeof line) < 0) break;
        const char* p = line;
        QFILE_SkipSpaces(&p);
        if (IsDigit(*p) || *p == '+' || *p == '-') break;
        switch (QFILE_FindKeyword(&p, kHeaderKeys)) {
            case kSamples:
                m_totalSamples = QFILE_ParseInt(&p, 8, 10, static_cast<int32_t>(m_totalSamples));
                break;
            case kBitsPerSample:
                m_bitsPerSample = QFILE_ParseInt(&p, 8, 10, m_bitsPerSample);
                break;
            case kChannels:
                m_channels = QFILE_ParseInt(&p, 8, 10, m_channels);
                break;
            case kSampleRate:
                m_sampleRate = QFILE_ParseInt(&p, 8, 10, static_cast<int32_t>(m_sampleRate));
                break;
            default:
                break;  // "NORMALIZED:" and anything unknown
        }
    }
    if (lineStart < 0 || QFILE_Seek(&m_file, lineStart, 0) != lineStart) {
        m_errorText = "QFile_Seek failed";
        return false;
    }
    m_firstSampleOffset = lineStart;
    return true;
}

// The value that stands for full scale: the largest positive sample of the file's bits per
// sample (32767 for the 16 bits this class writes).
float C_AudioTextIO::FullScale() const {
    if (m_bitsPerSample < 2 || m_bitsPerSample > 32) return 32767.0f;
    return static_cast<float>((1LL << (m_bitsPerSample - 1)) - 1);
}

int C_AudioTextIO::ReadSamples(int /*options*/, int maxCount, float* first, float* second) {
    if (!m_inputOpen || !QFILE_IsOpen(&m_file) || maxCount <= 0) return -1;
    const float scale = 1.0f / FullScale();
    char line[kLineSize];
    int delivered = 0;
    while (delivered < maxCount && QFILE_ReadLine(&m_file, line, sizeof line) >= 0) {
        if (!IsDigit(line[0]) && line[0] != '-') continue;
        const char* p = line;
        const int32_t a = QFILE_ParseInt(&p, 8, 10, 0);
        const int32_t b = QFILE_ParseInt(&p, 8, 10, 0);
        if (first != nullptr) first[delivered] = static_cast<float>(a) * scale;
        if (second != nullptr) second[delivered] = static_cast<float>(b) * scale;
        ++delivered;
    }
    m_sampleIndex += delivered;
    m_bytePosition = std::max(m_bytePosition, QFILE_Seek(&m_file, 0, 1));
    return delivered;
}

int C_AudioTextIO::OutOpen(const char* fileName, int headerFlag, int bitsPerSample, int channels,
                           double sampleRate) {
    CloseFile();
    m_errorText.clear();
    m_sampleRate = sampleRate;
    m_channels = channels;
    if (bitsPerSample < 8 || bitsPerSample > 64 || channels < 1 || channels > 2 ||
        !(sampleRate >= 0.001 && sampleRate <= 1000000.0)) {
        return 0;
    }
    m_sampleIndex = 0;
    m_totalSamples = -1;
    m_bytePosition = 0;
    m_separator = ' ';
    m_headerFlag = headerFlag;
    if (fileName == nullptr || !QFILE_Create(&m_file, fileName, 0)) {
        m_errorText = "_open failed";
        return 0;
    }
    if (headerFlag == 1) {
        std::string header = "BITSPERSAMPLE:\t16\r\nCHANNELS:\t";
        AppendInt(header, channels);
        header += "\r\nSAMPLERATE:\t";
        AppendInt(header, static_cast<long long>(sampleRate + 0.5));
        header += "\r\nNORMALIZED:\tFALSE\r\n";
        if (!QFILE_WriteString(&m_file, header.c_str())) {
            m_errorText = "write failed";
            QFILE_Close(&m_file);
            return 0;
        }
        m_bytePosition = static_cast<int64_t>(header.size());
        m_separator = '\t';
    }
    m_outputOpen = true;
    return 1;
}

int C_AudioTextIO::WriteSamples(const float* data, const T_ChunkInfo* chunkInfo) {
    if (chunkInfo == nullptr || data == nullptr || !m_outputOpen || !QFILE_IsOpen(&m_file))
        return -1;
    const int n = chunkInfo->NrOfSamplePoints;
    const int c = chunkInfo->ChannelsPerSample;
    if (n <= 0 || c <= 0) return -1;
    const int used = std::min(c, m_channels);
    std::string lines;
    for (int i = 0; i < n; ++i) {
        const float* frame = data + static_cast<size_t>(i) * c;
        for (int k = 0; k < m_channels; ++k) {
            if (k > 0) lines += m_separator;
            AppendInt(lines, k < used ? ScaledValue(frame[k]) : 0);
        }
        lines += "\r\n";
    }
    if (!QFILE_Write(&m_file, lines.data(), static_cast<int32_t>(lines.size()))) {
        m_errorText = "write failed";
        CloseFile();
        return -1;
    }
    m_bytePosition += static_cast<int64_t>(lines.size());
    m_sampleIndex += n;
    return n;
}

int C_AudioTextIO::CloseFile() {
    const bool wasOpen = QFILE_IsOpen(&m_file) != 0;
    if (wasOpen && !QFILE_Close(&m_file) && m_outputOpen) m_errorText = "write failed";
    m_inputOpen = false;
    m_outputOpen = false;
    return wasOpen ? 1 : 0;
}

int64_t C_AudioTextIO::GetParameterByID(int id) const {
    switch (id) {
        case AUDIO_PARAM_FILE_TYPE:
            return m_headerFlag;
        case AUDIO_PARAM_KILOBYTES:
            return m_bytePosition / 1024;
        case AUDIO_PARAM_CHANNELS:
            return m_channels;
        case AUDIO_PARAM_CURRENT_INDEX:
            return m_sampleIndex;
        case AUDIO_PARAM_TOTAL_SAMPLES:
            return m_totalSamples;
        case AUDIO_PARAM_BYTES_PER_FRAME:
            return static_cast<int64_t>(m_channels) * m_bitsPerSample / 8;
        case AUDIO_PARAM_CONNECTION_LOST:
        case AUDIO_PARAM_TIME_STAMPS:
        case AUDIO_PARAM_TIME_STAMP_TYPE:
            return 0;
        default:
            return -1;
    }
}

double C_AudioTextIO::GetParameterDouble(int /*id*/) const {
    return AUDIO_PARAM_NOT_AVAILABLE;
}

double C_AudioTextIO::GetCurrentPositionInSeconds() const {
    const double index = static_cast<double>(m_sampleIndex);
    return m_sampleRate > 0.0 ? index / m_sampleRate : index;
}

void C_AudioTextIO::GetFileName(char* buffer, int size) const {
    if (buffer == nullptr || size <= 0) return;
    const char* name = m_file.szFileName;
    const size_t n =
        std::min(strnlen(name, sizeof m_file.szFileName), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name, n);
    buffer[n] = '\0';
}
