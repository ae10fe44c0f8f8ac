// Local messages between programs of the same user: each receiver listens on a Unix-domain
// datagram socket of its own name (for this program "Telvoro%d") in the private run-time
// folder. A message is a four-character command code and at most 1,024 data bytes, as the
// inter-program command messages define them. The receiver takes only messages whose sender
// runs as the same user (the kernel's credentials on every datagram), so a forwarded command
// never reaches another user's instance.
//
// A sender may send from its own bound end point; the receiver then learns the sender's socket
// name (the path it is bound to) and can answer there. A message from an unbound socket carries
// no name and gets no answer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

constexpr int LMSG_MAX_DATA = 1024;
// The answer for a message of more than LMSG_MAX_DATA bytes, which is not sent.
constexpr uint32_t LMSG_REFUSED_TOO_LONG = 0x83000001u;
// Room for a socket's name (its path), terminator included: the size of sockaddr_un's path.
constexpr int LMSG_MAX_NAME = 108;

struct T_LocalMessage {
    char Code[4];                     // first character first; unused ones 0
    int32_t Length;                   // data bytes
    char Data[LMSG_MAX_DATA + 1];     // the data, terminated behind its length
    pid_t SenderPid;
    char SenderName[LMSG_MAX_NAME];   // the sender's bound socket path; empty when unbound
};

class CLocalMessageEndpoint {
  public:
    CLocalMessageEndpoint() = default;
    ~CLocalMessageEndpoint();
    CLocalMessageEndpoint(const CLocalMessageEndpoint&) = delete;
    CLocalMessageEndpoint& operator=(const CLocalMessageEndpoint&) = delete;

    // Listens as name in folder (a socket left behind by an ended process is replaced).
    // False when the socket cannot be made.
    bool Open(const std::string& folder, const std::string& name);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

    // Takes the next waiting message without blocking: 1 when one was taken, 0 when none
    // waits. Messages of other users, without credentials, too long or shorter than a code
    // are dropped and counted.
    int Receive(T_LocalMessage* message);
    int RefusedCount() const { return m_refused; }

    // Sends one message from this end point to the socket at path, so that the receiver can
    // answer. Results as LMSG_Send; 0 when this end point is closed.
    uint32_t SendTo(const std::string& path, const char* code, const char* data, int length);
    // Waits at most timeoutMs for a message to arrive; true when one waits.
    bool WaitReadable(int timeoutMs) const;

  private:
    int m_fd = -1;
    int m_refused = 0;
    std::string m_path;
};

// Sends one message to the receiver name in folder without waiting. code: up to four
// characters (fewer leave the rest 0); a code that begins with 0 is taken as four bytes. Returns 1 when the receiver's socket took it, 0 when no
// receiver listens there or its queue is full, LMSG_REFUSED_TOO_LONG for more than 1,024 data
// bytes.
uint32_t LMSG_Send(const std::string& folder, const std::string& name, const char* code,
                   const char* data, int length);
// The same to a socket given by its whole path.
uint32_t LMSG_SendToPath(const std::string& path, const char* code, const char* data, int length);

// The path of name in folder.
std::string LMSG_JoinPath(const std::string& folder, const std::string& name);
// True when a receiver listens at path now (a socket file left by an ended process does not
// count).
bool LMSG_IsListening(const std::string& path);
// The path of a socket in folder that the process pid has bound (a program's end point found
// by its process id); empty when it has none there or may not be looked at.
std::string LMSG_FindSocketOfProcess(const std::string& folder, pid_t pid);
