// The two readout cursors (1 red, 2 green): measuring frequency, amplitude and time at a point
// of the spectrum graph or the waterfall, the reading in the cursor box, and the cursor popup.
#pragma once

#include "app/pointer_areas.h"

#include <cstdint>
#include <string>

struct T_MainWindow;

struct T_READOUT_CURSOR {
    int32_t Flags;  // bit 0: fixed at FixedFreq
    double FixedFreq;
    double Reserved;
    double Ampl;
    double Freq;  // display frequency, Hz
    double Time;  // Unix seconds of the measured spectrum
};
constexpr int32_t APP_CURSOR_FIXED = 1;
extern T_READOUT_CURSOR ReadoutCursors[2];
extern double CursorAzimuth;


// A pointer position: the area, the pixel in its image and the pixel in Grp_Spectra.
struct T_PointerPoint {
    int32_t Area = APP_AREA_NONE;
    int32_t X = 0, Y = 0;
    int32_t PanelX = 0, PanelY = 0;
};

// What the cursor box, the moving text and the marker shape show; the window copies it into
// its controls after PointerControlsChanged.
struct T_PointerView {
    int32_t CursorBoxMode = 1;  // 1 readings, 2 the marked range
    std::string CursorGroupCaption = "Cursor  [M]";
    std::string CursorMemo;
    bool CursorInfoInCaption = false;
    bool MovingTextVisible = false;
    std::string MovingText = "crsr";
    int32_t MovingTextX = 0, MovingTextY = 0;  // in Grp_Spectra, before the window limits it
    int32_t MovingTextColour = 0, MovingTextBackground = 0xFFFFFF;
    bool MovingTextOpaque = false;
    bool MarkerShapeVisible = false;
    int32_t ShapeArea = APP_AREA_GRAPH;  // the image the shape's corners refer to (Kind)
    int32_t ShapeLeft = 0, ShapeTop = 0, ShapeWidth = 0, ShapeHeight = 0;
    std::string MarkerFrameInfo;  // caption of PM_MarkerFrameInfo
    // Mouse state of graph and waterfall.
    int32_t CursorToggle = 0;
    double ClickAmpl = 0.0;
    T_PointerPoint LastPoint;  // where the pointer was last seen over graph or waterfall
    int32_t LastMoveTick = -1;
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // the marked range's corners, image pixels
    int32_t Dragging = 0;
    int32_t ReadoutCountdownMs = 0;  // counted down by the main timer
};
extern T_PointerView PointerView;

// Measures at the point and stores the reading in cursor `which` (1 or 2; other values only
// write the box); true when a spectrum bin lies under the point.
bool UpdateReadoutCursor(T_MainWindow& form, int which, const T_PointerPoint& point);
// The same at the pointer's last position (the analysis moves cursor 1 with the mouse).
void UpdateReadoutCursor(T_MainWindow& form, int which);
// The main timer's countdown of the graph's cursor readout.
void CountDownCursorReadout(T_MainWindow& form);
// Colours of the text beside the pointer from the display settings.
void ApplyCursorTextColours(T_MainWindow& form);

// The cursor popup: check marks and the two "Set cursor" captions, and its items.
struct T_CursorPopupState {
    bool Off, Simple, Delta, PeakDetecting, NoAmplitude, FollowMouse, MovingInfo;
    std::string Set1Caption, Set2Caption;
};
T_CursorPopupState PopupCursorPopup(const T_MainWindow& form);
void MI_Crs_SimpleClick(T_MainWindow& form);
void MI_Crs_DeltaClick(T_MainWindow& form);
void MI_Crs_OffClick(T_MainWindow& form);
void MI_Crs_PkDetClick(T_MainWindow& form);
void MI_Crs_NoAmplMeasClick(T_MainWindow& form);
void MI_CrsFollowMouseClick(T_MainWindow& form);
void MI_Crs_MovingInfoClick(T_MainWindow& form);
void MI_Crs_Set1Click(T_MainWindow& form);
// "Edit programmable cursor function": UserCursorExpr1 in the string edit dialog.
void MI_EditCursorExpressionClick(T_MainWindow& form);
// The waterfall popup's "Fix Cursor 1 at ..." (cursor 1 stays at the clicked frequency) and
// "Unlock cursor".
void PWMenu_FixCrs1Click(T_MainWindow& form);
void PWMenu_UnlockCrsClick(T_MainWindow& form);
void MI_Crs_Set2Click(T_MainWindow& form);
