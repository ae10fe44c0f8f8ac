// A recording of a GPS receiver's second pulses with its NMEA text on the same channel, made
// by a sound card 3 ppm fast, through a real sound thread with the sample-rate calibrator on
// GPS pulses: the chunks reach the analyser ring with GPS time and the calibrated rate.
#include "config/receiver_settings.h"
#include "engine/audio_settings.h"
#include "engine_test_support.h"
#include "media/audio_file_types.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "references/references_signals.h"
#include "support/test_support.h"

namespace gps_pulse_file_test {

namespace {

using engine_test::EngineTest;

constexpr double kRate = 48000.0;
constexpr double kTrueRate = kRate * (1.0 + 3e-6);
constexpr double kFileStart = 1.7e9 + 0.25;  // the recorder's clock at the first sample
constexpr double kClockAhead = 0.2;          // ... ran 0.2 s ahead of GPS time

class GpsPulseFile : public EngineTest {
protected:
    void TearDown() override
    {
        SOUND_InputFile.CloseFile();
        FREQCAL_Free(&SRCalibrator);
        FREQCAL_Free(&FOCalibrator);
        GPS_Init(GPS_KIND_NMEA);
        EngineTest::TearDown();
    }
    test_support::TempDir dir;
};

TEST_F(GpsPulseFile, ChunksCarryGpsTimeAndTheCalibratedRate)
{
    const std::string path = dir.file("pps_nmea.wav");
    const double seconds = 24.0;
    references_test::GpsAudioSource source(kTrueRate, kFileStart - kClockAhead, true, false);
    {
        const int frames = static_cast<int>(kRate * seconds);
        std::vector<float> samples(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) samples[static_cast<size_t>(i)] = source(i);
        C_AnyAudioFileIO out;
        T_ChunkInfo ci = engine_test::Chunk(frames, kRate, kFileStart);
        ci.ChannelsPerSample = 1;
        ASSERT_EQ(out.OutOpen(path.c_str(), 0, 0, AUDIO_OUT_INF1, 16, 1, &ci, 0.0, ' '), 1);
        ASSERT_EQ(out.WriteSamples(samples.data(), &ci, nullptr), frames);
        out.CloseFile();
    }
    GPS_Init(GPS_KIND_NMEA);
    UConfig.Analyser[0].ConnectSpectrumTo = NODE_L1;
    UConfig.Analyser[0].ConnectSpectrumTo_Q = 0;
    UConfig.Analyser[0].Channel[0].RateDivisor = 1;
    UConfig.Analyser[0].Channel[0].ComplexFFT = 0;
    UConfig.SrCalEnabled = 1;
    UConfig.SrCalConnectTo = NODE_L0;
    UConfig.Algorithm = CFG_SRCAL_ALGO_GPS_PULSE_NMEA;
    UConfig.SrCalRefFrequency = 1.0;
    UConfig.RefPeriodicity = 9600.0;
    UConfig.RefPulseWidth = 0.0;
    UConfig.MaxOffset_ppm = 100.0;
    UConfig.SrCalAverages = 60;
    UConfig.UpdateCycle = 1.0;
    UConfig.NMEA_late = 1;
    UConfig.MeasureOnly = 0;
    SOUND_CircuitRequest.store(1);
    SOUND_CalibratorRequest.store(1);
    SOUND_Housekeeping();
    ASSERT_EQ(SRCalibrator.Algorithm, CFG_SRCAL_ALGO_GPS_PULSE_NMEA);
    ASSERT_EQ(BigBuffers[0].load()->Enabled.load(), 1);
    ASSERT_TRUE(engine_test::PlayFileThroughSoundThread(path, 6000));

    EXPECT_NEAR(SRCalibrator.PulseDetector.AveragedRate, kTrueRate, kRate * 0.02e-6);
    T_BigBuf* ring = BigBuffers[0].load();
    T_BigBufStatus status{};
    ASSERT_EQ(BIGBUF_GetStatus(ring, &status), 1);
    ASSERT_GE(status.WriteCounter, static_cast<uint64_t>(20 * kRate));
    // A stretch from the last seconds, read by its index.
    uint64_t readIndex = status.WriteCounter - 20000;
    const uint64_t first = readIndex;
    std::vector<float> values(1000);
    T_ChunkInfo info;
    ChunkInfo_Init(&info);
    ASSERT_EQ(BIGBUF_ReadSamples(ring, 0, 1000, &readIndex, &info, values.data()), 1000);
    EXPECT_EQ(info.ValidityFlags & 0x1Eu, 0x1Eu);
    EXPECT_NEAR(info.PrecSamplingRate, kTrueRate, kRate * 0.05e-6);
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(info.UnixTime)), source.GpsTime(static_cast<int64_t>(first)),
                100e-6);
    // The NMEA in the audio reached the global fix.
    EXPECT_GT(GPS_ReadFix().nRMC, 15);
}

}  // namespace

}  // namespace gps_pulse_file_test
