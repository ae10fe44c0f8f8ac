// The web receiver's page templates and configuration file: marker substitution as a golden
// table, the client id of a page served through the running server, the receiver values the
// markers show, and the configuration file read and written back.
#include "devices/rig_control.h"
#include "devices/rig_scope.h"
#include "media/server/owrx_templates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "display/spectrum_history.h"
#include "http_test_support.h"
#include "media/server/owrx_receiver_data.h"
#include "media/server/web_receiver.h"

namespace owrx_templates_test {

using http_test::ServerFixture;

namespace {

// Checks the page templates in two ways: directly on the keyword functions, and through pages
// fetched from the running server. In the direct tests a configuration text goes through the
// parser into the process-wide keyword table, and the expansion then reads that table together
// with the radio, user and machine settings. These are all globals, so the fixture copies them
// before a test and puts them back after it. A second fixture adds the server and fetches pages
// from chosen loopback addresses, because the client id depends on the address. Tests that load a
// file after filling the table empty it in between, so that a result can come only from the file.
class OwrxTemplates : public ::testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        savedM_ = MConfig;
        savedU_ = UConfig;
        savedRig_ = RigControl;
        savedBuffer_ = MainSpectrumBuffer;
        // Without a spectrum buffer the receiver values come from the settings; a test that wants
        // a spectrum sets its own buffer.
        MainSpectrumBuffer = nullptr;
        ClearTable();
        OWRX_Reset();
    }
    void TearDown() override
    {
        MConfig = savedM_;
        UConfig = savedU_;
        RigControl = savedRig_;
        MainSpectrumBuffer = savedBuffer_;
        ClearTable();
        OWRX_Reset();
    }
    static void ClearTable()
    {
        for (T_OWRX_KEYWORD& k : OWRX_UserKeywords) k = T_OWRX_KEYWORD{};
        OWRX_NumUserKeywords = 0;
    }
    // Expands with a null first argument, so no client stands behind the page and the CLIENT_ID
    // marker gives the fixed text of the golden table instead of an id.
    static std::string Expand(const std::string& page)
    {
        std::string out;
        OWRX_ExpandTemplate(nullptr, page.data(), page.size(), &out);
        return out;
    }
    // The result is the number of entries since the last '[' line, not the number of all entries
    // in the text.
    static int Parse(const std::string& text)
    {
        return OWRX_ParseConfig(text.data(), text.size());
    }

    test_support::TempDir dir_;
    // Whole-struct copies of the globals, so a test may change any field without undoing it.
    T_MConfig savedM_{};
    T_UConfig savedU_{};
    T_RigControl savedRig_{};
    CSpectrumBuffer* savedBuffer_ = nullptr;
};

TEST_F(OwrxTemplates, MarkersGoldenTable)
{
    std::snprintf(MConfig.ServerHostnameOrPublicIP, sizeof MConfig.ServerHostnameOrPublicIP, "%s", "rx.example.org");
    // One degree is 360000 units, hundredths of an arc second, so 52 * 360000 + 180000 is 52.5
    // degrees and shows as 52.500000.
    MConfig.InitialLat_asec = 52 * 360000 + 180000;  // 52.5
    MConfig.InitialLon_asec = 13 * 360000 + 36000;   // 13.1
    // The fractions show how levels become whole numbers: -120.7 gives "-120" and -9.9 gives "-9",
    // cut toward zero and not rounded.
    UConfig.Display[0].Section[0].AmplMin = -120.7;
    UConfig.Display[0].Section[0].AmplMax = -9.9;
    // Each row is a configuration, a page and the expected page. A marker with an unknown name or
    // without its closing bracket is copied unchanged, but an entry of the table can make an
    // unknown name known. Entries for RX_GPS and AUDIO_BUFSIZE have no effect, as these values are
    // fixed. In "%%[" the first percent sign stays as text and the second opens the marker. RX_LOC
    // takes the value of RX_LOCATION unless it has an entry of its own.
    const struct {
        const char* config;
        const char* page;
        const char* expected;
    } cases[] = {
        {"", "<title>%[RX_TITLE]</title>", "<title>Telvoro Web Server</title>"},
        {"[WRX_KEYWORDS]\r\nRX_TITLE = \"My station\"\r\n", "<title>%[RX_TITLE]</title>", "<title>My station</title>"},
        {"", "%[RX_GPS]", "52.500000,13.100000"},
        {"[WRX_KEYWORDS]\r\nRX_GPS = \"nowhere\"\r\n", "%[RX_GPS]", "52.500000,13.100000"},
        {"", "a %[UNKNOWN] b", "a %[UNKNOWN] b"},
        {"[WRX_KEYWORDS]\r\nUNKNOWN = \"known\"\r\n", "a %[UNKNOWN] b", "a known b"},
        {"", "%[RX_TITLE", "%[RX_TITLE"},
        {"", "%[RX_TITLEX]", "%[RX_TITLEX]"},
        {"", "100% [RX_TITLE] %", "100% [RX_TITLE] %"},
        {"", "%%[RX_LOCATION]", "%n/a"},
        {"", "%[CLIENT_ID]", "sssz__wf_orsul_msgdfd_qe_efw_njm"},
        {"", "%[WS_URL]", "ws://rx.example.org/ws/"},
        {"", "%[WATERFALL_MIN_LEVEL]/%[WATERFALL_MAX_LEVEL]", "-120/-9"},
        {"", "%[WATERFALL_AUTO_LEVEL_MARGIN]%[AUDIO_BUFSIZE]%[DIGIMODES_ENABLE]", "[5,40]5false"},
        {"[WRX_KEYWORDS]\r\nAUDIO_BUFSIZE = \"9\"\r\nDIGIMODES_ENABLE = true\r\n", "%[AUDIO_BUFSIZE]%[DIGIMODES_ENABLE]",
         "5true"},
        {"", "%[RX_PHOTO_TITLE]|%[RX_PHOTO_DESC]|%[RX_PHOTO_HEIGHT]|%[RX_HEIGHT_ASL]|%[RX_LOCATOR]",
         "Photo Title|Photo Description|1|0|n/a"},
        {"", "%[", "%["},
        {"", "%", "%"},
        // Markers of older client pages: today's values, or their own entries.
        {"", "%[RX_LOC]|%[RX_QRA]|%[RX_ASL]|%[START_OFFSET_FREQ]", "n/a|n/a|0|0"},
        {"[WRX_KEYWORDS]\r\nRX_LOCATION = \"Berlin\"\r\nRX_LOCATOR = JO62\r\nRX_HEIGHT_ASL = \"35\"\r\n",
         "%[RX_LOC]|%[RX_QRA]|%[RX_ASL]", "Berlin|JO62|35"},
        {"[WRX_KEYWORDS]\r\nRX_LOC = \"own\"\r\nSTART_OFFSET_FREQ = \"1500\"\r\n", "%[RX_LOC]|%[START_OFFSET_FREQ]",
         "own|1500"},
        {"", "%[RX_LOCX]|%[START_OFFSET_FREQ", "%[RX_LOCX]|%[START_OFFSET_FREQ"},
        // Without a radio the demodulator is single sideband with its passband above.
        {"", "%[START_MOD]", "usb"},
    };
    for (const auto& c : cases) {
        // A row with an empty configuration must see the built-in values, not the entries of the
        // row before it.
        ClearTable();
        Parse(c.config);
        EXPECT_EQ(Expand(c.page), c.expected) << c.page << " with " << c.config;
    }
}

TEST_F(OwrxTemplates, ConfigurableKeywords)
{
    for (int id = 0; id <= 24; ++id) {
        // Ids 0, 3 to 6, 8 to 10 and 24 may be replaced by an entry of the table; the others up to
        // 24 are computed or fixed.
        const bool fixed = id == 1 || id == 2 || id == 7 || (id >= 11 && id <= 23);
        EXPECT_EQ(OWRX_IsConfigurableKeyword(id), !fixed) << id;
    }
    // The buffer starts with text in it, so the empty string afterwards shows that a failed lookup
    // clears the output too.
    char text[256] = "x";
    EXPECT_FALSE(OWRX_GetKeywordValue(nullptr, 25, text, sizeof text));
    EXPECT_STREQ(text, "");
    // The name is the return value, and the built-in replacement comes back through the pointer.
    const char* value = nullptr;
    EXPECT_STREQ(OWRX_BuiltInKeyword(18, &value), "START_SPECTRUM_NUM_BINS");
    EXPECT_STREQ(OWRX_BuiltInKeyword(0, &value), "CLIENT_ID");
    EXPECT_STREQ(value, OWRX_NO_CLIENT_ID);
}

TEST_F(OwrxTemplates, DemodulatorFromTheRadio)
{
    // For CW the passband lies around the pitch: pitch 700 and width 500 give 450 to 950, and the
    // offset is the pitch with its sign turned, or positive with the 0x10 bit set. Pitch 0 counts
    // as 650, and widths of 0 and 1 count as 500. The other modes lie around 1500 Hz: width 2400
    // gives 300 to 2700, width 501 gives 1250 to 1750, and width 0 counts as 2400.
    const struct {
        int opMode, pitch, bandwidth;
        const char* mode;
        int low, high, offset;
    } cases[] = {
        {1, 700, 500, "cw", 450, 950, -700},
        {1 | 0x10, 700, 500, "cw", 450, 950, 700},
        {1, 0, 0, "cw", 400, 900, -650},
        {1, 800, 1, "cw", 550, 1050, -800},
        {3, 0, 2400, "usb", 300, 2700, 0},
        {2, 0, 3000, "lsb", 0, 3000, 0},
        {0, 0, 0, "ssb", 300, 2700, 0},
        {7, 0, 501, "ssb", 1250, 1750, 0},
    };
    for (const auto& c : cases) {
        RigControl.OpMode = c.opMode;
        RigControl.CW_Pitch = c.pitch;
        RigControl.FilterBW = c.bandwidth;
        int mode = 0;
        int low = 0;
        int high = 0;
        int offset = 0;
        OWRX_GetDemodulator(0, &mode, &low, &high, &offset);
        EXPECT_STREQ(OWRX_ModulationName(mode), c.mode) << c.opMode << "/" << c.bandwidth;
        EXPECT_EQ(low, c.low) << c.opMode << "/" << c.bandwidth;
        EXPECT_EQ(high, c.high) << c.opMode << "/" << c.bandwidth;
        EXPECT_EQ(offset, c.offset) << c.opMode << "/" << c.bandwidth;
    }
    // The same radio state once more through the page markers, which must agree with the first row
    // of the table.
    RigControl.OpMode = 1;
    RigControl.CW_Pitch = 700;
    RigControl.FilterBW = 500;
    EXPECT_EQ(Expand("%[START_MOD] %[START_LOW_CUT] %[START_HIGH_CUT] %[START_AUDIO_OFFSET]"), "cw 450 950 -700");
}

TEST_F(OwrxTemplates, ReceiverValuesWithoutSpectrum)
{
    // The FFT size does not simply follow the sample count: 16384 samples give 4096 here, and 32
    // give 64 further down.
    UConfig.Analyser[0].Channel[0].NrOfSamples = 16384;
    // The fraction of a hertz is dropped from both the centre and the VFO frequency.
    UConfig.NcoFreqHz = 7040000.4;
    EXPECT_EQ(OWRX_GetFftSize(0), 4096);
    EXPECT_EQ(OWRX_GetCenterFreq(0), 7040000);
    EXPECT_EQ(OWRX_GetVfoFreq(0), 7040000);
    // A line carries at most 502 points, and that is what the page is told.
    EXPECT_EQ(Expand("%[START_SPECTRUM_NUM_BINS] %[START_VFO_FREQ]"), "502 7040000");
    UConfig.Analyser[0].Channel[0].NrOfSamples = 32;
    EXPECT_EQ(OWRX_GetFftSize(0), 64);
    EXPECT_EQ(Expand("%[START_SPECTRUM_NUM_BINS]"), "64");
    // With no spectrum to measure, the level is the special value and not a number that could pass
    // for a reading.
    EXPECT_EQ(OWRX_GetWaterfallLevel(20), OWRX_NO_LEVEL);
}

TEST_F(OwrxTemplates, ReceiverValuesFromTheNewestSpectrum)
{
    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(1 << 20, nullptr, SPECTRUM_TYPE_REAL, 1000, 0, false));
    // The global points at a local object from here on, so it has to be cleared before this
    // function returns.
    MainSpectrumBuffer = &buffer;
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 1000);
    s->dblBinWidth_Hz = 2.0;
    s->dblFreqOffset_Hz = 100.0;
    s->dblVfoFreq_Hz = 10000.0;
    buffer.AppendSpectrum(s);
    // The values below are read after the spectrum is gone, so they come from the buffer.
    DeleteSpectrum(&s);
    // The span runs from the first bin to the last: 999 steps of 2 Hz are 1998 Hz. Half of it,
    // added to the VFO frequency and the offset, gives a centre of 11099 Hz.
    EXPECT_EQ(OWRX_GetCenterFreq(0), 10000 + 100 + 999);
    EXPECT_EQ(OWRX_GetSpan(0), 1998);
    EXPECT_EQ(OWRX_GetFftSize(0), 1000);
    EXPECT_EQ(OWRX_GetLinePoints(0), 502);
    MainSpectrumBuffer = nullptr;
}

TEST_F(OwrxTemplates, ConfigurationLines)
{
    // What the lines show: entries before the section are ignored, as are keys that are indented
    // or start with a digit. A value without quotes is a single word, so "Berlin_Mitte 2" loses
    // its "2", and one that starts with a digit is empty, so 35 needs quotes. A line without '='
    // becomes a key with an empty value, its trailing spaces cut. A missing closing quote ends the
    // value at the line end.
    const std::string text =
        "// comment\r\n"
        "RX_TITLE = \"outside the section\"\r\n"
        "[WRX_KEYWORDS]\r\n"
        "RX_TITLE   =   \"Quoted \\\"title\\\" with \\\\ and \\/ and \\t tab\"\r\n"
        "RX_LOCATION = Berlin_Mitte 2\r\n"
        "RX_HEIGHT_ASL = 35\r\n"
        "NoEquals sign here  \r\n"
        "  indented = \"comment\"\r\n"
        "1digit = \"comment\"\r\n"
        "RX_PHOTO_DESC = \"caf\\u00e9 \xE2\x82\xAC \\u20ac\"\r\n"
        "Unclosed = \"runs to the end\r\n";
    EXPECT_EQ(Parse(text), 6);
    const struct {
        const char* key;
        const char* value;
    } expected[] = {
        {"RX_TITLE", "Quoted \"title\" with \\ and / and \t tab"},
        {"RX_LOCATION", "Berlin_Mitte"},
        {"RX_HEIGHT_ASL", ""},
        {"NoEquals sign here", ""},
        {"RX_PHOTO_DESC", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x82\xAC"},
        {"Unclosed", "runs to the end"},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(OWRX_UserKeywords[i].sz40Keyword, expected[i].key) << i;
        EXPECT_STREQ(OWRX_UserKeywords[i].sz255Replacement, expected[i].value) << i;
    }
    // The place after the sixth entry is empty, so the ignored lines left nothing behind.
    EXPECT_STREQ(OWRX_UserKeywords[6].sz40Keyword, "");
}

TEST_F(OwrxTemplates, SectionsLimitsAndCuts)
{
    // Another section closes the keyword section; every '[' line restarts the count.
    EXPECT_EQ(Parse("[WRX_KEYWORDS]\nA = a\nB = b\n[OTHER]\nC = c\n[WRX_KEYWORDS]\nD = d\n"), 1);
    EXPECT_STREQ(OWRX_UserKeywords[0].sz40Keyword, "D");
    // B stood here after the first section; the restart has to clear old entries as well as the
    // count.
    EXPECT_STREQ(OWRX_UserKeywords[1].sz40Keyword, "");
    // At most 100 entries.
    std::string many = "[WRX_KEYWORDS]\n";
    // K0 to K99 fill the table, and the last twenty entries are dropped without an error.
    for (int i = 0; i < 120; ++i) many += "K" + std::to_string(i) + " = v\n";
    EXPECT_EQ(Parse(many), 100);
    EXPECT_STREQ(OWRX_UserKeywords[99].sz40Keyword, "K99");
    // Keys are cut at 40 characters, values at 254 bytes, never inside a UTF-8 character.
    const std::string longKey(60, 'k');
    // After 253 letters only one byte is left of the 254, but the next character needs two, so the
    // value ends at 253 bytes instead of holding half a character.
    std::string longValue(253, 'v');
    longValue += "\xC3\xA9\xC3\xA9";
    EXPECT_EQ(Parse("[WRX_KEYWORDS]\n" + longKey + " = \"" + longValue + "\"\n"), 1);
    EXPECT_EQ(std::strlen(OWRX_UserKeywords[0].sz40Keyword), 40u);
    EXPECT_EQ(std::string(OWRX_UserKeywords[0].sz255Replacement), std::string(253, 'v'));
}

TEST_F(OwrxTemplates, LastLineWithoutLineEndIsRead)
{
    EXPECT_EQ(Parse("[WRX_KEYWORDS]\r\nRX_TITLE = \"first\"\r\nRX_LOCATION = \"last\""), 2);
    EXPECT_STREQ(OWRX_UserKeywords[1].sz255Replacement, "last");
    const std::string path = dir_.file("xq_webrx_config.txt");
    test_support::WriteFile(path, "[WRX_KEYWORDS]\nRX_TITLE = \"no line end\"");
    // The Parse call above left a title in the table; without this the next check could pass on
    // old contents.
    ClearTable();
    EXPECT_EQ(OWRX_LoadConfig(path.c_str()), 1);
    EXPECT_EQ(Expand("%[RX_TITLE]"), "no line end");
}

TEST_F(OwrxTemplates, MissingFileLeavesTheTable)
{
    Parse("[WRX_KEYWORDS]\nRX_TITLE = \"kept\"\n");
    // A file that cannot be opened counts as 0 entries read, yet the table and its count keep what
    // they had.
    EXPECT_EQ(OWRX_LoadConfig(dir_.file("absent.txt").c_str()), 0);
    EXPECT_EQ(OWRX_NumUserKeywords, 1);
    EXPECT_STREQ(OWRX_UserKeywords[0].sz255Replacement, "kept");
}

TEST_F(OwrxTemplates, SaveAndLoadRoundTrip)
{
    // The values hold every character with a short escape in the file. "Slash" contains a
    // backslash followed by u0041 as plain text, which must come back as those characters and not
    // as the letter A. The split before "d" keeps the compiler from reading that letter as part of
    // the hex escape.
    const struct {
        const char* key;
        const char* value;
    } entries[] = {
        {"RX_TITLE", "back\\slash \"quoted\" tab\tline\nreturn\r"},
        {"RX_LOCATION", "M\xC3\xBCnchen \xE2\x80\x93 S\xC3\xBC" "d"},
        {"EMPTY", ""},
        {"Slash", "a/b \\u0041 \\\\"},
    };
    ClearTable();
    for (const auto& e : entries) {
        // The entries go straight into the table, so the save is tested without relying on the
        // parser.
        T_OWRX_KEYWORD& k = OWRX_UserKeywords[OWRX_NumUserKeywords++];
        std::snprintf(k.sz40Keyword, sizeof k.sz40Keyword, "%s", e.key);
        std::snprintf(k.sz255Replacement, sizeof k.sz255Replacement, "%s", e.value);
    }
    const std::string path = dir_.file("xq_webrx_config.txt");
    ASSERT_TRUE(OWRX_SaveConfig(path.c_str()));
    const std::string saved = test_support::ReadFile(path);
    // Only the fixed start of the header is compared, since the text after "compiled" depends on
    // the build.
    EXPECT_EQ(saved.rfind("//\r\n// Web Receiver Configuration saved by Telvoro.\r\n// Program compiled ", 0), 0u) << saved;
    EXPECT_NE(saved.find("//  as " + path + " .\r\n//\r\n[WRX_KEYWORDS]\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("RX_TITLE = \"back\\\\slash \\\"quoted\\\" tab\\tline\\nreturn\\r\"\r\n"), std::string::npos)
        << saved;
    // The file ends with the last closing quote, its line end and one empty line.
    EXPECT_EQ(saved.substr(saved.size() - 5), "\"\r\n\r\n");
    ClearTable();
    EXPECT_EQ(OWRX_LoadConfig(path.c_str()), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(OWRX_UserKeywords[i].sz40Keyword, entries[i].key) << i;
        EXPECT_STREQ(OWRX_UserKeywords[i].sz255Replacement, entries[i].value) << i;
    }
    // A folder that does not exist makes the save return false.
    EXPECT_FALSE(OWRX_SaveConfig(dir_.file("no/such/dir/x.txt").c_str()));
}

// The file's strings are read and written by the program's string functions: short and unknown
// escapes, a value that fills its field with escapes, and a value written whole however many
// of its characters need an escape.
TEST_F(OwrxTemplates, ValuesGoThroughTheStringFunctions)
{
    EXPECT_EQ(Parse("[WRX_KEYWORDS]\r\n"
                    "Short = \"\\u41\\u00E9x\"\r\n"
                    "Unknown = \"\\q\\z\"\r\n"
                    "Bare = _under_score9 rest\r\n"),
              3);
    EXPECT_STREQ(OWRX_UserKeywords[0].sz255Replacement, "A\xC3\xA9x");
    EXPECT_STREQ(OWRX_UserKeywords[1].sz255Replacement, "qz");
    EXPECT_STREQ(OWRX_UserKeywords[2].sz255Replacement, "_under_score9");

    // 254 characters, every one of them escaped in the file.
    const std::string escaped(OWRX_MAX_VALUE_LENGTH / 2, '"');
    // Half quotes and half backslashes, the two characters that the file writes with a backslash
    // before them.
    const std::string value = escaped + std::string(OWRX_MAX_VALUE_LENGTH / 2, '\\');
    ClearTable();
    T_OWRX_KEYWORD& k = OWRX_UserKeywords[OWRX_NumUserKeywords++];
    std::snprintf(k.sz40Keyword, sizeof k.sz40Keyword, "%s", "RX_TITLE");
    std::snprintf(k.sz255Replacement, sizeof k.sz255Replacement, "%s", value.c_str());
    const std::string path = dir_.file("xq_webrx_config.txt");
    ASSERT_TRUE(OWRX_SaveConfig(path.c_str()));
    const std::string saved = test_support::ReadFile(path);
    // The line is built independently of the writer: 254 characters become 508 between the quotes,
    // twice what the table field holds.
    std::string written = "RX_TITLE = \"";
    for (size_t i = 0; i < OWRX_MAX_VALUE_LENGTH / 2; ++i) written += "\\\"";
    for (size_t i = 0; i < OWRX_MAX_VALUE_LENGTH / 2; ++i) written += "\\\\";
    written += "\"\r\n";
    EXPECT_NE(saved.find(written), std::string::npos) << saved;
    ClearTable();
    EXPECT_EQ(OWRX_LoadConfig(path.c_str()), 1);
    EXPECT_EQ(std::string(OWRX_UserKeywords[0].sz255Replacement), value);
    EXPECT_EQ(Expand("%[RX_TITLE]"), value);
}

TEST_F(OwrxTemplates, ReplacementsNeedingMoreRoomGrowThePage)
{
    // Each marker of 19 characters becomes 89: far beyond an eighth more than the file.
    std::string page;
    for (int i = 0; i < 400; ++i) page += "%[WATERFALL_COLORS]\n";
    const std::string out = Expand(page);
    EXPECT_EQ(out.find("%["), std::string::npos);
    // Each line is 89 characters and its line end, so 8,000 bytes of input become 36,000.
    EXPECT_EQ(out.size(), 400u * 90u);
}

// Adds the running server. The base set-up goes first, because the template is written into the
// page folder it creates; on the way down the receiver is reset while the server still runs.
class OwrxTemplatePages : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        OWRX_Reset();
        test_support::WriteFile(root_ + "/index.wrx", "<p>%[CLIENT_ID]</p><p>%[RX_TITLE]</p>");
    }
    void TearDown() override
    {
        OWRX_Reset();
        ServerFixture::TearDown();
    }
    std::string Page(const char* from)
    {
        const std::string answer = Exchange("GET /index.wrx HTTP/1.1\r\nHost: x\r\n\r\n", from);
        const size_t at = answer.find("\r\n\r\n");
        // Without the end of a header the whole answer is returned, so a failed comparison shows
        // what the server sent.
        return at == std::string::npos ? answer : answer.substr(at + 4);
    }
};

TEST_F(OwrxTemplatePages, ClientIdPerAddressAndNoneWhileEverySlotIsTaken)
{
    // The id is the SHA-1 of the four address bytes (127.0.0.2 here), first 16 bytes in hex.
    EXPECT_EQ(Page("127.0.0.2"), "<p>80027211986643AF3AD5FAC87991356E</p><p>Telvoro Web Server</p>");
    // Serving pages takes no slot: the eleventh address and more get their ids.
    for (int i = 3; i <= 13; ++i) {
        const std::string address = "127.0.0." + std::to_string(i);
        const std::string page = Page(address.c_str());
        EXPECT_NE(page.find("<p>"), std::string::npos);
        EXPECT_EQ(page.find(OWRX_NO_CLIENT_ID), std::string::npos) << address;
    }
    EXPECT_EQ(OWRX_CountClients(), 0);
    // Ten receivers whose sockets are open hold every slot: a new address gets no id, one of
    // the ten keeps its own.
    std::vector<T_HTTP_CONNECTION> receivers(10);
    for (int i = 0; i < 10; ++i) {
        std::memset(&receivers[static_cast<size_t>(i)], 0, sizeof(T_HTTP_CONNECTION));
        receivers[static_cast<size_t>(i)].dwPeerAddress = htonl(INADDR_LOOPBACK + 1 + static_cast<uint32_t>(i));
        // The slots are taken directly, without the server, because a page request alone takes
        // none.
        ASSERT_NE(OWRX_InitClient(&receivers[static_cast<size_t>(i)], nullptr), nullptr);
    }
    EXPECT_EQ(OWRX_CountClients(), 10);
    EXPECT_EQ(Page("127.0.0.12"), std::string("<p>") + OWRX_NO_CLIENT_ID + "</p><p>Telvoro Web Server</p>");
    EXPECT_EQ(Page("127.0.0.2"), "<p>80027211986643AF3AD5FAC87991356E</p><p>Telvoro Web Server</p>");
    EXPECT_TRUE(LogHas("OWRX: New client #0 on connection"));
}

// The shipped receiver page names the receiver in its heading; the location, which is
// "n/a" until it is configured, stands on a line of its own with its label.
TEST_F(OwrxTemplatePages, ShippedPageHeadsWithTheReceiversName)
{
    // Replaces the short template that the set-up wrote, under the same name.
    test_support::WriteFile(root_ + "/index.wrx",
                            test_support::ReadFile(std::string(TELVORO_SOURCE_DIR) + "/data/server_pages/index.wrx"));
    const std::string page = Page("127.0.0.2");
    EXPECT_NE(page.find("<title>Telvoro Web Server</title>"), std::string::npos) << page.substr(0, 600);
    EXPECT_NE(page.find("<h3>Telvoro Web Server</h3>"), std::string::npos) << page.substr(0, 600);
    EXPECT_NE(page.find("Location: n/a (n/a)"), std::string::npos) << page.substr(0, 600);
}

TEST_F(OwrxTemplatePages, MissingTemplateIsNotFound)
{
    const std::string answer = Exchange("GET /absent.wrx HTTP/1.1\r\nHost: x\r\n\r\n", "127.0.0.2");
    EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer;
}

TEST_F(OwrxTemplatePages, VersionResource)
{
    const std::string answer = Exchange("GET /VER HTTP/1.1\r\nHost: x\r\n\r\n");
    // The version text ends the answer, so its last six characters are compared whatever the
    // header holds.
    EXPECT_EQ(answer.substr(answer.size() - 6), "v1.271") << answer;
}

}  // namespace

}  // namespace owrx_templates_test
