// The PSK demodulator of a digimode channel.
#include "digimodes/psk_det.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "config/digimode_settings.h"
#include "digimodes/char_codes.h"
#include "digimodes/char_rings.h"
#include "digimodes/digimode_records.h"
#include "digimodes/psk_mod.h"
#include "dsp/chunk_info.h"
#include "dsp/dsp_maths.h"
#include "dsp/remez_fir_design.h"
#include "util/error_history.h"

namespace {

// Band edges are fractions of the sample rate, so 0.5 is the Nyquist limit. Ripple in the stop
// band weighs ten times as much as in the pass band, which buys rejection at the cost of some
// flatness.
std::array<double, 79> DesignFixed(double pass, double stop)
{
    std::array<double, 79> taps{};
    const double bands[4] = {0.0, pass, stop, 0.5};
    const double desired[2] = {1.0, 0.0001};
    const double weights[2] = {1.0, 10.0};
    REMEZ_DesignFIR(taps.data(), 79, 2, bands, desired, weights, REMEZ_BANDPASS);
    return taps;
}

}  // namespace

const double* CPSKDet::Wide79()
{
    // The function-local static runs the design once, on the first call, and C++ makes other
    // threads wait for it. The returned pointer therefore stays valid until the program ends.
    static const std::array<double, 79> taps = DesignFixed(0.045, 0.07);
    return taps.data();
}

const double* CPSKDet::Narrow79()
{
    static const std::array<double, 79> taps = DesignFixed(0.025, 0.05);
    return taps.data();
}

CPSKDet::CPSKDet() = default;
CPSKDet::~CPSKDet() = default;

// Gives 0 until Init has set the interval, so a caller that divides by the result must check it
// first.
double CPSKDet::GetDecimatedSampleRate() const
{
    return decimatedInterval_ > 0.0 ? 1.0 / decimatedInterval_ : 0.0;
}

namespace {

// The lowpass designs made so far: every channel of the same mode and rate asks for the same
// two filters (at start-up all four channels at once), and each Remez design takes
// milliseconds. Only successful designs are kept, so that a failing one is reported each time.
struct T_LowpassDesign {
    // The key is the pass-band edge together with the tap count. Only the first `taps`
    // coefficients mean anything; the rest stay zero.
    double edge;
    int taps;
    std::array<double, PSKDET_MAX_TAPS> coefficients;
};
// A mode without the fixed filters takes two entries, wide and narrow, so eight entries serve four
// channels at four different rates.
constexpr size_t kKeptDesigns = 8;
std::mutex g_designsLock;
std::vector<T_LowpassDesign> g_designs;

bool FindDesign(double edge, int taps, double* coefficients)
{
    // The lock is held during the copy as well, because KeepDesign on another thread can erase or
    // reallocate the entries.
    std::lock_guard<std::mutex> guard(g_designsLock);
    for (const T_LowpassDesign& d : g_designs) {
        // Exact comparison of doubles works here because equal settings pass through the same
        // arithmetic in Init. An edge that differs in its last bit merely costs a new design.
        if (d.edge == edge && d.taps == taps) {
            std::copy(d.coefficients.begin(), d.coefficients.begin() + taps, coefficients);
            return true;
        }
    }
    return false;
}

void KeepDesign(double edge, int taps, const double* coefficients)
{
    std::lock_guard<std::mutex> guard(g_designsLock);
    // Drops the entry stored first, not the one used least recently. Two threads that miss
    // together may both store the same design; FindDesign then simply takes the first.
    if (g_designs.size() >= kKeptDesigns) g_designs.erase(g_designs.begin());
    T_LowpassDesign d{edge, taps, {}};
    std::copy(coefficients, coefficients + taps, d.coefficients.begin());
    g_designs.push_back(d);
}

}  // namespace

// Looks in the kept designs first and runs the Remez exchange only on a miss. The lock is not held
// during the design, so a slow design does not block other channels that find theirs.
void CPSKDet::DesignLowpass(double edge, int taps, double* coefficients)
{
    const bool keepable = taps > 0 && taps <= PSKDET_MAX_TAPS;
    if (keepable && FindDesign(edge, taps, coefficients)) return;
    // The transition width shrinks as taps are added: 199 taps give about 0.0176. The cap at 95 %
    // of the edge takes over for edges below about 0.0185; an edge of 0.01 gets 0.0095.
    double w = 3.5 / taps;
    if (w > 0.95 * edge) w = 0.95 * edge;
    const double bands[4] = {0.0, edge, edge + w, 0.5};
    const double desired[2] = {1.0, 0.0001};
    const double weights[2] = {1.0, 10.0};
    if (REMEZ_DesignFIR(coefficients, taps, 2, bands, desired, weights, REMEZ_BANDPASS) != 1) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1.0,
                                "Remez-algorithm failed for PSK decoder: \"%s\" !", REMEZ_ErrorText);
    } else if (keepable) {
        KeepDesign(edge, taps, coefficients);
    }
}

// Must succeed before ProcessSamples does anything. The three pointers are kept, not copied, so
// the records must outlive the detector or the next Init.
bool CPSKDet::Init(t_DigM_Settings* settings, t_DigM_ModeParams* params, t_DigM_ModemBuffer* modem,
                   double sampleRate)
{
    // Cleared first, so that every early return leaves the detector disabled and ProcessSamples
    // hands the frequency back unchanged.
    initialised_ = 0;
    settings_ = settings;
    params_ = params;
    modem_ = modem;
    if (!settings_ || !params_ || !modem_) return false;
    std::memset(delay_, 0, sizeof delay_);
    std::memset(wide_, 0, sizeof wide_);
    std::memset(narrow_, 0, sizeof narrow_);
    delayPos_ = 0;
    DIGIMODE_BuildVaricodeDecodeTable(decode_);
    fs_ = sampleRate < 1.0 ? 1.0 : sampleRate;
    sampleInterval_ = 1.0 / fs_;
    symbolPeriod_ = settings_->symbol_rate > 0.0 ? 1.0 / settings_->symbol_rate : 0.032;
    // Aims at 20 decimated samples per symbol, since one sample is then 0.05 of a symbol. At 11025
    // Hz and 31.25 baud this is 17.64, rounded to 18.
    const int requested = static_cast<int>(std::trunc(fs_ * symbolPeriod_ * 0.05 + 0.5));
    if (decimator_.Init(0, fs_, requested < 1 ? 1 : requested, 1000.0, DEC_TYPE_REAL, 1) != 1)
        return false;
    // The ratio is read back from the decimator, and everything below is derived from this value
    // rather than from the requested one.
    ratio_ = decimator_.GetDecimationRatio();
    decimatedInterval_ = ratio_ / fs_;
    // Rounded down: ratio 18 in the example gives 19.6 samples per symbol, stored as 19. BitSync
    // makes up for the fraction. The upper limit keeps indices inside power_.
    samplesPerSymbol_ = std::min(static_cast<int>(std::trunc(symbolPeriod_ / decimatedInterval_)),
                                 PSKDET_MAX_SYMBOL_SAMPLES);
    if (samplesPerSymbol_ < 1) samplesPerSymbol_ = 1;
    // Symbol rate as a fraction of the decimated rate, used as the wide filter's edge; the narrow
    // one gets half. In the example they are 0.051 and 0.0255, which selects the fixed 79-tap
    // pair.
    const double b1 = decimatedInterval_ / symbolPeriod_;
    const double b2 = b1 / 2;
    if (b1 >= 0.05 && b1 <= 0.052 && b2 >= 0.024 && b2 <= 0.026) {
        tapCount_ = 79;
        std::copy(Wide79(), Wide79() + 79, wide_);
        std::copy(Narrow79(), Narrow79() + 79, narrow_);
    } else {
        tapCount_ = PSKDET_MAX_TAPS;
        DesignLowpass(b1, tapCount_, wide_);
        DesignLowpass(b2, tapCount_, narrow_);
    }
    // Half a symbol in decimated samples, rounded: 9.8 becomes 10 in the example. ProcessSamples
    // uses it to realign the two arms of the offset modes.
    oqpskLength_ = static_cast<int>(std::trunc(symbolPeriod_ * 0.5 * fs_ / ratio_ + 0.5));
    std::memset(oqpskDelay_, 0, sizeof oqpskDelay_);
    oqpskIndex_ = 0;
    std::fill(std::begin(metric_), std::end(metric_), 0.0);
    std::fill(std::begin(history_), std::end(history_), 0u);
    std::fill(std::begin(power_), std::end(power_), 0.0);
    std::fill(std::begin(zx_), std::end(zx_), 0.0);
    std::fill(std::begin(zy_), std::end(zy_), 0.0);
    level_ = 0.0;
    afcError_ = afcSum_ = 0.0;
    afcCount_ = 0;
    varicodeRegister_ = 0;
    varicodePrevZero_ = false;
    samplingPosition_ = 0;
    bestPosition_ = 5;
    position_ = 0;
    symbolPhase_ = 0.0;
    // Corresponds to a quality of 100 - 250 * 0.4 = 0, so a positive squelch threshold starts out
    // closed.
    errorAverage_ = 0.4;
    reversalRun_ = steadyRun_ = 0;
    previousFrequency_ = 1000.0;
    // Latched here: a changed modulation in the settings reaches the detector only with the next
    // Init.
    modulation_ = settings_->Modulation;
    modem_->ScopeTriggered = 0;
    initialised_ = 1;
    return true;
}

// Runs both low-passes over one shared delay line, so their outputs belong to the same instant.
// Results go to Wr_/Wi_ (wide) and Nr_/Ni_ (narrow).
void CPSKDet::FilterSample(double r, double i)
{
    const int n = tapCount_;
    // The write position moves backwards, so walking forwards from it meets the samples from
    // newest to oldest, in step with the coefficients. It wraps at tapCount_, not at the array
    // size.
    delayPos_ = delayPos_ > 0 ? delayPos_ - 1 : n - 1;
    delay_[delayPos_][0] = r;
    delay_[delayPos_][1] = i;
    double wr = 0, wi = 0, nr = 0, ni = 0;
    int p = delayPos_;
    for (int k = 0; k < n; ++k) {
        const double x = delay_[p][0];
        const double y = delay_[p][1];
        wr += x * wide_[k];
        wi += y * wide_[k];
        nr += x * narrow_[k];
        ni += y * narrow_[k];
        if (++p >= n) p = 0;
    }
    Wr_ = wr;
    Wi_ = wi;
    Nr_ = nr;
    Ni_ = ni;
}

void CPSKDet::NormaliseAmplitude()
{
    const double m = std::sqrt(Wr_ * Wr_ + Wi_ * Wi_);
    // Rises faster than it falls. From a level of 100, a magnitude of 200 lifts it to 100.4, while
    // silence lowers it only to 99.9.
    level_ = m > level_ ? 0.996 * level_ + 0.004 * m : 0.999 * level_ + 0.001 * m;
    // The wide filter's level also scales the narrow outputs, so both keep their ratio. Below 1
    // nothing is divided, which keeps near-silence from being blown up to full amplitude.
    if (level_ >= 1.0) {
        Wr_ /= level_;
        Wi_ /= level_;
        Nr_ /= level_;
        Ni_ /= level_;
    }
}

// Returns true at the sample where the symbol is to be read. It keeps a slow average of the narrow
// filter's power for each position within the symbol and moves the reading point to the strongest.
bool CPSKDet::BitSync()
{
    const int M = samplesPerSymbol_;
    double P = Nr_ * Nr_ + Ni_ * Ni_;
    // A burst far above the normalised level counts as an ordinary sample, so that it cannot drag
    // the timing.
    if (P > 4.0) P = 1.0;
    if (position_ <= M && position_ <= PSKDET_MAX_SYMBOL_SAMPLES)
        power_[position_] = 0.99 * power_[position_] + 0.01 * P;
    const bool result = position_ == samplingPosition_;
    // The new position is taken over half a symbol away from the reading point. A small shift then
    // neither reads one symbol twice nor skips one.
    if (position_ == (M / 2 + samplingPosition_) % M) samplingPosition_ = bestPosition_;
    ++position_;
    symbolPhase_ += decimatedInterval_;
    if (symbolPhase_ >= symbolPeriod_) {
        // Carrying the remainder keeps the mean symbol length exact: at 19.6 samples per symbol
        // the counter runs through 19 positions at times and 20 at others.
        symbolPhase_ -= symbolPeriod_;
        position_ = 0;
        int best = 0;
        for (int k = 1; k < M; ++k)
            if (power_[k] > power_[best]) best = k;
        bestPosition_ = best;
    }
    return result;
}

// Takes the angle from DecideSymbol, where a reversal lies at pi/2 and a steady phase at 3 pi/2.
// Only angles within 45 degrees of either count; quarter turns leave the error, the average and
// both run counters as they were.
void CPSKDet::UpdateQuality(double a)
{
    const double pi = M_PI;
    double err = 0.0;
    bool counted = false;
    if (a >= pi / 4 && a <= 3 * pi / 4) {
        err = a - pi / 2;
        counted = true;
    } else if (a >= 5 * pi / 4 && a <= 7 * pi / 4) {
        err = a - 3 * pi / 2;
        counted = true;
    }
    if (counted) {
        afcError_ = 0.08 * err;
        const double e = std::fabs(err);
        // Small errors pull the average down twice as fast as large ones push it up.
        errorAverage_ = e >= errorAverage_ ? 0.99 * errorAverage_ + 0.01 * e
                                           : 0.98 * errorAverage_ + 0.02 * e;
        if (a <= 3 * pi / 4) {
            steadyRun_ = 0;
            // After 21 reversals in a row, the idle pattern of the modulator, each further one
            // sets the average to 0.1, a quality of 75. A long steady carrier, as in the
            // postamble, likewise forces quality 0.
            if (reversalRun_ > 20)
                errorAverage_ = 0.1;
            else
                ++reversalRun_;
        } else {
            reversalRun_ = 0;
            if (steadyRun_ > 20)
                errorAverage_ = 0.4;
            else
                ++steadyRun_;
        }
    }
    // An average error near pi/4 makes this negative, down to about -96.
    const int quality = 100 - static_cast<int>(std::trunc(250.0 * errorAverage_));
    // The terminal shows the quality from the main thread while the detector runs.
    std::atomic_ref<int32_t>(modem_->Quality).store(quality, std::memory_order_relaxed);
    modem_->SquelchOpen = quality > settings_->squelch_thrsh ? 1 : 0;
}

// Tries sign patterns over four symbols, adds the symbols up under each and compares the strongest
// sums. A correct pattern adds in phase: for 1, 1, -1, -1 along one axis, equal last signs reach
// 16 and different ones only 4, so the bit is 1. A tie also gives 1.
int CPSKDet::DecideBpskBit() const
{
    double same = 0.0;
    double differ = 0.0;
    for (int a = -1; a <= 1; a += 2)
        for (int b = -1; b <= 1; b += 2)
            for (int s1 = -1; s1 <= 1; s1 += 2)
                for (int s0 = -1; s0 <= 1; s0 += 2) {
                    const double x = zx_[3] + a * zx_[2] + s1 * zx_[1] + s0 * zx_[0];
                    const double y = zy_[3] + b * zy_[2] + s1 * zy_[1] + s0 * zy_[0];
                    const double m = x * x + y * y;
                    if (s1 == s0)
                        same = std::max(same, m);
                    else
                        differ = std::max(differ, m);
                }
    return same >= differ ? 1 : 0;
}

void CPSKDet::ComputeQpskMetrics()
{
    // j^k applied to (x, y).
    auto rot = [](double x, double y, int k, double& rx, double& ry) {
        switch (k & 3) {
        case 0: rx = x; ry = y; break;
        case 1: rx = -y; ry = x; break;
        case 2: rx = -x; ry = -y; break;
        default: rx = y; ry = -x; break;
        }
    };
    // The decimator mixes with the oscillator at minus the receive frequency, which leaves the
    // conjugate of the modulator's I + jQ: a phase step of q quarter turns arrives as -q.
    double M[4];
    // For each possible last phase step q, searches the 16 rotations of the two middle symbols and
    // keeps the largest summed energy. The oldest symbol is the fixed reference.
    for (int q = 0; q < 4; ++q) {
        double best = 0.0;
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) {
                double x2, y2, x1, y1, x0, y0;
                rot(zx_[2], zy_[2], a, x2, y2);
                rot(zx_[1], zy_[1], b, x1, y1);
                // Tying the newest symbol's rotation to b is what makes this the hypothesis of
                // step q. Adding 4 keeps the count positive.
                rot(zx_[0], zy_[0], b - q + 4, x0, y0);
                const double x = zx_[3] + x2 + x1 + x0;
                const double y = zy_[3] + y2 + y1 + y0;
                best = std::max(best, x * x + y * y);
            }
        M[q] = best;
    }
    const double reference = std::max(std::max(M[0], M[1]), std::max(M[2], M[3]));
    // The best step costs 0, one with a tenth of its energy costs 1. The tiny constant limits the
    // cost to 100, and with no signal all steps cost the same.
    for (int q = 0; q < 4; ++q)
        distance_[q] = reference > 0.0 ? -std::log10(M[q] / reference + 1e-100) : 0.0;
}

int CPSKDet::ViterbiStep()
{
    double candidate[32];
    uint32_t hist[32];
    double smallest = 1e100;
    for (int t = 0; t < 32; ++t) {
        // t is the encoder's five-bit register: t / 2 is the old state, the low bit the new data
        // bit. The table must be the modulator's own, or the paths would not match what was sent.
        candidate[t] = metric_[t / 2] + distance_[PSK_QpskEncoderTable[t]];
        hist[t] = history_[t / 2] * 2 + static_cast<uint32_t>(t & 1);
        smallest = std::min(smallest, candidate[t]);
    }
    for (int j = 0; j < 16; ++j) {
        // Transitions j and j + 16 end in the same state j, and the cheaper survives. Subtracting
        // the smallest cost keeps the metrics from growing without limit.
        const int t = candidate[j + 16] <= candidate[j] ? j + 16 : j;
        metric_[j] = candidate[t] - smallest;
        history_[j] = hist[t];
    }
    int ones = 0;
    // Each survivor votes with its bit from 20 steps ago, by which time the paths have mostly
    // merged. Output thus lags by 20 symbols, and the first 20 calls return 0.
    for (uint32_t h : history_)
        if (h & (1u << 20)) ++ones;
    if (ones > 8) return 1;
    if (ones < 8) return 0;
    // An eight to eight vote is settled by a pseudo-random bit, so that ties favour neither value.
    random_ = random_ * 1103515245u + 12345u;
    return (random_ >> 16) & 1;
}

void CPSKDet::EmitBit(int bit)
{
    const int channel = params_->Channel;
    if (settings_->CodesetNr == DIGIM_CODESET_VARICODE) {
        // Two zeros in a row end a Varicode character. The first one has already been shifted in;
        // further zeros find an empty register and do nothing.
        if (bit == 0 && varicodePrevZero_) {
            if (varicodeRegister_ != 0) {
                // Drops the trailing zero and the code's last bit, which is 1 in every Varicode
                // character. The code 11 stands as 110 in the register and gives index 1.
                const int c = decode_[(varicodeRegister_ >> 2) & 2047];
                varicodeRegister_ = 0;
                // A closed squelch discards the character only after the register was cleared, so
                // the framing carries on.
                if (c != 0 && modem_->SquelchOpen) DIGIMODE_PutRxChar(channel, c);
            }
        } else {
            varicodeRegister_ = static_cast<uint16_t>((varicodeRegister_ << 1) | bit);
            varicodePrevZero_ = bit == 0;
        }
    } else {
        DIGIMODE_PutRxBit(channel, bit ? 1.0f : -1.0f, sampleTime_, 0.0);
    }
}

// Runs once per symbol, when BitSync says so. Index 0 of the history is the newest symbol, 3 the
// oldest.
void CPSKDet::DecideSymbol()
{
    for (int k = 3; k > 0; --k) {
        zx_[k] = zx_[k - 1];
        zy_[k] = zy_[k - 1];
    }
    zx_[0] = Nr_;
    zy_[0] = Ni_;
    const double dot = zx_[1] * zx_[0] + zy_[1] * zy_[0];
    const double cross = zx_[1] * zy_[0] - zx_[0] * zy_[1];
    // Arguments are cross and dot in exchanged roles: a steady phase has dot > 0 and cross = 0 and
    // gives 3 pi/2, a reversal gives pi/2. Angle 0 for a vanishing signal falls outside both
    // ranges that UpdateQuality counts.
    const double angle = std::fabs(cross + dot) < 1e-10 ? 0.0 : std::atan2(dot, cross) + M_PI;
    UpdateQuality(angle);
    int bit;
    if (modulation_ == DIGIM_MOD_BPSK || modulation_ == DIGIM_MOD_PSK) {
        bit = DecideBpskBit();
    } else {
        ComputeQpskMetrics();
        bit = ViterbiStep();
    }
    EmitBit(bit);
}

void CPSKDet::StoreScopeSample()
{
    t_DigM_ModemBuffer& m = *modem_;
    // While the terminal draws, the scope's fields are its own (it works without the lock).
    if (!m.ScopeTriggered || m.ScopeState == DIGIM_SCOPESTATE_DRAWING) return;
    if (m.ScopeRequested > DIGIM_SCOPE_SAMPLES - 1) m.ScopeRequested = DIGIM_SCOPE_SAMPLES - 1;
    // The scope fills up to ScopeRequested + 1 samples and then holds them until the count is
    // reset elsewhere.
    if (m.ScopeCount > m.ScopeRequested || m.ScopeCount < 0 || m.ScopeCount >= DIGIM_SCOPE_SAMPLES)
        return;
    t_DigM_ScopeSample& s = m.Scope[m.ScopeCount++];
    m.ScopeSampleRate = static_cast<float>(GetDecimatedSampleRate());
    if (settings_->ScopeMode == DIGIM_SCOPE_AMPLITUDE_OVER_TIME) {
        s.Values[0] = DSP_FastAtan2(static_cast<float>(Nr_), static_cast<float>(Ni_));
        s.Values[1] = static_cast<float>(std::sqrt(Nr_ * Nr_ + Ni_ * Ni_));
        m.ScopeState = DIGIM_SCOPESTATE_TRACES;
    } else {
        s.Values[0] = static_cast<float>(Nr_);
        s.Values[1] = static_cast<float>(Ni_);
        m.ScopeState = DIGIM_SCOPESTATE_PHASE_CHANGES;
    }
    m.ScopeChannels = 2;
    m.ScopeAutoRangeMask = 3;
}

// Returns the receive frequency to use for the next block, corrected when AFC is on; the caller
// has to pass it back in.
double CPSKDet::ProcessSamples(const float* i, const float* q, const T_ChunkInfo* chunkInfo,
                               double frequency)
{
    if (!initialised_ || decimatedInterval_ <= 0.0 || chunkInfo == nullptr || i == nullptr)
        return frequency;
    sampleTime_ = static_cast<double>(chunkInfo->UnixTime.Get());
    if (frequency != previousFrequency_) {
        afcSum_ = 0.0;
        afcCount_ = 0;
    }
    decimator_.SetNcoFrequency(-frequency);
    const int d = decimator_.GetDecimationRatio();
    const int count = chunkInfo->NrOfSamplePoints;
    if (d < 1 || count < 1) return frequency;
    // Two floats per complex output, with room for one output more than whole ratios in the block:
    // 1024 samples at ratio 18 give 57 pairs, 114 floats.
    const size_t needed = static_cast<size_t>((count + d) / d) * 2;
    if (work_.size() < needed) work_.resize(needed);
    const int wanted = q != nullptr ? DEC_TYPE_COMPLEX : DEC_TYPE_REAL_TO_COMPLEX;
    // Init set the decimator up for real samples; it is initialised again only when the kind of
    // input changes.
    if (decimator_.SampleType != wanted) {
        if (decimator_.Init(0, fs_, d, -frequency, wanted, 1) != 1) return frequency;
    }
    const int produced = decimator_.ProcessToArray(i, q, wanted, chunkInfo, work_.data(), nullptr,
                                                   static_cast<int>(needed));
    const double decimatedRate = GetDecimatedSampleRate();
    const double symbolRate = settings_->symbol_rate;
    const bool offset = modulation_ == DIGIM_MOD_OQPSK || modulation_ == DIGIM_MOD_MSK;
    const int oqLength = std::min(oqpskLength_, 100);
    for (int k = 0; k < produced; ++k) {
        double r = work_[2 * k];
        const double im = work_[2 * k + 1];
        // The modulator delays Q by half a symbol in the offset modes. Delaying the other arm
        // equally here brings both back into step before filtering.
        if (offset && oqLength > 0) {
            if (oqpskIndex_ >= oqLength) oqpskIndex_ = 0;
            const double old = oqpskDelay_[oqpskIndex_];
            oqpskDelay_[oqpskIndex_++] = r;
            r = old;
        }
        FilterSample(r, im);
        NormaliseAmplitude();
        // Turns the last phase error into Hz: 0.1 rad at a decimated rate of 612.5 Hz gives 0.49.
        // Estimates beyond the symbol rate are left out, and the clamp requires a tuning range
        // that is not negative.
        double v = 0.1 * decimatedRate * afcError_;
        if (std::fabs(v) <= symbolRate) {
            v = std::clamp(v, -settings_->afc_tune_range, settings_->afc_tune_range);
            afcSum_ += v;
            ++afcCount_;
        }
        if (BitSync()) {
            DecideSymbol();
            // Set at a reading instant, so that a scope trace starts aligned with a symbol.
            if (modem_->ScopeState != DIGIM_SCOPESTATE_DRAWING) modem_->ScopeTriggered = 1;
        }
        StoreScopeSample();
        sampleTime_ += d / fs_;
    }
    double mean = 0.0;
    if (afcCount_ > 0) {
        mean = afcSum_ / afcCount_;
        afcSum_ = 0.0;
        afcCount_ = 0;
    }
    // The error is measured even with AFC off, but applied only here. One block corrects just a
    // twentieth of the mean, 0.0245 Hz in the example above, which keeps the loop slow and steady.
    if (settings_->use_afc) frequency += 0.05 * mean;
    previousFrequency_ = frequency;
    return frequency;
}
