// The raised-cosine ramp with which the modulators fade between symbols or columns: 0 up to
// the start of the rise, 1 from its end on, and half a cosine period in between, centred in
// the ramp and spread over the given fraction of it.
#pragma once

#include <cmath>

inline void DIGIM_FillShapingRamp(float* ramp, int n, double fraction)
{
    if (fraction < 0.0) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    int a = static_cast<int>((0.5 - 0.5 * fraction) * (n - 1));
    int b = static_cast<int>((0.5 + 0.5 * fraction) * (n - 1));
    if (a >= b || a < 0 || b > n) a = b = n / 2;
    for (int i = 0; i < n; ++i) {
        if (i >= b) {
            ramp[i] = 1.0F;
        } else if (i <= a) {
            ramp[i] = 0.0F;
        } else {
            ramp[i] = static_cast<float>((1.0 - std::cos(M_PI * (i - a) / (b - a))) / 2.0);
        }
    }
}
