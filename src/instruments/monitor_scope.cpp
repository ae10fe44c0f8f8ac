// The monitor scopes' picture.
#include "instruments/monitor_scope.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "config/user_config.h"
#include "instruments/graph_renderer.h"
#include "platform/instance_info.h"
#include "script/system_commands.h"
#include "util/value_format.h"

namespace {

// Returns a reference to the live configuration, so a changed colour or option shows in the next
// picture without any notification.
const T_MonitorScopesConfig& Settings() { return UConfig.MonitorScopes; }

int32_t TapPoint(int32_t index) { return index == 0 ? UConfig.InputMonitorSource : UConfig.OutputMonitorSource; }

void UpdateCaption(T_MonitorScopeState* scope)
{
    const int32_t node = TapPoint(scope->Index);
    // The caption is rebuilt only when the tap point differs from the one it names, which spares
    // the string work on each snapshot.
    if (node == scope->CaptionNode) return;
    scope->CaptionNode = node;
    std::string caption = scope->Index == 0 ? "Input Monitor" : scope->Index == 1 ? "Output Monitor" : "Monitor";
    const char* name = CLI_GetNodeShortName(node);
    caption += std::string(" [") + (name != nullptr ? name : "") + "]";
    // Only further instances are numbered, counting from 2: InstanceNr 1 adds " [2]".
    if (InstanceInfo.InstanceNr > 0) caption += " [" + std::to_string(InstanceInfo.InstanceNr + 1) + "]";
    scope->Caption = caption;
}

void DrawGraticule(TBitmap* b, double span, double step)
{
    const int32_t w = b->Width() - 1, h = b->Height() - 1;
    // Small images get no grid. The negated tests also reject NaN, and a step of 0 must not pass
    // because the loop below would never end.
    if (w <= 99 || h < 100 || !(step > 0.0) || !(span > 0.0)) return;
    for (int j = 0; j * step <= span; ++j) {
        // Each position is computed from j rather than by adding up, so rounding errors do not
        // accumulate across the picture.
        const int32_t x = static_cast<int32_t>(j * step * b->Width() / span);
        b->Line(x, 0, x, h);
    }
    for (int i = 0; i <= 10; ++i) {
        const int32_t y = static_cast<int32_t>(i * h * 0.1);
        b->Line(0, y, w, y);
    }
}

// The first sample of a rising crossing of the mean, searched while a full width remains;
// without one the last full width, but never before the first sample.
int32_t TriggerStart(const float* samples, int32_t n, int32_t width, double mean)
{
    double previous = 0.0;
    int32_t s = 0;
    for (; s < n - width; ++s) {
        if (samples[s] >= mean && previous < mean) return s;
        previous = samples[s];
    }
    return std::max(s, 0);
}

}  // namespace

double MONSCOPE_FieldValue(const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Text after a leading number is ignored, so "2x" gives 2. Infinity and NaN count as no
    // number, but zero and negative values pass.
    if (end == text.c_str() || !std::isfinite(v)) return 1.0;
    return v;
}

bool MONSCOPE_DrawScope(T_MonitorScopeState* scope, TBitmap* target, int32_t width, int32_t height,
                        const float* samples, float sampleRate, float fullScale, int32_t n)
{
    if (!scope->Initialised) return false;
    const T_MonitorScopesConfig& s = Settings();
    const int32_t i = scope->Index == 1 ? 1 : 0;
    const bool large = width > 10 && height > 10;
    // Runs before the sample checks, so a window without a usable snapshot still gets a background
    // of the right size.
    if (large && (target->Width() != width || target->Height() != height || scope->FirstDraw)) {
        *target = TBitmap(width, height);
        target->BrushColor = static_cast<uint32_t>(s.BackgndColor[i]);
        target->FillRect(0, 0, width, height);
    }
    scope->FirstDraw = false;
    if (!large || samples == nullptr || n <= 50 || !(fullScale > 0.0f)) return false;
    UpdateCaption(scope);

    // The picture is built in a bitmap of its own and handed over at the end, so an early return
    // never leaves a half-drawn target.
    TBitmap b(width, height);
    const double k = MONSCOPE_FieldValue(scope->YField) / fullScale;
    // t is the number of pixels per sample. The limits keep it above 0, which the span below
    // divides by and the drawing loop needs to advance.
    const double t = std::clamp(MONSCOPE_FieldValue(scope->XField), 0.01, 10.0);
    // The time across the picture: 500 pixels at 1 pixel per sample and 48000 samples per second
    // are about 0.0104 s, for which PLOT_NiceStep gives 0.002 s.
    const double span = width / (t * std::max(static_cast<double>(sampleRate), 0.001));
    const double step = PLOT_NiceStep(span);
    const bool grid = (s.Options[i] & MONSCOPE_OPTION_GRID) != 0;
    scope->InfoText.clear();
    if (grid) {
        char text[20];
        UTL_FormatValueWithUnitText(text, sizeof text, 0, "s", step);
        scope->InfoText = std::string(text) + "/div";
    }
    b.BrushColor = static_cast<uint32_t>(s.BackgndColor[i]);
    b.FillRect(0, 0, width, height);
    int32_t h = height - 1, w = width - 1;
    if (grid) {
        b.Pen.Color = static_cast<uint32_t>(s.GridColor[i]);
        DrawGraticule(&b, span, step);
    }
    const int32_t m = height / 2;
    // Stays 0 without AC coupling, so the trigger then looks for a rising zero crossing and the
    // trace shows the samples with their offset.
    double mean = 0.0;
    if ((s.Options[i] & MONSCOPE_OPTION_AC) != 0) {
        for (int32_t j = 0; j < n; ++j) mean += samples[j];
        mean /= n;
    }
    int32_t first = 0;
    if (s.Trigger[i] != 0) first = TriggerStart(samples, n, w, mean);
    w = std::min(w, n);
    b.Pen.Color = static_cast<uint32_t>(s.CurveColor[i]);
    bool clipped = false;
    int32_t lastX = 0, lastY = 0;
    bool started = false;
    for (double x = 0.0; x < w && first < n; x += t, ++first) {
        const int32_t column = static_cast<int32_t>(x);
        const double v = samples[first] - mean;
        // The flag is never reset within a picture, so the segment leading to the first such
        // sample and all later ones take the clipping colour.
        if (!clipped && std::fabs(v) > MONSCOPE_CLIP_LEVEL * fullScale) {
            clipped = true;
            b.Pen.Color = static_cast<uint32_t>(s.ClippedCurveColor[i]);
        }
        // Rows count downwards. With height 201, m is 100, and half of full scale at magnification
        // 1 lands on row 50.
        double yf = m - m * v * k;
        // Limited before the cast, since converting a double outside the int range is undefined.
        int32_t y = std::isfinite(yf) ? static_cast<int32_t>(std::clamp(yf, -1e9, 1e9)) : 0;
        // Together with the next line this keeps the trace within rows 1 to height - 2, off the
        // outermost rows.
        if (y >= h) y = h - 1;
        if (y <= 0) y = 1;
        if (started) {
            b.Line(lastX, lastY, column, y);
        } else {
            b.SetPixel(column, y, b.Pen.Color);
        }
        started = true;
        lastX = column;
        lastY = y;
    }
    target->Image = b.Image;
    return true;
}
