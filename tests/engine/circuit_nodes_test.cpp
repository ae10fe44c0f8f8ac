// Names of the circuit nodes and the stereo pairs, and the order of node lists.
#include "engine/circuit_nodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace circuit_nodes_test {

namespace {

struct NameCase {
    int node;
    const char* shortName;
    const char* longName;
};

TEST(CircuitNodes, NamesOfNodesAndPairs)
{
    // A pair's number is 256 plus that of its left node: 257 is 256 + 1 for L1, 267 is 256 + 11
    // for L0. 258 would start at the right node R1, so it has no name. Node 18 has a short name
    // but no long one.
    const NameCase cases[] = {
        {0, "-", "-- (none) --"},      {1, "L1", "L1=Left Input"},
        {3, "L5", "L5=Left Output"},   {11, "L0", "L0=ADC L (direct)"},
        {14, "R6", "R6=DAC (resampled)"}, {15, "FFT-in", "Decimated FFT Input"},
        {18, "Z0", "??"},              {20, "Y1", "Y1=4th input (res)"},
        {257, "L1R1", "L1+R1 = Input (stereo)"}, {269, "L6R6", "L6+R6 = DAC (stereo)"},
        {267, "L0R0", "L0+R0 = ADC (stereo)"},   {258, "??", "??"},
        {25, "??", "??"},              {-1, "??", "??"},
    };
    for (const NameCase& c : cases) {
        EXPECT_STREQ(SOUND_GetNodeShortName(c.node), c.shortName) << c.node;
        EXPECT_STREQ(SOUND_GetNodeLongName(c.node), c.longName) << c.node;
    }
}

TEST(CircuitNodes, DisplayOrderIsTheChainOrderWithEveryNodeOnce)
{
    // A set drops duplicates, so 25 distinct entries prove that no node is listed twice.
    std::set<int> seen(SOUND_NodeDisplayOrder, SOUND_NodeDisplayOrder + CIRCUIT_NODE_COUNT);
    EXPECT_EQ(seen.size(), 25u);
    EXPECT_EQ(SOUND_NodeDisplayOrder[0], NODE_L0);
    EXPECT_EQ(SOUND_NodeDisplayOrder[5], NODE_L1);
    EXPECT_EQ(SOUND_NodeDisplayOrder[23], NODE_FFT_INPUT);
    EXPECT_EQ(SOUND_NodeDisplayOrder[24], NODE_NONE);
}

TEST(CircuitNodes, PairSourceMatchesItsLeftNodeOnly)
{
    EXPECT_TRUE(SOUND_SourceMatchesNode(269, NODE_L6));
    // A pair counts as a use of its left node alone; asking for its right node gives false.
    EXPECT_FALSE(SOUND_SourceMatchesNode(269, NODE_R6));
    EXPECT_TRUE(SOUND_SourceMatchesNode(NODE_R6, NODE_R6));
    // A source of 0 means nothing is connected, so it does not even match NODE_NONE.
    EXPECT_FALSE(SOUND_SourceMatchesNode(0, NODE_NONE));
}

}  // namespace

}  // namespace circuit_nodes_test
