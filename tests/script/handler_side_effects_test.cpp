// What remote callers (caller kind 16) may reach of every handler slot: each slot's uses that
// change something are refused before any handler runs, whether or not the handler that a
// component registers declares them itself.
#include <iterator>
#include <string>

#include "script_test_support.h"

namespace handler_side_effects_test {

namespace {

using script_test::ScriptTest;

// The two uses are separate bits, so C | F marks both and a single use can be tested with &.
constexpr uint32_t C = CLI_HANDLER_SIDE_EFFECT_COMMAND;
constexpr uint32_t F = CLI_HANDLER_SIDE_EFFECT_FUNCTION;

// The uses with side effects of every slot, in slot order.
struct SlotUse {
    // Repeats the row's position, which lets the test notice a row in the wrong place.
    int slot;
    // The uses that must be refused to remote callers; 0 means that both are open to them.
    uint32_t marked;
};
// The table is indexed by slot number, so a new slot needs its row at the matching position and
// not at the end. CLI_SLOT_PLOT with C, for example, may be read remotely but not commanded, while
// CLI_SLOT_FOPEN with C | F is closed both ways.
constexpr SlotUse kExpected[] = {
    {CLI_SLOT_ENB, C},          {CLI_SLOT_APPLICATION, 0},  {CLI_SLOT_BLACKBOX, 0},
    {CLI_SLOT_BUTTON, C},       {CLI_SLOT_CAPTURE, C | F},  {CLI_SLOT_CA, C},
    {CLI_SLOT_CONFIG, C},       {CLI_SLOT_CIRCUIT, 0},      {CLI_SLOT_DIGIMODE, C},
    {CLI_SLOT_DGPS, 0},         {CLI_SLOT_EXEC, C | F},     {CLI_SLOT_EXPORT, C},
    {CLI_SLOT_EDIT, C | F},     {CLI_SLOT_FILTER, 0},       {CLI_SLOT_FFT, C},
    {CLI_SLOT_FOPEN, C | F},    {CLI_SLOT_FCLOSE, C | F},   {CLI_SLOT_FREAD, C | F},
    {CLI_SLOT_FREADLN, C | F},  {CLI_SLOT_FWRITE, C | F},   {CLI_SLOT_FPRINT, C | F},
    {CLI_SLOT_FILE_EXISTS, C | F}, {CLI_SLOT_FMARKER, 0},   {CLI_SLOT_GENERATOR, C},
    {CLI_SLOT_PERIODIC, C | F}, {CLI_SLOT_PLOT, C},         {CLI_SLOT_PTT_PORT, C},
    {CLI_SLOT_RCT, C},          {CLI_SLOT_REC, C},          {CLI_SLOT_SDR, C},
    {CLI_SLOT_SPA, C},          {CLI_SLOT_SPECTRUM, C},     {CLI_SLOT_SREF, C},
    {CLI_SLOT_STREAM, C},       {CLI_SLOT_SVC, C},          {CLI_SLOT_SYSTEM, C},
    {CLI_SLOT_TDS, 0},          {CLI_SLOT_TRIGGER, 0},      {CLI_SLOT_WATER, C},
    {CLI_SLOT_WAVE, C},         {CLI_SLOT_WINDOW, 0},       {CLI_SLOT_WV, C},
    {CLI_SLOT_COUNTER, 0},      {CLI_SLOT_CURSOR, 0},       {CLI_SLOT_FO_CAL, 0},
    {CLI_SLOT_GPS_DEC, 0},      {CLI_SLOT_PAM, 0},          {CLI_SLOT_SR_CAL, 0},
    {CLI_SLOT_TIME_DEC, 0},     {CLI_SLOT_AVRG, 0},         {CLI_SLOT_AZIM, 0},
    {CLI_SLOT_ELEV, 0},         {CLI_SLOT_NOISE, 0},        {CLI_SLOT_PEAK, 0},
    {CLI_SLOT_SIGMA, 0},        {CLI_SLOT_SINAD, 0},        {CLI_SLOT_VEFF, 0},
};
// This compares only the number of rows; their order is checked while the test runs.
static_assert(std::size(kExpected) == CLI_NUM_HANDLER_SLOTS, "one row per handler slot");

int g_probeCalls = 0;
// Stands in for a component's handler: it succeeds, stores nothing and counts its calls, which
// tells whether a request got through.
int Probe(T_CLI_Context* /*context*/, T_CLI_Value* /*result*/)
{
    ++g_probeCalls;
    return 0;
}

// The first keyword of each slot, found through the registry itself.
std::string KeywordOf(int slot)
{
    // Each word is looked up until one lands in the wanted slot. A slot whose keyword is absent
    // from this list gives an empty string, and the test stops there with the slot number.
    for (const char* k :
         {"enb", "application", "blackbox", "button", "capture", "ca.", "cfg.", "circuit",
          "digimode", "dgps", "exec", "export", "edit", "filter", "fft", "fopen", "fclose",
          "fread", "freadln", "fwrite", "fprint", "FileExists", "fmarker", "generator",
          "periodic", "plot", "ptt_port", "rct", "rec", "sdr", "spa", "spectrum", "sref",
          "stream", "svc", "system", "tds", "trigger", "water", "wave", "window", "wv",
          "counter.", "cursor", "fo_cal", "gps_dec", "pam", "sr_cal", "time_dec", "avrg",
          "azim", "elev", "noise", "peak", "sigma", "sinad", "veff"}) {
        if (CLI_FindHandlerSlot(k) == slot) return k;
    }
    return {};
}

class HandlerSideEffectsTest : public ScriptTest {
protected:
    void TearDown() override
    {
        // The probes stay registered while the test runs, so all slots are emptied here. TearDown
        // also runs after a failed ASSERT has ended the test early.
        for (int slot = 0; slot < CLI_NUM_HANDLER_SLOTS; ++slot) {
            CLI_RegisterHandler(KeywordOf(slot).c_str(), nullptr, 0);
        }
        ScriptTest::TearDown();
    }
};

TEST_F(HandlerSideEffectsTest, RemoteCallersReachNoMarkedUseOfAnySlot)
{
    for (int slot = 0; slot < CLI_NUM_HANDLER_SLOTS; ++slot) {
        ASSERT_EQ(kExpected[slot].slot, slot);
        const std::string keyword = KeywordOf(slot);
        ASSERT_FALSE(keyword.empty()) << slot;
        // A probe that declares nothing: the interpreter's own table must hold the floor.
        ASSERT_EQ(CLI_RegisterHandler(keyword.c_str(), Probe, 0), 0) << keyword;
        // Both uses are tried on each slot, so an unmarked use that is refused by mistake fails as
        // well as a marked one that gets through.
        for (const uint32_t use : {C, F}) {
            g_probeCalls = 0;
            // The line is empty because the handler is called directly by slot number and no text
            // has to be parsed.
            T_CLI_Context* context = CLI_GetContext(CLI_KIND_REMOTE, "");
            T_CLI_Value value{};
            // The result pointer decides the use: an address makes it a function call, null a
            // command.
            const int error =
                CLI_CallHandler(slot, context, use == F ? &value : nullptr, keyword.c_str());
            CLI_FreeValue(&value);
            // For CLI_SLOT_PLOT the mask is C: the command must return the refusal with 0 probe
            // calls, the function use must return 0 with 1 call.
            if ((kExpected[slot].marked & use) != 0) {
                EXPECT_EQ(error, CLI_ERR_REMOTE_DENIED) << keyword << " use " << use;
                // The error alone could also come after the handler had acted; the count of 0
                // proves that it never ran.
                EXPECT_EQ(g_probeCalls, 0) << keyword << " use " << use;
            } else {
                EXPECT_EQ(error, 0) << keyword << " use " << use;
                EXPECT_EQ(g_probeCalls, 1) << keyword << " use " << use;
            }
            // Other callers always reach the handler.
            g_probeCalls = 0;
            // The same slot, use and probe with another caller kind, so the kind is the only thing
            // that can explain a different outcome.
            context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, "");
            EXPECT_EQ(CLI_CallHandler(slot, context, use == F ? &value : nullptr, keyword.c_str()), 0);
            CLI_FreeValue(&value);
            EXPECT_EQ(g_probeCalls, 1) << keyword;
        }
    }
}

}  // namespace

}  // namespace handler_side_effects_test
