// Counts the threads inside a sample ring, so that the thread replacing the ring can wait until
// the old one is no longer read before freeing it (the readers themselves never wait).
#pragma once

#include <atomic>
#include <cstdint>

class CRingUser {
public:
    explicit CRingUser(std::atomic<int32_t>& users) : m_users(users) { m_users.fetch_add(1); }
    ~CRingUser() { m_users.fetch_sub(1); }
    CRingUser(const CRingUser&) = delete;
    CRingUser& operator=(const CRingUser&) = delete;

private:
    std::atomic<int32_t>& m_users;
};
