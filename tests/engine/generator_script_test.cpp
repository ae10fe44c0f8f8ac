// The generator's script object: members, indices and their error codes, the window refresh
// only on a change, burst lengths that fit no counter, and remote callers that may only read.
#include "engine/generator_script.h"

#include "../script/script_test_support.h"
#include "engine/signal_generator.h"
#include "engine_test_support.h"
#include "script/handler_registry.h"

namespace generator_script_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;

// Sends script lines through the command interpreter and checks the error code, the settings and
// the burst counters they leave behind. Execute runs a line as a command, Evaluate reads a member
// back as a value, and both reach the handler registered in SetUp. The interpreter must be started
// before the handler is registered, and TearDown undoes this in reverse. A hook stands in for the
// window and counts its refreshes in g_refreshes, which starts each test at 0.
int g_refreshes = 0;

class GeneratorScript : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CLI_Init();
        UConfig.Interpreter.MsgDisplay = 0;
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without its handler.
        ASSERT_EQ(GENERATOR_RegisterScriptHandler(), 0);
        // The counters are global and outlive a test, so they are cleared both before and after
        // it.
        for (T_OscillatorState& o : GENERATOR_Oscillators) o.BurstCounter.store(0);
        g_refreshes = 0;
        GENERATOR_WindowRefreshHook = [] { ++g_refreshes; };
    }
    void TearDown() override
    {
        // The hook is global too; left set, it would go on counting for later tests in the same
        // process.
        GENERATOR_WindowRefreshHook = nullptr;
        for (T_OscillatorState& o : GENERATOR_Oscillators) o.BurstCounter.store(0);
        CLI_RegisterHandler("generator", nullptr, 0);
        CLI_Exit();
        EngineTest::TearDown();
    }
};

TEST_F(GeneratorScript, CommandsSetTheirFieldsOrFailWithTheirCodes)
{
    // A line without an index means oscillator 0. The failing lines expect that oscillator's
    // defaults, 900 Hz and 0.1, which shows that it was not written.
    const struct {
        const char* line;
        int error;
        int oscillator;   // -1: none checked
        double freq;      // expected SinFreq of that oscillator, NAN = unchanged default
        double ampl;
    } cases[] = {
        {"gen.freq=1000", 0, 0, 1000.0, 0.1},
        {"generator.freq := 1.5k", 0, 0, 1500.0, 0.1},
        {"gen[2].level -20", 0, 2, 1100.0, 0.1},
        {"gen[1].level=-40", 0, 1, 1000.0, 0.01},
        {"gen[1].ampl=0.5", 0, 1, 1000.0, 0.5},
        {"gen[3].freq=1", CLI_ERR_BAD_INDEX, 0, 900.0, 0.1},
        {"gen[-1].freq=1", CLI_ERR_BAD_INDEX, 0, 900.0, 0.1},
        {"gen.amp=1", CLI_ERR_SYNTAX, 0, 900.0, 0.1},
        {"gen.xyz=1", CLI_ERR_COMMAND_UNKNOWN, 0, 900.0, 0.1},
        {"gen.Freq=1", CLI_ERR_SYNTAX, 0, 900.0, 0.1},
    };
    for (const auto& c : cases) {
        // Without fresh defaults the 1500 Hz of the second line would still be there when the
        // failing lines expect 900.
        CFG_SetCircuitDefaults();
        EXPECT_EQ(Execute(c.line), c.error) << c.line;
        const T_OscillatorConfig& o = UConfig.Generator.Osc[c.oscillator];
        EXPECT_NEAR(o.SinFreq, c.freq, 1e-9) << c.line;
        EXPECT_NEAR(o.SinAmpl, c.ampl, 1e-12) << c.line;
    }
}

TEST_F(GeneratorScript, FunctionUseReadsTheFields)
{
    UConfig.Generator.Osc[2].SinAmpl = 0.1;
    UConfig.Generator.Osc[1].SinFreq = 1234.5;
    UConfig.StartSignalGenerator = 0;
    // The level is 20 * log10(amplitude), so 0.1 reads as -20.
    EXPECT_NEAR(Evaluate("gen[2].level").Number(), -20.0, 1e-9);
    EXPECT_DOUBLE_EQ(Evaluate("gen[1].freq").Number(), 1234.5);
    EXPECT_DOUBLE_EQ(Evaluate("gen.on").Number(), 0.0);
    UConfig.Generator.Osc[0].SinAmpl = 0.0;
    // Amplitude 0 has no finite logarithm; the level reads -300 instead.
    EXPECT_DOUBLE_EQ(Evaluate("gen.level").Number(), -300.0);
    EXPECT_EQ(Evaluate("gen[3].freq").error, CLI_ERR_BAD_INDEX);
}

TEST_F(GeneratorScript, OnSwitchesByThresholdAndIgnoresTheIndex)
{
    // There is one switch for the whole generator, so index 2 makes no difference, and 0.5 is
    // already enough to turn it on.
    EXPECT_EQ(Execute("gen[2].on=0.5"), 0);
    EXPECT_EQ(UConfig.StartSignalGenerator, 1);
    EXPECT_DOUBLE_EQ(Evaluate("gen.on").Number(), 1.0);
    EXPECT_EQ(Execute("gen.on=0"), 0);
    EXPECT_EQ(UConfig.StartSignalGenerator, 0);
}

TEST_F(GeneratorScript, WindowIsRefreshedOnlyWhenAValueChanged)
{
    UConfig.Generator.Osc[0].SinFreq = 900.0;
    UConfig.StartSignalGenerator = 0;
    EXPECT_EQ(Execute("gen.freq=900"), 0);
    EXPECT_EQ(g_refreshes, 0);
    EXPECT_EQ(Execute("gen.freq=950"), 0);
    EXPECT_EQ(g_refreshes, 1);
    EXPECT_EQ(Execute("gen.on=1"), 0);
    // The switch is already on and 2 means on as well, so only the line before adds a refresh.
    EXPECT_EQ(Execute("gen.on=2"), 0);
    EXPECT_EQ(g_refreshes, 2);
    EXPECT_EQ(Execute("gen.trigger_cycles=3"), 0);
    EXPECT_EQ(g_refreshes, 2);  // bursts are not shown
}

TEST_F(GeneratorScript, BurstLengthBeyondACounterKeepsTheCounter)
{
    // The fraction is dropped: 3.9 becomes 3.
    EXPECT_EQ(Execute("gen[1].trigger_cycles=3.9"), 0);
    EXPECT_EQ(GENERATOR_Oscillators[1].BurstCounter.load(), 3);
    EXPECT_DOUBLE_EQ(Evaluate("gen[1].trigger_cycles").Number(), 3.0);
    // Both values are refused before the counter is touched, so it still holds the 3 from above.
    for (const char* line : {"gen[1].trigger_cycles=1e12", "gen[1].trigger_cycles=-1e12"}) {
        EXPECT_EQ(Execute(line), CLI_ERR_ILLEGAL_VALUE) << line;
        EXPECT_EQ(GENERATOR_Oscillators[1].BurstCounter.load(), 3) << line;
    }
}

TEST_F(GeneratorScript, RemoteCallersReadButChangeNothing)
{
    UConfig.Generator.Osc[0].SinFreq = 900.0;
    EXPECT_EQ(Execute("gen.freq=1000", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(Execute("gen.on=1", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_DOUBLE_EQ(UConfig.Generator.Osc[0].SinFreq, 900.0);
    // Reading stays allowed for the same caller and shows the value that the refused command left
    // in place.
    EXPECT_DOUBLE_EQ(Evaluate("gen.freq", CLI_KIND_REMOTE).Number(), 900.0);
}

}  // namespace

}  // namespace generator_script_test
