// VFO keys, the display-panel hit test and the mouse wheel.
#include "app/vfo_keys.h"

#include <cmath>

#include "app/frequency_fields.h"
#include "config/general_settings.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/sound_device.h"
#include "display/frequency_scale_mapping.h"
#include "display/main_form_display.h"
#include "engine/node_rates.h"
#include "media/server/web_receiver.h"

namespace {

// Pairs each APP_RaiseGuiBusy with one APP_LowerGuiBusy for the length of a scope, so whichever
// way Ed_VFOKeyDown ends the count goes down again. It can't be copied, because the copy's
// destructor would lower the count a second time.
struct GuiBusy {
    GuiBusy() { APP_RaiseGuiBusy(); }
    ~GuiBusy() { APP_LowerGuiBusy(); }
    GuiBusy(const GuiBusy&) = delete;
    GuiBusy& operator=(const GuiBusy&) = delete;
};

// The right and bottom edges don't belong to the rectangle: left 100 with width 50 takes x from
// 100 to 149. An empty rectangle contains no point, so HitTestDisplayArea never divides by a zero
// width or height.
bool Inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t width, int32_t height)
{
    return x >= left && x < left + width && y >= top && y < top + height;
}

// One wheel event scales the distances from the pointer to both ends of the range by this.
constexpr double kWheelZoomIn = 0.95;
// This is 1 / 0.95, so one step out undoes one step in: a distance of 100 becomes 95 and then 100
// again.
constexpr double kWheelZoomOut = 1.0526315789473684;

}  // namespace

int HitTestDisplayArea(const T_MainWindow& /*form*/, int32_t x, int32_t y, float* relX, float* relY)
{
    const T_DISPLAY_ARRANGEMENT& a = MainFormDisplay.Arrangement;
    struct Rect {
        int area;
        bool shown;
        int32_t left, top, width, height;
    } const rects[] = {
        {APP_AREA_GRAPH, a.GraphVisible, a.GraphLeft, a.GraphTop, a.GraphWidth, a.GraphHeight},
        {APP_AREA_FREQ_SCALE, a.ScaleVisible, a.ScaleLeft, a.ScaleTop, a.ScaleWidth, a.ScaleHeight},
        {APP_AREA_WATERFALL, a.WaterfallVisible, a.WaterfallLeft, a.WaterfallTop, a.WaterfallWidth,
         a.WaterfallHeight},
    };
    int area = APP_AREA_NONE;
    float rx = 0.0f, ry = 0.0f;
    // Until the display has been arranged the answer stays APP_AREA_NONE with the relative
    // position 0, 0.
    if (MainFormDisplay.Arranged != 0) {
        // Later images win where rectangles overlap.
        for (const Rect& r : rects) {
            if (!r.shown || !Inside(x, y, r.left, r.top, r.width, r.height)) continue;
            area = r.area;
            rx = static_cast<float>(x - r.left) / static_cast<float>(r.width);
            ry = static_cast<float>(y - r.top) / static_cast<float>(r.height);
        }
    }
    if (relX != nullptr) *relX = rx;
    if (relY != nullptr) *relY = ry;
    return area;
}

void Ed_VFOKeyDown(T_MainWindow& form, bool isEdit, uint16_t& key, int /*shift*/)
{
    // The count is tested before the guard below raises it; the other way round the handler would
    // refuse its own call.
    if (!isEdit || GuiBusyCount != 0) return;
    GuiBusy busy;
    double step = 1.0;
    const double value = ParseFrequencyEdit(form.Ed_VFO, nullptr, &step);
    // Plain input fields leave Up and Down unconsumed for the edit field itself; Return applies
    // the value in either mode.
    const bool stepping = UConfig.PlainFreqInputFields == 0;
    if (key == APP_KEY_RETURN) {
        SPECDISP_SetVfoFrequency(form, value);
        key = 0;
    } else if (key == APP_KEY_UP && stepping) {
        SPECDISP_SetVfoFrequency(form, value + step);
        key = 0;
    } else if (key == APP_KEY_DOWN && stepping) {
        SPECDISP_SetVfoFrequency(form, value - step);
        key = 0;
    }
}

bool FormMouseWheel(T_MainWindow& form, int shift, int delta, int32_t x, int32_t y,
                    const T_FreqFieldKeyHandler& focused)
{
    int area = APP_AREA_NONE;
    // A pointer outside the panel skips the hit test, but the wheel can still step the focused
    // field further down.
    if (x >= 0 && x < MainFormDisplay.PanelWidth && y >= 0 && y < MainFormDisplay.PanelHeight) {
        area = HitTestDisplayArea(form, x, y, nullptr, nullptr);
    }
    // Each path through this branch returns, so a wheel turn over the scale never also steps the
    // focused field. With the option off, the scale is treated like any other area.
    if (area == APP_AREA_FREQ_SCALE && UConfig.UseMousewheelToZoomOrScroll != 0) {
        const T_DISPLAY_ARRANGEMENT& a = MainFormDisplay.Arrangement;
        int s = -1, gap = 0;
        const double f = SPECDISP_FreqScalePixelToFreq(&MainFormDisplay, x - a.ScaleLeft, y - a.ScaleTop, &s, &gap);
        // Between two sections there is no frequency to zoom around.
        if (s < 0 || gap != 0) return false;
        const T_DisplayChannelConfig& c = UConfig.Display[0].Section[s];
        // Scaling both distances alike keeps f at the same place on the scale. With a range of
        // 1000 to 2000 and f = 1200, the distances 200 and 800 shrink to 190 and 760; the new
        // range is 1010 to 1960, and f still lies at 20 % of it.
        double dl = f - c.FreqMin, dh = c.FreqMax - f;
        const double factor = delta > 0 ? kWheelZoomIn : delta < 0 ? kWheelZoomOut : 1.0;
        dl *= factor;
        dh *= factor;
        SPECDISP_SetFrequencyRange(&MainFormDisplay, s, f - dl, f + dh, SPECDISP_RANGE_LIMIT, 0);
        return false;
    }
    if (UConfig.PlainFreqInputFields != 0 || !focused || delta == 0) return false;
    // The handler takes the key by reference and may set it to 0, so it needs a variable of its
    // own; what it leaves there is not read.
    uint16_t key = delta > 0 ? APP_KEY_UP : APP_KEY_DOWN;
    focused(key, shift);
    return true;
}
