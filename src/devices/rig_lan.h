// The transceiver's network protocol: three UDP ports (control, serial, audio) with one receive
// thread each, login, port discovery, keep-alive, and CI-V frames carried in network packets.
// Packets are decoded only from the transceiver's address and the port's remote port.
#pragma once

#include <cstdint>

#include "devices/rig_control.h"

constexpr int RIGCTRL_NETWORK_UDP = 7;

// Clears the session record and takes the milliseconds of the UTC day for the pings.
void RigCtrl_LanInit(T_RigControl* rig);
// Stores protocol, port, host, user and password; 1 when anything changed.
int RigControl_SetLANParams(T_RigControl* rig, int protocol, int port, const char* host, const char* user,
                            const char* password);
// Resets the session and, with UDP, opens the control port; 1 when it did.
int RigCtrl_LanStartReading(T_RigControl* rig);
// Closes the three UDP ports: threads joined, sockets closed. Never called holding
// SERIAL_RigLock (the threads take it).
void RigCtrl_LanClose(T_RigControl* rig);
int RigCtrl_OpenUdpSocket(T_RigControl* rig, int index);
void RigCtrl_CloseUdpPort(T_RigControl* rig, int index);
// One step of the connection state machine and keep-alive of a UDP port.
void RigCtrl_LanStateMachine(T_RigControl* rig, int index);
// Decodes a received packet; 0 only for a bad size.
int RigCtrl_HandleUdpPacket(T_RigControl* rig, int index, int logPort, const uint8_t* packet, int received);
// Sends a packet (flags bit 0: with the port's send sequence); 1 when sent.
int RigCtrl_SendUdp(T_RigControl* rig, int index, int flags, uint8_t* packet, int length);
// The write callback of CI-V port 0 with UDP: the frame in a CI-V data packet.
int RigCtrl_LanWriteCallback(T_RigControl* rig, int port, const uint8_t* bytes, int count, int wait,
                             int* errorCode, int* milliseconds);
// Packets that came from elsewhere than the transceiver, or were too short for their length.
int RigCtrl_GetBadPacketCount(const T_RigControl* rig, int index);
const char* RigCtrl_LanStateName(const T_RigControl* rig);
const char* RigCtrl_LanPortName(int index);
// Encodes a user name or password (at most 16 characters, not terminated); the count.
int RigCtrl_EncodeCredentials(const char* text, uint8_t* out16);
