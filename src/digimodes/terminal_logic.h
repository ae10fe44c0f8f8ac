// The digimode terminal's decisions that need no window: the number formats and the caption,
// the RX/TX state display, the squelch panel's geometry and the timer's countdowns.
#pragma once

#include <cstdint>
#include <string>

#include "config/digimode_settings.h"

// A number in a pattern of '#' (optional) and '0' (forced) digits with an optional '.' part:
// "##0.#" gives at least one integer digit and at most one decimal, "#0.0###" one to four.
std::string TERM_FormatFloat(double value, const char* pattern);

// A symbol rate for people: "50 sym/sec", "2 sec/sym" or "3 min/sym".
std::string FormatSymbolRate(double rate);

// "Digimode Terminal [instance] (channel) : mode" for the window's caption.
std::string TERM_BuildCaption(int instance, int channel, const t_DigM_Settings& s);

// The RX/TX panel for a transmit state: the two label texts (Info2 null = leave it) and the LED
// colour (0x00BBGGRR) for the blink phase.
struct T_TermStateView {
    std::string Info1;
    const char* Info2;
    uint32_t Led;
};
T_TermStateView TERM_StateView(int txState, bool idle, int blinkPhase);

// What a click on the RX/TX panel does in a transmit state.
enum class E_TermPanelAction { SwitchToRx, StartTx, StopWhileTx };
E_TermPanelAction TERM_PanelAction(int txState);

// Squelch panel of the given height: the level bar's top and height for a quality in percent,
// the threshold mark's top, and the threshold a mouse-down at y sets (false = the click is
// outside the usable band or the panel is too small).
struct T_TermSquelchBar {
    int Top;
    int Height;
};
T_TermSquelchBar TERM_SquelchBar(int panelHeight, int level);
int TERM_SquelchMarkTop(int panelHeight, int threshold);
bool TERM_SquelchFromClick(int panelHeight, int y, int32_t* threshold);

// The timer's countdowns (ticks), the frequency hold-off (slow periods) and the blink phase.
struct T_TermCountdowns {
    int Slow = 0;
    int Scope = 0;
    int FreqHoldOff = 0;
    int Blink = 0;
};
// Counts the slow countdown down; true on a slow tick (every 6th at 100 ms), which also counts
// the hold-off down and toggles the blink phase.
bool TERM_SlowTick(T_TermCountdowns& c, int intervalMs);
// Counts the scope countdown down; true when the scope is due to be checked. After a drawing the
// caller reloads it with TERM_ScopeReload, else with 0 (check again on the next tick).
bool TERM_ScopeDue(T_TermCountdowns& c);
int TERM_ScopeReload(int scopeUpdateMs, int intervalMs);
