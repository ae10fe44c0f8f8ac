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
    const T_InputSource* unclaimed = nullptr;
    for (auto& slot : s_slots) {
        const T_InputSource* s = slot.load();
        if (s == nullptr || s->DeviceType != deviceType) continue;
        if (s->Claims == nullptr) {
            if (unclaimed == nullptr) unclaimed = s;
        } else if (s->Claims(s->Context)) {
            return s;
        }
    }
    return unclaimed;
}

void INPUTSRC_ForEach(void (*fn)(const T_InputSource* source, void* arg), void* arg)
{
    for (auto& slot : s_slots) {
        const T_InputSource* s = slot.load();
        if (s != nullptr) fn(s, arg);
    }
}

void INPUTSRC_CloseDevices(void (*before)(const T_InputSource* source), void (*after)(const T_InputSource* source))
{
    for (auto& slot : s_slots) {
        const T_InputSource* s = slot.load();
        if (s == nullptr || s->Open == nullptr || s->Close == nullptr || !INPUTSRC_IsRunning(s)) continue;
        if (before != nullptr) before(s);
        s->Close(s->Context);
        if (after != nullptr) after(s);
    }
}
