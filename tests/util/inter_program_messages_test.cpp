// The queue of received inter-program commands: its size, the queries, the refusal of long
// messages, the token reader of forwarded command lines and the execution of "CLEC" lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "media/play_list.h"
#include "script/interpreter.h"
#include "util/inter_program_messages.h"

namespace inter_program_messages_test {

namespace {

std::vector<int> g_kinds;
int KindProbe(T_CLI_Context* context, T_CLI_Value* /*result*/)
{
    g_kinds.push_back(context->iCallerKind);
    while (*context->pszCursor != '\0') ++context->pszCursor;
    return 0;
}

class InterProgramMessages : public testing::Test {
  protected:
    void SetUp() override
    {
        IPC_Init();
        CLI_Init();
        CMDLINE_Reset();
        PLAYLIST_Clear(&AudioPlayList);
        g_kinds.clear();
    }
    void TearDown() override { CLI_RegisterHandler("spectrum", nullptr, 0); }
};

TEST_F(InterProgramMessages, TwentyWaitAndTheTwentyFirstIsRefused)
{
    for (int i = 0; i < IPC_QUEUE_SIZE; ++i) {
        const std::string data = "x" + std::to_string(i);
        EXPECT_EQ(IPC_OnCopyData("", "test", static_cast<int>(data.size()), data.c_str()), 1U);
    }
    EXPECT_EQ(IPC_OnCopyData("", "test", 1, "y"), 0U);
    std::vector<std::string> order;
    while (T_IPC_Message* m = IPC_FetchMessage('t', '*', true)) order.emplace_back(m->Data);
    ASSERT_EQ(order.size(), 20U);
    EXPECT_EQ(order.front(), "x0");
    EXPECT_EQ(order.back(), "x19");
}

TEST_F(InterProgramMessages, LongMessagesAreRefusedAndQueriesAnswered)
{
    const std::string full(1024, 'a');
    EXPECT_EQ(IPC_OnCopyData("", "cmd0", 1024, full.c_str()), IPC_ANSWER_QUEUED);
    EXPECT_EQ(IPC_OnCopyData("", "cmd0", 1025, full.c_str()), IPC_ANSWER_REFUSED_TOO_LONG);
    const char version[4] = {0, 'x', 'v', 'y'};
    EXPECT_EQ(IPC_OnCopyData("", version, 0, nullptr), 0x82000001U);
    const char count[4] = {0, 0, 'l', 'c'};
    EXPECT_EQ(IPC_OnCopyData("", count, 0, nullptr), 0x82000001U);  // one queued so far
    EXPECT_EQ(IPC_GetReceivedCount(), 1);
}

TEST_F(InterProgramMessages, TokenReaderSplitsAtBlanksOutsideQuotes)
{
    const std::string data = "/q  \"C:\\my dir\\a b.wav\" m=cfg.ini";
    const char* cursor = data.c_str();
    int remaining = static_cast<int>(data.size());
    char token[IPC_MAX_TOKEN + 1];
    std::vector<std::string> tokens;
    while (IPC_ReadCommandToken(&cursor, &remaining, token, sizeof token) > 0) tokens.emplace_back(token);
    EXPECT_EQ(tokens, (std::vector<std::string>{"/q", "C:\\my dir\\a b.wav", "m=cfg.ini"}));
}

TEST_F(InterProgramMessages, TokensAreCutAtThreeHundredEightyCharacters)
{
    const std::string data = std::string(400, 'z') + " next";
    const char* cursor = data.c_str();
    int remaining = static_cast<int>(data.size());
    char token[IPC_MAX_TOKEN + 1];
    EXPECT_EQ(IPC_ReadCommandToken(&cursor, &remaining, token, sizeof token), 380);
    EXPECT_EQ(IPC_ReadCommandToken(&cursor, &remaining, token, sizeof token), 4);
    EXPECT_STREQ(token, "next");
}

TEST_F(InterProgramMessages, CommandsRunInTheInterProgramContext)
{
    CLI_RegisterHandler("spectrum", KindProbe, 0);
    const std::string clec = "spectrum.pause=1";
    IPC_OnCopyData("", "CLEC", static_cast<int>(clec.size()), clec.c_str());
    const std::string line = "/spectrum.x a.wav";
    IPC_OnCopyData("", "cmd0", static_cast<int>(line.size()), line.c_str());
    IPC_OnCopyData("", "zzzz", 3, "abc");  // unknown codes are dropped
    IPC_ProcessReceivedCommands();
    EXPECT_EQ(g_kinds, (std::vector<int>{CLI_KIND_INTER_PROGRAM, CLI_KIND_INTER_PROGRAM}));
    ASSERT_EQ(AudioPlayList.Count, 1);
    EXPECT_EQ(IPC_FetchMessage('*', '*', false), nullptr);
}

}  // namespace

}  // namespace inter_program_messages_test
