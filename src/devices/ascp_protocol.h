// The control protocol of the SDR-IQ / SDR-14 receivers: length-prefixed messages in both
// directions. Here are the bytes of every message we send, the framer that cuts the received
// byte stream into messages and the parser that acts on one message. All of it works on the
// records below, so it runs without a receiver (tests, fuzzing); the receiver control owns the
// records and carries out what a parsed message asks for (posting a state, sending, logging).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// A message is at most 8194 bytes: a header word of length 0 announces a full sample block.
constexpr int ASCP_MAX_MSG_LENGTH = 8194;
constexpr int ASCP_BLOCK_VALUES = 4096;  // 16-bit values in a full sample block
constexpr int ASCP_TEXT_SIZE = 84;       // receiver name and serial number buffers
constexpr int ASCP_MAX_TEXT = 78;        // characters copied into them
constexpr int ASCP_SERIAL_RING_SIZE = 1024;

// Message types (the high three bits of the header's second byte).
constexpr int ASCP_TYPE_RESPONSE = 0;     // response to a set or request / set control item
constexpr int ASCP_TYPE_UNSOLICITED = 1;  // unsolicited control item / request control item
constexpr int ASCP_TYPE_DATA0 = 4;        // samples
constexpr int ASCP_TYPE_DATA2 = 6;        // serial data

// The framer: header, then the bytes up to the announced length.
struct T_AscpFramer {
    int32_t MsgLength = 0;
    int32_t Count = 0;
    int32_t State = 0;
    uint8_t Msg[ASCP_MAX_MSG_LENGTH] = {};
};

enum class T_AscpFrameStep {
    More,          // the message is not complete yet
    Message,       // Msg holds a complete message of MsgLength bytes
    FramingError,  // a header that cannot start a message (length 1); the framer was reset
};

void ASCP_ResetFramer(T_AscpFramer* framer);
T_AscpFrameStep ASCP_FeedByte(T_AscpFramer* framer, uint8_t byte);
// Feeds bytes until a message completes (or a framing error): the count taken, and in *step
// what the last byte taken did. The same result as ASCP_FeedByte byte by byte.
int ASCP_FeedBytes(T_AscpFramer* framer, const uint8_t* bytes, int n, T_AscpFrameStep* step);

// What the parser reads and writes of the receiver control. The sample ring has one writer
// (the parser) and one reader (the sound thread), which meet only at the atomic write index.
struct T_AscpState {
    int32_t RadioRunning = 0;
    int32_t RadioInfoReceived = 0;
    int32_t AnswerReceived = 0;
    int32_t OverloadReported = 0;
    int16_t BootCodeVersion = 0;
    int16_t FirmwareVersion = 0;
    int16_t InterfaceVersion = 0;
    char ReceiverName[ASCP_TEXT_SIZE] = "Unknown";
    char SerialNumber[ASCP_TEXT_SIZE] = "??????";
    int32_t ParserErrors = 0;
    int32_t RecentParserErrors = 0;
    int32_t LostFrames = 0;
    // Sample ring: Size 16-bit values (a power of two); null = no ring.
    int16_t* Ring = nullptr;
    uint32_t RingSize = 0;
    std::atomic<uint32_t> RingWriteIndex{0};
    int32_t AckCountdown = 0;
    int32_t AckInterval = 0;
    uint8_t SerialRing[ASCP_SERIAL_RING_SIZE] = {};
    uint32_t SerialWriteIndex = 0;
};

// What a message asks the receiver control to do beyond the state it changed.
enum class T_AscpNote {
    None,
    FirmwareVersion,      // Value: version as major * 100 + minor
    RadioRunning,         // the radio reports it runs, after it did not
    FrequencyReport,      // Value: the NCO frequency in Hz
    UnknownResponse,      // Value: the item code; a parser error
    ShortResponse,        // Value: the item code; a response too short for its item
    UnknownUnsolicited,   // Value: the item code
    UnexpectedData,       // a sample block while no ring exists; a lost frame
};

struct T_AscpOutcome {
    bool Accepted = true;           // false: the message was rejected (a parser error)
    int PostState = -1;             // state to post to the notify window, -1 none
    bool SendAck = false;           // send the data acknowledgement
    bool NameReceived = false;      // the receiver's name arrived (the USB path checks its clock)
    bool ClockReported = false;     // ReportedClock holds the receiver's A/D clock
    uint32_t ReportedClock = 0;
    int SerialBytes = 0;            // bytes just appended to the serial ring
    T_AscpNote Note = T_AscpNote::None;
    int64_t Value = 0;
};

// Acts on one complete message of `length` bytes (header included).
T_AscpOutcome ParseASCPmsg(T_AscpState* state, const uint8_t* msg, int length);

// The log line of an outcome's note and its level; false when the note has no line.
// counted: the line falls under the control's message limit.
bool ASCP_NoteText(const T_AscpOutcome& outcome, char* text, size_t size, int* level, bool* counted);

// --- Messages we send: each writes its bytes into out (room for 10) and returns the length ---
int ASCP_RequestFirmwareVersion(uint8_t* out);
int ASCP_RequestBootCodeVersion(uint8_t* out);
int ASCP_RequestReceiverName(uint8_t* out);
int ASCP_RequestSerialNumber(uint8_t* out);
int ASCP_RequestInterfaceVersion(uint8_t* out);
int ASCP_RunMessage(uint8_t* out, int modeByte, int captureMode);
int ASCP_StopMessage(uint8_t* out, int modeByte);
int ASCP_SetFrequencyMessage(uint8_t* out, uint32_t hertz);
int ASCP_SetRFGainMessage(uint8_t* out, int gainDb);
int ASCP_SetIFGainMessage(uint8_t* out, int channelByte, int gainCode);
int ASCP_SetADClockMessage(uint8_t* out, int channelByte, uint32_t hertz);
int ASCP_RegisterWriteMessage(uint8_t* out, uint16_t address, uint32_t value);
int ASCP_DataAckMessage(uint8_t* out);

// The length a message's header announces (0 stands for a full sample block).
int ASCP_HeaderLength(const uint8_t* msg);
