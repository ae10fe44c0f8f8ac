// The transceiver's UDP packet handler on arbitrary datagrams, on each of the three ports and in
// any connection state: nothing is read past a datagram, the names copied from the radio stay
// terminated inside their fields, states stay in their ranges, and CI-V data reaching the frame
// assembly keeps its bounds.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "devices/rig_control.h"
#include "devices/rig_lan.h"
#include "dsp/time_base.h"
#include "fuzz_support.h"

namespace {

int Sink(T_RigControl*, int, const uint8_t*, int count, int, int* error, int* ms)
{
    *error = 0;
    *ms = 0;
    return count;
}

bool Terminated(const char* field, size_t size)
{
    return std::memchr(field, '\0', size) != nullptr;
}

}  // namespace

// Layout: a state byte (bits 0-1 connection state, 2-4 sub-state, 5 logged in, 6 ping
// outstanding), a token-request byte, then datagrams as (port byte, size byte, bytes).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto rig = std::make_unique<T_RigControl>();
    if (size < 2) return 0;
    const int options[2] = {0, 0};
    RigCtrl_Init(rig.get(), Sink, 2, options);
    T_RigLanState& lan = rig->Lan;
    for (T_RigUdpPort& p : lan.Ports) {
        p.ConnState = data[0] & 3;
        p.SubState = (data[0] >> 2) & 7;
        p.TokenRequestId = data[1];
    }
    lan.LoggedIn = (data[0] >> 5) & 1;
    lan.PingOutstanding = (data[0] >> 6) & 1;
    // An outstanding ping always has its send time, as the keep-alive sets both.
    if (lan.PingOutstanding != 0) lan.LastPingTime = TIM_GetCurrentUnixTime();
    size_t i = 2;
    while (i + 2 <= size) {
        const int port = data[i] % 4;  // 3 is outside the ports: refused
        const size_t n = std::min<size_t>(size - i - 2, data[i + 1]);
        // A copy of exactly the datagram's size, so that ASan sees any read past it.
        std::unique_ptr<uint8_t[]> packet(new uint8_t[n == 0 ? 1 : n]);
        if (n > 0) std::memcpy(packet.get(), data + i + 2, n);
        const int result = RigCtrl_HandleUdpPacket(rig.get(), port, port % 3, packet.get(), static_cast<int>(n));
        Check(result == 0 || result == 1);
        if (port == 3 || n < 16) Check(result == 0);
        i += n + 2;
    }
    Check(Terminated(lan.RadioName, sizeof lan.RadioName));
    Check(Terminated(lan.SecondName, sizeof lan.SecondName));
    Check(Terminated(lan.CapabilitiesName, sizeof lan.CapabilitiesName));
    Check(lan.LoggedIn == 0 || lan.LoggedIn == 1);
    for (const T_RigUdpPort& p : lan.Ports) {
        Check(p.ConnState >= 0 && p.ConnState <= 3);
        Check(p.SubState >= 0 && p.SubState <= 7);
    }
    Check(std::isfinite(rig->VfoFrequency));
    Check(rig->ClientFifoWriteIndex >= 0 && rig->ClientFifoWriteIndex < RIGCTRL_CLIENT_FIFO_SIZE);
    int index = -1;
    char line[48];
    for (int k = 0; k < 64 && RigCtrl_TrafficLogEntryToText(rig.get(), &index, line, sizeof line, nullptr, nullptr) != 0; ++k) {
        Check(std::strlen(line) == sizeof line - 1);
    }
    return 0;
}
