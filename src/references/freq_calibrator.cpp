// The frequency calibrators' set-up, per-chunk front end (mixer and decimator), rate model,
// status reporting and the calibrated-rate query.
#include "references/freq_calibrator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "dsp/cosine_table.h"
#include "dsp/time_base.h"

T_FREQ_CALIBRATOR SRCalibrator;
T_FREQ_CALIBRATOR FOCalibrator;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

bool IsValid(const T_FREQ_CALIBRATOR* cal)
{
    return cal != nullptr && cal->Magic.load(std::memory_order_acquire) == FREQCAL_MAGIC;
}

}  // namespace

void FREQCAL_SetStatus(T_FREQ_CALIBRATOR* cal, int id, int status, const char* text)
{
    cal->Status = status;
    if (id == cal->MessageId) return;
    cal->MessageId = id;
    std::snprintf(cal->StatusText, sizeof cal->StatusText, "%s", text);
    ++cal->MessageCount;
}

void FREQCAL_Init(T_FREQ_CALIBRATOR* cal, int isSampleRateCalibrator, int algorithm, double nominalRate,
                  double refFrequency, double periodicity, double pulseWidth, double bandwidth, double updateCycle,
                  double maxOffsetPpm, int minRefAmpl, int averages, int fullReset)
{
    if (cal == nullptr) return;
    DEC_InitCosTable();
    if (fullReset != 0) {
        if (cal->Magic.load() == FREQCAL_MAGIC) PULSEDET_Free(&cal->PulseDetector);
        cal->Magic.store(0);
        std::memset(static_cast<T_FreqCalibratorFields*>(cal), 0, sizeof(T_FreqCalibratorFields));
        cal->RampRate0 = cal->RampRate1 = nominalRate;
        FREQCAL_SetStatus(cal, 1, FREQCAL_STATUS_COLLECTING, "Init..");
    }
    cal->NominalSampleRate = nominalRate;
    cal->BankSampleRate = nominalRate;
    cal->MaxOffset_ppm = maxOffsetPpm;
    cal->IsSampleRateCalibrator = isSampleRateCalibrator != 0 ? 1 : 0;
    cal->Algorithm = algorithm;
    cal->UpdateCycle = std::clamp(updateCycle, 1.0, 300.0);
    if (!(cal->UpdateCycle >= 1.0)) cal->UpdateCycle = 1.0;  // NaN
    cal->RefFrequency = cal->NcoFrequency = cal->InitialRefFrequency = refFrequency;
    cal->RefPeriodicity = periodicity;
    cal->RefPulseWidth = pulseWidth;
    cal->MeasurementCount = 0;

    const double bw = bandwidth >= 0.1 ? bandwidth : 0.1;
    if (fullReset != 0 || bw != cal->CalibBandwidth) {
        cal->CalibBandwidth = bw;
        const double wanted = std::trunc(nominalRate / (2.0 * bw));
        const int32_t ratio = wanted >= 4.0 ? static_cast<int32_t>(std::min(wanted, 1e9)) : 4;
        cal->DecimationRatio = DEC_PlanStages(cal->Stages, DEC_MAX_STAGES, ratio, &cal->ActiveStages);
    }

    cal->MinRefAmpl = static_cast<double>(minRefAmpl);
    std::fill(std::begin(cal->AvgRing), std::end(cal->AvgRing), 0.0f);
    cal->AvgRingIndex = cal->AvgRingFill = 0;
    cal->Averages = std::clamp(averages, 1, FREQCAL_MAX_AVERAGES);
    cal->AveragedRate = nominalRate;
    cal->ElapsedTime = 0.0;

    const double block = std::round(nominalRate * cal->UpdateCycle);
    cal->BlockLength = block > 0.0 ? static_cast<int32_t>(std::min(block, 2e9)) : 0;
    cal->BankCentreFreq = cal->RefFrequency;
    cal->UseFft = 0;
    if (algorithm == FREQCAL_ALGO_MSK) {
        if (cal->DecimationRatio > 1) {
            cal->BankSampleRate = nominalRate / cal->DecimationRatio;
            cal->BankCentreFreq = 0.0;
            cal->BlockLength /= cal->DecimationRatio;
        }
        cal->UseFft = 1;
        int length = 16;
        while (length < cal->BlockLength && length < FREQCAL_MAX_FFT) length *= 2;
        cal->BlockLength = cal->BinCount = length;
        cal->BinSpacing = cal->BankSampleRate / length;
    }
    cal->BlockCount = 0;
    if (algorithm == FREQCAL_ALGO_GOERTZEL && cal->BlockLength > 0) {
        cal->BinSpacing = cal->BankSampleRate / cal->BlockLength;
        const double bins = std::trunc(bw / cal->BinSpacing + 1.499);
        cal->BinCount = static_cast<int32_t>(std::clamp(bins, 3.0, static_cast<double>(GOERTZEL_MAX_FILTERS)));
        const double first = cal->BankCentreFreq - cal->BinSpacing * ((cal->BinCount - 1) / 2);
        cal->Bank.Init(cal->BlockLength, cal->BinCount, GOERTZEL_OPT_RAISED_COSINE, cal->BankSampleRate, first,
                       cal->BinSpacing);
        std::fill(cal->Bins, cal->Bins + GOERTZEL_MAX_FILTERS, T_ComplexFloat{0.0f, 0.0f});
        std::fill(cal->PrevBins, cal->PrevBins + GOERTZEL_MAX_FILTERS, T_ComplexFloat{0.0f, 0.0f});
    }

    PULSEDET_Init(&cal->PulseDetector, nominalRate, refFrequency, pulseWidth, cal->UpdateCycle, maxOffsetPpm,
                  algorithm == FREQCAL_ALGO_GPS_NMEA ? static_cast<int>(periodicity) : 0, &GpsFix);
    if (cal->Averages > 1) cal->PulseDetector.Averages = cal->Averages;

    FREQCAL_SetStatus(cal, 2, FREQCAL_STATUS_COLLECTING, "Collecting data for 1st block");
    FREQCAL_PublishShown(cal);
    cal->Magic.store(FREQCAL_MAGIC, std::memory_order_release);
    cal->ReinitRequest.store(0);
}

void FREQCAL_Free(T_FREQ_CALIBRATOR* cal)
{
    if (!IsValid(cal)) return;
    PULSEDET_Free(&cal->PulseDetector);
    cal->Magic.store(0);
}

int FREQCAL_SetScopeOptions(T_FREQ_CALIBRATOR* cal, int options)
{
    if (cal == nullptr) return 0;
    cal->ScopeOptions = options;
    cal->PulseDetector.ScopeChannel = options;
    return 1;
}

const char* FREQCAL_GetScopeChannelName(int algorithm, int channel)
{
    static const char* const kGps[5] = {"Interpolated PPS signal", "Filter Kernel (impulse resp.)",
                                        "Raw Input Pulse (PPS)", "Sync'd Input Waveform", "Sync'd Processed Waveform"};
    if (algorithm >= 0 && algorithm <= 2) return channel == 0 ? "Spectrum" : "---";
    if ((algorithm == 3 || algorithm == 4) && channel >= 0 && channel <= 4) return kGps[channel];
    return "---";
}

void FREQCAL_PublishShown(T_FREQ_CALIBRATOR* cal)
{
    if (cal == nullptr) return;
    T_FreqCalShown v{};
    v.Algorithm = cal->Algorithm;
    v.UpdateCount = cal->UpdateCount;
    v.MessageCount = cal->MessageCount;
    v.Status = cal->Status;
    v.MeasurementCount = cal->MeasurementCount;
    v.BlockCount = cal->BlockCount;
    v.DecimationRatio = cal->DecimationRatio;
    for (int i = 0; i < DEC_MAX_STAGES; ++i) v.StageRatios[i] = cal->Stages[i].Ratio;
    v.AveragedRate = cal->AveragedRate;
    v.NominalSampleRate = cal->NominalSampleRate;
    v.Deviation_ppm = cal->Deviation_ppm;
    v.RefAmplitude = cal->RefAmplitude;
    v.BroadbandAmplitude = cal->BroadbandAmplitude;
    v.SSN_dB = cal->SSN_dB;
    v.LastPhase = cal->LastPhase;
    v.LockPhase = cal->LockPhase;
    v.DeltaPhi = cal->DeltaPhi;
    v.MeasuredCarrier = cal->MeasuredCarrier;
    v.ErrorIntegral = cal->ErrorIntegral;
    v.BinSpacing = cal->BinSpacing;
    v.MeasuredFrequency = cal->MeasuredFrequency;
    v.AverageOffset = cal->AverageOffset;
    std::snprintf(v.StatusText, sizeof v.StatusText, "%.*s", static_cast<int>(sizeof cal->StatusText - 1),
                  cal->StatusText);
    const T_PULSE_DETECTOR& d = cal->PulseDetector;
    v.PulseStatusCount = d.StatusChangeCount;
    std::snprintf(v.PulseStatusText, sizeof v.PulseStatusText, "%.*s", static_cast<int>(sizeof d.StatusText - 1),
                  d.StatusText);
    for (int i = 0; i < 4; ++i) {
        std::snprintf(v.PulseInfo[i], sizeof v.PulseInfo[i], "%.*s", PULSEDET_INFO_SIZE - 1, d.Info[i]);
    }
    cal->Shown.Write(v);
}

T_FreqCalShown FREQCAL_ReadShown(const T_FREQ_CALIBRATOR* cal)
{
    if (cal == nullptr) return T_FreqCalShown{};
    return cal->Shown.Read();
}

namespace {

void ProcessChunk(T_FREQ_CALIBRATOR* cal, const float* samples, const float* second, T_ChunkInfo* chunkInfo);

}  // namespace

void FREQCAL_ProcessSamples(T_FREQ_CALIBRATOR* cal, const float* samples, const float* second,
                            T_ChunkInfo* chunkInfo)
{
    if (cal == nullptr || chunkInfo == nullptr || samples == nullptr || !IsValid(cal)) return;
    ProcessChunk(cal, samples, second, chunkInfo);
    FREQCAL_PublishShown(cal);
}

namespace {

void ProcessChunk(T_FREQ_CALIBRATOR* cal, const float* samples, const float* second, T_ChunkInfo* chunkInfo)
{
    if (cal->NominalSampleRate < 1.0 || !(chunkInfo->PrecSamplingRate >= 1.0)) {
        cal->Status = FREQCAL_STATUS_ERROR;
        return;
    }
    const int n = chunkInfo->NrOfSamplePoints;
    cal->ChunkSampleRate = chunkInfo->PrecSamplingRate;
    cal->ChunkValueRange = chunkInfo->SampleValueRange;
    const double step =
        cal->IsSampleRateCalibrator != 0 ? 1.0 / cal->NominalSampleRate : 1.0 / chunkInfo->PrecSamplingRate;
    cal->ChunkSampleIndex = chunkInfo->TotalSampleCounter;

    if (cal->Algorithm == FREQCAL_ALGO_GPS_NMEA || cal->Algorithm == FREQCAL_ALGO_GPS_PULSE) {
        T_PULSE_DETECTOR& d = cal->PulseDetector;
        if (PulseDet(&d, samples, chunkInfo) != 0) {
            cal->CurrentRate = d.MeasuredRate;
            cal->Deviation_ppm = (d.MeasuredRate / cal->NominalSampleRate - 1.0) * 1e6;
            cal->AveragedRate = d.AveragedRate;
            if (d.PulsePeriod > 0.0) cal->MeasuredCarrier = cal->NominalSampleRate / d.MeasuredRate / d.PulsePeriod;
            FREQCAL_SetStatus(cal, 3, FREQCAL_STATUS_OK, "Ok.");
            ++cal->BlockCount;
            ++cal->MeasurementCount;
        }
        cal->Status = d.StatusCode;
        cal->UpdateCount = d.StatusChangeCount + d.EvaluationCount;
        return;
    }
    if (cal->Algorithm == FREQCAL_ALGO_GOERTZEL) {
        cal->Bank.ProcessSamples(samples, second, n, FREQCAL_GoertzelBlock, cal);
        return;
    }

    const double increment = kTwoPi * cal->NcoFrequency / cal->NominalSampleRate;
    for (int k = 0; k < n; ++k) {
        cal->ElapsedTime += step;
        const float c = static_cast<float>(std::cos(cal->NcoPhase));
        const float s = static_cast<float>(std::sin(cal->NcoPhase));
        cal->NcoPhase += increment;
        if (cal->NcoPhase > kTwoPi) cal->NcoPhase -= kTwoPi;
        const float x = samples[k];
        float re, im;
        if (second != nullptr) {
            const float y = second[k];
            re = x * c + y * s;
            im = x * s - y * c;
        } else {
            re = x * c;
            im = x * s;
        }
        bool out = true;
        bool probed = false;
        int32_t product = 1;
        for (int st = 0; st < DEC_MAX_STAGES; ++st) {
            T_DecimatorStage& stage = cal->Stages[st];
            if (stage.Ratio <= 1) continue;
            product *= stage.Ratio;
            const float inRe = re, inIm = im;
            out = DEC_RunStage(stage, re, im);
            if (!probed && product * 20 >= cal->DecimationRatio) {
                probed = true;
                const float pr = out ? re : inRe, pi = out ? im : inIm;
                cal->AmplitudeSum += 2.0 * std::sqrt(static_cast<double>(pr) * pr + static_cast<double>(pi) * pi);
                ++cal->AmplitudeCount;
            }
            if (!out) break;
        }
        if (!out) continue;
        if (cal->Algorithm == FREQCAL_ALGO_PHASE_METER) FREQCAL_PhaseMeter(cal, re, im);
        else if (cal->Algorithm == FREQCAL_ALGO_MSK) FREQCAL_MskSample(cal, re, im);
    }
}

}  // namespace

void FREQCAL_UpdateRateModel(T_FREQ_CALIBRATOR* cal, double d, double blockSeconds, bool goertzelPath)
{
    const double n = cal->NominalSampleRate;
    const double lo = n * (1.0 - cal->MaxOffset_ppm * 1e-6);
    const double hi = n * (1.0 + cal->MaxOffset_ppm * 1e-6);
    const auto inWindow = [&](double r) { return r >= lo && r <= hi; };
    const double oldRamp1 = cal->RampRate1;
    cal->PreviousRate = (goertzelPath && !inWindow(cal->CurrentRate)) ? d : cal->CurrentRate;
    cal->CurrentRate = d;
    cal->AveragedRate = d;
    cal->RampRate0 = oldRamp1;
    const double t = blockSeconds > 0.0 ? blockSeconds : 1.0;
    // The Goertzel path counts its block after the model, the MSK path before it.
    const int block = goertzelPath ? cal->BlockCount + 1 : cal->BlockCount;
    if (goertzelPath) {
        if (block >= 4 && inWindow(oldRamp1)) cal->ErrorIntegral += t * 0.5 * (oldRamp1 - d);
        else if (block < 4) cal->ErrorIntegral = 0.0;
        cal->RampRate1 = 2.0 * cal->CurrentRate - cal->PreviousRate - cal->ErrorIntegral * 0.1 / t;
    } else if (block >= 4) {
        cal->ErrorIntegral += t * 0.5 * (oldRamp1 - d);
        cal->RampRate1 = 2.0 * cal->CurrentRate - cal->PreviousRate - cal->ErrorIntegral * 0.1 / t;
    } else {
        cal->ErrorIntegral = 0.0;
        cal->RampRate1 = cal->CurrentRate;
    }
    cal->RampIndex0 = cal->ChunkSampleIndex;
    const int64_t perBlock = goertzelPath ? static_cast<int64_t>(cal->BlockLength)
                                          : static_cast<int64_t>(cal->BlockLength) * cal->DecimationRatio;
    cal->RampIndex1 = cal->RampIndex0 + perBlock;
}

double FREQCAL_GetSampleRateAt(const T_FREQ_CALIBRATOR* cal, int64_t sampleIndex)
{
    if (cal == nullptr) return 0.0;
    const double nominal = cal->NominalSampleRate;
    const double lo = nominal * (1.0 - cal->MaxOffset_ppm * 1e-6);
    const double hi = nominal * (1.0 + cal->MaxOffset_ppm * 1e-6);
    const int64_t span = cal->RampIndex1 - cal->RampIndex0;
    if (span <= 1) return nominal;
    const double r0 = cal->RampRate0, r1 = cal->RampRate1;
    if (!(r0 >= lo && r0 <= hi && r1 >= lo && r1 <= hi)) return nominal;
    const int64_t d = sampleIndex - cal->RampIndex0;
    double r;
    // Beyond two spans the ramp's own ends hold: the newer rate after it, the older before.
    if (d > 2 * span) r = r1;
    else if (d < -2 * span) r = r0;
    else r = static_cast<double>(r0 + (static_cast<long double>(r1) - r0) * d / span);
    return std::clamp(r, lo, hi);
}

double SRCAL_GetSystemMinusReferenceTime()
{
    return PULSEDET_GetPublishedTimes(&SRCalibrator.PulseDetector).SystemMinusGps;
}

double SRCAL_GetReferenceAge()
{
    const T_PulseDetTimes t = PULSEDET_GetPublishedTimes(&SRCalibrator.PulseDetector);
    if (t.ReferenceTime <= 0.0) return 1e9;
    return (TIM_GetSystemUnixTime() - t.SystemMinusGps) - t.ReferenceTime;
}
