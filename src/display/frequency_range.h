// The frequency buttons' arithmetic shared by the main window's and the second spectrogram's
// displays: a range scrolled by half its span or zoomed by a factor of two within the limits.
#pragma once

// A displayed frequency range.
struct T_FreqRange {
    double Min;
    double Max;
};

// Half a span towards lower (direction < 0) or higher frequencies, stopping at lo or hi with
// the span kept.
T_FreqRange ScrollFreqRange(T_FreqRange r, double lo, double hi, int direction);
// Half the span (never below 10 bins, centred on the new range's middle) or twice it; each edge
// is clamped into lo..hi on its own.
T_FreqRange ZoomFreqRange(T_FreqRange r, double lo, double hi, double binWidth, bool zoomIn);

