// The four black boxes of the processing chain (left and right input, left and right output):
// each a fixed order of optional stages (adder/multiplier, band-pass, limiter, noise blankers,
// DC reject, delay line, demodulator, de-emphasis, hum filter, AGC, chirp filter), configured
// from its copy of the settings record.
#pragma once

#include <atomic>
#include <cstdint>

#include "config/blackbox_settings.h"
#include "dsp/am_fm_demodulator.h"
#include "dsp/chirp_filter.h"
#include "dsp/chunk_info.h"
#include "dsp/dsp_maths.h"
#include "dsp/hum_filter.h"
#include "dsp/noise_blanker.h"

inline constexpr int SOUND_LIMITER_AVERAGE_STAGES = 20;

struct tSoundBlackbox {
    T_BlackboxConfig Config;  // the copy in force
    int32_t ReinitFlag;       // forces a new configuration at the next chunk (rate changed)
    int32_t ComponentNr;      // 55 + index
    int32_t ChangeFlag;       // set by the windows after a change
    float DcAverage;
    T_DigitalFilter Bandpass;
    float* DelayLine;  // "SndBoxQ"
    int32_t DelayLength;
    int32_t DelayIndex;
    CHumFilter HumFilter;
    TChirpFilter ChirpFilter;
    CAmFmDeModulator Demodulator;
    float DeemphState;
    CNoiseBlanker NoiseBlanker;
    float LimiterAverage[SOUND_LIMITER_AVERAGE_STAGES];  // cascade of smoothed RMS values
    double LimiterHeadroom;  // dB between the clip level and the chunk's peak
    double OutputFreqLow;    // Hz at the box's output
    double OutputFreqHigh;
    // The range the circuit's editor offers for DeModFC; 0 and 0 until the box sets them.
    double DeModFcMinimum;
    double DeModFcMaximum;
    // A momentary AGC gain (dB) that the main thread asks for; NaN = none. The AGC takes it
    // over at the start of its next chunk, so the main thread never writes the running state.
    std::atomic<double> AgcGainRequest;
    double AgcEnvelope;
    std::atomic<double> AgcGain;  // dB; read by the windows and the interpreter
    char LimiterLevelInForce;     // 'A' above full scale, 'B' above the average
    char LimiterClipIndicator;    // 'C' when the last chunk was clipped, else '?'
    T_ChunkInfo LastRunInfo;      // the record of the channel it ran on last (rate, time)
    // What the circuit window's popup shows of the running box, published after each chunk.
    struct {
        std::atomic<int32_t> CompType{0};  // of the copy in force
        std::atomic<float> DcOffset{0.0f};
        std::atomic<double> LimiterHeadroom{0.0};  // dB below clipping (negative: above)
        std::atomic<float> LimiterAverage{0.0f};
        std::atomic<char> LimiterState{'?'};
        // The box's symbol on its panel: the clip indicator of the last chunk.
        std::atomic<char> Symbol{'?'};
        std::atomic<double> NbAverage_dB{0.0};
        std::atomic<double> NbPeak_dB{0.0};
        std::atomic<int32_t> DelaySamples{0};
    } Shown;
};

// The sound thread's; SOUND_Init sets them up before the thread starts.
extern tSoundBlackbox SOUND_Blackboxes[CFG_NUM_BLACKBOXES];

// Gives every box its initial state (settings cleared but BypassGain 1, filters and averages
// cleared) and its component number; frees what the boxes hold.
void SOUND_ResetBlackboxes();
void SOUND_FreeBlackboxes();

// Applies the box's settings copy to its stage objects at the rate of its node. Returns 1.
int SOUND_ConfigureBlackbox(tSoundBlackbox* box);

// Runs the box's stages: 1 when a stage wrote the output, 0 when none ran (the input is copied
// to the output), 3 on an error (the later stages do not run).
int SOUND_RunBlackbox(const float* input, const float* otherInput, float* output, float* secondaryOutput,
                      const T_ChunkInfo* chunkInfo, tSoundBlackbox* box);

// The AGC stage.
void SOUND_RunBlackboxAGC(const float* input, float* output, const T_ChunkInfo* chunkInfo, tSoundBlackbox* box);
