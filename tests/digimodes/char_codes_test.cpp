// The character codes: the Varicode table against the published one and its word rules, the
// extension to 256 characters, the receive decoders, and the Baudot, Morse and serial framing
// of the encoder.
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "digimode_test_support.h"
#include "digimodes/char_codes.h"
#include "digimodes/char_rings.h"

namespace char_codes_test {

namespace {

// A table word is left-aligned: its first transmitted bit is bit 15. Varicode words end in 1, so
// the last set bit marks the length and the zeros below it are padding; 0xC000 gives "11". A zero
// word has no set bit, leaves `last` at -1 and gives an empty text, which ValidWord rejects.
std::string WordText(uint16_t word)
{
    std::string s;
    int last = -1;
    for (int i = 0; i < 16; ++i)
        if (word & (0x8000u >> i)) last = i;
    for (int i = 0; i <= last; ++i) s += (word & (0x8000u >> i)) ? '1' : '0';
    return s;
}

// Reads lines of a decimal code and its word, skipping blank lines and those starting with '#'.
// Codes outside 0 to 127 are ignored, and a repeated code keeps its last word. If the fixture
// cannot be opened, all 128 entries stay empty.
std::vector<std::string> PublishedVaricode()
{
    std::ifstream in(std::string(TELVORO_FIXTURES_DIR) + "/digimodes/psk31_varicode.txt");
    std::vector<std::string> table(128);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int code = -1;
        std::string word;
        fields >> code >> word;
        if (code >= 0 && code < 128) table[code] = word;
    }
    return table;
}

// Two zeros in a row separate characters on the air, so a word must not contain "00", and it must
// start and end with 1 for the gap to be recognised exactly.
bool ValidWord(const std::string& w)
{
    return !w.empty() && w.front() == '1' && w.back() == '1' && w.find("00") == std::string::npos;
}

TEST(VaricodeTable, FirstHalfIsThePublishedCode)
{
    const std::vector<std::string> published = PublishedVaricode();
    for (int c = 0; c < 128; ++c) {
        // Stops at the first missing entry, so an unreadable fixture gives one failure instead of
        // 128.
        ASSERT_FALSE(published[c].empty()) << c;
        EXPECT_EQ(WordText(DIGIMODE_VaricodeTable[c]), published[c]) << "character " << c;
    }
}

TEST(VaricodeTable, EveryWordFollowsTheRulesAndIsDistinct)
{
    std::set<std::string> seen;
    for (int c = 0; c < 256; ++c) {
        const std::string w = WordText(DIGIMODE_VaricodeTable[c]);
        EXPECT_TRUE(ValidWord(w)) << c << ": " << w;
        // `second` is false when the word was already in the set; a shared word could not be
        // decoded to one character.
        EXPECT_TRUE(seen.insert(w).second) << c << ": " << w;
    }
}

// Rebuilds the upper half independently: candidates are counted up within each length, and those
// that are valid and not taken by the lower half are numbered from 128 on.
TEST(VaricodeTable, SecondHalfTakesTheUnusedWordsByLengthThenValue)
{
    std::set<std::string> used;
    for (int c = 0; c < 128; ++c) used.insert(WordText(DIGIMODE_VaricodeTable[c]));
    std::vector<std::string> expected;
    for (int length = 1; expected.size() < 128; ++length) {
        // Values with leading zeros are generated too, but ValidWord drops them, so each word is
        // found only at its own length. Both loops stop at 128 words.
        for (unsigned v = 0; v < (1u << length) && expected.size() < 128; ++v) {
            std::string w;
            for (int i = length - 1; i >= 0; --i) w += ((v >> i) & 1) ? '1' : '0';
            if (ValidWord(w) && !used.count(w)) expected.push_back(w);
        }
    }
    for (int c = 128; c < 256; ++c) EXPECT_EQ(WordText(DIGIMODE_VaricodeTable[c]), expected[c - 128]) << c;
    // The two fixed words pin the ends of the range without relying on the search above.
    EXPECT_EQ(WordText(DIGIMODE_VaricodeTable[128]), "1110111101");
    EXPECT_EQ(WordText(DIGIMODE_VaricodeTable[255]), "101101011011");
}

// The last bit is always 1 and carries no information. Space "1" becomes index 0, e "11" becomes 1
// and t "101" becomes binary 10, which is 2. The longest words have 12 bits, so 11 index bits, or
// 2048 entries, are enough.
TEST(VaricodeTable, DecodeTableIndexIsTheWordWithoutItsLastBit)
{
    uint8_t table[2048];
    DIGIMODE_BuildVaricodeDecodeTable(table);
    EXPECT_EQ(table[0], ' ');
    EXPECT_EQ(table[1], 'e');
    EXPECT_EQ(table[2], 't');
}

class BitDecoderTest : public DigimodeEngineTest {
protected:
    // The decoder takes signed soft values, so a 0 bit is sent as -1 and not as 0.
    void SendBits(const std::string& bits)
    {
        for (char b : bits) DIGIMODE_PutRxBit(0, b == '1' ? 1.0f : -1.0f, 0.0, 0.0);
    }
    // Drains the ring of channel 0 until a negative result says it is empty. Character 0 is a
    // valid entry and does not end the loop.
    std::vector<int> Received()
    {
        std::vector<int> out;
        for (int c; (c = DIGIMODE_GetRxChar(0)) >= 0;) out.push_back(c);
        return out;
    }
};

TEST_F(BitDecoderTest, EveryCharacterComesBackThroughTheVaricodeDecoder)
{
    DigiModeVars[0].Params.CodesetNr = DIGIM_CODESET_VARICODE;
    // A gap ahead of the first word gives the decoder a clean character boundary.
    SendBits("00");
    std::vector<int> expected;
    for (int c = 0; c < 256; ++c) {
        SendBits(WordText(DIGIMODE_VaricodeTable[c]) + "00");
        expected.push_back(c);
    }
    EXPECT_EQ(Received(), expected);
}

TEST_F(BitDecoderTest, VaricodeBitsGiveSpaceEAndT)
{
    DigiModeVars[0].Params.CodesetNr = DIGIM_CODESET_VARICODE;
    // Splits into 1, 00, 11, 00, 101, 00; the final gap is needed to deliver the t.
    SendBits("100110010100");
    EXPECT_EQ(Received(), (std::vector<int>{' ', 'e', 't'}));
}

TEST_F(BitDecoderTest, RawBitsBecomeDigitCharacters)
{
    DigiModeVars[0].Params.CodesetNr = DIGIM_CODESET_UNKNOWN;
    SendBits("101");
    EXPECT_EQ(Received(), (std::vector<int>{'1', '0', '1'}));
}

// A start bit setting of 0 means none, 1 low and 2 high. Parity is 0 for none, 1 even and 2 odd.
// The expected values are the raw code numbers, so Baudot 'A' is 3 and not a letter.
struct T_SerialCase {
    const char* name;
    int codeset;
    int startBit, parity, stopBits, msbFirst;
    std::string bits;
    std::vector<int> expected;
};

TEST_F(BitDecoderTest, SerialFramesDecodeToRawValuesWithParityMarks)
{
    const std::vector<T_SerialCase> cases = {
        // Baudot 'A' (3): start 0, LSB first 1,1,0,0,0, stop 1.
        {"baudot", 2, 1, 0, 1, 0, "1" "0" "11000" "1" "1", {3}},
        // ASCII 8 'A' 0x41 even parity correct (two ones -> parity bit 0).
        {"even ok", 4, 1, 1, 1, 0, "0" "10000010" "0" "1", {0x41}},
        // The same frame with a wrong parity bit gets the mark.
        {"even bad", 4, 1, 1, 1, 0, "0" "10000010" "1" "1", {0x41 + 8192}},
        // Odd parity: 0x41 has two ones, so the parity bit is 1.
        {"odd ok", 4, 1, 2, 1, 0, "0" "10000010" "1" "1", {0x41}},
        // No start bit: the first bit after hunting is data; MSB first.
        {"no start", 3, 0, 0, 0, 1, "1000001", {0x41}},
        // Start bit high (line low when idle), stop bits low.
        {"high start", 3, 2, 0, 1, 0, "1" "1000001" "0", {0x41}},
        // ASCII 7 idle value (127) is not delivered.
        {"idle", 3, 1, 0, 1, 0, "0" "1111111" "1", {}},
    };
    for (const T_SerialCase& c : cases) {
        DIGIMODE_SetMode(0, DIGIM_OPMODE_CHARACTERS);  // resets the serial decoder
        t_DigM_Settings& s = DigiModeSettings[0];
        s.AsyncStartBit = c.startBit;
        s.AsyncParityBit = c.parity;
        s.AsyncStopBit = c.stopBits;
        s.AsyncMsbFirst = c.msbFirst;
        DigiModeVars[0].Params.CodesetNr = c.codeset;
        // Discards anything still in the ring, so that a case sees only its own characters.
        Received();
        SendBits(c.bits);
        EXPECT_EQ(Received(), c.expected) << c.name;
    }
}

struct T_EncodeCase {
    const char* name;
    int codeset;
    int character;
    int startBit, parity, stopBits, msbFirst;
    std::string bits;  // the symbols sent, first first (Morse: 2-bit symbols as digits 1..3)
};

// Reads the pattern from bit 15 down. With two bits per symbol the first symbol is in bits 15 and
// 14: 0x7000 with two symbols is 01, 11 and gives "13".
std::string PatternText(uint16_t pattern, int symbols, int bitsPerSymbol)
{
    std::string s;
    for (int i = 0; i < symbols; ++i) {
        if (bitsPerSymbol == 2)
            s += static_cast<char>('0' + ((pattern >> (14 - 2 * i)) & 3));
        else
            s += (pattern & (0x8000u >> i)) ? '1' : '0';
    }
    return s;
}

TEST_F(DigimodeEngineTest, EncoderGivesTheFramedPatterns)
{
    // Serial frames are start, data, parity, stop. For 'C' (0x43) the data is 1100001 LSB first;
    // its three ones make the even parity bit 1 and the odd one 0. A stop setting of 3 gives two
    // stop bits. In Morse 1 is a dot, 2 a dash and 3 a gap. Character -3 is the idle code, and raw
    // mode sends only the lowest bit.
    const std::vector<T_EncodeCase> cases = {
        {"baudot A", 2, 'A', 1, 0, 1, 0, "0110001"},
        {"baudot a lower", 2, 'a', 1, 0, 1, 0, "0110001"},
        {"baudot msb first", 2, 'A', 1, 0, 1, 1, "0000111"},
        {"baudot two stops", 2, 'E', 1, 0, 3, 0, "01000011"},
        {"ascii8 C1 lsb first", 4, 0xC1, 1, 0, 1, 0, "0100000111"},
        {"ascii7 even parity", 3, 'C', 1, 1, 1, 0, "0110000111"},
        {"ascii7 odd parity", 3, 'C', 1, 2, 1, 0, "0110000101"},
        {"ascii7 parity 1", 3, 'A', 1, 4, 1, 0, "0100000111"},
        {"ascii7 parity 0", 3, 'A', 1, 3, 1, 0, "0100000101"},
        {"ascii7 high start", 3, 'A', 2, 0, 1, 0, "110000010"},
        {"ascii7 idle", 3, -3, 1, 0, 1, 0, "011111111"},
        {"morse E", 1, 'E', 1, 0, 1, 0, "13"},
        {"morse space", 1, ' ', 1, 0, 1, 0, "33"},
        {"morse 0", 1, '0', 1, 0, 1, 0, "222223"},
        {"morse end of work", 1, '*', 1, 0, 1, 0, "1112123"},
        {"morse none", 1, '#', 1, 0, 1, 0, ""},
        {"varicode e", 5, 'e', 1, 0, 1, 0, "1100"},
        {"varicode idle", 5, -3, 1, 0, 1, 0, "0"},
        {"raw odd", 0, 3, 1, 0, 1, 0, "1"},
        {"raw even", 0, 2, 1, 0, 1, 0, "0"},
    };
    for (const T_EncodeCase& c : cases) {
        t_DigM_Settings& s = DigiModeSettings[0];
        s.AsyncStartBit = c.startBit;
        s.AsyncParityBit = c.parity;
        s.AsyncStopBit = c.stopBits;
        s.AsyncMsbFirst = c.msbFirst;
        // Starting at -1 makes an encoder that leaves the count unset show up as an empty text.
        int symbols = -1;
        int bits = -1;
        int shift = 0;
        const uint16_t p = DIGIMODE_EncodeChar(0, c.codeset, c.character, &symbols, &bits, &shift);
        EXPECT_EQ(PatternText(p, symbols, bits), c.bits) << c.name;
    }
}

// The caller holds the shift state and must pass the same variable to successive calls: 0 is the
// letter column, 1 the figure column. '5' moves it to 1 and 'T' back to 0.
TEST_F(DigimodeEngineTest, BaudotKeepsAndChangesTheShiftState)
{
    int symbols = 0;
    int bits = 0;
    int shift = 0;
    DIGIMODE_EncodeChar(0, 2, '5', &symbols, &bits, &shift);
    EXPECT_EQ(shift, 1);
    // A space exists in both columns: the shift stays.
    DIGIMODE_EncodeChar(0, 2, ' ', &symbols, &bits, &shift);
    EXPECT_EQ(shift, 1);
    DIGIMODE_EncodeChar(0, 2, 'T', &symbols, &bits, &shift);
    EXPECT_EQ(shift, 0);
}

// The same character is encoded 20 times and must still give varying patterns. The eight one-bit
// symbols fill the upper byte, so the lower one stays zero.
TEST_F(DigimodeEngineTest, PseudoRandomCodeGivesEightChangingBits)
{
    int symbols = 0;
    int bits = 0;
    std::set<uint16_t> patterns;
    for (int i = 0; i < 20; ++i) {
        const uint16_t p = DIGIMODE_EncodeChar(0, 8, 'x', &symbols, &bits, nullptr);
        EXPECT_EQ(symbols, 8);
        EXPECT_EQ(p & 0xFF, 0);
        patterns.insert(p);
    }
    // Twenty draws from 256 patterns may repeat, so only more than ten different ones are
    // required.
    EXPECT_GT(patterns.size(), 10u);
}

TEST(ReverseBits, MovesBitIToFifteenMinusI)
{
    EXPECT_EQ(DIGIMODE_ReverseBits16(0x0001), 0x8000);
    EXPECT_EQ(DIGIMODE_ReverseBits16(0x0003), 0xC000);
    // An asymmetric value: 0001 0010 0011 0100 read backwards is 0010 1100 0100 1000. Swapping
    // only the bytes would give 0x3412 and fail.
    EXPECT_EQ(DIGIMODE_ReverseBits16(0x1234), 0x2C48);
}

}  // namespace

}  // namespace char_codes_test
