// The play list: adding, selecting, loading play-list and M3U files, saving.
#include "media/play_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/test_support.h"

namespace play_list_test {

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// The list is large; each test gets a fresh one on the heap.
std::unique_ptr<T_PLAYLIST> NewList()
{
    auto list = std::make_unique<T_PLAYLIST>();
    *list = T_PLAYLIST{};
    return list;
}

// Builds a fresh list by appending the names in order, each with tag 0. The results of the adds
// are not checked here, so a test that depends on the number of entries asserts Count itself.
std::unique_ptr<T_PLAYLIST> ListOf(std::initializer_list<const char*> names)
{
    auto list = NewList();
    for (const char* name : names) PLAYLIST_Add(list.get(), name, 0, PLAYLIST_ADD_APPEND);
    return list;
}

TEST(PlayList, AddAppendsAndModeTwoSelectsAnExistingEntry)
{
    auto list = ListOf({"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"});
    ASSERT_EQ(list->Count, 5);
    EXPECT_EQ(list->CurrentIndex, 0);

    // Appending left the selection at 0, so the move to 4, the zero-based place of "e.wav", can
    // only come from this call.
    EXPECT_TRUE(PLAYLIST_Add(list.get(), "e.wav", 7, PLAYLIST_ADD_OR_SELECT));
    EXPECT_EQ(list->Count, 5);  // found, not added
    EXPECT_EQ(list->CurrentIndex, 4);

    // Mode 1 adds even a name that is there already; the comparison is case-sensitive.
    EXPECT_TRUE(PLAYLIST_Add(list.get(), "E.wav", 3, PLAYLIST_ADD_OR_SELECT));
    // "E.wav" differs from "e.wav" only in case, so it takes the new slot 5 and brings its own
    // tag.
    ASSERT_EQ(list->Count, 6);
    EXPECT_STREQ(list->Entries[5].Name, "E.wav");
    EXPECT_EQ(list->Entries[5].Tag, 3);
}

TEST(PlayList, TheThousandAndFirstEntryIsRefused)
{
    auto list = NewList();
    // Each name carries its index, so no two are equal and each add has to take a new slot until
    // the list is exactly full.
    for (int i = 0; i < PLAYLIST_MAX_ENTRIES; ++i) {
        ASSERT_TRUE(PLAYLIST_Add(list.get(), ("f" + std::to_string(i) + ".wav").c_str(), 0, 1));
    }
    EXPECT_FALSE(PLAYLIST_Add(list.get(), "one_too_many.wav", 0, PLAYLIST_ADD_APPEND));
    EXPECT_EQ(list->Count, PLAYLIST_MAX_ENTRIES);
}

TEST(PlayList, LongNamesAreCutBetweenCharacters)
{
    auto list = NewList();
    std::string name(254, 'x');
    name += "\xC3\xA4\xC3\xA4";  // two-byte characters straddle the 255-byte limit
    ASSERT_TRUE(PLAYLIST_Add(list.get(), name.c_str(), 0, PLAYLIST_ADD_APPEND));
    // The name has 258 bytes. A plain cut at 255 would keep 254 x's and the first byte of a
    // two-byte character, so the cut moves back to 254 and the text stays valid UTF-8.
    EXPECT_EQ(std::string(list->Entries[0].Name), std::string(254, 'x'));
}

TEST(PlayList, CheckIndexAndSetCurrentIndexKeepTheLimits)
{
    auto empty = NewList();
    // The result is 1 even with no entries, so it does not prove that an entry exists.
    EXPECT_EQ(PLAYLIST_CheckIndex(empty.get()), 1);
    EXPECT_EQ(empty->CurrentIndex, 0);

    auto list = ListOf({"a.wav", "b.wav", "c.wav"});
    // Written straight into the field, because PLAYLIST_SetCurrentIndex would refuse 17. The check
    // pulls it back to the last index, 2, and returns the one-based 3.
    list->CurrentIndex = 17;
    EXPECT_EQ(PLAYLIST_CheckIndex(list.get()), 3);
    EXPECT_EQ(list->CurrentIndex, 2);

    struct Case {
        int32_t n;
        bool accepted;
        int32_t current;
    };
    // The cases share one list, so their order matters: 1 is accepted, then 3 (equal to Count) and
    // -1 are refused and must leave that 1 in place, and 0 is accepted again.
    for (const Case& c : {Case{1, true, 1}, Case{3, false, 1}, Case{-1, false, 1}, Case{0, true, 0}}) {
        EXPECT_EQ(PLAYLIST_SetCurrentIndex(list.get(), c.n), c.accepted) << c.n;
        EXPECT_EQ(list->CurrentIndex, c.current) << c.n;
    }
}

TEST(PlayList, LoadSkipsCommentsBlankLinesAndLeadingBlanks)
{
    TempDir dir;
    // Extended M3U, a blank line, a name behind three blanks (trailing blanks are kept), a
    // URL; mixed line ends and a byte-order mark.
    WriteFile(dir.file("list.m3u"),
              "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:123,Some station\r\n\r\n   tone 1.wav  \n"
              "http://example.org:8000/stream.ogg\rlast.txt");
    auto list = NewList();
    ASSERT_TRUE(PLAYLIST_LoadFromFile(list.get(), dir.file("list.m3u").c_str(), 0));
    // A byte-order mark left in place would hide the '#' of the first line and give a fourth
    // entry. The lone CR has to end the URL, and the last name counts without any line end.
    ASSERT_EQ(list->Count, 3);
    EXPECT_STREQ(list->Entries[0].Name, "tone 1.wav  ");
    EXPECT_STREQ(list->Entries[1].Name, "http://example.org:8000/stream.ogg");
    EXPECT_STREQ(list->Entries[2].Name, "last.txt");
}

TEST(PlayList, LoadReplacesOrAppends)
{
    TempDir dir;
    WriteFile(dir.file("two.m3u"), "x.wav\ny.wav\n");

    auto list = ListOf({"a.wav", "b.wav", "c.wav"});
    ASSERT_TRUE(PLAYLIST_LoadFromFile(list.get(), dir.file("two.m3u").c_str(), PLAYLIST_LOAD_APPEND));
    ASSERT_EQ(list->Count, 5);
    EXPECT_STREQ(list->Entries[2].Name, "c.wav");
    EXPECT_STREQ(list->Entries[3].Name, "x.wav");
    EXPECT_STREQ(list->Entries[4].Name, "y.wav");

    // Index 4 is valid for five entries but not for the two that replace them, so loading has to
    // bring it down to 1. Slot 2, which held "c.wav", must be blanked as well, although it now
    // lies beyond Count.
    list->CurrentIndex = 4;
    ASSERT_TRUE(PLAYLIST_LoadFromFile(list.get(), dir.file("two.m3u").c_str(), 0));
    EXPECT_EQ(list->Count, 2);
    EXPECT_EQ(list->Entries[2].Name[0], '\0');  // the old tail is gone
    EXPECT_EQ(list->CurrentIndex, 1);
}

TEST(PlayList, AMissingFileLeavesTheListUnchanged)
{
    TempDir dir;
    auto list = ListOf({"a.wav", "b.wav"});
    // Flag 0 asks for a replacement, so this also shows that the old entries are not cleared when
    // the file cannot be opened.
    EXPECT_FALSE(PLAYLIST_LoadFromFile(list.get(), dir.file("nothing.m3u").c_str(), 0));
    EXPECT_EQ(list->Count, 2);
    EXPECT_STREQ(list->Entries[1].Name, "b.wav");
}

TEST(PlayList, AnOverLongLineIsOneEntryNotSeveral)
{
    TempDir dir;
    WriteFile(dir.file("long.m3u"), std::string(10000, 'z') + "\nnext.wav\n");
    auto list = NewList();
    ASSERT_TRUE(PLAYLIST_LoadFromFile(list.get(), dir.file("long.m3u").c_str(), 0));
    // If the rest of the long line were read on as further lines, its 10000 characters would fill
    // about 40 entries. It is dropped up to the line end instead, and "next.wav" comes second.
    ASSERT_EQ(list->Count, 2);
    EXPECT_EQ(std::string(list->Entries[0].Name), std::string(255, 'z'));
    EXPECT_STREQ(list->Entries[1].Name, "next.wav");
}

TEST(PlayList, SaveWritesHeaderAndCrLfLinesAndReadsBack)
{
    TempDir dir;
    auto empty = NewList();
    ASSERT_TRUE(PLAYLIST_SaveToFile(empty.get(), dir.file("empty.m3u").c_str()));
    EXPECT_EQ(ReadFile(dir.file("empty.m3u")), "# Audio playlist, one file or URL per line\r\n");

    auto list = ListOf({"/data/a.wav", "http://host/s.ogg"});
    // Set by hand, so that the 0 after saving is known to come from the save.
    list->Modified = 1;
    ASSERT_TRUE(PLAYLIST_SaveToFile(list.get(), dir.file("two.m3u").c_str()));
    EXPECT_EQ(list->Modified, 0);
    EXPECT_EQ(ReadFile(dir.file("two.m3u")),
              "# Audio playlist, one file or URL per line\r\n/data/a.wav\r\nhttp://host/s.ogg\r\n");

    auto back = NewList();
    ASSERT_TRUE(PLAYLIST_LoadFromFile(back.get(), dir.file("two.m3u").c_str(), 0));
    // The header line starts with '#', so loading skips it as a comment and only the two names
    // come back.
    ASSERT_EQ(back->Count, 2);
    EXPECT_STREQ(back->Entries[1].Name, "http://host/s.ogg");
}

TEST(PlayList, SaveIntoAMissingFolderFailsAndStaysModified)
{
    TempDir dir;
    auto list = ListOf({"a.wav"});
    list->Modified = 1;
    // The parent folders do not exist, so the file cannot be created. The flag has to survive, or
    // the unsaved changes would pass for saved.
    EXPECT_FALSE(PLAYLIST_SaveToFile(list.get(), dir.file("no/such/folder/x.m3u").c_str()));
    EXPECT_EQ(list->Modified, 1);
}

TEST(PlayList, ClearEmptiesEverything)
{
    auto list = ListOf({"a.wav", "b.wav"});
    // A selection other than 0 makes the reset by the clear visible.
    list->CurrentIndex = 1;
    PLAYLIST_Clear(list.get());
    EXPECT_EQ(list->Count, 0);
    EXPECT_EQ(list->CurrentIndex, 0);
    EXPECT_EQ(list->Entries[0].Name[0], '\0');
    // The cleared list must remain usable: the next name goes into slot 0, not behind the old
    // entries.
    EXPECT_TRUE(PLAYLIST_Add(list.get(), "c.wav", 0, PLAYLIST_ADD_APPEND));
    EXPECT_STREQ(list->Entries[0].Name, "c.wav");
}

}  // namespace

}  // namespace play_list_test
