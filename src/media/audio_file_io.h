// The audio-file front end: the one object through which the program opens, reads, writes
// and closes audio files. It picks the back end from the file type (wave and raw files, audio
// text files), counts the samples, keeps the time of the next sample, hands every block its
// chunk info, and keeps the ".aux" file beside a recording.
//
// Ogg/Vorbis files, streams of time-stamped blocks and network streams go to the Ogg back end;
// files that only a Winamp-style input plug-in decodes (MP3 and others) to the plug-in reader.
// Every back end implements one interface (media/audio_file_back_end.h); the front end hands
// each call to the back end of the current type.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/chunk_info.h"
#include "media/audio_file_back_ends.h"
#include "media/audio_file_types.h"
#include "util/qfile.h"

// The lowest rate the analysis input can run at: the sound thread's shortest chunk (64 frames)
// must not last longer than its longest chunk time (2 s). A file whose header claims less
// (1 or 2 samples per second) would otherwise be played over hours.
inline constexpr double AUDIO_LOWEST_INPUT_RATE = 32.0;

// Called as (user pointer, kind, text, value): kind 0 information, 1 error, 2 a line of the
// network client (flag 8 may be added to lines from the network client).
using T_AudioFileMessageCallback = void (*)(void* user, int kind, const char* text, long value);

// One row of the ".aux" file as the reader keeps it: the chunk info that the row's data went
// into, its free text, the index of the first sample it applies to, and whether it holds a row.
struct T_AuxDataRow {
    T_ChunkInfo ChunkInfo;
    std::string Text;  // at most 254 characters
    uint64_t SampleNr = 0;
    bool Valid = false;
};

class C_AnyAudioFileIO {
  public:
    C_AnyAudioFileIO();
    virtual ~C_AnyAudioFileIO();
    C_AnyAudioFileIO(const C_AnyAudioFileIO&) = delete;
    C_AnyAudioFileIO& operator=(const C_AnyAudioFileIO&) = delete;

    // --- Streams (kept for the back end that serves them) ---
    int SetMessageCallback(T_AudioFileMessageCallback callback, void* user);
    int SetStreamLogFile(const char* fileName);
    // The Ogg back end's stream: its state (0 passive, 1 receiving, 2 sending, 3 waiting for
    // the connection, 4 failed, 5 waiting for a time stamp), bits per second, frames sent and
    // its log; all 0 for the other types.
    int GetStreamState() const;
    int GetStreamBitRate() const;
    int64_t GetSamplesSent() const;
    int GetStreamLogInfo(T_StreamLogInfo* info) const;
    // Up to count of the first bytes a network input (types 3, 7 and 8) received; how many.
    int GetFirstReceivedBytes(uint8_t* buffer, int count) const;

    // --- Input ---

    // Opens a file for reading. typeHint is the type when the name does not tell it. The
    // info text stored with the recording goes to infoText (at most infoTextSize - 1
    // characters). 1 on success, 0 with the error text set.
    int InOpen(const char* fileName, int typeHint, int openOptions, char* infoText,
               int infoTextSize);

    // Reads up to count frames (in I/Q mode, options & AUDIO_READ_IQ, count values). The chunk
    // info receives rate, time, radio frequency and position of the block, auxText the free
    // text of the ".aux" row that covers it. Returns the back end's count, 0 at the end.
    int ReadSamples(int options, int count, float* first, float* second, T_ChunkInfo* chunkInfo,
                    char* auxText, int auxTextSize);

    // --- Output ---

    // Opens a file for writing. options: AUDIO_OUT_INF1 writes an "inf1" chunk into wave
    // files, AUDIO_OUT_AUX_FILE (with an auxInterval above 0) the ".aux" file; auxSeparator is
    // its column separator (blank, comma, semicolon or tab). 1 on success, else 0.
    int OutOpen(const char* fileName, int typeHint, int append, int options, int bitsPerSample,
                int channels, const T_ChunkInfo* chunkInfo, double auxInterval, char auxSeparator);

    // Writes the header (and creates the ".aux" file when asked for). 1 on success.
    int WriteHeader(const T_ChunkInfo* chunkInfo);

    // Writes chunkInfo->NrOfSamplePoints frames of chunkInfo->ChannelsPerSample interleaved
    // floats; an ".aux" row goes before them when the position data changed. Returns the
    // frames written, or 0 or less on failure (the error text says why).
    int WriteSamples(const float* data, const T_ChunkInfo* chunkInfo, const char* auxText);

    // Closes what is open. 1 when something was open.
    int CloseFile(const char* reason = nullptr);
    void FreeResources();

    // --- The ".aux" file ---
    void SetAuxDataHeader(const char* text);
    int WriteAuxDataLine(uint64_t sampleNr, const T_ChunkInfo* chunkInfo, const char* text);
    int ReadAuxDataLine(uint64_t sampleIndex);

    // --- Parameters and properties ---
    int64_t GetParameterByID(int id) const;
    double GetParameterDouble(int id) const;
    int SetParameterByID(int id, int64_t value);
    uint64_t GetTotalSampleCount() const { return m_totalSampleCounter; }
    void FillChunkInfoTime(T_ChunkInfo* chunkInfo) const;
    double GetSampleRate() const;
    void SetSampleRate(double rate);
    int GetNrChannels() const;
    void SetNrChannels(int channels);
    int GetBitsPerSample() const;
    void SetDataType(int bytesPerSample, int dataTypeFlags);
    void GetDataType(int* bytesPerSample, int* dataTypeFlags) const;
    void SetFullScaleValue(double value);
    double GetFrequencyOffset() const;
    int SetFrequencyOffset(double hertz);
    double GetCurrentPositionInSeconds() const;
    double GetStartTime() const;
    void SetStartTime(double unixSeconds);
    void GetFileName(char* buffer, int size) const;
    const std::string& GetOpenName() const { return m_openName; }
    // Whether the file's name is a network address. Answered without the lock that guards the
    // rest of a file object shared between threads: the sound thread asks before it takes it.
    int IsStream() const;
    void GetLastErrorText(char* buffer, int size) const;
    std::string GetLastErrorText() const;
    int IsInputOpen() const;
    int IsOutputOpen() const;
    int AllParamsIncluded() const;
    // An open input whose rate is below lowest is closed, with an error text that names the
    // rate; returns 1 when the input stays open.
    int RefuseRateBelow(double lowest);
    // For an input file that ends before its header says: how much it holds against what the
    // header gives ("ends early: ..."); empty otherwise.
    std::string DescribeMissingData() const;
    int GetFileType() const { return m_fileType; }

  private:
    // A stream of unknown type: a temporary client asks the server, and an HTTP answer's
    // Content-Type gives the type; one that names none fails the open ("Cannot guess file type
    // from ..."). Raw TCP and a failed connection leave the type to the stream reader.
    void TypeFromContentType(const char* url);
    // Points m_backEnd at the back end of m_fileType (after every change of the type).
    void SelectBackEnd();
    static void ForwardVorbisMessage(void* user, int kind, const char* text, long value);
    bool NameIsStream() const;
    void NoteWhetherStream();  // after every change of the type or the back end's file
    bool CreateAuxFile();
    bool ReadNextAuxRow();
    void ApplyAuxRow(T_ChunkInfo* chunkInfo) const;
    // After a seek of the input: the index, the times and the ".aux" rows follow it.
    void MoveToSampleIndex(uint64_t index);
    // The ".aux" file read again from its first row, as after the open.
    void RestartAuxRows();

    T_AudioFileMessageCallback m_messageCallback = nullptr;
    void* m_messageUser = nullptr;
    int m_fileType = AUDIO_FILE_TYPE_UNKNOWN;
    int m_outChannels = 0;
    int m_outBytesPerFrame = 0;
    uint64_t m_totalSampleCounter = 0;  // frames read or written since the open
    uint64_t m_sampleIndex = 0;  // input: index of the next frame in the file (follows seeks)
    int64_t m_lastAuxUpdate = -1;       // update counter of the last ".aux" row written
    double m_sampleRate = 0.0;
    double m_nominalSampleRate = 0.0;
    double m_auxInterval = 0.0;
    long double m_nextSampleTime = 0.0L;  // Unix seconds
    double m_secondsSinceStart = 0.0;
    std::string m_errorText;  // empty when the back end's text applies
    std::string m_auxColumnTitles;
    std::string m_openName;
    std::string m_streamLogName;
    bool m_streamLogWanted = false;
    std::atomic<bool> m_stream{false};  // NameIsStream() as of the last change
    bool m_headerPending = false;
    bool m_appending = false;  // the output continues an existing recording
    C_WaveFileBackEnd m_wave;
    C_TextFileBackEnd m_text;
    C_OggFileBackEnd m_ogg;
    C_PluginFileBackEnd m_plugin;
    C_NoFileBackEnd m_none;
    C_AudioFileBackEnd* m_backEnd = &m_none;  // the back end of m_fileType
    T_QFile m_auxFile;
    char m_auxSeparator = ' ';
    int m_outputOptions = 0;
    bool m_auxActive = false;
    int32_t m_auxRowsRead = 0;
    T_AuxDataRow m_auxRow;  // the row whose data is delivered; before that the stored chunk info
    T_AuxDataRow m_auxRowAhead;  // the row read ahead: its sample number ends the current one
    T_ChunkInfo m_storedAtOpen{};  // the stored chunk info as the open made it (and the start
                                   // time set since): what a seek back to the rows' start finds
};

// File-dialog filter and default extension of a file type.
void AudioFileTypeFilter(int type, std::string* filter, std::string* defaultExtension);

// The name with the part after its last '.' replaced by "aux" (unchanged without a '.').
std::string AudioFileAuxName(const char* fileName);

// The integer rate used for Ogg output: common rates snap to their nominal value.
int RoundToStandardSampleRate(double rate);

// "int16", "uns8", "float32", ... for a sample format; "???" for others.
const char* AudioSampleTypeName(int bytesPerSample, int dataTypeFlags);
