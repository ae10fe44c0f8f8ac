// Remote callers (caller kind 16, the HTTP server's anonymous clients) may read values but
// may call nothing that writes files, changes settings, starts programs, sets the clock, ends
// the program, sends to a device or a radio line, or opens a window.
#include <string>
#include <vector>

#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "script_test_support.h"

namespace remote_access_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;
using script_test::Messages;
using script_test::ScriptTest;

int g_calls = 0;
int CountingHandler(T_CLI_Context* context, T_CLI_Value* result)
{
    ++g_calls;
    while (CLI_IsNotIdentChar(*context->pszCursor) == 0 || *context->pszCursor == '.') {
        ++context->pszCursor;
    }
    if (CLI_CheckAssignment(context)) {
        double ignored = 0.0;
        CLI_EvalDouble(context, &ignored);
    }
    if (result != nullptr) CLI_SetInt(result, 1);
    return 0;
}

class RemoteAccessTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        g_calls = 0;
        // Every slot gets a handler, registered without flags of its own: what is refused
        // below is refused by what the interpreter knows.
        for (const char* keyword : {"fopen", "fclose", "fread", "freadln", "fwrite", "fprint",
                                    "FileExists", "exec", "edit", "capture", "cfg.", "rct", "sdr",
                                    "ptt_port", "stream", "system", "rec", "fmarker"}) {
            CLI_RegisterHandler(keyword, CountingHandler, 0);
        }
    }
    void TearDown() override
    {
        for (const char* keyword : {"fopen", "fclose", "fread", "freadln", "fwrite", "fprint",
                                    "FileExists", "exec", "edit", "capture", "cfg.", "rct", "sdr",
                                    "ptt_port", "stream", "system", "rec", "fmarker", "window"}) {
            CLI_RegisterHandler(keyword, nullptr, 0);
        }
        ScriptTest::TearDown();
    }
};

TEST_F(RemoteAccessTest, CommandsWithSideEffectsAreRefused)
{
    const std::vector<std::string> refused = {
        "fopen1(\"x.txt\",\"w\")", "fclose1", "fread0(a)", "freadln3(v)", "fwrite2(\"abc\")",
        "fprint1(\"x\")", "fw(1)", "fp(1)", "exec(\"rm -rf /\")", "edit(v)", "capture",
        "cap(\"x.jpg\")", "cfg.FFTSize=16384", "cfg.load(\"x.usr\")", "rct.freq=7.1M",
        "rct.send(\"x\")", "sdr.freq=1M", "ptt_port.dtr=1", "stream.start_input",
        "system.browse(\"http://x\")", "rec.start", "SetSystemTime(0)", "terminate", "click",
        "sound(440)", "rdf_angle_offset=5"};
    for (const std::string& line : refused) {
        EXPECT_EQ(Execute(line, CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED) << line;
    }
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(MainWindowTerminateRequest, 0);
    EXPECT_EQ(CLI_BeepRequests, 0);
    EXPECT_EQ(ColorDFConfig.AngleOffset, 0);
    EXPECT_STREQ(CLI_ErrorText, "Error: remote access denied  near \"rdf_angle_offset\"");
}

TEST_F(RemoteAccessTest, SendIsRefusedWithItsMessage)
{
    Messages();
    UConfig.Interpreter.MsgDisplay = 0;
    EXPECT_EQ(Execute("send(\"Bearvane\",\"track\")", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Remote call to \"send\" forbidden"});
}

TEST_F(RemoteAccessTest, FileFunctionsAreRefusedReadingIsNot)
{
    EXPECT_EQ(Evaluate("FileExists(\"/etc/passwd\")", CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(Evaluate("fread1(a)", CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(Evaluate("freadln1(a)", CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(Evaluate("edit(v)", CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(Evaluate("capture", CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(g_calls, 0);

    // Reading values through handlers stays allowed.
    EXPECT_EQ(Evaluate("cfg.FFTSize", CLI_KIND_REMOTE).i, 1);
    EXPECT_EQ(Evaluate("rct.freq", CLI_KIND_REMOTE).i, 1);
    EXPECT_EQ(Evaluate("system.info", CLI_KIND_REMOTE).i, 1);
    EXPECT_EQ(g_calls, 3);
    EXPECT_EQ(Evaluate("1+2*3", CLI_KIND_REMOTE).i, 7);
    EXPECT_EQ(Evaluate("str(\"#0.0\", pi)", CLI_KIND_REMOTE).s, "3.1");
}

TEST_F(RemoteAccessTest, ScriptStateStaysReachable)
{
    EXPECT_EQ(Execute("v = 5 : inc(v) : timer1.start(1) : print v", CLI_KIND_REMOTE), 0);
    EXPECT_DOUBLE_EQ(script_test::Variable("v").d, 6.0);
    EXPECT_EQ(Execute("fmarker.x = 1", CLI_KIND_REMOTE), 0);  // no side effect declared
    EXPECT_EQ(g_calls, 1);
}

TEST_F(RemoteAccessTest, OtherKindsReachTheHandlers)
{
    for (const char* line : {"fopen1(\"x\")", "exec(\"true\")", "cfg.FFTSize=1", "rct.send(1)",
                             "capture"}) {
        EXPECT_EQ(Execute(line, CLI_KIND_COMMAND_WINDOW), 0) << line;
    }
    EXPECT_EQ(g_calls, 5);
    EXPECT_EQ(Execute("terminate", CLI_KIND_INTER_PROGRAM), 0);
    EXPECT_EQ(MainWindowTerminateRequest, 1);
    MainWindowTerminateRequest = 0;
}

TEST_F(RemoteAccessTest, RegistrationFlagsDecideTheUse)
{
    CLI_RegisterHandler("window", CountingHandler, CLI_HANDLER_SIDE_EFFECT_FUNCTION);
    EXPECT_EQ(Evaluate("window", CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(Execute("window", CLI_KIND_REMOTE), 0);
    CLI_RegisterHandler("window", CountingHandler, CLI_HANDLER_SIDE_EFFECT_COMMAND);
    EXPECT_EQ(Evaluate("window", CLI_KIND_REMOTE).error, 0);
    EXPECT_EQ(Execute("window", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(CLI_GetHandlerFlags(CLI_SLOT_EXEC) & CLI_HANDLER_SIDE_EFFECT_COMMAND,
              CLI_HANDLER_SIDE_EFFECT_COMMAND);

    EXPECT_EQ(CLI_CheckSideEffectAllowed(CLI_GetContext(CLI_KIND_REMOTE, "")), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(CLI_CheckSideEffectAllowed(CLI_GetContext(CLI_KIND_DISPLAY, "")), 0);
}

TEST_F(RemoteAccessTest, UnregisteredFileCommandsAreRefusedToo)
{
    CLI_RegisterHandler("fopen", nullptr, 0);
    EXPECT_EQ(Execute("fopen1(\"x\")", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(Execute("fopen1(\"x\")", CLI_KIND_COMMAND_WINDOW), CLI_ERR_COMMAND_UNKNOWN);
}

}  // namespace

}  // namespace remote_access_test
