/*
 * Cuts the receiver's byte stream into messages, acts on each and builds the messages sent to it.
 * Bytes enter through ASCP_FeedBytes or ASCP_FeedByte; once a step reports Message, the framer's
 * Msg and MsgLength go to ParseASCPmsg before more bytes are fed, because the next message
 * overwrites the same buffer. The type bits pick one of four parsers, which change the shared
 * T_AscpState and leave requests for the caller in a T_AscpOutcome; ASCP_NoteText turns its note
 * into a log line. Numbers on the wire are little-endian, so Word, Dword, PutWord and PutDword
 * serve both directions.
 */
#include "devices/ascp_protocol.h"

#include <algorithm>
#include <bit>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

uint16_t Word(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Dword(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more shifted by 24 would not fit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Little-endian 16-bit words from the wire into values. On a little-endian host that is a
// plain copy.
void StoreWords(int16_t* dest, const uint8_t* src, uint32_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        // memcpy also copes with a source that is not aligned for 16-bit access.
        std::memcpy(dest, src, 2u * static_cast<size_t>(count));
    } else {
        for (uint32_t k = 0; k < count; ++k) dest[k] = static_cast<int16_t>(Word(src + 2 * k));
    }
}

// Only the low 16 bits of v are stored, which lets PutDword pass its full value for the lower
// half.
void PutWord(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutDword(uint8_t* p, uint32_t v)
{
    PutWord(p, v);
    PutWord(p + 2, v >> 16);
}

int Bytes(uint8_t* out, std::initializer_list<uint8_t> bytes)
{
    int n = 0;
    for (uint8_t b : bytes) out[n++] = b;
    return n;
}

// A text item: at most ASCP_MAX_TEXT characters, and never past the message's end.
void CopyText(char* dest, const uint8_t* msg, int length)
{
    // Text starts at byte 4, behind the header and the item code. A message of exactly 4 bytes
    // gives an empty string.
    int n = 0;
    for (int i = 4; i < length && n < ASCP_MAX_TEXT && msg[i] != 0; ++i) dest[n++] = static_cast<char>(msg[i]);
    dest[n] = '\0';
}

// Counts the error twice: ParserErrors only grows here, while RecentParserErrors is worked off
// again by full sample blocks in ParseSamples.
void Reject(T_AscpState* s, T_AscpOutcome* out, T_AscpNote note, int item)
{
    s->ParserErrors++;
    s->RecentParserErrors++;
    out->Accepted = false;
    out->Note = note;
    out->Value = item;
}

// Items whose responses need no action. They are listed so that they don't count as parser errors,
// as an unlisted code does; they don't set AnswerReceived either.
bool IgnoredResponseItem(int item)
{
    switch (item) {
    case 0x0028: case 0x0030: case 0x0038: case 0x0040: case 0x0050: case 0x0058:
    case 0x0060: case 0x0068: case 0x0070: case 0x0078: case 0x0080: case 0x0088:
    case 0x0090: case 0x0098: case 0x00A0: case 0x00A8: case 0x00B8:
        return true;
    default:
        return false;
    }
}

// The least length each answered item needs to be read.
int ResponseItemMinLength(int item)
{
    switch (item) {
    case 0x0003: case 0x0004: case 0x0018: return 6;
    default: return 4;
    }
}

void ParseResponse(T_AscpState* s, const uint8_t* msg, int length, T_AscpOutcome* out)
{
    // A response too short to hold an item code gets -1, whose minimum length of 4 then rejects
    // it.
    const int item = length >= 4 ? Word(msg + 2) : -1;
    // This check covers the reads of msg[4] and msg[5] below; a new case that reads further needs
    // its own length in ResponseItemMinLength or a test of its own, as 0x0020 has.
    if (length < ResponseItemMinLength(item)) {
        Reject(s, out, T_AscpNote::ShortResponse, item);
        return;
    }
    switch (item) {
    case 0x0001:
        CopyText(s->ReceiverName, msg, length);
        out->NameReceived = true;
        s->AnswerReceived = 1;
        return;
    case 0x0002:
        CopyText(s->SerialNumber, msg, length);
        s->AnswerReceived = 1;
        return;
    case 0x0003:
        s->InterfaceVersion = static_cast<int16_t>(Word(msg + 4));
        s->RadioInfoReceived = 1;
        s->AnswerReceived = 1;
        out->PostState = 1;
        return;
    case 0x0004:
        // Byte 4 tells the two versions apart, with the same values the two version requests send:
        // 1 for firmware, 0 for boot code.
        if (msg[4] == 1) {
            s->FirmwareVersion = msg[5];
            out->Note = T_AscpNote::FirmwareVersion;
            out->Value = msg[5];
        } else {
            s->BootCodeVersion = msg[5];
        }
        s->AnswerReceived = 1;
        return;
    case 0x0018:
        if (msg[5] == 2) {
            // The note is raised only on the change from stopped to running, but state 2 is posted
            // for each such response.
            if (s->RadioRunning == 0) out->Note = T_AscpNote::RadioRunning;
            s->RadioRunning = 1;
            out->PostState = 2;
        } else {
            s->RadioRunning = 0;
            out->PostState = 1;
        }
        return;
    case 0x0020:
        // Same layout as ASCP_SetFrequencyMessage: the frequency fills bytes 5 to 8 of 10. Other
        // lengths are ignored without counting as an error.
        if (length == 10) {
            out->Note = T_AscpNote::FrequencyReport;
            out->Value = Dword(msg + 5);
        }
        return;
    case 0x00B0:
        if (length == 9) {
            out->ClockReported = true;
            out->ReportedClock = Dword(msg + 5);
        }
        return;
    default:
        if (!IgnoredResponseItem(item)) Reject(s, out, T_AscpNote::UnknownResponse, item);
        return;
    }
}

// Unsolicited items too short for their parameters carry nothing to act on: ignored.
void ParseUnsolicited(T_AscpState* s, const uint8_t* msg, int length, T_AscpOutcome* out)
{
    if (length < 4) return;
    const int item = Word(msg + 2);
    if (item == 0x0005) {
        if (length < 5) return;
        if (msg[4] == 0x0B && s->RadioRunning == 0) out->PostState = 1;
        if (msg[4] == 0x0C && s->RadioRunning != 0) out->PostState = 2;
        // OverloadReported acts as a latch: while it is set, further overload reports post
        // nothing.
        if (msg[4] == 0x20 && s->OverloadReported == 0) {
            s->OverloadReported = 1;
            out->PostState = 4;
        }
    } else if (item == 0x0018) {
        // A value of 2 changes nothing here; any other value marks the radio as stopped, and 1
        // posts state 1 where the rest post 3.
        if (length < 6 || msg[5] == 2) return;
        s->RadioRunning = 0;
        out->PostState = msg[5] == 1 ? 1 : 3;
    } else {
        out->Note = T_AscpNote::UnknownUnsolicited;
        out->Value = item;
    }
}

// A sample message: only its whole I/Q pairs go into the ring, however short it is.
void ParseSamples(T_AscpState* s, const uint8_t* msg, int length, T_AscpOutcome* out)
{
    // Header bytes 00 80 mark a full sample block. Each one takes back one recent error, so three
    // errors are forgotten after three full blocks, while shorter blocks leave the count alone.
    if (msg[0] == 0x00 && msg[1] == 0x80 && s->RecentParserErrors > 0) s->RecentParserErrors--;
    if (s->Ring == nullptr || s->RingSize == 0) {
        s->LostFrames++;
        out->Note = T_AscpNote::UnexpectedData;
        return;
    }
    // Integer division drops an incomplete pair: 8194 bytes give 2048 pairs, and 9 bytes give one
    // pair with 3 bytes left over.
    const int pairs = (length - 2) / 4;
    // The mask wraps indexes correctly only because the ring size is a power of two.
    const uint32_t mask = s->RingSize - 1;
    // A relaxed load is enough, as this thread is the index's only writer.
    uint32_t w = s->RingWriteIndex.load(std::memory_order_relaxed) & mask;
    const uint8_t* p = msg + 2;
    // In runs up to the ring's end: one straight copy per run instead of a wrap test per value.
    for (uint32_t left = 2u * static_cast<uint32_t>(pairs); left > 0;) {
        // With 1000 places left before the ring's end, a full block of 4096 values goes in as 1000
        // and then 3096 from index 0.
        const uint32_t run = std::min(left, s->RingSize - w);
        StoreWords(s->Ring + w, p, run);
        p += 2u * run;
        left -= run;
        w = (w + run) & mask;
    }
    // Published once, after all samples are stored; the release order lets a reader that loads the
    // index with acquire see the samples before it.
    s->RingWriteIndex.store(w, std::memory_order_release);
    // Counts sample messages, not bytes. With an interval of 32, an acknowledgement is requested
    // every 32nd message; a countdown starting at 0 requests one on the first.
    if (--s->AckCountdown <= 0) {
        s->AckCountdown = s->AckInterval;
        out->SendAck = true;
    }
}

void ParseSerialData(T_AscpState* s, const uint8_t* msg, int length, T_AscpOutcome* out)
{
    for (int i = 2; i < length; ++i) {
        s->SerialRing[s->SerialWriteIndex & (ASCP_SERIAL_RING_SIZE - 1)] = msg[i];
        // The index is kept inside the ring, so bytes beyond 1024 overwrite the oldest ones.
        s->SerialWriteIndex = (s->SerialWriteIndex + 1) & (ASCP_SERIAL_RING_SIZE - 1);
    }
    out->SerialBytes = length > 2 ? length - 2 : 0;
}

}  // namespace

void ASCP_ResetFramer(T_AscpFramer* f)
{
    f->State = 0;
    f->MsgLength = 0;
    f->Count = 0;
}

T_AscpFrameStep ASCP_FeedByte(T_AscpFramer* f, uint8_t byte)
{
    switch (f->State) {
    case 0:
        f->Msg[0] = byte;
        f->State = 1;
        return T_AscpFrameStep::More;
    case 1: {
        f->Msg[1] = byte;
        // The length counts the two header bytes themselves, hence Count starts at 2.
        f->MsgLength = ASCP_HeaderLength(f->Msg);
        f->Count = 2;
        if (f->MsgLength == 1) {
            // Its count starts past its end: it would never complete.
            ASCP_ResetFramer(f);
            return T_AscpFrameStep::FramingError;
        }
        // A bare header is already complete; waiting in state 2 would swallow the first byte of
        // the next message.
        if (f->MsgLength == 2) {
            f->State = 0;
            return T_AscpFrameStep::Message;
        }
        // The 13-bit length field reaches only 8191, so 0 stands for 2 header bytes plus 4096
        // values of 2 bytes. No announced length can therefore exceed Msg.
        if (f->MsgLength == 0) f->MsgLength = ASCP_MAX_MSG_LENGTH;
        f->State = 2;
        return T_AscpFrameStep::More;
    }
    default:
        f->Msg[f->Count++] = byte;
        if (f->Count < f->MsgLength) return T_AscpFrameStep::More;
        f->State = 0;
        return T_AscpFrameStep::Message;
    }
}

int ASCP_FeedBytes(T_AscpFramer* f, const uint8_t* bytes, int n, T_AscpFrameStep* step)
{
    int used = 0;
    *step = T_AscpFrameStep::More;
    // Stops after one message even if bytes remain; the caller parses it and calls again with the
    // rest. With n at 0 the step stays More.
    while (used < n) {
        if (f->State == 2) {
            // The body goes in whole runs: the same result as byte by byte, without a call each.
            const int run = std::min(n - used, f->MsgLength - f->Count);
            std::memcpy(f->Msg + f->Count, bytes + used, static_cast<size_t>(run));
            f->Count += run;
            used += run;
            if (f->Count < f->MsgLength) return used;
            f->State = 0;
            *step = T_AscpFrameStep::Message;
            return used;
        }
        *step = ASCP_FeedByte(f, bytes[used++]);
        if (*step != T_AscpFrameStep::More) return used;
    }
    return used;
}

int ASCP_HeaderLength(const uint8_t* msg)
{
    // The low 13 bits are the length, the top three the type: 05 20 reads as 0x2005, length 5 and
    // type 1.
    return Word(msg) & 0x1FFF;
}

T_AscpOutcome ParseASCPmsg(T_AscpState* state, const uint8_t* msg, int length)
{
    T_AscpOutcome out;
    if (length < 2) return out;
    // Types without a case, like messages under 2 bytes, return the default outcome: accepted,
    // with nothing to do.
    switch (msg[1] >> 5) {
    case ASCP_TYPE_RESPONSE: ParseResponse(state, msg, length, &out); break;
    case ASCP_TYPE_UNSOLICITED: ParseUnsolicited(state, msg, length, &out); break;
    case ASCP_TYPE_DATA0: ParseSamples(state, msg, length, &out); break;
    case ASCP_TYPE_DATA2: ParseSerialData(state, msg, length, &out); break;
    default: break;
    }
    return out;
}

bool ASCP_NoteText(const T_AscpOutcome& o, char* text, size_t size, int* level, bool* counted)
{
    *level = 5;
    *counted = true;
    switch (o.Note) {
    case T_AscpNote::FirmwareVersion:
        *counted = false;
        // A value of 105 prints as 1.05.
        std::snprintf(text, size, "SDR reports firmware version %d.%02d .", static_cast<int>(o.Value / 100),
                      static_cast<int>(o.Value % 100));
        return true;
    case T_AscpNote::RadioRunning:
        std::snprintf(text, size, "SDR : Radio reports it's RUNNING .");
        return true;
    case T_AscpNote::FrequencyReport:
        *counted = false;
        std::snprintf(text, size, "SDR reports f_NCO=%ld Hz (integer).", static_cast<long>(o.Value));
        return true;
    case T_AscpNote::UnknownResponse:
    case T_AscpNote::ShortResponse:
        // The mask turns the -1 of a response without an item code into FFFF.
        std::snprintf(text, size, "SDR : ParseASCPmsg failed, RESP_CITEM=%04X .", static_cast<unsigned>(o.Value & 0xFFFF));
        return true;
    case T_AscpNote::UnknownUnsolicited:
        std::snprintf(text, size, "SDR : Unknown unsolicited item, CITEM=%04X .", static_cast<unsigned>(o.Value & 0xFFFF));
        return true;
    case T_AscpNote::UnexpectedData:
        std::snprintf(text, size, "SDR : Unexpected 'DATA' item received .");
        return true;
    default:
        return false;
    }
}

int ASCP_RequestFirmwareVersion(uint8_t* out) { return Bytes(out, {0x05, 0x20, 0x04, 0x00, 0x01}); }
int ASCP_RequestBootCodeVersion(uint8_t* out) { return Bytes(out, {0x05, 0x20, 0x04, 0x00, 0x00}); }
int ASCP_RequestReceiverName(uint8_t* out) { return Bytes(out, {0x04, 0x20, 0x01, 0x00}); }
int ASCP_RequestSerialNumber(uint8_t* out) { return Bytes(out, {0x04, 0x20, 0x02, 0x00}); }
int ASCP_RequestInterfaceVersion(uint8_t* out) { return Bytes(out, {0x04, 0x20, 0x03, 0x00}); }

int ASCP_RunMessage(uint8_t* out, int modeByte, int captureMode)
{
    // Byte 5 is the run state, 2 here and 1 in ASCP_StopMessage, matching what ParseResponse reads
    // back for item 0x0018.
    return Bytes(out, {0x08, 0x00, 0x18, 0x00, static_cast<uint8_t>(modeByte), 0x02,
                       static_cast<uint8_t>(captureMode), 0x01});
}

int ASCP_StopMessage(uint8_t* out, int modeByte)
{
    return Bytes(out, {0x08, 0x00, 0x18, 0x00, static_cast<uint8_t>(modeByte), 0x01, 0x00, 0x00});
}

int ASCP_SetFrequencyMessage(uint8_t* out, uint32_t hertz)
{
    Bytes(out, {0x0A, 0x00, 0x20, 0x00, 0x00});
    // 14,100,000 Hz is 0x00D72620 and goes out as 20 26 D7 00.
    PutDword(out + 5, hertz);
    out[9] = 0x01;
    return 10;
}

int ASCP_SetRFGainMessage(uint8_t* out, int gainDb)
{
    // The gain travels as a signed byte: -10 dB becomes F6.
    return Bytes(out, {0x06, 0x00, 0x38, 0x00, 0x00, static_cast<uint8_t>(static_cast<int8_t>(gainDb))});
}

int ASCP_SetIFGainMessage(uint8_t* out, int channelByte, int gainCode)
{
    // Only the low five bits of the gain code are sent, so 32 would go out as 0.
    return Bytes(out, {0x06, 0x00, 0x40, 0x00, static_cast<uint8_t>(channelByte), static_cast<uint8_t>(gainCode & 0x1F)});
}

int ASCP_SetADClockMessage(uint8_t* out, int channelByte, uint32_t hertz)
{
    Bytes(out, {0x09, 0x00, 0xB0, 0x00, static_cast<uint8_t>(channelByte)});
    PutDword(out + 5, hertz);
    return 9;
}

int ASCP_RegisterWriteMessage(uint8_t* out, uint16_t address, uint32_t value)
{
    // Header 09 A0 is length 9 with type 5. Unlike the control items, the address follows directly
    // in bytes 2 and 3, so the value starts at byte 4.
    out[0] = 0x09;
    out[1] = 0xA0;
    PutWord(out + 2, address);
    PutDword(out + 4, value);
    out[8] = 0x00;
    return 9;
}

int ASCP_DataAckMessage(uint8_t* out)
{
    return Bytes(out, {0x03, 0x60, 0x00});
}
