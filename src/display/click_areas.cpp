// Click-area lists.
#include "display/click_areas.h"

#include <cstring>

// Keeps rectangles with identifiers in fixed tables and finds the one under a point. Adding
// appends behind the live entries and raises the count, clearing resets just the count, and the
// search walks from the oldest entry on, so of overlapping areas the earliest added wins.
T_CLICK_AREAS ClickAreas[CLICKAREA_NUM_LISTS];

void CLICKAREA_Init(T_CLICK_AREAS* list)
{
    if (list != nullptr) std::memset(list, 0, sizeof *list);
}

void CLICKAREA_Clear(T_CLICK_AREAS* list)
{
    if (list != nullptr) list->Count = 0;
}

void CLICKAREA_Exit(T_CLICK_AREAS* list)
{
    CLICKAREA_Clear(list);
}

T_CLICK_AREA* CLICKAREA_Add(T_CLICK_AREAS* list, int32_t x, int32_t y, int32_t width,
                            int32_t height, int32_t identifier)
{
    // A negative count is refused too: it would index before the table.
    if (list == nullptr || list->Count < 0 || list->Count >= CLICKAREA_MAX_AREAS) return nullptr;
    T_CLICK_AREA* area = &list->Areas[list->Count++];
    *area = T_CLICK_AREA{x, y, width, height, identifier};
    return area;
}

T_CLICK_AREA* CLICKAREA_Find(T_CLICK_AREAS* list, int32_t x, int32_t y)
{
    if (list == nullptr || list->Count > CLICKAREA_MAX_AREAS) return nullptr;
    for (int32_t i = 0; i < list->Count; ++i) {
        T_CLICK_AREA* a = &list->Areas[i];
        if (x >= a->x && x < a->x + a->width && y >= a->y && y < a->y + a->height) return a;
    }
    return nullptr;
}
