// The sound-card device on the low-latency driver: a JACK server of the test's own (the dummy
// back-end) whose ports loop our output back to our input; what we write comes back as the
// ring widths make it, and a killed server fails the next read and write, naming it.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/asio_wrap.h"
#include "devices/asio_wrap_jack_server.h"
#include "devices/sound_device.h"
#include "dsp/audio_error_codes.h"
#include "util/memory.h"

namespace sound_device_jack_test {

namespace {

using test_support::JackTestServer;

constexpr int kChunk = 4096;

// The test's frame k: distinct values in each run of 2,000 frames.
float Written(long k)
{
    return static_cast<float>((k % 2000) - 1000) / 1024.0f;
}

// What frame k reads as after 16 bits out and a 32-bit ring in: the output's truncation.
float ReadBack(long k)
{
    return static_cast<float>(std::trunc(Written(k) * 32767.0) / 32768.0);
}

// Connects our client's outputs to its own inputs on the server.
bool LoopOurPortsBack(const std::string& server)
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open(("loop-" + std::to_string(getpid())).c_str(),
                                             static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                             server.c_str());
    if (client == nullptr) return false;
    const char** ins = jack_get_ports(client, "^Telvoro[^:]*:in_", nullptr, 0);
    const char** outs = jack_get_ports(client, "^Telvoro[^:]*:out_", nullptr, 0);
    bool ok = ins != nullptr && outs != nullptr && ins[0] != nullptr && outs[0] != nullptr;
    for (int c = 0; ok && c < 2 && ins[c] != nullptr && outs[c] != nullptr; ++c) ok = jack_connect(client, outs[c], ins[c]) == 0;
    if (ins != nullptr) jack_free(static_cast<void*>(ins));
    if (outs != nullptr) jack_free(static_cast<void*>(outs));
    jack_client_close(client);
    return ok;
}

class SoundDeviceJack : public testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        AsioWrap_Exit();
        server_ = std::make_unique<JackTestServer>();
        if (server_->Failed()) GTEST_SKIP() << "no JACK server can run here: " << server_->Why();
        name_ = "A: " + server_->Name();
    }
    void TearDown() override
    {
        sound_.reset();
        AsioWrap_Exit();
        server_.reset();
    }
    std::unique_ptr<JackTestServer> server_;
    std::unique_ptr<CSound> sound_ = std::make_unique<CSound>();
    std::string name_;
};

TEST_F(SoundDeviceJack, OutputComesBackAtTheInput)
{
    CSound& sound = *sound_;
    ASSERT_EQ(sound.InOpen(name_.c_str(), "", "", "", 48000, 16, 2, kChunk, 0, 0), 0) << sound.InputErrorText;
    ASSERT_EQ(sound.OutOpen(name_.c_str(), "", "", 48000, 16, 2, kChunk, 0), 0) << sound.OutputErrorText;
    EXPECT_EQ(sound.GetAsioHandle(), 0);  // one slot for both sides
    T_SoundFormat format{};
    ASSERT_TRUE(sound.GetInputFormat(&format));
    EXPECT_EQ(format.BitsPerSample, 32);  // the driver's Int32LSB sets the ring's width
    sound.Start();  // ports connect once the client runs
    ASSERT_TRUE(LoopOurPortsBack(server_->Name()));

    const int chunks = 10;
    std::vector<float> left(kChunk);
    std::vector<float> right(kChunk);
    long written = 0;
    auto writeChunk = [&] {
        for (int i = 0; i < kChunk; ++i) left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] = Written(written + i);
        written += kChunk;
        return sound.OutWrite(left.data(), right.data(), kChunk, 5000, nullptr, nullptr);
    };
    ASSERT_EQ(writeChunk(), kChunk);
    ASSERT_EQ(writeChunk(), kChunk);
    std::vector<float> got;
    for (int i = 0; i < chunks; ++i) {
        std::vector<float> l(kChunk);
        std::vector<float> r(kChunk);
        float* arrays[4] = {l.data(), r.data(), nullptr, nullptr};
        ASSERT_EQ(sound.InRead(arrays, 2, kChunk, 5000, nullptr, nullptr), kChunk) << sound.InputErrorText;
        got.insert(got.end(), l.begin(), l.end());
        EXPECT_EQ(l, r) << i;
        ASSERT_EQ(writeChunk(), kChunk) << sound.OutputErrorText;
    }
    // Find our first frame in what came back, then a whole chunk after it in order.
    size_t start = 0;
    while (start < got.size() && got[start] != ReadBack(0)) ++start;
    ASSERT_LT(start + kChunk, got.size());
    int wrong = 0;
    for (int k = 0; k < kChunk; ++k) wrong += got[start + static_cast<size_t>(k)] != ReadBack(k);
    EXPECT_EQ(wrong, 0);
}

TEST_F(SoundDeviceJack, AFullRingIsNotReadAsEmpty)
{
    CSound& sound = *sound_;
    ASSERT_EQ(sound.InOpen(name_.c_str(), "", "", "", 48000, 16, 2, kChunk, 0, 1), 0) << sound.InputErrorText;
    // Nobody reads: the driver fills the ring and then drops what does not fit.
    ASSERT_TRUE([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sound.GetOverrunCount() == 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }());
    EXPECT_EQ(sound.GetInputBufferUsagePercent(), (sound.GetNumInputBuffers() - 1) * 100 / sound.GetNumInputBuffers());
    // What the ring holds is there at once, without waiting, with the overrun reported.
    const int held = (sound.GetNumInputBuffers() - 1) * sound.GetInputBufferSize();
    std::vector<float> l(static_cast<size_t>(held));
    float* arrays[4] = {l.data(), nullptr, nullptr, nullptr};
    ASSERT_EQ(sound.InRead(arrays, 1, held, 1, nullptr, nullptr), held) << sound.InputErrorText;
    EXPECT_EQ(sound.InputErrorCode, 2112);
}

TEST_F(SoundDeviceJack, AKilledServerFailsTheNextReadAndWriteNamingIt)
{
    CSound& sound = *sound_;
    ASSERT_EQ(sound.InOpen(name_.c_str(), "", "", "", 48000, 16, 2, kChunk, 0, 1), 0) << sound.InputErrorText;
    ASSERT_EQ(sound.OutOpen(name_.c_str(), "", "", 48000, 16, 2, kChunk, 0), 0) << sound.OutputErrorText;
    std::vector<float> l(kChunk);
    float* arrays[4] = {l.data(), nullptr, nullptr, nullptr};
    ASSERT_EQ(sound.InRead(arrays, 1, kChunk, 5000, nullptr, nullptr), kChunk) << sound.InputErrorText;
    server_->Kill();
    int result = 0;
    for (int i = 0; i < 40 && (result = sound.InRead(arrays, 1, kChunk, 5000, nullptr, nullptr)) == kChunk; ++i) {
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(sound.InputErrorCode, MMSYSERR_NODRIVER);
    EXPECT_NE(std::string(sound.InputErrorText).find(server_->Name()), std::string::npos) << sound.InputErrorText;
    EXPECT_EQ(sound.OutWrite(l.data(), nullptr, kChunk, 5000, nullptr, nullptr), -1);
    EXPECT_EQ(sound.OutputErrorCode, MMSYSERR_NODRIVER);
    EXPECT_NE(std::string(sound.OutputErrorText).find(server_->Name()), std::string::npos) << sound.OutputErrorText;
}

}  // namespace

}  // namespace sound_device_jack_test
