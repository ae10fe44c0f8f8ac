// Frequency lists: the three file layouts taken from headlines, number formats, the choice
// between headlines, the file-name list, and the order in which the entries are walked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "display/frequency_list.h"
#include "display/spectrum_test_support.h"
#include "platform/instance_info.h"
#include "support/test_support.h"

namespace frequency_list_test {

namespace {

using test_support::WriteFile;

// Fixture for tests that share one process-wide frequency list. Each test gets its own temporary
// data directory, writes list files below it, loads them by relative name and then walks or
// searches the list through the FREQLIST functions. As the list and the data directory outlive a
// test, TearDown frees the one and puts back the other.
class FrequencyList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data directory is a process-wide setting, so the old value must be kept before the
        // next line replaces it.
        savedDir_ = APP_DataFilesDirectory();
        APP_SetDataFilesDirectory(dir_.path());
        // The list files of all tests go into this subdirectory, so it is created before the first
        // Write.
        std::filesystem::create_directories(dir_.file("frequencies"));
        // Messages left by earlier tests are thrown away here, because some tests below expect
        // exactly one entry in the history, or none.
        display_test::DrainErrorHistory();
    }
    void TearDown() override
    {
        FREQLIST_Free();
        APP_SetDataFilesDirectory(savedDir_);
    }
    void Write(const std::string& name, const std::string& text) { WriteFile(dir_.file(name), text); }
    // Walks the list from its head by the next links, so the result is in ascending frequency and
    // not in order of id. The pointers lead to the list's own entries and must not be used after
    // FREQLIST_Free or another load.
    static std::vector<T_FREQ_LIST_ENTRY*> All()
    {
        std::vector<T_FREQ_LIST_ENTRY*> all;
        for (T_FREQ_LIST_ENTRY* e = FREQLIST_First(); e != nullptr; e = FREQLIST_Next(e)) all.push_back(e);
        return all;
    }
    test_support::TempDir dir_;
    std::string savedDir_;
};

// Reads one line with every column filled and one with gaps, blanks around the time and texts too
// long for their fields. The file uses CR LF line ends and starts with a comment line, neither of
// which may show up in the entries.
TEST_F(FrequencyList, ReadsSemicolonTablesWithEveryFieldKind)
{
    Write("frequencies/list.csv",
          "; a comment\r\n"
          "kHz;Time(UTC);Days;ITU;Station;Lng;Target;Remarks;Call;Act;Locator\r\n"
          "6070;0000-2359;1234567;CAN;CFRX Toronto with a very long station name;E;NAm;news;CFRX;Y;FN03\r\n"
          "77.5; 0130-0245 ;;D;Mainflingen;;;time signal;DCF77LONGCALL;N;\r\n");
    // The name is given with a backslash although the file was written with a slash, so the loader
    // has to accept both. The result is the number of entries, without the comment and the
    // headline.
    ASSERT_EQ(FREQLIST_LoadFiles("frequencies\\list.csv"), 2);
    // Ids count the entries in the order they were read, from 0, whatever their frequency: 6070
    // kHz is id 0 and 77.5 kHz is id 1.
    const T_FREQ_LIST_ENTRY* e = FREQLIST_FindById(0);
    ASSERT_NE(e, nullptr);
    // The unit in the headline scales the number to Hz: 6070 under "kHz" becomes 6070000.
    EXPECT_DOUBLE_EQ(e->frequency, 6070000.0);
    EXPECT_EQ(e->startTime, 0);
    EXPECT_EQ(e->stopTime, 23 * 60 + 59);
    EXPECT_STREQ(e->days, "1234567");
    EXPECT_STREQ(e->country, "CAN");
    EXPECT_STREQ(e->stationName, "CFRX Toronto with a very long s");  // 31 characters kept
    EXPECT_STREQ(e->language, "E");
    EXPECT_STREQ(e->target, "NAm");
    EXPECT_STREQ(e->remarks, "news");
    EXPECT_STREQ(e->callSign, "CFRX");
    EXPECT_STREQ(e->activity, "Y");
    EXPECT_STREQ(e->locator, "FN03");
    const T_FREQ_LIST_ENTRY* d = FREQLIST_FindById(1);
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(d->frequency, 77500.0);
    // Times are kept as minutes since midnight: 0130 gives 1 * 60 + 30 = 90 and 0245 gives 2 * 60
    // + 45 = 165. The blanks around the range do no harm.
    EXPECT_EQ(d->startTime, 90);
    EXPECT_EQ(d->stopTime, 165);
    // The call sign field holds seven characters and the closing zero, so "DCF77LONGCALL" is cut
    // after "DCF77LO".
    EXPECT_STREQ(d->callSign, "DCF77LO");
    EXPECT_STREQ(d->activity, "N") << "listed although it is not drawn";
    // 77.5 kHz was read last but is the lowest frequency, so it heads the list.
    EXPECT_EQ(FREQLIST_First(), d);
}

// Loads two text files with different layouts in one call. Fixed-width columns start where their
// keywords stand in the headline, here at 0, 6, 23 and 35; tabs separate the columns of the other
// file. The entries of both files end up in one sorted list.
TEST_F(FrequencyList, ReadsFixedWidthAndTabSeparatedTextFiles)
{
    Write("frequencies/fixed.txt",
          "Broadcasters\n"
          "kHz   Station          Remarks     Call\n"
          "6000  Radio Uno        old news    RU1\n"
          " 7,100 Radio Due       x           RD2\n");
    Write("frequencies/tabs.txt",
          "kHz:\tStation\tRemarks\tCall\n"
          "1.234,5\tTab Station\t\tTS\n"
          "1,234.5\tOther\tr\tOT\n");
    // Ids run on across the files: 0 and 1 come from the first, 2 and 3 from the second.
    ASSERT_EQ(FREQLIST_LoadFiles("frequencies/fixed.txt, frequencies/tabs.txt"), 4);
    const auto all = All();
    ASSERT_EQ(all.size(), 4u);
    // A single comma is a decimal sign, so "7,100" is 7.1 kHz or 7100 Hz and sorts ahead of
    // everything else, although it stands second in its file.
    EXPECT_DOUBLE_EQ(all[0]->frequency, 7100.0);
    EXPECT_EQ(all[0]->id, 1);
    EXPECT_STREQ(all[0]->callSign, "RD2");
    // With both signs in a number the last one is the decimal sign and the other only groups
    // digits: "1.234,5" and "1,234.5" both give 1234.5 kHz. Being equal, the two entries stay in
    // the order they were read.
    EXPECT_DOUBLE_EQ(all[1]->frequency, 1234500.0);
    EXPECT_STREQ(all[1]->stationName, "Tab Station");
    // Two tabs in a row enclose an empty field; they are not merged, or "TS" would land in the
    // remarks.
    EXPECT_STREQ(all[1]->remarks, "");
    EXPECT_STREQ(all[1]->callSign, "TS");
    EXPECT_DOUBLE_EQ(all[2]->frequency, 1234500.0);
    EXPECT_STREQ(all[2]->callSign, "OT");
    EXPECT_DOUBLE_EQ(all[3]->frequency, 6000000.0);
    EXPECT_STREQ(all[3]->stationName, "Radio Uno");
    EXPECT_STREQ(all[3]->remarks, "old news");
    EXPECT_STREQ(all[3]->callSign, "RU1");
}

// A later headline replaces the layout only if it has more recognised columns. The three headlines
// here have four, three and five columns, so the second data line is still read with the first
// layout.
TEST_F(FrequencyList, TheHeadlineWithMostColumnsWinsAndTwoColumnsAreNotEnough)
{
    Write("frequencies/two.csv",
          "kHz;Station;Remarks;Call\n"
          "100;A;ra;CA\n"
          "kHz;Call;Station\n"  // fewer columns: ignored
          "200;B;rb;CB\n"
          "kHz;Call;Station;Remarks;Lng\n"  // more: taken
          "1000;C;name;rem;L\n");
    ASSERT_EQ(FREQLIST_LoadFiles("frequencies/two.csv"), 3);
    // Under the ignored headline "200;B;rb;CB" would have had the call sign "B" and the station
    // "rb"; "CB" and "B" show that the four-column layout still holds.
    EXPECT_STREQ(FREQLIST_FindById(1)->callSign, "CB");
    EXPECT_STREQ(FREQLIST_FindById(1)->stationName, "B");
    EXPECT_DOUBLE_EQ(FREQLIST_FindById(2)->frequency, 1e6);
    // The five-column headline puts the call sign second and the station third, so "C" is now the
    // call sign.
    EXPECT_STREQ(FREQLIST_FindById(2)->callSign, "C");
    EXPECT_STREQ(FREQLIST_FindById(2)->language, "L");
    // The ignored headline leaves no message behind. This call also empties the history for the
    // check of the second file.
    EXPECT_TRUE(display_test::DrainErrorHistory().empty());

    // Two recognised columns make no layout: the data lines have none to be read with.
    Write("frequencies/poor.csv", "kHz;Station\n100;X\n");
    EXPECT_EQ(FREQLIST_LoadFiles("frequencies/poor.csv"), 0);
    const auto log = display_test::DrainErrorHistory();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("No headline found in " + dir_.file("frequencies/poor.csv") + ", 2 lines parsed !"),
              std::string::npos)
        << log[0];
    EXPECT_NE(log[0].find("Line 2 \"100;X\""), std::string::npos) << log[0];
}

// A list written with ";" but named ".txt" (where blanks separate the columns) loads nothing:
// the report names the first data line that was not read and says what a headline looks like.
TEST_F(FrequencyList, AListWithTheOtherSeparatorIsReportedWithItsLine)
{
    Write("frequencies/stations.txt", "; my stations\nkHz;ITU;Station;Call\n77.5;D;DCF77;DCF77\n60;G;MSF;MSF\n");
    EXPECT_EQ(FREQLIST_LoadFiles("frequencies/stations.txt"), 0);
    const auto log = display_test::DrainErrorHistory();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Line 3 \"77.5;D;DCF77;DCF77\" and 1 more data lines were not read"), std::string::npos)
        << log[0];
    EXPECT_NE(log[0].find("kHz;ITU;Station"), std::string::npos) << log[0];
}

// Names are separated by commas and may have blanks around them. A file that can't be found is
// passed over, while an empty name ends the list of names.
TEST_F(FrequencyList, TheNameListStopsAtAnEmptyNameAndSkipsMissingFiles)
{
    Write("frequencies/a.csv", "kHz;Station;Call\n1;A;A\n");
    Write("frequencies/b.csv", "kHz;Station;Call\n2;B;B\n");
    // The missing file is skipped and a.csv gives one entry; the empty name between the two commas
    // then ends the reading, so b.csv isn't reached.
    EXPECT_EQ(FREQLIST_LoadFiles("frequencies/missing.csv, frequencies/a.csv,,frequencies/b.csv"), 1);
    EXPECT_EQ(FREQLIST_LoadFiles(" frequencies/a.csv , frequencies/b.csv"), 2);
    // A second load starts afresh.
    EXPECT_EQ(All().size(), 2u);
    // An empty name list loads nothing but still clears what was there, so the list has no first
    // entry afterwards.
    EXPECT_EQ(FREQLIST_LoadFiles(""), 0);
    EXPECT_EQ(FREQLIST_First(), nullptr);
}

// Checks the sorting with 600 lines in random order. The checks hold for any shuffle, so they
// don't depend on how the standard library implements it.
TEST_F(FrequencyList, ShuffledInputIsWalkedAscendingAndEqualFrequenciesKeepLoadOrder)
{
    std::vector<int> kHz(600);
    // Gives 300 different values from 1000 to 1000 + 299 * 7 = 3093 kHz, each of them twice.
    for (int i = 0; i < 600; ++i) kHz[i] = 1000 + (i % 300) * 7;  // every frequency twice
    std::mt19937 random(5);
    std::shuffle(kHz.begin(), kHz.end(), random);
    std::string text = "kHz;Station;Call\n";
    for (int f : kHz) text += std::to_string(f) + ";s;c\n";
    Write("frequencies/many.csv", text);
    ASSERT_EQ(FREQLIST_LoadFiles("frequencies/many.csv"), 600);
    const auto all = All();
    ASSERT_EQ(all.size(), 600u);
    for (size_t i = 1; i < all.size(); ++i) {
        ASSERT_LE(all[i - 1]->frequency, all[i]->frequency) << i;
        // Ids rise in the order of reading, so a lower id ahead of a higher one proves that equal
        // frequencies were not swapped.
        if (all[i - 1]->frequency == all[i]->frequency) {
            EXPECT_LT(all[i - 1]->id, all[i]->id) << i;
        }
        EXPECT_EQ(all[i]->prev, all[i - 1]);
    }
    // The search returns the first entry at or above the given frequency: 1000003 Hz lies between
    // 1000 and 1007 kHz and so finds the latter. Its predecessor is the second of the two 1000 kHz
    // entries.
    const T_FREQ_LIST_ENTRY* e = FREQLIST_FindFrequency(1000.0 * 1000 + 3);
    ASSERT_NE(e, nullptr);
    EXPECT_DOUBLE_EQ(e->frequency, 1007000.0);
    EXPECT_EQ(e->prev->frequency, 1000000.0);
    // Nothing in the list reaches 1 GHz, and the search then returns null and not the last entry.
    EXPECT_EQ(FREQLIST_FindFrequency(1e9), nullptr);
}

// A data line with its fields placed at the given columns, blanks between.
std::string Columns(std::initializer_list<std::pair<size_t, const char*>> fields)
{
    std::string line;
    for (const auto& [column, text] : fields) {
        // Fields must be given by rising column. "9420" at 0 followed by "0000" at 7 gets three
        // blanks between them; a text that already reaches the next column gets none and pushes
        // the next one to the right.
        if (line.size() < column) line.append(column - line.size(), ' ');
        line += text;
    }
    return line + "\n";
}

// The headline forms and the fields their keywords fill, one file per row.
TEST_F(FrequencyList, EachHeadlineFormFillsItsFields)
{
    // One file and the single entry it must give. The extension matters, as it decides how columns
    // are separated. The frequency is in Hz and the times are in minutes; an empty text or a 0
    // stands for a field that the line doesn't set.
    struct Case {
        const char* file;
        std::string text;
        double frequency;
        int32_t start, stop;
        const char* call;
        const char* station;
        const char* country;
        const char* days;
        const char* target;
        const char* remarks;
        const char* language;
        const char* activity;
        const char* locator;
    };
    // Some keywords depend on their form: "Loc" fills the locator, "Location:" the remarks, and
    // "LOC" in the hfcc headline fills nothing, so "KAV" is dropped. That headline is recognised
    // although it starts with a semicolon. In times.csv the stop 0015 is earlier than the start
    // 2330 and both are kept as they are, 1410 and 15. The unknown columns in ignored.csv still
    // take up their place, so "Name" is read from the fourth one.
    const Case cases[] = {
        {"mhz.txt", "MHz  Station Call\n7.1  Seven   SVN\n", 7.1e6, 0, 0, "SVN", "Seven", "", "", "", "", "", "", ""},
        {"hz.txt", "Freq/Hz Station  Call\n440.5   Note A4  A4\n", 440.5, 0, 0, "A4", "Note A4", "", "", "", "", "",
         "", ""},
        {"plain_hz.txt", "Hz  Station Call Loc\n50  Mains   M    JO31\n", 50.0, 0, 0, "M", "Mains", "", "", "", "",
         "", "", "JO31"},
        {"hfcc.txt",
         ";FREQ  STRT  STOP  CIRAF ZONES             LOC  DAYS     ADM  BRC  LANGUAGE  NOTES\n" +
             Columns({{0, "9420"},
                      {7, "0000"},
                      {13, "0100"},
                      {19, "28,29"},
                      {43, "KAV"},
                      {48, "1234567"},
                      {57, "GRC"},
                      {62, "ERT"},
                      {67, "Greek"},
                      {77, "Athens relay"}}),
         9.42e6, 0, 60, "", "ERT", "GRC", "1234567", "28,29", "Athens relay", "Greek", "", ""},
        {"colons.txt", "kHz:\tCall:\tLocation:\tCountry:\tLang.\tAct\n518\tNAVTEX\tNiton\tG\tE\tY\n", 518e3, 0, 0,
         "NAVTEX", "", "G", "", "", "Niton", "E", "Y", ""},
        {"times.csv", "kHz;STRT ;STOP ;Station;Target;Days\n9999.9;2330;0015;Late;Eu;67\n", 9999.9e3, 23 * 60 + 30,
         15, "", "Late", "", "67", "Eu", "", "", "", ""},
        {"ignored.csv", "kHz;P:x;Start:;Station;Lng;ITU\n100;p;s;Name;L;D\n", 100e3, 0, 0, "", "Name", "D", "", "", "",
         "L", "", ""},
    };
    for (const Case& c : cases) {
        Write(std::string("frequencies/") + c.file, c.text);
        ASSERT_EQ(FREQLIST_LoadFiles((std::string("frequencies/") + c.file).c_str()), 1) << c.file;
        // Each load replaces the previous list, so the first entry is the one from this row's
        // file.
        const T_FREQ_LIST_ENTRY* e = FREQLIST_First();
        ASSERT_NE(e, nullptr) << c.file;
        // Scaling to Hz can round in the last bits, hence a tolerance relative to the value.
        EXPECT_NEAR(e->frequency, c.frequency, c.frequency * 1e-12) << c.file;
        EXPECT_EQ(e->startTime, c.start) << c.file;
        EXPECT_EQ(e->stopTime, c.stop) << c.file;
        EXPECT_STREQ(e->callSign, c.call) << c.file;
        EXPECT_STREQ(e->stationName, c.station) << c.file;
        EXPECT_STREQ(e->country, c.country) << c.file;
        EXPECT_STREQ(e->days, c.days) << c.file;
        EXPECT_STREQ(e->target, c.target) << c.file;
        EXPECT_STREQ(e->remarks, c.remarks) << c.file;
        EXPECT_STREQ(e->language, c.language) << c.file;
        EXPECT_STREQ(e->activity, c.activity) << c.file;
        EXPECT_STREQ(e->locator, c.locator) << c.file;
    }
}

// How a data line's fields are cut out: delimited fields keep their inner and trailing blanks
// and lose the leading ones; a missing separator ends the line; fixed-width fields end at the
// column's width even where the next column follows without a blank, and the last column is
// 40 characters wide.
TEST_F(FrequencyList, DataFieldsAreCutAtSeparatorsAndColumnWidths)
{
    Write("frequencies/fields.csv",
          "kHz;Station;Call;Remarks\n"
          " 6070 ;  Two  words ;C1\n"
          "7,5;;;\n"
          "8;A;B;a remark that is longer than thirty-one characters\n");
    ASSERT_EQ(FREQLIST_LoadFiles("frequencies/fields.csv"), 3);
    const T_FREQ_LIST_ENTRY* a = FREQLIST_FindById(0);
    EXPECT_DOUBLE_EQ(a->frequency, 6070e3);
    // The two leading blanks are gone, but the two inside and the one at the end stay.
    EXPECT_STREQ(a->stationName, "Two  words ");
    EXPECT_STREQ(a->callSign, "C1");
    // The line ends after "C1" without a further separator, so the remarks column isn't reached
    // and stays empty.
    EXPECT_STREQ(a->remarks, "");
    const T_FREQ_LIST_ENTRY* b = FREQLIST_FindById(1);
    EXPECT_DOUBLE_EQ(b->frequency, 7500.0);
    EXPECT_STREQ(b->stationName, "");
    // The text fields for station and remarks keep 31 characters; the rest is cut off.
    EXPECT_STREQ(FREQLIST_FindById(2)->remarks, "a remark that is longer than th");

    Write("frequencies/fixed.txt",
          "kHz Call  Station\n"
          "12345678901 Name of a station that runs on past forty characters\n"
          "77  DCF   Mainflingen\n"
          "5   X\n");
    ASSERT_EQ(FREQLIST_LoadFiles("frequencies/fixed.txt"), 3);
    const T_FREQ_LIST_ENTRY* f = FREQLIST_FindById(0);
    // The headline makes the columns 4 and 6 characters wide, so "12345678901 Name..." splits into
    // "1234", "567890" and the rest from "1 Name" on. That rest is then cut to the 31 characters
    // the station field holds.
    EXPECT_DOUBLE_EQ(f->frequency, 1234e3);
    EXPECT_STREQ(f->callSign, "567890");
    EXPECT_STREQ(f->stationName, "1 Name of a station that runs o");
    const T_FREQ_LIST_ENTRY* g = FREQLIST_FindById(1);
    EXPECT_DOUBLE_EQ(g->frequency, 77e3);
    EXPECT_STREQ(g->callSign, "DCF");
    EXPECT_STREQ(g->stationName, "Mainflingen");
    EXPECT_STREQ(FREQLIST_FindById(2)->callSign, "X");
    // The line ends inside the call sign column, so there is no text left for the station.
    EXPECT_STREQ(FREQLIST_FindById(2)->stationName, "");
}

// What the scale, the graph and the popup look up in a loaded list, also after entries were
// added to it one by one.
TEST_F(FrequencyList, LookupsAfterLoadingAndInserting)
{
    Write("frequencies/list.csv", "kHz;Station;Call\n300;c;C\n100;a;A\n200;b1;B1\n200;b2;B2\n");
    ASSERT_EQ(FREQLIST_LoadFiles("frequencies/list.csv"), 4);
    // No entry lies at 150 kHz, so the next higher one is found, and of the two at 200 kHz the one
    // that was read first.
    EXPECT_STREQ(FREQLIST_FindFrequency(150e3)->callSign, "B1");
    EXPECT_STREQ(FREQLIST_FindFrequency(200e3)->callSign, "B1") << "the first of equal frequencies";
    EXPECT_STREQ(FREQLIST_FindFrequency(0.0)->callSign, "A");
    EXPECT_EQ(FREQLIST_FindFrequency(0.0), FREQLIST_First());
    EXPECT_EQ(FREQLIST_FindFrequency(300e3 + 1), nullptr);
    // Ids 2 and 3 are the two entries at 200 kHz, neighbours in the list in the order of their
    // lines.
    EXPECT_EQ(FREQLIST_FindById(3)->prev, FREQLIST_FindById(2));
    EXPECT_EQ(FREQLIST_FindById(4), nullptr);
    EXPECT_EQ(FREQLIST_Next(nullptr), nullptr);

    T_FREQ_LIST_ENTRY extra{};
    extra.frequency = 200e3;
    std::strcpy(extra.callSign, "B3");
    // Insert copies the entry into the list: the same variable is filled again below, and B3, Z
    // and D still appear as separate entries.
    T_FREQ_LIST_ENTRY* b3 = FREQLIST_Insert(&extra);
    ASSERT_NE(b3, nullptr);
    // Inserted entries get the id -1, so the ids from the file remain unambiguous.
    EXPECT_EQ(b3->id, -1);
    extra.frequency = 50e3;
    std::strcpy(extra.callSign, "Z");
    FREQLIST_Insert(&extra);
    extra.frequency = 400e3;
    std::strcpy(extra.callSign, "D");
    FREQLIST_Insert(&extra);
    std::string order;
    for (const T_FREQ_LIST_ENTRY* e : All()) order += std::string(e->callSign) + " ";
    // B3 comes behind the loaded entries of the same frequency; Z becomes the new head and D the
    // new end, so all three places of insertion are covered.
    EXPECT_EQ(order, "Z A B1 B2 B3 C D ");
    EXPECT_STREQ(FREQLIST_First()->callSign, "Z");
    EXPECT_EQ(FREQLIST_First()->prev, nullptr);
    EXPECT_STREQ(FREQLIST_FindFrequency(200e3 + 1)->callSign, "C");
    EXPECT_STREQ(FREQLIST_FindFrequency(300e3 + 1)->callSign, "D");
    EXPECT_STREQ(FREQLIST_FindFrequency(1.0)->callSign, "Z");
    // Id 0 is still the entry at 300 kHz, and the new entry is linked to it.
    EXPECT_EQ(b3->next, FREQLIST_FindById(0));
}

// A list far larger than one block of entries, grown further by insertions after the load:
// every entry keeps what was read into it, the walk is ascending and linked both ways, and a
// list loaded after freeing starts afresh.
TEST_F(FrequencyList, ManyBlocksOfEntriesKeepTheirFieldsThroughInsertionsAndReloads)
{
    constexpr int kLoaded = 1234, kInserted = 345;
    std::string text = "kHz;Station;Call\n";
    for (int i = 0; i < kLoaded; ++i) {
        text += std::to_string(i) + ";station " + std::to_string(i) + ";C" + std::to_string(i) + "\n";
    }
    Write("frequencies/large.csv", text);
    ASSERT_EQ(FREQLIST_LoadFiles("frequencies/large.csv"), kLoaded);
    for (int i = 0; i < kInserted; ++i) {
        T_FREQ_LIST_ENTRY extra{};
        // Inserted frequencies lie half a kHz above every third loaded one: 0.5, 3.5 and so on up
        // to 1032.5 kHz. None equals a whole kHz, which is why the walk below can demand strictly
        // rising frequencies.
        extra.frequency = (i * 3 + 0.5) * 1e3;
        std::snprintf(extra.callSign, sizeof extra.callSign, "I%d", i);
        ASSERT_NE(FREQLIST_Insert(&extra), nullptr);
    }
    const auto all = All();
    ASSERT_EQ(all.size(), static_cast<size_t>(kLoaded + kInserted));
    for (size_t k = 0; k < all.size(); ++k) {
        // Each entry must point back to the one the walk came from, and the head to null.
        EXPECT_EQ(all[k]->prev, k > 0 ? all[k - 1] : nullptr);
        if (k > 0) {
            EXPECT_LT(all[k - 1]->frequency, all[k]->frequency);
        }
    }
    // Line i holds i kHz and has the id i, so the expected fields can be worked out again from the
    // id after the insertions.
    for (int i = 0; i < kLoaded; ++i) {
        const T_FREQ_LIST_ENTRY* e = FREQLIST_FindById(i);
        ASSERT_NE(e, nullptr);
        EXPECT_DOUBLE_EQ(e->frequency, i * 1e3);
        EXPECT_EQ(e->stationName, "station " + std::to_string(i));
        EXPECT_EQ(e->callSign, "C" + std::to_string(i));
        EXPECT_STREQ(e->remarks, "");
    }
    // 3 * 344 = 1032 kHz is met exactly by the loaded entry C1032. One Hz higher, the next entry
    // is the last inserted one, I344 at 1032.5 kHz.
    EXPECT_STREQ(FREQLIST_FindFrequency(3e3 * (kInserted - 1))->callSign, "C1032");
    EXPECT_EQ(FREQLIST_FindFrequency(3e3 * (kInserted - 1) + 1)->callSign, "I" + std::to_string(kInserted - 1));

    FREQLIST_Free();
    EXPECT_EQ(FREQLIST_First(), nullptr);
    Write("frequencies/small.csv", "kHz;Station;Call\n2;b;B\n1;a;A\n");
    ASSERT_EQ(FREQLIST_LoadFiles("frequencies/small.csv"), 2);
    std::string order;
    for (const T_FREQ_LIST_ENTRY* e : All()) order += std::string(e->callSign) + " ";
    EXPECT_EQ(order, "A B ");
}

// The first data line stands before any headline and doesn't count. The second file has no
// headline and is read with the layout that the first one left behind, within the same load.
TEST_F(FrequencyList, DataBeforeAnyHeadlineIsIgnoredAndALaterFileKeepsTheLayout)
{
    Write("frequencies/first.csv", "123;early;X\nkHz;Station;Call\n5;five;F\n");
    Write("frequencies/second.csv", "6;six;S\n");
    EXPECT_EQ(FREQLIST_LoadFiles("frequencies/first.csv,frequencies/second.csv"), 2);
    // Id 1 is the line from the second file, because "123;early;X" was given no id.
    EXPECT_STREQ(FREQLIST_FindById(1)->stationName, "six");
}

}  // namespace

namespace {

// A line of random fields for a layout with a separator (';' or '\t') or fixed-width columns
// (' ', 12 characters each), one per letter of `kinds` (n number, t time, s text): numbers in
// every form the reader knows and some it does not, times whole and broken, texts empty, with
// blanks around them and longer than their fields.
std::string RandomListLine(std::mt19937& random, char separator, const std::string& kinds)
{
    // The three tables and the order of the calls to random() fix the text of every generated
    // file. Adding, removing or moving an item or a call changes the lines and with them the
    // digests expected below. In a semicolon file "8;" brings its own separator and shifts the
    // fields behind it by one.
    static const char* const kNumbers[] = {"6070",     "7,100",      "1.234,5",   "1,234.5",     "-5.25",
                                           "+12",      "123456789012", "3.123456789", "0",         "-0",
                                           "10.",      "99999999.99999999", "1.2.3",  "4,5,6",       "7x",
                                           "0.1",      "5e3",        "12,345,678.9", " 42",       "+",
                                           "28,29",    "-",          "1.000,001", "0.30000000000", "8;"};
    static const char* const kTimes[] = {"0130-0245", "0000-2359", "1",  "12x3", "0100 - 0200", "2400-",
                                         "-0130",     "",          " 7", "99999", "0a00-0b00",  "1234567"};
    static const char* const kTexts[] = {"", "D", "Deutsche Welle", "a remark that is longer than thirty-one chars",
                                         "  lead", "trail  ", "1234567", "x y", "CALLSIGNLONG", "N"};
    std::string line;
    for (size_t c = 0; c < kinds.size(); ++c) {
        std::string field;
        switch (kinds[c]) {
            case 'n': field = kNumbers[random() % std::size(kNumbers)]; break;
            case 't': field = kTimes[random() % std::size(kTimes)]; break;
            default: field = kTexts[random() % std::size(kTexts)]; break;
        }
        // The first field must start with a digit, so "-5.25" becomes "1-5.25" here. Number fields
        // further back keep their sign.
        if (c == 0 && (field.empty() || field[0] < '0' || field[0] > '9')) field = "1" + field;
        if (separator == ' ') {
            // Cuts the field to 11 to 14 characters and then pads it to at least 12. With a limit
            // of 14, "Deutsche Welle" keeps all its letters, runs two characters into the next
            // column and moves the rest of the line by two.
            field.resize(std::min<size_t>(field.size(), 11 + random() % 4));  // some run on into the next
            field.resize(std::max<size_t>(field.size(), 12), ' ');
            line += field;
            continue;
        }
        if (c > 0) line += separator;
        if (random() % 5 == 0) line += "  ";
        line += field;
    }
    // A quarter of the lines end at a random place, in the middle of a field or even at length 0.
    if (random() % 4 == 0) line.resize(random() % (line.size() + 1));  // cut short
    // The blanks added above or a cut to nothing can leave a line without a leading digit. With
    // the "5" in front it still counts as a data line, which the test needs to find all its
    // entries.
    if (line.empty() || line[0] < '0' || line[0] > '9') line.insert(0, "5");
    return line;
}

// Every entry's fields in list order, folded into one number.
uint64_t ListDigest()
{
    uint64_t hash = 1469598103934665603ull;
    auto fold = [&hash](const void* data, size_t n) {
        // Each byte is mixed in and the sum multiplied, wrapping at 64 bits, so the result depends
        // on the order of the bytes and hence on the order of the entries.
        for (size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    };
    // The closing zero is folded in too, so "AB" followed by "C" differs from "A" followed by
    // "BC". Bytes behind it are left out; the last test looks at those.
    auto text = [&fold](const char* field, size_t size) { fold(field, strnlen(field, size) + 1); };
    for (const T_FREQ_LIST_ENTRY* e = FREQLIST_First(); e != nullptr; e = FREQLIST_Next(e)) {
        fold(&e->id, sizeof e->id);
        // Folding the raw bytes tells -0 from 0 and notices a difference in the last bit. The prev
        // and next links are left out because addresses change from run to run.
        fold(&e->frequency, sizeof e->frequency);
        fold(&e->startTime, sizeof e->startTime);
        fold(&e->stopTime, sizeof e->stopTime);
        text(e->callSign, sizeof e->callSign);
        text(e->activity, sizeof e->activity);
        text(e->locator, sizeof e->locator);
        text(e->days, sizeof e->days);
        text(e->country, sizeof e->country);
        text(e->stationName, sizeof e->stationName);
        text(e->language, sizeof e->language);
        text(e->target, sizeof e->target);
        text(e->remarks, sizeof e->remarks);
    }
    return hash;
}

}  // namespace

// Thousands of random lines in the three layouts give exactly the entries they always gave:
// every number bit for bit, every text and time, in the same order; also where the frequency
// column comes later in the line, so that frequencies are negative, -0 and 0 too.
TEST_F(FrequencyList, RandomLinesInEachLayoutKeepTheirEntries)
{
    struct Case {
        const char* file;
        const char* headline;
        char separator;
        const char* kinds;
        uint64_t digest;
    };
    // The kinds must match the headline column by column. In the fixed-width row each keyword
    // starts 12 characters after the one before, the width to which RandomListLine pads. In the
    // last row the MHz column comes third and may start with a minus sign, so "-5.25" there gives
    // -5250000 Hz.
    const Case cases[] = {
        {"random.csv", "kHz;Time(UTC);Days;ITU;Station;Lng;Target;Remarks;Call;Act;Locator", ';', "ntsssssssss",
         2619747459781396168u},
        {"random_tabs.txt", "kHz:\tTime(UTC)\tDays\tITU\tStation\tLng\tTarget\tRemarks\tCall\tAct\tLocator", '\t', "ntsssssssss",
         1686546045529490223u},
        {"random_fixed.txt",
         "kHz         Time(UTC)   Days        ITU         Station     Lng         Target      Remarks     "
         "Call        Act         Locator",
         ' ', "ntsssssssss", 3082981062928549658u},
        {"random_later.csv", "kHz;Station;MHz;STRT ;STOP ", ';', "nsntt", 13569666100688362864u},
    };
    for (const Case& c : cases) {
        // Each row starts from the same seed, so its lines don't depend on the rows before it. The
        // sequence of mt19937 is laid down by the standard, and taking remainders instead of a
        // library distribution keeps the numbers the same everywhere.
        std::mt19937 random(53);
        std::string text = std::string(c.headline) + "\r\n";
        for (int i = 0; i < 3000; ++i) text += RandomListLine(random, c.separator, c.kinds) + (i % 2 ? "\n" : "\r\n");
        Write(std::string("frequencies/") + c.file, text);
        // Every line must give an entry, however broken its fields are; a dropped line would
        // already fail here, before the digests are compared.
        ASSERT_EQ(FREQLIST_LoadFiles((std::string("frequencies/") + c.file).c_str()), 3000) << c.file;
        EXPECT_EQ(ListDigest(), c.digest) << c.file;
    }
}

// An entry holds what its line set and zeros everywhere else (behind each text, in the fields
// of the kinds the layout lacks, in the padding), also where an earlier list of long fields
// lay in the memory before, and for lines that end before their last columns.
TEST_F(FrequencyList, EveryByteNoColumnSetsIsZero)
{
    std::string full = "kHz;Time(UTC);Days;ITU;Station;Lng;Target;Remarks;Call;Act;Locator\r\n";
    // Every text column is filled to or beyond what its field can take, so the entries of this
    // list leave few zero bytes behind in memory.
    const std::string filled = ";1234-2345;XXXXXXXXXX;XXXXXXXXXX;" + std::string(40, 'S') + ";XXXXXXXXXX;XXXXXXXXXX;" +
                               std::string(40, 'R') + ";XXXXXXXXXX;XXXXXXXXXX;XXXXXXXXXX\r\n";
    for (int i = 0; i < 700; ++i) full += std::to_string(1000 + i) + filled;
    Write("frequencies/full.csv", full);
    std::string sparse = "kHz;Call;Station;Remarks;Remarks;STOP \r\n";
    for (int i = 0; i < 700; ++i) {
        const std::string fields[] = {std::to_string(2000 + i), "C" + std::to_string(i % 10), "st", "r1", "r2", "0130"};
        const int count = 1 + i % 6;  // the longer lines reach every column, the shorter end early
        for (int c = 0; c < count; ++c) sparse += (c > 0 ? ";" : "") + fields[c];
        sparse += "\n";
    }
    Write("frequencies/sparse.csv", sparse);
    std::string fixed = "kHz         Call        Station\r\n";
    // Four digits and eight blanks put "CALL" at column 12, and four letters and eight blanks put
    // "name" at 24, as in the headline. Even lines have the frequency alone.
    for (int i = 0; i < 300; ++i) fixed += std::to_string(3000 + i) + (i % 2 ? "        CALL        name\r\n" : "\r\n");
    Write("frequencies/fixed.txt", fixed);

    // Builds the entry that should be there from zeros and the values of the given one, then
    // compares all bytes. What differs can then only be a byte behind a text, in the padding or in
    // a field not copied here, so a field added to the structure needs its own line.
    auto expectOnlyWhatWasSet = [](const T_FREQ_LIST_ENTRY& e) {
        T_FREQ_LIST_ENTRY expected;
        // memset clears the padding as well, which an empty initialiser does not promise; memcmp
        // below looks at the padding too.
        std::memset(&expected, 0, sizeof expected);
        expected.id = e.id;
        expected.frequency = e.frequency;
        expected.startTime = e.startTime;
        expected.stopTime = e.stopTime;
        expected.prev = e.prev;
        expected.next = e.next;
        // Copies only up to the closing zero. Leftovers behind it in the entry therefore meet a
        // zero in the expected copy and fail the comparison.
        auto text = [](char* to, const char* from, size_t size) { std::memcpy(to, from, strnlen(from, size)); };
        text(expected.callSign, e.callSign, sizeof e.callSign);
        text(expected.activity, e.activity, sizeof e.activity);
        text(expected.locator, e.locator, sizeof e.locator);
        text(expected.days, e.days, sizeof e.days);
        text(expected.country, e.country, sizeof e.country);
        text(expected.stationName, e.stationName, sizeof e.stationName);
        text(expected.language, e.language, sizeof e.language);
        text(expected.target, e.target, sizeof e.target);
        text(expected.remarks, e.remarks, sizeof e.remarks);
        return std::memcmp(&expected, &e, sizeof e) == 0;
    };
    // The full list is loaded before each of the two lists with gaps, so that these can be given
    // memory in which long texts lay before.
    for (const char* name : {"frequencies/full.csv", "frequencies/sparse.csv", "frequencies/full.csv",
                             "frequencies/fixed.txt"}) {
        ASSERT_GT(FREQLIST_LoadFiles(name), 0) << name;
        for (const T_FREQ_LIST_ENTRY* e : All()) ASSERT_TRUE(expectOnlyWhatWasSet(*e)) << name << " entry " << e->id;
    }
    // What the sparse lines set: a later column of a kind keeps the value of the earlier one
    // only when the line reaches it.
    ASSERT_EQ(FREQLIST_LoadFiles("frequencies/sparse.csv"), 700);
    // The frequencies rise with the lines, and an id is the number of its data line from 0, so id
    // % 6 tells how many columns the line had.
    for (int id : {0, 3, 4, 5}) {
        const T_FREQ_LIST_ENTRY* e = FREQLIST_FindById(id);
        ASSERT_NE(e, nullptr);
        // Id 3 has four fields and stops at "r1"; ids 4 and 5 reach the second Remarks column and
        // hold "r2"; id 0 has none.
        EXPECT_STREQ(e->remarks, id % 6 == 3 ? "r1" : id % 6 >= 4 ? "r2" : "") << id;
        // Only a line with all six fields sets the stop time, 0130 or 90 minutes.
        EXPECT_EQ(e->stopTime, id % 6 == 5 ? 90 : 0) << id;
        EXPECT_EQ(e->startTime, 0);
        EXPECT_STREQ(e->days, "");
    }
}

}  // namespace frequency_list_test
