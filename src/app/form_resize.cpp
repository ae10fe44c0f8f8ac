// Resizing the main window's spectrum panel.
#include "app/form_resize.h"

#include <string>

#include "app/main_window.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/display_arrangement.h"
#include "display/frequency_scale.h"
#include "display/main_form_display.h"
#include "display/waterfall_state.h"
#include "platform/instance_info.h"

void APP_FormResize(T_MainWindow& form, int panelWidth, int panelHeight)
{
    // Before the window is first shown GuiBusyCount is still raised; showing it arranges all.
    if (GuiBusyCount != 0 || InstanceInfo.Closing != 0) return;
    APP_RaiseGuiBusy();
    MainFormDisplay.PanelWidth = panelWidth;
    MainFormDisplay.PanelHeight = panelHeight;
    SPECDISP_GetFreqScaleSize(&MainFormDisplay);
    SPECDISP_ArrangeDisplay(1);
    SPECDISP_UpdateFrequencyScale(&MainFormDisplay, 1);
    if ((UConfig.Display[0].DrawingOptions & CFG_DRAW_NO_REDRAW_ON_CHANGE) == 0) SPECDISP_RequestWaterfallRestart(0);
    form.Caption = "Resizing.. " + std::to_string(panelWidth) + " * " + std::to_string(panelHeight) + " pixels";
    if (form.Hooks.SetCaption) form.Hooks.SetCaption(form.Caption);
    form.CaptionRestoreTime_ms = 1000;
    form.ResizePending = 0;
    APP_LowerGuiBusy();
}
