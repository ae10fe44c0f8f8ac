/*
 * Keeps one table of output sinks shared by the whole program, handing registration and lookups by
 * name to it and finding a sink by device type by walking it.
 */
#include "devices/output_sink.h"

#include "devices/named_registry.h"

namespace {

constinit T_NamedRegistry<T_OutputSink, OUTSINK_MAX> s_sinks;

}  // namespace

bool OUTSINK_Register(const T_OutputSink* sink)
{
    return s_sinks.Register(sink);
}

void OUTSINK_Unregister(const char* name)
{
    s_sinks.Unregister(name);
}

const T_OutputSink* OUTSINK_Find(const char* name)
{
    return s_sinks.Find(name);
}

const T_OutputSink* OUTSINK_ForDeviceType(int32_t deviceType)
{
    const T_OutputSink* found = nullptr;
    s_sinks.ForEach([&](const T_OutputSink* s) {
        // The callback can't end the walk, so the null test keeps the first match.
        if (found == nullptr && s->DeviceType == deviceType) found = s;
    });
    return found;
}

void OUTSINK_ForEach(void (*fn)(const T_OutputSink* sink, void* arg), void* arg)
{
    s_sinks.ForEach([&](const T_OutputSink* s) { fn(s, arg); });
}
