// The wave, text and Ogg back ends and the one for types nothing serves: thin adapters that
// hand the front end's calls to the readers and writers of their file types.
#include "media/audio_file_back_ends.h"

#include <algorithm>
#include <cmath>

#include "media/audio_file_io.h"

// ---- wave and raw files ----

bool C_WaveFileBackEnd::InOpen(const char* fileName, int* fileType, int /*openOptions*/,
                               char* infoText, int infoTextSize, T_ChunkInfo* stored)
{
    const bool ok = m_io.InOpen(fileName, *fileType, infoText, infoTextSize) != 0;
    *stored = m_io.GetStoredChunkInfo();
    return ok;
}

int C_WaveFileBackEnd::ReadSamples(int options, int count, float* first, float* second,
                                   T_ChunkInfo* chunkInfo)
{
    return m_io.ReadSamples(options, count, first, second, chunkInfo);
}

// In I/Q mode a multi-channel file delivers two values per frame.
int C_WaveFileBackEnd::FramesRead(int result, int options) const
{
    return (options & AUDIO_READ_IQ) != 0 && GetNrChannels() > 1 ? result / 2 : result;
}

int C_WaveFileBackEnd::OutOpen(const char* fileName, int fileType, int append, int options,
                               int bitsPerSample, int channels, const T_ChunkInfo* chunkInfo)
{
    return m_io.OutOpen(fileName, fileType, append, options, bitsPerSample, channels, chunkInfo);
}

int64_t C_WaveFileBackEnd::FramesAlreadyThere() const
{
    if (!m_io.IsAppending()) return -1;
    return std::max<int64_t>(m_io.GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES), 0);
}

int C_WaveFileBackEnd::WriteHeader(int /*fileType*/, const T_ChunkInfo* chunkInfo,
                                   const char* infoText)
{
    return m_io.WriteHeader(chunkInfo, infoText);
}

int C_WaveFileBackEnd::WriteSamples(const float* data, const T_ChunkInfo* chunkInfo,
                                    const char* /*auxText*/)
{
    return m_io.WriteSamples(data, chunkInfo);
}

bool C_WaveFileBackEnd::Close(const char* /*reason*/)
{
    const bool wasOpen = m_io.IsInputOpen() || m_io.IsOutputOpen();
    m_io.CloseFile();
    return wasOpen;
}

void C_WaveFileBackEnd::SetNrChannels(int channels)
{
    m_io.SetNrChannels(static_cast<int16_t>(std::clamp(channels, 0, 32767)));
}

// ---- text files ----

bool C_TextFileBackEnd::InOpen(const char* fileName, int* /*fileType*/, int /*openOptions*/,
                               char* /*infoText*/, int /*infoTextSize*/, T_ChunkInfo* /*stored*/)
{
    return m_io.InOpen(fileName) != 0;
}

int C_TextFileBackEnd::ReadSamples(int options, int count, float* first, float* second,
                                   T_ChunkInfo* /*chunkInfo*/)
{
    return m_io.ReadSamples(options, count, first, second);
}

int C_TextFileBackEnd::OutOpen(const char* fileName, int /*fileType*/, int /*append*/,
                               int /*options*/, int bitsPerSample, int channels,
                               const T_ChunkInfo* chunkInfo)
{
    return m_io.OutOpen(fileName, 1, bitsPerSample, channels, chunkInfo->PrecSamplingRate);
}

int C_TextFileBackEnd::WriteHeader(int /*fileType*/, const T_ChunkInfo* /*chunkInfo*/,
                                   const char* /*infoText*/)
{
    return 1;  // the samples carry no header of their own
}

int C_TextFileBackEnd::WriteSamples(const float* data, const T_ChunkInfo* chunkInfo,
                                    const char* /*auxText*/)
{
    return m_io.WriteSamples(data, chunkInfo);
}

bool C_TextFileBackEnd::Close(const char* /*reason*/)
{
    const bool wasOpen = m_io.IsInputOpen() || m_io.IsOutputOpen();
    m_io.CloseFile();
    return wasOpen;
}

// ---- Ogg files and streams ----

bool C_OggFileBackEnd::InOpen(const char* fileName, int* fileType, int openOptions,
                              char* /*infoText*/, int /*infoTextSize*/, T_ChunkInfo* /*stored*/)
{
    // A stream of unknown type is taken as Ogg until its first bytes tell otherwise.
    m_io.SetParameterByID(AUDIO_PARAM_FILE_TYPE, *fileType == AUDIO_FILE_TYPE_STREAM_UNKNOWN
                                                     ? AUDIO_FILE_TYPE_OGG
                                                     : *fileType);
    const bool ok = m_io.InOpen(fileName, openOptions | VORBIS_OPT_TIMESTAMPS) != 0;
    if (ok) *fileType = m_io.GetFileType();
    return ok;
}

int C_OggFileBackEnd::ReadSamples(int options, int count, float* first, float* second,
                                  T_ChunkInfo* chunkInfo)
{
    return std::max(0, m_io.ReadSamples(options, count, first, second, chunkInfo));
}

int C_OggFileBackEnd::OutOpen(const char* fileName, int fileType, int /*append*/, int options,
                              int /*bitsPerSample*/, int channels, const T_ChunkInfo* chunkInfo)
{
    m_io.SetParameterByID(AUDIO_PARAM_FILE_TYPE, fileType);
    return m_io.OutOpen(fileName, options & AUDIO_OUT_TIME_STAMPS, channels,
                        RoundToStandardSampleRate(chunkInfo->PrecSamplingRate), 0.5,
                        chunkInfo->UnixTime);
}

// The Ogg writer makes its headers itself; a stream whose type is still open has none to write.
int C_OggFileBackEnd::WriteHeader(int fileType, const T_ChunkInfo* /*chunkInfo*/,
                                  const char* /*infoText*/)
{
    return fileType == AUDIO_FILE_TYPE_STREAM_UNKNOWN ? 0 : 1;
}

int C_OggFileBackEnd::WriteSamples(const float* data, const T_ChunkInfo* chunkInfo,
                                   const char* auxText)
{
    return m_io.WriteSamples(data, chunkInfo, auxText);
}

bool C_OggFileBackEnd::Close(const char* reason)
{
    const bool wasOpen = m_io.IsInputOpen() || m_io.IsOutputOpen();
    m_io.CloseFile(reason != nullptr ? reason : "");
    return wasOpen;
}

int C_OggFileBackEnd::GetStreamBitRate() const
{
    return static_cast<int>(std::lround(m_io.GetBitRate()));
}

// ---- types nothing serves ----

bool C_NoFileBackEnd::InOpen(const char* /*fileName*/, int* /*fileType*/, int /*openOptions*/,
                             char* /*infoText*/, int /*infoTextSize*/, T_ChunkInfo* /*stored*/)
{
    return false;
}

const char* C_NoFileBackEnd::OpenFailureText() const
{
    return m_fileType > AUDIO_FILE_TYPE_MP3 ? "unsupported audio file format" : nullptr;
}

int C_NoFileBackEnd::ReadSamples(int /*options*/, int /*count*/, float* /*first*/,
                                 float* /*second*/, T_ChunkInfo* /*chunkInfo*/)
{
    return 0;
}

int C_NoFileBackEnd::OutOpen(const char* /*fileName*/, int /*fileType*/, int /*append*/,
                             int /*options*/, int /*bitsPerSample*/, int /*channels*/,
                             const T_ChunkInfo* /*chunkInfo*/)
{
    return 0;
}

int C_NoFileBackEnd::WriteHeader(int /*fileType*/, const T_ChunkInfo* /*chunkInfo*/,
                                 const char* /*infoText*/)
{
    return 0;
}

int C_NoFileBackEnd::WriteSamples(const float* /*data*/, const T_ChunkInfo* /*chunkInfo*/,
                                  const char* /*auxText*/)
{
    return -1;
}

bool C_NoFileBackEnd::Close(const char* /*reason*/)
{
    return false;
}

std::string C_NoFileBackEnd::GetLastErrorText() const
{
    if (m_fileType == AUDIO_FILE_TYPE_UNKNOWN) return "unknown file format";
    if (m_fileType <= AUDIO_FILE_TYPE_MP3) return "";
    return "unsupported file format";
}
