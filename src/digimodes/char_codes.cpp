// The character codes of the digital modes and their encoder and bit decoders.
#include "digimodes/char_codes.h"

#include <array>
#include <atomic>
#include <cctype>
#include <string_view>

#include "digimodes/char_rings.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/modem_channel_link.h"

namespace {

// The PSK31 Varicode of the characters 0..127, first bit first.
constexpr std::array<std::string_view, 128> kVaricode0To127 = {
    "1010101011", "1011011011", "1011101101", "1101110111", "1011101011", "1101011111",
    "1011101111", "1011111101", "1011111111", "11101111",   "11101",      "1101101111",
    "1011011101", "11111",      "1101110101", "1110101011", "1011110111", "1011110101",
    "1110101101", "1110101111", "1101011011", "1101101011", "1101101101", "1101010111",
    "1101111011", "1101111101", "1110110111", "1101010101", "1101011101", "1110111011",
    "1011111011", "1101111111", "1",          "111111111",  "101011111",  "111110101",
    "111011011",  "1011010101", "1010111011", "101111111",  "11111011",   "11110111",
    "101101111",  "111011111",  "1110101",    "110101",     "1010111",    "110101111",
    "10110111",   "10111101",   "11101101",   "11111111",   "101110111",  "101011011",
    "101101011",  "110101101",  "110101011",  "110110111",  "11110101",   "110111101",
    "111101101",  "1010101",    "111010111",  "1010101111", "1010111101", "1111101",
    "11101011",   "10101101",   "10110101",   "1110111",    "11011011",   "11111101",
    "101010101",  "1111111",    "111111101",  "101111101",  "11010111",   "10111011",
    "11011101",   "10101011",   "11010101",   "111011101",  "10101111",   "1101111",
    "1101101",    "101010111",  "110110101",  "101011101",  "101110101",  "101111011",
    "1010101101", "111110111",  "111101111",  "111111011",  "1010111111", "101101101",
    "1011011111", "1011",       "1011111",    "101111",     "101101",     "11",
    "111101",     "1011011",    "101011",     "1101",       "111101011",  "10111111",
    "11011",      "111011",     "1111",       "111",        "111111",     "110111111",
    "10101",      "10111",      "101",        "110111",     "1111011",    "1101011",
    "11011111",   "1011101",    "111010101",  "1010110111", "110111011",  "1010110101",
    "1011010111", "1110110101"};

// Puts the first bit sent into bit 15: "1011" becomes 0xB000. The length is not stored; it can be
// recovered because a Varicode word ends in 1, so zeros after the last 1 are padding.
constexpr uint16_t LeftAligned(std::string_view bits)
{
    uint16_t w = 0;
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') w = static_cast<uint16_t>(w | (0x8000u >> i));
    return w;
}

// Two zeros in a row separate characters on the air, so a usable word starts and ends with 1 and
// has no 00 inside. Of three bits, 101 and 111 pass, while 110 and 011 fail. The length must be at
// least 1.
constexpr bool ValidVaricode(unsigned word, int length)
{
    if ((word & 1u) == 0 || ((word >> (length - 1)) & 1u) == 0) return false;
    for (int i = 0; i + 1 < length; ++i)
        if (((word >> i) & 3u) == 0) return false;
    return true;
}

// 0..127 as published; 128..255 the remaining valid words by length, then by value.
constexpr std::array<uint16_t, 256> BuildVaricode()
{
    std::array<uint16_t, 256> table{};
    for (int c = 0; c < 128; ++c) table[c] = LeftAligned(kVaricode0To127[c]);
    int next = 128;
    // There are 232 valid words of up to 11 bits and 376 of up to 12, so the 128 free places are
    // filled by length 12 at the latest.
    for (int length = 1; length <= 14 && next < 256; ++length) {
        for (unsigned word = 0; word < (1u << length) && next < 256; ++word) {
            if (!ValidVaricode(word, length)) continue;
            // Aligned before the comparison, since the table holds its words that way.
            const uint16_t left = static_cast<uint16_t>(word << (16 - length));
            bool used = false;
            // Checking the first 128 entries is enough: generated words differ from each other,
            // because each ends in its own last 1 and none comes up twice.
            for (int c = 0; c < 128; ++c) used = used || table[c] == left;
            if (!used) table[next++] = left;
        }
    }
    return table;
}

constexpr std::array<uint16_t, 256> kVaricode = BuildVaricode();

// International Morse of 0x20..0x5A ('.' dot, '-' dash); "" = no code, " " = the space.
constexpr std::array<std::string_view, 0x5B - 0x20> kMorse = {
    " ",      "",       "",       "",       "",      "",       "",      "",       // 20..27
    "",       "",       "...-.-", ".-.-.",  "--..--", "",      ".-.-.-", "-..-.", // 28..2F
    "-----",  ".----",  "..---",  "...--",  "....-", ".....",  "-....", "--...",  // 30..37
    "---..",  "----.",  "",       "",       "",      "-...-",  "",      "..--..", // 38..3F
    "",       ".-",     "-...",   "-.-.",   "-..",   ".",      "..-.",  "--.",    // 40..47
    "....",   "..",     ".---",   "-.-",    ".-..",  "--",     "-.",    "---",    // 48..4F
    ".--.",   "--.-",   ".-.",    "...",    "-",     "..-",    "...-",  ".--",    // 50..57
    "-..-",   "-.--",   "--.."};                                                  // 58..5A

// Packs two bits per element from the top: 1 for a dot, 2 for a dash, then 3 as the end mark. ".-"
// becomes 01 10 11, or 0x6C00. The longest codes here have six elements, so the end mark still
// fits.
constexpr uint16_t MorseWordOf(std::string_view s)
{
    if (s.empty()) return 0;
    unsigned w = 0;
    int pos = 14;
    // The space is two end marks. In on-off keying each lasts two periods, and with the three
    // periods that close the character before it this makes the seven of a word space.
    if (s == " ") return static_cast<uint16_t>((3u << 14) | (3u << 12));
    for (char c : s) {
        w |= (c == '.' ? 1u : 2u) << pos;
        pos -= 2;
    }
    w |= 3u << pos;
    return static_cast<uint16_t>(w);
}

// One five-bit code with its character in either shift; a character that needs no particular shift
// stands in both columns.
struct T_BaudotRow {
    int code;
    char letters;
    char figures;
};

// Searched in this order; the tab of LTRS and the line feed of FIGS mark the shift codes.
constexpr T_BaudotRow kBaudot[32] = {
    {3, 'A', '-'},   {25, 'B', '?'},  {14, 'C', ':'},  {9, 'D', '$'},    {1, 'E', '3'},
    {13, 'F', '!'},  {26, 'G', '&'},  {20, 'H', '#'},  {6, 'I', '8'},    {11, 'J', '\''},
    {15, 'K', '('},  {18, 'L', ')'},  {28, 'M', '.'},  {12, 'N', ','},   {31, '\t', '\t'},
    {4, ' ', ' '},   {24, 'O', '9'},  {22, 'P', '0'},  {23, 'Q', '1'},   {10, 'R', '4'},
    {5, 'S', '\''},  {16, 'T', '5'},  {7, 'U', '7'},   {30, 'V', '='},   {19, 'W', '2'},
    {29, 'X', '/'},  {21, 'Y', '6'},  {17, 'Z', '+'},  {8, '\r', '\r'},  {2, '\n', '\n'},
    {27, '\n', '\n'}, {0, '\0', '\0'}};

// Shared by all callers of the random code set, hence atomic.
std::atomic<uint32_t> PseudoRandom{0x12345678u};

int Popcount(unsigned v)
{
    // Each round clears the lowest set bit, so 1011 takes three rounds.
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

}  // namespace

// Spelled out by macros from a compile-time table, so the values are constants and can be used
// during the start-up of other code.
const uint16_t DIGIMODE_VaricodeTable[256] = {
#define V(i) kVaricode[i]
#define V8(i) V(i), V(i + 1), V(i + 2), V(i + 3), V(i + 4), V(i + 5), V(i + 6), V(i + 7)
#define V64(i) V8(i), V8(i + 8), V8(i + 16), V8(i + 24), V8(i + 32), V8(i + 40), V8(i + 48), V8(i + 56)
    V64(0), V64(64), V64(128), V64(192)
#undef V64
#undef V8
#undef V
};

// Filled by DIGIMODE_BuildVaricodeDecodeTable. DIGIMODE_PutRxBit reads it directly, and until it
// is filled every Varicode word is received as character 0.
uint8_t DIGIMODE_VaricodeDecodeTable[2048] = {};

// The index is a word without its last bit, which is 1 in every word and so tells nothing.
// Dropping it lets words of 12 bits fit into 2048 entries. 'a' is 1011 and lands at index 5 (101);
// entries that belong to no word stay 0.
void DIGIMODE_BuildVaricodeDecodeTable(uint8_t table[2048])
{
    for (int j = 0; j < 2048; ++j) table[j] = 0;
    for (int c = 0; c < 256; ++c) {
        unsigned w = DIGIMODE_VaricodeTable[c];
        // A zero word has no lowest 1, and the loop below would not end on it.
        if (w == 0) continue;
        while ((w & 1u) == 0) w >>= 1;  // right-aligned word
        w >>= 1;                         // without its last bit
        if (w < 2048) table[w] = static_cast<uint8_t>(c);
    }
}

uint16_t DIGIMODE_MorseWord(int character)
{
    if (character >= 'a' && character <= 'z') character -= 'a' - 'A';
    // 0 means "no code": the encoder then reports no symbols at all.
    if (character < 0x20 || character > 0x5A) return 0;
    return MorseWordOf(kMorse[character - 0x20]);
}

// Bit 0 goes to bit 15 and so on: 0x0003 becomes 0xC000.
uint16_t DIGIMODE_ReverseBits16(uint16_t value)
{
    uint16_t r = 0;
    for (int i = 0; i < 16; ++i)
        if (value & (1u << i)) r = static_cast<uint16_t>(r | (0x8000u >> i));
    return r;
}

namespace {

// Start, parity and stop bits around the data bits at the top of the pattern; *n grows by
// them (at most 16 symbols).
unsigned FrameSerial(const t_DigM_Settings& s, unsigned pattern, unsigned dataMask, int* n)
{
    // Mode 1 starts with a 0, which the shift brings in at the top; mode 2 needs a 1 put there.
    // Baudot A (code 3) sent low bit first is 0xC000, becomes 0x6000 here, and with one stop bit
    // 0x6200 with seven symbols.
    if (s.AsyncStartBit == 1) {
        pattern >>= 1;
        ++*n;
    } else if (s.AsyncStartBit == 2) {
        pattern = (pattern >> 1) | 0x8000u;
        ++*n;
    }
    // Counted from the data alone, so the start bit does not enter the parity.
    const int ones = Popcount(dataMask);
    bool parity = false;
    switch (s.AsyncParityBit) {
    // Mode 1 makes the number of ones even including the parity bit, mode 2 makes it odd: three
    // ones in the data give a 1 in mode 1 and a 0 in mode 2.
    case 1: parity = (ones & 1) != 0; break;
    case 2: parity = (ones & 1) == 0; break;
    case 4: parity = true; break;
    default: break;
    }
    // Mode 3 has no case above: its bit stays 0 but still takes a place in the frame.
    if (s.AsyncParityBit >= 1 && s.AsyncParityBit <= 4) {
        if (parity && *n < 16) pattern |= 0x8000u >> *n;
        ++*n;
    }
    const int stops = s.AsyncStopBit == 1 ? 1 : (s.AsyncStopBit == 2 || s.AsyncStopBit == 3) ? 2 : 0;
    for (int i = 0; i < stops; ++i) {
        // Stop bits are at the opposite level of the start bit; in mode 2 that is 0, which the
        // pattern already holds.
        if (s.AsyncStartBit != 2 && *n < 16) pattern |= 0x8000u >> *n;
        ++*n;
    }
    if (*n > 16) *n = 16;
    return pattern;
}

// Data bits at the top of the pattern: MSB first, or the first bit sent (bit 0) in bit 15.
unsigned PlaceData(bool msbFirst, unsigned dataMask, int n)
{
    // Code 3 in five bits becomes 0x1800 with the high bit first and 0xC000 with the low bit
    // first. The reversal needs no length, as bit 0 lands in bit 15 for any width.
    return msbFirst ? (dataMask << (16 - n)) : DIGIMODE_ReverseBits16(static_cast<uint16_t>(dataMask));
}

// The encoder of every code set; without settings (no channel) nothing is framed.
uint16_t EncodeWith(const t_DigM_Settings* s, int codeset, int character, int* numSymbols,
                    int* bitsPerSymbol, int* shiftState)
{
    int symbols = 0;
    int bits = 1;
    unsigned pattern = 0;
    const int startBit = s ? s->AsyncStartBit : 1;
    const bool msbFirst = s && s->AsyncMsbFirst != 0;
    bool framing = false;
    unsigned dataMask = 0;
    auto placeData = [&](unsigned code, int n) {
        // Bits beyond the width are cut off, so they can neither disturb the framing nor the
        // parity: in 7 bits, 200 is sent as 72.
        dataMask = code & ((1u << n) - 1u);
        pattern = PlaceData(msbFirst, dataMask, n);
        symbols = n;
        framing = true;
    };
    switch (codeset) {
    case 0:
        pattern = character > 0 && (character & 1) ? 0x8000u : 0u;
        symbols = 1;
        break;
    case 1: {
        pattern = DIGIMODE_MorseWord(character);
        bits = 2;
        unsigned w = pattern;
        // Counts two-bit groups until nothing but zeros is left: "." with its end mark is 0x7000
        // and gives two symbols. A character without a code gives none.
        while (w != 0 && symbols < 8) {
            w = (w << 2) & 0xFFFFu;
            ++symbols;
        }
        break;
    }
    case 2: {
        // The idle value -3 is mapped to 0, which the table's last row sends as code 0.
        int c = character == -3 ? 0 : std::toupper(character & 0xFF);
        int localShift = 0;
        // Without a shift from the caller every call starts in letters.
        int& shift = shiftState ? *shiftState : localShift;
        int code = -1;
        for (const T_BaudotRow& row : kBaudot) {
            // The current column is tried first, so a character found in both, such as the space,
            // leaves the shift alone. A line feed matches code 2, which stands before the FIGS
            // row.
            const char current = shift ? row.figures : row.letters;
            if (current == c) {
                code = row.code;
            } else if (row.letters == c) {
                code = row.code;
                shift = 0;
            } else if (row.figures == c) {
                code = row.code;
                shift = 1;
            }
            if (code >= 0) break;
        }
        // A character in neither column is sent as code 0.
        placeData(code < 0 ? 0u : static_cast<unsigned>(code), 5);
        break;
    }
    case 3:
        // Idle characters have all data bits at the stop level; DIGIMODE_DecodeSerialBit drops the
        // same values on reception.
        placeData(character == -3 ? (startBit == 2 ? 0u : 127u) : static_cast<unsigned>(character), 7);
        break;
    case 4:
        placeData(character == -3 ? (startBit == 2 ? 0u : 255u) : static_cast<unsigned>(character), 8);
        break;
    case 5:
        if (character == -3) {
            // Idle is a single 0, so a row of them reads as a long separator.
            pattern = 0;
            symbols = 1;
        } else {
            pattern = DIGIMODE_VaricodeTable[character & 0xFF];
            int length = 0;
            for (int i = 0; i < 16 && length == 0; ++i)
                if (pattern & (1u << i)) length = 16 - i;  // the word ends at its lowest 1
            // Two zeros follow the word as separator: "11" is sent as 1100, four symbols.
            symbols = length + 2 > 16 ? 16 : length + 2;
        }
        break;
    case 8: {
        uint32_t x = PseudoRandom.load();
        uint32_t next;
        do {
            // If another thread was faster, the exchange reloads x and the step is repeated, so no
            // two callers take the same step. Overflow of the product wraps and is part of the
            // generator.
            next = x * 3141592621u + 1u;
        } while (!PseudoRandom.compare_exchange_weak(x, next));
        pattern = next & 0xFF00u;
        symbols = 8;
        break;
    }
    default:
        break;
    }
    if (framing && s) pattern = FrameSerial(*s, pattern, dataMask, &symbols);
    if (numSymbols) *numSymbols = symbols;
    if (bitsPerSymbol) *bitsPerSymbol = bits;
    return static_cast<uint16_t>(pattern);
}

}  // namespace

uint16_t DIGIMODE_EncodeChar(int channel, int codeset, int character, int* numSymbols,
                             int* bitsPerSymbol, int* shiftState)
{
    const t_DigM_Settings* s =
        channel >= 0 && channel < DIGIM_NUM_CHANNELS ? &DigiModeSettings[channel] : nullptr;
    // A channel number out of range has no settings, so its characters are encoded without start,
    // parity or stop bits.
    return EncodeWith(s, codeset, character, numSymbols, bitsPerSymbol, shiftState);
}

uint16_t MODEM_EncodeChar(const t_DigM_Settings& settings, int codeset, int value, int* numSymbols,
                          int* bitsPerSymbol, int* shiftState)
{
    return EncodeWith(&settings, codeset, value, numSymbols, bitsPerSymbol, shiftState);
}

uint16_t MODEM_EncodeForLink(const T_DigM_ModemLink& link, int codeset, int value, int* numSymbols,
                             int* bitsPerSymbol, int* shiftState)
{
    // An encoder supplied by the link takes precedence over the settings.
    if (link.EncodeChar != nullptr)
        return link.EncodeChar(link.User, link.Channel, codeset, value, numSymbols, bitsPerSymbol, shiftState);
    if (link.Settings == nullptr) {
        *numSymbols = 0;
        return 0;
    }
    return MODEM_EncodeChar(*link.Settings, codeset, value, numSymbols, bitsPerSymbol, shiftState);
}

// Sends a raw five-bit code without looking up a character. This is how the modulator gets LTRS
// and FIGS out, framed like any other code.
uint16_t MODEM_EncodeBaudotCode(const t_DigM_Settings& settings, int code, int* numSymbols,
                                int* bitsPerSymbol)
{
    const unsigned dataMask = static_cast<unsigned>(code) & 31u;
    int n = 5;
    const unsigned pattern =
        FrameSerial(settings, PlaceData(settings.AsyncMsbFirst != 0, dataMask, 5), dataMask, &n);
    *numSymbols = n;
    *bitsPerSymbol = 1;
    return static_cast<uint16_t>(pattern);
}

// Code 3 is 'A' in letters and '-' in figures. The table covers all 32 codes, so '~' stands for
// values above 31 or below 0.
int MODEM_BaudotChar(int code, int shift)
{
    for (const T_BaudotRow& row : kBaudot)
        if (row.code == code) return shift == MODEM_SHIFT_FIGURES ? row.figures : row.letters;
    return '~';
}

// 'q' needs letters and '1' needs figures. The result is -1 for a character in both columns, such
// as the space, and also for one in neither.
int MODEM_BaudotShiftNeeded(int character)
{
    const int c = std::toupper(character & 0xFF);
    bool inLetters = false;
    bool inFigures = false;
    for (const T_BaudotRow& row : kBaudot) {
        // The characters in these two rows merely mark the shift codes, so they must not count as
        // printable in a column.
        if (row.code == MODEM_BAUDOT_LTRS || row.code == MODEM_BAUDOT_FIGS) continue;
        inLetters = inLetters || row.letters == c;
        inFigures = inFigures || row.figures == c;
    }
    if (inLetters && !inFigures) return MODEM_SHIFT_LETTERS;
    if (inFigures && !inLetters) return MODEM_SHIFT_FIGURES;
    return -1;
}

// A state machine fed one bit per call: 0 waits for the start bit, 1 gathers data, 2 checks parity
// and 3 waits out the stop bits. It returns true once per character, at its last data or parity
// bit. Idle characters return false, although the destination is written for them too.
bool DIGIMODE_DecodeSerialBit(int channel, float bitValue, int* destination)
{
    if (channel < 0 || channel >= DIGIM_NUM_CHANNELS) return false;
    t_DigM_Vars& v = DigiModeVars[channel];
    const t_DigM_Settings& s = DigiModeSettings[channel];
    const int bit = bitValue > 0.0f ? 1 : 0;
    int d;
    int idle;
    switch (v.Params.CodesetNr) {
    case 1: d = 6; idle = 0; break;
    case 2: d = 5; idle = 0; break;
    case 3: d = 7; idle = s.AsyncStartBit == 2 ? 0 : 127; break;
    case 4: d = 8; idle = s.AsyncStartBit == 2 ? 0 : 255; break;
    case 11: d = 1; idle = 0; break;
    case 12: d = 8; idle = 0; break;
    // The register is unsigned and cannot equal -3, so here every value counts as a character.
    default: d = 1; idle = -3; break;
    }
    const int stops = s.AsyncStopBit == 1 ? 1 : (s.AsyncStopBit == 2 || s.AsyncStopBit == 3) ? 2 : 0;
    const int stopLevel = s.AsyncStartBit == 2 ? 0 : 1;
    bool complete = false;
    auto finish = [&]() {
        complete = true;
        if (stops > 0) {
            // The character is handed on before its stop bits arrive; they only delay the hunt for
            // the next start bit.
            v.SerialState = 3;
            v.SerialCount = stops;
        } else {
            v.SerialState = 0;
        }
    };
    switch (v.SerialState) {
    case 0:
        v.SerialRegister = 0;
        v.SerialCount = 0;
        if (s.AsyncStartBit == 0) {
            v.SerialState = 1;
            // Without a start bit this bit already is the first data bit.
            return DIGIMODE_DecodeSerialBit(channel, bitValue, destination);
        }
        if ((s.AsyncStartBit == 1 && bit == 0) || (s.AsyncStartBit == 2 && bit == 1)) v.SerialState = 1;
        break;
    case 1:
        // The first bit goes to the top of the word or to bit 0, mirroring PlaceData on the
        // sending side.
        if (bit)
            v.SerialRegister = static_cast<uint16_t>(
                v.SerialRegister | (1u << (s.AsyncMsbFirst ? d - 1 - v.SerialCount : v.SerialCount)));
        if (++v.SerialCount >= d) {
            if (s.AsyncParityBit != 0)
                v.SerialState = 2;
            else
                finish();
        }
        break;
    case 2: {
        // x is 0 when data and parity bit together hold an even number of ones. Modes 3 and 4 are
        // read past without a check.
        const int x = (Popcount(v.SerialRegister & ((1u << d) - 1u)) + bit) & 1;
        // The mark also makes the value differ from the idle one, so a damaged idle character is
        // passed on.
        if ((s.AsyncParityBit == 1 && x == 1) || (s.AsyncParityBit == 2 && x == 0))
            v.SerialRegister = static_cast<uint16_t>(v.SerialRegister | DIGIM_RX_PARITY_ERROR);
        finish();
        break;
    }
    case 3:
        // Only bits at the stop level count, so the next start bit is not looked for until the
        // line has rested long enough.
        if (bit == stopLevel) --v.SerialCount;
        if (v.SerialCount <= 0) v.SerialState = 0;
        break;
    default:
        v.SerialState = 0;
    }
    if (!complete) return false;
    if (destination) *destination = v.SerialRegister;
    return v.SerialRegister != idle;
}

void DIGIMODE_PutRxBit(int channel, float bitValue, double value1, double /*value2*/)
{
    if (!DIGIMODE_ChannelReady(channel)) return;
    t_DigM_Vars& v = DigiModeVars[channel];
    const int b = bitValue > 0.0f ? 1 : 0;
    const int codeset = v.Params.CodesetNr;
    if (codeset >= 1 && codeset <= 4) {
        int value = 0;
        if (DIGIMODE_DecodeSerialBit(channel, bitValue, &value)) DIGIMODE_PutRxChar(channel, value);
    } else if (codeset == 5) {
        // A second 0 in a row ends the word and is not shifted in. For "11" the register then
        // holds 110; the shift by two removes the first separator 0 and the word's last 1, leaving
        // index 1.
        if (b == 0 && v.VaricodePrevZero) {
            if (v.VaricodeRegister != 0) {
                DIGIMODE_PutRxChar(channel,
                                   DIGIMODE_VaricodeDecodeTable[(v.VaricodeRegister >> 2) & 2047]);
                // Cleared so that further zeros of an idle signal deliver nothing more.
                v.VaricodeRegister = 0;
            }
        } else {
            v.VaricodeRegister = static_cast<uint16_t>((v.VaricodeRegister << 1) | b);
            v.VaricodePrevZero = b == 0;
        }
    } else if (codeset == 11) {
        v.Rtcm.PutBit(b, value1);
    } else if (codeset != 12) {
        // Other code sets show the raw bits as the characters '0' and '1'; for 12 nothing is
        // stored here.
        DIGIMODE_PutRxChar(channel, '0' + b);
    }
}
