// The circuit's component table: one row per block of the circuit picture or adjustable
// parameter, with its number (also the index into the published component-state array), name,
// the setting it stands for, limits and help page; the moving frequency limits; the texts of
// the component states, the input/output kinds and the node-info slots.
#pragma once

#include <array>
#include <cstdint>

// Value types of a row.
inline constexpr int32_t CIRCUIT_VALUE_NONE = 0;
inline constexpr int32_t CIRCUIT_VALUE_INT32 = 3;
inline constexpr int32_t CIRCUIT_VALUE_DOUBLE = 6;
inline constexpr int32_t CIRCUIT_VALUE_FLAG = 9;

inline constexpr int32_t CIRCUIT_KIND_COMPONENT = 0;
inline constexpr int32_t CIRCUIT_KIND_PARAMETER = 1;  // offered to the value slider

// Every well-formed row carries this ("I"); a row without it is a broken table.
inline constexpr int32_t CIRCUIT_END_MARK = 73;

// Ids index the component-state array, so every id stays below this.
inline constexpr int32_t CIRCUIT_NUM_COMPONENT_IDS = 246;

inline constexpr int32_t CIRCUIT_NUM_COMPONENT_ROWS = 178;

struct T_CircuitComponent {
    int32_t Id;          // -1 ends the table
    int32_t Kind;        // CIRCUIT_KIND_...
    const char* Format;  // FormatFloat pattern ("#" optional, "0" forced digit), or null
    const char* Name;
    const char* Unit;  // or null
    void* Value;       // the setting or running value, or null
    int32_t ValueType;  // CIRCUIT_VALUE_...
    // Doubles for types 3 and 6, 32-bit integers for type 9; references because some move.
    const void* Minimum;
    const void* Maximum;
    int32_t FirstChild;  // ids of the parameters that belong to a component; -1 and 0 for none
    int32_t LastChild;
    int32_t HelpContext;  // 0 = none
    int32_t EndMark;
};

// The 178 rows and the end row (id -1).
extern const std::array<T_CircuitComponent, CIRCUIT_NUM_COMPONENT_ROWS + 1> CircuitComponents;

// The moving limits: half the nominal rate at L1 (starts at 10000), and the lower limit of the
// local oscillators (its negative while they run in quadrature, else 0).
extern double CIRCUIT_UpperFrequencyLimit;
extern double CIRCUIT_LowerOscillatorLimit;

// The first row with the id, or null.
const T_CircuitComponent* CIRCUIT_FindComponent(int id);
// The row's name, or "(unknown)".
const char* CIRCUIT_GetComponentName(int id);
// Recomputes the moving limits from the nominal rate at node L1; a rate of 10 S/s or less
// leaves them as they are.
void CIRCUIT_UpdateFrequencyLimits();

// T_ComponentState values.
inline constexpr int32_t CIRCUIT_STATE_PASSIVE = 0;
inline constexpr int32_t CIRCUIT_STATE_ACTIVE = 1;
inline constexpr int32_t CIRCUIT_STATE_SELECTED = 2;
inline constexpr int32_t CIRCUIT_STATE_ERROR = 3;
inline constexpr int32_t CIRCUIT_STATE_CHANGING = 4;
inline constexpr int32_t CIRCUIT_STATE_WARNING = 5;
inline constexpr int32_t CIRCUIT_STATE_MISSING_INPUT = 6;
inline constexpr int32_t CIRCUIT_STATE_UNKNOWN = 7;

// The colour of a state as 0xRRGGBB, or CIRCUIT_COLOR_BUTTON_FACE for "passive" (the system's
// button-face colour, which the windows resolve).
inline constexpr uint32_t CIRCUIT_COLOR_BUTTON_FACE = 0xFF000000u;
uint32_t CIRCUIT_StateToColor(int state);

// The short name of a T_SoundIoKind: "(off)", "ADC", ..., "??" for an unknown kind.
const char* CIRCUIT_GetIoKindName(int kind);

// T_NodeInfoSlot: 0..21 the per-node chunk-info records, 22..25 the black boxes, 26 the
// recorder. The name the info box shows; "" for a slot without a name.
inline constexpr int CIRCUIT_NUM_NODE_INFO_SLOTS = 27;
const char* CIRCUIT_GetNodeInfoSlotName(int slot);
