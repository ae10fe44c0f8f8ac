// The frequency counter: rates of square waves with and without hold-off, slopes, threshold
// limits, the reading's warm-up and ring wrap, the timer modes and the neutral results.
#include "dsp/frequency_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "config/circuit_settings.h"

// The settings' slope bit and modes are handed to the counter unchanged.
static_assert(COUNTER_OPT_FALLING_SLOPE == CFG_COUNTER_FALLING_SLOPE);
// If a mode were renumbered on one side only, the build would stop here instead of the counter
// running in a different mode.
static_assert(COUNTER_MODE_OFF == CFG_COUNTER_OFF);
static_assert(COUNTER_MODE_FREQUENCY == CFG_COUNTER_FREQUENCY);
static_assert(COUNTER_MODE_PULSE_DURATION == CFG_COUNTER_PULSE_DURATION);
static_assert(COUNTER_MODE_PULSE_DIFFERENCE == CFG_COUNTER_PULSE_DIFFERENCE);

namespace frequency_counter_test {

namespace {

// At this rate a 10 ms gate holds 480 samples and one cycle of 1 kHz takes 48, the numbers behind
// most counts below.
constexpr double kRate = 48000.0;
constexpr double kRange = 32768.0;

using Signal = std::function<float(int64_t)>;

// A square wave of the given frequency, +-amplitude, starting high at sample 0.
Signal Square(double hz, double amplitude)
{
    // The captures are copies because the returned function outlives the arguments.
    return [hz, amplitude](int64_t i) {
        // The fraction of a cycle reached at sample i. At 1 kHz samples 0 to 23 are high, and
        // sample 24 has phase 0.5 and is the first low one.
        const double phase = std::fmod(static_cast<double>(i) * hz / kRate, 1.0);
        return static_cast<float>(phase < 0.5 ? amplitude : -amplitude);
    };
}

// Holds a counter record and feeds it generated signals, keeping the position in the signal from
// one call to the next.
struct Counter {
    std::unique_ptr<T_CounterTimer> record = std::make_unique<T_CounterTimer>();
    // Samples fed so far. Signals are evaluated at this absolute index, so a wave continues in
    // phase across chunks and across Feed calls.
    int64_t fed = 0;

    explicit Counter(int32_t mode = COUNTER_MODE_FREQUENCY, int32_t options = 0, double level = 0.0,
                     double hysteresis = 10.0, double gateMs = 10.0, double holdoff = 0.0)
    {
        // The final 1 forces a clear, so each Counter starts from zero counts.
        COUNTER_Init(record.get(), mode, options, level, hysteresis, gateMs, holdoff, 1);
    }

    // Feeds count samples of each signal (the second may be empty) in chunks of chunkSize;
    // returns the last chunk's result.
    int Feed(const Signal& a, const Signal& b, int64_t count, int chunkSize = 512)
    {
        std::vector<float> x(static_cast<size_t>(chunkSize));
        std::vector<float> y(static_cast<size_t>(chunkSize));
        // Comes back only when count is zero and no chunk was processed.
        int result = -99;
        for (int64_t done = 0; done < count;) {
            // The last chunk is cut to what remains, so exactly count samples are fed.
            const int n = static_cast<int>(std::min<int64_t>(chunkSize, count - done));
            for (int i = 0; i < n; ++i) {
                x[static_cast<size_t>(i)] = a(fed + i);
                // An empty std::function tests false; the call below then passes a null pointer
                // for the second signal.
                if (b) y[static_cast<size_t>(i)] = b(fed + i);
            }
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            ci.NrOfSamplePoints = n;
            ci.PrecSamplingRate = kRate;
            ci.SampleValueRange = kRange;
            result = COUNTER_ProcessSamples(record.get(), x.data(), b ? y.data() : nullptr, &ci);
            fed += n;
            done += n;
        }
        return result;
    }
    // Feeds the first channel alone by passing an empty second signal.
    int Feed(const Signal& a, int64_t count, int chunkSize = 512) { return Feed(a, Signal{}, count, chunkSize); }
};

struct SquareCase {
    const char* name;
    double hz;
    double holdoffSec;
    int32_t options;
    int chunkSize;
    double expectHz;
};

// Runs one body over the table of waves, hold-off times, slopes and chunk sizes below.
class CounterSquareWave : public ::testing::TestWithParam<SquareCase> {};

TEST_P(CounterSquareWave, ReadsTheEventRateAfterMoreThanAHundredGatePeriods)
{
    const SquareCase& c = GetParam();
    Counter counter(COUNTER_MODE_FREQUENCY, c.options, 0.0, 10.0, 10.0, c.holdoffSec);
    const Signal wave = Square(c.hz, 0.5 * kRange);
    // One sample short of a second: at most 100 gate periods are complete, no reading yet.
    EXPECT_EQ(counter.Feed(wave, 48000 - 1, c.chunkSize), COUNTER_RESULT_COUNTED);
    // A reading needs more than 100 complete gate periods; until then the frequency is 0 even
    // though events are being counted.
    EXPECT_EQ(COUNTER_GetFrequency(counter.record.get(), 0), 0.0);
    // 1.01 s in all (and one sample, as summed sample times may reach a gate's end one late).
    counter.Feed(wave, 480 + 2, c.chunkSize);
    // 47999 + 482 = 48481 samples have been fed, one more than the 48480 that fill 101 gates of
    // 480.
    EXPECT_EQ(counter.record->Channel[0].UsedEntries, 101);
    EXPECT_NEAR(COUNTER_GetFrequency(counter.record.get(), 0), c.expectHz, 1e-6);
    // Twelve seconds wrap the ring of 1024 periods; the reading stays.
    counter.Feed(wave, 11 * 48000, c.chunkSize);
    // The extra 528000 samples bring the total to 1201 gates, more than the ring's 1024, so the
    // oldest periods have been overwritten.
    EXPECT_NEAR(COUNTER_GetFrequency(counter.record.get(), 0), c.expectHz, 1e-6);
    // The number of used entries stops at the ring size instead of following the number of gates.
    EXPECT_EQ(counter.record->Channel[0].UsedEntries, COUNTER_NUM_GATE_PERIODS);
    EXPECT_EQ(COUNTER_GetFrequency(counter.record.get(), 1), 0.0);  // nothing fed there
}

// With 1.5 ms of hold-off at 1 kHz, the edge 1 ms after a counted one is ignored and the one at 2
// ms counts, giving 500 Hz; 0.5 ms ends before the next edge and loses nothing. Chunks of 37
// samples do not divide the 480 of a gate, so gates end inside chunks.
const SquareCase kSquareCases[] = {
    {"Rising1kHz", 1000.0, 0.0, 0, 512, 1000.0},
    {"Falling1kHz", 1000.0, 0.0, COUNTER_OPT_FALLING_SLOPE, 512, 1000.0},
    {"OddChunks1kHz", 1000.0, 0.0, 0, 37, 1000.0},
    {"Holdoff1500us", 1000.0, 0.0015, 0, 512, 500.0},
    {"Holdoff1500usFalling", 1000.0, 0.0015, COUNTER_OPT_FALLING_SLOPE, 480, 500.0},
    {"Holdoff500usKeepsAll", 1000.0, 0.0005, 0, 512, 1000.0},
    {"Rising750Hz", 750.0, 0.0, 0, 1024, 750.0},
};
// GoogleTest accepts only letters, digits and underscores in these names, which limits what the
// name column may hold.
INSTANTIATE_TEST_SUITE_P(Table, CounterSquareWave, ::testing::ValuesIn(kSquareCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A pulse low for 12 samples, high for 12, then low for 24: the rising edge lies at sample 12,
// the falling one at sample 24.
float Pulse(int64_t i)
{
    // One pulse every 48 samples, or 1 kHz. The two edges lie 12 samples apart, so the time of the
    // first event tells which slope was counted.
    const int64_t p = i % 48;
    return p >= 12 && p < 24 ? 0.5f * static_cast<float>(kRange) : -0.5f * static_cast<float>(kRange);
}

TEST(CounterSlope, OptionBitZeroSetCountsFallingEdges)
{
    struct Row {
        int32_t options;
        int64_t firstEventSample;
    };
    for (const Row& row : {Row{0, 12}, Row{COUNTER_OPT_FALLING_SLOPE, 24}}) {
        Counter counter(COUNTER_MODE_FREQUENCY, row.options);
        // Two pulses give rising edges at samples 12 and 60 and falling edges at 24 and 72. All
        // lie within the first gate of 480 samples, so the first period holds both events.
        counter.Feed(Pulse, 96);
        const T_CounterGatePeriod& e = counter.record->Channel[0].Periods[0];
        EXPECT_EQ(e.EventCount, 2) << row.options;
        EXPECT_NEAR(e.FirstEventTime, static_cast<double>(row.firstEventSample) / kRate, 1e-12) << row.options;
        // Both slopes repeat after 48 samples, so the last event is one cycle later than the
        // first.
        EXPECT_NEAR(e.LastEventTime, static_cast<double>(row.firstEventSample + 48) / kRate, 1e-12) << row.options;
        EXPECT_EQ(COUNTER_GetEventCount(counter.record.get(), 0), 2);
    }
}

TEST(CounterThresholds, LevelsBeyondFullScaleStopJustInsideTheRange)
{
    struct Row {
        double level;
        double amplitude;  // of a square wave, in parts of the range
        bool counts;
    };
    const Row rows[] = {
        {150.0, 1.0, true},     // limited to 99.9 %: a full-scale signal still triggers
        {150.0, 0.998, false},  // never reaches 99.9 %
        {-150.0, 0.998, false}, // the low threshold is limited the same way
        {90.0, 0.95, true},
        {90.0, 0.85, false},
    };
    // The hysteresis is kept tiny so that the level alone decides whether the wave triggers. Each
    // row feeds 100 cycles, and only whether anything was counted matters.
    for (const Row& row : rows) {
        Counter counter(COUNTER_MODE_FREQUENCY, 0, row.level, 0.05);
        counter.Feed(Square(1000.0, row.amplitude * kRange), 4800);
        EXPECT_EQ(COUNTER_GetEventCount(counter.record.get(), 0) > 0, row.counts)
            << row.level << " " << row.amplitude;
    }
}

TEST(CounterChannels, SecondSignalCountsOnTheSecondChannel)
{
    Counter counter;
    // 48528 samples fill 101 gates with 48 to spare. Both waves start high, so the first rising
    // edge comes after one full cycle: edges at multiples of 48 give 1010 events, multiples of 120
    // give 404.
    counter.Feed(Square(1000.0, 0.5 * kRange), Square(400.0, 0.5 * kRange), 48000 + 480 + 48);
    EXPECT_NEAR(COUNTER_GetFrequency(counter.record.get(), 0), 1000.0, 1e-6);
    EXPECT_NEAR(COUNTER_GetFrequency(counter.record.get(), 1), 400.0, 1e-6);
    EXPECT_EQ(COUNTER_GetEventCount(counter.record.get(), 0), 1010);
    EXPECT_EQ(COUNTER_GetEventCount(counter.record.get(), 1), 404);
}

TEST(CounterReading, TooFewEventsForASpanFallBackToEventsPerGateTime)
{
    // One pulse, then silence: one event over 101 complete periods of 10 ms.
    Counter counter;
    // The signal is high for samples 10 to 19 only and so has a single rising edge.
    counter.Feed([](int64_t i) { return i >= 10 && i < 20 ? 0.5f * static_cast<float>(kRange) : -0.5f * static_cast<float>(kRange); },
                 48000 + 480 + 48);
    ASSERT_EQ(COUNTER_GetEventCount(counter.record.get(), 0), 1);
    const int32_t used = counter.record->Channel[0].UsedEntries;
    ASSERT_GT(used, 100);
    // One event has no distance to another, so the reading becomes events over gate time: with 101
    // periods, 1 / 1.01 s, about 0.99 Hz. The period count is taken from the record because a gate
    // may end one sample late.
    EXPECT_NEAR(COUNTER_GetFrequency(counter.record.get(), 0), 1.0 / (used * 0.010), 1e-9);
}

TEST(CounterModes, TimerModesAndOffCountNothing)
{
    struct Row {
        int32_t mode;
        int result;
    };
    const Row rows[] = {
        {COUNTER_MODE_OFF, COUNTER_RESULT_IDLE},
        {COUNTER_MODE_PULSE_DURATION, COUNTER_RESULT_TIMER},
        {COUNTER_MODE_PULSE_DIFFERENCE, COUNTER_RESULT_TIMER},
    };
    for (const Row& row : rows) {
        Counter counter;
        // Counts in frequency mode first, so that there are events and a reading which the switch
        // of mode could lose.
        counter.Feed(Square(1000.0, 0.5 * kRange), 48000 + 480 + 48);
        // The final 0 asks for no clearing; the mode changes while counts and periods stay.
        COUNTER_Init(counter.record.get(), row.mode, 0, 0.0, 10.0, 10.0, 0.0, 0);
        const double before = counter.record->Channel[0].RunningTime;
        EXPECT_EQ(counter.Feed(Square(1000.0, 0.5 * kRange), 4800), row.result) << row.mode;
        EXPECT_EQ(COUNTER_GetEventCount(counter.record.get(), 0), 1010) << row.mode;
        // Time stands still in these modes as well, so the periods already gathered do not age and
        // the last reading remains.
        EXPECT_EQ(counter.record->Channel[0].RunningTime, before) << row.mode;
        EXPECT_NEAR(COUNTER_GetFrequency(counter.record.get(), 0), 1000.0, 1e-6) << row.mode;
    }
}

TEST(CounterInit, ASettingsChangeKeepsCountsAndForceClearStartsFromZero)
{
    Counter counter;
    counter.Feed(Square(1000.0, 0.5 * kRange), 4800);
    // The first rising edge is at sample 48 and the last at 4752; the one at 4800 lies just past
    // the samples fed.
    ASSERT_EQ(COUNTER_GetEventCount(counter.record.get(), 0), 99);
    COUNTER_Init(counter.record.get(), COUNTER_MODE_FREQUENCY, 0, 0.0, 20.0, 5.0, 0.0, 0);
    EXPECT_EQ(COUNTER_GetEventCount(counter.record.get(), 0), 99);
    // The gate time is given in milliseconds and stored in seconds.
    EXPECT_DOUBLE_EQ(counter.record->GateTimeSec, 0.005);
    EXPECT_EQ(counter.record->Reserved, 0);
    COUNTER_Init(counter.record.get(), COUNTER_MODE_FREQUENCY, 0, 0.0, 20.0, 5.0, 0.0, 1);
    EXPECT_EQ(COUNTER_GetEventCount(counter.record.get(), 0), 0);
    EXPECT_EQ(counter.record->Channel[0].RunningTime, 0.0);
    EXPECT_EQ(counter.record->Channel[0].UsedEntries, 0);
}

TEST(CounterInit, AMissingMagicClearsTheRecordFirst)
{
    auto record = std::make_unique<T_CounterTimer>();
    // Fills the record with a pattern that is neither zero nor valid, so anything the clearing
    // missed would show up below.
    std::memset(static_cast<void*>(record.get()), 0x5A, sizeof *record);
    EXPECT_FALSE(COUNTER_IsValid(record.get()));
    // No clear is requested here, yet the record must be cleared because it is not valid.
    COUNTER_Init(record.get(), COUNTER_MODE_FREQUENCY, 0, 50.0, 1.0, 1.0, 0.0, 0);
    EXPECT_TRUE(COUNTER_IsValid(record.get()));
    EXPECT_EQ(COUNTER_GetEventCount(record.get(), 0), 0);
    // The last period of the second channel lies far into the record, so this catches a clear that
    // covers only its beginning.
    EXPECT_EQ(record->Channel[1].Periods[1023].EventCount, 0);
    EXPECT_EQ(record->Channel[1].Armed, 0);
}

TEST(CounterNeutralResults, BadCallsGiveTheirNeutralValues)
{
    Counter counter;
    // Counts answer a bad channel or record with -1, since 0 is a real count, while frequencies
    // answer with 0.0.
    EXPECT_EQ(COUNTER_GetEventCount(counter.record.get(), 2), -1);
    EXPECT_EQ(COUNTER_GetEventCount(counter.record.get(), -1), -1);
    EXPECT_EQ(COUNTER_GetFrequency(counter.record.get(), 2), 0.0);
    EXPECT_EQ(COUNTER_GetEventCount(nullptr, 0), -1);
    EXPECT_EQ(COUNTER_GetFrequency(nullptr, 0), 0.0);
    EXPECT_FALSE(COUNTER_IsValid(nullptr));

    auto blank = std::make_unique<T_CounterTimer>();
    // A zeroed record is not a valid one: it has to pass through COUNTER_Init before it counts
    // anything.
    std::memset(static_cast<void*>(blank.get()), 0, sizeof *blank);
    EXPECT_EQ(COUNTER_GetEventCount(blank.get(), 0), -1);
    const float x[4] = {0, 1, 0, 1};
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = 4;
    ci.PrecSamplingRate = kRate;
    EXPECT_EQ(COUNTER_ProcessSamples(blank.get(), x, nullptr, &ci), COUNTER_RESULT_IDLE);
    EXPECT_EQ(COUNTER_ProcessSamples(counter.record.get(), x, nullptr, nullptr), COUNTER_RESULT_IDLE);
    // NaN compares false with everything, so a check for rate <= 0 alone would let it through.
    for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN()}) {
        ci.PrecSamplingRate = rate;
        EXPECT_EQ(COUNTER_ProcessSamples(counter.record.get(), x, nullptr, &ci), COUNTER_RESULT_IDLE) << rate;
    }
    // Refused calls must not advance the channel's time either.
    EXPECT_EQ(counter.record->Channel[0].RunningTime, 0.0);
}

TEST(CounterClamp, LimitsInPlace)
{
    double v = 5.0;
    COUNTER_Clamp(&v, -1.0, 1.0);
    EXPECT_EQ(v, 1.0);
    v = -5.0;
    COUNTER_Clamp(&v, -1.0, 1.0);
    EXPECT_EQ(v, -1.0);
    v = 0.25;
    COUNTER_Clamp(&v, -1.0, 1.0);
    EXPECT_EQ(v, 0.25);
}

}  // namespace

}  // namespace frequency_counter_test
