// Names and list order of the circuit nodes.
#include "engine/circuit_nodes.h"

namespace {

struct T_NodeNames {
    const char* ShortName;
    const char* LongName;
};

// The position is the node number, so entries must stay in the order of the node constants: index
// 5 is L2, not L5.
constexpr T_NodeNames kNodes[CIRCUIT_NODE_COUNT] = {
    {"-", "-- (none) --"},
    {"L1", "L1=Left Input"},
    {"R1", "R1=Right Input"},
    {"L5", "L5=Left Output"},
    {"R5", "R5=Right Output"},
    {"L2", "L2=Left Blackbox1"},
    {"R2", "R2=Right Blackbox1"},
    {"L3", "L3=Left Mixer"},
    {"R3", "R3=Right Mixer"},
    {"L4", "L4=Left Filter"},
    {"R4", "R4=Right Filter"},
    {"L0", "L0=ADC L (direct)"},
    {"R0", "R0=ADC R (direct)"},
    {"L6", "L6=DAC (resampled)"},
    {"R6", "R6=DAC (resampled)"},
    {"FFT-in", "Decimated FFT Input"},
    {"X0", "X0=3rd input (raw)"},
    {"Y0", "Y0=4th input (raw)"},
    {"Z0", "??"},
    {"X1", "X1=3rd input (res)"},
    {"Y1", "Y1=4th input (res)"},
    {"Z1", "??"},
    {"X6", "X6=3rd output"},
    {"Y6", "Y6=4th output"},
    {"Z6", "??"},
};

struct T_PairNames {
    int Value;
    const char* ShortName;
    const char* LongName;
};

// Each value is 256 plus the number of the left node, as in 261 for L2 with 5.
constexpr T_PairNames kPairs[] = {
    {257, "L1R1", "L1+R1 = Input (stereo)"},    {259, "L5R5", "L5+R5 = Output (stereo)"},
    {261, "L2R2", "L2+R2 = Blackbox1 (stereo)"}, {263, "L3R3", "L3+R3 = Mixer (stereo)"},
    {265, "L4R4", "L4+R4 = Filter (stereo)"},   {267, "L0R0", "L0+R0 = ADC (stereo)"},
    {269, "L6R6", "L6+R6 = DAC (stereo)"},
};

// The result points into the node table or at the caller's buffer, so it must not outlive that
// buffer. The names themselves are string literals and remain valid.
const T_NodeNames* Find(int node, T_NodeNames* pairBuffer)
{
    if (node >= 0 && node < CIRCUIT_NODE_COUNT) return &kNodes[node];
    for (const T_PairNames& pair : kPairs) {
        if (pair.Value == node) {
            *pairBuffer = {pair.ShortName, pair.LongName};
            return pairBuffer;
        }
    }
    return nullptr;
}

}  // namespace

// Must name every node exactly once, since list fillers walk it by position: a duplicate would
// appear twice and push another node out.
const T_CircuitNode SOUND_NodeDisplayOrder[CIRCUIT_NODE_COUNT] = {
    NODE_L0, NODE_R0, NODE_X0, NODE_Y0, NODE_Z0, NODE_L1, NODE_R1, NODE_X1, NODE_Y1,
    NODE_Z1, NODE_L2, NODE_R2, NODE_L3, NODE_R3, NODE_L4, NODE_R4, NODE_L5, NODE_R5,
    NODE_L6, NODE_R6, NODE_X6, NODE_Y6, NODE_Z6, NODE_FFT_INPUT, NODE_NONE};

const char* SOUND_GetNodeShortName(int node)
{
    T_NodeNames pair{};
    const T_NodeNames* names = Find(node, &pair);
    return names != nullptr ? names->ShortName : "??";
}

const char* SOUND_GetNodeLongName(int node)
{
    T_NodeNames pair{};
    const T_NodeNames* names = Find(node, &pair);
    return names != nullptr ? names->LongName : "??";
}
