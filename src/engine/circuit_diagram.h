// What the circuit window's diagram shows, worked out apart from the window: per block the
// state (colour), up to two label texts and the hint, from the settings and from what the sound
// thread publishes (component states, adder error latches, running mixers). The window keeps
// the values it shows and touches a control only when its value changed. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum T_DiagramBlock : int {
    DIAG_PREPROC,
    DIAG_GENERATOR,
    DIAG_INPUT_ADDER_L,
    DIAG_INPUT_ADDER_R,
    DIAG_OUTPUT_ADDER_L,
    DIAG_OUTPUT_ADDER_R,
    DIAG_BLACKBOX_L1,
    DIAG_BLACKBOX_R1,
    DIAG_BLACKBOX_L4,
    DIAG_BLACKBOX_R4,
    DIAG_MIXER_1,
    DIAG_MIXER_2,
    DIAG_LO_1,
    DIAG_LO_2,
    DIAG_FILTER_L,
    DIAG_FILTER_R,
    DIAG_AMP_5,  // .. DIAG_AMP_12: the amplifiers of components 5 .. 12 (8 is none)
    DIAG_AMP_12 = DIAG_AMP_5 + 7,
    DIAG_TRIGGER,
    DIAG_COUNTER,
    DIAG_PTT_VOX,
    DIAG_SR_CALIB,
    DIAG_FO_CALIB,
    DIAG_SOUND_IN,   // the input (A/D converter, file, stream, ...)
    DIAG_SOUND_OUT,  // the output (D/A converter, ...)
    DIAG_INPUT_MON,
    DIAG_OUTPUT_MON,
    DIAG_STREAM_OUT,  // the stream output or the recorder
    DIAG_SPECTRUM1,
    DIAG_SPECTRUM2,
    DIAG_SCOPE,
    DIAG_DIGI_MOD,
    DIAG_DIGI_DEMOD,
    DIAG_NUM_BLOCKS
};

// A block coloured by its state, not by a colour of its own.
inline constexpr uint32_t CIRCUIT_DIAGRAM_STATE_COLOUR = 0xFE000000u;

struct T_DiagramValue {
    int32_t State = -1;
    // 0xRRGGBB (or CIRCUIT_COLOR_BUTTON_FACE) where the block shows a colour no state has (the
    // triggered recorder's), else CIRCUIT_DIAGRAM_STATE_COLOUR.
    uint32_t Colour = CIRCUIT_DIAGRAM_STATE_COLOUR;
    std::string Label1;  // middle label (or the only changing one)
    std::string Label2;  // lower label
    std::string Hint;
    // The caption of the converter popup's error item, for the input and output blocks in the
    // error state; empty: the item keeps what it showed.
    std::string ErrorItem;
    // The converter blocks' first label (the kind of input or output) and whether their lower
    // channel label is enabled.
    std::string Caption;
    bool LowerEnabled = true;
    bool operator==(const T_DiagramValue&) const = default;
};

using T_DiagramValues = std::array<T_DiagramValue, DIAG_NUM_BLOCKS>;

// What the refresh reads from the engine; the window fills it (CIRCUIT_ReadDiagramInputs) and
// tests fill it by hand.
struct T_DiagramInputs {
    bool ThreadExists = false;
    bool ThreadRunning = false;
    int SliderComponent = -1;
    double ResamplerRatio = 0.0;   // the input resampler's, 0 when none
    double ResamplerOutputRate = 0.0;
    bool AdderLatched[4] = {};     // taken from the chain's latches for this refresh
    char BlackboxSymbols[4] = {'?', '?', '?', '?'};  // the letters the running boxes publish
    bool MixerRunning[2] = {};     // the running mixers' switches
    int32_t MixerRunningSideband0 = 0;
    std::array<int32_t, 256> States{};  // published component states and counters
    // The input and output devices.
    bool SoundDevice = false;
    int32_t InputKind = 0, OutputKind = 0;  // SOUND_IO_...
    bool InputEnabled = false, OutputEnabled = false;
    int InputErrorCode = 0, OutputErrorCode = 0;  // the device's
    bool InputRunning = false;
    bool OutputOk = true;  // the last output write was complete
    bool OutputOpen = false, UsesOutputDevice = false;
    double CalibratedRateL0 = 0.0;
    int32_t InputDeviceType = 0;  // CFG_GetInputDeviceType of the configured input device
    std::string InputErrorText, OutputErrorText;  // the sound thread's published texts
    // The monitor scopes' windows (the window fills these: the engine does not know them).
    bool InputMonitorVisible = false, OutputMonitorVisible = false;
    // The FFT filter channel the filter window shows while it is visible, else -1 (filled by
    // the window too).
    int FilterWindowChannel = -1;
    // The stream output's client state, the recorder's state (SOUND_GetRecorderState), its
    // file and the node text the sound thread last fed it from.
    int32_t StreamState = 0;
    int32_t RecorderState = 0;
    bool RecorderFileOpen = false;
    long RecorderKiloBytes = 0;
    std::string RecorderSourceText;
    double CounterFrequency = 0.0;  // what the counter measured on its first channel
};

// The engine's present values; takes (and so clears) the adder error latches.
T_DiagramInputs CIRCUIT_ReadDiagramInputs(int sliderComponent);

// Every block's value from the settings and the inputs.
T_DiagramValues CIRCUIT_ComputeDiagram(const T_DiagramInputs& in);

// The converters' error items of the popups follow the input and output blocks' error texts;
// once written, an item keeps its text until the next error.
struct T_CircuitPopupContext;
void CIRCUIT_KeepConverterErrors(const T_DiagramValues& fresh, T_CircuitPopupContext* context);

// The blocks whose value differs from the shown one; the shown values are updated.
std::vector<int> CIRCUIT_DiagramChanges(T_DiagramValues* shown, const T_DiagramValues& fresh);

// Shown values that make the next refresh rewrite every block.
void CIRCUIT_ResetShownDiagram(T_DiagramValues* shown);

// The panel name of a block ("Pnl_PreProc", ...).
const char* CIRCUIT_DiagramBlockName(int block);

// The pictures of the switches: an output switch takes L5 (up), R5 (down) or nothing; a
// generator switch feeds the input adder (left contact), the output adder (right contact),
// both or neither.
enum T_SwitchPicture : int32_t {
    SWITCH_PICTURE_UNKNOWN = -1,
    SWITCH_2L_1R_UP,
    SWITCH_2L_1R_DOWN,
    SWITCH_2L_1R_OPEN,
    SWITCH_DOWN_BOTH,
    SWITCH_DOWN_LEFT,
    SWITCH_DOWN_RIGHT,
    SWITCH_DOWN_NONE,
    SWITCH_NUM_PICTURES
};
// The picture's name ("Img_switch_2l_1r_up", "Img_SwitchDownBoth", ...), "" for none.
const char* CIRCUIT_SwitchPictureName(int picture);

// The wires that show or hide with the routing.
enum T_DiagramWire : int {
    WIRE_SECOND_INPUT,      // input to the preprocessor's second channel
    WIRE_CHAIN_L5_R1,       // chain mode: the left chain's end feeds the right chain
    WIRE_PREPROC_IN_L,
    WIRE_PREPROC_OUT_L,
    WIRE_PREPROC_IN_R,
    WIRE_PREPROC_OUT_R,
    WIRE_PREPROC_BYPASS_L,
    WIRE_PREPROC_BYPASS_R,
    WIRE_BB2_QIN_L,         // Q input of the left output black box (from the right channel)
    WIRE_BB2_QIN_R,
    WIRE_LO1_TO_MIXER2_I,   // the first LO drives the second mixer (same LO) ...
    WIRE_LO1_TO_MIXER2_Q,   // ... shifted by 90 degrees
    WIRE_LO2_TO_MIXER2,     // the second LO's own wire
    WIRE_LO_TO_MIXER2,      // the last piece into the second mixer, whichever LO drives it
    WIRE_FILTER_BYPASS_L,
    WIRE_FILTER_BYPASS_R,
    WIRE_FILTER_QIN,        // the first filter takes the right channel as Q ...
    WIRE_FILTER_QOUT,       // ... and gives its Q output to the right channel
    DIAG_NUM_WIRES
};
// The wire's object name ("Shp_Filt1Qin", ...), "" for none.
const char* CIRCUIT_DiagramWireName(int wire);

// How the chain is routed: the switches' pictures, the chain-mode panel's caption, which wires
// show and whether the second LO has a panel of its own. -1: not known (nothing shown yet).
struct T_DiagramWiring {
    int32_t DacSwitch[2] = {SWITCH_PICTURE_UNKNOWN, SWITCH_PICTURE_UNKNOWN};        // left, right output
    int32_t GeneratorSwitch[2] = {SWITCH_PICTURE_UNKNOWN, SWITCH_PICTURE_UNKNOWN};  // left, right channel
    std::string ChainCaption;  // "R1" while the right chain continues the left one, else "--"
    std::array<int8_t, DIAG_NUM_WIRES> Wires = UnknownWires();
    int8_t RightLoPanel = -1;

    static constexpr std::array<int8_t, DIAG_NUM_WIRES> UnknownWires()
    {
        std::array<int8_t, DIAG_NUM_WIRES> w{};
        for (int8_t& v : w) v = -1;
        return w;
    }
};

// The routing from the settings (input channels, chain mode, preprocessor, black boxes' I/Q
// inputs, LO coupling, filter bypasses and the first FFT filter's I/Q options).
T_DiagramWiring CIRCUIT_ComputeWiring();
