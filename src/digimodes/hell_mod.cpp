// Parallel, sequential and chirped Hellschreiber columns.
#include "digimodes/hell_mod.h"

#include <cmath>
#include <cstring>

#include "digimodes/shaping_ramp.h"
#include "dsp/cosine_table.h"
#include "dsp/fft_plan_cache.h"
#include "dsp/fft_wrappers.h"
#include "util/memory.h"

namespace {

// Turns columns of pixels into audio in one of three ways that Modulate picks from the settings:
// rows sounding together, lit rows one after another, or a chirp built by inverse FFT. The first
// two run a column clock and fetch pixels through NextColumn; the chirped way plays out a buffer
// and has BuildChirpColumn refill it when it is used up. Init has to run first, as Modulate
// returns 0 until then. The three share the current column, the shaping ramp and the transmit
// state, where an end request takes effect at the next column boundary.
float* AllocZeroed(const char* tag, int count)
{
    auto* p = static_cast<float*>(UTL_NamedMalloc(tag, count * static_cast<int32_t>(sizeof(float))));
    if (p != nullptr) std::memset(p, 0, static_cast<size_t>(count) * sizeof(float));
    return p;
}

void Free(float*& p)
{
    UTL_free(p);
    p = nullptr;
}

// Rounds up, so 1000 gives 10; for the power-of-two column lengths it is exact.
int Log2(int n)
{
    int k = 0;
    while ((1 << k) < n) ++k;
    return k;
}

}  // namespace

int HELL_ChirpColumnLength(double sampleRate, double symbolRate, int numPixels)
{
    const int g = symbolRate > 0.0 ? static_cast<int>(0.9 * sampleRate / symbolRate) : 0;
    int length = 256;
    while (length < HELL_MAX_CHIRP_LENGTH && (length < numPixels || length < g)) length *= 2;
    return length;
}

CHellMod::CHellMod() = default;

CHellMod::~CHellMod()
{
    // Deleted under the channel lock, so no block call runs: the arrays can go at once.
    initialised_ = 0;
    Free(chirp_);
    Free(chirpQuadrature_);
    Free(previousChirp_);
    Free(previousQuadrature_);
    Free(ramp_);
}

int CHellMod::Modulation() const
{
    return link_.Settings != nullptr ? link_.Settings->Modulation : DIGIM_MOD_MFSK;
}

bool CHellMod::Quadrature() const
{
    return link_.Settings != nullptr && link_.Settings->special_options == DIGIM_AUX_QUADRATURE;
}

void CHellMod::Init(const T_DigM_ModemLink& link, float sampleRate)
{
    DEC_InitCosTable();
    link_ = link;
    initialised_ = 1;
    sampleRate_ = sampleRate < 1.0F ? 11025.0 : sampleRate;
    samplePeriod_ = 1.0 / sampleRate_;
    columnTime_ = 0.0;
    const double symbolRate = link_.Settings != nullptr ? link_.Settings->symbol_rate : 0.0;
    columnPeriod_ = symbolRate > 0.0 ? 1.0 / symbolRate : 1.0;
    std::memset(&current_, 0, sizeof(current_));
    previous_ = current_;
    // Zero keeps ModulateParallel silent until a column arrives and makes that column compute the
    // row increments, since it counts at least 2 rows.
    rowCount_ = 0;
    fadePosition_ = 0.0F;
    target_ = previousAmplitude_ = 0.0F;
    rampIndex_ = segmentIndex_ = segmentCount_ = 0;
    currentIncrement_ = 0.0F;
    if (Modulation() == DIGIM_MOD_CHIRPED_MT) {
        // FFTW plans a new size slowly; the sound thread must only run an existing plan.
        const int log2Length = Log2(HELL_ChirpColumnLength(sampleRate_, symbolRate, 2));
        // BuildChirpColumn uses a complex transform for quadrature output and a real one
        // otherwise, so both are planned. The pixel count is not known yet, but it can affect the
        // length only above 256.
        FFTPLAN_GetFloatPlan(T_FftPlanKind::RealInverseInPlace, log2Length);
        FFTPLAN_GetFloatPlan(T_FftPlanKind::ComplexInPlace, log2Length);
    }
}

int CHellMod::StartPostamble()
{
    int32_t& state = TxState();
    // The column in progress still goes out whole, since the modulators look for the END state
    // when they need the next column.
    if (state != DIGIM_TXSTATE_START && state != DIGIM_TXSTATE_TEXT) return 0;
    state = DIGIM_TXSTATE_END;
    return 1;
}

void CHellMod::BuildShapingRamp(int length, double fraction)
{
    Free(ramp_);
    // The length stays 0 until a new ramp exists, so after a failed allocation the modulators
    // carry on without shaping.
    rampLength_ = 0;
    if (length < 2) return;
    ramp_ = AllocZeroed("HellRamp", length);
    if (ramp_ == nullptr) return;
    rampLength_ = length;
    DIGIM_FillShapingRamp(ramp_, length, fraction);
}

// Row 0 lies at the top of the shift and later rows step down: centre 1000, shift 70 and 7 rows
// give 1035 Hz for row 0 and 975 Hz for row 6. Reversed keying starts at 965 and climbs to 1025.
// rowCount_ must be set beforehand, or the step is a tenth of the shift.
double CHellMod::RowFrequency(int row) const
{
    const double fc = link_.Settings != nullptr ? link_.Settings->fc_tx : 0.0;
    const double shift = link_.Settings != nullptr ? link_.Settings->f_shift : 0.0;
    double step = rowCount_ > 0 ? shift / rowCount_ : shift * 0.1;
    double base = fc + shift / 2.0;
    if (link_.Settings != nullptr && link_.Settings->rev_keying != 0) {
        base = fc - shift / 2.0;
        step = -step;
    }
    return base - row * step;
}

float CHellMod::RowPhaseIncrement(int row) const
{
    return static_cast<float>(RowFrequency(row) * DEC_COS_TABLE_SIZE / sampleRate_);
}

// Restarts the phases as well, which breaks the waveform, so ModulateParallel calls it only when
// pixel count, carrier or shift has changed.
void CHellMod::UpdateRowIncrements()
{
    for (int i = 0; i < HELL_MAX_ROWS; ++i) {
        rowPhase_[i] = 0.0F;
        rowIncrement_[i] = RowPhaseIncrement(i);
    }
}

// The new buffers hold zeros, so the first column blended with them rises out of silence. If the
// main buffer cannot be had, previousLength_ stays 0 and switches the blending off.
void CHellMod::AllocOverlapBuffers(int length)
{
    Free(previousChirp_);
    Free(previousQuadrature_);
    previousLength_ = 0;
    previousChirp_ = AllocZeroed("HellOldV", length);
    if (previousChirp_ != nullptr) previousLength_ = length;
    if (Quadrature()) previousQuadrature_ = AllocZeroed("HellModQ", length);
}

bool CHellMod::NextColumn()
{
    // The old column is saved before the fetch because ModulateParallel fades from it to the new
    // one. At the end, or with nothing to send, the new one is blank and the fade runs down to
    // silence.
    previous_ = current_;
    int32_t& state = TxState();
    if (state == DIGIM_TXSTATE_END) {
        state = DIGIM_TXSTATE_FINISHED;
    } else if (link_.GetTxMessage != nullptr && link_.GetTxMessage(link_.User, link_.Channel, &current_) != 0) {
        return true;
    }
    for (float& v : current_.Pixels) v = 0.0F;
    return false;
}

int CHellMod::Modulate(float* left, float* right, int n)
{
    if (initialised_ == 0 || left == nullptr || n <= 0) return 0;
    switch (Modulation()) {
    case DIGIM_MOD_PARALLEL_MT: ModulateParallel(left, right, n); break;
    case DIGIM_MOD_CHIRPED_MT: ModulateChirped(left, right, n); break;
    default: ModulateSequential(left, right, n); break;
    }
    const int32_t state = TxState();
    return state != DIGIM_TXSTATE_OFF && state != DIGIM_TXSTATE_RECEIVING && state != DIGIM_TXSTATE_FINISHED ? 1 : 0;
}

void CHellMod::ModulateParallel(float* left, float* right, int n)
{
    const t_DigM_Settings* s = link_.Settings;
    if (right != nullptr) std::memset(right, 0, static_cast<size_t>(n) * sizeof(float));
    const bool quadrature = right != nullptr && Quadrature();
    const bool shaping = s != nullptr && s->pulse_shaping != 0 && s->shape_percent > 0.0;
    int rampN = 0;
    if (shaping) {
        // The ramp spans a whole column but in at most 1024 entries, so fadePosition_ (0 to 1) is
        // scaled to an index: a 4410-sample column halfway through reads entry 512.
        double length = columnPeriod_ * sampleRate_;
        if (length < 16.0) length = 16.0;
        if (length > 1024.0) length = 1024.0;
        rampN = static_cast<int>(length);
        if (rampN != rampLength_ || static_cast<int>(s->shape_percent) != rampPercent_) {
            rampPercent_ = static_cast<int>(s->shape_percent);
            BuildShapingRamp(rampN, s->shape_percent * 0.01);
        }
    }
    const float positionStep = static_cast<float>(1.0 / (columnPeriod_ * sampleRate_));
    for (int i = 0; i < n; ++i) {
        columnTime_ += samplePeriod_;
        if (columnTime_ > columnPeriod_) {
            // Subtracting keeps the overshoot, so rounding to whole samples does not add up over
            // many columns.
            columnTime_ -= columnPeriod_;
            fadePosition_ = 0.0F;
            if (NextColumn()) {
                int pixels = current_.NumPixels;
                if (pixels < 2) pixels = 2;
                if (pixels > HELL_MAX_ROWS) pixels = HELL_MAX_ROWS;
                const double fc = s != nullptr ? s->fc_tx : 0.0;
                const double shift = s != nullptr ? s->f_shift : 0.0;
                if (pixels != rowCount_ || fc != rowsFc_ || shift != rowsShift_) {
                    rowCount_ = pixels;
                    rowsFc_ = fc;
                    rowsShift_ = shift;
                    UpdateRowIncrements();
                }
                // Shared among the rows, so that 7 rows with pixels of 1 sum to no more than the
                // output level.
                outputLevel_ = static_cast<float>((s != nullptr ? s->output_level : 0.0) * 0.01 / rowCount_);
            }
        }
        if (rowCount_ < 1 || rowCount_ > HELL_MAX_ROWS) {
            left[i] = 0.0F;
            continue;
        }
        float c = 1.0F;
        if (shaping) {
            if (ramp_ != nullptr && rampLength_ > 2) {
                const int k = static_cast<int>(static_cast<float>(rampLength_) * fadePosition_);
                c = k < 0 ? 0.0F : (k >= rampLength_ ? 1.0F : ramp_[k]);
            }
            fadePosition_ += positionStep;
            if (fadePosition_ > 1.0F) fadePosition_ = 1.0F;
        }
        float sum = 0.0F;
        float quadSum = 0.0F;
        for (int j = 0; j < rowCount_; ++j) {
            const float amplitude = shaping ? (1.0F - c) * previous_.Pixels[j] + c * current_.Pixels[j]
                                            : current_.Pixels[j];
            float& phase = rowPhase_[j];
            phase += rowIncrement_[j];
            if (phase >= DEC_COS_TABLE_SIZE) phase -= DEC_COS_TABLE_SIZE;
            if (phase < 0.0F) phase += DEC_COS_TABLE_SIZE;
            int k = static_cast<int>(phase);
            if (k < 0 || k > DEC_COS_TABLE_MASK) k = 0;
            sum += amplitude * DEC_CosTable[k];
            if (quadrature) quadSum += amplitude * DEC_CosTable[(k - DEC_QUARTER_CYCLE) & DEC_COS_TABLE_MASK];
        }
        left[i] = outputLevel_ * sum;
        if (quadrature) right[i] = outputLevel_ * quadSum;
    }
}

// Sends one tone at a time: a lit row gets a slice of the column in proportion to its brightness.
// Weights 1.0, 0.5 and 0.5 end at 0.5, 0.75 and 1.0 of the column. A single phase runs through the
// slices, so frequency changes cause no jump in the waveform.
void CHellMod::ModulateSequential(float* left, float* right, int n)
{
    const t_DigM_Settings* s = link_.Settings;
    outputLevel_ = static_cast<float>((s != nullptr ? s->output_level : 0.0) * 0.01);
    if (right != nullptr) std::memset(right, 0, static_cast<size_t>(n) * sizeof(float));
    const bool quadrature = right != nullptr && Quadrature();
    const bool shaping = s != nullptr && s->pulse_shaping != 0;
    int rampN = 0;
    if (shaping) {
        // Here the ramp advances one entry per sample and covers just a share of the column: 2205
        // samples at 10 percent make 220 entries.
        double length = columnPeriod_ * sampleRate_ * s->shape_percent * 0.01;
        if (length < 4.0) length = 4.0;
        if (length > 1024.0) length = 1024.0;
        rampN = static_cast<int>(length);
        if (rampN != rampLength_ || static_cast<int>(s->shape_percent) != rampPercent_) {
            rampPercent_ = static_cast<int>(s->shape_percent);
            BuildShapingRamp(rampN, 1.0);
        }
    }
    const float positionStep = static_cast<float>(1.0 / (columnPeriod_ * sampleRate_));
    for (int i = 0; i < n; ++i) {
        columnTime_ += samplePeriod_;
        if (columnTime_ > columnPeriod_) {
            columnTime_ -= columnPeriod_;
            rampIndex_ = 0;
            segmentCount_ = 0;
            target_ = 0.0F;
            if (NextColumn()) {
                rowCount_ = current_.NumPixels < HELL_MAX_ROWS ? current_.NumPixels : HELL_MAX_ROWS;
                float weights[HELL_MAX_SEGMENTS];
                float total = 0.0F;
                // Runs from the last row to row 0, which sends rising frequencies unless the
                // keying is reversed. Pixels of 0.1 or less count as dark, and lit rows beyond
                // HELL_MAX_SEGMENTS are left out.
                for (int row = rowCount_ - 1; row >= 0 && segmentCount_ < HELL_MAX_SEGMENTS; --row) {
                    if (current_.Pixels[row] > 0.1F) {
                        segmentIncrement_[segmentCount_] = RowPhaseIncrement(row);
                        weights[segmentCount_] = current_.Pixels[row];
                        total += current_.Pixels[row];
                        ++segmentCount_;
                    }
                }
                if (total >= 0.1F && segmentCount_ > 0) {
                    target_ = 1.0F;
                    float sum = 0.0F;
                    for (int k = 0; k < segmentCount_; ++k) {
                        sum += weights[k];
                        segmentEnd_[k] = sum / total;
                    }
                    // Rounding could leave the last sum just short of 1, and the last slice has to
                    // reach the column's end.
                    segmentEnd_[segmentCount_ - 1] = 1.0F;
                } else {
                    segmentCount_ = 0;
                }
                // Marks a column that has not begun; the next test steps on to slice 0. Without a
                // new column the index stays as it is, and the last tone keeps its frequency while
                // it fades.
                segmentIndex_ = -1;
            }
            columnPosition_ = 0.0F;
        }
        if ((segmentIndex_ == -1 || (segmentIndex_ >= 0 && segmentIndex_ < HELL_MAX_SEGMENTS &&
                                     columnPosition_ >= segmentEnd_[segmentIndex_])) &&
            segmentIndex_ < segmentCount_) {
            ++segmentIndex_;
            if (segmentIndex_ < HELL_MAX_SEGMENTS && segmentIndex_ < segmentCount_) {
                currentIncrement_ = segmentIncrement_[segmentIndex_];
            } else {
                segmentIndex_ = HELL_MAX_SEGMENTS - 1;
            }
        }
        columnPosition_ += positionStep;
        float a = target_;
        if (shaping && ramp_ != nullptr && rampIndex_ < rampLength_) {
            const float r = ramp_[rampIndex_++];
            // Glides from the old amplitude to the new one, so changes between tone and silence
            // are shaped; from one sounding column to the next both are 1 and the level holds.
            a = (1.0F - r) * previousAmplitude_ + r * target_;
        } else {
            previousAmplitude_ = target_;
        }
        float increment = currentIncrement_;
        if (increment > DEC_COS_TABLE_SIZE) increment = DEC_COS_TABLE_SIZE;
        phase_ += increment;
        while (phase_ >= DEC_COS_TABLE_SIZE) phase_ -= DEC_COS_TABLE_SIZE;
        while (phase_ < 0.0F) phase_ += DEC_COS_TABLE_SIZE;
        int k = static_cast<int>(phase_);
        if (k < 0) k = 0;
        if (k > DEC_COS_TABLE_MASK) k = DEC_COS_TABLE_MASK;
        left[i] = outputLevel_ * a * DEC_CosTable[k];
        if (quadrature) right[i] = outputLevel_ * a * DEC_CosTable[(k - DEC_QUARTER_CYCLE) & DEC_COS_TABLE_MASK];
    }
}

void CHellMod::ModulateChirped(float* left, float* right, int n)
{
    const t_DigM_Settings* s = link_.Settings;
    if (right != nullptr) std::memset(right, 0, static_cast<size_t>(n) * sizeof(float));
    const bool quadrature = right != nullptr && Quadrature();
    const bool autoEnd = s != nullptr && s->AutoSwitch2Rx != 0;
    for (int i = 0; i < n; ++i) {
        if (readIndex_ >= chirpLength_) {
            int32_t& state = TxState();
            bool built = false;
            if (state == DIGIM_TXSTATE_END) {
                state = DIGIM_TXSTATE_FINISHED;
            } else if (BuildChirpColumn()) {
                built = true;
                tailCountdown_ = 2 * chirpLength_;
            }
            if (!built) {
                const bool shaping = s != nullptr && s->pulse_shaping != 0;
                // A blended column leaves the falling half of its chirp unsent, to be mixed into
                // the next one. With no next column that half goes out alone.
                if (shaping && overlap_ != 0 && ramp_ != nullptr && rampLength_ > 0 && previousChirp_ != nullptr &&
                    previousLength_ > 0 && chirp_ != nullptr) {
                    // One fade-out column: the last chirp, replayed from its start, dies away.
                    for (int j = 0; j < chirpLength_; ++j) {
                        const bool inside = j < rampLength_ && j < previousLength_;
                        chirp_[j] = inside ? previousChirp_[j] * ramp_[rampLength_ - 1 - j] : 0.0F;
                        if (j < previousLength_) previousChirp_[j] = 0.0F;
                        if (chirpQuadrature_ != nullptr && previousQuadrature_ != nullptr) {
                            chirpQuadrature_[j] = inside ? previousQuadrature_[j] * ramp_[rampLength_ - 1 - j] : 0.0F;
                            if (j < previousLength_) previousQuadrature_[j] = 0.0F;
                        }
                    }
                    readIndex_ = 0;
                    tailCountdown_ = n + chirpLength_;
                } else if (autoEnd && state != DIGIM_TXSTATE_OFF && state != DIGIM_TXSTATE_RECEIVING) {
                    state = DIGIM_TXSTATE_FINISHED;
                }
                overlap_ = 0;
            }
        }
        if (chirp_ != nullptr && readIndex_ < chirpLength_) {
            left[i] = chirp_[readIndex_];
            if (quadrature && chirpQuadrature_ != nullptr) right[i] = chirpQuadrature_[readIndex_];
            ++readIndex_;
        } else {
            left[i] = 0.0F;
            if (tailCountdown_ > 0) --tailCountdown_;
            int32_t& state = TxState();
            if (tailCountdown_ == 0 && autoEnd && state != DIGIM_TXSTATE_OFF && state != DIGIM_TXSTATE_RECEIVING) {
                state = DIGIM_TXSTATE_FINISHED;
            }
        }
    }
}

// Fetches the column directly rather than through NextColumn, as the overlap works on finished
// chirps and needs no earlier pixels. Returns false if there is no column or memory runs short,
// and ModulateChirped then starts the fade-out.
bool CHellMod::BuildChirpColumn()
{
    t_DigM_Settings* s = link_.Settings;
    if (s == nullptr || link_.GetTxMessage == nullptr || link_.GetTxMessage(link_.User, link_.Channel, &current_) == 0) {
        return false;
    }
    int pixels = current_.NumPixels;
    if (pixels < 2) pixels = 2;
    if (pixels > HELL_MAX_ROWS) pixels = HELL_MAX_ROWS;
    const int length = HELL_ChirpColumnLength(sampleRate_, s->symbol_rate, pixels);
    s->symbol_rate = sampleRate_ / length;  // the rate that is really sent
    const bool quadrature = Quadrature();
    if (chirp_ != nullptr && chirpLength_ != length) {
        Free(chirp_);
        Free(chirpQuadrature_);
    }
    if (chirp_ == nullptr) {
        chirp_ = AllocZeroed("HellModS", length);
        chirpLength_ = chirp_ != nullptr ? length : 0;
    }
    if (quadrature && chirpQuadrature_ == nullptr) chirpQuadrature_ = AllocZeroed("HellModA", length);
    readIndex_ = 0;
    float* re = AllocZeroed("HellModR", 2 * length);
    float* im = AllocZeroed("HellModI", length);
    if (re == nullptr || im == nullptr || chirp_ == nullptr) {
        Free(re);
        Free(im);
        return false;
    }
    // The root keeps the total power of a fully lit column the same for differing pixel counts:
    // the squares of that many tones of 1 / sqrt(2 * pixels) add up to one half.
    const double amplitude = s->output_level * 0.01 * 0.5 * length / std::sqrt(2.0 * pixels);
    // Rows occupy neighbouring bins from the carrier up, so their spacing is sample rate over
    // length (10.8 Hz for 11025 and 1024) and f_shift plays no part. A carrier of 1000 Hz falls in
    // bin 92.
    const int carrierBin = static_cast<int>(s->fc_tx / sampleRate_ * length);
    for (int i = 0; i < pixels; ++i) {
        const int row = s->rev_keying != 0 ? i : pixels - 1 - i;
        const double p = current_.Pixels[row];
        // The phase grows with the square of i, which delays successive tones by about i / pixels
        // of the column: with 8 pixels, tone 4 peaks near the middle.
        const double phi = -M_PI * static_cast<double>(i) * i / pixels;
        int bin = (carrierBin + i) % length;
        // The remainder of a negative number is negative in C++, so -2 becomes 1022 for a length
        // of 1024.
        if (bin < 0) bin += length;
        re[bin] = static_cast<float>(amplitude * p * std::cos(phi));
        im[bin] = static_cast<float>(amplitude * p * std::sin(phi));
    }
    if (quadrature) {
        DSP_InverseFFT(length, re, im);
        for (int j = 0; j < length; ++j) {
            // Only one half of the spectrum is filled, and the complex transform does not add the
            // mirrored half as the real one does, so both outputs are doubled to reach the same
            // level.
            re[j] *= 2.0F;
            im[j] *= 2.0F;
        }
    } else {
        DSP_InverseRealFFT(length, re, im);
    }
    const bool shaping = s->pulse_shaping != 0;
    if (shaping) {
        if (length != rampLength_ || static_cast<int>(s->shape_percent) != rampPercent_) {
            rampPercent_ = static_cast<int>(s->shape_percent);
            BuildShapingRamp(length, s->shape_percent * 0.01);
        }
        if (length != previousLength_) AllocOverlapBuffers(length);
    }
    if (shaping && ramp_ != nullptr && rampLength_ == length && previousChirp_ != nullptr && previousLength_ >= length) {
        for (int j = 0; j < length; ++j) {
            // The new chirp rises while the previous one falls, over the full column. The chirp is
            // then stored unshaped, because the next call applies the falling ramp to it.
            chirp_[j] = re[j] * ramp_[j] + previousChirp_[j] * ramp_[length - 1 - j];
            previousChirp_[j] = re[j];
        }
        if (quadrature && chirpQuadrature_ != nullptr && previousQuadrature_ != nullptr) {
            for (int j = 0; j < length; ++j) {
                chirpQuadrature_[j] = im[j] * ramp_[j] + previousQuadrature_[j] * ramp_[length - 1 - j];
                previousQuadrature_[j] = im[j];
            }
        }
        // Tells ModulateChirped that a falling half is still owed if no column follows.
        overlap_ = 1;
    } else {
        // Without a usable ramp or overlap buffer the chirp goes out unshaped.
        std::memcpy(chirp_, re, static_cast<size_t>(length) * sizeof(float));
        if (quadrature && chirpQuadrature_ != nullptr) {
            std::memcpy(chirpQuadrature_, im, static_cast<size_t>(length) * sizeof(float));
        }
    }
    Free(re);
    Free(im);
    return true;
}
