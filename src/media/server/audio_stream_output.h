// The audio stream output: sends the recorder's signal as a live stream to a server or a file,
// as the user's stream-output configuration file says; its connection log.
#pragma once

#include <cstdint>
#include <string>

// What the stream-output configuration file holds.
struct T_StreamOutConfig {
    char Server[255];
    char Password[80];
    double Quality;
    int32_t FileType;    // 3 Ogg/Vorbis, 7 uncompressed with headers, 8 VT_BLOCKs
    int32_t SampleType;  // of uncompressed blocks: 6 = 16-bit integers
};

// Reads the configuration file over the defaults in *config; false when it cannot be opened.
bool STREAMOUT_LoadConfig(const char* path, T_StreamOutConfig* config);

// Opens the stream; the open result, 1 = open.
int STREAMOUT_Start();
// Closes the stream output and frees its context.
void STREAMOUT_Stop();
// A start asked for by the user or the program's start: sets the output's option; when the
// start fails, the connection counts as lost and the reconnect countdown starts at the delay.
int STREAMOUT_StartOrWaitToReconnect();
// The start-up step: starts the stream output when the settings say so at program start.
void STREAMOUT_StartIfConfigured();
// The stream-output object's message callback (user pointer, kind, text, value).
void STREAMOUT_OnStreamMessage(void* user, int kind, const char* text, long value);
// Adds a line of kind 1 to the connection log.
void STREAMOUT_Log(const char* text);

// The connection log ring: 64 lines; a line is dropped while the ring is full.
inline constexpr int STREAMOUT_LOG_LINES = 64;
struct T_StreamOutLog {
    char Lines[STREAMOUT_LOG_LINES][256];
    int32_t WriteIndex;
    int32_t ReadIndex;
};
extern T_StreamOutLog StreamOutLog;
// The oldest unread line into buffer; false when there is none.
bool STREAMOUT_ReadLogLine(char* buffer, int size);
// The same for any ring of this shape (the stream server's event log is one).
void STREAMOUT_AddToRing(T_StreamOutLog* ring, const char* text);
bool STREAMOUT_ReadFromRing(T_StreamOutLog* ring, char* buffer, int size);

// The stream-output window while it is visible (its pointer), else null: only then does the
// stream object's message callback collect its messages into the connection log.
extern void* STREAMOUT_VisibleWindow;

// The window's status line: who holds the recorder's buffer, the reconnect countdown, or the
// stream object's state; *highlight is set when it is shown in light red. sendWaitMs is the
// recent send wait the window keeps.
std::string STREAMOUT_StatusText(int sendWaitMs, bool* highlight);
// The text of a stream object's state 2: its frames sent, formatted with the unit "Samples".
std::string STREAMOUT_FramesText(uint64_t frames);
