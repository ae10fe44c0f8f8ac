// The network session of a transceiver reached over UDP: three ports (control, serial,
// audio), the login and the keep-alive.
#pragma once

#include <cstdint>

constexpr int RIGCTRL_NUM_UDP_PORTS = 3;
constexpr int RIGCTRL_UDP_CONTROL = 0;
constexpr int RIGCTRL_UDP_SERIAL = 1;
constexpr int RIGCTRL_UDP_AUDIO = 2;

struct T_RigUdpThread;  // the receive thread and its socket, owned by rig_lan.cpp

struct T_RigUdpPort {
    int32_t Socket = -1;  // -1 closed (also before the first set-up, so nothing closes descriptor 0)
    uint16_t RemotePort;
    uint16_t LocalPort;
    uint32_t OwnId;
    uint32_t RemoteId;
    uint8_t InnerSequence;
    uint16_t SendSequence;
    uint16_t OpenCloseCounter;
    uint16_t TokenRequestId;
    uint32_t Token;
    uint8_t ConnInfoByte;
    uint32_t ConnInfoValue;
    int32_t TokenRenewalAccepted;
    double TokenRenewalTime;
    int32_t CapabilitiesReceived, ConnInfoReceived, StatusReceived;
    int32_t RetriesRemaining;
    double StepTime;
    int32_t PacketsSent, PacketsReceived;
    int32_t ConnState;  // 0 off, 1 connecting, 2 connected, 3 failed
    int32_t SubState;
    T_RigUdpThread* Thread;
    int32_t StopFlag;
    uint8_t RemoteAddress[4];
    uint8_t LocalAddress[4];
    int32_t ReportedFailures;
    int32_t LoggedPackets;
    int32_t BadPackets;  // from a foreign sender, or shorter than their length field
    uint16_t IdlePacketsReceived;
};

struct T_RigLanState {
    T_RigUdpPort Ports[RIGCTRL_NUM_UDP_PORTS];
    int32_t LoggedIn;
    char RadioName[16];
    char SecondName[16];
    char CapabilitiesName[32];
    uint8_t CapabilitiesByte;
    uint16_t CapabilitiesValues[2];
    int32_t PingActive, PingOutstanding;
    double LastPingTime, LastControlSendTime;
    int32_t PingRoundTrip_ms;
    uint16_t PingSequence;
    uint32_t DayMilliseconds;
    uint16_t PingsReceived, PingsSent, IdlesSent, WatchdogsReceived;
    uint16_t CivPacketCounter;
};
