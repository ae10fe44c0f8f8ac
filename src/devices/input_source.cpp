#include "devices/input_source.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Fixed slots so that the sound thread can look a source up without a lock; registration and
// removal (main thread) take the mutex among themselves.
std::atomic<const T_InputSource*> s_slots[INPUTSRC_MAX];
std::mutex s_registerLock;

bool SameName(const T_InputSource* s, const char* name)
{
    return s != nullptr && std::strcmp(s->Name, name) == 0;
}

}  // namespace

bool INPUTSRC_Register(const T_InputSource* source)
{
    if (source == nullptr || source->Name == nullptr || source->Name[0] == '\0') return false;
    std::lock_guard<std::mutex> lock(s_registerLock);
    int free = -1;
    for (int i = 0; i < INPUTSRC_MAX; ++i) {
        const T_InputSource* s = s_slots[i].load();
        if (SameName(s, source->Name)) {
            s_slots[i].store(source);
            return true;
        }
        if (s == nullptr && free < 0) free = i;
    }
    if (free < 0) return false;
    s_slots[free].store(source);
    return true;
}

void INPUTSRC_Unregister(const char* name)
{
    if (name == nullptr) return;
    std::lock_guard<std::mutex> lock(s_registerLock);
    for (auto& slot : s_slots) {
        if (SameName(slot.load(), name)) slot.store(nullptr);
    }
}

const T_InputSource* INPUTSRC_Find(const char* name)
{
    if (name == nullptr) return nullptr;
    for (auto& slot : s_slots) {
        const T_InputSource* s = slot.load();
        if (SameName(s, name)) return s;
    }
    return nullptr;
}

const T_InputSource* INPUTSRC_ForDeviceType(int32_t deviceType)
{
    for (auto& slot : s_slots) {
        const T_InputSource* s = slot.load();
        if (s != nullptr && s->DeviceType == deviceType) return s;
    }
    return nullptr;
}

void INPUTSRC_ForEach(void (*fn)(const T_InputSource* source, void* arg), void* arg)
{
    for (auto& slot : s_slots) {
        const T_InputSource* s = slot.load();
        if (s != nullptr) fn(s, arg);
    }
}
