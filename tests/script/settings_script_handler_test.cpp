// The script's settings object "cfg.": reads in expressions, assignments in statements and
// expressions with their clamps, indices, every error with its code, remote callers, and
// loading settings files with what the program takes over from them.
#include "script/settings_script_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/settings_script_fixture.h"
#include "config/settings_table.h"

namespace settings_script_handler_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;
using settings_script_test::SettingsScriptTest;

// Checks the script object "cfg." from both sides: a text is evaluated or executed, then the
// returned value or code is compared and, where settings are at stake, the global structures
// UConfig and MConfig are read directly. CfgTest puts known values into those globals before each
// test, so an expected number can be traced back to SetUp or to a write in the test itself.
// Loading tests first write a settings file, run cfg.load on its name and then look at the fields
// and at the caption and frequency globals. The last test takes the handler away and registers it
// again.
class CfgTest : public SettingsScriptTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first, so that the values below are the last ones written
        // before the test body starts.
        SettingsScriptTest::SetUp();
        UConfig.Analyser[0].Channel[0].NrOfSamples = 16384;
        // Element i holds i + 1, so a value tells which element was read: 8.0 can only come from
        // index 7, and 1.0 from index 0.
        for (int i = 0; i < 8; ++i) UConfig.Gain[i] = 1.0 + i;
        std::strcpy(UConfig.SpectrumRef.FileName, "refs/quiet_band.txt");
        MConfig.ConfirmExit = 1;
    }
};

TEST_F(CfgTest, ReadsInExpressions)
{
    // The rows cover the index rules and plain arithmetic. Index 2.9 becomes 2 and reads 3.0, and
    // 16384 / 1024 + 2.0 gives 18. The "==" row must yield 1, because an assignment taken as an
    // operand would yield 0.
    const struct {
        const char* expression;
        double value;
    } cases[] = {
        {"cfg.FFTSize", 16384},
        {"config.FFTSize", 16384},
        {"cfg.FFTSize[3]", 16384},    // a single value ignores the index
        {"cfg.FFTSize[100]", 16384},
        {"cfg.AmplifierGain", 1.0},   // element 0
        {"cfg.AmplifierGain[7]", 8.0},
        {"cfg.AmplifierGain[2.9]", 3.0},  // the index is truncated
        {"cfg.AmplifierGain[ 1+1 ]", 3.0},
        {"cfg.FFTSize / 1024 + cfg.AmplifierGain[1]", 18.0},
        {"cfg.FFTSize==16384", 1.0},  // a comparison, not an assignment
    };
    for (const auto& c : cases) {
        const script_test::Result r = Evaluate(c.expression);
        EXPECT_EQ(r.error, 0) << c.expression;
        EXPECT_DOUBLE_EQ(r.Number(), c.value) << c.expression;
    }
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, 16384);

    // A text setting comes back as a string value and can be joined with other strings like any
    // string operand.
    const script_test::Result text = Evaluate("cfg.SpectRefFile");
    EXPECT_EQ(text.error, 0);
    EXPECT_EQ(text.type, CLI_TYPE_STRING);
    EXPECT_EQ(text.s, "refs/quiet_band.txt");
    EXPECT_EQ(Evaluate("\"file: \" + cfg.SpectRefFile").s, "file: refs/quiet_band.txt");
}

TEST_F(CfgTest, AssignmentsWriteTheFieldClampedToItsType)
{
    // The rows run in order on the same field, and each expected number differs from the one
    // before, so a statement that wrote nothing would fail its row. Values beyond 32 bits stop at
    // plus or minus 2147483647, so the lower limit is not -2147483648. "$100" is hexadecimal, 256.
    const struct {
        const char* line;
        int32_t fftSize;
    } integers[] = {
        {"cfg.FFTSize=4096", 4096},
        {"cfg.FFTSize := 2048", 2048},
        {"cfg.FFTSize=1024.9", 1024},   // truncated toward zero
        {"cfg.FFTSize=-3.7", -3},
        {"cfg.FFTSize=1e12", 2147483647},
        {"cfg.FFTSize=-1e12", -2147483647},
        {"cfg.FFTSize=$100", 256},
        {"cfg.FFTSize[5]=512", 512},    // the index of a single value is ignored
    };
    for (const auto& c : integers) {
        EXPECT_EQ(Execute(c.line), 0) << c.line;
        EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, c.fftSize) << c.line;
    }

    EXPECT_EQ(Execute("cfg.AmplifierGain[7]=0.125"), 0);
    EXPECT_DOUBLE_EQ(UConfig.Gain[7], 0.125);
    // The neighbour keeps its 6 + 1 = 7.0, which shows that the index selects one element only.
    EXPECT_DOUBLE_EQ(UConfig.Gain[6], 7.0);
    // Without an index the write goes to element 0, and a floating-point field keeps both the sign
    // and the fraction.
    EXPECT_EQ(Execute("cfg.AmplifierGain=-2.5"), 0);
    EXPECT_DOUBLE_EQ(UConfig.Gain[0], -2.5);

    // Statements on one line see each other's writes.
    EXPECT_EQ(Execute("cfg.FFTSize=512 : cfg.FFTAverage=cfg.FFTSize/128"), 0);
    // 512 / 128 is 4. Had the second statement still seen the old 16384, the average would be 128.
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].Average, 4);

    // An assignment inside an expression writes too; the operand's value is 0.
    const script_test::Result r = Evaluate("cfg.SpecFreqMax=2700.5");
    EXPECT_EQ(r.error, 0);
    EXPECT_DOUBLE_EQ(r.Number(), 0.0);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].FreqMax, 2700.5);
}

TEST_F(CfgTest, ErrorsHaveTheirCodes)
{
    // Decides how a row is run, as an expression or as a statement. The same text can differ
    // between the two: "cfg.FFTSize" is a valid read but a syntax error as a command.
    enum Use { Read, Command };
    // An index passes two checks. The general range 0 to 100 is tested on the untruncated value
    // before the name is looked up, so -0.5 and 100.5 fail although they would truncate to 0 and
    // 100. The size of the array comes second: 8 and 100 pass the first check but not the second
    // for AmplifierGain.
    const struct {
        const char* text;
        Use use;
        int error;
    } cases[] = {
        {"cfg.AmplifierGain[8]", Read, CLI_ERR_BAD_INDEX},
        {"cfg.AmplifierGain[100]", Read, CLI_ERR_BAD_INDEX},
        {"cfg.AmplifierGain[101]", Read, CLI_ERR_BAD_INDEX},
        {"cfg.NoSuchName[101]", Read, CLI_ERR_BAD_INDEX},  // checked before the lookup
        {"cfg.FFTSize[-1]", Read, CLI_ERR_BAD_INDEX},
        {"cfg.FFTSize[-0.5]", Read, CLI_ERR_BAD_INDEX},
        {"cfg.FFTSize[100.5]", Read, CLI_ERR_BAD_INDEX},
        {"cfg.FFTSize[3", Read, CLI_ERR_BRACKET},
        {"cfg.FFTSize[\"3\"]", Read, CLI_ERR_TYPE_CONFLICT},
        {"cfg.AmplifierGain[8]=1", Command, CLI_ERR_BAD_INDEX},
        {"cfg.fftsize", Read, CLI_ERR_COMMAND_UNKNOWN},
        {"cfg.fftsize=1", Command, CLI_ERR_COMMAND_UNKNOWN},
        {"cfg.Load(\"x.usr\")", Command, CLI_ERR_COMMAND_UNKNOWN},
        {"cfg.PttFollowUpTimeX", Read, CLI_ERR_COMMAND_UNKNOWN},  // not "PttFollowUpTime"
        {"cfg.PttFollowUpTimeX=1", Command, CLI_ERR_COMMAND_UNKNOWN},
        {"cfg.", Read, CLI_ERR_COMPONENT_MISSING},
        {"cfg.1", Command, CLI_ERR_COMPONENT_MISSING},
        {"cfg.[1]", Read, CLI_ERR_COMPONENT_MISSING},
        {"cfg.FFTSize", Command, CLI_ERR_SYNTAX},  // a command that reads nothing
        {"cfg.Gen1", Read, CLI_ERR_SYNTAX},        // a name without a field
        {"cfg.Gen2", Read, CLI_ERR_SYNTAX},
        {"cfg.Gen1=1", Command, CLI_ERR_TYPE_CONFLICT},
        {"cfg.ConfirmExit", Read, CLI_ERR_TYPE_CONFLICT},
        {"cfg.ConfirmExit=0", Command, CLI_ERR_TYPE_CONFLICT},
        {"cfg.SpectRefFile=1", Command, CLI_ERR_TYPE_CONFLICT},
        {"cfg.SpectRefFile=\"x.txt\"", Command, CLI_ERR_TYPE_CONFLICT},
        {"cfg.FFTSize=\"4096\"", Command, CLI_ERR_TYPE_CONFLICT},
        {"cfg.FFTSize=1/0", Command, CLI_ERR_DIVISION_BY_ZERO},
        {"cfg.FFTSize=nosuchvariable", Command, CLI_ERR_UNKNOWN_NAME},
        {"cfg.load", Command, CLI_ERR_SYNTAX},
        {"cfg.load \"x.usr\"", Command, CLI_ERR_SYNTAX},
        {"cfg.load(\"x.usr\"", Command, CLI_ERR_PARENTHESIS},
        {"cfg.load(1)", Command, CLI_ERR_STRING_EXPECTED},
        {"config.FFTSize=1", Command, CLI_ERR_SYNTAX},  // "config." is no command prefix
    };
    for (const auto& c : cases) {
        // Read rows run with Evaluate's default display kind, Command rows with Execute's default
        // command window kind. Neither is remote, so a refusal for the caller's kind cannot hide
        // the expected code.
        const int error = c.use == Read ? Evaluate(c.text).error : Execute(c.text);
        EXPECT_EQ(error, c.error) << c.text;
    }
    // None of them changed a setting.
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, 16384);
    EXPECT_DOUBLE_EQ(UConfig.Gain[0], 1.0);
    EXPECT_EQ(MConfig.ConfirmExit, 1);
    EXPECT_STREQ(UConfig.SpectrumRef.FileName, "refs/quiet_band.txt");
    EXPECT_EQ(UConfig.PeriodicActions.Time_From, 0.0);
}

// The quoted text starts at the failing statement, not at the start of the line, and is cut after
// 16 characters: "cfg.AmplifierGain[8]=1" is shown as "cfg.AmplifierGai". A shorter statement such
// as "cfg.Nope=1" appears whole.
TEST_F(CfgTest, ErrorReportsNameTheStatement)
{
    EXPECT_EQ(Execute("x=1 : cfg.AmplifierGain[8]=1"), CLI_ERR_BAD_INDEX);
    EXPECT_STREQ(CLI_ErrorText, "Error: bad array index  near \"cfg.AmplifierGai\"");
    EXPECT_EQ(Execute("cfg.SpectRefFile=1"), CLI_ERR_TYPE_CONFLICT);
    EXPECT_STREQ(CLI_ErrorText, "Error: CLI type conflict  near \"cfg.SpectRefFile\"");
    EXPECT_EQ(Execute("cfg.Nope=1"), CLI_ERR_COMMAND_UNKNOWN);
    EXPECT_STREQ(CLI_ErrorText, "Error: command unknown  near \"cfg.Nope=1\"");
}

TEST_F(CfgTest, LongTextsAreReadUpToTheStringCapacity)
{
    std::memset(UConfig.PeriodicActions.PeriodicAction[0], 'a', 2047);
    // The terminator behind 2047 letters makes the setting longer than a script string can be.
    // Reading it cuts the text and reports no error.
    UConfig.PeriodicActions.PeriodicAction[0][2047] = '\0';
    const script_test::Result r = Evaluate("cfg.PeriodicAction");
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.s, std::string(CLI_STRING_CAPACITY, 'a'));
}

TEST_F(CfgTest, RemoteCallersReadButNeverChange)
{
    // The file exists and would set 64, so the unchanged 16384 at the end shows that the load was
    // refused and did not merely fail to find its file.
    WriteSettingsFile("evil.usr", "[FFT_INPUT]\nNrOfSamples=64\n");

    EXPECT_EQ(Evaluate("cfg.FFTSize", CLI_KIND_REMOTE).Number(), 16384);
    EXPECT_EQ(Evaluate("config.AmplifierGain[7]", CLI_KIND_REMOTE).Number(), 8.0);
    EXPECT_EQ(Evaluate("cfg.SpectRefFile", CLI_KIND_REMOTE).s, "refs/quiet_band.txt");
    EXPECT_EQ(Evaluate("cfg.FFTSize==16384", CLI_KIND_REMOTE).Number(), 1.0);

    // The refusal comes before the statement is examined: "cfg.FFTSize" and "cfg.Gen1=1" give a
    // syntax error and a type conflict to other callers, but the remote code here.
    for (const char* line : {"cfg.FFTSize=64", "cfg.AmplifierGain[7]:=0", "cfg.load(\"evil.usr\")",
                             "cfg.Gen1=1", "cfg.FFTSize"}) {
        EXPECT_EQ(Execute(line, CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED) << line;
    }
    // Writes hidden in an expression are refused as well, also behind another operand and under
    // the "config." prefix, which is accepted in expressions.
    for (const char* expression : {"cfg.FFTSize=64", "config.FFTSize := 64",
                                   "1 + cfg.AmplifierGain[7]=0", "cfg.load(\"evil.usr\")",
                                   "config.load(\"evil.usr\")"}) {
        EXPECT_EQ(Evaluate(expression, CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED) << expression;
    }
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, 16384);
    EXPECT_DOUBLE_EQ(UConfig.Gain[7], 8.0);
    EXPECT_EQ(MainWindowSettingsCaptionRequest, 0);

    // Every other caller kind may change settings.
    for (const int kind : {CLI_KIND_MACRO, CLI_KIND_COMMAND_WINDOW, CLI_KIND_INTER_PROGRAM}) {
        // Set back for each kind, otherwise the 64 written by the kind before would let a failed
        // write pass.
        UConfig.Analyser[0].Channel[0].NrOfSamples = 16384;
        EXPECT_EQ(Execute("cfg.FFTSize=64", kind), 0) << kind;
        EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, 64) << kind;
    }
}

TEST_F(CfgTest, LoadTakesTheUserSectionsOfAFile)
{
    // The file mixes user keys with a window position and a machine setting. Left and ConfirmExit
    // differ from the values expected below, so taking over either one would show.
    WriteSettingsFile("vlf.usr",
                      "MenuText=Grabber 136 kHz QRSS band\n"
                      "[FFT_INPUT]\nNrOfSamples=65536\n"
                      "[SDR]\nNcoFreqHz=136000\n"
                      "[MAIN_WINDOW]\nLeft=321\n"
                      "[SYSTEM]\nConfirmExit=0\n");
    EXPECT_EQ(Execute("cfg.load(\"vlf.usr\")"), 0);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, 65536);
    EXPECT_STREQ(UConfig.MenuText, "Grabber 136 kHz QRSS band");
    EXPECT_EQ(UConfig.MainWindow.Left, 0);  // no window layout
    EXPECT_EQ(MConfig.ConfirmExit, 1);      // no machine sections
    // What the program takes over after loading settings.
    EXPECT_DOUBLE_EQ(SOUND_VfoFrequency, 136000.0);
    // The caption is shortened to the first 15 characters plus "..", while MenuText itself keeps
    // the full text. A short name such as "Night" is used unchanged.
    EXPECT_EQ(MainWindowSettingsCaption, "Grabber 136 kHz..");
    EXPECT_EQ(MainWindowSettingsCaptionRequest, 1);
}

TEST_F(CfgTest, LoadAsAnExpressionAndWithBuiltNames)
{
    WriteSettingsFile("short.usr", "MenuText=Night\n[FFT_INPUT]\nNrOfSamples=1024\n");
    // The argument is a full string expression, here giving "short.usr". As an operand the load
    // counts as 0, so the sum is 5.
    const script_test::Result r = Evaluate("cfg.load(\"sh\" + \"ort.usr\") + 5");
    EXPECT_EQ(r.error, 0);
    EXPECT_DOUBLE_EQ(r.Number(), 5.0);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, 1024);
    EXPECT_EQ(MainWindowSettingsCaption, "Night");

    // An absolute name is taken as it is.
    WriteSettingsFile("abs.usr", "[FFT_INPUT]\nNrOfSamples=2048\n");
    EXPECT_EQ(Execute("cfg.load(\"" + FilePath("abs.usr") + "\")"), 0);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, 2048);
}

TEST_F(CfgTest, LoadWithoutMenuTextLeavesTheCaption)
{
    // A marker text: any caption written by the load would replace it.
    MainWindowSettingsCaption = "before";
    WriteSettingsFile("plain.usr", "[FFT_INPUT]\nNrOfSamples=4096\n");
    EXPECT_EQ(Execute("cfg.load(\"plain.usr\")"), 0);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, 4096);
    EXPECT_EQ(MainWindowSettingsCaption, "before");
    EXPECT_EQ(MainWindowSettingsCaptionRequest, 0);
}

TEST_F(CfgTest, LoadOfAMissingFileGivesEveryKeyItsReadDefault)
{
    // A key read with a constant default takes the constant; the others keep their values.
    UConfig.Display[0].SpecGraphArea = 40;
    // A missing file is no error for the script. The load still runs through the keys, which is
    // why SpecGraphArea changes from 40 to 100.
    EXPECT_EQ(Execute("cfg.load(\"missing.usr\")"), 0);
    EXPECT_EQ(UConfig.Display[0].SpecGraphArea, 100);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, 16384);
}

TEST_F(CfgTest, OverlongFileNamesAreRefused)
{
    const std::string longest(255, 'n');
    WriteSettingsFile(longest, "[FFT_INPUT]\nNrOfSamples=8192\n");
    // 255 characters is the longest name accepted; the "n" added below makes it 256 and is
    // refused.
    EXPECT_EQ(Execute("cfg.load(\"" + longest + "\")"), 0);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, 8192);
    EXPECT_EQ(Execute("cfg.load(\"" + longest + "n\")"), CLI_ERR_STRING_TOO_LONG);
    EXPECT_EQ(Execute("cfg.load(\"" + std::string(1500, 'n') + "\")"), CLI_ERR_STRING_TOO_LONG);
}

int g_kindSeen = -1;
// Stands in for a function that yields the file name and notes the caller kind in force at the
// moment it is evaluated.
int FileNameHandler(T_CLI_Context* context, T_CLI_Value* result)
{
    g_kindSeen = context->iCallerKind;
    if (result != nullptr) CLI_SetString(result, "kind.usr");
    return 0;
}

TEST_F(CfgTest, TheFileNameIsEvaluatedAsADisplayCaller)
{
    WriteSettingsFile("kind.usr", "[FFT_INPUT]\nNrOfSamples=128\n");
    CLI_RegisterHandler("fmarker", FileNameHandler, 0);
    // The context is handled here directly instead of through Execute, because its caller kind
    // must be read after the run and before the release.
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, "cfg.load(fmarker)");
    EXPECT_EQ(CLI_ExecuteLine(context), 0);
    EXPECT_EQ(g_kindSeen, CLI_KIND_DISPLAY);
    EXPECT_EQ(context->iCallerKind, CLI_KIND_COMMAND_WINDOW);  // given back afterwards
    CLI_ReleaseContext(context);
    // Registering a null handler takes the name out again, so later tests do not find it.
    CLI_RegisterHandler("fmarker", nullptr, 0);
    // 128 stands only in kind.usr, so the name returned by the handler is the one that was loaded.
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, 128);
}

TEST_F(SettingsScriptTest, WithoutRegistrationCfgIsUnknown)
{
    // With the handler gone the prefix is an ordinary unknown word, and the code depends on the
    // use: unknown name in an expression, unknown command in a statement.
    CLI_RegisterHandler("cfg.", nullptr, 0);
    EXPECT_EQ(Evaluate("cfg.FFTSize").error, CLI_ERR_UNKNOWN_NAME);
    EXPECT_EQ(Execute("cfg.FFTSize=1"), CLI_ERR_COMMAND_UNKNOWN);
    // Puts the handler back, for the slot checks below and for tests that run later in the same
    // process.
    ASSERT_EQ(CFG_RegisterScriptHandler(), 0);
    EXPECT_EQ(CLI_GetHandler(CLI_SLOT_CONFIG), &CLI_Config);
    // The mask picks out the side-effect bits, which must hold exactly the command setting; other
    // flags are not compared.
    EXPECT_EQ(CLI_GetHandlerFlags(CLI_SLOT_CONFIG) & CLI_HANDLER_SIDE_EFFECT,
              CLI_HANDLER_SIDE_EFFECT_COMMAND);
}

}  // namespace

}  // namespace settings_script_handler_test
