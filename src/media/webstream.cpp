// The web stream module: request, event log and status text of the web stream window.
#include "media/webstream.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dsp/time_base.h"
#include "media/audio_file_io.h"
#include "media/audio_file_types.h"
#include "media/stream_names.h"
#include "util/date_time.h"
#include "util/value_format.h"

// Passes log lines, byte dumps and a status text to a window that is reached through a table of
// hook functions, each tested for null before it is called. Log lines, separators and dumps go
// through AddLines, which drops them while no window exists; the pause flag holds back only the
// lines of WEBSTREAM_Log. The status text is built from the state of the stream and handed over
// together with a file type. The functions at the end translate between items of the format list,
// file types and file name extensions.
int32_t WEBSTREAM_ConnectRequest = 0;
T_WebstreamWindowHooks WEBSTREAM_WindowHooks;

// The order is an index shared with TYPES in WEBSTREAM_FileTypeOfItem and with the numbers
// returned by WEBSTREAM_ItemOfFileType, so a new or moved item must be changed in all three
// places.
const char* const WEBSTREAM_FormatTexts[WEBSTREAM_FORMAT_ITEMS] = {
    "Automatic detect (may fail for 'raw' streams)",
    "Compressed Ogg/Vorbis",
    "Uncompressed 'raw' 16 bit integer samples",
    "Uncompressed 'raw' 32 bit floating point samples",
    "Uncompressed, with stream info headers",
    "Uncompressed, with VLF-RX-tool blocks only",
};

namespace {

bool LogPaused = false;

// A missing Exists hook counts as no window, so callers need no separate test for hooks that were
// not installed.
bool WindowExists()
{
    return WEBSTREAM_WindowHooks.Exists != nullptr && WEBSTREAM_WindowHooks.Exists();
}

// Log lines and separators ask for the line limit and dumps do not; the fixed font is requested
// for hex dumps alone, whose columns must line up.
void AddLines(const std::vector<std::string>& lines, bool limit, bool fixedFont)
{
    if (WindowExists() && WEBSTREAM_WindowHooks.AddLines != nullptr) {
        WEBSTREAM_WindowHooks.AddLines(lines, limit, fixedFont);
    }
}

std::string Samples(double count)
{
    char text[64];
    UTL_FormatValueWithUnitText(text, sizeof text, 5 | UTL_FMT_BLANK_BEFORE_UNIT, "Samples", count);
    return text;
}

int KiloBitsPerSecond(int bitsPerSecond)
{
    // Dividing by a double keeps the fraction for ceil: 128000 gives 125, and 1000 gives 1, so a
    // small rate above zero never shows as 0.
    return static_cast<int>(std::ceil(bitsPerSecond / 1024.0));
}

}  // namespace

bool WEBSTREAM_IsFormVisible()
{
    return WindowExists() && WEBSTREAM_WindowHooks.IsVisible != nullptr && WEBSTREAM_WindowHooks.IsVisible();
}

int WEBSTREAM_ShowForm()
{
    if (WEBSTREAM_WindowHooks.Show == nullptr) return 0;
    return WEBSTREAM_WindowHooks.Show() ? 1 : 0;
}

void WEBSTREAM_CloseWindow()
{
    if (WEBSTREAM_WindowHooks.Close != nullptr) WEBSTREAM_WindowHooks.Close();
}

void WEBSTREAM_Log(int flags, const char* text)
{
    char line[WEBSTREAM_LOG_LINE_SIZE];
    int used = 0;
    if ((flags & WEBSTREAM_LOG_TIME) != 0) {
        UTL_FormatDateTime("hh:mm:ss.s ", TIM_GetCurrentUnixTime(), line, sizeof line);
        used = static_cast<int>(std::strlen(line));
    }
    // The text takes what the time stamp left of the buffer and is cut to fit; a null text logs an
    // empty line.
    std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "%s", text != nullptr ? text : "");
    if (LogPaused) return;
    AddLines({line}, true, false);
}

// Returns true when the lines are a hex dump and false when they are plain text. Earlier contents
// of the vector are discarded, and empty input leaves it empty.
bool WEBSTREAM_DumpLines(const uint8_t* bytes, int count, std::vector<std::string>* lines)
{
    lines->clear();
    if (bytes == nullptr || count <= 0) return false;
    int unprintable = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b != '\r' && b != '\n' && b != '\t' && (b < 0x20 || b > 0x7F)) ++unprintable;
    }
    // The limit is one byte in twenty, rounded up: 100 bytes may hold 5 unprintable ones and turn
    // to hex at the sixth, while 10 bytes still tolerate one.
    if (unprintable > (count + 19) / 20) {
        for (int offset = 0; offset < count; offset += 16) {
            const int n = count - offset < 16 ? count - offset : 16;
            char text[96];
            int used = std::snprintf(text, sizeof text, "%04X: ", offset);
            for (int i = 0; i < n; ++i) used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%02X ", bytes[offset + i]);
            std::string line(text);
            // A four-digit offset with its separator and 16 bytes of three characters make 54, so
            // padding to 55 leaves a blank before the text column and aligns a short last row.
            line.resize(55, ' ');
            for (int i = 0; i < n; ++i) {
                const uint8_t b = bytes[offset + i];
                line.push_back(b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.');
            }
            lines->push_back(line);
        }
        return true;
    }
    std::string line;
    for (int i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b == '\r' || b == '\n') {
            lines->push_back(line);
            line.clear();
        } else if (b == '\t') {
            // Beyond 255 characters the rest of a line is dropped up to the next line end.
            if (line.size() < 255) line.push_back(' ');
        } else if (b >= 0x20 && line.size() < 255) {
            line.push_back(static_cast<char>(b));
        }
    }
    // Adds a last line that has no line end; input that finishes with one gets no extra empty
    // line.
    if (!line.empty()) lines->push_back(line);
    return false;
}

void WEBSTREAM_LogHexDump(const uint8_t* bytes, int count)
{
    // Tested here as well as in AddLines, to spare formatting a dump that nobody would see.
    if (!WindowExists()) return;
    std::vector<std::string> lines;
    const bool hex = WEBSTREAM_DumpLines(bytes, count, &lines);
    // The dump ignores the pause and the line limit: it is what the user is looking for.
    AddLines(lines, false, hex);
}

void WEBSTREAM_LogSeparator()
{
    if (!WindowExists()) return;
    AddLines({std::string(75, '-')}, true, false);
}

bool WEBSTREAM_IsLogPaused()
{
    return LogPaused;
}

void WEBSTREAM_SetLogPaused(bool paused)
{
    LogPaused = paused;
}

// Needs no window. The file type stays -1 except in state 1, the reading state.
std::string WEBSTREAM_StatusText(const C_AnyAudioFileIO* input, int* fileType)
{
    if (fileType != nullptr) *fileType = -1;
    std::string text = "Status: ";
    // A null input becomes state 0, which is why the cases below may use the pointer untested.
    const int state = input != nullptr ? input->GetStreamState() : 0;
    char part[160];
    switch (state) {
    case 0: text += "--passive--"; break;
    case 1:
        text += Samples(static_cast<double>(input->GetParameterByID(AUDIO_PARAM_CURRENT_INDEX)));
        std::snprintf(part, sizeof part, " read, %d kBit/s, %d S/s, %d chns", KiloBitsPerSecond(input->GetStreamBitRate()),
                      static_cast<int>(input->GetSampleRate()), input->GetNrChannels());
        text += part;
        if (input->GetParameterByID(AUDIO_PARAM_TIME_STAMPS) > 0) {
            std::snprintf(part, sizeof part, ", %d tstamps", static_cast<int>(input->GetParameterByID(AUDIO_PARAM_TIME_STAMPS)));
            text += part;
        }
        if (fileType != nullptr) *fileType = static_cast<int>(input->GetParameterByID(AUDIO_PARAM_FILE_TYPE));
        break;
    case 2:
        text += Samples(static_cast<double>(input->GetSamplesSent()));
        std::snprintf(part, sizeof part, " sent, %d kBit/sec", KiloBitsPerSecond(input->GetStreamBitRate()));
        text += part;
        break;
    case 3: text += "waiting for connection"; break;
    case 4: text += "connection failed/lost"; break;
    case 5: text += "waiting for timestamp"; break;
    case 6: text += "recording"; break;
    default:
        std::snprintf(part, sizeof part, "unknown state (%d)", state);
        text += part;
        break;
    }
    if (input != nullptr) {
        const double latency = input->GetParameterDouble(25);
        // A value marked as not available leaves out its part of the text.
        if (latency != AUDIO_PARAM_NOT_AVAILABLE) {
            std::snprintf(part, sizeof part, "\r\nTimestamp Latency: %.1lf sec", latency);
            text += part;
        }
        const double buffered = input->GetParameterDouble(26);
        if (buffered != AUDIO_PARAM_NOT_AVAILABLE) {
            std::snprintf(part, sizeof part, "    RX Buffer: %.1lf sec", buffered);
            text += part;
        }
        T_StreamLogInfo log{};
        if (input->GetStreamLogInfo(&log) != 0) {
            // Negative is shown as an error code, positive as an open log, and zero adds nothing.
            if (log.LogOpen < 0) {
                std::snprintf(part, sizeof part, "\r\nLogging: ERROR (%d)", static_cast<int>(log.LogOpen));
                text += part;
            } else if (log.LogOpen > 0) {
                std::snprintf(part, sizeof part, "\r\nLogging: %ld kByte, ", static_cast<long>(log.LogSizeKB));
                text += part;
                // Appended directly, so that the size of the part buffer cannot cut the name.
                text += log.LogFileName;
            }
        }
    }
    return text;
}

void WEBSTREAM_UpdateStatus(const C_AnyAudioFileIO* input)
{
    if (!WindowExists() || WEBSTREAM_WindowHooks.SetStatus == nullptr) return;
    int fileType = -1;
    const std::string text = WEBSTREAM_StatusText(input, &fileType);
    WEBSTREAM_WindowHooks.SetStatus(text, fileType);
}

// Both raw items give the same type, so the sample format cannot be told from the result; an item
// out of range counts as unknown.
int WEBSTREAM_FileTypeOfItem(int item)
{
    static constexpr int TYPES[WEBSTREAM_FORMAT_ITEMS] = {AUDIO_FILE_TYPE_UNKNOWN, AUDIO_FILE_TYPE_OGG,
                                                          AUDIO_FILE_TYPE_RAW,     AUDIO_FILE_TYPE_RAW,
                                                          AUDIO_FILE_TYPE_STREAM_LOG, AUDIO_FILE_TYPE_VT_BLOCK};
    return item >= 0 && item < WEBSTREAM_FORMAT_ITEMS ? TYPES[item] : AUDIO_FILE_TYPE_UNKNOWN;
}

int WEBSTREAM_ItemOfFileType(int fileType, int rawDataType)
{
    switch (fileType) {
    case AUDIO_FILE_TYPE_OGG: return 1;
    case AUDIO_FILE_TYPE_STREAM_LOG: return 4;
    case AUDIO_FILE_TYPE_VT_BLOCK: return 5;
    // A raw data type of 2 selects the 16-bit item, any other value the floating-point one.
    case AUDIO_FILE_TYPE_RAW: return rawDataType == 2 ? 2 : 3;
    default: return 0;
    }
}

// Changes the name in place and returns true only when the extension was replaced: "a.ogg"
// detected as a stream log becomes "a.dat".
bool WEBSTREAM_AdaptLogName(std::string* name, int detectedType)
{
    // The cut comes before the search for the dot and remains even when false is returned.
    if (name->size() > 255) name->resize(255);
    const size_t dot = name->rfind('.');
    if (dot == std::string::npos) return false;
    if (INET_GetFileTypeFromName(name->c_str(), detectedType) == detectedType) return false;
    const char* extension = detectedType == AUDIO_FILE_TYPE_OGG          ? ".ogg"
                            : detectedType == AUDIO_FILE_TYPE_STREAM_LOG ? ".dat"
                            : detectedType == AUDIO_FILE_TYPE_VT_BLOCK   ? ".vlfrx"
                                                                          : nullptr;
    // Types without an extension of their own here, such as raw, keep the name.
    if (extension == nullptr) return false;
    name->replace(dot, std::string::npos, extension);
    return true;
}
