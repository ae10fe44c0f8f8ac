// What the analysis input asks of the display and the main window above it, through hooks that
// the program installs at start (app/layer_hooks.cpp): how long its notice stays on the status
// line, the frequency scale and fields after a file narrowed the shown range, the waterfall's
// height and labels, the waterfall's reading from the start of a direct analysis, the main
// analyser's averages and time scroll after an open, and the position a recorded GPS track sends.
// Its status texts, splash texts, messages and waterfall restarts go through the engine's and the
// foundation's hooks. Until a hook is installed its call does nothing.
#pragma once

#include <cstdint>

struct T_SpectrumTextMessage;

struct T_AnalysisInputHooks {
    // How long (ms) the text of a status-line slot stays; 0 keeps it until it is replaced.
    void (*SetStatusLifetime)(int slot, int32_t lifetimeMs);
    // The shown frequency range of the main display changed: its fields and scale follow.
    void (*FrequencyRangeChanged)();
    // The main waterfall's height in lines (0 when unknown).
    int32_t (*WaterfallLines)();
    // A label on the main waterfall at the text's time; returns its slot in the list.
    int (*InsertWaterfallText)(const T_SpectrumTextMessage* text);
    // A direct analysis begins: the waterfall reads the analyser's lines from the start.
    void (*DirectAnalysisBegins)();
    // A new input is taken: the main analyser's averages start anew and the view follows the
    // newest line.
    void (*NewInputTaken)();
    // A position of the GPS track that an analysed file carries.
    void (*SendTrackPoint)(double latitude, double longitude, double heightAsl, double speedKmh);
};

extern T_AnalysisInputHooks INPUT_Hooks;

inline void INPUT_SetStatusLifetime(int slot, int32_t lifetimeMs)
{
    if (INPUT_Hooks.SetStatusLifetime != nullptr) INPUT_Hooks.SetStatusLifetime(slot, lifetimeMs);
}

inline void INPUT_FrequencyRangeChanged()
{
    if (INPUT_Hooks.FrequencyRangeChanged != nullptr) INPUT_Hooks.FrequencyRangeChanged();
}

inline int32_t INPUT_WaterfallLines()
{
    return INPUT_Hooks.WaterfallLines != nullptr ? INPUT_Hooks.WaterfallLines() : 0;
}

inline void INPUT_InsertWaterfallText(const T_SpectrumTextMessage* text)
{
    if (INPUT_Hooks.InsertWaterfallText != nullptr) INPUT_Hooks.InsertWaterfallText(text);
}

inline void INPUT_DirectAnalysisBegins()
{
    if (INPUT_Hooks.DirectAnalysisBegins != nullptr) INPUT_Hooks.DirectAnalysisBegins();
}

inline void INPUT_NewInputTaken()
{
    if (INPUT_Hooks.NewInputTaken != nullptr) INPUT_Hooks.NewInputTaken();
}

inline void INPUT_SendTrackPoint(double latitude, double longitude, double heightAsl,
                                 double speedKmh)
{
    if (INPUT_Hooks.SendTrackPoint != nullptr) {
        INPUT_Hooks.SendTrackPoint(latitude, longitude, heightAsl, speedKmh);
    }
}
