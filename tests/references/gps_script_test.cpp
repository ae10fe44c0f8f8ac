// The script objects "gps_dec" and "dpg" through the interpreter.
#include <gtest/gtest.h>

#include <string>

#include "references/gps_fix.h"
#include "references/gps_script.h"
#include "script/script_test_support.h"

namespace gps_script_test {

namespace {

// Feeds one RMC sentence to the NMEA decoder with a null fix pointer, so that it lands in the
// decoder's own fix, and then reads its time through the interpreter as "gps_dec.time" and
// "dpg.time". The handlers must be registered before an expression is evaluated, and both ends of
// a test reset the decoder.
class GpsScript : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        ASSERT_EQ(GPS_RegisterScriptHandlers(), 0);
        GPS_Init(GPS_KIND_NMEA);
        // 12:35:19.250 on 2094-03-23 (a two-digit year counts from 2000).
        std::string rmc = "$GPRMC,123519.25,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*43";
        char* cursor = rmc.data();
        GPS_ParseNmeaSentence(&cursor, nullptr);
    }
    void TearDown() override
    {
        GPS_Init(GPS_KIND_NMEA);
        ScriptTest::TearDown();
    }
};

TEST_F(GpsScript, MembersTable)
{
    const double expected = 3920186119.25;  // 2094-03-23 12:35:19.25 UTC
    const struct {
        const char* text;
        int error;
    } cases[] = {
        {"gps_dec.time", 0},
        {"dpg.time", 0},
        {"gps_dec.lat", CLI_ERR_COMMAND_UNKNOWN},
        {"gps_dec.tim", CLI_ERR_SYNTAX},
        {"gps_dec.tx", CLI_ERR_SYNTAX},
        {"gps_dec.Time", CLI_ERR_SYNTAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const script_test::Result r = script_test::Evaluate(c.text);
        EXPECT_EQ(r.error, c.error);
        if (c.error == 0) {
            // A double near 3.9e9 has steps of about 5e-7 s, so a tolerance of one millisecond
            // still proves the .25 s fraction.
            EXPECT_NEAR(r.Number(), expected, 1e-3);
        }
    }
}

TEST_F(GpsScript, TheTimeIsReadOnly)
{
    T_CLI_Context* c = CLI_GetContext(CLI_KIND_DISPLAY, ".time");
    // Calling the handler directly shows the exact error code; the script run below checks just
    // for failure.
    EXPECT_EQ(GPS_InterpretObject(c, nullptr), CLI_ERR_READ_ONLY);
    CLI_ReleaseContext(c);
    EXPECT_NE(script_test::Execute("gps_dec.time"), 0);
}

}  // namespace

}  // namespace gps_script_test
