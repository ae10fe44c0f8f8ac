// Scrolling and zooming a displayed frequency range.
#include "display/frequency_range.h"

#include "instruments/graph_renderer.h"

// Both functions take the range by value and return the changed copy; scrolling shortens its step
// at a limit, so 50..250 within 0..1000, scrolled down, becomes 0..200.
T_FreqRange ScrollFreqRange(T_FreqRange r, double lo, double hi, int direction)
{
    double h = (r.Max - r.Min) / 2.0;
    if (direction < 0) {
        if (r.Min - lo < h) h = r.Min - lo;
        h = -h;
    } else if (hi - r.Max < h) {
        h = hi - r.Max;
    }
    return {r.Min + h, r.Max + h};
}

T_FreqRange ZoomFreqRange(T_FreqRange r, double lo, double hi, double binWidth, bool zoomIn)
{
    if (zoomIn) {
        const double q = (r.Max - r.Min) / 4.0;
        const double minSpan = 10.0 * binWidth;
        r.Min += q;
        r.Max -= q;
        // With 2 Hz bins, 100..130 shrinks to 107.5..122.5; being narrower than 20 Hz, it is
        // widened about 115 to 105..125.
        if (r.Max - r.Min < minSpan) {
            const double middle = (r.Min + r.Max) / 2.0;
            r.Min = middle - minSpan / 2.0;
            r.Max = middle + minSpan / 2.0;
        }
    } else {
        const double h = (r.Max - r.Min) / 2.0;
        r.Min -= h;
        r.Max += h;
    }
    PLOT_LimitDouble(&r.Min, lo, hi);
    PLOT_LimitDouble(&r.Max, lo, hi);
    return r;
}
