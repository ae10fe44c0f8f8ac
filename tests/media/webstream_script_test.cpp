// The script object "stream", registered by the web stream module, through the real
// interpreter: it posts the start and stop requests that the main timer serves, and remote
// callers may post none.
#include "media/webstream_script.h"

#include <gtest/gtest.h>

#include "media/webstream.h"
#include "script/interpreter.h"
#include "script/script_test_support.h"

namespace webstream_script_test {

namespace {

using script_test::Execute;

class WebstreamScriptTest : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        WEBSTREAM_ConnectRequest = 0;
        ASSERT_EQ(WEBSTREAM_RegisterScriptHandler(), 0);
    }
    void TearDown() override
    {
        CLI_RegisterHandler("stream", nullptr, 0);
        WEBSTREAM_ConnectRequest = 0;
        ScriptTest::TearDown();
    }
};

TEST_F(WebstreamScriptTest, StartAndStopPostTheirRequests)
{
    EXPECT_EQ(Execute("stream.start_input"), 0);
    EXPECT_EQ(WEBSTREAM_ConnectRequest, 1);
    EXPECT_EQ(Execute("stream.stop_input"), 0);
    EXPECT_EQ(WEBSTREAM_ConnectRequest, 2);
    EXPECT_EQ(Execute("stream.restart"), CLI_ERR_COMMAND_UNKNOWN);
}

TEST_F(WebstreamScriptTest, RemoteCallersPostNoRequest)
{
    EXPECT_EQ(Execute("stream.start_input", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(WEBSTREAM_ConnectRequest, 0);
}

}  // namespace

}  // namespace webstream_script_test
