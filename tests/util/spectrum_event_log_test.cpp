// The spectrum event log: time order, the three look-ups, and the file round trip with
// multi-line texts written with CR LF or LF.
#include "util/spectrum_event_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "util/date_time.h"

namespace spectrum_event_log_test {

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// 2024-03-01 12:00:00 UTC
constexpr double kT0 = 1709294400.0;

// The result of one look-up. The -1 defaults show which numeric outputs the log did not fill.
struct Found {
    int Result = -1;
    double Time = -1.0;
    double Frequency = -1.0;
    int32_t Flags = -1;
    std::string Text;
};

enum class Lookup { Next, Prev, Nearest };

// Runs one of the three look-ups with every output requested, so that the tests can compare a
// whole event at once.
Found Find(const CSpecEventLog& log, Lookup lookup, double time)
{
    Found f;
    // A look-up that finds nothing must leave the caller's buffer alone, and this start text lets
    // the tests see that.
    char text[1999] = "untouched";
    switch (lookup) {
        case Lookup::Next:
            f.Result = log.GetNextEvent(time, &f.Time, &f.Frequency, &f.Flags, text, sizeof text);
            break;
        case Lookup::Prev:
            f.Result = log.GetPrevEvent(time, &f.Time, &f.Frequency, &f.Flags, text, sizeof text);
            break;
        case Lookup::Nearest:
            f.Result =
                log.GetNearestEvent(time, &f.Time, &f.Frequency, &f.Flags, text, sizeof text);
            break;
    }
    f.Text = text;
    return f;
}

// Every event in list order, found by walking forward with GetNextEvent (the lists walked here
// hold no two events of the same time).
std::vector<Found> Walk(const CSpecEventLog& log)
{
    std::vector<Found> all;
    // Lies before the time of every event, so the first step finds the head of the list.
    double time = -1e300;
    for (;;) {
        Found f = Find(log, Lookup::Next, time);
        if (f.Result != 1) break;
        // GetNextEvent takes only events strictly after the given time, so handing back the time
        // just found moves on by one event. A second event of that same time would be skipped.
        time = f.Time;
        all.push_back(f);
    }
    return all;
}

TEST(SpecEventLog, EmptyListFindsNothingAndSavesNothing)
{
    TempDir dir;
    CSpecEventLog log;
    for (Lookup lookup : {Lookup::Next, Lookup::Prev, Lookup::Nearest}) {
        EXPECT_EQ(Find(log, lookup, kT0).Result, 0);
    }
    const std::string path = dir.file("SpecEventLog.txt");
    // An empty list makes the save report 0, and there is no content to read back at the path.
    EXPECT_EQ(log.SaveToFile(path.c_str()), 0);
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(log.SaveToFile(nullptr), 0);  // no list, and the name alone writes nothing
}

// A small list: 10, 20 (two events: "b-old" added before "b-new"), 40 seconds after kT0.
class EventLookups : public testing::Test {
  protected:
    void SetUp() override
    {
        // The events go in out of time order, so the list has to sort them itself. It then holds
        // a, b-new, b-old, d. InsertEvent is used because the modified flag plays no part here.
        ASSERT_EQ(log_.InsertEvent(kT0 + 20, 200.0, 2, "b-old"), 1);
        ASSERT_EQ(log_.InsertEvent(kT0 + 40, 400.0, 4, "d"), 1);
        ASSERT_EQ(log_.InsertEvent(kT0 + 10, 100.0, 1, "a"), 1);
        ASSERT_EQ(log_.InsertEvent(kT0 + 20, 201.0, 3, "b-new"), 1);
    }
    CSpecEventLog log_;
};

TEST_F(EventLookups, LookupsAroundEveryEvent)
{
    struct Case {
        Lookup lookup;
        double offset;  // seconds after kT0
        int result;
        const char* text;
    };
    // Worked distances for the nearest look-up: 15 is 5 seconds from both 10 and 20, so the later
    // one wins. 29.9 is 9.9 from 20 and 10.1 from 40, so the earlier side wins, and there the
    // neighbour is b-old, the last of the equal pair. 30 is 10 from both, which gives d.
    const Case cases[] = {
        // strictly after / before: an event at exactly the time is not taken
        {Lookup::Next, 0, 1, "a"},
        {Lookup::Next, 10, 1, "b-new"},  // of two at the same time the later-added comes first
        {Lookup::Next, 15, 1, "b-new"},
        {Lookup::Next, 20, 1, "d"},
        {Lookup::Next, 40, 0, ""},
        {Lookup::Prev, 10, 0, ""},
        {Lookup::Prev, 10.5, 1, "a"},
        {Lookup::Prev, 20, 1, "a"},
        {Lookup::Prev, 25, 1, "b-old"},  // the last of the equal ones in list order
        {Lookup::Prev, 40, 1, "b-old"},
        {Lookup::Prev, 1000, 1, "d"},
        // nearest: an event at the time is taken; on equal distances the later event wins
        {Lookup::Nearest, -100, 1, "a"},
        {Lookup::Nearest, 10, 1, "a"},
        {Lookup::Nearest, 14.9, 1, "a"},
        {Lookup::Nearest, 15, 1, "b-new"},
        {Lookup::Nearest, 20, 1, "b-new"},
        {Lookup::Nearest, 29.9, 1, "b-old"},
        {Lookup::Nearest, 30, 1, "d"},
        {Lookup::Nearest, 1000, 1, "d"},
    };
    for (const Case& c : cases) {
        const Found f = Find(log_, c.lookup, kT0 + c.offset);
        // A scoped enum has no stream output, so the kind of look-up is printed as its number: 0
        // next, 1 previous, 2 nearest.
        EXPECT_EQ(f.Result, c.result) << static_cast<int>(c.lookup) << " at " << c.offset;
        if (c.result == 1) {
            EXPECT_EQ(f.Text, c.text) << static_cast<int>(c.lookup) << " at " << c.offset;
        } else {
            EXPECT_EQ(f.Text, "untouched");
        }
    }
}

TEST_F(EventLookups, LookupFillsOnlyTheOutputsGivenAndCutsTheText)
{
    double time = 0.0;
    // Null outputs are skipped, so a caller can ask for the time alone. The next event after 35 is
    // the one at 40.
    ASSERT_EQ(log_.GetNextEvent(kT0 + 35, &time, nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(time, kT0 + 40);

    ASSERT_EQ(log_.InsertEvent(kT0 + 50, 0.0, 0, "caf\xC3\xA9 au lait"), 1);
    // Five bytes leave room for four and the terminator. The fourth would be 0xC3, the first half
    // of the two-byte character, so the cut moves back to three.
    char text[5];
    // Filling the buffer first means that the terminator found below was written by the look-up.
    std::memset(text, 'x', sizeof text);
    double frequency = -1.0;
    int32_t flags = -1;
    ASSERT_EQ(log_.GetNearestEvent(kT0 + 50, nullptr, &frequency, &flags, text, sizeof text), 1);
    EXPECT_STREQ(text, "caf");  // four bytes would end inside the two-byte character
    EXPECT_EQ(frequency, 0.0);
    EXPECT_EQ(flags, 0);
}

TEST(SpecEventLog, AddMarksModifiedInsertAndClearDoNot)
{
    CSpecEventLog log;
    // InsertEvent and AddEvent both put an event into the list, but only AddEvent marks the list
    // as changed and needing a save.
    ASSERT_EQ(log.InsertEvent(kT0, 1.0, 0, "x"), 1);
    EXPECT_EQ(log.IsModified(), 0);
    ASSERT_EQ(log.AddEvent(kT0 + 1, 1.0, 0, "y"), 1);
    EXPECT_EQ(log.IsModified(), 1);
    log.FreeAll();
    EXPECT_EQ(log.IsModified(), 1);  // freeing is not saving
    EXPECT_EQ(Find(log, Lookup::Nearest, kT0).Result, 0);
    // The list is already empty here, so the only visible effect of Clear is that it resets the
    // flag, which FreeAll leaves set.
    log.Clear();
    EXPECT_EQ(log.IsModified(), 0);
}

TEST(SpecEventLog, TrailingLineEndsAreRemovedWhenAdding)
{
    CSpecEventLog log;
    // Any mix of CR and LF at the end is removed, here "\r\n\n\r", while the line break inside the
    // text stays.
    ASSERT_EQ(log.AddEvent(kT0, 1.0, 0, "line 1\r\nline 2\r\n\n\r"), 1);
    EXPECT_EQ(Find(log, Lookup::Nearest, kT0).Text, "line 1\r\nline 2");
}

// ---- the file ----

class EventLogFile : public testing::Test {
  protected:
    // googletest builds a new fixture object for each test, so every test has a TempDir object of
    // its own, and the default name serves for tests that need one file.
    std::string Path(const char* name = "SpecEventLog.txt") const { return dir_.file(name); }
    TempDir dir_;
};

TEST_F(EventLogFile, SavedBlocksHaveTheDocumentedForm)
{
    CSpecEventLog log;
    // The time is cut and not rounded: 0.1239 seconds is written as .123. The frequency gets as
    // many decimals as fill ten characters, four for 12345.6780 and seven for 77.5000000.
    ASSERT_EQ(log.AddEvent(kT0 + 0.1239, 12345.678, 7, "first line\r\nsecond line"), 1);
    // One day earlier falls on 29 February, as 2024 is a leap year. This event is added second but
    // must be written first, because the file follows time order.
    ASSERT_EQ(log.AddEvent(kT0 - 86400, 77.5, -1, "earlier"), 1);
    ASSERT_EQ(log.SaveToFile(Path().c_str()), 1);
    // A successful save resets the flag that AddEvent had set.
    EXPECT_EQ(log.IsModified(), 0);
    // A block is a header with the time, the fr= and fl= lines, the text, and an empty line that
    // separates it from the next block. Every line ends with CR LF.
    EXPECT_EQ(ReadFile(Path()),
              "[2024-02-29 12:00:00.000]\r\n"
              "fr=77.5000000\r\n"
              "fl=-1\r\n"
              "earlier\r\n"
              "\r\n"
              "[2024-03-01 12:00:00.123]\r\n"
              "fr=12345.6780\r\n"
              "fl=7\r\n"
              "first line\r\n"
              "second line\r\n"
              "\r\n");
}

TEST_F(EventLogFile, RoundTripKeepsEventsAndLineBreaks)
{
    struct Event {
        double time;
        double frequency;
        int32_t flags;
        std::string text;      // as added
        std::string expected;  // as read back
    };
    const std::string longLine(300, 'w');  // longer than a classic 255-character line
    // These are texts that a line-based format could easily damage: LF breaks, which come back as
    // CR LF, empty lines inside or at the start of a note, no text at all, very long lines and
    // UTF-8 bytes. An empty line inside a note must not be taken for the end of its block.
    const std::vector<Event> events = {
        {kT0 + 0.345, 12000.5, 0, "plain", "plain"},
        {kT0 + 1.999, -1500.25, 3, "two\r\nlines", "two\r\nlines"},
        {kT0 + 2.5, 0.0, 0, "LF\nonly\nbreaks", "LF\r\nonly\r\nbreaks"},
        {kT0 + 3.001, 1e6, 1, "gap\r\n\r\nbefore this", "gap\r\n\r\nbefore this"},
        {kT0 + 4, 50.0, 0, "", ""},
        {kT0 + 5, 50.0, 0, "\r\nstarts with an empty line", "\r\nstarts with an empty line"},
        {kT0 + 6, 50.0, 0, longLine + "\r\n" + longLine, longLine + "\r\n" + longLine},
        {kT0 + 7.0004, 3.14159, 2, "\xC3\xA4\xC3\xB6\xC3\xBC", "\xC3\xA4\xC3\xB6\xC3\xBC"},
    };
    CSpecEventLog log;
    for (const Event& e : events) {
        ASSERT_EQ(log.AddEvent(e.time, e.frequency, e.flags, e.text.c_str()), 1);
    }
    ASSERT_EQ(log.SaveToFile(Path().c_str()), 1);
    const std::string first = ReadFile(Path());
    // Each LF must follow a CR and each CR must precede an LF. The index is tested first in both
    // conditions, as i - 1 would wrap at 0 and i + 1 could pass the end.
    for (size_t i = 0; i < first.size(); ++i) {
        if (first[i] == '\n') {
            ASSERT_TRUE(i > 0 && first[i - 1] == '\r') << "bare LF at " << i;
        }
        if (first[i] == '\r') {
            ASSERT_TRUE(i + 1 < first.size() && first[i + 1] == '\n') << "bare CR at " << i;
        }
    }

    CSpecEventLog loaded;
    ASSERT_EQ(loaded.LoadFromFile(Path().c_str()), 1);
    EXPECT_EQ(loaded.IsModified(), 0);  // loading into an empty list is no change
    // Walking is possible because the times still differ after they have been cut to milliseconds.
    const std::vector<Found> found = Walk(loaded);
    ASSERT_EQ(found.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        // A double near 1.7e9 has steps of about 2.4e-7 seconds, so a time such as kT0 + 1.999 can
        // lie just below its millisecond. The 1e-3 of a millisecond added before floor keeps it
        // from dropping to 1.998, while 7.0004 is still cut to 7.000.
        const Event& e = events[i];
        // Times come back cut to milliseconds, frequencies to their ten-character field.
        EXPECT_NEAR(found[i].Time, std::floor(e.time * 1000 + 1e-3) / 1000, 1e-6) << i;
        // The fixed width leaves fewer decimals for larger values, so the tolerance grows with the
        // frequency: 1e-4 up to 1, about 0.15 for -1500.25 and 100 for 1e6.
        EXPECT_NEAR(found[i].Frequency, e.frequency, 1e-4 * std::max(1.0, std::fabs(e.frequency)))
            << i;
        EXPECT_EQ(found[i].Flags, e.flags) << i;
        EXPECT_EQ(found[i].Text, e.expected) << i;
    }

    // Saving what was loaded writes the same file again, however often: line breaks are
    // written as CR LF whatever the note held, and times stay on their millisecond.
    for (int round = 0; round < 3; ++round) {
        const std::string again = Path("again.txt");
        ASSERT_EQ(loaded.SaveToFile(again.c_str()), 1);
        ASSERT_EQ(ReadFile(again), first) << "round " << round;
        // Without this the load would merge the notes into the list that still holds them. The
        // remembered file name survives Clear, which the next load relies on.
        loaded.Clear();
        ASSERT_EQ(loaded.LoadFromFile(nullptr), 1);  // the remembered name
    }
}

// Notes of the same time: the one added later comes first, and a save and a load keep that
// order instead of turning it round.
TEST_F(EventLogFile, NotesOfTheSameTimeKeepTheirOrderThroughTheFile)
{
    CSpecEventLog log;
    // The three notes differ in frequency and text but share one time, so only the order of adding
    // can decide their places.
    ASSERT_EQ(log.AddEvent(kT0, 1.0, 0, "added first"), 1);
    ASSERT_EQ(log.AddEvent(kT0, 2.0, 0, "added second"), 1);
    ASSERT_EQ(log.AddEvent(kT0, 3.0, 0, "added third"), 1);
    // From one second before, the next event is the head of the equal group; from one second
    // after, the previous event is its tail.
    EXPECT_EQ(Find(log, Lookup::Next, kT0 - 1).Text, "added third");
    EXPECT_EQ(Find(log, Lookup::Prev, kT0 + 1).Text, "added first");
    ASSERT_EQ(log.SaveToFile(Path().c_str()), 1);
    const std::string first = ReadFile(Path());
    // The file lists the newest note first. A loader that put each note it read in front of its
    // equals would turn the order round, which the checks on the loaded list would show.
    EXPECT_LT(first.find("added third"), first.find("added second"));
    EXPECT_LT(first.find("added second"), first.find("added first"));

    CSpecEventLog loaded;
    ASSERT_EQ(loaded.LoadFromFile(Path().c_str()), 1);
    EXPECT_EQ(Find(loaded, Lookup::Next, kT0 - 1).Text, "added third");
    EXPECT_EQ(Find(loaded, Lookup::Prev, kT0 + 1).Text, "added first");
    ASSERT_EQ(loaded.SaveToFile(Path("again.txt").c_str()), 1);
    EXPECT_EQ(ReadFile(Path("again.txt")), first);
}

TEST_F(EventLogFile, ReadsLfFilesAndIgnoresWhatIsNoEvent)
{
    // Lines before the first header belong to no event, even "fr=99". Within a block, spaces
    // around the fr= value are accepted, but once the text has begun a further "fr=" line is part
    // of it. The note "earlier note" has no empty line behind it, so the following header alone
    // ends its block.
    WriteFile(Path(),
              "some preamble that is ignored\n"
              "fr=99\n"
              "[2024-03-01 12:00:10.500]\n"
              "  fr=  1234.5\n"
              "fl=6\n"
              "note one\n"
              "fr=5 stays text\n"
              "\n"
              "[1969-12-31 23:59:59.000]\n"  // before 1970: dropped
              "fr=1\n"
              "dropped\n"
              "\n"
              "[2024-03-01 12:00:05]\n"  // no fraction; no fr= and fl= lines
              "earlier note\n"
              "[2024-03-01 12:00:20.000]\n");  // at the end without text
    CSpecEventLog log;
    ASSERT_EQ(log.LoadFromFile(Path().c_str()), 1);
    const std::vector<Found> found = Walk(log);
    // Four headers are well formed, and the one before 1970 is dropped together with its lines.
    // The other three come out in time order, although the 10.5 second event stands first in the
    // file.
    ASSERT_EQ(found.size(), 3u);
    // Exact comparison works here because whole and half seconds have exact double values at this
    // size.
    EXPECT_EQ(found[0].Time, kT0 + 5);
    EXPECT_EQ(found[0].Text, "earlier note");
    EXPECT_EQ(found[0].Frequency, 0.0);
    EXPECT_EQ(found[0].Flags, 0);
    EXPECT_EQ(found[1].Time, kT0 + 10.5);
    EXPECT_EQ(found[1].Frequency, 1234.5);
    EXPECT_EQ(found[1].Flags, 6);
    // The LF between the two lines of the file becomes CR LF in the stored text.
    EXPECT_EQ(found[1].Text, "note one\r\nfr=5 stays text");
    EXPECT_EQ(found[2].Time, kT0 + 20);
    EXPECT_EQ(found[2].Text, "");
}

TEST_F(EventLogFile, HeaderNeedsTheWholeDatePattern)
{
    // The digit counts and separators are fixed and the bracket must be the first character,
    // whereas the seconds, the fraction and the closing bracket may be absent.
    const struct {
        const char* line;
        bool header;
    } cases[] = {
        {"[2024-03-01 12:00:10.500]", true}, {"[2024-03-01 12:00]", true},
        {"[2024-03-01 12:00", true},         {"[2024-3-01 12:00:10]", false},
        {"[20240-03-01 12:00:10]", false},   {"[2024-03-01 12:000:10]", false},
        {"[2024-03-01T12:00:10]", false},    {" [2024-03-01 12:00:10]", false},
        {"2024-03-01 12:00:10", false},
    };
    for (const auto& c : cases) {
        // A valid block comes first, so a rejected line becomes text of the base note and the
        // count stays at 1. An accepted line starts a second event one hour later, which Walk can
        // tell apart by its time.
        WriteFile(Path(), std::string("[2024-03-01 11:00:00.000]\r\nbase\r\n") + c.line + "\r\n");
        CSpecEventLog log;
        ASSERT_EQ(log.LoadFromFile(Path().c_str()), 1);
        const size_t events = Walk(log).size();
        EXPECT_EQ(events, c.header ? 2u : 1u) << c.line;
    }
}

TEST_F(EventLogFile, MergingIntoAListCountsAsAChange)
{
    CSpecEventLog source;
    ASSERT_EQ(source.AddEvent(kT0 + 1, 1.0, 0, "from the file"), 1);
    ASSERT_EQ(source.SaveToFile(Path().c_str()), 1);

    CSpecEventLog log;
    // InsertEvent leaves the flag at 0, so the 1 expected after the load comes from the merge
    // alone.
    ASSERT_EQ(log.InsertEvent(kT0, 2.0, 0, "already there"), 1);
    ASSERT_EQ(log.LoadFromFile(Path().c_str()), 1);
    EXPECT_EQ(log.IsModified(), 1);
    const std::vector<Found> found = Walk(log);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].Text, "already there");
    EXPECT_EQ(found[1].Text, "from the file");
}

TEST_F(EventLogFile, MissingFileLeavesTheListAlone)
{
    CSpecEventLog log;
    ASSERT_EQ(log.InsertEvent(kT0, 2.0, 0, "kept"), 1);
    // A failed load reports 0, neither empties the list nor marks it as changed.
    EXPECT_EQ(log.LoadFromFile(Path("missing.txt").c_str()), 0);
    EXPECT_EQ(log.IsModified(), 0);
    EXPECT_EQ(Walk(log).size(), 1u);
    EXPECT_EQ(log.LoadFromFile(""), 0);  // the remembered (missing) name
}

TEST_F(EventLogFile, AFailedSaveKeepsTheModifiedFlag)
{
    CSpecEventLog log;
    ASSERT_EQ(log.AddEvent(kT0, 2.0, 0, "unsaved"), 1);
    // The parent folders do not exist, so the file cannot be created. The flag has to stay set, or
    // the program would take the note for saved.
    EXPECT_EQ(log.SaveToFile(dir_.file("no/such/folder/log.txt").c_str()), 0);
    EXPECT_EQ(log.IsModified(), 1);
}

TEST_F(EventLogFile, AnEarlierNoteIsSavedFirst)
{
    CSpecEventLog log;
    // Each note is earlier than the ones before it, so every add after the first has to go in at
    // the head of the list.
    ASSERT_EQ(log.AddEvent(kT0 + 100, 1.0, 0, "later"), 1);
    ASSERT_EQ(log.AddEvent(kT0 + 50, 1.0, 0, "middle"), 1);
    ASSERT_EQ(log.AddEvent(kT0, 1.0, 0, "earliest"), 1);
    ASSERT_EQ(log.SaveToFile(Path().c_str()), 1);
    const std::string text = ReadFile(Path());
    EXPECT_LT(text.find("earliest"), text.find("middle"));
    EXPECT_LT(text.find("middle"), text.find("later"));
}

TEST_F(EventLogFile, VeryLongTextsStopGrowingAtSixtyThousandCharacters)
{
    std::string file = "[2024-03-01 12:00:00.000]\r\nfr=0\r\nfl=0\r\n";
    // With its CR LF each line adds 1001 characters, so n lines make 1001 * n - 2. After 59 lines
    // that is 59,057, still under the limit, so the 60th is added; at 60,058 the growth stops and
    // the remaining 40 lines are left out.
    const std::string line(999, 'x');
    for (int i = 0; i < 100; ++i) file += line + "\r\n";  // 100,000 characters of text
    WriteFile(Path(), file);
    CSpecEventLog log;
    ASSERT_EQ(log.LoadFromFile(Path().c_str()), 1);
    const std::vector<Found> found = Walk(log);
    ASSERT_EQ(found.size(), 1u);
    // Lines are added while the text is shorter than 60,000 characters: 60 lines of 999
    // characters and 59 line breaks make 60,058.
    double time = 0.0;
    // Walk reads into a buffer of 1999 bytes and would cut this text, so the full length is read
    // separately into a larger one.
    std::vector<char> text(200000);
    ASSERT_EQ(log.GetNextEvent(0.0, &time, nullptr, nullptr, text.data(),
                               static_cast<int32_t>(text.size())),
              1);
    EXPECT_EQ(std::string(text.data()).size(), 60u * 999 + 59 * 2);
}

}  // namespace

}  // namespace spectrum_event_log_test
