// The circuit nodes that exist with the current settings (a bit mask), the node lists that
// fill list and combo boxes (as texts, with the item to select), and the way back from such a
// text to its node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Options of the list fillers.
inline constexpr int CIRCUIT_LIST_WITH_NONE = 1;      // the none entry is offered too
inline constexpr int CIRCUIT_LIST_STEREO_PAIRS = 2;   // combo boxes: the stereo pairs follow
inline constexpr int CIRCUIT_LIST_WITH_RATE = 4;      // each node's nominal rate
inline constexpr int CIRCUIT_LIST_CHAIN_ORDER = 8;    // chain order instead of node numbers

// Bit n = node n exists now; the none bit and FFT-in are never set.
uint32_t CIRCUIT_GetAvailableNodesMask();

// -1 when the node (modulo 32) is not available; else 1 when the component has a row, -2 when not.
int CIRCUIT_CheckSourceNode(int node, int componentId);

// "-- (none) --" for 0, the long name of a node or a pair, "??" for other values.
const char* CIRCUIT_GetNodeName(int node);

// The items of a node list and the index of the one to select (-1 none).
struct T_CircuitNodeList {
    std::vector<std::string> Items;
    int Selected = -1;
};

T_CircuitNodeList CIRCUIT_FillNodeListBox(uint32_t mask, int selectedNode, int options);
T_CircuitNodeList CIRCUIT_FillNodeComboBox(uint32_t mask, int selectedNode, int options);
T_CircuitNodeList CIRCUIT_FillNodeList(uint32_t mask, bool withNone, bool longNames, int selectedNode);

// The node (or pair) a list text stands for: the text up to its first "," (at most 80
// characters) is compared with the start of the long names of nodes 0..24, then of the pairs
// 256..280; no match gives 0.
int CIRCUIT_GetNodeIdFromName(const char* text);
