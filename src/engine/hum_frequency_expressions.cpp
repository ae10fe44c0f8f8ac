// The hum frequencies from expressions.
#include "engine/hum_frequency_expressions.h"

#include "config/user_config.h"
#include "dsp/spectrum_feed.h"
#include "engine/blackboxes.h"
#include "script/interpreter_context.h"
#include "script/interpreter_types.h"

namespace {

// What CLI_EvalDoubleXYZ gives for any failure.
constexpr double kEvaluationFailed = 1e300;

// Both bits are needed: a box that has the expression flag but no active hum filter is skipped
// without evaluating anything.
bool FollowsExpression(const T_BlackboxConfig& box)
{
    return (box.CompType & CFG_BB_HUM_FILTER) != 0 && (box.HumFiltFlags & CFG_BB_HUM_FREQ_FROM_EXPR) != 0;
}

}  // namespace

// The caller must keep lastFrequencies between ticks, one entry per box. A steady 50.0 is handed
// over once; a change to 50.02 is handed over again.
int CIRCUIT_FollowHumExpressions(double lastFrequencies[CFG_NUM_BLACKBOXES])
{
    int handed = 0;
    for (int i = 0; i < CFG_NUM_BLACKBOXES; ++i) {
        const T_BlackboxConfig& box = UConfig.Blackbox[i];
        if (!FollowsExpression(box)) continue;
        // "#1" and "#2" are the main and the second analyser's newest spectra.
        CLI_SetSpectrumRefs(&CurrentSpectra[0], &CurrentSpectra[SPECFEED_CHANNELS]);
        T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, box.HumFreqExpr);
        const double frequency = CLI_EvalDoubleXYZ(context, 0.0, 0.0, 0.0);
        // Released before the result is judged, so the continue below cannot leave a context
        // occupied.
        CLI_ReleaseContext(context);
        // A failed evaluation leaves the filter at its last good frequency.
        if (frequency == kEvaluationFailed || frequency == lastFrequencies[i]) continue;
        lastFrequencies[i] = frequency;
        SOUND_Blackboxes[i].HumFilter.SetHumFrequency(frequency);
        ++handed;
    }
    return handed;
}
