// The frequency scale's popup for the clicked frequency (zoom, VFO, filter centres, digimode
// frequency, the three programmable markers and the scale's options) and the programmable
// frequency markers: their glyphs over the scale are dragged with the mouse, and each new
// value runs the marker's set procedure. Main thread only.
#pragma once

#include <cstdint>

#include "app/main_window.h"
#include "app/popup_menus.h"

T_PopupState Popup_FreqScalePopup(T_MainWindow& form);

void Pop_SetDecoderFreqClick(T_MainWindow& form);
void PM_FScale_SetVFOClick(T_MainWindow& form);
void PM_FScale_SetFilter1CenterClick(T_MainWindow& form);
void PM_FScale_SetFilter2CenterClick(T_MainWindow& form);
void Pop_SetMarker1Click(T_MainWindow& form);
void Pop_SetMarker2Click(T_MainWindow& form);
void Pop_SetMarker3Click(T_MainWindow& form);
void Pop_SplitFreqScaleClick(T_MainWindow& form);
void PM_FscaleShowRadioStationsClick(T_MainWindow& form);
void PM_Fscale_MoreClick(T_MainWindow& form);

// mode 1: freq is without the display offset, 2: with it, 0: taken as it is.
void SetFreqMarkerFrequency(T_MainWindow& form, int n, double freq, int mode);
// The marker the glyph shows (0..39), -1 for none; `row` is the glyph's section row.
int FindFreqMarkerImage(T_MainWindow& form, int row, int index);
// The cursor memo's text for marker n ("Marker \"name\":" and the value); empty for none.
std::string ShowFreqMarkerInfo(T_MainWindow& form, int n);

// The glyph handlers; (x, y) is the pointer in pixels of Img_FreqScale1.
void Img_FreqMarkerMouseDown(T_MainWindow& form, int button, int marker);
void Img_FreqMarkerMouseMove(T_MainWindow& form, int marker, int32_t x, int32_t y);
void Img_FreqMarkerMouseUp(T_MainWindow& form);

// The main timer's look at the markers' "get" expressions.
void UpdateFrequencyMarkers(T_MainWindow& form);
