// Resizing the main window's spectrum panel.
#include "app/form_resize.h"

#include <string>

#include "app/frequency_fields.h"
#include "app/main_window.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/display_arrangement.h"
#include "display/frequency_scale.h"
#include "display/main_form_display.h"
#include "display/spectrum_buffer_preview.h"
#include "display/waterfall_state.h"
#include "platform/instance_info.h"

// Fits the spectrum display to a new panel size. The size is stored first, then the scale is
// measured and the display arranged from it, and after that the frequency ranges, the scale and
// the buffer preview follow, since they depend on the arrangement. The busy count is raised for
// the whole sequence and must be lowered again on the way out.
bool APP_FormResize(T_MainWindow& form, int panelWidth, int panelHeight)
{
    // Before the window is first shown GuiBusyCount is still raised; showing it arranges all.
    if (GuiBusyCount != 0 || InstanceInfo.Closing != 0) return false;
    APP_RaiseGuiBusy();
    MainFormDisplay.PanelWidth = panelWidth;
    MainFormDisplay.PanelHeight = panelHeight;
    SPECDISP_GetFreqScaleSize(&MainFormDisplay);
    SPECDISP_ArrangeDisplay(1);
    // A section showing one pixel per bin has its end frequency set by its width, so it is
    // computed again from the unchanged start frequency; other sections keep their range.
    for (int section = 0; section < CFG_NUM_DISPLAY_SECTIONS; ++section) {
        T_DisplayChannelConfig& s = UConfig.Display[0].Section[section];
        if (s.OnePixelPerBin == 0) continue;
        s.FreqMax = GetOnePixelPerBinEndFreq(form, section, s.FreqMin);
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_CONTROLS] = 1;
    }
    if (DisplayUpdateRequests[SPECDISP_REQ_FREQ_CONTROLS] != 0) {
        UpdateFreqScaleControls(form, form.SelectedDisplaySection, 0);
    }
    SPECDISP_UpdateFrequencyScale(&MainFormDisplay, 1);
    SpectrumBufferPreview.SetImage();
    SpectrumBufferPreview.SetVisibleLines(WaterfallStates[0].Lines);
    if ((UConfig.Display[0].DrawingOptions & CFG_DRAW_NO_REDRAW_ON_CHANGE) == 0) SPECDISP_RequestWaterfallRestart(0);
    form.Caption = "Resizing.. " + std::to_string(panelWidth) + " * " + std::to_string(panelHeight) + " pixels";
    if (form.Hooks.SetCaption) form.Hooks.SetCaption(form.Caption);
    form.CaptionRestoreTime_ms = 1000;
    form.ResizePending = 0;
    APP_LowerGuiBusy();
    return true;
}
