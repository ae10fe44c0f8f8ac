// A registry of device records by name, for the sound thread to look up without a lock: fixed
// slots of pointers to records of static storage; registration and removal (main thread) take
// a mutex among themselves. The input sources and the output sinks each keep one.
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>

template <typename Record, int Slots>
class T_NamedRegistry {
public:
    // A record of the same name is replaced. False when the name is empty or every slot is taken.
    bool Register(const Record* record)
    {
        if (record == nullptr || record->Name == nullptr || record->Name[0] == '\0') return false;
        std::lock_guard<std::mutex> lock(m_registerLock);
        int free = -1;
        for (int i = 0; i < Slots; ++i) {
            const Record* r = m_slots[i].load();
            if (SameName(r, record->Name)) {
                m_slots[i].store(record);
                return true;
            }
            if (r == nullptr && free < 0) free = i;
        }
        if (free < 0) return false;
        m_slots[free].store(record);
        return true;
    }

    void Unregister(const char* name)
    {
        if (name == nullptr) return;
        std::lock_guard<std::mutex> lock(m_registerLock);
        for (auto& slot : m_slots) {
            if (SameName(slot.load(), name)) slot.store(nullptr);
        }
    }

    const Record* Find(const char* name) const
    {
        if (name == nullptr) return nullptr;
        for (const auto& slot : m_slots) {
            const Record* r = slot.load();
            if (SameName(r, name)) return r;
        }
        return nullptr;
    }

    // Calls fn(record) for every registered record, in slot order.
    template <typename Fn>
    void ForEach(Fn fn) const
    {
        for (const auto& slot : m_slots) {
            const Record* r = slot.load();
            if (r != nullptr) fn(r);
        }
    }

private:
    static bool SameName(const Record* r, const char* name) { return r != nullptr && std::strcmp(r->Name, name) == 0; }

    std::atomic<const Record*> m_slots[Slots]{};
    std::mutex m_registerLock;
};
