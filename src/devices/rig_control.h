// The transceiver control: one context (RigControl) that talks to an Icom transceiver in
// CI-V, keeps what it read of the radio (VFO frequency, mode, named parameters, scope
// spectra), assembles and decodes frames of the radio port and two client ports, shares the
// radio with the clients, and polls the radio every 50 ms.
#pragma once

#include <cstdint>

#include "devices/rig_lan_types.h"
#include "devices/rig_scope_types.h"
#include "devices/rig_traffic_log.h"

constexpr int RIGCTRL_NUM_PORTS = 3;  // 0 the transceiver, 1 and 2 the client ports
constexpr int RIGCTRL_PORT_BUFFER_SIZE = 2048;
constexpr int RIGCTRL_CLIENT_FIFO_SIZE = 2048;
constexpr int RIGCTRL_NUM_INTERESTS = 32;
constexpr int RIGCTRL_REQUEST_RING_SIZE = 4;
constexpr int RIGCTRL_RESPONSE_TIMEOUT_MS = 1500;
constexpr int RIGCTRL_POLL_PERIOD_MS = 50;

// Protocols.
constexpr int RIGCTRL_PROTOCOL_ASCII = 0;
constexpr int RIGCTRL_PROTOCOL_CIV = 1;
constexpr int RIGCTRL_PROTOCOL_KENWOOD = 2;
constexpr int RIGCTRL_PROTOCOL_AD9832 = 3;

// RigControlFlags bits.
constexpr int RIGCTRL_FLAG_SEND_SETTINGS = 0x1;
constexpr int RIGCTRL_FLAG_USE_SCOPE = 0x2;
// Model capability: the radio has a scope.
constexpr int RIGCTRL_MODEL_HAS_SCOPE = 0x100;

// Pending flags.
constexpr int RIGCTRL_PENDING_FREQUENCY = 0x8;
constexpr int RIGCTRL_PENDING_MODE = 0x10;
constexpr int RIGCTRL_PENDING_SCOPE_START_STOP = 0x4000;

// Markers of values not read yet.
constexpr int32_t RIGCTRL_INT_NOT_READ = static_cast<int32_t>(0x80000001u);
constexpr double RIGCTRL_DOUBLE_NOT_READ = -9.9e100;

// ClientOptions bits.
constexpr int RIGCTRL_CLIENT_REJECT_UNSOLICITED = 0x1;
constexpr int RIGCTRL_CLIENT_EMULATE_ECHO = 0x2;

struct T_RigControl;

// Writes bytes to a CI-V port: bytes written, 0 for a bad port, or a negative code; the
// system's error code and the milliseconds the write took go to the outputs.
using T_RigWriteCallback = int (*)(T_RigControl* rig, int port, const uint8_t* bytes, int count, int wait,
                                   int* errorCode, int* milliseconds);

struct T_CivInterest {
    int32_t Command, Qualifier1, Qualifier2, Qualifier3, Class;
};

struct T_CivPortState {
    uint8_t RxBuffer[RIGCTRL_PORT_BUFFER_SIZE];
    int32_t RxPosition;
    uint8_t ReplyBuffer[RIGCTRL_PORT_BUFFER_SIZE];
    int32_t ReplyLength;
    int32_t TxErrorReported;
    int32_t LastByte;
    int32_t ClientOptions;
    int32_t EchoFlag;
    T_CivInterest Interests[RIGCTRL_NUM_INTERESTS];
    int32_t InterestsUsed;  // records are never freed: the used ones are the first ones
    int32_t SkippedBytes, FramesReceived, FramesSent;
};

struct T_RigControl {
    // Configuration.
    int32_t RadioAddress;
    int32_t MasterAddress;
    int32_t Protocol;
    int32_t RigControlFlags;
    int32_t ModelFlags;
    int32_t ResponseTimeout_ms;
    int32_t SlowestWrite_ms;
    T_RigWriteCallback WriteCallbacks[RIGCTRL_NUM_PORTS];
    int32_t AudioSampleRates[2];
    int32_t NetworkProtocol;  // 0 none, 7 UDP
    int32_t NetworkPort;
    char Host[40];
    char UserName[16];
    char Password[16];
    uint8_t ConnectionSettings[2];

    // The transceiver's state as far as it was read. Fields that the main thread reads while
    // a worker writes them are accessed through std::atomic_ref.
    int32_t ModelId;
    double VfoFrequency;  // Hz (parameter 1)
    int32_t FreqChangeCount;
    int32_t OpMode;       // parameter 2
    double ModeOffset_Hz;
    double ConversionSign;
    int32_t FilterBW;  // parameter 3
    int32_t DataMode;  // parameter 4
    int32_t ScopeMode;
    double ScopeSpan, ScopeAtt, ScopeRef;
    int32_t ScopeEdge, ScopeHold;
    double ScopeEdges[RIGCTRL_SCOPE_EDGE_RANGES][RIGCTRL_SCOPE_EDGES_PER_RANGE][2];
    int32_t ScopeEdgeRanges, ScopeEdgesPerRange;
    int32_t ScopeWatchdog_ms;
    int32_t ScopeSpeed, CenterMode, VideoBW;
    // Parameters 10..113.
    int32_t Transmitting, ATU_enabled, XFC_pressed, TX_freq;
    double RptrTone, ToneSquelch;
    int32_t AudioVolume, RFGain, SquelchLevelSet, NoiseReduction, PassbandT1, PassbandT2, CW_Pitch, PowerSet,
        MicGain, KeyerSpeed, NotchPos, CompSet, BkInDelay, NoiseBlanker, MonitorGain, VoxGain, AntiVoxGain,
        Brightness;
    int32_t SquelchStatus, SMeterLevel, PowerMeter, SWRMeter, ALCMeter, CompMeter, SupplyVoltage, DrainCurrent;
    int32_t PreampSet, AGCSpeed, NoiseBlankerON, NoiseReductON, AutoNotchON, RptrToneON, ToneSquelchON,
        CompressON, MonitorON, VoxON, BreakInON, ManualNotchON, TwinPeakFilterON, DialLockON, DSP_SharpSoft,
        ManualNotchWidth, SSB_Tx_BW;
    int32_t SSB_RX_HPF_LPF, SSB_RX_BASS_LEVEL, SSB_RX_TREBLE_LEVEL, SSB_CW_sync_tuning, calib_marker,
        AF2ACC_level, squelch_for_ACC, beep_on_ACC, IF_level_on_ACC, MOD_level_ACC, MOD_level_USB,
        MOD_conn_NoData, MOD_conn_Data, CIV_transceive, CIV_addr_USB_Rem, CIV_for_ANT, CIV_unlink_Rem,
        CIV_USB_echo;
    int32_t IP_Plus, NTP_access, NTP_result, AF_mute;
    int32_t ScanMode, SplitMode, TuningStep, Attenuator;

    // The scope spectrum ring.
    T_RigScopeRing Scope;

    // The poll machine.
    int32_t PollState;
    int32_t ScopeSetupStep;
    int32_t AwaitedResponse;  // -1 none
    // Who asked for it: 0 this program, 1 or 2 that client port. The program's own answers
    // stay here; a client that asked for nothing of the kind would take them for its own.
    int32_t AwaitedBy;
    // The response code of the program's own request that timed out (-1 none): its late
    // answer is not passed to the clients either.
    int32_t LateOwnResponse;
    int32_t ResponseTimer_ms;
    int32_t PendingFlags;
    double PendingFrequency;
    int32_t PendingMode;
    int32_t RequestRing[RIGCTRL_REQUEST_RING_SIZE];
    int32_t RequestWriteIndex, RequestReadIndex;

    // The network session.
    T_RigLanState Lan;

    int32_t LockInitialised;

    T_CivPortState Ports[RIGCTRL_NUM_PORTS];

    uint8_t ClientFifo[RIGCTRL_CLIENT_FIFO_SIZE];
    int32_t ClientFifoWriteIndex, ClientFifoReadIndex;

    T_RigTrafficLog TrafficLog;

    int32_t CATMonitorFlags;
    int32_t ScopeSpectraCount;
    double FirstScopeSpectrumTime;
};

// The one context, owned by the serial module.
extern T_RigControl RigControl;

// Receives the transceiver control's messages for the error history (installed by app/).
using T_RigCtrlMessageHook = void (*)(const char* text);
extern T_RigCtrlMessageHook RigCtrl_MessageHook;
void RigCtrl_LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats a description into a text buffer of RIGCTRL_TEXT_SIZE bytes.
constexpr int RIGCTRL_TEXT_SIZE = 120;
void RigCtrl_SetText(char* text, const char* format, ...) __attribute__((format(printf, 2, 3)));

struct T_RigCtrlParamInfo {
    int32_t Id;
    const char* Name;
    const char* Unit;
    int32_t T_RigControl::*IntField;
    double T_RigControl::*DoubleField;
    int32_t ReadOnly;
};

void RigCtrl_Init(T_RigControl* rig, T_RigWriteCallback write, int clients, const int* clientOptions);
void RigCtrl_Close(T_RigControl* rig);
void RigCtrl_Reconnect(T_RigControl* rig);
void RigCtrl_StartReading(T_RigControl* rig);
void RigCtrl_SetClientPortOptions(T_RigControl* rig, int port, int options);
void RigCtrl_OnReceivedBytes(T_RigControl* rig, int port, const uint8_t* bytes, int count);
int RigCtrl_DecodeCIV(T_RigControl* rig, int port, const uint8_t* frame, int length);
void RigCtrl_PeriodicHandler(T_RigControl* rig, int udpPort);
int RigCtrl_SendCommand(T_RigControl* rig, int port, const uint8_t* bytes, int count, int wait, int flags,
                        const char* text);
// The program's own request now waits for its response code (the answer is the program's).
void RigCtrl_AwaitOwnResponse(T_RigControl* rig, int code);
int RigCtrl_SendCivCommand(T_RigControl* rig, int port, int category, const char* text, int command, int sub,
                           int b1, int b2);
int RigCtrl_SetFrequency(T_RigControl* rig, double hertz);
int RigCtrl_SendFrequency(T_RigControl* rig, double hertz);
int RigCtrl_RequestParameter(T_RigControl* rig, int id);
int RigCtrl_SetModeAndFilter(T_RigControl* rig, int flags);
void RigCtrl_PrepareFreqConversion(T_RigControl* rig);
double RigCtrl_AudioToRadioFrequency(T_RigControl* rig, double audioHz);
const T_RigCtrlParamInfo* RigCtrl_FindParamInfo(int id);
int RigCtrl_GetNextParamId(int id);
const char* RigCtrl_ParamName(int id);
void RigCtrl_SetParamFromInt(T_RigControl* rig, const T_RigCtrlParamInfo* row, int64_t value);
void RigCtrl_SetParamFromDouble(T_RigControl* rig, const T_RigCtrlParamInfo* row, double value);
const char* RigCtrl_PortName(int port);
const char* RigCtrl_RadioModelName(int protocol, int address);
// Capability flags of a model by its address; 0xFFFF when it is not listed.
int RigCtrl_RadioModelFlags(int address);

// The VFO frequency and its change count as the main thread reads them.
double RigCtrl_GetVfoFrequency(const T_RigControl* rig);
int RigCtrl_GetFreqChangeCount(const T_RigControl* rig);
