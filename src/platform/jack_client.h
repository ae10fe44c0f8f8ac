// One connection to a JACK server as the low-latency driver code uses it: the server's rate and
// period, its physical ports, our own ports, the process and shut-down callbacks, starting and
// stopping. JACK's own messages go to the debug log. A server is never started from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _jack_client;
struct _jack_port;

class PLAT_JackClient {
public:
    // Called on JACK's process thread for every period of `frames` frames.
    using ProcessFn = void (*)(uint32_t frames, void* user);
    // Called once from a JACK thread when the server shut down or dropped this client; written
    // as a signal handler would be (set flags, wake a waiter).
    using ShutdownFn = void (*)(const char* reason, void* user);

    PLAT_JackClient() = default;
    ~PLAT_JackClient() { Close(); }
    PLAT_JackClient(const PLAT_JackClient&) = delete;
    PLAT_JackClient& operator=(const PLAT_JackClient&) = delete;

    // Connects to the named server as client `clientName` (JACK makes the name unique) and
    // installs the callbacks. 0, or -1 with JACK's reason in *errorText.
    int Open(const char* serverName, const char* clientName, ProcessFn process,
             ShutdownFn shutdown, void* user, std::string* errorText);
    bool IsOpen() const { return client_ != nullptr; }
    // Deactivates, drops our ports and disconnects; harmless when not open.
    void Close();

    uint32_t SampleRate() const;
    uint32_t Period() const;
    // Full names of the server's physical ports: the capture ports (which feed us) or the
    // playback ports (which we feed), in the server's order.
    std::vector<std::string> PhysicalPorts(bool capture) const;

    // Registers our input ports "in_1".. and output ports "out_1"..; false with a reason.
    bool RegisterPorts(int inputs, int outputs, std::string* errorText);
    void UnregisterPorts();
    // Starts the process callback and connects input k from sources[k] and output k to
    // targets[k] (empty names are left unconnected). 0, or JACK's error code.
    int Activate(const std::vector<std::string>& sources, const std::vector<std::string>& targets);
    // Stops the process callback (waits for a running one to finish).
    void Deactivate();

    // On the process thread: the sample buffers of our ports for this period.
    const float* InputSamples(int port, uint32_t frames) const;
    float* OutputSamples(int port, uint32_t frames) const;
    // On the process thread: the frame count of this period's start since the server started.
    uint32_t PeriodStartFrame() const;

    struct Callbacks {
        ProcessFn process;
        ShutdownFn shutdown;
        void* user;
    };

private:
    _jack_client* client_ = nullptr;
    Callbacks callbacks_{};
    bool active_ = false;
    std::vector<_jack_port*> inputs_;
    std::vector<_jack_port*> outputs_;
};
