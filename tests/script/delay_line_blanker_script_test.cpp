// The script object "enb.": reads of its four members, assignments that keep fractions and
// reach both the first black box's settings and the running blanker, unknown members with
// their name, failed expressions, and remote callers that may read but never assign.
#include "script/delay_line_blanker_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/delay_line_blanker.h"
#include "script_test_support.h"

namespace delay_line_blanker_script_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;

// The object works on two stores, the settings of the first black box and the parameters of the
// running blanker. SetUp gives the times and the level values only in the settings, and the
// percentage only in the blanker, so a read shows which store it came from.
class EnbTest : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        CFG_ClearUserConfig();
        ScriptTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // the handler.
        ASSERT_EQ(ENB_RegisterScriptHandler(), 0);
        T_BlackboxConfig& box = UConfig.Blackbox[0];
        box.NbPreTriggerTime = 0.0005;
        box.NbPostTriggerTime = 0.002;
        box.EVE_NB_TrigLevel = 1500.0;
        ENB_Params.BlankedPercent = 12.5;
    }
    void TearDown() override
    {
        CLI_RegisterHandler("enb", nullptr, 0);
        ENB_Reset();
        // ENB_Reset leaves the parameters alone: a test below calls it after assigning, and the
        // new times still act. They are therefore set back by hand.
        ENB_Params.PreTriggerTime = 0.0;
        ENB_Params.PostTriggerTime = 0.0;
        ENB_Params.TriggerLevel = 0.0;
        ScriptTest::TearDown();
    }

    // Runs a line and returns the context's unknown-name text.
    static std::string UnknownName(const std::string& line, int* error)
    {
        T_CLI_Context* c = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, line.c_str());
        *error = CLI_ExecuteLine(c);
        std::string name = c->szUnknownName;
        CLI_ReleaseContext(c);
        return name;
    }
};

TEST_F(EnbTest, ReadsItsMembers)
{
    // The arithmetic case gives 1500 / 2 + 12.5 = 762.5. The "==" case guards against its first
    // "=" being taken for an assignment.
    const struct {
        const char* expression;
        double value;
    } cases[] = {
        {"enb.tv", 0.0005}, {"enb.tn", 0.002}, {"enb.tl", 1500.0}, {"enb.pcnt", 12.5},
        {"enb.tl / 2 + enb.pcnt", 762.5}, {"enb.tl==1500", 1.0},
    };
    for (const auto& c : cases) {
        const script_test::Result r = Evaluate(c.expression);
        EXPECT_EQ(r.error, 0) << c.expression;
        EXPECT_DOUBLE_EQ(r.Number(), c.value) << c.expression;
    }
    EXPECT_EQ(Evaluate("enb.tl").type, CLI_TYPE_DOUBLE);
    EXPECT_EQ(Execute("enb.tv"), 0);  // a read as a statement does nothing
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[0].NbPreTriggerTime, 0.0005);
}

TEST_F(EnbTest, AssignmentsKeepFractionsInTheSettingsAndTheBlanker)
{
    EXPECT_EQ(Execute("enb.tv=0.0015"), 0);
    // Both "=" and ":=" assign. Division always gives a double, so 1/400 arrives as 0.0025 and not
    // as 0.
    EXPECT_EQ(Execute("enb.tn := 1/400"), 0);
    // The colon ends the first statement, so one line makes two assignments.
    EXPECT_EQ(Execute("enb.tl = 1234.5 : enb.pcnt=0"), 0);
    const T_BlackboxConfig& box = UConfig.Blackbox[0];
    EXPECT_DOUBLE_EQ(box.NbPreTriggerTime, 0.0015);
    EXPECT_DOUBLE_EQ(box.NbPostTriggerTime, 0.0025);
    EXPECT_DOUBLE_EQ(box.EVE_NB_TrigLevel, 1234.5);
    EXPECT_DOUBLE_EQ(ENB_Params.PreTriggerTime.load(), 0.0015);
    EXPECT_DOUBLE_EQ(ENB_Params.PostTriggerTime.load(), 0.0025);
    EXPECT_DOUBLE_EQ(ENB_Params.TriggerLevel.load(), 1234.5);
    EXPECT_EQ(ENB_Params.BlankedPercent.load(), 0.0);
    EXPECT_DOUBLE_EQ(Evaluate("enb.tv").Number(), 0.0015);

    // The blanker takes the new times at once: 0.0015 s at 2 kHz are 3.99 -> 3 samples before
    // a spike, 0.0025 s are 5.99 -> 5 from it on.
    ENB_Reset();
    // A quiet signal of 1.0 with one spike above the level of 1234.5. It is fed in blocks of 32,
    // so the spike falls in the second block, at offset 8.
    std::vector<float> in(64, 1.0F);
    in[40] = 2000.0F;
    std::vector<float> out(64);
    DSP_DelayLine(ENB_MODE_REAL, 2000.0, in.data(), out.data(), 32);
    DSP_DelayLine(ENB_MODE_REAL, 2000.0, in.data() + 32, out.data() + 32, 32);
    // The output runs 64 samples behind the input here, so another 64 quiet samples are needed to
    // push the first ones out.
    std::vector<float> next(64, 1.0F);
    std::vector<float> delayed(64);
    DSP_DelayLine(ENB_MODE_REAL, 2000.0, next.data(), delayed.data(), 32);
    DSP_DelayLine(ENB_MODE_REAL, 2000.0, next.data() + 32, delayed.data() + 32, 32);
    // Output sample t belongs to in[t]. The spike at 40 is blanked from 40 - 3 = 37 up to, but not
    // including, 40 + 5 = 45.
    for (int t = 0; t < 64; ++t) EXPECT_EQ(delayed[t], (t >= 37 && t < 45) ? 0.0F : 1.0F) << t;
}

TEST_F(EnbTest, AssignmentInsideAnExpressionGivesTheValue)
{
    const script_test::Result r = Evaluate("enb.tl=99.5");
    EXPECT_EQ(r.error, 0);
    EXPECT_DOUBLE_EQ(r.Number(), 99.5);
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[0].EVE_NB_TrigLevel, 99.5);
}

TEST_F(EnbTest, UnknownMembersAreNamed)
{
    int error = 0;
    // A longer name must not match "tv" by its beginning; the value 3 would otherwise reach the
    // setting checked at the end.
    EXPECT_EQ(UnknownName("enb.tvx=3", &error), "enb.tvx");
    EXPECT_EQ(error, CLI_ERR_UNKNOWN_NAME);
    const std::string longName(50, 'q');
    // The stored name is cut at 39 characters: 4 for "enb." and 35 of the 50 letters.
    EXPECT_EQ(UnknownName("enb." + longName, &error), "enb." + std::string(35, 'q'));
    EXPECT_EQ(error, CLI_ERR_UNKNOWN_NAME);
    EXPECT_EQ(UnknownName("enb.", &error), "enb.");
    EXPECT_EQ(error, CLI_ERR_UNKNOWN_NAME);
    EXPECT_EQ(Evaluate("1 + enb.level").error, CLI_ERR_UNKNOWN_NAME);
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[0].NbPreTriggerTime, 0.0005);
}

// The right-hand side is evaluated before anything is stored, so an error leaves both the settings
// and the running parameters at their old values.
TEST_F(EnbTest, AFailedExpressionChangesNothing)
{
    EXPECT_LT(Execute("enb.tv=("), 0);
    EXPECT_LT(Execute("enb.tn=nosuchvariable"), 0);
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[0].NbPreTriggerTime, 0.0005);
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[0].NbPostTriggerTime, 0.002);
    EXPECT_EQ(ENB_Params.PreTriggerTime.load(), 0.0);
}

TEST_F(EnbTest, RemoteCallersReadButNeverAssign)
{
    EXPECT_DOUBLE_EQ(Evaluate("enb.tl", CLI_KIND_REMOTE).Number(), 1500.0);
    EXPECT_DOUBLE_EQ(Evaluate("enb.pcnt", CLI_KIND_REMOTE).Number(), 12.5);
    // The last entry is a bare read. As a statement it is refused to a remote caller as well,
    // although the same name inside an expression is allowed.
    for (const char* line : {"enb.tv=1", "enb.tl:=0", "enb.pcnt=0", "enb.tv"}) {
        EXPECT_EQ(Execute(line, CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED) << line;
    }
    // Assignments hidden in an expression are refused too, even behind another operand.
    for (const char* expression : {"enb.tv=1", "2 * enb.tl := 0"}) {
        EXPECT_EQ(Evaluate(expression, CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED) << expression;
    }
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[0].NbPreTriggerTime, 0.0005);
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[0].EVE_NB_TrigLevel, 1500.0);
    EXPECT_EQ(ENB_Params.BlankedPercent.load(), 12.5);
    // Still 0, so the refused assignments did not reach the running blanker either.
    EXPECT_EQ(ENB_Params.TriggerLevel.load(), 0.0);

    // Every other caller kind may assign.
    for (const int kind : {CLI_KIND_MACRO, CLI_KIND_COMMAND_WINDOW, CLI_KIND_INTER_PROGRAM}) {
        EXPECT_EQ(Execute("enb.tl=700", kind), 0) << kind;
        EXPECT_DOUBLE_EQ(UConfig.Blackbox[0].EVE_NB_TrigLevel, 700.0);
        // Restores the old level, so each caller kind has to make its own change for the check to
        // pass.
        UConfig.Blackbox[0].EVE_NB_TrigLevel = 1500.0;
    }
}

// Use as a command and use inside an expression have separate flags, and only the first is set for
// this object.
TEST_F(EnbTest, CommandUseIsRegisteredAsChangingSettings)
{
    EXPECT_NE(CLI_GetHandlerFlags(CLI_SLOT_ENB) & CLI_HANDLER_SIDE_EFFECT_COMMAND, 0u);
    EXPECT_EQ(CLI_GetHandlerFlags(CLI_SLOT_ENB) & CLI_HANDLER_SIDE_EFFECT_FUNCTION, 0u);
}

}  // namespace

}  // namespace delay_line_blanker_script_test
