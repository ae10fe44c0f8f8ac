// The script's file slots: opening modes, writing lines and lists, reading values and lines
// back into variables, and the messages of the file actions.
#include <string>
#include <vector>

#include "platform/instance_info.h"
#include "script/file_functions.h"
#include "script_test_support.h"
#include "support/test_support.h"

namespace file_functions_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;
using script_test::Messages;
using script_test::ScriptTest;
using script_test::Variable;
using test_support::ReadFile;
using test_support::WriteFile;

// Fixture that gives each test a data directory of its own. Relative names in the script then
// resolve inside dir_, and File() gives the full path of the same file, so a test can prepare or
// check its content without the interpreter. MsgDisplay is 0 by default, and the test of the
// messages turns on the one group it needs.
class FileFunctionsTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        savedDataDir_ = APP_DataFilesDirectory();
        APP_SetDataFilesDirectory(dir_.path());
        UConfig.Interpreter.MsgDisplay = 0;
    }
    void TearDown() override
    {
        // Several tests end with a slot still open, for example slot 3 after reading lines. The
        // slots outlive the fixture, so they are closed before the directory setting goes back and
        // dir_ is removed.
        CLI_CloseFileSlots();
        APP_SetDataFilesDirectory(savedDataDir_);
        ScriptTest::TearDown();
    }
    std::string File(const std::string& name) const { return dir_.file(name); }

    test_support::TempDir dir_;
    std::string savedDataDir_;
};

TEST_F(FileFunctionsTest, AppendWritesLinesWithCrLf)
{
    WriteFile(File("log.txt"), "old\r\n");
    ASSERT_EQ(Execute("fopen1(\"log.txt\",\"a\")"), 0);
    EXPECT_EQ(Execute("fprint1(\"x=\",1)"), 0);
    EXPECT_EQ(Execute("fprint1()"), 0);
    // fw writes the bare text: the script's \t becomes a tab, no line end follows, and the empty
    // string adds nothing.
    EXPECT_EQ(Execute("fw1(\"a\\tb\") : fwrite1(\"\")"), 0);
    EXPECT_EQ(Execute("fclose1"), 0);
    EXPECT_EQ(ReadFile(File("log.txt")), "old\r\nx= 1\r\n\r\na\tb");
}

TEST_F(FileFunctionsTest, WriteModeShortensAnExistingFile)
{
    // The old content is longer than the new one, so a file that was only overwritten from its
    // start would keep a visible tail.
    WriteFile(File("data.txt"), "a much longer old content\r\n");
    ASSERT_EQ(Execute("fopen(\"data.txt\")"), 0);  // mode "w" by default, slot 0
    EXPECT_EQ(Execute("fp(\"new\")"), 0);
    EXPECT_EQ(Execute("fclose"), 0);
    EXPECT_EQ(ReadFile(File("data.txt")), "new\r\n");
    ASSERT_EQ(Execute("fopen2(\"data.txt\", \"w\") : fw2(\"z\") : fclose2"), 0);
    EXPECT_EQ(ReadFile(File("data.txt")), "z");
}

TEST_F(FileFunctionsTest, AFullLengthLineStillEndsWithCrLf)
{
    // If the line end had to share the space of the 255 characters, it would be lost or cut and
    // "next" would follow the last q directly.
    const std::string longText(255, 'q');
    ASSERT_EQ(Execute("fopen3(\"long.txt\",\"w\")"), 0);
    ASSERT_EQ(Execute("fprint3(\"" + longText + "\")"), 0);
    ASSERT_EQ(Execute("fprint3(\"next\") : fclose3"), 0);
    EXPECT_EQ(ReadFile(File("long.txt")), longText + "\r\n" + "next\r\n");
}

TEST_F(FileFunctionsTest, ReadLinesUntilTheEnd)
{
    // The first line ends with CR LF and the second with LF alone; both must be taken off before
    // the value is read.
    WriteFile(File("in.txt"), "12\r\n3.5\nhello world\r\n");
    ASSERT_EQ(Execute("fopen3(\"in.txt\",\"r\")"), 0);
    // With a variable to fill, the results match the length of the line's text: 2 for "12", 3 for
    // "3.5".
    EXPECT_DOUBLE_EQ(Evaluate("freadln3(v)").d, 2.0);
    EXPECT_DOUBLE_EQ(Variable("v").Number(), 12.0);
    EXPECT_DOUBLE_EQ(Evaluate("frln3(v)").d, 3.0);
    EXPECT_DOUBLE_EQ(Variable("v").Number(), 3.5);
    EXPECT_DOUBLE_EQ(Evaluate("freadln3").d, 0.0);  // a line read, no variables to fill
    EXPECT_DOUBLE_EQ(Evaluate("freadln3(v)").d, -1.0);
    EXPECT_DOUBLE_EQ(Variable("v").Number(), 3.5);  // unchanged at the end
    // As a statement the call has no result to carry the -1, so the end of the file is reported as
    // an error code.
    EXPECT_EQ(Execute("freadln3(v)"), CLI_ERR_FUNCTION_FAILED);
}

TEST_F(FileFunctionsTest, ReadTakesValuesAndContinuesBehindThem)
{
    WriteFile(File("nums.txt"), "1 2 3");
    ASSERT_EQ(Execute("fopen0(\"nums.txt\",\"r\")"), 0);
    // The third number is left for the next call, which shows that the position stays behind the
    // last value taken. That call has no digit and still reaches slot 0.
    EXPECT_EQ(Execute("fread0(a, b)"), 0);
    EXPECT_DOUBLE_EQ(Variable("a").Number(), 1.0);
    EXPECT_DOUBLE_EQ(Variable("b").Number(), 2.0);
    EXPECT_EQ(Execute("fread(c)"), 0);
    EXPECT_DOUBLE_EQ(Variable("c").Number(), 3.0);
}

TEST_F(FileFunctionsTest, Failures)
{
    struct Case {
        const char* line;
        int error;
    };
    // Writing to a closed slot fails only if there is something to write: "abc" is an error, the
    // empty string is not. Closing a slot that is not open succeeds too.
    for (const Case& c : {Case{"fwrite2(\"abc\")", CLI_ERR_FILE_NOT_OPEN},
                          Case{"fprint4(1)", CLI_ERR_FILE_NOT_OPEN},
                          Case{"fwrite2(\"\")", 0},
                          Case{"fopen(\"x.txt\",\"z\")", CLI_ERR_ILLEGAL_VALUE},
                          Case{"fopen(\"\")", CLI_ERR_STRING_EXPECTED},
                          Case{"fopen \"x.txt\"", CLI_ERR_ARGUMENT_MISSING},
                          Case{"fopen(\"x.txt\"", CLI_ERR_SYNTAX},
                          Case{"fopen5(\"missing.txt\",\"r\")", CLI_ERR_FILE_NOT_OPEN},
                          Case{"fw1 \"abc\"", CLI_ERR_ARGUMENT_MISSING},
                          Case{"fclose7", 0}}) {
        EXPECT_EQ(Execute(c.line), c.error) << c.line;
    }
    EXPECT_EQ(Execute("fopen1(\"opts.txt\", \"w\", shared)"), 0);
}

TEST_F(FileFunctionsTest, MessagesOfTheFileActions)
{
    UConfig.Interpreter.MsgDisplay = CFG_MSG_FILE_ACTIONS;
    // Drops the lines gathered so far, so the count below covers only this test's actions.
    Messages();
    ASSERT_EQ(Execute("fopen1(\"one.txt\",\"w\")"), 0);
    ASSERT_EQ(Execute("fopen1(\"two.txt\",\"w\")"), 0);  // closes one.txt without a message
    // The second fclose1 finds the slot closed already: it succeeds and adds no line, which keeps
    // the total at four.
    ASSERT_EQ(Execute("fclose1 : fclose1"), 0);
    EXPECT_EQ(Execute("fopen2(\"no/such/dir/f.txt\",\"r\")"), CLI_ERR_FILE_NOT_OPEN);
    std::vector<std::string> lines = Messages();
    ASSERT_EQ(lines.size(), 4u);
    // The first 9 characters of a line are skipped and not compared.
    EXPECT_EQ(lines[0].substr(9), "'fopen' opened \"one.txt\"");
    EXPECT_EQ(lines[1].substr(9), "'fopen' opened \"two.txt\"");
    EXPECT_EQ(lines[2].substr(9), "'fclose' closed \"two.txt\"");
    EXPECT_EQ(lines[3].substr(9), "'fopen' failed to open \"no/such/dir/f.txt\"");
}

TEST_F(FileFunctionsTest, FileExists)
{
    WriteFile(File("here.txt"), "x");
    EXPECT_EQ(Evaluate("FileExists(\"here.txt\")").i, 1);
    // A full path is used as it stands, while the plain name above is looked up in the data
    // directory.
    EXPECT_EQ(Evaluate("FileExists(\"" + File("here.txt") + "\")").i, 1);
    EXPECT_EQ(Evaluate("FileExists(\"gone.txt\")").i, 0);
    EXPECT_EQ(Evaluate("FileExists(\"\")").i, 0);
    EXPECT_EQ(Evaluate("FileExists(\"here.txt\")", CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    // Without a mode fopen would create the file, so the next check proves that the refusal came
    // before anything was opened.
    EXPECT_EQ(Execute("fopen1(\"r.txt\")", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(Evaluate("FileExists(\"r.txt\")").i, 0);
}

}  // namespace

}  // namespace file_functions_test
