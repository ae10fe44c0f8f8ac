// The string pool: 1000 slots, each an in-use flag and 1024 bytes of text. Slots are taken
// lowest first; a hint remembers where the search for a free one may start.
#include "script/string_slots.h"

#include <cstdint>
#include <cstring>

namespace {

struct StringSlot {
    int32_t inUse;
    char text[CLI_STRING_CAPACITY + 1];
};

StringSlot g_slots[CLI_NUM_STRING_SLOTS];
int g_firstPossiblyFree = 0;  // no slot below this index is free

// Index of the slot whose text is at `text`, or -1.
int SlotIndexOf(const char* text)
{
    if (text == nullptr) return -1;
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    const auto base = reinterpret_cast<std::uintptr_t>(&g_slots[0]);
    if (address < base || address >= base + sizeof g_slots) return -1;
    const int index = static_cast<int>((address - base) / sizeof(StringSlot));
    return (g_slots[index].text == text) ? index : -1;
}

}  // namespace

void CLI_InitStringSlots()
{
    for (StringSlot& slot : g_slots) {
        slot.inUse = 0;
        slot.text[0] = '\0';
    }
    g_firstPossiblyFree = 0;
}

int CLI_AllocString(int32_t n, T_CLI_Value* value)
{
    if (value == nullptr) return 0;
    if (value->pszString != nullptr && value->iStrCapacity >= n) {
        value->iType = CLI_TYPE_STRING;
        return 1;
    }
    if (n > CLI_STRING_CAPACITY) return 0;

    int index = g_firstPossiblyFree;
    while (index < CLI_NUM_STRING_SLOTS && g_slots[index].inUse != 0) ++index;
    g_firstPossiblyFree = index;
    if (index >= CLI_NUM_STRING_SLOTS) return 0;

    StringSlot& slot = g_slots[index];
    slot.inUse = 1;
    slot.text[0] = '\0';
    if (value->iType == CLI_TYPE_STRING && value->pszString != nullptr) {
        std::strncat(slot.text, value->pszString, CLI_STRING_CAPACITY - 1);
    }
    CLI_FreeStringSlot(value);  // a smaller slot held before is not kept twice
    value->iType = CLI_TYPE_STRING;
    value->pszString = slot.text;
    value->iStrCapacity = CLI_STRING_CAPACITY;
    return 1;
}

void CLI_FreeStringSlot(T_CLI_Value* value)
{
    if (value == nullptr) return;
    const int index = SlotIndexOf(value->pszString);
    if (index >= 0) {
        g_slots[index].inUse = 0;
        g_slots[index].text[0] = '\0';
        if (index < g_firstPossiblyFree) g_firstPossiblyFree = index;
    }
    value->pszString = nullptr;
    value->iStrCapacity = 0;
}

int CLI_CountFreeStrings()
{
    int n = 0;
    for (const StringSlot& slot : g_slots) n += (slot.inUse == 0) ? 1 : 0;
    return n;
}
