// The DDE server over real local sockets: clients bound in a private run-time folder talk to
// this instance's end point, whose window procedure hands DDE messages to the server.
#include "util/dde.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <string>

#include "platform/local_messages.h"
#include "support/scoped_environment.h"
#include "support/test_support.h"
#include "util/inter_program_messages.h"
#include "util/util_hooks.h"

namespace dde_test {

namespace {

using test_support::ScopedEnvironment;
using test_support::TempDir;

// The window procedure hook receives no context pointer, so ServeDde can reach the server only
// through a global. SetUp initialises it again for each test, which is why slot 0 of its tables
// can be checked.
T_DDE_Server g_server;

// Compares the first seven characters without regard to case, so "TELVORO1" and a name of 107
// characters pass while "Other" gets 0. The topic plays no part. The 0 for other events is why a
// request is answered without any data.
int32_t AcceptTelvoro(T_DDE_Server*, void*, int event, const char* application, const char*, const char*, int, int,
                      char*)
{
    if (event == DDE_EVENT_INITIATE) return strncasecmp(application, "Telvoro", 7) == 0 ? 1 : 0;
    return 0;
}

// Codes outside DDE take the normal IPC path and leave posted as it was. For a DDE code, posted is
// set so that the sender gets no answer record; a reply to the client comes as a DDE message of
// its own.
uint32_t ServeDde(const char* sender, const char code[4], int32_t length, const char* data, bool* posted)
{
    if (!DDE_IsDdeCode(code)) return IPC_OnCopyData(sender, code, length, data);
    *posted = true;
    int32_t result = 0;
    DDE_ServerOnMessage(&g_server, sender, code, data, length, &result);
    return static_cast<uint32_t>(result);
}

// Two names back to back, each with its own zero: "Other" and "x" give 8 bytes. The explicit
// one-character string is needed because a "\0" literal would append nothing.
std::string Names(const std::string& a, const std::string& b)
{
    return a + std::string(1, '\0') + b + std::string(1, '\0');
}

// Low byte first: Word(1) is 01 00.
std::string Word(uint16_t w)
{
    return std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)};
}

class DdeServer : public testing::Test {
  protected:
    // The end point must exist before the server is given its name, and the hook comes last, so no
    // message can reach the server before it is initialised.
    void SetUp() override
    {
        IPC_Init();
        ASSERT_EQ(IPC_CreateCommWindow("Telvoro1"), 1);
        DDE_ServerInit(&g_server, IPC_GetCommWindowName(), AcceptTelvoro);
        UTL_Hooks.CopyDataWindowProc = ServeDde;
    }
    void TearDown() override
    {
        UTL_Hooks.CopyDataWindowProc = nullptr;
        IPC_DestroyCommWindow();
        IPC_Init();
    }
    // A client socket that sends one DDE message and takes what comes back.
    void Send(CLocalMessageEndpoint& client, char kind, const std::string& data)
    {
        const char code[4] = {'D', 'D', 'E', kind};
        // The length goes along explicitly because the data holds zero bytes, at which a C string
        // would end.
        ASSERT_EQ(client.SendTo(IPC_GetCommWindowName(), code, data.data(), static_cast<int>(data.size())), 1U);
        IPC_PumpMessages();
    }
    // False after 200 ms of silence is how the tests check that the server did not reply.
    bool Take(CLocalMessageEndpoint& client, T_LocalMessage* m) { return client.WaitReadable(200) && client.Receive(m) == 1; }
    // Must stay declared before runtime_, whose initialiser uses its path; members are also
    // destroyed in reverse, so the folder outlives the variable that points to it.
    TempDir dir_;
    ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", dir_.path()};
};

TEST_F(DdeServer, InitiateForTelvoroIsAcknowledgedWithBothNamesOthersGetNothing)
{
    CLocalMessageEndpoint client;
    ASSERT_TRUE(client.Open(dir_.path(), "client1"));
    Send(client, DDE_KIND_INITIATE, Names("Other", "x"));
    T_LocalMessage m{};
    EXPECT_FALSE(Take(client, &m));
    EXPECT_STREQ(g_server.Conversations[0].ClientWindow, "");
    Send(client, DDE_KIND_INITIATE, Names("TELVORO1", "any topic"));
    ASSERT_TRUE(Take(client, &m));
    EXPECT_EQ(std::string(m.Code, 4), "DDEA");
    // The acknowledgement repeats the client's own spelling, not the "Telvoro1" of the window.
    EXPECT_EQ(std::string(m.Data, static_cast<size_t>(m.Length)), Names("TELVORO1", "any topic"));
    EXPECT_STREQ(m.SenderName, IPC_GetCommWindowName().c_str());
    // No answer record: DDE messages are posted.
    EXPECT_FALSE(client.WaitReadable(50));
}

TEST_F(DdeServer, TheEleventhClientIsIgnored)
{
    // The sockets stay open through the whole loop, so ten conversations are held when the client
    // with index 10 asks.
    CLocalMessageEndpoint clients[11];
    T_LocalMessage m{};
    for (int i = 0; i < 11; ++i) {
        ASSERT_TRUE(clients[i].Open(dir_.path(), "c" + std::to_string(i)));
        Send(clients[i], DDE_KIND_INITIATE, Names("Telvoro1", "t"));
        EXPECT_EQ(Take(clients[i], &m), i < 10) << i;
    }
}

TEST_F(DdeServer, RequestsGetEmptyResponseDataOrANegativeAckWithoutConversation)
{
    CLocalMessageEndpoint client;
    CLocalMessageEndpoint stranger;
    ASSERT_TRUE(client.Open(dir_.path(), "client"));
    ASSERT_TRUE(stranger.Open(dir_.path(), "stranger"));
    T_LocalMessage m{};
    Send(client, DDE_KIND_INITIATE, Names("Telvoro1", "t"));
    ASSERT_TRUE(Take(client, &m));
    Send(client, DDE_KIND_REQUEST, Word(1) + "peak" + std::string(1, '\0'));
    ASSERT_TRUE(Take(client, &m));
    EXPECT_EQ(std::string(m.Code, 4), "DDED");
    // Flags, a zero word and the item name, with nothing behind the terminator: the value is
    // empty.
    EXPECT_EQ(std::string(m.Data, static_cast<size_t>(m.Length)),
              Word(DDE_FLAG_RESPONSE | DDE_FLAG_RELEASE) + Word(0) + "peak" + std::string(1, '\0'));

    // Request and advise of a client that never initiated: negative ack, and no item taken.
    Send(stranger, DDE_KIND_REQUEST, Word(1) + "peak" + std::string(1, '\0'));
    ASSERT_TRUE(Take(stranger, &m));
    EXPECT_EQ(std::string(m.Code, 4), "DDEA");
    EXPECT_EQ(std::string(m.Data, static_cast<size_t>(m.Length)), Word(0) + "peak" + std::string(1, '\0'));
    // An advise carries two words before the item name, a request only one. The acknowledgement
    // has a single status word in both cases.
    Send(stranger, DDE_KIND_ADVISE, Word(0) + Word(1) + "x" + std::string(1, '\0'));
    ASSERT_TRUE(Take(stranger, &m));
    EXPECT_EQ(std::string(m.Data, static_cast<size_t>(m.Length)), Word(0) + "x" + std::string(1, '\0'));
    // The single used item is "peak" from the client's request; the stranger's "peak" and "x" left
    // no trace.
    int used = 0;
    for (const T_DDE_Item& item : g_server.Items) used += item.State != 0 ? 1 : 0;
    EXPECT_EQ(used, 1);

    // An advise on the conversation: positive ack, advise mode from the flags.
    Send(client, DDE_KIND_ADVISE, Word(DDE_FLAG_ACK_REQUESTED) + Word(1) + "peak" + std::string(1, '\0'));
    ASSERT_TRUE(Take(client, &m));
    EXPECT_EQ(std::string(m.Data, static_cast<size_t>(m.Length)), Word(DDE_ACK_POSITIVE) + "peak" + std::string(1, '\0'));
    EXPECT_EQ(g_server.Conversations[0].AdviseMode, 3);
}

TEST_F(DdeServer, LongNamesAreCutAndUnterminatedFieldsDropped)
{
    CLocalMessageEndpoint client;
    ASSERT_TRUE(client.Open(dir_.path(), "client"));
    T_LocalMessage m{};
    // 8 + 1 + 12 = 21 bytes, which leaves out the literal's closing zero. The topic thus has no
    // end within the message, and the whole initiate goes unanswered.
    Send(client, DDE_KIND_INITIATE, std::string("Telvoro1\0unterminated", 21));
    EXPECT_FALSE(Take(client, &m));
    // 107 and 90 characters: the conversation is still accepted, and both names are stored cut to
    // 79.
    Send(client, DDE_KIND_INITIATE, Names("Telvoro" + std::string(100, 'x'), std::string(90, 't')));
    ASSERT_TRUE(Take(client, &m));
    EXPECT_EQ(std::strlen(g_server.Applications[0].Name), 79U);
    EXPECT_EQ(std::strlen(g_server.Topics[0].Name), 79U);
    Send(client, DDE_KIND_REQUEST, Word(1) + std::string(300, 'i') + std::string(1, '\0'));
    ASSERT_TRUE(Take(client, &m));
    EXPECT_EQ(std::strlen(g_server.Items[0].Name), 255U);
}

}  // namespace

}  // namespace dde_test
