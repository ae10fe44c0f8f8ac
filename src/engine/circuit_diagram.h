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
    DIAG_NUM_BLOCKS
};

struct T_DiagramValue {
    int32_t State = -1;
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
