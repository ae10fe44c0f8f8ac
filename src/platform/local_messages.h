// Messages between the programs of one user on this machine: every instance listens on a
// Unix-domain datagram socket of its own name ("Telvoro<n>") in the runtime folder, and a
// message carries a four-character command code and at most 1,024 data bytes. Only messages
// sent by the same user are accepted; the folder is private to the user as well.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

constexpr int PLAT_LOCAL_MESSAGE_MAX_DATA = 1024;

// The four characters as the 32-bit data word ('c','m','d','0' -> 0x30646D63).
constexpr uint32_t PLAT_FourCharCode(const char code[4])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24);
}

struct T_LocalMessage {
    uint32_t Code;  // the four characters, little-endian as on the wire
    int32_t Length;  // data bytes, 0..1024
    uint8_t Data[PLAT_LOCAL_MESSAGE_MAX_DATA];
    pid_t SenderPid;
};

// The socket path of a message name; empty when there is no runtime folder or the path would
// not fit into a socket address.
std::string PLAT_LocalMessagePath(const char* name);

// Sends one message to the socket of that name. Returns 0, or a negative errno value
// (-EMSGSIZE for more than 1,024 data bytes, -ENOENT when nobody listens under the name).
int PLAT_SendLocalMessage(const char* name, uint32_t code, const void* data, int length);

// The listening end. Not copyable; closed (and its name removed) by the destructor.
class CLocalMessageSocket {
public:
    CLocalMessageSocket() = default;
    virtual ~CLocalMessageSocket();
    CLocalMessageSocket(const CLocalMessageSocket&) = delete;
    CLocalMessageSocket& operator=(const CLocalMessageSocket&) = delete;

    // Listens under the name; a socket file left by an ended process of that name is
    // replaced (the caller owns the name through its instance lock). True on success.
    bool Open(const char* name);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

    // Takes the next waiting message without blocking: 1 when one was taken, 0 when none is
    // waiting. Messages of other users, messages without a code and messages longer than
    // 1,024 data bytes are dropped and counted (RejectedCount).
    int Receive(T_LocalMessage* message);
    int RejectedCount() const { return rejected_; }

private:
    int fd_ = -1;
    std::string path_;
    int rejected_ = 0;
};
