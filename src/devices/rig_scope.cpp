// The transceiver's scope spectra: set-up, 0x27 decoding, fragment assembly and the ring.
#include "devices/rig_scope.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "devices/civ_frames.h"
#include "dsp/time_base.h"

namespace {

// Digits of the value fields that a frame may carry: a span or an edge is a frequency of at
// most ten digits, the attenuator a small number.
constexpr int kSpanDigits = 10;


// Sends a scope request on port 0 and waits for its answer.
void ScopeRequest(T_RigControl* rig, const char* text, int awaited, int sub, int b1, int b2 = -1)
{
    // The awaited code is registered and the timer armed before the send, so that an answer
    // arriving at once already finds its request.
    RigCtrl_AwaitOwnResponse(rig, awaited);
    rig->ResponseTimer_ms = rig->ResponseTimeout_ms;
    RigCtrl_SendCivCommand(rig, 0, RIGCTRL_CAT_SCOPE, text, 0x27, sub, b1, b2);
}

// LSB-first BCD of the bytes from `from` to the byte before FD, when they hold at most
// maxDigits digits; -1 otherwise.
int64_t TrailingLsbBcd(const uint8_t* d, int length, int from, int maxDigits)
{
    // The closing FD is not counted: a frame of 13 bytes read from byte 7 holds (13 - 1 - 7) * 2 =
    // 10 digits.
    const int digits = (length - 1 - from) * 2;
    if (digits <= 0 || digits > maxDigits) return -1;
    return RigCtrl_BcdLsbFirstToInt(d + from, digits);
}

}  // namespace

// Clears the ring and its indexes with plain memory writes, not atomic ones, so it must not run
// while another thread decodes or reads spectra.
void RigCtrl_InitScope(T_RigControl* rig)
{
    std::memset(static_cast<void*>(&rig->Scope), 0, sizeof rig->Scope);
    std::memset(static_cast<void*>(rig->ScopeEdges), 0, sizeof rig->ScopeEdges);
    rig->ScopeEdgeRanges = rig->ScopeEdgesPerRange = 0;
    rig->ScopeWatchdog_ms = RIGCTRL_SCOPE_WATCHDOG_MS;
    rig->ScopeSetupStep = 0;
}

void RigCtrl_StartStopScope(T_RigControl* rig, int start)
{
    ScopeRequest(rig, start != 0 ? "start spectrum" : "stop spectrum", CIV_GOOD, 0x11, start != 0 ? 1 : 0);
}

void RigCtrl_SetScopeSpeed(T_RigControl* rig, int speed)
{
    // Any speed other than 1 or 2 becomes 0, which also keeps the index inside kNames.
    const int code = speed == 1 || speed == 2 ? speed : 0;
    static const char* const kNames[3] = {"scope:FAST", "scope:MID", "scope:SLOW"};
    ScopeRequest(rig, kNames[code], CIV_GOOD, 0x1A, 0x00, code);
}

// Sends at most one request per call and is to be called again until it returns 1. Steps 0 to 4
// query settings and await the matching 0x27xx answer, 6 and 7 send settings and await CIV_GOOD,
// and 5 sends nothing. The ninth call finds step 8, rewinds the counter and reports the end.
int RigCtrl_ScopeSetupStep(T_RigControl* rig)
{
    const int step = rig->ScopeSetupStep++;
    switch (step) {
        case 0: ScopeRequest(rig, "center/fixed ?", 0x2714, 0x14, 0x00); break;
        case 1: ScopeRequest(rig, "scope span ?", 0x2715, 0x15, 0x00); break;
        case 2: ScopeRequest(rig, "edge nr ?", 0x2716, 0x16, 0x00); break;
        case 3: ScopeRequest(rig, "scope atten. ?", 0x2718, 0x18, 0x00); break;
        case 4:
            rig->ScopeEdgeRanges = RIGCTRL_SCOPE_EDGE_RANGES;
            rig->ScopeEdgesPerRange = RIGCTRL_SCOPE_EDGES_PER_RANGE;
            ScopeRequest(rig, "ref lvl ?", 0x2719, 0x19, 0x00);
            break;
        case 5: break;
        case 6: RigCtrl_SetScopeSpeed(rig, rig->ScopeSpeed); break;
        // Starting comes last, after the queries and the speed setting.
        case 7: RigCtrl_StartStopScope(rig, 1); break;
        default:
            rig->ScopeSetupStep = 0;
            return 1;
    }
    return 0;
}

// Counts down by one poll period per call, so it has to be called at that rate.
// RigCtrl_DecodeScope winds the timer up again with each waveform frame; it expires only below 0,
// when none came for the whole time.
void RigCtrl_ScopeWatchdog(T_RigControl* rig)
{
    rig->ScopeWatchdog_ms -= RIGCTRL_POLL_PERIOD_MS;
    if (rig->ScopeWatchdog_ms >= 0) return;
    if ((rig->RigControlFlags & RIGCTRL_FLAG_USE_SCOPE) != 0) {
        static const char kText[] = "Remote spectrum timeout, trying to kick it alive again";
        RigCtrl_LogTraffic(rig, 0, nullptr, 0, RIGCTRL_LOG_TEXT_ONLY, kText);
        RigCtrl_LogMessage("%s", kText);
        // Both fields are set together: the set-up has to begin at its first query again to reach
        // the start command in step 7.
        rig->PollState = 4;
        rig->ScopeSetupStep = 0;
    }
    // Wound up again even when the scope is not in use, so a restart gets a full period before the
    // next one is tried.
    rig->ScopeWatchdog_ms = RIGCTRL_SCOPE_WATCHDOG_MS;
}

// Completes the slot at the write index and moves the index on. The relaxed load of the index
// relies on there being a single writer thread.
void RigCtrl_AddScopeSpectrum(T_RigControl* rig, const T_RigScopeSpectrum& spectrum)
{
    T_RigScopeRing& ring = rig->Scope;
    std::atomic_ref<int32_t> writeIndex(ring.WriteIndex);
    const int w = writeIndex.load(std::memory_order_relaxed);
    // RigCtrl_ProcessScopeData assembles directly in this slot and passes it in, so copying is
    // needed only for a spectrum held elsewhere.
    if (&ring.Spectra[w] != &spectrum) ring.Spectra[w] = spectrum;
    const int next = (w + 1) % RIGCTRL_SCOPE_RING_SIZE;
    // Stored before the release of the index, so a reader that acquires index 0 after the last
    // slot also sees that the ring has wrapped.
    if (next == 0) std::atomic_ref<int32_t>(ring.Wrapped).store(1, std::memory_order_relaxed);
    // Published only now, complete: the reader stops at the write index.
    writeIndex.store(next, std::memory_order_release);
    if (rig->ScopeSpectraCount++ == 0) rig->FirstScopeSpectrumTime = spectrum.UnixTime;
}

// Takes the data after the sub-command: p[0] is 0 for the main scope, p[1] the fragment number and
// p[2] the fragment count, both BCD. Fragment 1 sets the frequency limits, each fragment appends
// levels, and the last one publishes the spectrum. Progress is kept in the ring between calls.
void RigCtrl_ProcessScopeData(T_RigControl* rig, const uint8_t* p, int n, char* text)
{
    if (p == nullptr || n < 3 || p[0] != 0) return;
    T_RigScopeRing& ring = rig->Scope;
    // The slot at the write index is the workspace; RigCtrl_GetScopeSpectrum refuses that index,
    // so a partly filled spectrum is not handed out.
    T_RigScopeSpectrum& s = ring.Spectra[std::atomic_ref<int32_t>(ring.WriteIndex).load(std::memory_order_relaxed)];
    const int64_t number = RigCtrl_BcdToInt(p + 1, 2);
    const int64_t count = RigCtrl_BcdToInt(p + 2, 2);
    if (number <= 0 || number > count) return;
    int first = 3;
    if (number == 1) {
        // The first fragment carries the frequencies: without all of them it is no spectrum.
        if (n < 15) return;
        // Drops the points of an earlier spectrum whose last fragment did not arrive.
        ring.PointsCollected = 0;
        s.UnixTime = TIM_GetSystemUnixTime();
        // Five BCD bytes with the lowest digits first: 00 00 10 14 00 is 14100000 Hz.
        const double a = static_cast<double>(RigCtrl_BcdLsbFirstToInt(p + 4, 10));
        const double b = static_cast<double>(RigCtrl_BcdLsbFirstToInt(p + 9, 10));
        // With p[3] at 0 the pair is a centre and a half width: 14100000 and 50000 give 14050000
        // to 14150000 Hz. Otherwise it is the lower and upper edge, and the centre is their mean.
        if (p[3] == 0) {
            s.FixedRange = 0;
            s.CenterFreq_Hz = a;
            ring.LowestFreq_Hz = a - b;
            ring.HighestFreq_Hz = a + b;
            RigCtrl_SetText(text, "%ld+-%ld kHz", static_cast<long>(a / 1000), static_cast<long>(b / 1000));
        } else {
            s.FixedRange = 1;
            ring.LowestFreq_Hz = a;
            ring.HighestFreq_Hz = b;
            s.CenterFreq_Hz = (a + b) * 0.5;
            RigCtrl_SetText(text, "%ld..%ldkHz", static_cast<long>(a / 1000), static_cast<long>(b / 1000));
        }
        first = 15;
    } else {
        RigCtrl_SetText(text, "fragment %d/%d", static_cast<int>(number), static_cast<int>(count));
    }
    // Points beyond the capacity of Levels_dBm are dropped, whichever fragment brings them.
    for (int i = first; i < n && ring.PointsCollected < RIGCTRL_SCOPE_MAX_VALUES; ++i) {
        s.Levels_dBm[ring.PointsCollected++] = static_cast<float>(p[i]);
    }
    // The levels are stored as the raw byte values; the offset is kept beside them and not added
    // here.
    s.SampleWidth = 8;
    s.LevelCorrection_dB = RIGCTRL_SCOPE_AMPLITUDE_OFFSET_DB;
    // At least two points are needed, as the bin width divides by the number of intervals: 101
    // points over 100000 Hz make 100 intervals of 1000 Hz. A spectrum sent as fragment 1 of 1 is
    // completed in the same call.
    if (number == count && ring.PointsCollected > 1) {
        s.NumValues = ring.PointsCollected;
        s.FirstFreq_Hz = ring.LowestFreq_Hz;
        s.BinWidth_Hz = (ring.HighestFreq_Hz - ring.LowestFreq_Hz) / (ring.PointsCollected - 1);
        ring.PointsCollected = 0;
        RigCtrl_AddScopeSpectrum(rig, s);
    }
}

// Here d[5] is the sub-command, the data starts at d[6], and length includes the closing FD, so
// the last data byte is d[length - 2]. A frame too short for its value gets a text with a question
// mark and leaves the stored setting alone.
int RigCtrl_DecodeScope(T_RigControl* rig, int port, const uint8_t* d, int length, char* text)
{
    if (length < 7) return RIGCTRL_CAT_SCOPE;
    // Sub-command 0x14 forms 0x2714, the code registered by the set-up step. Only port 0 counts,
    // since the requests go out there.
    if (port == 0 && rig->AwaitedResponse >= 0 && ((0x27 << 8) | d[5]) == rig->AwaitedResponse) {
        rig->ResponseTimer_ms = 0;
        rig->AwaitedResponse = -1;
    }
    const bool main = length >= 8 && d[6] == 0;
    switch (d[5]) {
        case 0x00:
            rig->ScopeWatchdog_ms = RIGCTRL_SCOPE_WATCHDOG_MS;
            if ((rig->RigControlFlags & RIGCTRL_FLAG_USE_SCOPE) != 0) {
                // The length of 7 less leaves out the six bytes before the data and the closing
                // FD.
                RigCtrl_ProcessScopeData(rig, d + 6, length - 7, text);
            } else {
                // Spectra arrive although the scope is not in use; the decoder only flags a
                // start/stop request and sends nothing itself.
                rig->PendingFlags |= RIGCTRL_PENDING_SCOPE_START_STOP;
            }
            return RIGCTRL_CAT_WAVEFORM;
        case 0x11:
            if (length < 8) { RigCtrl_SetText(text, "Scope data on ?"); break; }
            if (d[6] != 0) {
                RigCtrl_SetText(text, "Scope data on");
                // A known mode is kept, so that "on" does not turn centre mode (2) into fixed mode
                // (1).
                if (rig->ScopeMode == 0 || rig->ScopeMode == RIGCTRL_INT_NOT_READ) rig->ScopeMode = 1;
            } else {
                RigCtrl_SetText(text, "Scope data off");
                rig->ScopeMode = 0;
            }
            break;
        case 0x14:
            if (length < 9) { RigCtrl_SetText(text, "Scope C/F ?"); break; }
            if (main) {
                rig->ScopeMode = d[7] != 0 ? 1 : 2;
                RigCtrl_SetText(text, d[7] != 0 ? "Scope:Fixed" : "Scope:Center");
            }
            break;
        case 0x15: {
            if (length < 9) { RigCtrl_SetText(text, "Scope span ?"); break; }
            if (!main) break;
            const int64_t span = TrailingLsbBcd(d, length, 7, kSpanDigits);
            if (span < 0) { RigCtrl_SetText(text, "Scope span ?"); break; }
            rig->ScopeSpan = static_cast<double>(span);
            RigCtrl_SetText(text, "span=%ld Hz", static_cast<long>(span));
            break;
        }
        case 0x16:
            if (length < 9) { RigCtrl_SetText(text, "Scope edge# ?"); break; }
            if (main) { rig->ScopeEdge = d[7]; RigCtrl_SetText(text, "edge=%d", d[7]); }
            break;
        case 0x17:
            if (length < 9) { RigCtrl_SetText(text, "Scope hold ?"); break; }
            if (main) { rig->ScopeHold = d[7]; RigCtrl_SetText(text, "hold=%d", d[7]); }
            break;
        case 0x18: {
            if (length < 9) { RigCtrl_SetText(text, "Scope att ?"); break; }
            if (!main) break;
            const int64_t att = TrailingLsbBcd(d, length, 7, CIV_MAX_VALUE_DIGITS);
            if (att < 0) { RigCtrl_SetText(text, "Scope att ?"); break; }
            rig->ScopeAtt = static_cast<double>(att);
            RigCtrl_SetText(text, "att=%.1lf dB", rig->ScopeAtt);
            break;
        }
        case 0x19: {
            if (length < 11) { RigCtrl_SetText(text, "Scope ref ?"); break; }
            if (!main) break;
            // Four BCD digits in hundredths, with the sign in the byte after them: 10 50 01 gives
            // 1050 * 0.01 = 10.5, then -10.5 dB.
            double ref = static_cast<double>(RigCtrl_BcdToInt(d + 7, 4)) * 0.01;
            if (d[9] == 1) ref = -ref;
            rig->ScopeRef = ref;
            RigCtrl_SetText(text, "ref=%.1lf dB", ref);
            break;
        }
        case 0x1A:
            if (length < 9) { RigCtrl_SetText(text, "Scope speed ?"); break; }
            // Codes above 2 are ignored, as they would index past kNames.
            if (main && d[7] <= 2) {
                static const char* const kNames[3] = {"Scope:FAST", "Scope:MID", "Scope:SLOW"};
                rig->ScopeSpeed = d[7];
                RigCtrl_SetText(text, "%s", kNames[d[7]]);
            }
            break;
        case 0x1B:
            if (length < 8) { RigCtrl_SetText(text, "Scope on TX ?"); break; }
            RigCtrl_SetText(text, "Scope on TX:%s", d[6] != 0 ? "ON" : "OFF");
            break;
        case 0x1C:
            if (length < 9) { RigCtrl_SetText(text, "CenterMode ?"); break; }
            rig->CenterMode = d[7];
            RigCtrl_SetText(text, "CenterMode=%d", d[7]);
            break;
        case 0x1D:
            if (length < 9) { RigCtrl_SetText(text, "VideoBW ?"); break; }
            if (main) { rig->VideoBW = d[7]; RigCtrl_SetText(text, "VideoBW=%d", d[7]); }
            break;
        case 0x1E: {
            const int range = static_cast<int>(RigCtrl_BcdToInt(d + 6, 2));
            const int edge = length >= 9 ? static_cast<int>(RigCtrl_BcdToInt(d + 7, 2)) : -1;
            // Both edges (five bytes each from byte 8) must lie inside the frame.
            if (length < 19) { RigCtrl_SetText(text, "rng[%d],edg[%d] ?", range, edge); break; }
            const int64_t low = RigCtrl_BcdLsbFirstToInt(d + 8, 10);
            const int64_t high = RigCtrl_BcdLsbFirstToInt(d + 13, 10);
            // Range and edge count from 1 in the frame and from 0 in the table: range 3, edge 1
            // goes to ScopeEdges[2][0]. Numbers outside the table are shown as text but not
            // stored.
            if (range >= 1 && range <= RIGCTRL_SCOPE_EDGE_RANGES && edge >= 1 && edge <= RIGCTRL_SCOPE_EDGES_PER_RANGE) {
                rig->ScopeEdges[range - 1][edge - 1][0] = static_cast<double>(low);
                rig->ScopeEdges[range - 1][edge - 1][1] = static_cast<double>(high);
            }
            RigCtrl_SetText(text, "%ld..%ld kHz", static_cast<long>(low / 1000), static_cast<long>(high / 1000));
            break;
        }
        default: break;
    }
    return RIGCTRL_CAT_SCOPE;
}

// Hands out the next spectrum for a reader that keeps its own index: -2 starts at the newest, -1
// at the oldest. With the write index at 5, -2 returns slot 4 and leaves 5, and further calls
// return null until the writer moves on. The pointer leads into the ring itself, so the contents
// last only until the writer comes round to that slot.
const T_RigScopeSpectrum* RigCtrl_GetScopeSpectrum(T_RigControl* rig, int32_t* readIndex)
{
    if (rig == nullptr || readIndex == nullptr) return nullptr;
    T_RigScopeRing& ring = rig->Scope;
    const int w = std::atomic_ref<int32_t>(ring.WriteIndex).load(std::memory_order_acquire);
    const bool wrapped = std::atomic_ref<int32_t>(ring.Wrapped).load(std::memory_order_relaxed) != 0;
    int index = *readIndex;
    if (index == -2) {
        index = w > 0 ? w - 1 : (wrapped ? RIGCTRL_SCOPE_RING_SIZE - 1 : 0);
    } else if (index == -1) {
        // After wrapping, the slot at w is being refilled, so the oldest complete spectrum is the
        // one after it.
        index = wrapped ? (w + 1) % RIGCTRL_SCOPE_RING_SIZE : 0;
    } else {
        // The second modulo brings negative indexes into the ring too: -3 becomes the ring size
        // less 3.
        index = ((index % RIGCTRL_SCOPE_RING_SIZE) + RIGCTRL_SCOPE_RING_SIZE) % RIGCTRL_SCOPE_RING_SIZE;
    }
    *readIndex = index;
    if (index == w) return nullptr;
    *readIndex = (index + 1) % RIGCTRL_SCOPE_RING_SIZE;
    return &ring.Spectra[index];
}

// Tries the newest spectrum, then the span setting around the VFO. With neither it returns 0 but
// still delivers the VFO plus and minus 500 kHz. Each output pointer may be null.
int RigCtrl_GetScopeFrequencyRange(const T_RigControl* rig, double* lowest, double* highest, int* mode)
{
    const T_RigScopeRing& ring = rig->Scope;
    const int w = std::atomic_ref<const int32_t>(ring.WriteIndex).load(std::memory_order_acquire);
    const bool wrapped = std::atomic_ref<const int32_t>(ring.Wrapped).load(std::memory_order_relaxed) != 0;
    const double vfo = RigCtrl_GetVfoFrequency(rig);
    double lo = vfo - 500000.0;
    double hi = vfo + 500000.0;
    int m = 0;
    int result = 0;
    if (w > 0 || wrapped) {
        // Adding the ring size before subtracting 1 makes write index 0 lead to the last slot
        // instead of -1.
        const T_RigScopeSpectrum& s = ring.Spectra[(w + RIGCTRL_SCOPE_RING_SIZE - 1) % RIGCTRL_SCOPE_RING_SIZE];
        const double span = (s.NumValues - 1) * s.BinWidth_Hz;
        if (s.NumValues > 1 && span > 0.0) {
            lo = s.CenterFreq_Hz - span / 2;
            hi = s.CenterFreq_Hz + span / 2;
            m = s.FixedRange;
            result = 1;
        }
    }
    if (result == 0 && rig->ScopeSpan > 0.0) {
        // ScopeSpan is applied to each side, so the width shown is twice its value; the mode stays
        // 0.
        lo = vfo - rig->ScopeSpan;
        hi = vfo + rig->ScopeSpan;
        result = 1;
    }
    if (lowest != nullptr) *lowest = lo;
    if (highest != nullptr) *highest = hi;
    if (mode != nullptr) *mode = m;
    return result;
}
