// The transceiver control's context, frame assembly, CI-V decoding, port duplication and
// poll machine.
#include "devices/rig_control.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "devices/civ_frames.h"
#include "devices/rig_lan.h"
#include "devices/rig_scope.h"
#include "devices/rig_text.h"
#include "dsp/audio_error_codes.h"
#include "util/error_history.h"

// Keeps the state of a transceiver in a T_RigControl and exchanges CI-V commands with it through
// per-port write callbacks. After RigCtrl_Init and RigCtrl_StartReading, repeated calls of
// RigCtrl_PeriodicHandler read the radio's ID, frequency and mode, set up the scope if wanted, and
// end in the running state 10, where queued work is sent. ResponseTimer_ms is the gate between
// them: while it is above zero the handler sends no command, and a frequency or mode set meanwhile
// is stored as pending for a later idle step. A table ties numeric parameter ids to context
// fields, so that values can be stored by id.
T_RigControl RigControl{};
T_RigCtrlMessageHook RigCtrl_MessageHook = nullptr;

// The text is cut to 255 characters. It is passed on through "%s", so a percent sign in the
// finished text is not taken as a format a second time.
void RigCtrl_LogMessage(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (RigCtrl_MessageHook != nullptr) {
        RigCtrl_MessageHook(text);
    } else {
        DEBUG_EnterErrorHistory(10, 0, -1.0, "%s", text);
    }
}

// The buffer must hold RIGCTRL_TEXT_SIZE bytes, because both formatters are given that size
// whatever the caller allocated.
void RigCtrl_SetText(char* text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (!RigCtrl_FormatShortText(text, RIGCTRL_TEXT_SIZE, format, args)) std::vsnprintf(text, RIGCTRL_TEXT_SIZE, format, args);
    va_end(args);
}

// ---- the parameter table and the model table ----

namespace {

using R = T_RigControl;
// Each macro fills one of the two member pointers and leaves the other null. The setters and
// RigCtrl_Init tell an integer row from a floating-point row by that alone.
#define RC_INT(id, name, unit, field, ro) {id, name, unit, &R::field, nullptr, ro}
#define RC_DBL(id, name, unit, field) {id, name, unit, nullptr, &R::field, 0}

// Rows must stay in ascending id order, which RigCtrl_GetNextParamId relies on to step over gaps.
// Id 0 marks the end row and so cannot be a parameter. Ids 1 to 4 are left at zero by
// RigCtrl_Init, and ids 50 to 57 are matched by position to the meter sub-commands in
// SendParameterRead, so renumbering them means changing those places too.
const T_RigCtrlParamInfo kParams[] = {
    RC_DBL(1, "VFOfreq", "Hz", VfoFrequency), RC_INT(2, "OpMode", "", OpMode, 0),
    RC_INT(3, "FilterBW", "Hz", FilterBW, 0), RC_INT(4, "DataMode", "", DataMode, 0),
    RC_INT(10, "transmitting", "", Transmitting, 0), RC_INT(11, "ATU_enabled", "", ATU_enabled, 0),
    RC_INT(12, "XFC_pressed", "", XFC_pressed, 0), RC_INT(13, "TX_freq", "Hz", TX_freq, 0),
    RC_DBL(14, "RptrTone", "Hz", RptrTone), RC_DBL(15, "ToneSquelch", "Hz", ToneSquelch),
    RC_INT(20, "ScopeMode", "", ScopeMode, 0), RC_DBL(21, "ScopeSpan", "Hz", ScopeSpan),
    RC_DBL(22, "ScopeAtt", "dB", ScopeAtt), RC_DBL(23, "ScopeRef", "dB", ScopeRef),
    RC_INT(24, "ScopeEdge", "", ScopeEdge, 0), RC_INT(25, "ScopeHold", "", ScopeHold, 0),
    RC_INT(26, "ScopeSpeed", "", ScopeSpeed, 0),
    RC_INT(30, "AudioVolume", "%", AudioVolume, 0), RC_INT(31, "RFGain", "%", RFGain, 0),
    RC_INT(32, "SquelchLevelSet", "%", SquelchLevelSet, 0), RC_INT(33, "NoiseReduction", "%", NoiseReduction, 0),
    RC_INT(34, "PassbandT1", "%", PassbandT1, 0), RC_INT(35, "PassbandT2", "%", PassbandT2, 0),
    RC_INT(36, "CW_Pitch", "Hz", CW_Pitch, 0), RC_INT(37, "PowerSet", "%", PowerSet, 0),
    RC_INT(38, "MicGain", "%", MicGain, 0), RC_INT(39, "KeyerSpeed", "%", KeyerSpeed, 0),
    RC_INT(40, "NotchPos", "%", NotchPos, 0), RC_INT(41, "CompSet", "%", CompSet, 0),
    RC_INT(42, "BkInDelay", "%", BkInDelay, 0), RC_INT(43, "NoiseBlanker", "%", NoiseBlanker, 0),
    RC_INT(44, "MonitorGain", "%", MonitorGain, 0), RC_INT(45, "VoxGain", "%", VoxGain, 0),
    RC_INT(46, "AntiVoxGain", "%", AntiVoxGain, 0), RC_INT(47, "Brightness", "%", Brightness, 0),
    RC_INT(50, "SquelchStatus", "", SquelchStatus, 1), RC_INT(51, "SMeterLevel", "dB", SMeterLevel, 1),
    RC_INT(52, "PowerMeter", "%", PowerMeter, 1), RC_INT(53, "SWRMeter", "%", SWRMeter, 1),
    RC_INT(54, "ALCMeter", "%", ALCMeter, 1), RC_INT(55, "CompMeter", "dB", CompMeter, 1),
    RC_INT(56, "SupplyVoltage", "mV", SupplyVoltage, 1), RC_INT(57, "DrainCurrent", "mA", DrainCurrent, 1),
    RC_INT(60, "PreampSet", "", PreampSet, 0), RC_INT(61, "AGCSpeed", "", AGCSpeed, 0),
    RC_INT(62, "NoiseBlankerON", "", NoiseBlankerON, 0), RC_INT(63, "NoiseReductON", "", NoiseReductON, 0),
    RC_INT(64, "AutoNotchON", "", AutoNotchON, 0), RC_INT(65, "RptrToneON", "", RptrToneON, 0),
    RC_INT(66, "ToneSquelchON", "", ToneSquelchON, 0), RC_INT(67, "CompressON", "", CompressON, 0),
    RC_INT(68, "MonitorON", "", MonitorON, 0), RC_INT(69, "VoxON", "", VoxON, 0),
    RC_INT(70, "BreakInON", "", BreakInON, 0), RC_INT(71, "ManualNotchON", "", ManualNotchON, 0),
    RC_INT(72, "TwinPeakFilterON", "", TwinPeakFilterON, 0), RC_INT(73, "DialLockON", "", DialLockON, 0),
    RC_INT(74, "DSP_SharpSoft", "", DSP_SharpSoft, 0), RC_INT(75, "ManualNotchWidth", "", ManualNotchWidth, 0),
    RC_INT(76, "SSB_Tx_BW", "", SSB_Tx_BW, 0),
    RC_INT(80, "SSB_RX_HPF_LPF", "", SSB_RX_HPF_LPF, 0), RC_INT(81, "SSB_RX_BASS_LEVEL", "", SSB_RX_BASS_LEVEL, 0),
    RC_INT(82, "SSB_RX_TREBLE_LEVEL", "", SSB_RX_TREBLE_LEVEL, 0),
    RC_INT(83, "SSB_CW_sync_tuning", "", SSB_CW_sync_tuning, 0), RC_INT(84, "calib_marker", "", calib_marker, 0),
    RC_INT(85, "AF2ACC_level", "%", AF2ACC_level, 0), RC_INT(86, "squelch_for_ACC", "%", squelch_for_ACC, 0),
    RC_INT(87, "beep_on_ACC", "", beep_on_ACC, 0), RC_INT(88, "IF_level_on_ACC", "%", IF_level_on_ACC, 0),
    RC_INT(89, "MOD_level_ACC", "%", MOD_level_ACC, 0), RC_INT(90, "MOD_level_USB", "%", MOD_level_USB, 0),
    RC_INT(91, "MOD_conn_NoData", "", MOD_conn_NoData, 0), RC_INT(92, "MOD_conn_Data", "", MOD_conn_Data, 0),
    RC_INT(93, "CIV_transceive", "", CIV_transceive, 0), RC_INT(94, "CIV_addr_USB_Rem", "", CIV_addr_USB_Rem, 0),
    RC_INT(95, "CIV_for_ANT", "", CIV_for_ANT, 0), RC_INT(96, "CIV_unlink_Rem", "", CIV_unlink_Rem, 0),
    RC_INT(97, "CIV_USB_echo", "", CIV_USB_echo, 0),
    RC_INT(100, "IP_Plus", "", IP_Plus, 0), RC_INT(101, "NTP_access", "", NTP_access, 0),
    RC_INT(102, "NTP_result", "", NTP_result, 0), RC_INT(103, "AF_mute", "", AF_mute, 0),
    RC_INT(110, "ScanMode", "", ScanMode, 0), RC_INT(111, "SplitMode", "", SplitMode, 0),
    RC_INT(112, "TuningStep", "Hz", TuningStep, 0), RC_INT(113, "Attenuator", "dB", Attenuator, 0),
    {0, nullptr, nullptr, nullptr, nullptr, 0},
};
#undef RC_INT
#undef RC_DBL
// Adding or removing a row stops the build until this number is changed with it.
static_assert(sizeof kParams / sizeof kParams[0] == 87, "86 parameters and the end row");

// Flags ends up as the model's feature bits, such as the one tested with RIGCTRL_MODEL_HAS_SCOPE.
// The end row is recognised by its null Name, not by its address.
struct T_RadioModel {
    int Address;
    const char* Name;
    int Flags;
};
const T_RadioModel kModels[] = {
    {0x20, "IC-271", 0}, {0x10, "IC-275", 0}, {0x12, "IC-375", 0}, {0x22, "IC-471", 0}, {0x14, "IC-475", 0},
    {0x16, "IC-575", 0}, {0x68, "IC-703", 0}, {0x48, "IC-706", 0}, {0x4E, "IC-706MkII", 0},
    {0x58, "IC-706MkIIG", 0}, {0x3E, "IC-707", 0}, {0x5E, "IC-718", 0}, {0x28, "IC-725", 0},
    {0x30, "IC-726", 0}, {0x38, "IC-728", 0}, {0x3A, "IC-729", 0}, {0x04, "IC-735", 0}, {0x40, "IC-736", 0},
    {0x3C, "IC-737", 0}, {0x44, "IC-738", 0}, {0x56, "IC-746", 0}, {0x1C, "IC-751A", 0}, {0x50, "IC-756", 0},
    {0x5C, "IC-756Pro", 0}, {0x64, "IC-756ProII", 0}, {0x6E, "IC-756ProIII", 0}, {0x1E, "IC-761", 0},
    {0x2C, "IC-765", 0}, {0x46, "IC-775", 0}, {0x62, "IC-78", 0}, {0x70, "IC-7000", 0}, {0x88, "IC-7100", 0},
    {0x76, "IC-7200", 0}, {0x94, "IC-7300", 0x500}, {0x66, "IC-7400", 0}, {0x7A, "IC-7600", 0},
    {0x98, "IC-7610", 0x300}, {0x74, "IC-7700", 0}, {0x6A, "IC-7800", 0}, {0x26, "IC-781", 0},
    {0x42, "IC-820", 0}, {0x4C, "IC-821", 0}, {0x60, "IC-910", 0}, {0x2E, "IC-970", 0},
    {0xA2, "IC-9700", 0x500}, {0xA4, "IC-705", 0x100}, {0x24, "IC-1271", 0}, {0x18, "IC-1275", 0},
    {0x52, "IC-R10", 0}, {0x6C, "IC-R20", 0}, {0x1A, "IC-R71", 0}, {0x32, "IC-R72", 0}, {0x5A, "IC-R75", 0},
    {0x08, "IC-R7000", 0}, {0x34, "IC-R7100", 0}, {0x4A, "IC-R8500", 0}, {0x96, "IC-R8600", 0x100},
    {0x2A, "IC-R9000", 0}, {0x72, "IC-R9500", 0}, {0x78, "IC-RX7", 0}, {0, nullptr, 0},
};
static_assert(sizeof kModels / sizeof kModels[0] == 61, "60 models and the end row");

// Compares the whole address, not just its low byte, and returns null for a radio that is not
// listed. Callers must handle that case.
const T_RadioModel* FindModel(int address)
{
    for (const T_RadioModel* m = kModels; m->Name != nullptr; ++m) {
        if (m->Address == address) return m;
    }
    return nullptr;
}

}  // namespace

// The loop stops before comparing the end row, so id 0 gives null like any other unlisted id.
const T_RigCtrlParamInfo* RigCtrl_FindParamInfo(int id)
{
    for (const T_RigCtrlParamInfo* p = kParams; p->Id != 0; ++p) {
        if (p->Id == id) return p;
    }
    return nullptr;
}

// Starting with 0 and feeding each result back in visits the whole table and ends with 0. From 4
// the next id is 10, and from 113 it is 0, the Id of the end row.
int RigCtrl_GetNextParamId(int id)
{
    if (id <= 0) return kParams[0].Id;
    for (const T_RigCtrlParamInfo* p = kParams; p->Id != 0; ++p) {
        if (p->Id == id) return p[1].Id;
    }
    // An id that is not in the table continues at the next larger one: 5 gives 10, and 114 gives
    // 0.
    for (const T_RigCtrlParamInfo* p = kParams; p->Id != 0; ++p) {
        if (p->Id > id) return p->Id;
    }
    return 0;
}

// An unlisted id such as 7 gives "PN[7]" in a buffer that belongs to the calling thread. The next
// unlisted id on that thread overwrites it, so copy the text if it must last.
const char* RigCtrl_ParamName(int id)
{
    if (const T_RigCtrlParamInfo* p = RigCtrl_FindParamInfo(id)) return p->Name;
    static thread_local char text[16];
    std::snprintf(text, sizeof text, "PN[%d]", id);
    return text;
}

// Null arguments, NaN and infinities leave the field as it was, and the caller is not told.
// Integer fields get the rounded value; in the default rounding mode halves go to the even
// neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
void RigCtrl_SetParamFromDouble(T_RigControl* rig, const T_RigCtrlParamInfo* row, double value)
{
    if (rig == nullptr || row == nullptr || !std::isfinite(value)) return;
    if (row->IntField != nullptr) {
        const double r = std::nearbyint(value);
        // Converting a double outside the int32 range is undefined in C++, so the test must come
        // before the cast. It also refuses -2147483648.
        if (r < -2147483647.0 || r > 2147483647.0) return;
        // The atomic access keeps a concurrent reader from seeing a half-written value. Relaxed
        // order promises nothing about when other fields become visible.
        std::atomic_ref<int32_t>(rig->*row->IntField).store(static_cast<int32_t>(r), std::memory_order_relaxed);
    } else if (row->DoubleField != nullptr) {
        std::atomic_ref<double>(rig->*row->DoubleField).store(value, std::memory_order_relaxed);
    }
}

// Going through double loses low digits beyond 2^53. That can matter for floating-point fields
// alone, since integer fields refuse such values anyway.
void RigCtrl_SetParamFromInt(T_RigControl* rig, const T_RigCtrlParamInfo* row, int64_t value)
{
    RigCtrl_SetParamFromDouble(rig, row, static_cast<double>(value));
}

const char* RigCtrl_PortName(int port)
{
    switch (port) {
        case 0: return "Radio Port";
        case 1: return "Client Port #1";
        case 2: return "Client Port #2";
        default: return "Invalid port";
    }
}

// An unlisted address, or another protocol, gives the low byte in hex, for instance "<48>". That
// text lies in a per-thread buffer which the next such call reuses, whereas listed names are
// constants.
const char* RigCtrl_RadioModelName(int protocol, int address)
{
    if (protocol == RIGCTRL_PROTOCOL_ASCII || protocol == RIGCTRL_PROTOCOL_CIV) {
        if (const T_RadioModel* m = FindModel(address)) return m->Name;
    }
    static thread_local char text[16];
    std::snprintf(text, sizeof text, "<%02X>", address & 0xFF);
    return text;
}

// An unknown radio gets all sixteen low bits set, so it counts as having the features those bits
// stand for rather than lacking them.
int RigCtrl_RadioModelFlags(int address)
{
    const T_RadioModel* m = FindModel(address);
    return m != nullptr ? m->Flags : 0xFFFF;
}

double RigCtrl_GetVfoFrequency(const T_RigControl* rig)
{
    return std::atomic_ref<const double>(rig->VfoFrequency).load(std::memory_order_relaxed);
}

// The count rises when a different frequency is stored, not when the same one is stored again. A
// caller can keep the last count and compare it to notice a change.
int RigCtrl_GetFreqChangeCount(const T_RigControl* rig)
{
    return std::atomic_ref<const int32_t>(rig->FreqChangeCount).load(std::memory_order_relaxed);
}

// ---- life cycle ----

void RigCtrl_Init(T_RigControl* rig, T_RigWriteCallback write, int clients, const int* clientOptions)
{
    // This must come first: it wipes the whole context, including any callbacks, host name or
    // options set earlier.
    std::memset(static_cast<void*>(rig), 0, sizeof *rig);
    rig->LockInitialised = 1;
    rig->RadioAddress = 0x48;
    rig->MasterAddress = 0xE0;
    rig->Protocol = RIGCTRL_PROTOCOL_CIV;
    // The same value RigCtrl_RadioModelFlags gives for an unknown radio, so no feature is ruled
    // out before the model is known.
    rig->ModelFlags = 0xFFFF;
    rig->ResponseTimeout_ms = RIGCTRL_RESPONSE_TIMEOUT_MS;
    rig->AudioSampleRates[0] = rig->AudioSampleRates[1] = 48000;
    rig->ConnectionSettings[0] = 4;
    rig->ConnectionSettings[1] = 0;
    rig->ConversionSign = 1.0;
    // From state 2 the handler would start with the frequency and skip the ID request.
    // RigCtrl_StartReading sets state 1 for a link without a network protocol.
    rig->PollState = 2;
    // Minus one means that no answer is awaited. The zero left by the memset would pass the ">= 0"
    // tests as a real command code.
    rig->AwaitedResponse = -1;
    rig->LateOwnResponse = -1;
    // Marks parameters as not yet read, so that a true zero from the radio can be told from a
    // missing value. RigCtrl_PrepareFreqConversion, for one, tests for this mark.
    for (const T_RigCtrlParamInfo* p = kParams; p->Id != 0; ++p) {
        if (p->Id <= 4) continue;  // frequency, mode, filter and data mode start at 0
        if (p->IntField != nullptr) rig->*p->IntField = RIGCTRL_INT_NOT_READ;
        if (p->DoubleField != nullptr) rig->*p->DoubleField = RIGCTRL_DOUBLE_NOT_READ;
    }
    RigCtrl_InitScope(rig);
    RigCtrl_LanInit(rig);
    for (int i = 0; i < RIGCTRL_NUM_PORTS; ++i) {
        rig->WriteCallbacks[i] = write;
        // No byte has the value -1, so the first byte received cannot be mistaken for a
        // continuation of an earlier one.
        rig->Ports[i].LastByte = -1;
    }
    // Port 0 is the radio, hence the c + 1. More than two clients are cut to two, and a given
    // clientOptions array needs an entry for each client that remains.
    for (int c = 0; c < std::min(clients, 2); ++c) {
        RigCtrl_SetClientPortOptions(rig, c + 1, clientOptions != nullptr ? clientOptions[c] : 0);
    }
}

void RigCtrl_Close(T_RigControl* rig)
{
    RigCtrl_LanClose(rig);
    rig->LockInitialised = 0;
}

// Forgets queued client frames and awaited answers from an earlier session. Pending settings and
// the parameter request ring are not touched here.
void RigCtrl_StartReading(T_RigControl* rig)
{
    rig->ClientFifoWriteIndex = rig->ClientFifoReadIndex = 0;
    rig->ScopeSpectraCount = 0;
    rig->AwaitedResponse = -1;
    rig->LateOwnResponse = -1;
    // With state 1 and the timer at zero, the next handler call sends the ID request at once. For
    // a network link the poll state is left alone here.
    if (RigCtrl_LanStartReading(rig) == 0 && rig->NetworkProtocol == 0) {
        rig->PollState = 1;
        rig->ResponseTimer_ms = 0;
    }
}

void RigCtrl_Reconnect(T_RigControl* rig)
{
    RigCtrl_Close(rig);
    char text[128];
    if (rig->NetworkProtocol != 0) {
        std::snprintf(text, sizeof text, "RigControl: Re-connect '%s' via %s", rig->Host,
                      rig->NetworkProtocol == RIGCTRL_NETWORK_UDP ? "UDP" : "TCP");
        RigCtrl_LogTraffic(rig, 0, nullptr, 0, rig->NetworkProtocol == RIGCTRL_NETWORK_UDP ? 0x1800 : 0x1000, text);
    } else {
        RigCtrl_LogTraffic(rig, 0, nullptr, 0, RIGCTRL_LOG_TEXT_ONLY, "RigControl: Re-connect");
    }
    // RigCtrl_Close has just cleared this flag, so it must be set again before reading restarts.
    rig->LockInitialised = 1;
    RigCtrl_StartReading(rig);
}

// An invalid port is ignored. The echo bit is copied into its own field, so changing ClientOptions
// directly would leave EchoFlag out of step.
void RigCtrl_SetClientPortOptions(T_RigControl* rig, int port, int options)
{
    if (port < 0 || port >= RIGCTRL_NUM_PORTS) return;
    rig->Ports[port].ClientOptions = options;
    rig->Ports[port].EchoFlag = (options & RIGCTRL_CLIENT_EMULATE_ECHO) != 0 ? 1 : 0;
}

// ---- sending ----

int RigCtrl_SendCommand(T_RigControl* rig, int port, const uint8_t* bytes, int count, int wait, int flags,
                        const char* text)
{
    // A port without a write callback gives 0, the same result as a failed write, but nothing is
    // logged.
    if (port < 0 || port >= RIGCTRL_NUM_PORTS || rig->WriteCallbacks[port] == nullptr) return 0;
    if (rig->Protocol == RIGCTRL_PROTOCOL_CIV) flags |= RIGCTRL_LOG_CIV;
    int error = 0;
    int ms = 0;
    const int result = rig->WriteCallbacks[port](rig, port, bytes, count, wait, &error, &ms);
    // The slowest write so far is kept, and the log gets a line when a new maximum exceeds 100 ms.
    // Writes of 120, 110 and 150 ms therefore give two lines, for 120 and 150.
    if (ms > rig->SlowestWrite_ms) {
        rig->SlowestWrite_ms = ms;
        if (ms > 100) {
            char slow[64];
            std::snprintf(slow, sizeof slow, "incredibly slow transmission : %d ms", ms);
            RigCtrl_LogTraffic(rig, port, nullptr, 0, RIGCTRL_LOG_TEXT_ONLY, slow);
        }
    }
    T_CivPortState& p = rig->Ports[port];
    if (result > 0) {
        // The low five bits of flags are the message category. Suppressing a category affects the
        // log alone: the frame has been sent and is still counted.
        if (!RigCtrl_IsCategorySuppressed(rig, flags & 0x1F)) {
            RigCtrl_LogTraffic(rig, port, bytes, count, flags | RIGCTRL_LOG_TRANSMITTED, text);
        }
        ++p.FramesSent;
        p.TxErrorReported = 0;
        return 1;
    }
    // A run of failed writes is reported once. The next successful write clears the mark, so a
    // later failure is reported again.
    if (p.TxErrorReported == 0) {
        char failure[160];
        std::snprintf(failure, sizeof failure, "TX error on %s: %d = %s", RigCtrl_PortName(port), error,
                      SOUND_ErrorCodeToString(error));
        RigCtrl_LogTraffic(rig, port, nullptr, 0, RIGCTRL_LOG_TEXT_ONLY, failure);
        p.TxErrorReported = 1;
    }
    return 0;
}

int RigCtrl_SendCivCommand(T_RigControl* rig, int port, int category, const char* text, int command, int sub,
                           int b1, int b2)
{
    // Nine bytes are the longest frame built here: two preambles, two addresses, command,
    // sub-command, two data bytes and the end byte. Callers pass -1 for a part that the command
    // does not have.
    uint8_t frame[9];
    const int n = RigCtrl_BuildCivFrame(frame, rig->RadioAddress, rig->MasterAddress, command, sub, b1, b2);
    return RigCtrl_SendCommand(rig, port, frame, n, 0, category + RIGCTRL_LOG_CIV, text);
}

// AwaitedBy 0 marks the answer as the program's own. The handler checks this at a time-out to
// decide whether a late answer is still to be remembered as such.
void RigCtrl_AwaitOwnResponse(T_RigControl* rig, int code)
{
    rig->AwaitedResponse = code;
    rig->AwaitedBy = 0;
}

// Sends a request on port 0 and waits for its response code.
static int SendRequest(T_RigControl* rig, int category, const char* text, int awaited, int command, int sub,
                       int b1 = -1, int b2 = -1)
{
    // The expected code is set before the write, so an answer that arrives before the write
    // returns already finds it. The timer starts even if the write fails; the wait then simply
    // runs out.
    RigCtrl_AwaitOwnResponse(rig, awaited);
    rig->ResponseTimer_ms = rig->ResponseTimeout_ms;
    return RigCtrl_SendCivCommand(rig, 0, category, text, command, sub, b1, b2);
}

int RigCtrl_SendFrequency(T_RigControl* rig, double hertz)
{
    // The five header bytes leave room for six frequency bytes and the end byte. The encoder
    // returns how many it wrote, which may depend on the model: with n = 5 the end byte is at
    // index 10 and the frame is 11 bytes long.
    uint8_t frame[12] = {CIV_PREAMBLE, CIV_PREAMBLE, static_cast<uint8_t>(rig->RadioAddress),
                         static_cast<uint8_t>(rig->MasterAddress), 0x05};
    const int n = RigCtrl_EncodeFrequency(hertz, rig->ModelId, frame + 5);
    frame[5 + n] = CIV_END_OF_MESSAGE;
    char text[40];
    std::snprintf(text, sizeof text, "%.1lf Hz", hertz);
    // The radio answers with "good": the program's, and the end of the wait for it.
    RigCtrl_AwaitOwnResponse(rig, 0x05);
    rig->ResponseTimer_ms = rig->ResponseTimeout_ms;
    return RigCtrl_SendCommand(rig, 0, frame, 6 + n, 0, RIGCTRL_CAT_VFO_FREQ, text);
}

static void StoreVfoFrequency(T_RigControl* rig, double hertz)
{
    std::atomic_ref<double> vfo(rig->VfoFrequency);
    if (vfo.load(std::memory_order_relaxed) != hertz) {
        vfo.store(hertz, std::memory_order_relaxed);
        std::atomic_ref<int32_t>(rig->FreqChangeCount).fetch_add(1, std::memory_order_relaxed);
    }
}

// The new frequency is visible to readers at once, even when sending has to wait. NaN, infinite
// and negative values are refused before anything changes.
int RigCtrl_SetFrequency(T_RigControl* rig, double hertz)
{
    if (!std::isfinite(hertz) || hertz < 0.0) return 0;
    StoreVfoFrequency(rig, hertz);
    if (rig->ResponseTimer_ms <= 0) {
        // Drops an older frequency that is still waiting; otherwise the next idle step would send
        // it after this one and tune the radio back.
        rig->PendingFlags &= ~RIGCTRL_PENDING_FREQUENCY;
        return RigCtrl_SendFrequency(rig, hertz);
    }
    // There is one slot, not a queue. If 7000000 and then 7010000 Hz are set during the same wait,
    // just the second is sent.
    rig->PendingFrequency = hertz;
    rig->PendingFlags |= RIGCTRL_PENDING_FREQUENCY;
    return 1;
}

static int SendModeAndFilter(T_RigControl* rig, int flags)
{
    uint8_t mode = 0;
    uint8_t filter = 0;
    RigCtrl_FlagsToCivMode(flags, &mode, &filter);
    RigCtrl_AwaitOwnResponse(rig, 0x06);
    rig->ResponseTimer_ms = rig->ResponseTimeout_ms;
    // Command 0x06 has no sub-command, so the mode byte takes that place in the frame and the
    // filter follows as the first data byte.
    return RigCtrl_SendCivCommand(rig, 0, RIGCTRL_CAT_OP_MODE, "set mode and filter", 0x06, mode, filter, -1);
}

// Works like RigCtrl_SetFrequency: OpMode changes at once, and the command goes out now or, while
// an answer is awaited, from a later idle step with the latest flags.
int RigCtrl_SetModeAndFilter(T_RigControl* rig, int flags)
{
    std::atomic_ref<int32_t>(rig->OpMode).store(flags, std::memory_order_relaxed);
    if (rig->ResponseTimer_ms <= 0) {
        rig->PendingFlags &= ~RIGCTRL_PENDING_MODE;
        return SendModeAndFilter(rig, flags);
    }
    rig->PendingMode = flags;
    rig->PendingFlags |= RIGCTRL_PENDING_MODE;
    return 0;
}

// One slot of the ring stays empty, because equal indices mean "nothing queued". It thus holds
// RIGCTRL_REQUEST_RING_SIZE - 1 requests, and a further one is refused with 0. The id is not
// checked until it is taken out.
int RigCtrl_RequestParameter(T_RigControl* rig, int id)
{
    const int next = (rig->RequestWriteIndex + 1) % RIGCTRL_REQUEST_RING_SIZE;
    if (next == rig->RequestReadIndex) return 0;
    rig->RequestRing[rig->RequestWriteIndex] = id;
    rig->RequestWriteIndex = next;
    return 1;
}

// Pops one parameter request and sends its meter read; other ids are dropped.
static void SendParameterRead(T_RigControl* rig)
{
    const int id = rig->RequestRing[rig->RequestReadIndex];
    rig->RequestReadIndex = (rig->RequestReadIndex + 1) % RIGCTRL_REQUEST_RING_SIZE;
    // Indexed by id - 50, in the order of the table rows. PowerMeter, id 52, gives sub-command
    // 0x11 and the awaited code 0x1511.
    static const int kMeterSub[8] = {0x01, 0x02, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16};
    if (id < 50 || id > 57) return;
    const int sub = kMeterSub[id - 50];
    // The reply carries the sub-command, so the awaited code includes it; a bare 0x15 would
    // never match and would hold every client frame back until the time-out.
    SendRequest(rig, RIGCTRL_CAT_OTHER, "read param", (0x15 << 8) | sub, 0x15, sub);
}

// Stores its result in ModeOffset_Hz and ConversionSign, which must be renewed after a change of
// mode or pitch. A pitch of zero or one not yet read is replaced by 650 Hz.
void RigCtrl_PrepareFreqConversion(T_RigControl* rig)
{
    const int pitchRead = rig->CW_Pitch;
    const double pitch = (pitchRead != 0 && pitchRead != RIGCTRL_INT_NOT_READ) ? pitchRead : 650.0;
    const int mode = std::atomic_ref<int32_t>(rig->OpMode).load(std::memory_order_relaxed);
    if ((mode & RIGCTRL_MODE_MASK) == RIGCTRL_MODE_CW) {
        rig->ModeOffset_Hz = pitch;
        rig->ConversionSign = (mode & RIGCTRL_MODE_REVERSED) != 0 ? 1.0 : -1.0;
    } else {
        rig->ModeOffset_Hz = 0.0;
        rig->ConversionSign = 1.0;
    }
}

double RigCtrl_AudioToRadioFrequency(T_RigControl* rig, double audioHz)
{
    RigCtrl_PrepareFreqConversion(rig);
    // In normal CW with a pitch of 600 Hz and the VFO at 7030000 Hz, an audio tone of 600 Hz gives
    // -600 + 600 + 7030000 = 7030000 Hz. A tone of 700 Hz gives 7029900 Hz.
    return rig->ConversionSign * audioHz + rig->ModeOffset_Hz + RigCtrl_GetVfoFrequency(rig);
}

// ---- the poll machine ----

int RigCtrl_ForwardQueuedClientFrame(T_RigControl* rig);

// Does more than report: setting state 10 ends the start-up sequence and lets idle work begin. The
// text goes to both the traffic log and the error history.
void RigCtrl_ReportRadioState(T_RigControl* rig)
{
    rig->PollState = 10;
    char text[120];
    std::snprintf(text, sizeof text, "RigControl: %s, %.1lf kHz, %s", RigCtrl_RadioModelName(rig->Protocol, rig->ModelId),
                  RigCtrl_GetVfoFrequency(rig) * 1e-3, RigCtrl_ModeName(rig->OpMode));
    RigCtrl_LogTraffic(rig, 0, nullptr, 0, RIGCTRL_CAT_OK, text);
    DEBUG_EnterErrorHistory(5, 0, -1.0, "%s", text);
}

// Idle work, the first that applies: a pending frequency or mode, a scope start or stop, a
// parameter request, a queued client frame; in the running state the scope watchdog.
static void RunIdleStep(T_RigControl* rig)
{
    if ((rig->PendingFlags & RIGCTRL_PENDING_FREQUENCY) != 0) {
        rig->PendingFlags &= ~RIGCTRL_PENDING_FREQUENCY;
        RigCtrl_SendFrequency(rig, rig->PendingFrequency);
        // RigCtrl_SetFrequency stored this value already, but the field may have changed while the
        // command waited. Storing it again makes it match what was just sent.
        StoreVfoFrequency(rig, rig->PendingFrequency);
        return;
    }
    if ((rig->PendingFlags & RIGCTRL_PENDING_MODE) != 0) {
        rig->PendingFlags &= ~RIGCTRL_PENDING_MODE;
        SendModeAndFilter(rig, rig->PendingMode);
        return;
    }
    if ((rig->PendingFlags & RIGCTRL_PENDING_SCOPE_START_STOP) != 0) {
        rig->PendingFlags &= ~RIGCTRL_PENDING_SCOPE_START_STOP;
        // The flag is read now, not when the change was requested, so several switches in a row
        // end in the latest setting.
        RigCtrl_StartStopScope(rig, (rig->RigControlFlags & RIGCTRL_FLAG_USE_SCOPE) != 0 ? 1 : 0);
        return;
    }
    if (rig->RequestReadIndex != rig->RequestWriteIndex) {
        SendParameterRead(rig);
        return;
    }
    // A nonzero result means the step has been used for a client frame, so the watchdog waits for
    // a later call.
    if (RigCtrl_ForwardQueuedClientFrame(rig) != 0) return;
    if (rig->PollState == 10) RigCtrl_ScopeWatchdog(rig);
}

// Must be called once per RIGCTRL_POLL_PERIOD_MS, because the timer is counted down by that amount
// per call and not measured against a clock.
void RigCtrl_PeriodicHandler(T_RigControl* rig, int udpPort)
{
    if (rig->NetworkProtocol == RIGCTRL_NETWORK_UDP) {
        RigCtrl_LanStateMachine(rig, udpPort);
        // With UDP the handler is called for more than one port. Letting just the serial port
        // through, once the control port has reached state 2, keeps the timer from being counted
        // down several times per period.
        if (udpPort != RIGCTRL_UDP_SERIAL || rig->Lan.Ports[RIGCTRL_UDP_CONTROL].ConnState != 2) return;
    }
    // The call that brings the timer to zero also returns without sending. With three periods
    // left, the third call ends the wait and the fourth can send the next command.
    if (rig->ResponseTimer_ms > 0) {
        rig->ResponseTimer_ms -= RIGCTRL_POLL_PERIOD_MS;
        if (rig->ResponseTimer_ms <= 0) {
            rig->ResponseTimer_ms = 0;
            // Time-outs are announced during start-up alone; in states 0 and 10 they pass without
            // a message.
            if (rig->AwaitedResponse >= 0 && rig->PollState != 0 && rig->PollState != 10) {
                RigCtrl_LogMessage("timed out waiting for Cmd 0x%02X, state=%d", rig->AwaitedResponse, rig->PollState);
            }
            // Nothing more will come for it: client frames may go to the radio again. A late
            // answer to the program's own request is still the program's.
            if (rig->AwaitedBy == 0 && rig->AwaitedResponse >= 0) rig->LateOwnResponse = rig->AwaitedResponse;
            rig->AwaitedResponse = -1;
        }
        return;
    }
    // The requests below are CI-V frames, so for another protocol the start-up states are skipped
    // and the radio is reported as running at once.
    if (rig->Protocol != RIGCTRL_PROTOCOL_CIV) {
        if (rig->PollState >= 1 && rig->PollState <= 4) RigCtrl_ReportRadioState(rig);
        return;
    }
    // Each start-up request moves to the next state as soon as it is sent, without checking for an
    // answer. A silent radio therefore delays the sequence by the time-outs but does not stop it.
    switch (rig->PollState) {
        case 1:
            // The awaited code joins command and sub-command: 0x19 shifted left by eight plus 0x00
            // is 0x1900.
            SendRequest(rig, RIGCTRL_CAT_RADIO_ID, "get radio ID", 0x1900, 0x19, 0x00);
            rig->PollState = 2;
            break;
        case 2:
            SendRequest(rig, RIGCTRL_CAT_VFO_FREQ, "read VFO freq", 0x03, 0x03, -1);
            rig->PollState = 3;
            break;
        case 3:
            SendRequest(rig, RIGCTRL_CAT_OP_MODE, "read op. mode", 0x04, 0x04, -1);
            // State 4 is also entered for a model that has a scope the user does not want, because
            // the scope is then switched off there.
            if ((rig->RigControlFlags & RIGCTRL_FLAG_USE_SCOPE) != 0 || (rig->ModelFlags & RIGCTRL_MODEL_HAS_SCOPE) != 0) {
                rig->PollState = 4;
                rig->ScopeSetupStep = 0;
            } else {
                RigCtrl_ReportRadioState(rig);
            }
            break;
        case 4:
            if ((rig->RigControlFlags & RIGCTRL_FLAG_USE_SCOPE) == 0) {
                RigCtrl_StartStopScope(rig, 0);
                RigCtrl_ReportRadioState(rig);
            } else if (RigCtrl_ScopeSetupStep(rig) != 0) {
                RigCtrl_ReportRadioState(rig);
            }
            break;
        // Both states do idle work, but RunIdleStep runs the scope watchdog in state 10 alone.
        case 0:
        case 10:
            RunIdleStep(rig);
            break;
        default:
            break;
    }
}
