// Instance locks and the runtime folder: a number is held by one process at a time and is
// free again as soon as its holder ends, however it ends.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/program_folders.h"
#include "platform/runtime_folder.h"
#include "support/scoped_environment.h"
#include "support/test_support.h"

namespace instance_lock_test {

namespace {

// Every test gets a private runtime folder.
class InstanceLock : public testing::Test {
protected:
    test_support::TempDir dir_;
    test_support::ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", dir_.path()};
};

TEST_F(InstanceLock, RuntimeFolderIsTheUsersRuntimeDirectory)
{
    EXPECT_EQ(PLAT_GetRuntimeFolder(), dir_.path());
    char name[4200];
    EXPECT_EQ(std::string(PLAT_InstanceLockName(3, name, sizeof name)), dir_.file("Telvoro3.lock"));
}

TEST_F(InstanceLock, ANumberIsHeldOnceAndFreedOnRelease)
{
    const int first = PLAT_TryLockInstance(0);
    ASSERT_GE(first, 0);
    EXPECT_EQ(PLAT_TryLockInstance(0), -1);  // another open of the file is another holder
    const int other = PLAT_TryLockInstance(1);
    EXPECT_GE(other, 0);
    PLAT_UnlockInstance(first);
    const int again = PLAT_TryLockInstance(0);
    EXPECT_GE(again, 0);
    PLAT_UnlockInstance(again);
    PLAT_UnlockInstance(other);
    PLAT_UnlockInstance(-1);  // ignored
}

// A holder that is killed loses its number at once: the kernel drops the lock.
TEST_F(InstanceLock, AKilledHolderFreesItsNumber)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        const int lock = PLAT_TryLockInstance(5);
        const char answer = lock >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        pause();
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    EXPECT_EQ(PLAT_TryLockInstance(5), -1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const int lock = PLAT_TryLockInstance(5);
    EXPECT_GE(lock, 0);
    PLAT_UnlockInstance(lock);
    close(ready[0]);
    close(ready[1]);
}

// A copy of the holder made by fork() that keeps every descriptor it inherited and lives on
// after the holder was killed (a helper child that has not closed them yet, or that is slow to
// die) does not keep the number from the next start.
TEST_F(InstanceLock, AForkedCopyOfAKilledHolderDoesNotKeepItsNumber)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        pid_t copy = 0;
        if (PLAT_TryLockInstance(4) >= 0) {
            copy = fork();
            if (copy == 0) {
                // The copy holds the lock's descriptor and waits until the test ends it.
                pause();
                _exit(0);
            }
        }
        (void)!write(ready[1], &copy, sizeof copy);
        pause();
        _exit(0);
    }
    pid_t copy = 0;
    ASSERT_EQ(read(ready[0], &copy, sizeof copy), static_cast<ssize_t>(sizeof copy));
    ASSERT_GT(copy, 0) << "the holder did not take the number";
    EXPECT_EQ(PLAT_TryLockInstance(4), -1);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(kill(copy, 0), 0) << "the copy must still run for the test to mean anything";
    const int lock = PLAT_TryLockInstance(4);
    EXPECT_GE(lock, 0);
    PLAT_UnlockInstance(lock);
    kill(copy, SIGKILL);
    close(ready[0]);
    close(ready[1]);
}

// A program started from an instance does not inherit its lock.
TEST_F(InstanceLock, LockIsNotInheritedByStartedPrograms)
{
    const int lock = PLAT_TryLockInstance(2);
    ASSERT_GE(lock, 0);
    const std::string probe = "test -e /proc/self/fd/" + std::to_string(lock);
    EXPECT_NE(std::system(probe.c_str()), 0);
    PLAT_UnlockInstance(lock);
}

TEST(RuntimeFolder, ConfigAndDataHomesFollowTheEnvironment)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = config != nullptr ? config : "";
    setenv("XDG_CONFIG_HOME", "/some/where", 1);
    EXPECT_EQ(PLAT_GetConfigHome(), "/some/where");
    unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (home != nullptr) {
        EXPECT_EQ(PLAT_GetConfigHome(), std::string(home) + "/.config");
    }
    if (config != nullptr) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

TEST(RuntimeFolder, ProgramDirectoryHoldsTheRunningProgram)
{
    const std::string folder = PLAT_GetProgramDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(access((folder + "/telvoro_platform_tests").c_str(), X_OK), 0) << folder;
}

TEST(RuntimeFolder, CreateFoldersMakesTheWholePath)
{
    test_support::TempDir dir;
    const std::string deep = dir.file("a/b/c");
    EXPECT_TRUE(PLAT_CreateFolders(deep));
    EXPECT_TRUE(PLAT_IsDirectoryWritable(deep));
    EXPECT_TRUE(PLAT_CreateFolders(deep));  // existing is fine
    EXPECT_FALSE(PLAT_IsDirectoryWritable(dir.file("missing")));
}

}  // namespace

}  // namespace instance_lock_test
