// The transceiver's network protocol: the parameters of a transceiver reached over UDP, the
// session record's life cycle, and the encoding of its credentials. The UDP session itself
// (login, port discovery, keep-alive, CI-V in network packets) is not built yet: a network
// transceiver is configured and named, but no packet is sent.
#pragma once

#include <cstdint>

#include "devices/rig_control.h"

constexpr int RIGCTRL_NETWORK_UDP = 7;

// Clears the session record and takes the milliseconds of the UTC day for the pings.
void RigCtrl_LanInit(T_RigControl* rig);
// Stores protocol, port, host, user and password; 1 when anything changed.
int RigControl_SetLANParams(T_RigControl* rig, int protocol, int port, const char* host, const char* user,
                            const char* password);
// Resets the session; 1 when a network port was opened (never, yet).
int RigCtrl_LanStartReading(T_RigControl* rig);
// Ends the session (nothing runs yet).
void RigCtrl_LanClose(T_RigControl* rig);
// One step of the connection state machine of a UDP port (nothing to do yet).
void RigCtrl_LanStateMachine(T_RigControl* rig, int index);
const char* RigCtrl_LanStateName(const T_RigControl* rig);
const char* RigCtrl_LanPortName(int index);
// Encodes a user name or password (at most 16 characters, not terminated); the count.
int RigCtrl_EncodeCredentials(const char* text, uint8_t* out16);
