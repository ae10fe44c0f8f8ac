// The circuit nodes: the numbered tap points between the stages of the processing chain, by
// which every consumer of the engine's samples names its source; their short and long names,
// the stereo pairs and the order in which node lists show them.
#pragma once

#include <cstdint>

// T_CircuitNode values.
using T_CircuitNode = int32_t;
inline constexpr T_CircuitNode NODE_NONE = 0;
inline constexpr T_CircuitNode NODE_L1 = 1;
inline constexpr T_CircuitNode NODE_R1 = 2;
inline constexpr T_CircuitNode NODE_L5 = 3;
inline constexpr T_CircuitNode NODE_R5 = 4;
inline constexpr T_CircuitNode NODE_L2 = 5;
inline constexpr T_CircuitNode NODE_R2 = 6;
inline constexpr T_CircuitNode NODE_L3 = 7;
inline constexpr T_CircuitNode NODE_R3 = 8;
inline constexpr T_CircuitNode NODE_L4 = 9;
inline constexpr T_CircuitNode NODE_R4 = 10;
inline constexpr T_CircuitNode NODE_L0 = 11;
inline constexpr T_CircuitNode NODE_R0 = 12;
inline constexpr T_CircuitNode NODE_L6 = 13;
inline constexpr T_CircuitNode NODE_R6 = 14;
inline constexpr T_CircuitNode NODE_FFT_INPUT = 15;
inline constexpr T_CircuitNode NODE_X0 = 16;
inline constexpr T_CircuitNode NODE_Y0 = 17;
inline constexpr T_CircuitNode NODE_Z0 = 18;
inline constexpr T_CircuitNode NODE_X1 = 19;
inline constexpr T_CircuitNode NODE_Y1 = 20;
inline constexpr T_CircuitNode NODE_Z1 = 21;
inline constexpr T_CircuitNode NODE_X6 = 22;
inline constexpr T_CircuitNode NODE_Y6 = 23;
inline constexpr T_CircuitNode NODE_Z6 = 24;
inline constexpr int CIRCUIT_NODE_COUNT = 25;  // nodes 0..24

// A left node plus this names the stereo pair of that node and the one after it.
inline constexpr T_CircuitNode NODE_STEREO_PAIR = 256;

// "L1", "L1R1", ...; "??" for a value that names no node or pair.
const char* SOUND_GetNodeShortName(int node);
// "L1=Left Input", "L1+R1 = Input (stereo)", ...; "??" likewise.
const char* SOUND_GetNodeLongName(int node);

// The order of node lists (the chain order), 25 entries ending with NODE_NONE.
extern const T_CircuitNode SOUND_NodeDisplayOrder[CIRCUIT_NODE_COUNT];

// Whether a consumer configured for `source` (a node, or a pair) takes the tap of `node`: the
// low byte of the source decides.
inline bool SOUND_SourceMatchesNode(int source, int node)
{
    return node != NODE_NONE && (source & 0xFF) == node;
}
