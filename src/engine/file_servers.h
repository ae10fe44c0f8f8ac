// The exchange of raw 16-bit sample files with external "server" programs, run by the main
// timer: the ADC-file server writes files of input samples that are read, entered into the
// upsampling buffer for the sound thread and deleted; the DAC-file server takes files of the
// chain's output that are written under a temporary name and renamed once the previous file
// was taken. Each server program is started once per run by its start command and stopped by
// its stop command at shut-down. Main thread only.
#pragma once

#include <atomic>
#include <cstdint>

// The name with the text from its last '.' replaced by ".tmp", or by ".tem" when that text
// already is ".tmp"; a name without '.' comes back unchanged. At most 255 characters, in a
// buffer that the next call overwrites.
const char* SOUND_MakeTempFileName(const char* fileName);

// One tick of the ADC-file server: false when the upsampling buffer had no room, so that the
// rest of the tick's sample-file work waits for the next tick.
bool SOUND_ServeAdcFileServer();
// One tick of the DAC-file server.
void SOUND_ServeDacFileServer();

// Closes the ADC file's reader when it is open (the devices are being re-opened).
void SOUND_CloseAdcFileReader();
// Runs the stop commands of the server programs that were started, and closes the files.
void SOUND_StopFileServers();

// The last error code of the sample-file exchange (2137 "output file not consumed", 2139
// "File doesnt exist", the reader's, writer's or system's code; 0 none), and the counts of
// values read from the ADC file and of points entered. Main thread writes, any reads.
extern std::atomic<int32_t> SOUND_FileServerErrorCode;
extern std::atomic<int64_t> SOUND_AdcFileValuesRead;
extern std::atomic<int64_t> SOUND_AdcFilePointsEntered;

// The audio and file layer's last error code (0..35, 2100..2145, or the system's), which the
// configuration dialog shows: the sample-file exchange is where audio files fail while running.
int32_t SOUND_GetLastAudioFileError();

// Forgets the servers' state (started flags, files, read position, counters): tests.
void SOUND_ResetFileServers();
