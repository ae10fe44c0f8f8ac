// The RTCM SC-104 decoder: parity, word sync at any bit offset, the text of the messages, the
// correction table with its validity, rejected message types, and gpsdecode as the yardstick
// of the same words sent as RTCM-104 serial bytes.
#include "digimodes/rtcm_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "modem_test_support.h"
#include "rtcm_fixture.h"
#include "support/test_support.h"

namespace rtcm_decoder_test {

namespace {

// Sends one 30-bit word to the decoder, bit 29 first. The caller's clock is passed by reference
// and moves on 0.01 s per bit, the bit length at 100 bit/s, so a word lasts 0.3 s and time runs on
// from one call to the next.
void FeedWord(CRtcmDec& dec, uint32_t word, double& time)
{
    for (int i = 29; i >= 0; --i) {
        dec.PutBit(static_cast<int>((word >> i) & 1u), time);
        time += 0.01;
    }
}

// Turns the receive ring into a string that can be compared. Entries from 0 to 255 become one byte
// each; a timestamp and any other value get a mark of their own, so an unexpected entry shows up
// in a failed comparison.
std::string Text(const modem_test::Channel& ch)
{
    std::string s;
    for (int v : ch.rx) {
        if (v == DIGIM_RX_TIMESTAMP) {
            s += "<T>";
        } else if (v >= 0 && v < 256) {
            s.push_back(static_cast<char>(v));
        } else {
            s += "<?>";
        }
    }
    return s;
}

// One decoder on a channel of its own, with a clock that Words carries on. ch is declared before
// dec, so it is built first and destroyed last and outlives the decoder linked to it.
struct Decoder {
    modem_test::Channel ch;
    CRtcmDec dec;
    double time = 1000.0;
    Decoder(const char* rejected = "", int displayMode = 0)
    {
        ch.settings.symbol_rate = 100.0;
        ch.settings.ChrDisplayMode = displayMode;
        std::snprintf(ch.settings.RejectedMessages, sizeof(ch.settings.RejectedMessages), "%s", rejected);
        dec.Init(ch.Link());
    }
    void Words(const std::vector<uint32_t>& words)
    {
        for (uint32_t w : words) FeedWord(dec, w, time);
    }
};

TEST(RtcmDecoder, FixtureWordsPassParityInTurn)
{
    // The last two bits of a word, D29 and D30, enter the parity of the next, so the words have to
    // be checked in order. The first word is checked with 0; it ends in binary 01, so the second
    // is checked with 1.
    uint32_t previous = 0;
    for (uint32_t w : kFixture) {
        uint32_t word = 0;
        EXPECT_TRUE(RTCM_CheckParity(previous, w, &word)) << std::hex << w;
        // Bit 30 stays clear for a word that passes, even where the word before ended with D30 =
        // 1. The failing call at the end of the test sets it.
        EXPECT_EQ(word & 0x40000000u, 0u);
        previous = w & 3u;
    }
    // A flipped data bit or a wrong D30* fails.
    EXPECT_FALSE(RTCM_CheckParity(0, kFixture[0] ^ 0x00100000u, nullptr));
    uint32_t word = 0;
    EXPECT_FALSE(RTCM_CheckParity(1, kFixture[0], &word));
    EXPECT_NE(word & 0x40000000u, 0u);
}

TEST(RtcmDecoder, FixtureGivesHeaderCorrectionsAndTable)
{
    Decoder d;
    // Three words that pass parity bring the decoder into sync, and the last ends with D29 = D30 =
    // 0, which the parity of the fixture's first word needs. They add nothing to the text compared
    // below.
    d.Words(Filler(3, 1));
    d.Words(kFixture);
    EXPECT_TRUE(d.dec.IsSynchronised());
    EXPECT_EQ(Text(d.ch), "\r<T>" + kFixtureText);
    // The third fixture word carries the data 0x0504D2: scale 0, UDRE 0, satellite 5 and the PRC
    // 0x04D2 = 1234 in steps of 0.02 m, which makes 24.68 m.
    EXPECT_NEAR(d.dec.GetPrc(5), 24.68, 1e-4);
    EXPECT_NEAR(d.dec.GetRrc(5), -0.006, 1e-6);
    EXPECT_NEAR(d.dec.GetPrc(12), -50.0, 1e-4);
    EXPECT_NEAR(d.dec.GetRrc(12), 0.020, 1e-6);
    // Satellite 29 has its scale bit set, which makes the steps 16 times as large: 300 times 0.32
    // m is 96 m, and -1 times 0.032 m/s is -0.032 m/s.
    EXPECT_NEAR(d.dec.GetPrc(29), 96.0, 1e-4);
    EXPECT_NEAR(d.dec.GetRrc(29), -0.032, 1e-6);
    // Satellite 6 is not in the message; 33 and -1 are no satellite numbers and get the same
    // answer.
    EXPECT_EQ(d.dec.GetPrc(6), RTCM_NO_VALUE);
    EXPECT_EQ(d.dec.GetPrc(33), RTCM_NO_VALUE);
    EXPECT_EQ(d.dec.GetRrc(-1), RTCM_NO_VALUE);
}

TEST(RtcmDecoder, StreamShiftedByAnyBitCountIsFoundAgain)
{
    // None of these counts is a multiple of 30, so each moves the word boundary to another bit
    // position; 47 is a whole word and 17 bits.
    for (int k : {1, 5, 13, 29, 47}) {
        Decoder d;
        std::mt19937 random(static_cast<uint32_t>(k));
        for (int i = 0; i < k; ++i) d.dec.PutBit(static_cast<int>(random() & 1u), d.time);
        d.Words(Filler(4, 2));
        d.Words(kFixture);
        EXPECT_EQ(Text(d.ch), "\r<T>" + kFixtureText) << "k=" << k;
        EXPECT_NEAR(d.dec.GetPrc(29), 96.0, 1e-4) << "k=" << k;
    }
}

TEST(RtcmDecoder, BrokenParityMarksOnlyTheSatelliteThatUsesTheWord)
{
    Decoder d;
    d.Words(Filler(3, 3));
    std::vector<uint32_t> words = kFixture;
    words[4] ^= 0x00040000u;  // a data bit of the word that carries satellite 12's PRC
    // D29 and D30 of the broken word stay as sent, so the next word, with the IOD of satellite 12
    // and the number of satellite 29, still passes its parity.
    d.Words(words);
    const std::string text = Text(d.ch);
    EXPECT_NE(text.find("SatID=05 UDRE:<1m PRC=+24.68m"), std::string::npos) << text;
    EXPECT_EQ(text.find("SatID=12"), std::string::npos) << text;
    // The error mark follows the line of satellite 5 directly, in place of satellite 12, whose PRC
    // and RRC share the broken word.
    EXPECT_NE(text.find("IOD=77  (ParityError) \r  SatID=29"), std::string::npos) << text;
    EXPECT_EQ(d.dec.GetPrc(12), RTCM_NO_VALUE);
    EXPECT_NEAR(d.dec.GetPrc(5), 24.68, 1e-4);
    EXPECT_NEAR(d.dec.GetPrc(29), 96.0, 1e-4);
}

TEST(RtcmDecoder, RejectedTypeGivesNoTextButKeepsTheTableAndCountsIt)
{
    for (const char* rejected : {"1", "9,1", " 3, 1", "16,7,1"}) {
        Decoder d(rejected);
        d.Words(Filler(3, 4));
        d.Words(kFixture);
        d.Words(Filler(6, 5));  // lets the histogram report come round
        // Not even the carriage return and the timestamp that open a message reach the ring.
        EXPECT_EQ(Text(d.ch), "") << rejected;
        EXPECT_EQ(d.dec.GetSuppressedCount(), 1) << rejected;
        EXPECT_NEAR(d.dec.GetPrc(12), -50.0, 1e-4) << rejected;
        EXPECT_NE(std::string(d.ch.status).find(" Suppr:1"), std::string::npos) << d.ch.status;
    }
    // A list that stops at something else, or names another type, lets the message through.
    for (const char* kept : {"9", "x,1", "12345"}) {
        // The number 12345 counts as a whole, so its first digit does not reject type 1. In the
        // second list reading ends at the x, and the 1 behind it has no effect.
        Decoder d(kept);
        d.Words(Filler(3, 4));
        d.Words(kFixture);
        EXPECT_EQ(Text(d.ch), "\r<T>" + kFixtureText) << kept;
    }
}

TEST(RtcmDecoder, CorrectionsExpireAfterSixtyReceivedSeconds)
{
    // No real time has to pass: the corrections age with the bits fed. Both idle runs together
    // last 61.8 s.
    Decoder d;
    d.Words(Filler(3, 6));
    d.Words(kFixture);
    ASSERT_NEAR(d.dec.GetPrc(5), 24.68, 1e-4);
    // 100 bit/s: 59 more seconds keep it, the 61st second drops it.
    std::vector<uint32_t> idle = Filler(196, 7);
    d.Words(idle);  // 58.8 s
    EXPECT_NEAR(d.dec.GetPrc(5), 24.68, 1e-4);
    d.Words(Filler(10, 8));  // 3 s more
    EXPECT_EQ(d.dec.GetPrc(5), RTCM_NO_VALUE);
}

TEST(RtcmDecoder, HistogramReportAndSyncStatus)
{
    Decoder d;
    // A single bit is enough for a first report, which says NoSync as no word has been received
    // yet.
    d.dec.PutBit(0, d.time);
    EXPECT_EQ(std::string(d.ch.status).rfind("Sync-Histogram: ", 0), 0u) << d.ch.status;
    EXPECT_NE(std::string(d.ch.status).find(" NoSync "), std::string::npos);
    d.Words(Filler(12, 9));
    EXPECT_TRUE(d.dec.IsSynchronised());
    const std::string status = d.ch.status;
    EXPECT_EQ(status.find("NoSync"), std::string::npos) << status;
    EXPECT_NE(status.find('9'), std::string::npos) << status;
}

TEST(RtcmDecoder, HexadecimalAndBinaryViews)
{
    Decoder hex("", 1);
    hex.Words(Filler(3, 10));
    // The filler ends with D30 = 0, so this word's data is not complemented and the view shows the
    // value as it stands in kFixture.
    hex.Words({kFixture[0]});
    EXPECT_NE(Text(hex.ch).find("1981446D *\r"), std::string::npos) << Text(hex.ch);

    Decoder bin("", 2);
    bin.Words(Filler(3, 10));
    bin.Words(kFixture);
    const std::string text = Text(bin.ch);
    // The bits of 0x1981446D, highest first: preamble 01100110, type 000001, station 0100010001
    // (273) and six parity bits.
    EXPECT_NE(text.find("011001100000010100010001101101"), std::string::npos);
    EXPECT_NE(text.find("* (1981446D)\r"), std::string::npos);
    EXPECT_EQ(text.find("Msg1"), std::string::npos);  // no message text in the binary view
}

TEST(RtcmDecoder, TextMessageAndEmptyTextDump)
{
    // Type 16 of "HELLO", station 1, N = 2.
    auto header = [](int type, int n) {
        return std::vector<uint32_t>{(0x66u << 16) | (static_cast<uint32_t>(type) << 10) | 1u,
                                     (100u << 11) | (0u << 8) | (static_cast<uint32_t>(n) << 3)};
    };
    std::vector<uint32_t> data = header(16, 2);
    data.push_back(('H' << 16) | ('E' << 8) | 'L');
    // Two words hold six characters; a zero byte fills the place after the five letters.
    data.push_back(('L' << 16) | ('O' << 8) | 0);
    Decoder d;
    d.Words(Filler(3, 11));
    d.Words(EncodeWords(data));
    d.Words(Filler(3, 12));
    EXPECT_NE(Text(d.ch).find("Msg16: RefID=1 L=2 Z=01:00.0 S=0 H=0 HELLO"), std::string::npos) << Text(d.ch);

    std::vector<uint32_t> empty = header(16, 1);
    // Three zero bytes give no character to show, so the data appears in hexadecimal instead.
    empty.push_back(0);
    Decoder e;
    e.Words(Filler(3, 13));
    e.Words(EncodeWords(empty));
    e.Words(Filler(3, 14));
    EXPECT_NE(Text(e.ch).find("Msg16: RefID=1 L=1 Z=01:00.0 S=0 H=0 Data= 000000"), std::string::npos)
        << Text(e.ch);
}

// The data words of a type-3 message (station 7, sequence 4) for a station at ECEF x, y, z in
// centimetres, as two's complement.
std::vector<uint32_t> StationMessage(uint32_t ux, uint32_t uy, uint32_t uz)
{
    // Shifted by 3, the 4 lands in the length field, for the four words that follow, and is shown
    // as L=4; the sequence field stays 0.
    std::vector<uint32_t> data = {(0x66u << 16) | (3u << 10) | 7u, (10u << 11) | (4u << 3)};
    // Three 32-bit values fill four 24-bit words without a gap: x as 24 + 8 bits, y as 16 + 16, z
    // as 8 + 24. With 10000 (0x2710) for all three the words are 0x000027, 0x100000, 0x271000 and
    // 0x002710.
    data.push_back(ux >> 8);
    data.push_back(((ux & 0xFF) << 16) | (uy >> 16));
    data.push_back(((uy & 0xFFFF) << 8) | (uz >> 24));
    data.push_back(uz & 0xFFFFFF);
    return data;
}

TEST(RtcmDecoder, ReferenceStationPositionAndDegreeSign)
{
    // A station at 52.5 N, 13.4 E, 100 m above the ellipsoid, in ECEF centimetres.
    const double a = 6378137.0;
    const double e2 = 0.0066943799901413165;
    const double lat = 52.5 * M_PI / 180.0;
    const double lon = 13.4 * M_PI / 180.0;
    const double n = a / std::sqrt(1.0 - e2 * std::sin(lat) * std::sin(lat));
    const auto x = static_cast<int32_t>(std::lround((n + 100.0) * std::cos(lat) * std::cos(lon) * 100.0));
    const auto y = static_cast<int32_t>(std::lround((n + 100.0) * std::cos(lat) * std::sin(lon) * 100.0));
    const auto z = static_cast<int32_t>(std::lround((n * (1.0 - e2) + 100.0) * std::sin(lat) * 100.0));
    const auto ux = static_cast<uint32_t>(x);
    const auto uy = static_cast<uint32_t>(y);
    const auto uz = static_cast<uint32_t>(z);
    const std::vector<uint32_t> data = StationMessage(ux, uy, uz);
    Decoder d;
    d.Words(Filler(3, 15));
    d.Words(EncodeWords(data));
    // The literals are split after \xB0 because the hexadecimal escape would otherwise take in the
    // digits that follow.
    const std::string expected = "N52\xB0" "30'00\" E013\xB0" "24'00\" h=100.0m";
    EXPECT_NE(Text(d.ch).find("Msg3: RefID=7 L=4 Z=00:06.0 S=0 H=0 " + expected), std::string::npos)
        << Text(d.ch);
    // The degree sign is the ring entry 0xB0.
    bool degree = false;
    for (int v : d.ch.rx) degree = degree || v == 0xB0;
    EXPECT_TRUE(degree);

    Decoder raw("", 4);
    raw.Words(Filler(3, 15));
    raw.Words(EncodeWords(data));
    EXPECT_NE(Text(raw.ch).find("X=" + std::to_string(x) + " Y=" + std::to_string(y) + " Z=" + std::to_string(z)),
              std::string::npos)
        << Text(raw.ch);
}

// A corrupted station message can put the station near the earth's centre, where the position
// has no geodetic form: the station is shown by its coordinates as received.
TEST(RtcmDecoder, AStationWithoutAGeodeticPositionIsShownByItsCoordinates)
{
    const uint32_t metres100 = 10000;  // centimetres
    const std::vector<uint32_t> data = StationMessage(metres100, metres100, metres100);
    Decoder d;
    d.Words(Filler(3, 15));
    d.Words(EncodeWords(data));
    EXPECT_NE(Text(d.ch).find("Msg3: RefID=7 L=4 Z=00:06.0 S=0 H=0 X=10000 Y=10000 Z=10000"), std::string::npos)
        << Text(d.ch);
}

TEST(RtcmDecoder, LatLonTextRoundsToTheSecondAndSigns)
{
    char text[40];
    // 0.8568 degrees are 51.408 minutes, and 0.408 minutes are 24.48 seconds, shown as 24. The
    // degrees take two digits for latitude and three for longitude.
    RTCM_FormatLatLon(-33.8568, -151.2153, text, sizeof(text));
    EXPECT_STREQ(text, "S33\xB0" "51'24\" W151\xB0" "12'55\"");
    RTCM_FormatLatLon(0.0, 0.0, text, sizeof(text));
    EXPECT_STREQ(text, "N00\xB0" "00'00\" E000\xB0" "00'00\"");
}

// The same words as RTCM-104 version 2 serial bytes: six bits a byte, the first bit in bit 0,
// bit 6 set.
TEST(RtcmDecoder, GpsdecodeReadsTheSameValues)
{
    std::string bytes;
    for (uint32_t w : kFixture) {
        // i picks a group of six bits from the top of the word, j the bit within it. The first
        // word begins with 011001, which, turned round and with bit 6 set, gives the byte 0x66.
        for (int i = 0; i < 5; ++i) {
            uint8_t b = 0x40;
            for (int j = 0; j < 6; ++j) b |= static_cast<uint8_t>(((w >> (29 - 6 * i - j)) & 1u) << j);
            bytes.push_back(static_cast<char>(b));
        }
    }
    test_support::TempDir dir;
    const std::string path = dir.file("rtcm.bin");
    test_support::WriteFile(path, bytes);
    const modem_test::ToolResult r = modem_test::RunTool({"gpsdecode", "-j"}, path);
    ASSERT_EQ(r.exitCode, 0);
    const std::string& j = r.output;
    EXPECT_NE(j.find("\"type\":1"), std::string::npos) << j;
    EXPECT_NE(j.find("\"station_id\":273"), std::string::npos) << j;
    EXPECT_NE(j.find("\"zcount\":740.4"), std::string::npos) << j;
    EXPECT_NE(j.find("\"seqnum\":5"), std::string::npos) << j;
    EXPECT_NE(j.find("\"station_health\":0"), std::string::npos) << j;
    // The optional zeros in the patterns allow for a different number of decimals in the tool's
    // output.
    EXPECT_TRUE(std::regex_search(j, std::regex("\"ident\":5,\"udre\":0,\"iod\":77,\"prc\":24.680?,\"rrc\":-0.006")))
        << j;
    EXPECT_TRUE(std::regex_search(j, std::regex("\"ident\":12,\"udre\":1,\"iod\":12,\"prc\":-50.00?0?,\"rrc\":0.020")))
        << j;
    EXPECT_TRUE(std::regex_search(j, std::regex("\"ident\":29,\"udre\":2,\"iod\":200,\"prc\":96.00?0?,\"rrc\":-0.032")))
        << j;
}

}  // namespace

}  // namespace rtcm_decoder_test
