/*
 * Checks the terminal's decisions as plain function calls, with no window: caption and number
 * text, the display and click action for a transceiver state, squelch geometry, and timer
 * countdowns. Most tests run a table of inputs and literal expected results, so a change of
 * wording, rounding or colour shows up as a failing row. The timer test differs: its functions
 * change the countdown struct they are given, so the order and number of calls are part of what it
 * checks.
 */
#include <gtest/gtest.h>

#include "config/digimode_settings.h"
#include "digimodes/terminal_logic.h"

namespace terminal_logic_test {

namespace {

// Builds settings from just the four fields the caption rows vary. Arguments go in the order
// operating mode, modulation, codeset, symbol rate; three are integers, so a swapped pair still
// compiles.
t_DigM_Settings Mode(int32_t operMode, int32_t modulation, int32_t codeset, double rate)
{
    // The empty braces zero the remaining fields, so a caption cannot depend on leftover stack
    // contents.
    t_DigM_Settings s{};
    s.OperMode = operMode;
    s.Modulation = modulation;
    s.CodesetNr = codeset;
    s.symbol_rate = rate;
    return s;
}

// Instance and channel count from 0 but print from 1, and the bracketed instance appears only from
// the second one on: instance 1, channel 2 gives "[2] (3)". Operating mode 3 selects among the
// Hell names by modulation, 4 prints a fixed text, and 0 leaves nothing after the colon.
TEST(TerminalCaption, EachModulationRow)
{
    // Codeset 1 turns several modulations into Morse captions, where the rate decides the wording:
    // 0.1 prints as 1 / 0.1 = 10 seconds/dot, while 20 prints as 20 * 6.25 = 125 letters/minute.
    // Rates round to one decimal with ties going up, so 31.25 becomes 31.3, but the baseband name
    // drops the fraction and 31.9 gives 31.
    const struct {
        t_DigM_Settings s;
        int instance;
        int channel;
        const char* caption;
    } kCases[] = {
        {Mode(1, 8, 5, 50), 0, 0, "Digimode Terminal (1) : BPSK, 50 sym/sec, QY0QV Varicode"},
        {Mode(1, 8, 5, 31.25), 1, 2, "Digimode Terminal [2] (3) : BPSK, 31.3 sym/sec, QY0QV Varicode"},
        {Mode(1, 0, 0, 31.9), 0, 0, "Digimode Terminal (1) : BaseBand31"},
        {Mode(1, 2, 1, 0.1), 0, 0, "Digimode Terminal (1) : Slow Morse, 10 seconds/dot"},
        {Mode(1, 2, 1, 20), 0, 0, "Digimode Terminal (1) : Morse(CW), 125 letters/minute"},
        {Mode(1, 5, 1, 0.5), 0, 0, "Digimode Terminal (1) : Slow Morse, 2 seconds/dot"},
        {Mode(1, 2, 3, 100), 0, 0, "Digimode Terminal (1) : Amplitude Shift Keying, 100 sym/sec, ASCII-7bit"},
        {Mode(1, 5, 2, 45.45), 0, 0, "Digimode Terminal (1) : Frequency Shift Keying, 45.5 sym/sec, Baudot"},
        {Mode(1, 3, 1, 1.0 / 3), 0, 0, "Digimode Terminal (1) : Dual Frequency Morse, 3 seconds/dot"},
        {Mode(1, 3, 1, 10), 0, 0, "Digimode Terminal (1) : Dual Frequency Morse, suspicious symbol rate"},
        {Mode(1, 3, 4, 10), 0, 0, "Digimode Terminal (1) : Ampl+Freq Shift Keying, 10 sym/sec, ASCII-8bit"},
        {Mode(1, 4, 0, 10), 0, 0, "Digimode Terminal (1) : PSK, 10 sym/sec"},
        {Mode(1, 6, 8, 10), 0, 0, "Digimode Terminal (1) : APK, 10 sym/sec, RANDOM-8bit"},
        {Mode(1, 7, 12, 10), 0, 0, "Digimode Terminal (1) : DTMF, 10 sym/sec (touchtones)"},
        {Mode(1, 7, 0, 10), 0, 0, "Digimode Terminal (1) : ParallelMultiTone, 10 sym/sec"},
        {Mode(1, 9, 5, 31.25), 0, 0, "Digimode Terminal (1) : QPSK, 31.3 sym/sec, QY0QV Varicode"},
        {Mode(2, 10, 0, 10), 0, 0, "Digimode Terminal (1) : OQPSK, 10 sym/sec"},
        {Mode(1, 11, 11, 100), 0, 0, "Digimode Terminal (1) : MSK, 100 sym/sec, DGPS / RTCM SC-104"},
        {Mode(1, 12, 0, 10), 0, 0, "Digimode Terminal (1) : MPSK, 10 sym/sec"},
        {Mode(1, 13, 1, 1.0 / 3), 0, 0, "Digimode Terminal (1) : CASTLE mode (MFSK morse), 3 seconds/dot"},
        {Mode(1, 13, 1, 10), 0, 0, "Digimode Terminal (1) : MFSK, 10 sym/sec, Morse"},
        {Mode(1, 14, 0, 0.5), 0, 0, "Digimode Terminal (1) : ChirpedMultiTone, 2 sec/sym"},
        {Mode(1, 1, 0, 10), 0, 0, "Digimode Terminal (1) : SPECIAL, 10 sym/sec"},
        {Mode(1, 15, 0, 10), 0, 3, "Digimode Terminal (4) : SPECIAL, 10 sym/sec"},
        {Mode(3, 7, 0, 0.7), 0, 0, "Digimode Terminal (1) : Multi Tone Hell, 0.7 strips/sec"},
        {Mode(3, 13, 0, 0.5), 0, 0, "Digimode Terminal (1) : Sequential MT Hell, 0.5 strips/sec"},
        {Mode(3, 14, 0, 2.7), 0, 0, "Digimode Terminal (1) : Chirped Hell, 2.7 chirps/sec"},
        {Mode(3, 2, 0, 122.5), 0, 0, "Digimode Terminal (1) : Other HELL mode, 122.5 symbols/sec"},
        {Mode(4, 0, 0, 1), 0, 0, "Digimode Terminal (1) : SlowScan (via DLL)"},
        {Mode(0, 8, 5, 1), 0, 0, "Digimode Terminal (1) : "},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(TERM_BuildCaption(c.instance, c.channel, c.s), c.caption);
    }
}

// Rates below 1 are inverted into a duration, with 0 kept out of that division. Exactly 120
// seconds still prints in seconds, while 180 seconds prints as 3 minutes.
TEST(TerminalCaption, FormatSymbolRate)
{
    const struct {
        double rate;
        const char* text;
    } kCases[] = {
        {0, "0 sym/sec"},     {0.5, "2 sec/sym"},    {1.0 / 180, "3 min/sym"}, {1, "1 sym/sec"},
        {1.0 / 120, "120 sec/sym"}, {45.45, "45.5 sym/sec"}, {250, "250 sym/sec"},
    };
    for (const auto& c : kCases) EXPECT_EQ(FormatSymbolRate(c.rate), c.text) << c.rate;
}

// In a pattern, 0 is a digit that must appear and # one that appears only when needed: 1165 keeps
// two decimals, and 2200.123456 is rounded to the four allowed.
TEST(TerminalCaption, FloatPatterns)
{
    EXPECT_EQ(TERM_FormatFloat(1165, "###0.00##"), "1165.00");
    EXPECT_EQ(TERM_FormatFloat(2200.123456, "###0.00##"), "2200.1235");
    EXPECT_EQ(TERM_FormatFloat(8.0 / 3, "#0.0###"), "2.6667");
    EXPECT_EQ(TERM_FormatFloat(0.8, "#0.0###"), "0.8");
    // A negative value that rounds to zero loses its minus sign too.
    EXPECT_EQ(TERM_FormatFloat(-0.01, "##0.#"), "0");
    EXPECT_EQ(TERM_FormatFloat(3, "##0"), "3");
}

// led1 and led0 are the colours for blink phase 1 and 0; equal values mean a steady lamp. The idle
// flag matters in state 3, where it makes the lamp alternate instead of staying steady. States 9
// and -1 lie outside the known range and show their number with a question mark and no key hint.
TEST(TerminalState, DisplayTable)
{
    const struct {
        int state;
        bool idle;
        const char* info1;
        const char* info2;
        uint32_t led1;
        uint32_t led0;
    } kCases[] = {
        {0, false, "Off", "F9:RX", 0x808080, 0x808080},  {1, false, "RX", "F10:TX", 0x00FF00, 0x00FF00},
        {2, false, "TX", "F9:RX", 0x0000FF, 0x00CFFF},   {3, true, "TX", "F9:RX", 0x0000FF, 0x00FFFF},
        {3, false, "TX", "F9:RX", 0x0000FF, 0x0000FF},   {4, false, "BK", "F9:RX", 0x0000FF, 0x00FF00},
        {5, false, "tx", "F9:RX", 0x0000FF, 0x00FFFF},   {6, false, "tx", "F9:RX", 0x0000FF, 0x00FFFF},
        {7, false, "tx", "F9:RX", 0x0000FF, 0x00FFFF},   {8, false, "TUNE", "F9:RX", 0x0000FF, 0x00FFFF},
        {9, false, "9?", nullptr, 0x808080, 0x008000},   {-1, false, "-1?", nullptr, 0x808080, 0x008000},
    };
    for (const auto& c : kCases) {
        const T_TermStateView on = TERM_StateView(c.state, c.idle, 1);
        const T_TermStateView off = TERM_StateView(c.state, c.idle, 0);
        EXPECT_EQ(on.Info1, c.info1) << c.state;
        if (c.info2 == nullptr) {
            EXPECT_EQ(on.Info2, nullptr);
        } else {
            EXPECT_STREQ(on.Info2, c.info2);
        }
        EXPECT_EQ(on.Led, c.led1) << c.state;
        EXPECT_EQ(off.Led, c.led0) << c.state;
    }
}

// The array index is the state. Unknown state 9 falls back to reception, as do 0 and 4, while 1
// and 6 start transmission.
TEST(TerminalState, PanelClicks)
{
    const E_TermPanelAction kByState[] = {
        E_TermPanelAction::SwitchToRx,  E_TermPanelAction::StartTx,     E_TermPanelAction::StopWhileTx,
        E_TermPanelAction::StopWhileTx, E_TermPanelAction::SwitchToRx,  E_TermPanelAction::StopWhileTx,
        E_TermPanelAction::StartTx,     E_TermPanelAction::StopWhileTx, E_TermPanelAction::StopWhileTx,
        E_TermPanelAction::SwitchToRx,
    };
    for (int s = 0; s < 10; ++s) EXPECT_EQ(TERM_PanelAction(s), kByState[s]) << s;
}

// The band starts at y = 4 and ends 12 above the panel height, and its full scale is the height
// minus 8. For height 108, y = 54 gives 104 - 54 = 50; for height 19, y = 7 gives 8 * 100 / 11,
// rounded to 73. A panel of height 18 takes no click, even at y = 4.
TEST(TerminalSquelch, ClicksOnlyInsideTheUsableBand)
{
    const struct {
        int panel;
        int y;
        bool taken;
        int threshold;
    } kCases[] = {
        {108, 4, true, 100}, {108, 54, true, 50}, {108, 96, true, 8},  {108, 3, false, 0},
        {108, 97, false, 0}, {108, 107, false, 0}, {19, 4, true, 100}, {19, 7, true, 73},
        {19, 8, false, 0},  {18, 4, false, 0},    {18, 6, false, 0},
    };
    for (const auto& c : kCases) {
        // -7 is no valid threshold, so finding it afterwards proves that a refused click left the
        // output untouched.
        int32_t threshold = -7;
        EXPECT_EQ(TERM_SquelchFromClick(c.panel, c.y, &threshold), c.taken) << c.panel << " " << c.y;
        EXPECT_EQ(threshold, c.taken ? c.threshold : -7);
    }
}

// The bar grows upward from y = 104, so level 25 starts at 104 - 25 = 79, where the mark sits too.
// Levels are clamped to 0 through 100 before drawing.
TEST(TerminalSquelch, BarAndMarkFollowTheLevel)
{
    EXPECT_EQ(TERM_SquelchBar(108, 100).Top, 4);
    EXPECT_EQ(TERM_SquelchBar(108, 100).Height, 100);
    EXPECT_EQ(TERM_SquelchBar(108, 25).Top, 79);
    EXPECT_EQ(TERM_SquelchBar(108, 25).Height, 25);
    EXPECT_EQ(TERM_SquelchBar(108, 150).Top, 4);
    EXPECT_EQ(TERM_SquelchBar(108, -20).Height, 0);
    EXPECT_EQ(TERM_SquelchMarkTop(108, 25), 79);
    EXPECT_EQ(TERM_SquelchMarkTop(108, 0), 104);
}

TEST(TerminalTimer, SlowActionsOnEverySixthTick)
{
    T_TermCountdowns c;
    c.FreqHoldOff = 10;
    std::vector<int> slowTicks;
    // Tick 0 already counts as slow, so 61 ticks give eleven slow ones.
    for (int tick = 0; tick < 61; ++tick) {
        if (TERM_SlowTick(c, 100)) slowTicks.push_back(tick);
    }
    EXPECT_EQ(slowTicks, (std::vector<int>{0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60}));
    EXPECT_EQ(c.FreqHoldOff, 0);  // ten slow periods after the start
    EXPECT_EQ(c.Blink, 1);
    // The reload value is the interval in whole timer periods; 40 / 100 drops to 0, which means
    // due on every call.
    EXPECT_EQ(TERM_ScopeReload(500, 100), 5);
    EXPECT_EQ(TERM_ScopeReload(40, 100), 0);
    T_TermCountdowns d;
    // A fresh countdown is due at once. Reloading with 200 / 100 = 2 makes two calls return false
    // before the third is due.
    EXPECT_TRUE(TERM_ScopeDue(d));
    d.Scope = TERM_ScopeReload(200, 100);
    EXPECT_FALSE(TERM_ScopeDue(d));
    EXPECT_FALSE(TERM_ScopeDue(d));
    EXPECT_TRUE(TERM_ScopeDue(d));
}

}  // namespace

}  // namespace terminal_logic_test
