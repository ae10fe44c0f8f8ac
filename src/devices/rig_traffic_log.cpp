// The transceiver traffic log: entries, suppression, and the monitor's lines and colours.
#include "devices/rig_traffic_log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "devices/rig_control.h"
#include "dsp/time_base.h"
#include "util/date_time.h"

namespace {

// Appends at *pos without passing limit; the text is cut where it would.
void Put(char* out, int* pos, int limit, const char* text)
{
    while (*text != '\0' && *pos < limit) out[(*pos)++] = *text++;
}
// Has no limit of its own, so upTo must not exceed the line length. It does nothing when *pos is
// already there.
void PutSpaces(char* out, int* pos, int upTo)
{
    while (*pos < upTo) out[(*pos)++] = ' ';
}

}  // namespace

bool RigCtrl_IsCategorySuppressed(const T_RigControl* rig, int category)
{
    const int flags = std::atomic_ref<const int32_t>(rig->CATMonitorFlags).load(std::memory_order_relaxed);
    // The bit number is the category modulo 32, so OK (32) and Not OK (64) share bit 0 with info.
    return ((static_cast<uint32_t>(flags) >> (static_cast<unsigned>(category) % 32u)) & 1u) != 0;
}

void RigCtrl_LogTraffic(T_RigControl* rig, int port, const uint8_t* data, int length, int flags, const char* text)
{
    RigCtrl_LogTrafficAt(rig, TIM_GetSystemUnixTime(), port, data, length, flags, text);
}

void RigCtrl_LogTrafficAt(T_RigControl* rig, double unixTime, int port, const uint8_t* data, int length, int flags,
                          const char* text)
{
    T_RigTrafficLog& log = rig->TrafficLog;
    // Claiming the entry first means two writers never share one; the monitor may still show
    // an entry while it is being filled, which it tolerates.
    std::atomic_ref<int32_t> writeIndex(log.WriteIndex);
    int32_t index = writeIndex.load(std::memory_order_relaxed);
    int32_t next = 0;
    // When another writer gets in first, the exchange reloads index and next is computed again. On
    // success index is this writer's entry and WriteIndex already points behind it.
    do {
        next = (index + 1) % RIGCTRL_TRAFFIC_LOG_SIZE;
    } while (!writeIndex.compare_exchange_weak(index, next, std::memory_order_acq_rel));
    // Set by the writer that claims the last entry, 2047. From then on readers treat the whole
    // ring as filled.
    if (next == 0) std::atomic_ref<int32_t>(log.Wrapped).store(1, std::memory_order_relaxed);

    // Built aside and copied whole: fixed-size copies are cheaper than clearing the entry
    // in the ring and filling it there.
    T_RigTrafficEntry e{};
    e.UnixTime = unixTime;
    if (data != nullptr && length > 0) {
        std::memcpy(e.Data, data, static_cast<size_t>(std::min(length, RIGCTRL_TRAFFIC_DATA_BYTES)));
        // Keeps the full length even when only the first 80 bytes were copied; FormatEntry sees
        // from it that bytes are left out.
        e.Length = length;
    }
    e.Flags = flags;
    e.Port = port;
    // Cut to the entry's room; the cleared entry holds the terminator.
    if (text != nullptr) std::memcpy(e.Text, text, strnlen(text, sizeof e.Text - 1));
    log.Entries[index] = e;
}

const char* RigCtrl_CategoryName(int category)
{
    switch (category) {
        case RIGCTRL_CAT_INFO: return "info";
        case RIGCTRL_CAT_ECHO: return "echo";
        case RIGCTRL_CAT_RADIO_ID: return "radio ID";
        case RIGCTRL_CAT_VFO_FREQ: return "VFO freq";
        case RIGCTRL_CAT_OP_MODE: return "op mode";
        case RIGCTRL_CAT_RIT_XIT: return "RIT/XIT";
        case RIGCTRL_CAT_RF_GAIN: return "RF gain";
        case RIGCTRL_CAT_SCOPE: return "scope";
        case RIGCTRL_CAT_WAVEFORM: return "wform";
        case RIGCTRL_CAT_POWER: return "pwr ctl";
        case RIGCTRL_CAT_UDP_CONTROL: return "UDP Ctrl";
        case RIGCTRL_CAT_UDP_SERIAL: return "UDP Serial";
        case RIGCTRL_CAT_UDP_AUDIO: return "UDP Audio";
        case RIGCTRL_CAT_UNKNOWN: return "UNKNWN";
        case RIGCTRL_CAT_OTHER: return "other";
        case RIGCTRL_CAT_OK: return "OK";
        case RIGCTRL_CAT_NOT_OK: return "Not OK";
        default: break;
    }
    // Sixteen bytes hold the longest case, "?-2147483648?", which takes 14 with its terminator.
    static thread_local char text[16];
    std::snprintf(text, sizeof text, "?%d?", category);
    return text;
}

int RigCtrl_GetTrafficLogIndex(const T_RigControl* rig, int n)
{
    const int w = std::atomic_ref<const int32_t>(rig->TrafficLog.WriteIndex).load(std::memory_order_acquire);
    // Adding the size keeps the result in range when the count goes back over the start: with the
    // write index at 0, n = 1 gives 2047.
    if (n >= 0) return ((w - n % RIGCTRL_TRAFFIC_LOG_SIZE) + RIGCTRL_TRAFFIC_LOG_SIZE) % RIGCTRL_TRAFFIC_LOG_SIZE;
    const bool wrapped = std::atomic_ref<const int32_t>(rig->TrafficLog.Wrapped).load(std::memory_order_relaxed) != 0;
    // After a wrap it is one less than the ring size, because the reader takes the entry at the
    // write index as the end and never shows it.
    return wrapped ? RIGCTRL_TRAFFIC_LOG_SIZE - 1 : w;
}

namespace {

// The kind of entry picks the base colour in a fixed order: text-only, transmitted, network, then
// the remaining received frames. The info and Not OK categories replace that colour whatever the
// kind.
uint32_t LineColour(const T_RigTrafficEntry& e)
{
    uint32_t colour = 0;
    if ((e.Flags & RIGCTRL_LOG_TEXT_ONLY) != 0) {
        colour = 0x7F00FF;
    } else if ((e.Flags & RIGCTRL_LOG_TRANSMITTED) != 0) {
        colour = 0x00FFFF;
    } else if ((e.Flags & RIGCTRL_LOG_NETWORK) != 0) {
        colour = e.Text[0] != '\0' ? 0xC0FF7F : 0x007FFF;
    } else {
        colour = (e.Flags & RIGCTRL_LOG_EXPECTED) != 0 ? 0x7FFF7F : 0xFFFF00;
    }
    const int category = e.Flags & RIGCTRL_LOG_CATEGORY_MASK;
    if (category == RIGCTRL_CAT_INFO) colour = 0xC0C0C0;
    if (category == RIGCTRL_CAT_NOT_OK) colour = 0xFF00FF;
    // Entries of the client ports are dimmed by clearing bit 6 of each colour component: 0xFF
    // becomes 0xBF and 0x7F becomes 0x3F.
    if (e.Port > 0 && e.Length > 0) colour &= 0xBFBFBF;
    return colour;
}

// One entry's line, never longer than L characters.
void FormatEntry(const T_RigTrafficEntry& e, char* out, int L)
{
    int pos = 0;
    char time[32];
    UTL_FormatDateTime("hh:mm:ss.s", e.UnixTime, time, sizeof time);
    Put(out, &pos, L, time);
    const int textLength = static_cast<int>(strnlen(e.Text, sizeof e.Text));
    // An entry without data is its time and its text, cut at the line's end and padded with
    // spaces.
    if (e.Length <= 0) {
        Put(out, &pos, L, " ");
        Put(out, &pos, L, e.Text);
        PutSpaces(out, &pos, L);
        return;
    }
    char field[24];
    if (e.Port == 0) {
        Put(out, &pos, L, (e.Flags & RIGCTRL_LOG_TRANSMITTED) != 0 ? " TX " : " RX ");
    } else {
        // Lower-case letters and the number mark a client port, such as " t1 " for a frame
        // transmitted on port 1.
        std::snprintf(field, sizeof field, " %c%d ", (e.Flags & RIGCTRL_LOG_TRANSMITTED) != 0 ? 't' : 'r', e.Port);
        Put(out, &pos, L, field);
    }
    // The full length in hexadecimal: 300 bytes show as "12C ".
    std::snprintf(field, sizeof field, "%03X ", static_cast<unsigned>(e.Length));
    Put(out, &pos, L, field);

    const int category = e.Flags & RIGCTRL_LOG_CATEGORY_MASK;
    const char* categoryName = category == RIGCTRL_CAT_UNKNOWN ? "" : RigCtrl_CategoryName(category);
    const int categoryLength = static_cast<int>(std::strlen(categoryName));
    // Room for "; " before the text and for the brackets and space around the category. A text of
    // 10 characters with "scope" needs 12 + 8 = 20, so at L = 100 the tail starts at column 80.
    int tail = (textLength > 0 ? textLength + 2 : 0) + (categoryLength > 0 ? categoryLength + 3 : 0);
    if (tail == 0) tail = 32;
    // On a narrow line the tail cannot start before what is already written, and then no data
    // bytes are shown.
    const int tailStart = std::max(pos, L - tail);

    const int kept = std::min(e.Length, RIGCTRL_TRAFFIC_DATA_BYTES);
    int shown = 0;
    // Each byte takes three columns. Stopping five columns before the tail leaves room for the "..
    // " mark: with the tail at 80 the bytes end at column 75 or earlier.
    while (shown < kept && pos + 3 <= tailStart - 5) {
        std::snprintf(field, sizeof field, "%02X ", e.Data[shown++]);
        Put(out, &pos, L, field);
    }
    // True when the line had no room for more bytes, and also when the frame was longer than the
    // 80 bytes kept.
    if (shown < e.Length) Put(out, &pos, L, ".. ");
    PutSpaces(out, &pos, std::min(tailStart, L));
    if (categoryLength > 0) {
        std::snprintf(field, sizeof field, "(%s) ", categoryName);
        Put(out, &pos, L, field);
    }
    if (textLength > 0) {
        // Texts of up to 12 characters line up at column L - 16 and longer ones start further
        // left. At L = 100 a text of 20 characters starts at 76. If the category already reaches
        // beyond that column, the text follows it directly.
        const int wanted = std::min(L - 2 - (textLength + 2), L - 16);
        if (wanted >= pos) PutSpaces(out, &pos, wanted);
        // The text is shown whole or not at all, unlike that of an entry without data.
        if (pos + textLength + 2 <= L) {
            Put(out, &pos, L, "; ");
            Put(out, &pos, L, e.Text);
        }
    }
    PutSpaces(out, &pos, L);
}

}  // namespace

int RigCtrl_TrafficLogEntryToText(const T_RigControl* rig, int* index, char* text, int size, int* flags,
                                  uint32_t* colour)
{
    if (text == nullptr || size <= 0 || index == nullptr) return 0;
    text[0] = '\0';
    const T_RigTrafficLog& log = rig->TrafficLog;
    const int w = std::atomic_ref<const int32_t>(log.WriteIndex).load(std::memory_order_acquire);
    if (*index < 0) {
        // In a wrapped ring the entry at the write index counts as the end, so the oldest one
        // shown is the next after it.
        const bool wrapped = std::atomic_ref<const int32_t>(log.Wrapped).load(std::memory_order_relaxed) != 0;
        *index = wrapped ? (w + 1) % RIGCTRL_TRAFFIC_LOG_SIZE : 0;
    }
    *index %= RIGCTRL_TRAFFIC_LOG_SIZE;
    if (*index == w) return 0;
    const T_RigTrafficEntry& e = log.Entries[*index];
    const int L = size - 1;
    FormatEntry(e, text, L);
    // FormatEntry has padded the line to exactly L characters, so this terminator closes a text
    // with no gaps.
    text[L] = '\0';
    if (flags != nullptr) *flags = e.Flags;
    if (colour != nullptr) *colour = LineColour(e);
    *index = (*index + 1) % RIGCTRL_TRAFFIC_LOG_SIZE;
    return 1;
}

void RigCtrl_TrafficLogHeader(int flags, char* text, int size)
{
    if (text == nullptr || size <= 0) return;
    const int L = size - 1;
    int pos = 0;
    // Tested first, so flags with both the network and the CI-V bit get the network header.
    if ((flags & RIGCTRL_LOG_NETWORK) != 0) {
        Put(text, &pos, L, "; UDP-Payload:len |-IcomLen-| |typ| |seq| |-sent_id-| |-rcvd_id-|");
        // The label is 65 characters long and names the first 16 bytes. Only when it fits whole do
        // hexadecimal column numbers follow, starting at 10 for byte 16.
        if (L > 65) {
            char field[8];
            for (int i = 16; pos + 3 <= L; ++i) {
                std::snprintf(field, sizeof field, " %02X", i & 0xFF);
                Put(text, &pos, L, field);
            }
        }
    } else if ((flags & RIGCTRL_LOG_CIV) != 0) {
        Put(text, &pos, L, "; CiV-Payload:len |pre| to fm parameters..  postamble=FD   ");
    } else {
        Put(text, &pos, L, "; Time  RX/TX len generic hex data, type unknown");
    }
    PutSpaces(text, &pos, L);
    text[L] = '\0';
}
