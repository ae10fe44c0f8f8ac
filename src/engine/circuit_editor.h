// The circuit window's prompts apart from the window: the parameter editor of the component
// table, the node picker and the source selection of the blocks that take a circuit node, and
// the window's debug trace. The questions go to dialogs the window installs (a text with an
// optional check box) and to the small list dialog; without them every question is cancelled.
// Main thread only.
#pragma once

#include <string>

struct T_CircuitSlider;

struct T_CircuitDialogHooks {
    // The string edit dialog with an optional check box (optionCaption null: none); returns
    // non-zero when confirmed, with *text and *option updated.
    int (*EditStringWithOption)(const char* caption, const char* label, const char* optionCaption, int* option,
                                std::string* text, int maxLength, int helpContext);
    // Creates the circuit window when it does not exist and shows it (a source selection may
    // begin without it).
    void (*ShowCircuitWindow)();
    // The other windows the popups open: the configuration dialog on a page, a numbered
    // window, the sample-rate calibrator on a page, the stream output (0) or stream server (1)
    // window, the hum filter's panel for a black box. Each gives 1 when its window shows.
    // The calibrator's page may come with a combo box whose list drops down (null: none).
    int (*ShowConfigPage)(const char* page);
    int (*ShowWindow)(int number);
    int (*ShowSRCalibPage)(const char* page, const char* dropDown);
    int (*ShowStreamWindow)(int server);
    int (*ShowHumFilterPanel)(int box);
};

extern T_CircuitDialogHooks CIRCUIT_DialogHooks;

// The parameter editor: edits the row of `component` (child < 0) or of its child, with the
// caption (the component's name when a child is edited and the caption is null). The box
// "Connect to Slider" starts ticked when the slider drives the row already; ticked, it puts
// the row's id into *sliderCode for the window to connect its slider. 1 when a value was
// stored.
int CIRCUIT_EditComponentParameter(const T_CircuitSlider* slider, int component, int child, const char* caption,
                                   int* sliderCode);

// A number asked with the string dialog and evaluated by the interpreter: the entered value,
// or `value` on Cancel or a bad expression.
double CIRCUIT_EditDouble(const char* caption, const char* label, double value);

// The node picker over the nodes that exist now: the chosen node, 0 for the none entry, the
// preselected node on cancel.
int CIRCUIT_SelectNode(const char* caption, int preselected, int options);

// Lets the user choose the source of a block (25, 27, 47, 48, 50, 51, 52, 53, 222, 235, 245)
// and stores it; 1 when confirmed. Other components give 0 at once.
int CIRCUIT_SelectSignalSource(int component, int subindex, int options);

// Analyser 1's channel: its source and, for a complex channel, its Q source; the result of
// the last selection.
int CIRCUIT_SelectAnalyserChannelSources(int channel, int subindex, int qSubindex);

// The debug trace: each tag logs at most 21 lines per run of the window.
void CIRCUIT_TraceCall(int tag, const char* text);
// Clears the trace table (the window's constructor).
void CIRCUIT_ClearTrace();
