// The receiver's byte stream on arbitrary input: the framer never stores past its message
// buffer, every message it hands on fits its announced length, the parser reads nothing past
// a message's end, and the ring and serial indices stay inside their buffers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "devices/ascp_protocol.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    auto framer = std::make_unique<T_AscpFramer>();
    auto state = std::make_unique<T_AscpState>();
    // A small ring and a short acknowledge interval, so that wrapping and acknowledging happen.
    std::vector<int16_t> ring(1024);
    if ((data[0] & 1) != 0) {
        state->Ring = ring.data();
        state->RingSize = static_cast<uint32_t>(ring.size());
    }
    state->AckInterval = state->AckCountdown = 1 + (data[0] >> 1) % 4;
    for (size_t i = 1; i < size; ++i) {
        const T_AscpFrameStep step = ASCP_FeedByte(framer.get(), data[i]);
        Check(framer->Count >= 0 && framer->Count <= ASCP_MAX_MSG_LENGTH);
        if (step != T_AscpFrameStep::Message) continue;
        Check(framer->MsgLength >= 2 && framer->MsgLength <= ASCP_MAX_MSG_LENGTH);
        // The message copied to a buffer of its own length: ASan sees any read past its end.
        std::vector<uint8_t> msg(framer->Msg, framer->Msg + framer->MsgLength);
        const T_AscpOutcome o = ParseASCPmsg(state.get(), msg.data(), static_cast<int>(msg.size()));
        Check(o.PostState >= -1 && o.PostState <= 4);
        Check(o.SerialBytes >= 0 && o.SerialBytes <= ASCP_MAX_MSG_LENGTH);
        char text[128];
        int level = 0;
        bool counted = false;
        ASCP_NoteText(o, text, sizeof text, &level, &counted);
    }
    Check(state->RingWriteIndex.load() < (state->RingSize == 0 ? 1u : state->RingSize));
    Check(state->SerialWriteIndex < ASCP_SERIAL_RING_SIZE);
    Check(std::strlen(state->ReceiverName) <= ASCP_MAX_TEXT);
    Check(std::strlen(state->SerialNumber) <= ASCP_MAX_TEXT);
    return 0;
}
