// The spectrum player: turns the complex spectra kept in the spectrum buffer back into audio.
// Each spectrum becomes one inverse FFT; consecutive frames are overlap-added by half their
// length into an output ring that the sound thread drains. The band can be limited (with
// raised-cosine edges) and shifted, the speed changed through the inverse-FFT length, and a
// time range played once, looped, or followed to the end of the buffer.
//
// Threads: everything but ReadAudio runs on the main thread. ReadAudio runs on the sound
// thread. The two meet at the ring: the main thread writes ahead of the write index and
// publishes it, the sound thread reads up to it and publishes the read index. The ring is
// replaced or freed only after the state is 0 and no reader is inside ReadAudio: the reader
// marks itself busy before it looks at state or ring, so the main thread's wait on that mark
// is a real hand-over.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "dsp/spectrum_record.h"

class CSpectrumBuffer;

class CSpectrumPlayer {
public:
    CSpectrumPlayer() = default;
    virtual ~CSpectrumPlayer();
    CSpectrumPlayer(const CSpectrumPlayer&) = delete;
    CSpectrumPlayer& operator=(const CSpectrumPlayer&) = delete;

    void SetSpectrumBuffer(CSpectrumBuffer* buffer);
    // Stops, detaches the buffer, waits for the reader and frees ring and work spectra.
    void FreeBuffers();

    const char* GetStatusText() const { return statusText_; }
    void ClearStatusText() { statusText_[0] = '\0'; }

    void SetTimeRange(double t1, double t2);
    void SetInputFrequencyRange(double f1, double f2);
    void SetSpectrumLength(int32_t bins);
    void SetOutputSampleRate(double rate) { outputRate_ = rate; }
    void SetOutputBaseFrequency(double frequency) { foutMin_ = frequency; }
    void SetGain_dB(double dB);
    double GetGain_dB() const;
    void SetSpeed(double speed);
    double GetSpeed() const;
    void SetEndMode(int32_t mode) { endMode_ = mode; }
    void SetFreqLimit(bool on) { freqLimit_ = on; }
    void SetFreqShift(bool on) { freqShift_ = on; }

    int32_t GetState() const { return state_.load(); }
    double GetPlayTime() const { return playTime_; }
    double GetStartTime() const { return startTime_; }
    double GetEndTime() const { return endTime_; }
    double GetInputFreqMin() const { return finMin_; }
    double GetInputFreqMax() const { return finMax_; }
    int32_t GetEndMode() const { return endMode_; }
    int32_t GetFftLength() const { return fftLength_; }
    int32_t GetSpectrumLength() const { return inputBins_; }
    bool GetFreqLimit() const { return freqLimit_; }
    bool GetFreqShift() const { return freqShift_; }
    double GetOutputBaseFrequency() const { return foutMin_; }
    double GetOutputSampleRate() const { return outputRate_; }

    bool Start();
    void Stop() { state_.store(0); }
    bool SetPlayPosition(double unixTime);

    int32_t GetBufferedSamples() const;
    // Buffered samples per ring channel; reads only what the sound thread may read.
    int32_t GetBufferedFrames() const { return GetBufferedSamples() / std::max(1, ringChannels_.load()); }
    double GetBufferedSeconds() const;

    int32_t FrequencyToBin(double frequency) const;
    double BinToFrequency(int32_t bin) const;

    // Main-thread synthesis step of one timer tick: at most 20 frames.
    void ProcessSpectra();

    // Sound thread: n frames into left (and right with two channels), added when add is set.
    // Only buffered frames are delivered; the rest stays silent. Always 1.
    int ReadAudio(int n, int channels, float* left, float* right, bool add);

private:
    // State 0, then waits until no reader is inside ReadAudio: from then on the ring is the
    // main thread's alone.
    void StopAndWaitForReader();
    bool EnsureRing(int32_t channels);
    void ReleaseRing();
    void OnEndOfRange(bool justFetched);
    void BeginDrain();
    void ServeDrain(int32_t channels);
    bool FetchSet(int32_t channels, int32_t stride);
    bool SkipToComplexSpectrum();
    void BuildTaperWindow(int32_t h, int32_t t, int32_t u, int32_t m);
    void SynthesiseFrame(int32_t channels);
    bool HasRoomForFrame(int32_t channels) const;

    double startTime_ = 0.0, endTime_ = 0.0;
    double finMin_ = 0.0, finMax_ = 3000.0;
    double foutMin_ = 0.0;
    double playTime_ = 0.0;
    std::atomic<int32_t> state_{0};
    CSpectrumBuffer* buffer_ = nullptr;
    int32_t inputBins_ = 16384;
    int32_t fftLength_ = 16384;
    double outputRate_ = 11025.0;
    double gain_ = 1.0;
    // The ring: size a power of two (0 = none); indices are slot positions below the size.
    std::atomic<float*> ring_{nullptr};
    std::atomic<int32_t> ringSize_{0};
    std::atomic<int32_t> writeIndex_{0};
    std::atomic<int32_t> readIndex_{0};
    std::atomic<int32_t> ringChannels_{1};
    std::atomic<int32_t> readerBusy_{0};
    int32_t endMode_ = 0;
    bool freqLimit_ = false, freqShift_ = false;
    std::vector<float> taper_;
    int32_t taperBins_[4] = {0, 0, 0, 0};
    bool taperRebuild_ = false, taperValid_ = false;
    uint64_t playIndex_ = 0;
    bool havePlayIndex_ = false;
    T_SPECTRUM* work_[2] = {nullptr, nullptr};
    T_SPECTRUM* probe_ = nullptr;  // the records looked at while skipping unplayable ones
    bool fetched_ = false;
    // The range has ended and the ring is being played out before the state goes to 0.
    bool draining_ = false, drainTailPending_ = false;
    int32_t drainIdleTicks_ = 0, drainLastBuffered_ = -1;
    double drainEndPlayTime_ = 0.0;  // the play time once the player has stopped
    int32_t frameCounter_ = 0;
    char statusText_[88] = "";
    // Frame scratch, kept between frames (M floats each).
    std::vector<float> re_, im_;
};

// The program's one player.
extern CSpectrumPlayer SpectrumPlayer;

// Configures the program's player from the settings (rate, gain, end mode, speed, band, shift)
// and starts it; 1 when it plays.
struct T_SpectrumReplaySettings;
int StartSpectrumPlayer(const T_SpectrumReplaySettings* settings);

// Registers the program's player with the engine, which mixes its audio into the output,
// starts it for a replay and has it synthesise on the main timer.
void SPECDISP_RegisterSpectrumPlayer();
