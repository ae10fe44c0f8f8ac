// Audio received as audio-message blocks over UDP: blocks of the three types sent to the
// program's socket on 127.0.0.1 reach the upsampling buffer with their values, rate, counter
// and time; bad headers, unusable channel counts and blocks that do not fit are not entered;
// datagrams from another host than the configured sender are not entered and reported once.
#include "engine/udp_audio_input.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/audio_io_settings.h"
#include "dsp/extended_float.h"
#include "engine/audio_settings.h"
#include "engine_test_support.h"

namespace udp_audio_input_test {

namespace {

using engine_test::CountEntries;
using engine_test::EngineTest;
using engine_test::TakeErrorHistory;

constexpr uint32_t kMagic = 0x80008000u;

struct BlockFields {
    uint32_t type = 1;
    uint32_t headerSize = 0;  // 0: the type's own
    uint32_t magic = kMagic;
    uint32_t channels = 2;
    int32_t points = -1;  // -1: as many as the values give
    uint32_t counter = 0;
    double rate = 48000.0;
    long double time = 0.0L;
};

int OwnHeaderSize(uint32_t type)
{
    return type == 2 ? 40 : (type == 3 ? 336 : 144);
}

template <typename T>
void Put(std::vector<uint8_t>& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// An audio-message block as a sender lays it out, with the values after its header.
std::vector<uint8_t> MakeBlock(const BlockFields& fields, const std::vector<int16_t>& values)
{
    const size_t header = fields.headerSize != 0 ? fields.headerSize : static_cast<size_t>(OwnHeaderSize(fields.type));
    const size_t room = std::max<size_t>(header, static_cast<size_t>(OwnHeaderSize(fields.type)));
    std::vector<uint8_t> bytes(room + values.size() * 2, 0);
    Put<uint32_t>(bytes, 0, fields.magic);
    Put<uint32_t>(bytes, 4, fields.headerSize != 0 ? fields.headerSize : static_cast<uint32_t>(header));
    Put<uint32_t>(bytes, 8, fields.type);
    Put<double>(bytes, 16, fields.rate);
    const uint32_t channels = fields.channels;
    const uint32_t points = fields.points >= 0 ? static_cast<uint32_t>(fields.points)
                                             : (channels != 0 ? static_cast<uint32_t>(values.size() / channels) : 0u);
    if (fields.type == 2) {
        Put<uint16_t>(bytes, 26, static_cast<uint16_t>(channels));
        Put<uint32_t>(bytes, 28, points);
    } else {
        Put<uint32_t>(bytes, 28, channels);
        Put<uint32_t>(bytes, 40, points);
        Put<uint32_t>(bytes, 44, fields.counter);
    }
    if (fields.type == 3) ExtendedFloat_Encode(fields.time, bytes.data() + 144);
    if (!values.empty()) std::memcpy(bytes.data() + header, values.data(), values.size() * 2);
    bytes.resize(header + values.size() * 2);
    return bytes;
}

std::vector<int16_t> Ramp(int count, int start = 1)
{
    std::vector<int16_t> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(start + i);
    return v;
}

// A UDP socket bound to a loopback address of its own, for sending to the program.
class Sender {
public:
    explicit Sender(const char* address)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    }
    ~Sender() { ::close(fd_); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    bool Bound() const { return bound_; }
    bool Send(int port, const std::vector<uint8_t>& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(bytes.size());
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

// A port that nothing uses at the moment: the kernel's choice for a socket bound to port 0.
int FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

class UdpAudioInput : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SOUND_ResetUdpAudioInput();
        SOUND_ResetHousekeeping();
        // The first tick builds the upsampling buffer: two channels at 48000 S/s.
        SOUND_UpdateAudioSettingsRequest.store(1);
        SOUND_Housekeeping();
        ASSERT_GT(SOUND_UpsamplingBuffer.GetFreeSpace(), 0);
        TakeErrorHistory();
    }
    void TearDown() override
    {
        UConfig.AudioViaIPOptions = 0;
        SOUND_CloseUdpAudioSocket();
        SOUND_ResetUdpAudioInput();
        EngineTest::TearDown();
    }
    // Switches UDP reception on, from the given host, and lets one tick open the socket.
    int Receive(const char* from)
    {
        const int port = FreeUdpPort();
        UConfig.RcvFromPort = port;
        std::snprintf(UConfig.RcvFromIp, sizeof UConfig.RcvFromIp, "%s", from);
        UConfig.AudioViaIPOptions = CFG_AUDIO_VIA_IP_RECEIVE_UDP;
        SOUND_Housekeeping();
        EXPECT_GE(SOUND_GetUdpAudioSocket(), 0);
        return port;
    }
    // One tick after the sent datagrams have arrived at the socket (bounded wait).
    static void TickWhenArrived()
    {
        pollfd p{SOUND_GetUdpAudioSocket(), POLLIN, 0};
        ::poll(&p, 1, 2000);
        SOUND_Housekeeping();
    }
    static std::vector<float> ReadAll(T_ChunkInfo* info = nullptr)
    {
        const int channels = SOUND_UpsamplingBuffer.GetNumChannels();
        const int n = SOUND_UpsamplingBuffer.GetNumSamplesAvailable();
        std::vector<float> out(static_cast<size_t>(n * channels));
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        const int got = n > 0 ? SOUND_UpsamplingBuffer.ReadSamples(n, false, out.data(), &ci) : 0;
        out.resize(static_cast<size_t>(got * channels));
        if (info != nullptr) *info = ci;
        return out;
    }
};

std::vector<float> AsFloats(const std::vector<int16_t>& values)
{
    return std::vector<float>(values.begin(), values.end());
}

TEST_F(UdpAudioInput, BlocksOfEachTypeReachTheUpsamplingBufferFromTheSocket)
{
    const int port = Receive("127.0.0.1");
    Sender sender("127.0.0.1");
    ASSERT_TRUE(sender.Bound());
    for (const uint32_t type : {1u, 2u, 3u}) {
        SCOPED_TRACE(type);
        BlockFields fields;
        fields.type = type;
        fields.time = 1.7e9L + 0.25L;
        const std::vector<int16_t> values = Ramp(400, static_cast<int>(type) * 1000);
        ASSERT_TRUE(sender.Send(port, MakeBlock(fields, values)));
        TickWhenArrived();
        EXPECT_EQ(SOUND_UdpBlocksLost.load(), 0);
        EXPECT_EQ(SOUND_UdpForeignDatagrams.load(), 0);
        T_ChunkInfo info;
        EXPECT_EQ(ReadAll(&info), AsFloats(values));
        if (type == 3) {
            EXPECT_NEAR(static_cast<double>(info.UnixTime - 1.7e9L), 0.25, 1e-6);
        }
    }
    EXPECT_EQ(SOUND_UdpBlocksEntered.load(), 3);
    EXPECT_EQ(SOUND_UdpBlocksLost.load(), 0);
}

TEST_F(UdpAudioInput, TypeOneCarriesRateAndCounterAndAGapCountsOneLostBlock)
{
    UConfig.ADC_Channels = 2;
    BlockFields fields;
    fields.rate = 47999.5;
    fields.counter = 1000;
    const std::vector<int16_t> values = Ramp(200);  // 100 points, 200 values
    auto block = MakeBlock(fields, values);
    SOUND_OnUdpAudioPacket(block.data(), static_cast<int>(block.size()));
    T_ChunkInfo info;
    ASSERT_EQ(ReadAll(&info).size(), values.size());
    EXPECT_DOUBLE_EQ(info.PrecSamplingRate, 47999.5);
    EXPECT_EQ(info.TotalSampleCounter, 1000);
    // The next block follows on: its counter is the running one plus the values.
    fields.counter = 1200;
    block = MakeBlock(fields, values);
    SOUND_OnUdpAudioPacket(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(SOUND_UdpBlocksLost.load(), 0);
    // One that skips ahead shows a block lost on the way.
    fields.counter = 5000;
    block = MakeBlock(fields, values);
    SOUND_OnUdpAudioPacket(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(SOUND_UdpBlocksLost.load(), 1);
    EXPECT_EQ(SOUND_UdpBlocksEntered.load(), 3);
}

TEST_F(UdpAudioInput, BadHeadersAreIgnored)
{
    struct Case {
        const char* name;
        BlockFields fields;
        int values;
    };
    auto withHeader = [](uint32_t type, uint32_t header, uint32_t magic) {
        BlockFields s;
        s.type = type;
        s.headerSize = header;
        s.magic = magic;
        return s;
    };
    const Case cases[] = {
        {"wrong magic", withHeader(1, 144, 0x80008001u), 200},
        {"type 1 with a 40-byte header", withHeader(1, 40, kMagic), 200},
        {"type 2 with a 144-byte header", withHeader(2, 144, kMagic), 200},
        {"type 3 with a 144-byte header", withHeader(3, 144, kMagic), 200},
        {"a query (type 4)", withHeader(4, 144, kMagic), 200},
        {"an unknown type", withHeader(9, 144, kMagic), 200},
        {"a header size beyond the datagram", withHeader(1, 4096, kMagic), 20},
    };
    for (const Case& c : cases) {
        const auto block = MakeBlock(c.fields, Ramp(c.values));
        SOUND_OnUdpAudioPacket(block.data(), static_cast<int>(block.size()));
        EXPECT_EQ(SOUND_UpsamplingBuffer.GetNumSamplesAvailable(), 0) << c.name;
        EXPECT_EQ(SOUND_UdpBlocksEntered.load() + SOUND_UdpBlocksLost.load(), 0) << c.name;
    }
}

TEST_F(UdpAudioInput, DatagramsOf144And145BytesEnterNothing)
{
    const int port = Receive("127.0.0.1");
    Sender sender("127.0.0.1");
    // 144 bytes: a type-1 header alone, not even looked at. 145 bytes: a type-1 header and
    // half a 16-bit value.
    std::vector<uint8_t> header = MakeBlock(BlockFields{}, {});
    ASSERT_EQ(header.size(), 144u);
    std::vector<uint8_t> plusOne = header;
    plusOne.push_back(0x7F);
    ASSERT_TRUE(sender.Send(port, header));
    ASSERT_TRUE(sender.Send(port, plusOne));
    TickWhenArrived();
    EXPECT_EQ(SOUND_UpsamplingBuffer.GetNumSamplesAvailable(), 0);
    EXPECT_EQ(SOUND_UdpBlocksEntered.load() + SOUND_UdpBlocksLost.load(), 0);
    // The socket still takes the next good block.
    const std::vector<int16_t> values = Ramp(64);
    ASSERT_TRUE(sender.Send(port, MakeBlock(BlockFields{}, values)));
    TickWhenArrived();
    EXPECT_EQ(ReadAll(), AsFloats(values));
}

// A channel count of 0 used to divide by zero; more channels than the input has cannot be
// entered either. Such blocks are dropped and counted as lost.
TEST_F(UdpAudioInput, ChannelCountsOutsideTheInputsAreDroppedAsLost)
{
    UConfig.ADC_Channels = 2;
    for (const uint32_t type : {1u, 2u, 3u}) {
        for (const uint32_t channels : {0u, 3u, 65535u, 0x80000000u}) {
            BlockFields fields;
            fields.type = type;
            fields.channels = channels;
            fields.points = 100;
            const auto block = MakeBlock(fields, Ramp(200));
            const int64_t lost = SOUND_UdpBlocksLost.load();
            SOUND_OnUdpAudioPacket(block.data(), static_cast<int>(block.size()));
            EXPECT_EQ(SOUND_UdpBlocksLost.load(), lost + 1) << "type " << type << ", channels " << channels;
        }
    }
    EXPECT_EQ(SOUND_UpsamplingBuffer.GetNumSamplesAvailable(), 0);
    EXPECT_EQ(SOUND_UdpBlocksEntered.load(), 0);
    // One channel fills the other with silence.
    BlockFields mono;
    mono.channels = 1;
    const auto block = MakeBlock(mono, Ramp(3, 7));
    SOUND_OnUdpAudioPacket(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(ReadAll(), (std::vector<float>{7, 0, 8, 0, 9, 0}));
}

TEST_F(UdpAudioInput, PointsAreLimitedToTheValuesAndABlockThatDoesNotFitIsLost)
{
    // A header that announces more points than the datagram holds enters what it holds.
    BlockFields fields;
    fields.points = 1000;
    auto block = MakeBlock(fields, Ramp(20));
    SOUND_OnUdpAudioPacket(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(ReadAll().size(), 20u);
    // Fill the buffer to one point short of a block, then send the block.
    const int free = SOUND_UpsamplingBuffer.GetFreeSpace();
    std::vector<float> filler(static_cast<size_t>(2 * (free - 9)), 0.0f);
    ASSERT_EQ(SOUND_UpsamplingBuffer.EnterSamples(filler.data(), free - 9, nullptr), free - 9);
    BlockFields next;
    next.counter = 20;  // follows on from the first block's 20 values: no gap
    block = MakeBlock(next, Ramp(20));
    SOUND_OnUdpAudioPacket(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(SOUND_UdpBlocksLost.load(), 1);
    EXPECT_EQ(SOUND_UpsamplingBuffer.GetFreeSpace(), 9);
}

// Anyone on the network could otherwise feed the analyser: only the configured sender's
// datagrams are entered, the others are counted and reported once.
TEST_F(UdpAudioInput, DatagramsFromAnotherHostAreCountedAndReportedOnce)
{
    const int port = Receive("127.0.0.1");
    Sender stranger("127.0.0.2");
    ASSERT_TRUE(stranger.Bound());
    Sender expected("127.0.0.1");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(stranger.Send(port, MakeBlock(BlockFields{}, Ramp(40))));
        TickWhenArrived();
    }
    EXPECT_EQ(SOUND_UpsamplingBuffer.GetNumSamplesAvailable(), 0);
    EXPECT_EQ(SOUND_UdpForeignDatagrams.load(), 3);
    const auto history = TakeErrorHistory();
    EXPECT_EQ(CountEntries(history, DEBUG_LEVEL_ERROR, "UDP client: ignoring audio from 127.0.0.2, expected from 127.0.0.1"), 1);
    const std::vector<int16_t> values = Ramp(40, 500);
    ASSERT_TRUE(expected.Send(port, MakeBlock(BlockFields{}, values)));
    TickWhenArrived();
    EXPECT_EQ(ReadAll(), AsFloats(values));
}

TEST_F(UdpAudioInput, TheSocketLivesWhileTheOptionsAskForIt)
{
    Receive("127.0.0.1");
    const auto history = TakeErrorHistory();
    EXPECT_EQ(CountEntries(history, DEBUG_LEVEL_INFO, "Created UDP socket to send and receive audio packets ."), 1);
    EXPECT_EQ(CountEntries(history, DEBUG_LEVEL_ERROR, "") , 0);
    UConfig.AudioViaIPOptions = 0;
    SOUND_Housekeeping();
    EXPECT_EQ(SOUND_GetUdpAudioSocket(), -1);
    // A port that another socket holds cannot be bound: said so, the socket stays.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    const int port = FreeUdpPort();
    a.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    UConfig.RcvFromPort = port;
    UConfig.AudioViaIPOptions = CFG_AUDIO_VIA_IP_RECEIVE_UDP;
    SOUND_Housekeeping();
    ::close(holder);
    EXPECT_EQ(CountEntries(TakeErrorHistory(), DEBUG_LEVEL_ERROR, "Failed to 'bind' UDP socket: Address already in use."), 1);
}

}  // namespace

}  // namespace udp_audio_input_test
