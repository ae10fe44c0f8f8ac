// The upsampling buffer: interpolator stages, the FIFO, and its read paths (plain copy,
// interpolating stage walk, and the oscillator that turns complex content into real values).
#include "dsp/upsampling_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/cosine_table.h"
#include "util/memory.h"

// Raises the sample rate of buffered points by a whole ratio and delivers real values. The
// entering side writes points into a ring of floats and the reading side takes them out, each
// moving only its own position, so the two can work at the same time without a lock. Reads at
// ratio 1 without complex content copy directly; others pull points through a chain of x2 and x3
// stages per channel, and complex content is then mixed with an oscillator. Init plans the chains
// and allocates the ring. Init and FreeBuffer reset both positions, so neither may overlap an
// enter or a read.
void UPS_ResetStage(T_InterpolatorStage* stage) {
    if (stage == nullptr) return;
    std::memset(stage->Delay, 0, sizeof stage->Delay);
    std::memset(stage->Outputs, 0, sizeof stage->Outputs);
    stage->OutputCount = 0;
    stage->NextOutput = 0;
    stage->Ratio = 1;
    stage->WritePos = 0;
    stage->Coefficients = DEC_FirHalf;
}

// Overwrites the stage's outputs, so it may be called only when OutputCount is 0. A stage of ratio
// 3 turns one input into three outputs; a stage of ratio 1 passes it on unfiltered.
void UPS_FeedStage(T_InterpolatorStage& stage, float re, float im) {
    stage.NextOutput = 0;
    if (stage.Ratio <= 1) {
        stage.Outputs[0][0] = re;
        stage.Outputs[0][1] = im;
        stage.OutputCount = 1;
        return;
    }
    // The input is held for Ratio output periods; the filter smooths the steps.
    for (int32_t r = 0; r < stage.Ratio; ++r) {
        int32_t pos = stage.WritePos - 1;
        if (pos < 0) pos = DEC_FIR_TAPS - 1;
        stage.WritePos = pos;
        // Each value is stored twice, DEC_FIR_TAPS apart. The filter can then read DEC_FIR_TAPS
        // values in one run from pos, newest first, without wrapping, even when pos is the last
        // index of the lower half.
        stage.Delay[pos][0] = stage.Delay[pos + DEC_FIR_TAPS][0] = re;
        stage.Delay[pos][1] = stage.Delay[pos + DEC_FIR_TAPS][1] = im;
        stage.Outputs[r][0] = DEC_FirLane(&stage.Delay[pos], stage.Coefficients, 0);
        stage.Outputs[r][1] = DEC_FirLane(&stage.Delay[pos], stage.Coefficients, 1);
    }
    stage.OutputCount = stage.Ratio;
}

// Splits the ratio into factors of 2 followed by factors of 3, one per stage: 12 becomes 2, 2, 3.
// Returns the ratio really planned, which can differ from the one asked for. Unused stages keep
// ratio 1 from the reset.
int32_t UPS_PlanStages(T_InterpolatorStage* stages, int32_t ratio) {
    for (int32_t k = 0; k < DEC_MAX_STAGES; ++k) UPS_ResetStage(&stages[k]);
    int32_t product = DEC_GetNearestRatio(std::max(ratio, 1), DEC_MAX_STAGES);
    // A product of 0 would divide by 2 without remainder for ever and fill the whole chain with x2
    // stages.
    if (product < 1) product = 1;
    int32_t k = 0;
    for (int32_t rest = product; rest % 2 == 0 && k < DEC_MAX_STAGES; rest /= 2)
        stages[k++].Ratio = 2;
    for (int32_t rest = product; rest % 3 == 0 && k < DEC_MAX_STAGES; rest /= 3) {
        stages[k].Ratio = 3;
        stages[k++].Coefficients = DEC_FirThird;
    }
    return product;
}

namespace {

// Hands out a stage's next waiting output.
inline void TakeOutput(T_InterpolatorStage& stage, float* re, float* im) {
    // The caller must have checked that OutputCount is above 0. Outputs leave in the order in
    // which UPS_FeedStage made them.
    const int32_t i = stage.NextOutput++;
    *re = stage.Outputs[i][0];
    *im = stage.Outputs[i][1];
    --stage.OutputCount;
}

}  // namespace

CSoundUpsamplingBuffer::CSoundUpsamplingBuffer() {
    UPS_PlanStages(ChainL, 1);
    UPS_PlanStages(ChainR, 1);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ChunkInfo.Write(ci);
}

CSoundUpsamplingBuffer::~CSoundUpsamplingBuffer() {
    FreeBuffer();
}

// The null pointer is what the enter and read calls test, so they return 0 until Init succeeds
// again.
void CSoundUpsamplingBuffer::FreeBuffer() {
    UTL_free(Fifo);
    Fifo = nullptr;
    FifoLength = 0;
    FifoReadPos.store(0, std::memory_order_relaxed);
    FifoWritePos.store(0, std::memory_order_relaxed);
}

// The rate given is that of the output; the input rate follows from the planned ratio, for example
// 48000 / 4 = 12000. Returns 0 when the ring is too large or cannot be allocated, and the buffer
// then accepts and delivers nothing.
int CSoundUpsamplingBuffer::Init(int fifoLength, float rate, int ratio, float ncoFrequency,
                                 int type, int channels) {
    DEC_InitCosTable();
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    FifoReadPos.store(0, std::memory_order_relaxed);
    FifoWritePos.store(0, std::memory_order_relaxed);
    Channels = std::clamp(channels, 1, 2);
    NcoFrequency = ncoFrequency;
    NcoPhase = 0.0;

    InterpolationRatio = std::max<int32_t>(UPS_PlanStages(ChainL, ratio), 1);
    // ChainR gets the ratio already settled for ChainL. Both must have the same plan, because
    // NextStageOutput looks only at ChainL's counts.
    UPS_PlanStages(ChainR, InterpolationRatio);
    m_ActiveStages = 0;
    while (m_ActiveStages < DEC_MAX_STAGES && ChainL[m_ActiveStages].Ratio > 1) ++m_ActiveStages;
    OutputSampleRate = rate;
    InputSampleRate = OutputSampleRate / InterpolationRatio;
    ci.PrecSamplingRate = InputSampleRate;
    ci.RadioFrequency = ncoFrequency;

    StoresComplex = type == UPS_TYPE_COMPLEX || type == UPS_TYPE_COMPLEX_DOUBLE_OUT;
    // A complex point holds a real and an imaginary float per channel, so two channels take four
    // floats.
    ValuesPerPoint = StoresComplex ? 2 * Channels : Channels;
    OutputValuesPerPoint = (type == UPS_TYPE_REAL_DOUBLE_OUT || type == UPS_TYPE_COMPLEX_DOUBLE_OUT)
                               ? 2 * Channels
                               : Channels;
    ci.ChannelsPerSample = ValuesPerPoint;
    ChunkInfo.Write(ci);

    TotalEntered = 0;
    m_PointsEntered = 0;
    m_PointsDelivered = 0;
    // The last 0 marks the stamp as not valid, so reads compute no time until SetTimestamp is
    // called.
    m_Timestamp.Write(T_Timestamp{0.0L, 0, 0});

    UTL_free(Fifo);
    Fifo = nullptr;
    FifoLength = 0;
    // One point more than asked for: one float always stays free.
    const int64_t floats =
        static_cast<int64_t>(ValuesPerPoint) * (static_cast<int64_t>(std::max(fifoLength, 0)) + 1);
    // The allocator takes its size in bytes as an int32_t. The count is formed in 64 bits, so a
    // large request is refused here instead of overflowing.
    if (floats > std::numeric_limits<int32_t>::max() / static_cast<int64_t>(sizeof(float)))
        return 0;
    Fifo = static_cast<float*>(
        UTL_NamedMalloc("SoundUps", static_cast<int32_t>(floats * sizeof(float))));
    if (Fifo == nullptr) return 0;
    std::memset(Fifo, 0, static_cast<size_t>(floats) * sizeof(float));
    FifoLength = static_cast<int32_t>(floats);
    return 1;
}

// For the entering side, which owns the write position and so loads it relaxed. The 1 taken off
// keeps a full ring distinct from an empty one. With 100 complex mono points asked for, the ring
// has 202 floats; when empty, 0 - 0 - 1 wraps to 201, and 201 / 2 gives 100 points.
int CSoundUpsamplingBuffer::GetFreeSpace() const {
    if (Fifo == nullptr || ValuesPerPoint <= 0) return 0;
    int32_t free = FifoReadPos.load(std::memory_order_acquire) -
                   FifoWritePos.load(std::memory_order_relaxed) - 1;
    if (free < 0) free += FifoLength;
    return free / ValuesPerPoint;
}

// For the reading side; counts output points. 20 used floats of complex mono at ratio 4 are 10
// points and give 40. Outputs still waiting in the stages are not counted.
int CSoundUpsamplingBuffer::GetNumSamplesAvailable() const {
    if (Fifo == nullptr || ValuesPerPoint <= 0) return 0;
    int64_t used =
        FifoWritePos.load(std::memory_order_acquire) - FifoReadPos.load(std::memory_order_relaxed);
    if (used < 0) used += FifoLength;
    int64_t points = used * InterpolationRatio;
    if (ValuesPerPoint > 1) points /= ValuesPerPoint;
    // The cap also limits what a single ReadSamples call can deliver.
    return static_cast<int>(std::min<int64_t>(points, FifoLength));
}

// Exactly one of floats and ints is used. Returns the number of points stored, which may be less
// than count; the caller keeps the rest.
int CSoundUpsamplingBuffer::EnterPoints(int count, const float* floats, const int16_t* ints,
                                        int sourceChannels, const T_ChunkInfo* chunkInfo) {
    // Only what fits: points not yet read are never overwritten.
    const int n = std::min(count, GetFreeSpace());
    if (n <= 0) return 0;
    const int stride = StoresComplex ? 2 : 1;
    int32_t w = FifoWritePos.load(std::memory_order_relaxed);
    for (int p = 0; p < n; ++p) {
        float* point = Fifo + w;
        for (int c = 0; c < Channels; ++c) {
            float v = 0.0f;
            if (c < sourceChannels) {
                const int i = p * sourceChannels + c;
                // Integers are converted without scaling, so they keep their range of
                // -32768..32767. A channel the source lacks is filled with 0.
                v = floats != nullptr ? floats[i] : static_cast<float>(ints[i]);
            }
            point[c * stride] = v;
            if (StoresComplex) point[c * stride + 1] = 0.0f;
        }
        w += ValuesPerPoint;
        // FifoLength is a multiple of ValuesPerPoint, so the position lands exactly on the end and
        // a point is never split.
        if (w >= FifoLength) w = 0;
    }
    // Published once, after the values are written; the release pairs with the reader's acquire,
    // so the reader sees only complete points.
    FifoWritePos.store(w, std::memory_order_release);
    m_PointsEntered += static_cast<uint64_t>(n);

    if (chunkInfo != nullptr) {
        T_ChunkInfo ci;
        std::memcpy(&ci, chunkInfo, sizeof ci);
        ChunkInfo.Write(ci);
    }
    return n;
}

int CSoundUpsamplingBuffer::EnterSamples(const float* values, int count,
                                         const T_ChunkInfo* chunkInfo) {
    if (count <= 0 || values == nullptr || ValuesPerPoint <= 0 || Fifo == nullptr) return 0;
    return EnterPoints(count, values, nullptr, Channels, chunkInfo);
}

int CSoundUpsamplingBuffer::EnterInt16Samples(const int16_t* values, int count, int sourceChannels,
                                              const T_ChunkInfo* chunkInfo) {
    if (count < 1 || values == nullptr || ValuesPerPoint <= 0 || Fifo == nullptr) return 0;
    // A mono source may feed a two-channel buffer, but a source with more channels than the buffer
    // is refused.
    if (sourceChannels < 1 || sourceChannels > Channels) return 0;
    const int n = EnterPoints(count, nullptr, values, sourceChannels, chunkInfo);
    TotalEntered += static_cast<uint64_t>(n);
    if (n > 0 && chunkInfo == nullptr) {
        T_ChunkInfo ci = ChunkInfo.Read();  // this thread is its only writer
        ci.TotalSampleCounter = static_cast<int64_t>(TotalEntered);
        ChunkInfo.Write(ci);
    }
    return n;
}

// The stamp belongs to the next point to be entered, so call this before entering the chunk whose
// first point has that time.
void CSoundUpsamplingBuffer::SetTimestamp(long double unixTime) {
    m_Timestamp.Write(T_Timestamp{unixTime, m_PointsEntered, 1});
}

// Does not look at the write position itself: n must not exceed what GetNumSamplesAvailable
// reported, as ReadSamples ensures.
int CSoundUpsamplingBuffer::ReadRealRatio1(int n, float* destination) {
    int32_t r = FifoReadPos.load(std::memory_order_relaxed);
    for (int p = 0; p < n; ++p) {
        for (int c = 0; c < Channels; ++c) *destination++ = Fifo[r + c];
        r += ValuesPerPoint;
        if (r >= FifoLength) r = 0;
    }
    // Moved only after the copy, so the entering side cannot reuse the space while it is still
    // being read.
    FifoReadPos.store(r, std::memory_order_release);
    return n;
}

// Delivers one output point per channel, or false when ring and stages have run dry. Each call
// walks the chain from front to back and refills only empty stages, so one ring point at ratio 4
// serves four outputs.
bool CSoundUpsamplingBuffer::NextStageOutput(float out[2][2]) {
    T_InterpolatorStage* chains[2] = {ChainL, ChainR};
    if (ChainL[0].OutputCount == 0) {
        const int32_t r = FifoReadPos.load(std::memory_order_relaxed);
        if (r != FifoWritePos.load(std::memory_order_acquire)) {
            const int stride = StoresComplex ? 2 : 1;
            for (int c = 0; c < Channels; ++c) {
                const float re = Fifo[r + c * stride];
                const float im = StoresComplex ? Fifo[r + c * stride + 1] : 0.0f;
                UPS_FeedStage(chains[c][0], re, im);
            }
            int32_t next = r + ValuesPerPoint;
            if (next >= FifoLength) next = 0;
            FifoReadPos.store(next, std::memory_order_release);
        }
    }
    for (int32_t s = 1; s < m_ActiveStages; ++s) {
        if (ChainL[s].OutputCount != 0 || ChainL[s - 1].OutputCount == 0) continue;
        for (int c = 0; c < Channels; ++c) {
            float re;
            float im;
            TakeOutput(chains[c][s - 1], &re, &im);
            UPS_FeedStage(chains[c][s], re, im);
        }
    }
    // With no active stage, stage 0 still serves as a plain pass-through at ratio 1, which complex
    // content needs.
    const int32_t last = std::max<int32_t>(m_ActiveStages - 1, 0);
    if (ChainL[last].OutputCount == 0) return false;
    for (int c = 0; c < Channels; ++c) TakeOutput(chains[c][last], &out[c][0], &out[c][1]);
    return true;
}

int CSoundUpsamplingBuffer::ReadThroughStages(int n, float* destination) {
    int32_t quadrature = 0;
    double increment = 0.0;
    if (StoresComplex) {
        DEC_GetNcoIncrement(OutputSampleRate > 0.0 ? NcoFrequency / OutputSampleRate : 0.0,
                            &quadrature, &increment);
        if (NcoPhase < 0.0) NcoPhase = 0.0;
    }
    int read = 0;
    float out[2][2];
    while (read < n && NextStageOutput(out)) {
        if (StoresComplex) {
            // NcoPhase is a member, so the oscillation continues without a jump from one read to
            // the next. It advances once per output point, and both channels use the same phase.
            NcoPhase += increment;
            while (NcoPhase >= DEC_COS_TABLE_SIZE) NcoPhase -= DEC_COS_TABLE_SIZE;
            const int32_t i = static_cast<int32_t>(NcoPhase) & DEC_COS_TABLE_MASK;
            const float c = DEC_CosTable[i];
            // The sum can pass the end of the table; the mask wraps it round.
            const float s = DEC_CosTable[(i + quadrature) & DEC_COS_TABLE_MASK];
            for (int ch = 0; ch < Channels; ++ch) *destination++ = out[ch][0] * c + out[ch][1] * s;
        } else {
            for (int ch = 0; ch < Channels; ++ch) *destination++ = out[ch][0];
        }
        ++read;
    }
    return read;
}

void CSoundUpsamplingBuffer::StampReadChunkInfo(T_ChunkInfo* chunkInfo, int points,
                                                uint64_t firstIndex) {
    T_ChunkInfo ci = ChunkInfo.Read();
    ci.NrOfSamplePoints = points;
    // The record describes the entered points; the points read come at the higher rate.
    if (ci.PrecSamplingRate > 0.0) ci.PrecSamplingRate *= InterpolationRatio;
    const T_Timestamp stamp = m_Timestamp.Read();
    if (stamp.Valid != 0) {
        // Example: a stamp at input point 1000, ratio 4, output rate 48000. Output point 4800 lies
        // 4800/48000 - 4000/48000, about 0.0167 s, after the stamp; output point 3520 lies 0.01 s
        // before it. Working in floating point allows this negative offset.
        const double outputRate =
            ci.PrecSamplingRate > 0.0 ? ci.PrecSamplingRate : OutputSampleRate;
        if (outputRate > 0.0) {
            // Output point k lies at input point k / ratio.
            const long double offset =
                static_cast<long double>(firstIndex) / outputRate -
                static_cast<long double>(stamp.PointIndex) * InterpolationRatio / outputRate;
            ci.UnixTime = stamp.UnixTime + offset;
            ci.ValidityFlags |= CHUNK_INFO_VALID_DATE;
        }
    }
    std::memcpy(chunkInfo, &ci, sizeof ci);
}

int CSoundUpsamplingBuffer::ReadSamples(int count, bool allOrNothing, float* destination,
                                        T_ChunkInfo* chunkInfo) {
    const int available = GetNumSamplesAvailable();
    if (count <= 0 || available <= 0 || Fifo == nullptr || ValuesPerPoint <= 0 ||
        destination == nullptr)
        return 0;
    // Nothing has been taken yet, so the points stay for a later call. The caller's chunk info is
    // also left untouched whenever 0 is returned here.
    if (allOrNothing && available < count) return 0;
    const int n = std::min(count, available);

    // Kept from before the read, because the time stamp describes the first point delivered, not
    // the last.
    const uint64_t firstIndex = m_PointsDelivered;
    const int read = (!StoresComplex && InterpolationRatio == 1)
                         ? ReadRealRatio1(n, destination)
                         : ReadThroughStages(n, destination);
    m_PointsDelivered = firstIndex + static_cast<uint64_t>(read);
    if (chunkInfo != nullptr) StampReadChunkInfo(chunkInfo, read, firstIndex);
    return read;
}
