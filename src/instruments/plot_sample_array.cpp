// The plot sample array: two tracked blocks, point headers and channel cells.
#include "instruments/plot_sample_array.h"

#include <cstring>

#include "util/memory.h"

// Stores plot samples point after point in two blocks, 16-byte headers for the times and 32-byte
// cells for the channels. Resize ends with both blocks or neither, and the other methods refuse to
// touch the blocks unless the sizes and pointers they need are set. PutSample and GetSample copy a
// run of cells between a caller's sample and one point's row.
void PLOT_ClearSample(T_PlotSample* sample)
{
    if (sample == nullptr) return;
    std::memset(sample, 0, sizeof(*sample));
    // Zeroed cells would count as having no data, so the flag is set again after the memset.
    for (auto& cell : sample->Channels) cell.iValid = 1;
}

CPlotSampleArray::~CPlotSampleArray()
{
    FreeArrays();
}

void CPlotSampleArray::FreeArrays()
{
    channels_ = 0;
    points_ = 0;
    if (headers_ != nullptr) UTL_free(headers_);
    if (cells_ != nullptr) UTL_free(cells_);
    headers_ = nullptr;
    cells_ = nullptr;
}

bool CPlotSampleArray::Resize(int32_t channels, int32_t points)
{
    if (channels < 1 || channels > PLOT_SAMPLE_CHANNELS || points < 1 || points > PLOT_ARRAY_MAX_POINTS)
        return false;
    if (channels == channels_ && points == points_ && headers_ != nullptr && cells_ != nullptr) return true;
    FreeArrays();
    // The tracker takes 32-bit sizes: a larger array counts as memory that is not available.
    const int64_t headerBytes = int64_t{16} * points;
    // Formed in 64 bits because 100 channels by 1,000,000 points need 3,200,000,000 bytes. With
    // 100 channels the limit below admits at most 671,088 points.
    const int64_t cellBytes = int64_t{32} * channels * points;
    if (cellBytes > INT32_MAX - 64) return false;
    headers_ = static_cast<PointHeader*>(UTL_NamedMalloc("CPlotHdr", static_cast<int32_t>(headerBytes)));
    if (headers_ == nullptr) return false;
    cells_ = static_cast<T_PlotChannelSample*>(UTL_NamedMalloc("CPlotDat", static_cast<int32_t>(cellBytes)));
    if (cells_ == nullptr) {
        // The headers go too, so a failed Resize leaves the same empty state as FreeArrays.
        UTL_free(headers_);
        headers_ = nullptr;
        return false;
    }
    channels_ = channels;
    points_ = points;
    Clear();
    return channels_ > 0 && points_ > 0;
}

void CPlotSampleArray::Clear()
{
    if (channels_ <= 0 || points_ <= 0 || headers_ == nullptr || cells_ == nullptr) return;
    std::memset(headers_, 0, sizeof(PointHeader) * static_cast<size_t>(points_));
    std::memset(cells_, 0, sizeof(T_PlotChannelSample) * static_cast<size_t>(points_) * channels_);
}

bool CPlotSampleArray::PutSample(const T_PlotSample* sample, int32_t point, int32_t nChannels)
{
    // A row holds channels_ cells, so a longer run would spill into the next point. Cells beyond n
    // keep their earlier contents.
    const int32_t n = nChannels < channels_ ? nChannels : channels_;
    if (sample == nullptr || n <= 0 || point < 0 || point >= points_ || headers_ == nullptr || cells_ == nullptr)
        return false;
    headers_[point].dblTime = sample->dblTime;
    std::memcpy(cells_ + static_cast<size_t>(point) * channels_, sample->Channels,
                sizeof(T_PlotChannelSample) * static_cast<size_t>(n));
    return true;
}

bool CPlotSampleArray::GetSample(T_PlotSample* sample, int32_t point, int32_t nChannels) const
{
    const int32_t n = nChannels < channels_ ? nChannels : channels_;
    if (sample == nullptr || n <= 0 || point < 0 || point >= points_ || headers_ == nullptr || cells_ == nullptr)
        return false;
    std::memcpy(sample->Channels, cells_ + static_cast<size_t>(point) * channels_,
                sizeof(T_PlotChannelSample) * static_cast<size_t>(n));
    return true;
}

double CPlotSampleArray::PointTime(int32_t point) const
{
    if (point < 0 || point >= points_ || headers_ == nullptr) return 0.0;
    return headers_[point].dblTime;
}
