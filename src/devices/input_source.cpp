#include "devices/input_source.h"

#include "devices/named_registry.h"

namespace {

constinit T_NamedRegistry<T_InputSource, INPUTSRC_MAX> s_sources;

}  // namespace

bool INPUTSRC_Register(const T_InputSource* source)
{
    return s_sources.Register(source);
}

void INPUTSRC_Unregister(const char* name)
{
    s_sources.Unregister(name);
}

const T_InputSource* INPUTSRC_Find(const char* name)
{
    return s_sources.Find(name);
}

const T_InputSource* INPUTSRC_ForDeviceType(int32_t deviceType)
{
    const T_InputSource* claimed = nullptr;
    const T_InputSource* unclaimed = nullptr;
    s_sources.ForEach([&](const T_InputSource* s) {
        if (claimed != nullptr || s->DeviceType != deviceType) return;
        if (s->Claims == nullptr) {
            if (unclaimed == nullptr) unclaimed = s;
        } else if (s->Claims(s->Context)) {
            claimed = s;
        }
    });
    return claimed != nullptr ? claimed : unclaimed;
}

void INPUTSRC_ForEach(void (*fn)(const T_InputSource* source, void* arg), void* arg)
{
    s_sources.ForEach([&](const T_InputSource* s) { fn(s, arg); });
}

void INPUTSRC_CloseDevices(void (*before)(const T_InputSource* source), void (*after)(const T_InputSource* source))
{
    s_sources.ForEach([&](const T_InputSource* s) {
        if (s->Open == nullptr || s->Close == nullptr || !INPUTSRC_IsRunning(s)) return;
        if (before != nullptr) before(s);
        s->Close(s->Context);
        if (after != nullptr) after(s);
    });
}
