// The wave-file back end: parsing RIFF headers (chunks of any size, odd ones with their pad
// byte), reading frames into float arrays with channel selection and I/Q pairs, writing the
// header with its optional "fact" and "inf1" chunks, writing samples, and completing the
// sizes in the header when the file is closed.
#include "media/wave_file.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "dsp/standard_sample_rates.h"
#include "media/audio_file_open.h"
#include "media/audio_file_types.h"
#include "media/inf1_chunk.h"
#include "media/sample_conversion.h"

// Both arrays hold the sub-format as the 16 bytes that stand in the file, so CheckFormat can
// compare them with memcmp and BuildOutputFormat can copy them into the format block without any
// byte swapping.
const uint8_t KSDATAFORMAT_SUBTYPE_PCM[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
const uint8_t KSDATAFORMAT_SUBTYPE_IEEE_FLOAT[16] = {
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

namespace {

// Bytes converted per step: the conversion buffer stays small whatever the caller asks.
constexpr int32_t kBytesPerStep = 256 * 1024;

// Gives the number of frames handled in one pass. With 4-byte frames the limit is 262144 / 4 =
// 65536 frames. The inner maximum keeps the step at one frame or more for a very wide frame, so
// the loops advance, while a request for 0 frames still gives 0.
int FramesPerStep(int frames, int blockAlign) {
    return std::min(frames, std::max(1, kBytesPerStep / blockAlign));
}

// Rate of the headerless 8-bit I/Q files (".dat" of the SETI recordings).
constexpr double kIq8SampleRate = 8738133.0;

// The bytes are put together by shifting, low byte first, so the result depends neither on the
// machine's byte order nor on the alignment of the pointer. The caller must have two readable
// bytes there.
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before its shift, because a byte of 0x80 or more moved up by 24
// bits would not fit a signed int. The bytes 44 AC 00 00 (hex) give 0xAC44 = 44100.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Appends the low 16 bits of the value, low byte first, and drops the rest. Put32 relies on this
// order when it sends the low half before the high half.
void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The block is copied into a zeroed buffer of full size first, so a short 16-byte block reads as
// having an extension size, valid bits, channel mask and sub-format of zero. An extensible tag in
// such a short block is therefore refused later by CheckFormat, which wants an extension size of
// 22.
T_WaveFormatBlock ParseFormatBlock(const uint8_t* p, uint32_t size) {
    uint8_t bytes[WAVE_FORMAT_BLOCK_SIZE] = {};
    std::memcpy(bytes, p, std::min(size, WAVE_FORMAT_BLOCK_SIZE));
    T_WaveFormatBlock f{};
    f.FormatTag = Get16(bytes);
    f.Channels = Get16(bytes + 2);
    f.SamplesPerSecond = Get32(bytes + 4);
    f.BytesPerSecond = Get32(bytes + 8);
    f.BlockAlign = Get16(bytes + 12);
    f.BitsPerSample = Get16(bytes + 14);
    f.ExtensionSize = Get16(bytes + 16);
    f.ValidBitsPerSample = Get16(bytes + 18);
    f.ChannelMask = Get32(bytes + 20);
    std::memcpy(f.SubFormat, bytes + 24, sizeof f.SubFormat);
    return f;
}

// The first 16 bytes, or all 40 with the extension (the tag then reads 0xFFFE).
void AppendFormatBlock(std::string& out, const T_WaveFormatBlock& f, bool extensible) {
    Put16(out, extensible ? WAVE_FORMAT_EXTENSIBLE : f.FormatTag);
    Put16(out, f.Channels);
    Put32(out, f.SamplesPerSecond);
    Put32(out, f.BytesPerSecond);
    Put16(out, f.BlockAlign);
    Put16(out, f.BitsPerSample);
    if (!extensible) return;
    // The extension size counts what follows it: 2 bytes of valid bits, 4 bytes of channel mask
    // and 16 bytes of sub-format make 22.
    Put16(out, 22);
    Put16(out, f.ValidBitsPerSample);
    Put32(out, f.ChannelMask);
    out.append(reinterpret_cast<const char*>(f.SubFormat), sizeof f.SubFormat);
}

// The length test has to come first: with a text shorter than the ending, the pointer text + n - m
// would lie before the start of the text.
bool EndsWithNoCase(const char* text, const char* ending) {
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(ending);
    return n >= m && strcasecmp(text + n - m, ending) == 0;
}

// Modification time of the file in Unix seconds; 0 when it cannot be read.
double FileModificationTime(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0.0;
    return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9;
}

// Returns -1 when the length cannot be read. The callers rely on the negative value: opening
// clamps it to an empty file, and WriteSizes then leaves the data size alone instead of cutting
// the file.
int64_t FileLength(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// This is measured in sample data, not in clock time: RefreshSizesWhenDue turns it into bytes. A
// smaller value leaves less data outside the stated sizes after a sudden end, at the price of more
// seeks and flushes.
constexpr double kSizeRefreshSeconds = 2.0;

// For these types the data starts at offset 0 and the frame layout comes from the object's own
// settings through UpdateRawFormat, as nothing in the file describes it.
bool IsHeaderlessType(int type) {
    return type == AUDIO_FILE_TYPE_RAW || type == AUDIO_FILE_TYPE_IQ8;
}

}  // namespace

C_WaveIO::C_WaveIO() {
    ChunkInfo_Init(&m_storedChunkInfo);
}

// Closing here also completes the header of a recording still open. A failure at this point can no
// longer be reported, so a caller that needs the error text closes the file itself first.
C_WaveIO::~C_WaveIO() {
    CloseFile();
}

// Replaces the previous error text. The message is formatted into a local buffer and cut to 127
// characters, so a long system text cannot overrun it.
void C_WaveIO::Fail(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_errorText = text;
}

// ------------------------------------------------------------------------------------------
// Opening for input

int C_WaveIO::InOpen(const char* fileName, int typeCode, char* infoText, int infoTextSize) {
    m_fileType = typeCode;
    return OpenAndParseHeader(fileName, 0, infoText, infoTextSize);
}

// Shared by InOpen (readWrite 0) and the append path of OutOpen (readWrite 1). It closes what was
// open and resets the header state, but leaves the raw channel count and sample type alone, since
// a raw file takes its layout from the values set before the open. On failure the file is closed
// again, 0 is returned and an error text is set.
int C_WaveIO::OpenAndParseHeader(const char* fileName, int readWrite, char* infoText,
                                 int infoTextSize) {
    CloseFile();
    ChunkInfo_Init(&m_storedChunkInfo);
    m_errorText.clear();
    m_format = T_WaveFormatBlock{};
    m_exactRate = false;
    m_factPosition = 0;
    m_dataStart = m_position = m_highestPosition = m_dataSize = m_statedDataSize = 0;
    if (infoText != nullptr && infoTextSize > 0) infoText[0] = '\0';
    if (fileName == nullptr) {
        Fail("_open failed");
        return 0;
    }
    // The name matters only when the RIFF id is missing: a ".wav" file is then refused, whereas
    // any other name is accepted as plain samples.
    const bool waveName = EndsWithNoCase(fileName, ".wav");
    if (!AUDIO_OpenRegularFile(&m_file, fileName, readWrite ? QFILE_O_RDWR : QFILE_O_RDONLY,
                               &m_errorText)) {
        return 0;
    }
    m_fileName = fileName;
    // A provisional value. An "inf1" chunk with a time replaces it and clears the flag below;
    // otherwise the length of the data is subtracted from it once the format is known.
    m_startTime = FileModificationTime(m_file.iHandle);
    m_startTimeFromFile = true;

    uint8_t riff[12] = {};
    const int32_t n = QFILE_Read(&m_file, riff, sizeof riff);
    bool ok;
    if (n < 4 || std::memcmp(riff, "RIFF", 4) != 0) {
        if (!IsHeaderlessType(m_fileType)) m_fileType = AUDIO_FILE_TYPE_RAW;
        if (m_fileType == AUDIO_FILE_TYPE_IQ8) SetIq8Defaults();
        if (waveName) {
            Fail("no RIFF id");
            ok = false;
        } else {
            // The whole file is sample data.
            m_dataStart = 0;
            m_dataSize = std::max<int64_t>(FileLength(m_file.iHandle), 0);
            m_position = readWrite ? m_dataSize : 0;  // appending goes on at the end
            ok = QFILE_Seek(&m_file, m_position, 0) == m_position;
            // The type is headerless on this path, so UpdateRawFormat always computes a new frame
            // size from the current channel count and sample width, and no value from an earlier
            // file survives.
            m_blockAlign = 0;
            UpdateRawFormat();
        }
    } else {
        m_fileType = AUDIO_FILE_TYPE_WAVE;
        if (n < 12 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
            Fail("no WAVE id");
            ok = false;
        } else {
            ok = ParseWaveChunks(readWrite, infoText, infoTextSize) && CheckFormat();
        }
        if (ok) {
            // ParseWaveChunks stops right behind the header of the data chunk, so the current file
            // position is the offset of the first sample. Nothing may read or seek between the
            // two.
            m_dataStart = QFILE_Seek(&m_file, 0, 1);
            if (m_dataStart < 0) {
                Fail("ftell failed");
                ok = false;
            }
        }
        if (ok) {
            // The data chunk ends where its size says, but never beyond the end of the file; a
            // size of 0 is what an unfinished recording leaves: then the rest of the file is data.
            const int64_t available =
                std::max<int64_t>(FileLength(m_file.iHandle) - m_dataStart, 0);
            // The stated size is kept only when the file is too short for it; otherwise it stays 0
            // and DescribeMissingData has nothing to report. It must be saved before the next line
            // reduces the data size to what is there.
            if (m_dataSize > available) m_statedDataSize = m_dataSize;
            if (m_dataSize == 0 || m_dataSize > available) m_dataSize = available;
            // Appending goes on behind the last sample, over anything that followed the data.
            m_position = readWrite ? QFILE_Seek(&m_file, m_dataStart + m_dataSize, 0) : m_dataStart;
            ok = m_position >= 0;
        }
    }
    // For example, 1764000 data bytes at 4 bytes per frame and 44100 frames per second last 10 s,
    // so the start lies 10 s before the file time. A time from an "inf1" chunk already names the
    // first sample and is not shifted.
    if (ok && m_startTimeFromFile && m_sampleRate > 0.0 && m_blockAlign != 0) {
        // The file time is taken as the time of the last sample.
        m_startTime -= static_cast<double>(m_dataSize) / (m_blockAlign * m_sampleRate);
    }
    if (!ok) {
        if (m_errorText.empty()) m_errorText = "other 'open' error";
        QFILE_Close(&m_file);
        return 0;
    }
    // The number of channels comes from the checked format, or from the raw settings, and replaces
    // whatever the info text had stored.
    m_storedChunkInfo.ChannelsPerSample = m_channels;
    m_highestPosition = m_position;
    m_inputOpen = true;
    // An append leaves both flags set. The output flag is what makes CloseFile write the sizes
    // back.
    if (readWrite) m_outputOpen = true;
    return 1;
}

// Returns an empty string when the file holds all the data its header states. At 176400 bytes per
// second, 352800 bytes present out of 882000 stated give "ends early: 2.000 s of the 5.000 s in
// its header". Without a usable rate the byte counts are shown instead.
std::string C_WaveIO::DescribeMissingData() const {
    if (!m_inputOpen || m_statedDataSize <= m_dataSize) return {};
    char text[120];
    const double bytesPerSecond = m_blockAlign * m_sampleRate;
    if (bytesPerSecond > 0.0) {
        std::snprintf(text, sizeof text, "ends early: %.3f s of the %.3f s in its header",
                      static_cast<double>(m_dataSize) / bytesPerSecond,
                      static_cast<double>(m_statedDataSize) / bytesPerSecond);
    } else {
        std::snprintf(text, sizeof text, "ends early: %lld of the %lld data bytes in its header",
                      static_cast<long long>(m_dataSize), static_cast<long long>(m_statedDataSize));
    }
    return text;
}

void C_WaveIO::SetIq8Defaults() {
    m_sampleRate = kIq8SampleRate;
    m_rawChannels = 2;
    m_channels = 2;
    m_bytesPerSample = 1;
    m_dataTypeFlags = 0;
    m_bitsPerSample = 8;
}

// Walks the chunks in file order and returns true at the first "data" chunk, leaving the file
// positioned on its first sample. Chunks behind the data are not looked at. A file that ends
// before a data chunk fails when the next 8-byte header cannot be read.
bool C_WaveIO::ParseWaveChunks(int readWrite, char* infoText, int infoTextSize) {
    for (;;) {
        uint8_t header[8];
        if (QFILE_Read(&m_file, header, sizeof header) != sizeof header) {
            Fail("bad header size");
            return false;
        }
        const uint32_t size = Get32(header + 4);
        uint32_t consumed = 0;
        // A format chunk outside 16 to 40 bytes is skipped like an unknown chunk. The format then
        // keeps its zeroed tag, which CheckFormat refuses, so the size test also protects the
        // fixed block buffer.
        if (std::memcmp(header, "fmt ", 4) == 0 && size >= 16 && size <= WAVE_FORMAT_BLOCK_SIZE) {
            uint8_t block[WAVE_FORMAT_BLOCK_SIZE];
            if (QFILE_Read(&m_file, block, static_cast<int32_t>(size)) !=
                static_cast<int32_t>(size)) {
                Fail("bad header size");
                return false;
            }
            m_format = ParseFormatBlock(block, size);
            consumed = size;
        } else if (std::memcmp(header, "fact", 4) == 0) {
            uint8_t frames[4];
            // Remembers where the frame count itself stands, behind the chunk's 8-byte header, so
            // that WriteSizes can replace it after an append. For reading, the position stays 0,
            // which means there is no count to update.
            if (readWrite && size >= 4) m_factPosition = QFILE_Seek(&m_file, 0, 1);
            consumed = static_cast<uint32_t>(
                QFILE_Read(&m_file, frames, static_cast<int32_t>(std::min(size, 4u))));
        } else if (std::memcmp(header, "data", 4) == 0) {
            m_dataSize = size;
            return true;
        } else if (std::memcmp(header, "inf1", 4) == 0 && size <= INF1_MAX_CHUNK_SIZE) {
            if (!ReadInf1Chunk(size, infoText, infoTextSize)) return false;
            consumed = size;
        }
        // Chunks of odd size are followed by a pad byte that their size does not count.
        const int64_t rest = static_cast<int64_t>(size) - consumed + (size & 1);
        // An unknown chunk of 7 bytes gives a rest of 7 - 0 + 1 = 8, while a fully read chunk of
        // even size gives 0 and needs no seek. The sum is made in 64 bits, as a size near 4 GiB
        // plus the pad byte would wrap in 32.
        if (rest > 0 && QFILE_Seek(&m_file, rest, 1) < 0) {
            Fail("lseek failed");
            return false;
        }
    }
}

// The caller has checked the size against INF1_MAX_CHUNK_SIZE, which is what lets the data fit the
// local buffer. A short read fails the open, but a text that cannot be parsed does not: its values
// are ignored and the text is still handed out.
bool C_WaveIO::ReadInf1Chunk(uint32_t size, char* infoText, int infoTextSize) {
    uint8_t data[INF1_MAX_CHUNK_SIZE];
    if (QFILE_Read(&m_file, data, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
        Fail("bad header size");
        return false;
    }
    const std::string text = INF1_TextFromChunkData(data, size);
    const char* cursor = text.c_str();
    if (ChunkInfo_ParseInfoText(&cursor, &m_storedChunkInfo)) {
        if (m_storedChunkInfo.PrecSamplingRate > 0.0) {
            m_sampleRate = m_storedChunkInfo.PrecSamplingRate;
            // CheckFormat runs after all chunks up to the data are parsed and would otherwise
            // replace this rate with the rounded whole number from the format chunk.
            m_exactRate = true;
        }
        const long double firstSample = m_storedChunkInfo.UnixTime;
        if (firstSample > 0.0L) {
            m_startTime = static_cast<double>(firstSample);
            m_startTimeFromFile = false;
        }
        if (m_storedChunkInfo.RadioFrequency != 0.0)
            m_frequencyOffset = m_storedChunkInfo.RadioFrequency;
    }
    // The text is copied whole or not at all. If it does not fit with its terminating zero, the
    // caller's buffer keeps the empty string that OpenAndParseHeader put there. A negative buffer
    // size counts as 0.
    if (infoText != nullptr && text.size() < static_cast<size_t>(std::max(infoTextSize, 0))) {
        std::memcpy(infoText, text.c_str(), text.size() + 1);
    }
    return true;
}

// Checks the parsed format and derives from it the members that reading and appending use. A
// member may already be changed when a later test fails, which does no harm to the open because
// OpenAndParseHeader then closes the file.
bool C_WaveIO::CheckFormat() {
    const T_WaveFormatBlock& f = m_format;
    switch (f.FormatTag) {
        case WAVE_FORMAT_PCM:
            // PCM samples of 8 bits are unsigned in wave files and wider ones are signed, hence
            // the flag for this one width. The PCM sub-format below follows the same rule.
            m_dataTypeFlags = f.BitsPerSample == 8 ? AUDIO_DATA_UNSIGNED : 0;
            break;
        case WAVE_FORMAT_IEEE_FLOAT:
            m_dataTypeFlags = AUDIO_DATA_FLOAT;
            break;
        case WAVE_FORMAT_EXTENSIBLE:
            if (f.ExtensionSize != 22) {
                Fail("wrong 'cbSize' (%d) for 'WAVEFORMATEXTENSIBLE'", f.ExtensionSize);
                return false;
            }
            if (std::memcmp(f.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 16) == 0) {
                m_dataTypeFlags = AUDIO_DATA_FLOAT;
            } else if (std::memcmp(f.SubFormat, KSDATAFORMAT_SUBTYPE_PCM, 16) == 0) {
                m_dataTypeFlags = f.BitsPerSample == 8 ? AUDIO_DATA_UNSIGNED : 0;
            } else {
                Fail("unsupported GUID, need 'FLOAT' or 'PCM' !");
                return false;
            }
            break;
        default:
            Fail("bad FormatTag:%d", f.FormatTag);
            return false;
    }
    if (f.Channels < 1 || f.Channels > 8) {
        Fail("bad NrChannels:%d", f.Channels);
        return false;
    }
    m_channels = f.Channels;
    if (f.SamplesPerSecond < 1 || f.SamplesPerSecond > 10000000) {
        Fail("bad SamplesRate:%d", static_cast<int>(f.SamplesPerSecond));
        return false;
    }
    if (!m_exactRate) m_sampleRate = SOUND_RoundToStandardSampleRate(f.SamplesPerSecond);
    if (f.BlockAlign < 1 || f.BlockAlign > 64) {
        Fail("bad BlockAlign:%d", f.BlockAlign);
        return false;
    }
    const int bits = f.BitsPerSample;
    const bool isFloat = (m_dataTypeFlags & AUDIO_DATA_FLOAT) != 0;
    if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || (isFloat && bits != 32)) {
        Fail("bad BitsPerSample:%d", bits);
        return false;
    }
    m_bitsPerSample = bits;
    m_bytesPerSample = bits / 8;
    m_blockAlign = f.BlockAlign;
    // Accepts headers that state a frame size of 1 for 16-bit samples: with two channels the frame
    // size becomes 2 * 2 = 4. It must stand before the test below, which would refuse such a file.
    // Other sizes are kept, even when larger than the samples need.
    if (bits == 16 && m_blockAlign == 1) m_blockAlign = m_channels * 2;
    // A frame must hold a sample of every channel, or reading would run past it.
    if (m_blockAlign < m_channels * m_bytesPerSample) {
        Fail("bad BlockAlign:%d", f.BlockAlign);
        return false;
    }
    return true;
}

// Recomputes the frame layout of a headerless file after a change of channels or sample width, and
// does nothing for a wave file, whose header decides. Two channels of 2 bytes give 16 bits and a
// frame size of 4. Values below 1 are raised to 1, so the frame size cannot become 0.
void C_WaveIO::UpdateRawFormat() {
    if (!IsHeaderlessType(m_fileType)) return;
    if (m_bytesPerSample < 1) m_bytesPerSample = 1;
    // No stored sample is wider than 8 bytes; wider settings would only overflow the frame size.
    if (m_bytesPerSample > 8) m_bytesPerSample = 8;
    if (m_rawChannels < 1) m_rawChannels = 1;
    m_bitsPerSample = 8 * m_bytesPerSample;
    m_channels = m_rawChannels;
    m_blockAlign = m_channels * m_bytesPerSample;
}

// ------------------------------------------------------------------------------------------
// Reading

int C_WaveIO::ReadRawFrames(uint8_t* buffer, int byteCount) {
    if (!QFILE_IsOpen(&m_file) || buffer == nullptr || byteCount <= 0) return -1;
    if (m_blockAlign == 0 && IsHeaderlessType(m_fileType)) UpdateRawFormat();
    if (m_blockAlign <= 0) return -1;
    int64_t count = byteCount;
    if (m_fileType == AUDIO_FILE_TYPE_WAVE) {
        // Whatever follows the data chunk is not sample data.
        count = std::min(count, m_dataStart + m_dataSize - m_position);
        if (count <= 0) return -1;
    }
    const int32_t n = QFILE_Read(&m_file, buffer, static_cast<int32_t>(count));
    if (n <= 0) return -1;
    m_position += n;
    m_highestPosition = std::max(m_highestPosition, m_position);
    return n / m_blockAlign;
}

// Describes the frame at the current position, so ReadSamples must call it before it reads. The
// absolute time is filled in only if the stored info is marked as having a valid date; otherwise
// the caller's field is left as it was.
void C_WaveIO::FillChunkInfo(T_ChunkInfo* ci) const {
    const T_ChunkInfo& stored = m_storedChunkInfo;
    ci->SampleValueRange = 1.0;
    ci->ValidityFlags = stored.ValidityFlags;
    const double position = GetCurrentPositionInSeconds();
    ci->RelativeTime = position;
    if (stored.ValidityFlags & CHUNK_INFO_VALID_DATE) {
        ci->UnixTime = static_cast<long double>(m_startTime) + position;
    }
    if (m_sampleRate > 0.0) ci->PrecSamplingRate = m_sampleRate;
    ci->RadioFrequency = stored.RadioFrequency;
    ci->SampleRateDrift = stored.SampleRateDrift;
    constexpr size_t kPositionBlock = offsetof(T_ChunkInfo, GpsSequence);
    // Copies everything from GpsSequence to the end of the structure in one piece. This depends on
    // the order of the members: one that gets its own value above must be declared before
    // GpsSequence, or the stored value would overwrite it.
    std::memcpy(reinterpret_cast<uint8_t*>(ci) + kPositionBlock,
                reinterpret_cast<const uint8_t*>(&stored) + kPositionBlock,
                sizeof(T_ChunkInfo) - kPositionBlock);
}

// maxCount and the result count floats per array, not frames: in I/Q mode a frame puts two floats
// into each array, so a maxCount of 1000 reads up to 500 frames. The end of the data gives a short
// count and then 0, whereas -1 means that the file or its format cannot be read.
int C_WaveIO::ReadSamples(int options, int maxCount, float* first, float* second,
                          T_ChunkInfo* chunkInfo) {
    if (!m_inputOpen || !QFILE_IsOpen(&m_file) || first == nullptr) return -1;
    if (m_blockAlign == 0 && IsHeaderlessType(m_fileType)) UpdateRawFormat();
    if (m_blockAlign <= 0 || m_bitsPerSample <= 1) return -1;
    if (!SAMPLES_IsSupported(m_bytesPerSample, m_dataTypeFlags)) return -1;
    if (chunkInfo != nullptr) FillChunkInfo(chunkInfo);

    const int channels = m_channels;
    const bool iq = (options & AUDIO_READ_IQ) != 0 && channels > 1;
    const int frames = iq ? maxCount / 2 : maxCount;
    if (frames <= 0) return 0;

    // The selected channel comes first; in I/Q mode it starts a pair that the file holds.
    int firstChannel = options & AUDIO_READ_CHANNEL_MASK;
    if (firstChannel >= channels || channels == 1) firstChannel = 0;
    // With 4 channels and channel 3 selected, no partner would follow, so the pair starts at
    // channel 2 instead. The I/Q flag requires at least two channels, which keeps the result from
    // going negative.
    if (iq && firstChannel + 1 >= channels) firstChannel = channels - 2;
    const int bps = m_bytesPerSample;
    const T_SampleLayout layout{m_bytesPerSample, m_dataTypeFlags, m_blockAlign};
    // The second array takes the next channel, or in I/Q mode the next pair. With 2 channels in
    // I/Q mode there is no second pair, and the array is left untouched, as the return value does
    // not tell.
    const bool secondUsed =
        second != nullptr && (iq ? firstChannel + 3 < channels : firstChannel + 1 < channels);

    const int step = FramesPerStep(frames, m_blockAlign);
    try {
        // The buffer is a member, so repeated reads can reuse its memory. It holds one step, and
        // the loop never asks ReadRawFrames for more than that.
        m_frameBuffer.resize(static_cast<size_t>(step) * m_blockAlign);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    int done = 0;
    while (done < frames) {
        const int want = std::min(frames - done, step);
        const int got = ReadRawFrames(m_frameBuffer.data(), want * m_blockAlign);
        if (got <= 0) break;
        const uint8_t* p = m_frameBuffer.data();
        const int offset = firstChannel * bps;
        if (iq) {
            float* out1 = first + 2 * done;
            SAMPLES_DecodeChannel(p, got, layout, offset, m_fullScale, out1, 2);
            SAMPLES_DecodeChannel(p, got, layout, offset + bps, m_fullScale, out1 + 1, 2);
            if (secondUsed) {
                float* out2 = second + 2 * done;
                SAMPLES_DecodeChannel(p, got, layout, offset + 2 * bps, m_fullScale, out2, 2);
                SAMPLES_DecodeChannel(p, got, layout, offset + 3 * bps, m_fullScale, out2 + 1, 2);
            }
        } else {
            SAMPLES_DecodeChannel(p, got, layout, offset, m_fullScale, first + done, 1);
            if (secondUsed) {
                SAMPLES_DecodeChannel(p, got, layout, offset + bps, m_fullScale, second + done, 1);
            }
        }
        done += got;
        // Fewer frames than wanted mean that the data has ended or the read was cut short, so the
        // frames gathered so far are returned without another attempt.
        if (got < want) break;
    }
    return iq ? 2 * done : done;
}

// ------------------------------------------------------------------------------------------
// Writing

bool C_WaveIO::BuildOutputFormat(int typeCode, int bitsPerSample, int channels, double rate) {
    int flags = 0;
    uint16_t tag = WAVE_FORMAT_PCM;
    if (typeCode == AUDIO_FILE_TYPE_IQ8) {
        // What the reader of this type expects: signed 8-bit I/Q pairs.
        bitsPerSample = 8;
        channels = 2;
    } else if (bitsPerSample == 8) {
        flags = AUDIO_DATA_UNSIGNED;
    } else if (bitsPerSample == 24) {
        tag = WAVE_FORMAT_EXTENSIBLE;
    } else if (bitsPerSample == 32) {
        tag = WAVE_FORMAT_IEEE_FLOAT;
        flags = AUDIO_DATA_FLOAT;
    } else if (bitsPerSample != 16) {
        Fail("bad BitsPerSample:%d", bitsPerSample);
        return false;
    }
    T_WaveFormatBlock& f = m_format;
    f = T_WaveFormatBlock{};
    f.FormatTag = tag;
    f.Channels = static_cast<uint16_t>(channels);
    // The header can hold only a whole number, so 44100.4 is stored as 44100. The member
    // m_sampleRate below keeps the exact rate for times and positions.
    f.SamplesPerSecond = static_cast<uint32_t>(rate + 0.5);
    f.BitsPerSample = static_cast<uint16_t>(bitsPerSample);
    // Stereo at 24 bits gives 2 * ((24 + 7) / 8) = 6 bytes per frame.
    f.BlockAlign = static_cast<uint16_t>(channels * ((bitsPerSample + 7) / 8));
    f.BytesPerSecond = f.BlockAlign * f.SamplesPerSecond;
    f.ValidBitsPerSample = static_cast<uint16_t>(bitsPerSample);
    f.ExtensionSize = 22;
    std::memcpy(
        f.SubFormat,
        flags == AUDIO_DATA_FLOAT ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM, 16);
    m_sampleRate = rate;
    m_channels = m_outChannels = channels;
    m_bitsPerSample = m_outBitsPerSample = bitsPerSample;
    m_bytesPerSample = bitsPerSample / 8;
    m_dataTypeFlags = flags;
    m_blockAlign = f.BlockAlign;
    return true;
}

// Opens the file but writes no header yet. The header waits for the first WriteSamples call, whose
// chunk info carries the time of the first sample; if none comes, CloseFile writes it from the
// copy of the chunk info taken here. Returns 1 on success and 0 with an error text for a bad
// format or a failed create.
int C_WaveIO::OutOpen(const char* fileName, int typeCode, int append, int options,
                      int bitsPerSample, int channels, const T_ChunkInfo* chunkInfo) {
    CloseFile();
    m_errorText.clear();
    if (chunkInfo == nullptr || fileName == nullptr) return 0;
    const double rate = chunkInfo->PrecSamplingRate;
    if (typeCode != AUDIO_FILE_TYPE_RAW && typeCode != AUDIO_FILE_TYPE_WAVE &&
        typeCode != AUDIO_FILE_TYPE_IQ8) {
        Fail("bad file type:%d", typeCode);
        return 0;
    }
    if (bitsPerSample < 8 || bitsPerSample > 32) {
        Fail("bad BitsPerSample:%d", bitsPerSample);
        return 0;
    }
    if (channels < 1 || channels > 2) {
        Fail("bad NrChannels:%d", channels);
        return 0;
    }
    // The range test is negated as a whole so that a rate that is not a number, for which every
    // comparison is false, is refused as well.
    if (!(rate >= 1.0 && rate <= 10000000.0)) {
        Fail("bad SamplesRate:%d", static_cast<int>(rate));
        return 0;
    }
    const T_WaveFormatBlock previousFormat = m_format;
    if (!BuildOutputFormat(typeCode, bitsPerSample, channels, rate)) {
        m_format = previousFormat;
        return 0;
    }
    m_options = options;
    m_append = append;
    m_fileType = typeCode;
    m_fileName = fileName;
    m_factPosition = m_dataStart = m_position = m_highestPosition = m_dataSize = 0;
    m_sizesWrittenAt = 0;
    m_openChunkInfo = *chunkInfo;
    m_headerPending = true;
    m_appending = false;

    if (append == 1) {
        // The call resets positions and format and takes them from the existing file, so the
        // values set above hold only if it fails. That is why the failure branch builds the output
        // format a second time.
        if (OpenAndParseHeader(fileName, 1, nullptr, 0)) {
            // Writing goes on behind the samples, in the file's own format.
            m_headerPending = false;
            m_appending = true;
            m_outBitsPerSample = m_bitsPerSample;
            m_outChannels = m_channels;
        } else {
            // Not a file to append to: it is created anew in the format asked for.
            m_fileType = typeCode;
            m_dataSize = 0;
            BuildOutputFormat(typeCode, bitsPerSample, channels, rate);
            m_errorText.clear();
        }
    }
    // After a successful append the file is already open, positioned behind its last sample, and
    // must not be created again.
    if (!QFILE_IsOpen(&m_file)) {
        if (!QFILE_Create(&m_file, fileName, 0)) {
            FailWithSystemText("CreateFile failed");
            return 0;
        }
        m_fileName = fileName;
    }
    m_outputOpen = true;
    return 1;
}

// Moves the file position and leaves it behind the bytes written. A caller that patches the header
// must seek back to the end of the data, as WriteSizes does, or the next samples would land in the
// header.
bool C_WaveIO::WriteAt(int64_t offset, const void* data, int32_t count) {
    return QFILE_Seek(&m_file, offset, 0) == offset && QFILE_Write(&m_file, data, count);
}

int C_WaveIO::WriteHeader(const T_ChunkInfo* chunkInfo, const char* infoText) {
    // Cleared before anything can fail: the error path below calls CloseFile, which would
    // otherwise find the header still pending and call this method again.
    m_headerPending = false;
    if (!m_outputOpen || !QFILE_IsOpen(&m_file)) return 0;
    if (m_appending) return 1;  // the file's own header stays, with its start time
    if (chunkInfo != nullptr) m_startTime = static_cast<double>(chunkInfo->UnixTime);
    if (m_fileType != AUDIO_FILE_TYPE_WAVE) return 1;  // headerless: data start stays 0

    // Samples wider than 16 bits use the 40-byte format block, so 32-bit float files get the
    // extensible tag too, with the float type given by the sub-format.
    const bool extensible = m_format.BitsPerSample > 16 || m_format.Channels > 2;
    std::string header = "RIFF";
    Put32(header, 44);  // provisional; the real size is written at close
    header += "WAVE";
    header += "fmt ";
    Put32(header, extensible ? WAVE_FORMAT_BLOCK_SIZE : 16);
    AppendFormatBlock(header, m_format, extensible);
    if (m_dataTypeFlags & AUDIO_DATA_FLOAT) {
        header += "fact";
        Put32(header, 4);
        // This is the offset of the frame count, for WriteSizes to fill in. In a float file it is
        // 12 + 8 + 40 + 8 = 68.
        m_factPosition = static_cast<int64_t>(header.size());
        Put32(header, 0);
    }
    if (m_options & AUDIO_OUT_INF1) {
        char text[CHUNK_INFO_TEXT_SIZE] = "";
        // A text given by the caller takes precedence; one is made from the chunk info only when
        // there is none.
        if (infoText == nullptr && chunkInfo != nullptr) {
            ChunkInfo_WriteInfoText(text, sizeof text, chunkInfo);
            infoText = text;
        }
        if (infoText != nullptr) header += INF1_MakeChunk(infoText);
    }
    // This must remain the last chunk header, because WriteSizes finds the data id and size in the
    // 8 bytes before the data start. A 16-bit file without extras has its data at 12 + 24 + 8 =
    // 44.
    header += "data";
    Put32(header, 0);
    if (!WriteAt(0, header.data(), static_cast<int32_t>(header.size()))) {
        FailWithSystemText("write failed");
        const std::string reason = m_errorText;
        CloseFile();
        m_errorText = reason;
        return 0;
    }
    m_dataStart = m_position = static_cast<int64_t>(header.size());
    m_highestPosition = std::max(m_highestPosition, m_position);
    return 1;
}

// Writes bytes already in the file's sample format at the current position. It does not write a
// pending header, so a direct caller has to call WriteHeader first, as WriteSamples does. The data
// size only grows, and by the furthest position reached, so rewriting earlier samples does not
// shorten it.
int C_WaveIO::WriteRawBytes(const uint8_t* data, int byteCount) {
    if (!m_outputOpen || !QFILE_IsOpen(&m_file) || m_blockAlign <= 0) return -1;
    if (!QFILE_Write(&m_file, data, byteCount)) {
        FailWithSystemText("write failed");
        const std::string reason = m_errorText;
        CloseFile();  // the header then counts only what reached the disk
        m_errorText = reason;
        return -1;
    }
    m_position += byteCount;
    m_highestPosition = std::max(m_highestPosition, m_position);
    m_dataSize = std::max(m_dataSize, m_position - m_dataStart);
    return byteCount / m_blockAlign;
}

// Takes interleaved floats, NrOfSamplePoints frames of ChannelsPerSample values, and converts them
// step by step to the channel count of the file, which may differ. Returns the full frame count or
// -1; after a write error or at the size limit the file is closed as well.
int C_WaveIO::WriteSamples(const float* data, const T_ChunkInfo* chunkInfo) {
    if (chunkInfo == nullptr || data == nullptr || !m_outputOpen || !QFILE_IsOpen(&m_file))
        return -1;
    const int n = chunkInfo->NrOfSamplePoints;
    const int c = chunkInfo->ChannelsPerSample;
    if (n <= 0 || c <= 0 || m_blockAlign <= 0 || m_bitsPerSample <= 1) return -1;
    if (chunkInfo->SampleValueRange == 0.0) return -1;
    if (m_headerPending && !WriteHeader(chunkInfo, nullptr)) return -1;
    if (!SAMPLES_IsSupported(m_bytesPerSample, m_dataTypeFlags)) {
        Fail("bad BitsPerSample:%d", m_bitsPerSample);
        return -1;
    }
    int frames = n;
    if (m_fileType == AUDIO_FILE_TYPE_WAVE) {
        // The 32-bit sizes of the header must never wrap: stop in time, with a complete file.
        const int64_t room = (WAVE_MAX_FILE_SIZE - m_position) / m_blockAlign;
        // With 10 bytes of room and 4-byte frames, 2 more frames fit. The part that fits is still
        // written below before the recording is stopped.
        if (room < frames) frames = static_cast<int>(std::max<int64_t>(room, 0));
    }
    const T_SampleLayout layout{m_bytesPerSample, m_dataTypeFlags, m_blockAlign};
    const int step = FramesPerStep(frames, m_blockAlign);
    try {
        // The step is 0 when no frame fits any more. The buffer then still gets the size of one
        // frame, and the loop below does not run.
        m_frameBuffer.resize(static_cast<size_t>(std::max(step, 1)) * m_blockAlign);
    } catch (const std::bad_alloc&) {
        Fail("out of memory in WriteSamples");
        return -1;
    }
    for (int done = 0; done < frames;) {
        const int count = std::min(frames - done, step);
        SAMPLES_EncodeFrames(data + static_cast<size_t>(done) * c, count, c, m_channels, layout,
                             chunkInfo->SampleValueRange, m_frameBuffer.data());
        if (WriteRawBytes(m_frameBuffer.data(), count * m_blockAlign) < 0) return -1;
        done += count;
    }
    if (frames < n) {
        // The file is closed first, which completes its sizes, and the message is set afterwards
        // so that it is the one the caller finds.
        CloseFile();
        Fail("wave file reached its 4 GiB size limit, recording stopped");
        return -1;
    }
    // A failed refresh closed the file: the caller must hear of it, or the recording stops
    // silently.
    if (!RefreshSizesWhenDue()) return -1;
    return n;
}

void C_WaveIO::FailWithSystemText(const char* what) {
    const int error = static_cast<int>(m_file.dwLastError);
    if (error != 0) {
        Fail("%s: %s", what, std::strerror(error));
    } else {
        Fail("%s", what);
    }
}

// The sizes in the header describe the data that is on the disk now: the data is flushed first,
// and a file that a full disk cut short is counted (and cut) to its last whole frame. A killed
// program thereby leaves a file that standard readers take as it stands.
bool C_WaveIO::WriteSizes() {
    // Nothing is to be done for headerless files, nor while the data start is still unset because
    // no header has been written. The frame size must be positive, as it is a divisor below.
    if (m_fileType != AUDIO_FILE_TYPE_WAVE || m_dataStart <= 8 || m_blockAlign <= 0) return true;
    bool ok = QFILE_Flush(&m_file) != 0;
    const int64_t onDisk = FileLength(m_file.iHandle) - m_dataStart;
    if (onDisk >= 0 && onDisk < m_dataSize) {
        // With 1003 bytes on the disk and 4-byte frames, 1003 - 3 = 1000 are kept. The result is
        // false even when the cut succeeds, because samples were lost and the caller has to report
        // it.
        m_dataSize = onDisk - onDisk % m_blockAlign;
        ok = false;
        if (ftruncate(m_file.iHandle, static_cast<off_t>(m_dataStart + m_dataSize)) != 0) ok = false;
    }
    const int64_t end = m_position;
    std::string data = "data";
    Put32(data, static_cast<uint32_t>(m_dataSize));
    std::string riff = "RIFF";
    // The RIFF size leaves out its own 8-byte header: a data start of 44 and 1000 data bytes give
    // 1036. With 4-byte frames the "fact" count below becomes 250.
    Put32(riff, static_cast<uint32_t>(m_dataStart + m_dataSize - 8));
    riff += "WAVE";
    const bool headerOk = WriteAt(m_dataStart - 8, data.data(), 8) && WriteAt(0, riff.data(), 12);
    bool factOk = true;
    if (headerOk && m_factPosition > 0) {
        std::string frames;
        Put32(frames, static_cast<uint32_t>(m_dataSize / m_blockAlign));
        factOk = WriteAt(m_factPosition, frames.data(), 4);
    }
    const bool flushed = QFILE_Flush(&m_file) != 0;
    // The header writes moved the file position, so it returns to where the next samples belong.
    QFILE_Seek(&m_file, end, 0);
    m_sizesWrittenAt = m_dataSize;
    return ok && headerOk && factOk && flushed;
}

// Every two seconds of samples the header's sizes follow the data.
bool C_WaveIO::RefreshSizesWhenDue() {
    if (!m_outputOpen || m_sampleRate <= 0.0) return true;
    const double bytesPerSecond = m_sampleRate * m_blockAlign;
    // At 44100 frames per second and 4 bytes per frame the sizes are rewritten once 352800 new
    // bytes have come in since the last time. Shorter intervals return here without touching the
    // disk.
    if (static_cast<double>(m_dataSize - m_sizesWrittenAt) < kSizeRefreshSeconds * bytesPerSecond) return true;
    if (!WriteSizes()) {
        FailWithSystemText("write failed");
        const std::string reason = m_errorText;
        CloseFile();
        m_errorText = reason;
        return false;
    }
    return true;
}

// Can be called at any time, also twice or with nothing open. The order matters: a pending header
// comes first, then the sizes, which need the data start it sets, then the close. The result tells
// whether an output was open, not whether closing succeeded; a failure shows in the error text,
// and an earlier message is not overwritten.
int C_WaveIO::CloseFile() {
    const int result = m_outputOpen ? 1 : 0;
    if (QFILE_IsOpen(&m_file)) {
        bool ok = true;
        // A recording that got no sample still becomes a valid (empty) wave file.
        if (m_outputOpen && m_headerPending) ok = WriteHeader(&m_openChunkInfo, nullptr) != 0;
        if (ok && m_outputOpen) ok = WriteSizes();
        if (!QFILE_Close(&m_file)) ok = false;
        if (!ok && m_outputOpen && m_errorText.empty()) FailWithSystemText("write failed");
    }
    m_inputOpen = false;
    m_outputOpen = false;
    m_appending = false;
    return result;
}

// ------------------------------------------------------------------------------------------
// Parameters

int64_t C_WaveIO::CurrentFrameIndex() const {
    if (!QFILE_IsOpen(&m_file) || m_blockAlign <= 0) return -1;
    return (m_position - m_dataStart) / m_blockAlign;
}

int64_t C_WaveIO::GetParameterByID(int id) const {
    switch (id) {
        case AUDIO_PARAM_FILE_TYPE:
            return m_fileType;
        case AUDIO_PARAM_KILOBYTES:
            // Rounds up, so 1025 bytes count as 2 kilobytes. The highest position is used, so
            // seeking back does not lower the value.
            return (m_highestPosition + 1023) / 1024;
        case AUDIO_PARAM_CHANNELS:
            return m_channels;
        case AUDIO_PARAM_CURRENT_INDEX:
            return CurrentFrameIndex();
        case AUDIO_PARAM_TOTAL_SAMPLES:
            return m_blockAlign > 0 ? m_dataSize / m_blockAlign : 0;
        case AUDIO_PARAM_BYTES_PER_FRAME:
            return m_blockAlign;
        case AUDIO_PARAM_TIME_STAMP_TYPE:
            if (m_dataTypeFlags & AUDIO_DATA_FLOAT) return m_bytesPerSample == 4 ? 2 : 0;
            if (m_bytesPerSample == 1) return 4;
            if (m_bytesPerSample == 2) return 6;
            if (m_bytesPerSample == 4) return 8;
            return 0;
        case AUDIO_PARAM_CONNECTION_LOST:
        case AUDIO_PARAM_TIME_STAMPS:
            return 0;
        default:
            return -1;
    }
}

double C_WaveIO::GetParameterDouble(int /*id*/) const {
    return AUDIO_PARAM_NOT_AVAILABLE;
}

int C_WaveIO::SetParameterByID(int id, int64_t value) {
    switch (id) {
        case AUDIO_PARAM_FILE_TYPE:
            if (value != AUDIO_FILE_TYPE_RAW && value != AUDIO_FILE_TYPE_WAVE &&
                value != AUDIO_FILE_TYPE_IQ8) {
                return 0;
            }
            if (value != m_fileType) {
                // A change of type ends the current file, because its layout and header handling
                // depend on the type. Setting the same type again leaves the file open.
                CloseFile();
                m_fileType = static_cast<int>(value);
            }
            return 1;
        case AUDIO_PARAM_CHANNELS:
            SetNrChannels(static_cast<int16_t>(value));
            return 1;
        case AUDIO_PARAM_CURRENT_INDEX: {
            if (m_blockAlign <= 0 || value < 0 || !QFILE_IsOpen(&m_file)) return 0;
            // Accepts only frames that exist: with 1000 bytes of 4-byte frames, 0 to 249. Moving
            // to the position behind the last frame is refused. For a data start of 44, frame 100
            // lies at 44 + 400 = 444.
            if (value >= m_dataSize / m_blockAlign) return 0;
            const int64_t target = m_dataStart + value * m_blockAlign;
            if (QFILE_Seek(&m_file, target, 0) != target) return 0;
            m_position = target;
            return 1;
        }
        default:
            return 0;
    }
}

// For a wave file the value is only remembered and the channel count of the header stays in force.
// For a headerless file the frame size changes at once, and with it the frame index that belongs
// to the current byte position.
void C_WaveIO::SetNrChannels(int16_t channels) {
    m_rawChannels = channels;
    if (IsHeaderlessType(m_fileType)) UpdateRawFormat();
}

void C_WaveIO::SetDataType(int bytesPerSample, int dataTypeFlags) {
    m_bytesPerSample = bytesPerSample;
    m_dataTypeFlags = dataTypeFlags;
    if (IsHeaderlessType(m_fileType)) UpdateRawFormat();
}

void C_WaveIO::GetDataType(int* bytesPerSample, int* dataTypeFlags) const {
    if (bytesPerSample != nullptr) *bytesPerSample = m_bytesPerSample;
    if (dataTypeFlags != nullptr) *dataTypeFlags = m_dataTypeFlags;
}

// A negative index, as given when no file is open, counts as 0. Without a sample rate the result
// is the frame index itself rather than a time.
double C_WaveIO::GetCurrentPositionInSeconds() const {
    const double index = static_cast<double>(std::max<int64_t>(CurrentFrameIndex(), 0));
    return m_sampleRate > 0.0 ? index / m_sampleRate : index;
}

// The time goes into both places that FillChunkInfo draws on: the start time it adds the position
// to, and the stored flags that allow an absolute time at all. A value of 0 or less sets no flags
// but does not clear those already set.
void C_WaveIO::SetStartTime(double unixSeconds) {
    m_startTime = unixSeconds;
    m_storedChunkInfo.UnixTime = unixSeconds;
    if (unixSeconds > 0.0)
        m_storedChunkInfo.ValidityFlags |= CHUNK_INFO_VALID_DATE | CHUNK_INFO_TIME_OK;
}

// A name that does not fit is cut, and the result ends with a zero in any case: a buffer of 8
// bytes receives at most 7 characters.
void C_WaveIO::GetFileName(char* buffer, int size) const {
    if (buffer == nullptr || size <= 0) return;
    const size_t n = std::min(m_fileName.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, m_fileName.data(), n);
    buffer[n] = '\0';
}
