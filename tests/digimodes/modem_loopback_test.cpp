// The built-in modems through the engine: text queued on channel 0 goes out through its
// transmit blocks, channel 1 takes them as receive blocks and must give back the same text.
// RTTY (Baudot FSK with its letters and figures shifts) and ASCII FSK go through the FSK
// detector and the asynchronous decoder; RTCM words go as bits over MSK into the RTCM decoder.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/user_config.h"
#include "digimode_test_support.h"
#include "digimodes/char_rings.h"
#include "digimodes/digimode_channels.h"
#include "dsp/chunk_info.h"
#include "rtcm_fixture.h"

namespace {

constexpr double kRate = 48000.0;

struct T_FskCase {
    const char* name;
    int codeset;
    double symbolRate;
    double centre;
    double shift;
    int dataBits;
    int stopBits;
    const char* text;
};

class ModemLoopbackTest : public DigimodeEngineTest {
protected:
    void SetUp() override
    {
        DigimodeEngineTest::SetUp();
        savedFlags_ = UConfig.DigimodePreambleFlags;
        UConfig.DigimodePreambleFlags = 0;
        DIGIMODE_Hooks.GetInputSampleRate = [] { return kRate; };
    }
    void TearDown() override
    {
        UConfig.DigimodePreambleFlags = savedFlags_;
        DigimodeEngineTest::TearDown();
    }

    // Both channels alike; channel 1 receives.
    template <typename Setup>
    void Configure(Setup setup)
    {
        for (int ch = 0; ch < 2; ++ch) {
            t_DigM_Settings& s = DigiModeSettings[ch];
            s.Active = 1;
            s.AutoSwitch2Rx = 0;
            s.AsyncStartBit = DIGIM_START_BIT_LOW;
            s.AsyncParityBit = DIGIM_PARITY_NONE;
            s.AsyncMsbFirst = 0;
            s.rev_keying = 0;
            setup(s);
            DIGIMODE_SetMode(ch, DIGIM_OPMODE_CHARACTERS);
        }
        DIGIMODE_SetRxTx(1, DIGIM_RXTX_RECEIVE);
    }

    // Queues the text on channel 0, runs transmit blocks of channel 0 into receive blocks of
    // channel 1 for the given time and returns channel 1's characters (shift entries left out).
    std::string Run(const std::string& text, double seconds)
    {
        for (char c : text) DIGIMODE_PutTxChar(0, static_cast<unsigned char>(c));
        DIGIMODE_SetRxTx(0, DIGIM_RXTX_TRANSMIT);
        const int n = 1024;
        T_ChunkInfo chunk = LoopbackChunk(kRate, n);
        std::vector<float> block(n);
        std::string received;
        for (double elapsed = 0.0; elapsed < seconds; elapsed += n / kRate)
            PassLoopbackBlock(0, 1, block, chunk, received, [](std::vector<float>&) {});
        return received;
    }

private:
    int32_t savedFlags_ = 0;
};

TEST_F(ModemLoopbackTest, FskTextComesBackThroughTheDetectorAndDecoder)
{
    const T_FskCase cases[] = {
        {"RTTY 45.45 Bd", DIGIM_CODESET_BAUDOT, 45.45, 1500.0, 170.0, 5, DIGIM_STOP_BITS_ONE_AND_HALF,
         "TEST 123 RYRY-?/ DE TELVORO"},
        {"ASCII 8N1 300 Bd", DIGIM_CODESET_ASCII8, 300.0, 1170.0, 200.0, 8, DIGIM_STOP_BITS_ONE,
         "CQ de telvoro: 73 & {ok}"},
    };
    for (const T_FskCase& c : cases) {
        Configure([&](t_DigM_Settings& s) {
            s.Modulation = DIGIM_MOD_FSK;
            s.CodesetNr = c.codeset;
            s.symbol_rate = c.symbolRate;
            s.fc_tx = c.centre;
            s.fc_rx = c.centre;
            s.f_shift = c.shift;
            s.AsyncDataBits = c.dataBits;
            s.AsyncStopBit = c.stopBits;
        });
        const double seconds = 2.0 + static_cast<double>(std::string(c.text).size()) * 10.0 / c.symbolRate;
        const std::string received = Run(c.text, seconds);
        EXPECT_NE(received.find(c.text), std::string::npos) << c.name << ": \"" << received << "\"";
        DIGIMODE_SetRxTx(0, DIGIM_RXTX_RECEIVE);
        DIGIMODE_ClearTxBuffer(0);
    }
}

// The RTCM words queued as '0'/'1' characters (code set 0) on an MSK channel come out of
// another MSK channel's RTCM decoder (code set 11) as the message's text and the corrections
// that "dgps" reads.
TEST_F(ModemLoopbackTest, RtcmBitsOverMskReachTheOtherChannelsDecoder)
{
    Configure([](t_DigM_Settings& s) {
        s.Modulation = DIGIM_MOD_MSK;
        s.CodesetNr = DIGIM_CODESET_UNKNOWN;
        s.symbol_rate = 200.0;
        s.fc_tx = 1000.0;
        s.fc_rx = 1000.0;
        s.use_afc = 0;
    });
    DigiModeSettings[1].CodesetNr = DIGIM_CODESET_RTCM_SC104;
    DIGIMODE_SetMode(1, DIGIM_OPMODE_CHARACTERS);
    DIGIMODE_SetRxTx(1, DIGIM_RXTX_RECEIVE);
    std::vector<uint32_t> words = Filler(8, 1);
    words.insert(words.end(), kFixture.begin(), kFixture.end());
    std::string bits;
    for (uint32_t w : words)
        for (int i = 29; i >= 0; --i) bits += ((w >> i) & 1u) != 0 ? '1' : '0';
    const std::string received = Run(bits, 2.0 + static_cast<double>(bits.size()) / 200.0);
    EXPECT_NE(received.find(kFixtureText), std::string::npos) << received;
    const CRtcmDec& rtcm = DigiModeVars[1].Rtcm;
    EXPECT_NEAR(rtcm.GetPrc(5), 24.68, 1e-4);
    EXPECT_NEAR(rtcm.GetRrc(5), -0.006, 1e-6);
    EXPECT_NEAR(rtcm.GetPrc(12), -50.0, 1e-4);
    EXPECT_NEAR(rtcm.GetRrc(29), -0.032, 1e-6);
}

}  // namespace
