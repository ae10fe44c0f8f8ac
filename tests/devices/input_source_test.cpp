// The input-source registry: sources are found by name and by the device type that selects
// them, a name registered again replaces the earlier record, removal and a full registry.
#include "devices/input_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/input_devices.h"

namespace input_source_test {

namespace {

// Builds a record with only name and type set; the rest stays zero. The record keeps the name's
// pointer, so the string has to outlive it.
T_InputSource Named(const char* name, int32_t type)
{
    T_InputSource s{};
    s.Name = name;
    s.DeviceType = type;
    return s;
}

// The registry is shared by the whole program, so the fixture notes each name a test uses and
// unregisters them all afterwards, including names that were refused or already removed.
class InputSourceRegistry : public testing::Test {
protected:
    void TearDown() override
    {
        for (const std::string& name : registered) INPUTSRC_Unregister(name.c_str());
    }
    bool Register(const T_InputSource* s)
    {
        // A null name can't be made into a std::string. The name is noted before registering, so
        // cleanup doesn't depend on the result.
        if (s->Name != nullptr) registered.emplace_back(s->Name);
        return INPUTSRC_Register(s);
    }
    std::vector<std::string> registered;
};

TEST_F(InputSourceRegistry, FoundByNameAndDeviceTypeUntilUnregistered)
{
    // The registry hands back the very address it was given, so the records are static and stay
    // valid until TearDown has unregistered them.
    static const T_InputSource sdr = Named("Test SDR", CFG_INPUT_SDR_IQ);
    static const T_InputSource perseus = Named("Test Perseus", CFG_INPUT_PERSEUS);
    ASSERT_TRUE(Register(&sdr));
    ASSERT_TRUE(Register(&perseus));
    EXPECT_EQ(INPUTSRC_Find("Test SDR"), &sdr);
    EXPECT_EQ(INPUTSRC_ForDeviceType(CFG_INPUT_PERSEUS), &perseus);
    EXPECT_EQ(INPUTSRC_ForDeviceType(CFG_INPUT_SOUNDCARD), nullptr);
    EXPECT_EQ(INPUTSRC_Find("test sdr"), nullptr);  // names compare exactly

    INPUTSRC_Unregister("Test SDR");
    EXPECT_EQ(INPUTSRC_Find("Test SDR"), nullptr);
    EXPECT_EQ(INPUTSRC_ForDeviceType(CFG_INPUT_SDR_IQ), nullptr);
    EXPECT_EQ(INPUTSRC_Find("Test Perseus"), &perseus);
}

TEST_F(InputSourceRegistry, ASecondRecordOfTheSameNameReplacesTheFirst)
{
    static const T_InputSource first = Named("Test SDR", CFG_INPUT_SDR_IQ);
    static const T_InputSource second = Named("Test SDR", CFG_INPUT_DLL);
    ASSERT_TRUE(Register(&first));
    ASSERT_TRUE(Register(&second));
    EXPECT_EQ(INPUTSRC_Find("Test SDR"), &second);
    // The second record has another type, so finding nothing under the old type shows that the
    // first is gone and not merely hidden.
    EXPECT_EQ(INPUTSRC_ForDeviceType(CFG_INPUT_SDR_IQ), nullptr);
    int count = 0;
    INPUTSRC_ForEach(
        [](const T_InputSource* s, void* n) { *static_cast<int*>(n) += std::string(s->Name) == "Test SDR"; }, &count);
    EXPECT_EQ(count, 1);
}

TEST_F(InputSourceRegistry, NamelessRecordsAndAFullRegistryAreRefused)
{
    static const T_InputSource nameless = Named(nullptr, CFG_INPUT_SDR_IQ);
    static const T_InputSource empty = Named("", CFG_INPUT_SDR_IQ);
    // Calls the registry directly, because the fixture's Register reads s->Name and couldn't take
    // a null record.
    EXPECT_FALSE(INPUTSRC_Register(&nameless));
    EXPECT_FALSE(INPUTSRC_Register(&empty));
    EXPECT_FALSE(INPUTSRC_Register(nullptr));

    static std::vector<std::string> names;
    static std::vector<T_InputSource> sources;
    // Static vectors survive a repeated run of the test in the same process, so they are emptied
    // first.
    names.clear();
    sources.clear();
    // One name more than fits: indices 0 to INPUTSRC_MAX.
    for (int i = 0; i <= INPUTSRC_MAX; ++i) names.push_back("Test source " + std::to_string(i));
    // Sized before any address is taken; growing later would move records the registry already
    // points to.
    sources.resize(names.size());
    int accepted = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        sources[i] = Named(names[i].c_str(), CFG_INPUT_DLL);
        registered.push_back(names[i]);
        accepted += INPUTSRC_Register(&sources[i]) ? 1 : 0;
    }
    EXPECT_EQ(accepted, INPUTSRC_MAX);
    EXPECT_EQ(INPUTSRC_Find(names.back().c_str()), nullptr);
}

}  // namespace

}  // namespace input_source_test
