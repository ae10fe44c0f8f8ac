// The network transceiver's parameters, session record and credential encoding.
#include "devices/rig_lan.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "devices/serial_ports.h"
#include "dsp/time_base.h"
#include "media/inet_client.h"
#include "util/error_history.h"

namespace {

// The substitution table of the transceiver's login: 95 printable characters.
constexpr char kCredentialTable[] =
    "GhRtYuJiKoLpZaXsCdVfBgNhMjQwEeRrTtYyUuIiOoPpAaSsDdFfGgHhJjKkLlZzXxCcVvBbNnMm0123456789!#$%&()*+";
// Lookups take an index modulo 95, so with at least 95 characters none of them reaches the
// string's terminator. Entries past the 95th are not used.
static_assert(sizeof kCredentialTable - 1 >= 95, "95 entries");

// A null pointer becomes an empty string and text that is too long is cut, always with a
// terminator. Bytes after the terminator are left unset, so such fields must be compared as
// strings, not with memcmp.
void CopyField(char* to, size_t size, const char* from)
{
    std::snprintf(to, size, "%s", from != nullptr ? from : "");
}

}  // namespace

void RigCtrl_LanInit(T_RigControl* rig)
{
    // This also wipes the thread pointers and sockets, so the ports must be closed beforehand;
    // otherwise a running thread could no longer be joined.
    std::memset(static_cast<void*>(&rig->Lan), 0, sizeof rig->Lan);
    // 0 is a valid descriptor, so "no socket" has to be -1; the open, send and close functions
    // test for a negative value.
    for (T_RigUdpPort& p : rig->Lan.Ports) p.Socket = -1;
    const double now = TIM_GetSystemUnixTime();
    // Milliseconds since midnight UTC: 3661.5 seconds into the day gives 3661500. The value goes
    // into the ping packets.
    rig->Lan.DayMilliseconds = static_cast<uint32_t>(std::fmod(now, 86400.0) * 1000.0);
}

// Stores the network parameters and returns 1 when any of them differs from the stored one, else
// 0. It opens nothing: the values take effect when the control port is opened and the login is
// sent.
int RigControl_SetLANParams(T_RigControl* rig, int protocol, int port, const char* host, const char* user,
                            const char* password)
{
    char h[sizeof rig->Host];
    char u[sizeof rig->UserName];
    char pw[sizeof rig->Password];
    CopyField(h, sizeof h, host);
    CopyField(u, sizeof u, user);
    CopyField(pw, sizeof pw, password);
    // The comparison uses the shortened copies. A host name longer than the 39 characters that fit
    // would otherwise differ from its stored form on each call and be reported as changed every
    // time.
    const int changed = protocol != rig->NetworkProtocol || port != rig->NetworkPort || std::strcmp(h, rig->Host) != 0 ||
                        std::strncmp(u, rig->UserName, sizeof u) != 0 ||
                        std::strncmp(pw, rig->Password, sizeof pw) != 0;
    rig->NetworkProtocol = protocol;
    rig->NetworkPort = port;
    std::memcpy(rig->Host, h, sizeof h);
    std::memcpy(rig->UserName, u, sizeof u);
    std::memcpy(rig->Password, pw, sizeof pw);
    if (protocol == RIGCTRL_NETWORK_UDP) rig->WriteCallbacks[0] = RigCtrl_LanWriteCallback;
    // The new values are already stored at this point; a call during operation is only noted in
    // the traffic log, not refused.
    if (rig->PollState != 0) {
        RigCtrl_LogTraffic(rig, 0, nullptr, 0, RIGCTRL_LOG_TEXT_ONLY,
                           "RigControl_SetLANParams() called after ..StartReading() !");
    }
    return changed;
}

// One receive thread with its stop flag. The port owns it: StartUdpThread creates it, and
// RigCtrl_CloseUdpPort deletes it after the join. The flag is atomic because another thread sets
// it while the loop reads it.
struct T_RigUdpThread {
    std::thread Thread;
    std::atomic<bool> Stop{false};
};

namespace {

// Length of the header that starts each packet. Shorter packets are refused both when sending and
// when receiving, so the header fields can be read without further checks.
constexpr int kHeaderSize = 16;
// recvfrom cuts a longer datagram to this size. Its length field then exceeds the received count,
// and RigCtrl_HandleUdpPacket refuses it.
constexpr int kMaxPacket = 1500;

// Little-endian and big-endian fields of a packet.
void Put16(uint8_t* p, int at, uint32_t v)
{
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, int at, uint32_t v)
{
    Put16(p, at, v & 0xFFFF);
    Put16(p, at + 2, v >> 16);
}
// Only some fields of the connection request are big-endian; the header is little-endian. 48000
// (0xBB80) is written as 00 00 BB 80.
void Put32BE(uint8_t* p, int at, uint32_t v)
{
    p[at] = static_cast<uint8_t>(v >> 24);
    p[at + 1] = static_cast<uint8_t>(v >> 16);
    p[at + 2] = static_cast<uint8_t>(v >> 8);
    p[at + 3] = static_cast<uint8_t>(v);
}
void Put16BE(uint8_t* p, int at, uint32_t v)
{
    p[at] = static_cast<uint8_t>(v >> 8);
    p[at + 1] = static_cast<uint8_t>(v);
}
uint32_t Get16(const uint8_t* p, int at)
{
    return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8;
}
uint32_t Get32(const uint8_t* p, int at)
{
    return Get16(p, at) | Get16(p, at + 2) << 16;
}
// The Status packet carries its port numbers in this order: the bytes C3 52 give 0xC352, which is
// 50002.
uint32_t Get16BE(const uint8_t* p, int at)
{
    return static_cast<uint32_t>(p[at]) << 8 | p[at + 1];
}

double Now()
{
    return TIM_GetCurrentUnixTime();
}

// The connection state is 0 off, 1 connecting, 2 connected, 3 given up. The acquire here pairs
// with the release in SetConnState, so a reader that sees a new state also sees what was written
// before it.
int ConnState(const T_RigUdpPort& p)
{
    return std::atomic_ref<const int32_t>(p.ConnState).load(std::memory_order_acquire);
}
void SetConnState(T_RigUdpPort& p, int state)
{
    std::atomic_ref<int32_t>(p.ConnState).store(state, std::memory_order_release);
}

// The traffic-log category of a UDP port.
int PortCategory(int index)
{
    // This relies on the log categories of the three ports being consecutive, in the order of the
    // port indexes.
    return RIGCTRL_CAT_UDP_CONTROL + index;
}

void LanText(T_RigControl* rig, int flags, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LanText(T_RigControl* rig, int flags, const char* format, ...)
{
    char text[RIGCTRL_TRAFFIC_TEXT_LENGTH];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    RigCtrl_LogTraffic(rig, 0, nullptr, 0, flags, text);
}

// A packet's header: length, type, sequence, our id, the port's remote id.
void Header(const T_RigUdpPort& p, uint8_t* packet, int length, int type, int sequence)
{
    // Clears the whole packet, not just the header, so Header must be called before any other
    // field is filled in. Fields the senders leave out, and the unused tail of names and
    // credentials, are zero because of this.
    std::memset(packet, 0, static_cast<size_t>(length));
    Put32(packet, 0, static_cast<uint32_t>(length));
    Put16(packet, 4, static_cast<uint32_t>(type));
    // This number stays only if the packet is sent without flag bit 0; with it, RigCtrl_SendUdp
    // writes the port's running number over it.
    Put16(packet, 6, static_cast<uint32_t>(sequence));
    Put32(packet, 8, p.OwnId);
    Put32(packet, 12, p.RemoteId);
}

// Logs after sending, so the log shows the packet with its final sequence number, and a failed
// send is not logged. A null text means no entry; "always" overrides a suppressed category.
int SendLogged(T_RigControl* rig, int index, int flags, uint8_t* packet, int length, const char* text, bool always = false)
{
    const int sent = RigCtrl_SendUdp(rig, index, flags, packet, length);
    if (sent != 0 && text != nullptr && (always || !RigCtrl_IsCategorySuppressed(rig, PortCategory(index)))) {
        RigCtrl_LogTraffic(rig, 0, packet, length, RIGCTRL_LOG_NETWORK | RIGCTRL_LOG_TRANSMITTED | PortCategory(index), text);
    }
    return sent;
}

// The port fills the low 16 bits and the first two address bytes the high ones: port 50001
// (0xC351) with address bytes 10 and 20 gives 0x140AC351. It must be recomputed whenever the port
// or the address changes.
void ComputeOwnId(T_RigUdpPort& p)
{
    p.OwnId = static_cast<uint32_t>(p.LocalPort) | static_cast<uint32_t>(p.LocalAddress[0]) << 16 |
              static_cast<uint32_t>(p.LocalAddress[1]) << 24;
}

void LearnLocalPort(T_RigUdpPort& p)
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(p.Socket, reinterpret_cast<sockaddr*>(&local), &size) != 0) return;
    p.LocalPort = ntohs(local.sin_port);
    // A socket bound to any interface reports address 0; the address known so far is then kept. If
    // getsockname fails, LocalPort stays as it was, and RigCtrl_SendUdp tries again after a send
    // while it is 0.
    if (local.sin_addr.s_addr != 0) std::memcpy(p.LocalAddress, &local.sin_addr.s_addr, 4);
    ComputeOwnId(p);
}

bool ResolveHost(const char* host, uint8_t address[4])
{
    in_addr a{};
    // The digit test only avoids a name lookup for plain numeric addresses. A host name that
    // begins with a digit fails in inet_pton and goes on to getaddrinfo.
    if (std::isdigit(static_cast<unsigned char>(host[0])) && inet_pton(AF_INET, host, &a) == 1) {
        std::memcpy(address, &a.s_addr, 4);
        return true;
    }
    addrinfo hints{};
    // Only four address bytes are stored, so the lookup is limited to IPv4; the first result is
    // taken.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    std::memcpy(address, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr, 4);
    freeaddrinfo(found);
    return true;
}

// The body of a port's thread: it waits for datagrams and, about every 50 ms, runs the periodic
// handler for the port. Packets and periodic work of a port therefore follow one another in one
// thread, and SERIAL_RigLock keeps the ports' threads apart.
void ReceiveLoop(T_RigControl* rig, int index)
{
    T_RigUdpPort& p = rig->Lan.Ports[index];
    T_RigUdpThread* self = p.Thread;
    uint8_t packet[kMaxPacket];
    auto lastPeriodic = std::chrono::steady_clock::now();
    while (!self->Stop.load()) {
        pollfd fd{p.Socket, POLLIN, 0};
        // The rest of the current period: 20 ms after the last periodic call, poll may wait 30 ms.
        // Once nothing is left, poll is skipped, so steady traffic can't keep the periodic handler
        // from running.
        const auto left = RIGCTRL_POLL_PERIOD_MS -
                          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastPeriodic).count();
        if (left > 0 && poll(&fd, 1, static_cast<int>(left)) > 0) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            // poll can report a datagram that is then discarded, for example for a bad checksum. A
            // blocking receive would then hang here and the stop flag would not be seen.
            const ssize_t n = recvfrom(p.Socket, packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &size);
            if (n > 0) {
                // The lock is taken only after the datagram has been read, so other threads are
                // not held up while this one waits for the network.
                std::lock_guard<std::mutex> lock(SERIAL_RigLock);
                // Only the transceiver, from this port's remote port, is listened to: anyone
                // else on the network could otherwise inject login answers and port numbers.
                const bool fromRig = std::memcmp(&from.sin_addr.s_addr, p.RemoteAddress, 4) == 0 &&
                                     ntohs(from.sin_port) == p.RemotePort;
                if (!fromRig) {
                    ++p.BadPackets;
                } else {
                    ++p.PacketsReceived;
                    if (RigCtrl_HandleUdpPacket(rig, index, 0, packet, static_cast<int>(n)) == 0) ++p.BadPackets;
                }
            }
            continue;
        }
        // The new period starts before the lock is requested, so time spent waiting for the lock
        // counts towards it and does not stretch the interval.
        lastPeriodic = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(SERIAL_RigLock);
        RigCtrl_PeriodicHandler(rig, index);
    }
}

void StartUdpThread(T_RigControl* rig, int index)
{
    T_RigUdpPort& p = rig->Lan.Ports[index];
    if (p.Thread != nullptr) return;
    // The pointer must be in the port before the thread starts, because ReceiveLoop reads it first
    // thing to find its stop flag.
    p.Thread = new T_RigUdpThread;
    p.Thread->Thread = std::thread(ReceiveLoop, rig, index);
}

// Goes back to a sending step or, with no retries left, gives up with state 3. The count is set
// when the port is opened and is shared by all steps of the connection, not renewed for each one.
void Retry(T_RigControl* rig, T_RigUdpPort& p, int backTo)
{
    if (p.RetriesRemaining < 1) {
        SetConnState(p, 3);
        return;
    }
    --p.RetriesRemaining;
    p.SubState = backTo;
    (void)rig;
}

// StepTime is in seconds and the limit in milliseconds: with a limit of 1500, a step begun at
// 100.0 times out at 101.5. Each step that sends must therefore renew StepTime.
bool TimedOut(const T_RigControl* rig, const T_RigUdpPort& p)
{
    return (Now() - p.StepTime) * 1000.0 >= rig->ResponseTimeout_ms;
}

void SendLogin(T_RigControl* rig, T_RigUdpPort& p)
{
    uint8_t packet[128];
    Header(p, packet, sizeof packet, 0, 0);
    packet[0x13] = 0x70;
    packet[0x14] = 0x01;
    // A counter inside the payload, separate from the sequence number in the header, which
    // RigCtrl_SendUdp assigns.
    packet[0x17] = p.InnerSequence++;
    static thread_local std::mt19937 random{std::random_device{}()};
    // A new number from 0 to 32767 for each login. The login answer is accepted only if it repeats
    // this number, so the answer to an earlier attempt doesn't count.
    p.TokenRequestId = static_cast<uint16_t>(random() % 32768);
    Put16(packet, 0x1A, p.TokenRequestId);
    // At most 16 bytes are written, without a terminator, so the name ends where the password
    // field begins at 0x50. Shorter text is followed by the zeros from Header.
    RigCtrl_EncodeCredentials(rig->UserName, packet + 0x40);
    RigCtrl_EncodeCredentials(rig->Password, packet + 0x50);
    // The count of 8 takes in the terminating zero.
    std::memcpy(packet + 0x60, "telvoro", 8);
    if (SendLogged(rig, RIGCTRL_UDP_CONTROL, 1, packet, sizeof packet, "Login", true) != 0) {
        // If sending fails the step stays at 4, and the next call of the state machine tries again
        // without using up a retry.
        p.SubState = 5;
    } else {
        LanText(rig, 0x1800, "Couldn't send Log-In packet");
    }
}

// Needs the token and the request number from an accepted login, so it can't be sent before step
// 6.
bool SendTokenRequest(T_RigControl* rig, T_RigUdpPort& p)
{
    uint8_t packet[64];
    Header(p, packet, sizeof packet, 0, 0);
    packet[0x13] = 0x30;
    packet[0x14] = 0x01;
    Put16(packet, 0x15, 2);
    packet[0x17] = p.InnerSequence++;
    Put16(packet, 0x1A, p.TokenRequestId);
    Put32(packet, 0x1C, p.Token);
    return SendLogged(rig, RIGCTRL_UDP_CONTROL, 1, packet, sizeof packet, "Token") != 0;
}

bool SendConnectionRequest(T_RigControl* rig, T_RigUdpPort& p)
{
    uint8_t packet[144];
    Header(p, packet, sizeof packet, 0, 0);
    packet[0x13] = 0x80;
    packet[0x14] = 0x01;
    Put16(packet, 0x15, 3);
    packet[0x17] = p.InnerSequence++;
    Put16(packet, 0x1A, p.TokenRequestId);
    Put32(packet, 0x1C, p.Token);
    Put32(packet, 0x27, 0x8010);
    // This byte, the value after it and the radio name are returned as the transceiver sent them.
    // Step 8 therefore waits for the ConnInfo packet before it calls this function.
    packet[0x2B] = p.ConnInfoByte;
    Put32(packet, 0x2C, p.ConnInfoValue);
    std::memcpy(packet + 0x40, rig->Lan.RadioName, 16);
    RigCtrl_EncodeCredentials(rig->UserName, packet + 0x60);
    packet[0x70] = 1;
    packet[0x71] = 0;
    packet[0x72] = rig->ConnectionSettings[0];
    packet[0x73] = rig->ConnectionSettings[1];
    Put32BE(packet, 0x74, static_cast<uint32_t>(rig->AudioSampleRates[0]));
    Put32BE(packet, 0x78, static_cast<uint32_t>(rig->AudioSampleRates[1]));
    Put32BE(packet, 0x7C, rig->Lan.Ports[RIGCTRL_UDP_SERIAL].RemotePort);
    Put32BE(packet, 0x80, rig->Lan.Ports[RIGCTRL_UDP_AUDIO].RemotePort);
    Put32(packet, 0x84, 1);
    packet[0x88] = 1;
    return SendLogged(rig, RIGCTRL_UDP_CONTROL, 1, packet, sizeof packet, "ConnRequest", true) != 0;
}

// Keeps the control connection alive with a ping every half second and an idle packet whenever the
// port has been silent for more than 0.1 seconds.
void KeepAlive(T_RigControl* rig, T_RigUdpPort& p)
{
    T_RigLanState& lan = rig->Lan;
    const double now = Now();
    if (lan.PingActive != 0 && (now - lan.LastPingTime) >= 0.5) {
        lan.LastPingTime = now;
        // The counter stops at 0x7FFF instead of wrapping, which would start the log entries of
        // the first pings again.
        if (lan.PingsSent < 0x7FFF) ++lan.PingsSent;
        char text[48] = "";
        if (lan.PingsSent <= 4) {
            std::snprintf(text, sizeof text, "PING #%d%s", lan.PingsSent, lan.PingsSent == 4 ? " (more of these OMITTED)" : "");
        }
        uint8_t packet[21];
        Header(p, packet, sizeof packet, 7, lan.PingSequence);
        packet[0x10] = 0;
        Put32(packet, 0x11, lan.DayMilliseconds);
        if (SendLogged(rig, RIGCTRL_UDP_CONTROL, 0, packet, sizeof packet, text[0] != '\0' ? text : nullptr) != 0) {
            // Lets the handler measure one round trip, from LastPingTime to the first reply;
            // further replies to the same ping are ignored.
            lan.PingOutstanding = 1;
        }
    }
    // RigCtrl_SendUdp renews LastControlSendTime with each packet on this port, so other traffic
    // postpones the idle packet. After a ping sent just above, that time is no earlier than "now",
    // and no idle packet follows in the same call.
    if ((now - lan.LastControlSendTime) > 0.1) {
        char text[48] = "";
        // The count rises only after a successful send, so the logged numbers run from 0 to 4,
        // five entries in all.
        if (lan.IdlesSent <= 4) {
            std::snprintf(text, sizeof text, "IDLE #%d%s", lan.IdlesSent, lan.IdlesSent == 4 ? " (more of these OMITTED)" : "");
        }
        uint8_t packet[16];
        Header(p, packet, sizeof packet, 0, 0);
        if (SendLogged(rig, RIGCTRL_UDP_CONTROL, 1, packet, sizeof packet, text[0] != '\0' ? text : nullptr) != 0 &&
            lan.IdlesSent < 0x7FFF) {
            ++lan.IdlesSent;
        }
    }
}

// The name in the packet need not be terminated, so strnlen limits the search to the field. A full
// 16-byte name copied to a 16-byte array keeps 15 characters and the terminator.
void CopyName(char* to, size_t size, const uint8_t* from, size_t length)
{
    const size_t n = std::min(size - 1, strnlen(reinterpret_cast<const char*>(from), length));
    std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

// Resets the session and opens only the control port. The serial and audio ports follow in step 9
// of the state machine, once the transceiver has told their port numbers. Returns 0 if the network
// protocol isn't UDP or the port can't be opened.
int RigCtrl_LanStartReading(T_RigControl* rig)
{
    T_RigLanState& lan = rig->Lan;
    lan.LoggedIn = 0;
    lan.RadioName[0] = lan.SecondName[0] = lan.CapabilitiesName[0] = '\0';
    lan.PingSequence = 0;
    lan.PingActive = lan.PingOutstanding = 0;
    lan.PingsReceived = lan.PingsSent = lan.IdlesSent = lan.WatchdogsReceived = 0;
    lan.CivPacketCounter = 0;
    if (rig->NetworkProtocol != RIGCTRL_NETWORK_UDP) return 0;
    return RigCtrl_OpenUdpSocket(rig, RIGCTRL_UDP_CONTROL);
}

int RigCtrl_OpenUdpSocket(T_RigControl* rig, int index)
{
    if (index < 0 || index >= RIGCTRL_NUM_UDP_PORTS) return 0;
    T_RigUdpPort& p = rig->Lan.Ports[index];
    const bool resolved = ResolveHost(rig->Host, p.RemoteAddress);
    // Only the control port's number is configured. For the other two, RemotePort must already
    // have come from a Status packet, otherwise the check below ends the call.
    if (index == RIGCTRL_UDP_CONTROL) p.RemotePort = static_cast<uint16_t>(rig->NetworkPort);
    if (p.RemotePort == 0) {
        DEBUG_EnterErrorHistory(20, 0, -1.0, "RigCtrl: Illegal UDP port number (0).");
        return 0;
    }
    // A port that already has a socket keeps it and its thread; only the connection steps start
    // again below.
    if (resolved && p.Socket < 0) {
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (s < 0) {
            DEBUG_EnterErrorHistory(20, 0, -1.0, "RigCtrl: Failed to create a UDP socket .");
        } else {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            // A transceiver on this machine is talked to over the loopback only.
            local.sin_addr.s_addr = p.RemoteAddress[0] == 127 ? htonl(INADDR_LOOPBACK) : htonl(INADDR_ANY);
            // The port number in the zeroed address is 0, so the system picks a free one;
            // LearnLocalPort then reads which it was.
            if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                DEBUG_EnterErrorHistory(20, 0, -1.0, "RigCtrl: Failed to 'bind' to UDP port ZERO to force allocation of an ephemeral port.");
                close(s);
            } else {
                p.Socket = s;
                LearnLocalPort(p);
                if (p.LocalPort == 0) {
                    DEBUG_EnterErrorHistory(20, 0, -1.0, "RigCtrl: getsockname() failed to retrieve the local 'ephemeral' UDP port number.");
                }
                StartUdpThread(rig, index);
            }
        }
    }
    p.SubState = 0;
    // The budget of retries for the whole connection of this port; Retry counts it down.
    p.RetriesRemaining = 50;
    p.SendSequence = 1;
    p.StepTime = Now();
    SetConnState(p, 1);
    return p.Socket >= 0 ? 1 : 0;
}

// The loop takes SERIAL_RigLock, so the caller must not hold it: the join would wait forever. For
// the same reason the port's own thread must not call this. A port that was not opened is no
// problem, since both the thread and the socket are tested.
void RigCtrl_CloseUdpPort(T_RigControl* rig, int index)
{
    T_RigUdpPort& p = rig->Lan.Ports[index];
    SetConnState(p, 0);
    if (p.Thread != nullptr) {
        p.Thread->Stop.store(true);
        if (p.Thread->Thread.joinable()) p.Thread->Thread.join();
        delete p.Thread;
        p.Thread = nullptr;
    }
    // Closed only after the join. Closed earlier, the descriptor could be given to another file
    // while the thread still polls it.
    if (p.Socket >= 0) close(p.Socket);
    p.Socket = -1;
}

void RigCtrl_LanClose(T_RigControl* rig)
{
    for (int i = RIGCTRL_NUM_UDP_PORTS - 1; i >= 0; --i) RigCtrl_CloseUdpPort(rig, i);
}

int RigCtrl_SendUdp(T_RigControl* rig, int index, int flags, uint8_t* packet, int length)
{
    T_RigUdpPort& p = rig->Lan.Ports[index];
    if (p.Socket < 0 || length < kHeaderSize) return 0;
    // Only packets sent with flag bit 0 use up a number from the port's running sequence. It is
    // used up even if the send below fails.
    if ((flags & 1) != 0) Put16(packet, 6, p.SendSequence++);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(p.RemotePort);
    std::memcpy(&to.sin_addr.s_addr, p.RemoteAddress, 4);
    if (sendto(p.Socket, packet, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != length) {
        // At most ten failures per port reach the error history, so a dead network doesn't flood
        // it. Refused packets of a wrong size count towards the same ten.
        if (p.ReportedFailures < 10) {
            ++p.ReportedFailures;
            DEBUG_EnterErrorHistory(20, 0, -1.0, "RigCtrl: sendto failed (%s).", INET_GetWinsockErrorText(INET_ErrnoToWinsock(errno)));
        }
        return 0;
    }
    ++p.PacketsSent;
    if (index == RIGCTRL_UDP_CONTROL) rig->Lan.LastControlSendTime = Now();
    if (p.LocalPort == 0) LearnLocalPort(p);
    return 1;
}

// The write callback of the radio port on a network connection: wraps CI-V bytes in a packet for
// the serial UDP port. Returns the count of bytes, or -1 with the error code left at 1.
int RigCtrl_LanWriteCallback(T_RigControl* rig, int /*port*/, const uint8_t* bytes, int count, int /*wait*/,
                             int* errorCode, int* milliseconds)
{
    *milliseconds = 0;
    *errorCode = 1;
    if (bytes == nullptr || count < 1 || count > 2048) return -1;
    T_RigUdpPort& p = rig->Lan.Ports[RIGCTRL_UDP_SERIAL];
    uint8_t packet[21 + 2048];
    // The 21 bytes are the 16 of the header, one zero, the count in little-endian and a packet
    // counter in big-endian. A 6-byte frame gives 27 bytes, with 06 00 at 0x11 and the frame from
    // 0x15.
    const int length = 21 + count;
    Header(p, packet, length, 0, rig->Lan.PingSequence);
    Put16(packet, 0x11, static_cast<uint32_t>(count));
    Put16BE(packet, 0x13, rig->Lan.CivPacketCounter++);
    std::memcpy(packet + 0x15, bytes, static_cast<size_t>(count));
    if (RigCtrl_SendUdp(rig, RIGCTRL_UDP_SERIAL, 0, packet, length) == 0) return -1;
    *errorCode = 0;
    return count;
}

// Counts datagrams from other senders as well as those the packet handler refused; an invalid
// index gives 0.
int RigCtrl_GetBadPacketCount(const T_RigControl* rig, int index)
{
    return index >= 0 && index < RIGCTRL_NUM_UDP_PORTS ? rig->Lan.Ports[index].BadPackets : 0;
}

// Does one step of a port's connection per call. Even-numbered early steps send and the odd ones
// wait; RigCtrl_HandleUdpPacket moves a waiting step on when the answer comes, and a timeout sends
// it back. All ports pass steps 0 to 3. The serial and audio ports are then connected, while the
// control port goes on with login, token and connection request.
void RigCtrl_LanStateMachine(T_RigControl* rig, int index)
{
    if (index < 0 || index >= RIGCTRL_NUM_UDP_PORTS) return;
    T_RigUdpPort& p = rig->Lan.Ports[index];
    T_RigLanState& lan = rig->Lan;
    const char* name = RigCtrl_LanPortName(index);
    if (ConnState(p) == 1) {
        switch (p.SubState) {
            case 0: {
                LanText(rig, 0x1800, "'Connect' from port %u to %u", p.LocalPort, p.RemotePort);
                uint8_t packet[16];
                Header(p, packet, sizeof packet, 3, 0);
                // The step advances only if the packet went out; otherwise the next call sends it
                // again. StepTime starts the timeout of the waiting step.
                if (RigCtrl_SendUdp(rig, index, 0, packet, sizeof packet) != 0) {
                    p.SubState = 1;
                    p.StepTime = Now();
                } else {
                    LanText(rig, 0x1800, "Couldn't send 'Connect' packet");
                    rig->ResponseTimer_ms = 500;
                }
                break;
            }
            case 1:
                if (TimedOut(rig, p)) {
                    LanText(rig, 0x1800, "Timeout waiting for 'Connect'-response on %s port, %d retries remaining..", name,
                            p.RetriesRemaining);
                    Retry(rig, p, 0);
                }
                break;
            case 2: {
                uint8_t packet[16];
                Header(p, packet, sizeof packet, 6, 1);
                if (SendLogged(rig, index, 0, packet, sizeof packet, "are you ready ?") != 0) {
                    p.SubState = 3;
                    p.StepTime = Now();
                }
                break;
            }
            case 3:
                if (TimedOut(rig, p)) {
                    LanText(rig, 0x1800, "Timeout waiting for 'I-Am-Ready'-response on %s port, %d retries remaining..", name,
                            p.RetriesRemaining);
                    Retry(rig, p, 2);
                }
                break;
            case 4:
                // Cleared before the login, so that steps 8 and 9 count only packets received
                // after it.
                p.CapabilitiesReceived = p.ConnInfoReceived = p.StatusReceived = 0;
                SendLogin(rig, p);
                p.StepTime = Now();
                break;
            case 5:
                // An answer with the wrong request number also ends here: the step stays at 5,
                // times out and a login with a new number follows. A rejected login goes to step
                // 7, which has no case here, so it is not repeated.
                if (TimedOut(rig, p)) {
                    LanText(rig, 0x1800, "Timeout waiting for 'Log-In'-response, %d retries remaining..", p.RetriesRemaining);
                    Retry(rig, p, 4);
                }
                break;
            case 6:
                lan.PingActive = 1;
                lan.PingOutstanding = 0;
                lan.PingSequence = 0;
                // Starting both times now puts the first ping half a second after the login, not
                // in this same call.
                lan.LastPingTime = lan.LastControlSendTime = Now();
                if (SendTokenRequest(rig, p)) {
                    p.SubState = 8;
                    p.StepTime = Now();
                }
                break;
            case 8:
                // Both packets are needed, in either order. On a timeout the token request of step
                // 6 is sent again, without a new login.
                if (p.CapabilitiesReceived == 0 || p.ConnInfoReceived == 0) {
                    if (TimedOut(rig, p)) {
                        LanText(rig, 0x1800, "Timeout waiting for 'Capabilities' and 'ConnInfo', %d retries remaining..",
                                p.RetriesRemaining);
                        Retry(rig, p, 6);
                    }
                } else if (SendConnectionRequest(rig, p)) {
                    // Cleared so that step 9 waits for the answers to this request and isn't
                    // satisfied by the ConnInfo that led here.
                    p.ConnInfoReceived = p.StatusReceived = 0;
                    p.SubState = 9;
                    p.StepTime = Now();
                }
                break;
            case 9:
                if (index == RIGCTRL_UDP_CONTROL && p.StatusReceived != 0 && p.ConnInfoReceived != 0) {
                    p.SubState = 10;
                    // Uses the port number from the Status packet. Without the serial port there
                    // is no CI-V, so the control connection is given up; a failure of the audio
                    // port is only logged.
                    if (RigCtrl_OpenUdpSocket(rig, RIGCTRL_UDP_SERIAL) == 0) {
                        LanText(rig, 0x1800, "Couldn't open the 'SERIAL' UDP port.");
                        SetConnState(p, 3);
                    }
                    if (RigCtrl_OpenUdpSocket(rig, RIGCTRL_UDP_AUDIO) == 0) {
                        LanText(rig, 0x1800, "Couldn't open the 'AUDIO' UDP port.");
                    }
                } else if (TimedOut(rig, p)) {
                    LanText(rig, 0x1800, "Timeout waiting for 'Status'+'ConnInfo'");
                    // StepTime is not renewed here. If ConnInfo is still missing, step 8 finds the
                    // time already over on the next call and goes back to step 6.
                    Retry(rig, p, 8);
                }
                break;
            case 10:
                // The control port is the last to count as connected, after the other two have
                // finished their own steps.
                if (index == RIGCTRL_UDP_CONTROL && ConnState(lan.Ports[RIGCTRL_UDP_SERIAL]) == 2 &&
                    ConnState(lan.Ports[RIGCTRL_UDP_AUDIO]) == 2) {
                    SetConnState(p, 2);
                    LanText(rig, 0x800, "All 3 UDP ports successfully connected");
                }
                break;
            default: break;
        }
    }
    // Idle packets begin with the login step, but pings wait until step 6 sets PingActive. This
    // comes after the switch, so a packet just sent there already counts as traffic.
    if (index == RIGCTRL_UDP_CONTROL && (ConnState(p) == 2 || (ConnState(p) == 1 && p.SubState >= 4))) KeepAlive(rig, p);
}

// Tells packets apart by their size and then by type, updates the session and logs them. Returns 0
// only for an invalid index or a packet that is too short or claims more bytes than arrived;
// ReceiveLoop counts those as bad. The caller holds SERIAL_RigLock.
int RigCtrl_HandleUdpPacket(T_RigControl* rig, int index, int logPort, const uint8_t* d, int received)
{
    if (index < 0 || index >= RIGCTRL_NUM_UDP_PORTS || received < kHeaderSize) return 0;
    T_RigUdpPort& p = rig->Lan.Ports[index];
    T_RigLanState& lan = rig->Lan;
    const int category = PortCategory(index);
    const uint32_t length = Get32(d, 0);
    // A length below the received count passes here; the cases that rely on an exact layout
    // compare it again with badLength.
    if (length > static_cast<uint32_t>(received)) {
        if (p.ReportedFailures < 10 && !RigCtrl_IsCategorySuppressed(rig, category)) {
            ++p.ReportedFailures;
            RigCtrl_LogTraffic(rig, logPort, d, received, RIGCTRL_LOG_NETWORK | 0x40 | category, "corrupted UDP packet (bad size)");
        }
        return 0;
    }
    const int type = static_cast<int>(Get16(d, 4));
    const uint32_t sender = Get32(d, 8);
    char text[RIGCTRL_TRAFFIC_TEXT_LENGTH] = "";
    // Returns true for a wrong length and leaves the message in "text", so the case can simply
    // break and the packet is still logged.
    auto badLength = [&](const char* what, int expected) {
        if (static_cast<int>(length) == expected) return false;
        std::snprintf(text, sizeof text, "%s:Bad 'len' (%d)", what, static_cast<int>(length));
        return true;
    };
    bool logIt = true;
    switch (received) {
        case 16:
            switch (type) {
                case 0:
                    if (p.IdlePacketsReceived < 0xFFFF) ++p.IdlePacketsReceived;
                    std::snprintf(text, sizeof text, p.IdlePacketsReceived >= 5 ? "Idle (more of these OMITTED)" : "Idle");
                    // The first five idle packets are logged, the fifth with the note that the
                    // rest is left out. The counter stops at 0xFFFF, so logging doesn't begin
                    // again after a wrap.
                    logIt = p.IdlePacketsReceived <= 5 && !RigCtrl_IsCategorySuppressed(rig, RIGCTRL_SUPPRESS_IDLE_BIT);
                    break;
                case 1: std::snprintf(text, sizeof text, "Control:RESEND"); break;
                case 3: std::snprintf(text, sizeof text, "Control:CONNECT"); break;
                case 4:
                    std::snprintf(text, sizeof text, "Control:CONNECTED");
                    // The answer counts only while step 1 waits for it; a late or repeated one is
                    // just logged. The sender's id goes into the headers of later packets.
                    if (ConnState(p) == 1 && p.SubState == 1) {
                        p.RemoteId = sender;
                        p.SubState = 2;
                        static const char* const kTo[3] = {" to CONTROL port", " to SERIAL port", " to AUDIO port"};
                        std::strncat(text, kTo[index], sizeof text - std::strlen(text) - 1);
                    }
                    break;
                case 5: std::snprintf(text, sizeof text, "Control:DISCONNECT"); break;
                case 6:
                    std::snprintf(text, sizeof text, "Control:I-AM-READY");
                    if (ConnState(p) == 1 && p.SubState == 3) {
                        p.RemoteId = sender;
                        // The control port still has to log in; for the other two the connection
                        // is complete here.
                        if (index == RIGCTRL_UDP_CONTROL) {
                            p.SubState = 4;
                        } else {
                            SetConnState(p, 2);
                        }
                    }
                    break;
                default: std::snprintf(text, sizeof text, "Control:type=0x%04X", static_cast<unsigned>(type)); break;
            }
            break;
        case 20:
            if (lan.WatchdogsReceived < 0xFFFF) ++lan.WatchdogsReceived;
            std::snprintf(text, sizeof text, lan.WatchdogsReceived >= 4 ? "Watchdog (more of these OMITTED)" : "Watchdog");
            logIt = lan.WatchdogsReceived <= 4;
            break;
        case 21:
            if (type == 7) {
                if (lan.PingsReceived < 0xFFFF) ++lan.PingsReceived;
                logIt = lan.PingsReceived <= 4;
                std::snprintf(text, sizeof text, "PING #%d%s", lan.PingsReceived, lan.PingsReceived == 4 ? " (more of these OMITTED)" : "");
                // A 1 at 0x10 marks a reply; our own pings carry 0 there. A ping sent at 10.0 and
                // answered at 10.25 gives 250 ms.
                if (d[0x10] == 1 && lan.PingOutstanding != 0) {
                    lan.PingOutstanding = 0;
                    lan.PingRoundTrip_ms = static_cast<int32_t>((Now() - lan.LastPingTime) * 1000.0);
                }
            } else if (type == 0) {
                std::snprintf(text, sizeof text, "Empty Ci-V DATA packet ?!");
            }
            break;
        case 22: std::snprintf(text, sizeof text, "%s", d[0x15] == 4 ? "Open" : "Close"); break;
        case 64: {
            const uint32_t magic = Get16(d, 0x15);
            if (magic != 5 || type == 1) {
                std::snprintf(text, sizeof text, "TokenRenewal:magic=0x%02X, type=0x%02X ??", magic, static_cast<unsigned>(type));
                break;
            }
            const uint32_t response = Get32(d, 0x30);
            if (response == 0) {
                std::snprintf(text, sizeof text, "TokenRenewal:Ok");
                p.TokenRenewalAccepted = 1;
                p.TokenRenewalTime = Now();
            } else if (response == 0xFFFFFFFFu) {
                std::snprintf(text, sizeof text, "TokenRenewal:Rejected");
                // A rejection brings a new sender id, request number and token; later packets are
                // built with these.
                p.RemoteId = sender;
                p.TokenRequestId = static_cast<uint16_t>(Get16(d, 0x1A));
                p.Token = Get32(d, 0x1C);
            } else {
                std::snprintf(text, sizeof text, "TokenRenewal:response=0x%04X ??", response);
            }
            break;
        }
        case 80:
            if (badLength("Status", 80)) break;
            std::snprintf(text, sizeof text, "Status");
            if (type == 1 || index != RIGCTRL_UDP_CONTROL) break;
            // Set even if the transceiver reports an error. The port numbers are then left as they
            // were, and opening a port whose number is still 0 fails in step 9.
            p.StatusReceived = 1;
            if (Get32(d, 0x30) == 0) {
                lan.Ports[RIGCTRL_UDP_SERIAL].RemotePort = static_cast<uint16_t>(Get16BE(d, 0x42));
                lan.Ports[RIGCTRL_UDP_AUDIO].RemotePort = static_cast<uint16_t>(Get16BE(d, 0x46));
            }
            break;
        case 96:
            if (badLength("LoginResp", 96)) break;
            std::snprintf(text, sizeof text, "LoginResp");
            if (type == 1 || index != RIGCTRL_UDP_CONTROL || ConnState(p) != 1 || p.SubState != 5) break;
            if (Get32(d, 0x30) == 0xFEFFFFFFu) {
                std::strncat(text, ":Invalid user/password", sizeof text - std::strlen(text) - 1);
                p.SubState = 7;
            } else if (lan.LoggedIn == 0) {
                if (Get16(d, 0x1A) == p.TokenRequestId) {
                    std::strncat(text, ":OK!", sizeof text - std::strlen(text) - 1);
                    lan.LoggedIn = 1;
                    p.Token = Get32(d, 0x1C);
                    p.SubState = 6;
                } else {
                    std::strncat(text, ": Token response did not match", sizeof text - std::strlen(text) - 1);
                }
            }
            break;
        case 128: std::snprintf(text, sizeof text, "Login"); break;
        case 144:
            if (badLength("ConnInfo", 144)) break;
            std::snprintf(text, sizeof text, "ConnInfo");
            if (type == 1) break;
            // RadioName is also set by the Capabilities packet; the one that came last goes into
            // the connection request.
            CopyName(lan.RadioName, sizeof lan.RadioName, d + 0x40, 16);
            CopyName(lan.SecondName, sizeof lan.SecondName, d + 0x64, 16);
            p.ConnInfoByte = d[0x2B];
            p.ConnInfoValue = Get32(d, 0x2C);
            p.ConnInfoReceived = 1;
            break;
        case 168:
            if (badLength("Capabilities", 168)) break;
            std::snprintf(text, sizeof text, "Capabilities");
            if (type == 1) break;
            CopyName(lan.CapabilitiesName, sizeof lan.CapabilitiesName, d + 0x72, 32);
            CopyName(lan.RadioName, sizeof lan.RadioName, d + 0x52, 16);
            lan.CapabilitiesByte = d[0x94];
            lan.CapabilitiesValues[0] = static_cast<uint16_t>(Get16(d, 0x95));
            lan.CapabilitiesValues[1] = static_cast<uint16_t>(Get16(d, 0x97));
            p.CapabilitiesReceived = 1;
            break;
        default:
            // CI-V frames from the transceiver go to the frame assembly of the radio port.
            if (index == RIGCTRL_UDP_SERIAL && received > 21 && type == 0 &&
                static_cast<int>(Get16(d, 0x11)) == received - 21) {
                // The count at 0x11 must match the rest of the packet: 41 bytes received need a
                // count of 20. Port 0 is the radio port, so the frames take the same way as those
                // from a serial line.
                RigCtrl_OnReceivedBytes(rig, 0, d + 0x15, received - 21);
            }
            return 1;
    }
    if (logIt && text[0] != '\0' && !RigCtrl_IsCategorySuppressed(rig, category)) {
        RigCtrl_LogTraffic(rig, logPort, d, received, RIGCTRL_LOG_NETWORK | category, text);
    }
    return 1;
}

const char* RigCtrl_LanPortName(int index)
{
    switch (index) {
        case 0: return "Control";
        case 1: return "Serial";
        case 2: return "Audio";
        default: return "Invalid";
    }
}

const char* RigCtrl_LanStateName(const T_RigControl* rig)
{
    // The text returned for some states lies in this buffer, so it is valid only until the next
    // call in the same thread; a caller that keeps it must copy it.
    static thread_local char text[80];
    const T_RigUdpPort& p = rig->Lan.Ports[RIGCTRL_UDP_CONTROL];
    // The order must follow the SubState numbers 0 to 10 of the state machine; a new step needs an
    // entry here and a wider range check below.
    static const char* const kSubStates[] = {
        "Sending 'Connect' Request", "Waiting for 'Connect' Response", "Sending 'Are You Ready'",
        "Waiting for 'I Am Ready'", "Sending Log-In request", "Waiting for Log-In response", "Log-In accepted",
        "Log-In rejected", "Waiting for 'Connection info'", "Waiting for 'Status', etc",
        "Waiting for 'CIV' and 'AUDIO' ports"};
    switch (p.ConnState) {
        case 0: return "Off";
        case 1:
            if (p.SubState >= 0 && p.SubState <= 10) return kSubStates[p.SubState];
            std::snprintf(text, sizeof text, "Connecting, SubState=%d?", p.SubState);
            return text;
        case 2: std::snprintf(text, sizeof text, "Connected to %s", rig->Host); return text;
        default: std::snprintf(text, sizeof text, "ConnState=%d?", p.ConnState); return text;
    }
}

// Encodes at most 16 characters by table and returns how many. No terminator is written and the
// rest of the output isn't touched, so the caller must have zeroed it. A null text gives 0.
int RigCtrl_EncodeCredentials(const char* text, uint8_t* out16)
{
    int n = 0;
    for (; n < 16 && text != nullptr && text[n] != '\0'; ++n) {
        // Adding the position makes equal characters differ: "AA" gives 65 and 66, so entries 33
        // and 34. The cast keeps characters above 127 from becoming negative indexes.
        int index = (static_cast<uint8_t>(text[n]) + n) % 256;
        if (index >= 32 && index <= 126) {
            index -= 32;
        } else if (index > 126) {
            // For example, "z" (122) at position 10 gives 132, which becomes entry 5.
            index %= 127;
        }
        // Characters above 126 can give an index past the table's end; those wrap around it
        // rather than reading beyond.
        out16[n] = static_cast<uint8_t>(kCredentialTable[index % 95]);
    }
    return n;
}
