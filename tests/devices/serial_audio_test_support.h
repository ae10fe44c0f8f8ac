// Helpers of the serial audio tests: the error history's entries (level and text, without the
// time prefix), GPSDO3 frames, and a pseudo-terminal pair whose master side plays the converter
// that streams samples into the port.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "util/error_history.h"

namespace serial_test {

struct HistoryEntry {
    int level;
    std::string text;
};

// Takes every unread entry out of the error history.
inline std::vector<HistoryEntry> TakeErrorHistory() {
    std::vector<HistoryEntry> entries;
    T_ErrorHistoryEntry e{};
    while (DEBUG_ReadErrorHistory(&e) != 0) entries.push_back({e.iLevel, e.sz511Text});
    return entries;
}

// True when an entry of that level ends with the text (entries begin with the time).
inline bool HistoryHas(const std::vector<HistoryEntry>& entries, int level,
                       const std::string& text) {
    for (const HistoryEntry& e : entries) {
        if (e.level == level && e.text.size() >= text.size() &&
            e.text.compare(e.text.size() - text.size(), text.size(), text) == 0) {
            return true;
        }
    }
    return false;
}

// The bytes of a GPSDO3 frame of the signed 16-bit values a and, when given, b: byte 0 has
// bit 7 set and the two lowest bits of each value, bytes 1..4 seven bits each.
inline std::vector<uint8_t> GPSDO3Frame(int16_t a, const int16_t* b) {
    const uint16_t ua = static_cast<uint16_t>(a);
    std::vector<uint8_t> f = {static_cast<uint8_t>(0x80 | (ua & 3)),
                              static_cast<uint8_t>((ua >> 2) & 0x7F),
                              static_cast<uint8_t>((ua >> 9) & 0x7F)};
    if (b != nullptr) {
        const uint16_t ub = static_cast<uint16_t>(*b);
        f[0] |= static_cast<uint8_t>((ub & 3) << 2);
        f.push_back(static_cast<uint8_t>((ub >> 2) & 0x7F));
        f.push_back(static_cast<uint8_t>((ub >> 9) & 0x7F));
    }
    return f;
}

// A pseudo-terminal pair: the port is the slave side's path; the test writes the converter's
// bytes into the master side.
class PtyPair {
public:
    PtyPair() {
        int slave = -1;
        char name[256] = "";
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
        path_ = name;
        // The port is opened by its path; the pair lives on while the master side is open.
        close(slave);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair() {
        StopWriting();
        if (master_ >= 0) close(master_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& path() const { return path_; }

    // Writes the bytes now, as far as the terminal takes them without waiting; the count.
    size_t WriteNow(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

    // Writes the bytes on a thread of its own, as fast as the port's reader takes them; gives
    // up after 20 s or at StopWriting.
    void StartWriting(std::vector<uint8_t> bytes) {
        StopWriting();
        stop_ = false;
        writer_ = std::thread([this, bytes = std::move(bytes)] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            size_t done = 0;
            while (done < bytes.size() && !stop_ && std::chrono::steady_clock::now() < end) {
                const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
                if (n > 0) {
                    done += static_cast<size_t>(n);
                } else {
                    pollfd p{master_, POLLOUT, 0};
                    poll(&p, 1, 50);
                }
            }
            written_ = done;
        });
    }

    // Ends the writer (when one runs) and returns the bytes it wrote.
    size_t StopWriting() {
        stop_ = true;
        if (writer_.joinable()) writer_.join();
        return written_;
    }

private:
    int master_ = -1;
    std::string path_;
    std::thread writer_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> written_{0};
};

}  // namespace serial_test
