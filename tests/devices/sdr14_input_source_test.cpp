// The SDR-IQ as the engine meets it: its input source, selected by the device type, opens the
// receiver on the network address of the settings, tunes it, starts it and delivers the tone.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "devices/receiver_sources.h"
#include "devices/sdr14_control.h"
#include "support/sdr_iq_simulator.h"
#include "util/error_history.h"

namespace sdr14_input_source_test {

namespace {

// Fixture that copies both global settings blocks before a test and puts them back afterwards. It
// also empties the error history at both ends, so HistoryContains finds only messages logged by
// the running test.
class SdrIqSource : public testing::Test {
protected:
    void SetUp() override
    {
        savedM_ = std::make_unique<T_MConfig>(MConfig);
        savedU_ = std::make_unique<T_UConfig>(UConfig);
        T_ErrorHistoryEntry e{};
        while (DEBUG_ReadErrorHistory(&e) != 0) {
        }
    }
    void TearDown() override
    {
        // The sources go before the settings are restored, so they are released while the values
        // they were started with are still in place.
        RECEIVER_ReleaseSources();
        MConfig = *savedM_;
        UConfig = *savedU_;
        T_ErrorHistoryEntry e{};
        while (DEBUG_ReadErrorHistory(&e) != 0) {
        }
    }
    std::unique_ptr<T_MConfig> savedM_;
    std::unique_ptr<T_UConfig> savedU_;
};

// Reads the history to its end even after a match. Reading consumes the entries, so a second call
// sees only what was logged since the first.
bool HistoryContains(const std::string& text)
{
    T_ErrorHistoryEntry e{};
    bool found = false;
    while (DEBUG_ReadErrorHistory(&e) != 0) found = found || std::string(e.sz511Text).find(text) != std::string::npos;
    return found;
}

TEST_F(SdrIqSource, StartsOnTheNetworkAndDeliversTheTone)
{
    test_support::SdrIqSimulator sim(300);
    std::snprintf(MConfig.SdrIqRemoteIPAddr, sizeof MConfig.SdrIqRemoteIPAddr, "%s", sim.HostText().c_str());
    MConfig.SdrIqAdcClockFrequency = 1.0;  // outside the window: the nominal clock is used
    UConfig.SdrOptions |= CFG_SDR_IQ_OVER_NETWORK;
    UConfig.SdrIqFilterNr = 12;
    UConfig.NcoFreqHz = 10000000.0;
    UConfig.SdrIqRFgain_dB = -10;
    UConfig.SdrIqIFgain_dB = 24;
    RECEIVER_RegisterSources();
    const T_InputSource* s = INPUTSRC_ForDeviceType(CFG_INPUT_SDR_IQ);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(INPUTSRC_Start(s));
    EXPECT_TRUE(HistoryContains("SDR-IQ/IP started, 'running' = 1"));
    // The implausible 1.0 is not just ignored for this run: the start writes the nominal clock
    // back into the machine settings.
    EXPECT_EQ(MConfig.SdrIqAdcClockFrequency, 66666667.0);
    // Filter 12 decimates by 340, which gives 66666667 / 340 = 196078.4 samples per second.
    EXPECT_NEAR(s->SampleRate(s->Context), 66666667.0 / 340, 0.1);
    EXPECT_NEAR(s->Frequency(s->Context), 10000000.0, 0.02);
    std::vector<float> i(2048), q(2048);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Read returns a count other than 2048 until a full block has arrived, so it is polled, with a
    // deadline that keeps a silent receiver from hanging the test.
    while (s->Read(s->Context, i.data(), q.data(), 2048) != 2048) {
        ASSERT_LT(std::chrono::steady_clock::now(), end);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The tone turns by 300 / 2048 of a cycle per sample.
    double turn = 0;
    for (int k = 1; k < 2048; ++k) {
        // Each atan2 lies within -pi..pi, so the difference can be off by one full turn. Folding
        // it back leaves the true step of about 0.92 rad, as 300 / 2048 * 2 pi is well below pi.
        double d = std::atan2(q[k], i[k]) - std::atan2(q[k - 1], i[k - 1]);
        if (d < -M_PI) d += 2 * M_PI;
        if (d > M_PI) d -= 2 * M_PI;
        turn += d;
    }
    // 2048 samples give 2047 phase steps, hence the divisor.
    EXPECT_NEAR(turn / 2047 / (2 * M_PI), 300.0 / 2048, 1e-3);
    INPUTSRC_Stop(s);
    EXPECT_FALSE(INPUTSRC_IsRunning(s));
}

TEST_F(SdrIqSource, UnreachableReceiverFailsToStart)
{
    // No simulator is created in this test, so no receiver is expected to answer on this port.
    std::snprintf(MConfig.SdrIqRemoteIPAddr, sizeof MConfig.SdrIqRemoteIPAddr, "127.0.0.1:1");
    UConfig.SdrOptions |= CFG_SDR_IQ_OVER_NETWORK;
    RECEIVER_RegisterSources();
    // Must come after the registration, because SDR14Dev is dereferenced here, and before the
    // start it is meant to influence.
    SDR14Dev->InfoWaitSteps = 2;
    const T_InputSource* s = INPUTSRC_ForDeviceType(CFG_INPUT_SDR_IQ);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(INPUTSRC_Start(s));
    // A failed start is logged too, with 'running' = 0 in place of 1.
    EXPECT_TRUE(HistoryContains("SDR-IQ/IP started, 'running' = 0"));
}

}  // namespace

}  // namespace sdr14_input_source_test
