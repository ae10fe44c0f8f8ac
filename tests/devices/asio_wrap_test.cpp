// The low-latency driver wrapper without a server: the wanted format, channel masks, error
// names, and what the wrapper answers before it is set up or when the named server is absent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "devices/asio_wrap.h"
#include "devices/asio_wrap_jack_server.h"

namespace asio_wrap_test {

namespace {

class AsioWrapTest : public ::testing::Test {
protected:
    void SetUp() override { AsioWrap_Exit(); }
    void TearDown() override { AsioWrap_Exit(); }
};

TEST_F(AsioWrapTest, InitFormatClampsBitsAndMasksTheLowestChannels)
{
    struct Case {
        int channels;
        int bits;
        bool valid;
        int storedBits;
        uint32_t mask;
    };
    const Case cases[] = {
        {2, 16, true, 16, 0x3},         {1, 32, true, 32, 0x1},
        {0, 16, false, 16, 0x1},        {-3, 24, false, 24, 0x1},
        {32, 24, true, 24, 0xFFFFFFFF}, {33, 24, false, 24, 0xFFFFFFFF},
        {4, 8, false, 16, 0xF},         {4, 64, false, 32, 0xF},
        {31, 15, false, 16, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        T_AsioWrapFormat format{12345.0, 99, 0xABCD, 0x1234};
        EXPECT_EQ(AsioWrap_InitFormat(&format, c.channels, 48000.0, c.bits), c.valid)
            << c.channels << " channels, " << c.bits << " bits";
        EXPECT_EQ(format.SampleRate, 48000.0);
        EXPECT_EQ(format.BitsPerSample, c.storedBits) << c.bits;
        EXPECT_EQ(format.InputChannelMask, c.mask) << c.channels;
        EXPECT_EQ(format.OutputChannelMask, c.mask) << c.channels;
    }
    EXPECT_FALSE(AsioWrap_InitFormat(nullptr, 2, 48000.0, 16));
}

TEST_F(AsioWrapTest, CountBitsCountsTheChannelsOfAMask)
{
    const std::pair<uint32_t, int> cases[] = {
        {0x0, 0}, {0x1, 1}, {0x3, 2}, {0x80000001, 2}, {0xFFFFFFFF, 32}, {0x55555555, 16}};
    for (const auto& [mask, bits] : cases) EXPECT_EQ(AsioWrap_CountBits(mask), bits) << mask;
}

TEST_F(AsioWrapTest, ErrorCodesAreNamed)
{
    const std::pair<long, const char*> cases[] = {
        {0, "ASE_OK"},
        {0x3f4847a0, "ASE_SUCCESS"},
        {-1000, "ASE_NotPresent"},
        {-999, "ASE_HWMalfunction"},
        {-998, "ASE_InvalidParameter"},
        {-997, "ASE_InvalidMode"},
        {-996, "ASE_SPNotAdvancing"},
        {-995, "ASE_NoSampleClock"},
        {-994, "ASE_NoMemory"},
        {static_cast<int32_t>(0x8000FFFF), "E_UNEXPECTED"},
        {static_cast<int32_t>(0x8007000E), "E_OUTOFMEMORY"},
        {static_cast<int32_t>(0x80070057), "E_INVALIDARG"},
        {0x80040110L, "CLASS_E_NOAGGREGATION"},  // also as an unsigned 32-bit value
        {static_cast<int32_t>(0x80040154), "REGDB_E_CLASSNOTREG"},
        {static_cast<int32_t>(0x800401F0), "CO_E_NOTINITIALIZED"},
        {static_cast<int32_t>(0x800401F1), "CO_E_ALREADYINITIALIZED"},
        {static_cast<int32_t>(0x800401F2), "CO_E_CANTDETERMINECLASS"},
        {static_cast<int32_t>(0x800401F3), "CO_E_CLASSSTRING"},
        {static_cast<int32_t>(0x800401F4), "CO_E_IIDSTRING"},
        {static_cast<int32_t>(0x800401F5), "CO_E_APPNOTFOUND"},
        {static_cast<int32_t>(0x800401F6), "CO_E_APPSINGLEUSE"},
        {static_cast<int32_t>(0x800401F7), "CO_E_ERRORINAPP"},
        {static_cast<int32_t>(0x800401F8), "CO_E_DLLNOTFOUND"},
        {static_cast<int32_t>(0x800401F9), "CO_E_ERRORINDLL"},
        {static_cast<int32_t>(0x800401FA), "CO_E_WRONGOSFORAPP"},
        {static_cast<int32_t>(0x800401FB), "CO_E_OBJNOTREG"},
        {static_cast<int32_t>(0x800401FC), "CO_E_OBJISREG"},
        {static_cast<int32_t>(0x800401FD), "CO_E_OBJNOTCONNECTED"},
        {static_cast<int32_t>(0x800401FE), "CO_E_APPDIDNTREG "},
        {static_cast<int32_t>(0x800401FF), "CO_E_RELEASED"},
        {static_cast<int32_t>(0x80040200), "CO_E_FAILEDTOIMPERSONATE"},
        {static_cast<int32_t>(0x80040201), "CO_E_FAILEDTOGETSECCTX"},
        {static_cast<int32_t>(0x80040202), "CO_E_FAILEDTOOPENTHREADTOKEN"},
        {static_cast<int32_t>(0x80040203), "CO_E_FAILEDTOGETTOKENINFO"},
        {static_cast<int32_t>(0x80040204), "CO_E_TRUSTEEDOESNTMATCHCLIENT"},
        {-1, "unknown error code"},
        {1, "unknown error code"},
        {-993, "unknown error code"},
    };
    for (const auto& [code, name] : cases) {
        char buffer[ASIOWRAP_ERROR_NAME_LENGTH];
        EXPECT_STREQ(AsioWrap_ErrorCodeToString(code, buffer), name) << code;
        EXPECT_STREQ(buffer, name);
    }
}

TEST_F(AsioWrapTest, NothingOpensBeforeTheWrapperIsSetUp)
{
    T_AsioWrapFormat format{};
    AsioWrap_InitFormat(&format, 2, 48000.0, 16);
    EXPECT_EQ(AsioWrap_OpenDriver("A: default", &format, nullptr, nullptr), -1);
    EXPECT_EQ(AsioWrap_GetDriver(0), nullptr);
    EXPECT_FALSE(AsioWrap_HasVanished(0));
    EXPECT_EQ(AsioWrap_SetRunning(0, 1), 0);
    EXPECT_EQ(AsioWrap_GetChannelInfo(0, 0, 1), nullptr);
    EXPECT_EQ(AsioWrap_GetBitsPerSample(0, 0, 1), 0);
    // With no driver loaded every rate is fine: the driver is the one to refuse.
    EXPECT_EQ(AsioWrap_CanSampleRate(0, 44100.0), 1);
    EXPECT_EQ(AsioWrap_ShowControlPanel(0), 0);
    AsioWrap_CloseDriver(0);  // nothing to close: harmless
    AsioWrap_CloseDriver(-1);
}

TEST_F(AsioWrapTest, TheDefaultServerIsListedFirstEvenWhenNoServerRuns)
{
    ASSERT_TRUE(AsioWrap_Init());
    ASSERT_GE(AsioWrap_GetDriverNameCount(), 1);
    ASSERT_LE(AsioWrap_GetDriverNameCount(), ASIOWRAP_MAX_DRIVER_NAMES);
    EXPECT_STREQ(AsioWrap_GetDriverName(0), "default");
    EXPECT_STREQ(AsioWrap_GetDriverName(-1), "");
    EXPECT_STREQ(AsioWrap_GetDriverName(ASIOWRAP_MAX_DRIVER_NAMES), "");
}

TEST_F(AsioWrapTest, AServerThatDoesNotRunFailsToLoad)
{
    const test_support::JackTestTurn turn;  // the JACK library's shared files are opened
    ASSERT_TRUE(AsioWrap_Init());
    const std::string name = "telvoro-absent-" + std::to_string(getpid());
    T_AsioWrapFormat format{};
    AsioWrap_InitFormat(&format, 2, 48000.0, 16);
    for (const std::string& given : {"A: " + name, name}) {
        EXPECT_EQ(AsioWrap_OpenDriver(given.c_str(), &format, nullptr, nullptr), -1) << given;
        EXPECT_STREQ(AsioWrap_GetLastErrorText(), ("Failed to load driver (" + name + ")").c_str());
        EXPECT_EQ(AsioWrap_GetDriver(0), nullptr);
    }
}

}  // namespace

}  // namespace asio_wrap_test
