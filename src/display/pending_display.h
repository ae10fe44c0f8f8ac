// Stand-ins for the parts of the spectrum display that are not built yet: the waterfall line
// interval, the spectrum type of an analyser output mode, the colour direction finder, the
// geometry of a display image, the FFT timing and analyser queries, the waterfall state and
// its bitmaps, the status-message slots, and the painters (which draw nothing yet).
#pragma once

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "dsp/chunk_info.h"
#include "display/spectrum_record.h"

// Seconds per waterfall line of a display (0 main, 1 second spectrogram). Without the
// waterfall painter and the file analysis, the configured scroll interval.
inline double SPECDISP_GetLineInterval(int display)
{
    if (display < 0 || display >= CFG_NUM_DISPLAYS) display = 0;
    return UConfig.Display[display].WaterScrollInterval;
}

// Spectrum data type for an analyser output mode (NeedPhaseInfo): direction finding gives
// direction-finding spectra, complex output complex spectra, anything else real spectra.
inline int32_t SPECDISP_SpectrumTypeOfPhaseMode(int32_t mode)
{
    if (mode == CFG_OUTPUT_DIRECTION_FINDER) return SPECTRUM_TYPE_RDF;
    if (mode == CFG_OUTPUT_COMPLEX) return SPECTRUM_TYPE_COMPLEX;
    return SPECTRUM_TYPE_REAL;
}

// The colour direction finder's processing of two antenna channels' complex bins into a
// direction-finding spectrum. Not built yet: it makes nothing.
inline bool CDF_ProcessFftOutput(T_SPECTRUM** /*spectrum*/, int /*flags*/, int32_t /*bins*/,
                                 const float* /*channelA*/, const float* /*channelB*/,
                                 double /*sampleRate*/, const T_ChunkInfo* /*chunkInfo*/,
                                 double /*scaleOffset*/, double /*bin0Frequency*/,
                                 const T_AnalyserChannelConfig* /*parameterSet*/)
{
    return false;
}

// The size in pixels of each display's waterfall image (display 0 the main window's, 1 the
// second spectrogram's), as the windows would lay them out.
inline int32_t DisplayImageWidth[CFG_NUM_DISPLAYS] = {1024, 800};
inline int32_t DisplayImageHeight[CFG_NUM_DISPLAYS] = {600, 400};

// The division of one display image across its frequency axis: start and size in pixels of
// each section (0..3 the analyser channels, 4 the correlogram, 5 the amplitude bar; size 0 for
// an absent section).
struct T_SPECDISP_LAYOUT {
    int32_t SectionStart[CFG_NUM_DISPLAY_SECTIONS];
    int32_t SectionSize[CFG_NUM_DISPLAY_SECTIONS];
};

// The FFT parameter set (analyser channel record) that an analyser channel uses: the second
// channel may have its own, every other one uses the first's.
inline int SPECDISP_GetFftParamSetOfChannel(int channel)
{
    return channel == 1 ? 1 : 0;
}

inline bool SPECDISP_IsSectionVisible(int display, int section)
{
    if (display < 0 || display >= CFG_NUM_DISPLAYS) return false;
    const T_AnalyserConfig& a = UConfig.Analyser[display];
    const T_DisplayConfig& d = UConfig.Display[display];
    switch (section) {
        case 0: return true;
        case 1: return a.ConnectSpectrumCh2To > 0;
        case 2: return a.ConnectSpectrumCh3To > 0;
        case 3: return a.ConnectSpectrumCh4To > 0;
        case 4: return d.CorrelogramVisible != 0;
        case 5: return d.AmplitudeBar != 0;
        default: return false;
    }
}

// Divides an image of width x height pixels of the display into its sections along the
// frequency axis (the width for a horizontal axis, the height for a vertical one): 4 pixels
// between sections, the amplitude bar its fixed size, the others by their width percentages.
// Waterfall strips are not divided here.
inline void SPECDISP_CalcLayout(int display, int32_t width, int32_t height, int32_t /*strip*/,
                                T_SPECDISP_LAYOUT* layout)
{
    T_SPECDISP_LAYOUT result{};
    if (display >= 0 && display < CFG_NUM_DISPLAYS) {
        const T_DisplayConfig& d = UConfig.Display[display];
        bool present[CFG_NUM_DISPLAY_SECTIONS];
        int32_t count = 0;
        for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
            present[s] = SPECDISP_IsSectionVisible(display, s);
            count += present[s] ? 1 : 0;
        }
        int32_t available = (d.SpectrumOrient == 0 ? width : height) - 4 * (count - 1);
        if (present[CFG_DISPLAY_SECTION_AMPLITUDE_BAR]) {
            result.SectionSize[CFG_DISPLAY_SECTION_AMPLITUDE_BAR] = d.AmplitudeBarSize;
            available -= d.AmplitudeBarSize;
        }
        int32_t weights[CFG_DISPLAY_SECTION_AMPLITUDE_BAR] = {};
        int32_t total = 0;
        for (int s = 0; s < CFG_DISPLAY_SECTION_AMPLITUDE_BAR; ++s) {
            if (!present[s]) continue;
            weights[s] = s < 4 ? d.SplitFreqPercent[s] : d.CorrelogramWidthPercent;
            if (weights[s] < 1) weights[s] = 10;
            total += weights[s];
        }
        const int32_t unit = total > 0 ? (total / 2 + available) / total : 0;
        for (int s = 0; s < CFG_DISPLAY_SECTION_AMPLITUDE_BAR; ++s) {
            result.SectionSize[s] = weights[s] * unit;
        }
        int32_t position = 0;
        for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
            if (result.SectionSize[s] <= 0) continue;
            result.SectionStart[s] = position;
            position += result.SectionSize[s] + 4;
        }
    }
    if (layout != nullptr) *layout = result;
}

// The colour direction finder's initialisation of its settings, run once before the
// configuration is loaded. Not built yet: the settings keep what the configuration gives them.
inline void CDF_InitSettings() {}

// ===================== What the main window's analysis and waterfall use =====================

#include "app/instance_info.h"
#include "config/sample_rates.h"
#include "engine/pending_engine.h"

struct T_MainWindow;
extern int32_t DisplayUpdateRequests[19];

// --- FFT timing and analyser queries ---

struct T_SPECDISP_FFT_TIMING {
    int32_t NumChannels;        // channels with a source
    int32_t FftSize;
    int32_t InputValuesPerFft;  // FFT size, doubled for a complex FFT
    int32_t SamplesPerLine;
    int32_t SamplesPerHop;
    int32_t InputValuesPerHop;
    double SampleRate[4];  // per channel, at the FFT input
    double FftDuration;    // s
    double LineInterval;   // s
    double HopTime;        // s
    int32_t FftsPerLine;
};

inline int SPECDISP_GetFftParamSet(int analyser, int channel)
{
    if (analyser < 0 || analyser > 1 || channel < 0 || channel > 3) return 0;
    const T_AnalyserConfig& a = UConfig.Analyser[analyser];
    if (a.Same4AllChnls != 0 || a.Channel[0].NeedPhaseInfo == CFG_OUTPUT_DIRECTION_FINDER) return 0;
    return channel;
}

inline int SPECDISP_GetPhaseMode(int analyser, int channel)
{
    if (analyser < 0 || analyser > 1) return 0;
    if (UConfig.Display[analyser].CorrelogramVisible != 0) return CFG_OUTPUT_COMPLEX;
    return UConfig.Analyser[analyser].Channel[SPECDISP_GetFftParamSet(analyser, channel)].NeedPhaseInfo;
}

inline int SPECDISP_GetFftSize(int analyser, int channel)
{
    if (analyser < 0 || analyser > 1) return 0;
    return UConfig.Analyser[analyser].Channel[SPECDISP_GetFftParamSet(analyser, channel)].NrOfSamples;
}

// Channels with a source, in order while their source is set; a direction-finding channel
// takes the following one as well.
inline int SPECDISP_CountInputGroups(int analyser)
{
    if (analyser < 0 || analyser > 1) return 0;
    const T_AnalyserConfig& a = UConfig.Analyser[analyser];
    const int32_t sources[4] = {a.ConnectSpectrumTo, a.ConnectSpectrumCh2To, a.ConnectSpectrumCh3To,
                                a.ConnectSpectrumCh4To};
    int count = 0;
    for (int c = 0; c < 4; ++c) {
        if (c > 0 && sources[c] <= 0) break;
        ++count;
        if (SPECDISP_GetPhaseMode(analyser, c) == CFG_OUTPUT_DIRECTION_FINDER) ++c;
    }
    return count;
}

inline void SPECDISP_CalcFftTiming(const T_AnalyserConfig* analyser, const T_DisplayConfig* display,
                                   T_SPECDISP_FFT_TIMING* timing)
{
    T_SPECDISP_FFT_TIMING t{};
    const int32_t sources[4] = {analyser->ConnectSpectrumTo, analyser->ConnectSpectrumCh2To,
                                analyser->ConnectSpectrumCh3To, analyser->ConnectSpectrumCh4To};
    t.NumChannels = 1;
    for (int c = 1; c < 4; ++c) t.NumChannels += sources[c] > 0 ? 1 : 0;
    const double inputRate = SOUND_GetCalibratedNodeSampleRate(analyser->ConnectSpectrumTo);
    for (int c = 0; c < 4; ++c) t.SampleRate[c] = CFG_GetFftInputSampleRate(inputRate, analyser->Channel, c);
    if (t.SampleRate[0] <= 0.0) t.SampleRate[0] = 11025.0;
    const double rate = t.SampleRate[0];
    double s = display->WaterScrollInterval < 0.001 ? 0.001 : display->WaterScrollInterval;
    const int32_t n = analyser->Channel[0].NrOfSamples;
    if (display->AutoScrollSpeed != 0) {
        const int overlap = display->AutoScrollOverlap;
        const double k = overlap == 0 ? 1.0 : overlap == 2 ? 0.25 : overlap == 3 ? 0.125 : overlap == 4 ? 0.0625 : 0.5;
        s = n * k / rate;
    }
    const bool complexFft = analyser->Channel[0].ComplexFFT != 0;
    t.FftSize = n;
    t.InputValuesPerFft = complexFft ? 2 * n : n;
    t.SamplesPerLine = t.SamplesPerHop = static_cast<int32_t>(s * rate + 0.5);
    t.FftDuration = n / rate;
    t.LineInterval = t.HopTime = s;
    t.FftsPerLine = 1;
    if (display->WaterfallAveraging != 0 && display->WaterScrollInterval > t.FftDuration) {
        int32_t k = static_cast<int32_t>(2.0 * display->WaterScrollInterval / t.FftDuration);
        if (analyser->Channel[0].WindowFunc == 0) k /= 2;
        t.FftsPerLine = k < 2 ? 2 : k;
        t.HopTime = display->WaterScrollInterval / t.FftsPerLine;
        t.SamplesPerHop = static_cast<int32_t>(t.HopTime * rate + 0.5);
    }
    t.InputValuesPerHop = complexFft ? 2 * t.SamplesPerHop : t.SamplesPerHop;
    *timing = t;
}

// Display-side processing of the analysis: smoothing, channel ratio, peak hold, correlogram and
// the triggered average are not built yet and leave the data as it is.
inline void SPECDISP_GaussSmooth(float* /*values*/, int /*count*/, int /*halfWidth*/) {}
inline void SPECDISP_DivideArrays(int /*mode*/, float* /*a*/, const float* /*b*/, int /*count*/) {}
inline void SPECDISP_UpdatePeakHold(int /*channel*/, const T_SPECTRUM* /*spectrum*/) {}
inline bool SPECDISP_ComputeCorrelogram(const float* /*channel1*/, const float* /*channel2*/,
                                        const T_ChunkInfo* /*chunkInfo*/, int /*count*/,
                                        T_SPECTRUM** /*correlogram*/)
{
    return false;
}
inline void SPECDISP_ScaleTriggeredAverage(int /*analyser*/, double /*percent*/) {}
inline bool SPECDISP_AccumulateTriggeredAverage(int /*analyser*/, int /*line*/, const T_SPECTRUM* /*input*/,
                                                T_SPECTRUM* /*output*/)
{
    return false;
}

// Minimum (starting from +reference) and maximum (from -reference) of the values, both divided
// by the reference.
inline void SPECDISP_GetMinMax(const float* values, int count, double reference, float* minimum, float* maximum)
{
    double lo = reference;
    double hi = -reference;
    for (int i = 0; i < count; ++i) {
        if (values[i] < lo) lo = values[i];
        if (values[i] > hi) hi = values[i];
    }
    const double scale = reference != 0.0 ? 1.0 / reference : 1.0;
    *minimum = static_cast<float>(lo * scale);
    *maximum = static_cast<float>(hi * scale);
}

// --- The waterfall state and its bitmaps ---

struct T_WATERFALL_STATE {
    uint64_t LineCounter;
    int32_t StripCounter;
    int32_t TriggerState;
    int32_t TriggerLinesLeft;
    int32_t TextHeight;
    double EventTime;
    double EventFrequency;
    char EventText[2000];
    int32_t EventLine;
    int32_t StripLineCount;
    int32_t Capacity;
    int32_t CurrentLine;
    double NewestTime;
    uint64_t NewestIndex;
    double LineInterval;
    double LastGridTime;
    int32_t LinesSinceLabel;
    int32_t RedrawLine;
    int32_t StripState;
    double StripStartTimes[4];
    int32_t CurrentLineAtRestart;
    uint64_t NewestIndexAtRestart;
    double GridOrigin;
    int32_t PendingLabelLine;
    double PendingLabelTime;
    uint64_t PendingLabelIndex;
    double LastRedrawGridTime;
    uint64_t LineCounterAtRestart;
    uint64_t ReadIndex;
    int64_t LastProductiveCall;
    int64_t LastIdleCall;
};

// Display 0 the main window's, 1 the second spectrogram's.
inline T_WATERFALL_STATE SPECDISP_WaterfallStates[2] = {};

inline double SPECDISP_GetAutoLineInterval(int display)
{
    if (display < 0 || display >= CFG_NUM_DISPLAYS) display = 0;
    T_SPECDISP_FFT_TIMING timing{};
    SPECDISP_CalcFftTiming(&UConfig.Analyser[display], &UConfig.Display[display], &timing);
    return timing.LineInterval;
}

inline void SPECDISP_InitWaterfallState(T_WATERFALL_STATE* state)
{
    std::memset(state, 0, sizeof *state);
    state->TextHeight = 16;
    state->RedrawLine = -1;
    state->PendingLabelLine = -1;
    state->PendingLabelTime = -1.0;
    state->EventLine = -1;
    state->LineInterval = SPECDISP_GetLineInterval(0);
}

inline void SPECDISP_RestartWaterfall(T_WATERFALL_STATE* state)
{
    state->RedrawLine = 0;
    state->LineCounterAtRestart = state->LineCounter;
    state->NewestIndexAtRestart = SpectrumBuffer.GetLastAppendedIndex();
    state->CurrentLineAtRestart = state->CurrentLine;
    state->GridOrigin = SPECDISP_GetLineInterval(0);
    state->LastRedrawGridTime = 0.0;
    state->PendingLabelLine = -1;
    state->PendingLabelTime = -1.0;
    state->PendingLabelIndex = 0;
    state->EventTime = -1.0;
    state->EventLine = -1;
}

inline void SPECDISP_RequestWaterfallRestart(int flag)
{
    if (flag == 0) DisplayUpdateRequests[8] = 1;
}

inline int SPECDISP_GetWaterfallCapacity(const QImage* bitmap, int display)
{
    if (bitmap == nullptr || display < 0 || display >= CFG_NUM_DISPLAYS) return 0;
    const T_DisplayConfig& d = UConfig.Display[display];
    if (d.WaterLineWidth < 1) return 0;
    return (d.SpectrumOrient == 0 ? bitmap->height() : bitmap->width()) / d.WaterLineWidth;
}

inline void SPECDISP_ClampWaterfallLine(int display)
{
    if (display < 0 || display >= CFG_NUM_DISPLAYS) return;
    T_WATERFALL_STATE& s = SPECDISP_WaterfallStates[display];
    if ((UConfig.Analyser[display].TrigOptions & 3) == 3) return;
    if (s.CurrentLine < 0 || s.CurrentLine > s.Capacity - 1) s.CurrentLine = s.Capacity - 1;
}

inline T_WATERFALL_STATE* SPECDISP_StartWaterfallScrolling(int display)
{
    T_WATERFALL_STATE& s = SPECDISP_WaterfallStates[display == 1 ? 1 : 0];
    if (s.TriggerState != 2) {
        s.TriggerState = 2;
        s.TriggerLinesLeft = s.Capacity;
        s.CurrentLine = s.Capacity;
    }
    return &s;
}

inline double SPECDISP_GetWaterfallStartTime(const T_WATERFALL_STATE* state)
{
    return state->NewestTime - state->Capacity * state->LineInterval;
}

// Copies the record with that buffer index into *destination, skipping text records (at most
// 1000), and moves the index past it.
inline bool SPECDISP_ReadNextBufferedSpectrum(uint64_t* index, T_SPECTRUM** destination)
{
    for (int skipped = 0; skipped <= 1000; ++skipped) {
        if (!SpectrumBuffer.GetSpectrumByIndex(*index, destination)) return false;
        ++*index;
        if ((*destination)->iDataType != SPECTRUM_TYPE_TEXT) return true;
    }
    return false;
}

inline void SPECDISP_CalcWaterfallStrips(const T_DisplayConfig* d, int width, int height, int* strips,
                                         int* stripSize)
{
    const int length = d->SpectrumOrient == 0 ? width : height;
    int e = d->WaterStripPixels + 2;
    if (d->AmplitudeBar != 0) e += d->AmplitudeBarSize;
    if (d->CorrelogramVisible != 0) e += length * d->CorrelogramWidthPercent / 100;
    int count = 1;
    int size = length;
    if ((d->DrawingOptions & CFG_DRAW_MULTI_STRIP) != 0 && d->SpectrumStyleNPos != 3 && e > 4 && 2 * e <= length) {
        count = (length + e - 4) / e;
        size = e;
    }
    *strips = count < 1 ? 1 : count;
    *stripSize = size;
}

inline int SPECDISP_GetLastSection(int display)
{
    if (display < 0 || display >= CFG_NUM_DISPLAYS) display = 0;
    int last = CFG_CountAnalyserChannels(display) - 1;
    if (last < 0) last = 0;
    if (last > 3) last = 3;
    return last;
}

inline bool SPECDISP_ShowsSeparateChannels(int display)
{
    if (display < 0 || display >= CFG_NUM_DISPLAYS) display = 0;
    const T_DisplayConfig& d = UConfig.Display[display];
    if (d.SpectrumStyleNPos == CFG_STYLE_3D) return false;
    if (d.SplitFreqScale != 0) return true;
    const int phase = SPECDISP_GetPhaseMode(display, 0);
    return UConfig.Analyser[display].ConnectSpectrumCh2To > 0 && (phase == 0 || phase == 2) &&
           d.SpectrumMathOptions == 0 && (d.DrawingOptions & CFG_DRAW_STEREO_COLOURS) == 0;
}

// The frequency axis of one display section for one spectrum (filled by the painters).
struct T_SPECDISP_FREQ_AXIS {
    int32_t Logarithmic;
    int32_t PixelCount;
    double FreqMin;
    double FreqMax;
    double BinWidth;
};

inline void SPECDISP_InitFreqAxis(int display, int section, int /*strip*/, int pixels, double /*bin0Frequency*/,
                                  double binWidth, T_SPECDISP_FREQ_AXIS* axis)
{
    const T_DisplayChannelConfig& c = UConfig.Display[display == 1 ? 1 : 0].Section[section >= 0 && section < 6 ? section : 0];
    *axis = T_SPECDISP_FREQ_AXIS{0, pixels, c.FreqMin, c.FreqMax, binWidth < 1e-6 ? 1e-6 : binWidth};
}

// Painters and scales of the waterfall: not built yet, they draw nothing.
inline void SPECDISP_DrawWaterfallLine(int /*display*/, const T_DisplayConfig* /*settings*/, QImage* /*bitmap*/,
                                       int /*line*/, T_SPECTRUM** /*spectra*/, int /*count*/,
                                       T_SPECTRUM* /*correlogram*/)
{
}
inline void SPECDISP_SetTimeGridPen(const T_DisplayConfig* /*settings*/, QImage* /*bitmap*/, int /*style*/) {}
inline void SPECDISP_DrawFrequencyGrid(int /*display*/, const T_DisplayConfig* /*settings*/,
                                       const T_SPECDISP_FREQ_AXIS* /*axis*/, int /*section*/, QImage* /*bitmap*/,
                                       int /*firstRow*/, int /*lastRow*/)
{
}
inline double SPECDISP_GetTimeGridSpacing(int display)
{
    return UConfig.Display[display == 1 ? 1 : 0].TimeGridSeconds;
}
inline double SPECDISP_GetLineTime(int /*kind*/, const T_DisplayConfig* /*settings*/, const T_SPECTRUM* spectrum)
{
    return spectrum != nullptr ? spectrum->dblUnixTime : 0.0;
}
inline int SPECDISP_DrawTimeGridLine(const T_DisplayConfig* /*settings*/, QImage* /*bitmap*/, int /*row*/,
                                     const T_SPECTRUM* /*spectrum*/, double /*time*/)
{
    return 16;
}
// Waterfall texts: none are kept yet.
struct T_WATERFALL_TEXT {
    double Time;
};
inline T_WATERFALL_TEXT* SPECDISP_FindWaterfallText(double /*time*/)
{
    return nullptr;
}
inline T_WATERFALL_TEXT* SPECDISP_NextWaterfallText(T_WATERFALL_TEXT* /*text*/)
{
    return nullptr;
}
inline void SPECDISP_DrawWaterfallText(int /*display*/, const T_DisplayConfig* /*settings*/, T_WATERFALL_STATE* /*state*/,
                                       QImage* /*bitmap*/, int /*row*/, const T_WATERFALL_TEXT* /*text*/)
{
}
inline void SPECDISP_DrawWaterfallCircle(int /*display*/, const T_DisplayConfig* /*settings*/,
                                         T_WATERFALL_STATE* /*state*/, QImage* /*bitmap*/, int /*row*/,
                                         double /*frequency*/, int /*clamp*/)
{
}
inline void SPECDISP_EraseWaterfallRest(int display, const T_DisplayConfig* settings, T_WATERFALL_STATE* /*state*/,
                                        QImage* bitmap, int line)
{
    if (bitmap == nullptr || bitmap->isNull()) return;
    const int lw = settings->WaterLineWidth < 1 ? 1 : settings->WaterLineWidth > 2 ? 2 : settings->WaterLineWidth;
    (void)display;
    const int32_t c = settings->WaterBadColor;  // 0x00BBGGRR
    const QColor colour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    QPainter painter(bitmap);
    if (settings->SpectrumOrient == 0) {
        painter.fillRect(QRect(0, line * lw, bitmap->width() - 1, bitmap->height() - 1 - line * lw), colour);
    } else {
        painter.fillRect(QRect(0, 0, bitmap->width() - 1 - line * lw, bitmap->height() - 1), colour);
    }
}

// The "3D Spectrum" style's history plot: not built yet.
inline int SPECPLOT_PendingScrolls = 0;
inline void SPECPLOT_Scroll(QImage* /*bitmap*/, int /*lines*/) {}
inline void SPECPLOT_DrawSpectrum(QImage* /*bitmap*/, const T_SPECTRUM* /*a*/, const T_SPECTRUM* /*b*/) {}
inline void SPECPLOT_DrawFrame(QImage* /*bitmap*/) {}

// Copies the shown waterfall bitmap onto the hidden one shifted by n lines (down, or to the
// left with a vertical frequency axis), and copies a bitmap onto the other one unchanged.
// Templates only so that they need the main window's record where they are used.
template <typename Form>
void SPECDISP_ScrollWaterfall(Form* form, int lines)
{
    QImage& source = form->WaterfallBitmaps[form->WaterfallBitmapIndex];
    QImage& destination = form->WaterfallBitmaps[1 - form->WaterfallBitmapIndex];
    if (source.isNull() || destination.isNull()) return;
    const T_DisplayConfig& d = UConfig.Display[0];
    const int lw = d.WaterLineWidth < 1 ? 1 : d.WaterLineWidth > 2 ? 2 : d.WaterLineWidth;
    const int shift = lines * lw;
    QPainter painter(&destination);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (d.SpectrumOrient == 0) {
        if (shift >= source.height()) return;
        painter.drawImage(QPoint(0, shift), source, QRect(0, 0, source.width(), source.height() - shift));
    } else {
        if (shift >= source.width()) return;
        painter.drawImage(QPoint(0, 0), source, QRect(shift, 0, source.width() - shift, source.height()));
    }
    DisplayUpdateRequests[12] = 1;
}

template <typename Form>
void SPECDISP_CopyWaterfallBitmap(Form* form, int from)
{
    if (from < 0 || from > 1) return;
    QImage& source = form->WaterfallBitmaps[from];
    QImage& destination = form->WaterfallBitmaps[1 - from];
    if (source.isNull() || destination.isNull()) return;
    destination = source.copy();
}

// The spectrum graph painter: not built yet, it draws nothing.
inline void SPECDISP_DrawSpectrumGraph(T_MainWindow* /*form*/, QImage* /*bitmap*/, const T_SPECTRUM* /*a*/,
                                       const T_SPECTRUM* /*a2*/, const T_SPECTRUM* /*b*/, const T_SPECTRUM* /*b2*/)
{
    DisplayUpdateRequests[11] = 0;
}

// Clears the image to white and writes the text in its middle.
inline void SPECDISP_ShowCentredText(QImage* image, const char* text)
{
    if (image == nullptr || image->isNull()) return;
    image->fill(Qt::white);
    QPainter painter(image);
    painter.setPen(Qt::black);
    painter.drawText(image->rect(), Qt::AlignCenter, QString::fromUtf8(text));
}

// --- Status-message slots ---

struct T_SPECDISP_STATUS_SLOT {
    char Text[81];       // at most 80 characters
    int32_t LifetimeMs;  // 0 = until replaced
};
struct T_SPECDISP_STATUS_SLOTS {
    T_SPECDISP_STATUS_SLOT Slots[16];
    int32_t Forced;  // the slot forced into view, 0 = rotate
    int32_t Shown;   // the slot shown last
};
inline T_SPECDISP_STATUS_SLOTS SPECDISP_StatusSlots{};

inline void SPECDISP_SetStatusMessage(int slotAndFlags, const char* text)
{
    if (InstanceInfo.Closing != 0) return;
    const int slot = slotAndFlags & 15;
    T_SPECDISP_STATUS_SLOT& s = SPECDISP_StatusSlots.Slots[slot];
    size_t n = text != nullptr ? std::strlen(text) : 0;
    if (n > 80) {
        n = 80;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    if (n > 0) std::memcpy(s.Text, text, n);
    s.Text[n] = '\0';
    if ((slotAndFlags & 0x10) != 0 && slot != 0) SPECDISP_StatusSlots.Forced = slot;
}

// --- The rest of the display that the main window starts, serves and ends ---

inline void SPECDISP_Init()
{
    SPECDISP_StatusSlots = T_SPECDISP_STATUS_SLOTS{};
}
inline void SPECDISP_Exit() {}
inline void SPECDISP_ParseCommandLine(T_MainWindow* /*form*/, int /*mode*/) {}
inline int SPECDISP_GetFreqScaleSize()
{
    return 0;
}
inline void SPECDISP_ArrangeDisplay(int /*mode*/) {}
inline void SPECDISP_LimitFrequencyRanges() {}
inline void SPECDISP_UpdateFrequencyScale(T_MainWindow* /*form*/, int /*flag*/) {}
inline void SPECDISP_DrawColourLegend(int /*display*/, int /*slot*/) {}
inline int SPECDISP_GetPaletteIndex(int display, int section)
{
    if (section < 0 || section > 5) section = 0;
    const T_DisplayConfig& d = UConfig.Display[display == 1 ? 1 : 0];
    return (d.ChnIndividualContrast != 0 || section == 4 || section == 5) ? section : 0;
}
inline void SPECDISP_InitPalette(int /*section*/) {}
inline void SPECDISP_ApplyContrastBrightness(int /*display*/, int /*section*/) {}
inline void CDF_InitCompass() {}
inline void CDF_Exit() {}
inline int FREQLIST_LoadFiles(const char* /*fileNames*/)
{
    return 0;
}
inline void FREQLIST_Free() {}
inline bool LoadSpectrumFromRefFile(const char* /*fileName*/, T_SPECTRUM** /*spectrum*/)
{
    return false;
}

// The buffer overview strip under the waterfall: not built yet.
class CSpectrumBufferPreview {
public:
    CSpectrumBufferPreview() = default;
    virtual ~CSpectrumBufferPreview() = default;
    void Init(CSpectrumBuffer* /*buffer*/) {}
    void UpdateMarker() {}
    void PrepareUpdate(int /*mode*/) {}
    bool NeedsDrawing() const { return false; }
    void Draw(int /*maxColumns*/) {}
    void SetScrollOffset(int /*offset*/) {}
};

// Puts a settings file on top of the four recent ones. Not built yet.
inline void SPECDISP_AddRecentSettingsFile(const char* /*fileName*/) {}

// Closes the spectrum replay window. No window yet.
inline void CloseSpectrumReplayWindow() {}

// The buffer overview of the main window (one object of the main window's unit).
extern CSpectrumBufferPreview SpectrumBufferPreview;
