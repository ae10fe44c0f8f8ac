// Clickable display areas: while a painter draws a label into the spectrum graph or the
// frequency scale, it registers the label's rectangle with an identifier; the mouse handlers
// ask which area lies under the mouse. Plain fixed-size tables without ownership or locking.
#pragma once

#include <cstdint>

constexpr int32_t CLICKAREA_MAX_AREAS = 500;

struct T_CLICK_AREA {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t identifier;  // meaning belongs to the list's painter
};

struct T_CLICK_AREAS {
    T_CLICK_AREA Areas[CLICKAREA_MAX_AREAS];
    int32_t Count;
};

// The five lists of the spectrum display.
constexpr int CLICKAREA_GRAPH_STATIONS = 0;      // frequency-list labels in the graph
constexpr int CLICKAREA_SCALE_STATIONS = 1;      // frequency-list ticks in the scale
constexpr int CLICKAREA_SCALE_PASSBANDS = 2;     // filter passband marks in the scale
constexpr int CLICKAREA_GRAPH_DIGIMODES = 3;     // digimode channel labels in the graph
constexpr int CLICKAREA_SCALE_DIGIMODES = 4;     // digimode channel boxes in the scale
constexpr int CLICKAREA_NUM_LISTS = 5;
extern T_CLICK_AREAS ClickAreas[CLICKAREA_NUM_LISTS];

// Zero-fills the whole list; null is ignored.
void CLICKAREA_Init(T_CLICK_AREAS* list);
// Empty the list (entries stay as they are); null is ignored.
void CLICKAREA_Clear(T_CLICK_AREAS* list);
void CLICKAREA_Exit(T_CLICK_AREAS* list);
// The new entry, or null for a null or full list.
T_CLICK_AREA* CLICKAREA_Add(T_CLICK_AREAS* list, int32_t x, int32_t y, int32_t width,
                            int32_t height, int32_t identifier);
// The first area (in the order of adding) that contains the point, right and bottom edges
// outside; null for none, a null list or a count above 500.
T_CLICK_AREA* CLICKAREA_Find(T_CLICK_AREAS* list, int32_t x, int32_t y);
