// Existence tests on real files and folders, and stripping the directory from names.
#include "util/file_tests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace file_tests_test {

namespace {

class FileTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This one call makes both folders, and it has to run first because file.wav is written
        // into "folder" next.
        std::filesystem::create_directories(dir_.file("folder/sub"));
        test_support::WriteFile(dir_.file("folder/file.wav"), "x");
        test_support::WriteFile(dir_.file("Über.txt"), "x");
    }
    test_support::TempDir dir_;
};

// Both functions give 2 for a file, 1 for a folder and 0 for nothing. WIN_CheckPathExists differs
// in one case: a name that does not exist still gives 1 if its parent folder does, so "missing"
// gives 0 and 1, while "nowhere/missing" gives 0 and 0.
TEST_F(FileTests, KindOfNamesAndPatterns)
{
    struct Case {
        std::string name;
        int exists;
        int pathExists;
    };
    const Case cases[] = {
        {dir_.file("missing"), 0, 1},                 // missing, in an existing folder
        {dir_.file("nowhere/missing"), 0, 0},          // missing folder too
        {dir_.file("folder"), 1, 1},
        {dir_.file("folder/file.wav"), 2, 2},
        {dir_.file("folder\\file.wav"), 2, 2},         // a Windows separator reads as '/'
        {dir_.file("Über.txt"), 2, 2},
        {dir_.file("folder/*.wav"), 2, 2},             // the match is a file
        {dir_.file("folder/s?b"), 1, 1},               // the match is a folder
        {dir_.file("folder/*.ogg"), 0, 1},             // nothing matches
        {"", 0, 0},
        {"/", 1, 1},
        {"/no-such-top-level-name", 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WIN_FileExists(c.name.c_str()), c.exists) << c.name;
        EXPECT_EQ(WIN_CheckPathExists(c.name.c_str()), c.pathExists) << c.name;
    }
    EXPECT_EQ(WIN_FileExists(nullptr), 0);
    EXPECT_EQ(WIN_CheckPathExists(nullptr), 0);
}

// The result is 1 only when the text was changed. A name that ends in a separator keeps its path,
// and so does one with a blank or tab right after the last separator.
TEST(StripPath, Names)
{
    struct Case {
        const char* name;
        int result;
        const char* after;
    };
    const Case cases[] = {
        {"C:\\a\\b.txt", 1, "b.txt"},
        {"C:\\a\\", 0, "C:\\a\\"},
        {"/a/b", 1, "b"},
        {"/music/Über.wav", 1, "Über.wav"},
        {"Über.wav", 0, "Über.wav"},
        {"plain.txt", 0, "plain.txt"},
        {"/a/ blank", 0, "/a/ blank"},
        {"/a/\tTab", 0, "/a/\tTab"},
        {"mixed/a\\b/c.txt", 1, "c.txt"},
    };
    for (const Case& c : cases) {
        // WIN_StripPath edits the text in place, so each literal is first copied into a writable
        // buffer. A new case must fit in 64 bytes with its terminator.
        char buffer[64];
        std::strcpy(buffer, c.name);
        EXPECT_EQ(WIN_StripPath(buffer), c.result) << c.name;
        EXPECT_STREQ(buffer, c.after) << c.name;
    }
    EXPECT_EQ(WIN_StripPath(nullptr), 0);
}

}  // namespace

}  // namespace file_tests_test
