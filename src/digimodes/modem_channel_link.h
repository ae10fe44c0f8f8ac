// What a built-in modem sees of its digimode channel: the channel number, its settings record,
// the shared transmit state and requested RX/TX mode, the status text, bit-timing and
// tuning-scope fields,
// and the character, bit and column hand-overs of the channel's rings and queue. The engine
// fills one per channel and points its fields at the channel's own records; a modem keeps a
// copy (the record is small) and never owns what it points to.
#pragma once

#include <cstdint>

#include "config/digimode_settings.h"
#include "digimodes/digimode_records.h"

// One Hellschreiber column as the terminal queues it: the pixel count and 128 intensities
// (0 dark .. 1 full, row 0 at the top); the channel's queued messages themselves.
using T_DigM_HellColumn = t_DigM_TxMessage;

// The status text a decoder publishes for the terminal (at most 254 characters and a zero).
constexpr int DIGIM_STATUS_TEXT_SIZE = 255;

struct T_DigM_ModemLink {
    int32_t Channel = 0;
    // The channel's settings; a modem also reads here what the engine copies into the
    // channel's parameter block (levels, frequencies, shaping, display mode, rejected list).
    t_DigM_Settings* Settings = nullptr;
    int32_t* TxState = nullptr;              // DIGIM_TXSTATE_...; null: the modem keeps its own
    const int32_t* RequestedRxTx = nullptr;  // 1 = receive requested; null counts as none
    char* StatusText = nullptr;              // DIGIM_STATUS_TEXT_SIZE characters, or null
    int32_t* StatusCounter = nullptr;        // grows with every new status text
    int32_t* BitTiming = nullptr;            // two fields: percent of a bit, and one cleared with it
    // The channel's modem buffer, whose tuning-scope fields a decoder fills for the terminal;
    // null: the decoder shows nothing.
    t_DigM_ModemBuffer* Scope = nullptr;

    void* User = nullptr;  // handed back to every function below
    // The next transmit character, DIGIM_TXITEM_IDLE (nothing to send) or DIGIM_TXITEM_END.
    int (*GetNextTxChar)(void* user, int channel) = nullptr;
    // Puts one receive-ring entry (a character, or one of the codes above).
    void (*PutRxChar)(void* user, int channel, int value) = nullptr;
    // One received bit (value above 0 = 1) with the time of the bit, decoded by the code set.
    void (*PutRxBit)(void* user, int channel, float value, double time) = nullptr;
    // Takes the next queued Hellschreiber column; 1 when one was taken.
    int (*GetTxMessage)(void* user, int channel, T_DigM_HellColumn* column) = nullptr;
    // The code set's bit pattern of a character (first symbol in bit 15); null uses
    // MODEM_EncodeChar of char_codes.h.
    uint16_t (*EncodeChar)(void* user, int channel, int codeset, int value, int* numSymbols,
                           int* bitsPerSymbol, int* shiftState) = nullptr;
};

// A requested point count of 4096 or more is taken as 4095. Not while the terminal draws: the
// request is then the terminal's to set, outside the channel's lock.
inline void DIGIM_LimitScopeRequest(t_DigM_ModemBuffer& m)
{
    if (m.ScopeState == DIGIM_SCOPESTATE_DRAWING) return;
    if (m.ScopeRequested >= DIGIM_SCOPE_SAMPLES) m.ScopeRequested = DIGIM_SCOPE_SAMPLES - 1;
}

// The slot of the next tuning-scope point, counted as written; null while the terminal draws
// the points (it reads them without the channel's lock) or once the requested count is passed.
inline t_DigM_ScopeSample* DIGIM_NextScopeSample(t_DigM_ModemBuffer& m)
{
    if (m.ScopeState == DIGIM_SCOPESTATE_DRAWING || m.ScopeCount < 0 || m.ScopeCount > m.ScopeRequested ||
        m.ScopeCount >= DIGIM_SCOPE_SAMPLES)
        return nullptr;
    return &m.Scope[m.ScopeCount++];
}

// The transmit state through the link (or the modem's own field when the link has none).
inline int32_t& DIGIM_TxStateOf(const T_DigM_ModemLink& link, int32_t& own)
{
    return link.TxState != nullptr ? *link.TxState : own;
}

inline void DIGIM_PutRx(const T_DigM_ModemLink& link, int value)
{
    if (link.PutRxChar != nullptr) link.PutRxChar(link.User, link.Channel, value);
}

// Puts every byte of the text as its code 0..255 (Windows-1252 text).
inline void DIGIM_PutRxText(const T_DigM_ModemLink& link, const char* text)
{
    for (; *text != '\0'; ++text) DIGIM_PutRx(link, static_cast<unsigned char>(*text));
}
