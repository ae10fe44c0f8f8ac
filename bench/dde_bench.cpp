// A DDE client's request to the instance until its data message is back: the p99 should stay
// under 1 ms. The client sends from its own socket; the instance's end point takes the message
// through a window procedure that hands DDE codes to the server, as the main window's does, and
// the server answers with the item's data. The baseline in the same run is the bare round trip
// of one message and its answer between two sockets of the same folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "platform/local_messages.h"
#include "platform/clock.h"
#include "util/dde.h"
#include "util/inter_program_messages.h"
#include "util/util_hooks.h"

namespace {

T_DDE_Server g_server;

// Conversations with "Telvoro..." and empty item data, as the main window's callback decides.
int32_t TelvoroCallback(T_DDE_Server*, void*, int event, const char* application, const char*, const char*, int,
                        int, char*)
{
    if (event == DDE_EVENT_INITIATE) return strncasecmp(application, "Telvoro", 7) == 0 ? 1 : 0;
    return 0;
}

uint32_t WindowProcedure(const char* sender, const char code[4], int32_t length, const char* data, bool* posted)
{
    if (!DDE_IsDdeCode(code)) return IPC_OnCopyData(sender, code, length, data);
    *posted = true;
    int32_t result = 0;
    DDE_ServerOnMessage(&g_server, sender, code, data, length, &result);
    return static_cast<uint32_t>(result);
}

// A private run-time folder for the sockets, the environment restored at the end.
class RuntimeFolder {
public:
    RuntimeFolder()
    {
        char pattern[] = "/tmp/telvoro-dde-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
        const char* old = getenv("XDG_RUNTIME_DIR");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~RuntimeFolder()
    {
        if (hadOld_) {
            setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        for (const char* name : {"Telvoro1", "client", "server"}) unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string old_;
    bool hadOld_ = false;
};

// Latencies in microseconds as the benchmark's counters.
void ReportLatencies(benchmark::State& state, std::vector<double>& us)
{
    std::sort(us.begin(), us.end());
    if (us.empty()) return;
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["max_us"] = us.back();
}

std::string RequestData()
{
    const char item[] = "peak";
    std::string data("\x01\x00", 2);  // clipboard format 1, little-endian
    data.append(item, sizeof item);
    return data;
}

bool TakeAnswer(CLocalMessageEndpoint& client, T_LocalMessage* m, const char* code)
{
    return client.WaitReadable(1000) && client.Receive(m) == 1 && std::memcmp(m->Code, code, 4) == 0;
}

void BM_DdeRequestToData(benchmark::State& state)
{
    RuntimeFolder folder;
    IPC_Init();
    if (IPC_CreateCommWindow("Telvoro1") != 1) {
        state.SkipWithError("no end point");
        return;
    }
    DDE_ServerInit(&g_server, IPC_GetCommWindowName(), TelvoroCallback);
    const auto savedProcedure = UTL_Hooks.CopyDataWindowProc;
    UTL_Hooks.CopyDataWindowProc = WindowProcedure;
    CLocalMessageEndpoint client;
    client.Open(folder.Path(), "client");
    const std::string server = IPC_GetCommWindowName();
    T_LocalMessage m{};
    const std::string initiate = std::string("Telvoro1") + '\0' + "topic" + '\0';
    client.SendTo(server, "DDEI", initiate.data(), static_cast<int>(initiate.size()));
    IPC_PumpMessages();
    const bool conversing = TakeAnswer(client, &m, "DDEA");
    const std::string request = RequestData();
    std::vector<double> us;
    for (auto _ : state) {
        if (!conversing) {
            state.SkipWithError("no conversation");
            break;
        }
        const int64_t t0 = PLAT_GetMonotonicNanoseconds();
        client.SendTo(server, "DDER", request.data(), static_cast<int>(request.size()));
        IPC_PumpMessages();
        if (!TakeAnswer(client, &m, "DDED")) {
            state.SkipWithError("no data");
            break;
        }
        us.push_back(static_cast<double>(PLAT_GetMonotonicNanoseconds() - t0) * 1e-3);
    }
    ReportLatencies(state, us);
    UTL_Hooks.CopyDataWindowProc = savedProcedure;
    IPC_DestroyCommWindow();
    IPC_Init();
}
BENCHMARK(BM_DdeRequestToData)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_BareMessageRoundTrip(benchmark::State& state)
{
    RuntimeFolder folder;
    CLocalMessageEndpoint server;
    CLocalMessageEndpoint client;
    server.Open(folder.Path(), "server");
    client.Open(folder.Path(), "client");
    const std::string request = RequestData();
    const std::string answer = std::string("\x00\x30\x00\x00", 4) + "peak" + '\0';
    T_LocalMessage in{};
    T_LocalMessage m{};
    std::vector<double> us;
    for (auto _ : state) {
        const int64_t t0 = PLAT_GetMonotonicNanoseconds();
        client.SendTo(server.Path(), "DDER", request.data(), static_cast<int>(request.size()));
        if (server.Receive(&in) == 1) server.SendTo(in.SenderName, "DDED", answer.data(), static_cast<int>(answer.size()));
        if (!TakeAnswer(client, &m, "DDED")) {
            state.SkipWithError("no answer");
            break;
        }
        us.push_back(static_cast<double>(PLAT_GetMonotonicNanoseconds() - t0) * 1e-3);
    }
    ReportLatencies(state, us);
}
BENCHMARK(BM_BareMessageRoundTrip)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
