// The INI file class: reading the format as files made on Windows and Linux hold it, keeping
// what it does not understand, editing, and saving so that the old file survives any failure.
#include "platform/ini_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace ini_file_test {

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;
using testing::ElementsAre;

// The default "<missing>" tells an absent key from one that is present but empty, which reads as
// "".
std::string Value(const CIniFile& ini, const char* section, const char* key)
{
    return ini.ReadString(section, key, "<missing>");
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. stat
// follows links, and if it fails the zeroed struct gives mode 0, which matches none of the modes
// expected here.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Files in the folder other than `keep` (left-over temporary files).
std::vector<std::string> OtherFiles(const std::string& dir, const std::string& keep)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != keep) names.push_back(name);
    }
    return names;
}

// Runs body in a child process as an unprivileged user (root passes every permission check),
// owning dir. Returns the child's exit status; 77 when the switch was not possible.
int RunAsNobody(const std::string& dir, const std::function<int()>& body)
{
    // A process that has given up root cannot take it back, so the switch happens in a child and
    // the test runner keeps its own user.
    return test_support::RunInChild([&] {
        // The folder is handed over while the process may still do so; afterwards body can create
        // and rename files in it.
        if (chown(dir.c_str(), 65534, 65534) != 0) return 77;
        // The group has to change before the user, because setgid needs the privilege that setuid
        // gives away.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 77;
        return body();
    });
}

// --- Reading ---

TEST(IniFileRead, SectionsAndKeysKeepOrderAndIgnoreCase)
{
    CIniFile ini;
    ini.LoadFromText("[Second]\nb=2\nA=1\n[first]\nx=y\n");
    EXPECT_THAT(ini.ReadSections(), ElementsAre("Second", "first"));
    // Lookups ignore case, but the lists return names as they are spelled in the file and in file
    // order, not sorted.
    EXPECT_THAT(ini.ReadSectionKeys("SECOND"), ElementsAre("b", "A"));
    EXPECT_EQ("1", Value(ini, "second", "a"));
    EXPECT_EQ("y", Value(ini, "FIRST", "X"));
    EXPECT_TRUE(ini.SectionExists("fIrSt"));
    EXPECT_FALSE(ini.SectionExists("third"));
    EXPECT_TRUE(ini.ValueExists("first", "x"));
    EXPECT_FALSE(ini.ValueExists("first", "b"));
}

TEST(IniFileRead, LineFormsAndBlanks)
{
    CIniFile ini;
    // Blanks around the header, the key and the value are dropped, but the one inside "Key One"
    // stays. A line splits at its first "=", so "Eq=a=b=c" has the value "a=b=c". A ";" starts a
    // comment only at the beginning of a line, as the Url value shows.
    ini.LoadFromText(
        "  [S]  \r\n"
        "  Key One  =  spaced value \t\r\n"
        "Eq=a=b=c\r\n"
        "Empty=\r\n"
        "Url=http://host/x?a=1;b=2\r\n"
        "no equals sign here\r\n"
        "; Commented=1\r\n"
        "# Hashed=1\r\n"
        "=no key\r\n");
    EXPECT_EQ("spaced value", Value(ini, "S", "Key One"));
    EXPECT_EQ("a=b=c", Value(ini, "S", "Eq"));
    EXPECT_EQ("", Value(ini, "S", "Empty"));
    EXPECT_EQ("http://host/x?a=1;b=2", Value(ini, "S", "Url"));
    EXPECT_FALSE(ini.ValueExists("S", "; Commented"));
    EXPECT_FALSE(ini.ValueExists("S", "# Hashed"));
    // Comments, the line without "=" and the line without a key name are not listed as keys.
    EXPECT_THAT(ini.ReadSectionKeys("S"), ElementsAre("Key One", "Eq", "Empty", "Url"));
}

TEST(IniFileRead, CrLfAndLfReadTheSame)
{
    CIniFile lf;
    CIniFile crlf;
    // The last line has no line break in either text and must still be read.
    lf.LoadFromText("[A]\nk=v\n[B]\nn=1");
    crlf.LoadFromText("[A]\r\nk=v\r\n[B]\r\nn=1");
    EXPECT_EQ(lf.ToText(), crlf.ToText());
    EXPECT_EQ("v", Value(crlf, "A", "k"));
    EXPECT_EQ("1", Value(crlf, "B", "n"));
}

TEST(IniFileRead, TextEncodings)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // Without a byte-order mark, text that is not valid UTF-8 is read as Windows-1252, so a lone
    // C3 at the end becomes C3 83. With a mark the text stays UTF-8 and a stray byte turns into C2
    // BF, the inverted question mark. The "e" is written as \x65 because a plain e after \x9F
    // would be taken as another hex digit.
    const Case cases[] = {
        {"utf-8 kept", "[S]\nt=Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC\n", "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC"},
        {"byte-order mark skipped", "\xEF\xBB\xBF[S]\nt=\xC3\xA4\n", "\xC3\xA4"},
        {"doubled byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBF[S]\nt=x\n", "x"},
        // Windows-1252: e4 = a-umlaut, 80 = euro sign, 96 = en dash
        {"windows-1252 converted", "[S]\nt=\xE4 \x80 \x96\n", "\xC3\xA4 \xE2\x82\xAC \xE2\x80\x93"},
        {"stray byte after a mark", "\xEF\xBB\xBF[S]\nt=a\xE4z\n", "a\xC2\xBFz"},
        {"truncated sequence at the end", "[S]\nt=\xC3", "\xC3\x83"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIniFile ini;
        ini.LoadFromText(c.bytes);
        EXPECT_EQ(c.expected, Value(ini, "S", "t"));
    }
}

TEST(IniFileRead, KeysBeforeTheFirstHeaderFormTheUnnamedSection)
{
    CIniFile ini;
    ini.LoadFromText("; top comment\ntop=1\n[A]\na=2\n");
    EXPECT_EQ("1", Value(ini, "", "top"));
    EXPECT_THAT(ini.ReadSections(), ElementsAre("", "A"));

    CIniFile commentsOnly;
    commentsOnly.LoadFromText("; only a comment\n[A]\na=2\n");
    // Comments alone do not make an unnamed section; it takes a key, such as "top" above.
    EXPECT_THAT(commentsOnly.ReadSections(), ElementsAre("A"));
    EXPECT_FALSE(commentsOnly.SectionExists(""));
}

TEST(IniFileRead, FirstOfRepeatedKeysWinsAndRepeatedSectionsMerge)
{
    CIniFile ini;
    // "K=second" repeats k in another case, and [a] continues [A]. Its "later" is added to the
    // section, while its "k=third" loses to the first k.
    ini.LoadFromText("[A]\nk=first\nK=second\n[B]\nb=1\n[a]\nlater=3\nk=third\n");
    EXPECT_EQ("first", Value(ini, "A", "k"));
    EXPECT_EQ("3", Value(ini, "A", "later"));
    EXPECT_THAT(ini.ReadSections(), ElementsAre("A", "B"));
    EXPECT_THAT(ini.ReadSectionKeys("A"), ElementsAre("k", "later"));
    // The repeated lines stay in the file.
    ini.WriteString("A", "k", "new");
    CIniFile again;
    again.LoadFromText(ini.ToText());
    // The write must change the first k line, the one that lookups use; changing a later one would
    // bring back "first" on reload.
    EXPECT_EQ("new", Value(again, "A", "k"));
    EXPECT_NE(std::string::npos, again.ToText().find("K=second"));
}

TEST(IniFileRead, ReadInteger)
{
    struct Case {
        const char* text;
        int32_t expected;
    };
    // Decimal text must fit the signed 32-bit range. Hex after "$" or "0x" may fill all 32 bits
    // and is taken as a bit pattern, so $FFFFFFFF gives -1, while $100000000 needs a 33rd bit and
    // gives the default. No valid case expects -99, so a default cannot pass for a parsed number.
    const Case cases[] = {
        {"12", 12},          {" -7 ", -7},           {"+5", 5},
        {"$FF", 255},        {"0x10", 16},           {"0XfF", 255},
        {"-$1", -1},         {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},                  {"$FFFFFFFF", -1},
        {"0x80000000", INT32_MIN},
        // not a 32-bit integer: the default
        {"2147483648", -99}, {"-2147483649", -99},   {"$100000000", -99},
        {"12abc", -99},      {"1.5", -99},           {"", -99},
        {"$", -99},          {"0x", -99},            {"--1", -99},
        {"1 2", -99},        {"99999999999999999999", -99},
    };
    for (const Case& c : cases) {
        CIniFile ini;
        ini.WriteString("S", "n", c.text);
        EXPECT_EQ(c.expected, ini.ReadInteger("S", "n", -99)) << "text \"" << c.text << "\"";
    }
    CIniFile empty;
    EXPECT_EQ(42, empty.ReadInteger("S", "missing", 42));
}

TEST(IniFileRead, ValuesOfAnyLength)
{
    // The different first and last characters show that neither end is cut off, and "after" shows
    // that reading goes on at the right place behind the long line.
    std::string big(3'000'000, 'x');
    big[0] = '1';
    big.back() = '9';
    CIniFile ini;
    ini.LoadFromText("[S]\nbig=" + big + "\r\nafter=1\r\n");
    EXPECT_EQ(big, Value(ini, "S", "big"));
    EXPECT_EQ("1", Value(ini, "S", "after"));
}

// --- Editing and rewriting ---

TEST(IniFileWrite, CanonicalTextRoundTripsExactly)
{
    // This text already has the form the class writes: LF line ends and a blank line before the
    // next header. Comments, an unknown section and a line that is no key must come back at the
    // same places.
    const std::string text =
        "; Telvoro settings\n"
        "\n"
        "[ABOUT]\n"
        "FormatVersion=2\n"
        "; a comment inside\n"
        "Info1=x\n"
        "\n"
        "[Unknown]\n"
        "Whatever=kept\n"
        "strange line\n"
        "\n";
    CIniFile ini;
    ini.LoadFromText(text);
    EXPECT_EQ(text, ini.ToText());
}

TEST(IniFileWrite, NewKeysAndSectionsGoAtTheEndOfTheirLists)
{
    CIniFile ini;
    ini.LoadFromText("[A]\na=1\n; about B\n\n[B]\nb=1\n");
    ini.WriteString("A", "new", "2");
    ini.WriteString("C", "c", "3");
    ini.WriteInteger("B", "b", -5);
    // "new" goes behind the last key of [A] and not behind the comment, so "; about B" stays next
    // to the section it describes. b is changed in place, and [C] is added at the end with a blank
    // line before it.
    EXPECT_EQ("[A]\na=1\nnew=2\n; about B\n\n[B]\nb=-5\n\n[C]\nc=3\n", ini.ToText());
}

TEST(IniFileWrite, SectionsAreSetApartOnce)
{
    CIniFile ini;
    ini.LoadFromText("[A]\na=1\n[B]\nb=2\n");
    const std::string once = ini.ToText();
    EXPECT_EQ("[A]\na=1\n\n[B]\nb=2\n", once);
    CIniFile again;
    again.LoadFromText(once);
    // A blank line is added only where none stands before a header; otherwise the file would grow
    // with each load and save.
    EXPECT_EQ(once, again.ToText());
}

TEST(IniFileWrite, UnnamedSectionStaysAtTheTop)
{
    CIniFile ini;
    ini.LoadFromText("[A]\na=1\n");
    // Keys without a section must be written above the first header, because below [A] they would
    // belong to A on reload.
    ini.WriteString("", "top", "t");
    CIniFile again;
    again.LoadFromText(ini.ToText());
    EXPECT_EQ("t", Value(again, "", "top"));
    EXPECT_FALSE(again.ValueExists("A", "top"));
}

TEST(IniFileWrite, DeleteKeyAndEraseSectionKeepTheRestFindable)
{
    CIniFile ini;
    std::string text = "[A]\n";
    for (int i = 0; i < 50; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    text += "[B]\nb=1\n[C]\nc=1\n";
    ini.LoadFromText(text);
    // Deleting from the front and the middle moves the later lines up: k11 to k49 end up two
    // places earlier. The loop below reads every remaining key to show that lookups follow the
    // move. Deleting "nothing" must change nothing.
    ini.DeleteKey("a", "K10");
    ini.DeleteKey("A", "k0");
    ini.DeleteKey("A", "nothing");
    // Removing the middle section moves [C] as well, which is checked at the end.
    ini.EraseSection("b");
    EXPECT_FALSE(ini.ValueExists("A", "k10"));
    for (int i = 1; i < 50; ++i) {
        if (i == 10) continue;
        EXPECT_EQ(std::to_string(i), Value(ini, "A", ("K" + std::to_string(i)).c_str()));
    }
    ini.WriteString("A", "k49", "changed");
    ini.WriteString("A", "k50", "new");
    EXPECT_EQ("changed", Value(ini, "A", "k49"));
    EXPECT_EQ("new", Value(ini, "A", "k50"));
    EXPECT_THAT(ini.ReadSections(), ElementsAre("A", "C"));
    EXPECT_EQ("1", Value(ini, "C", "c"));
}

TEST(IniFileWrite, LineBreaksCannotSplitAValue)
{
    CIniFile ini;
    ini.WriteString("S", "title", "one\r\n[SYSTEM]\nRadioPasswd=x");
    CIniFile again;
    again.LoadFromText(ini.ToText());
    EXPECT_THAT(again.ReadSections(), ElementsAre("S"));
    // Each CR and each LF becomes one space, hence two after "one" and one after "[SYSTEM]". If
    // the breaks were kept, the reload would find a second section with a key of its own.
    EXPECT_EQ("one  [SYSTEM] RadioPasswd=x", Value(again, "S", "title"));
}

// --- Files ---

TEST(IniFileFiles, MissingFileIsEmptyAndAFolderIsAnError)
{
    TempDir dir;
    CIniFile ini;
    // Filled beforehand to show that loading drops the old contents, both when the file is missing
    // and when the load fails.
    ini.LoadFromText("[A]\na=1\n");
    EXPECT_TRUE(ini.LoadFromFile(dir.file("absent.ini")));
    EXPECT_TRUE(ini.ReadSections().empty());
    ini.LoadFromText("[A]\na=1\n");
    EXPECT_FALSE(ini.LoadFromFile(dir.path()));
    EXPECT_TRUE(ini.ReadSections().empty());
}

TEST(IniFileFiles, SaveWritesLfAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const std::string path = dir.file("s.ini");
    WriteFile(path, "[A]\r\nk=old\r\n");
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path));
    ini.WriteString("A", "k", "new");
    ASSERT_TRUE(ini.SaveToFile(path));
    // The file came with CR LF, and saving turns it into LF.
    EXPECT_EQ("[A]\nk=new\n", ReadFile(path));
    EXPECT_TRUE(OtherFiles(dir.path(), "s.ini").empty());
}

TEST(IniFileFiles, ModeOfNewAndExistingFiles)
{
    TempDir dir;
    // The mask belongs to the whole process and affects the mode of new files, so it is set to a
    // known value here and put back at the end.
    const mode_t oldMask = umask(022);
    CIniFile ini;
    ini.WriteString("A", "k", "v");

    ASSERT_TRUE(ini.SaveToFile(dir.file("new644.ini")));
    EXPECT_EQ(0644u, ModeOf(dir.file("new644.ini")));
    ASSERT_TRUE(ini.SaveToFile(dir.file("new600.ini"), 0600));
    EXPECT_EQ(0600u, ModeOf(dir.file("new600.ini")));

    // An existing file is tightened to the mode asked for, and never widened.
    ASSERT_TRUE(ini.SaveToFile(dir.file("new644.ini"), 0600));
    // In both orders the result is what the old and the requested mode have in common: 0644 and
    // 0600 give 0600.
    EXPECT_EQ(0600u, ModeOf(dir.file("new644.ini")));
    ASSERT_TRUE(ini.SaveToFile(dir.file("new600.ini"), 0644));
    EXPECT_EQ(0600u, ModeOf(dir.file("new600.ini")));
    umask(oldMask);
}

TEST(IniFileFiles, SymbolicLinkStaysALink)
{
    TempDir dir;
    const std::string target = dir.file("real.ini");
    const std::string link = dir.file("link.ini");
    WriteFile(target, "[A]\nk=1\n");
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    CIniFile ini;
    ini.WriteString("A", "k", "2");
    ASSERT_TRUE(ini.SaveToFile(link));
    // Renaming a new file onto the link itself would replace the link and leave the target with
    // its old text, so both are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ("[A]\nk=2\n", ReadFile(target));
}

TEST(IniFileFiles, FailedSaveLeavesTheOldFile)
{
    TempDir dir;
    const std::string path = dir.file("s.ini");
    const std::string old = "[A]\nk=old\n";
    WriteFile(path, old);

    // A folder that does not exist.
    CIniFile ini;
    ini.WriteString("A", "k", "v");
    // Cleared so that the ENOENT below can only come from this save.
    errno = 0;
    EXPECT_FALSE(ini.SaveToFile(dir.file("none/s.ini")));
    EXPECT_EQ(ENOENT, errno);

    // A write that fails half-way (file size limit): the old file stays whole.
    const int status = test_support::RunInChild([&] {
        // By default SIGXFSZ ends the process when the limit is passed. Ignored, it lets the write
        // fail with EFBIG, the error the save has to report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The value of 100000 characters is far above 4096 bytes, so the save cannot finish. The
        // limit would also hit later tests, which is why this runs in a child.
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        CIniFile big;
        big.WriteString("A", "k", std::string(100000, 'x'));
        if (big.SaveToFile(path)) return 11;
        // The exit status tells the failures apart: 10 when the limit could not be set, 11 when
        // the save claimed success, 12 for another error code.
        return errno == EFBIG ? 0 : 12;
    });
    EXPECT_EQ(0, status);
    EXPECT_EQ(old, ReadFile(path));
    // The partly written temporary file has to be removed as well.
    EXPECT_TRUE(OtherFiles(dir.path(), "s.ini").empty());
}

TEST(IniFileFiles, PermissionsAsAnOrdinaryUser)
{
    TempDir dir;
    const std::string readOnly = dir.file("readonly.ini");
    const std::string unreadable = dir.file("unreadable.ini");
    WriteFile(readOnly, "[A]\nk=keep\n");
    WriteFile(unreadable, "[A]\nk=1\n");
    chmod(readOnly.c_str(), 0444);
    // 0200 lets the owner write but not read, so the file is there and opening it for reading
    // fails.
    chmod(unreadable.c_str(), 0200);
    // Both files go to the user that the child becomes, so that the owner bits decide.
    ASSERT_EQ(0, chown(readOnly.c_str(), 65534, 65534));
    ASSERT_EQ(0, chown(unreadable.c_str(), 65534, 65534));

    // This user owns the folder, and a rename needs write permission only there. The system would
    // let the read-only file be replaced, so the refusal has to come from SaveToFile.
    const int status = RunAsNobody(dir.path(), [&] {
        CIniFile ini;
        ini.WriteString("A", "k", "changed");
        // A file the user made read-only is not replaced.
        if (ini.SaveToFile(readOnly) || errno != EACCES) return 1;
        // A file that exists but cannot be read is an error, not an empty file.
        if (ini.LoadFromFile(unreadable) || errno != EACCES) return 2;
        return 0;
    });
    // 77 means that the child could not change its user, so nothing was tested; 1 and 2 name the
    // check that failed.
    if (status == 77) GTEST_SKIP() << "cannot switch to an unprivileged user";
    EXPECT_EQ(0, status);
    EXPECT_EQ("[A]\nk=keep\n", ReadFile(readOnly));
}

}  // namespace

}  // namespace ini_file_test
