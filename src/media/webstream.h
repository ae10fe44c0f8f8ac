// The web stream module: the stream-input request that the web stream window, the interpreter
// and the main timer post, the window's event log (lines, hex dumps of received bytes,
// separators) and its status text. The window itself (media/ui/webstream_form.h) connects
// through WEBSTREAM_WindowHooks; without it the log and the status go nowhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class C_AnyAudioFileIO;

// The stream-input request: 0 none, 1 start, 2 stop; served and cleared by the main timer.
extern int32_t WEBSTREAM_ConnectRequest;

constexpr int WEBSTREAM_LOG_MAX_LINES = 1000;
constexpr int WEBSTREAM_LOG_LINE_SIZE = 512;
// Kind flag of a log line that asks for the time in front of it.
constexpr int WEBSTREAM_LOG_TIME = 8;

struct T_WebstreamWindowHooks {
    bool (*Exists)() = nullptr;
    bool (*IsVisible)() = nullptr;
    bool (*Show)() = nullptr;  // creates the window when needed; false when it cannot
    void (*Close)() = nullptr;
    // Adds lines to the event log; `limit` deletes the oldest beyond 1,000 first, `fixedFont`
    // switches the log to the hex dump's font.
    void (*AddLines)(const std::vector<std::string>& lines, bool limit, bool fixedFont) = nullptr;
    // The status text and the file type the stream reports (-1 when none).
    void (*SetStatus)(const std::string& text, int fileType) = nullptr;
};
extern T_WebstreamWindowHooks WEBSTREAM_WindowHooks;

bool WEBSTREAM_IsFormVisible();
int WEBSTREAM_ShowForm();
// Closes the window when it is open.
void WEBSTREAM_CloseWindow();

// One line into the event log; the text is taken as it is (never as a format).
void WEBSTREAM_Log(int flags, const char* text);
void WEBSTREAM_LogHexDump(const uint8_t* bytes, int count);
void WEBSTREAM_LogSeparator();
bool WEBSTREAM_IsLogPaused();
void WEBSTREAM_SetLogPaused(bool paused);
void WEBSTREAM_UpdateStatus(const C_AnyAudioFileIO* input);

// The received bytes as log lines: a hex dump (true) when more than one in twenty bytes
// cannot be shown as text, else the text's lines.
bool WEBSTREAM_DumpLines(const uint8_t* bytes, int count, std::vector<std::string>* lines);
// The status text of the input and the file type it reports (-1 when it reports none).
std::string WEBSTREAM_StatusText(const C_AnyAudioFileIO* input, int* fileType);

// The items of the format list and the file types they store.
constexpr int WEBSTREAM_FORMAT_ITEMS = 6;
extern const char* const WEBSTREAM_FormatTexts[WEBSTREAM_FORMAT_ITEMS];
int WEBSTREAM_FileTypeOfItem(int item);
int WEBSTREAM_ItemOfFileType(int fileType, int rawDataType);
// Gives a log file name the extension of the detected type when its name implies another;
// false when nothing changed (a name without '.' never changes).
bool WEBSTREAM_AdaptLogName(std::string* name, int detectedType);
