// The script object "time_dec" through the real interpreter, in a program where no time
// signal is ever decoded (the reference tests decode some, and a decoded time stays).
#include <gtest/gtest.h>

#include "references/time_signal_decoder.h"
#include "references/time_signal_script.h"
#include "script/script_test_support.h"

namespace time_signal_script_test {

namespace {

class TimeSignalScript : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        ASSERT_EQ(DCF77_RegisterScriptHandler(), 0);
    }
};

TEST_F(TimeSignalScript, MembersBeforeAnyDecodedMinute)
{
    ASSERT_FALSE(DCF77_GetDecodedTime(nullptr));
    const struct {
        const char* text;
        int error;
    } cases[] = {
        {"time_dec.time", 0},
        {"time_dec.date", CLI_ERR_COMMAND_UNKNOWN},
        {"time_dec.t", CLI_ERR_SYNTAX},
        {"time_dec.Time", CLI_ERR_SYNTAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const script_test::Result r = script_test::Evaluate(c.text);
        EXPECT_EQ(r.error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(r.Number(), 0.0);
        }
    }
    T_CLI_Context* c = CLI_GetContext(CLI_KIND_DISPLAY, ".time");
    EXPECT_EQ(DCF77_InterpretObject(c, nullptr), CLI_ERR_READ_ONLY);
    CLI_ReleaseContext(c);
    EXPECT_NE(script_test::Execute("time_dec.time"), 0);
}

}  // namespace

}  // namespace time_signal_script_test
