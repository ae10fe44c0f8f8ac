// The settings of the four digimode channels: the record the digimode engine, its modems and
// the terminal read, its coded values, the defaults the configuration gives it and its ten
// sections per channel in the user file ([DIGIMODE] .. [HELL_FONT] for channel 0, the same
// names followed by 2, 3 and 4 for channels 1 to 3).
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

constexpr int CFG_NUM_DIGIMODE_CHANNELS = 4;

// OperMode: the basic kind of traffic (4..6 reserved).
constexpr int32_t DIGIM_OPMODE_UNKNOWN = 0;
constexpr int32_t DIGIM_OPMODE_CHARACTERS = 1;  // serial and variable-length character codes
constexpr int32_t DIGIM_OPMODE_DATA_BLOCKS = 2;
constexpr int32_t DIGIM_OPMODE_HELL = 3;

// Modulation.
constexpr int32_t DIGIM_MOD_NONE = 0;  // baseband
constexpr int32_t DIGIM_MOD_OTHER = 1;
constexpr int32_t DIGIM_MOD_ASK = 2;  // on-off keying, CW
constexpr int32_t DIGIM_MOD_A_FSK = 3;  // amplitude plus frequency shift keying, DFCW
constexpr int32_t DIGIM_MOD_PSK = 4;
constexpr int32_t DIGIM_MOD_FSK = 5;
constexpr int32_t DIGIM_MOD_APK = 6;
constexpr int32_t DIGIM_MOD_PARALLEL_MT = 7;  // parallel multi-tone
constexpr int32_t DIGIM_MOD_BPSK = 8;
constexpr int32_t DIGIM_MOD_QPSK = 9;
constexpr int32_t DIGIM_MOD_OQPSK = 10;
constexpr int32_t DIGIM_MOD_MSK = 11;
constexpr int32_t DIGIM_MOD_MPSK = 12;
constexpr int32_t DIGIM_MOD_MFSK = 13;  // sequential multi-tone
constexpr int32_t DIGIM_MOD_CHIRPED_MT = 14;

// CodesetNr (7, 9 and 10 have no name).
constexpr int32_t DIGIM_CODESET_UNKNOWN = 0;  // only '0' and '1'
constexpr int32_t DIGIM_CODESET_MORSE = 1;
constexpr int32_t DIGIM_CODESET_BAUDOT = 2;
constexpr int32_t DIGIM_CODESET_ASCII7 = 3;
constexpr int32_t DIGIM_CODESET_ASCII8 = 4;
constexpr int32_t DIGIM_CODESET_VARICODE = 5;  // PSK31
constexpr int32_t DIGIM_CODESET_VARICODE_V3 = 6;
constexpr int32_t DIGIM_CODESET_PSEUDO_RANDOM8 = 8;
constexpr int32_t DIGIM_CODESET_RTCM_SC104 = 11;  // DGPS corrections
constexpr int32_t DIGIM_CODESET_DTMF = 12;

// BitEncoding.
constexpr int32_t DIGIM_BITENC_GUESS = 0;  // replaced by a guess when the settings are loaded
constexpr int32_t DIGIM_BITENC_NONE = 1;   // one-to-one
constexpr int32_t DIGIM_BITENC_DIFFERENTIAL = 2;

// The asynchronous character format.
constexpr int32_t DIGIM_START_BIT_NONE = 0;
constexpr int32_t DIGIM_START_BIT_LOW = 1;   // line high when idle
constexpr int32_t DIGIM_START_BIT_HIGH = 2;  // line low when idle
constexpr int32_t DIGIM_PARITY_NONE = 0;
constexpr int32_t DIGIM_PARITY_EVEN = 1;
constexpr int32_t DIGIM_PARITY_ODD = 2;
constexpr int32_t DIGIM_PARITY_ALWAYS_0 = 3;
constexpr int32_t DIGIM_PARITY_ALWAYS_1 = 4;
constexpr int32_t DIGIM_STOP_BITS_NONE = 0;
constexpr int32_t DIGIM_STOP_BITS_ONE = 1;
constexpr int32_t DIGIM_STOP_BITS_ONE_AND_HALF = 2;  // sent as one and a half, counted as two
constexpr int32_t DIGIM_STOP_BITS_TWO = 3;

// ScopeMode of the tuning scope, ScopeTrigger and the option bits.
constexpr int32_t DIGIM_SCOPE_OFF = 0;
constexpr int32_t DIGIM_SCOPE_XY = 1;  // mark against space
constexpr int32_t DIGIM_SCOPE_AMPLITUDE_OVER_TIME = 2;
constexpr int32_t DIGIM_SCOPE_BIT_PHASE_VECTORS = 3;
constexpr int32_t DIGIM_SCOPE_ABSOLUTE_PHASE_VECTORS = 4;
constexpr int32_t DIGIM_SCOPE_AUTOMATIC = 5;  // the display depends on the digimode
constexpr int32_t DIGIM_TRIGGER_NONE = 0;
constexpr int32_t DIGIM_TRIGGER_POSITIVE_EDGE = 1;
constexpr int32_t DIGIM_TRIGGER_NEGATIVE_EDGE = 2;
constexpr int32_t DIGIM_TRIGGER_BIT_SYNC = 3;  // bit synchronisation or start bit
constexpr int32_t DIGIM_SCOPE_HORZ_SYMBOL_PER_DIV = 0x01;
constexpr int32_t DIGIM_SCOPE_HORZ_GRID = 0x02;
constexpr int32_t DIGIM_SCOPE_HORZ_SLOW_FADE = 0x04;
constexpr int32_t DIGIM_SCOPE_VERT_COMMON_AREA = 0x01;  // one area for all U(t) channels

// DisableFilters and SpecialFlags bits.
constexpr int32_t DIGIM_DISABLE_INPUT_FILTER = 0x01;
constexpr int32_t DIGIM_SPECIAL_MINIMISE_DFCW_GAPS = 0x01;

// pulse_shaping and special_options (the auxiliary modulator output).
constexpr int32_t DIGIM_SHAPING_OFF = 0;
constexpr int32_t DIGIM_SHAPING_AMPLITUDE_RAMP = 1;
constexpr int32_t DIGIM_SHAPING_SLOW_PHASE = 2;
constexpr int32_t DIGIM_AUX_NONE = 0;
constexpr int32_t DIGIM_AUX_KEYED_BPSK_DATA = 1;
constexpr int32_t DIGIM_AUX_QUADRATURE = 2;  // for an I/Q modulator
constexpr int32_t DIGIM_AUX_COHERENT_CARRIER = 3;

// HellFontStyle bits.
constexpr int32_t DIGIM_FONT_BOLD = 0x01;
constexpr int32_t DIGIM_FONT_ITALIC = 0x02;
constexpr int32_t DIGIM_FONT_UNDERLINED = 0x04;

// The settings of one digimode channel. One-byte flags hold 0 or 1. Tap points are circuit
// node numbers.
struct t_DigM_Settings {
    int32_t Active;          // above 0: the sound thread feeds and polls this channel
    int32_t DemodSource1;    // tap point whose samples the channel receives
    int32_t ComplexInput;    // not 0: the detectors also get the quadrature samples
    int32_t ModulatorDest1;  // tap points into which the modulator's output is fed
    int32_t ModulatorDest2;
    char DecoderLogfile[256];  // receive log of the terminal, at most 255 characters
    int32_t OperMode;          // DIGIM_OPMODE_...
    int32_t Modulation;        // DIGIM_MOD_...
    int32_t CodesetNr;         // DIGIM_CODESET_...
    int32_t BitEncoding;       // DIGIM_BITENC_...
    int32_t UseDecoderNr;      // MSK demodulator: 0 non-coherent, 1 phase detector,
                               // 2 Massey-Hodgart, 3 de Buda
    int32_t DisableFilters;    // DIGIM_DISABLE_...
    int32_t SpecialFlags;      // DIGIM_SPECIAL_...
    uint8_t AutoSwitch2Rx;     // end the transmission when the transmit buffer runs empty
    uint8_t AutoSwitch2Tx;     // start transmitting when the transmit buffer is not empty
    uint8_t HalfDuplex;        // either input or output enabled, never both
    uint8_t FlipMainAnalyser;  // while transmitting the main analyser watches the modulator
    double fc_rx;              // Hz, receive centre frequency without the VFO
    double fc_tx;              // Hz, transmit centre frequency
    double fc_stepwidth;       // Hz, step of the terminal's up/down tuning keys
    double f_shift;            // Hz, frequency shift or span
    double symbol_rate;        // symbols per second
    uint8_t rev_keying;        // inverted frequencies (lower sideband)
    int32_t pulse_shaping;     // DIGIM_SHAPING_...
    double shape_percent;      // shaping time in percent of a symbol
    double output_level;       // percent of full scale
    int32_t special_options;   // DIGIM_AUX_...
    int32_t tx_freq_multiplier;  // for exciters that divide the frequency
    int32_t BeaconMode;          // 1: the transmit text is repeated endlessly
    int32_t TxDelay_ms;          // time to key up the transmitter
    int32_t TxIdleTone_Hz;       // tone sent during that time, 0 = none
    int32_t squelch_thrsh;       // detector squelch level
    uint8_t use_afc;             // automatic frequency control
    uint8_t narrow_afc;
    double afc_tune_range;  // Hz around fc_rx
    int32_t AsyncStartBit;  // DIGIM_START_BIT_...
    int32_t AsyncDataBits;  // 1..9, 0 = detect
    int32_t AsyncParityBit;  // DIGIM_PARITY_...
    int32_t AsyncStopBit;    // DIGIM_STOP_BITS_...
    int32_t AsyncMsbFirst;   // 1 = most significant bit first
    int32_t BitSyncAlgo;     // 0 default, 1 Costas loop
    int32_t PrintDateOrTime;  // 0 none, 1 hh:mm, 2 hh:mm:ss, 3 YYYY-MM-DD hh:mm,
                              // 4 YYYY-MM-DD hh:mm:ss
    char RejectedMessages[80];  // comma-separated message types not shown, at most 79
    int32_t ScopeMode;          // DIGIM_SCOPE_...
    int32_t ScopeHorzOpt;       // DIGIM_SCOPE_HORZ_...
    int32_t ScopeVertOpt;       // DIGIM_SCOPE_VERT_...
    int32_t ScopeTrigger;       // DIGIM_TRIGGER_...
    int32_t ScopeUpdateTime;    // ms
    double ScopeHorzSecPerDiv;
    int32_t ScopeHorzPixelPerDiv;
    int32_t ChrDisplayMode;      // 0 text, 1 hex, 2 binary, 3/4 translated, 5/6 debugging
    int32_t LinefeedAfterPause;  // ms without a character before a new line; 0 = off
    int32_t UseSlashZero;
    char ModeDllName[256];  // the channel's mode plug-in, at most 255 characters
    uint8_t ModeDllUseIt;   // decode and generate through the plug-in
    char HellFontName[80];  // Hellschreiber transmit font, at most 79 characters
    int32_t HellFontHeight;  // negative = character height in pixels; 0 = the terminal's
    int32_t HellFontStyle;   // DIGIM_FONT_...
    int32_t HellFontCutTop;  // row at which characters are painted; negative cuts rows off
};

// The four channels' settings; the digimode engine owns them, the configuration fills them.
extern t_DigM_Settings DigiModeSettings[CFG_NUM_DIGIMODE_CHANNELS];

// The channels' defaults: channel 0 cleared, then idle, decoding the left input and sending to
// the left output, set for BPSK31 with Varicode at 2200 Hz (AFC on, squelch 25), its tuning
// scope showing bit phase vectors every 500 ms and fading slowly, and an asynchronous
// character format of one start bit, eight data bits and one stop bit; then channel 0's
// record is copied onto channels 1 to 3.
void CFG_SetDigimodeDefaults();

// The rows of the ten sections of every channel, channel 0 first.
T_CFG_SectionList CFG_DigimodeSections();
