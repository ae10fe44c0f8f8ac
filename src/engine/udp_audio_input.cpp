// Audio received as audio-message blocks in UDP datagrams: socket, header check, sample entry.
#include "engine/udp_audio_input.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/audio_io_settings.h"
#include "config/user_config.h"
#include "dsp/chunk_info.h"
#include "dsp/extended_float.h"
#include "engine/sound_module.h"
#include "engine/tap_points.h"
#include "util/error_history.h"

std::atomic<int64_t> SOUND_UdpBlocksEntered{0};
std::atomic<int64_t> SOUND_UdpBlocksLost{0};
std::atomic<int64_t> SOUND_UdpForeignDatagrams{0};

namespace {

constexpr uint32_t kBlockMagic = 0x80008000u;
constexpr int kMaxDatagramsPerTick = 100;
constexpr int kMaxReceiveErrorReports = 15;

// Socket state: 0 none, 1 open, -1 creation failed (no further attempt while the options stay).
// The sound thread reads both when it sends audio blocks; the main thread writes them.
std::atomic<int> s_socketState{0};
std::atomic<int> s_socket{-1};
bool s_reportedTooLarge = false;
bool s_reportedForeign = false;
int s_receiveErrorsReported = 0;
uint64_t s_runningCounter = 0;
T_ChunkInfo s_chunkInfo{};
bool s_chunkInfoReady = false;
// The work buffer of the receiver; its samples are copied into an aligned array before entry.
alignas(8) uint8_t s_datagram[SOUND_UDP_MAX_DATAGRAM];
int16_t s_values[SOUND_UDP_MAX_DATAGRAM / 2];

uint32_t U32At(const uint8_t* p, int offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

uint16_t U16At(const uint8_t* p, int offset)
{
    uint16_t v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

double F64At(const uint8_t* p, int offset)
{
    double v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

int HeaderSizeOfType(uint32_t type)
{
    switch (type) {
        case 1: return 144;
        case 2: return 40;
        case 3: return 336;
        default: return 0;
    }
}

T_ChunkInfo& OutputChunkInfo()
{
    if (!s_chunkInfoReady) {
        ChunkInfo_Init(&s_chunkInfo);
        s_chunkInfoReady = true;
    }
    return s_chunkInfo;
}

// A count that does not fit an int is taken as none: such a header announces nonsense.
int32_t ClampCount(uint32_t v)
{
    return v > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(v);
}

// The system's text of an error number.
const char* SystemErrorText(int error, char* buffer, size_t size)
{
    std::snprintf(buffer, size, "%s", std::strerror(error));
    return buffer;
}

void CloseSocket()
{
    if (s_socket >= 0) ::close(s_socket);
    s_socket = -1;
    s_socketState = 0;
}

void CreateSocket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    char text[128];
    if (fd < 0) {
        s_socketState = -1;
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Could not create UDP socket (%s)",
                                SystemErrorText(errno, text, sizeof text));
        return;
    }
    s_socket = fd;
    s_socketState = 1;
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Created UDP socket to send and receive audio packets .");
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Failed to make the UDP socket non-blocking.");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(UConfig.RcvFromPort));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Failed to 'bind' UDP socket: %s.",
                                SystemErrorText(errno, text, sizeof text));
    }
}

// Audio is taken only from the host the settings name: anyone else on the network could
// otherwise feed the analyser (and the output) with whatever they like.
bool FromExpectedSender(const sockaddr_in& sender)
{
    in_addr expected{};
    if (::inet_pton(AF_INET, UConfig.RcvFromIp, &expected) == 1 && expected.s_addr == sender.sin_addr.s_addr) {
        return true;
    }
    SOUND_UdpForeignDatagrams.fetch_add(1);
    if (!s_reportedForeign) {
        s_reportedForeign = true;
        char from[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &sender.sin_addr, from, sizeof from);
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1,
                                "UDP client: ignoring audio from %s, expected from %s", from, UConfig.RcvFromIp);
    }
    return false;
}

void ReceiveDatagrams()
{
    for (int i = 0; i < kMaxDatagramsPerTick; ++i) {
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        // MSG_TRUNC makes the kernel tell a datagram's true length, so that one too large for
        // the work buffer is noticed instead of being entered cut short.
        const ssize_t n = ::recvfrom(s_socket, s_datagram, sizeof s_datagram, MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return;
            if (error == EMSGSIZE) {
                if (!s_reportedTooLarge) {
                    s_reportedTooLarge = true;
                    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "UDP client: received a too large datagram");
                }
                return;
            }
            if (s_receiveErrorsReported < kMaxReceiveErrorReports) {
                ++s_receiveErrorsReported;
                char text[128];
                DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "UDP client: Error in rcvfrom: \"%s\"",
                                        SystemErrorText(error, text, sizeof text));
            }
            return;
        }
        if (n > static_cast<ssize_t>(sizeof s_datagram)) {
            if (!s_reportedTooLarge) {
                s_reportedTooLarge = true;
                DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "UDP client: received a too large datagram");
            }
            return;
        }
        if (!FromExpectedSender(sender)) continue;
        if (n > 144) SOUND_OnUdpAudioPacket(s_datagram, static_cast<int>(n));
    }
}

}  // namespace

bool SOUND_DecodeUdpAudioBlock(const uint8_t* datagram, int length, T_UdpAudioBlock* block)
{
    if (datagram == nullptr || block == nullptr || length <= 40) return false;
    if (U32At(datagram, 0) != kBlockMagic) return false;
    const uint32_t headerSize = U32At(datagram, 4);
    const uint32_t type = U32At(datagram, 8);
    const int expected = HeaderSizeOfType(type);
    if (expected == 0 || headerSize != static_cast<uint32_t>(expected) || length < expected) return false;
    *block = T_UdpAudioBlock{};
    block->Type = static_cast<int32_t>(type);
    block->HeaderSize = expected;
    block->SampleBytes = length - expected;
    if (type == 2) {
        block->Points = ClampCount(U32At(datagram, 28));
        block->Channels = U16At(datagram, 26);
    } else {
        block->Points = ClampCount(U32At(datagram, 40));
        block->Channels = ClampCount(U32At(datagram, 28));
    }
    if (type == 1) {
        block->SampleCounter = U32At(datagram, 44);
        block->SampleRate = F64At(datagram, 16);
    }
    if (type == 3) block->UnixTime = ExtendedFloat_Decode(datagram + 144);
    return true;
}

void SOUND_OnUdpAudioPacket(const uint8_t* datagram, int length)
{
    T_UdpAudioBlock block;
    if (!SOUND_DecodeUdpAudioBlock(datagram, length, &block)) return;
    if (block.SampleBytes > 0) SOUND_EnterUdpAudioBlock(datagram, datagram + block.HeaderSize, block.SampleBytes);
}

void SOUND_EnterUdpAudioBlock(const uint8_t* blockBytes, const uint8_t* samples, int sampleBytes)
{
    T_UdpAudioBlock block;
    if (!SOUND_DecodeUdpAudioBlock(blockBytes, static_cast<int>(samples - blockBytes) + sampleBytes, &block)) return;
    // A channel count of 0 would divide by zero below; more channels than the input has cannot
    // be entered. Either way the block cannot be used.
    if (block.Channels < 1 || block.Channels > UConfig.ADC_Channels) {
        SOUND_UdpBlocksLost.fetch_add(1);
        return;
    }
    T_ChunkInfo& info = OutputChunkInfo();
    const int values = sampleBytes / 2;
    if (block.Type == 1) {
        uint64_t result = (s_runningCounter & ~static_cast<uint64_t>(0x7FFFFFFF)) | (block.SampleCounter & 0x7FFFFFFFu);
        if (result < s_runningCounter) result += static_cast<uint64_t>(1) << 31;
        if (result != s_runningCounter && result != 0 && s_runningCounter != 0) SOUND_UdpBlocksLost.fetch_add(1);
        s_runningCounter = result + static_cast<uint64_t>(values);
        info.TotalSampleCounter = static_cast<int64_t>(result);
        info.PrecSamplingRate = block.SampleRate;
        if (block.SampleRate > 0.0) info.ValidityFlags |= CHUNK_INFO_VALID_SAMPLE_RATE;
    }
    if (block.Type == 3) SOUND_UpsamplingBuffer.SetTimestamp(block.UnixTime);
    int points = block.Points;
    const int fit = values / block.Channels;
    if (points > fit) points = fit;
    if (points <= 0) return;  // no complete point: nothing to enter
    info.NrOfSamplePoints = points;
    info.ChannelsPerSample = block.Channels;
    if (SOUND_UpsamplingBuffer.GetFreeSpace() >= points) {
        std::memcpy(s_values, samples, static_cast<size_t>(points) * block.Channels * sizeof(int16_t));
        const int entered = SOUND_UpsamplingBuffer.EnterInt16Samples(s_values, points, block.Channels, &info);
        SOUND_PublishedComponentStates[SOUND_PUB_UPSAMPLING_SAMPLES].fetch_add(entered);
        if (entered == points) {
            SOUND_UdpBlocksEntered.fetch_add(1);
        } else {
            SOUND_UdpBlocksLost.fetch_add(1);
        }
    } else {
        SOUND_UdpBlocksLost.fetch_add(1);
    }
    info.TotalSampleCounter += points;
}

void SOUND_ServeUdpAudioSocket()
{
    const int options = UConfig.AudioViaIPOptions;
    const bool wanted = (options & (CFG_AUDIO_VIA_IP_RECEIVE_UDP | CFG_AUDIO_VIA_IP_SEND_UDP)) != 0;
    if (!wanted) {
        if (s_socketState == 1) CloseSocket();
        if (s_socketState == -1) s_socketState = 0;  // a later switch-on tries again
        return;
    }
    if (s_socketState == 0) CreateSocket();
    if (s_socketState == 1 && (options & CFG_AUDIO_VIA_IP_RECEIVE_UDP) != 0) ReceiveDatagrams();
}

void SOUND_CloseUdpAudioSocket()
{
    CloseSocket();
}

int SOUND_GetUdpAudioSocket()
{
    return s_socketState.load() == 1 ? s_socket.load() : -1;
}

void SOUND_ResetUdpAudioInput()
{
    s_runningCounter = 0;
    s_chunkInfoReady = false;
    s_reportedTooLarge = false;
    s_reportedForeign = false;
    s_receiveErrorsReported = 0;
    SOUND_UdpBlocksEntered.store(0);
    SOUND_UdpBlocksLost.store(0);
    SOUND_UdpForeignDatagrams.store(0);
}
