// The DDE server: conversations with names beginning as the callback allows, requests and
// advises answered from the server's data; the client that starts nothing.
#include "util/dde.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "util/inter_program_messages.h"

namespace {

// A field reader over a message's data: a message with a missing or unterminated field is
// dropped as a whole.
class FieldReader {
  public:
    FieldReader(const char* data, int length) : p_(data), left_(data != nullptr && length > 0 ? length : 0) {}
    bool Word(uint16_t* value)
    {
        if (left_ < 2) return false;
        const auto* b = reinterpret_cast<const unsigned char*>(p_);
        *value = static_cast<uint16_t>(b[0] | b[1] << 8);
        Skip(2);
        return true;
    }
    // A NUL-terminated name, cut to size - 1 characters.
    bool Name(char* name, int size)
    {
        const void* end = std::memchr(p_, '\0', static_cast<size_t>(left_));
        if (end == nullptr) return false;
        const int n = static_cast<int>(static_cast<const char*>(end) - p_);
        const int kept = n < size - 1 ? n : size - 1;
        std::memcpy(name, p_, static_cast<size_t>(kept));
        name[kept] = '\0';
        Skip(n + 1);
        return true;
    }

  private:
    void Skip(int n)
    {
        p_ += n;
        left_ -= n;
    }
    const char* p_;
    int left_;
};

void AppendWord(std::string* out, uint16_t value)
{
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>(value >> 8));
}

void AppendName(std::string* out, const char* name)
{
    out->append(name);
    out->push_back('\0');
}

// Answers go from the owner's end point, which is the server's window.
void Post(const T_DDE_Server& /*server*/, const char* client, char kind, const std::string& data)
{
    const char code[4] = {'D', 'D', 'E', kind};
    IPC_PostMessage(client, code, data.data(), static_cast<int>(data.size()));
}

void PostAck(const T_DDE_Server& server, const char* client, uint16_t status, const char* item)
{
    std::string data;
    AppendWord(&data, status);
    AppendName(&data, item);
    Post(server, client, DDE_KIND_ACK, data);
}

int FindName(const T_DDE_Name* names, const char* name)
{
    for (int i = 0; i < DDE_MAX_NAMES; ++i) {
        if (names[i].Atom != 0 && std::strcmp(names[i].Name, name) == 0) return i;
    }
    return -1;
}

// A known name keeps its entry; a new one takes the first free entry. -1 when all are taken.
int RegisterName(T_DDE_Server* server, T_DDE_Name* names, const char* name)
{
    const int known = FindName(names, name);
    if (known >= 0) return known;
    for (int i = 0; i < DDE_MAX_NAMES; ++i) {
        if (names[i].Atom == 0) {
            std::snprintf(names[i].Name, sizeof names[i].Name, "%s", name);
            names[i].Atom = ++server->NextAtom == 0 ? ++server->NextAtom : server->NextAtom;
            return i;
        }
    }
    return -1;
}

T_DDE_Conversation* FindConversation(T_DDE_Server* server, const char* client)
{
    if (client == nullptr || client[0] == '\0') return nullptr;
    for (T_DDE_Conversation& c : server->Conversations) {
        if (std::strcmp(c.ClientWindow, client) == 0) return &c;
    }
    return nullptr;
}

T_DDE_Item* FindOrCreateItem(T_DDE_Server* server, const T_DDE_Conversation& c, const char* name)
{
    T_DDE_Item* free = nullptr;
    for (T_DDE_Item& item : server->Items) {
        if (item.State == 0) {
            if (free == nullptr) free = &item;
            continue;
        }
        if (item.Application == c.Application && item.Topic == c.Topic && std::strcmp(item.Name, name) == 0) {
            return &item;
        }
    }
    if (free == nullptr) return nullptr;
    free->State = 2;
    free->Application = c.Application;
    free->Topic = c.Topic;
    std::snprintf(free->Name, sizeof free->Name, "%s", name);
    free->Value[0] = '\0';
    free->ValueLength = 0;
    free->Format = 1;
    return free;
}

int32_t AskForItem(T_DDE_Server* server, const T_DDE_Conversation& c, T_DDE_Item* item, int format)
{
    if (server->Callback == nullptr) return 0;
    return server->Callback(server, server->UserData, DDE_EVENT_REQUEST, server->Applications[c.Application].Name,
                            server->Topics[c.Topic].Name, item->Name, format, DDE_VALUE_SIZE - 1, item->Value);
}

int OnInitiate(T_DDE_Server* server, const char* client, FieldReader fields, int32_t* result)
{
    char application[DDE_NAME_SIZE];
    char topic[DDE_NAME_SIZE];
    if (!fields.Name(application, sizeof application) || !fields.Name(topic, sizeof topic)) return 0;
    if (client == nullptr || client[0] == '\0') return 0;  // nowhere to acknowledge
    T_DDE_Conversation* slot = nullptr;
    for (T_DDE_Conversation& c : server->Conversations) {
        if (c.ClientWindow[0] == '\0') {
            slot = &c;
            break;
        }
    }
    if (slot == nullptr) return 0;
    const bool accepted = server->Callback == nullptr ||
                          server->Callback(server, server->UserData, DDE_EVENT_INITIATE, application, topic, "", 1,
                                           DDE_VALUE_SIZE - 1, server->Data) > 0;
    if (!accepted) return 0;
    const int a = RegisterName(server, server->Applications, application);
    const int t = RegisterName(server, server->Topics, topic);
    if (a < 0 || t < 0) return 0;
    std::snprintf(slot->ClientWindow, sizeof slot->ClientWindow, "%s", client);
    slot->Application = a;
    slot->Topic = t;
    std::string data;
    AppendName(&data, application);
    AppendName(&data, topic);
    Post(*server, client, DDE_KIND_ACK, data);
    *result = 0;
    return 1;
}

void OnRequest(T_DDE_Server* server, const char* client, FieldReader fields)
{
    uint16_t format = 0;
    char name[DDE_ITEM_NAME_SIZE];
    if (!fields.Word(&format) || !fields.Name(name, sizeof name)) return;
    // A client without a conversation gets the negative acknowledgement and takes no item.
    const T_DDE_Conversation* c = FindConversation(server, client);
    T_DDE_Item* item = c != nullptr ? FindOrCreateItem(server, *c, name) : nullptr;
    const int32_t length = item != nullptr ? AskForItem(server, *c, item, format) : -1;
    if (length < 0) {
        PostAck(*server, client, 0, name);
        return;
    }
    item->ValueLength = length;
    std::string data;
    AppendWord(&data, DDE_FLAG_RESPONSE | DDE_FLAG_RELEASE);
    AppendWord(&data, static_cast<uint16_t>(server->DataFormat));
    AppendName(&data, name);
    data.append(server->Data, static_cast<size_t>(server->DataLength));
    Post(*server, client, DDE_KIND_DATA, data);
}

void OnAdvise(T_DDE_Server* server, const char* client, FieldReader fields)
{
    uint16_t flags = 0;
    uint16_t format = 0;
    char name[DDE_ITEM_NAME_SIZE];
    if (!fields.Word(&flags) || !fields.Word(&format) || !fields.Name(name, sizeof name)) return;
    T_DDE_Conversation* c = FindConversation(server, client);
    T_DDE_Item* item = c != nullptr ? FindOrCreateItem(server, *c, name) : nullptr;
    if (item == nullptr) {
        PostAck(*server, client, 0, name);
        return;
    }
    c->AdviseMode = (flags & DDE_FLAG_DEFER_UPDATES) != 0 ? 2 : (flags & DDE_FLAG_ACK_REQUESTED) != 0 ? 3 : 1;
    const int32_t length = AskForItem(server, *c, item, format);
    if (length < 0) {
        PostAck(*server, client, 0, name);
        return;
    }
    item->ValueLength = length;
    item->Format = format;
    PostAck(*server, client, DDE_ACK_POSITIVE, name);
}

}  // namespace

bool DDE_IsDdeCode(const char code[4])
{
    return code != nullptr && std::memcmp(code, "DDE", 3) == 0;
}

void DDE_ServerInit(T_DDE_Server* server, const std::string& ownerWindow, T_DDE_Callback callback, void* userData)
{
    server->OwnerWindow = ownerWindow;
    server->Callback = callback;
    server->UserData = userData;
    std::memset(server->Data, 0, sizeof server->Data);
    server->DataLength = 0;
    server->DataFormat = 0;
    std::memset(server->Applications, 0, sizeof server->Applications);
    std::memset(server->Topics, 0, sizeof server->Topics);
    std::memset(server->Items, 0, sizeof server->Items);
    std::memset(server->Conversations, 0, sizeof server->Conversations);
    server->NextAtom = 0;
}

int DDE_ServerOnMessage(T_DDE_Server* server, const char* clientWindow, const char code[4], const char* data,
                        int length, int32_t* result)
{
    if (server == nullptr || !DDE_IsDdeCode(code)) return 0;
    const FieldReader fields(data, length);
    switch (code[3]) {
    case DDE_KIND_INITIATE:
        return OnInitiate(server, clientWindow, fields, result);
    case DDE_KIND_REQUEST:
        OnRequest(server, clientWindow, fields);
        return 0;
    case DDE_KIND_ADVISE:
        OnAdvise(server, clientWindow, fields);
        return 0;
    default:  // acknowledgements are accepted and ignored; the rest is not served
        return 0;
    }
}

void DDE_ClientInit(T_DDE_Client* client, const std::string& ownerWindow, T_DDE_Callback callback)
{
    client->OwnerWindow = ownerWindow;
    client->Callback = callback;
}

int DDE_ClientOnMessage(T_DDE_Client* /*client*/, const char* /*clientWindow*/, const char* /*code*/,
                        const char* /*data*/, int /*length*/, int32_t* result)
{
    if (result != nullptr) *result = 0;
    return 0;
}
