// The plot sample, the unit in which every plotted quantity of the instruments travels: one
// time stamp and up to 100 channels, each with the minimum, maximum and average since the
// previous plot step. CPlotSampleArray keeps plot samples channels by points in two tracked
// blocks (the time-domain scope's traces, the plotter's one-row scratch array). Main thread
// only; no locking.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t PLOT_SAMPLE_CHANNELS = 100;
inline constexpr int32_t PLOT_ARRAY_MAX_POINTS = 1000000;

// One channel of a plot sample; the same 32 bytes as a channel cell of a plot-file row.
struct T_PlotChannelSample {
    int32_t iValid;   // 1: the channel has data for this sample
    int32_t iPad;     // part of the stored layout
    double dblMin;
    double dblMax;
    double dblAvg;
};
static_assert(sizeof(T_PlotChannelSample) == 32, "a channel cell of a plot-file row");

struct T_PlotSample {
    double dblTime;  // Unix seconds, UTC
    T_PlotChannelSample Channels[PLOT_SAMPLE_CHANNELS];
};
static_assert(sizeof(T_PlotSample) == 3208, "the record size the plot file's header names");

// The neutral sample: time 0, every channel valid with minimum, maximum and average 0.
void PLOT_ClearSample(T_PlotSample* sample);

class CPlotSampleArray {
public:
    CPlotSampleArray() = default;
    virtual ~CPlotSampleArray();
    CPlotSampleArray(const CPlotSampleArray&) = delete;
    CPlotSampleArray& operator=(const CPlotSampleArray&) = delete;

    // Both sizes 0, both blocks released.
    void FreeArrays();
    // 1..100 channels, 1..1,000,000 points; the same size keeps the contents, another one
    // gives a cleared array (or an empty one when memory is short). True when not empty.
    bool Resize(int32_t channels, int32_t points);
    // Every point to time 0, every cell to "no data" with values 0.
    void Clear();
    // Stores the sample's time and its first nChannels cells (reduced to the array's count).
    bool PutSample(const T_PlotSample* sample, int32_t point, int32_t nChannels);
    // Copies the point's first nChannels cells into the sample; its time stays as it was.
    bool GetSample(T_PlotSample* sample, int32_t point, int32_t nChannels) const;

    int32_t Channels() const { return channels_; }
    int32_t Points() const { return points_; }
    // The time stored with a point (0 outside the array).
    double PointTime(int32_t point) const;
    // One cell, for readers that need a single channel of many points (null outside).
    const T_PlotChannelSample* Cell(int32_t point, int32_t channel) const
    {
        if (point < 0 || point >= points_ || channel < 0 || channel >= channels_ || cells_ == nullptr)
            return nullptr;
        return cells_ + static_cast<size_t>(point) * channels_ + channel;
    }

private:
    struct PointHeader {
        double dblTime;
        int32_t iWord;  // cleared with the point
        int32_t iPad;
    };
    static_assert(sizeof(PointHeader) == 16);

    int32_t channels_ = 0;
    int32_t points_ = 0;
    PointHeader* headers_ = nullptr;     // "CPlotHdr"
    T_PlotChannelSample* cells_ = nullptr;  // "CPlotDat", point p's channel c at p * channels + c
};
