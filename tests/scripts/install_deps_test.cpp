// scripts/install-deps.sh: what it installs with and without "--tests", and what it does while
// another program holds apt's locks: it waits its turn, passes apt's own lock time-out on, and
// gives up with a message only when the time is up. apt-get, dpkg-query, sudo, sleep, locale
// and locale-gen are stand-ins on PATH: the first replays a script of answers and records how
// it was called.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace install_deps_test {

namespace {

using test_support::ReadFile;
using test_support::SplitLines;
using test_support::TempDir;
using test_support::WriteFile;

// What the stand-in apt-get answers, one line per call (the last line repeats): "ok",
// "locked" (apt's message for a lock another process holds), or "broken" (another failure).
// It records each call's arguments as one line of calls.txt.
constexpr const char* kFakeAptGet = R"sh(#!/bin/bash
n=$(wc -l < "$FAKE_DIR/calls.txt")
echo "$*" >> "$FAKE_DIR/calls.txt"
mapfile -t answers < "$FAKE_DIR/answers.txt"
i=$(( n < ${#answers[@]} ? n : ${#answers[@]} - 1 ))
case "${answers[$i]}" in
  ok) exit 0 ;;
  locked)
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100 ;;
  *) echo "E: Unable to locate package libtelvoro-missing" >&2; exit 100 ;;
esac
)sh";

// The stand-in dpkg-query, for "-W -f=FORMAT package...": every package is missing (not known,
// as dpkg says on its error output) unless the test made the file all-installed; then each is
// printed in the format asked for. Each call is one line of queries.txt.
constexpr const char* kFakeDpkgQuery = R"sh(#!/bin/bash
echo "$*" >> "$FAKE_DIR/queries.txt"
[ "$1" = "-W" ] || exit 2
format=${2#-f=}
shift 2
status=0
for p in "$@"; do
  if [ -e "$FAKE_DIR/all-installed" ]; then
    line=${format//'${Package}'/$p}
    printf '%b' "${line//'${Status}'/install ok installed}"
  else
    echo "dpkg-query: no packages found matching $p" >&2
    status=1
  fi
done
exit $status
)sh";

// The stand-in locale, for "-a": the locales always there, and those the stand-in locale-gen
// made (made-locales.txt).
constexpr const char* kFakeLocale = R"sh(#!/bin/bash
[ "$1" = "-a" ] || exit 2
printf 'C\nC.utf8\nPOSIX\n'
cat "$FAKE_DIR/made-locales.txt"
)sh";

// The stand-in locale-gen makes each locale that the locale.gen file names on a line of its own
// (as Debian's does: "#" starts a comment), as "locale -a" then names it; each call is one line
// of locale-gen.txt with its arguments and what its standard input is.
constexpr const char* kFakeLocaleGen = R"sh(#!/bin/bash
echo "$* $(readlink /proc/$$/fd/0)" >> "$FAKE_DIR/locale-gen.txt"
[ -e "$FAKE_DIR/locale-gen-fails" ] && exit 0
: > "$FAKE_DIR/made-locales.txt"
while read -r locale charset; do
  case "$locale" in ''|'#'*) continue ;; esac
  echo "${locale%%.*}.utf8" >> "$FAKE_DIR/made-locales.txt"
done < "$TELVORO_LOCALE_GEN"
)sh";

struct ScriptRun {
    int status;
    std::string err;
    std::vector<std::string> calls;
    int sleeps;
};

class InstallDeps : public testing::Test {
protected:
    void SetUp() override
    {
        WriteScript("apt-get", kFakeAptGet);
        WriteScript("dpkg-query", kFakeDpkgQuery);
        WriteScript("sudo", "#!/bin/bash\nexec \"$@\"\n");
        WriteScript("sleep", "#!/bin/bash\necho \"$1\" >> \"$FAKE_DIR/sleeps.txt\"\n");
        WriteScript("locale", kFakeLocale);
        WriteScript("locale-gen", kFakeLocaleGen);
        // The machine has the German locale unless a test says otherwise.
        WriteFile(dir_.file("made-locales.txt"), "de_DE.utf8\n");
        WriteFile(dir_.file("locale-gen.txt"), "");
        WriteFile(dir_.file("calls.txt"), "");
        WriteFile(dir_.file("queries.txt"), "");
        WriteFile(dir_.file("sleeps.txt"), "");
    }
    void WriteScript(const std::string& name, const std::string& text)
    {
        const std::string path = bin_.file(name);
        WriteFile(path, text);
        chmod(path.c_str(), 0755);
    }
    // Runs the script as scripts/test.sh does ("--tests": the test tools too) unless the
    // arguments say otherwise.
    ScriptRun RunScript(const std::string& answers, const std::string& arguments = "--tests")
    {
        WriteFile(dir_.file("answers.txt"), answers);
        const std::string command = "FAKE_DIR='" + dir_.path() + "' TELVORO_LOCALE_GEN='" +
                                    dir_.file("locale.gen") + "' PATH='" + bin_.path() + ":" +
                                    std::getenv("PATH") + "' bash '" + TELVORO_SOURCE_DIR +
                                    "/scripts/install-deps.sh' " + arguments + " >/dev/null 2>'" +
                                    dir_.file("err.txt") + "'";
        const int raw = std::system(command.c_str());
        ScriptRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.err = ReadFile(dir_.file("err.txt"));
        run.calls = SplitLines(ReadFile(dir_.file("calls.txt")));
        run.sleeps = static_cast<int>(SplitLines(ReadFile(dir_.file("sleeps.txt"))).size());
        return run;
    }

    TempDir bin_;
    TempDir dir_;
};

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}

TEST_F(InstallDeps, WaitsWhileTheLockIsHeldThenInstalls)
{
    const ScriptRun run = RunScript("locked\nlocked\nlocked\nok\nlocked\nok\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // Three refused updates, the update, one refused install, the install.
    ASSERT_EQ(run.calls.size(), 6U);
    for (size_t i = 0; i < run.calls.size(); ++i) {
        EXPECT_TRUE(StartsWith(run.calls[i], "-o DPkg::Lock::Timeout=600 ")) << run.calls[i];
        EXPECT_NE(run.calls[i].find(i < 4 ? " update" : " install"), std::string::npos) << run.calls[i];
    }
    EXPECT_EQ(run.sleeps, 4);
    EXPECT_NE(run.err.find("holds the package lock; waiting"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Could not get lock"), std::string::npos) << run.err;  // no false alarm
}

TEST_F(InstallDeps, GivesUpWithAClearMessageOnlyWhenTheWaitIsOver)
{
    const ScriptRun run = RunScript("locked\n");
    EXPECT_EQ(run.status, 100);
    EXPECT_EQ(run.sleeps, 600 / 5);  // waited the whole time, in steps
    EXPECT_EQ(run.calls.size(), 600U / 5 + 1);
    for (const std::string& call : run.calls) EXPECT_NE(call.find(" update"), std::string::npos) << call;
    EXPECT_NE(run.err.find("another program still holds the package lock after 600 s"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Could not get lock"), std::string::npos) << run.err;  // apt's own words too
}

TEST_F(InstallDeps, OtherFailuresEndAtOnce)
{
    const ScriptRun run = RunScript("ok\nbroken\n");
    EXPECT_EQ(run.status, 100);
    EXPECT_EQ(run.calls.size(), 2U);
    EXPECT_EQ(run.sleeps, 0);
    EXPECT_NE(run.err.find("Unable to locate package"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("apt-get install failed (exit status 100)"), std::string::npos) << run.err;
}

TEST_F(InstallDeps, NothingMissingAsksAptNothing)
{
    WriteFile(dir_.file("all-installed"), "");
    const ScriptRun run = RunScript("broken\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.calls.empty());
    // One question to dpkg for all the packages, however many there are.
    EXPECT_EQ(SplitLines(ReadFile(dir_.file("queries.txt"))).size(), 1U);
}

TEST_F(InstallDeps, OnlyThePackagesDpkgDoesNotHaveInstalledAreInstalled)
{
    const ScriptRun run = RunScript("ok\n");
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.calls.size(), 2U);
    EXPECT_NE(run.calls[1].find(" install -y -q --no-install-recommends build-essential cmake"), std::string::npos)
        << run.calls[1];
    EXPECT_NE(run.calls[1].find(" minimodem "), std::string::npos) << run.calls[1];
}

// Without "--tests" (scripts/run.sh, a user who only builds and runs the program) only what
// building and running need is installed: no test tools, and no German locale made for them.
TEST_F(InstallDeps, WithoutTestsOnlyWhatBuildingAndRunningNeedIsInstalled)
{
    WriteFile(dir_.file("made-locales.txt"), "");
    const ScriptRun run = RunScript("ok\n", "");
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.calls.size(), 2U);
    const std::string install = run.calls[1] + " ";
    for (const char* needed : {" build-essential ", " cmake ", " qt6-base-dev ", " libfftw3-dev ", " libasound2-dev ",
                               " libjack-jackd2-dev ", " libftdi1-dev ", " libvorbis-dev ", " libxcb1-dev "}) {
        EXPECT_NE(install.find(needed), std::string::npos) << needed << " missing from: " << install;
    }
    for (const char* testTool : {" clang ", " libgtest-dev ", " libbenchmark-dev ", " minimodem ", " chromium ",
                                 " xvfb ", " sox ", " locales "}) {
        EXPECT_EQ(install.find(testTool), std::string::npos) << testTool << " installed without --tests";
    }
    EXPECT_EQ(ReadFile(dir_.file("locale-gen.txt")), "");
}

TEST_F(InstallDeps, AnUnknownArgumentIsRefusedBeforeAptIsAsked)
{
    const ScriptRun run = RunScript("ok\n", "--test");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: install-deps.sh [--tests]"), std::string::npos) << run.err;
    EXPECT_TRUE(run.calls.empty());
}

// The German locale the tests switch to is made from the file locale-gen reads, whatever state
// the file is in; the other lines stay as they were, and a second run changes nothing.
TEST_F(InstallDeps, MakesTheGermanLocaleOnceWhateverTheLocaleGenFileSays)
{
    const std::string english = "en_US.UTF-8 UTF-8\n";
    const struct {
        const char* name;
        bool exists;
        std::string before;
    } cases[] = {
        {"Debian's commented line", true, "# en_GB.UTF-8 UTF-8\n# de_DE.UTF-8 UTF-8\n" + english},
        {"no line for it", true, english},
        {"uncommented but never made", true, english + "de_DE.UTF-8 UTF-8\n"},
        {"no file at all", false, ""},
    };
    WriteFile(dir_.file("all-installed"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir_.file("made-locales.txt"), "");
        WriteFile(dir_.file("locale-gen.txt"), "");
        std::remove(dir_.file("locale.gen").c_str());
        if (c.exists) WriteFile(dir_.file("locale.gen"), c.before);

        const ScriptRun first = RunScript("broken\n");
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_TRUE(first.calls.empty());  // apt is not asked
        const std::vector<std::string> made = SplitLines(ReadFile(dir_.file("made-locales.txt")));
        EXPECT_EQ(std::count(made.begin(), made.end(), "de_DE.utf8"), 1) << ReadFile(dir_.file("made-locales.txt"));
        EXPECT_EQ(made.size(), c.exists ? 2U : 1U);
        // Only the locales not made yet are made, with no one at the keyboard.
        EXPECT_EQ(ReadFile(dir_.file("locale-gen.txt")), "--keep-existing /dev/null\n");
        const std::vector<std::string> lines = SplitLines(ReadFile(dir_.file("locale.gen")));
        int german = 0;
        for (const std::string& line : lines) german += line == "de_DE.UTF-8 UTF-8" ? 1 : 0;
        EXPECT_EQ(german, 1);
        if (c.exists) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "en_US.UTF-8 UTF-8"), lines.end());
        }
        const std::string after = ReadFile(dir_.file("locale.gen"));

        const ScriptRun second = RunScript("broken\n");
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(ReadFile(dir_.file("locale-gen.txt")), "--keep-existing /dev/null\n");
        EXPECT_EQ(ReadFile(dir_.file("locale.gen")), after);
    }
}

TEST_F(InstallDeps, SaysSoWhenLocaleGenDidNotMakeTheGermanLocale)
{
    WriteFile(dir_.file("all-installed"), "");
    WriteFile(dir_.file("made-locales.txt"), "");
    WriteFile(dir_.file("locale-gen-fails"), "");
    const ScriptRun run = RunScript("broken\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("locale-gen did not make de_DE.UTF-8"), std::string::npos) << run.err;
}

}  // namespace

}  // namespace install_deps_test
