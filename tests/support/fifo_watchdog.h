// A watchdog for tests that hand a FIFO to code that must never open it for reading: such an
// open blocks until a writer comes, and would hang the test program. The watchdog keeps trying
// to open the FIFO for writing without blocking; that succeeds only while a reader holds it
// open (or waits in open()), so a reader stuck in open() is released at once and the test
// fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace test_support {

class FifoWatchdog {
public:
    // Makes the FIFO at path and starts watching it; Made() is false when mkfifo failed.
    explicit FifoWatchdog(std::string path) : path_(std::move(path))
    {
        made_ = mkfifo(path_.c_str(), 0600) == 0;
        if (made_) thread_ = std::thread([this] { Watch(); });
    }
    ~FifoWatchdog()
    {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    bool Made() const { return made_; }
    const std::string& Path() const { return path_; }
    // True once some code opened the FIFO for reading.
    bool ReaderSeen() const { return readerSeen_.load(); }
    // ReaderSeen, given the watchdog the time to note a reader it has just released.
    bool ReaderSeenWithin(std::chrono::milliseconds wait) const
    {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (!ReaderSeen() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ReaderSeen();
    }

private:
    void Watch()
    {
        while (!stop_.load()) {
            const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                readerSeen_.store(true);
                close(fd);  // the reader now reads the end of the file
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string path_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> readerSeen_{false};
    std::thread thread_;
};

}  // namespace test_support
