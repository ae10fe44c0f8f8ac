// The character rings and the message queue of a digimode channel.
//
// The transmit ring is written on the main thread without the lock and read by the modulator
// under it: the entry is written before head moves, and head and tail are stored whole and
// already wrapped (atomically), so the reader never sees an entry that is not written yet.
// Clearing moves tail, the reader's index, so it takes the lock. The receive ring has writers
// on several threads; all of them and the reader hold the lock.
#include "digimodes/char_rings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "digimodes/digimode_channels.h"
#include "digimodes/psk_mod.h"

namespace {

// The acquire load pairs with the release store in StoreIndex: a reader that sees a new head also
// sees the entry written before it. The indices are plain integers in the record, so
// std::atomic_ref makes just the access atomic.
int32_t LoadIndex(int32_t& index)
{
    return std::atomic_ref<int32_t>(index).load(std::memory_order_acquire);
}

// Callers may pass an unwrapped value such as head + 1 or tail + n; the mask wraps it here, so
// with 4096 entries 4095 + 1 is stored as 0.
void StoreIndex(int32_t& index, int32_t value)
{
    std::atomic_ref<int32_t>(index).store(value & DIGIM_RING_MASK, std::memory_order_release);
}

// Equal indices mean empty, so one entry has to stay free and a ring holds at most 4095
// characters.
bool RingEmpty(t_DigM_CharRing& ring)
{
    return LoadIndex(ring.Head) == LoadIndex(ring.Tail);
}

}  // namespace

// Only the low byte is stored, so that no entry can pass for the -3 and -4 that
// DIGIMODE_GetNextTxChar returns.
void DIGIMODE_PutTxChar(int channel, int character)
{
    if (!DIGIMODE_ChannelReady(channel)) return;
    t_DigM_Vars& v = DigiModeVars[channel];
    // Hell is fed with columns through the message queue. A character left in this ring would also
    // keep DIGIMODE_IsTxIdle from reporting idle in that mode.
    if (v.Params.OperMode == DIGIM_OPMODE_HELL) return;
    t_DigM_CharRing& ring = v.TxRing;
    const int32_t head = LoadIndex(ring.Head);
    // Relaxed order is enough, because the release store of head on the next line publishes the
    // entry.
    std::atomic_ref<int32_t>(ring.Entries[head]).store(character & 0xFF, std::memory_order_relaxed);
    StoreIndex(ring.Head, head + 1);
}

void DIGIMODE_ClearTxBuffer(int channel)
{
    if (!DIGIMODE_ChannelReady(channel)) return;
    t_DigM_Vars& v = DigiModeVars[channel];
    // Under the lock and by moving tail up to head: the modulator moves tail too, and a ring
    // whose indices were reset while it read would send stale characters.
    std::lock_guard lock(v.Lock);
    StoreIndex(v.TxRing.Tail, LoadIndex(v.TxRing.Head));
    // The column queue is emptied the same way, by making its indices equal.
    v.QueueTail = v.QueueHead;
}

void DIGIMODE_SetHellTxText(int channel, const char* text)
{
    if (!DIGIMODE_ChannelReady(channel) || text == nullptr) return;
    t_DigM_Vars& v = DigiModeVars[channel];
    std::strncpy(v.HellText, text, DIGIM_HELL_TEXT_SIZE - 1);
    // strncpy writes no terminator when the text fills the limit, so the last byte is set here.
    v.HellText[DIGIM_HELL_TEXT_SIZE - 1] = '\0';
    // Index 0 is the first character of the new text; DIGIMODE_Init leaves -1 together with an
    // empty text.
    v.HellTextIndex = 0;
}

// With head at 4095 and tail at 0 the next head would wrap to 0 and the ring would look empty, so
// this already counts as full.
bool DIGIMODE_IsTxBufferFull(int channel)
{
    if (!DIGIMODE_ChannelReady(channel)) return false;
    t_DigM_CharRing& ring = DigiModeVars[channel].TxRing;
    return ((LoadIndex(ring.Head) + 1) & DIGIM_RING_MASK) == LoadIndex(ring.Tail);
}

// Paces a writer by time rather than by space: the limit is roughly the number of characters that
// one second of symbols can carry. Code set 2 at 45.45 symbols per second gives (45.45 + 0.99) / 5
// = 9.29, cut to 9, plus 1: true from 10 waiting characters on.
bool DIGIMODE_IsTxBufferAlmostFull(int channel)
{
    if (!DIGIMODE_ChannelReady(channel)) return false;
    t_DigM_Vars& v = DigiModeVars[channel];
    int n;
    {
        std::lock_guard lock(v.Lock);
        n = LoadIndex(v.TxRing.Head) - LoadIndex(v.TxRing.Tail);
    }
    // Head has wrapped and tail has not: head 3 and tail 4090 give -4087, and adding 4096 gives
    // the 9 characters waiting.
    if (n < 0) n += DIGIM_RING_ENTRIES;
    const double symbolRate = v.Params.SymbolRate;
    long limit;
    if (v.Params.OperMode == DIGIM_OPMODE_CHARACTERS) {
        int b;
        switch (v.Params.CodesetNr) {
        case 0: case 12: b = 1; break;
        case 1: b = 2; break;
        case 2: b = 5; break;
        case 3: case 4: b = 7; break;
        case 5: b = 4; break;
        case 8: b = 8; break;
        default:
            // Other code sets are judged by their data bits; a count that is not set falls back to
            // 5, which also keeps the division below from a zero.
            b = DigiModeSettings[channel].AsyncDataBits;
            if (b <= 0) b = 5;
        }
        limit = static_cast<long>((symbolRate + 0.99) / b) + 1;
    } else {
        limit = static_cast<long>(symbolRate + 0.99) + 1;
    }
    // The lower bound matters at very slow rates: 0.5 symbols per second with 5 bits gives a limit
    // of 1, and a single waiting character would already count as almost full.
    limit = std::clamp(limit, 2L, 4096L);
    return n >= limit;
}

// An empty ring is not enough while a transmission runs, because the modulator may still be
// sending what it took. In the off, receiving and finished states the ring alone decides (for
// Hell, with its queue).
bool DIGIMODE_IsTxIdle(int channel)
{
    if (!DIGIMODE_ChannelReady(channel)) return false;
    t_DigM_Vars& v = DigiModeVars[channel];
    std::lock_guard lock(v.Lock);
    bool idle = RingEmpty(v.TxRing);
    if (v.Params.OperMode == DIGIM_OPMODE_HELL)
        idle = idle && v.QueueHead == v.QueueTail && v.QueueBusyCount == 0;
    const int32_t state = v.Modem.TxState;
    if (idle && state != DIGIM_TXSTATE_OFF && state != DIGIM_TXSTATE_RECEIVING &&
        state != DIGIM_TXSTATE_FINISHED) {
        const int32_t m = v.Params.Modulation;
        if (m == DIGIM_MOD_BPSK || m == DIGIM_MOD_QPSK || m == DIGIM_MOD_OQPSK) {
            if (v.PskMod) idle = v.PskMod->IsIdleLongEnough();
        } else if (m == DIGIM_MOD_ASK || m == DIGIM_MOD_A_FSK || m == DIGIM_MOD_FSK ||
                   m == DIGIM_MOD_MFSK) {
            if (v.AskFskMod) idle = v.AskFskMod->IsIdleLongEnough();
        }
    }
    return idle;
}

// Returns a character 0..255, -3 for idle, or -4 when the ring is empty and the settings ask for
// an automatic return to receive.
int DIGIMODE_GetNextTxChar(int channel)
{
    if (!DIGIMODE_ChannelReady(channel)) return -3;
    t_DigM_Vars& v = DigiModeVars[channel];
    // The test tone takes no characters, so waiting text stays in the ring for later.
    if (v.TestTone.load()) return -3;
    int result;
    {
        std::lock_guard lock(v.Lock);
        t_DigM_CharRing& ring = v.TxRing;
        const int32_t tail = LoadIndex(ring.Tail);
        if (tail != LoadIndex(ring.Head)) {
            result = std::atomic_ref<int32_t>(ring.Entries[tail]).load(std::memory_order_relaxed);
            StoreIndex(ring.Tail, tail + 1);
        } else {
            result = DigiModeSettings[channel].AutoSwitch2Rx ? -4 : -3;
        }
    }
    // Called after this function's own lock is released. The -4 is reported like a character; only
    // idle is not.
    if (result != -3) NotifyTerminalTxCharTaken(channel);
    return result;
}

// Returns 1 when the message was copied into the queue and 0 when it was not. One slot stays free
// to tell full from empty, so a capacity of 7 holds 6 messages.
int DIGIMODE_PutTxMessage(int channel, const t_DigM_TxMessage* message)
{
    if (!DIGIMODE_ChannelReady(channel) || message == nullptr) return 0;
    t_DigM_Vars& v = DigiModeVars[channel];
    std::lock_guard lock(v.Lock);
    const int capacity = v.QueueCapacity;
    if (capacity <= 0) return 0;
    if ((v.QueueHead + 1) % capacity == v.QueueTail) return 0;
    v.Queue[v.QueueHead] = *message;
    v.QueueHead = (v.QueueHead + 1) % capacity;
    return 1;
}

// Besides handing over a message, this moves the transmit state. A null destination drops the
// message but still counts as taken.
int DIGIMODE_GetTxMessage(int channel, t_DigM_TxMessage* destination)
{
    if (!DIGIMODE_ChannelReady(channel)) return 0;
    t_DigM_Vars& v = DigiModeVars[channel];
    std::lock_guard lock(v.Lock);
    int32_t& state = v.Modem.TxState;
    const int capacity = v.QueueCapacity;
    if (capacity > 0 && v.QueueHead != v.QueueTail) {
        if (destination) *destination = v.Queue[v.QueueTail];
        v.QueueTail = (v.QueueTail + 1) % capacity;
        if (state == DIGIM_TXSTATE_OFF || state == DIGIM_TXSTATE_RECEIVING ||
            state == DIGIM_TXSTATE_START)
            state = DIGIM_TXSTATE_TEXT;
        return 1;
    }
    // An empty queue ends the transmission: DIGIMODE_CheckAutoRxTx sees the finished state and
    // requests the return to receive.
    if (DigiModeSettings[channel].AutoSwitch2Rx && state != DIGIM_TXSTATE_OFF &&
        state != DIGIM_TXSTATE_RECEIVING)
        state = DIGIM_TXSTATE_FINISHED;
    return 0;
}

void DIGIMODE_PutRxChar(int channel, int value)
{
    if (!DIGIMODE_ChannelReady(channel)) return;
    t_DigM_Vars& v = DigiModeVars[channel];
    std::lock_guard lock(v.Lock);
    t_DigM_CharRing& ring = v.RxRing;
    const int32_t head = LoadIndex(ring.Head);
    const int32_t next = (head + 1) & DIGIM_RING_MASK;
    // A full ring drops its oldest unread entry; otherwise the writer would overtake the
    // reader and 4096 unread entries would look like none.
    if (next == LoadIndex(ring.Tail)) StoreIndex(ring.Tail, next + 1);
    // The value is stored whole, not cut to a byte, because markers such as DIGIM_RX_CLEAR_HISTORY
    // travel through the ring too.
    ring.Entries[head] = value;
    StoreIndex(ring.Head, next);
    v.RxCharCount.fetch_add(1);
    // The marker itself is not counted, so the history begins with the entry that follows it.
    if (value == DIGIM_RX_CLEAR_HISTORY)
        v.RxHistoryCount = 0;
    else if (v.RxHistoryCount < DIGIM_RING_ENTRIES)
        ++v.RxHistoryCount;
}

// Holding the lock over the whole string keeps other writers' characters from landing inside it.
// DIGIMODE_PutRxChar takes the same lock again, so the lock has to be recursive.
void DIGIMODE_PutRxString(int channel, const char* text)
{
    if (!DIGIMODE_ChannelReady(channel) || text == nullptr) return;
    std::lock_guard lock(DigiModeVars[channel].Lock);
    // Bytes are code-page characters 0..255, never negative.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        DIGIMODE_PutRxChar(channel, *p);
}

// Returns -1 when nothing is waiting. A read entry stays in the ring until it is overwritten,
// which is what DIGIMODE_GetRxHistory relies on.
int DIGIMODE_GetRxChar(int channel)
{
    if (!DIGIMODE_ChannelReady(channel)) return -1;
    t_DigM_Vars& v = DigiModeVars[channel];
    std::lock_guard lock(v.Lock);
    t_DigM_CharRing& ring = v.RxRing;
    const int32_t tail = LoadIndex(ring.Tail);
    if (tail == LoadIndex(ring.Head)) return -1;
    const int value = ring.Entries[tail];
    StoreIndex(ring.Tail, tail + 1);
    return value;
}

int DIGIMODE_GetRxChars(int channel, int32_t* destination, int maximum)
{
    if (!DIGIMODE_ChannelReady(channel) || destination == nullptr || maximum <= 0) return 0;
    t_DigM_Vars& v = DigiModeVars[channel];
    std::lock_guard lock(v.Lock);
    t_DigM_CharRing& ring = v.RxRing;
    const int32_t tail = LoadIndex(ring.Tail);
    // The mask makes the difference right across the wrap: head 3 and tail 4090 give 9.
    const int pending = (LoadIndex(ring.Head) - tail) & DIGIM_RING_MASK;
    const int n = std::min(pending, maximum);
    // At most two spans: up to the ring's end, then from its start.
    const int first = std::min(n, DIGIM_RING_ENTRIES - tail);
    // For tail 4090 and 9 entries this span takes 6 and the next one 3 from the ring's start;
    // without a wrap the second copy has length 0.
    std::memcpy(destination, &ring.Entries[tail], sizeof(int32_t) * static_cast<size_t>(first));
    std::memcpy(destination + first, &ring.Entries[0], sizeof(int32_t) * static_cast<size_t>(n - first));
    StoreIndex(ring.Tail, tail + n);
    return n;
}

// Gives the newest characters, whether read or not, counted back from head. The destination needs
// room for maximum + 1 bytes because of the terminator; a null destination just asks for the
// count.
int DIGIMODE_GetRxHistory(int channel, char* destination, int maximum)
{
    if (!DIGIMODE_ChannelReady(channel)) return 0;
    t_DigM_Vars& v = DigiModeVars[channel];
    std::lock_guard lock(v.Lock);
    const int n = std::min(v.RxHistoryCount, std::max(maximum, 0));
    if (destination) {
        const int32_t head = LoadIndex(v.RxRing.Head);
        // With head 2 and n 5 the indices start at -3, which the mask turns into 4093, and run
        // over 4094, 4095, 0 and 1.
        for (int i = 0; i < n; ++i)
            destination[i] = static_cast<char>(
                v.RxRing.Entries[(head - n + i) & DIGIM_RING_MASK] & 0xFF);
        destination[n] = '\0';
    }
    return n;
}
