// The transceiver control's traffic log: a ring of the frames and packets it sent and
// received and of its notable events, shown line by line by the debug window's CAT traffic
// monitor. Written without a lock by every thread that talks to the transceiver: each writer
// claims its own entry atomically, so two writers never fill the same one.
#pragma once

#include <cstdint>

struct T_RigControl;

constexpr int RIGCTRL_TRAFFIC_LOG_SIZE = 2048;
constexpr int RIGCTRL_TRAFFIC_DATA_BYTES = 80;
constexpr int RIGCTRL_TRAFFIC_TEXT_LENGTH = 120;

// Entry flags: the low byte is the category.
constexpr int RIGCTRL_LOG_CATEGORY_MASK = 0xFF;
constexpr int RIGCTRL_LOG_TRANSMITTED = 0x100;
constexpr int RIGCTRL_LOG_EXPECTED = 0x200;
constexpr int RIGCTRL_LOG_CIV = 0x400;
constexpr int RIGCTRL_LOG_NETWORK = 0x800;
constexpr int RIGCTRL_LOG_TEXT_ONLY = 0x1000;

// Categories.
constexpr int RIGCTRL_CAT_INFO = 0;
constexpr int RIGCTRL_CAT_ECHO = 1;
constexpr int RIGCTRL_CAT_RADIO_ID = 2;
constexpr int RIGCTRL_CAT_VFO_FREQ = 3;
constexpr int RIGCTRL_CAT_OP_MODE = 4;
constexpr int RIGCTRL_CAT_RIT_XIT = 5;
constexpr int RIGCTRL_CAT_RF_GAIN = 6;
constexpr int RIGCTRL_CAT_SCOPE = 14;
constexpr int RIGCTRL_CAT_WAVEFORM = 15;
constexpr int RIGCTRL_CAT_POWER = 16;
constexpr int RIGCTRL_CAT_UDP_CONTROL = 17;
constexpr int RIGCTRL_CAT_UDP_SERIAL = 18;
constexpr int RIGCTRL_CAT_UDP_AUDIO = 19;
constexpr int RIGCTRL_CAT_UNKNOWN = 30;
constexpr int RIGCTRL_CAT_OTHER = 31;
constexpr int RIGCTRL_CAT_OK = 32;
constexpr int RIGCTRL_CAT_NOT_OK = 64;

// CATMonitorFlags bit that also leaves out received network idle packets.
constexpr int RIGCTRL_SUPPRESS_IDLE_BIT = 20;

struct T_RigTrafficEntry {
    double UnixTime;
    uint8_t Data[RIGCTRL_TRAFFIC_DATA_BYTES];  // the first bytes of the frame or packet
    int32_t Length;                             // its full length; 0 = a text-only entry
    int32_t Flags;
    int32_t Port;  // 0 the transceiver and network ports, 1 and 2 the client ports
    char Text[RIGCTRL_TRAFFIC_TEXT_LENGTH];
};

struct T_RigTrafficLog {
    T_RigTrafficEntry Entries[RIGCTRL_TRAFFIC_LOG_SIZE];
    int32_t WriteIndex;  // 0..2047, accessed atomically
    int32_t Wrapped;
};

// Appends an entry (data may be null, text may be null).
void RigCtrl_LogTraffic(T_RigControl* rig, int port, const uint8_t* data, int length, int flags, const char* text);
// The same with the entry's time given (UTC Unix seconds): frames of one received block share
// the block's arrival time.
void RigCtrl_LogTrafficAt(T_RigControl* rig, double unixTime, int port, const uint8_t* data, int length, int flags,
                          const char* text);
// Whether CATMonitorFlags leaves out entries of the category.
bool RigCtrl_IsCategorySuppressed(const T_RigControl* rig, int category);
// "info", "echo", ... or "?%d?" (one shared buffer per thread).
const char* RigCtrl_CategoryName(int category);
// n >= 0: the index of the n-th newest entry (1 = the newest); n < 0: how many entries lie
// from the oldest to the write index.
int RigCtrl_GetTrafficLogIndex(const T_RigControl* rig, int n);
// Formats the entry at *index (below 0: the oldest) into text (size bytes, never more) and
// advances *index; 0 with an empty text at the write index.
int RigCtrl_TrafficLogEntryToText(const T_RigControl* rig, int* index, char* text, int size, int* flags,
                                  uint32_t* colour);
// The column header for entries of that kind, padded to size - 1 characters.
void RigCtrl_TrafficLogHeader(int flags, char* text, int size);
