// The low-latency driver wrapper on a real JACK server (the dummy back-end): samples that a
// JACK client of the test feeds into our input ports arrive unchanged in the wrapper's Int32LSB
// buffers and, copied to the output buffers by the user callback, unchanged at the client
// again; the single slot; a rate the server does not run at; a server that is killed.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "devices/asio_wrap.h"
#include "devices/asio_wrap_jack_server.h"

// The JACK library keeps its port and client properties in a Berkeley DB whose memory pool is a
// file mapping that LeakSanitizer does not search: the blocks it points to look leaked.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdb-5\n";
}

namespace asio_wrap_jack_test {

namespace {

using test_support::JackTestServer;

constexpr int kPeriod = 1024;

// Waits (at most 20 s) until done() holds.
template <typename Done>
bool WaitFor(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Channel 2 carries these values in turn: in range, at and beyond full scale, and NaN.
struct OverrangeCase {
    float fed;
    int32_t buffered;  // in the wrapper's Int32LSB buffer
    float returned;    // back from the output port
};
const OverrangeCase kOverrange[] = {
    {0.5F, 0x40000000, 0.5F},
    {-0.25F, -0x20000000, -0.25F},
    {1.0F, std::numeric_limits<int32_t>::max(), 1.0F},
    {-1.0F, std::numeric_limits<int32_t>::min(), -1.0F},
    {1.5F, std::numeric_limits<int32_t>::max(), 1.0F},
    {-7.0F, std::numeric_limits<int32_t>::min(), -1.0F},
    {std::numeric_limits<float>::quiet_NaN(), 0, 0.0F},
    {0.0F, 0, 0.0F},
};
constexpr int kOverrangeCount = static_cast<int>(sizeof kOverrange / sizeof kOverrange[0]);

// Channel 1 carries a count k = 1, 2, 3 ... as k / 2^23, exact in a float and in 32 bits; each
// value tells which frame it is. Channel 2 carries kOverrange[k % count].fed.
float CountValue(uint32_t k)
{
    return static_cast<float>(k) / 8388608.0F;
}
uint32_t CountOf(float value)
{
    return static_cast<uint32_t>(std::lround(static_cast<double>(value) * 8388608.0));
}

// The test's JACK client: feeds our input ports, records what our output ports send.
class Feeder {
public:
    static constexpr size_t kCapacity = 64 * kPeriod;

    explicit Feeder(const std::string& server)
    {
        jack_status_t status{};
        client_ = jack_client_open(("feeder-" + std::to_string(getpid())).c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                   &status, server.c_str());
        if (client_ == nullptr) return;
        for (int c = 0; c < 2; ++c) {
            const std::string n = std::to_string(c + 1);
            out_[c] = jack_port_register(client_, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            in_[c] = jack_port_register(client_, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            recorded_[c].assign(kCapacity, 0.0F);
        }
        jack_set_process_callback(client_, &Feeder::Process, this);
        jack_activate(client_);
    }
    ~Feeder()
    {
        if (client_ != nullptr) jack_client_close(client_);
    }
    bool Ok() const { return client_ != nullptr; }

    // Connects our ports (the wrapper's client "Telvoro-<pid>") with the feeder's.
    bool ConnectToWrapper()
    {
        const char** ins = jack_get_ports(client_, "^Telvoro[^:]*:in_", nullptr, 0);
        const char** outs = jack_get_ports(client_, "^Telvoro[^:]*:out_", nullptr, 0);
        bool ok = ins != nullptr && outs != nullptr && ins[0] != nullptr && ins[1] != nullptr &&
                  outs[0] != nullptr && outs[1] != nullptr;
        for (int c = 0; ok && c < 2; ++c) {
            ok = jack_connect(client_, jack_port_name(out_[c]), ins[c]) == 0 &&
                 jack_connect(client_, outs[c], jack_port_name(in_[c])) == 0;
        }
        if (ins != nullptr) jack_free(static_cast<void*>(ins));
        if (outs != nullptr) jack_free(static_cast<void*>(outs));
        return ok;
    }

    size_t RecordedFrames() const { return recordedFrames_.load(std::memory_order_acquire); }
    float Recorded(int channel, size_t frame) const { return recorded_[channel][frame]; }

private:
    static int Process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<Feeder*>(arg);
        auto* out1 = static_cast<float*>(jack_port_get_buffer(self->out_[0], frames));
        auto* out2 = static_cast<float*>(jack_port_get_buffer(self->out_[1], frames));
        for (jack_nframes_t f = 0; f < frames; ++f) {
            const uint32_t k = ++self->count_;
            out1[f] = CountValue(k);
            out2[f] = kOverrange[k % kOverrangeCount].fed;
        }
        // Recording starts with the first frame that came back from the wrapper.
        const auto* in1 = static_cast<const float*>(jack_port_get_buffer(self->in_[0], frames));
        const auto* in2 = static_cast<const float*>(jack_port_get_buffer(self->in_[1], frames));
        size_t at = self->recordedFrames_.load(std::memory_order_relaxed);
        if (at == 0 && in1[0] == 0.0F) return 0;
        for (jack_nframes_t f = 0; f < frames && at < kCapacity; ++f, ++at) {
            self->recorded_[0][at] = in1[f];
            self->recorded_[1][at] = in2[f];
        }
        self->recordedFrames_.store(at, std::memory_order_release);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* out_[2]{};
    jack_port_t* in_[2]{};
    uint32_t count_ = 0;
    std::vector<float> recorded_[2];
    std::atomic<size_t> recordedFrames_{0};
};

// A JACK client of the test that changes the server's period and counts the periods it sees
// of each size.
class PeriodChanger {
public:
    explicit PeriodChanger(const std::string& server)
    {
        jack_status_t status{};
        client_ = jack_client_open(("changer-" + std::to_string(getpid())).c_str(),
                                   static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                   server.c_str());
        if (client_ == nullptr) return;
        jack_set_process_callback(client_, &PeriodChanger::Process, this);
        jack_activate(client_);
    }
    ~PeriodChanger()
    {
        if (client_ != nullptr) jack_client_close(client_);
    }
    bool Ok() const { return client_ != nullptr; }
    bool SetPeriod(jack_nframes_t frames) { return jack_set_buffer_size(client_, frames) == 0; }
    int PeriodsOf(jack_nframes_t frames) const
    {
        return frames == 2048 ? long_.load() : (frames == kPeriod ? usual_.load() : 0);
    }

private:
    static int Process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<PeriodChanger*>(arg);
        if (frames == 2048) self->long_.fetch_add(1);
        if (frames == kPeriod) self->usual_.fetch_add(1);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    std::atomic<int> long_{0};
    std::atomic<int> usual_{0};
};

// What the user callback sees: it copies each input half to the same output half and keeps
// the first periods of the two input buffers and the buffer indices.
struct Loopback {
    // No buffer switch may reach a Loopback that is gone (also when a test stops early).
    ~Loopback() { AsioWrap_CloseDriver(0); }

    static constexpr int kKeptPeriods = 32;
    std::atomic<int> switches{0};
    std::atomic<int> vanishedCalls{0};
    long indices[kKeptPeriods]{};
    std::vector<int32_t> kept[2] = {std::vector<int32_t>(kKeptPeriods * kPeriod),
                                    std::vector<int32_t>(kKeptPeriods * kPeriod)};
    std::atomic<int> keptPeriods{0};
    long bufferSize = 0;
};

void LoopbackCallback(T_AsioWrapDriver* driver, long index, void* user)
{
    auto* loop = static_cast<Loopback*>(user);
    if (index < 0) {
        loop->vanishedCalls.fetch_add(1);
        return;
    }
    loop->bufferSize = driver->BufferSize;
    const int inputs = static_cast<int>(driver->NumInputChannels);
    for (int c = 0; c < 2 && c < inputs && inputs + c < driver->NumBuffers; ++c) {
        std::memcpy(driver->BufferInfos[inputs + c].Buffers[index], driver->BufferInfos[c].Buffers[index],
                    static_cast<size_t>(driver->BufferSize) * sizeof(int32_t));
    }
    const int n = loop->switches.load(std::memory_order_relaxed);
    if (n < Loopback::kKeptPeriods) loop->indices[n] = index;
    // Kept: the periods that carry the feeder's samples on both channels (before it is
    // connected, and in a period it was late for, JACK hands us silence; the feeder connects
    // one channel after the other, so a period can come between).
    const auto* first = static_cast<const int32_t*>(driver->BufferInfos[0].Buffers[index]);
    const auto* second = static_cast<const int32_t*>(driver->BufferInfos[1].Buffers[index]);
    const bool secondCarries = std::any_of(second, second + driver->BufferSize, [](int32_t v) { return v != 0; });
    const int kept = loop->keptPeriods.load(std::memory_order_relaxed);
    if (first[0] != 0 && secondCarries && kept < Loopback::kKeptPeriods && driver->BufferSize == kPeriod) {
        for (int c = 0; c < 2; ++c) {
            std::memcpy(loop->kept[c].data() + static_cast<size_t>(kept) * kPeriod,
                        driver->BufferInfos[c].Buffers[index], kPeriod * sizeof(int32_t));
        }
        loop->keptPeriods.store(kept + 1, std::memory_order_release);
    }
    loop->switches.store(n + 1, std::memory_order_release);
}

class AsioWrapJackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AsioWrap_Exit();
        server_ = std::make_unique<JackTestServer>();
        if (server_->Failed()) GTEST_SKIP() << "no JACK server can run here: " << server_->Why();
        ASSERT_TRUE(AsioWrap_Init());
        driverName_ = "A: " + server_->Name();
    }
    void TearDown() override
    {
        AsioWrap_Exit();
        server_.reset();
    }

    // Opens our server for two channels at `rate`.
    int Open(double rate, Loopback* loop)
    {
        T_AsioWrapFormat format{};
        AsioWrap_InitFormat(&format, 2, rate, 32);
        return AsioWrap_OpenDriver(driverName_.c_str(), &format, LoopbackCallback, loop);
    }

    std::unique_ptr<JackTestServer> server_;
    std::string driverName_;
};

TEST_F(AsioWrapJackTest, TheDriverListHoldsTheDefaultServerFirstAndTheRunningServer)
{
    ASSERT_GE(AsioWrap_GetDriverNameCount(), 2);
    EXPECT_STREQ(AsioWrap_GetDriverName(0), "default");
    bool found = false;
    for (int i = 1; i < AsioWrap_GetDriverNameCount(); ++i) {
        found = found || server_->Name() == AsioWrap_GetDriverName(i);
    }
    EXPECT_TRUE(found);
}

TEST_F(AsioWrapJackTest, ChannelsAreThePhysicalPortsOfferedAsInt32LSB)
{
    ASSERT_EQ(AsioWrap_OpenDriver(driverName_.c_str(), nullptr, nullptr, nullptr), 0)
        << AsioWrap_GetLastErrorText();
    const T_AsioWrapDriver* driver = AsioWrap_GetDriver(0);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->NumInputChannels, 2);
    EXPECT_EQ(driver->NumOutputChannels, 2);
    EXPECT_EQ(driver->SampleRate, 48000.0);
    EXPECT_EQ(driver->PreferredBufferSize, kPeriod);
    EXPECT_EQ(driver->NumBuffers, 0);  // no format: only looking
    struct Case {
        int index;
        int isInput;
        const char* name;
    };
    for (const Case& c : {Case{0, 1, "system:capture_1"}, Case{1, 1, "system:capture_2"},
                          Case{0, 0, "system:playback_1"}, Case{1, 0, "system:playback_2"}}) {
        const T_AsioWrapChannelInfo* info = AsioWrap_GetChannelInfo(0, c.index, c.isInput);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_STREQ(info->Name, c.name);
        EXPECT_EQ(info->Type, ASIOSTInt32LSB);
        EXPECT_EQ(info->IsInput, c.isInput);
        EXPECT_EQ(AsioWrap_GetBitsPerSample(0, c.index, c.isInput), 32);
    }
    EXPECT_EQ(AsioWrap_GetChannelInfo(0, 2, 1), nullptr);
    EXPECT_EQ(AsioWrap_GetBitsPerSample(0, 2, 0), 0);
    EXPECT_EQ(AsioWrap_CanSampleRate(0, 48000.0), 1);
    EXPECT_EQ(AsioWrap_CanSampleRate(0, 44100.0), 0);
    EXPECT_EQ(AsioWrap_ShowControlPanel(0), 0);
}

TEST_F(AsioWrapJackTest, SamplesPassUnchangedThroughTheDoubleBuffers)
{
    Loopback loop;
    ASSERT_EQ(Open(48000.0, &loop), 0) << AsioWrap_GetLastErrorText();
    const T_AsioWrapDriver* driver = AsioWrap_GetDriver(0);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->BufferSize, kPeriod);  // the server's period, never changed
    ASSERT_EQ(driver->NumBuffers, 4);
    // The channel records are now those of the created channels.
    const T_AsioWrapChannelInfo* output2 = AsioWrap_GetChannelInfo(0, 1, 0);
    ASSERT_NE(output2, nullptr);
    EXPECT_EQ(output2, &driver->ChannelInfos[3]);
    EXPECT_STREQ(output2->Name, "system:playback_2");
    EXPECT_EQ(output2->IsActive, 1);
    EXPECT_EQ(driver->BufferInfos[3].IsInput, 0);
    EXPECT_EQ(driver->BufferInfos[3].ChannelNum, 1);
    ASSERT_EQ(AsioWrap_SetRunning(0, 1), 1) << AsioWrap_GetLastErrorText();

    Feeder feeder(server_->Name());
    ASSERT_TRUE(feeder.Ok());
    ASSERT_TRUE(feeder.ConnectToWrapper());
    ASSERT_TRUE(WaitFor([&] { return feeder.RecordedFrames() >= Feeder::kCapacity; }));
    ASSERT_TRUE(WaitFor([&] { return loop.keptPeriods.load(std::memory_order_acquire) == Loopback::kKeptPeriods; }));
    EXPECT_EQ(AsioWrap_SetRunning(0, 0), 0);
    AsioWrap_CloseDriver(0);

    // The index alternates from 0 on.
    for (int n = 0; n < Loopback::kKeptPeriods; ++n) EXPECT_EQ(loop.indices[n], n % 2) << n;

    // In the wrapper's buffers: within each period the count runs on by one, as 32-bit values
    // k x 2^8; channel 2 is converted and clamped.
    for (int p = 0; p < Loopback::kKeptPeriods; ++p) {
        const size_t base = static_cast<size_t>(p) * kPeriod;
        const uint32_t k0 = static_cast<uint32_t>(loop.kept[0][base]) >> 8;
        ASSERT_GT(k0, 0U) << "period " << p;
        for (size_t f = 0; f < kPeriod; ++f) {
            const uint32_t k = k0 + static_cast<uint32_t>(f);
            ASSERT_EQ(loop.kept[0][base + f], static_cast<int32_t>(k << 8)) << "period " << p << " frame " << f;
            ASSERT_EQ(loop.kept[1][base + f], kOverrange[k % kOverrangeCount].buffered)
                << "period " << p << " frame " << f;
        }
    }
    // Back at the feeder: every sample as it was fed (the over-range ones clamped). A period
    // that a late client missed, or that came before both channels were connected, is silence
    // from JACK, not ours to check; most periods arrive.
    size_t checked = 0;
    for (size_t p = 0; p < Feeder::kCapacity / kPeriod; ++p) {
        const size_t base = p * kPeriod;
        const uint32_t k0 = CountOf(feeder.Recorded(0, base));
        bool silent[2] = {true, true};
        for (int c = 0; c < 2; ++c) {
            for (size_t f = 0; f < kPeriod && silent[c]; ++f) silent[c] = feeder.Recorded(c, base + f) == 0.0F;
        }
        if (silent[0] || silent[1]) continue;
        ++checked;
        ASSERT_GT(k0, 0U) << "period " << p;
        for (size_t f = 0; f < kPeriod; ++f) {
            const uint32_t k = k0 + static_cast<uint32_t>(f);
            ASSERT_EQ(feeder.Recorded(0, base + f), CountValue(k)) << "period " << p << " frame " << f;
            ASSERT_EQ(feeder.Recorded(1, base + f), kOverrange[k % kOverrangeCount].returned)
                << "period " << p << " frame " << f;
        }
    }
    EXPECT_GE(checked, Feeder::kCapacity / kPeriod * 3 / 4);
}

TEST_F(AsioWrapJackTest, ASecondOpenFindsTheSlotTaken)
{
    Loopback loop;
    ASSERT_EQ(Open(48000.0, &loop), 0) << AsioWrap_GetLastErrorText();
    for (const char* name : {driverName_.c_str(), "A: default", "another"}) {
        EXPECT_EQ(AsioWrap_OpenDriver(name, nullptr, nullptr, nullptr), -1) << name;
        EXPECT_STREQ(AsioWrap_GetLastErrorText(), "Too many drivers opened") << name;
    }
    // The first holder still has its driver; once it closes, the slot can be had again.
    EXPECT_NE(AsioWrap_GetDriver(0), nullptr);
    AsioWrap_CloseDriver(0);
    EXPECT_EQ(AsioWrap_GetDriver(0), nullptr);
    EXPECT_EQ(Open(48000.0, &loop), 0) << AsioWrap_GetLastErrorText();
}

TEST_F(AsioWrapJackTest, ARateTheServerDoesNotRunAtIsRefused)
{
    Loopback loop;
    for (double rate : {44100.0, 96000.0, 48000.6}) {
        EXPECT_EQ(Open(rate, &loop), -1) << rate;
        EXPECT_STREQ(AsioWrap_GetLastErrorText(),
                     ("Cannot set " + std::to_string(std::lround(rate)) + " samples/second").c_str());
        EXPECT_EQ(AsioWrap_GetDriver(0), nullptr) << "the slot stays free";
    }
    // A rate that rounds to the server's is the server's.
    EXPECT_EQ(Open(48000.4, &loop), 0) << AsioWrap_GetLastErrorText();
}

TEST_F(AsioWrapJackTest, PeriodsOfAnotherSizeBringNoBufferSwitchUntilThePeriodIsBack)
{
    Loopback loop;
    ASSERT_EQ(Open(48000.0, &loop), 0) << AsioWrap_GetLastErrorText();
    ASSERT_EQ(AsioWrap_SetRunning(0, 1), 1) << AsioWrap_GetLastErrorText();
    ASSERT_TRUE(WaitFor([&] { return loop.switches.load() >= 2; }));

    // Periods twice as long as our buffers: none may reach them.
    PeriodChanger changer(server_->Name());
    ASSERT_TRUE(changer.Ok());
    ASSERT_TRUE(changer.SetPeriod(2048));
    ASSERT_TRUE(WaitFor([&] { return changer.PeriodsOf(2048) >= 2; }));
    const int switches = loop.switches.load();
    ASSERT_TRUE(WaitFor([&] { return changer.PeriodsOf(2048) >= 7; }));
    EXPECT_EQ(loop.switches.load(), switches);
    EXPECT_EQ(AsioWrap_GetDriver(0)->BufferSize, kPeriod);

    ASSERT_TRUE(changer.SetPeriod(kPeriod));
    EXPECT_TRUE(WaitFor([&] { return loop.switches.load() > switches + 2; }));
}

// Killed (as a crash would) or shut down properly: the server is gone either way.
TEST_F(AsioWrapJackTest, AServerThatGoesAwayIsReportedAsVanished)
{
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "killed" : "shut down");
        if (signal != SIGKILL) {
            // A server of its own (the first one's turn is given back first).
            AsioWrap_Exit();
            server_.reset();
            server_ = std::make_unique<JackTestServer>();
            ASSERT_FALSE(server_->Failed()) << server_->Why();
            ASSERT_TRUE(AsioWrap_Init());
            driverName_ = "A: " + server_->Name();
        }
        Loopback loop;
        ASSERT_EQ(Open(48000.0, &loop), 0) << AsioWrap_GetLastErrorText();
        ASSERT_EQ(AsioWrap_SetRunning(0, 1), 1) << AsioWrap_GetLastErrorText();
        ASSERT_TRUE(WaitFor([&] { return loop.switches.load() >= 2; }));
        EXPECT_FALSE(AsioWrap_HasVanished(0));

        server_->Kill(signal);
        ASSERT_TRUE(WaitFor([&] { return loop.vanishedCalls.load() > 0; }));
        EXPECT_EQ(loop.vanishedCalls.load(), 1);
        EXPECT_TRUE(AsioWrap_HasVanished(0));
        const T_AsioWrapDriver* driver = AsioWrap_GetDriver(0);
        ASSERT_NE(driver, nullptr);
        EXPECT_TRUE(driver->Vanished.load());
        const int switches = loop.switches.load();

        // Stopping and starting again: no start on a server that is gone.
        EXPECT_EQ(AsioWrap_SetRunning(0, 0), 0);
        EXPECT_EQ(AsioWrap_SetRunning(0, 1), 0);
        EXPECT_STREQ(AsioWrap_GetLastErrorText(), "ASE_NotPresent");
        EXPECT_EQ(loop.switches.load(), switches);
        AsioWrap_CloseDriver(0);
        EXPECT_EQ(AsioWrap_GetDriver(0), nullptr);

        // The server is no driver any more, and no longer listed.
        EXPECT_EQ(Open(48000.0, &loop), -1);
        EXPECT_STREQ(AsioWrap_GetLastErrorText(), ("Failed to load driver (" + server_->Name() + ")").c_str());
        AsioWrap_Exit();
        ASSERT_TRUE(AsioWrap_Init());
        for (int i = 0; i < AsioWrap_GetDriverNameCount(); ++i) {
            EXPECT_NE(server_->Name(), AsioWrap_GetDriverName(i));
        }
    }
}

}  // namespace

}  // namespace asio_wrap_jack_test
