/*
 * Turns settings, state codes and sizes into the captions, colours, pixel positions and timer
 * decisions of the terminal. Nothing is kept here between calls; the countdowns belong to the
 * caller and are passed in by reference. TERM_BuildCaption chooses the character or Hell wording
 * by OperMode, and both print their rates through TERM_FormatFloat. The squelch functions share
 * one scale, with 100 at the top and a margin of 4 pixels above it.
 */
#include "digimodes/terminal_logic.h"

#include <cmath>
#include <cstdio>
#include <cstring>

std::string TERM_FormatFloat(double value, const char* pattern)
{
    const char* dot = std::strchr(pattern, '.');
    int minDecimals = 0;
    int maxDecimals = 0;
    if (dot != nullptr) {
        for (const char* p = dot + 1; *p != '\0'; ++p) {
            if (*p == '0') ++minDecimals;
            if (*p == '0' || *p == '#') ++maxDecimals;
        }
    }
    if (!std::isfinite(value)) return value > 0 ? "inf" : (value < 0 ? "-inf" : "nan");
    // Halves round away from zero, as people expect ("31.25" with one decimal reads "31.3").
    const double scale = std::pow(10.0, maxDecimals);
    const double scaled = std::round(value * scale);
    // A product this large, or one that overflowed to infinity, would spoil the value, so it is
    // then printed as it came.
    if (std::fabs(scaled) < 1e300) value = scaled / scale;
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", maxDecimals, value);
    std::string s = text;
    if (maxDecimals > minDecimals) {
        // The pattern allows a decimal here, so there is a point to find. With "##0.#", 50 prints
        // as "50.0"; keep is 3, so the zero goes and then the bare point, leaving "50".
        size_t point = s.find('.');
        size_t keep = point + 1 + static_cast<size_t>(minDecimals);
        while (s.size() > keep && s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // For example -0.04 with one optional decimal has become "-0" by now and ends as "0", while
    // "-0.5" keeps its sign.
    if (s == "-0" || s.rfind("-0.", 0) == 0) {
        // A negative value that rounds to zero is shown without its sign.
        bool allZero = s.find_first_not_of("-0.") == std::string::npos;
        if (allZero) s.erase(0, 1);
    }
    return s;
}

std::string FormatSymbolRate(double rate)
{
    // Zero is caught here, before the divisions below.
    if (rate >= 1.0 || rate == 0.0) return TERM_FormatFloat(rate, "##0.#") + " sym/sec";
    if (rate >= 1.0 / 120.0) return TERM_FormatFloat(1.0 / rate, "##0.#") + " sec/sym";
    return TERM_FormatFloat(1.0 / (rate * 60.0), "##0.#") + " min/sym";
}

namespace {

bool IsSlowMorseRate(double rate)
{
    // In time per dot this is from half a second up to about 86486 seconds.
    return rate >= 1.15625e-5 && rate <= 2.0;
}

const char* CodesetSuffix(int32_t codeset)
{
    switch (codeset) {
    case 1: return ", Morse";
    case 2: return ", Baudot";
    case 3: return ", ASCII-7bit";
    case 4: return ", ASCII-8bit";
    case 5: return ", QY0QV Varicode";
    case 8: return ", RANDOM-8bit";
    case 11: return ", DGPS / RTCM SC-104";
    case 12: return " (touchtones)";
    default: return "";
    }
}

// The words for a modulation with a symbol rate; empty for the Morse forms, which read whole.
const char* ModulationWords(int32_t modulation)
{
    switch (modulation) {
    case 2: return "Amplitude Shift Keying, ";
    case 3: return "Ampl+Freq Shift Keying, ";
    case 4: return "PSK, ";
    case 5: return "Frequency Shift Keying, ";
    case 6: return "APK, ";
    case 8: return "BPSK, ";
    case 9: return "QPSK, ";
    case 10: return "OQPSK, ";
    case 11: return "MSK, ";
    case 12: return "MPSK, ";
    case 13: return "MFSK, ";
    case 14: return "ChirpedMultiTone, ";
    default: return "SPECIAL, ";
    }
}

std::string CharacterModeText(const t_DigM_Settings& s)
{
    const double rate = s.symbol_rate;
    const std::string perDot = TERM_FormatFloat(rate != 0.0 ? 1.0 / rate : 0.0, "##0.#") + " seconds/dot";
    const bool morse = s.CodesetNr == DIGIM_CODESET_MORSE;
    switch (s.Modulation) {
    case 0: return "BaseBand" + std::to_string(static_cast<long long>(std::trunc(rate)));
    case 2:
    case 5:
        if (morse) {
            if (IsSlowMorseRate(rate)) return "Slow Morse, " + perDot;
            return "Morse(CW), " + TERM_FormatFloat(rate * 6.25, "##0") + " letters/minute";
        }
        break;
    case 3:
        if (morse) {
            if (IsSlowMorseRate(rate)) return "Dual Frequency Morse, " + perDot;
            return "Dual Frequency Morse, suspicious symbol rate";
        }
        break;
    case 7:
        return std::string(s.CodesetNr == DIGIM_CODESET_DTMF ? "DTMF" : "ParallelMultiTone") + ", " +
               FormatSymbolRate(rate) + CodesetSuffix(s.CodesetNr);
    case 13:
        // A faster rate takes the general wording below.
        if (morse && IsSlowMorseRate(rate)) return "CASTLE mode (MFSK morse), " + perDot;
        break;
    default:
        break;
    }
    return ModulationWords(s.Modulation) + FormatSymbolRate(rate) + CodesetSuffix(s.CodesetNr);
}

std::string HellModeText(const t_DigM_Settings& s)
{
    const char* head = "Other HELL mode, ";
    const char* tail = " symbols/sec";
    if (s.Modulation == 7) head = "Multi Tone Hell, ", tail = " strips/sec";
    if (s.Modulation == 13) head = "Sequential MT Hell, ", tail = " strips/sec";
    if (s.Modulation == 14) head = "Chirped Hell, ", tail = " chirps/sec";
    return head + TERM_FormatFloat(s.symbol_rate, "#0.0") + tail;
}

}  // namespace

std::string TERM_BuildCaption(int instance, int channel, const t_DigM_Settings& s)
{
    std::string caption = "Digimode Terminal";
    if (instance != 0) caption += " [" + std::to_string(instance + 1) + "]";
    caption += " (" + std::to_string(channel + 1) + ") : ";
    switch (s.OperMode) {
    case 1:
    case 2: caption += CharacterModeText(s); break;
    case 3: caption += HellModeText(s); break;
    case 4: caption += "SlowScan (via DLL)"; break;
    default: break;
    }
    return caption;
}

T_TermStateView TERM_StateView(int txState, bool idle, int blinkPhase)
{
    const bool on = blinkPhase != 0;
    switch (txState) {
    case 0: return {"Off", "F9:RX", 0x808080};
    case 1: return {"RX", "F10:TX", 0x00FF00};
    case 2: return {"TX", "F9:RX", on ? 0x0000FFu : 0x00CFFFu};
    // The light is steady red unless idle is set, and then it blinks between red and yellow.
    case 3: return {"TX", "F9:RX", on ? 0x0000FFu : (idle ? 0x00FFFFu : 0x0000FFu)};
    case 4: return {"BK", "F9:RX", on ? 0x0000FFu : 0x00FF00u};
    case 5:
    case 6:
    case 7: return {"tx", "F9:RX", on ? 0x0000FFu : 0x00FFFFu};
    case 8: return {"TUNE", "F9:RX", on ? 0x0000FFu : 0x00FFFFu};
    // An unknown state shows its number, 9 as "9?", and the null leaves the second label as it
    // was.
    default: return {std::to_string(txState) + "?", nullptr, on ? 0x808080u : 0x008000u};
    }
}

E_TermPanelAction TERM_PanelAction(int txState)
{
    switch (txState) {
    case 1:
    // State 6 looks like 5 and 7 on the panel, but a click in it starts transmission instead of
    // stopping it.
    case 6: return E_TermPanelAction::StartTx;
    case 2:
    case 3:
    case 5:
    case 7:
    case 8: return E_TermPanelAction::StopWhileTx;
    default: return E_TermPanelAction::SwitchToRx;
    }
}

namespace {
int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
}  // namespace

T_TermSquelchBar TERM_SquelchBar(int panelHeight, int level)
{
    const int h = panelHeight - 8;
    // A panel 108 high has h = 100, so level 30 puts top at 70: the bar starts at 74, is 30 high
    // and ends 4 above the lower edge.
    const int top = Clamp(h * (100 - level) / 100, 0, h < 0 ? 0 : h);
    return {top + 4, h - top};
}

int TERM_SquelchMarkTop(int panelHeight, int threshold)
{
    const int h = panelHeight - 8;
    return Clamp(h * (100 - threshold) / 100, 0, h < 0 ? 0 : h) + 4;
}

bool TERM_SquelchFromClick(int panelHeight, int y, int32_t* threshold)
{
    const int h = panelHeight - 8;
    // Rejecting small panels also keeps h from being a zero divisor below. For height 108, y = 74
    // gives 100 - 70 = 30, the inverse of TERM_SquelchMarkTop.
    if (h <= 10 || y < 4 || y > h - 4) return false;
    *threshold = 100 - (y - 4) * 100 / h;
    return true;
}

bool TERM_SlowTick(T_TermCountdowns& c, int intervalMs)
{
    if (--c.Slow >= 0) return false;
    // At 100 ms this is (50 + 500) / 100 = 5, and the test above passes when the count falls below
    // 0, so slow ticks come 6 timer ticks apart. intervalMs must not be 0.
    c.Slow = (intervalMs / 2 + 500) / intervalMs;
    if (c.FreqHoldOff > 0) --c.FreqHoldOff;
    c.Blink ^= 1;
    return true;
}

bool TERM_ScopeDue(T_TermCountdowns& c)
{
    // A reload of n makes the scope due on tick n + 1; until it is reloaded, it stays due on every
    // tick.
    return --c.Scope < 0;
}

int TERM_ScopeReload(int scopeUpdateMs, int intervalMs)
{
    return (scopeUpdateMs + intervalMs / 2) / intervalMs;
}
