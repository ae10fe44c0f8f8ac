// Band-passes of the black boxes' designer used as FSK tone detectors. The linear-phase
// response keeps the group delay flat across the pass band, so a tone's envelope rises and
// falls within a bit even at 300 Bd with a 200 Hz shift.
#include "digimodes/fsk_filter_design.h"

#include <cmath>

#include "dsp/recursive_filter_design.h"

int DIGIMODE_DesignFskFilters(double centreHz, double shiftHz, double symbolRate, double sampleRate,
                              T_DigitalFilter* mark, T_DigitalFilter* space)
{
    if (mark == nullptr || space == nullptr) return 0;
    const double shift = std::fabs(shiftHz);
    // Somewhat narrower than the symbol rate: wider lets each filter pass the other tone at
    // small shifts, narrower smears the bits.
    double width = 0.8 * symbolRate;
    if (!(width >= 1.0)) width = 1.0;
    const double markHz = centreHz + 0.5 * shift;
    const double spaceHz = centreHz - 0.5 * shift;
    const bool ok = sampleRate > 0.0 && spaceHz > 0.5 * width && markHz + 0.5 * width < 0.5 * sampleRate &&
                    DSP_DesignIIRFilter(markHz, width, sampleRate, DSP_BANDPASS_LINEAR_PHASE_10, mark) == 1 &&
                    DSP_DesignIIRFilter(spaceHz, width, sampleRate, DSP_BANDPASS_LINEAR_PHASE_10, space) == 1;
    if (!ok) {
        DSP_InitFilter(mark, 1);
        DSP_InitFilter(space, 1);
        return 0;
    }
    DSP_InitFilter(mark, 0);
    DSP_InitFilter(space, 0);
    return 1;
}
