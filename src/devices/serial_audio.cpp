// Audio input from a serial port: the parameter string, and the port with its byte ring that
// the sound device's input reads through. The port is never read by a thread of its own: the
// sound thread takes what has arrived and waits on the port for the rest of its time-out.
#include "devices/serial_audio.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/text_cursor.h"

namespace {

constexpr int kErrorCannotOpen = 2101;     // "can't open wave file for input"
constexpr int kErrorBadParameter = 2134;   // "illegal parameter value"
constexpr int kErrorUnknownFormat = 2136;  // "data type not supported"
constexpr int kMaxChannels = 256;          // a frame of any format then fits the ring easily
constexpr int kMaxReadRounds = 100;
constexpr int kCloseWaitMs = 100;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int ParseFailure(const char* format, const char* text) {
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, format, text);
    return kErrorBadParameter;
}

// The stream's sample size, as far as the format fixes it (0: the asked size stays).
int BitsOfFormat(int kind) {
    if (kind >= SERIAL_FORMAT_U8 && kind <= SERIAL_FORMAT_S8) return 8;
    if (kind >= SERIAL_FORMAT_U16 && kind <= SERIAL_FORMAT_S16_BE) return 16;
    if (kind >= SERIAL_FORMAT_U24 && kind <= SERIAL_FORMAT_S24_BE) return 24;
    if (kind >= SERIAL_FORMAT_U32 && kind <= SERIAL_FORMAT_F32_BE) return 32;
    return 0;
}

bool IsKnownFormat(int kind) {
    return kind == SERIAL_FORMAT_UNKNOWN || BitsOfFormat(kind) != 0 || kind == SERIAL_FORMAT_OGG ||
           kind == SERIAL_FORMAT_IQ12 || kind == SERIAL_FORMAT_GPSDO3;
}

bool IsDecodable(int format) {
    const int kind = format & SERIAL_FORMAT_MASK;
    return BitsOfFormat(kind) != 0 || kind == SERIAL_FORMAT_IQ12 || kind == SERIAL_FORMAT_GPSDO3;
}

void SetText(char* buffer, size_t size, const std::string& text) {
    if (buffer != nullptr && size > 0) std::snprintf(buffer, size, "%s", text.c_str());
}

}  // namespace

int SerialAudio_ParseParameters(const char* text, int askedChannels, int askedBits,
                                T_SerialAudioParams* params) {
    if (text == nullptr) text = "";
    T_SerialAudioParams p{};
    p.Port = {0, 8, PLAT_PARITY_KEEP, PLAT_ONE_STOP_BIT};
    p.FormatCode = SERIAL_FORMAT_UNKNOWN;
    p.Channels = askedChannels;
    p.BitsPerSample = askedBits;

    const char* cursor = text;
    p.Port.BitRate = UTL_ParseInt(&cursor, 8);
    if (p.Port.BitRate <= 0) {
        return ParseFailure("CSound::InOpen: Bad serial bitrate in parameter string '%s'", text);
    }

    // Framing: data bits, parity letter, stop bits ("8N1", "7-E-2").
    if (UTL_SkipSpaces(&cursor) == ',') {
        ++cursor;
        if (IsDigit(UTL_SkipSpaces(&cursor))) p.Port.DataBits = UTL_ParseInt(&cursor, 8);
        if (UTL_SkipSpaces(&cursor) == '-') ++cursor;
        switch (UTL_SkipSpaces(&cursor)) {
            case 'N':
            case 'n':
                p.Port.Parity = 'N';
                break;
            case 'O':
            case 'o':
                p.Port.Parity = 'O';
                break;
            case 'E':
            case 'e':
                p.Port.Parity = 'E';
                break;
            case 'M':
            case 'm':
                p.Port.Parity = 'M';
                break;
            default:
                return ParseFailure("CSound::InOpen: Unknown parity bit option in '%s'", text);
        }
        ++cursor;
        if (UTL_SkipSpaces(&cursor) == '-') ++cursor;
        if (UTL_CheckAndSkipText(&cursor, "1.5")) {
            p.Port.StopBits = PLAT_ONE5_STOP_BITS;
        } else if (UTL_CheckAndSkipText(&cursor, "1")) {
            p.Port.StopBits = PLAT_ONE_STOP_BIT;
        } else if (UTL_CheckAndSkipText(&cursor, "2")) {
            p.Port.StopBits = PLAT_TWO_STOP_BITS;
        } else {
            return ParseFailure("CSound::InOpen: Bad number of stopbits in '%s'", text);
        }
    }

    // Format, SYNC and channels.
    if (UTL_SkipSpaces(&cursor) == ',') {
        ++cursor;
        p.FormatCode = CSound_ParseSerialFormat(&cursor);
        const int kind = p.FormatCode & SERIAL_FORMAT_MASK;
        if (UTL_SkipSpaces(&cursor) == ',') {
            ++cursor;
            p.Channels = UTL_ParseInt(&cursor, 8);
        } else if (kind == SERIAL_FORMAT_IQ12) {
            p.Channels = 2;
        } else if (kind == SERIAL_FORMAT_GPSDO3) {
            p.Channels = 1;
        } else {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1.0,
                                    "CSound::InOpen: Number of channels not specified in '%s'",
                                    text);
        }
        if (!IsKnownFormat(kind)) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_SEVERE, 0, -1.0,
                                    "CSound::InOpen: Unknown sample format specifier in '%s'",
                                    text);
            return kErrorBadParameter;
        }
        if (BitsOfFormat(kind) != 0) p.BitsPerSample = BitsOfFormat(kind);
    }
    // Frame sizes follow from the channel count: one that is none, or absurd, is no stream.
    if (p.Channels < 1 || p.Channels > kMaxChannels) {
        return ParseFailure("CSound::InOpen: Bad number of channels in '%s'", text);
    }

    const int kind = p.FormatCode & SERIAL_FORMAT_MASK;
    if (kind == SERIAL_FORMAT_OGG) {
        p.BytesPerFrame = 64;
    } else if (kind == SERIAL_FORMAT_IQ12) {
        p.BytesPerFrame = 4;
    } else if (kind == SERIAL_FORMAT_GPSDO3) {
        p.BytesPerFrame = 2 * p.Channels + 1;
    } else {
        p.BytesPerFrame = p.Channels * (p.BitsPerSample / 8);
    }
    if (params != nullptr) *params = p;
    return 0;
}

CSerialAudioInput::CSerialAudioInput() = default;

CSerialAudioInput::~CSerialAudioInput() {
    Close();
    FreeRing();
}

void CSerialAudioInput::FreeRing() {
    UTL_free(ring_);
    ring_ = nullptr;
    writeIndex_ = 0;
    readIndex_ = 0;
}

int CSerialAudioInput::Open(const char* deviceName, const char* parameters, int* bitsPerSample,
                            int* channels, int* errorCode, char* errorText, size_t errorTextSize) {
    Close();
    const auto fail = [&](int code, const std::string& text) {
        if (errorCode != nullptr) *errorCode = code;
        if (!text.empty()) SetText(errorText, errorTextSize, text);
        return code;
    };

    // "COM<n>" is the n-th serial port of the machine; anything else is the port's path.
    const std::string name = deviceName != nullptr ? deviceName : "";
    std::string path = name;
    std::string shownName = name;
    int portNumber = 0;
    const bool numbered = name.compare(0, 3, "COM") == 0 && name.size() > 3 && IsDigit(name[3]);
    if (numbered) {
        const char* cursor = name.c_str() + 3;
        portNumber = UTL_ParseInt(&cursor, 8);
        if (portNumber < 1 || portNumber > 255) {
            char text[80];
            std::snprintf(text, sizeof text, "Invalid COM port number (%d)", portNumber);
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "CSound::InOpen: %s", text);
            return fail(kErrorCannotOpen, text);
        }
        path = PLAT_SerialPortPathOfNumber(portNumber);
        shownName = "COM" + std::to_string(portNumber);
    }

    T_SerialAudioParams params{};
    const int parsed =
        SerialAudio_ParseParameters(parameters, channels != nullptr ? *channels : 1,
                                    bitsPerSample != nullptr ? *bitsPerSample : 16, &params);
    if (parsed != 0) return fail(parsed, "");

    UTL_WriteLog("CSound::InOpen: trying to open %s",
                 path.empty() ? shownName.c_str() : path.c_str());
    int openError = path.empty() ? ENOENT : 0;
    if (openError == 0) {
        // A reader that did not leave when the last port was closed still holds it (and the
        // ring); the next port has to wait until it has gone.
        std::lock_guard<std::mutex> lock(readerMutex_);
        openError = readerBusy_ ? EBUSY : port_.Open(path.c_str());
    }
    if (openError != 0) {
        const std::string text = "Could not open " + shownName + " : " + std::strerror(openError);
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_SEVERE, 0, -1.0, "CSound::CreateFile failed: %s",
                                text.c_str());
        return fail(kErrorCannotOpen, text);
    }

    // A ring of the same size is made anew at every open, so that no byte of the last stream
    // is taken for one of this stream.
    FreeRing();
    ring_ = static_cast<uint8_t*>(UTL_NamedMalloc("TSoundIn", SERIAL_RING_SIZE + 1));
    if (ring_ != nullptr) {
        ring_[SERIAL_RING_SIZE] = SERIAL_RING_END_MARKER;
    } else {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_SEVERE, 0, -1.0,
                                "CSound: Failed to allocate buffers for 'Audio via COM'.");
    }

    const int setupError = port_.Configure(params.Port);
    if (setupError != 0) {
        port_.Close();
        const std::string text = "Could not open " + shownName + " : " + std::strerror(setupError);
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_SEVERE, 0, -1.0,
                                "CSound::InOpen: port settings refused: %s", text.c_str());
        return fail(kErrorCannotOpen, text);
    }

    format_ = params.FormatCode;
    channels_ = params.Channels;
    bytesPerFrame_ = params.BytesPerFrame;
    if (bitsPerSample != nullptr) *bitsPerSample = params.BitsPerSample;
    if (channels != nullptr) *channels = params.Channels;
    open_.store(true);
    return 0;
}

void CSerialAudioInput::CheckEndMarker() {
    if (ring_ != nullptr && ring_[SERIAL_RING_SIZE] != SERIAL_RING_END_MARKER) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_SEVERE, 0, -1.0,
                                "CSound: Input-buffer corrupted (end-marker overwritten)");
        ring_[SERIAL_RING_SIZE] = SERIAL_RING_END_MARKER;
    }
}

int CSerialAudioInput::Read(float* first, float* second, int n, int timeoutMs, int* msWaited,
                            int* errorCode) {
    if (msWaited != nullptr) *msWaited = 0;
    {
        std::lock_guard<std::mutex> lock(readerMutex_);
        if (!open_.load() || ring_ == nullptr) return 0;
        // A stream whose samples nothing here decodes (no format named, or "Ogg") fails every
        // read, rather than filling the ring and timing out as if the port were silent.
        if (!IsDecodable(format_)) {
            if (errorCode != nullptr) *errorCode = kErrorUnknownFormat;
            return -1;
        }
        readerBusy_ = true;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int result = 0;
    int waitedMs = 0;
    CheckEndMarker();
    for (int round = 1;; ++round) {
        // Compact the bytes not yet decoded to the start of the ring, so that the port's bytes
        // always land in one block behind them.
        int pending = writeIndex_ - readIndex_;
        if (readIndex_ != 0) {
            if (pending > 0) std::memmove(ring_, ring_ + readIndex_, static_cast<size_t>(pending));
            readIndex_ = 0;
            writeIndex_ = pending;
        }
        const int room = (SERIAL_RING_SIZE - 1 - pending) & ~3;
        if (room > 0) {
            const ptrdiff_t got =
                port_.ReadAvailable(ring_ + writeIndex_, static_cast<size_t>(room));
            if (got > 0) writeIndex_ += static_cast<int>(got);
            CheckEndMarker();
        }
        pending = writeIndex_ - readIndex_;
        if (pending > 4 && n > 0) {
            int frames = 0;
            const int used = SerialAudio_Decode(format_, ring_ + readIndex_, pending, channels_, n,
                                                first, second, &frames);
            if (used < 0) {
                if (errorCode != nullptr) *errorCode = kErrorUnknownFormat;
                result = -1;
                break;
            }
            readIndex_ += used;
            result += frames;
            n -= frames;
            if (first != nullptr) first += frames;
            if (second != nullptr) second += frames;
        }
        if (!open_.load() || n < 1 || round >= kMaxReadRounds) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 1) break;
        const Clock::time_point before = Clock::now();
        port_.WaitReadable(static_cast<int>(left.count()));
        waitedMs += static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count());
    }
    if (msWaited != nullptr) *msWaited = waitedMs;
    {
        std::lock_guard<std::mutex> lock(readerMutex_);
        readerBusy_ = false;
        if (closeLeftToReader_) {
            port_.Close();
            closeLeftToReader_ = false;
        }
    }
    readerLeft_.notify_all();
    return result;
}

void CSerialAudioInput::Close() {
    std::unique_lock<std::mutex> lock(readerMutex_);
    open_.store(false);
    if (readerBusy_) {
        port_.Wake();
        readerLeft_.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs),
                             [this] { return !readerBusy_; });
        if (readerBusy_) {
            closeLeftToReader_ = true;
            return;
        }
    }
    port_.Close();
}
