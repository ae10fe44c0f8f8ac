// The main window's waterfall drawn from the spectrum history: the live update turns the newest
// buffered spectra into lines (one line per group of channel spectra), the redraw paints older
// lines again, a limited batch per call, after the view or the settings changed. Here is decided
// which spectra go to which row, when, and in which order; the painting of lines, labels, texts
// and grids is the waterfall painter's. Both draw for a window through a small view of it
// (T_MainWaterfallView). Main thread only.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

#include "dsp/spectrum_record.h"

class CSpecEventLog;

// What the main waterfall's update and redraw use of the window they draw for.
struct T_MainWaterfallView {
    QImage* WaterfallImage = nullptr;     // the shown image
    QImage* WaterfallBitmaps = nullptr;   // the two off-screen bitmaps (a null one: the image serves)
    QImage* SpectrumPlotImage = nullptr;  // the graph, which shows the newest line a redraw paints
    double* GraphSpectrumTime = nullptr;  // time of the spectrum the graph shows
    uint64_t* LastDrawnBufferIndex = nullptr;
    int32_t* LastDrawnLine = nullptr;
    int32_t* RedrawLinesPerCall = nullptr;    // the redraw's batch, adapted to its time limit
    T_SPECTRUM** ReadSpectra = nullptr;       // four: the spectra of the line being drawn
    const CSpecEventLog* EventLog = nullptr;  // the events a redraw marks with a circle
    int32_t TimeScrollOffset = 0;             // spectra the view is scrolled back from the newest
    bool MarkerFrameActive = false;           // a marker frame on the waterfall follows its lines
    // The performance counter (empty: the system's) and its counts per second.
    const std::function<int64_t()>* Counter = nullptr;
    int64_t CounterFrequency = 1;
    const std::function<void()>* ImagesChanged = nullptr;
    const std::function<void(const std::string&)>* SetTimeViewLabel = nullptr;
};

// Draws the n newest waterfall lines (the caller has just appended them).
void SPECDISP_UpdateMainWaterfall(const T_MainWaterfallView& view, int n);

// One batch of a repaint in progress; true when it drew anything.
bool SPECDISP_RedrawMainWaterfall(const T_MainWaterfallView& view);

// Reads the spectra of one line from the buffer index on (which it advances) into readSpectra
// (four); returns how many, at most maxOut.
int SPECDISP_ReadWaterfallLineSpectra(T_SPECTRUM** readSpectra, uint64_t* index, T_SPECTRUM** out, int maxOut);

// The bitmap the live update draws into and the one shown.
QImage* SPECDISP_HiddenWaterfallBitmap(const T_MainWaterfallView& view);
QImage* SPECDISP_ShownWaterfallBitmap(const T_MainWaterfallView& view);

// Draws the spectrum graph from up to two spectra into the view's graph image.
void SPECDISP_DrawMainSpectrumGraph(const T_MainWaterfallView& view, const T_SPECTRUM* a, const T_SPECTRUM* b);
