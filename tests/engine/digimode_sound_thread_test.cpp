// PSK text from one digimode channel comes back on another through a wave file and a real
// sound thread: channel 0 transmits into the file, the thread plays it and its tap point feeds
// channel 1's demodulator, at 11,025, 44,100 and 48,000 S/s.
#include <cstdio>
#include <string>
#include <vector>

#include "config/user_config.h"
#include "digimodes/char_rings.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/digimode_hooks.h"
#include "engine/circuit_nodes.h"
#include "engine/sound_settings.h"
#include "engine_test_support.h"
#include "media/audio_file_types.h"
#include "support/test_support.h"

namespace digimode_sound_thread_test {

namespace {

using engine_test::EngineTest;

const std::string kText = "CQ CQ de telvoro, pse k";

class DigimodeSoundThread : public EngineTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        rate_ = GetParam();
        UConfig.SampleRate = GetParam();
        UConfig.NominalOutputSampleRate = GetParam();
        SOUND_Init();
        savedHooks_ = DIGIMODE_Hooks;
        // The file test keys no audio device.
        DIGIMODE_Hooks.SetInputOutputEnabled = nullptr;
        savedFlags_ = UConfig.DigimodePreambleFlags;
        UConfig.DigimodePreambleFlags = 0;
        DIGIMODE_Exit();
        DIGIMODE_Init();
        for (int ch = 0; ch < 2; ++ch) {
            t_DigM_Settings& s = DigiModeSettings[ch];
            s.fc_tx = 1500.0;
            s.fc_rx = 1500.0;
            s.AutoSwitch2Rx = 1;
            DIGIMODE_SetMode(ch, DIGIM_OPMODE_CHARACTERS);
        }
    }
    void TearDown() override
    {
        SOUND_InputFile.CloseFile();
        DIGIMODE_Exit();
        CFG_SetDigimodeDefaults();
        UConfig.DigimodePreambleFlags = savedFlags_;
        DIGIMODE_Hooks = savedHooks_;
        EngineTest::TearDown();
    }

    // Channel 0 sends the text until it has finished; its blocks go into a mono wave file.
    void Transmit(const std::string& path)
    {
        for (char c : kText) DIGIMODE_PutTxChar(0, static_cast<unsigned char>(c));
        DIGIMODE_SetRxTx(0, DIGIM_RXTX_TRANSMIT);
        C_AnyAudioFileIO out;
        const int n = 4800;
        T_ChunkInfo ci = engine_test::Chunk(n, rate_, 1.7e9L);
        ci.ChannelsPerSample = 1;
        ASSERT_EQ(out.OutOpen(path.c_str(), 0, 0, AUDIO_OUT_INF1, 16, 1, &ci, 0.0, ' '), 1);
        std::vector<float> block(n);
        for (int i = 0; i < 400 && DigiModeVars[0].Modem.TxState != DIGIM_TXSTATE_FINISHED; ++i) {
            ASSERT_TRUE(DIGIMODE_GenerateTxBlock(0, block.data(), nullptr, &ci));
            ASSERT_EQ(out.WriteSamples(block.data(), &ci, nullptr), n);
            ci.UnixTime = static_cast<long double>(ci.UnixTime) + n / rate_;
        }
        out.CloseFile();
        EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_FINISHED);
    }

    double rate_ = 48000.0;

private:
    T_DIGIMODE_Hooks savedHooks_;
    int32_t savedFlags_ = 0;
};

std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

TEST_P(DigimodeSoundThread, TextSentByOneChannelComesBackOnAnother)
{
    test_support::TempDir dir;
    const std::string path = dir.file("psk31.wav");
    ASSERT_NO_FATAL_FAILURE(Transmit(path));
    // An outside reader agrees on the format.
    EXPECT_EQ(CommandOutput("soxi -r '" + path + "' 2>/dev/null"), std::to_string(GetParam()) + "\n");
    EXPECT_EQ(CommandOutput("soxi -c '" + path + "' 2>/dev/null"), "1\n");

    t_DigM_Settings& rx = DigiModeSettings[1];
    rx.Active = 1;
    rx.DemodSource1 = NODE_L1;
    DIGIMODE_SetRxTx(1, DIGIM_RXTX_RECEIVE);
    // The receiver was set up for the engine's rate, which is the file's.
    EXPECT_EQ(DigiModeVars[1].Params.InputSampleRate, GetParam());
    SOUND_PublishSettings();
    ASSERT_TRUE(engine_test::PlayFileThroughSoundThread(path));
    std::string received;
    for (int c; (c = DIGIMODE_GetRxChar(1)) >= 0;) received += static_cast<char>(c);
    EXPECT_NE(received.find(kText), std::string::npos) << received;
}

INSTANTIATE_TEST_SUITE_P(Rates, DigimodeSoundThread, testing::Values(11025, 44100, 48000));

}  // namespace

}  // namespace digimode_sound_thread_test
