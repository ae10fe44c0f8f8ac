// Frame assembly, CI-V decoding and the sharing of the radio with the client ports.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "devices/civ_frames.h"
#include "devices/rig_control.h"
#include "devices/rig_scope.h"
#include "devices/rig_traffic_log.h"
#include "dsp/time_base.h"

namespace {



// Stores a decoded value into the named parameter and describes it; "%s ?" when the value
// could not be read (digits < 0).
void StoreValue(T_RigControl* rig, int id, int64_t raw, double factor, char* text)
{
    // An id without a row leaves both parameter and text alone. The scaled value is handed over
    // unrounded and only the text is rounded: raw 128 with factor 100/255 passes on 50.196 and
    // shows 50.
    const T_RigCtrlParamInfo* row = RigCtrl_FindParamInfo(id);
    if (row == nullptr) return;
    if (raw < 0) {
        RigCtrl_SetText(text, "%s ?", row->Name);
        return;
    }
    const double value = static_cast<double>(raw) * factor;
    RigCtrl_SetParamFromDouble(rig, row, value);
    RigCtrl_SetText(text, "%s:%ld", row->Name, static_cast<long>(std::nearbyint(value)));
}

// BCD (most significant first) from byte `from` to the byte before FD; -1 when the frame is
// too short or the field holds more digits than a value has.
int64_t TrailingBcd(const uint8_t* d, int length, int from)
{
    // The length includes the closing FD. In FE FE E0 94 16 02 01 FD, 8 bytes long, reading from 6
    // leaves 8 - 1 - 6 = 1 byte, so the value is 1. A query has no data there: from then points at
    // FD, and the result is -1.
    const int bytes = length - 1 - from;
    if (bytes <= 0) return -1;
    return RigCtrl_BcdToInt(d + from, bytes * 2);
}

// One row ties a sub-command byte to the parameter id it reports and to the factor that turns the
// raw number into the parameter's unit.
struct T_SubParam {
    int Sub;
    int Id;
    double Factor;
};

// Raw levels run to 255, which becomes 100, or 900 for sub-command 0x09.
const T_SubParam kLevels[] = {{0x01, 30, 100.0 / 255}, {0x02, 31, 100.0 / 255}, {0x03, 32, 100.0 / 255},
                              {0x06, 33, 100.0 / 255}, {0x07, 34, 100.0 / 255}, {0x08, 35, 100.0 / 255},
                              {0x09, 36, 900.0 / 255}, {0x0A, 37, 100.0 / 255}, {0x0B, 38, 100.0 / 255},
                              {0x0C, 39, 100.0 / 255}, {0x0D, 40, 100.0 / 255}, {0x0E, 41, 100.0 / 255},
                              {0x0F, 42, 100.0 / 255}, {0x12, 43, 100.0 / 255}, {0x15, 44, 100.0 / 255},
                              {0x16, 45, 100.0 / 255}, {0x17, 46, 100.0 / 255}, {0x19, 47, 100.0 / 255}};
// The divisor is the raw reading at which the numerator is reached: 241 gives 16000 for
// sub-command 0x15. Nothing is clamped, so raw 255 at 0x11 gives 119.7.
const T_SubParam kMeters[] = {{0x01, 50, 1.0},           {0x02, 51, 114.0 / 241},  {0x11, 52, 100.0 / 213},
                              {0x12, 53, 100.0 / 120},   {0x13, 54, 100.0 / 120},  {0x14, 55, 30.0 / 241},
                              {0x15, 56, 16000.0 / 241}, {0x16, 57, 25000.0 / 241}};
const T_SubParam kFunctions[] = {{0x02, 60, 1}, {0x12, 61, 1}, {0x22, 62, 1}, {0x40, 63, 1}, {0x41, 64, 1},
                                 {0x42, 65, 1}, {0x43, 66, 1}, {0x44, 67, 1}, {0x45, 68, 1}, {0x46, 69, 1},
                                 {0x47, 70, 1}, {0x48, 71, 1}, {0x4F, 72, 1}, {0x50, 73, 1}, {0x56, 74, 1},
                                 {0x57, 75, 1}, {0x58, 76, 1}};

template <size_t N>
const T_SubParam* FindSub(const T_SubParam (&table)[N], int sub)
{
    // A linear search; null tells the caller to show the bare sub-command byte instead.
    for (const T_SubParam& s : table) {
        if (s.Sub == sub) return &s;
    }
    return nullptr;
}

// Parameter id of a configuration item (0x1A 0x05) of the model; 0 when it has none.
int ConfigItemParam(int model, int item)
{
    // Each pair is item number, then parameter id. The same id can have different numbers on the
    // two models: 97 is item 75 on model 0x94 and item 116 on 0x98. HandleClientFrame relies on
    // that id to recognise a client's echo setting, so it must stay the same in both tables.
    static const int k7300[][2] = {{1, 80}, {2, 81}, {3, 82}, {52, 83}, {57, 84}, {60, 85}, {61, 86},
                                   {62, 87}, {63, 88}, {64, 89}, {65, 90}, {66, 91}, {67, 92}, {71, 93},
                                   {72, 94}, {73, 95}, {74, 96}, {75, 97}};
    static const int k7610[][2] = {{1, 80}, {2, 81}, {3, 82}, {112, 93}, {113, 94}, {114, 95}, {115, 96}, {116, 97}};
    if (model == 0x94) {
        for (const auto& r : k7300) if (r[0] == item) return r[1];
    } else if (model == 0x98) {
        for (const auto& r : k7610) if (r[0] == item) return r[1];
    }
    return 0;
}

int DecodeFrequency(T_RigControl* rig, const uint8_t* d, int length, char* text)
{
    // Five header bytes and FD leave length - 6 data bytes, the lowest digit pair first. FE FE E0
    // 94 03 00 40 07 14 00 FD is 11 bytes long and its ten digits read 0014074000, which is
    // 14074000 Hz. A bare query is too short and gets the question mark.
    if (length < 8) {
        RigCtrl_SetText(text, "%s ?", "VFOfreq");
        return RIGCTRL_CAT_VFO_FREQ;
    }
    const int64_t hz = RigCtrl_BcdLsbFirstToInt(d + 5, (length - 6) * 2);
    if (hz < 0) {
        RigCtrl_SetText(text, "%s ?", "VFOfreq");
        return RIGCTRL_CAT_VFO_FREQ;
    }
    // A whole number of hertz: its one decimal is always 0 (printed without floating point).
    RigCtrl_SetText(text, "%lld.0 Hz", static_cast<long long>(hz));
    // While a frequency change is pending, a reported frequency is described but not stored, so it
    // cannot overwrite VfoFrequency.
    if ((rig->PendingFlags & RIGCTRL_PENDING_FREQUENCY) == 0) {
        std::atomic_ref<double> vfo(rig->VfoFrequency);
        // The counter moves only when the value differs, so repeated reports of one frequency do
        // not count as changes. The frequency is stored before the counter; with relaxed order,
        // though, a reader in another thread gets whole values but no promise about which of the
        // two it sees first.
        if (vfo.load(std::memory_order_relaxed) != static_cast<double>(hz)) {
            vfo.store(static_cast<double>(hz), std::memory_order_relaxed);
            std::atomic_ref<int32_t>(rig->FreqChangeCount).fetch_add(1, std::memory_order_relaxed);
        }
    }
    return RIGCTRL_CAT_VFO_FREQ;
}

int DecodeMode(T_RigControl* rig, const uint8_t* d, int length, char* text)
{
    if (length < 7) {
        RigCtrl_SetText(text, "%s ?", "OpMode");
        return RIGCTRL_CAT_OP_MODE;
    }
    // In a 7-byte frame d[6] is already FD, so a filter is read only from 8 bytes on. FE FE E0 94
    // 04 01 02 FD means mode 1, filter 2.
    const int filter = length >= 8 ? d[6] : -1;
    const int flags = RigCtrl_CivModeToFlags(d[5], filter);
    if (filter >= 0) {
        RigCtrl_SetText(text, "%s, filter=%d", RigCtrl_ModeName(flags), filter);
    } else {
        RigCtrl_SetText(text, "%s", RigCtrl_ModeName(flags));
    }
    // As with the frequency, a pending mode change keeps OpMode from being overwritten by a
    // report.
    if ((rig->PendingFlags & RIGCTRL_PENDING_MODE) == 0) {
        std::atomic_ref<int32_t>(rig->OpMode).store(flags, std::memory_order_relaxed);
    }
    return RIGCTRL_CAT_OP_MODE;
}

int DecodeSettings1A(T_RigControl* rig, const uint8_t* d, int length, char* text)
{
    // From here on d[5] is the sub-command. A 6-byte frame has none: its d[5] is FD.
    if (length < 7) {
        RigCtrl_SetText(text, "0x1A ?");
        return RIGCTRL_CAT_OTHER;
    }
    switch (d[5]) {
        case 0: RigCtrl_SetText(text, "mem[%d]", length > 7 ? d[6] : -1); break;
        case 1: RigCtrl_SetText(text, "band stack"); break;
        case 2: RigCtrl_SetText(text, "keyer mem"); break;
        case 3: {
            const int64_t index = length >= 8 ? RigCtrl_BcdToInt(d + 6, 2) : -1;
            if (index < 0) {
                RigCtrl_SetText(text, "%s ?", "FilterBW");
            } else {
                RigCtrl_SetParamFromInt(rig, RigCtrl_FindParamInfo(3), index * 85 + 50);
                RigCtrl_SetText(text, "%s=%d Hz", "FilterBW", static_cast<int>(index * 85 + 50));
            }
            break;
        }
        case 4: RigCtrl_SetText(text, "AGC speed"); break;
        case 5: {
            // Four digits at d[6] and d[7] name the item, and the value starts at d[8]. FE FE E0
            // 94 1A 05 00 71 01 FD gives item 71 and value 1, which on model 0x94 is parameter 93.
            // A 9-byte frame is a query: it has an item but no value.
            const int64_t item = length >= 9 ? RigCtrl_BcdToInt(d + 6, 4) : -1;
            const int64_t value = length >= 10 ? TrailingBcd(d, length, 8) : -1;
            // An unreadable item or one not listed for the model gives id 0 and is shown by its
            // number. The value goes into the text only; no parameter is set.
            const int id = item >= 0 ? ConfigItemParam(rig->ModelId, static_cast<int>(item)) : 0;
            char name[16];
            if (id != 0) {
                std::snprintf(name, sizeof name, "%s", RigCtrl_ParamName(id));
            } else {
                std::snprintf(name, sizeof name, "Cfg[%04d]", static_cast<int>(item));
            }
            if (value < 0) {
                RigCtrl_SetText(text, "%s ?", name);
            } else {
                RigCtrl_SetText(text, "%s=%d", name, static_cast<int>(value));
            }
            break;
        }
        case 6: {
            const int64_t v = length >= 8 ? RigCtrl_BcdToInt(d + 6, 2) : -1;
            // StoreValue sets parameter 4 and writes its own text; for a readable value the next
            // statement replaces that text.
            StoreValue(rig, 4, v, 1.0, text);
            if (v >= 0) RigCtrl_SetText(text, "%s=%d", "DataMode", static_cast<int>(v));
            break;
        }
        case 7: case 8: case 9: {
            // Which parameter these sub-commands mean depends on the model: on 0x94 only 7 is
            // known, as id 100, on 0x98 the sub-commands 7, 8 and 9 become 101, 102 and 103.
            // Everything else is shown as a number.
            int id = 0;
            if (rig->ModelId == 0x94 && d[5] == 7) id = 100;
            if (rig->ModelId == 0x98) id = 101 + (d[5] - 7);
            if (id != 0 && length > 7) {
                StoreValue(rig, id, TrailingBcd(d, length, 6), 1.0, text);
            } else {
                RigCtrl_SetText(text, "0x1A[%02X]", d[5]);
            }
            break;
        }
        default: RigCtrl_SetText(text, "0x1A[%02X]", d[5]); break;
    }
    return RIGCTRL_CAT_OTHER;
}

// The description and category of one frame, updating the context.
int DecodeCommand(T_RigControl* rig, int port, const uint8_t* d, int length, char* text)
{
    // Frames from the client ports are decoded here as well as the radio's. A client's setting
    // therefore updates the same parameters, while its query carries no data and changes none of
    // them.
    const int command = d[4];
    // A sub-command needs at least 7 bytes: five of header, itself and FD.
    const bool hasSub = length >= 7;
    switch (command) {
        case 0x00: case 0x03: case 0x05: return DecodeFrequency(rig, d, length, text);
        case 0x01: case 0x04: return DecodeMode(rig, d, length, text);
        case 0x02: case 0x06: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x12: case 0x13: case 0x28:
        case 0x29:
            // These commands are known but not described: the text stays empty.
            return RIGCTRL_CAT_OTHER;
        case 0x07:
            if (hasSub) RigCtrl_SetText(text, "SelVFO:%02X", d[5]); else RigCtrl_SetText(text, "SelVFO ?");
            return RIGCTRL_CAT_OTHER;
        case 0x0E: {
            if (!hasSub) { RigCtrl_SetText(text, "Scan ?"); return RIGCTRL_CAT_OTHER; }
            const char* what = nullptr;
            switch (d[5]) {
                case 0x00: what = "Scan stop"; break;
                case 0x01: what = "P/M scan start"; break;
                case 0x02: what = "P scan start"; break;
                case 0x03: what = "F scan start"; break;
                case 0x12: what = "FP scan start"; break;
                default: break;
            }
            if (d[5] == 0x00) RigCtrl_SetParamFromInt(rig, RigCtrl_FindParamInfo(110), 0);
            if (what != nullptr) RigCtrl_SetText(text, "%s", what); else RigCtrl_SetText(text, "Scan[%02X]", d[5]);
            return RIGCTRL_CAT_OTHER;
        }
        // This command has no sub-command byte, so its data starts at 5; with a sub-command it
        // starts at 6.
        case 0x0F: StoreValue(rig, 111, TrailingBcd(d, length, 5), 1.0, text); return RIGCTRL_CAT_OTHER;
        case 0x10: {
            const int64_t v = TrailingBcd(d, length, 6);
            if (v < 0) RigCtrl_SetText(text, "TuningStep ?"); else RigCtrl_SetText(text, "TuningStep:%ld", static_cast<long>(v));
            return RIGCTRL_CAT_OTHER;
        }
        case 0x11: StoreValue(rig, 113, TrailingBcd(d, length, 5), 1.0, text); return RIGCTRL_CAT_RF_GAIN;
        case 0x14: case 0x15: {
            if (!hasSub) { RigCtrl_SetText(text, "0x%02X ?", command); return RIGCTRL_CAT_OTHER; }
            const T_SubParam* s = command == 0x14 ? FindSub(kLevels, d[5]) : FindSub(kMeters, d[5]);
            if (s == nullptr) {
                RigCtrl_SetText(text, command == 0x14 ? "0x14[%02X]" : "Meter[%02X]", d[5]);
                return RIGCTRL_CAT_OTHER;
            }
            // length * 2 - 14 is two digits for each byte between the sub-command and FD. FE FE E0
            // 94 14 01 01 28 FD is 9 bytes long, so four digits are read, giving 128.
            const int64_t raw = length >= 9 ? RigCtrl_BcdToInt(d + 6, length * 2 - 14) : -1;
            StoreValue(rig, s->Id, raw, s->Factor, text);
            return RIGCTRL_CAT_OTHER;
        }
        case 0x16: {
            if (!hasSub) { RigCtrl_SetText(text, "0x16 ?"); return RIGCTRL_CAT_OTHER; }
            const T_SubParam* s = FindSub(kFunctions, d[5]);
            if (s == nullptr) { RigCtrl_SetText(text, "0x16[%02X]", d[5]); return RIGCTRL_CAT_OTHER; }
            StoreValue(rig, s->Id, TrailingBcd(d, length, 6), 1.0, text);
            return RIGCTRL_CAT_OTHER;
        }
        case 0x17: RigCtrl_SetText(text, "CWmsg:%02X", hasSub ? d[5] : 0); return RIGCTRL_CAT_OTHER;
        case 0x18: RigCtrl_SetText(text, "Power:%s", hasSub && d[5] != 0 ? "ON" : "OFF"); return RIGCTRL_CAT_POWER;
        case 0x19:
            // The model found here selects the item table and the parameter ids for command 0x1A.
            // Until it is known, those settings are shown by number only.
            if (length >= 8 && d[5] == 0) {
                rig->ModelId = d[6];
                rig->ModelFlags = RigCtrl_RadioModelFlags(d[6]);
                RigCtrl_SetText(text, "rig=%s", RigCtrl_RadioModelName(rig->Protocol, d[6]));
            }
            return RIGCTRL_CAT_RADIO_ID;
        case 0x1A: return DecodeSettings1A(rig, d, length, text);
        case 0x1B: {
            if (!hasSub || d[5] > 1) { RigCtrl_SetText(text, "0x1B[%02X]", hasSub ? d[5] : 0); return RIGCTRL_CAT_OTHER; }
            // The tone is sent in tenths of a hertz: the bytes 00 08 85 read 885 and are stored as
            // 88.5.
            const int id = d[5] == 0 ? 14 : 15;
            const int64_t v = TrailingBcd(d, length, 6);
            if (v < 0) {
                RigCtrl_SetText(text, "%s ?", RigCtrl_ParamName(id));
            } else {
                RigCtrl_SetParamFromDouble(rig, RigCtrl_FindParamInfo(id), static_cast<double>(v) * 0.1);
                RigCtrl_SetText(text, "%s:%.1lf Hz", RigCtrl_ParamName(id), static_cast<double>(v) * 0.1);
            }
            return RIGCTRL_CAT_OTHER;
        }
        case 0x1C: {
            // Indexed by the sub-command, which is why values above 4 must be turned away first.
            // The last id is out of sequence with the others.
            static const int kIds[5] = {10, 11, 12, 13, 95};
            if (!hasSub || d[5] > 4) { RigCtrl_SetText(text, "TrxSt[%02X]", hasSub ? d[5] : 0); return RIGCTRL_CAT_OTHER; }
            StoreValue(rig, kIds[d[5]], TrailingBcd(d, length, 6), 1.0, text);
            return RIGCTRL_CAT_OTHER;
        }
        case 0x1E: RigCtrl_SetText(text, "TxBands[%02X]", hasSub ? d[5] : 0); return RIGCTRL_CAT_OTHER;
        case 0x21: return RIGCTRL_CAT_RIT_XIT;
        case 0x25: {
            const char* which = !hasSub ? "SomeOtherFreq" : (d[5] == 0 ? "SelVFOFreq" : (d[5] == 1 ? "UnselVFOFreq" : "SomeOtherFreq"));
            // The byte at 5 selects the VFO, so the digits start at 6, lowest pair first. The
            // result goes into the text only; VfoFrequency is not touched.
            const int64_t hz = length >= 8 ? RigCtrl_BcdLsbFirstToInt(d + 6, (length - 7) * 2) : -1;
            if (hz < 0) RigCtrl_SetText(text, "%s ?", which); else RigCtrl_SetText(text, "%s:%.1lf Hz", which, static_cast<double>(hz));
            return RIGCTRL_CAT_VFO_FREQ;
        }
        case 0x26: {
            if (length < 8) { RigCtrl_SetText(text, "%s ?", "OpMode"); return RIGCTRL_CAT_OP_MODE; }
            const char* which = d[5] == 0 ? "SelVFO" : (d[5] == 1 ? "UnselVFO" : "UnknVFO");
            const int filter = length >= 9 ? d[7] : -1;
            const int flags = RigCtrl_CivModeToFlags(d[6], filter);
            char more[40] = "";
            if (filter >= 0) std::snprintf(more, sizeof more, ",FIL%d", filter);
            if (length >= 10) std::snprintf(more + std::strlen(more), sizeof more - std::strlen(more), ",Data=%d", d[8]);
            RigCtrl_SetText(text, "%s:%s%s", which, RigCtrl_ModeName(flags), more);
            if ((rig->PendingFlags & RIGCTRL_PENDING_MODE) == 0) {
                std::atomic_ref<int32_t>(rig->OpMode).store(flags, std::memory_order_relaxed);
            }
            return RIGCTRL_CAT_OP_MODE;
        }
        case 0x27: return RigCtrl_DecodeScope(rig, port, d, length, text);
        case CIV_NOT_GOOD: {
            // Only the radio can refuse a request. The same byte from a client port must not end
            // the wait for the radio.
            if (port != 0) return RIGCTRL_CAT_NOT_OK;
            // The refusal does not say what was refused, so the awaited code is kept for the text
            // before the wait is cleared. In these codes the command comes first: 0x2714 is
            // command 0x27 with sub-command 0x14. Clearing the wait lets the next queued client
            // frame go out.
            const int awaited = rig->AwaitedResponse;
            rig->ResponseTimer_ms = 0;
            rig->AwaitedResponse = -1;
            switch (awaited) {
                case 0x2714: RigCtrl_SetText(text, "no scope-C/F"); break;
                case 0x2715: RigCtrl_SetText(text, "no scope-span"); break;
                case 0x2716: RigCtrl_SetText(text, "no scope edges"); break;
                case 0x2717: RigCtrl_SetText(text, "no scope-hold"); break;
                case 0x2718: RigCtrl_SetText(text, "no scope-att"); break;
                case 0x271E: RigCtrl_SetText(text, "Rejected cmd 0x%X", awaited); break;
                default: RigCtrl_SetText(text, "NotOK for 0x%X", static_cast<unsigned>(awaited)); break;
            }
            return RIGCTRL_CAT_NOT_OK;
        }
        // The end of the wait is left to DecodeFrame, which counts this byte as an expected
        // answer.
        case CIV_GOOD: return RIGCTRL_CAT_OK;
        default: return RIGCTRL_CAT_UNKNOWN;
    }
}

bool InterestMatches(const T_CivInterest& r, const T_CivInterest& f)
{
    if ((r.Command <= 0 && r.Class <= 0)) return false;  // a free record
    // A negative field in the record matches anything.
    const bool fields = (r.Command < 0 || r.Command == f.Command) && (r.Qualifier1 < 0 || r.Qualifier1 == f.Qualifier1) &&
                        (r.Qualifier2 < 0 || r.Qualifier2 == f.Qualifier2) &&
                        (r.Qualifier3 < 0 || r.Qualifier3 == f.Qualifier3);
    // Matching the class is enough even when the command differs. Client records are added with
    // class 0x60 and DistributeToClients asks with 0x60, so a client with one such record gets
    // frames of other commands too.
    return fields || r.Class == f.Class || ((r.Class & 0x60) != 0 && (f.Class & 0x60) != 0);
}

void AddClientInterest(T_CivPortState& p, const T_CivInterest& record)
{
    // A repeated command only adds its class bits to the record it already has, so a client that
    // polls with one command uses up one record, not one for each poll.
    for (T_CivInterest& r : p.Interests) {
        if (r.Command == record.Command && r.Qualifier1 == record.Qualifier1 && r.Qualifier2 == record.Qualifier2 &&
            r.Qualifier3 == record.Qualifier3) {
            r.Class |= record.Class;
            return;
        }
    }
    // The first free record is taken, and InterestsUsed becomes its index plus one. When all are
    // taken, the new interest is dropped without notice.
    for (T_CivInterest& r : p.Interests) {
        if (r.Command <= 0 && r.Class <= 0) {
            r = record;
            p.InterestsUsed = static_cast<int32_t>(&r - p.Interests) + 1;
            return;
        }
    }
}

bool IsUnsolicited(const uint8_t* d, int length)
{
    // Two kinds of frame count as unsolicited: command 0x00, and command 0x27 with sub-command
    // 0x00. The length test keeps FD from being read as a sub-command.
    return d[4] == 0x00 || (d[4] == 0x27 && length >= 7 && d[5] == 0x00);
}

void DistributeToClients(T_RigControl* rig, const uint8_t* d, int length, int category)
{
    const T_CivInterest frame{d[4], -1, -1, -1, 0x60};
    // Starts at 1 because port 0 is the radio itself.
    for (int c = 1; c < RIGCTRL_NUM_PORTS; ++c) {
        T_CivPortState& p = rig->Ports[c];
        if ((p.ClientOptions & RIGCTRL_CLIENT_REJECT_UNSOLICITED) != 0 && IsUnsolicited(d, length)) continue;
        // The clamp keeps the search inside the array whatever InterestsUsed holds.
        const bool wanted = std::any_of(p.Interests, p.Interests + std::clamp(p.InterestsUsed, 0, RIGCTRL_NUM_INTERESTS),
                                        [&](const T_CivInterest& r) { return InterestMatches(r, frame); });
        if (wanted) RigCtrl_SendCommand(rig, c, d, length, 0, category, nullptr);
    }
}

// Queues a client's frame while the radio owes an answer: 2-byte length, port, bytes.
bool QueueClientFrame(T_RigControl* rig, int port, const uint8_t* d, int length)
{
    // The size is added before the remainder because the difference is negative once the write
    // index has wrapped. In a ring of 1024 with write index 5 and read index 1020, (5 - 1020 +
    // 1024) % 1024 = 9 bytes are in use.
    const int used = (rig->ClientFifoWriteIndex - rig->ClientFifoReadIndex + RIGCTRL_CLIENT_FIFO_SIZE) %
                     RIGCTRL_CLIENT_FIFO_SIZE;
    // One byte always stays unused; without it a full ring would have equal indices and look
    // empty.
    const int free = RIGCTRL_CLIENT_FIFO_SIZE - 1 - used;
    // A record goes in whole or not at all, with 3 bytes for length and port. A partly written one
    // would throw off the reading of all that follow.
    if (free < length + 3) return false;
    auto put = [rig](uint8_t b) {
        rig->ClientFifo[rig->ClientFifoWriteIndex] = b;
        rig->ClientFifoWriteIndex = (rig->ClientFifoWriteIndex + 1) % RIGCTRL_CLIENT_FIFO_SIZE;
    };
    put(static_cast<uint8_t>(length & 0xFF));
    put(static_cast<uint8_t>(length >> 8));
    put(static_cast<uint8_t>(port));
    for (int i = 0; i < length; ++i) put(d[i]);
    return true;
}

void ForwardClientFrame(T_RigControl* rig, int port, const uint8_t* d, int length, int category, const char* text)
{
    // The interest is noted before the frame is sent, so that the radio's answer finds its way
    // back to this client.
    AddClientInterest(rig->Ports[port], T_CivInterest{d[4], -1, -1, -1, 0x60});
    rig->AwaitedResponse = RigCtrl_ResponseCode(d, length);
    // With a client's port here, DecodeFrame does not take the awaited answer for the program's
    // own and passes it on to the clients.
    rig->AwaitedBy = port;
    // A setting is answered with FB, not with its own code: without a time-out the wait
    // would never end and every later client frame would stay queued.
    rig->ResponseTimer_ms = rig->ResponseTimeout_ms;
    RigCtrl_SendCommand(rig, 0, d, length, 1, category, text);
}

void HandleClientFrame(T_RigControl* rig, int port, const uint8_t* d, int length, int category)
{
    T_CivPortState& p = rig->Ports[port];
    // The echo goes out first, before any answer and even when the frame itself then has to wait
    // in the queue.
    if (p.EchoFlag != 0) RigCtrl_SendCommand(rig, port, d, length, 0, 0x100 | RIGCTRL_CAT_ECHO, nullptr);
    if (d[4] == 0x1A && length >= 9 && d[5] == 0x05) {
        const int64_t item = RigCtrl_BcdToInt(d + 6, 4);
        if (item >= 0 && ConfigItemParam(rig->ModelId, static_cast<int>(item)) == 97) {
            // The client's own echo setting is not the radio's business: answered here.
            RigCtrl_SendCommand(rig, port, p.ReplyBuffer, p.ReplyLength, 0, category, nullptr);
            return;
        }
    }
    // The radio is asked one thing at a time. A frame sent now would overwrite AwaitedResponse,
    // and the answer still due would no longer be recognised.
    if (rig->AwaitedResponse >= 0) {
        QueueClientFrame(rig, port, d, length);
        return;
    }
    ForwardClientFrame(rig, port, d, length, category, nullptr);
}

}  // namespace

// Takes one queued client frame and forwards it once the radio owes nothing; 1 when it did.
int RigCtrl_ForwardQueuedClientFrame(T_RigControl* rig)
{
    // One frame goes out per call, because forwarding it starts a new wait. A longer queue needs a
    // call after each answer or time-out.
    if (rig->AwaitedResponse >= 0 || rig->ClientFifoReadIndex == rig->ClientFifoWriteIndex) return 0;
    auto take = [rig]() {
        const uint8_t b = rig->ClientFifo[rig->ClientFifoReadIndex];
        rig->ClientFifoReadIndex = (rig->ClientFifoReadIndex + 1) % RIGCTRL_CLIENT_FIFO_SIZE;
        return b;
    };
    const int length = take() | (take() << 8);
    const int port = take();
    uint8_t frame[RIGCTRL_PORT_BUFFER_SIZE];
    for (int i = 0; i < length; ++i) frame[i] = take();
    // Tested only after the whole record has been taken out, so that the read index stands at the
    // next record. A dropped record also returns 0.
    if (port < 1 || port > 2 || length < 6) return 0;
    ForwardClientFrame(rig, port, frame, length, RIGCTRL_CAT_OTHER, "fwd from FIFO");
    return 1;
}

namespace {

// Decodes one frame; arrival is its time in the traffic log (0: now).
int DecodeFrame(T_RigControl* rig, int port, const uint8_t* d, int length, double arrival)
{
    // The shortest frame is 6 bytes: two preamble bytes, receiver, sender, command and FD. The
    // port is checked because it indexes Ports later on.
    if (length < 6 || port < 0 || port >= RIGCTRL_NUM_PORTS) return RIGCTRL_CAT_UNKNOWN;
    // On port 0, a frame to the radio from our own address can only be our own. It returns before
    // the code for awaited answers, so an echo neither ends a wait nor reaches the clients. On a
    // client port the same addresses mark a normal command.
    if (port == 0 && d[2] == rig->RadioAddress && d[3] == rig->MasterAddress) {
        // Our own command, echoed by the one-wire bus.
        if (!RigCtrl_IsCategorySuppressed(rig, RIGCTRL_CAT_ECHO)) {
            RigCtrl_LogTrafficAt(rig, arrival > 0.0 ? arrival : TIM_GetSystemUnixTime(), port, d, length, RIGCTRL_CAT_ECHO,
                                 nullptr);
        }
        return RIGCTRL_CAT_ECHO;
    }
    // Whether the frame is an expected answer is settled before DecodeCommand runs, since that may
    // clear AwaitedResponse.
    const int code = RigCtrl_ResponseCode(d, length);
    // "Good" is the radio's answer to any setting: it ends the wait as the awaited code does.
    const bool expected = port == 0 && rig->AwaitedResponse >= 0 && (code == rig->AwaitedResponse || code == CIV_GOOD);
    // The answer to the program's own request, in time or late, is not a client's business.
    const bool ownAnswer = port == 0 && ((expected && rig->AwaitedBy == 0) ||
                                         (!expected && rig->LateOwnResponse >= 0 && code == rig->LateOwnResponse));
    // A late answer is matched once. Cleared here, the next frame with the same code goes to the
    // clients again.
    if (ownAnswer && !expected) rig->LateOwnResponse = -1;
    char text[RIGCTRL_TEXT_SIZE] = "";
    const int category = DecodeCommand(rig, port, d, length, text);
    if (expected) {
        rig->ResponseTimer_ms = 0;
        rig->AwaitedResponse = -1;
    }
    // Suppressing a category affects only the log; the frame has been decoded and is still passed
    // on.
    if (!RigCtrl_IsCategorySuppressed(rig, category)) {
        RigCtrl_LogTrafficAt(rig, arrival > 0.0 ? arrival : TIM_GetSystemUnixTime(), port, d, length,
                             category | (expected ? RIGCTRL_LOG_EXPECTED : 0), text);
    }
    // The radio's frames go out to the clients, and a client's frame goes towards the radio.
    if (port == 0) {
        if (!ownAnswer) DistributeToClients(rig, d, length, category);
    } else {
        HandleClientFrame(rig, port, d, length, category);
    }
    return category;
}

}  // namespace

int RigCtrl_DecodeCIV(T_RigControl* rig, int port, const uint8_t* d, int length)
{
    // For a frame that is already complete. The arrival time of 0 makes the log use the current
    // time.
    return DecodeFrame(rig, port, d, length, 0.0);
}

namespace {

// How many bytes from the start are ordinary in a CI-V stream: below 0xFD, neither a frame's
// end nor a preamble byte. Sixteen at a time where the processor can.
int OrdinaryRun(const uint8_t* bytes, int count)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i lowestSpecial = _mm_set1_epi8(static_cast<char>(CIV_END_OF_MESSAGE));
    // Only whole groups of 16 are loaded, so nothing past count is read; the plain loop below does
    // the rest.
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // SSE2 compares bytes as signed only, so the unsigned test is built from a maximum: max(v,
        // FD) equals v just for FD, FE and FF. Each such byte sets its bit in the mask, and the
        // lowest bit set is the first one. An FD at position 3 of a group starting at 16 returns
        // 19.
        const int special = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, lowestSpecial), v));
        if (special != 0) return i + __builtin_ctz(static_cast<unsigned>(special));
    }
#endif
    while (i < count && bytes[i] < CIV_END_OF_MESSAGE) ++i;
    return i;
}

// Puts bytes into the port's receive buffer; what does not fit is counted as skipped.
void AppendToFrame(T_CivPortState& p, const uint8_t* bytes, int count)
{
    // With room for 10 bytes and 16 given, 10 are stored and 6 counted as skipped. The position
    // never passes the buffer's end.
    const int take = std::min(count, RIGCTRL_PORT_BUFFER_SIZE - p.RxPosition);
    if (take > 0) {
        std::memcpy(p.RxBuffer + p.RxPosition, bytes, static_cast<size_t>(take));
        p.RxPosition += take;
    }
    p.SkippedBytes += count - std::max(take, 0);
}

// A frame's end: decoded when it is addressed to us (or to all), skipped otherwise. The
// block's arrival time is read at its first frame.
void EndFrame(T_RigControl* rig, int port, T_CivPortState& p, double* arrival)
{
    const int n = p.RxPosition;
    const uint8_t* f = p.RxBuffer;
    // The radio's address is accepted as well as ours because client frames and our own echoes are
    // sent to it. Frames to others are counted as skipped.
    const bool addressed = n >= 6 && f[0] == CIV_PREAMBLE && f[1] == CIV_PREAMBLE &&
                           (f[2] == rig->MasterAddress || f[2] == rig->RadioAddress || f[2] == CIV_BROADCAST_ADDRESS);
    if (addressed) {
        ++p.FramesReceived;
        // Read once per block, so frames that arrive together carry the same time in the log.
        if (*arrival <= 0.0) *arrival = TIM_GetSystemUnixTime();
        DecodeFrame(rig, port, f, n, *arrival);
    } else {
        p.SkippedBytes += n;
    }
    // Reset in both cases, so that the next frame starts at the front of the buffer.
    p.RxPosition = 0;
}

// Other protocols: lines ended by a zero, a line feed or a carriage return.
void AssembleLines(T_CivPortState& p, const uint8_t* bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        AppendToFrame(p, &b, 1);
        if (b == 0 || b == '\n' || b == '\r') p.RxPosition = 0;
        p.LastByte = b;
    }
}

}  // namespace

void RigCtrl_OnReceivedBytes(T_RigControl* rig, int port, const uint8_t* bytes, int count)
{
    if (port < 0 || port >= RIGCTRL_NUM_PORTS || bytes == nullptr) return;
    // The bytes gathered so far and the last byte are kept in the port, so a frame may be split
    // over several calls: FE FE E0 in one block and 94 FB FD in the next still make one frame.
    T_CivPortState& p = rig->Ports[port];
    if (rig->Protocol != RIGCTRL_PROTOCOL_CIV) {
        AssembleLines(p, bytes, count);
        return;
    }
    double arrival = 0.0;
    int i = 0;
    while (i < count) {
        // Ordinary bytes are copied as a run. The special ones from FD up are then handled one at
        // a time, as only they can end or begin a frame.
        const int run = OrdinaryRun(bytes + i, count - i);
        if (run > 0) {
            AppendToFrame(p, bytes + i, run);
            // Must be kept up to date after a run too, or an FE from before it would pair with one
            // after it and look like a preamble.
            p.LastByte = bytes[i + run - 1];
            i += run;
            continue;
        }
        const uint8_t b = bytes[i++];
        AppendToFrame(p, &b, 1);
        if (b == CIV_END_OF_MESSAGE) {
            EndFrame(rig, port, p, &arrival);
        } else if (b == CIV_PREAMBLE && p.LastByte == CIV_PREAMBLE) {
            // A new preamble: whatever came before it is no frame.
            if (p.RxPosition > 3) p.SkippedBytes += p.RxPosition - 3;
            // The buffer starts again with exactly two preamble bytes, also after three or more FE
            // in a row, so EndFrame finds the address at index 2. This is also how reception
            // recovers when a frame breaks off before its FD.
            p.RxBuffer[0] = p.RxBuffer[1] = CIV_PREAMBLE;
            p.RxPosition = 2;
        }
        p.LastByte = b;
    }
}
