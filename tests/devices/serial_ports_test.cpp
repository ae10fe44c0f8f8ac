// The serial module on real pseudo-terminals: the PTT port's lines, timed line actions, write
// time-outs, a CI-V transceiver simulated on the far end of the transceiver port, and the
// module's script objects ("rct", "ptt_port") through the real interpreter.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/rig_control.h"
#include "devices/rig_script.h"
#include "devices/serial_ports.h"
#include "dsp/time_base.h"
#include "script/interpreter.h"
#include "script/script_test_support.h"

namespace serial_ports_test {

namespace {

using Clock = std::chrono::steady_clock;

// A pseudo-terminal: the program opens the slave's path, the test holds the master.
class Pty {
public:
    Pty()
    {
        int slave = -1;
        char name[256] = "";
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
        path_ = name;
        close(slave);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        if (master_ >= 0) close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    int master() const { return master_; }
    const char* path() const { return path_.c_str(); }

private:
    int master_ = -1;
    std::string path_;
};

// Keeps the serial module's configuration and context as the test found them.
class SerialPortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedM_ = std::make_unique<T_MConfig>(MConfig);
        savedFlags_ = UConfig.RigControlFlags;
        MConfig.PttPortNumber = 0;
        MConfig.PttFullPortName[0] = '\0';
        MConfig.GpsPortNumber = 0;
        MConfig.GpsFullPortName[0] = '\0';
        for (T_SerialPortConfig& p : MConfig.SerialPorts) p = T_SerialPortConfig{};
        MConfig.CtrlProtocol = 1;
        MConfig.RadioAddress = 0x94;
        MConfig.MasterAddress = 0xE0;
        UConfig.RigControlFlags = 0;
        SERIAL_Init();
    }
    void TearDown() override
    {
        SERIAL_Exit();
        SERIAL_SetLineDriver(nullptr);
        SERIAL_ClearScheduledActions();
        MConfig = *savedM_;
        UConfig.RigControlFlags = savedFlags_;
    }
    static void SetPort(T_SerialPortConfig& p, const char* path, int baud = 19200)
    {
        std::snprintf(p.FullPortName, sizeof p.FullPortName, "%s", path);
        p.Baudrate = baud;
        p.SerialDataBits = 8;
    }
    std::unique_ptr<T_MConfig> savedM_;
    int32_t savedFlags_ = 0;
};

TEST_F(SerialPortsTest, PtyRefusesModemLinesButTheValuesAreRemembered)
{
    Pty pty;
    ASSERT_GE(pty.master(), 0);
    std::snprintf(MConfig.PttFullPortName, sizeof MConfig.PttFullPortName, "%s", pty.path());
    MConfig.PttLineNr = SERIAL_LINE_RTS;
    EXPECT_EQ(SERIAL_OpenPorts(), 1);
    EXPECT_EQ(SERIAL_IsPttPortOpen(), 1);
    EXPECT_EQ(SERIAL_SetPTT(1), 0);  // a pseudo-terminal has no RTS
    EXPECT_EQ(SERIAL_PttState.load(), 1);
    EXPECT_EQ(SERIAL_GetPttPortOutput(SERIAL_LINE_RTS), 1);
    EXPECT_EQ(SERIAL_SetPttPortDTR(1), 0);
    EXPECT_EQ(SERIAL_GetPttPortLine(4), 1);
    EXPECT_EQ(SERIAL_SetPttPortTXD(1), 1);  // the break state is a pty's to hold
    EXPECT_EQ(SERIAL_GetPttPortCTS(), 0);
    MConfig.PttLineNr = SERIAL_LINE_NONE;
    EXPECT_EQ(SERIAL_SetPTT(1), 1);  // no line: the argument
    EXPECT_EQ(SERIAL_ClosePorts(), 1);
    EXPECT_EQ(SERIAL_IsPttPortOpen(), 0);
}

// The fake line driver: when each line change happened.
std::mutex RecordLock;
std::vector<std::pair<int, double>> Recorded;
int RecordLine(int line, int on)
{
    std::lock_guard<std::mutex> lock(RecordLock);
    Recorded.emplace_back(line * 10 + on, TIM_GetCurrentUnixTime());
    return 1;
}

// Puts the recorder in place of the PTT port's lines, with nothing recorded yet.
void StartRecording()
{
    {
        std::lock_guard<std::mutex> lock(RecordLock);
        Recorded.clear();
    }
    SERIAL_SetLineDriver(RecordLine);
}

// Waits (5 s at most) until no action waits any more, then stops the timer.
void WaitForActionsAndStopTimer()
{
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (SERIAL_CountWaitingActions() > 0 && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SERIAL_StopTimer();
}

TEST_F(SerialPortsTest, ScheduledActionsRunOnTimeOnceAndFarOnesAreDropped)
{
    StartRecording();
    MConfig.PttLineNr = SERIAL_LINE_DTR;
    MConfig.KeyerLineNr = SERIAL_LINE_RTS;
    const double due = TIM_GetCurrentUnixTime() + 0.1;
    ASSERT_EQ(SERIAL_ScheduleAction(SERIAL_ACTION_PTT_ON, due), 1);
    ASSERT_EQ(SERIAL_ScheduleAction(SERIAL_ACTION_KEY_DOWN, due + 0.05), 1);
    ASSERT_EQ(SERIAL_ScheduleAction(SERIAL_ACTION_PTT_OFF, due + 61.0), 1);
    EXPECT_TRUE(SERIAL_IsActionPending());
    ASSERT_EQ(SERIAL_StartActionTimer(), 1);
    EXPECT_FALSE(SERIAL_IsActionPending());
    WaitForActionsAndStopTimer();
    std::lock_guard<std::mutex> lock(RecordLock);
    ASSERT_EQ(Recorded.size(), 2u);
    EXPECT_EQ(Recorded[0].first, SERIAL_LINE_DTR * 10 + 1);
    EXPECT_EQ(Recorded[1].first, SERIAL_LINE_RTS * 10 + 1);
    EXPECT_GE(Recorded[0].second, due);
    EXPECT_GE(Recorded[1].second, due + 0.05);
}

TEST_F(SerialPortsTest, ActionsDueBetweenTicksRunAtTheirTimeNotAtTheNextTick)
{
    StartRecording();
    MConfig.PttLineNr = SERIAL_LINE_DTR;
    MConfig.KeyerLineNr = SERIAL_LINE_RTS;
    // Two ticks a second: the first tick comes half a second after the start, so actions due
    // well before it can only have run by their own due times.
    const double start = TIM_GetCurrentUnixTime();
    ASSERT_EQ(SERIAL_StartTimer(2), 1);
    const double firstTick = start + 0.5;
    const struct {
        int action;
        double ahead;  // seconds after the start
        int expected;  // line * 10 + state
    } cases[] = {
        {SERIAL_ACTION_PTT_ON, 0.08, SERIAL_LINE_DTR * 10 + 1},
        {SERIAL_ACTION_KEY_DOWN, 0.16, SERIAL_LINE_RTS * 10 + 1},
        {SERIAL_ACTION_PTT_OFF, 0.24, SERIAL_LINE_DTR * 10 + 0},
    };
    for (const auto& c : cases) ASSERT_EQ(SERIAL_ScheduleAction(c.action, start + c.ahead), 1);
    WaitForActionsAndStopTimer();
    std::lock_guard<std::mutex> lock(RecordLock);
    ASSERT_EQ(Recorded.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Recorded[i].first, cases[i].expected) << i;
        EXPECT_GE(Recorded[i].second, start + cases[i].ahead) << i;
        EXPECT_LT(Recorded[i].second, firstTick) << i;
    }
}

TEST_F(SerialPortsTest, ActionsScheduledLongInThePastRunAtOnce)
{
    StartRecording();
    MConfig.KeyerLineNr = SERIAL_LINE_TXD;
    ASSERT_EQ(SERIAL_StartTimer(2), 1);
    // Due a day ago: further back than the monotonic clock may reach.
    ASSERT_EQ(SERIAL_ScheduleAction(SERIAL_ACTION_KEY_UP, TIM_GetCurrentUnixTime() - 86400.0), 1);
    WaitForActionsAndStopTimer();
    std::lock_guard<std::mutex> lock(RecordLock);
    ASSERT_EQ(Recorded.size(), 1u);
    EXPECT_EQ(Recorded[0].first, SERIAL_LINE_TXD * 10 + 0);
}

TEST_F(SerialPortsTest, TheBellCountdownSwitchesTheBellOffOnceWhenItRunsOut)
{
    StartRecording();
    MConfig.AlertBellLineNr = SERIAL_LINE_TXD;
    SERIAL_SetAlertBell(1);
    SERIAL_AlertBellCountdown_ms.store(25);
    SERIAL_CountDownAlertBell(10);
    SERIAL_CountDownAlertBell(10);
    EXPECT_EQ(SERIAL_AlertBellCountdown_ms.load(), 5);
    SERIAL_CountDownAlertBell(10);
    EXPECT_LE(SERIAL_AlertBellCountdown_ms.load(), 0);
    // Run out: a bell that the user switches on afterwards stays on.
    SERIAL_SetAlertBell(1);
    for (int i = 0; i < 5; ++i) SERIAL_CountDownAlertBell(10);
    SERIAL_AlertBellCountdown_ms.store(0);
    std::lock_guard<std::mutex> lock(RecordLock);
    ASSERT_EQ(Recorded.size(), 3u);
    EXPECT_EQ(Recorded[0].first, SERIAL_LINE_TXD * 10 + 1);
    EXPECT_EQ(Recorded[1].first, SERIAL_LINE_TXD * 10 + 0);
    EXPECT_EQ(Recorded[2].first, SERIAL_LINE_TXD * 10 + 1);
    EXPECT_EQ(SERIAL_GetPttPortOutput(SERIAL_LINE_TXD), 1);
}

TEST_F(SerialPortsTest, TwentySlotsClaimedByRacingThreadsEachRunOnce)
{
    StartRecording();
    MConfig.PttLineNr = SERIAL_LINE_DTR;
    const double past = TIM_GetCurrentUnixTime() - 1.0;
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 8; ++i) accepted += SERIAL_ScheduleAction(SERIAL_ACTION_PTT_ON, past);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(accepted.load(), SERIAL_NUM_SCHEDULED_ACTIONS);  // the 21st and later refused
    EXPECT_EQ(SERIAL_CountWaitingActions(), SERIAL_NUM_SCHEDULED_ACTIONS);
    SERIAL_TimerCallback();
    EXPECT_EQ(SERIAL_CountWaitingActions(), 0);
    std::lock_guard<std::mutex> lock(RecordLock);
    EXPECT_EQ(Recorded.size(), static_cast<size_t>(SERIAL_NUM_SCHEDULED_ACTIONS));
}

TEST_F(SerialPortsTest, AWriteBehindAnUnreadOneFailsAfter500Or20Ms)
{
    Pty pty;
    ASSERT_GE(pty.master(), 0);
    SetPort(MConfig.SerialPorts[0], pty.path(), 115200);
    MConfig.CtrlProtocol = 0;  // nothing polls: only the test writes
    ASSERT_EQ(SERIAL_OpenPorts(), 1);
    std::vector<uint8_t> block(1000, 0x55);
    int error = 0;
    int ms = 0;
    // Fill the terminal until a frame stays partly pending. The kernel moves what was written to
    // the other side's buffers on a worker of its own, which a busy machine runs late, so room can
    // still appear after a write found none: the port is full once a frame still cannot go out
    // after that worker has had its time.
    bool full = false;
    for (int round = 0; round < 20 && !full; ++round) {
        error = 0;
        for (int i = 0; i < 1000 && error != SERIAL_ERROR_IO_INCOMPLETE; ++i) {
            SERIAL_WriteRadioPort(&RigControl, 0, block.data(), static_cast<int>(block.size()), 0, &error, &ms);
        }
        ASSERT_EQ(error, SERIAL_ERROR_IO_INCOMPLETE);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        full = SERIAL_WriteRadioPort(&RigControl, 0, nullptr, 0, 0, &error, &ms) == -2;  // only the pending rest
    }
    ASSERT_TRUE(full);
    for (const auto& [wait, expectMs] : {std::pair{1, 500}, std::pair{0, 20}}) {
        const auto start = Clock::now();
        EXPECT_EQ(SERIAL_WriteRadioPort(&RigControl, 0, block.data(), 10, wait, &error, &ms), -2);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_GE(took, expectMs);
        EXPECT_LT(took, expectMs + 1000);
    }
    EXPECT_EQ(SERIAL_WriteRadioPort(&RigControl, 5, block.data(), 1, 0, &error, &ms), 0);  // no such port
}

TEST_F(SerialPortsTest, ABitRateOfZeroDoesNotOpen)
{
    Pty pty;
    SetPort(MConfig.SerialPorts[0], pty.path(), 0);
    EXPECT_EQ(SERIAL_OpenPorts(), 0);
}

// A CI-V transceiver (IC-7300 at 0x94) on the master side of the pty.
class RigSimulator {
public:
    explicit RigSimulator(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~RigSimulator()
    {
        stop_ = true;
        thread_.join();
    }
    std::atomic<double> Frequency{14100000.0};
    // How long the radio takes to answer, so that requests of the program and of a client
    // overlap.
    std::atomic<int> AnswerDelayMs{0};

private:
    void Send(std::vector<uint8_t> body)
    {
        std::vector<uint8_t> f{0xFE, 0xFE, 0xE0, 0x94};
        f.insert(f.end(), body.begin(), body.end());
        f.push_back(0xFD);
        [[maybe_unused]] ssize_t n = write(fd_, f.data(), f.size());
    }
    void Answer(const std::vector<uint8_t>& f)
    {
        if (f.size() < 6 || f[2] != 0x94) return;
        if (AnswerDelayMs.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(AnswerDelayMs.load()));
        const uint8_t c = f[4];
        if (c == 0x19) Send({0x19, 0x00, 0x94});
        if (c == 0x03) {
            const auto hz = static_cast<long long>(Frequency.load());
            std::vector<uint8_t> b{0x03};
            long long v = hz;
            for (int i = 0; i < 5; ++i) {
                b.push_back(static_cast<uint8_t>((v % 10) | (((v / 10) % 10) << 4)));
                v /= 100;
            }
            Send(b);
        }
        if (c == 0x04) Send({0x04, 0x01, 0x01});
        if (c == 0x05 && f.size() >= 11) {
            double hz = 0, w = 1;
            for (size_t i = 5; i < f.size() - 1; ++i, w *= 100) hz += ((f[i] & 15) + 10 * (f[i] >> 4)) * w;
            Frequency = hz;
            Send({0xFB});
        }
        if (c == 0x25 && f.size() >= 12) {  // the selected VFO's frequency, as hamlib sets it
            double hz = 0, w = 1;
            for (size_t i = 6; i < f.size() - 1; ++i, w *= 100) hz += ((f[i] & 15) + 10 * (f[i] >> 4)) * w;
            Frequency = hz;
            Send({0xFB});
        }
        if (c == 0x27) Send({0xFB});
        if (c == 0x0F) Send({0x0F, 0x00});                              // split off
        if (c == 0x15 && f.size() >= 7) Send({0x15, f[5], 0x01, 0x20});  // a meter reading
        // Everything else this radio does not know.
        const bool known = c == 0x19 || c == 0x03 || c == 0x04 || c == 0x05 || c == 0x27 || c == 0x0F ||
                           (c == 0x15 && f.size() >= 7) || (c == 0x25 && f.size() >= 12);
        if (!known) Send({0xFA});
    }
    void Run()
    {
        std::vector<uint8_t> frame;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            uint8_t b[256];
            const ssize_t n = read(fd_, b, sizeof b);
            for (ssize_t i = 0; i < n; ++i) {
                frame.push_back(b[i]);
                if (b[i] == 0xFD) {
                    Answer(frame);
                    frame.clear();
                }
            }
        }
    }
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(SerialPortsTest, TheWorkerPollsTheSimulatedRigAndFollowsItsVfo)
{
    Pty pty;
    ASSERT_GE(pty.master(), 0);
    RigSimulator sim(pty.master());
    SetPort(MConfig.SerialPorts[0], pty.path());
    ASSERT_EQ(SERIAL_OpenPorts(), 1);
    const auto limit = Clock::now() + std::chrono::seconds(10);
    auto state = [] {
        std::lock_guard<std::mutex> lock(SERIAL_RigLock);
        return RigControl.PollState;
    };
    while (state() != 10 && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(state(), 10);
    EXPECT_DOUBLE_EQ(SERIAL_GetRadioFrequency(), 14100000.0);
    EXPECT_STREQ(SERIAL_RadioModeName(), "USB");
    SERIAL_SetRadioFrequency(7074000.0);
    while (sim.Frequency.load() != 7074000.0 && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_DOUBLE_EQ(sim.Frequency.load(), 7074000.0);
}

// The frames (up to FD) read from a pty master within the time, appended to `frames`.
void ReadFrames(int fd, std::vector<uint8_t>& partial, std::vector<std::vector<uint8_t>>& frames, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        uint8_t b[256];
        const ssize_t n = read(fd, b, sizeof b);
        for (ssize_t i = 0; i < n; ++i) {
            partial.push_back(b[i]);
            if (b[i] == 0xFD) {
                frames.push_back(partial);
                partial.clear();
            }
        }
    }
}

// The program reads the S-meter, as its main loop does, while a client on the second port asks
// the radio for its split state again and again: the client gets the answer to each of its
// questions and nothing of the program's readings, however the two interleave.
TEST_F(SerialPortsTest, AClientPortGetsTheAnswersToItsQuestionsNotToTheProgramsPolls)
{
    Pty radioPty;
    Pty clientPty;
    ASSERT_GE(clientPty.master(), 0);
    RigSimulator sim(radioPty.master());
    sim.AnswerDelayMs = 15;
    SetPort(MConfig.SerialPorts[0], radioPty.path());
    SetPort(MConfig.SerialPorts[1], clientPty.path());
    SERIAL_Init();
    ASSERT_EQ(SERIAL_OpenPorts(), 1);
    const auto limit = Clock::now() + std::chrono::seconds(10);
    auto state = [] {
        std::lock_guard<std::mutex> lock(SERIAL_RigLock);
        return RigControl.PollState;
    };
    while (state() != 10 && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(state(), 10);

    const uint8_t splitQuery[] = {0xFE, 0xFE, 0x94, 0xE0, 0x0F, 0xFD};
    std::vector<uint8_t> partial;
    std::vector<std::vector<uint8_t>> frames;
    constexpr int kQuestions = 12;
    int answered = 0;
    for (int q = 0; q < kQuestions; ++q) {
        // A reading of the program just before, and one just after the client's question.
        SERIAL_RequestRadioParameter(51);
        ASSERT_EQ(write(clientPty.master(), splitQuery, sizeof splitQuery), static_cast<ssize_t>(sizeof splitQuery));
        SERIAL_RequestRadioParameter(51);
        const auto until = Clock::now() + std::chrono::seconds(5);
        const auto answers = [&frames] {
            return std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f.size() > 4 && f[4] == 0x0F; });
        };
        while (answers() <= answered && Clock::now() < until) ReadFrames(clientPty.master(), partial, frames, 20);
        ASSERT_EQ(answers(), answered + 1) << "question " << q;
        ++answered;
    }
    ReadFrames(clientPty.master(), partial, frames, 300);  // late ones
    for (const auto& f : frames) {
        ASSERT_GE(f.size(), 6u);
        EXPECT_EQ(f[4], 0x0F) << "the client got a frame of command 0x" << std::hex << int(f[4]);
        EXPECT_EQ(f[2], 0xE0);
    }
    // The program's readings did reach the radio and come back to the program.
    std::lock_guard<std::mutex> lock(SERIAL_RigLock);
    EXPECT_NE(RigControl.SMeterLevel, RIGCTRL_INT_NOT_READ);
}

// Runs hamlib's rigctl (an independent CI-V implementation) for the IC-7300 on a port; its
// standard output.
std::string RunRigctl(const std::string& path, const std::vector<std::string>& command)
{
    std::string line = "rigctl -m 3073 -s 19200 -r " + path;
    for (const std::string& c : command) line += " " + c;
    FILE* pipe = popen((line + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
}

bool HaveRigctl()
{
    return std::system("command -v rigctl >/dev/null 2>&1") == 0;
}

// Copies bytes both ways between two pty masters, so that a program on one slave talks to the
// program's client port on the other.
class Relay {
public:
    Relay(int a, int b) : a_(a), b_(b), thread_([this] { Run(); }) {}
    ~Relay()
    {
        stop_ = true;
        thread_.join();
    }

private:
    void Run()
    {
        while (!stop_) {
            pollfd fds[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
            if (poll(fds, 2, 20) <= 0) continue;
            uint8_t buffer[512];
            for (int i = 0; i < 2; ++i) {
                if ((fds[i].revents & POLLIN) == 0) continue;
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) [[maybe_unused]] ssize_t w = write(i == 0 ? b_ : a_, buffer, static_cast<size_t>(n));
            }
        }
    }
    int a_, b_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(SerialPortsTest, HamlibReadsAndSetsTheFrequencyThroughAClientPort)
{
    if (!HaveRigctl()) GTEST_SKIP() << "rigctl (hamlib) is not installed";
    Pty radioPty;
    Pty clientPty;
    Pty userPty;  // rigctl's side
    ASSERT_GE(userPty.master(), 0);
    RigSimulator sim(radioPty.master());
    // First the simulator alone: hamlib reads its frequency straight from its pty.
    {
        Pty direct;
        RigSimulator alone(direct.master());
        EXPECT_EQ(RunRigctl(direct.path(), {"f"}), "14100000\n");
    }
    SetPort(MConfig.SerialPorts[0], radioPty.path());
    SetPort(MConfig.SerialPorts[1], clientPty.path());
    SERIAL_Init();
    ASSERT_EQ(SERIAL_OpenPorts(), 1);
    const auto limit = Clock::now() + std::chrono::seconds(10);
    auto state = [] {
        std::lock_guard<std::mutex> lock(SERIAL_RigLock);
        return RigControl.PollState;
    };
    while (state() != 10 && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(state(), 10);
    Relay relay(clientPty.master(), userPty.master());
    EXPECT_EQ(RunRigctl(userPty.path(), {"f"}), "14100000\n");
    RunRigctl(userPty.path(), {"F", "7074000"});
    EXPECT_DOUBLE_EQ(sim.Frequency.load(), 7074000.0);  // reached the radio through our port
    EXPECT_EQ(RunRigctl(userPty.path(), {"f"}), "7074000\n");
}

// The serial module's script objects, registered by the module, over its real ports.
class RigScriptTest : public SerialPortsTest {
protected:
    void SetUp() override
    {
        SerialPortsTest::SetUp();
        CLI_Init();
        ASSERT_EQ(SERIAL_RegisterScriptHandlers(), 0);
        for (int32_t& output : CLI_PttPortOutputs) output = 0;
    }
    void TearDown() override
    {
        CLI_RegisterHandler("rct", nullptr, 0);
        CLI_RegisterHandler("ptt_port", nullptr, 0);
        CLI_Exit();
        SerialPortsTest::TearDown();
    }
    // Polls the condition for 10 s at most; whether it came true.
    template <class Condition>
    static bool WaitFor(Condition condition)
    {
        const auto limit = Clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (Clock::now() >= limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

TEST_F(RigScriptTest, RctReadsAndTunesTheSimulatedRig)
{
    using script_test::Evaluate;
    using script_test::Execute;
    Pty pty;
    ASSERT_GE(pty.master(), 0);
    RigSimulator sim(pty.master());
    SetPort(MConfig.SerialPorts[0], pty.path());
    ASSERT_EQ(SERIAL_OpenPorts(), 1);
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> lock(SERIAL_RigLock);
        return RigControl.PollState == 10;
    }));
    EXPECT_DOUBLE_EQ(Evaluate("rct.freq").d, 14100000.0);
    EXPECT_EQ(Evaluate("rct.mode_string").s, "USB");
    EXPECT_EQ(Execute("rct.freq = 7.074M"), 0);
    EXPECT_TRUE(WaitFor([&sim] { return sim.Frequency.load() == 7074000.0; }));
    EXPECT_DOUBLE_EQ(Evaluate("rct.freq").d, 7074000.0);
    // A remote caller reads the frequency but does not tune.
    EXPECT_EQ(Evaluate("rct.freq", CLI_KIND_REMOTE).error, 0);
    EXPECT_EQ(Execute("rct.freq = 3.5M", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_DOUBLE_EQ(Evaluate("rct.freq").d, 7074000.0);
    EXPECT_EQ(Evaluate("rct.send(1)").error, CLI_ERR_SYNTAX);
    EXPECT_EQ(Execute("rct.mode_string"), CLI_ERR_SYNTAX);
    EXPECT_EQ(Execute("rct.xyz"), CLI_ERR_SYNTAX);
}

TEST_F(RigScriptTest, RctSendWritesTheTextToTheTransceiverPort)
{
    using script_test::Execute;
    Pty pty;
    ASSERT_GE(pty.master(), 0);
    SetPort(MConfig.SerialPorts[0], pty.path());
    ASSERT_EQ(SERIAL_OpenPorts(), 1);
    EXPECT_EQ(Execute("rct.send(\"FA\", 7)"), 0);
    // The worker's polls of the (silent) radio come out of the port too.
    std::string written;
    EXPECT_TRUE(WaitFor([&] {
        char bytes[256];
        const ssize_t n = read(pty.master(), bytes, sizeof bytes);
        if (n > 0) written.append(bytes, static_cast<size_t>(n));
        return written.find("FA 7") != std::string::npos;
    }));
    EXPECT_EQ(Execute("rct.send(\"x\")", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(SERIAL_ClosePorts(), 1);
    EXPECT_EQ(Execute("rct.send(1)"), CLI_ERR_COMMUNICATION);  // no port to write to
}

TEST_F(RigScriptTest, PttPortSwitchesTheOutputLinesAndReadsTheInputs)
{
    using script_test::Evaluate;
    using script_test::Execute;
    StartRecording();
    auto switched = [] {
        std::lock_guard<std::mutex> lock(RecordLock);
        std::vector<int> codes;
        for (const auto& entry : Recorded) codes.push_back(entry.first);
        return codes;
    };
    // No port is open: every input line reads 0.
    for (const char* input : {"ptt_port.cts", "ptt_port.dcd", "ptt_port.dsr", "ptt_port.ri"}) {
        EXPECT_EQ(Evaluate(input).i, 0) << input;
    }
    EXPECT_EQ(Execute("ptt_port.cts = 1"), 0);  // an input: nothing is switched
    EXPECT_EQ(Execute("ptt_port.rts = 0.9"), 0);  // truncated to 0
    EXPECT_EQ(Execute("ptt_port.dtr = 2"), 0);
    EXPECT_EQ(switched(), (std::vector<int>{SERIAL_LINE_RTS * 10, SERIAL_LINE_DTR * 10 + 1}));
    EXPECT_EQ(Evaluate("ptt_port.dtr").i, 1);
    EXPECT_EQ(SERIAL_GetPttPortOutput(SERIAL_LINE_DTR), 1);
    EXPECT_EQ(Evaluate("ptt_port.txd").i, 0);
    EXPECT_EQ(Execute("ptt_port.xyz = 1"), CLI_ERR_SYNTAX);
    EXPECT_EQ(Evaluate("ptt_port.cts", CLI_KIND_REMOTE).error, 0);
    EXPECT_EQ(Execute("ptt_port.txd = 1", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(switched().size(), 2u);
    EXPECT_EQ(Execute("ptt_port.dtr = 0"), 0);
}

TEST(SerialPortNames, ComNumbersAndNetworkAddresses)
{
    EXPECT_EQ(ComboDlg_ComPortNameToNumber("COM12"), 12);
    for (const char* t : {"NONE", "-- none --", "", "udp://192.168.1.5:50001"}) EXPECT_EQ(ComboDlg_ComPortNameToNumber(t), 0) << t;
    EXPECT_TRUE(SERIAL_IsNetworkAddress("udp://rig:50001"));
    EXPECT_TRUE(SERIAL_IsNetworkAddress("tcp://host:4532"));
    EXPECT_FALSE(SERIAL_IsNetworkAddress("COM5"));
    EXPECT_EQ(SERIAL_PortPath(0, "/dev/ttyUSB7"), "/dev/ttyUSB7");
}

}  // namespace

}  // namespace serial_ports_test
