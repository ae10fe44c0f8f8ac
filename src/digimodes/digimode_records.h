// The records a digimode channel shares with its modems and with mode plug-ins: the parameter
// block, the modem buffer with the tuning-scope samples, the character rings and the
// Hellschreiber column messages. Plug-ins are handed pointers to them, so their layout is fixed
// (little-endian, byte for byte).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t DIGIM_MODE_PARAMS_SIZE = 304;
constexpr int32_t DIGIM_MODEM_BUFFER_SIZE = 131848;
constexpr int32_t DIGIM_CHAR_RING_SIZE = 16396;
constexpr int DIGIM_RING_ENTRIES = 4096;
constexpr int DIGIM_RING_MASK = 4095;
constexpr int DIGIM_SCOPE_SAMPLES = 4096;
constexpr int DIGIM_TX_MESSAGE_PIXELS = 128;
constexpr int DIGIM_TX_QUEUE_SLOTS = 32;

// RX/TX modes of the parameter block; the requested mode uses 3 (or 0) for "none".
constexpr int32_t DIGIM_RXTX_OFF = 0;
constexpr int32_t DIGIM_RXTX_RECEIVE = 1;
constexpr int32_t DIGIM_RXTX_TRANSMIT = 2;
constexpr int32_t DIGIM_RXTX_NONE = 3;

// Transmit states of the modem buffer, shared by the engine and the modulators.
constexpr int32_t DIGIM_TXSTATE_OFF = 0;
constexpr int32_t DIGIM_TXSTATE_RECEIVING = 1;
constexpr int32_t DIGIM_TXSTATE_START = 2;  // preamble
constexpr int32_t DIGIM_TXSTATE_TEXT = 3;
constexpr int32_t DIGIM_TXSTATE_IDLE_ONLY = 4;
constexpr int32_t DIGIM_TXSTATE_END = 5;  // postamble
constexpr int32_t DIGIM_TXSTATE_FINISHED = 6;
constexpr int32_t DIGIM_TXSTATE_ABORT = 7;
constexpr int32_t DIGIM_TXSTATE_TUNE = 8;

// Items of the transmit side besides characters 0..255.
constexpr int DIGIM_TXITEM_CARRIER_OFF = -1;
constexpr int DIGIM_TXITEM_TUNE = -2;
constexpr int DIGIM_TXITEM_IDLE = -3;
constexpr int DIGIM_TXITEM_END = -4;

// Keying actions for the serial port.
constexpr int DIGIM_KEY_PTT_ON = 1;
constexpr int DIGIM_KEY_PTT_OFF = 2;
constexpr int DIGIM_KEY_DOWN = 3;
constexpr int DIGIM_KEY_UP = 4;

// Receive-ring control values besides the characters 0..255.
constexpr int32_t DIGIM_RX_CLEAR_HISTORY = 2286;
constexpr int32_t DIGIM_RX_TIMESTAMP = 2287;     // the terminal prints the time here
constexpr int32_t DIGIM_RX_BAUDOT_SHIFT = 2302;  // a shift code arrived: no character
constexpr int32_t DIGIM_RX_PARITY_ERROR = 8192;  // added to a character whose parity check failed

struct t_DigM_ModeParams {
    int32_t Size;              //   0  304
    int32_t DllState;          //   4  0 when a plug-in is loaded
    int32_t OperMode;          //   8
    int32_t CodesetNr;         //  12
    int32_t Modulation;        //  16
    int32_t RxTxMode;          //  20  DIGIM_RXTX_OFF .. TRANSMIT
    int32_t RequestedRxTxMode; //  24  0 or 3 none, 1 receive, 2 transmit
    uint8_t Reserved28[4];
    double InputSampleRate;    //  32
    double OutputSampleRate;   //  40
    double RxFrequency;        //  48  folded into plus or minus half the sample rate
    double TxFrequency;        //  56  VFO offset removed
    double FreqShift;          //  64
    double SymbolRate;         //  72
    int32_t RevKeying;         //  80
    int32_t PulseShaping;      //  84
    double ShapePercent;       //  88
    double OutputLevel;        //  96
    int32_t SquelchThreshold;  // 104
    int32_t UseAfc;            // 108
    int32_t NarrowAfc;         // 112
    uint8_t Reserved116[4];
    double AfcTuneRange;       // 120
    uint8_t Reserved128[4];
    int32_t Zero132;           // 132  cleared by every copy
    double Zero136;            // 136  cleared by every copy
    int32_t TxFreqMultiplier;  // 144
    uint8_t Reserved148[52];
    int32_t ChrDisplayMode;    // 200
    uint8_t Reserved204[4];
    int32_t Channel;           // 208
    int32_t BitSyncAlgo;       // 212
    char RejectedMessages[80]; // 216
    uint8_t Reserved296[8];
};
static_assert(sizeof(t_DigM_ModeParams) == 304);
static_assert(offsetof(t_DigM_ModeParams, RxTxMode) == 20);
static_assert(offsetof(t_DigM_ModeParams, RequestedRxTxMode) == 24);
static_assert(offsetof(t_DigM_ModeParams, InputSampleRate) == 32);
static_assert(offsetof(t_DigM_ModeParams, RxFrequency) == 48);
static_assert(offsetof(t_DigM_ModeParams, TxFrequency) == 56);
static_assert(offsetof(t_DigM_ModeParams, SymbolRate) == 72);
static_assert(offsetof(t_DigM_ModeParams, RevKeying) == 80);
static_assert(offsetof(t_DigM_ModeParams, ShapePercent) == 88);
static_assert(offsetof(t_DigM_ModeParams, SquelchThreshold) == 104);
static_assert(offsetof(t_DigM_ModeParams, AfcTuneRange) == 120);
static_assert(offsetof(t_DigM_ModeParams, Zero132) == 132);
static_assert(offsetof(t_DigM_ModeParams, Zero136) == 136);
static_assert(offsetof(t_DigM_ModeParams, TxFreqMultiplier) == 144);
static_assert(offsetof(t_DigM_ModeParams, ChrDisplayMode) == 200);
static_assert(offsetof(t_DigM_ModeParams, Channel) == 208);
static_assert(offsetof(t_DigM_ModeParams, BitSyncAlgo) == 212);
static_assert(offsetof(t_DigM_ModeParams, RejectedMessages) == 216);

struct t_DigM_ScopeSample {
    float Values[8];
};
static_assert(sizeof(t_DigM_ScopeSample) == 32);

// Scope states of the modem buffer.
constexpr int32_t DIGIM_SCOPESTATE_COLLECTING = 1;
constexpr int32_t DIGIM_SCOPESTATE_DRAWING = 2;  // producers do not write
constexpr int32_t DIGIM_SCOPESTATE_TRACES = 3;
constexpr int32_t DIGIM_SCOPESTATE_XY = 4;
constexpr int32_t DIGIM_SCOPESTATE_PHASE_VECTORS = 5;
constexpr int32_t DIGIM_SCOPESTATE_PHASE_CHANGES = 6;
constexpr int32_t DIGIM_SCOPESTATE_BARS = 7;

struct t_DigM_ModemBuffer {
    int32_t Size;                  //      0  131848
    uint8_t Reserved4[12];
    double DllReserved16;          //     16
    uint8_t Reserved24[16];
    double RxFrequency;            //     40  tracked by the AFC, baseband
    uint8_t Reserved48[40];
    double Cleared88;              //     88
    int32_t TxState;               //     96  DIGIM_TXSTATE_...
    int32_t Quality;               //    100  percent
    int32_t SquelchOpen;           //    104
    int32_t SyncPhase;             //    108
    int32_t SyncJitter;            //    112
    t_DigM_ScopeSample Scope[DIGIM_SCOPE_SAMPLES];  // 116
    int32_t ScopeChannels;         // 131188
    int32_t ScopeAutoRangeMask;    // 131192
    float ScopeLower[8];           // 131196
    float ScopeUpper[8];           // 131228
    float ScopeSampleRate;         // 131260
    int32_t ScopeCount;            // 131264
    int32_t ScopeRequested;        // 131268
    int32_t ScopeState;            // 131272
    int32_t ScopeTriggered;        // 131276
    int32_t ScopeStopped;          // 131280
    int32_t ScopeWidth;            // 131284
    int32_t ScopeHeight;           // 131288
    char BarCaption[256];          // 131292
    uint8_t Reserved131548[4];
    double BarReference[3];        // 131552
    int32_t BarReferenceValid[3];  // 131576
    char StatusText[256];          // 131588
    int32_t StatusChanges;         // 131844
};
static_assert(sizeof(t_DigM_ModemBuffer) == 131848);
static_assert(offsetof(t_DigM_ModemBuffer, RxFrequency) == 40);
static_assert(offsetof(t_DigM_ModemBuffer, Cleared88) == 88);
static_assert(offsetof(t_DigM_ModemBuffer, TxState) == 96);
static_assert(offsetof(t_DigM_ModemBuffer, Quality) == 100);
static_assert(offsetof(t_DigM_ModemBuffer, SquelchOpen) == 104);
static_assert(offsetof(t_DigM_ModemBuffer, Scope) == 116);
static_assert(offsetof(t_DigM_ModemBuffer, ScopeChannels) == 131188);
static_assert(offsetof(t_DigM_ModemBuffer, ScopeAutoRangeMask) == 131192);
static_assert(offsetof(t_DigM_ModemBuffer, ScopeSampleRate) == 131260);
static_assert(offsetof(t_DigM_ModemBuffer, ScopeCount) == 131264);
static_assert(offsetof(t_DigM_ModemBuffer, ScopeRequested) == 131268);
static_assert(offsetof(t_DigM_ModemBuffer, ScopeState) == 131272);
static_assert(offsetof(t_DigM_ModemBuffer, ScopeTriggered) == 131276);
static_assert(offsetof(t_DigM_ModemBuffer, ScopeHeight) == 131288);
static_assert(offsetof(t_DigM_ModemBuffer, BarCaption) == 131292);
static_assert(offsetof(t_DigM_ModemBuffer, BarReference) == 131552);
static_assert(offsetof(t_DigM_ModemBuffer, BarReferenceValid) == 131576);
static_assert(offsetof(t_DigM_ModemBuffer, StatusText) == 131588);
static_assert(offsetof(t_DigM_ModemBuffer, StatusChanges) == 131844);

// A ring of 4096 entries that holds at most 4095: empty when head equals tail, full when
// (head + 1) & 4095 equals tail. Indices are stored whole and already wrapped, so that the
// other side never sees an index outside the ring.
struct t_DigM_CharRing {
    int32_t Size;  // 16396
    int32_t Head;  // next entry to write
    int32_t Tail;  // next entry to read
    int32_t Entries[DIGIM_RING_ENTRIES];
};
static_assert(sizeof(t_DigM_CharRing) == 16396);
static_assert(offsetof(t_DigM_CharRing, Head) == 4);
static_assert(offsetof(t_DigM_CharRing, Tail) == 8);
static_assert(offsetof(t_DigM_CharRing, Entries) == 12);

// One Hellschreiber column: n pixel intensities (0 dark .. 1 full).
struct t_DigM_TxMessage {
    int32_t NumPixels;
    float Pixels[DIGIM_TX_MESSAGE_PIXELS];
};
static_assert(sizeof(t_DigM_TxMessage) == 516);
