// The cursor position for hover code follows the screen saver's state on a private bus, served
// by the test itself. Qt's bus connections leave a thread behind that a forked child of this
// test program (as other tests make them) would wait for at exit, so the bus tests run in a
// process of their own: this program started again with only them selected.
#include "util/ui/desktop_state.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

#include <cstdio>
#include <string>

#include "support/gui_application.h"

namespace desktop_state_test {

namespace {

constexpr const char* kOwnProcess = "TELVORO_TEST_SCREENSAVER_PROCESS";

bool InOwnProcess() { return std::getenv(kOwnProcess) != nullptr; }

class ScreenSaverState : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!InOwnProcess()) GTEST_SKIP() << "runs in its own process (ScreenSaver.InItsOwnProcess)";
        // A bus of our own: "--fork" leaves the daemon running and prints where it listens.
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        ASSERT_NE(out, nullptr);
        char line[512] = "";
        if (std::fgets(line, sizeof line, out) != nullptr) address_ = line;
        if (std::fgets(line, sizeof line, out) != nullptr) pid_ = std::atoi(line);
        ::pclose(out);
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
        ASSERT_FALSE(address_.empty());
        ASSERT_GT(pid_, 0);
    }
    void TearDown() override
    {
        if (!InOwnProcess()) return;
        WIN_WatchScreenSaverOn("");
        QDBusConnection::disconnectFromBus("test-screensaver");
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }

    QDBusConnection Service()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address_), "test-screensaver");
        EXPECT_TRUE(bus.isConnected());
        EXPECT_TRUE(bus.registerService("org.freedesktop.ScreenSaver"));
        return bus;
    }

    static void Emit(QDBusConnection& bus, bool active)
    {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                                         "ActiveChanged");
        signal << active;
        ASSERT_TRUE(bus.send(signal));
    }

    static bool Reports(int expected)
    {
        return QTest::qWaitFor([expected] {
            int x = -1;
            int y = -1;
            return WIN_GetCursorPosIfDesktopActive(&x, &y) == expected;
        }, 5000);
    }

    std::string address_;
    pid_t pid_ = 0;
};

TEST_F(ScreenSaverState, LockedScreenHidesTheCursorUntilUnlocked)
{
    QDBusConnection bus = Service();
    WIN_WatchScreenSaverOn(address_);
    QCursor::setPos(12, 34);
    int x = -1;
    int y = -1;
    EXPECT_EQ(WIN_GetCursorPosIfDesktopActive(&x, &y), 1);
    EXPECT_EQ(x, QCursor::pos().x());
    EXPECT_EQ(y, QCursor::pos().y());

    Emit(bus, true);
    ASSERT_TRUE(Reports(0));
    x = y = -1;
    EXPECT_EQ(WIN_GetCursorPosIfDesktopActive(&x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    Emit(bus, false);
    EXPECT_TRUE(Reports(1));
}

TEST_F(ScreenSaverState, ASignalFromAnotherSenderChangesNothing)
{
    QDBusConnection bus = Service();
    WIN_WatchScreenSaverOn(address_);
    QDBusConnection other = QDBusConnection::connectToBus(QString::fromStdString(address_), "test-other");
    Emit(other, true);
    QTest::qWait(200);
    EXPECT_EQ(WIN_GetCursorPosIfDesktopActive(nullptr, nullptr), 1);
    QDBusConnection::disconnectFromBus("test-other");
}

TEST(ScreenSaverNoBus, WithoutABusTheDesktopIsInUse)
{
    if (!InOwnProcess()) GTEST_SKIP() << "runs in its own process (ScreenSaver.InItsOwnProcess)";
    WIN_WatchScreenSaverOn("unix:path=/nonexistent/telvoro-test-bus");
    int x = -1;
    int y = -1;
    EXPECT_EQ(WIN_GetCursorPosIfDesktopActive(&x, &y), 1);
    WIN_WatchScreenSaverOn("");
}

TEST(ScreenSaver, InItsOwnProcess)
{
    if (InOwnProcess()) GTEST_SKIP();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Every bus test in one run, whatever shard or shuffle this run has.
        ::unsetenv("GTEST_SHARD_INDEX");
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::setenv(kOwnProcess, "1", 1);
        char filter[] = "--gtest_filter=ScreenSaverState.*:ScreenSaverNoBus.*";
        char brief[] = "--gtest_brief=1";
        char program[] = "/proc/self/exe";
        char* argv[] = {program, filter, brief, nullptr};
        ::execv(program, argv);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

}  // namespace desktop_state_test
