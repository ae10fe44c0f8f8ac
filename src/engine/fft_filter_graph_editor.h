// The mouse editor of the FFT filter's response graph: the mapping from image pixels to
// frequency, curve point and level, the edit targets (response curve or designed cut-off,
// limiter threshold, frequency shift, zoom frame, plain read-out) and modes (points, polygon,
// smoothing), the displayed frequency range with its zoom and scroll steps, and the curve
// backup that smoothing starts from. No widgets: the filter window feeds it mouse events in
// image pixels and redraws when told. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/fft_filter_config.h"
#include "dsp/fft_filter_response.h"

// What the mouse acts on (the window's edit-target list, stored as "FftEditSel").
constexpr int FFTGE_TARGET_RESPONSE = 0;
constexpr int FFTGE_TARGET_LIMITER = 1;
constexpr int FFTGE_TARGET_SHIFT = 2;
constexpr int FFTGE_TARGET_ZOOM_FRAME = 3;
constexpr int FFTGE_TARGET_MOVE_RANGE = 4;
constexpr int FFTGE_NUM_TARGETS = 5;

// How a curve is drawn.
constexpr int FFTGE_MODE_POINTS = 0;
constexpr int FFTGE_MODE_POLYGON = 1;
constexpr int FFTGE_MODE_SMOOTH = 2;

// Mouse events.
constexpr int FFTGE_MOUSE_DOWN = 1;
constexpr int FFTGE_MOUSE_UP = 2;
constexpr int FFTGE_MOUSE_MOVE = 3;

// The painter's rubber band (FftGraphDrag.State).
constexpr int FFTGE_BAND_NONE = 0;
constexpr int FFTGE_BAND_FRAME = 1;
constexpr int FFTGE_BAND_SEGMENT = 2;

struct T_FftGraphMouse {
    int X, Y;     // image pixels
    int Event;    // FFTGE_MOUSE_...
    bool Left;    // buttons held during the event
    bool Right;
};

// The image the graph is painted into: its size and the painter's bottom margin.
struct T_FftGraphImage {
    int Width, Height, Margin;
};

struct T_FftGraphEditResult {
    bool Valid = false;         // the geometry allowed a mapping
    bool Changed = false;       // a curve value or the shift changed (and was applied)
    bool Redraw = false;        // the picture must change
    bool LevelsChanged = false; // the zoom frame set the amplitude range
    std::string Readout;        // the position read-out ("... Hz , -20.0 dB")
};

struct T_FftZoomButtons {
    bool ZoomIn, ZoomOut, ScrollLeft, ScrollRight;
};

class CFftGraphEditor {
public:
    CFftGraphEditor();

    // One mouse event on the graph of filter k with the given edit target.
    T_FftGraphEditResult HandleMouse(int k, int target, const T_FftGraphMouse& mouse, const T_FftGraphImage& image);

    // Stores one point of the edited curve (or, for a designed filter's response, moves its
    // centre/cut-off frequency to hz). 1 when something was written, else 0.
    static int SetCurvePoint(int k, int target, int index, float value, double hz);

    // Zooms the displayed range about centre: steps >= 1 narrows it steps + 1 times, steps < 0
    // widens it 1 - steps times, 0 only re-clamps it to the band.
    void ZoomGraph(int k, double centre, int steps);
    T_FftZoomButtons ZoomButtons(int k, int imageWidth) const;
    // The centre one scroll step to the left or right moves the range to.
    double ScrollCentre(int k, bool left) const;
    // Widens the amplitude range to at least the full scale (log -100..0 dB, lin 0..1).
    void WidenLevels(int k);

    void SetEditMode(int mode);
    void BackupEditCurve(int k, int target);
    // Smooths the backup of the target's curve into the curve; positions as fractions 0..1.
    // Neither raises the record's counter nor applies the filter. True when smoothed.
    bool ApplySmoothing(int k, int target, double g1, double g2);
    void StopDrawing();

    // The filter's band: -rate/2 (I/Q) or 0 up to rate/2.
    static void Band(int k, double* low, double* high);

    int Mode = FFTGE_MODE_POINTS;
    bool Drawing = false;  // drawing, or dragging the zoom frame
    bool Moved = false;
    int LastIndex = 0;
    double LastFraction = 0.0;
    double LastFreq = 0.0, LastLevel = 0.0;
    double MouseFreq = 0.0, MouseLevel = 0.0;
    double ZoomCentre = 0.0;
    int BackupTarget = -1;
    std::vector<float> Backup;

private:
    void SetPointRange(int k, int target, int index, double fraction, bool logScale, double lmin, double lmax);
    bool ZoomFrameEvent(int k, const T_FftGraphMouse& mouse, T_FftGraphEditResult* result);
    bool CurveEvent(int k, int target, const T_FftGraphMouse& mouse, int index, double fraction, bool logScale,
                    T_FftGraphEditResult* result);
};

// After an edit of filter k's record: its change counter raised, the record copied to the other
// filter with "Same params for all chns", the filter(s) applied at once, and the frequency scale
// redrawn when filter 0 shows its passband there.
void FFTFILT_CommitGraphEdit(int k);

// The response curves (real, imaginary, limiter) stretched or shrunk from oldCount to newCount
// points by linear interpolation over the same frequency span, read from a copy.
void FFTFILT_ResampleResponseCurves(T_FftFilterResponse* response, int oldCount, int newCount);
