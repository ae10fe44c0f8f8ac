// Start and end of the spectrum display unit.
#include "display/spectrum_display_unit.h"

#include <cstring>

#include "display/click_areas.h"
#include "display/display_averaging.h"
#include "display/display_layout.h"
#include "analysis/long_term_average.h"
#include "display/main_form_display.h"
#include "display/waterfall_state.h"

void SPECDISP_Init()
{
    std::memset(MainFormDisplay.Cursors, 0, sizeof MainFormDisplay.Cursors);
    std::memset(SpecDispStatusText, 0, sizeof SpecDispStatusText);
    SpecDispCurrentStatusSlot = 0;
    SPECDISP_FreeAveragingBuffers();
    SPECDISP_ResetPeakHold();
    for (T_CLICK_AREAS& list : ClickAreas) CLICKAREA_Init(&list);
    CLI_ResetLongTermAverage(0, 0);
    CLI_ResetLongTermAverage(1, 0);
    SPECDISP_InitMarkerRange(&MainFormDisplay.MarkerRange);
    MainFormDisplay.SelectedPassbandMark = -1;
    SPECDISP_InitWaterfallUnit();
}

void SPECDISP_Exit()
{
    SPECDISP_FreeAveragingBuffers();
}
