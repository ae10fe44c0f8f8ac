// Fuzz target of the DDE server's wire parser: arbitrary bytes as a run of DDE messages from a
// dozen client windows (each message: kind byte, client byte, length byte, data). Whatever
// arrives, the server keeps at most ten conversations, every stored name stays terminated within
// its field, and a client without a conversation never makes the server take an item.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "util/dde.h"

namespace {

constexpr char kKinds[] = "IATRDVUPE";
constexpr int kClients = 12;

int32_t Answer(T_DDE_Server* server, void*, int event, const char* application, const char*, const char* item,
               int, int room, char*)
{
    if (event == DDE_EVENT_INITIATE) return std::strncmp(application, "Telvoro", 7) == 0 ? 1 : 0;
    if (item[0] == 'x') return -1;  // an item the program does not know
    const char value[] = "12.5";
    const int n = static_cast<int>(sizeof value) - 1 < room ? static_cast<int>(sizeof value) - 1 : room;
    std::memcpy(server->Data, value, static_cast<size_t>(n));
    server->DataLength = n;
    server->DataFormat = 1;
    return n;
}

bool Terminated(const char* field, size_t size)
{
    return std::memchr(field, '\0', size) != nullptr;
}

int ItemsInUse(const T_DDE_Server& server)
{
    int n = 0;
    for (const T_DDE_Item& item : server.Items) {
        Check(Terminated(item.Name, sizeof item.Name));
        n += item.State != 0 ? 1 : 0;
    }
    return n;
}

bool HasConversation(const T_DDE_Server& server, const std::string& client)
{
    for (const T_DDE_Conversation& c : server.Conversations) {
        if (client == c.ClientWindow) return true;
    }
    return false;
}

void CheckServer(const T_DDE_Server& server)
{
    int used = 0;
    for (const T_DDE_Conversation& c : server.Conversations) {
        Check(Terminated(c.ClientWindow, sizeof c.ClientWindow));
        if (c.ClientWindow[0] == '\0') continue;
        ++used;
        Check(c.Application >= 0 && c.Application < DDE_MAX_NAMES);
        Check(c.Topic >= 0 && c.Topic < DDE_MAX_NAMES);
    }
    Check(used <= DDE_MAX_CONVERSATIONS);
    for (int i = 0; i < DDE_MAX_NAMES; ++i) {
        Check(Terminated(server.Applications[i].Name, sizeof server.Applications[i].Name));
        Check(Terminated(server.Topics[i].Name, sizeof server.Topics[i].Name));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static T_DDE_Server server;
    DDE_ServerInit(&server, "Telvoro1", Answer);
    size_t i = 0;
    while (i + 3 <= size) {
        const char kind = kKinds[data[i] % (sizeof kKinds - 1)];
        const std::string client = data[i + 1] % 16 == 15 ? std::string() : "client" + std::to_string(data[i + 1] % kClients);
        const size_t length = data[i + 2] < size - i - 3 ? data[i + 2] : size - i - 3;
        // The message's bytes in a buffer of exactly their length, so that reading past them shows.
        const std::unique_ptr<char[]> copy(new char[length > 0 ? length : 1]);
        std::memcpy(copy.get(), data + i + 3, length);
        const char code[4] = {'D', 'D', 'E', kind};
        const int itemsBefore = ItemsInUse(server);
        const bool known = !client.empty() && HasConversation(server, client);
        int32_t result = -1;
        DDE_ServerOnMessage(&server, client.c_str(), code, copy.get(), static_cast<int>(length), &result);
        if (!known) Check(ItemsInUse(server) == itemsBefore);
        CheckServer(server);
        i += 3 + length;
    }
    return 0;
}
