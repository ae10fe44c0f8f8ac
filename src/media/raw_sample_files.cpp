// Reader and writer of the headerless sample files of the external sample-file servers.
#include "media/raw_sample_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "util/memory.h"

namespace {

// Opens and locks the file; -1 when either fails (another program holding the lock counts
// as a failed open, as a sharing violation would).
int OpenLocked(const char* fileName, int flags) {
    if (fileName == nullptr) return -1;
    const int fd = open(fileName, flags | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until count bytes or the end of the file; -1 on an error.
int64_t ReadFully(int fd, uint8_t* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = read(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool WriteFully(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

uint64_t LoadLittleEndian(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void StoreLittleEndian(uint8_t* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

float ReadSample(const uint8_t* p, int32_t format) {
    switch (format) {
        case AUDIO_SAMPLE_FORMAT_U8:
            return static_cast<float>(p[0] * 2.0 / 255.0 - 1.0);
        case AUDIO_SAMPLE_FORMAT_S16:
            return static_cast<float>(static_cast<int16_t>(LoadLittleEndian(p, 2)) / 32767.0);
        case AUDIO_SAMPLE_FORMAT_F32:
            return std::bit_cast<float>(static_cast<uint32_t>(LoadLittleEndian(p, 4)));
        case AUDIO_SAMPLE_FORMAT_F64: {
            const double value = std::bit_cast<double>(LoadLittleEndian(p, 8));
            // Beyond the float range the conversion is undefined; such values are held at it.
            if (value > FLT_MAX) return FLT_MAX;
            if (value < -FLT_MAX) return -FLT_MAX;
            return static_cast<float>(value);
        }
        default:
            return 0.0f;
    }
}

// The stored integer whose reading is nearest to x, limited to lowest..highest; NaN gives
// the integer that reads as 0 (or nearest to it).
long RoundToStored(double x, double lowest, double highest) {
    if (!(x == x)) x = 0.0;
    return std::lround(x < lowest ? lowest : (x > highest ? highest : x));
}

void WriteSample(uint8_t* p, float value, int32_t format) {
    switch (format) {
        case AUDIO_SAMPLE_FORMAT_U8:
            p[0] = static_cast<uint8_t>(RoundToStored((value + 1.0) * 127.5, 0.0, 255.0));
            break;
        case AUDIO_SAMPLE_FORMAT_S16:
            StoreLittleEndian(
                p, static_cast<uint64_t>(RoundToStored(value * 32767.0, -32768.0, 32767.0)), 2);
            break;
        case AUDIO_SAMPLE_FORMAT_F32:
            StoreLittleEndian(p, std::bit_cast<uint32_t>(value), 4);
            break;
        case AUDIO_SAMPLE_FORMAT_F64:
            StoreLittleEndian(p, std::bit_cast<uint64_t>(static_cast<double>(value)), 8);
            break;
        default:
            break;
    }
}

const char* ReaderBufferName(int32_t format) {
    switch (format) {
        case AUDIO_SAMPLE_FORMAT_U8:
            return "AudioRd1";
        case AUDIO_SAMPLE_FORMAT_S16:
            return "AudioRd2";
        case AUDIO_SAMPLE_FORMAT_F32:
            return "AudioRd3";
        default:
            return "AudioRd6";
    }
}

const char* WriterBufferName(int32_t format) {
    switch (format) {
        case AUDIO_SAMPLE_FORMAT_U8:
            return "AudioWr1";
        case AUDIO_SAMPLE_FORMAT_S16:
            return "AudioWr2";
        case AUDIO_SAMPLE_FORMAT_F32:
            return "AudioWr5";
        default:
            return "AudioWr6";
    }
}

}  // namespace

int32_t AUDIO_SampleFormatSize(int32_t sampleFormat) {
    switch (sampleFormat) {
        case AUDIO_SAMPLE_FORMAT_U8:
            return 1;
        case AUDIO_SAMPLE_FORMAT_S16:
            return 2;
        case AUDIO_SAMPLE_FORMAT_F32:
            return 4;
        case AUDIO_SAMPLE_FORMAT_F64:
            return 8;
        default:
            return 0;
    }
}

// ------------------------------------------------------------------------------------------
// Reader

CAudioFileReader::~CAudioFileReader() {
    Close();
}

int CAudioFileReader::Open(const char* fileName, int32_t sampleFormat, int32_t /*reserved*/) {
    Close();
    m_sampleFormat = sampleFormat;
    m_bytes = 0;
    m_handle = OpenLocked(fileName, O_RDONLY);
    if (m_handle < 0) {
        if (m_errorCode == 0) m_errorCode = AUDIO_ERROR_FILE_NOT_FOUND;
        return 0;
    }
    return 1;
}

int CAudioFileReader::Read(float* destination, int32_t count) {
    const int32_t size = AUDIO_SampleFormatSize(m_sampleFormat);
    if (m_handle < 0 || destination == nullptr || count <= 0 || size == 0) return 0;
    if (count > INT32_MAX / size) count = INT32_MAX / size;
    auto* buffer =
        static_cast<uint8_t*>(UTL_NamedMalloc(ReaderBufferName(m_sampleFormat), count * size));
    if (buffer == nullptr) {
        m_errorCode = AUDIO_ERROR_MEMORY;
        return 0;
    }
    const int64_t got = ReadFully(m_handle, buffer, static_cast<size_t>(count) * size);
    int samples = 0;
    if (got > 0) {
        m_bytes += got;
        samples = static_cast<int>(got / size);
        for (int i = 0; i < samples; ++i)
            destination[i] = ReadSample(buffer + i * size, m_sampleFormat);
    }
    UTL_free(buffer);
    return samples;
}

int CAudioFileReader::Close() {
    if (m_handle < 0) return 0;
    close(m_handle);  // also releases the lock
    m_handle = -1;
    return 1;
}

// ------------------------------------------------------------------------------------------
// Writer

CAudioFileWriter::~CAudioFileWriter() {
    Close();
}

int CAudioFileWriter::Open(const char* fileName, int32_t sampleFormat, int32_t /*reserved*/) {
    Close();
    m_sampleFormat = sampleFormat;
    m_bytes = 0;
    // Truncated only once the lock is held, so a file another program still reads stays whole.
    m_handle = OpenLocked(fileName, O_WRONLY | O_CREAT);
    if (m_handle >= 0 && ftruncate(m_handle, 0) != 0) Close();
    if (m_handle < 0) {
        if (m_errorCode == 0) m_errorCode = AUDIO_ERROR_CREATE_FAILED;
        return 0;
    }
    return 1;
}

int CAudioFileWriter::Write(const float* source, int32_t count) {
    const int32_t size = AUDIO_SampleFormatSize(m_sampleFormat);
    if (m_handle < 0 || source == nullptr || count <= 0 || size == 0) return 0;
    if (count > INT32_MAX / size) return 0;
    const size_t bytes = static_cast<size_t>(count) * size;
    bool ok;
    if (m_sampleFormat == AUDIO_SAMPLE_FORMAT_F32 && std::endian::native == std::endian::little) {
        // The caller's array is already the file's format.
        ok = WriteFully(m_handle, reinterpret_cast<const uint8_t*>(source), bytes);
    } else {
        auto* buffer =
            static_cast<uint8_t*>(UTL_NamedMalloc(WriterBufferName(m_sampleFormat), count * size));
        if (buffer == nullptr) {
            m_errorCode = AUDIO_ERROR_MEMORY;
            return 0;
        }
        for (int32_t i = 0; i < count; ++i)
            WriteSample(buffer + i * size, source[i], m_sampleFormat);
        ok = WriteFully(m_handle, buffer, bytes);
        UTL_free(buffer);
    }
    if (ok) m_bytes += static_cast<int64_t>(bytes);
    return ok ? 1 : 0;
}

int CAudioFileWriter::Close() {
    if (m_handle < 0) return 0;
    close(m_handle);
    m_handle = -1;
    return 1;
}
