// The external SDR program link: a peer listening under the message's name in a private
// run-time folder receives what scripts send through the "svc" object, and its notifications
// reach the stored values through this instance's end point.
#include "media/sdr_program_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/local_messages.h"
#include "script/interpreter.h"
#include "support/scoped_environment.h"
#include "support/script_call.h"
#include "support/sdr_link_message.h"
#include "support/test_support.h"
#include "util/inter_program_messages.h"
#include "util/util_hooks.h"

namespace sdr_program_link_test {

namespace {

using test_support::CallScript;
using test_support::LinkMessage;
using test_support::ScopedEnvironment;
using test_support::TempDir;

// Runs the link between scripts and an SDR program with both ends in one process. Script lines go
// through the "svc" object to a peer end point, which checks the name, code and value it receives;
// in the other direction the peer sends notifications to this instance, and scripts read the
// stored values back. The hook offers an incoming message to the link first and passes it on to
// the general message handling only if the link declines it. Both ends find each other through a
// temporary run-time folder, which must be set before either is opened.
uint32_t RouteLink(const char* sender, const char code[4], int32_t length, const char* data, bool* posted)
{
    if (SVC_OnLocalMessage(code, data, length)) {
        *posted = true;
        // Returning here keeps a message the link has taken out of the general handling, so it is
        // not queued as a command.
        return 0;
    }
    return IPC_OnCopyData(sender, code, length, data);
}

class SdrProgramLink : public testing::Test {
  protected:
    void SetUp() override
    {
        CLI_Init();
        IPC_Init();
        ASSERT_EQ(IPC_CreateCommWindow("Telvoro1"), 1);
        ASSERT_TRUE(peer_.Open(dir_.path(), SVC_MESSAGE_NAME));
        ASSERT_EQ(SVC_RegisterScriptHandler(), 0);
        UTL_Hooks.CopyDataWindowProc = RouteLink;
    }
    void TearDown() override
    {
        // The hook goes first, so that no message is routed to the link while the rest is taken
        // down.
        UTL_Hooks.CopyDataWindowProc = nullptr;
        CLI_RegisterHandler("svc", nullptr, 0);
        IPC_DestroyCommWindow();
        IPC_Init();
        SVC_Init();
    }
    // The next message the peer got: wParam and lParam.
    bool PeerGot(uint32_t* wParam, int32_t* lParam)
    {
        T_LocalMessage m{};
        // The wait has a limit, so a message that was not sent fails the test instead of blocking
        // it.
        if (!peer_.WaitReadable(1000) || peer_.Receive(&m) != 1) return false;
        // Built for its length; the two zeros stand in for the numbers read below.
        const std::string expected = LinkMessage(SVC_MESSAGE_NAME, 0, 0);
        if (std::memcmp(m.Code, "WMSG", 4) != 0 || m.Length != static_cast<int>(expected.size()) ||
            std::memcmp(m.Data, SVC_MESSAGE_NAME, sizeof SVC_MESSAGE_NAME) != 0) {
            return false;
        }
        // Copied because the position after the name need not be aligned for a 32-bit read.
        std::memcpy(wParam, m.Data + sizeof SVC_MESSAGE_NAME, 4);
        std::memcpy(lParam, m.Data + sizeof SVC_MESSAGE_NAME + 4, 4);
        return true;
    }
    void Notify(const char* name, uint32_t wParam, int32_t lParam)
    {
        const std::string m = LinkMessage(name, wParam, lParam);
        peer_.SendTo(IPC_GetCommWindowName(), "WMSG", m.data(), static_cast<int>(m.size()));
        // Handles the message before returning, so the caller can check the stored values at once.
        IPC_PumpMessages();
    }
    TempDir dir_;
    // Must stay below dir_, whose path it reads when it is constructed. Members are destroyed in
    // reverse order, so the variable is restored before the folder object goes.
    ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", dir_.path()};
    CLocalMessageEndpoint peer_;
};

TEST_F(SdrProgramLink, AssignmentsAndCommandsReachThePeer)
{
    // Values are cut toward zero, so 1000.7 is sent as 1000 and -0.5 as 0, and 1e12 in either
    // direction stops at the int32_t limits. Commands without a value send 0.
    const struct {
        const char* line;
        uint32_t code;
        int32_t value;
    } cases[] = {
        {"svc.fc=1000.7", 80, 1000},
        {"svc.fs=-0.5", 96, 0},
        {"svc fc=7", 80, 7},  // a blank instead of the dot
        {"svc.start", 32, 0},
        {"svc.pause", 48, 0},
        {"svc.stop", 64, 0},
        {"svc.ifgain=1e12", 152, std::numeric_limits<int32_t>::max()},
        {"svc.rfgain=-1e12", 144, std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallScript(c.line, false, CLI_KIND_COMMAND_WINDOW).error, 0) << c.line;
        uint32_t wParam = 0;
        int32_t lParam = -1;
        ASSERT_TRUE(PeerGot(&wParam, &lParam)) << c.line;
        EXPECT_EQ(wParam, c.code) << c.line;
        EXPECT_EQ(lParam, c.value) << c.line;
    }
    // Reading gives the last value assigned, 7 from the line with the blank, not the earlier 1000.
    EXPECT_EQ(CallScript("svc.fc", true, CLI_KIND_COMMAND_WINDOW).number, 7.0);
    // Our own broadcast reached this instance too and changed nothing.
    IPC_PumpMessages();
    EXPECT_EQ(SVC_Values[0], 7);
}

TEST_F(SdrProgramLink, NotificationsStoreWhatThePeerReports)
{
    // A notification uses the code of the matching command with bit 31 set: 80 is fc in both
    // directions.
    Notify(SVC_MESSAGE_NAME, SVC_NOTIFICATION | 80, 123456);
    Notify(SVC_MESSAGE_NAME, SVC_NOTIFICATION | 96, 48000);
    Notify(SVC_MESSAGE_NAME, SVC_NOTIFICATION | 112, 5);
    Notify(SVC_MESSAGE_NAME, SVC_NOTIFICATION | 113, 6);
    Notify(SVC_MESSAGE_NAME, SVC_NOTIFICATION | 128, 2);
    Notify(SVC_MESSAGE_NAME, SVC_NOTIFICATION | 136, 99);  // fcapture: ignored
    Notify(SVC_MESSAGE_NAME, 80, 1);                        // no bit 31: a command, ignored
    Notify("OtherMessage", SVC_NOTIFICATION | 80, 2);       // another name: dropped
    const char* names[] = {"fc", "fs", "fdemod1", "fdemod2", "demod_mode", "fcapture"};
    // fc must still be 123456, which shows that the later messages carrying 1 and 2 were not
    // stored. fcapture stays 0 although 99 was reported for it.
    const double values[] = {123456, 48000, 5, 6, 2, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(CallScript(std::string("svc.") + names[i], true, CLI_KIND_COMMAND_WINDOW).number, values[i]) << names[i];
    }
    // Nothing of the link is queued as a command.
    EXPECT_EQ(IPC_FetchMessage('*', '*', false), nullptr);
}

TEST_F(SdrProgramLink, UnknownMembersNameThemselves)
{
    T_CLI_Context* c = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, "svc.xyz");
    T_CLI_Value v{};
    EXPECT_EQ(CLI_EvalValue(c, &v), CLI_ERR_UNKNOWN_NAME);
    // The name includes the object, not just the member "xyz". It lives in the context, so it has
    // to be read before the context is released.
    EXPECT_STREQ(c->szUnknownName, "svc.xyz");
    CLI_FreeValue(&v);
    CLI_ReleaseContext(c);
}

TEST(SdrProgramLinkValues, AssignedValuesAreClampedAndNaNIsZero)
{
    EXPECT_EQ(SVC_ToInt32(1000.7), 1000);
    EXPECT_EQ(SVC_ToInt32(-0.5), 0);
    // Cutting toward zero gives -7, where rounding down would give -8.
    EXPECT_EQ(SVC_ToInt32(-7.9), -7);
    EXPECT_EQ(SVC_ToInt32(1e12), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(SVC_ToInt32(-1e12), std::numeric_limits<int32_t>::min());
    // Comparisons with NaN are false, so limit checks alone would let it through to a conversion
    // that C++ leaves undefined; it needs its own case.
    EXPECT_EQ(SVC_ToInt32(std::nan("")), 0);
}

}  // namespace

}  // namespace sdr_program_link_test
