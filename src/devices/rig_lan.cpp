// The network transceiver's parameters, session record and credential encoding.
#include "devices/rig_lan.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dsp/time_base.h"

namespace {

// The substitution table of the transceiver's login: 95 printable characters.
constexpr char kCredentialTable[] =
    "GhRtYuJiKoLpZaXsCdVfBgNhMjQwEeRrTtYyUuIiOoPpAaSsDdFfGgHhJjKkLlZzXxCcVvBbNnMm0123456789!#$%&()*+";
static_assert(sizeof kCredentialTable - 1 >= 95, "95 entries");

void CopyField(char* to, size_t size, const char* from)
{
    std::snprintf(to, size, "%s", from != nullptr ? from : "");
}

}  // namespace

void RigCtrl_LanInit(T_RigControl* rig)
{
    std::memset(static_cast<void*>(&rig->Lan), 0, sizeof rig->Lan);
    for (T_RigUdpPort& p : rig->Lan.Ports) p.Socket = -1;
    const double now = TIM_GetSystemUnixTime();
    rig->Lan.DayMilliseconds = static_cast<uint32_t>(std::fmod(now, 86400.0) * 1000.0);
}

int RigControl_SetLANParams(T_RigControl* rig, int protocol, int port, const char* host, const char* user,
                            const char* password)
{
    char h[sizeof rig->Host];
    char u[sizeof rig->UserName];
    char pw[sizeof rig->Password];
    CopyField(h, sizeof h, host);
    CopyField(u, sizeof u, user);
    CopyField(pw, sizeof pw, password);
    const int changed = protocol != rig->NetworkProtocol || port != rig->NetworkPort || std::strcmp(h, rig->Host) != 0 ||
                        std::strncmp(u, rig->UserName, sizeof u) != 0 ||
                        std::strncmp(pw, rig->Password, sizeof pw) != 0;
    rig->NetworkProtocol = protocol;
    rig->NetworkPort = port;
    std::memcpy(rig->Host, h, sizeof h);
    std::memcpy(rig->UserName, u, sizeof u);
    std::memcpy(rig->Password, pw, sizeof pw);
    if (rig->PollState != 0) {
        RigCtrl_LogTraffic(rig, 0, nullptr, 0, RIGCTRL_LOG_TEXT_ONLY,
                           "RigControl_SetLANParams() called after ..StartReading() !");
    }
    return changed;
}

int RigCtrl_LanStartReading(T_RigControl* rig)
{
    rig->Lan.LoggedIn = 0;
    rig->Lan.RadioName[0] = rig->Lan.SecondName[0] = rig->Lan.CapabilitiesName[0] = '\0';
    rig->Lan.PingSequence = 0;
    rig->Lan.PingsReceived = rig->Lan.PingsSent = rig->Lan.IdlesSent = rig->Lan.WatchdogsReceived = 0;
    rig->Lan.CivPacketCounter = 0;
    return 0;
}

void RigCtrl_LanClose(T_RigControl* rig)
{
    for (T_RigUdpPort& p : rig->Lan.Ports) p.ConnState = 0;
}

void RigCtrl_LanStateMachine(T_RigControl* /*rig*/, int /*index*/) {}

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
    static thread_local char text[80];
    const T_RigUdpPort& p = rig->Lan.Ports[RIGCTRL_UDP_CONTROL];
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

int RigCtrl_EncodeCredentials(const char* text, uint8_t* out16)
{
    int n = 0;
    for (; n < 16 && text != nullptr && text[n] != '\0'; ++n) {
        int index = (static_cast<uint8_t>(text[n]) + n) % 256;
        if (index >= 32 && index <= 126) {
            index -= 32;
        } else if (index > 126) {
            index %= 127;
        }
        // Characters above 126 can give an index past the table's end; those wrap around it
        // rather than reading beyond.
        out16[n] = static_cast<uint8_t>(kCredentialTable[index % 95]);
    }
    return n;
}
