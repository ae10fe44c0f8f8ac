// The transceiver's network protocol against a transceiver that the test plays on 127.0.0.1:
// the whole connection (connect, ready, login, token, capabilities, connection information,
// status, serial and audio ports), the packets checked byte for byte, CI-V over the serial
// port, pings, a rejected password, and packets from a foreign sender.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/rig_control.h"
#include "devices/rig_lan.h"
#include "devices/serial_ports.h"

namespace rig_lan_test {

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Reads low byte first: 44 33 22 11 gives 0x11223344. The top byte is made unsigned before its
// shift, because it would otherwise promote to int and 0x80 or more shifted by 24 would reach the
// sign bit. The caller must make sure that p holds at + 4 bytes.
uint32_t Get32(const Bytes& p, size_t at)
{
    return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}
uint32_t Get16(const Bytes& p, size_t at)
{
    return p[at] | p[at + 1] << 8;
}
void Put32(Bytes& p, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16BE(Bytes& p, size_t at, uint32_t v)
{
    p[at] = static_cast<uint8_t>(v >> 8);
    p[at + 1] = static_cast<uint8_t>(v);
}

// A UDP socket on 127.0.0.1 with an ephemeral port.
struct Udp {
    // Port 0 in the zeroed address lets the kernel pick a free port; getsockname reads back which
    // one, kept here in host byte order.
    Udp()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~Udp() { close(fd); }
    void SendTo(const Bytes& b, const sockaddr_in& to) const
    {
        sendto(fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    int fd = -1;
    uint16_t port = 0;
};

// Writes the 16-byte header: length, type, sender and receiver, low byte first. The length must be
// at least 16 or these writes leave the vector. The rest stays zero, which also ends the names
// copied into longer packets.
Bytes Packet(size_t length, int type, uint32_t sender, uint32_t receiver)
{
    Bytes p(length, 0);
    Put32(p, 0, static_cast<uint32_t>(length));
    p[4] = static_cast<uint8_t>(type);
    Put32(p, 8, sender);
    Put32(p, 12, receiver);
    return p;
}

// The transceiver: answers on its control, serial and audio ports.
class FakeTransceiver {
public:
    static constexpr uint32_t kRigId = 0x11223344;
    static constexpr uint32_t kToken = 0xCAFEBABE;
    enum Login { kAccept, kReject, kSilent };
    explicit FakeTransceiver(Login login) : login_(login), thread_([this] { Run(); }) {}
    // The thread has to end before the members, and with them the sockets, are destroyed. An idle
    // Run sees stop_ after its 20 ms poll timeout, so the join is short.
    ~FakeTransceiver()
    {
        stop_ = true;
        thread_.join();
    }
    uint16_t ControlPort() const { return control_.port; }
    std::mutex Lock;
    std::vector<Bytes> Logins, ConnRequests, CivFrames;
    std::atomic<int> Pings{0};

private:
    // The value of which is 0 for control, 1 for serial and 2 for audio. Added to kRigId it gives
    // the three ports different ids. Packets are told apart by size, the small ones by type as
    // well.
    void Answer(const Udp& s, int which, const Bytes& p, const sockaddr_in& from)
    {
        const uint32_t client = Get32(p, 8);
        const int type = static_cast<int>(Get16(p, 4));
        if (p.size() == 16 && type == 3) s.SendTo(Packet(16, 4, kRigId + which, client), from);
        if (p.size() == 16 && type == 6) s.SendTo(Packet(16, 6, kRigId + which, client), from);
        // A zero at 0x10 marks a request, and the reply is the same packet with a one there. A
        // ping that already carries a one gets no answer, or two sides could answer each other
        // endlessly.
        if (p.size() == 21 && type == 7 && p[0x10] == 0) {
            Bytes reply = p;
            reply[0x10] = 1;
            s.SendTo(reply, from);
            ++Pings;
        }
        if (which != 0) {
            if (which == 1 && p.size() > 21) OnCiv(s, Bytes(p.begin() + 0x15, p.end()), client, from);
            return;
        }
        if (p.size() == 128) {
            {
                std::lock_guard<std::mutex> lock(Lock);
                Logins.push_back(p);
            }
            // The login is recorded but not answered. The 16-byte packets and pings above still
            // are, so the connection gets as far as the login.
            if (login_ == kSilent) return;
            Bytes r = Packet(96, 0, kRigId, client);
            r[0x1A] = p[0x1A];
            r[0x1B] = p[0x1B];
            Put32(r, 0x1C, kToken);
            // Zero accepts the login; a rejection is 0xFEFFFFFF, on the wire FF FF FF FE. The
            // token is filled in either way, so the client has to judge by this field and not by
            // the token.
            Put32(r, 0x30, login_ == kAccept ? 0u : 0xFEFFFFFFu);
            s.SendTo(r, from);
        }
        if (p.size() == 64) {
            Bytes caps = Packet(168, 0, kRigId, client);
            std::memcpy(caps.data() + 0x52, "IC-705", 6);
            s.SendTo(caps, from);
            SendConnInfo(s, client, from);
        }
        if (p.size() == 144) {
            {
                std::lock_guard<std::mutex> lock(Lock);
                ConnRequests.push_back(p);
            }
            Bytes status = Packet(80, 0, kRigId, client);
            Put16BE(status, 0x42, serial_.port);
            Put16BE(status, 0x46, audio_.port);
            s.SendTo(status, from);
            SendConnInfo(s, client, from);
        }
    }
    // The values 0x5A and 0x01020304 serve as marks: the first test expects them at the same
    // offsets in the client's 144-byte request, which shows they were carried over.
    void SendConnInfo(const Udp& s, uint32_t client, const sockaddr_in& from)
    {
        Bytes info = Packet(144, 0, kRigId, client);
        std::memcpy(info.data() + 0x40, "IC-705", 6);
        info[0x2B] = 0x5A;
        Put32(info, 0x2C, 0x01020304);
        s.SendTo(info, from);
    }
    // Records the frame first, so CivFrames also holds commands that get no answer. The size check
    // keeps the command byte, frame[4], inside the vector.
    void OnCiv(const Udp& s, const Bytes& frame, uint32_t client, const sockaddr_in& from)
    {
        {
            std::lock_guard<std::mutex> lock(Lock);
            CivFrames.push_back(frame);
        }
        Bytes answer;
        // The frequency is packed two decimal digits to a byte, lowest pair first: 00 40 07 14 00
        // read backwards is 00 14 07 40 00, or 14,074,000 Hz, which the first test waits for.
        if (frame.size() >= 6 && frame[4] == 0x03) answer = {0xFE, 0xFE, 0xE0, 0xA4, 0x03, 0x00, 0x40, 0x07, 0x14, 0x00, 0xFD};
        if (frame.size() >= 6 && frame[4] == 0x19) answer = {0xFE, 0xFE, 0xE0, 0xA4, 0x19, 0x00, 0xA4, 0xFD};
        if (answer.empty()) return;
        Bytes p = Packet(21 + answer.size(), 0, kRigId + 1, client);
        p[0x11] = static_cast<uint8_t>(answer.size());
        std::memcpy(p.data() + 0x15, answer.data(), answer.size());
        s.SendTo(p, from);
    }
    void Run()
    {
        const Udp* sockets[3] = {&control_, &serial_, &audio_};
        while (!stop_) {
            pollfd fds[3] = {{control_.fd, POLLIN, 0}, {serial_.fd, POLLIN, 0}, {audio_.fd, POLLIN, 0}};
            if (poll(fds, 3, 20) <= 0) continue;
            for (int i = 0; i < 3; ++i) {
                if ((fds[i].revents & POLLIN) == 0) continue;
                Bytes p(1500);
                sockaddr_in from{};
                socklen_t n = sizeof from;
                const ssize_t got = recvfrom(sockets[i]->fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&from), &n);
                if (got <= 0) continue;
                p.resize(static_cast<size_t>(got));
                Answer(*sockets[i], i, p, from);
            }
        }
    }
    Login login_;
    Udp control_, serial_, audio_;
    std::atomic<bool> stop_{false};
    // Has to be declared last: members are built in order of declaration, and Run uses the sockets
    // and stop_ as soon as the thread starts.
    std::thread thread_;
};

class RigLan : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig_ = std::make_unique<T_RigControl>();
        RigCtrl_Init(rig_.get(), nullptr, 0, nullptr);
        rig_->RadioAddress = 0xA4;
        rig_->MasterAddress = 0xE0;
    }
    void TearDown() override { RigCtrl_Close(rig_.get()); }
    void Start(uint16_t port, const char* user, const char* password)
    {
        rig_->PollState = 0;
        RigControl_SetLANParams(rig_.get(), RIGCTRL_NETWORK_UDP, port, "127.0.0.1", user, password);
        std::lock_guard<std::mutex> lock(SERIAL_RigLock);
        rig_->PollState = 1;
        RigCtrl_StartReading(rig_.get());
    }
    // Waits up to 10 s for a condition read under the rig lock.
    bool WaitFor(const std::function<bool()>& condition)
    {
        const auto limit = Clock::now() + std::chrono::seconds(10);
        // The lock is released before the sleep, so other threads can work on the rig between two
        // looks. A condition must not lock SERIAL_RigLock itself, since one thread can't lock a
        // std::mutex twice.
        while (Clock::now() < limit) {
            {
                std::lock_guard<std::mutex> lock(SERIAL_RigLock);
                if (condition()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::unique_ptr<T_RigControl> rig_;
};

TEST_F(RigLan, ConnectsLogsInOpensAllThreePortsAndPollsOverTheSerialPort)
{
    FakeTransceiver radio(FakeTransceiver::kAccept);
    Start(radio.ControlPort(), "abc", "secret");
    // The serial and audio states are read below without another wait, so both ports must be open
    // by the time the control port reaches state 2.
    ASSERT_TRUE(WaitFor([&] { return rig_->Lan.Ports[RIGCTRL_UDP_CONTROL].ConnState == 2; }))
        << RigCtrl_LanStateName(rig_.get());
    EXPECT_EQ(rig_->Lan.LoggedIn, 1);
    EXPECT_STREQ(rig_->Lan.RadioName, "IC-705");
    EXPECT_EQ(rig_->Lan.Ports[RIGCTRL_UDP_SERIAL].ConnState, 2);
    EXPECT_EQ(rig_->Lan.Ports[RIGCTRL_UDP_AUDIO].ConnState, 2);
    // The CI-V poll machine runs over the serial port; its answers reach the frame assembly.
    EXPECT_TRUE(WaitFor([&] { return rig_->VfoFrequency == 14074000.0; }));
    // Both halves are needed: a count of zero outstanding pings could also hold before the first
    // ping.
    EXPECT_TRUE(WaitFor([&] { return radio.Pings.load() > 0 && rig_->Lan.PingOutstanding == 0; }));
    // Declared after radio and so released before radio's destructor joins the thread, which may
    // be waiting for this very lock to record a packet.
    std::lock_guard<std::mutex> lock(radio.Lock);
    ASSERT_FALSE(radio.Logins.empty());
    const Bytes& login = radio.Logins.front();
    EXPECT_EQ(login[0x13], 0x70);
    EXPECT_EQ(login[0x14], 0x01);
    uint8_t abc[16];
    ASSERT_EQ(RigCtrl_EncodeCredentials("abc", abc), 3);
    EXPECT_EQ(Bytes(login.begin() + 0x40, login.begin() + 0x43), Bytes(abc, abc + 3));
    EXPECT_EQ(login[0x43], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 0x60)), "telvoro");
    EXPECT_EQ(Get32(login, 12), FakeTransceiver::kRigId);  // sent to the id the rig gave
    ASSERT_FALSE(radio.ConnRequests.empty());
    const Bytes& c = radio.ConnRequests.front();
    EXPECT_EQ(Get32(c, 0x1C), FakeTransceiver::kToken);
    EXPECT_EQ(c[0x2B], 0x5A);
    EXPECT_EQ(Get32(c, 0x2C), 0x01020304u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.data() + 0x40)), "IC-705");
    // The last two groups of four are high byte first: 00 00 BB 80 is 48000. The value at 0x84 is
    // low byte first instead.
    EXPECT_EQ(Bytes(c.begin() + 0x70, c.begin() + 0x7C), (Bytes{1, 0, 4, 0, 0, 0, 0xBB, 0x80, 0, 0, 0xBB, 0x80}));
    EXPECT_EQ(Get32(c, 0x84), 1u);
    EXPECT_EQ(c[0x88], 1);
    ASSERT_FALSE(radio.CivFrames.empty());
    // Using front() also checks the order: the 0x19 query has to go out before any frequency
    // query.
    EXPECT_EQ(radio.CivFrames.front(), (Bytes{0xFE, 0xFE, 0xA4, 0xE0, 0x19, 0x00, 0xFD}));
}

TEST_F(RigLan, AWrongPasswordStopsAtTheRejectedLogin)
{
    FakeTransceiver radio(FakeTransceiver::kReject);
    Start(radio.ControlPort(), "abc", "wrong");
    ASSERT_TRUE(WaitFor([&] { return rig_->Lan.Ports[RIGCTRL_UDP_CONTROL].SubState == 7; }));
    EXPECT_STREQ(RigCtrl_LanStateName(rig_.get()), "Log-In rejected");
    EXPECT_EQ(rig_->Lan.LoggedIn, 0);
}

TEST_F(RigLan, PacketsFromAForeignSenderAreCountedNotDecoded)
{
    FakeTransceiver radio(FakeTransceiver::kSilent);  // never answers: only the intruder could log us in
    Start(radio.ControlPort(), "abc", "wrong");
    ASSERT_TRUE(WaitFor([&] { return rig_->Lan.Ports[RIGCTRL_UDP_CONTROL].SubState == 5; }));
    Udp intruder;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint16_t ourPort = 0;
    uint16_t tokenId = 0;
    {
        std::lock_guard<std::mutex> lock(SERIAL_RigLock);
        ourPort = rig_->Lan.Ports[RIGCTRL_UDP_CONTROL].LocalPort;
        tokenId = rig_->Lan.Ports[RIGCTRL_UDP_CONTROL].TokenRequestId;
    }
    to.sin_port = htons(ourPort);
    // Apart from its ids this passes for an accepting login reply: 96 bytes, the matching request
    // id and zero at 0x30. The sender is 1, while the rig introduced itself as 0x11223344.
    Bytes fake = Packet(96, 0, 1, 0);
    fake[0x1A] = static_cast<uint8_t>(tokenId);
    fake[0x1B] = static_cast<uint8_t>(tokenId >> 8);
    intruder.SendTo(fake, to);
    // The count proves that the packet was handled. Without this wait LoggedIn could be 0 merely
    // because nothing had arrived yet.
    ASSERT_TRUE(WaitFor([&] { return RigCtrl_GetBadPacketCount(rig_.get(), RIGCTRL_UDP_CONTROL) > 0; }));
    EXPECT_EQ(rig_->Lan.LoggedIn, 0);
}

TEST(RigLanCredentials, EncodingByTheTable)
{
    uint8_t a[16];
    uint8_t b[16];
    ASSERT_EQ(RigCtrl_EncodeCredentials("abc", a), 3);
    // 'a' + 0 = 97 -> 65, 'b' + 1 = 99 -> 67, 'c' + 2 = 101 -> 69.
    ASSERT_EQ(RigCtrl_EncodeCredentials("\x61", b), 1);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_NE(a[0], a[1]);
    // The text has 25 characters and the array 16 bytes, so the encoding fills the array and adds
    // no terminator.
    EXPECT_EQ(RigCtrl_EncodeCredentials("a-password-longer-than-16", a), 16);
    // Characters above 126 stay inside the table.
    const char high[] = "\xFF\xFE\xC0\x80";
    // Where char is signed these are negative numbers, which would index in front of a table if
    // used unconverted.
    EXPECT_EQ(RigCtrl_EncodeCredentials(high, a), 4);
}

TEST(RigLanPackets, ALengthBeyondTheBytesReceivedIsNotDecoded)
{
    auto rig = std::make_unique<T_RigControl>();
    RigCtrl_Init(rig.get(), nullptr, 0, nullptr);
    Bytes p = Packet(80, 0, 1, 2);
    // A status has 80 bytes, so it is the claimed length of 200 that makes the handler refuse this
    // one.
    Put32(p, 0, 200);
    EXPECT_EQ(RigCtrl_HandleUdpPacket(rig.get(), 0, 0, p.data(), static_cast<int>(p.size())), 0);
    EXPECT_EQ(rig->Lan.Ports[0].StatusReceived, 0);
    // A status with a non-zero value at 0x30 is received but does not change the ports.
    Bytes s = Packet(80, 0, 1, 2);
    Put32(s, 0x30, 1);
    Put16BE(s, 0x42, 5000);
    EXPECT_EQ(RigCtrl_HandleUdpPacket(rig.get(), 0, 0, s.data(), static_cast<int>(s.size())), 1);
    EXPECT_EQ(rig->Lan.Ports[0].StatusReceived, 1);
    EXPECT_EQ(rig->Lan.Ports[RIGCTRL_UDP_SERIAL].RemotePort, 0);
}

}  // namespace

}  // namespace rig_lan_test
