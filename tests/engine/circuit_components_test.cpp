// The circuit's component table (shape, order, names, limits), the available-node masks, the
// node lists and the way from a list text back to its node.
#include "engine/circuit_components.h"

#include <set>
#include <string>

#include "engine/circuit_node_lists.h"
#include "engine/circuit_nodes.h"
#include "engine_test_support.h"

namespace circuit_components_test {

namespace {

using engine_test::EngineTest;

// Turns an id into its row's position by subtracting the table's start from the found pointer, so
// the tests can check which rows stand next to each other. An id without a row gives -1, which no
// real position can equal.
int RowIndex(int id)
{
    const T_CircuitComponent* row = CIRCUIT_FindComponent(id);
    return row == nullptr ? -1 : static_cast<int>(row - CircuitComponents.data());
}

// Walks the table from the front until a row with a negative id. The counts taken on the way are
// compared with the constants afterwards, so a row added or removed without its constant shows up
// here.
TEST(CircuitComponents, TableIsWellFormed)
{
    int rows = 0;
    int parameters = 0;
    std::set<int> ids;
    for (const T_CircuitComponent& row : CircuitComponents) {
        // Checked before the break, so the closing row has to carry the mark as well.
        EXPECT_EQ(row.EndMark, CIRCUIT_END_MARK) << row.Id;
        if (row.Id < 0) break;
        ++rows;
        EXPECT_LT(row.Id, CIRCUIT_NUM_COMPONENT_IDS);
        // insert() reports false in second when the id is already in the set, which is how a
        // duplicate is caught.
        EXPECT_TRUE(ids.insert(row.Id).second) << "twice: " << row.Id;
        ASSERT_NE(row.Name, nullptr) << row.Id;
        // A parameter row needs a place for its value, a format and a numeric type. A flag row
        // such as 231 has CIRCUIT_VALUE_FLAG and so must not be of the parameter kind.
        if (row.Kind == CIRCUIT_KIND_PARAMETER) {
            ++parameters;
            EXPECT_NE(row.Value, nullptr) << row.Name;
            EXPECT_NE(row.Format, nullptr) << row.Name;
            EXPECT_TRUE(row.ValueType == CIRCUIT_VALUE_DOUBLE || row.ValueType == CIRCUIT_VALUE_INT32) << row.Name;
        }
        // A component's children are parameters of the table.
        if (row.FirstChild >= 0) {
            // The child range may hold a single id, so equal ends are allowed. Only the first
            // child is looked up.
            EXPECT_LE(row.FirstChild, row.LastChild) << row.Name;
            const T_CircuitComponent* first = CIRCUIT_FindComponent(row.FirstChild);
            ASSERT_NE(first, nullptr) << row.Name;
            EXPECT_EQ(first->Kind, CIRCUIT_KIND_PARAMETER) << row.Name;
        } else {
            // A row without children has a negative FirstChild together with a LastChild of 0, not
            // -1.
            EXPECT_EQ(row.LastChild, 0) << row.Name;
        }
    }
    EXPECT_EQ(rows, CIRCUIT_NUM_COMPONENT_ROWS);
    // Rows count from 0, so the index equal to the row count is the closing row.
    EXPECT_EQ(CircuitComponents[CIRCUIT_NUM_COMPONENT_ROWS].Id, -1);
    EXPECT_EQ(parameters, 144);
    // Ids have gaps. The row lookup answers a gap with a null pointer, while the name lookup
    // always gives printable text for it.
    EXPECT_EQ(CIRCUIT_FindComponent(8), nullptr);
    EXPECT_STREQ(CIRCUIT_GetComponentName(8), "(unknown)");
    EXPECT_STREQ(CIRCUIT_GetComponentName(246), "(unknown)");
    EXPECT_STREQ(CIRCUIT_GetComponentName(16), "Filter 2(R)");
}

// Table position does not follow the id. The box rows begin at ids 60, 100, 140 and 180, and ids
// from 52 on that belong to no box come after all of them.
TEST(CircuitComponents, BlackBoxRowsStandBetweenTheGeneralRows)
{
    // The general rows up to the last box component, the four boxes, then the rest from 52 on.
    EXPECT_EQ(RowIndex(58), 40);
    EXPECT_EQ(RowIndex(60), 41);
    EXPECT_EQ(RowIndex(209), 41 + 30 + 29 + 27 + 27 - 1);  // R4's last row: offset 29
    // The boxes take 30 + 29 + 27 + 27 = 113 rows starting at index 41, so row 52 is at 154,
    // directly after R4's last row at 153.
    EXPECT_EQ(RowIndex(52), 41 + 113);
    EXPECT_EQ(RowIndex(245), CIRCUIT_NUM_COMPONENT_ROWS - 1);
    // Offsets 22..24 stand before 15.
    EXPECT_EQ(RowIndex(60 + 24) + 1, RowIndex(60 + 15));
    // This box has no offset 24 (id 124 has no row), so offset 23 is the direct neighbour of 15.
    // In the first box 24 stands between them.
    EXPECT_EQ(RowIndex(100 + 23) + 1, RowIndex(100 + 15));
    // The names differ from box to box in wording and spacing, for example "const" against
    // "constant" and one or two blanks before the bracket. They are compared exactly, so a tidied
    // name fails. The same holds for help numbers: 61 has 721 but its counterpart 101 has 0.
    const struct {
        int id;  // -1 name = no row
        const char* name;
        int help;
    } cases[] = {
        {60, "Blackbox Delay (L1)", 721},
        {73, "NoiseBlk Avrg RISE time const (L1)", 915},
        {113, "NoiseBlk Avrg RISE time constant (R1)", 915},
        {83, "NoiseBlk Posttrigger Time  (L1)", 915},
        {163, "NoiseBlk Posttrigger Time  (L4)", 915},
        {203, "NoiseBlk Posttrigger Time (R4)", 915},
        {205, "Chirp Rate  (R4)", 723},
        {165, "Chirp Rate (L4)", 723},
        {84, "EVE-NB Trigger Level (L1)", 0},
        {124, nullptr, 0},
        {164, nullptr, 0},
        {170, nullptr, 0},
        {90, "Adder gain factor A (L1->L2)", 0},
        {91, "Adder gain factor B (R1->L2)", 0},
        {130, "Adder gain factor A (R1->R2)", 0},
        {131, "Adder gain factor B (L1->R2)", 0},
        {101, "Blackbox Input Factor (R1)", 0},
        {61, "Blackbox Input Factor (L1)", 721},
        {144, "Blackbox Adder Factor (L4)", 0},
        {184, "Blackbox Adder Factor (R4)", 721},
        {198, "AGC Min Gain (R4)", 724},
        {237, "PTT / VOX Follow-up Time", 0},
    };
    for (const auto& c : cases) {
        const T_CircuitComponent* row = CIRCUIT_FindComponent(c.id);
        // A null name means the id must have no row. The continue keeps such a case away from the
        // ASSERT_NE below, which would end the test.
        if (c.name == nullptr) {
            EXPECT_EQ(row, nullptr) << c.id;
            continue;
        }
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_STREQ(row->Name, c.name) << c.id;
        EXPECT_EQ(row->HelpContext, c.help) << c.id;
    }
}

// Compares addresses, not values: a row has to point at the live setting itself. For a box row the
// index is (id - 60) / 40, so 157 gives box 2 with offset 17.
TEST(CircuitComponents, RowsPointAtTheirSettingsAndLimits)
{
    EXPECT_EQ(CIRCUIT_FindComponent(1)->Value, &UConfig.Mixer[0].MixerFrequency);
    // The limits are pointers to variables that CIRCUIT_UpdateFrequencyLimits rewrites, so these
    // rows follow a new sample rate without a change to the table.
    EXPECT_EQ(CIRCUIT_FindComponent(2)->Minimum, &CIRCUIT_LowerOscillatorLimit);
    EXPECT_EQ(CIRCUIT_FindComponent(2)->Maximum, &CIRCUIT_UpperFrequencyLimit);
    EXPECT_EQ(CIRCUIT_FindComponent(12)->Value, &UConfig.Gain[7]);
    EXPECT_EQ(CIRCUIT_FindComponent(38)->Value, &UConfig.Generator.Osc[2].SinFreq);
    EXPECT_EQ(CIRCUIT_FindComponent(140 + 17)->Value, &UConfig.Blackbox[2].AGCTargetLevel);
    EXPECT_EQ(CIRCUIT_FindComponent(180 + 28)->Maximum, &CIRCUIT_UpperFrequencyLimit);
    EXPECT_EQ(CIRCUIT_FindComponent(236)->ValueType, CIRCUIT_VALUE_INT32);
    EXPECT_EQ(CIRCUIT_FindComponent(236)->Value, &UConfig.RelayLeadTime);
    const T_CircuitComponent* flag = CIRCUIT_FindComponent(231);
    EXPECT_EQ(flag->ValueType, CIRCUIT_VALUE_FLAG);
    // The limit pointers carry no type of their own, so the reader must cast by ValueType. A
    // flag's limit is read as int32_t, the limit of row 225 below as double.
    EXPECT_EQ(*static_cast<const int32_t*>(flag->Maximum), 1);
    EXPECT_STREQ(CIRCUIT_FindComponent(243)->Unit, "ms");
    EXPECT_DOUBLE_EQ(*static_cast<const double*>(CIRCUIT_FindComponent(225)->Minimum), -1.0);
}

// Starts each test with one input channel, two output channels and a single chain. The sample rate
// is not set here, yet the expected texts and limits rest on 48000.
class CircuitNodeLists : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        UConfig.ADC_Channels = 1;
        UConfig.DAC_Channels = 2;
        UConfig.ChainBothChannels = 0;
        UConfig.UseDifferentOutputSR = 0;
        UConfig.StartDigitalFilter = 0;
    }
};

// Sets bit n for node n. Nodes must be below 32, because a wider shift is undefined, so stereo
// pair ids cannot be passed.
uint32_t Mask(std::initializer_list<int> nodes)
{
    uint32_t m = 0;
    for (int n : nodes) m |= 1u << n;
    return m;
}

TEST_F(CircuitNodeLists, AvailableNodesFollowChannelsAndDecimation)
{
    const uint32_t left = Mask({NODE_L1, NODE_L5, NODE_L2, NODE_L3, NODE_L4, NODE_L6});
    const uint32_t right = Mask({NODE_R1, NODE_R5, NODE_R2, NODE_R3, NODE_R4, NODE_R6});
    EXPECT_EQ(CIRCUIT_GetAvailableNodesMask(), left);
    UConfig.ChainBothChannels = 1;
    EXPECT_EQ(CIRCUIT_GetAvailableNodesMask(), left | right);
    // Taken back first, so that the second input channel alone has to bring in the right nodes.
    UConfig.ChainBothChannels = 0;
    UConfig.ADC_Channels = 2;
    EXPECT_EQ(CIRCUIT_GetAvailableNodesMask(), left | right);
    // Decimation makes the rate before the divider differ from the rate behind it, and the raw
    // nodes L0 and R0 become separate choices.
    UConfig.SampleRateDivisor = 2;
    EXPECT_EQ(CIRCUIT_GetAvailableNodesMask(), left | right | Mask({NODE_L0, NODE_R0}));
    UConfig.SampleRateDivisor = 1;
    UConfig.ADC_Channels = 4;
    UConfig.DAC_Channels = 5;
    EXPECT_EQ(CIRCUIT_GetAvailableNodesMask(),
              left | right | Mask({NODE_X1, NODE_Y1, NODE_X6, NODE_Y6, NODE_Z6}));
    // Resampled input with a different output rate shows the raw nodes too.
    UConfig.ResampleInputMode = 1;
    // Z0 stays out with four input channels, although Z6 is there with five output channels.
    UConfig.UseDifferentOutputSR = 1;
    UConfig.NominalOutputSampleRate = 44100;
    EXPECT_EQ(CIRCUIT_GetAvailableNodesMask() & Mask({NODE_L0, NODE_R0, NODE_X0, NODE_Y0, NODE_Z0}),
              Mask({NODE_L0, NODE_R0, NODE_X0, NODE_Y0}));
    EXPECT_EQ(CIRCUIT_GetAvailableNodesMask() & Mask({NODE_NONE, NODE_FFT_INPUT}), 0u);
}

// The results are 1 for a usable node, -1 for a node that is not available and -2 for a component
// without a row. 259 is 8 * 32 + 3 and is judged as node 3, so it passes although no right node is
// available here.
TEST_F(CircuitNodeLists, CheckSourceNodeTakesTheNodeModulo32)
{
    EXPECT_EQ(CIRCUIT_CheckSourceNode(259, 55), 1);   // node 3 (L5)
    EXPECT_EQ(CIRCUIT_CheckSourceNode(259, 8), -2);   // no row 8
    EXPECT_EQ(CIRCUIT_CheckSourceNode(NODE_R1, 55), -1);  // one input channel
    EXPECT_EQ(CIRCUIT_CheckSourceNode(NODE_NONE, 55), -1);
}

TEST_F(CircuitNodeLists, EveryNodeAndPairNameLeadsBackToItsId)
{
    for (int node = 0; node < CIRCUIT_NODE_COUNT; ++node) {
        const std::string name = CIRCUIT_GetNodeName(node);
        if (name == "??") continue;
        EXPECT_EQ(CIRCUIT_GetNodeIdFromName(name.c_str()), node) << name;
        // List items carry the rate after a comma, and the lookup has to ignore it.
        EXPECT_EQ(CIRCUIT_GetNodeIdFromName((name + ", 44 kS/s").c_str()), node) << name;
    }
    int pairs = 0;
    for (int pair = NODE_STEREO_PAIR; pair < NODE_STEREO_PAIR + CIRCUIT_NODE_COUNT; ++pair) {
        const std::string name = CIRCUIT_GetNodeName(pair);
        if (name == "??") continue;
        ++pairs;
        EXPECT_EQ(CIRCUIT_GetNodeIdFromName(name.c_str()), pair) << name;
    }
    // Unnamed ids are skipped above, so without this count the loop would also pass if no pair had
    // a name.
    EXPECT_EQ(pairs, 7);
    EXPECT_STREQ(CIRCUIT_GetNodeName(0), "-- (none) --");
    EXPECT_STREQ(CIRCUIT_GetNodeName(300), "??");
    EXPECT_EQ(CIRCUIT_GetNodeIdFromName("L3=Left Mixer, 44 kS/s"), NODE_L3);
    EXPECT_EQ(CIRCUIT_GetNodeIdFromName("L3+R3 = Mixer (stereo)"), 263);
    // Empty and unknown texts give 0, the same id as the none entry, so a caller cannot tell them
    // apart by the result.
    EXPECT_EQ(CIRCUIT_GetNodeIdFromName(""), 0);
    EXPECT_EQ(CIRCUIT_GetNodeIdFromName("Q7=nowhere"), 0);
}

TEST_F(CircuitNodeLists, EveryListedItemLeadsBackToItsNode)
{
    UConfig.ADC_Channels = 4;
    UConfig.DAC_Channels = 4;
    UConfig.SampleRateDivisor = 2;
    const uint32_t mask = CIRCUIT_GetAvailableNodesMask();
    const T_CircuitNodeList combo = CIRCUIT_FillNodeComboBox(mask, NODE_L3 + NODE_STEREO_PAIR, 1 | 2 | 4 | 8);
    // Fatal, because a Selected of -1 would become a huge index in the cast below.
    ASSERT_GE(combo.Selected, 0);
    EXPECT_EQ(combo.Items[static_cast<size_t>(combo.Selected)], "L3+R3 = Mixer (stereo), 24 kS/s");
    std::set<int> seen;
    for (const std::string& item : combo.Items) {
        const int id = CIRCUIT_GetNodeIdFromName(item.c_str());
        // Ids must not repeat. Two items that could not be read back would both give 0 and be
        // caught here.
        EXPECT_TRUE(seen.insert(id).second) << item;
        // rfind with position 0 can match only at the start, so a result of 0 means that the item
        // begins with the node's name.
        EXPECT_EQ(item.rfind(CIRCUIT_GetNodeName(id), 0), 0u) << item;
    }
    EXPECT_EQ(combo.Items.front(), "L0=ADC L (direct), 48 kS/s");  // chain order
    // L0 lies before the divider and shows 48 kS/s, the rest of the chain 48 / 2 = 24. Index 20
    // puts twenty items ahead of the none entry, whereas the short list in the next test opens
    // with it.
    EXPECT_EQ(combo.Items[20], "-- (none) --, 24 kS/s");
}

TEST_F(CircuitNodeLists, ListBoxPadsNamesBeforeTheRate)
{
    const T_CircuitNodeList list = CIRCUIT_FillNodeListBox(CIRCUIT_GetAvailableNodesMask(), NODE_L2, 4);
    ASSERT_EQ(list.Items.size(), 6u);  // L1, L5, L2, L3, L4, L6 in node order
    EXPECT_EQ(list.Items[0], "L1=Left Input      48 kS/s");
    EXPECT_EQ(list.Selected, 2);
    // A rate this low switches the unit to S/s. The name column keeps its width, so the rates
    // still line up.
    UConfig.SampleRate = 1000;
    const T_CircuitNodeList slow = CIRCUIT_FillNodeListBox(Mask({NODE_L1}), NODE_NONE, 4);
    ASSERT_EQ(slow.Items.size(), 1u);
    EXPECT_EQ(slow.Items[0].rfind("L1=Left Input      ", 0), 0u);
    EXPECT_NE(slow.Items[0].find("S/s"), std::string::npos) << slow.Items[0];
    // The search for "S/s" also matches inside "kS/s", so this second check is what proves the
    // smaller unit.
    EXPECT_EQ(slow.Items[0].find("kS/s"), std::string::npos) << slow.Items[0];
    EXPECT_EQ(slow.Selected, -1);
    // Short names by node number, with the none entry first.
    const T_CircuitNodeList shortNames = CIRCUIT_FillNodeList(Mask({NODE_L1, NODE_L5}), true, false, NODE_L5);
    EXPECT_EQ(shortNames.Items, (std::vector<std::string>{"-", "L1", "L5"}));
    // The none entry takes index 0, which moves L5 from 1 to 2.
    EXPECT_EQ(shortNames.Selected, 2);
}

// The upper limit is half the sample rate, cut to a whole number: 11025 / 2 gives 5512, not
// 5512.5. The lower limit is 0, or the negated upper limit when FreqCvtQuadLO is set.
TEST_F(CircuitNodeLists, FrequencyLimitsFollowTheRateAtL1)
{
    UConfig.FreqCvtQuadLO = 0;
    CIRCUIT_UpdateFrequencyLimits();
    EXPECT_DOUBLE_EQ(CIRCUIT_UpperFrequencyLimit, 24000.0);
    EXPECT_DOUBLE_EQ(CIRCUIT_LowerOscillatorLimit, 0.0);
    UConfig.FreqCvtQuadLO = 1;
    UConfig.SampleRate = 11025;
    CIRCUIT_UpdateFrequencyLimits();
    EXPECT_DOUBLE_EQ(CIRCUIT_UpperFrequencyLimit, 5512.0);
    EXPECT_DOUBLE_EQ(CIRCUIT_LowerOscillatorLimit, -5512.0);
    UConfig.SampleRate = 8;  // implausible: the limits stay
    CIRCUIT_UpdateFrequencyLimits();
    EXPECT_DOUBLE_EQ(CIRCUIT_UpperFrequencyLimit, 5512.0);
    // The limits are globals that table rows point at, so the 5512 values would otherwise outlast
    // this test.
    CIRCUIT_UpperFrequencyLimit = 10000.0;
    CIRCUIT_LowerOscillatorLimit = 0.0;
}

TEST(CircuitComponents, StateColoursAndKindNames)
{
    EXPECT_EQ(CIRCUIT_StateToColor(0), CIRCUIT_COLOR_BUTTON_FACE);
    EXPECT_EQ(CIRCUIT_StateToColor(1), 0x00FF00u);
    EXPECT_EQ(CIRCUIT_StateToColor(2), 0x00FFFFu);
    EXPECT_EQ(CIRCUIT_StateToColor(6), 0xFFFF00u);
    EXPECT_EQ(CIRCUIT_StateToColor(7), 0xFF0000u);
    // A state outside the known range gets the same colour as state 7.
    EXPECT_EQ(CIRCUIT_StateToColor(99), 0xFF0000u);
    EXPECT_STREQ(CIRCUIT_GetIoKindName(0), "(off)");
    EXPECT_STREQ(CIRCUIT_GetIoKindName(9), "A.-msgs");
    EXPECT_STREQ(CIRCUIT_GetIoKindName(11), "SDR");
    EXPECT_STREQ(CIRCUIT_GetIoKindName(12), "??");
    EXPECT_STREQ(CIRCUIT_GetNodeInfoSlotName(21), "FFT-in");
    EXPECT_STREQ(CIRCUIT_GetNodeInfoSlotName(20), "");
    EXPECT_STREQ(CIRCUIT_GetNodeInfoSlotName(26), "Audio Rec");
}

}  // namespace

}  // namespace circuit_components_test
