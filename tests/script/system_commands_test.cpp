// The script's system objects: programs started without a shell, the edit dialog (through the
// program's input box), program information and the tap-point names; and what remote callers
// may not do with them.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process_spawn.h"
#include "platform/program_folders.h"
#include "script/system_commands.h"
#include "script_test_support.h"
#include "support/test_support.h"
#include "util/input_dialog.h"

namespace system_commands_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;
using script_test::ScriptTest;
using script_test::Variable;

// Children of this process that have ended but were not collected.
int CountZombieChildren()
{
    int zombies = 0;
    DIR* proc = opendir("/proc");
    // Without /proc the count is -1, so a comparison with 0 fails instead of passing unchecked.
    if (proc == nullptr) return -1;
    while (dirent* entry = readdir(proc)) {
        // Process directories have numeric names; everything else in /proc is skipped.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        // A process may end between the listing and this open. The line then stays empty, no ")"
        // is found and the entry is skipped.
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // The program name stands in parentheses and may itself contain blanks or parentheses.
        // Searching for the last ")" finds its true end, after which come the state letter and the
        // parent's id.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == getpid() && state == 'Z') {
            ++zombies;
        }
    }
    closedir(proc);
    return zombies;
}

// What passes between a test and the replaced input box. The test sets dialogAnswer before it runs
// "edit"; the other members are filled in while the box is open.
struct Calls {
    std::string dialogAnswer;
    int dialogResult = 0;
    std::string dialogShown;
    std::string dialogCaption;
};
// Global because the hook below captures nothing and so has no other way to reach the test's data.
// SetUp resets it for each test.
Calls g_calls;

// Replaces the input box with a hook that answers at once, and registers the system handlers for
// the length of one test. The old hooks are saved before the change and put back before the base
// class tears down.
class SystemCommandsTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        g_calls = Calls{};
        saved_ = WIN_DialogHooks;
        // Plays a user who confirms: it records what was shown, tries a nested edit, copies the
        // prepared answer within the given size and returns 1.
        WIN_DialogHooks.RunInputDialog = [](void* /*owner*/, const char* caption, const char* /*label1*/,
                                            const char* /*label2*/, const char* initialText, int /*flags*/,
                                            char* destination, int size, int /*helpContext*/) {
            g_calls.dialogCaption = caption;
            g_calls.dialogShown = initialText;
            // A second edit while this one is open.
            g_calls.dialogResult = Execute("edit(w)");
            std::snprintf(destination, static_cast<std::size_t>(size), "%s", g_calls.dialogAnswer.c_str());
            return 1;
        };
        CLI_RegisterSystemHandlers();
        // The flag is global, so a test that ended with it set would make the next "edit" look
        // nested.
        CLI_EditDialogOpen = 0;
    }
    void TearDown() override
    {
        // Programs started by a test run on by themselves. Waiting here keeps them from reaching
        // into the next test or its zombie count.
        PLAT_WaitForAllDetachedPrograms();
        for (const char* k : {"exec", "edit", "system"}) {
            CLI_RegisterHandler(k, nullptr, 0);
        }
        WIN_DialogHooks = saved_;
        ScriptTest::TearDown();
    }
    T_WinDialogHooks saved_{};
};

TEST_F(SystemCommandsTest, ExecPassesShellSyntaxAsLiteralArguments)
{
    test_support::TempDir dir;
    const std::string out = dir.file("argv.txt");
    // The blank in the file name is deliberate: the program is found only if the quotes around its
    // path hold it together.
    const std::string program = dir.file("show args");
    // The script writes each argument in brackets on its own line, which makes the borders between
    // arguments visible in the output.
    test_support::WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                                         out + "'\n");
    // Without the execute permission the file could not be started as a program.
    chmod(program.c_str(), 0755);

    // The script's \" escapes put double quotes into the command line.
    const std::string line = "exec(\"\\\"" + program +
                             "\\\" plain \\\"two words\\\" ; rm -rf x | cat $(id) `id` * > y && z\")";
    ASSERT_EQ(Execute(line), 0) << CLI_ErrorText;
    // "exec" does not wait, so the output file is complete only after this call.
    PLAT_WaitForAllDetachedPrograms();
    // Each shell sign arrives as an ordinary argument. ";" does not end the command, "$(id)" is
    // not replaced, "*" is not expanded and ">" redirects nothing; only the quoted "two words"
    // keeps its blank.
    EXPECT_EQ(test_support::ReadFile(out),
              "[plain]\n[two words]\n[;]\n[rm]\n[-rf]\n[x]\n[|]\n[cat]\n[$(id)]\n[`id`]\n[*]\n[>]\n"
              "[y]\n[&&]\n[z]\n");
    EXPECT_EQ(CountZombieChildren(), 0);
}

TEST_F(SystemCommandsTest, ExecOfAMissingProgramFailsWithTheSystemsText)
{
    // The failed start is known before "exec" returns, so the script gets an error code and the
    // system's own text for it.
    EXPECT_EQ(Execute("exec(\"/nonexistent/telvoro-no-such-program a b\")"), CLI_ERR_EXEC_FAILED);
    EXPECT_STREQ(CLI_ErrorText, "No such file or directory");
    EXPECT_EQ(Execute("exec(\"\")"), CLI_ERR_EXEC_FAILED);
    // A missing opening parenthesis counts as a missing argument, a missing closing one as a
    // parenthesis error.
    EXPECT_EQ(Execute("exec \"true\""), CLI_ERR_ARGUMENT_MISSING);
    EXPECT_EQ(Execute("exec(\"true\""), CLI_ERR_PARENTHESIS);
}

TEST_F(SystemCommandsTest, ExecStartsAndReturnsAtOnceLeavingNoZombie)
{
    EXPECT_EQ(Execute("exec(\"true\")"), 0);
    // "false" ends with a failure status, yet the result is 0: "exec" reports whether the program
    // started, not how it ended.
    EXPECT_EQ(Execute("exec(\"false\")"), 0);
    PLAT_WaitForAllDetachedPrograms();
    EXPECT_EQ(CountZombieChildren(), 0);
}

TEST_F(SystemCommandsTest, RemoteCallersChangeNothing)
{
    test_support::TempDir dir;
    const std::string marker = dir.file("started");
    const std::vector<std::string> refused = {"exec(\"touch " + marker + "\")",
                                              "system.browse(\"http://example.invalid\")"};
    for (const std::string& line : refused) {
        EXPECT_EQ(Execute(line, CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED) << line;
    }
    // If "touch" had been started in spite of the refusal, it would have finished by now, so the
    // marker check cannot come too early.
    PLAT_WaitForAllDetachedPrograms();
    // "touch" leaves an empty file, which the size alone would not reveal; the access call tests
    // for its existence.
    EXPECT_FALSE(test_support::ReadFile(marker).size() > 0 || access(marker.c_str(), F_OK) == 0);

    // Reading stays allowed.
    const auto dir2 = Evaluate("system.exe_dir", CLI_KIND_REMOTE);
    EXPECT_EQ(dir2.error, 0);
    EXPECT_EQ(dir2.s, PLAT_GetProgramDirectory());
}

TEST_F(SystemCommandsTest, EditShowsTheValueAndStoresTheTypedNumber)
{
    g_calls.dialogAnswer = "12.7";
    // The ":int" creates v as an int, so the box opens with "0" and the typed 12.7 is cut to 12.
    EXPECT_EQ(Execute("edit(v:int)"), 0);
    EXPECT_EQ(g_calls.dialogShown, "0");
    EXPECT_EQ(g_calls.dialogCaption, "Telvoro-script: Edit v");
    // The edit tried from inside the box is refused, and the open flag is back at 0 once the outer
    // one ends.
    EXPECT_EQ(g_calls.dialogResult, CLI_ERR_RECURSIVE_CALL);
    EXPECT_EQ(Variable("v").type, CLI_TYPE_INT);
    EXPECT_EQ(Variable("v").i, 12);
    EXPECT_EQ(CLI_EditDialogOpen, 0);

    g_calls.dialogAnswer = "hello";
    // The second argument replaces the default caption, and a string variable takes the typed text
    // unchanged.
    EXPECT_EQ(Execute("s = \"abc\" : edit(s:string, \"Name\", \"first\", \"second\", 3)"), 0);
    EXPECT_EQ(g_calls.dialogShown, "abc");
    EXPECT_EQ(g_calls.dialogCaption, "Name");
    EXPECT_EQ(Variable("s").s, "hello");

    g_calls.dialogAnswer = "2.5";
    // "edit" also works without parentheses. The value 1.125 lies exactly between two hundredths
    // and is shown rounded up as 1.13.
    EXPECT_EQ(Execute("d = 1.125 : edit d"), 0);
    EXPECT_EQ(g_calls.dialogShown, "1.13");
    EXPECT_DOUBLE_EQ(Variable("d").d, 2.5);
    // The function's value is 0.
    EXPECT_EQ(Evaluate("edit(d)").d, 0.0);
}

TEST_F(SystemCommandsTest, SystemInformation)
{
    const auto info = Evaluate("system.info");
    // The expected text is built after the evaluation, so reading the information must not itself
    // use up a variable or a string slot for good.
    EXPECT_EQ(info.s, std::to_string(CLI_CountFreeVariables()) + " free vars, " +
                          std::to_string(CLI_CountFreeStrings()) + " free strings");
    EXPECT_EQ(Evaluate("system.bogus").error, CLI_ERR_SYNTAX);
    EXPECT_EQ(Evaluate("system.zzz").error, CLI_ERR_COMMAND_UNKNOWN);
    // The words after "system." are case-sensitive.
    EXPECT_EQ(Evaluate("system.Info").error, CLI_ERR_SYNTAX);
    // Here a missing closing parenthesis is a syntax error, unlike with "exec", which has a code
    // of its own for it.
    EXPECT_EQ(Execute("system.browse(\"x\""), CLI_ERR_SYNTAX);
}

TEST(NodeNames, ShortNamesAndParsing)
{
    struct Case {
        const char* text;
        int id;
    };
    for (const Case& c : {Case{"R6", 14}, Case{"L2R2", 0x105}, Case{"L1R1", 0x101},
                          Case{"X0Y0", 0x110}, Case{"FFT-in", 15}, Case{"Z6", 24},
                          Case{"Q9", -1}, Case{"", -1}}) {
        EXPECT_EQ(CLI_ParseNodeName(c.text), c.id) << c.text;
    }
    // A null name gives -1, the same as an unknown or empty one.
    EXPECT_EQ(CLI_ParseNodeName(nullptr), -1);
    EXPECT_STREQ(CLI_GetNodeShortName(0), "-");
    EXPECT_STREQ(CLI_GetNodeShortName(15), "FFT-in");
    EXPECT_STREQ(CLI_GetNodeShortName(0x10D), "L6R6");
    // The two directions are not symmetrical: "X0Y0" parses to 0x110, but that id has no short
    // name.
    EXPECT_STREQ(CLI_GetNodeShortName(0x110), "??");
    EXPECT_STREQ(CLI_GetNodeShortName(25), "??");
}

TEST(CommandSplitter, BlanksSeparateQuotesGroupNothingElseIsSpecial)
{
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    // Inside quotes a doubled quote stands for one quote, so the fifth line yields say "hi" as a
    // single argument. Backslashes and single quotes are ordinary characters. An empty pair of
    // quotes gives one empty argument, while an empty line gives none.
    const Case cases[] = {
        {"a  b\tc", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x;y |z $(id) * 'q r'", {"x;y", "|z", "$(id)", "*", "'q", "r'"}},
        {"C:\\dir\\p.exe \"\"", {"C:\\dir\\p.exe", ""}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PLAT_SplitCommandLine(c.line), c.args) << c.line;
}

}  // namespace

}  // namespace system_commands_test
