// The receiver's control protocol: byte streams (built with Python's struct, independently of
// our own message builders) cut into messages and acted on, including broken headers, messages
// shorter than their items and short sample blocks; and the bytes of every message we send.
#include "devices/ascp_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace ascp_protocol_test {

namespace {

// One row of the stream table: the Python expression yields the bytes, and the text compared at
// the end is the exact output of Receiver::Summary(), so a change to that format means changing
// every row.
struct StreamCase {
    const char* name;
    // The first two bytes of a message, low byte first, hold its whole length, header included, in
    // the low bits and the message type above them: 0x2005 is 5 bytes of type 0x2000. A block
    // header of 0x8000 has length 0 and stands for 8194 bytes.
    const char* python;  // an expression of bytes, with struct imported
    int ackInterval;     // 0: no sample ring
    const char* expected;
};

// msgs: complete messages; ferr: framing errors; perr: parser errors; rej: rejected messages;
// posts: states posted; acks: acknowledgements; w: ring write index; lost: lost frames.
const StreamCase kStreams[] = {
    {"full_block", "struct.pack('<H', 0x8000) + struct.pack('<4096h', *range(-2048, 2048))", 3,
     "msgs=1 ferr=0 perr=0 rej=0 posts= acks=0 w=4096 lost=0"},
    {"name_request_is_whole", "bytes([0x04, 0x20, 0x01, 0x00])", 3,
     "msgs=1 ferr=0 perr=0 rej=0 posts= acks=0 w=0 lost=0"},
    {"type1_status_overload_once",
     "struct.pack('<HHB', 0x2005, 0x0005, 0x20) * 2 + struct.pack('<HHB', 0x2005, 0x0005, 0x0B)", 3,
     "msgs=3 ferr=0 perr=0 rej=0 posts=4,1 acks=0 w=0 lost=0"},
    {"forty_byte_name", "struct.pack('<HH', 40, 1) + b'SDR-IQ' + bytes(30) + struct.pack('<HH', 0x2004, 2)", 3,
     "msgs=2 ferr=0 perr=0 rej=0 posts= acks=0 w=0 lost=0"},
    {"response_0019_rejected", "struct.pack('<HHH', 6, 0x0019, 0)", 3,
     "msgs=1 ferr=0 perr=1 rej=1 posts= acks=0 w=0 lost=0"},
    {"unsolicited_0019_logged_only", "struct.pack('<HHH', 0x2006, 0x0019, 0)", 3,
     "msgs=1 ferr=0 perr=0 rej=0 posts= acks=0 w=0 lost=0"},
    {"ack_every_third_block", "(struct.pack('<H', 0x8000) + bytes(8192)) * 7", 3,
     "msgs=7 ferr=0 perr=0 rej=0 posts= acks=2 w=28672 lost=0"},
    {"block_without_ring", "struct.pack('<H', 0x8000) + bytes(8192)", 0,
     "msgs=1 ferr=0 perr=0 rej=0 posts= acks=0 w=0 lost=1"},
    {"length_one_header_resyncs", "struct.pack('<H', 1) + bytes([0x04, 0x20, 0x01, 0x00])", 3,
     "msgs=1 ferr=1 perr=1 rej=0 posts= acks=0 w=0 lost=0"},
    {"short_responses_rejected",
     "struct.pack('<HHB', 5, 3, 7) + struct.pack('<HHB', 5, 4, 1) + struct.pack('<HHB', 5, 0x18, 0x81)"
     " + struct.pack('<HB', 3, 0)",
     3, "msgs=4 ferr=0 perr=4 rej=4 posts= acks=0 w=0 lost=0"},
    {"short_unsolicited_ignored", "struct.pack('<HH', 0x2004, 5) + struct.pack('<HHB', 0x2005, 0x18, 0)", 3,
     "msgs=2 ferr=0 perr=0 rej=0 posts= acks=0 w=0 lost=0"},
    {"short_block_whole_pairs", "struct.pack('<H', 0x8000 | 16) + struct.pack('<7h', 1, 2, 3, 4, 5, 6, 7)", 3,
     "msgs=1 ferr=0 perr=0 rej=0 posts= acks=0 w=6 lost=0"},
    {"running_then_stopped",
     "struct.pack('<HHBBBB', 8, 0x18, 0x81, 2, 0, 1) + struct.pack('<HHBBBB', 0x2008, 0x18, 0x81, 1, 0, 0)"
     " + struct.pack('<HHBBBB', 0x2008, 0x18, 0x81, 3, 0, 0)",
     3, "msgs=3 ferr=0 perr=0 rej=0 posts=2,1,3 acks=0 w=0 lost=0"},
    {"serial_data", "struct.pack('<H', 0xC000 | 7) + b'hello'", 3,
     "msgs=1 ferr=0 perr=0 rej=0 posts= acks=0 w=0 lost=0"},
};

// Writes a small script into the test's temporary directory, runs it and reads back the file it
// wrote. If python3 is missing or the expression raises, the result is an empty string, which the
// stream tests must check for before they trust it.
std::string BytesFromPython(const test_support::TempDir& dir, const char* expression)
{
    const std::string script = dir.file("make.py");
    const std::string out = dir.file("stream.bin");
    // The expression becomes the argument of write(), so it has to be a single expression of type
    // bytes, not statements.
    test_support::WriteFile(script, std::string("import struct, sys\nopen(sys.argv[1], 'wb').write(") + expression + ")\n");
    const std::string command = "python3 " + script + " " + out;
    if (std::system(command.c_str()) != 0) return {};
    return test_support::ReadFile(out);
}

// Joins the framer and the parser as one receiver and keeps what came out of both, so that a test
// can check whole messages and outcomes after the stream has ended.
struct Receiver {
    T_AscpFramer framer;
    T_AscpState state;
    // The parser state holds a raw pointer into this vector, so it must not be resized once the
    // constructor has set it up.
    std::vector<int16_t> ring;
    std::vector<std::vector<uint8_t>> messages;
    std::vector<T_AscpOutcome> outcomes;
    int framingErrors = 0;

    explicit Receiver(int ackInterval)
    {
        // With an interval of 0 the state keeps its defaults and gets no ring; a sample block then
        // counts as lost instead of moving the write index.
        if (ackInterval > 0) {
            // 32768 values are eight full blocks of 4096. The table's seven blocks therefore end
            // at 28672 without wrapping.
            ring.assign(1 << 15, 0);
            state.Ring = ring.data();
            state.RingSize = static_cast<uint32_t>(ring.size());
            // The countdown starts at the full interval, so the first acknowledgement falls on the
            // block that completes it: seven blocks at interval 3 give two, after the third and
            // the sixth.
            state.AckInterval = state.AckCountdown = ackInterval;
        }
    }
    // As the receiver control does: a framing error counts as a rejected message.
    void Feed(const std::string& bytes)
    {
        // The cast to unsigned keeps bytes of 0x80 and above from turning negative where char is
        // signed.
        for (char c : bytes) Act(ASCP_FeedByte(&framer, static_cast<uint8_t>(c)));
    }
    // The same stream in pieces of `piece` bytes through the run-at-a-time feed.
    void FeedInPieces(const std::string& bytes, size_t piece)
    {
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
            // The last piece is whatever is left: a block of 8194 bytes in pieces of 1000 ends
            // with one of 194.
            const int n = static_cast<int>(std::min(piece, bytes.size() - at));
            // One call reports a single step and may use only part of the piece, for example when
            // a message ends in the middle. The rest is offered again until the piece is used up,
            // so no step is passed over.
            for (int used = 0; used < n;) {
                T_AscpFrameStep step;
                used += ASCP_FeedBytes(&framer, p + used, n - used, &step);
                Act(step);
            }
        }
    }
    // A framing error raises the parser error count but leaves no outcome, which is why the
    // length_one_header_resyncs row has perr=1 beside rej=0.
    void Act(T_AscpFrameStep step)
    {
        if (step == T_AscpFrameStep::FramingError) {
            framingErrors++;
            state.ParserErrors++;
        } else if (step == T_AscpFrameStep::Message) {
            // The bytes are copied because they are compared only after the framer has gone on to
            // later input.
            messages.emplace_back(framer.Msg, framer.Msg + framer.MsgLength);
            outcomes.push_back(ParseASCPmsg(&state, framer.Msg, framer.MsgLength));
        }
    }
    std::string Summary() const
    {
        std::ostringstream s;
        int rejected = 0, acks = 0;
        std::string posts;
        for (const T_AscpOutcome& o : outcomes) {
            rejected += o.Accepted ? 0 : 1;
            acks += o.SendAck ? 1 : 0;
            // A negative PostState means nothing to post. In type1_status_overload_once the status
            // bytes 0x20, 0x20, 0x0B give "4,1": the repeated overload is not posted again.
            if (o.PostState >= 0) posts += (posts.empty() ? "" : ",") + std::to_string(o.PostState);
        }
        // The write index counts single 16-bit values, not pairs, so one full block shows as
        // w=4096. The row with seven values shows w=6, since the odd last one is not stored.
        s << "msgs=" << messages.size() << " ferr=" << framingErrors << " perr=" << state.ParserErrors
          << " rej=" << rejected << " posts=" << posts << " acks=" << acks << " w=" << state.RingWriteIndex.load()
          << " lost=" << state.LostFrames;
        return s.str();
    }
};

class AscpStream : public testing::TestWithParam<StreamCase> {};

TEST_P(AscpStream, FramesAndParses)
{
    test_support::TempDir dir;
    const std::string bytes = BytesFromPython(dir, GetParam().python);
    // Stops here if Python produced nothing; otherwise the failure would look like one of the
    // framer.
    ASSERT_FALSE(bytes.empty());
    Receiver rx(GetParam().ackInterval);
    rx.Feed(bytes);
    EXPECT_EQ(rx.Summary(), GetParam().expected);
    EXPECT_EQ(rx.framer.State, 0) << "the stream ends between messages";
    // Fed in pieces of any size, the stream frames the same.
    for (size_t piece : {size_t{1}, size_t{3}, size_t{1000}, size_t{8194}, bytes.size()}) {
        // A fresh receiver for each piece size, because error counts, the ack countdown and the
        // ring index carry over from one stream to the next.
        Receiver pieces(GetParam().ackInterval);
        pieces.FeedInPieces(bytes, piece);
        EXPECT_EQ(pieces.Summary(), GetParam().expected) << piece;
        // The summary only counts messages, so their bytes are compared as well.
        EXPECT_EQ(pieces.messages, rx.messages) << piece;
    }
}

// GoogleTest builds test names from the row names, so these must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, AscpStream, testing::ValuesIn(kStreams),
                         [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(AscpFramer, FortyByteMessageCompletesOnItsLastByte)
{
    test_support::TempDir dir;
    // 2 bytes of header, 2 of item code, 6 of name and 30 zeros make the 40 bytes the header
    // announces; the zeros also end the name.
    const std::string bytes = BytesFromPython(dir, "struct.pack('<HH', 40, 1) + b'SDR-IQ' + bytes(30)");
    ASSERT_EQ(bytes.size(), 40u);
    Receiver rx(3);
    rx.Feed(bytes.substr(0, 39));
    EXPECT_TRUE(rx.messages.empty());
    rx.Feed(bytes.substr(39));
    ASSERT_EQ(rx.messages.size(), 1u);
    EXPECT_STREQ(rx.state.ReceiverName, "SDR-IQ");
    EXPECT_TRUE(rx.outcomes[0].NameReceived);
    EXPECT_EQ(rx.state.AnswerReceived, 1);
}

TEST(AscpParser, SampleBlockLandsInTheRingInOrderAndWraps)
{
    test_support::TempDir dir;
    const std::string bytes = BytesFromPython(dir, "(struct.pack('<H', 0x8000) + struct.pack('<4096h', *range(-2048, 2048))) * 9");
    // An interval of 100 is more than the nine blocks sent, so no acknowledgement falls due here.
    Receiver rx(100);
    rx.Feed(bytes);
    // 9 blocks of 4096 values in a ring of 32768: the ninth wrote over the first.
    EXPECT_EQ(rx.state.RingWriteIndex.load(), 4096u);
    EXPECT_EQ(rx.ring[0], -2048);
    EXPECT_EQ(rx.ring[4095], 2047);
    EXPECT_EQ(rx.ring[4096 + 1], -2047);
}

// Compares the parser's ring with a model filled one value at a time modulo the ring size, so that
// any split of the copy at the ring's end, or several rounds through a small ring, must give the
// same contents.
TEST(AscpParser, SamplesWrapInsideAMessageAndAroundARingSmallerThanIt)
{
    const struct {
        uint32_t ringSize;
        uint32_t start;
        int pairs;  // 2048: a full block (header 00 80), else a short data message
    } cases[] = {{32768, 32760, 2048}, {32768, 30000, 2048}, {1024, 0, 2048}, {1024, 1022, 2048}, {16, 10, 6}, {16, 14, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ring " << c.ringSize << " from " << c.start << ", " << c.pairs << " pairs");
        const int values = 2 * c.pairs;
        std::vector<uint8_t> msg(2 + 2 * static_cast<size_t>(values));
        // A full block's 8194 bytes are 0x2002, which would run into the type bits, so its header
        // carries length 0. Six pairs make 26 bytes and the header 0x801A.
        const int header = c.pairs == 2048 ? 0x8000 : 0x8000 | static_cast<int>(msg.size());
        msg[0] = static_cast<uint8_t>(header);
        msg[1] = static_cast<uint8_t>(header >> 8);
        std::vector<int16_t> model(c.ringSize, 0);
        for (int k = 0; k < values; ++k) {
            // The values run from -3000 to 25665 at most, so they fit 16 bits and are all
            // different; a misplaced value cannot pass for the right one.
            const auto v = static_cast<int16_t>(7 * k - 3000);
            msg[2 + 2 * k] = static_cast<uint8_t>(v & 0xFF);
            msg[3 + 2 * k] = static_cast<uint8_t>((v >> 8) & 0xFF);
            // Later values overwrite earlier ones: 4096 values in a ring of 1024 go round four
            // times, and only the last 1024 remain.
            model[(c.start + static_cast<uint32_t>(k)) % c.ringSize] = v;
        }
        std::vector<int16_t> ring(c.ringSize, 0);
        T_AscpState s;
        s.Ring = ring.data();
        s.RingSize = c.ringSize;
        s.RingWriteIndex.store(c.start);
        s.AckInterval = s.AckCountdown = 100;
        EXPECT_TRUE(ParseASCPmsg(&s, msg.data(), static_cast<int>(msg.size())).Accepted);
        // From 32760, 4096 values end at 36856 - 32768 = 4088. From 14 in a ring of 16, one pair
        // ends exactly at the edge and the index becomes 0.
        EXPECT_EQ(s.RingWriteIndex.load(), (c.start + static_cast<uint32_t>(values)) % c.ringSize);
        EXPECT_EQ(ring, model) << "every place holds the value last written there";
    }
}

TEST(AscpParser, NameAndSerialStopAtTheMessageEnd)
{
    T_AscpState s;
    // A 6-byte name message followed in the same buffer by bytes that are not part of it.
    const uint8_t msg[] = {0x06, 0x00, 0x01, 0x00, 'A', 'B', 'X', 'Y', 'Z'};
    // The length passed is 6 although the array holds 9 bytes, so X, Y and Z must not reach the
    // name.
    EXPECT_TRUE(ParseASCPmsg(&s, msg, 6).Accepted);
    EXPECT_STREQ(s.ReceiverName, "AB");
    std::vector<uint8_t> longName(4 + 100, 'n');
    longName[0] = 104;
    longName[1] = 0x00;
    longName[2] = 0x02;
    longName[3] = 0x00;
    ParseASCPmsg(&s, longName.data(), static_cast<int>(longName.size()));
    // 100 characters were sent; the text is cut to ASCP_MAX_TEXT of them and still ends with a
    // zero, which this conversion to a string needs.
    EXPECT_EQ(std::string(s.SerialNumber), std::string(ASCP_MAX_TEXT, 'n'));
}

TEST(AscpParser, ReportsAndTheirLogLines)
{
    T_AscpState s;
    // The fifth byte selects which version is reported, 1 for firmware and 0 for boot code; the
    // value 207 is printed as 2.07.
    const uint8_t firmware[] = {0x06, 0x00, 0x04, 0x00, 0x01, 207};
    const uint8_t boot[] = {0x06, 0x00, 0x04, 0x00, 0x00, 101};
    // After the item code and one more byte the frequency follows, low byte first: 40 42 0F 00 is
    // 0x000F4240, or 1000000 Hz.
    const uint8_t freq[] = {0x0A, 0x00, 0x20, 0x00, 0x00, 0x40, 0x42, 0x0F, 0x00, 0x01};
    const uint8_t clock[] = {0x09, 0x00, 0xB0, 0x00, 0x00, 0x0B, 0x38, 0xF9, 0x03};
    char text[128];
    int level = 0;
    // Starts as true so that the check for false below proves ASCP_NoteText set it.
    bool counted = true;
    T_AscpOutcome o = ParseASCPmsg(&s, firmware, sizeof firmware);
    ASSERT_TRUE(ASCP_NoteText(o, text, sizeof text, &level, &counted));
    EXPECT_STREQ(text, "SDR reports firmware version 2.07 .");
    EXPECT_FALSE(counted);
    ParseASCPmsg(&s, boot, sizeof boot);
    EXPECT_EQ(s.BootCodeVersion, 101);
    // The boot code report shares its item code with the firmware report and must leave the
    // firmware version as it was.
    EXPECT_EQ(s.FirmwareVersion, 207);
    o = ParseASCPmsg(&s, freq, sizeof freq);
    ASSERT_TRUE(ASCP_NoteText(o, text, sizeof text, &level, &counted));
    EXPECT_STREQ(text, "SDR reports f_NCO=1000000 Hz (integer).");
    o = ParseASCPmsg(&s, clock, sizeof clock);
    EXPECT_TRUE(o.ClockReported);
    EXPECT_EQ(o.ReportedClock, 66664459u);
    const uint8_t bad[] = {0x06, 0x00, 0x19, 0x00, 0x00, 0x00};
    o = ParseASCPmsg(&s, bad, sizeof bad);
    ASSERT_TRUE(ASCP_NoteText(o, text, sizeof text, &level, &counted));
    EXPECT_STREQ(text, "SDR : ParseASCPmsg failed, RESP_CITEM=0019 .");
    EXPECT_EQ(s.RecentParserErrors, 1);
    // A full sample block takes one recent error back.
    std::vector<uint8_t> block(ASCP_MAX_MSG_LENGTH, 0);
    block[1] = 0x80;
    // This state has no ring, yet the full block still lowers the recent error count.
    ParseASCPmsg(&s, block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(s.RecentParserErrors, 0);
}

struct MessageCase {
    const char* name;
    // Writes the message to the given buffer and returns its length. A plain function pointer is
    // enough, since the lambdas in the table capture nothing.
    int (*build)(uint8_t*);
    std::vector<uint8_t> bytes;
};

// Expected bytes are written out by hand. Numbers go low byte first: 7050000 is 0x006B9310, sent
// as 10 93 6B 00, and a gain of -20 is the single byte 0xEC. In the if_gain row 24 | 0x20 is sent
// as 0x18, without the 0x20 bit.
const MessageCase kMessages[] = {
    {"firmware", ASCP_RequestFirmwareVersion, {0x05, 0x20, 0x04, 0x00, 0x01}},
    {"boot", ASCP_RequestBootCodeVersion, {0x05, 0x20, 0x04, 0x00, 0x00}},
    {"name", ASCP_RequestReceiverName, {0x04, 0x20, 0x01, 0x00}},
    {"serial", ASCP_RequestSerialNumber, {0x04, 0x20, 0x02, 0x00}},
    {"interface", ASCP_RequestInterfaceVersion, {0x04, 0x20, 0x03, 0x00}},
    {"run", [](uint8_t* o) { return ASCP_RunMessage(o, 0x81, 1); }, {0x08, 0x00, 0x18, 0x00, 0x81, 0x02, 0x01, 0x01}},
    {"stop", [](uint8_t* o) { return ASCP_StopMessage(o, 0x81); }, {0x08, 0x00, 0x18, 0x00, 0x81, 0x01, 0x00, 0x00}},
    {"frequency", [](uint8_t* o) { return ASCP_SetFrequencyMessage(o, 7050000); },
     {0x0A, 0x00, 0x20, 0x00, 0x00, 0x10, 0x93, 0x6B, 0x00, 0x01}},
    {"rf_gain", [](uint8_t* o) { return ASCP_SetRFGainMessage(o, -20); }, {0x06, 0x00, 0x38, 0x00, 0x00, 0xEC}},
    {"if_gain", [](uint8_t* o) { return ASCP_SetIFGainMessage(o, 0x20, 24 | 0x20); }, {0x06, 0x00, 0x40, 0x00, 0x20, 0x18}},
    {"clock", [](uint8_t* o) { return ASCP_SetADClockMessage(o, 0, 66666667); },
     {0x09, 0x00, 0xB0, 0x00, 0x00, 0xAB, 0x40, 0xF9, 0x03}},
    {"register", [](uint8_t* o) { return ASCP_RegisterWriteMessage(o, 0x30C, 115); },
     {0x09, 0xA0, 0x0C, 0x03, 0x73, 0x00, 0x00, 0x00, 0x00}},
    {"ack", ASCP_DataAckMessage, {0x03, 0x60, 0x00}},
};

class AscpMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(AscpMessage, BytesAndHeaderLength)
{
    // 16 bytes hold the longest message in the table, which has 10; a longer one needs a larger
    // buffer.
    uint8_t out[16] = {};
    const int n = GetParam().build(out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), GetParam().bytes);
    // The length in the header must agree with the returned one, since a receiver cuts the stream
    // by the header alone.
    EXPECT_EQ(ASCP_HeaderLength(out), n);
}

INSTANTIATE_TEST_SUITE_P(Table, AscpMessage, testing::ValuesIn(kMessages),
                         [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace ascp_protocol_test
