// The arithmetic behind the generator window's controls, apart from the window: frequency
// sliders, the period/frequency units of the modulators, the slider range fields with their
// colour, and the mouse editor of the arbitrary waveform. Main thread only.
#pragma once

#include <cstdint>

// A frequency as the unit the field shows: itself, or the period (99999 for 0 Hz).
double GENERATOR_FreqToUnitValue(double f, bool period);
// The reverse: 0 for the period 99999, 99999 for the period 0.
double GENERATOR_UnitValueToFreq(double v, bool period);

// Slider position of a frequency in the range fmin..fmax for a slider 0..max: 0 for an empty
// range; clamped to 0..max (before it becomes an integer, so no frequency overflows it).
int GENERATOR_FreqToSliderPosition(double f, double fmin, double fmax, int max);
// Frequency of a slider position (max taken as at least 1).
double GENERATOR_SliderPositionToFreq(int position, double fmin, double fmax, int max);

// The lowest frequency a slider may reach: minus half the FFT-input rate with I/Q output,
// else 0.
double GENERATOR_SliderMinFreq(bool iqOutput, double fftInputRate);
// The upper limit of both range fields: half the FFT-input rate.
double GENERATOR_SliderMaxFreq(double fftInputRate);

// The colour of a range field after it was evaluated.
enum class T_GenRangeColour { Normal, OutOfLimits, Crossed };
constexpr uint32_t GENERATOR_OUT_OF_LIMITS_RGB = 0xFFBFBF;  // light red (R 255, G 191, B 191)

struct T_GenRangeResult {
    double Value;  // clamped to the limits
    T_GenRangeColour Colour;
};
// A typed minimum (isMax false) or maximum (true) checked against the limits and the other
// end of the range: clamped and coloured light red outside the limits, yellow when the
// minimum is not below the maximum (or the maximum not above the minimum).
T_GenRangeResult GENERATOR_CheckSliderRange(double value, bool isMax, double other, double lowLimit,
                                            double highLimit);

// The slider maximum position for a range maximum: trunc(fmax * 10), kept within 0..2^31-1.
int GENERATOR_SliderMaxPosition(double fmax);

// The amplitude of a level field: 10^(d/20) for an integer text d, else that of -40 dB.
double GENERATOR_LevelTextToAmplitude(const char* text);
// The level of a noise field: the integer text, else the current level truncated.
double GENERATOR_NoiseTextToLevel(const char* text, double current);

// Draws a line of the waveform editor (an image of w x h pixels) into the arbitrary waveform:
// nothing unless w and h exceed 8; an empty table first becomes 1024 zeros. Points in pixels.
void GENERATOR_DrawWaveformLine(int x1, int y1, int x2, int y2, int w, int h);
// The pixel row of a table value in an image h pixels high.
int GENERATOR_WaveformValueToY(float value, int h);
