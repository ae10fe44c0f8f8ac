// The output-sink registry: sinks are found by name and by the device type that selects them
// (the first registered of the type), a name registered again replaces the earlier record,
// removal, and records without a name or beyond the registry's room are refused.
#include "devices/output_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/input_devices.h"

namespace output_sink_test {

namespace {

// Fills in name and type and leaves the rest zero. Only the name's pointer is stored, so its
// string must live as long as the record.
T_OutputSink Named(const char* name, int32_t type)
{
    T_OutputSink s{};
    s.Name = name;
    s.DeviceType = type;
    return s;
}

// Notes the names a test registers and removes them afterwards, so that the program-wide registry
// holds nothing of this test when the next one starts.
class OutputSinkRegistry : public testing::Test {
protected:
    void TearDown() override
    {
        for (const std::string& name : registered) OUTSINK_Unregister(name.c_str());
    }
    bool Register(const T_OutputSink* s)
    {
        // Needs a record with a non-null name, as it copies the name before registering.
        registered.emplace_back(s->Name);
        return OUTSINK_Register(s);
    }
    std::vector<std::string> registered;
};

TEST_F(OutputSinkRegistry, FoundByNameAndTypeReplacedByNameUntilUnregistered)
{
    static const T_OutputSink first = Named("Test card", CFG_INPUT_SOUNDCARD);
    static const T_OutputSink second = Named("Test card 2", CFG_INPUT_SOUNDCARD);
    // Same name and type as the first, so only the address tells which record the registry
    // returns.
    static const T_OutputSink replacement = Named("Test card", CFG_INPUT_SOUNDCARD);
    ASSERT_TRUE(Register(&first));
    ASSERT_TRUE(Register(&second));
    EXPECT_EQ(OUTSINK_Find("Test card"), &first);
    EXPECT_EQ(OUTSINK_ForDeviceType(CFG_INPUT_SOUNDCARD), &first);
    EXPECT_EQ(OUTSINK_ForDeviceType(CFG_INPUT_DLL), nullptr);
    EXPECT_EQ(OUTSINK_Find("test card"), nullptr);  // names compare exactly

    ASSERT_TRUE(Register(&replacement));
    EXPECT_EQ(OUTSINK_Find("Test card"), &replacement);
    // The replacement takes over the first record's place in the order; put at the end, it would
    // come after "Test card 2" and the lookup by type would give that one.
    EXPECT_EQ(OUTSINK_ForDeviceType(CFG_INPUT_SOUNDCARD), &replacement);

    OUTSINK_Unregister("Test card");
    EXPECT_EQ(OUTSINK_Find("Test card"), nullptr);
    EXPECT_EQ(OUTSINK_ForDeviceType(CFG_INPUT_SOUNDCARD), &second);
}

TEST_F(OutputSinkRegistry, NamelessRecordsAndAFullRegistryAreRefused)
{
    static const T_OutputSink nameless = Named(nullptr, CFG_INPUT_DLL);
    static const T_OutputSink empty = Named("", CFG_INPUT_DLL);
    // These go past the fixture's Register, which can take neither a null record nor a null name.
    EXPECT_FALSE(OUTSINK_Register(&nameless));
    EXPECT_FALSE(OUTSINK_Register(&empty));
    EXPECT_FALSE(OUTSINK_Register(nullptr));

    static std::vector<std::string> names;
    static std::vector<T_OutputSink> sinks;
    names.clear();
    sinks.clear();
    for (int i = 0; i <= OUTSINK_MAX; ++i) names.push_back("Test sink " + std::to_string(i));
    // The final size is set before registering, so the addresses handed to the registry stay
    // valid.
    sinks.resize(names.size());
    int accepted = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        sinks[i] = Named(names[i].c_str(), CFG_INPUT_DLL);
        accepted += Register(&sinks[i]) ? 1 : 0;
    }
    // Of OUTSINK_MAX + 1 records just the last is refused, which also requires that the registry
    // was empty at the start.
    EXPECT_EQ(accepted, OUTSINK_MAX);
    EXPECT_EQ(OUTSINK_Find(names.back().c_str()), nullptr);
}

}  // namespace

}  // namespace output_sink_test
