// What the main window keeps of a press on its frequency scale: the pan, the resize of graph
// against waterfall, the dragged section gap and filter mark, and the popups the press opens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Cursor shapes the frequency-scale handlers ask for.
enum class T_ScaleCursor { Default, Arrow, SizeWE, SizeNS, SplitV, SplitH };

struct T_FreqScaleMouse {
    int32_t FreqScaleClicked = 0;
    int32_t FreqScaleMoved = 0;
    int32_t FreqScalePanning = 0;
    int32_t PanStartX = 0, PanStartY = 0;
    double PanStartFreqMin = 0.0, PanStartFreqMax = 0.0;
    int32_t SplitterDragging = 0;
    int32_t GraphAreaAtDown = 0;
    int32_t FreqScaleDownX = 0, FreqScaleDownY = 0;  // in Grp_Spectra
    int32_t HoverSeparator = -1;
    int32_t DraggedSeparator = -1;
    int32_t DraggedFilterArea = -1;
    int32_t LastFilterArea = -1;
    int32_t FilterGrabDX = 0, FilterGrabDY = 0;
    int32_t PopupFilter = 0;
    int32_t DraggedMarker = -1;  // the frequency marker held by the mouse
    std::string MarkerInfo;      // what the hovered or dragged marker shows
    T_ScaleCursor Cursor = T_ScaleCursor::Default;
    // Open Popup_FreqScale or Popup_FilterCtrl at the pointer (scale image coordinates).
    std::function<void(int32_t x, int32_t y)> PopupFreqScale;
    std::function<void(int32_t x, int32_t y)> PopupFilterCtrl;
};
