// A sequence lock for values that one thread writes and other threads read without
// blocking it: the sound thread publishes counters, times and chunk infos; readers on the
// main thread retry until they got a copy that no write overlapped.
//
// The protected values live in T_SeqWords: words of std::atomic<uint64_t>, so a read that
// overlaps a write is a well-defined (and then discarded) read rather than a data race.
// Data words are stored with release and loaded with acquire ordering: a reader that sees
// any word of a newer write is then guaranteed to see the changed sequence number.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

// The sequence number: odd while a write is in progress. One writer at a time.
class T_SeqLock {
public:
    void WriteBegin()
    {
        const uint32_t s = m_Sequence.load(std::memory_order_relaxed);
        m_Sequence.store(s + 1, std::memory_order_relaxed);
    }

    void WriteEnd()
    {
        const uint32_t s = m_Sequence.load(std::memory_order_relaxed);
        m_Sequence.store(s + 1, std::memory_order_release);
    }

    // Waits until no write is in progress; returns the number to pass to ReadRetry.
    uint32_t ReadBegin() const
    {
        for (int spins = 0;; ++spins) {
            const uint32_t s = m_Sequence.load(std::memory_order_acquire);
            if ((s & 1u) == 0) return s;
            if (spins > 64) std::this_thread::yield();
        }
    }

    // True when a write began or ended since ReadBegin: the values read must be discarded.
    bool ReadRetry(uint32_t begin) const
    {
        return m_Sequence.load(std::memory_order_relaxed) != begin;
    }

    // Number of completed writes times two; changes with every write.
    uint32_t Sequence() const { return m_Sequence.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> m_Sequence{0};
};

// Storage for one trivially copyable value, read and written word by word.
template <typename T>
class T_SeqWords {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr size_t kWords = (sizeof(T) + 7) / 8;

    T_SeqWords() { Store(T{}); }

    void Store(const T& value)
    {
        uint64_t words[kWords] = {};
        std::memcpy(words, &value, sizeof(T));
        for (size_t i = 0; i < kWords; ++i) m_Words[i].store(words[i], std::memory_order_release);
    }

    T Load() const
    {
        uint64_t words[kWords];
        for (size_t i = 0; i < kWords; ++i) words[i] = m_Words[i].load(std::memory_order_acquire);
        T value;
        std::memcpy(&value, words, sizeof(T));
        return value;
    }

private:
    std::atomic<uint64_t> m_Words[kWords];
};

// One value under its own sequence lock.
template <typename T>
class T_SeqLocked {
public:
    void Write(const T& value)
    {
        m_Lock.WriteBegin();
        m_Value.Store(value);
        m_Lock.WriteEnd();
    }

    T Read() const
    {
        for (;;) {
            const uint32_t begin = m_Lock.ReadBegin();
            T value = m_Value.Load();
            if (!m_Lock.ReadRetry(begin)) return value;
        }
    }

    uint32_t Sequence() const { return m_Lock.Sequence(); }

private:
    T_SeqLock m_Lock;
    T_SeqWords<T> m_Value;
};
