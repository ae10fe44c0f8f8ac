// The spectrum player: synthesis on the main thread, read-out on the sound thread.

#include "display/spectrum_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/spectrum_buffer.h"
#include "dsp/fft_wrappers.h"
#include "engine/spectrum_player_link.h"
#include "util/memory.h"
#include "util/units.h"

CSpectrumPlayer SpectrumPlayer;

namespace {

constexpr int32_t kMinFftLength = 4;
constexpr int32_t kMaxFftLength = 1 << 19;
constexpr int32_t kMinRingSize = 8192;
constexpr int kStepsPerTick = 20;
constexpr double kPi = 3.14159265358979323846;
// The processing chain carries samples at a full scale of 1.0 (the value range every source
// stamps on its chunks). A frame's inverse FFT (scaled 1/M) brings a sine back at a quarter of
// its analysed amplitude, so M x full scale / 4 restores the level.
constexpr double kChainFullScale = 1.0;
constexpr double kFrameScale = kChainFullScale / 4.0;
// Main-timer ticks without the reader taking anything after which a range that has ended stops
// even with samples left (the output is not running to play them).
constexpr int kDrainIdleTicks = 200;

// Puts count values times scale into every stride-th slot of the ring from slot p on, added to
// what is there or in its place; the slot behind the last one. One channel fills runs of
// neighbouring slots up to the ring's end, which the compiler turns into vector code.
int32_t PutIntoRing(float* ring, int32_t mask, int32_t p, int32_t stride, const float* values, int32_t count,
                    float scale, bool add)
{
    if (stride != 1) {
        for (int32_t i = 0; i < count; ++i, p = (p + stride) & mask) {
            ring[p] = add ? ring[p] + values[i] * scale : values[i] * scale;
        }
        return p;
    }
    while (count > 0) {
        const int32_t run = std::min(count, mask + 1 - p);
        float* out = ring + p;
        if (add) {
            for (int32_t i = 0; i < run; ++i) out[i] += values[i] * scale;
        } else {
            for (int32_t i = 0; i < run; ++i) out[i] = values[i] * scale;
        }
        values += run;
        count -= run;
        p = (p + run) & mask;
    }
    return p;
}

int32_t PowerOfTwoAtLeast(int64_t n, int32_t from)
{
    int64_t p = from;
    while (p < n && p < (int64_t{1} << 30)) p *= 2;
    return static_cast<int32_t>(p);
}

}  // namespace

CSpectrumPlayer::~CSpectrumPlayer()
{
    FreeBuffers();
}

void CSpectrumPlayer::SetSpectrumBuffer(CSpectrumBuffer* buffer)
{
    state_.store(0);
    buffer_ = buffer;
}

void CSpectrumPlayer::StopAndWaitForReader()
{
    state_.store(0);
    for (int32_t busy = readerBusy_.load(); busy != 0; busy = readerBusy_.load()) readerBusy_.wait(busy);
}

void CSpectrumPlayer::ReleaseRing()
{
    // Stop first: a reader that marks itself busy from now on finds the state 0 and leaves
    // the ring alone; one that is inside already is waited for.
    StopAndWaitForReader();
    float* ring = ring_.exchange(nullptr);
    ringSize_.store(0);
    writeIndex_.store(0);
    readIndex_.store(0);
    UTL_free(ring);
}

void CSpectrumPlayer::FreeBuffers()
{
    buffer_ = nullptr;
    ReleaseRing();
    DeleteSpectrum(&work_[0]);
    DeleteSpectrum(&work_[1]);
    DeleteSpectrum(&probe_);
    std::vector<float>().swap(re_);
    std::vector<float>().swap(im_);
    std::vector<float>().swap(taper_);
    taperValid_ = false;
    fetched_ = false;
}

void CSpectrumPlayer::SetTimeRange(double t1, double t2)
{
    startTime_ = std::min(t1, t2);
    endTime_ = std::max(t1, t2);
}

void CSpectrumPlayer::SetInputFrequencyRange(double f1, double f2)
{
    const double low = std::min(f1, f2), high = std::max(f1, f2);
    if (low != finMin_ || high != finMax_) taperRebuild_ = true;
    finMin_ = low;
    finMax_ = high;
}

void CSpectrumPlayer::SetSpectrumLength(int32_t bins)
{
    const double speed = GetSpeed();
    if (PowerOfTwoAtLeast(bins, 1) != inputBins_) taperRebuild_ = true;
    inputBins_ = bins;
    SetSpeed(speed);
}

void CSpectrumPlayer::SetGain_dB(double dB)
{
    gain_ = UTL_DbToLin(dB);
}

double CSpectrumPlayer::GetGain_dB() const
{
    return UTL_LinToDb(gain_);
}

void CSpectrumPlayer::SetSpeed(double speed)
{
    if (!(speed > 0.0)) speed = 1.0;
    int32_t m = kMinFftLength;
    while (m < kMaxFftLength && static_cast<int64_t>(m * speed) < inputBins_) m *= 2;
    fftLength_ = m;
}

double CSpectrumPlayer::GetSpeed() const
{
    if (inputBins_ == 0 || fftLength_ == 0) return 1.0;
    return static_cast<double>(inputBins_) / fftLength_;
}

bool CSpectrumPlayer::EnsureRing(int32_t channels)
{
    const int64_t length = std::max<int64_t>(std::max(inputBins_, fftLength_) + static_cast<int64_t>(outputRate_) / 2,
                                             kMinRingSize);
    const int64_t needed = channels * length;
    const int32_t size = ringSize_.load();
    if (ring_.load() != nullptr && needed <= size && size <= 4 * needed) {
        // A new start plays nothing of the last one: what was left unread, and the tail that a
        // stopped frame left beyond the write index, are cleared once no reader is inside.
        StopAndWaitForReader();
        std::memset(ring_.load(), 0, static_cast<size_t>(size) * sizeof(float));
        writeIndex_.store(0);
        readIndex_.store(0);
        return true;
    }
    ReleaseRing();
    const int32_t newSize = PowerOfTwoAtLeast(needed, kMinRingSize);
    auto* ring = static_cast<float*>(UTL_NamedMalloc("SpReplay", newSize * static_cast<int32_t>(sizeof(float))));
    if (ring == nullptr) return false;
    std::memset(ring, 0, static_cast<size_t>(newSize) * sizeof(float));
    ring_.store(ring);
    ringSize_.store(newSize);
    return true;
}

bool CSpectrumPlayer::Start()
{
    if (state_.load() == 0) {
        frameCounter_ = 0;
        const int32_t channels =
            std::clamp(buffer_ != nullptr ? buffer_->GetNumberOfChannels() : ringChannels_.load(), 1, 2);
        EnsureRing(channels);
    }
    fetched_ = false;
    draining_ = false;
    if (buffer_ == nullptr) return false;
    if (!(havePlayIndex_ && playTime_ >= startTime_ && playTime_ < endTime_ - 0.1)) {
        playIndex_ = buffer_->FindIndexByTime(startTime_);
        havePlayIndex_ = true;
        playTime_ = startTime_;
    }
    state_.store(1);
    return true;
}

bool CSpectrumPlayer::SetPlayPosition(double unixTime)
{
    if (buffer_ == nullptr) return false;
    playIndex_ = buffer_->FindIndexByTime(unixTime);
    havePlayIndex_ = true;
    playTime_ = unixTime;
    return true;
}

int32_t CSpectrumPlayer::GetBufferedSamples() const
{
    const int32_t size = ringSize_.load();
    if (size <= 0) return 0;
    return (writeIndex_.load(std::memory_order_acquire) - readIndex_.load(std::memory_order_acquire)) & (size - 1);
}

double CSpectrumPlayer::GetBufferedSeconds() const
{
    if (!(outputRate_ > 0.0)) return 0.0;
    return GetBufferedSamples() / outputRate_ / std::max(1, ringChannels_.load());
}

int32_t CSpectrumPlayer::FrequencyToBin(double frequency) const
{
    const T_SPECTRUM* s = work_[0];
    if (s == nullptr || s->iNrOfBins <= 0 || !(s->dblBinWidth_Hz > 0.0)) return 0;
    const double bin = std::max(0.0, (frequency - s->dblFreqOffset_Hz) / s->dblBinWidth_Hz);
    return bin >= s->iNrOfBins - 1 ? s->iNrOfBins - 1 : static_cast<int32_t>(bin);
}

double CSpectrumPlayer::BinToFrequency(int32_t bin) const
{
    const T_SPECTRUM* s = work_[0];
    if (s == nullptr) return 0.0;
    return bin * s->dblBinWidth_Hz + s->dblFreqOffset_Hz;
}

void CSpectrumPlayer::OnEndOfRange(bool justFetched)
{
    if (endMode_ == 1) {
        if (buffer_ != nullptr) playIndex_ = buffer_->FindIndexByTime(startTime_);
        playTime_ = startTime_;
    } else if (endMode_ == 2 && justFetched) {
        if (playTime_ > endTime_) endTime_ = playTime_;
    } else {
        BeginDrain();
    }
}

// The range has ended: what is synthesised (up to the write index, and the fading half of the
// last frame behind it) is still played; the player stops once the reader has taken it.
void CSpectrumPlayer::BeginDrain()
{
    if (draining_) return;
    draining_ = true;
    drainIdleTicks_ = 0;
    drainLastBuffered_ = -1;
    drainTailPending_ = true;
    drainEndPlayTime_ = playTime_;
}

void CSpectrumPlayer::ServeDrain(int32_t channels)
{
    // The set fetched past the range's end is still played, once the ring has room for it.
    if (fetched_ && HasRoomForFrame(channels)) {
        SynthesiseFrame(channels);
        fetched_ = false;
    }
    const int32_t size = ringSize_.load();
    if (!fetched_ && drainTailPending_) {
        drainTailPending_ = false;
        // The last frame's second half lies beyond the write index already; a frame is made
        // only with room for a whole one, so it fits.
        const int32_t tail = fftLength_ / 2 * ringChannels_.load();
        if (frameCounter_ > 0 && size > 0 && size - GetBufferedSamples() - 1 >= tail) {
            writeIndex_.store((writeIndex_.load() + tail) & (size - 1), std::memory_order_release);
        }
    }
    const int32_t buffered = GetBufferedSamples();
    drainIdleTicks_ = buffered == drainLastBuffered_ ? drainIdleTicks_ + 1 : 0;
    drainLastBuffered_ = buffered;
    const bool playedOut = !fetched_ && buffered < std::max(1, ringChannels_.load());
    if (playedOut || drainIdleTicks_ >= kDrainIdleTicks) {
        draining_ = false;
        fetched_ = false;
        playTime_ = drainEndPlayTime_;
        state_.store(0);
    }
}

// Lines analysed before the analyser gave complex output (the replay's settings were adjusted
// later) cannot be played: the play index moves on to the first complex spectrum after it.
// False when there is none (yet).
bool CSpectrumPlayer::SkipToComplexSpectrum()
{
    const uint64_t latest = buffer_->GetLastAppendedIndex();
    if (latest == ~0ull) return false;
    if (probe_ == nullptr) probe_ = NewSpectrum(SPECTRUM_TYPE_COMPLEX, 2, 1);
    if (probe_ == nullptr) return false;
    for (uint64_t index = playIndex_ + 1; index <= latest; ++index) {
        if (!buffer_->GetSpectrumByIndex(index, &probe_)) continue;
        if (probe_->iDataType == SPECTRUM_TYPE_COMPLEX) {
            playIndex_ = index;
            return true;
        }
    }
    return false;
}

// One set of spectra (channel 0 first); false when none can be read now.
bool CSpectrumPlayer::FetchSet(int32_t channels, int32_t stride)
{
    for (int guard = 0; guard < 64; ++guard) {
        bool restart = false;
        for (int32_t d = 0; d < channels; ++d) {
            if (!buffer_->GetSpectrumByIndex(playIndex_ + static_cast<uint64_t>(d), &work_[d])) return false;
            const T_SPECTRUM* s = work_[d];
            if (s->iDataType != SPECTRUM_TYPE_COMPLEX && SkipToComplexSpectrum()) {
                restart = true;
                break;
            }
            if (s->iDataType != SPECTRUM_TYPE_COMPLEX) {
                if (statusText_[0] == '\0') {
                    std::snprintf(statusText_, sizeof statusText_, "Wrong spectrum type in buffer : %d",
                                  static_cast<int>(s->iDataType));
                }
                return false;
            }
            if (s->iChannel != d) {
                ++playIndex_;  // realign so that channel 0 comes first
                restart = true;
                break;
            }
        }
        if (!restart) {
            playIndex_ += static_cast<uint64_t>(stride);
            return true;
        }
    }
    return false;
}

void CSpectrumPlayer::BuildTaperWindow(int32_t h, int32_t t, int32_t u, int32_t m)
{
    const int32_t length = std::max(0, std::min(m - h, inputBins_));
    taper_.assign(static_cast<size_t>(length), 1.0f);
    int32_t i = 0;
    for (int32_t k = 0; k < t - h && i < length; ++k, ++i) {
        taper_[i] = static_cast<float>((1.0 - std::cos(kPi * k / (t - h))) / 2.0);
    }
    for (int32_t k = 0; k < u - t + 1 && i < length; ++k, ++i) taper_[i] = 1.0f;
    for (int32_t k = 0; k < m - u && i < length; ++k, ++i) {
        taper_[i] = static_cast<float>((1.0 + std::cos(kPi * k / (m - u))) / 2.0);
    }
    taperBins_[0] = h;
    taperBins_[1] = t;
    taperBins_[2] = u;
    taperBins_[3] = m;
    taperRebuild_ = false;
    taperValid_ = true;
}

void CSpectrumPlayer::SynthesiseFrame(int32_t channels)
{
    const int32_t g = work_[0]->iNrOfBins - 1;
    int32_t h = 0, t = 0, u = g, m = g, e = 0;
    if (freqLimit_) {
        t = std::clamp(FrequencyToBin(finMin_), 0, g);
        u = std::clamp(FrequencyToBin(finMax_), 0, g);
        if (t > u) std::swap(t, u);
        e = std::min(10, (u - t) / 2);
        h = t - e;
        if (h < 0) {
            h = 0;
            e = t;
        }
        m = std::min(u + e, g);
        if (taperRebuild_ || !taperValid_ || h != taperBins_[0] || t != taperBins_[1] || u != taperBins_[2] ||
            m != taperBins_[3]) {
            BuildTaperWindow(h, t, u, m);
        }
    }
    const int32_t M = fftLength_, half = M / 2;
    const double w = outputRate_ / M;
    int32_t A;
    if (freqShift_) {
        A = static_cast<int32_t>(foutMin_ / w + 0.499) - e;
    } else {
        A = static_cast<int32_t>(std::fabs(BinToFrequency(h)) / w + 0.499);
        if (A + (m - h) > half) A = half + h - m;
    }
    A = std::clamp(A, 0, half);
    re_.resize(static_cast<size_t>(M));
    im_.resize(static_cast<size_t>(M));
    float* ring = ring_.load();
    const int32_t mask = ringSize_.load() - 1;
    const float scale = static_cast<float>(M * kFrameScale * gain_);
    const bool flip = ((h - A) & 1) != 0 && (frameCounter_ & 1) != 0;
    const float reSign = flip ? 1.0f : -1.0f, imSign = flip ? -1.0f : 1.0f;
    int32_t nextWrite = writeIndex_.load();
    for (int32_t d = 0; d < channels && work_[d] != nullptr; ++d) {
        const T_SPECTRUM* s = work_[d];
        const float* bins = SpectrumFloats(s);
        // The inverse FFT reads bins 0..M/2 only: the copied band and zeros around it.
        const int32_t last = std::min(half, s->iNrOfBins - 1);
        int32_t out = A;
        for (int32_t in = h; in <= m && out <= last; ++in, ++out) {
            re_[out] = reSign * bins[2 * in];
            im_[out] = imSign * bins[2 * in + 1];
        }
        std::fill(re_.begin(), re_.begin() + A, 0.0f);
        std::fill(im_.begin(), im_.begin() + A, 0.0f);
        std::fill(re_.begin() + std::max(out, A), re_.begin() + half + 1, 0.0f);
        std::fill(im_.begin() + std::max(out, A), im_.begin() + half + 1, 0.0f);
        if (freqLimit_ && taperValid_) {
            const int32_t n = std::min({m - h + 1, half + 1 - A, static_cast<int32_t>(taper_.size())});
            for (int32_t i = 0; i < n; ++i) {
                re_[A + i] *= taper_[i];
                im_[A + i] *= taper_[i];
            }
        }
        DSP_InverseRealFFT(M, re_.data(), im_.data());
        int32_t p = (writeIndex_.load() + d) & mask;
        p = PutIntoRing(ring, mask, p, channels, re_.data(), half, scale, true);
        if (d == 0) nextWrite = p & ~(channels - 1);
        PutIntoRing(ring, mask, p, channels, re_.data() + half, M - half, scale, false);
    }
    ++frameCounter_;
    ringChannels_.store(channels);
    writeIndex_.store(nextWrite, std::memory_order_release);
}

bool CSpectrumPlayer::HasRoomForFrame(int32_t channels) const
{
    return ringSize_.load() - GetBufferedSamples() - 1 >= fftLength_ * channels;
}

void CSpectrumPlayer::ProcessSpectra()
{
    if (work_[0] == nullptr) work_[0] = NewSpectrum(SPECTRUM_TYPE_COMPLEX, 2, inputBins_);
    if (state_.load() != 1 || buffer_ == nullptr || work_[0] == nullptr || ring_.load() == nullptr ||
        !(outputRate_ > 0.0)) {
        return;
    }
    const int32_t k = std::max(1, buffer_->GetNumberOfChannels());
    const int32_t channels = std::min(k, 2);
    if (channels > 1 && work_[1] == nullptr) work_[1] = NewSpectrum(SPECTRUM_TYPE_COMPLEX, 2, inputBins_);
    if (draining_) {
        ServeDrain(channels);
        return;
    }
    for (int step = 0; step < kStepsPerTick && state_.load() == 1 && !draining_; ++step) {
        const bool justFetched = !fetched_ && FetchSet(channels, k);
        if (justFetched) fetched_ = true;
        if (!fetched_) {
            if (endTime_ <= playTime_) OnEndOfRange(false);
            return;
        }
        const double previous = playTime_;
        playTime_ = work_[0]->dblUnixTime;
        if (playTime_ > endTime_) OnEndOfRange(justFetched);
        // What still plays lies inside the range: so does the play time shown meanwhile.
        if (draining_) playTime_ = previous;
        if (!HasRoomForFrame(channels)) return;  // the reader catches up first
        SynthesiseFrame(channels);
        fetched_ = false;
    }
}

int CSpectrumPlayer::ReadAudio(int n, int channels, float* left, float* right, bool add)
{
    // Busy first, then look: the main thread frees the ring only after seeing no busy mark
    // with the state already 0.
    readerBusy_.store(1);
    const float* ring = ring_.load();
    const int32_t size = ringSize_.load();
    int delivered = 0;
    if (state_.load() == 1 && ring != nullptr && size > 0 && left != nullptr) {
        const int32_t mask = size - 1;
        const int32_t stride = std::max(1, ringChannels_.load());
        int32_t r = readIndex_.load(std::memory_order_relaxed) & mask;
        const int32_t buffered = (writeIndex_.load(std::memory_order_acquire) - r) & mask;
        delivered = std::min(n, buffered / stride);
        const bool stereo = channels > 1 && right != nullptr && stride > 1;
        for (int i = 0; i < delivered; ++i, r = (r + stride) & mask) {
            const float l = ring[r];
            const float rr = stereo ? ring[(r + 1) & mask] : 0.0f;
            if (add) {
                left[i] += l;
                if (stereo) right[i] += rr;
            } else {
                left[i] = l;
                if (stereo) right[i] = rr;
            }
        }
        readIndex_.store(r, std::memory_order_release);
    }
    if (!add && left != nullptr) {
        for (int i = delivered; i < n; ++i) {
            left[i] = 0.0f;
            if (channels > 1 && right != nullptr) right[i] = 0.0f;
        }
    }
    readerBusy_.store(0);
    readerBusy_.notify_all();
    return 1;
}

int StartSpectrumPlayer(const T_SpectrumReplaySettings* settings)
{
    if (settings == nullptr) return 0;
    CSpectrumPlayer& p = SpectrumPlayer;
    p.SetOutputSampleRate(settings->OutputRate);
    p.SetGain_dB(settings->Gain_dB);
    p.SetEndMode(settings->LoopMode);
    p.SetSpeed(settings->Speed);
    p.SetFreqLimit(settings->LimitBand);
    p.SetInputFrequencyRange(settings->FinMin, settings->FinMax);
    p.SetOutputBaseFrequency(settings->FoutMin);
    p.SetFreqShift(settings->ShiftBand);
    return p.Start() ? 1 : 0;
}

namespace {

CSpectrumPlayer& Player(void* context)
{
    return *static_cast<CSpectrumPlayer*>(context);
}

// What the engine calls of the program's player.
const T_SpectrumPlayerLink kEngineLink = {
    &SpectrumPlayer,
    [](void* context) { return static_cast<int>(Player(context).GetState()); },
    [](void* context, int n, int channels, float* left, float* right, bool add) {
        Player(context).ReadAudio(n, channels, left, right, add);
    },
    [](void* context, void* buffer) { Player(context).SetSpectrumBuffer(static_cast<CSpectrumBuffer*>(buffer)); },
    [](void* context) { Player(context).FreeBuffers(); },
    [](void* /*context*/, const T_SpectrumReplaySettings* settings) { return StartSpectrumPlayer(settings); },
    [](void* context) { Player(context).ProcessSpectra(); },
    [](void* context) { return static_cast<int>(Player(context).GetBufferedFrames()); },
};

}  // namespace

void SPECDISP_RegisterSpectrumPlayer()
{
    SOUND_RegisterSpectrumPlayer(&kEngineLink);
}
