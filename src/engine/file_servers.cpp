// The external sample-file servers: reading the ADC server's files into the upsampling buffer,
// writing the DAC output buffer into files for the DAC server, and their programs' start and
// stop.
#include "engine/file_servers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/user_config.h"
#include "dsp/chunk_info.h"
#include "engine/sound_module.h"
#include "engine/tap_points.h"
#include "media/raw_sample_files.h"
#include "platform/process_spawn.h"
#include "util/error_history.h"

// Moves samples between the sound buffers and raw files in small steps, one call per tick, without
// waiting for the external programs. On the input side a file is opened when it appears, read into
// the upsampling buffer over as many ticks as needed, then closed and deleted. On the output side
// a temporary file stays open across ticks until the agreed name is free, and is then closed and
// renamed. Both directions share one work buffer and one error code, so the code shows whichever
// failure was stored last.
std::atomic<int32_t> SOUND_FileServerErrorCode{0};
std::atomic<int64_t> SOUND_AdcFileValuesRead{0};
std::atomic<int64_t> SOUND_AdcFilePointsEntered{0};

int32_t SOUND_GetLastAudioFileError()
{
    return SOUND_FileServerErrorCode.load();
}

namespace {

constexpr int32_t kOutputFileNotConsumed = 2137;
constexpr int kMaxPointsPerRead = 16384;
// With 16384 points per read, a tick enters at most 65536 points, and the DAC side's nine passes
// read at most 147456.
constexpr int kAdcPasses = 4;
constexpr int kDacPasses = 9;

struct T_ServerProgram {
    bool Started = false;
    // Is -1 when there is no process left to collect.
    pid_t Pid = -1;
};

CAudioFileReader s_adcReader;
CAudioFileWriter s_dacWriter;
T_ServerProgram s_adcProgram;
T_ServerProgram s_dacProgram;
// Position in SOUND_DacOutputBuffer, kept between ticks. ReadSamples moves it on, and a pass that
// could not write puts it back.
uint64_t s_dacReadIndex = 0;
// The work buffer of both servers: 16384 points of at most two channels.
float s_work[2 * kMaxPointsPerRead];

bool HasCommand(const char* command)
{
    // An empty command or one starting with a blank counts as none. The cast keeps bytes from 0x80
    // up, as in UTF-8 text, from comparing as negative where char is signed.
    return static_cast<unsigned char>(command[0]) > ' ';
}

// Started once per run: a program that failed to start is not tried on every tick either.
void StartServerProgram(T_ServerProgram& program, const char* command)
{
    // Without a command Started stays false, so one entered later is still run on a following
    // tick.
    if (program.Started || !HasCommand(command)) return;
    program.Started = true;
    const int error = PLAT_StartProgram(command, &program.Pid);
    if (error != 0) {
        program.Pid = -1;
        SOUND_FileServerErrorCode.store(error);
    }
}

// A server program that ended is collected, so that it leaves no zombie behind.
void ReapServerProgram(T_ServerProgram& program)
{
    // The Pid is dropped once collected, because the system may give the same number to an
    // unrelated process.
    if (program.Pid > 0 && PLAT_ReapProgram(program.Pid)) program.Pid = -1;
}

void StopServerProgram(T_ServerProgram& program, const char* stopCommand)
{
    if (!program.Started) return;
    // Cleared first, so that a second stop does not run the stop command again.
    program.Started = false;
    if (HasCommand(stopCommand)) {
        pid_t pid = -1;
        if (PLAT_StartProgram(stopCommand, &pid) == 0) {
            // Not waited for: the stop command may take its time; a later reap or the end of
            // this process collects it.
            PLAT_ReapProgram(pid);
        }
    }
    ReapServerProgram(program);
}

bool FileExists(const char* name)
{
    struct stat st {};
    return ::stat(name, &st) == 0;
}

}  // namespace

const char* SOUND_MakeTempFileName(const char* fileName)
{
    static char name[256];
    std::snprintf(name, sizeof name, "%s", fileName != nullptr ? fileName : "");
    char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return name;
    // A final name that itself ends in .tmp needs another ending, or the file being written would
    // already carry the agreed name.
    const char* replacement = std::strcmp(dot, ".tmp") == 0 ? ".tem" : ".tmp";
    const size_t room = sizeof name - static_cast<size_t>(dot - name);
    std::snprintf(dot, room, "%s", replacement);
    return name;
}

bool SOUND_ServeAdcFileServer()
{
    ReapServerProgram(s_adcProgram);
    if (!s_adcReader.IsOpen()) {
        StartServerProgram(s_adcProgram, UConfig.CmdToStartADCfile);
        // Tried on every tick while no file is open. Once it succeeds, only an earlier "not found"
        // code is cleared; other errors stay visible.
        if (s_adcReader.Open(UConfig.ConsADCfile, AUDIO_SAMPLE_FORMAT_S16) != 0) {
            if (SOUND_FileServerErrorCode.load() == AUDIO_ERROR_FILE_NOT_FOUND) SOUND_FileServerErrorCode.store(0);
        } else {
            SOUND_FileServerErrorCode.store(s_adcReader.GetErrorCode());
        }
    }
    for (int pass = 0; pass < kAdcPasses; ++pass) {
        // After the file was closed at its end this ends the loop, so the next file is opened on
        // the next tick at the earliest.
        if (SOUND_PowerSuspend.load() != 0 || !s_adcReader.IsOpen()) break;
        int free = SOUND_UpsamplingBuffer.GetFreeSpace();
        // Keeps the read within s_work: 16384 points of two values fill its 32768 floats exactly.
        if (free > kMaxPointsPerRead) free = kMaxPointsPerRead;
        const int valuesPerPoint = SOUND_UpsamplingBuffer.GetValuesPerPoint();
        const int n = free * valuesPerPoint;
        if (n < 1) return false;
        const int got = s_adcReader.Read(s_work, n);
        if (got < 0) {
            SOUND_FileServerErrorCode.store(s_adcReader.GetErrorCode());
        } else if (got == 0) {
            // The server's file is used up: it may write the next one under the same name.
            if (s_adcReader.Close() == 0) {
                SOUND_FileServerErrorCode.store(s_adcReader.GetErrorCode());
            } else if (::unlink(UConfig.ConsADCfile) != 0) {
                SOUND_FileServerErrorCode.store(errno);
            }
        } else {
            SOUND_AdcFileValuesRead.fetch_add(got);
            const int points = got / valuesPerPoint;
            T_ChunkInfo info;
            ChunkInfo_Init(&info);
            info.NrOfSamplePoints = points;
            info.ChannelsPerSample = SOUND_UpsamplingBuffer.GetNumChannels();
            // Counts the points entered before this block, so it must be read before the fetch_add
            // below.
            info.TotalSampleCounter = SOUND_AdcFilePointsEntered.load();
            info.PrecSamplingRate = UConfig.SampleRate;
            info.ValidityFlags |= CHUNK_INFO_VALID_SAMPLE_RATE;
            const int entered = SOUND_UpsamplingBuffer.EnterSamples(s_work, points, &info);
            SOUND_AdcFilePointsEntered.fetch_add(entered);
            SOUND_PublishedComponentStates[SOUND_PUB_UPSAMPLING_SAMPLES].fetch_add(entered);
            // The read was limited to the free space, so fewer entered points than offered are
            // unexpected here.
            if (entered < points) DEBUG_BreakHook();
        }
    }
    return true;
}

void SOUND_ServeDacFileServer()
{
    ReapServerProgram(s_dacProgram);
    StartServerProgram(s_dacProgram, UConfig.CmdToStartDACfile);
    if (!s_dacWriter.IsOpen()) {
        if (s_dacWriter.Open(SOUND_MakeTempFileName(UConfig.ProdDACfile), AUDIO_SAMPLE_FORMAT_S16) == 0) {
            SOUND_FileServerErrorCode.store(s_dacWriter.GetErrorCode());
        }
    }
    for (int pass = 0; pass < kDacPasses; ++pass) {
        // Remembered because ReadSamples advances the index before it is known whether the points
        // can be written.
        const uint64_t readIndex = s_dacReadIndex;
        const int got = SOUND_DacOutputBuffer.ReadSamples(kMaxPointsPerRead, &s_dacReadIndex, s_work, nullptr, nullptr);
        if (got < 0) break;
        if (got == 0) continue;
        // Falls back to 1, as the sample size does below, so that bytesPerPoint cannot become a
        // zero divisor.
        const int components = SOUND_DacOutputBuffer.ValuesPerPoint > 0 ? SOUND_DacOutputBuffer.ValuesPerPoint : 1;
        const int sampleSize = AUDIO_SampleFormatSize(s_dacWriter.GetSampleFormat());
        const int64_t bytesPerPoint = static_cast<int64_t>(components) * (sampleSize > 0 ? sampleSize : 1);
        int64_t allowed = got;
        if (UConfig.MaxServerFileSizeKb > 0) {
            // Room left in the file, in points: with a limit of 64 KB and two 16-bit values per
            // point, an empty file takes 65536 / 4 = 16384 points. A limit of 0 or less leaves the
            // size open.
            const int64_t room = (static_cast<int64_t>(UConfig.MaxServerFileSizeKb) * 1024 - s_dacWriter.GetBytesWritten()) /
                                 bytesPerPoint;
            if (room < allowed) allowed = room;
        }
        if (allowed <= 0) {
            // The consumer has not taken the last file: keep the points for the next one.
            s_dacReadIndex = readIndex;
            SOUND_FileServerErrorCode.store(kOutputFileNotConsumed);
            break;
        }
        if (s_dacWriter.Write(s_work, static_cast<int32_t>(allowed * components)) == 0) {
            s_dacReadIndex = readIndex;
            SOUND_FileServerErrorCode.store(s_dacWriter.GetErrorCode());
            break;
        }
        // A write that worked shows there is room again, so this one code is withdrawn; other
        // errors are left standing.
        if (SOUND_FileServerErrorCode.load() == kOutputFileNotConsumed) SOUND_FileServerErrorCode.store(0);
    }
    // The check for the final name matters because rename silently replaces an existing file,
    // which would destroy output that the consumer has not taken yet. After the hand-over the
    // writer is closed, and the next tick opens a new temporary file.
    if (s_dacWriter.IsOpen() && s_dacWriter.GetBytesWritten() > 15 && !FileExists(UConfig.ProdDACfile)) {
        // The consumer took the previous file: hand over this one under the agreed name.
        if (s_dacWriter.Close() == 0) {
            SOUND_FileServerErrorCode.store(s_dacWriter.GetErrorCode());
        } else if (std::rename(SOUND_MakeTempFileName(UConfig.ProdDACfile), UConfig.ProdDACfile) != 0) {
            SOUND_FileServerErrorCode.store(errno);
        }
    }
}

void SOUND_CloseAdcFileReader()
{
    if (s_adcReader.IsOpen()) s_adcReader.Close();
}

void SOUND_StopFileServers()
{
    // Both files are closed before any stop command runs. The DAC file is not renamed here, so
    // unfinished output stays under its temporary name.
    s_adcReader.Close();
    s_dacWriter.Close();
    StopServerProgram(s_adcProgram, UConfig.CmdToStopADCfile);
    StopServerProgram(s_dacProgram, UConfig.CmdToStopDACfile);
}

void SOUND_ResetFileServers()
{
    s_adcReader.Close();
    s_dacWriter.Close();
    // Only the records are cleared: no stop command runs, and the next tick may start the programs
    // again.
    s_adcProgram = T_ServerProgram{};
    s_dacProgram = T_ServerProgram{};
    s_dacReadIndex = 0;
    SOUND_FileServerErrorCode.store(0);
    SOUND_AdcFileValuesRead.store(0);
    SOUND_AdcFilePointsEntered.store(0);
}
