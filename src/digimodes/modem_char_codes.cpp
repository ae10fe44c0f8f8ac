// The Baudot and Morse tables and the framing of serial characters.
#include "digimodes/modem_char_codes.h"

#include <atomic>
#include <cctype>

#include "digimodes/modem_channel_link.h"

namespace {

// One five-bit code with its character in each shift. Space, carriage return and line feed stand
// in both columns, so they can be sent without changing shift.
struct BaudotRow {
    int code;
    char letters;
    char figures;
};

// Searched in this order, so that a line feed is code 2 before the FIGS marker row.
constexpr BaudotRow kBaudot[32] = {
    {3, 'A', '-'},   {25, 'B', '?'},  {14, 'C', ':'},  {9, 'D', '$'},   {1, 'E', '3'},
    {13, 'F', '!'},  {26, 'G', '&'},  {20, 'H', '#'},  {6, 'I', '8'},   {11, 'J', '\''},
    {15, 'K', '('},  {18, 'L', ')'},  {28, 'M', '.'},  {12, 'N', ','},  {24, 'O', '9'},
    {22, 'P', '0'},  {23, 'Q', '1'},  {10, 'R', '4'},  {5, 'S', '\''},  {16, 'T', '5'},
    {7, 'U', '7'},   {30, 'V', '='},  {19, 'W', '2'},  {29, 'X', '/'},  {21, 'Y', '6'},
    {17, 'Z', '+'},  {8, '\r', '\r'}, {2, '\n', '\n'}, {4, ' ', ' '},   {0, '\0', '\0'},
    {31, '\t', '\t'}, {27, '\n', '\n'},
};

// International Morse of 0x20..0x5A; empty = no code.
constexpr const char* kMorse[0x5B - 0x20] = {
    "",       "",       "",       "",      "",      "",      "",       "",       // space..'
    "",       "",       "...-.-", ".-.-.", "--..--", "",     ".-.-.-", "-..-.",  // ( ) * + , - . /
    "-----",  ".----",  "..---",  "...--", "....-", ".....", "-....",  "--...",  // 0..7
    "---..",  "----.",  "",       "",      "",      "-...-", "",       "..--..", // 8 9 : ; < = > ?
    "",       ".-",     "-...",   "-.-.",  "-..",   ".",     "..-.",   "--.",    // @ A..G
    "....",   "..",     ".---",   "-.-",   ".-..",  "--",    "-.",     "---",    // H..O
    ".--.",   "--.-",   ".-.",    "...",   "-",     "..-",   "...-",   ".--",    // P..W
    "-..-",   "-.--",   "--..",                                                  // X Y Z
};

// The pseudo-random code set's generator, shared by all channels for the whole run.
std::atomic<uint32_t> prngState{0x12345678u};

// Mirrors the lowest bits of a value: 3 in five bits (00011) becomes 24 (11000).
uint16_t ReverseBits(uint32_t value, int bits)
{
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i) {
        if ((value >> i) & 1u) r |= 1u << (bits - 1 - i);
    }
    return static_cast<uint16_t>(r);
}

// Data bits at the top of the pattern, MSB first or first-sent bit 0 of the value.
uint16_t PlaceData(const t_DigM_Settings& s, uint32_t value, int bits)
{
    const uint32_t v = value & ((1u << bits) - 1u);
    const uint32_t ordered = s.AsyncMsbFirst != 0 ? v : ReverseBits(v, bits);
    // Left-aligned because bit 15 is the first symbol sent. Code 3 ('A') in five bits, lowest bit
    // first, is 24 << 11 = 0xC000.
    return static_cast<uint16_t>(ordered << (16 - bits));
}

// Puts start, parity and stop bits around left-aligned data. n counts the symbols so far, so
// 0x8000 >> n is the next free place. With a low start bit, no parity and one stop bit, 0xC000
// becomes 0x6000, then 0x6200 with 7 symbols. The callers' 5, 7 or 8 data bits give at most 12
// symbols, which fit the 16-bit pattern.
uint16_t Frame(const t_DigM_Settings& s, uint16_t pattern, int dataBits, uint32_t dataValue,
               int* numSymbols)
{
    uint32_t p = pattern;
    int n = dataBits;
    if (s.AsyncStartBit == DIGIM_START_BIT_LOW) {
        p >>= 1;
        ++n;
    } else if (s.AsyncStartBit == DIGIM_START_BIT_HIGH) {
        p = (p >> 1) | 0x8000u;
        ++n;
    }
    if (s.AsyncParityBit != DIGIM_PARITY_NONE && n < 16) {
        int ones = 0;
        // Counted from the plain value, as the sending order does not change the number of ones.
        for (int i = 0; i < dataBits; ++i) ones += static_cast<int>((dataValue >> i) & 1u);
        bool set = false;
        switch (s.AsyncParityBit) {
        // The bit makes the total number of ones even: code 3 has two, so even parity sends 0 and
        // odd parity sends 1. An unlisted setting still takes up a symbol, sent as 0.
        case DIGIM_PARITY_EVEN: set = (ones & 1) != 0; break;
        case DIGIM_PARITY_ODD: set = (ones & 1) == 0; break;
        case DIGIM_PARITY_ALWAYS_1: set = true; break;
        default: break;
        }
        if (set) p |= 0x8000u >> n;
        ++n;
    }
    int stops = 0;
    if (s.AsyncStopBit == DIGIM_STOP_BITS_ONE) stops = 1;
    // The pattern holds whole symbols only, so one and a half stop bits take two places.
    if (s.AsyncStopBit == DIGIM_STOP_BITS_ONE_AND_HALF || s.AsyncStopBit == DIGIM_STOP_BITS_TWO) stops = 2;
    for (int i = 0; i < stops && n < 16; ++i, ++n) {
        // Stop bits have the level opposite to the start bit, and are high when there is no start
        // bit. Low ones need no change, as the shifted pattern already has zeros there.
        if (s.AsyncStartBit != DIGIM_START_BIT_HIGH) p |= 0x8000u >> n;
    }
    *numSymbols = n;
    return static_cast<uint16_t>(p);
}

}  // namespace

// The table has a row for each code from 0 to 31, so '~' comes back only for a code outside that
// range. The shift markers are not filtered out: 31 gives a tab and 27 a line feed.
int MODEM_BaudotChar(int code, int shift)
{
    for (const BaudotRow& row : kBaudot) {
        if (row.code == code) return shift == MODEM_SHIFT_FIGURES ? row.figures : row.letters;
    }
    return '~';
}

// Gives -1 both for a character that works in either shift, such as a space, and for one with no
// code, so the result alone does not tell whether it can be sent.
int MODEM_BaudotShiftNeeded(int character)
{
    const int c = std::toupper(character & 0xFF);
    bool inLetters = false;
    bool inFigures = false;
    for (const BaudotRow& row : kBaudot) {
        if (row.code == MODEM_BAUDOT_LTRS || row.code == MODEM_BAUDOT_FIGS) continue;
        inLetters = inLetters || row.letters == c;
        inFigures = inFigures || row.figures == c;
    }
    if (inLetters && !inFigures) return MODEM_SHIFT_LETTERS;
    if (inFigures && !inLetters) return MODEM_SHIFT_FIGURES;
    return -1;
}

// Packs two-bit symbols from bit 15 down: 1 is a dot, 2 a dash, 3 the end of the character. 'A'
// (.-) is 0x4000 + 0x2000 + 0x0C00 = 0x6C00. The loop stops at shift 2 at the latest, which leaves
// room for the end symbol after up to seven elements.
uint16_t MODEM_MorseWord(int character)
{
    const int c = std::toupper(character & 0xFF);
    // Negative values are refused by themselves, since the mask above would turn some of them into
    // valid characters.
    if (character < 0 || c < 0x20 || c > 0x5A) return 0;
    if (c == ' ') return 0xF000;  // two end-of-character symbols
    const char* text = kMorse[c - 0x20];
    if (*text == '\0') return 0;
    uint32_t word = 0;
    int shift = 14;
    for (; *text != '\0' && shift >= 2; ++text, shift -= 2) word |= (*text == '.' ? 1u : 2u) << shift;
    word |= 3u << shift;
    return static_cast<uint16_t>(word);
}

// Takes a raw code and no character, so the shift markers can be framed this way too. No shift
// state is read or changed.
uint16_t MODEM_EncodeBaudotCode(const t_DigM_Settings& settings, int code, int* numSymbols,
                                int* bitsPerSymbol)
{
    *bitsPerSymbol = 1;
    return Frame(settings, PlaceData(settings, static_cast<uint32_t>(code), 5), 5,
                 static_cast<uint32_t>(code) & 31u, numSymbols);
}

// The pattern starts at bit 15 and *numSymbols says how much of it to send; 0 means there is
// nothing to send, as for a character without a code. A value of -3 asks for the code set's idle
// pattern.
uint16_t MODEM_EncodeChar(const t_DigM_Settings& s, int codeset, int value, int* numSymbols,
                          int* bitsPerSymbol, int* shiftState)
{
    *numSymbols = 0;
    *bitsPerSymbol = 1;
    const bool idle = value == -3;
    switch (codeset) {
    case DIGIM_CODESET_UNKNOWN:
        *numSymbols = 1;
        // The test for a positive value keeps idle at 0: -3 has its lowest bit set and would
        // otherwise be sent as a 1.
        return value > 0 && (value & 1) != 0 ? 0x8000 : 0;
    case DIGIM_CODESET_MORSE: {
        const uint16_t word = idle ? 0 : MODEM_MorseWord(value);
        uint16_t w = word;
        int n = 0;
        // Counts symbols by shifting pairs out until nothing is left, which works because no
        // symbol is coded as 0. 0x6C00 goes to 0xB000, 0xC000 and 0, so 'A' has 3.
        while (w != 0 && n < 8) {
            w = static_cast<uint16_t>(w << 2);
            ++n;
        }
        *numSymbols = n;
        *bitsPerSymbol = 2;
        return word;
    }
    case DIGIM_CODESET_BAUDOT: {
        const int c = idle ? 0 : std::toupper(value & 0xFF);
        const int current = shiftState != nullptr ? *shiftState : MODEM_SHIFT_LETTERS;
        int code = -1;
        // The current shift's column is tried first in each row. A match in the other column
        // changes *shiftState, but the pattern holds the character alone, without a shift marker:
        // '5' in letters shift gives code 16 and sets figures. Idle matches the zero row in either
        // shift.
        for (const BaudotRow& row : kBaudot) {
            if ((current == MODEM_SHIFT_FIGURES ? row.figures : row.letters) == c) {
                code = row.code;
            } else if (row.letters == c) {
                code = row.code;
                if (shiftState != nullptr) *shiftState = MODEM_SHIFT_LETTERS;
            } else if (row.figures == c) {
                code = row.code;
                if (shiftState != nullptr) *shiftState = MODEM_SHIFT_FIGURES;
            }
            if (code >= 0) break;
        }
        if (code < 0) return 0;
        return MODEM_EncodeBaudotCode(s, code, numSymbols, bitsPerSymbol);
    }
    case DIGIM_CODESET_ASCII7:
    case DIGIM_CODESET_ASCII8: {
        const int bits = codeset == DIGIM_CODESET_ASCII7 ? 7 : 8;
        int v = value;
        // Idle data has the level of the stop bits: all ones normally, all zeros after a high
        // start bit.
        if (idle) v = s.AsyncStartBit == DIGIM_START_BIT_HIGH ? 0 : (1 << bits) - 1;
        const uint32_t data = static_cast<uint32_t>(v) & ((1u << bits) - 1u);
        return Frame(s, PlaceData(s, data, bits), bits, data, numSymbols);
    }
    case DIGIM_CODESET_PSEUDO_RANDOM8: {
        uint32_t x = prngState.load();
        uint32_t next;
        do {
            // A failed exchange reloads x and the step is computed again, so two channels never
            // take the same step of the generator.
            next = x * 3141592621u + 1u;
        } while (!prngState.compare_exchange_weak(x, next));
        *numSymbols = 8;
        // The upper byte of the low 16 bits is already left-aligned for eight symbols. It is sent
        // without framing, and the value passed in is ignored.
        return static_cast<uint16_t>(next & 0xFF00u);
    }
    default:
        return 0;
    }
}

uint16_t MODEM_EncodeForLink(const T_DigM_ModemLink& link, int codeset, int value, int* numSymbols,
                             int* bitsPerSymbol, int* shiftState)
{
    // The link's own encoder takes precedence and needs no settings record; without either, zero
    // symbols are reported.
    if (link.EncodeChar != nullptr) {
        return link.EncodeChar(link.User, link.Channel, codeset, value, numSymbols, bitsPerSymbol, shiftState);
    }
    if (link.Settings == nullptr) {
        *numSymbols = 0;
        return 0;
    }
    return MODEM_EncodeChar(*link.Settings, codeset, value, numSymbols, bitsPerSymbol, shiftState);
}
