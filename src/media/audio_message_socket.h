// The local transport of audio-message blocks between programs of the same user: a Unix-domain
// sequenced-packet socket in the private run-time folder. A sender connects, sends one block
// (header and samples, up to 336 + 131,072 bytes) and waits for the receiver's answer, a
// 32-bit value, as the window message's result was. The receiver is served from the main
// timer without blocking: a block that waits for room in the ring is offered again on later
// ticks, for at most 500 ms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/audio_messages.h"

class CAudioMessageReceiver {
  public:
    CAudioMessageReceiver() = default;
    ~CAudioMessageReceiver();
    CAudioMessageReceiver(const CAudioMessageReceiver&) = delete;
    CAudioMessageReceiver& operator=(const CAudioMessageReceiver&) = delete;

    // Listens as name in folder (a socket left behind by an ended process is replaced).
    bool Open(const std::string& folder, const std::string& name);
    void Close();
    bool IsOpen() const { return m_listen >= 0; }

    // One main-timer tick: accepts senders of the same user, takes their blocks into the
    // buffer (none: answer 0) and answers. nowMs is the caller's clock in milliseconds.
    void Serve(T_AUDIO_MSG_BUFFER* buffer, int64_t nowMs);
    int RefusedCount() const { return m_refused; }

  private:
    struct Pending {
        int Fd;
        std::vector<uint8_t> Block;
        int64_t ArrivedMs;
        bool HaveBlock;
    };
    int m_listen = -1;
    int m_refused = 0;
    std::string m_path;
    std::vector<Pending> m_pending;
};

// Builds one type-3 block of the buffer's waiting frames and sends it to the receiver name in
// folder; returns the receiver's answer (0: not there, refused or dropped).
int AUDIOMSG_SendViaLocalSocket(T_AUDIO_MSG_BUFFER* buffer, const std::string& folder,
                                const std::string& name, int bits);
// Sends a block as it is (any type) and returns the answer; for senders that build their own.
int AUDIOMSG_SendBlock(const std::string& folder, const std::string& name, const void* block,
                       int size);

// The receiving end point of a program named className in folder: the first (by name) socket
// called className, optionally followed by digits, and "_audio", other than ownName; empty
// when there is none.
std::string AUDIOMSG_FindEndpoint(const std::string& folder, const std::string& className, const std::string& ownName);
