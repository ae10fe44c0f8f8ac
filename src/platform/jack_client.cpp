// One connection to a JACK server: opening without starting a server, ports, callbacks, and
// JACK's messages routed into the debug log.
#include "platform/jack_client.h"

#include <jack/jack.h>

#include <cstdio>
#include <mutex>

#include "util/debug_log.h"

namespace {

// JACK prints what it finds wrong (no server, a refused connection) straight to standard
// error. The program reports failures in its own words; JACK's details go to the debug log.
void WriteJackErrorToLog(const char* text)
{
    UTL_WriteLog("JACK: %s", text);
}

void WriteJackInfoToLog(const char* text)
{
    UTL_WriteLog("JACK info: %s", text);
}

void RouteJackMessagesToLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(WriteJackErrorToLog);
        jack_set_info_function(WriteJackInfoToLog);
    });
}

int OnProcess(jack_nframes_t frames, void* arg)
{
    const auto* target = static_cast<const PLAT_JackClient::Callbacks*>(arg);
    if (target->process != nullptr) target->process(frames, target->user);
    return 0;
}

void OnShutdown(jack_status_t /*code*/, const char* reason, void* arg)
{
    const auto* target = static_cast<const PLAT_JackClient::Callbacks*>(arg);
    if (target->shutdown != nullptr) target->shutdown(reason, target->user);
}

std::string StatusText(jack_status_t status)
{
    if ((status & JackServerFailed) != 0) return "cannot connect to the JACK server";
    if ((status & JackServerError) != 0) return "the JACK server refused the connection";
    if ((status & JackVersionError) != 0) return "the JACK server speaks another protocol version";
    if ((status & JackNoSuchClient) != 0) return "no such JACK client";
    if ((status & JackInitFailure) != 0) return "the JACK client could not be set up";
    if ((status & JackShmFailure) != 0) return "JACK's shared memory is not accessible";
    char text[64];
    std::snprintf(text, sizeof text, "JACK status 0x%x", static_cast<unsigned>(status));
    return text;
}

}  // namespace

int PLAT_JackClient::Open(const char* serverName, const char* clientName, ProcessFn process,
                          ShutdownFn shutdown, void* user, std::string* errorText)
{
    RouteJackMessagesToLog();
    Close();
    jack_status_t status{};
    const int options = JackNoStartServer | JackServerName;
    client_ = jack_client_open(clientName, static_cast<jack_options_t>(options), &status,
                               serverName != nullptr && serverName[0] != '\0' ? serverName : "default");
    if (client_ == nullptr) {
        if (errorText != nullptr) *errorText = StatusText(status);
        return -1;
    }
    // JACK calls back with a pointer to callbacks_, which lives as long as this object; the
    // client is closed before the object goes.
    callbacks_ = Callbacks{process, shutdown, user};
    jack_set_process_callback(client_, OnProcess, &callbacks_);
    // Our buffers keep their size when another client changes the period (the process
    // callback skips periods of another size), so there is nothing to do here. Without a
    // callback installed, libjack 1.9.21 was seen to crash in jack_deactivate after such a
    // change.
    jack_set_buffer_size_callback(client_, [](jack_nframes_t, void*) { return 0; }, nullptr);
    jack_on_info_shutdown(client_, OnShutdown, &callbacks_);
    return 0;
}

void PLAT_JackClient::Close()
{
    if (client_ == nullptr) return;
    Deactivate();
    // Closing also drops our ports and connections; after the server went away it only frees
    // what the library holds.
    jack_client_close(client_);
    client_ = nullptr;
    inputs_.clear();
    outputs_.clear();
}

uint32_t PLAT_JackClient::SampleRate() const
{
    return client_ != nullptr ? jack_get_sample_rate(client_) : 0;
}

uint32_t PLAT_JackClient::Period() const
{
    return client_ != nullptr ? jack_get_buffer_size(client_) : 0;
}

std::vector<std::string> PLAT_JackClient::PhysicalPorts(bool capture) const
{
    std::vector<std::string> names;
    if (client_ == nullptr) return names;
    // A physical capture port is an output of the server (it feeds clients).
    const unsigned long flags = JackPortIsPhysical | (capture ? JackPortIsOutput : JackPortIsInput);
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    if (ports == nullptr) return names;
    for (const char** port = ports; *port != nullptr; ++port) names.emplace_back(*port);
    jack_free(static_cast<void*>(ports));
    return names;
}

bool PLAT_JackClient::RegisterPorts(int inputs, int outputs, std::string* errorText)
{
    UnregisterPorts();
    if (client_ == nullptr) return false;
    char name[32];
    for (int i = 0; i < inputs + outputs; ++i) {
        const bool input = i < inputs;
        std::snprintf(name, sizeof name, input ? "in_%d" : "out_%d", (input ? i : i - inputs) + 1);
        jack_port_t* port = jack_port_register(client_, name, JACK_DEFAULT_AUDIO_TYPE,
                                               input ? JackPortIsInput : JackPortIsOutput, 0);
        if (port == nullptr) {
            if (errorText != nullptr) *errorText = std::string("cannot register JACK port ") + name;
            UnregisterPorts();
            return false;
        }
        (input ? inputs_ : outputs_).push_back(port);
    }
    return true;
}

void PLAT_JackClient::UnregisterPorts()
{
    if (client_ != nullptr) {
        for (jack_port_t* port : inputs_) jack_port_unregister(client_, port);
        for (jack_port_t* port : outputs_) jack_port_unregister(client_, port);
    }
    inputs_.clear();
    outputs_.clear();
}

int PLAT_JackClient::Activate(const std::vector<std::string>& sources,
                              const std::vector<std::string>& targets)
{
    if (client_ == nullptr) return -1;
    if (!active_) {
        const int result = jack_activate(client_);
        if (result != 0) return result;
        active_ = true;
    }
    // A refused connection leaves that channel silent; the stream itself runs on.
    for (size_t i = 0; i < inputs_.size() && i < sources.size(); ++i) {
        if (sources[i].empty()) continue;
        if (jack_connect(client_, sources[i].c_str(), jack_port_name(inputs_[i])) != 0) {
            UTL_WriteLog("JACK: cannot connect %s", sources[i].c_str());
        }
    }
    for (size_t i = 0; i < outputs_.size() && i < targets.size(); ++i) {
        if (targets[i].empty()) continue;
        if (jack_connect(client_, jack_port_name(outputs_[i]), targets[i].c_str()) != 0) {
            UTL_WriteLog("JACK: cannot connect %s", targets[i].c_str());
        }
    }
    return 0;
}

void PLAT_JackClient::Deactivate()
{
    if (client_ == nullptr || !active_) return;
    jack_deactivate(client_);
    active_ = false;
}

const float* PLAT_JackClient::InputSamples(int port, uint32_t frames) const
{
    return static_cast<const float*>(jack_port_get_buffer(inputs_[static_cast<size_t>(port)], frames));
}

float* PLAT_JackClient::OutputSamples(int port, uint32_t frames) const
{
    return static_cast<float*>(jack_port_get_buffer(outputs_[static_cast<size_t>(port)], frames));
}

uint32_t PLAT_JackClient::PeriodStartFrame() const
{
    return jack_last_frame_time(client_);
}
