// The PSK demodulator of a digimode channel: mixes the receive frequency to zero, decimates to
// about 20 samples per symbol, filters with a wide and a narrow low-pass, finds the symbol
// timing from the average power at each position within the symbol, decides symbols with a
// differential detector over the last four symbols (a 16-state Viterbi decoder for QPSK),
// decodes Varicode, measures the quality for the squelch and corrects the frequency (AFC).
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/decimating_buffer.h"

struct T_ChunkInfo;
struct t_DigM_Settings;
struct t_DigM_ModeParams;
struct t_DigM_ModemBuffer;

constexpr int PSKDET_MAX_TAPS = 199;
constexpr int PSKDET_MAX_SYMBOL_SAMPLES = 612;

class CPSKDet {
public:
    CPSKDet();
    virtual ~CPSKDet();
    CPSKDet(const CPSKDet&) = delete;
    CPSKDet& operator=(const CPSKDet&) = delete;

    bool Init(t_DigM_Settings* settings, t_DigM_ModeParams* params, t_DigM_ModemBuffer* modem,
              double sampleRate);
    double ProcessSamples(const float* i, const float* q, const T_ChunkInfo* chunkInfo,
                          double frequency);
    double GetDecimatedSampleRate() const;

    // Read by the tests and the terminal's debugging information.
    int GetTapCount() const { return tapCount_; }
    int GetDecimationRatio() const { return ratio_; }
    int GetSamplesPerSymbol() const { return samplesPerSymbol_; }
    const double* GetWideTaps() const { return wide_; }
    const double* GetNarrowTaps() const { return narrow_; }

    // The two fixed 79-tap low-passes of a decimated rate near 20 times the symbol rate (the
    // wide one passes to 0.045 and stops from 0.07 of the rate, the narrow one 0.025 / 0.05).
    static const double* Wide79();
    static const double* Narrow79();

private:
    static void DesignLowpass(double edge, int taps, double* coefficients);
    void FilterSample(double r, double i);
    void NormaliseAmplitude();
    bool BitSync();
    void DecideSymbol();
    void UpdateQuality(double angle);
    int DecideBpskBit() const;
    void ComputeQpskMetrics();
    int ViterbiStep();
    void EmitBit(int bit);
    void StoreScopeSample();

    CSoundDecimatingBuffer decimator_;
    int32_t initialised_ = 0;
    t_DigM_Settings* settings_ = nullptr;
    t_DigM_ModeParams* params_ = nullptr;
    t_DigM_ModemBuffer* modem_ = nullptr;
    double fs_ = 1.0;
    double sampleInterval_ = 1.0;
    double decimatedInterval_ = 0.0;
    double symbolPeriod_ = 0.032;
    int ratio_ = 1;
    int tapCount_ = PSKDET_MAX_TAPS;
    double delay_[PSKDET_MAX_TAPS][2] = {};
    int delayPos_ = 0;
    double wide_[PSKDET_MAX_TAPS] = {};
    double narrow_[PSKDET_MAX_TAPS] = {};
    double Wr_ = 0, Wi_ = 0, Nr_ = 0, Ni_ = 0;
    double level_ = 0.0;
    int samplesPerSymbol_ = 1;
    double power_[PSKDET_MAX_SYMBOL_SAMPLES + 1] = {};
    int position_ = 0;
    int samplingPosition_ = 0;
    int bestPosition_ = 5;
    double symbolPhase_ = 0.0;
    double zx_[4] = {}, zy_[4] = {};
    double errorAverage_ = 0.4;
    int reversalRun_ = 0;
    int steadyRun_ = 0;
    double afcError_ = 0.0;
    double afcSum_ = 0.0;
    int afcCount_ = 0;
    double previousFrequency_ = 1000.0;
    double oqpskDelay_[100] = {};
    int oqpskIndex_ = 0;
    int oqpskLength_ = 0;
    double distance_[4] = {};
    double metric_[16] = {};
    uint32_t history_[16] = {};
    uint16_t varicodeRegister_ = 0;
    bool varicodePrevZero_ = false;
    uint8_t decode_[2048] = {};
    double sampleTime_ = 0.0;
    int modulation_ = 8;
    uint32_t random_ = 1;
    std::vector<float> work_;
};
