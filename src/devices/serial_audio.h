// Audio input from a serial port: a converter (a microcontroller, an external ADC, a
// GPS-disciplined reference) streams raw sample words over a serial line, and the sound device
// decodes them into its float chunks. Here: the parameter string ("115200,8N1,S16,SYNC,2"),
// the sample-format table and its decoders, and the open port with its byte ring, which the
// sound device's input open, read and close call for a "COMn" or device-path input.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/serial_port.h"

// Sample-format codes of a serial stream: bits 0..9 the format, bit 10 the "SYNC" option
// (the stream carries sync words that are skipped).
inline constexpr int SERIAL_FORMAT_UNKNOWN = 0;
inline constexpr int SERIAL_FORMAT_U8 = 1;
inline constexpr int SERIAL_FORMAT_S8 = 2;
inline constexpr int SERIAL_FORMAT_U16 = 3;
inline constexpr int SERIAL_FORMAT_S16 = 4;
inline constexpr int SERIAL_FORMAT_U16_BE = 5;
inline constexpr int SERIAL_FORMAT_S16_BE = 6;
inline constexpr int SERIAL_FORMAT_U24 = 7;
inline constexpr int SERIAL_FORMAT_S24 = 8;
inline constexpr int SERIAL_FORMAT_U24_BE = 9;
inline constexpr int SERIAL_FORMAT_S24_BE = 10;
inline constexpr int SERIAL_FORMAT_U32 = 11;
inline constexpr int SERIAL_FORMAT_S32 = 12;
inline constexpr int SERIAL_FORMAT_U32_BE = 13;
inline constexpr int SERIAL_FORMAT_S32_BE = 14;
inline constexpr int SERIAL_FORMAT_F32 = 15;
inline constexpr int SERIAL_FORMAT_F32_BE = 16;
inline constexpr int SERIAL_FORMAT_OGG = 50;
inline constexpr int SERIAL_FORMAT_IQ12 = 112;
inline constexpr int SERIAL_FORMAT_GPSDO3 = 113;
inline constexpr int SERIAL_FORMAT_MASK = 0x3FF;
inline constexpr int SERIAL_FORMAT_SYNC = 0x400;

// The byte ring of a serial input: its size, and the end marker written behind it.
inline constexpr int SERIAL_RING_SIZE = 262144;
inline constexpr uint8_t SERIAL_RING_END_MARKER = 0xCB;

// Reads a format name (a run of letters, digits and '_', after blanks) at the cursor and, when
// a ',' and "SYNC" follow, the SYNC option; returns the format code (0 when the name matches no
// row: the first row whose name begins with the run is taken, case-sensitive, so "S16" is S16
// and "IQ" is IQ12). The cursor is left behind the name, or behind "SYNC".
int CSound_ParseSerialFormat(const char** cursor);

// The decoders. Each takes bytes[0 .. byteCount-1] of the stream, decodes at most framesWanted
// frames into first[] (and second[], when given and the stream has two channels or more;
// further channels are skipped), stores the frames produced in *framesDecoded and returns the
// bytes consumed. They stop when a whole frame no longer fits. Full scale is +-1.0.
int CSound_DecodeSerial8(int format, const uint8_t* bytes, int byteCount, int channels,
                         int framesWanted, float* first, float* second, int* framesDecoded);
int CSound_DecodeSerial16(int format, const uint8_t* bytes, int byteCount, int channels,
                          int framesWanted, float* first, float* second, int* framesDecoded);
int CSound_DecodeSerial24(int format, const uint8_t* bytes, int byteCount, int channels,
                          int framesWanted, float* first, float* second, int* framesDecoded);
int CSound_DecodeSerial32(int format, const uint8_t* bytes, int byteCount, int channels,
                          int framesWanted, float* first, float* second, int* framesDecoded);
int CSound_DecodeSerialFloat(int format, const uint8_t* bytes, int byteCount, int channels,
                             int framesWanted, float* first, float* second, int* framesDecoded);
// I to first[], Q to second[] (when given); only frames that begin with the sync byte 0xFF.
int CSound_DecodeSerialIQ12(const uint8_t* bytes, int byteCount, int framesWanted, float* first,
                            float* second, int* framesDecoded);
// Frames of 3 or 5 bytes, told by bit 7; the second value (0 in a 3-byte frame) to second[].
int CSound_DecodeSerialGPSDO3(const uint8_t* bytes, int byteCount, int framesWanted, float* first,
                              float* second, int* framesDecoded);

// Decodes with the decoder of the format (arguments as above); -1 and no frames for a format
// without one (0, "Ogg", or a code outside the table).
int SerialAudio_Decode(int format, const uint8_t* bytes, int byteCount, int channels,
                       int framesWanted, float* first, float* second, int* framesDecoded);

// What a parameter string says, with the sound device's asked channels and bits filled in
// where the string leaves them open.
struct T_SerialAudioParams {
    T_SerialPortSettings Port;  // parity PLAT_PARITY_KEEP without a framing part
    int32_t FormatCode;         // 0 without a format part
    int32_t Channels;           // channels per frame in the stream
    int32_t BitsPerSample;
    int32_t BytesPerFrame;
};

// Reads "bit rate [, data bits [-] parity [-] stop bits] [, format [, SYNC]] [, channels]".
// 0, or 2134 (illegal parameter value) with the reason in the error history. A missing channel
// count (where the format does not imply one) is only a warning there.
int SerialAudio_ParseParameters(const char* text, int askedChannels, int askedBits,
                                T_SerialAudioParams* params);

// One serial input of the sound device. The sound device's input open, read and close call
// Open, Read and Close for a device named "COM<n>" (n = 1..255, the n-th serial port of the
// machine) or a device path ("/dev/ttyUSB0", "/dev/pts/3"). The error code and text are the
// sound device's own input error fields, passed in.
class CSerialAudioInput {
public:
    CSerialAudioInput();
    virtual ~CSerialAudioInput();
    CSerialAudioInput(const CSerialAudioInput&) = delete;
    CSerialAudioInput& operator=(const CSerialAudioInput&) = delete;

    // Opens the port (closing one still open) with the parameter string. *bitsPerSample and
    // *channels come in as asked and go out as the stream has them. Returns 0, or the error
    // code also stored in *errorCode: 2101 (bad port number, a port that cannot be opened or
    // does not take its settings; errorText then says why, with the system's text) or 2134 (a
    // bad parameter string). The byte ring survives a close and is made anew here.
    int Open(const char* deviceName, const char* parameters, int* bitsPerSample, int* channels,
             int* errorCode, char* errorText, size_t errorTextSize);

    // Reads up to n frames: channel 0 into first[], channel 1 into second[] when given (pass
    // null unless the caller takes two channels or more). Waits on the port for the rest of
    // timeoutMs until n frames are there. Returns the frames decoded (0..n; 0 also when the
    // input is not open, has no ring, or was closed meanwhile), or -1 with *errorCode = 2136
    // when the stream's format cannot be decoded. *msWaited (may be null) gets the time spent
    // waiting. Called by one reader (the sound thread) at a time.
    int Read(float* first, float* second, int n, int timeoutMs, int* msWaited, int* errorCode);

    // Ends a reader's wait, lets it leave (at most 100 ms) and closes the port. Any thread.
    void Close();

    bool IsOpen() const { return open_.load(); }
    int FormatCode() const { return format_; }
    int BytesPerFrame() const { return bytesPerFrame_; }
    int Channels() const { return channels_; }
    // The ring, as the sound device reports its input buffers: one buffer of this many bytes
    // (0 when it could not be allocated).
    int RingSize() const { return ring_ != nullptr ? SERIAL_RING_SIZE : 0; }

private:
    void CheckEndMarker();
    void FreeRing();

    PLAT_SerialPort port_;
    std::atomic<bool> open_{false};
    uint8_t* ring_ = nullptr;  // SERIAL_RING_SIZE bytes and the end marker
    int writeIndex_ = 0;       // bytes received
    int readIndex_ = 0;        // bytes decoded
    int format_ = SERIAL_FORMAT_UNKNOWN;
    int channels_ = 1;
    int bytesPerFrame_ = 1;
    std::mutex readerMutex_;
    std::condition_variable readerLeft_;
    bool readerBusy_ = false;
    bool closeLeftToReader_ = false;  // a reader that outstayed Close closes the port itself
};
