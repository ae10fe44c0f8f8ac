// The circuit window's value slider apart from the window: which parameter of the component
// table it drives, the track bar's range and scale, the conversion between the stored value
// and the value shown beside it (dB for gains and amplitudes), and the edits of its value and
// range. The window keeps one record and mirrors the track-bar model in its QSlider.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/circuit_components.h"

// A vertical track bar with its minimum at the top.
struct T_TrackBarModel {
    int Min = 0;
    int Max = 100;
    int Position = 0;
    int TickFrequency = 10;
};

struct T_CircuitSlider {
    // Connection code: -1 none; 1, 2 a LO frequency; 5 .. 12 a gain; 36 .. 38 a generator
    // frequency; 39 .. 41 a generator amplitude; 42 the noise level; else a table id.
    int SliderComponent = -1;
    const T_CircuitComponent* Row = nullptr;
    double* ValueRef = nullptr;  // the row's value when it is a double
    double Scale = 1.0;          // track-bar steps per shown unit
    double SliderValue = 0.0;    // in the parameter's own unit
    double ShownValue = 0.0;     // in the unit shown beside the slider
    double AllowedMin = 0.0;     // already multiplied by the scale
    double AllowedMax = 100.0;
    T_TrackBarModel TrackBar;
    int ComboIndex = -1;  // the selected entry of the parameter list, -1 none
    // Raised when a generator setting changed, for the generator window's refresh.
    bool GeneratorChanged = false;
};

// The rows offered in the parameter list (kind 1, table order, at most 200).
const std::vector<const T_CircuitComponent*>& CIRCUIT_SliderRows();
// The same from a table that ends with the row of id -1; false (and no rows) when a row before
// it lacks the end mark, that is, when the table is broken.
bool CIRCUIT_ListSliderRows(const T_CircuitComponent* table, std::vector<const T_CircuitComponent*>* rows);

// Connects (or re-synchronises) the slider; decimatedRate is the input rate after the input
// decimator (the generator frequencies span half of it). True when the track bar was
// positioned.
bool CIRCUIT_ConnectSlider(T_CircuitSlider* slider, int code, double decimatedRate);
// The track bar moved to its Position: stores the value it stands for.
void CIRCUIT_TakeSliderPosition(T_CircuitSlider* slider);
// Stores a shown value into the connected parameter; false without a row. An integer row
// keeps its value when the value does not fit 32 bits.
bool CIRCUIT_SetSliderParameterValue(T_CircuitSlider* slider, double shown);
// The value edit's text and the unit label; false (nothing to show) for a row without value
// or format.
bool CIRCUIT_ShowSliderValue(T_CircuitSlider* slider, std::string* text, std::string* unit);
// Enter in the value edit: the text evaluated (the shown value when it does not evaluate),
// stored, and the slider re-positioned.
void CIRCUIT_EnterSliderText(T_CircuitSlider* slider, const char* text, double decimatedRate);
// A narrowed range (which 1 = minimum, else maximum): taken when it lies in the allowed range.
bool CIRCUIT_SetSliderRange(T_CircuitSlider* slider, int which, int value);
// The label of the range editor: "( min ... max )".
std::string CIRCUIT_SliderRangeLabel(const T_CircuitSlider* slider);
