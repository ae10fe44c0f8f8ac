// The "digimode" and "dgps" script objects: members read and written from scripts, the
// transmit command, the receive text in UTF-8, error codes, and remote callers kept from the
// transmitter.
#include <string>

#include <gtest/gtest.h>

#include "digimode_test_support.h"
#include "digimodes/char_rings.h"
#include "digimodes/digimode_script.h"
#include "script/interpreter.h"
#include "script/values.h"
#include "support/script_call.h"

namespace digimode_script_test {

namespace {

using Outcome = test_support::ScriptOutcome;

// Runs one script line. With function set the line is evaluated for its value, as the reads below
// do; otherwise it is executed as a command, as for assignments. The caller kind decides whether
// keying the transmitter is allowed.
Outcome Call(const std::string& line, bool function, int kind = CLI_KIND_COMMAND_WINDOW)
{
    return test_support::CallScript(line, function, kind);
}

class DigimodeScriptTest : public DigimodeEngineTest {
protected:
    void SetUp() override
    {
        // The engine is started first and the interpreter initialised next; the handlers are
        // registered last, so that both sides exist when a script line runs.
        DigimodeEngineTest::SetUp();
        CLI_Init();
        DIGIMODE_RegisterScriptHandlers();
    }
};

// Lines without a channel index act on channel 0. Names may be shortened, as "di" for "digimode"
// and "de" for "decoder" show.
TEST_F(DigimodeScriptTest, MembersReadAndWrite)
{
    EXPECT_EQ(Call("digimode.symrate=45.45", false).error, 0);
    EXPECT_DOUBLE_EQ(Call("digimode.symrate", true).number, 45.45);
    EXPECT_DOUBLE_EQ(DigiModeSettings[0].symbol_rate, 45.45);
    EXPECT_EQ(Call("di.freq=1234.5", false).error, 0);
    EXPECT_DOUBLE_EQ(Call("di.freq", true).number, 1234.5);
    EXPECT_DOUBLE_EQ(DigiModeVars[0].Params.TxFrequency, 1234.5);
    TerminalRefreshRequest[0].store(0);
    // The fraction is cut off, not rounded: 2.7 is stored as 2, where rounding would give 3.
    EXPECT_EQ(Call("digimode.codeset=2.7", false).error, 0);
    EXPECT_EQ(Call("digimode.codeset", true).number, 2.0);
    // Reads and clears the request in one step, so the next check starts from zero. Writing the
    // same codeset again is no change and must not ask for another refresh.
    EXPECT_EQ(TerminalRefreshRequest[0].exchange(0), 1);
    EXPECT_EQ(Call("digimode.codeset=2", false).error, 0);
    EXPECT_EQ(TerminalRefreshRequest[0].load(), 0);
    EXPECT_EQ(Call("digimode.modulation=9", false).error, 0);
    EXPECT_EQ(Call("digimode.modulation", true).number, 9.0);
    EXPECT_EQ(Call("digimode.mode=3", false).error, 0);
    EXPECT_EQ(Call("digimode.mode", true).number, 3.0);
    EXPECT_EQ(DigiModeVars[0].Params.OperMode, 3);
    EXPECT_EQ(Call("digimode.rx.count=17", false).error, 0);
    EXPECT_EQ(Call("digimode.rx.count", true).number, 17.0);
    EXPECT_EQ(Call("digimode.decoder.afc.freq=2180", false).error, 0);
    EXPECT_DOUBLE_EQ(Call("digimode.de.afc.freq", true).number, 2180.0);
}

// Writing the state files a request that DIGIMODE_OnTimer carries out. Until then the member reads
// 2 while the engine is still off; after the tick it reads 3. A state of 7 gives no error but is
// not taken over, or it would read back at once as the 2 did.
TEST_F(DigimodeScriptTest, StateOnlyRequestsTheSwitch)
{
    EXPECT_EQ(Call("digimode.state=2", false).error, 0);
    EXPECT_EQ(Call("digimode.state", true).number, 2.0);
    EXPECT_EQ(DigiModeSettings[0].Active, 1);
    EXPECT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_OFF);
    DIGIMODE_OnTimer(0);
    EXPECT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_TRANSMIT);
    EXPECT_EQ(Call("digimode.state", true).number, 3.0);
    EXPECT_EQ(Call("digimode.state=7", false).error, 0);
    EXPECT_EQ(Call("digimode.state", true).number, 3.0);
}

// The 'z' queued beforehand must vanish. The two arguments are joined by a space, and the two
// UTF-8 bytes C3 A9 become the single byte E9 in the ring. Unlike a written state, the command
// transmits without waiting for a timer tick.
TEST_F(DigimodeScriptTest, TransmitCommandReplacesTheRingAndKeysAtOnce)
{
    DIGIMODE_PutTxChar(0, 'z');
    EXPECT_EQ(Call("digimode.tx(\"ab\", \"c\xC3\xA9\")", false).error, 0);
    EXPECT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_TRANSMIT);
    EXPECT_EQ(DigiModeSettings[0].Active, 1);
    std::string ring;
    // Any negative result ends the text, so the loop drains the ring completely.
    for (int c; (c = DIGIMODE_GetNextTxChar(0)) >= 0;) ring += static_cast<char>(c);
    EXPECT_EQ(ring, "ab c\xE9");
}

// The hook lambda captures nothing and stores its argument here; -1 shows that no window was asked
// for yet.
int g_shownWindow = -1;

TEST_F(DigimodeScriptTest, TransmitInHellModeHandsTheTextToTheTerminal)
{
    DIGIMODE_Hooks.ShowWindow = [](int window) { g_shownWindow = window; };
    DigiModeSettings[0].OperMode = DIGIM_OPMODE_HELL;
    DIGIMODE_SetMode(0, DIGIM_OPMODE_HELL);
    EXPECT_EQ(Call("di.tx \"hello\"", false).error, 0);
    EXPECT_EQ(g_shownWindow, 14);
    EXPECT_STREQ(DigiModeVars[0].HellText, "hello");
    EXPECT_EQ(DigiModeVars[0].HellTextIndex, 0);
    // A negative code: the text went into HellText, and none of it was queued as characters.
    EXPECT_EQ(DIGIMODE_GetNextTxChar(0), -3);
}

// Reading the text by script does not consume it: the terminal still finds a clear entry and then
// every character. A second write replaces the text instead of adding to it.
TEST_F(DigimodeScriptTest, ReceiveTextReadsBackInUtf8)
{
    EXPECT_EQ(Call("digimode.rx.text=\"hello \xC3\xA9t\xC3\xA9\"", false).error, 0);
    EXPECT_EQ(Call("digimode.rx.text", true).text, "hello \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(DIGIMODE_GetRxChar(0), DIGIM_RX_CLEAR_HISTORY);
    EXPECT_EQ(DIGIMODE_GetRxChar(0), 'h');
    EXPECT_EQ(Call("digimode.rx.text=\"x\"", false).error, 0);
    EXPECT_EQ(Call("digimode.rx.text", true).text, "x");
}

TEST_F(DigimodeScriptTest, LongestReceiveTextStillReachesTheTerminal)
{
    // Four pieces of 1000 and one of 95, joined by the script's own "+", make 4095 characters.
    const std::string part(1000, 'q');
    const std::string line = "digimode.rx.text=\"" + part + "\"+\"" + part + "\"+\"" + part + "\"+\"" + part +
                             "\"+\"" + std::string(95, 'r') + "\"";
    EXPECT_EQ(Call(line, false).error, 0);
    // 2286 and 4095 characters do not fit: the oldest entry gives way, the rest is there.
    EXPECT_EQ(DIGIMODE_GetRxChar(0), 'q');
    // Starts at 1 for the 'q' already taken out above.
    int n = 1;
    while (DIGIMODE_GetRxChar(0) >= 0) ++n;
    EXPECT_EQ(n, 4095);
    // Reading back gives only the end of the text: 160 times 'q' and the 95 'r', 255 characters in
    // all.
    EXPECT_EQ(Call("digimode.rx.text", true).text, std::string(95, 'r').insert(0, std::string(160, 'q')));
}

// The rows pin which check fires first. Names are case-sensitive, and a shortening such as "sym"
// is a syntax error, not an unknown command. Indices are tested at their edge: sat[32] works and
// sat[33] is a bad index.
TEST_F(DigimodeScriptTest, ErrorCodes)
{
    struct Case {
        const char* line;
        bool function;
        int error;
    };
    const Case cases[] = {
        {"digimode.Symrate", true, CLI_ERR_SYNTAX},
        {"digimode.xyz", true, CLI_ERR_COMMAND_UNKNOWN},
        {"digimode.sym", true, CLI_ERR_SYNTAX},
        {"digimode.rx.other", true, CLI_ERR_COMMAND_UNKNOWN},
        {"digimode.decoder.bfc.freq", true, CLI_ERR_COMMAND_UNKNOWN},
        {"digimode.decoder.afc.frequency", true, CLI_ERR_COMMAND_UNKNOWN},
        {"digimode.decoder.1", true, CLI_ERR_SYNTAX},
        {"dgps.sat[33].prc", true, CLI_ERR_BAD_INDEX},
        {"dgps[1]sat", true, CLI_ERR_COMPONENT_MISSING},
        {"dgps[4].sat[1].prc", true, CLI_ERR_BAD_INDEX},
        {"dgps.sat(1).prc", true, CLI_ERR_BRACKET},
        {"dgps.sat[1]prc", true, CLI_ERR_COMPONENT_MISSING},
        {"dgps.sat[1].xyz", true, CLI_ERR_UNKNOWN_NAME},
        {"dgps.sats[1].prc", true, CLI_ERR_COMMAND_UNKNOWN},
        {"dgps[2].sat[32].rrc", true, 0},
        {"dgps.sat[0].prc", false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.line, c.function).error, c.error) << c.line;
}

// A refusal must leave no trace: besides the error, neither the mode nor the requested mode may
// change, or the next timer tick would key the transmitter after all. Reading stays open to remote
// callers.
TEST_F(DigimodeScriptTest, RemoteCallersMayReadButNotKey)
{
    EXPECT_EQ(Call("digimode.tx \"abc\"", false, CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(Call("digimode.state=2", false, CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(DigiModeVars[0].Params.RxTxMode, DIGIM_RXTX_OFF);
    EXPECT_EQ(DigiModeVars[0].Params.RequestedRxTxMode, DIGIM_RXTX_NONE);
    EXPECT_EQ(Call("digimode.freq", true, CLI_KIND_REMOTE).error, 0);
    EXPECT_EQ(Call("dgps.sat[3].prc", true, CLI_KIND_REMOTE).error, 0);
}

// The ring holds one byte per character in Windows-1252: e acute is C3 A9 in UTF-8 and E9 there,
// the euro sign is E2 82 AC and 80.
TEST(DigimodeTextCodes, Utf8AndWindows1252BothWays)
{
    EXPECT_EQ(DIGIMODE_Utf8ToRingText("a\xC3\xA9\xE2\x82\xAC"), "a\xE9\x80");
    EXPECT_EQ(DIGIMODE_RingTextToUtf8("a\xE9\x80"), "a\xC3\xA9\xE2\x82\xAC");
    // A stray byte that is not UTF-8 is taken as a code-page character.
    EXPECT_EQ(DIGIMODE_Utf8ToRingText("\xE9t\xE9"), "\xE9t\xE9");
}

}  // namespace

}  // namespace digimode_script_test
