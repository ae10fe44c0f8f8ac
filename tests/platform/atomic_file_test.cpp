// The whole-file rewrite: a new file by rename, the in-place rewrite where the folder refuses
// new files (its reserved room and its failures), refused targets, and the removal of the
// temporary files of processes that no longer run.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ini_file.h"

#include "support/process_ids.h"
#include "support/small_tmpfs.h"
#include "support/test_support.h"

namespace atomic_file_test {

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

constexpr uid_t kNobody = 65534;

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Runs body in a child as the unprivileged user "nobody" (root passes every permission check).
// Returns the child's exit status; 77 when the switch was not possible.
int RunAsNobody(const std::function<int()>& body)
{
    return test_support::RunInChild([&] {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 77;
        return body();
    });
}

// The errno of a failed replacement, 0 when it succeeded.
int ReplaceError(const std::string& path, const std::string& contents, unsigned mode = 0644)
{
    errno = 0;
    return PLAT_ReplaceFile(path, contents, mode) ? 0 : errno;
}

// --- By rename ---

TEST(ReplaceFile, NewAndExistingFilesGetTheContentsAndNoTemporaryFileStays)
{
    TempDir dir;
    const std::string path = dir.file("list.m3u");
    ASSERT_TRUE(PLAT_ReplaceFile(path, "first\r\n"));
    EXPECT_EQ(ReadFile(path), "first\r\n");
    ASSERT_TRUE(PLAT_ReplaceFile(path, std::string(200000, 'x')));
    EXPECT_EQ(ReadFile(path), std::string(200000, 'x'));
    ASSERT_TRUE(PLAT_ReplaceFile(path, ""));
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"list.m3u"});
}

// Targets that cannot be replaced: the old state stays, and nothing is left behind.
TEST(ReplaceFile, RefusedTargetsLeaveNothingBehind)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder.txt"));
    EXPECT_EQ(ReplaceError(dir.file("folder.txt"), "x"), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.txt")));
    EXPECT_EQ(ReplaceError(dir.file("none/file.txt"), "x"), ENOENT);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"folder.txt"});

    // An empty name names no file (and never a temporary file in the current folder).
    const auto before = Names(".");
    EXPECT_EQ(ReplaceError("", "x"), ENOENT);
    EXPECT_EQ(Names("."), before);
}

// --- In place, where the folder refuses new files ---

struct InPlaceCase {
    const char* label;
    std::string oldContents;
    std::string newContents;
};

class InPlace : public testing::TestWithParam<InPlaceCase> {};

// A folder only root may write, holding a file that belongs to the user.
TEST_P(InPlace, AWritableFileInAReadOnlyFolderIsRewritten)
{
    const InPlaceCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("SETTINGS.INI");
    WriteFile(path, c.oldContents);
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    ASSERT_EQ(0, chown(path.c_str(), kNobody, kNobody));
    ASSERT_EQ(0, chmod(path.c_str(), 0664));
    const int status = RunAsNobody([&] {
        if (access(dir.path().c_str(), W_OK) == 0) return 3;
        // The file is tightened to the mode asked for, as a renamed file would be.
        return ReplaceError(path, c.newContents, 0644) == 0 ? 0 : 1;
    });
    if (status == 77) GTEST_SKIP() << "cannot switch to an unprivileged user";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ReadFile(path) == c.newContents) << ReadFile(path).size() << " bytes";
    EXPECT_EQ(ModeOf(path), 0644u);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"SETTINGS.INI"});
}

INSTANTIATE_TEST_SUITE_P(AtomicFile, InPlace,
                         testing::Values(InPlaceCase{"longer", "[A]\nk=1\n", std::string(300000, 'n')},
                                         InPlaceCase{"shorter", std::string(300000, 'o'), "[A]\nk=2\n"},
                                         InPlaceCase{"empty", "[A]\nk=3\n", ""}),
                         [](const auto& info) { return std::string(info.param.label); });

// A sticky folder (as /tmp) lets the user create files but not replace one of another owner
// that the user may write: the rename is refused, the file is rewritten in place.
TEST(ReplaceFile, ARefusedRenameInAStickyFolderRewritesInPlace)
{
    TempDir dir;
    const std::string path = dir.file("shared.txt");
    WriteFile(path, "old");
    ASSERT_EQ(0, chmod(dir.path().c_str(), 01777));
    ASSERT_EQ(0, chmod(path.c_str(), 0666));
    const int status = RunAsNobody([&] { return ReplaceError(path, "new contents", 0666); });
    if (status == 77) GTEST_SKIP() << "cannot switch to an unprivileged user";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(path), "new contents");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"shared.txt"});
}

TEST(ReplaceFile, AReadOnlyFileInAReadOnlyFolderIsKept)
{
    TempDir dir;
    const std::string path = dir.file("SETTINGS.INI");
    WriteFile(path, "old");
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    ASSERT_EQ(0, chmod(path.c_str(), 0644));  // root's
    const int status = RunAsNobody([&] { return ReplaceError(path, "new"); });
    if (status == 77) GTEST_SKIP() << "cannot switch to an unprivileged user";
    EXPECT_EQ(status, EACCES);
    EXPECT_EQ(ReadFile(path), "old");
}

// A full file system under a read-only folder: the room for the new contents is reserved
// before a byte changes, so the old file stays whole.
TEST(ReplaceFile, InPlaceOnAFullDiskKeepsTheOldFile)
{
    const test_support::SmallTmpfs disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why() << ": the full disk is not tested here";
    const std::string path = disk.file("SETTINGS.INI");
    const std::string old = "[A]\n" + std::string(6000, 'o') + "\n";
    WriteFile(path, old);
    ASSERT_EQ(0, chown(path.c_str(), kNobody, kNobody));
    ASSERT_TRUE(disk.FillUp());
    const int status = RunAsNobody([&] { return ReplaceError(path, std::string(40000, 'n')); });
    if (status == 77) GTEST_SKIP() << "cannot switch to an unprivileged user";
    EXPECT_EQ(status, ENOSPC);
    EXPECT_TRUE(ReadFile(path) == old);
    EXPECT_EQ(Names(disk.path()), (std::vector<std::string>{"SETTINGS.INI", "filler"}));
}

// --- A process killed in the middle of an in-place rewrite ---

// "SECTION/Key" -> value, as the settings loader reads the text.
std::map<std::string, std::string> Settings(const std::string& text)
{
    CIniFile ini;
    ini.LoadFromText(text);
    std::map<std::string, std::string> keys;
    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSectionKeys(section)) keys[section + "/" + key] = ini.ReadString(section, key, "");
    }
    return keys;
}

// A settings text of the given number of sections, each key's value marked with the version.
std::string SettingsText(int sections, const std::string& version)
{
    std::string text;
    for (int i = 0; i < sections; ++i) {
        text += "[SECTION" + std::to_string(i) + "]\n";
        for (int k = 0; k < 8; ++k) text += "Key" + std::to_string(k) + "=" + version + std::to_string(i * 8 + k) + "\n";
        text += "\n";
    }
    return text;
}

// Forks a child that, as "nobody", rewrites path (in its read-only folder) with contents and is
// killed at its stop-th system call entry or exit, counted from the start of the rewrite.
// Returns 1 when the kill happened, 0 when the child had ended first, 77 when the child could
// not become "nobody", -1 when it could not be traced.
int KillRewriteAtStop(const std::string& path, const std::string& contents, int stop)
{
    const pid_t child = fork();
    if (child == 0) {
        test_support::InForkedChild = true;
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(77);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(78);
        raise(SIGSTOP);
        _exit(PLAT_ReplaceFile(path, contents, 0644) ? 0 : 1);
    }
    if (child < 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 77 ? 77 : -1;
    for (int stops = 0;; ++stops) {
        if (stops == stop) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return 1;
        }
        if (ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) != 0) return -1;
        if (waitpid(child, &status, 0) != child) return -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? 0 : -1;
    }
}

struct KilledRewriteCase {
    const char* label;
    int oldSections;
    int newSections;
};

class KilledRewrite : public testing::TestWithParam<KilledRewriteCase> {};

// Killed at every system call of the rewrite in turn, the file reads back as the old settings
// or as the new ones, never as a mixture; once it is left alone the file holds the new text.
TEST_P(KilledRewrite, LeavesTheOldOrTheNewSettings)
{
    const KilledRewriteCase& c = GetParam();
    const std::string oldText = SettingsText(c.oldSections, "old");
    const std::string newText = SettingsText(c.newSections, "new");
    const auto oldSettings = Settings(oldText);
    const auto newSettings = Settings(newText);
    TempDir dir;
    const std::string path = dir.file("SETTINGS.INI");
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    int sawOld = 0;
    int sawNew = 0;
    for (int stop = 0;; ++stop) {
        WriteFile(path, oldText);
        ASSERT_EQ(0, chown(path.c_str(), kNobody, kNobody));
        ASSERT_EQ(0, chmod(path.c_str(), 0664));
        const int result = KillRewriteAtStop(path, newText, stop);
        if (result == 77) GTEST_SKIP() << "cannot switch to an unprivileged user";
        ASSERT_GE(result, 0) << "the rewriting child could not be traced";
        const std::string left = ReadFile(path);
        if (result == 0) {
            EXPECT_TRUE(left == newText) << left.size() << " bytes";
            break;
        }
        const auto read = Settings(left);
        if (read == oldSettings) {
            ++sawOld;
        } else if (read == newSettings) {
            ++sawNew;
        } else {
            ADD_FAILURE() << "killed at system call stop " << stop << ": " << left.size() << " bytes, "
                          << read.size() << " keys, neither the old nor the new settings";
        }
        ASSERT_LT(stop, 10000) << "the rewrite does not end";
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"SETTINGS.INI"});
}

// Several pages either way, so that neither text fits in the other's first page.
INSTANTIATE_TEST_SUITE_P(AtomicFile, KilledRewrite,
                         testing::Values(KilledRewriteCase{"shorter", 400, 40}, KilledRewriteCase{"longer", 40, 400},
                                         KilledRewriteCase{"sameSize", 200, 200}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- Temporary files left behind ---

TEST(StaleFiles, OnlyThoseOfTheFileAndOfEndedProcessesGo)
{
    TempDir dir;
    const test_support::WaitingProcess running;
    const std::string dead = std::to_string(test_support::EndedProcessId());
    const std::string self = std::to_string(getpid());
    WriteFile(dir.file("a.txt"), "the file itself");
    const std::vector<std::string> removed = {"a.txt.tmp" + dead + "_0", "a.txt.tmp" + dead + "_17"};
    const std::vector<std::string> kept = {
        "a.txt",
        "a.txt.tmp" + std::to_string(running.pid()) + "_0",  // another process still saving
        "a.txt.tmp" + self + "_0",     // this process's own
        "b.txt.tmp" + dead + "_0",     // another file's
        "a.txt.tmp" + dead,            // names the saver never gives
        "a.txt.tmp_0",
        "a.txt.tmp" + dead + "_",
        "a.txt.tmp" + dead + "_0x",
        "a.txt.tmp-" + dead + "_0",
        "a.txt.tmp0_0",
        "a.txt.tmp99999999999_0",
        "xa.txt.tmp" + dead + "_0",
    };
    for (const std::string& name : removed) WriteFile(dir.file(name), "[half");
    for (const std::string& name : kept) {
        if (name != "a.txt") WriteFile(dir.file(name), "[half");
    }
    EXPECT_EQ(PLAT_RemoveStaleTemporaryFiles(dir.file("a.txt")), 2);
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.path()), expected);
}

// A saved link replaces its target, so the temporary files lie beside the target.
TEST(StaleFiles, ThoseOfALinksTargetGo)
{
    TempDir dir;
    TempDir elsewhere;
    const std::string dead = std::to_string(test_support::EndedProcessId());
    WriteFile(elsewhere.file("real.ini"), "[A]\n");
    ASSERT_EQ(0, symlink(elsewhere.file("real.ini").c_str(), dir.file("SETTINGS.INI").c_str()));
    WriteFile(elsewhere.file("real.ini.tmp" + dead + "_3"), "[half");
    EXPECT_EQ(PLAT_RemoveStaleTemporaryFiles(dir.file("SETTINGS.INI")), 1);
    EXPECT_EQ(Names(elsewhere.path()), std::vector<std::string>{"real.ini"});
    EXPECT_EQ(PLAT_RemoveStaleTemporaryFiles(dir.file("missing/folder/x.ini")), 0);
}

}  // namespace

}  // namespace atomic_file_test
