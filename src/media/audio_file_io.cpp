// The audio-file front end: file types, dispatch to the back ends, sample counting, the time
// of the next sample and the chunk info of every block read.
#include "media/audio_file_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "devices/winamp_host.h"
#include "media/aux_file.h"
#include "media/stream_names.h"

namespace {

constexpr int kInfoTextSize = 1024;  // info texts of at most 1023 characters

constexpr const char* kPluginOpenFailed = "Winamp-plugin host failed to open MP3";

bool IsWaveFileType(int type) {
    return type == AUDIO_FILE_TYPE_RAW || type == AUDIO_FILE_TYPE_WAVE ||
           type == AUDIO_FILE_TYPE_IQ8;
}

// Whether an enabled input plug-in serves a name our own readers do not know, by its extension
// or by asking the loaded plug-ins. Only once the plug-ins have been scanned at start-up: an
// unknown name must not make the file reader scan the plug-in folder.
bool PluginClaims(const std::string& name) {
    if (!WPH_IsTableSetUp()) return false;
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (hasExtension && WPH_FindPluginByExtension(name.c_str() + dot + 1) != nullptr) return true;
    return WPH_FindPluginForFile(name.c_str()) != nullptr;
}

void CopyText(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

C_AnyAudioFileIO::C_AnyAudioFileIO() {
    ChunkInfo_Init(&m_auxRow.ChunkInfo);
    m_auxRowAhead = m_auxRow;
}

C_AnyAudioFileIO::~C_AnyAudioFileIO() {
    FreeResources();
}

bool C_AnyAudioFileIO::IsWaveType() const {
    return IsWaveFileType(m_fileType);
}

bool C_AnyAudioFileIO::IsVorbisType() const {
    return m_fileType == AUDIO_FILE_TYPE_OGG || m_fileType == AUDIO_FILE_TYPE_STREAM_LOG ||
           m_fileType == AUDIO_FILE_TYPE_VT_BLOCK || m_fileType == AUDIO_FILE_TYPE_STREAM_UNKNOWN;
}

// Passes the Ogg back end's lines on to the front end's callback.
void C_AnyAudioFileIO::ForwardVorbisMessage(void* user, int kind, const char* text, long value) {
    const auto* self = static_cast<const C_AnyAudioFileIO*>(user);
    if (self->m_messageCallback != nullptr) self->m_messageCallback(self->m_messageUser, kind, text, value);
}

bool C_AnyAudioFileIO::IsPluginType() const {
    return m_fileType == AUDIO_FILE_TYPE_PLUGIN || m_fileType == AUDIO_FILE_TYPE_MP3;
}

int C_AnyAudioFileIO::SetMessageCallback(T_AudioFileMessageCallback callback, void* user) {
    m_messageCallback = callback;
    m_messageUser = user;
    m_vorbis.SetMessageCallback(ForwardVorbisMessage, this);
    return 1;
}

int C_AnyAudioFileIO::GetStreamState() const {
    return IsVorbisType() ? m_vorbis.GetStreamState() : 0;
}

int C_AnyAudioFileIO::GetStreamBitRate() const {
    return IsVorbisType() ? static_cast<int>(std::lround(m_vorbis.GetBitRate())) : 0;
}

int64_t C_AnyAudioFileIO::GetSamplesSent() const {
    return IsVorbisType() ? static_cast<int64_t>(m_vorbis.GetSamplesSent()) : 0;
}

int C_AnyAudioFileIO::GetStreamLogInfo(T_StreamLogInfo* info) const {
    return IsVorbisType() ? m_vorbis.GetStreamLogInfo(info) : 0;
}

int C_AnyAudioFileIO::SetStreamLogFile(const char* fileName) {
    m_streamLogWanted = fileName != nullptr;
    m_streamLogName = fileName != nullptr ? fileName : "";
    m_vorbis.SetStreamLogFile(fileName);
    return 1;
}

// ------------------------------------------------------------------------------------------
// Input

int C_AnyAudioFileIO::InOpen(const char* fileName, int typeHint, int openOptions,
                             char* infoText, int infoTextSize) {
    CloseFile("before re-opening");
    m_errorText.clear();
    ChunkInfo_Init(&m_auxRow.ChunkInfo);
    m_auxRow.Text.clear();
    m_auxRow.SampleNr = 0;
    m_auxRow.Valid = false;
    m_auxRowsRead = 0;
    m_auxActive = false;
    m_totalSampleCounter = 0;
    m_secondsSinceStart = 0.0;
    m_openName = fileName != nullptr ? fileName : "";
    m_fileType = INET_GetFileTypeFromName(fileName, typeHint);
    if (m_fileType == AUDIO_FILE_TYPE_UNKNOWN && PluginClaims(m_openName)) m_fileType = AUDIO_FILE_TYPE_PLUGIN;
    if (infoText != nullptr && infoTextSize > 0) infoText[0] = '\0';

    char info[kInfoTextSize] = "";
    bool ok = false;
    if (IsWaveType()) {
        ok = m_wave.InOpen(fileName, m_fileType, info, sizeof info) != 0;
        m_auxRow.ChunkInfo = m_wave.GetStoredChunkInfo();
    } else if (m_fileType == AUDIO_FILE_TYPE_TEXT) {
        ok = m_text.InOpen(fileName) != 0;
    } else if (IsVorbisType()) {
        // A stream of unknown type is taken as Ogg until its first bytes tell otherwise.
        m_vorbis.SetParameterByID(AUDIO_PARAM_FILE_TYPE, m_fileType == AUDIO_FILE_TYPE_STREAM_UNKNOWN
                                                             ? AUDIO_FILE_TYPE_OGG
                                                             : m_fileType);
        ok = m_vorbis.InOpen(fileName, openOptions | VORBIS_OPT_TIMESTAMPS) != 0;
        if (ok) m_fileType = m_vorbis.GetFileType();
    } else if (IsPluginType()) {
        ok = m_plugin.InOpen(fileName);
        if (!ok) m_errorText = kPluginOpenFailed;
    } else if (m_fileType > AUDIO_FILE_TYPE_MP3) {
        m_errorText = "unsupported audio file format";
    }
    CopyText(info, infoText, infoTextSize);

    if (ok) {
        m_sampleRate = m_nominalSampleRate = GetSampleRate();
        m_nextSampleTime = GetStartTime();
        m_auxRow.ChunkInfo.UnixTime = m_nextSampleTime;
    }
    if (ok && info[0] != '\0') {
        T_ChunkInfo& stored = m_auxRow.ChunkInfo;
        const char* cursor = info;
        if (ChunkInfo_ParseInfoText(&cursor, &stored)) {
            if (stored.PrecSamplingRate > 0.0)
                m_sampleRate = m_nominalSampleRate = stored.PrecSamplingRate;
            if (static_cast<long double>(stored.UnixTime) > 0.0L)
                m_nextSampleTime = stored.UnixTime;
            SetFrequencyOffset(stored.RadioFrequency);
        }
        stored.TotalSampleCounter = 0;
        const char* aux = std::strstr(info, " auxfile=");
        m_auxActive = aux != nullptr && aux[9] == '1';
    }
    if (m_auxActive) {
        const std::string auxName = AudioFileAuxName(fileName);
        if (!QFILE_Open(&m_auxFile, auxName.c_str(), QFILE_O_RDONLY | QFILE_O_REGULAR_ONLY)) {
            m_auxActive = false;
            m_errorText = "missing aux file: " + auxName;
        }
    }
    m_auxRow.ChunkInfo.PrecSamplingRate = m_sampleRate;
    m_auxRowAhead = m_auxRow;
    NoteWhetherStream();
    return ok ? 1 : 0;
}

void C_AnyAudioFileIO::FillChunkInfoTime(T_ChunkInfo* chunkInfo) const {
    if (chunkInfo == nullptr) return;
    chunkInfo->RelativeTime = m_secondsSinceStart;
    chunkInfo->UnixTime = m_nextSampleTime;
}

int C_AnyAudioFileIO::ReadSamples(int options, int count, float* first, float* second,
                                  T_ChunkInfo* chunkInfo, char* auxText, int auxTextSize) {
    const bool rowCovers = m_auxActive && ReadAuxDataLine(m_totalSampleCounter) != 0;
    if (chunkInfo != nullptr) {
        // The stored record (the current ".aux" row, if any) with the time of this block.
        *chunkInfo = m_auxRow.ChunkInfo;
        FillChunkInfoTime(chunkInfo);
    }
    if (auxText != nullptr && auxTextSize > 0)
        CopyText(rowCovers ? m_auxRow.Text : "", auxText, auxTextSize);

    int result = 0;
    if (IsWaveType()) {
        result = m_wave.ReadSamples(options, count, first, second, chunkInfo);
    } else if (m_fileType == AUDIO_FILE_TYPE_TEXT) {
        result = m_text.ReadSamples(options, count, first, second);
    } else if (IsVorbisType()) {
        result = std::max(0, m_vorbis.ReadSamples(options, count, first, second, chunkInfo));
    } else if (IsPluginType()) {
        result = ReadPluginSamples(options, count, first, second);
    }
    if (chunkInfo != nullptr) {
        if (rowCovers) ApplyAuxRow(chunkInfo);
        const double nominal = m_nominalSampleRate;
        if (nominal > 0.0 && (chunkInfo->PrecSamplingRate < 0.9 * nominal ||
                              chunkInfo->PrecSamplingRate > 1.1 * nominal)) {
            chunkInfo->PrecSamplingRate = nominal;
        }
    }
    if (result > 0) {
        int frames = result;
        if ((IsWaveType() || IsPluginType()) && (options & AUDIO_READ_IQ) != 0 &&
            GetNrChannels() > 1)
            frames /= 2;
        m_totalSampleCounter += static_cast<uint64_t>(frames);
        if (m_nominalSampleRate > 0.0) {
            const double seconds = frames / m_nominalSampleRate;
            m_secondsSinceStart += seconds;
            m_nextSampleTime += seconds;
        }
    }
    return result;
}

// ------------------------------------------------------------------------------------------
// Output

int C_AnyAudioFileIO::OutOpen(const char* fileName, int typeHint, int append, int options,
                              int bitsPerSample, int channels, const T_ChunkInfo* chunkInfo,
                              double auxInterval, char auxSeparator) {
    CloseFile(nullptr);
    m_errorText.clear();
    if (chunkInfo == nullptr) {
        m_errorText = "missing chunk info";
        return 0;
    }
    if (channels < 1 || channels > 8 || bitsPerSample < 8 || bitsPerSample > 64 ||
        bitsPerSample % 8 != 0) {
        m_errorText = "output-options not supported";
        return 0;
    }
    m_headerPending = true;
    m_appending = false;
    m_outChannels = channels;
    m_outBytesPerFrame = channels * bitsPerSample / 8;
    m_sampleRate = m_nominalSampleRate = chunkInfo->PrecSamplingRate;
    m_totalSampleCounter = 0;
    m_lastAuxUpdate = -1;
    m_auxInterval = auxInterval;
    m_auxSeparator =
        (auxSeparator == ',' || auxSeparator == ';' || auxSeparator == '\t') ? auxSeparator : ' ';
    m_outputOptions = options;
    m_openName = fileName != nullptr ? fileName : "";
    m_fileType = INET_GetFileTypeFromName(fileName, typeHint);

    int ok = 0;
    if (IsWaveType()) {
        ok = m_wave.OutOpen(fileName, m_fileType, append, options, bitsPerSample, channels,
                            chunkInfo);
        if (ok && m_wave.IsAppending()) {
            // Sample numbers of the ".aux" rows go on from the samples already there.
            m_appending = true;
            m_totalSampleCounter = static_cast<uint64_t>(
                std::max<int64_t>(m_wave.GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES), 0));
        }
    } else if (m_fileType == AUDIO_FILE_TYPE_TEXT) {
        ok = m_text.OutOpen(fileName, 1, bitsPerSample, channels, chunkInfo->PrecSamplingRate);
    } else if (IsVorbisType()) {
        m_vorbis.SetParameterByID(AUDIO_PARAM_FILE_TYPE, m_fileType);
        ok = m_vorbis.OutOpen(fileName, options & AUDIO_OUT_TIME_STAMPS, channels,
                              RoundToStandardSampleRate(chunkInfo->PrecSamplingRate), 0.5,
                              chunkInfo->UnixTime);
    } else if (IsPluginType()) {
        ok = m_plugin.OutOpen();  // plug-ins only decode
    }
    NoteWhetherStream();
    return ok;
}

int C_AnyAudioFileIO::WriteHeader(const T_ChunkInfo* chunkInfo) {
    if (chunkInfo == nullptr) {
        m_errorText = "missing chunk info";
        return 0;
    }
    m_headerPending = false;
    char text[CHUNK_INFO_TEXT_SIZE] = "";
    ChunkInfo_WriteInfoText(text, sizeof text, chunkInfo);
    std::string info = text;
    if (m_auxInterval > 0.0 && (m_outputOptions & AUDIO_OUT_AUX_FILE) != 0 &&
        m_fileType != AUDIO_FILE_TYPE_STREAM_LOG && m_fileType != AUDIO_FILE_TYPE_VT_BLOCK &&
        CreateAuxFile() && info.size() < 1000) {
        info += " auxfile=1";
    }
    if (IsWaveType()) return m_wave.WriteHeader(chunkInfo, info.c_str());
    switch (m_fileType) {
        case AUDIO_FILE_TYPE_OGG:
        case AUDIO_FILE_TYPE_TEXT:
        case AUDIO_FILE_TYPE_PLUGIN:
        case AUDIO_FILE_TYPE_STREAM_LOG:
        case AUDIO_FILE_TYPE_VT_BLOCK:
        case AUDIO_FILE_TYPE_MP3:
            return 1;  // no header of their own
        default:
            return 0;
    }
}

int C_AnyAudioFileIO::WriteSamples(const float* data, const T_ChunkInfo* chunkInfo,
                                   const char* auxText) {
    if (chunkInfo == nullptr) return 0;
    if (m_headerPending && !WriteHeader(chunkInfo)) return -1;
    if (chunkInfo->GpsSequence != m_lastAuxUpdate && m_auxInterval != 0.0 &&
        QFILE_IsOpen(&m_auxFile)) {
        WriteAuxDataLine(m_totalSampleCounter, chunkInfo, auxText);
        m_lastAuxUpdate = chunkInfo->GpsSequence;
    }
    if (chunkInfo->NrOfSamplePoints > 0)
        m_totalSampleCounter += static_cast<uint64_t>(chunkInfo->NrOfSamplePoints);
    if (IsWaveType()) return m_wave.WriteSamples(data, chunkInfo);
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.WriteSamples(data, chunkInfo);
    if (IsVorbisType()) return m_vorbis.WriteSamples(data, chunkInfo, auxText);
    if (m_fileType == AUDIO_FILE_TYPE_PLUGIN || m_fileType == AUDIO_FILE_TYPE_MP3) return 0;
    return -1;
}

int C_AnyAudioFileIO::CloseFile(const char* reason) {
    const bool anyOpen = m_wave.IsInputOpen() || m_wave.IsOutputOpen() || m_text.IsInputOpen() ||
                         m_text.IsOutputOpen() || m_vorbis.IsInputOpen() || m_vorbis.IsOutputOpen();
    m_wave.CloseFile();
    m_text.CloseFile();
    m_vorbis.CloseFile(reason != nullptr ? reason : "");
    const bool pluginOpen = m_plugin.CloseFile();
    const bool auxOpen = QFILE_IsOpen(&m_auxFile) != 0;
    if (auxOpen) QFILE_Close(&m_auxFile);
    m_appending = false;
    NoteWhetherStream();
    return (auxOpen || anyOpen || pluginOpen) ? 1 : 0;
}

void C_AnyAudioFileIO::FreeResources() {
    CloseFile(nullptr);
}

// ------------------------------------------------------------------------------------------
// Parameters and properties, by file type

int64_t C_AnyAudioFileIO::GetParameterByID(int id) const {
    if (IsWaveType()) return m_wave.GetParameterByID(id);
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.GetParameterByID(id);
    if (IsVorbisType()) return m_vorbis.GetParameterByID(id);
    if (IsPluginType()) return m_plugin.GetParameterByID(id);
    return -1;
}

double C_AnyAudioFileIO::GetParameterDouble(int id) const {
    if (IsWaveType()) return m_wave.GetParameterDouble(id);
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.GetParameterDouble(id);
    if (IsVorbisType()) return m_vorbis.GetParameterDouble(id);
    if (IsPluginType()) return m_plugin.GetParameterDouble(id);
    return AUDIO_PARAM_NOT_AVAILABLE;
}

int C_AnyAudioFileIO::SetParameterByID(int id, int64_t value) {
    if (id == AUDIO_PARAM_FILE_TYPE && value != m_fileType) {
        CloseFile("to switch format");
        m_fileType = static_cast<int>(value);
        NoteWhetherStream();
    }
    if (IsWaveType()) return m_wave.SetParameterByID(id, value);
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.SetParameterByID(id, value);
    if (IsVorbisType()) return m_vorbis.SetParameterByID(id, value);
    if (IsPluginType()) return m_plugin.SetParameterByID(id, value);
    return 0;
}

double C_AnyAudioFileIO::GetSampleRate() const {
    if (IsWaveType()) return m_wave.GetSampleRate();
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.GetSampleRate();
    if (IsVorbisType()) return m_vorbis.GetSampleRate();
    if (IsPluginType()) return m_plugin.GetSampleRate();
    return 0.0;
}

void C_AnyAudioFileIO::SetSampleRate(double rate) {
    if (IsWaveType()) m_wave.SetSampleRate(rate);
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) m_text.SetSampleRate(rate);
    if (IsVorbisType()) m_vorbis.SetSampleRate(rate);
}

int C_AnyAudioFileIO::GetNrChannels() const {
    if (IsWaveType()) return m_wave.GetNrChannels();
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.GetNrChannels();
    if (IsVorbisType()) return m_vorbis.GetNrChannels();
    if (IsPluginType()) return m_plugin.GetNrChannels();
    return 0;
}

void C_AnyAudioFileIO::SetNrChannels(int channels) {
    if (IsWaveType()) m_wave.SetNrChannels(static_cast<int16_t>(std::clamp(channels, 0, 32767)));
}

int C_AnyAudioFileIO::GetBitsPerSample() const {
    if (IsWaveType()) return m_wave.GetBitsPerSample();
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.GetBitsPerSample();
    if (IsVorbisType()) return m_vorbis.GetBitsPerSample();
    if (IsPluginType()) return m_plugin.GetBitsPerSample();
    return 0;
}

void C_AnyAudioFileIO::SetDataType(int bytesPerSample, int dataTypeFlags) {
    if (IsWaveType()) m_wave.SetDataType(bytesPerSample, dataTypeFlags);
}

void C_AnyAudioFileIO::GetDataType(int* bytesPerSample, int* dataTypeFlags) const {
    if (IsWaveType()) m_wave.GetDataType(bytesPerSample, dataTypeFlags);
    if (IsPluginType()) m_plugin.GetDataType(bytesPerSample, dataTypeFlags);
}

void C_AnyAudioFileIO::SetFullScaleValue(double value) {
    if (IsWaveType()) m_wave.SetFullScaleValue(value);
}

double C_AnyAudioFileIO::GetFrequencyOffset() const {
    if (IsWaveType()) return m_wave.GetFrequencyOffset();
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.GetFrequencyOffset();
    if (IsVorbisType()) return m_vorbis.GetFrequencyOffset();
    return 0.0;
}

int C_AnyAudioFileIO::SetFrequencyOffset(double hertz) {
    if (IsWaveType()) return m_wave.SetFrequencyOffset(hertz);
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.SetFrequencyOffset(hertz);
    if (IsVorbisType()) return m_vorbis.SetFrequencyOffset(hertz);
    return 0;
}

double C_AnyAudioFileIO::GetCurrentPositionInSeconds() const {
    if (IsWaveType()) return m_wave.GetCurrentPositionInSeconds();
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.GetCurrentPositionInSeconds();
    if (IsVorbisType()) return m_vorbis.GetCurrentPositionInSeconds();
    if (IsPluginType()) return m_plugin.GetCurrentPositionInSeconds();
    return 0.0;
}

double C_AnyAudioFileIO::GetStartTime() const {
    if (IsWaveType()) return m_wave.GetStartTime();
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.GetStartTime();
    if (IsVorbisType()) return m_vorbis.GetStartTime();
    if (IsPluginType()) return m_plugin.GetStartTime();
    return 0.0;
}

void C_AnyAudioFileIO::SetStartTime(double unixSeconds) {
    m_auxRow.ChunkInfo.UnixTime = unixSeconds;
    if (unixSeconds > 0.0)
        m_auxRow.ChunkInfo.ValidityFlags |= CHUNK_INFO_VALID_DATE | CHUNK_INFO_TIME_OK;
    if (IsWaveType()) m_wave.SetStartTime(unixSeconds);
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) m_text.SetStartTime(unixSeconds);
    if (IsVorbisType()) m_vorbis.SetStartTime(unixSeconds);
    if (IsPluginType()) m_plugin.SetStartTime(unixSeconds);
}

void C_AnyAudioFileIO::GetFileName(char* buffer, int size) const {
    if (buffer == nullptr || size <= 0) return;
    buffer[0] = '\0';
    if (IsWaveType()) m_wave.GetFileName(buffer, size);
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) m_text.GetFileName(buffer, size);
    if (IsVorbisType()) m_vorbis.GetFileName(buffer, size);
    if (IsPluginType()) m_plugin.GetFileName(buffer, size);
}

int C_AnyAudioFileIO::IsStream() const {
    return m_stream.load() ? 1 : 0;
}

void C_AnyAudioFileIO::NoteWhetherStream() {
    m_stream.store(NameIsStream());
}

bool C_AnyAudioFileIO::NameIsStream() const {
    char name[QFILE_MAX_FILENAME];
    GetFileName(name, sizeof name);
    // A scheme of at most five characters: "http://", "tcp://" and the like.
    for (int i = 0; i < 6 && name[i] != '\0'; ++i) {
        if (name[i] == ':') return name[i + 1] == '/' && name[i + 2] == '/';
    }
    return false;
}

std::string C_AnyAudioFileIO::GetLastErrorText() const {
    if (!m_errorText.empty()) return m_errorText;
    if (m_fileType == AUDIO_FILE_TYPE_UNKNOWN) return "unknown file format";
    if (IsWaveType()) return m_wave.GetLastErrorText();
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.GetLastErrorText();
    if (IsVorbisType()) return m_vorbis.GetLastErrorText();
    if (IsPluginType()) return m_plugin.GetLastErrorText();
    if (m_fileType <= AUDIO_FILE_TYPE_MP3) return "";
    return "unsupported file format";
}

void C_AnyAudioFileIO::GetLastErrorText(char* buffer, int size) const {
    CopyText(GetLastErrorText(), buffer, size);
}

int C_AnyAudioFileIO::IsInputOpen() const {
    if (IsWaveType()) return m_wave.IsInputOpen() ? 1 : 0;
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.IsInputOpen() ? 1 : 0;
    if (IsVorbisType()) return m_vorbis.IsInputOpen() ? 1 : 0;
    if (IsPluginType()) return m_plugin.IsInputOpen() ? 1 : 0;
    return 0;
}

int C_AnyAudioFileIO::IsOutputOpen() const {
    if (IsWaveType()) return m_wave.IsOutputOpen() ? 1 : 0;
    if (m_fileType == AUDIO_FILE_TYPE_TEXT) return m_text.IsOutputOpen() ? 1 : 0;
    if (IsVorbisType()) return m_vorbis.IsOutputOpen() ? 1 : 0;
    return 0;
}

int C_AnyAudioFileIO::AllParamsIncluded() const {
    switch (m_fileType) {
        case AUDIO_FILE_TYPE_OGG:
        case AUDIO_FILE_TYPE_TEXT:
        case AUDIO_FILE_TYPE_PLUGIN:
        case AUDIO_FILE_TYPE_STREAM_LOG:
        case AUDIO_FILE_TYPE_VT_BLOCK:
            return 1;
        default:
            return 0;  // wave types: the caller describes the samples (analysis dialog)
    }
}

std::string C_AnyAudioFileIO::DescribeMissingData() const {
    return IsWaveType() ? m_wave.DescribeMissingData() : std::string();
}

// ------------------------------------------------------------------------------------------
// Functions beside the class

void AudioFileTypeFilter(int type, std::string* filter, std::string* defaultExtension) {
    struct Entry {
        int type;
        const char* filter;
        const char* extension;
    };
    static constexpr Entry kEntries[] = {
        {AUDIO_FILE_TYPE_RAW, "Raw audio files (*.raw)|*.raw", "bin"},
        {AUDIO_FILE_TYPE_WAVE, "Wave Files (*.wav)|*.wav", "wav"},
        {AUDIO_FILE_TYPE_OGG, "Ogg Vorbis audio (*.ogg)|*.ogg", "ogg"},
        {AUDIO_FILE_TYPE_TEXT, "Audio samples as text (*.txt)|*.txt", "txt"},
        {AUDIO_FILE_TYPE_IQ8, "SETI 8-bit raw I/Q (*.dat)|*.dat", "dat"},
        {AUDIO_FILE_TYPE_STREAM_LOG, "Non-compressed stream logs (*.dat)|*.dat", "dat"},
        {AUDIO_FILE_TYPE_VT_BLOCK, "VLF-RX streams with VT_BLOCKs (*.vlfrx)|*.vlfrx", "vlfrx"},
        {AUDIO_FILE_TYPE_MP3, "MP3 compressed audio (*.mp3)|*.mp3", "mp3"},
    };
    Entry found{type, "Unknown / binary (*.bin)|*.bin", "bin"};
    for (const Entry& e : kEntries) {
        if (e.type == type) found = e;
    }
    if (filter != nullptr) *filter = found.filter;
    if (defaultExtension != nullptr) *defaultExtension = found.extension;
}

std::string AudioFileAuxName(const char* fileName) {
    std::string name = fileName != nullptr ? fileName : "";
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return name;
    return name.substr(0, dot) + ".aux";
}

int RoundToStandardSampleRate(double rate) {
    struct Window {
        double low;
        double high;
        int rate;
    };
    static constexpr Window kWindows[] = {
        {5400, 5600, 5512},    {7000, 9000, 8000},    {10000, 11500, 11025}, {11500, 13000, 12000},
        {15000, 17000, 16000}, {21000, 23000, 22050}, {31000, 33000, 32000}, {43000, 45000, 44100},
        {46000, 50000, 48000}, {94000, 98000, 96000},
    };
    for (const Window& w : kWindows) {
        if (rate > w.low && rate < w.high) return w.rate;
    }
    if (rate >= 190000 && rate < 194000) return 192000;
    if (!(rate > 0.0)) return 0;
    return rate < 2147483647.0 ? static_cast<int>(rate + 0.5) : 2147483647;
}

const char* AudioSampleTypeName(int bytesPerSample, int dataTypeFlags) {
    if (dataTypeFlags == AUDIO_DATA_FLOAT) {
        if (bytesPerSample == 4) return "float32";
        if (bytesPerSample == 8) return "float64";
        return "???";
    }
    if (dataTypeFlags != 0 && dataTypeFlags != AUDIO_DATA_UNSIGNED) return "???";
    const bool isUnsigned = dataTypeFlags == AUDIO_DATA_UNSIGNED;
    switch (bytesPerSample) {
        case 1:
            return isUnsigned ? "uns8" : "int8";
        case 2:
            return isUnsigned ? "uns16" : "int16";
        case 3:
            return isUnsigned ? "uns24" : "int24";
        case 4:
            return isUnsigned ? "uns32" : "int32";
        case 8:
            return isUnsigned ? "uns64" : "int64";
        default:
            return "???";
    }
}
