// The script object "tds".
#include "instruments/tds_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/user_config.h"
#include "instruments/tds_acquisition.h"
#include "script/handler_registry.h"
#include "script/interpreter_context.h"
#include "script/scanner.h"
#include "script/values.h"

namespace {

constexpr int kIdentifierRoom = 15;

// The point read for the script; zero where the sweep has no such point.
T_PlotSample g_Point;

// "[" expression "]" when a bracket follows: 1 with *value set, 0 when none follows, or an
// error code.
int OptionalIndex(T_CLI_Context* context, double* value)
{
    if (!CLI_SkipChar(context, '[')) return 0;
    const int error = CLI_EvalDouble(context, value);
    if (error < 0) return error;
    return 1;
}

}  // namespace

int CLI_HandleTds(T_CLI_Context* context, T_CLI_Value* result)
{
    const int32_t mode = UConfig.TDScope.Mode;
    const int m = (mode == CFG_TDS_MODE_VECTOR || mode == CFG_TDS_MODE_PHASE) ? 2 : 1;
    const int32_t n = TDS_GetBufferLength();
    char name[kIdentifierRoom + 1];
    if (CLI_ParseIdentifier(context, name, kIdentifierRoom) <= 0) return CLI_ERR_COMPONENT_MISSING;

    int channel = 0;
    double v = 0.0;
    int found = OptionalIndex(context, &v);
    if (found < 0) return found;
    if (found == 1) {
        if (v < 0.0 || v > 1.0) return CLI_ERR_BAD_INDEX;
        channel = static_cast<int>(std::lround(v));
        if (!CLI_SkipChar(context, ']')) return CLI_ERR_BRACKET;
    }
    if (std::strncmp(name, "ch", 2) != 0) {
        std::snprintf(context->szUnknownName, sizeof context->szUnknownName, "%s", name);
        return CLI_ERR_UNKNOWN_NAME;
    }

    int32_t index = TdsAcq.WriteIndex - 1;
    if (index < 0) index = n - 1;
    found = OptionalIndex(context, &v);
    if (found < 0) return found;
    if (found == 1) {
        // Rounding may not carry an index just below N one past the sweep.
        if (v >= 0.0 && v < n) index = std::min(static_cast<int32_t>(std::lround(v)), n - 1);
        if (!CLI_SkipChar(context, ']')) return CLI_ERR_BRACKET;
    }

    // An unreadable point (a closed scope, an index outside the sweep) reads as 0.
    std::memset(g_Point.Channels, 0, sizeof(T_PlotChannelSample) * TDS_PLOT_CHANNELS);
    TdsAcq.Sweep[TdsAcq.FrontSweep].GetSample(&g_Point, index, TDS_PLOT_CHANNELS);

    if (!CLI_SkipChar(context, '.')) return CLI_ERR_COMPONENT_MISSING;
    if (CLI_ParseIdentifier(context, name, kIdentifierRoom) <= 0) return CLI_ERR_COMPONENT_MISSING;
    if (result != nullptr) result->iType = CLI_TYPE_DOUBLE;
    double value = 0.0;
    if (name[0] == 'a') {
        value = g_Point.Channels[channel * m].dblAvg;
    } else if (name[0] == 'p') {
        value = m < 2 ? 0.0 : g_Point.Channels[channel * m + 1].dblAvg;
    } else {
        return CLI_ERR_COMPONENT_MISSING;
    }
    if (result != nullptr) CLI_SetDouble(result, value);
    return 0;
}

int TDS_RegisterScriptHandler()
{
    return CLI_RegisterHandler("tds", CLI_HandleTds, 0);
}
