// The compass image of the "RDF" page and its mouse handlers.
#include "app/compass_image.h"


#include "app/main_window.h"
#include "app/window_registry.h"
#include "analysis/analyser_queries.h"
#include "display/df_compass.h"
#include "platform/instance_info.h"

namespace {

constexpr int kDirectionFinderPhaseMode = 1;

}  // namespace

void RedrawCompassImage(T_MainWindow& form)
{
    T_CompassImage& c = form.Compass;
    if (c.Width <= 0 || c.Height <= 0) return;  // the page was never laid out
    // A default-constructed QImage is 0 by 0, so the first call with a laid-out size allocates;
    // later calls reuse the bitmap until the size changes.
    if (c.Bitmap.width() != c.Width || c.Bitmap.height() != c.Height) {
        c.Bitmap = QImage(c.Width, c.Height, QImage::Format_RGB32);
    }
    // A new QImage holds uninitialised pixels and a reused one the previous drawing, so both are
    // cleared before the compass is drawn.
    c.Bitmap.fill(Qt::black);
    CDF_DrawCompass(&c.Bitmap, nullptr);
    if (form.Hooks.CompassImageChanged) form.Hooks.CompassImageChanged();
}

void ShowStartControlPage(T_MainWindow& form)
{
    if (!form.Hooks.ShowControlPage) return;
    form.Hooks.ShowControlPage(SPECDISP_GetPhaseMode(0, 0) == kDirectionFinderPhaseMode ? "TS_Compass" : "TS_Freq");
}

void Img_CDF_CompassMouseDown(T_MainWindow& form)
{
    // Cleared on each press, so that a drag before this one does not make the next click count as
    // a drag.
    form.Compass.CompassMoved = 0;
    form.Compass.CompassPressed = 1;
    CDF_SetCompassDragging(true);
}

void Img_CDF_CompassMouseMove(T_MainWindow& form, int32_t x, int32_t y)
{
    if (InstanceInfo.Closing != 0) return;
    // There is no distance threshold: one move event while pressed makes it a drag. Moves without
    // a press are still passed on below.
    if (form.Compass.CompassPressed != 0) form.Compass.CompassMoved = 1;
    CDF_CompassMouseMove(&form.Compass.Bitmap, x, y);
    if (form.Hooks.CompassImageChanged) form.Hooks.CompassImageChanged();
}

void Img_CDF_CompassMouseUp(T_MainWindow& form)
{
    if (InstanceInfo.Closing != 0) return;
    // A click, not a drag, opens the direction finder's settings for the selected section.
    CDF_SetCompassDragging(false);
    if (form.Compass.CompassMoved == 0) ShowConfigDialogPage(0, form.SelectedDisplaySection, "TS_CDF");
    // From here on, moves no longer set CompassMoved.
    form.Compass.CompassPressed = 0;
}
