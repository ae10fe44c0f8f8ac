// Available circuit nodes and the node lists of the pickers.
#include "engine/circuit_node_lists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/user_config.h"
#include "engine/circuit_components.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"
#include "script/system_commands.h"
#include "util/value_format.h"

namespace {

// Works out which circuit nodes exist under the current settings and turns a node mask into texts
// for list and combo boxes. A mask holds one bit per node number. The fillers walk the nodes by
// number or in chain order, skip those without a bit, and note the index of the entry to select.
// CIRCUIT_GetNodeIdFromName goes the other way and finds the node from such a text.
uint32_t Bit(int node)
{
    return 1u << node;
}

// The node positions a list walks: chain order or node numbers.
int PositionNode(int position, int options)
{
    return (options & CIRCUIT_LIST_CHAIN_ORDER) != 0 ? SOUND_NodeDisplayOrder[position] : position;
}

// The nominal rate written for a list: rounded kS/s above 2000 S/s, else with its unit.
std::string RateText(double rate)
{
    char text[32];
    if (rate > 2000.0) {
        // 48000 gives "48 kS/s" and 5512.5 rounds to "6 kS/s". Exactly 2000 is not above the limit
        // and takes the branch with the unit formatter.
        std::snprintf(text, sizeof text, "%d kS/s", static_cast<int>(std::lround(rate / 1000.0)));
    } else {
        UTL_FormatValueWithUnitText(text, 20, UTL_FMT_BLANK_BEFORE_UNIT | 5, "S/s", rate);
    }
    return text;
}

bool Listable(const char* name)
{
    // Rejects names that are empty or begin with a blank or control character. The cast keeps
    // bytes from 0x80 up from counting as negative.
    return static_cast<unsigned char>(name[0]) > ' ';
}

}  // namespace

uint32_t CIRCUIT_GetAvailableNodesMask()
{
    const int a = UConfig.ADC_Channels;
    const int d = UConfig.DAC_Channels;
    uint32_t mask = Bit(NODE_L1) | Bit(NODE_L5) | Bit(NODE_L2) | Bit(NODE_L3) | Bit(NODE_L4) | Bit(NODE_L6);
    // The right-hand nodes exist with a second input channel, or with a single one when both
    // chains are switched on.
    if (a >= 2 || UConfig.ChainBothChannels != 0) {
        mask |= Bit(NODE_R1) | Bit(NODE_R5) | Bit(NODE_R2) | Bit(NODE_R3) | Bit(NODE_R4) | Bit(NODE_R6);
    }
    // Each further channel adds one node: with 4 input channels X1 and Y1 exist, but Z1 does not.
    if (a >= 3) mask |= Bit(NODE_X1);
    if (a >= 4) mask |= Bit(NODE_Y1);
    if (a >= 5) mask |= Bit(NODE_Z1);
    if (d >= 3) mask |= Bit(NODE_X6);
    if (d >= 4) mask |= Bit(NODE_Y6);
    if (d >= 5) mask |= Bit(NODE_Z6);
    // The direct converter nodes are offered only when the input rate is changed on its way into
    // the chain: by a divisor above 1, or by resampling together with a separate, positive output
    // rate.
    const bool rawInput = UConfig.SampleRateDivisor > 1 ||
                          (UConfig.ResampleInputMode > 0 && UConfig.UseDifferentOutputSR != 0 &&
                           UConfig.NominalOutputSampleRate > 0);
    if (rawInput) {
        mask |= Bit(NODE_L0);
        if (a >= 2) mask |= Bit(NODE_R0);
        if (a >= 3) mask |= Bit(NODE_X0);
        if (a >= 4) mask |= Bit(NODE_Y0);
        if (a >= 5) mask |= Bit(NODE_Z0);
    }
    return mask;
}

int CIRCUIT_CheckSourceNode(int node, int componentId)
{
    // The mask by 31 maps a stereo pair onto its left node, as 257 & 31 is 1, and keeps the shift
    // inside 32 bits.
    if ((CIRCUIT_GetAvailableNodesMask() & Bit(node & 31)) == 0) return -1;
    return CIRCUIT_FindComponent(componentId) != nullptr ? 1 : -2;
}

const char* CIRCUIT_GetNodeName(int node)
{
    return SOUND_GetNodeLongName(node);
}

T_CircuitNodeList CIRCUIT_FillNodeListBox(uint32_t mask, int selectedNode, int options)
{
    T_CircuitNodeList list;
    if ((options & CIRCUIT_LIST_WITH_NONE) != 0) mask |= Bit(NODE_NONE);
    for (int position = 0; position < CIRCUIT_NODE_COUNT; ++position) {
        const int node = PositionNode(position, options);
        const char* name = SOUND_GetNodeLongName(node);
        if ((mask & Bit(node)) == 0 || !Listable(name)) continue;
        std::string item = name;
        if ((options & CIRCUIT_LIST_WITH_RATE) != 0) {
            // Pads to 18 characters so the rates start in one column with a fixed-width font. The
            // maximum stops resize from cutting a longer name.
            item.resize(std::max<size_t>(item.size(), 18), ' ');
            if (std::strlen(name) < 20) item += " " + RateText(SOUND_GetNodeSampleRateEx(false, node));
        }
        // Taken before the push, so the size is the index this item is about to get. If the wanted
        // node is skipped, Selected stays at -1.
        if (node == selectedNode) list.Selected = static_cast<int>(list.Items.size());
        list.Items.push_back(std::move(item));
    }
    return list;
}

T_CircuitNodeList CIRCUIT_FillNodeComboBox(uint32_t mask, int selectedNode, int options)
{
    T_CircuitNodeList list;
    if ((options & CIRCUIT_LIST_WITH_NONE) != 0) mask |= Bit(NODE_NONE);
    const bool withRate = (options & CIRCUIT_LIST_WITH_RATE) != 0;
    for (int position = 0; position < CIRCUIT_NODE_COUNT; ++position) {
        const int node = PositionNode(position, options);
        const char* name = SOUND_GetNodeLongName(node);
        if ((mask & Bit(node)) == 0 || !Listable(name)) continue;
        std::string item = name;
        if (withRate) item += ", " + RateText(SOUND_GetNodeSampleRateEx(false, node));
        if (node == selectedNode) list.Selected = static_cast<int>(list.Items.size());
        list.Items.push_back(std::move(item));
    }
    if ((options & CIRCUIT_LIST_STEREO_PAIRS) != 0) {
        for (int position = 0; position < CIRCUIT_NODE_COUNT; ++position) {
            const int node = PositionNode(position, options);
            const int pair = node + NODE_STEREO_PAIR;
            const char* name = SOUND_GetNodeLongName(pair);
            if ((mask & Bit(node)) == 0 || !Listable(name) || std::strcmp(name, "??") == 0) continue;
            std::string item = name;
            if (withRate) {
                // Whole kilosamples by integer division, so the fraction is dropped here and not
                // rounded.
                const int kiloRate = static_cast<int>(SOUND_GetNodeSampleRateEx(false, node)) / 1000;
                item += ", " + std::to_string(kiloRate) + " kS/s";
            }
            if (pair == selectedNode) list.Selected = static_cast<int>(list.Items.size());
            list.Items.push_back(std::move(item));
        }
    }
    return list;
}

T_CircuitNodeList CIRCUIT_FillNodeList(uint32_t mask, bool withNone, bool longNames, int selectedNode)
{
    T_CircuitNodeList list;
    // Without the none entry the walk starts at 1, so node 0 stays out even if its bit is set.
    // With it, node 0 is listed whatever the mask says.
    for (int node = withNone ? 0 : 1; node < CIRCUIT_NODE_COUNT; ++node) {
        if ((mask & Bit(node)) == 0 && !(withNone && node == NODE_NONE)) continue;
        if (node == selectedNode) list.Selected = static_cast<int>(list.Items.size());
        list.Items.emplace_back(longNames ? SOUND_GetNodeLongName(node) : CLI_GetNodeShortName(node));
    }
    return list;
}

// Null gives 0. Availability is not checked, so a node that does not exist at present is found as
// well.
int CIRCUIT_GetNodeIdFromName(const char* text)
{
    if (text == nullptr) return 0;
    std::string cut(text, strnlen(text, 80));
    // Removes the rate a combo box text carries: "L1=Left Input, 48 kS/s" becomes "L1=Left Input".
    // List box texts with a rate are padded with blanks instead and match no name.
    cut = cut.substr(0, cut.find(','));
    // Compares only as many characters as the text has, so a beginning is enough and the first hit
    // wins: "L1" finds node 1, while "L1+" goes on to pair 257.
    auto matches = [&cut](int node) { return std::strncmp(SOUND_GetNodeLongName(node), cut.c_str(), cut.size()) == 0; };
    for (int node = 0; node < CIRCUIT_NODE_COUNT; ++node) {
        if (matches(node)) return node;
    }
    for (int pair = NODE_STEREO_PAIR; pair < NODE_STEREO_PAIR + CIRCUIT_NODE_COUNT; ++pair) {
        if (matches(pair)) return pair;
    }
    return 0;
}
