// The FFT filter's response graph: the graph state shared with the filter window, the painter of
// the graph on a QImage, the two spectrum taps that bring the filter's input and output spectra
// to it, the frequency formatter, the curve smoother and the choice of the displayed filter.
// Main thread, except the taps (sound thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "dsp/fft_filter.h"
#include "dsp/fft_filter_response.h"

class QImage;

constexpr int FFTFILT_MAX_CAPTURE_POINTS = 131073;

extern int32_t FftFilterDisplayedChannel;
extern bool FftGraphComplex;
extern double FftGraphHzPerPoint;
extern double FftGraphBandStart, FftGraphBandEnd;
extern double FftGraphLevelMin, FftGraphLevelMax;
extern double FftGraphPixelsPerHz;
extern int32_t FftGraphWidth, FftGraphHeight, FftGraphMargin;
// The filter window's own settings in the user record that the graph reads and moves (its
// DisplayOptions come from the filters' settings).
struct T_FftGraphWindowSettings {
    double* Fmin;      // FftGraphFmin: the visible frequency range, Hz
    double* Fmax;      // FftGraphFmax
    int32_t* LogScale; // FftLogScale: levels in dB
    int32_t* EditSel;  // FftEditSel: 1 = the limiter threshold is being edited
};
T_FftGraphWindowSettings FFTFILT_GraphWindowSettings();
// Whether the frequency scales add the radio frequency (the SDR option).
bool FFTFILT_ScaleShowsRadioFrequency();
// The captured spectra and their pending words (non-zero: a capture waits to be drawn).
extern float FftCapturedInput[FFTFILT_MAX_CAPTURE_POINTS];
extern float FftCapturedOutput[FFTFILT_MAX_CAPTURE_POINTS];
extern int32_t FftCapturedInputCount, FftCapturedOutputCount;
extern std::atomic<int32_t> FftCaptureInputPending, FftCaptureOutputPending;
// The window's drag overlay: state 0 none, 1 rectangle, 2 line; two points (Hz, level).
struct T_FftGraphDrag {
    int32_t State;
    double F1, L1, F2, L2;
};
extern T_FftGraphDrag FftGraphDrag;

int FFTFILT_SetDisplayedChannel(int k);
T_FftFilterResponse* FFTFILT_GetDisplayedResponse();
double FFTFILT_GetHalfSampleRate();
double FFTFILT_GetResponseStartFreq(const T_FftFilterResponse* record);
void FFTFILT_PrepareGraphScale(const T_FftFilterResponse* record);
void FFTFILT_ResetGraphRange();
int FFTFILT_FreqToX(double hz);
int FFTFILT_LevelToY(double value, int kind);
// The pen of the curve, arrow and notch-centre painters below (a QRgb value).
void FFTFILT_SetGraphPen(uint32_t rgb);
void FFTFILT_DrawCurve(QImage* image, const float* values, int kind, int count, float frequencyOffset);
void FFTFILT_DrawNotchCenters(QImage* image, const CFftFilter* filter);
void FFTFILT_DrawArrowLeft(QImage* image, int x, int y, int tailX);
void FFTFILT_DrawArrowRight(QImage* image, int x, int y, int tailX);
void FFTFILT_DrawResponseGraph(QImage* image, int k);
double FFTFILT_NiceGridStep(double range, int maxDivisions);
std::string FFTFILT_FormatFrequency(double hz);
int FFTFILT_SmoothCurve(const float* src, float* dst, int first, int last, double cutoff, double width);
void FFTFILT_CaptureInputSpectrum(const float* re, const float* im, int bins, float valueRange);
void FFTFILT_CaptureOutputSpectrum(const float* re, const float* im, int bins, float valueRange);
