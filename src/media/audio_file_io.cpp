// The audio-file front end: file types and the choice of their back end, sample counting, the
// time of the next sample and the chunk info of every block read.
#include "media/audio_file_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "devices/winamp_host.h"
#include "media/aux_file.h"
#include "media/inet_client.h"
#include "media/stream_names.h"

namespace {

constexpr int kInfoTextSize = 1024;  // info texts of at most 1023 characters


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

// The temporary client's lines of kinds 1 and 2 (errors and the response header) go to the
// front end's message callback; its information lines are dropped.
struct T_TypeProbe {
    T_AudioFileMessageCallback Callback;
    void* User;
};

void OnTypeProbeEvent(void* user, T_INET_CLIENT* /*client*/, int category, const char* text, long value) {
    const auto* probe = static_cast<const T_TypeProbe*>(user);
    const int kind = category & ~8;
    if ((kind == 1 || kind == 2) && probe->Callback != nullptr && text != nullptr) {
        probe->Callback(probe->User, kind, text, value);
    }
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

void C_AnyAudioFileIO::SelectBackEnd() {
    switch (m_fileType) {
        case AUDIO_FILE_TYPE_RAW:
        case AUDIO_FILE_TYPE_WAVE:
        case AUDIO_FILE_TYPE_IQ8:
            m_backEnd = &m_wave;
            break;
        case AUDIO_FILE_TYPE_TEXT:
            m_backEnd = &m_text;
            break;
        case AUDIO_FILE_TYPE_OGG:
        case AUDIO_FILE_TYPE_STREAM_LOG:
        case AUDIO_FILE_TYPE_VT_BLOCK:
        case AUDIO_FILE_TYPE_STREAM_UNKNOWN:
            m_backEnd = &m_ogg;
            break;
        case AUDIO_FILE_TYPE_PLUGIN:
        case AUDIO_FILE_TYPE_MP3:
            m_backEnd = &m_plugin;
            break;
        default:
            m_none.SetFileType(m_fileType);
            m_backEnd = &m_none;
            break;
    }
}

// Passes the Ogg back end's lines on to the front end's callback.
void C_AnyAudioFileIO::ForwardVorbisMessage(void* user, int kind, const char* text, long value) {
    const auto* self = static_cast<const C_AnyAudioFileIO*>(user);
    if (self->m_messageCallback != nullptr) self->m_messageCallback(self->m_messageUser, kind, text, value);
}

int C_AnyAudioFileIO::SetMessageCallback(T_AudioFileMessageCallback callback, void* user) {
    m_messageCallback = callback;
    m_messageUser = user;
    m_ogg.Io().SetMessageCallback(ForwardVorbisMessage, this);
    return 1;
}

int C_AnyAudioFileIO::GetStreamState() const {
    return m_backEnd->GetStreamState();
}

int C_AnyAudioFileIO::GetStreamBitRate() const {
    return m_backEnd->GetStreamBitRate();
}

int64_t C_AnyAudioFileIO::GetSamplesSent() const {
    return m_backEnd->GetSamplesSent();
}

int C_AnyAudioFileIO::GetStreamLogInfo(T_StreamLogInfo* info) const {
    return m_backEnd->GetStreamLogInfo(info);
}

int C_AnyAudioFileIO::GetFirstReceivedBytes(uint8_t* buffer, int count) const {
    return m_backEnd->GetFirstReceivedBytes(buffer, count);
}

int C_AnyAudioFileIO::SetStreamLogFile(const char* fileName) {
    m_streamLogWanted = fileName != nullptr;
    m_streamLogName = fileName != nullptr ? fileName : "";
    m_ogg.Io().SetStreamLogFile(fileName);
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
    m_sampleIndex = 0;
    m_secondsSinceStart = 0.0;
    m_openName = fileName != nullptr ? fileName : "";
    m_fileType = INET_GetFileTypeFromName(fileName, typeHint);
    if (m_fileType == AUDIO_FILE_TYPE_UNKNOWN && PluginClaims(m_openName)) m_fileType = AUDIO_FILE_TYPE_PLUGIN;
    if (m_fileType == AUDIO_FILE_TYPE_STREAM_UNKNOWN) TypeFromContentType(fileName);
    SelectBackEnd();
    if (infoText != nullptr && infoTextSize > 0) infoText[0] = '\0';
    if (m_fileType == AUDIO_FILE_TYPE_UNKNOWN && !m_errorText.empty()) return 0;

    char info[kInfoTextSize] = "";
    const bool ok = m_backEnd->InOpen(fileName, &m_fileType, openOptions, info, sizeof info,
                                      &m_auxRow.ChunkInfo);
    SelectBackEnd();  // the back end may have named the type it found
    if (!ok && m_backEnd->OpenFailureText() != nullptr) m_errorText = m_backEnd->OpenFailureText();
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
    m_auxRow.ChunkInfo.TotalSampleCounter = 0;  // the record describes the file's first sample
    m_auxRowAhead = m_auxRow;
    m_storedAtOpen = m_auxRow.ChunkInfo;
    NoteWhetherStream();
    return ok ? 1 : 0;
}

int C_AnyAudioFileIO::RefuseRateBelow(double lowest) {
    if (IsInputOpen() == 0 || !(m_sampleRate < lowest)) return IsInputOpen() != 0 ? 1 : 0;
    char text[84];
    std::snprintf(text, sizeof text, "sample rate %.6g S/s: the analyser needs %.6g S/s", m_sampleRate, lowest);
    CloseFile("sample rate too low");
    m_errorText = text;
    return 0;
}

void C_AnyAudioFileIO::TypeFromContentType(const char* url) {
    // The client's record holds its send queue (half a megabyte): never on the stack.
    auto client = std::make_unique<T_INET_CLIENT>();
    T_TypeProbe probe{m_messageCallback, m_messageUser};
    INET_InitClient(client.get(), OnTypeProbeEvent, &probe);
    const bool connected = OpenAndRead(client.get(), url, 2000, INET_OPEN_HEADER_ONLY, nullptr, 0) >= 0;
    // A raw TCP source sends no header: the stream reader tells its type by its first bytes.
    if (connected && client->SchemeCode == INET_SCHEME_HTTP) {
        m_fileType = INET_FileTypeFromMimeType(client->ContentType, AUDIO_FILE_TYPE_UNKNOWN);
        if (m_fileType == AUDIO_FILE_TYPE_UNKNOWN) {
            m_errorText = std::string("Cannot guess file type from \"") + client->ContentType + "\"";
        }
    }
    char reason[64];
    std::snprintf(reason, sizeof reason, "after type detection ('%s')", INET_MimeTypeName(m_fileType));
    INET_CloseClient(client.get(), reason);
}

void C_AnyAudioFileIO::FillChunkInfoTime(T_ChunkInfo* chunkInfo) const {
    if (chunkInfo == nullptr) return;
    chunkInfo->RelativeTime = m_secondsSinceStart;
    chunkInfo->UnixTime = m_nextSampleTime;
}

int C_AnyAudioFileIO::ReadSamples(int options, int count, float* first, float* second,
                                  T_ChunkInfo* chunkInfo, char* auxText, int auxTextSize) {
    const bool rowCovers = m_auxActive && ReadAuxDataLine(m_sampleIndex) != 0;
    if (chunkInfo != nullptr) {
        const T_ChunkInfo& stored = m_auxRow.ChunkInfo;
        if (rowCovers) {
            // The covering row's record with the time of this block.
            *chunkInfo = stored;
            FillChunkInfoTime(chunkInfo);
        } else {
            // The stored record (the file's own, or the last ".aux" row's), as far as the
            // caller's record reaches, moved along its time axis to this block's first sample.
            T_ChunkInfo advanced;
            ChunkInfo_CopyAndAdvance(
                &stored, static_cast<double>(static_cast<int64_t>(m_sampleIndex) - stored.TotalSampleCounter),
                &advanced);
            ChunkInfo_Copy(&advanced, chunkInfo, chunkInfo->StructSize);
        }
    }
    if (auxText != nullptr && auxTextSize > 0)
        CopyText(rowCovers ? m_auxRow.Text : "", auxText, auxTextSize);

    const int result = m_backEnd->ReadSamples(options, count, first, second, chunkInfo);
    if (chunkInfo != nullptr) {
        if (rowCovers) ApplyAuxRow(chunkInfo);
        const double nominal = m_nominalSampleRate;
        if (nominal > 0.0 && (chunkInfo->PrecSamplingRate < 0.9 * nominal ||
                              chunkInfo->PrecSamplingRate > 1.1 * nominal)) {
            chunkInfo->PrecSamplingRate = nominal;
        }
    }
    if (result > 0) {
        const int frames = m_backEnd->FramesRead(result, options);
        m_totalSampleCounter += static_cast<uint64_t>(frames);
        m_sampleIndex += static_cast<uint64_t>(frames);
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
    SelectBackEnd();

    const int ok = m_backEnd->OutOpen(fileName, m_fileType, append, options, bitsPerSample,
                                      channels, chunkInfo);
    const int64_t framesThere = ok ? m_backEnd->FramesAlreadyThere() : -1;
    if (framesThere >= 0) {
        // Sample numbers of the ".aux" rows go on from the samples already there.
        m_appending = true;
        m_totalSampleCounter = static_cast<uint64_t>(framesThere);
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
    return m_backEnd->WriteHeader(m_fileType, chunkInfo, info.c_str());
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
    return m_backEnd->WriteSamples(data, chunkInfo, auxText);
}

int C_AnyAudioFileIO::CloseFile(const char* reason) {
    // Every back end: a type change never leaves the previous type's file open.
    bool anyOpen = false;
    for (C_AudioFileBackEnd* backEnd : {static_cast<C_AudioFileBackEnd*>(&m_wave),
                                        static_cast<C_AudioFileBackEnd*>(&m_text),
                                        static_cast<C_AudioFileBackEnd*>(&m_ogg),
                                        static_cast<C_AudioFileBackEnd*>(&m_plugin)}) {
        anyOpen = backEnd->Close(reason) || anyOpen;
    }
    const bool auxOpen = QFILE_IsOpen(&m_auxFile) != 0;
    if (auxOpen) QFILE_Close(&m_auxFile);
    m_appending = false;
    NoteWhetherStream();
    return (auxOpen || anyOpen) ? 1 : 0;
}

void C_AnyAudioFileIO::FreeResources() {
    CloseFile(nullptr);
}

// ------------------------------------------------------------------------------------------
// Parameters and properties, by file type

int64_t C_AnyAudioFileIO::GetParameterByID(int id) const {
    return m_backEnd->GetParameterByID(id);
}

double C_AnyAudioFileIO::GetParameterDouble(int id) const {
    return m_backEnd->GetParameterDouble(id);
}

int C_AnyAudioFileIO::SetParameterByID(int id, int64_t value) {
    if (id == AUDIO_PARAM_FILE_TYPE && value != m_fileType) {
        CloseFile("to switch format");
        m_fileType = static_cast<int>(value);
        SelectBackEnd();
        NoteWhetherStream();
    }
    const int result = m_backEnd->SetParameterByID(id, value);
    if (id == AUDIO_PARAM_CURRENT_INDEX && result == 1 && value >= 0 && IsInputOpen() != 0)
        MoveToSampleIndex(static_cast<uint64_t>(value));
    return result;
}

void C_AnyAudioFileIO::MoveToSampleIndex(uint64_t index) {
    if (m_nominalSampleRate > 0.0) {
        const double seconds =
            (static_cast<double>(index) - static_cast<double>(m_sampleIndex)) / m_nominalSampleRate;
        m_secondsSinceStart += seconds;
        m_nextSampleTime += seconds;
    }
    m_sampleIndex = index;
    // The rows are read forwards only: a seek before the current row reads them from the start.
    if (m_auxActive && (!m_auxRow.Valid || index < m_auxRow.SampleNr)) RestartAuxRows();
}

double C_AnyAudioFileIO::GetSampleRate() const {
    return m_backEnd->GetSampleRate();
}

void C_AnyAudioFileIO::SetSampleRate(double rate) {
    m_backEnd->SetSampleRate(rate);
}

int C_AnyAudioFileIO::GetNrChannels() const {
    return m_backEnd->GetNrChannels();
}

void C_AnyAudioFileIO::SetNrChannels(int channels) {
    m_backEnd->SetNrChannels(channels);
}

int C_AnyAudioFileIO::GetBitsPerSample() const {
    return m_backEnd->GetBitsPerSample();
}

void C_AnyAudioFileIO::SetDataType(int bytesPerSample, int dataTypeFlags) {
    m_backEnd->SetDataType(bytesPerSample, dataTypeFlags);
}

void C_AnyAudioFileIO::GetDataType(int* bytesPerSample, int* dataTypeFlags) const {
    m_backEnd->GetDataType(bytesPerSample, dataTypeFlags);
}

void C_AnyAudioFileIO::SetFullScaleValue(double value) {
    m_backEnd->SetFullScaleValue(value);
}

double C_AnyAudioFileIO::GetFrequencyOffset() const {
    return m_backEnd->GetFrequencyOffset();
}

int C_AnyAudioFileIO::SetFrequencyOffset(double hertz) {
    return m_backEnd->SetFrequencyOffset(hertz);
}

double C_AnyAudioFileIO::GetCurrentPositionInSeconds() const {
    return m_backEnd->GetCurrentPositionInSeconds();
}

double C_AnyAudioFileIO::GetStartTime() const {
    return m_backEnd->GetStartTime();
}

void C_AnyAudioFileIO::SetStartTime(double unixSeconds) {
    for (T_ChunkInfo* stored : {&m_auxRow.ChunkInfo, &m_storedAtOpen}) {
        stored->UnixTime = unixSeconds;
        if (unixSeconds > 0.0) stored->ValidityFlags |= CHUNK_INFO_VALID_DATE | CHUNK_INFO_TIME_OK;
    }
    m_backEnd->SetStartTime(unixSeconds);
}

void C_AnyAudioFileIO::GetFileName(char* buffer, int size) const {
    if (buffer == nullptr || size <= 0) return;
    buffer[0] = '\0';
    m_backEnd->GetFileName(buffer, size);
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
    return m_backEnd->GetLastErrorText();
}

void C_AnyAudioFileIO::GetLastErrorText(char* buffer, int size) const {
    CopyText(GetLastErrorText(), buffer, size);
}

int C_AnyAudioFileIO::IsInputOpen() const {
    return m_backEnd->IsInputOpen() ? 1 : 0;
}

int C_AnyAudioFileIO::IsOutputOpen() const {
    return m_backEnd->IsOutputOpen() ? 1 : 0;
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
    return m_backEnd->DescribeMissingData();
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
