// The script object "tds" through the real interpreter: points of the displayed sweep by
// channel and index, the defaults, the index limits, its errors, and command and remote use.
#include "instruments/tds_script.h"

#include <gtest/gtest.h>

#include <string>

#include "config/user_config.h"
#include "instruments/tds_acquisition.h"
#include "script/interpreter.h"
#include "support/script_call.h"
#include "util/memory.h"

namespace tds_script_test {

namespace {

// Fills a 20-point sweep with values that tell their own position, sends script lines through the
// interpreter and compares the numbers or error codes that come back. The fixture registers the
// handler and prepares the buffers, and Eval asks for a value as a local or remote caller. One
// test bypasses Eval to run lines as commands, another to look into the interpreter context.
constexpr int kLocal = CLI_KIND_COMMAND_WINDOW;
constexpr int kRemote = CLI_KIND_REMOTE;

class TdsScript : public testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        CLI_Init();
        ASSERT_EQ(TDS_RegisterScriptHandler(), 0);
        saved_ = UConfig.TDScope;
        CFG_SetTDScopeDefaults(&UConfig.TDScope);
        UConfig.TDScope.DispBufSamples = 20;
        TDS_ResetBuffers();
        // The expected values come from the front sweep, so the points below have to go into
        // Sweep[1].
        TdsAcq.FrontSweep = 1;
        for (int p = 0; p < 20; ++p) {
            T_PlotSample s{};
            // The average is 100 times the plot channel plus the point, so a result shows where it
            // was read: 203 is plot channel 2, point 3.
            for (int c = 0; c < TDS_PLOT_CHANNELS; ++c) s.Channels[c] = {1, 0, 0.0, 0.0, 100.0 * c + p};
            TdsAcq.Sweep[1].PutSample(&s, p, TDS_PLOT_CHANNELS);
        }
        // Makes point 6 the one read when the index is left out or lies outside the sweep.
        TdsAcq.WriteIndex = 7;
    }
    void TearDown() override
    {
        TDS_FreeBuffers();
        TDS_FreeAveragers();
        UConfig.TDScope = saved_;
    }
    static test_support::ScriptOutcome Eval(const std::string& line, int kind = kLocal)
    {
        return test_support::CallScript(line, true, kind);
    }
    T_TDScopeConfig saved_{};
};

TEST_F(TdsScript, ReadsPointsOfTheDisplayedSweep)
{
    // In phase mode a script channel takes two plot channels, amplitude then phase: ch[1] reads 2
    // and 3, giving 203 and 303 at point 3. In YT mode ch[1] is plot channel 1 and its phase reads
    // 0. Fractions are cut off, so 19.7 reads point 19, yet channel -0.1 is refused although
    // cutting it would give 0.
    struct Case {
        int mode;
        const char* line;
        int error;
        double value;
    } cases[] = {
        {CFG_TDS_MODE_YT, "tds.ch[0][10].a", 0, 10.0},
        {CFG_TDS_MODE_YT, "tds.ch[1][10].a", 0, 110.0},
        {CFG_TDS_MODE_YT, "tds.ch[1].p", 0, 0.0},
        {CFG_TDS_MODE_YT, "tds.ch.a", 0, 6.0},               // the write index minus 1
        {CFG_TDS_MODE_YT, "tds.ch[0.4].a", 0, 6.0},
        {CFG_TDS_MODE_YT, "tds.ch[0][999999].a", 0, 6.0},    // outside: the default point
        {CFG_TDS_MODE_YT, "tds.ch[0][-1].a", 0, 6.0},
        {CFG_TDS_MODE_YT, "tds.ch[0][19.7].a", 0, 19.0},     // never one past the sweep
        {CFG_TDS_MODE_YT, "tds.ch[0][2+3].amplitude", 0, 5.0},
        {CFG_TDS_MODE_PHASE, "tds.ch[1][3].a", 0, 203.0},
        {CFG_TDS_MODE_PHASE, "tds.ch[1][3].p", 0, 303.0},
        {CFG_TDS_MODE_VECTOR, "tds.ch[0][4].p", 0, 104.0},
        {CFG_TDS_MODE_YT, "tds.ch[2].a", CLI_ERR_BAD_INDEX, 0.0},
        {CFG_TDS_MODE_YT, "tds.ch[-0.1].a", CLI_ERR_BAD_INDEX, 0.0},
        {CFG_TDS_MODE_YT, "tds.ch[0,1].a", CLI_ERR_BRACKET, 0.0},
        {CFG_TDS_MODE_YT, "tds.ch[0][3,1].a", CLI_ERR_BRACKET, 0.0},
        {CFG_TDS_MODE_YT, "tds.ch[0].x", CLI_ERR_COMPONENT_MISSING, 0.0},
        {CFG_TDS_MODE_YT, "tds.ch[0]", CLI_ERR_COMPONENT_MISSING, 0.0},
        {CFG_TDS_MODE_YT, "tds.[0]", CLI_ERR_COMPONENT_MISSING, 0.0},
    };
    for (const Case& c : cases) {
        UConfig.TDScope.Mode = c.mode;
        const auto o = Eval(c.line);
        EXPECT_EQ(o.error, c.error) << c.line;
        if (c.error == 0) {
            EXPECT_DOUBLE_EQ(o.number, c.value) << c.line;
        }
    }
}

TEST_F(TdsScript, UnknownNameIsReportedWithTheName)
{
    // The test holds the context itself because the unknown name is stored there and must be read
    // before the release.
    T_CLI_Context* context = CLI_GetContext(kLocal, "tds.foo");
    T_CLI_Value v{};
    EXPECT_EQ(CLI_EvalValue(context, &v), CLI_ERR_UNKNOWN_NAME);
    EXPECT_STREQ(context->szUnknownName, "foo");
    CLI_FreeValue(&v);
    CLI_ReleaseContext(context);
}

TEST_F(TdsScript, ClosedScopeReadsZero)
{
    TDS_FreeBuffers();
    UConfig.TDScope.DispBufSamples = 0;  // no plot width either: N = 0
    const auto o = Eval("tds.ch[0].a");
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(o.number, 0.0);
}

TEST_F(TdsScript, RemoteCallersReadAndCommandsChangeNothing)
{
    const auto remote = Eval("tds.ch[0][10].a", kRemote);
    EXPECT_EQ(remote.error, 0);
    EXPECT_EQ(remote.number, 10.0);
    const int32_t writeIndex = TdsAcq.WriteIndex;
    // Passing false runs the line as a command; for both kinds it must succeed and leave the write
    // index and the stored point as they were.
    for (int kind : {kLocal, kRemote}) {
        EXPECT_EQ(test_support::CallScript("tds.ch[0].a", false, kind).error, 0);
    }
    EXPECT_EQ(TdsAcq.WriteIndex, writeIndex);
    EXPECT_EQ(TdsAcq.Sweep[1].Cell(10, 0)->dblAvg, 10.0);
}

}  // namespace

}  // namespace tds_script_test
